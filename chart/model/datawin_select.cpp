// The data sheet's cursor and selection: hit testing, the cursor's double frame,
// the highlight drawn by inverting cells, the range in sheet coordinates, mouse
// presses and drags (with automatic scrolling past the pane's edges), extend and
// End modes and the "." corner key.
//
// The screen keeps one rule: while the highlight spans more than one cell, every
// cell inside it but the cursor cell is inverted; the cursor cell shows its content
// inside the double frame.
#include <algorithm>
#include <cstdlib>

#include "app/dbg.h"
#include "chart/model/datawin.h"

namespace {

constexpr UINT kAutoScrollTimer = 0x5D1;
constexpr UINT kAutoScrollMs = 60;

// Grid coordinates count from the outer corner of the whole sheet: column 0 holds the row numbers,
// column 1 the labels, row 0 the letters and rows 1 and 2 the other heads, so the first visible
// data cell is (2, 3). View coordinates put that same cell at (0, 0), with heads and labels
// negative.
struct GridBox {
  int left, top, right, bottom;  // inclusive grid coordinates
  bool Has(int c, int r) const { return c >= left && c <= right && r >= top && r <= bottom; }
};

bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }

// Tests the stored extents, not the corners, so code that edits a highlight's corners must call
// Extents before this answer can be relied on.
bool IsRange(const DataWinHighlight& h) { return h.columnExtent != 0 || h.rowExtent != 0; }

// The anchor may lie right of or below the moving corner, so the corners are sorted here; the
// direction of the drag survives only in the highlight itself.
GridBox BoxOf(const DataWinHighlight& h) {
  return GridBox{std::min(h.anchorColumn, h.movingColumn), std::min(h.anchorRow, h.movingRow),
                 std::max(h.anchorColumn, h.movingColumn), std::max(h.anchorRow, h.movingRow)};
}

// Extents are signed: an anchor at column 6 with the moving corner at column 4 gives -2. Zero in
// both directions means a single cell.
void Extents(DataWinHighlight& h) {
  h.columnExtent = static_cast<int16_t>(h.movingColumn - h.anchorColumn);
  h.rowExtent = static_cast<int16_t>(h.movingRow - h.anchorRow);
}

// Counts are signed as well. First 3 and last 5 give 3, while first 5 and last 3 give -1, and
// first 5 and last 4 give 0. A count of 1 therefore means that both ends are equal, and anything
// below 1 means that the range runs backwards.
void Counts(DataWinRange& r) {
  r.columns = static_cast<int16_t>(r.lastColumn - r.firstColumn + 1);
  r.rows = static_cast<int16_t>(r.lastRow - r.firstRow + 1);
}

// Inverse of the view half of PaneOfGrid. The titles sheet has a single column and no heads, so
// its rows carry over without an offset.
DataWinCell GridOfView(const DataSheetState* s, DataWinCell view) {
  if (Titles(s)) return DataWinCell{0, view.row};
  return DataWinCell{static_cast<int16_t>(view.column + 2), static_cast<int16_t>(view.row + 3)};
}

// The pane a grid cell lies in, and its view cell.
int PaneOfGrid(const DataSheetState* s, DataWinCell grid, DataWinCell* view) {
  if (Titles(s)) {
    *view = DataWinCell{0, grid.row};
    return DATAWIN_PANE_TITLES;
  }
  *view = DataWinCell{static_cast<int16_t>(grid.column - 2), static_cast<int16_t>(grid.row - 3)};
  if (grid.column > 1 && grid.row > 2) return DATAWIN_PANE_CELLS;
  if (grid.column > 1) return DATAWIN_PANE_HEADS;
  if (grid.row > 2) return DATAWIN_PANE_ROWS;
  return DATAWIN_PANE_CORNER;
}

// Inverts one grid cell's box (inset by 1), the cursor cell included.
void InvertGrid(DataSheetState* s, DataWinCell grid) {
  // Inverting is its own undo: a second call on the same cell restores it. Callers must therefore
  // know whether a cell is inverted at present, and must touch it once per change.
  DataWinCell view{};
  const int pane = PaneOfGrid(s, grid, &view);
  if (Titles(s)) {
    if (grid.row < 0 || grid.row >= DATAWIN_TITLES) return;
  } else {
    if (grid.column < 0 || grid.row < 0 || grid.column > s->visibleColumns + 1 || grid.row > s->visibleRows + 2) {
      // A cell no view can show: the highlight and the screen disagree.
      DbgPrint("Highlight Error cell.x = %d cell.y = %d\r\n", grid.column, grid.row);
      // The counter goes back to zero as soon as a selectable cell is reached, so it takes 101 bad
      // cells with no good one between them to post the close message.
      if (++s->invertErrors > 100) {
        DbgPrint("!!! Exit or Die !!!\r\n");
        s->invertErrors = 0;
        PostMessage(s->mainWindow, WM_CLOSE, 0, 0);
      }
      return;
    }
    if (grid.column == 0 && grid.row > 0) return;  // the row numbers are heads, never selected
    if (grid.column == 1 && (s->layoutFlags & DWL_NO_LABELS)) return;
    if (grid.row == 0) return;  // the letter row
  }
  s->invertErrors = 0;
  RECT box = DataWinCellBox(s, pane, view);
  // A box two pixels wide or high has nothing left after the inset of one pixel on each side.
  if (box.right - box.left <= 2 || box.bottom - box.top <= 2) return;
  InflateRect(&box, -1, -1);
  InvertRect(s->paneDCs[pane], &box);
}

