// The date fill in the data sheet: where it may fill, and the paste of its dates
// down the cursor's column or across the head row.
#include "chart/model/datacell.h"
#include "chart/model/datefill.h"

namespace {

bool Titles(const DataSheetState* s) { return (s->mode & DWM_TITLES) != 0; }
int CursorPane(const DataSheetState* s) { return Titles(s) ? DATAWIN_PANE_TITLES : s->currentPane; }

}  // namespace

int DataWinCanDateFill(DataSheetState* s) {
  if (CursorPane(s) != DATAWIN_PANE_CELLS) return 1;
  // Among the data cells only the text cells of paired columns take dates.
  if (!(s->layoutFlags & DWL_PAIRED)) return 0;
  DataWinAddress a{};
  return DataWinCellAddress(s, DATAWIN_PANE_CELLS, DataWinCursor(s), &a) == DWA_TEXT ? 1 : 0;
}

void DataWinPasteDates(DataSheetState* s, ChartDatabase* dates) {
  if (dates == nullptr) return;
  const int count = ChDbSetLength(dates, 1);
  ChartClipRecord* record = count > 0 ? ChClipRecordAlloc() : nullptr;
  if (record == nullptr) {
    ChDbDestroy(dates);
    return;
  }
  record->firstColumn = 1;
  record->firstRow = 0;
  record->ownsDatabase = 1;
  if (CursorPane(s) == DATAWIN_PANE_HEADS) {
    // Across the head row: date k goes to column k + 1.
    ChartDatabase* across = nullptr;
    bool ok = ChDbCreate(2048, &across, nullptr) != 0;
    if (ok) {
      ChDbLock(across);
      ChDbLock(dates);
      char text[64];
      for (int k = 0; k < count && ok; ++k)
        ok = ChDbAddSet(across, static_cast<uint16_t>(k + 1), CHDB_CELL, 1, 0) &&
             ChDbPutCellString(across, static_cast<uint16_t>(k + 1), 0,
                               ChDbGetCellText(dates, 1, k, text, sizeof text));
      ChDbUnlock(dates);
      ChDbUnlock(across);
    }
    ChDbDestroy(dates);
    if (!ok) {
      ChDbDestroy(across);
      ChClipRecordFree(record);
      return;
    }
    record->database = across;
    record->endColumn = static_cast<int16_t>(1 + count);
    record->endRow = 1;
  } else {
    record->database = dates;
    record->endColumn = 2;
    record->endRow = static_cast<int16_t>(count);
  }
  s->pendingPaste = record;
  DataWinClipCommand(s->chart, CH_CLIP_PASTE);
  s->pendingPaste = nullptr;
  ChClipRecordFree(record);
}

int DataWinDateFill(DataSheetState* s) {
  if (s == nullptr) return 0;
  if (!DataWinCanDateFill(s)) {
    MessageBeep(0);
    MessageBeep(0);
    return 0;
  }
  const int limit = CursorPane(s) == DATAWIN_PANE_HEADS ? s->sheetColumns : s->rowLimit;
  ChartDatabase* dates = DateFillRun(s->chart, limit > 0 ? limit : 1);
  if (dates == nullptr) return 0;
  DataWinPasteDates(s, dates);
  return 1;
}
