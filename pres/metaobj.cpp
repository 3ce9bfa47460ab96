// Metafile objects: creation from bits, the clipboard and placeable files;
// playing into the box's frame; links; copies; the native file records.
#include "pres/metaobj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "app/dbg.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/modeind.h"
#include "app/tavclip.h"
#include "app/utils.h"
#include "files/drwfile.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "graphics/xform.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pagemeta.h"
#include "pres/wmfsplit.h"

namespace {

// The link functions are plugged in through MfLinks(). Any of them may be null, so each is tested
// before it is called.
MfLinkHooks g_links;

// The attributes alive now: a property 7 is believed only when it names one of
// them, so a stray value (from a damaged file, say) is never taken for a picture.
std::unordered_set<const MetafileAttr*>& Live() {
  static std::unordered_set<const MetafileAttr*> live;
  return live;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The frame of the box as its two points: left and upper y, right and lower y.
RECT FrameOf(OogsObject* object) {
  // An object that gives no box points is measured by its bounding box instead. Page y grows
  // upwards, so the upper edge is the larger value, whichever way the box was drawn.
  RECT box{};
  if (!OogsGetPoints(object, RP_BOX, &box)) OogsGetBox(object, &box);
  return RECT{std::min(box.left, box.right), std::max(box.top, box.bottom), std::max(box.left, box.right),
              std::min(box.top, box.bottom)};
}

// Bits live in the heap of their page, so a copy for another page needs its own block. The cast
// holds only while METAFILE_MAX_BITS stays within 16 bits.
uint8_t* PageAlloc(GPage* page, uint32_t size) {
  if (page == nullptr || page->heap == nullptr || size == 0 || size > METAFILE_MAX_BITS) return nullptr;
  return static_cast<uint8_t*>(MMHeapSBlkAlloc(page->heap, static_cast<uint16_t>(size), 0));
}

void FreeBits(uint8_t* bits) {
  if (bits) MMHeapSBlkFree(bits);
}

// A memory metafile of a copy of the bits (a global block that becomes the metafile's).
HMETAFILE MetafileOf(const uint8_t* bits, uint16_t size) {
  if (bits == nullptr || size == 0) return 0;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (g == 0) return 0;
  void* p = GlobalLock(g);
  if (p == nullptr) {
    GlobalFree(g);
    return 0;
  }
  std::memcpy(p, bits, size);
  GlobalUnlock(g);
  HMETAFILE mf = SetMetaFileBits(g);
  // Once SetMetaFileBits succeeds, the block belongs to the metafile and goes with it; only after
  // a failure is it still ours to free.
  if (mf == 0) GlobalFree(g);
  return mf;
}

// The default frame grown by steps of 9/8 while the natural size stays below
// half the frame both ways; the step stops as soon as it makes no progress.
RECT NaturalFrame(PresInst* pres, const int16_t* picture, const RECT& def) {
  // Picture holds the mapping mode and the two extents. Positive extents are a real size in
  // hundredths of a millimetre, other non-zero ones give only the proportions, and a zero extent
  // leaves the default frame.
  const int xExt = picture[1], yExt = picture[2];
  if (xExt > 0 && yExt > 0) {
    SIZE natural{static_cast<int16_t>(xExt / 10), static_cast<int16_t>(yExt / 10)};  // tenths of a millimetre
    if (pres->xfDraw) XfMapExtentFromTarget(pres->xfDraw, &natural);
    int32_t w = std::abs(static_cast<int32_t>(natural.cx)), h = std::abs(static_cast<int32_t>(natural.cy));
    const int32_t halfW = (def.right - def.left) / 2, halfH = (def.top - def.bottom) / 2;
    // With halves of 150 and 120, a size of 100 by 80 grows to 112 by 90, 126 by 101, 141 by 113
    // and 158 by 127, where it stops.
    while (w < halfW && h < halfH) {
      const int32_t nw = w * 9 / 8, nh = h * 9 / 8;
      // Whole-number steps stand still below 8, as 7 * 9 / 8 is 7 again, so a tiny picture would
      // keep the loop running for ever.
      if (nw == w && nh == h) break;
      w = nw;
      h = nh;
    }
    RECT r;
    r.left = (def.left + def.right) / 2 - w / 2;
    // The right edge is taken from the left one, not from the centre, so an odd width is not cut
    // by the halving.
    r.right = r.left + w;
    r.bottom = (def.top + def.bottom) / 2 - h / 2;
    r.top = r.bottom + h;
    return r;
  }
  if (xExt != 0 && yExt != 0) {
    RECT aspect{0, 0, static_cast<int16_t>(std::abs(xExt)), static_cast<int16_t>(std::abs(yExt))};
    // The fit gets its target with the lower y as top, so that both rectangles run the same way;
    // the result is turned back below.
    RECT target{def.left, def.bottom, def.right, def.top};
    RECT fit{};
    RectFitAspect(&aspect, &target, &fit);
    return RECT{fit.left, fit.bottom, fit.right, fit.top};
  }
  return def;
}

RECT DefaultFrame(PresInst* pres) {
  RECT def{};
  if (pres->hwndDraw) {
    DrawWndDefaultObjRect(pres, &def);
  } else {
    // No page view (a presentation without a window): the middle of the page.
    const RECT& f = pres->pageFrame;
    const int w = f.right - f.left, h = f.top - f.bottom;
    // A margin of 3/16 on every side leaves 5/8 of the page: a width of 1600 gives margins of 300
    // and a box 1000 wide.
    def = RECT{static_cast<int16_t>(f.left + w * 3 / 16), static_cast<int16_t>(f.top - h * 3 / 16),
               static_cast<int16_t>(f.right - w * 3 / 16), static_cast<int16_t>(f.bottom + h * 3 / 16)};
  }
  return def;
}

// Tries to make a live link of the text and falls back to storing the text in the attribute.
// Called only while the attribute has no link, since the test below takes any link there for the
// new one.
void MakeLink(PresInst* pres, MetafileAttr* attr, const char* text, uint16_t manual) {
  if (text == nullptr || text[0] == 0) return;
  if (g_links.create)
    attr->link = g_links.create(pres->hwndPres, MF_LINK_FORMAT, text, MfLinkCallback, attr);
  if (attr->link != nullptr) {
    if (g_links.setAutomatic) g_links.setAutomatic(attr->link, manual ? 0 : 1);
    return;
  }
  // Kept as written, so a save does not lose it.
  std::strncpy(attr->linkText, text, MF_LINK_TEXT_SIZE);
  // strncpy writes no terminator when the text fills the field.
  attr->linkText[MF_LINK_TEXT_SIZE] = 0;
  attr->manual = manual ? 1 : 0;
}

}  // namespace

MfLinkHooks& MfLinks() { return g_links; }

// The functions here reach an object's attribute through this one. The property's value is only
// looked up in Live(), not followed, so a value that names no living attribute gives null without
// being read.
MetafileAttr* MfAttrOf(const OogsObject* object) {
  auto* a = object ? reinterpret_cast<MetafileAttr*>(ObjPropGet(object, PROP_METAFILE)) : nullptr;
  return a && Live().count(a) ? a : nullptr;
}

// Takes over the bits whatever happens: they belong to the new object, or are freed before null is
// returned, so callers must not free them afterwards. The four picture words are copied. A null
// frame asks for the natural size.
OogsObject* MfCreateObject(PresInst* pres, GPage* page, uint8_t* bits, uint32_t size, const int16_t* picture,
                           MetafileAttr** out, const RECT* frame) {
  if (out) *out = nullptr;
  if (pres == nullptr || page == nullptr || page->context == nullptr || picture == nullptr) {
    FreeBits(bits);
    return nullptr;
  }
  auto* attr = static_cast<MetafileAttr*>(PresHeapAllocZero(pres, 1, sizeof(MetafileAttr)));
  if (attr == nullptr) {
    FreeBits(bits);
    return nullptr;
  }
  std::memcpy(attr->picture, picture, sizeof attr->picture);
  attr->size = static_cast<uint16_t>(size);
  attr->page = page;
  const RECT box = frame ? *frame : NaturalFrame(pres, picture, DefaultFrame(pres));
  attr->bits = bits;
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line.color = 0;
  style.line.width = LINE_WIDTH_THIN;
  style.line.style = 0;
  style.fill.foreground = 0;
  style.fill.background = 0;
  style.fill.style = 16;
  OogsObject* o = OogsClientBoxCreate(page->context, &box, &style);
  if (o == nullptr || !ObjPropSet(page, o, PROP_METAFILE, reinterpret_cast<uintptr_t>(attr))) {
    // Nothing is left pointing at the bits or the attribute.
    if (o) OogsDeleteObject(o);
    FreeBits(bits);
    // The attribute is not in Live() yet, so MfAttrDestroyed would ignore it; it is freed
    // directly.
    PresHeapFree(attr);
    return nullptr;
  }
  attr->object = o;
  // From here on MfAttrOf accepts the attribute; without this entry the object would not count as
  // a metafile.
  Live().insert(attr);
  if (out) *out = attr;
  return o;
}

// Copies the bits of a metafile into the page's heap and returns their size, or 0 with *out null.
// The caller owns the block and normally passes it on to MfCreateObject.
uint16_t MfCopyBits(GPage* page, const METAFILEPICT* picture, uint8_t** out) {
  if (out) *out = nullptr;
  if (page == nullptr || picture == nullptr || out == nullptr) return 0;
  // GetMetaFileBits uses up the metafile it is given, so it gets a memory copy and the caller's
  // handle stays good.
  HMETAFILE copy = CopyMetaFile(picture->hMF, nullptr);
  if (copy == 0) return 0;
  uint16_t result = 0;
  HGLOBAL g = GetMetaFileBits(copy);
  const DWORD size = g ? GlobalSize(g) : 0;
  if (size > METAFILE_MAX_BITS) {
    DbgPrint("Metafile too large (size %ld)\r\n", static_cast<LONG>(size));
  } else if (uint8_t* bits = PageAlloc(page, size)) {
    if (const void* p = GlobalLock(g)) {
      std::memcpy(bits, p, size);
      GlobalUnlock(g);
      *out = bits;
      result = static_cast<uint16_t>(size);
    } else {
      FreeBits(bits);
    }
  }
  // After a successful GetMetaFileBits the block stands in for the copy, so just one of the two is
  // freed.
  GlobalFree(g ? g : copy);
  return result;
}

OogsObject* MfPasteLink(PresInst* pres, GPage* page, const METAFILEPICT* picture, const char* linkText) {
  if (pres == nullptr || page == nullptr || picture == nullptr) return nullptr;
  uint8_t* bits = nullptr;
  const uint16_t size = MfCopyBits(page, picture, &bits);
  if (size == 0) return nullptr;
  const int16_t format[4] = {picture->mm, picture->xExt, picture->yExt, 0};
  MetafileAttr* attr = nullptr;
  OogsObject* o = MfCreateObject(pres, page, bits, size, format, &attr, nullptr);
  if (o == nullptr) return nullptr;
  // Without a link text this is a plain paste.
  if (linkText != nullptr && linkText[0] != 0) {
    MakeLink(pres, attr, linkText, 0);
    if (g_links.updateOwner) g_links.updateOwner(pres->hwndPres);
  }
  return o;
}

// Returns 1 only when an object was made. A 0 without a pushed error means the file is of another
// kind or could not be opened; a keyed file that fails leaves an error behind.
int MfImportFile(PresInst* pres, const char* path, GPage* page) {
  if (pres == nullptr || path == nullptr || page == nullptr || page->context == nullptr) return 0;
  OogsDeselectAll(page->context);
  uint16_t handle = 0;
  if (IOSysOpenRead(path, &handle) != 0) return 0;
  int made = 0;
  uint32_t fileSize = 0;
  uint8_t head[PLACEABLE_HEADER_SIZE];
  if (IOSysFileSize(handle, &fileSize) != 0 || IOSysSeek(handle, 0) != 0) {
    IOSysClose(handle);
    return 0;
  }
  // A file without the placeable key is left to the other importers, silently.
  const bool keyed = fileSize >= 4 && IOSysRead(handle, head, std::min<uint32_t>(fileSize, sizeof head)) == 0 &&
                     (head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24)) ==
                         PLACEABLE_METAFILE_KEY;
  if (!keyed) {
    IOSysClose(handle);
    return 0;
  }
  const int16_t left = static_cast<int16_t>(Get16(head + 6)), top = static_cast<int16_t>(Get16(head + 8));
  const int16_t right = static_cast<int16_t>(Get16(head + 10)), bottom = static_cast<int16_t>(Get16(head + 12));
  const uint16_t unitsPerInch = Get16(head + 14);
  if (fileSize <= PLACEABLE_HEADER_SIZE || unitsPerInch == 0 || left == right || top == bottom) {
    ErrPush1(ERR_ERROR, ERR_NOT_A_METAFILE, path);
  } else if (fileSize - PLACEABLE_HEADER_SIZE > METAFILE_MAX_BITS) {
    ErrPush1(ERR_ERROR, ERR_METAFILE_TOO_LARGE, path);
  } else {
    const uint32_t size = fileSize - PLACEABLE_HEADER_SIZE;
    uint8_t* bits = PageAlloc(page, size);
    if (bits == nullptr) {
      ErrPush(ERR_ERROR, 9367);
    } else if (IOSysRead(handle, bits, size) != 0 || !MfsCheckBits(bits, size)) {
      FreeBits(bits);
      ErrPush1(ERR_ERROR, ERR_NOT_A_METAFILE, path);
    } else {
      // The bounds become hundredths of a millimetre at 2540 to the inch: 2880 units at 1440 an
      // inch give 5080. A mirrored box gives a negative extent, which NaturalFrame uses for its
      // proportions only.
      const int16_t picture[4] = {
          MM_ANISOTROPIC,
          static_cast<int16_t>(static_cast<int32_t>(right - left) * 2540 / static_cast<int32_t>(unitsPerInch)),
          static_cast<int16_t>(static_cast<int32_t>(bottom - top) * 2540 / static_cast<int32_t>(unitsPerInch)), 0};
      OogsObject* o = MfCreateObject(pres, page, bits, size, picture, nullptr, nullptr);
      // MfCreateObject has freed the bits by now.
      if (o == nullptr) {
        ErrPush(ERR_ERROR, 9367);
      } else {
        made = 1;
        // Only the page on view has its new object selected and drawn at once.
        if (page == pres->currentPage) {
          OogsInvalidateObject(page->context, nullptr);
          OogsSelect(o);
          OogsShowSelectionMarks(page->context);
        }
        PageBmpDrop(page);
      }
    }
  }
  IOSysClose(handle);
  return made;
}

