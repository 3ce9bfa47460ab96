// The routines of sysutils that draw or read a device context.
#include <algorithm>
#include <cstdlib>

#include "graphics/gfxdebug.h"
#include "graphics/sysutils.h"

// Draws through GDI for callers whose rectangles are y-up. Filling and framing exchange top and
// bottom before the call, while the conversion to logical units puts its result back in y-up
// order. The blit works in device pixels: it converts the corners, switches the mapping, copies
// through a temporary memory DC and then restores the mapping it saved.
void SysFillRect(HDC hDC, const RECT* rc, HBRUSH brush) {
  if (!rc) return;
  const RECT down{rc->left, rc->bottom, rc->right, rc->top};
  FillRect(hDC, &down, brush);
}

void SysFrameRect(HDC hDC, const RECT* rc, HBRUSH brush) {
  if (!rc) return;
  const RECT down{rc->left, rc->bottom, rc->right, rc->top};
  FrameRect(hDC, &down, brush);
}

void SysDPtoLPRect(HDC hDC, RECT* rc) {
  if (!rc) return;
  POINT p[2] = {{rc->left, rc->top}, {rc->right, rc->bottom}};
  DPtoLP(hDC, p, 2);
  *rc = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
  // The mapping may flip either axis, so the converted corners can arrive in any order.
  SysNormalizeRect(rc);
}

int SysBlitBitmap(HDC hDC, HBITMAP bitmap, const RECT* source, const RECT* dest, uint16_t flags) {
  if (!dest) return 1;
  HDC mem = CreateCompatibleDC(hDC);
  if (!mem) return 1;
  const HGDIOBJ oldBitmap = SelectObject(mem, bitmap);

  // Must precede the switch to MM_TEXT below, while the caller's mapping is still in force.
  POINT d[2] = {{dest->left, dest->top}, {dest->right, dest->bottom}};
  LPtoDP(hDC, d, 2);
  POINT s[2] = {{0, 0}, {0, 0}};
  if (source) {
    s[0] = POINT{source->left, source->top};
    s[1] = POINT{source->right, source->bottom};
    LPtoDP(mem, s, 2);
  }

  const int mode = GetMapMode(hDC);
  const DWORD vpExt = GetViewportExt(hDC);
  const DWORD vpOrg = GetViewportOrg(hDC);
  const DWORD winExt = GetWindowExt(hDC);
  SetMapMode(hDC, MM_TEXT);
  SetMapMode(mem, MM_TEXT);
  SetViewportOrg(hDC, 0, 0);

  const bool notSrc = flags & SYS_BLIT_NOTSRC;
  const bool invert = flags & SYS_BLIT_INVERT;
  DWORD rop = SRCCOPY;
  // With both flags set neither test passes and the plain copy stays.
  if (!notSrc && invert) rop = SRCINVERT;
  if (notSrc && !invert) rop = NOTSRCCOPY;

  int sx = 0;
  int sy = 0;
  int sw = 0;
  int sh = 0;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  if (source) {
    sx = std::min(s[0].x, s[1].x);
    sy = std::min(s[0].y, s[1].y);
    sw = std::abs(int32_t{s[1].x} - s[0].x);
    sh = std::abs(int32_t{s[1].y} - s[0].y);
  } else {
    sw = bm.bmWidth;
    sh = bm.bmHeight;
  }
  // The destination's (left, top) corner in device units.
  const int left = d[0].x;
  const int top = d[0].y;
  if (flags & SYS_BLIT_COPY) {
    // Copy wins over stretch when both flags are set, and takes its size from the bitmap, not from
    // source.
    BitBlt(hDC, left, top, bm.bmWidth, bm.bmHeight, mem, sx, sy, rop);
  } else if (flags & SYS_BLIT_STRETCH) {
    StretchBlt(hDC, left, top, std::abs(int32_t{d[1].x} - d[0].x), std::abs(int32_t{d[1].y} - d[0].y), mem, sx, sy,
               sw, sh, rop);
  } else {
    GfxAssertFailed("sysutils", 197);
  }

  // The mode goes back first, because the fixed mapping modes ignore extent changes.
  SetMapMode(hDC, mode);
  // The casts recover the sign lost in packing: a height of -200 comes back as 65336.
  SetViewportExt(hDC, static_cast<int16_t>(LOWORD(vpExt)), static_cast<int16_t>(HIWORD(vpExt)));
  SetViewportOrg(hDC, static_cast<int16_t>(LOWORD(vpOrg)), static_cast<int16_t>(HIWORD(vpOrg)));
  SetWindowExt(hDC, static_cast<int16_t>(LOWORD(winExt)), static_cast<int16_t>(HIWORD(winExt)));
  // A bitmap still selected in a DC cannot be deleted, so it is released before the DC goes.
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  return 1;
}
