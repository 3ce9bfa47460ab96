// How the data sheet answers the user and the rest of the program: the keys of
// the grid panes and of the titles page, entries typed in the control line's edit
// field (the sheet's formula bar), moves of the cursor, double-clicks on heads and
// the private messages the chart code, the control line and data links send it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/ctlline.h"
#include "app/prefs.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chlink.h"
#include "chart/model/chmenu.h"
#include "chart/model/datawin.h"

namespace {

// Virtual key code of the period key as WM_KEYDOWN delivers it, not a character code.
constexpr int kKeyPeriod = 190;

// The sheet state holds the same procedure. This second copy lets CTRLKEYFILTER still pass
// messages on when no sheet state can be found.
struct InputModule {
  WNDPROC savedEditProc = nullptr;  // the edit control's procedure before the sheet's filter
};
InputModule& I() {
  static InputModule m;
  return m;
}

bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }
// GetKeyState returns a negative value while the key is held, because the high bit of its 16-bit
// result is set.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// On the titles page currentPane is not consulted. It applies to the grid panes alone, and
// CursorPane follows the same rule.
HWND CursorPaneWindow(DataSheetState* s) {
  return Titles(s) ? s->panes[DATAWIN_PANE_TITLES] : s->panes[s->currentPane];
}

void Focus(DataSheetState* s) { SetFocus(CursorPaneWindow(s)); }

int CursorPane(const DataSheetState* s) { return Titles(s) ? DATAWIN_PANE_TITLES : s->currentPane; }

// The text a cell shows: a number as seven significant places, empty for the empty marker.
void CellShownText(DataSheetState* s, int isNumber, char* out) {
  // Reads cellValue or cellText, so DataWinLoadCell must have run for the cell first and its
  // result is the isNumber passed here. The out buffer must hold DATAWIN_TEXT characters.
  if (isNumber) {
    out[0] = 0;
    if (s->cellValue != DATAWIN_EMPTY) RealToStrFixed(s->cellValue, 7, out);
  } else {
    std::snprintf(out, DATAWIN_TEXT, "%s", s->cellText);
  }
}

// Fetches the cell anew, so cellText or cellValue is replaced by the stored content of the cursor
// cell.
bool CellIsEmpty(DataSheetState* s) {
  const int number = DataWinLoadCell(s);
  return number ? s->cellValue == DATAWIN_EMPTY : s->cellText[0] == 0;
}

