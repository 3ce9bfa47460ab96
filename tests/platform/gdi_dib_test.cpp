// DIBs: round trips at every depth, both header layouts, RLE decoding, the fixed
// colour tables of GetDIBits, and refusal of damaged headers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gdi/gdi_internal.h"
#include "tests/platform/gdi_test_util.h"
#include "win/memory.h"

namespace {

// A DIB header with room for 256 colours behind it, so one buffer serves each depth up to 24 bits.
// The header starts at byte 0 and the colour table at byte 40, and everything not set is zero. The
// pointer from get() leads into the vector and is valid as long as the Info lives and its bytes
// are not resized.
struct Info {
  std::vector<uint8_t> bytes;
  explicit Info(int w, int h, int bpp, uint32_t compression = BI_RGB, uint32_t sizeImage = 0) {
    bytes.resize(40 + 256 * 4);
    auto* b = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
    b->biSize = 40;
    b->biWidth = w;
    b->biHeight = h;
    b->biPlanes = 1;
    b->biBitCount = static_cast<WORD>(bpp);
    b->biCompression = compression;
    b->biSizeImage = sizeImage;
  }
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
  void Table(const std::vector<uint32_t>& colours) {  // 0x00RRGGBB
    // RGBQUAD stores blue first, so the lowest byte of each colour goes in first. The list may
    // hold at most 256 colours, as the buffer ends there.
    auto* q = reinterpret_cast<RGBQUAD*>(bytes.data() + 40);
    for (size_t i = 0; i < colours.size(); ++i)
      q[i] = RGBQUAD{static_cast<BYTE>(colours[i]), static_cast<BYTE>(colours[i] >> 8),
                     static_cast<BYTE>(colours[i] >> 16), 0};
  }
};

HBITMAP ColourBitmap(int w, int h) {
  // Compatibility is taken from the screen because a new memory DC holds a monochrome bitmap and
  // would give a monochrome one here. The bitmap does not depend on the DC afterwards and belongs
  // to the caller.
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
  DeleteDC(screen);
  return bm;
}

TEST(GdiDib, RoundTripAtEveryDepthKeepsTableColours) {
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  const int w = 13, h = 7;
  for (int bpp : {1, 4, 8, 24}) {
    const std::vector<uint32_t>& table = bpp == 4 ? plat::gdi::Table16() : plat::gdi::Table256();
    std::vector<uint32_t> px(w * h);
    // The pixels are picked from the colours the depth can express. The nearest-colour search then
    // finds an exact match, and the round trip must lose nothing.
    for (uint32_t& p : px) {
      if (bpp == 1)
        p = (rng() & 1) ? 0xFFFFFF : 0;
      else if (bpp == 24)
        p = rng() & 0xFFFFFF;
      else
        p = table[rng() % table.size()];
    }
    // write the pixels through SetPixel, read them as a DIB, write that DIB into a new bitmap
    HBITMAP a = ColourBitmap(w, h);
    {
      HDC dc = CreateCompatibleDC(0);
      HGDIOBJ old = SelectObject(dc, a);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t p = px[y * w + x];
          SetPixel(dc, x, y, RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF));
        }
      // The bitmap is taken out of the DC before its bits are read, since GetDIBits expects one
      // that is not selected.
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    Info info(0, 0, bpp);
    // With no bit buffer the call just fills in the header, which starts without a size here. The
    // bits are fetched by the second call.
    EXPECT_EQ(GetDIBits(0, a, 0, h, nullptr, info.get(), DIB_RGB_COLORS), h);
    // Rows are padded to 4 bytes. For 13 pixels, 1 bit per pixel gives (13 + 31) / 32 = 1 unit or
    // 4 bytes, and 24 bits give (312 + 31) / 32 = 10 units or 40 bytes.
    size_t stride = ((w * bpp + 31) / 32) * 4;
    EXPECT_EQ(info.get()->bmiHeader.biSizeImage, stride * h);
    std::vector<uint8_t> bits(stride * h);
    ASSERT_EQ(GetDIBits(0, a, 0, h, bits.data(), info.get(), DIB_RGB_COLORS), h) << bpp;
    HBITMAP b = ColourBitmap(w, h);
    // Reuses the header and colour table that GetDIBits wrote, so a wrong table would show up as
    // wrong colours in the second bitmap.
    ASSERT_EQ(SetDIBits(0, b, 0, h, bits.data(), info.get(), DIB_RGB_COLORS), h) << bpp;
    std::vector<uint32_t> got;
    int gw, gh;
    plat::test::BitmapPixels(b, got, gw, gh);
    EXPECT_EQ(got, px) << "bits " << bpp;
    DeleteObject(a);
    DeleteObject(b);
  }
}

