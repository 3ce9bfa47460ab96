// Metafiles: recording gives the standard layout and the object-table rules, playing
// gives the same pixels as drawing directly, and hostile bits never escape their block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/platform/gdi_test_util.h"
#include "win/memory.h"

namespace {

// Records GDI calls into metafiles, then checks both the bytes that come out and what playing them
// does to a memory DC. The helpers form a round trip: Bits copies a metafile's block into a
// vector, U16, U32 and Records take it apart, and FromBytes turns edited bytes back into a handle.
// Draw supplies a repeatable mix of calls, and PageMapping sets the viewport that Draw leaves to
// its caller. Tests go on using a handle after Bits has read it and still end with DeleteMetaFile.
// Objects deleted after CloseMetaFile leave no META_DELETEOBJECT record, which the expected record
// lists rely on.
std::vector<uint8_t> Bits(HMETAFILE mf) {
  HGLOBAL g = GetMetaFileBits(mf);
  std::vector<uint8_t> out;
  if (!g)
    return out;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
  out.assign(p, p + GlobalSize(g));
  GlobalUnlock(g);
  return out;
}

// Joins two bytes low first, so 0x00, 0x03 reads as 0x300 on any host. There is no bounds check:
// the caller makes sure that at + 1 lies inside b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

// One record without its size: p starts after the two size words and the function word, so p[0] is
// the first parameter as stored.
struct Record {
  uint16_t fn;
  std::vector<uint16_t> p;
};

// Walks the records after the 18-byte header, stepping by the size each one states in words. The
// parameter loop trusts that size, so pass bits taken from a metafile handle, not damaged ones.
std::vector<Record> Records(const std::vector<uint8_t>& b) {
  std::vector<Record> out;
  size_t at = 18;
  while (at + 6 <= b.size()) {
    uint32_t words = U32(b, at);
    Record r{U16(b, at + 4), {}};
    for (size_t i = 3; i < words; ++i)
      r.p.push_back(U16(b, at + 2 * i));
    out.push_back(r);
    // The record is stored before this test, so the terminator (function 0) counts in the result's
    // size. A size under 3 also ends the walk: a size of 0 would leave the position where it is
    // and loop forever.
    if (r.fn == 0 || words < 3)
      break;
    at += words * 2;
  }
  return out;
}

// The block passes to the metafile when SetMetaFileBits accepts it. On refusal it still belongs to
// this function, which frees it and returns 0, so callers have nothing to clean up.
HMETAFILE FromBytes(const std::vector<uint8_t>& bytes) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  HMETAFILE mf = SetMetaFileBits(g);
  if (!mf)
    GlobalFree(g);
  return mf;
}