// The cursor's move in one direction as the panes bound it: 1 with the target,
// 0 when the view must scroll, -1 when the move is refused.
int MoveTarget(DataSheetState* s, int direction, DataWinCell* target) {
  // The target starts as the cursor cell, so each branch writes just the coordinate that changes.
  const DataWinCell c = DataWinCursor(s);
  *target = c;
  const bool noLabels = (s->layoutFlags & DWL_NO_LABELS) != 0;
  // The cursor may step one column and one row past the limits, although DataWinBeginEdit refuses
  // entries there.
  const int lastColumn = s->sheetColumns + 1, lastRow = s->rowLimit + 1;
  auto right = [&]() {
    // The sheet's limit is tested before the view's edge, so the last column refuses the move
    // instead of scrolling. With sheetColumns 6, firstColumn 3 and four visible columns, view
    // column 3 is sheet column 6. Moving right asks for column 7, which is allowed but out of
    // view, so the result is 0.
    if (DataWinSheetColumn(s, c.column + 1) > lastColumn) return -1;
    if (c.column + 1 >= s->visibleColumns) return 0;
    target->column = static_cast<int16_t>(c.column + 1);
    return 1;
  };
  auto down = [&]() {
    if (DataWinDataRow(s, c.row + 1) > lastRow) return -1;
    if (c.row + 1 >= s->visibleRows) return 0;
    target->row = static_cast<int16_t>(c.row + 1);
    return 1;
  };
  switch (DataWinPaneOfCell(s, c)) {
    case DATAWIN_PANE_HEADS:
      switch (direction) {
        // From text row -1 this gives row 0, which leaves the heads for the data cells; the column
        // stays the same.
        case VK_DOWN:
          target->row = static_cast<int16_t>(c.row + 1);
          return 1;
        case VK_UP:
          // Row -2 is the topmost the cursor can reach; the letter row -3 is never a target.
          if (c.row <= -2) return -1;
          target->row = static_cast<int16_t>(c.row - 1);
          return 1;
        case VK_LEFT:
          if (c.column > 0) {
            target->column = static_cast<int16_t>(c.column - 1);
            return 1;
          }
          // At the left edge of the view, columns still hidden to the left are scrolled in first.
          // Only when sheet column 1 is leftmost does the cursor go on to the label column, if
          // there is one.
          if (s->firstColumn != 1) return 0;
          if (noLabels) return -1;
          target->column = -1;
          return 1;
        case VK_RIGHT: return right();
        default: return -1;
      }
    case DATAWIN_PANE_ROWS:
      switch (direction) {
        case VK_UP:
          if (c.row > 0) {
            target->row = static_cast<int16_t>(c.row - 1);
            return 1;
          }
          // The same rule upwards: hidden rows are scrolled in before the cursor may enter text
          // row -1 of the corner.
          if (s->firstRow != 1) return 0;
          target->row = -1;
          return 1;
        case VK_DOWN: return down();
        case VK_RIGHT: target->column = 0; return 1;
        default: return -1;
      }
    case DATAWIN_PANE_CELLS:
      switch (direction) {
        case VK_LEFT:
          if (c.column > 0) {
            target->column = static_cast<int16_t>(c.column - 1);
            return 1;
          }
          if (s->firstColumn != 1) return 0;
          if (noLabels) return -1;
          target->column = -1;
          return 1;
        case VK_UP:
          if (c.row > 0) {
            target->row = static_cast<int16_t>(c.row - 1);
            return 1;
          }
          if (s->firstRow != 1) return 0;
          target->row = -1;
          return 1;
        case VK_RIGHT: return right();
        case VK_DOWN: return down();
        default: return -1;
      }
    // The column stays -1 when moving down, so the step from row -1 to row 0 lands in the label
    // column.
    default:  // the corner's two text rows
      switch (direction) {
        case VK_DOWN:
          target->row = static_cast<int16_t>(c.row + 1);
          return 1;
        case VK_RIGHT: target->column = 0; return 1;
        case VK_UP:
          if (c.row <= -2) return -1;
          target->row = static_cast<int16_t>(c.row - 1);
          return 1;
        default: return -1;
      }
  }
}

// Turns a key into a signed distance: left, up and page up are negative. Any key other than left
// and right scrolls rows.
void ScrollForKey(DataSheetState* s, int key, int amount) {
  if (key == VK_LEFT || key == VK_RIGHT) DataWinScrollColumns(s, key == VK_LEFT ? -amount : amount);
  else DataWinScrollRows(s, key == VK_UP || key == VK_PRIOR ? -amount : amount);
}

bool IsMovement(int key) {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
}

void TitleMove(DataSheetState* s, int title) {
  DataWinDropSelection(s);
  DataWinSetCursor(s, DataWinCursor(s), 0);
  // Adding DATAWIN_TITLES before the remainder keeps it from going negative, so the fields form a
  // ring: title -1 becomes 8 and title 9 becomes 0.
  DataWinSetCursor(s, DataWinCell{0, static_cast<int16_t>((title + DATAWIN_TITLES) % DATAWIN_TITLES)}, 1);
  DataWinCollapseSelection(s);
}

}  // namespace

// ---- The edit field ---------------------------------------------------------------------------

void DataWinHookEdit(DataSheetState* s) {
  // Puts CTRLKEYFILTER in front of the edit control's own procedure. Each call needs a
  // DataWinUnhookEdit before the next one; a second hook would save the filter as its own
  // predecessor and forwarding would never end.
  CtrlLineSetRepaint(1);
  CtrlLineInitLayout();
  CtrlLineSetField(1, "", s->mainWindow);
  HWND edit = CtrlLineEdit();
  if (edit == 0) return;
  s->savedEditProc =
      reinterpret_cast<WNDPROC>(SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(CTRLKEYFILTER)));
  I().savedEditProc = s->savedEditProc;
}

