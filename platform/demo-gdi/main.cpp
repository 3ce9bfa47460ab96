// Draws one screen of every primitive, brush, raster operation and a few faces into a
// 1024 x 768 memory DC and writes it as a PNG: platform-demo-gdi OUT.png
#include <cstdio>
#include <cstring>
#include <string>

#include "win/gdi.h"
#include "win/test_gdi.h"

namespace {

// Draws fixed test panels from top to bottom of one memory bitmap and saves the result as a PNG.
// main creates the bitmap, clears it to white and passes its DC through the panel functions.
// Colours, background mode and other attributes set in one panel stay in that shared DC, so a
// panel sets what it relies on. Pens, brushes and fonts follow one cycle: create, select, draw,
// select something else, delete, because GDI cannot properly delete an object still selected into
// a DC.
void Label(HDC dc, int x, int y, const char* text) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOut(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void Primitives(HDC dc) {
  Label(dc, 10, 4, "Lines, pens and shapes");
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  // Only odd i uses OPAQUE, so the gaps of PS_DASH and PS_DASHDOT are filled with the pink
  // background colour while the other styles leave theirs untouched.
  for (int i = 0; i < 5; ++i) {
    HPEN p = CreatePen(styles[i], 1, RGB(0, 0, 160));
    HGDIOBJ old = SelectObject(dc, p);
    SetBkColor(dc, RGB(255, 220, 220));
    SetBkMode(dc, i % 2 ? OPAQUE : TRANSPARENT);
    MoveTo(dc, 10, 26 + i * 8);
    LineTo(dc, 200, 26 + i * 8);
    SelectObject(dc, old);
    DeleteObject(p);
  }
  POINT zig[] = {{10, 80}, {40, 110}, {70, 80}, {100, 110}, {130, 80}, {160, 110}, {190, 80}};
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 128, 0));
  HGDIOBJ oldPen = SelectObject(dc, wide);
  Polyline(dc, zig, 7);
  SelectObject(dc, oldPen);
  DeleteObject(wide);

  HBRUSH fill = CreateSolidBrush(RGB(255, 200, 0));
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Rectangle(dc, 220, 20, 290, 70);
  RoundRect(dc, 300, 20, 370, 70, 20, 20);
  Ellipse(dc, 380, 20, 450, 70);
  // Arcs run counterclockwise from the first radial point to the second. Here the centre is (495,
  // 45), so the curve goes from the right edge to the top, a quarter of the ellipse.
  Arc(dc, 460, 20, 530, 70, 530, 45, 495, 20);
  Chord(dc, 540, 20, 610, 70, 610, 45, 540, 45);
  Pie(dc, 620, 20, 690, 70, 690, 45, 655, 20);
  HPEN frame = CreatePen(PS_INSIDEFRAME, 6, RGB(128, 0, 128));
  SelectObject(dc, frame);
  Ellipse(dc, 700, 20, 770, 70);
  // Selecting a stock pen releases frame for deletion; stock objects themselves need no cleanup.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(frame);
  POINT star[] = {{830, 20}, {850, 75}, {800, 40}, {860, 40}, {810, 75}};
  // The star's edges cross each other: ALTERNATE leaves the centre unfilled, and WINDING fills it
  // in the copy drawn 80 units to the right.
  SetPolyFillMode(dc, ALTERNATE);
  Polygon(dc, star, 5);
  for (POINT& p : star)
    p.x = static_cast<int16_t>(p.x + 80);
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  SelectObject(dc, oldBrush);
  DeleteObject(fill);
  Label(dc, 220, 74, "Rectangle RoundRect Ellipse Arc Chord Pie InsideFrame Alternate Winding");
}

