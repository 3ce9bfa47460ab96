// File commands and path helpers of the application frame.
#include "files/filecmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "app/err.h"
#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/loadres.h"
#include "app/prefs.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "files/filedlg.h"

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

int FileCmdNameInUse(const char* name) {
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w)) {
    char title[IO_PATH_SIZE];
    GetWindowText(w, title, sizeof title);
    if (std::strcmp(title, name) == 0) return 1;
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
    if (!FileCmdNameInUse(name)) {
      std::snprintf(buffer, IO_PATH_SIZE, "%s", name);
      return 0;
    }
  }
  return 1;
}

int FileCmdCanCloseAll() { return 1; }

void FileCmdCloseAll() {
  if (App().mdiClient != 0) ShowWindow(App().mdiClient, SW_HIDE);
  HWND w;
  while ((w = AppSubsystems().presFirstWindow(App().mdiClient)) != 0) SendMessage(App().mdiClient, WM_MDIDESTROY, w, 0);
}

namespace {

// The native kinds Open and Save As offer.
uint16_t FileCmdTypeList(FileTypeList* list) {
  *list = {};
  struct Row {
    uint16_t extItem, descItem;
    const char *ext, *desc;
  } rows[] = {{250, 251, "PRE", "Presentation (PRE)"},
              {104, 224, "MAS", "Looksheet Set (MAS)"},
              {106, 225, "SYM", "Symbol Library (SYM)"},
              {103, 223, "PRS", "Vexamo for OS/2 (PRS)"}};
  for (int i = 0; i < 4; ++i) {
    const char* ext = LoadResString(APP_STRING_LIST, rows[i].extItem);
    const char* desc = LoadResString(APP_STRING_LIST, rows[i].descItem);
    std::snprintf(list->ext[i], sizeof list->ext[i], "%s", ext != nullptr && ext[0] ? ext : rows[i].ext);
    std::snprintf(list->desc[i], sizeof list->desc[i], "%s", desc != nullptr && desc[0] ? desc : rows[i].desc);
  }
  list->enabled[0] = 1;
  return 4;
}

PresDocFile* WindowFile(HWND w) { return w != 0 && g_pres.windowFile != nullptr ? g_pres.windowFile(w) : nullptr; }
PresInst* WindowPres(HWND w) { return w != 0 && g_pres.presOf != nullptr ? g_pres.presOf(w) : nullptr; }
void SetWindowFile(HWND w, PresDocFile* f) {
  if (g_pres.setWindowFile != nullptr) g_pres.setWindowFile(w, f);
}
int16_t* OpenKind(HWND w) { return w != 0 && g_pres.openKind != nullptr ? g_pres.openKind(w) : nullptr; }
}  // namespace

uint16_t FileCmdBackupPref() { return PrefGetBits(PREF_SAVE_MODE) == 1 ? 1 : 0; }

namespace {

int OpenCount() {
  int n = 0;
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w)) ++n;
  return n;
}

// Writes the presentation through its prepared binding and ends the save: 0,
// or 1 when it was not written (the file on disk is as it was).
int WriteAndEnd(HWND window, PresDocFile* b, const char* path) {
  CmdArgs args;
  args.object = const_cast<char*>(path);
  const int written = CmdExecuteWith(WindowPres(window), 1294, args);
  char title[IO_PATH_SIZE];
  if (ToolSaveEnd(b, written, title) != 0 || !written) return 1;
  SetWindowText(window, title);
  return 0;
}

// Saves a bound window under its own name without asking.
int SaveInPlace(HWND window, PresDocFile* b) {
  if (int e = ToolSaveFile(nullptr, FileCmdBackupPref(), b, nullptr)) return e;
  return WriteAndEnd(window, b, b->path);
}

