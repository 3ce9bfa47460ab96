// The viewer grid's input: the cell cursor and the view, keys, the mouse and the
// scroll bars, sheets, the selection with its anchor and End modes, whole rows,
// columns and sheets, and the Range Goto dialog.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/tavdlg.h"
#include "links/tlmlink.h"
#include "links/server/fileview_int.h"

namespace {

// Turns key, mouse and scroll-bar input into changes of the cursor, the first visible cell and the
// selection held in FVState. Two routines do the moving: FVMoveCursor places the cursor and lets
// the view follow, while ScrollView moves the view and takes the cursor along. Both clamp to the
// grid and use Changed to bring the scroll bars, grid and control line up to date. FVMoveCursor
// also puts the free end on the cursor, so code that selects whole rows or columns must set the
// far edge again after calling it, then repaint.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
// GetKeyState reports a key that is down in its high bit, which makes the signed result negative.
bool Held(int key) { return GetKeyState(key) < 0; }
bool WholeMode(const FVState* s) { return s->wholeRows || s->wholeColumns || s->wholeSheet; }

// Columns and rows that show whole (the visible counts take in one partly shown).
int FullColumns(const FVState* s) { return std::max(1, s->visibleColumns - 1); }
// The floor of 1 keeps a page step from becoming zero in a very low window.
int FullRows(const FVState* s) { return std::max(1, s->visibleRows - 1); }
// The view stops where the last column still shows whole: with 256 columns and 8 full ones the
// greatest first column is 249, showing 249 to 256.
int LastFirstColumn(const FVState* s) { return std::max(1, s->maxColumns - FullColumns(s) + 1); }
int LastFirstRow(const FVState* s) { return std::max(1, s->maxRows - FullRows(s) + 1); }

void Changed(FVState* s) {
  FVSyncScrollBars(s);
  FVRepaint(s);
  FVShowCursorText(s);
}

// Moves the view; the cursor keeps its place in the window. follow: the selection's
// free end follows the cursor (extend) or the selection is the cursor cell (!extend);
// without follow the selection stays.
void ScrollView(FVState* s, int firstColumn, int firstRow, bool follow, bool extend) {
  // Clamping comes before the distances are taken, so the cursor moves by what was really
  // scrolled. From first row 3, a page of 20 up ends at row 1, dr is -2 and a cursor on row 10
  // goes to row 8.
  firstColumn = Clamp(firstColumn, 1, LastFirstColumn(s));
  firstRow = Clamp(firstRow, 1, LastFirstRow(s));
  const int dc = firstColumn - s->firstColumn, dr = firstRow - s->firstRow;
  // At the edge of the grid nothing changes, so a further page key leaves cursor and selection as
  // they are.
  if (dc == 0 && dr == 0) return;
  s->firstColumn = static_cast<int16_t>(firstColumn);
  s->firstRow = static_cast<int16_t>(firstRow);
  s->cursorColumn = static_cast<int16_t>(Clamp(s->cursorColumn + dc, 1, s->maxColumns));
  s->cursorRow = static_cast<int16_t>(Clamp(s->cursorRow + dr, 1, s->maxRows));
  if (follow) {
    s->endColumn = s->cursorColumn;
    s->endRow = s->cursorRow;
    if (!extend) {
      s->anchorColumn = s->cursorColumn;
      s->anchorRow = s->cursorRow;
      s->firstSheet = s->lastSheet = s->sheet;
    }
  }
  Changed(s);
}

// The cell under a point of the grid, relative to the view: column 0 in the row
// heads, row 0 in the column heads; both at most the visible counts.
void HitTest(const FVState* s, int x, int y, int* column, int* row) {
  *column = x < s->headerWidth ? 0 : Clamp((x - s->headerWidth) / s->columnWidth + 1, 1, s->visibleColumns);
  *row = y < 0 ? 0 : Clamp(y / s->rowHeight, 0, s->visibleRows);
}

// The End jump from the cursor in one direction.
int EndTarget(const FVState* s, int dColumn, int dRow) {
  // One of the two deltas is zero, so their sum is the direction, -1 or 1, along the axis chosen
  // by across.
  const int step = dColumn + dRow;
  const bool across = dColumn != 0;
  const int column = s->cursorColumn, row = s->cursorRow, sheet = s->sheet;
  const int dataEdge = across ? s->highColumn[sheet - 1] : s->highRow[sheet - 1];
  const int gridEdge = across ? s->maxColumns : s->maxRows;
  // Positions outside the grid count as empty, which ends the run loop below at the grid's edge.
  auto filled = [&](int p) {
    if (p < 1 || p > gridEdge) return false;
    return across ? FVCellFilled(s, sheet, p, row) != 0 : FVCellFilled(s, sheet, column, p) != 0;
  };
  int p = across ? column : row;
  // Inside a block the jump ends at the block's last filled cell; from its edge or from a gap it
  // goes to the next filled cell. With rows 2 to 4 and 8 filled, Down leads from 2 to 4 and then
  // to 8.
  if (filled(p) && filled(p + step)) {
    while (filled(p + step)) p += step;
    return p;
  }
  for (int q = p + step; step > 0 ? q <= dataEdge : q >= 1; q += step)
    if (filled(q)) return q;
  // With no filled cell ahead, a backward jump ends at 1. A forward jump ends at the sheet's data
  // edge, or at the grid edge when the cursor is already at or past the data.
  if (step < 0) return 1;
  return p < dataEdge ? dataEdge : gridEdge;
}

void ArrowKey(FVState* s, int dColumn, int dRow, bool extend) {
  // The selection already spans this axis from edge to edge, so keys along it are ignored.
  if (s->wholeRows && dColumn != 0) return;
  if (s->wholeColumns && dRow != 0) return;
  if (s->wholeRows || s->wholeColumns) {
    // The whole rows or columns grow or shrink with the cursor.
    const int column = Clamp(s->cursorColumn + dColumn, 1, s->maxColumns);
    const int row = Clamp(s->cursorRow + dRow, 1, s->maxRows);
    // Extends even without Shift, so the anchor row or column stays while the block changes size.
    FVMoveCursor(s, column, row, 1);
    if (s->wholeRows) s->endColumn = s->maxColumns;
    if (s->wholeColumns) s->endRow = s->maxRows;
    // The repaint inside FVMoveCursor ran before the far edge was set again, so the grid needs
    // another one.
    FVRepaint(s);
    return;
  }
  if (s->wholeSheet) FVCollapseSelection(s);
  int column = s->cursorColumn + dColumn, row = s->cursorRow + dRow;
  if (s->endMode) {
    if (dColumn) column = EndTarget(s, dColumn, 0);
    else row = EndTarget(s, 0, dRow);
  }
  FVMoveCursor(s, column, row, extend);
}

// The free end moves to the next corner of the selection; the anchor takes the opposite one.
void RotateCorner(FVState* s) {
  int l, t, r, b;
  FVSelectionBounds(s, &l, &t, &r, &b);
  const int corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  int at = 0;
  // Finds which corner, clockwise from the top left, the free end is on.
  for (int i = 0; i < 4; ++i)
    if (corners[i][0] == s->endColumn && corners[i][1] == s->endRow) {
      at = i;
      break;
    }
  int next = (at + 1) % 4;
  // In a selection one column or row wide, corners coincide; skipping those equal to the free end
  // makes the key move it. For column 3, rows 2 to 6, with the end at row 6, it goes to row 2. The
  // bound on k ends the search for a single cell.
  for (int k = 0; k < 3 && corners[next][0] == s->endColumn && corners[next][1] == s->endRow; ++k)
    next = (next + 1) % 4;
  const int opposite = (next + 2) % 4;
  // The anchor must be set first, because FVMoveCursor with extend leaves it alone. For columns 2
  // to 5 and rows 2 to 9, a free end at (5,9) moves to (2,9) and the anchor to (5,2).
  s->anchorColumn = static_cast<int16_t>(corners[opposite][0]);
  s->anchorRow = static_cast<int16_t>(corners[opposite][1]);
  FVMoveCursor(s, corners[next][0], corners[next][1], 1);
}

// firstSheet acts as the anchor and lastSheet as the free end, so firstSheet may be the greater.
// Steps beyond the first or last sheet are ignored, and the selected columns and rows stay.
void SheetKey(FVState* s, int step, bool extend) {
  const int sheet = s->sheet + step;
  if (sheet < 1 || sheet > s->sheetCount) return;
  s->sheet = static_cast<int16_t>(sheet);
  s->lastSheet = s->sheet;
  if (!extend) s->firstSheet = s->sheet;
  Changed(s);
}

// Extends the free end of a drag to the cell (absolute) under the pointer.
void DragTo(FVState* s, int column, int row) {
  column = Clamp(column, 1, s->maxColumns);
  row = Clamp(row, 1, s->maxRows);
  if (s->wholeRows) {
    // Passing the cursor's own column keeps the view from scrolling sideways while rows are
    // dragged.
    FVMoveCursor(s, s->cursorColumn, row, 1);
    s->endColumn = s->maxColumns;
  } else if (s->wholeColumns) {
    FVMoveCursor(s, column, s->cursorRow, 1);
    s->endRow = s->maxRows;
  } else {
    FVMoveCursor(s, column, row, 1);
  }
  FVRepaint(s);
}

// ---- Range Goto ----------------------------------------------------------------------------------

// Adds each named range of the file to the combo box of the dialog (the context).
uint32_t AddName(UINT message, void* context, uint16_t, const void* data) {
  auto* dialog = static_cast<HWND*>(context);
  if (message != TLM_MSG_DATA_CELL || data == nullptr || dialog == nullptr) return 0;
  const auto* cell = static_cast<const TlmCell*>(data);
  if (cell->kind == TLM_CELL_NAME && cell->value)
    SendDlgItemMessage(*dialog, FV_ID_GOTO_RANGE, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(static_cast<const char*>(cell->value)));
  return 0;
}

// Ends with 0 for OK and 1 for Cancel, which FVRangeGoto tests. gotoText is written on OK alone,
// so Cancel keeps the earlier text for the next time.
BOOL GotoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* s = static_cast<FVState*>(DlgData(dialog));
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      // The limit leaves room for the NUL in gotoText.
      SendDlgItemMessage(dialog, FV_ID_GOTO_RANGE, CB_LIMITTEXT, FV_TEXT - 1, 0);
      // The context is the address of this call's parameter, so it must not be used after the
      // call.
      if (s->source) DataFileEnumNames(s->source, AddName, &dialog);
      SetDlgItemText(dialog, FV_ID_GOTO_RANGE, s->gotoText);
      SetFocus(GetDlgItem(dialog, FV_ID_GOTO_RANGE));
      // FALSE tells the dialog manager to keep the focus set here.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        GetDlgItemText(dialog, FV_ID_GOTO_RANGE, s->gotoText, FV_TEXT);
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

void FVCollapseSelection(FVState* s) {
  // The cursor itself and the view do not move; callers that need the cell in sight call
  // FVMoveCursor afterwards.
  s->anchorColumn = s->endColumn = std::max<int16_t>(1, s->cursorColumn);
  s->anchorRow = s->endRow = std::max<int16_t>(1, s->cursorRow);
  if (s->sheet < 1) s->sheet = 1;
  s->firstSheet = s->lastSheet = s->sheet;
  s->anchorMode = s->endMode = 0;
  s->wholeRows = s->wholeColumns = s->wholeSheet = 0;
  FVRepaint(s);
}

void FVMoveCursor(FVState* s, int column, int row, int extend) {
  column = Clamp(column, 1, s->maxColumns);
  row = Clamp(row, 1, s->maxRows);
  s->cursorColumn = static_cast<int16_t>(column);
  s->cursorRow = static_cast<int16_t>(row);
  // Scroll so that the cursor shows whole.
  int first = s->firstColumn, top = s->firstRow;
  // Scrolls by the least that shows the cursor whole: with 8 full columns and first column 1,
  // column 10 makes the first column 3.
  if (column < first) first = column;
  else if (column > first + FullColumns(s) - 1) first = column - FullColumns(s) + 1;
  if (row < top) top = row;
  else if (row > top + FullRows(s) - 1) top = row - FullRows(s) + 1;
  s->firstColumn = static_cast<int16_t>(Clamp(first, 1, LastFirstColumn(s)));
  s->firstRow = static_cast<int16_t>(Clamp(top, 1, LastFirstRow(s)));
  s->endColumn = s->cursorColumn;
  s->endRow = s->cursorRow;
  if (!extend) {
    s->anchorColumn = s->cursorColumn;
    s->anchorRow = s->cursorRow;
    s->firstSheet = s->lastSheet = s->sheet;
  }
  Changed(s);
}

void FVKeyDown(FVState* s, WPARAM key) {
  const bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL);
  // Remembered before clearing, since the arrow, Home and End cases still depend on it.
  const bool endMode = s->endMode != 0;
  s->endMode = 0;  // lasts for the next key only
  // These keys have no meaning for whole rows, columns or sheets, so they start again from the
  // cursor cell.
  if (WholeMode(s)) {
    const bool ends = key == VK_TAB || key == VK_HOME || key == VK_END || key == VK_F3 || key == VK_F5 ||
                      key == 0xBE || key == 0xBA || (!ctrl && (key == VK_PRIOR || key == VK_NEXT));
    if (ends) FVCollapseSelection(s);
  }
  // Must follow the collapse above, which can clear anchorMode.
  const bool extend = shift || s->anchorMode;
  switch (key) {
    case VK_LEFT:
      if (ctrl) ScrollView(s, s->firstColumn - FullColumns(s), s->firstRow, true, extend);
      else {
        // ArrowKey reads End mode from the state, so it is given back for the length of this call.
        s->endMode = endMode;
        ArrowKey(s, -1, 0, extend);
        s->endMode = 0;
      }
      break;
    case VK_RIGHT:
      if (ctrl) ScrollView(s, s->firstColumn + FullColumns(s), s->firstRow, true, extend);
      else {
        s->endMode = endMode;
        ArrowKey(s, 1, 0, extend);
        s->endMode = 0;
      }
      break;
    case VK_UP:
    case VK_DOWN:
      s->endMode = endMode;
      ArrowKey(s, 0, key == VK_UP ? -1 : 1, extend);
      s->endMode = 0;
      break;
    case VK_END: s->endMode = endMode ? 0 : 1; break;
    case VK_PRIOR:
      if (ctrl) SheetKey(s, 1, extend);
      else ScrollView(s, s->firstColumn, s->firstRow - FullRows(s), true, extend);
      break;
    case VK_NEXT:
      if (ctrl) SheetKey(s, -1, extend);
      else ScrollView(s, s->firstColumn, s->firstRow + FullRows(s), true, extend);
      break;
    case VK_HOME:
      // Shift+Home leaves anchor mode on, so later moves extend without Shift until the mode ends,
      // for example by F4 or Esc.
      if (shift) s->anchorMode = 1;
      // After End, Home goes to the last column and row of the sheet's data, even if that cell is
      // empty; an empty sheet gives cell 1, 1.
      if (endMode)
        FVMoveCursor(s, std::max<int>(1, s->highColumn[s->sheet - 1]), std::max<int>(1, s->highRow[s->sheet - 1]),
                     shift || s->anchorMode);
      else FVMoveCursor(s, 1, 1, shift || s->anchorMode);
      break;
    case VK_F4:
      if (s->anchorMode) {
        s->anchorMode = 0;
      } else {
        // The collapse clears anchorMode, so the mode is set after it. Turning the mode off leaves
        // the selection standing.
        FVCollapseSelection(s);
        s->anchorMode = 1;
      }
      break;
    case 0xBE:
      if (ctrl) {
        FVCollapseSelection(s);
        s->anchorMode = 1;
      } else if (s->anchorMode) {
        RotateCorner(s);
      }
      break;
    case 0xBA:
      if (s->firstSheet != s->lastSheet) {
        // Flips the shown sheet between the ends of the sheet range without changing the range:
        // for sheets 2 to 4, sheet 4 gives 2, and 2 gives 4.
        s->sheet = s->sheet != s->lastSheet ? s->lastSheet : s->firstSheet;
        Changed(s);
      }
      break;
    case VK_F5:
      if (s->anchorMode) MessageBeep(0);
      else FVRangeGoto(s);
      break;
    case VK_ESCAPE: {
      const bool anchored = s->anchorMode != 0;
      // The cursor returns to the anchor before the collapse, which would otherwise overwrite the
      // anchor with the cursor.
      if (anchored) {
        s->cursorColumn = s->anchorColumn;
        s->cursorRow = s->anchorRow;
      }
      FVCollapseSelection(s);
      // The anchor may have scrolled out of sight, and the collapse does not scroll.
      FVMoveCursor(s, s->cursorColumn, s->cursorRow, 0);
      break;
    }
    default: break;  // F3, Del, Pause and the rest do nothing
  }
}

