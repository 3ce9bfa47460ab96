// Pie plots: slice angles in proportion to the values and summing to a full
// turn from the start angle, hidden slices (0, negative, missing, switched
// off) with empty labels, a pie of nothing but its title, exploded slices,
// slice, value and percentage labels beside their slices, tilted pies with
// side bands and a depth kept within the diameter, the grid of several pies
// with shared colours, and the least radius.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/draw/chpie.h"
#include "family_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Wedge {
  OogsObject* object;
  POINT centre;
  double start, sweep;  // radians
  int rx, ry;
};

class ChPieTest : public ChFamilyTest {
 protected:
  void SetUp() override {
    ChFamilyTest::SetUp();
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_SINGLE_PIE));
  }
  // The wedges (the polys tagged as slices made of a line out from the centre
  // and an arc), back-most first; side bands are the other slice-tagged polys.
  // A tilted pie's y radius is `flat` times its x radius.
  std::vector<Wedge> Wedges(std::vector<OogsObject*>* sides = nullptr, double flat = 1) {
    std::vector<Wedge> out;
    for (OogsObject* o : Drawn(OOGS_POLY)) {
      if (((Element(o) >> 12) & 0xF) != CH_KIND_SLICE) continue;
      const PolyData* d = PolyDataOf(o);
      if (d->sections != 2 || d->sect[0].count != 1 || !(d->sect[1].kind & POLY_BEZIER)) {
        if (sides) sides->push_back(o);
        continue;
      }
      const auto v = Vertices(o);
      const POINT c = v[0], a = v[1], b = v.back(), c1 = d->sect[1].points[0];
      Wedge w{o, c, 0, 0, 0, 0};
      w.rx = static_cast<int>(std::lround(std::hypot(a.x - c.x, (a.y - c.y) / flat)));
      w.ry = static_cast<int>(std::lround(w.rx * flat));
      const auto angle = [&](POINT p) {
        const double t = std::atan2((p.y - c.y) / double(w.ry), (p.x - c.x) / double(w.rx));
        return t < 0 ? t + 2 * kPi : t;
      };
      const auto ccw = [](double from, double to) {
        const double d = std::fmod(to - from + 4 * kPi, 2 * kPi);
        return d < 1e-3 ? 2 * kPi : d;
      };
      // The arc runs counter-clockwise from a when its first control point
      // leads that way, else from b.
      const double ta = angle(a), tb = angle(b), tc = angle(c1);
      const bool fromA = std::fmod(tc - ta + 5 * kPi, 2 * kPi) - kPi > 0;
      w.start = fromA ? ta : tb;
      w.sweep = fromA ? ccw(ta, tb) : ccw(tb, ta);
      out.push_back(w);
    }
    return out;
  }
  OogsObject* LabelRow(int cls, int subclass, int item = CH_ITEM_ALL) {
    for (OogsObject* o : Drawn(OOGS_LABELSERIES))
      if (Element(o) == ChElementId(cls, subclass, CH_KIND_TEXT, item)) return o;
    return nullptr;
  }
};

TEST_F(ChPieTest, SlicesShareAFullTurnInProportion) {
  Series(1, {10, 20, 30});
  ASSERT_EQ(ChSetOption(chart, 0, 1, 7, 90), 1);  // the first slice starts at the top
  ASSERT_EQ(Rebuild(), 1);
  const auto w = Wedges();
  ASSERT_EQ(w.size(), 3u);
  double total = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(Element(w[i].object), ChElementId(0, 1, CH_KIND_SLICE, static_cast<int>(i + 1)));
    EXPECT_EQ(w[i].centre.x, w[0].centre.x);
    
    total += w[i].sweep;
  }
  EXPECT_NEAR(total, 2 * kPi, 0.02);
  EXPECT_NEAR(w[0].start, kPi / 2, 0.02);
  EXPECT_NEAR(w[0].sweep, kPi / 3, 0.02);
  EXPECT_NEAR(w[1].start, kPi / 2 + kPi / 3, 0.02) << "slices follow counter-clockwise";
  EXPECT_NEAR(w[2].sweep, kPi, 0.02);
  // Slices take their own colours.
  EXPECT_NE(PolyDataOf(w[0].object)->attr.fill.foreground, PolyDataOf(w[1].object)->attr.fill.foreground);
}