void DataWinUnhookEdit(DataSheetState* s) {
  // An entry still running when the sheet goes is given up, and the field's
  // accept and cancel buttons go with it.
  if (CtrlLineEditing())
    if (HWND line = CtrlLineWindow()) SendMessage(line, WM_COMMAND, CTRLLINE_CANCEL, 0);
  s->editState = DWE_NONE;
  HWND edit = CtrlLineEdit();
  // The old procedure goes back before both saved copies are cleared, since the filter needs one
  // of them for as long as it is installed.
  if (edit != 0 && s->savedEditProc) SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(s->savedEditProc));
  s->savedEditProc = nullptr;
  I().savedEditProc = nullptr;
  for (int field = 0; field < CTRLLINE_FIELDS; ++field) CtrlLineClearField(field);
}

void DataWinShowCellInEditLine(DataSheetState* s) {
  char text[DATAWIN_TEXT];
  CellShownText(s, DataWinLoadCell(s), text);
  CtrlLineSetField(1, text, s->mainWindow);
}

void DataWinDrawStoredCell(DataSheetState* s, int pane, DataWinCell cell) {
  // The cell is fetched as the cursor cell would be; the cursor's own fetch stays as it was.
  const DataWinCell cursor = DataWinCursor(s);
  char savedText[DATAWIN_TEXT];
  std::memcpy(savedText, s->cellText, sizeof savedText);
  const double savedValue = s->cellValue;
  // DataWinLoadCell works on the cursor cell, so the cursor and pane are moved to the wanted cell
  // for one fetch. Everything the fetch can overwrite is saved first, as an entry or a later draw
  // may still use it.
  const int16_t savedPane = s->currentPane;
  s->cursorColumn = cell.column;
  s->cursorRow = cell.row;
  s->currentPane = static_cast<int16_t>(pane);
  const int number = DataWinLoadCell(s);
  char text[DATAWIN_TEXT];
  CellShownText(s, number, text);
  // All borrowed state is back in place before drawing; DataWinDrawCell gets the text and
  // alignment as arguments.
  s->cursorColumn = cursor.column;
  s->cursorRow = cursor.row;
  s->currentPane = savedPane;
  std::memcpy(s->cellText, savedText, sizeof savedText);
  s->cellValue = savedValue;
  DataWinDrawCell(s, pane, cell, text, number);
}

void DataWinBeginEdit(DataSheetState* s, int character, int, int typed) {
  const DataWinCell c = DataWinCursor(s);
  // Negative columns and rows are labels and heads and have no limit here. With sheetColumns 5 and
  // firstColumn 4, view column 2 is sheet column 6, so the entry is refused with a beep. This
  // stops typing in the extra column and row that MoveTarget allows.
  if (!Titles(s) && ((c.column >= 0 && DataWinSheetColumn(s, c.column) > s->sheetColumns) ||
                     (c.row >= 0 && DataWinDataRow(s, c.row) > s->rowLimit))) {
    MessageBeep(0);
    return;
  }
  if (!Titles(s) && DataWinIsBlankCell(s, CursorPane(s), c)) {
    MessageBeep(0);
    return;
  }
  DataWinDropSelection(s);
  // A typed entry replaces the cell's text and starts empty; an edited one starts from the text
  // the cell shows. The state also decides later whether arrow keys end the entry or move within
  // the field.
  if (typed) {
    CtrlLineSetField(1, "", s->mainWindow);
    s->editText[0] = 0;
    s->editState = DWE_TYPED;
  } else {
    s->editState = DWE_EDITING;
    CellShownText(s, DataWinLoadCell(s), s->editText);
    CtrlLineSetField(1, s->editText, s->mainWindow);
  }
  HWND edit = CtrlLineEdit();
  if (edit == 0) return;
  ShowWindow(edit, SW_SHOW);
  UpdateWindow(edit);
  SetFocus(edit);
  // An edited entry goes on from the end of the cell's text.
  const int end = lstrlen(s->editText);
  if (!typed) SendMessage(edit, EM_SETSEL, 0, MAKELONG(end, end));
  // The first character goes through the edit control like the later ones, so CTRLKEYFILTER copies
  // it to editText and draws it in the cell. The field must already be empty and the state set.
  if (typed) SendMessage(edit, WM_CHAR, static_cast<WPARAM>(character & 0xFF), 1);
}

