// Device contexts: defaults, the saved-state stack, selection rules, capabilities,
// palettes, the window-DC seam, the test printer and the recording DC.
#include <gtest/gtest.h>

#include "gdi/dc.h"
#include "gdi/window_dc.h"
#include "tests/platform/gdi_test_util.h"
#include "win/test_core.h"

namespace {

TEST(GdiDC, DefaultsOfANewDC) {
  HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(GetCurrentPosition(dc), 0u);
  EXPECT_EQ(GetBrushOrg(dc), 0u);
  EXPECT_EQ(GetWindowExt(dc), MAKELONG(1, 1));
  // SelectObject returns the object it replaces, so selecting something else is how the default
  // pen, brush and palette are read.
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE),
            GetStockObject(DEFAULT_PALETTE));
  DeleteDC(dc);
}

TEST(GdiDC, SaveAndRestoreLevels) {
  HDC dc = CreateCompatibleDC(0);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  // SaveDC returns the level it stored, counting from 1. RestoreDC takes that number, or -1 for
  // the newest level.
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, red);
  SetMapMode(dc, MM_LOMETRIC);
  SetTextColor(dc, RGB(1, 1, 1));
  IntersectClipRect(dc, 0, 0, 1, 1);
  // Level 2 holds the red pen, MM_LOMETRIC, the text colour and the clip, but still the OPAQUE
  // background mode, because TRANSPARENT is set after it.
  EXPECT_EQ(SaveDC(dc), 2);
  SetBkMode(dc, TRANSPARENT);
  EXPECT_EQ(SaveDC(dc), 3);
  // Going back to level 2 removes levels 2 and 3 and leaves level 1, which is why asking for level
  // 2 a second time fails.
  EXPECT_TRUE(RestoreDC(dc, 2));  // level 2 and the newer ones go
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
  EXPECT_FALSE(RestoreDC(dc, 2));
  // The restored state has the red pen selected again, and a selected pen cannot be deleted. Level
  // 1, restored next, has the default pen and sets it free.
  EXPECT_FALSE(DeleteObject(red));  // still selected
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 1);  // the 1 x 1 bitmap, no clip
  EXPECT_TRUE(DeleteObject(red));
  // Both restores together have used up all three levels, so the stack is empty and -1 finds
  // nothing.
  EXPECT_FALSE(RestoreDC(dc, -1));
  DeleteDC(dc);
}

TEST(GdiDC, SelectionAndDeletionRules) {
  HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
  HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
  // Keeps the DC's default bitmap, which is put back later to get the new one out of the DC.
  HBITMAP first = SelectObject(a, bm);
  EXPECT_NE(first, 0);
  EXPECT_EQ(SelectObject(b, bm), 0);  // one memory DC at a time
  EXPECT_FALSE(DeleteObject(bm));
  // The refused deletion is also reported as a contract event, so a program's mistake can be seen
  // in the log and not just in the return value.
  EXPECT_FALSE(plat::test::Events("contract").empty());
  SelectObject(a, first);
  EXPECT_NE(SelectObject(b, bm), 0);
  // The default bitmap is still selected in the first DC and goes into this one as well. The test
  // relies on it being exempt from the one-DC rule: otherwise the new bitmap would stay selected
  // and its deletion would fail.
  SelectObject(b, first);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_FALSE(DeleteObject(bm));  // stale
  // Selecting or querying through the deleted handle gives 0, just as deleting it again gives
  // FALSE.
  EXPECT_EQ(SelectObject(a, bm), 0);
  EXPECT_EQ(GetObject(bm, sizeof(BITMAP), nullptr), 0);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // harmless
  // With no buffer GetObject returns the size it needs. The answer also shows that the stock pen
  // outlived the DeleteObject call above.
  EXPECT_EQ(GetObject(GetStockObject(BLACK_PEN), 0, nullptr), static_cast<int>(sizeof(LOGPEN)));
  LOGBRUSH lb;
  EXPECT_EQ(GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  // Hatch styles run from 0 to 5, so 9 is refused with a null handle.
  EXPECT_EQ(CreateHatchBrush(9, 0), 0);
  DeleteDC(a);
  DeleteDC(b);
}

TEST(GdiDC, DeviceCapabilities) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  struct Case {
    int index, value;
  };
  // ASPECTXY is the diagonal of the other two: the root of 36 * 36 + 36 * 36 is 50.9, rounded to
  // 51.
  const Case cases[] = {
      {DRIVERVERSION, 0x300}, {TECHNOLOGY, DT_RASDISPLAY}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {BITSPIXEL, 32},
      {PLANES, 1},           {NUMCOLORS, 256},            {ASPECTX, 36},    {ASPECTY, 36},    {ASPECTXY, 51},
      {SIZEPALETTE, 0},      {CLIPCAPS, CP_RECTANGLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDeviceCaps(screen, c.index), c.value) << c.index;
    // An information context must answer exactly as the full screen DC does.
    EXPECT_EQ(GetDeviceCaps(ic, c.index), c.value) << c.index;
  }
  int w = GetDeviceCaps(screen, HORZRES);
  EXPECT_GT(w, 0);
  // Width in millimetres at 96 dots per inch: w * 25.4 / 96 written in whole numbers, with half
  // the divisor added to round. 1024 pixels give (260096 + 480) / 960 = 271.
  EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), (w * 254 + 480) / 960);
  int rc = GetDeviceCaps(screen, RASTERCAPS);
  EXPECT_TRUE(rc & RC_BITBLT);
  EXPECT_TRUE(rc & RC_STRETCHDIB);
  EXPECT_TRUE(rc & RC_DI_BITMAP);
  EXPECT_FALSE(rc & RC_PALETTE);
  EXPECT_FALSE(rc & RC_BANDING);
  HDC mf = CreateMetaFile(nullptr);
  EXPECT_EQ(GetDeviceCaps(mf, TECHNOLOGY), DT_METAFILE);
  EXPECT_EQ(GetDeviceCaps(mf, LOGPIXELSX), 96);
  // Closing ends the recording DC and hands over the metafile, which then has to be deleted
  // separately.
  DeleteMetaFile(CloseMetaFile(mf));
  plat::test::SetLogPixels(120);
  // The information context was created before the change and still reports 120, so the resolution
  // is looked up at the call and not stored at creation.
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), 120);
  // The setting belongs to the whole process, and other tests count on 96.
  plat::test::SetLogPixels(96);
  DeleteDC(ic);
  DeleteDC(screen);
}