// The copy gets its own bits, frame and link, so either object can change or go without the other.
// Null when the object has no bits or memory runs out.
OogsObject* MfDuplicate(void*, GPage* page, OogsObject* object) {
  MetafileAttr* from = MfAttrOf(object);
  if (from == nullptr || from->bits == nullptr || page == nullptr || page->pres == nullptr) return nullptr;
  const RECT frame = FrameOf(object);
  uint8_t* bits = PageAlloc(page, from->size);
  if (bits == nullptr) return nullptr;
  std::memcpy(bits, from->bits, from->size);
  MetafileAttr* attr = nullptr;
  OogsObject* o = MfCreateObject(page->pres, page, bits, from->size, from->picture, &attr, &frame);
  if (o == nullptr) return nullptr;
  if (from->link != nullptr && g_links.copy) {
    attr->link = g_links.copy(from->link, page->pres->hwndPres);
    // The copied link must report to the new attribute; otherwise its data would go to the object
    // it was copied from.
    if (attr->link && g_links.setClientContext) g_links.setClientContext(attr->link, attr);
  }
  std::memcpy(attr->linkText, from->linkText, sizeof attr->linkText);
  attr->manual = from->manual;
  return o;
}

int16_t MfIsMetafile(const OogsObject* object) { return MfAttrOf(object) != nullptr ? 1 : 0; }

