// The routines of sysutils that read windows or make fonts.
#include <cstdlib>
#include <utility>

#include "graphics/sysutils.h"

// Converts between window client areas, which GDI measures downwards, and the y-up order used by
// callers. The mapping puts logical y 0 at the client's bottom edge: with height 200, y 200 lands
// on device row 0.
void SysSetWindowMapping(HWND hwnd, HDC hDC) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = std::abs(int32_t{rc.right} - rc.left);
  const int h = std::abs(int32_t{rc.bottom} - rc.top);
  SetMapMode(hDC, MM_ANISOTROPIC);
  SetWindowExt(hDC, w, h);
  SetViewportExt(hDC, w, -h);
  SetViewportOrg(hDC, 0, h);
}

void SysGetClientRect(HWND hwnd, RECT* out) {
  if (!out) return;
  GetClientRect(hwnd, out);
  // A client rectangle's top is 0, so after the swap bottom is 0.
  std::swap(out->top, out->bottom);
}

void SysGetClientScreenRect(HWND hwnd, RECT* out, int yUp) {
  if (!out) return;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  POINT a{rc.left, rc.top};
  POINT b{rc.right, rc.bottom};
  ClientToScreen(hwnd, &a);
  ClientToScreen(hwnd, &b);
  *out = RECT{a.x, a.y, b.x, b.y};
  if (yUp) std::swap(out->top, out->bottom);
}

HFONT SysCreateHelvFont() { return CreateFont(11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Helv"); }