void DataWinEndEdit(DataSheetState* s, int store) {
  // Makes a repeated call harmless: the control line's messages can arrive after the entry has
  // already ended.
  if (s->editState == DWE_NONE) return;
  const int pane = CursorPane(s);
  const DataWinCell cell = DataWinCursor(s);
  if (store) {
    // The undo step is recorded while the cell still has its old content.
    DataWinRecordUndo(s, 2, nullptr);
    char text[DATAWIN_TEXT];
    std::snprintf(text, sizeof text, "%s", s->editText);
    // The entry is handed over as text with isNumber 0, even when the cell is a number cell.
    DataWinStoreCell(s, pane, cell, text, 0);
    // Cleared before the control line is sent a cancel below. The WM_CTRLLINE_CANCELLED that may
    // come back then finds no entry and does not end it twice.
    s->editState = DWE_NONE;
    DataWinShowCellInEditLine(s);
    if (CellIsEmpty(s)) {
      DataWinEraseCell(s, pane, cell);
      if (HWND line = CtrlLineWindow()) SendMessage(line, WM_COMMAND, CTRLLINE_CANCEL, 0);
    }
  }
  s->editState = DWE_NONE;
  // The cell shows its stored content again inside the cursor's frame.
  DataWinSetCursor(s, cell, 1);
}

void DataWinCommitEntry(DataSheetState* s) {
  if (s->editState == DWE_NONE) return;
  // The control line answers an accept with WM_CTRLLINE_ENTERED, which ends the entry. If the
  // state shows that this did not happen, for instance without a control line window, the entry is
  // stored directly.
  if (HWND line = CtrlLineWindow()) SendMessage(line, WM_COMMAND, CTRLLINE_ACCEPT, 0);
  if (s->editState != DWE_NONE) DataWinEndEdit(s, 1);
}

LRESULT CTRLKEYFILTER(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  DataSheetState* s = DataWinStateOf(DataWinEditOwner());
  // Without a sheet the module's copy keeps the edit control working; without either copy the
  // default window procedure takes over.
  WNDPROC pass = s && s->savedEditProc ? s->savedEditProc : I().savedEditProc;
  if (pass == nullptr) return DefWindowProc(edit, message, wParam, lParam);
  if (s == nullptr) return CallWindowProc(pass, edit, message, wParam, lParam);
  HWND line = CtrlLineWindow();
  // Keeps editText equal to the field, which is what DataWinEndEdit stores, and shows the running
  // entry in the cell. At most 79 characters fit beside the terminator. Only data cells are drawn
  // right-aligned.
  auto preview = [&]() {
    GetWindowText(edit, s->editText, DATAWIN_TEXT);
    const int pane = CursorPane(s);
    DataWinDrawCell(s, pane, DataWinCursor(s), s->editText, pane == DATAWIN_PANE_CELLS);
  };
  auto forward = [&](WPARAM key) {
    if (line) SendMessage(line, WM_COMMAND, CTRLLINE_ACCEPT, 0);
    // Accepting runs other code, so the sheet is looked up again and the key is sent on only if
    // the same sheet is still there.
    if (DataWinStateOf(DataWinEditOwner()) == s) SendMessage(CursorPaneWindow(s), WM_KEYDOWN, key, lParam);
  };
  if (message == WM_CHAR) {
    // Enter and Escape have already acted on WM_KEYDOWN, so their characters are dropped here.
    if (wParam == '\r' || wParam == 27) return 0;
    // The control must handle the character first; otherwise the preview would read the field
    // without it.
    const LRESULT r = CallWindowProc(pass, edit, message, wParam, lParam);
    preview();
    return r;
  }
  if (message != WM_KEYDOWN) return CallWindowProc(pass, edit, message, wParam, lParam);
  switch (wParam) {
    // Delete produces no WM_CHAR, so the preview has to follow the key itself. Backspace does
    // produce one and is previewed there.
    case VK_DELETE: {
      const LRESULT r = CallWindowProc(pass, edit, message, wParam, lParam);
      preview();
      return r;
    }
    case VK_RETURN:
      if (s->enterMovesDown) forward(VK_DOWN);
      else if (line) SendMessage(line, WM_COMMAND, CTRLLINE_ACCEPT, 0);
      return 0;
    case VK_ESCAPE:
      if (line) SendMessage(line, WM_COMMAND, CTRLLINE_CANCEL, 0);
      return 0;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_RIGHT:
      // In an entry begun by typing, these keys store it and move on in the sheet. In any other
      // state they move the caret in the field. Up and down, which mean nothing in a one-line
      // field, always store and move.
      if (s->editState == DWE_TYPED) {
        forward(wParam);
        return 0;
      }
      return CallWindowProc(pass, edit, message, wParam, lParam);
    case VK_UP:
    case VK_DOWN: forward(wParam); return 0;
    case VK_BACK: return CallWindowProc(pass, edit, message, wParam, lParam);
    // Swallowing the key press does not stop typing, because the character arrives as a separate
    // WM_CHAR.
    default: return 0;
  }
}