TEST(GdiDC, PaletteIndexesResolveThroughTheSelectedPalette) {
  MemDC m(4, 1);
  // LOGPALETTE is 4 bytes of header followed by 4 bytes per colour, so three colours need 16
  // bytes.
  std::vector<uint8_t> buf(4 + 3 * 4);
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
  // The structure declares a single entry, so the second and third are reached by a pointer to the
  // byte after the header.
  reinterpret_cast<PALETTEENTRY*>(buf.data() + 4)[1] = PALETTEENTRY{200, 100, 50, 0};
  reinterpret_cast<PALETTEENTRY*>(buf.data() + 4)[2] = PALETTEENTRY{0, 0, 255, 0};
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, 0);
  // without a palette: the default (system) palette
  SetPixel(m.dc, 0, 0, PALETTEINDEX(19));
  // The default palette has 20 colours and its last one, index 19, is white.
  EXPECT_EQ(m.At(0, 0), 0xFFFFFFu);
  HPALETTE old = SelectPalette(m.dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(m.dc), 0u);  // true colour
  SetPixel(m.dc, 1, 0, PALETTEINDEX(1));
  // Entry 1 is (200, 100, 50), which is C8, 64 and 32 in hexadecimal.
  EXPECT_EQ(m.At(1, 0), 0xC86432u);
  SetPixel(m.dc, 2, 0, PALETTERGB(1, 2, 3));
  EXPECT_EQ(m.At(2, 0), 0x010203u);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 0, 250)), 2u);
  EXPECT_EQ(GetNearestColor(m.dc, RGB(7, 8, 9)), RGB(7, 8, 9));
  PALETTEENTRY e[3];
  // Five entries are asked for from index 1, but only two are left in a palette of three. The
  // first one copied is therefore entry 1, with red 200.
  EXPECT_EQ(GetPaletteEntries(pal, 1, 5, e), 2u);
  EXPECT_EQ(e[0].peRed, 200);
  // the palette test mode: a 256-colour device with 20 fixed colours
  plat::test::SetPaletteDevice(true);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 20);
  // Before a palette is realized, colours snap to the fixed ones, so a near red becomes pure red.
  EXPECT_EQ(GetNearestColor(screen, RGB(250, 2, 2)), RGB(255, 0, 0));
  SelectPalette(screen, pal, FALSE);
  // All three entries are new to the device. After this the nearest match can find them, and (199,
  // 101, 52) goes to (200, 100, 50).
  EXPECT_EQ(RealizePalette(screen), 3u);
  EXPECT_EQ(GetNearestColor(screen, RGB(199, 101, 52)), RGB(200, 100, 50));
  // The palette has to leave both DCs before it can be deleted at the end: this one here, the
  // memory DC further down.
  SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteDC(screen);
  // The palette mode is shared by all tests, so it is switched off again.
  plat::test::SetPaletteDevice(false);
  SelectPalette(m.dc, old, FALSE);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST(GdiDC, WindowDCsDrawAtTheirOriginInsideTheirVisibleRects) {
  // a DC for a window whose client corner is at (100, 50), visible only in part
  HDC dc = plat::gdi::CreateScreenDC(POINT{100, 50}, {RECT{100, 50, 140, 70}});
  ASSERT_NE(dc, 0);
  RECT all{0, 0, 200, 200};
  // The fill is far larger than the visible part and must be cut to it. Screen columns 100 to 139
  // and rows 50 to 69 are client 0 to 39 and 0 to 19, so (39, 19) is the last pixel drawn.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 39, 19), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 40, 19), static_cast<COLORREF>(-1));  // outside the visible part
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(GetDCOrg(dc), MAKELONG(100, 50));
  // system colour brushes: COLOR_* + 1
  RECT one{0, 0, 1, 1};
  FillRect(dc, &one, static_cast<HBRUSH>(15 + 1));  // COLOR_BTNFACE
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(192, 192, 192));
  // An empty list of visible rectangles leaves the DC valid but with nothing to draw on, so
  // GetPixel answers -1 even at the origin.
  EXPECT_TRUE(plat::gdi::UpdateScreenDC(dc, POINT{0, 0}, {}));
  EXPECT_EQ(GetPixel(dc, 0, 0), static_cast<COLORREF>(-1));  // nothing visible now
  EXPECT_FALSE(DeleteDC(dc));  // window DCs are released, not deleted
  EXPECT_TRUE(plat::gdi::DeleteScreenDC(dc));
  // The first two rectangles touch and have the same top and bottom, so they join into one from 0
  // to 20. With the separate third one, two remain.
  HRGN r = plat::gdi::CreateRegionFromRects({RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10}, RECT{0, 20, 5, 25}});
  std::vector<RECT> rects;
  ASSERT_TRUE(plat::gdi::RegionRects(r, rects));
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].right, 20);
  DeleteObject(r);
}

