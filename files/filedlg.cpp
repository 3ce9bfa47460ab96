// File Open, File Directory, File Save As with its List Files, and the
// questions before a window closes, the program ends or a file is replaced.
#include "files/filedlg.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "files/tool.h"

namespace {

// Template numbers of the dialogs. FileDlgProc serves Open, List Files and Directory as well as
// Import further down, so it must cope with controls that a given template does not have.
constexpr uint16_t kDlgOpen = 16, kDlgSaveAs = 21, kDlgReplace = 20, kDlgListFiles = 23, kDlgDirectory = 24;
// Control ids shared by the templates. The code tests GetDlgItem for several of them to learn
// which fields the running dialog has.
constexpr int kName = 204, kFiles = 214, kDirs = 224, kDrives = 397, kTypes = 398, kReplaceBox = 399;
constexpr int kNamedGraphs = 400;
constexpr int kInfoSize = 304, kInfoK = 314, kInfoDate = 334, kInfoTime = 354;
constexpr int kAllFiles = 364, kCurrentOnly = 374, kListFiles = 384;
constexpr int kReplace = 244, kBackup = 254, kReplacePath = 224;
constexpr uint16_t kStrAllModified = 9103;

// The DOS errors a path check sorts into the dialogs' own messages.
constexpr int kPathNotFound = ERR_DOS_BASE + 3;
constexpr int kSectorNotFound = ERR_DOS_BASE + 27;
constexpr int kWrongDisk = ERR_DOS_BASE + 34;
constexpr int kBadNetPath = ERR_DOS_BASE + 53;
constexpr int kNetDeviceGone = ERR_DOS_BASE + 55;
constexpr int kBadNetName = ERR_DOS_BASE + 67;

using Path = char[IO_PATH_SIZE];

// `out` must hold IO_PATH_SIZE characters; longer text is cut. Copying a buffer onto itself is
// skipped because snprintf may not read and write the same memory, and it does happen:
// EvaluateName hands d->dir to EnterDir, which copies it to d->dir.
void Copy(char* out, const char* text) {
  if (out != text) std::snprintf(out, IO_PATH_SIZE, "%s", text);
}

// The entries count from 0, so the last one is at n - 1. With no error pushed the result is 0.
DWORD NewestError() {
  DWORD id = 0;
  const int n = ErrCount(0, nullptr, nullptr);
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

// The file types: the descriptions into the type box, only the chosen type listed.
void FillTypes(HWND dialog, FileDlgData* d) {
  // Flags that came in with the caller's list are dropped here, so a dialog starts with one
  // enabled type whatever the caller had set.
  for (uint16_t i = 0; i < FILE_TYPES_MAX; ++i) d->types.enabled[i] = 0;
  SendDlgItemMessage(dialog, kTypes, CB_RESETCONTENT, 0, 0);
  // A row's position in the box is later used as an index into d->types, so the rows must stay in
  // this order.
  for (uint16_t i = 0; i < d->typeCount; ++i)
    SendDlgItemMessage(dialog, kTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->types.desc[i]));
  if (d->typeCount == 0) return;
  d->types.enabled[d->selected] = 1;
  SendDlgItemMessage(dialog, kTypes, CB_SETCURSEL, d->selected, 0);
}

// Puts the name into field 204 with its file-name part selected.
void ShowName(HWND dialog, const char* name) {
  SetDlgItemText(dialog, kName, name);
  const char* part = name;
  for (const char* q = name; *q; ++q)
    if (*q == '\\' || *q == ':') part = q + 1;
  // A name that ends in a separator has no file part, so the selection starts at 0: for "C:\DOCS\"
  // all eight characters are selected, for "C:\DOCS\A.PRE" only "A.PRE".
  const int start = *part != 0 ? static_cast<int>(part - name) : 0;
  SendDlgItemMessage(dialog, kName, EM_SETSEL, 0, MAKELONG(start, static_cast<int>(std::strlen(name))));
}

// The files of every enabled type in the shown folder (the current directory).
void FillFiles(HWND dialog, FileDlgData* d) {
  // The patterns carry no folder, so the list is right only while d->dir is the current directory;
  // Refresh sees to that before it calls here.
  HWND list = GetDlgItem(dialog, kFiles);
  if (list == 0) return;
  // LB_DIR adds to what the list holds. It is emptied once, before the loop, so that the files of
  // several enabled types end up together.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (uint16_t i = 0; i < d->typeCount; ++i) {
    if (!d->types.enabled[i]) continue;
    char pattern[8];
    std::snprintf(pattern, sizeof pattern, "*.%s", d->types.ext[i]);
    SendMessage(list, LB_DIR, DDL_READWRITE | DDL_READONLY, reinterpret_cast<LPARAM>(pattern));
  }
  // On an empty list this selects nothing, and LB_GETCURSEL then gives a negative index, which
  // ShowInfo and TakeSelected both test for.
  SendMessage(list, LB_SETCURSEL, 0, 0);
}

// Size, date and time of the file selected in the list; all empty when there is none.
void ShowInfo(HWND dialog, const FileDlgData* d) {
  HWND list = GetDlgItem(dialog, kFiles);
  // Templates without the size field are left alone.
  if (list == 0 || GetDlgItem(dialog, kInfoSize) == 0) return;
  char item[IO_PATH_SIZE] = "";
  const LRESULT i = SendMessage(list, LB_GETCURSEL, 0, 0);
  // LB_GETTEXT takes no buffer size, so the length is asked first. It does not count the closing
  // zero, hence "less than" and not "at most".
  if (i >= 0 && SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < IO_PATH_SIZE)
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
  Path full;
  Copy(full, d->dir);
  IOFindRecord found{};
  const bool known = item[0] != 0 && IOAppendPath(full, item) == 0 && IOFindFile(full, &found);
  // A file that cannot be found only leaves the fields empty; its error must not stay behind to be
  // reported later.
  ErrClear();
  char size[16] = "", date[16] = "", time[16] = "";
  if (known) FileDlgFormatInfo(found.size, found.writeDate, found.writeTime, size, date, time);
  SetDlgItemText(dialog, kInfoSize, size);
  SetDlgItemText(dialog, kInfoDate, date);
  SetDlgItemText(dialog, kInfoTime, time);
  ShowWindow(GetDlgItem(dialog, kInfoK), known ? SW_SHOW : SW_HIDE);
}

