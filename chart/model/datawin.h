// The data sheet: a spreadsheet-like window over one chart's database, titled
// "Graph Data & Titles", in which the user types the chart's numbers, labels,
// legend texts, headings, notes and axis titles. One sheet is open per chart
// context at most. Its frame window (DataWinMain) holds the buttons, the type
// button and five panes:
//   0 column heads (letter row, two text rows)   1 row heads (numbers, labels)
//   2 data cells (with both scroll bars)         3 the corner above the row heads
//   4 the titles page (nine one-line fields)
// Entries are typed in field 1 of the control line, the sheet's formula bar.
//
// Coordinates. A cell is a pane and a (column, row) pair relative to the view:
// pane 0 columns 0 ... visible, rows -3 (letters), -2, -1 (text rows); pane 1
// columns -2 (numbers) and -1 (labels), rows 0 ... visible; pane 2 columns and rows
// from 0; pane 3 columns -2/-1 and rows -3 ... -1; pane 4 column 0, rows 0-8. The
// sheet column of a view column is first visible column + column (from 1), the
// data row of a view row first visible row + row (from 1).
// Grid coordinates (the selection's highlight box): grid column = view column + 2,
// grid row = view row + 3; on the titles page title t is grid cell (0, t).
#pragma once

#include <cstdint>

#include "chart/model/chart.h"
#include "win/windows.h"

struct PBCContext;
struct MarkerPort;
struct ChartClipRecord;

inline constexpr const char* DATAWIN_MAIN_CLASS = "DataWinMain";
inline constexpr const char* DATAWIN_PAGE1_CLASS = "DataWinPage1";
inline constexpr const char* DATAWIN_CORNER_CLASS = "DataWinCorner";
inline constexpr const char* DATAWIN_PAGE2_CLASS = "DataWinPage2";

inline constexpr int DATAWIN_PANES = 5;
inline constexpr int DATAWIN_PANE_HEADS = 0, DATAWIN_PANE_ROWS = 1, DATAWIN_PANE_CELLS = 2, DATAWIN_PANE_CORNER = 3,
                     DATAWIN_PANE_TITLES = 4;
inline constexpr int DATAWIN_TITLES = 9;
inline constexpr int DATAWIN_TEXT = 80;  // cell text, edit text and captions

// Child ids: panes 0-4, buttons 5-8, type button 9.
inline constexpr int DATAWIN_ID_EDIT_TITLES = 5, DATAWIN_ID_IMPORT = 6, DATAWIN_ID_PREVIEW = 7, DATAWIN_ID_DONE = 8,
                     DATAWIN_ID_TYPE = 9;

// The value of an empty number cell.
inline constexpr double DATAWIN_EMPTY = -1e308;

// Mode flags (first word).
inline constexpr uint16_t DWM_TITLES = 0x0001;       // the titles page is shown
inline constexpr uint16_t DWM_NO_CURSOR = 0x0002;    // the cursor is not drawn yet
inline constexpr uint16_t DWM_REPLAY = 0x0004;       // an undo step is being replayed
inline constexpr uint16_t DWM_TRACKING = 0x0008;     // the mouse is tracked after a press
inline constexpr uint16_t DWM_EXTEND = 0x0010;       // cursor moves extend the selection
inline constexpr uint16_t DWM_END = 0x0020;          // the next arrow key jumps to the edge
inline constexpr uint16_t DWM_HSCROLL_SHOWN = 0x0040;
inline constexpr uint16_t DWM_COLUMNS_OVERFLOW = 0x0080;  // the sheet columns do not fit
inline constexpr uint16_t DWM_IN_PAINT = 0x0800;     // painting in answer to WM_PAINT
inline constexpr uint16_t DWM_PASTING = 0x1000;
inline constexpr uint16_t DWM_ERASE_ALL = 0x2000;    // erase every cell on the next paint
inline constexpr uint16_t DWM_WHOLE_ROWS = 0x4000;
inline constexpr uint16_t DWM_WHOLE_COLUMNS = 0x8000;
// More mode flags (second word).
inline constexpr uint16_t DWM2_WHOLE_SHEET = 0x0001;
inline constexpr uint16_t DWM2_SCROLL_REQUEST = 0x0002;  // a scroll-bar request runs
inline constexpr uint16_t DWM2_KEEP_CORNER = 0x0004;     // the cursor stays on the moving corner while scrolling
inline constexpr uint16_t DWM2_NO_CURSOR_DRAW = 0x0008;
inline constexpr uint16_t DWM2_AUTOSCROLLED = 0x0010;
inline constexpr uint16_t DWM2_CORNER_ALTERNATE = 0x0020;
inline constexpr uint16_t DWM2_3D = 0x0040;              // swatches get side and top faces

// Layout flags.
inline constexpr uint8_t DWL_NO_LABELS = 0x01;      // no row-label column
inline constexpr uint8_t DWL_PIES = 0x02;           // columns are pies, rows slices
inline constexpr uint8_t DWL_PIE_ICON = 0x04;       // the pie icon after value columns' letters
inline constexpr uint8_t DWL_BLANKS = 0x08;         // some cells are blank, non-data cells
inline constexpr uint8_t DWL_PAIRED = 0x20;         // each series takes two sheet columns
inline constexpr uint8_t DWL_NUMBER_LABELS = 0x40;  // the label column holds numbers (X values)

