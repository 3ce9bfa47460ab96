// Device mapping: logical page coordinates (16-bit, y up) onto a device context in
// MM_ANISOTROPIC mode, a second target frame (for a page: the physical page in tenths
// of a millimetre), zoom and scroll, and the rotation of point arrays.
#pragma once

#include <cstdint>

#include "win/windows.h"

// Window origin, window extent, viewport origin, viewport extent. Callers keep copies
// to save and restore a view's zoom and scroll state.
struct XfMapping {
  int16_t windowOrgX, windowOrgY;
  int16_t windowExtX, windowExtY;
  int16_t viewportOrgX, viewportOrgY;
  int16_t viewportExtX, viewportExtY;
};

struct XfRecord {
  RECT source;  // logical frame, y up
  RECT target;  // target frame, y up
  RECT device;  // device area the mapping fills, device order
  XfMapping mapping;
  int16_t xRes, yRes;  // LOGPIXELSX / LOGPIXELSY of the device
  HDC hDC;             // 0: the mapping is stored but applied nowhere
};

XfRecord* XfCreate(HDC hDC, int16_t xRes, int16_t yRes);
void XfDestroy(XfRecord* xf);

void XfFitRect(XfRecord* xf, const RECT* logical, const RECT* device, RECT* out);
void XfSetRectPair(XfRecord* xf, const RECT* source, const RECT* target);
void XfMapActualSize(XfRecord* xf, const RECT* device);
void XfSetDeviceRect(XfRecord* xf, const RECT* device);

void XfGetMapping(const XfRecord* xf, XfMapping* out);
void XfSetMapping(XfRecord* xf, const XfMapping* m);
void XfApplyMapping(HDC hDC, const XfMapping* m);
void XfReadMapping(HDC hDC, XfMapping* out);

void XfGetZoom(const XfRecord* xf, double* zoom);
void XfZoomAbout(const XfRecord* xf, double zoom, POINT centre, XfMapping* out);
void XfOffsetMapping(const XfRecord* xf, int16_t dx, int16_t dy, XfMapping* out);
int16_t XfOriginDelta(const XfRecord* xf, const XfMapping* m, SIZE* out);

int XfMapRectToRect(int count, POINT* pts, const RECT* from, const RECT* to);
int XfMapToTarget(const XfRecord* xf, int count, POINT* pts);
int XfMapFromTarget(const XfRecord* xf, int count, POINT* pts);
int XfLPtoDP(const XfRecord* xf, int count, POINT* pts);
int XfDPtoLP(const XfRecord* xf, int count, POINT* pts);
int XfDeviceToTarget(const XfRecord* xf, int count, POINT* pts);
int XfTargetToDevice(const XfRecord* xf, int count, POINT* pts);

// Sizes: the difference of the images of (0, 0) and (dx, dy); each returns the new dy.
int16_t XfMapExtentToTarget(const XfRecord* xf, SIZE* s);
int16_t XfMapExtentFromTarget(const XfRecord* xf, SIZE* s);
int16_t XfDPtoLPExtent(const XfRecord* xf, SIZE* s);
int16_t XfLPtoDPExtent(const XfRecord* xf, SIZE* s);
int16_t XfDeviceToTargetExtent(const XfRecord* xf, SIZE* s);
int16_t XfTargetToDeviceExtent(const XfRecord* xf, SIZE* s);

// Turns points about the centre, counter-clockwise in the y-up frame for a positive
// angle (radians). `in` and `out` may be the same array. Returns 1.
int XfRotatePoints(POINT centre, double angle, uint16_t count, const POINT* in, POINT* out);

// The arithmetic of the fit, actual-size and zoom operations without a DC, so that
// the mapping can be computed for a stored record; the public operations above use
// these and then apply the result when the record has a DC. Each returns false
// when the input leaves the mapping unchanged.
bool XfComputeFit(const RECT& logical, const RECT& device, int16_t xRes, int16_t yRes, XfMapping* m,
                  RECT* used);
bool XfComputeActualSize(const RECT& source, const RECT& target, const RECT& device, int16_t xRes,
                         int16_t yRes, XfMapping* m);
void XfComputeZoom(const XfMapping& current, const RECT& device, double zoom, POINT centre, XfMapping* out);

// Converts a size with a point operation: the images of (0, 0) and (dx, dy) and
// their difference. Returns the new dy.
using XfPointOp = int (*)(const XfRecord*, int, POINT*);
int16_t XfConvertExtent(const XfRecord* xf, SIZE* s, XfPointOp op);
