// The data sheet's cells: which chart attribute each cell shows in every sheet
// layout, fetching, parsing and storing, the cell boxes and their painting with
// the mark of linked cells, and Cut, Copy, Paste and Clear on ranges of cells.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/ctlline.h"
#include "app/err.h"
#include "app/tavclip.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/datacell.h"
#include "chart/model/dataundo.h"

namespace {

// One instance serves all the sheets. The empty default leaves `find` null, which LinkOf reads as
// "no cell is linked", so the sheet works before hooks are installed.
struct CellModule {
  DataWinLinkHooks links{};
};
// The function-local static is built on the first call, so the hook table exists even when hooks
// are set during static initialisation of another module.
CellModule& M() {
  static CellModule m;
  return m;
}

bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }

// ---- Addresses -----------------------------------------------------------------------------

// A cell by sheet position: pane 0 sheet column S and text row R (-2, -1); pane 1
// data row R; pane 2 S and R; pane 4 title R.
DataWinAddress SheetAddress(DataSheetState* s, int pane, int S, int R) {
  // Every early return below hands back this DWA_NONE address, so callers test the kind and need
  // no separate failure result.
  DataWinAddress a{DWA_NONE, 0, 0, 0};
  const int layout = s->layout;
  const bool paired = layout == 8 || layout == 9;
  // Columns 1 and 2 give 1, columns 3 and 4 give 2. The value has a meaning only in the paired
  // layouts 8 and 9.
  const int P = (S + 1) / 2;         // the series or pie of a pair of columns
  const bool firstOfPair = S % 2 == 1;  // its labels or X values
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      if ((R != -2 && R != -1) || S < 1) return a;
      a.kind = DWA_TEXT;
      a.cls = CH_CLASS_LEGEND;
      a.subclass = static_cast<int16_t>(paired ? P : S);
      a.item = static_cast<int16_t>(R == -2 ? 1 : 2);
      // Only the second column of a pair carries the legend text. The first keeps class, subclass
      // and item filled in but is turned grey, so the kind must be checked before the address is
      // used.
      if (paired && firstOfPair) a.kind = DWA_BLANK;
      // In layout 5 the upper head row is grey over columns 1 to 5, the lower one over column 5
      // only.
      if (layout == 5 && ((R == -2 && S <= 5) || (R == -1 && S == 5))) a.kind = DWA_BLANK;
      return a;
    case DATAWIN_PANE_ROWS:
      if ((s->layoutFlags & DWL_NO_LABELS) || R < 1) return a;
      a.item = static_cast<int16_t>(R);
      if (layout == 4) {
        a.kind = DWA_NUMBER;
        a.cls = CH_CLASS_SERIES;
        // The label column follows the horizontal scrolling here: with sheet column 3 as the first
        // visible one it shows the X values of series 3, subclass 33. A scroll sideways therefore
        // changes what this pane addresses.
        a.subclass = static_cast<int16_t>(30 + s->firstColumn);
      } else {
        a.kind = DWA_TEXT;
        a.cls = CH_CLASS_AXIS_LABEL;
        a.subclass = 1;
      }
      return a;
    case DATAWIN_PANE_CELLS:
      if (S < 1 || R < 1) return a;
      a.item = static_cast<int16_t>(R);
      a.cls = CH_CLASS_SERIES;
      a.kind = DWA_NUMBER;
      a.subclass = static_cast<int16_t>(S);
      if (layout == 3) {
        // The kind is decided for each column by its series, so number and text columns can stand
        // side by side in layout 3.
        if (ChSeriesKind(s->chart, S) != 5) a.kind = DWA_TEXT;
      } else if (layout == 8) {
        a.subclass = static_cast<int16_t>(P);
        if (firstOfPair) {
          a.kind = DWA_TEXT;
          a.cls = CH_CLASS_AXIS_LABEL;
        }
      } else if (layout == 9) {
        // Both columns of a pair share a series: column 3 gives subclass 32, the X values of
        // series 2, and column 4 gives subclass 2, its values.
        a.subclass = static_cast<int16_t>(firstOfPair ? 30 + P : P);
      }
      return a;
    case DATAWIN_PANE_TITLES: DataWinTitleAddress(s, R, &a); return a;
    default: return a;
  }
}

// The sheet position of a view cell (pane 1: R only; pane 0: S and the text row).
void ViewToSheet(const DataSheetState* s, int pane, DataWinCell cell, int* S, int* R) {
  *S = DataWinSheetColumn(s, cell.column);
  *R = pane == DATAWIN_PANE_HEADS || pane == DATAWIN_PANE_TITLES || pane == DATAWIN_PANE_CORNER
           ? cell.row
           : DataWinDataRow(s, cell.row);
}

// A range's sheet cell as a pane and sheet position; false for corner cells and
// cells outside the sheet.
bool RangeCell(const DataSheetState* s, int column, int row, int* pane, int* S, int* R) {
  // On the titles page the column is ignored, so a caller that walks several columns must itself
  // stop after the first one.
  if (Titles(s)) {
    if (row < 0 || row >= DATAWIN_TITLES) return false;
    *pane = DATAWIN_PANE_TITLES, *S = 0, *R = row;
    return true;
  }
  // Range rows count from 0 and data rows from 1, hence the +1: with a row limit of 100 the last
  // range row is 99. Column 0 does not exist, since the label column -1 is followed directly by a
  // sheet column.
  if (column < -1 || column == 0 || column > s->sheetColumns || row < -2 || row + 1 > s->rowLimit) return false;
  if (column == -1 && row < 0) return false;
  if (column == -1) {
    if (s->layoutFlags & DWL_NO_LABELS) return false;
    *pane = DATAWIN_PANE_ROWS, *S = 0, *R = row + 1;
  } else if (row < 0) {
    *pane = DATAWIN_PANE_HEADS, *S = column, *R = row;
  } else {
    *pane = DATAWIN_PANE_CELLS, *S = column, *R = row + 1;
  }
  return true;
}

