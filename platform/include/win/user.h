// Windows, classes, the message queue, timers, hooks, input, painting and the
// system metrics and colours of the layer.
#pragma once

#include "win/messages.h"
#include "win/misc.h"  // the SW_ show commands
#include "win/types.h"

using LONG_PTR = intptr_t;  // window and class longs hold a pointer
using HDWP = HANDLE;

using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---- Records ---------------------------------------------------------------

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // A long kept in these extra bytes is a LONG_PTR, pointer-sized here, so the count must reserve
  // sizeof(LONG_PTR) for each one: 8 in a 64-bit build, not the period's 4.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // The + 1 keeps colour index 0 (COLOR_SCROLLBAR) apart from a null brush: COLOR_WINDOW is 5, so
  // a class that wants the window colour stores 6.
  HBRUSH hbrBackground;  // a brush, or COLOR_x + 1
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using LPWNDCLASS = WNDCLASS*;

// The sizes and positions stand in the reverse of CreateWindow's parameter order (cy, cx, y, x),
// so an initializer by position must follow the fields, not the call.
struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  // The field holds 16 bits, so a child id of -1 comes back as 65535.
  HMENU hMenu;  // the child id for child windows
  HWND hwndParent;
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  // Signed, unlike the DWORD style of CreateWindow: a WS_POPUP window reads as negative here. Test
  // bits with &, not by comparing with 0.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Milliseconds in 32 bits, which wrap after about 49.7 days. Take intervals by unsigned
  // subtraction: 0x00000010 - 0xFFFFFFF0 gives 0x20, or 32 ms, across the wrap.
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// BeginPaint fills this record and EndPaint takes the same one back, so it must live unchanged
// through the whole paint. A nonzero fErase tells the window procedure that the background is
// still to be erased.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Travels by pointer in the lParam of WM_GETMINMAXINFO; the window procedure changes the entries
// it cares about and leaves the others at their defaults.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// What WH_CALLWNDPROC hooks see (lParam points at it; they may change it).
struct CWPSTRUCT {
  // The fields run in the reverse of a window procedure's parameters, lParam first and hwnd last.
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

// ---- Styles ----------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). A window with only a border also
// gives a nonzero style & WS_CAPTION, so a caption test must compare the result with WS_CAPTION
// itself.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// This bit and the next are WS_GROUP and WS_TABSTOP over again. Which meaning holds depends on the
// window: dialog controls read them as group and tab stop, captioned windows as the two boxes.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Adds up to 0x00CF0000. WS_OVERLAPPED contributes no bits, so an overlapped window is recognised
// by the absence of WS_POPUP and WS_CHILD, not by a mask.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_KEYCVTWINDOW 0x0004
// Without this style the second press of a double click arrives as another plain button-down
// message.
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOKEYCVT 0x0100
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

// This is +32768 as an int, but an int16_t that receives it holds -32768. Code that looks for it
// in a 16-bit field must cast the constant to int16_t first.
#define CW_USEDEFAULT ((int)0x8000)

// ---- Window and class words ------------------------------------------------

#define GWL_WNDPROC (-4)
// Negative offsets name built-in values, while offsets from 0 up address the cbWndExtra bytes. The
// prefix tells the accessor: GWL_ goes with GetWindowLong, GWW_ with GetWindowWord, whose WORD
// result would cut a pointer to 16 bits.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

#define GCL_MENUNAME (-8)
#define GCW_HBRBACKGROUND (-10)
#define GCW_HCURSOR (-12)
#define GCW_HICON (-14)
#define GCW_HMODULE (-16)
#define GCW_CBWNDEXTRA (-18)
#define GCW_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCW_STYLE (-26)

// ---- GetWindow, SetWindowPos ----------------------------------------------

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
// Siblings are linked from the topmost down, so PREV moves towards the top and NEXT towards the
// bottom.
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Most of these flags switch something off, so a flags value of 0 moves, sizes, restacks and
// activates at once. SWP_NOMOVE | SWP_NOSIZE (3) leaves x, y, cx and cy unused, which suits a pure
// z-order change.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_DRAWFRAME 0x0020
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOREPOSITION 0x0200

// These two are markers for the after parameter of SetWindowPos and DeferWindowPos, not windows.
// HWND_TOP equals the null handle, so a forgotten after means "to the top" unless SWP_NOZORDER is
// given.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)

// ---- Hit-test codes (WM_NCHITTEST) ------------------------------------------

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTSIZE 4
#define HTGROWBOX HTSIZE
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTREDUCE 8
#define HTMINBUTTON HTREDUCE
#define HTZOOM 9
#define HTMAXBUTTON HTZOOM
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
// The eight sizing edges and corners are consecutive, 10 to 17, so one range test finds them.
// HTSIZE (4) and HTBORDER (18) lie outside it.
#define HTSIZEFIRST HTLEFT
#define HTSIZELAST HTBOTTOMRIGHT
#define HTBORDER 18

// ---- Queue ------------------------------------------------------------------

#define PM_NOREMOVE 0x0000
// PM_NOREMOVE is 0, so leaving this bit out keeps the message queued and the next peek can find it
// again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// ---- Hooks ------------------------------------------------------------------

#define WH_MSGFILTER (-1)
// Kinds start at -1 (WH_MSGFILTER), so an array indexed by kind needs an offset of 1: nine slots
// for -1 to 7.
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7

// Hook codes below 0 are not for the hook to act on; it passes them straight to DefHookProc or
// CallNextHookEx.
#define HC_ACTION 0
#define HC_GETNEXT 1
#define HC_SKIP 2
#define HC_NOREM 3
#define HC_NOREMOVE 3

// ---- Mouse key flags --------------------------------------------------------

#define MK_LBUTTON 0x0001
// These are bits in the wParam of mouse messages, not key codes: MK_MBUTTON has the same value,
// 0x10, as VK_SHIFT.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// ---- Virtual keys (period values) -------------------------------------------

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// Digit n of the keypad is VK_NUMPAD0 + n. Letter keys have no names here because their codes are
// the capital letters; a lower-case character is a different key, as 'a' (0x61) is VK_NUMPAD1 and
// 'p' (0x70) is VK_F1.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// US-layout punctuation keys.
#define VK_OEM_1 0xBA       // ;
#define VK_OEM_PLUS 0xBB    // =
#define VK_OEM_COMMA 0xBC   // ,
#define VK_OEM_MINUS 0xBD   // -
#define VK_OEM_PERIOD 0xBE  // .
#define VK_OEM_2 0xBF       // /
#define VK_OEM_3 0xC0       // `
#define VK_OEM_4 0xDB       // [
#define VK_OEM_5 0xDC       // backslash
#define VK_OEM_6 0xDD       // ]
#define VK_OEM_7 0xDE       // '

// ---- System metrics and colours -------------------------------------------

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_RESERVED1 24
#define SM_RESERVED2 25
#define SM_RESERVED3 26
#define SM_RESERVED4 27
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
// The number of metrics, not a metric: valid indexes run from 0 to 35.
#define SM_CMETRICS 36

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
// The last valid index, not a count: there are 19 colours, and a loop over them must include this
// value.
#define COLOR_ENDCOLORS COLOR_BTNTEXT

// ---- Classes -----------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out);
int GetClassName(HWND hwnd, LPSTR buffer, int size);
WORD GetClassWord(HWND hwnd, int offset);
WORD SetClassWord(HWND hwnd, int offset, WORD value);
LONG_PTR GetClassLong(HWND hwnd, int offset);
LONG_PTR SetClassLong(HWND hwnd, int offset, LONG_PTR value);

// ---- Windows -------------------------------------------------------------------

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// The window procedure already runs during this call (WM_NCCREATE, WM_CREATE), before the caller
// has the returned handle. Code reached from those messages must use the hwnd it was passed. A
// result of 0 means no window was made.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
HWND GetDesktopWindow();

WORD GetWindowWord(HWND hwnd, int offset);
WORD SetWindowWord(HWND hwnd, int offset, WORD value);
LONG_PTR GetWindowLong(HWND hwnd, int offset);
// Replacing GWL_WNDPROC subclasses the window: keep the returned old procedure and pass unhandled
// messages to it through CallWindowProc.
LONG_PTR SetWindowLong(HWND hwnd, int offset, LONG_PTR value);
int GetDlgCtrlID(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Relations and z-order (the first child is the topmost).
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetLastActivePopup(HWND owner);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
HWND FindWindow(LPCSTR className, LPCSTR windowName);
BOOL BringWindowToTop(HWND hwnd);

// Position, size and state.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
// Begin, one DeferWindowPos per window, then End, which applies the moves together. Each
// DeferWindowPos may return a different handle, so the next call must use the latest one; 0 means
// failure and the sequence must stop.
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP dwp, HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP dwp);
void GetWindowRect(HWND hwnd, RECT* rect);
void GetClientRect(HWND hwnd, RECT* rect);
void ClientToScreen(HWND hwnd, POINT* pt);
void ScreenToClient(HWND hwnd, POINT* pt);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);

