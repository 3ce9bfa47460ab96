// RLE4 page images: what the encoder writes draws the same pixels as the raw rows,
// through the layer's own decoder, and an encoding that does not fit is refused.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pres/pagebmp.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

struct Dib {
  BITMAPINFOHEADER header{};
  RGBQUAD colours[16]{};
};

// The byte count matters for BI_RLE4, whose length cannot be worked out from width and height.
Dib Header(int w, int h, DWORD compression, DWORD size) {
  Dib d;
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  d.header.biWidth = w;
  d.header.biHeight = h;
  d.header.biPlanes = 1;
  d.header.biBitCount = 4;
  d.header.biCompression = compression;
  d.header.biSizeImage = size;
  // Each index gets its own colour, so a wrongly decoded pixel shows up as a different COLORREF:
  // index 3 is blue 48, green 207, red 21.
  for (int i = 0; i < 16; ++i)
    d.colours[i] = RGBQUAD{static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i * 16), static_cast<BYTE>(i * 7), 0};
  return d;
}

// The pixels of the rows drawn into a memory bitmap.
std::vector<COLORREF> Draw(int w, int h, const uint8_t* bits, DWORD compression, DWORD size) {
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  Dib d = Header(w, h, compression, size);
  SetDIBitsToDevice(mem, 0, 0, w, h, 0, 0, 0, h, bits, reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS);
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(mem, x, y));
  // A bitmap cannot be deleted while a DC still holds it, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  return out;
}

class PageBmpRle : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::StartHeadless(200, 200); }
};

TEST_F(PageBmpRle, EncodedRowsDrawTheSamePixels) {
  // The fixed seed gives the same pixels on each run, so a failing size can be repeated.
  std::mt19937 rng(25);
  struct Case {
    int w, h;
    int runs;  // 0 noise, else the typical run length
  } cases[] = {{1, 1, 0}, {2, 3, 4}, {3, 2, 0}, {7, 5, 3}, {60, 40, 12}, {61, 9, 0}, {300, 2, 200}, {97, 13, 2}};
  for (const Case& c : cases) {
    const uint32_t raw = PageBmpRawSize(c.w, c.h);
    std::vector<uint8_t> bits(raw, 0);
    // Taken from the raw size, so it counts any padding at the end of a row.
    const uint32_t stride = raw / static_cast<uint32_t>(c.h);
    for (int y = 0; y < c.h; ++y) {
      uint8_t colour = 0;
      for (int x = 0; x < c.w; ++x) {
        // The test for 0 comes first and keeps the modulo from dividing by zero. With runs 12,
        // about one pixel in twelve draws a new colour.
        if (c.runs == 0 || rng() % static_cast<unsigned>(c.runs) == 0) colour = static_cast<uint8_t>(rng() % 16);
        uint8_t& b = bits[stride * y + x / 2];
        // The left pixel of a pair is the high nibble: x = 4 and x = 5 share byte 2, high then
        // low, and each write keeps the other half.
        b = static_cast<uint8_t>((x & 1) ? (b & 0xF0) | colour : (b & 0x0F) | (colour << 4));
      }
    }
    std::vector<uint8_t> rle(raw * 2 + 64);
    const uint32_t n = PageBmpRle4Encode(bits.data(), c.w, c.h, rle.data(), static_cast<uint32_t>(rle.size()));
    ASSERT_GT(n, 0u) << c.w << "x" << c.h;
    EXPECT_EQ(Draw(c.w, c.h, rle.data(), BI_RLE4, n), Draw(c.w, c.h, bits.data(), BI_RGB, raw)) << c.w << "x" << c.h;
    // Only the 60x40 and 300x2 cases must shrink; noise has too few runs to promise it.
    if (c.runs >= 12) EXPECT_LT(n, raw / 2);
  }
}

TEST_F(PageBmpRle, AnEncodingThatDoesNotFitIsRefused) {
  std::mt19937 rng(7);
  const int w = 40, h = 10;
  std::vector<uint8_t> bits(PageBmpRawSize(w, h));
  for (uint8_t& b : bits) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> rle(bits.size());
  // Random nibbles hardly ever form runs, so a buffer one byte short of the raw size is too small.
  EXPECT_EQ(PageBmpRle4Encode(bits.data(), w, h, rle.data(), static_cast<uint32_t>(bits.size()) - 1), 0u);
  EXPECT_EQ(PageBmpRle4Encode(nullptr, w, h, rle.data(), 100), 0u);
  EXPECT_EQ(PageBmpRle4Encode(bits.data(), 0, h, rle.data(), 100), 0u);
}

}  // namespace
