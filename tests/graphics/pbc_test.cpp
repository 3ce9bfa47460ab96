// The pen and brush context: style tables, colour resolution, the cache, monochrome
// mode, options, palettes and GDI object ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/mm.h"
#include "graphics/gfxdebug.h"
#include "graphics/pbc.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

using plat::test::GdiKind;
using plat::test::LiveGdiObjects;

std::vector<std::string> g_messages;
void Capture(const char* text) { g_messages.emplace_back(text); }

class PBC : public ::testing::Test {
protected:
  void SetUp() override {
    g_messages.clear();
    GfxSetDebugSink(Capture);
    GfxSetDebugFlags(GFX_DBG_DRAWING, 1);
    pens = LiveGdiObjects(GdiKind::Pen);
    brushes = LiveGdiObjects(GdiKind::Brush);
    bitmaps = LiveGdiObjects(GdiKind::Bitmap);
  }
  void TearDown() override {
    GfxSetDebugSink(nullptr);
    GfxSetDebugFlags(0, 0);
    EXPECT_EQ(PBCLiveContexts(), 0);
    // Nothing the contexts made outlives them.
    EXPECT_EQ(LiveGdiObjects(GdiKind::Pen), pens);
    EXPECT_EQ(LiveGdiObjects(GdiKind::Brush), brushes);
    EXPECT_EQ(LiveGdiObjects(GdiKind::Bitmap), bitmaps);
  }
  static int Calls(HDC dc, const std::string& prefix) {
    const auto t = plat::test::GdiTrace(dc);
    return static_cast<int>(std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  size_t pens = 0, brushes = 0, bitmaps = 0;
};

TEST(PBCTables, PenStyles) {
  struct Case {
    uint8_t style;
    int16_t width;
    uint8_t gdi;
  };
  const Case cases[] = {
      {0, 1, PS_SOLID},      {1, 1, PS_DOT},        {2, 1, PS_DOT},   {3, 1, PS_DASHDOT}, {4, 1, PS_DASHDOTDOT},
      {5, 1, PS_DASH},       {6, 1, PS_DASHDOTDOT}, {7, 1, PS_SOLID}, {8, 1, PS_NULL},    {9, 1, PS_DOT},
      {10, 1, PS_SOLID},     {12, 1, PS_SOLID},     {255, 0, PS_SOLID},
      {3, 2, PS_SOLID},      {5, 9, PS_SOLID},      {1, 0, PS_DOT},
      {8, 2, PS_NULL},  // "no line" stays no line at every width
      {8, 30, PS_NULL},
  };
  for (const Case& c : cases) EXPECT_EQ(PBCGdiPenStyle(c.style, c.width), c.gdi) << int(c.style) << "/" << c.width;
}

TEST(PBCTables, BrushKindsAndPatterns) {
  const uint8_t kinds[17] = {0xFF, 8, 9, 10, 11, 12, 13, 14, 15, 1, 0, 2, 4, 3, 5, 7, 6};
  for (int s = 0; s <= 16; ++s) EXPECT_EQ(PBCBrushKind(static_cast<uint8_t>(s)), kinds[s]) << s;
  EXPECT_EQ(PBCBrushKind(17), 0xFF);
  // The patterns grow lighter in steps: 4, 8, 16, ..., 56 background bits of 64.
  const int ones[8] = {4, 8, 16, 24, 32, 40, 48, 56};
  for (int k = 0; k < 8; ++k) {
    int n = 0;
    for (uint8_t row : PBCPatternRows[k]) n += __builtin_popcount(row);
    EXPECT_EQ(n, ones[k]) << k;
  }
}

TEST_F(PBC, ColourResolution) {
  const COLORREF pal[3] = {RGB(10, 20, 30), RGB(200, 100, 0), RGB(1, 2, 3)};
  HDC dc = CreateCompatibleDC(0);
  PBCContext* p = PBCCreate(nullptr, dc, pal, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PBCColorToRGB(p, PBCExplicit(RGB(9, 8, 7))), RGB(9, 8, 7));
  EXPECT_EQ(PBCColorToRGB(p, 0x7F000000u | PBC_RGB_FLAG | RGB(9, 8, 7)), RGB(9, 8, 7));  // top byte ignored
  EXPECT_EQ(PBCColorToRGB(p, 1), PALETTERGB(200, 100, 0));
  EXPECT_EQ(PBCColorToRGB(p, 3), PBC_INVALID);  // equal to the entry count
  EXPECT_EQ(PBCColorToRGB(p, 0x00010001u), PBC_INVALID);  // high word set
  EXPECT_EQ(PBCColorToRGB(nullptr, 1), PBC_INVALID);
  p->palette->palPalEntry[2].peFlags = PBC_INEXACT;  // an entry the device shows inexactly
  EXPECT_EQ(PBCColorToRGB(p, 2), RGB(1, 2, 3));
  EXPECT_EQ(PBCSetPalette(p, nullptr, 2), -1);
  EXPECT_EQ(PBCSetPalette(p, pal, 2), 0);
  EXPECT_EQ(PBCColorToRGB(p, 2), PBC_INVALID);
  EXPECT_EQ(PBCDestroy(p), 0);

  PBCContext* bare = PBCCreate(nullptr, dc, nullptr, 0);
  EXPECT_EQ(PBCColorToRGB(bare, 0), PBC_INVALID);  // no palette
  // An invalid colour fails a pen and leaves text colours alone.
  EXPECT_EQ(PBCSetPen(bare, 7, 1, 5), 1);
  EXPECT_EQ(PBCSetTextColor(bare, 5), PBC_INVALID);
  EXPECT_EQ(PBCGetTextColor(bare), RGB(0, 0, 0));
  PBCDestroy(bare);
  // A colour count without colours: no context.
  EXPECT_EQ(PBCCreate(nullptr, dc, nullptr, 4), nullptr);
  DeleteDC(dc);
}

TEST_F(PBC, CacheHitsAndMisses) {
  HDC dc = plat::test::CreateRecordingDC();
  PBCContext* p = PBCCreate(nullptr, dc, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PBCGetROP2(p), R2_COPYPEN);
  EXPECT_EQ(PBCGetBkMode(p), OPAQUE);
  EXPECT_EQ(PBCGetBkColor(p), RGB(255, 255, 255));
  plat::test::ClearGdiTrace(dc);
  const size_t pensBefore = LiveGdiObjects(GdiKind::Pen);

  const PBCColor red = PBCExplicit(RGB(255, 0, 0));
  EXPECT_EQ(PBCSetPen(p, 7, 2, red), 0);
  EXPECT_EQ(PBCSetPen(p, 7, 2, red), 0);  // hit: no GDI call
  EXPECT_EQ(Calls(dc, "SelectObject"), 1);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Pen), pensBefore + 1);
  EXPECT_EQ(PBCSetPen(p, 7, 3, red), 0);  // miss: the old pen is deleted
  EXPECT_EQ(Calls(dc, "SelectObject"), 2);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Pen), pensBefore + 1);
  EXPECT_EQ(Calls(dc, "SetBkMode"), 0);  // solid lines leave the background mode
  EXPECT_EQ(PBCSetPen(p, 1, 1, red), 0);  // dotted: gaps stay unpainted
  EXPECT_EQ(PBCGetBkMode(p), TRANSPARENT);
  EXPECT_EQ(PBCSetPen(p, 8, 5, red), 0);  // no line: the stock null pen
  EXPECT_EQ(p->pen->hPen, GetStockObject(NULL_PEN));
  EXPECT_EQ(LiveGdiObjects(GdiKind::Pen), pensBefore);

  plat::test::ClearGdiTrace(dc);
  const PBCColor blue = PBCExplicit(RGB(0, 0, 255));
  EXPECT_EQ(PBCSetBrush(p, 16, blue, blue), 0);
  EXPECT_EQ(PBCSetBrush(p, 16, blue, blue), 0);  // hit: only OPAQUE
  EXPECT_EQ(Calls(dc, "SelectObject"), 1);
  EXPECT_EQ(Calls(dc, "SetBkMode"), 1);
  EXPECT_EQ(PBCSetBrush(p, 12, blue, red), 0);  // hatch: background colour and OPAQUE
  EXPECT_EQ(PBCGetBkColor(p), RGB(255, 0, 0));
  EXPECT_EQ(PBCSetBrush(p, 3, blue, red), 0);  // pattern: the text colour too
  EXPECT_EQ(PBCGetTextColor(p), RGB(0, 0, 255));
  EXPECT_EQ(PBCSetBrush(p, 15, blue, red), 0);
  EXPECT_EQ(p->brush->hBrush, GetStockObject(NULL_BRUSH));

  // Text colour: an equal colour costs no GDI call and returns itself.
  plat::test::ClearGdiTrace(dc);
  EXPECT_EQ(PBCSetTextColor(p, blue), RGB(0, 0, 255));
  EXPECT_EQ(Calls(dc, "SetTextColor"), 0);
  EXPECT_EQ(PBCSetTextColor(p, red), RGB(0, 0, 255));  // the previous one from GDI
  PBCSetBkColor(p, red);
  PBCSetBkColor(p, red);
  EXPECT_EQ(Calls(dc, "SetBkColor"), 2);  // no early return for the background
  PBCSetROP2(p, R2_XORPEN);
  PBCSetROP2(p, R2_XORPEN);
  EXPECT_EQ(Calls(dc, "SetROP2"), 1);

  // Reset: everything reaches GDI again.
  EXPECT_EQ(PBCReset(p), 0);
  EXPECT_EQ(p->pen, nullptr);
  EXPECT_EQ(p->brush, nullptr);
  EXPECT_EQ(PBCGetROP2(p), 0);
  EXPECT_EQ(PBCGetTextColor(p), PBC_INVALID);
  EXPECT_EQ(PBCDestroy(p), 0);
  EXPECT_EQ(PBCDestroy(nullptr), -1);
  DeleteDC(dc);
}