TEST(GdiDC, TestPrinterAndRecordingDC) {
  // A stand-alone printer description that CreateDC uses while it is set. It is shared state, so
  // the test puts a default one back before it ends.
  plat::test::FakePrinter p;
  p.enabled = true;
  p.dpi = 300;
  p.width = 600;
  p.height = 300;
  p.mono = true;
  plat::test::SetFakePrinter(p);
  HDC prn = CreateDC("PDFDRV", "PostScript/PDF printer", "FILE:", nullptr);
  ASSERT_NE(prn, 0);
  EXPECT_EQ(GetDeviceCaps(prn, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(prn, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(prn, NUMCOLORS), 2);
  // The printer is monochrome, so a light grey goes to white, the nearer of its two colours.
  EXPECT_EQ(GetNearestColor(prn, RGB(200, 200, 200)), RGB(255, 255, 255));
  SetMapMode(prn, MM_LOENGLISH);
  // MM_LOENGLISH counts hundredths of an inch with y going up, so a point down the page has a
  // negative y.
  POINT pt{100, -100};
  LPtoDP(prn, &pt, 1);
  EXPECT_EQ(pt.x, 300);  // an inch at the printer's resolution
  HPEN pen = CreatePen(PS_DOT, 1, 0);
  SelectObject(prn, pen);
  SetTextColor(prn, RGB(9, 9, 9));
  IntersectClipRect(prn, 0, 0, 10, -10);
  // The reset undoes the mapping, the colour, the clip and the selected pen in one call. The
  // checks after it rely on this: the clip box is the full 600 wide again, and the pen can be
  // deleted without being selected out first.
  plat::gdi::ResetDCState(prn);  // a new page
  EXPECT_EQ(GetMapMode(prn), MM_TEXT);
  EXPECT_EQ(GetTextColor(prn), RGB(0, 0, 0));
  RECT clip;
  GetClipBox(prn, &clip);
  EXPECT_EQ(clip.right, 600);
  EXPECT_TRUE(DeleteObject(pen));  // no longer selected
  // a memory DC of the printer reports the printer
  HDC mem = CreateCompatibleDC(prn);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(mem, TECHNOLOGY), DT_RASPRINTER);
  // One bit per pixel, taken over from the monochrome printer.
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 1);
  DeleteDC(mem);
  DeleteDC(prn);
  plat::test::SetFakePrinter(plat::test::FakePrinter{});
  EXPECT_EQ(CreateDC("NOSUCH", "x", "LPT1:", nullptr), 0);

  HDC rec = plat::test::CreateRecordingDC();
  Rectangle(rec, 10, 10, 50, 40);
  MoveTo(rec, 1, 2);
  LineTo(rec, 3, 4);
  EXPECT_EQ(plat::test::GdiTrace(rec), (std::vector<std::string>{"Rectangle(10,10,50,40)", "MoveTo(1,2)", "LineTo(3,4)"}));
  SetROP2(rec, R2_XORPEN);
  Ellipse(rec, 0, 0, 5, 5);
  // One state per recorded call, five in all, because SetROP2 is recorded too. State 4 belongs to
  // the ellipse and shows R2_XORPEN (7); state 0 belongs to the rectangle and shows the default
  // R2_COPYPEN (13).
  std::vector<std::string> state = plat::test::GdiTraceState(rec);
  ASSERT_EQ(state.size(), 5u);
  EXPECT_NE(state[4].find("rop2=7"), std::string::npos) << state[4];
  EXPECT_NE(state[0].find("rop2=13"), std::string::npos) << state[0];
  DeleteDC(rec);
  MemDC m(4, 4);
  // Switches recording on for an ordinary DC. The call is noted and still carried out, so both the
  // trace and the pixel are checked.
  plat::test::TraceGdi(m.dc, true);
  PatBlt(m.dc, 0, 0, 2, 2, BLACKNESS);
  EXPECT_EQ(plat::test::GdiTrace(m.dc).size(), 1u);
  EXPECT_EQ(m.At(0, 0), 0u);
}

