// File commands and path helpers, in the form the frame needs before the files
// subsystem reads and writes documents.
#include "files/filecmd.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/loadres.h"
#include "app/subsys.h"
#include "app/tavapp.h"

int ToolOpenFile(const char* path, PresDocFile** file, int mode, char* windowName) {
  *file = nullptr;
  char full[IO_PATH_SIZE];
  if (IOParsePath(path, full) != 0) return ERR_BAD_PATH;
  int dir = 0;
  if (IOCheckPath(full, &dir) != 0 || dir) {
    ErrPush1(ERR_ERROR, ERR_FILE_NOT_FOUND, full);
    return ERR_FILE_NOT_FOUND;
  }
  HFILE h = 0;
  WORD e = DosOpen(full, OF_READ | OF_SHARE_DENY_WRITE, &h);
  if (e != 0) {
    ErrPush(ERR_ERROR, static_cast<uint16_t>(ERR_DOS_BASE + e));
    return ERR_DOS_BASE + e;
  }
  auto* f = new PresDocFile{};
  f->handle = h;
  std::snprintf(f->path, sizeof f->path, "%s", full);
  *file = f;
  if (windowName) {
    const char* base = std::strrchr(full, '\\');
    std::snprintf(windowName, IO_PATH_SIZE, "%s", base ? base + 1 : full);
  }
  return 0;
}

void ToolCloseFile(PresDocFile* file) {
  if (file == nullptr) return;
  DosClose(file->handle);
  delete file;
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
  // Presentations hold nothing that can be saved yet, so every one may close.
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
  hooks->ioChangeExt = IOChangeExt;
  hooks->ioAppendPath = IOAppendPath;
  hooks->ioSplitPath = IOSplitPath;
  hooks->ioCheckPath = IOCheckPath;
}
