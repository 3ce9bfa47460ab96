// Pages and objects written to and read from native files. A load reads into
// new page lists and puts them in place only when the whole file was read, so
// a damaged file leaves the presentation as it was.
#include "pres/presfile.h"
#include "pres/show.h"
#include "pres/ttextblk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "files/drwfile.h"
#include "files/filecmd.h"
#include "files/filedlg.h"
#include "files/tool.h"
#include "graphics/pbc.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/drawwnd.h"
#include "pres/outdev.h"
#include "pres/pagebmp.h"
#include "pres/pageops.h"
#include "pres/presedit.h"
#include "text/te.h"

namespace {

constexpr uint8_t kTypeGroup = 9;
constexpr uint8_t kTypeText = 14;
constexpr uint8_t kTypeImage = 17;
constexpr int kPageRecord = 100;
constexpr uint16_t kPieceSize = 4096;
constexpr uint16_t kLooksheetIndicator = 8915;

uint32_t NoMemory() {
  ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
  return ERR_INSUFFICIENT_MEMORY;
}

// Colour numbers of the older format: the palette's owner renumbers them while
// an older file is read or written; without it numbers stay as they are.
uint32_t ColourIn(PresInst* pres, uint32_t index) {
  const DrwRecordTable& t = DrwRecords();
  return pres->palOldMap != nullptr && t.mapColourIn != nullptr ? t.mapColourIn(pres, index) : index;
}
uint32_t ColourOut(PresInst* pres, uint32_t index) {
  const DrwRecordTable& t = DrwRecords();
  return pres->palOldMap != nullptr && t.mapColourOut != nullptr ? t.mapColourOut(pres, index) : index;
}

bool Saved(uint8_t type) { return type == 2 || (type >= 13 && type <= 17); }

uint32_t WriteProperties(IOFile* file, const ObjPropNode* list) {
  for (const ObjPropNode* n = list; n != nullptr; n = n->next) {
    uint8_t rec[6];
    OspPut16(rec, static_cast<uint16_t>(n->tag));
    OspPut32(rec + 2, static_cast<uint32_t>(n->value));
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_PROPERTY, sizeof rec, rec)) return e;
  }
  return 0;
}

// Pixel data in pieces of whole rows of at most 4096 bytes; a row longer than
// that is cut into pieces of 4096 bytes, which the reader joins the same way.
uint32_t DrwWriteImageBits(OogsContext* context, OogsObject* image, IOFile* file) {
  uint32_t stride = 0, rows = 0;
  ImageObjGetDims(context, image, &stride, &rows);
  if (stride > 0 && rows > 0) {
    const uint32_t total = stride * rows;
    const uint32_t piece = stride <= kPieceSize ? kPieceSize / stride * stride : kPieceSize;
    std::vector<uint8_t> buffer(kPieceSize);
    for (uint32_t at = 0; at < total; at += piece) {
      const uint32_t n = std::min(piece, total - at);
      if (!ImageObjReadBits(context, image, at, n, buffer.data())) std::memset(buffer.data(), 0, n);
      if (uint32_t e = OspIOWriteRec(file, OSP_TAG_PIXELS, static_cast<uint16_t>(n), buffer.data())) return e;
    }
  }
  return OspIOWriteRec(file, OSP_TAG_PIXELS_END, 0, nullptr);
}

// The object the user must shorten, for the message of a save that cannot write it:
// its kind, the start of a text, and its page.
std::string DescribeObject(PresInst* pres, GPage* page, OogsObject* object) {
  std::string what;
  switch (object->type) {
    case kTypeText: {
      what = "The text";
      std::vector<char> text(static_cast<size_t>(std::max<OogsLong>(TextObjTextSize(object, 0), 0)) + 1, 0);
      TextObjGetText(object, text.data(), 0);
      std::string start(text.data(), strnlen(text.data(), 24));
      for (char& c : start)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
      if (!start.empty()) what += " \"" + start + (std::strlen(text.data()) > start.size() ? "...\"" : "\"");
      break;
    }
    case 13: what = "The line or shape"; break;
    case kTypeImage: what = "The picture"; break;
    default: what = "An object"; break;
  }
  const bool master = pres->masters != nullptr && GPageListIndexOf(pres->masters, page) > 0;
  what += master ? " on Looksheet \"" : " on page \"";
  return what + page->name + "\".";
}

// A record the file cannot hold fails the save (nothing of it is left out quietly).
uint32_t TooLarge(PresInst* pres, GPage* page, OogsObject* object) {
  const std::string what = DescribeObject(pres, page, object);
  ErrPush1(ERR_ERROR, ERR_OSP_TOO_LARGE, what.c_str());
  return static_cast<uint32_t>(-1);
}

uint32_t DrwWriteObject(PresInst* pres, GPage* page, OogsObject* object, IOFile* file, uint32_t flags) {
  OogsContext* context = page->context;
  const DrwRecordTable& t = DrwRecords();
  for (DrwObjectWriter other : {t.chartObject, t.metafileObject}) {
    int written = 0;
    if (other == nullptr) continue;
    if (uint32_t e = other(pres, page, object, file, flags, &written)) return e;
    if (written) return 0;
  }
  const ObjPropNode* properties = ObjPropList(object);
  if (object->type == kTypeGroup) {
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_GROUP_BEGIN, 0, nullptr)) return e;
    if (uint32_t e = WriteProperties(file, properties)) return e;
    for (OogsObject* c = GroupLastChild(object); c != nullptr; c = GroupPrevChild(c))
      if (uint32_t e = DrwWriteObject(pres, page, c, file, flags)) return e;
    return OspIOWriteRec(file, OSP_TAG_GROUP_END, 0, nullptr);
  }
  if (Saved(object->type)) {
    const uint32_t size = OogsSavedSize(object);
    if (size == 0) return 0;  // the class saves nothing, not even its properties
    // Most records are small and go through a buffer on the stack; one record
    // buffer serves every larger object of the save (a class's record is
    // written before the next object is asked for its own).
    static std::vector<uint8_t> large;
    uint8_t small[256];
    uint8_t* record = small;
    if (size <= 64) {
      std::memset(small, 0, 64);  // a fixed size clears in a few stores, without a call
    } else if (size <= sizeof small) {
      std::memset(small, 0, size);
    } else {
      large.assign(size, 0);
      record = large.data();
    }
    OogsLong length = OogsSaveObject(object, record);
    // A text answers the length it wrote (0: its lengths do not fit their fields);
    // every other class fills what it asked for.
    if (object->type == kTypeText) {
      if (length <= 0 || static_cast<uint32_t>(length) > size) return TooLarge(pres, page, object);
    } else {
      length = size;
    }
    if (static_cast<uint32_t>(length) > OSP_MAX_LOGICAL) return TooLarge(pres, page, object);
    if (uint32_t e = OspIOWriteRec(file, static_cast<uint16_t>(OSP_TAG_OBJECT_BASE + object->type),
                                   static_cast<uint16_t>(length), record))
      return e;
    if (object->type == kTypeImage)
      if (uint32_t e = DrwWriteImageBits(context, object, file)) return e;
  }
  return WriteProperties(file, properties);
}

