// The record sets of the file kinds, the writer's order and the reader's loop.
#include "files/drwfile.h"

#include <cstring>
#include <vector>

#include "app/err.h"
#include "files/tool.h"

namespace {

// Flags a record needs before its reader is called (0: always; the reader
// itself checks what it needs of the read so far, such as a current page).
uint32_t TagCondition(uint16_t tag, uint32_t version) {
  // Where a mask has several bits, one of them in the read flags is enough: a printer record is
  // read with either DRW_INFO or DRW_PRINTER.
  switch (tag) {
    case OSP_TAG_PAGE: return DRW_PAGES;
    case OSP_TAG_MASTER: return DRW_MASTERS;
    // The major version is the high word. Version 0x00080003 gives 8, so its palette is read
    // whatever the flags are; 0x00090000 needs DRW_PALETTE.
    case OSP_TAG_PALETTE: return (version >> 16) <= 8 ? 0 : DRW_PALETTE;
    case OSP_TAG_SYMBOL_THUMB:
    case OSP_TAG_SYMBOL_HEADER: return DRW_SYMBOLS;
    case OSP_TAG_ATTRIBUTES:
    case OSP_TAG_ATTR_FACE: return DRW_INFO;
    case OSP_TAG_PRINTER: return DRW_INFO | DRW_PRINTER;
    case OSP_TAG_TEXT_ATTR_COUNT:
    case OSP_TAG_TEXT_ATTR: return DRW_PAGES | DRW_MASTERS;
    case OSP_TAG_PAGE_IMAGES:
    case OSP_TAG_PAGE_IMAGE: return DRW_ALL_PAGE_IMAGES;
    case OSP_TAG_MASTER_IMAGES:
    case OSP_TAG_MASTER_IMAGE: return DRW_ALL_MASTER_IMAGES;
    default: return 0;
  }
}

struct KindRow {
  const char* extension;
  int kind;
  uint32_t save, read;
};
// The read sets can be wider than the save sets: MAS saves 0x02B, without pages, but reads 0x06F,
// which includes them.
constexpr KindRow kKinds[] = {
    {"PRE", DRW_KIND_PRE, 0x00F, 0x06F}, {"MAS", DRW_KIND_MAS, 0x02B, 0x06F}, {"PAL", DRW_KIND_PAL, 0x002, 0x002},
    {"SYM", DRW_KIND_SYM, 0x01F, 0x06F}, {"PRS", DRW_KIND_PRS, 0x10F, 0x16F},
};

}  // namespace

DrwRecordTable& DrwRecords() {
  // Created on the first call, so owners may register in whatever order they start up.
  static DrwRecordTable table;
  return table;
}

// A name that matches no row counts as PRE.
int DrwKindOfName(const char* path) {
  char ext[4] = "";
  if (path != nullptr) IOSplitExt(path, nullptr, ext);
  for (const KindRow& r : kKinds)
    if (IOCompareNames(ext, r.extension) == 0) return r.kind;
  return DRW_KIND_PRE;
}

uint32_t DrwSaveFlags(int kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r.save;
  return 0;
}

uint32_t DrwReadFlags(int kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r.read;
  return 0;
}

