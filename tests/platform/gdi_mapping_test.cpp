// Mapping modes and the integer rounding of LPtoDP/DPtoLP (nearest, halves away from zero).
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/gdi_test_util.h"

namespace {

struct Dc {
  HDC dc = CreateCompatibleDC(0);
  ~Dc() { DeleteDC(dc); }
};

POINT ToDevice(HDC dc, int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  LPtoDP(dc, &p, 1);
  return p;
}

POINT ToLogical(HDC dc, int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  DPtoLP(dc, &p, 1);
  return p;
}

void Aniso(HDC dc, int wx, int wy, int vx, int vy, int wox = 0, int woy = 0, int vox = 0, int voy = 0) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, wx, wy);
  SetViewportExt(dc, vx, vy);
  SetWindowOrg(dc, wox, woy);
  SetViewportOrg(dc, vox, voy);
}

TEST(GdiMapping, RoundingIsNearestWithHalvesAwayFromZero) {
  struct Case {
    int wext, vext, logical, device;
  };
  const Case cases[] = {
      {4, 2, 1, 1},   {4, 2, -1, -1}, {4, 2, 3, 2},  {4, 2, -3, -2}, {3, 2, 1, 1},
      {3, 2, 2, 1},   {3, 2, -2, -1}, {2, 4, 1, 2},  {1000, 1, 499, 0}, {1000, 1, 500, 1},
      {1000, 1, -500, -1}, {1000, 1, -499, 0}, {4, -2, 1, -1}, {-4, 2, 3, -2},
  };
  Dc d;
  for (const Case& c : cases) {
    Aniso(d.dc, c.wext, c.wext, c.vext, c.vext);
    POINT p = ToDevice(d.dc, c.logical, 0);
    EXPECT_EQ(p.x, c.device) << c.wext << "/" << c.vext << " of " << c.logical;
  }
  // DPtoLP uses the same rule
  Aniso(d.dc, 2, 2, 4, 4);
  EXPECT_EQ(ToLogical(d.dc, 1, 0).x, 1);
  EXPECT_EQ(ToLogical(d.dc, -1, 0).x, -1);
  EXPECT_EQ(ToLogical(d.dc, 3, 0).x, 2);
}

TEST(GdiMapping, TheYUpMappingOfTheObjectEngine) {
  // window (w, h), viewport (w, -h), viewport origin (0, h)
  Dc d;
  Aniso(d.dc, 1000, 800, 500, -400, 0, 0, 0, 400);
  EXPECT_EQ(ToDevice(d.dc, 0, 0).y, 400);
  EXPECT_EQ(ToDevice(d.dc, 0, 800).y, 0);
  EXPECT_EQ(ToDevice(d.dc, 3, 3).x, 2);   // 1.5 rounds away from zero
  EXPECT_EQ(ToDevice(d.dc, 3, 3).y, 398);  // 400 - 1.5 -> 400 - 2
  EXPECT_EQ(ToLogical(d.dc, 1, 399).x, 2);
  EXPECT_EQ(ToLogical(d.dc, 1, 399).y, 2);
}

TEST(GdiMapping, FixedModesAtNinetySixDotsPerInch) {
  struct Case {
    int mode, logical, device;
  };
  const Case cases[] = {
      {MM_LOMETRIC, 254, 96}, {MM_LOMETRIC, 100, 38},  {MM_HIMETRIC, 2540, 96}, {MM_LOENGLISH, 100, 96},
      {MM_HIENGLISH, 1000, 96}, {MM_TWIPS, 1440, 96}, {MM_TWIPS, 15, 1},
  };
  Dc d;
  for (const Case& c : cases) {
    SetMapMode(d.dc, c.mode);
    POINT p = ToDevice(d.dc, c.logical, c.logical);
    EXPECT_EQ(p.x, c.device) << c.mode;
    EXPECT_EQ(p.y, -c.device) << c.mode;  // y runs up
    // extent calls are ignored in the fixed modes
    SetWindowExt(d.dc, 1, 1);
    EXPECT_EQ(ToDevice(d.dc, c.logical, 0).x, c.device);
  }
  SetMapMode(d.dc, MM_TEXT);
  SetWindowExt(d.dc, 5, 5);
  EXPECT_EQ(ToDevice(d.dc, 7, 7).x, 7);
}

