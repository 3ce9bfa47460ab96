// The geometry, stepping, colour and arc routines that need no device context.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics/gfxmath.h"
#include "graphics/sysutils.h"

namespace {

// Works on plain numbers without GDI calls: stepping, colour matching, rectangle tests, unit
// conversion and arc fitting. SysStepInit must fill a step record before SysStepNext advances the
// caller's value and error. Rectangles are y-up, with top not below bottom, except in
// SysRectsIntersectDown. The one piece of shared state is the display resolution, which both
// tenth-millimetre conversions read.
struct SysUtilsState {
  int16_t logPixelsX = 96;
  int16_t logPixelsY = 96;
};
SysUtilsState g_sys;

}  // namespace

void SysStepInit(int32_t start, int32_t end, int32_t n, SysStep* step, int32_t* value, int32_t* error) {
  // Keeps the divisions below defined; the whole change then happens in a single step.
  if (n <= 0) n = 1;
  const int64_t d = int64_t{end} - start;
  const int64_t q = d / n;
  const int64_t r = d % n;
  int64_t err = 0;
  step->total = Int32Wrap(d);
  step->base = Int32Wrap(q);
  if (d >= 0) {
    step->incBase = Int32Wrap(2 * r);
    err = 2 * r - n;
    step->incLong = Int32Wrap(err - n);
    step->longStep = Int32Wrap(q + 1);
  } else {
    step->incBase = Int32Wrap(-2 * r);
    // The extra -1 makes a tie take the base step first. Rising from 0 to 10 in 4 steps visits 3,
    // 5, 8, 10; falling from 10 to 0 visits 8, 5, 3, 0, the same values in reverse.
    err = -2 * r - n - 1;
    step->incLong = Int32Wrap(-2 * r - 2 * int64_t{n});
    step->longStep = Int32Wrap(q - 1);
  }
  *value = start;
  *error = Int32Wrap(err);
}

// Over n calls, as many steps are long as the division left remainder, so the last call lands on
// the end value.
void SysStepNext(int32_t* value, int32_t* error, const SysStep* step) {
  if (*error < 0) {
    *value = Int32Add(*value, step->base);
    *error = Int32Add(*error, step->incBase);
  } else {
    *value = Int32Add(*value, step->longStep);
    *error = Int32Add(*error, step->incLong);
  }
}

