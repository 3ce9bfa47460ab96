// Device mapping: the operations that read or set the mapping of a device context.
#include "app/mm.h"
#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/xform.h"

// Keeps mapping records and carries their window and viewport values to and from a device context.
// The fit and actual-size calls let the DC-free arithmetic write into the record, then pass the
// result on to the DC if the record has one. Points go the other way: XfLPtoDP and XfDPtoLP ask
// the DC itself, so without one they return 0 and leave the points as they were. The target-frame
// conversions chain those two with the frame mapping, through logical coordinates.
XfRecord* XfCreate(HDC hDC, int16_t xRes, int16_t yRes) {
  // From the global heap once the memory manager runs, else plain memory.
  auto* xf = GfxNew<XfRecord>(MMIsInitialised() ? GlobalHeap() : nullptr);
  if (!xf) return nullptr;
  xf->source = RECT{0, 0, 1000, 1000};
  xf->target = RECT{0, 0, 1000, 1000};
  xf->mapping = XfMapping{0, 0, 1, 1, 0, 0, 1, 1};
  xf->xRes = xRes;
  xf->yRes = yRes;
  xf->hDC = hDC;
  // GDI ignores the extent calls in fixed map modes such as MM_TEXT, so the mode has to be set
  // before a mapping is applied.
  if (hDC) SetMapMode(hDC, MM_ANISOTROPIC);
  return xf;
}

// The DC stays the caller's: it is neither released nor put back into its old map mode.
void XfDestroy(XfRecord* xf) { GfxFreeAny(xf); }

void XfApplyMapping(HDC hDC, const XfMapping* m) {
  if (!hDC || !m) return;
  SetViewportExt(hDC, m->viewportExtX, m->viewportExtY);
  SetViewportOrg(hDC, m->viewportOrgX, m->viewportOrgY);
  SetWindowExt(hDC, m->windowExtX, m->windowExtY);
  SetWindowOrg(hDC, m->windowOrgX, m->windowOrgY);
}

void XfReadMapping(HDC hDC, XfMapping* out) {
  if (!hDC || !out) return;
  DWORD v = GetViewportExt(hDC);
  // The getters pack two 16-bit values into a DWORD; the casts bring back the sign, so a y extent
  // of 0xFF9C reads as -100.
  out->viewportExtX = static_cast<int16_t>(LOWORD(v));
  out->viewportExtY = static_cast<int16_t>(HIWORD(v));
  v = GetViewportOrg(hDC);
  out->viewportOrgX = static_cast<int16_t>(LOWORD(v));
  out->viewportOrgY = static_cast<int16_t>(HIWORD(v));
  v = GetWindowExt(hDC);
  out->windowExtX = static_cast<int16_t>(LOWORD(v));
  out->windowExtY = static_cast<int16_t>(HIWORD(v));
  v = GetWindowOrg(hDC);
  out->windowOrgX = static_cast<int16_t>(LOWORD(v));
  out->windowOrgY = static_cast<int16_t>(HIWORD(v));
}

void XfSetMapping(XfRecord* xf, const XfMapping* m) {
  if (!xf || !m) return;
  // A DC refuses an extent of 0 and keeps its old one; such a mapping is neither
  // applied nor stored, so the record always holds what the DC draws with.
  if (m->windowExtX == 0 || m->windowExtY == 0 || m->viewportExtX == 0 || m->viewportExtY == 0) return;
  xf->mapping = *m;
  if (xf->hDC) XfApplyMapping(xf->hDC, m);
}

void XfFitRect(XfRecord* xf, const RECT* logical, const RECT* device, RECT* out) {
  if (!xf || !logical || !device) return;
  RECT used{};
  xf->device = *device;
  // The result goes straight into the record. On false the mapping is as before and the DC is left
  // alone, though the device area has already been replaced.
  const bool changed = XfComputeFit(*logical, *device, xf->xRes, xf->yRes, &xf->mapping, &used);
  if (out) *out = used;
  if (changed && xf->hDC) XfApplyMapping(xf->hDC, &xf->mapping);
}

void XfMapActualSize(XfRecord* xf, const RECT* device) {
  if (!xf || !device) return;
  xf->device = *device;
  if (XfComputeActualSize(xf->source, xf->target, *device, xf->xRes, xf->yRes, &xf->mapping) && xf->hDC)
    XfApplyMapping(xf->hDC, &xf->mapping);
}

// Zoom is the drawn width in tenths of a millimetre over the target width: 768 pixels at 96 per
// inch are 768 / 96 * 254 = 2032, so a target 2032 wide gives 1.0.
void XfGetZoom(const XfRecord* xf, double* zoom) {
  if (!xf || !zoom) return;
  POINT p[2] = {{xf->source.left, xf->source.top}, {xf->source.right, xf->source.bottom}};
  XfLPtoDP(xf, 2, p);
  const int32_t tw = int32_t{xf->target.right} - xf->target.left;
  // A record without a resolution or with an empty target frame has no physical size.
  if (xf->xRes == 0 || tw == 0) {
    *zoom = 0.0;
    return;
  }
  *zoom = (static_cast<double>(int32_t{p[1].x} - p[0].x) / xf->xRes * 254.0) / tw;
}

// Call this before `m` is stored in the record, since afterwards both origins are equal and the
// result is 0.
int16_t XfOriginDelta(const XfRecord* xf, const XfMapping* m, SIZE* out) {
  if (!xf || !m || !out) return 0;
  out->cx = Int16Sub(m->viewportOrgX, xf->mapping.viewportOrgX);
  out->cy = Int16Sub(m->viewportOrgY, xf->mapping.viewportOrgY);
  return XfDPtoLPExtent(xf, out);
}

int XfLPtoDP(const XfRecord* xf, int count, POINT* pts) {
  if (!xf || !pts || count <= 0 || !xf->hDC) return 0;
  LPtoDP(xf->hDC, pts, count);
  return count;
}

int XfDPtoLP(const XfRecord* xf, int count, POINT* pts) {
  if (!xf || !pts || count <= 0 || !xf->hDC) return 0;
  DPtoLP(xf->hDC, pts, count);
  return count;
}

int XfDeviceToTarget(const XfRecord* xf, int count, POINT* pts) {
  XfDPtoLP(xf, count, pts);
  return XfMapToTarget(xf, count, pts);
}

int XfTargetToDevice(const XfRecord* xf, int count, POINT* pts) {
  XfMapFromTarget(xf, count, pts);
  return XfLPtoDP(xf, count, pts);
}

// The origins cancel out in a size: with a window extent of 1000 over a viewport extent of 500, 10
// pixels give 20 logical units wherever the view is scrolled.
int16_t XfDPtoLPExtent(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfDPtoLP); }
int16_t XfLPtoDPExtent(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfLPtoDP); }
int16_t XfDeviceToTargetExtent(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfDeviceToTarget); }
int16_t XfTargetToDeviceExtent(const XfRecord* xf, SIZE* s) { return XfConvertExtent(xf, s, XfTargetToDevice); }