// The view cell of a sheet position and whether the view shows it.
bool SheetToView(const DataSheetState* s, int pane, int S, int R, DataWinCell* out) {
  int column = 0, row = R;
  switch (pane) {
    case DATAWIN_PANE_TITLES: *out = DataWinCell{0, static_cast<int16_t>(R)}; return Titles(s);
    case DATAWIN_PANE_ROWS: column = -1, row = R - s->firstRow; break;
    case DATAWIN_PANE_HEADS: column = S - s->firstColumn; break;
    case DATAWIN_PANE_CELLS: column = S - s->firstColumn, row = R - s->firstRow; break;
    default: return false;
  }
  *out = DataWinCell{static_cast<int16_t>(column), static_cast<int16_t>(row)};
  // The position has been written to *out before these tests, so it is filled even when the result
  // is false. PutSheet relies on that to note a linked cell that is scrolled out of view.
  if (Titles(s)) return false;
  if (column != -1 && (column < 0 || column >= s->visibleColumns)) return false;
  if (row >= 0 && row >= s->visibleRows) return false;
  return true;
}

// The series a class-0 subclass counts against the series limit with: the X values
// of a series (30 up) by their series.
int SeriesOf(int subclass) { return subclass > 30 ? subclass - 30 : subclass; }

// X values are checked by the series they belong to: with a series limit of 4, subclass 32 counts
// as series 2 and passes, although 32 itself is above the limit. Reading and storing both use this
// test.
bool NumberInLimits(const DataSheetState* s, const DataWinAddress& a) {
  return a.item >= 1 && a.item <= s->rowLimit && SeriesOf(a.subclass) >= 1 && SeriesOf(a.subclass) <= s->seriesLimit;
}

// Titles answer to the item count alone, not to the row and series limits. Headings and notes are
// addressed with item -1, so a count of 0 is enough for them, while an axis title (item 1) needs a
// count of at least 1.
bool TextInLimits(DataSheetState* s, int pane, const DataWinAddress& a) {
  if (pane == DATAWIN_PANE_TITLES) return ChItemCount(s->chart, a.cls, a.subclass) >= a.item;
  if (a.subclass > s->seriesLimit || a.item > s->rowLimit) return false;
  if (a.cls == CH_CLASS_LEGEND || a.cls == CH_CLASS_AXIS_LABEL)
    return a.item > 0 && ChItemCount(s->chart, a.cls, a.subclass) >= a.item;
  return true;
}

// A number outside the limits, one without an entry and an empty one all come back as
// DATAWIN_EMPTY. PutSheet compares with that marker to see whether clearing would change anything.
double FetchNumber(DataSheetState* s, const DataWinAddress& a) {
  if (!NumberInLimits(s, a)) return DATAWIN_EMPTY;
  double v = DATAWIN_EMPTY;
  if (ChGetValue(s->chart, a.cls, a.subclass, a.item, &v) == nullptr) return DATAWIN_EMPTY;
  return v;
}

// The buffer is made an empty string first, so a text outside the limits reads as empty instead of
// leaving old characters behind.
void FetchText(DataSheetState* s, int pane, const DataWinAddress& a, char* out, int size) {
  out[0] = '\0';
  if (TextInLimits(s, pane, a)) ChCopyText(s->chart, a.cls, a.subclass, a.item, out, size);
}

int AddressFunctype(const DataWinAddress& a) { return a.kind == DWA_NUMBER ? CH_FT_VALUE : CH_FT_TEXT; }

// Grey cells and cells that show nothing are turned away before the hook is asked, so callers may
// pass the address of whatever cell they have.
void* LinkOf(DataSheetState* s, const DataWinAddress& a) {
  if (M().links.find == nullptr || (a.kind != DWA_NUMBER && a.kind != DWA_TEXT)) return nullptr;
  return M().links.find(s->chart, a.cls, a.subclass, a.item, AddressFunctype(a));
}

// ---- Storing -------------------------------------------------------------------------------

bool InPaint(const DataSheetState* s) { return (s->mode & DWM_IN_PAINT) && !(s->mode & DWM_ERASE_ALL); }

// This only queues the repaint. The window paints later, when Finish calls UpdateWindow, and by
// then the new content has been stored.
void Invalidate(DataSheetState* s, int pane, DataWinCell view) {
  if (pane < 0 || pane >= DATAWIN_PANES || s->panes[pane] == 0) return;
  RECT box = DataWinCellBox(s, pane, view);
  InvalidateRect(s->panes[pane], &box, TRUE);
}

// The titles page has no current pane of its own, so currentPane is passed over there and the
// titles pane is taken.
bool IsCursor(const DataSheetState* s, int pane, DataWinCell view) {
  const int cursorPane = Titles(s) ? DATAWIN_PANE_TITLES : s->currentPane;
  return cursorPane == pane && view.column == s->cursorColumn && view.row == s->cursorRow;
}

