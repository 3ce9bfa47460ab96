// The non-client area: client rectangle from the style and hit testing by
// geometry; the frame part paints it.
#include <algorithm>
#include <vector>

#include "frame/frame.h"
#include "user/nonclient.h"
#include "user/user_internal.h"

namespace plat::user {

namespace {
// Works out where the parts of a window lie and which of them a point falls on. Compute turns
// style bits, menu height and size into rectangles measured from the window's corner; LayoutOf,
// CalcClient and HitTest all go through it, so they agree on the geometry. Painting is handed to
// the frame part. The default hook, the menu height provider and the list of destroy hooks are
// shared by all windows.
DefaultHook g_defaultHook = nullptr;
MenuBarHeight g_menuHeight = nullptr;

// The first match wins. WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the second test means
// a dialog frame without a border; a captioned window without a thick or modal frame gets the
// 1-pixel border.
int Frame(DWORD style, DWORD exStyle) {
  if (style & WS_THICKFRAME)
    return GetSystemMetrics(SM_CXFRAME);
  if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_CAPTION) == WS_DLGFRAME))
    return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & (WS_BORDER | WS_DLGFRAME))
    return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// Right and bottom are never less than left and top, so a window too small for its parts gets
// empty rectangles, not inverted ones.
RECT R(int l, int t, int r, int b) {
  return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(std::max(l, r)),
              static_cast<int16_t>(std::max(t, b))};
}

bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Layout in window coordinates for a window of size w x h.
NcLayout Compute(DWORD style, DWORD exStyle, int menuHeight, int w, int h) {
  NcLayout L;
  int f = Frame(style, exStyle);
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  L.frame = f;
  // A 200 x 100 window with a thick frame and a caption starts at 4, 4, 196, 96. The caption strip
  // takes rows 4 to 21, one border line follows, and the client area begins at row 23.
  int left = f, top = f, right = w - f, bottom = h - f;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    // The caption's top border line is the frame's inner line.
    int capH = GetSystemMetrics(SM_CYCAPTION);
    L.caption = R(left, top, right, top + capH - 2 * by);
    int size = GetSystemMetrics(SM_CXSIZE);
    if (style & WS_SYSMENU)
      L.sysBox = R(left, top, left + size + bx, L.caption.bottom);
    int rx = right;
    if (style & WS_MAXIMIZEBOX) {
      L.maxBox = R(rx - size - bx, top, rx, L.caption.bottom);
      rx -= size + bx;
    }
    if (style & WS_MINIMIZEBOX)
      L.minBox = R(rx - size - bx, top, rx, L.caption.bottom);
    top += capH - by;
  }
  if (menuHeight > 0) {
    L.menuBar = R(left, top, right, top + menuHeight);
    top += menuHeight;
  }
  int overlap = f > 0 ? bx : 0;  // window scroll bars share the window border line
  if (style & WS_VSCROLL) {
    int vw = GetSystemMetrics(SM_CXVSCROLL);
    // In the same window the bar spans 180..197, one column over the frame, and the client area
    // ends at 180.
    L.vScroll = R(right - vw + overlap, top, right + overlap, bottom);
    right -= vw - overlap;
  }
  if (style & WS_HSCROLL) {
    int hh = GetSystemMetrics(SM_CYHSCROLL);
    L.hScroll = R(left, bottom - hh + overlap, right, bottom + overlap);
    bottom -= hh - overlap;
    if (style & WS_VSCROLL) {
      L.vScroll.bottom = static_cast<int16_t>(bottom);
      L.sizeBox = R(right, bottom, L.vScroll.right, L.hScroll.bottom);
    }
  }
  L.client = R(left, top, right, bottom);
  return L;
}

int MenuHeightOf(const Wnd* w, int width) {
  if (!IsTopLevel(w) || (w->style & WS_CHILD))
    return 0;
  if (g_menuHeight)
    return g_menuHeight(w->hwnd, width);
  return w->menu ? GetSystemMetrics(SM_CYMENU) : 0;
}

}  // namespace

std::vector<DestroyHook>& DestroyHooks() {
  static std::vector<DestroyHook> hooks;
  return hooks;
}

void SetDefaultHook(DefaultHook hook) { g_defaultHook = hook; }
void AddDestroyHook(DestroyHook hook) {
  if (hook && std::find(DestroyHooks().begin(), DestroyHooks().end(), hook) == DestroyHooks().end())
    DestroyHooks().push_back(hook);
}
void RunDestroyHooks(HWND h) {
  // Runs over a copy, so a hook may add another without upsetting the loop; the new one is first
  // called next time.
  std::vector<DestroyHook> hooks = DestroyHooks();
  for (DestroyHook f : hooks)
    f(h);
}
DefaultHook CurrentDefaultHook() { return g_defaultHook; }
void SetMenuBarHeightProvider(MenuBarHeight f) { g_menuHeight = f; }

NcLayout LayoutOf(HWND hwnd) {
  Wnd* w = W(hwnd);
  if (!w)
    return NcLayout{};
  int width = w->rect.r - w->rect.l, height = w->rect.b - w->rect.t;
  return Compute(w->style, w->exStyle, MenuHeightOf(w, width), width, height);
}

// The result is in the same coordinates as window, which need not be w's present rectangle.
Box CalcClient(const Wnd* w, const Box& window) {
  int width = window.r - window.l, height = window.b - window.t;
  NcLayout L = Compute(w->style, w->exStyle, MenuHeightOf(w, width), width, height);
  return Box{window.l + L.client.left, window.t + L.client.top, window.l + L.client.right, window.t + L.client.bottom};
}

int HitTest(const Wnd* w, POINT pt) {
  Box wb = WindowBox(w);
  if (!Contains(wb, pt.x, pt.y))
    return HTNOWHERE;
  if (w->style & WS_MINIMIZE)
    return HTCAPTION;
  int x = pt.x - wb.l, y = pt.y - wb.t;
  int width = wb.r - wb.l, height = wb.b - wb.t;
  NcLayout L = Compute(w->style, w->exStyle, MenuHeightOf(w, width), width, height);
  if (In(L.client, x, y))
    return HTCLIENT;
  // Tested before the scroll bars, whose outer line lies on the frame: that line resizes the
  // window. A maximized window does not resize.
  if ((w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE)) {
    int f = L.frame;
    int corner = GetSystemMetrics(SM_CXSIZE);
    bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
    if (left || right || top || bottom) {
      // Within 18 pixels of a corner the frame resizes both ways: in a window 200 wide, (10, 1) is
      // HTTOPLEFT and (50, 1) is HTTOP.
      bool nearLeft = x < corner, nearRight = x >= width - corner;
      bool nearTop = y < corner, nearBottom = y >= height - corner;
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      if (top) return HTTOP;
      return HTBOTTOM;
    }
  }
  if (In(L.sysBox, x, y)) return HTSYSMENU;
  if (In(L.minBox, x, y)) return HTREDUCE;
  if (In(L.maxBox, x, y)) return HTZOOM;
  if (In(L.caption, x, y)) return HTCAPTION;
  if (In(L.menuBar, x, y)) return HTMENU;
  if (In(L.sizeBox, x, y)) return HTSIZE;
  if (In(L.vScroll, x, y)) return HTVSCROLL;
  if (In(L.hScroll, x, y)) return HTHSCROLL;
  // What is left: a frame that cannot resize, or the line under the caption.
  return HTBORDER;
}

void DefaultNcPaint(HWND hwnd, bool active) {
  Wnd* w = W(hwnd);
  if (!w || !ReallyVisible(w))
    return;
  plat::frame::PaintNonClient(hwnd, active);
}

}  // namespace plat::user
