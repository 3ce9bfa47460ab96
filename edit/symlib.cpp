// Symbol libraries: the browsed library's state, symbol numbering, the thumbnail
// records, inserting a symbol and appending a selection to a library.
#include "edit/symlib.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/dbg.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "files/drwfile.h"
#include "files/filedlg.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/presedit.h"
#include "pres/presfile.h"
#include "pres/toolbox.h"

namespace {

constexpr uint16_t kStrDefaultLibrary = 150;  // "CUSTOM.SYM"

// Expands RLE4-encoded rows into plain 4-bit rows of the given size; what the
// encoding leaves out stays 0.
void Rle4Decode(const uint8_t* in, uint32_t size, int width, int height, uint8_t* out) {
  const uint32_t stride = PageBmpRawSize(width, 1);
  std::memset(out, 0, PageBmpRawSize(width, height));
  int x = 0, y = 0;
  auto put = [&](int value) {
    // Pixels outside the bitmap are dropped, but x still moves on, so an overlong run cannot write
    // past its row and the position stays as the encoding counts it.
    if (x < width && y < height) {
      uint8_t& b = out[static_cast<uint32_t>(y) * stride + static_cast<uint32_t>(x) / 2];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (value << 4));
    }
    ++x;
  };
  uint32_t i = 0;
  while (i + 1 < size && y < height) {
    const uint8_t n = in[i], c = in[i + 1];
    i += 2;
    if (n > 0) {
      // An encoded run repeats two colours in turn: n = 5 with c = 0x1A gives 1, A, 1, A, 1.
      for (int k = 0; k < n; ++k) put((k & 1) ? (c & 0x0F) : (c >> 4));
      continue;
    }
    if (c == 0) {
      x = 0;
      ++y;
    } else if (c == 1) {
      break;
    } else if (c == 2) {
      // A jump moves the position without writing, and the pixels passed over keep the 0 of the
      // initial memset. It needs two more bytes, so a jump cut off by the end of the data stops
      // decoding.
      if (i + 1 >= size) break;
      x += in[i];
      y += in[i + 1];
      i += 2;
    } else {
      // Literal pixels come two to a byte. The size test stops at the end of the data when the run
      // claims more pixels than it has bytes for.
      for (int k = 0; k < c && i + static_cast<uint32_t>(k) / 2 < size; ++k) {
        const uint8_t b = in[i + static_cast<uint32_t>(k) / 2];
        put((k & 1) ? (b & 0x0F) : (b >> 4));
      }
      // For c = 5 the pixels fill 3 bytes and the next code starts after 4: (5 + 3) / 4 = 2 words.
      // For c = 3 they fill 2 bytes and no padding follows.
      i += ((c + 3u) / 4u) * 2u;  // the run's bytes, padded to a word
    }
  }
}

// The page units one device pixel of the page view covers (at least 1).
int PixelInPageUnits(PresInst* pres) {
  if (pres == nullptr || pres->xfDraw == nullptr) return 1;
  SIZE s{1, 1};
  XfDPtoLPExtent(pres->xfDraw, &s);
  return std::max<int>(1, std::max(std::abs(static_cast<int>(s.cx)), std::abs(static_cast<int>(s.cy))));
}

// Leaves the state as it is with no header read: until the next header, SymReadBitmap refuses
// records and SymThumbnail returns null. Pointers that SymThumbnail gave out earlier end here.
void FreeThumbnails(SymLibState* s) {
  s->thumbs.clear();
  delete s->bitmapInfo;
  s->bitmapInfo = nullptr;
  s->count = 0;
  s->value1 = s->value2 = 0;
}

// The library's pages go; an empty list takes their place.
void DropPages(PresInst* pres, SymLibState* s) {
  if (s->pages != nullptr) GPageListFree(s->pages);
  s->pages = GPageListCreate(pres);
  s->pagesRead = 0;
}

// Acts only while ReadLibrary has set the loading flag. In any other read the record is passed
// over with success, and the thumbnails of the browsed library stay untouched.
uint32_t ReadHeaderRecord(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  SymLibState* state = static_cast<SymLibState*>(s->pres != nullptr ? s->pres->symbols : nullptr);
  if (state == nullptr || !state->loading) return 0;
  if (!SymReadBitmapHeader(s->pres, length, data)) return ERR_OSP_CORRUPT;
  return 0;
}

