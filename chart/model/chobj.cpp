// The chart entries the application frame calls at start-up.
#include "chart/model/chobj.h"

#include "app/subsys.h"

void ChObjJoinApp(AppSubsystemHooks* hooks) {
  hooks->chObjEngineInit = ChObjEngineInit;
  hooks->chInitFileViewer = ChInitFileViewer;
  hooks->chObjDataSheetWindow = ChObjDataSheetWindow;
}

// The chart code registers the window classes of its data sheet and import
// viewer here; this build has neither, so there is nothing to register.
int ChObjEngineInit() { return 1; }
int ChInitFileViewer(void*) { return 0; }
HWND ChObjDataSheetWindow() { return 0; }
