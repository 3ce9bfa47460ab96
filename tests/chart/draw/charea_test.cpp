// Area plots: stacked areas closing against the series below, overlapping
// areas rising from the base line yet closing against the previous edge, the
// edge line over each area, a series of one value, missing values as 0, and
// the base line at an axis minimum above 0 or at 0 below it.
#include <gtest/gtest.h>

#include <vector>

#include "chart/draw/charea.h"
#include "family_fixture.h"

namespace {

class ChAreaTest : public ChFamilyTest {
 protected:
  void SetUp() override {
    ChFamilyTest::SetUp();
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_AREA));
  }
  OogsObject* Polygon(int s) {
    for (OogsObject* o : Drawn(OOGS_POLY))
      if (Element(o) == ChElementId(0, s, CH_KIND_AREA, CH_ITEM_ALL)) return o;
    return nullptr;
  }
  OogsObject* Edge(int s) {
    for (OogsObject* o : Drawn(OOGS_POLY))
      if (Element(o) == ChElementId(0, s, CH_KIND_LINE, CH_ITEM_ALL)) return o;
    return nullptr;
  }
};

TEST_F(ChAreaTest, StackedAreasRestOnTheSeriesBelow) {
  ASSERT_EQ(ChSetOption(chart, 0, 0, 2, 1), 1);
  Series(1, {2, 4, 3});
  Series(2, {1, 1, 2});
  ASSERT_EQ(Rebuild(), 1);
  OogsObject* first = Polygon(1);
  OogsObject* second = Polygon(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Closed(first));
  const auto a = Vertices(first), b = Vertices(second);
  ASSERT_EQ(a.size(), 5u) << "the top edge and two base points";
  ASSERT_EQ(b.size(), 6u) << "the top edge and the edge below, reversed";
  EXPECT_EQ(a[3].x, a[2].x);
  EXPECT_EQ(a[4].x, a[0].x);
  EXPECT_EQ(a[3].y, a[4].y);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[static_cast<size_t>(5 - i)].x, a[static_cast<size_t>(i)].x);
    EXPECT_EQ(b[static_cast<size_t>(5 - i)].y, a[static_cast<size_t>(i)].y);
  }
  const double unit = (a[0].y - a[3].y) / 2.0;
  EXPECT_NEAR(b[0].y - a[0].y, unit, 1.5);
  EXPECT_NEAR(b[2].y - a[2].y, 2 * unit, 1.5);
  // The fill shows no outline of its own; the edge line is drawn over it.
  const PolyData* fill = PolyDataOf(first);
  EXPECT_EQ(fill->attr.line.color, fill->attr.fill.foreground);
  EXPECT_EQ(fill->attr.line.width, 255);
  OogsObject* edge = Edge(1);
  ASSERT_NE(edge, nullptr);
  EXPECT_FALSE(Closed(edge));
  const auto top = Vertices(edge);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[1].y, a[1].y);
  // Series 1 first, then its edge, then series 2 in front.
  const auto polys = Drawn(OOGS_POLY);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[0], first);
  EXPECT_EQ(polys[1], edge);
  EXPECT_EQ(polys[2], second);
}

TEST_F(ChAreaTest, OverlappingAreasCloseAgainstThePreviousEdge) {
  ASSERT_EQ(ChSetOption(chart, 0, 0, 2, 0), 1);
  Series(1, {2, 4, 3});
  Series(2, {5, 1, 6});
  ASSERT_EQ(Rebuild(), 1);
  const auto a = Vertices(Polygon(1)), b = Vertices(Polygon(2));
  ASSERT_EQ(b.size(), 6u);
  const double unit = (a[1].y - a[0].y) / 2.0;
  EXPECT_NEAR(b[0].y - a[0].y, 3 * unit, 1.5) << "5 stands 3 above 2";
  EXPECT_NEAR(a[1].y - b[1].y, 3 * unit, 1.5) << "1 stands 3 below 4";
  EXPECT_EQ(b[3].y, a[2].y);
  EXPECT_EQ(b[5].y, a[0].y);
}

TEST_F(ChAreaTest, OneValueDrawsNothingButStillRaisesTheNext) {
  ASSERT_EQ(ChSetOption(chart, 0, 0, 2, 1), 1);
  Series(1, {CH_MISSING, 3, CH_MISSING});
  Series(2, {1, 1, 1});
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_EQ(Polygon(1), nullptr);
  EXPECT_EQ(Edge(1), nullptr);
  const auto b = Vertices(Polygon(2));
  ASSERT_EQ(b.size(), 6u) << "closed against series 1's edge";
  // Missing values count as 0: series 1's edge is at the base but in the middle.
  EXPECT_EQ(b[3].y, b[5].y);
  EXPECT_GT(b[4].y, b[3].y);
  EXPECT_NEAR(b[1].y - b[4].y, b[0].y - b[5].y, 1.5) << "series 2 adds the same on top";
}

TEST_F(ChAreaTest, TheBaseLineIsTheMinimumAboveZeroOrZero) {
  ASSERT_EQ(ChSetOption(chart, 0, 0, 2, 0), 1);
  ASSERT_EQ(ChSetOption(chart, 1, 2, 4, 0), 1);
  ASSERT_EQ(ChSetOption(chart, 1, 2, 5, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 0, 5.0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 1, 10.0), 1);
  Series(1, {7, 5, 10});
  ASSERT_EQ(Rebuild(), 1);
  auto a = Vertices(Polygon(1));
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[3].y, a[1].y) << "the area rises from the minimum, where 5 stands";
  ASSERT_EQ(ChSetValue(chart, 1, 2, 0, -4.0), 1);
  Series(1, {-2, 0, 6});
  ASSERT_EQ(Rebuild(), 1);
  a = Vertices(Polygon(1));
  EXPECT_EQ(a[3].y, a[1].y) << "with a negative minimum the area rises from 0";
  EXPECT_LT(a[0].y, a[3].y);
}

}  // namespace
