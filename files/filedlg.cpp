// File Open, File Save As and the replace question.
#include "files/filedlg.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "files/tool.h"

namespace {

constexpr uint16_t kDlgOpen = 16, kDlgSaveAs = 21, kDlgReplace = 20, kDlgDirectory = 24;
constexpr int kName = 204, kFiles = 214, kDirs = 224, kTypes = 398, kReplaceBox = 399;
constexpr int kAllFiles = 364, kCurrentOnly = 374;
constexpr int kReplace = 244, kBackup = 254, kReplacePath = 224;

struct FileDlgData {
  int save = 0;       // Save As: any new name is taken
  int directory = 0;  // File Directory: a folder is the answer
  uint16_t replaceFile = 0;
  FileTypeList types{};
  uint16_t typeCount = 0, selected = 0;
  char name[IO_PATH_SIZE] = "";
  char dir[IO_PATH_SIZE] = "";
  char startDir[IO_PATH_SIZE] = "";
};

const char* Ext(const FileDlgData* d) { return d->typeCount > 0 ? d->types.ext[d->selected] : "*"; }

// Lists the folders and the files of the chosen type in the shown folder.
void Refresh(HWND dialog, FileDlgData* d) {
  if (IOSetCurDir(d->dir) != 0) {
    ErrClear();
    return;
  }
  char pattern[IO_PATH_SIZE];
  std::snprintf(pattern, sizeof pattern, "*.*");
  DlgDirList(dialog, pattern, kDirs, 0, DDL_DIRECTORY | DDL_EXCLUSIVE);
  std::snprintf(pattern, sizeof pattern, "*.%s", Ext(d));
  if (GetDlgItem(dialog, kFiles) != 0) DlgDirList(dialog, pattern, kFiles, 0, DDL_READWRITE | DDL_READONLY);
  std::snprintf(d->name, sizeof d->name, "%s", d->dir);
  if (!d->save && !d->directory) IOAppendPath(d->name, pattern);
  SetDlgItemText(dialog, kName, d->save ? "" : d->name);
}

bool EnterDirectory(HWND dialog, FileDlgData* d, const char* text) {
  char full[IO_PATH_SIZE];
  int isDir = 0;
  if (IOParsePath(text, full) != 0 || IOCheckPath(full, &isDir) != 0 || !isDir) {
    ErrClear();
    return false;
  }
  std::snprintf(d->dir, sizeof d->dir, "%s", full);
  Refresh(dialog, d);
  return true;
}

// OK on the name field: 1 when `name` holds the chosen file.
int Evaluate(HWND dialog, FileDlgData* d) {
  char text[IO_PATH_SIZE];
  GetDlgItemText(dialog, kName, text, sizeof text);
  if (d->directory) {
    // A folder typed or shown is the answer; anything else is refused.
    if (text[0] != 0 && IOCompareNames(text, d->dir) != 0 && !EnterDirectory(dialog, d, text)) {
      ErrPush1(ERR_ERROR, 9593, text);  // "Cannot find directory %s"
      ErrShow();
      return 0;
    }
    std::snprintf(d->name, sizeof d->name, "%s", d->dir);
    return 1;
  }
  if (text[0] == 0 || IOCompareNames(text, d->name) == 0) {
    // The file selected in the list.
    char item[IO_PATH_SIZE];
    if (GetDlgItem(dialog, kFiles) == 0 || DlgDirSelect(dialog, item, kFiles) || item[0] == 0) return 0;
    std::snprintf(text, sizeof text, "%s", item);
  }
  if (IOHasWildcard(text)) {
    char ext[4] = "";
    IOSplitExt(text, nullptr, ext);
    for (uint16_t i = 0; i < d->typeCount; ++i)
      if (IOCompareNames(ext, d->types.ext[i]) == 0) {
        d->selected = i;
        SendDlgItemMessage(dialog, kTypes, CB_SETCURSEL, i, 0);
      }
    Refresh(dialog, d);
    return 0;
  }
  if (EnterDirectory(dialog, d, text)) return 0;
  char full[IO_PATH_SIZE], withExt[IO_PATH_SIZE];
  IOChangeExt(text, Ext(d), withExt, 0);
  if (IOParsePath(withExt, full) != 0) {
    ErrShow();
    return 0;
  }
  uint16_t kind = 0;
  if (IOPathKind(full, &kind) != 0 || kind == IO_KIND_DEVICE || kind == IO_KIND_DIRECTORY) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_BAD_NAME, full);
    ErrShow();
    return 0;
  }
  if (!d->save && kind != IO_KIND_FILE) {
    ErrPush1(ERR_ERROR, ERR_TOOL_NO_FILE, full);
    ErrShow();
    return 0;
  }
  std::snprintf(d->name, sizeof d->name, "%s", full);
  return 1;
}

