// The caret: one per program, drawn by inverting its rectangle in its window, so
// drawing it twice takes it away. It blinks by a timer of its window on the
// layer's clock and is taken away around the layer's own drawing in the window.
#include <algorithm>

#include "core/core.h"
#include "cursor/cursor_internal.h"
#include "user/input.h"
#include "win/cursor.h"
#include "win/gdi.h"
#include "win/test_core.h"
#include "win/user.h"

namespace plat::cursor {

namespace {

constexpr UINT kBlinkTimer = 0xCA7E;  // the caret's own timer id on its window

struct CaretState {
  HWND hwnd = 0;
  HBITMAP bitmap = 0;
  int width = 0, height = 0;  // as given (logical units with a mapped own DC)
  int x = 0, y = 0;
  RECT device{};              // client device rectangle
  int hideLevel = 0;
  int suspended = 0;          // layer drawing in progress in the window
  bool drawn = false;
  UINT blink = 500;
  bool testBlink = false;  // blinking asked for under the virtual clock
};

CaretState& K() {
  static CaretState s;
  return s;
}

// Forgets the caret; the blink settings stay.
void Forget() {
  CaretState& c = K();
  CaretState fresh;
  fresh.blink = c.blink;
  fresh.testBlink = c.testBlink;
  c = fresh;
}

bool Alive() {
  CaretState& c = K();
  if (c.hwnd && !IsWindow(c.hwnd))
    Forget();
  return c.hwnd != 0;
}

bool Mapped(HWND h, HDC dc) { return (GetClassWord(h, GCW_STYLE) & CS_OWNDC) && GetMapMode(dc) != MM_TEXT; }

// Recomputes the device rectangle from the position and size as given.
void Place() {
  CaretState& c = K();
  int bw = GetSystemMetrics(SM_CXBORDER), bh = GetSystemMetrics(SM_CYBORDER);
  if (c.bitmap > 1) {
    BITMAP bm{};
    if (GetObject(c.bitmap, sizeof bm, &bm)) {
      c.device = RECT{static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<int16_t>(c.x + bm.bmWidth),
                      static_cast<int16_t>(c.y + bm.bmHeight)};
      return;
    }
  }
  HDC dc = GetDC(c.hwnd);
  if (dc && Mapped(c.hwnd, dc)) {
    POINT p[2] = {{static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)},
                  {static_cast<int16_t>(c.x + c.width), static_cast<int16_t>(c.y + c.height)}};
    LPtoDP(dc, p, 2);
    int l = std::min(p[0].x, p[1].x), r = std::max(p[0].x, p[1].x);
    int t = std::min(p[0].y, p[1].y), b = std::max(p[0].y, p[1].y);
    if (!c.width)
      r = l + bw;
    if (!c.height)
      b = t + bh;
    c.device = RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
  } else {
    int w = c.width ? c.width : bw, h = c.height ? c.height : bh;
    c.device = RECT{static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<int16_t>(c.x + w),
                    static_cast<int16_t>(c.y + h)};
  }
  if (dc)
    ReleaseDC(c.hwnd, dc);
}

// Inverts the caret's rectangle in its window.
void Invert() {
  CaretState& c = K();
  HDC dc = GetDC(c.hwnd);
  if (!dc)
    return;
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  SelectClipRgn(dc, 0);
  const RECT& r = c.device;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (c.bitmap == 1) {
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, grey);
    PatBlt(dc, r.left, r.top, w, h, PATINVERT);
    SelectObject(dc, old);
    DeleteObject(grey);
  } else if (c.bitmap) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCINVERT);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else {
    PatBlt(dc, r.left, r.top, w, h, DSTINVERT);
  }
  RestoreDC(dc, saved);
  ReleaseDC(c.hwnd, dc);
  c.drawn = !c.drawn;
}

bool Showing() {
  CaretState& c = K();
  return c.hwnd && c.hideLevel == 0 && c.suspended == 0 && IsWindowVisible(c.hwnd);
}

void TakeAway() {
  if (K().drawn)
    Invert();
}

void BlinkProc(HWND, UINT, UINT, DWORD) {
  if (!Alive())
    return;
  if (K().drawn)
    Invert();
  else if (Showing())
    Invert();
}

bool Blinking() { return !test::VirtualClockInUse() || K().testBlink; }

void RestartBlink() {
  CaretState& c = K();
  if (c.hwnd && Blinking())
    SetTimer(c.hwnd, kBlinkTimer, c.blink, BlinkProc);
}

// The window manager's seam: the caret leaves while the layer draws in its
// window (or in an ancestor, whose drawing may cover it) and comes back after.
void Around(HWND h, bool hide) {
  if (!Alive())
    return;
  CaretState& c = K();
  if (h != c.hwnd && !IsChild(h, c.hwnd))
    return;
  if (hide) {
    TakeAway();
    ++c.suspended;
  } else if (c.suspended > 0) {
    --c.suspended;
    if (Showing() && !c.drawn) {
      Invert();
      RestartBlink();
    }
  }
}

[[maybe_unused]] const bool g_registered = (user::SetCaretHook(&Around), true);

}  // namespace

}  // namespace plat::cursor

using namespace plat::cursor;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!hwnd || !IsWindow(hwnd))
    return FALSE;
  DestroyCaret();
  CaretState& c = K();
  Forget();
  c.hwnd = hwnd;
  c.bitmap = bitmap;
  c.width = std::max(0, width);
  c.height = std::max(0, height);
  c.hideLevel = 1;
  Place();
  return TRUE;
}

BOOL DestroyCaret() {
  if (!Alive())
    return FALSE;
  CaretState& c = K();
  TakeAway();
  KillTimer(c.hwnd, kBlinkTimer);
  Forget();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!Alive())
    return FALSE;
  CaretState& c = K();
  bool was = c.drawn;
  TakeAway();
  c.x = x;
  c.y = y;
  Place();
  // A moved caret shows at once and starts its blink again.
  if ((was || c.hideLevel == 0) && Showing()) {
    Invert();
    RestartBlink();
  }
  return TRUE;
}

void GetCaretPos(POINT* pt) {
  if (!pt)
    return;
  Alive();
  *pt = POINT{static_cast<int16_t>(K().x), static_cast<int16_t>(K().y)};
}

BOOL HideCaret(HWND hwnd) {
  if (!Alive())
    return FALSE;
  CaretState& c = K();
  if (hwnd && hwnd != c.hwnd)
    return FALSE;
  TakeAway();
  ++c.hideLevel;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!Alive())
    return FALSE;
  CaretState& c = K();
  if (hwnd && hwnd != c.hwnd)
    return FALSE;
  if (c.hideLevel > 0)
    --c.hideLevel;
  if (Showing() && !c.drawn) {
    Invert();
    RestartBlink();
  }
  return TRUE;
}

void SetCaretBlinkTime(UINT ms) {
  CaretState& c = K();
  c.blink = std::clamp<UINT>(ms, 1, 0xFFFF);
  if (Alive() && Showing())
    RestartBlink();
}

UINT GetCaretBlinkTime() { return K().blink; }

namespace plat::test {

CaretInfo Caret() {
  CaretInfo i;
  if (!Alive())
    return i;
  CaretState& c = K();
  i.hwnd = c.hwnd;
  i.rect = c.device;
  i.hideLevel = c.hideLevel;
  i.drawn = c.drawn;
  return i;
}

void EnableCaretBlink(bool on) {
  K().testBlink = on;
  if (Alive() && !Blinking())
    KillTimer(K().hwnd, kBlinkTimer);
}

}  // namespace plat::test
