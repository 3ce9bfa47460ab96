// Raster routines: resampling, plane packing, transposition, smoothing,
// sharpening, grey levels and error diffusion.
#include <cstring>
#include <vector>

#include "image_fixture.h"

namespace {

using namespace imgtest;

// Steps are fixed point with 256 as one source pixel, so 512 moves two pixels for each one
// written. The last argument counts output pixels, not bytes: 4 pixels fill four bytes at 8 bits
// but only two at 4 bits.
TEST(ImageRaster, ResampleTakesEverySecondPixelAtStep512) {
  const uint8_t src8[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  uint8_t out8[4] = {};
  RasterResample8(src8, out8, 512, 4);
  EXPECT_EQ(std::vector<uint8_t>(out8, out8 + 4), (std::vector<uint8_t>{0, 2, 4, 6}));
  RasterResample8(src8, out8, 256, 4);
  EXPECT_EQ(std::vector<uint8_t>(out8, out8 + 4), (std::vector<uint8_t>{0, 1, 2, 3}));

  const uint8_t src4[4] = {0x01, 0x23, 0x45, 0x67};
  uint8_t out4[2] = {};
  RasterResample4(src4, out4, 512, 4);
  EXPECT_EQ(out4[0], 0x02);
  EXPECT_EQ(out4[1], 0x46);

  const uint8_t src1[2] = {0xAA, 0x00};  // 1010 1010 0000 0000
  uint8_t out1[1] = {0x55};
  // The output byte starts as 0x55, so a routine that only set bits and never cleared them would
  // leave a wrong value here.
  RasterResample1(src1, out1, 512, 8);
  EXPECT_EQ(out1[0], 0xF0);  // the even pixels of both bytes; the old bits are cleared

  const uint8_t src24[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t out24[6] = {};
  RasterResample24(src24, out24, 512, 2);
  EXPECT_EQ(std::vector<uint8_t>(out24, out24 + 6), (std::vector<uint8_t>{1, 2, 3, 7, 8, 9}));
}

TEST(ImageRaster, PlanesPackIntoNibbles) {
  // One byte per plane: pixel 0 set only in plane 0, pixel 1 in plane 1,
  // pixel 2 in plane 2, pixel 3 in plane 3, pixel 4 in all.
  const uint8_t planes[4] = {0x88, 0x48, 0x28, 0x18};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // The four calls share one output: each plane byte covers 8 pixels and spreads over four bytes,
  // the earlier pixel in the high nibble. The 0xEE fill must be gone once all four planes are in.
  // Pixel 0 gives 1 and pixel 1 gives 2, hence 0x12.
  RasterPackPlane0(planes + 0, out, 1);
  RasterPackPlane1(planes + 1, out, 1);
  RasterPackPlane2(planes + 2, out, 1);
  RasterPackPlane3(planes + 3, out, 1);
  EXPECT_EQ(out[0], 0x12);  // plane 0 is bit value 1, plane 1 value 2
  EXPECT_EQ(out[1], 0x48);  // plane 2 value 4, plane 3 value 8
  EXPECT_EQ(out[2], 0xF0);  // all four planes
  EXPECT_EQ(out[3], 0x00);
}

TEST(ImageRaster, FourBitTranspositionPairsAnOddLastRowWithZero) {
  // 3 rows x 4 pixels (stride 4), rows bottom-up: row r column j = r * 4 + j + 1.
  std::vector<uint8_t> src(4 * 4, 0);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t j = 0; j < 4; ++j) {
      uint8_t& b = src[r * 4 + j / 2];
      const uint8_t v = uint8_t(r * 4 + j + 1);
      b = (j & 1) ? uint8_t(b | v) : uint8_t(b | (v << 4));
    }
  const uint32_t newStride = ImageRowStride(3, 4);  // 4
  // A source row of 4 bytes has room for 8 pixels, so there is room for 8 new rows although only 4
  // hold picture columns.
  std::vector<uint8_t> dst(8 * newStride, 0xEE);
  RasterTranspose4(src.data(), dst.data(), 4, newStride, 3);
  // New row j, column r = old row r, column j.
  for (uint32_t j = 0; j < 4; ++j) {
    // For j = 0 the old rows start with 1, 5 and 9, so the new row begins 0x15, 0x90, 0x00.
    EXPECT_EQ(dst[j * newStride + 0], uint8_t(((0 * 4 + j + 1) << 4) | (1 * 4 + j + 1))) << j;
    EXPECT_EQ(dst[j * newStride + 1], uint8_t((2 * 4 + j + 1) << 4)) << j;  // third row with a zero
    EXPECT_EQ(dst[j * newStride + 2], 0) << j;
  }
}

TEST(ImageRaster, OneBitTranspositionIsCleanBeyondTheWidth) {
  // 33 x 10, every pixel of row r set where (r + column) is even.
  const uint32_t oldStride = ImageRowStride(33, 1);  // 8
  std::vector<uint8_t> src(oldStride * 12, 0);
  for (uint32_t r = 0; r < 10; ++r)
    for (uint32_t j = 0; j < 33; ++j)
      if ((r + j) % 2 == 0) src[r * oldStride + j / 8] |= uint8_t(0x80 >> (j % 8));
  const uint32_t newStride = ImageRowStride(10, 1);  // 4
  // The padding of the old rows is turned too: 8 bytes of stride make 64 new rows, not 33. The
  // 0xFF fill makes any bit the routine fails to write show up as set.
  std::vector<uint8_t> dst(oldStride * 8 * newStride, 0xFF);
  RasterTranspose1(src.data(), dst.data(), oldStride, newStride, 10);
  for (uint32_t j = 0; j < oldStride * 8; ++j)
    for (uint32_t r = 0; r < newStride * 8; ++r) {
      const bool set = (dst[j * newStride + r / 8] >> (7 - r % 8)) & 1;
      EXPECT_EQ(set, j < 33 && r < 10 && (r + j) % 2 == 0) << j << "," << r;
    }
}

TEST(ImageRaster, EightAndTwentyFourBitTransposition) {
  const uint8_t src8[2 * 4] = {1, 2, 3, 0, 4, 5, 6, 0};  // 3 x 2
  std::vector<uint8_t> dst8(4 * 4, 0xEE);
  RasterTranspose8(src8, dst8.data(), 4, 4, 2);
  // The fourth new row comes from the padding column and is not compared.
  EXPECT_EQ(std::vector<uint8_t>(dst8.begin(), dst8.begin() + 12), (std::vector<uint8_t>{1, 4, 0, 0, 2, 5, 0, 0, 3, 6, 0, 0}));
  const uint8_t src24[2 * 8] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};  // 2 x 2
  std::vector<uint8_t> dst24(2 * 8, 0xEE);
  RasterTranspose24(src24, dst24.data(), 8, 8, 2);
  // The three bytes of a pixel stay together and in order; each row of 6 bytes is padded to 8.
  EXPECT_EQ(dst24, (std::vector<uint8_t>{1, 1, 1, 3, 3, 3, 0, 0, 2, 2, 2, 4, 4, 4, 0, 0}));
}

TEST(ImageRaster, SmoothingKeepsTheFrame) {
  const uint32_t stride = 4, height = 4;
  std::vector<uint8_t> bits(stride * height);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 16);
  std::vector<uint8_t> before = bits;
  // The last argument is the weight of the centre pixel, and the sum is divided by that weight
  // plus the 8 neighbours: 9 here, 12 in the 4-bit call below.
  RasterSmooth8(bits.data(), stride, height, 1);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < stride; ++x)
      if (y == 0 || y == height - 1 || x == 0 || x == stride - 1) EXPECT_EQ(bits[y * stride + x], before[y * stride + x]);
  // (1 x 80 + 0+16+32 + 64+96 + 128+144+160) / 9, the first inner pixel.
  EXPECT_EQ(bits[1 * stride + 1], (80 + 0 + 16 + 32 + 64 + 96 + 128 + 144 + 160) / 9);

  std::vector<uint8_t> nib(4 * 3, 0x77);
  nib[4 + 1] = 0xF7;  // the inner pixel at column 2 is 15
  RasterSmooth4(nib.data(), 4, 3, 4);
  EXPECT_EQ(nib[0], 0x77);
  // 60 + 56 = 116, and 116 / 12 is cut to 9.
  EXPECT_EQ(nib[4 + 1] >> 4, (4 * 15 + 8 * 7) / 12);
}

