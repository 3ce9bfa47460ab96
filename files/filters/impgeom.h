// Geometry shared by the importers: mapping points and sizes from a foreign
// file's coordinate window onto a rectangle of the page, and the angle and
// polar-point arithmetic that turns arcs into the points the object engine's
// curves take. Coordinates are 16-bit; angles are radians, counter-clockwise,
// y up.
#pragma once

#include <cstdint>

#include "win/windows.h"

// Rectangles here are (x1, y1, x2, y2) = (left, top, right, bottom) of RECT,
// whatever their order: x1 maps to x1, y1 to y1 and so on.
void MapPoints(int16_t count, POINT* points, const RECT* source, const RECT* target);
void MapExtent(SIZE* size, const RECT* source, const RECT* target);
// The signed angle from p1 - centre to p2 - centre, in [-pi, pi]; 0 when
// either vector is zero.
void AngleBetween(const POINT* centre, const POINT* p1, const POINT* p2, double* out);
// The Bezier segment of a circular arc: end point, its control, the start's
// control, start point. A zero sweep gives four copies of the start point.
void ArcToBezier(double start, double sweep, int32_t radius, const POINT* centre, POINT out[4]);
void PolarPoint(const POINT* origin, double angle, int32_t length, POINT* out);
void PolarPointU(const POINT* origin, double angle, uint16_t length, POINT* out);
double* NormAngle(double angle, double* out);
int16_t PointAngle(const POINT* vector, double* out);
double* MidAngle(double a, double b, double* out);
