// Text output: where TextOut, ExtTextOut and DrawText put their pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/testing.h"
#include "win/windows.h"

namespace {

// Size in pixels of the bitmap each test draws on. Ink and Px find a pixel at y * kW + x, so the
// bitmap made in SetUp must keep exactly these dimensions.
constexpr int kW = 400, kH = 300;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  // The box starts inside out, so the first pixel passed through min and max sets all four sides.
  // Width and Height mean something just when Empty is false; on an untouched box they are
  // negative.
  int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);  // right, bottom exclusive
  // Looking at the horizontal sides is enough, because Ink moves all four sides together for each
  // pixel it accepts.
  bool Empty() const { return right <= left; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Gives each test its own memory DC with a white 32-bit bitmap. A test selects a font with Use,
// draws, then reads the result back through Ink, Px or Pixels, and calls Clear before the next
// drawing. Clear resets pixels alone: background mode, colours, alignment and font carry over to
// the next step.
class FontText : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(0);
    bm = CreateBitmap(kW, kH, 1, 32, nullptr);
    ASSERT_NE(bm, 0);
    old = SelectObject(dc, bm);
    // A bitmap created without initial bits has undefined contents, and Ink counts whatever is not
    // white. The bitmap has to be selected first, or the fill would land on the DC's default
    // bitmap.
    Clear();
  }
  // GDI objects must not be deleted while selected, so a stock font and the old bitmap go back
  // into the DC before the test's own bitmap and fonts are released.
  void TearDown() override {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
    for (HFONT f : made)
      DeleteObject(f);
  }
  // PatBlt takes logical units, so this covers the whole bitmap just while the DC maps one unit to
  // one pixel from the origin. A test that changes the mapping has to undo it before clearing.
  void Clear() { PatBlt(dc, 0, 0, kW, kH, WHITENESS); }
  // Creates a font and leaves it selected. A negative height asks for character height without
  // internal leading, not cell height. The angle is in tenths of a degree (900 is a quarter turn
  // counter-clockwise) and serves as both escapement and orientation. The font replaced here stays
  // alive in made until TearDown.
  HFONT Use(int height, const char* face, int esc = 0, BYTE underline = 0, BYTE strike = 0) {
    HFONT f = CreateFont(height, 0, esc, esc, FW_NORMAL, 0, underline, strike, 0, 0, 0, 0, 0, face);
    made.push_back(f);
    SelectObject(dc, f);
    return f;
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    // EXPECT is used because gtest's fatal assertions can't be placed in a function that returns a
    // value.
    EXPECT_TRUE(plat::test::BitmapPixels(bm, px, w, h));
    return px;
  }
  // Bounds of pixels of the given colour (or of every non-white pixel).
  Box Ink(uint32_t colour = 0x1000000) {
    Box b;
    std::vector<uint32_t> px = Pixels();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t p = px[static_cast<size_t>(y) * kW + x] & 0xFFFFFF;
        // The default colour 0x1000000 lies above the 24-bit range, so no masked pixel can equal
        // it; it selects the "not white" test instead of an exact match.
        if (colour > 0xFFFFFF ? p != kWhite : p == colour) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          // The extra one makes the side exclusive: a single pixel at x = 10 gives left 10, right
          // 11 and width 1.
          b.right = std::max(b.right, x + 1);
          b.bottom = std::max(b.bottom, y + 1);
        }
      }
    return b;
  }
  // Copies the whole bitmap for one pixel, which is fine for a spot check; loops take one copy
  // from Pixels and index that.
  uint32_t Px(int x, int y) { return Pixels()[static_cast<size_t>(y) * kW + x] & 0xFFFFFF; }
  // Describes the font selected at the time of the call, so values read earlier are stale after
  // another Use.
  TEXTMETRIC Metrics() {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    return tm;
  }
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  // Owns the fonts to be deleted in TearDown. A font created outside Use has to be added here or
  // deleted by the test itself.
  std::vector<HFONT> made;
};