// ---- Keys ---------------------------------------------------------------------------------------

int DataWinMoveCursor(DataSheetState* s, int direction) {
  DataWinCell target{};
  const int r = MoveTarget(s, direction, &target);
  // Only 0 asks the caller to scroll. A refused move beeps and returns 1, so no caller scrolls
  // past the sheet's end.
  if (r == 0) return 0;
  if (r < 0) {
    MessageBeep(0);
    return 1;
  }
  // While extending, the selection must survive the move: it is neither dropped before nor
  // collapsed after, and DataWinKeyDown then stretches it to the new cursor.
  const bool extend = (s->mode & DWM_EXTEND) != 0;
  if (!extend) DataWinDropSelection(s);
  DataWinSetCursor(s, DataWinCursor(s), 0);
  DataWinSetCursor(s, target, 1);
  if (!extend) DataWinCollapseSelection(s);
  Focus(s);
  return 1;
}

void DataWinDeleteCell(DataSheetState* s) {
  const int pane = CursorPane(s);
  const DataWinCell cell = DataWinCursor(s);
  if (!Titles(s) && DataWinIsBlankCell(s, pane, cell)) {
    MessageBeep(0);
    return;
  }
  // The state reads as a typed entry while the undo step is recorded and the cell stored, and
  // returns to none before the cursor is redrawn.
  s->editState = DWE_TYPED;
  DataWinRecordUndo(s, 2, nullptr);
  DataWinStoreCell(s, pane, cell, "", 0);
  DataWinEraseCell(s, pane, cell);
  s->editState = DWE_NONE;
  DataWinSetCursor(s, cell, 1);
}