// A random sequence of the calls a page renders into a metafile.
void Draw(HDC dc, unsigned trial) {
  // The sequence depends on the seed alone, so two calls with one trial number make the same calls
  // on two DCs, and a failing trial can be run again by its number.
  std::mt19937 rng(trial);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto colour = [&] { return RGB(r(0, 255), r(0, 255), r(0, 255)); };
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrg(dc, 0, 0);
  SetWindowExt(dc, 400, 300);
  std::vector<HGDIOBJ> made;
  uint8_t pattern[16];
  // Rows are two bytes long, the second one padding. Byte 0 is 0x55 << 1 = 0xAA, byte 2 is 0x55,
  // byte 4 is 0xAA again: a one-pixel checkerboard.
  for (int i = 0; i < 16; ++i)
    pattern[i] = static_cast<uint8_t>(i & 1 ? 0 : (0x55 << (i % 4 == 0)));
  HBITMAP patBits = CreateBitmap(8, 8, 1, 1, pattern);
  int saved = 0;
  for (int step = 0; step < 60; ++step) {
    // Corners reach 20 units past the 400 x 300 window on each side and may come in reversed
    // order, so clipping at the edges and swapped corners are both drawn.
    int x0 = r(-20, 420), y0 = r(-20, 320), x1 = r(-20, 420), y1 = r(-20, 320);
    // The upper bound must match the last case label. Adding a case, or one more random draw
    // inside a case, changes what each trial number draws from there on.
    switch (r(0, 22)) {
      case 0: {
        // Half of the pens have width 0, which GDI draws one pixel wide whatever the mapping; the
        // others are 1 to 9 logical units and scale with it.
        HPEN p = CreatePen(r(0, 6), r(0, 1) ? 0 : r(1, 9), colour());
        // Created pens and brushes are kept until the end, because the DC or one of its saved
        // levels may still have them selected.
        made.push_back(p);
        SelectObject(dc, p);
        break;
      }
      case 1: {
        // One third each of hatched, solid and pattern brushes: the first draw takes a third, the
        // second halves what is left.
        HBRUSH b = r(0, 2) == 0 ? CreateHatchBrush(r(0, 5), colour())
                                : r(0, 1) ? CreateSolidBrush(colour()) : CreatePatternBrush(patBits);
        made.push_back(b);
        SelectObject(dc, b);
        break;
      }
      case 2: SetROP2(dc, r(1, 16)); break;
      case 3: SetBkMode(dc, r(1, 2)); SetBkColor(dc, colour()); SetTextColor(dc, colour()); break;
      case 4: Rectangle(dc, x0, y0, x1, y1); break;
      case 5: Ellipse(dc, x0, y0, x1, y1); break;
      case 6: {
        POINT pts[5];
        for (POINT& p : pts)
          p = POINT{static_cast<int16_t>(r(0, 400)), static_cast<int16_t>(r(0, 300))};
        if (r(0, 1))
          Polygon(dc, pts, 5);
        else
          Polyline(dc, pts, 5);
        break;
      }
      case 7: MoveTo(dc, x0, y0); LineTo(dc, x1, y1); break;
      case 8: Pie(dc, x0, y0, x1, y1, r(0, 400), r(0, 300), r(0, 400), r(0, 300)); break;
      case 9: Chord(dc, x0, y0, x1, y1, r(0, 400), r(0, 300), r(0, 400), r(0, 300)); break;
      case 10: RoundRect(dc, x0, y0, x1, y1, r(0, 60), r(0, 60)); break;
      // The extents may be negative: x0 = 300 and x1 = 100 give a width of -200.
      case 11: PatBlt(dc, x0, y0, x1 - x0, y1 - y0, r(0, 1) ? PATCOPY : PATINVERT); break;
      case 12: SetPixel(dc, x0, y0, colour()); break;
      case 13: SetPolyFillMode(dc, r(1, 2)); break;
      case 14: SaveDC(dc); ++saved; IntersectClipRect(dc, x0, y0, x1, y1); break;
      case 15:
        // Without this check, a restore with no level of Draw's own would pop the one the caller
        // saved before calling, and the caller's later RestoreDC would miss it.
        if (saved > 0) {
          RestoreDC(dc, -1);
          --saved;
        }
        break;
      case 16: {
        // Clip regions are in device units, so the ranges follow the 200 x 150 DCs and not the 400
        // x 300 window.
        HRGN rg = CreateEllipticRgn(r(0, 200), r(0, 150), r(0, 200), r(0, 150));
        SelectClipRgn(dc, rg);
        // SelectClipRgn works from a copy of the region, so the handle can go at once. While
        // recording, this also makes the region's slot free for a later object.
        DeleteObject(rg);
        break;
      }
      case 17: SelectClipRgn(dc, 0); break;
      case 18: {
        // A packed DIB: 40 bytes of header, two 4-byte colours, then four rows of one bit per
        // pixel, each padded to 4 bytes. Colour 0 stays black and colour 1 becomes white; the rows
        // alternate 0x50 and 0xA0, a 4 x 4 checkerboard.
        uint8_t dib[40 + 8 + 16] = {};
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib);
        h->biSize = 40, h->biWidth = 4, h->biHeight = 4, h->biPlanes = 1, h->biBitCount = 1;
        dib[40 + 4] = dib[40 + 5] = dib[40 + 6] = 255;
        for (int i = 0; i < 4; ++i)
          dib[48 + 4 * i] = static_cast<uint8_t>(0x50 << (i & 1));
        StretchDIBits(dc, x0, y0, r(1, 80), r(1, 80), 0, 0, 4, 4, dib + 48, reinterpret_cast<BITMAPINFO*>(dib),
                      DIB_RGB_COLORS, SRCCOPY);
        break;
      }
      case 19: SelectObject(dc, GetStockObject(r(0, 1) ? NULL_PEN : BLACK_PEN)); break;
      case 20: {
        RECT rc{static_cast<int16_t>(std::min(x0, x1)), static_cast<int16_t>(std::min(y0, y1)),
                static_cast<int16_t>(std::max(x0, x1)), static_cast<int16_t>(std::max(y0, y1))};
        HBRUSH b = CreateSolidBrush(colour());
        FillRect(dc, &rc, b);
        DeleteObject(b);
        break;
      }
      case 21: {
        RECT rc{static_cast<int16_t>(std::min(x0, x1)), static_cast<int16_t>(std::min(y0, y1)),
                static_cast<int16_t>(std::max(x0, x1)), static_cast<int16_t>(std::max(y0, y1))};
        InvertRect(dc, &rc);
        break;
      }
      case 22: {
        HRGN rg = CreateRectRgn(r(0, 200), r(0, 150), r(0, 200), r(0, 150));
        HBRUSH b = CreateHatchBrush(r(0, 5), colour());
        FillRgn(dc, rg, b);
        InvertRgn(dc, rg);
        DeleteObject(b);
        DeleteObject(rg);
        break;
      }
    }
  }
  // This has to come before the stock objects are selected: restoring a level brings back its pen
  // and brush, which may be among those about to be deleted.
  for (; saved > 0; --saved)
    RestoreDC(dc, -1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  for (HGDIOBJ o : made)
    DeleteObject(o);
  DeleteObject(patBits);
}