// The first error skips the remaining steps and the commit, but writeEnd still runs to undo what
// writeBegin set up.
uint32_t DrwWriteRecords(PresInst* pres, const PresDocFile* binding, IOFile* file, uint32_t flags) {
  const DrwRecordTable& t = DrwRecords();
  // A step without a registered writer counts as success, so a missing owner does not stop the
  // write.
  auto step = [&](DrwWriteStep s) -> uint32_t { return t.steps[s] != nullptr ? t.steps[s](pres, file, flags) : 0; };
  if (t.writeBegin != nullptr) t.writeBegin(pres, flags);
  uint32_t e = DrwWriteHeader(binding, file, flags);
  const bool pagesOrMasters = (flags & (DRW_PAGES | DRW_MASTERS)) != 0;
  if (e == 0 && (flags & DRW_SYMBOLS)) e = step(DRW_STEP_SYMBOLS);
  // Symbol thumbnails take the place of page images; one write does not hold both.
  if (e == 0 && pagesOrMasters && !(flags & DRW_SYMBOLS)) e = step(DRW_STEP_PAGE_IMAGES);
  if (e == 0) e = OspIOWriteRec(file, OSP_TAG_EMPTY, 0, nullptr);
  if (e == 0 && (flags & DRW_INFO) && t.fillPresInfo != nullptr) {
    uint8_t info[OSP_PRESINFO_SIZE] = {};
    t.fillPresInfo(pres, info);
    e = OspIOWriteRec(file, OSP_TAG_PRESINFO, OSP_PRESINFO_SIZE, info);
  }
  if (e == 0 && (flags & DRW_INFO)) e = step(DRW_STEP_ATTRIBUTES);
  if (e == 0 && (flags & DRW_INFO)) e = step(DRW_STEP_PRINTER);
  if (e == 0 && (flags & DRW_PALETTE)) e = step(DRW_STEP_PALETTE);
  if (e == 0 && pagesOrMasters) e = step(DRW_STEP_TEXT_ATTRS);
  if (e == 0 && (flags & DRW_INFO)) e = step(DRW_STEP_CHARTS);
  if (e == 0 && (flags & DRW_MASTERS)) e = step(DRW_STEP_MASTERS);
  if (e == 0 && pagesOrMasters) e = step(DRW_STEP_PAGES);
  if (e == 0) e = OspIOWriteRec(file, OSP_TAG_DOC_END, 0, nullptr);
  if (e == 0) e = IOCommit(file);
  if (t.writeEnd != nullptr) t.writeEnd(pres, flags);
  return e;
}

uint32_t DrwReadRecords(PresInst* pres, IOFile* file, uint32_t version, uint32_t flags, uint8_t* info, void* owner) {
  const DrwRecordTable& t = DrwRecords();
  // One buffer serves the whole loop and the next record overwrites it, so a reader must copy what
  // it wants to keep.
  std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
  DrwReadState s{pres, file, flags, version, 0, info, 0, owner, nullptr, nullptr};
  if (t.readBegin != nullptr) t.readBegin(&s);
  uint32_t result = 0;
  uint16_t last = 0;
  for (;;) {
    uint16_t tag = 0, length = 0;
    if ((result = OspIOReadRec(file, &tag, &length, buffer.data())) != 0) break;
    // Kept for the check after the loop: IO_END_RECORD also ends the loop without an error, and
    // just this tag tells it from a complete file.
    last = tag;
    if (tag == OSP_TAG_DOC_END || tag == IO_END_RECORD) break;
    if (tag == OSP_TAG_EMPTY) continue;
    if (tag == OSP_TAG_FORMAT9) {
      s.format9 = 1;
      continue;
    }
    if (tag == OSP_TAG_PRESINFO) {
      // Handled here whatever the flags say. With a null info the record is skipped and infoRead
      // stays 0.
      if (info != nullptr) s.infoRead = DrwReadPresInfo(info, length, buffer.data(), version);
      continue;
    }
    const uint32_t need = TagCondition(tag, version);
    if (need != 0 && (flags & need) == 0) {
      if ((tag == OSP_TAG_PAGE || tag == OSP_TAG_MASTER) && s.endPage != nullptr) s.endPage(&s);
      continue;
    }
    // The range test comes first because tags from 512 up would index past the table. Those tags,
    // and tags without a reader, are skipped without an error.
    if (tag < 512 && t.readers[tag] != nullptr && (result = t.readers[tag](&s, tag, buffer.data(), length)) != 0)
      break;
    // Runs after the palette's own reader, so it finds the new palette in place. A palette record
    // the flags exclude does not get this far.
    if (tag == OSP_TAG_PALETTE && t.afterPalette != nullptr &&
        (result = t.afterPalette(&s, tag, buffer.data(), length)) != 0)
      break;
  }
  if (result == 0 && last != OSP_TAG_DOC_END) {
    ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
    result = ERR_OSP_CORRUPT;
  }
  // Also runs after a failed read, and its return value replaces the loop's result, so it must
  // pass an error on for the caller to see it.
  if (t.readEnd != nullptr) result = t.readEnd(&s, result);
  return result;
}
