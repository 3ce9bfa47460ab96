// Page images: a small cached 4-bit picture of each page, dropped on every change
// and rendered again when next asked for; rendering any page area into a
// device-independent bitmap.
#pragma once

#include <cstdint>

// RLE4-encodes 4-bit bottom-up rows (each padded to 32 bits) into `out`. Answers the
// encoded size, or 0 when it would not fit in `capacity` bytes; callers pass a
// capacity below the raw size so that only a strictly smaller encoding is kept.
uint32_t PageBmpRle4Encode(const uint8_t* bits, int width, int height, uint8_t* out, uint32_t capacity);
// Byte size of uncompressed 4-bit rows.
inline uint32_t PageBmpRawSize(int width, int height) {
  return ((static_cast<uint32_t>(width) * 4 + 31) / 32) * 4 * static_cast<uint32_t>(height);
}
