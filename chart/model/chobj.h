// Chart model: the operations the application frame calls at start-up.
#pragma once

#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's chart entries (the join step at start-up).
void ChObjJoinApp(AppSubsystemHooks* hooks);

int ChObjEngineInit();
// Registers the window classes of the chart code; 0 when one fails.
int ChInitClasses();
int ChInitFileViewer(void* globalHeap);
// The open data sheet's window, 0 when none is open.
HWND ChObjDataSheetWindow();
