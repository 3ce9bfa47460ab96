// The plain cell path of the data sheet: which chart attribute a cell shows, its
// fetch, store, box and painting, for every sheet layout. The sheet's full cell
// code (number cleaning, data links, the clipboard, the Goto and Link Error
// dialogs, the date fill and the undo steps) defines the same entries; where it
// is linked in, its definitions take the place of these.
#include <cstdio>
#include <cstring>

#include "app/ctlline.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/datawin.h"

#define DATAWIN_PLAIN __attribute__((weak))

namespace {

struct CellAddress {
  int cls = 0, subclass = 0, item = 0;
  bool number = false;
  bool none = true;   // no content (letters, row numbers, the corner)
  bool blank = false;  // a non-data cell, painted grey
};

bool Paired(const DataSheetState* s) { return (s->layoutFlags & DWL_PAIRED) && s->layout != 3; }

CellAddress Address(DataSheetState* s, int pane, DataWinCell cell) {
  CellAddress a;
  const int S = DataWinSheetColumn(s, cell.column), R = DataWinDataRow(s, cell.row);
  const bool paired = Paired(s);
  const int P = (S + 1) / 2;
  const bool firstOfPair = (S % 2) == 1;
  switch (pane) {
    case DATAWIN_PANE_HEADS: {
      if (cell.row < -2 || cell.row > -1) return a;
      a.none = false;
      a.cls = CH_CLASS_LEGEND;
      a.item = cell.row == -2 ? 1 : 2;
      a.subclass = paired ? P : S;
      if (paired && firstOfPair) a.blank = true;
      if (s->layout == 5 && ((cell.row == -2 && S <= 5) || (cell.row == -1 && S == 5))) a.blank = true;
      return a;
    }
    case DATAWIN_PANE_ROWS:
      if (cell.column != -1 || (s->layoutFlags & DWL_NO_LABELS)) return a;
      a.none = false;
      if (s->layout == 4) {
        a.number = true;
        a.subclass = 30 + s->firstColumn;
      } else {
        a.cls = CH_CLASS_AXIS_LABEL;
        a.subclass = 1;
      }
      a.item = R;
      return a;
    case DATAWIN_PANE_CELLS:
      a.none = false;
      a.item = R;
      if (s->layout == 3) {
        a.subclass = S;
        a.number = ChSeriesKind(s->chart, S) == 5;
      } else if (s->layout == 8) {
        a.subclass = P;
        if (firstOfPair) a.cls = CH_CLASS_AXIS_LABEL;
        else a.number = true;
      } else if (s->layout == 9) {
        a.number = true;
        a.subclass = firstOfPair ? 30 + P : P;
      } else {
        a.number = true;
        a.subclass = S;
      }
      return a;
    case DATAWIN_PANE_TITLES:
      if (cell.row < 0 || cell.row >= DATAWIN_TITLES) return a;
      a.none = false;
      if (cell.row < 3) {
        a.cls = CH_CLASS_HEADING;
        a.subclass = cell.row + 1;
        a.item = -1;
      } else if (cell.row < 6) {
        a.cls = CH_CLASS_NOTE;
        a.subclass = cell.row - 2;
        a.item = -1;
      } else {
        a.cls = CH_CLASS_AXIS_TITLE;
        a.subclass = cell.row == 8 && s->layout == 6 ? 4 : cell.row - 5;
        a.item = 1;
      }
      return a;
    default: return a;
  }
}

// The series a subclass counts against the limits with (X-value sets by their series).
int SeriesOf(int subclass) { return subclass > 30 ? subclass - 30 : subclass; }

bool WithinLimits(DataSheetState* s, const CellAddress& a, int pane) {
  if (pane == DATAWIN_PANE_TITLES) return ChItemCount(s->chart, a.cls, a.subclass) >= a.item;
  if (a.item > s->rowLimit) return false;
  if (a.number) return SeriesOf(a.subclass) <= s->seriesLimit && a.item >= 1;
  if ((a.cls == CH_CLASS_LEGEND || a.cls == CH_CLASS_AXIS_LABEL) && a.item <= 0) return false;
  if (a.cls != CH_CLASS_AXIS_LABEL || pane != DATAWIN_PANE_ROWS) {
    if (a.subclass > s->seriesLimit) return false;
  }
  return ChItemCount(s->chart, a.cls, a.subclass) >= a.item;
}

double FetchNumber(DataSheetState* s, const CellAddress& a, int pane) {
  if (!WithinLimits(s, a, pane)) return DATAWIN_EMPTY;
  double v = DATAWIN_EMPTY;
  if (ChGetValue(s->chart, a.cls, a.subclass, a.item, &v) == nullptr) return DATAWIN_EMPTY;
  return v;
}

void FetchText(DataSheetState* s, const CellAddress& a, int pane, char* out) {
  out[0] = 0;
  if (!WithinLimits(s, a, pane)) return;
  ChCopyText(s->chart, a.cls, a.subclass, a.item, out, DATAWIN_TEXT);
}

bool FocusInSheet(DataSheetState* s) {
  HWND focus = GetFocus();
  if (focus == 0) return false;
  if (focus == s->mainWindow || focus == CtrlLineEdit()) return true;
  for (HWND p : s->panes)
    if (focus == p) return true;
  return false;
}

}  // namespace

