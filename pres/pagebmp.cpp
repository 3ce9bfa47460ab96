// Page images: the cached picture of each page, rendered on demand, dropped on
// every change of what the page shows.
#include "pres/pagebmp.h"

#include <cstring>

#include "app/dbg.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "graphics/xform.h"
#include "links/tlm_pres.h"
#include "pres/gpage.h"
#include "text/fm.h"

namespace {

// Holds the bitmap header with its 16-colour table, filled once and copied for every page image,
// and the screen's resolution.
struct PageImagesModule {
  PageBmpHeader templ{};
  int32_t xPels = 0, yPels = 0;
  bool done = false;
};
PageImagesModule g_images;

PageImage* Image(GPage* page) { return page ? static_cast<PageImage*>(page->image) : nullptr; }

// A cached image counts only if it has bits, matches the present thumbnail size and was made for
// the same asMaster value. A change of thumbnail size thus outdates images without dropping them.
bool Current(GPage* page, int16_t asMaster) {
  const PageImage* im = Image(page);
  return im && im->bits && page->pres && im->width == page->pres->thumbWidth && im->height == page->pres->thumbHeight &&
         im->asMaster == asMaster;
}

// Frees the picture but keeps its PageImage, so PageBmpQuery can still tell that the page had one.
void FreeBits(PageImage* im) {
  if (im && im->bits) {
    PresHeapFree(im->bits);
    im->bits = nullptr;
  }
}

// Pages that show `master` as their master, in either list.
template <typename F>
void ForDependants(PresInst* pres, GPage* master, F f) {
  for (GPageList* list : {pres->masters, pres->pages}) {
    const int n = GPageListCount(list);
    for (int i = 1; i <= n; ++i)
      if (GPage* p = GPageListNth(list, i); p && p != master && p->master == master) f(p);
  }
}

// Drops the page's picture and, for a master, those of all pages that depend on it, directly or
// through other masters. With three masters the recursion goes on from depths 0 to 3 and then
// stops.
void Drop(GPage* page, int depth) {
  PresInst* pres = page->pres;
  if (pres) TlmServPageChanged(pres, page);
  FreeBits(Image(page));
  // A master's change reaches its whole chain; a chain is never deeper than the
  // master list, so a damaged one that loops stops there.
  if (pres && page->list == pres->masters && depth <= GPageListCount(pres->masters))
    ForDependants(pres, page, [&](GPage* p) { Drop(p, depth + 1); });
  GPageDropPaintCache(page);
}

}  // namespace

void PageImagesInit() {
  if (g_images.done) return;
  HDC dc = GetDC(GetDesktopWindow());
  // There are 39.4 inches in a metre, so 96 pixels per inch gives 96 * 394 / 10 = 3782 per metre.
  g_images.xPels = GetDeviceCaps(dc, LOGPIXELSX) * 394 / 10;
  g_images.yPels = GetDeviceCaps(dc, LOGPIXELSY) * 394 / 10;
  HBITMAP one = CreateCompatibleBitmap(dc, 1, 1);
  PageBmpHeader& t = g_images.templ;
  t = PageBmpHeader{};
  t.info.biSize = sizeof(BITMAPINFOHEADER);
  t.info.biWidth = 1;
  t.info.biHeight = 1;
  t.info.biPlanes = 1;
  t.info.biBitCount = 4;
  t.info.biCompression = BI_RGB;
  // With no buffer for bits, GetDIBits fills in only the header and colour table, so a bitmap of a
  // single pixel is enough. The size fields are set again afterwards, as the call may write them.
  GetDIBits(dc, one, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&t), DIB_RGB_COLORS);
  t.info.biWidth = 1;
  t.info.biHeight = 1;
  t.info.biSizeImage = 0;
  DeleteObject(one);
  ReleaseDC(GetDesktopWindow(), dc);
  g_images.done = true;
}

int32_t PageImagesXPelsPerMeter() { return g_images.xPels; }
int32_t PageImagesYPelsPerMeter() { return g_images.yPels; }

