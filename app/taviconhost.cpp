// The icon-bar host.
#include "app/taviconhost.h"

#include <cstdio>

#include "app/fkeys.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/subsys.h"

namespace {

using ClickProc = LRESULT (*)(HWND, HWND, UINT, WPARAM, LPARAM);

// A nonzero bar is the sign that the host is running; the functions below do nothing, or report no
// bar, without it.
struct IconHost {
  HINSTANCE library = 0;
  HWND bar = 0;
  FARPROC callback = nullptr;
};
IconHost& S() {
  static IconHost s;
  return s;
}

// Sends a message whose wParam is a global atom of the program folder + name;
// the atom is deleted once the bar has read it.
LRESULT SendPath(UINT message, const char* name, LPARAM lParam) {
  char path[APP_PATH_SIZE];
  if (ModulePath(path) != 0) return 0;
  // A null name sends the program folder alone, as IconHostCustomize does.
  if (name != nullptr) AppSubsystems().ioAppendPath(path, name);
  ATOM atom = GlobalAddAtom(path);
  LRESULT r = SendMessage(S().bar, message, atom, lParam);
  if (atom != 0) GlobalDeleteAtom(atom);
  return r;
}

// Also cleans up after a half-finished IconHostCreate, hence the test of each field. The window
// goes first, while its library and the callback it was given still exist. IsWindow is needed
// because Windows destroys an owned popup together with its owner.
void Forget() {
  IconHost& h = S();
  if (h.bar != 0 && IsWindow(h.bar)) DestroyWindow(h.bar);
  if (h.library >= 32) FreeLibrary(h.library);
  if (h.callback != nullptr) FreeProcInstance(h.callback);
  h = IconHost{};
}

}  // namespace

int IconHostCreate(HINSTANCE instance) {
  IconHost& h = S();
  char path[APP_PATH_SIZE];
  if (ModulePath(path) != 0) return 0;
  AppSubsystems().ioAppendPath(path, "VXWINICN.DLL");
  HINSTANCE lib = LoadLibrary(path);
  // LoadLibrary reports errors as values below 32, so a plain test against 0 would not do.
  if (lib < 32) return 0;
  h.library = lib;
  h.bar = CreateWindow("VXWINICN", nullptr, WS_POPUP, 0, 0, 0, 0, App().frame, 0, instance, nullptr);
  if (h.bar == 0) {
    Forget();
    return 0;
  }
  h.callback = MakeProcInstance(ProcToFar(ICONBARCLICK), instance);
  // The bar is useless without its bitmaps, so this failure undoes everything. The layout's result
  // further down is ignored, and the host still counts as created.
  if (SendPath(WM_ICONBAR_LOADBITMAPS, "vxwibres.dll", 1) == 0) {
    Forget();
    return 0;
  }
  SendMessage(h.bar, WM_ICONBAR_SETCALLBACK, 0, reinterpret_cast<LPARAM>(h.callback));
  SendPath(WM_ICONBAR_LOADLAYOUT, "vxwicon.ini", 0);
  return 1;
}

LRESULT ICONBARCLICK(HWND notify, HWND, UINT message, WPARAM command, LPARAM) {
  if (message != WM_ICONBAR_CLICK) return 0;
  // The command is posted, so it runs only after the bar's callback has returned. Clicks are
  // dropped while the frame is disabled, for example during IconHostCustomize; the focus still
  // goes to the data sheet.
  if (S().bar != 0 && IsWindowEnabled(App().frame)) PostMessage(notify, WM_COMMAND, command, 0);
  if (HWND sheet = AppSubsystems().chObjDataSheetWindow()) SetFocus(sheet);
  return 1;
}

// Returns the stored place and the strip the bar takes from the frame. Thickness stays 0 for a
// floating or hidden bar. A size of 30 gives 31: IconHostSetPos makes the bar 32 thick and lets
// one pixel overlap the edge.
int IconHostSide(int* thickness) {
  if (thickness) *thickness = 0;
  HWND bar = S().bar;
  if (bar == 0) return ICONBAR_POS_NONE;
  int pos = PrefGetBits(PREF_ICONBAR_POS);
  LRESULT size = SendMessage(bar, WM_ICONBAR_GETSIZE, 0, 0);
  if (thickness) {
    if (pos == ICONBAR_POS_BOTTOM || pos == ICONBAR_POS_TOP) *thickness = HIWORD(size) + 1;
    else if (pos == ICONBAR_POS_LEFT || pos == ICONBAR_POS_RIGHT) *thickness = LOWORD(size) + 1;
  }
  return pos;
}

void IconHostSaveFloat() {
  HWND bar = S().bar;
  if (bar == 0) return;
  LRESULT p = SendMessage(bar, WM_ICONBAR_GETPOS, 0, 0);
  LRESULT f = SendMessage(bar, WM_ICONBAR_GETFRAMESIZE, 0, 0);
  // The position is signed, since a floating bar may lie left of or above the screen's origin; the
  // sizes are not.
  PrefSetInt(PREF_ICONBAR_X, static_cast<int16_t>(LOWORD(p)));
  PrefSetInt(PREF_ICONBAR_Y, static_cast<int16_t>(HIWORD(p)));
  PrefSetInt(PREF_ICONBAR_HEIGHT, HIWORD(f));
  PrefSetInt(PREF_ICONBAR_WIDTH, LOWORD(f));
}

