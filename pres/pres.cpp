// Presentation windows before the presentation subsystem: empty document windows
// that count themselves, tell the frame which one is active, keep their undo
// state, and hand every command to the command dispatcher, which gives the File
// commands back through the menu-command seam and reports the rest as not
// implemented yet.
#include "pres/pres.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/menugray.h"
#include "app/mm.h"
#include "app/modeind.h"
#include "app/prefdlg.h"
#include "app/prefs.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "files/filecmd.h"

namespace {

struct PresModule {
  std::vector<PresInst*> open;  // in creation order
  int printReady = 0;
};
PresModule& S() {
  static PresModule s;
  return s;
}

PresInst* Find(HWND window) {
  for (PresInst* p : S().open)
    if (p->window == window) return p;
  return nullptr;
}

// The menu commands a presentation takes today: New and Close of the File menu,
// and printing every page on the way out. The dispatcher reports every other one.
int PresMenuCommand(PresInst* pres, HWND window, UINT command, WPARAM, LPARAM, LRESULT*) {
  switch (command) {
    case 61:
    case 64: FileCmdDispatch(window, command); return 1;
    case CMD_PRINT_ALL_AND_EXIT: PrtPrintAllAndExit(pres); return 1;
    default: return 0;
  }
}

// Frees a presentation record: its user setup, undo state and heaps, its file, the record.
void PresFree(PresInst* pres) {
  UserSetupFree(pres);
  UndoTerm(pres);
  if (pres->heaps) PresHeapsKill(pres->heaps);
  pres->heaps = nullptr;
  ToolCloseFile(pres->fileptr);
  delete pres;
}

// What the user setup reads and sets of a presentation record.
UserSetupRec* UserSetupOf(void* pres) { return static_cast<PresInst*>(pres)->userSetup; }
void SetUserSetupOf(void* pres, UserSetupRec* rec) { static_cast<PresInst*>(pres)->userSetup = rec; }
int16_t* PrereleaseWordsOf(void* pres) { return static_cast<PresInst*>(pres)->prerelease; }
void* HeapsOf(void* pres) { return static_cast<PresInst*>(pres)->heaps; }
void EnableUndoOf(void* pres, int on) { UndoEnable(static_cast<PresInst*>(pres), on); }

}  // namespace

void PresJoinApp(AppSubsystemHooks* hooks) {
  hooks->presWndProc = PRESWNDPROC;
  hooks->drawWndProc = DRAWWNDPROC;
  hooks->toolboxWndProc = TOOLBOXWNDPROC;
  hooks->sorterWndProc = SORTERWNDPROC;
  hooks->otlWndProc = OTLWNDPROC;
  hooks->otlEditWndProc = OTLEDITWNDPROC;
  hooks->masterSampleProc = MASTERSAMPLEPROC;
  hooks->ssWndProc = SSWNDPROC;
  hooks->prtInit = PrtInit;
  hooks->prtPrinterSetupCmd = PrtPrinterSetupCmd;
  hooks->presCreateWindow = PresCreateWindow;
  hooks->presFirstWindow = PresFirstWindow;
  hooks->presNextWindow = PresNextWindow;
}

void PresInstallHooks() {
  // Only this entry is the presentation's; the others stay as they are.
  CmdSeamHooks hooks = CmdSeams();
  hooks.menuCommand = PresMenuCommand;
  CmdSeamInstall(&hooks);
  // The user setup of each presentation: its record, the prerelease words and the
  // undo switch; the other settings reach parts that do not exist yet.
  UserSetupHooks setup{};
  setup.getRecord = UserSetupOf;
  setup.setRecord = SetUserSetupOf;
  setup.prereleaseWords = PrereleaseWordsOf;
  setup.heapRecord = HeapsOf;
  setup.undoEnable = EnableUndoOf;
  setup.runUserSetupDialog = UserSetupRunDialog;
  UserSetupSetHooks(&setup);
}

void PresReportNotImplemented(UINT command) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", command);
  ErrPush1(ERR_ERROR, ERR_CMD_NOT_IMPLEMENTED, number);
}

HWND PresCreateWindow(const char* path, const char* title, PresDocFile* file, int kind, int startup) {
  HWND client = App().mdiClient;
  if (client == 0) return 0;
  auto* pres = new PresInst{};
  pres->fileptr = file;
  std::snprintf(pres->path, sizeof pres->path, "%s", path ? path : "");
  MDICREATESTRUCT mcs{};
  mcs.szClass = "VXWMdiPres";
  mcs.szTitle = title;
  mcs.hOwner = App().instance;
  mcs.x = mcs.y = mcs.cx = mcs.cy = static_cast<int16_t>(CW_USEDEFAULT);
  mcs.style = static_cast<LONG>(App().mdiChildStyle);
  mcs.lParam = reinterpret_cast<LPARAM>(pres);
  HWND w = static_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  if (w == 0 || Find(w) == nullptr) {
    if (w != 0) SendMessage(client, WM_MDIDESTROY, w, 0);
    else delete pres;
    return 0;
  }
  return w;
}

