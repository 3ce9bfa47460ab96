// The process-wide path buffer into which outlines are collected, the flattening of
// cubic Bézier segments into it, and rounded rectangles and ellipses as four curves.
#pragma once

#include <cstdint>

#include "graphics/gfxview.h"
#include "win/windows.h"

inline constexpr int BEZIER_MAX_DEPTH = 5;          // at most 32 pieces per segment
inline constexpr int BEZIER_DEFAULT_ERROR = 20;     // logical units, printing and metafiles
inline constexpr int BEZIER_FACTOR_MULTIPLIER = 1;
inline constexpr uint32_t PATH_MAX_POINTS = 65535;  // the count is a 16-bit value

void PathBegin();
void PathEnd();
int PathIsOpen();
int PathAddPoints(int count, const POINT* pts);
int PathReserve(int count);
void PathOffset(int16_t dx, int16_t dy);
// The collected points (valid until the next append) and their number.
const POINT* PathPoints();
uint16_t PathCount();

void PathFill(HDC hDC);
void PathOutline(HDC hDC);
void PathMoveTo(HDC hDC, POINT p);
void PathLineTo(HDC hDC, POINT p);
void PathPolygon(HDC hDC, int count, const POINT* pts);

int BezierFlattenChain(const GfxView* view, int count, const POINT* pts);
int BezierFlattenOne(const GfxView* view, POINT start, const POINT* three, POINT* out);
int BezierErrorFactor(HDC hDC);
void BezierFlatten(const POINT* four, int tolerance);
int BezierIsFlat(const POINT* four, int tolerance);
// The current recursion depth of the flattening (0 outside it).
int BezierDepth();

// Corners p0-p3 in outline order; code 255 is a full ellipse, else the corner size
// is code x 200 logical units. With the region flag (and a view) answers a region.
HRGN RoundRectOutline(const GfxView* view, const POINT* corners, uint8_t code, int regionFlag);
// The same outline collected into the path buffer without a device (the GDI cases
// need a view); `tolerance` as for BezierFlatten.
void RoundRectCollect(const POINT* corners, uint8_t code, int tolerance);