// Sets only the viewport half of the mapping. With the window Draw sets, 400 x 300 units fall on
// 200 x 150 pixels, so logical 100 lands on pixel 50.
void PageMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExt(dc, 200, 150);
  SetViewportOrg(dc, 0, 0);
}

// Each trial draws once straight to a DC and once through a recording, both under the same page
// mapping. Saving and restoring around both keeps mapping, clip and selected objects from
// outliving the drawing.
TEST(Metafile, PlayingGivesTheSamePixelsAsDrawingDirectly) {
  for (unsigned trial = 1; trial <= 25; ++trial) {
    MemDC direct(200, 150), played(200, 150);
    PageMapping(direct.dc);
    int level = SaveDC(direct.dc);
    Draw(direct.dc, trial);
    RestoreDC(direct.dc, level);

    HDC rec = CreateMetaFile(nullptr);
    Draw(rec, trial);
    HMETAFILE mf = CloseMetaFile(rec);
    ASSERT_NE(mf, 0);
    PageMapping(played.dc);
    level = SaveDC(played.dc);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    RestoreDC(played.dc, level);
    ASSERT_EQ(played.Pixels(), direct.Pixels()) << "trial " << trial;
    EXPECT_TRUE(DeleteMetaFile(mf));
  }
}

TEST(Metafile, FrameRectRecordsFourPatternBlits) {
  // one logical unit wide: the same pixels as direct drawing at a 1:1 mapping
  MemDC direct(30, 30), played(30, 30);
  HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
  RECT rc{3, 4, 20, 25};
  FrameRect(direct.dc, &rc, b);
  // No mapping call is recorded, so playing uses the default mapping of the target DC, one unit to
  // the pixel, as the direct drawing does.
  HDC rec = CreateMetaFile(nullptr);
  FrameRect(rec, &rc, b);
  HMETAFILE mf = CloseMetaFile(rec);
  PlayMetaFile(played.dc, mf);
  EXPECT_EQ(played.Pixels(), direct.Pixels());
  int blits = 0;
  for (const Record& r : Records(Bits(mf)))
    blits += r.fn == META_PATBLT;
  EXPECT_EQ(blits, 4);
  DeleteMetaFile(mf);
  DeleteObject(b);
}

