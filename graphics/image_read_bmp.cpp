// The BMP reader: Windows info headers (and the longer later headers, whose first
// 40 bytes are the same), OS/2 core headers, rows uncompressed or in RLE8/RLE4.
#include <algorithm>
#include <cstring>

#include "graphics/image_input.h"

namespace {

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

// Collects run-length pixels into one row and hands full rows to the table.
struct RleRows {
  int16_t slot;
  uint32_t offset;  // bits offset of the image
  uint8_t* row;
  uint32_t rowBytes;
  uint32_t width;
  bool four;
  int64_t index;  // current row, from the bottom (height - 1) upward to 0
  uint32_t column = 0;
  bool skipEol = false;

  void Clear() { std::memset(row, 0, rowBytes); }
  void Store() {
    if (index >= 0) ImagePutRow(slot, row, static_cast<uint32_t>(index), offset);
  }
  // Pixels that run past the end of the row are dropped and counted, except the
  // one padding nibble a run may carry on a row of odd width.
  uint32_t overflow = 0;
  bool rowDone = false;  // the row filled up within the current run
  uint32_t dropped = 0;  // pixels dropped since it filled up

  void Pixel(int v) {
    if (rowDone) {
      if (!(four && (width & 1) && dropped == 0)) ++overflow;
      ++dropped;
      return;
    }
    if (four) {
      uint8_t& b = row[column >> 1];
      b = (column & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
    } else {
      row[column] = static_cast<uint8_t>(v);
    }
    if (++column == width) {
      Store();
      --index;
      column = 0;
      Clear();
      skipEol = true;
      rowDone = true;
      dropped = 0;
    }
  }
};

// Decodes run-length rows; false when the data ended before the end-of-bitmap mark.
bool DecodeRle(ImageInput& in, RleRows& rows) {
  rows.Clear();
  while (rows.index >= 0) {
    const int n = in.Byte();
    const int v = in.Byte();
    if (n < 0 || v < 0) {
      rows.Store();
      return false;
    }
    if (n > 0) {
      rows.skipEol = false;
      rows.rowDone = false;
      for (int i = 0; i < n; ++i) rows.Pixel(rows.four ? ((i & 1) ? v & 0x0F : v >> 4) : v);
      continue;
    }
    switch (v) {
      case 0:  // end of line
        if (rows.skipEol) {
          rows.skipEol = false;
          break;
        }
        rows.Store();
        --rows.index;
        rows.column = 0;
        rows.Clear();
        break;
      case 1:  // end of bitmap
        rows.Store();
        return true;
      case 2: {  // delta
        const int dx = in.Byte();
        const int dy = in.Byte();
        if (dx < 0 || dy < 0) {
          rows.Store();
          return false;
        }
        rows.skipEol = false;
        if (rows.column + dx > rows.width) ++rows.overflow;
        rows.column = std::min<uint32_t>(rows.column + dx, rows.width);
        if (dy != 0) {
          rows.Store();
          if (rows.index - dy < 0) ++rows.overflow;  // beyond the top of the picture
          rows.index -= dy;
        }
        break;
      }
      default: {  // literal pixels, padded to an even number of bytes
        rows.skipEol = false;
        rows.rowDone = false;
        const int bytes = rows.four ? (v + 1) / 2 : v;
        int pair = 0;
        for (int i = 0; i < v; ++i) {
          int b;
          if (rows.four) {
            if ((i & 1) == 0) pair = in.Byte();
            b = pair;
            if (b < 0) break;
            b = (i & 1) ? b & 0x0F : b >> 4;
          } else {
            b = in.Byte();
            if (b < 0) break;
          }
          rows.Pixel(b);
        }
        if (bytes & 1) in.Byte();
        if (in.AtEnd() && rows.index >= 0) {
          rows.Store();
          return false;
        }
        break;
      }
    }
  }
  return true;
}

// The Windows header and its longer successors, which begin with the same 40 bytes.
bool IsInfoHeaderSize(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// Pixels that name palette entries past the used colours show the file is damaged.
bool IndexesBeyond(ImageRecord* r, uint32_t used) {
  const uint16_t bits = ImageBitCount(r);
  if (bits == 1 || used == 0 || used >= (1u << bits)) return false;
  const uint8_t* p = ImageBits(r);
  const uint32_t perRow = bits == 8 ? r->storedWidth : r->storedWidth;
  for (uint32_t y = 0; y < r->storedHeight; ++y, p += r->stride)
    for (uint32_t x = 0; x < perRow; ++x) {
      const uint32_t v = bits == 8 ? p[x] : ((x & 1) ? p[x >> 1] & 15 : p[x >> 1] >> 4);
      if (v >= used) return true;
    }
  return false;
}

}  // namespace

int16_t ImageReadBmp(const char* path, int16_t spool) {
  ImageInput in;
  if (int e = in.OpenStream(path)) return static_cast<int16_t>(e);
  uint8_t file[14];
  if (!in.ReadAll(file, 14)) return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  const uint32_t bitsAt = ImgU32(file + 10);

  uint8_t head[40] = {};
  const uint32_t got = in.Read(head, 40);
  const uint32_t headerSize = ImgU32(head);
  BITMAPINFOHEADER h{};
  uint32_t paletteAt = 0;
  uint32_t entryBytes = 4;
  bool topDown = false;
  if (headerSize == 12 && got >= 12) {
    // OS/2 core header: 16-bit sizes, 3-byte palette entries from offset 26.
    h = ImageInfoHeader(ImgU16(head + 4), ImgU16(head + 6), ImgU16(head + 10));
    h.biPlanes = ImgU16(head + 8);
    paletteAt = 26;
    entryBytes = 3;
  } else if (IsInfoHeaderSize(headerSize) && got == 40) {
    std::memcpy(&h, head, 40);
    h.biSize = ImgU32(head);
    h.biWidth = static_cast<LONG>(ImgU32(head + 4));
    h.biHeight = static_cast<LONG>(ImgU32(head + 8));
    h.biPlanes = ImgU16(head + 12);
    h.biBitCount = ImgU16(head + 14);
    h.biCompression = ImgU32(head + 16);
    if (h.biHeight < 0 && h.biHeight != INT32_MIN && h.biCompression == 0) {
      topDown = true;  // rows stored from the top
      h.biHeight = -h.biHeight;
    }
    paletteAt = 14 + headerSize;
  } else {
    return ImageRefuse(-1, got < 40 ? ERR_IMAGE_DAMAGED : ERR_IMAGE_LAYOUT, path);
  }
  if (h.biBitCount == 24) return ImageRefuse(-1, ERR_IMAGE_24BIT, path);
  const uint16_t bits = h.biBitCount;
  const uint32_t compression = entryBytes == 3 ? 0 : h.biCompression;
  if (bits != 1 && bits != 4 && bits != 8) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (compression > kRle4 || (compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4))
    return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight <= 0 || bitsAt >= in.Size() || bitsAt < paletteAt)
    return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  const uint32_t width = static_cast<uint32_t>(h.biWidth);
  const uint32_t height = static_cast<uint32_t>(h.biHeight);
  const uint32_t used = entryBytes == 3 ? 0 : ImgU32(head + 32);
  const uint32_t sizeImage = entryBytes == 3 ? 0 : ImgU32(head + 20);
  // A header that contradicts the file: more colours than the depth has, or
  // more pixel bytes than the file holds.
  if (used > (1u << bits) || (sizeImage != 0 && sizeImage > in.Size() - bitsAt))
    return ImageRefuse(-1, ERR_IMAGE_DAMAGED, path);
  BITMAPINFOHEADER info = ImageInfoHeader(h.biWidth, h.biHeight, bits);
  if (!ImageHeaderValid(info)) return ImageRefuse(-1, ERR_IMAGE_LAYOUT, path);
  const int16_t slot = ImageNew(&info, spool);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);

