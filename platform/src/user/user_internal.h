// Window manager state shared by the user part's source files.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/handles.h"
#include "user/rects.h"
#include "win/test_user.h"
#include "win/user.h"

namespace plat::user {

// One pointer-sized cell per 4 bytes of extra data; used remembers how it was
// written (1 low word, 2 high word, 4 long) so mixed use is noticed.
struct Cell {
  intptr_t value = 0;
  uint8_t used = 0;
};

struct WndClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  std::string menuName;
  intptr_t menuId = 0;  // a numbered menu (MAKEINTRESOURCE)
  bool system = false;
  int windows = 0;  // live windows of the class
  std::vector<Cell> extra;
};

struct Wnd : HandleObject {
  HWND hwnd = 0;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = 0;  // the desktop for top-level windows
  HWND owner = 0;
  std::vector<HWND> children;  // topmost first
  Box rect;    // window rectangle, in the parent's client coordinates
  Box client;  // client rectangle, same coordinates
  Box restore; // normal position while minimized or maximized
  bool restoreMaximized = false;  // minimized from maximized: SW_RESTORE maximizes again
  std::string text;
  HINSTANCE instance = 0;
  WORD id = 0;
  HMENU menu = 0;
  std::vector<Cell> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  Area update;  // client coordinates
  bool erase = false;
  bool ncPaint = false;
  bool noRedraw = false;
  bool sizeMoveSent = false;
  bool dying = false;
  bool created = false;
  HDC ownDC = 0;
  HDC paintDC = 0;      // between BeginPaint and EndPaint
  HWND lastActivePopup = 0;
  bool hiddenWithOwner = false;  // an owned popup hidden while its owner is minimized
  // CS_SAVEBITS: the screen pixels under the window while it is shown.
  std::vector<uint32_t> savedBits;
  Box savedBox;
  bool savedValid = false;
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint32_t due = 0;
};

struct InputEvent {
  enum Kind { Mouse, Key } kind = Mouse;
  UINT message = 0;  // WM_MOUSEMOVE, WM_LBUTTONDOWN... or WM_KEYDOWN/WM_KEYUP
  POINT pt{};        // screen
  int vk = 0;
  LPARAM keyData = 0;  // scan code and flags
  std::string text;    // characters the key makes (keyboard layout)
  char dead = 0;
  uint32_t time = 0;
  BYTE keys[256] = {};  // keyboard state after this event
};

struct Hook {
  HHOOK handle = 0;
  int kind = 0;
  HOOKPROC proc = nullptr;
};

struct HookObj : HandleObject {};

struct UserState {
  HandleTable windows;
  HandleTable hookHandles;
  std::vector<std::shared_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  HWND desktop = 0;
  HWND focus = 0, active = 0, capture = 0;
  bool appFocused = true;
  bool appActive = false;  // what the top-level windows were last told by WM_ACTIVATEAPP
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::vector<Timer> timers;
  UINT nextTimerId = 1;
  std::vector<Hook> hooks;                  // newest first
  std::map<HOOKPROC, HOOKPROC> hookBelow;   // hook removed -> the one that was below it
  bool quitPosted = false;
  int quitCode = 0;
  MSG last{};
  BYTE keySync[256] = {};
  BYTE keyAsync[256] = {};
  POINT cursor{0, 0};
  HCURSOR cursorShape = 0;
  int cursorCount = 0;
  // Double clicks.
  UINT lastDownMsg = 0;
  HWND lastDownWnd = 0;
  uint32_t lastDownTime = 0;
  POINT lastDownPt{};
  UINT dblTime = 500;
  int sendDepth = 0;
  bool deepWarned = false;
  std::map<HDC, HWND> commonDCs;
  std::vector<HWND> savers;  // windows holding saved bits
  int cascade = 0;
  char pendingDead = 0;
  bool altAlone = false;  // Alt went down and no other key since
  HWND f10Down = 0;       // the top-level window whose default procedure saw F10 go down
  std::map<HDWP, std::vector<std::function<void()>>> defer;
  HDWP nextDefer = 1;
  // Test interface.
  bool logOn = false;
  std::vector<test::LoggedMessage> log;
  std::vector<std::function<void()>> idleSteps;
  size_t idleNext = 0;
  bool idleScript = false;
  bool quitReceived = false;
  struct Scheduled {
    bool byTime;
    uint32_t tick;  // byTime
    long long poll; // the empty poll count that fires it
    std::function<void()> inject;
  };
  std::vector<Scheduled> scheduled;
  long long emptyPolls = 0;

