// Gradient fills: the threshold matrices, dither rows and cells, banded steps, the
// choice of rendering, and pixels of both renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/gradient.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Rebuilds the dither matrix by recursion and compares it with both tables, so a mistyped entry is
// reported with its column and row. The second table must hold the squares of the first.
TEST(GradientThresholds, BayerMatrixWithOneForZero) {
  // The 8 x 8 ordered-dither matrix built from 0 2 / 3 1.
  int bayer[8][8] = {{0}};
  // The filled square doubles in side with each pass, 1 to 2 to 4 to 8. Each pass multiplies the
  // values by four and adds 0, 2, 3 or 1 by quadrant, so row 0 grows from 0 2 to 0 8 2 10 and then
  // to 0 32 8 40 2 34 10 42.
  for (int size = 1; size < 8; size *= 2)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Read before the upper left cell is overwritten, since all four quadrants derive from the
        // old value.
        const int v = bayer[y][x] * 4;
        bayer[y][x] = v;
        bayer[y][x + size] = v + 2;
        bayer[y + size][x] = v + 3;
        bayer[y + size][x + size] = v + 1;
      }
  int ones = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Zero becomes 1 because a pixel is set when its level reaches its threshold; a threshold of
      // 0 would set a pixel even at level 0.
      EXPECT_EQ(GradientThreshold[y][x], bayer[y][x] == 0 ? 1 : bayer[y][x]) << x << "," << y;
      EXPECT_EQ(GradientThreshold2[y][x], GradientThreshold[y][x] * GradientThreshold[y][x]);
      ones += GradientThreshold[y][x] == 1;
    }
  // One is the replaced zero at row 0, column 0; the other is the matrix's own 1 at row 4, column
  // 4. The largest threshold is therefore 63, and level 64 sets everything.
  EXPECT_EQ(ones, 2);
  EXPECT_EQ(GradientThreshold2[0][1], 1024);
}

// The arguments are a threshold row, the output, the level and the number of bytes. The eight
// thresholds repeat for each byte, with the leftmost pixel in the high bit.
TEST(GradientDither, ConstantRowCells) {
  uint8_t row[6];
  DitherRowConstant(GradientThreshold[0], row, 0, 6);
  EXPECT_EQ(std::count(row, row + 6, 0), 6);  // level 0 never sets a bit
  DitherRowConstant(GradientThreshold[0], row, 1, 6);
  EXPECT_EQ(row[0], 0x80);  // only the threshold-1 pixel of row 0 (column 0)
  EXPECT_EQ(row[5], 0x80);
  DitherRowConstant(GradientThreshold[4], row, 1, 6);
  EXPECT_EQ(row[0], 0x08);  // and that of row 4 (column 4)
  // The smallest threshold in row 1 is 16, so level 1 sets nothing here.
  DitherRowConstant(GradientThreshold[1], row, 1, 6);
  EXPECT_EQ(row[0], 0x00);
  DitherRowConstant(GradientThreshold[4], row, 4, 2);
  EXPECT_EQ(row[0], 0x88);  // thresholds 3 and 1
  DitherRowConstant(GradientThreshold[7], row, 64, 3);
  EXPECT_EQ(row[2], 0xFF);
  // Level 32 reaches 12, 4, 14 and 6 in the even columns but none of the odd ones, which gives
  // 10101010.
  DitherRowConstant(GradientThreshold[2], row, 32, 1);  // 12 44 4 36 14 46 6 38
  EXPECT_EQ(row[0], 0xAA);
}

