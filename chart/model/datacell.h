// Data sheet cells and their transfer: the clip record that carries a range of
// cells (the program's own clipboard format and every paste inside the sheet),
// the tab-separated text form other programs see, and the cleaning of numbers
// pasted from them (currency, thousands separators, signs in brackets or behind).
#pragma once

#include <cstdint>

#include "chart/model/chdb.h"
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