  UserState();
};

UserState& U();
Wnd* W(HWND h);  // live, not yet freed window or nullptr
void EnsureStarted();

// Geometry (screen coordinates).
Box WindowBox(const Wnd* w);
Box ClientBox(const Wnd* w);
int ClientOriginX(const Wnd* w);
int ClientOriginY(const Wnd* w);
bool IsTopLevel(const Wnd* w);
bool ReallyVisible(const Wnd* w);  // it and all its ancestors visible
HWND TopLevelOf(HWND h);
// The visible part of a window's client area (client) or whole window, screen coordinates.
Area VisibleArea(const Wnd* w, bool client, bool clipChildren = true);
std::vector<HWND> TopLevelsInZOrder();

// Painting.
// children: the children under the area are invalidated too, and theirs unless
// they clip their children. allDepths: every descendant under the area is, as a
// window that moved, was sized, shown or raised needs.
void InvalidateArea(Wnd* w, const Area& clientArea, bool erase, bool children, bool allDepths = false);
// Screen area uncovered: every window under it repaints it, the desktop fills it.
void ExposeScreen(const Area& screen, HWND except = 0);
void RefreshOwnDCs();
void ReleaseWindowDCs(Wnd* w);
void PaintDesktop(const Area& screen);
// Where a minimized top-level window's title sits on the desktop, under its
// icon (empty for other windows).
Box DesktopIconTitle(const Wnd* w);
bool NeedsPaint(const Wnd* w);
// Saved bits under CS_SAVEBITS windows: taken when shown, given back when hidden
// unless something under them was invalidated meanwhile.
void SaveBitsUnder(Wnd* w);
bool RestoreBitsUnder(Wnd* w);
void DropSavedBits(Wnd* w);
void ScreenAreaInvalidated(const Box& screen, const Wnd* by);
HWND FindPaintWindow(HWND filter);

// Non-client geometry.
Box CalcClient(const Wnd* w, const Box& window);  // window: parent coordinates
int HitTest(const Wnd* w, POINT screen);
void DefaultNcPaint(HWND hwnd, bool active);
using DefaultHookFn = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT*);
DefaultHookFn CurrentDefaultHook();
void RunDestroyHooks(HWND h);

// Activation and focus.
void Activate(HWND h, int how, bool bringToTop = true);
void ActivateNext(HWND leaving);
// The window ActivateNext would activate (0: none is left).
HWND NextToActivate(HWND ownerHint);
// Sends WM_ACTIVATEAPP to every top-level window when the program as a whole
// became active (an active window while the desktop focus is ours) or stopped being so.
void SyncAppActivation();

// Messages.
LRESULT LocalSend(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
bool LocalPost(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void LogMessage(test::LoggedMessage::Kind kind, HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT r);
void PurgeWindow(HWND h);  // queued messages and timers of a dying window
LRESULT CallHooks(int kind, int code, WPARAM wParam, LPARAM lParam, bool* called = nullptr);
void ResetQueue();
// Runs scheduled test input that is due; true when something ran.
bool RunScheduled();
// Mouse message for the window under the pointer (used by SetCursorPos).
void QueueMouse(UINT msg, POINT pt);

// Hides (hide) or shows the caret around the layer's own drawing in a window.
void CaretAround(HWND h, bool hide);

// Key translation (US layout).
int ScanCodeOf(int vk, bool* extended);
std::string LayoutText(int vk, const BYTE* keys);

// Z-order.
void RaiseTopLevel(HWND h);

// Top-level registry of the broker stand-in.
void RegistryUpdate(const Wnd* w);

}  // namespace plat::user