// Works in two passes. A nonzero command stores the new place and starts a layout of the main
// window; command 0 then moves the bar to the stored place.
void IconHostSetPos(UINT command) {
  HWND bar = S().bar;
  if (bar == 0) return;
  int stored = PrefGetBits(PREF_ICONBAR_POS);
  // The floating position must be read now, before the bar is hidden and docked.
  if (stored == ICONBAR_POS_FLOATING && command != 0) IconHostSaveFloat();
  int pos = stored;
  switch (command) {
    // Hiding adds 5 to the stored place and showing takes it off again, so the bar returns to
    // where it was.
    case 701: pos = stored >= ICONBAR_POS_NONE ? stored - 5 : stored + 5; break;
    case 702: pos = ICONBAR_POS_FLOATING; break;
    case 703: pos = ICONBAR_POS_LEFT; break;
    case 704: pos = ICONBAR_POS_RIGHT; break;
    case 705: pos = ICONBAR_POS_TOP; break;
    case 706: pos = ICONBAR_POS_BOTTOM; break;
    default: break;
  }
  if (command != 0 && pos == stored) return;
  PrefSetBits(PREF_ICONBAR_POS, pos);
  SendMessage(bar, WM_ICONBAR_HIDE, 0, 0);
  if (command != 0) {
    MainWndLayout();  // which comes back here with 0
    return;
  }
  if (pos < ICONBAR_POS_NONE) {
    RECT rc;
    GetClientRect(App().frame, &rc);
    LRESULT size = SendMessage(bar, WM_ICONBAR_GETSIZE, 0, 0);
    int w = LOWORD(size) + 2, hgt = HIWORD(size) + 2;
    int x = rc.left - 1, y = rc.top + Metrics().captionHeight - 2;
    int fkey = FKeyLayout(0);
    switch (pos) {
      case ICONBAR_POS_BOTTOM:
        // With a client height of 400, function keys of 20 and hgt = 32, y is 349. The bar ends at
        // 381, one pixel past the free area, which tucks its border away.
        y = rc.bottom - fkey - rc.top - hgt + 1;
        w = rc.right - rc.left + 2;
        break;
      case ICONBAR_POS_TOP: w = rc.right - rc.left + 2; break;
      case ICONBAR_POS_RIGHT:
        x = rc.right - w - rc.left + 1;
        hgt = rc.bottom - fkey - y;
        break;
      case ICONBAR_POS_LEFT: hgt = rc.bottom - fkey - y; break;
      case ICONBAR_POS_FLOATING:
        x = PrefGetInt(PREF_ICONBAR_X);
        y = PrefGetInt(PREF_ICONBAR_Y);
        // The saved size can enlarge the floating bar but never make it smaller than its own size
        // plus 2.
        if (hgt < PrefGetInt(PREF_ICONBAR_HEIGHT)) hgt = PrefGetInt(PREF_ICONBAR_HEIGHT);
        if (w < PrefGetInt(PREF_ICONBAR_WIDTH)) w = PrefGetInt(PREF_ICONBAR_WIDTH);
        break;
    }
    // A docked bar is a child of the frame: its place is in frame client coordinates.
    SendMessage(bar, WM_ICONBAR_SETFLOATING, pos == ICONBAR_POS_FLOATING ? 1 : 0, 0);
    SendMessage(bar, WM_ICONBAR_MOVE, static_cast<WPARAM>(x), y);
    SendMessage(bar, WM_ICONBAR_SETSIZE, static_cast<WPARAM>(w), hgt);
    SendMessage(bar, WM_ICONBAR_SHOW, 0, 0);
  }
  SendMessage(bar, WM_ICONBAR_REPAINT, 0, 0);
}

void IconHostCustomize() {
  if (S().bar == 0) return;
  // The frame is disabled to block other input while the bar is being customized. The layout is
  // saved only if the bar returns nonzero, and the frame is enabled again either way.
  EnableWindow(App().frame, FALSE);
  if (SendPath(WM_ICONBAR_CUSTOMIZE, nullptr, 0) != 0) {
    SendPath(WM_ICONBAR_SAVELAYOUT, "vxwicon.ini", 0);
    SendMessage(S().bar, WM_ICONBAR_REPAINT, 0, 0);
  }
  EnableWindow(App().frame, TRUE);
}

// A floating bar is shown and hidden with the program's activation; a docked one is part of the
// frame and needs no such help.
void IconHostActivate(bool activating) {
  HWND bar = S().bar;
  if (bar == 0 || PrefGetBits(PREF_ICONBAR_POS) != ICONBAR_POS_FLOATING) return;
  SendMessage(bar, activating ? WM_ICONBAR_SHOW : WM_ICONBAR_HIDE, 0, 0);
}

void IconHostDestroy() {
  if (S().bar == 0) return;
  // The bar itself is asked, because the stored place of a hidden floating bar is no longer
  // ICONBAR_POS_FLOATING. This must come before Forget, which destroys the window.
  if (SendMessage(S().bar, WM_ICONBAR_GETFLOATING, 0, 0) != 0) IconHostSaveFloat();
  SendMessage(S().bar, WM_ICONBAR_HIDE, 0, 0);
  Forget();
}
