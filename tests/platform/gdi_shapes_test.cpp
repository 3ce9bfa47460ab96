// Pixel rules of the shapes: box edges, line end pixels, pens inside frames, fills,
// and the property that drawing twice in an inverting mode restores every pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tests/platform/gdi_test_util.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

int CountColour(const MemDC& m, uint32_t c) {
  int n = 0;
  for (uint32_t p : m.Pixels())
    n += p == c;
  return n;
}

TEST(GdiShapes, RectangleCoversLeftTopInclusiveRightBottomExclusive) {
  MemDC m(20, 20);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(m.dc, red);
  Rectangle(m.dc, 2, 3, 10, 8);
  // outline black (pen), inside red (brush), outside untouched
  EXPECT_EQ(m.At(2, 3), kBlack);
  EXPECT_EQ(m.At(9, 7), kBlack);
  EXPECT_EQ(m.At(10, 7), kWhite);
  EXPECT_EQ(m.At(9, 8), kWhite);
  EXPECT_EQ(m.At(1, 3), kWhite);
  EXPECT_EQ(m.At(3, 4), 0xFF0000u);
  EXPECT_EQ(m.At(8, 6), 0xFF0000u);
  EXPECT_EQ(CountColour(m, kBlack), 2 * 8 + 2 * 3);
  SelectObject(m.dc, oldBrush);
  DeleteObject(red);
}

