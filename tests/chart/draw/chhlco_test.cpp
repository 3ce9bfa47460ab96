// High-low-close-open plots: the high-low lines with close ticks to the right
// and open ticks to the left, missing values leaving their marks out, plain
// high-low glyphs with crossbars, the tick length's limits, and the key's
// glyph and texts in the legend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/draw/chhlco.h"
#include "family_fixture.h"

namespace {

class ChHlcoTest : public ChFamilyTest {
 protected:
  void SetUp() override {
    ChFamilyTest::SetUp();
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_HLCO));
  }
  OogsObject* TicksOf(int s, int nth = 0) {
    for (OogsObject* o : Drawn(OOGS_TICKSERIES))
      if (Element(o) == ChElementId(0, s, CH_KIND_LINE, CH_ITEM_ALL) && nth-- == 0) return o;
    return nullptr;
  }
  static int Direction(const TickSeriesData* d) { return (d->style.tickFlags >> 1) & 3; }
};

TEST_F(ChHlcoTest, GlyphsRunFromHighToLowWithCloseAndOpenTicks) {
  Series(1, {10, 12, 11});
  Series(2, {5, 6, CH_MISSING});
  Series(3, {8, CH_MISSING, 9});
  Series(4, {6, 7, 8});
  ASSERT_EQ(Rebuild(), 1);
  ASSERT_EQ(Drawn(OOGS_TICKSERIES).size(), 3u);
  const TickSeriesData* hl = Ticks(TicksOf(1));
  ASSERT_EQ(hl->count, 3);
  EXPECT_EQ(Direction(hl), 2) << "upright lines";
  EXPECT_GT(hl->starts[0], hl->starts[0] + hl->lengths[0]) << "from the high down to the low";
  const double unit = -hl->lengths[0] / 5.0;
  EXPECT_NEAR(-hl->lengths[1], 6 * unit, 1.5);
  EXPECT_EQ(hl->starts[2], -10000) << "no low: no line";
  EXPECT_EQ(hl->lengths[2], 0);
  const TickSeriesData* close = Ticks(TicksOf(3));
  const TickSeriesData* open = Ticks(TicksOf(4));
  ASSERT_NE(close, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(Direction(close), 0);
  EXPECT_EQ(close->start, hl->start) << "both ticks start at the line";
  EXPECT_GT(close->lengths[0], 0) << "close to the right";
  EXPECT_EQ(open->lengths[0], -close->lengths[0]) << "open to the left";
  EXPECT_NEAR(hl->starts[0] - close->starts[0], 2 * unit, 1.5) << "the close of 8 stands 2 below the high";
  EXPECT_EQ(close->starts[1], -10000) << "a missing close leaves its tick out";
  // Half of 0.7 of a category.
  const int category = (hl->end - hl->start) / 2;
  EXPECT_NEAR(close->lengths[0], std::min(800, static_cast<int>(category * 0.7)) / 2, 2);
}

TEST_F(ChHlcoTest, HighLowGlyphsGetCrossbarsAndTheTickLengthHasLimits) {
  Series(1, {10, 12});
  Series(2, {5, 6});
  // The close and open series are there (with their key texts) but hidden.
  ASSERT_EQ(ChSetFlag(chart, 0, 3, 0, 0), 1);
  ASSERT_EQ(ChSetFlag(chart, 0, 4, 0, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto ticks = Drawn(OOGS_TICKSERIES);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(Element(ticks[0]), ChElementId(0, 28, CH_KIND_LINE, CH_ITEM_ALL)) << "the common style";
  const TickSeriesData* line = Ticks(ticks[0]);
  const TickSeriesData* high = Ticks(ticks[1]);
  const TickSeriesData* low = Ticks(ticks[2]);
  EXPECT_EQ(Element(ticks[1]), ChElementId(0, 1, CH_KIND_LINE, CH_ITEM_ALL));
  EXPECT_EQ(Element(ticks[2]), ChElementId(0, 2, CH_KIND_LINE, CH_ITEM_ALL));
  EXPECT_EQ(high->lengths[0], 800) << "two wide categories: the longest tick";
  EXPECT_EQ(high->start, line->start - 400) << "centred on the line";
  EXPECT_EQ(high->starts[1], line->starts[1]);
  EXPECT_EQ(low->starts[1], line->starts[1] + line->lengths[1]);
  // Many narrow categories: the shortest tick.
  std::vector<double> highs(400, 10.0), lows(400, 5.0);
  Series(1, highs);
  Series(2, lows);
  ASSERT_EQ(Rebuild(), 1);
  ASSERT_EQ(Drawn(OOGS_TICKSERIES).size(), 3u);
  EXPECT_EQ(Ticks(Drawn(OOGS_TICKSERIES)[1])->lengths[0], 80);
  // A close without an open: one centred tick.
  Series(3, {7, 8});
  ASSERT_EQ(ChSetFlag(chart, 0, 3, 0, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  const TickSeriesData* c = Ticks(TicksOf(3));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->lengths[0], 80);
  EXPECT_EQ(c->start, Ticks(TicksOf(1))->start - 40);
}

TEST_F(ChHlcoTest, TheKeyShowsTheMarksThatAreDrawn) {
  ASSERT_EQ(ChSetText("Hi", chart, 4, 1, 2), 1);
  ASSERT_EQ(ChSetText("Lo", chart, 4, 2, 2), 1);
  ASSERT_EQ(ChSetText("Cl", chart, 4, 3, 2), 1);
  ASSERT_EQ(ChSetText("Op", chart, 4, 4, 2), 1);
  ChLegendBlock legend{};
  legend.head.x = 1000;
  legend.head.y = 5000;
  legend.head.margin = 20;
  ChGetTextStyle(&legend.head.style, chart, CH_CLASS_LEGEND, 0, 0, 1.0);
  legend.keySymbolWidth = 400;
  legend.keyTextSpan = 600;
  ChLayoutRoot root{};
  root.chart = chart;
  root.gap = 50;
  root.legend = &legend;
  struct Case {
    int kind;
    size_t ticks;
    std::vector<std::string> texts;
  } cases[] = {{0, 3, {"Hi", "Lo"}},
               {1, 2, {"Hi", "Cl", "Lo"}},
               {2, 2, {"Hi", "Op", "Lo"}},
               {3, 3, {"Hi", "Cl", "Op", "Lo"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ChDeleteGenerated(chart, 0);
    legend.keyStyle = static_cast<int16_t>(c.kind);
    ASSERT_EQ(ChDrawHlcoKey(&root, &legend), 1);
    ASSERT_EQ(ChEmitHlcoKeyTexts(&root), 1);
    std::vector<const TickSeriesData*> ticks;
    OogsObject* texts = nullptr;
    for (OogsObject* o : Children(chart->group)) {
      if (OogsGetType(o) == OOGS_TICKSERIES) ticks.insert(ticks.begin(), Ticks(o));
      if (OogsGetType(o) == OOGS_LABELSERIES) texts = o;
    }
    ASSERT_EQ(ticks.size(), c.ticks);
    // The upright line from the bottom of the key up to the first text line.
    EXPECT_EQ(ticks[0]->start, 1000 + 20 + 200);
    EXPECT_EQ(ticks[0]->starts[0], 5000 - 20 - 600);
    EXPECT_EQ(ticks[0]->lengths[0], 600);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(Labels(texts), c.texts);
    // Right of the glyph, from the legend's top down the key's span, evenly.
    const int n = static_cast<int>(c.texts.size());
    for (int i = 0; i < n; ++i) {
      const auto [x, y] = LabelPlace(texts, i);
      EXPECT_EQ(x, 1000 + 20 + 400 + 50) << i;
      EXPECT_NEAR(y, 5000 - 20 - 600 * i / (n - 1), 1) << i;
    }
    EXPECT_EQ(LabelData(texts)->alignment, 11);
  }
  // Both ticks: close to the right a third down, open to the left below it.
  ChDeleteGenerated(chart, 0);
  legend.keyStyle = 3;
  ASSERT_EQ(ChDrawHlcoKey(&root, &legend), 1);
  std::vector<const TickSeriesData*> ticks;
  for (OogsObject* o : Children(chart->group)) ticks.insert(ticks.begin(), Ticks(o));
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[1]->starts[0], 5000 - 20 - 200);
  EXPECT_EQ(ticks[1]->lengths[0], 200);
  EXPECT_EQ(ticks[2]->starts[0], 5000 - 20 - 400);
  EXPECT_EQ(ticks[2]->lengths[0], -200);
}

}  // namespace
