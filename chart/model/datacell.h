// Data sheet cells and their transfer: the clip record that carries a range of
// cells (the program's own clipboard format and every paste inside the sheet),
// the tab-separated text form other programs see, and the cleaning of numbers
// pasted from them (currency, thousands separators, signs in brackets or behind).
#pragma once

#include <cstdint>

#include "chart/model/chdb.h"
#include "chart/model/datawin.h"
#include "win/windows.h"

// A range of cells in a database of its own or of another owner: column j of the
// range is set j (firstColumn <= j < endColumn), row i item i (firstRow <= i < endRow).
// Every set holds sheet cells (element type 6).
struct ChartClipRecord {
  ChartDatabase* database;
  int16_t firstColumn;
  int16_t firstRow;
  int16_t endColumn;
  int16_t endRow;
  int16_t ownsDatabase;  // 1: freeing the record destroys the database
};

// Longest cell text a paste takes from the text form.
inline constexpr int CH_CLIP_CELL_TEXT = 79;

// A zero-filled record from the global heap; null when it cannot be allocated.
ChartClipRecord* ChClipRecordAlloc();
// Frees the record, and its database when the record owns it. Null is ignored.
void ChClipRecordFree(ChartClipRecord* record);
// A record owning a new database of `columns` sets (ids 1 ... columns, sheet
// cells), first column 1, first row 0, end row `rows`; null on failure.
ChartClipRecord* ChClipRecordCreate(int columns, int rows);

// Reads the text form: cells end at TAB, rows at CR (an LF after it is passed
// over), the text at NUL; a last line without CR is a row too. Each cell becomes a
// string cell of at most 79 characters (a longer field keeps its first 79).
// 0 with *out a new record owning its database; else the pushed error (*out null).
int ChParseClipText(const char* text, ChartClipRecord** out);
// The text form of the record's range in a new moveable global block (unlocked):
// each row's cells joined by TAB and ended by CR LF, then a NUL. 0 on failure.
HGLOBAL ChRenderClipText(const ChartClipRecord* record);

// Length of the currency string that starts the text, 0 when none does.
int ChMatchCurrency(const char* text);
// 1 when the text starts with an exponent mark: "e" or "E" followed by "+", "-"
// or a digit.
int ChIsExponent(const char* text);
// Makes a number text of a pasted one: currency strings and thousands separators
// go, a leading or trailing "-" and surrounding brackets make it negative, an
// exponent is kept. 1 with the cleaned text in out (at most size - 1 characters),
// 0 (out empty) when the text cannot be a number: a letter that is not an
// exponent or a currency, a sign or bracket inside the digits, or no content.
int ChCleanNumberText(const char* text, char* out, int size);

// ---- The sheet's cells ----------------------------------------------------------------------
// Coordinates as the sheet's own (see datawin.h): a view cell of a pane; and, for
// ranges, sheet cells: column -1 the label column, 1 ... the sheet columns; row
// -2 and -1 the head text rows, 0 ... the data row less one; on the titles page
// column 0 and the title as the row.
// What a cell shows.
inline constexpr int16_t DWA_NONE = 0;    // nothing: letters, row numbers, the corner
inline constexpr int16_t DWA_NUMBER = 1;  // a number of the chart
inline constexpr int16_t DWA_TEXT = 2;    // a text of the chart
inline constexpr int16_t DWA_BLANK = 3;   // a grey cell that holds nothing

struct DataWinAddress {
  int16_t kind;  // DWA_NONE ... DWA_BLANK
  int16_t cls, subclass, item;
};

// The chart attribute behind a view cell of panes 0-2 (pane 4: the title of the
// cell's row); the kind is also the result.
int DataWinCellAddress(DataSheetState* s, int pane, DataWinCell cell, DataWinAddress* out);
int DataWinTitleAddress(DataSheetState* s, int title, DataWinAddress* out);
// 1 with the number of the text, or the empty marker for an empty text; 0 after a
// beep when it is not a number. With clean, text from other programs is cleaned first.
int DataWinParseNumber(const char* text, double* out, int clean);
// The data link that feeds the cell, null when none does.
void* DataWinCellLink(DataSheetState* s, int pane, DataWinCell cell);

// Where a range of cells goes: its first sheet cell, and the column and row that
// come after the label column and the head rows (the first visible ones for a
// range pasted at the cursor, column 1 and row 0 for a selection).
struct DataWinTarget {
  int16_t column, row;
  int16_t afterLabel, afterHeads;
};
DataWinTarget DataWinCursorTarget(const DataSheetState* s);
DataWinTarget DataWinSelectionTarget(const DataSheetState* s);
// A record holding what the cells of the range hold now (numbers as numbers,
// texts, blank and empty cells as empty texts); null when memory runs out.
ChartClipRecord* DataWinCopyCells(DataSheetState* s, DataWinTarget at, int columns, int rows);
// Stores the record's cells into the sheet from the target (clearing: every cell
// emptied instead); cells beyond the sheet's columns and row limit are left out.
// The number of cells refused because they are linked (the last one noted as the
// failed cell).
int DataWinPasteAt(DataSheetState* s, const ChartClipRecord* record, DataWinTarget at, int clean, int clearing);
// The record pasted at the cursor (on the titles page: its first column into the
// titles from the cursor's), then the panes repainted and refused cells reported.
void DataWinPasteCells(DataSheetState* s, const ChartClipRecord* record, int clean);
void DataWinPasteTitles(DataSheetState* s, const ChartClipRecord* record, int clean);
// The same from a given target (an undo step puts cells back where they were).
void DataWinPasteCellsAt(DataSheetState* s, const ChartClipRecord* record, DataWinTarget at, int clean);

// The chart data links as the sheet needs them: which link feeds a cell, and
// ending one link or all of a chart's. The links code installs them; without it
// no cell is linked.
struct DataWinLinkHooks {
  void* (*find)(ChartRecord* chart, int cls, int subclass, int item, int functype);
  void (*terminate)(ChartRecord* chart, void* link);
  void (*terminateAll)(ChartRecord* chart);
};
void DataWinSetLinkHooks(const DataWinLinkHooks* hooks);
const DataWinLinkHooks& DataWinLinks();