int DataWinKeyDown(DataSheetState* s, WPARAM wParam) {
  const int key = static_cast<int>(wParam);
  const bool ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT);
  // Taken before anything below can drop the selection, which clears these modes.
  const bool wholeRows = (s->mode & DWM_WHOLE_ROWS) != 0, wholeColumns = (s->mode & DWM_WHOLE_COLUMNS) != 0;
  const bool whole = wholeRows || wholeColumns || (s->mode2 & DWM2_WHOLE_SHEET);
  switch (key) {
    case VK_F4:
      if (whole) return 1;
      if (s->mode & DWM_EXTEND) {
        s->mode &= static_cast<uint16_t>(~DWM_EXTEND);
      } else {
        // Without a range the selection starts afresh at the cursor; an existing range is kept and
        // extended further.
        if (!DataWinHighlightIsRange(s)) DataWinCollapseSelection(s);
        s->mode |= DWM_EXTEND;
      }
      s->mode &= static_cast<uint16_t>(~DWM_END);
      return 1;
    case VK_RETURN:
      if (!s->enterMovesDown) return 1;
      break;
    // Modifiers return before the End mode is cleared at the bottom, so End followed by Shift with
    // an arrow still works as a jump.
    case VK_SHIFT:
    case VK_CONTROL: return 0;
    case VK_PAUSE: return 1;
    case VK_ESCAPE: {
      const bool extend = (s->mode & DWM_EXTEND) != 0;
      // Read before the selection is dropped, because dropping collapses it onto the cursor.
      const DataWinCell first{s->selection.firstColumn, s->selection.firstRow};
      DataWinDropSelection(s);
      s->mode &= static_cast<uint16_t>(~DWM_END);
      if (extend && !Titles(s)) {
        // Selection rows count data from 0, DataWinGotoCell from 1: row 4 becomes 5, while head
        // rows -2 and -1 pass unchanged.
        DataWinGotoCell(s, first.column, first.row < 0 ? first.row : first.row + 1);
        DataWinCollapseSelection(s);
      }
      return 1;
    }
    case VK_DELETE:
      if (s->editState == DWE_NONE) DataWinDeleteCell(s);
      return 1;
    default: break;
  }
  // Whole columns already span all rows, so vertical moves are left unhandled; whole rows treat
  // horizontal moves likewise.
  if (wholeColumns && (key == VK_RETURN || key == VK_UP || key == VK_DOWN)) return 0;
  if (wholeRows && (key == VK_LEFT || key == VK_RIGHT)) return 0;
  if (whole && (key == kKeyPeriod || key == VK_TAB || key == VK_END || key == VK_HOME || key == VK_F3 ||
                key == VK_F5 || ((key == VK_PRIOR || key == VK_NEXT) && !ctrl)))
    DataWinDropSelection(s);
  // An ordinary range ends with the next key unless Shift or the extend mode keeps it. Whole rows,
  // columns and sheets are left to the key list above.
  if (!shift && !(s->mode & DWM_EXTEND) && DataWinHighlightIsRange(s) && !(s->mode & (DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS)) &&
      !(s->mode2 & DWM2_WHOLE_SHEET))
    DataWinDropSelection(s);

  // Shift with a movement key extends the selection for that key only.
  bool shiftExtend = false;
  // Not done when the extend mode is already on, so the clearing at the end cannot switch off a
  // mode the user set with F4 or Ctrl and period.
  if (shift && (IsMovement(key) || key == VK_HOME) && !(s->mode & DWM_EXTEND)) {
    shiftExtend = true;
    DataWinStartShiftSelect(s);
  }
  const bool end = (s->mode & DWM_END) != 0;
  bool handled = true, extendAfter = false;
  switch (key) {
    case kKeyPeriod:
      if (ctrl) {
        if (!(s->mode & DWM_EXTEND)) {
          DataWinDropSelection(s);
          s->mode |= DWM_EXTEND;
        }
      } else if (s->mode & DWM_EXTEND) {
        DataWinDotCorner(s);
      }
      break;
    case VK_RETURN:
      DataWinDropSelection(s);
      // A 0 means the cursor is at the view's last row, so the rows scroll by one instead.
      if (!DataWinMoveCursor(s, VK_DOWN)) DataWinScrollRows(s, 1);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      // One row less than the view, since visibleRows may count a partly visible one: 12 visible
      // rows scroll by 11. At least one row is scrolled even in a tiny window.
      ScrollForKey(s, key, std::max(1, s->visibleRows - 1));
      extendAfter = true;
      break;
    case VK_END:
      // Pressing End twice cancels it. The direct return skips the clearing below, so the mode
      // lasts until the next key.
      s->mode ^= DWM_END;
      return 1;
    case VK_HOME:
      if (end) {
        DataWinEndJump(s, VK_HOME);
      } else if (shiftExtend) {
        DataWinGotoCell(s, 1, 1);
        extendAfter = true;
      } else {
        DataWinDropSelection(s);
        // Scrolls by the distance back to the first row: with row 21 on top, 1 - 21 gives -20.
        if (s->firstRow != 1) DataWinScrollRows(s, 1 - s->firstRow);
        if (s->firstColumn != 1) DataWinScrollColumns(s, 1 - s->firstColumn);
        DataWinSetCursor(s, DataWinCursor(s), 0);
        DataWinSetCursor(s, DataWinCell{0, 0}, 1);
        DataWinCollapseSelection(s);
        Focus(s);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
      if (ctrl) {
        ScrollForKey(s, key, std::max(1, (horizontal ? s->visibleColumns : s->visibleRows) - 1));
        extendAfter = horizontal;
      } else if (end) {
        DataWinEndJump(s, key);
      } else {
        if (!DataWinMoveCursor(s, key)) ScrollForKey(s, key, 1);
        extendAfter = true;
        Focus(s);
      }
      break;
    }
    case VK_F5:
      if (s->mode & DWM_EXTEND) MessageBeep(0);
      else DataWinGoto(s);
      break;
    case VK_F9:
      DataWinDropSelection(s);
      // The flag and the invalidation belong together: the panes repaint, and that paint erases
      // every cell first.
      s->mode |= DWM_ERASE_ALL;
      for (int pane : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
        InvalidateRect(s->panes[pane], nullptr, TRUE);
      break;
    case VK_F12: break;
    default: handled = false; break;
  }
  // Must come before the next line, which ends the extend mode that Shift switched on for this
  // key.
  if (extendAfter && (s->mode & DWM_EXTEND)) DataWinExtendToCursor(s);
  if (shiftExtend) s->mode &= static_cast<uint16_t>(~DWM_EXTEND);
  s->mode &= static_cast<uint16_t>(~DWM_END);
  return handled ? 1 : 0;
}