TEST_F(FontText, TextLiesInItsCellForEachAlignment) {
  Use(-24, "Helv");
  const TEXTMETRIC tm = Metrics();
  const char* s = "Hxg";
  // The extent packs the width in the low word and the height in the high word.
  const int w = LOWORD(GetTextExtent(dc, s, 3));
  struct Case {
    UINT align;
    // For TA_RIGHT | TA_BOTTOM at (200, 150), the cell's top-left corner is expected at (200 - w,
    // 150 - tmHeight).
    int cellLeft, cellTop;  // expected cell corner relative to the reference point
  } cases[] = {
      {TA_LEFT | TA_TOP, 0, 0},
      {TA_RIGHT | TA_TOP, -w, 0},
      {TA_CENTER | TA_TOP, -(w / 2), 0},
      {TA_LEFT | TA_BASELINE, 0, -tm.tmAscent},
      {TA_LEFT | TA_BOTTOM, 0, -tm.tmHeight},
      {TA_RIGHT | TA_BOTTOM, -w, -tm.tmHeight},
  };
  SetBkMode(dc, TRANSPARENT);
  for (const Case& c : cases) {
    Clear();
    SetTextAlign(dc, c.align);
    EXPECT_TRUE(TextOut(dc, 200, 150, s, 3));
    Box ink = Ink();
    ASSERT_FALSE(ink.Empty()) << c.align;
    const int l = 200 + c.cellLeft, t = 150 + c.cellTop;
    // One pixel of slack is allowed sideways, where a glyph may overhang its advance width;
    // vertically the ink must stay within the cell.
    EXPECT_GE(ink.left, l - 1) << c.align;
    EXPECT_LE(ink.right, l + w + 1) << c.align;
    EXPECT_GE(ink.top, t) << c.align;
    EXPECT_LE(ink.bottom, t + tm.tmHeight) << c.align;
    // "H" reaches up to about the cap height, "g" below the baseline.
    EXPECT_LT(ink.top, t + tm.tmInternalLeading + 4) << c.align;
    EXPECT_GT(ink.bottom, t + tm.tmAscent + 1) << c.align;
  }
  SetTextAlign(dc, TA_TOP | TA_LEFT);
}

TEST_F(FontText, OpaqueModeFillsTheCellInTheBackgroundColour) {
  Use(-20, "Tms Rmn");
  const TEXTMETRIC tm = Metrics();
  const int w = LOWORD(GetTextExtent(dc, "Opaque", 6));
  SetBkMode(dc, OPAQUE);
  // A COLORREF holds red in its low byte, so this value is 0xFF0000 as a number, while the same
  // blue reads back from the bitmap as 0x0000FF.
  SetBkColor(dc, RGB(0, 0, 255));
  SetTextColor(dc, RGB(255, 0, 0));
  TextOut(dc, 10, 20, "Opaque", 6);
  Box blue = Ink(0x0000FF);  // 0x00RRGGBB pixels
  Box all = Ink();
  // The background fill reaches the cell's edges, so these bounds are exact and need no slack.
  // They also show that no glyph pixel falls outside the cell.
  EXPECT_EQ(all.left, 10);
  EXPECT_EQ(all.top, 20);
  EXPECT_EQ(all.Width(), w);
  EXPECT_EQ(all.Height(), tm.tmHeight);
  EXPECT_FALSE(blue.Empty());
  EXPECT_FALSE(Ink(0xFF0000).Empty()) << "glyphs in the text colour";
  // Transparent mode leaves the background alone.
  Clear();
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 10, 20, "Opaque", 6);
  EXPECT_TRUE(Ink(0x0000FF).Empty());
}

TEST_F(FontText, ClippedTextStaysInItsRectangle) {
  Use(-40, "Helv");
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 255, 0));
  // The rectangle starts 10 pixels right of and below the text origin (40, 50) and is 40 by 15,
  // smaller than the text, so clipping has something to cut.
  RECT rc{50, 60, 90, 75};
  EXPECT_TRUE(ExtTextOut(dc, 40, 50, ETO_CLIPPED, &rc, "WWWW", 4, nullptr));
  Box ink = Ink();
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.left, 50);
  EXPECT_GE(ink.top, 60);
  EXPECT_LE(ink.right, 90);
  EXPECT_LE(ink.bottom, 75);
  // Without the option the same call draws outside.
  Clear();
  ExtTextOut(dc, 40, 50, 0, &rc, "WWWW", 4, nullptr);
  ink = Ink();
  EXPECT_LT(ink.left, 50);
  EXPECT_GT(ink.bottom, 75);
  // ETO_OPAQUE fills exactly the rectangle, even with no text.
  Clear();
  SetBkColor(dc, RGB(0, 0, 255));
  // The fill comes from the rectangle and the background colour, so a count of zero must still
  // paint and succeed.
  EXPECT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &rc, "", 0, nullptr));
  Box fill = Ink(0x0000FF);
  EXPECT_EQ(fill.left, 50);
  EXPECT_EQ(fill.top, 60);
  EXPECT_EQ(fill.right, 90);
  EXPECT_EQ(fill.bottom, 75);
  EXPECT_EQ(Ink().Width(), 40) << "nothing else";
}

