// The presentation's records in a native file: which records a file kind holds,
// the order they are written in, and the loop that reads them back. The records'
// contents belong to their owners (pages and objects, palette, attributes,
// printer setup, charts ...), which fill a table of record writers and readers;
// an owner not present writes nothing and its records are skipped on reading.
#pragma once

#include <cstdint>

#include "files/ospio.h"

struct PresInst;
struct PresDocFile;

// Save and read flags.
inline constexpr uint32_t DRW_INFO = 0x001;         // information, attributes, printer setup, charts
inline constexpr uint32_t DRW_PALETTE = 0x002;
inline constexpr uint32_t DRW_PAGES = 0x004;
inline constexpr uint32_t DRW_MASTERS = 0x008;
inline constexpr uint32_t DRW_SYMBOLS = 0x010;
inline constexpr uint32_t DRW_ALL_MASTER_IMAGES = 0x020;
inline constexpr uint32_t DRW_ALL_PAGE_IMAGES = 0x040;
inline constexpr uint32_t DRW_PRINTER = 0x080;      // reading only
inline constexpr uint32_t DRW_OLD_FORMAT = OSP_SAVE_OLD_FORMAT;

// File kinds by extension.
enum DrwKind : int { DRW_KIND_PRE = 1, DRW_KIND_MAS = 2, DRW_KIND_PAL = 3, DRW_KIND_SYM = 4, DRW_KIND_PRS = 5 };
int DrwKindOfName(const char* path);
uint32_t DrwSaveFlags(int kind);
uint32_t DrwReadFlags(int kind);

// The writer's steps, in the order they are written.
enum DrwWriteStep : int {
  DRW_STEP_SYMBOLS,       // symbol thumbnails (8, 9)
  DRW_STEP_PAGE_IMAGES,   // page images (32-35)
  DRW_STEP_ATTRIBUTES,    // attribute table and face names (13, 31)
  DRW_STEP_PRINTER,       // printer and page setup (23)
  DRW_STEP_PALETTE,       // palette (6)
  DRW_STEP_TEXT_ATTRS,    // numbered text attributes (29, 30)
  DRW_STEP_CHARTS,        // presentation-level chart data (501-503)
  DRW_STEP_MASTERS,       // master pages with their objects (4 ...)
  DRW_STEP_PAGES,         // presentation pages with their objects (3 ...)
  DRW_STEP_COUNT
};
using DrwStepWriter = uint32_t (*)(PresInst* pres, IOFile* file, uint32_t flags);

// One read of a file: what the record readers share.
struct DrwReadState {
  PresInst* pres;
  IOFile* file;
  uint32_t flags;
  uint32_t version;
  int format9;         // record 39 was seen
  uint8_t* info;       // the 621-byte information record, or null
  int infoRead;        // 1 when record 2 was read whole
  void* owner;         // the record readers' own state (pages, groups, objects)
  // What the owners of other objects (charts, metafile objects) need of the
  // page reader: the page being read (null before the first page record or
  // after a damaged one), and the join of an object they made into the page's
  // open group, after which property records belong to it.
  void* (*currentPage)(DrwReadState* state) = nullptr;
  uint32_t (*joinObject)(DrwReadState* state, void* object) = nullptr;
  // A page record the read skips (its list is not read) ends the page before it,
  // so the skipped page's objects do not land on that page.
  void (*endPage)(DrwReadState* state) = nullptr;
};
// A record reader: 0 to go on, else the error that ends the read.
using DrwRecordReader = uint32_t (*)(DrwReadState* state, uint16_t tag, const uint8_t* data, uint16_t length);

// The writer of objects another owner saves (a chart, a metafile object):
// sets *written when the object was its own and it wrote the records.
using DrwObjectWriter = uint32_t (*)(PresInst* pres, void* page, void* object, IOFile* file, uint32_t flags,
                                     int* written);

struct DrwRecordTable {
  DrwStepWriter steps[DRW_STEP_COUNT] = {};
  // Tried in this order before an object is written as a page object.
  DrwObjectWriter chartObject = nullptr;
  DrwObjectWriter metafileObject = nullptr;
  // Fills record 2 (621 bytes) from the presentation; null writes none.
  void (*fillPresInfo)(PresInst* pres, uint8_t* info) = nullptr;
  // Readers by tag (below 512; others are skipped).
  DrwRecordReader readers[512] = {};
  // Called once before and once after the record loop (with the loop's result).
  void (*readBegin)(DrwReadState* state) = nullptr;
  uint32_t (*readEnd)(DrwReadState* state, uint32_t result) = nullptr;
  // Called after a palette record was met, whether its owner read it or not:
  // what waited for the palette's colour numbering is taken in now.
  DrwRecordReader afterPalette = nullptr;
  // Called before the first and after the last record of every write, also a
  // failed one, so what a write set up is always put back.
  void (*writeBegin)(PresInst* pres, uint32_t flags) = nullptr;
  void (*writeEnd)(PresInst* pres, uint32_t flags) = nullptr;
  // An owner whose records go straight into the presentation's live state
  // keeps that state before a load and puts it back when the load fails.
  void* (*keepState)(PresInst* pres) = nullptr;
  void (*endState)(PresInst* pres, void* kept, int loaded) = nullptr;
  // The palette's renumbering of colours in older files (read and write).
  uint32_t (*mapColourIn)(PresInst* pres, uint32_t index) = nullptr;
  uint32_t (*mapColourOut)(PresInst* pres, uint32_t index) = nullptr;
};
// The owners register their writers and readers here at start-up.
DrwRecordTable& DrwRecords();

// The whole write: header, the steps the flags select, the end record, commit.
uint32_t DrwWriteRecords(PresInst* pres, const PresDocFile* binding, IOFile* file, uint32_t flags);
// The record loop: every record to record 14, each to its reader when the flags
// allow it. A file that ends without record 14 is corrupt (9333).
// `owner` is handed to the readers as the state's owner.
uint32_t DrwReadRecords(PresInst* pres, IOFile* file, uint32_t version, uint32_t flags, uint8_t* info,
                        void* owner = nullptr);
