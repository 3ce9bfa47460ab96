// Painting images: one StretchDIBits call on screens and into metafiles, with
// crop, quarter turns, mirroring, the sharpness filter, the palette and the raster
// operation; the placeholder of a missing picture.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/mm.h"
#include "files/iofile.h"
#include "graphics/image.h"

namespace {

// Gives the next multiple of four, so 10 becomes 12 and 12 stays 12.
uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }

// A 24-bit picture has no palette to test and counts as grey, so ImageIsColour answers false for
// it.
bool GreyPalette(ImageRecord* r) {
  const uint16_t bits = ImageBitCount(r);
  if (bits == 24) return true;
  const RGBQUAD* pal = ImagePalette(r);
  for (int i = 0; i < (1 << bits); ++i)
    if (pal[i].rgbRed != pal[i].rgbGreen || pal[i].rgbGreen != pal[i].rgbBlue) return false;
  return true;
}

// Rows of the turned matrix for a bit count: one per column of the old stride.
uint32_t TurnedRows(uint32_t oldStride, uint16_t bits) {
  // The stride includes padding, so the result can exceed the picture's width: a 4-byte row at 1
  // bit gives 32 rows even for a picture 10 pixels wide.
  switch (bits) {
    case 1: return oldStride * 8;
    case 4: return oldStride * 2;
    case 8: return oldStride;
    default: return oldStride / 3;
  }
}

}  // namespace

// A picture with a colour palette is painted unfiltered, whatever its sharpness.
bool ImageNeedsFilter(ImageRecord* r) { return r->sharpness != 0 && ImageBitCount(r) != 1 && GreyPalette(r); }

bool ImageIsColour(ImageRecord* r) { return !GreyPalette(r); }

// Exchanges rows and columns of the stored matrix in place, reading from a temporary copy. Each -1
// return comes before the first change, so a failed call leaves the record as it was.
int ImageTranspose(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return -1;
  BITMAPINFOHEADER* h = ImageHeader(r);
  const uint16_t bits = h->biBitCount;
  const uint32_t head = 40 + ImagePaletteSize(bits);
  const uint32_t oldStride = r->stride, oldHeight = r->storedHeight;
  // Each old row becomes a column, so the old height sets the new row length.
  const uint32_t newStride = ImageRowStride(oldHeight, bits);
  const uint64_t copyBytes = head + uint64_t{oldStride} * RoundUp4(oldHeight);
  // The turned matrix must fit the block as well.
  const uint64_t block = r->dibBytes != 0 ? r->dibBytes : IMAGE_DIB_BLOCK;
  // The copy below also reads the rows that round the height up to four, so these must lie inside
  // the block too.
  if (copyBytes > block || head + uint64_t{TurnedRows(oldStride, bits)} * newStride > block) return -1;
  auto* copy = static_cast<uint8_t*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(copyBytes), 0));
  if (copy == nullptr) return -1;
  std::memcpy(copy, r->dib, copyBytes);
  // What follows the last row is not picture data. With 10 rows, 12 are copied and the last two
  // are cleared here.
  std::memset(copy + head + uint64_t{oldStride} * oldHeight, 0, uint64_t{oldStride} * (RoundUp4(oldHeight) - oldHeight));
  uint8_t* dest = r->dib + head;
  const uint8_t* source = copy + head;
  switch (bits) {
    case 1: RasterTranspose1(source, dest, oldStride, newStride, oldHeight); break;
    case 4: RasterTranspose4(source, dest, oldStride, newStride, oldHeight); break;
    case 8: RasterTranspose8(source, dest, oldStride, newStride, oldHeight); break;
    default: RasterTranspose24(source, dest, oldStride, newStride, oldHeight); break;
  }
  // The header is swapped first because the record's stored sizes are then read from it.
  std::swap(h->biWidth, h->biHeight);
  r->storedWidth = static_cast<uint32_t>(h->biWidth);
  r->storedHeight = static_cast<uint32_t>(h->biHeight);
  r->stride = newStride;
  // The crop is kept in the axes of the stored matrix and has to turn with it.
  std::swap(r->cropX, r->cropY);
  std::swap(r->cropCx, r->cropCy);
  MMHeapSBlkFree(copy);
  // Counts quarter turns modulo four; ImageOrient compares just the lowest bit with the rotation.
  r->transposed = static_cast<int16_t>((r->transposed + 1) & 3);
  h->biSizeImage = ImageRowStride(r->storedWidth, bits) * r->storedHeight;
  r->bitsSize = h->biSizeImage;
  return 0;
}

