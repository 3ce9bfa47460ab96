// The object clipboard: copies of objects, pages and text kept inside the
// program, the standard formats rendered from them on request, and the paste
// and cut commands with their undo.
#include "pres/pclip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "app/loadres.h"
#include "files/tool.h"
#include "links/tlm_pres.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"
#include "pres/pageops.h"
#include "pres/pagemeta.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/sorter.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"
#include "text/te.h"

namespace {

// Indexes into PresInst::options. DrawClipInit loops from this one to kCopyPlain, so the run 20 to
// 27 must stay unbroken and a new switch belongs at its end, with the loop's bound moved along.
constexpr int kOptFirst = 20;
// The kPaste values gate which formats a paste accepts; the kCopy values gate which standard
// formats a copy offers beside the program's own.
enum : int { kPasteObj = 20, kPasteText = 21, kPasteMeta = 22, kPasteBitmap = 23, kPastePlain = 24,
             kCopyMeta = 25, kCopyBitmap = 26, kCopyPlain = 27 };
constexpr uint8_t kTextObject = 14;
// Sizes of 65536 and up are refused by both CopyText and PasteText, so the longest selection taken
// is 65535 bytes.
constexpr uint32_t kMaxText = 65536;

constexpr int kLinkFormat = 0, kObjectLinkFormat = 1, kGraphFormat = 4;  // registered formats
constexpr uint16_t kAppNameString = 237;
constexpr int16_t kMinPictureSide = 20;  // page units

// The presentation that made the last successful copy. Records on the clipboard keep a pointer to
// it, which is why DrawClipRelease must run before that presentation goes away.
PresInst* g_owner = nullptr;
// Conversions between tagged and plain text, and the outline's text calls, come in through these
// pointers. They start out null, so test a hook before calling it.
ClipTextHooks g_text{};
ClipGraphHooks g_graph{};

// The text block of the last text copy (its tagged text is the clipboard's 514).
struct TextClip {
  // Cut at its first NUL by CopyText, so size() is the true text length when PasteText passes it
  // on.
  std::string tagged;
};

bool On(PresInst* pres, int item) { return pres->options[item] != 0; }
bool InSorter(const PresInst* pres) { return pres->viewMode == PRES_VIEW_SORTER; }

// Copes with a null record and with one whose page list was never made, so the failure paths of
// the copy functions can call it at any stage.
void FreeRecord(DrawClipData* d) {
  if (d == nullptr) return;
  if (d->pages != nullptr) GPageListFree(d->pages);
  delete d;
}

// The format alone tells what the untyped pointer is. What goes to ClipSetPrivate must therefore
// match: a TextClip under CF_TAV_TEXT, a DrawClipData under CF_TAV_OBJ or CF_TAV_PAGES. Another
// pairing would delete the wrong type.
void FreeProc(uint32_t, void* item, UINT format) {
  if (format == CF_TAV_TEXT) {
    delete static_cast<TextClip*>(item);
    return;
  }
  if (format != CF_TAV_OBJ && format != CF_TAV_PAGES) {
    DbgReport("DrawClipFree - invalid format %x", format);
    return;
  }
  FreeRecord(static_cast<DrawClipData*>(item));
}

// Objects and pages share one record type, so the renderers need not know which kind of copy was
// made. Null when neither is held, as after a text copy.
DrawClipData* CurrentRecord() {
  if (auto* d = static_cast<DrawClipData*>(ClipGetPrivate(CF_TAV_OBJ))) return d;
  return static_cast<DrawClipData*>(ClipGetPrivate(CF_TAV_PAGES));
}

// The clipboard takes movable global memory, so the bytes are copied into a fresh block. Returns 0
// when the block can't be had or locked; in the second case it is freed here.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(size));
  if (h == 0) return 0;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, data, size);
    GlobalUnlock(h);
    return h;
  }
  GlobalFree(h);
  return 0;
}

// The extra byte carries the closing NUL that CF_TEXT readers look for; an empty string gives a
// block of one byte.
HGLOBAL TextBlock(const std::string& s) { return Block(s.c_str(), s.size() + 1); }

// The page's background object is left out. Since the result is a separate list, callers can walk
// it in either direction without stepping through the context again.
std::vector<OogsObject*> TopLevel(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;  // back to front
}

std::string TaggedText(OogsObject* o) {
  TeBlock* b = TextObjBlock(o);
  if (b == nullptr) return {};
  // One byte more than the reported size, zero-filled, leaves a NUL after the text; the resize
  // below then cuts the string at the first NUL.
  std::string s(TeBlockTextSize(b) + 1, '\0');
  TeBlockGetText(b, s.data());
  s.resize(strnlen(s.data(), s.size()));
  return s;
}

// The plain text of the page's text objects, front-most first.
HGLOBAL RenderText(DrawClipData* d) {
  GPage* page = GPageListNth(d->pages, 1);
  std::string out;
  if (page != nullptr && g_text.markupToPlain != nullptr) {
    std::vector<OogsObject*> objects = TopLevel(page);
    // TopLevel lists back to front, so walking it in reverse gives the front-most text first.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      if (OogsGetType(*it) != kTextObject) continue;
      const std::string tagged = TaggedText(*it);
      if (tagged.empty()) continue;
      // A line break goes between two texts, but not where the text so far already ends its line,
      // so no blank line creeps in.
      if (!out.empty() && out.back() != '\n') out += "\r\n";
      g_text.markupToPlain(out, tagged);
    }
  }
  return TextBlock(out);
}

