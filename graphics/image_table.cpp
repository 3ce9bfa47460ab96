// The image table: one slot per picture, each with its own heap "IMAGE_HEAP",
// holding the pixels as one packed DIB of at most 61440 bytes (larger pictures
// are reduced while they are read), or, for printing, with the rows in a spool file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"
#include "graphics/image.h"

namespace {

// The table lives in the program's own memory, apart from the named heaps, so that
// it survives the memory manager being started again (as tests do).
struct ImageTableState {
  ImageRecord** table = nullptr;  // a null entry is a free slot
  int16_t count = -1;             // -1: no table yet
};
// Growing the table moves the array of pointers but not the records, which lie in their own heaps.
ImageTableState g_images;

constexpr uint16_t kRequestSpool = 0x42;  // read and write, others may do as they like

// The stored sides a spooled picture is resampled to at most (0: no bound), and the
// row a resampled spool row is built in before it is written.
uint32_t g_spoolMaxWidth = 0, g_spoolMaxHeight = 0;
std::vector<uint8_t> g_spoolRow;

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }

// The widest stored width whose rows fit `bytes`, in whole rounding units.
uint32_t WidestFitting(uint64_t bytes, uint16_t bits, uint32_t unit) {
  uint64_t w = 0;
  switch (bits) {
    case 1: w = bytes * 8; break;
    case 4: w = bytes * 2; break;
    case 8: w = bytes; break;
    default: w = bytes / 3; break;
  }
  // Rounds down to whole units, so 103 bytes at 4 bits hold 206 pixels and give 200 with a unit of
  // 8. Less than one unit gives 0.
  w -= w % unit;
  return static_cast<uint32_t>(std::min<uint64_t>(w, IMAGE_MAX_SIDE));
}

ImageRowProc ResamplerFor(uint16_t bits) {
  switch (bits) {
    case 1: return RasterResample1;
    case 4: return RasterResample4;
    case 8: return RasterResample8;
    default: return RasterResample24;
  }
}

// Used when the picture keeps its full size. At 24 bits the resampler does this too, run with a
// step of 256, which is one pixel.
ImageRowProc CopierFor(uint16_t bits) {
  switch (bits) {
    case 1: return ImageRowCopy1;
    case 4: return ImageRowCopy4;
    case 8: return ImageRowCopy8;
    default: return RasterResample24;
  }
}

bool SameText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // True only when both strings ended together, so a string never equals a longer one that begins
  // with it.
  return *a == *b;
}

void SetQuad(RGBQUAD& q, int red, int green, int blue) {
  q.rgbRed = static_cast<BYTE>(red);
  q.rgbGreen = static_cast<BYTE>(green);
  q.rgbBlue = static_cast<BYTE>(blue);
  q.rgbReserved = 0;
}

}  // namespace

uint32_t ImageRowStride(uint32_t width, uint16_t bits) {
  uint64_t bytes = 0;
  switch (bits) {
    case 1: bytes = (uint64_t{width} + 7) / 8; break;
    case 4: bytes = (uint64_t{width} + 1) / 2; break;
    case 8: bytes = width; break;
    default: bytes = uint64_t{width} * 3; break;
  }
  // Rows are padded to four bytes: ten 1-bit pixels need 2 bytes and take 4, five 24-bit pixels
  // need 15 and take 16.
  return static_cast<uint32_t>((bytes + 3) & ~uint64_t{3});
}

// Four bytes for each of the 2^bits colours: 8, 64 or 1024 bytes. A 24-bit picture has no palette.
uint32_t ImagePaletteSize(uint16_t bits) { return bits == 24 ? 0 : 4u << bits; }

// A negative height, which marks a top-down DIB, is refused along with zero and oversized sides.
bool ImageHeaderValid(const BITMAPINFOHEADER& h) {
  const uint16_t b = h.biBitCount;
  if (b != 1 && b != 4 && b != 8 && b != 24) return false;
  return h.biWidth > 0 && h.biHeight > 0 && h.biWidth <= IMAGE_MAX_SIDE && h.biHeight <= IMAGE_MAX_SIDE;
}

