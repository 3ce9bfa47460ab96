// Draws every marker and bullet, every pen and brush style and every gradient style
// (dithered and banded) into graphics_demo.png in the test's working folder, for a
// person to look at; the test checks only that the picture was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "graphics/gradient.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

constexpr int kW = 1040, kH = 800;

TEST(GraphicsDemo, WritesThePicture) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, kW, kH);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT all{0, 0, kW, kH};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // y up, one unit per pixel.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, kW, kH);
  SetViewportExt(dc, kW, -kH);
  SetViewportOrg(dc, 0, kH);

  const COLORREF pal[6] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 30, 30), RGB(20, 120, 40), RGB(30, 60, 200),
                           RGB(240, 180, 0)};
  PBCContext* pbc = PBCCreate(nullptr, dc, pal, 6);
  ASSERT_NE(pbc, nullptr);
  MarkerPort* port = MarkerPortCreate(nullptr, dc, pbc);
  ASSERT_NE(port, nullptr);

  // Row 1: markers 1-10 and bullets 1-18 at 40 units, then turned by 30 degrees.
  MarkerPortSet(port, MARKER_PARAM_SIZE, MAKELONG(40, 40));
  for (int turn = 0; turn < 2; ++turn) {
    MarkerPortSet(port, MARKER_PARAM_ANGLE, turn * 300);
    const int16_t y = static_cast<int16_t>(kH - 40 - turn * 60);
    for (int m = 1; m <= MARKER_LAST; ++m)
      MarkerDraw(port, static_cast<uint8_t>(m), POINT{static_cast<int16_t>(30 + (m - 1) * 34), y}, 4);
    for (int b = 1; b <= BULLET_LAST; ++b)
      MarkerDrawBullet(port, static_cast<uint8_t>(b), POINT{static_cast<int16_t>(390 + (b - 1) * 34), y}, 2);
  }
  MarkerPortSet(port, MARKER_PARAM_ANGLE, 0);

  // Pen styles 1-9, thin and wide.
  for (int s = 1; s <= 9; ++s) {
    const int16_t y = static_cast<int16_t>(kH - 170 - (s - 1) * 14);
    PBCSetPen(pbc, static_cast<uint8_t>(s), 1, 0);
    MoveTo(dc, 20, y);
    LineTo(dc, 300, y);
    PBCSetPen(pbc, static_cast<uint8_t>(s), 4, 4);
    MoveTo(dc, 320, y);
    LineTo(dc, 600, y);
  }

  // Brush styles 1-16, black on yellow.
  PBCSetPen(pbc, PBC_PEN_SOLID, 1, 0);
  for (int s = 1; s <= 16; ++s) {
    const int16_t x = static_cast<int16_t>(620 + ((s - 1) % 8) * 50);
    const int16_t y = static_cast<int16_t>(kH - 170 - ((s - 1) / 8) * 60);
    PBCSetBrush(pbc, static_cast<uint8_t>(s), 0, 5);
    Rectangle(dc, x, y, x + 44, y - 50);
  }

  // Gradient styles 17-32: dithered (screen) above, banded (printer) below.
  GfxView view;
  view.hDC = dc;
  view.pbc = pbc;
  view.technology = DT_RASDISPLAY;
  for (int pass = 0; pass < 2; ++pass) {
    view.flags3 = pass == 0 ? GFX_VIEW_SCREENLIKE : GFX_VIEW_SCREENLIKE | GFX_VIEW_HIGHRES;
    for (int s = 17; s <= 32; ++s) {
      const int16_t x = static_cast<int16_t>(20 + (s - 17) * 63);
      const int16_t top = static_cast<int16_t>(kH - 330 - pass * 230);
      const RECT rc{x, top, static_cast<int16_t>(x + 58), static_cast<int16_t>(top - 200)};
      // The painter clips to the shape; here the shape is the rectangle.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
      GradientFill(&view, &rc, 4, 5, 64, static_cast<uint8_t>(s));
      RestoreDC(dc, saved);
      PBCReset(pbc);  // the DC's objects and colours changed behind the cache
    }
  }

  MarkerPortDestroy(port);
  PBCDestroy(pbc);
  SelectObject(dc, old);
  const std::string path = (std::filesystem::current_path() / "graphics_demo.png").string();
  ASSERT_TRUE(plat::test::WriteBitmapPng(bm, path));
  std::printf("demo picture: %s\n", path.c_str());
  EXPECT_TRUE(std::filesystem::exists(path));
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