TEST_F(PBC, OutOfRangeBrushStylesAndRemap) {
  HDC dc = CreateCompatibleDC(0);
  PBCContext* p = PBCCreate(nullptr, dc, nullptr, 0);
  const PBCColor c = PBCExplicit(RGB(0, 128, 0));
  EXPECT_EQ(PBCSetBrush(p, 0, c, c), 0);
  EXPECT_EQ(p->brush->kind, PBC_KIND_SOLID);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "PBCCreateBrush: converting out of range brush style 0 to solid\n\r");
  EXPECT_EQ(PBCSetBrush(p, 40, c, c), 0);
  EXPECT_EQ(g_messages.size(), 2u);
  GfxSetDebugFlags(0x0100, 1);  // the drawing layer's flag clear: no message
  EXPECT_EQ(PBCSetBrush(p, 0, c, PBCExplicit(0)), 0);
  GfxSetDebugFlags(GFX_DBG_DRAWING, 0);  // log level 0: none either
  EXPECT_EQ(PBCSetBrush(p, 0, c, PBCExplicit(1)), 0);
  EXPECT_EQ(g_messages.size(), 2u);
  GfxSetDebugFlags(GFX_DBG_DRAWING, 1);

  g_messages.clear();
  EXPECT_EQ(PBCSetOption(p, 0, 1), 0);
  EXPECT_EQ(PBCSetBrush(p, 0, c, c), 0);  // remapped to solid, silently
  EXPECT_EQ(p->brush->kind, PBC_KIND_SOLID);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(PBCSetBrush(p, 9, c, c), 0);  // vertical and horizontal swap
  EXPECT_EQ(p->brush->kind, HS_HORIZONTAL);
  EXPECT_EQ(PBCSetBrush(p, 11, c, c), 0);  // forward and backward diagonals swap
  EXPECT_EQ(p->brush->kind, HS_BDIAGONAL);
  EXPECT_EQ(PBCSetBrush(p, 12, c, c), 0);
  EXPECT_EQ(p->brush->kind, HS_CROSS);
  PBCDestroy(p);
  DeleteDC(dc);
}