void End(HWND dialog, FileDlgData* d, int result) {
  IOSetCurDir(d->startDir);
  ErrClear();
  if (result == 0) d->replaceFile = IsDlgButtonChecked(dialog, kReplaceBox) ? 1 : 0;
  EndDialog(dialog, result);
}

BOOL FileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<FileDlgData*>(DlgData(dialog));
  switch (message) {
    case WM_INITDIALOG: {
      IOGetCurDir(d->startDir, IO_PATH_SIZE);
      char folder[IO_PATH_SIZE] = "";
      if (d->directory) std::snprintf(folder, sizeof folder, "%s", d->name);
      else if (d->name[0] != 0) IOSplitName(d->name, folder, nullptr);
      int isDir = 0;
      std::snprintf(d->dir, sizeof d->dir, "%s",
                    folder[0] != 0 && IOCheckPath(folder, &isDir) == 0 && isDir ? folder : d->startDir);
      ErrClear();
      for (uint16_t i = 0; i < d->typeCount; ++i) SendDlgItemMessage(dialog, kTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->types.desc[i]));
      SendDlgItemMessage(dialog, kTypes, CB_SETCURSEL, d->selected, 0);
      SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, 255, 0);
      CheckDlgButton(dialog, kReplaceBox, d->replaceFile ? 1 : 0);
      CheckRadioButton(dialog, kAllFiles, kCurrentOnly, kCurrentOnly);
      Refresh(dialog, d);
      SetFocus(GetDlgItem(dialog, kName));
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kTypes:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0);
            if (i >= 0 && i < d->typeCount) d->selected = static_cast<uint16_t>(i);
            Refresh(dialog, d);
          }
          return TRUE;
        case kFiles:
          if (HIWORD(wParam) == LBN_DBLCLK) {
            SetDlgItemText(dialog, kName, "");
            if (Evaluate(dialog, d)) End(dialog, d, 0);
          }
          return TRUE;
        case kDirs:
          if (HIWORD(wParam) == LBN_DBLCLK) {
            char item[IO_PATH_SIZE];
            DlgDirSelect(dialog, item, kDirs);
            EnterDirectory(dialog, d, item);
          }
          return TRUE;
        case kAllFiles:
        case kCurrentOnly: CheckRadioButton(dialog, kAllFiles, kCurrentOnly, LOWORD(wParam)); return TRUE;
        case IDOK:
          if (Evaluate(dialog, d)) End(dialog, d, 0);
          return TRUE;
        case IDCANCEL: End(dialog, d, 1); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

BOOL ReplaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: SetDlgItemText(dialog, kReplacePath, static_cast<const char*>(DlgData(dialog))); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kReplace: EndDialog(dialog, 1); return TRUE;
        case kBackup: EndDialog(dialog, 2); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

void Fill(FileDlgData& d, uint16_t typeCount, const FileTypeList* types, uint16_t selected) {
  d.typeCount = typeCount > FILE_TYPES_MAX ? FILE_TYPES_MAX : typeCount;
  if (types != nullptr) d.types = *types;
  d.selected = selected < d.typeCount ? selected : 0;
}

}  // namespace

int FileDlgOpen(uint16_t typeCount, const FileTypeList* types, uint16_t* selected, uint16_t* replaceFile, char* path) {
  FileDlgData d;
  Fill(d, typeCount, types, selected != nullptr ? *selected : 0);
  d.replaceFile = replaceFile != nullptr ? *replaceFile : 0;
  std::snprintf(d.name, sizeof d.name, "%s", path);
  if (DlgRun(kDlgOpen, FileDlgProc, &d) != 0) return 1;
  std::snprintf(path, IO_PATH_SIZE, "%s", d.name);
  if (selected) *selected = d.selected;
  if (replaceFile) *replaceFile = d.replaceFile;
  return 0;
}