// A page's name in the 80-byte field of its page and image records: the name
// and zeros after it, so no bytes of an earlier, longer name reach the file.
void PutPageName(uint8_t* field, const GPage* page) {
  std::memcpy(field, page->name, std::min<size_t>(std::strlen(page->name), 79));
}

uint32_t DrwWritePage(PresInst* pres, GPage* page, uint16_t tag, IOFile* file, uint32_t flags) {
  uint8_t rec[kPageRecord] = {};
  const int master = page->master != nullptr ? GPageListIndexOf(pres->masters, page->master) : 0;
  OspPut16(rec + 2, master > 0 ? static_cast<uint16_t>(master) : 0xFFFF);
  PutPageName(rec + 4, page);
  OspPut32(rec + 84, ColourOut(pres, page->colour1));
  OspPut32(rec + 88, ColourOut(pres, page->colour2));
  OspPut32(rec + 92, page->pattern);
  OspPut16(rec + 96, page->flags);
  OspPut16(rec + 98, static_cast<uint16_t>(page->effect));
  if (uint32_t e = OspIOWriteRec(file, tag, kPageRecord, rec)) return e;
  if (page->context == nullptr) return 0;
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1)) {
    if (o == page->background) continue;
    if (uint32_t e = DrwWriteObject(pres, page, o, file, flags)) return e;
  }
  return 0;
}

uint32_t WriteList(PresInst* pres, GPageList* list, uint16_t tag, IOFile* file, uint32_t flags) {
  const int n = GPageListCount(list);
  for (int i = 1; i <= n; ++i)
    if (uint32_t e = DrwWritePage(pres, GPageListNth(list, i), tag, file, flags)) return e;
  return 0;
}

uint32_t WriteMasters(PresInst* pres, IOFile* file, uint32_t flags) {
  return WriteList(pres, pres->masters, OSP_TAG_MASTER, file, flags);
}
uint32_t WritePages(PresInst* pres, IOFile* file, uint32_t flags) {
  return WriteList(pres, pres->pages, OSP_TAG_PAGE, file, flags);
}

// Page images of one list: a header record, then one record per page that has a
// current image (or every page when forced, rendering missing images).
constexpr uint16_t kImagesHeader = 72;

uint32_t DrwWritePageImages(PresInst* pres, IOFile* file, GPageList* list, bool masters, bool force) {
  const int n = GPageListCount(list);
  PageBmpHeader bmp;
  PageBmpInfo(pres, &bmp);
  uint8_t head[kImagesHeader] = {};
  OspPut16(head, static_cast<uint16_t>(n));
  OspPut16(head + 2, 2);
  OspPut32(head + 4, static_cast<uint32_t>(PageImagesXPelsPerMeter()));
  OspPut32(head + 8, static_cast<uint32_t>(PageImagesYPelsPerMeter()));
  OspPut32(head + 12, 12);
  OspPut16(head + 16, static_cast<uint16_t>(bmp.info.biWidth));
  OspPut16(head + 18, static_cast<uint16_t>(bmp.info.biHeight));
  OspPut16(head + 20, bmp.info.biPlanes);
  OspPut16(head + 22, bmp.info.biBitCount);
  for (int i = 0; i < 16; ++i) {
    head[24 + 3 * i] = bmp.colours[i].rgbBlue;
    head[25 + 3 * i] = bmp.colours[i].rgbGreen;
    head[26 + 3 * i] = bmp.colours[i].rgbRed;
  }
  if (uint32_t e = OspIOWriteRec(file, masters ? OSP_TAG_MASTER_IMAGES : OSP_TAG_PAGE_IMAGES, kImagesHeader, head))
    return e;
  std::vector<uint8_t> rec;
  for (int p = 0; p < n; ++p) {
    GPage* page = GPageListNth(list, p + 1);
    int16_t hasBits = 0;
    PageBmpQuery(page, &hasBits, nullptr);
    if (!hasBits && !force) continue;
    uint32_t size = 0;
    uint8_t* bits = nullptr;
    if (!PageBmpGetBits(page, &size, &bits) || size == 0) continue;
    if (size + PAGEBMP_RECORD_HEAD > OSP_MAX_LOGICAL) continue;  // cannot be one record
    rec.assign(PAGEBMP_RECORD_HEAD + size, 0);
    OspPut16(rec.data(), static_cast<uint16_t>(p));
    PutPageName(rec.data() + 4, page);
    std::memcpy(rec.data() + PAGEBMP_RECORD_HEAD, bits, size);
    if (uint32_t e = OspIOWriteRec(file, masters ? OSP_TAG_MASTER_IMAGE : OSP_TAG_PAGE_IMAGE,
                                   static_cast<uint16_t>(rec.size()), rec.data()))
      return e;
  }
  return 0;
}

uint32_t WriteAllPageImages(PresInst* pres, IOFile* file, uint32_t flags) {
  if (flags & DRW_PAGES)
    if (uint32_t e = DrwWritePageImages(pres, file, pres->pages, false, (flags & DRW_ALL_PAGE_IMAGES) != 0)) return e;
  if (flags & DRW_MASTERS)
    if (uint32_t e = DrwWritePageImages(pres, file, pres->masters, true, (flags & DRW_ALL_MASTER_IMAGES) != 0)) return e;
  return 0;
}

// Records 29 and 30: the text engine's numbered attributes, each entry's font
// colour renumbered for the file. The numbering lasts until the pages were
// written (the text objects refer to it) and ends in EndWrite.
uint32_t DrwWriteFontTable(PresInst* pres, IOFile* file, uint32_t) {
  if (pres->textEngine == nullptr) return 0;
  const uint16_t count = TeAttrTableBeginSave(pres->textEngine);
  uint8_t head[2];
  OspPut16(head, count);
  if (uint32_t e = OspIOWriteRec(file, OSP_TAG_TEXT_ATTR_COUNT, sizeof head, head)) return e;
  std::vector<char> entry;
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t size = TeAttrTableEntrySize(pres->textEngine, i);
    if (size + 2 > OSP_MAX_LOGICAL) return NoMemory();
    entry.assign(size + 1, 0);
    TeAttrTableWriteEntry(pres->textEngine, i, entry.data());
    std::string text = DrwMapFontColor(pres, entry.data(), std::strlen(entry.data()), ColourOut);
    if (text.size() + 2 > OSP_MAX_LOGICAL) return NoMemory();
    std::vector<uint8_t> rec(text.size() + 2);
    OspPut16(rec.data(), i);
    std::memcpy(rec.data() + 2, text.data(), text.size());
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_TEXT_ATTR, static_cast<uint16_t>(rec.size()), rec.data())) return e;
  }
  return 0;
}