// Compares in grid coordinates, since the cursor is stored as a view cell while highlight boxes
// are not.
bool IsCursorGrid(const DataSheetState* s, DataWinCell grid) {
  const DataWinCell g = GridOfView(s, DataWinCursor(s));
  return g.column == grid.column && g.row == grid.row;
}

// With skipCursor the cursor cell keeps its plain content, as the screen rule demands. The test
// reads the cursor fields, so they must already name the right cell when this runs.
void InvertBox(DataSheetState* s, const GridBox& b, bool skipCursor) {
  for (int c = b.left; c <= b.right; ++c)
    for (int r = b.top; r <= b.bottom; ++r) {
      DataWinCell g{static_cast<int16_t>(c), static_cast<int16_t>(r)};
      if (skipCursor && IsCursorGrid(s, g)) continue;
      InvertGrid(s, g);
    }
}

// Moves the highlight to a new box with the cursor on a new cell: only the
// cells that enter or leave the highlight are inverted.
void ChangeHighlight(DataSheetState* s, const DataWinHighlight& next, DataWinCell cursor) {
  // Taking the cursor off while the old highlight is still stored redraws its cell and inverts it
  // if it lies inside. After that the old range is inverted without a gap, and the comparison
  // below needs no exception for the cursor.
  DataWinSetCursor(s, DataWinCursor(s), 0);
  const bool was = IsRange(s->highlight), will = IsRange(next);
  const GridBox a = BoxOf(s->highlight), b = BoxOf(next);
  if (was || will) {
    // The union of both boxes, where a highlight that is a single cell counts as absent and lends
    // its place to the other box. Going from columns 2-4 to 2-5 over the same rows scans 2-5 but
    // inverts just column 5.
    const int left = std::min(was ? a.left : b.left, will ? b.left : a.left);
    const int right = std::max(was ? a.right : b.right, will ? b.right : a.right);
    const int top = std::min(was ? a.top : b.top, will ? b.top : a.top);
    const int bottom = std::max(was ? a.bottom : b.bottom, will ? b.bottom : a.bottom);
    for (int c = left; c <= right; ++c)
      for (int r = top; r <= bottom; ++r)
        if ((was && a.Has(c, r)) != (will && b.Has(c, r)))
          InvertGrid(s, DataWinCell{static_cast<int16_t>(c), static_cast<int16_t>(r)});
  }
  // The new highlight is stored before the cursor goes on. Drawing the cursor repaints its cell
  // from stored content, which also wipes the inversion that the loop may have put there.
  s->highlight = next;
  DataWinSetCursor(s, cursor, 1);
}

// The sheet position of a view cell in range coordinates.
DataWinCell RangeOfView(const DataSheetState* s, DataWinCell view) {
  // Range rows are zero-based while data rows count from 1, hence the -1 below; head rows keep
  // their negative view numbers. The label column becomes 0 here, and DataWinNormaliseSelection
  // later turns it into -1.
  if (Titles(s)) return DataWinCell{0, view.row};
  const int16_t column = view.column < 0 ? 0 : static_cast<int16_t>(DataWinSheetColumn(s, view.column));
  const int16_t row = view.row < 0 ? view.row : static_cast<int16_t>(DataWinDataRow(s, view.row) - 1);
  return DataWinCell{column, row};
}

// Projects a range onto the current view. The result depends on firstColumn and firstRow, so it
// goes stale as soon as the view scrolls and has to be derived again.
DataWinHighlight Derive(const DataSheetState* s, DataWinCell first, DataWinCell last) {
  DataWinHighlight h{};
  if (Titles(s)) {
    h.anchorColumn = h.movingColumn = 0;
    h.anchorRow = static_cast<int16_t>(std::clamp<int>(first.row, 0, DATAWIN_TITLES - 1));
    h.movingRow = static_cast<int16_t>(std::clamp<int>(last.row, 0, DATAWIN_TITLES - 1));
    Extents(h);
    return h;
  }
  int ac, mc, ar, mr;
  // An anchor scrolled off to the left is pinned to the first cell column, grid 2, so that it
  // isn't mistaken for the label column. With firstColumn 5, an anchor in column 3 gives 2 and one
  // in column 7 gives 7 - 5 + 2 = 4.
  if (first.column <= 0) ac = 1;
  else if (first.column < s->firstColumn) ac = 2;
  else ac = first.column - s->firstColumn + 2;
  mc = last.column > 0 ? last.column - s->firstColumn + 2 : 1;
  // Rows follow the same scheme with one more to add, because range rows are zero-based. With
  // firstRow 10, range row 11 is data row 12 and gives 11 - 10 + 4 = 5, which is view row 2.
  if (first.row < 0) ar = first.row + 3;
  else if (first.row + 1 < s->firstRow) ar = 3;
  else ar = first.row - s->firstRow + 4;
  mr = last.row < 0 ? last.row + 3 : last.row - s->firstRow + 4;
  // The upper limits are the last visible cell in grid terms, so corners beyond the view stop at
  // its edge. The lower limit of 1 keeps row numbers and letters out of the highlight.
  h.anchorColumn = static_cast<int16_t>(std::clamp(ac, 1, s->visibleColumns + 1));
  h.movingColumn = static_cast<int16_t>(std::clamp(mc, 1, s->visibleColumns + 1));
  h.anchorRow = static_cast<int16_t>(std::clamp(ar, 1, s->visibleRows + 2));
  h.movingRow = static_cast<int16_t>(std::clamp(mr, 1, s->visibleRows + 2));
  Extents(h);
  return h;
}