TEST(GradientDither, TopToBottomCellsOverSixtyFourRows) {
  // Style 29 over exactly 64 rows: row y has level 64 - y.
  const RECT grad{0, 0, 16, 64};
  // Sixteen pixels take two bytes per row, so row y starts at byte 2 * y.
  std::vector<uint8_t> bits(2 * 64);
  ASSERT_TRUE(GradientDitherBits(29, grad, grad, bits.data(), 2));
  EXPECT_EQ(bits[0], 0xFF);        // level 64
  EXPECT_EQ(bits[2 * 60], 0x88);   // level 4 on threshold row 4
  EXPECT_EQ(bits[2 * 63], 0x00);   // level 1 on threshold row 7
  // Row 56 uses threshold row 0 because 56 is a multiple of 8. The threshold equal to the level
  // counts as reached, so column 2 is set.
  EXPECT_EQ(bits[2 * 56], 0xA8);   // level 8 on row 0: 1 32 8 40 2 34 10 42 -> 1, 8, 2
  EXPECT_EQ(bits[2 * 56 + 1], 0xA8);
  // Each 8-row band of 8 columns holds about its share of set bits.
  ASSERT_TRUE(GradientDitherBits(29, grad, grad, bits.data(), 2));
  for (int band = 0; band < 8; ++band) {
    int set = 0;
    // Only the left byte of each row is counted, giving 64 pixels per band. The expected count
    // then equals the mean level: rows 0 to 7 have levels 64 to 57, whose mean is 60.5.
    for (int y = band * 8; y < band * 8 + 8; ++y) set += __builtin_popcount(bits[2 * y]);
    const double mean = 64 - (band * 8 + 3.5);  // the band's mean level
    EXPECT_NEAR(set, mean, 4.5) << band;
  }
  EXPECT_FALSE(GradientDitherBits(33, grad, grad, bits.data(), 2));
}

