// The chart rebuild and bar plots: clustered and stacked bars in the plot group
// with their colours, lengths and places, missing values, hidden series, bars
// clipped at the axis, charts of 0 and 10,000 values, element selection and the
// status names, and the marks that come back after a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/draw/chplot.h"
#include "draw_fixture.h"
#include "graphics/oogs_series.h"

namespace {

class ChPlotTest : public ChartViewTest {
 protected:
  void SetUp() override {
    ChartViewTest::SetUp();
    RECT frame{0, 6000, 8000, 0};
    ChSetFrameRect(chart, &frame);
    ChDrawJoin();
  }
  void TearDown() override {
    ChSetRenderer(nullptr);
    ChartViewTest::TearDown();
  }
  void Series(int s, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(ChSetValue(chart, 0, s, static_cast<int>(i + 1), values[i]), 1);
  }
  int Rebuild() {
    ChFlagRebuild(chart);
    return ChRender(chart);
  }
  OogsObject* PlotGroup() {
    for (OogsObject* o : Children(chart->group))
      if (OogsGetType(o) == OOGS_GROUP) return o;
    return nullptr;
  }
  std::vector<BarSeriesData*> Bars() {
    std::vector<BarSeriesData*> out;
    OogsObject* g = PlotGroup();
    if (g == nullptr) return out;
    for (OogsObject* o : Children(g))
      if (OogsGetType(o) == OOGS_BARSERIES) out.insert(out.begin(), static_cast<BarSeriesData*>(o->classData));
    return out;  // back-most (series 1) first
  }
  std::string Status() {
    char text[64];
    ChElementStatusText(chart, text, sizeof text);
    return text;
  }
};

TEST_F(ChPlotTest, ClusteredBarsStandSideBySideInTheirColours) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {3, 7, 12});
  Series(2, {6, 1, 9});
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_EQ(chart->state & CH_STATE_REBUILD, 0);
  EXPECT_EQ(chart->layout, nullptr) << "the tree is freed";
  OogsObject* plot = PlotGroup();
  ASSERT_NE(plot, nullptr);
  const auto children = Children(chart->group);
  EXPECT_EQ(children.back() != plot && OogsGetClientData(children.back()) == ChElementId(9, 4, 3, CH_ITEM_ALL), true)
      << "the plot group stands in front of the background";
  const auto bars = Bars();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->style.fill.foreground, 9) << "series A's colour";
  EXPECT_EQ(bars[1]->style.fill.foreground, 10) << "series B's colour";
  EXPECT_EQ(bars[0]->count, 3);
  // Both series share the zero line; lengths follow the values (range 0..14).
  EXPECT_EQ(bars[0]->bases[0], bars[1]->bases[0]);
  const double unit = bars[0]->lengths[2] / 12.0;
  EXPECT_GT(unit, 0);
  EXPECT_NEAR(bars[0]->lengths[0], 3 * unit, 1);
  EXPECT_NEAR(bars[1]->lengths[2], 9 * unit, 1);
  // Bar width: 75 % of a category in two slots; series B stands one slot right of A.
  EXPECT_NEAR(bars[1]->start - bars[0]->start, bars[0]->thickness, 1);
  const int category = (bars[0]->end - bars[0]->start) / 2;
  EXPECT_NEAR(bars[0]->thickness, category * 0.375, 2);
  OogsObject* b = GroupFirstChild(plot);
  EXPECT_EQ(OogsGetClientData(b), ChElementId(0, 2, 1, CH_ITEM_ALL));
}

TEST_F(ChPlotTest, StackedBarsRestOnTheSeriesBelow) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_STACKED_BAR));
  Series(1, {3, 7, 12});
  Series(2, {6, 1, 9});
  ASSERT_EQ(Rebuild(), 1);
  const auto bars = Bars();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->start, bars[1]->start) << "one slot";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bars[1]->bases[i], bars[0]->bases[i] + bars[0]->lengths[i]) << i;
}

