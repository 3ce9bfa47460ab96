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

int ChObjEngineInit() { return ChInitClasses(); }
// The window classes of the chart code: the data sheet's (the import-data
// viewer, whose classes would come first, is not part of this build).
int ChInitClasses() { return DataWinRegisterClasses(App().instance); }
int ChInitFileViewer(void*) { return 0; }
HWND ChObjDataSheetWindow() { return Frame().dataSheet; }
