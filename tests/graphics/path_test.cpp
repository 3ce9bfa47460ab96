// The path buffer, Bézier flattening and rounded outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "graphics/gfxdebug.h"
#include "graphics/path.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

std::vector<POINT> Collected() { return std::vector<POINT>(PathPoints(), PathPoints() + PathCount()); }

TEST(PathBuffer, AppendDropsRepeatsOnly) {
  PathBegin();
  EXPECT_EQ(PathIsOpen(), 1);
  const POINT a{1, 2}, b{3, 4};
  EXPECT_EQ(PathAddPoints(1, &a), 1);
  EXPECT_EQ(PathAddPoints(1, &a), 1);  // the same point twice in a row: stored once
  EXPECT_EQ(PathAddPoints(1, &b), 1);
  EXPECT_EQ(PathAddPoints(1, &a), 1);  // after another point: stored again
  EXPECT_EQ(PathCount(), 3);
  PathOffset(10, -10);
  EXPECT_EQ(PathPoints()[2].x, 11);
  EXPECT_EQ(PathPoints()[2].y, -8);
  PathEnd();
  EXPECT_EQ(PathIsOpen(), 0);
  EXPECT_EQ(PathCount(), 3);  // the points stay
  PathBegin();
  EXPECT_EQ(PathCount(), 0);
  EXPECT_EQ(PathAddPoints(1, &a), 1);  // the first point of an empty path is always stored
  EXPECT_EQ(PathCount(), 1);
  PathEnd();
}