// The object engine writes the saved form of the older format while an older
// file is written; the numbering of text attributes and the older palette's
// renumbering end with the write, whether it succeeded or not.
void BeginWrite(PresInst* pres, uint32_t flags) {
  if (pres->view != nullptr) OogsSetViewAttr(pres->view, VA_ATTR43, (flags & DRW_OLD_FORMAT) ? 0 : 1);
}

void EndWrite(PresInst* pres, uint32_t) {
  if (pres->textEngine != nullptr) TeAttrTableEndSave(pres->textEngine);
  if (pres->view != nullptr) OogsSetViewAttr(pres->view, VA_ATTR43, 1);
  if (pres->palOldMap != nullptr) {
    pres->palOldMap = nullptr;
    if (pres->view != nullptr) OogsSetViewAttr(pres->view, VA_COLORMAP, 0);
  }
}

// ---- Reading.

struct ReadOwner {
  GPageList* pages = nullptr;
  GPageList* masters = nullptr;
  GPage* page = nullptr;
  OogsObject* last = nullptr;
  std::vector<OogsObject*> groups;
  std::vector<std::pair<GPage*, int16_t>> masterNumbers;
  OogsObject* image = nullptr;
  uint32_t imageOffset = 0;
  uint32_t imageSize = 0;
  bool textAttrs = false;                  // record 29 opened the numbered text attributes
  // The names of the pages read so far (upper case) and, for each stem that had to
  // number a repeated name, the first number not yet known to be taken: a file of
  // many pages of one name opens in time linear in its pages.
  std::unordered_set<std::string> pageNames;
  std::unordered_map<std::string, int> nextNumber;
  bool pageNamesTaken = false;
  // A record the read skipped as damaged (a page, an object, a property, pixels
  // or a group end it could not use): the file opens with the rest and says so.
  bool damaged = false;
  std::vector<std::vector<char>> deferred;  // version-8 entries waiting for the palette (with their numbers)
  // Page images kept until the pages are in place: [0] pages, [1] masters.
  struct KeptImages {
    bool accepted = false;
    PageBmpHeader header{};
    std::vector<std::vector<uint8_t>> images;
  } kept[2];
};

ReadOwner* Owner(DrwReadState* s) { return static_cast<ReadOwner*>(s->owner); }

uint32_t Join(ReadOwner* o, OogsObject* object) {
  object->clientValue = 0;
  if (!o->groups.empty() && GroupAddChild(o->groups.back(), object) != 0) return NoMemory();
  o->last = object;
  return 0;
}

std::string NameKey(const char* name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// A page name met twice in the list gets its stem (the name without its
// trailing digits, or the list's default stem) and the first free number.
void MakeUniqueName(PresInst* pres, GPageList* list, GPage* page, ReadOwner* o) {
  std::unordered_set<std::string>& used = o->pageNames;
  if (!o->pageNamesTaken) {  // pages the list held before this read
    o->pageNamesTaken = true;
    const int count = GPageListCount(list);
    GPage* p = count > 0 ? GPageListNth(list, 1) : nullptr;
    for (int i = 1; i <= count && p != nullptr; ++i, p = p->next)
      if (p != page) used.insert(NameKey(p->name));
  }
  if (page->name[0] != 0 && used.insert(NameKey(page->name)).second) return;
  char stem[GPAGE_NAME_SIZE];
  std::snprintf(stem, sizeof stem, "%s", page->name);
  for (size_t n = std::strlen(stem); n > 0 && stem[n - 1] >= '0' && stem[n - 1] <= '9'; --n) stem[n - 1] = 0;
  if (stem[0] == 0) {
    LoadResStringCopy(APP_STRING_LIST, list == pres->masters ? 19 : 18, sizeof stem - 2, stem);
    if (stem[0] == 0) std::snprintf(stem, sizeof stem, "%s", list == pres->masters ? "Looksheet" : "Page");
    std::strncat(stem, " ", sizeof stem - std::strlen(stem) - 1);
  }
  // Names are only added while a file is read, so a number found taken stays taken.
  int& first = o->nextNumber.try_emplace(NameKey(stem), 1).first->second;
  for (int n = first; n < 100000; ++n) {
    char name[GPAGE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%.70s%d", stem, n);
    if (used.insert(NameKey(name)).second) {
      std::memcpy(page->name, name, sizeof name);
      first = n + 1;
      return;
    }
  }
}

void* CurrentPage(DrwReadState* s) { return Owner(s)->page; }

uint32_t JoinObject(DrwReadState* s, void* object) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || object == nullptr) return 0;
  return Join(o, static_cast<OogsObject*>(object));
}

// What follows a page record that is not read belongs to no page.
void EndPage(DrwReadState* s) {
  ReadOwner* o = Owner(s);
  o->page = nullptr;
  o->last = nullptr;
  o->groups.clear();
  o->image = nullptr;
}

void ReadBegin(DrwReadState* s) {
  s->currentPage = CurrentPage;
  s->joinObject = JoinObject;
  s->endPage = EndPage;
}

uint32_t DrwReadPage(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  o->page = nullptr;
  o->last = nullptr;
  o->groups.clear();
  o->image = nullptr;
  if (length < 98) {
    o->damaged = true;
    return 0;  // the page is skipped; its objects find no page
  }
  char name[GPAGE_NAME_SIZE];
  std::memcpy(name, data + 4, GPAGE_NAME_SIZE);
  name[GPAGE_NAME_SIZE - 1] = 0;
  for (size_t n = std::strlen(name); n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t'); --n) name[n - 1] = 0;
  GPage* page = GPageCreate(s->pres, name);
  GPageList* list = tag == OSP_TAG_PAGE ? o->pages : o->masters;
  if (page == nullptr || !GPageListInsert(list, GPageListCount(list) + 1, page)) {
    GPageDelete(page);
    return NoMemory();
  }
  if (tag == OSP_TAG_PAGE) MakeUniqueName(s->pres, list, page, o);
  page->colour1 = ColourIn(s->pres, OspGet32(data + 84));
  page->colour2 = ColourIn(s->pres, OspGet32(data + 88));
  page->pattern = OspGet32(data + 92);
  page->flags = length >= kPageRecord ? OspGet16(data + 96) : 0;
  page->effect = length >= kPageRecord ? static_cast<int16_t>(OspGet16(data + 98)) : -1;
  o->masterNumbers.emplace_back(page, static_cast<int16_t>(OspGet16(data + 2)));
  o->page = page;
  return 0;
}

// Files of format 9.0 and older drew bullets in the font colour: the bullet
// colour of every style, and of every paragraph with a font colour of its
// own, takes that colour.
void BulletsTakeFontColour(OogsObject* text) {
  TeBlock* block = TextObjBlock(text);
  if (block == nullptr) return;
  for (TeStyle* style = TeStyleFind(block, ""); style != nullptr; style = TeStyleNext(style)) {
    TeAttrSet got{};
    TeStyleGetAttributes(style, &got);
    TeAttrSet set{};
    set.entries[TE_BULLETCOLOR] = {got.entries[TE_FONTCOLOR].value, TE_STATE_SET};
    TeStyleSetAttributes(style, &set);
  }
  TeBlockSaveSelection(block);
  // One step a paragraph: never more steps than the text has characters.
  uint32_t steps = TeBlockTextSize(block) + 1;
  for (uint16_t ok = TeBlockSelectUnit(block, 5, 1, 1); ok && steps > 0; ok = TeBlockSelectUnit(block, 5, 4, 1), --steps) {
    TeAttrSet got{};
    TeBlockGetRunAttributes(block, 0, &got);
    if (got.entries[TE_FONTCOLOR].state != TE_STATE_LOCAL) continue;
    TeAttrSet set{};
    set.entries[TE_BULLETCOLOR] = {got.entries[TE_FONTCOLOR].value, TE_STATE_SET};
    TeBlockApplyAttributes(block, 5, &set);
  }
  TeBlockRestoreSelection(block);
}

uint32_t ReadObject(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->page->context == nullptr) return 0;
  OogsObject* object = OogsLoadObject(o->page->context, data, length, s->format9);
  if (object == nullptr) {
    DWORD id = 0;
    const int n = ErrCount(0, nullptr, nullptr);
    if (n > 0) ErrCount(n - 1, nullptr, &id);
    if (id == ERR_NOMEMORY) return NoMemory();
    o->damaged = true;  // an object that does not load is dropped, and the file says so
    return 0;
  }
  if (uint32_t e = Join(o, object)) return e;
  if (tag == OSP_TAG_OBJECT_BASE + kTypeText && s->version < OSP_VERSION_9) BulletsTakeFontColour(object);
  if (tag == OSP_TAG_OBJECT_BASE + kTypeImage) {
    uint32_t stride = 0, rows = 0;
    ImageObjGetDims(o->page->context, object, &stride, &rows);
    o->image = object;
    o->imageOffset = 0;
    o->imageSize = stride * rows;
  }
  return 0;
}

