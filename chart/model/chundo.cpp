// Chart undo: records, kinds, snapshots and restores.
#include "chart/model/chundo.h"

#include <initializer_list>
#include <vector>

#include "chart/model/datawin.h"
#include "win/windows.h"

namespace {

using Undo = int (*)(ChartRecord* chart, void* data);
using Free = void (*)(ChartContext* context, void* data);

void Redraw(ChartRecord* chart) {
  ChFlagRebuild(chart);
  ChRedrawIfNeeded(chart);
}

// Copies the saved sets back over the chart's own and redraws only if that worked. The snapshot is
// not used up: it stays in the undo data until FreeSnapshot destroys it.
int UndoSnapshot(ChartRecord* chart, void* data) {
  if (!ChDbCopyAll(static_cast<ChartDatabase*>(data), chart->database)) return 0;
  Redraw(chart);
  return 1;
}
void FreeSnapshot(ChartContext*, void* data) { ChDbDestroy(static_cast<ChartDatabase*>(data)); }

// The sets are copied before the type is changed, so when the copy fails the chart keeps its
// present type.
int UndoSnapshotType(ChartRecord* chart, void* data) {
  auto* d = static_cast<ChUndoSnapshotType*>(data);
  if (!ChDbCopyAll(d->snapshot, chart->database)) return 0;
  ChSetType(chart, d->type);
  Redraw(chart);
  return 1;
}
// The snapshot pointer is read from the block, so the database has to go before the block itself.
// The block must come from the allocator that MMHeapSBlkFree serves.
void FreeSnapshotType(ChartContext*, void* data) {
  auto* d = static_cast<ChUndoSnapshotType*>(data);
  ChDbDestroy(d->snapshot);
  MMHeapSBlkFree(d);
}

// Here `data` is not a pointer: its low 16 bits are the chart type itself. That is why this kind
// is paired with FreeNothing.
int UndoType(ChartRecord* chart, void* data) {
  ChSetType(chart, static_cast<int>(reinterpret_cast<uintptr_t>(data) & 0xFFFF));
  Redraw(chart);
  return 1;
}
void FreeNothing(ChartContext*, void*) {}

// The data-sheet steps replay on the chart's open sheet.
int UndoSheet(ChartRecord* chart, void* data) { return DataWinUndoStep(chart, data); }
void FreeSheet(ChartContext*, void* data) { DataWinFreeUndoStep(data); }

// Ties a kind to the pair of handlers that understand its `data`. The two must agree on what
// `data` points to, and a new kind needs a row in kKinds before ChUndoApply or ChUndoFree will act
// on it.
struct KindRow {
  Undo undo;
  Free free;
  uint16_t kind;
};
constexpr KindRow kKinds[] = {
    {nullptr, nullptr, 0},
    {UndoSnapshot, FreeSnapshot, CH_UNDO_SNAPSHOT},
    {UndoSnapshotType, FreeSnapshotType, CH_UNDO_SNAPSHOT_TYPE},
    {UndoType, FreeNothing, CH_UNDO_TYPE},
    {UndoSheet, FreeSheet, CH_UNDO_SHEET},
};

// Kind 0 has a row without handlers. The test of `undo` makes it give null like an unknown kind,
// so callers need just one check.
const KindRow* ChUndoKindRow(uint16_t kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind && r.undo) return &r;
  return nullptr;
}

