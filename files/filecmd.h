// The File menu's commands on whole documents: New, Open, Close, Save, Save As,
// Save All, Directory, Network Options and Exit, the questions asked before a
// window closes and before the program ends, and the path helpers the
// application frame calls.
#pragma once

#include <cstdint>

#include "files/iofile.h"
#include "files/tool.h"
#include "win/windows.h"

struct PresInst;

inline constexpr uint16_t ERR_FILE_ALREADY_OPEN = 9596;  // "File %s is already open."

// What the file commands need of presentations. The presentation subsystem
// fills it at start-up; files/ does not link presentations itself.
struct FilesPresEntries {
  // The binding of a presentation window, null when it has none.
  PresDocFile* (*windowFile)(HWND window) = nullptr;
  // The presentation of a window, null for any other window.
  PresInst* (*presOf)(HWND window) = nullptr;
  // Gives a presentation window its binding (null: none).
  void (*setWindowFile)(HWND window, PresDocFile* file) = nullptr;
  // The type last chosen in File Open for a presentation window, null for none.
  int16_t* (*openKind)(HWND window) = nullptr;
};
void FilesSetPresEntries(const FilesPresEntries& entries);
const FilesPresEntries& FilesPres();

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's entries of the File commands and paths (the join step at start-up).
void FilesJoinApp(AppSubsystemHooks* hooks);

// 1 when a presentation window has exactly this title.
int FileCmdNameInUse(const char* name);

// Runs a File command; 0 when Open or Save failed or was cancelled, else 1.
uint16_t FileCmdDispatch(HWND window, UINT command);
int FileCmdQueryExit();
int FileCmdCanCloseAll();
void FileCmdCloseAll();
int FileCmdNewWindowName(const char* base, char* buffer);
// 9596 (pushed) when a presentation window already shows a file of this name
// (the name without its folder, compared without regard to case), else 0.
int FileCmdCheckOpen(const char* path);
// File Open: dialog 16, then a new window (or, with "Replace current file", the active one).
int FileCmdOpen(HWND active);
// File Save (65) and Save As (66) of a presentation window; 1 when the file was
// written. askReplace 0 writes over the bound file without the replace question.
int FileCmdSave(HWND active, UINT command, int askReplace = 1);
// Saves every presentation window: bound ones in place, unbound ones under a
// name asked for each; 0, or the first failure or cancel.
int FileCmdSaveAll();
// The number of presentation windows with unsaved changes.
int FileCmdCountModified();
// 1 when the Save preference asks for a backup copy of the file being replaced.
uint16_t FileCmdBackupPref();
// Before a presentation window closes: asks (ask 1) or takes the answer given
// (1 or 2 save, 4 discard), saves when asked to, releases the binding; 1 when
// the window may close.
int FileCmdCloseWindow(HWND window, int ask, uint16_t answer);
