// Device-independent bitmaps: the two header layouts, colour tables, BI_RGB rows and
// the RLE4/RLE8 encodings, every size and offset checked against the block that holds it.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

// Caps the pixel data in bytes: ParseDibHeader holds both the computed size of BI_RGB rows and the
// size an RLE header claims to it.
constexpr uint64_t kMaxImageBytes = 256ull * 1024 * 1024;
// Sides are limited to 32767 before this is tested, so width times height stays below 2^30 and
// fits even a 32-bit long.
constexpr long kMaxPixels = 64L * 1024 * 1024;

// DIB fields are little-endian and may sit at odd addresses inside a packed block, so they are put
// together byte by byte instead of read through a wider pointer. Put16 and Put32 are the inverse.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before its shift: a value of 0x80 or more moved up by 24
// would not fit an int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}

// Packs a pixel as 0x00RRGGBB. DIB bytes come blue first, so callers reading them pass p[2], p[1],
// p[0].
uint32_t Px(int r, int g, int b) { return (static_cast<uint32_t>(r) << 16) | (g << 8) | b; }

// Decodes one RLE image into the window's indexes (every step-th pixel of win, rows
// from the top); stops at the first run that would leave the row or the image, or at
// the end of the data. Runs outside the window cost no more than reading them.
void DecodeRle(const DibInfo& info, const uint8_t* p, size_t n, const IRect& win, int step, std::vector<int16_t>& idx) {
  bool four = info.compression == BI_RLE4;
  int w = info.width, h = info.height;
  // Sampled columns per row, rounded up, which is also the row pitch of idx: 10 columns at step 3
  // give 4 (offsets 0, 3, 6, 9). DecodeDibPart sizes idx by the same formula, so the two must stay
  // in step.
  int ww = (win.right - win.left + step - 1) / step;
  int x = 0, y = 0;  // y counts rows from the bottom
  size_t i = 0;
  // The window row of image row y, or null when the row is not sampled.
  auto rowOf = [&](int yy) -> int16_t* {
    // The stream runs bottom-up while idx is top row first: in an image 100 rows high, y = 0 is
    // image row 99.
    int top = h - 1 - yy;
    if (top < win.top || top >= win.bottom || (top - win.top) % step)
      return nullptr;
    return idx.data() + static_cast<size_t>((top - win.top) / step) * ww;
  };
  // Calls f(k) for the sampled columns x + k of [x, x + count) inside the window.
  auto each = [&](int count, auto f) {
    int a = std::max(x, win.left), b = std::min(x + count, win.right);
    if (a >= b)
      return;
    // The first sampled column at or after a. With win.left 2, step 3 and a = 4 it is 2 + (2 + 2)
    // / 3 * 3 = 5. The callback gets the offset within the run as well, because RLE4 needs its
    // parity to choose a nibble.
    int first = win.left + (a - win.left + step - 1) / step * step;
    for (int c = first; c < b; c += step)
      f(c - x, (c - win.left) / step);
  };
  // Each code takes at least two bytes, so a lone last byte is ignored. Pixels already decoded
  // stay when the function returns early.
  while (i + 2 <= n && y < h) {
    int count = p[i], v = p[i + 1];
    i += 2;
    if (count > 0) {
      // A run may end exactly at the right edge but does not wrap: x stays at w until an
      // end-of-line code or a delta moves on.
      if (x + count > w)
        return;
      // An RLE4 run alternates the two nibbles of v, high one first: count 3 with v = 0x12 gives
      // 1, 2, 1.
      if (int16_t* out = rowOf(y))
        each(count, [&](int k, int at) { out[at] = static_cast<int16_t>(four ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v); });
      // The position moves on even when the row is not sampled, or the codes after it would land
      // in the wrong columns.
      x += count;
      continue;
    }
    // A zero count makes the second byte an escape: 0 ends the row, 1 ends the image, 2 is a
    // delta, and 3 or more is that many literal pixels.
    if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return;
    } else if (v == 2) {
      if (i + 2 > n)
        return;
      // A delta moves right and up the image. The pixels it jumps over are not written and keep
      // the index 0 the caller filled idx with.
      x += p[i];
      y += p[i + 1];
      i += 2;
      // Landing exactly on w or h is accepted: at w no further pixel fits in the row, and at h the
      // loop condition ends the decoding.
      if (x > w || y > h)
        return;
    } else {
      // Literal pixels are padded to an even number of bytes: 5 pixels of RLE4 take 3 bytes and
      // are stored in 4.
      size_t bytes = four ? (static_cast<size_t>(v) + 1) / 2 : static_cast<size_t>(v);
      size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
      // The pixel bytes must be present but the pad byte need not be, so a stream cut off right
      // after its last literal still decodes.
      if (i + bytes > n || x + v > w)
        return;
      if (int16_t* out = rowOf(y))
        each(v, [&](int k, int at) {
          uint8_t b = p[i + (four ? k / 2 : k)];
          out[at] = static_cast<int16_t>(four ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
        });
      x += v;
      // Limited to what is left, so i does not pass n when the pad byte is absent.
      i += std::min(padded, n - i);
    }
  }
}

}  // namespace

