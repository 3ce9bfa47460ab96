// Pages and objects written to and read from native files. A load reads into
// new page lists and puts them in place only when the whole file was read, so
// a damaged file leaves the presentation as it was.
#include "pres/presfile.h"

#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "files/drwfile.h"
#include "files/tool.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"

namespace {

constexpr uint8_t kTypeGroup = 9;
constexpr uint8_t kTypeText = 14;
constexpr uint8_t kTypeImage = 17;
constexpr int kPageRecord = 100;
constexpr uint16_t kPieceSize = 4096;

bool Saved(uint8_t type) { return type == 2 || (type >= 13 && type <= 17); }

uint32_t WriteProperties(IOFile* file, const OogsObject* object) {
  int16_t tag = 0;
  uintptr_t value = 0;
  for (int16_t n = 1; ObjPropNth(object, n, &tag, &value) != 0; ++n) {
    uint8_t rec[6];
    OspPut16(rec, static_cast<uint16_t>(tag));
    OspPut32(rec + 2, static_cast<uint32_t>(value));
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_PROPERTY, sizeof rec, rec)) return e;
  }
  return 0;
}

// Pixel data in pieces of whole rows of at most 4096 bytes; a row longer than
// that is cut into pieces of 4096 bytes, which the reader joins the same way.
uint32_t WriteImageBits(OogsContext* context, OogsObject* image, IOFile* file) {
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

uint32_t WriteObject(OogsContext* context, OogsObject* object, IOFile* file) {
  if (object->type == kTypeGroup) {
    if (uint32_t e = OspIOWriteRec(file, OSP_TAG_GROUP_BEGIN, 0, nullptr)) return e;
    if (uint32_t e = WriteProperties(file, object)) return e;
    for (OogsObject* c = GroupLastChild(object); c != nullptr; c = GroupPrevChild(c))
      if (uint32_t e = WriteObject(context, c, file)) return e;
    return OspIOWriteRec(file, OSP_TAG_GROUP_END, 0, nullptr);
  }
  if (Saved(object->type)) {
    const uint16_t size = OogsSavedSize(object);
    if (size == 0) return 0;  // nothing, not even its properties
    std::vector<uint8_t> record(size);
    OogsLong length = OogsSaveObject(object, record.data());
    if (object->type != kTypeText || length <= 0 || length > size) length = size;
    if (uint32_t e = OspIOWriteRec(file, static_cast<uint16_t>(OSP_TAG_OBJECT_BASE + object->type),
                                   static_cast<uint16_t>(length), record.data()))
      return e;
    if (object->type == kTypeImage)
      if (uint32_t e = WriteImageBits(context, object, file)) return e;
  }
  return WriteProperties(file, object);
}

uint32_t WritePage(PresInst* pres, GPage* page, uint16_t tag, IOFile* file) {
  uint8_t rec[kPageRecord] = {};
  const int master = page->master != nullptr ? GPageListIndexOf(pres->masters, page->master) : 0;
  OspPut16(rec + 2, master > 0 ? static_cast<uint16_t>(master) : 0xFFFF);
  std::memcpy(rec + 4, page->name, std::min<size_t>(std::strlen(page->name), 79));
  OspPut32(rec + 84, page->colour1);
  OspPut32(rec + 88, page->colour2);
  OspPut32(rec + 92, page->pattern);
  OspPut16(rec + 96, page->flags);
  OspPut16(rec + 98, static_cast<uint16_t>(page->effect));
  if (uint32_t e = OspIOWriteRec(file, tag, kPageRecord, rec)) return e;
  if (page->context == nullptr) return 0;
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1)) {
    if (o == page->background) continue;
    if (uint32_t e = WriteObject(page->context, o, file)) return e;
  }
  return 0;
}

uint32_t WriteList(PresInst* pres, GPageList* list, uint16_t tag, IOFile* file) {
  const int n = GPageListCount(list);
  for (int i = 1; i <= n; ++i)
    if (uint32_t e = WritePage(pres, GPageListNth(list, i), tag, file)) return e;
  return 0;
}

