// Building and tearing down the application: AppInit in its fixed order, the
// display metrics, the program folder and the start-up command line.
#include <cstdio>
#include <cstring>

#include "app/codepage.h"
#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/fkeys.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/subsys.h"
#include "app/sysinfo.h"
#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/taviconhost.h"
#include "app/utils.h"
#include "pres/pres.h"  // the creation kinds

namespace {

DisplayMetrics g_metrics;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const DisplayMetrics& Metrics() { return g_metrics; }

void SysMetricsInit() {
  DisplayMetrics& m = g_metrics;
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  if (ic != 0) {
    m.aspectX = static_cast<int16_t>(GetDeviceCaps(ic, ASPECTX));
    m.aspectY = static_cast<int16_t>(GetDeviceCaps(ic, ASPECTY));
    m.pixelsX = static_cast<int16_t>(GetDeviceCaps(ic, LOGPIXELSX));
    m.pixelsY = static_cast<int16_t>(GetDeviceCaps(ic, LOGPIXELSY));
    m.resX = static_cast<int16_t>(GetDeviceCaps(ic, HORZRES));
    m.resY = static_cast<int16_t>(GetDeviceCaps(ic, VERTRES));
  }
  m.dialogBaseUnits = GetDialogBaseUnits();
  if (ic != 0) DeleteDC(ic);
  m.dialogUnitX = static_cast<int16_t>(LOWORD(m.dialogBaseUnits));
  m.dialogUnitY = static_cast<int16_t>(HIWORD(m.dialogBaseUnits));
  m.captionHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION));
  m.menuHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYMENU));
  m.borderWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXBORDER));
  m.borderHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYBORDER));
  m.vScrollWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXVSCROLL));
  m.hScrollHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYHSCROLL));
  // 16-bit products and quotients; a display without an aspect keeps 0.
  m.vScrollWidthAspect =
      m.aspectY ? static_cast<int16_t>(static_cast<int16_t>(m.vScrollWidth * m.aspectX) / m.aspectY) : 0;
  m.hScrollHeightAspect =
      m.aspectX ? static_cast<int16_t>(static_cast<int16_t>(m.hScrollHeight * m.aspectY) / m.aspectX) : 0;
}

int ModulePath(char* buffer) {
  char file[APP_PATH_SIZE];
  if (GetModuleFileName(App().instance, file, 255) <= 0) return 1;
  char name[APP_PATH_SIZE];
  if (AppSubsystems().ioSplitPath(file, buffer, name) == 1) return 1;
  return 0;
}

AppCommandLine AppParseCommandLine(const char* commandLine) {
  AppCommandLine out;
  const char* p = commandLine ? commandLine : "";
  // The print switch is "/p" as a word of its own: a Linux path such as
  // "/projects/talk.pre" begins with the same two characters.
  if (p[0] == '/' && (p[1] == 'p' || p[1] == 'P') && (p[2] == 0 || IsBlank(p[2]))) {
    out.print = 1;
    p += 2;
  }
  while (IsBlank(*p)) ++p;
  if (*p != 0 && *p != '-') out.name = p;
  return out;
}

HWND AppInit(HINSTANCE instance, LPSTR commandLine, int show) {
  AppState& app = App();
  app.instance = instance;
  if (app.shippedTemplates) {
    char folder[APP_PATH_SIZE];
    int isDirectory = 0;
    if (ModulePath(folder) == 0) {
      AppSubsystems().ioAppendPath(folder, "TEMPLATE");
      if (AppSubsystems().ioCheckPath(folder, &isDirectory) == 0 && isDirectory) PrefSetShippedTemplates(folder);
    }
  }
  PrefRead();
  if (MMInit(PrefGetString(PREF_TEMP_DIR)) != 0) {
    // Nothing can be allocated without the heap table: start-up fails.
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return 0;
  }
  app.globalHeap = GlobalHeap();
  app.tempHeap = TempGlobalHeap();
  char work[APP_PATH_SIZE];
  const char* workDir = PrefGetString(PREF_WORK_DIR);
  if (workDir != nullptr && workDir[0] != 0 && AppSubsystems().ioParsePath(workDir, work) == 0)
    AppSubsystems().ioSetCurDir(work);
  if (AppSubsystems().ioParsePath(".", app.startFolder) != 0) app.startFolder[0] = 0;
  XlateInit();
  // The print module answers 0, or the number of the error that kept it from
  // starting; printing is then unavailable, which is reported, and start-up goes on.
  if (int printError = AppSubsystems().prtInit(); printError != 0)
    ErrPush(ERR_ERROR, static_cast<uint16_t>(printError));
  MMClearLowMemory();
  SysMetricsInit();
  LoadResTable(app.resources, APP_STRING_LIST, APP_STRING_LIST_COUNT);
  LoadResStringCopy(APP_STRING_LIST, APP_STR_PRODUCT, APP_TITLE_SIZE, app.title);

  HWND frame = CreateWindow("VXWApp", app.title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, nullptr);
  if (frame == 0) return 0;
  app.frame = frame;
  // The font manager lists the display's faces; without a scalable one start-up
  // warns and goes on.
  if (HDC screen = GetDC(0); screen != 0) {
    uint16_t scalable = AppSubsystems().fmInit(instance, static_cast<MMHeap*>(app.globalHeap), screen);
    ReleaseDC(0, screen);
    if (scalable == 0) ErrPush(ERR_WARNING, ERR_NO_SCALABLE_FONT);
  }
  SetClassWord(frame, GCW_HICON, static_cast<WORD>(LoadIcon(app.resources, MAKEINTRESOURCE(APP_ICON))));

  app.messageHookProc = FarToProc<HOOKPROC>(MakeProcInstance(ProcToFar(COMPOSEKEYFILTERPROC), instance));
  app.messageHookChain = SetWindowsHook(WH_GETMESSAGE, app.messageHookProc);
  app.filterHookProc = FarToProc<HOOKPROC>(MakeProcInstance(ProcToFar(COMPOSEKEYFILTERDLGPROC), instance));
  app.filterHookChain = SetWindowsHook(WH_MSGFILTER, app.filterHookProc);

  app.accelerators = LoadAccelerators(app.resources, MAKEINTRESOURCE(APP_ACCELERATORS));
  FKeyShow(0);
  if (CtrlLineCreate(frame, instance) == 0) return 0;
  ModeIndSetResources(app.resources);
  if (ModeIndInit(app.mdiClient) == 0) return 0;
  CursorsLoad();
  if (AppSubsystems().chInitFileViewer(app.globalHeap) != 0) return 0;

  BusyBegin();
  HWND shown = AppInitDocuments(frame, commandLine, show);
  BusyEnd();
  return shown;
}