// Stores one cell by its sheet position. 0 when the cell is linked (noted as the
// failed cell), else 1, also when nothing was stored.
int PutSheet(DataSheetState* s, int pane, int S, int R, const void* data, int isNumber, int clean) {
  const DataWinAddress a = SheetAddress(s, pane, S, R);
  if (a.kind != DWA_NUMBER && a.kind != DWA_TEXT) return 1;
  DataWinCell view{};
  const bool shown = SheetToView(s, pane, S, R, &view);
  // The link test comes before the limits and before any change, so a refused cell keeps its
  // content. 0 is kept for this one case: callers count it as a refusal or ask the user about the
  // link.
  if (LinkOf(s, a) != nullptr) {
    s->failedPane = static_cast<int16_t>(pane);
    s->failedColumn = view.column;
    s->failedRow = view.row;
    return 0;
  }
  // Cells the sheet does not show (past its columns or the row limit) take nothing.
  if (pane != DATAWIN_PANE_TITLES && (a.item > s->rowLimit || (pane != DATAWIN_PANE_ROWS && S > s->sheetColumns)))
    return 1;
  // Without this test a store would reach the database for a series that the sheet does not allow.
  if (a.kind == DWA_NUMBER && !NumberInLimits(s, a)) return 1;
  if (a.kind == DWA_TEXT && pane != DATAWIN_PANE_TITLES && a.subclass > s->seriesLimit) return 1;
  // StoreRange sets DWM_PASTING, so each visible cell of a range gets its repaint queued here,
  // including a cell whose text then turns out not to be a number.
  if ((s->mode & DWM_PASTING) && shown) Invalidate(s, pane, view);
  if (a.kind == DWA_NUMBER) {
    // `data` points to a double when isNumber is set and to a C string otherwise. The flag must
    // match the pointer, as the cast cannot check it.
    double value = DATAWIN_EMPTY;
    if (isNumber) {
      value = *static_cast<const double*>(data);
    } else if (!DataWinParseNumber(static_cast<const char*>(data), &value, clean)) {
      // Not a number: the cell shows what it holds again.
      if (shown && IsCursor(s, pane, view)) DataWinShowCellInEditLine(s);
      if (shown) DataWinDrawStoredCell(s, pane, view);
      return 1;
    }
    // Emptying a cell that holds nothing changes nothing (and grows no set).
    if (value == DATAWIN_EMPTY && FetchNumber(s, a) == DATAWIN_EMPTY) return 1;
    ChSetValue(s->chart, a.cls, a.subclass, a.item, value);
    return 1;
  }
  char text[REAL_TEXT_SIZE];
  const char* t = static_cast<const char*>(data);
  // A number that goes into a text cell is written out as text first. The local buffer has to live
  // until ChSetText below, because t points into it.
  if (isNumber) t = RealToStrFixed(*static_cast<const double*>(data), 7, text);
  if (t == nullptr) t = "";
  // An empty text over a cell that is already empty stops here, as with numbers above, so clearing
  // a large range does not call ChSetText for cells that hold nothing. A null pointer counts as
  // empty too.
  if (t[0] == '\0') {
    char old[DATAWIN_TEXT];
    FetchText(s, pane, a, old, sizeof old);
    if (old[0] == '\0') return 1;
  }
  ChSetText(t, s->chart, a.cls, a.subclass, a.item);
  return 1;
}

// ---- Ranges --------------------------------------------------------------------------------

int NextColumn(const DataWinTarget& t, int c) { return c == -1 ? t.afterLabel : c + 1; }
// A range can cross from the heads into the data, and this steps over the gap. With afterHeads 10
// the rows run -2, -1, 10, 11. NextColumn does the same after the label column: with afterLabel 5
// the columns run -1, 5, 6.
int NextRow(const DataWinTarget& t, int r) { return r == -1 ? t.afterHeads : r + 1; }

// The selection's size in cells (the label column and the sheet columns after it
// are neighbours; whole rows reach across every sheet column).
// The last data row that holds anything in the chart's series, X values, labels
// or table texts.
int DataExtent(DataSheetState* s) {
  // The result counts rows from 1 and is 0 for a chart without data, so a caller working with
  // range rows takes one off.
  int most = 0;
  // Values (1 up) and X values (31 up) belong to the same class, so one loop covers both.
  for (int sub = 1; sub <= 30 + CH_MAX_SERIES; ++sub) most = std::max(most, ChItemCount(s->chart, CH_CLASS_SERIES, sub));
  for (int sub = 1; sub <= 4; ++sub) most = std::max(most, ChItemCount(s->chart, CH_CLASS_AXIS_LABEL, sub));
  for (int sub = 1; sub <= CH_MAX_SERIES; ++sub) {
    const ChAddress a = ChTextAddress(s->chart, CH_CLASS_SERIES, sub, 1, 0);
    // One less than the set's length is the last row: a length of 13 counts as row 12.
    most = std::max(most, ChDbSetLength(s->chart->database, a.set) - 1);
  }
  return std::min<int>(most, s->rowLimit);
}

// Expects a normalised selection, with first not after last. Both results are at least 1, so a
// single cell or an empty chart still gives a range that can be copied.
void SelectionSize(DataSheetState* s, int* columns, int* rows) {
  const DataWinRange& r = s->selection;
  if (Titles(s)) {
    *columns = 1;
    *rows = std::max(1, r.lastRow - r.firstRow + 1);
    return;
  }
  int last = r.lastColumn;
  // With the label column first, column 0 is skipped in the count: -1 to 3 is four columns, the
  // label column plus columns 1 to 3.
  if ((s->mode & DWM_WHOLE_ROWS) || (s->mode2 & DWM2_WHOLE_SHEET)) last = std::max<int>(last, s->sheetColumns);
  *columns = r.firstColumn == -1 ? 1 + std::max(0, last) : std::max(1, last - r.firstColumn + 1);
  // For whole columns over 12 rows of data the last row becomes 11, which gives 12 rows from row
  // 0. Without the cut, a copy would carry every empty row up to the limit.
  int lastRow = r.lastRow;
  // Whole columns reach to the row limit: they take the rows that hold data.
  if ((s->mode & DWM_WHOLE_COLUMNS) || (s->mode2 & DWM2_WHOLE_SHEET)) lastRow = std::min(lastRow, DataExtent(s) - 1);
  *rows = std::max(1, lastRow - r.firstRow + 1);
}

