// Activation, focus and capture.
#include "user/user_internal.h"

namespace plat::user {

// Moves activation to a top-level window, or to none when h is 0; child windows and dead handles
// are ignored. Each LocalSend can run program code that destroys windows or activates another, so
// the state is checked again between steps and the call gives up once h is no longer active.
void Activate(HWND h, int how, bool bringToTop) {
  UserState& s = U();
  Wnd* w = W(h);
  if (h && (!w || !IsTopLevel(w)))
    return;
  HWND old = s.active;
  if (old == h)
    return;
  // The old window hears of its loss while it is still recorded as active; h is tested afterwards
  // because these handlers may have destroyed it.
  if (old && W(old)) {
    LocalSend(old, WM_NCACTIVATE, FALSE, 0);
    LocalSend(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(h, 0));
  }
  if (h && !W(h))
    h = 0;
  // Set before h gets its messages, so a nested Activate of the same window returns at once.
  s.active = h;
  // The title under an icon shows whether its window is the active one.
  for (HWND changed : {old, h})
    if (Wnd* cw = W(changed))
      if (Box title = DesktopIconTitle(cw); !title.Empty())
        ExposeScreen(Area{title});
  // The program becomes active before its first window does, and inactive after its last one.
  SyncAppActivation();
  if (h && (!W(h) || s.active != h))
    return;
  if (!h) {
    if (s.focus) {
      HWND f = s.focus;
      // Cleared before the message, so GetFocus already answers 0 inside the handler.
      s.focus = 0;
      LocalSend(f, WM_KILLFOCUS, 0, 0);
    }
    return;
  }
  w = W(h);
  bool raised = false;
  if (bringToTop) {
    // Comparing the order before and after shows whether the window really moved up; one already
    // in front needs no full repaint.
    std::vector<HWND> before = TopLevelsInZOrder();
    RaiseTopLevel(h);
    raised = before != TopLevelsInZOrder();
  }
  if (w->owner)
    if (Wnd* o = W(w->owner))
      o->lastActivePopup = h;
  RefreshOwnDCs();
  LocalSend(h, WM_NCACTIVATE, TRUE, 0);
  if (!W(h) || s.active != h)
    return;
  bool minimized = (W(h)->style & WS_MINIMIZE) != 0;
  // The high word of lp tells the window that it is minimized, and DefWindowProc answers this
  // message by taking the focus.
  LocalSend(h, WM_ACTIVATE, static_cast<WPARAM>(how), MAKELPARAM(old, minimized ? 1 : 0));
  if (W(h) && s.active == h)
    LocalSend(h, WM_QUERYNEWPALETTE, 0, 0);
  // The focus does not stay in a window that is no longer active.
  if (s.focus && s.active == h && TopLevelOf(s.focus) != h) {
    // Reached when the WM_ACTIVATE handler did not move the focus into h, for example because h is
    // minimized.
    HWND f = s.focus;
    s.focus = 0;
    LocalSend(f, WM_KILLFOCUS, 0, 0);
  }
  if (W(h) && s.active == h && raised) {
    // Raised windows repaint what was covered.
    Wnd* aw = W(h);
    aw->ncPaint = true;
    InvalidateArea(aw, Area{Box{0, 0, aw->client.r - aw->client.l, aw->client.b - aw->client.t}}, true, true, true);
  }
}

// Prefers the hinted window if it is visible, enabled and not being destroyed, then the frontmost
// such window other than the active one; 0 when none is left.
HWND NextToActivate(HWND ownerHint) {
  UserState& s = U();
  Wnd* o = W(ownerHint);
  if (o && !o->dying && IsTopLevel(o) && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
    return ownerHint;
  for (HWND t : TopLevelsInZOrder()) {
    Wnd* w = W(t);
    if (w && !w->dying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && t != s.active)
      return t;
  }
  return 0;
}

void ActivateNext(HWND ownerHint) {
  HWND next = NextToActivate(ownerHint);
  Activate(next, next ? WA_ACTIVE : WA_INACTIVE);
}

void SyncAppActivation() {
  UserState& s = U();
  // The program counts as active only with both the application focus and a live active window.
  // Switching between its own windows leaves this unchanged and sends nothing.
  bool active = s.appFocused && s.active && W(s.active);
  if (active == s.appActive)
    return;
  // Stored before the messages go out, so a nested call sees no change and does not repeat them.
  s.appActive = active;
  for (HWND t : TopLevelsInZOrder())
    if (W(t))
      LocalSend(t, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

// Returns the earlier focus window, or 0 for a dead handle. A null h just takes the focus away.
HWND SetFocus(HWND h) {
  UserState& s = U();
  HWND old = s.focus;
  if (h == old)
    return old;
  if (h) {
    if (!W(h))
      return 0;
    HWND top = TopLevelOf(h);
    if (top && top != s.active)
      Activate(top, WA_ACTIVE);
    if (!W(h))
      return 0;
    // Activating the top level can already have put the focus here through its WM_ACTIVATE
    // handler.
    if (s.focus == h)
      return old;
  }
  // Read again because the activation may have moved the focus since old was taken.
  HWND prev = s.focus;
  s.focus = h;
  if (prev && W(prev))
    LocalSend(prev, WM_KILLFOCUS, h, 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed h; then h is not told that
  // it gained it.
  if (h && s.focus == h && W(h))
    LocalSend(h, WM_SETFOCUS, prev, 0);
  return old;
}

// A recorded handle whose window is gone reads as 0, as in the two getters below.
HWND GetFocus() { return W(U().focus) ? U().focus : 0; }

HWND SetActiveWindow(HWND h) {
  UserState& s = U();
  HWND old = s.active;
  Wnd* w = W(h);
  if (!w || !IsTopLevel(w))
    return 0;
  Activate(h, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return W(U().active) ? U().active : 0; }

HWND SetCapture(HWND h) {
  UserState& s = U();
  HWND old = s.capture;
  // A handle that is not a window, 0 included, leaves the capture unchanged; ReleaseCapture is
  // what ends it.
  if (!W(h))
    return old;
  s.capture = h;
  return old;
}

void ReleaseCapture() { U().capture = 0; }

HWND GetCapture() { return W(U().capture) ? U().capture : 0; }