uint32_t WriteMasters(PresInst* pres, IOFile* file, uint32_t) {
  return WriteList(pres, pres->masters, OSP_TAG_MASTER, file);
}
uint32_t WritePages(PresInst* pres, IOFile* file, uint32_t) { return WriteList(pres, pres->pages, OSP_TAG_PAGE, file); }

// Page images of one list: a header record, then one record per page that has a
// current image (or every page when forced, rendering missing images).
constexpr uint16_t kImagesHeader = 72;

uint32_t WriteImageList(PresInst* pres, IOFile* file, GPageList* list, bool masters, bool force) {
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
    std::memcpy(rec.data() + 4, page->name, std::min<size_t>(GPAGE_NAME_SIZE, 79));
    std::memcpy(rec.data() + PAGEBMP_RECORD_HEAD, bits, size);
    if (uint32_t e = OspIOWriteRec(file, masters ? OSP_TAG_MASTER_IMAGE : OSP_TAG_PAGE_IMAGE,
                                   static_cast<uint16_t>(rec.size()), rec.data()))
      return e;
  }
  return 0;
}

uint32_t WritePageImages(PresInst* pres, IOFile* file, uint32_t flags) {
  if (flags & DRW_PAGES)
    if (uint32_t e = WriteImageList(pres, file, pres->pages, false, (flags & DRW_ALL_PAGE_IMAGES) != 0)) return e;
  if (flags & DRW_MASTERS)
    if (uint32_t e = WriteImageList(pres, file, pres->masters, true, (flags & DRW_ALL_MASTER_IMAGES) != 0)) return e;
  return 0;
}

void FillPresInfo(PresInst* pres, uint8_t* info) {
  std::memset(info, 0, OSP_PRESINFO_SIZE);
  OspPut16(info, static_cast<uint16_t>(pres->viewMode));
  std::memcpy(info + 2, pres->importFileName, 255);
  OspPut32(info + 258, static_cast<uint32_t>(pres->pageWidth / 10));
  OspPut32(info + 262, static_cast<uint32_t>(pres->pageHeight / 10));
  pres->pageRect = pres->pageFrame;
  const RECT& r = pres->pageFrame;
  for (int at : {266, 282}) {
    OspPut32(info + at, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.left))));
    OspPut32(info + at + 4, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.bottom))));
    OspPut32(info + at + 8, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.right))));
    OspPut32(info + at + 12, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.top))));
  }
  OspPut16(info + 300, 1);
  OspPut16(info + 310, pres->shownList == pres->masters ? 2 : 1);
  OspPut16(info + 312, static_cast<uint16_t>(GPageListIndexOf(pres->pages, pres->pages ? pres->pages->current : nullptr)));
  OspPut16(info + 314,
           static_cast<uint16_t>(GPageListIndexOf(pres->masters, pres->masters ? pres->masters->current : nullptr)));
  OspPut16(info + 316, 1);
  if (pres->unitsGrid != nullptr) std::memcpy(info + 318, pres->unitsGrid, std::min<size_t>(26, sizeof(UnitsGrid)));
  const uint16_t show[5] = {0, 0, 5, 1, 0};
  for (int i = 0; i < 5; ++i) OspPut16(info + 354 + 2 * i, show[i]);
  std::memcpy(info + 364, pres->lookSheetPath, 255);
  info[620] = static_cast<uint8_t>(pres->exportKind);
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
  // Page images kept until the pages are in place: [0] pages, [1] masters.
  struct KeptImages {
    bool accepted = false;
    PageBmpHeader header{};
    std::vector<std::vector<uint8_t>> images;
  } kept[2];
};

ReadOwner* Owner(DrwReadState* s) { return static_cast<ReadOwner*>(s->owner); }

uint32_t NoMemory() {
  ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
  return ERR_INSUFFICIENT_MEMORY;
}

uint32_t Join(ReadOwner* o, OogsObject* object) {
  object->clientValue = 0;
  if (!o->groups.empty() && GroupAddChild(o->groups.back(), object) != 0) return NoMemory();
  o->last = object;
  return 0;
}

