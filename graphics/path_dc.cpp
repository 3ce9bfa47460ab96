// The path buffer's drawing operations and the flattening that reads a device context.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/gfxdebug.h"
#include "graphics/gfxmath.h"
#include "graphics/path.h"

void PathFill(HDC hDC) {
  if (PathCount() != 0) Polygon(hDC, PathPoints(), PathCount());
}

void PathOutline(HDC hDC) {
  if (PathCount() != 0) Polyline(hDC, PathPoints(), PathCount());
}

void PathMoveTo(HDC hDC, POINT p) {
  // The point is recorded whether or not a path is open; the next PathBegin drops what was
  // collected outside one.
  PathAddPoints(1, &p);
  MoveTo(hDC, p.x, p.y);
}

void PathLineTo(HDC hDC, POINT p) {
  PathAddPoints(1, &p);
  LineTo(hDC, p.x, p.y);
}

// While a path is open the points only join it and nothing is drawn. Otherwise the buffer serves
// as scratch space for one filled polygon; if the points are refused it stays empty and PathFill
// draws nothing.
void PathPolygon(HDC hDC, int count, const POINT* pts) {
  if (PathIsOpen()) {
    PathAddPoints(count, pts);
    return;
  }
  PathBegin();
  PathAddPoints(count, pts);
  PathEnd();
  PathFill(hDC);
}

namespace {

int ViewTolerance(const GfxView* view) {
  if (!view || (view->flags3 & GFX_VIEW_OUTPUT) || !view->hDC) {
    GfxTracePrintf("Default error factor: %d\r\n", BEZIER_DEFAULT_ERROR);
    return BEZIER_DEFAULT_ERROR;
  }
  return BezierErrorFactor(view->hDC);
}

}  // namespace

// Measures logical units per device pixel: a step of 10 pixels from the logical origin is
// converted back, and the longer axis is divided by 10. A span of 150 units gives 15; a span below
// 10 gives 0, the strictest tolerance.
int BezierErrorFactor(HDC hDC) {
  POINT p[2] = {{0, 0}, {0, 0}};
  LPtoDP(hDC, p, 1);
  p[1] = POINT{Int16Add(p[0].x, 10), Int16Add(p[0].y, 10)};
  DPtoLP(hDC, p, 2);
  const int dx = std::abs(int32_t{p[1].x} - p[0].x);
  const int dy = std::abs(int32_t{p[1].y} - p[0].y);
  const int factor = (dx > dy ? dx : dy) / 10 * BEZIER_FACTOR_MULTIPLIER;
  GfxTracePrintf("Computed error factor: %d\r\n", factor);
  return factor;
}

int BezierFlattenChain(const GfxView* view, int count, const POINT* pts) {
  if (!view || !pts || count < 3) return 0;
  const int tolerance = ViewTolerance(view);
  // A chain that opens the path itself also closes and draws it; inside an open path the points
  // are left to whoever opened it.
  const bool began = !PathIsOpen();
  if (began) PathBegin();
  const uint16_t before = PathCount();

  POINT start{0, 0};
  // With the output flag the start is the last collected point, or (0, 0) in an empty path; the
  // DC's current position is not consulted.
  if (view->flags3 & GFX_VIEW_OUTPUT) {
    if (PathCount() > 0) start = PathPoints()[PathCount() - 1];
  } else {
    const DWORD cp = GetCurrentPosition(view->hDC);
    start = POINT{static_cast<int16_t>(LOWORD(cp)), static_cast<int16_t>(HIWORD(cp))};
  }
  // Each segment takes three points and starts where the last one ended: 7 points make two
  // segments and the seventh is ignored.
  for (int i = 0; i + 2 < count; i += 3) {
    const POINT seg[4] = {start, pts[i], pts[i + 1], pts[i + 2]};
    BezierFlatten(seg, tolerance);
    start = pts[i + 2];
  }
  const int appended = PathCount() - before;
  if (began) {
    PathEnd();
    PathOutline(view->hDC);
  }
  return appended;
}

// Restarts the path buffer, so the points of an open path are lost. `out` needs room for 33
// points: up to 32 pieces, whose shared ends are stored once.
int BezierFlattenOne(const GfxView* view, POINT start, const POINT* three, POINT* out) {
  if (!three) return 0;
  const int tolerance = ViewTolerance(view);
  PathBegin();
  const POINT seg[4] = {start, three[0], three[1], three[2]};
  BezierFlatten(seg, tolerance);
  PathEnd();
  if (out) std::memcpy(out, PathPoints(), PathCount() * sizeof(POINT));
  return PathCount();
}

HRGN RoundRectOutline(const GfxView* view, const POINT* c, uint8_t code, int regionFlag) {
  if (!c) return 0;
  const int32_t s = code == 255 ? 31000 : int32_t{code} * 200;
  const bool upright = c[0].y == c[1].y;  // edge p0-p1 at angle 0 or pi
  if (upright && view && view->hDC) {
    HDC dc = view->hDC;
    if (regionFlag) {
      // The last two points span the corner size, so their difference in device units is free of
      // the mapping's origin.
      POINT d[4] = {c[0], c[2], {Int16Wrap(s), 0}, {0, 0}};
      LPtoDP(dc, d, 4);
      const int w = std::abs(int32_t{d[1].x} - d[0].x);
      const int h = std::abs(int32_t{d[1].y} - d[0].y);
      if (w <= 1 || h <= 1) return 0;
      const int size = std::abs(int32_t{d[2].x} - d[3].x);
      return CreateRoundRectRgn(d[0].x, d[0].y, d[1].x, d[1].y, size, size);
    }
    RoundRect(dc, c[0].x, c[0].y, c[2].x, c[2].y, s, s);
    return 0;
  }

  RoundRectCollect(c, code, ViewTolerance(view));
  HRGN rgn = 0;
  if (view && view->hDC) {
    if (regionFlag) {
      // Regions are in device units; converting a copy leaves the collected path in logical units.
      std::vector<POINT> dev(PathPoints(), PathPoints() + PathCount());
      if (!dev.empty()) {
        LPtoDP(view->hDC, dev.data(), static_cast<int>(dev.size()));
        rgn = CreatePolygonRgn(dev.data(), static_cast<int>(dev.size()), ALTERNATE);
      }
    } else {
      PathFill(view->hDC);
    }
  }
  PathEnd();
  return rgn;
}