// The order is part of the format: PackRow writes positions in this table as 4-bit pixels, and
// GetDIBits and EncodePackedDib write the table out beside them. Table256 starts with these same
// entries.
const std::vector<uint32_t>& Table16() {
  static const std::vector<uint32_t> t = {
      Px(0, 0, 0),     Px(128, 0, 0),   Px(0, 128, 0),   Px(128, 128, 0), Px(0, 0, 128),   Px(128, 0, 128),
      Px(0, 128, 128), Px(192, 192, 192), Px(128, 128, 128), Px(255, 0, 0), Px(0, 255, 0),   Px(255, 255, 0),
      Px(0, 0, 255),   Px(255, 0, 255), Px(0, 255, 255), Px(255, 255, 255),
  };
  return t;
}

// 16 fixed colours, then a 6 x 6 x 6 cube in steps of 51, then 24 greys from 10 to 240: 16 + 216 +
// 24 = 256. Cube entry (r, g, b) is at 16 + 36r + 6g + b.
const std::vector<uint32_t>& Table256() {
  static const std::vector<uint32_t> t = [] {
    std::vector<uint32_t> v = Table16();
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          v.push_back(Px(r * 51, g * 51, b * 51));
    for (int i = 0; i < 24; ++i)
      v.push_back(Px((i + 1) * 10, (i + 1) * 10, (i + 1) * 10));
    return v;
  }();
  return t;
}

// Linear search by squared RGB distance, run for each pixel packed at 4 or 8 bits. Pure red is
// both entry 9 and cube entry 196 of Table256, and comes out as 9. An empty table gives 0.
int NearestIndex(const std::vector<uint32_t>& table, uint32_t pixel) {
  int best = 0;
  long bestD = -1;
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  for (size_t i = 0; i < table.size(); ++i) {
    int tr = (table[i] >> 16) & 0xFF, tg = (table[i] >> 8) & 0xFF, tb = table[i] & 0xFF;
    long d = static_cast<long>(tr - r) * (tr - r) + static_cast<long>(tg - g) * (tg - g) +
             static_cast<long>(tb - b) * (tb - b);
    if (bestD < 0 || d < bestD) {  // ties keep the lower index
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

// The colour table DIB bits of a depth are written with: black and white, the
// 16 or the 256 colours; none for 24 bits.
const std::vector<uint32_t>* TableFor(int bpp) {
  // Black is index 0 and white index 1, matching PackRow, which sets a bit for white.
  static const std::vector<uint32_t> bw = {0, 0xFFFFFF};
  return bpp == 1 ? &bw : bpp == 4 ? &Table16() : bpp == 8 ? &Table256() : nullptr;
}

// Packs one row of pixels into zeroed DIB bits of the depth. mono: the pixels
// are already black (0) or white, so any other value is white.
void PackRow(const uint32_t* pixels, int width, int bpp, bool mono, const std::vector<uint32_t>* table,
             uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    uint32_t c = pixels[x] & 0xFFFFFF;
    switch (bpp) {
      case 1:
        // Pixels of a colour bitmap are first reduced to black or white by MonoOf; the leftmost
        // pixel is the highest bit, so x = 10 sets 0x20 in byte 1. Bits are only ever ORed in,
        // which is why the row has to start zeroed.
        if (mono ? c != 0 : MonoOf(c) != 0)
          row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
      case 4: {
        int i = NearestIndex(*table, c);
        // The even pixel of a pair takes the high nibble.
        row[x >> 1] |= static_cast<uint8_t>((x & 1) ? i : (i << 4));
        break;
      }
      case 8: row[x] = static_cast<uint8_t>(NearestIndex(*table, c)); break;
      default:
        row[x * 3] = static_cast<uint8_t>(c);
        row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        break;
    }
  }
}

}  // namespace

// Checks the header and colour table against avail and resolves the table to pixels at once, so
// decoding needs neither the DC nor its palette. out is reset first and filled as parsing goes on:
// after a false return it may be half set and must not be used.
bool ParseDibHeader(const void* header, size_t avail, UINT usage, DC* dc, DibInfo& out) {
  out = DibInfo();
  const auto* p = static_cast<const uint8_t*>(header);
  // 12 bytes is the smaller of the two headers, so its fields can be read once this has passed.
  if (!p || avail < 12 || usage > DIB_PAL_COLORS)
    return false;
  uint32_t size = U32(p);
  size_t entry;
  uint32_t colours;
  // The size field tells the layouts apart. The 12-byte header has unsigned 16-bit sides and no
  // colour count, so its table is full length for the depth.
  if (size == 12) {
    out.core = true;
    out.width = U16(p + 4);
    out.height = U16(p + 6);
    out.bpp = U16(p + 10);
    out.compression = BI_RGB;
    colours = out.bpp <= 8 ? (1u << out.bpp) : 0;
    // Bytes per table entry: 2 for a palette index, 3 for a colour in the 12-byte layout; the
    // longer header below uses 4 for a colour.
    entry = usage == DIB_PAL_COLORS ? 2 : 3;
  } else if (size >= 40 && size <= 1024) {
    if (avail < size)
      return false;
    // Read as signed, so that a negative height shows up as such and is not taken for a huge one.
    int32_t w = static_cast<int32_t>(U32(p + 4)), h = static_cast<int32_t>(U32(p + 8));
    if (w <= 0 || h <= 0)  // top-down DIBs are refused
      return false;
    out.width = w;
    out.height = h;
    out.bpp = U16(p + 14);
    out.compression = U32(p + 16);
    out.imageSize = U32(p + 20);
    uint32_t used = U32(p + 32);
    if (out.bpp <= 8) {
      if (used > (1u << out.bpp))
        return false;
      // A count of 0 means a full table. A shorter one is allowed, and pixels with an index beyond
      // it decode as black.
      colours = used ? used : (1u << out.bpp);
    } else {
      // Such a table is still counted in headerBytes, because the pixel data starts after it.
      colours = used <= 256 ? used : 0;  // an optional table of a 24-bit DIB is skipped
      if (used > 256)
        return false;
    }
    entry = usage == DIB_PAL_COLORS ? 2 : 4;
  } else {
    return false;
  }
  if (U16(p + (out.core ? 8 : 12)) != 1)
    return false;  // planes
  if (out.bpp != 1 && out.bpp != 4 && out.bpp != 8 && out.bpp != 24)
    return false;
  if (out.width <= 0 || out.height <= 0 || out.width > 32767 || out.height > 32767 ||
      static_cast<long>(out.width) * out.height > kMaxPixels)
    return false;
  // An RLE form is accepted only at its own depth, which DecodeRle relies on: it chooses between
  // nibbles and bytes from the compression alone.
  if (!(out.compression == BI_RGB || (out.compression == BI_RLE8 && out.bpp == 8) ||
        (out.compression == BI_RLE4 && out.bpp == 4)))
    return false;
  // Also the offset of the bits in a packed DIB: a 40-byte header with 16 four-byte colours gives
  // 104.
  out.headerBytes = size + static_cast<size_t>(colours) * entry;
  if (out.headerBytes > avail)
    return false;
  // Rows are padded to 4 bytes: 10 pixels at 4 bits are 40 bits, so (40 + 31) / 32 * 4 = 8 bytes.
  out.stride = ((static_cast<size_t>(out.width) * out.bpp + 31) / 32) * 4;
  uint64_t rgbBytes = static_cast<uint64_t>(out.stride) * out.height;
  if (rgbBytes > kMaxImageBytes)
    return false;
  // For BI_RGB the size is computed and the header's own figure ignored. The length of RLE data
  // can't be worked out from the dimensions, so there the header must give it.
  if (out.compression == BI_RGB)
    out.imageSize = static_cast<size_t>(rgbBytes);
  else if (out.imageSize == 0 || out.imageSize > kMaxImageBytes)
    return false;
  const uint8_t* t = p + size;
  // Without a DC, or without a palette selected into it, palette indexes resolve through the
  // system palette.
  PaletteObj* pal = dc ? Lookup<PaletteObj>(dc->st.palette, HandleKind::Palette) : nullptr;
  const auto& palEntries = pal ? pal->entries : SystemPalette();
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* e = t + i * entry;
    if (usage == DIB_PAL_COLORS) {
      uint16_t k = U16(e);
      // An index past the end of the palette takes its first entry.
      const PALETTEENTRY& pe = k < palEntries.size() ? palEntries[k] : palEntries[0];
      out.table.push_back(Px(pe.peRed, pe.peGreen, pe.peBlue));
    } else {
      out.table.push_back(Px(e[2], e[1], e[0]));
    }
  }
  return true;
}

