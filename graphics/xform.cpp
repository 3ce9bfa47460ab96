// Device mapping: the arithmetic that needs no device context.
#include "graphics/xform.h"

#include <algorithm>
#include <cmath>

#include "graphics/gfxmath.h"

bool XfComputeFit(const RECT& L, const RECT& D, int16_t xRes, int16_t yRes, XfMapping* m, RECT* used) {
  *used = D;
  const int32_t lw = int32_t{L.right} - L.left;
  const int32_t lh = int32_t{L.top} - L.bottom;
  const int32_t dw = int32_t{D.right} - D.left;
  const int32_t dh = int32_t{D.top} - D.bottom;
  if (lw == 0 || lh == 0 || dw == 0 || dh == 0 || xRes == 0 || yRes == 0) return false;

  const double w = static_cast<double>(dw) / xRes;
  const double h = static_cast<double>(dh) / yRes;  // negative in device order
  int32_t extX = 0;
  int32_t extY = 0;
  if (std::fabs(w / h) > static_cast<double>(lw) / lh) {
    // Proportionally wider device area: the height limits, centred along x.
    extX = GfxTrunc(xRes * std::fabs(h) / lh * lw);
    extY = GfxTrunc(yRes * h);
    used->left = Int16Wrap((int32_t{D.right} - extX + D.left) / 2);
    used->right = Int16Wrap((int32_t{D.right} + extX + D.left) / 2);
  } else {
    extY = GfxTrunc(w / lw * lh * yRes);
    if (D.top < D.bottom) extY = Int32Neg(extY);
    extX = GfxTrunc(xRes * w);
    used->bottom = Int16Wrap((int32_t{D.top} + D.bottom - extY) / 2);
    used->top = Int16Wrap((int32_t{D.top} + D.bottom + extY) / 2);
  }
  m->windowOrgX = L.left;
  m->windowOrgY = L.bottom;
  m->windowExtX = Int16Wrap(lw);
  m->windowExtY = Int16Wrap(lh);
  m->viewportOrgX = used->left;
  m->viewportOrgY = used->bottom;
  m->viewportExtX = Int16Wrap(extX);
  m->viewportExtY = Int16Wrap(extY);
  return true;
}

bool XfComputeActualSize(const RECT& S, const RECT& T, const RECT& D, int16_t xRes, int16_t yRes,
                         XfMapping* m) {
  const int32_t sw = int32_t{S.right} - S.left;
  const int32_t sh = int32_t{S.top} - S.bottom;
  if (sw == 0 || sh == 0) return false;
  m->windowOrgX = S.left;
  m->windowOrgY = S.bottom;
  m->windowExtX = Int16Wrap(sw);
  m->windowExtY = Int16Wrap(sh);
  m->viewportOrgX = D.left;
  m->viewportOrgY = D.bottom;
  m->viewportExtX = Int16Wrap(Int32Mul(int32_t{T.right} - T.left, xRes) / 254);
  m->viewportExtY = Int16Wrap(Int32Mul(int32_t{T.top} - T.bottom, yRes) / -254);
  return true;
}

namespace {

// A zoomed window extent: computed in 32 bits and kept to 1..32767 in size with
// the sign of the extent it came from, so a deep zoom neither turns the page
// over (a wrapped sign) nor asks the DC for an extent of 0, which it refuses.
int16_t ZoomedExtent(int16_t extent, double zoom) {
  const int64_t e = GfxTrunc(extent / zoom);
  const int64_t size = std::clamp<int64_t>(e < 0 ? -e : e, 1, 32767);
  return static_cast<int16_t>(extent < 0 ? -size : size);
}

int16_t Saturate16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

}  // namespace

