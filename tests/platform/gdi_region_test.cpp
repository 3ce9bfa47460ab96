// Region algebra against brute-force pixel sets, and clipping of drawing.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "gdi/window_dc.h"
#include "tests/platform/gdi_test_util.h"

namespace {

// Random shapes take their coordinates from 0 to kSize inclusive. The scans below run a few pixels
// past both ends, so a region that spills over its box shows up as extra pixels.
constexpr int kSize = 48;
using PixelSet = std::set<std::pair<int, int>>;

// Asks PtInRegion about each pixel from -4 to 51 on both axes, which turns a region into a plain
// set that needs no region algebra. Pixels outside that window go unseen here.
PixelSet PixelsOf(HRGN r) {
  PixelSet s;
  for (int y = -4; y < kSize + 4; ++y)
    for (int x = -4; x < kSize + 4; ++x)
      if (PtInRegion(r, x, y))
        s.insert({x, y});
  return s;
}

// The caller owns the returned handle and must delete it. Corners are drawn independently, so left
// may exceed right and a box may be empty. The order in which function arguments are evaluated is
// unspecified, so one seed can give other shapes under another compiler.
HRGN RandomRegion(std::mt19937& rng) {
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (r(0, 3)) {
    case 0: return CreateRectRgn(r(0, kSize), r(0, kSize), r(0, kSize), r(0, kSize));
    case 1: return CreateEllipticRgn(r(0, kSize), r(0, kSize), r(0, kSize), r(0, kSize));
    case 2: return CreateRoundRectRgn(r(0, kSize), r(0, kSize), r(0, kSize), r(0, kSize), r(0, 20), r(0, 20));
    default: {
      POINT pts[5];
      for (POINT& p : pts)
        p = POINT{static_cast<int16_t>(r(0, kSize)), static_cast<int16_t>(r(0, kSize))};
      // Five random points often cross their own outline, and there ALTERNATE and WINDING can
      // cover different pixels, so both modes are drawn.
      return CreatePolygonRgn(pts, 5, r(0, 1) ? ALTERNATE : WINDING);
    }
  }
}

TEST(GdiRegion, CombineAgreesWithSetOperations) {
  std::mt19937 rng(99);
  const int modes[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY};
  for (int iter = 0; iter < 200; ++iter) {
    HRGN a = RandomRegion(rng), b = RandomRegion(rng), d = CreateRectRgn(0, 0, 0, 0);
    PixelSet pa = PixelsOf(a), pb = PixelsOf(b), expect;
    int mode = modes[iter % 5];
    for (int y = -4; y < kSize + 4; ++y)
      for (int x = -4; x < kSize + 4; ++x) {
        bool ia = pa.count({x, y}) != 0, ib = pb.count({x, y}) != 0, in = false;
        switch (mode) {
          case RGN_AND: in = ia && ib; break;
          case RGN_OR: in = ia || ib; break;
          case RGN_XOR: in = ia != ib; break;
          case RGN_DIFF: in = ia && !ib; break;
          case RGN_COPY: in = ia; break;
        }
        if (in)
          expect.insert({x, y});
      }
    int type = CombineRgn(d, a, b, mode);
    ASSERT_EQ(PixelsOf(d), expect) << "iteration " << iter << " mode " << mode;
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), type);
    if (expect.empty()) {
      EXPECT_EQ(type, NULLREGION);
    } else {
      // The starting values lie outside the scanned window, so the first pixel replaces all four.
      // The + 1 keeps right and bottom exclusive: the single pixel (5, 7) gives the box 5, 7, 6,
      // 8.
      int l = 1000, t = 1000, r = -1000, btm = -1000;
      for (auto [x, y] : expect) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), btm = std::max(btm, y + 1);
      }
      EXPECT_EQ(box.left, l);
      EXPECT_EQ(box.top, t);
      EXPECT_EQ(box.right, r);
      EXPECT_EQ(box.bottom, btm);
      // The pixels fill their bounding box only if the region is one rectangle. A 4 by 3 box with
      // 12 pixels is SIMPLEREGION, with 11 it is COMPLEXREGION.
      bool rect = static_cast<long>(expect.size()) == static_cast<long>(r - l) * (btm - t);
      EXPECT_EQ(type, rect ? SIMPLEREGION : COMPLEXREGION);
    }
    // offsetting commutes with combining
    HRGN oa = CreateRectRgn(0, 0, 0, 0), ob = CreateRectRgn(0, 0, 0, 0), od = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(oa, a, 0, RGN_COPY);
    CombineRgn(ob, b, 0, RGN_COPY);
    OffsetRgn(oa, 3, -2);
    OffsetRgn(ob, 3, -2);
    CombineRgn(od, oa, ob, mode);
    // d moves only now, after its pixels and box were compared at the original place. Both routes,
    // move then combine and combine then move, must end in equal regions.
    OffsetRgn(d, 3, -2);
    EXPECT_TRUE(EqualRgn(od, d));
    for (HRGN h : {a, b, d, oa, ob, od})
      DeleteObject(h);
  }
}

