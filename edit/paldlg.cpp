// The palette dialogs: Choose Palette picks a palette file of the Template
// Directory, Edit Palette changes which library colour each palette colour uses,
// edits library colours and their names and saves the palette as a file. Both
// work on a copy that the presentation takes on OK or Preview; Cancel gives it
// the palette it had. The commands are undone by putting the old palette back.
#include "edit/paldlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "edit/palette.h"
#include "files/drwfile.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "pres/pagebmp.h"
#include "pres/presfile.h"
#include "pres/sorter.h"

namespace {

// An id is unique only within its dialog: 22 is kDirectory in Choose Palette and kEditLibrary in
// Edit Palette, and 7 is a list in one dialog and a name field in another. Use the name that
// belongs to the procedure being changed.
enum : int {
  kList = 7, kChooseMenu = 33, kDirectory = 22, kPreview = 13,
  kBasedOn = 25, kModify = 11, kEditLibrary = 22, kSave = 24,
  kLibMenu = 34, kOldSample = 32, kNewSample = 12, kRedBar = 19, kGreenBar = 20, kBlueBar = 21,
  kRedField = 16, kGreenField = 17, kBlueField = 18, kNameField = 15,
  kSaveName = 7, kListFiles = 268,
};
constexpr uint16_t kDlgChoose = 570, kDlgEdit = 537, kDlgLibrary = 538, kDlgSave = 555;

// Two separate allocations from the undo buffer: this block and the record it points to.
// PalDialogFree has to release both.
struct UndoBlock {
  uint8_t* record;
  uint16_t size;
};

// State the dialog procedures fetch through DlgData. Edit Library runs on a copy of this struct
// whose data.working points to the same palette, so its edits land in the parent's working copy at
// once, while the changed and previewed flags are kept apart until EditLibrary merges them.
struct Run {
  PresInst* pres;
  PalDlgData data;
  // Edit Library: the colour chosen and the backup of the working copy.
  int libraryColour = 0;
  PaletteInfo* backup = nullptr;
  Run* parent = nullptr;
  HWND library = 0, newSample = 0, oldSample = 0;
  // True while ShowLibraryColour writes the red, green and blue fields. Each write raises
  // EN_CHANGE, and without this FieldsChanged would store a mix of the new colour's channels and
  // the old one's.
  bool filling = false;
  int slot = 0;  // the palette colour chosen in Edit Palette
};

void Lower(char* s) {
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF, which accented letters would give.
  for (; *s; ++s) *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

// Keeps what follows the last backslash, slash or colon, so C:\PAL\BLUE.PAL and C:BLUE.PAL both
// give BLUE.PAL. A path ending in a separator gives an empty name, and a long name is cut to size.
void BaseName(const char* path, char* out, size_t size) {
  const char* base = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
  std::snprintf(out, size, "%s", base);
}

// Hands the working copy to the presentation once per change. Clearing changed makes a second
// click do nothing until the next edit, and previewed records that the presentation may no longer
// hold its old palette, which decides what OK and Cancel must redraw.
void Preview(Run* r, bool updateColours) {
  PalDlgData& d = r->data;
  if (!d.changed) return;
  // Needed after edits to library colours or colour indexes. Choose Palette passes false, as its
  // palette comes whole from a file.
  if (updateColours) PalUpdateColours(r->pres, d.working);
  PalSetRecord(r->pres, sizeof(PaletteInfo), d.working);
  d.changed = 0;
  d.previewed = 1;
  PalRedraw(r->pres);
}

// Points a colour menu at the working copy's colours and names, then repaints it. Choose Palette
// shows the colours array, Edit Palette shows deviceColours.
void ShowWorking(HWND dialog, Run* r, int control, bool device) {
  PaletteInfo* w = r->data.working;
  SendDlgItemMessage(dialog, control, CM_SETVALUE, 0,
                     reinterpret_cast<LPARAM>(device ? w->deviceColours : w->colours));
  SendDlgItemMessage(dialog, control, CM_SETNAMES, static_cast<WPARAM>(dialog),
                     reinterpret_cast<LPARAM>(w->colourNames[0]));
  InvalidateRect(GetDlgItem(dialog, control), nullptr, TRUE);
}

// ---- Choose Palette

void SelectedEntry(HWND dialog, char* out, size_t size) {
  out[0] = 0;
  const LRESULT i = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  // LB_GETTEXT takes no buffer size, so the length is asked for first. That length leaves out the
  // terminator, hence an entry as long as size is already too long. With no selection or a too
  // long entry, out stays empty.
  if (i < 0 || SendDlgItemMessage(dialog, kList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(size))
    return;
  SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out));
}

void LoadSelected(HWND dialog, Run* r) {
  char name[IO_PATH_SIZE] = "";
  SelectedEntry(dialog, name, sizeof name);
  Lower(name);
  // A double click sends LBN_SELCHANGE before LBN_DBLCLK. The second call finds the same name here
  // and does not read the file twice.
  if (name[0] == 0 || std::strcmp(name, r->data.fileName) == 0) return;
  std::snprintf(r->data.fileName, sizeof r->data.fileName, "%s", name);
  auto* next = new (std::nothrow) PaletteInfo;
  if (next == nullptr) return;
  // Starting from the working copy means that whatever the read leaves alone keeps its present
  // value.
  PalCopy(next, r->data.working);
  // A file that cannot be read leaves the working copy as it was.
  if (PalReadFile(r->pres, name, next)) {
    PalCopy(r->data.working, next);
    r->data.changed = 1;
    ShowWorking(dialog, r, kChooseMenu, false);
  }
  delete next;
}

void FillList(HWND dialog, Run* r) {
  DrwDlgDirList(dialog, kList, r->data.fileName, "PAL");
}

void ChooseDirectory(HWND dialog, Run* r) {
  FileTypeList types{};
  types.enabled[0] = 1;
  std::snprintf(types.ext[0], sizeof types.ext[0], "%s", "PAL");
  std::snprintf(types.desc[0], sizeof types.desc[0], "%s", "Palette    (PAL)");
  uint16_t selected = 0;
  char path[IO_PATH_SIZE] = "";
  const int cancelled = FileDlgOpen(1, &types, &selected, nullptr, path);
  if (cancelled) return;
  int isDirectory = 0;
  char shown[IO_PATH_SIZE] = "";
  std::snprintf(shown, sizeof shown, "%s", r->data.fileName);
  // Only a pick that exists and is a file moves the current directory and changes the name to look
  // for. Otherwise the list is filled again with the name used so far.
  if (path[0] != 0 && IOCheckPath(path, &isDirectory) == 0 && !isDirectory) {
    char dir[IO_PATH_SIZE] = "";
    IOSplitName(path, dir, shown);
    if (dir[0] != 0) IOSetCurDir(dir);
    Lower(shown);
  }
  DrwDlgDirList(dialog, kList, shown, "PAL");
  // Filling the list may leave an entry selected, so it is loaded here just as if it had been
  // clicked.
  LoadSelected(dialog, r);
}

// OK only ends the dialog, and PalDialogRun then stores the working copy. Cancel puts the previous
// palette back here, and PalDialogRun redraws if there had been a preview.
BOOL ChooseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<Run*>(DlgData(dialog));
  if (r == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      FillList(dialog, r);
      ShowWorking(dialog, r, kChooseMenu, false);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kList:
          // Messages are packed as in 16-bit Windows: the control id is in wParam and the
          // notification code in the high word of lParam.
          if (HIWORD(lParam) == LBN_SELCHANGE || HIWORD(lParam) == LBN_DBLCLK) LoadSelected(dialog, r);
          return TRUE;
        case kDirectory: ChooseDirectory(dialog, r); return TRUE;
        case kPreview: Preview(r, false); return TRUE;
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL:
          PalSetRecord(r->pres, sizeof(PaletteInfo), r->data.previous);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ---- Edit Library

int FieldValue(HWND dialog, int id) {
  // An empty field or text without a leading number reads as 0. Typing 300 gives 255 and -5 gives
  // 0.
  char text[16] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  // Each channel stays within 0 to 255, so a typed value never spills into the next.
  return std::clamp(std::atoi(text), 0, 255);
}

void ShowLibraryColour(HWND dialog, Run* r, int k) {
  PaletteInfo* w = r->data.working;
  // The clamp keeps an index reported by a control inside the library arrays, which are indexed
  // with it below.
  r->libraryColour = std::clamp(k, 0, PAL_LIBRARY - 1);
  const COLORREF c = w->library[r->libraryColour];
  r->filling = true;
  const int values[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  const int bars[3] = {kRedBar, kGreenBar, kBlueBar}, fields[3] = {kRedField, kGreenField, kBlueField};
  for (int i = 0; i < 3; ++i) {
    SetScrollPos(GetDlgItem(dialog, bars[i]), SB_CTL, values[i], TRUE);
    char text[8];
    std::snprintf(text, sizeof text, "%d", values[i]);
    SetDlgItemText(dialog, fields[i], text);
  }
  SetDlgItemText(dialog, kNameField, w->libraryNames[r->libraryColour]);
  r->filling = false;
  // Menu values count the palette colours first and the library colours after them. With 18
  // palette colours, library colour 5 is value 23.
  SendDlgItemMessage(dialog, kOldSample, CM_SETVALUE, static_cast<WPARAM>(r->oldSample), PAL_COLOURS + r->libraryColour);
  SendDlgItemMessage(dialog, kNewSample, CM_SETVALUE, static_cast<WPARAM>(r->newSample), PAL_COLOURS + r->libraryColour);
}

// Stores the typed name in the working copy. An empty field keeps the stored name, and an
// unchanged one does not set changed.
void StoreName(HWND dialog, Run* r) {
  char name[PAL_NAME_SIZE] = "";
  GetDlgItemText(dialog, kNameField, name, sizeof name);
  char* stored = r->data.working->libraryNames[r->libraryColour];
  if (name[0] != 0 && std::strcmp(stored, name) != 0) {
    std::snprintf(stored, PAL_NAME_SIZE, "%s", name);
    r->data.changed = 1;
  }
}

// The one place where a channel value reaches the library: typing arrives here directly, and the
// scroll bars arrive by way of the field text that OnScroll writes. All three fields are read
// again because the colour is stored as a whole.
void FieldsChanged(HWND dialog, Run* r) {
  if (r->filling) return;
  const int red = FieldValue(dialog, kRedField), green = FieldValue(dialog, kGreenField),
            blue = FieldValue(dialog, kBlueField);
  SetScrollPos(GetDlgItem(dialog, kRedBar), SB_CTL, red, TRUE);
  SetScrollPos(GetDlgItem(dialog, kGreenBar), SB_CTL, green, TRUE);
  SetScrollPos(GetDlgItem(dialog, kBlueBar), SB_CTL, blue, TRUE);
  PaletteInfo* w = r->data.working;
  const COLORREF c = RGB(red, green, blue);

  // Text that reads as the same number, such as 7 and 07, skips the recalculation and the
  // repainting.
  if (w->library[r->libraryColour] != c) {
    w->library[r->libraryColour] = c;
    PalUpdateColours(r->pres, w);
    // Only the new sample is told to reload. The old one was opened on the backup's colours, which
    // do not change during the dialog.
    if (r->newSample) SendMessage(r->newSample, CM_RELOAD, 0, 0);
    InvalidateRect(GetDlgItem(dialog, kNewSample), nullptr, TRUE);
    InvalidateRect(GetDlgItem(dialog, kLibMenu), nullptr, TRUE);
  }
  r->data.changed = 1;
}

void OnScroll(HWND dialog, Run* r, HWND bar, int code, int position) {
  int field = 0;
  if (bar == GetDlgItem(dialog, kRedBar)) field = kRedField;
  else if (bar == GetDlgItem(dialog, kGreenBar)) field = kGreenField;
  else if (bar == GetDlgItem(dialog, kBlueBar)) field = kBlueField;
  if (field == 0) return;
  // Line and page steps count from the bar's present position: at 250 a page step right gives 282,
  // which the clamp below brings to 255. Only the thumb codes carry a position of their own.
  int v = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINEUP: v -= 4; break;
    case SB_LINEDOWN: v += 4; break;
    case SB_PAGEUP: v -= 32; break;
    case SB_PAGEDOWN: v += 32; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: v = position; break;
    case SB_ENDSCROLL: InvalidateRect(GetDlgItem(dialog, kLibMenu), nullptr, TRUE); return;
    default: return;
  }
  v = std::clamp(v, 0, 255);
  SetScrollPos(bar, SB_CTL, v, TRUE);
  char text[8];
  std::snprintf(text, sizeof text, "%d", v);
  SetDlgItemText(dialog, field, text);  // the field's change stores the colour
}

// Handles a half-opened pair, as WM_INITDIALOG may call it with only the new sample present. The
// zeroed handles make a second call harmless.
void CloseLibraryMenus(Run* r) {
  if (r->newSample) CMClose(r->newSample);
  if (r->oldSample) CMClose(r->oldSample);
  r->newSample = r->oldSample = 0;
}

// Edits go straight into the palette shared with Edit Palette. Cancel therefore only closes the
// popups and returns 0, and EditLibrary puts the backup back.
BOOL LibraryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<Run*>(DlgData(dialog));
  if (r == nullptr) return FALSE;
  PaletteInfo* w = r->data.working;
  switch (message) {
    case WM_INITDIALOG: {
      r->newSample = CMPopup(dialog, CM_KIND_LIBRARY, w->deviceColours, App().resources);
      // The old sample uses the backup's colours, so it keeps showing the colour from before the
      // dialog opened beside the edited one.
      r->oldSample = r->newSample ? CMPopup(dialog, CM_KIND_LIBRARY, r->backup->deviceColours, App().resources) : 0;
      if (r->newSample == 0 || r->oldSample == 0) {
        CloseLibraryMenus(r);
        EndDialog(dialog, 0);
        return TRUE;
      }
      for (int id : {kRedBar, kGreenBar, kBlueBar}) SetScrollRange(GetDlgItem(dialog, id), SB_CTL, 0, 255, FALSE);
      // One less than the buffer size leaves room for the terminator when StoreName fetches the
      // text.
      SendDlgItemMessage(dialog, kNameField, EM_LIMITTEXT, PAL_NAME_SIZE - 1, 0);
      SendDlgItemMessage(dialog, kLibMenu, CM_SETVALUE, 0, reinterpret_cast<LPARAM>(w->library));
      SendDlgItemMessage(dialog, kLibMenu, CM_SETNAMES, static_cast<WPARAM>(dialog),
                         reinterpret_cast<LPARAM>(w->colourNames[0]));
      ShowLibraryColour(dialog, r, 0);
      return TRUE;
    }
    case WM_HSCROLL:
      OnScroll(dialog, r, static_cast<HWND>(HIWORD(lParam)), static_cast<int>(wParam),
               static_cast<int16_t>(LOWORD(lParam)));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id != kNameField) StoreName(dialog, r);
      switch (id) {
        // This menu's value is used as the library index itself, without the PAL_COLOURS offset
        // the samples need.
        case kLibMenu: ShowLibraryColour(dialog, r, static_cast<int16_t>(LOWORD(lParam))); return TRUE;
        case kRedField:
        case kGreenField:
        case kBlueField:
          if (HIWORD(lParam) == EN_CHANGE) FieldsChanged(dialog, r);
          else if (HIWORD(lParam) == EN_KILLFOCUS) SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
          return TRUE;
        case kPreview: Preview(r, true); return TRUE;
        case IDOK:
          StoreName(dialog, r);
          PalUpdateColours(r->pres, w);
          CloseLibraryMenus(r);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          CloseLibraryMenus(r);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// ---- Save

BOOL SaveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<Run*>(DlgData(dialog));
  if (r == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(dialog, kSaveName, r->data.fileName);
      SetFocus(GetDlgItem(dialog, kSaveName));
      // FALSE tells Windows that the focus has been set here, so it does not move it to the first
      // control.
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kListFiles: {
          GetDlgItemText(dialog, kSaveName, r->data.fileName, sizeof r->data.fileName);
          char dir[IO_PATH_SIZE] = "", name[IO_PATH_SIZE] = "";
          IOSplitName(r->data.fileName, dir, name);
          // A folder typed with the name becomes the current directory before the file dialog
          // opens. SavePalette restores the old one afterwards.
          if (dir[0] != 0) IOSetCurDir(dir);
          FileTypeList types{};
          types.enabled[0] = 1;
          std::snprintf(types.ext[0], sizeof types.ext[0], "%s", "PAL");
          std::snprintf(types.desc[0], sizeof types.desc[0], "%s", "Palette    (PAL)");
          uint16_t selected = 0;
          char path[IO_PATH_SIZE] = "";
          if (!FileDlgOpen(1, &types, &selected, nullptr, path) && path[0] != 0) {
            std::snprintf(r->data.fileName, sizeof r->data.fileName, "%s", path);
            // A picked file only fills the name field. Nothing is written until OK.
            SetDlgItemText(dialog, kSaveName, path);
          }
          return TRUE;
        }
        case IDOK: {
          char text[256] = "";
          GetDlgItemText(dialog, kSaveName, text, sizeof text);
          // An empty name keeps the dialog open.
          if (text[0] == 0) return TRUE;
          std::snprintf(r->data.fileName, sizeof r->data.fileName, "%s", text);
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// A path that IOCheckPath reports as an error is taken as not there yet, so no question is asked.
// For an existing one, only Yes allows the write.
bool MayReplace(HWND dialog, const char* path) {
  int isDirectory = 0;
  if (IOCheckPath(path, &isDirectory) != 0) return true;
  char text[IO_PATH_SIZE + 40];
  std::snprintf(text, sizeof text, "Replace existing %s?", path);
  return MessageBox(dialog, text, "Settings Edit Palette Save", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void SavePalette(HWND dialog, Run* r) {
  char kept[IO_PATH_SIZE] = "";
  // The save dialog may change the current directory. It is put back at the end whether the
  // palette was saved, refused or cancelled.
  IOGetCurDir(kept, sizeof kept);
  if (DlgRunOwned(kDlgSave, SaveProc, r, dialog) == 1) {
    char path[IO_PATH_SIZE] = "";
    IOChangeExt(r->data.fileName, "PAL", path, 1);
    char full[IO_PATH_SIZE] = "";
    // A folder or a bad name is reported and nothing is written; an existing file is asked about.
    if (DrwWriteFilename(path, 1, 1) && IOParsePath(path, full) == 0 && MayReplace(dialog, full)) {
      PresInst* pres = r->pres;
      PalUpdateColours(pres, r->data.working);
      // The file is written from the working copy, through the presentation's own palette.
      auto* own = new (std::nothrow) PaletteInfo;
      if (own != nullptr) {
        // DrwWriteNamedFile is given the presentation, not a palette, so the working copy is
        // swapped in for the write. The presentation's own palette must return even if writing
        // fails, or edits nobody accepted would stay in it. Without memory for the swap nothing is
        // written.
        PalCopy(own, PalInfo(pres));
        PalCopy(PalInfo(pres), r->data.working);
        const int ok = DrwWriteNamedFile(pres, full, DRW_PALETTE);
        PalCopy(PalInfo(pres), own);
        delete own;
        if (ok) {
          // The working copy takes the new file's name only once the write has succeeded.
          BaseName(full, r->data.working->set.name, sizeof r->data.working->set.name);
          SetDlgItemText(dialog, kBasedOn, r->data.working->set.name);
        }
      }
    }
  }
  IOSetCurDir(kept);
}

// ---- Edit Palette

void EditLibrary(HWND dialog, Run* r) {
  Run sub = *r;
  sub.parent = r;
  // Cleared so that on return they tell what happened in Edit Library alone.
  sub.data.previewed = sub.data.changed = 0;
  sub.backup = new (std::nothrow) PaletteInfo;
  if (sub.backup == nullptr) return;
  // Taken before the dialog runs, and it includes edits already made in Edit Palette, so
  // cancelling the library keeps those.
  PalCopy(sub.backup, r->data.working);
  sub.data.previous = sub.backup;
  const int ok = DlgRunOwned(kDlgLibrary, LibraryProc, &sub, dialog);
  if (ok == 1) {
    r->data.previewed |= sub.data.previewed;
    r->data.changed |= sub.data.changed;
    // A preview in Edit Library has already handed over the parent's earlier edits, as both share
    // one working copy. Only later changes are still pending: parent changed 1, library previewed
    // 1 and library changed 0 end as changed 0.
    if (sub.data.previewed) r->data.changed = sub.data.changed;
    if (sub.data.changed) ShowWorking(dialog, r, kChooseMenu, true);
  } else {
    if (sub.data.previewed) {
      // Restoring the backup below also gives the presentation the edits pending from before Edit
      // Library. They now count as previewed instead of changed: changed 1 and previewed 0 become
      // 0 and 1. This line must precede the clearing of changed.
      r->data.previewed |= r->data.changed;
      r->data.changed = 0;
      PalCopy(r->data.working, sub.backup);
      PalSetRecord(r->pres, sizeof(PaletteInfo), r->data.working);
      ShowWorking(dialog, r, kChooseMenu, true);
      if (r->pres->hwndDraw) InvalidateRect(r->pres->hwndDraw, nullptr, FALSE);
    } else {
      // Without a preview the presentation never saw the library edits, so only the working copy
      // goes back and the parent's flags stand.
      PalCopy(r->data.working, sub.backup);
    }
  }
  // The popup behind the Modify control shows library colours, which may have been edited or
  // restored by now.
  if (HWND menu = r->library) SendMessage(menu, CM_RELOAD, 0, 0);
  InvalidateRect(GetDlgItem(dialog, kModify), nullptr, TRUE);
  delete sub.backup;
}

BOOL EditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<Run*>(DlgData(dialog));
  if (r == nullptr) return FALSE;
  PaletteInfo* w = r->data.working;
  switch (message) {
    case WM_INITDIALOG: {
      ShowWorking(dialog, r, kChooseMenu, true);
      r->library = CMPopup(dialog, CM_KIND_LIBRARY, w->deviceColours, App().resources);
      if (r->library == 0) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      w->dialogWindows[0] = r->library;
      // Starts on palette colour 0, matching the initial slot. Library colour 12 is passed as 30
      // when there are 18 palette colours.
      SendDlgItemMessage(dialog, kModify, CM_SETVALUE, static_cast<WPARAM>(r->library),
                         PAL_COLOURS + w->set.colourIndex[0]);
      SendDlgItemMessage(dialog, kModify, CM_SETNAMES, 0, reinterpret_cast<LPARAM>(w->colourNames[0]));
      SetDlgItemText(dialog, kBasedOn, w->set.name);
      char name[IO_PATH_SIZE] = "";
      BaseName(w->set.name, name, sizeof name);
      // The name offered by Save is the palette's base name with the PAL extension.
      IOChangeExt(name, "PAL", r->data.fileName, 1);
      return TRUE;
    }
    case WM_COMMAND: {
      switch (LOWORD(wParam)) {
        case kChooseMenu: {
          const int slot = std::clamp(static_cast<int>(static_cast<int16_t>(LOWORD(lParam))), 0, PAL_COLOURS - 1);
          r->slot = slot;
          SendDlgItemMessage(dialog, kModify, CM_SETVALUE, 0, PAL_COLOURS + w->set.colourIndex[slot]);
          return TRUE;
        }
        case kModify: {
          // Undoes the menu offset: value 30 gives library colour 12. Values below PAL_COLOURS
          // turn negative and are ignored, as are those past the library.
          const int k = static_cast<int16_t>(LOWORD(lParam)) - PAL_COLOURS;
          if (k < 0 || k >= PAL_LIBRARY) return TRUE;
          w->set.colourIndex[r->slot] = static_cast<uint16_t>(k);
          // Must follow the new index and precede ShowWorking, which displays the device colours.
          PalUpdateColours(r->pres, w);
          ShowWorking(dialog, r, kChooseMenu, true);
          r->data.changed = 1;
          return TRUE;
        }
        case kEditLibrary: EditLibrary(dialog, r); return TRUE;
        case kSave: SavePalette(dialog, r); return TRUE;
        case kPreview: Preview(r, true); return TRUE;
        case IDOK:
          PalUpdateColours(r->pres, w);
          if (r->library) CMClose(r->library);
          r->library = 0;
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          if (r->library) CMClose(r->library);
          r->library = 0;
          PalSetRecord(r->pres, sizeof(PaletteInfo), r->data.previous);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

int Recording(int mode) { return mode & 1; }

}  // namespace

// Accepts a null presentation. One without a drawing window still has its page bitmaps dropped.
void PalRedraw(PresInst* pres) {
  if (pres == nullptr) return;
  if (pres->hwndDraw) InvalidateRect(pres->hwndDraw, nullptr, FALSE);
  PageBmpDropAll(pres);
  if (pres->viewMode == PRES_VIEW_SORTER) SorterRelayout(pres);
}

// Returns 1 for OK, 0 for Cancel or a presentation without a palette, and -1 when memory runs out.
// It owns both palette copies and frees them before returning.
int16_t PalDialogRun(PresInst* pres, uint16_t dialogNumber) {
  if (pres == nullptr || PalInfo(pres) == nullptr) return 0;
  Run r{};
  r.pres = pres;
  auto* previous = new (std::nothrow) PaletteInfo;
  auto* working = previous ? new (std::nothrow) PaletteInfo : nullptr;
  // Also covers a failed first allocation, since working is then null too.
  if (working == nullptr) {
    delete previous;
    return -1;
  }
  PalCopy(previous, PalInfo(pres));
  PalCopy(working, PalInfo(pres));
  working->dialogWindows[1] = 0;
  r.data.working = working;
  r.data.previous = previous;
  BaseName(working->set.name, r.data.fileName, sizeof r.data.fileName);
  // LoadSelected compares lower case names, so the starting name has to be in the same form.
  Lower(r.data.fileName);
  int result = 0;
  if (dialogNumber == kDlgChoose) {
    if (PrefView().templateDir[0] != 0) IOSetCurDir(PrefView().templateDir);
    result = DlgRun(kDlgChoose, ChooseProc, &r);
  } else {
    result = DlgRun(kDlgEdit, EditProc, &r);
  }
  int16_t out = 0;
  if (result == 1) {
    // After OK, changed means the presentation still lacks the latest edits. If everything was
    // previewed it already has the palette, and no new record is set.
    if (r.data.changed) {
      PalSetRecord(pres, sizeof(PaletteInfo), working);
      PalRedraw(pres);
    } else if (r.data.previewed && pres->viewMode != PRES_VIEW_SORTER) {
      PageBmpDropAll(pres);
    }
    out = 1;
  } else if (r.data.previewed) {
    // The palette itself was put back by the Cancel case of the dialog procedure, so only the
    // display is left to refresh.
    PalRedraw(pres);
  }
  delete working;
  delete previous;
  return out;
}

// The old palette is recorded before the dialog opens, because Preview writes to the presentation
// while it runs. If the record cannot be allocated, the command returns 0 without showing a
// dialog.
int PalDialogDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (pres == nullptr || PalInfo(pres) == nullptr) return 0;
  UndoBlock* block = nullptr;
  if (Recording(mode) && undoData != nullptr) {
    block = static_cast<UndoBlock*>(UndoBufAlloc(pres, sizeof(UndoBlock)));
    uint8_t* record = block ? static_cast<uint8_t*>(UndoBufAlloc(pres, PAL_RECORD_SIZE)) : nullptr;
    if (record == nullptr) {
      if (block) UndoBufFree(pres, block);
      return 0;
    }
    PalFillRecord(pres, record, 0);
    block->record = record;
    block->size = PAL_RECORD_SIZE;
  }
  int16_t result = 0;
  if (args.w2 == CMD_CHOOSE_PALETTE) {
    char kept[IO_PATH_SIZE] = "";
    // Choose Palette moves to the template directory and perhaps further, so the user's current
    // directory is restored afterwards.
    IOGetCurDir(kept, sizeof kept);
    result = PalDialogRun(pres, kDlgChoose);
    IOSetCurDir(kept);
  } else if (args.w2 == CMD_EDIT_PALETTE) {
    result = PalDialogRun(pres, kDlgEdit);
  }
  if (result != 1) {
    // Cancel and failure leave no undo step, so the record is released here and undoData is not
    // set.
    if (block) PalDialogFree(pres, block);
    return 0;
  }
  if (block) *undoData = block;
  return 1;
}

// Reads the saved record back but leaves the block allocated, as releasing it is the task of
// PalDialogFree. Page bitmaps are dropped even when mode does not ask for a redraw.
int PalDialogUndo(PresInst* pres, int mode, void* undoData) {
  auto* block = static_cast<UndoBlock*>(undoData);
  if (pres == nullptr || block == nullptr) return 0;
  PalReadRecord(pres, block->size, block->record, 1);
  if (mode & 2) PalRedraw(pres);
  PageBmpDropAll(pres);
  return 1;
}

void PalDialogFree(PresInst* pres, void* undoData) {
  auto* block = static_cast<UndoBlock*>(undoData);
  if (block == nullptr) return;
  // The record goes first, because its address is held in the block.
  if (block->record) UndoBufFree(pres, block->record);
  UndoBufFree(pres, block);
}

void PalDialogRegister() { CmdSeamRegister(CMD_CHOOSE_PALETTE, PalDialogDo, PalDialogUndo, PalDialogFree); }
