// Axis drawing: grid lines, ticks and labels of linear, category and logarithmic
// axes on the left or the right, the three tick styles, staggered labels, the
// label justification by side and angle, and the tick blocks of single axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "chart/draw/chaxis.h"
#include "chart/draw/chaxisdraw.h"
#include "drawn_fixture.h"

namespace {

class ChAxisDrawTest : public ChDrawnTest {
 protected:
  // A column chart with the Y axis's major grid, major and minor ticks on.
  void Columns(std::vector<double> values) {
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
    Series(1, values);
    for (int p = 1; p <= static_cast<int>(values.size()); ++p)
      ASSERT_EQ(ChSetText(("Q" + std::to_string(p)).c_str(), chart, 6, 1, p), 1);
    for (int item : {0, 1, 2}) ASSERT_EQ(ChSetFlag(chart, CH_CLASS_GRID, 2, item, 1), 1);
    ASSERT_EQ(ChSetFlag(chart, CH_CLASS_GRID, 2, 3, 0), 1);
  }
};

TEST_F(ChAxisDrawTest, ValueAxisGridTicksAndLabelsStandAtItsSteps) {
  Columns({3, 7, 12});
  for (const int style : {0, 1, 2}) {
    SCOPED_TRACE(style);
    ASSERT_EQ(ChSetOption(chart, CH_CLASS_GRID, 2, 0, style), 1);
    ChLayoutRoot* root = Draw();
    ASSERT_NE(root, nullptr);
    const ChPlotArea* area = root->plot;
    const ChAxis* y = area->yAxis;
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->placement, CH_PLACE_LEFT);
    ASSERT_GT(y->labelCount, 2);
    const int16_t first = ChValueToPos(y->firstTick, y);
    const int16_t last = ChValueToPos(y->firstTick + (y->labelCount - 1) * y->majorStep, y);
    // The major grid across the plot, one line per label.
    const TickSeriesData* grid = Ticks(Id(8, 2, CH_KIND_GRID, 3));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->flags & SERIES_AXIS_Y);
    EXPECT_EQ(grid->count, y->labelCount);
    EXPECT_EQ(grid->start, first);
    EXPECT_EQ(grid->end, last);
    EXPECT_EQ(grid->starts[0], area->x);
    EXPECT_EQ(grid->lengths[0], area->w);
    EXPECT_TRUE(With(Id(8, 2, CH_KIND_GRID, 2)).empty()) << "the minor grid is off";
    // Major ticks inside, outside or across the plot's left edge; minor ones half as long.
    const TickSeriesData* major = Ticks(Id(8, 2, CH_KIND_GRID, 1));
    const TickSeriesData* minor = Ticks(Id(8, 2, CH_KIND_GRID, 0));
    ASSERT_NE(major, nullptr);
    ASSERT_NE(minor, nullptr);
    const int t = area->tickLength;
    EXPECT_EQ(major->lengths[0], t);
    EXPECT_EQ(minor->lengths[0], t / 2);
    const int expected[3] = {area->x, area->x - t, area->x - t / 2};
    EXPECT_EQ(major->starts[0], expected[style]);
    EXPECT_EQ(major->count, y->labelCount);
    EXPECT_NE(minor->start, major->start) << "the first minor tick is not on the first major one";
    // The labels: right-justified against the band's edge, one per major tick.
    const auto found = With(Id(6, 2, CH_KIND_TEXT));
    ASSERT_EQ(found.size(), 1u);
    const auto* labels = static_cast<const LabelSeriesData*>(found[0]->classData);
    EXPECT_EQ(labels->count, y->labelCount);
    EXPECT_EQ(labels->alignment, 7);
    EXPECT_EQ(labels->start, first);
    EXPECT_EQ(labels->end, last);
    EXPECT_EQ(labels->cross[0], y->head.x);
    EXPECT_EQ(Text(found[0], 0), "0");
    // The category labels centred under the plot.
    const auto x = With(Id(6, 1, CH_KIND_TEXT));
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(static_cast<const LabelSeriesData*>(x[0]->classData)->alignment, 13);
  }
}

TEST_F(ChAxisDrawTest, ARightAxisPointsItsLinesIntoThePlotFromTheRight) {
  Columns({3, 7, 12});
  ASSERT_EQ(ChSetOption(chart, 1, 2, 10, 1), 1);  // one Y axis, at the right
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChPlotArea* area = root->plot;
  ASSERT_EQ(area->yAxis->placement, CH_PLACE_RIGHT);
  const TickSeriesData* grid = Ticks(Id(8, 2, CH_KIND_GRID, 3));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->starts[0], area->x + area->w);
  EXPECT_EQ(grid->lengths[0], -area->w);
  const TickSeriesData* ticks = Ticks(Id(8, 2, CH_KIND_GRID, 1));
  ASSERT_NE(ticks, nullptr);
  EXPECT_LT(ticks->lengths[0], 0);
  const LabelSeriesData* labels = Labels(Id(6, 2, CH_KIND_TEXT));
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->alignment, 11) << "left-justified beside the plot";
  EXPECT_GE(labels->cross[0], area->x + area->w);
}