// Cuts a window to the image. Right and bottom are clamped against the already clamped left and
// top, so an inverted or outlying window becomes empty, not negative: left 20, right 5 in an image
// 16 wide gives 16, 16. DecodeDibPart and DrawDib both use it and so agree on the size of the
// result.
static IRect ClipWindow(const DibInfo& info, IRect win) {
  win.left = std::clamp(win.left, 0, info.width);
  win.right = std::clamp(win.right, win.left, info.width);
  win.top = std::clamp(win.top, 0, info.height);
  win.bottom = std::clamp(win.bottom, win.top, info.height);
  return win;
}

// Decodes every step-th pixel of part, top row first. pixels is sized to the sampled window even
// when 0 is returned, and rows the bits don't hold stay 0. The result is the number of scan lines
// present; for RLE it is the full height however early the data ended, and first and lines are
// ignored.
int DecodeDibPart(const DibInfo& info, const void* bits, size_t avail, int first, int lines, const IRect& part,
                  int step, std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes) {
  const auto* p = static_cast<const uint8_t*>(bits);
  step = std::max(step, 1);
  const IRect win = ClipWindow(info, part);
  const int ww = (win.right - win.left + step - 1) / step, wh = (win.bottom - win.top + step - 1) / step;
  size_t total = static_cast<size_t>(ww) * wh;
  pixels.assign(total, 0);
  if (indexes)
    indexes->assign(total, 0);
  if (!p)
    return 0;
  // Guards against tables shorter than the depth allows: with 10 colours at 4 bits, index 12 gives
  // black.
  auto colour = [&](int i) -> uint32_t {
    return i >= 0 && i < static_cast<int>(info.table.size()) ? info.table[i] : 0;
  };
  if (info.compression != BI_RGB) {
    std::vector<int16_t> idx(total, 0);
    // Pixels the RLE data skips or never reaches keep index 0 and so take the first table colour,
    // unlike missing BI_RGB rows, which stay black.
    DecodeRle(info, p, std::min(avail, info.imageSize), win, step, idx);
    for (size_t i = 0; i < total; ++i)
      pixels[i] = colour(idx[i]);
    if (indexes)
      *indexes = std::move(idx);
    return info.height;
  }
  // Lines above the image's top are dropped, and so are rows that avail holds only in part: 100
  // bytes at a stride of 8 make at most 12 rows.
  if (first < 0 || lines <= 0 || first >= info.height)
    return 0;
  // scan lines present: [first, first + done)
  const int done = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::min(lines, info.height - first)),
                                                     info.stride ? avail / info.stride : 0));
  for (int j = 0; j < wh; ++j) {
    const int y = win.top + j * step;  // image row from the top
    const int s = info.height - 1 - y - first;
    if (s < 0 || s >= done)
      continue;
    const uint8_t* row = p + static_cast<size_t>(s) * info.stride;
    uint32_t* outRow = pixels.data() + static_cast<size_t>(j) * ww;
    int16_t* outIdx = indexes ? indexes->data() + static_cast<size_t>(j) * ww : nullptr;
    for (int i = 0; i < ww; ++i) {
      const int x = win.left + i * step;
      // 24-bit pixels have no index, so they report -1.
      int index = -1;
      uint32_t c;
      switch (info.bpp) {
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; c = colour(index); break;
        case 4: index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); c = colour(index); break;
        case 8: index = row[x]; c = colour(index); break;
        default: c = Px(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
      }
      outRow[i] = c;
      if (outIdx)
        outIdx[i] = static_cast<int16_t>(index);
    }
  }
  return done;
}