// SymReadBitmap returns 0 both for damage and for the thumbnail that completes the set, so its
// result cannot tell them apart. The error count taken before and after the call does.
uint32_t ReadThumbRecord(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  SymLibState* state = static_cast<SymLibState*>(s->pres != nullptr ? s->pres->symbols : nullptr);
  if (state == nullptr || !state->loading) return 0;
  const int before = ErrCount(0, nullptr, nullptr);
  SymReadBitmap(s->pres, length, data);
  // A damaged thumbnail ends the read; the last one read simply ends the set.
  return ErrCount(0, nullptr, nullptr) > before ? ERR_OSP_CORRUPT : 0;
}

// A library written without pages (a new library) holds a header for no
// symbols, so that the first append has its count to go on from.
uint32_t WriteSymbolsStep(PresInst* pres, IOFile* file, uint32_t flags) {
  if (!(flags & DRW_PAGES)) return SymWriteHeader(file, 0, 0, 0);
  return SymWriteBitmaps(pres, file, pres->pages) ? 0 : ERR_INSUFFICIENT_MEMORY;
}

void Destroy(PresInst* pres) { SymFree(pres); }

}  // namespace

// ---- State.

int SymInit(PresInst* pres) {
  if (pres == nullptr) return 0;
  if (pres->symbols != nullptr) return 1;
  auto* s = new (std::nothrow) SymLibState;
  if (s == nullptr) return 0;
  LoadResStringCopy(APP_STRING_LIST, kStrDefaultLibrary, sizeof s->defaultName, s->defaultName);
  if (s->defaultName[0] == 0) std::snprintf(s->defaultName, sizeof s->defaultName, "%s", "CUSTOM.SYM");
  s->pages = GPageListCreate(pres);
  if (s->pages == nullptr) {
    delete s;
    return 0;
  }
  pres->symbols = s;
  return 1;
}

// The way the other functions here reach the state, which is created on first use. A null
// presentation gives null without an error, while a failed creation also pushes one.
SymLibState* SymStateOf(PresInst* pres) {
  if (pres == nullptr) return nullptr;
  if (pres->symbols == nullptr && !SymInit(pres)) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return nullptr;
  }
  return static_cast<SymLibState*>(pres->symbols);
}

void SymFree(PresInst* pres) {
  if (pres == nullptr || pres->symbols == nullptr) return;
  auto* s = static_cast<SymLibState*>(pres->symbols);
  FreeThumbnails(s);
  if (s->pages != nullptr) GPageListFree(s->pages);
  delete s;
  pres->symbols = nullptr;
}

// ---- Numbering.

uint16_t SymUsable(OogsObject* object) {
  if (object == nullptr) return 0;
  if (ObjPropHas(object, PROP_GRAPHIC_PLACE) || ObjPropHas(object, PROP_MASTER_TEXT)) return 0;
  if (ObjPropHas(object, PROP_METAFILE) || ObjPropHas(object, PROP_CHART)) return 0;
  if (OogsGetType(object) == OOGS_IMAGE) return 0;
  return 1;
}

// An object's index in the result is its symbol number, used for thumbnails and for inserting
// alike. Pages are taken in order and each is walked from its last object: with 3 usable objects
// on page 1 and 2 on page 2, the first of page 2 is symbol 3. Objects that are not usable take no
// number.
std::vector<std::pair<GPage*, OogsObject*>> SymObjects(GPageList* list, int* unusable) {
  std::vector<std::pair<GPage*, OogsObject*>> out;
  if (unusable) *unusable = 0;
  const int n = list != nullptr ? GPageListCount(list) : 0;
  for (int i = 1; i <= n; ++i) {
    GPage* page = GPageListNth(list, i);
    if (page == nullptr || page->context == nullptr) continue;
    for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1)) {
      // The background is neither a symbol nor counted as unusable, so it does not cause the
      // warning in SymWriteBitmaps.
      if (o == page->background) continue;
      if (SymUsable(o)) out.emplace_back(page, o);
      else if (unusable) ++*unusable;
    }
  }
  return out;
}

// Builds the numbered list afresh on each call, so the result follows the pages as they are now.
// The pages must have been read by SymLoadPages first, otherwise the list is empty and every
// number gives null.
OogsObject* SymFindObject(PresInst*, SymLibState* state, int n, GPage** page) {
  if (page) *page = nullptr;
  if (state == nullptr || n < 0) return nullptr;
  const auto all = SymObjects(state->pages, nullptr);
  if (static_cast<size_t>(n) >= all.size()) return nullptr;
  if (page) *page = all[static_cast<size_t>(n)].first;
  return all[static_cast<size_t>(n)].second;
}

// ---- Writing.