void ClearSelectionModes(DataSheetState* s) {
  s->mode &= static_cast<uint16_t>(~(DWM_EXTEND | DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS));
  s->mode2 &= static_cast<uint16_t>(~(DWM2_WHOLE_SHEET | DWM2_KEEP_CORNER | DWM2_CORNER_ALTERNATE));
}

void StopAutoScroll(DataSheetState* s) {
  // The flag is tested but left set, since DataWinMouseRelease still reads it to decide on a
  // repaint. Code that clears the flag must call this first, or the timer would go on running.
  if (s->mode2 & DWM2_AUTOSCROLLED) KillTimer(s->panes[DATAWIN_PANE_CELLS], kAutoScrollTimer);
}

}  // namespace

// ---- Cursor ---------------------------------------------------------------------------------

DataWinCell DataWinCursor(const DataSheetState* s) { return DataWinCell{s->cursorColumn, s->cursorRow}; }

int DataWinPaneOfCell(const DataSheetState* s, DataWinCell cell) {
  if (Titles(s)) return DATAWIN_PANE_TITLES;
  if (cell.column < 0 && cell.row < 0) return DATAWIN_PANE_CORNER;
  if (cell.row < 0) return DATAWIN_PANE_HEADS;
  if (cell.column < 0) return DATAWIN_PANE_ROWS;
  return DATAWIN_PANE_CELLS;
}

int DataWinHighlightIsRange(const DataSheetState* s) { return IsRange(s->highlight) ? 1 : 0; }

// Both halves of a cursor move go through here: off with the old cell, then on with the new one.
// The off call needs the highlight that is on the screen at that moment, because it decides
// whether the cell is left inverted.
void DataWinSetCursor(DataSheetState* s, DataWinCell cell, int on) {
  if (s->mode & DWM_NO_CURSOR) return;
  if (Titles(s)) {
    cell.column = 0;
    cell.row = static_cast<int16_t>(std::clamp<int>(cell.row, 0, DATAWIN_TITLES - 1));
  } else {
    // Limited from above only: negative values are valid and mean the heads and the label column.
    cell.column = static_cast<int16_t>(std::min<int>(cell.column, s->visibleColumns - 1));
    cell.row = static_cast<int16_t>(std::min<int>(cell.row, s->visibleRows - 1));
  }
  s->cursorColumn = cell.column;
  s->cursorRow = cell.row;
  const int pane = DataWinPaneOfCell(s, cell);
  s->currentPane = static_cast<int16_t>(pane);
  // Position and current pane are already updated at this point, so suppressing the drawing
  // doesn't lose the move.
  if (s->mode2 & DWM2_NO_CURSOR_DRAW) return;
  // Repainting the stored content removes both an old frame and any inversion, so either branch
  // below starts from a plain cell.
  DataWinDrawStoredCell(s, pane, cell);
  if (!on) {
    // The cell belongs to the highlight once the cursor has left it.
    const DataWinCell g = GridOfView(s, cell);
    if (IsRange(s->highlight) && BoxOf(s->highlight).Has(g.column, g.row)) InvertGrid(s, g);
    return;
  }
  RECT box = DataWinCellBox(s, pane, cell);
  // A box taller than one row is cut to the row height, so the frame surrounds a single row.
  if (!Titles(s) && box.bottom - box.top > s->rowHeight) box.bottom = static_cast<int16_t>(box.top + s->rowHeight);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Two one-pixel frames, the second inset by one pixel, make the double frame.
  FrameRect(s->paneDCs[pane], &box, black);
  InflateRect(&box, -1, -1);
  FrameRect(s->paneDCs[pane], &box, black);
  DataWinShowCellInEditLine(s);
}

// ---- Highlight and range ---------------------------------------------------------------------

void DataWinInvertCell(DataSheetState* s, DataWinCell grid) {
  if (IsCursorGrid(s, grid)) return;
  InvertGrid(s, grid);
}

// Toggles the whole range, so it shows a highlight that isn't drawn yet and erases one that is. To
// erase, call it before the highlight or the cursor fields change.
void DataWinInvertHighlight(DataSheetState* s) {
  if (IsRange(s->highlight)) InvertBox(s, BoxOf(s->highlight), true);
}

// Restricted to one pane so that its cells can be inverted without toggling the others. The pane's
// cells must be showing plain content beforehand.
void DataWinInvertSelectedCells(DataSheetState* s, int pane) {
  if (!IsRange(s->highlight)) return;
  const GridBox b = BoxOf(s->highlight);
  for (int c = b.left; c <= b.right; ++c)
    for (int r = b.top; r <= b.bottom; ++r) {
      DataWinCell g{static_cast<int16_t>(c), static_cast<int16_t>(r)}, view{};
      if (PaneOfGrid(s, g, &view) != pane) continue;
      DataWinInvertCell(s, g);
    }
}

