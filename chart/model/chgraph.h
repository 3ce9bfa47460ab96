// Spreadsheet graphs as charts: a worksheet's graph read from its file, and a
// graph another program put on the clipboard. The graph reader sits with the
// link code above the chart model (it makes the chart's data links); it hands
// its entries over at start-up, and until it has no graph is read.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "chart/model/chart.h"

struct IOFile;

struct ChGraphHooks {
  // 1 when a graph on the clipboard can be pasted.
  int (*canPaste)(MMHeapHandle heap) = nullptr;
  // The clipboard's graph into the chart: 0 on success.
  int (*paste)(MMHeapHandle heap, ChartRecord* chart) = nullptr;
  // The named graph of the open worksheet into the chart (the path is the links'
  // topic): 0 on success, 1 when there is no such graph, -1 without memory.
  int (*importFile)(ChartRecord* chart, IOFile* file, const char* path, const char* name) = nullptr;
};
void ChSetGraphHooks(const ChGraphHooks& hooks);

// The named graph of a worksheet opened as a stream into a new chart: the reader's
// answer (1 when no graph reader is installed).
int ChImportWorksheetGraph(ChartRecord* chart, IOFile* file, const char* path, const char* name);
// Non-zero when the clipboard holds a spreadsheet graph that can be pasted.
int16_t ChClipHasGraph();
// A new chart made from the graph on the clipboard; null when there is none or
// it cannot be read (the chart is destroyed then). The chart's database is unlocked.
ChartRecord* ChPasteGraph(ChartContext* context);