void XfComputeZoom(const XfMapping& M, const RECT& D, double zoom, POINT centre, XfMapping* out) {
  *out = M;
  if (!(zoom > 0.0)) return;  // no zoom factor: the mapping stays as it is
  out->windowExtX = ZoomedExtent(M.windowExtX, zoom);
  out->windowExtY = ZoomedExtent(M.windowExtY, zoom);
  out->windowOrgX = Saturate16(int32_t{centre.x} - out->windowExtX / 2);
  out->windowOrgY = Saturate16(int32_t{centre.y} - out->windowExtY / 2);
  out->viewportOrgX = Int16Wrap((int32_t{D.right} - M.viewportExtX + D.left) / 2);
  out->viewportOrgY = Int16Wrap((int32_t{D.bottom} - M.viewportExtY + D.top) / 2);
}

void XfSetRectPair(XfRecord* xf, const RECT* source, const RECT* target) {
  if (!xf) return;
  if (source) xf->source = *source;
  if (target) xf->target = *target;
}

void XfSetDeviceRect(XfRecord* xf, const RECT* device) {
  if (xf && device) xf->device = *device;
}

void XfGetMapping(const XfRecord* xf, XfMapping* out) {
  if (xf && out) *out = xf->mapping;
}

void XfZoomAbout(const XfRecord* xf, double zoom, POINT centre, XfMapping* out) {
  if (!xf || !out) return;
  XfComputeZoom(xf->mapping, xf->device, zoom, centre, out);
}

void XfOffsetMapping(const XfRecord* xf, int16_t dx, int16_t dy, XfMapping* out) {
  if (!xf || !out) return;
  *out = xf->mapping;
  out->viewportOrgX = Int16Add(out->viewportOrgX, dx);
  out->viewportOrgY = Int16Add(out->viewportOrgY, dy);
}

int XfMapRectToRect(int count, POINT* pts, const RECT* F, const RECT* G) {
  if (!pts || !F || !G || count <= 0) return 0;
  const int32_t fw = int32_t{F->right} - F->left;
  const int32_t fh = int32_t{F->top} - F->bottom;
  if (fw == 0 && fh == 0) return 0;
  const int32_t gw = int32_t{G->right} - G->left;
  const int32_t gh = int32_t{G->top} - G->bottom;
  // Products of 16-bit spans reach 2^32: they are formed in 64 bits.
  for (int i = 0; i < count; ++i) {
    if (fw != 0) pts[i].x = Int16Wrap(G->left + (int64_t{pts[i].x} - F->left) * gw / fw);
    if (fh != 0) pts[i].y = Int16Wrap(G->bottom + (int64_t{pts[i].y} - F->bottom) * gh / fh);
  }
  return count;
}

int XfMapToTarget(const XfRecord* xf, int count, POINT* pts) {
  return xf ? XfMapRectToRect(count, pts, &xf->source, &xf->target) : 0;
}

int XfMapFromTarget(const XfRecord* xf, int count, POINT* pts) {
  return xf ? XfMapRectToRect(count, pts, &xf->target, &xf->source) : 0;
}

int16_t XfConvertExtent(const XfRecord* xf, SIZE* s, XfPointOp op) {
  if (!s) return 0;
  POINT p[2] = {{0, 0}, {s->cx, s->cy}};
  op(xf, 2, p);
  s->cx = Int16Sub(p[1].x, p[0].x);
  s->cy = Int16Sub(p[1].y, p[0].y);
  return s->cy;
}

int16_t XfMapExtentToTarget(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfMapToTarget); }
int16_t XfMapExtentFromTarget(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfMapFromTarget); }

int XfRotatePoints(POINT centre, double angle, uint16_t count, const POINT* in, POINT* out) {
  if (!in || !out) return 1;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (uint16_t i = 0; i < count; ++i) {
    const double dx = Int16Sub(in[i].x, centre.x);
    const double dy = Int16Sub(in[i].y, centre.y);
    // Rounded to the nearest unit (floor of v + 0.5): truncating v + 0.5 toward zero
    // would move every point left of or below the centre by one unit, even at angle 0.
    const int16_t x = Int16Wrap(int32_t{centre.x} + GfxTrunc(std::floor(dx * c - dy * s + 0.5)));
    const int16_t y = Int16Wrap(int32_t{centre.y} + GfxTrunc(std::floor(dy * c + dx * s + 0.5)));
    out[i] = POINT{x, y};
  }
  return 1;
}