DATAWIN_PLAIN int DataWinIsBlankCell(DataSheetState* s, int pane, DataWinCell cell) {
  return Address(s, pane, cell).blank ? 1 : 0;
}

DATAWIN_PLAIN int DataWinLoadCell(DataSheetState* s) {
  s->cellText[0] = 0;
  s->cellValue = DATAWIN_EMPTY;
  const int pane = (s->mode & DWM_TITLES) ? DATAWIN_PANE_TITLES : s->currentPane;
  const CellAddress a = Address(s, pane, DataWinCursor(s));
  if (a.none || a.blank) return 0;
  if (a.number) {
    s->cellValue = FetchNumber(s, a, pane);
    return 1;
  }
  FetchText(s, a, pane, s->cellText);
  return 0;
}

DATAWIN_PLAIN int DataWinPutCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber,
                                 int) {
  const CellAddress a = Address(s, pane, cell);
  if (a.none || a.blank) return 1;
  if (a.number) {
    double value = DATAWIN_EMPTY;
    if (isNumber) {
      value = *static_cast<const double*>(data);
    } else {
      const char* text = static_cast<const char*>(data);
      if (text[0] != 0 && !StrToReal(text, &value)) {
        MessageBeep(0);  // not a number: the cell keeps what it held
        return 1;
      }
    }
    ChSetValue(s->chart, a.cls, a.subclass, a.item, value);
    return 1;
  }
  ChSetText(static_cast<const char*>(data), s->chart, a.cls, a.subclass, a.item);
  return 1;
}

DATAWIN_PLAIN void DataWinStoreCell(DataSheetState* s, int pane, DataWinCell cell, const void* data, int isNumber) {
  DataWinPutCell(s, pane, cell, data, isNumber, 0);
}

DATAWIN_PLAIN RECT DataWinCellBox(DataSheetState* s, int pane, DataWinCell cell) {
  const int h = s->rowHeight, w = s->columnWidth, n = s->numberWidth, l = s->labelWidth;
  RECT r{};
  RECT client{};
  if (pane < DATAWIN_PANES && s->panes[pane]) GetClientRect(s->panes[pane], &client);
  auto set = [&](int left, int top, int right, int bottom) {
    r = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
             static_cast<int16_t>(bottom)};
  };
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      set(cell.column * w + 1, h * (cell.row + 3) + 1, cell.column * w + w, h * (cell.row + 4));
      if (r.right > client.right - 2) r.right = static_cast<int16_t>(client.right - 2);
      break;
    case DATAWIN_PANE_ROWS:
      if (l == 0 || cell.column == -2) return cell.column == -2 ? RECT{1, static_cast<int16_t>(cell.row * h + 1),
                                                                        static_cast<int16_t>(n),
                                                                        static_cast<int16_t>((cell.row + 1) * h)}
                                                                  : RECT{};
      set(n + 1, cell.row * h + 1, n + l, (cell.row + 1) * h);
      if (r.bottom > client.bottom - 2) r.bottom = static_cast<int16_t>(client.bottom - 2);
      break;
    case DATAWIN_PANE_CELLS: set(cell.column * w + 1, cell.row * h + 1, (cell.column + 1) * w, (cell.row + 1) * h); break;
    case DATAWIN_PANE_CORNER:
      if (cell.column == -2) set(1, h * (cell.row + 3) + 1, n, h * (cell.row + 4) - 1);
      else if (l == 0) return RECT{};
      else set(n + 1, h * (cell.row + 3) + 1, n + l, h * (cell.row + 4) - 1);
      break;
    case DATAWIN_PANE_TITLES:
      if (cell.row >= 0 && cell.row < DATAWIN_TITLES) r = s->titleBoxes[cell.row];
      break;
    default: break;
  }
  // While an entry is typed, the box leaves the cursor's double frame visible.
  if (s->editState != DWE_NONE && FocusInSheet(s)) InflateRect(&r, -2, -2);
  return r;
}

