// The whole chart layout: the frame and background worked out by hand, every
// chart type laid out, legends of 1 to 26 entries beside and above the plot,
// headings of one to three lines, 3D geometry, and random charts whose parts all
// stay inside the chart frame with legend entries that never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chart/draw/ch3d.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chblocks.h"
#include "chart/draw/chhlco.h"
#include "chart/draw/chlay.h"
#include "chart/draw/chtable.h"
#include "draw_fixture.h"

namespace {

class ChLayTest : public ChartViewTest {
 protected:
  void TearDown() override {
    Free();
    ChartViewTest::TearDown();
  }
  void Free() {
    if (chart && chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
    if (chart) ChDeleteGenerated(chart, 0);
  }
  // A fresh chart of the type with `series` series of `points` values and legend texts.
  void Make(int type, int series, int points, RECT frame, uint32_t start = 1) {
    Free();
    ChDeleteGenerated(chart, 1);
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    ChDbLock(chart->database);
    ChSetFrameRect(chart, &frame);
    ASSERT_NE(ChAttachToView(chart, ctx, nullptr), nullptr);
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    std::mt19937 rng(start);
    for (int s = 1; s <= series; ++s) {
      for (int p = 1; p <= points; ++p)
        ASSERT_EQ(ChSetValue(chart, 0, s, p, static_cast<int>(rng() % 200) - 40), 1);
      ASSERT_EQ(ChSetText(("Series " + std::to_string(s)).c_str(), chart, 4, s, 1), 1);
    }
    for (int p = 1; p <= points; ++p) ChSetText(("Q" + std::to_string(p)).c_str(), chart, 6, 1, p);
  }
  ChLayoutRoot* Layout(double scale = 1.0) {
    Free();
    EXPECT_EQ(ChLayout(chart, scale), 1);
    return chart->layout;
  }
};

bool Inside(const RECT& frame, int x, int y, int w, int h) {
  return x >= frame.left && x + w <= frame.right && y <= frame.top && y - h >= frame.bottom;
}

TEST_F(ChLayTest, TheFrameAndBackgroundByHand) {
  Make(CH_TYPE_BAR, 2, 4, RECT{0, 6000, 8000, 0});
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root, nullptr);
  // Shorter side 6000: gap round(120) = 120; the background box is drawn over the
  // whole frame with its drop shadow of trunc(6000 x 0.05) = 300 (the schema's
  // background flag 2 lies past its set and reads as on), and the inner frame lies
  // one gap inside the box's face, clear of the shadow at the right and bottom;
  // ticks are trunc(0.02 x 5460) = 109 long.
  EXPECT_EQ(root->gap, 120);
  EXPECT_EQ(root->frameX, 120);
  EXPECT_EQ(root->frameY, 5880);
  EXPECT_EQ(root->frameW, 7460);
  EXPECT_EQ(root->frameH, 5460);
  EXPECT_EQ(root->plot->tickLength, 109);
  const auto children = Children(chart->group);
  ASSERT_EQ(children.size(), 2u) << "the background face and its shadow, nothing else yet";
  EXPECT_EQ(OogsGetClientData(children[0]), ChElementId(9, 4, 3, 2)) << "the shadow, front-most";
  EXPECT_EQ(OogsGetClientData(children[1]), ChElementId(9, 4, 3, CH_ITEM_ALL));
  RECT box{};
  OogsGetPoints(children[1], 3, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 6000);
  EXPECT_EQ(box.right, 8000 - 300);
  EXPECT_EQ(box.bottom, 300);
  EXPECT_EQ(root->seriesCount, 2);
  EXPECT_EQ(root->pointCount, 4);
  // The plot stands inside the inner frame, the Y labels left of it, the X labels below.
  ChPlotArea* a = root->plot;
  ASSERT_NE(a->xAxis, nullptr);
  ASSERT_NE(a->yAxis, nullptr);
  EXPECT_EQ(a->yAxis->placement, CH_PLACE_LEFT);
  EXPECT_EQ(a->xAxis->placement, CH_PLACE_BOTTOM);
  EXPECT_LE(a->yAxis->head.x, a->x);
  EXPECT_GE(a->y - a->h, a->xAxis->head.y);
  EXPECT_TRUE(Inside(chart->frame, a->x, a->y, a->w, a->h)) << a->x << "," << a->y << " " << a->w << "x" << a->h;
  // The X axis maps category 0 one tick length in from the plot's left edge.
  EXPECT_EQ(ChValueToPos(-0.5, a->xAxis), a->x + a->tickLength);
  EXPECT_EQ(ChValueToPos(3.5, a->xAxis), a->x + a->w - a->tickLength);
}

TEST_F(ChLayTest, ANoDataChartStillLaysOut) {
  Make(CH_TYPE_LINE, 0, 0, RECT{0, 3000, 4000, 0});
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->seriesCount, 1);
  EXPECT_EQ(root->pointCount, 1);
  ASSERT_NE(root->plot, nullptr);
  EXPECT_EQ(root->legend, nullptr) << "nothing to name";
  const ChAxis* x = root->plot->xAxis;
  ASSERT_NE(x, nullptr);
  EXPECT_DOUBLE_EQ(x->maximum, 0.5) << "a one-point line chart";
}