TEST(GdiDib, FourBitsMapToTheNearestFixedColourWithTiesToTheLowerIndex) {
  HBITMAP bm = ColourBitmap(3, 1);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bm);
  SetPixel(dc, 0, 0, RGB(250, 5, 5));    // -> 9 (255, 0, 0)
  SetPixel(dc, 1, 0, RGB(64, 0, 0));     // halfway between 0 and 1 (128, 0, 0): ties to 0
  SetPixel(dc, 2, 0, RGB(180, 180, 180));  // -> 7 (192, 192, 192)
  SelectObject(dc, old);
  DeleteDC(dc);
  Info info(3, 1, 4);
  uint8_t bits[4] = {};
  ASSERT_EQ(GetDIBits(0, bm, 0, 1, bits, info.get(), DIB_RGB_COLORS), 1);
  // The left pixel is in the high half of the byte, so 0x90 holds index 9 and then the tie that
  // went to 0. The third pixel is in the high half of the next byte, and its low half is padding.
  EXPECT_EQ(bits[0], 0x90);
  EXPECT_EQ(bits[1] >> 4, 7);
  const auto* q = reinterpret_cast<const RGBQUAD*>(info.bytes.data() + 40);
  // Entry 12 is pure blue, a colour none of the three pixels uses, so the whole fixed table must
  // have been written.
  EXPECT_EQ(q[12].rgbBlue, 255);  // the table itself is written
  EXPECT_EQ(q[12].rgbRed, 0);
  DeleteObject(bm);
}

TEST(GdiDib, CoreHeaderIsAccepted) {
  // The older header is 12 bytes long and its colours take 3 bytes each without a reserved one, so
  // colour 1 starts at byte 15.
  std::vector<uint8_t> b(12 + 2 * 3);
  BITMAPCOREHEADER core{12, 2, 2, 1, 1};
  std::memcpy(b.data(), &core, 12);
  b[12 + 3] = 0xFF, b[12 + 4] = 0xFF, b[12 + 5] = 0xFF;  // colour 1 white
  uint8_t bits[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // bottom row: x=0 set; top row: x=1 set
  HBITMAP bm = ColourBitmap(2, 2);
  ASSERT_EQ(SetDIBits(0, bm, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(b.data()), DIB_RGB_COLORS), 2);
  std::vector<uint32_t> px;
  int w, h;
  plat::test::BitmapPixels(bm, px, w, h);
  // Pixels are read from the top row down while the DIB is stored from the bottom up, so the
  // second stored row comes first here.
  EXPECT_EQ(px, (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
  DeleteObject(bm);
}

TEST(GdiDib, RleDecodingOfTheEncoderOutputGivesTheInput) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 40; ++iter) {
    // Even rounds test 8 bits and odd rounds 4 bits.
    bool four = iter & 1;
    int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 10);
    std::vector<uint8_t> idx(w * h);
    // Two pixels in three repeat their left neighbour, which makes runs, and the rest are random,
    // which makes literal stretches. The encoders thus have a reason to produce both kinds of
    // code.
    for (size_t i = 0; i < idx.size(); ++i)
      idx[i] = (rng() % 3 == 0) ? static_cast<uint8_t>(rng() % (four ? 16 : 256)) : (i ? idx[i - 1] : 0);
    std::vector<uint8_t> rle = four ? plat::gdi::EncodeRle4(idx, w, h) : plat::gdi::EncodeRle8(idx, w, h);
    // The compressed size goes into the header, because a compressed DIB without it is refused.
    Info info(w, h, four ? 4 : 8, four ? BI_RLE4 : BI_RLE8, static_cast<uint32_t>(rle.size()));
    const auto& table = plat::gdi::Table256();
    info.Table(std::vector<uint32_t>(table.begin(), table.begin() + (four ? 16 : 256)));
    HBITMAP bm = ColourBitmap(w, h);
    ASSERT_EQ(SetDIBits(0, bm, 0, h, rle.data(), info.get(), DIB_RGB_COLORS), h);
    std::vector<uint32_t> px;
    int gw, gh;
    plat::test::BitmapPixels(bm, px, gw, gh);
    for (int i = 0; i < w * h; ++i)
      ASSERT_EQ(px[i], table[idx[i]]) << "iteration " << iter << " pixel " << i;
    DeleteObject(bm);
  }
}