// A link text kept for want of a live link counts too, so this can be 1 while MfGetLink returns
// null.
int16_t MfIsLinked(const OogsObject* object) {
  const MetafileAttr* a = MfAttrOf(object);
  return a && (a->link != nullptr || a->linkText[0] != 0) ? 1 : 0;
}

void* MfGetLink(const OogsObject* object) {
  const MetafileAttr* a = MfAttrOf(object);
  return a ? a->link : nullptr;
}

// The previous link is merely overwritten, not ended; that is left to the caller.
void MfSetLink(OogsObject* object, void* link) {
  if (MetafileAttr* a = MfAttrOf(object)) a->link = link;
}

// Returns 1 when the object is no metafile or there is no presentation, and 0 otherwise, even if
// no link could be made.
int16_t MfEditLink(PresInst* pres, OogsObject* object, const char* linkText) {
  MetafileAttr* a = MfAttrOf(object);
  if (a == nullptr || pres == nullptr) return 1;
  if (a->link != nullptr) {
    if (g_links.replace) {
      // The old link is ended when the text is empty (null comes back) or replaced
      // by a new one; when no link can be made of the text the old one comes back.
      a->link = g_links.replace(a->link, linkText ? linkText : "", pres->hwndPres, MF_LINK_FORMAT, nullptr, a);
    }
    return 0;
  }
  if (linkText == nullptr || linkText[0] == 0) return 0;
  // The old text goes first: MakeLink writes a text only when no live link comes about, so a stale
  // one would stay beside the new link.
  a->linkText[0] = 0;
  MakeLink(pres, a, linkText, 0);
  return 0;
}

