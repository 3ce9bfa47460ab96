// Device mapping: fitting, actual size, zoom and scroll, frame conversions, rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "app/mm.h"
#include "graphics/xform.h"
#include "win/windows.h"

namespace {

class XformDC : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(0);
    ASSERT_NE(dc, 0);
    xf = XfCreate(dc, 96, 96);
    ASSERT_NE(xf, nullptr);
  }
  void TearDown() override {
    XfDestroy(xf);
    DeleteDC(dc);
  }
  HDC dc = 0;
  XfRecord* xf = nullptr;
};

TEST(Xform, DefaultsWithoutDC) {
  XfRecord* xf = XfCreate(0, 96, 96);
  ASSERT_NE(xf, nullptr);
  EXPECT_EQ(xf->source.right, 1000);
  EXPECT_EQ(xf->target.top, 0);
  EXPECT_EQ(xf->target.bottom, 1000);
  XfMapping m{};
  XfGetMapping(xf, &m);
  EXPECT_EQ(m.windowExtX, 1);
  EXPECT_EQ(m.viewportExtY, 1);
  EXPECT_EQ(m.windowOrgX, 0);
  XfDestroy(xf);
}

TEST(Xform, RecordsComeFromTheGlobalHeap) {
  ASSERT_EQ(MMInit("/tmp"), 0);
  XfRecord* xf = XfCreate(0, 300, 300);
  ASSERT_NE(xf, nullptr);
  EXPECT_EQ(MMBlockHeap(xf), GlobalHeap());
  EXPECT_EQ(xf->yRes, 300);
  MMHeapEntry during{};
  MMHeapGetStats(GlobalHeap(), &during);
  XfDestroy(xf);
  MMHeapEntry after{};
  MMHeapGetStats(GlobalHeap(), &after);
  EXPECT_EQ(after.blockCount + 1, during.blockCount);
  MMTerminate();
}

TEST(Xform, FitCentresAlongTheFreeAxis) {
  // A 4:3 page into a square device area at equal resolutions: equal bands above and below.
  XfMapping m{};
  RECT used{};
  ASSERT_TRUE(XfComputeFit(RECT{0, 750, 1000, 0}, RECT{0, 0, 400, 400}, 96, 96, &m, &used));
  EXPECT_EQ(used.left, 0);
  EXPECT_EQ(used.right, 400);
  EXPECT_EQ(used.top, 50);
  EXPECT_EQ(used.bottom, 350);
  EXPECT_EQ(m.viewportExtX, 400);
  EXPECT_EQ(m.viewportExtY, -300);
  EXPECT_EQ(m.windowOrgX, 0);
  EXPECT_EQ(m.windowOrgY, 0);
  EXPECT_EQ(m.windowExtX, 1000);
  EXPECT_EQ(m.windowExtY, 750);
  EXPECT_EQ(m.viewportOrgX, 0);
  EXPECT_EQ(m.viewportOrgY, 350);

  // A tall page into a wide area: the height limits, bands left and right.
  ASSERT_TRUE(XfComputeFit(RECT{0, 1000, 500, 0}, RECT{0, 0, 600, 200}, 96, 96, &m, &used));
  EXPECT_EQ(m.viewportExtX, 100);
  EXPECT_EQ(m.viewportExtY, -200);
  EXPECT_EQ(used.left, 250);
  EXPECT_EQ(used.right, 350);
  EXPECT_EQ(used.top, 0);
  EXPECT_EQ(used.bottom, 200);
}

TEST(Xform, FitOfAnEmptyRectangleKeepsTheMapping) {
  XfRecord* xf = XfCreate(0, 96, 96);
  const RECT dev{10, 20, 30, 40};
  RECT out{};
  const RECT zeroWidth{5, 100, 5, 0};
  XfFitRect(xf, &zeroWidth, &dev, &out);
  EXPECT_EQ(xf->device.left, 10);
  EXPECT_EQ(xf->device.bottom, 40);
  EXPECT_EQ(xf->mapping.windowExtX, 1);  // unchanged identity
  EXPECT_EQ(out.right, 30);
  XfDestroy(xf);
}