TEST(GdiDib, HostileRleStopsInsideTheRow) {
  // a run longer than the row, a delta past the image, an absolute run past the data
  const std::vector<std::vector<uint8_t>> streams = {
      {200, 1, 0, 1},
      {0, 2, 255, 255, 4, 1, 0, 1},
      {0, 10, 1, 2},
      {2, 3, 0, 0, 2, 4},
  };
  // The image is 4 x 2. The first stream claims a run of 200 pixels, the second jumps 255 right
  // and 255 up before drawing, and the third announces 10 literal pixels with 2 bytes left. The
  // fourth holds two short runs and ends without an end mark.
  for (const auto& s : streams) {
    Info info(4, 2, 8, BI_RLE8, static_cast<uint32_t>(s.size()));
    HBITMAP bm = ColourBitmap(4, 2);
    SetDIBits(0, bm, 0, 2, s.data(), info.get(), DIB_RGB_COLORS);  // must not read or write outside
    DeleteObject(bm);
  }
}

TEST(GdiDib, DamagedHeadersAreRefused) {
  struct Case {
    int w, h, bpp;
    uint32_t compression, sizeImage, clrUsed;
  };
  const Case cases[] = {
      {4, -4, 8, BI_RGB, 0, 0},   // top-down
      {0, 4, 8, BI_RGB, 0, 0},    // no width
      {4, 4, 16, BI_RGB, 0, 0},   // unsupported depth
      {4, 4, 2, BI_RGB, 0, 0},
      {4, 4, 8, BI_RLE4, 10, 0},  // compression of another depth
      {4, 4, 8, BI_RLE8, 0, 0},   // RLE without its size
      {4, 4, 8, BI_RGB, 0, 300},  // more colours than the depth holds
      {100000, 100000, 24, BI_RGB, 0, 0},
  };
  HBITMAP bm = ColourBitmap(4, 4);
  uint8_t bits[64] = {};
  for (const Case& c : cases) {
    // The bit buffer is small and is not meant to be reached: the header alone must decide.
    Info info(c.w, c.h, c.bpp, c.compression, c.sizeImage);
    info.get()->bmiHeader.biClrUsed = c.clrUsed;
    EXPECT_EQ(SetDIBits(0, bm, 0, 4, bits, info.get(), DIB_RGB_COLORS), 0) << c.w << "x" << c.h << "@" << c.bpp;
    plat::gdi::DibInfo di;
    // The parser is asked directly as well, so the refusal is shown to come from the header and
    // not from the bitmap or the scan range.
    EXPECT_FALSE(plat::gdi::ParseDibHeader(info.bytes.data(), info.bytes.size(), DIB_RGB_COLORS, nullptr, di));
  }
  // a packed DIB whose bits are cut short
  std::vector<uint32_t> px(16, 0x123456);
  std::vector<uint8_t> packed = plat::gdi::EncodePackedDib(px.data(), 4, 4, 24);
  plat::gdi::DibInfo di;
  std::vector<uint32_t> out;
  EXPECT_TRUE(plat::gdi::DecodePackedDib(packed.data(), packed.size(), DIB_RGB_COLORS, nullptr, di, out, nullptr));
  // Four pixels of 24 bits make rows of 12 bytes, 48 for the image. One missing byte at the end is
  // enough for a refusal.
  EXPECT_FALSE(plat::gdi::DecodePackedDib(packed.data(), packed.size() - 1, DIB_RGB_COLORS, nullptr, di, out, nullptr));
  DeleteObject(bm);
}

