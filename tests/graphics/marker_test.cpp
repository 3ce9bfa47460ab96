// Markers and bullets: the port's parameters, extents, and every shape drawn at three
// sizes and two angles, probed at its expected pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/marker.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Draws markers and bullets into an off-screen bitmap and checks the pixels against geometry
// computed for the same port. Canvas owns the device context and bitmap, and the Markers fixture
// builds a PBC context and then a marker port on it for each test. A test sets parameters on the
// port, draws, copies the bitmap with Pixels and probes the copy through Px and RedNear. The shape
// test takes its expected points from MarkerScalePart, so it shows that drawing agrees with
// scaling, while the fixed numbers in Extents pin the sizes down.
constexpr int kSide = 320;
// A COLORREF keeps red in its low byte, so RGB(255, 0, 0) is 0x0000FF and cannot be compared with
// a pixel read back.
constexpr uint32_t kRed = 0xFF0000;  // as BitmapPixels gives it
constexpr uint32_t kWhite = 0xFFFFFF;

// A white bitmap with a y-up mapping, one logical unit per pixel.
struct Canvas {
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  Canvas() {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would have no red.
    bm = CreateCompatibleBitmap(screen, kSide, kSide);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    const RECT all{0, 0, kSide, kSide};
    // Filled before the mapping is set, while logical units are still device pixels with y down.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, kSide, kSide);
    // The negative extent and the origin at kSide turn logical y into device row kSide - y, so y
    // 300 is row 20. The mode has to be anisotropic first, or the extents are ignored.
    SetViewportExt(dc, kSide, -kSide);
    SetViewportOrg(dc, 0, kSide);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::test::BitmapPixels(bm, px, w, h);
    return px;
  }
};

// Device pixel of a logical point.
int Px(const std::vector<uint32_t>& px, int x, int y) {
  const int dy = kSide - y;
  // Outside the bitmap the answer is -1, which equals neither colour, so probes near the border
  // need no check of their own.
  if (x < 0 || x >= kSide || dy < 0 || dy >= kSide) return -1;
  return static_cast<int>(px[static_cast<size_t>(dy) * kSide + x]);
}

// Looks at a square of 2r + 1 pixels a side, nine pixels by default, to allow for rounding by one
// unit.
bool RedNear(const std::vector<uint32_t>& px, int x, int y, int r = 1) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (Px(px, x + dx, y + dy) == static_cast<int>(kRed)) return true;
  return false;
}

class Markers : public ::testing::Test {
protected:
  void SetUp() override {
    pbc = PBCCreate(nullptr, canvas.dc, nullptr, 0);
    ASSERT_NE(pbc, nullptr);
    port = MarkerPortCreate(nullptr, canvas.dc, pbc);
    ASSERT_NE(port, nullptr);
  }
  void TearDown() override {
    // The port was created with pbc, so it is destroyed first; canvas is a member and outlives
    // both.
    MarkerPortDestroy(port);
    PBCDestroy(pbc);
  }
  void SetSize(int16_t w, int16_t h) {
    MarkerPortSet(port, MARKER_PARAM_SIZE, MAKELONG(static_cast<WORD>(w), static_cast<WORD>(h)));
  }
  Canvas canvas;
  PBCContext* pbc = nullptr;
  MarkerPort* port = nullptr;
};