uint32_t SymWriteHeader(IOFile* file, uint16_t count, uint32_t value1, uint32_t value2) {
  uint8_t rec[SYM_HEADER_SIZE] = {};
  OspPut16(rec, 1);
  OspPut16(rec + 2, count);
  OspPut32(rec + 4, value1);
  OspPut32(rec + 8, value2);
  // From here to offset 23 the record follows the layout of a BITMAPCOREHEADER, whose own size is
  // 12. The 16 colours follow at offset 24 with three bytes each, blue first, and end at offset
  // 71.
  OspPut32(rec + 12, 12);
  OspPut16(rec + 16, SYM_THUMB_WIDTH);
  OspPut16(rec + 18, SYM_THUMB_HEIGHT);
  OspPut16(rec + 20, 1);
  OspPut16(rec + 22, SYM_THUMB_BITS);
  PageBmpHeader templ{};
  PageBmpInfo(nullptr, &templ);
  for (int i = 0; i < 16; ++i) {
    rec[24 + i * 3] = templ.colours[i].rgbBlue;
    rec[25 + i * 3] = templ.colours[i].rgbGreen;
    rec[26 + i * 3] = templ.colours[i].rgbRed;
  }
  return OspIOWriteRec(file, OSP_TAG_SYMBOL_HEADER, SYM_HEADER_SIZE, rec);
}

int SymWriteThumbnail(PresInst* pres, IOFile* file, GPage* page, OogsObject* object, uint16_t number) {
  RECT box{};
  OogsGetBox(object, &box);
  // One device pixel more on every side, so the object's edge is not cut.
  const int d = PixelInPageUnits(pres);
  // Page coordinates grow upwards here, so the top edge gets the larger value plus the margin and
  // the bottom edge the smaller one minus it. With d = 2, a box from 100 to 40 becomes 102 to 38,
  // whichever edge held the 100.
  RECT area{static_cast<int16_t>(box.left - d), static_cast<int16_t>(std::max(box.top, box.bottom) + d),
            static_cast<int16_t>(box.right + d), static_cast<int16_t>(std::min(box.top, box.bottom) - d)};
  PageBmpHeader header{};
  header.info.biWidth = SYM_THUMB_WIDTH;
  header.info.biHeight = SYM_THUMB_HEIGHT;
  uint8_t* bits = nullptr;
  std::vector<uint8_t> rec;
  try {
    // The record is allocated before rendering, so running out of memory here leaves no rendered
    // bits to free. It starts as zeros, and pixels the renderer does not deliver stay 0.
    rec.assign(4 + SYM_THUMB_SIZE, 0);
  } catch (const std::bad_alloc&) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  if (!PageBmpRender(page, reinterpret_cast<uintptr_t>(object), &area, &bits, &header, nullptr, 0, 0) ||
      bits == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  // The reader accepts only plain 4-bit rows, so compressed output is expanded before it is
  // stored. Plain output is copied up to the smaller of the two sizes, which keeps both buffers
  // within bounds.
  if (header.info.biCompression == BI_RLE4)
    Rle4Decode(bits, header.info.biSizeImage, SYM_THUMB_WIDTH, SYM_THUMB_HEIGHT, rec.data() + 4);
  else
    std::memcpy(rec.data() + 4, bits, std::min<uint32_t>(SYM_THUMB_SIZE, header.info.biSizeImage));
  PresHeapFree(bits);
  OspPut16(rec.data(), 1);
  OspPut16(rec.data() + 2, number);
  // The record is a word of 1, the symbol number and then the bits, which is why the pixels start
  // at offset 4.
  return OspIOWriteRec(file, OSP_TAG_SYMBOL_THUMB, static_cast<uint16_t>(rec.size()), rec.data()) == 0;
}

// Objects that are not usable only cause a warning, and the rest are still written. A list without
// usable objects writes no record at all and counts as success, so SymAppendToFile has to cope
// with a library lacking a header.
int SymWriteBitmaps(PresInst* pres, IOFile* file, GPageList* list) {
  int unusable = 0;
  const auto all = SymObjects(list, &unusable);
  if (unusable > 0) {
    ErrPush(ERR_WARNING, ERR_SYM_NOT_USABLE);
    ErrShow();
  }
  if (all.empty()) return 1;
  // The count is stored in 16 bits. The limit also lets the loop below end, because its 16-bit
  // counter can reach 65535 but not go past it.
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(all.size(), 0xFFFF));
  // The header has to come before the thumbnails: reading it sets up the slots, and SymReadBitmap
  // refuses a thumbnail that arrives earlier.
  if (SymWriteHeader(file, count, 0, 0) != 0) return 0;
  for (uint16_t n = 0; n < count; ++n)
    if (!SymWriteThumbnail(pres, file, all[n].first, all[n].second, n)) return 0;
  return 1;
}