// Text and properties.
void SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);
// A property holds one 16-bit HANDLE, so a pointer does not fit. The window's owner should take
// its properties off with RemoveProp before the window is gone.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCSTR name);
HANDLE RemoveProp(HWND hwnd, LPCSTR name);

// Focus, activation, capture.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// ---- Messages ----------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so lParam must not point to the caller's local data;
// SendMessage can, as it waits for the result.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Returns 0 for WM_QUIT, which ends the usual loop, with the exit code of PostQuitMessage in
// wParam. first and last both 0 mean no filter.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL WaitMessage();
BOOL InSendMessage();
// Which program sent the message being served, as an identity that stays its
// own after that program ends (no later program is taken for it): 0 when no
// message of another program is being served, or its sender is not known.
uint64_t PlatSendingProgram();
// Whether the program of such an identity still runs.
BOOL PlatProgramRuns(uint64_t program);
void ReplyMessage(LRESULT result);
// The position is packed as x in the low word and y in the high word. Unpack with MAKEPOINT, which
// restores the sign: x = -5 travels as 0xFFFB and comes back as -5, where LOWORD alone gives
// 65531.
DWORD GetMessagePos();
LONG GetMessageTime();

// With a null proc the timer arrives as WM_TIMER. With hwnd 0 the id passed in is ignored, and the
// returned one is needed for KillTimer.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// Period hooks: SetWindowsHook returns the procedure to pass on to with DefHookProc.
HOOKPROC SetWindowsHook(int kind, HOOKPROC proc);
BOOL UnhookWindowsHook(int kind, HOOKPROC proc);
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC* next);
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE instance, HTASK task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Runs the WH_MSGFILTER hooks; TRUE when one of them handled the message.
BOOL CallMsgFilter(MSG* msg, int code);