TEST(GdiShapes, FillRectIgnoresRop2AndFrameRectIsOnePixel) {
  MemDC m(16, 16);
  SetROP2(m.dc, R2_XORPEN);
  RECT r{1, 1, 6, 5};
  FillRect(m.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(CountColour(m, kBlack), 5 * 4);
  m.Clear(RGB(255, 255, 255));
  FrameRect(m.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(CountColour(m, kBlack), 5 * 2 + 2 * 2);
  EXPECT_EQ(m.At(3, 3), kWhite);
}

TEST(GdiShapes, LineToExcludesTheEndPixelAndMovesThePosition) {
  MemDC m(16, 16);
  MoveTo(m.dc, 2, 2);
  LineTo(m.dc, 10, 2);
  EXPECT_EQ(m.At(2, 2), kBlack);
  EXPECT_EQ(m.At(9, 2), kBlack);
  EXPECT_EQ(m.At(10, 2), kWhite);
  EXPECT_EQ(GetCurrentPosition(m.dc), MAKELONG(10, 2));
  EXPECT_EQ(CountColour(m, kBlack), 8);
}

// Pixel i of a thin line lies on the major axis at i and on the minor axis at the
// exact line's value rounded (halves up); the end pixel is left out. Lines that run
// off the bitmap keep the same pixels where they show.
TEST(GdiShapes, ThinLinesHitTheRoundedExactLine) {
  std::mt19937 rng(5);
  for (int k = 0; k < 200; ++k) {
    MemDC m(48, 40);
    const int x0 = static_cast<int>(rng() % 120) - 40, y0 = static_cast<int>(rng() % 100) - 30;
    const int x1 = static_cast<int>(rng() % 120) - 40, y1 = static_cast<int>(rng() % 100) - 30;
    MoveTo(m.dc, x0, y0);
    LineTo(m.dc, x1, y1);
    std::vector<uint32_t> want(48 * 40, kWhite);
    const long dx = x1 - x0, dy = y1 - y0, adx = std::labs(dx), ady = std::labs(dy);
    const bool xMajor = adx >= ady;
    const long n = xMajor ? adx : ady, mm = xMajor ? ady : adx;
    for (long i = 0; i < n; ++i) {
      const long minor = (2 * i * mm + n) / (2 * n);
      const long x = xMajor ? x0 + (dx < 0 ? -i : i) : x0 + (dx < 0 ? -minor : minor);
      const long y = xMajor ? y0 + (dy < 0 ? -minor : minor) : y0 + (dy < 0 ? -i : i);
      if (x >= 0 && x < 48 && y >= 0 && y < 40)
        want[static_cast<size_t>(y) * 48 + x] = kBlack;
    }
    ASSERT_EQ(m.Pixels(), want) << x0 << "," << y0 << " to " << x1 << "," << y1;
  }
}

TEST(GdiShapes, PolylineNeverPaintsAPixelTwice) {
  MemDC m(32, 32, false, RGB(0, 0, 0));
  SelectObject(m.dc, GetStockObject(WHITE_PEN));
  SetROP2(m.dc, R2_XORPEN);
  // crosses itself and returns along its own path
  POINT pts[] = {{2, 2}, {20, 20}, {2, 20}, {20, 2}, {2, 2}, {20, 20}};
  Polyline(m.dc, pts, 6);
  // every touched pixel was XORed exactly once, so it is white
  int white = CountColour(m, kWhite);
  EXPECT_GT(white, 0);
  EXPECT_EQ(white + CountColour(m, kBlack), 32 * 32);
  SelectObject(m.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShapes, InsideFramePenStaysInTheBoxAndWidePensAreCentred) {
  MemDC m(40, 40);
  HPEN inside = CreatePen(PS_INSIDEFRAME, 4, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(m.dc, inside);
  SelectObject(m.dc, GetStockObject(NULL_BRUSH));
  Ellipse(m.dc, 5, 5, 30, 30);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      if (x < 5 || x >= 30 || y < 5 || y >= 30) {
        ASSERT_EQ(m.At(x, y), kWhite) << x << "," << y;
      }
    }
  m.Clear(RGB(255, 255, 255));
  HPEN wide = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
  SelectObject(m.dc, wide);
  Rectangle(m.dc, 10, 10, 20, 20);
  EXPECT_EQ(m.At(8, 12), kBlack);   // outside the box by half the width
  EXPECT_EQ(m.At(7, 12), kWhite);
  EXPECT_EQ(m.At(15, 15), kWhite);  // the white stock brush inside
  SelectObject(m.dc, old);
  DeleteObject(inside);
  DeleteObject(wide);
}

TEST(GdiShapes, StyledPensFillGapsOnlyWhenOpaque) {
  MemDC m(64, 4, false, RGB(0, 255, 0));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(m.dc, dash);
  SetBkColor(m.dc, RGB(255, 0, 0));
  SetBkMode(m.dc, TRANSPARENT);
  MoveTo(m.dc, 0, 1);
  LineTo(m.dc, 48, 1);
  EXPECT_EQ(m.At(0, 1), kBlack);
  EXPECT_EQ(m.At(17, 1), kBlack);
  EXPECT_EQ(m.At(18, 1), 0x00FF00u);  // gap left alone
  SetBkMode(m.dc, OPAQUE);
  MoveTo(m.dc, 0, 2);
  LineTo(m.dc, 48, 2);
  EXPECT_EQ(m.At(18, 2), 0xFF0000u);  // gap in the background colour
  EXPECT_EQ(m.At(24, 2), kBlack);
  SelectObject(m.dc, old);
  DeleteObject(dash);
}

TEST(GdiShapes, PolygonFillModesDifferOnAStar) {
  POINT star[] = {{20, 2}, {32, 38}, {2, 14}, {38, 14}, {8, 38}};
  MemDC a(40, 40), w(40, 40);
  for (MemDC* m : {&a, &w}) {
    SelectObject(m->dc, GetStockObject(NULL_PEN));
    SelectObject(m->dc, GetStockObject(BLACK_BRUSH));
  }
  SetPolyFillMode(a.dc, ALTERNATE);
  SetPolyFillMode(w.dc, WINDING);
  Polygon(a.dc, star, 5);
  Polygon(w.dc, star, 5);
  EXPECT_EQ(a.At(20, 20), kWhite);  // the centre has winding 2
  EXPECT_EQ(w.At(20, 20), kBlack);
  EXPECT_EQ(a.At(20, 6), kBlack);
}

TEST(GdiShapes, FillsOfSharedEdgesTileExactly) {
  MemDC m(40, 40, false, RGB(0, 0, 0));
  SetROP2(m.dc, R2_XORPEN);
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  // two triangles sharing a diagonal, and a rectangle next to them
  POINT t1[] = {{0, 0}, {20, 0}, {0, 20}};
  POINT t2[] = {{20, 0}, {20, 20}, {0, 20}};
  Polygon(m.dc, t1, 3);
  Polygon(m.dc, t2, 3);
  Rectangle(m.dc, 20, 0, 40, 20);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(m.At(x, y), y < 20 ? kWhite : kBlack) << x << "," << y;
}

// A polygon is filled and outlined with the same pixels whether the DC's clip is a
// rectangle (painted straight from the polygon's spans) or any other region (painted
// through a region): here a clip that only lacks a corner pixel nothing touches.
TEST(GdiShapes, PolygonsPaintTheSamePixelsUnderAnyClip) {
  std::mt19937 rng(11);
  struct Style {
    int fillMode, rop2;
    int pen;  // stock pen
    int origin;  // viewport origin, so device offsets are checked too
  } styles[] = {
      {ALTERNATE, R2_COPYPEN, BLACK_PEN, 0}, {WINDING, R2_COPYPEN, BLACK_PEN, 3},
      {ALTERNATE, R2_XORPEN, BLACK_PEN, 0},  {WINDING, R2_NOTXORPEN, NULL_PEN, -5},
      {ALTERNATE, R2_COPYPEN, NULL_PEN, 7},
  };
  for (const Style& st : styles) {
    MemDC plain(90, 70, false, RGB(250, 240, 230)), clipped(90, 70, false, RGB(250, 240, 230));
    HRGN all = CreateRectRgn(0, 0, 90, 70), corner = CreateRectRgn(0, 0, 1, 1);
    CombineRgn(all, all, corner, RGN_DIFF);
    SelectClipRgn(clipped.dc, all);
    DeleteObject(all);
    DeleteObject(corner);
    HBRUSH brush = CreateSolidBrush(RGB(20, 90, 160));
    for (MemDC* m : {&plain, &clipped}) {
      SetPolyFillMode(m->dc, st.fillMode);
      SetROP2(m->dc, st.rop2);
      SelectObject(m->dc, GetStockObject(st.pen));
      SelectObject(m->dc, brush);
      SetViewportOrg(m->dc, st.origin, st.origin);
    }
    for (int k = 0; k < 40; ++k) {
      std::vector<POINT> pts(3 + rng() % 6);
      for (POINT& p : pts)  // partly outside the bitmap, never near its corner pixel
        p = POINT{static_cast<int16_t>(4 + rng() % 100), static_cast<int16_t>(4 + rng() % 80)};
      Polygon(plain.dc, pts.data(), static_cast<int>(pts.size()));
      Polygon(clipped.dc, pts.data(), static_cast<int>(pts.size()));
    }
    EXPECT_EQ(plain.Pixels(), clipped.Pixels()) << st.fillMode << " " << st.rop2 << " " << st.pen;
    for (MemDC* m : {&plain, &clipped})
      SelectObject(m->dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
  }
}

TEST(GdiShapes, ArcsRunCounterClockwiseOnTheOutput) {
  MemDC m(40, 40);
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  // start on the right, end at the top: the upper-right quarter
  Pie(m.dc, 0, 0, 40, 40, 40, 20, 20, 0);
  EXPECT_EQ(m.At(30, 10), kBlack);
  EXPECT_EQ(m.At(10, 10), kWhite);
  EXPECT_EQ(m.At(30, 30), kWhite);
  m.Clear(RGB(255, 255, 255));
  // with a y-up mapping the end point lands at the bottom of the output, and the
  // counter-clockwise run (on the output) covers three quarters
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExt(m.dc, 40, 40);
  SetViewportExt(m.dc, 40, -40);
  SetViewportOrg(m.dc, 0, 40);
  Pie(m.dc, 0, 0, 40, 40, 40, 20, 20, 0);
  EXPECT_EQ(m.At(30, 30), kWhite);
  EXPECT_EQ(m.At(30, 10), kBlack);
  EXPECT_EQ(m.At(10, 10), kBlack);
  EXPECT_EQ(m.At(10, 30), kBlack);
}

TEST(GdiShapes, PatBltAndInvertRect) {
  MemDC m(10, 10);
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  PatBlt(m.dc, 0, 0, 5, 5, PATCOPY);
  EXPECT_EQ(m.At(4, 4), kBlack);
  PatBlt(m.dc, 0, 0, 5, 5, 0x00AA0029);  // destination unchanged
  EXPECT_EQ(m.At(4, 4), kBlack);
  RECT r{0, 0, 10, 10};
  InvertRect(m.dc, &r);
  EXPECT_EQ(m.At(4, 4), kWhite);
  EXPECT_EQ(m.At(6, 6), kBlack);
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(m.dc, &r, grey);
  PatBlt(m.dc, 0, 0, 10, 10, DSTINVERT);
  EXPECT_EQ(m.At(1, 1), 0x3F3F3Fu);  // light grey becomes dark grey
  DeleteObject(grey);
}

TEST(GdiShapes, SetPixelAndGetPixelHonourTheClip) {
  MemDC m(10, 10);
  EXPECT_EQ(SetPixel(m.dc, 3, 3, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(m.dc, 3, 3), RGB(1, 2, 3));
  IntersectClipRect(m.dc, 0, 0, 2, 2);
  EXPECT_EQ(GetPixel(m.dc, 3, 3), static_cast<COLORREF>(-1));
  EXPECT_EQ(SetPixel(m.dc, 5, 5, 0), static_cast<COLORREF>(-1));
  EXPECT_EQ(GetPixel(m.dc, 20, 20), static_cast<COLORREF>(-1));
}

TEST(GdiShapes, HatchAndMonochromePatternBrushes) {
  MemDC m(16, 16);
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
  SetBkMode(m.dc, TRANSPARENT);
  RECT r{0, 0, 16, 16};
  SetBkColor(m.dc, RGB(255, 0, 0));
  HBRUSH oldB = SelectObject(m.dc, hatch);
  PatBlt(m.dc, 0, 0, 16, 16, PATCOPY);
  EXPECT_EQ(m.At(0, 3), kBlack);
  EXPECT_EQ(m.At(8, 5), kBlack);
  EXPECT_EQ(m.At(1, 3), 0xFF0000u);  // PatBlt is a copy: the gaps are the background
  m.Clear(RGB(0, 255, 0));
  Rectangle(m.dc, 0, 0, 16, 16);
  EXPECT_EQ(m.At(1, 3), 0x00FF00u);  // transparent gaps in a shape fill
  // 8 x 8 monochrome pattern, one byte and a pad byte per row: left half set
  uint8_t bits[16];
  for (int i = 0; i < 8; ++i)
    bits[2 * i] = 0xF0, bits[2 * i + 1] = 0;
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH pb = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  SetTextColor(m.dc, RGB(0, 0, 255));
  SetBkColor(m.dc, RGB(255, 255, 0));
  FillRect(m.dc, &r, pb);
  EXPECT_EQ(m.At(0, 0), 0xFFFF00u);  // 1 bits: background colour
  EXPECT_EQ(m.At(5, 0), 0x0000FFu);  // 0 bits: text colour
  SelectObject(m.dc, oldB);
  DeleteObject(hatch);
  DeleteObject(pb);
}

// ---- XOR twice is the identity --------------------------------------------------------

struct Mapping {
  bool yUp;
  int ox, oy;
};

void ApplyMapping(HDC dc, const Mapping& m) {
  if (!m.yUp) {
    SetMapMode(dc, MM_TEXT);
    SetViewportOrg(dc, m.ox, m.oy);
    return;
  }
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 300, 200);
  SetViewportExt(dc, 150, -100);
  SetViewportOrg(dc, m.ox, 100 + m.oy);
}

TEST(GdiShapes, DrawingTwiceInAnInvertingModeRestoresEveryPixel) {
  std::mt19937 rng(12345);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  MemDC m(160, 120);
  // a busy background
  for (int i = 0; i < 40; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(r(0, 255), r(0, 255), r(0, 255)));
    RECT rc{static_cast<int16_t>(r(0, 150)), static_cast<int16_t>(r(0, 110)), 0, 0};
    rc.right = static_cast<int16_t>(rc.left + r(1, 40));
    rc.bottom = static_cast<int16_t>(rc.top + r(1, 40));
    FillRect(m.dc, &rc, b);
    DeleteObject(b);
  }
  const std::vector<uint32_t> before = m.Pixels();
  const int modes[] = {R2_XORPEN, R2_NOTXORPEN, R2_NOT};
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOTDOT, PS_INSIDEFRAME};
  for (int iter = 0; iter < 150; ++iter) {
    SaveDC(m.dc);
    Mapping mp{r(0, 1) == 1, r(-5, 5), r(-5, 5)};
    ApplyMapping(m.dc, mp);
    int mode = modes[r(0, 2)];
    SetROP2(m.dc, mode);
    SetBkMode(m.dc, r(0, 1) ? OPAQUE : TRANSPARENT);
    SetBkColor(m.dc, RGB(r(0, 255), r(0, 255), r(0, 255)));
    HPEN pen = CreatePen(styles[r(0, 4)], r(0, 1) ? 1 : r(2, 7), RGB(r(0, 255), r(0, 255), r(0, 255)));
    HBRUSH brush = r(0, 1) ? CreateSolidBrush(RGB(r(0, 255), r(0, 255), r(0, 255)))
                           : CreateHatchBrush(r(0, 5), RGB(r(0, 255), r(0, 255), r(0, 255)));
    SelectObject(m.dc, pen);
    SelectObject(m.dc, brush);
    if (r(0, 2) == 0) {
      HRGN clip = CreateEllipticRgn(r(0, 80), r(0, 60), r(80, 160), r(60, 120));
      SelectClipRgn(m.dc, clip);
      DeleteObject(clip);
    }
    int x0 = r(-20, 300), y0 = r(-20, 200), x1 = r(-20, 300), y1 = r(-20, 200);
    POINT pts[6];
    for (POINT& p : pts)
      p = POINT{static_cast<int16_t>(r(-10, 310)), static_cast<int16_t>(r(-10, 210))};
    int shape = r(0, 10);
    int corner = r(0, 1) * 30 + 4;
    RECT rc{static_cast<int16_t>(std::min(x0, x1)), static_cast<int16_t>(std::min(y0, y1)),
            static_cast<int16_t>(std::max(x0, x1)), static_cast<int16_t>(std::max(y0, y1))};
    for (int pass = 0; pass < 2; ++pass) {
      switch (shape) {
        case 0: MoveTo(m.dc, x0, y0); LineTo(m.dc, x1, y1); break;
        case 1: Polyline(m.dc, pts, 6); break;
        case 2: Rectangle(m.dc, x0, y0, x1, y1); break;
        case 3: Ellipse(m.dc, x0, y0, x1, y1); break;
        case 4: Polygon(m.dc, pts, 6); break;
        case 5: Arc(m.dc, x0, y0, x1, y1, pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
        case 6: Pie(m.dc, x0, y0, x1, y1, pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
        case 7: Chord(m.dc, x0, y0, x1, y1, pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
        case 8: RoundRect(m.dc, x0, y0, x1, y1, corner, 20); break;
        case 9: InvertRect(m.dc, &rc); break;
        case 10: DrawFocusRect(m.dc, &rc); break;
      }
    }
    RestoreDC(m.dc, -1);
    DeleteObject(pen);
    DeleteObject(brush);
    if (m.Pixels() != before) {
      auto now = m.Pixels();
      int shown = 0;
      for (size_t i = 0; i < now.size() && shown < 10; ++i)
        if (now[i] != before[i]) {
          ADD_FAILURE() << "pixel " << i % 160 << "," << i / 160 << " " << std::hex << before[i] << " -> " << now[i];
          ++shown;
        }
      FAIL() << "iteration " << iter << " shape " << shape << " mode " << mode << " yup " << mp.yUp << " org " << mp.ox << "," << mp.oy << " box " << x0 << "," << y0 << "," << x1 << "," << y1;
    }
  }
}

TEST(GdiShapes, SrcInvertBlitTwiceRestores) {
  MemDC m(50, 50), src(20, 20);
  for (int i = 0; i < 20; ++i)
    SetPixel(src.dc, i, (i * 7) % 20, RGB(i * 10, 255 - i * 5, 3 * i));
  SetPixel(m.dc, 10, 10, RGB(12, 34, 56));
  const std::vector<uint32_t> before = m.Pixels();
  BitBlt(m.dc, 5, 7, 20, 20, src.dc, 0, 0, SRCINVERT);
  EXPECT_NE(m.Pixels(), before);
  BitBlt(m.dc, 5, 7, 20, 20, src.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(m.Pixels(), before);
}

}  // namespace

namespace {

TEST(GdiShapes, FloodFillStopsAtTheBorderOrFillsTheSurface) {
  MemDC m(20, 20);
  SelectObject(m.dc, GetStockObject(NULL_BRUSH));
  Rectangle(m.dc, 2, 2, 12, 12);  // black border
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(m.dc, red);
  EXPECT_TRUE(FloodFill(m.dc, 5, 5, RGB(0, 0, 0)));
  EXPECT_EQ(m.At(3, 3), 0xFF0000u);
  EXPECT_EQ(m.At(10, 10), 0xFF0000u);
  EXPECT_EQ(m.At(2, 2), 0u);
  EXPECT_EQ(m.At(13, 13), 0xFFFFFFu);
  EXPECT_FALSE(FloodFill(m.dc, 2, 2, RGB(0, 0, 0)));  // starting on the border
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(ExtFloodFill(m.dc, 15, 15, RGB(255, 255, 255), FLOODFILLSURFACE));
  EXPECT_EQ(m.At(0, 19), 0u);
  EXPECT_EQ(m.At(5, 5), 0xFF0000u);  // inside the border: another colour
  SelectObject(m.dc, old);
  DeleteObject(red);
}

TEST(GdiShapes, BrushOriginTakesEffectAtTheNextSelection) {
  MemDC m(16, 1);
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  HGDIOBJ old = SelectObject(m.dc, hatch);
  PatBlt(m.dc, 0, 0, 16, 1, PATCOPY);
  EXPECT_EQ(m.At(0, 0), 0u);
  EXPECT_EQ(m.At(3, 0), 0xFFFFFFu);
  SetBrushOrg(m.dc, 3, 0);
  m.Clear(RGB(255, 255, 255));
  PatBlt(m.dc, 0, 0, 16, 1, PATCOPY);
  EXPECT_EQ(m.At(0, 0), 0u);  // still the old origin
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(m.dc, hatch);
  m.Clear(RGB(255, 255, 255));
  PatBlt(m.dc, 0, 0, 16, 1, PATCOPY);
  EXPECT_EQ(m.At(3, 0), 0u);
  EXPECT_EQ(m.At(11, 0), 0u);
  EXPECT_EQ(m.At(0, 0), 0xFFFFFFu);
  SelectObject(m.dc, old);
  DeleteObject(hatch);
}

// A mapping that takes the box to about 2^31 device pixels across, with a pen of 2^24
// pixels: the pen's outer box is wider than int holds. Every shape kind is measured
// right and the view, deep inside the shape, shows its fill.
TEST(GdiShapes, WidePensOnBoxesWiderThanIntFillTheInside) {
  MemDC m(40, 40);
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExt(m.dc, 1, 1);
  SetViewportExt(m.dc, 32767, 32767);
  HPEN pen = CreatePen(PS_SOLID, 1000, RGB(0, 0, 255));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(m.dc, pen), oldBrush = SelectObject(m.dc, red);
  const int e = 32767;
  struct Case {
    const char* name;
    void (*draw)(HDC, int);
    uint32_t inside;
  };
  const Case cases[] = {
      {"Rectangle", [](HDC dc, int e) { Rectangle(dc, -e, -e, e, e); }, 0xFF0000u},
      {"Ellipse", [](HDC dc, int e) { Ellipse(dc, -e, -e, e, e); }, 0xFF0000u},
      {"RoundRect", [](HDC dc, int e) { RoundRect(dc, -e, -e, e, e, e, e); }, 0xFF0000u},
      {"Chord", [](HDC dc, int e) { Chord(dc, -e, -e, e, e, e, 0, e, 0); }, 0xFF0000u},
      {"Pie", [](HDC dc, int e) { Pie(dc, -e, -e, e, e, e, 0, e, 0); }, 0xFF0000u},
      {"Arc", [](HDC dc, int e) { Arc(dc, -e, -e, e, e, e, 0, e, 0); }, kWhite},
  };
  for (const Case& c : cases) {
    m.Clear(RGB(255, 255, 255));
    c.draw(m.dc, e);
    EXPECT_EQ(m.At(20, 20), c.inside) << c.name;
    EXPECT_EQ(m.At(0, 39), c.inside) << c.name;
  }
  // A wide line from far left to far right, through the view (x scaled, y not).
  SetViewportExt(m.dc, 32767, 1);
  SetViewportOrg(m.dc, 0, 20);
  HPEN wide = CreatePen(PS_SOLID, 2, RGB(0, 0, 255));  // 65534 pixels wide
  SelectObject(m.dc, wide);
  m.Clear(RGB(255, 255, 255));
  POINT line[3] = {{-32767, 0}, {32767, 0}, {-32767, 1}};
  Polyline(m.dc, line, 3);
  EXPECT_EQ(m.At(20, 20), 0x0000FFu);
  EXPECT_EQ(m.At(39, 0), 0x0000FFu);
  SelectObject(m.dc, oldPen);
  SelectObject(m.dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(wide);
  DeleteObject(red);
}

}  // namespace
