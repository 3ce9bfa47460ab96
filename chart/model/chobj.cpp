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

// The chart code registers the window classes of its data sheet here (the
// import-data viewer is not part of this build).
int ChObjEngineInit() { return DataWinRegisterClasses(App().instance); }
int ChInitFileViewer(void*) { return 0; }
HWND ChObjDataSheetWindow() { return Frame().dataSheet; }
