// Import geometry.
#include "files/filters/impgeom.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }
// The difference wraps at 16 bits: 30000 less -30000 is 60000, which becomes -5536.
int16_t Diff16(int32_t a, int32_t b) { return Low16(a - b); }

// NaN and values beyond 32 bits give 0, since casting them would be undefined.
int16_t Trunc16(double v) {
  // Truncation toward zero, keeping the low 16 bits of what a 32-bit value holds.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return Low16(static_cast<int32_t>(v));
}

}  // namespace

// Multiplies before dividing so no fraction is lost early: 50 in a source of 200 lands at 250 in a
// target of 1000. An empty source leaves the points as they are.
void MapPoints(int16_t count, POINT* points, const RECT* s, const RECT* t) {
  if (points == nullptr || s == nullptr || t == nullptr || count <= 0) return;
  const int16_t sw = Diff16(s->right, s->left), sh = Diff16(s->top, s->bottom);
  if (sw == 0 || sh == 0) return;
  const int16_t tw = Diff16(t->right, t->left), th = Diff16(t->top, t->bottom);
  for (int16_t i = 0; i < count; ++i) {
    POINT& p = points[i];
    const int32_t x = int32_t{Diff16(p.x, s->left)} * tw / sw;
    const int32_t y = int32_t{Diff16(p.y, s->bottom)} * th / sh;
    p.x = Low16(t->left + x);
    p.y = Low16(t->bottom + y);
  }
}

// Maps the origin and the size as two points and takes their distance, so offsets cancel and a
// mirrored target still gives positive sizes.
void MapExtent(SIZE* size, const RECT* source, const RECT* target) {
  if (size == nullptr) return;
  POINT p[2] = {{0, 0}, {static_cast<int16_t>(size->cx), static_cast<int16_t>(size->cy)}};
  MapPoints(2, p, source, target);
  size->cx = std::abs(p[1].x - p[0].x);
  size->cy = std::abs(p[1].y - p[0].y);
}

void AngleBetween(const POINT* centre, const POINT* p1, const POINT* p2, double* out) {
  const int32_t ux = Diff16(p1->x, centre->x), uy = Diff16(p1->y, centre->y);
  const int32_t wx = Diff16(p2->x, centre->x), wy = Diff16(p2->y, centre->y);
  const double dot = double(ux) * wx + double(uy) * wy;
  const double lengths = (double(ux) * ux + double(uy) * uy) * (double(wx) * wx + double(wy) * wy);
  if (lengths <= 0) {
    *out = 0;
    return;
  }
  double c = dot / std::sqrt(lengths);
  // Rounding can push the cosine just past 1, where acos gives NaN.
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  double a = std::acos(c);
  // The cross product gives the sign: from (1, 0) to (0, 1) is plus a quarter turn.
  if (double(wy) * ux - double(uy) * wx < 0) a = -a;
  *out = a;
}

void PolarPoint(const POINT* origin, double angle, int32_t length, POINT* out) {
  out->x = Low16(origin->x + Trunc16(std::cos(angle) * length));
  out->y = Low16(origin->y + Trunc16(std::sin(angle) * length));
}

void PolarPointU(const POINT* origin, double angle, uint16_t length, POINT* out) {
  PolarPoint(origin, angle, int32_t{length}, out);
}

double* NormAngle(double angle, double* out) {
  double r = std::fmod(angle, 2 * kPi);
  if (r < 0) r += 2 * kPi;
  // Adding a full turn to a tiny negative remainder can round to the full turn itself. NaN also
  // ends here as 0.
  if (!(r < 2 * kPi)) r = 0;
  *out = r;
  return out;
}

// The zero vector has no angle: the answer is 0 and the output stays untouched.
int16_t PointAngle(const POINT* v, double* out) {
  if (v->x == 0 && v->y == 0) return 0;
  NormAngle(std::atan2(double(v->y), double(v->x)), out);
  return 1;
}

// Halfway counter-clockwise from a to b: 350 and 10 degrees give 0, not 180.
double* MidAngle(double a, double b, double* out) {
  double d;
  NormAngle(b - a, &d);
  return NormAngle(a + d * 0.5, out);
}

void ArcToBezier(double start, double sweep, int32_t r, const POINT* centre, POINT out[4]) {
  PolarPoint(centre, start + sweep, r, &out[0]);
  PolarPoint(centre, start, r, &out[3]);
  const double h = sweep * 0.5;
  const double s = std::sin(h);
  // A zero sweep would divide by zero below.
  if (s == 0) {
    out[1] = out[0];
    out[2] = out[3];
    return;
  }
  const int32_t t = static_cast<int32_t>(std::cos(h) * r);
  const int32_t k = static_cast<int32_t>((r - t) / s);
  // Control length: a quarter circle of radius 1000 gives 552. A negative sweep makes it negative,
  // which turns both controls round.
  const int32_t l = static_cast<int32_t>(k * 4.0 / 3.0);
  PolarPoint(&out[0], start + sweep - kPi / 2, l, &out[1]);
  PolarPoint(&out[3], start + kPi / 2, l, &out[2]);
}