// Receives new data for a link, with the attribute as its context. The picture is swapped in
// place: object and frame stay, bits and extents change. The data is copied and stays the
// sender's.
uint32_t MfLinkCallback(UINT message, void* context, uint16_t format, const void* data) {
  auto* a = static_cast<MetafileAttr*>(context);
  if (a == nullptr || message != TLM_DATA_CELL || format != MF_LINK_FORMAT || data == nullptr) return 0;
  GPage* page = a->page;
  GPageLock(page);
  const auto* picture = static_cast<const METAFILEPICT*>(data);
  // The old bits are given up before the new ones are copied. If the copy fails, bits are null and
  // size is 0, and MfPlay draws nothing.
  FreeBits(a->bits);
  a->bits = nullptr;
  a->size = 0;
  a->picture[0] = picture->mm;
  a->picture[1] = picture->xExt;
  a->picture[2] = picture->yExt;
  a->picture[3] = 0;
  uint8_t* bits = nullptr;
  a->size = MfCopyBits(page, picture, &bits);
  a->bits = bits;
  PresInst* pres = page ? page->pres : nullptr;
  if (pres && page == pres->currentPage && page->context) {
    OogsInvalidateArea(a->object);
    OogsInvalidateObject(page->context, nullptr);
  }
  PageBmpDrop(page);
  GPageUnlock(page);
  return 0;
}