TEST(Xform, ActualSizeAndZoomAbout) {
  XfMapping m{};
  ASSERT_TRUE(XfComputeActualSize(RECT{0, 750, 1000, 0}, RECT{0, 2794, 2159, 0}, RECT{0, 0, 900, 1200}, 96, 96, &m));
  EXPECT_EQ(m.viewportExtX, 816);    // 2159 x 96 / 254
  EXPECT_EQ(m.viewportExtY, -1056);  // 2794 x 96 / -254
  EXPECT_EQ(m.viewportOrgY, 1200);
  EXPECT_FALSE(XfComputeActualSize(RECT{0, 0, 1000, 0}, RECT{0, 10, 10, 0}, RECT{}, 96, 96, &m));

  struct Case {
    double zoom;
    POINT centre;
    int16_t extX, extY, orgX, orgY;
  };
  const XfMapping base{0, 0, 1000, 750, 0, 350, 400, -300};
  const RECT dev{0, 0, 400, 400};
  const Case cases[] = {
      {1.0, {500, 375}, 1000, 750, 0, 0},    {2.0, {500, 375}, 500, 375, 250, 188},
      {4.0, {100, 100}, 250, 187, -25, 7},   {0.5, {500, 375}, 2000, 1500, -500, -375},
      {3.0, {0, 0}, 333, 250, -166, -125},
  };
  for (const Case& c : cases) {
    XfMapping z{};
    XfComputeZoom(base, dev, c.zoom, c.centre, &z);
    EXPECT_EQ(z.windowExtX, c.extX) << c.zoom;
    EXPECT_EQ(z.windowExtY, c.extY) << c.zoom;
    EXPECT_EQ(z.windowOrgX, c.orgX) << c.zoom;
    EXPECT_EQ(z.windowOrgY, c.orgY) << c.zoom;
    EXPECT_EQ(z.viewportExtX, 400);
    EXPECT_EQ(z.viewportOrgX, 0);  // (400 - 400 + 0) / 2
    EXPECT_EQ(z.viewportOrgY, 350);  // (400 + 300 + 0) / 2
  }
  XfMapping z{};
  XfComputeZoom(base, dev, 0.0, POINT{1, 1}, &z);  // no factor: unchanged
  EXPECT_EQ(z.windowExtX, 1000);
}

// Deep zooms of a letter page: the window extent stays within 1..32767 with its
// own sign instead of wrapping (the page turned over) or reaching 0 (refused).
TEST(Xform, ZoomKeepsExtentsInRangeWithTheirSign) {
  struct Case {
    int16_t extX, extY;  // the current window extent
    double zoom;
    int16_t wantX, wantY, orgX, orgY;
  };
  const Case cases[] = {
      {2159, 2794, 0.08, 26987, 32767, 1080 - 13493, 1397 - 16383},
      {2159, 2794, 0.05, 32767, 32767, 1080 - 16383, 1397 - 16383},
      {2159, -2794, 0.05, 32767, -32767, 1080 - 16383, 1397 + 16383},
      {2159, 2794, 3000.0, 1, 1, 1080, 1397},
      {-2159, -2794, 3000.0, -1, -1, 1080, 1397},
      {2159, 2794, 1e-300, 32767, 32767, 1080 - 16383, 1397 - 16383},
      {-32768, 32767, 0.5, -32767, 32767, 1080 + 16383, 1397 - 16383},
  };
  for (const Case& c : cases) {
    const XfMapping base{0, 0, c.extX, c.extY, 0, 0, 816, -1056};
    XfMapping z{};
    XfComputeZoom(base, RECT{0, 0, 900, 1200}, c.zoom, POINT{1080, 1397}, &z);
    EXPECT_EQ(z.windowExtX, c.wantX) << c.extX << " " << c.zoom;
    EXPECT_EQ(z.windowExtY, c.wantY) << c.extY << " " << c.zoom;
    EXPECT_EQ(z.windowOrgX, c.orgX) << c.zoom;
    EXPECT_EQ(z.windowOrgY, c.orgY) << c.zoom;
  }
  // A centre at the edge of the range saturates the origin instead of wrapping it.
  XfMapping z{};
  XfComputeZoom(XfMapping{0, 0, 2159, 2794, 0, 0, 816, -1056}, RECT{0, 0, 900, 1200}, 0.05, POINT{-32000, 32000},
                &z);
  EXPECT_EQ(z.windowOrgX, -32768);
  EXPECT_EQ(z.windowOrgY, 32000 - 16383);
}