PresInst* PresFromWindow(HWND window) { return Find(window); }

void PresSetTextEditMode(PresInst* pres, int on) {
  if (pres == nullptr) return;
  pres->textEditing = static_cast<int16_t>(on ? 1 : 0);
  App().textEditMode = pres->textEditing;
}

HWND PresFirstWindow(HWND mdiClient) {
  for (PresInst* p : S().open)
    if (GetParent(p->window) == mdiClient) return p->window;
  return 0;
}

HWND PresNextWindow(HWND window) {
  auto& v = S().open;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i]->window == window) return i + 1 < v.size() ? v[i + 1]->window : 0;
  return 0;
}

// 0 when the print module's state is ready, else the number of the error (9367).
int PrtInit() {
  S().printReady = 1;
  return 0;
}

void PrtPrintAllAndExit(PresInst* pres) {
  // A presentation without pages prints nothing; it closes and the program ends.
  if (pres != nullptr) SendMessage(App().mdiClient, WM_MDIDESTROY, pres->window, 0);
  PostMessage(App().frame, WM_COMMAND, CMD_FILE_EXIT, 0);
}

void PrtPrinterSetupCmd(PresInst*, int) {}

LRESULT PRESWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().mainWindowLog);
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
      auto* pres = reinterpret_cast<PresInst*>(mcs->lParam);
      pres->window = window;
      // The dispatcher and the menu graying find the record at window long 4.
      SetWindowLong(window, 4, reinterpret_cast<LONG_PTR>(pres));
      UndoInit(pres);
      if (UndoStateOf(pres) == nullptr) {
        // Without an undo state no command could run: the window is not made.
        SetWindowLong(window, 4, 0);
        return -1;
      }
      // The user setup comes from the preferences and sets the undo switch.
      pres->heaps = PresHeapsCreate(sizeof(PresHeapSet));
      if (pres->heaps == nullptr || !UserSetupCreate(pres)) {
        SetWindowLong(window, 4, 0);
        UndoTerm(pres);
        if (pres->heaps) PresHeapsKill(pres->heaps);
        pres->heaps = nullptr;
        return -1;
      }
      S().open.push_back(pres);
      if (Frame().presCount++ == 0) MainWndSetMenu(App().frame, MENU_KIND_FULL);
      break;
    }
    case WM_MDIACTIVATE:
      if (wParam) Frame().activePres = window;
      else if (Frame().activePres == window) Frame().activePres = 0;
      App().textEditMode = 0;
      if (wParam) {
        PresInst* p = Find(window);
        if (p) App().textEditMode = p->textEditing;
      }
      break;
    case WM_COMMAND:
      return CmdDispatch(window, static_cast<UINT>(wParam), wParam, lParam);
    case WM_INITMENUPOPUP:
      if (PresInst* p = Find(window)) MenuGrayInitPopup(p, static_cast<HMENU>(wParam));
      return 0;
    case WM_NCPAINT: {
      // Indicators live in the caption: the active presentation puts them back
      // after the caption is drawn.
      LRESULT result = DefMDIChildProc(window, message, wParam, lParam);
      if (Frame().activePres == window) ModeIndPaint(window);
      return result;
    }
    case WM_TAV_HELPQUERY:
      return 0;  // no context of its own: the help index
    case WM_DESTROY: {
      auto& v = S().open;
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i]->window == window) {
          SetWindowLong(window, 4, 0);
          PresFree(v[i]);
          v.erase(v.begin() + static_cast<long>(i));
          break;
        }
      if (Frame().activePres == window) Frame().activePres = 0;
      if (--Frame().presCount <= 0) {
        Frame().presCount = 0;
        if (IsWindow(App().frame) && !Frame().destroying) MainWndSetMenu(App().frame, MENU_KIND_FILE_ONLY);
      }
      break;
    }
  }
  return DefMDIChildProc(window, message, wParam, lParam);
}

void PresResetForTest() {
  for (PresInst* p : S().open) PresFree(p);
  S().open.clear();
}

// The inner windows of a presentation do not exist yet; their classes are
// registered so that start-up matches the finished program.
LRESULT DRAWWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT TOOLBOXWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT SORTERWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT OTLWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT OTLEDITWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT MASTERSAMPLEPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT SSWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
