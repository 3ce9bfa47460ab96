// Update regions, painting, window and screen DCs, scrolling.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "display/screen.h"
#include "gdi/window_dc.h"
#include "user/user_internal.h"
#include "win/gdi.h"

namespace plat::user {

namespace {

// Keeps track of what each window still has to paint and gives out device contexts clipped to what
// shows. Invalidation adds boxes to a window's update area in client coordinates and flags its
// frame and background; FindPaintWindow picks the next window with work, BeginPaint takes the area
// over and EndPaint closes the painting. The desktop, saved screen bits and scrolling work on the
// raster directly, in screen coordinates. Window handlers run in the middle of several of these
// methods and may destroy the window, so it is looked up again by handle where it is still needed.
int Width(const Box& b) { return b.r - b.l; }
int Height(const Box& b) { return b.b - b.t; }

Box ScreenBox() {
  Raster& r = display::ScreenRaster();
  return Box{0, 0, r.width, r.height};
}

std::vector<RECT> Rects(const Area& a) {
  std::vector<RECT> out;
  out.reserve(a.size());
  for (const Box& b : a)
    if (!b.Empty())
      out.push_back(ToRect(b));
  return out;
}

// Redraw turned off in a window holds for its whole tree, so the ancestors up to the desktop are
// asked too.
bool RedrawOff(const Wnd* w) {
  for (; w && w->hwnd != U().desktop; w = W(w->parent))
    if (w->noRedraw)
      return true;
  return false;
}

void InvalidateScreenPart(Wnd* w, const Area& screen, HWND except) {
  if (!w || w->hwnd == except || !(w->style & WS_VISIBLE))
    return;
  Area a = screen;
  Intersect(a, WindowBox(w));
  if (Empty(a))
    return;
  ScreenAreaInvalidated(Bounds(a), w);
  Box cb = ClientBox(w);
  Area nc = a;
  Subtract(nc, cb);
  if (!Empty(nc))
    w->ncPaint = true;
  Area in = a;
  Intersect(in, cb);
  if (!Empty(in) && !(w->style & WS_MINIMIZE)) {
    Offset(in, -cb.l, -cb.t);
    for (const Box& b : in)
      Add(w->update, b);
    // The exposed pixels may belong to whatever covered the window, so its background has to be
    // drawn again, not just its contents.
    w->erase = true;
  } else if (!Empty(in)) {
    w->ncPaint = true;
  }
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    InvalidateScreenPart(W(c), a, except);
}

}  // namespace

// The result is in screen coordinates. It starts from the window's own box on the screen, is cut
// to the client area of each ancestor, and then loses what lies in front; empty means that nothing
// shows.
Area VisibleArea(const Wnd* w, bool client, bool clipChildren) {
  UserState& s = U();
  if (!w || !ReallyVisible(w) || RedrawOff(w))
    return {};
  Area a{Intersect(client ? ClientBox(w) : WindowBox(w), ScreenBox())};
  for (Wnd* p = W(w->parent); p && p->hwnd != s.desktop; p = W(p->parent)) {
    if (p->style & WS_MINIMIZE)
      return {};  // a minimized window is all icon: nothing of its children shows
    Intersect(a, ClientBox(p));
  }
  const Wnd* c = w;
  while (c && c->hwnd != s.desktop && !Empty(a)) {
    Wnd* p = W(c->parent);
    // Top-level windows always give way to those above them, child windows only with
    // WS_CLIPSIBLINGS. The walk goes on to the ancestors, since a window covering the parent
    // covers this one too.
    bool clipSiblings = IsTopLevel(c) || (c->style & WS_CLIPSIBLINGS);
    if (clipSiblings && p)
      for (HWND sib : p->children) {
        // The children list runs from front to back: of A, B, C only A is taken away from B.
        if (sib == c->hwnd)
          break;
        Wnd* sw = W(sib);
        if (sw && (sw->style & WS_VISIBLE))
          Subtract(a, WindowBox(sw));
      }
    c = p;
  }
  // Children show only inside the client area: a child that reaches past it (a
  // border placed at -1) leaves the frame under it to this window; a minimized
  // window is all icon, over which its children show nothing.
  if (clipChildren && (w->style & WS_CLIPCHILDREN) && !(w->style & WS_MINIMIZE))
    for (HWND k : w->children) {
      Wnd* kw = W(k);
      if (kw && (kw->style & WS_VISIBLE))
        Subtract(a, Intersect(WindowBox(kw), ClientBox(w)));
    }
  return a;
}

// area is in client coordinates. children passes it on to the child windows; allDepths carries it
// on even through children with WS_CLIPCHILDREN, which otherwise stop it at themselves.
void InvalidateArea(Wnd* w, const Area& area, bool erase, bool children, bool allDepths) {
  if (!w || !ReallyVisible(w) || RedrawOff(w))
    return;
  Box cb{0, 0, Width(w->client), Height(w->client)};
  Area a = area;
  Intersect(a, cb);
  if (Empty(a))
    return;
  // A saved copy of the screen under a window goes stale when something beneath repaints; the
  // check needs screen coordinates, so it is skipped while no copy exists.
  if (!U().savers.empty()) {
    Box sb = Bounds(a);
    int ox = ClientOriginX(w), oy = ClientOriginY(w);
    ScreenAreaInvalidated(Box{sb.l + ox, sb.t + oy, sb.r + ox, sb.b + oy}, w);
  }
  if (w->style & WS_MINIMIZE) {
    w->ncPaint = true;
    return;
  }
  for (const Box& b : a)
    Add(w->update, b);
  if (erase)
    w->erase = true;
  if (!children)
    return;
  for (HWND c : w->children) {
    Wnd* cw = W(c);
    if (!cw || !(cw->style & WS_VISIBLE))
      continue;
    Area ca = a;
    Intersect(ca, cw->rect);
    if (Empty(ca))
      continue;
    Area nc = ca;
    Subtract(nc, cw->client);
    if (!Empty(nc))
      cw->ncPaint = true;
    // From the parent's client coordinates to the child's: with the child's client area at 30, 20,
    // the box 40, 25, 60, 50 becomes 10, 5, 30, 30.
    Offset(ca, -cw->client.l, -cw->client.t);
    InvalidateArea(cw, ca, erase, allDepths || !(cw->style & WS_CLIPCHILDREN), allDepths);
  }
}

// Copies the pixels now on the screen, so it must run before the window is drawn there. Parts off
// the screen are left out, and savedBox records what was kept.
void SaveBitsUnder(Wnd* w) {
  UserState& s = U();
  Raster& r = display::ScreenRaster();
  Box b = Intersect(WindowBox(w), ScreenBox());
  w->savedValid = false;
  if (b.Empty())
    return;
  w->savedBox = b;
  int bw = Width(b);
  w->savedBits.resize(static_cast<size_t>(bw) * Height(b));
  for (int y = b.t; y < b.b; ++y)
    std::memcpy(&w->savedBits[static_cast<size_t>(y - b.t) * bw],
                reinterpret_cast<const uint8_t*>(r.pixels) + static_cast<size_t>(y) * r.stride + b.l * 4,
                static_cast<size_t>(bw) * 4);
  w->savedValid = true;
  if (std::find(s.savers.begin(), s.savers.end(), w->hwnd) == s.savers.end())
    s.savers.push_back(w->hwnd);
}

void DropSavedBits(Wnd* w) {
  UserState& s = U();
  w->savedValid = false;
  w->savedBits.clear();
  s.savers.erase(std::remove(s.savers.begin(), s.savers.end(), w->hwnd), s.savers.end());
}

// True means the old pixels are back; on false the screen is untouched and the area still has to
// be repainted by other means. Either way the copy is gone afterwards.
bool RestoreBitsUnder(Wnd* w) {
  if (!w->savedValid) {
    DropSavedBits(w);
    return false;
  }
  Raster& r = display::ScreenRaster();
  Box b = w->savedBox;
  int bw = Width(b);
  // The raster may have become smaller since the copy was made; writing it back would then run
  // past the edge.
  if (b.r > r.width || b.b > r.height || w->savedBits.size() != static_cast<size_t>(bw) * Height(b)) {
    DropSavedBits(w);
    return false;
  }
  for (int y = b.t; y < b.b; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(r.pixels) + static_cast<size_t>(y) * r.stride + b.l * 4,
                &w->savedBits[static_cast<size_t>(y - b.t) * bw], static_cast<size_t>(bw) * 4);
  display::ScreenChanged(ToRect(b));
  DropSavedBits(w);
  return true;
}

void ScreenAreaInvalidated(const Box& screen, const Wnd* by) {
  UserState& s = U();
  if (s.savers.empty() || screen.Empty())
    return;
  for (HWND h : s.savers) {
    Wnd* w = W(h);
    if (!w || !w->savedValid || w == by)
      continue;
    // The saver's own repaints do not spoil what lies under it.
    bool own = false;
    for (const Wnd* x = by; x; x = W(x->parent)) {
      if (x == w) {
        own = true;
        break;
      }
      if (x->hwnd == s.desktop)
        break;
    }
    if (!own && !Intersect(screen, w->savedBox).Empty())
      w->savedValid = false;
  }
}

// Long titles wrap onto more lines, centred under the icon and kept on the screen.
Box DesktopIconTitle(const Wnd* w) {
  if (!w || !IsTopLevel(w) || !(w->style & WS_MINIMIZE) || !(w->style & WS_VISIBLE) || w->text.empty())
    return Box{};
  int maxW = GetSystemMetrics(SM_CXICON) + 36;
  RECT calc{0, 0, static_cast<int16_t>(maxW), 0};
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DrawText(dc, w->text.c_str(), static_cast<int>(w->text.size()), &calc,
           DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  Box ib = WindowBox(w);
  // A 40-pixel title gets a box of 44, room for a margin of 2 on each side; under an icon at
  // 100..132 it spans 94..138.
  int tw = std::min<int>(calc.right - calc.left, maxW) + 4, th = calc.bottom - calc.top + 2;
  int l = (ib.l + ib.r) / 2 - tw / 2;
  l = std::max(0, std::min(l, ScreenBox().r - tw));
  return Box{l, ib.b + 2, l + tw, ib.b + 2 + th};
}

namespace {
// The titles of minimized top-level windows, on the parts of the desktop
// being painted (what windows cover stays theirs). The active window's title is
// drawn like an active caption, the others in white straight on the desktop.
void PaintIconTitles(const Area& desktop) {
  for (HWND t : TopLevelsInZOrder()) {
    Wnd* w = W(t);
    Box tb = DesktopIconTitle(w);
    if (tb.Empty())
      continue;
    Area part = desktop;
    Intersect(part, tb);
    if (Empty(part))
      continue;
    HDC dc = GetDC(0);
    int saved = SaveDC(dc);
    for (const Box& b : part) {
      // Each box gets its own saved state, since IntersectClipRect only narrows: without the
      // restore the second box would be clipped to the first.
      SaveDC(dc);
      IntersectClipRect(dc, b.l, b.t, b.r, b.b);
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
      SetBkMode(dc, TRANSPARENT);
      const bool active = U().active == t;
      if (active) {
        RECT whole = ToRect(tb);
        HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
        FillRect(dc, &whole, fill);
        DeleteObject(fill);
      }
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_WINDOW));
      RECT r = ToRect(Box{tb.l + 2, tb.t + 1, tb.r - 2, tb.b});
      DrawText(dc, w->text.c_str(), static_cast<int>(w->text.size()), &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
      RestoreDC(dc, -1);
    }
    RestoreDC(dc, saved);
    ReleaseDC(0, dc);
  }
}
}  // namespace

void PaintDesktop(const Area& screen) {
  Area a = screen;
  Intersect(a, ScreenBox());
  for (HWND t : TopLevelsInZOrder())
    if (Wnd* w = W(t); w && (w->style & WS_VISIBLE))
      Subtract(a, WindowBox(w));
  if (Empty(a))
    return;
  Raster& r = display::ScreenRaster();
  COLORREF c = GetSysColor(COLOR_BACKGROUND);
  // COLORREF keeps red in the low byte, the raster keeps blue there: RGB(0, 0, 128) is 0x800000 as
  // a COLORREF and 0x000080 here.
  uint32_t px = (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
  for (const Box& b : a) {
    for (int y = b.t; y < b.b; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r.pixels) + static_cast<size_t>(y) * r.stride);
      std::fill(row + b.l, row + b.r, px);
    }
    display::ScreenChanged(ToRect(b));
  }
  PaintIconTitles(a);
}