// Paste and clear share this walk, so both skip the same cells and honour links alike. When
// clearing, the record is not read and may be null; when pasting it must be there.
int StoreRange(DataSheetState* s, const ChartClipRecord* record, DataWinTarget at, int columns, int rows, int clean,
               int clearing) {
  int refused = 0;
  s->mode |= DWM_PASTING;
  if (record) ChDbLock(record->database);
  char text[DATAWIN_TEXT];
  int c = at.column;
  for (int j = 0; j < columns; ++j, c = NextColumn(at, c)) {
    if (Titles(s) && j > 0) break;  // titles take the first column only
    int r = at.row;
    for (int i = 0; i < rows; ++i, r = NextRow(at, r)) {
      int pane = 0, S = 0, R = 0;
      // A skipped cell still uses up its place in the record, so the cells after it land where
      // they belong. The same holds for grey cells below, whose record entry is dropped.
      if (!RangeCell(s, Titles(s) ? 0 : c, r, &pane, &S, &R)) continue;
      const DataWinAddress a = SheetAddress(s, pane, S, R);
      if (a.kind != DWA_NUMBER && a.kind != DWA_TEXT) continue;
      int stored = 1;
      if (clearing) {
        const double empty = DATAWIN_EMPTY;
        // The emptying value must suit the kind of the cell: the DATAWIN_EMPTY marker for a
        // number, an empty string for a text.
        stored = a.kind == DWA_NUMBER ? PutSheet(s, pane, S, R, &empty, 1, 0) : PutSheet(s, pane, S, R, "", 0, 0);
      } else {
        const auto id = static_cast<uint16_t>(record->firstColumn + j);
        const int item = record->firstRow + i;
        ChCellPayload p{};
        const int tag = ChDbGetCell(record->database, id, item, &p);
        // Numbers from the program's own records go over as doubles and lose no digits. Cleaned
        // text, and numbers meant for a text cell, take the way through text below.
        if (a.kind == DWA_NUMBER && !clean && (tag == CHCELL_INT || tag == CHCELL_DOUBLE)) {
          double v = DATAWIN_EMPTY;
          ChDbGetCellDouble(record->database, id, item, &v);
          stored = PutSheet(s, pane, S, R, &v, 1, 0);
        } else {
          ChDbGetCellText(record->database, id, item, text, sizeof text);
          stored = PutSheet(s, pane, S, R, text, 0, clean);
        }
      }
      if (!stored) ++refused;
    }
  }
  if (record) ChDbUnlock(record->database);
  // The flag covers the whole walk and must be taken off again, or later single entries would also
  // queue repaints as if they were part of a paste. The loops therefore have no return in them.
  s->mode &= static_cast<uint16_t>(~DWM_PASTING);
  return refused;
}

// After cells were stored: the panes show them, the cursor is drawn again, and a
// refused store is reported.
void Finish(DataSheetState* s, int refused) {
  // UpdateWindow makes the queued painting happen now, before the cursor is drawn; painting after
  // it would cover the cursor's frame. However many cells were refused, there is one report.
  if (Titles(s)) {
    if (s->panes[DATAWIN_PANE_TITLES]) UpdateWindow(s->panes[DATAWIN_PANE_TITLES]);
  } else {
    for (int pane : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      if (s->panes[pane]) UpdateWindow(s->panes[pane]);
  }
  DataWinSetCursor(s, DataWinCursor(s), 1);
  if (refused) DataWinLinkError(s);
}

// ---- The clipboard -------------------------------------------------------------------------

void FreeClip(uint32_t, void* item, UINT format) {
  // Once the clipboard holds the copied record, this callback is what frees it. Handles of other
  // formats are left alone.
  if (format == CF_TAV_DATABASE) ChClipRecordFree(static_cast<ChartClipRecord*>(item));
}

// The text is made only when someone asks for it, from the record kept under the private format.
// That record must therefore stay unchanged while it is on the clipboard.
HGLOBAL RenderClip(uint32_t, UINT format) {
  if (format != CF_TEXT) return 0;
  return ChRenderClipText(static_cast<const ChartClipRecord*>(ClipGetPrivate(CF_TAV_DATABASE)));
}

// The text form on the clipboard as a record, with the clean flag; -1 when there
// is no text, else 0 or the error of the read.
int ReadClipboardText(ChartClipRecord** out) {
  *out = nullptr;
  if (!ClipIsAvailable(CF_TEXT)) return -1;
  // The handle belongs to the clipboard: it is locked, copied from and unlocked, but never freed
  // here. Parsing works on the copy, after the block has been unlocked.
  HANDLE h = ClipGetData(CF_TEXT);
  if (h == 0) return -1;
  const auto* p = static_cast<const char*>(GlobalLock(h));
  if (p == nullptr) return -1;
  // Text from another program need not end within its block.
  const std::string text(p, strnlen(p, GlobalSize(h)));
  GlobalUnlock(h);
  return ChParseClipText(text.c_str(), out);
}

// Replaying an undo step stores cells through the same functions; the DWM_REPLAY test keeps that
// from recording new steps.
bool RecordsUndo(const DataSheetState* s) {
  return s->chart->context && s->chart->context->undoRecording && !(s->mode & DWM_REPLAY);
}

}  // namespace

// ---- Addresses and content -----------------------------------------------------------------

void DataWinSetLinkHooks(const DataWinLinkHooks* hooks) { M().links = hooks ? *hooks : DataWinLinkHooks{}; }
// A reference to the live table, so a caller that keeps it sees hooks installed later.
// DataWinSetLinkHooks copies what it is given, and null puts back the empty table.
const DataWinLinkHooks& DataWinLinks() { return M().links; }

int DataWinCellAddress(DataSheetState* s, int pane, DataWinCell cell, DataWinAddress* out) {
  int S = 0, R = 0;
  ViewToSheet(s, pane, cell, &S, &R);
  // The row number column (-2) shares this pane with the labels (-1) but shows nothing that can be
  // edited.
  if (pane == DATAWIN_PANE_ROWS && cell.column != -1) {
    *out = DataWinAddress{DWA_NONE, 0, 0, 0};
    return DWA_NONE;
  }
  // After scrolling, a negative view position would turn into a real sheet cell outside the view:
  // first visible column 4 and view column -1 would give column 3. Such positions are rejected
  // here.
  if (pane == DATAWIN_PANE_CELLS && (cell.column < 0 || cell.row < 0)) {
    *out = DataWinAddress{DWA_NONE, 0, 0, 0};
    return DWA_NONE;
  }
  *out = SheetAddress(s, pane, S, R);
  return out->kind;
}

