// Line and XY plots: one polyline per series at the values' places, gaps joined
// over missing values, lone points, markers and value labels, series on the
// second Y axis and on a logarithmic one, XY series at their X values (shared
// or their own), and the fitted curve that turns an XY series into markers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/draw/chline.h"
#include "family_fixture.h"

namespace {

class ChLineTest : public ChFamilyTest {
 protected:
  // The open polylines of series s (a fitted curve and the series' own line).
  std::vector<OogsObject*> LinesOf(int s) {
    std::vector<OogsObject*> out;
    for (OogsObject* o : Drawn(OOGS_POLY))
      if (Element(o) == ChElementId(0, s, CH_KIND_LINE, CH_ITEM_ALL)) out.push_back(o);
    return out;
  }
  void XValues(int set, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(ChSetValue(chart, 0, 30 + set, static_cast<int>(i + 1), values[i]), 1);
  }
  void Range(int axis, double low, double high) {
    ASSERT_EQ(ChSetOption(chart, 1, axis, 4, 0), 1);
    ASSERT_EQ(ChSetOption(chart, 1, axis, 5, 0), 1);
    ASSERT_EQ(ChSetValue(chart, 1, axis, 0, low), 1);
    ASSERT_EQ(ChSetValue(chart, 1, axis, 1, high), 1);
  }
};

// y on the page is a + b * value for every vertex of one axis.
void ExpectLinear(const std::vector<POINT>& v, const std::vector<double>& values, bool useX) {
  ASSERT_EQ(v.size(), values.size());
  ASSERT_GE(v.size(), 2u);
  const auto at = [&](size_t i) { return useX ? v[i].x : v[i].y; };
  size_t lo = 0, hi = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (values[i] < values[lo]) lo = i;
    if (values[i] > values[hi]) hi = i;
  }
  const double b = (at(hi) - at(lo)) / (values[hi] - values[lo]);
  ASSERT_NE(b, 0);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(at(i), at(lo) + b * (values[i] - values[lo]), 1.5) << i;
}

TEST_F(ChLineTest, EachSeriesIsOnePolylineThroughItsValues) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  Series(1, {3, 7, 12, 5});
  Series(2, {6, 1, 9, 2});
  ASSERT_EQ(Rebuild(), 1);
  for (int s : {1, 2}) {
    SCOPED_TRACE(s);
    const auto lines = LinesOf(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(PolyDataOf(lines[0])->shape & POLY_CLOSED) << "an open line";
    const auto v = Vertices(lines[0]);
    ASSERT_EQ(v.size(), 4u);
    ExpectLinear(v, {0, 1, 2, 3}, true);  // the categories evenly spaced
  }
  ExpectLinear(Vertices(LinesOf(1)[0]), {3, 7, 12, 5}, false);
  // Both series on one scale: the same value stands at the same height.
  const auto a = Vertices(LinesOf(1)[0]), b = Vertices(LinesOf(2)[0]);
  EXPECT_EQ(a[0].x, b[0].x);
  const double unit = (a[2].y - a[0].y) / 9.0;
  EXPECT_NEAR(b[2].y - a[0].y, 6 * unit, 1.5) << "9 stands 6 units above 3";
  // Series 2 is drawn in front of series 1, in its own colour.
  const auto polys = Drawn(OOGS_POLY);
  EXPECT_EQ(Element(polys.back()), ChElementId(0, 2, CH_KIND_LINE, CH_ITEM_ALL));
  EXPECT_NE(PolyDataOf(LinesOf(1)[0])->attr.line.color, PolyDataOf(LinesOf(2)[0])->attr.line.color);
}