uint32_t ReadPixels(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->image == nullptr) return 0;
  if (tag == OSP_TAG_PIXELS_END) {
    o->image = nullptr;
    return 0;
  }
  // Never past the image's own size, whatever the file claims.
  const uint32_t n = o->imageOffset < o->imageSize ? std::min<uint32_t>(length, o->imageSize - o->imageOffset) : 0;
  if (n > 0) ImageObjWriteBits(o->image, o->imageOffset, n, data);
  if (n < length) o->damaged = true;  // pixels past the picture's own size
  o->imageOffset += length;
  return 0;
}

// A property of the object just read. Property 1 marks an object that was a
// placeholder's when it was saved: the object keeps the mark as its attribute
// and the property's value starts again from 0.
uint32_t ReadProperty(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->last == nullptr) return 0;
  if (length < 6) {
    o->damaged = true;
    return 0;
  }
  // A chart's record is made by the chart code from its own records; a property
  // record naming one would hand a stray number to the chart code as a chart.
  // The same holds for a metafile's attributes, which its own records make.
  if (static_cast<int16_t>(OspGet16(data)) == PROP_CHART || static_cast<int16_t>(OspGet16(data)) == PROP_METAFILE)
    return 0;
  if (!ObjPropSet(o->page, o->last, static_cast<int16_t>(OspGet16(data)), OspGet32(data + 2))) return NoMemory();
  if (ObjPropHas(o->last, 1)) {
    OogsSetAttr(o->last, ATTR_HANDLESTYLE, 1);
    ObjPropSet(o->page, o->last, 1, 0);
  }
  return 0;
}

uint32_t ReadGroupBegin(DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->page->context == nullptr) return 0;
  OogsObject* g = GroupCreate(o->page->context);
  if (g == nullptr) return NoMemory();
  if (uint32_t e = Join(o, g)) return e;
  o->groups.push_back(g);
  return 0;
}

uint32_t ReadGroupEnd(DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr) return 0;
  if (o->groups.empty()) {
    o->damaged = true;
    return 0;
  }
  o->last = o->groups.back();
  o->groups.pop_back();
  return 0;
}

// ---- Numbered text attributes.

uint32_t DefineTextAttr(PresInst* pres, uint16_t index, const char* text, size_t length) {
  if (!TeAttrTableDefine(pres->textEngine, index, static_cast<uint32_t>(length), text)) return NoMemory();
  return 0;
}

uint32_t ReadTextAttrCount(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->textAttrs) TeAttrTableEndLoad(s->pres->textEngine);  // a second table replaces the first
  o->textAttrs = false;
  if (!TeAttrTableBeginLoad(s->pres->textEngine, length >= 2 ? OspGet16(data) : 0)) return NoMemory();
  o->textAttrs = true;
  return 0;
}

uint32_t ReadTextAttr(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (!o->textAttrs || length < 2) return 0;
  const uint16_t index = OspGet16(data);
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t n = length - 2u;
  if ((s->version >> 16) <= 8) {
    // Older files number their colours by the palette that follows: until it
    // was met the entry waits, then its font colour is renumbered. Without a
    // palette reader no renumbering can come, and the entry counts as it is.
    if (s->pres->palOldMap == nullptr && DrwRecords().readers[OSP_TAG_PALETTE] != nullptr) {
      std::vector<char> entry(data, data + length);
      o->deferred.push_back(std::move(entry));
      return 0;
    }
    std::string mapped = DrwMapFontColor(s->pres, text, n, ColourIn);
    return DefineTextAttr(s->pres, index, mapped.data(), mapped.size());
  }
  return DefineTextAttr(s->pres, index, text, n);
}

uint32_t AfterPalette(DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
  ReadOwner* o = Owner(s);
  uint32_t e = 0;
  for (auto it = o->deferred.rbegin(); it != o->deferred.rend() && e == 0; ++it) {
    const std::vector<char>& entry = *it;
    const uint16_t index = OspGet16(reinterpret_cast<const uint8_t*>(entry.data()));
    std::string mapped = DrwMapFontColor(s->pres, entry.data() + 2, entry.size() - 2, ColourIn);
    e = DefineTextAttr(s->pres, index, mapped.data(), mapped.size());
  }
  o->deferred.clear();
  return e;
}

// ---- Page images.

uint32_t ReadImagesHeader(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner::KeptImages& k = Owner(s)->kept[tag == OSP_TAG_MASTER_IMAGES ? 1 : 0];
  k = ReadOwner::KeptImages{};
  PageImagesInit();
  if (length < kImagesHeader || OspGet16(data + 2) != 2 ||
      static_cast<int32_t>(OspGet32(data + 4)) != PageImagesXPelsPerMeter() ||
      static_cast<int32_t>(OspGet32(data + 8)) != PageImagesYPelsPerMeter())
    return 0;  // images of another display are left out
  PageBmpInfo(s->pres, &k.header);
  k.header.info.biWidth = OspGet16(data + 16);
  k.header.info.biHeight = OspGet16(data + 18);
  for (int i = 0; i < 16; ++i) {
    k.header.colours[i].rgbBlue = data[24 + 3 * i];
    k.header.colours[i].rgbGreen = data[25 + 3 * i];
    k.header.colours[i].rgbRed = data[26 + 3 * i];
  }
  k.images.resize(OspGet16(data));
  k.accepted = true;
  return 0;
}

