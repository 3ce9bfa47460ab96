// The chart database: a list of typed sets, each a growable vector of one
// element type (bits, bytes, 16-bit integers, doubles, strings or sheet cells),
// all allocated from one heap. A chart keeps every number, text and attribute in
// one; the data sheet uses more of them as transfer buffers.
#pragma once

#include <cstdint>

#include "app/mm.h"

// Element types.
inline constexpr uint16_t CHDB_BIT = 1;
inline constexpr uint16_t CHDB_BYTE = 2;
inline constexpr uint16_t CHDB_INT = 3;
inline constexpr uint16_t CHDB_DOUBLE = 4;
inline constexpr uint16_t CHDB_STRING = 5;
inline constexpr uint16_t CHDB_CELL = 6;

inline constexpr int16_t CHDB_NONE = -32768;      // a set default that gives no value
inline constexpr double CH_MISSING = -1e308;      // an absent double value
inline constexpr uint16_t CHDB_DEFAULT_HEAP = 6000;

// Sheet cells: a tag byte and an 8-byte payload.
inline constexpr uint8_t CHCELL_INT = 3;
inline constexpr uint8_t CHCELL_DOUBLE = 4;
inline constexpr uint8_t CHCELL_STRING = 5;
inline constexpr uint8_t CHCELL_LINK = 7;
inline constexpr uint8_t CHCELL_EMPTY = 255;
inline constexpr int CHCELL_SIZE = 9;
inline constexpr int CHCELL_BLOCK = 7000;  // data cells of a block; a block followed by another ends in a link cell

inline constexpr uint16_t ChSetId(int cls, int offset) { return static_cast<uint16_t>((cls << 8) | (offset & 0xFF)); }

struct ChartSet {
  uint16_t id;      // class << 8 | offset
  uint16_t type;    // CHDB_BIT ... CHDB_CELL
  uint16_t length;  // elements
  int16_t def;      // value of new elements; CHDB_NONE gives none
  uint16_t byteSize;  // bytes of the element block (cells: of the last block)
  ChartSet* next;
  void* data;       // null while the length is 0
};

struct ChartDatabase {
  MMHeapHandle heap;
  ChartSet* first;   // the newest set first
  uint8_t sharesHeap;  // 1: the heap was the caller's
};

// What an enumeration step reports of a set.
struct ChartSetDesc {
  uint16_t id;
  uint16_t type;
  uint16_t length;
  int32_t byteSize;  // element bytes for types 1-4; -1 for strings and cells
  int16_t def;
  void* data;
};

// The payload of a sheet cell as it is read.
union ChCellPayload {
  int16_t i;
  double d;
  char* s;
};

// Lifetime and locking.
int ChDbCreate(uint16_t initialHeapSize, ChartDatabase** out, MMHeapHandle heap);
void ChDbDestroy(ChartDatabase* db);
int ChDbLock(ChartDatabase* db);
void ChDbUnlock(ChartDatabase* db);
// The number the next database's heap name carries ("Database #%d").
int ChDbNextHeapNumber();

// Sets.
int ChDbAddSet(ChartDatabase* db, uint16_t id, uint16_t type, uint16_t length, int16_t def);
int ChDbRemoveSet(ChartDatabase* db, uint16_t id);
ChartSet* ChDbFindSet(const ChartDatabase* db, uint16_t id);
int ChDbHasSet(const ChartDatabase* db, uint16_t id);
int ChDbSetLength(const ChartDatabase* db, uint16_t id);  // -1 when absent
int ChDbSetType(const ChartDatabase* db, uint16_t id);    // 0 when absent
int ChDbResizeSet(ChartDatabase* db, uint16_t id, uint16_t length);
int ChDbSetResize(MMHeapHandle heap, ChartSet* set, uint16_t length);
void ChDbFreeSet(ChartSet* set);
ChartSet* ChDbFirstSet(const ChartDatabase* db, ChartSetDesc* out);
ChartSet* ChDbNextSet(const ChartSet* set, ChartSetDesc* out);
uint32_t ChDbByteSize(const ChartDatabase* db);
// Bytes an element block of n elements of the type takes (cells: 0).
uint32_t ChDbBlockBytes(uint16_t type, uint32_t n);
// The largest length a set of the type can reach within one heap block.
uint16_t ChDbMaxLength(uint16_t type);
// Shortens a double or string set to its last element that holds a value.
int ChDbTrim(ChartDatabase* db, uint16_t id);