void MfPlay(void*, const OogsClientFrame* frame, OogsObject* object) {
  const MetafileAttr* a = MfAttrOf(object);
  if (PageRenderingMetafile() || a == nullptr || a->bits == nullptr || frame == nullptr || frame->hDC == 0) return;
  const RECT f = FrameOf(object);
  POINT p[2] = {{f.left, f.top}, {f.right, f.bottom}};
  // The corners must be turned into device units while the caller's mapping is still set; after
  // SetMapMode they would come out differently.
  LPtoDP(frame->hDC, p, 2);
  HMETAFILE mf = MetafileOf(a->bits, a->size);
  if (mf == 0) return;
  const int saved = SaveDC(frame->hDC);
  // The mode has to be set before the viewport, whose extents count only in a scalable mode. Here
  // they span the frame, and the picture's own records set the window that is scaled into it.
  SetMapMode(frame->hDC, MM_ANISOTROPIC);
  SetViewportExt(frame->hDC, p[1].x - p[0].x, p[1].y - p[0].y);
  SetViewportOrg(frame->hDC, p[0].x, p[0].y);
  PlayMetaFile(frame->hDC, mf);
  // Takes back the mapping as well as whatever the played records changed in the device context.
  RestoreDC(frame->hDC, saved);
  DeleteMetaFile(mf);
}

// Gives out a new block with its own metafile, which the receiver must free both; the object keeps
// its bits. Returns 0 when there is nothing to render or no memory.
HGLOBAL MfRenderClipboard(void*, OogsObject* object, uint16_t shared) {
  const MetafileAttr* a = MfAttrOf(object);
  if (a == nullptr || a->bits == nullptr) return 0;
  auto* pict = static_cast<METAFILEPICT*>(shared ? GMemAllocShared(sizeof(METAFILEPICT), 1)
                                                 : GMemAlloc(sizeof(METAFILEPICT), 1));
  if (pict == nullptr) return 0;
  HMETAFILE mf = MetafileOf(a->bits, a->size);
  if (mf == 0) {
    GMemUnlock(pict);
    GlobalFree(GMemHandle(pict));
    return 0;
  }
  pict->mm = a->picture[0];
  pict->xExt = a->picture[1];
  pict->yExt = a->picture[2];
  pict->hMF = mf;
  // The handle is asked for while the block is still locked, since the pointer must not be used
  // after the unlock.
  HGLOBAL h = GMemHandle(pict);
  GMemUnlock(pict);
  return h;
}

