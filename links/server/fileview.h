// The import-data file viewer: one grid window per program that shows the cells
// of a worksheet, dBASE, SYLK or ASCII file read through the data-file layer,
// lets the user select a range with the keyboard or the mouse, and hands the
// range over through the clipboard as chart data (format 515), as text (CF_TEXT,
// rendered when asked for) and as a link to that range of that file (format 516).
// While it is open the viewer is modal to its owner, which is disabled.
#pragma once

#include <cstdint>

#include "links/datafile.h"
#include "win/windows.h"

struct ChartDatabase;
struct ChartRecord;

inline constexpr int FV_MAX_ROWS = 8192;
inline constexpr int FV_MAX_COLUMNS = 256;
inline constexpr int FV_MAX_SHEETS = 256;
inline constexpr int FV_TEXT = 256;       // range, goto, link and cell texts, NUL included
inline constexpr int FV_NAME_SIZE = 255;  // the file name: 254 characters and a NUL
inline constexpr int FV_TYPE_COUNT = 5;
inline constexpr int FV_TYPE_ASCII_TEXT = 2;

// Controls of the frame.
inline constexpr int FV_ID_FILE = 4;
inline constexpr int FV_ID_OK = 5;
inline constexpr int FV_ID_CANCEL = 6;
// The Range Goto dialog and its combo box.
inline constexpr uint16_t FV_DLG_RANGE_GOTO = 297;
inline constexpr int FV_ID_GOTO_RANGE = 5;
// The function-key labels shown while the viewer is open.
inline constexpr uint16_t FV_FKEY_CONTEXT = 404;
// What the data sheet is told when the viewer closes in link mode (low byte).
inline constexpr int FV_SHEET_CODE = 9;

struct FVFileType {
  char ext[4];
  char label[33];
};

struct FVState {
  // Windows.
  void* heap;
  HWND frame, grid, owner;
  HWND chartWindow;  // the data sheet told at closing in link mode; 0 for a plain import
  HWND buttons[3];
  // The shown file.
  DataFileSource* source;
  // Drawing.
  HDC dc;
  HFONT font, oldFont;
  HPEN greyPen;
  // Geometry.
  int16_t rowHeight, columnWidth, cornerWidth, headerWidth;
  int16_t gridLeft, gridTop, gridWidth, gridHeight;
  int16_t visibleColumns, visibleRows;  // counting one partly visible
  RECT columnHeads, rowHeads;
  // Limits.
  int16_t maxRows, maxColumns;
  // The view: first visible column and row, the cursor (absolute), the current sheet; all 1-based.
  int16_t firstColumn, firstRow;
  int16_t cursorColumn, cursorRow;
  int16_t sheet;
  // Loaded cells: sheet store s - 1 holds sheet s, set c column c, item r row r.
  ChartDatabase* sheets[FV_MAX_SHEETS];
  int16_t highColumn[FV_MAX_SHEETS], highRow[FV_MAX_SHEETS];
  int16_t sheetCount;
  // Selection (absolute, 1-based): anchor, free end, first and last sheet.
  int16_t anchorColumn, anchorRow, endColumn, endRow;
  int16_t firstSheet, lastSheet;
  int16_t selWidth, selHeight, selSheets;  // signed, as the free end lies from the anchor
  DataFileRange range;                      // the delivered selection, 0-based and ordered
  // Modes.
  int16_t anchorMode, endMode, dragging, wholeRows, wholeColumns, wholeSheet;
  // Texts.
  char fileName[FV_NAME_SIZE];
  char rangeText[FV_TEXT];
  char gotoText[FV_TEXT];
  char linkText[FV_TEXT];
  char cellText[FV_TEXT];
  // File types of the file dialog.
  FVFileType types[FV_TYPE_COUNT];
  int16_t typeCount;
  uint16_t typeIndex;
  // Flags.
  int16_t fileChanged, rangeChanged, asciiText, linkMode;
  uint16_t savedContext;
  ChartDatabase* deliveryDb;   // the flat database of a delivery being built
  ChartDatabase* clipStore;    // the sheet store last handed to the clipboard
};

// Registers "FileViewMain" and "FileViewChild"; 0 when the first registration fails.
int FVRegisterClasses();
// Creates the state; 0 or 9367.
int FVInit(void* heap);
// Empties the file name and the range text and marks both changed.
void FVReset();
// The showing operations answer 0 at once while the viewer is open, 9367 before FVInit.
int FVShow(HWND owner);
int FVShowFile(const char* fileName, const char* rangeText);
int FVShowLinkRange(HWND chartWindow, const char* fileName, const char* rangeText);
int FVShowForChart(ChartRecord* chart);
int FVOpen(HWND owner);

LRESULT FVWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FVCHILDWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installs the viewer behind the chart code's entries (start-up, F6, the data sheet's Import button).
void FVJoin();

// The state (null before FVInit), the viewer's frame (0 while closed) and the
// cell text as the grid shows it (tests).
FVState* FVView();
HWND FVFrame();
const char* FVCellText(int sheet, int column, int row, char* buffer, int size);
// Frees the state and everything it holds (tests).
void FVTerminate();