void Brushes(HDC dc) {
  Label(dc, 10, 124, "Hatches, patterns, regions");
  for (int h = 0; h < 6; ++h) {
    HBRUSH b = CreateHatchBrush(h, RGB(0, 0, 200));
    RECT r{static_cast<int16_t>(10 + h * 60), 144, static_cast<int16_t>(60 + h * 60), 194};
    SetBkColor(dc, RGB(230, 230, 255));
    SetBkMode(dc, OPAQUE);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  uint8_t bits[16];
  // Each row takes two bytes because bitmap rows are word-aligned; the second is padding. The
  // shifts give 0x81, 0x40, 0x20, 0x10 and then repeat for rows 4 to 7.
  for (int i = 0; i < 8; ++i)
    bits[2 * i] = static_cast<uint8_t>(0x81 >> (i % 4)), bits[2 * i + 1] = 0;
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH pb = CreatePatternBrush(pat);
  // A monochrome pattern takes its colours from the DC: 0 bits use the text colour, 1 bits the
  // background colour, so both are set before filling.
  SetTextColor(dc, RGB(200, 0, 0));
  SetBkColor(dc, RGB(255, 255, 200));
  RECT r{380, 144, 450, 194};
  FillRect(dc, &r, pb);
  DeleteObject(pb);
  DeleteObject(pat);
  // c starts empty because CombineRgn needs an existing destination region. The XOR keeps what
  // lies in exactly one shape, leaving a hole where they overlap.
  HRGN a = CreateEllipticRgn(470, 140, 540, 198), b = CreateRectRgn(500, 150, 580, 190), c = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(c, a, b, RGN_XOR);
  HBRUSH g = CreateSolidBrush(RGB(0, 160, 120));
  FillRgn(dc, c, g);
  FrameRgn(dc, c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  DeleteObject(g);
  // a clipped drawing
  SaveDC(dc);
  HRGN clip = CreateEllipticRgn(600, 140, 700, 198);
  SelectClipRgn(dc, clip);
  // Twelve strips of 9 units span x 600 to 708, past the clip ellipse's right edge at 700, so the
  // ellipse is covered completely.
  for (int i = 0; i < 12; ++i) {
    HBRUSH s = CreateSolidBrush(RGB(i * 20, 100, 255 - i * 20));
    RECT rr{static_cast<int16_t>(600 + i * 9), 140, static_cast<int16_t>(609 + i * 9), 198};
    FillRect(dc, &rr, s);
    DeleteObject(s);
  }
  // -1 pops the latest saved state, which removes the clip region before the next panel draws.
  RestoreDC(dc, -1);
  for (HRGN h : {a, b, c, clip})
    DeleteObject(h);
}

void RasterOps(HDC dc) {
  Label(dc, 10, 204, "The 16 binary modes over a gradient (pen red)");
  for (int m = 1; m <= 16; ++m) {
    int x = 10 + (m - 1) * 62;
    for (int i = 0; i < 56; ++i) {
      HPEN p = CreatePen(PS_SOLID, 1, RGB(i * 4, i * 4, 255 - i * 4));
      HGDIOBJ old = SelectObject(dc, p);
      MoveTo(dc, x + i, 224);
      LineTo(dc, x + i, 264);
      SelectObject(dc, old);
      DeleteObject(p);
    }
    HPEN red = CreatePen(PS_SOLID, 8, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // The mode changes only after the gradient is drawn, and R2_COPYPEN is put back afterwards;
    // otherwise the next column's gradient would be combined with what lies below it.
    SetROP2(dc, m);
    MoveTo(dc, x + 4, 244);
    LineTo(dc, x + 52, 244);
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, old);
    DeleteObject(red);
    char n[4];
    std::snprintf(n, sizeof n, "%d", m);
    Label(dc, x + 20, 266, n);
  }
  Label(dc, 10, 284, "All 256 ternary codes (source: circle, pattern: hatch, destination: stripes)");
  HDC src = CreateCompatibleDC(dc);
  // Made compatible with dc, not src: a new memory DC holds a monochrome bitmap, so src would give
  // a monochrome one.
  HBITMAP sb = CreateCompatibleBitmap(dc, 24, 24);
  HGDIOBJ oldSb = SelectObject(src, sb);
  PatBlt(src, 0, 0, 24, 24, WHITENESS);
  SelectObject(src, GetStockObject(BLACK_BRUSH));
  Ellipse(src, 2, 2, 22, 22);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
  HGDIOBJ oldB = SelectObject(dc, hatch);
  SetBkColor(dc, RGB(255, 255, 0));
  // The codes fill 8 rows of 32 cells. Code 255 lands in column 31, row 7, at x = 971, y = 500.
  for (int code = 0; code < 256; ++code) {
    int x = 10 + (code % 32) * 31, y = 304 + (code / 32) * 28;
    RECT d1{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 12), static_cast<int16_t>(y + 24)};
    RECT d2{static_cast<int16_t>(x + 12), static_cast<int16_t>(y), static_cast<int16_t>(x + 24), static_cast<int16_t>(y + 24)};
    FillRect(dc, &d1, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &d2, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The operation index occupies bits 16 to 23. Code 0xCC becomes 0x00CC0000, the same index as
    // SRCCOPY (0x00CC0020) with a zero low word.
    BitBlt(dc, x, y, 24, 24, src, 0, 0, static_cast<DWORD>(code) << 16);
  }
  SelectObject(dc, oldB);
  DeleteObject(hatch);
  SelectObject(src, oldSb);
  DeleteObject(sb);
  DeleteDC(src);
}

void ImagesAndText(HDC dc) {
  Label(dc, 10, 534, "DIBs stretched (4-bit table), metafile played, faces");
  // A 40-byte header followed by 16 colour entries of 4 bytes. Zeroing leaves compression at
  // BI_RGB and the colour count at 0, meaning the full 16 entries.
  uint8_t info[40 + 64] = {};
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info);
  h->biSize = 40, h->biWidth = 4, h->biHeight = 4, h->biPlanes = 1, h->biBitCount = 4;
  const uint8_t table[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // The table is in red, green, blue order but DIB entries store blue first, so entry 1, {128, 0,
  // 0}, is written as 0, 0, 128.
  for (int i = 0; i < 16; ++i) {
    info[40 + i * 4] = table[i][2];
    info[40 + i * 4 + 1] = table[i][1];
    info[40 + i * 4 + 2] = table[i][0];
  }
  // Four 4-bit pixels need 2 bytes, padded to a 4-byte row. A positive height means bottom-up, so
  // indexes 0 to 3 form the bottom row.
  uint8_t bits[16] = {0x01, 0x23, 0, 0, 0x45, 0x67, 0, 0, 0x89, 0xAB, 0, 0, 0xCD, 0xEF, 0, 0};
  StretchDIBits(dc, 10, 554, 160, 160, 0, 0, 4, 4, bits, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS,
                SRCCOPY);
  // a small picture recorded into a metafile and played twice at two sizes
  HDC rec = CreateMetaFile(nullptr);
  // The recorded 100 x 100 window maps onto the viewport chosen at playback, making the picture 60
  // and then 120 pixels wide.
  SetWindowExt(rec, 100, 100);
  HBRUSH blue = CreateSolidBrush(RGB(0, 90, 200));
  SelectObject(rec, blue);
  Ellipse(rec, 0, 0, 100, 100);
  SelectObject(rec, GetStockObject(WHITE_BRUSH));
  Rectangle(rec, 30, 30, 70, 70);
  HMETAFILE mf = CloseMetaFile(rec);
  DeleteObject(blue);
  for (int i = 0; i < 2; ++i) {
    int level = SaveDC(dc);
    // This must precede SetViewportExt, which has no effect in fixed mapping modes such as
    // MM_TEXT.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, 190 + i * 130, 554);
    SetViewportExt(dc, 60 + i * 60, 60 + i * 60);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, level);
  }
  DeleteMetaFile(mf);
  const char* faces[] = {"Helv", "Tms Rmn", "Courier", "Arial", "Times New Roman", "Symbol"};
  for (int i = 0; i < 6; ++i) {
    // A negative height asks for character height rather than cell height. Odd entries are bold
    // and only Courier is italic.
    HFONT f = CreateFont(-20, 0, 0, 0, i % 2 ? FW_BOLD : FW_NORMAL, i == 2, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, faces[i]);
    HGDIOBJ old = SelectObject(dc, f);
    std::string s = std::string(faces[i]) + ": The quick brown fox 0123";
    Label(dc, 460, 554 + i * 28, s.c_str());
    SelectObject(dc, old);
    DeleteObject(f);
  }
  // Angles are in tenths of a degree, so 900 makes the text run upward from its start point.
  HFONT rot = CreateFont(-16, 0, 900, 900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  HGDIOBJ old = SelectObject(dc, rot);
  Label(dc, 990, 740, "Escapement 90");
  SelectObject(dc, old);
  DeleteObject(rot);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: platform-demo-gdi OUT.png\n");
    return 2;
  }
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Taken from the screen DC for its colour format, since the fresh memory DC would yield a
  // monochrome bitmap.
  HBITMAP bm = CreateCompatibleBitmap(screen, 1024, 768);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bm);
  PatBlt(dc, 0, 0, 1024, 768, WHITENESS);
  Primitives(dc);
  Brushes(dc);
  RasterOps(dc);
  ImagesAndText(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The bitmap is out of its DC by now and is freed whether or not the write succeeds.
  bool ok = plat::test::WriteBitmapPng(bm, argv[1]);
  DeleteObject(bm);
  if (!ok) {
    std::fprintf(stderr, "platform-demo-gdi: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