// Windows are only marked for later painting, while the desktop is painted at once. PaintDesktop
// leaves out every visible top-level window, even except, so a window that goes away must lose
// WS_VISIBLE first for the desktop to show in its place.
void ExposeScreen(const Area& screen, HWND except) {
  for (HWND t : TopLevelsInZOrder())
    if (t != except)
      InvalidateScreenPart(W(t), screen, except);
  PaintDesktop(screen);
}

bool NeedsPaint(const Wnd* w) { return w && (w->ncPaint || !Empty(w->update)); }

namespace {
HWND FindPaintIn(HWND h, HWND filter) {
  Wnd* w = W(h);
  if (!w || !(w->style & WS_VISIBLE))
    return 0;
  // A window comes before its children, so a parent's background does not wipe out what they drew.
  // With a filter only that window and its descendants count.
  if (!Empty(w->update) && (filter == 0 || h == filter || IsChild(filter, h)))
    return h;
  for (HWND c : w->children)
    if (HWND f = FindPaintIn(c, filter))
      return f;
  return 0;
}

// Frames that need repainting while their client area does not are painted at once.
void FlushFramesIn(HWND h) {
  Wnd* w = W(h);
  if (!w || !(w->style & WS_VISIBLE))
    return;
  if (w->ncPaint && Empty(w->update)) {
    // Cleared before sending, so a frame invalidated by the handler is not lost. Windows with an
    // update area wait for BeginPaint, which sends WM_NCPAINT itself.
    w->ncPaint = false;
    LocalSend(h, WM_NCPAINT, 1, 0);
    if (!(w = W(h)))
      return;
  }
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    FlushFramesIn(c);
}
}  // namespace