// ---- Reading.

int SymReadBitmapHeader(PresInst* pres, uint16_t length, const uint8_t* record) {
  SymLibState* s = SymStateOf(pres);
  if (s == nullptr) return 0;
  // The old set goes before the new header is checked, so a refused header leaves no thumbnails
  // rather than those of another library.
  FreeThumbnails(s);
  // Only thumbnails of 60 x 40 pixels at 4 bits are drawn from the bits stored.
  if (length < SYM_HEADER_SIZE || OspGet32(record + 12) != 12 || OspGet16(record + 16) != SYM_THUMB_WIDTH ||
      OspGet16(record + 18) != SYM_THUMB_HEIGHT || OspGet16(record + 20) != 1 ||
      OspGet16(record + 22) != SYM_THUMB_BITS) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return 0;
  }
  auto* info = new (std::nothrow) PageBmpHeader{};
  if (info == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  info->info.biSize = sizeof(BITMAPINFOHEADER);
  info->info.biWidth = SYM_THUMB_WIDTH;
  info->info.biHeight = SYM_THUMB_HEIGHT;
  info->info.biPlanes = 1;
  info->info.biBitCount = SYM_THUMB_BITS;
  info->info.biCompression = BI_RGB;
  info->info.biSizeImage = SYM_THUMB_SIZE;
  info->info.biXPelsPerMeter = PageImagesXPelsPerMeter();
  info->info.biYPelsPerMeter = PageImagesYPelsPerMeter();
  for (int i = 0; i < 16; ++i)
    info->colours[i] = RGBQUAD{record[24 + i * 3], record[25 + i * 3], record[26 + i * 3], 0};
  s->bitmapInfo = info;
  s->count = OspGet16(record + 2);
  s->value1 = OspGet32(record + 4);
  s->value2 = OspGet32(record + 8);
  // One empty slot for each symbol. An empty slot means not read yet, which SymReadBitmap uses to
  // find the end of the set and SymThumbnail to return null.
  s->thumbs.assign(s->count, {});
  return 1;
}

// Returns 1 while thumbnails are still awaited, and 0 once the set is complete or on an error. A
// caller that must tell the last two apart has to look at the error count, as ReadThumbRecord
// does.
int SymReadBitmap(PresInst* pres, uint16_t length, const uint8_t* record) {
  SymLibState* s = SymStateOf(pres);
  if (s == nullptr) return 0;
  const uint16_t n = length >= 4 ? OspGet16(record + 2) : 0xFFFF;
  // A thumbnail before its header, past the count or shorter than its bits is damaged.
  if (s->bitmapInfo == nullptr || length < 4 || n >= s->count || length - 4u < SYM_THUMB_SIZE) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return 0;
  }
  // Thumbnails may come in any order, since each goes to the slot of its own number. A number that
  // comes twice replaces the earlier bits.
  s->thumbs[n].assign(record + 4, record + 4 + SYM_THUMB_SIZE);
  for (const auto& t : s->thumbs)
    if (t.empty()) return 1;
  return 0;
}

// The bits stay owned by the state and are not a copy. They last until the thumbnails are freed,
// as happens when another library is loaded.
const uint8_t* SymThumbnail(SymLibState* state, int n) {
  if (state == nullptr || n < 0 || n >= state->count || static_cast<size_t>(n) >= state->thumbs.size()) return nullptr;
  return state->thumbs[static_cast<size_t>(n)].empty() ? nullptr : state->thumbs[static_cast<size_t>(n)].data();
}

// ---- Loading.

namespace {

// Runs the record reader over the library with these flags.
int ReadLibrary(PresInst* pres, SymLibState* s, uint32_t flags) {
  PresDocFile* b = nullptr;
  uint32_t version = 0;
  if (OspIOOpenFile(s->path, &b, &version, 1) != 0) return 0;
  BusyBegin();
  // Set only for the length of a thumbnail read. Reading pages leaves it 0, so thumbnail records
  // met on the way do not replace those already held.
  s->loading = (flags & DRW_SYMBOLS) ? 1 : 0;
  const int ok = DrwReadFileLists(pres, ToolFileRecHandle(b), version, flags, (flags & DRW_PAGES) ? s->pages : nullptr,
                                  nullptr);
  s->loading = 0;
  BusyEnd();
  ToolCloseFile(b);
  return ok;
}

}  // namespace