TEST(ImageRaster, SharpeningKeepsFlatAreasAndClampsAtEdges) {
  const uint8_t flat[4] = {100, 100, 100, 100};
  uint8_t smooth[4] = {100, 100, 100, 100};
  RasterSharpen8(flat, smooth, 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(smooth, smooth + 4), (std::vector<uint8_t>{100, 100, 100, 100}));
  const uint8_t edge[4] = {10, 250, 60, 0};
  uint8_t soft[4] = {30, 200, 120, 0};
  // The second buffer holds the smoothed copy on entry and the sharpened row on return. Adding the
  // difference from the smoothed pixel just once already gives 10 - 20 = -10, 250 + 50 = 300 and
  // 60 - 60 = 0, so the first two need clamping to 0 and 255.
  RasterSharpen8(edge, soft, 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(soft, soft + 4), (std::vector<uint8_t>{0, 255, 0, 0}));
  const uint8_t e4[1] = {0x1E};
  uint8_t s4[1] = {0x3A};
  RasterSharpen4(e4, s4, 1, 1);
  // In 4 bits the limits are 0 and 15: 1 against 3 falls to 0, 14 against 10 rises to 15, and
  // neither nibble may spill into the other.
  EXPECT_EQ(s4[0], 0x0F);
}

// The grey map needs real slots and so the fixture. It has its own suite name because googletest
// does not allow TEST and TEST_F to be mixed in one suite.
class ImageGrey : public ImageTest {};