void FVMouseDown(FVState* s, int x, int y) {
  SetFocus(s->grid);
  // With the capture, moves and the release still reach the grid when the pointer leaves it.
  SetCapture(s->grid);
  FVCollapseSelection(s);
  int c, r;
  HitTest(s, x, y, &c, &r);
  const int column = Clamp(s->firstColumn + c - 1, 1, s->maxColumns);
  const int row = Clamp(s->firstRow + r - 1, 1, s->maxRows);
  if (c > 0 && r > 0) {
    s->dragging = 1;
    FVMoveCursor(s, column, row, 0);
  } else if (c == 0 && r > 0) {
    s->dragging = 1;
    s->wholeRows = 1;
    // Uses the first visible column so that the view stays put; the anchor and free end are then
    // spread over the full width.
    FVMoveCursor(s, std::max<int>(s->firstColumn, 1), row, 0);
    s->anchorColumn = 1;
    s->endColumn = s->maxColumns;
  } else if (r == 0 && c > 0) {
    s->dragging = 1;
    s->wholeColumns = 1;
    FVMoveCursor(s, column, std::max<int>(s->firstRow, 1), 0);
    s->anchorRow = 1;
    s->endRow = s->maxRows;
  } else {
    // dragging stays 0 here, so moving the mouse does not alter a whole-sheet selection.
    s->wholeSheet = 1;
    s->anchorColumn = s->anchorRow = 1;
    s->endColumn = s->maxColumns;
    s->endRow = s->maxRows;
  }
  FVRepaint(s);
}