void MfAttrDestroyed(void* p) {
  auto* a = static_cast<MetafileAttr*>(p);
  // Leaving Live() comes first and decides the rest: a second call for the same attribute finds no
  // entry and returns before touching freed memory.
  if (a == nullptr || Live().erase(a) == 0) return;
  FreeBits(a->bits);
  a->bits = nullptr;
  if (a->link && g_links.terminate) g_links.terminate(a->link);
  a->link = nullptr;
  PresHeapFree(a);
}

void MfFreeObject(void*, GPage*, OogsObject* object) {
  MetafileAttr* a = MfAttrOf(object);
  if (a == nullptr) return;
  // The property goes before the attribute, so the object does not point at freed memory in
  // between.
  ObjPropRemove(object, PROP_METAFILE);
  MfAttrDestroyed(a);
}

void MfNoOp(void*, GPage*, OogsObject*) {}

// ---- Native file records ------------------------------------------------------------------

struct MfReadState {
  // Counts every byte the file delivered, including those that did not fit. The bits already lie
  // in the page's heap, as they become the object's without another copy.
  uint16_t collected;
  uint8_t* bits;
  uint8_t header[MF_HEADER_SIZE];
};

// Writes the header, the bits in pieces, an end record and then the object's other properties; the
// first failure is returned at once. The header holds the size at 0, four picture words from 2,
// the frame from 10, the link text from 18 and the manual mark at 273.
uint32_t MfWriteRecords(void*, void*, OogsObject* object, IOFile* file) {
  const MetafileAttr* a = MfAttrOf(object);
  if (a == nullptr || file == nullptr) return 0;
  uint8_t head[MF_HEADER_SIZE] = {};
  const uint16_t size = a->bits ? a->size : 0;
  OspPut16(head, size);
  for (int i = 0; i < 4; ++i) OspPut16(head + 2 + 2 * i, static_cast<uint16_t>(a->picture[i]));
  const RECT f = FrameOf(object);
  OspPut16(head + 10, static_cast<uint16_t>(f.left));
  OspPut16(head + 12, static_cast<uint16_t>(f.top));
  OspPut16(head + 14, static_cast<uint16_t>(f.right));
  OspPut16(head + 16, static_cast<uint16_t>(f.bottom));
  char text[MF_LINK_TEXT_SIZE + 1] = {};
  uint16_t manual = 0;
  if (a->link != nullptr && g_links.queryString) {
    g_links.queryString(a->link, 1, text, MF_LINK_TEXT_SIZE);
    text[MF_LINK_TEXT_SIZE - 1] = 0;
    // Bit 2 of the link's status marks an automatic link, so manual is written when it is clear.
    manual = g_links.queryStatus && (g_links.queryStatus(a->link) & 2) == 0 ? 1 : 0;
  } else if (a->linkText[0] != 0) {
    std::memcpy(text, a->linkText, MF_LINK_TEXT_SIZE - 1);
    manual = a->manual;
  }
  std::memcpy(head + 18, text, std::strlen(text));
  OspPut16(head + 273, text[0] ? manual : 0);
  if (uint32_t e = OspIOWriteRec(file, MF_REC_HEADER, MF_HEADER_SIZE, head)) return e;
  for (uint32_t at = 0; at < size; at += IO_MAX_RECORD) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(IO_MAX_RECORD, size - at));
    if (uint32_t e = OspIOWriteRec(file, MF_REC_BITS, n, a->bits + at)) return e;
  }
  if (uint32_t e = OspIOWriteRec(file, MF_REC_END, 0, nullptr)) return e;
  int16_t tag = 0;
  uintptr_t value = 0;
  for (int16_t n = 1; ObjPropNth(object, n, &tag, &value) != 0; ++n) {
    // This property's value is an address in memory and means nothing in a file; reading makes a
    // new attribute.
    if (tag == PROP_METAFILE) continue;
    uint8_t rec[6];
    OspPut16(rec, static_cast<uint16_t>(tag));
    OspPut32(rec + 2, static_cast<uint32_t>(value));
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_PROPERTY, sizeof rec, rec)) return e;
  }
  return 0;
}