// The sets each dialog's snapshot copies, by the dialog's key.
struct SnapshotRow {
  // Several dialogs can share a row: keys 269, 305 and 272 save the same four sets of class 4.
  std::vector<int> keys;
  std::vector<uint16_t> sets;
};
uint16_t S(int cls, int offset) { return ChSetId(cls, offset); }
// Each key stands in a single row. ChUndoRestore can bring back only what was copied, so a dialog
// that begins to change another set needs that set added to its row.
const std::vector<SnapshotRow>& SnapshotTable() {
  static const std::vector<SnapshotRow> rows = {
      {{256}, {S(0, 80), S(0, 81), S(0, 82), S(0, 83), S(0, 84), S(0, 62), S(0, 63), S(0, 64), S(0, 65), S(0, 66),
               S(0, 67), S(0, 68), S(0, 69), S(0, 88), S(0, 89), S(0, 90), S(0, 70), S(1, 90), S(0, 57), S(0, 58),
               S(0, 59), S(0, 60), S(0, 61)}},
      {{265, 266, 267, 268}, {S(0, 67), S(0, 68), S(0, 80), S(0, 89)}},
      {{269, 305, 272}, {S(4, 88), S(4, 89), S(4, 71), S(4, 80)}},
      {{270}, {S(7, 89), S(7, 88), S(7, 71), S(7, 80)}},
      {{271}, {S(0, 89), S(7, 88), S(7, 89), S(7, 71), S(7, 80)}},
      {{275, 308}, {S(5, 80), S(5, 71), S(5, 90), S(5, 88)}},
      {{303, 307}, {S(6, 80), S(6, 71), S(6, 90), S(6, 88)}},
      {{276}, {S(9, 80), S(9, 62), S(9, 67), S(9, 68), S(9, 88)}},
      {{279}, {S(0, 89), S(4, 71), S(4, 80), S(6, 71), S(6, 80)}},
      {{280, 302, 286}, {S(2, 80), S(2, 89), S(2, 71), S(2, 88), S(3, 80), S(3, 89), S(3, 71), S(3, 88)}},
      {{285}, {S(9, 80), S(9, 62), S(9, 67), S(9, 68), S(9, 88), S(9, 89)}},
      {{294, 295}, {S(8, 68), S(8, 88), S(8, 80), S(8, 67), S(8, 90)}},
      {{289, 281}, {S(6, 80), S(6, 71), S(4, 71), S(4, 89), S(0, 89), S(0, 80), S(0, 71), S(0, 88), S(9, 80), S(9, 62),
                    S(9, 67), S(9, 68), S(8, 68), S(8, 80), S(8, 67), S(8, 90), S(0, 90)}},
      {{282, 288}, {S(0, 80), S(0, 71), S(0, 88), S(0, 90)}},
      {{283}, {S(6, 80), S(6, 71), S(4, 71), S(4, 89)}},
      {{284}, {S(9, 80), S(9, 62), S(9, 67), S(9, 68), S(9, 88), S(9, 89), S(0, 89)}},
      {{277}, {S(1, 90), S(1, 1), S(1, 2), S(1, 3), S(5, 90), S(5, 1), S(5, 2), S(5, 3)}},
      {{278}, {S(1, 90), S(1, 1), S(1, 2), S(1, 3)}},
      {{273}, {S(0, 255), S(4, 89), S(4, 71), S(4, 80), S(7, 71), S(7, 80), S(5, 71), S(5, 80), S(6, 71), S(6, 80),
               S(2, 71), S(2, 80), S(3, 71), S(3, 80), S(0, 71), S(0, 80)}},
      {{296, 304}, {S(0, 89)}},
      {{293}, {S(0, 88), S(0, 89), S(0, 90), S(0, 70), S(4, 88), S(4, 89), S(8, 88), S(8, 90), S(1, 90), S(7, 88),
               S(0, 68), S(0, 69), S(9, 62), S(9, 68), S(9, 89)}},
  };
  return rows;
}

}  // namespace

// Hands `data` on to the presentation window. Without a chart or context nothing is sent and
// `data` is left as it was, still the caller's.
void ChRecordUndo(ChartRecord* chart, uint16_t kind, void* data, uint16_t stringId) {
  if (chart == nullptr || chart->context == nullptr) return;
  ChartUndoRecord record{kind, stringId, data, chart, chart->group};
  // The record is on the stack. SendMessage returns after the window has handled the message, so
  // the pointer is valid during the call, but the receiver must copy the record to keep it.
  SendMessage(chart->context->presWindow, WM_CHART_UNDO, 0, reinterpret_cast<LPARAM>(&record));
}

// Looks up the handler and runs it with the chart's database locked. `data` is not released here;
// that is left to a separate ChUndoFree call with the same kind.
int ChUndoApply(ChartRecord* chart, uint16_t kind, void* data) {
  const KindRow* row = ChUndoKindRow(kind);
  if (row == nullptr || chart == nullptr) return 0;
  ChDbLock(chart->database);
  const int result = row->undo(chart, data);
  ChDbUnlock(chart->database);
  return result;
}

void ChUndoFree(ChartContext* context, uint16_t kind, void* data) {
  if (const KindRow* row = ChUndoKindRow(kind)) row->free(context, data);
}

// On success the caller owns the snapshot and ends it with ChUndoRestore, or passes it on as undo
// data. `*out` is cleared first and set only at the end, so a failed call leaves it null.
int ChUndoSnapshot(ChartRecord* chart, ChartDatabase** out, int key) {
  *out = nullptr;
  ChartDatabase* snapshot = nullptr;
  if (chart == nullptr || !ChDbCreate(1024, &snapshot, nullptr)) return 0;
  ChDbLock(snapshot);
  const auto& rows = SnapshotTable();
  const SnapshotRow* found = nullptr;
  // The outer loop stops at the first row that holds the key. An unknown key leaves `found` null,
  // and the new database is destroyed again below.
  for (auto it = rows.rbegin(); it != rows.rend() && !found; ++it)
    for (int k : it->keys)
      if (k == key) found = &*it;
  bool ok = found != nullptr;
  // Each set is saved under the id it has in the chart, which lets a later ChDbCopyAll put it back
  // in the right place. The first failed copy ends the loop.
  if (ok)
    for (auto it = found->sets.rbegin(); it != found->sets.rend() && ok; ++it)
      ok = ChDbCopySet(chart->database, *it, snapshot, *it) != 0;
  if (!ok) {
    ChDbDestroy(snapshot);
    return 0;
  }
  ChDbUnlock(snapshot);
  *out = snapshot;
  return 1;
}

// Uses up the snapshot: it is destroyed even when there is no chart to copy to, so the caller must
// not use or free it afterwards. Unlike UndoSnapshot, this does not redraw the chart.
void ChUndoRestore(ChartRecord* chart, ChartDatabase* snapshot) {
  if (snapshot == nullptr) return;
  ChDbLock(snapshot);
  if (chart) ChDbCopyAll(snapshot, chart->database);
  ChDbDestroy(snapshot);
}