uint32_t ReadImage(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner::KeptImages& k = Owner(s)->kept[tag == OSP_TAG_MASTER_IMAGE ? 1 : 0];
  if (!k.accepted || length < 2) return 0;
  const uint16_t at = OspGet16(data);
  if (at >= k.images.size()) return 0;
  k.images[at].assign(data, data + length);
  return 0;
}

// Gives the kept images to the pages read, by their positions in the file.
void InstallImages(PresInst* pres, ReadOwner* o) {
  const std::pair<int, GPageList*> lists[] = {{0, pres->pages}, {1, pres->masters}};
  for (auto [i, list] : lists) {
    ReadOwner::KeptImages& k = o->kept[i];
    for (size_t at = 0; at < k.images.size(); ++at) {
      GPage* page = GPageListNth(list, static_cast<int>(at) + 1);
      if (page != nullptr && !k.images[at].empty())
        PageBmpLoad(pres, page, &k.header, k.images[at].data(), static_cast<uint32_t>(k.images[at].size()));
    }
    k = ReadOwner::KeptImages{};
  }
}

uint32_t ReadEnd(DrwReadState* s, uint32_t result) {
  ReadOwner* o = Owner(s);
  if (result == 0 && !o->groups.empty()) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    result = ERR_OSP_CORRUPT;
  }
  if (o->textAttrs) TeAttrTableEndLoad(s->pres->textEngine);
  o->textAttrs = false;
  o->deferred.clear();
  o->image = nullptr;
  // The older palette's renumbering lasts only while its file is read.
  s->pres->palOldMap = nullptr;
  if (s->pres->view != nullptr) OogsSetViewAttr(s->pres->view, VA_COLORMAP, 0);
  return result;
}

void DropList(GPageList* list) {
  if (list != nullptr) GPageListFree(list);
}

// Every list keeps at least one page: an empty one gets a page of the default name.
bool FillEmpty(PresInst* pres, GPageList* list) {
  if (GPageListCount(list) > 0) return true;
  char name[GPAGE_NAME_SIZE];
  GPageDefaultName(pres, list, name);
  GPage* page = GPageCreate(pres, name);
  if (page == nullptr || !GPageListInsert(list, 1, page)) {
    GPageDelete(page);
    return false;
  }
  list->current = page;
  return true;
}

// The current page's context leaves the page view before its list changes.
void LeaveCurrentPage(PresInst* pres) {
  if (pres->currentContext != nullptr) {
    OogsDetachWindow(pres->currentContext);
    GPageUnlock(pres->currentPage);
  }
  pres->currentPage = nullptr;
  pres->currentContext = nullptr;
}