int DataWinTitleAddress(DataSheetState* s, int title, DataWinAddress* out) {
  *out = DataWinAddress{DWA_NONE, 0, 0, 0};
  if (title < 0 || title >= DATAWIN_TITLES) return DWA_NONE;
  out->kind = DWA_TEXT;
  // Titles 0 to 2 are headings 1 to 3, and titles 3 to 5 are notes 1 to 3, so title 4 is note 2.
  if (title < 3) {
    *out = DataWinAddress{DWA_TEXT, CH_CLASS_HEADING, static_cast<int16_t>(title + 1), -1};
  } else if (title < 6) {
    *out = DataWinAddress{DWA_TEXT, CH_CLASS_NOTE, static_cast<int16_t>(title - 2), -1};
  } else {
    // Axis titles go on from title 6: title 7 is subclass 2 and title 8 is subclass 3, except in
    // layout 6, where title 8 is subclass 4.
    const int sub = title == 8 && s->layout == 6 ? 4 : title - 5;
    *out = DataWinAddress{DWA_TEXT, CH_CLASS_AXIS_TITLE, static_cast<int16_t>(sub), 1};
  }
  return DWA_TEXT;
}

int DataWinIsBlankCell(DataSheetState* s, int pane, DataWinCell cell) {
  DataWinAddress a{};
  return DataWinCellAddress(s, pane, cell, &a) == DWA_BLANK ? 1 : 0;
}

int DataWinIsNumberCell(DataSheetState* s, int pane, DataWinCell cell) {
  DataWinAddress a{};
  return DataWinCellAddress(s, pane, cell, &a) == DWA_NUMBER ? 1 : 0;
}

// The result tells which field to read: 1 for cellValue, 0 for cellText. Both are reset first, so
// a grey cell loads as an empty text and nothing of the previous cell remains.
int DataWinLoadCell(DataSheetState* s) {
  s->cellText[0] = '\0';
  s->cellValue = DATAWIN_EMPTY;
  const int pane = Titles(s) ? DATAWIN_PANE_TITLES : s->currentPane;
  DataWinAddress a{};
  switch (DataWinCellAddress(s, pane, DataWinCursor(s), &a)) {
    case DWA_NUMBER: s->cellValue = FetchNumber(s, a); return 1;
    case DWA_TEXT: FetchText(s, pane, a, s->cellText, DATAWIN_TEXT); return 0;
    default: return 0;
  }
}

int DataWinParseNumber(const char* text, double* out, int clean) {
  // Empty text is a valid entry: it is how typing nothing empties a number cell.
  if (text == nullptr || text[0] == '\0') {
    *out = DATAWIN_EMPTY;
    return 1;
  }
  // The text is tried as it stands first, so cleaning touches only what StrToReal refuses. In a
  // paste the beep below sounds for each cell that fails both ways.
  if (StrToReal(text, out)) return 1;
  if (clean) {
    char cleaned[DATAWIN_TEXT * 2];
    if (ChCleanNumberText(text, cleaned, sizeof cleaned) && StrToReal(cleaned, out)) return 1;
  }
  MessageBeep(0);
  return 0;
}

int DataWinPutCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber, int clean) {
  // Corner cells and row numbers take nothing, yet 1 is returned, because 0 would be read as a
  // linked cell and bring up the link error.
  if (pane == DATAWIN_PANE_CORNER) return 1;
  if (pane == DATAWIN_PANE_ROWS && cell.column != -1) return 1;
  int S = 0, R = 0;
  ViewToSheet(s, pane, cell, &S, &R);
  return PutSheet(s, pane, S, R, data, isNumber, clean);
}

void DataWinStoreCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber) {
  // 1 also covers entries that were dropped, such as text that is no number, so only a linked cell
  // gets past this line.
  if (DataWinPutCell(s, pane, cell, data, isNumber, 0)) return;
  // Linked: the user decides; after the links went the entry is stored.
  if (DataWinLinkError(s) && DataWinPutCell(s, pane, cell, data, isNumber, 0)) DataWinDrawStoredCell(s, pane, cell);
}

void* DataWinCellLink(DataSheetState* s, int pane, DataWinCell cell) {
  DataWinAddress a{};
  if (pane == DATAWIN_PANE_TITLES) {
    if (DataWinTitleAddress(s, cell.row, &a) == DWA_NONE) return nullptr;
  } else {
    DataWinCellAddress(s, pane, cell, &a);
  }
  return LinkOf(s, a);
}

// ---- Boxes and painting --------------------------------------------------------------------