// Carries out the Save As dialog's answer: 1 the bound file under its name,
// 2 every presentation, 3 the new name. 0, or the error (2 on a cancelled
// replace question).
int FileCmdSaveAnswer(uint16_t answer, HWND window, char* name, const char* oldName, int askReplace) {
  PresDocFile* b = WindowFile(window);
  if (answer == 2) return FileCmdSaveAll();
  if (answer == 1 && b != nullptr) {
    if (askReplace) {
      if (int e = FileDlgSaveReplace(nullptr, b, name)) return e;
    } else if (int e = ToolSaveFile(nullptr, FileCmdBackupPref(), b, nullptr)) {
      return e;
    }
    return WriteAndEnd(window, b, b->path);
  }
  // A new name. A window without a file gets a binding for it, which goes again
  // when the save does not happen; a bound window keeps its file and title
  // until the new one is written whole.
  const bool fresh = b == nullptr;
  if (fresh) {
    if (int e = ToolNewFile(name, &b, nullptr)) return e;
    SetWindowFile(window, b);
  }
  char path[IO_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", name);
  int e = FileDlgSaveReplace(nullptr, b, name);
  if (e == 0) e = WriteAndEnd(window, b, path);
  if (e != 0 && fresh) {
    SetWindowFile(window, nullptr);
    ToolCloseFile(b);
  }
  (void)oldName;
  return e;
}

}  // namespace

int FileCmdCountModified() {
  int n = 0;
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w))
    n += SendMessage(w, WM_PRES_QUERY_CHANGED, 0, 0) != 0;
  return n;
}

int FileCmdOpen(HWND active) {
  FileTypeList types;
  const uint16_t count = FileCmdTypeList(&types);
  int16_t* kept = OpenKind(active);
  uint16_t selected = kept != nullptr && *kept >= 0 && *kept < count ? static_cast<uint16_t>(*kept) : 0;
  uint16_t replace = active != 0 ? static_cast<uint16_t>(PrefGetBool(PREF_FILE_REPLACE)) : 0;
  char path[IO_PATH_SIZE] = "";
  if (FileDlgOpen(count, &types, &selected, &replace, path) != 0) return 1;
  if (kept != nullptr) *kept = static_cast<int16_t>(selected);
  if (active != 0) PrefSetBool(PREF_FILE_REPLACE, replace);
  if (active == 0) replace = 0;
  if (FileCmdCheckOpen(path) != 0 && !replace) {
    ErrShow();
    return ERR_FILE_ALREADY_OPEN;
  }
  ErrClear();
  char title[IO_PATH_SIZE];
  if (!replace) {
    PresDocFile* b = nullptr;
    if (int e = ToolOpenFile(path, &b, 1, title)) {
      ErrShow();
      return e;
    }
    HWND w = AppSubsystems().presCreateWindow(path, title, b, 62, 0);
    if (w == 0) {
      ErrShow();
      return 0;
    }
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    if (ErrCount(0, nullptr, nullptr) > 0) ErrShow();  // what the reading left out as damaged
    return 0;
  }
  // Into the active window. Unsaved changes are saved first when the user says so.
  if (SendMessage(active, WM_PRES_QUERY_CHANGED, 0, 0) != 0) {
    char current[IO_PATH_SIZE];
    ToolFileName(WindowFile(active), current);
    uint16_t answer = 0;
    if (FileDlgCloseQuestion(current, WindowFile(active), &answer) != 0) return FILE_DLG_CANCEL;
    if (answer == 1 && !FileCmdSave(active, 65, 0)) return 1;
  }
  // The new file is bound and read first; the old binding goes only when that
  // succeeded, so a failure keeps the document.
  PresDocFile* b = nullptr;
  if (int e = ToolOpenFile(path, &b, 1, title)) {
    ErrShow();
    return e;
  }
  PresInst* pres = WindowPres(active);
  PresDocFile* old = WindowFile(active);
  SetWindowFile(active, b);
  CmdArgs args;
  args.w2 = 63;
  args.object = path;
  if (pres == nullptr || !CmdExecuteWith(pres, 1293, args)) {
    SetWindowFile(active, old);
    ToolCloseFile(b);
    ErrShow();
    return 1;
  }
  ToolCloseFile(old);
  SetWindowText(active, title);
  if (ErrCount(0, nullptr, nullptr) > 0) ErrShow();  // what the reading left out as damaged
  return 0;
}