int DecodeDib(const DibInfo& info, const void* bits, size_t avail, int first, int lines,
              std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes) {
  return DecodeDibPart(info, bits, avail, first, lines, IRect{0, 0, info.width, info.height}, 1, pixels, indexes);
}

// Decodes a DIB whose bits directly follow its header and colour table, as headerBytes measures
// them.
bool DecodePackedDib(const void* data, size_t size, UINT usage, DC* dc, DibInfo& info,
                     std::vector<uint32_t>& pixels, std::vector<int16_t>* indexes) {
  if (!ParseDibHeader(data, size, usage, dc, info))
    return false;
  size_t bitsAvail = size - info.headerBytes;
  // Uncompressed bits must be complete. RLE data may be shorter than its header says, since
  // decoding stops at the end of the block.
  if (info.compression == BI_RGB && bitsAvail < info.imageSize)
    return false;
  DecodeDib(info, static_cast<const uint8_t*>(data) + info.headerBytes, bitsAvail, 0, info.height, pixels, indexes);
  return true;
}

bool DecodePatternDib(const void* data, size_t size, UINT usage, DC* dc, DibInfo& info, uint32_t pattern[64],
                      int16_t indexes[64]) {
  if (!ParseDibHeader(data, size, usage, dc, info))
    return false;
  size_t bitsAvail = size - info.headerBytes;
  if (info.compression == BI_RGB && bitsAvail < info.imageSize)
    return false;
  // Only the 8 x 8 corner (top left) is ever painted: decode nothing else.
  const int w = std::min(info.width, 8), h = std::min(info.height, 8);
  std::vector<uint32_t> px;
  std::vector<int16_t> idx;
  DecodeDibPart(info, static_cast<const uint8_t*>(data) + info.headerBytes, bitsAvail, 0, info.height,
                IRect{0, 0, w, h}, 1, px, &idx);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Smaller images repeat to fill the cell: at width 4, column 5 reads column 1. The sides are
      // at least 1 because ParseDibHeader refuses zero, so the modulo is well defined.
      size_t k = static_cast<size_t>(y % h) * w + (x % w);
      pattern[y * 8 + x] = px[k];
      indexes[y * 8 + x] = idx[k];
    }
  return true;
}

// Writes header, colour table and bottom-up bits as one block that DecodePackedDib can read back.
// pixels are top row first without padding; below 24 bits, colours become the nearest entry of the
// fixed table for that depth. monoTable tells PackRow that the pixels are already black or white.
std::vector<uint8_t> EncodePackedDib(const uint32_t* pixels, int width, int height, int bpp, bool monoTable) {
  std::vector<uint8_t> out;
  const std::vector<uint32_t>* table = TableFor(bpp);
  size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // The fields must keep this order: ParseDibHeader reads the depth at offset 14, the compression
  // at 16, the image size at 20 and the colour count at 32.
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bpp));
  Put32(out, BI_RGB);
  Put32(out, static_cast<uint32_t>(stride * height));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, table ? static_cast<uint32_t>(table->size()) : 0);
  Put32(out, 0);
  if (table)
    for (uint32_t c : *table) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
      out.push_back(0);
    }
  size_t base = out.size();
  // Zeroed because PackRow ORs bits into place, and so that the row padding is 0.
  out.resize(base + stride * height, 0);
  for (int y = 0; y < height; ++y)
    PackRow(pixels + static_cast<size_t>(y) * width, width, bpp, monoTable, table,
            out.data() + base + static_cast<size_t>(height - 1 - y) * stride);
  return out;
}