uint32_t ReadPage(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  o->page = nullptr;
  o->last = nullptr;
  o->groups.clear();
  o->image = nullptr;
  if (length < 98) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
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
  page->colour1 = OspGet32(data + 84);
  page->colour2 = OspGet32(data + 88);
  page->pattern = OspGet32(data + 92);
  page->flags = length >= kPageRecord ? OspGet16(data + 96) : 0;
  page->effect = length >= kPageRecord ? static_cast<int16_t>(OspGet16(data + 98)) : -1;
  o->masterNumbers.emplace_back(page, static_cast<int16_t>(OspGet16(data + 2)));
  o->page = page;
  return 0;
}

uint32_t ReadObject(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->page->context == nullptr) return 0;
  OogsObject* object = OogsLoadObject(o->page->context, data, length, s->format9);
  if (object == nullptr) {
    DWORD id = 0;
    const int n = ErrCount(0, nullptr, nullptr);
    if (n > 0) ErrCount(n - 1, nullptr, &id);
    return id == ERR_NOMEMORY ? NoMemory() : 0;  // an object that does not load is dropped
  }
  if (uint32_t e = Join(o, object)) return e;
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
  o->imageOffset += length;
  return 0;
}

uint32_t ReadProperty(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  ReadOwner* o = Owner(s);
  if (o->page == nullptr || o->last == nullptr || length < 6) return 0;
  if (!ObjPropSet(o->page, o->last, static_cast<int16_t>(OspGet16(data)), OspGet32(data + 2))) return NoMemory();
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
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    return 0;
  }
  o->last = o->groups.back();
  o->groups.pop_back();
  return 0;
}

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
  return result;
}

// Frees a list and its pages.
void DropList(GPageList* list) {
  if (list != nullptr) GPageListFree(list);
}

int LoadDo(PresInst* pres, int, void** undoData, const CmdArgs& args) {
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
  uint8_t header[OSP_HEADER_SIZE];
  uint32_t e = ToolReadHeader(pres->file, header);
  const uint32_t version = e == 0 ? OspGet32(header + 18) : 0;
  if (e != 0 || std::memcmp(header + 22, "OSPR", 4) != 0) {
    ErrPush1(ERR_ERROR, ERR_OSP_NOT_NATIVE, name);
    return 0;
  }
  if ((version >> 16) != 8 && (version >> 16) != 9) {
    ErrPush(ERR_ERROR, ERR_OSP_VERSION);
    return 0;
  }
  UndoDiscardAll(pres);
  int kind = DrwKindOfName(path != nullptr && path[0] ? path : name);
  if (kind == DRW_KIND_MAS) kind = DRW_KIND_PRE;
  const uint32_t flags = DrwReadFlags(kind) & (DRW_INFO | DRW_PAGES | DRW_MASTERS | DRW_ALL_PAGE_IMAGES |
                                               DRW_ALL_MASTER_IMAGES | DRW_OLD_FORMAT);
  ReadOwner owner;
  owner.pages = GPageListCreate(pres);
  owner.masters = GPageListCreate(pres);
  if (owner.pages == nullptr || owner.masters == nullptr) {
    DropList(owner.pages);
    DropList(owner.masters);
    NoMemory();
    return 0;
  }
  std::vector<uint8_t> info(OSP_PRESINFO_SIZE, 0);
  e = DrwReadRecords(pres, file, version, flags, info.data(), &owner);
  // Every list keeps at least one page.
  for (GPageList* list : {owner.pages, owner.masters}) {
    if (e != 0 || GPageListCount(list) > 0) continue;
    char pageName[GPAGE_NAME_SIZE];
    GPageDefaultName(pres, list, pageName);
    GPage* page = GPageCreate(pres, pageName);
    if (page == nullptr || !GPageListInsert(list, 1, page)) {
      GPageDelete(page);
      e = NoMemory();
    }
  }
  if (e != 0) {
    DropList(owner.pages);
    DropList(owner.masters);
    return 0;  // the presentation keeps what it showed
  }
  for (auto& [page, number] : owner.masterNumbers) {
    GPage* master = number > 0 ? GPageListNth(owner.masters, number) : nullptr;
    if (page->list == owner.pages) GPageSetMaster(page, master);
  }
  // The new lists take the place of the old ones.
  if (pres->currentContext != nullptr) {
    OogsDetachWindow(pres->currentContext);
    GPageUnlock(pres->currentPage);
  }
  pres->currentPage = nullptr;
  pres->currentContext = nullptr;
  DropList(pres->pages);
  DropList(pres->masters);
  pres->pages = owner.pages;
  pres->masters = owner.masters;
  const bool masters = OspGet16(info.data() + 310) == 2;
  pres->shownList = masters ? pres->masters : pres->pages;
  for (auto [list, at] : {std::pair{pres->pages, 312}, std::pair{pres->masters, 314}}) {
    int n = OspGet16(info.data() + at);
    n = std::max(1, std::min(n, GPageListCount(list)));
    list->current = GPageListNth(list, n);
  }
  std::memcpy(pres->lookSheetPath, info.data() + 364, 255);
  pres->lookSheetPath[255] = 0;
  GPageRebuildMasterImages(pres);
  GPageMakeCurrent(pres, pres->shownList->current);
  InstallImages(pres, &owner);
  UndoDataChanged(pres, -UndoIsDataChanged(pres), 1);
  PresResetFileFields(pres);
  return 1;
}