void FVMouseMove(FVState* s, int x, int y, WPARAM keys) {
  if (!s->dragging) {
    if ((keys & MK_SHIFT) && (keys & MK_CONTROL) && !(keys & (MK_LBUTTON | MK_RBUTTON)) && s->frame) {
      HDC dc = GetDC(s->frame);
      char text[64];
      std::memset(text, ' ', 28);
      text[28] = 0;
      TextOut(dc, 10, 2, text, 28);
      std::snprintf(text, sizeof text, "File viewer coords: %d  %d", x, y);
      TextOut(dc, 10, 2, text, static_cast<int>(std::strlen(text)));
      ReleaseDC(s->frame, dc);
    }
    return;
  }
  const int dx = x < s->headerWidth ? -1 : x >= s->gridWidth ? 1 : 0;
  const int dy = y < s->rowHeight ? -1 : y >= s->gridHeight ? 1 : 0;
  // While whole rows are dragged the pointer may lie in the row heads, so the sideways position is
  // ignored; for whole columns it is the vertical one.
  if (s->wholeRows ? dy == 0 : s->wholeColumns ? dx == 0 : (dx == 0 && dy == 0)) {
    int c, r;
    HitTest(s, x, y, &c, &r);
    DragTo(s, s->firstColumn + std::max(c, 1) - 1, s->firstRow + std::max(r, 1) - 1);
    return;
  }
  // Outside the cells: the view scrolls towards the pointer, one column or row at a
  // time, until the pointer moves again or a button is released.
  const int sx = s->wholeRows ? 0 : dx, sy = s->wholeColumns ? 0 : dy;
  for (;;) {
    // Packs both positions into one number to compare later: column 3, row 41 gives 300041. A
    // 16-bit row cannot reach 100000, so the two parts do not mix.
    const int before = s->firstColumn * 100000 + s->firstRow;
    ScrollView(s, s->firstColumn + sx, s->firstRow + sy, false, true);
    // The free end goes to the last cell shown whole on the side being scrolled to; the other axis
    // keeps its place.
    const int column = sx < 0 ? s->firstColumn : sx > 0 ? s->firstColumn + FullColumns(s) - 1 : s->endColumn;
    const int row = sy < 0 ? s->firstRow : sy > 0 ? s->firstRow + FullRows(s) - 1 : s->endRow;
    DragTo(s, column, row);
    // Paints at once, as this loop does not return to the message loop between steps.
    UpdateWindow(s->grid);
    MSG msg;
    // The message is left in the queue, so the window still receives the move or release that ends
    // the loop.
    if (PeekMessage(&msg, s->grid, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) break;
    if (s->firstColumn * 100000 + s->firstRow == before) break;  // nothing more to scroll
  }
}

void FVMouseUp(FVState* s, int x, int y) {
  // A click on the corner takes the capture without dragging, so it is released before that test.
  if (GetCapture() == s->grid) ReleaseCapture();
  if (!s->dragging) return;
  s->dragging = 0;
  s->anchorMode = 0;
  // A release outside the cells keeps the free end that the last move set.
  if (x >= s->headerWidth && x < s->gridWidth && y >= s->rowHeight && y < s->gridHeight) {
    int c, r;
    HitTest(s, x, y, &c, &r);
    DragTo(s, s->firstColumn + c - 1, s->firstRow + r - 1);
  }
}

void FVScroll(FVState* s, int bar, int code, int position) {
  const bool across = bar == SB_HORZ;
  const int now = across ? s->firstColumn : s->firstRow;
  const int page = across ? FullColumns(s) : FullRows(s);
  int to = now;
  switch (code) {
    case SB_LINEUP: to = now - 1; break;
    case SB_LINEDOWN: to = now + 1; break;
    case SB_PAGEUP: to = now - page; break;
    case SB_PAGEDOWN: to = now + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: to = position; break;
    default: return;
  }
  // A single-cell selection goes along with the cursor; a larger one stays.
  const bool single = s->anchorColumn == s->endColumn && s->anchorRow == s->endRow && !s->anchorMode;
  if (across) ScrollView(s, to, s->firstRow, single, false);
  else ScrollView(s, s->firstColumn, to, single, false);
}

void FVRangeGoto(FVState* s) {
  if (s->frame == 0) return;
  if (DlgRunOwned(FV_DLG_RANGE_GOTO, GotoDlgProc, s, s->frame) == 0) FVApplyRange(s, s->gotoText);
  if (s->grid) SetFocus(s->grid);
}
