// Page metafiles: the page's objects recorded into a memory metafile, handed on
// as a metafile picture or written as a placeable metafile file.
#include "pres/pagemeta.h"

#include <cstring>

#include "app/dbg.h"
#include "app/err.h"
#include "app/tavclip.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/ttextblk.h"

namespace {

// Records a page by drawing its objects into a metafile device context, then passes the result on
// in one of two forms. PageRenderMetafile does the recording; PageMetafilePict wraps its handle in
// a sized picture block, while WmfExportPage writes the header from PageMetafileHeader and then
// the raw bits to a file. g_meta.rendering is set during a recording so that drawing code can ask
// PageRenderingMetafile. The view's device and gradient setting are borrowed meanwhile and put
// back afterwards.
struct PageMetaState {
  int16_t rendering = 0;
};
PageMetaState g_meta;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int16_t PageRenderingMetafile() { return g_meta.rendering; }

HMETAFILE PageRenderMetafile(PresInst* pres, GPage* page, const RECT* rect) {
  if (pres == nullptr || page == nullptr || rect == nullptr) return 0;
  HDC dc = CreateMetaFile(nullptr);
  if (dc == 0) {
    ErrPush(ERR_ERROR, ERR_METAFILE_CREATE);
    return 0;
  }
  // Page units have y up, so the window's height is negative.
  SetWindowOrg(dc, rect->left, rect->top);
  SetWindowExt(dc, rect->right - rect->left, rect->bottom - rect->top);

  g_meta.rendering = 1;
  // Master blocks and graphic prompts are switched off to stay out of the recording; the calls
  // after ObjRenderToDC switch them on again in reverse order.
  TBlkMarkPlaceholders(page);
  TBlkShowMasterBlocks(page, 0);
  TBlkShowGraphicPrompts(page, 0, 0);
  int outputFlag = 0;
  // The view outlives this recording, so its device, output flag and gradient attribute are saved
  // here and restored afterwards.
  HDC viewDC = pres->view ? OogsGetDevice(pres->view, &outputFlag) : 0;
  OogsLong gradients = 0;
  if (pres->view) {
    OogsSetDevice(pres->view, viewDC, 1);
    OogsGetViewAttr(pres->view, VA_PF_GRADIENTS, &gradients);
    OogsSetViewAttr(pres->view, VA_PF_GRADIENTS, 0);
  }
  ObjRenderToDC(pres, page, dc, 0);
  if (pres->view) {
    OogsSetDevice(pres->view, viewDC, outputFlag);
    OogsSetViewAttr(pres->view, VA_PF_GRADIENTS, gradients);
  }
  TBlkShowGraphicPrompts(page, 0, 1);
  TBlkShowMasterBlocks(page, 1);
  g_meta.rendering = 0;

  // Closing ends the recording and uses up the device context; the caller owns the handle
  // returned.
  HMETAFILE mf = CloseMetaFile(dc);
  if (mf == 0) ErrPush(ERR_ERROR, ERR_METAFILE_CREATE);
  return mf;
}

HGLOBAL PageMetafilePict(PresInst* pres, GPage* page, const RECT* rect, uint16_t shared) {
  HMETAFILE mf = PageRenderMetafile(pres, page, rect);
  if (mf == 0) return 0;
  auto* pict = static_cast<METAFILEPICT*>(shared ? GMemAllocShared(sizeof(METAFILEPICT), 1)
                                                 : GMemAlloc(sizeof(METAFILEPICT), 1));
  if (pict == nullptr) {
    DbgReport("WMF alloc failed");
    // No picture block took over the metafile, so it has to be deleted here.
    DeleteMetaFile(mf);
    return 0;
  }
  // The picture's size in tenths of a millimetre, as the page view maps it;
  // a picture larger than half the paper either way is halved once.
  SIZE size{static_cast<int16_t>(rect->right - rect->left), static_cast<int16_t>(rect->top - rect->bottom)};
  if (pres->xfDraw) XfMapExtentToTarget(pres->xfDraw, &size);
  // Both sides are halved even if one alone is too large, which keeps the proportions: on a 2000
  // by 3000 page, 1200 by 800 becomes 600 by 400.
  if (size.cx > pres->pageWidth / 2 || size.cy > pres->pageHeight / 2) {
    size.cx /= 2;
    size.cy /= 2;
  }
  pict->mm = MM_ANISOTROPIC;
  // Tenths times 10 give the hundredths of a millimetre that a metafile picture expects.
  pict->xExt = static_cast<int16_t>(size.cx * 10);
  pict->yExt = static_cast<int16_t>(size.cy * 10);
  pict->hMF = mf;
  HGLOBAL handle = GMemHandle(pict);
  GMemUnlock(pict);
  return handle;
}

void PageMetafileHeader(const RECT& frame, uint16_t unitsPerInch, uint8_t out[PLACEABLE_HEADER_SIZE]) {
  std::memset(out, 0, PLACEABLE_HEADER_SIZE);
  Put16(out + 0, static_cast<uint16_t>(PLACEABLE_METAFILE_KEY));
  Put16(out + 2, static_cast<uint16_t>(PLACEABLE_METAFILE_KEY >> 16));
  // The frame's top is its larger y: the header's top and bottom are swapped.
  Put16(out + 6, static_cast<uint16_t>(frame.left));
  Put16(out + 8, static_cast<uint16_t>(frame.bottom));
  Put16(out + 10, static_cast<uint16_t>(frame.right));
  Put16(out + 12, static_cast<uint16_t>(frame.top));
  Put16(out + 14, unitsPerInch);
  // The checksum is the XOR of the first ten words, so the other fields must be in place before it
  // is worked out.
  uint16_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
  Put16(out + 20, sum);
}

uint32_t WmfExportPage(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr || pres->currentPage == nullptr) return 0;
  HMETAFILE mf = PageRenderMetafile(pres, pres->currentPage, &pres->pageFrame);
  if (mf == 0) return 0;
  // Once this succeeds the bits handle stands for the metafile, and GlobalFree below releases it;
  // DeleteMetaFile is for the case where no handle came back.
  HGLOBAL bits = GetMetaFileBits(mf);
  if (bits == 0) {
    DeleteMetaFile(mf);
    return 0;
  }
  const DWORD size = GlobalSize(bits);
  uint32_t result = 0;
  // The limit keeps the size within the 16-bit count passed to IOWrite, and testing it before
  // IOOpen means that an oversized metafile creates no file.
  if (size > METAFILE_MAX_BITS) {
    DbgReport("Metafile too large (size %ld)\r\n", static_cast<LONG>(size));
  } else {
    uint8_t header[PLACEABLE_HEADER_SIZE];
    PageMetafileHeader(pres->pageFrame, static_cast<uint16_t>(pres->pageScale), header);
    IOFile* file = nullptr;
    if (IOOpen(path, IO_KIND_STREAM | IO_ACCESS_WRITE | IO_CREATE_EMPTY, &file) == 0) {
      uint16_t written = 0;
      uint32_t e = IOWrite(file, header, PLACEABLE_HEADER_SIZE, &written);
      if (e == 0) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(bits));
        e = p ? IOWrite(file, p, static_cast<uint16_t>(size), &written) : 1;
        GlobalUnlock(bits);
      }
      const uint32_t closed = IOClose(file, e != 0 ? 1 : 0);
      // Written whole only when every write and the close went through.
      result = e == 0 && closed == 0 ? 1 : 0;
    }
  }
  GlobalFree(bits);
  return result;
}