int DataWinTitlesKeyDown(DataSheetState* s, WPARAM wParam) {
  // On the titles page the cursor row is the title's number, 0 to 8. TitleMove wraps the values
  // just outside that range.
  const int title = s->cursorRow;
  switch (wParam) {
    case VK_RETURN:
      if (s->enterMovesDown) TitleMove(s, title + 1);
      return 1;
    case VK_DOWN: TitleMove(s, title + 1); return 1;
    case VK_UP: TitleMove(s, title - 1); return 1;
    case VK_HOME: TitleMove(s, 0); return 1;
    case VK_END: TitleMove(s, DATAWIN_TITLES - 1); return 1;
    case VK_PAUSE: return 1;
    case VK_DELETE:
      if (s->editState == DWE_NONE) DataWinDeleteCell(s);
      return 1;
    default: return 0;
  }
}

void DataWinChar(DataSheetState* s, WPARAM character) {
  const int pane = CursorPane(s);
  if (pane == DATAWIN_PANE_HEADS && DataWinIsBlankCell(s, pane, DataWinCursor(s))) {
    MessageBeep(0);
    return;
  }
  if (character == '\r' || character == 27) return;
  // With an entry running or several cells highlighted, the character is ignored rather than
  // starting a new entry.
  if (s->editState != DWE_NONE || DataWinHighlightIsRange(s)) return;
  DataWinBeginEdit(s, static_cast<int>(character), 0, 1);
}

// ---- Double-clicks on heads ----------------------------------------------------------------------

int DataWinEditElement(DataSheetState* s, int pane, POINT point) {
  DataWinCell hit{};
  if (!DataWinHitTest(s, pane, point, &hit)) return 0;
  const bool pies = s->layout == 1 || s->layout == 2;
  if (hit.row == -3 && hit.column >= -1) {
    int cls = 0, subclass = 0, functype = 0;
    if (hit.column >= 0) {
      const int sheetColumn = DataWinSheetColumn(s, hit.column);
      if (sheetColumn > s->sheetColumns) return 0;
      // Paired layouts use two sheet columns per series, so sheet columns 3 and 4 both give series
      // 2: (3 + 1) / 2 and (4 + 1) / 2, rounded down.
      const bool paired = (s->layoutFlags & DWL_PAIRED) && s->layout != 3;
      const int series = paired ? (sheetColumn + 1) / 2 : sheetColumn;
      subclass = series;
      if (s->layout == 8 && (sheetColumn % 2) == 1) {
        cls = CH_CLASS_AXIS_LABEL;
        functype = CH_FT_TEXT;
      }
    } else if (s->layout == 4) {
      subclass = std::max(1, static_cast<int>(s->firstColumn));
    } else {
      cls = CH_CLASS_AXIS_LABEL;
      subclass = 1;
      functype = CH_FT_TEXT;
    }
    ChEditElement(s->chart, cls, subclass, 1, functype);
    return 1;
  }
  if (hit.column == -2 && (hit.row == -2 || hit.row == -1)) {
    const int line = hit.row == -2 ? 1 : 2;
    ChEditElement(s->chart, CH_CLASS_LEGEND, pies ? 1 : line, pies ? 1 : line, CH_FT_TEXT);
    return 1;
  }
  if (hit.column == -2 && hit.row >= 0) {
    if (!pies) return 0;
    ChEditElement(s->chart, CH_CLASS_SERIES, 1, 1, 0);
    return 1;
  }
  // Elsewhere no element: a linked cell's source would be shown by its server.
  return 0;
}

// ---- Messages -------------------------------------------------------------------------------------