int FileCmdSave(HWND active, UINT command, int askReplace) {
  if (WindowPres(active) == nullptr) return 0;
  PresDocFile* b = WindowFile(active);
  char name[IO_PATH_SIZE] = "", oldName[IO_PATH_SIZE] = "";
  const int modified = b != nullptr ? FileCmdCountModified() : 1;
  if (b != nullptr) ToolFileName(b, name);
  std::snprintf(oldName, sizeof oldName, "%s", name);
  const bool askName = command == 66 || b == nullptr;
  for (;;) {
    uint16_t answer = 1;
    if (askName) {
      FileTypeList types;
      const uint16_t count = FileCmdTypeList(&types);
      if (FileDlgSaveAs(static_cast<uint16_t>(OpenCount()), static_cast<uint16_t>(modified), count, &types,
                        WindowFile(active), name, &answer) != 0) {
        ErrClear();
        return 0;
      }
    }
    const int e = FileCmdSaveAnswer(answer, active, name, oldName, askReplace);
    if (e != 0 && ErrCount(0, nullptr, nullptr) > 0) ErrShow();
    if (e == 0) return 1;
    // A name that could not be written (a folder that may not be written or is
    // not there, a read-only file): Save As asks again, with the name typed. A
    // cancelled replace question ends it.
    if (!askName || e == 2 || answer == 2) return 0;
  }
}

int FileCmdSaveAll() {
  for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w)) {
    if (WindowPres(w) == nullptr) {
      DbgReport("filecmd: a presentation window without its record");
      continue;
    }
    PresDocFile* b = WindowFile(w);
    int e;
    if (b != nullptr) {
      e = SaveInPlace(w, b);
    } else {
      FileTypeList types;
      const uint16_t count = FileCmdTypeList(&types);
      char name[IO_PATH_SIZE] = "";
      uint16_t answer = 3;
      // Every window is being saved already: "All files" is not offered again.
      e = FileDlgSaveAs(1, 1, count, &types, nullptr, name, &answer);
      if (e == 0) e = FileCmdSaveAnswer(answer, w, name, "", 1);
    }
    if (e != 0) return e;
  }
  return 0;
}

int FileCmdCloseWindow(HWND window, int ask, uint16_t answer) {
  PresInst* pres = WindowPres(window);
  PresDocFile* b = WindowFile(window);
  auto release = [&] {
    SetWindowFile(window, nullptr);
    ToolCloseFile(b);
  };
  if (pres == nullptr || SendMessage(window, WM_PRES_QUERY_CHANGED, 0, 0) == 0) {
    release();
    return 1;
  }
  char path[IO_PATH_SIZE];
  ToolFileName(b, path);
  if (ask && FileDlgCloseQuestion(path, b, &answer) != 0) return 0;
  if (answer == 4) {
    release();
    return 1;
  }
  // Saved first; a save that fails or is cancelled keeps the window with its changes.
  if (b == nullptr) {
    if (!FileCmdSave(window, 66, 0)) return 0;
    b = WindowFile(window);
  } else if (SaveInPlace(window, b) != 0) {
    ErrShow();
    return 0;
  }
  release();
  return 1;
}

int FileCmdQueryExit() {
  HWND first = AppSubsystems().presFirstWindow(App().mdiClient);
  if (first == 0) return 1;
  uint16_t answer = 4;
  if (FileCmdCountModified() > 0 && FileDlgExitQuestion(&answer) != 0) return 0;
  int all = 1;
  for (HWND w = first; w != 0; w = AppSubsystems().presNextWindow(w))
    if (!FileCmdCloseWindow(w, 0, answer)) all = 0;
  if (all) FileCmdCloseAll();
  return all;
}

uint16_t FileCmdDispatch(HWND, UINT command) {
  uint16_t result = 1;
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
      if (active != 0) SendMessage(active, WM_CLOSE, 0, 0);
      break;
    }
    case 62:  // Open
      if (FileCmdOpen(Frame().activePres) != 0) result = 0;
      break;
    case 65:  // Save
    case 66:  // Save As
      if (Frame().activePres != 0 && FileCmdSave(Frame().activePres, command) == 0) result = 0;
      break;
    case 67: {  // Directory
      char path[IO_PATH_SIZE];
      if (IOGetCurDir(path, 255) == 0 && FileDlgDirectory(path) == 0 && IOSetCurDir(path) != 0) ErrShow();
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
  return result;
}

void FilesJoinApp(AppSubsystemHooks* hooks) {
  hooks->fileCmdDispatch = [](HWND window, UINT command) { FileCmdDispatch(window, command); };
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