TEST_F(ChLayTest, EveryTypeLaysOutInsideItsFrame) {
  const RECT frame{100, 5100, 7100, 100};
  for (int type = 1; type <= CH_TYPE_COUNT; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    Make(type, 3, 6, frame);
    ChLayoutRoot* root = Layout();
    ASSERT_NE(root, nullptr);
    ChPlotArea* a = root->plot;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Inside(frame, a->x, a->y, a->w, a->h));
    EXPECT_GE(a->w, CH_MIN_PLOT);
    EXPECT_GE(a->h, CH_MIN_PLOT);
    const bool axes = (root->flags & CHF_AXES) != 0;
    EXPECT_EQ(a->yAxis != nullptr, axes);
    if (type == CH_TYPE_HBAR || type == CH_TYPE_HSTACKED_BAR) {
      EXPECT_EQ(a->xAxis->placement, CH_PLACE_LEFT) << "categories at the left, top to bottom";
      EXPECT_EQ(a->xAxis->reversed, 1);
      EXPECT_EQ(a->yAxis->placement, CH_PLACE_BOTTOM);
    }
    if (type == CH_TYPE_3D_BAR) {
      ASSERT_NE(a->depth, nullptr);
      EXPECT_EQ(a->depth->ready, 1);
      EXPECT_NE(a->depthAxis, nullptr);
    }
    if (root->legend) {
      const ChTextHead& l = root->legend->head;
      EXPECT_TRUE(Inside(frame, l.x, l.y, l.w, l.h)) << l.x << "," << l.y << " " << l.w << "x" << l.h;
    }
  }
}

TEST_F(ChLayTest, LegendsOfOneToTwentySixEntries) {
  const RECT frame{0, 6000, 8000, 0};
  for (int placement : {1, 3}) {
    for (int n = 1; n <= 26; n += (n < 4 ? 1 : 5)) {
      SCOPED_TRACE(testing::Message() << n << " entries, placement " << placement);
      Make(CH_TYPE_BAR, n, 3, frame);
      ASSERT_EQ(ChSetOption(chart, 4, 0, 6, placement), 1);
      ASSERT_EQ(ChSetOption(chart, 4, 0, 7, 1), 1);
      ChLayoutRoot* root = Layout();
      ASSERT_NE(root->legend, nullptr);
      const ChLegendBlock* b = root->legend;
      EXPECT_EQ(b->entryCount, n);
      EXPECT_EQ(b->beside, placement == 1);
      // Entry boxes never overlap.
      std::vector<std::pair<int, int>> spans;
      int x = 0;
      for (int k = 0; k < n; ++k) {
        if (b->beside) {
          const int top = b->head.positions[2 * k + 1];
          spans.emplace_back(top - b->entryHeight, top);
        } else if (b->head.positions[2 * k + 1] == 0) {
          x = (k == 0 ? 0 : x) + b->head.positions[2 * k];
          spans.emplace_back(x, x + b->keyWidth + b->keyGap);
        }
      }
      std::sort(spans.begin(), spans.end());
      for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first) << i;
      if (placement == 1 && n == 12) {
        const int full = static_cast<int>(0.0275 * root->frameH * b->head.textScale);
        EXPECT_NEAR(b->entryGap, full * 8 / 12, 1) << "more than 8 entries beside the plot close up";
      }
      if (placement == 3 && b->firstRow < n) EXPECT_EQ(b->firstRow, (n + 1) / 2);
    }
  }
}

