// System metrics and colours, dialog base units and the rectangle helpers.
#include <algorithm>

#include "display/screen.h"
#include "user/user_internal.h"
#include "win/font.h"
#include "win/gdi.h"

using namespace plat;
using namespace plat::user;

namespace {

// Holds the system colours and answers queries about metrics, dialog units and rectangles. The
// colour table is one shared object, filled with defaults on first use; GetSysColor reads it, and
// SetSysColors changes it, tells the top-level windows and has the whole screen repainted. Dialog
// base units are measured from the system font and then kept. The rectangle helpers keep no state
// and treat the right and bottom edges as lying outside the rectangle.
struct SysColors {
  // Entries are found by position, so their order must follow the COLOR_ values; the extra element
  // is there because COLOR_ENDCOLORS is itself a valid index.
  COLORREF colors[COLOR_ENDCOLORS + 1] = {
      RGB(192, 192, 192),  // scroll bar
      RGB(0, 128, 128),    // background (desktop)
      RGB(0, 0, 128),      // active caption
      RGB(255, 255, 255),  // inactive caption
      RGB(255, 255, 255),  // menu
      RGB(255, 255, 255),  // window
      RGB(0, 0, 0),        // window frame
      RGB(0, 0, 0),        // menu text
      RGB(0, 0, 0),        // window text
      RGB(255, 255, 255),  // caption text
      RGB(192, 192, 192),  // active border
      RGB(192, 192, 192),  // inactive border
      RGB(255, 255, 255),  // application workspace
      RGB(0, 0, 128),      // highlight
      RGB(255, 255, 255),  // highlight text
      RGB(192, 192, 192),  // button face
      RGB(128, 128, 128),  // button shadow
      RGB(128, 128, 128),  // gray text
      RGB(0, 0, 0),        // button text
  };
};

SysColors& Colors() {
  static SysColors c;
  return c;
}

// RECT holds 16-bit fields, so a sum is clamped rather than cut: 32760 + 10 gives 32767, where a
// plain cast would wrap to -32766.
int16_t C16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// Only the screen size is live, read from the raster at each call, so a resized screen shows up at
// once. An index without a case gives 0.
int GetSystemMetrics(int index) {
  Raster& r = display::ScreenRaster();
  switch (index) {
    case SM_CXSCREEN: return r.width;
    case SM_CYSCREEN: return r.height;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFULLSCREEN: return r.width;
    case SM_CYFULLSCREEN: return r.height - 20;
    case SM_CYKANJIWINDOW: return 0;
    case SM_MOUSEPRESENT: return 1;
    case SM_DEBUG: return 0;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: case SM_CXMINTRACK: return 100;
    case SM_CYMIN: case SM_CYMINTRACK: return 28;
    default: return 0;
  }
}

COLORREF GetSysColor(int index) {
  if (index < 0 || index > COLOR_ENDCOLORS)
    return 0;
  return Colors().colors[index];
}

void SetSysColors(int count, const int* indexes, const COLORREF* colors) {
  if (count <= 0 || !indexes || !colors)
    return;
  bool changed = false;
  for (int i = 0; i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] <= COLOR_ENDCOLORS) {
      Colors().colors[indexes[i]] = colors[i] & 0xFFFFFF;
      changed = true;
    }
  if (!changed)
    return;
  EnsureStarted();
  for (HWND t : TopLevelsInZOrder())
    SendMessage(t, WM_SYSCOLORCHANGE, 0, 0);
  // Windows hear of the change first, so those that keep brushes in these colours can remake them
  // before they repaint.
  InvalidateRect(0, nullptr, TRUE);
}

// The system font's average character width and height on the screen. Its metrics
// are fixed (8 x 16), so the answer is read once; 8 x 16 stands in while no face
// can be loaded.
LONG GetDialogBaseUnits() {
  static LONG units = 0;
  if (units)
    return units;
  int cx = 8, cy = 16;
  bool known = false;
  if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
    HGDIOBJ old = SelectObject(ic, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    if (GetTextMetrics(ic, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
      cx = tm.tmAveCharWidth;
      cy = tm.tmHeight;
      known = true;
    }
    SelectObject(ic, old);
    DeleteDC(ic);
  }
  const LONG value = static_cast<LONG>(MAKELONG(cx, cy));
  // A fallback answer is not kept, so the next call measures again. 8 x 16 packs to 16 * 65536 + 8
  // = 1048584, width in the low word.
  if (known)
    units = value;
  return value;
}

void SetRect(RECT* r, int l, int t, int rr, int b) {
  if (r)
    *r = RECT{C16(l), C16(t), C16(rr), C16(b)};
}

void SetRectEmpty(RECT* r) {
  if (r)
    *r = RECT{0, 0, 0, 0};
}

void CopyRect(RECT* d, const RECT* s) {
  if (d && s)
    *d = *s;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->left >= r->right || r->top >= r->bottom; }

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

void OffsetRect(RECT* r, int dx, int dy) {
  if (r)
    *r = RECT{C16(r->left + dx), C16(r->top + dy), C16(r->right + dx), C16(r->bottom + dy)};
}

// Negative amounts shrink, and edges may cross: 0..10 shrunk by 6 becomes 6..4, which IsRectEmpty
// reports as empty.
void InflateRect(RECT* r, int dx, int dy) {
  if (r)
    *r = RECT{C16(r->left - dx), C16(r->top - dy), C16(r->right + dx), C16(r->bottom + dy)};
}

BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b)
    return FALSE;
  // Built in a local first, so d may be a or b. Rectangles that only touch, such as 0..10 and
  // 10..20, give 10..10 and count as apart.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}

BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b)
    return FALSE;
  // An empty source is left out of the union; otherwise an all-zero rectangle would stretch the
  // result to the origin.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *d = *b;
    return TRUE;
  }
  if (eb) {
    *d = *a;
    return TRUE;
  }
  *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
