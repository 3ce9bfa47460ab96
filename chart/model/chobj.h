// Chart model and data sheet: the operations the application frame calls. Until
// the chart subsystem is built there are no chart windows and no data sheet.
#pragma once

#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's chart entries (the join step at start-up).
void ChObjJoinApp(AppSubsystemHooks* hooks);

int ChObjEngineInit();
int ChInitFileViewer(void* globalHeap);
// The open data sheet's window, 0 when none is open.
HWND ChObjDataSheetWindow();