// The HLCO legend: the price series are named by the key block, not by entries.
TEST_F(ChLayTest, AnHlcoLegendNamesItsMarksInAKeyBlock) {
  struct Case {
    const char* what;
    int series;
    bool keyTexts;
    int hidden;  // series hidden, 0 none
    int kind, texts, entries;
  } cases[] = {
      {"no key texts: no legend", 4, false, 0, -1, 0, 0},
      {"high, low, close and open", 4, true, 0, 3, 4, 0},
      {"no open series", 4, true, 4, 1, 3, 0},
      {"no close series", 4, true, 3, 2, 3, 0},
      {"a line series beside the key", 6, true, 0, 3, 4, 1},
  };
  const RECT frame{0, 6000, 8000, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(CH_TYPE_HLCO, c.series, 5, frame);
    ASSERT_EQ(ChSetOption(chart, 4, 0, 6, 1), 1);
    ASSERT_EQ(ChSetOption(chart, 4, 0, 7, 1), 1);
    // A new chart names the marks "High", "Low", "Close" and "Open".
    EXPECT_STREQ(ChHlcoKeyText(chart, 0, 0), "High");
    for (int s = 1; s <= 4; ++s)
      ASSERT_EQ(ChSetText(c.keyTexts ? ("Key " + std::to_string(s)).c_str() : "", chart, 4, s, 2), 1);
    if (c.hidden) ASSERT_EQ(ChSetFlag(chart, 0, c.hidden, 0, 0), 1);
    ChLayoutRoot* root = Layout();
    const ChLegendBlock* b = root->legend;
    if (c.kind < 0) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->keyStyle, c.kind);
    EXPECT_EQ(b->entryCount, c.entries);
    const double s = b->head.textScale;
    const int lh = b->head.lineHeight, m = b->head.margin;
    EXPECT_EQ(b->keySymbolWidth, static_cast<int>(500 * s));
    EXPECT_EQ(b->keyTextSpan, (static_cast<int>(200 * s) + lh) * (c.texts - 1));
    EXPECT_EQ(b->keyBlockHeight, b->keyTextSpan + lh);
    int widest = 0;
    for (int k = 0; k < c.texts; ++k) {
      EXPECT_GT(b->keyTextWidths[k], 0) << k;
      widest = std::max<int>(widest, b->keyTextWidths[k]);
    }
    for (int k = c.texts; k < 4; ++k) EXPECT_EQ(b->keyTextWidths[k], 0);
    EXPECT_EQ(b->keyBlockWidth, b->keySymbolWidth + root->gap + widest);
    if (c.entries == 0) {
      EXPECT_EQ(b->head.w, b->keyBlockWidth + 2 * m + b->head.shadow) << "the key alone";
      EXPECT_EQ(b->head.h, b->keyBlockHeight + 2 * m + b->head.shadow);
    } else {
      EXPECT_LE(b->head.positions[1], -m - b->keyBlockHeight) << "entries stand below the key";
      EXPECT_EQ(b->entryLines[5], 1) << "series 6 has its entry";
    }
  }
  EXPECT_STREQ(ChHlcoKeyText(chart, 1, 1), "Key 3") << "high, close, low";
  EXPECT_STREQ(ChHlcoKeyText(chart, 2, 1), "Key 4") << "high, open, low";
  EXPECT_STREQ(ChHlcoKeyText(chart, 0, 1), "Key 2");
  EXPECT_STREQ(ChHlcoKeyText(chart, 0, 2), "") << "past the kind's texts";
}