TEST_F(Markers, CreationAndParameters) {
  // A quarter inch at 96 pixels per inch and one unit per pixel.
  EXPECT_EQ(port->width, 24);
  EXPECT_EQ(port->height, 24);
  uint16_t fill = 9;
  EXPECT_EQ(MarkerPortGetDC(port, &fill), canvas.dc);
  EXPECT_EQ(fill, 0);
  EXPECT_EQ(MarkerPortSetDC(port, canvas.dc, 1), 1);
  MarkerPortGetDC(port, &fill);
  EXPECT_EQ(fill, 1);

  // Angles are in tenths of a degree. Negative ones come back as 3600 less the remainder, so -900
  // gives 2700 but -3600 gives 3600, not 0.
  struct AngleCase {
    int16_t set, get;
  };
  for (const AngleCase c : {AngleCase{-900, 2700}, AngleCase{3600, 0}, AngleCase{-3600, 3600}, AngleCase{450, 450},
                            AngleCase{3599, 3599}, AngleCase{7201, 1}, AngleCase{-1, 3599}}) {
    // The cast sends -900 as 64636; the port has to take it as signed again, or it would read back
    // 3436 instead of 2700.
    EXPECT_EQ(MarkerPortSet(port, MARKER_PARAM_ANGLE, static_cast<uint16_t>(c.set)), 1);
    int16_t back = -1;
    EXPECT_EQ(MarkerPortGet(port, MARKER_PARAM_ANGLE, &back), 1);
    EXPECT_EQ(back, c.get) << c.set;
  }
  // Every angle and every percentage reads back as it was set.
  for (int v = -32768; v <= 32767; ++v) {
    MarkerPortSet(port, MARKER_PARAM_ANGLE, static_cast<uint16_t>(v));
    int16_t back = -1;
    MarkerPortGet(port, MARKER_PARAM_ANGLE, &back);
    const int want = v < 0 ? 3600 - ((-v) % 3600) : v % 3600;
    ASSERT_EQ(back, want) << v;
    // -1 - v stays within 16 bits for every v, whereas -v would not for -32768.
    const int16_t both[2] = {static_cast<int16_t>(v), static_cast<int16_t>(-1 - v)};
    MarkerPortSet(port, MARKER_PARAM_SCALE, reinterpret_cast<intptr_t>(both));
    int16_t read[2] = {};
    MarkerPortGet(port, MARKER_PARAM_SCALE, read);
    ASSERT_EQ(read[0], both[0]);
    ASSERT_EQ(read[1], both[1]);
  }
  const int16_t pct[2] = {200, 50};
  EXPECT_EQ(MarkerPortSet(port, MARKER_PARAM_SCALE, reinterpret_cast<intptr_t>(pct)), 1);
  int16_t got[2] = {};
  MarkerPortGet(port, MARKER_PARAM_SCALE, got);
  EXPECT_EQ(got[0], 200);
  EXPECT_EQ(got[1], 50);
  SetSize(100, 80);
  uint32_t size = 0;
  MarkerPortGet(port, MARKER_PARAM_SIZE, &size);
  EXPECT_EQ(size, MAKELONG(100, 80));
  // Parameter numbers without a meaning for the call answer 0.
  EXPECT_EQ(MarkerPortSet(port, 4, 0), 0);
  EXPECT_EQ(MarkerPortGet(port, 0, &size), 0);
}

TEST_F(Markers, Extents) {
  int16_t w = -1, h = -1;
  MarkerGetSize(port, 8, &w, &h);  // default size: 2 x trunc(0.3 x 24)
  EXPECT_EQ(w, 14);
  EXPECT_EQ(h, 14);
  SetSize(100, 100);
  MarkerGetSize(port, 2, &w, &h);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 60);
  MarkerGetSize(port, 10, &w, &h);  // circle: 2 x radius
  EXPECT_EQ(w, 40);
  MarkerBulletSize(port, 15, &w, &h);  // large dot
  EXPECT_EQ(w, 60);
  MarkerBulletSize(port, 17, &w, &h);  // page: -127..-33 across, -20..70 up
  EXPECT_EQ(w, 94);
  EXPECT_EQ(h, 90);
  // w still holds 94 here, so reading 0 shows that a shape without extent writes its size.
  MarkerGetSize(port, 11, &w, &h);
  EXPECT_EQ(w, 0);
  MarkerBulletSize(port, 19, &w, &h);
  EXPECT_EQ(h, 0);
  MarkerGetSize(port, 0, &w, &h);
  EXPECT_EQ(w, 0);
  const int16_t pct[2] = {200, 50};
  MarkerPortSet(port, MARKER_PARAM_SCALE, reinterpret_cast<intptr_t>(pct));
  MarkerGetSize(port, 8, &w, &h);
  // Width 60 at 200 percent and height 60 at 50 percent.
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 30);
  // Rotated by 45 degrees the square's extent grows to its diagonal.
  const int16_t one[2] = {100, 100};
  MarkerPortSet(port, MARKER_PARAM_SCALE, reinterpret_cast<intptr_t>(one));
  MarkerPortSet(port, MARKER_PARAM_ANGLE, 450);
  MarkerGetSize(port, 8, &w, &h);
  EXPECT_NEAR(w, 85, 1);
}

TEST_F(Markers, OutOfRangeAndEmptyShapesDrawNothing) {
  const POINT c{160, 160};
  const PBCColor red = PBCExplicit(RGB(255, 0, 0));
  EXPECT_EQ(MarkerDraw(port, 0, c, red), 0);
  EXPECT_EQ(MarkerDraw(port, 11, c, red), 0);
  EXPECT_EQ(MarkerDrawBullet(port, 0, c, red), 0);
  EXPECT_EQ(MarkerDrawBullet(port, 19, c, red), 0);
  for (uint32_t p : canvas.Pixels()) ASSERT_EQ(p, kWhite);
}