TEST(GdiDC, BitmapBitsUseSixteenBitRowsAndAnInvalidDCFails) {
  uint8_t bits[4] = {0xA0, 0x00, 0x50, 0x00};  // 3 x 2, one byte and a pad byte per row
  HBITMAP bm = CreateBitmap(3, 2, 1, 1, bits);
  uint8_t out[4] = {};
  EXPECT_EQ(GetBitmapBits(bm, 4, out), 4);
  EXPECT_EQ(out[0], 0xA0);
  // 0x50 is 0101 0000. Three pixels keep 010, and the fourth bit is dropped, which gives 0x40.
  EXPECT_EQ(out[2], 0x40);  // bits beyond the width are not kept
  // Asking for fewer bytes than the bitmap holds copies just that many and returns the number.
  EXPECT_EQ(GetBitmapBits(bm, 1, out), 1);
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidthBytes, 2);
  EXPECT_EQ(info.bmPlanes, 1);
  DeleteObject(bm);
  // colour bits: 4 bytes per pixel (B, G, R, 0), or 3 with rows padded to 16 bits
  const uint8_t c32[8] = {0, 0, 255, 0, 0, 255, 0, 0}, c24[6] = {255, 0, 0, 0, 0, 0};
  // The first pixel is red in the 32-bit data and blue in the 24-bit data, so reading one layout
  // as the other would show. Two 24-bit pixels take 6 bytes, already a multiple of two, so this
  // row has no padding.
  for (auto [depth, data] : {std::pair{32u, static_cast<const void*>(c32)}, std::pair{24u, static_cast<const void*>(c24)}}) {
    HBITMAP c = CreateBitmap(2, 1, 1, depth, data);
    std::vector<uint32_t> px;
    int w, h;
    plat::test::BitmapPixels(c, px, w, h);
    EXPECT_EQ(px[0], depth == 32 ? 0xFF0000u : 0x0000FFu) << depth;
    DeleteObject(c);
  }
  EXPECT_EQ(CreateBitmap(-1, 4, 1, 1, nullptr), 0);
  EXPECT_EQ(CreateBitmap(40000, 4, 1, 32, nullptr), 0);
  // The handle is used after its DC is gone. Drawing, saving and asking for capabilities each
  // answer with their failure value.
  HDC dead = CreateCompatibleDC(0);
  DeleteDC(dead);
  EXPECT_FALSE(Rectangle(dead, 0, 0, 1, 1));
  EXPECT_EQ(SaveDC(dead), 0);
  EXPECT_EQ(GetDeviceCaps(dead, TECHNOLOGY), 0);
}

}  // namespace
