// File Export: the kind list, the default name, the dialog, the one-page rule
// for sorter selections, the overwrite question and the call of the kind's writer.
#include "files/export.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/modeind.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/utils.h"
#include "files/iofile.h"
#include "files/tool.h"
#include "pres/pres.h"

namespace {

// A row's position is the kind number: row 3 is WMF because EXPORT_KIND_WMF is 3. The dialog's
// list positions and the writers table use the same numbers, so rows, constants and writers have
// to change together.
struct KindRow {
  // Copied to the list's enabled entry; only DRW carries a 1.
  uint16_t flag;
  const char* ext;
  const char* text;
};
constexpr KindRow kKinds[EXPORT_KIND_COUNT] = {
    {1, "DRW", "Vexamo (DRW)"},
    {0, "CGM", "ANSI metafile (CGM)"},
    {0, "PFL", "Vexamo Portfolio (PFL)"},
    {0, "WMF", "Windows metafile (WMF)"},
    {0, "SHW", "Screen Show (SHW)"},
};

// Controls of the command's own dialog (the Save As template with its kinds).
constexpr int kName = 204, kKind = 398, kOptions = 384, kScopeA = 374, kScopeB = 364;
constexpr uint16_t kDlgExport = 21;

// Options dialog 540.
constexpr int kManual = 100, kAutomatic = 110, kSeconds = 120, kVga = 130, kEga = 140, kFromDos = 150;

// Null becomes an empty string and a longer path is cut to fit; out must hold IO_PATH_SIZE
// characters.
void CopyPath(char* out, const char* in) { std::snprintf(out, IO_PATH_SIZE, "%s", in ? in : ""); }

// Anything outside 0 to 4, such as -1 or 5, becomes WMF, so the result can index kKinds without a
// further check.
uint16_t KindOf(int16_t stored) { return stored >= 0 && stored < EXPORT_KIND_COUNT ? stored : EXPORT_KIND_WMF; }

// The caller's name and kind are written only on OK, so Cancel leaves both as they came in.
BOOL ExportDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* a = static_cast<const ExportDialogArgs*>(DlgData(dialog));
  if (a == nullptr) return FALSE;
  auto showOptions = [&] {
    // With nothing selected CB_GETCURSEL answers -1, which the cast turns into 65535; that matches
    // no kind, so the Options button stays disabled.
    const auto k = static_cast<uint16_t>(SendDlgItemMessage(dialog, kKind, CB_GETCURSEL, 0, 0));
    EnableWindow(GetDlgItem(dialog, kOptions), k == a->optionsKind && a->options != nullptr);
  };
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowText(dialog, "File Export");
      ShowWindow(GetDlgItem(dialog, kScopeA), SW_HIDE);
      ShowWindow(GetDlgItem(dialog, kScopeB), SW_HIDE);
      // The template's scope box goes, and its type label names the export kinds.
      for (HWND c = GetWindow(dialog, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
        char text[40] = "";
        GetWindowText(c, text, sizeof text);
        if (std::strcmp(text, "Save") == 0) ShowWindow(c, SW_HIDE);
        if (std::strncmp(text, "Save file as", 12) == 0) SetWindowText(c, "&Export as:");
      }
      SetDlgItemText(dialog, kOptions, "&Options ...");
      SendDlgItemMessage(dialog, kName, EM_LIMITTEXT, 255, 0);
      SetDlgItemText(dialog, kName, a->name);
      // Strings go in by kind number, because the selected position is later read back as the
      // kind.
      for (uint16_t i = 0; i < a->count; ++i)
        SendDlgItemMessage(dialog, kKind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a->kinds->desc[i]));
      SendDlgItemMessage(dialog, kKind, CB_SETCURSEL, *a->kind, 0);
      // Setting the selection from code sends no CBN_SELCHANGE, so the button's first state has to
      // be set here.
      showOptions();
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kKind: {
          if (HIWORD(lParam) != CBN_SELCHANGE) return TRUE;
          // The name follows the kind's extension.
          char text[IO_PATH_SIZE] = "", changed[IO_PATH_SIZE] = "";
          GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
          const auto k = static_cast<uint16_t>(SendDlgItemMessage(dialog, kKind, CB_GETCURSEL, 0, 0));
          // This range test also catches "no selection" (65535). An empty name stays empty instead
          // of turning into a bare extension.
          if (k < a->count && text[0] != 0) {
            IOChangeExt(text, a->kinds->ext[k], changed, 1);
            SetDlgItemText(dialog, kName, changed);
          }
          // Drops whatever the name change queued, so that it does not surface at a later ErrShow.
          ErrClear();
          showOptions();
          return TRUE;
        }
        case kOptions:
          // The callback works directly on the presentation's options, so what is confirmed there
          // stays even when this dialog is then cancelled.
          if (a->options) a->options(dialog, a->optionsData);
          return TRUE;
        case IDOK: {
          char text[IO_PATH_SIZE] = "", full[IO_PATH_SIZE] = "";
          GetDlgItemText(dialog, kName, text, IO_PATH_SIZE);
          // The order matters: only a non-empty name without wildcards reaches IOParsePath, which
          // fills full. On failure the dialog stays open with the focus on the name.
          if (text[0] == 0 || IOHasWildcard(text) || IOParsePath(text, full) != 0) {
            ErrShow();
            SetFocus(GetDlgItem(dialog, kName));
            return TRUE;
          }
          CopyPath(a->name, full);
          *a->kind = static_cast<uint16_t>(SendDlgItemMessage(dialog, kKind, CB_GETCURSEL, 0, 0));
          EndDialog(dialog, 0);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// The cast only satisfies DlgRun's parameter; the dialog reads the block as const and answers
// through its name and kind pointers.
int OwnDialog(const ExportDialogArgs* args) { return DlgRun(kDlgExport, ExportDlgProc, const_cast<ExportDialogArgs*>(args)); }

}  // namespace

// The table is built on the first call, so writers can register without depending on the
// initialisation order of other statics.
ExportTable& Exporters() {
  static struct ExportTable t;
  return t;
}

// A null list just gets the count.
uint16_t ExportKindList(FileTypeList* out) {
  if (out == nullptr) return EXPORT_KIND_COUNT;
  std::memset(out, 0, sizeof *out);
  for (uint16_t i = 0; i < EXPORT_KIND_COUNT; ++i) {
    out->enabled[i] = kKinds[i].flag;
    std::snprintf(out->ext[i], sizeof out->ext[i], "%s", kKinds[i].ext);
    std::snprintf(out->desc[i], sizeof out->desc[i], "%s", kKinds[i].text);
  }
  return EXPORT_KIND_COUNT;
}

// A delay of 30 tenths shows as 3 seconds in the options dialog. Null is accepted, so ExportCmd
// can pass its allocation result on unchecked.
void ExportDefaultOptions(ShowExportOptions* o) {
  if (o == nullptr) return;
  *o = ShowExportOptions{1, 30, 1, 1, 0};
}

void ExportDefaultName(PresInst* pres, uint16_t kind, char* out) {
  char name[IO_PATH_SIZE] = "";
  if (pres != nullptr && pres->file != nullptr) ToolFileName(pres->file, name);
  if (name[0] == 0) CopyPath(name, "PRES");
  char changed[IO_PATH_SIZE] = "";
  IOChangeExt(name, kKinds[KindOf(static_cast<int16_t>(kind))].ext, changed, 1);
  // If no full path can be made, the name with its new extension is used as it is, and the queued
  // errors are dropped.
  if (IOParsePath(changed, out) != 0) CopyPath(out, changed);
  ErrClear();
}

void ExportCmd(PresInst* pres) {
  if (pres == nullptr) return;
  FileTypeList kinds;
  const uint16_t count = ExportKindList(&kinds);
  if (pres->showExport == nullptr) {
    // The options live with the presentation from the first export on.
    auto* o = static_cast<ShowExportOptions*>(PresHeapAllocZero(pres, 0, sizeof(ShowExportOptions)));
    ExportDefaultOptions(o);
    pres->showExport = o;
  }
  uint16_t kind = KindOf(pres->exportKind);
  char path[IO_PATH_SIZE] = "";
  ExportDefaultName(pres, kind, path);
  ExportDialogArgs args{&kinds, count, EXPORT_OPTIONS_KIND, ExportOptionsDlg,
                        reinterpret_cast<uintptr_t>(pres->showExport), path, &kind};
  // A dialog set in the table replaces the built-in one and must also answer 0 for OK.
  const ExportDialogProc dialog = Exporters().dialog ? Exporters().dialog : OwnDialog;
  if (dialog(&args) != 0) return;
  // Remembered before the checks below, so a refused export still offers this kind next time. A
  // stored 65535 reads back as -1, which KindOf turns into WMF.
  pres->exportKind = static_cast<int16_t>(kind);
  // Has to come before writers[kind] is indexed.
  if (kind >= EXPORT_KIND_COUNT) {
    ErrPush1(ERR_ERROR, ERR_EXPORT_UNKNOWN_TYPE, path);
    ErrShow();
    return;
  }
  const bool onePage = kind == EXPORT_KIND_DRW || kind == EXPORT_KIND_CGM || kind == EXPORT_KIND_WMF;
  // Without a sorterSelectedCount hook the rule is not applied; portfolio and screen show are
  // exempt from it.
  if (onePage && pres->viewMode == PRES_VIEW_SORTER && Exporters().sorterSelectedCount &&
      Exporters().sorterSelectedCount(pres) > 1) {
    ErrPush(ERR_ERROR, ERR_EXPORT_ONE_PAGE);
    ErrShow();
    return;
  }
  const ExportWriter writer = Exporters().writers[kind];
  if (writer == nullptr) {
    ErrPush1(ERR_ERROR, ERR_EXPORT_NO_WRITER, path);
    ErrShow();
    return;
  }
  char target[IO_PATH_SIZE];
  // The replace question gets its own writable copy, so the writer receives the path exactly as
  // chosen.
  CopyPath(target, path);
  if (FileDlgSaveReplace("File Export", nullptr, target) != 0) return;
  BusyBegin();
  // The result is not used: a failure reaches the user through the errors ErrShow displays once
  // the busy state has ended.
  writer(pres, path);
  BusyEnd();
  ErrShow();
}

void ExportOptionsDlg(HWND owner, uintptr_t options) {
  auto* o = reinterpret_cast<ShowExportOptions*>(options);
  if (o == nullptr) return;
  DlgRunOwned(EXPORT_OPTIONS_DIALOG, ExportOptionsDlgProc, o, owner);
}

// Changes stay in the controls until OK copies them to the options, so Cancel needs no undo.
BOOL ExportOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* o = static_cast<ShowExportOptions*>(DlgData(dialog));
  if (o == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      CheckRadioButton(dialog, kVga, kEga, o->vga ? kVga : kEga);
      CheckRadioButton(dialog, kManual, kAutomatic, o->automatic ? kAutomatic : kManual);
      char text[8];
      // Tenths become whole seconds: 30 shows as "3", 35 also as "3".
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(o->delay / 10));
      SendDlgItemMessage(dialog, kSeconds, EM_LIMITTEXT, 2, 0);
      SetDlgItemText(dialog, kSeconds, text);
      CheckDlgButton(dialog, kFromDos, o->runFromDos ? 1 : 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // The check mark is flipped by hand: the new state is the opposite of the one read.
        case kFromDos: CheckDlgButton(dialog, kFromDos, IsDlgButtonChecked(dialog, kFromDos) ? 0 : 1); return TRUE;
        case kVga:
        case kEga: CheckRadioButton(dialog, kVga, kEga, LOWORD(wParam)); return TRUE;
        case kManual:
        case kAutomatic: CheckRadioButton(dialog, kManual, kAutomatic, LOWORD(wParam)); return TRUE;
        case IDOK: {
          o->runFromDos = IsDlgButtonChecked(dialog, kFromDos) ? 1 : 0;
          o->vga = IsDlgButtonChecked(dialog, kVga) ? 1 : 0;
          // Choosing manual leaves the delay alone, so the old seconds are still there when
          // automatic is chosen again.
          if (IsDlgButtonChecked(dialog, kAutomatic)) {
            char text[8] = "";
            // The 3 counts the terminator, so at most two digits are read: "12" gives a delay of
            // 120, "99" the largest, 990.
            GetDlgItemText(dialog, kSeconds, text, 3);
            o->automatic = 1;
            o->delay = static_cast<uint16_t>(10 * StrToInt(text));
          } else {
            o->automatic = 0;
          }
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