// Switches to another library and reads only its thumbnails, which is enough for browsing. The
// pages wait until SymLoadPages needs them. A null or empty name leaves an empty library selected,
// with no error.
void SymLoadLibrary(PresInst* pres, const char* name) {
  SymLibState* s = SymStateOf(pres);
  if (s == nullptr) return;
  std::snprintf(s->path, sizeof s->path, "%s", name != nullptr ? name : "");
  FreeThumbnails(s);
  s->selected = s->first = 0;
  DropPages(pres, s);
  if (s->path[0] == 0) return;
  if (!ReadLibrary(pres, s, DRW_SYMBOLS)) {
    // What was read of a damaged library stays; a thumbnail not read is drawn empty.
    ErrShow();
  }
}

// Reads the pages once for each loaded library, and later calls return at once. DropPages clears
// the mark, so choosing another library forces a new read.
int SymLoadPages(PresInst* pres, SymLibState* s) {
  if (s == nullptr) return 0;
  if (s->pagesRead) return 1;
  if (s->path[0] == 0) return 0;
  DropPages(pres, s);
  if (s->pages == nullptr || !ReadLibrary(pres, s, DRW_PAGES)) {
    // Pages read before the failure are dropped, because symbol numbers counted over part of the
    // library could lead to the wrong object or to none.
    DropPages(pres, s);
    return 0;
  }
  s->pagesRead = 1;
  return 1;
}

// ---- Command 1299.

namespace {

// Keeps a place in the order rather than a pointer to the object, so undo looks the object up
// again on the current page.
struct InsertUndo {
  uint16_t position;  // from the back-most object, 0-based
};

// Counts every object including the background, just as SymInsertUndo does when it walks back to
// the place. Skipping the background in one of them would make undo hit a neighbouring object.
int PositionOf(OogsContext* context, OogsObject* object) {
  int n = 0;
  for (OogsObject* o = OogsLastObject(context); o != nullptr; o = OogsStepObject(o, 1), ++n)
    if (o == object) return n;
  return -1;
}

// Does nothing unless bit 2 of the mode is set. Invalidating with a null object covers the whole
// context, and UpdateWindow then paints at once instead of waiting for the message loop.
void Repaint(PresInst* pres, int mode) {
  if (!(mode & 2) || pres->currentContext == nullptr) return;
  OogsInvalidateObject(pres->currentContext, nullptr);
  if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
}

}  // namespace

// Copies the symbol numbered args.w1 from the library's pages to the current page and leaves the
// copy as the only selected object. Everything that can fail in finding the symbol comes before
// the selection is touched.
int SymInsertDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  SymLibState* s = SymStateOf(pres);
  GPage* target = pres != nullptr ? pres->currentPage : nullptr;
  if (s == nullptr || target == nullptr || target->context == nullptr) return 0;
  if (!SymLoadPages(pres, s)) return 0;
  GPage* source = nullptr;
  OogsObject* symbol = SymFindObject(pres, s, args.w1, &source);
  if (symbol == nullptr) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return 0;
  }
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  OogsHideAllMarks(target->context);
  OogsDeselectAll(target->context);
  OogsObject* copy = GPageCopyObject(source, target, symbol);
  if (copy == nullptr) return 0;
  // The undo record is made only when bit 1 of the mode asks for it. If it cannot be allocated the
  // insertion still stands, and undoData stays null.
  if ((mode & 1) && undoData != nullptr) {
    if (auto* r = static_cast<InsertUndo*>(UndoBufAlloc(pres, sizeof(InsertUndo)))) {
      r->position = static_cast<uint16_t>(std::max(0, PositionOf(target->context, copy)));
      *undoData = r;
    }
  }
  OogsSelect(copy);
  // Bit 2 is forced, so an insertion is painted whatever mode the caller gave. The selection marks
  // follow the paint, which would otherwise draw over them.
  Repaint(pres, mode | 2);
  OogsShowSelectionMarks(target->context);
  return 1;
}

// Relies on the page having the same order as right after the insertion, since the place is all it
// knows. It does not free the record; UndoBufFree is registered for that.
int SymInsertUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<InsertUndo*>(undoData);
  GPage* page = pres != nullptr ? pres->currentPage : nullptr;
  if (r == nullptr || page == nullptr || page->context == nullptr) return 0;
  OogsObject* o = OogsLastObject(page->context);
  for (int i = 0; o != nullptr && i < r->position; ++i) o = OogsStepObject(o, 1);
  // A place past the end or on the background is refused, so undo never removes the page's
  // background.
  if (o == nullptr || o == page->background) return 0;
  OogsHideAllMarks(page->context);
  GPageRemoveObject(page, o);
  Repaint(pres, mode);
  return 1;
}