TEST(Xform, RectToRectAndTargetFrame) {
  POINT p[3] = {{0, 0}, {1000, 1000}, {500, 250}};
  const RECT from{0, 1000, 1000, 0}, to{100, 300, 300, 100};
  EXPECT_EQ(XfMapRectToRect(3, p, &from, &to), 3);
  EXPECT_EQ(p[0].x, 100);
  EXPECT_EQ(p[1].y, 300);
  EXPECT_EQ(p[2].x, 200);
  EXPECT_EQ(p[2].y, 150);

  // Degenerate source: only the other axis is mapped; both degenerate: nothing.
  POINT q{50, 50};
  const RECT flatX{10, 100, 10, 0}, flatY{0, 10, 100, 10}, dot{5, 5, 5, 5};
  EXPECT_EQ(XfMapRectToRect(1, &q, &flatX, &to), 1);
  EXPECT_EQ(q.x, 50);
  EXPECT_EQ(q.y, 200);
  q = POINT{50, 50};
  XfMapRectToRect(1, &q, &flatY, &to);
  EXPECT_EQ(q.x, 200);
  EXPECT_EQ(q.y, 50);
  EXPECT_EQ(XfMapRectToRect(1, &q, &dot, &to), 0);

  // Wide intermediate products: 32000 x 32000 does not overflow.
  POINT w{32000, 0};
  const RECT big{0, 32000, 32000, 0}, half{0, 16000, 16000, 0};
  XfMapRectToRect(1, &w, &big, &half);
  EXPECT_EQ(w.x, 16000);
  // Full-range rectangles: products beyond 32 bits.
  const RECT full{-32000, 32000, 32000, -32000}, wide{-32768, 32767, 32767, -32768};
  for (int16_t v : {int16_t{29999}, int16_t{-31999}, int16_t{32000}, int16_t{0}}) {
    POINT f{v, v};
    XfMapRectToRect(1, &f, &full, &full);
    EXPECT_EQ(f.x, v);
    EXPECT_EQ(f.y, v);
  }
  POINT g{32000, -32000};
  XfMapRectToRect(1, &g, &full, &wide);
  EXPECT_EQ(g.x, 32767);
  EXPECT_EQ(g.y, -32768);

  XfRecord* xf = XfCreate(0, 96, 96);
  const RECT src{0, 750, 1000, 0}, tgt{0, 2100, 2800, 0};
  XfSetRectPair(xf, &src, &tgt);
  POINT r{250, 375};
  XfMapToTarget(xf, 1, &r);
  EXPECT_EQ(r.x, 700);
  EXPECT_EQ(r.y, 1050);
  XfMapFromTarget(xf, 1, &r);
  EXPECT_EQ(r.x, 250);
  EXPECT_EQ(r.y, 375);
  SIZE s{100, 75};
  EXPECT_EQ(XfMapExtentToTarget(xf, &s), 210);
  EXPECT_EQ(s.cx, 280);
  XfDestroy(xf);
}

TEST(Xform, RotationTable) {
  struct Case {
    double angle;
    POINT in, out;
  };
  const POINT m{100, -50};
  const Case cases[] = {
      {0.0, {110, -50}, {110, -50}},        {M_PI / 2, {110, -50}, {100, -40}},
      {M_PI, {110, -50}, {90, -50}},        {-M_PI / 2, {110, -50}, {100, -60}},
      {M_PI / 4, {110, -50}, {107, -43}},   {M_PI / 2, {100, -50}, {100, -50}},
      {2 * M_PI, {-32000, 32000}, {-32000, 32000}}, {0.0, {90, -61}, {90, -61}},
  };
  // Points left of and below the centre stay where they are at angle 0 and land
  // exactly at half and full turns (rounding to nearest, not toward zero).
  for (const Case& c : cases) {
    POINT p = c.in;
    EXPECT_EQ(XfRotatePoints(m, c.angle, 1, &p, &p), 1);  // in place
    EXPECT_EQ(p.x, c.out.x) << c.angle;
    EXPECT_EQ(p.y, c.out.y) << c.angle;
  }
}