// Gives a header for the presentation's thumbnail size, or 1 by 1 without a presentation. The
// compression is provisional; PageBmpBlit sets it from the size of the bits.
void PageBmpInfo(PresInst* pres, PageBmpHeader* out) {
  PageImagesInit();
  *out = g_images.templ;
  out->info.biWidth = pres ? pres->thumbWidth : 1;
  out->info.biHeight = pres ? pres->thumbHeight : 1;
  out->info.biCompression = BI_RLE4;
}

// Draws a picture in either format and returns the number of lines set. It changes the caller's
// header, so PageBmpRender passes a copy.
int PageBmpBlit(HDC dc, int x, int y, const uint8_t* bits, PageBmpHeader* header, uint32_t size) {
  if (bits == nullptr || header == nullptr) return 0;
  const int w = header->info.biWidth, h = header->info.biHeight;
  header->info.biSizeImage = size;
  // The size alone tells the formats apart: packed bits are kept only when smaller than the raw
  // rows, so an equal size means uncompressed.
  header->info.biCompression = size == PageBmpRawSize(w, h) ? BI_RGB : BI_RLE4;
  return SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, bits, reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
}

// Draws the page into a memory bitmap and returns its 4-bit rows, packed if that saves space. The
// header must arrive with the wanted width and height. On success the caller owns the bits and
// frees them with PresHeapFree.
int16_t PageBmpRender(GPage* page, uintptr_t which, const RECT* area, uint8_t** bits, PageBmpHeader* header,
                      const uint8_t* masterBits, uint32_t masterSize, int16_t asMaster) {
  if (bits) *bits = nullptr;
  if (page == nullptr || page->pres == nullptr || area == nullptr || bits == nullptr || header == nullptr) return 0;
  PresInst* pres = page->pres;
  PageImagesInit();
  // Read before the template overwrites the header.
  const LONG w = header->info.biWidth, h = header->info.biHeight;
  *header = g_images.templ;
  header->info.biWidth = w;
  header->info.biHeight = h;
  if (w <= 0 || h <= 0) return 0;
  HDC screen = pres->hdcDraw ? pres->hdcDraw : GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  const COLORREF fill = pres->palColors ? pres->palColors[12] : RGB(255, 255, 255);
  HBRUSH brush = CreateSolidBrush(fill);
  RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  // The master's finished picture goes down first and the page's own objects are drawn over it.
  if (masterBits) {
    PageBmpHeader m = *header;
    PageBmpBlit(mem, 0, 0, masterBits, &m, masterSize);
  }
  XfRecord* xf = XfCreate(mem, static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX)),
                          static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY)));
  if (xf) {
    const RECT paper{0, pres->pageHeight, pres->pageWidth, 0};
    XfSetRectPair(xf, &pres->pageFrame, &paper);
    XfFitRect(xf, area, &all, nullptr);
    // The background at the root of the master chain goes out without its edge.
    PageMasterImageOutput(page, 0);
    ObjRenderToDCEx(pres, page, which, mem, 1);
    (void)asMaster;  // placeholder prompts of empty blocks come with the layouts
    PageMasterImageOutput(page, 1);
  }
  // The bitmap must be out of the device context before GetDIBits reads it and before it is
  // deleted.
  SelectObject(mem, old);
  // The rows as 4-bit pixels; kept RLE4-encoded when that is strictly smaller.
  const uint32_t raw = PageBmpRawSize(w, h);
  int16_t made = 0;
  // The heap calls take 16-bit sizes, so a larger image would be cut short by the casts; it is
  // refused instead.
  if (raw >= 65536) {
    DbgReport("Bitmap is bigger that 64K bytes.");
  } else if (uint8_t* rows = static_cast<uint8_t*>(PresHeapAlloc(pres, 1, static_cast<uint16_t>(raw)))) {
    header->info.biCompression = BI_RGB;
    header->info.biSizeImage = raw;
    GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), rows, reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
    header->info.biWidth = w;
    header->info.biHeight = h;
    // One byte less than the raw size, so a packed result can fit only if it is really smaller.
    // Without the buffer, or when the encoder returns 0, the raw rows are kept.
    uint8_t* packed = raw > 1 ? static_cast<uint8_t*>(PresHeapAlloc(pres, 1, static_cast<uint16_t>(raw - 1))) : nullptr;
    const uint32_t n = packed ? PageBmpRle4Encode(rows, w, h, packed, raw - 1) : 0;
    if (n > 0) {
      PresHeapFree(rows);
      rows = static_cast<uint8_t*>(PresHeapResize(packed, static_cast<uint16_t>(n)));
      // If shrinking fails, the larger packed block is still good and is used as it is.
      if (rows == nullptr) rows = packed;
      header->info.biCompression = BI_RLE4;
      header->info.biSizeImage = n;
    } else if (packed) {
      PresHeapFree(packed);
    }
    *bits = rows;
    made = 1;
  }
  if (xf) XfDestroy(xf);
  DeleteObject(bitmap);
  DeleteDC(mem);
  if (screen != pres->hdcDraw) ReleaseDC(0, screen);
  return made;
}