LRESULT DataWinMessage(DataSheetState* s, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the chart messages carry a chart here. For the control line's messages lParam is a text
  // buffer, and this pointer is then compared but never followed.
  auto* chart = reinterpret_cast<ChartRecord*>(lParam);
  const bool ours = chart == s->chart;
  switch (message) {
    case WM_CHART_LINKED_DATA: {
      if (!ours) return 0;
      switch (wParam & 0xFF) {
        case 0: InvalidateRect(s->panes[DATAWIN_PANE_CELLS], nullptr, FALSE); break;
        case 2:
        case 3:
        case 5: InvalidateRect(s->panes[DATAWIN_PANE_TITLES], nullptr, FALSE); break;
        case 4: InvalidateRect(s->panes[DATAWIN_PANE_HEADS], nullptr, FALSE); break;
        case 6: InvalidateRect(s->panes[DATAWIN_PANE_ROWS], nullptr, FALSE); break;
        default: break;
      }
      return 0;
    }
    case WM_CHART_SHEET_CODE: {
      const int code = static_cast<int>(wParam & 0xFF);
      // Codes 4, 6, 9 and 10 are taken whatever chart lParam names; the others must concern this
      // sheet's chart.
      if (!ours && code != 4 && code != 6 && code != 9 && code != 10) return 0;
      switch (code) {
        case 1:
        case 3:
          DataWinApplyLayout(s);
          InvalidateRect(s->typeButton, nullptr, TRUE);
          break;
        case 2:
          if (!Titles(s))
            InvalidateRect(s->panes[(s->layoutFlags & DWL_PIES) ? DATAWIN_PANE_ROWS : DATAWIN_PANE_HEADS], nullptr,
                           TRUE);
          break;
        case 5:
          if (!Titles(s)) {
            InvalidateRect(s->panes[DATAWIN_PANE_HEADS], nullptr, TRUE);
            InvalidateRect(s->panes[DATAWIN_PANE_CELLS], nullptr, TRUE);
          }
          break;
        case 6:
          DataWinDropSelection(s);
          // A running entry is left alone; otherwise the cell opens with its present text rather
          // than empty.
          if (s->editState == DWE_NONE) DataWinBeginEdit(s, 0, 0, 0);
          break;
        case 7:
          // A running entry is stored first, so the date fill works on what the user has just
          // typed.
          DataWinCommitEntry(s);
          DataWinDateFill(s);
          Focus(s);
          break;
        case 8: s->enterMovesDown = static_cast<int16_t>(PrefGetBool(PREF_ENTER_KEY) != 0); break;
        case 9:
          // The import-data viewer closed with OK: its range and link are on the
          // Clipboard; the user says where they go in the chart.
          if ((wParam >> 8 & 0xFF) != 0 && ChLinkRunCommand(s->chart, 4, 1) == 0) {
            s->mode |= DWM_ERASE_ALL;
            if (Titles(s)) {
              InvalidateRect(s->panes[DATAWIN_PANE_TITLES], nullptr, TRUE);
            } else {
              // Relies on the heads, rows and cells panes being numbered 0, 1 and 2 in sequence.
              for (int p = DATAWIN_PANE_HEADS; p <= DATAWIN_PANE_CELLS; ++p) InvalidateRect(s->panes[p], nullptr, TRUE);
            }
          }
          break;
        case 10:
          SendMessage(s->mainWindow, WM_COMMAND, DATAWIN_ID_IMPORT, 0);
          break;
        default: break;  // 4: a test aid of debug builds; 11: nothing
      }
      return 0;
    }
    case WM_CTRLLINE_ENTERED:
      // Text typed straight into the field (without a key in the sheet first) is an entry too.
      if (s->editState == DWE_NONE && lParam) {
        char shown[DATAWIN_TEXT];
        CellShownText(s, DataWinLoadCell(s), shown);
        const char* typed = reinterpret_cast<const char*>(lParam);
        // Text equal to what the cell shows is no entry, so accepting an unchanged field stores
        // nothing and records no undo step.
        if (std::strcmp(shown, typed) != 0) {
          std::snprintf(s->editText, sizeof s->editText, "%s", typed);
          s->editState = DWE_EDITING;
        }
      }
      DataWinEndEdit(s, 1);
      // The control line puts this buffer back into its field: it shows the cell as stored.
      if (lParam) CellShownText(s, DataWinLoadCell(s), reinterpret_cast<char*>(lParam));
      Focus(s);
      return 0;
    case WM_CTRLLINE_CANCELLED:
      // With store 0 the typed text is discarded and the cell redrawn; focus then returns to the
      // sheet so that keys reach it again.
      DataWinEndEdit(s, 0);
      // The control line puts the text of the entry's start back; that is the cell as stored.
      if (char* start = CtrlLineFieldText(1)) CellShownText(s, DataWinLoadCell(s), start);
      Focus(s);
      return 0;
    default: return 0;
  }
}
