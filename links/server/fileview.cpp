// The import-data file viewer: its state, windows, loading, painting, the
// hand-over of the selection through the clipboard and closing.
#include "links/server/fileview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/ctlline.h"
#include "app/drawserv.h"
#include "app/err.h"
#include "app/fkeys.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "app/utils.h"
#include "chart/model/chart.h"
#include "chart/model/chdb.h"
#include "chart/model/chobj.h"
#include "chart/model/datacell.h"
#include "chart/model/datawin.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "links/server/fileview_int.h"
#include "links/tlmlink.h"

namespace {

// Shows a data file as a grid in a popup window and puts the range the user selects on the
// clipboard. The entry points note a file name, a range text and the window to notify in one
// shared state, then FVOpen builds the windows. Nothing is read at that point: the grid's next
// paint sees the changed flags, loads the file through the data-file drivers into one store per
// sheet, and applies the range. OK and Enter run FVDeliver and then FVClose, and the clipboard may
// go on referring to a sheet store after the windows are gone. Rows, columns and sheets count from
// 1 here but from 0 in the data-file ranges, so values shift by one at each crossing.
FVState* g_fv = nullptr;
// The owner was disabled already when the viewer opened (a dialog that opened the
// viewer still runs): it stays disabled when the viewer closes.
bool g_ownerWasDisabled = false;

constexpr const char* kMainClass = "FileViewMain";
constexpr const char* kChildClass = "FileViewChild";
constexpr const char* kHeading = "Select a range of data to import";
constexpr uint16_t kStoreHeap = CHDB_DEFAULT_HEAP;
constexpr uint16_t kFirstItems = 100;

// The position in this table is the type index kept in the state and compared with
// FV_TYPE_ASCII_TEXT, so the order must match those constants. Two entries share the extension
// ASC, so only the index tells text from numeric.
const FVFileType kTypes[FV_TYPE_COUNT] = {
    {"W??", "Worksheet (W]"},       {"DBF", "dBASE (DBF)"}, {"ASC", "Ascii Text (ASC)"},
    {"ASC", "Ascii Numeric (ASC)"}, {"SLK", "SYLK (SLK)"},
};

// RECT holds 16-bit coordinates.
RECT Rect(int left, int top, int right, int bottom) {
  RECT r{};
  r.left = static_cast<decltype(r.left)>(left);
  r.top = static_cast<decltype(r.top)>(top);
  r.right = static_cast<decltype(r.right)>(right);
  r.bottom = static_cast<decltype(r.bottom)>(bottom);
  return r;
}

// Pushes the error and also returns its code, so a caller can fail in one statement. The message
// itself appears later, when ErrShowOwned runs.
int NoMemory() {
  ErrPush(ERR_MEMORY, ERR_INSUFFICIENT_MEMORY);
  return ERR_INSUFFICIENT_MEMORY;
}

// Null text gives an empty string, and text that is too long is cut to size - 1 characters plus
// the terminator.
void CopyText(char* out, const char* text, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

// ---- Sheet stores ----------------------------------------------------------------------------

void DestroyStores(FVState* s) {
  // Clears the high marks together with the stores, because FVDeliver uses them to shorten a
  // selection and must not see those of the previous file.
  for (int i = 0; i < FV_MAX_SHEETS; ++i) {
    if (s->sheets[i]) ChDbDestroy(s->sheets[i]);
    s->sheets[i] = nullptr;
    s->highColumn[i] = s->highRow[i] = 0;
  }
  s->sheetCount = 0;
}

// Makes the store of a sheet on first use, so a sheet without cells keeps a null entry that
// readers must test for. The sheet number counts from 1 and is not checked here. Returns null when
// the store cannot be made.
ChartDatabase* Store(FVState* s, int sheet) {
  ChartDatabase*& db = s->sheets[sheet - 1];
  if (db == nullptr && !ChDbCreate(kStoreHeap, &db, nullptr)) db = nullptr;
  return db;
}

// The delivery callback that fills the sheet stores. Cells beyond the grid's
// limits are left out: the grid cannot show them and the stores have no room.
uint32_t StoreCell(UINT message, void* context, uint16_t, const void* data) {
  auto* s = static_cast<FVState*>(context);
  if (message != TLM_MSG_DATA_CELL || s == nullptr || data == nullptr) return 0;
  const auto* cell = static_cast<const TlmCell*>(data);
  // The drivers count from 0 and the stores from 1: a cell at column 0, row 4 of sheet 0 goes to
  // column 1, row 5 of sheet 1.
  const int sheet = cell->sheet + 1, column = cell->column + 1, row = cell->row + 1;
  if (sheet < 1 || sheet > FV_MAX_SHEETS || column < 1 || column > s->maxColumns || row < 1 || row > FV_MAX_ROWS)
    return 0;
  ChartDatabase* db = Store(s, sheet);
  if (db == nullptr) return NoMemory();
  s->sheetCount = static_cast<int16_t>(std::max<int>(s->sheetCount, sheet));
  const auto id = static_cast<uint16_t>(column);
  // A column is one set of the store, with the column number as its id, and the set must exist
  // before a cell can be put into it.
  if (!ChDbHasSet(db, id) && !ChDbAddSet(db, id, CHDB_CELL, kFirstItems, 0)) return NoMemory();
  int16_t& high = s->highColumn[sheet - 1];
  high = static_cast<int16_t>(std::max(static_cast<int>(high), column));
  int16_t& highRow = s->highRow[sheet - 1];
  highRow = static_cast<int16_t>(std::max(static_cast<int>(highRow), row));
  int ok = 1;
  switch (cell->kind) {
    case TLM_CELL_INT: ok = ChDbPutCellInt(db, id, row, *static_cast<const int16_t*>(cell->value)); break;
    case TLM_CELL_DOUBLE: ok = ChDbPutCellDouble(db, id, row, *static_cast<const double*>(cell->value)); break;
    case TLM_CELL_TEXT: ok = ChDbPutCellString(db, id, row, static_cast<const char*>(cell->value)); break;
    default: break;
  }
  return ok ? 0 : NoMemory();
}

// ---- Geometry ---------------------------------------------------------------------------------

void Layout(FVState* s) {
  // Needs rowHeight, headerWidth and gridWidth, which FVOpen sets, and runs again on each load
  // because ASCII text uses one wide column and no horizontal scroll bar.
  const int h = s->rowHeight;
  s->gridHeight = static_cast<int16_t>(291 - (s->asciiText ? 0 : GetSystemMetrics(SM_CYHSCROLL)));
  if (s->asciiText) {
    s->columnWidth = static_cast<int16_t>(s->gridWidth - s->headerWidth - 2);
    s->maxColumns = 1;
  } else {
    s->columnWidth = static_cast<int16_t>(3.5 * h);
    s->maxColumns = FV_MAX_COLUMNS;
  }
  s->visibleRows = static_cast<int16_t>((s->gridHeight - 2) / h);
  // The + 1 counts the column cut off at the right edge. With a grid width of 444, a header of 35
  // and columns of 70 this is 407 / 70 + 1 = 6. For ASCII text it gives 2 although there is one
  // column, so the paint loops also test maxColumns.
  s->visibleColumns = static_cast<int16_t>((s->gridWidth - s->headerWidth - 2) / s->columnWidth + 1);
  s->columnHeads = Rect(s->headerWidth, 0, s->gridWidth, h);
  s->rowHeads = Rect(0, h, s->headerWidth, s->gridHeight);
  if (s->grid) {
    ShowScrollBar(s->grid, SB_HORZ, s->asciiText ? FALSE : TRUE);
    SetScrollRange(s->grid, SB_HORZ, 1, s->maxColumns, FALSE);
  }
}

void ResetView(FVState* s) {
  s->firstColumn = s->firstRow = 1;
  s->cursorColumn = s->cursorRow = 1;
  s->sheet = 1;
}

// ---- Loading ----------------------------------------------------------------------------------

// Frees a clipboard copy that points into the sheet stores before they go.
void ReleaseClipboardStore(FVState* s) {
  // clipStore is set only when the last delivery put a record on the clipboard that refers to a
  // sheet store. A flat record has its own database and needs nothing here.
  if (s->clipStore == nullptr) return;
  if (ClipIsAvailable(CF_TAV_DATABASE)) {
    const auto* record = static_cast<const ChartClipRecord*>(ClipGetPrivate(CF_TAV_DATABASE));
    bool ours = false;
    // The clipboard may have been filled anew since the delivery, so it is emptied only if its
    // record still points at one of the present stores. The comparison needs the pointers in
    // sheets, so this must run before DestroyStores clears them.
    for (ChartDatabase* db : s->sheets)
      if (record && db && record->database == db) ours = true;
    if (ours && ClipOpen() == 0) {
      ClipEmpty(0, nullptr, nullptr);
      ClipClose();
    }
  }
  s->clipStore = nullptr;
}

// 0 when the file is loaded; else the error is pending.
int Load(FVState* s) {
  // Cleared before anything can fail, so that a paint arriving while an error message is up does
  // not start the load again.
  s->fileChanged = 0;
  FVCollapseSelection(s);
  ResetView(s);
  s->asciiText = s->typeIndex == FV_TYPE_ASCII_TEXT ? 1 : 0;
  Layout(s);
  ReleaseClipboardStore(s);
  if (s->source) DataFileClose(s->source);
  s->source = nullptr;
  DestroyStores(s);
  DataFileSource* source = nullptr;
  if (DataFileOpen(s->asciiText ? "ASCIITEXT" : "", s->fileName, &source) != 0) {
    // With the name emptied, the next FVOpen asks for a file instead of trying this one again, and
    // TakeFile sees the same name as a change.
    s->fileName[0] = 0;
    return 1;
  }
  s->source = source;
  // StoreCell needs the state as its context. It is handed over here with the read, while the
  // deliver call below gets none.
  if (DataFileReadRange(source, nullptr, s) != 0) return 1;
  // The result of the delivery is not used. A store that runs out of memory pushes an error
  // through NoMemory, so a higher error count afterwards is what marks the load as failed.
  const int before = ErrCount(0, nullptr, nullptr);
  DataFileDeliver(source, StoreCell, nullptr);
  return ErrCount(0, nullptr, nullptr) > before ? 2 : 0;
}

// ---- Painting ---------------------------------------------------------------------------------

void ColumnHeadText(int n, char* out) {
  // Letters as in a spreadsheet, with n counting from 1: 26 is Z, 27 gives 64 + 26 / 26 = A and 65
  // + 0 = A, so AA, and 52 gives AZ. Two letters reach as far as ZZ, which is 702. The buffer
  // needs three bytes.
  if (n <= 26) {
    out[0] = static_cast<char>(64 + n);
    out[1] = 0;
  } else {
    out[0] = static_cast<char>(64 + (n - 1) / 26);
    out[1] = static_cast<char>(65 + (n - 1) % 26);
    out[2] = 0;
  }
}

// Takes positions within the visible part, counted from 1; row 0 is the heading line. The right
// and bottom edges stop short of the grid lines. With a header of 35, columns of 70 and rows of
// 20, column 2, row 1 gives 105, 20, 174, 39, and the lines run at x = 174 and y = 39.
RECT CellRect(const FVState* s, int relColumn, int relRow) {
  const int x = s->headerWidth + (relColumn - 1) * s->columnWidth;
  const int y = relRow * s->rowHeight;
  return Rect(x, y, x + s->columnWidth - 1, y + s->rowHeight - 1);
}

void HeadCell(const FVState* s, HDC dc, RECT r, const char* text) {
  HBRUSH light = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &r, light);
  DeleteObject(light);
  // Grey along the bottom and right and white along the left and top make the cell look raised.
  // LineTo leaves out its end point, which is why the grey line aims one pixel above the top.
  HGDIOBJ old = SelectObject(dc, s->greyPen);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.right - 1, r.top - 1);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  MoveToEx(dc, r.left, r.bottom - 2, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, old);
  if (text && *text) {
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

bool Selected(const FVState* s, int column, int row) {
  // The user may have selected backwards, so neither the sheets nor the corners are in order until
  // min and max are taken.
  if (s->sheet < std::min(s->firstSheet, s->lastSheet) || s->sheet > std::max(s->firstSheet, s->lastSheet))
    return false;
  int left, top, right, bottom;
  FVSelectionBounds(s, &left, &top, &right, &bottom);
  return column >= left && column <= right && row >= top && row <= bottom;
}

void PaintGrid(FVState* s, HDC dc, const RECT& damage) {
  const int h = s->rowHeight;
  HGDIOBJ oldFont = SelectObject(dc, s->font);
  // Lines.
  HGDIOBJ oldPen = SelectObject(dc, s->greyPen);
  // Lines and heads are drawn in full at each paint; only the cells further down are limited to
  // the damaged area.
  for (int y = h - 1; y < s->gridHeight; y += h) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, s->gridWidth, y);
  }
  for (int x = s->headerWidth - 1; x < s->gridWidth; x += s->columnWidth) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, s->gridHeight);
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, s->gridWidth, s->gridHeight);
  SelectObject(dc, oldPen);
  // Corner and heads.
  char text[FV_TEXT];
  text[0] = 0;
  // The corner shows the letter of the current sheet, and stays blank for a file with a single
  // sheet.
  if (s->sheetCount > 1) DataFileColumnLetters(s->sheet - 1, text);
  HeadCell(s, dc, Rect(0, 0, s->headerWidth, h), text);
  for (int c = 1; c <= s->visibleColumns && s->firstColumn + c - 1 <= s->maxColumns; ++c) {
    RECT r = CellRect(s, c, 0);
    // CellRect leaves out the grid lines; a head covers them, so that its own edges take their
    // place.
    r.right += 1;
    r.bottom += 1;
    ColumnHeadText(s->firstColumn + c - 1, text);
    HeadCell(s, dc, r, text);
  }
  for (int row = 1; row <= s->visibleRows && s->firstRow + row - 1 <= s->maxRows; ++row) {
    RECT r = Rect(0, row * h, s->headerWidth, (row + 1) * h);
    std::snprintf(text, sizeof text, "%d ", s->firstRow + row - 1);
    HeadCell(s, dc, r, text);
  }
  // Cells of the damaged area.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  for (int row = 1; row <= s->visibleRows; ++row) {
    const int absRow = s->firstRow + row - 1;
    if (absRow > s->maxRows) break;
    for (int c = 1; c <= s->visibleColumns; ++c) {
      const int absColumn = s->firstColumn + c - 1;
      if (absColumn > s->maxColumns) break;
      RECT r = CellRect(s, c, row);
      RECT hit{};
      if (!IntersectRect(&hit, &r, &damage)) continue;
      RECT inner = Rect(r.left + 1, r.top, r.right, r.bottom);
      FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      // The text comes from the shared state, so the cell is read with its absolute position, not
      // its place on the screen.
      FVCellText(s->sheet, absColumn, absRow, text, sizeof text);
      if (text[0]) {
        RECT t = Rect(r.left + 2, r.top, r.right - 1, r.bottom);
        DrawText(dc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      // The cursor cell gets a black frame two pixels thick and is never inverted, so it stands
      // out inside a selection.
      const bool cursor = absColumn == s->cursorColumn && absRow == s->cursorRow;
      if (cursor) {
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RECT f = Rect(r.left, r.top, r.right, r.bottom);
        FrameRect(dc, &f, black);
        RECT g = Rect(f.left + 1, f.top + 1, f.right - 1, f.bottom - 1);
        FrameRect(dc, &g, black);
      } else if (Selected(s, absColumn, absRow)) {
        InvertRect(dc, &inner);
      }
    }
  }
  SelectObject(dc, oldFont);
}