int FileDlgDirectory(char* path) {
  FileDlgData d;
  d.directory = 1;
  std::snprintf(d.name, sizeof d.name, "%s", path);
  const int r = DlgRun(kDlgDirectory, FileDlgProc, &d);
  std::snprintf(path, IO_PATH_SIZE, "%s", r == 0 ? d.name : d.dir);
  return r;
}

int FileDlgSaveAs(uint16_t typeCount, const FileTypeList* types, const PresDocFile* binding, char* name,
                  uint16_t* answer) {
  FileDlgData d;
  d.save = 1;
  Fill(d, typeCount, types, 0);
  if (binding != nullptr) {
    d.selected = 0;
    char ext[4] = "";
    IOSplitExt(binding->path, nullptr, ext);
    for (uint16_t i = 0; i < d.typeCount; ++i)
      if (IOCompareNames(ext, d.types.ext[i]) == 0) d.selected = i;
  }
  std::snprintf(d.name, sizeof d.name, "%s", name);
  if (DlgRun(kDlgSaveAs, FileDlgProc, &d) != 0) return 1;
  const bool same = binding != nullptr && IOCompareNames(d.name, binding->path) == 0;
  *answer = same ? 1 : 3;
  std::snprintf(name, IO_PATH_SIZE, "%s", d.name);
  return 0;
}

int FileDlgSaveConfirm(const PresDocFile* binding, PresDocFile* target, char* path, HWND owner) {
  IOFindRecord found{};
  uint16_t backup = PrefGetBits(PREF_SAVE_MODE) == 1 ? 1 : 0;
  const bool same = binding != nullptr && IOCompareNames(path, binding->path) == 0;
  // A file the binding itself just made holds nothing to lose: no question.
  const bool made = target != nullptr && (target->flags & TOOL_NEW) != 0 && IOCompareNames(path, target->path) == 0;
  if (!made && IOFindFile(path, &found) && (!same || PrefGetBits(PREF_SAVE_MODE) == 0)) {
    const int choice = DlgRunOwned(kDlgReplace, ReplaceProc, path, owner);
    if (choice == 0) return 2;
    backup = choice == 2 ? 1 : 0;
  }
  char display[IO_PATH_SIZE];
  if (int e = ToolSaveFile(path, backup, target, display)) return e;
  std::snprintf(path, IO_PATH_SIZE, "%s", display);
  return 0;
}

namespace {

constexpr uint16_t kDlgClose = 18, kDlgExit = 19;
constexpr int kNo = 234;
constexpr uint16_t kStrCloseText = 9101, kStrCloseCaption = 9102;

BOOL QuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: EndDialog(dialog, 1); return TRUE;
    case kNo: EndDialog(dialog, 4); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
  }
  return FALSE;
}

}  // namespace

int FileDlgCloseQuestion(const char* path, const PresDocFile* binding, uint16_t* answer) {
  if (binding != nullptr && !binding->fileIsReserved) {
    char text[512] = "", caption[64] = "", format[400] = "";
    if (App().resources == 0 || LoadString(App().resources, kStrCloseText, format, sizeof format) <= 0)
      std::snprintf(format, sizeof format, "File '%%1' currently open read-only and has been modified.");
    if (App().resources == 0 || LoadString(App().resources, kStrCloseCaption, caption, sizeof caption) <= 0)
      std::snprintf(caption, sizeof caption, "File Close");
    const char* mark = std::strstr(format, "%1");
    if (mark != nullptr)
      std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(mark - format), format, path, mark + 2);
    else
      std::snprintf(text, sizeof text, "%s", format);
    if (MessageBox(App().frame, text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return ERR_TOOL_CANT_CLOSE;
    *answer = 4;
    return 0;
  }
  if (PrefGetBits(PREF_SAVE_MODE) != 0) {
    *answer = 1;
    return 0;
  }
  const int r = DlgRun(kDlgClose, QuestionProc, nullptr);
  if (r != 1 && r != 4) return ERR_TOOL_CANT_CLOSE;
  *answer = static_cast<uint16_t>(r);
  return 0;
}

int FileDlgExitQuestion(uint16_t* answer) {
  if (PrefGetBits(PREF_SAVE_MODE) != 0) {
    *answer = 2;
    return 0;
  }
  const int r = DlgRun(kDlgExit, QuestionProc, nullptr);
  if (r != 1 && r != 4) return ERR_TOOL_CANT_CLOSE;
  *answer = r == 1 ? 2 : 4;
  return 0;
}
