// File commands and path helpers of the application frame.
#include "files/filecmd.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/loadres.h"
#include "app/subsys.h"
#include "app/tavapp.h"

namespace {

FilesPresEntries g_pres;

}  // namespace

void FilesSetPresEntries(const FilesPresEntries& entries) { g_pres = entries; }
const FilesPresEntries& FilesPres() { return g_pres; }

int FileCmdCheckOpen(const char* path) {
  if (g_pres.windowFile == nullptr) return 0;
  char name[IO_PATH_SIZE];
  IOSplitName(path, nullptr, name);
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w)) {
    const PresDocFile* b = g_pres.windowFile(w);
    if (b == nullptr) continue;
    char other[IO_PATH_SIZE];
    IOSplitName(b->path, nullptr, other);
    if (IOCompareNames(name, other) == 0) {
      ErrPush1(ERR_ERROR, ERR_FILE_ALREADY_OPEN, name);
      return ERR_FILE_ALREADY_OPEN;
    }
  }
  return 0;
}

int FileCmdNewWindowName(const char* base, char* buffer) {
  // The base name when no presentation carries it, else "base:2", "base:3" ...
  for (int n = 1; n < 1000; ++n) {
    char name[IO_PATH_SIZE];
    if (n == 1) std::snprintf(name, sizeof name, "%s", base);
    else std::snprintf(name, sizeof name, "%s:%d", base, n);
    bool used = false;
    for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0 && !used; w = AppSubsystems().presNextWindow(w)) {
      char title[IO_PATH_SIZE];
      GetWindowText(w, title, sizeof title);
      used = lstrcmpi(title, name) == 0;
    }
    if (!used) {
      std::snprintf(buffer, IO_PATH_SIZE, "%s", name);
      return 0;
    }
  }
  return 1;
}

int FileCmdCanCloseAll() { return 1; }

void FileCmdCloseAll() {
  HWND w;
  while ((w = AppSubsystems().presFirstWindow(App().mdiClient)) != 0) SendMessage(App().mdiClient, WM_MDIDESTROY, w, 0);
}

int FileCmdQueryExit() {
  FileCmdCloseAll();
  return 1;
}

void FileCmdDispatch(HWND window, UINT command) {
  switch (command) {
    case 61: {  // New
      char name[IO_PATH_SIZE];
      const char* untitled = LoadResString(APP_STRING_LIST, APP_STR_UNTITLED);
      if (untitled == nullptr) untitled = "Untitled";
      if (FileCmdNewWindowName(untitled, name) == 0) AppSubsystems().presCreateWindow("", name, nullptr, 61, 0);
      break;
    }
    case 64: {  // Close
      HWND active = Frame().activePres;
      if (active != 0) SendMessage(App().mdiClient, WM_MDIDESTROY, active, 0);
      break;
    }
    case 76:  // Exit
      if (App().frame != 0) PostMessage(App().frame, WM_CLOSE, 0, 0);
      break;
    default:
      AppReportNotImplemented(command);
      break;
  }
}

void FilesJoinApp(AppSubsystemHooks* hooks) {
  hooks->fileCmdDispatch = FileCmdDispatch;
  hooks->fileCmdQueryExit = FileCmdQueryExit;
  hooks->fileCmdNewWindowName = FileCmdNewWindowName;
  hooks->toolOpenFile = ToolOpenFile;
  hooks->ioParsePath = IOParsePath;
  hooks->ioSetCurDir = IOSetCurDir;
  hooks->ioChangeExt = [](const char* name, const char* ext, char* out, int force) {
    IOChangeExt(name, ext, out, force);
  };
  hooks->ioAppendPath = [](char* directory, const char* name) { IOAppendPath(directory, name); };
  hooks->ioSplitPath = IOSplitPath;
  hooks->ioCheckPath = IOCheckPath;
}