int16_t PageBmpRenderPage(GPage* page, uint8_t** bits, PageBmpHeader* header, const uint8_t* masterBits,
                          uint32_t masterSize, int16_t asMaster) {
  if (page == nullptr || page->pres == nullptr) return 0;
  // The value 2 asks ObjRenderToDCEx for the whole page, as 0 does.
  return PageBmpRender(page, 2, &page->pres->pageFrame, bits, header, masterBits, masterSize, asMaster);
}

// Makes sure the page has a picture of the right size and kind, rendering its master first where
// it has one. On failure the page is left without an image, so the next request tries again.
void PageBmpUpdate(GPage* page, int16_t asMaster) {
  if (page == nullptr || page->pres == nullptr || Current(page, asMaster)) return;
  PresInst* pres = page->pres;
  GPageLock(page);
  PageBmpFree(page);
  const uint8_t* backdrop = nullptr;
  uint32_t backdropSize = 0;
  // A page that names itself as its master gets no backdrop; following it would render the same
  // page again.
  if (page->master && page->master != page) {
    PageBmpUpdate(page->master, 1);
    if (const PageImage* m = Image(page->master)) {
      // Borrowed from the master's image, not copied, and used only for the rendering just below.
      backdrop = m->bits;
      backdropSize = m->size;
    }
  }
  PageBmpHeader header;
  PageBmpInfo(pres, &header);
  uint8_t* bits = nullptr;
  if (PageBmpRenderPage(page, &bits, &header, backdrop, backdropSize, asMaster) && bits) {
    auto* im = static_cast<PageImage*>(PresHeapAllocZero(pres, 1, sizeof(PageImage)));
    if (im) {
      *im = PageImage{bits, header.info.biSizeImage, pres->thumbWidth, pres->thumbHeight, asMaster};
      page->image = im;
    } else {
      PresHeapFree(bits);
    }
  }
  GPageUnlock(page);
}

int16_t PageBmpDraw(GPage* page, HDC dc, int16_t x, int16_t y) {
  PageBmpUpdate(page, 0);
  PageImage* im = Image(page);
  if (im == nullptr || im->bits == nullptr) return 0;
  PageBmpHeader header;
  PageBmpInfo(page->pres, &header);
  // The size comes from the stored image, because the bits were encoded for exactly that width and
  // height.
  header.info.biWidth = im->width;
  header.info.biHeight = im->height;
  return static_cast<int16_t>(PageBmpBlit(dc, x, y, im->bits, &header, im->size));
}

// The returned bits still belong to the page and last only until its image is dropped or rendered
// again, so the caller must not free them.
int16_t PageBmpGetBits(GPage* page, uint32_t* size, uint8_t** bits) {
  if (size) *size = 0;
  if (bits) *bits = nullptr;
  PageBmpUpdate(page, 0);
  PageImage* im = Image(page);
  if (im == nullptr || im->bits == nullptr) return 0;
  if (size) *size = im->size;
  if (bits) *bits = im->bits;
  return 1;
}