RECT DataWinCellBox(DataSheetState* s, int pane, DataWinCell cell) {
  const int h = s->rowHeight, w = s->columnWidth, n = s->numberWidth, l = s->labelWidth;
  RECT client{};
  if (pane >= 0 && pane < DATAWIN_PANES && s->panes[pane]) GetClientRect(s->panes[pane], &client);
  int left = 0, top = 0, right = 0, bottom = 0;
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      // The pixel at column * width is left to the grid line. With a width of 70, column 2 spans
      // 141 to 210, the right edge not included, and the next line stands at 210.
      left = cell.column * w + 1, right = cell.column * w + w;
      // Head text rows are numbered -2 and -1, so +3 puts them in the second and third bands. With
      // a height of 18, row -2 runs from 19 to 36, and the first band stays free.
      top = h * (cell.row + 3) + 1, bottom = h * (cell.row + 4);
      // The last visible column stops one pixel short of the window's edge. Without a window the
      // client size is 0 and nothing is trimmed.
      if (cell.column == s->visibleColumns - 1 && client.right > 0) right = std::min<int>(right, client.right - 1);
      break;
    case DATAWIN_PANE_ROWS:
      if (cell.column == -2) {
        left = 1, right = n;  // the row number, for inversions and hits
      } else {
        // A hidden label column has width 0 and gets an empty box, which the drawing functions
        // skip.
        if (l == 0) return RECT{};
        left = n + 1, right = n + l;
      }
      top = cell.row * h + 1, bottom = (cell.row + 1) * h;
      if (cell.row == s->visibleRows - 1 && client.bottom > 0) bottom = std::min<int>(bottom, client.bottom - 1);
      break;
    case DATAWIN_PANE_CELLS:
      left = cell.column * w + 1, right = (cell.column + 1) * w;
      top = cell.row * h + 1, bottom = (cell.row + 1) * h;
      break;
    case DATAWIN_PANE_CORNER:
      if (cell.column == -2) {
        left = 1, right = n;
      } else {
        if (l == 0) return RECT{};
        left = n + 1, right = n + l;
      }
      top = h * (cell.row + 3) + 1, bottom = h * (cell.row + 4) - 1;
      break;
    case DATAWIN_PANE_TITLES:
      if (cell.row < 0 || cell.row >= DATAWIN_TITLES) return RECT{};
      left = s->titleBoxes[cell.row].left, top = s->titleBoxes[cell.row].top;
      right = s->titleBoxes[cell.row].right, bottom = s->titleBoxes[cell.row].bottom;
      break;
    default: return RECT{};
  }
  // While an entry is typed in the sheet, boxes leave the cursor's double frame visible.
  if (s->editState != DWE_NONE) {
    // The boxes shrink by 2 on each side only while the focus is in the main window, the edit line
    // or one of the panes. Erasing, drawing and invalidating all use this box, so none of them
    // touches the frame.
    const HWND focus = GetFocus();
    bool inSheet = focus != 0 && (focus == s->mainWindow || focus == CtrlLineEdit());
    for (int p = 0; p < DATAWIN_PANES && !inSheet; ++p) inSheet = focus != 0 && focus == s->panes[p];
    if (inSheet) left += 2, top += 2, right -= 2, bottom -= 2;
  }
  return RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
              static_cast<int16_t>(bottom)};
}

