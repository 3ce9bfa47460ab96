// Chart entries before the chart subsystem: nothing to register, no data sheet.
#include "chart/model/chobj.h"

#include "app/subsys.h"

void ChObjJoinApp(AppSubsystemHooks* hooks) {
  hooks->chObjEngineInit = ChObjEngineInit;
  hooks->chInitFileViewer = ChInitFileViewer;
  hooks->chObjDataSheetWindow = ChObjDataSheetWindow;
}

int ChObjEngineInit() { return 1; }
int ChInitFileViewer(void*) { return 0; }
HWND ChObjDataSheetWindow() { return 0; }
