// File commands and path helpers of the application frame.
#include "files/filecmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/err.h"
#include "app/cmd.h"
#include "app/loadres.h"
#include "app/prefs.h"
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
  buffer[0] = 0;
  // A base ending in a number counts on from it; any other gets 1, 2, 3 ... after
  // its first 8 characters. The base itself is never the result.
  const size_t length = std::strlen(base);
  size_t digits = length;
  while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9' && length - digits < 9) --digits;
  unsigned long number = digits < length ? std::strtoul(base + digits, nullptr, 10) : 0;
  char stem[IO_PATH_SIZE];
  if (number != 0) {
    std::snprintf(stem, sizeof stem, "%.*s", static_cast<int>(digits), base);
  } else {
    std::snprintf(stem, sizeof stem, "%.8s", base);
  }
  for (unsigned long n = number + 1; n < number + 10000; ++n) {
    char name[IO_PATH_SIZE];
    std::snprintf(name, sizeof name, "%s%lu", stem, n);
    bool used = false;
    for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0 && !used;
         w = AppSubsystems().presNextWindow(w)) {
      char title[IO_PATH_SIZE];
      GetWindowText(w, title, sizeof title);
      used = std::strcmp(title, name) == 0;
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
    case 65:  // Save: the bound file in place, through a temporary file
    case 66: {
      HWND active = Frame().activePres;
      PresInst* pres = active != 0 && g_pres.presOf != nullptr ? g_pres.presOf(active) : nullptr;
      PresDocFile* b = active != 0 && g_pres.windowFile != nullptr ? g_pres.windowFile(active) : nullptr;
      if (pres == nullptr) break;
      if (b == nullptr || command == 66) {  // needs the Save As dialog
        AppReportNotImplemented(command);
        break;
      }
      char title[IO_PATH_SIZE];
      if (ToolSaveFile(nullptr, PrefGetInt(PREF_SAVE_MODE) == 1 ? 1 : 0, b, title) != 0) break;
      const int written = CmdExecute(pres, 1294, 0, 0, 0, 0);
      if (ToolSaveEnd(b, written, title) == 0 && written) SetWindowText(active, title);
      break;
    }
    case 68: {  // Network Options
      HWND active = Frame().activePres;
      PresDocFile* b = active != 0 && g_pres.windowFile != nullptr ? g_pres.windowFile(active) : nullptr;
      if (b == nullptr) break;
      if (ToolNetworkOptions(b, App().frame)) {
        char title[IO_PATH_SIZE];
        ToolDisplayName(b, title);
        SetWindowText(active, title);
      }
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