// ---- Input -------------------------------------------------------------------

int GetKeyState(int vk);
int GetAsyncKeyState(int vk);
void GetKeyboardState(BYTE* state);
void SetKeyboardState(const BYTE* state);
void GetCursorPos(POINT* pt);
void SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Works on a counter rather than a switch, so each hide must be matched by one show.
int ShowCursor(BOOL show);
UINT GetDoubleClickTime();
void SetDoubleClickTime(UINT ms);

// ---- Painting ------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
void ValidateRgn(HWND hwnd, HRGN rgn);
// Ask before BeginPaint, which validates the update region and leaves nothing to report.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void UpdateWindow(HWND hwnd);
void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// Moves the DC's visible pixels by dx, dy (device units) inside scroll and clip (logical,
// null for all) and answers what must be repainted: uncovered, or whose source was not
// visible (update: device units; updateRect: logical). Invalidates nothing.
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC and GetWindowDC; a DC from BeginPaint goes back through EndPaint instead.
int ReleaseDC(HWND hwnd, HDC dc);

// ---- System values -------------------------------------------------------------

int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);
// indexes and colors are parallel arrays of count entries each: colors[i] is the new value for
// indexes[i].
void SetSysColors(int count, const int* indexes, const COLORREF* colors);
// Low word is the base width, high word the base height. A dialog unit is a quarter of the width
// and an eighth of the height: with a base of 8 by 16, 40 by 20 units make 80 by 40 pixels.
LONG GetDialogBaseUnits();

// ---- Rectangles ----------------------------------------------------------------

void SetRect(RECT* r, int left, int top, int right, int bottom);
void SetRectEmpty(RECT* r);
void CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
// The right and bottom edges are outside: for a RECT from 0 to 10, x = 9 is in and x = 10 is not.
BOOL PtInRect(const RECT* r, POINT pt);
// RECT fields are 16-bit, so the moved edges must stay within -32768 to 32767 although dx and dy
// are ints.
void OffsetRect(RECT* r, int dx, int dy);
void InflateRect(RECT* r, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