// Brings the stored matrix to the parity of the rotation, then expresses the rest of the turn as
// negative extents. It changes the caller's coordinates, not the placement in the record.
int ImageOrient(int16_t slot, int16_t rotation, int16_t transposed, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy) {
  ImageRecord* r = ImageGet(slot);
  // Rotation 1 with transposed 0 differs in the low bit and transposes once; the next paint finds
  // both odd and skips it. Rotation 3 with transposed 1 needs no transposing either.
  if (((rotation ^ transposed) & 1) != 0 && ImageTranspose(slot) != 0) return -1;
  const BITMAPINFOHEADER* h = ImageHeader(r);
  // A box that has the matrix's size with the axes exchanged follows the matrix: 100 by 200
  // becomes 200 by 100 for a matrix 200 wide and 100 high.
  if (cx == h->biHeight && cy == h->biWidth) std::swap(cx, cy);
  // Moving the origin to the opposite edge before negating keeps the same area covered: x 100 with
  // cx 50 becomes x 150 with cx -50.
  switch (rotation & 3) {
    case 1:
      y += cy;
      cy = -cy;
      break;
    case 2:
      x += cx;
      cx = -cx;
      y += cy;
      cy = -cy;
      break;
    case 3:
      x += cx;
      cx = -cx;
      break;
    default: break;
  }
  return 0;
}

namespace {

// Smooths, and for a positive sharpness sharpens, rows in place; `original` is
// their unfiltered copy.
void FilterRows(uint8_t* bits, const uint8_t* original, uint32_t stride, uint32_t height, uint16_t bitCount, int16_t sharpness) {
  // Scales -5..5 to -127..127; 1 gives 25.
  const int s = static_cast<int16_t>(sharpness * 127 / 5);
  const int magnitude = std::abs(s);
  if (bitCount == 4) {
    // A larger magnitude gives a smaller argument: 7 for sharpness 1 or -1, down to 1 for 5 or -5.
    RasterSmooth4(bits, stride, height, (144 - magnitude) >> 4);
    if (s > 0) RasterSharpen4(original, bits, stride, height);
  } else if (bitCount == 8) {
    RasterSmooth8(bits, stride, height, (136 - magnitude) >> 3);
    if (s > 0) RasterSharpen8(original, bits, stride, height);
  }
}

}  // namespace

// Returns header, palette and filtered rows as one block, which the caller releases with
// MMHeapSBlkFree, or null on failure. FilterSpooled lowers storedHeight around its call so that
// the copy covers one band.
uint8_t* ImageFilteredCopy(int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return nullptr;
  const uint16_t bits = ImageBitCount(r);
  const uint32_t head = 40 + ImagePaletteSize(bits);
  const uint64_t size = head + uint64_t{r->stride} * r->storedHeight;
  // Tested before the size is narrowed to 16 bits for the allocator.
  if (size > MM_MAX_ALLOC) return nullptr;
  auto* copy = static_cast<uint8_t*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(size), 0));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, r->dib, size);
  FilterRows(copy + head, r->dib + head, r->stride, r->storedHeight, bits, r->sharpness);
  return copy;
}

// Selects the colours of basePalette, not those in the DIB. The result must go to
// ImagePaletteRestore on the same device context.
ImagePaletteSel ImageRealizePalette(int16_t slot, HDC dc) {
  ImagePaletteSel sel;
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr || ImageBitCount(r) != 8 || r->basePalette == nullptr) return sel;
  // 256 entries: the header holds one, the rest follow it.
  alignas(LOGPALETTE) uint8_t block[sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)] = {};
  auto* lp = reinterpret_cast<LOGPALETTE*>(block);
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{r->basePalette[i].rgbRed, r->basePalette[i].rgbGreen, r->basePalette[i].rgbBlue, 0};
  sel.made = CreatePalette(lp);
  if (sel.made == 0) return sel;
  sel.previous = SelectPalette(dc, sel.made, FALSE);
  RealizePalette(dc);
  return sel;
}

// The old palette goes back first, since a palette must not be deleted while selected. Clearing
// sel makes a second call do nothing.
void ImagePaletteRestore(HDC dc, ImagePaletteSel& sel) {
  if (sel.made == 0) return;
  SelectPalette(dc, sel.previous, FALSE);
  DeleteObject(sel.made);
  sel = ImagePaletteSel{};
}