// Null for a free slot as well as for a number out of range, so callers need one test. Before the
// first slot the count is -1 and no number passes.
ImageRecord* ImageGet(int16_t slot) {
  if (slot < 0 || slot >= g_images.count || g_images.table == nullptr) return nullptr;
  return g_images.table[slot];
}

int16_t ImageSlotCount() { return g_images.count; }

// The record must already have its DIB; unlike ImageBitCount this does not test for it.
uint8_t* ImageBits(ImageRecord* r) { return r->dib + 40 + ImagePaletteSize(ImageBitCount(r)); }

uint16_t ImageBitCount(const ImageRecord* r) {
  return r->dib == nullptr ? 0 : reinterpret_cast<const BITMAPINFOHEADER*>(r->dib)->biBitCount;
}

int16_t ImageSlotNew() {
  int16_t slot = -1;
  if (g_images.count < 0) {
    g_images.table = static_cast<ImageRecord**>(std::calloc(1, sizeof(ImageRecord*)));
    if (g_images.table == nullptr) return -1;
    g_images.count = 1;
    slot = 0;
  } else {
    // The lowest free slot is used again before the table grows.
    for (int16_t i = 0; i < g_images.count; ++i)
      if (g_images.table[i] == nullptr) {
        slot = i;
        break;
      }
    if (slot < 0) {
      // One spare entry beyond the count is kept after the first growth.
      const size_t bytes = (static_cast<size_t>(g_images.count) + 2) * sizeof(ImageRecord*);
      if (g_images.count >= IMAGE_MAX_SIDE) return -1;
      auto* grown = static_cast<ImageRecord**>(std::realloc(g_images.table, bytes));
      // A failed realloc leaves the old block valid, and the table still points to it.
      if (grown == nullptr) return -1;
      g_images.table = grown;
      // realloc does not clear the added entries, and a null is what marks a slot as free.
      g_images.table[g_images.count] = nullptr;
      g_images.table[g_images.count + 1] = nullptr;
      // The count rises before the heap exists. If a step below fails, the entry is still null and
      // the slot is simply free.
      slot = g_images.count++;
    }
  }
  MMHeapHandle heap = MMHeapCreate("IMAGE_HEAP", 1000, 1000, 1);
  if (heap == nullptr) return -1;
  // The heap stays locked for the life of the slot, so plain pointers to the record and the DIB
  // can be kept; ImageSlotFree unlocks it.
  MMHeapLock(heap);
  auto* r = static_cast<ImageRecord*>(MMHeapSBlkAlloc(heap, sizeof(ImageRecord), 1));
  if (r == nullptr) {
    MMHeapUnlock(heap);
    MMHeapKill(heap);
    return -1;
  }
  r->heap = heap;
  // Zero could be a real handle, so -1 stands for no spool file.
  r->spoolHandle = -1;
  r->lastRow = IMAGE_NO_ROW;
  g_images.table[slot] = r;
  return slot;
}

void ImageSpoolEnd(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  // With no open file there is nothing to do, so a second call is harmless.
  if (r == nullptr || r->spoolHandle < 0) return;
  IOSysClose(static_cast<uint16_t>(r->spoolHandle));
  IOSysDelete(r->spoolPath);
  r->spoolHandle = -1;
  r->spoolPath[0] = 0;
}

void ImageSlotFree(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr) return;
  // Comes first because the handle and the path of the spool file are in the record that is freed
  // below.
  ImageSpoolEnd(slot);
  if (r->dib != nullptr) {
    if (r->basePalette != nullptr) MMHeapSBlkFree(r->basePalette);
    MMHeapSBlkFree(r->dib);
  }
  // The handle is copied out because the record lies inside this heap and is freed before the heap
  // is.
  MMHeapHandle heap = r->heap;
  MMHeapSBlkFree(r);
  g_images.table[slot] = nullptr;
  MMHeapUnlock(heap);
  MMHeapKill(heap);
  // Only a freed last slot lowers the count. One in the middle stays as a null entry, so the
  // numbers of the other slots do not change.
  if (slot == g_images.count - 1) --g_images.count;
}

