// Chart undo: the undo record a chart change sends to its presentation window,
// the four kinds of undo data with their undo and free handlers, and the
// snapshots of attribute sets that dialogs take before they change anything.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"

struct ChartUndoRecord {
  uint16_t kind;      // 1 snapshot, 2 snapshot and type, 3 type, 4 data-sheet step
  uint16_t stringId;  // the action's name
  void* data;
  ChartRecord* chart;
  OogsObject* group;
};

inline constexpr uint16_t CH_UNDO_SNAPSHOT = 1, CH_UNDO_SNAPSHOT_TYPE = 2, CH_UNDO_TYPE = 3, CH_UNDO_SHEET = 4;

// The data of kind 2.
struct ChUndoSnapshotType {
  ChartDatabase* snapshot;
  uint16_t type;
};

void ChRecordUndo(ChartRecord* chart, uint16_t kind, void* data, uint16_t stringId);
int ChUndoApply(ChartRecord* chart, uint16_t kind, void* data);
void ChUndoFree(ChartContext* context, uint16_t kind, void* data);
// A database holding the chart's sets of the dialog `key`; false (and no
// snapshot) when the key is unknown or a copy fails.
int ChUndoSnapshot(ChartRecord* chart, ChartDatabase** out, int key);
void ChUndoRestore(ChartRecord* chart, ChartDatabase* snapshot);