TEST_F(FontText, WidthArrayPlacesEachCharacter) {
  Use(-16, "Courier");
  SetBkMode(dc, TRANSPARENT);
  // These advances replace the font's own widths; the last one has no following character to move.
  const int dx[4] = {30, 30, 30, 30};
  ExtTextOut(dc, 10, 10, 0, nullptr, "IIII", 4, dx);
  // Four separate strokes 30 pixels apart.
  std::vector<uint32_t> px = Pixels();
  std::vector<int> starts;
  // The baseline is at 10 + tmAscent. A row 4 pixels above it crosses each "I" in a single run of
  // ink.
  const int row = 10 + Metrics().tmAscent - 4;
  bool prev = false;
  for (int x = 0; x < kW; ++x) {
    bool on = (px[static_cast<size_t>(row) * kW + x] & 0xFFFFFF) != kWhite;
    // Counts the change from white to ink, so a stroke several pixels wide yields one start.
    if (on && !prev)
      starts.push_back(x);
    prev = on;
  }
  ASSERT_EQ(starts.size(), 4u);
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_EQ(starts[i] - starts[i - 1], 30);
}

TEST_F(FontText, EscapementRotatesTheTextAndItsCell) {
  Use(-20, "Helv");
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 100, 200, "Rotate me", 9);
  Box flat = Ink();
  ASSERT_GT(flat.Width(), flat.Height());
  Clear();
  // Same face and size as the flat run, so its width can be compared with the height of this one.
  Use(-20, "Helv", 900);
  TextOut(dc, 100, 200, "Rotate me", 9);
  Box up = Ink();
  ASSERT_FALSE(up.Empty());
  EXPECT_GT(up.Height(), up.Width()) << "a vertical run";
  // A few pixels of tolerance, since rotated glyphs are rasterised differently from upright ones.
  EXPECT_NEAR(up.Height(), flat.Width(), 3);
  EXPECT_LE(up.bottom, 201) << "counter-clockwise: it runs up from the reference point";
  EXPECT_GE(up.left, 100 - 1) << "top-aligned: the cell hangs to the right of the point";
  EXPECT_LE(up.right, 100 + Metrics().tmHeight + 1);

  // 180 degrees: to the left of the point, above it.
  Clear();
  Use(-20, "Helv", 1800);
  TextOut(dc, 300, 200, "Rotate me", 9);
  Box back = Ink();
  EXPECT_LE(back.right, 301);
  EXPECT_LE(back.bottom, 201);
  EXPECT_NEAR(back.Width(), flat.Width(), 3);

  // An opaque rotated cell is filled as a rotated rectangle.
  Clear();
  Use(-20, "Helv", 450);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 255));
  TextOut(dc, 100, 200, "Tilt", 4);
  Box cell = Ink();
  // A cell of width w and height h turned by 45 degrees spans about 0.71 * (w + h) vertically,
  // which exceeds h once w is more than about 0.41 * h.
  EXPECT_GT(cell.Height(), Metrics().tmHeight);
  EXPECT_EQ(Px(100 - 3, 200 + 3), kWhite) << "below-left of the start stays white";
  // The tilted cell covers the wedge to the right of the point where the horizontal distance is at
  // least the vertical one. (110, 198) is 10 across and 2 up, so it is inside; (97, 203) lies to
  // the left, so it is outside.
  EXPECT_NE(Px(100 + 10, 200 - 2), kWhite) << "the tilted cell starts up-right of the point";
}