HWND AppInitDocuments(HWND frame, LPSTR commandLine, int show) {
  AppState& app = App();
  HINSTANCE instance = app.instance;
  AppCommandLine cmd = AppParseCommandLine(commandLine);
  bool opened = false;
  if (cmd.name != nullptr) {
    char name[APP_PATH_SIZE];
    const char* ext = LoadResString(APP_STRING_LIST, APP_STR_DEFAULT_EXT);
    if (std::strlen(cmd.name) >= 255) {
      AppSubsystems().ioParsePath(cmd.name, name);  // reports the name that is no path
    } else {
      AppSubsystems().ioChangeExt(cmd.name, ext != nullptr && ext[0] ? ext : "PRE", name, 0);
      PresDocFile* file = nullptr;
      char windowName[APP_PATH_SIZE];
      if (AppSubsystems().toolOpenFile(name, &file, 1, windowName) == 0) {
        // A file that cannot be read (damaged, or of another kind) is reported like one that
        // cannot be opened, and the program starts with a new presentation instead of ending.
        if (AppSubsystems().presCreateWindow(name, windowName, file, PRES_CREATE_OPENED, 1) != 0) opened = true;
      }
    }
  }
  // "/p" with a file that cannot be opened reports it and ends, answering 1.
  const bool printFailed = !opened && cmd.print && cmd.name != nullptr;
  if (printFailed) app.exitCode = 1;
  if (!opened) {
    cmd.print = 0;
    char windowName[APP_PATH_SIZE];
    const char* untitled = LoadResString(APP_STRING_LIST, APP_STR_UNTITLED);
    if (AppSubsystems().fileCmdNewWindowName(untitled != nullptr ? untitled : "Untitled", windowName) == 0 &&
        AppSubsystems().presCreateWindow("", windowName, nullptr, PRES_CREATE_NEW, 1) == 0)
      return 0;
  }
  app.mdiChildStyle = 0;
  CMInitMetrics();
  IconHostCreate(instance);
  ShowWindow(frame, show == SW_SHOWMINNOACTIVE ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED);
  if (cmd.print) PostMessage(frame, WM_COMMAND, CMD_PRINT_ALL_AND_EXIT, 0);
  if (printFailed) {
    // The reason is shown before the program ends, while nothing else is queued.
    if (ErrCount(0, nullptr, nullptr) > 0) ErrShow();
    PostMessage(frame, WM_COMMAND, CMD_FILE_EXIT, 0);
  }
  return frame;
}

void AppTerm() {
  AppState& app = App();
  PrefWrite();
  PrefSetBool(PREF_FKEY_BAR, 0);
  FKeyShow(0);  // follows the preference
  ModeIndFreeAll();
  if (app.messageHookProc != nullptr) {
    UnhookWindowsHook(WH_GETMESSAGE, app.messageHookProc);
    FreeProcInstance(ProcToFar(app.messageHookProc));
  }
  if (app.filterHookProc != nullptr) {
    UnhookWindowsHook(WH_MSGFILTER, app.filterHookProc);
    FreeProcInstance(ProcToFar(app.filterHookProc));
  }
  app.messageHookProc = app.filterHookProc = nullptr;
  app.messageHookChain = app.filterHookChain = nullptr;
  if (app.frameBrush != 0) DeleteObject(app.frameBrush);
  app.frameBrush = 0;
  LoadResTableRelease(APP_STRING_LIST);
  AtomTableFree();  // its index lives in a heap of the memory manager
  MMTerminate();
  if (app.resources >= 32) FreeLibrary(app.resources);
  app.resources = 0;
  app.frame = 0;
  app.mdiClient = 0;
  app.accelerators = 0;
  app.textEditMode = 0;
  app.fileViewerOpen = 0;
  Frame() = FrameState{};
}