  // The palette: 2^bits entries before the rows.
  const uint32_t colours = 1u << bits;
  RGBQUAD* pal = ImagePalette(r);
  in.Seek(paletteAt);
  for (uint32_t i = 0; i < colours && in.Tell() + entryBytes <= bitsAt; ++i) {
    uint8_t e[4] = {};
    in.Read(e, entryBytes);
    pal[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }

  const uint32_t offset = 40 + ImagePaletteSize(bits);
  const uint32_t stride = ImageRowStride(width, bits);
  bool complete = true;
  in.Seek(bitsAt);
  if (compression == 0) {
    ImageScratch row(slot, stride);
    if (!row) return ImageRefuse(slot, 0, path);
    for (uint32_t i = 0; i < height; ++i) {
      if (!in.ReadAll(row.get(), stride)) {
        complete = false;
        break;
      }
      ImagePutRow(slot, row.get(), topDown ? i : height - 1 - i, offset);
    }
  } else {
    const uint32_t rowBytes = compression == kRle8 ? width : (width + 1) / 2;
    ImageScratch row(slot, std::max(rowBytes, stride));
    if (!row) return ImageRefuse(slot, 0, path);
    RleRows rows{slot, offset, row.get(), std::max(rowBytes, stride), width, compression == kRle4, int64_t{height} - 1};
    complete = DecodeRle(in, rows) && rows.overflow == 0;
  }
  if (!spool && IndexesBeyond(r, used)) complete = false;
  if (!complete) ImageWarnDamaged(path);
  if (ImageFinish(slot) != 0) return ImageRefuse(slot, 0, path);
  return slot;
}