TEST_F(PBC, OptionsRoundTrip) {
  HDC dc = CreateCompatibleDC(0);
  PBCContext* p = PBCCreate(nullptr, dc, nullptr, 0);
  static const uint8_t table[18] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2};
  EXPECT_EQ(PBCSetOption(p, 1, reinterpret_cast<intptr_t>(table)), 0);
  EXPECT_EQ(PBCSetOption(p, 2, 18), 0);
  EXPECT_EQ(PBCSetOption(p, 4, PBCExplicit(RGB(1, 2, 3))), 0);
  EXPECT_EQ(PBCSetOption(p, 6, 0), -1);
  EXPECT_EQ(PBCSetOption(nullptr, 0, 0), -1);
  const uint8_t* t = nullptr;
  uint16_t len = 0, remap = 9;
  COLORREF fg = 0;
  EXPECT_EQ(PBCGetOption(p, 1, &t), 0);
  EXPECT_EQ(PBCGetOption(p, 2, &len), 0);
  EXPECT_EQ(PBCGetOption(p, 0, &remap), 0);
  EXPECT_EQ(PBCGetOption(p, 4, &fg), 0);
  EXPECT_EQ(t, table);
  EXPECT_EQ(len, 18);
  EXPECT_EQ(remap, 0);
  EXPECT_EQ(fg, RGB(1, 2, 3));
  EXPECT_EQ(PBCGetOption(p, -1, &len), -1);

  // Options other than the table length reset the cache.
  PBCSetPen(p, 7, 1, PBCExplicit(0));
  PBCSetOption(p, 2, 18);
  EXPECT_NE(p->pen, nullptr);
  PBCSetOption(p, 3, 0);
  EXPECT_EQ(p->pen, nullptr);
  uint16_t disabled = 7;
  EXPECT_EQ(PBCGetDC(p, &disabled), dc);
  EXPECT_EQ(disabled, 0);
  EXPECT_EQ(PBCSetDC(p, dc, 1), 0);  // the same DC: nothing
  HDC other = CreateCompatibleDC(0);
  PBCSetDC(p, other, 1);
  EXPECT_EQ(PBCGetDC(p, &disabled), other);
  EXPECT_EQ(disabled, 1);
  PBCDestroy(p);
  DeleteDC(other);
  DeleteDC(dc);
}