TEST_F(FontText, UnderlineAndStrikeOutAreDrawnLines) {
  Use(-30, "Helv", 0, 1, 0);
  SetBkMode(dc, TRANSPARENT);
  const TEXTMETRIC tm = Metrics();
  TextOut(dc, 10, 10, "....", 4);  // dots leave the line alone across the run
  Box ink = Ink();
  EXPECT_GT(ink.bottom, 10 + tm.tmAscent) << "the underline is below the baseline";
  // The line must span the full advance width, including the blank margins beside the first and
  // last dot.
  EXPECT_EQ(ink.Width(), LOWORD(GetTextExtent(dc, "....", 4)));
  Clear();
  Use(-30, "Helv", 0, 0, 1);
  // Spaces have no ink of their own, so whatever Ink finds is the strike-out line.
  TextOut(dc, 10, 10, "    ", 4);
  Box strike = Ink();
  ASSERT_FALSE(strike.Empty()) << "spaces with a strike-out still show the line";
  EXPECT_LT(strike.bottom, 10 + tm.tmAscent);
  EXPECT_GT(strike.top, 10 + tm.tmInternalLeading);
}

TEST_F(FontText, UpdateCurrentPositionAdvances) {
  Use(-16, "Helv");
  // With TA_UPDATECP the coordinates given to TextOut are ignored in favour of the current
  // position, which then moves by the text width.
  SetTextAlign(dc, TA_UPDATECP);
  MoveTo(dc, 20, 30);
  TextOut(dc, 0, 0, "abc", 3);
  const int w = LOWORD(GetTextExtent(dc, "abc", 3));
  DWORD cp = GetCurrentPosition(dc);
  // Each half of the packed position is a signed 16-bit coordinate, hence the cast.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(cp)), 20 + w);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(cp)), 30);
  EXPECT_NEAR(Ink().left, 20, 2) << "drawn at the current position, not at (0, 0)";
  // Right-aligned text ends at the current position and moves it left by its width, so 20 + w
  // returns to 20.
  SetTextAlign(dc, TA_UPDATECP | TA_RIGHT);
  TextOut(dc, 0, 0, "abc", 3);
  EXPECT_EQ(static_cast<int16_t>(LOWORD(GetCurrentPosition(dc))), 20);
  // SetTextAlign returns the flags that were set before, which checks that both were stored.
  EXPECT_EQ(SetTextAlign(dc, 0), static_cast<UINT>(TA_UPDATECP | TA_RIGHT));
}

TEST_F(FontText, CharacterSetsReachRealGlyphs) {
  // A character without a glyph draws the face's missing-glyph box; these must not.
  struct Case {
    const char* face;
    BYTE charSet;
    char c;
  } cases[] = {
      {"Symbol", SYMBOL_CHARSET, '\xB7'},  // bullet
      {"Symbol", SYMBOL_CHARSET, '\xA8'},  // diamond
      {"Symbol", SYMBOL_CHARSET, 'a'},     // alpha
      {"Helv", ANSI_CHARSET, '\x80'},      // euro
      {"Helv", ANSI_CHARSET, '\x95'},      // bullet
      {"Helv", ANSI_CHARSET, '\x92'},      // right single quote
      {"Tms Rmn", ANSI_CHARSET, '\xE9'},   // e acute
      {"Terminal", OEM_CHARSET, '\xDB'},   // full block
  };
  SetBkMode(dc, TRANSPARENT);
  for (const Case& c : cases) {
    HFONT f = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, c.face);
    made.push_back(f);
    SelectObject(dc, f);
    Clear();
    // Character 1 stands in for a missing glyph. Its picture is taken anew for each face, since
    // the box belongs to the face and size.
    TextOut(dc, 10, 10, "\x01", 1);
    const std::vector<uint32_t> missing = Pixels();
    Clear();
    TextOut(dc, 10, 10, &c.c, 1);
    // Going through uint8_t prints codes above 127 as 128 to 255 where char is signed.
    EXPECT_FALSE(Ink().Empty()) << c.face << " " << static_cast<int>(static_cast<uint8_t>(c.c));
    EXPECT_NE(Pixels(), missing) << c.face << " " << static_cast<int>(static_cast<uint8_t>(c.c));
  }
}

