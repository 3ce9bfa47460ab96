// DOS drawings (DRW): one page of shapes, lines, markers, texts, pictures and
// charts stored as a tree of 14-byte nodes, each followed by its record, its
// children and its next sibling. The reader puts a drawing's objects into an
// object context; the writer writes one page of a presentation as a drawing
// of version 5, level 3. Numbers are little-endian, lengths in millimetres
// (doubles), point lists in 1/40 mm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/windows.h"

struct PresInst;
struct OogsContext;
struct OogsObject;
struct GPage;
struct IOFile;

// Results of the reader.
inline constexpr int DRW_READ_OK = 0;
inline constexpr int DRW_READ_FAILED = 21;      // a read failed (the file ends early)
inline constexpr int DRW_READ_NO_LAYOUT = 22;   // out of memory, or a child without a record layout
inline constexpr int DRW_READ_BAD_NAME = 23;    // bad tree name, header words or drawing area
inline constexpr int DRW_READ_BAD_HEADER = 24;  // bad word count or version
inline constexpr int DRW_READ_PARTIAL = 25;     // 22 after objects were read: taken as success

inline constexpr uint16_t ERR_DRW_READ = 9341;       // "Error reading file %s."
inline constexpr uint16_t ERR_DRW_OLD = 9336;        // "File version not supported.  ..."
inline constexpr uint16_t ERR_DRW_MISSING = 9386;    // "File %s is missing."
inline constexpr uint16_t ERR_DRW_CREATE = 9313;     // "Error creating Osprel object"

// Node types.
enum : uint16_t {
  DRW_NODE_LAYOUT = 1, DRW_NODE_WINDOW = 2, DRW_NODE_MARKER = 3, DRW_NODE_BOX = 6, DRW_NODE_GROUP = 9,
  DRW_NODE_ELLIPSE = 10, DRW_NODE_ARROW = 11, DRW_NODE_POLY = 12, DRW_NODE_TEXT = 13, DRW_NODE_END = 0xFFFF,
};
inline constexpr uint8_t DRW_GROUP_IMAGE = 0x20;
inline constexpr uint8_t DRW_GROUP_CHART = 0x40;

// The sixteen colours of a drawing.
extern const COLORREF kDrwColours[16];

// Reads the drawing at `path` into the context: 0 on success, else the error
// (9341 pushed naming the file; objects made before the error stay). direct 1
// for File Import: the objects are left selected and the context redrawn; 0 for
// a portfolio page: nothing stays selected.
int GETFLDRW(PresInst* pres, int direct, OogsContext* context, const char* path);
// The same from bytes in memory (`path` names them in messages and is where
// picture paths are taken relative to nothing).
int DrwReadBytes(PresInst* pres, int direct, OogsContext* context, const uint8_t* data, size_t size,
                 const char* path);

// Writes one page (its master pages first) as a drawing: 1 when the file was
// written and closed, else 0 with the error pushed.
int DosDrwExport(PresInst* pres, const char* path, GPage* page);
// The bytes of that drawing.
std::vector<uint8_t> DrwExportBytes(PresInst* pres, GPage* page);

// What the chart code offers the drawing filters; null entries leave charts
// to their drawn pictures (read) or write a chart as a plain group of its
// pieces (write).
struct DrwChartHooks {
  // Builds a chart object in the object context being read (a page's) from a
  // chart data block's header (198 bytes) and records; null when no chart results.
  OogsObject* (*importChart)(PresInst* pres, OogsContext* context, const uint8_t* header, const uint8_t* records,
                             size_t length) = nullptr;
  // Appends the chart's data block (its 198-byte header and its records): 0 on success.
  int (*writeChart)(PresInst* pres, OogsObject* chart, std::vector<uint8_t>* out) = nullptr;
};
void DrwSetChartHooks(const DrwChartHooks& hooks);
const DrwChartHooks& DrwCharts();