namespace {

// indexes: top row first. Encoded rows run bottom-up, runs of up to 255 pixels.
std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& idx, int w, int h, bool four) {
  std::vector<uint8_t> out;
  // Only encoded runs are written, no literal ones, so a row without repeats takes two bytes per
  // pixel at 8 bits.
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* row = idx.data() + static_cast<size_t>(y) * w;
    int x = 0;
    while (x < w) {
      if (four) {
        // a run alternates two values: take the longest a, b, a, b ... stretch
        int a = row[x] & 0x0F, b = x + 1 < w ? row[x + 1] & 0x0F : a;
        // A single colour is simply the case a == b. The row 1, 2, 1, 2, 2 becomes a run of 4 with
        // 0x12 and a run of 1 with 0x22: the last pixel has no neighbour, so b falls back to a.
        int n = 1;
        while (x + n < w && n < 255 && (row[x + n] & 0x0F) == ((n & 1) ? b : a))
          ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>((a << 4) | b));
        x += n;
      } else {
        // The count is one byte, so 600 equal pixels become runs of 255, 255 and 90.
        int n = 1;
        while (x + n < w && n < 255 && row[x + n] == row[x])
          ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(row[x]);
        x += n;
      }
    }
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);  // end of line, or end of bitmap after the top row
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeRle8(const std::vector<uint8_t>& indexes, int width, int height) {
  return EncodeRle(indexes, width, height, false);
}
// Takes one index per byte, as EncodeRle8 does, and uses the low four bits of each.
std::vector<uint8_t> EncodeRle4(const std::vector<uint8_t>& indexes, int width, int height) {
  return EncodeRle(indexes, width, height, true);
}

HBITMAP NewBitmap(int w, int h, bool mono);  // bitmap.cpp

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// Narrows a value to a 16-bit metafile parameter by keeping its low half: -1 becomes 0xFFFF.
uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }

// Bytes of the bits block the caller passes for `lines` scan lines (RLE: the image size).
size_t BitsBytes(const DibInfo& info, int lines) {
  if (info.compression != BI_RGB)
    return info.imageSize;
  // A line count too large for an int arrives here negative and counts as no lines.
  return info.stride * static_cast<size_t>(std::max(0, lines));
}

// Appends header, colour table and bits to a record's parameters. bits must not be null; both
// callers test that before they record.
void AppendPackedDib(std::vector<uint16_t>& params, const BITMAPINFO* bmi, const DibInfo& info, const void* bits,
                     int lines) {
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(bmi),
                             reinterpret_cast<const uint8_t*>(bmi) + info.headerBytes);
  const auto* b = static_cast<const uint8_t*>(bits);
  size_t n = BitsBytes(info, lines);
  bytes.insert(bytes.end(), b, b + n);
  // Parameters are 16-bit words, so an odd total, as an RLE image can give, gets a zero byte to
  // keep its last byte from being dropped.
  if (bytes.size() & 1)
    bytes.push_back(0);
  // Low byte first, so the words stored little-endian are the original bytes again.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    params.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
}

// Decodes scan lines [start, start + lines) of DIB bits; the number decoded, and
// the image rows they fill counted from the top, [rowTop, rowBottom). Compressed
// bits always decode the whole image.
int DecodeLines(const DibInfo& info, const void* bits, UINT start, UINT lines, std::vector<uint32_t>& px, int& rowTop,
                int& rowBottom) {
  int n = DecodeDib(info, bits, BitsBytes(info, static_cast<int>(lines)), static_cast<int>(start),
                    static_cast<int>(lines), px, nullptr);
  rowTop = rowBottom = 0;
  if (n <= 0)
    return n;
  // Scan lines count from the bottom: height 100, start 20 and 10 lines decoded fill image rows 70
  // to 79, giving 70 and 80 here.
  rowTop = info.compression != BI_RGB ? 0 : info.height - static_cast<int>(start) - n;
  rowBottom = info.compression != BI_RGB ? info.height : info.height - static_cast<int>(start);
  return n;
}

}  // namespace

// Writes straight into the bitmap's pixels, without mapping or clip. The DC serves only to resolve
// palette indexes and may be 0. Stock bitmaps are refused.
int SetDIBits(HDC h, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  auto* bm = Lookup<BitmapObj>(hbm, HandleKind::Bitmap);
  DC* dc = h ? LookupDC(h) : nullptr;
  if (!bm || bm->stock || !bits || !bmi)
    return 0;
  DibInfo info;
  if (!ParseDibHeader(bmi, 0x7FFFFFFF, usage, dc, info))
    return 0;
  std::vector<uint32_t> px;
  int firstRow, lastRow;
  int n = DecodeLines(info, bits, start, lines, px, firstRow, lastRow);
  if (n <= 0)
    return 0;
  // DIB rows are counted from the bottom of the bitmap.
  int shift = bm->height - info.height;
  // shift lines up the bottom edges: a 60-row DIB in a 50-row bitmap has shift -10, so image row
  // 10 lands on bitmap row 0 and the ten above it are skipped. Bitmap pixels the DIB doesn't reach
  // keep their value.
  for (int y = firstRow; y < lastRow; ++y) {
    int by = y + shift;
    if (by < 0 || by >= bm->height)
      continue;
    for (int x = 0; x < std::min(info.width, bm->width); ++x) {
      uint32_t c = px[static_cast<size_t>(y) * info.width + x];
      // Monochrome bitmaps may hold only black and white, so colours are reduced on the way in.
      bm->pixels[static_cast<size_t>(by) * bm->width + x] = bm->mono ? MonoOf(c) : c;
    }
  }
  return n;
}