TEST_F(ChLineTest, MissingValuesLonePointsAndSeriesWithNothingToShow) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  Series(1, {4, CH_MISSING, 8, 6});
  Series(2, {CH_MISSING, 5, CH_MISSING, CH_MISSING});
  Series(3, {1, 2, 3, 4});
  ASSERT_EQ(ChSetLineStyle(chart, 0, 3, -1, 8), 1);
  ASSERT_EQ(ChSetMarker(chart, 0, 3, -1, 0), 1);
  ASSERT_EQ(ChSetMarker(chart, 0, 2, -1, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  // The gap is bridged by one straight segment from the first to the third point.
  ASSERT_EQ(LinesOf(1).size(), 1u);
  const auto v = Vertices(LinesOf(1)[0]);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[1].x - v[0].x, 2 * (v[2].x - v[1].x), 2);
  // One point without a marker draws nothing; no line, no marker and no labels
  // draw nothing either.
  EXPECT_TRUE(LinesOf(2).empty());
  EXPECT_TRUE(LinesOf(3).empty());
  // With a marker the lone point shows it.
  ASSERT_EQ(ChSetMarker(chart, 0, 2, -1, 3), 1);
  ASSERT_EQ(Rebuild(), 1);
  ASSERT_EQ(LinesOf(2).size(), 1u);
  EXPECT_EQ(Vertices(LinesOf(2)[0]).size(), 1u);
  EXPECT_EQ(PolyDataOf(LinesOf(2)[0])->marker, 0x80 | 3);
}

TEST_F(ChLineTest, ValueLabelsStandOverTheirPoints) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  Series(1, {3, CH_MISSING, 12, 5.5});
  Series(2, {CH_MISSING, 8});
  ASSERT_EQ(ChSetFlag(chart, 7, 0, 0, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto rows = Drawn(OOGS_LABELSERIES);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Element(rows[0]), ChElementId(7, 0, CH_KIND_TEXT, CH_ITEM_ALL));
  // Series 1: labels of the three present points, then one empty label.
  EXPECT_EQ(Labels(rows[0]), (std::vector<std::string>{"3", "12", "5.5", ""}));
  const auto v = Vertices(LinesOf(1)[0]);
  for (int i = 0; i < 3; ++i) {
    const auto [x, y] = LabelPlace(rows[0], i);
    EXPECT_EQ(x, v[static_cast<size_t>(i)].x) << i;
    EXPECT_GT(y, v[static_cast<size_t>(i)].y) << "above the point";
  }
  EXPECT_EQ(LabelData(rows[0])->alignment, 14) << "centred, bottom at the anchor";
  // Series 2 has a lone point: no line, but its label.
  EXPECT_TRUE(LinesOf(2).empty() || Vertices(LinesOf(2)[0]).size() == 1);
  EXPECT_EQ(Labels(rows[1]).front(), "8");
}

TEST_F(ChLineTest, LogarithmicAxesLeaveOutValuesOfZeroAndBelow) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  Series(1, {10, 0, 100, -5, 1000});
  ASSERT_EQ(ChSetOption(chart, 1, 2, 0, 2), 1);
  ASSERT_EQ(Rebuild(), 1);
  ASSERT_EQ(LinesOf(1).size(), 1u);
  const auto v = Vertices(LinesOf(1)[0]);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[1].y - v[0].y, v[2].y - v[1].y, 1.5) << "decades are evenly spaced";
}

TEST_F(ChLineTest, XYSeriesStandAtTheirXValues) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  ASSERT_EQ(ChSetOption(chart, 0, 1, 3, 4), 1);  // no fit
  ASSERT_EQ(ChSetOption(chart, 0, 2, 3, 4), 1);
  XValues(1, {1, 2, 4, 8});
  Series(1, {5, 6, 7, 8});
  XValues(2, {8, 4, 2, 1});
  Series(2, {1, 2, 3, 4});
  ASSERT_EQ(Rebuild(), 1);
  auto a = Vertices(LinesOf(1)[0]);
  ExpectLinear(a, {1, 2, 4, 8}, true);
  ExpectLinear(a, {5, 6, 7, 8}, false);
  // Without separate X values every series takes the first set.
  auto b = Vertices(LinesOf(2)[0]);
  EXPECT_EQ(b[0].x, a[0].x);
  // With them, series 2 takes its own.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 3, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  a = Vertices(LinesOf(1)[0]);
  b = Vertices(LinesOf(2)[0]);
  EXPECT_EQ(b[0].x, a[3].x);
  EXPECT_EQ(b[3].x, a[0].x);
  // The labels of XY points give both values.
  ASSERT_EQ(ChSetFlag(chart, 7, 0, 0, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto rows = Drawn(OOGS_LABELSERIES);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Labels(rows[0])[2], "4, 7");
}