// Where the layout puts a second area, a legend laid over the plot, and a plot
// squeezed to its least size.
TEST_F(ChLayTest, VolumeAreaInsideLegendAndTheLeastPlot) {
  const RECT frame{0, 6000, 8000, 0};
  // An HLCO chart: no volume area with four series or an empty fifth one.
  Make(CH_TYPE_HLCO, 4, 6, frame);
  EXPECT_EQ(Layout()->secondPlot, nullptr);
  ASSERT_EQ(ChSetFlag(chart, 0, 5, 0, 1), 1);
  EXPECT_EQ(Layout()->secondPlot, nullptr) << "a fifth series without points";
  Make(CH_TYPE_HLCO, 5, 6, frame);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root->secondPlot, nullptr);
  const ChPlotArea *price = root->plot, *volume = root->secondPlot;
  EXPECT_EQ(price->x, volume->x);
  EXPECT_EQ(price->w, volume->w);
  EXPECT_GT(price->y - price->h, volume->y) << "the price area above the volume area";
  EXPECT_NE(volume->y2Axis, nullptr);
  // A legend over the plot at its left: its top on the plot's middle line.
  Make(CH_TYPE_BAR, 2, 4, frame);
  ASSERT_EQ(ChSetOption(chart, 4, 0, 6, 0), 1);
  ASSERT_EQ(ChSetOption(chart, 4, 0, 7, 0), 1);
  root = Layout();
  ASSERT_NE(root->legend, nullptr);
  EXPECT_EQ(root->legend->outside, 0);
  EXPECT_EQ(root->legend->head.y, root->plot->y - root->plot->h / 2);
  EXPECT_GT(root->legend->head.x, root->plot->x);
  // Pies naming their slices themselves have no legend.
  Make(CH_TYPE_MULTI_PIE, 2, 4, frame);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 4, 1), 1);
  EXPECT_EQ(Layout()->legend, nullptr);
  // A frame too small for its parts: the plot keeps 200 units each way.
  Make(CH_TYPE_BAR, 3, 4, RECT{0, 700, 700, 0});
  ChSetText("Annual results", chart, 2, 1, -1);
  ChSetText("Prepared from the sheet", chart, 3, 1, -1);
  root = Layout();
  EXPECT_EQ(root->plot->w, CH_MIN_PLOT);
  EXPECT_EQ(root->plot->h, CH_MIN_PLOT);
}

// Text blocks too large for their room are shrunk once in proportion; pies list
// no more slices than the chart has points.
TEST_F(ChLayTest, BlocksTooLargeShrinkOnceAndPiesListTheirPoints) {
  // A note wider than a narrow frame.
  Make(CH_TYPE_BAR, 1, 3, RECT{0, 6000, 2500, 0});
  ASSERT_EQ(ChSetText("Source: the regional sales sheets, all quarters", chart, 3, 1, -1), 1);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root->notes, nullptr);
  EXPECT_LT(root->notes->head.textScale, root->textScale);
  EXPECT_LE(root->notes->head.w, root->frameW + 2) << "fits after one shrink, up to rounding";
  // Twenty-six legend entries beside a low plot: shrunk once to the frame's height.
  Make(CH_TYPE_BAR, 26, 2, RECT{0, 1800, 9000, 0});
  ASSERT_EQ(ChSetOption(chart, 4, 0, 6, 1), 1);
  ASSERT_EQ(ChSetOption(chart, 4, 0, 7, 1), 1);
  root = Layout();
  ASSERT_NE(root->legend, nullptr);
  EXPECT_LT(root->legend->head.textScale, root->textScale);
  EXPECT_EQ(root->legend->entryCount, 26);
  // A pie of three points with six slice labels names three slices.
  Make(CH_TYPE_SINGLE_PIE, 1, 3, RECT{0, 6000, 8000, 0});
  for (int k = 1; k <= 6; ++k) ChSetText(("Slice " + std::to_string(k)).c_str(), chart, 6, 1, k);
  root = Layout();
  ASSERT_EQ(root->pointCount, 6) << "the labels count as points too";
  Make(CH_TYPE_SINGLE_PIE, 1, 3, RECT{0, 6000, 8000, 0});
  ASSERT_EQ(ChSetFlag(chart, 6, 1, 0, 0), 1);  // labels not counted as points
  ASSERT_EQ(ChSetOption(chart, 0, 0, 5, 0), 1);  // a legend rather than labels at the slices
  for (int k = 1; k <= 6; ++k) ChSetText(("Slice " + std::to_string(k)).c_str(), chart, 6, 1, k);
  root = Layout();
  ASSERT_NE(root->legend, nullptr);
  EXPECT_EQ(root->pointCount, 3);
  EXPECT_EQ(root->legend->entryCount, 3);
}