// Sizes the block to hold the picture upright or turned by a quarter, whichever needs more. For 1
// bit, 10 by 100, upright rows take 4 * 100 = 400 bytes, but a turned matrix of 128 rows of 4
// bytes takes 512; with header and palette that is 560.
uint32_t ImageDibBytes(uint32_t storedWidth, uint32_t storedHeight, uint16_t bits) {
  const uint64_t head = 40 + ImagePaletteSize(bits);
  const uint64_t sw = ImageRowStride(storedWidth, bits), sh = ImageRowStride(storedHeight, bits);
  // Rows of the turned matrix: one per column of a stride.
  auto turned = [bits](uint64_t stride) { return bits == 1 ? stride * 8 : bits == 4 ? stride * 2 : bits == 8 ? stride : stride / 3; };
  const uint64_t rows = std::max({sw * RoundUp4(storedHeight), turned(sw) * sh, sh * RoundUp4(storedWidth), turned(sh) * sw});
  const uint64_t need = head + rows;
  return need >= IMAGE_DIB_BLOCK ? IMAGE_DIB_BLOCK : static_cast<uint32_t>(need);
}

// Makes a slot with a header and room for pixels, but no picture yet. The caller fills the
// palette, sends the source rows to ImagePutRow and ends with ImageFinish. Until then the header
// in the DIB shows the source size, not the stored one.
int16_t ImageNew(const BITMAPINFOHEADER* header, int16_t spool) {
  if (header == nullptr || !ImageHeaderValid(*header)) return -1;
  const uint16_t bits = header->biBitCount;
  const uint32_t width = static_cast<uint32_t>(header->biWidth);
  const uint32_t height = static_cast<uint32_t>(header->biHeight);
  const uint32_t stride = ImageRowStride(width, bits);
  const uint32_t palette = ImagePaletteSize(bits);
  // The height is rounded up to four as in ImageDibBytes, so a picture stored at full size can
  // also be turned.
  const uint64_t full = uint64_t{stride} * RoundUp4(height) + palette + 40;
  // A spooled picture keeps at most the bound's sides.
  const uint32_t spoolWidth = spool && g_spoolMaxWidth != 0 ? std::min(width, g_spoolMaxWidth) : width;
  const uint32_t spoolHeight = spool && g_spoolMaxHeight != 0 ? std::min(height, g_spoolMaxHeight) : height;
  const uint32_t spoolStride = ImageRowStride(spoolWidth, bits);
  // A spool file is addressed with 32-bit positions.
  if (spool && uint64_t{spoolStride} * spoolHeight >= 0x80000000u) return -1;

  const int16_t slot = ImageSlotNew();
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  r->lastRow = IMAGE_NO_ROW;
  r->rop = SRCCOPY;
  r->spooled = spool ? 1 : 0;
  r->spoolHandle = -1;
  r->putRow = ResamplerFor(bits);

  if (spool) {
    r->storedWidth = spoolWidth;
    r->storedHeight = spoolHeight;
    // Steps are fixed-point numbers: 256 is one source pixel across and 1024 one source row down.
    // A width of 1000 stored as 400 gives 640, or 2.5 pixels for each stored one.
    r->xStep = static_cast<uint32_t>((uint64_t{width} * 256) / spoolWidth);
    r->yStep = static_cast<uint32_t>((uint64_t{height} * 1024) / spoolHeight);
    r->stride = spoolStride;
    r->bitsSize = spoolStride * spoolHeight;
  } else if (full < IMAGE_MAX_BITS) {
    r->storedWidth = width;
    r->storedHeight = height;
    r->xStep = 256;
    r->yStep = 1024;
    r->stride = stride;
    r->bitsSize = stride * height;
    r->putRow = CopierFor(bits);
  } else {
    // Reduce by one scale on both axes so that the rows fit, then round the sides down.
    const uint32_t avail = IMAGE_MAX_BITS - (palette + 40);
    // The byte count falls with the square of the scale, hence the root: rows that need four times
    // the room are halved on both sides.
    const double scale = std::sqrt(static_cast<double>(avail) / stride / height);
    // Units are powers of two, which the mask below depends on.
    const uint32_t unit = bits == 1 ? 16 : bits == 4 ? 8 : 4;
    uint32_t sw = static_cast<uint32_t>(width * scale);
    uint32_t sh = static_cast<uint32_t>(height * scale);
    sw &= ~(unit - 1);
    sh &= ~3u;
    // A narrow or flat picture would round to nothing: keep one unit and make the
    // other side fit what remains.
    sw = std::max(sw, unit);
    sh = std::max(sh, 1u);
    if (uint64_t{ImageRowStride(sw, bits)} * RoundUp4(sh) > avail) {
      // The width was raised to one unit, so the height gives way: as many rows as fit, rounded
      // down to four but at least one.
      sh = std::max<uint32_t>(1, static_cast<uint32_t>(avail / ImageRowStride(sw, bits)) & ~3u);
      if (uint64_t{ImageRowStride(sw, bits)} * RoundUp4(sh) > avail) sw = WidestFitting(avail / 4, bits, unit);
    }
    r->storedWidth = sw;
    r->storedHeight = sh;
    r->xStep = static_cast<uint32_t>((uint64_t{width} * 256) / sw);
    r->yStep = static_cast<uint32_t>((uint64_t{height} * 1024) / sh);
    r->stride = ImageRowStride(sw, bits);
    r->bitsSize = r->stride * sh;
  }
  // The crop starts as the whole stored picture.
  r->cropCx = static_cast<int16_t>(r->storedWidth);
  r->cropCy = static_cast<int16_t>(r->storedHeight);

  // A picture takes the block it needs; a spooled one keeps a whole block, its band buffer.
  r->dibBytes = spool ? IMAGE_DIB_BLOCK : ImageDibBytes(r->storedWidth, r->storedHeight, bits);
  r->dib = static_cast<uint8_t*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(r->dibBytes), 1));
  if (r->dib == nullptr) {
    // Also releases the heap and the record; ImageSlotFree copes with a DIB that was never
    // allocated.
    ImageSlotFree(slot);
    return -1;
  }
  std::memcpy(r->dib, header, 40);
  // These fields are set afresh because the caller's header may be longer than 40 bytes or
  // describe its data differently, while the block is a plain uncompressed DIB.
  ImageHeader(r)->biSize = 40;
  ImageHeader(r)->biPlanes = 1;
  ImageHeader(r)->biCompression = 0;
  ImageHeader(r)->biSizeImage = r->bitsSize;

  if (spool) {
    // The spool file gets a name of its own in the temporary folder, so that no
    // user file is overwritten and two running programs do not share one.
    char path[144];
    HFILE h = HFILE_ERROR;
    // Given 0 as its number, GetTempFileName creates the file as well as naming it, so the failure
    // path below has to delete it.
    if (GetTempFileName(0, "IMG", 0, path) == 0) {
      ErrPush1(ERR_ERROR, ERR_FILE_NOT_FOUND, "print.img");
      ImageSlotFree(slot);
      return -1;
    }
    std::snprintf(r->spoolPath, sizeof r->spoolPath, "%s", path);
    if (IOSysError(DosOpen(path, kRequestSpool, &h)) != 0) {
      // ImageSpoolEnd deletes a file only when there is an open handle, so this one has to be
      // removed here.
      IOSysDelete(path);
      r->spoolPath[0] = 0;
      ImageSlotFree(slot);
      return -1;
    }
    r->spoolHandle = static_cast<int16_t>(h);
  }
  return slot;
}

