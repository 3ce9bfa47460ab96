// Raster operations: all 256 ternary codes and the 16 binary modes against their truth
// tables, the named codes against their boolean forms, and monochrome/colour conversion.
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/gdi_test_util.h"

namespace {

// The expected bit-parallel result of code for pattern p, source s, destination d.
uint32_t Truth(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  // Each bit is looked up on its own, and bits 24 to 31 stay 0, as in the colours the tests
  // compare with.
  uint32_t out = 0;
  for (int bit = 0; bit < 24; ++bit) {
    int P = (p >> bit) & 1, S = (s >> bit) & 1, D = (d >> bit) & 1;
    // P, S and D form an index from 0 to 7 into the code. For SRCCOPY the code is 0xCC, whose set
    // bits 2, 3, 6 and 7 are the indexes with S = 1, so the source comes out.
    out |= static_cast<uint32_t>((code >> (4 * P + 2 * S + D)) & 1) << bit;
  }
  return out;
}

TEST(GdiRop, EveryTernaryCodeFollowsItsTruthTable) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFF);
  MemDC src(4, 1), dst(4, 1);
  for (int code = 0; code < 256; ++code) {
    // Four pixels of 24 bits give 96 lookups per code, so the random values practically always
    // meet all eight combinations of P, S and D.
    uint32_t p = any(rng), s[4], d[4];
    HBRUSH brush = CreateSolidBrush(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    for (int i = 0; i < 4; ++i) {
      s[i] = any(rng);
      d[i] = any(rng);
      // The integers hold red in the high byte, while a COLORREF holds it in the low one, so each
      // colour is split and put together by RGB.
      SetPixel(src.dc, i, 0, RGB((s[i] >> 16) & 0xFF, (s[i] >> 8) & 0xFF, s[i] & 0xFF));
      SetPixel(dst.dc, i, 0, RGB((d[i] >> 16) & 0xFF, (d[i] >> 8) & 0xFF, d[i] & 0xFF));
    }
    // the low word of the code is ignored
    BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, (static_cast<DWORD>(code) << 16) | 0x1234);
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(dst.At(i, 0), Truth(static_cast<uint8_t>(code), p, s[i], d[i])) << "code " << code << " pixel " << i;
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
}