TEST_F(ChAxisDrawTest, LogarithmicAxisTicksStandAtItsDecades) {
  Columns({2, 40, 900});
  ASSERT_EQ(ChSetOption(chart, 1, 2, 0, CH_SCALE_LOG), 1);
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChAxis* y = root->plot->yAxis;
  ASSERT_EQ(y->scaleKind, CH_SCALE_LOG);
  const TickSeriesData* major = Ticks(Id(8, 2, CH_KIND_GRID, 1));
  const TickSeriesData* minor = Ticks(Id(8, 2, CH_KIND_GRID, 0));
  ASSERT_NE(major, nullptr);
  ASSERT_NE(minor, nullptr);
  // Majors at the stored ticks, given by their distances.
  const int stored = ChGetOption(chart, 1, 2, 9);
  ASSERT_GE(stored, 4);
  ASSERT_EQ(major->count, stored);
  ASSERT_NE(major->gaps, nullptr);
  std::set<int> majors;
  int p = major->start;
  for (int i = 0; i < major->count; ++i) {
    double v = 0;
    ChGetValue(chart, 1, 2, 4 + i, &v);
    EXPECT_EQ(p, ChValueToPos(std::log10(v), y)) << i;
    majors.insert(p);
    if (i + 1 < major->count) p += major->gaps[i];
  }
  EXPECT_EQ(major->start, ChValueToPos(0, y)) << "the first at 1";
  // Minors at 2 ... 9 of each of the three decades that are not majors.
  std::set<int> minors;
  p = minor->start;
  for (int i = 0; i < minor->count; ++i) {
    minors.insert(p);
    if (i + 1 < minor->count) p += minor->gaps[i];
  }
  std::set<int> expected;
  for (int decade = 0; decade < 4; ++decade)
    for (int k = 2; k <= 9; ++k) {
      const double e = decade + std::log10(static_cast<double>(k));
      if (e <= y->maximum + 1e-9) expected.insert(ChValueToPos(e, y));
    }
  for (int at : expected) EXPECT_EQ(majors.count(at) + minors.count(at), 1u) << at;
  for (int at : minors) EXPECT_EQ(expected.count(at), 1u) << "a minor tick at " << at;
  // The labels at the major ticks.
  const auto found = With(Id(6, 2, CH_KIND_TEXT));
  ASSERT_EQ(found.size(), 1u);
  const auto anchors = Anchors(static_cast<const LabelSeriesData*>(found[0]->classData));
  ASSERT_EQ(anchors.size(), static_cast<size_t>(stored));
  p = major->start;
  for (int i = 0; i < stored; ++i) {
    EXPECT_EQ(anchors[static_cast<size_t>(i)].y, p) << i;
    if (i + 1 < stored) p += major->gaps[i];
  }
  EXPECT_EQ(Text(found[0], 0), "1");
}

TEST_F(ChAxisDrawTest, StaggeredLabelsAlternateBetweenTwoRows) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {1, 2, 3, 4, 5});
  for (int p = 1; p <= 5; ++p) ASSERT_EQ(ChSetText(("Quarter " + std::to_string(p)).c_str(), chart, 6, 1, p), 1);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root, nullptr);
  ChAxis* x = root->plot->xAxis;
  ASSERT_EQ(x->labelCount, 5);
  x->fitting = 2;
  DrawLaidOut(root);
  const LabelSeriesData* labels = Labels(Id(6, 1, CH_KIND_TEXT));
  ASSERT_NE(labels, nullptr);
  const auto anchors = Anchors(labels);
  ASSERT_EQ(anchors.size(), 5u);
  const int lh = x->head.lineHeight;
  const int d = static_cast<int>(lh * root->titleSpacing * 2.0 + lh);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(anchors[static_cast<size_t>(i)].y, i % 2 ? x->head.y - d : x->head.y) << i;
    EXPECT_NEAR(anchors[static_cast<size_t>(i)].x, ChValueToPos(i, x), 1) << i;
  }
}

TEST_F(ChAxisDrawTest, LabelJustificationFollowsTheSideAndTheAngle) {
  struct Case {
    int placement, angle, code;
  } cases[] = {{CH_PLACE_LEFT, 0, 7},    {CH_PLACE_LEFT, 30, 7},  {CH_PLACE_RIGHT, 0, 11}, {CH_PLACE_RIGHT, 45, 11},
               {CH_PLACE_BOTTOM, 0, 13}, {CH_PLACE_BOTTOM, 8, 5}, {CH_PLACE_BOTTOM, 9, 7}, {CH_PLACE_TOP, 0, 14},
               {CH_PLACE_TOP, 5, 9},     {CH_PLACE_TOP, 60, 11}};
  for (const Case& c : cases) {
    ChAxis axis{};
    axis.placement = static_cast<int16_t>(c.placement);
    axis.head.style.angle = static_cast<int16_t>(c.angle);
    EXPECT_EQ(ChAxisLabelJustification(&axis), c.code) << c.placement << " at " << c.angle;
  }
}