// Takes one row of the source picture, counted from the top, and stores it bottom-up at the stored
// size. Rows should arrive in steady order, up or down: lastRow remembers a single stored row, so
// a jumbled order would store some rows more than once.
void ImagePutRow(int16_t slot, const uint8_t* row, uint32_t rowIndex, uint32_t bitsOffset) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return;
  if (r->spooled) {
    if (r->spoolHandle < 0) return;
    const uint16_t h = static_cast<uint16_t>(r->spoolHandle);
    if (r->xStep == 256 && r->yStep == 1024) {
      if (rowIndex >= r->storedHeight) return;
      // The last row of the file is the top of the picture. With 100 rows of 12 bytes, row 0 goes
      // to position 99 * 12 = 1188.
      if (IOSysSeek(h, (r->storedHeight - rowIndex - 1) * r->stride) == 0) IOSysWrite(h, row, r->stride);
      return;
    }
    // A picture larger than the bound: each stored row is resampled from one
    // source row that falls on it, the others are passed over.
    const uint32_t stored = static_cast<uint32_t>((uint64_t{rowIndex} * 1024) / r->yStep);
    // With a yStep of 2560, source rows 0, 1 and 2 fall on stored row 0 and rows 3 and 4 on row 1.
    // The first of a group to arrive is kept.
    if (stored >= r->storedHeight || stored == r->lastRow) return;
    r->lastRow = stored;
    // Refilled with zeros each time, so padding does not carry bytes from the row before.
    g_spoolRow.assign(r->stride, 0);
    r->putRow(row, g_spoolRow.data(), r->xStep, r->storedWidth);
    if (IOSysSeek(h, (r->storedHeight - stored - 1) * r->stride) == 0) IOSysWrite(h, g_spoolRow.data(), r->stride);
    return;
  }
  const uint32_t stored = static_cast<uint32_t>((uint64_t{rowIndex} * 1024) / r->yStep);
  // Rows outside the picture (a run-length delta, a surplus strip) are dropped.
  if (stored >= r->storedHeight || stored == r->lastRow) return;
  r->lastRow = stored;
  uint8_t* dest = r->dib + bitsOffset + (r->storedHeight - stored - 1) * r->stride;
  // Header, palette and rows together must fit the block, otherwise nothing is written.
  if (bitsOffset + uint64_t{r->storedHeight} * r->stride > r->dibBytes) return;
  r->putRow(row, dest, r->xStep, r->storedWidth);
}

