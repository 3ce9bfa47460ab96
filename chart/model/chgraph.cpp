// Spreadsheet graphs as charts, through the graph reader's entries.
#include "chart/model/chgraph.h"

namespace {
// One set serves the whole program. ChSetGraphHooks copies the struct over it whole, so a later
// call replaces all three entries, and one left null turns its function off.
ChGraphHooks g_hooks;
}  // namespace

void ChSetGraphHooks(const ChGraphHooks& hooks) { g_hooks = hooks; }

int ChImportWorksheetGraph(ChartRecord* chart, IOFile* file, const char* path, const char* name) {
  if (chart == nullptr || file == nullptr || g_hooks.importFile == nullptr) return 1;
  return g_hooks.importFile(chart, file, path, name != nullptr ? name : "");
}

int16_t ChClipHasGraph() { return g_hooks.canPaste != nullptr && g_hooks.canPaste(TempGlobalHeap()) ? 1 : 0; }

ChartRecord* ChPasteGraph(ChartContext* context) {
  if (context == nullptr || g_hooks.paste == nullptr) return nullptr;
  ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
  if (chart == nullptr) return nullptr;
  // The answer is kept until the database is unlocked, so the chart is unlocked on both paths,
  // before it is destroyed or handed to the caller.
  const int r = g_hooks.paste(TempGlobalHeap(), chart);
  ChDbUnlock(chart->database);
  if (r != 0) {
    ChDestroyChart(chart);
    return nullptr;
  }
  return chart;
}