TEST_F(ChLayTest, HeadingsOfOneToThreeLines) {
  const RECT frame{0, 6000, 8000, 0};
  Make(CH_TYPE_LINE, 1, 3, frame);
  EXPECT_EQ(ChLayoutText(Layout(), 1), nullptr) << "no heading texts";
  int previousHeight = 0;
  for (int lines = 1; lines <= 3; ++lines) {
    ASSERT_EQ(ChSetText(("Heading line " + std::to_string(lines)).c_str(), chart, 2, lines, -1), 1);
    ChLayoutRoot* root = Layout();
    ASSERT_NE(root->headings, nullptr);
    const ChTextHead& h = root->headings->head;
    EXPECT_GT(h.h, previousHeight) << lines;
    previousHeight = h.h;
    EXPECT_EQ(h.y, root->frameY) << "headings stand at the top";
    EXPECT_LE(root->plot->y, h.y - h.h);
    for (int k = 1; k < lines; ++k) EXPECT_LT(h.positions[2 * k + 1], h.positions[2 * k - 1]);
  }
  // Lines 1 and 3 alone keep a blank line between them.
  ASSERT_EQ(ChSetText("", chart, 2, 2, -1), 1);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root->headings, nullptr);
  EXPECT_GT(root->headings->head.widths[1], 0) << "a single blank";
  // Notes stand at the bottom.
  ASSERT_EQ(ChSetText("Source: the sheet", chart, 3, 1, -1), 1);
  root = Layout();
  ASSERT_NE(root->notes, nullptr);
  EXPECT_EQ(root->notes->head.y - root->notes->head.h, root->frameY - root->frameH);
}

TEST_F(ChLayTest, DepthGeometryOfA3DBarChart) {
  struct Case {
    RECT frame;
    bool wide;
  } cases[] = {{RECT{0, 3000, 9000, 0}, true}, {RECT{0, 6000, 4000, 0}, false}};
  for (const Case& c : cases) {
    Make(CH_TYPE_3D_BAR, 2, 4, c.frame);
    ChLayoutRoot* root = Layout();
    ChPlotArea* a = root->plot;
    ASSERT_NE(a->depth, nullptr);
    const ChDepthGeometry* g = a->depth;
    EXPECT_EQ(g->corners[0], a->x);
    EXPECT_EQ(g->corners[3], a->x + a->w);
    EXPECT_EQ(g->corners[7], a->y);
    EXPECT_EQ(g->corners[1] - g->corners[0], g->dx);
    EXPECT_GT(g->dx, 0);
    EXPECT_LE(g->dy, g->dx);
    EXPECT_EQ(g->seriesStep, g->dy / 2) << "mode 0: the series run into the depth";
    EXPECT_EQ(g->pointStep, (a->w - g->dx) / 4);
  }
  // The depth offset rule itself: wide plots take 0.4142 h, narrow ones 0.2162 w.
  ChLayoutRoot root{};
  root.chart = chart;
  ChPlotArea area{};
  ChDepthGeometry g{};
  area.depth = &g;
  area.w = 2000;
  area.h = 1000;
  ComputeOriginForCombo(&root, &area);
  EXPECT_EQ(g.dx, 414);
  area.w = 1000;
  ComputeOriginForCombo(&root, &area);
  EXPECT_EQ(g.dx, 216);
  // All values negative: the zero line sits at the Y maximum.
  Make(CH_TYPE_3D_BAR, 1, 3, RECT{0, 3000, 4000, 0});
  for (int p = 1; p <= 3; ++p) ChSetValue(chart, 0, 1, p, -5.0 * p);
  ASSERT_EQ(ChSetOption(chart, 1, 2, 5, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 1, -2.0), 1);
  ChLayoutRoot* r = Layout();
  ASSERT_NE(r->plot->depth, nullptr);
  EXPECT_EQ(r->plot->depth->zeroLine, ChValueToPos(r->plot->yAxis->maximum, r->plot->yAxis));
}