// Call after the last row. It writes the stored size into the header and keeps a copy of the
// palette for ImageApplyTone. On failure the slot remains, and the caller has to free it.
int ImageFinish(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return -1;
  BITMAPINFOHEADER* h = ImageHeader(r);
  h->biWidth = static_cast<LONG>(r->storedWidth);
  h->biHeight = static_cast<LONG>(r->storedHeight);
  h->biSizeImage = r->storedHeight * r->stride;
  r->bitsSize = h->biSizeImage;
  const uint16_t bits = h->biBitCount;
  if (bits == 4 || bits == 8) {
    const uint32_t size = ImagePaletteSize(bits);
    // A second call uses the same block again and refreshes its contents.
    if (r->basePalette == nullptr)
      r->basePalette = static_cast<RGBQUAD*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(size), 0));
    if (r->basePalette == nullptr) return -1;
    std::memcpy(r->basePalette, ImagePalette(r), size);
  }
  return 0;
}

void ImageDefaultPalette(int16_t slot, const char* format) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return;
  const uint16_t bits = ImageBitCount(r);
  RGBQUAD* pal = ImagePalette(r);
  // At 1 bit the result is black and white whatever the format. At 4 or 8 bits an unknown format
  // leaves the palette untouched.
  if (bits == 24) return;
  if (bits == 1) {
    SetQuad(pal[0], 0, 0, 0);
    SetQuad(pal[1], 255, 255, 255);
    return;
  }
  const int n = 1 << bits;
  if (SameText(format, "tiff")) {
    for (int k = 0; k < n; ++k) {
      // For 256 entries the step is 1; for 16 it is 16, giving 0, 16 and so on up to 240.
      const int v = k * (256 / n);
      SetQuad(pal[k], v, v, v);
    }
  } else if (SameText(format, "targa")) {
    // A 3-3-2 colour cube: red in the top three bits, green in the next three, blue in the low two.
    for (int i = 0; i < 256 && i < n; ++i)
      SetQuad(pal[i], ((i >> 5) & 7) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 85);
  } else if (SameText(format, "pcx")) {
    // The sixteen colours of the period's adapters: half intensity, then full.
    for (int j = 0; j < 16 && j < n; ++j) {
      // Bit 2 of the index is red, bit 1 green and bit 0 blue: 4 gives red at 128 and 12 gives red
      // at 255.
      const int level = j < 8 ? 128 : 255;
      SetQuad(pal[j], (j & 4) ? level : 0, (j & 2) ? level : 0, (j & 1) ? level : 0);
    }
  }
}