// Every shape at three sizes and two angles: each outline vertex is drawn, a disc's
// centre is filled and a circle's is not, filled polygons cover about their area,
// and nothing is drawn outside the shape's extent.
TEST_F(Markers, EveryShapeAtThreeSizesAndTwoAngles) {
  const POINT c{160, 160};
  for (int entry = 1; entry < MARKER_SHAPES; ++entry) {
    // Entries run through the markers and then the bullets; this one is bullet 0, which draws
    // nothing.
    if (entry == MARKER_BULLET_BASE) continue;
    for (int16_t size : {24, 48, 96}) {
      for (int16_t tenths : {0, 300}) {
        SCOPED_TRACE(testing::Message() << "shape " << entry << " size " << size << " angle " << tenths);
        // Top and bottom are swapped against the fill in Canvas because y now points up.
        const RECT all{0, kSide, kSide, 0};
        PBCReset(pbc);
        FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetSize(size, size);
        MarkerPortSet(port, MARKER_PARAM_ANGLE, tenths);
        const PBCColor red = PBCExplicit(RGB(255, 0, 0));
        const int drawn = entry <= MARKER_LAST ? MarkerDraw(port, static_cast<uint8_t>(entry), c, red)
                                               : MarkerDrawBullet(port, static_cast<uint8_t>(entry - MARKER_BULLET_BASE), c, red);
        ASSERT_EQ(drawn, 1);
        const auto px = canvas.Pixels();
        const MarkerShape& shape = MarkerShapeAt(entry);
        // Starting the wrong way round lets the first vertex set all four bounds.
        int minX = 32767, maxX = -32767, minY = 32767, maxY = -32767;
        const MarkerPart& first = shape.parts[0];
        if (first.kind == MARKER_DISC || first.kind == MARKER_CIRCLE) {
          POINT q[2];
          MarkerScalePart(port, first, c, false, q);
          const int rx = q[1].x - q[0].x, ry = q[1].y - q[0].y;
          EXPECT_TRUE(RedNear(px, c.x - rx, c.y));
          // GDI leaves out the right edge of an ellipse's box, hence one unit less than on the
          // left.
          EXPECT_TRUE(RedNear(px, c.x + rx - 1, c.y));
          EXPECT_TRUE(RedNear(px, c.x, c.y + ry));
          EXPECT_EQ(Px(px, c.x, c.y) == static_cast<int>(kRed), first.kind == MARKER_DISC);
          minX = c.x - rx, maxX = c.x + rx, minY = c.y - ry, maxY = c.y + ry;
        } else {
          for (uint8_t i = 0; i < shape.partCount; ++i) {
            const MarkerPart& part = shape.parts[i];
            std::vector<POINT> q(part.count);
            MarkerScalePart(port, part, c, true, q.data());
            double area = 0;
            for (size_t k = 0; k < q.size(); ++k) {
              EXPECT_TRUE(RedNear(px, q[k].x, q[k].y)) << "vertex " << k << " of part " << int(i);
              minX = std::min<int>(minX, q[k].x), maxX = std::max<int>(maxX, q[k].x);
              minY = std::min<int>(minY, q[k].y), maxY = std::max<int>(maxY, q[k].y);
              const POINT& a = q[k];
              const POINT& b = q[(k + 1) % q.size()];
              // Each edge adds its cross product, giving twice the signed area; a square of side
              // 28 sums to 1568 either way round once the sign is dropped.
              area += double(a.x) * b.y - double(b.x) * a.y;
            }
            // With several parts the red count could not be assigned to one of them, and in tiny
            // shapes the outline outweighs the area.
            if (part.kind == MARKER_POLYGON && shape.partCount == 1 && std::fabs(area) / 2 > 40) {
              int red = 0;
              for (uint32_t p : px) red += p == kRed;
              EXPECT_GT(red, 0.7 * std::fabs(area) / 2);
              // The outline adds pixels beyond the area: for the square of 784 units the count
              // must lie between 548.8 and 1192.
              EXPECT_LT(red, 1.5 * std::fabs(area) / 2 + 4 * q.size());
            }
          }
        }
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x)
            if (Px(px, x, y) == static_cast<int>(kRed)) {
              ASSERT_TRUE(x >= minX - 2 && x <= maxX + 2 && y >= minY - 2 && y <= maxY + 2) << x << "," << y;
            }
      }
    }
  }
}

}  // namespace