// Updates the stored range and highlight without painting. A highlight still on the screen has to
// be erased first, since its box is overwritten here.
void DataWinSetSelection(DataSheetState* s, DataWinCell first, DataWinCell last) {
  s->selection.firstColumn = first.column;
  s->selection.firstRow = first.row;
  s->selection.lastColumn = last.column;
  s->selection.lastRow = last.row;
  Counts(s->selection);
  s->highlight = Derive(s, first, last);
}

void DataWinCollapseSelection(DataSheetState* s) {
  const DataWinCell at = RangeOfView(s, DataWinCursor(s));
  DataWinSetSelection(s, at, at);
}

void DataWinClearHighlight(DataSheetState* s, int reset, int invert) {
  // The order matters: inverting needs the old box, which the collapse replaces with the cursor
  // cell.
  if (invert) DataWinInvertHighlight(s);
  if (reset) DataWinCollapseSelection(s);
}

void DataWinDropSelection(DataSheetState* s) {
  DataWinClearHighlight(s, 1, 1);
  ClearSelectionModes(s);
}

void DataWinNormaliseSelection(DataSheetState* s) {
  DataWinRange& r = s->selection;
  // With a single cell and no whole-row, whole-column or whole-sheet mode, the stored range may
  // lag behind a cursor that has moved since, so it is taken afresh from the cursor.
  if (!IsRange(s->highlight) && !(s->mode & (DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS)) &&
      !(s->mode2 & DWM2_WHOLE_SHEET)) {
    const DataWinCell at = RangeOfView(s, DataWinCursor(s));
    r.firstColumn = r.lastColumn = at.column;
    r.firstRow = r.lastRow = at.row;
  } else {
    // Puts the ends in ascending order: a drag from column 5 to column 3 becomes 3 to 5 and its
    // count goes from -1 to 3. The highlight keeps its own anchor and moving corner.
    if (r.firstColumn > r.lastColumn) std::swap(r.firstColumn, r.lastColumn);
    if (r.firstRow > r.lastRow) std::swap(r.firstRow, r.lastRow);
  }
  if (Titles(s)) {
    r.firstColumn = r.lastColumn = 0;
  } else {
    if (r.firstColumn == 0) r.firstColumn = -1;
    if (r.lastColumn == 0) r.lastColumn = -1;
  }
  Counts(r);
}

void DataWinStartShiftSelect(DataSheetState* s) {
  s->mode |= DWM_EXTEND;
  // An existing range keeps its anchor, so the next extension continues it; otherwise the cursor
  // cell becomes the anchor.
  if (!IsRange(s->highlight)) DataWinCollapseSelection(s);
}

// Expects the cursor to have been moved already. The first corner stays, the cursor supplies the
// other, and the highlight is repainted by difference.
void DataWinExtendToCursor(DataSheetState* s) {
  const DataWinCell first{s->selection.firstColumn, s->selection.firstRow};
  DataWinCell last = RangeOfView(s, DataWinCursor(s));
  // In the whole-column and whole-row modes the cursor steers one direction only; the other end is
  // kept so that the block still spans the full sheet.
  if (s->mode & DWM_WHOLE_COLUMNS) last.row = s->selection.lastRow;
  if (s->mode & DWM_WHOLE_ROWS) last.column = s->selection.lastColumn;
  DataWinRange saved = s->selection;
  saved.lastColumn = last.column;
  saved.lastRow = last.row;
  Counts(saved);
  const DataWinHighlight next = Derive(s, first, last);
  ChangeHighlight(s, next, DataWinCursor(s));
  s->selection = saved;
}

// Takes a sheet column, with 0 or less for the labels, and a data row counted from 1, with
// negative values for the heads. Neither the selection nor the highlight is changed; a caller that
// extends does that afterwards.
void DataWinGotoCell(DataSheetState* s, int column, int row) {
  if (Titles(s)) {
    ChangeHighlight(s, s->highlight, DataWinCell{0, static_cast<int16_t>(row)});
    return;
  }
  int n = 0;
  if (column <= 0) n = 1 - s->firstColumn;
  else if (column < s->firstColumn) n = column - s->firstColumn;
  else if (column >= s->firstColumn + s->visibleColumns - 1) n = column - (s->firstColumn + s->visibleColumns - 2);
  if (n) DataWinScrollColumns(s, n);
  n = 0;
  // Head rows need no vertical scroll, since they lie outside the data rows.
  if (row >= 1) {
    if (row < s->firstRow) n = row - s->firstRow;
    else if (row >= s->firstRow + s->visibleRows - 1) n = row - (s->firstRow + s->visibleRows - 2);
  }
  if (n) DataWinScrollRows(s, n);
  DataWinCell view{};
  // Worked out after the scrolls, because it needs the resulting first column and row. Without a
  // label column, a jump to the labels lands in the first cell column.
  view.column = static_cast<int16_t>(column <= 0 ? (s->layoutFlags & DWL_NO_LABELS ? 0 : -1) : column - s->firstColumn);
  view.row = static_cast<int16_t>(row < 1 ? row : row - s->firstRow);
  DataWinSetCursor(s, DataWinCursor(s), 0);
  DataWinSetCursor(s, view, 1);
}