void ImageApplyTone(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  // Needs the copy made by ImageFinish. Working from that copy keeps repeated calls from adding
  // up.
  if (r == nullptr || r->dib == nullptr || r->basePalette == nullptr) return;
  const uint16_t bits = ImageBitCount(r);
  if (bits != 4 && bits != 8) return;
  const int t = static_cast<int16_t>(r->contrast * 127 / 5);
  const int u = static_cast<int16_t>(r->brightness * 127 / 5);
  // At contrast 0 the gain is 256 and values pass unchanged. At contrast 5, t is 127 and the gain
  // 510: 64 becomes 0, 128 stays 128 and 200 is clamped to 255. Brightness 1 adds 2 * 25 = 50.
  const int gain = 2 * (t + 128);
  auto tone = [&](BYTE v) { return static_cast<BYTE>(std::clamp(((v * gain) >> 8) - t + 2 * u, 0, 255)); };
  RGBQUAD* pal = ImagePalette(r);
  for (int i = 0; i < (1 << bits); ++i) {
    pal[i].rgbBlue = tone(r->basePalette[i].rgbBlue);
    pal[i].rgbGreen = tone(r->basePalette[i].rgbGreen);
    pal[i].rgbRed = tone(r->basePalette[i].rgbRed);
    pal[i].rgbReserved = 0;
  }
}

void ImageSetCrop(int16_t slot, const RECT* rect) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr) return;
  // The record holds a corner and a size where the RECT holds edges. ImageGetCrop turns them back.
  // Nothing is clipped to the picture here.
  r->cropX = static_cast<int16_t>(rect->left);
  r->cropY = static_cast<int16_t>(rect->top);
  r->cropCx = static_cast<int16_t>(rect->right - rect->left);
  r->cropCy = static_cast<int16_t>(rect->bottom - rect->top);
}

void ImageGetCrop(int16_t slot, RECT* rect) {
  ImageRecord* r = ImageGet(slot);
  // The caller's rectangle is left as it was when the slot is free.
  if (r == nullptr) return;
  rect->left = r->cropX;
  rect->top = r->cropY;
  rect->right = r->cropX + r->cropCx;
  rect->bottom = r->cropY + r->cropCy;
}

BITMAPINFOHEADER ImageInfoHeader(int32_t width, int32_t height, uint16_t bits) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = 0;
  // Guarded because callers build the header first and have ImageHeaderValid judge it afterwards;
  // a negative side must not be cast to unsigned.
  if (width > 0 && height > 0) h.biSizeImage = ImageRowStride(static_cast<uint32_t>(width), bits) * static_cast<uint32_t>(height);
  return h;
}

int16_t ImageMissingNew() {
  BITMAPINFOHEADER h = ImageInfoHeader(100, 100, 1);
  int16_t slot = ImageNew(&h, 0);
  if (slot < 0) return -1;
  // At 1 bit the palette is black and white for any format name.
  ImageDefaultPalette(slot, "");
  ImageFinish(slot);
  return slot;
}

