// The program's entry and exit, its frame window and the compose key: the
// application state every other module reads, the display metrics measured once
// at start-up, the message loop and the frame's window procedure.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int TAV_VERSION_MAJOR = 0;
inline constexpr int TAV_VERSION_MINOR = 19;

// The system's own messages of the frame.
inline constexpr UINT WM_TAV_SHOWERROR = 1228;  // show the newest pending error
inline constexpr UINT WM_TAV_HELPQUERY = 1331;  // wParam kind, lParam -> TavHelpRequest to fill in
inline constexpr UINT WM_TAV_HELP = 1332;       // lParam the help request

// Commands the frame itself knows.
inline constexpr UINT CMD_FILE_EXIT = 76;
inline constexpr UINT CMD_HELP_FIRST = 681;
inline constexpr UINT CMD_HELP_LAST = 689;
inline constexpr UINT CMD_HELP_REQUEST = 958;
inline constexpr UINT CMD_PRINT_ALL_AND_EXIT = 1320;
inline constexpr UINT CMD_VERSION_ITEM = 625;
inline constexpr UINT CMD_USER_SETUP = 622;

// Help request kinds (high word of a request).
inline constexpr uint16_t HELP_KIND_PRESENTATION = 0;
inline constexpr uint16_t HELP_KIND_COMMAND = 1;
inline constexpr uint16_t HELP_KIND_DIALOG = 2;
inline constexpr uint16_t HELP_KIND_ERROR = 3;

// What message 1331 fills in: a context number and its kind.
struct TavHelpRequest {
  uint16_t context;
  uint16_t kind;
};

// Error messages of start-up.
inline constexpr uint16_t ERR_REAL_MODE = 9361;
inline constexpr uint16_t ERR_STARTUP = 9362;
inline constexpr uint16_t ERR_NO_SCALABLE_FONT = 9423;

// String list 2 of the resource library and the strings start-up takes from it.
inline constexpr uint16_t APP_STRING_LIST = 2;
inline constexpr uint16_t APP_STRING_LIST_COUNT = 287;
inline constexpr uint16_t APP_STR_PRODUCT = 16;
inline constexpr uint16_t APP_STR_UNTITLED = 17;
inline constexpr uint16_t APP_STR_DEFAULT_EXT = 250;

inline constexpr uint16_t APP_ICON = 199;
inline constexpr uint16_t APP_MENU = 1;
inline constexpr uint16_t APP_ACCELERATORS = 1;
inline constexpr int APP_TITLE_SIZE = 80;
inline constexpr int APP_PATH_SIZE = 256;

struct AppState {
  HINSTANCE instance = 0;
  HINSTANCE resources = 0;  // "TAVRES.DLL"
  HWND frame = 0;
  HWND mdiClient = 0;
  HACCEL accelerators = 0;
  HBRUSH frameBrush = 0;
  HOOKPROC messageHookChain = nullptr;
  HOOKPROC messageHookProc = nullptr;
  HOOKPROC filterHookChain = nullptr;
  HOOKPROC filterHookProc = nullptr;
  void* globalHeap = nullptr;
  void* tempHeap = nullptr;
  uint32_t debugFlags = 0;
  int16_t textEditMode = 0;    // 1 while text being edited has the keyboard
  int16_t fileViewerOpen = 0;  // non-zero while the import-data file viewer exists
  uint32_t mdiChildStyle = 0;  // creation style word kept for PresCreateWindow
  char title[APP_TITLE_SIZE] = {};
  // The current folder once start-up has gone to the working directory: folder
  // settings that are relative (the defaults ".") start from it all session long.
  char startFolder[APP_PATH_SIZE] = {};
  // Set by the program's entry: the templates that come with the program lie in the
  // folder TEMPLATE beside it (test programs start without them).
  bool shippedTemplates = false;
  // What the program answers when it ends normally (printing with "/p" that failed: 1).
  int exitCode = 0;
};

struct DisplayMetrics {
  int16_t aspectX, aspectY;
  int16_t pixelsX, pixelsY;  // logical pixels per inch
  int16_t resX, resY;
  int32_t dialogBaseUnits;
  int16_t dialogUnitX, dialogUnitY;
  int16_t captionHeight, menuHeight;
  int16_t borderWidth, borderHeight;
  int16_t vScrollWidth, hScrollHeight;
  int16_t vScrollWidthAspect, hScrollHeightAspect;
};

AppState& App();
const DisplayMetrics& Metrics();

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
int AppRegisterClasses(HINSTANCE instance);
HWND AppInit(HINSTANCE instance, LPSTR commandLine, int show);
// AppInit's steps under the busy state: the command line's document or a new
// untitled one, the icon bar, and the frame shown; the frame, or 0 on failure.
HWND AppInitDocuments(HWND frame, LPSTR commandLine, int show);
void AppTerm();
void SysMetricsInit();
int ModulePath(char* buffer);
int AccelBypassKey(int mode, const MSG* message);

// The start-up command line taken apart: "/p" or "/P" then a blank asks to print
// the named file; a name starting with "-" names nothing.
struct AppCommandLine {
  int print = 0;
  const char* name = nullptr;  // into the command line, or null when no file is named
};
AppCommandLine AppParseCommandLine(const char* commandLine);

// ---- The frame -------------------------------------------------------------

inline constexpr UINT MENU_KIND_FULL = 1;
inline constexpr UINT MENU_KIND_FILE_ONLY = 4;
inline constexpr int MDI_CLIENT_ID = 3244;
inline constexpr UINT MDI_FIRST_CHILD = 4096;
inline constexpr int MENU_WINDOW_POPUP = 9;
inline constexpr UINT MODE_TEXT_READY = 8912;

struct FrameState {
  UINT menuKind = 0;
  HWND activePres = 0;
  int presCount = 0;
  HWND dataSheet = 0;
  UINT modeText = MODE_TEXT_READY;
  UINT helpId = 0;
  UINT lastItemId = 0;
  HWND paletteChanger = 0;
  int composeAlt = 0;
  int composing = 0;
  unsigned composeFirst = 0;  // 0: no first character yet
  int destroying = 0;         // set once the frame's WM_DESTROY has come
  int f1Answered = 0;         // the F1 press now down has made its help request
};
FrameState& Frame();

LRESULT MAINWNDPROC(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
void MainWndSetMenu(HWND frame, UINT kind);
HWND MainWndCreateClient(HWND frame, HINSTANCE instance);
void MainWndLayout();
int MainWndHelp(uint16_t requestLow, uint16_t requestHigh, UINT command);
uint16_t HelpContextForCommand(UINT id);
void MainWndBroadcastPalette(HWND except);
int ComposeKeyFilter(MSG* message);
LRESULT COMPOSEKEYFILTERPROC(int code, WPARAM wParam, LPARAM lParam);
LRESULT COMPOSEKEYFILTERDLGPROC(int code, WPARAM wParam, LPARAM lParam);

// True once per press of F1 (without Alt) seen from an idle modal loop.
bool MainWndHelpKeyPressed();

// The help file: "tav.hlp" in the program's folder.
const char* MainWndHelpFile();