int ImagePaint(HDC dc, int16_t slot) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr || r->dib == nullptr) return -1;
  // Local copies, because ImageOrient alters them.
  int32_t x = r->x, y = r->y, cx = r->cx, cy = r->cy;
  SetStretchBltMode(dc, ImageBitCount(r) == 1 ? BLACKONWHITE : COLORONCOLOR);
  // Must precede the filter and the crop arithmetic, which read the matrix, sizes and crop as they
  // stand after a transpose.
  if (ImageOrient(slot, r->rotation, r->transposed, x, y, cx, cy) != 0) return -1;
  const uint8_t* dib = r->dib;
  uint8_t* filtered = nullptr;
  if (ImageNeedsFilter(r)) {
    filtered = ImageFilteredCopy(slot);
    if (filtered == nullptr) return -1;
    dib = filtered;
  }
  ImagePaletteSel sel;
  if (ImageIsColour(r)) sel = ImageRealizePalette(slot, dc);
  int32_t xs, ys;
  int32_t ws = r->cropCx, hs = r->cropCy;
  if ((r->rotation & 1) == 0) {
    xs = r->cropX;
    // DIB rows run bottom first, so the crop is measured from the other end: height 100, cropY 10
    // and cropCy 30 give 60.
    ys = static_cast<int32_t>(r->storedHeight) - r->cropY - r->cropCy;
  } else {
    xs = static_cast<int32_t>(r->storedWidth) - r->cropX - r->cropCx;
    ys = r->cropY;
  }
  // Starting at the far edge with a negative extent makes StretchDIBits mirror; if the destination
  // extent is negative too, the two flips cancel.
  if (r->mirror & 1) {
    xs += ws;
    ws = -ws;
  }
  if (r->mirror & 2) {
    ys += hs;
    hs = -hs;
  }
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
  StretchDIBits(dc, x, y, cx, cy, xs, ys, ws, hs, dib + 40 + ImagePaletteSize(ImageBitCount(r)), info, DIB_RGB_COLORS, r->rop);
  ImagePaletteRestore(dc, sel);
  if (filtered != nullptr) MMHeapSBlkFree(filtered);
  return 0;
}

void ImagePaintMissing(HDC dc, int16_t slot, const char* caption) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr) return;
  const int x = r->x, y = r->y;
  const int w = r->cx - 35;
  int h, top;
  // Either sign of cy ends with top as the lower y: y 500 and cy -200 give h 175 and top 325.
  if (r->cy < 0) {
    h = -r->cy - 25;
    top = y - h;
  } else {
    h = r->cy - 25;
    top = y;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The box and both diagonals (the top edge is the lower y value: the page's y grows upward).
  Rectangle(dc, x, top, x + w, top + h);
  MoveTo(dc, x, top);
  LineTo(dc, x + w, top + h);
  MoveTo(dc, x, top + h);
  LineTo(dc, x + w, top);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  LOGFONT lf{};
  lf.lfHeight = -240;
  std::strcpy(lf.lfFaceName, "Helv");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  auto s16 = [](int v) { return static_cast<int16_t>(v); };
  // The text starts at the larger y: with h 300 the caption begins 100 above the lower edge and
  // the file name 50 above it.
  RECT box{s16(x), s16(top + h / 3), s16(x + w), s16(top)};
  DrawText(dc, caption != nullptr ? caption : "", -1, &box, DT_CENTER);
  char name[IO_PATH_SIZE] = "";
  // One byte longer than the field, so a path that fills it still gets a terminator.
  char path[IMAGE_PATH_SIZE + 1];
  std::memcpy(path, r->path, IMAGE_PATH_SIZE);
  path[IMAGE_PATH_SIZE] = 0;
  if (IOSplitPath(path, nullptr, name) == 1) std::snprintf(name, sizeof name, "%s", path);
  RECT nameBox{s16(x), s16(top + h / 6), s16(x + w), s16(top)};
  DrawText(dc, name, -1, &nameBox, DT_CENTER);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// Returns 0 just for a plotter, where nothing is drawn, and 1 otherwise, even for an empty slot.
int ImagePaintObject(HDC dc, int16_t slot, bool outputMode, const char* missingCaption) {
  ImageRecord* r = ImageGet(slot);
  if (r == nullptr) return 1;
  if (r->missing) {
    ImagePaintMissing(dc, slot, missingCaption);
    return 1;
  }
  // Skips the device test, so the picture goes out through ImagePaint even when the context
  // reports a printer or plotter.
  if (outputMode) {
    ImagePaint(dc, slot);
    return 1;
  }
  switch (GetDeviceCaps(dc, TECHNOLOGY)) {
    case DT_PLOTTER: return 0;
    case DT_RASPRINTER:
    case DT_RASCAMERA: ImagePrint(dc, slot); return 1;
    default: {
      // ImagePaint realises a palette for colour pictures alone; doing it here covers 8-bit grey
      // ones as well.
      ImagePaletteSel sel = ImageRealizePalette(slot, dc);
      ImagePaint(dc, slot);
      ImagePaletteRestore(dc, sel);
      return 1;
    }
  }
}