void PaintHeading(FVState* s) {
  // FVWNDPROC has no paint case of its own, so the heading is drawn from the grid's paint, through
  // a DC of the frame.
  if (s->frame == 0) return;
  HDC dc = GetDC(s->frame);
  HGDIOBJ old = SelectObject(dc, s->font);
  RECT r = Rect(0, 0, 245, 40);
  SetBkMode(dc, TRANSPARENT);
  DrawText(dc, kHeading, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(s->frame, dc);
}

void GridPaint(FVState* s, HWND window) {
  // The load waits until the first paint because Layout needs the font metrics that FVOpen takes
  // after the file has been chosen.
  if (s->fileChanged) {
    if (Load(s) != 0) {
      // Without this the window would still count as damaged, and the message loop of the error
      // box would keep sending it WM_PAINT.
      ValidateRect(window, nullptr);
      ErrShowOwned(window);
      // Posted, not called, so the window is not destroyed while its own paint message is still
      // being handled.
      PostMessage(s->frame, WM_CLOSE, 0, 0);
      return;
    }
    FVSyncScrollBars(s);
  }
  // Must come after the load: FVApplyRange looks the text up in the open source and checks it
  // against the column limit that Layout sets for the file type.
  if (s->rangeChanged) {
    s->rangeChanged = 0;
    FVApplyRange(s, s->rangeText);
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintGrid(s, dc, ps.rcPaint);
  EndPaint(window, &ps);
  PaintHeading(s);
  FVShowCursorText(s);
}

// ---- The file dialog -------------------------------------------------------------------------

// 1 when a file was chosen (the view goes back to A1 and the file is loaded at the next paint).
int ChooseFile(FVState* s, HWND owner) {
  // Only records the choice. The old sheets stay in the stores until the paint that follows loads
  // the new file, and on cancel the state is left as it was.
  FileTypeList types{};
  for (int i = 0; i < FV_TYPE_COUNT; ++i) {
    types.enabled[i] = 1;
    CopyText(types.ext[i], s->types[i].ext, sizeof types.ext[i]);
    CopyText(types.desc[i], s->types[i].label, sizeof types.desc[i]);
  }
  char title[64];
  std::snprintf(title, sizeof title, "%sImport Data File", s->linkMode ? "Graph " : "");
  char path[IO_PATH_SIZE];
  CopyText(path, s->fileName, sizeof path);
  uint16_t selected = s->typeIndex;
  if (FileDlgImportOwned(title, static_cast<uint16_t>(s->typeCount), &types, &selected, owner, path) != 0) return 0;
  s->typeIndex = selected < FV_TYPE_COUNT ? selected : 0;
  CopyText(s->fileName, path, sizeof s->fileName);
  // A range text meant for the previous file would otherwise be applied to the new one.
  s->rangeText[0] = 0;
  ResetView(s);
  s->fileChanged = 1;
  if (s->grid) InvalidateRect(s->grid, nullptr, TRUE);
  return 1;
}

// ---- The clipboard ---------------------------------------------------------------------------

void FreeClip(uint32_t, void* item, UINT format) {
  // The link text is also registered as a private item, but it points into the viewer's state and
  // must not be freed here.
  if (format == CF_TAV_DATABASE) ChClipRecordFree(static_cast<ChartClipRecord*>(item));
}

HGLOBAL RenderClip(uint32_t, UINT format) {
  // Called when somebody asks for the text, which can be long after the viewer closed. The
  // record's database must still exist then, which is why the sheet stores outlive the windows.
  if (format != CF_TEXT) return 0;
  return ChRenderClipText(static_cast<const ChartClipRecord*>(ClipGetPrivate(CF_TAV_DATABASE)));
}

// A single row or column across several sheets laid out flat: for one column set k
// holds sheet k's cells, for one row set k the k-th column with one item per sheet.
ChartClipRecord* FlatRecord(FVState* s, int sheets, int columns, int rows) {
  // Example: A1:A3 on sheets 1 to 2 becomes 2 sets of 3 items, and A1:C1 on the same sheets
  // becomes 3 sets of 2 items. A single cell across sheets counts as one column, so each sheet
  // gives a set of one item.
  const bool oneColumn = columns == 1;
  const int sets = oneColumn ? sheets : columns;
  const int items = oneColumn ? rows : sheets;
  ChartClipRecord* record = ChClipRecordCreate(sets, items);
  if (record == nullptr) return nullptr;
  s->deliveryDb = record->database;
  char text[FV_TEXT];
  const DataFileRange& r = s->range;
  for (int k = 1; k <= sets; ++k) {
    for (int i = 0; i < items; ++i) {
      const int sheet = r.firstSheet + 1 + (oneColumn ? k - 1 : i);
      const int column = r.firstColumn + 1 + (oneColumn ? 0 : k - 1);
      const int row = r.firstRow + 1 + (oneColumn ? i : 0);
      const ChartDatabase* db = s->sheets[sheet - 1];
      // A sheet with no store has no cells, so its items stay empty, as do those whose text is
      // empty.
      if (db == nullptr) continue;
      ChDbGetCellText(db, static_cast<uint16_t>(column), row, text, sizeof text);
      if (text[0] && !ChDbPutCellString(record->database, static_cast<uint16_t>(k), i, text)) {
        ChClipRecordFree(record);
        s->deliveryDb = nullptr;
        return nullptr;
      }
    }
  }
  s->deliveryDb = nullptr;
  return record;
}

// ---- Window procedures ----------------------------------------------------------------------

LRESULT GridMessage(FVState* s, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: GridPaint(s, window); return 0;
    case WM_KEYDOWN: FVKeyDown(s, wParam); return 0;
    case WM_CHAR:
      // Enter does the same as the OK button: a failed delivery still closes the viewer, but
      // reports 0.
      if (wParam == '\r') {
        const int failed = FVDeliver(s);
        FVClose(s, failed ? 0 : 1, 1);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // The casts keep the sign: while the mouse is captured it can be left of or above the grid,
      // and 0xFFFB has to arrive as -5, not 65531.
      FVMouseDown(s, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_MOUSEMOVE:
      FVMouseMove(s, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)), wParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      FVMouseUp(s, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      FVScroll(s, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

// ---- Shared with the input code -----------------------------------------------------------------

FVState* FVStateOf() { return g_fv; }

int FVCellFilled(const FVState* s, int sheet, int column, int row) {
  // A sheet out of range or without a store counts as empty. The column and row are passed on
  // unchecked.
  if (sheet < 1 || sheet > FV_MAX_SHEETS || s->sheets[sheet - 1] == nullptr) return 0;
  ChCellPayload p{};
  return ChDbGetCell(s->sheets[sheet - 1], static_cast<uint16_t>(column), row, &p) != 0 ? 1 : 0;
}

void FVSelectionBounds(const FVState* s, int* left, int* top, int* right, int* bottom) {
  *left = std::min(s->anchorColumn, s->endColumn);
  *right = std::max(s->anchorColumn, s->endColumn);
  *top = std::min(s->anchorRow, s->endRow);
  *bottom = std::max(s->anchorRow, s->endRow);
}

void FVRepaint(FVState* s) {
  // The background is not erased, since PaintGrid fills each visible cell itself; this avoids
  // flicker.
  if (s->grid) InvalidateRect(s->grid, nullptr, FALSE);
}

void FVSyncScrollBars(FVState* s) {
  if (s->grid == 0) return;
  // The scroll ranges start at 1, so the first visible column and row serve as positions without
  // conversion.
  SetScrollPos(s->grid, SB_HORZ, s->firstColumn, TRUE);
  SetScrollPos(s->grid, SB_VERT, s->firstRow, TRUE);
}

void FVShowCursorText(FVState* s) {
  FVCellText(s->sheet, s->cursorColumn, s->cursorRow, s->cellText, sizeof s->cellText);
  CtrlLineSetField(1, s->cellText, s->grid);
}

void FVApplyRange(FVState* s, const char* text) {
  DataFileRange r{};
  // The count is taken before the lookup so that only errors the lookup adds are dropped; older
  // ones stay pending.
  const int before = ErrCount(0, nullptr, nullptr);
  const bool found = s->source && text && text[0] && DataFileLookupRange(s->source, text, &r) == 0;
  ErrDropNewerThan(before);  // a text that names nothing selects A1 without a message
  FVCollapseSelection(s);
  // The range counts from 0, so its last column must be below maxColumns: with 1 column, as for
  // ASCII text, only column 0 passes. A range that does not fit is treated like one not found.
  if (found && r.lastSheet < FV_MAX_SHEETS && r.lastColumn < s->maxColumns && r.lastRow < s->maxRows) {
    s->firstSheet = static_cast<int16_t>(r.firstSheet + 1);
    s->lastSheet = static_cast<int16_t>(r.lastSheet + 1);
    s->sheet = s->firstSheet;
    // The anchor goes to the range's first cell and the cursor is then moved to its last, which
    // leaves the same state as a selection made by hand.
    s->anchorColumn = static_cast<int16_t>(r.firstColumn + 1);
    s->anchorRow = static_cast<int16_t>(r.firstRow + 1);
    FVMoveCursor(s, r.lastColumn + 1, r.lastRow + 1, 1);
  } else {
    s->sheet = 1;
    FVMoveCursor(s, 1, 1, 0);
  }
  FVRepaint(s);
}

int FVDeliver(FVState* s) {
  // The ordered selection; one reaching the grid's last row or column ends at the sheet's data.
  int left, top, right, bottom;
  FVSelectionBounds(s, &left, &top, &right, &bottom);
  const int first = std::min(s->firstSheet, s->lastSheet), last = std::max(s->firstSheet, s->lastSheet);
  const int used = s->sheet - 1;
  // A whole column of a sheet whose last filled row is 40 ends at row 40. On an empty sheet the
  // mark is 0, and max keeps the top row, so at least one row remains. The marks are those of the
  // sheet on show, also when several sheets are selected.
  if (bottom >= FV_MAX_ROWS) bottom = std::max(top, static_cast<int>(s->highRow[used]));
  // The test on maxColumns leaves out ASCII text, where the single column is always the last one.
  if (right >= s->maxColumns && s->maxColumns > 1) right = std::max(left, static_cast<int>(s->highColumn[used]));
  s->range = DataFileRange{static_cast<uint16_t>(left - 1),  static_cast<uint16_t>(right - 1),
                           static_cast<uint16_t>(top - 1),   static_cast<uint16_t>(bottom - 1),
                           static_cast<uint16_t>(first - 1), static_cast<uint16_t>(last - 1)};
  const int columns = right - left + 1, rows = bottom - top + 1, sheets = last - first + 1;
  s->selWidth = static_cast<int16_t>(columns);
  s->selHeight = static_cast<int16_t>(rows);
  s->selSheets = static_cast<int16_t>(sheets);

  ChartClipRecord* record = nullptr;
  ChartDatabase* store = nullptr;
  // The record refers to the sheet's store without copying. A block of several columns and rows
  // across sheets also takes this way and carries the cells of its first sheet, while the link
  // text names all of them. Only a single row or column across sheets is copied flat.
  if (sheets == 1 || (columns > 1 && rows > 1)) {
    store = Store(s, first);
    if (store == nullptr || (record = ChClipRecordAlloc()) == nullptr) return NoMemory();
    record->database = store;
    record->ownsDatabase = 0;
    record->firstColumn = static_cast<int16_t>(left);
    record->firstRow = static_cast<int16_t>(top);
    // The ends are one past the selection, unlike in the data-file range. B2:C4 gives columns 2 to
    // 4 and rows 2 to 5 here, but columns 1 to 2 and rows 1 to 3 in s->range.
    record->endColumn = static_cast<int16_t>(right + 1);
    record->endRow = static_cast<int16_t>(bottom + 1);
    // The text form reads every column of the range: each needs its set.
    for (int c = left; c <= right; ++c)
      if (!ChDbHasSet(store, static_cast<uint16_t>(c)) &&
          !ChDbAddSet(store, static_cast<uint16_t>(c), CHDB_CELL, kFirstItems, 0)) {
        ChClipRecordFree(record);
        return NoMemory();
      }
  } else if ((record = FlatRecord(s, sheets, columns, rows)) == nullptr) {
    return NoMemory();
  }
  if (int e = ClipOpen()) {
    ChClipRecordFree(record);
    return e;
  }
  // Until the record has been handed over it is still ours, so both failures here free it.
  if (int e = ClipEmpty(0, FreeClip, RenderClip)) {
    ClipClose();
    ChClipRecordFree(record);
    return e;
  }
  // From here on the record belongs to the clipboard and is released through FreeClip; no path
  // below may free it.
  ClipSetPrivate(record, CF_TAV_DATABASE);
  // A zero handle promises the text without making it; RenderClip builds it when it is asked for.
  int result = ClipSetData(0, CF_TEXT);
  // The link text, when it fits; a text that does not is simply not offered.
  const int before = ErrCount(0, nullptr, nullptr);
  if (result == 0 && s->source && DataFileRangeText(s->source, 1, &s->range, s->linkText, FV_TEXT) == 0) {
    const size_t n = std::strlen(s->linkText) + 1;
    if (char* block = static_cast<char*>(GMemAlloc(static_cast<DWORD>(n), 0))) {
      std::memcpy(block, s->linkText, n);
      HGLOBAL handle = GMemHandle(block);
      GMemUnlock(block);
      ClipSetPrivate(s->linkText, CF_TAV_FVLINK);
      if (ClipSetData(handle, CF_TAV_FVLINK) != 0) {
        // The block was not taken over, so it is freed here and the private item is withdrawn with
        // it.
        GlobalFree(handle);
        ClipSetPrivate(nullptr, CF_TAV_FVLINK);
      }
    }
  } else {
    s->linkText[0] = 0;
  }
  // Failing to make the link text does not fail the delivery, so its errors must not show up as a
  // message.
  ErrDropNewerThan(before);
  ClipClose();
  // Null for a flat record. Otherwise the next load must take the record off the clipboard before
  // the store goes.
  s->clipStore = store;
  return result;
}

void FVClose(FVState* s, int ok, int notify) {
  // Makes a second call harmless, so FVTerminate can call this whether or not the viewer is open.
  if (s->frame == 0) return;
  // Pending errors are shown while the grid still exists to own the message.
  ErrShowOwned(s->grid);
  if (s->dc) {
    // The font has to leave the DC before it is deleted below, as GDI does not delete an object
    // that is still selected.
    if (s->oldFont) SelectObject(s->dc, s->oldFont);
    ReleaseDC(s->grid, s->dc);
  }
  s->dc = 0;
  s->oldFont = 0;
  CtrlLineClearField(1);
  // Enabled before the frame is destroyed, so that Windows can activate the owner instead of some
  // other window.
  if (s->owner && !g_ownerWasDisabled) EnableWindow(s->owner, TRUE);
  if (s->font) DeleteObject(s->font);
  if (s->greyPen) DeleteObject(s->greyPen);
  s->font = 0;
  s->greyPen = 0;
  s->anchorMode = s->endMode = s->dragging = 0;
  if (GetCapture() == s->grid) ReleaseCapture();
  HWND frame = s->frame;
  // Cleared before DestroyWindow: the messages sent during destruction then no longer match the
  // state, and both window procedures pass them to DefWindowProc.
  s->frame = 0;
  s->grid = 0;
  for (HWND& b : s->buttons) b = 0;
  App().fileViewerOpen = 0;
  DestroyWindow(frame);
  FKeySetContext(s->savedContext);
  // The chart is told only in link mode and only when the caller wants it: OK, Enter and Cancel
  // do, WM_CLOSE and FVTerminate do not. Bit 8 of wParam is set on success, above the sheet code.
  if (s->linkMode && notify && s->chartWindow)
    PostMessage(s->chartWindow, WM_CHART_SHEET_CODE, static_cast<WPARAM>(FV_SHEET_CODE | ((ok ? 1 : 0) << 8)), 0);
  if (s->owner && IsWindow(s->owner) && !g_ownerWasDisabled) SetFocus(s->owner);
  g_ownerWasDisabled = false;
}

// ---- Entries ------------------------------------------------------------------------------------

int FVRegisterClasses() {
  WNDCLASS wc{};
  // With CS_OWNDC the grid keeps one DC for its lifetime, so FVOpen can hold it with the font
  // selected until FVClose.
  wc.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.hInstance = App().instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpfnWndProc = FVWNDPROC;
  wc.cbWndExtra = 4;
  wc.lpszClassName = kMainClass;
  if (!RegisterClass(&wc)) return 0;
  wc.lpfnWndProc = FVCHILDWNDPROC;
  wc.cbWndExtra = 0;
  wc.lpszClassName = kChildClass;
  RegisterClass(&wc);
  return 1;
}

int FVInit(void* heap) {
  // A second call keeps the existing state and only sets its fields back.
  if (g_fv == nullptr) {
    g_fv = new (std::nothrow) FVState{};
    if (g_fv == nullptr) return NoMemory();
  }
  FVState* s = g_fv;
  s->heap = heap;
  for (int i = 0; i < FV_TYPE_COUNT; ++i) s->types[i] = kTypes[i];
  s->typeCount = FV_TYPE_COUNT;
  s->fileChanged = 1;
  s->rangeChanged = 0;
  s->fileName[0] = s->rangeText[0] = 0;
  s->maxRows = FV_MAX_ROWS;
  s->maxColumns = FV_MAX_COLUMNS;
  ResetView(s);
  FVCollapseSelection(s);
  return 0;
}

void FVReset() {
  if (g_fv == nullptr) return;
  // Forgets the names only; the sheets stay in memory until the next load replaces them. The empty
  // name makes FVOpen ask for a file.
  g_fv->fileName[0] = g_fv->rangeText[0] = 0;
  g_fv->fileChanged = g_fv->rangeChanged = 1;
}

int FVShow(HWND owner) {
  if (g_fv == nullptr) return NoMemory();
  // An open viewer is left as it is, and this counts as success.
  if (g_fv->frame) return 0;
  g_fv->linkMode = 0;
  g_fv->chartWindow = 0;
  return FVOpen(owner);
}

namespace {
void TakeFile(FVState* s, const char* fileName, const char* rangeText) {
  // A null name keeps the current file, and an equal name avoids reading it again. The comparison
  // is exact, so a different spelling of the same path does reload it.
  if (fileName && std::strcmp(fileName, s->fileName) != 0) {
    CopyText(s->fileName, fileName, sizeof s->fileName);
    s->fileChanged = 1;
  }
  // The range is applied at each call, even for an unchanged file. A null text becomes an empty
  // one, which selects A1.
  CopyText(s->rangeText, rangeText, sizeof s->rangeText);
  s->rangeChanged = 1;
}
}  // namespace

int FVShowFile(const char* fileName, const char* rangeText) {
  if (g_fv == nullptr) return NoMemory();
  // Tested before TakeFile, so that a viewer already open does not have its file changed under it.
  if (g_fv->frame) return 0;
  TakeFile(g_fv, fileName, rangeText);
  return FVShow(App().frame);
}

int FVShowLinkRange(HWND chartWindow, const char* fileName, const char* rangeText) {
  if (g_fv == nullptr) return NoMemory();
  if (g_fv->frame) return 0;
  TakeFile(g_fv, fileName, rangeText);
  g_fv->linkMode = 1;
  g_fv->chartWindow = chartWindow;
  return FVOpen(App().frame);
}

int FVShowForChart(ChartRecord* chart) {
  if (g_fv == nullptr) return NoMemory();
  if (g_fv->frame) return 0;
  DataSheetState* sheet = chart ? DataWinStateOfChart(chart) : nullptr;
  g_fv->linkMode = 1;
  // Without a chart, or for a chart without a data sheet of its own, the frame's data sheet window
  // is notified. The file and range of the last use are kept.
  g_fv->chartWindow = sheet ? sheet->mainWindow : Frame().dataSheet;
  return FVOpen(App().frame);
}

int FVOpen(HWND owner) {
  FVState* s = g_fv;
  if (s == nullptr) return NoMemory();
  if (s->frame) return 0;
  char title[32];
  std::snprintf(title, sizeof title, "%sImport Data", s->linkMode ? "Graph " : "");
  // The state travels as the creation parameter and FVWNDPROC stores it on WM_CREATE. s->frame is
  // set only when the call returns, so other messages sent during creation get the default
  // handling.
  s->frame = CreateWindow(kMainClass, title, WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 50, 100, 480, 360, 0, 0,
                          App().instance, s);
  if (s->frame == 0) return NoMemory();
  s->grid = CreateWindow(kChildClass, "", WS_CHILD | WS_HSCROLL | WS_VSCROLL, 0, 0, 10, 10, s->frame, 0,
                         App().instance, nullptr);
  if (s->grid == 0) {
    DestroyWindow(s->frame);
    s->frame = 0;
    return NoMemory();
  }
  MoveWindow(s->grid, 10, 40, 460, 290, FALSE);
  SetWindowPos(s->frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The grid is still hidden, so the invalidation done by ChooseFile cannot lead to a paint before
  // the pens, font and sizes below exist.
  if (s->fileName[0] == 0 && !ChooseFile(s, s->frame)) {
    ErrShowOwned(s->frame);
    HWND frame = s->frame;
    // FVClose is not used here, since the owner, font and key context have not been set up yet and
    // there is nothing to restore.
    s->frame = s->grid = 0;
    DestroyWindow(frame);
    return 0;
  }
  s->greyPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  s->owner = owner;
  s->savedContext = FKeySetContext(FV_FKEY_CONTEXT);
  s->dc = GetDC(s->grid);
  s->anchorMode = s->endMode = s->dragging = s->wholeRows = s->wholeColumns = s->wholeSheet = 0;
  s->font = AppCreateHelvFont();
  s->oldFont = static_cast<HFONT>(SelectObject(s->dc, s->font));
  TEXTMETRIC tm{};
  GetTextMetrics(s->dc, &tm);
  // A font height of 16 gives rows of 20 and a row heading of 1.75 * 20 = 35; Layout then makes
  // the columns 3.5 * 20 = 70 wide.
  const int h = tm.tmHeight + 4;
  s->rowHeight = static_cast<int16_t>(h);
  s->cornerWidth = static_cast<int16_t>(1.665 * h);
  s->headerWidth = static_cast<int16_t>(1.75 * h);
  s->gridLeft = 10;
  s->gridTop = 40;
  s->gridWidth = static_cast<int16_t>(461 - GetSystemMetrics(SM_CXVSCROLL));
  s->maxColumns = FV_MAX_COLUMNS;
  s->maxRows = FV_MAX_ROWS;
  SetScrollRange(s->grid, SB_VERT, 1, FV_MAX_ROWS, FALSE);
  Layout(s);
  CtrlLineClearField(1);
  App().fileViewerOpen = 1;
  ShowWindow(s->frame, SW_SHOW);
  ShowWindow(s->grid, SW_SHOW);
  const char* labels[3] = {"File...", "OK", "Cancel"};
  for (int i = 0; i < 3; ++i) {
    // The command ids are FV_ID_FILE + 0, 1 and 2, so the ids of OK and Cancel must follow it
    // directly in this order. The buttons start at 235, 310 and 385.
    s->buttons[i] = CreateWindow("button", labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 235 + 75 * i, 12, 60,
                                 h, s->frame, static_cast<HMENU>(FV_ID_FILE + i),
                                 App().instance, nullptr);
    if (s->buttons[i]) SendMessage(s->buttons[i], WM_SETFONT, static_cast<WPARAM>(s->font), 0);
  }
  SetFocus(s->grid);
  // EnableWindow returns nonzero when the window was disabled before the call, which is what
  // FVClose needs to know.
  g_ownerWasDisabled = owner && EnableWindow(owner, FALSE);
  // When a load is due, GridPaint sets the scroll bars after it instead.
  if (!s->fileChanged) FVSyncScrollBars(s);
  return 0;
}

LRESULT FVWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLong(window, 0, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
    return 0;
  }
  auto* s = reinterpret_cast<FVState*>(GetWindowLong(window, 0));
  // Holds back messages that arrive before FVOpen has stored the handle or after FVClose has
  // cleared it.
  if (s == nullptr || s->frame != window) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The frame never keeps the focus: keys are handled by the grid, so it gets the focus on
      // activation and on clicks beside it.
      if (s->grid && (message != WM_ACTIVATE || LOWORD(wParam) != WA_INACTIVE)) SetFocus(s->grid);
      return 0;
    case WM_CLOSE: FVClose(s, 0, 0); return 0;
    case WM_COMMAND: {
      // FVClose clears s->grid and s->frame, so the test after the switch finds no frame after OK
      // or Cancel and leaves the destroyed grid alone.
      HWND grid = s->grid;
      switch (LOWORD(wParam)) {
        case FV_ID_FILE: ChooseFile(s, s->frame); break;
        case FV_ID_OK: {
          const int failed = FVDeliver(s);
          FVClose(s, failed ? 0 : 1, 1);
          break;
        }
        case FV_ID_CANCEL: FVClose(s, 0, 1); break;
        default: break;
      }
      if (s->frame && grid) {
        ErrShowOwned(grid);
        SetFocus(grid);
      }
      return 0;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT FVCHILDWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The grid is created without a parameter, so it takes the state from the global one and checks
  // that the window is the present grid.
  FVState* s = g_fv;
  if (s == nullptr || s->grid != window) return DefWindowProc(window, message, wParam, lParam);
  const LRESULT r = GridMessage(s, window, message, wParam, lParam);
  // The message may have closed the viewer, hence the test. Errors are not shown from a paint,
  // because a message box there could cause further paints; GridPaint shows load errors itself
  // once the window is validated.
  if (s->frame && message != WM_PAINT) ErrShowOwned(window);
  return r;
}

void FVJoin() {
  ChFileViewerHooks hooks{};
  // Joining only installs the hooks; the drivers, window classes and state are made when init is
  // called, and show fails with the memory error until then.
  hooks.init = [](void* heap) -> int {
    // The viewer reads its files through the data-file drivers; their table is made here at start-up.
    DataFileInitDrivers();
    if (!FVRegisterClasses()) return ERR_INSUFFICIENT_MEMORY;
    return FVInit(heap);
  };
  hooks.show = FVShow;
  hooks.showForChart = FVShowForChart;
  hooks.reset = FVReset;
  hooks.showLinkRange = FVShowLinkRange;
  ChSetFileViewerHooks(&hooks);
}

// ---- Tests ---------------------------------------------------------------------------------------

FVState* FVView() { return g_fv; }
HWND FVFrame() { return g_fv ? g_fv->frame : 0; }

const char* FVCellText(int sheet, int column, int row, char* buffer, int size) {
  if (size <= 0) return buffer;
  // The buffer is emptied first, so a missing viewer, sheet or cell gives an empty text. Callers
  // such as PaintGrid rely on this to skip the drawing.
  buffer[0] = 0;
  FVState* s = g_fv;
  if (s == nullptr || sheet < 1 || sheet > FV_MAX_SHEETS || s->sheets[sheet - 1] == nullptr) return buffer;
  ChCellPayload p{};
  char text[REAL_TEXT_SIZE];
  switch (ChDbGetCell(s->sheets[sheet - 1], static_cast<uint16_t>(column), row, &p)) {
    case CHCELL_INT: std::snprintf(buffer, static_cast<size_t>(size), "%d", p.i); break;
    case CHCELL_DOUBLE: CopyText(buffer, RealToStrDecimals(p.d, 7, text), size); break;
    case CHCELL_STRING: CopyText(buffer, p.s, size); break;
    default: break;
  }
  return buffer;
}

void FVTerminate() {
  FVState* s = g_fv;
  if (s == nullptr) return;
  // The order matters: the windows go first, since their procedures use the state, then the source
  // and the stores, and the state itself last. With the pointer null afterwards, the entries fail
  // or do nothing instead of using freed memory.
  FVClose(s, 0, 0);
  if (s->source) DataFileClose(s->source);
  DestroyStores(s);
  delete s;
  g_fv = nullptr;
}
