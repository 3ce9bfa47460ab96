// DefWindowProc: the default answers windows rely on.
#include <algorithm>
#include <cstring>

#include "controls/controls.h"
#include "frame/frame.h"
#include "user/user_internal.h"
#include "win/cursor.h"
#include "win/gdi.h"

using namespace plat;
using namespace plat::user;

namespace {

// WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain nonzero test would also accept
// a window with just a border.
bool HasCaption(const Wnd* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

bool IsActiveLook(const Wnd* w) { return U().active == w->hwnd; }

void SetTextOf(HWND h, LPCSTR text) {
  Wnd* w = W(h);
  if (!w)
    return;
  // A null text empties the title.
  w->text = text ? text : "";
  RegistryUpdate(w);
}

LRESULT SysCommand(HWND h, WPARAM wp, LPARAM) {
  // The low four bits of a system command are used internally, so 0xF063 must still match
  // SC_CLOSE, 0xF060.
  switch (wp & 0xFFF0) {
    // Goes through WM_CLOSE so that the window procedure can ask the user or refuse; the default
    // answer to that message destroys the window.
    case SC_CLOSE: return SendMessage(h, WM_CLOSE, 0, 0);
    case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(h, SW_SHOWMAXIMIZED); return 0;
    case SC_RESTORE: ShowWindow(h, SW_RESTORE); return 0;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW: {
      // Candidates are visible, enabled and without an owner, front to back. With fewer than two
      // there is nothing to switch to.
      std::vector<HWND> z = TopLevelsInZOrder();
      std::vector<HWND> cand;
      for (HWND t : z)
        if (Wnd* w = W(t); w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->owner)
          cand.push_back(t);
      if (cand.size() < 2)
        return 0;
      if ((wp & 0xFFF0) == SC_NEXTWINDOW) {
        // The top one goes to the bottom; the next one becomes active.
        SetWindowPos(cand.front(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Activate(cand[1], WA_ACTIVE);
      } else {
        // Going backwards brings up the rearmost candidate, which undoes one step of
        // SC_NEXTWINDOW.
        Activate(cand.back(), WA_ACTIVE);
      }
      return 0;
    }
    default:
      // Move/size loops, menus and the task list belong to the non-client part.
      return 0;
  }
}

}  // namespace

// Three stages answer in turn: the current default hook, the frame part, then the switch below.
// The first two end the call by returning true. Either may run code that destroys the window, so w
// is looked up again after each before it is used.
LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = W(h);
  if (!w)
    return 0;
  if (DefaultHookFn hook = CurrentDefaultHook()) {
    LRESULT r = 0;
    if (hook(h, msg, wp, lp, &r))
      return r;
    if (!(w = W(h)))
      return 0;
  }
  if (LRESULT r = 0; plat::frame::DefaultProc(h, msg, wp, lp, &r))  // frames: move/size, boxes, scroll bars
    return r;
  if (!(w = W(h)))
    return 0;
  UserState& s = U();
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      // A name that is really a resource number is not a pointer to text and must not be read as a
      // string. TRUE lets the creation go on.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
        SetTextOf(h, cs->lpszName);
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r)
        return 0;
      // A minimized window keeps the rectangle it was given; otherwise the window rectangle is
      // replaced in place by the client rectangle.
      if (w->style & WS_MINIMIZE)
        return 0;
      *r = ToRect(CalcClient(w, ToBox(*r)));
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(w, MAKEPOINT(lp));
    case WM_NCPAINT:
      DefaultNcPaint(h, IsActiveLook(w));
      return 0;
    case WM_NCACTIVATE:
      // wp, not the active window in the state, decides the look: while a window is being
      // deactivated it is still recorded as the active one. TRUE agrees to the change.
      if (ReallyVisible(w))
        DefaultNcPaint(h, wp != 0);
      return TRUE;
    case WM_SETTEXT:
    {
      // Taken before the text changes, because the old title may be wider than the new one and
      // both areas have to be exposed. w is looked up again after the caption repaint, since that
      // message runs the window's own procedure.
      Box oldTitle = DesktopIconTitle(w);
      SetTextOf(h, reinterpret_cast<LPCSTR>(lp));
      if ((w = W(h)) && HasCaption(w) && ReallyVisible(w))
        SendMessage(h, WM_NCPAINT, 1, 0);
      // An icon's title on the desktop follows the text.
      if ((w = W(h)) && (!oldTitle.Empty() || !DesktopIconTitle(w).Empty()))
        ExposeScreen(Area{oldTitle, DesktopIconTitle(w)});
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0)
        return 0;
      // wp counts the terminator: with wp 5, "Window" is copied as "Wind" and 4 is returned. The
      // test for 0 above keeps the subtraction from wrapping.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      // The empty begin and end pair validates the update region; without it the window would keep
      // being sent WM_PAINT.
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Without a class brush the 0 reports that the background was not erased.
      HBRUSH b = w->cls->background;
      if (!b)
        return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(static_cast<HDC>(wp), &rc, b);
      return 1;
    }
    case WM_ICONERASEBKGND:
      return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return -1;  // the list box does what the key usually does
    case WM_SETREDRAW:
      w->noRedraw = wp == 0;
      if (!w->noRedraw)
        RefreshOwnDCs();
      return 0;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_ACTIVATE:
      // Activate records the new active window before it sends this message, so SetFocus finds the
      // top level already active and does not activate it again. A minimized window takes no
      // focus.
      if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
        SetFocus(h);
      return 0;
    case WM_MOUSEACTIVATE:
      // A child asks its parent first, and a nonzero answer from there wins over the default of
      // activating.
      if (!IsTopLevel(w)) {
        LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wp, lp);
        if (r)
          return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR: {
      if (!IsTopLevel(w) && SendMessage(w->parent, WM_SETCURSOR, wp, lp))
        return TRUE;
      if (!(w = W(h)))
        return FALSE;
      // Hit codes such as HTERROR are negative, so the low word has to be sign-extended before it
      // is compared.
      int hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp)));
      UINT mouse = HIWORD(static_cast<uintptr_t>(lp));
      if (hit == HTERROR) {
        // Just a button press beeps; moving the mouse there stays silent.
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
          MessageBeep(0);
        return FALSE;
      }
      if (hit == HTCLIENT) {
        if (w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;  // no class cursor: the shape stays as the program set it
      }
      // The frame's sizing shapes, the arrow elsewhere.
      LPCSTR shape = IDC_ARROW;
      switch (hit) {
        case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
      }
      SetCursor(LoadCursor(0, shape));
      return FALSE;
    }
    case WM_CANCELMODE:
      // Capture held by another window is left alone.
      if (s.capture == h)
        ReleaseCapture();
      return 0;
    case WM_SYSCOMMAND:
      return SysCommand(h, wp, lp);
    case WM_SYSKEYDOWN:
      // Remembers the top-level window that got the press, to be compared when the key is
      // released.
      if (wp == VK_F10)
        s.f10Down = TopLevelOf(h);
      // Bit 29 of lp says that Alt is down. The close is posted, not sent, so this key message is
      // finished before the window can go away.
      if (wp == VK_F4 && (lp & (1L << 29))) {
        HWND top = TopLevelOf(h);
        if (top)
          PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt alone or F10 opens the menu bar. F10 only when its press came here
      // too: a key the program took as an accelerator (Alt+F10) opens nothing,
      // also not in a box that the command opened meanwhile.
      if ((wp == VK_F10 && s.f10Down && s.f10Down == TopLevelOf(h)) || (wp == VK_MENU && s.altAlone)) {
        // Both marks are cleared before the send, so key messages handled while it runs do not act
        // on the same press again.
        s.altAlone = false;
        s.f10Down = 0;
        HWND top = TopLevelOf(h);
        if (top)
          SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      // Releasing F10 ends its press even when the menu was not opened, so an old mark cannot
      // match a later release.
      if (wp == VK_F10)
        s.f10Down = 0;
      return 0;
    case WM_SYSCHAR:
      // Alt with a character goes to the menu with the character in lp. Tab and Escape are left
      // out because with Alt they switch between windows.
      if (lp & (1L << 29)) {
        HWND top = TopLevelOf(h);
        if (top && wp != VK_TAB && wp != VK_ESCAPE)
          SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp & 0xFF));
      }
      return 0;
    case WM_CTLCOLOR:
      // The system colours and their brush, the same answer a dialog gives by default.
      return static_cast<LRESULT>(
          controls::DefaultCtlColor(static_cast<HDC>(wp), HIWORD(static_cast<uintptr_t>(lp))));
    default:
      return 0;
  }
}