// Single elements.
int ChDbGetInt(const ChartDatabase* db, uint16_t id, int index);
int ChDbPutInt(ChartDatabase* db, uint16_t id, int index, int value);
double* ChDbGetDouble(const ChartDatabase* db, uint16_t id, int index, double* out);
int ChDbPutDouble(ChartDatabase* db, uint16_t id, int index, double value);
const char* ChDbGetString(const ChartDatabase* db, uint16_t id, int index);
// Copies at most size - 1 characters; an empty text and 0 when there is none.
int ChDbCopyString(const ChartDatabase* db, uint16_t id, int index, char* buffer, int size);
int ChDbPutString(ChartDatabase* db, uint16_t id, int index, const char* text);
int ChDbMaxTextLen(const ChartDatabase* db, uint16_t id);
int ChDbTextLength(const ChartDatabase* db, uint16_t id, int first, int last);

// Ranges, first..last inclusive.
int ChDbGetInts(const ChartDatabase* db, uint16_t id, int16_t* out, int first, int last);
int ChDbGetDoubles(const ChartDatabase* db, uint16_t id, double* out, int first, int last);
// Each buffer holds `size` bytes.
int ChDbGetStrings(const ChartDatabase* db, uint16_t id, char* const* out, int size, int first, int last);
int ChDbPutInts(ChartDatabase* db, uint16_t id, const int16_t* values, int first, int last);
int ChDbPutDoubles(ChartDatabase* db, uint16_t id, const double* values, int first, int last);
int ChDbPutStrings(ChartDatabase* db, uint16_t id, const char* const* texts, int first, int last);
int ChDbPutBitBytes(ChartDatabase* db, uint16_t id, const uint8_t* bytes, int firstByte, int lastByte);
int ChDbPutByteRange(ChartDatabase* db, uint16_t id, const uint8_t* bytes, int first, int last);

// Sheet cells.
int ChDbGetCell(const ChartDatabase* db, uint16_t id, int index, ChCellPayload* out);
double* ChDbGetCellDouble(const ChartDatabase* db, uint16_t id, int index, double* out);
char* ChDbGetCellText(const ChartDatabase* db, uint16_t id, int index, char* buffer, int size);
int ChDbPutCell(ChartDatabase* db, uint16_t id, int index, const ChCellPayload* payload, uint8_t tag);
int ChDbPutCellInt(ChartDatabase* db, uint16_t id, int index, int16_t value);
int ChDbPutCellDouble(ChartDatabase* db, uint16_t id, int index, double value);
int ChDbPutCellString(ChartDatabase* db, uint16_t id, int index, const char* text);
// The tag of a cell as stored (CHCELL_LINK for the link cells), for checks.
int ChDbRawCellTag(const ChartSet* set, int blockIndex, int position, const void** nextBlock);

// Copying.
int ChDbCopySet(ChartDatabase* source, uint16_t sourceId, ChartDatabase* target, uint16_t targetId);
int ChDbCopyAll(ChartDatabase* source, ChartDatabase* target);

// The default schema of a new chart.
inline constexpr int CH_FONT_ATTR_COUNT = 48;
int ChCreateDefaultSchema(ChartDatabase* db);
int ChFontAttrCount();
// Font-face element k (0-47): its set id and element.
void ChFontAttrAt(int k, uint16_t* id, int* element);
int ChIsFontAttr(uint16_t id, int element);
// The face name new charts use (string 8241).
inline constexpr uint16_t CH_STR_DEFAULT_FACE = 8241;
