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

#include "graphics/oogs.h"
#include "pres/pres.h"
#include "win/windows.h"

// The bitmap header of a page image: the information header and the screen's 16 colours.
struct PageBmpHeader {
  BITMAPINFOHEADER info;
  RGBQUAD colours[16];
};

// The cached image of a page.
struct PageImage {
  uint8_t* bits;  // null once dropped
  uint32_t size;
  int16_t width, height;
  int16_t asMaster;
};

inline constexpr uint32_t PAGEBMP_MAX_SIZE = 65535;  // an image stays below 64 KB
inline constexpr uint32_t PAGEBMP_RECORD_HEAD = 84;  // position, kind word and page name of record 21

void PageImagesInit();
// The screen's resolution in pixels per metre.
int32_t PageImagesXPelsPerMeter();
int32_t PageImagesYPelsPerMeter();
void PageBmpInfo(PresInst* pres, PageBmpHeader* out);
void PageBmpUpdate(GPage* page, int16_t asMaster);
int16_t PageBmpDraw(GPage* page, HDC dc, int16_t x, int16_t y);
int PageBmpBlit(HDC dc, int x, int y, const uint8_t* bits, PageBmpHeader* header, uint32_t size);
int16_t PageBmpGetBits(GPage* page, uint32_t* size, uint8_t** bits);
int16_t PageBmpQuery(GPage* page, int16_t* hasBits, int16_t* asMaster);
void PageBmpDrop(GPage* page);
void PageBmpDropAll(PresInst* pres);
void PageBmpFree(GPage* page);
void PageBmpCopy(PresInst* pres, GPage* target, GPage* source);
// Installs an image read from a file; a record of another size than the
// presentation's images, or one whose bits cannot be what the header says, is
// left out. Answers 1 when the image was installed.
int PageBmpLoad(PresInst* pres, GPage* page, const PageBmpHeader* kept, const uint8_t* record, uint32_t length);
// Which: 2 every object, 1 the selection, anything else one object.
int16_t PageBmpRender(GPage* page, uintptr_t which, const RECT* area, uint8_t** bits, PageBmpHeader* header,
                      const uint8_t* masterBits, uint32_t masterSize, int16_t asMaster);
int16_t PageBmpRenderPage(GPage* page, uint8_t** bits, PageBmpHeader* header, const uint8_t* masterBits,
                          uint32_t masterSize, int16_t asMaster);

// Renders objects of a page into a device context with the presentation's
// drawing tools bound to it. Which: 0 or 2 the whole page, 1 the selection,
// anything else one object.
void ObjRenderToDC(PresInst* pres, GPage* page, HDC dc, int16_t marks);
void ObjRenderToDCEx(PresInst* pres, GPage* page, uintptr_t which, HDC dc, int16_t marks);
