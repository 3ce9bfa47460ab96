// Small helpers for the GDI tests: a colour memory DC and pixel access.
#pragma once

#include <cstdint>
#include <vector>

#include "win/gdi.h"
#include "win/test_gdi.h"

// Owns a memory DC with a w x h bitmap selected into it, filled with one colour on construction.
// Tests draw through dc and read the result back from bm with Pixels or At. The destructor
// reselects the old bitmap first, because GDI does not delete a bitmap that is still selected into
// a DC.
struct MemDC {
  HDC dc = 0;
  HBITMAP bm = 0;
  HBITMAP old = 0;
  int w = 0, h = 0;
  MemDC(int width, int height, bool mono = false, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height) {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    Clear(fill);
  }
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  void Clear(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    int mode = GetMapMode(dc);
    POINT wo, vo;
    SIZE we, ve;
    GetWindowOrgEx(dc, &wo);
    GetViewportOrgEx(dc, &vo);
    GetWindowExtEx(dc, &we);
    GetViewportExtEx(dc, &ve);
    // The fill must cover the bitmap whatever mapping or clip region a test has set, so both are
    // reset between SaveDC and RestoreDC.
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrg(dc, 0, 0);
    SetViewportOrg(dc, 0, 0);
    SelectClipRgn(dc, 0);
    FillRect(dc, &r, b);
    RestoreDC(dc, -1);
    (void)mode;
    DeleteObject(b);
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> px;
    int ww, hh;
    plat::test::BitmapPixels(bm, px, ww, hh);
    return px;
  }
  // Fetches the whole bitmap on each call. With w = 10, At(3, 2) reads element 23.
  uint32_t At(int x, int y) const { return Pixels()[static_cast<size_t>(y) * w + x]; }  // 0x00RRGGBB
};

// Pixel colour as 0x00RRGGBB from a COLORREF.
inline uint32_t Px(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