TEST(GdiRop, NamedCodesEqualTheirBooleanForms) {
  struct Case {
    DWORD rop;
    uint32_t (*f)(uint32_t p, uint32_t s, uint32_t d);
  };
  const Case cases[] = {
      {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
      {0x0030032A, [](uint32_t p, uint32_t s, uint32_t) { return p & ~s; }},
      {0x00FA0089, [](uint32_t p, uint32_t, uint32_t d) { return d | p; }},
      {0x00AA0029, [](uint32_t, uint32_t, uint32_t d) { return d; }},
  };
  // These are the colours set up below, written as 0xRRGGBB. Their red bytes 0x3C, 0x0F and 0x66
  // alone meet all eight combinations of P, S and D, so two codes with different truth tables
  // cannot give the same pixel.
  const uint32_t p = 0x3C5AF0, s = 0x0FF00F, d = 0x66CC99;
  for (const Case& c : cases) {
    MemDC src(1, 1, false, RGB(0x0F, 0xF0, 0x0F)), dst(1, 1, false, RGB(0x66, 0xCC, 0x99));
    HBRUSH brush = CreateSolidBrush(RGB(0x3C, 0x5A, 0xF0));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
    // The forms with ~ also set the top byte, which no pixel has, so it is masked off.
    EXPECT_EQ(dst.At(0, 0), c.f(p, s, d) & 0xFFFFFF) << std::hex << c.rop;
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
}

TEST(GdiRop, BinaryModesFollowTheirTruthTables) {
  // The red bytes 0x33 and 0x0F already cover the four pairs of pen and destination bits.
  const uint32_t pen = 0x33AA55, dest = 0x0FF0CC;
  for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    MemDC m(4, 4, false, RGB(0x0F, 0xF0, 0xCC));
    HPEN p = CreatePen(PS_SOLID, 1, RGB(0x33, 0xAA, 0x55));
    HGDIOBJ old = SelectObject(m.dc, p);
    SetROP2(m.dc, mode);
    MoveTo(m.dc, 0, 1);
    LineTo(m.dc, 4, 1);
    uint32_t expect = 0;
    for (int bit = 0; bit < 24; ++bit) {
      int P = (pen >> bit) & 1, D = (dest >> bit) & 1;
      // mode - 1 is a four-bit truth table indexed by 2 * P + D. R2_XORPEN is 7, so the table is
      // 6, binary 0110, and the bit is set where P and D differ.
      expect |= static_cast<uint32_t>(((mode - 1) >> (2 * P + D)) & 1) << bit;
    }
    EXPECT_EQ(m.At(2, 1), expect) << "mode " << mode;
    EXPECT_EQ(m.At(2, 2), dest) << "mode " << mode;
    SelectObject(m.dc, old);
    DeleteObject(p);
  }
}

TEST(GdiRop, MonochromeAndColourConvertThroughTheDCColours) {
  // mono -> colour: 0 bits take the destination's text colour, 1 bits its background colour
  MemDC mono(2, 1, true, RGB(0, 0, 0));
  SetPixel(mono.dc, 1, 0, RGB(255, 255, 255));
  MemDC colour(2, 1);
  // A plain copy would give black for 0 and white for 1. These colours make it light grey and
  // black, so the result shows that the conversion used them.
  SetTextColor(colour.dc, RGB(192, 192, 192));
  SetBkColor(colour.dc, RGB(0, 0, 0));
  BitBlt(colour.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.At(0, 0), 0xC0C0C0u);
  EXPECT_EQ(colour.At(1, 0), 0x000000u);
  // colour -> mono: 1 where the source equals the source DC's background colour
  MemDC c2(3, 1);
  SetPixel(c2.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(c2.dc, 1, 0, RGB(200, 0, 0));
  SetPixel(c2.dc, 2, 0, RGB(10, 20, 30));
  SetBkColor(c2.dc, RGB(10, 20, 30));
  MemDC m2(3, 1, true, RGB(0, 0, 0));
  BitBlt(m2.dc, 0, 0, 3, 1, c2.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(m2.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(m2.At(1, 0), 0x000000u);
  EXPECT_EQ(m2.At(2, 0), 0xFFFFFFu);
}

TEST(GdiRop, NewMemoryDCHoldsAOneByOneMonochromeBitmap) {
  HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  HBITMAP bm = CreateCompatibleBitmap(dc, 10, 10);  // the classic trap: monochrome
  BITMAP info{};
  ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  // 10 pixels at one bit need 2 bytes, and rows are padded to whole words.
  EXPECT_EQ(info.bmWidthBytes, 2);
  DeleteObject(bm);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  bm = CreateCompatibleBitmap(screen, 10, 10);
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  DeleteObject(bm);
  DeleteDC(screen);
  DeleteDC(dc);
}

TEST(GdiRop, StretchModesCombineShrunkPixels) {
  struct Case {
    int mode;
    uint32_t expect;
  };
  // a 2 x 1 source of black and white shrunk to one pixel
  const Case cases[] = {{BLACKONWHITE, 0x000000}, {WHITEONBLACK, 0xFFFFFF}, {COLORONCOLOR, 0x000000}};
  // BLACKONWHITE ANDs the two pixels to black, WHITEONBLACK ORs them to white, and COLORONCOLOR
  // drops one, here the white one.
  for (const Case& c : cases) {
    // The destination starts as neither black nor white, so a blit that did nothing would fail.
    // Source pixel 1 keeps its initial white.
    MemDC src(2, 1), dst(1, 1, false, RGB(9, 9, 9));
    SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
    SetStretchBltMode(dst.dc, c.mode);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), c.expect) << c.mode;
  }
  // a negative width mirrors; the box (3, 0)-(0, 1) normalises to pixels 0 to 2
  MemDC src(3, 1), dst(3, 1);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  StretchBlt(dst.dc, 3, 0, -3, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(dst.At(2, 0), 0xFF0000u);
  EXPECT_EQ(dst.At(0, 0), 0xFFFFFFu);
}

TEST(GdiRop, OverlappingBlitOnOneSurfaceCopiesTheOriginal) {
  MemDC m(8, 1);
  for (int i = 0; i < 8; ++i)
    SetPixel(m.dc, i, 0, RGB(i * 30, 0, 0));
  // Each pixel moves two to the right within one row. Copied in place from the left, pixel 4 would
  // read pixel 2 after it had become 0; it has to get the original value 60.
  BitBlt(m.dc, 2, 0, 6, 1, m.dc, 0, 0, SRCCOPY);
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(m.At(i, 0), static_cast<uint32_t>((i - 2) * 30) << 16) << i;
}

}  // namespace