HWND FindPaintWindow(HWND filter) {
  for (HWND t : TopLevelsInZOrder())
    FlushFramesIn(t);
  for (HWND t : TopLevelsInZOrder())
    if (HWND f = FindPaintIn(t, filter))
      return f;
  return 0;
}

void RefreshOwnDCs() {
  UserState& s = U();
  s.windows.ForEach([](uint16_t, HandleKind kind, HandleObject* o) {
    if (kind != HandleKind::Window)
      return;
    Wnd* w = static_cast<Wnd*>(o);
    // Between BeginPaint and EndPaint an own DC is clipped to the update area and must stay so;
    // EndPaint widens it again.
    if (!w->ownDC || w->paintDC == w->ownDC)
      return;
    POINT org{static_cast<int16_t>(ClientOriginX(w)), static_cast<int16_t>(ClientOriginY(w))};
    gdi::UpdateScreenDC(w->ownDC, org, Rects(VisibleArea(w, true)));
  });
}

void ReleaseWindowDCs(Wnd* w) {
  UserState& s = U();
  if (w->paintDC && w->paintDC != w->ownDC)
    gdi::DeleteScreenDC(w->paintDC);
  w->paintDC = 0;
  if (w->ownDC) {
    gdi::DeleteScreenDC(w->ownDC);
    w->ownDC = 0;
  }
  for (auto it = s.commonDCs.begin(); it != s.commonDCs.end();) {
    if (it->second == w->hwnd) {
      gdi::DeleteScreenDC(it->first);
      it = s.commonDCs.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

namespace {

Box ClientLocal(const Wnd* w) { return Box{0, 0, Width(w->client), Height(w->client)}; }

POINT OriginOf(const Wnd* w, bool client) {
  if (client)
    return POINT{static_cast<int16_t>(ClientOriginX(w)), static_cast<int16_t>(ClientOriginY(w))};
  Box b = WindowBox(w);
  return POINT{static_cast<int16_t>(b.l), static_cast<int16_t>(b.t)};
}

std::vector<RECT> RectList(const Area& a) {
  std::vector<RECT> out;
  for (const Box& b : a)
    if (!b.Empty())
      out.push_back(ToRect(b));
  return out;
}

}  // namespace

void InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  EnsureStarted();
  UserState& s = U();
  if (!h || h == s.desktop) {
    // Everything repaints.
    Raster& r = display::ScreenRaster();
    Area all{Box{0, 0, r.width, r.height}};
    if (rect)
      all = Area{Intersect(all[0], ToBox(*rect))};
    ExposeScreen(all, 0);
    return;
  }
  Wnd* w = W(h);
  if (!w)
    return;
  Box b = rect ? Intersect(ToBox(*rect), ClientLocal(w)) : ClientLocal(w);
  if (b.Empty())
    return;
  // Without WS_CLIPCHILDREN the parent paints over its children, so they must paint again too.
  InvalidateArea(w, Area{b}, erase != FALSE, !(w->style & WS_CLIPCHILDREN));
}

void InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
  if (!rgn) {
    InvalidateRect(h, nullptr, erase);
    return;
  }
  std::vector<RECT> rects;
  if (!gdi::RegionRects(rgn, rects))
    return;
  Wnd* w = W(h);
  if (!w)
    return;
  Area a;
  for (const RECT& r : rects)
    a.push_back(ToBox(r));
  InvalidateArea(w, a, erase != FALSE, !(w->style & WS_CLIPCHILDREN));
}

void ValidateRect(HWND h, const RECT* rect) {
  Wnd* w = W(h);
  if (!w)
    return;
  if (!rect) {
    w->update.clear();
  } else {
    Subtract(w->update, ToBox(*rect));
  }
  // The background flag goes only with the last piece; a frame waiting to be painted is not
  // affected.
  if (Empty(w->update)) {
    w->update.clear();
    w->erase = false;
  }
}

void ValidateRgn(HWND h, HRGN rgn) {
  if (!rgn) {
    ValidateRect(h, nullptr);
    return;
  }
  Wnd* w = W(h);
  std::vector<RECT> rects;
  if (!w || !gdi::RegionRects(rgn, rects))
    return;
  for (const RECT& r : rects)
    Subtract(w->update, ToBox(r));
  if (Empty(w->update)) {
    w->update.clear();
    w->erase = false;
  }
}

namespace {
void EraseNow(HWND h) {
  Wnd* w = W(h);
  if (!w || !w->erase)
    return;
  // Cleared first, so that a handler asking for the update area again does not come back here, and
  // BeginPaint does not erase twice. The update area itself stays.
  w->erase = false;
  Area clip = w->update;
  Offset(clip, ClientOriginX(w), ClientOriginY(w));
  clip = Intersect(clip, VisibleArea(w, true));
  HDC dc = gdi::CreateScreenDC(OriginOf(w, true), RectList(clip));
  if (!dc)
    return;
  SendMessage(h, WM_ERASEBKGND, dc, 0);
  gdi::DeleteScreenDC(dc);
}
}  // namespace

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL erase) {
  Wnd* w = W(h);
  if (!w) {
    if (rect)
      *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  bool any = !Empty(w->update);
  if (rect) {
    *rect = any ? ToRect(Bounds(w->update)) : RECT{0, 0, 0, 0};
    // A program with a mapping mode in its own DC gets logical coordinates. The y axis may point
    // up there, which swaps top and bottom, so the corners are sorted again.
    if (any && w->ownDC && GetMapMode(w->ownDC) != MM_TEXT) {
      POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
      DPtoLP(w->ownDC, p, 2);
      *rect = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                   std::max(p[0].y, p[1].y)};
    }
  }
  if (any && erase)
    EraseNow(h);
  return any ? TRUE : FALSE;
}

