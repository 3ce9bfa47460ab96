// Undo steps of the data sheet: each change the user makes in a sheet (a page
// switch, one entry or deletion, a Clear or Cut, a paste or date fill) is kept in a
// sheet undo record that travels as chart undo data of kind 4; the chart undo
// replays it on the open sheet or frees it when it leaves the undo ring.
#pragma once

#include <cstdint>

#include "chart/model/datacell.h"

inline constexpr int16_t DWU_PAGE = 1, DWU_ENTRY = 2, DWU_CLEAR = 3, DWU_PASTE = 4;
inline constexpr uint16_t DATAWIN_STR_UNDO = 8406;  // "Graph Edit"
inline constexpr int DATAWIN_UNDO_TEXT = 80;

struct DataWinUndoRecord {
  int16_t step;  // DWU_PAGE ... DWU_PASTE; 0 for any other request
  // Page switch: 1 when the titles page was shown before it. Entry: a block with the
  // cell's old double (8 bytes) or text (80 bytes). Clear and paste: a clip record
  // holding the old content of the cells.
  void* data;
  int16_t cursorColumn, cursorRow;  // the sheet's cursor and view when recorded
  int16_t firstColumn, firstRow;
  DataWinTarget target;  // where a clear or paste put its cells
  int16_t numberSaved;   // entry: the block holds a double
};

// Records a step with the cursor cell as its target (steps 3 and 4: the record
// is the data); takes over `data` and frees it when nothing is recorded.
// (Declared with the sheet: void DataWinRecordUndo(DataSheetState*, int step, void* data).)
// Records a clear or paste whose cells lie from `target`.
void DataWinRecordUndoAt(DataSheetState* s, int step, ChartClipRecord* record, DataWinTarget target);