void SymRegister() {
  DrwRecordTable& t = DrwRecords();
  t.steps[DRW_STEP_SYMBOLS] = WriteSymbolsStep;
  t.readers[OSP_TAG_SYMBOL_HEADER] = ReadHeaderRecord;
  t.readers[OSP_TAG_SYMBOL_THUMB] = ReadThumbRecord;
  CmdSeamRegister(CMD_ADD_SYMBOL, SymInsertDo, SymInsertUndo, UndoBufFree);
  // The hooks are copied, changed in two places and set again, which keeps the entries other code
  // has installed.
  PresEditHooks e = PresEdit();
  e.symbolBrowse = SymBrowseDlg;
  e.symDestroy = Destroy;
  PresSetEditHooks(&e);
}

// ---- Add to Symbol Library.

namespace {

constexpr uint16_t kStrAddTitle = 149;  // "Tools Add To Symbol Library"
constexpr uint16_t kStrSymExt = 106, kStrSymType = 225;
constexpr uint32_t kLibraryNew = 27;   // information, palette, masters, thumbnails; no pages
constexpr uint32_t kLibraryAll = 31;

// Holds a record's bytes without interpreting them, so record kinds this code knows nothing about
// pass through a rewrite unchanged.
struct Record {
  uint16_t tag;
  std::vector<uint8_t> data;
};

// The selected objects of the current page, back to front, the background left out.
std::vector<OogsObject*> SelectedObjects(PresInst* pres, int* unusable) {
  std::vector<OogsObject*> out;
  *unusable = 0;
  GPage* page = pres->currentPage;
  if (page == nullptr || page->context == nullptr) return out;
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1)) {
    if (o == page->background || !OogsIsSelected(o)) continue;
    if (SymUsable(o)) out.push_back(o);
    else ++*unusable;
  }
  return out;
}

// The library's records up to its end record, with its version; 0 when it
// cannot be read whole.
int ReadRecords(const char* path, std::vector<Record>* out, uint32_t* version) {
  PresDocFile* b = nullptr;
  if (OspIOOpenFile(path, &b, version, 1) != 0) return 0;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(OSP_MAX_LOGICAL);
  } catch (const std::bad_alloc&) {
    DbgReport("Can't allocate file reading buffer");
    ToolCloseFile(b);
    return 0;
  }
  IOFile* file = ToolFileRecHandle(b);
  int ended = 0;
  for (;;) {
    uint16_t tag = 0, length = 0;
    if (uint32_t e = OspIOReadRec(file, &tag, &length, buffer.data())) {
      DbgReport("DrwRead - OspIOReadRec returned 0x%x", e);
      break;
    }
    if (tag == OSP_TAG_DOC_END) {
      ended = 1;
      break;
    }
    // The file ran out before the document's end record, so the result stays 0 and the library is
    // reported as corrupt.
    if (tag == IO_END_RECORD) break;
    // The header and the format marker are written again with the new file.
    if (tag == OSP_TAG_HEADER || tag == OSP_TAG_FORMAT9) continue;
    out->push_back(Record{tag, std::vector<uint8_t>(buffer.begin(), buffer.begin() + length)});
  }
  ToolCloseFile(b);
  if (!ended) ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
  return ended;
}

}  // namespace

