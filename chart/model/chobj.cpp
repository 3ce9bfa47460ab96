// The chart entries the application frame calls at start-up.
#include "chart/model/chobj.h"

#include "app/subsys.h"
#include "app/tavapp.h"
#include "chart/model/datawin.h"

void ChObjJoinApp(AppSubsystemHooks* hooks) {
  hooks->chObjEngineInit = ChObjEngineInit;
  hooks->chInitFileViewer = ChInitFileViewer;
  hooks->chObjDataSheetWindow = ChObjDataSheetWindow;
}

namespace {
ChFileViewerHooks g_viewer{};
}  // namespace

void ChSetFileViewerHooks(const ChFileViewerHooks* hooks) { g_viewer = hooks ? *hooks : ChFileViewerHooks{}; }

int ChObjEngineInit() { return ChInitClasses(); }
// The window classes of the chart code: the data sheet's. The import-data
// viewer registers its own classes with its state (ChInitFileViewer).
int ChInitClasses() { return DataWinRegisterClasses(App().instance); }
// The import-data viewer's classes and state, when the viewer is there.
int ChInitFileViewer(void* globalHeap) { return g_viewer.init ? g_viewer.init(globalHeap) : 0; }
int ChOpenImportViewer(HWND owner) { return g_viewer.show ? g_viewer.show(owner) : 0; }
int ChOpenImportViewerForChart(ChartRecord* chart) { return g_viewer.showForChart ? g_viewer.showForChart(chart) : 0; }
int ChOpenImportViewerOnLink(ChartRecord* chart, const char* fileName, const char* rangeText) {
  if (g_viewer.showLinkRange == nullptr) return 0;
  const DataSheetState* sheet = DataWinStateOfChart(chart);
  return g_viewer.showLinkRange(sheet && sheet->chart == chart ? sheet->mainWindow : 0, fileName, rangeText);
}
void ChResetImportViewer() {
  if (g_viewer.reset) g_viewer.reset();
}
HWND ChObjDataSheetWindow() { return Frame().dataSheet; }