// The Looksheet set's masters take the place of the old ones: each page keeps
// the new master of its old master's name. Pages that would lose their master
// are counted first and the user is asked; 0 when the user said No.
int RelinkMasters(PresInst* pres, GPageList* fresh) {
  const int oldCount = GPageListCount(pres->masters);
  const int freshCount = GPageListCount(fresh);
  std::vector<GPage*> namesake(static_cast<size_t>(oldCount) + 1, nullptr);
  for (int i = 1; i <= oldCount; ++i) {
    char name[GPAGE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", GPageListNth(pres->masters, i)->name);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int j = 1; j <= freshCount && namesake[i] == nullptr; ++j) {
      char other[GPAGE_NAME_SIZE];
      std::snprintf(other, sizeof other, "%s", GPageListNth(fresh, j)->name);
      for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (std::strcmp(name, other) == 0) namesake[i] = GPageListNth(fresh, j);
    }
  }
  const int pageCount = GPageListCount(pres->pages);
  int orphans = 0;
  for (int i = 1; i <= pageCount; ++i) {
    const int m = GPageListIndexOf(pres->masters, GPageListNth(pres->pages, i)->master);
    if (m > 0 && namesake[m] == nullptr) ++orphans;
  }
  if (orphans != 0) {
    char format[256] = "", text[300] = "", caption[80] = "";
    LoadResStringCopy(APP_STRING_LIST, 62, sizeof format, format);
    LoadResStringCopy(APP_STRING_LIST, 63, sizeof caption, caption);
    if (format[0] == 0)
      std::snprintf(format, sizeof format, "%s",
                    "If you continue, %d of your presentation page(s) will no longer have Looksheet(s) assigned.  "
                    "Continue?");
    std::snprintf(text, sizeof text, format, orphans);
    if (MessageBox(App().frame, text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  }
  for (int i = 1; i <= pageCount; ++i) {
    GPage* page = GPageListNth(pres->pages, i);
    const int m = GPageListIndexOf(pres->masters, page->master);
    GPageSetMaster(page, m > 0 ? namesake[m] : nullptr);
    PageBmpDrop(page);  // drawn on another master
  }
  return 1;
}

}  // namespace

int DrwFileKind(PresInst* pres, const char* path) {
  char title[IO_PATH_SIZE] = "";
  if ((path == nullptr || path[0] == 0) && pres != nullptr && pres->hwndPres != 0)
    GetWindowText(pres->hwndPres, title, sizeof title);
  return DrwKindOfName(path != nullptr && path[0] != 0 ? path : title);
}

int DrwApplyPresInfo(PresInst* pres, const uint8_t* info, int present, uint32_t flags) {
  if (!FillEmpty(pres, pres->pages) || !FillEmpty(pres, pres->masters)) return 0;
  if (present && info != nullptr) {
    pres->shownList = OspGet16(info + 310) == 1 ? pres->pages : pres->masters;
    for (auto [list, at] : {std::pair{pres->pages, 312}, std::pair{pres->masters, 314}}) {
      const int n = std::max(1, std::min<int>(OspGet16(info + at), GPageListCount(list)));
      list->current = GPageListNth(list, n);
    }
    std::memcpy(pres->lookSheetPath, info + 364, sizeof pres->lookSheetPath - 1);
    pres->lookSheetPath[sizeof pres->lookSheetPath - 1] = 0;
    const int kind = info[620];
    pres->exportKind = static_cast<int16_t>(kind == 0 || kind > 4 ? 3 : kind);
  } else {
    pres->shownList = pres->pages;
    pres->pages->current = GPageListNth(pres->pages, 1);
    pres->masters->current = GPageListNth(pres->masters, 1);
    pres->lookSheetPath[0] = 0;
    pres->exportKind = 3;
  }
  GPageMakeCurrent(pres, pres->shownList->current);
  if (pres->pbc != nullptr) PBCSetOption(pres->pbc, 3, 0);  // no palette output mode without a palette
  if (!present || info == nullptr) return 1;
  RECT r{};
  r.left = static_cast<int16_t>(OspGet32(info + 282));
  r.bottom = static_cast<int16_t>(OspGet32(info + 286));
  r.right = static_cast<int16_t>(OspGet32(info + 290));
  r.top = static_cast<int16_t>(OspGet32(info + 294));
  pres->pageRect = r;
  if (UnitsGrid* g = pres->unitsGrid) {
    const uint8_t* u = info + 318;
    g->showRuler = static_cast<int16_t>(OspGet16(u));
    g->displayGrid = static_cast<int16_t>(OspGet16(u + 8));
    g->snapToGrid = static_cast<int16_t>(OspGet16(u + 10));
    g->gridX = OspGet32(u + 12);
    g->gridY = OspGet32(u + 16);
    const int16_t unit = static_cast<int16_t>(OspGet16(u + 20));
    g->unit = unit >= 0 && unit <= 4 ? unit : 0;
  }
  GPageRebuildMasterImages(pres);
  if (flags & DRW_PAGES) {
    ViewState whole = pres->viewState;
    whole.fit = 1;
    DrawWndApplyView(pres, &whole);
  }
  PresEdit().unitsGridApplyView(pres);
  const int16_t mode = static_cast<int16_t>(OspGet16(info));
  PresSetViewMode(pres, mode >= PRES_VIEW_PAGE && mode <= PRES_VIEW_SORTER ? mode : PRES_VIEW_PAGE);
  if (pres->view != nullptr) {
    const int t = pres->currentTool;
    const bool plain = t == 0 || t == 1 || t == 2 || t == 4 || t == 13 || t == 16;
    OogsSetViewAttr(pres->view, VA_CROSSHAIR,
                    !plain && pres->unitsGrid != nullptr && pres->unitsGrid->bigCrosshair != 0 ? 1 : 0);
  }
  PresShowPageStatus(pres);
  StatusShowSelection(pres);
  if (pres->showExport != nullptr) std::memcpy(pres->showExport, info + 344, 10);
  SSSetSettings(pres, info + 354);
  PresInvalidatePage(pres);
  return 1;
}

int DrwReadFile(PresInst* pres, IOFile* file, uint32_t version, const char* path, uint16_t command, uint16_t load) {
  if (pres == nullptr || file == nullptr) return 0;
  BusyBegin();
  int kind = DrwFileKind(pres, path);
  if (load && kind == DRW_KIND_MAS) kind = DRW_KIND_PRE;
  if (!load) kind = DRW_KIND_MAS;
  const DrwRecordTable& t = DrwRecords();
  std::vector<uint8_t> info(OSP_PRESINFO_SIZE, 0);
  ReadOwner owner;
  uint32_t flags = DrwReadFlags(kind);
  if (kind == DRW_KIND_MAS) flags = 0x0AA;
  const bool full = kind != DRW_KIND_MAS && kind != DRW_KIND_PAL;
  // What is read goes into new lists; the presentation's own stay as they
  // were until the whole file was read.
  if (kind != DRW_KIND_PAL) {
    owner.pages = GPageListCreate(pres);
    owner.masters = GPageListCreate(pres);
    if (owner.pages == nullptr || owner.masters == nullptr) {
      DropList(owner.pages);
      DropList(owner.masters);
      NoMemory();
      BusyEnd();
      return 0;
    }
  }
  void* kept = t.keepState != nullptr ? t.keepState(pres) : nullptr;
  // A Looksheet set brings its paper's orientation and its page space; the
  // presentation's own are kept until the set is taken.
  DevRec* dev = Dev(pres);
  const uint16_t keptChoice = dev != nullptr ? dev->orientationChoice : 0;
  const uint16_t keptOrientation = dev != nullptr ? dev->orientation : 0;
  const RECT keptFrame = pres->pageFrame;
  uint32_t e = DrwReadRecords(pres, file, version, flags, info.data(), &owner);
  int ok = e == 0;
  if (ok && kind == DRW_KIND_MAS) ok = RelinkMasters(pres, owner.masters);
  if (t.endState != nullptr) t.endState(pres, kept, ok);
  if (!ok && kind == DRW_KIND_MAS && dev != nullptr &&
      (dev->orientationChoice != keptChoice || dev->orientation != keptOrientation)) {
    dev->orientationChoice = keptChoice;
    dev->orientation = keptOrientation;
    DevRefresh(pres, 0);
  }
  if (kind == DRW_KIND_PAL || !ok) {
    DropList(owner.pages);
    DropList(owner.masters);
    BusyEnd();
    return ok;
  }
  LeaveCurrentPage(pres);
  if (full) {
    // The sorter and the outliner let go of the old pages. A file that names its
    // view has the page view set up once, from that view, below.
    if (pres->viewMode != PRES_VIEW_PAGE || OspGet16(info.data() + 310) == 0) PresSetViewMode(pres, PRES_VIEW_PAGE);
    for (auto& [page, number] : owner.masterNumbers) {
      GPage* master = number > 0 ? GPageListNth(owner.masters, number) : nullptr;
      if (page->list == owner.pages) GPageSetMaster(page, master);
    }
    DropList(pres->pages);
    pres->pages = owner.pages;
  } else {
    DropList(owner.pages);
    // The set's Looksheets were drawn on its own page: the presentation takes that
    // page space, and its pages are fitted into it, each object keeping its place.
    if (OspGet32(info.data() + 290) != 0) {
      pres->pageRect.left = static_cast<int16_t>(OspGet32(info.data() + 282));
      pres->pageRect.bottom = static_cast<int16_t>(OspGet32(info.data() + 286));
      pres->pageRect.right = static_cast<int16_t>(OspGet32(info.data() + 290));
      pres->pageRect.top = static_cast<int16_t>(OspGet32(info.data() + 294));
    }
    DrawWndSetupView(pres, 0, 0);
    const RECT newFrame = pres->pageFrame;
    if (!OogsBoxEqual(&keptFrame, &newFrame)) {
      PageRescaleAll(pres->pages, &keptFrame, &newFrame, nullptr);
      PageBmpDropAll(pres);
    }
    // Otherwise the presentation keeps its own information.
    DrwFillPresInfo(pres, info.data());
  }
  // Master pages that take their layout from another master; a link that
  // would close a chain into a loop is left out.
  const int masterCount = GPageListCount(owner.masters);
  for (auto& [page, number] : owner.masterNumbers) {
    GPage* master = number > 0 && page->list == owner.masters ? GPageListNth(owner.masters, number) : nullptr;
    int steps = masterCount + 1;
    GPage* m = master;
    while (m != nullptr && m != page && steps-- > 0) m = m->master;
    // Every master page gets its background again: the record's colours came after it was made.
    if (page->list == owner.masters) GPageSetMaster(page, m == nullptr ? master : nullptr);
  }
  DropList(pres->masters);
  pres->masters = owner.masters;
  pres->shownList = pres->pages;
  owner.pages = owner.masters = nullptr;
  // The frame the file's pages were drawn in.
  if (full && OspGet32(info.data() + 290) != 0 && (flags & (DRW_INFO | DRW_PRINTER))) {
    pres->pageRect.left = static_cast<int16_t>(OspGet32(info.data() + 282));
    pres->pageRect.bottom = static_cast<int16_t>(OspGet32(info.data() + 286));
    pres->pageRect.right = static_cast<int16_t>(OspGet32(info.data() + 290));
    pres->pageRect.top = static_cast<int16_t>(OspGet32(info.data() + 294));
    DrawWndSetupView(pres, 0, 0);
  }
  TBlkSyncAll(pres, 0);
  ok = DrwApplyPresInfo(pres, info.data(), OspGet16(info.data() + 310) != 0, flags);
  if (!ok) NoMemory();
  InstallImages(pres, &owner);
  // What was skipped as damaged is said once for the file, as a warning the
  // opening shows: the document on screen is not all the file held.
  if (owner.damaged) ErrPush(ERR_WARNING, ERR_OSP_CORRUPT);
  if (load) {
    UndoDataChanged(pres, 0, 0);
    UndoMasterEditCount(pres, 0);
  }
  // Linked pictures read from the file ask their sources for the present picture.
  if (pres->hwndPres != 0) TlmUpdateOwner(pres->hwndPres);
  if (pres->shownList == pres->masters) ModeIndSet(pres->hwndPres, kLooksheetIndicator);
  else ModeIndRemove(pres->hwndPres, kLooksheetIndicator);
  (void)command;  // the calling command (File Open, or a window's first load) changes nothing here yet
  BusyEnd();
  return ok;
}

int DrwReadFileByName(PresInst* pres, const char* path, uint16_t command, uint16_t, uint16_t load) {
  BusyBegin();
  PresDocFile* b = nullptr;
  uint32_t version = 0;
  int ok = 0;
  if (OspIOOpenFile(path, &b, &version, 1) == 0) {
    ok = DrwReadFile(pres, ToolFileRecHandle(b), version, path, command, load);
    ToolCloseFile(b);
  }
  BusyEnd();
  return ok;
}

namespace {

int DrwLoadFileCmd(PresInst* pres, int, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr) return 0;
  IOFile* file = ToolFileRecHandle(pres->file);
  if (file == nullptr) {
    PresResetFileFields(pres);
    return 1;  // a presentation without a file keeps its empty pages
  }
  const char* path = static_cast<const char*>(args.object);
  char name[IO_PATH_SIZE];
  ToolFileName(pres->file, name);
  uint32_t version = 0;
  if (OspCheckHeader(pres->file, name, &version) != 0) return 0;
  const int ok = DrwReadFile(pres, file, version, path != nullptr && path[0] ? path : name, args.w2, 1);
  if (ok) UndoDiscardAll(pres);  // only a load that replaced the document ends what can be undone
  PresResetFileFields(pres);
  return ok;
}

int DrwSaveFileCmd(PresInst* pres, int, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr) return 0;
  IOFile* file = ToolFileRecHandle(pres->file);
  if (file == nullptr) return 0;
  BusyBegin();
  const char* path = static_cast<const char*>(args.object);
  char name[IO_PATH_SIZE];
  ToolFileName(pres->file, name);
  const uint32_t flags = DrwSaveFlags(DrwFileKind(pres, path != nullptr && path[0] ? path : name));
  // The document must be whole on disk before the undo history goes.
  const int ok = DrwWriteRecords(pres, pres->file, file, flags) == 0 && ToolSaveCommit(pres->file) == 0;
  if (ok) {
    // Only a save that succeeded ends what can be undone.
    UndoDiscardAll(pres);
    UndoDataChanged(pres, 0, 0);
    UndoMasterEditCount(pres, 0);
    PresResetFileFields(pres);
  }
  BusyEnd();
  return ok;
}