namespace {

// The thumbnail header for no symbols yet, as a new library gets it.
std::vector<uint8_t> EmptyHeader() {
  std::vector<uint8_t> h(SYM_HEADER_SIZE, 0);
  OspPut16(h.data(), 1);
  OspPut32(h.data() + 12, 12);
  OspPut16(h.data() + 16, SYM_THUMB_WIDTH);
  OspPut16(h.data() + 18, SYM_THUMB_HEIGHT);
  OspPut16(h.data() + 20, 1);
  OspPut16(h.data() + 22, SYM_THUMB_BITS);
  PageBmpHeader templ{};
  PageBmpInfo(nullptr, &templ);
  for (int i = 0; i < 16; ++i) {
    h[24 + i * 3] = templ.colours[i].rgbBlue;
    h[25 + i * 3] = templ.colours[i].rgbGreen;
    h[26 + i * 3] = templ.colours[i].rgbRed;
  }
  return h;
}

// The library written whole into the binding's temporary file, which replaces
// it only once complete: a failure leaves the library as it was. The kept
// records come first, then the new page with its objects and their thumbnails
// numbered from `stored`.
int Rewrite(PresInst* pres, const char* path, const std::vector<Record>& records, uint32_t version, GPage* page,
            const std::vector<OogsObject*>& added, uint16_t stored) {
  // The format is taken from the upper half of the version: 0x00080000 gives 8 and sets the old
  // format flag, 0x00090000 gives 9 and does not. The new page is thus written in the format of
  // the records around it.
  const uint32_t flags = kLibraryAll | ((version >> 16) <= 8 ? DRW_OLD_FORMAT : 0);
  PresDocFile* b = nullptr;
  if (ToolOpenFile(path, &b, 1, nullptr) != 0) return 0;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  const DrwRecordTable& t = DrwRecords();
  if (ok) {
    IOFile* file = ToolFileRecHandle(b);
    if (t.writeBegin != nullptr) t.writeBegin(pres, flags);
    // From here e carries the first error, and each later step runs only while it is 0. The
    // closing calls below run either way, so writeBegin is matched by writeEnd and the save is
    // ended.
    uint32_t e = DrwWriteHeader(b, file, flags);
    for (size_t i = 0; e == 0 && i < records.size(); ++i)
      e = OspIOWriteRec(file, records[i].tag, static_cast<uint16_t>(records[i].data.size()), records[i].data.data());
    if (e == 0 && page != nullptr) e = DrwWritePageRecords(pres, page, file, flags);
    // With 12 symbols stored and 2 added, the new thumbnails get numbers 12 and 13. The caller has
    // checked that the sum fits in 16 bits.
    for (size_t i = 0; e == 0 && i < added.size(); ++i)
      if (!SymWriteThumbnail(pres, file, page, added[i], static_cast<uint16_t>(stored + i))) e = ERR_INSUFFICIENT_MEMORY;
    if (e == 0) e = OspIOWriteRec(file, OSP_TAG_DOC_END, 0, nullptr);
    if (e == 0) e = IOCommit(file);
    if (t.writeEnd != nullptr) t.writeEnd(pres, flags);
    ok = e == 0;
  }
  // The call stands before the test of ok so that it runs after a failure too and learns that the
  // new file must not be used.
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  return ok;
}

}  // namespace

// Writes the presentation to the path, reads the records back and rewrites the file with only
// those a library needs. The result has a symbol count of 0, ready for SymAppendToFile.
int SymCreateLibrary(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr) return 0;
  if (!DrwWriteNamedFile(pres, path, kLibraryNew)) return 0;
  // The writer puts the presentation's pages after its masters; a new library
  // holds none, and a header for no symbols in their place.
  std::vector<Record> records;
  uint32_t version = 0;
  if (!ReadRecords(path, &records, &version)) return 0;
  std::vector<Record> kept;
  kept.push_back(Record{OSP_TAG_SYMBOL_HEADER, EmptyHeader()});
  for (Record& r : records) {
    // Everything from the first page record on is left out, including the records of that page's
    // objects.
    if (r.tag == OSP_TAG_PAGE) break;
    if (r.tag != OSP_TAG_SYMBOL_HEADER && r.tag != OSP_TAG_SYMBOL_THUMB) kept.push_back(std::move(r));
  }
  return Rewrite(pres, path, kept, version, nullptr, {}, 0);
}