TEST(PathBuffer, GrowsAndRefusesPastTheSixteenBitCount) {
  EXPECT_EQ(PathReserve(5000), 1);
  std::vector<POINT> many(40000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = POINT{static_cast<int16_t>(i % 30000), static_cast<int16_t>(i / 30000)};
  PathBegin();
  EXPECT_EQ(PathAddPoints(40000, many.data()), 1);
  EXPECT_EQ(PathCount(), 40000);
  // 80000 points would wrap a 16-bit count: the append is refused and nothing is lost.
  EXPECT_EQ(PathAddPoints(40000, many.data()), 0);
  EXPECT_EQ(PathCount(), 40000);
  EXPECT_EQ(PathPoints()[39999].x, many[39999].x);
  PathEnd();
}

TEST(Bezier, FlatnessAndDegenerateSegments) {
  // Controls on the chord: flat at once, just the two end points.
  const POINT straight[4] = {{0, 0}, {30, 10}, {60, 20}, {90, 30}};
  EXPECT_EQ(BezierIsFlat(straight, 0), 1);
  PathBegin();
  BezierFlatten(straight, 0);
  EXPECT_EQ(PathCount(), 2);
  // All x equal: never subdivided, even when far from flat in the distance test.
  const POINT vertical[4] = {{5, 0}, {5, 900}, {5, -900}, {5, 10}};
  PathBegin();
  BezierFlatten(vertical, 0);
  EXPECT_EQ(PathCount(), 2);
  // A vertical chord measures the control points by their x distance.
  const POINT bulge[4] = {{0, 0}, {7, 10}, {-3, 20}, {0, 30}};
  EXPECT_EQ(BezierIsFlat(bulge, 7), 1);
  EXPECT_EQ(BezierIsFlat(bulge, 6), 0);
  // Controls on the chord's line but beyond its ends: the curve overshoots, not flat.
  const POINT overshoot[4] = {{0, 0}, {300, 0}, {-200, 1}, {100, 0}};
  EXPECT_EQ(BezierIsFlat(overshoot, 5), 0);
  // A closed segment measures its controls from the start point.
  const POINT loop[4] = {{0, 0}, {3, 80}, {-3, 80}, {0, 0}};
  EXPECT_EQ(BezierIsFlat(loop, 5), 0);
  PathEnd();
}

TEST(Bezier, ZeroToleranceSplitsToTheDepthLimit) {
  const POINT curve[4] = {{0, 0}, {1000, 3000}, {3000, -3000}, {4000, 0}};
  PathBegin();
  BezierFlatten(curve, 0);
  EXPECT_EQ(PathCount(), 33);  // 32 pieces
  EXPECT_EQ(BezierDepth(), 0);
  EXPECT_EQ(PathPoints()[0].x, 0);
  EXPECT_EQ(PathPoints()[32].x, 4000);
  PathEnd();
}

double Cubic(double a, double b, double c, double d, double t) {
  const double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

double SegmentDistance(double px, double py, POINT a, POINT b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((px - a.x) * dx + (py - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

double PolylineDistance(double px, double py, const std::vector<POINT>& line) {
  if (line.size() == 1) return std::hypot(px - line[0].x, py - line[0].y);
  double best = 1e18;
  for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, SegmentDistance(px, py, line[i], line[i + 1]));
  return best;
}

// Property: for random curves small enough that the depth limit is never reached, the
// flattened outline stays within the tolerance of the curve (plus the integer midpoint
// and distance rounding), measured against a fine subdivision of the exact curve.
TEST(Bezier, FlatteningErrorWithinTolerance) {
  std::mt19937 rng(20261227);
  std::uniform_int_distribution<int> coord(-200, 200);
  for (int tol : {1, 3, 10, 20}) {
    for (int n = 0; n < 300; ++n) {
      POINT p[4];
      const int ox = coord(rng) * 50, oy = coord(rng) * 50;
      for (POINT& q : p) q = POINT{static_cast<int16_t>(ox + coord(rng)), static_cast<int16_t>(oy + coord(rng))};
      PathBegin();
      BezierFlatten(p, tol);
      PathEnd();
      const std::vector<POINT> line = Collected();
      ASSERT_GE(line.size(), 1u);
      EXPECT_EQ(line.front().x, p[0].x);
      EXPECT_EQ(line.back().y, p[3].y);
      double worst = 0;
      for (int i = 0; i <= 512; ++i) {
        const double t = i / 512.0;
        worst = std::max(worst, PolylineDistance(Cubic(p[0].x, p[1].x, p[2].x, p[3].x, t),
                                                 Cubic(p[0].y, p[1].y, p[2].y, p[3].y, t), line));
      }
      EXPECT_LE(worst, tol + 3.0) << "tolerance " << tol << " curve " << n;
    }
  }
}

TEST(RoundRect, CornerCodesWithoutAView) {
  const POINT box[4] = {{0, 200}, {400, 200}, {400, 0}, {0, 0}};  // p0-p3 clockwise from the top-left
  // Code 0: each corner's curve collapses onto the corner.
  RoundRectCollect(box, 0, 20);
  std::vector<POINT> pts = Collected();
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].x, 0);  // p3 first
  EXPECT_EQ(pts[0].y, 0);
  EXPECT_EQ(pts[1].y, 200);
  PathEnd();

  // Code 255: a full ellipse from edge midpoint to edge midpoint.
  EXPECT_EQ(RoundRectOutline(nullptr, box, 255, 0), 0);
  pts = Collected();
  ASSERT_GT(pts.size(), 8u);
  EXPECT_EQ(PathIsOpen(), 0);
  auto has = [&](int16_t x, int16_t y) {
    return std::any_of(pts.begin(), pts.end(), [&](POINT q) { return q.x == x && q.y == y; });
  };
  EXPECT_TRUE(has(0, 100));
  EXPECT_TRUE(has(200, 200));
  EXPECT_TRUE(has(400, 100));
  EXPECT_TRUE(has(200, 0));
  for (POINT q : pts) {
    EXPECT_GE(q.x, 0);
    EXPECT_LE(q.x, 400);
    const double e = std::pow((q.x - 200) / 200.0, 2) + std::pow((q.y - 100) / 100.0, 2);
    EXPECT_GT(e, 0.55);  // near the ellipse, never at the corners
    EXPECT_LT(e, 1.05);
  }

  // Code 1 (200 units): each corner's curve ends halfway along its quad side, so
  // the long edges keep a straight middle from 100 to 300.
  RoundRectCollect(box, 1, 20);
  pts = Collected();
  EXPECT_TRUE(std::any_of(pts.begin(), pts.end(), [](POINT q) { return q.x == 100 && q.y == 200; }));
  EXPECT_TRUE(std::any_of(pts.begin(), pts.end(), [](POINT q) { return q.x == 300 && q.y == 200; }));
  PathEnd();
}

class PathDC : public ::testing::Test {
protected:
  void SetUp() override {
    dc = plat::test::CreateRecordingDC();
    ASSERT_NE(dc, 0);
    view.hDC = dc;
    view.flags3 = GFX_VIEW_SCREENLIKE;
  }
  void TearDown() override { DeleteDC(dc); }
  int Count(const std::string& prefix) {
    const auto trace = plat::test::GdiTrace(dc);
    return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  HDC dc = 0;
  GfxView view;
};

TEST_F(PathDC, PolygonAppendsWhileOpenAndDrawsOtherwise) {
  const POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
  PathBegin();
  PathPolygon(dc, 3, tri);
  EXPECT_EQ(PathCount(), 3);
  EXPECT_EQ(Count("Polygon"), 0);
  PathEnd();
  PathPolygon(dc, 3, tri);
  EXPECT_EQ(Count("Polygon"), 1);
  EXPECT_EQ(PathIsOpen(), 0);
}

TEST_F(PathDC, ChainStartsAtTheCurrentPositionAndDraws) {
  MoveTo(dc, 0, 0);
  const POINT chain[6] = {{0, 100}, {100, 100}, {100, 0}, {100, -100}, {200, -100}, {200, 0}};
  EXPECT_EQ(BezierErrorFactor(dc), 1);  // MM_TEXT: one unit per pixel
  const int n = BezierFlattenChain(&view, 6, chain);
  EXPECT_GT(n, 4);
  EXPECT_EQ(PathPoints()[0].x, 0);
  EXPECT_EQ(PathPoints()[PathCount() - 1].x, 200);
  EXPECT_EQ(Count("Polyline"), 1);

  // Output mode: the default factor, the start is the last collected point, and an
  // open path is only appended to.
  view.flags3 = GFX_VIEW_OUTPUT;
  PathBegin();
  const POINT start{0, 0};
  PathAddPoints(1, &start);
  BezierFlattenChain(&view, 6, chain);
  EXPECT_EQ(PathIsOpen(), 1);
  EXPECT_EQ(Count("Polyline"), 1);
  PathEnd();

  POINT out[40];
  const int k = BezierFlattenOne(&view, start, chain, out);
  EXPECT_EQ(k, PathCount());
  EXPECT_EQ(out[k - 1].x, 100);
}

std::vector<std::string> g_trace;
void Trace(const char* text) { g_trace.emplace_back(text); }

TEST_F(PathDC, ErrorFactorIsLoggedUnderTheDrawingFlag) {
  GfxSetDebugSink(Trace);
  g_trace.clear();
  BezierErrorFactor(dc);
  EXPECT_TRUE(g_trace.empty());
  GfxSetDebugFlags(GFX_DBG_DRAWING, 1);
  BezierErrorFactor(dc);
  view.flags3 = GFX_VIEW_OUTPUT;
  POINT out[40];
  const POINT three[3] = {{10, 10}, {20, 10}, {30, 0}};
  BezierFlattenOne(&view, POINT{0, 0}, three, out);
  GfxSetDebugFlags(0, 0);
  GfxSetDebugSink(nullptr);
  ASSERT_EQ(g_trace.size(), 2u);
  EXPECT_EQ(g_trace[0], "Computed error factor: 1\r\n");
  EXPECT_EQ(g_trace[1], "Default error factor: 20\r\n");
}

TEST_F(PathDC, ErrorFactorFollowsTheZoom) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1000, 1000);
  SetViewportExt(dc, 100, -100);  // 10 logical units per pixel
  EXPECT_EQ(BezierErrorFactor(dc), 10);
  SetWindowExt(dc, 50, 50);
  SetViewportExt(dc, 100, 100);  // 10 pixels cover 5 units: factor 0
  EXPECT_EQ(BezierErrorFactor(dc), 0);
}

TEST_F(PathDC, UprightRoundRectGoesToGdi) {
  const POINT box[4] = {{0, 200}, {400, 200}, {400, 0}, {0, 0}};
  EXPECT_EQ(RoundRectOutline(&view, box, 1, 0), 0);
  EXPECT_EQ(Count("RoundRect"), 1);
  const POINT turned[4] = {{0, 0}, {100, 100}, {200, 0}, {100, -100}};
  EXPECT_EQ(RoundRectOutline(&view, turned, 0, 0), 0);
  EXPECT_EQ(Count("Polygon"), 1);
}

TEST(PathRegion, RegionsFromOutlines) {
  HDC dc = CreateCompatibleDC(0);
  GfxView view;
  view.hDC = dc;
  const POINT box[4] = {{0, 200}, {400, 200}, {400, 0}, {0, 0}};
  HRGN r = RoundRectOutline(&view, box, 255, 1);
  ASSERT_NE(r, 0);
  EXPECT_TRUE(PtInRegion(r, 200, 100));
  EXPECT_FALSE(PtInRegion(r, 2, 2));
  DeleteObject(r);
  const POINT thin[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  EXPECT_EQ(RoundRectOutline(&view, thin, 1, 1), 0);  // no wider than a device unit
  const POINT turned[4] = {{0, 0}, {100, 100}, {200, 0}, {100, -100}};
  r = RoundRectOutline(&view, turned, 0, 1);
  ASSERT_NE(r, 0);
  EXPECT_TRUE(PtInRegion(r, 100, 0));
  EXPECT_FALSE(PtInRegion(r, 10, 80));
  DeleteObject(r);
  DeleteDC(dc);
}

}  // namespace