int GetUpdateRgn(HWND h, HRGN rgn, BOOL erase) {
  Wnd* w = W(h);
  if (!w)
    return ERROR;
  Area a = w->update;
  std::vector<RECT> rects = RectList(a);
  if (!gdi::SetRegionRects(rgn, rects))
    return ERROR;
  if (!rects.empty() && erase)
    EraseNow(h);
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Sends the message straight to the window instead of waiting for the message loop; with nothing
// pending nothing is sent.
void UpdateWindow(HWND h) {
  Wnd* w = W(h);
  if (!w || !ReallyVisible(w))
    return;
  if (!Empty(w->update)) {
    SendMessage(h, WM_PAINT, 0, 0);
  } else if (w->ncPaint) {
    w->ncPaint = false;
    SendMessage(h, WM_NCPAINT, 1, 0);
  }
}

// The steps run in a fixed order: hide the caret, paint a waiting frame, take over the update
// area, make the DC, erase the background. Each success needs one EndPaint, which gives the DC up
// and shows the caret.
HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Wnd* w = W(h);
  if (!w || !ps)
    return 0;
  std::memset(ps, 0, sizeof *ps);
  CaretAround(h, true);
  if (!(w = W(h)))
    return 0;
  if (w->ncPaint) {
    w->ncPaint = false;
    SendMessage(h, WM_NCPAINT, 1, 0);
    if (!(w = W(h)))
      return 0;
  }
  if (w->paintDC) {
    ContractNote("BeginPaint: the window is already painting");
    if (w->paintDC != w->ownDC)
      gdi::DeleteScreenDC(w->paintDC);
    w->paintDC = 0;
  }
  // The area is taken and emptied before WM_ERASEBKGND, so whatever the handler invalidates is
  // kept for the next WM_PAINT.
  Area upd = w->update;
  bool erase = w->erase;
  w->update.clear();
  w->erase = false;
  Area clip = upd;
  Offset(clip, ClientOriginX(w), ClientOriginY(w));
  clip = Intersect(clip, VisibleArea(w, true));
  HDC dc;
  if (w->ownDC) {
    dc = w->ownDC;
    gdi::UpdateScreenDC(dc, OriginOf(w, true), RectList(clip));
  } else {
    dc = gdi::CreateScreenDC(OriginOf(w, true), RectList(clip));
  }
  if (!dc)
    return 0;
  w->paintDC = dc;
  ps->hdc = dc;
  // Bounds of the whole update area, in client coordinates, even where other windows cover it.
  ps->rcPaint = ToRect(Bounds(upd));
  ps->fErase = FALSE;
  if (erase) {
    LRESULT r = SendMessage(h, WM_ERASEBKGND, dc, 0);
    ps->fErase = r ? FALSE : TRUE;
  }
  return dc;
}

