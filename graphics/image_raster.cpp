// Pixel routines of the image code: row copying and resampling, PCX plane
// packing, quarter-turn transposition, 3 x 3 smoothing and sharpening, grey
// levels of a palette and error-diffusion dithering. They work on raw DIB rows
// (1 bit with the leftmost pixel in the top bit, 4 bits with the leftmost pixel
// in the high nibble, 8 bits, 24 bits as blue, green, red).
#include <algorithm>
#include <cstring>

#include "graphics/image.h"

namespace {

inline int Nibble(const uint8_t* row, uint32_t i) { return (i & 1) ? row[i >> 1] & 0x0F : row[i >> 1] >> 4; }

inline void SetNibble(uint8_t* row, uint32_t i, int v) {
  uint8_t& b = row[i >> 1];
  b = (i & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

// Plane packing: output byte j of a source byte holds its bits 7 - 2j (high
// nibble) and 6 - 2j (low nibble); a set bit adds `value` to its nibble.
void PackPlane(const uint8_t* plane, uint8_t* dest, uint32_t bytes, int value, bool clear) {
  for (uint32_t s = 0; s < bytes; ++s) {
    const uint8_t b = plane[s];
    for (int j = 0; j < 4; ++j) {
      uint8_t& out = dest[s * 4 + j];
      if (clear) out = 0;
      if (b & (0x80 >> (2 * j))) out = static_cast<uint8_t>(out + (value << 4));
      if (b & (0x40 >> (2 * j))) out = static_cast<uint8_t>(out + value);
    }
  }
}

}  // namespace

void ImageRowCopy1(const uint8_t* source, uint8_t* dest, uint32_t, uint32_t count) {
  std::memcpy(dest, source, (count + 7) / 8);
}
void ImageRowCopy4(const uint8_t* source, uint8_t* dest, uint32_t, uint32_t count) {
  std::memcpy(dest, source, (count + 1) / 2);
}
void ImageRowCopy8(const uint8_t* source, uint8_t* dest, uint32_t, uint32_t count) { std::memcpy(dest, source, count); }

void RasterResample1(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count) {
  std::memset(dest, 0, (count + 7) / 8);
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i, at += step) {
    const uint32_t j = static_cast<uint32_t>(at >> 8);
    if (source[j >> 3] & (0x80 >> (j & 7))) dest[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
  }
}

void RasterResample4(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i, at += step) SetNibble(dest, i, Nibble(source, static_cast<uint32_t>(at >> 8)));
}

void RasterResample8(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i, at += step) dest[i] = source[at >> 8];
}

void RasterResample24(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i, at += step) std::memcpy(dest + 3 * i, source + 3 * (at >> 8), 3);
}

// Plane 0 holds bit value 1 of each colour index, plane 1 value 2, plane 2 value 4
// and plane 3 value 8, as every writer of planar pictures orders them.
void RasterPackPlane0(const uint8_t* plane, uint8_t* dest, uint32_t bytes) { PackPlane(plane, dest, bytes, 1, true); }
void RasterPackPlane1(const uint8_t* plane, uint8_t* dest, uint32_t bytes) { PackPlane(plane, dest, bytes, 2, false); }
void RasterPackPlane2(const uint8_t* plane, uint8_t* dest, uint32_t bytes) { PackPlane(plane, dest, bytes, 4, false); }
void RasterPackPlane3(const uint8_t* plane, uint8_t* dest, uint32_t bytes) { PackPlane(plane, dest, bytes, 8, false); }

// Transposition: destination row j, column r takes source row r, column j; the
// new stride is the stride of the old height and the padding of each new row is zero.
void RasterTranspose1(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight) {
  const uint32_t columns = oldStride * 8;
  std::memset(dest, 0, uint64_t{columns} * newStride);
  for (uint32_t r = 0; r < oldHeight; ++r) {
    const uint8_t* row = source + uint64_t{r} * oldStride;
    for (uint32_t j = 0; j < columns; ++j)
      if (row[j >> 3] & (0x80 >> (j & 7))) dest[uint64_t{j} * newStride + (r >> 3)] |= static_cast<uint8_t>(0x80 >> (r & 7));
  }
}

void RasterTranspose4(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight) {
  const uint32_t columns = oldStride * 2;
  for (uint32_t j = 0; j < columns; ++j) {
    uint8_t* out = dest + uint64_t{j} * newStride;
    for (uint32_t b = 0; b < newStride; ++b) {
      const uint32_t r = 2 * b;
      const int high = r < oldHeight ? Nibble(source + uint64_t{r} * oldStride, j) : 0;
      const int low = r + 1 < oldHeight ? Nibble(source + uint64_t{r + 1} * oldStride, j) : 0;
      out[b] = static_cast<uint8_t>((high << 4) | low);
    }
  }
}

void RasterTranspose8(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight) {
  for (uint32_t j = 0; j < oldStride; ++j) {
    uint8_t* out = dest + uint64_t{j} * newStride;
    for (uint32_t r = 0; r < newStride; ++r) out[r] = r < oldHeight ? source[uint64_t{r} * oldStride + j] : 0;
  }
}

