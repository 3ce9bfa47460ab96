// Stepping, colour search, rectangle algebra, unit conversion and arcs of sysutils.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/sysutils.h"

namespace {

std::vector<int32_t> Steps(int32_t start, int32_t end, int32_t n, int count) {
  SysStep s{};
  int32_t v = 0, e = 0;
  SysStepInit(start, end, n, &s, &v, &e);
  EXPECT_EQ(v, start);
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) {
    SysStepNext(&v, &e, &s);
    out.push_back(v);
  }
  return out;
}

TEST(SysStep, DistributesWithoutDrift) {
  EXPECT_EQ(Steps(0, 7, 3, 3), (std::vector<int32_t>{2, 5, 7}));
  EXPECT_EQ(Steps(0, -7, 3, 3), (std::vector<int32_t>{-2, -5, -7}));
  EXPECT_EQ(Steps(10, 25, 0, 1), (std::vector<int32_t>{25}));  // n = 0 is one step
  EXPECT_EQ(Steps(5, 5, 4, 4), (std::vector<int32_t>{5, 5, 5, 5}));
}

TEST(SysStep, EndsExactlyForManyRanges) {
  for (int32_t start : {-300, -1, 0, 17, 255})
    for (int32_t end : {-255, -3, 0, 1, 63, 200, 32767})
      for (int32_t n : {1, 2, 3, 7, 63, 64, 100}) {
        const auto v = Steps(start, end, n, n);
        ASSERT_EQ(v.back(), end) << start << " " << end << " " << n;
        // Every step is the base step or one more in the direction of travel.
        int32_t prev = start;
        const int32_t q = (end - start) / n;
        for (int32_t x : v) {
          const int32_t d = x - prev;
          EXPECT_TRUE(d == q || d == q + (end >= start ? 1 : -1)) << start << " " << end << " " << n;
          prev = x;
        }
      }
}

TEST(SysNearestColorIndex, Rules) {
  const uint32_t table[] = {RGB(0, 0, 0), RGB(250, 0, 0), RGB(0, 250, 0), RGB(10, 10, 10), RGB(12, 8, 10)};
  EXPECT_EQ(SysNearestColorIndex(table, 5, RGB(0, 250, 0)), 2);   // exact
  EXPECT_EQ(SysNearestColorIndex(table, 5, RGB(11, 9, 10)), 3);   // tie: the earlier entry
  EXPECT_EQ(SysNearestColorIndex(table, 5, RGB(240, 5, 0)), 1);
  EXPECT_EQ(SysNearestColorIndex(table, 5, 0x02000000u | RGB(250, 0, 0)), 0);  // palette-relative
  const uint32_t far[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  EXPECT_EQ(SysNearestColorIndex(far + 1, 1, RGB(0, 0, 0)), 0);  // distance 255 is never chosen
  const uint32_t flagged[] = {RGB(0, 0, 0), 0x01000000u | RGB(100, 100, 100)};
  // The flagged entry's upper word counts as blue, so it is far from every colour.
  EXPECT_EQ(SysNearestColorIndex(flagged, 2, RGB(100, 100, 100)), 0);
}

TEST(SysRects, AlgebraAndBoxes) {
  RECT a{0, 10, 10, 0}, b{10, 20, 20, 10}, c{11, 30, 20, 21};
  EXPECT_EQ(SysRectsIntersect(&a, &b), 1);  // sharing a corner
  EXPECT_EQ(SysRectsIntersect(&a, &c), 0);
  RECT d1{0, 0, 10, 10}, d2{10, 10, 20, 20}, d3{0, 11, 10, 20};
  EXPECT_EQ(SysRectsIntersectDown(&d1, &d2), 1);
  EXPECT_EQ(SysRectsIntersectDown(&d1, &d3), 0);
  RECT u{};
  SysUnionRect(&u, &a, &c);
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.top, 30);
  EXPECT_EQ(u.right, 20);
  EXPECT_EQ(u.bottom, 0);
  EXPECT_EQ(SysPointInRect(&a, POINT{10, 0}), 1);
  EXPECT_EQ(SysPointInRect(&a, POINT{11, 0}), 0);

  RECT n{20, -5, 10, 5};
  SysNormalizeRect(&n);
  EXPECT_EQ(n.left, 10);
  EXPECT_EQ(n.right, 20);
  EXPECT_EQ(n.top, 5);
  EXPECT_EQ(n.bottom, -5);

  const POINT one{7, -3};
  RECT box{};
  SysPointsBBox(&one, 1, &box);
  EXPECT_EQ(box.left, 7);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.top, -3);
  EXPECT_EQ(box.bottom, -3);
  SysPointsBBox(nullptr, 0, &box);
  EXPECT_EQ(box.left, 32767);
  EXPECT_EQ(box.right, -32767);
}

