// The cell record of linked data: the data-file readers fill one record per cell
// (or per range name) and the delivery hands it to the callback of the link it is
// read for (links/tlmlink.h), with the cell messages of a format-512 link.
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