TEST_F(ChPlotTest, GapsHiddenSeriesAndClippedBars) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {3, CH_MISSING, 12});
  ASSERT_EQ(ChSetValue(chart, 0, 1, 3, 12), 1);
  ASSERT_EQ(Rebuild(), 1);
  auto bars = Bars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->lengths[1], 0) << "a missing value leaves a gap";
  // A maximum below a value cuts the bar at the axis.
  ASSERT_EQ(ChSetOption(chart, 1, 2, 5, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 1, 5.0), 1);
  ASSERT_EQ(Rebuild(), 1);
  bars = Bars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_LT(bars[0]->lengths[2], bars[0]->lengths[0] * 2) << "12 is drawn up to 5";
  // Every series hidden: nothing drawn, and the rebuild succeeds.
  ASSERT_EQ(ChSetFlag(chart, 0, 1, 0, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_TRUE(Bars().empty());
  struct Clip {
    int16_t base, length, pmin, pmax, newBase, newLength;
  } clips[] = {{100, 50, 0, 500, 100, 50}, {100, 600, 0, 500, 100, 400}, {-50, 100, 0, 500, 0, 50},
               {600, 50, 0, 500, 600, 0},   {400, -600, 0, 500, 400, -400}, {100, 0, 0, 500, 100, 0}};
  for (const Clip& c : clips) {
    int16_t base = c.base;
    EXPECT_EQ(ChClipBar(&base, c.length, c.pmin, c.pmax), c.newLength) << c.base << "+" << c.length;
    EXPECT_EQ(base, c.newBase);
  }
}

// A minimum above zero: each bar starts at the axis and shows its part above it;
// a bar below the minimum is not drawn.
TEST_F(ChPlotTest, BarsStartAtAMinimumAboveZero) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {20, 50, 90});
  ASSERT_EQ(ChSetOption(chart, 1, 2, 4, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 0, 30.0), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto bars = Bars();
  ASSERT_EQ(bars.size(), 1u);
  const BarSeriesData* d = bars[0];
  EXPECT_EQ(d->lengths[0], 0);
  ASSERT_GT(d->lengths[1], 0);
  EXPECT_EQ(d->bases[1], d->bases[2]) << "both stand on the axis minimum";
  EXPECT_NEAR(static_cast<double>(d->lengths[2]) / d->lengths[1], 3.0, 0.05) << "90 - 30 is three times 50 - 30";
}

TEST_F(ChPlotTest, ChartsOfNoValuesAndOfTenThousand) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  ASSERT_EQ(Rebuild(), 1) << "no values";
  for (BarSeriesData* d : Bars())
    for (int i = 0; i < d->count; ++i) EXPECT_EQ(d->lengths[i], 0) << "nothing but gaps";
  for (int s = 1; s <= 5; ++s)
    for (int p = 1; p <= 2000; ++p) ASSERT_EQ(ChSetValue(chart, 0, s, p, (s * 7 + p) % 50), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto bars = Bars();
  ASSERT_EQ(bars.size(), 5u);
  EXPECT_EQ(bars[4]->count, 2000);
}

TEST_F(ChPlotTest, SelectingElementsNamesThemOnTheStatusLine) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {3, 7});
  Series(2, {6, 1});
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_EQ(Status(), "Graph");
  OogsObject* seriesB = GroupFirstChild(PlotGroup());
  ChSelectElementObjects(chart, seriesB);
  EXPECT_EQ(chart->selected, ChElementId(0, 2, 1, CH_ITEM_ALL));
  EXPECT_TRUE(OogsHasMarks(seriesB, 1));
  EXPECT_EQ(Status(), "Graph: B");
  // The background clears the selection and marks nothing.
  OogsObject* background = Children(chart->group).back();
  ASSERT_EQ(OogsGetClientData(background), ChElementId(9, 4, 3, CH_ITEM_ALL));
  ChSelectElementObjects(chart, background);
  EXPECT_EQ(chart->selected, 0u);
  EXPECT_FALSE(OogsHasMarks(seriesB, 1));
  EXPECT_EQ(Status(), "Graph");
  EXPECT_EQ(ChOpenElementDialog(chart, background), 1);
  // After a rebuild of the selected chart the element's objects show their marks again.
  ChSelectElementObjects(chart, seriesB);
  OogsSelect(chart->group);
  ASSERT_EQ(Rebuild(), 1);
  OogsObject* again = GroupFirstChild(PlotGroup());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(OogsHasMarks(again, 1));
  EXPECT_EQ(Status(), "Graph: B");
}