// One axis at 100 page units per unit: where its major and minor lines fall, with
// the ends of the range, a reversed axis and an axis without steps.
TEST_F(ChAxisDrawTest, TickBlocksOfASingleAxis) {
  struct Case {
    double minimum, maximum, major, minor, firstTick;
    int reversed;
    int majorCount, majorFirst, minorCount, minorFirst;
  } cases[] = {
      {0, 10, 2, 1, 0, 0, 6, 0, 10, 100},       // the minor tick on 0 moves one on
      {0.5, 10, 2, 1, 2, 0, 5, 200, 10, 100},   // minor ticks start inside the range
      {0, 10, 2, 0.5, 0, 1, 6, 1000, 20, 950},  // reversed: from the top end down
      {-0.5, 2.5, 1, 1, 0, 0, 3, 0, 2, 100},    // a category axis: ticks on the categories
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    ChPlotArea area{};
    ChAxis axis{};
    axis.placement = CH_PLACE_BOTTOM;
    axis.minimum = c.minimum;
    axis.maximum = c.maximum;
    axis.majorStep = c.major;
    axis.minorStep = c.minor;
    axis.firstTick = c.firstTick;
    axis.reversed = static_cast<int16_t>(c.reversed);
    axis.factor = c.reversed ? -100 : 100;
    axis.offset = c.reversed ? 1000 : 0;
    int16_t pmin = ChValueToPos(c.minimum, &axis), pmax = ChValueToPos(c.maximum, &axis);
    if (c.reversed) std::swap(pmin, pmax);
    ChTickBlock major, minor;
    EXPECT_EQ(ChAxisTicks(&area, &axis, 1, &major, pmax, pmin, 1), c.majorCount);
    EXPECT_EQ(major.run.first, c.majorFirst);
    EXPECT_EQ(ChAxisTicks(&area, &axis, 1, &minor, pmax, pmin, 0), c.minorCount);
    EXPECT_EQ(minor.run.first, c.minorFirst);
  }
  // Without steps nothing is drawn, and the chart goes on.
  ChPlotArea area{};
  ChAxis none{};
  none.placement = CH_PLACE_LEFT;
  none.maximum = 1;
  ChLayoutRoot root{};
  root.chart = chart;
  const size_t before = Children(chart->group).size();
  EXPECT_EQ(ChDrawAxis(&root, &area, &none, CH_AXES_BACK), 1);
  EXPECT_EQ(ChDrawAxis(&root, &area, &none, CH_AXES_FRONT), 1);
  EXPECT_EQ(Children(chart->group).size(), before);
}

// Every chart type is drawn whole with no data, and every type but the single pie with
// many points and settings out of their ranges (tick style, frame type, label
// step, legend place).
TEST_F(ChAxisDrawTest, EveryTypeDrawsWithNoDataManyPointsAndOddSettings) {
  for (int type = 1; type <= CH_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    ChFlagRebuild(chart);
    ASSERT_NE(Draw(), nullptr) << "no data";
  }
  for (int s = 1; s <= 3; ++s)
    for (int p = 1; p <= 1500; ++p) ASSERT_EQ(ChSetValue(chart, 0, s, p, (s * 37 + p * 11) % 90 - 20), 1);
  for (int p = 1; p <= 1500; ++p) ASSERT_EQ(ChSetText(("P" + std::to_string(p)).c_str(), chart, 6, 1, p), 1);
  for (int s = 1; s <= 3; ++s) ASSERT_EQ(ChSetText(("Series " + std::to_string(s)).c_str(), chart, 4, s, 1), 1);
  for (int axis = 1; axis <= 3; ++axis)
    for (int item : {0, 1, 2, 3}) ASSERT_EQ(ChSetFlag(chart, CH_CLASS_GRID, axis, item, 1), 1);
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_GRID, 2, 0, 7), 1);
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, 9), 1);
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_AXIS_LABEL, 1, 0, -5), 1);
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_LEGEND, 0, 6, 12), 1);
  ASSERT_EQ(ChSetFlag(chart, CH_CLASS_LEGEND, 0, 0, 1), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 17, 1), 1);  // a table under the graph where a type has one
  for (int type = 1; type <= CH_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    // (A single pie of 1500 slices runs out of layout memory before anything is drawn.)
    if (type == CH_TYPE_SINGLE_PIE) continue;
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    ChLayoutRoot* root = Draw();
    ASSERT_NE(root, nullptr) << "many points";
    EXPECT_EQ(root->table, nullptr) << "a table is freed once drawn";
    for (OogsObject* o : Children(chart->group))
      if (OogsGetType(o) == OOGS_TICKSERIES) EXPECT_LE(static_cast<const TickSeriesData*>(o->classData)->count, 4000);
  }
}

}  // namespace