int16_t PageBmpQuery(GPage* page, int16_t* hasBits, int16_t* asMaster) {
  const PageImage* im = Image(page);
  if (hasBits) *hasBits = im && im->bits ? 1 : 0;
  if (asMaster) *asMaster = im ? im->asMaster : 0;
  return im != nullptr ? 1 : 0;
}

void PageBmpDrop(GPage* page) {
  if (page != nullptr) Drop(page, 0);
}

// Dropping a master also visits its dependants, so a page can be reached more than once; a later
// visit finds its bits already gone.
void PageBmpDropAll(PresInst* pres) {
  if (pres == nullptr) return;
  for (GPageList* list : {pres->masters, pres->pages}) {
    const int n = GPageListCount(list);
    for (int i = 1; i <= n; ++i) PageBmpDrop(GPageListNth(list, i));
  }
}

// Unlike Drop, this frees the PageImage as well and leaves the other pages alone.
void PageBmpFree(GPage* page) {
  PageImage* im = Image(page);
  if (im == nullptr) return;
  FreeBits(im);
  PresHeapFree(im);
  page->image = nullptr;
}

// Gives the target its own copy of the source's picture, replacing the one it had. If there is no
// memory for the bits, the image stays without them and is rendered when next needed.
void PageBmpCopy(PresInst* pres, GPage* target, GPage* source) {
  const PageImage* from = Image(source);
  if (from == nullptr || target == nullptr || pres == nullptr) return;
  PageBmpFree(target);
  auto* im = static_cast<PageImage*>(PresHeapAllocZero(pres, 1, sizeof(PageImage)));
  if (im == nullptr) return;
  *im = *from;
  // The pointer copied from the source must go, or both pages would free the same block.
  im->bits = nullptr;
  if (from->bits && from->size > 0 && from->size <= PAGEBMP_MAX_SIZE) {
    im->bits = static_cast<uint8_t*>(PresHeapAlloc(target->pres ? target->pres : pres, 1, static_cast<uint16_t>(from->size)));
    if (im->bits) std::memcpy(im->bits, from->bits, from->size);
  }
  target->image = im;
}

// Takes a stored picture from a record in place of rendering one. Each check up to the size test
// fails before the page's present image is freed, so a refused record changes nothing.
int PageBmpLoad(PresInst* pres, GPage* page, const PageBmpHeader* kept, const uint8_t* record, uint32_t length) {
  if (pres == nullptr || page == nullptr || kept == nullptr || record == nullptr) return 0;
  // A picture of another size would never count as current, so it is not taken.
  if (kept->info.biWidth != pres->thumbWidth || kept->info.biHeight != pres->thumbHeight) return 0;
  if (length <= PAGEBMP_RECORD_HEAD) return 0;
  const uint32_t size = length - PAGEBMP_RECORD_HEAD;
  const uint32_t raw = PageBmpRawSize(pres->thumbWidth, pres->thumbHeight);
  // Uncompressed bits are exactly the rows; an encoded stream is never larger
  // than the block it came in, and the layer's decoder stops at its end.
  if (size > PAGEBMP_MAX_SIZE || (size > raw && size != raw)) return 0;
  PageBmpFree(page);
  auto* im = static_cast<PageImage*>(PresHeapAllocZero(pres, 1, sizeof(PageImage)));
  if (im == nullptr) return 0;
  im->bits = static_cast<uint8_t*>(PresHeapAlloc(pres, 1, static_cast<uint16_t>(size)));
  if (im->bits == nullptr) {
    PresHeapFree(im);
    return 0;
  }
  std::memcpy(im->bits, record + PAGEBMP_RECORD_HEAD, size);
  im->size = size;
  im->width = pres->thumbWidth;
  im->height = pres->thumbHeight;
  // The flag sits in bytes 2 and 3 of the record, low byte first.
  im->asMaster = static_cast<int16_t>(record[2] | (record[3] << 8));
  page->image = im;
  return 1;
}