TEST_F(ChLineTest, AFittedSeriesShowsMarkersAndItsCurve) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  XValues(1, {0, 5, 10});
  Series(1, {0, 5, 10});
  ASSERT_EQ(ChSetMarker(chart, 0, 1, -1, 2), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 1, 3, 4), 1);
  ASSERT_EQ(Rebuild(), 1);
  auto lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 1u) << "no fit: the series keeps its line";
  EXPECT_NE(PolyDataOf(lines[0])->attr.line.style, 8);
  // A linear fit: the curve first, then the series as markers only.
  ASSERT_EQ(ChSetOption(chart, 0, 1, 3, 0), 1);
  Range(1, 0, 10);
  Range(2, 0, 20);
  ASSERT_EQ(Rebuild(), 1);
  lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 2u);
  const PolyData* curve = PolyDataOf(lines[0]);
  const PolyData* own = PolyDataOf(lines[1]);
  EXPECT_EQ(own->attr.line.style, 8);
  EXPECT_EQ(own->marker, 0x80 | 2);
  EXPECT_EQ(curve->marker & 0x80, 0) << "the curve has no markers";
  EXPECT_EQ(curve->n + 1, 10) << "a straight fit takes 10 points";
  // The curve passes through the points of this exact line.
  const auto p = Vertices(lines[1]), c = Vertices(lines[0]);
  EXPECT_EQ(c.front().x, p.front().x);
  EXPECT_NEAR(c.front().y, p.front().y, 1);
  EXPECT_NEAR(c.back().y, p.back().y, 1);
  // With the Y axis ending at 5 the curve stops where it crosses 5, which is
  // where the point (5, 5) stands.
  Range(2, 0, 5);
  ASSERT_EQ(Rebuild(), 1);
  lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 2u);
  const auto cut = Vertices(lines[0]), marks = Vertices(lines[1]);
  EXPECT_EQ(cut.size(), 6u) << "five steps below 5 and the crossing";
  EXPECT_NEAR(cut.back().x, marks[1].x, 1);
  EXPECT_NEAR(cut.back().y, marks[1].y, 1);
  // A fit of any other kind is drawn with 50 steps.
  ASSERT_EQ(ChSetOption(chart, 0, 1, 3, 3), 1);
  XValues(1, {1, 2, 4});
  Series(1, {3, 12, 48});
  Range(1, 1, 4);
  Range(2, 0, 50);
  ASSERT_EQ(Rebuild(), 1);
  lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(PolyDataOf(lines[0])->n + 1, 50);
}

// A flat fit has no crossing of the axis limits: it is drawn where it lies
// within the value range, and not at all outside it.
TEST_F(ChLineTest, AFlatFitIsDrawnOnlyWithinTheRange) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  XValues(1, {1, 2, 3});
  Series(1, {5, 5, 5});
  ASSERT_EQ(ChSetOption(chart, 0, 1, 3, 0), 1);
  Range(1, 0, 4);
  Range(2, 0, 10);
  ASSERT_EQ(Rebuild(), 1);
  auto lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 2u);
  const auto flat = Vertices(lines[0]);
  ASSERT_EQ(flat.size(), 10u);
  for (const POINT& p : flat) EXPECT_EQ(p.y, flat[0].y);
  Range(2, 6, 10);
  ASSERT_EQ(Rebuild(), 1);
  lines = LinesOf(1);
  ASSERT_EQ(lines.size(), 1u) << "only the markers";
  EXPECT_EQ(PolyDataOf(lines[0])->attr.line.style, 8);
}

}  // namespace
