// The plot's frame and background: the sides each frame type draws, a hollow
// background and a frame without lines, zero lines only across values on both
// sides of zero, the walls of a 3D plot and the two passes of the style.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/draw/chaxis.h"
#include "chart/draw/chframe.h"
#include "drawn_fixture.h"

namespace {

class ChFrameTest : public ChDrawnTest {
 protected:
  void Columns(std::vector<double> values) {
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
    Series(1, values);
  }
  std::vector<std::vector<POINT>> FrameLines() {
    std::vector<std::vector<POINT>> out;
    for (OogsObject* o : With(Id(9, 5, CH_KIND_LINE))) out.insert(out.begin(), Points(o));
    return out;  // back-most first
  }
};

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
bool Same(const std::vector<POINT>& a, const std::vector<POINT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](POINT p, POINT q) { return Same(p, q); });
}

TEST_F(ChFrameTest, EachFrameTypeDrawsItsSides) {
  Columns({3, 7, 12});
  struct Case {
    int type;
    std::vector<std::vector<char>> runs;  // corners: L left, R right, t top, b bottom
  } cases[] = {
      {0, {}},
      {1, {{'L', 'b', 'R', 'b'}}},                      // the X axis's side
      {2, {{'L', 't', 'L', 'b'}}},                      // the Y axis's side
      {3, {{'L', 't', 'L', 'b', 'R', 'b'}}},            // both
      {4, {{'R', 't', 'L', 't', 'L', 'b', 'R', 'b', 'R', 't'}}},  // the full box, closed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, c.type), 1);
    ChLayoutRoot* root = Draw();
    ASSERT_NE(root, nullptr);
    const ChPlotArea* a = root->plot;
    const int16_t L = a->x, R = static_cast<int16_t>(a->x + a->w), T = a->y, B = static_cast<int16_t>(a->y - a->h);
    std::vector<std::vector<POINT>> want;
    for (const auto& run : c.runs) {
      std::vector<POINT> points;
      for (size_t i = 0; i < run.size(); i += 2)
        points.push_back(POINT{run[i] == 'L' ? L : R, run[i + 1] == 't' ? T : B});
      want.push_back(points);
    }
    const auto got = FrameLines();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << i;
  }
  // Two value axes and the Y frame: the left and right sides as two lines.
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, 2), 1);
  ASSERT_EQ(ChSetOption(chart, 1, 2, 10, 2), 1);
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->plot->yArrangement, 2);
  const auto got = FrameLines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0].x, root->plot->x);
  EXPECT_EQ(got[1][0].x, root->plot->x + root->plot->w);
}

TEST_F(ChFrameTest, AHollowBackgroundHasNoFillAndALinelessFrameNoOutline) {
  Columns({3, 7, 12});
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, 4), 1);
  ASSERT_EQ(ChSetPattern(chart, CH_CLASS_FRAME, 5, -1, 3, 15), 1);
  Draw();
  EXPECT_TRUE(With(Id(9, 5, CH_KIND_AREA)).empty()) << "hollow: no fill object";
  EXPECT_EQ(With(Id(9, 5, CH_KIND_LINE)).size(), 1u);
  // A solid background: one rectangle over the plot, behind the grid and the bars.
  ASSERT_EQ(ChSetPattern(chart, CH_CLASS_FRAME, 5, -1, 3, 16), 1);
  ChLayoutRoot* root = Draw();
  const auto fill = With(Id(9, 5, CH_KIND_AREA));
  ASSERT_EQ(fill.size(), 1u);
  const RECT b = Box(fill[0]);
  EXPECT_EQ(b.left, root->plot->x);
  EXPECT_EQ(b.top, root->plot->y);
  const auto children = Children(chart->group);
  const auto at = [&](OogsObject* o) { return std::find(children.begin(), children.end(), o) - children.begin(); };
  EXPECT_GT(at(fill[0]), at(With(Id(9, 5, CH_KIND_LINE))[0])) << "the outline lies in front of the fill";
  for (OogsObject* o : children)
    if (OogsGetType(o) == OOGS_GROUP) EXPECT_GT(at(fill[0]), at(o)) << "the bars lie in front of the fill";
  // Without a line the frame draws no outline, and no zero line either.
  Series(1, {-3, 7, 12});
  ASSERT_EQ(ChSetLineStyle(chart, CH_CLASS_FRAME, 5, -1, 8), 1);
  Draw();
  EXPECT_TRUE(With(Id(9, 5, CH_KIND_LINE)).empty());
  EXPECT_EQ(With(Id(9, 5, CH_KIND_AREA)).size(), 1u);
}