int16_t ImageFromSavedHeader(const uint8_t* core) {
  // u32 size 12, u16 width, u16 height, u16 planes, u16 bit count, then 2^bits triples.
  const int32_t width = core[4] | (core[5] << 8);
  const int32_t height = core[6] | (core[7] << 8);
  const uint16_t bits = static_cast<uint16_t>(core[10] | (core[11] << 8));
  BITMAPINFOHEADER h = ImageInfoHeader(width, height, bits);
  // Also limits the bit count before it is used as a shift below.
  if (!ImageHeaderValid(h)) return -1;
  int16_t slot = ImageNew(&h, 0);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  if (bits != 24) {
    RGBQUAD* pal = ImagePalette(r);
    const uint8_t* t = core + 12;
    // Saved triples run blue, green, red, while SetQuad takes red first. The pixels are not part
    // of this data, so no rows are stored.
    for (int i = 0; i < (1 << bits); ++i, t += 3) SetQuad(pal[i], t[2], t[1], t[0]);
  }
  return slot;
}

int16_t ImageFromDib(HGLOBAL dib) {
  const DWORD size = GlobalSize(dib);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  if (p == nullptr) return -1;
  int16_t slot = -1;
  BITMAPINFOHEADER h{};
  if (size >= 40) std::memcpy(&h, p, 40);
  // Longer headers are accepted as long as they lie inside the block; the colours then start after
  // biSize, not after 40 bytes.
  const bool ok = size >= 40 && h.biSize >= 40 && h.biSize <= size && h.biCompression == 0 && ImageHeaderValid(h);
  if (ok) {
    const uint16_t bits = h.biBitCount;
    // A biClrUsed of 0 means a full palette, and larger counts are cut to what the slot can hold.
    // With 8 bits and 16 colours used, the rows start at 40 + 64 = 104.
    const uint64_t colours = bits == 24 ? 0 : (h.biClrUsed != 0 ? std::min<uint64_t>(h.biClrUsed, 1u << bits) : 1u << bits);
    const uint64_t rowsAt = uint64_t{h.biSize} + colours * 4;
    const uint32_t stride = ImageRowStride(static_cast<uint32_t>(h.biWidth), bits);
    // The last row must end inside the block before any is read; the sum is 64 bits wide so that
    // it cannot wrap.
    if (rowsAt + uint64_t{stride} * static_cast<uint32_t>(h.biHeight) <= size) {
      BITMAPINFOHEADER mine = ImageInfoHeader(h.biWidth, h.biHeight, bits);
      slot = ImageNew(&mine, 0);
    }
    if (slot >= 0) {
      ImageRecord* r = ImageGet(slot);
      if (bits != 24) std::memcpy(ImagePalette(r), p + h.biSize, colours * 4);
      const uint32_t offset = 40 + ImagePaletteSize(bits);
      const uint32_t height = static_cast<uint32_t>(h.biHeight);
      // The first row in memory is the bottom one, while ImagePutRow counts from the top, so the
      // index runs backwards.
      for (uint32_t i = 0; i < height; ++i) ImagePutRow(slot, p + rowsAt + uint64_t{i} * stride, height - 1 - i, offset);
    }
  }
  GlobalUnlock(dib);
  return slot;
}

