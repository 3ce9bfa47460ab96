// Bitmap images: the process-wide image table, whose slots each hold one picture
// as a packed DIB in a heap of its own, the picture file readers, the raster
// routines and painting on screens and printers.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct MMHeap;
using MMHeapHandle = MMHeap*;

// Every image's header, palette and rows stay within this many bytes; the block
// itself is larger so that a quarter-turn transposition fits in place.
inline constexpr uint32_t IMAGE_MAX_BITS = 61440;
inline constexpr uint16_t IMAGE_DIB_BLOCK = 65472;
inline constexpr uint32_t IMAGE_NO_ROW = 999999;
inline constexpr int16_t IMAGE_MAX_SIDE = 32767;  // crop and placement fields are 16-bit
inline constexpr int IMAGE_PATH_SIZE = 255;

// Copies or resamples one source row into a stored row (count destination pixels).
using ImageRowProc = void (*)(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);

struct ImageRecord {
  int16_t x, y, cx, cy;                  // placement in logical units (y up, cy normally negative)
  int16_t cropX, cropY, cropCx, cropCy;  // visible part of the stored pixels, y from the top
  int16_t brightness;                    // -5..5
  int16_t contrast;                      // -5..5
  int16_t sharpness;                     // -5..5, negative smooths
  int16_t rotation;                      // quarter turns 0..3 (1 = 270 degrees); whole degrees in a rotation ghost
  int16_t mirror;                        // bit 0 left-right, bit 1 top-bottom
  int16_t embedded;                      // pixels without a file behind them
  int16_t transposed;                    // 0..3, counts transpositions of the stored matrix
  int16_t spooled;                       // rows go to the spool file
  int16_t spoolHandle;                   // DOS handle of the spool file, -1 when none
  int16_t missing;                       // placeholder of a picture whose file did not open
  uint32_t rop;                          // raster operation of StretchDIBits
  RGBQUAD* basePalette;                  // palette as read (4 and 8 bits), the base of the tone
  uint8_t* dib;                          // header, palette and rows; null for ghosts
  uint32_t xStep;                        // source pixels per stored pixel x 256
  uint32_t yStep;                        // source rows per stored row x 1024
  uint32_t storedWidth, storedHeight;
  uint32_t bitsSize;  // stored height x stride
  uint32_t stride;
  uint32_t lastRow;   // stored row written last, IMAGE_NO_ROW when none
  ImageRowProc putRow;
  char path[IMAGE_PATH_SIZE];
  MMHeapHandle heap;
  char spoolPath[144];  // the spool file, made unique in the temporary folder
  uint32_t dibBytes;    // size of the dib block: what the stored matrix needs either way round
};

// ---- The table.
int16_t ImageSlotNew();
void ImageSlotFree(int16_t slot);
ImageRecord* ImageGet(int16_t slot);  // null for a free or unknown slot
int16_t ImageSlotCount();

uint32_t ImageRowStride(uint32_t width, uint16_t bits);
// The dib block of a stored matrix: header, palette and the rows, with room for the
// matrix turned a quarter (a transposition happens in place), at most IMAGE_DIB_BLOCK.
uint32_t ImageDibBytes(uint32_t storedWidth, uint32_t storedHeight, uint16_t bits);
uint32_t ImagePaletteSize(uint16_t bits);
// The header's width, height and bit count are ones an image can hold.
bool ImageHeaderValid(const BITMAPINFOHEADER& header);
// A 40-byte info header: planes 1, no compression, image size stride x height.
BITMAPINFOHEADER ImageInfoHeader(int32_t width, int32_t height, uint16_t bits);

int16_t ImageNew(const BITMAPINFOHEADER* header, int16_t spool);
void ImagePutRow(int16_t slot, const uint8_t* row, uint32_t rowIndex, uint32_t bitsOffset);
int ImageFinish(int16_t slot);
void ImageDefaultPalette(int16_t slot, const char* format);
void ImageApplyTone(int16_t slot);
void ImageSetCrop(int16_t slot, const RECT* rect);
void ImageGetCrop(int16_t slot, RECT* rect);
int16_t ImageMissingNew();
int16_t ImageFromSource(int16_t reload, int16_t handleOrSlot, const uint8_t* coreHeader, int16_t kind);
int16_t ImageFromDib(HGLOBAL dib);
int16_t ImageFromBitmap(HBITMAP bitmap);
// coreHeader: the 12-byte core header followed by 3 x 2^bits bytes of triples.
int16_t ImageFromSavedHeader(const uint8_t* coreHeader);
int16_t ImageCopySpooled(int16_t slot);
// The largest stored sides a spooled picture keeps (0 x 0: its full size). Printing
// sets it to the picture's size on the printer, so a picture of large dimensions
// spools only the pixels the printer can show; larger pictures are resampled
// while they are read.
void ImageSetSpoolBound(uint32_t maxWidth, uint32_t maxHeight);
// Closes and removes the spool file of a slot (also done when the slot is freed).
void ImageSpoolEnd(int16_t slot);