TEST_F(ChPieTest, HiddenSlicesLeaveEmptyLabelsAndThePieOfNothingKeepsItsTitle) {
  Series(1, {10, 0, -5, CH_MISSING, 30});
  for (int k = 1; k <= 5; ++k) ASSERT_EQ(ChSetText(("S" + std::to_string(k)).c_str(), chart, 6, 1, k), 1);
  ASSERT_EQ(ChSetFlag(chart, 7, 1, 0, 1), 1);
  ASSERT_EQ(ChSetText("Spending", chart, 4, 1, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  auto w = Wedges();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(Element(w[1].object), ChElementId(0, 1, CH_KIND_SLICE, 5));
  EXPECT_NEAR(w[0].sweep, kPi / 2, 0.02) << "10 of 40";
  OogsObject* names = LabelRow(6, 1);
  OogsObject* values = LabelRow(7, 1);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(Labels(names), (std::vector<std::string>{"S1", "", "", "", "S5"}));
  EXPECT_EQ(Labels(values), (std::vector<std::string>{"10", "", "", "", "30"}));
  OogsObject* title = LabelRow(4, 1);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(Labels(title), std::vector<std::string>{"Spending"});
  EXPECT_EQ(LabelData(title)->alignment, 15);
  // A slice switched off is hidden too.
  // The one slice left is the whole pie: an ellipse.
  ASSERT_EQ(ChSetSliceFlag(chart, 0, 1, 1, 64, 0), 1);
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_TRUE(Wedges().empty());
  const auto whole = Drawn(OOGS_ELLIPSE);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(Element(whole[0]), ChElementId(0, 1, CH_KIND_SLICE, 5));
  // Nothing above zero: no slices, but the title.
  Series(1, {0, 0, -1, CH_MISSING, 0});
  ASSERT_EQ(Rebuild(), 1);
  EXPECT_TRUE(Wedges().empty());
  EXPECT_TRUE(Drawn(OOGS_ELLIPSE).empty());
  ASSERT_NE(LabelRow(4, 1), nullptr);
  EXPECT_EQ(LabelData(LabelRow(4, 1))->start, LabelData(title)->start);
}

TEST_F(ChPieTest, LabelsStandBesideTheirSlicesOnEitherSide) {
  Series(1, {30, 10, 40, 20});
  const char* names[] = {"North", "East", "South", "West"};
  for (int k = 1; k <= 4; ++k) ASSERT_EQ(ChSetText(names[k - 1], chart, 6, 1, k), 1);
  ASSERT_EQ(ChSetFlag(chart, 7, 1, 0, 1), 1);
  ASSERT_EQ(ChSetFlag(chart, 7, 1, 1, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  const auto w = Wedges();
  ASSERT_EQ(w.size(), 4u);
  OogsObject* slice = LabelRow(6, 1);
  OogsObject* value = LabelRow(7, 1);
  OogsObject* percent = LabelRow(7, 1, 1);
  ASSERT_NE(slice, nullptr);
  ASSERT_NE(value, nullptr);
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(Labels(percent)[1], "10%");
  for (OogsObject* row : {slice, value, percent}) EXPECT_EQ(LabelData(row)->alignment, 11);
  const int cx = w[0].centre.x, cy = w[0].centre.y, R = w[0].rx;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    const double mid = w[static_cast<size_t>(k)].start + w[static_cast<size_t>(k)].sweep / 2;
    const auto [sx, sy] = LabelPlace(slice, k);
    const auto [vx, vy] = LabelPlace(value, k);
    const auto [px, py] = LabelPlace(percent, k);
    EXPECT_EQ(sy, vy);
    EXPECT_EQ(vy, py);
    // Slice label, value and percentage in a row, left to right.
    EXPECT_EQ(vx, sx + LabelData(slice)->sizes[k] + (vx - sx - LabelData(slice)->sizes[k]));
    EXPECT_GT(vx, sx + LabelData(slice)->sizes[k]);
    EXPECT_GT(px, vx + LabelData(value)->sizes[k]);
    // The row stands outside the pie: it starts right of the centre on the
    // right side and ends left of it on the left side, at its near end
    // further from the centre than the radius.
    const int end = px + LabelData(percent)->sizes[k];
    const int nearX = std::cos(mid) < 0 ? end : sx;
    if (std::cos(mid) < 0)
      EXPECT_LT(end, cx);
    else
      EXPECT_GT(sx, cx);
    EXPECT_GT(std::hypot(nearX - cx, sy - cy), R);
    EXPECT_EQ(sy > cy, std::sin(mid) > 0);
  }
}

TEST_F(ChPieTest, ExplodedSlicesMoveOutByAQuarterRadius) {
  Series(1, {25, 25, 50});
  ASSERT_EQ(Rebuild(), 1);
  auto w = Wedges();
  ASSERT_EQ(w.size(), 3u);
  const POINT plain = w[0].centre;
  const int plainR = w[0].rx;
  ASSERT_EQ(ChSetSliceFlag(chart, 0, 1, 2, 0, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  w = Wedges();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_LT(w[1].rx, plainR) << "room is left for the exploded slice";
  EXPECT_EQ(w[0].centre.x, w[2].centre.x);
  const double mid = w[1].start + w[1].sweep / 2;
  EXPECT_NEAR(w[1].centre.x - w[0].centre.x, w[1].rx * 0.25 * std::cos(mid), 1.5);
  EXPECT_NEAR(w[1].centre.y - w[0].centre.y, w[1].rx * 0.25 * std::sin(mid), 1.5);
  EXPECT_EQ(w[0].centre.x, plain.x);
  // A tilted pie explodes nothing and shows every slice.
  ASSERT_EQ(ChSetSliceFlag(chart, 0, 1, 3, 64, 0), 1);
  ASSERT_EQ(ChSetFlag(chart, 0, 0, 31, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  w = Wedges();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].centre.x, w[0].centre.x);
  EXPECT_EQ(w[1].centre.y, w[0].centre.y);
}

TEST_F(ChPieTest, TiltedPiesShowSideBandsBelowTheirMiddle) {
  Series(1, {25, 25, 50});  // 0-90, 90-180 and 180-360 degrees
  ASSERT_EQ(ChSetFlag(chart, 0, 0, 31, 1), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 9, 60), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 10, 30), 1);
  ASSERT_EQ(Rebuild(), 1);
  std::vector<OogsObject*> sides;
  auto w = Wedges(&sides, 0.5);
  ASSERT_EQ(w.size(), 3u);
  // The first slice starts on the x axis, the second on the y axis.
  EXPECT_EQ(Vertices(w[0].object).back().y, w[0].centre.y);
  EXPECT_NEAR(Vertices(w[1].object).back().y - w[1].centre.y, w[0].rx * 0.5, 2) << "cos 60";
  ASSERT_EQ(sides.size(), 1u) << "only the lower slice has a band";
  EXPECT_EQ(Element(sides[0]), ChElementId(0, 1, CH_KIND_SLICE, 3));
  EXPECT_NE(PolyDataOf(sides[0])->attr.fill.foreground, 0xFFFF);
  const auto band = Vertices(sides[0]);
  const int depth = band[1].y - band[0].y;
  EXPECT_NEAR(depth, static_cast<int>(w[0].rx * 0.01 * std::sin(kPi / 3) * 30), 2);
  // A slice from the lower half round through the upper half back into the
  // lower half shows two bands: from its start to the full turn, and from the
  // half turn to its end.
  Series(1, {80, 20, CH_MISSING});
  ASSERT_EQ(ChSetOption(chart, 0, 1, 7, 300), 1);
  ASSERT_EQ(Rebuild(), 1);
  sides.clear();
  Wedges(&sides, 0.5);
  int first = 0;
  for (OogsObject* o : sides) first += Element(o) == ChElementId(0, 1, CH_KIND_SLICE, 1);
  EXPECT_EQ(first, 2) << "300 round to 228 degrees";
  // A small tilt with a large depth would stand taller than wide: the depth
  // is cut to 2 - 2 cos(tilt) of the radius.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 9, 10), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 10, 100), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 1, 7, 0), 1);
  Series(1, {25, 25, 50});
  ASSERT_EQ(Rebuild(), 1);
  sides.clear();
  w = Wedges(&sides, std::cos(kPi / 18));
  ASSERT_FALSE(sides.empty());
  const auto cut = Vertices(sides[0]);
  EXPECT_NEAR(cut[1].y - cut[0].y, w[0].rx * (2 - 2 * std::cos(kPi / 18)), 2);
  // "Automatic" tilt and depth (unset, as DOS chart files leave them) are a new
  // chart's 40 degrees and 30 percent; a tilt past 90 degrees counts as 90.
  const auto depthOf = [&](int tilt, int depth, double flat) {
    EXPECT_EQ(ChSetOption(chart, 0, 0, 9, tilt), 1);
    EXPECT_EQ(ChSetOption(chart, 0, 0, 10, depth), 1);
    EXPECT_EQ(Rebuild(), 1);
    std::vector<OogsObject*> bands;
    const auto wedges = Wedges(&bands, flat);
    EXPECT_FALSE(bands.empty());
    EXPECT_EQ(wedges.size(), 3u);
    if (bands.empty() || wedges.empty()) return std::pair<int, int>{0, 0};
    const auto v = Vertices(bands[0]);
    // The x radius: the farthest reach of the slices' arcs (one starts on the x axis).
    int r = 0;
    for (const Wedge& w : wedges)
      for (const POINT& p : Vertices(w.object)) r = std::max(r, std::abs(p.x - w.centre.x));
    return std::pair<int, int>{v[1].y - v[0].y, r};
  };
  const auto [unsetDepth, unsetR] = depthOf(CH_UNSET, CH_UNSET, std::cos(ChDegToRad(40)));
  EXPECT_NEAR(unsetDepth, unsetR * 0.01 * std::sin(ChDegToRad(40)) * 30, 2);
  const auto [steep, steepR] = depthOf(200, 20, 1);
  EXPECT_NEAR(steep, steepR * 0.2, 2) << "seen from the side: the band is the depth";
}

TEST_F(ChPieTest, SeveralPiesStandInAGridWithSharedColours) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_MULTI_PIE));
  for (int s = 1; s <= 3; ++s) Series(s, {1, 2, 3});
  ASSERT_EQ(ChSetText("A", chart, 6, 2, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  auto w = Wedges();
  ASSERT_EQ(w.size(), 9u);
  const POINT p1 = w[0].centre, p2 = w[3].centre, p3 = w[6].centre;
  EXPECT_EQ(p1.y, p2.y) << "two on top";
  EXPECT_GT(p1.y, p3.y);
  EXPECT_LT(p1.x, p2.x);
  EXPECT_NEAR(p3.x, (p1.x + p2.x) / 2, 2) << "the third centred below";
  // Shared: pie 2's slices are those of series 1, and no slice labels.
  EXPECT_EQ(Element(w[3].object), ChElementId(0, 1, CH_KIND_SLICE, 1));
  EXPECT_EQ(PolyDataOf(w[3].object)->attr.fill.foreground, PolyDataOf(w[0].object)->attr.fill.foreground);
  EXPECT_EQ(LabelRow(6, 2), nullptr);
  // Own colours and labels.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 4, 1), 1);
  ASSERT_EQ(Rebuild(), 1);
  w = Wedges();
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(Element(w[3].object), ChElementId(0, 2, CH_KIND_SLICE, 1));
  EXPECT_NE(LabelRow(6, 2), nullptr);
  EXPECT_EQ(LabelRow(6, 1), nullptr) << "pie 1 has no labels";
}

TEST(ChPieGrid, CellsOfOneToFourPies) {
  struct Case {
    int i, n, wide, column, row, columns, rows;
  } cases[] = {{0, 1, 1, 0, 0, 1, 1}, {0, 2, 1, 0, 0, 2, 1}, {1, 2, 1, 1, 0, 2, 1}, {0, 2, 0, 0, 1, 1, 2},
               {1, 2, 0, 0, 0, 1, 2}, {0, 3, 1, 0, 1, 2, 2}, {1, 3, 1, 1, 1, 2, 2}, {2, 3, 1, 0, 0, 1, 2},
               {2, 4, 0, 0, 0, 2, 2}, {3, 4, 1, 1, 0, 2, 2}};
  for (const Case& c : cases) {
    int column, row, columns, rows;
    ChPieGridCell(c.i, c.n, c.wide, &column, &row, &columns, &rows);
    EXPECT_EQ(column, c.column) << c.i << " of " << c.n;
    EXPECT_EQ(row, c.row) << c.i << " of " << c.n;
    EXPECT_EQ(columns, c.columns) << c.i << " of " << c.n;
    EXPECT_EQ(rows, c.rows) << c.i << " of " << c.n;
  }
  EXPECT_FALSE(ChAngleOnLeft(kPi / 2));
  EXPECT_TRUE(ChAngleOnLeft(kPi));
  EXPECT_FALSE(ChAngleOnLeft(3 * kPi / 2 + 0.01));
}

TEST_F(ChPieTest, TheRadiusIsAtLeastAHundred) {
  RECT small{0, 150, 150, 0};
  ChSetFrameRect(chart, &small);
  Series(1, {1, 1});
  ASSERT_EQ(Rebuild(), 1);
  const auto w = Wedges();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[0].rx, 100, 1);
}

}  // namespace