// Axis titles: one label series per titled axis, centred in the title's place;
// a side title stands over its axis, or turned to read upward beside it; named on
// the status line.
TEST_F(ChPlotTest, AxisTitlesAreDrawnWithTheirLines) {
  const RECT f = chart->frame;
  ChContextSetNominalFrame(context, &f);  // text at its own size
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {3, 7, 12});
  ASSERT_EQ(ChSetText("Quarter", chart, 5, 1, 1), 1);
  ASSERT_EQ(ChSetText("Sales", chart, 5, 2, 1), 1);
  ASSERT_EQ(ChSetText("in thousands", chart, 5, 2, 2), 1);
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "over the axis");
    ASSERT_EQ(ChSetOption(chart, 5, 0, 1, turned ? 0 : 1), 1);
    ASSERT_EQ(Rebuild(), 1);
    const LabelSeriesData* x = nullptr;
    const LabelSeriesData* y = nullptr;
    OogsObject* yObject = nullptr;
    for (OogsObject* o : Children(chart->group)) {
      if (OogsGetType(o) != OOGS_LABELSERIES) continue;
      const auto* d = static_cast<const LabelSeriesData*>(o->classData);
      if (OogsGetClientData(o) == ChElementId(5, 1, CH_KIND_TEXT, CH_ITEM_ALL)) x = d;
      if (OogsGetClientData(o) == ChElementId(5, 2, CH_KIND_TEXT, CH_ITEM_ALL)) {
        y = d;
        yObject = o;
      }
    }
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->count, 1);
    EXPECT_STREQ(LabelSeriesGetString(yObject, 0), "Sales");
    EXPECT_STREQ(LabelSeriesGetString(yObject, 1), "in thousands");
    EXPECT_EQ(x->angle, 0);
    EXPECT_EQ(y->angle, turned ? 900 : 0);
    // The X title centred low in the frame.
    EXPECT_NEAR(x->cross[0], (f.left + f.right) / 2, (f.right - f.left) / 6);
    EXPECT_GT(x->start, f.bottom);
    EXPECT_LT(x->start, f.bottom + (f.top - f.bottom) / 4);
    if (turned) {
      // Beside the plot at the left: the lines side by side, left to right.
      EXPECT_GT(y->start, f.left);
      EXPECT_GT(y->end, y->start);
      EXPECT_LT(y->end, f.left + (f.right - f.left) / 6);
      EXPECT_NEAR(y->cross[0], (f.top + f.bottom) / 2, (f.top - f.bottom) / 6);
    } else {
      // Over the axis at the top left: the second line below the first.
      EXPECT_LE(y->start, f.top);
      EXPECT_GT(y->start, f.top - (f.top - f.bottom) / 4);
      EXPECT_LT(y->end, y->start);
      EXPECT_LT(y->cross[0], (f.left + f.right) / 2);
    }
    ChSelectElementObjects(chart, yObject);
    EXPECT_EQ(Status(), "Graph: Y-axis title");
  }
  // Without texts there is no title.
  ASSERT_EQ(ChSetText("", chart, 5, 1, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  for (OogsObject* o : Children(chart->group))
    EXPECT_NE(OogsGetClientData(o), ChElementId(5, 1, CH_KIND_TEXT, CH_ITEM_ALL));
}

}  // namespace