// Only the coordinate along the key's direction is replaced. In extend mode the jump comes first
// and the range then follows the cursor.
void DataWinEndJump(DataSheetState* s, int key) {
  if (Titles(s)) return;
  const DataWinCell at = DataWinCursor(s);
  int column = at.column < 0 ? 0 : DataWinSheetColumn(s, at.column);
  int row = at.row < 0 ? at.row : DataWinDataRow(s, at.row);
  switch (key) {
    case VK_LEFT: column = 0; break;
    case VK_UP: row = 1; break;
    case VK_RIGHT: column = s->sheetColumns; break;
    case VK_DOWN: row = s->rowLimit + 1; break;
    default: break;
  }
  DataWinGotoCell(s, column, row);
  if (s->mode & DWM_EXTEND) DataWinExtendToCursor(s);
}

// Moves the active corner around the range while the rectangle stays put. From first (2, 3) and
// last (5, 7) the active corner goes to (5, 3), (2, 3), (2, 7) and back to (5, 7), because equal
// signs swap the rows and unequal signs the columns.
void DataWinDotCorner(DataSheetState* s) {
  DataWinRange& r = s->selection;
  auto swapColumns = [&] { std::swap(r.firstColumn, r.lastColumn); };
  auto swapRows = [&] { std::swap(r.firstRow, r.lastRow); };
  if (r.columns != 1 && r.rows != 1) {
    if ((r.columns > 0) == (r.rows > 0)) swapRows();
    else swapColumns();
  } else if (r.columns == 1 && r.rows == 1) {
    return;
  } else if (!(s->mode2 & DWM2_CORNER_ALTERNATE)) {
    s->mode2 |= DWM2_CORNER_ALTERNATE;
    return;
  } else {
    if (r.columns == 1) swapRows();
    else swapColumns();
    s->mode2 &= static_cast<uint16_t>(~DWM2_CORNER_ALTERNATE);
  }
  // The rectangle stays; only its moving corner, and the cursor with it, changes.
  Counts(r);
  const DataWinCell first{r.firstColumn, r.firstRow}, last{r.lastColumn, r.lastRow};
  s->highlight = Derive(s, first, last);
  s->mode2 |= DWM2_KEEP_CORNER;
  // The jump wants data rows counted from 1, so range row 11 is passed as 12; head rows go through
  // as they are.
  DataWinGotoCell(s, last.column, last.row < 0 ? last.row : last.row + 1);
  s->mode2 &= static_cast<uint16_t>(~DWM2_KEEP_CORNER);
}

// ---- Hit test and mouse -----------------------------------------------------------------------

int DataWinHitTest(DataSheetState* s, int pane, POINT p, DataWinCell* out) {
  const int h = s->rowHeight, w = s->columnWidth, n = s->numberWidth;
  // Negative points must go before the divisions: integer division rounds towards zero, so -5 / 16
  // would hit cell 0.
  if (p.x < 0 || p.y < 0) return 0;
  DataWinCell c{};
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      c.column = static_cast<int16_t>(p.x / w);
      // Three head rows map to -3, -2 and -1: with a row height of 16, y = 20 gives 1 - 3 = -2. A
      // result above -1 lies below the heads.
      c.row = static_cast<int16_t>(p.y / h - 3);
      if (c.column >= s->visibleColumns || c.row > -1) return 0;
      break;
    case DATAWIN_PANE_ROWS:
      c.row = static_cast<int16_t>(p.y / h);
      c.column = static_cast<int16_t>(p.x < n ? -2 : -1);
      if (c.row >= s->visibleRows) return 0;
      break;
    case DATAWIN_PANE_CELLS:
      c.column = static_cast<int16_t>(p.x / w);
      c.row = static_cast<int16_t>(p.y / h);
      if (c.column >= s->visibleColumns || c.row >= s->visibleRows) return 0;
      break;
    case DATAWIN_PANE_CORNER:
      c.row = static_cast<int16_t>(p.y / h - 3);
      c.column = static_cast<int16_t>(p.x < n ? -2 : -1);
      if (c.row > -1) return 0;
      break;
    case DATAWIN_PANE_TITLES: {
      RECT all = s->titleBoxes[0];
      all.bottom = s->titleBoxes[DATAWIN_TITLES - 1].bottom;
      if (p.x < all.left || p.x >= all.right || p.y < all.top || p.y >= all.bottom) return 0;
      for (int t = 0; t < DATAWIN_TITLES; ++t)
        if (s->titleBoxes[t].bottom >= p.y) {
          *out = DataWinCell{0, static_cast<int16_t>(t)};
          return 1;
        }
      return 0;
    }
    default: return 0;
  }
  // The view can show space past the last column or row of the sheet; a hit there is refused, with
  // a beep unless painting is under way.
  const bool beyond = (c.column >= 0 && DataWinSheetColumn(s, c.column) > s->sheetColumns) ||
                      (c.row >= 0 && DataWinDataRow(s, c.row) > s->rowLimit);
  if (beyond) {
    if (!(s->mode & DWM_IN_PAINT)) MessageBeep(0);
    return 0;
  }
  if (c.column == -1 && (s->layoutFlags & DWL_NO_LABELS)) return 0;
  *out = c;
  return 1;
}