bool Overlap(const ChTextHead& a, const ChTextHead& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y - a.h < b.y && b.y - b.h < a.y;
}

// Random charts: every laid-out part, table cells, axis label bands and titles
// included, lies inside the chart frame; the legend's entries never overlap one
// another, and the text blocks outside the plot (headings, notes, a legend above
// or below it, a table) never overlap.
TEST_F(ChLayTest, RandomChartsStayInsideTheirFrame) {
  std::mt19937 rng(105);
  const int types[] = {CH_TYPE_BAR, CH_TYPE_HBAR, CH_TYPE_STACKED_BAR, CH_TYPE_LINE, CH_TYPE_AREA, CH_TYPE_XY,
                       CH_TYPE_SINGLE_PIE, CH_TYPE_MULTI_PIE, CH_TYPE_BAR_LINE, CH_TYPE_3D_BAR, CH_TYPE_TABLE,
                       CH_TYPE_HLCO};
  int tables = 0, under = 0;
  for (int round = 0; round < 200; ++round) {
    const int type = types[rng() % std::size(types)];
    const int w = 3000 + static_cast<int>(rng() % 6000), h = 2500 + static_cast<int>(rng() % 5000);
    const int x = static_cast<int>(rng() % 2000), y = static_cast<int>(rng() % 2000);
    const RECT frame{static_cast<int16_t>(x), static_cast<int16_t>(y + h), static_cast<int16_t>(x + w),
                     static_cast<int16_t>(y)};
    SCOPED_TRACE(testing::Message() << "round " << round << " type " << type << " " << w << "x" << h);
    Make(type, 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 20), frame, static_cast<uint32_t>(round));
    if (rng() % 2) ChSetText("Quarter", chart, 5, 1, 1);
    if (rng() % 2) ChSetText("Sales", chart, 5, 2, 1);
    ChSetOption(chart, 5, 0, 1, static_cast<int>(rng() % 2));
    if (rng() % 2) ChSetText("Annual results", chart, 2, 1, -1);
    if (rng() % 2) ChSetText("Prepared from the sheet", chart, 3, 1, -1);
    ChSetOption(chart, 4, 0, 6, static_cast<int>(rng() % 4));
    ChSetOption(chart, 4, 0, 7, static_cast<int>(rng() % 2));
    ChSetOption(chart, 0, 0, 17, rng() % 3 == 0);  // a table under the graph
    ChSetOption(chart, 0, 0, 19, static_cast<int>(rng() % 2));  // totals
    ChSetOption(chart, 0, 0, 14, static_cast<int>(rng() % 2));  // fixed size
    if (type == CH_TYPE_HLCO)
      for (int s = 1; s <= 4; ++s) ChSetText(("Key " + std::to_string(s)).c_str(), chart, 4, s, 2);
    ChLayoutRoot* root = Layout(0.5 + (rng() % 100) / 100.0);
    ASSERT_NE(root, nullptr);
    const ChPlotArea* a = root->plot;
    // A plot squeezed to its least size may overlap the rest.
    if (a->w > CH_MIN_PLOT && a->h > CH_MIN_PLOT)
      EXPECT_TRUE(Inside(frame, a->x, a->y, a->w, a->h)) << a->x << "," << a->y << " " << a->w << "x" << a->h;
    for (const ChTextBlock* b : {root->headings, root->notes})
      if (b) EXPECT_TRUE(Inside(frame, b->head.x, b->head.y, b->head.w, b->head.h));
    std::vector<ChTextHead> blocks;
    for (const ChTextBlock* b : {root->headings, root->notes})
      if (b) blocks.push_back(b->head);
    if (const ChLegendBlock* b = root->legend) {
      const ChTextHead& l = b->head;
      EXPECT_TRUE(Inside(frame, l.x, l.y, l.w, l.h)) << l.x << "," << l.y << " " << l.w << "x" << l.h;
      // Beside the plot a legend may be as tall as the frame below the headings.
      if (b->outside && !b->beside) blocks.push_back(l);
      // Entries: one above the other beside the plot, side by side in rows above
      // or below it; each within the legend's box.
      std::vector<std::pair<int, int>> spans[2];
      int x = 0;
      for (int k = 0; k < b->entryCount; ++k) {
        const int16_t* p = l.positions + 2 * k;
        if (b->beside) {
          const int top = l.y + p[1];
          spans[0].emplace_back(top - b->entryHeight, top);
          EXPECT_LE(top, l.y);
          EXPECT_GE(top - b->entryHeight, l.y - l.h) << k;
        } else {
          const int row = p[1];
          x = (k == 0 || k == b->firstRow ? 0 : x) + p[0];
          spans[row ? 1 : 0].emplace_back(x, x + (b->lineKeys ? 1 : b->keyWidth));
          EXPECT_LE(x, l.w) << k;
        }
      }
      for (auto& row : spans) {
        std::sort(row.begin(), row.end());
        for (size_t i = 1; i < row.size(); ++i) EXPECT_LE(row[i - 1].second, row[i].first) << i;
      }
      if (root->flags & CHF_FAMILY) EXPECT_GT(b->entryCount + b->keyBlockWidth, 0);
    }
    // Axis label bands and titles.
    if (a->w > CH_MIN_PLOT && a->h > CH_MIN_PLOT)
      for (const ChAxis* axis : {a->xAxis, a->yAxis, a->y2Axis}) {
        if (axis == nullptr) continue;
        if (axis->placement == CH_PLACE_LEFT && axis->labelCount)
          EXPECT_GE(axis->head.x - axis->head.w, frame.left) << "left labels of axis " << axis->number;
        if (axis->placement == CH_PLACE_RIGHT && axis->labelCount)
          EXPECT_LE(axis->head.x + axis->head.w, frame.right) << "right labels of axis " << axis->number;
        if (axis->placement == CH_PLACE_BOTTOM && axis->labelCount)
          EXPECT_GE(axis->head.y - axis->head.h, frame.bottom) << "bottom labels of axis " << axis->number;
        if (const ChAxisTitle* t = axis->title)
          EXPECT_TRUE(Inside(frame, t->head.x, t->head.y, t->head.w, t->head.h)) << "title of axis " << axis->number << " at " << t->head.x << "," << t->head.y;
      }
    if (const ChPlotArea* a2 = root->secondPlot; a2 && a2->h > CH_MIN_PLOT && a2->w > CH_MIN_PLOT) EXPECT_TRUE(Inside(frame, a2->x, a2->y, a2->w, a2->h));
    if (const ChTableLayout* t = root->table) {
      ++tables;
      under += t->underGraph;
      EXPECT_TRUE(Inside(frame, t->x, t->bottom + t->h, t->w, t->h)) << t->x << "," << t->bottom << " " << t->w << "x" << t->h;
      for (int c = 0; c < t->columns; ++c)
        for (int r = 0; r < t->rows; ++r) {
          if (t->columnWidths[c] == 0 || t->rowPositions[r] == (r ? t->rowPositions[r - 1] : t->bottom + t->h - t->headingHeight))
            continue;
          EXPECT_TRUE(Inside(frame, t->columnPositions[c], t->rowPositions[r] + t->rowHeight, t->columnWidths[c], t->rowHeight))
              << "cell " << c << "," << r;
        }
      ChTextHead h{};
      h.x = t->x;
      h.y = static_cast<int16_t>(t->bottom + t->h);
      h.w = t->w;
      h.h = t->h;
      blocks.push_back(h);
      if (t->underGraph) EXPECT_LE(h.y, a->y - a->h) << "the table stands under the plot";
    }
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t j = i + 1; j < blocks.size(); ++j) EXPECT_FALSE(Overlap(blocks[i], blocks[j])) << i << " " << j;
  }
  EXPECT_GT(tables, 5);
  EXPECT_GT(under, 3);
}

}  // namespace
