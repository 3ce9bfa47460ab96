// Keeping a printer sheet as shapes: paths, the clip list, the images copied from
// the page raster for calls that are not kept as shapes.
#include "gdi/sheet.h"

#include <algorithm>
#include <cmath>

#include "gdi/gdi_internal.h"

namespace plat::gdi {

// Builds paths and records a printer page as an ordered list of drawing operations. A drawing call
// opens a SheetScope, which first turns earlier raster changes into images and then silences
// Changed while the call hands its paths to SheetFill or SheetStroke. Those store the path in
// raster pixels with an index into the shared clip list. Calls not kept as shapes reach the list
// through Changed and Flush instead. Order matters throughout, because later operations lie over
// earlier ones.
void SheetPath::MoveTo(double x, double y) {
  ops.push_back(OpMove);
  xy.insert(xy.end(), {x, y});
}
void SheetPath::LineTo(double x, double y) {
  ops.push_back(OpLine);
  xy.insert(xy.end(), {x, y});
}
void SheetPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  ops.push_back(OpCurve);
  xy.insert(xy.end(), {x1, y1, x2, y2, x3, y3});
}
void SheetPath::Close() { ops.push_back(OpClose); }

void SheetPath::Rect(double l, double t, double r, double b) {
  MoveTo(l, t);
  LineTo(r, t);
  LineTo(r, b);
  LineTo(l, b);
  Close();
}

void SheetPath::EllipseArc(double l, double t, double r, double b, double a0, double sweep, bool moveFirst) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // Angles count counter-clockwise with y up, so a point is (cx + rx cos a, cy - ry sin a).
  auto at = [&](double u, double v, double& x, double& y) {
    x = cx + rx * u;
    y = cy - ry * v;
  };
  // At most a quarter turn per curve. The small subtraction stops rounding from adding a piece: a
  // full turn gives 4, not 5. A zero sweep still gives one piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Handle length for a unit circle, about 0.5523 for a quarter turn. It turns negative with the
  // sweep, so clockwise arcs need no separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double x, y;
  at(std::cos(a0), std::sin(a0), x, y);
  if (moveFirst)
    MoveTo(x, y);
  else
    LineTo(x, y);
  for (int i = 0; i < pieces; ++i) {
    const double t1 = a0 + step * i, t2 = t1 + step;
    const double c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2);
    double x1, y1, x2, y2, x3, y3;
    // Each handle lies along the tangent (-sin, cos): forward from the start point, backward from
    // the end point.
    at(c1 - k * s1, s1 + k * c1, x1, y1);
    at(c2 + k * s2, s2 - k * c2, x2, y2);
    at(c2, s2, x3, y3);
    CurveTo(x1, y1, x2, y2, x3, y3);
  }
}

void SheetPath::Ellipse(double l, double t, double r, double b) {
  EllipseArc(l, t, r, b, 0, 2 * M_PI, true);
  Close();
}

// cw and ch are full corner ellipse sizes, so cw = 20 rounds with a radius of 10. Sizes are capped
// at the box; a box with r < l makes cw negative and so falls back to Rect.
void SheetPath::RoundRect(double l, double t, double r, double b, double cw, double ch) {
  cw = std::min(std::abs(cw), r - l);
  ch = std::min(std::abs(ch), b - t);
  if (cw < 2 || ch < 2) {
    Rect(l, t, r, b);
    return;
  }
  // Corners are quarter ellipses of the corner size, joined by the straight sides.
  EllipseArc(r - cw, t, r, t + ch, 0, M_PI / 2, true);
  // Without a move, the arc begins with a line from the previous corner's end, which draws the
  // straight side.
  EllipseArc(l, t, l + cw, t + ch, M_PI / 2, M_PI / 2, false);
  EllipseArc(l, b - ch, l + cw, b, M_PI, M_PI / 2, false);
  EllipseArc(r - cw, b - ch, r, b, 3 * M_PI / 2, M_PI / 2, false);
  Close();
}