void DataWinMousePress(DataSheetState* s, int pane, POINT point) {
  if (s->mode & DWM_NO_CURSOR) return;
  DataWinCommitEntry(s);
  SetFocus(s->panes[pane]);
  // The capture goes to the cell pane even for a press in the heads, so that the drag reports
  // positions relative to one pane.
  HWND capture = Titles(s) ? s->panes[DATAWIN_PANE_TITLES] : s->panes[DATAWIN_PANE_CELLS];
  SetCapture(capture);
  // Must precede the mode2 mask below, which clears the flag that this call tests.
  StopAutoScroll(s);
  DataWinClearHighlight(s, 1, 1);
  s->mode &= static_cast<uint16_t>(~(DWM_TRACKING | DWM_EXTEND | DWM_END | DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS));
  s->mode2 &= DWM2_3D;
  DataWinCell hit{};
  if (!DataWinHitTest(s, pane, point, &hit)) {
    // The old selection is already collapsed to the cursor by now; without the tracking flag no
    // drag starts.
    ReleaseCapture();
    return;
  }
  s->mode |= DWM_TRACKING;
  // The tracking functions write the cursor fields directly, so the old frame has to be removed
  // while its position is still known.
  DataWinSetCursor(s, DataWinCursor(s), 0);
  s->currentPane = static_cast<int16_t>(pane);
  if (Titles(s)) {
    DataWinTrackMouseTitles(s, hit.row, WM_LBUTTONDOWN);
    return;
  }
  DataWinTrackMouse(s, GridOfView(s, hit), WM_LBUTTONDOWN);
}

void DataWinTrackMouseTitles(DataSheetState* s, int title, UINT message) {
  if (message == WM_LBUTTONDOWN) {
    s->cursorColumn = 0;
    s->cursorRow = static_cast<int16_t>(title);
    DataWinCollapseSelection(s);
    DataWinSetCursor(s, DataWinCursor(s), 1);
    return;
  }
  // Moves within the same title change nothing and are dropped before any painting.
  if (title == s->highlight.movingRow) return;
  DataWinRange r = s->selection;
  r.lastRow = static_cast<int16_t>(title);
  Counts(r);
  const DataWinHighlight next = Derive(s, DataWinCell{0, r.firstRow}, DataWinCell{0, r.lastRow});
  ChangeHighlight(s, next, DataWinCell{0, static_cast<int16_t>(title)});
  s->selection = r;
}

// A press starts a new selection, its kind chosen by the head that was hit; other messages extend
// it. The press branch assumes that the old highlight and cursor are already off the screen, as
// DataWinMousePress leaves them.
void DataWinTrackMouse(DataSheetState* s, DataWinCell grid, UINT message) {
  const DataWinCell view{static_cast<int16_t>(grid.column - 2), static_cast<int16_t>(grid.row - 3)};
  if (message == WM_LBUTTONDOWN) {
    const bool letter = grid.row == 0, numbers = grid.column == 0;
    if (letter && numbers) {
      s->mode2 |= DWM2_WHOLE_SHEET;
      // The range covers labels and heads too, from (-1, -2) to the last column and the last
      // zero-based row. The zero counts and extents are placeholders that Counts and Extents fill
      // in.
      s->selection = DataWinRange{-1, -2, s->sheetColumns, static_cast<int16_t>(s->rowLimit - 1), 0, 0};
      Counts(s->selection);
      s->highlight = DataWinHighlight{1, 1, static_cast<int16_t>(s->visibleColumns + 1),
                                      static_cast<int16_t>(s->visibleRows + 2), 0, 0};
      Extents(s->highlight);
      s->cursorColumn = static_cast<int16_t>(s->layoutFlags & DWL_NO_LABELS ? 0 : -1);
      s->cursorRow = -2;
    } else if (letter) {
      s->mode |= DWM_WHOLE_COLUMNS;
      const int16_t column = view.column < 0 ? int16_t{-1} : static_cast<int16_t>(DataWinSheetColumn(s, view.column));
      s->selection = DataWinRange{column, -2, column, static_cast<int16_t>(s->rowLimit - 1), 0, 0};
      Counts(s->selection);
      s->highlight = DataWinHighlight{grid.column, 1, grid.column, static_cast<int16_t>(s->visibleRows + 2), 0, 0};
      Extents(s->highlight);
      s->cursorColumn = view.column;
      s->cursorRow = -2;
    } else if (numbers) {
      s->mode |= DWM_WHOLE_ROWS;
      const int16_t row = view.row < 0 ? view.row : static_cast<int16_t>(DataWinDataRow(s, view.row) - 1);
      s->selection = DataWinRange{-1, row, s->sheetColumns, row, 0, 0};
      Counts(s->selection);
      s->highlight = DataWinHighlight{1, grid.row, static_cast<int16_t>(s->visibleColumns + 1), grid.row, 0, 0};
      Extents(s->highlight);
      s->cursorColumn = static_cast<int16_t>(s->layoutFlags & DWL_NO_LABELS ? 0 : -1);
      s->cursorRow = view.row;
    } else {
      s->cursorColumn = view.column;
      s->cursorRow = view.row;
      DataWinCollapseSelection(s);
    }
    s->currentPane = static_cast<int16_t>(DataWinPaneOfCell(s, DataWinCursor(s)));
    // The cursor fields already name the new cell, so the inversion leaves it out, and the cursor
    // is then drawn over plain content.
    DataWinInvertHighlight(s);
    DataWinSetCursor(s, DataWinCursor(s), 1);
    return;
  }
  // A drag: the hit cell becomes the moving corner.
  if (s->mode2 & DWM2_WHOLE_SHEET) return;
  DataWinHighlight next = s->highlight;
  DataWinRange r = s->selection;
  DataWinCell cursor = DataWinCursor(s);
  // Whole columns grow sideways only and the cursor stays in the column first pressed; whole rows
  // do the same downwards and upwards.
  if (s->mode & DWM_WHOLE_COLUMNS) {
    if (grid.column < 1 || grid.column == next.movingColumn) return;
    next.movingColumn = grid.column;
    r.lastColumn = view.column < 0 ? int16_t{-1} : static_cast<int16_t>(DataWinSheetColumn(s, view.column));
  } else if (s->mode & DWM_WHOLE_ROWS) {
    if (grid.row < 1 || grid.row == next.movingRow) return;
    next.movingRow = grid.row;
    r.lastRow = view.row < 0 ? view.row : static_cast<int16_t>(DataWinDataRow(s, view.row) - 1);
  } else {
    if (grid.column == next.movingColumn && grid.row == next.movingRow) return;
    if (grid.column < 1 || grid.row < 1) return;
    next.movingColumn = grid.column;
    next.movingRow = grid.row;
    const DataWinCell at = RangeOfView(s, view);
    r.lastColumn = at.column;
    r.lastRow = at.row;
    // In an ordinary drag the cursor travels with the moving corner.
    cursor = view;
  }
  Extents(next);
  Counts(r);
  ChangeHighlight(s, next, cursor);
  s->selection = r;
}