int32_t SysNearestColorIndex(const uint32_t* table, int count, uint32_t rgb) {
  if ((rgb & 0xFF000000u) != 0 || !table) return 0;
  int32_t best = 0;
  // Distance is the largest channel difference, and only one below 255 can replace index 0. Ties
  // keep the lower index.
  int32_t bestDistance = 255;
  for (int i = 0; i < count; ++i) {
    const uint32_t e = table[i];
    if (e == rgb) return i;
    const int32_t dr = std::abs(int32_t(e & 0xFF) - int32_t(rgb & 0xFF));
    const int32_t dg = std::abs(int32_t((e >> 8) & 0xFF) - int32_t((rgb >> 8) & 0xFF));
    // Blue is taken as the entry's whole upper word, so a flagged entry is far away.
    const int32_t db = std::abs(int32_t(e >> 16) - int32_t(rgb >> 16));
    int32_t d = dr > dg ? dr : dg;
    if (db > d) d = db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void SysNormalizeRect(RECT* rc) {
  if (!rc) return;
  if (rc->top < rc->bottom) std::swap(rc->top, rc->bottom);
  if (rc->right < rc->left) std::swap(rc->left, rc->right);
}

void SysUnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return;
  // Built in a local so that out may be the same rectangle as a or b.
  RECT u;
  u.left = std::min(a->left, b->left);
  u.bottom = std::min(a->bottom, b->bottom);
  u.right = std::max(a->right, b->right);
  u.top = std::max(a->top, b->top);
  *out = u;
}

int SysRectsIntersect(const RECT* a, const RECT* b) {
  // The comparisons are strict, so rectangles that merely share an edge count as intersecting.
  return !(a->top < b->bottom || b->top < a->bottom || b->right < a->left || a->right < b->left);
}

int SysRectsIntersectDown(const RECT* a, const RECT* b) {
  return !(b->bottom < a->top || a->bottom < b->top || b->right < a->left || a->right < b->left);
}

int SysPointInRect(const RECT* rc, POINT p) {
  return rc->left <= p.x && p.x <= rc->right && rc->bottom <= p.y && p.y <= rc->top;
}

void SysPointsBBox(const POINT* pts, int count, RECT* out) {
  // Starts inside out so that the first point sets the edges; with no points the caller receives
  // this inverted rectangle.
  RECT r{32767, -32767, -32767, 32767};
  for (int i = 0; pts && i < count; ++i) {
    r.left = std::min(r.left, pts[i].x);
    r.right = std::max(r.right, pts[i].x);
    r.bottom = std::min(r.bottom, pts[i].y);
    r.top = std::max(r.top, pts[i].y);
  }
  *out = r;
}

void SysSetDisplayResolution(int16_t logPixelsX, int16_t logPixelsY) {
  // Zero or negative values keep the earlier setting, so the conversions never divide by zero.
  if (logPixelsX > 0) g_sys.logPixelsX = logPixelsX;
  if (logPixelsY > 0) g_sys.logPixelsY = logPixelsY;
}

void SysDeviceToTenthMM(int count, POINT* pts) {
  for (int i = 0; pts && i < count; ++i) {
    // Multiplying before dividing keeps the fraction: at 96 per inch, 48 pixels give 12192 / 96 =
    // 127.
    pts[i].x = Int16Wrap(Int32Div(int32_t{pts[i].x} * 254, g_sys.logPixelsX));
    pts[i].y = Int16Wrap(Int32Div(int32_t{pts[i].y} * 254, g_sys.logPixelsY));
  }
}

void SysTenthMMToDevice(int count, POINT* pts) {
  for (int i = 0; pts && i < count; ++i) {
    pts[i].x = Int16Wrap(int32_t{pts[i].x} * g_sys.logPixelsX / 254);
    pts[i].y = Int16Wrap(int32_t{pts[i].y} * g_sys.logPixelsY / 254);
  }
}

namespace {

POINT CirclePoint(POINT from, double r, double t) {
  return POINT{Int16Wrap(int32_t{from.x} + GfxTrunc(r * std::cos(t))),
               Int16Wrap(int32_t{from.y} + GfxTrunc(r * std::sin(t)))};
}

// One segment from angle a to a + b on the circle of radius rx, written from its end
// (a + b) back to its start (a), then squeezed to the ellipse along y.
bool ArcSegment(POINT m, int16_t rx, int16_t ry, double a, double b, POINT* out) {
  const double h = b / 2;
  const double sh = std::sin(h);
  if (sh == 0.0) return false;
  // Length of the control arms, 4/3 * rx * (1 - cos h) / sin h, truncated at each stage. For rx
  // 100 and a quarter turn: 100 - 70 = 30, then 42, then 56.
  const double f = GfxTrunc(GfxTrunc((rx - GfxTrunc(rx * std::cos(h))) / sh) * 4.0 / 3.0);
  out[0] = CirclePoint(m, rx, a + b);
  out[3] = CirclePoint(m, rx, a);
  // Both arms lie along the circle's tangents and point into the arc.
  out[1] = CirclePoint(out[0], f, a + b - GfxPi / 2);
  out[2] = CirclePoint(out[3], f, a + GfxPi / 2);
  for (int i = 0; i < 4; ++i)
    out[i].y = Int16Wrap(GfxTrunc(static_cast<double>(int32_t{out[i].y} - m.y) * ry / rx + m.y));
  return true;
}

}  // namespace

int SysArcToBezier(POINT centre, int16_t rx, int16_t ry, double start, double sweep, POINT* out) {
  if (!out || std::fabs(sweep) <= 0.00872664626 || rx == 0) return 0;
  if (!std::isfinite(start) || !std::isfinite(sweep)) return 0;
  const double twoPi = 2 * GfxPi;
  // fmod keeps the normalisation bounded for huge angles; the result is the same as
  // adding or subtracting 2 pi repeatedly.
  start = std::fmod(start, twoPi);
  if (start < 0) start += twoPi;
  // Adding 2 pi to a tiny negative angle can round to exactly 2 pi.
  if (start >= twoPi) start -= twoPi;
  sweep = std::fmod(sweep, twoPi);
  // A full turn, which fmod reduced to 0, becomes 2 pi again, and a negative sweep becomes its
  // positive complement: -pi/2 turns into 3 pi/2.
  if (sweep <= 0) sweep += twoPi;
  if (sweep > twoPi) sweep -= twoPi;

  if (sweep > GfxPi) {
    const double half = sweep / 2;
    if (!ArcSegment(centre, rx, ry, start + half, half, out)) return 0;
    // The later half comes first because segments run from end to start; this one begins by
    // rewriting the shared point out[3].
    if (!ArcSegment(centre, rx, ry, start, half, out + 3)) return 0;
    return 7;
  }
  return ArcSegment(centre, rx, ry, start, sweep, out) ? 4 : 0;
}
