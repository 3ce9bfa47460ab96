// Goto and Link Error.
#include "chart/model/datadlg.h"

#include <cstdio>

#include "app/tavdlg.h"
#include "app/utils.h"
#include "chart/model/datacell.h"

namespace {

// Takes a cell reference or a choice from the user and applies it to the open sheet. A dialog
// procedure gets its caller's buffer or struct through DlgData and writes the answer there, and
// the functions that run the dialogs reduce the outcome to 0 for OK and 1 otherwise. DataWinGoto
// then parses the text, scrolls if needed and places the cursor. DataWinLinkError acts on the
// failed cell noted in the sheet state and clears that note at the end. Both lift the cursor
// before they change the view and show it again afterwards.
bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }
// Layouts whose series take two sheet columns each.
bool Doubled(const DataSheetState* s) { return (s->layoutFlags & DWL_PAIRED) && s->layout != 3; }

struct LinkErrorData {
  DataSheetState* state;
  // Follows the radio buttons while the dialog runs; DataWinLinkErrorDialog uses it only after OK,
  // so a click followed by Cancel has no effect.
  int choice;
};

}  // namespace

BOOL GotoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* text = static_cast<char*>(DlgData(dialog));
  if (text == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, IDC_GOTO_CELL, EM_LIMITTEXT, DATAWIN_GOTO_TEXT - 1, 0);
      SetDlgItemText(dialog, IDC_GOTO_CELL, text);
      SendDlgItemMessage(dialog, IDC_GOTO_CELL, EM_SETSEL, 0, MAKELONG(0, DATAWIN_GOTO_TEXT));
      SetFocus(GetDlgItem(dialog, IDC_GOTO_CELL));
      // FALSE tells Windows that the focus has already been set here, so it does not give it to
      // the default control.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        GetDlgItemText(dialog, IDC_GOTO_CELL, text, DATAWIN_GOTO_TEXT);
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

int DataWinGotoDialog(DataSheetState*, char* text) { return DlgRun(DLG_SHEET_GOTO, GotoDlgProc, text) == 0 ? 0 : 1; }

// Writes the outputs only when the whole reference is valid. With enough series and rows, "b12"
// gives column 2 and row 12, or column 3 where a series takes two columns.
int DataWinGotoReference(const DataSheetState* s, const char* text, int* column, int* row) {
  if (text == nullptr || text[0] == '\0') return 0;
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const int series = letter - 64;
  if (series < 1 || series > s->seriesLimit) return 0;
  double value = 0;
  // A fraction is accepted and cut off later: with a rowLimit of 100, 100.5 passes and becomes row
  // 100, while 101 is refused.
  if (!StrToReal(text + 1, &value) || value < 1 || value >= s->rowLimit + 1) return 0;
  // In layouts of paired columns a letter names its series' pair, from its first column.
  *column = Doubled(s) ? 2 * series - 1 : series;
  *row = static_cast<int>(value);
  return 1;
}

int DataWinGoto(DataSheetState* s) {
  if (s == nullptr || Titles(s)) return 0;
  // The cursor is kept relative to the view's first cell, so the sheet position is the sum. On a
  // heading it can fall below 1 and is raised, so that the offered text names a data cell.
  int column = s->firstColumn + s->cursorColumn, row = s->firstRow + s->cursorRow;
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  // Turns a sheet column back into its series: columns 3 and 4 both give 2, which is offered as
  // "B".
  if (Doubled(s)) column = (column + 1) / 2;
  char text[DATAWIN_GOTO_TEXT];
  std::snprintf(text, sizeof text, "%c%d", 'A' - 1 + column, row);
  if (DataWinGotoDialog(s, text) != 0) return 0;
  if (!DataWinGotoReference(s, text, &column, &row)) return 0;  // a reference to no cell does nothing
  DataWinDropSelection(s);
  DataWinSetCursor(s, DataWinCursor(s), 0);
  const auto inView = [&] {
    const int c = column - s->firstColumn, r = row - s->firstRow;
    return c >= 0 && c < s->visibleColumns && r >= 0 && r < s->visibleRows;
  };
  // A cell already in view is reached without scrolling. Otherwise the distance is passed on: from
  // first row 10 to row 50 the scroll is 40.
  if (!inView()) {
    DataWinScrollRows(s, row - s->firstRow);
    DataWinScrollColumns(s, column - s->firstColumn);
  }
  // After scrolling the cell is the view's first one, or as near it as the sheet's end allows.
  const DataWinCell cell{static_cast<int16_t>(column - s->firstColumn), static_cast<int16_t>(row - s->firstRow)};
  DataWinSetCursor(s, cell, 1);
  DataWinCollapseSelection(s);
  return 1;
}

BOOL LinkErrorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* data = static_cast<LinkErrorData*>(DlgData(dialog));
  if (data == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      data->choice = DWLE_ABANDON;
      CheckRadioButton(dialog, IDC_LINKERR_ABANDON, IDC_LINKERR_DELETE_ALL, IDC_LINKERR_ABANDON);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_LINKERR_ABANDON && id <= IDC_LINKERR_DELETE_ALL) {
        CheckRadioButton(dialog, IDC_LINKERR_ABANDON, IDC_LINKERR_DELETE_ALL, id);
        // The radio ids must stay consecutive and in the order of the DWLE values: 6 - 5 gives
        // DWLE_DELETE.
        data->choice = id - IDC_LINKERR_ABANDON;
        return TRUE;
      }
      if (id == IDOK) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int DataWinLinkErrorDialog(DataSheetState* s, int* choice) {
  LinkErrorData data{s, DWLE_ABANDON};
  const int r = DlgRun(DLG_SHEET_LINK_ERROR, LinkErrorDlgProc, &data) == 0 ? 0 : 1;
  *choice = r == 0 ? data.choice : DWLE_ABANDON;
  return r;
}

int DataWinLinkError(DataSheetState* s) {
  // The corner pane stands for "no failed cell". It is stored again at the end, so a second call
  // for the same failure does nothing.
  if (s == nullptr || s->failedPane == DATAWIN_PANE_CORNER) return 0;
  MessageBeep(0);
  MessageBeep(0);
  int choice = DWLE_ABANDON;
  if (DataWinLinkErrorDialog(s, &choice) != 0) choice = DWLE_ABANDON;
  const int pane = s->failedPane;
  const DataWinCell failed{s->failedColumn, s->failedRow};
  const DataWinLinkHooks& links = DataWinLinks();
  int result = 0;
  DataWinSetCursor(s, DataWinCursor(s), 0);
  if (choice == DWLE_DELETE) {
    if (void* link = DataWinCellLink(s, pane, failed); link != nullptr && links.terminate) links.terminate(s->chart, link);
    const int shown = Titles(s) ? DATAWIN_PANE_TITLES : pane;
    if (s->panes[shown]) InvalidateRect(s->panes[shown], nullptr, TRUE);
    result = 1;
  } else if (choice == DWLE_DELETE_ALL) {
    if (links.terminateAll) links.terminateAll(s->chart);
    if (Titles(s)) {
      if (s->panes[DATAWIN_PANE_TITLES]) InvalidateRect(s->panes[DATAWIN_PANE_TITLES], nullptr, TRUE);
    } else {
      for (int p : {DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
        if (s->panes[p]) InvalidateRect(s->panes[p], nullptr, TRUE);
    }
    result = 1;
  }
  // The cell shows what it holds inside the cursor again.
  DataWinSetCursor(s, DataWinCursor(s), 1);
  s->failedPane = DATAWIN_PANE_CORNER;
  return result;
}