// Maps the pointer to the pane it is over, then either tracks the cell there or starts automatic
// scrolling.
void DataWinMouseMove(DataSheetState* s, int pane, POINT point) {
  if (Titles(s)) {
    DataWinCell hit{};
    if (DataWinHitTest(s, DATAWIN_PANE_TITLES, point, &hit)) DataWinTrackMouseTitles(s, hit.row, WM_MOUSEMOVE);
    return;
  }
  // Moves arrive at the cell pane while it holds the capture; a press in another
  // pane gives that pane's coordinates until the capture moves them.
  if (pane != DATAWIN_PANE_CELLS) {
    RECT from{}, to{};
    GetWindowRect(s->panes[pane], &from);
    GetWindowRect(s->panes[DATAWIN_PANE_CELLS], &to);
    point.x = static_cast<int16_t>(point.x + from.left - to.left);
    point.y = static_cast<int16_t>(point.y + from.top - to.top);
  }
  const int A = s->labelWidth + s->numberWidth, B = 3 * s->rowHeight;
  const bool headsOnly = s->selection.firstRow < 0 && s->selection.lastRow < 0;
  int target = DATAWIN_PANE_CELLS;
  POINT p = point;
  // Labels and heads can be dragged into only when the data beside them is at its start; otherwise
  // leaving the pane on that side means scrolling. A selection that lies wholly in the head rows
  // may stay there in any scroll position.
  const bool left = p.x < 0 && s->firstColumn == 1 && !(s->mode & DWM_WHOLE_ROWS);
  const bool above = p.y < 0 && (s->firstRow == 1 || headsOnly) && !(s->mode & DWM_WHOLE_COLUMNS);
  // Shifts the point into the neighbouring pane's coordinates. With a label width of 60 and a
  // number width of 30, x = -20 becomes 70, which is past the numbers and so hits the label
  // column.
  if (left) p.x = static_cast<int16_t>(p.x + A);
  if (above) p.y = static_cast<int16_t>(p.y + B);
  if (left && above) target = DATAWIN_PANE_CORNER;
  else if (left) target = DATAWIN_PANE_ROWS;
  else if (above) target = DATAWIN_PANE_HEADS;
  const int width = s->cellPaneBox.right - s->cellPaneBox.left - 1;
  const int height = s->cellPaneBox.bottom - s->cellPaneBox.top - 1;
  const bool outside = (!left && p.x < 0) || (!above && p.y < 0) || p.x >= (target == DATAWIN_PANE_CELLS || target == DATAWIN_PANE_HEADS ? width : A) ||
                       p.y >= (target == DATAWIN_PANE_CELLS || target == DATAWIN_PANE_ROWS ? height : B);
  // Each move ends the running timer and, if still outside, starts it again with the new position.
  StopAutoScroll(s);
  s->mode2 &= static_cast<uint16_t>(~DWM2_AUTOSCROLLED);
  if (outside) {
    if (s->mode2 & DWM2_WHOLE_SHEET) return;
    // Held outside the pane, the view scrolls one step per tick until the mouse moves.
    s->mode2 |= DWM2_AUTOSCROLLED;
    s->trackX = static_cast<int16_t>(point.x);
    s->trackY = static_cast<int16_t>(point.y);
    SetTimer(s->panes[DATAWIN_PANE_CELLS], kAutoScrollTimer, kAutoScrollMs, nullptr);
    // The first step is taken at once instead of waiting for the timer.
    DataWinAutoScrollStep(s);
    return;
  }
  DataWinCell hit{};
  if (!DataWinHitTest(s, target, p, &hit)) return;
  DataWinTrackMouse(s, GridOfView(s, hit), WM_MOUSEMOVE);
}

