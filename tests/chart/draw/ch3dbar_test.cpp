// 3D bar plots: every bar a side, a front and a top face, rows drawn back to
// front and bars below zero before those above, a row of nothing drawn, a bar
// width of 100 filling the point step, and a hidden series leaving no gap.
#include <gtest/gtest.h>

#include <vector>

#include "chart/draw/ch3dbar.h"
#include "family_fixture.h"

namespace {

class Ch3DBarTest : public ChFamilyTest {
 protected:
  void SetUp() override {
    ChFamilyTest::SetUp();
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_3D_BAR));
  }
  struct Face {
    int series;
    const BarSeriesData* d;
  };
  std::vector<Face> Faces() {
    std::vector<Face> out;
    for (OogsObject* o : Drawn(OOGS_BARSERIES)) out.push_back({static_cast<int>((Element(o) >> 16) & 0xFF), Bars(o)});
    return out;
  }
};

TEST_F(Ch3DBarTest, BarsAreBoxesDrawnBackToFrontAndBelowZeroFirst) {
  Series(1, {3, -2, 5});
  Series(2, {4, 1, 2});
  ASSERT_EQ(Rebuild(), 1);
  const auto faces = Faces();
  ASSERT_EQ(faces.size(), 18u) << "six bars of three faces";
  // The bar below zero comes first, then the back row, then the front row.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(faces[static_cast<size_t>(i)].series, 1) << i;
  for (int i = 3; i < 12; ++i) EXPECT_EQ(faces[static_cast<size_t>(i)].series, 2) << i;
  for (int i = 12; i < 18; ++i) EXPECT_EQ(faces[static_cast<size_t>(i)].series, 1) << i;
  const BarSeriesData* below = faces[1].d;
  EXPECT_LT(below->lengths[0], 0);
  // Each bar: the side face sheared up at the front face's right edge, the
  // front face plain, the top face slanted at its far end over the bar's top.
  for (size_t b = 0; b < 18; b += 3) {
    const BarSeriesData* side = faces[b].d;
    const BarSeriesData* front = faces[b + 1].d;
    const BarSeriesData* top = faces[b + 2].d;
    EXPECT_EQ(side->count, 1);
    EXPECT_EQ(side->start, front->start + front->thickness);
    EXPECT_GT(side->offset, 0);
    EXPECT_EQ(front->offset, 0);
    EXPECT_TRUE(top->flags & BAR_SLANT_FAR_END);
    EXPECT_EQ(top->start, front->start);
    EXPECT_EQ(top->offset, side->offset);
    EXPECT_EQ(top->thickness, front->thickness);
    const int frontTop = front->bases[0] + std::max<int>(0, front->lengths[0]);
    EXPECT_EQ(top->bases[0], frontTop);
    EXPECT_EQ(side->bases[0], front->bases[0]);
    EXPECT_EQ(side->lengths[0], front->lengths[0]);
  }
  // Series 2 stands behind series 1: further right and higher up.
  const BarSeriesData* back = faces[4].d;   // series 2, point 1
  const BarSeriesData* near = faces[13].d;  // series 1, point 1
  EXPECT_GT(back->start, near->start);
  EXPECT_GT(back->bases[0], near->bases[0]);
  // The faces take the series' three shades.
  EXPECT_EQ(Element(Drawn(OOGS_BARSERIES)[0]), ChElementId(0, 1, CH_KIND_BAR, CH_ITEM_ALL));
}