int SaveDo(PresInst* pres, int, void** undoData, const CmdArgs& args) {
  if (undoData) *undoData = nullptr;
  if (pres == nullptr) return 0;
  IOFile* file = ToolFileRecHandle(pres->file);
  if (file == nullptr) return 0;
  const char* path = static_cast<const char*>(args.object);
  char name[IO_PATH_SIZE];
  ToolFileName(pres->file, name);
  const uint32_t flags = DrwSaveFlags(DrwKindOfName(path != nullptr && path[0] ? path : name));
  if (DrwWriteRecords(pres, pres->file, file, flags) != 0) return 0;
  // Only a save that succeeded ends what can be undone.
  UndoDiscardAll(pres);
  UndoDataChanged(pres, -UndoIsDataChanged(pres), 1);
  PresResetFileFields(pres);
  return 1;
}

}  // namespace

void PresFileInstall() {
  DrwRecordTable& t = DrwRecords();
  t.steps[DRW_STEP_PAGE_IMAGES] = WritePageImages;
  t.steps[DRW_STEP_MASTERS] = WriteMasters;
  t.steps[DRW_STEP_PAGES] = WritePages;
  t.fillPresInfo = FillPresInfo;
  t.readers[OSP_TAG_PAGE] = ReadPage;
  t.readers[OSP_TAG_MASTER] = ReadPage;
  t.readers[OSP_TAG_PROPERTY] = ReadProperty;
  t.readers[OSP_TAG_GROUP_BEGIN] = ReadGroupBegin;
  t.readers[OSP_TAG_GROUP_END] = ReadGroupEnd;
  t.readers[OSP_TAG_PIXELS] = ReadPixels;
  t.readers[OSP_TAG_PIXELS_END] = ReadPixels;
  t.readers[OSP_TAG_PAGE_IMAGES] = ReadImagesHeader;
  t.readers[OSP_TAG_MASTER_IMAGES] = ReadImagesHeader;
  t.readers[OSP_TAG_PAGE_IMAGE] = ReadImage;
  t.readers[OSP_TAG_MASTER_IMAGE] = ReadImage;
  for (uint8_t type : {2, 13, 14, 15, 16, 17}) t.readers[OSP_TAG_OBJECT_BASE + type] = ReadObject;
  t.readEnd = ReadEnd;
  CmdSeamRegister(1293, LoadDo, nullptr, nullptr);
  CmdSeamRegister(1294, SaveDo, nullptr, nullptr);
}