// Reads all records, raises the symbol count in the header, and has the file rewritten with the
// selection as one more page at the end. New symbols come after the stored ones, so existing
// numbers do not change.
int SymAppendToFile(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr || pres->currentPage == nullptr) return 0;
  std::vector<Record> records;
  uint32_t version = 0;
  if (!ReadRecords(path, &records, &version)) return 0;
  // The thumbnail header numbers the new thumbnails after the stored ones; a
  // library without one (none of its objects was usable) gets one now.
  size_t header = records.size();
  for (size_t i = 0; i < records.size() && header == records.size(); ++i)
    if (records[i].tag == OSP_TAG_SYMBOL_HEADER) header = i;
  if (header == records.size()) {
    records.insert(records.begin(), Record{OSP_TAG_SYMBOL_HEADER, EmptyHeader()});
    header = 0;
  }
  // Checked before the count at offset 2 is read and changed below.
  if (records[header].data.size() < SYM_HEADER_SIZE) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return 0;
  }
  // The selection goes onto a page of its own, as the library's new page.
  char name[GPAGE_NAME_SIZE] = "";
  if (CmdSeams().pageMakeName != nullptr) CmdSeams().pageMakeName(pres, name);
  GPage* temp = GPageCreate(pres, name);
  if (temp == nullptr) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return 0;
  }
  int unusable = 0;
  for (OogsObject* o : SelectedObjects(pres, &unusable)) GPageCopyObject(pres->currentPage, temp, o);
  // The objects are collected from the new page and not from the selection, in the order in which
  // SymObjects will later walk that page. This keeps each thumbnail number in step with its
  // object.
  std::vector<OogsObject*> added;
  if (temp->context != nullptr)
    for (OogsObject* o = OogsLastObject(temp->context); o != nullptr; o = OogsStepObject(o, 1))
      if (o != temp->background && SymUsable(o)) added.push_back(o);
  const uint16_t stored = OspGet16(records[header].data.data() + 2);
  // Added in 32 bits so that an overflow shows. With 65530 stored, 5 more are accepted and 6 are
  // refused before the file is touched.
  const uint32_t total = stored + static_cast<uint32_t>(added.size());
  int ok = 0;
  if (total > 0xFFFF) {
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
  } else {
    OspPut16(records[header].data.data() + 2, static_cast<uint16_t>(total));
    ok = Rewrite(pres, path, records, version, temp, added, stored);
  }
  // The page was only a carrier for the copies, and it is deleted whether or not the rewrite
  // succeeded.
  GPageDelete(temp);
  return ok;
}

void SymAddToLibraryCmd(PresInst* pres) {
  if (pres == nullptr || pres->viewMode != PRES_VIEW_PAGE || pres->currentContext == nullptr) return;
  int unusable = 0;
  // The selection is checked before the dialog opens, so the user is not asked for a file when
  // nothing can be added. Unusable objects among usable ones only bring a warning.
  const size_t usable = SelectedObjects(pres, &unusable).size();
  if (usable == 0) {
    ErrPush(ERR_ERROR, ERR_SYM_NONE_SELECTED);
    ErrShow();
    return;
  }
  if (unusable > 0) {
    ErrPush(ERR_WARNING, ERR_SYM_NOT_USABLE);
    ErrShow();
  }
  FileTypeList types{};
  types.enabled[0] = 1;
  LoadResStringCopy(APP_STRING_LIST, kStrSymExt, sizeof types.ext[0], types.ext[0]);
  if (types.ext[0][0] == 0) std::snprintf(types.ext[0], sizeof types.ext[0], "%s", "SYM");
  LoadResStringCopy(APP_STRING_LIST, kStrSymType, sizeof types.desc[0], types.desc[0]);
  char before[IO_PATH_SIZE] = "", path[IO_PATH_SIZE] = "";
  const bool haveDir = IOGetCurDir(before, sizeof before) == 0;
  // The dialog starts in the template folder, or in the current one if none is set. The folder in
  // use before is restored below, also when the user cancels.
  IOSetCurDir(PrefView().templateDir[0] != 0 ? PrefView().templateDir : ".");
  SymLibState* s = SymStateOf(pres);
  if (s != nullptr) std::snprintf(path, sizeof path, "%s", s->defaultName);
  uint16_t answer = 0;
  const int cancelled = s == nullptr || FileDlgSaveAs(0, 0, 1, &types, nullptr, path, &answer) != 0 || path[0] == 0;
  // The name the dialog gave stands for a file of the folder it showed.
  char full[IO_PATH_SIZE] = "";
  if (!cancelled) {
    char dir[IO_PATH_SIZE] = "";
    // A relative name is completed while the dialog's folder is still the current one. After the
    // old folder is restored, the same name would point somewhere else.
    if (!SymIsAbsolute(path) && IOGetCurDir(dir, sizeof dir) == 0 && IOAppendPath(dir, path) == 0)
      std::snprintf(full, sizeof full, "%s", dir);
    else
      std::snprintf(full, sizeof full, "%s", path);
  }
  if (haveDir) IOSetCurDir(before);
  if (cancelled) return;
  BusyBegin();
  int isDirectory = 0;
  int ok = 1;
  // A path that cannot be found gets a new empty library first. Appending then works the same way
  // for new and existing libraries.
  if (IOCheckPath(full, &isDirectory) != 0) ok = SymCreateLibrary(pres, full);
  ok = ok && SymAppendToFile(pres, full);
  // Here s cannot be null, because a missing state counts as cancelled above.
  if (ok) s->changed = 1;
  BusyEnd();
  if (!ok) ErrShow();
}
