// RLE4 encoding of page images.
#include "pres/pagebmp.h"

// RLE4 encoding of 4-bit bottom-up rows: runs of one colour as (count, colour
// pair), other stretches as absolute runs of packed pixels padded to a word; an
// end-of-line after each row but the last, and an end-of-bitmap.
uint32_t PageBmpRle4Encode(const uint8_t* bits, int width, int height, uint8_t* out, uint32_t capacity) {
  if (bits == nullptr || out == nullptr || width <= 0 || height <= 0) return 0;
  const uint32_t stride = ((static_cast<uint32_t>(width) * 4 + 31) / 32) * 4;
  uint32_t n = 0;
  bool full = false;
  auto put = [&](uint8_t b) {
    if (n >= capacity) {
      full = true;
      return;
    }
    out[n++] = b;
  };
  for (int y = 0; y < height && !full; ++y) {
    const uint8_t* row = bits + stride * static_cast<uint32_t>(y);
    auto px = [&](int x) -> uint8_t { return (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4); };
    auto runAt = [&](int x) {
      int r = 1;
      while (x + r < width && r < 255 && px(x + r) == px(x)) ++r;
      return r;
    };
    int x = 0;
    while (x < width && !full) {
      int run = runAt(x);
      if (run >= 3 || width - x <= 2) {
        if (run < 3) run = width - x;  // one or two pixels at the row's end
        const uint8_t c = px(x);
        const uint8_t c2 = run >= 2 ? px(x + 1) : c;
        put(static_cast<uint8_t>(run));
        put(static_cast<uint8_t>((c << 4) | c2));
        x += run;
        continue;
      }
      // An absolute stretch up to the next run of four or more.
      int end = x;
      while (end < width && end - x < 255 && runAt(end) < 4) ++end;
      const int count = end - x;
      if (count < 3) {
        put(static_cast<uint8_t>(count));
        put(static_cast<uint8_t>((px(x) << 4) | (count == 2 ? px(x + 1) : px(x))));
        x = end;
        continue;
      }
      put(0);
      put(static_cast<uint8_t>(count));
      const int bytes = (count + 1) / 2;
      for (int i = 0; i < bytes; ++i) {
        const int a = x + 2 * i;
        put(static_cast<uint8_t>((px(a) << 4) | (a + 1 < end ? px(a + 1) : 0)));
      }
      if (bytes & 1) put(0);
      x = end;
    }
    put(0);
    put(y + 1 < height ? 0 : 1);
  }
  return full ? 0 : n;
}