void EndPaint(HWND h, const PAINTSTRUCT* ps) {
  Wnd* w = W(h);
  if (!w || !ps)
    return;
  if (!w->paintDC || w->paintDC != ps->hdc) {
    ContractNote("EndPaint without a matching BeginPaint");
    return;
  }
  // An own DC lives on, so its clipping grows from the update area back to all that shows.
  if (w->paintDC == w->ownDC)
    gdi::UpdateScreenDC(w->ownDC, OriginOf(w, true), RectList(VisibleArea(w, true)));
  else
    gdi::DeleteScreenDC(w->paintDC);
  w->paintDC = 0;
  CaretAround(h, false);
}

HDC GetDC(HWND h) {
  EnsureStarted();
  UserState& s = U();
  if (!h || h == s.desktop) {
    Raster& r = display::ScreenRaster();
    HDC dc = gdi::CreateScreenDC(POINT{0, 0}, {RECT{0, 0, static_cast<int16_t>(r.width), static_cast<int16_t>(r.height)}});
    if (dc)
      s.commonDCs[dc] = 0;
    return dc;
  }
  Wnd* w = W(h);
  if (!w)
    return 0;
  if (w->ownDC) {
    // While the window paints, its own DC keeps the narrower clipping BeginPaint gave it.
    if (w->paintDC != w->ownDC)
      gdi::UpdateScreenDC(w->ownDC, OriginOf(w, true), RectList(VisibleArea(w, true)));
    return w->ownDC;
  }
  HDC dc = gdi::CreateScreenDC(OriginOf(w, true), RectList(VisibleArea(w, true)));
  if (dc)
    s.commonDCs[dc] = h;
  return dc;
}