namespace {

// Two lines along the lowest pixels inside the box: with bottom 36 they are at 34 and 35. Must be
// called after the fill and the text, which would cover them, and only with a pane DC that exists,
// which both callers check.
void LinkMark(DataSheetState* s, int pane, DataWinCell cell, const RECT& box) {
  if (DataWinCellLink(s, pane, cell) == nullptr) return;
  HDC dc = s->paneDCs[pane];
  HGDIOBJ old = SelectObject(dc, s->cyanPen);
  for (int y : {box.bottom - 2, box.bottom - 1}) {
    MoveTo(dc, box.left, y);
    LineTo(dc, box.right, y);
  }
  SelectObject(dc, old);
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void DataWinEraseCell(DataSheetState* s, int pane, DataWinCell cell) {
  if (pane < 0 || pane >= DATAWIN_PANES || s->paneDCs[pane] == 0) return;
  RECT box = DataWinCellBox(s, pane, cell);
  if (Empty(box)) return;
  // The titles page has no grey cells, so it skips the blank test. The corner is grey throughout.
  const bool grey = pane == DATAWIN_PANE_CORNER || (pane != DATAWIN_PANE_TITLES && DataWinIsBlankCell(s, pane, cell));
  // Grey cells are always filled, since the panes' background is white.
  if (grey) FillRect(s->paneDCs[pane], &box, s->greyBrush);
  else if (!InPaint(s)) FillRect(s->paneDCs[pane], &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  LinkMark(s, pane, cell, box);
}

void DataWinDrawCell(DataSheetState* s, int pane, DataWinCell cell, const char* text, int rightAligned) {
  // Drawing an empty text erases the cell, so whatever was shown before goes away, and grey cells
  // get their fill this way.
  if (text == nullptr || text[0] == '\0') {
    DataWinEraseCell(s, pane, cell);
    return;
  }
  if (pane < 0 || pane >= DATAWIN_PANES || s->paneDCs[pane] == 0) return;
  RECT box = DataWinCellBox(s, pane, cell);
  if (Empty(box)) return;
  HDC dc = s->paneDCs[pane];
  // While the pane is being painted its background is already white, so the fill is left out
  // unless DWM_ERASE_ALL asks for it. Outside a paint the old text has to be covered.
  if (!InPaint(s)) FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT inner = box;
  inner.left = static_cast<int16_t>(inner.left + 2);
  inner.right = static_cast<int16_t>(inner.right - 2);
  // The clip region keeps a long text from running into the next cell, and RestoreDC takes it off
  // again. DT_NOPREFIX shows an "&" in the text as it is instead of underlining the next letter.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  DrawText(dc, text, -1, &inner, (rightAligned ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  RestoreDC(dc, saved);
  LinkMark(s, pane, cell, box);
}

void DataWinPaintCells(DataSheetState* s, int pane, const RECT* update) {
  // A null update rectangle means every cell of the pane. Otherwise only cells that touch the
  // rectangle are fetched and drawn.
  auto wanted = [&](DataWinCell cell) {
    if (update == nullptr) return true;
    const RECT box = DataWinCellBox(s, pane, cell);
    RECT both{};
    return IntersectRect(&both, &box, update) != 0;
  };
  auto draw = [&](int column, int row) {
    const DataWinCell cell{static_cast<int16_t>(column), static_cast<int16_t>(row)};
    if (wanted(cell)) DataWinDrawStoredCell(s, pane, cell);
  };
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      for (int c = 0; c < s->visibleColumns; ++c) draw(c, -2), draw(c, -1);
      break;
    case DATAWIN_PANE_ROWS:
      if (s->layoutFlags & DWL_NO_LABELS) break;
      for (int r = 0; r < s->visibleRows; ++r) draw(-1, r);
      break;
    case DATAWIN_PANE_CELLS:
      for (int c = 0; c < s->visibleColumns; ++c)
        for (int r = 0; r < s->visibleRows; ++r) draw(c, r);
      break;
    case DATAWIN_PANE_TITLES:
      for (int t = 0; t < DATAWIN_TITLES; ++t) draw(0, t);
      break;
    default: break;
  }
  // The highlight inverts what is on the screen, so it has to come after the cells are drawn.
  DataWinInvertSelectedCells(s, pane);
}

// ---- Ranges and the clipboard --------------------------------------------------------------

DataWinTarget DataWinCursorTarget(const DataSheetState* s) {
  if (Titles(s)) return DataWinTarget{0, s->cursorRow, 1, 0};
  DataWinTarget t{};
  // View positions become range positions: with column 4 and data row 5 first in view, view cell
  // (2, 2) gives column 6 and row 6, as range rows count from 0. Label and head positions stay
  // negative.
  t.column = static_cast<int16_t>(s->cursorColumn < 0 ? -1 : s->firstColumn + s->cursorColumn);
  t.row = static_cast<int16_t>(s->cursorRow < 0 ? s->cursorRow : s->firstRow + s->cursorRow - 1);
  t.afterLabel = s->firstColumn;
  t.afterHeads = static_cast<int16_t>(s->firstRow - 1);
  return t;
}

DataWinTarget DataWinSelectionTarget(const DataSheetState* s) {
  const DataWinRange& r = s->selection;
  if (Titles(s)) return DataWinTarget{0, r.firstRow, 1, 0};
  // The selection is already kept in sheet coordinates, so no scroll offset is added, and the
  // range goes on at column 1 and row 0 even when those are out of view.
  return DataWinTarget{static_cast<int16_t>(r.firstColumn <= 0 ? -1 : r.firstColumn), r.firstRow, 1, 0};
}

ChartClipRecord* DataWinCopyCells(DataSheetState* s, DataWinTarget at, int columns, int rows) {
  if (Titles(s)) columns = 1;
  ChartClipRecord* record = ChClipRecordCreate(columns, rows);
  if (record == nullptr) {
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return nullptr;
  }
  ChartDatabase* db = record->database;
  ChDbLock(db);
  char text[DATAWIN_TEXT];
  bool ok = true;
  int c = at.column;
  for (int j = 0; j < columns && ok; ++j, c = NextColumn(at, c)) {
    int r = at.row;
    const auto id = static_cast<uint16_t>(j + 1);
    for (int i = 0; i < rows && ok; ++i, r = NextRow(at, r)) {
      int pane = 0, S = 0, R = 0;
      DataWinAddress a{DWA_NONE, 0, 0, 0};
      // Corner cells and cells outside the sheet keep DWA_NONE and are written as empty texts, so
      // the record stays a full rectangle and its positions match the range.
      if (RangeCell(s, c, r, &pane, &S, &R)) a = SheetAddress(s, pane, S, R);
      if (a.kind == DWA_NUMBER) {
        // An empty number cell is written as the DATAWIN_EMPTY marker, which empties the target
        // when the record is put back.
        ok = ChDbPutCellDouble(db, id, i, FetchNumber(s, a)) != 0;
      } else {
        text[0] = '\0';
        if (a.kind == DWA_TEXT) FetchText(s, pane, a, text, sizeof text);
        ok = ChDbPutCellString(db, id, i, text) != 0;
      }
    }
  }
  ChDbUnlock(db);
  if (!ok) {
    ChClipRecordFree(record);
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return nullptr;
  }
  return record;
}

// The end column and row are not part of the range: first column 1 and end column 4 make three
// columns. A null record stores nothing and counts as no refusals.
int DataWinPasteAt(DataSheetState* s, const ChartClipRecord* record, DataWinTarget at, int clean, int clearing) {
  if (record == nullptr) return 0;
  return StoreRange(s, record, at, record->endColumn - record->firstColumn, record->endRow - record->firstRow, clean,
                    clearing);
}

void DataWinPasteCells(DataSheetState* s, const ChartClipRecord* record, int clean) {
  if (Titles(s)) {
    DataWinPasteTitles(s, record, clean);
    return;
  }
  Finish(s, DataWinPasteAt(s, record, DataWinCursorTarget(s), clean, 0));
}

void DataWinPasteCellsAt(DataSheetState* s, const ChartClipRecord* record, DataWinTarget at, int clean) {
  Finish(s, DataWinPasteAt(s, record, at, clean, 0));
}

void DataWinPasteTitles(DataSheetState* s, const ChartClipRecord* record, int clean) {
  // The start comes from the selection's first title, not from the cursor, and is held to 0 ...
  // DATAWIN_TITLES - 1.
  const int first = std::clamp<int>(s->selection.firstRow, 0, DATAWIN_TITLES - 1);
  Finish(s, DataWinPasteAt(s, record, DataWinTarget{0, static_cast<int16_t>(first), 1, 0}, clean, 0));
}

int DataWinClipCommand(ChartRecord* chart, int code) {
  DataSheetState* s = DataWinStateOfChart(chart);
  if (s == nullptr) return 0;
  if (code != CH_CLIP_CUT && code != CH_CLIP_COPY && code != CH_CLIP_PASTE && code != CH_CLIP_CLEAR) return 0;
  s->mode &= static_cast<uint16_t>(~DWM_EXTEND);
  DataWinClearHighlight(s, 0, 1);
  // Normalising comes before SelectionSize, which subtracts first from last. Size and target are
  // taken before the selection is collapsed below, as they could not be found afterwards.
  DataWinNormaliseSelection(s);
  // A pending record is pasted directly, without opening the clipboard.
  const bool internal = code == CH_CLIP_PASTE && s->pendingPaste != nullptr;
  int columns = 0, rows = 0;
  SelectionSize(s, &columns, &rows);
  const DataWinTarget selection = DataWinSelectionTarget(s);
  // A paste lands at the cursor; on the titles page at the selection's first title.
  DataWinTarget pasteAt = DataWinCursorTarget(s);
  if (Titles(s)) pasteAt.row = static_cast<int16_t>(std::clamp<int>(s->selection.firstRow, 0, DATAWIN_TITLES - 1));
  // The range is taken: the selection goes now, so that no repaint while cells are
  // stored inverts the highlight that was just removed.
  DataWinCollapseSelection(s);
  s->mode &= static_cast<uint16_t>(~(DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS));
  s->mode2 &= static_cast<uint16_t>(~DWM2_WHOLE_SHEET);

  int result = 0;
  bool opened = false;
  if (code != CH_CLIP_CLEAR && !internal) {
    if ((result = ClipOpen()) != 0) return result;
    opened = true;
  }
  ChartClipRecord* copy = nullptr;
  if (code == CH_CLIP_CUT || code == CH_CLIP_COPY) {
    // The copy is made before ClipEmpty below, so running out of memory leaves the old clipboard
    // content in place.
    copy = DataWinCopyCells(s, selection, columns, rows);
    if (copy == nullptr) result = ERR_NOMEMORY;
  }
  if (code == CH_CLIP_PASTE) {
    const ChartClipRecord* data = nullptr;
    ChartClipRecord* parsed = nullptr;
    int clean = 0;
    if (internal) {
      data = s->pendingPaste;
    } else if (ClipIsAvailable(CF_TAV_DATABASE) && ClipGetPrivate(CF_TAV_DATABASE) != nullptr) {
      data = static_cast<const ChartClipRecord*>(ClipGetPrivate(CF_TAV_DATABASE));
    } else {
      // Text is only the fallback, as the private record keeps numbers exact. When nothing can be
      // read, data stays null and result keeps the -1 or the parse error.
      result = ReadClipboardText(&parsed);
      data = parsed;
      clean = 1;
    }
    if (data != nullptr) {
      // The cells under the paste are saved first, from the same target and in the same size, so
      // undoing puts them back exactly there. If that copy fails, the paste still goes ahead, just
      // without an undo step.
      if (RecordsUndo(s)) {
        const int width = Titles(s) ? 1 : data->endColumn - data->firstColumn;
        if (ChartClipRecord* old = DataWinCopyCells(s, pasteAt, width, data->endRow - data->firstRow))
          DataWinRecordUndoAt(s, DWU_PASTE, old, pasteAt);
      }
      DataWinPasteCellsAt(s, data, pasteAt, clean);
      result = 0;
    }
    ChClipRecordFree(parsed);
  }
  if (copy != nullptr) {
    // Until this succeeds the copy belongs to this function, which frees it on failure. Afterwards
    // the clipboard owns it and FreeClip disposes of it. The 0 handle given for CF_TEXT below
    // promises the text, and RenderClip makes it on demand.
    if ((result = ClipEmpty(0, FreeClip, RenderClip)) != 0) {
      ChClipRecordFree(copy);
    } else {
      ClipSetPrivate(copy, CF_TAV_DATABASE);
      result = ClipSetData(0, CF_TEXT);
    }
  }
  // Cut empties the cells only once the copy is on the clipboard without an error, so a failed cut
  // loses nothing.
  if (code == CH_CLIP_CLEAR || (code == CH_CLIP_CUT && copy != nullptr && result == 0)) {
    bool go = true;
    if (RecordsUndo(s)) {
      // A second copy is needed for the undo step after a cut, because the first one belongs to
      // the clipboard by now.
      ChartClipRecord* old = DataWinCopyCells(s, selection, columns, rows);
      if (old == nullptr) go = false;  // what cannot be undone is not cleared
      else DataWinRecordUndoAt(s, DWU_CLEAR, old, selection);
    }
    if (go) Finish(s, StoreRange(s, nullptr, selection, columns, rows, 0, 1));
    else result = ERR_NOMEMORY;
  }
  // After a successful ClipOpen no path returns before this line, so the clipboard is closed again
  // after errors too.
  if (opened) ClipClose();
  DataWinCollapseSelection(s);
  return result;
}

int DataWinSelectionAddress(HWND sheet, int* cls, int* subclass, int* item) {
  DataSheetState* s = DataWinStateOf(sheet);
  if (s == nullptr) return 0;
  DataWinAddress a{};
  if (Titles(s)) {
    const int t = s->cursorRow;
    if (t < 3) a = DataWinAddress{DWA_TEXT, CH_CLASS_HEADING, 0, -1};
    else if (t < 6) a = DataWinAddress{DWA_TEXT, CH_CLASS_NOTE, 0, -1};
    else a = DataWinAddress{DWA_TEXT, CH_CLASS_AXIS_TITLE, static_cast<int16_t>(t == 8 && s->layout == 6 ? 4 : t - 5), 0};
  } else {
    DataWinCellAddress(s, s->currentPane, DataWinCursor(s), &a);
    if (a.cls == CH_CLASS_SERIES) {
      // The caller gets the series counted from 0 and item 1 in place of the row: a cell of series
      // 3 in row 7 gives subclass 2, item 1.
      a.subclass = static_cast<int16_t>(a.subclass - 1);
      a.item = 1;
    } else if (a.cls == CH_CLASS_LEGEND) {
      // For a legend text the item tells the upper head row (1) from the lower (2), and the column
      // is dropped.
      a.item = static_cast<int16_t>(s->cursorRow == -2 ? 1 : 2);
      a.subclass = 0;
    } else {
      a.item = 1;
    }
  }
  *cls = a.cls;
  *subclass = a.subclass;
  *item = a.item;
  return 1;
}