TEST_F(ImageGrey, MapWeighsTheColoursAndDimsFullPalettes) {
  BITMAPINFOHEADER h8 = ImageInfoHeader(2, 2, 8), h4 = ImageInfoHeader(2, 2, 4);
  const int16_t s8 = ImageNew(&h8, 0), s4 = ImageNew(&h4, 0);
  ImagePalette(ImageGet(s8))[0] = RGBQUAD{255, 255, 255, 0};
  ImagePalette(ImageGet(s8))[1] = RGBQUAD{0, 0, 255, 0};  // pure red
  ImagePalette(ImageGet(s4))[0] = RGBQUAD{255, 255, 255, 0};
  uint8_t map8[256], map4[16];
  ImageGreyMap(s8, map8);
  ImageGreyMap(s4, map4);
  EXPECT_EQ(map8[0], 225);
  // Pure red weighs 76 of 255, and the 8-bit map then scales by 225 / 255, giving 67. The 4-bit
  // map leaves white at 255.
  EXPECT_EQ(map8[1], 76 * 225 / 255);
  EXPECT_EQ(map4[0], 255);
  ImageSlotFree(s8);
  ImageSlotFree(s4);
}

TEST(ImageRaster, DitherOfMidGreyAlternatesAndExtremesStay) {
  struct Case {
    int16_t grey;
    uint8_t firstByte;
  } cases[] = {{255, 0xFF}, {0, 0x00}};
  for (const Case& c : cases) {
    const uint32_t width = 8, entries = width + 2;
    // The buffer is three rows of width + 2 entries, and all of them start at the grey under test.
    // The output starts as 0x5A, so white has to set bits and black has to clear them.
    std::vector<int16_t> errors(3 * entries, c.grey);
    uint8_t out[1] = {0x5A};
    ImageDitherRow(out, errors.data(), entries, 0);
    EXPECT_EQ(out[0], c.firstByte) << c.grey;
  }
  const uint32_t width = 16, entries = width + 2;
  std::vector<int16_t> errors(3 * entries, 128);
  uint8_t out[2] = {};
  ImageDitherRow(out, errors.data(), entries, 0);
  int set = 0;
  for (uint32_t k = 0; k < width; ++k) set += (out[k / 8] >> (7 - k % 8)) & 1;
  EXPECT_EQ(set, int(width / 2));
  EXPECT_EQ(out[0] & 0xC0, 0x40);  // 128 is not above 128: black, and the error carries into a white
}

}  // namespace