void PutFrame(uint8_t* at, const RECT& r) {
  OspPut32(at, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.left))));
  OspPut32(at + 4, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.bottom))));
  OspPut32(at + 8, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.right))));
  OspPut32(at + 12, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.top))));
}

}  // namespace

void DrwFillPresInfo(PresInst* pres, uint8_t* info) {
  std::memset(info, 0, OSP_PRESINFO_SIZE);
  OspPut16(info, static_cast<uint16_t>(pres->viewMode));
  std::memcpy(info + 2, pres->importFileName, 255);
  OspPut32(info + 258, static_cast<uint32_t>(pres->pageWidth / 10));
  OspPut32(info + 262, static_cast<uint32_t>(pres->pageHeight / 10));
  pres->pageRect = pres->pageFrame;
  PutFrame(info + 266, pres->pageFrame);
  PutFrame(info + 282, pres->pageRect);
  OspPut16(info + 300, 1);
  OspPut16(info + 310, pres->shownList != nullptr && pres->shownList == pres->masters ? 2 : 1);
  OspPut16(info + 312, static_cast<uint16_t>(GPageListIndexOf(pres->pages, pres->pages ? pres->pages->current : nullptr)));
  OspPut16(info + 314,
           static_cast<uint16_t>(GPageListIndexOf(pres->masters, pres->masters ? pres->masters->current : nullptr)));
  OspPut16(info + 316, 1);
  if (const UnitsGrid* g = pres->unitsGrid) {
    uint8_t* u = info + 318;
    const int16_t words[6] = {g->showRuler,       g->bigCrosshair, g->pageBorders,
                              g->showCoordinates, g->displayGrid,  g->snapToGrid};
    for (int i = 0; i < 6; ++i) OspPut16(u + 2 * i, static_cast<uint16_t>(words[i]));
    OspPut32(u + 12, g->gridX);
    OspPut32(u + 16, g->gridY);
    OspPut16(u + 20, static_cast<uint16_t>(g->unit));
    OspPut16(u + 22, static_cast<uint16_t>(g->replicateOffset));
  }
  if (pres->showExport != nullptr) std::memcpy(info + 344, pres->showExport, 10);
  SSGetSettings(pres, info + 354);
  std::memcpy(info + 364, pres->lookSheetPath, 255);
  info[620] = static_cast<uint8_t>(pres->exportKind);
}

std::string DrwMapFontColor(PresInst* pres, const char* text, size_t length, DrwColourMap map) {
  std::string in(text, length);
  if (length > 252) return in;
  const size_t at = in.find("fc=");
  if (at == std::string::npos) return in;
  size_t end = at + 3;
  uint32_t number = 0;
  while (end < in.size() && in[end] >= '0' && in[end] <= '9') number = number * 10 + static_cast<uint32_t>(in[end++] - '0');
  if (end == at + 3) return in;
  return in.substr(0, at + 3) + std::to_string(map(pres, number)) + in.substr(end);
}

int DrwBackupPref() { return FileCmdBackupPref(); }

