// The path buffer and the recursive flattening of Bézier segments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/gfxmath.h"
#include "graphics/path.h"

namespace {

struct PathState {
  POINT* points = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  int open = 0;
  int depth = 0;  // recursion depth of BezierFlatten
};
PathState g_path;

// Grows the buffer for n more points: to count + n + 10 when count + n reaches the
// capacity. The count is 16-bit for every reader, so the buffer never holds more
// than 65535 points; a request past that is refused.
bool PathGrow(uint32_t n) {
  if (!g_path.points) {
    g_path.points = static_cast<POINT*>(std::calloc(100, sizeof(POINT)));
    if (!g_path.points) return false;
    g_path.capacity = 100;
  }
  if (g_path.count + n > PATH_MAX_POINTS) return false;
  if (g_path.count + n >= g_path.capacity) {
    const uint32_t want = g_path.count + n + 10;
    auto* p = static_cast<POINT*>(std::realloc(g_path.points, want * sizeof(POINT)));
    if (!p) return false;
    std::memset(p + g_path.capacity, 0, (want - g_path.capacity) * sizeof(POINT));
    g_path.points = p;
    g_path.capacity = want;
  }
  return true;
}

void AppendOne(POINT p) {
  if (g_path.count > 0) {
    const POINT& last = g_path.points[g_path.count - 1];
    if (last.x == p.x && last.y == p.y) return;
  }
  g_path.points[g_path.count++] = p;
}

int16_t Mid(int16_t a, int16_t b) { return Int16Wrap(int32_t{a} + (int32_t{b} - a) / 2); }
POINT Mid(POINT a, POINT b) { return POINT{Mid(a.x, b.x), Mid(a.y, b.y)}; }

int ControlDistance(POINT s, POINT e, POINT q) {
  if (s.x == e.x) return std::abs(int32_t{q.x} - s.x);
  const double k = static_cast<double>(int32_t{s.y} - e.y) / (int32_t{s.x} - e.x);
  const double h = s.y + GfxTrunc(k * -s.x);
  return GfxTrunc(std::fabs(k * q.x - q.y + h) / std::sqrt(k * k + 1));
}

}  // namespace

void PathBegin() {
  g_path.count = 0;
  g_path.open = 1;
}

void PathEnd() { g_path.open = 0; }
int PathIsOpen() { return g_path.open; }
const POINT* PathPoints() { return g_path.points; }
uint16_t PathCount() { return static_cast<uint16_t>(g_path.count); }

int PathReserve(int count) {
  if (count < 0) count = 0;
  PathGrow(static_cast<uint32_t>(count));
  return g_path.points != nullptr;
}

int PathAddPoints(int count, const POINT* pts) {
  if (count < 0 || (count > 0 && !pts)) return 0;
  if (!PathGrow(static_cast<uint32_t>(count))) return 0;
  for (int i = 0; i < count; ++i) AppendOne(pts[i]);
  return 1;
}

void PathOffset(int16_t dx, int16_t dy) {
  for (uint32_t i = 0; i < g_path.count; ++i) {
    g_path.points[i].x = Int16Add(g_path.points[i].x, dx);
    g_path.points[i].y = Int16Add(g_path.points[i].y, dy);
  }
}

// A control point near the chord's line but beyond one of its ends makes the curve run
// past that end (or loop back), which the chord cannot show: such a point is measured
// along the chord as well. A closed segment (start = end) measures its controls from
// the start point.
bool BeyondChord(POINT s, POINT e, POINT q, int tolerance) {
  const double dx = int32_t{e.x} - s.x;
  const double dy = int32_t{e.y} - s.y;
  const double len2 = dx * dx + dy * dy;
  const double qx = int32_t{q.x} - s.x;
  const double qy = int32_t{q.y} - s.y;
  if (len2 == 0) return std::fabs(qx) > tolerance || std::fabs(qy) > tolerance;
  const double along = qx * dx + qy * dy;
  const double slack = tolerance * std::sqrt(len2);
  return along < -slack || along > len2 + slack;
}

int BezierIsFlat(const POINT* p, int tolerance) {
  if (BeyondChord(p[0], p[3], p[1], tolerance) || BeyondChord(p[0], p[3], p[2], tolerance)) return 0;
  return ControlDistance(p[0], p[3], p[1]) <= tolerance && ControlDistance(p[0], p[3], p[2]) <= tolerance;
}

int BezierDepth() { return g_path.depth; }

void BezierFlatten(const POINT* p, int tolerance) {
  const bool sameX = p[0].x == p[1].x && p[1].x == p[2].x && p[2].x == p[3].x;
  const bool sameY = p[0].y == p[1].y && p[1].y == p[2].y && p[2].y == p[3].y;
  if (g_path.depth < BEZIER_MAX_DEPTH && !sameX && !sameY && !BezierIsFlat(p, tolerance)) {
    const POINT q1 = Mid(p[0], p[1]);
    const POINT m = Mid(p[1], p[2]);
    const POINT r2 = Mid(p[2], p[3]);
    const POINT q2 = Mid(q1, m);
    const POINT r1 = Mid(m, r2);
    const POINT k = Mid(q2, r1);
    const POINT left[4] = {p[0], q1, q2, k};
    const POINT right[4] = {k, r1, r2, p[3]};
    ++g_path.depth;
    BezierFlatten(left, tolerance);
    BezierFlatten(right, tolerance);
    --g_path.depth;
    return;
  }
  const POINT ends[2] = {p[0], p[3]};
  PathAddPoints(2, ends);
}

namespace {

int32_t EdgeLength(POINT a, POINT b) {
  const double dx = int32_t{b.x} - a.x;
  const double dy = int32_t{b.y} - a.y;
  return GfxTrunc(std::lround(std::sqrt(dx * dx + dy * dy)));
}

// The point at distance d from c toward p, rounded to whole units.
POINT Toward(POINT c, POINT p, int32_t d, int32_t len) {
  if (len == 0) return c;
  const double t = static_cast<double>(d) / len;
  return POINT{Int16Wrap(int32_t{c.x} + static_cast<int32_t>(std::lround((int32_t{p.x} - c.x) * t))),
               Int16Wrap(int32_t{c.y} + static_cast<int32_t>(std::lround((int32_t{p.y} - c.y) * t)))};
}

}  // namespace

void RoundRectCollect(const POINT* c, uint8_t code, int tolerance) {
  const int32_t s = code == 255 ? 31000 : int32_t{code} * 200;
  PathBegin();
  static constexpr int kOrder[4] = {3, 0, 1, 2};
  for (int idx : kOrder) {
    const POINT corner = c[idx];
    const POINT prev = c[(idx + 3) % 4];
    const POINT next = c[(idx + 1) % 4];
    const int32_t lenIn = EdgeLength(corner, prev);
    const int32_t lenOut = EdgeLength(corner, next);
    const POINT a = Toward(corner, prev, std::min(s, lenIn), lenIn);
    const POINT b = Toward(corner, next, std::min(s, lenOut), lenOut);
    const POINT ma = Mid(corner, a);
    const POINT mb = Mid(corner, b);
    const POINT curve[4] = {ma, Mid(ma, corner), Mid(mb, corner), mb};
    BezierFlatten(curve, tolerance);
  }
}