// A 24-bit picture of the page's visible objects, sized within half the screen
// with the objects' proportions: the header, then the rows.
std::vector<uint8_t> RenderPicture(GPage* page) {
  PresInst* pres = page->pres;
  RECT r{};
  DrawClipObjectsBox(page, &r);
  // Page coordinates grow upwards, hence top minus bottom. The floor of 1 keeps the divisions
  // below from dividing by zero when a box has no width or height, as with a straight line.
  const int rw = std::max(1, r.right - r.left), rh = std::max(1, r.top - r.bottom);
  const int maxW = std::max(10, GetSystemMetrics(SM_CXSCREEN) / 2);
  const int maxH = std::max(10, GetSystemMetrics(SM_CYSCREEN) / 2);
  // Width is tried first, and height takes over when the result is too tall. With limits of 512 by
  // 384, a box of 2000 by 1000 gives 512 by 256. A box of 1000 by 2000 would give a height of
  // 1024, so it becomes 192 by 384.
  int w = maxW, h = static_cast<int>(static_cast<int64_t>(maxW) * rh / rw);
  if (h > maxH) h = maxH, w = static_cast<int>(static_cast<int64_t>(maxH) * rw / rh);
  // Very flat or narrow boxes would shrink to almost nothing; the floor of 10 pixels gives up
  // their proportions instead.
  w = std::max(10, w);
  h = std::max(10, h);
  // Two pixels of room on each side.
  const int gx = rw * 2 / w, gy = rh * 2 / h;
  r.left = static_cast<int16_t>(r.left - gx);
  r.right = static_cast<int16_t>(r.right + gx);
  r.bottom = static_cast<int16_t>(r.bottom - gy);
  r.top = static_cast<int16_t>(r.top + gy);
  // The window's own DC is borrowed when there is one. A DC obtained here has to be released at
  // the end, which the comparison with hdcDraw decides.
  HDC screen = pres->hdcDraw ? pres->hdcDraw : GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  // Made to match the screen DC and not the memory DC: a new memory DC holds a one-pixel
  // monochrome bitmap, and a bitmap matched to it would lose its colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (XfRecord* xf = XfCreate(mem, static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX)),
                              static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY)))) {
    // Written as left, top, right, bottom, with the top at pageHeight and the bottom at 0 to keep
    // the upward axis.
    const RECT paper{0, pres->pageHeight, pres->pageWidth, 0};
    XfSetRectPair(xf, &pres->pageFrame, &paper);
    XfFitRect(xf, &r, &all, nullptr);
    ObjRenderToDCEx(pres, page, 2, mem, 0);
    XfDestroy(xf);
  }
  // GetDIBits needs a bitmap that is not selected into a DC, so the old one goes back before the
  // rows are read. DeleteObject further down needs this too.
  SelectObject(mem, old);
  // DIB rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and are stored as 32,
  // while 11 take 33 and are stored as 36.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(h), 0);
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = w;
  // A positive height asks GetDIBits for the rows bottom first, the usual DIB order.
  info->biHeight = h;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * static_cast<uint32_t>(h);
  if (!GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), out.data() + sizeof(BITMAPINFOHEADER),
                 reinterpret_cast<BITMAPINFO*>(out.data()), DIB_RGB_COLORS))
    out.clear();
  DeleteObject(bitmap);
  DeleteDC(mem);
  if (screen != pres->hdcDraw) ReleaseDC(0, screen);
  return out;
}

