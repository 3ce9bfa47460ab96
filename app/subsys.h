// The entries of the subsystems above the frame (presentations, files, charts,
// links, editing, the drawing layer's debug settings) that start-up, the frame
// and the icon host call. The frame's library does not link those subsystems:
// each one fills its entries in this table at start-up (the program's join step,
// before WinMain); until it does, an entry gives the answer of a program without
// that subsystem.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresDocFile;
struct PresInst;

struct MMHeap;

struct AppSubsystemHooks {
  // Window procedures of the classes registered at start-up.
  WNDPROC presWndProc;
  WNDPROC drawWndProc;
  WNDPROC toolboxWndProc;
  WNDPROC sorterWndProc;
  WNDPROC otlWndProc;
  WNDPROC otlEditWndProc;
  WNDPROC masterSampleProc;
  WNDPROC ssWndProc;
  // Links: the DDE server.
  int (*tlmServInit)(HINSTANCE instance, int a, int b);
  LRESULT (*tlmServInitiate)(HWND mdiClient, WPARAM wParam, LPARAM lParam);
  void (*tlmServFlushAll)(HWND mdiClient);
  // Editing: the text ruler's class.
  int (*trRegisterClass)(HINSTANCE instance);
  // Charts.
  int (*chObjEngineInit)();
  int (*chInitFileViewer)(void* globalHeap);
  HWND (*chObjDataSheetWindow)();
  // Presentations and printing.
  int (*prtInit)();
  void (*prtPrinterSetupCmd)(PresInst* pres, int flag);
  HWND (*presCreateWindow)(const char* path, const char* title, PresDocFile* file, int kind, int startup);
  HWND (*presFirstWindow)(HWND mdiClient);
  HWND (*presNextWindow)(HWND window);
  // Files and paths.
  void (*fileCmdDispatch)(HWND window, UINT command);
  int (*fileCmdQueryExit)();
  int (*fileCmdNewWindowName)(const char* base, char* buffer);
  int (*toolOpenFile)(const char* path, PresDocFile** file, int mode, char* windowName);
  int (*ioParsePath)(const char* text, char* out);
  int (*ioSetCurDir)(const char* path);
  void (*ioChangeExt)(const char* name, const char* ext, char* out, int force);
  void (*ioAppendPath)(char* directory, const char* name);
  int (*ioSplitPath)(const char* path, char* directory, char* name);
  // 0 when the path names an existing directory or file; isDirectory tells which.
  int (*ioCheckPath)(const char* path, int* isDirectory);
  // Text: the font manager's display face list; 0 when no scalable face is there.
  uint16_t (*fmInit)(HINSTANCE instance, MMHeap* heap, HDC screen);
};

// Pushes "Command %d not implemented." for a command no subsystem takes yet.
void AppReportNotImplemented(UINT command);

// Installs the hooks (copied; a null entry keeps its fallback). Null restores every fallback.
void AppSubsystemsInstall(const AppSubsystemHooks* hooks);
const AppSubsystemHooks& AppSubsystems();