void ObjRenderToDC(PresInst* pres, GPage* page, HDC dc, int16_t marks) { ObjRenderToDCEx(pres, page, 0, dc, marks); }

// Points the view and its pen, marker and font helpers at another device context, redraws, and
// then puts the earlier contexts back. For which, 0 and 2 mean the whole page and 1 the selection;
// other values are taken as the address of an object.
void ObjRenderToDCEx(PresInst* pres, GPage* page, uintptr_t which, HDC dc, int16_t marks) {
  if (pres == nullptr || page == nullptr || pres->view == nullptr || page->context == nullptr) return;
  OogsContext* context = page->context;
  OogsObject* object = nullptr;
  if (which == 1)
    object = OogsSelectionRoot(context);
  else if (which != 0 && which != 2)
    object = reinterpret_cast<OogsObject*>(which);
  int viewFlag = 0;
  HDC viewDC = OogsGetDevice(pres->view, &viewFlag);
  uint16_t pbcFlag = 0, markerFlag = 0, fontFlag = 0;
  HDC pbcDC = pres->pbc ? PBCGetDC(pres->pbc, &pbcFlag) : 0;
  HDC markerDC = pres->markerPort ? MarkerPortGetDC(pres->markerPort, &markerFlag) : 0;
  uint16_t mono = 0;
  if (pres->pbc) PBCGetOption(pres->pbc, 3, &mono);
  OogsLong marks19 = 0;
  OogsGetViewAttr(pres->view, VA_PF_STORED, &marks19);
  HDC fontDC = pres->fontContext ? FMGetDC(pres->fontContext, &fontFlag) : 0;
  (void)fontDC;

  if (pres->fontContext) FMAttachDC(pres->fontContext, dc, (viewFlag & 1) ? 0 : 1);
  OogsSetDevice(pres->view, dc, viewFlag);
  if (pres->pbc) PBCSetDC(pres->pbc, dc, static_cast<uint16_t>(viewFlag));
  if (pres->markerPort) MarkerPortSetDC(pres->markerPort, dc, static_cast<uint16_t>(viewFlag));
  // Erasing, marks and grid are off while drawing, so the picture shows only the page's content.
  // They are set to 1 afterwards, while VA_PF_STORED gets back the value read above.
  OogsSetViewAttr(pres->view, VA_PF_ERASE, 0);
  OogsSetViewAttr(pres->view, VA_PF_MARKS, 0);
  OogsSetViewAttr(pres->view, VA_PF_GRID, 0);
  OogsSetViewAttr(pres->view, VA_PF_STORED, marks);
  // Needs all three: a custom colour map, a device without colour, and printing in progress.
  // Thumbnails made while not printing therefore keep their colours.
  const bool monochrome = pres->customColourMap && !pres->colourDevice && pres->printing;
  // A change of the option drops the context's cached pens and brushes; the same value keeps them.
  const uint16_t monoNow = monochrome ? 1 : 0;
  if (pres->pbc && monoNow != mono) PBCSetOption(pres->pbc, 3, monoNow);

  OogsRedraw(context, object);

  OogsSetViewAttr(pres->view, VA_PF_ERASE, 1);
  OogsSetViewAttr(pres->view, VA_PF_MARKS, 1);
  OogsSetViewAttr(pres->view, VA_PF_GRID, 1);
  OogsSetViewAttr(pres->view, VA_PF_STORED, marks19);
  // Uses the same test as before the redraw, so the option is put back only if it was changed.
  if (pres->pbc && monoNow != mono) PBCSetOption(pres->pbc, 3, mono);
  OogsSetDevice(pres->view, viewDC, viewFlag);
  if (pres->pbc) PBCSetDC(pres->pbc, pbcDC, pbcFlag);
  if (pres->markerPort) MarkerPortSetDC(pres->markerPort, markerDC, markerFlag);
  if (pres->fontContext) FMAttachDC(pres->fontContext, viewDC, fontFlag);
}