// Handed to ClipEmpty by the copy functions and called for a format that was offered without data.
// Returning 0 means the format could not be produced.
HGLOBAL RenderProc(uint32_t, UINT format) {
  if (format == CF_TEXT) {
    // A text copy answers CF_TEXT from its own tagged text. Without one, the request goes on to
    // the object or page record, where RenderText gathers the text objects.
    if (auto* t = static_cast<TextClip*>(ClipGetPrivate(CF_TAV_TEXT))) {
      std::string plain;
      if (g_text.markupToPlain == nullptr || !g_text.markupToPlain(plain, t->tagged)) return 0;
      return TextBlock(plain);
    }
  }
  DrawClipData* d = CurrentRecord();
  if (d == nullptr) return 0;
  // The first page stands for the whole record. An object copy has just one page, and CopyPages
  // offers pictures only when a single page was copied.
  GPage* page = GPageListNth(d->pages, 1);
  if (page == nullptr) return 0;
  switch (format) {
    case CF_METAFILEPICT: return DrawClipCopyMetafile(page, 0);
    case CF_TEXT: return RenderText(d);
    case CF_DIB: {
      const std::vector<uint8_t> dib = RenderPicture(page);
      return dib.empty() ? 0 : Block(dib.data(), dib.size());
    }
    // This format wants a bitmap handle, not a memory block, so the DIB is rendered first and then
    // turned into a device bitmap. The cast merely fits the shared return type.
    case CF_BITMAP: {
      const std::vector<uint8_t> dib = RenderPicture(page);
      if (dib.empty()) return 0;
      const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
      HDC screen = GetDC(0);
      HBITMAP b = CreateDIBitmap(screen, info, CBM_INIT, dib.data() + sizeof(BITMAPINFOHEADER),
                                 reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
      ReleaseDC(0, screen);
      return static_cast<HGLOBAL>(b);
    }
    default: return 0;
  }
}

DrawClipData* NewRecord(PresInst* pres) {
  // The source presentation is kept in the record so that PastePages can tell a paste into another
  // presentation and rescale the pages.
  auto* d = new (std::nothrow) DrawClipData{pres, nullptr};
  if (d == nullptr) return nullptr;
  d->pages = GPageListCreate(pres);
  if (d->pages == nullptr) {
    delete d;
    return nullptr;
  }
  return d;
}

// Puts the "Link" format on the open clipboard: the program's name, the
// presentation's file (its window title before it has one) and the item, each
// ended by a NUL, and one NUL more.
int SetLink(PresInst* pres, const char* item) {
  char app[32] = "";
  LoadResStringCopy(APP_STRING_LIST, kAppNameString, sizeof app, app);
  if (app[0] == 0) std::snprintf(app, sizeof app, "VXW");
  char topic[IO_PATH_SIZE] = "";
  if (pres->file) ToolFileName(pres->file, topic);
  if (topic[0] == 0 && pres->hwndPres) GetWindowText(pres->hwndPres, topic, 256);
  // Cuts the topic to at most 255 characters, whichever of the two sources filled it.
  topic[255] = 0;
  std::string block;
  const char* parts[] = {app, topic, item};
  for (const char* part : parts) {
    block += part;
    block += '\0';
  }
  // For "VXW", "a.prs" and "Page 1" the string holds 4 + 6 + 7 = 17 bytes, and the extra byte
  // makes a block of 18 that ends in two NULs.
  HGLOBAL h = Block(block.c_str(), block.size() + 1);  // the closing NUL ends the list
  if (h == 0) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  return ClipSetData(h, ClipRegisteredFormat(kLinkFormat)) == 0 ? 1 : 0;
}

// Puts the record on the clipboard with the standard formats switched on; a
// link item offers the "Link" format for it too.
int Offer(PresInst* pres, DrawClipData* d, UINT format, bool picture, bool text, const char* linkItem = nullptr) {
  if (ClipEmpty(0, FreeProc, RenderProc) != 0) return 0;
  ClipSetPrivate(d, format);
  if (linkItem != nullptr && !SetLink(pres, linkItem)) return 0;
  // A zero handle offers the format without data; RenderProc makes the data when somebody asks, so
  // an ordinary copy doesn't pay for pictures nobody pastes.
  if (picture && On(pres, kCopyMeta)) ClipSetData(0, CF_METAFILEPICT);
  if (picture && On(pres, kCopyBitmap)) {
    ClipSetData(0, CF_DIB);
    ClipSetData(0, CF_BITMAP);
  }
  if (text && On(pres, kCopyPlain)) ClipSetData(0, CF_TEXT);
  return 1;
}

// The selection is copied onto a page of its own inside a new record, so later edits to the
// originals don't reach the clipboard. Returns 0 with the presentation unchanged when nothing is
// selected or a step fails.
int CopyObjects(PresInst* pres, int16_t cut) {
  GPage* current = pres->currentPage;
  if (current == nullptr || GPageCountSelected(current) == 0) return 0;
  if (ClipOpen() != 0) return 0;
  DrawClipData* d = NewRecord(pres);
  GPage* page = d ? GPageCreate(pres, "Clipboard") : nullptr;
  if (page == nullptr || !GPageListInsert(d->pages, 1, page)) {
    if (page) GPageDelete(page);
    FreeRecord(d);
    ClipClose();
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // DrawClipObjectsBox skips objects whose attribute bit 0 is clear. Clearing the background's
  // byte keeps it out of the box, so a picture is framed by the copied objects alone.
  if (page->background) OogsSetAttrByte(page->background, 0);
  GPageCopyAllObjects(current, page, 1, 0, 0, 0);
  bool text = false;
  for (OogsObject* o : TopLevel(page)) text = text || OogsGetType(o) == kTextObject;
  // The data reach the clipboard before a cut takes the objects away.
  if (!Offer(pres, d, CF_TAV_OBJ, true, text)) {
    FreeRecord(d);
    ClipClose();
    return 0;
  }
  ClipClose();
  if (cut) {
    // The cut runs as a command so that ClipCutObjectsDo can save the selection for undo before
    // removing it.
    CmdExecute(pres, CMD_CLIP_CUT_OBJECTS, 0, 0, 0, 0);
    OogsInvalidateObject(pres->currentContext, nullptr);
  }
  return 1;
}

// Copies the sorter's selected pages in list order into a new record. Any page that can't be
// copied or inserted gives up the whole operation, and the pages gathered so far go with the
// record.
int CopyPages(PresInst* pres, int16_t cut) {
  const int selected = SorterCountSelected(pres);
  if (selected == 0) return 0;
  const int n = GPageListCount(pres->shownList);
  // A presentation must keep at least one page: with 3 pages, cutting 2 is allowed and cutting 3
  // is refused before the clipboard is touched.
  if (cut && selected >= n) {
    ErrPush(ERR_ERROR, ERR_PAGE_REMOVE_ALL);
    return 0;
  }
  if (ClipOpen() != 0) return 0;
  DrawClipData* d = NewRecord(pres);
  bool ok = d != nullptr;
  int copied = 0;
  GPage* only = nullptr;
  for (int i = 1; ok && i <= n; ++i) {
    if (!SorterIsPageSelected(pres, i)) continue;
    GPage* source = GPageListNth(pres->shownList, i);
    only = source;
    GPage* copy = GPageCopy(pres, source, 0);
    if (copy == nullptr) {
      ok = false;
      break;
    }
    PageBmpCopy(pres, copy, source);
    ok = GPageListInsert(d->pages, ++copied, copy) != 0;
    // A copy that was not inserted has no list to free it, so FreeRecord below would miss it.
    if (!ok) GPageDelete(copy);
  }
  // One page copied (not cut) can be linked to: by the name it has here.
  const char* linkItem = nullptr;
  char name[GPAGE_NAME_SIZE] = "";
  if (ok && copied == 1 && !cut && only != nullptr) {
    std::snprintf(name, sizeof name, "%s", only->name);
    linkItem = name;
  }
  // Several pages have no single picture, so the picture formats go with exactly one page. Plain
  // text is not offered for pages at all.
  if (!ok || !Offer(pres, d, CF_TAV_PAGES, copied == 1, false, linkItem)) {
    FreeRecord(d);
    ClipClose();
    if (!ok) ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  ClipClose();
  if (cut) {
    CmdExecute(pres, CMD_CLIP_CUT_PAGES, 0, 0, 0, 0);
    SorterRelayout(pres);
  }
  return 1;
}

// The outline supplies its text through a hook; elsewhere it is the block of the text object being
// edited. Null means there is nothing to edit, and callers give up quietly.
TeBlock* EditedText(PresInst* pres) {
  if (pres->viewMode == PRES_VIEW_OUTLINER) return g_text.outlineText ? g_text.outlineText(pres) : nullptr;
  return pres->textEditObject ? TextObjBlock(static_cast<OogsObject*>(pres->textEditObject)) : nullptr;
}

// Stores the selection with its tags, so a paste inside the program keeps them; plain text is made
// from it on request. Returns 0 for an empty selection, which leaves the clipboard as it was.
int CopyText(PresInst* pres, int16_t cut) {
  TeBlock* b = EditedText(pres);
  if (b == nullptr) return 0;
  const uint32_t n = TeBlockSelectedTextSize(b, 0);
  if (n == 0) return 0;
  if (n >= kMaxText) {
    // Too long for the clipboard's text: said, so that an older copy is not pasted by mistake.
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  auto* t = new (std::nothrow) TextClip;
  if (t == nullptr) return 0;
  t->tagged.assign(n + 1, '\0');
  TeBlockCopySelectedText(b, 0, t->tagged.data());
  t->tagged.resize(strnlen(t->tagged.data(), t->tagged.size()));
  // The caret is hidden while the clipboard and the text change. Each way out from here has to
  // show it again.
  TeBlockShowCaret(b, 0);
  if (ClipOpen() != 0 || ClipEmpty(0, FreeProc, RenderProc) != 0) {
    ClipClose();
    TeBlockShowCaret(b, 1);
    delete t;
    return 0;
  }
  ClipSetPrivate(t, CF_TAV_TEXT);
  if (On(pres, kCopyPlain)) ClipSetData(0, CF_TEXT);
  ClipClose();
  // Comes after the clipboard holds the text, so a failed copy never removes the selection. The
  // outline clears through its hook, the edited object through its text block.
  if (cut) {
    if (pres->viewMode == PRES_VIEW_OUTLINER) {
      if (g_text.outlineClear) g_text.outlineClear(pres);
    } else {
      TeBlockInsertText(b, 1, "", 0);
    }
  }
  TeBlockShowCaret(b, 1);
  return 1;
}

bool TextMode(PresInst* pres) { return pres->viewMode == PRES_VIEW_OUTLINER || pres->textEditObject != nullptr; }

// The background is counted too. That does no harm because callers compare counts of the same page
// from before and after a paste.
int ObjectCount(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) ++n;
  return n;
}

// The picture's header must describe what the block holds, and a size a page takes.
bool PictureFits(HANDLE h) {
  const DWORD size = GlobalSize(h);
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
  if (info == nullptr) return false;
  // A negative height marks a DIB stored top row first, so its size is what counts. Widening to 64
  // bits before the sign change matters for -2147483648, whose positive value doesn't fit in 32
  // bits.
  const int64_t w = info->biWidth, hgt = info->biHeight < 0 ? -int64_t{info->biHeight} : info->biHeight;
  const bool ok = info->biSize >= sizeof(BITMAPINFOHEADER) && w > 0 && hgt > 0 && w <= CLIP_MAX_PICTURE_SIDE &&
                  hgt <= CLIP_MAX_PICTURE_SIDE;
  GlobalUnlock(h);
  return ok;
}

// Places the picture in the lower left part of the drawing window and leaves it selected. Unlike
// the copy functions it returns 0 for success and -1 for failure.
int PasteBitmap(PresInst* pres, HANDLE handle, uint8_t kind) {
  OogsContext* c = pres->currentContext;
  if (c == nullptr) return -1;
  OogsHideAllMarks(c);
  OogsDeselectAll(c);
  RECT client{};
  GetClientRect(pres->hwndDraw, &client);
  const int W = client.right, H = client.bottom;
  const int bottom = H - H / 10;
  // For a client area of 1000 by 800, bottom is 720 and the corners are (100, 360) and (334, 720).
  // These are pixels, which DPtoLP turns into the drawing DC's logical units.
  POINT pts[2] = {{W / 10, bottom / 2}, {W - 2 * W / 3, bottom}};
  if (pres->hdcDraw) DPtoLP(pres->hdcDraw, pts, 2);
  RECT place{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  ImageStyle style{};
  style.kind = kind;
  style.handle = static_cast<int16_t>(handle);
  std::snprintf(style.path, sizeof style.path, "CLIPBOARD");
  OogsObject* o = ImageImport(c, &place, &style, nullptr);
  if (o == nullptr) return -1;
  PresEdit().attrApplyDefaults(pres, pres->currentPage, o);
  DrawWndSelectNew(pres, o, 0);
  return 0;
}

// The metafile picture a block holds; null (nothing locked) when the block is
// too short for one or names no metafile.
const METAFILEPICT* LockPicture(HANDLE h) {
  if (h == 0 || GlobalSize(h) < sizeof(METAFILEPICT)) return nullptr;
  const auto* p = static_cast<const METAFILEPICT*>(GlobalLock(h));
  if (p != nullptr && p->hMF == 0) {
    GlobalUnlock(h);
    return nullptr;
  }
  return p;
}

// The picture's metafile object on the current page, selected alone; null when none was made.
OogsObject* PastePicture(PresInst* pres, HANDLE h, const char* linkText) {
  const METAFILEPICT* pict = LockPicture(h);
  if (pict == nullptr) {
    ErrPush(ERR_ERROR, ERR_CLIP_GET);
    return nullptr;
  }
  OogsObject* o = MfPasteLink(pres, pres->currentPage, pict, linkText);
  // Unlocked before the result is tested, so success and failure both release the block. The
  // selection changes only once there is a new object to select.
  GlobalUnlock(h);
  if (o == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return nullptr;
  }
  OogsHideAllMarks(pres->currentContext);
  OogsDeselectAll(pres->currentContext);
  OogsSelect(o);
  return o;
}

// Takes the first usable format in the order below: own objects, graph, metafile, bitmap, plain
// text. The branches exclude one another, so if the chosen format fails to paste, the next one is
// not tried.
void PasteObjects(PresInst* pres) {
  GPage* current = pres->currentPage;
  if (current == nullptr) return;
  const int before = ObjectCount(current);
  // Runs before anything is added, because the command records the object count that its undo
  // returns to. After the paste that count would include the new objects.
  CmdExecute(pres, CMD_CLIP_PASTE_OBJECTS, 0, 0, 0, 0);
  if (ClipOpen() != 0) return;
  // These differ on purpose: any means a usable format was found, pasted that it gave a result.
  // The "nothing to paste" error depends on the first, dropping the undo step on the second.
  bool pasted = false, any = false;
  const UINT graph = ClipRegisteredFormat(kGraphFormat);
  if (On(pres, kPasteObj) && ClipIsAvailable(CF_TAV_OBJ)) {
    any = true;
    if (auto* d = static_cast<DrawClipData*>(ClipGetPrivate(CF_TAV_OBJ))) {
      GPage* page = GPageListNth(d->pages, 1);
      OogsHideAllMarks(pres->currentContext);
      OogsDeselectAll(pres->currentContext);
      std::vector<OogsObject*> objects = TopLevel(page);
      for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        // The properties come off the clipboard's own objects, not off the new copies, so a second
        // paste of the same record finds them already gone.
        ObjPropRemove(*it, PROP_GRAPHIC_BLOCK);
        ObjPropRemove(*it, PROP_TEXT_BLOCK);
        ObjPropRemove(*it, PROP_PROMPT);
      }
      GPageCopyAllObjects(page, current, 0, 1, 0, 1);
      pasted = true;
    }
  } else if (graph != 0 && ClipIsAvailable(graph) && g_graph.canPaste != nullptr && g_graph.canPaste(pres)) {
    // A spreadsheet graph becomes a chart of this page; its data links follow.
    any = true;
    pasted = g_graph.paste != nullptr && g_graph.paste(pres, current) != nullptr;
    if (pasted) TlmUpdateOwner(pres->hwndPres);
  } else if (On(pres, kPasteMeta) && ClipIsAvailable(CF_METAFILEPICT)) {
    any = true;
    if (HANDLE h = ClipGetData(CF_METAFILEPICT)) pasted = PastePicture(pres, h, nullptr) != nullptr;
  } else if (On(pres, kPasteBitmap) && (ClipIsAvailable(CF_DIB) || ClipIsAvailable(CF_BITMAP))) {
    any = true;
    // The DIB is preferred when both are there. Its header can be checked by PictureFits first,
    // which a bitmap handle doesn't allow.
    const bool dib = ClipIsAvailable(CF_DIB) != 0;
    HANDLE h = ClipGetData(dib ? CF_DIB : CF_BITMAP);
    if (h != 0 && (!dib || PictureFits(h))) pasted = PasteBitmap(pres, h, dib ? 3 : 2) == 0;
    else if (h != 0) ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
  } else if (On(pres, kPastePlain) && ClipIsAvailable(CF_TEXT) && g_text.importPlain != nullptr) {
    any = true;
    HANDLE h = ClipGetData(CF_TEXT);
    if (const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
      // The block's size bounds the search for the NUL, so text without one is not read past its
      // end.
      const std::string text(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
      pasted = g_text.importPlain(pres, text.c_str(), 0) != 0;
    }
  }
  if (!any) ErrPush(ERR_ERROR, ERR_CLIP_NOTHING);
  ClipClose();
  // Nothing pasted: the paste's undo step comes off again.
  if (!pasted && ObjectCount(current) == before) UndoDropCommand(pres, CMD_CLIP_PASTE_OBJECTS);
}

// The three NUL-ended strings of a link block (application, topic, item); false
// when the block is cut short before the third one ends.
bool LinkParts(HANDLE h, std::string parts[3]) {
  const DWORD size = h ? GlobalSize(h) : 0;
  const auto* p = size ? static_cast<const char*>(GlobalLock(h)) : nullptr;
  if (p == nullptr) return false;
  size_t at = 0;
  bool whole = true;
  for (int i = 0; i < 3 && whole; ++i) {
    const size_t n = strnlen(p + at, size - at);
    // A part counts only if its NUL lies inside the block, which also keeps the next start within
    // size. In the 18-byte block for "VXW", "a.prs" and "Page 1" the parts start at 0, 4 and 10.
    // Cut to 16 bytes, the third ends at 10 + 6 = 16, not below 16, and the block is rejected.
    whole = at + n < size;
    if (whole) parts[i].assign(p + at, n);
    at += n + 1;
  }
  GlobalUnlock(h);
  return whole;
}

// The link on the clipboard as one text, "<<" application "|" topic ">>" item
// (no bar without an application): 0, or the error it reported when there is
// none, it cannot be read or it does not fit.
uint16_t ClipboardLinkText(char* out, size_t size) {
  out[0] = 0;
  if (ClipOpen() != 0) return ERR_CLIP_GET;
  uint16_t result = ERR_CLIP_GET;
  UINT format = ClipRegisteredFormat(kObjectLinkFormat);
  // The object link is preferred, and the plain link is the fallback.
  if (format == 0 || !ClipIsAvailable(format)) format = ClipRegisteredFormat(kLinkFormat);
  std::string parts[3];
  if (format != 0 && ClipIsAvailable(format) && LinkParts(GetClipboardData(format), parts)) {
    const std::string& app = parts[0];
    const std::string& topic = parts[1];
    const std::string& item = parts[2];
    // The 5 stands for "<<", "|" and ">>". Parts of 3, 5 and 6 characters make 19 and need a
    // buffer of 20 with the NUL, so a size of 19 is refused. Nothing is ever cut short to fit.
    if (app.size() + topic.size() + item.size() + 5 >= size) {
      ErrPush1(ERR_ERROR, ERR_LINK_STRING, app.c_str());
      result = ERR_LINK_STRING;
    } else if (app.empty() && topic.empty() && item.empty()) {
      // Three empty parts succeed with an empty text; DrawClipPasteLink checks for that and stops.
      result = 0;
    } else {
      std::snprintf(out, size, "<<%s%s%s>>%s", app.c_str(), app.empty() ? "" : "|", topic.c_str(), item.c_str());
      result = 0;
    }
  }
  ClipClose();
  if (result == ERR_CLIP_GET) ErrPush(ERR_ERROR, ERR_CLIP_GET);
  return result;
}

// Inserts copies of the record's pages right after the current page, then runs the paste command.
// The record stays untouched, so it can be pasted again.
void PastePages(PresInst* pres) {
  if (!ClipIsAvailable(CF_TAV_PAGES)) {
    ErrPush(ERR_ERROR, ERR_CLIP_NOTHING);
    return;
  }
  if (ClipOpen() != 0) return;
  auto* d = static_cast<DrawClipData*>(ClipGetPrivate(CF_TAV_PAGES));
  if (d == nullptr) {
    ClipClose();
    return;
  }
  GPageList* list = pres->shownList;
  const int base = GPageListIndexOf(list, pres->currentPage);
  const int n = GPageListCount(d->pages);
  int inserted = 0;
  for (int i = 1; i <= n; ++i) {
    GPage* source = GPageListNth(d->pages, i);
    GPage* page = GPageCopy(pres, source, 1);
    if (page == nullptr) break;
    PageBmpCopy(pres, page, source);
    char name[80];
    std::memcpy(name, source->name, sizeof name);
    name[sizeof name - 1] = 0;
    // Names are compared with the list as it stands, so this comes before the page goes in. Each
    // pasted page then also avoids the names of those pasted before it.
    PageMakeUniqueName(pres, list, name);
    std::memcpy(page->name, name, sizeof name);
    // Pages from another presentation are fitted to this one's page frame. Reading the frame
    // through d->pres relies on DrawClipRelease having dropped the record if that presentation was
    // released.
    if (d->pres != pres) {
      PageRescale(page, &d->pres->pageFrame, &pres->pageFrame, nullptr);
      PageBmpDrop(page);
      int16_t number = 0;
      // The source's master belongs to the other presentation and can't be kept. A master of the
      // same name here takes its place; if there is none, the page goes without.
      if (source->master != nullptr &&
          !PageNameIsUnique(pres, pres->masters, source->master->name, &number, 0) && number > 0) {
        PageAssignMasterNumber(pres, page, number);
        GPageSetMaster(page, GPageListNth(pres->masters, number));
        TBlkLayoutChanged(page);
      } else {
        GPageSetMaster(page, nullptr);
      }
    }
    if (!GPageListInsert(list, base + i, page)) {
      GPageDelete(page);
      break;
    }
    TBlkRemovePlacementBlocks(pres, page);
    ++inserted;
  }
  ClipClose();
  // The command runs after the insertion and merely records and shows it. With the current page at
  // 3 and two pages pasted, they stand at 4 and 5, and the command gets first 4 and count 2.
  if (inserted > 0) CmdExecute(pres, CMD_CLIP_PASTE_PAGES, 0, static_cast<uint16_t>(base + 1), 0,
                               static_cast<uint16_t>(inserted));
}

// Tagged text wins over plain text, which is converted to markup first. The text goes in at the
// edited block or through the outline's hook, which is also told the kind: CF_TAV_TEXT for the
// program's own text, 1 for converted text.
void PasteText(PresInst* pres) {
  TeBlock* b = EditedText(pres);
  if (b == nullptr) return;
  if (ClipOpen() != 0) return;
  std::string tagged;
  uint16_t kind = CF_TAV_TEXT;
  if (On(pres, kPasteText) && ClipIsAvailable(CF_TAV_TEXT)) {
    auto* t = static_cast<TextClip*>(ClipGetPrivate(CF_TAV_TEXT));
    if (t == nullptr) {
      ClipClose();
      return;
    }
    tagged = t->tagged;
  } else if (On(pres, kPastePlain) && ClipIsAvailable(CF_TEXT) && g_text.plainToMarkup != nullptr) {
    HANDLE h = ClipGetData(CF_TEXT);
    const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr;
    if (p == nullptr || GlobalSize(h) >= kMaxText) {
      if (p) GlobalUnlock(h);
      ClipClose();
      return;
    }
    const std::string plain(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
    if (!g_text.plainToMarkup(tagged, plain.c_str(), 0)) {
      ClipClose();
      return;
    }
    kind = 1;
  } else {
    ClipClose();
    return;
  }
  TeBlockShowCaret(b, 0);
  if (pres->viewMode == PRES_VIEW_OUTLINER) {
    if (g_text.outlinePaste) g_text.outlinePaste(pres, kind, tagged.c_str(), static_cast<uint32_t>(tagged.size()));
  } else {
    TeBlockInsertText(b, 1, tagged.c_str(), static_cast<uint32_t>(tagged.size()));
  }
  TeBlockShowCaret(b, 1);
  ClipClose();
}

// Undo data of a page paste: the index of the first pasted page, how many there are, and the page
// that was current before.
struct PastedPages {
  uint16_t first, count, current;
};

}  // namespace

// A null argument takes the hooks out again by putting back an empty set.
void ClipSetTextHooks(const ClipTextHooks* hooks) { g_text = hooks ? *hooks : ClipTextHooks{}; }
void ClipSetGraphHooks(const ClipGraphHooks* hooks) { g_graph = hooks ? *hooks : ClipGraphHooks{}; }

PresInst* DrawClipOwner() { return g_owner; }

void DrawClipInit(PresInst* pres) {
  if (pres == nullptr) return;
  for (int i = kOptFirst; i <= kCopyPlain; ++i) pres->options[i] = 1;
}

// Does nothing unless this presentation made the last copy, so closing one presentation leaves
// another's copy on the clipboard. The private data are freed even when the clipboard can't be
// opened.
void DrawClipRelease(PresInst* pres) {
  if (pres == nullptr || g_owner != pres) return;
  g_owner = nullptr;
  if (ClipOpen() == 0) {
    ClipEmpty(0, nullptr, nullptr);
    ClipClose();
  }
  ClipFreePrivate();
}

// 142 copies, 143 cuts, 144 pastes and 147 pastes a link; other numbers are ignored.
void DrawClipCommand(PresInst* pres, uint16_t command) {
  if (pres == nullptr) return;
  switch (command) {
    case 142: DrawClipCopy(pres, 0); return;
    case 143: DrawClipCopy(pres, 1); return;
    case 144: DrawClipPaste(pres); return;
    case 147: DrawClipPasteLink(pres); return;
    default: return;
  }
}

void DrawClipQueryPaste(PresInst* pres, int* paste, int* link) {
  // Both answers are cleared first so that a null presentation also gets a definite no. Either
  // pointer may be null.
  if (paste) *paste = 0;
  if (link) *link = 0;
  if (pres == nullptr) return;
  int p = 0, l = 0;
  if (InSorter(pres)) {
    p = ClipIsAvailable(CF_TAV_PAGES);
  } else if (TextMode(pres)) {
    p = ClipIsAvailable(CF_TAV_TEXT) || ClipIsAvailable(CF_TEXT);
  } else {
    // Inside this block link is the format number and hides the pointer parameter of the same
    // name; after the block the name means the pointer again.
    const UINT graph = ClipRegisteredFormat(kGraphFormat), link = ClipRegisteredFormat(kLinkFormat);
    const bool picture = ClipIsAvailable(CF_METAFILEPICT) != 0;
    // A link needs a metafile beside it, since DrawClipPasteLink builds the linked object from
    // that picture.
    l = picture && link != 0 && ClipIsAvailable(link);
    p = ClipIsAvailable(CF_TAV_OBJ) || (graph != 0 && ClipIsAvailable(graph)) || picture ||
        ClipIsAvailable(CF_BITMAP) || ClipIsAvailable(CF_TEXT) || ClipIsAvailable(CF_DIB);
  }
  if (paste) *paste = p ? 1 : 0;
  if (link) *link = l ? 1 : 0;
}

// The view decides what is copied: pages in the sorter, text while text is edited or in the
// outliner, objects otherwise. DrawClipPaste tests in the same order, and the two should stay in
// step. The owner changes only when the copy succeeded.
int16_t DrawClipCopy(PresInst* pres, int16_t cut) {
  if (pres == nullptr) return 0;
  int ok = 0;
  if (InSorter(pres)) ok = CopyPages(pres, cut);
  else if (TextMode(pres)) ok = CopyText(pres, cut);
  else ok = CopyObjects(pres, cut);
  if (ok) g_owner = pres;
  return static_cast<int16_t>(ok);
}

void DrawClipPaste(PresInst* pres) {
  if (pres == nullptr) return;
  if (InSorter(pres)) {
    PastePages(pres);
  } else if (TextMode(pres)) {
    PasteText(pres);
  } else {
    PasteObjects(pres);
    OogsInvalidateObject(pres->currentContext, nullptr);
    OogsShowSelectionMarks(pres->currentContext);
    StatusShowSelection(pres);
  }
}

// Works on a page in page view, outside text editing, and needs both a link text and a metafile
// picture on the clipboard.
void DrawClipPasteLink(PresInst* pres) {
  if (pres == nullptr || pres->viewMode != PRES_VIEW_PAGE || TextMode(pres) || pres->currentPage == nullptr) return;
  char link[MF_LINK_TEXT_SIZE + 1];
  if (ClipboardLinkText(link, MF_LINK_TEXT_SIZE) != 0 || link[0] == 0) return;
  // ClipboardLinkText opens and closes the clipboard itself, so it has to be opened again for the
  // picture.
  if (ClipOpen() != 0) return;
  HANDLE h = ClipIsAvailable(CF_METAFILEPICT) ? ClipGetData(CF_METAFILEPICT) : 0;
  if (h != 0) {
    GPage* page = pres->currentPage;
    const int before = ObjectCount(page);
    // Recorded before the object is made, as in PasteObjects, and dropped again below if no object
    // came of it.
    CmdExecute(pres, CMD_CLIP_PASTE_OBJECTS, 0, 0, 0, 0);
    if (PastePicture(pres, h, link) != nullptr) {
      OogsInvalidateObject(pres->currentContext, nullptr);
      OogsShowSelectionMarks(pres->currentContext);
      StatusShowSelection(pres);
    } else if (ObjectCount(page) == before) {
      UndoDropCommand(pres, CMD_CLIP_PASTE_OBJECTS);
    }
  }
  ClipClose();
}

HGLOBAL DrawClipCopyMetafile(GPage* page, int16_t shared) {
  if (page == nullptr || page->pres == nullptr) return 0;
  // One metafile object alone on the page gives its own picture.
  int count = 0;
  OogsObject* metafile = nullptr;
  for (OogsObject* o : TopLevel(page)) {
    ++count;
    if (MfIsMetafile(o)) metafile = o;
  }
  if (count == 1 && metafile != nullptr) return MfRenderClipboard(nullptr, metafile, static_cast<uint16_t>(shared));
  RECT r{};
  DrawClipObjectsBox(page, &r);
  // A level line has no height and an upright one no width. Widening the box to 20 units gives the
  // metafile an area: edges at 100 and 105 become 100 and 120.
  if (r.right - r.left < kMinPictureSide) r.right = r.left + kMinPictureSide;
  if (r.top - r.bottom < kMinPictureSide) r.top = r.bottom + kMinPictureSide;
  return PageMetafilePict(page->pres, page, &r, static_cast<uint16_t>(shared));
}

// The union of the boxes of objects whose attribute bit 0 is set; all zeros when there are none.
// Bottom takes the minimum and top the maximum because page coordinates grow upwards.
void DrawClipObjectsBox(GPage* page, RECT* out) {
  *out = RECT{};
  bool first = true;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (!(OogsGetAttrByte(o) & 1)) continue;
    RECT b{};
    OogsGetBox(o, &b);
    if (first) *out = b, first = false;
    else {
      out->left = std::min(out->left, b.left);
      out->right = std::max(out->right, b.right);
      out->bottom = std::min(out->bottom, b.bottom);
      out->top = std::max(out->top, b.top);
    }
  }
}

// ---- commands

int ClipPasteObjectsDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if ((mode & 1) && undoData != nullptr) {
    if (auto* u = static_cast<uint16_t*>(UndoBufAlloc(pres, sizeof(uint16_t)))) {
      *u = static_cast<uint16_t>(ObjectCount(pres->currentPage));
      *undoData = u;
    }
  }
  return 1;
}

int ClipPasteObjectsUndo(PresInst* pres, int mode, void* undoData) {
  if (pres == nullptr || pres->currentPage == nullptr || undoData == nullptr) return 0;
  // With 5 recorded and 8 objects now, three are taken from the front. This relies on pasted
  // objects lying in front of the older ones.
  const int from = *static_cast<uint16_t*>(undoData);
  GPage* page = pres->currentPage;
  OogsHideAllMarks(page->context);
  // The pasted objects are the front-most ones: as many as the page has beyond the recorded count.
  for (int n = ObjectCount(page) - from; n > 0; --n) {
    OogsObject* front = page->context->head;
    if (front == nullptr || front == page->background) break;
    GPageRemoveObject(page, front);
  }
  if (mode & 2) OogsInvalidateObject(page->context, nullptr);
  return 1;
}

int ClipCutObjectsDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = pres ? pres->currentPage : nullptr;
  if (page == nullptr) return 0;
  ToolboxResetTool(pres);
  for (OogsObject* o = OogsLastSelected(page->context); o;) {
    // The next selected object is fetched first, because deselecting this one takes it out of the
    // selection being walked.
    OogsObject* front = OogsStepSelected(o, 1);
    if (ObjPropHas(o, PROP_PROMPT)) DrawWndDeselect(o);
    o = front;
  }
  // Objects with a prompt were just deselected and stay on the page. If nothing else was selected
  // there is nothing to cut, and the command reports 0.
  if (OogsCountSelected(page->context) == 0) return 0;
  // The copy for undo has to be taken while the objects are still on the page.
  if ((mode & 1) && undoData != nullptr) *undoData = UndoCopySelection(pres, page);
  OogsHideSelectionMarks(page->context);
  GPageRemoveObjects(page, GPAGE_SELECTED);
  return 1;
}

// Ignores the caller's arguments and passes its own to PageRemoveDo, which does the removal and
// fills the undo data.
int ClipCutPagesDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  CmdArgs a;
  a.w4 = 1;
  return PageRemoveDo(pres, mode, undoData, a);
}

int ClipPastePagesDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (pres == nullptr) return 0;
  const int first = args.w2, count = args.w4;
  if ((mode & 1) && undoData != nullptr) {
    if (auto* u = static_cast<PastedPages*>(UndoBufAlloc(pres, sizeof(PastedPages)))) {
      u->first = static_cast<uint16_t>(first);
      u->count = static_cast<uint16_t>(count);
      // Noted before the sorter branch moves to the first pasted page. The pasted pages stand
      // after the current one, so this index stays right once they are removed.
      u->current = static_cast<uint16_t>(GPageListIndexOf(pres->shownList, pres->currentPage));
      *undoData = u;
    }
  }
  if (InSorter(pres)) {
    SorterDeselectAll(pres);
    if (GPage* p = GPageListNth(pres->shownList, first)) PageSetCurrent(pres, p);
    SorterRelayout(pres);
    SorterScrollToCurrent(pres);
    SorterDeselectAll(pres);
    // Ends with exactly the pasted range selected: first 4 and count 2 select pages 4 and 5.
    for (int i = first; i < first + count; ++i) SorterSelectPage(pres, i, 1);
  }
  return 1;
}

int ClipPastePagesUndo(PresInst* pres, int mode, void* undoData) {
  auto* u = static_cast<PastedPages*>(undoData);
  if (pres == nullptr || u == nullptr) return 0;
  GPageList* list = pres->shownList;
  // The earlier page becomes current before the removal, so the current page is not one of those
  // about to go.
  if (GPage* p = GPageListNth(list, u->current)) PageSetCurrent(pres, p);
  // Removed from the last to the first, since taking out a lower page would shift the numbers of
  // those still to be removed.
  for (int i = u->first + u->count - 1; i >= u->first; --i) PageRemoveFromList(pres, list, i);
  if ((mode & 2) && InSorter(pres)) SorterRelayout(pres);
  return 1;
}