TEST(Metafile, PlayDeletesTheObjectsItCreated) {
  HDC rec = CreateMetaFile(nullptr);
  Draw(rec, 3);
  SaveDC(rec);  // unbalanced: its objects are freed when the caller restores the DC
  HPEN p = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  SelectObject(rec, p);
  SelectObject(rec, GetStockObject(BLACK_PEN));
  DeleteObject(p);
  HMETAFILE mf = CloseMetaFile(rec);
  // Counted after the recording is closed and its pen deleted, so the metafile itself is in both
  // this count and the last one.
  size_t before = plat::test::LiveGdiObjects();
  {
    MemDC m(100, 100);
    size_t withDC = plat::test::LiveGdiObjects();
    int level = SaveDC(m.dc);
    PlayMetaFile(m.dc, mf);
    // Restoring to the caller's level also drops the extra level the metafile saved and did not
    // restore. The count is compared only after this, since that level may still hold objects.
    RestoreDC(m.dc, level);
    EXPECT_EQ(plat::test::LiveGdiObjects(), withDC);
  }
  EXPECT_EQ(plat::test::LiveGdiObjects(), before);
  DeleteMetaFile(mf);
}

TEST(Metafile, HeaderAndRecordLayout) {
  HDC rec = CreateMetaFile(nullptr);
  EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_METAFILE);
  RECT box;
  EXPECT_EQ(GetClipBox(rec, &box), ERROR);
  RECT any{0, 0, 10, 10};
  EXPECT_TRUE(RectVisible(rec, &any));  // nothing is clipped away while recording
  EXPECT_TRUE(PtVisible(rec, 5, 5));
  SetWindowExt(rec, 1000, -2000);
  Rectangle(rec, 1, 2, 3, 4);
  POINT pts[] = {{10, 20}, {30, 40}, {50, 60}};
  Polyline(rec, pts, 3);
  SetTextColor(rec, RGB(1, 2, 3));
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<uint8_t> b = Bits(mf);
  ASSERT_GE(b.size(), 18u);
  EXPECT_EQ(U16(b, 0), 1);       // memory
  EXPECT_EQ(U16(b, 2), 9);       // header words
  EXPECT_EQ(U16(b, 4), 0x300);
  EXPECT_EQ(U32(b, 6) * 2, b.size());
  EXPECT_EQ(U16(b, 10), 0);      // no objects
  // The largest record in words: size and function take 3, the point count 1 and three points 6,
  // so 10. The rectangle has only 3 + 4.
  EXPECT_EQ(U32(b, 12), 3u + 7); // the polyline: 3 + 1 + 6 words
  std::vector<Record> r = Records(b);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].fn, META_SETWINDOWEXT);
  // Parameters are stored last argument first, so the y extent precedes the x extent, and the
  // rectangle 1, 2, 3, 4 below comes out as 4, 3, 2, 1. The polyline's points keep their order
  // after the count.
  EXPECT_EQ(r[0].p, (std::vector<uint16_t>{static_cast<uint16_t>(-2000), 1000}));
  EXPECT_EQ(r[1].fn, META_RECTANGLE);
  EXPECT_EQ(r[1].p, (std::vector<uint16_t>{4, 3, 2, 1}));
  EXPECT_EQ(r[2].fn, META_POLYLINE);
  EXPECT_EQ(r[2].p, (std::vector<uint16_t>{3, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(r[3].fn, META_SETTEXTCOLOR);
  // RGB(1, 2, 3) is 0x00030201, stored low word first.
  EXPECT_EQ(r[3].p, (std::vector<uint16_t>{0x0201, 0x0003}));
  EXPECT_EQ(r[4].fn, 0);
  EXPECT_EQ(GlobalSize(GetMetaFileBits(mf)), b.size());
  DeleteMetaFile(mf);
}

TEST(Metafile, ObjectTableTakesTheLowestFreeSlot) {
  HDC rec = CreateMetaFile(nullptr);
  HPEN a = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
  // A metafile DC answers the object replaced, as any DC does.
  EXPECT_EQ(SelectObject(rec, a), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(rec, b), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(rec, a), a);  // again: only a selection
  EXPECT_EQ(SelectObject(rec, GetStockObject(BLACK_PEN)), a);
  EXPECT_TRUE(DeleteObject(a));
  HPEN c = CreatePen(PS_DOT, 1, 0);
  SelectObject(rec, c);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<Record> r = Records(Bits(mf));
  // Pairs each function with its first parameter word, which is the style for a created pen or
  // brush and the slot number for a selection or deletion.
  std::vector<std::pair<uint16_t, uint16_t>> got;
  for (const Record& x : r)
    got.emplace_back(x.fn, x.p.empty() ? 0 : (x.fn == META_CREATEPENINDIRECT ? x.p[0] : x.p[0]));
  const std::vector<std::pair<uint16_t, uint16_t>> expect = {
      {META_CREATEPENINDIRECT, PS_SOLID}, {META_SELECTOBJECT, 0},
      {META_CREATEBRUSHINDIRECT, BS_SOLID}, {META_SELECTOBJECT, 1},
      {META_SELECTOBJECT, 0},
      {META_CREATEPENINDIRECT, PS_SOLID}, {META_SELECTOBJECT, 2},  // the stock pen is recorded too
      {META_DELETEOBJECT, 0},
      {META_CREATEPENINDIRECT, PS_DOT}, {META_SELECTOBJECT, 0},     // the freed slot is reused
      {0, 0},
  };
  EXPECT_EQ(got, expect);
  // Pen a, brush b and the stock pen fill slots 0 to 2. Pen c reuses slot 0 after a is deleted, so
  // four creations still need a table of only three.
  EXPECT_EQ(U16(Bits(mf), 10), 3);  // at most three slots in use at once
  DeleteObject(b);
  DeleteObject(c);
  DeleteMetaFile(mf);
}

TEST(Metafile, ClipRegionsAndPatternBrushesUseTheirRecords) {
  HDC rec = CreateMetaFile(nullptr);
  HRGN rg = CreateEllipticRgn(0, 0, 10, 10);
  // Selecting a clip region takes three records: create the region, select it, delete it. The
  // brush records therefore start at index 3.
  SelectClipRgn(rec, rg);
  DeleteObject(rg);
  uint8_t bits[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH pb = CreatePatternBrush(bm);
  SelectObject(rec, pb);
  SetViewportOrg(rec, 5, 5);  // viewport calls are recorded faithfully
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<Record> r = Records(Bits(mf));
  ASSERT_GE(r.size(), 6u);
  EXPECT_EQ(r[0].fn, META_CREATEREGION);
  EXPECT_EQ(r[0].p[1], 6);  // the region object type
  EXPECT_EQ(r[1].fn, META_SELECTCLIPREGION);
  EXPECT_EQ(r[2].fn, META_DELETEOBJECT);
  EXPECT_EQ(r[3].fn, META_DIBCREATEPATTERNBRUSH);
  EXPECT_EQ(r[3].p[0], BS_PATTERN);  // monochrome: the player applies its colours
  EXPECT_EQ(r[3].p[2], 40);          // a packed DIB with its info header
  EXPECT_EQ(r[5].fn, META_SETVIEWPORTORG);
  SelectObject(rec, 0);
  DeleteObject(pb);
  DeleteObject(bm);
  DeleteMetaFile(mf);
}

// Damages a good recording at random, then plays hand-made records whose contents contradict
// themselves. The random part has no expected result beyond getting through each round; the
// hand-made part must open and play.
TEST(Metafile, HostileBitsStopThePlayInsideTheBlock) {
  HDC rec = CreateMetaFile(nullptr);
  HPEN p = CreatePen(PS_SOLID, 1, 0);
  SelectObject(rec, p);
  Rectangle(rec, 1, 1, 5, 5);
  HMETAFILE mf = CloseMetaFile(rec);
  const std::vector<uint8_t> good = Bits(mf);
  DeleteMetaFile(mf);
  SelectObject(rec, GetStockObject(BLACK_PEN));
  DeleteObject(p);

  std::mt19937 rng(77);
  MemDC m(20, 20);
  for (int iter = 0; iter < 400; ++iter) {
    // The offset runs from 18 to the last byte, so the header stays whole and the damage lands in
    // the records. A cut removes at least one byte and may leave the header alone.
    std::vector<uint8_t> b = good;
    // damage a few bytes, or cut the block
    int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k)
      b[18 + rng() % (b.size() - 18)] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0)
      b.resize(18 + rng() % (b.size() - 18));
    HMETAFILE h = FromBytes(b);
    // Either answer is accepted here: damaged bits may be refused when opened, or opened and then
    // played.
    if (h) {
      PlayMetaFile(m.dc, h);
      DeleteMetaFile(h);
    }
  }
  // record kinds with counts larger than their record
  struct Case {
    uint16_t fn;
    std::vector<uint16_t> params;
  };
  // Each record states its own size correctly, so only its contents are wrong. The polygon claims
  // 30000 points and brings one; the selection names slot 9 of a one-slot table; the 100 x 100 DIB
  // at 24 bits would need 30000 bytes of pixels and has none.
  const Case cases[] = {
      {META_POLYGON, {30000, 1, 2}},
      {META_POLYPOLYGON, {2, 50, 50, 1, 1}},
      {META_TEXTOUT, {400, 0x4141}},
      {META_EXTTEXTOUT, {0, 0, 200, 6, 1}},
      {META_SELECTOBJECT, {9}},
      {META_DELETEOBJECT, {65535}},
      {META_CREATEREGION, {0, 6, 0, 0, 0, 40, 0, 0, 0, 1, 1, 60000}},
      {META_DIBCREATEPATTERNBRUSH, {3, 0, 40, 0}},
      {META_STRETCHDIB, {0x20, 0xCC, 0, 8, 8, 0, 0, 8, 8, 0, 0, 40, 0, 100, 0, 100, 0, 1, 24}},
      {META_CREATEPALETTE, {0x300, 500, 1}},
  };
  for (const Case& c : cases) {
    // Borrows the good header, then appends the record (size as two words, function, parameters)
    // and a 3-word terminator, low byte first throughout.
    std::vector<uint8_t> b(good.begin(), good.begin() + 18);
    uint32_t words = 3 + static_cast<uint32_t>(c.params.size());
    for (uint32_t v : {words & 0xFFFF, words >> 16, static_cast<uint32_t>(c.fn)})
      b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    for (uint16_t v : c.params)
      b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    for (uint8_t v : {3, 0, 0, 0, 0, 0})
      b.push_back(v);
    b[10] = 1;  // one object slot
    // The header's size field, at byte 6, counts words for the whole metafile. With the
    // one-parameter selection that is 9 + 4 + 3 = 16. It has to match the new length, or the bits
    // could be refused before the record is played.
    uint32_t total = static_cast<uint32_t>(b.size() / 2);
    std::memcpy(&b[6], &total, 4);
    HMETAFILE h = FromBytes(b);
    ASSERT_NE(h, 0) << c.fn;
    // Playing still answers TRUE: a record that cannot be carried out does not make the whole play
    // fail.
    EXPECT_TRUE(PlayMetaFile(m.dc, h)) << c.fn;
    DeleteMetaFile(h);
  }
  // a record that claims more words than the block holds is refused outright
  std::vector<uint8_t> b = good;
  // Raises the low word of the first record's size to 65535 words, far past the end of the block.
  b[18] = 0xFF, b[19] = 0xFF;
  EXPECT_EQ(FromBytes(b), 0);
}

TEST(Metafile, EnumAndPlayRecordAndCopies) {
  HDC rec = CreateMetaFile(nullptr);
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  Rectangle(rec, 0, 0, 4, 4);
  Ellipse(rec, 0, 0, 4, 4);
  HMETAFILE mf = CloseMetaFile(rec);
  MemDC m(8, 8);
  struct Seen {
    std::vector<uint16_t> fns;
    int stopAfter;
  } seen{{}, 100};
  // It captures nothing, so it converts to a plain function pointer, and its state travels through
  // the LPARAM. Returning 0 ends the enumeration, here once stopAfter records have been seen.
  auto proc = [](HDC dc, HANDLETABLE* t, METARECORD* r, int n, LPARAM data) -> int {
    auto* s = reinterpret_cast<Seen*>(data);
    s->fns.push_back(r->rdFunction);
    PlayMetaFileRecord(dc, t, r, static_cast<UINT>(n));
    return static_cast<int>(s->fns.size()) < s->stopAfter;
  };
  EXPECT_TRUE(EnumMetaFile(m.dc, mf, proc, reinterpret_cast<LPARAM>(&seen)));
  // The stock brush shows up as a create and a select record. The terminator is not passed to the
  // callback, so there are four entries and no 0.
  EXPECT_EQ(seen.fns, (std::vector<uint16_t>{META_CREATEBRUSHINDIRECT, META_SELECTOBJECT, META_RECTANGLE, META_ELLIPSE}));
  EXPECT_EQ(m.At(1, 1), 0u);  // drawn through PlayMetaFileRecord with the black brush
  // With a limit of 2 the callback returns 0 on the second record, and EnumMetaFile reports the
  // early end as FALSE.
  seen = {{}, 2};
  EXPECT_FALSE(EnumMetaFile(m.dc, mf, proc, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen.fns.size(), 2u);
  HMETAFILE copy = CopyMetaFile(mf, nullptr);
  ASSERT_NE(copy, 0);
  EXPECT_NE(copy, mf);
  EXPECT_EQ(Bits(copy), Bits(mf));
  DeleteMetaFile(copy);
  DeleteMetaFile(mf);
  // A deleted handle is refused by a second delete and by a play.
  EXPECT_FALSE(DeleteMetaFile(mf));
  EXPECT_FALSE(PlayMetaFile(m.dc, mf));
}

std::string TempPath(const char* name) {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/" + name;
}

TEST(Metafile, DiskMetafilesAndPlaceableHeaders) {
  std::string path = TempPath("g1-test.wmf");
  // Removes a file left by an earlier run, so the bytes read below can only come from this
  // recording.
  std::remove(path.c_str());
  HDC rec = CreateMetaFile(path.c_str());
  ASSERT_NE(rec, 0);
  Rectangle(rec, 0, 0, 10, 10);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, 0);
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(U16(file, 0), 1);  // as a memory metafile: other programs refuse type 2 in a file
  EXPECT_EQ(U32(file, 6) * 2, file.size());
  // the same bits behind a placeable header open too
  std::vector<uint8_t> placed = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 96, 0, 0, 0, 0, 0};
  // The placeable header ends with the XOR of its first ten words. The two 10s cancel, which
  // leaves 0xCDD7 ^ 0x9AC6 ^ 96 = 0x5771.
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2)
    sum ^= U16(placed, i);
  placed.push_back(static_cast<uint8_t>(sum));
  placed.push_back(static_cast<uint8_t>(sum >> 8));
  placed.insert(placed.end(), file.begin(), file.end());
  std::string p2 = TempPath("g1-placed.wmf");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // GetMetaFile opens it.
  std::ofstream(p2, std::ios::binary).write(reinterpret_cast<const char*>(placed.data()), placed.size());
  HMETAFILE opened = GetMetaFile(p2.c_str());
  ASSERT_NE(opened, 0);
  // The rectangle and the terminator. Records starts at byte 18, so this also shows that the 22
  // placeable bytes are no longer in front of the header.
  EXPECT_EQ(Records(Bits(opened)).size(), 2u);
  // a damaged file is refused
  placed.resize(placed.size() - 4);
  // The last four bytes of the six-byte terminator are gone, so the header's size is two words
  // more than the file holds.
  std::ofstream(p2, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(placed.data()), placed.size());
  EXPECT_EQ(GetMetaFile(p2.c_str()), 0);
  EXPECT_EQ(GetMetaFile(TempPath("missing.wmf").c_str()), 0);
  DeleteMetaFile(mf);
  DeleteMetaFile(opened);
}