// The drives, folders and files of the shown folder, and the name field.
void Refresh(HWND dialog, FileDlgData* d) {
  // Everything below reads the current directory. If the folder cannot be entered, the lists keep
  // their old contents.
  if (IOSetCurDir(d->dir) != 0) {
    ErrClear();
    return;
  }
  if (HWND drives = GetDlgItem(dialog, kDrives)) {
    // The DlgDirList calls want a writable buffer and may change it, so the pattern is an array
    // and is made anew for the folder list below.
    char pattern[8] = "*.*";
    DlgDirListComboBox(dialog, pattern, kDrives, 0, DDL_DRIVES | DDL_EXCLUSIVE);
    char item[8];
    // Windows lists a drive as "[-c-]", so the row to select for "C:\DOCS" is the one that matches
    // "[-C-]". This relies on d->dir starting with its drive letter.
    std::snprintf(item, sizeof item, "[-%c-]", d->dir[0]);
    const LRESULT n = SendMessage(drives, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[16] = "";
      if (SendMessage(drives, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
      SendMessage(drives, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (IOCompareNames(text, item) == 0) SendMessage(drives, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    // The folder is made current again after the drive listing, since the folder and file lists
    // below depend on it.
    IOSetCurDir(d->dir);
  }
  char pattern[8] = "*.*";
  if (GetDlgItem(dialog, kDirs) != 0) DlgDirList(dialog, pattern, kDirs, 0, DDL_DIRECTORY | DDL_EXCLUSIVE);
  FillFiles(dialog, d);
  ShowName(dialog, d->name);
  ShowInfo(dialog, d);
  // Errors from the listing are dropped. Ok counts the errors after EvaluateName, so one left here
  // would move the focus to the name field for no reason the user can see.
  ErrClear();
}

// The file selected in the list, else the first; 0 (9581 pushed) when the list is empty.
int TakeSelected(HWND dialog, FileDlgData* d) {
  HWND list = GetDlgItem(dialog, kFiles);
  LRESULT i = list != 0 ? SendMessage(list, LB_GETCURSEL, 0, 0) : -1;
  // With no row selected the first one is taken, so OK works on a list the user has not touched.
  if (list != 0 && i < 0 && SendMessage(list, LB_GETCOUNT, 0, 0) > 0) i = 0;
  char item[IO_PATH_SIZE] = "";
  if (i >= 0 && SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < IO_PATH_SIZE)
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
  // The item is empty when there is no list, no row, or a name too long for the buffer; all three
  // end in the same message.
  if (item[0] == 0) {
    ErrPush1(ERR_ERROR, ERR_TOOL_NO_FILE, d->name);
    return 0;
  }
  // The list holds bare names, so the path is built on d->dir. d->name gets the full parsed path
  // that Accept checks next.
  Path full;
  Copy(full, d->dir);
  if (IOAppendPath(full, item) != 0 || IOParsePath(full, d->name) != 0) return 0;
  return 1;
}

// The types matching a typed extension ("P*" and "P??" match PRE and PRS) are
// enabled; `normal` receives the extension with its wildcards spelt as "?".
void MatchTypes(HWND dialog, FileDlgData* d, const char* typed, char* normal) {
  char ext[4] = "";
  int counted = 3;
  bool wild = false;
  for (int i = 0; i < 3 && typed[i] != 0; ++i) {
    if (typed[i] == '*') {
      for (int j = i; j < 3; ++j) ext[j] = '?';
      wild = true;
      break;
    }
    ext[i] = typed[i];
    if (typed[i] == '?') wild = true;
  }
  ext[3] = 0;
  if (wild) {
    counted = static_cast<int>(std::strcspn(ext, "?"));
    for (int j = counted; j < 3; ++j) ext[j] = '?';
  }
  std::snprintf(normal, 4, "%s", ext);
  // When no type matches, all of them stay off and the file list comes out empty, while
  // d->selected keeps its old value.
  for (uint16_t i = 0; i < FILE_TYPES_MAX; ++i) d->types.enabled[i] = 0;
  for (uint16_t i = 0; i < d->typeCount; ++i) {
    char a[4], b[4];
    std::snprintf(a, sizeof a, "%.*s", counted, ext);
    std::snprintf(b, sizeof b, "%.*s", counted, d->types.ext[i]);
    if (IOCompareNames(a, b) != 0) continue;
    d->types.enabled[i] = 1;
    // The loop does not stop at a match. With several matching types all are enabled, and the last
    // one is shown in the box as the chosen type.
    d->selected = i;
    SendDlgItemMessage(dialog, kTypes, CB_SETCURSEL, i, 0);
  }
}

// A name without extension tried with each type's extension: 1 with the first that exists.
int TryTypes(FileDlgData* d, const char* full) {
  // The order of the types decides: if both A.PRE and A.PRS exist, the one whose type comes first
  // in the list is taken.
  for (uint16_t i = 0; i < d->typeCount; ++i) {
    Path candidate;
    IOChangeExt(full, d->types.ext[i], candidate, 1);
    uint16_t kind = 0;
    if (IOPathKind(candidate, &kind) == 0 && kind == IO_KIND_FILE) {
      Copy(d->name, candidate);
      return 1;
    }
    // Each miss clears its error, so that only the final message from EvaluateName remains if no
    // type fits.
    ErrClear();
  }
  return 0;
}

// The order matters: FileDlgBuildSpec joins the pattern to the new d->dir, and Refresh then shows
// both. With "C:\DOCS\*.PRE" in d->name and the folder "C:\DOCS\OLD", the name becomes
// "C:\DOCS\OLD\*.PRE".
void EnterDir(HWND dialog, FileDlgData* d, const char* directory) {
  Copy(d->dir, directory);
  FileDlgBuildSpec(d);
  Refresh(dialog, d);
}

// The text of the name field on OK: 1 to accept `name`, 0 to stay.
int EvaluateName(HWND dialog, FileDlgData* d) {
  Path text;
  GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
  // An emptied field is not an answer. The last name is put back and the dialog stays open.
  if (text[0] == 0) {
    ShowName(dialog, d->name);
    return 0;
  }
  // An unchanged field means the user relied on the list, so the selected file is taken. A dialog
  // without types accepts the folder shown.
  if (IOCompareNames(text, d->name) == 0) return d->typeCount == 0 ? 1 : TakeSelected(dialog, d);
  Path directory = "", file = "";
  const int split = IOSplitPath(text, directory, file);
  if (split == 1) return 0;
  // The new folder is checked before it replaces d->dir, so after a typing error the dialog still
  // shows a folder that works.
  if (IOCompareNames(directory, d->dir) != 0) {
    if (FileDlgCheckDir(directory) != 0) return 0;
    Copy(d->dir, directory);
  }
  if (file[0] != 0) {
    if (split == 4 || split == 5) {
      Path base;
      char ext[4] = "", normal[4] = "";
      IOSplitExt(file, base, ext);
      if (d->typeCount > 0) MatchTypes(dialog, d, ext, normal);
      else std::snprintf(normal, sizeof normal, "%s", ext);
      Path pattern;
      std::snprintf(pattern, sizeof pattern, "%s.%s", base, normal);
      Copy(d->name, d->dir);
      if (IOAppendPath(d->name, pattern) != 0) return 0;
      Refresh(dialog, d);
      return d->typeCount == 0 ? 1 : 0;
    }
    Path full;
    if (IOParsePath(text, full) != 0) return 0;
    char ext[4] = "";
    // A name typed with an extension is taken as it stands, and no test is made here that the file
    // exists. Without one, the bare name is tried first and then the name with each type's
    // extension.
    if (IOSplitExt(file, nullptr, ext)) {
      Copy(d->name, full);
      return 1;
    }
    uint16_t kind = 0;
    if (IOPathKind(full, &kind) == 0 && kind == IO_KIND_FILE) {
      Copy(d->name, full);
      return 1;
    }
    ErrClear();
    if (TryTypes(d, full)) return 1;
    // A dialog with types reports a missing file. One without types was asking for a folder, so it
    // reports a missing folder.
    ErrPush1(ERR_ERROR, d->typeCount > 0 ? ERR_TOOL_NO_FILE : ERR_DLG_NO_DIRECTORY, text);
    return 0;
  }
  // A folder was typed.
  if (!d->browse) {
    Copy(d->name, d->dir);
    return 1;
  }
  EnterDir(dialog, d, d->dir);
  return d->typeCount == 0 ? 1 : 0;
}

// OK, a double click on a file or Named Graphs: the path is checked, the
// current folder goes back to the one at opening and the dialog ends.
void Accept(HWND dialog, FileDlgData* d) {
  // The error is already pushed when the check fails. The dialog stays open, with nothing restored
  // yet.
  if (FileDlgCheckPath(d->name) != 0) return;
  IOSetCurDir(d->startDir);
  ErrClear();
  // Only some templates have the box; in the others d->replaceFile keeps the value the caller
  // gave.
  if (GetDlgItem(dialog, kReplaceBox) != 0) d->replaceFile = IsDlgButtonChecked(dialog, kReplaceBox) ? 1 : 0;
  // Result 0 means accepted and 1 cancelled, which is why the functions that run this dialog treat
  // any nonzero result as "no choice made".
  EndDialog(dialog, 0);
}

// The callback has two uses. Called with 1 and the chosen type's extension it says whether the
// button applies, 0 meaning yes; called with 0 and a path, on a click, it returns 0 to close the
// dialog with that path.
void AskNamedGraphs(HWND dialog, FileDlgData* d) {
  HWND button = GetDlgItem(dialog, kNamedGraphs);
  if (button == 0) return;
  if (d->namedGraphsCallback == nullptr) {
    ShowWindow(button, SW_HIDE);
    return;
  }
  const char* ext = d->typeCount > 0 ? d->types.ext[d->selected] : "";
  EnableWindow(button, d->namedGraphsCallback(dialog, 1, ext, d->callbackData) == 0);
}

// The drive picked in the drive box: its current folder is shown.
void ChangeDrive(HWND dialog, FileDlgData* d) {
  char item[16] = "";
  const LRESULT i = SendDlgItemMessage(dialog, kDrives, CB_GETCURSEL, 0, 0);
  if (i < 0 || SendDlgItemMessage(dialog, kDrives, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 16) return;
  SendDlgItemMessage(dialog, kDrives, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
  // A drive row reads "[-c-]", so the letter is the third character. Shorter text cannot hold one.
  if (std::strlen(item) < 3) return;
  const char drive[3] = {item[2], ':', 0};
  Path directory;
  if (IOParsePath(drive, directory) != 0) {
    // This one error is dropped without a word. Others stay on the stack, and in both cases the
    // old folder remains shown.
    if (NewestError() == ERR_DLG_FAIL_INT24) ErrClear();
    return;
  }
  if (FileDlgCheckDir(directory) == 0) EnterDir(dialog, d, directory);
}

// focusId remembers the last field the user worked in. A click on OK moves the real focus to the
// button, so Ok could not tell from Windows which field was meant.
void Focus(HWND dialog, FileDlgData* d, int id) {
  d->focusId = static_cast<uint16_t>(id);
  SetFocus(GetDlgItem(dialog, id));
}

// What OK means depends on the field last used: a file is taken, a folder opened, a drive switched
// to. From the name field or the type box the typed text is evaluated.
void Ok(HWND dialog, FileDlgData* d) {
  switch (d->focusId) {
    case kFiles:
      if (TakeSelected(dialog, d)) Accept(dialog, d);
      return;
    case kDirs: {
      char item[IO_PATH_SIZE] = "";
      Path full;
      if (d->browse) {
        // DlgDirSelect gives a relative name such as "..\", which IOParsePath turns into a full
        // path from the current directory, that is, the folder shown.
        if (DlgDirSelect(dialog, item, kDirs) && IOParsePath(item, full) == 0) EnterDir(dialog, d, full);
        // A dialog without types is after a folder, so OK both opens the selected folder and
        // accepts it. With types the user still has a file to choose.
        if (d->typeCount == 0) Accept(dialog, d);
      } else {
        Accept(dialog, d);
      }
      return;
    }
    case kDrives: ChangeDrive(dialog, d); return;
    default:
      if (EvaluateName(dialog, d)) Accept(dialog, d);
      else if (ErrCount(0, nullptr, nullptr) > 0) Focus(dialog, d, kName);
      return;
  }
}

}  // namespace

// Takes the packed DOS date and time. Date 11945 is 23 << 9 | 5 << 5 | 9 and gives "05/09/03";
// time 26784 is 13 << 11 | 5 << 5 and gives "01:05 pm". Each text buffer must hold 16 characters.
void FileDlgFormatInfo(uint32_t size, uint16_t date, uint16_t time, char* sizeText, char* dateText, char* timeText) {
  // The size is in K, rounded down, except that a file of 1 to 1024 bytes shows 1. So 0 gives 0,
  // 2047 gives 1 and 2048 gives 2.
  const unsigned long k = size >= 1 && size <= 1024 ? 1 : size / 1024;
  std::snprintf(sizeText, 16, "%lu", k);
  const int year = 80 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  std::snprintf(dateText, 16, "%2.2d/%2.2d/%2.2d", month, day, year % 100);
  // Hours run from 00 to 11, so midnight and noon both show 00 and only the letter tells them
  // apart.
  const int hour = time >> 11, minute = (time >> 5) & 63;
  std::snprintf(timeText, 16, "%2.2d:%2.2d %cm", hour % 12, minute, hour < 12 ? 'a' : 'p');
}

// Zero means no types, empty paths and no callbacks, and the dialog code relies on that. The
// structure must stay plain data for memset to be allowed.
void FileDlgInitData(FileDlgData* d) { std::memset(d, 0, sizeof *d); }

// Returns 0 when the kind of the path can be told, even if nothing by that name exists. Otherwise
// the error is replaced by one of the dialogs' own messages and its number is returned. `path` may
// be shortened, so callers that still need the text pass a copy.
int FileDlgCheckPath(char* path) {
  uint16_t kind = 0;
  const int e = IOPathKind(path, &kind);
  if (e == 0) return 0;
  ErrClear();
  // For an unready drive or a failed network path the rest of the name is of no use: "A:\X\Y" is
  // cut to "A:", and a path without a drive becomes empty. The message is pushed first, while the
  // path is still whole.
  auto cut = [path] {
    if (IOHasDrive(path)) path[2] = 0;
    else path[0] = 0;
  };
  switch (e) {
    case kPathNotFound:
    case kWrongDisk: ErrPush1(ERR_ERROR, ERR_DLG_NO_DIRECTORY, path); return ERR_DLG_NO_DIRECTORY;
    case ERR_DRIVE_NOT_READY:
      ErrPush1(ERR_ERROR, ERR_DLG_NOT_READY, path);
      cut();
      return ERR_DLG_NOT_READY;
    case kSectorNotFound: ErrPush1(ERR_ERROR, ERR_DLG_DISK, path); return ERR_DLG_DISK;
    case kBadNetPath:
    case kNetDeviceGone:
    case kBadNetName:
      ErrPush1(ERR_ERROR, ERR_DLG_NETWORK, path);
      cut();
      return ERR_DLG_NETWORK;
    default: ErrPush1(ERR_ERROR, static_cast<uint16_t>(e), path); return e;
  }
}

// The check runs on a copy because FileDlgCheckPath may cut its argument, while the message below
// needs the folder as it was given.
int FileDlgCheckDir(const char* directory) {
  Path path;
  Copy(path, directory);
  if (int e = FileDlgCheckPath(path)) return e;
  uint16_t kind = 0;
  // The kind is asked again because FileDlgCheckPath accepts a path that names nothing. For a
  // folder that is an error, and so is a device.
  IOPathKind(directory, &kind);
  if (kind == IO_KIND_NOTHING) {
    ErrPush1(ERR_ERROR, ERR_DLG_NO_DIRECTORY, directory);
    return ERR_DLG_NO_DIRECTORY;
  }
  if (kind == IO_KIND_DEVICE) {
    ErrPush(ERR_ERROR, ERR_BAD_DRIVE);
    return ERR_BAD_DRIVE;
  }
  return 0;
}

// Rebuilds d->name from d->dir, the base of the old name and the enabled types. It must run after
// any change of the folder or of the types, and before the name is shown.
void FileDlgBuildSpec(FileDlgData* d) {
  Path file = "", base = "";
  if (d->name[0] != 0 && IOSplitPath(d->name, nullptr, file) == 1) file[0] = 0;
  ErrClear();
  IOSplitExt(file, base, nullptr);
  // A name that was only a folder has no base, so the pattern takes in all files of the type.
  if (base[0] == 0) Copy(base, "*");
  // One extension for all enabled types: where they differ it holds "?".
  char merged[4] = "";
  bool first = true;
  for (uint16_t i = 0; i < d->typeCount; ++i) {
    if (!d->types.enabled[i]) continue;
    const char* ext = d->types.ext[i];
    if (first) {
      std::snprintf(merged, sizeof merged, "%s", ext);
      first = false;
    } else if (IOCompareNames(merged, ext) != 0) {
      if (std::strlen(merged) == 3 && merged[0] == ext[0] && merged[1] == ext[1]) merged[2] = '?';
      else if (merged[0] != 0 && merged[0] == ext[0]) std::snprintf(merged + 1, 3, "??");
      else std::snprintf(merged, sizeof merged, "???");
    }
  }
  Copy(d->name, d->dir);
  // Without types the name is the folder alone, which is what Directory shows in its field.
  if (d->typeCount == 0) return;
  Path pattern;
  IOChangeExt(base, merged, pattern, 1);
  if (IOAppendPath(d->name, pattern) != 0) {
    ErrClear();
    Copy(d->name, d->dir);
  }
}

BOOL FileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<FileDlgData*>(DlgData(dialog));
  // Messages that come while no data is attached to the dialog are left to the default handling.
  if (d == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      if (d->title[0] != 0) SetWindowText(dialog, d->title);
      Path directory = "";
      const int split = d->name[0] != 0 ? IOSplitPath(d->name, directory, nullptr) : 1;
      // A name in a folder that is gone starts in the current folder.
      if (split == 1 || split == 3 || split == 5 || directory[0] == 0) {
        Path current = "";
        IOGetCurDir(current, 255);
        if (IOParsePath(current, directory) != 0) Copy(directory, current);
      }
      ErrClear();
      // startDir is the folder the dialog opens on, which can be that of the name passed in.
      // Accept and Cancel both make it current again, since browsing changes the current directory
      // of the whole program.
      Copy(d->startDir, directory);
      Copy(d->dir, directory);
      FillTypes(dialog, d);
      SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, 255, 0);
      // FillTypes must have set the enabled type and d->dir must be filled before the pattern is
      // built, and Refresh then shows the result.
      FileDlgBuildSpec(d);
      Refresh(dialog, d);
      Focus(dialog, d, kName);
      ShowInfo(dialog, d);
      CheckDlgButton(dialog, kReplaceBox, d->replaceFile ? 1 : 0);
      AskNamedGraphs(dialog, d);
      // FALSE tells Windows that the focus has been set here. TRUE would let it move to the first
      // control.
      return FALSE;
    }
    case WM_COMMAND: {
      // Windows packs WM_COMMAND here in the 16-bit way: the control id in wParam, the
      // notification code in the high word of lParam.
      const int id = LOWORD(wParam), code = HIWORD(lParam);
      switch (id) {
        case kName:
          if (code == EN_SETFOCUS) d->focusId = kName;
          return TRUE;
        case kFiles:
          if (code == LBN_SETFOCUS) d->focusId = kFiles;
          else if (code == LBN_SELCHANGE) ShowInfo(dialog, d);
          else if (code == LBN_DBLCLK && TakeSelected(dialog, d)) Accept(dialog, d);
          return TRUE;
        case kDirs:
          if (code == LBN_SETFOCUS) {
            d->focusId = kDirs;
          } else if (code == LBN_DBLCLK) {
            char item[IO_PATH_SIZE] = "";
            Path full;
            if (DlgDirSelect(dialog, item, kDirs) && IOParsePath(item, full) == 0) EnterDir(dialog, d, full);
          }
          return TRUE;
        case kDrives:
          if (code == CBN_SETFOCUS) d->focusId = kDrives;
          else if (code == CBN_SELCHANGE) ChangeDrive(dialog, d);
          return TRUE;
        case kTypes:
          if (code == CBN_SETFOCUS) {
            d->focusId = kTypes;
          } else if (code == CBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0);
            if (i < 0 || i >= d->typeCount) return TRUE;
            for (uint16_t t = 0; t < FILE_TYPES_MAX; ++t) d->types.enabled[t] = 0;
            d->selected = static_cast<uint16_t>(i);
            d->types.enabled[i] = 1;
            // The button depends on d->selected and the pattern on the enabled flags, so both are
            // brought up to date after the type has changed.
            AskNamedGraphs(dialog, d);
            FileDlgBuildSpec(d);
            FillFiles(dialog, d);
            ShowName(dialog, d->name);
            ShowInfo(dialog, d);
          }
          return TRUE;
        case kNamedGraphs:
          // The callback must get a finished path, so the name is evaluated and checked first. Any
          // result but 0 from it leaves the dialog open.
          if (d->namedGraphsCallback != nullptr && EvaluateName(dialog, d)) {
            if (FileDlgCheckPath(d->name) != 0) Focus(dialog, d, kName);
            else if (d->namedGraphsCallback(dialog, 0, d->name, d->callbackData) == 0) Accept(dialog, d);
          }
          return TRUE;
        case IDOK: Ok(dialog, d); return TRUE;
        case IDCANCEL:
          // Cancel restores the directory just as Accept does, so closing the dialog either way
          // has the same effect on it.
          IOSetCurDir(d->startDir);
          ErrClear();
          EndDialog(dialog, 1);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

namespace {

// The full path of the name typed into field 204: an empty base is "*", a name
// without extension takes the chosen type's, and a name without a drive or root
// is taken in the folder shown. 0 when it makes no path.
int TypedPath(HWND dialog, const FileDlgData* d, char* full) {
  Path text, directory, file, base;
  GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
  IOSplitName(text, directory, file);
  char ext[4] = "";
  const bool hasExt = IOSplitExt(file, base, ext) != 0;
  // An empty name ends up as a pattern, which FileDlgTakeName then refuses, so nothing is saved
  // under a made-up name.
  if (base[0] == 0) Copy(base, "*");
  Path named;
  if (hasExt) std::snprintf(named, sizeof named, "%s.%s", base, ext);
  else if (std::strlen(base) < 252 && d->typeCount > 0) {
    // The extension added follows the name: small letters after a name that has any.
    char added[4];
    std::snprintf(added, sizeof added, "%s", d->types.ext[d->selected]);
    Path upper;
    Copy(upper, base);
    // The base is compared with its own upper-case copy; a difference means it has small letters.
    // With type PRE, "Report" gives "Report.pre" and "REPORT" gives "REPORT.PRE".
    if (std::strcmp(IOUpperCase(upper), base) != 0) IOLowerName(added);
    std::snprintf(named, sizeof named, "%s.%s", base, added);
  }
  else Copy(named, base);
  // A name without a drive or root is taken in the folder shown.
  Path joined;
  // With C:\DOCS shown, "OLD\A" is taken as C:\DOCS\OLD\A, while "\OLD\A" and "D:A" keep their own
  // start.
  const bool rooted = IOHasDrive(text) || text[0] == '\\' || text[0] == '/' || (text[0] != 0 && text[1] == ':');
  Copy(joined, rooted ? directory : d->dir);
  if (!rooted && directory[0] != 0 && IOAppendPath(joined, directory) != 0) return 0;
  // The name keeps the case it was typed in: a new file is made with it.
  return IOAppendPath(joined, named) == 0 && IOParsePathAsTyped(joined, full) == 0 ? 1 : 0;
}

}  // namespace

// On success d->name holds the full path and the result is 1. On failure d->name is unchanged and
// the focus is back in the name field. The work is done on a local path because FileDlgCheckPath
// may cut it.
int FileDlgTakeName(HWND dialog, FileDlgData* d) {
  Path full;
  if (!TypedPath(dialog, d, full) || FileDlgCheckPath(full) != 0) {
    Focus(dialog, d, kName);
    return 0;
  }
  // A folder or a pattern is no name to write a document to.
  uint16_t kind = 0;
  IOPathKind(full, &kind);
  // An existing file passes, and so does a name that does not exist yet. Whether to replace a file
  // is asked in FileDlgSaveConfirm.
  if (kind == IO_KIND_DIRECTORY || kind == IO_KIND_WILDCARD || kind == IO_KIND_DEVICE || IOHasWildcard(full)) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_TOOL_BAD_NAME, full);
    Focus(dialog, d, kName);
    return 0;
  }
  Copy(d->name, full);
  return 1;
}

namespace {

// Save As: which files, the name, the type; List Files to pick an existing file.
struct SaveAsState {
  // Points at the data in FileDlgSaveAs, which lives as long as the dialog runs.
  FileDlgData* d;
  bool quiet;  // the field is being set by the dialog itself
};

void ShowAllModified(HWND dialog, SaveAsState* s) {
  char text[64] = "[All Modified]";
  if (App().resources != 0) LoadString(App().resources, kStrAllModified, text, sizeof text);
  // Setting the text sends EN_CHANGE before the call returns. Without the flag the handler would
  // take it for typing and switch from "All files" back to the current file.
  s->quiet = true;
  SetDlgItemText(dialog, kName, text);
  s->quiet = false;
}

void ShowKept(HWND dialog, SaveAsState* s, const char* name) {
  s->quiet = true;
  ShowName(dialog, name);
  s->quiet = false;
}

// Scope 2 saves all modified files, 1 only the current one. The flag and the radio buttons are set
// together here so that they cannot differ.
void Scope(HWND dialog, FileDlgData* d, uint16_t scope) {
  d->saveScope = scope;
  CheckRadioButton(dialog, kAllFiles, kCurrentOnly, scope == 2 ? kAllFiles : kCurrentOnly);
}

BOOL FileDlgSaveAsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<SaveAsState*>(DlgData(dialog));
  if (s == nullptr) return FALSE;
  FileDlgData* d = s->d;
  switch (message) {
    case WM_INITDIALOG: {
      Path directory = "";
      if (d->name[0] != 0) IOSplitName(d->name, directory, nullptr);
      if (directory[0] == 0) {
        Path current = "";
        IOGetCurDir(current, 255);
        if (IOParsePath(current, directory) != 0) Copy(directory, current);
      }
      ErrClear();
      Copy(d->dir, directory);
      if (d->name[0] == 0) {
        Copy(d->name, d->dir);
        if (IOAppendPath(d->name, "") != 0) ErrClear();
      }
      FillTypes(dialog, d);
      SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, 255, 0);
      // In this dialog startDir holds no folder to return to. It keeps the name of the current
      // file while the field shows "[All Modified]".
      Copy(d->startDir, d->name);
      // With several modified files the dialog proposes to save them all. Otherwise it starts with
      // the current file, and "All files" can be chosen only when more than one file is open.
      if (d->modifiedCount > 1) {
        Scope(dialog, d, 2);
        ShowAllModified(dialog, s);
      } else {
        Scope(dialog, d, 1);
        EnableWindow(GetDlgItem(dialog, kAllFiles), d->openCount > 1);
        ShowKept(dialog, s, d->name);
      }
      Focus(dialog, d, kName);
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(lParam);
      switch (id) {
        case kName:
          // Typing over "[All Modified]" means the user wants to name one file, so the scope
          // follows.
          if (code == EN_CHANGE && !s->quiet && d->saveScope == 2) Scope(dialog, d, 1);
          return TRUE;
        case kAllFiles:
          // The typed name is kept only on the change to "All files". On a second click the field
          // already reads "[All Modified]", and that would overwrite the kept name.
          if (d->saveScope != 2) {
            GetDlgItemText(dialog, kName, d->startDir, IO_PATH_SIZE);
            ShowAllModified(dialog, s);
          }
          Scope(dialog, d, 2);
          return TRUE;
        case kCurrentOnly:
          // The kept name comes back only from "All files"; otherwise the field already holds what
          // the user typed.
          if (d->saveScope == 2) ShowKept(dialog, s, d->startDir);
          Scope(dialog, d, 1);
          return TRUE;
        case kTypes:
          if (code == CBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0);
            if (i < 0 || i >= d->typeCount) return TRUE;
            d->selected = static_cast<uint16_t>(i);
            // The name takes the type's extension; "All files" keeps it for later.
            Path text, changed, file;
            if (d->saveScope == 2) Copy(text, d->startDir);
            else GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
            IOSplitName(text, nullptr, file);
            // With only a folder in the field there is no name to change, but the new type still
            // counts for a name typed later.
            if (file[0] == 0) return TRUE;
            IOChangeExt(text, d->types.ext[i], changed, 1);
            if (d->saveScope == 2) Copy(d->startDir, changed);
            else ShowKept(dialog, s, changed);
          }
          return TRUE;
        case kListFiles: {
          // The list works on a copy, so cancelling it leaves the Save As data as it was. browse
          // is off so that typing a folder closes the list with that folder.
          FileDlgData list = *d;
          list.browse = 0;
          list.title[0] = 0;
          // Under "All files" the field holds no name, so the list starts from the one in d->name.
          if (d->saveScope != 2) TypedPath(dialog, &list, list.name);
          ErrClear();
          IOSplitName(list.name, list.dir, nullptr);
          Copy(list.name, list.dir);
          if (DlgRunOwned(kDlgListFiles, FileDlgProc, &list, dialog) != 0) return TRUE;
          Scope(dialog, d, 1);
          uint16_t kind = 0;
          IOPathKind(list.name, &kind);
          ErrClear();
          if (kind == IO_KIND_DIRECTORY || kind == IO_KIND_WILDCARD || IOHasWildcard(list.name)) {
            // A folder was picked: the name is still to be typed, in that folder.
            Copy(d->dir, list.dir);
            Path shown;
            Copy(shown, list.dir);
            if (IOAppendPath(shown, "") != 0) ErrClear();
            ShowKept(dialog, s, shown);
            Focus(dialog, d, kName);
            return TRUE;
          }
          // Picking a file is the whole answer: Save As closes with it, and OK need not be
          // pressed.
          Copy(d->name, list.name);
          EndDialog(dialog, 0);
          return TRUE;
        }
        case IDOK:
          // For all files the text in the field is no name, so it is not checked.
          if (d->saveScope == 2 || FileDlgTakeName(dialog, d)) EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Results are 1 to replace, 2 to replace with a backup and 0 to cancel. The dialog data is an
// array of two strings, the path and a window title that may be null or empty.
BOOL ReplaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* args = static_cast<const char* const*>(DlgData(dialog));
      SetDlgItemText(dialog, kReplacePath, args[0]);
      if (args[1] != nullptr && args[1][0] != 0) SetWindowText(dialog, args[1]);
      return TRUE;
    }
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

// Clears the data first, so anything else a caller sets has to come after this call. A type count
// above the table size is cut, and a selected type out of range becomes the first.
void Fill(FileDlgData& d, uint16_t typeCount, const FileTypeList* types, uint16_t selected) {
  FileDlgInitData(&d);
  d.typeCount = typeCount > FILE_TYPES_MAX ? FILE_TYPES_MAX : typeCount;
  if (types != nullptr) d.types = *types;
  d.selected = selected < d.typeCount ? selected : 0;
}

// 9591, shown at once, when the binding does not hold its reservation.
int NeedReservation(const PresDocFile* binding, const char* path) {
  uint16_t state = 0;
  // A query that fails counts as not reserved, so a save goes on only when the reservation is
  // confirmed.
  if (ToolResStateQuery(binding, &state) == 0 && state == 1) return 0;
  ErrClear();
  ErrPush1(ERR_ERROR, ERR_TOOL_NOT_RESERVED, path);
  ErrShow();
  return ERR_TOOL_NOT_RESERVED;
}

}  // namespace

// `path` is both the starting name and the answer and must hold IO_PATH_SIZE characters. On cancel
// the result is 1 and none of the caller's variables change.
int FileDlgOpen(uint16_t typeCount, const FileTypeList* types, uint16_t* selected, uint16_t* replaceFile, char* path) {
  FileDlgData d;
  Fill(d, typeCount, types, selected != nullptr ? *selected : 0);
  d.browse = 1;
  d.replaceFile = replaceFile != nullptr ? *replaceFile : 0;
  Copy(d.name, path);
  if (DlgRun(d.typeCount == 1 ? kDlgListFiles : kDlgOpen, FileDlgProc, &d) != 0) return 1;
  Copy(path, d.name);
  if (selected) *selected = d.selected;
  if (replaceFile) *replaceFile = d.replaceFile;
  return 0;
}

int FileDlgDirectory(char* path) {
  FileDlgData d;
  // A type count of 0 is what turns FileDlgProc into a folder dialog: OK then accepts the folder
  // shown.
  Fill(d, 0, nullptr, 0);
  d.browse = 1;
  Copy(d.name, path);
  const int r = DlgRun(kDlgDirectory, FileDlgProc, &d);
  // The folder last shown is copied whatever the user chose, so only the result tells whether it
  // was accepted.
  Copy(path, d.dir);
  return r;
}

// On result 0 `answer` is 1 for the binding's own file, 2 for all modified files and 3 for another
// name. Cancel gives 1, and a missing reservation gives its error number.
int FileDlgSaveAs(uint16_t openCount, uint16_t modifiedCount, uint16_t typeCount, const FileTypeList* types,
                  const PresDocFile* binding, char* name, uint16_t* answer) {
  FileDlgData d;
  Fill(d, typeCount, types, 0);
  d.openCount = openCount;
  d.modifiedCount = modifiedCount;
  if (binding != nullptr) {
    char ext[4] = "";
    IOSplitExt(binding->path, nullptr, ext);
    // Counting down lets the first matching type win if an extension occurs twice. The test comes
    // before the decrement takes effect, so an unsigned index ends cleanly at 0.
    for (uint16_t i = d.typeCount; i-- > 0;)
      if (IOCompareNames(ext, d.types.ext[i]) == 0) d.selected = i;
  }
  Copy(d.name, name);
  SaveAsState s{&d, false};
  if (DlgRun(kDlgSaveAs, FileDlgSaveAsProc, &s) != 0) return 1;
  *answer = d.saveScope == 2 ? 2 : 1;
  if (*answer == 1) {
    if (binding != nullptr && IOCompareNames(d.name, binding->path) == 0) {
      // Writing back to the binding's own file needs the reservation; under a new name none is
      // asked for here.
      if (int e = NeedReservation(binding, d.name)) return e;
    } else {
      *answer = 3;
    }
  }
  if (*answer != 2) Copy(name, d.name);
  return 0;
}

// Returns 0 to go on, 2 when the user cancels, or an error number. With a binding the file is also
// written here and `path` gets the name that ToolSaveFile returns; without one only the question
// is settled.
int FileDlgSaveConfirm(const char* title, PresDocFile* binding, char* path, HWND owner) {
  int isDir = 0;
  const bool exists = IOCheckPath(path, &isDir) == 0;
  ErrClear();
  const bool same = binding != nullptr && IOCompareNames(path, binding->path) == 0;
  if (binding != nullptr && exists)
    if (int e = NeedReservation(binding, path)) return e;
  // A file the binding itself created holds nothing to lose: no question.
  const bool ask = exists && (!same || !ToolCheckNewFile(binding));
  uint16_t backup = 0;
  if (ask) {
    // The preference can answer for the user: 1 makes a backup, 0 asks, and anything else replaces
    // the file.
    switch (PrefGetBits(PREF_SAVE_MODE)) {
      case 1: backup = 1; break;
      case 0: {
        const char* args[2] = {path, title};
        const int choice = DlgRunOwned(kDlgReplace, ReplaceProc, args, owner);
        if (choice == 0) return 2;
        backup = choice == 2 ? 1 : 0;
        break;
      }
      default: break;  // Replace: no backup
    }
  }
  if (binding == nullptr) return 0;
  Path display;
  if (int e = ToolSaveFile(path, backup, binding, display)) return e;
  Copy(path, display);
  return 0;
}

int FileDlgSaveReplace(const char* title, PresDocFile* binding, char* path) {
  return FileDlgSaveConfirm(title, binding, path, 0);
}

// Lists the files of one extension from the current directory and selects the one called `name`.
// For "C:\DOCS\A.PRE" the row looked for is "a.pre", and the comparison is exact.
int DrwDlgDirList(HWND dialog, int listBox, const char* name, const char* extension) {
  char pattern[8];
  std::snprintf(pattern, sizeof pattern, "*.%.3s", extension != nullptr ? extension : "");
  DlgDirList(dialog, pattern, listBox, 0, DDL_READWRITE | DDL_READONLY);
  Path file = "";
  IOSplitName(name != nullptr ? name : "", nullptr, file);
  IOLowerName(file);
  // If the name is not in the list, the first row is selected.
  LRESULT found = 0;
  const LRESULT n = SendDlgItemMessage(dialog, listBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && file[0] != 0; ++i) {
    char item[IO_PATH_SIZE] = "";
    if (SendDlgItemMessage(dialog, listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= IO_PATH_SIZE) continue;
    SendDlgItemMessage(dialog, listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::strcmp(item, file) == 0) {
      found = i;
      break;
    }
  }
  SendDlgItemMessage(dialog, listBox, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  const LRESULT selected = SendDlgItemMessage(dialog, listBox, LB_GETCURSEL, 0, 0);
  // The result is 0 both for the first row and for an empty list.
  return selected >= 0 ? static_cast<int>(selected) : 0;
}

namespace {

constexpr uint16_t kDlgClose = 18, kDlgExit = 19;
constexpr int kNo = 234;
constexpr uint16_t kStrCloseText = 9101, kStrCloseCaption = 9102;

// Serves both the close and the exit question. Yes gives 1, No gives 4 and Cancel 0; a caller
// takes anything but 1 and 4 as cancel.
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

// On result 0 `answer` is 1 to save or 4 to close without saving. FILE_DLG_CANCEL keeps the window
// open and leaves `answer` unset.
int FileDlgCloseQuestion(const char* path, const PresDocFile* binding, uint16_t* answer) {
  // A file open read-only cannot be saved back, so the only question is whether the changes may be
  // lost.
  if (binding != nullptr && !binding->fileIsReserved) {
    char text[512] = "", caption[64] = "", format[400] = "";
    if (App().resources == 0 || LoadString(App().resources, kStrCloseText, format, sizeof format) <= 0)
      std::snprintf(format, sizeof format, "File '%%1' currently open read-only and has been modified. Do you want to close the window "
                    "without saving changes?");
    if (App().resources == 0 || LoadString(App().resources, kStrCloseCaption, caption, sizeof caption) <= 0)
      std::snprintf(caption, sizeof caption, "File Close");
    // The path is put in by hand at the first "%1". The loaded text is never used as a format
    // itself, so any other percent sign in it is shown as it is.
    const char* mark = std::strstr(format, "%1");
    if (mark != nullptr)
      std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(mark - format), format, path, mark + 2);
    else
      std::snprintf(text, sizeof text, "%s", format);
    if (MessageBox(App().frame, text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return FILE_DLG_CANCEL;
    *answer = 4;
    return 0;
  }
  // A user who has set a save mode other than asking is not asked here either: the changes are
  // saved.
  if (PrefGetBits(PREF_SAVE_MODE) != 0) {
    *answer = 1;
    return 0;
  }
  const int r = DlgRun(kDlgClose, QuestionProc, nullptr);
  if (r != 1 && r != 4) return FILE_DLG_CANCEL;
  *answer = static_cast<uint16_t>(r);
  return 0;
}

// The same buttons as on closing, but Yes becomes 2, since here the answer covers all modified
// files.
int FileDlgExitQuestion(uint16_t* answer) {
  if (PrefGetBits(PREF_SAVE_MODE) != 0) {
    *answer = 2;
    return 0;
  }
  const int r = DlgRun(kDlgExit, QuestionProc, nullptr);
  if (r != 1 && r != 4) return FILE_DLG_CANCEL;
  *answer = r == 1 ? 2 : 4;
  return 0;
}

namespace {

constexpr uint16_t kDlgImport = 22, kDlgExport = 25;
constexpr int kOptions = 394;

// Must follow Fill, which clears the title along with the rest. An empty title leaves the
// template's own caption in place.
void CopyTitle(FileDlgData& d, const char* title) {
  std::snprintf(d.title, sizeof d.title, "%s", title != nullptr ? title : "");
}

int RunListing(uint16_t dialogId, FileDlgData& d, HWND owner) {
  return owner != 0 ? DlgRunOwned(dialogId, FileDlgProc, &d, owner) : DlgRun(dialogId, FileDlgProc, &d);
}

// The folder a picked name stands for: itself when it is one, else its folder.
void FolderOf(const char* name, char* out) {
  // "C:\DOCS" stays as it is, while "C:\DOCS\A.PRE" and "C:\DOCS\*.PRE" both give their folder. A
  // name without any folder is returned unchanged.
  uint16_t kind = 0;
  if (IOPathKind(name, &kind) == 0 && kind == IO_KIND_DIRECTORY) {
    Copy(out, name);
  } else {
    Path directory = "";
    IOSplitName(name, directory, nullptr);
    Copy(out, directory[0] != 0 ? directory : name);
  }
  ErrClear();
}

// The user may pick a file or a folder; either way `path` receives a folder. It is changed only on
// success.
int PickDir(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path) {
  FileDlgData d;
  Fill(d, typeCount, types, 0);
  d.browse = 0;
  CopyTitle(d, title);
  Copy(d.name, path);
  if (RunListing(d.typeCount == 1 ? kDlgListFiles : kDlgImport, d, owner) != 0) return 1;
  FolderOf(d.name, path);
  return 0;
}

int ListFiles(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path) {
  FileDlgData d;
  Fill(d, typeCount, types, 0);
  d.browse = 1;
  CopyTitle(d, title);
  Copy(d.name, path);
  if (RunListing(kDlgListFiles, d, owner) != 0) return 1;
  Copy(path, d.name);
  return 0;
}

// Export: the name, the kind and its options, and List Files.
void ExportTypeChosen(HWND dialog, FileDlgData* d, uint16_t type) {
  for (uint16_t t = 0; t < FILE_TYPES_MAX; ++t) d->types.enabled[t] = 0;
  d->selected = type;
  d->types.enabled[type] = 1;
  // Options exist for one kind only, given as its index in the type list. Without a callback the
  // button stays grey.
  EnableWindow(GetDlgItem(dialog, kOptions), d->optionsCallback != nullptr && type == d->optionsKind);
}

BOOL FileDlgExportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<FileDlgData*>(DlgData(dialog));
  if (d == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      Path current = "";
      IOGetCurDir(current, 255);
      // The folder for names typed without one is the current directory here, not the folder of
      // the name passed in.
      if (IOParsePath(current, d->dir) != 0) Copy(d->dir, current);
      ErrClear();
      if (d->name[0] == 0) {
        Copy(d->name, d->dir);
        if (IOAppendPath(d->name, "") != 0) ErrClear();
      }
      FillTypes(dialog, d);
      ExportTypeChosen(dialog, d, d->selected);
      SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, 255, 0);
      ShowName(dialog, d->name);
      Focus(dialog, d, kName);
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(lParam);
      switch (id) {
        case kTypes:
          if (code == CBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0);
            if (i < 0 || i >= d->typeCount) return TRUE;
            // The typed name takes the kind's extension.
            Path text;
            GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
            // The typed text is kept even when it is only a folder. When it has a file part, the
            // version with the new extension replaces it below.
            Copy(d->name, text);
            ExportTypeChosen(dialog, d, static_cast<uint16_t>(i));
            Path file = "", changed;
            IOSplitName(text, nullptr, file);
            if (file[0] != 0) {
              IOChangeExt(text, d->types.ext[i], changed, 1);
              Copy(d->name, changed);
            }
            ShowName(dialog, d->name);
          }
          return TRUE;
        case kOptions: {
          // The name is tried on a copy and reaches d->name only if it is good. That happens
          // before the callback, which can read it through FileDlgExportData.
          FileDlgData probe = *d;
          if (!FileDlgTakeName(dialog, &probe)) return TRUE;
          Copy(d->name, probe.name);
          if (d->optionsCallback != nullptr) d->optionsCallback(dialog, d->callbackData);
          return TRUE;
        }
        case kListFiles: {
          // Works as in Save As: a copy is listed, a picked file closes both dialogs, and a picked
          // folder only changes the field and the folder that typed names belong to.
          FileDlgData list = *d;
          list.browse = 0;
          list.title[0] = 0;
          TypedPath(dialog, &list, list.name);
          ErrClear();
          IOSplitName(list.name, list.dir, nullptr);
          Copy(list.name, list.dir);
          if (DlgRunOwned(kDlgListFiles, FileDlgProc, &list, dialog) != 0) return TRUE;
          uint16_t kind = 0;
          IOPathKind(list.name, &kind);
          ErrClear();
          if (kind == IO_KIND_DIRECTORY || kind == IO_KIND_WILDCARD || IOHasWildcard(list.name)) {
            // A folder was picked: the name is still to be typed, in that folder.
            Copy(d->dir, list.dir);
            Path shown;
            Copy(shown, list.dir);
            if (IOAppendPath(shown, "") != 0) ErrClear();
            ShowName(dialog, shown);
            Focus(dialog, d, kName);
            return TRUE;
          }
          Copy(d->name, list.name);
          EndDialog(dialog, 0);
          return TRUE;
        }
        case IDOK:
          if (FileDlgTakeName(dialog, d)) EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

// `namedGraphs` may be null, and the Named Graphs button is then hidden. `callbackData` is handed
// to it unread.
int FileDlgImport(const char* title, uint16_t typeCount, const FileTypeList* types,
                  FileDlgNamedGraphsProc namedGraphs, uintptr_t callbackData, char* path, uint16_t* selected) {
  FileDlgData d;
  Fill(d, typeCount, types, selected != nullptr ? *selected : 0);
  d.browse = 1;
  CopyTitle(d, title);
  d.namedGraphsCallback = namedGraphs;
  d.callbackData = callbackData;
  Copy(d.name, path);
  if (DlgRun(kDlgImport, FileDlgProc, &d) != 0) return 1;
  Copy(path, d.name);
  if (selected != nullptr) *selected = d.selected;
  return 0;
}

// Sets no Named Graphs callback, so that button does not appear.
int FileDlgImportOwned(const char* title, uint16_t typeCount, const FileTypeList* types, uint16_t* selected,
                       HWND owner, char* path) {
  FileDlgData d;
  Fill(d, typeCount, types, selected != nullptr ? *selected : 0);
  d.browse = 1;
  CopyTitle(d, title);
  Copy(d.name, path);
  if (RunListing(kDlgImport, d, owner) != 0) return 1;
  Copy(path, d.name);
  if (selected != nullptr) *selected = d.selected;
  return 0;
}

int FileDlgListFiles(const char* title, uint16_t typeCount, const FileTypeList* types, char* path) {
  return ListFiles(title, typeCount, types, 0, path);
}

int FileDlgListFilesOwned(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path) {
  return ListFiles(title, typeCount, types, owner, path);
}

int FileDlgPickDir(const char* title, uint16_t typeCount, const FileTypeList* types, char* path) {
  return PickDir(title, typeCount, types, 0, path);
}

int FileDlgPickDirOwned(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path) {
  return PickDir(title, typeCount, types, owner, path);
}

// `optionsKind` is an index into `types`. `path` and `selected` are written only when the user
// accepts.
int FileDlgExport(uint16_t typeCount, const FileTypeList* types, uint16_t optionsKind, FileDlgOptionsProc options,
                  uintptr_t callbackData, char* path, uint16_t* selected) {
  FileDlgData d;
  Fill(d, typeCount, types, selected != nullptr ? *selected : 0);
  d.optionsKind = optionsKind;
  d.optionsCallback = options;
  d.callbackData = callbackData;
  Copy(d.name, path);
  if (DlgRun(kDlgExport, FileDlgExportProc, &d) != 0) return 1;
  Copy(path, d.name);
  if (selected != nullptr) *selected = d.selected;
  return 0;
}

// For the options callback of a running export. The data lies in FileDlgExport's own frame, so the
// pointer must not be kept after the dialog ends. Save As attaches another structure, so its
// window must not be passed here.
FileDlgData* FileDlgExportData(HWND dialog) {
  return dialog != 0 ? static_cast<FileDlgData*>(DlgData(dialog)) : nullptr;
}

// Unlike the functions above this one returns 1 on success and 0 on cancel or error. With
// `pickFile` set `path` receives a file, otherwise a folder, which also becomes the current
// directory.
int DrwFileDialog(const char* extension, const char* description, const char* title, uint16_t pickFile, HWND owner,
                  char* path) {
  FileTypeList list{};
  list.enabled[0] = 1;
  std::snprintf(list.ext[0], sizeof list.ext[0], "%.3s", extension != nullptr ? extension : "");
  std::snprintf(list.desc[0], sizeof list.desc[0], "%.32s", description != nullptr ? description : "");
  if (pickFile) return ListFiles(title, 1, &list, owner, path) == 0 ? 1 : 0;
  if (PickDir(title, 1, &list, owner, path) != 0) return 0;
  // `path` already holds the picked folder at this point, so after a failure the result has to be
  // checked before it is used.
  if (IOSetCurDir(path) != 0) {
    ErrShow();
    return 0;
  }
  return 1;
}
