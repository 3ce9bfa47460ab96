// The chart primitive emitter: objects land in their group as front-most child
// with their element id, polys close by element kind with handles by the
// first/middle/last rule, pie slices get the side bands that show, shadow boxes,
// bar series, connectors and value labels whose text reservation grows.
#include <gtest/gtest.h>

#include <string>

#include "chart/draw/chemit.h"
#include "draw_fixture.h"
#include "graphics/oogs_poly.h"

namespace {

class ChEmitTest : public ChartViewTest {
 protected:
  // Only the element id varies between tests. It covers the whole element through CH_ITEM_ALL, and
  // the other members are fixed values that a test overrides where it needs to, as with marker.
  ChDrawStyle Style(int cls, int subclass, int kind) {
    ChDrawStyle s{3, 7, 1, 4, 16, 0, ChElementId(cls, subclass, kind, CH_ITEM_ALL)};
    return s;
  }
  // Counts the direct children of the chart's group. Tests compare the count before and after a
  // call, because the group already holds the frame rectangle.
  int ChildCount() { return static_cast<int>(Children(chart->group).size()); }
};

TEST_F(ChEmitTest, ObjectsGoIntoTheChartGroupFrontMostWithTheirElementId) {
  const int before = ChildCount();
  ASSERT_EQ(before, 1) << "the frame rectangle";
  ChDrawStyle s = Style(9, 5, CH_KIND_AREA);
  RECT box{20, 200, 120, 100};
  // A null group means the chart's own group, and a new object becomes its first child, the
  // front-most one.
  OogsObject* r = ChEmitRect(chart, &box, &s, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GroupFirstChild(chart->group), r);
  EXPECT_EQ(OogsGetClientData(r), ChElementId(9, 5, CH_KIND_AREA, CH_ITEM_ALL));
  OogsObject* sub = GroupCreate(ctx);
  ASSERT_NE(sub, nullptr);
  GroupAddChild(chart->group, sub);
  OogsObject* in = ChEmitRect(chart, &box, &s, sub);
  EXPECT_EQ(GroupFirstChild(sub), in) << "an explicit group takes the object";
  ChTagText(in, 5, 2, -1);
  // The class fills the top byte, the subclass the next, then comes a kind digit of 6 and a 12-bit
  // item. Item -1 turns into FFF and item 7 into 007. The tag replaces the id the rectangle got
  // when it was emitted.
  EXPECT_EQ(OogsGetClientData(in), 0x05026FFFu);
  ChTagText(in, 6, 1, 7);
  EXPECT_EQ(OogsGetClientData(in), 0x06016007u);
}

TEST_F(ChEmitTest, PolysCloseByKindAndShowHandlesByTheFirstMiddleLastRule) {
  const POINT pts[6] = {{10, 10}, {20, 40}, {30, 20}, {40, 50}, {50, 30}, {60, 10}};
  struct Case {
    int count, kind;
    int closed;
    int handles;  // n of the index table
  } cases[] = {{1, CH_KIND_LINE, 0, 1}, {2, CH_KIND_LINE, 0, 2}, {5, CH_KIND_LINE, 0, 3},
               {6, CH_KIND_AREA, 1, 3}, {4, CH_KIND_AREA, 1, 2}};
  for (const Case& c : cases) {
    ChDrawStyle s = Style(0, 1, c.kind);
    s.marker = c.kind == CH_KIND_LINE ? 3 : 0;
    OogsObject* o = ChEmitPoly(chart, pts, c.count, &s, nullptr);
    ASSERT_NE(o, nullptr) << c.count;
    EXPECT_EQ(OogsGetType(o), OOGS_POLY);
    // Starts at -1, which matches neither expected value, so an attribute that was never filled in
    // cannot pass as open.
    OogsLong closed = -1;
    ASSERT_TRUE(OogsGetAttr(o, 47, &closed));
    EXPECT_EQ(closed, c.closed) << c.count;
    const auto* d = static_cast<const PolyData*>(o->classData);
    ASSERT_NE(d->handles, nullptr);
    EXPECT_EQ(d->handles[0], c.handles) << c.count << " points of kind " << c.kind;
    // Slot 0 holds the number of handles and the point indexes follow, so slot 3 is the last
    // handle: index 4 for a line of five points, index 2 for an area of six.
    if (c.handles == 3) EXPECT_EQ(d->handles[3], (c.kind == CH_KIND_AREA ? c.count / 2 : c.count) - 1);
    if (s.marker) {
      OogsLong marker = 0;
      OogsGetAttr(o, 39, &marker);
      EXPECT_EQ(marker, 3);
    }
  }
  // Same kind and points as the line of five above, but class 5 instead of 0, so the class alone
  // decides that there are no handles.
  ChDrawStyle text = Style(5, 1, CH_KIND_LINE);
  OogsObject* o = ChEmitPoly(chart, pts, 5, &text, nullptr);
  EXPECT_EQ(static_cast<const PolyData*>(o->classData)->handles, nullptr) << "only series elements get handles";
}

TEST_F(ChEmitTest, PieSlicesGetTheSideBandsThatShow) {
  ChDrawStyle top = Style(0, 1, CH_KIND_SLICE), side = Style(0, 1, CH_KIND_SLICE);
  const POINT c{200, 150};
  // Angles are in radians and the lower half runs from pi to 2pi. The expected number includes the
  // slice itself, plus one band for each stretch of its arc in the lower half. With 5.5 + 5.0 =
  // 10.5 the arc covers 5.5 to 6.28 and, after wrapping, 3.14 to 4.22, so two bands join the
  // slice.
  struct Case {
    double start, sweep;
    int depth;
    int objects;
  } cases[] = {
      {0.2, 1.0, 20, 1},    // wholly in the upper half
      {0.2, 1.0, 0, 1},     // no depth
      {3.5, 1.0, 20, 2},    // in the lower half: one band
      {2.0, 2.0, 20, 2},    // from the upper into the lower half
      {5.5, 1.5, 20, 2},    // across 2pi, ending in the upper half: one band
      {5.5, 5.0, 20, 3},    // across 2pi into the lower half: two bands
  };
  for (const Case& k : cases) {
    const int before = ChildCount();
    ASSERT_EQ(ChEmitPieSlice(chart, c, 80, 60, k.start, k.sweep, k.depth, &top, &side, nullptr), 1);
    EXPECT_EQ(ChildCount() - before, k.objects) << k.start << " + " << k.sweep;
  }
  // 6.283 is slightly less than 2pi, so the full turn has to be recognised with some tolerance.
  ASSERT_EQ(ChEmitPieSlice(chart, c, 80, 60, 0, 6.283, 0, &top, &side, nullptr), 1);
  EXPECT_EQ(OogsGetType(GroupFirstChild(chart->group)), OOGS_ELLIPSE) << "a full turn is an ellipse";
}

TEST_F(ChEmitTest, ShadowBoxesShrinkTheFaceAndAddTheShadow) {
  ChDrawStyle s = Style(4, 0, CH_KIND_AREA);
  RECT box{100, 200, 200, 100};
  // The returned object is the face, although the shadow is emitted later and ends up in front of
  // it as the group's first child.
  OogsObject* face = ChEmitShadowBox(chart, &box, 8, &s, nullptr);
  ASSERT_NE(face, nullptr);
  RECT got{};
  OogsGetPoints(face, 3, &got);
  // The depth of 8 comes off the right and the bottom: 200 - 8 = 192 and, as y grows upwards, 100
  // + 8 = 108.
  EXPECT_EQ(got.right, 192);
  EXPECT_EQ(got.bottom, 108);
  OogsObject* shadow = GroupFirstChild(chart->group);
  ASSERT_NE(shadow, face);
  EXPECT_EQ(OogsGetType(shadow), OOGS_POLY);
  EXPECT_EQ(OogsGetClientData(shadow) & 0xFFF, 2u) << "the shadow is item 2 of the element";
  const int before = ChildCount();
  EXPECT_NE(ChEmitShadowBox(chart, &box, 0, &s, nullptr), nullptr);
  EXPECT_EQ(ChildCount() - before, 1) << "no shadow without depth";
}

TEST_F(ChEmitTest, BarSeriesAndStackConnectors) {
  int16_t lengths[3] = {40, 0, 70};
  int16_t bases[3] = {20, 20, 20};
  // The run starts with first and last at 0. The emitter stores the positions 50 and 250 in it,
  // which the checks below read back.
  ChBarRun run{CH_BAR_STACKED, 3, 0, 0, 30, lengths, bases, 0};
  ChDrawStyle s = Style(0, 2, CH_KIND_BAR);
  OogsObject* bars = ChEmitBarSeries(chart, &run, &s, nullptr, 50, 250, 0);
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(OogsGetType(bars), OOGS_BARSERIES);
  EXPECT_EQ(OogsGetClientData(bars), ChElementId(0, 2, CH_KIND_BAR, CH_ITEM_ALL));
  EXPECT_EQ(run.first, 50);
  EXPECT_EQ(run.last, 250);
  BarSeriesDesc shape{};
  ASSERT_TRUE(OogsGetShape(bars, &shape));
  EXPECT_EQ(shape.count, 3);
  EXPECT_EQ(shape.thickness, 30);
  OogsObject* line = ChEmitStackConnectors(chart, bars, &s, 1, nullptr);
  ASSERT_NE(line, nullptr);
  const auto* d = static_cast<const PolyData*>(line->classData);
  // PolyData keeps the index of the last point in n, hence the + 1: three bars with two points
  // each make 6.
  EXPECT_EQ(d->n + 1, 6) << "two points per bar";
  RECT box{};
  OogsGetBox(line, &box);
  EXPECT_EQ(box.left, 50);
  // The connectors reach the far edge of the last bar, 250 + 30 = 280, and their top is the
  // highest bar end, 20 + 70 = 90. The bar of length 0 still contributes its two points.
  EXPECT_EQ(box.right, 280);
  EXPECT_EQ(box.top, 90);
  ChBarRun one{CH_BAR_STACKED, 1, 0, 0, 30, lengths, bases, 0};
  OogsObject* single = ChEmitBarSeries(chart, &one, &s, nullptr, 50, 50, 0);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(ChEmitStackConnectors(chart, single, &s, 1, nullptr), nullptr) << "one bar has no connector";
}

// The calls have a fixed order: create the series for a known number of labels, add one text per
// value, then set the positions. Texts are found again by the order in which they were added.
TEST_F(ChEmitTest, ValueLabelsKeepEveryLabelEvenALongOne) {
  ChTextStyle style{};
  ChGetTextStyle(&style, chart, CH_CLASS_VALUE_LABEL, 0, 0, 1.0);
  ChValueLabels labels{};
  ASSERT_EQ(ChEmitValueLabels(chart, &labels, &style, 1, 3), 1);
  EXPECT_EQ(labels.reserved, 30u);
  // At 70 characters this text alone exceeds the 30 reserved for three labels, so adding it has to
  // enlarge the reservation without losing the texts already stored.
  const std::string longText(70, '7');
  ASSERT_EQ(ChValueLabelAdd(chart, &labels, "12"), 1);
  ASSERT_EQ(ChValueLabelAdd(chart, &labels, ""), 1) << "a missing value keeps its slot";
  ASSERT_EQ(ChValueLabelAdd(chart, &labels, longText.c_str()), 1);
  EXPECT_GE(labels.reserved, labels.textTotal);
  const int16_t cross[3] = {60, 70, 80};
  ASSERT_EQ(ChValueLabelSetArrays(chart, &labels, 40, 240, cross, nullptr), 1);
  EXPECT_EQ(LabelSeriesGetString(labels.series, 0), std::string("12"));
  EXPECT_EQ(LabelSeriesGetString(labels.series, 1), std::string(""));
  EXPECT_EQ(LabelSeriesGetString(labels.series, 2), longText);
  EXPECT_EQ(GroupFirstChild(chart->group), labels.series);
  // The top byte of the id is the class, as in the tags checked in the first test.
  EXPECT_EQ(OogsGetClientData(labels.series) >> 24, 7u);
}

}  // namespace