TEST(GdiMapping, ZeroExtentsAreRefusedAndIsotropicKeepsTheScaleEqual) {
  Dc d;
  Aniso(d.dc, 100, 100, 50, 50);
  EXPECT_EQ(SetWindowExt(d.dc, 0, 10), 0u);
  SIZE s;
  GetWindowExtEx(d.dc, &s);
  EXPECT_EQ(s.cx, 100);
  EXPECT_EQ(s.cy, 100);
  SetMapMode(d.dc, MM_ISOTROPIC);
  SetWindowExt(d.dc, 100, 100);
  SetViewportExt(d.dc, 200, -50);  // the larger scale shrinks to the smaller one
  GetViewportExtEx(d.dc, &s);
  EXPECT_EQ(s.cx, 50);
  EXPECT_EQ(s.cy, -50);
  // previous values come back packed
  SetMapMode(d.dc, MM_ANISOTROPIC);
  SetViewportOrg(d.dc, 7, -3);
  EXPECT_EQ(SetViewportOrg(d.dc, 1, 1), MAKELONG(7, static_cast<WORD>(-3)));
  EXPECT_EQ(OffsetViewportOrg(d.dc, 2, 2), MAKELONG(1, 1));
  EXPECT_EQ(GetViewportOrg(d.dc), MAKELONG(3, 3));
  SetWindowExt(d.dc, 10, 10);
  EXPECT_EQ(ScaleWindowExt(d.dc, 3, 1, 1, 2), MAKELONG(10, 10));
  EXPECT_EQ(GetWindowExt(d.dc), MAKELONG(30, 5));
}

TEST(GdiMapping, RoundTripsOverRandomMappings) {
  std::mt19937 rng(2024);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto nonzero = [&](int lo, int hi) {
    int v = 0;
    while (v == 0)
      v = r(lo, hi);
    return v;
  };
  Dc d;
  for (int iter = 0; iter < 2000; ++iter) {
    int wx = nonzero(-2000, 2000), wy = nonzero(-2000, 2000), vx = nonzero(-800, 800), vy = nonzero(-800, 800);
    Aniso(d.dc, wx, wy, vx, vy, r(-500, 500), r(-500, 500), r(-300, 300), r(-300, 300));
    int lx = r(-2000, 2000), ly = r(-2000, 2000);
    POINT a = ToDevice(d.dc, lx, ly), b = ToDevice(d.dc, lx + 1, ly + 1);
    auto clamped = [](POINT p) { return std::abs(p.x) >= 32767 || std::abs(p.y) >= 32767 || p.x == -32768 || p.y == -32768; };
    if (clamped(a) || clamped(b) || clamped(ToDevice(d.dc, 100, 100)) || clamped(ToDevice(d.dc, 0, 0)))
      continue;  // 16-bit results saturate; the rules hold inside the range
    // monotone on each axis, in the direction of the extents' sign
    if ((wx > 0) == (vx > 0))
      EXPECT_GE(b.x, a.x);
    else
      EXPECT_LE(b.x, a.x);
    // back to logical: within half a logical-per-device step (plus the rounding)
    POINT back = ToLogical(d.dc, a.x, a.y);
    double stepX = std::abs(static_cast<double>(wx) / vx), stepY = std::abs(static_cast<double>(wy) / vy);
    EXPECT_LE(std::abs(back.x - lx), stepX / 2 + 1) << iter;
    EXPECT_LE(std::abs(back.y - ly), stepY / 2 + 1) << iter;
    // device -> logical -> device is exact when a logical unit is not larger than a device unit
    if (std::abs(vx) <= std::abs(wx) && std::abs(vy) <= std::abs(wy)) {
      int dx = r(-300, 300), dy = r(-300, 300);
      POINT l = ToLogical(d.dc, dx, dy);
      if (clamped(l))
        continue;
      POINT dd = ToDevice(d.dc, l.x, l.y);
      EXPECT_EQ(dd.x, dx) << iter;
      EXPECT_EQ(dd.y, dy) << iter;
    }
    // a size depends only on the extents
    POINT o = ToDevice(d.dc, 0, 0), s = ToDevice(d.dc, 100, 100);
    SetWindowOrg(d.dc, 0, 0);
    SetViewportOrg(d.dc, 0, 0);
    POINT o2 = ToDevice(d.dc, 0, 0), s2 = ToDevice(d.dc, 100, 100);
    EXPECT_LE(std::abs((s.x - o.x) - (s2.x - o2.x)), 1);
    EXPECT_LE(std::abs((s.y - o.y) - (s2.y - o2.y)), 1);
  }
}

TEST(GdiMapping, MetafileDCRefusesConversions) {
  HDC mf = CreateMetaFile(nullptr);
  POINT p{1, 1};
  EXPECT_FALSE(LPtoDP(mf, &p, 1));
  DeleteMetaFile(CloseMetaFile(mf));
}

}  // namespace
