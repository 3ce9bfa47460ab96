// Geometry shared by the importers of foreign drawings: mapping points and sizes
// from a file's coordinate window onto the page, and the angle and polar-point
// arithmetic that turns arcs given by centres, points or angles into the points
// the object engine's curve constructors take. Angles are radians, counter-
// clockwise with y up; coordinates are 16-bit page or file units.
#pragma once

#include <cmath>
#include <cstdint>

#include "win/windows.h"

namespace filt {

inline constexpr double kPi = 3.14159265358979323846;

inline int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }

// A double cut toward zero into 16 bits; values past the range stop at its ends
// rather than wrapping, so a wild coordinate never lands on the far side.
inline int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(v);
}
inline int32_t Trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Maps x1 to x1, x2 to x2, y1 to y1 and y2 to y2; a source without width or
// height leaves the points as they are.
inline void MapPoints(int n, POINT* p, const RECT& s, const RECT& t) {
  const int32_t sw = Low16(s.right - s.left), sh = Low16(s.top - s.bottom);
  if (sw == 0 || sh == 0) return;
  for (int i = 0; i < n; ++i) {
    const int32_t x = Low16(p[i].x - s.left), y = Low16(p[i].y - s.bottom);
    p[i].x = Low16(t.left + x * Low16(t.right - t.left) / sw);
    p[i].y = Low16(t.bottom + y * Low16(t.top - t.bottom) / sh);
  }
}
inline void MapExtent(POINT* size, const RECT& s, const RECT& t) {
  POINT q[2] = {{0, 0}, {size->x, size->y}};
  MapPoints(2, q, s, t);
  size->x = std::abs(q[1].x - q[0].x);
  size->y = std::abs(q[1].y - q[0].y);
}

// The signed angle from p1 - centre to p2 - centre; 0 when either is the zero vector.
inline double AngleBetween(POINT c, POINT p1, POINT p2) {
  const int32_t ux = Low16(p1.x - c.x), uy = Low16(p1.y - c.y), wx = Low16(p2.x - c.x), wy = Low16(p2.y - c.y);
  const double uu = double(ux) * ux + double(uy) * uy, ww = double(wx) * wx + double(wy) * wy;
  if (uu == 0 || ww == 0) return 0.0;
  double cosine = (double(ux) * wx + double(uy) * wy) / std::sqrt(uu * ww);
  cosine = cosine > 1 ? 1 : cosine < -1 ? -1 : cosine;
  const double a = std::acos(cosine);
  return double(wy) * ux - double(uy) * wx < 0 ? -a : a;
}

inline POINT PolarPoint(POINT o, double angle, int32_t length) {
  return POINT{Low16(o.x + Trunc32(std::cos(angle) * length)), Low16(o.y + Trunc32(std::sin(angle) * length))};
}

inline double NormAngle(double a) {
  double r = std::fmod(a, 2 * kPi);
  if (r < 0) r += 2 * kPi;
  return r;
}

// False for the zero vector.
inline bool PointAngle(int32_t dx, int32_t dy, double* out) {
  if (dx == 0 && dy == 0) return false;
  *out = NormAngle(std::atan2(double(dy), double(dx)));
  return true;
}

inline double MidAngle(double a, double b) { return NormAngle(a + NormAngle(b - a) * 0.5); }

// The Bézier segment of a circular arc, from its end back to its start: end
// point, its control point, the start's control point, start point. A sweep of
// 0 gives four copies of the start point.
inline void ArcToBezier(double start, double sweep, int32_t r, POINT c, POINT out[4]) {
  const double h = sweep * 0.5;
  int32_t length = 0;
  if (std::sin(h) != 0) {
    const int32_t t = Trunc32(std::cos(h) * r);
    const int32_t k = Trunc32((r - t) / std::sin(h));
    length = Trunc32(k * 4.0 / 3.0);
  }
  out[0] = PolarPoint(c, start + sweep, r);
  out[3] = PolarPoint(c, start, r);
  out[1] = PolarPoint(out[0], start + sweep - kPi / 2, length);
  out[2] = PolarPoint(out[3], start + kPi / 2, length);
}

}  // namespace filt
