// The SCROLLBAR class as a control (SBS_HORZ, SBS_VERT): range, position,
// drawing, and tracking with the mouse (a loop of its own while the button is
// down) and keys, reported to the parent with WM_HSCROLL or WM_VSCROLL. The bar never moves its thumb for line and page
// codes: the parent sets the position.
#include <algorithm>

#include "controls/controls.h"
#include "controls/controls_scrollbar.h"
#include "win/dialog.h"

namespace plat::controls {

namespace {

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

constexpr UINT kRepeatTimer = 1;
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 100;

struct ScrollData {
  int16_t minPos = 0;
  int16_t maxPos = 100;
  // Changed only by ScrollCtlSetPos and ScrollCtlSetRange, so it keeps its old value during a drag
  // unless one of them is called.
  int16_t pos = 0;
  Part pressed = Part::None;
  bool over = false;         // the pointer is over the pressed part
  bool tracking = false;     // dragging the thumb
  int dragOffset = 0;        // pointer offset within the thumb
  int16_t trackPos = 0;      // the dragged thumb's position
  POINT last{};              // last pointer position, client coordinates
};

struct ScrollState {
  PerWindow<ScrollData> bars;
};

ScrollState& S() {
  static ScrollState s;
  return s;
}

bool Vertical(HWND h) { return (GetWindowLong(h, GWL_STYLE) & SBS_VERT) != 0; }

// Pixel layout along the bar.
struct Layout {
  int length = 0;   // whole bar
  int arrow = 0;    // each arrow box
  int thumb = 0;    // thumb length (0: no thumb)
  int thumbAt = 0;  // thumb start
  int across = 0;
};

// Works out the geometry afresh for a given position, so painting and hit testing share the same
// numbers. A 200-pixel bar with 16-pixel arrows and a 16-pixel thumb has a 168-pixel shaft;
// position 50 of 0 to 100 puts the thumb at 16 + 50 * 152 / 100 = 92.
Layout LayoutOf(HWND h, const ScrollData& d, int16_t pos) {
  RECT rc;
  GetClientRect(h, &rc);
  bool v = Vertical(h);
  Layout l;
  l.length = v ? rc.bottom : rc.right;
  l.across = v ? rc.right : rc.bottom;
  int arrow = v ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  l.arrow = std::min(arrow, l.length / 2);
  int shaft = l.length - 2 * l.arrow;
  int thumb = v ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB);
  // An empty range has no thumb, which also keeps the division below from dividing by zero;
  // neither has a shaft too short to hold one.
  if (d.maxPos > d.minPos && shaft >= thumb) {
    l.thumb = thumb;
    int range = d.maxPos - d.minPos;
    int p = std::clamp<int>(pos, d.minPos, d.maxPos) - d.minPos;
    l.thumbAt = l.arrow + static_cast<int>(static_cast<long>(p) * (shaft - thumb) / range);
  }
  return l;
}

Part HitPart(HWND h, const ScrollData& d, POINT pt) {
  RECT rc;
  GetClientRect(h, &rc);
  if (!PtInRect(&rc, pt))
    return Part::None;
  Layout l = LayoutOf(h, d, d.tracking ? d.trackPos : d.pos);
  int at = Vertical(h) ? pt.y : pt.x;
  if (at < l.arrow)
    return Part::LineUp;
  if (at >= l.length - l.arrow)
    return Part::LineDown;
  if (!l.thumb)
    return Part::None;
  if (at < l.thumbAt)
    return Part::PageUp;
  if (at >= l.thumbAt + l.thumb)
    return Part::PageDown;
  return Part::Thumb;
}

// Thumb and None give -1; callers pass neither, since a thumb press sets tracking and takes
// another path.
int CodeOf(Part p) {
  switch (p) {
    case Part::LineUp: return SB_LINEUP;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    case Part::LineDown: return SB_LINEDOWN;
    default: return -1;
  }
}

// Reports to the parent synchronously, so on return the parent may have moved the thumb, changed
// the range or destroyed this window. The code goes in wParam; lParam has the control's handle in
// the high word and the position in the low word, zero except for the two thumb codes.
void Send(HWND h, int code, int16_t pos) {
  HWND parent = GetParent(h);
  if (!parent)
    return;
  WORD word = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
  SendMessage(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), MAKELPARAM(word, h));
}