namespace {

IRect Union(const IRect& a, const IRect& b) {
  return IRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}
bool Touch(const IRect& a, const IRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void Sheet::Changed(const IRect& r) {
  if (quiet > 0 || r.Empty())
    return;
  IRect grown = r;
  // Rectangles that touch become one; a long list becomes its bounding box, which
  // is still right (the raster holds everything drawn so far) and stays cheap.
  for (size_t i = 0; i < dirty.size();) {
    if (Touch(dirty[i], grown)) {
      grown = Union(dirty[i], grown);
      dirty.erase(dirty.begin() + static_cast<long>(i));
      // The grown rectangle may now touch entries already passed, so the scan restarts. Shared
      // edges count: 0..10 and 10..20 merge into 0..20.
      i = 0;
      continue;
    }
    ++i;
  }
  dirty.push_back(grown);
  if (dirty.size() > 64) {
    IRect all = dirty.front();
    for (const IRect& d : dirty)
      all = Union(all, d);
    dirty.assign(1, all);
  }
}

// Reads the raster as it is now, so it has to run before a kept shape draws over the pending
// pixels.
void Sheet::Flush() {
  if (dirty.empty() || !raster)
    return;
  std::vector<IRect> pending;
  pending.swap(dirty);
  for (IRect r : pending) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, raster->width);
    r.bottom = std::min(r.bottom, raster->height);
    if (r.Empty())
      continue;
    SheetOp op;
    op.kind = SheetOp::Image;
    // No clip entry applies: the pixels were already clipped when drawn. Code indexing clips must
    // check for -1.
    op.clip = -1;
    op.at = r;
    const int w = r.right - r.left;
    op.pixels.resize(static_cast<size_t>(w) * (r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* row = RowOf(*raster, y) + r.left;
      std::copy(row, row + w, op.pixels.begin() + static_cast<long>(static_cast<size_t>(y - r.top) * w));
    }
    ops.push_back(std::move(op));
  }
}

void Sheet::Clear() {
  // Operations hold indexes into clips, so both lists are emptied together.
  clips.clear();
  ops.clear();
  dirty.clear();
  quiet = 0;
}

bool Sheet::AnyImage() const {
  return !dirty.empty() || std::any_of(ops.begin(), ops.end(), [](const SheetOp& o) { return o.kind == SheetOp::Image; });
}

Sheet* SheetOf(DC& dc) {
  if (dc.kind != DCKind::Printer || !dc.printer || dc.invalid)
    return nullptr;
  return dc.printer->Kept();
}

SheetScope::SheetScope(DC& dc, bool keep) : m_sheet(keep ? SheetOf(dc) : nullptr) {
  if (!m_sheet)
    return;
  // Flushing first puts older pixels beneath the coming shape and keeps that shape out of the
  // copied image.
  m_sheet->Flush();
  // A counter rather than a flag, so nested scopes stay quiet until the outermost ends.
  ++m_sheet->quiet;
}

SheetScope::~SheetScope() {
  if (m_sheet)
    --m_sheet->quiet;
}

// An empty rectangle list means nothing shows. Only the last entry is compared, so runs of calls
// under one clip share an index, while returning to an older clip appends it again.
int SheetClip(DC& dc, Sheet& s, const IRect* extra) {
  std::vector<IRect> rects;
  IRect one;
  if (!extra && EffectiveClipRect(dc, one)) {
    if (!one.Empty())
      rects.push_back(one);
  } else {
    const Region& clip = EffectiveClip(dc);
    if (extra) {
      IRect e{extra->left + dc.orgX, extra->top + dc.orgY, extra->right + dc.orgX, extra->bottom + dc.orgY};
      rects = clip.Intersect(e).Rects();
    } else {
      rects = clip.Rects();
    }
  }
  if (!s.clips.empty() && s.clips.back() == rects)
    return static_cast<int>(s.clips.size()) - 1;
  s.clips.push_back(std::move(rects));
  return static_cast<int>(s.clips.size()) - 1;
}

SheetPaint SheetPaintOf(const Source& src) {
  SheetPaint p;
  p.pattern = src.patterned;
  p.solid = src.solid & 0xFFFFFF;
  if (src.patterned) {
    for (int i = 0; i < 64; ++i) {
      p.cell[i] = src.cell[i] & 0xFFFFFF;
      // cellTransparent counts only when anyTransparent is set; otherwise every cell paints.
      p.gap[i] = src.anyTransparent && src.cellTransparent[i];
    }
    p.anyGap = src.anyTransparent;
    // Copied unshifted: SheetFill moves the path by the DC origin but leaves the pattern origin
    // alone.
    p.orgX = src.orgX;
    p.orgY = src.orgY;
  }
  return p;
}

void SheetFill(DC& dc, Sheet& s, SheetPath&& path, const SheetPaint& paint, bool evenOdd, const IRect* extraClip) {
  if (path.Empty())
    return;
  SheetOp op;
  op.kind = SheetOp::Fill;
  op.clip = SheetClip(dc, s, extraClip);
  if (s.clips[static_cast<size_t>(op.clip)].empty())
    return;  // nothing shows
  // Device units of the DC to raster pixels.
  if (dc.orgX || dc.orgY)
    for (size_t i = 0; i < path.xy.size(); i += 2) {
      // Points are stored as x, y pairs for every operation, curve handles included, so one loop
      // shifts them all. SheetClip has already applied the origin to the extra clip.
      path.xy[i] += dc.orgX;
      path.xy[i + 1] += dc.orgY;
    }
  op.path = std::move(path);
  op.paint = paint;
  op.evenOdd = evenOdd;
  s.ops.push_back(std::move(op));
}

void SheetStroke(DC& dc, Sheet& s, SheetPath&& path, uint32_t color, double width, const std::vector<double>& dash,
                 double dashOffset, bool round) {
  if (path.Empty())
    return;
  SheetOp op;
  op.kind = SheetOp::Stroke;
  op.clip = SheetClip(dc, s);
  if (s.clips[static_cast<size_t>(op.clip)].empty())
    return;
  if (dc.orgX || dc.orgY)
    for (size_t i = 0; i < path.xy.size(); i += 2) {
      path.xy[i] += dc.orgX;
      path.xy[i + 1] += dc.orgY;
    }
  op.path = std::move(path);
  // Strokes use only the solid colour; the paint's pattern fields keep their defaults.
  op.paint.solid = color & 0xFFFFFF;
  op.width = width;
  op.dash = dash;
  op.dashOffset = dashOffset;
  op.round = round;
  s.ops.push_back(std::move(op));
}

}  // namespace plat::gdi