struct Surface {
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  Surface(int w, int h) {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

TEST_F(PBC, MonochromeSubstitutesPatterns) {
  const COLORREF pal[5] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255)};
  static const uint8_t table[18] = {16, 15, 1, 5, 8, 2, 3, 4, 6, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  Surface s(32, 16);
  PBCContext* p = PBCCreate(nullptr, s.dc, pal, 5);
  ASSERT_NE(p, nullptr);
  PBCSetOption(p, 1, reinterpret_cast<intptr_t>(table));
  PBCSetOption(p, 2, 18);
  PBCSetOption(p, 4, PBCExplicit(RGB(0, 0, 0)));
  PBCSetOption(p, 5, PBCExplicit(RGB(255, 255, 255)));
  PBCSetOption(p, 3, 1);
  PBCSetPen(p, 8, 1, PBCExplicit(0));

  // Palette colour 3 solid: the pattern of table entry 3 (style 5, pattern 4, a
  // checkerboard) in the mono foreground and background.
  ASSERT_EQ(PBCSetBrush(p, 16, 3, 3), 0);
  EXPECT_EQ(p->brush->kind, PBC_KIND_PATTERN + 4);
  Rectangle(s.dc, 0, 0, 17, 17);
  int black = 0, white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const COLORREF c = s.At(x, y);
      const bool bit = (PBCPatternRows[4][y] >> (7 - x)) & 1;  // 1-bits show the background
      EXPECT_EQ(c, bit ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
      (c == 0 ? black : white)++;
    }
  EXPECT_EQ(black, 32);
  EXPECT_EQ(white, 32);

  // An explicit colour stays solid in that colour.
  ASSERT_EQ(PBCSetBrush(p, 16, PBCExplicit(RGB(200, 0, 0)), PBCExplicit(RGB(200, 0, 0))), 0);
  EXPECT_EQ(p->brush->kind, PBC_KIND_SOLID);
  Rectangle(s.dc, 16, 0, 33, 17);
  EXPECT_EQ(s.At(20, 5), RGB(200, 0, 0));
  EXPECT_EQ(s.At(27, 10), RGB(200, 0, 0));
  // Mono pens draw in the mono foreground.
  ASSERT_EQ(PBCSetPen(p, 7, 1, 2), 0);
  MoveTo(s.dc, 0, 12);
  LineTo(s.dc, 10, 12);
  EXPECT_EQ(s.At(5, 12), RGB(0, 0, 0));
  PBCDestroy(p);
}

TEST_F(PBC, SharedPatternsLiveWithTheContexts) {
  HDC dc = CreateCompatibleDC(0);
  PBCContext* a = PBCCreate(nullptr, dc, nullptr, 0);
  PBCContext* b = PBCCreate(nullptr, dc, nullptr, 0);
  EXPECT_EQ(PBCLiveContexts(), 2);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Brush), brushes + 8);
  PBCSetBrush(a, 2, PBCExplicit(0), PBCExplicit(0xFFFFFF));
  const HBRUSH shared = a->brush->hBrush;
  PBCDestroy(a);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Brush), brushes + 8);  // shared brushes are never deleted by a context
  PBCSetBrush(b, 2, PBCExplicit(0), PBCExplicit(0xFFFFFF));
  EXPECT_EQ(b->brush->hBrush, shared);
  PBCDestroy(b);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Brush), brushes);  // the last context took them along
  PBCContext* c = PBCCreate(nullptr, dc, nullptr, 0);
  EXPECT_EQ(LiveGdiObjects(GdiKind::Brush), brushes + 8);  // rebuilt
  EXPECT_EQ(PBCSetBrush(c, 8, PBCExplicit(0), PBCExplicit(0)), 0);
  PBCDestroy(c);
  DeleteDC(dc);
}