TEST_F(Ch3DBarTest, RowsOfNothingDrawNothingAndAFullWidthFillsTheStep) {
  Series(1, {3, CH_MISSING, 5});
  Series(2, {CH_MISSING, CH_MISSING, CH_MISSING});
  ASSERT_EQ(ChSetOption(chart, 0, 0, 20, 100), 1);
  ASSERT_EQ(Rebuild(), 1);
  auto faces = Faces();
  ASSERT_EQ(faces.size(), 6u);
  for (const Face& f : faces) EXPECT_EQ(f.series, 1);
  const int step = faces[4].d->start - faces[1].d->start;  // points 1 and 3
  EXPECT_NEAR(faces[1].d->thickness, step / 2, 1) << "the bar fills its point step";
  // A hidden series leaves no empty row: series 2 alone stands where series 1
  // alone stands.
  Series(1, {2, 2, 2});
  ASSERT_EQ(ChSetFlag(chart, 0, 2, 0, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  std::vector<std::pair<int, int>> first;
  for (const Face& f : Faces()) first.push_back({f.d->start, f.d->bases[0]});
  Series(2, {2, 2, 2});
  ASSERT_EQ(ChSetFlag(chart, 0, 2, 0, 1), 1);
  ASSERT_EQ(ChSetFlag(chart, 0, 1, 0, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  std::vector<std::pair<int, int>> second;
  for (const Face& f : Faces()) {
    EXPECT_EQ(f.series, 2);
    second.push_back({f.d->start, f.d->bases[0]});
  }
  ASSERT_EQ(second.size(), 9u);
  EXPECT_EQ(second, first);
}

// With an axis minimum above zero the bars stand on the floor and reach up to
// their values: only the part within the axis range is drawn.
TEST_F(Ch3DBarTest, BarsStandOnTheFloorAtAMinimumAboveZero) {
  Series(1, {60, 100});
  ASSERT_EQ(Rebuild(), 1);
  auto faces = Faces();
  ASSERT_EQ(faces.size(), 6u);
  const int floor = faces[1].d->bases[0];
  ASSERT_EQ(ChSetOption(chart, 1, 2, 4, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 0, 50.0), 1);
  ASSERT_EQ(Rebuild(), 1);
  faces = Faces();
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_EQ(faces[1].d->bases[0], faces[4].d->bases[0]);
  EXPECT_EQ(faces[1].d->bases[0], floor) << "on the floor";
  // 60 now stands a fifth of the way from 50 to 100.
  const double span = faces[4].d->lengths[0];
  EXPECT_NEAR(faces[1].d->lengths[0], span / 5, 2);
  EXPECT_GT(span, 0);
}

// With the points running into the depth, each series is one row across the
// front and its points step from the back (drawn first) to the front.
TEST_F(Ch3DBarTest, PointsRunIntoTheDepthInTheOtherMode) {
  ASSERT_EQ(ChSetOption(chart, 9, 0, 2, 1), 1);
  Series(1, {3, 4, 5});
  Series(2, {2, 2, 2});
  ASSERT_EQ(Rebuild(), 1);
  const auto faces = Faces();
  ASSERT_EQ(faces.size(), 18u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(faces[static_cast<size_t>(i)].series, 2) << i;
  for (size_t b = 0; b < 18; b += 3) {
    const BarSeriesData* side = faces[b].d;
    const BarSeriesData* front = faces[b + 1].d;
    const BarSeriesData* top = faces[b + 2].d;
    EXPECT_EQ(side->offset, 0) << "the face toward the viewer";
    EXPECT_EQ(side->start, front->start + front->thickness);
    EXPECT_LT(front->offset, 0) << "the face along the depth slants down to the side face";
    EXPECT_EQ(front->bases[0] + front->offset, side->bases[0]);
    EXPECT_EQ(top->start, side->start);
    EXPECT_EQ(top->bases[0], side->bases[0] + side->lengths[0]);
  }
  // Point by point the bars come forward: further right and lower down.
  for (size_t b = 0; b + 3 < 9; b += 3) {
    EXPECT_GT(faces[b + 3].d->start, faces[b].d->start);
    EXPECT_LT(faces[b + 3].d->bases[0], faces[b].d->bases[0]);
  }
  // Series 1's row stands left of series 2's.
  EXPECT_LT(faces[9].d->start, faces[0].d->start);
}

}  // namespace