TEST_F(FontText, EachFaceDrawsItsOwnGlyphsWhateverCameBefore) {
  // Faces share one FreeType face per file and realisations keep their own sizes and
  // glyphs; drawing a face must give the same pixels after any history of other
  // faces, sizes, rotations, objects, raster operations, saved states and metafiles.
  static const char kText[] = "The quick brown fox 0123";
  // Creates, selects, draws with and deletes a font on each call, then returns the pixels. The
  // previous font is put back before the deletion, so the lambda leaves no font behind and needs
  // no entry in made.
  auto draw = [&](const char* face, int height = -20, int weight = FW_NORMAL) {
    Clear();
    HFONT f = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ prev = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 4, 4, kText, static_cast<int>(std::strlen(kText)));
    SelectObject(dc, prev);
    DeleteObject(f);
    return Pixels();
  };
  // Reference pictures, taken before the history below and compared again after it.
  const std::vector<uint32_t> helv = draw("Helv"), tms = draw("Tms Rmn"), courier = draw("Courier");
  EXPECT_EQ(draw("Arial"), helv) << "Helv and Arial are the same sans face";
  EXPECT_EQ(draw("Times New Roman"), tms);
  EXPECT_NE(helv, tms);
  EXPECT_NE(helv, courier);

  // A history like the demo screen's.
  for (int i = 0; i < 1000; ++i) {
    HPEN p = CreatePen(PS_SOLID, 1 + i % 3, RGB(i % 256, 0, 255 - i % 256));
    HGDIOBJ prev = SelectObject(dc, p);
    // Runs through the sixteen binary raster operations, numbered 1 to 16.
    SetROP2(dc, 1 + i % 16);
    MoveTo(dc, 0, i % kH);
    LineTo(dc, kW, i % kH);
    SelectObject(dc, prev);
    DeleteObject(p);
  }
  // The last pass, i = 999, leaves operation 1 + 999 % 16 = 8 set, so the default is restored
  // here.
  SetROP2(dc, R2_COPYPEN);
  HDC src = CreateCompatibleDC(dc);
  HBITMAP sb = CreateCompatibleBitmap(dc, 24, 24);
  HGDIOBJ oldSb = SelectObject(src, sb);
  Ellipse(src, 2, 2, 22, 22);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(dc, hatch);
  // The raster operation's index goes in bits 16 to 23. Tiles form a 16 by 16 grid, 24 apart
  // across and 18 down: code 35 lands at (72, 36). The last row ends at 15 * 18 + 24 = 294, within
  // the bitmap. Codes that involve a pattern use the hatch brush selected above.
  for (int code = 0; code < 256; ++code)
    BitBlt(dc, code % 16 * 24, code / 16 * 18, 24, 24, src, 0, 0, static_cast<DWORD>(code) << 16);
  SelectObject(dc, oldBrush);
  DeleteObject(hatch);
  SelectObject(src, oldSb);
  DeleteObject(sb);
  DeleteDC(src);
  // A null name keeps the metafile in memory.
  HDC rec = CreateMetaFile(nullptr);
  SetWindowExt(rec, 100, 100);
  Ellipse(rec, 0, 0, 100, 100);
  HFONT mfFont = CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tms Rmn");
  SelectObject(rec, mfFont);
  TextOut(rec, 10, 10, "Meta", 4);
  HMETAFILE mf = CloseMetaFile(rec);
  DeleteObject(mfFont);
  for (int i = 0; i < 2; ++i) {
    // The mapping set here, and the window extent and font that playback sets, would otherwise
    // stay in the DC and shift both Clear and the later comparisons.
    const int level = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, 100 + i * 100, 100);
    // The picture is recorded in a 100 by 100 window, so it plays at 60 and then 120 pixels,
    // scaling its font differently each time.
    SetViewportExt(dc, 60 + i * 60, 60 + i * 60);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, level);
  }
  DeleteMetaFile(mf);
  // Other faces and styles, a rotated Helv, and more Helv sizes than a font keeps.
  draw("Tms Rmn", -20, FW_BOLD);
  draw("Courier", -20, FW_BOLD);
  draw("Symbol");
  // Eleven sizes, from 8 to 298 in steps of 29.
  for (int h = -8; h >= -300; h -= 29)
    draw("Helv", h);
  HFONT up = CreateFont(-20, 0, 900, 900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  made.push_back(up);
  SelectObject(dc, up);
  TextOut(dc, 200, 280, kText, static_cast<int>(std::strlen(kText)));
  // The rotated font is deselected so that draw saves and restores a stock font from here on.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));

  EXPECT_EQ(draw("Helv"), helv);
  EXPECT_EQ(draw("Tms Rmn"), tms);
  EXPECT_EQ(draw("Courier"), courier);
  // One font object kept selected across the history answers the same way.
  HFONT keep = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  made.push_back(keep);
  SelectObject(dc, keep);
  char face[LF_FACESIZE] = {};
  GetTextFace(dc, sizeof face, face);
  // The name reported is the one asked for, even though "Arial" gives the same pixels.
  EXPECT_STREQ(face, "Helv");
  Clear();
  SetBkMode(dc, TRANSPARENT);
  // Position, mode and string match those in draw, as the pictures are compared pixel by pixel.
  TextOut(dc, 4, 4, kText, static_cast<int>(std::strlen(kText)));
  EXPECT_EQ(Pixels(), helv);
}

