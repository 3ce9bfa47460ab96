// Sheet undo records: made as the user changes the sheet, replayed and freed by
// the chart undo.
#include "chart/model/dataundo.h"

#include <cstring>

#include "app/mm.h"
#include "app/utils.h"
#include "chart/model/chundo.h"

namespace {

// Turns a change in the sheet into a record for the chart undo and plays such a record back. Send
// is the common way in: it either hands the record with its data to ChRecordUndo or frees the data
// at once. DataWinUndoStep sets the replay flag while it restores the view and the old content,
// which keeps the restoring calls from recording new steps. It leaves the record intact, and
// DataWinFreeUndoStep releases it separately.
constexpr uint16_t kZeroFill = 1;

bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }

// The step decides how the data is released. For a page switch the pointer holds just the number 0
// or 1, so it must not be passed to a free function.
void FreeData(int step, void* data) {
  if (data == nullptr) return;
  if (step == DWU_ENTRY) MMBlkFree(data);
  if (step == DWU_CLEAR || step == DWU_PASTE) ChClipRecordFree(static_cast<ChartClipRecord*>(data));
}

bool Records(const DataSheetState* s) {
  return s && s->chart && s->chart->context && s->chart->context->undoRecording && !(s->mode & DWM_REPLAY);
}

// Owns the data from the moment of the call: when recording is off or the record cannot be
// allocated, it is freed here, so callers must not touch it afterwards.
void Send(DataSheetState* s, int step, void* data, DataWinTarget target, int numberSaved = 0) {
  if (!Records(s)) {
    FreeData(step, data);
    return;
  }
  auto* record = static_cast<DataWinUndoRecord*>(
      MMHeapSBlkAlloc(s->chart->context->heap, sizeof(DataWinUndoRecord), kZeroFill));
  if (record == nullptr) {
    FreeData(step, data);
    return;
  }
  record->step = static_cast<int16_t>(step >= DWU_PAGE && step <= DWU_PASTE ? step : 0);
  record->data = data;
  // A page switch replays from its flag alone, so its view, cursor and target fields stay unset.
  if (step != DWU_PAGE) {
    record->cursorColumn = s->cursorColumn;
    record->cursorRow = s->cursorRow;
    record->firstColumn = s->firstColumn;
    record->firstRow = s->firstRow;
    record->target = target;
    record->numberSaved = static_cast<int16_t>(numberSaved);
  }
  ChRecordUndo(s->chart, CH_UNDO_SHEET, record, DATAWIN_STR_UNDO);
}

// The view and cursor as they were when the step was recorded.
void RestoreView(DataSheetState* s, const DataWinUndoRecord* r) {
  // Scrolling comes before the cursor because the saved cursor is relative to the first visible
  // cell. A record made at row 10 with the view now at row 25 scrolls by -15. The titles page
  // skips this.
  if (!Titles(s)) {
    if (r->firstRow != s->firstRow) DataWinScrollRows(s, r->firstRow - s->firstRow);
    if (r->firstColumn != s->firstColumn) DataWinScrollColumns(s, r->firstColumn - s->firstColumn);
  }
  DataWinSetCursor(s, DataWinCursor(s), 0);
  DataWinSetCursor(s, DataWinCell{r->cursorColumn, r->cursorRow}, 1);
}

}  // namespace

void DataWinRecordUndo(DataSheetState* s, int step, void* data) {
  if (s == nullptr) return;
  if (step == DWU_CLEAR || step == DWU_PASTE) {
    Send(s, step, data, DataWinCursorTarget(s));
    return;
  }
  if (step != DWU_ENTRY) {
    Send(s, step, data, DataWinTarget{});
    return;
  }
  // Tested before anything is loaded or allocated, so an unrecorded entry costs no block.
  if (!Records(s)) return;
  // The entry's cell as it is before the entry is stored.
  const int number = DataWinLoadCell(s);
  void* block = MMBlkAlloc(number ? sizeof(double) : DATAWIN_UNDO_TEXT, kZeroFill);
  if (block == nullptr) return;
  if (number) std::memcpy(block, &s->cellValue, sizeof(double));
  else StrCopyN(static_cast<char*>(block), s->cellText, DATAWIN_UNDO_TEXT - 1);
  Send(s, DWU_ENTRY, block, DataWinCursorTarget(s), number);
}

void DataWinRecordUndoAt(DataSheetState* s, int step, ChartClipRecord* record, DataWinTarget target) {
  if (s == nullptr) {
    ChClipRecordFree(record);
    return;
  }
  Send(s, step, record, target);
}

int DataWinUndoStep(ChartRecord* chart, void* data) {
  auto* r = static_cast<DataWinUndoRecord*>(data);
  DataSheetState* s = DataWinStateOfChart(chart);
  if (s == nullptr || r == nullptr) return 0;  // a step replays only on the open sheet
  s->mode |= DWM_REPLAY;
  int result = 1;
  switch (r->step) {
    case DWU_PAGE:
      // The flag is 1 when the titles page was left, so page 2 is shown again; with 0 the data
      // page returns.
      DataWinShowPage(s, reinterpret_cast<intptr_t>(r->data) == 1 ? 2 : 1);
      result = 0;
      break;
    case DWU_ENTRY: {
      RestoreView(s, r);
      const int pane = Titles(s) ? DATAWIN_PANE_TITLES : s->currentPane;
      const DataWinCell cell = DataWinCursor(s);
      const bool savedNumber = r->numberSaved != 0;
      // The cell's present kind decides what is stored, and it can differ from the saved one.
      // Saved text is parsed for a number cell and becomes DATAWIN_EMPTY if that fails; a saved
      // number leaves a text cell empty.
      if (DataWinIsNumberCell(s, pane, cell) && pane != DATAWIN_PANE_TITLES) {
        double value = DATAWIN_EMPTY;
        if (savedNumber) std::memcpy(&value, r->data, sizeof value);
        else if (!DataWinParseNumber(static_cast<const char*>(r->data), &value, 0)) value = DATAWIN_EMPTY;
        DataWinPutCell(s, pane, cell, &value, 1, 0);
        s->cellValue = value;
        s->cellText[0] = '\0';
        if (value != DATAWIN_EMPTY) RealToStrFixed(value, 7, s->cellText);
      } else {
        char text[DATAWIN_UNDO_TEXT] = "";
        if (!savedNumber) StrCopyN(text, static_cast<const char*>(r->data), DATAWIN_UNDO_TEXT - 1);
        DataWinPutCell(s, pane, cell, text, 0, 0);
        StrCopyN(s->cellText, text, DATAWIN_TEXT - 1);
      }
      DataWinDrawStoredCell(s, pane, cell);
      DataWinSetCursor(s, cell, 1);
      break;
    }
    case DWU_CLEAR:
    case DWU_PASTE:
      RestoreView(s, r);
      DataWinPasteCellsAt(s, static_cast<const ChartClipRecord*>(r->data), r->target, 0);
      break;
    default: result = 0; break;
  }
  s->mode &= static_cast<uint16_t>(~DWM_REPLAY);
  return result;
}

void DataWinFreeUndoStep(void* data) {
  auto* r = static_cast<DataWinUndoRecord*>(data);
  if (r == nullptr) return;
  // The data goes first, since its kind and address are read from the record.
  FreeData(r->step, r->data);
  MMHeapSBlkFree(r);
}