// The size comes from header, while the pixels are described by bmi; where the two differ,
// SetDIBits cuts the image to the bitmap.
HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  if (!header)
    return 0;
  DibInfo info;
  if (header->biSize == 12) {
    auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(header);
    info.width = core->bcWidth;
    info.height = core->bcHeight;
  } else {
    if (header->biWidth <= 0 || header->biHeight <= 0)
      return 0;
    info.width = header->biWidth;
    info.height = header->biHeight;
  }
  DC* dc = h ? LookupDC(h) : nullptr;
  // Monochrome only when the DC is a memory DC that draws into a monochrome target; with any other
  // DC, or none, the bitmap is in colour.
  bool mono = dc && dc->kind == DCKind::Memory && TargetIsMono(*dc);
  HBITMAP bm = NewBitmap(info.width, info.height, mono);
  if (!bm)
    return 0;
  // The result is not looked at: bits that can't be decoded still leave the caller with the new
  // bitmap.
  if ((init & CBM_INIT) && bits && bmi)
    SetDIBits(h, bm, 0, static_cast<UINT>(info.height), bits, bmi, usage);
  return bm;
}

// Fills in the header, then the colour table, then the bits if a buffer is given. The depth asked
// for selects the table, and pixels are matched to it by PackRow. The DC plays no part, even for
// palette indexes.
int GetDIBits(HDC h, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
  auto* bm = Lookup<BitmapObj>(hbm, HandleKind::Bitmap);
  if (!bm || !bmi || usage > DIB_PAL_COLORS)
    return 0;
  (void)h;
  auto* raw = reinterpret_cast<uint8_t*>(bmi);
  bool core = bmi->bmiHeader.biSize == 12;
  int bpp;
  if (core) {
    auto* ch = reinterpret_cast<BITMAPCOREHEADER*>(bmi);
    bpp = ch->bcBitCount;
    // In the 12-byte layout a depth of 0 stands for 24 bits and the call goes on; in the longer
    // one it asks for the header alone and returns 1.
    if (bpp == 0)
      bpp = 24;
    ch->bcWidth = static_cast<WORD>(bm->width);
    ch->bcHeight = static_cast<WORD>(bm->height);
    ch->bcPlanes = 1;
    ch->bcBitCount = static_cast<WORD>(bpp);
  } else {
    if (bmi->bmiHeader.biSize < 40)
      return 0;
    bpp = bmi->bmiHeader.biBitCount;
    if (bpp == 0) {  // the header only
      bmi->bmiHeader.biWidth = bm->width;
      bmi->bmiHeader.biHeight = bm->height;
      bmi->bmiHeader.biPlanes = 1;
      bmi->bmiHeader.biBitCount = bm->mono ? 1 : 24;
      bmi->bmiHeader.biCompression = BI_RGB;
      bmi->bmiHeader.biSizeImage =
          static_cast<DWORD>(((static_cast<size_t>(bm->width) * bmi->bmiHeader.biBitCount + 31) / 32) * 4 * bm->height);
      return 1;
    }
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
    return 0;
  size_t stride = ((static_cast<size_t>(bm->width) * bpp + 31) / 32) * 4;
  if (!core) {
    bmi->bmiHeader.biWidth = bm->width;
    bmi->bmiHeader.biHeight = bm->height;
    bmi->bmiHeader.biPlanes = 1;
    // RLE requests are answered uncompressed (compression 0), so a compressed size can
    // never be mistaken for the uncompressed one.
    bmi->bmiHeader.biCompression = BI_RGB;
    bmi->bmiHeader.biSizeImage = static_cast<DWORD>(stride * bm->height);
    // Zero means a full table for the depth, which is what is written below.
    bmi->bmiHeader.biClrUsed = 0;
    bmi->bmiHeader.biClrImportant = 0;
  }
  const std::vector<uint32_t>* table = TableFor(bpp);
  uint8_t* t = raw + (core ? 12 : bmi->bmiHeader.biSize);
  if (table) {
    for (size_t i = 0; i < table->size(); ++i) {
      uint32_t c = (*table)[i];
      // Palette indexes are written as the plain sequence 0, 1, 2 and so on, two bytes each.
      if (usage == DIB_PAL_COLORS) {
        uint16_t k = static_cast<uint16_t>(i);
        std::memcpy(t + i * 2, &k, 2);
      } else if (core) {
        t[i * 3] = static_cast<uint8_t>(c);
        t[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
        t[i * 3 + 2] = static_cast<uint8_t>(c >> 16);
      } else {
        t[i * 4] = static_cast<uint8_t>(c);
        t[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
        t[i * 4 + 2] = static_cast<uint8_t>(c >> 16);
        t[i * 4 + 3] = 0;
      }
    }
  }
  // Without a buffer the caller gets the header and table, with biSizeImage to allocate by in the
  // longer layout.
  if (!bits)
    return bm->height;
  if (start >= static_cast<UINT>(bm->height))
    return 0;
  // start is below the height here, so the unsigned subtraction can't wrap.
  int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(bm->height) - start));
  auto* out = static_cast<uint8_t*>(bits);
  // PackRow ORs into the rows, so whatever the buffer held must go first; this clears the padding
  // too.
  std::memset(out, 0, stride * n);
  for (int s = 0; s < n; ++s) {
    int y = bm->height - 1 - (static_cast<int>(start) + s);
    PackRow(bm->pixels.data() + static_cast<size_t>(y) * bm->width, bm->width, bpp, bm->mono, table,
            out + static_cast<size_t>(s) * stride);
  }
  return n;
}

namespace {

// RLE bits can claim any size in a few bytes. A blit decodes at most 16 of their
// pixels for each pixel it shows (and never fewer than this many), sampling a larger
// source (a shrink onto a small view) more sparsely.
constexpr long long kMinRleBudget = 1 << 14;

// One axis of a blit: the source pixels [a, b) that the destination pixels
// [v0, v1) (offsets inside the destination's |dw| pixels) read, given mirroring.
void SourceSpan(int v0, int v1, int adw, int asw, bool mirror, long long& a, long long& b) {
  // A mirrored axis reads the source from the other end, so the span is flipped within the
  // destination: [10, 30) of 100 becomes [70, 90).
  if (mirror) {
    int t = adw - v1;
    v1 = adw - v0;
    v0 = t;
  }
  // Widened by a pixel or two at the ends to cover rounding in the scaling. Shrinking 50 source
  // pixels' worth onto 100, [10, 30) maps to 5 and 15 and gives [4, 17). The span may stick out of
  // the source; DrawDib cuts it to the image.
  a = static_cast<long long>(v0) * asw / adw - 1;
  b = static_cast<long long>(v1) * asw / adw + 2;
}

// Decodes what a blit of the DIB from (sx, sy, sw, sh) to the device rectangle (dx, dy,
// dw, dh) can show inside the DC's clip, and draws it through BlitImage. bits hold scan
// lines [first, first + lines) (RLE: the whole image). Returns the scan lines decoded.
int DrawDib(DC& dc, const DibInfo& info, const void* bits, size_t avail, int first, int lines, int dx, int dy,
            int dw, int dh, int sx, int sy, int sw, int sh, DWORD rop) {
  // The visible part of the destination, then the source it reads.
  IRect clip = EffectiveClip(dc).Box();
  // Negative extents draw towards the left or top, so the real left edge is dx + dw: dx 100 with
  // dw -20 covers 80 to 99.
  const int dl = dw < 0 ? dx + dw : dx, dt = dh < 0 ? dy + dh : dy;
  const int adw = std::abs(dw), adh = std::abs(dh);
  IRect win{};
  if (adw > 0 && adh > 0 && sw != 0 && sh != 0) {
    // The clip is in raster coordinates, so the DC origin is taken off before comparing: clip.left
    // 50, origin 10 and dl 20 make the first visible offset 20.
    const int v0 = std::max(0, clip.left - dc.orgX - dl), v1 = std::min(adw, clip.right - dc.orgX - dl);
    const int u0 = std::max(0, clip.top - dc.orgY - dt), u1 = std::min(adh, clip.bottom - dc.orgY - dt);
    if (v1 > v0 && u1 > u0) {
      long long xa, xb, ya, yb;
      // Two negative extents cancel out; only differing signs mirror the image.
      SourceSpan(v0, v1, adw, std::abs(sw), (dw < 0) != (sw < 0), xa, xb);
      SourceSpan(u0, u1, adh, std::abs(sh), (dh < 0) != (sh < 0), ya, yb);
      const long long sl = sw < 0 ? static_cast<long long>(sx) + sw : sx;
      const long long st = sh < 0 ? static_cast<long long>(sy) + sh : sy;
      // Clamped while still 64-bit, so extreme source coordinates don't wrap when narrowed to int.
      auto cut = [](long long v, int hi) { return static_cast<int>(std::clamp<long long>(v, 0, hi)); };
      win = IRect{cut(sl + xa, info.width), cut(st + ya, info.height), cut(sl + xb, info.width),
                  cut(st + yb, info.height)};
    }
  }
  int step = 1;
  // BI_RGB pixels are reached directly, so they need no sampling limit. Example for RLE: 100 x 100
  // pixels shown allow 160,000; a window of 1,000,000 needs step 3, as step 2 still leaves
  // 250,000.
  if (info.compression != BI_RGB && !win.Empty()) {
    const long long shown = static_cast<long long>(std::max(1, std::min(adw, clip.right - clip.left))) *
                            std::max(1, std::min(adh, clip.bottom - clip.top));
    const long long budget = std::max(kMinRleBudget, 16 * shown);
    const long long area = static_cast<long long>(win.right - win.left) * (win.bottom - win.top);
    while (area / (static_cast<long long>(step) * step) > budget)
      ++step;
  }
  std::vector<uint32_t> px;
  int n = bits ? DecodeDibPart(info, bits, avail, first, lines, win, step, px, nullptr) : 0;
  if (bits && n <= 0)
    return n;
  // Repeats the cut DecodeDibPart made, so that ww and wh describe the layout of px.
  win = ClipWindow(info, win);
  const int ww = (win.right - win.left + step - 1) / step, wh = (win.bottom - win.top + step - 1) / step;
  // Rows of the image the bits held.
  const int rowTop = info.compression != BI_RGB ? 0 : info.height - first - n;
  const int rowBottom = info.compression != BI_RGB ? info.height : info.height - first;
  bool mono = TargetIsMono(dc);
  if (mono)
    for (uint32_t& c : px)
      c = MonoOf(c);
  // keep the source inside the decoded rows
  int top = sy, bottom = sy + sh;
  // An unscaled copy is trimmed to the rows supplied, or the missing ones would be painted black.
  // With rows 70 to 79 decoded and rows 60 to 89 asked for, ten are cut at each end and dy moves
  // down by 10. An image sent in bands therefore has each call touch its own rows.
  if (bits && sh > 0 && sw == dw && sh == dh) {
    int cutTop = std::max(0, rowTop - top), cutBottom = std::max(0, bottom - rowBottom);
    top += cutTop;
    dy += cutTop;
    bottom -= cutBottom;
    dh = bottom - top;
    sh = dh;
    if (dh <= 0)
      return n;
  }
  // Without bits the raster operation runs with no source image, as a pattern or solid fill needs.
  if (!bits) {
    BlitImage(dc, dx, dy, dw, dh, nullptr, 0, 0, 0, mono, 0, sx, top, sw, sh, rop);
    return n;
  }
  if (px.empty())
    return n;  // nothing of the source can show
  // The window stands in for the image: source coordinates move with it (and shrink by the step).
  auto scaled = [step](int v) { return v / step; };
  int wsx = scaled(sx - win.left), wsy = scaled(top - win.top);
  // The source extent shrinks by the step too, but is kept at 1 or -1 at least: a zero would lose
  // the source, and the sign carries the mirroring. sw = -2 at step 3 becomes -1.
  int wsw = sw / step, wsh = sh / step;
  if (wsw == 0)
    wsw = sw < 0 ? -1 : 1;
  if (wsh == 0)
    wsh = sh < 0 ? -1 : 1;
  BlitImage(dc, dx, dy, dw, dh, px.data(), ww, ww, wh, mono, 0, wsx, wsy, wsw, wsh, rop);
  return n;
}

}  // namespace

// Copies pixel for pixel: the position (x, y) is logical and goes through the mapping, while w and
// hh are device pixels and are not scaled.
int SetDIBitsToDevice(HDC h, int x, int y, int w, int hh, int xs, int ys, UINT start, UINT lines, const void* bits,
                      const BITMAPINFO* bmi, UINT usage) {
  DC* dc = LookupDC(h);
  if (!dc || !bits || !bmi)
    return 0;
  DibInfo info;
  if (!ParseDibHeader(bmi, 0x7FFFFFFF, usage, dc, info))
    return 0;
  if (Traces(*dc))
    TraceCall(*dc, "SetDIBitsToDevice(" + Args({x, y, w, hh, xs, ys, start, lines}) + ")");
  if (dc->kind == DCKind::MetaFile) {
    // Metafile parameters run in reverse order of the call's arguments, with the packed DIB after
    // them. Nothing is drawn, and the lines count as done.
    std::vector<uint16_t> p{W(usage), W(lines), W(start), W(ys), W(xs), W(hh), W(w), W(y), W(x)};
    AppendPackedDib(p, bmi, info, bits, static_cast<int>(lines));
    MetaRecord(h, META_SETDIBTODEV, p);
    return static_cast<int>(lines);
  }
  if (dc->invalid || !Target(*dc))
    return 0;
  int dx, dy;
  LPtoDPWide(*dc, x, y, dx, dy);
  // (xs, ys) is the lower-left corner of the source in DIB coordinates (y from the bottom).
  int sy = info.height - ys - hh;
  // Source and destination sizes are equal, which selects DrawDib's trimming to the scan lines
  // supplied. For height 100, ys 10 and hh 30, sy is 60.
  int n = DrawDib(*dc, info, bits, BitsBytes(info, static_cast<int>(lines)), static_cast<int>(start),
                  static_cast<int>(lines), dx, dy, w, hh, xs, sy, w, hh, SRCCOPY);
  return std::max(n, 0);
}

// Scales the source rectangle to a logical rectangle. bits may be null when drawing, for raster
// operations that use no source, but a metafile DC then records nothing and returns 0.
int StretchDIBits(HDC h, int x, int y, int w, int hh, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  DC* dc = LookupDC(h);
  if (!dc || !bmi)
    return 0;
  DibInfo info;
  if (!ParseDibHeader(bmi, 0x7FFFFFFF, usage, dc, info))
    return 0;
  if (Traces(*dc))
    TraceCall(*dc, "StretchDIBits(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                     std::to_string(hh) + "," + std::to_string(xs) + "," + std::to_string(ys) + "," +
                     std::to_string(ws) + "," + std::to_string(hs) + "," + std::to_string(rop) + ")");
  if (dc->kind == DCKind::MetaFile) {
    if (!bits)
      return 0;
    // The 32-bit raster operation is stored low word first, ahead of the reversed arguments.
    std::vector<uint16_t> p{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16), W(usage), W(hs),
                            W(ws), W(ys), W(xs), W(hh), W(w), W(y), W(x)};
    AppendPackedDib(p, bmi, info, bits, info.height);
    MetaRecord(h, META_STRETCHDIB, p);
    return info.height;
  }
  if (dc->invalid || !Target(*dc))
    return 0;
  int x0, y0, x1, y1;
  // Both corners are mapped and the extent is their difference, so neighbouring rectangles share
  // an edge without a rounding gap. An axis that the mapping flips gives a negative extent, which
  // DrawDib mirrors.
  LPtoDPWide(*dc, x, y, x0, y0);
  LPtoDPWide(*dc, x + w, y + hh, x1, y1);
  int sy = info.height - ys - hs;  // top row of the source, counted from the top
  if (bits && DrawDib(*dc, info, bits, BitsBytes(info, info.height), 0, info.height, x0, y0, x1 - x0, y1 - y0, xs, sy,
                      ws, hs, rop) <= 0)
    return 0;
  if (!bits)
    DrawDib(*dc, info, nullptr, 0, 0, info.height, x0, y0, x1 - x0, y1 - y0, xs, sy, ws, hs, rop);
  // The whole height is reported, however little of the image the clip or source rectangle let
  // through.
  return info.height;
}