// Pointers into an image's DIB block.
inline BITMAPINFOHEADER* ImageHeader(ImageRecord* r) { return reinterpret_cast<BITMAPINFOHEADER*>(r->dib); }
inline RGBQUAD* ImagePalette(ImageRecord* r) { return reinterpret_cast<RGBQUAD*>(r->dib + 40); }
uint8_t* ImageBits(ImageRecord* r);
uint16_t ImageBitCount(const ImageRecord* r);

// ---- Readers: the slot, -1 for a refused picture, -2 when the file does not open.
inline constexpr uint16_t ERR_IMAGE_24BIT = 9952;     // "24 bit images currently not supported"
inline constexpr uint16_t ERR_IMAGE_DAMAGED = 9953;   // "The picture %s is damaged or cut short."
inline constexpr uint16_t ERR_IMAGE_LAYOUT = 9954;    // "The picture %s is stored in a form that cannot be read."
inline constexpr uint16_t ERR_IMAGE_NOT_FILE = 9955;  // "%s is not a picture file."
inline constexpr uint16_t ERR_IMAGE_PRINT = 9956;     // "The picture %s could not be printed."

int16_t ImageReadTarga(const char* path, int16_t spool);
int16_t ImageReadBmp(const char* path, int16_t spool);
int16_t ImageReadPcx(const char* path, int16_t spool);
int16_t ImageReadTiff(const char* path, int16_t spool);
// The reader for the last four characters of the path (".tif", ".tga", ".bmp", ".pcx"), or null.
using ImageReader = int16_t (*)(const char* path, int16_t spool);
ImageReader ImageReaderFor(const char* path);

// ---- Raster routines.
void ImageRowCopy1(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void ImageRowCopy4(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void ImageRowCopy8(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void RasterResample1(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void RasterResample4(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void RasterResample8(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void RasterResample24(const uint8_t* source, uint8_t* dest, uint32_t step, uint32_t count);
void RasterPackPlane0(const uint8_t* plane, uint8_t* dest, uint32_t bytes);
void RasterPackPlane1(const uint8_t* plane, uint8_t* dest, uint32_t bytes);
void RasterPackPlane2(const uint8_t* plane, uint8_t* dest, uint32_t bytes);
void RasterPackPlane3(const uint8_t* plane, uint8_t* dest, uint32_t bytes);
// source holds oldStride x (new stride rounded to whole rows) bytes: rows past the
// old height read as part of the copy.
void RasterTranspose1(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight);
void RasterTranspose4(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight);
void RasterTranspose8(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight);
void RasterTranspose24(const uint8_t* source, uint8_t* dest, uint32_t oldStride, uint32_t newStride, uint32_t oldHeight);
void RasterSmooth4(uint8_t* bits, uint32_t stride, uint32_t height, int weight);
void RasterSmooth8(uint8_t* bits, uint32_t stride, uint32_t height, int weight);
void RasterSmooth24(uint8_t* bits, uint32_t stride, uint32_t height, int weight);
void RasterSharpen4(const uint8_t* unfiltered, uint8_t* smoothed, uint32_t stride, uint32_t height);
void RasterSharpen8(const uint8_t* unfiltered, uint8_t* smoothed, uint32_t stride, uint32_t height);
void RasterSharpen24(const uint8_t* unfiltered, uint8_t* smoothed, uint32_t stride, uint32_t height);
void ImageGreyMap(int16_t slot, uint8_t* out);
// errors holds three rows of `entries` values (band width + 2 each).
void ImageDitherRow(uint8_t* out, int16_t* errors, uint32_t entries, uint32_t row);

// ---- Painting and printing.
// The paint message of an image object on the view's device context: the
// placeholder of a missing picture, direct painting while printing or recording
// a metafile (outputMode), nothing on plotters (answer 0), printer bands on
// raster printers and cameras, else the palette and the picture (answer 1).
int ImagePaintObject(HDC dc, int16_t slot, bool outputMode, const char* missingCaption);
int ImagePaint(HDC dc, int16_t slot);  // 0, or -1 when a working copy cannot be made
int ImagePrint(HDC dc, int16_t slot);  // 0, or -1 after pushing the error that the picture was left out
void ImagePaintMissing(HDC dc, int16_t slot, const char* caption);
// A logical palette of a 256-colour picture, selected and realized until restored.
struct ImagePaletteSel {
  HPALETTE made = 0;
  HPALETTE previous = 0;
};
ImagePaletteSel ImageRealizePalette(int16_t slot, HDC dc);
void ImagePaletteRestore(HDC dc, ImagePaletteSel& sel);
int ImageTranspose(int16_t slot);
int ImageOrient(int16_t slot, int16_t rotation, int16_t transposed, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy);
uint8_t* ImageFilteredCopy(int16_t slot);  // from the image's heap; null when it cannot be made
bool ImageNeedsFilter(ImageRecord* r);
bool ImageIsColour(ImageRecord* r);