// The position a thumb dragged to pointer coordinate at stands for.
int16_t PosFromPointer(HWND h, const ScrollData& d, int at) {
  Layout l = LayoutOf(h, d, d.pos);
  int shaft = l.length - 2 * l.arrow - l.thumb;
  if (shaft <= 0 || d.maxPos <= d.minPos)
    return d.pos;
  // Subtracting the grab offset keeps the held point of the thumb under the pointer; the clamp
  // stops the thumb at the ends when the pointer goes past them.
  int offset = std::clamp(at - d.dragOffset - l.arrow, 0, shaft);
  long range = d.maxPos - d.minPos;
  // Adding half the shaft rounds to the nearest position. With 152 free pixels and a range of 0 to
  // 100, offset 77 gives (7700 + 76) / 152 = 51, where plain division would give 50.
  return static_cast<int16_t>(d.minPos + (offset * range + shaft / 2) / shaft);
}

RECT Box(bool v, int from, int to, int across) {
  if (v)
    return RECT{0, static_cast<int16_t>(from), static_cast<int16_t>(across), static_cast<int16_t>(to)};
  return RECT{static_cast<int16_t>(from), 0, static_cast<int16_t>(to), static_cast<int16_t>(across)};
}

void Arrow(HDC dc, const RECT& r, bool v, bool up, bool pressed, bool enabled) {
  FillRect(dc, &r, SysBrush(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FrameRect(dc, &r, SysBrush(COLOR_WINDOWFRAME));
  int w = r.right - r.left, hgt = r.bottom - r.top;
  int cx = r.left + w / 2, cy = r.top + hgt / 2;
  // A quarter of the shorter side: a 16-pixel box gives 4 lines, of 1, 3, 5 and 7 pixels. LineTo
  // leaves out its end point, hence the + 1 below.
  int size = std::max(1, std::min(w, hgt) / 4);
  HPEN pen = CreatePen(0, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // A solid triangle drawn as lines of falling length.
  for (int i = 0; i < size; ++i) {
    if (v) {
      int y = up ? cy - size / 2 + i : cy + size / 2 - i;
      MoveTo(dc, cx - i, y);
      LineTo(dc, cx + i + 1, y);
    } else {
      int x = up ? cx - size / 2 + i : cx + size / 2 - i;
      MoveTo(dc, x, cy - i);
      LineTo(dc, x, cy + i + 1);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Paint(HWND h, HDC dc) {
  ScrollData* d = S().bars.Get(h);
  if (!d)
    return;
  bool v = Vertical(h);
  bool enabled = IsWindowEnabled(h) != 0;
  // A drag draws the thumb at trackPos, so it follows the pointer even if the parent sets no
  // position meanwhile.
  Layout l = LayoutOf(h, *d, d->tracking ? d->trackPos : d->pos);
  HBRUSH shaft = CtlColor(h, dc, CTLCOLOR_SCROLLBAR);
  RECT all = Box(v, 0, l.length, l.across);
  FillRect(dc, &all, shaft);
  FrameRect(dc, &all, SysBrush(COLOR_WINDOWFRAME));
  Arrow(dc, Box(v, 0, l.arrow, l.across), v, true, d->pressed == Part::LineUp && d->over, enabled);
  Arrow(dc, Box(v, l.length - l.arrow, l.length, l.across), v, false, d->pressed == Part::LineDown && d->over,
        enabled);
  if (l.thumb && enabled) {
    RECT t = Box(v, l.thumbAt, l.thumbAt + l.thumb, l.across);
    FillRect(dc, &t, SysBrush(COLOR_BTNFACE));
    FrameRect(dc, &t, SysBrush(COLOR_WINDOWFRAME));
  }
}

void Redraw(HWND h) {
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
}

// Ends a press whichever way it came: release, lost capture, disabling, lost focus, cancel or
// quit. A drag first reports its final position, and SB_ENDSCROLL follows in either case.
void EndPress(HWND h, ScrollData& d) {
  KillTimer(h, kRepeatTimer);
  bool thumb = d.tracking;
  // Copied, and the press cleared, before anything is sent, because the parent's handler may
  // re-enter this control or destroy it and its data. With pressed at None, a nested call does not
  // end the press twice.
  int16_t at = d.trackPos;
  d.pressed = Part::None;
  d.tracking = false;
  d.over = false;
  if (GetCapture() == h)
    ReleaseCapture();
  if (thumb)
    Send(h, SB_THUMBPOSITION, at);
  Send(h, SB_ENDSCROLL, 0);
  if (IsWindow(h))
    Redraw(h);
}

// A press runs its own loop until the button comes up: the WH_MSGFILTER hooks
// see each message first (MSGF_SCROLLBAR), keys are held back, and everything
// else is dispatched, so the mouse messages and the repeat timer reach this
// control's procedure, which ends the press on the release.
void TrackLoop(HWND h) {
  for (;;) {
    // Looked up again on each pass, since a dispatched message may have ended the press or
    // destroyed the window.
    ScrollData* d = S().bars.Get(h);
    if (!d || d->pressed == Part::None)
      return;
    // Without the capture the release could go to another window and the loop would not end.
    if (GetCapture() != h) {
      EndPress(h, *d);
      return;
    }
    MSG m{};
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the program's own loop must see it too
      if ((d = S().bars.Get(h)) && d->pressed != Part::None)
        EndPress(h, *d);
      return;
    }
    if (CallMsgFilter(&m, MSGF_SCROLLBAR))
      continue;
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
      continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

LRESULT CALLBACK ScrollProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    S().bars.Create(h);
    return DefWindowProc(h, msg, wp, lp);
  }
  if (msg == WM_NCDESTROY) {
    S().bars.Drop(h);
    return DefWindowProc(h, msg, wp, lp);
  }
  ScrollData* d = S().bars.Get(h);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no data and get default
  // handling.
  if (!d)
    return DefWindowProc(h, msg, wp, lp);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
      if (!wp && d->pressed != Part::None)
        EndPress(h, *d);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    // With CS_DBLCLKS the second of two quick clicks arrives as a double-click; treating it as a
    // press makes it scroll too.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h) || d->pressed != Part::None)
        return 0;
      if ((GetWindowLong(h, GWL_STYLE) & WS_TABSTOP) && GetFocus() != h)
        SetFocus(h);
      // SetFocus runs other handlers, which may destroy this window, so the data is looked up
      // again.
      d = S().bars.Get(h);
      if (!d)
        return 0;
      POINT pt = MAKEPOINT(lp);
      Part part = HitPart(h, *d, pt);
      if (part == Part::None)
        return 0;
      d->pressed = part;
      d->over = true;
      d->last = pt;
      SetCapture(h);
      if (part == Part::Thumb) {
        Layout l = LayoutOf(h, *d, d->pos);
        d->tracking = true;
        d->trackPos = d->pos;
        d->dragOffset = (Vertical(h) ? pt.y : pt.x) - l.thumbAt;
        Redraw(h);
      } else {
        Redraw(h);
        // The first step goes out at once; repeats follow after 400 ms and then every 100 ms.
        Send(h, CodeOf(part), 0);
        if (IsWindow(h))
          SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
      }
      // Returns only when the press is over, perhaps with the window gone, so d must not be used
      // after it.
      TrackLoop(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (d->pressed == Part::None)
        return 0;
      POINT pt = MAKEPOINT(lp);
      d->last = pt;
      if (d->tracking) {
        int16_t np = PosFromPointer(h, *d, Vertical(h) ? pt.y : pt.x);
        if (np != d->trackPos) {
          d->trackPos = np;
          Redraw(h);
          Send(h, SB_THUMBTRACK, np);
        }
        return 0;
      }
      bool over = HitPart(h, *d, pt) == d->pressed;
      if (over != d->over) {
        d->over = over;
        Redraw(h);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && d->pressed != Part::None && !d->tracking) {
        // Setting the same timer id again replaces the 400 ms first delay. It comes before Send
        // because that may destroy the window.
        SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
        // The layout is tested afresh, so paging stops when the thumb reaches the pointer. Held at
        // 120 with the thumb at 92, the press pages down; once position 70 puts the thumb at 122,
        // the hit is PageUp and nothing is sent.
        if (HitPart(h, *d, d->last) == d->pressed)
          Send(h, CodeOf(d->pressed), 0);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->pressed != Part::None)
        EndPress(h, *d);
      return 0;
    case WM_CANCELMODE:
    case WM_KILLFOCUS:
      if (d->pressed != Part::None)
        EndPress(h, *d);
      return 0;
    case WM_KEYDOWN: {
      if (!IsWindowEnabled(h))
        return 0;
      int code = -1;
      switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProc(h, msg, wp, lp);
      }
      Send(h, code, 0);
      return 0;
    }
    case WM_KEYUP:
      switch (wp) {
        case VK_UP: case VK_LEFT: case VK_DOWN: case VK_RIGHT:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          Send(h, SB_ENDSCROLL, 0);
          return 0;
        default:
          return DefWindowProc(h, msg, wp, lp);
      }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

const SystemClass kScrollClass({"SCROLLBAR", ScrollProc, CS_DBLCLKS, 0, 0});

}  // namespace

bool ScrollCtlSetPos(HWND h, int pos, bool redraw, int* old) {
  ScrollData* d = S().bars.Get(h);
  if (!d)
    return false;
  if (old)
    *old = d->pos;
  auto np = static_cast<int16_t>(std::clamp(static_cast<int>(static_cast<int16_t>(pos)), static_cast<int>(d->minPos),
                                            static_cast<int>(std::max(d->minPos, d->maxPos))));
  // The parent is not notified, so it can call this from its own scroll handler without setting
  // off another scroll message.
  if (np != d->pos) {
    d->pos = np;
    if (redraw)
      Redraw(h);
  }
  return true;
}

bool ScrollCtlGetPos(HWND h, int* pos) {
  ScrollData* d = S().bars.Get(h);
  if (!d)
    return false;
  if (pos)
    *pos = d->pos;
  return true;
}

bool ScrollCtlSetRange(HWND h, int minPos, int maxPos, bool redraw) {
  ScrollData* d = S().bars.Get(h);
  if (!d)
    return false;
  d->minPos = static_cast<int16_t>(minPos);
  d->maxPos = static_cast<int16_t>(maxPos);
  // A reversed range collapses to its minimum: 10 to 5 becomes 10 to 10 with position 10, and
  // LayoutOf then gives no thumb. This also keeps the bounds of the clamp below in order.
  if (d->maxPos < d->minPos)
    d->maxPos = d->minPos;
  d->pos = std::clamp(d->pos, d->minPos, d->maxPos);
  if (redraw)
    Redraw(h);
  return true;
}

bool ScrollCtlGetRange(HWND h, int* minPos, int* maxPos) {
  ScrollData* d = S().bars.Get(h);
  if (!d)
    return false;
  if (minPos)
    *minPos = d->minPos;
  if (maxPos)
    *maxPos = d->maxPos;
  return true;
}

}  // namespace plat::controls