TEST_F(PBC, PaletteDeviceRealizes) {
  plat::test::SetPaletteDevice(true);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  DeleteDC(screen);
  const COLORREF pal[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(17, 33, 99), RGB(0, 0, 255)};
  PBCContext* p = PBCCreate(nullptr, dc, pal, 4);
  ASSERT_NE(p, nullptr);
  if (!(p->flags & PBC_PALETTE_DEVICE)) {
    PBCDestroy(p);
    DeleteDC(dc);
    plat::test::SetPaletteDevice(false);
    GTEST_SKIP() << "the memory DC does not report RC_PALETTE";
  }
  const int n = PBCRealize(p, 0);
  EXPECT_GT(n, 0);
  EXPECT_NE(p->prevPalette, 0);
  EXPECT_EQ(PBCSetDC(p, dc, 0), 0);
  PBCDestroy(p);
  DeleteDC(dc);
  plat::test::SetPaletteDevice(false);
}

}  // namespace

namespace {

// With a named heap the context, its palette and its pen and brush records live in
// that heap and all go back to it.
TEST(PBCHeap, RecordsComeFromTheOwnersHeap) {
  ASSERT_EQ(MMInit("/tmp"), 0);
  MMHeapHandle heap = MMHeapCreate("Tav PBC", 4096, 1024, 0);
  ASSERT_NE(heap, nullptr);
  MMHeapEntry before{};
  ASSERT_EQ(MMHeapGetStats(heap, &before), 1);
  HDC dc = CreateCompatibleDC(0);
  const COLORREF pal[2] = {RGB(1, 1, 1), RGB(2, 2, 2)};
  PBCContext* p = PBCCreate(heap, dc, pal, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MMBlockHeap(p), heap);
  EXPECT_EQ(MMBlockHeap(p->palette), heap);
  PBCSetPen(p, 7, 1, 0);
  PBCSetBrush(p, 16, 1, 1);
  EXPECT_EQ(MMBlockHeap(p->pen), heap);
  EXPECT_EQ(MMBlockHeap(p->brush), heap);
  MMHeapEntry during{};
  MMHeapGetStats(heap, &during);
  EXPECT_EQ(during.blockCount, before.blockCount + 4);
  PBCDestroy(p);
  MMHeapEntry after{};
  MMHeapGetStats(heap, &after);
  EXPECT_EQ(after.blockCount, before.blockCount);
  EXPECT_EQ(MMHeapValidate(heap), 1);
  DeleteDC(dc);
  MMHeapKill(heap);
  MMTerminate();
}

}  // namespace