HDC GetWindowDC(HWND h) {
  UserState& s = U();
  if (!h || h == s.desktop)
    return GetDC(0);
  Wnd* w = W(h);
  if (!w)
    return 0;
  // Measured from the window's corner and clipped to its whole box, so the frame can be drawn too.
  // An own DC is not used here; the DC made needs a ReleaseDC.
  HDC dc = gdi::CreateScreenDC(OriginOf(w, false), RectList(VisibleArea(w, false)));
  if (dc)
    s.commonDCs[dc] = h;
  return dc;
}

int ReleaseDC(HWND h, HDC dc) {
  UserState& s = U();
  if (Wnd* w = W(h); w && w->ownDC == dc && dc)
    return 1;  // own DCs stay with their window
  auto it = s.commonDCs.find(dc);
  // Temporary DCs from BeginPaint are not in the table, so they are not freed here; a second
  // release also gives 0.
  if (it == s.commonDCs.end())
    return 0;
  s.commonDCs.erase(it);
  gdi::DeleteScreenDC(dc);
  return 1;
}

void ScrollWindow(HWND h, int dx, int dy, const RECT* scroll, const RECT* clipRect) {
  Wnd* w = W(h);
  if (!w || (dx == 0 && dy == 0))
    return;
  Box local = ClientLocal(w);
  Box area = scroll ? Intersect(ToBox(*scroll), local) : local;
  Box clip = clipRect ? Intersect(ToBox(*clipRect), local) : local;
  int ox = ClientOriginX(w), oy = ClientOriginY(w);
  bool moveChildren = scroll == nullptr;
  // Pending updates inside the area move with the pixels.
  Area inside = Intersect(w->update, Area{area});
  Subtract(w->update, area);
  Offset(inside, dx, dy);
  Intersect(inside, area);
  for (const Box& b : inside)
    Add(w->update, b);

  Area copied;
  CaretAround(h, true);
  if (ReallyVisible(w)) {
    // When children move along, their pixels must travel too; otherwise a window with
    // WS_CLIPCHILDREN keeps them out of the copy.
    Area vis = VisibleArea(w, true, !moveChildren);
    Offset(vis, -ox, -oy);
    Area src = Intersect(vis, Area{area});
    Area dst = src;
    Offset(dst, dx, dy);
    Intersect(dst, area);
    Intersect(dst, clip);
    dst = Intersect(dst, vis);
    Raster& r = display::ScreenRaster();
    Box sb = Bounds(src);
    if (!sb.Empty() && !Empty(dst)) {
      int sw = Width(sb), sh = Height(sb);
      // Source and target may overlap, so the rows are read from a snapshot; copying in place
      // could overwrite lines still to be read.
      std::vector<uint32_t> snap(static_cast<size_t>(sw) * sh);
      auto row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r.pixels) + static_cast<size_t>(y) * r.stride);
      };
      for (int y = 0; y < sh; ++y)
        std::memcpy(&snap[static_cast<size_t>(y) * sw], row(sb.t + oy + y) + sb.l + ox, static_cast<size_t>(sw) * 4);
      for (const Box& d : dst) {
        for (int y = d.t; y < d.b; ++y) {
          int sy = y - dy - sb.t;
          int sx = d.l - dx - sb.l;
          std::memcpy(row(y + oy) + d.l + ox, &snap[static_cast<size_t>(sy) * sw + sx], static_cast<size_t>(d.r - d.l) * 4);
        }
        Box sd{d.l + ox, d.t + oy, d.r + ox, d.b + oy};
        display::ScreenChanged(ToRect(sd));
      }
      copied = dst;
    }
  }
  // What was uncovered, and whatever of the source was not visible, repaints.
  Area fresh{Intersect(area, clip)};
  Subtract(fresh, copied);
  if (moveChildren) {
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
      Wnd* cw = W(c);
      if (!cw)
        continue;
      cw->rect = Box{cw->rect.l + dx, cw->rect.t + dy, cw->rect.r + dx, cw->rect.b + dy};
      cw->client = Box{cw->client.l + dx, cw->client.t + dy, cw->client.r + dx, cw->client.b + dy};
      SendMessage(c, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(cw->client.l), static_cast<WORD>(cw->client.t)));
    }
    if (!(w = W(h)))
      return;
  }
  // Comes after the children have moved, so the fresh area meets them at their new places. It goes
  // to all depths, because the old pixels there are wrong for nested windows too.
  InvalidateArea(w, fresh, true, true, true);
  RefreshOwnDCs();
  CaretAround(h, false);
}