// Entry states.
inline constexpr int16_t DWE_NONE = 0, DWE_TYPED = 1, DWE_EDITING = 2;

struct DataWinCell {
  int16_t column;
  int16_t row;
};

// The selection in sheet coordinates: columns -1 (label column), 1 ... (sheet
// columns); rows -2, -1 (head text rows), 0 ... (data row - 1). Counts are
// last - first + 1 and negative while the moving end lies left of or above the first.
struct DataWinRange {
  int16_t firstColumn, firstRow, lastColumn, lastRow, columns, rows;
};

// The highlight in grid coordinates: anchor, moving corner and their extents.
struct DataWinHighlight {
  int16_t anchorColumn, anchorRow, movingColumn, movingRow, columnExtent, rowExtent;
};

struct DataSheetState {
  ChartRecord* chart;
  HWND mainWindow;
  HDC mainDC;
  HWND panes[DATAWIN_PANES];
  HDC paneDCs[DATAWIN_PANES];
  HWND buttons[4];  // ids 5-8
  HWND typeButton;  // id 9
  int16_t currentPane;
  int16_t firstColumn;  // sheet column shown leftmost, from 1
  int16_t firstRow;     // data row shown topmost, from 1
  int16_t cursorColumn, cursorRow;  // relative to the first visible column and row
  int16_t visibleColumns, visibleRows;  // counting a partly visible last one
  int16_t otherCursorColumn, otherCursorRow;  // the cursor of the page not shown
  RECT cellPaneBox;  // pane 2 in the main window's client coordinates
  uint16_t rowHeight;
  uint16_t columnWidth;
  uint16_t labelWidth;  // 0 without a label column
  int16_t numberWidth;
  int16_t titleWidth;
  DataWinRange selection;
  DataWinHighlight highlight;
  int16_t seriesLimit;
  int16_t rowLimit;
  int16_t sheetColumns;
  char cellText[DATAWIN_TEXT];
  double cellValue;
  int16_t editState;
  char editText[DATAWIN_TEXT];
  WNDPROC savedEditProc;
  HFONT font, previousFont;
  HBITMAP bitmaps[3];  // 725 pie icon, 726 right arrow, 727 down arrow
  HBITMAP previousBitmap;
  HDC bitmapDC;
  char rowCaption[DATAWIN_TEXT];
  char columnCaption[DATAWIN_TEXT];
  PBCContext* drawing;
  MarkerPort* markers;
  RECT titleBoxes[DATAWIN_TITLES];
  char emptyText[1];
  HBRUSH greyBrush;
  HPEN cyanPen;
  HPEN greyPen;
  int16_t layout;  // 0-6, 8, 9
  uint8_t layoutFlags;
  uint16_t mode;
  uint16_t mode2;
  ChartClipRecord* pendingPaste;
  int16_t failedPane, failedColumn, failedRow;  // pane 3: none
  int16_t minWidth, minHeight;
  int16_t enterMovesDown;
  int16_t invertErrors;  // consecutive invalid highlight inversions
  int16_t trackX, trackY;  // the last tracked point outside the cell pane, in its coordinates
};

// ---- Windows (datawin.cpp) ----------------------------------------------------------------
int DataWinRegisterClasses(HINSTANCE instance);
HWND DataWinCreate(ChartRecord* chart);
ChartRecord* DataWinDestroy(ChartRecord* chart);
void DataWinShowPage(DataSheetState* s, int page);  // 1 data page, 2 titles page
// The state of a sheet window (the main window or one of its panes); null when none.
DataSheetState* DataWinStateOf(HWND window);
// The state of the sheet open on a chart's context; null when none.
DataSheetState* DataWinStateOfChart(const ChartRecord* chart);
// The pane number of a window of the sheet; 3 for any other window.
int DataWinPaneOf(const DataSheetState* s, HWND window);
// The main window of the sheet whose entries the control line's edit filter serves.
HWND DataWinEditOwner();

// Opening and closing from the chart code.
HWND ChOpenDataSheet(ChartRecord* chart);
void ChCloseDataSheet(ChartContext* context);