// Null stands for a wrong length, which pushes an error, as well as for lack of memory;
// ReadHeaderRec tells them apart by the length. A state returned here must end in MfReadEnd, which
// frees it.
MfReadState* MfReadHeader(PresInst* pres, GPage* page, uint16_t length, const uint8_t* data) {
  if (pres == nullptr || page == nullptr || data == nullptr) return nullptr;
  if (length != MF_HEADER_SIZE) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return nullptr;
  }
  auto* s = static_cast<MfReadState*>(PresHeapAllocZero(pres, PRES_HEAP_TEMP, sizeof(MfReadState)));
  if (s == nullptr) return nullptr;
  std::memcpy(s->header, data, MF_HEADER_SIZE);
  const uint16_t size = Get16(data);
  if (size > 0) {
    s->bits = PageAlloc(page, size);
    if (s->bits == nullptr) {
      PresHeapFree(s);
      return nullptr;
    }
  }
  return s;
}

void MfReadBits(PresInst*, GPage*, MfReadState* s, uint16_t length, const uint8_t* data) {
  if (s == nullptr || s->bits == nullptr || data == nullptr) return;
  const uint16_t size = Get16(s->header);
  // What would run past the announced size is dropped, and still counted, so
  // the end record sees the mismatch.
  if (s->collected < size) std::memcpy(s->bits + s->collected, data, std::min<uint32_t>(length, size - s->collected));
  // With 100 bytes announced and 90 collected, a record of 20 has 10 copied and brings the count
  // to 110. The count stops at 65535, so it cannot wrap round to the right size.
  s->collected = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, static_cast<uint32_t>(s->collected) + length));
}

// Uses up the state in every case. An object comes only from a complete set of bits; otherwise the
// bits are freed and null is returned.
OogsObject* MfReadEnd(PresInst* pres, GPage* page, MfReadState* s, uint16_t, const uint8_t*) {
  if (s == nullptr) return nullptr;
  const uint16_t size = Get16(s->header);
  OogsObject* o = nullptr;
  if (s->collected == size && size > 0 && page != nullptr && pres != nullptr) {
    int16_t picture[4];
    for (int i = 0; i < 4; ++i) picture[i] = static_cast<int16_t>(Get16(s->header + 2 + 2 * i));
    const RECT frame{static_cast<int16_t>(Get16(s->header + 10)), static_cast<int16_t>(Get16(s->header + 12)),
                     static_cast<int16_t>(Get16(s->header + 14)), static_cast<int16_t>(Get16(s->header + 16))};
    MetafileAttr* attr = nullptr;
    o = MfCreateObject(pres, page, s->bits, size, picture, &attr, &frame);
    s->bits = nullptr;  // the object's now, or freed by the creation
    if (o != nullptr) {
      char text[MF_LINK_TEXT_SIZE + 1];
      std::memcpy(text, s->header + 18, MF_LINK_TEXT_SIZE);
      text[MF_LINK_TEXT_SIZE] = 0;  // a text without its NUL ends at the field
      MakeLink(pres, attr, text, Get16(s->header + 273));
    }
  } else {
    DbgPrint("Wrong metafile buffer size (%d, should be %d)\r\n", static_cast<int>(s->collected),
             static_cast<int>(size));
    FreeBits(s->bits);
  }
  PresHeapFree(s);
  return o;
}