TEST(GradientDither, PartsMeetWithTheSameColour) {
  // Two-part styles: both parts show the end colour at their common border and the
  // start colour at the outer edges.
  const RECT grad{0, 0, 96, 96};
  std::vector<uint8_t> bits(12 * 96);
  // Reads one pixel from rows of 12 bytes, high bit first. A set bit stands for the start colour,
  // so a density near 1 means start colour and one near 0 means end colour.
  auto setAt = [&](int x, int y) { return (bits[y * 12 + x / 8] >> (7 - x % 8)) & 1; };
  auto density = [&](int x0, int y0, int x1, int y1) {
    int n = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += setAt(x, y), ++all;
    return double(n) / all;
  };
  // The two outer areas must be nearly all start colour and the border area nearly all end colour.
  // These rectangles are in pixels with y growing downward.
  struct Case {
    uint8_t style;
    RECT outerA, outerB, border;
  };
  // The border is not always in the middle: style 21 has it two thirds of the way down, at row 64
  // of 96, and style 22 one third of the way across, at column 32.
  const Case cases[] = {
      {25, {0, 0, 96, 4}, {0, 92, 96, 96}, {0, 46, 96, 50}},
      {26, {0, 0, 4, 96}, {92, 0, 96, 96}, {46, 0, 50, 96}},
      {21, {0, 0, 96, 4}, {0, 92, 96, 96}, {0, 62, 96, 66}},
      {22, {0, 0, 4, 96}, {92, 0, 96, 96}, {30, 0, 34, 96}},
      {27, {88, 88, 96, 96}, {0, 0, 8, 8}, {44, 44, 52, 52}},
      {23, {0, 0, 96, 3}, {0, 0, 3, 96}, {44, 44, 52, 52}},
      {17, {0, 0, 8, 8}, {88, 88, 96, 96}, {44, 44, 52, 52}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(GradientDitherBits(c.style, grad, grad, bits.data(), 12));
    EXPECT_GT(density(c.outerA.left, c.outerA.top, c.outerA.right, c.outerA.bottom), 0.85) << int(c.style);
    EXPECT_GT(density(c.outerB.left, c.outerB.top, c.outerB.right, c.outerB.bottom), 0.85) << int(c.style);
    EXPECT_LT(density(c.border.left, c.border.top, c.border.right, c.border.bottom), 0.15) << int(c.style);
  }
  // One-way styles: start colour at one side, end colour at the other.
  ASSERT_TRUE(GradientDitherBits(30, grad, grad, bits.data(), 12));
  EXPECT_GT(density(0, 0, 4, 96), 0.9);
  EXPECT_LT(density(92, 0, 96, 96), 0.1);
  ASSERT_TRUE(GradientDitherBits(19, grad, grad, bits.data(), 12));
  EXPECT_GT(density(0, 0, 96, 3), 0.9);
  EXPECT_LT(density(88, 88, 96, 96), 0.1);
  ASSERT_TRUE(GradientDitherBits(31, grad, grad, bits.data(), 12));
  EXPECT_GT(density(88, 88, 96, 96), 0.9);  // start colour at the lower right
  EXPECT_LT(density(0, 0, 8, 8), 0.1);
  ASSERT_TRUE(GradientDitherBits(32, grad, grad, bits.data(), 12));
  EXPECT_GT(density(0, 88, 8, 96), 0.9);  // start colour at the lower left
  EXPECT_LT(density(88, 0, 96, 8), 0.1);
}

// Collects bands in the order they are emitted. Add is static so that it can serve as a plain
// callback, and the list to fill arrives through the data pointer.
struct Bands {
  std::vector<GradientBand> list;
  static void Add(const GradientBand& b, void* data) { static_cast<Bands*>(data)->list.push_back(b); }
};

// Here y grows upward, so top is 640 and bottom is 0. The count passed is the number of colour
// steps: 63 steps make 64 bands, each 640 / 64 = 10 units further down, with the channels rising
// by 252 / 63 = 4, 126 / 63 = 2 and 63 / 63 = 1.
TEST(GradientBands, StepsAndColours) {
  const RECT rc{0, 640, 400, 0};
  const COLORREF A = RGB(0, 0, 0), B = RGB(252, 126, 63);
  Bands b;
  ASSERT_TRUE(GradientBandShapes(rc, A, B, 63, 29, Bands::Add, &b));
  ASSERT_EQ(b.list.size(), 64u);
  EXPECT_EQ(b.list.front().color, A);
  EXPECT_EQ(b.list.back().color, B);
  for (size_t i = 0; i < b.list.size(); ++i) {
    EXPECT_EQ(b.list[i].rect.top, 640 - 10 * static_cast<int>(i));  // exact edges, no drift
    // Every band reaches down to the bottom edge and overlaps the ones before it, so the bands
    // must be painted in list order for each to leave a visible strip.
    EXPECT_EQ(b.list[i].rect.bottom, 0);
    EXPECT_EQ(GetRValue(b.list[i].color), 4 * i);
    EXPECT_EQ(GetGValue(b.list[i].color), 2 * i);
    EXPECT_EQ(GetBValue(b.list[i].color), i);
  }

  b.list.clear();
  GradientBandShapes(rc, A, B, 63, 30, Bands::Add, &b);  // right edge to the left, B first
  ASSERT_EQ(b.list.size(), 64u);
  EXPECT_EQ(b.list.front().color, B);
  EXPECT_EQ(b.list.front().rect.right, 400);
  EXPECT_EQ(b.list.back().color, A);

  b.list.clear();
  GradientBandShapes(rc, A, B, 63, 25, Bands::Add, &b);
  // The colours run from A to B and back: 129 bands, with B at index 64 and 64 bands on either
  // side.
  ASSERT_EQ(b.list.size(), 2u * 63 + 3);
  EXPECT_EQ(b.list.front().color, A);
  EXPECT_EQ(b.list[64].color, B);
  EXPECT_EQ(b.list.back().color, A);

  b.list.clear();
  GradientBandShapes(rc, A, B, 63, 21, Bands::Add, &b);
  // Rounding to a multiple of 3 lets the turning point fall exactly on a band. For 63 steps f is
  // 66, so there are 67 bands and B is at index 44, two thirds of the way through.
  const int f = ((63 + 4) / 3) * 3;
  ASSERT_EQ(b.list.size(), size_t(f + 1));
  EXPECT_EQ(b.list[2 * f / 3].color, B);
  EXPECT_EQ(b.list.back().color, A);

  b.list.clear();
  GradientBandShapes(rc, A, B, 63, 17, Bands::Add, &b);
  ASSERT_EQ(b.list.size(), 64u);
  EXPECT_EQ(b.list[0].kind, 1);
  // Half the sides are 200 and 320, and the root of 200² + 320² is about 377.4. A radius of 377
  // lets the outermost band reach the corners.
  EXPECT_EQ(b.list[0].rect.right - b.list[0].rect.left, 2 * 377);  // radius: distance to a corner
  EXPECT_GT(b.list.back().rect.right, b.list.back().rect.left);
  EXPECT_EQ(b.list.back().color, B);

  b.list.clear();
  GradientBandShapes(rc, A, B, 63, 27, Bands::Add, &b);
  // There and back without a doubled middle: 2 * 63 + 1 bands, with the single B band at index 63.
  ASSERT_EQ(b.list.size(), 127u);
  EXPECT_EQ(b.list[0].kind, 2);
  EXPECT_EQ(b.list[63].color, B);
  EXPECT_EQ(b.list.back().color, A);

  // The diagonal bands advance upward: to the left for 31, to the right for 32.
  for (uint8_t style : {31, 32}) {
    b.list.clear();
    GradientBandShapes(rc, A, B, 63, style, Bands::Add, &b);
    ASSERT_EQ(b.list.size(), 64u);
    const POINT* first = b.list.front().quad;
    const POINT* last = b.list.back().quad;
    // Sums of the four corners stand in for the centres; both have the same divisor, so comparing
    // the sums is enough.
    int fx = 0, fy = 0, lx = 0, ly = 0;
    for (int i = 0; i < 4; ++i) fx += first[i].x, fy += first[i].y, lx += last[i].x, ly += last[i].y;
    EXPECT_GT(ly, fy) << int(style);
    if (style == 31)
      EXPECT_LT(lx, fx);
    else
      EXPECT_GT(lx, fx);
  }

  b.list.clear();
  GradientBandShapes(rc, A, A, 63, 23, Bands::Add, &b);  // equal colours: uniform bands
  for (const GradientBand& band : b.list) EXPECT_EQ(band.color, A);
  b.list.clear();
  // 33 and 16 lie just outside the styles 17 to 32. Both must be refused before the callback runs,
  // which the empty list confirms.
  EXPECT_FALSE(GradientBandShapes(rc, A, B, 63, 33, Bands::Add, &b));
  EXPECT_FALSE(GradientBandShapes(rc, A, B, 63, 16, Bands::Add, &b));
  EXPECT_TRUE(b.list.empty());
}

// Gives each test a white 128 x 128 bitmap in a memory DC, a y-up mapping of one unit per pixel,
// and a view set up as a screen so that fills are dithered.
class GradientDraw : public ::testing::Test {
protected:
  void SetUp() override {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    bm = CreateCompatibleBitmap(screen, 128, 128);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    const RECT all{0, 0, 128, 128};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 128, 128);
    // The negative extent turns y upward and the origin puts logical 0 at the bottom edge: device
    // y is 128 minus logical y.
    SetViewportExt(dc, 128, -128);
    SetViewportOrg(dc, 0, 128);
    pbc = PBCCreate(nullptr, dc, nullptr, 0);
    view.hDC = dc;
    view.pbc = pbc;
    view.technology = DT_RASDISPLAY;
    view.flags3 = GFX_VIEW_SCREENLIKE;
  }
  void TearDown() override {
    // The cache goes while its DC still exists, and the bitmap is deselected before it is deleted.
    PBCDestroy(pbc);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  void YUp() {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrg(dc, 0, 0);
    SetWindowExt(dc, 128, 128);
    SetViewportExt(dc, 128, -128);
    SetViewportOrg(dc, 0, 128);
  }
  void Device() {
    SetMapMode(dc, MM_TEXT);
    SetViewportOrg(dc, 0, 0);
    SetWindowOrg(dc, 0, 0);
  }
  // Fills in device coordinates, then restores the y-up mapping. The fill obeys the clip region,
  // so call this before narrowing the clip.
  void Clear() {
    Device();
    const RECT all{0, 0, 128, 128};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    YUp();
  }
  // Returns the pixels row by row from the top, as 0xRRGGBB.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::test::BitmapPixels(bm, px, w, h);
    return px;
  }
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  PBCContext* pbc = nullptr;
  GfxView view;
};

