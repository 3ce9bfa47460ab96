// The cell record of linked data and the client callback that receives it. The
// data-file readers fill one record per cell (or per range name) and hand it to
// the callback of the link being delivered; the link text form
// "<<" application "|" topic ">>" item is built here too.
#pragma once

#include <cstdint>

// A cell range, six 16-bit words, all 0-based and inclusive. Column 0 is "A",
// row 0 is "1", sheet 0 is "A".
struct TlmCellRange {
  uint16_t firstColumn;
  uint16_t lastColumn;
  uint16_t firstRow;
  uint16_t lastRow;
  uint16_t firstSheet;
  uint16_t lastSheet;
};

// Kinds of a cell's value.
inline constexpr int16_t TLM_CELL_INT = 3;     // 16-bit integer
inline constexpr int16_t TLM_CELL_DOUBLE = 4;  // double
inline constexpr int16_t TLM_CELL_TEXT = 5;    // NUL-terminated text
inline constexpr int16_t TLM_CELL_NAME = 100;  // a range name, during name enumeration

// One cell as a link's callback receives it. The value belongs to whoever hands
// the cell over and is valid only during the call.
struct TlmCell {
  int16_t column;
  int16_t row;
  int16_t sheet;
  TlmCellRange range;  // the range the data is delivered for
  uint32_t sequence;   // 1-based position in the range, column by column; 0 without a range
  int16_t kind;
  const void* value;
};

// Callback messages of a data delivery.
inline constexpr uint16_t TLM_DATA_BEGIN = 1429;
inline constexpr uint16_t TLM_DATA_CELL = 1430;
inline constexpr uint16_t TLM_DATA_END = 1431;

// Data format of a cell-table link.
inline constexpr uint16_t TLM_FORMAT_TABLE = 512;

// A link client's callback: (message, client context, format, data); for cell
// messages a non-zero answer stops further cells of that range.
using TlmCallback = int32_t (*)(uint16_t message, uint32_t context, uint16_t format, void* data);

inline constexpr uint16_t TLM_ERR_LINK_STRING = 9514;  // "Invalid Link String %s"

// Builds "<<" application "|" topic ">>" item into the buffer (no "|" when the
// application is empty; all three empty give the empty text). 0, or 9514 pushed
// with the application when the three lengths plus 5 do not stay below the size.
int TlmFormatLinkString(const char* application, const char* topic, const char* item, char* buffer, int size);