LRESULT CHEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CHEDITPAGE1WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CHEDITCORNERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CHEDITPAGE2WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CTRLKEYFILTER(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Layout, heads and scrolling (datawin_layout.cpp) ---------------------------------------
void DataWinApplyLayout(DataSheetState* s);
void DataWinLayout(DataSheetState* s);
void DataWinScrollColumns(DataSheetState* s, int n);
void DataWinScrollRows(DataSheetState* s, int n);
void DataWinScroll(DataSheetState* s, UINT message, int code, int position);
void DataWinPaintPane(DataSheetState* s, HWND window, UINT message);
void DataWinDrawTypeButton(DataSheetState* s, const DRAWITEMSTRUCT* item);
// The sheet column of a view column and the data row of a view row.
inline int DataWinSheetColumn(const DataSheetState* s, int viewColumn) { return s->firstColumn + viewColumn; }
inline int DataWinDataRow(const DataSheetState* s, int viewRow) { return s->firstRow + viewRow; }

// ---- Selection and cursor (datawin_select.cpp) -----------------------------------------------
int DataWinHitTest(DataSheetState* s, int pane, POINT point, DataWinCell* out);
void DataWinTrackMouse(DataSheetState* s, DataWinCell grid, UINT message);
void DataWinTrackMouseTitles(DataSheetState* s, int title, UINT message);
void DataWinMousePress(DataSheetState* s, int pane, POINT point);
void DataWinMouseMove(DataSheetState* s, int pane, POINT point);
void DataWinMouseRelease(DataSheetState* s);
void DataWinSetCursor(DataSheetState* s, DataWinCell cell, int on);
// The cursor cell as a cell of its pane.
DataWinCell DataWinCursor(const DataSheetState* s);
// The pane that a view cell belongs to on the shown page.
int DataWinPaneOfCell(const DataSheetState* s, DataWinCell cell);
void DataWinCollapseSelection(DataSheetState* s);
void DataWinSetSelection(DataSheetState* s, DataWinCell first, DataWinCell last);
void DataWinClearHighlight(DataSheetState* s, int reset, int invert);
void DataWinNormaliseSelection(DataSheetState* s);
void DataWinGotoCell(DataSheetState* s, int column, int row);
void DataWinEndJump(DataSheetState* s, int key);
void DataWinInvertCell(DataSheetState* s, DataWinCell grid);
void DataWinInvertHighlight(DataSheetState* s);
// Inverts the highlight's cells of one pane but the cursor cell (after the pane's cells were painted).
void DataWinInvertSelectedCells(DataSheetState* s, int pane);
// One step of the automatic scrolling while a drag is held outside the cell pane.
void DataWinAutoScrollStep(DataSheetState* s);
void DataWinStartShiftSelect(DataSheetState* s);
void DataWinExtendToCursor(DataSheetState* s);
void DataWinDotCorner(DataSheetState* s);
// Drops the selection: highlight removed, selection modes cleared, collapsed onto the cursor.
void DataWinDropSelection(DataSheetState* s);
// Whether the highlight spans more than one cell.
int DataWinHighlightIsRange(const DataSheetState* s);

// ---- Input (datawin_input.cpp) -----------------------------------------------------------
int DataWinKeyDown(DataSheetState* s, WPARAM key);
int DataWinTitlesKeyDown(DataSheetState* s, WPARAM key);
void DataWinChar(DataSheetState* s, WPARAM character);
int DataWinMoveCursor(DataSheetState* s, int direction);
void DataWinHookEdit(DataSheetState* s);
void DataWinUnhookEdit(DataSheetState* s);
void DataWinShowCellInEditLine(DataSheetState* s);
void DataWinBeginEdit(DataSheetState* s, int character, int flags, int typed);
void DataWinEndEdit(DataSheetState* s, int store);
// Stores a running entry through the control line (as its Enter would).
void DataWinCommitEntry(DataSheetState* s);
int DataWinEditElement(DataSheetState* s, int pane, POINT point);
LRESULT DataWinMessage(DataSheetState* s, UINT message, WPARAM wParam, LPARAM lParam);
// Delete on the cursor cell: stored empty.
void DataWinDeleteCell(DataSheetState* s);

// ---- Cells, clipboard, dialogs and undo steps (the sheet's cell code) ------------------------
// The sheet reaches a cell's attribute, its painting, the clipboard commands, the
// Goto and Link Error dialogs, the date fill and its undo steps through these.
int DataWinIsBlankCell(DataSheetState* s, int pane, DataWinCell cell);
int DataWinIsNumberCell(DataSheetState* s, int pane, DataWinCell cell);
int DataWinLoadCell(DataSheetState* s);
int DataWinPutCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber, int clean);
void DataWinStoreCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber);
void DataWinDrawCell(DataSheetState* s, int pane, DataWinCell cell, const char* text, int rightAligned);
void DataWinEraseCell(DataSheetState* s, int pane, DataWinCell cell);
RECT DataWinCellBox(DataSheetState* s, int pane, DataWinCell cell);
void DataWinPaintCells(DataSheetState* s, int pane, const RECT* update);
// Draws a cell with its stored content (the cursor cell's as fetched by DataWinLoadCell).
void DataWinDrawStoredCell(DataSheetState* s, int pane, DataWinCell cell);
int DataWinClipCommand(ChartRecord* chart, int code);
int DataWinGoto(DataSheetState* s);
int DataWinLinkError(DataSheetState* s);
// Graph Edit Date Fill on the cursor cell; 0 (after two beeps) when the cell cannot be filled.
int DataWinDateFill(DataSheetState* s);
void DataWinRecordUndo(DataSheetState* s, int step, void* data);
int DataWinUndoStep(ChartRecord* chart, void* record);
void DataWinFreeUndoStep(void* record);
// The address of the cursor cell for the link destination dialog; 0 without a sheet.
int DataWinSelectionAddress(HWND sheet, int* cls, int* subclass, int* item);