TEST(GdiRegion, RectInRegionAndEquality) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(10, 0, 20, 10), u = CreateRectRgn(0, 0, 0, 0);
  RECT inside{2, 2, 4, 4}, touching{10, 0, 12, 4}, outside{30, 30, 40, 40};
  EXPECT_TRUE(RectInRegion(a, &inside));
  EXPECT_FALSE(RectInRegion(a, &touching));  // right edge is exclusive
  EXPECT_FALSE(RectInRegion(a, &outside));
  EXPECT_EQ(CombineRgn(u, a, b, RGN_OR), SIMPLEREGION);  // adjacent rectangles merge
  HRGN whole = CreateRectRgn(0, 0, 20, 10);
  EXPECT_TRUE(EqualRgn(u, whole));
  EXPECT_EQ(CombineRgn(u, a, 0, 99), ERROR);
  for (HRGN h : {a, b, u, whole})
    DeleteObject(h);
}

TEST(GdiRegion, ShapesMatchTheirRegionsAndClipToThem) {
  MemDC m(kSize, kSize);
  // With the default black pen and a black brush, outline and fill look alike, so a painted pixel
  // reads 0 and the whole picture can be compared with the region.
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(m.dc, 5, 7, 40, 30);
  HRGN e = CreateEllipticRgn(5, 7, 40, 30);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      ASSERT_EQ(m.At(x, y) == 0, PtInRegion(e, x, y) != 0) << x << "," << y;
  // a shape clipped to a region draws nothing outside it
  m.Clear(RGB(255, 255, 255));
  POINT tri[] = {{2, 2}, {45, 10}, {10, 45}};
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  SelectClipRgn(m.dc, p);
  DeleteObject(p);  // the DC keeps its own copy
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
  SelectObject(m.dc, wide);
  // The box covers the whole bitmap, so without the clip pen and brush would reach far outside the
  // triangle.
  Rectangle(m.dc, 0, 0, kSize, kSize);
  p = CreatePolygonRgn(tri, 3, ALTERNATE);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (!PtInRegion(p, x, y)) {
        ASSERT_EQ(m.At(x, y), 0xFFFFFFu) << x << "," << y;
      }
    }
  SelectObject(m.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  DeleteObject(p);
  DeleteObject(e);
}

TEST(GdiRegion, ClipBoxVisibilityAndExclusion) {
  MemDC m(100, 100);
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(IntersectClipRect(m.dc, 10, 10, 50, 50), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(m.dc, 20, 20, 30, 30), COMPLEXREGION);
  EXPECT_TRUE(PtVisible(m.dc, 15, 15));
  EXPECT_FALSE(PtVisible(m.dc, 25, 25));
  // The first rectangle lies wholly in the excluded square from 20 to 30, while the second reaches
  // on to 35; one visible pixel is enough for RectVisible.
  RECT in{21, 21, 29, 29}, part{25, 25, 35, 35};
  EXPECT_FALSE(RectVisible(m.dc, &in));
  EXPECT_TRUE(RectVisible(m.dc, &part));
  EXPECT_EQ(GetClipBox(m.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 50);
  // the clip box is answered in logical units, also with a y-up mapping
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExt(m.dc, 200, 200);
  SetViewportExt(m.dc, 100, -100);
  SetViewportOrg(m.dc, 0, 100);
  // The device clip box is 10 to 50 on both axes. Here x is doubled, giving 20 and 100, and y is
  // (100 - device) * 2, giving 180 for 10 and 100 for 50. The flip swaps the two, and the answer
  // still has the smaller value in top.
  GetClipBox(m.dc, &box);
  EXPECT_EQ(box.left, 20);
  EXPECT_EQ(box.top, 100);
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(box.bottom, 180);
  // nothing visible
  SelectClipRgn(m.dc, 0);
  SetMapMode(m.dc, MM_TEXT);
  SetViewportOrg(m.dc, 0, 0);
  IntersectClipRect(m.dc, 10, 10, 20, 20);
  EXPECT_EQ(IntersectClipRect(m.dc, 30, 30, 40, 40), NULLREGION);
  EXPECT_EQ(GetClipBox(m.dc, &box), NULLREGION);
}

// The frame is every pixel of the region with an outside pixel within w columns or h
// rows of it, on irregular regions and for frames wider than the region too.
TEST(GdiRegion, FrameRgnMatchesItsDefinition) {
  HRGN a = CreateEllipticRgn(2, 3, 30, 27), b = CreateRectRgn(14, 0, 20, 30), hole = CreateRectRgn(8, 12, 12, 16);
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  // The XOR cuts the bar out of the ellipse where they overlap, and the hole adds an inner edge,
  // so the frame has to follow several separate outlines.
  CombineRgn(shape, a, b, RGN_XOR);
  CombineRgn(shape, shape, hole, RGN_DIFF);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}, {5, 7}, {40, 1}, {1, 40}, {32767, 32767}};
  for (const auto& wh : sizes) {
    MemDC m(32, 32);
    ASSERT_TRUE(FrameRgn(m.dc, shape, black, wh[0], wh[1]));
    const std::vector<uint32_t> px = m.Pixels();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // reaching 40 pixels is reaching past the 30-pixel shape
        const int w = std::min(wh[0], 40), h = std::min(wh[1], 40);
        bool edge = false;
        // The loop condition asks for the pixel itself first, so edge stays false outside the
        // shape. Rows and columns are searched separately, so with a 1 by 1 frame a pixel whose
        // only outside neighbour is diagonal is not part of it.
        for (int d = -w; d <= w && PtInRegion(shape, x, y); ++d)
          edge = edge || !PtInRegion(shape, x + d, y);
        for (int d = -h; d <= h && PtInRegion(shape, x, y); ++d)
          edge = edge || !PtInRegion(shape, x, y + d);
        EXPECT_EQ(px[static_cast<size_t>(y) * 32 + x], edge ? 0u : 0xFFFFFFu) << wh[0] << "x" << wh[1] << " at " << x << "," << y;
      }
  }
  for (HRGN r : {a, b, hole, shape})
    DeleteObject(r);
}

