// The sysutils routines that draw: y-up fills, bitmap blits stepping out of the
// mapping, the window mapping, client rectangles and the "Helv" font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/gfxdebug.h"
#include "graphics/sysutils.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

constexpr int kSide = 64;

std::vector<std::string> g_messages;
void Capture(const char* text) { g_messages.emplace_back(text); }

class SysDraw : public ::testing::Test {
protected:
  void SetUp() override {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, kSide, kSide);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    const RECT all{0, 0, kSide, kSide};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // y up, two logical units per pixel.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 2 * kSide, 2 * kSide);
    SetViewportExt(dc, kSide, -kSide);
    SetViewportOrg(dc, 0, kSide);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  uint32_t At(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::test::BitmapPixels(bm, px, w, h);
    return px[static_cast<size_t>(y) * kSide + x];
  }
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
};

TEST_F(SysDraw, YUpFillAndFrame) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT up{20, 60, 60, 20};  // logical y-up: pixels 10-29 across, 34-53 down
  SysFillRect(dc, &up, red);
  EXPECT_EQ(At(10, 34), 0xFF0000u);
  EXPECT_EQ(At(29, 53), 0xFF0000u);
  EXPECT_EQ(At(30, 40), 0xFFFFFFu);
  EXPECT_EQ(At(15, 33), 0xFFFFFFu);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT frame{80, 120, 120, 80};
  SysFrameRect(dc, &frame, blue);
  EXPECT_EQ(At(40, 4), 0x0000FFu);
  EXPECT_EQ(At(50, 10), 0xFFFFFFu);
  DeleteObject(red);
  DeleteObject(blue);

  RECT r{0, 0, kSide, kSide};  // device -> logical, normalised to y-up
  SysDPtoLPRect(dc, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 128);
  EXPECT_EQ(r.top, 128);
  EXPECT_EQ(r.bottom, 0);
}

TEST_F(SysDraw, BlitsByFlags) {
  // An 8 x 8 bitmap: the left half black, the right half white.
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP src = CreateCompatibleBitmap(screen, 8, 8);
  HDC mem = CreateCompatibleDC(screen);
  DeleteDC(screen);
  HGDIOBJ o = SelectObject(mem, src);
  const RECT left{0, 0, 4, 8}, right{4, 0, 8, 8};
  FillRect(mem, &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(mem, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(mem, o);
  DeleteDC(mem);

  const RECT dest{0, 128, 16, 112};  // device (0, 0) to (8, 8)
  EXPECT_EQ(SysBlitBitmap(dc, src, nullptr, &dest, SYS_BLIT_COPY), 1);
  EXPECT_EQ(At(1, 1), 0x000000u);
  EXPECT_EQ(At(6, 6), 0xFFFFFFu);

  const RECT wide{32, 128, 96, 96};  // device (16, 0) to (48, 16): four times across, twice down
  SysBlitBitmap(dc, src, nullptr, &wide, SYS_BLIT_STRETCH | SYS_BLIT_NOTSRC);
  EXPECT_EQ(At(17, 2), 0xFFFFFFu);  // inverted black
  EXPECT_EQ(At(46, 14), 0x000000u);

  // Flag 4 inverts onto the destination; 4 and 0x40 together copy.
  SysBlitBitmap(dc, src, nullptr, &dest, SYS_BLIT_COPY | SYS_BLIT_INVERT);
  EXPECT_EQ(At(1, 1), 0x000000u);  // black ^ black
  EXPECT_EQ(At(6, 6), 0x000000u);  // white ^ white
  SysBlitBitmap(dc, src, nullptr, &dest, SYS_BLIT_COPY | SYS_BLIT_INVERT | SYS_BLIT_NOTSRC);
  EXPECT_EQ(At(6, 6), 0xFFFFFFu);

  // Neither blit flag: an internal check and nothing drawn; the mapping comes back.
  g_messages.clear();
  GfxSetDebugSink(Capture);
  const RECT elsewhere{64, 64, 80, 48};
  SysBlitBitmap(dc, src, nullptr, &elsewhere, SYS_BLIT_NOTSRC);
  GfxSetDebugSink(nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_NE(g_messages[0].find("sysutils, line 197"), std::string::npos);
  EXPECT_EQ(At(33, 33), 0xFFFFFFu);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  POINT p{128, 0};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 64);
  EXPECT_EQ(p.y, 64);

  // A source rectangle picks the part copied.
  const RECT half{4, 0, 8, 8};
  SysBlitBitmap(dc, src, &half, &wide, SYS_BLIT_STRETCH);
  EXPECT_EQ(At(17, 2), 0xFFFFFFu);
  DeleteObject(src);
}

TEST(SysFont, Helv) {
  HFONT f = SysCreateHelvFont();
  ASSERT_NE(f, 0);
  LOGFONT lf{};
  ASSERT_GT(GetObject(f, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, 11);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_STREQ(lf.lfFaceName, "Helv");
  DeleteObject(f);
}

TEST(SysWindow, MappingAndClientRectangles) {
  plat::test::StartHeadless(640, 480);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "SysUtilsTest";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND hwnd = CreateWindow("SysUtilsTest", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 120, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  RECT rc{};
  SysGetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.top, 120);
  EXPECT_EQ(rc.bottom, 0);
  EXPECT_EQ(rc.right, 200);
  SysGetClientScreenRect(hwnd, &rc, 0);
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.top, 50);
  EXPECT_EQ(rc.bottom, 170);
  SysGetClientScreenRect(hwnd, &rc, 1);
  EXPECT_EQ(rc.top, 170);
  EXPECT_EQ(rc.bottom, 50);

  HDC dc = GetDC(hwnd);
  SysSetWindowMapping(hwnd, dc);
  POINT p[2] = {{0, 0}, {200, 120}};
  LPtoDP(dc, p, 2);
  EXPECT_EQ(p[0].y, 120);  // the logical origin at the bottom-left
  EXPECT_EQ(p[1].x, 200);
  EXPECT_EQ(p[1].y, 0);
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
}

}  // namespace