void RasterTranspose24(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight) {
  const uint32_t columns = oldStride / 3;
  for (uint32_t j = 0; j < columns; ++j) {
    uint8_t* out = dest + uint64_t{j} * newStride;
    std::memset(out, 0, newStride);
    for (uint32_t r = 0; r < oldHeight && 3 * r + 3 <= newStride; ++r)
      std::memcpy(out + 3 * r, source + uint64_t{r} * oldStride + 3 * j, 3);
  }
}

// Smoothing in place, bottom row upward and left to right, so the neighbours
// to the left and below are already smoothed; the outer frame stays.
void RasterSmooth4(uint8_t* bits, uint32_t stride, uint32_t height, int weight) {
  const uint32_t columns = stride * 2;
  for (uint32_t y = 1; y + 1 < height; ++y) {
    uint8_t* below = bits + uint64_t{y - 1} * stride;
    uint8_t* row = below + stride;
    uint8_t* above = row + stride;
    for (uint32_t x = 1; x + 1 < columns; ++x) {
      int sum = 0;
      for (int dx = -1; dx <= 1; ++dx) sum += Nibble(below, x + dx) + Nibble(above, x + dx);
      sum += Nibble(row, x - 1) + Nibble(row, x + 1);
      SetNibble(row, x, (weight * Nibble(row, x) + sum) / (weight + 8));
    }
  }
}

void RasterSmooth8(uint8_t* bits, uint32_t stride, uint32_t height, int weight) {
  for (uint32_t y = 1; y + 1 < height; ++y) {
    uint8_t* below = bits + uint64_t{y - 1} * stride;
    uint8_t* row = below + stride;
    uint8_t* above = row + stride;
    for (uint32_t x = 1; x + 1 < stride; ++x) {
      const int sum = below[x - 1] + below[x] + below[x + 1] + row[x - 1] + row[x + 1] + above[x - 1] + above[x] + above[x + 1];
      row[x] = static_cast<uint8_t>((weight * row[x] + sum) / (weight + 8));
    }
  }
}

void RasterSmooth24(uint8_t*, uint32_t, uint32_t, int) {}

void RasterSharpen4(const uint8_t* unfiltered, uint8_t* smoothed, uint32_t stride, uint32_t height) {
  const uint64_t nibbles = uint64_t{stride} * height * 2;
  for (uint64_t i = 0; i < nibbles; ++i) {
    const int u = Nibble(unfiltered, static_cast<uint32_t>(i));
    const int s = Nibble(smoothed, static_cast<uint32_t>(i));
    SetNibble(smoothed, static_cast<uint32_t>(i), 2 * u <= s ? 0 : std::min(2 * u - s, 15));
  }
}

void RasterSharpen8(const uint8_t* unfiltered, uint8_t* smoothed, uint32_t stride, uint32_t height) {
  const uint64_t n = uint64_t{stride} * height;
  for (uint64_t i = 0; i < n; ++i) {
    const int u = unfiltered[i];
    const int s = smoothed[i];
    smoothed[i] = static_cast<uint8_t>(2 * u <= s ? 0 : std::min(2 * u - s, 255));
  }
}

void RasterSharpen24(const uint8_t*, uint8_t*, uint32_t, uint32_t) {}

void ImageGreyMap(int16_t slot, uint8_t* out) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return;
  const uint16_t bits = ImageBitCount(r);
  if (bits == 24) return;
  const int n = 1 << bits;
  const RGBQUAD* pal = ImagePalette(r);
  for (int i = 0; i < n; ++i) {
    int32_t grey = (30 * pal[i].rgbRed + 59 * pal[i].rgbGreen + 11 * pal[i].rgbBlue) / 100;
    if (n == 256) grey = grey * 225 / 255;
    out[i] = static_cast<uint8_t>(std::min(grey, 255));
  }
}

// Stucki error diffusion over 42: each share is its own truncating division.
void ImageDitherRow(uint8_t* out, int16_t* errors, uint32_t entries, uint32_t) {
  if (entries < 2) return;
  const uint32_t width = entries - 2;
  int16_t* first = errors;
  int16_t* second = errors + entries;
  int16_t* third = errors + 2 * entries;
  std::memset(out, 0, (width + 7) / 8);
  auto add = [](int16_t* row, int64_t k, int share) {
    if (k < 0) return;
    row[k] = static_cast<int16_t>(std::clamp(row[k] + share, -32768, 32767));
  };
  for (uint32_t k = 0; k < width; ++k) {
    const int v = first[k];
    int e = v;
    if (v > 128) {
      out[k >> 3] |= static_cast<uint8_t>(0x80 >> (k & 7));
      e = v - 255;
    }
    const int64_t x = k;
    add(first, x + 1, 8 * e / 42);
    add(first, x + 2, 4 * e / 42);
    add(second, x - 2, 2 * e / 42);
    add(second, x - 1, 4 * e / 42);
    add(second, x, 8 * e / 42);
    add(second, x + 1, 4 * e / 42);
    add(second, x + 2, 2 * e / 42);
    add(third, x - 2, e / 42);
    add(third, x - 1, 2 * e / 42);
    add(third, x, 4 * e / 42);
    add(third, x + 1, 2 * e / 42);
    add(third, x + 2, e / 42);
  }
}
