// Printing images: the picture is read again, at the resolution its box on the
// printer takes (never more than its own), with its rows in the spool file, and
// sent in bands at the printer's own resolution, dithered to black and white when
// the printer has fewer colours than the picture.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"
#include "graphics/image.h"

namespace {

bool StartsWithClip(const char* path) {
  static const char kClip[] = "CLIP";
  for (int i = 0; i < 4; ++i)
    if (path[i] == 0 || (path[i] & ~0x20) != kClip[i]) return false;
  return true;
}

// Reads one stored row of a spooled image (rows never written read as zero).
void ReadSpooled(ImageRecord* r, uint32_t row, uint32_t skip, uint8_t* dest, uint32_t count) {
  std::memset(dest, 0, count);
  if (r->spoolHandle < 0 || row >= r->storedHeight) return;
  const uint16_t h = static_cast<uint16_t>(r->spoolHandle);
  if (IOSysSeek(h, row * r->stride + skip) == 0) IOSysRead(h, dest, count);
}

void WriteSpooled(ImageRecord* r, uint32_t row, const uint8_t* source) {
  if (r->spoolHandle < 0 || row >= r->storedHeight) return;
  const uint16_t h = static_cast<uint16_t>(r->spoolHandle);
  if (IOSysSeek(h, row * r->stride) == 0) IOSysWrite(h, source, r->stride);
}

// Filters the spooled rows band by band through the copy's own block.
void FilterSpooled(int16_t copySlot, int16_t sharpness) {
  ImageRecord* c = ImageGet(copySlot);
  const uint16_t bits = ImageBitCount(c);
  const uint32_t head = 40 + ImagePaletteSize(bits);
  // The block holds at least one row, or the picture is printed unfiltered.
  if (head + c->stride > c->dibBytes) return;
  const uint32_t bandRows = std::max<uint32_t>(1, (IMAGE_MAX_BITS - head) / c->stride);
  BITMAPINFOHEADER* h = ImageHeader(c);
  const uint32_t height = c->storedHeight, stride = c->stride;
  const uint32_t savedHeight = height;
  const int16_t savedSharpness = c->sharpness;
  c->sharpness = sharpness;
  for (uint32_t first = 0; first < height; first += bandRows) {
    const uint32_t rows = std::min(bandRows, height - first);
    uint8_t* bits0 = c->dib + head;
    for (uint32_t k = 0; k < rows; ++k) ReadSpooled(c, first + k, 0, bits0 + k * stride, stride);
    // The block stands for this band alone while it is filtered.
    c->storedHeight = rows;
    h->biHeight = static_cast<LONG>(rows);
    uint8_t* filtered = ImageFilteredCopy(copySlot);
    c->storedHeight = savedHeight;
    h->biHeight = static_cast<LONG>(savedHeight);
    if (filtered == nullptr) continue;
    for (uint32_t k = 0; k < rows; ++k) WriteSpooled(c, first + k, filtered + head + k * stride);
    MMHeapSBlkFree(filtered);
  }
  c->sharpness = savedSharpness;
}

struct BandJob {
  int16_t image = -1, copy = -1, band = -1;
  bool dither = false;
  uint32_t bandWidth = 0, bandHeight = 0, bandRows = 0;
  uint32_t nextRow = 0;  // band image row in DIB order, counted over every band
  uint8_t grey[256] = {};
  std::vector<int16_t> errors;
  std::vector<uint8_t> source;  // one source row
  uint32_t entries = 0;
  uint32_t greyRows = 0;  // grey rows read into the error buffer so far
};

// The copy's row that band image row r takes.
uint32_t SourceRow(const BandJob& j, ImageRecord* c, uint32_t r) {
  const uint32_t first = c->storedHeight - c->cropY - c->cropCy;
  const uint32_t step = (static_cast<uint32_t>(c->cropCy) * 256) / std::max<uint32_t>(1, j.bandHeight);
  return first + static_cast<uint32_t>((uint64_t{r} * step) >> 8);
}

// One source row as 16-bit grey values across the band width.
void GreyRow(BandJob& j, ImageRecord* c, uint32_t r, int16_t* out) {
  const uint16_t bits = ImageBitCount(c);
  const uint32_t skip = static_cast<uint32_t>(c->cropX) * bits / 8;
  ReadSpooled(c, std::min(SourceRow(j, c, std::min(r, j.bandHeight - 1)), c->storedHeight - 1), skip, j.source.data(),
              static_cast<uint32_t>(j.source.size()));
  const uint32_t step = (static_cast<uint32_t>(c->cropCx) * 256) / std::max<uint32_t>(1, j.bandWidth);
  uint64_t at = 0;
  for (uint32_t i = 0; i < j.bandWidth; ++i, at += step) {
    const uint32_t p = static_cast<uint32_t>(at >> 8);
    uint32_t index;
    if (bits == 8) index = j.source[p];
    else if (bits == 4) index = (p & 1) ? j.source[p >> 1] & 15 : j.source[p >> 1] >> 4;
    else index = (j.source[p >> 3] >> (7 - (p & 7))) & 1;
    out[i] = j.grey[index];
  }
  out[j.bandWidth] = out[j.bandWidth + 1] = 0;
}

// Fills the band image's rows for the next band of `rows` rows.
void BandFill(BandJob& j, uint32_t rows) {
  ImageRecord* c = ImageGet(j.copy);
  ImageRecord* b = ImageGet(j.band);
  uint8_t* bits = ImageBits(b);
  std::memset(bits, 0, uint64_t{b->stride} * rows);
  const uint16_t srcBits = ImageBitCount(c);
  const uint32_t skip = static_cast<uint32_t>(c->cropX) * srcBits / 8;
  if (!j.dither) {
    const uint32_t step = (static_cast<uint32_t>(c->cropCx) * 256) / std::max<uint32_t>(1, j.bandWidth);
    for (uint32_t k = 0; k < rows; ++k, ++j.nextRow) {
      ReadSpooled(c, SourceRow(j, c, j.nextRow), skip, j.source.data(), static_cast<uint32_t>(j.source.size()));
      c->putRow(j.source.data(), bits + uint64_t{k} * b->stride, step, j.bandWidth);
    }
    return;
  }
  int16_t* e = j.errors.data();
  const uint32_t n = j.entries;
  if (j.greyRows == 0) {
    for (uint32_t k = 0; k < 3; ++k) GreyRow(j, c, k, e + k * n);
    j.greyRows = 3;
  }
  for (uint32_t k = 0; k < rows; ++k, ++j.nextRow) {
    ImageDitherRow(bits + uint64_t{k} * b->stride, e, n, j.nextRow);
    std::memmove(e, e + n, 2 * n * sizeof(int16_t));
    GreyRow(j, c, j.nextRow + 3, e + 2 * n);
  }
}

// The band image turned back after an odd rotation transposed it for painting.
void BandSwapAxes(ImageRecord* b, int16_t rotation) {
  BITMAPINFOHEADER* h = ImageHeader(b);
  if (b->transposed & 1) {
    std::swap(h->biWidth, h->biHeight);
    b->storedWidth = static_cast<uint32_t>(h->biWidth);
    b->storedHeight = static_cast<uint32_t>(h->biHeight);
    b->stride = ImageRowStride(b->storedWidth, h->biBitCount);
    std::swap(b->cropX, b->cropY);
    std::swap(b->cropCx, b->cropCy);
  }
  b->transposed = 0;
  b->rotation = rotation;
}

int PrintBands(HDC dc, BandJob& j) {
  ImageRecord* img = ImageGet(j.image);
  const uint16_t bits = ImageBitCount(img);
  const int16_t rotation = img->rotation;
  const bool odd = (rotation & 1) != 0;

  // 1. The band image's device size: the picture's box on the destination.
  int32_t x = img->x, y = img->y, cx = img->cx, cy = img->cy;
  if (odd) {
    const int32_t ncx = -cy, ncy = -cx;
    cx = ncx;
    cy = ncy;
  }
  auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
  POINT corners[2] = {{s16(x), s16(y)}, {s16(x + cx), s16(y + cy)}};
  LPtoDP(dc, corners, 2);
  j.bandWidth = static_cast<uint32_t>(std::max(1, std::abs(corners[1].x - corners[0].x)));
  j.bandHeight = static_cast<uint32_t>(std::max(1, std::abs(corners[1].y - corners[0].y)));
  if (j.bandWidth > static_cast<uint32_t>(IMAGE_MAX_SIDE) || j.bandHeight > static_cast<uint32_t>(IMAGE_MAX_SIDE)) return -1;

  // 2. The copy with its rows in the spool file, read again at the resolution the
  // band takes and no more: the crop's share of the picture at the band's size
  // (the stored matrix of a turned picture has its axes exchanged).
  const bool swapped = (img->transposed & 1) != 0;
  const uint64_t storedX = std::max<uint32_t>(1, swapped ? img->storedHeight : img->storedWidth);
  const uint64_t storedY = std::max<uint32_t>(1, swapped ? img->storedWidth : img->storedHeight);
  const uint64_t cropX = std::max<int64_t>(1, swapped ? img->cropCy : img->cropCx);
  const uint64_t cropY = std::max<int64_t>(1, swapped ? img->cropCx : img->cropCy);
  auto bound = [](uint64_t band, uint64_t whole, uint64_t part) {
    return static_cast<uint32_t>(std::min<uint64_t>((band * whole + part - 1) / part + 1, IMAGE_MAX_SIDE));
  };
  ImageSetSpoolBound(bound(j.bandWidth, storedX, cropX), bound(j.bandHeight, storedY, cropY));
  char path[IMAGE_PATH_SIZE + 1];
  std::memcpy(path, img->path, IMAGE_PATH_SIZE);
  path[IMAGE_PATH_SIZE] = 0;
  if (StartsWithClip(path)) {
    j.copy = ImageCopySpooled(j.image);
  } else {
    ImageReader reader = ImageReaderFor(path);
    j.copy = reader != nullptr ? reader(path, 1) : -1;
  }
  ImageSetSpoolBound(0, 0);
  if (j.copy < 0) return -1;
  img = ImageGet(j.image);
  ImageRecord* c = ImageGet(j.copy);
  if (img->sharpness != 0 && bits != 1) FilterSpooled(j.copy, img->sharpness);

  // 3. The crop in the copy's pixels; a turned stored matrix has its axes exchanged.
  const int64_t cw = c->storedWidth, ch = c->storedHeight;
  const int64_t sw = std::max<uint32_t>(1, img->storedWidth), sh = std::max<uint32_t>(1, img->storedHeight);
  if ((img->transposed & 1) == 0) {
    c->cropX = static_cast<int16_t>(img->cropX * cw / sw);
    c->cropY = static_cast<int16_t>(img->cropY * ch / sh);
    c->cropCx = static_cast<int16_t>(img->cropCx * cw / sw);
    c->cropCy = static_cast<int16_t>(img->cropCy * ch / sh);
  } else {
    c->cropX = static_cast<int16_t>(img->cropY * cw / sh);
    c->cropY = static_cast<int16_t>(img->cropX * ch / sw);
    c->cropCx = static_cast<int16_t>(img->cropCy * cw / sh);
    c->cropCy = static_cast<int16_t>(img->cropCx * ch / sw);
  }
  c->cropCx = static_cast<int16_t>(std::clamp<int64_t>(c->cropCx, 1, cw - std::clamp<int64_t>(c->cropX, 0, cw - 1)));
  c->cropCy = static_cast<int16_t>(std::clamp<int64_t>(c->cropCy, 1, ch - std::clamp<int64_t>(c->cropY, 0, ch - 1)));
  c->cropX = static_cast<int16_t>(std::clamp<int64_t>(c->cropX, 0, cw - c->cropCx));
  c->cropY = static_cast<int16_t>(std::clamp<int64_t>(c->cropY, 0, ch - c->cropCy));
  c->rotation = rotation;

  // 4. The band image at the device size.
  const uint16_t bandBits = j.dither ? 1 : bits;
  const uint32_t bandStride = ImageRowStride(j.bandWidth, bandBits);
  const uint32_t bandHead = 40 + ImagePaletteSize(bandBits);
  if (bandHead + bandStride > IMAGE_MAX_BITS) return -1;
  j.band = ImageSlotNew();
  if (j.band < 0) return -1;
  ImageRecord* b = ImageGet(j.band);
  b->dibBytes = IMAGE_DIB_BLOCK;
  b->dib = static_cast<uint8_t*>(MMHeapSBlkAlloc(b->heap, IMAGE_DIB_BLOCK, 1));
  if (b->dib == nullptr) return -1;
  BITMAPINFOHEADER bh = ImageInfoHeader(static_cast<int32_t>(j.bandWidth), static_cast<int32_t>(j.bandHeight), bandBits);
  std::memcpy(b->dib, &bh, 40);
  b->storedWidth = j.bandWidth;
  b->storedHeight = j.bandHeight;
  b->stride = bandStride;
  b->xStep = 256;
  b->yStep = 1024;
  b->spoolHandle = -1;
  img = ImageGet(j.image);
  c = ImageGet(j.copy);
  if (j.dither) {
    ImagePalette(b)[0] = RGBQUAD{0, 0, 0, 0};
    ImagePalette(b)[1] = RGBQUAD{255, 255, 255, 0};
  } else {
    std::memcpy(ImagePalette(b), ImagePalette(c), ImagePaletteSize(bandBits));
  }

  // 5. Mirror flags and a rotation normalised so that halves turn as wholes.
  int16_t bandRotation = rotation, mirror = img->mirror;
  if (rotation == 2 && (mirror & 2)) {
    bandRotation = 0;
    mirror = static_cast<int16_t>(~mirror & 1);
  } else if (rotation == 0 && (mirror & 2)) {
    bandRotation = 2;
    mirror = static_cast<int16_t>(~mirror & 1);
  } else if (rotation == 1 && (mirror & 1)) {
    bandRotation = 3;
    mirror = static_cast<int16_t>(~mirror & 2);
  } else if (rotation == 3 && (mirror & 1)) {
    bandRotation = 1;
    mirror = static_cast<int16_t>(~mirror & 2);
  }
  b->mirror = mirror;
  b->rotation = bandRotation;
  b->rop = img->rop;

  // 6. The copy keeps only its header, palette and the spool file.
  if (c->basePalette != nullptr) MMHeapSBlkFree(c->basePalette);
  c->basePalette = nullptr;

  // 7. Working buffers and the grey map of the tone-adjusted palette.
  j.entries = j.bandWidth + 2;
  j.errors.assign(3 * j.entries, 0);
  j.source.assign(std::max<uint32_t>(c->stride, 5000), 0);
  ImageGreyMap(j.image, j.grey);

  // 8. Rows per band.
  j.bandRows = std::max<uint32_t>(1, (IMAGE_MAX_BITS - bandHead) / bandStride);
  if (bandRotation & 1) {
    // A turned band is transposed in its block: whole rows of the turned matrix keep it inside.
    const uint32_t unit = bandBits == 1 ? 32 : bandBits == 4 ? 8 : 4;
    if (j.bandRows >= unit) j.bandRows -= j.bandRows % unit;
  }
  uint32_t bands = 1;
  if (j.bandHeight > j.bandRows) bands = j.bandHeight / j.bandRows;
  else j.bandRows = j.bandHeight;
  ImageHeader(b)->biSizeImage = bandStride * j.bandRows;

  // 9. Start corner and the logical extent of one band.
  if (bandRotation == 0) y += cy;
  if (bandRotation == 3) x -= cy;
  auto extentOf = [&](uint32_t rows) {
    POINT p[2] = {{0, 0}, {0, s16(cy >= 0 ? -static_cast<int32_t>(rows) : static_cast<int32_t>(rows))}};
    DPtoLP(dc, p, 2);
    return static_cast<int32_t>(p[1].y - p[0].y);
  };
  bool painted = true;
  auto paintBand = [&](uint32_t rows, int32_t extent) {
    ImageRecord* band = ImageGet(j.band);
    BITMAPINFOHEADER* h = ImageHeader(band);
    h->biHeight = static_cast<LONG>(rows);
    band->storedHeight = rows;
    band->storedWidth = j.bandWidth;
    band->stride = bandStride;
    h->biSizeImage = bandStride * rows;
    band->cropX = band->cropY = 0;
    band->cropCx = static_cast<int16_t>(j.bandWidth);
    band->cropCy = static_cast<int16_t>(rows);
    if ((bandRotation & 1) == 0) {
      band->cx = static_cast<int16_t>(cx);
      band->cy = static_cast<int16_t>(extent);
    } else {
      band->cx = static_cast<int16_t>(-extent);
      band->cy = static_cast<int16_t>(-cx);
    }
    BandFill(j, rows);
    band->x = static_cast<int16_t>(x);
    band->y = static_cast<int16_t>(y);
    if (ImagePaint(dc, j.band) != 0) painted = false;
    if (bandRotation & 1) BandSwapAxes(ImageGet(j.band), bandRotation);
  };
  int32_t extent = extentOf(j.bandRows);
  if (bandRotation == 0) y -= extent;
  if (bandRotation == 3) x += extent;

  // 10. Each band, then the remainder.
  for (uint32_t k = 0; k < bands; ++k) {
    paintBand(j.bandRows, extent);
    const bool last = k + 1 == bands;
    if (bandRotation == 0 && !last) y -= extent;
    if (bandRotation == 3 && !last) x += extent;
    if (bandRotation == 1) x -= extent;
    if (bandRotation == 2) y += extent;
  }
  const uint32_t rest = j.bandHeight - bands * j.bandRows;
  if (rest > 0) {
    const int32_t restExtent = extentOf(rest);
    if (bandRotation == 0) y -= restExtent;
    if (bandRotation == 3) x += restExtent;
    paintBand(rest, restExtent);
  }
  return painted ? 0 : -1;
}

}  // namespace

int ImagePrint(HDC dc, int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return -1;
  const uint16_t bits = ImageBitCount(r);
  BandJob job;
  job.image = slot;
  job.dither = bits != 24 && (1 << bits) > static_cast<int16_t>(GetDeviceCaps(dc, NUMCOLORS));
  const int result = PrintBands(dc, job);
  // The temporary slots go on every path, and with the copy its spool file.
  if (job.band >= 0) ImageSlotFree(job.band);
  if (job.copy >= 0) ImageSlotFree(job.copy);
  if (result != 0) {
    char path[IMAGE_PATH_SIZE + 1];
    ImageRecord* img = ImageGet(slot);
    std::memcpy(path, img->path, IMAGE_PATH_SIZE);
    path[IMAGE_PATH_SIZE] = 0;
    ErrPush1(ERR_ERROR, ERR_IMAGE_PRINT, path);
  }
  return result;
}