TEST_F(GradientDraw, DitheredOnAScreen) {
  const RECT rc{0, 128, 128, 0};
  GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, 29);
  const auto px = Pixels();
  EXPECT_EQ(px[0], 0xFF0000u);  // top row: the start colour
  int blue = 0;
  for (uint32_t p : px) {
    ASSERT_TRUE(p == 0xFF0000u || p == 0x0000FFu) << std::hex << p;  // two colours only
    blue += p == 0x0000FFu;
  }
  // The level falls evenly from top to bottom, so about half of the pixels are blue; the tolerance
  // is four rows of 128.
  EXPECT_NEAR(blue, 128 * 128 / 2, 128 * 4);
  // The mapping of the DC is back as it was.
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  POINT p{0, 0};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.y, 128);
}

// The pattern must depend on a pixel's place in the gradient and not on where the clip starts. The
// clip corner 37, 21 is off the 8-pixel grid in both directions, so a pattern restarted there
// would differ from the full picture.
TEST_F(GradientDraw, ClippedDitherContinuesSeamlessly) {
  const RECT rc{0, 128, 128, 0};
  GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, 17);
  const auto full = Pixels();
  Clear();
  // IntersectClipRect takes logical coordinates, so the mapping is switched to pixels for the clip
  // and turned back for the fill.
  Device();
  IntersectClipRect(dc, 37, 21, 90, 77);
  YUp();
  GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, 17);
  const auto part = Pixels();
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool inside = x >= 37 && x < 90 && y >= 21 && y < 77;
      ASSERT_EQ(part[y * 128 + x], inside ? full[y * 128 + x] : 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(GradientDraw, EqualColoursAndUnknownStyles) {
  const RECT rc{0, 128, 128, 0};
  GradientFill(&view, &rc, PBCExplicit(RGB(0, 200, 0)), PBCExplicit(RGB(0, 200, 0)), 64, 31);
  for (uint32_t p : Pixels()) ASSERT_EQ(p, 0x00C800u);
  Clear();
  GradientFill(&view, &rc, PBCExplicit(RGB(0, 200, 0)), PBCExplicit(RGB(9, 9, 9)), 64, 33);
  // Repeats the unknown style with the high resolution flag added, so that neither setting may
  // paint anything.
  view.flags3 = GFX_VIEW_SCREENLIKE | GFX_VIEW_HIGHRES;
  GradientFill(&view, &rc, PBCExplicit(RGB(0, 200, 0)), PBCExplicit(RGB(9, 9, 9)), 64, 33);
  for (uint32_t p : Pixels()) ASSERT_EQ(p, 0xFFFFFFu);
}

// Tells the two renderings apart by the GDI calls they leave in a recording DC: StretchBlt for
// dithering, RoundRect for bands.
TEST(GradientChoice, ScreenDithersPrinterBands) {
  struct Case {
    uint8_t technology, flags3;
    bool dithered;
  };
  const Case cases[] = {
      {DT_RASDISPLAY, GFX_VIEW_SCREENLIKE, true},                      // 96 dpi screen
      {DT_RASPRINTER, GFX_VIEW_SCREENLIKE | GFX_VIEW_HIGHRES, false},  // 300 dpi printer
      {DT_PLOTTER, GFX_VIEW_SCREENLIKE, false},                        // plotters always band
      {DT_RASPRINTER, GFX_VIEW_HIGHRES, true},  // monochrome high resolution (the recording DC has 2 colours or fewer)
  };
  for (const Case& c : cases) {
    HDC dc = plat::test::CreateRecordingDC();
    PBCContext* pbc = PBCCreate(nullptr, dc, nullptr, 0);
    GfxView view;
    view.hDC = dc;
    view.pbc = pbc;
    view.technology = c.technology;
    view.flags3 = c.flags3;
    const bool mono = GetDeviceCaps(dc, NUMCOLORS) <= 2;
    // Drops the calls made during setup, so that the counts cover only the fill.
    plat::test::ClearGdiTrace(dc);
    const RECT rc{0, 300, 300, 0};
    GradientFill(&view, &rc, PBCExplicit(RGB(255, 0, 0)), PBCExplicit(RGB(0, 0, 255)), 64, 29);
    const auto t = plat::test::GdiTrace(dc);
    const auto n = [&](const char* p) {
      return std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(p, 0) == 0; });
    };
    // The last case expects dithering only if the recording DC reports two colours or fewer, and
    // bands otherwise. The other cases do not depend on the colour count.
    const bool expectDither = c.dithered && (c.flags3 != GFX_VIEW_HIGHRES || mono);
    if (expectDither) {
      EXPECT_EQ(n("RoundRect"), 0) << int(c.technology);
      EXPECT_GE(n("StretchBlt"), 1) << int(c.technology);
    } else {
      // One call per band: the 64 passed to GradientFill comes out as 64 bands.
      EXPECT_EQ(n("RoundRect"), 64) << int(c.technology);
      EXPECT_EQ(n("StretchBlt"), 0) << int(c.technology);
    }
    PBCDestroy(pbc);
    DeleteDC(dc);
  }
}

}  // namespace