TEST_F(ChFrameTest, AZeroLineCrossesOnlyValuesOnBothSidesOfZero) {
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, 0), 1);  // no frame sides: lines are zero lines
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both);
    Columns({both ? -3.0 : 3.0, 7, 12});
    ChLayoutRoot* root = Draw();
    ASSERT_NE(root, nullptr);
    const auto lines = FrameLines();
    if (!both) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    const ChPlotArea* a = root->plot;
    const int16_t zero = ChValueToPos(0, a->yAxis);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_TRUE(Same(lines[0][0], POINT{a->x, zero}));
    EXPECT_TRUE(Same(lines[0][1], POINT{static_cast<int16_t>(a->x + a->w), zero}));
  }
  // Horizontal bars: the zero line runs from top to bottom.
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_HBAR));
  ChLayoutRoot* root = Draw();
  const auto lines = FrameLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0].x, lines[0][1].x);
  EXPECT_EQ(lines[0][0].y, root->plot->y);
}

TEST_F(ChFrameTest, A3DPlotHasWallsAndNoFrontFrame) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_3D_BAR));
  Series(1, {-3, 7, 12});
  Series(2, {4, 5, 6});
  ASSERT_EQ(ChSetOption(chart, CH_CLASS_FRAME, 0, 1, 4), 1);
  for (int face = 1; face <= 3; ++face) {
    ASSERT_EQ(ChSetFlag(chart, CH_CLASS_FRAME, face, 0, 1), 1);
    ASSERT_EQ(ChSetPattern(chart, CH_CLASS_FRAME, face, -1, 3, 16), 1);
    ASSERT_EQ(ChSetLineStyle(chart, CH_CLASS_FRAME, face, -1, 7), 1);
  }
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChDepthGeometry* g = root->plot->depth;
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(With(Id(9, 5, CH_KIND_LINE)).empty()) << "no frame lines and no zero line";
  for (int face = 1; face <= 3; ++face) {
    SCOPED_TRACE(face);
    const auto polys = With(Id(9, face, CH_KIND_AREA));
    ASSERT_EQ(polys.size(), 2u) << "a fill and an outline";
    const auto points = Points(polys[0]);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_TRUE(Same(points.front(), points.back())) << "closed";
  }
  // The back wall of depth mode 0 stands dx to the right of the plot's left edge.
  const auto back = Points(With(Id(9, 3, CH_KIND_AREA))[0]);
  EXPECT_EQ(back[0].x, g->corners[1]);
  EXPECT_EQ(back[1].x, g->corners[3]);
  // A hollow wall has only its outline.
  ASSERT_EQ(ChSetPattern(chart, CH_CLASS_FRAME, 2, -1, 3, 15), 1);
  Draw();
  EXPECT_EQ(With(Id(9, 2, CH_KIND_AREA)).size(), 1u);
}

TEST_F(ChFrameTest, TheTwoPassesSplitAStyle) {
  ChDrawStyle s{};
  ASSERT_EQ(ChSetPattern(chart, CH_CLASS_FRAME, 5, -1, 3, 16), 1);
  ASSERT_EQ(ChSetLineStyle(chart, CH_CLASS_FRAME, 5, -1, 7), 1);
  ASSERT_EQ(ChWallStyle(chart, 5, 0, &s), 1);
  EXPECT_EQ(s.lineStyle, 8) << "the fill pass has no line";
  EXPECT_EQ(s.fillPattern, 16);
  EXPECT_EQ(s.element, Id(9, 5, CH_KIND_AREA));
  ASSERT_EQ(ChWallStyle(chart, 5, 1, &s), 1);
  EXPECT_EQ(s.fillPattern, 15) << "the outline pass has no fill";
  EXPECT_EQ(s.lineStyle, 7);
  ASSERT_EQ(ChSetFlag(chart, CH_CLASS_FRAME, 6, 0, 0), 1);
  EXPECT_EQ(ChWallStyle(chart, 6, 0, &s), 0) << "a table box switched off draws nothing";
  EXPECT_EQ(ChWallStyle(chart, 6, 1, &s), 0);
}

}  // namespace