TEST(Metafile, AnotherProgramReadsWhatWeWrite) {
  // libwmf's wmf2svg shows what it understood; ImageMagick reads metafiles through
  // libwmf too when it was built with it.
  const bool svg = std::system("command -v wmf2svg >/dev/null 2>&1") == 0;
  // ImageMagick is asked only when wmf2svg is absent, and the test is skipped when neither can
  // read metafiles.
  if (!svg && std::system("convert -list format 2>/dev/null | grep -qi '^ *WMF'") != 0)
    GTEST_SKIP() << "no metafile reader installed (wmf2svg, or ImageMagick with libwmf)";
  HDC rec = CreateMetaFile(nullptr);
  SetMapMode(rec, MM_ANISOTROPIC);
  // The window matches the 100 x 100 box in the placeable header written below.
  SetWindowExt(rec, 100, 100);
  HBRUSH blue = CreateSolidBrush(RGB(0, 90, 200));
  HPEN red = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
  HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  SelectObject(rec, blue);
  SelectObject(rec, red);
  Ellipse(rec, 10, 10, 90, 90);
  Rectangle(rec, 20, 20, 40, 40);
  POINT tri[3] = {{50, 50}, {80, 60}, {60, 80}};
  Polygon(rec, tri, 3);
  SelectObject(rec, font);
  TextOut(rec, 5, 5, "Hello", 5);
  HMETAFILE mf = CloseMetaFile(rec);
  DeleteObject(blue);
  DeleteObject(red);
  DeleteObject(font);
  std::vector<uint8_t> b = Bits(mf);
  std::vector<uint8_t> placed = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 96, 0, 0, 0, 0, 0};
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2)
    sum ^= U16(placed, i);
  placed.push_back(static_cast<uint8_t>(sum));
  placed.push_back(static_cast<uint8_t>(sum >> 8));
  placed.insert(placed.end(), b.begin(), b.end());
  const std::string in = TempPath("g1-export.wmf"), out = TempPath(svg ? "g1-export.svg" : "g1-export.png");
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(placed.data()), placed.size());
  // An old output file would otherwise let a converter that wrote nothing pass the check on the
  // result.
  std::remove(out.c_str());
  const std::string cmd = svg ? "wmf2svg -o '" + out + "' '" + in + "' 2>/dev/null"
                              : "convert '" + in + "' '" + out + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream result(out, std::ios::binary);
  ASSERT_TRUE(result.good());
  // Only the SVG can be searched for its shapes. For a PNG the test settles for a successful exit
  // and a file that opens.
  if (svg) {
    const std::string text((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    for (const char* shape : {"<ellipse", "<rect", "<polygon", ">Hello</text>"})
      EXPECT_NE(text.find(shape), std::string::npos) << shape << " missing from\n" << text;
  }
  DeleteMetaFile(mf);
}

}  // namespace
