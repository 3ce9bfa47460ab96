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

// The import-data viewer, which builds above the chart code and installs itself
// here at start-up; until it does, nothing opens.
struct ChartRecord;
struct ChFileViewerHooks {
  int (*init)(void* globalHeap);
  int (*show)(HWND owner);
  int (*showForChart)(ChartRecord* chart);
  void (*reset)();
  int (*showLinkRange)(HWND sheet, const char* fileName, const char* rangeText);
};
void ChSetFileViewerHooks(const ChFileViewerHooks* hooks);
// A plain import (F6 with no data sheet open); 0 or the error.
int ChOpenImportViewer(HWND owner);
// The viewer in link mode for the chart's data sheet (its Import button).
int ChOpenImportViewerForChart(ChartRecord* chart);
// The viewer in link mode on a file link's file and range, for the chart's data sheet.
int ChOpenImportViewerOnLink(ChartRecord* chart, const char* fileName, const char* rangeText);
// Forgets the viewer's file and range (a new chart from the gallery).
void ChResetImportViewer();
// The open data sheet's window, 0 when none is open.
HWND ChObjDataSheetWindow();