void DataWinAutoScrollStep(DataSheetState* s) {
  if (!(s->mode & DWM_TRACKING) || !(s->mode2 & DWM2_AUTOSCROLLED)) {
    StopAutoScroll(s);
    return;
  }
  const int x = s->trackX, y = s->trackY;
  const int width = s->cellPaneBox.right - s->cellPaneBox.left - 1;
  const int height = s->cellPaneBox.bottom - s->cellPaneBox.top - 1;
  const DataWinRange& r = s->selection;
  int dr = 0, dc = 0;
  if (!(s->mode & DWM_WHOLE_COLUMNS)) {
    // Vertical scrolling has priority: with the pointer past a corner, rows move until their limit
    // is reached and columns follow after that.
    if (y < 0 && r.lastRow >= 0) dr = -1;
    else if (y >= height && r.lastRow < s->rowLimit - 1) dr = 1;
  }
  if (dr == 0 && !(s->mode & DWM_WHOLE_ROWS)) {
    if (x < 0 && r.lastColumn >= 1) dc = -1;
    else if (x >= width && r.lastColumn < s->sheetColumns) dc = 1;
  }
  if (dr == 0 && dc == 0) {
    // The flag stays set here, so the release of the button still repaints the panes.
    StopAutoScroll(s);
    return;
  }
  // The moving corner steps one cell on; the view follows when it leaves it.
  const int lastColumn = r.lastColumn <= 0 ? 0 : r.lastColumn;
  int column = lastColumn + dc, row = r.lastRow + dr;
  // The first step takes the highlight to the view's edge; the view scrolls from there.
  const int bottomEdge = s->firstRow + s->visibleRows - 3, topEdge = s->firstRow - 1;
  const int rightEdge = s->firstColumn + s->visibleColumns - 2, leftEdge = s->firstColumn;
  if (dr > 0 && r.lastRow < bottomEdge) row = bottomEdge;
  if (dr < 0 && r.lastRow > topEdge) row = topEdge;
  if (dc > 0 && lastColumn < rightEdge) column = rightEdge;
  if (dc < 0 && lastColumn > leftEdge) column = leftEdge;
  if (column < 0) column = 0;
  if (column == 0 && (s->layoutFlags & DWL_NO_LABELS)) column = 1;
  if (row < -2) row = -2;
  DataWinRange next = r;
  next.lastColumn = static_cast<int16_t>(column == 0 ? -1 : column);
  next.lastRow = static_cast<int16_t>(row);
  Counts(next);
  const DataWinCell first{next.firstColumn, next.firstRow}, last{next.lastColumn, next.lastRow};
  const int viewColumn = column <= 0 ? -1 : column - s->firstColumn;
  const int viewRow = row < 0 ? row : row + 1 - s->firstRow;
  // A column left of the view can also come out as -1, the label column's number: column 4 with
  // firstColumn 5 does. The last two conditions tell such scrolled-off cells from real labels and
  // heads.
  const bool inView = viewColumn >= -1 && viewColumn <= s->visibleColumns - 2 && viewRow >= -2 &&
                      viewRow <= s->visibleRows - 2 && !(column > 0 && viewColumn < 0) && !(row >= 0 && viewRow < 0);
  if (inView) {
    ChangeHighlight(s, Derive(s, first, last),
                    DataWinCell{static_cast<int16_t>(viewColumn), static_cast<int16_t>(viewRow)});
    s->selection = next;
  } else {
    s->selection = next;
    DataWinGotoCell(s, column, row < 0 ? row : row + 1);
    s->selection = next;
    // Derived after the jump, since the same range now lies elsewhere in the view. Inverting
    // differences would not fit scrolled content, so the three panes are repainted in full, and at
    // once, before the next tick.
    s->highlight = Derive(s, first, last);
    s->mode |= DWM_ERASE_ALL;
    for (int pane : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      InvalidateRect(s->panes[pane], nullptr, TRUE);
    UpdateWindow(s->panes[DATAWIN_PANE_HEADS]);
    UpdateWindow(s->panes[DATAWIN_PANE_ROWS]);
    UpdateWindow(s->panes[DATAWIN_PANE_CELLS]);
  }
  // Once the corner has reached the heads or the first column there is nothing further to scroll
  // in that direction.
  if ((dr < 0 && row < 0) || (dc < 0 && column <= 1)) StopAutoScroll(s);
}

// Ends the drag but keeps the selection: the whole-row and whole-column modes aren't touched, and
// the whole-sheet flag survives the mask at the end. That mask also clears the scroll flag, so it
// has to come after the test for the repaint.
void DataWinMouseRelease(DataSheetState* s) {
  ReleaseCapture();
  StopAutoScroll(s);
  if (s->mode2 & DWM2_AUTOSCROLLED) {
    s->mode |= DWM_ERASE_ALL;
    for (int pane : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      InvalidateRect(s->panes[pane], nullptr, TRUE);
  }
  s->mode &= static_cast<uint16_t>(~(DWM_TRACKING | DWM_EXTEND | DWM_END));
  s->mode2 &= static_cast<uint16_t>(DWM2_WHOLE_SHEET | DWM2_3D);
}
