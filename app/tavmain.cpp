// The program's entry: resource library, class registration, start-up, the
// message loop with the frame's accelerators, and the way out.
#include <cstring>

#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/fkeys.h"
#include "app/err.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/tavicon.h"

namespace {

AppState g_app;

struct ClassRow {
  const char* name;
  UINT style;
  WNDPROC proc;
  int extra;
  bool icon;
  int brush;  // -1 none, -2 the frame brush, else a stock object
};

}  // namespace

AppState& App() { return g_app; }

int AccelBypassKey(int mode, const MSG* msg) {
  if (msg->message != WM_KEYDOWN) return 0;
  if (mode == 1) return msg->wParam == VK_DELETE;
  if (mode == 2) return msg->wParam == VK_PRIOR || msg->wParam == VK_NEXT;
  return 0;
}

int AppRegisterClasses(HINSTANCE instance) {
  AppState& app = App();
  if (app.frameBrush == 0) app.frameBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  const UINT redraw = CS_VREDRAW | CS_HREDRAW;
  const AppSubsystemHooks& hooks = AppSubsystems();
  const ClassRow rows[] = {
      {"VXWApp", redraw | CS_DBLCLKS, MAINWNDPROC, 0, false, -2},
      {"VXWMdiPres", redraw | CS_DBLCLKS, hooks.presWndProc, 8, true, LTGRAY_BRUSH},
      {"VXWDraw", redraw | CS_DBLCLKS | CS_OWNDC, hooks.drawWndProc, 8, false, -1},
      {"VXWToolbox", redraw, hooks.toolboxWndProc, 0, false, LTGRAY_BRUSH},
      {"VXWSorter", redraw | CS_DBLCLKS | CS_OWNDC, hooks.sorterWndProc, 8, false, -1},
      {"VXWOutliner", 0, hooks.otlWndProc, 8, false, LTGRAY_BRUSH},
      {"VXWOutlinerEdit", redraw | CS_DBLCLKS | CS_OWNDC, hooks.otlEditWndProc, 8, false, -1},
      {"TAVMASTERSAMPLE", CS_GLOBALCLASS | redraw, hooks.masterSampleProc, 4, false, GRAY_BRUSH},
      {"VXWSlideshow", redraw, hooks.ssWndProc, 4, false, BLACK_BRUSH},
  };
  for (const ClassRow& r : rows) {
    WNDCLASS wc{};
    wc.style = r.style;
    wc.lpfnWndProc = r.proc;
    // The sample class is global: its procedure is called through an instance.
    if (std::strcmp(r.name, "TAVMASTERSAMPLE") == 0)
      wc.lpfnWndProc = FarToProc<WNDPROC>(MakeProcInstance(ProcToFar(hooks.masterSampleProc), instance));
    wc.cbWndExtra = r.extra;
    wc.hInstance = instance;
    wc.hIcon = r.icon ? LoadIcon(app.resources, MAKEINTRESOURCE(APP_ICON)) : 0;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    if (r.brush == -2) wc.hbrBackground = app.frameBrush;
    else if (r.brush >= 0) wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(r.brush));
    wc.lpszClassName = r.name;
    if (RegisterClass(&wc) == 0) return 0;
  }
  if (!CtrlLineRegister(instance) || !IconBoxRegister(instance) || !CMRegister(instance)) return 0;
  if (!hooks.tlmServInit(instance, 0, 0)) return 0;
  if (!hooks.trRegisterClass(instance)) return 0;
  if (!hooks.chObjEngineInit()) return 0;
  FKeyRegister(instance);  // without it the program runs with no function-key bar
  return 1;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  DbgInit();  // TAVDEBUG, and the log behind the memory manager and resource checks
  AppState& app = App();
  app.instance = 0;
  app.resources = 0;
  app.frame = 0;
  app.mdiClient = 0;
  app.globalHeap = nullptr;
  app.tempHeap = nullptr;
  app.exitCode = 0;
  app.debugFlags = DebugFlags();

  // Loaded from the program's own folder only.
  HINSTANCE res = LoadLibrary("TAVRES.DLL");
  if (res < 32) return 0;
  app.resources = res;
  DlgInstallErrorHooks();

  bool ok = true;
  if ((GetWinFlags() & WF_PMODE) == 0) {
    ErrPush(ERR_ERROR, ERR_REAL_MODE);
    ok = false;
  }
  if (ok && previous == 0) {
    app.instance = instance;
    if (!AppRegisterClasses(instance)) {
      ErrPush(ERR_ERROR, ERR_STARTUP);
      ok = false;
    }
  }
  if (ok && AppInit(instance, commandLine, show) == 0) {
    ErrPush(ERR_ERROR, ERR_STARTUP);
    ok = false;
  }
  if (ok) {
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      if (app.mdiClient != 0 && TranslateMDISysAccel(app.mdiClient, &msg)) continue;
      int mode = app.fileViewerOpen ? 2 : app.textEditMode;
      bool bypass = mode != 0 && AccelBypassKey(mode, &msg);
      if (!bypass && app.accelerators != 0 && app.frame != 0 &&
          TranslateAccelerator(app.frame, app.accelerators, &msg))
        continue;
      if (ErrCount(0, nullptr, nullptr) > 0 && app.frame != 0) PostMessage(app.frame, WM_TAV_SHOWERROR, 0, 0);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      // An error the message itself raised is announced at once rather than
      // waiting for the next message to arrive.
      if (ErrCount(0, nullptr, nullptr) > 0 && app.frame != 0 && IsWindow(app.frame) && msg.message != WM_TAV_SHOWERROR)
        PostMessage(app.frame, WM_TAV_SHOWERROR, 0, 0);
    }
  } else if (ErrCount(0, nullptr, nullptr) > 0) {
    ErrShow();
  }
  // The loop can also end with the frame still there (the display went away), and
  // a failed start-up can leave it behind: the frame and its presentations go
  // first, as after Exit.
  if (app.frame != 0 && IsWindow(app.frame)) DestroyWindow(app.frame);
  AppTerm();
  return ok ? app.exitCode : 1;
}