TEST_F(XformDC, FitAppliesAndRoundTrips) {
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  const RECT page{0, 750, 1000, 0}, dev{0, 0, 400, 400};
  RECT out{};
  XfFitRect(xf, &page, &dev, &out);
  POINT corners[2] = {{0, 0}, {1000, 750}};
  XfLPtoDP(xf, 2, corners);
  EXPECT_EQ(corners[0].x, 0);
  EXPECT_EQ(corners[0].y, 350);
  EXPECT_EQ(corners[1].x, 400);
  EXPECT_EQ(corners[1].y, 50);

  XfMapping read{};
  XfReadMapping(dc, &read);
  EXPECT_EQ(read.viewportExtY, xf->mapping.viewportExtY);
  EXPECT_EQ(read.windowExtX, xf->mapping.windowExtX);

  // Device -> logical -> device comes back within a pixel.
  for (int16_t x = 0; x <= 400; x += 37)
    for (int16_t y = 50; y <= 350; y += 29) {
      POINT p{x, y};
      XfDPtoLP(xf, 1, &p);
      XfLPtoDP(xf, 1, &p);
      EXPECT_LE(std::abs(p.x - x), 1);
      EXPECT_LE(std::abs(p.y - y), 1);
    }

  // Every size conversion of (0, 0) gives (0, 0).
  using Conv = int16_t (*)(const XfRecord*, SIZE*);
  for (Conv f : {XfMapExtentToTarget, XfMapExtentFromTarget, XfDPtoLPExtent, XfLPtoDPExtent,
                 XfDeviceToTargetExtent, XfTargetToDeviceExtent}) {
    SIZE s{0, 0};
    EXPECT_EQ(f(xf, &s), 0);
    EXPECT_EQ(s.cx, 0);
  }
  SIZE s{100, 100};
  EXPECT_EQ(XfDPtoLPExtent(xf, &s), -250);  // y up: a device step down is a logical step down
  EXPECT_EQ(s.cx, 250);
}

TEST_F(XformDC, ZoomScrollAndOriginDelta) {
  const RECT src{0, 2794, 2159, 0}, tgt{0, 2794, 2159, 0}, dev{0, 0, 900, 1200};
  XfSetRectPair(xf, &src, &tgt);
  XfMapActualSize(xf, &dev);
  double zoom = 0;
  XfGetZoom(xf, &zoom);
  EXPECT_NEAR(zoom, 1.0, 0.001);

  XfMapping z{};
  XfZoomAbout(xf, 2.0, POINT{1000, 1000}, &z);
  XfSetMapping(xf, &z);
  XfGetZoom(xf, &zoom);
  EXPECT_NEAR(zoom, 2.0, 0.01);
  POINT c{1000, 1000};
  XfLPtoDP(xf, 1, &c);  // the centre lands mid-device
  EXPECT_NEAR(c.x, 450, 1);
  EXPECT_NEAR(c.y, 600, 1);

  XfMapping moved{};
  XfOffsetMapping(xf, -40, 30, &moved);
  EXPECT_EQ(moved.viewportOrgX, z.viewportOrgX - 40);
  SIZE delta{};
  const int16_t dy = XfOriginDelta(xf, &moved, &delta);
  EXPECT_EQ(dy, delta.cy);
  EXPECT_NEAR(delta.cx, -40 * 2159 / (816 * 2.0), 2);

  // Zoomed far in and out again: the DC accepts every extent and the record keeps
  // what the DC holds, so the view comes back.
  XfMapping deep{};
  XfZoomAbout(xf, 3000.0, POINT{1000, 1000}, &deep);
  XfSetMapping(xf, &deep);
  XfMapping held{};
  XfReadMapping(dc, &held);
  EXPECT_EQ(held.windowExtX, xf->mapping.windowExtX);
  EXPECT_EQ(held.windowExtY, xf->mapping.windowExtY);
  EXPECT_NE(xf->mapping.windowExtX, 0);
  XfMapping back{};
  XfZoomAbout(xf, 1.0 / 3000.0, POINT{1000, 1000}, &back);
  XfSetMapping(xf, &back);
  EXPECT_EQ(xf->mapping.windowExtX, back.windowExtX);
  XfGetZoom(xf, &zoom);
  EXPECT_LT(zoom, 100.0);
  // A mapping with an extent of 0 is refused as the DC refuses it: nothing changes.
  const XfMapping before = xf->mapping;
  XfMapping refused = before;
  refused.windowExtY = 0;
  XfSetMapping(xf, &refused);
  EXPECT_EQ(xf->mapping.windowExtY, before.windowExtY);
  XfReadMapping(dc, &held);
  EXPECT_EQ(held.windowExtY, before.windowExtY);
  XfSetMapping(xf, &z);

  // Target <-> device through the logical frame.
  POINT t{2159, 0};
  XfTargetToDevice(xf, 1, &t);
  XfDeviceToTarget(xf, 1, &t);
  EXPECT_NEAR(t.x, 2159, 4);
  EXPECT_NEAR(t.y, 0, 4);
}

}  // namespace