// Must run before the copy and paste functions are used, as they act through these registered
// commands.
void DrawClipInstall() {
  CmdSeamRegister(CMD_CLIP_PASTE_OBJECTS, ClipPasteObjectsDo, ClipPasteObjectsUndo, nullptr);
  CmdSeamRegister(CMD_CLIP_PASTE_PAGES, ClipPastePagesDo, ClipPastePagesUndo, nullptr);
  CmdSeamRegister(CMD_CLIP_CUT_OBJECTS, ClipCutObjectsDo, nullptr, nullptr);
  CmdSeamRegister(CMD_CLIP_CUT_PAGES, ClipCutPagesDo, nullptr, nullptr);
  // The current set of hooks is fetched, two of them are replaced and the set is put back, so the
  // other hooks keep their values.
  CmdSeamHooks seams = CmdSeams();
  seams.queryPaste = DrawClipQueryPaste;
  // Copy and Cut of text are offered while the edited or outline text has a selection.
  seams.textHasSelection = [](PresInst* pres) -> int {
    TeBlock* b = pres != nullptr && TextMode(pres) ? EditedText(pres) : nullptr;
    return b != nullptr && TeBlockSelectedTextSize(b, 0) > 0 ? 1 : 0;
  };
  CmdSeamInstall(&seams);
}
