// Presentation documents and views: the operations the application frame calls.
// Until the presentation subsystem is built, a presentation is an empty document
// window of class "VXWMdiPres" with its title and no pages.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int PRES_CREATE_NEW = 61;
inline constexpr int PRES_CREATE_OPENED = 62;

struct PresDocFile;  // an opened document file (files/filecmd.h)
struct UndoState;    // the undo ring and change counts (app/cmd.h)
struct UserSetupRec; // the presentation's user setup (app/prefs.h)
struct AppSubsystemHooks;  // app/subsys.h

// The presentation record: what the frame and its services read today.
struct PresInst {
  HWND window = 0;
  int16_t viewMode = 0;     // 0 page view, 1 outliner, 2 sorter
  int16_t tool = 0;         // 0 the pointer tool
  int16_t textEditing = 0;  // text-editing state
  PresDocFile* fileptr = nullptr;
  UndoState* undo = nullptr;  // from UndoInit at creation to UndoTerm at destruction
  void* heaps = nullptr;      // the presentation's named heaps (PresHeapsCreate)
  UserSetupRec* userSetup = nullptr;  // made from the preferences at creation
  int16_t prerelease[50] = {};        // the Prerelease Options words
  char path[256] = {};
};

LRESULT PRESWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedures of the presentation's inner windows, registered at start-up.
LRESULT DRAWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TOOLBOXWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SORTERWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OTLWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OTLEDITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MASTERSAMPLEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SSWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The new presentation window, or 0 when it could not be made (nothing is left).
HWND PresCreateWindow(const char* path, const char* title, PresDocFile* file, int kind, int startup);
PresInst* PresFromWindow(HWND window);
void PresSetTextEditMode(PresInst* pres, int on);
HWND PresFirstWindow(HWND mdiClient);
HWND PresNextWindow(HWND window);

int PrtInit();
void PrtPrintAllAndExit(PresInst* pres);
void PrtPrinterSetupCmd(PresInst* pres, int flag);

// Message of a command that no handler takes yet ("Command %d not implemented.").
inline constexpr uint16_t ERR_CMD_NOT_IMPLEMENTED = 9990;
void PresReportNotImplemented(UINT command);

// Installs the presentation's menu-command and undo-page entries in the command
// dispatcher's seams (start-up, before the first presentation is made).
void PresInstallHooks();
// Fills the frame's entries of presentations and printing (the join step at start-up).
void PresJoinApp(AppSubsystemHooks* hooks);

// Test support: forgets every presentation.
void PresResetForTest();