TEST(SysUnits, TenthMillimetres) {
  SysSetDisplayResolution(96, 96);
  POINT p[2] = {{254, 254}, {-254, 100}};
  SysTenthMMToDevice(2, p);
  EXPECT_EQ(p[0].x, 96);
  EXPECT_EQ(p[0].y, 96);
  EXPECT_EQ(p[1].x, -96);
  EXPECT_EQ(p[1].y, 37);  // 9600 / 254 truncated
  SysDeviceToTenthMM(1, p);
  EXPECT_EQ(p[0].x, 254);
  // Large values use 32-bit products.
  POINT big{3000, 0};
  SysDeviceToTenthMM(1, &big);
  EXPECT_EQ(big.x, static_cast<int16_t>(3000 * 254 / 96));
}

TEST(SysArcToBezier, Segments) {
  POINT out[7];
  const POINT c{100, 100};
  EXPECT_EQ(SysArcToBezier(c, 50, 50, 0, 0.005, out), 0);
  EXPECT_EQ(SysArcToBezier(c, 0, 50, 0, 1.0, out), 0);

  ASSERT_EQ(SysArcToBezier(c, 50, 50, 0, 2 * M_PI, out), 7);
  EXPECT_EQ(out[0].x, out[6].x);
  EXPECT_EQ(out[0].y, out[6].y);
  EXPECT_EQ(out[6].x, 150);  // the start, at angle 0
  EXPECT_EQ(out[6].y, 100);
  EXPECT_EQ(out[3].x, 50);  // the middle, at angle pi
  EXPECT_EQ(out[3].y, 100);

  // A quarter circle: 4 points from the end (90 degrees) back to the start. The
  // control distance in integer steps for r = 50: trunc(50 cos 45) = 35,
  // trunc(15 / sin 45) = 21, trunc(21 x 4/3) = 28.
  ASSERT_EQ(SysArcToBezier(c, 50, 50, 0, M_PI / 2, out), 4);
  EXPECT_EQ(out[0].x, 100);
  EXPECT_EQ(out[0].y, 150);
  EXPECT_EQ(out[3].x, 150);
  EXPECT_EQ(out[3].y, 100);
  EXPECT_EQ(out[1].x, 128);
  EXPECT_EQ(out[1].y, 150);
  EXPECT_EQ(out[2].x, 150);
  EXPECT_EQ(out[2].y, 128);

  // A negative sweep becomes its positive complement: from 3 pi / 2 back to 0.
  ASSERT_EQ(SysArcToBezier(c, 50, 50, 0, -M_PI / 2, out), 7);
  EXPECT_EQ(out[0].x, 100);
  EXPECT_EQ(out[0].y, 50);
  EXPECT_EQ(out[6].x, 150);
  EXPECT_EQ(out[6].y, 100);

  // The y radius squeezes the circle.
  ASSERT_EQ(SysArcToBezier(c, 50, 25, 0, M_PI / 2, out), 4);
  EXPECT_EQ(out[0].y, 125);
}

}  // namespace