int16_t ImageFromBitmap(HBITMAP bitmap) {
  BITMAP bm{};
  if (GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return -1;
  // Rows are asked for in a depth the table holds: the bitmap's own 1, 4 or 8
  // bits, otherwise 24.
  const int depth = bm.bmPlanes * bm.bmBitsPixel;
  // A 16-bit or 32-bit bitmap is fetched as 24 bits, and GetDIBits does the conversion.
  const uint16_t bits = static_cast<uint16_t>(depth == 1 || depth == 4 || depth == 8 ? depth : 24);
  BITMAPINFOHEADER h = ImageInfoHeader(bm.bmWidth, bm.bmHeight, bits);
  if (bits != 24) h.biClrUsed = h.biClrImportant = 1u << bits;
  if (!ImageHeaderValid(h)) return -1;
  const int16_t slot = ImageNew(&h, 0);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  const uint32_t stride = ImageRowStride(static_cast<uint32_t>(bm.bmWidth), bits);
  // The size is capped so that it survives the cast to 16 bits; a stride over the cap is turned
  // away just below.
  auto* row = static_cast<uint8_t*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(std::min<uint32_t>(stride, MM_MAX_ALLOC)), 1));
  // Room for the header and a full palette, which GetDIBits fills.
  auto* info = static_cast<BITMAPINFO*>(MMHeapSBlkAlloc(r->heap, 40 + 1024, 1));
  if (row == nullptr || info == nullptr || stride > MM_MAX_ALLOC) {
    if (row) MMHeapSBlkFree(row);
    if (info) MMHeapSBlkFree(info);
    ImageSlotFree(slot);
    return -1;
  }
  HWND window = GetActiveWindow();
  HDC dc = GetDC(window);
  const uint32_t offset = 40 + ImagePaletteSize(bits);
  for (int32_t i = 0; i < bm.bmHeight; ++i) {
    // GetDIBits may write to the header it is given, so each call starts from a fresh copy.
    std::memcpy(info, &h, 40);
    GetDIBits(dc, bitmap, static_cast<UINT>(i), 1, row, info, DIB_RGB_COLORS);
    ImagePutRow(slot, row, static_cast<uint32_t>(bm.bmHeight - 1 - i), offset);
  }
  // The colours are there only after GetDIBits has run; the height is above 0, so the loop has
  // made at least one call.
  if (bits != 24) std::memcpy(ImagePalette(r), info->bmiColors, ImagePaletteSize(bits));
  ReleaseDC(window, dc);
  MMHeapSBlkFree(row);
  MMHeapSBlkFree(info);
  return slot;
}

void ImageSetSpoolBound(uint32_t maxWidth, uint32_t maxHeight) {
  // Applies to spooled pictures made from now on; existing slots keep their size. A 0 lifts the
  // bound for that side.
  g_spoolMaxWidth = maxWidth;
  g_spoolMaxHeight = maxHeight;
}

int16_t ImageCopySpooled(int16_t source) {
  ImageRecord* s = ImageGet(source);
  if (s == nullptr || s->dib == nullptr) return -1;
  BITMAPINFOHEADER h{};
  // The source must have been through ImageFinish, so that the header gives the stored size its
  // rows really have.
  std::memcpy(&h, s->dib, 40);
  const int16_t slot = ImageNew(&h, 1);
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  s = ImageGet(source);
  const uint16_t bits = h.biBitCount;
  std::memcpy(ImagePalette(r), ImagePalette(s), ImagePaletteSize(bits));
  // The source rows are read from its DIB in memory and lie bottom-up, hence the reversed index
  // below.
  const uint8_t* rows = ImageBits(s);
  for (uint32_t i = 0; i < s->storedHeight; ++i)
    ImagePutRow(slot, rows + uint64_t{i} * s->stride, s->storedHeight - 1 - i, 40 + ImagePaletteSize(bits));
  return slot;
}

int16_t ImageFromSource(int16_t reload, int16_t handleOrSlot, const uint8_t* coreHeader, int16_t kind) {
  // One argument has three meanings: a slot to copy when reload is set, -1 for a saved header,
  // otherwise a handle whose type is chosen by kind. Handles pass through uint16_t so that a
  // negative int16_t is not sign-extended. Other kinds leave the slot at -1.
  int16_t slot = -1;
  if (reload) slot = ImageCopySpooled(handleOrSlot);
  else if (handleOrSlot == -1) slot = coreHeader != nullptr ? ImageFromSavedHeader(coreHeader) : -1;
  else if (kind == 3) slot = ImageFromDib(static_cast<HGLOBAL>(static_cast<uint16_t>(handleOrSlot)));
  else if (kind == 2) slot = ImageFromBitmap(static_cast<HBITMAP>(static_cast<uint16_t>(handleOrSlot)));
  if (slot < 0) return -1;
  ImageRecord* r = ImageGet(slot);
  r->embedded = 1;
  std::snprintf(r->path, sizeof r->path, "%s", "CLIPBOARD");
  // None of the makers above finishes its picture, so this is done here for all of them.
  if (ImageFinish(slot) != 0) {
    ImageSlotFree(slot);
    return -1;
  }
  return slot;
}