namespace {

// One read's metafile in progress, by read.
std::unordered_map<DrwReadState*, MfReadState*>& Reading() {
  static std::unordered_map<DrwReadState*, MfReadState*> m;
  return m;
}
// The read-end handler found at installation, called after our own.
uint32_t (*g_prevReadEnd)(DrwReadState*, uint32_t) = nullptr;

GPage* ReadPage(DrwReadState* s) { return s->currentPage ? static_cast<GPage*>(s->currentPage(s)) : nullptr; }

void DropReading(DrwReadState* s) {
  auto it = Reading().find(s);
  if (it == Reading().end()) return;
  // The null page keeps MfReadEnd from making an object, so it just frees the state and its bits.
  MfReadEnd(s->pres, nullptr, it->second, 0, nullptr);
  Reading().erase(it);
}

uint32_t ReadHeaderRec(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  // A header that comes before the previous metafile's end record gives that one up.
  DropReading(s);
  GPage* page = ReadPage(s);
  if (page == nullptr) return 0;
  MfReadState* st = MfReadHeader(s->pres, page, length, data);
  // A header of the wrong length is passed over: no state is stored, so the bits and end records
  // that follow are ignored. With the right length, null means that memory ran out and the read
  // fails.
  if (st == nullptr) return length == MF_HEADER_SIZE ? 9367 : 0;
  Reading()[s] = st;
  return 0;
}

uint32_t ReadBitsRec(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  auto it = Reading().find(s);
  if (it != Reading().end()) MfReadBits(s->pres, ReadPage(s), it->second, length, data);
  return 0;
}

uint32_t ReadEndRec(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  auto it = Reading().find(s);
  if (it == Reading().end()) return 0;
  MfReadState* st = it->second;
  // The entry leaves the map before MfReadEnd frees the state, so that ReadLoopEnd does not free
  // it again.
  Reading().erase(it);
  GPage* page = ReadPage(s);
  OogsObject* o = MfReadEnd(s->pres, page, st, length, data);
  if (o == nullptr) return 0;
  // The page reader's join starts the object's properties afresh: the
  // metafile's is given again after it.
  MetafileAttr* attr = MfAttrOf(o);
  ObjPropRemove(o, PROP_METAFILE);
  const uint32_t e = s->joinObject ? s->joinObject(s, o) : 0;
  if (!ObjPropSet(page, o, PROP_METAFILE, reinterpret_cast<uintptr_t>(attr))) {
    OogsDeleteObject(o);
    // With its property gone nothing leads from the object to the attribute, so it is destroyed
    // separately.
    MfAttrDestroyed(attr);
    return e ? e : 9367;
  }
  return e;
}

// A read that stops in the middle of a metafile still holds its state; it is freed here before the
// earlier handler gets the result.
uint32_t ReadLoopEnd(DrwReadState* s, uint32_t result) {
  DropReading(s);
  return g_prevReadEnd ? g_prevReadEnd(s, result) : result;
}

// Metafile objects are written by this module; others are left to the next writer.
uint32_t WriteObject(PresInst*, void*, void* object, IOFile* file, uint32_t, int* written) {
  auto* o = static_cast<OogsObject*>(object);
  // Leaving *written alone is what tells the caller that the object is not ours; the 0 alone would
  // look like success.
  if (!MfIsMetafile(o)) return 0;
  *written = 1;
  return MfWriteRecords(nullptr, nullptr, o, file);
}

}  // namespace

void MfInstallRecords() {
  DrwRecordTable& t = DrwRecords();
  t.metafileObject = WriteObject;
  t.readers[MF_REC_HEADER] = ReadHeaderRec;
  t.readers[MF_REC_BITS] = ReadBitsRec;
  t.readers[MF_REC_END] = ReadEndRec;
  // On a second installation our handler is already in place. Saving it as its own predecessor
  // would make ReadLoopEnd call itself without end.
  if (t.readEnd != ReadLoopEnd) {
    g_prevReadEnd = t.readEnd;
    t.readEnd = ReadLoopEnd;
  }
}

// ---- Splitting ------------------------------------------------------------------------------

int16_t MfUngroup(PresInst* pres, GPage* page, OogsObject* object, uint16_t) {
  MetafileAttr* a = MfAttrOf(object);
  if (pres == nullptr || page == nullptr || a == nullptr || a->bits == nullptr) return 0;
  BusyBegin();
  // The split reads the bits straight from the attribute, so the object can be removed only
  // afterwards; neither may be used after that.
  const int16_t result = MfsSplitObject(pres, a->bits, a->size, page, object, 0);
  GPageRemoveObject(page, object);
  OogsShowSelectionMarks(page->context);
  BusyEnd();
  return result;
}

int16_t MfEnumText(PresInst* pres, void*, OogsObject* object, MfTextProc callback, void* context) {
  MetafileAttr* a = MfAttrOf(object);
  if (pres == nullptr || a == nullptr || a->bits == nullptr) return 0;
  // The text is read from the object's own bits, not a copy, so the callback must not delete the
  // object.
  return MfsEnumText(pres, a->bits, a->size, nullptr, object, callback, context);
}