TEST(GdiRegion, RegionPaintingCalls) {
  MemDC m(20, 20);
  HRGN r = CreateRectRgn(2, 2, 12, 12);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(FrameRgn(m.dc, r, black, 2, 1));
  EXPECT_EQ(m.At(2, 5), 0u);
  EXPECT_EQ(m.At(3, 5), 0u);
  EXPECT_EQ(m.At(4, 5), 0xFFFFFFu);
  EXPECT_EQ(m.At(5, 2), 0u);
  EXPECT_EQ(m.At(5, 3), 0xFFFFFFu);
  EXPECT_TRUE(InvertRgn(m.dc, r));
  EXPECT_EQ(m.At(5, 5), 0u);
  EXPECT_EQ(m.At(2, 5), 0xFFFFFFu);
  EXPECT_TRUE(FillRgn(m.dc, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_EQ(m.At(5, 5), 0xFFFFFFu);
  SelectObject(m.dc, black);
  EXPECT_TRUE(PaintRgn(m.dc, r));
  EXPECT_EQ(m.At(11, 11), 0u);
  EXPECT_EQ(m.At(12, 12), 0xFFFFFFu);
  EXPECT_FALSE(FillRgn(m.dc, 0, black));
  DeleteObject(r);
}

}  // namespace

#include "gdi/region.h"

namespace {

TEST(GdiRegion, InnerBoundaryIsThePixelsWithANeighbourOutside) {
  std::mt19937 rng(4);
  for (int iter = 0; iter < 100; ++iter) {
    HRGN h = RandomRegion(rng), h2 = RandomRegion(rng);
    CombineRgn(h, h, h2, (iter & 1) ? RGN_OR : RGN_XOR);
    std::vector<RECT> rects;
    plat::gdi::RegionRects(h, rects);
    std::vector<plat::gdi::IRect> ir;
    for (const RECT& r : rects)
      ir.push_back(plat::gdi::IRect{r.left, r.top, r.right, r.bottom});
    plat::gdi::Region r = plat::gdi::Region::FromRects(ir);
    plat::gdi::Region b = r.InnerBoundary();
    for (int y = -2; y < kSize + 2; ++y)
      for (int x = -2; x < kSize + 2; ++x) {
        bool in = r.Contains(x, y);
        // Only the four direct neighbours count. A 3 by 3 square has a rim of 8 pixels, all but
        // its centre.
        bool rim = in && (!r.Contains(x - 1, y) || !r.Contains(x + 1, y) || !r.Contains(x, y - 1) || !r.Contains(x, y + 1));
        ASSERT_EQ(b.Contains(x, y), rim) << "iteration " << iter << " at " << x << "," << y;
      }
    DeleteObject(h);
    DeleteObject(h2);
  }
}

}  // namespace