DATAWIN_PLAIN void DataWinEraseCell(DataSheetState* s, int pane, DataWinCell cell) {
  RECT box = DataWinCellBox(s, pane, cell);
  if (box.right <= box.left || box.bottom <= box.top) return;
  const bool grey = pane == DATAWIN_PANE_CORNER || (pane != DATAWIN_PANE_TITLES && DataWinIsBlankCell(s, pane, cell));
  FillRect(s->paneDCs[pane], &box, grey ? s->greyBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

DATAWIN_PLAIN void DataWinDrawCell(DataSheetState* s, int pane, DataWinCell cell, const char* text, int rightAligned) {
  if (text == nullptr || text[0] == 0) {
    DataWinEraseCell(s, pane, cell);
    return;
  }
  RECT box = DataWinCellBox(s, pane, cell);
  if (box.right <= box.left || box.bottom <= box.top) return;
  HDC dc = s->paneDCs[pane];
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT inner = box;
  inner.left = static_cast<int16_t>(inner.left + 2);
  inner.right = static_cast<int16_t>(inner.right - 2);
  DrawText(dc, text, -1, &inner,
           (rightAligned ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

DATAWIN_PLAIN void DataWinPaintCells(DataSheetState* s, int pane, const RECT*) {
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      for (int c = 0; c < s->visibleColumns; ++c)
        for (int row = -2; row <= -1; ++row)
          DataWinDrawStoredCell(s, pane, DataWinCell{static_cast<int16_t>(c), static_cast<int16_t>(row)});
      break;
    case DATAWIN_PANE_ROWS:
      if (s->labelWidth == 0) break;
      for (int row = 0; row < s->visibleRows; ++row)
        DataWinDrawStoredCell(s, pane, DataWinCell{-1, static_cast<int16_t>(row)});
      break;
    case DATAWIN_PANE_CELLS:
      for (int c = 0; c < s->visibleColumns; ++c)
        for (int row = 0; row < s->visibleRows; ++row)
          DataWinDrawStoredCell(s, pane, DataWinCell{static_cast<int16_t>(c), static_cast<int16_t>(row)});
      break;
    case DATAWIN_PANE_TITLES:
      for (int t = 0; t < DATAWIN_TITLES; ++t) DataWinDrawStoredCell(s, pane, DataWinCell{0, static_cast<int16_t>(t)});
      break;
    default: break;
  }
  DataWinInvertSelectedCells(s, pane);
}

// The clipboard commands, dialogs, date fill and undo steps come with the full
// cell code; without it they do nothing.
DATAWIN_PLAIN int DataWinClipCommand(ChartRecord*, int) { return 0; }
DATAWIN_PLAIN int DataWinGoto(DataSheetState*) {
  MessageBeep(0);
  return 0;
}
DATAWIN_PLAIN int DataWinLinkError(DataSheetState*) { return 0; }
DATAWIN_PLAIN int DataWinDateFill(DataSheetState*) {
  MessageBeep(0);
  MessageBeep(0);
  return 0;
}
DATAWIN_PLAIN void DataWinRecordUndo(DataSheetState*, int, void*) {}
DATAWIN_PLAIN int DataWinUndoStep(ChartRecord*, void*) { return 0; }
DATAWIN_PLAIN void DataWinFreeUndoStep(void*) {}
DATAWIN_PLAIN int DataWinSelectionAddress(HWND, int*, int*, int*) { return 0; }
DATAWIN_PLAIN int ChGraphCommand(ChartRecord*, int) { return 0; }
DATAWIN_PLAIN int ChEditElement(ChartRecord*, int, int, int, int) { return 0; }