TEST_F(FontText, TinySizesStillDraw) {
  for (int h : {1, 2, 3, 4, 5}) {
    Clear();
    Use(-h, "Helv");
    EXPECT_TRUE(TextOut(dc, 10, 10, "Greek text", 10));
    TEXTMETRIC tm = Metrics();
    // Rounding at a few pixels must not break the sum of ascent and descent.
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  }
  // Above the cached sizes glyphs are rendered per call.
  Clear();
  Use(-270, "Helv", 0, 1);
  SetBkMode(dc, TRANSPARENT);
  // The cell starts above the bitmap, so glyphs larger than the cached sizes are also cut at its
  // edge.
  EXPECT_TRUE(TextOut(dc, 5, -20, "Wg", 2));
  Box big = Ink();
  EXPECT_GT(big.Height(), 200);
  EXPECT_GT(big.Width(), 250);
  EXPECT_LE(big.right, 5 + LOWORD(GetTextExtent(dc, "Wg", 2)) + 2);
  Use(-32000, "Helv");
  EXPECT_TRUE(TextOut(dc, -30000, -30000, "Huge", 4)) << "a huge font far outside draws nothing and fails nothing";
}

TEST_F(FontText, AbsurdExtrasAndScalesDrawNothingWrong) {
  // Huge widths, extras and scales push text far off the bitmap; nothing may overflow.
  Use(-12, "Helv");
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1, 1);
  // One logical unit becomes 32767 pixels. A character extra of 32767 units then scales to
  // 1,073,676,289 pixels, and three of them exceed a signed 32-bit integer.
  SetViewportExt(dc, 32767, 32767);
  SetTextCharacterExtra(dc, 32767);
  SetTextJustification(dc, 32767, 1);
  SetTextAlign(dc, TA_UPDATECP | TA_RIGHT);
  EXPECT_TRUE(TextOut(dc, 0, 0, "a b c d", 7));
  // Mixes a negative advance with large positive ones; the sum, 65533, does not fit in a signed
  // 16-bit value.
  const int dx[4] = {32767, -32768, 32767, 32767};
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  EXPECT_TRUE(ExtTextOut(dc, -32768, 32767, ETO_OPAQUE, nullptr, "wxyz", 4, dx));
  EXPECT_NE(GetTextExtent(dc, "a b c d", 7), 0u);
  SetTextCharacterExtra(dc, 0);
  SetTextJustification(dc, 0, 0);
  SetTextAlign(dc, 0);
  SetMapMode(dc, MM_TEXT);
}