TEST(GdiDib, RleRequestsAreAnsweredUncompressed) {
  HBITMAP bm = ColourBitmap(8, 8);
  Info info(8, 8, 4, BI_RLE4);
  // Eight pixels of 4 bits fill exactly 4 bytes, so eight rows need 32 bytes uncompressed.
  std::vector<uint8_t> bits(4 * 8);
  ASSERT_EQ(GetDIBits(0, bm, 0, 8, bits.data(), info.get(), DIB_RGB_COLORS), 8);
  // The caller's header is rewritten to say what was delivered; its BI_RLE4 would no longer
  // describe the bits.
  EXPECT_EQ(info.get()->bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(info.get()->bmiHeader.biSizeImage, 32u);
  DeleteObject(bm);
}

TEST(GdiDib, StretchDIBitsAndSetDIBitsToDevice) {
  MemDC m(8, 8);
  // a 2 x 2 24-bit DIB: bottom row red, green; top row blue, white
  Info info(2, 2, 24);
  // Each row is two pixels of blue, green, red plus 2 bytes of padding, 8 bytes in all.
  uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  // Each source pixel covers a 2 x 2 block. The return value counts source rows, 2, and not the 4
  // rows drawn.
  EXPECT_EQ(StretchDIBits(m.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(m.At(0, 0), 0x0000FFu);
  EXPECT_EQ(m.At(3, 0), 0xFFFFFFu);
  EXPECT_EQ(m.At(0, 3), 0xFF0000u);
  EXPECT_EQ(m.At(3, 3), 0x00FF00u);
  // the source rectangle counts y from the bottom row
  m.Clear(RGB(0, 0, 0));
  // Source x = 1 and y = 0 is the right pixel of the bottom row, which is green. The extent is 1 x
  // 1, so the neighbour at (6, 5) stays black.
  EXPECT_EQ(SetDIBitsToDevice(m.dc, 5, 5, 1, 1, 1, 0, 0, 2, bits, info.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(m.At(5, 5), 0x00FF00u);
  EXPECT_EQ(m.At(6, 5), 0u);
}

}  // namespace

namespace {

TEST(GdiDib, DibPatternBrushFromAGlobalBlockIsCheckedAgainstIt) {
  std::vector<uint32_t> px(64);
  for (int i = 0; i < 64; ++i)
    px[i] = (i % 8) < 4 ? 0xFF0000 : 0x0000FF;
  std::vector<uint8_t> packed = plat::gdi::EncodePackedDib(px.data(), 8, 8, 24);
  // Copies the first n bytes into a movable block of that size. The caller frees the block, and n
  // may not exceed the vector.
  auto block = [](const std::vector<uint8_t>& bytes, size_t n) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(n));
    std::memcpy(GlobalLock(g), bytes.data(), n);
    GlobalUnlock(g);
    return g;
  };
  HGLOBAL whole = block(packed, packed.size()), cut = block(packed, packed.size() - 10);
  HBRUSH b = CreateDIBPatternBrush(whole, DIB_RGB_COLORS);
  ASSERT_NE(b, 0);
  // The header still promises all eight rows, but the block ends 10 bytes early, so the brush is
  // refused.
  EXPECT_EQ(CreateDIBPatternBrush(cut, DIB_RGB_COLORS), 0);
  MemDC m(16, 2);
  RECT r{0, 0, 16, 2};
  FillRect(m.dc, &r, b);
  // Columns 0 to 3 of the pattern are red and 4 to 7 blue, so column 5 is blue, and column 8 is
  // column 0 again.
  EXPECT_EQ(m.At(0, 0), 0xFF0000u);
  EXPECT_EQ(m.At(5, 1), 0x0000FFu);
  EXPECT_EQ(m.At(8, 0), 0xFF0000u);  // the pattern repeats
  DeleteObject(b);
  GlobalFree(whole);
  GlobalFree(cut);
}

}  // namespace

namespace {

TEST(GdiDib, RandomBytesNeverReadOutsideTheBlock) {
  // A valid header followed by damage: the decoder must stay inside the given size.
  std::mt19937 rng(21);
  std::vector<uint32_t> px(9 * 5, 0x336699);
  for (int bpp : {1, 4, 8, 24}) {
    // Each depth starts from a correct DIB, so that most of the damaged copies get past the first
    // checks and into the decoder.
    std::vector<uint8_t> good = plat::gdi::EncodePackedDib(px.data(), 9, 5, bpp);
    for (int iter = 0; iter < 300; ++iter) {
      std::vector<uint8_t> b = good;
      // Three random bytes are overwritten and may fall in the header, the colour table or the
      // bits.
      for (int k = 0; k < 3; ++k)
        b[rng() % b.size()] = static_cast<uint8_t>(rng());
      if (iter % 3 == 0) {  // claim RLE with a random size
        // Byte 16 is the low byte of the compression field, where 1 is BI_RLE8 and 2 is BI_RLE4.
        // Bytes 20 and 21 are the low half of the image size, giving up to 0x3FF, or 1023 bytes,
        // which can be more than the block holds.
        b[16] = static_cast<uint8_t>(bpp == 8 ? 1 : 2);
        b[20] = static_cast<uint8_t>(rng());
        b[21] = static_cast<uint8_t>(rng() & 3);
      }
      // Up to 15 bytes are cut from the end, so the header may promise more than is there.
      b.resize(std::max<size_t>(12, b.size() - rng() % 16));
      plat::gdi::DibInfo info;
      std::vector<uint32_t> out;
      std::vector<int16_t> idx;
      // The result is ignored, as both accepting and refusing are allowed. The index vector is
      // passed so that the code filling it runs too.
      plat::gdi::DecodePackedDib(b.data(), b.size(), DIB_RGB_COLORS, nullptr, info, out, &idx);
    }
  }
}

}  // namespace