void DrwDefaultPresPath(char* out) {
  char name[16] = "";
  LoadResStringCopy(APP_STRING_LIST, 226, sizeof name, name);
  if (name[0] == 0) std::snprintf(name, sizeof name, "DEFAULT.PRE");
  // An empty folder setting means ".", its default. A relative one starts from the
  // folder the program started in: File Directory moves the current folder, not
  // the Template Directory.
  const char* dir = PrefView().templateDir[0] != 0 ? PrefView().templateDir : ".";
  const bool relative = dir[1] != ':' && dir[0] != '\\' && dir[0] != '/';
  if (relative && App().startFolder[0] != 0) {
    std::snprintf(out, IO_PATH_SIZE, "%s", App().startFolder);
    if (IOAppendPath(out, dir) != 0) out[0] = 0;
  } else {
    std::snprintf(out, IO_PATH_SIZE, "%s", dir);
  }
  if (out[0] == 0 || IOAppendPath(out, name) != 0 || IOParsePath(out, out) != 0) out[0] = 0;
}

// The target gets a binding of its own for the write, which goes through the
// binding's temporary file and replaces the target only once it is whole.
int DrwWriteNamedFile(PresInst* pres, const char* path, uint32_t flags) {
  if (pres == nullptr || path == nullptr || path[0] == 0) return 0;
  int isDirectory = 0;
  const bool exists = IOCheckPath(path, &isDirectory) == 0;
  if (exists && isDirectory) {
    ErrPush1(ERR_ERROR, ERR_OSP_IS_DIRECTORY, path);
    return 0;
  }
  PresDocFile* b = nullptr;
  if ((exists ? ToolOpenFile(path, &b, 1, nullptr) : ToolNewFile(path, &b, nullptr)) != 0) return 0;
  int ok = ToolSaveFile(nullptr, static_cast<uint16_t>(DrwBackupPref()), b, nullptr) == 0;
  ok = ok && DrwWriteRecords(pres, b, ToolFileRecHandle(b), flags) == 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  return ok;
}

// Caption of the replace question of Tools Save Default Presentation (general string 193).
constexpr uint16_t kStrSaveDefaultTitle = 193;

int DrwSaveDefaultPres(PresInst* pres) {
  if (pres == nullptr) return 0;
  char path[IO_PATH_SIZE];
  DrwDefaultPresPath(path);
  if (path[0] == 0) return 0;
  int isDirectory = 0;
  const bool exists = IOCheckPath(path, &isDirectory) == 0;
  if (exists && isDirectory) return 0;
  PresDocFile* own = pres->file;
  PresDocFile* b = nullptr;
  if ((exists ? ToolOpenFile(path, &b, 1, nullptr) : ToolNewFile(path, &b, nullptr)) != 0) {
    ErrShow();
    return 0;
  }
  // The replace question, then the save's preparation.
  char target[IO_PATH_SIZE];
  std::snprintf(target, sizeof target, "%s", path);
  char title[64] = "";
  LoadResStringCopy(APP_STRING_LIST, kStrSaveDefaultTitle, sizeof title, title);
  const int asked = FileDlgSaveConfirm(title[0] != 0 ? title : nullptr, b, target, App().frame);
  int ok = 0;
  if (asked == 0) {
    pres->file = b;
    CmdArgs args;
    args.object = path;
    ok = CmdExecuteWith(pres, 1294, args) != 0;
    ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
    pres->file = own;
  }
  ToolCloseFile(b);
  if (!ok && asked != 2) ErrShow();
  return ok;
}

void PresFileInstall() {
  DrwRecordTable& t = DrwRecords();
  t.steps[DRW_STEP_PAGE_IMAGES] = WriteAllPageImages;
  t.steps[DRW_STEP_TEXT_ATTRS] = DrwWriteFontTable;
  t.steps[DRW_STEP_MASTERS] = WriteMasters;
  t.steps[DRW_STEP_PAGES] = WritePages;
  t.fillPresInfo = DrwFillPresInfo;
  t.writeBegin = BeginWrite;
  t.writeEnd = EndWrite;
  t.readers[OSP_TAG_PAGE] = DrwReadPage;
  t.readers[OSP_TAG_MASTER] = DrwReadPage;
  t.readers[OSP_TAG_PROPERTY] = ReadProperty;
  t.readers[OSP_TAG_GROUP_BEGIN] = ReadGroupBegin;
  t.readers[OSP_TAG_GROUP_END] = ReadGroupEnd;
  t.readers[OSP_TAG_PIXELS] = ReadPixels;
  t.readers[OSP_TAG_PIXELS_END] = ReadPixels;
  t.readers[OSP_TAG_TEXT_ATTR_COUNT] = ReadTextAttrCount;
  t.readers[OSP_TAG_TEXT_ATTR] = ReadTextAttr;
  t.afterPalette = AfterPalette;
  t.readers[OSP_TAG_PAGE_IMAGES] = ReadImagesHeader;
  t.readers[OSP_TAG_MASTER_IMAGES] = ReadImagesHeader;
  t.readers[OSP_TAG_PAGE_IMAGE] = ReadImage;
  t.readers[OSP_TAG_MASTER_IMAGE] = ReadImage;
  for (uint8_t type : {2, 13, 14, 15, 16, 17}) t.readers[OSP_TAG_OBJECT_BASE + type] = ReadObject;
  t.readBegin = ReadBegin;
  t.readEnd = ReadEnd;
  CmdSeamRegister(1293, DrwLoadFileCmd, nullptr, nullptr);
  CmdSeamRegister(1294, DrwSaveFileCmd, nullptr, nullptr);
}

int DrwReadFileLists(PresInst* pres, IOFile* file, uint32_t version, uint32_t flags, GPageList* pages,
                     GPageList* masters) {
  if (pres == nullptr || file == nullptr) return 0;
  if (pages == nullptr) flags &= ~DRW_PAGES;
  if (masters == nullptr) flags &= ~DRW_MASTERS;
  ReadOwner owner;
  owner.pages = pages;
  owner.masters = masters;
  std::vector<uint8_t> info(OSP_PRESINFO_SIZE, 0);
  // The presentation keeps its own palette and numbered text attributes: the
  // file's are not read into them.
  DrwRecordTable& t = DrwRecords();
  const DrwRecordReader kept[3] = {t.readers[OSP_TAG_PALETTE], t.readers[OSP_TAG_TEXT_ATTR_COUNT],
                                   t.readers[OSP_TAG_TEXT_ATTR]};
  const DrwRecordReader keptAfter = t.afterPalette;
  t.readers[OSP_TAG_PALETTE] = t.readers[OSP_TAG_TEXT_ATTR_COUNT] = t.readers[OSP_TAG_TEXT_ATTR] = nullptr;
  t.afterPalette = nullptr;
  const uint32_t e = DrwReadRecords(pres, file, version, flags, info.data(), &owner);
  t.readers[OSP_TAG_PALETTE] = kept[0];
  t.readers[OSP_TAG_TEXT_ATTR_COUNT] = kept[1];
  t.readers[OSP_TAG_TEXT_ATTR] = kept[2];
  t.afterPalette = keptAfter;
  return e == 0;
}

uint32_t DrwWritePageRecords(PresInst* pres, GPage* page, IOFile* file, uint32_t flags) {
  if (pres == nullptr || page == nullptr || file == nullptr) return ERR_OSP_CORRUPT;
  return DrwWritePage(pres, page, OSP_TAG_PAGE, file, flags);
}