TEST_F(FontText, DrawTextWrapsAndMeasures) {
  Use(-16, "Helv");
  const TEXTMETRIC tm = Metrics();
  const char* text = "The quick brown fox jumps over the lazy dog";
  // The rectangle has no height yet: DT_CALCRECT keeps the 100-pixel wrapping width and moves the
  // bottom down to fit the lines.
  RECT rc{10, 10, 110, 10};
  const int h = DrawText(dc, text, -1, &rc, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GT(h, tm.tmHeight) << "several lines";
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_EQ(rc.bottom - rc.top, h);
  EXPECT_LE(rc.right, 110);
  EXPECT_TRUE(Ink().Empty()) << "DT_CALCRECT draws nothing";

  RECT area{10, 10, 110, 200};
  // Drawing must break lines as measuring did, so it returns the same height.
  EXPECT_EQ(DrawText(dc, text, -1, &area, DT_WORDBREAK), h);
  Box ink = Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 110);
  EXPECT_LE(ink.bottom, 10 + h);
  // Ink has to reach into the last line, which shows that the final words were drawn.
  EXPECT_GT(ink.bottom, 10 + h - tm.tmHeight);

  // A single line measures as its extent; line breaks count unless DT_SINGLELINE.
  RECT one{0, 0, 0, 0};
  DrawText(dc, "Hello", 5, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(one.right, LOWORD(GetTextExtent(dc, "Hello", 5)));
  EXPECT_EQ(one.bottom, tm.tmHeight);
  RECT two{0, 0, 0, 0};
  // "\r\n" counts as one break, so the string has three lines. Without DT_WORDBREAK the width
  // grows to the longest line.
  EXPECT_EQ(DrawText(dc, "one\r\ntwo\nthree", -1, &two, DT_CALCRECT), 3 * tm.tmHeight);
  EXPECT_EQ(two.right, LOWORD(GetTextExtent(dc, "three", 5)));

  // Lines are clipped to the rectangle unless DT_NOCLIP.
  Clear();
  RECT clip{20, 150, 60, 180};
  DrawText(dc, "A single line far wider than forty pixels", -1, &clip, DT_SINGLELINE);
  EXPECT_LE(Ink().right, 60);
  Clear();
  DrawText(dc, "A single line far wider than forty pixels", -1, &clip, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(Ink().right, 100);
  // External leading between lines when asked for.
  RECT lead{0, 0, 0, 0};
  // The leading is added to both lines, the last one included.
  EXPECT_EQ(DrawText(dc, "a\nb", -1, &lead, DT_CALCRECT | DT_EXTERNALLEADING), 2 * (tm.tmHeight + tm.tmExternalLeading));

  // A word longer than the width keeps a line of its own.
  RECT narrow{0, 0, 20, 0};
  EXPECT_EQ(DrawText(dc, "Incomprehensibilities ok", -1, &narrow, DT_CALCRECT | DT_WORDBREAK), 2 * tm.tmHeight);
}

TEST_F(FontText, DrawTextAlignsInTheRectangle) {
  Use(-16, "Helv");
  SetBkMode(dc, TRANSPARENT);
  const TEXTMETRIC tm = Metrics();
  const int w = LOWORD(GetTextExtent(dc, "Mid", 3));
  struct Case {
    UINT fmt;
    // With w = 24, the centred case expects 100 + (200 - 24) / 2 = 188 as its left side.
    int left, top;  // expected cell corner
  } cases[] = {
      {DT_SINGLELINE, 100, 100},
      {DT_SINGLELINE | DT_RIGHT, 300 - w, 100},
      {DT_SINGLELINE | DT_CENTER, 100 + (200 - w) / 2, 100},
      {DT_SINGLELINE | DT_VCENTER, 100, 100 + (100 - tm.tmHeight) / 2},
      {DT_SINGLELINE | DT_BOTTOM, 100, 200 - tm.tmHeight},
  };
  for (const Case& c : cases) {
    Clear();
    // Vertical centring and bottom alignment apply to single lines, which is why each case sets
    // DT_SINGLELINE.
    RECT rc{100, 100, 300, 200};
    DrawText(dc, "Mid", 3, &rc, c.fmt);
    Box ink = Ink();
    EXPECT_GE(ink.left, c.left - 1) << c.fmt;
    EXPECT_LE(ink.right, c.left + w + 1) << c.fmt;
    EXPECT_GE(ink.top, c.top) << c.fmt;
    EXPECT_LE(ink.bottom, c.top + tm.tmHeight) << c.fmt;
  }
}

TEST_F(FontText, DrawTextPrefixesAndTabs) {
  Use(-16, "Helv");
  SetBkMode(dc, TRANSPARENT);
  const TEXTMETRIC tm = Metrics();
  RECT m{0, 0, 0, 0};
  DrawText(dc, "&File", -1, &m, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(m.right, LOWORD(GetTextExtent(dc, "File", 4))) << "the prefix takes no room";
  RECT amp{0, 0, 0, 0};
  DrawText(dc, "A&&B", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(amp.right, LOWORD(GetTextExtent(dc, "A&B", 3)));
  RECT raw{0, 0, 0, 0};
  DrawText(dc, "&File", -1, &raw, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(raw.right, LOWORD(GetTextExtent(dc, "&File", 5)));

  // The underline sits under the prefixed character, below the baseline.
  RECT rc{20, 20, 200, 60};
  // Dots rest on the baseline, so ink below it can come just from the underline.
  DrawText(dc, "&..", -1, &rc, DT_SINGLELINE);
  Box ink = Ink();
  EXPECT_GT(ink.bottom, 20 + tm.tmAscent);
  EXPECT_LE(ink.right, 20 + LOWORD(GetTextExtent(dc, "..", 2)));

  // Every prefixed character is underlined.
  Clear();
  DrawText(dc, "&. &.", -1, &rc, DT_SINGLELINE);
  const int dot = LOWORD(GetTextExtent(dc, ".", 1));
  std::vector<uint32_t> px = Pixels();
  int underRow = -1, underInk = 0;
  // Searches down from the baseline and stops at the first row with ink, so a thicker underline is
  // still counted once.
  for (int y = 20 + tm.tmAscent; y < 20 + tm.tmHeight && underRow < 0; ++y) {
    int n = 0;
    for (int x = 0; x < kW; ++x)
      n += (px[static_cast<size_t>(y) * kW + x] & 0xFFFFFF) != kWhite;
    if (n) {
      underRow = y;
      underInk = n;
    }
  }
  // One dot's advance for each of the two prefixes; the space between them carries no line.
  EXPECT_EQ(underInk, 2 * dot);

  // Tabs expand to multiples of eight average widths.
  RECT t{0, 0, 0, 0};
  DrawText(dc, "a\tb", -1, &t, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  EXPECT_EQ(t.right, 8 * tm.tmAveCharWidth + LOWORD(GetTextExtent(dc, "b", 1)));
  // With DT_TABSTOP the high byte is the tab size (so it carries no flags): "b" starts
  // four average widths in.
  Clear();
  RECT t2{0, 100, 300, 150};
  // 4 << 8 is 0x400, the same bit as DT_CALCRECT. With DT_TABSTOP it has to be read as a tab size,
  // so the text is drawn and not just measured.
  DrawText(dc, "\tb", -1, &t2, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
  EXPECT_NEAR(Ink().left, 4 * tm.tmAveCharWidth, 2);
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "a\tb", 3, 0, nullptr)), t.right);
  // TabbedTextOut puts "b" at the first stop after "a", counted from the tab origin.
  Clear();
  const int every = 100;
  // A single stop repeats at that interval from the origin: 10 + 100 = 110 is the first beyond
  // "a". The returned width counts from the text start at 30, not from the tab origin.
  const LONG ext = TabbedTextOut(dc, 30, 200, "a\tb", 3, 1, &every, 10);
  Box b = Ink();
  EXPECT_NEAR(b.right, 110 + LOWORD(GetTextExtent(dc, "b", 1)), 2);
  EXPECT_EQ(LOWORD(static_cast<DWORD>(ext)), 110 + LOWORD(GetTextExtent(dc, "b", 1)) - 30);
  const int stops[2] = {50, 120};
  // With several stops each tab moves to the next one: "b" starts at 50 and "c" at 120.
  EXPECT_EQ(LOWORD(GetTabbedTextExtent(dc, "a\tb\tc", 5, 2, stops)), 120 + LOWORD(GetTextExtent(dc, "c", 1)));
}

TEST_F(FontText, NoDrawingOnBadOrInformationDCs) {
  EXPECT_FALSE(TextOut(0, 0, 0, "x", 1));
  EXPECT_FALSE(TextOut(dc, 0, 0, nullptr, 1));
  EXPECT_EQ(DrawText(dc, nullptr, 1, nullptr, 0), 0);
  // An information context answers queries about the device but has no surface to draw on.
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, 0);
  EXPECT_FALSE(TextOut(ic, 0, 0, "x", 1));
  TEXTMETRIC tm{};
  EXPECT_TRUE(GetTextMetrics(ic, &tm)) << "but it measures";
  DeleteDC(ic);
}

TEST_F(FontText, RecordingDCLogsTextCalls) {
  HDC rec = plat::test::CreateRecordingDC();
  ASSERT_NE(rec, 0);
  TextOut(rec, 1, 2, "hi", 2);
  RECT rc{0, 0, 5, 5};
  ExtTextOut(rec, 3, 4, ETO_CLIPPED, &rc, "yo", 2, nullptr);
  SetTextAlign(rec, TA_BASELINE);
  std::vector<std::string> log = plat::test::GdiTrace(rec);
  // Must be fatal: with fewer entries, the unsigned size() - 3 below would wrap round. Entries are
  // read from the end, so earlier ones don't matter.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "TextOut(1,2,\"hi\")");
  // After the position come the options, where ETO_CLIPPED is 4, and then the rectangle's four
  // sides.
  EXPECT_EQ(log[log.size() - 2], "ExtTextOut(3,4,4,0,0,5,5,\"yo\")");
  EXPECT_EQ(log[log.size() - 1], "SetTextAlign(24)");
  DeleteDC(rec);
}

}  // namespace
