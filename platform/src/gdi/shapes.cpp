// Lines and shapes with the period's pixel rules, rasterised by our own code so that
// every call hits exactly the same pixels (XOR drawing undoes itself):
// - boxes cover l <= x < r, t <= y < b in device space after mapping and normalising;
// - thin lines are Bresenham lines without their end pixel; one call never paints a
//   pixel twice (each stroke is collected into a region first);
// - fills sample pixel centres (even-odd for ALTERNATE, non-zero for WINDING);
// - arcs run counter-clockwise as seen on the output from the start ray to the end ray.
#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <functional>
#include <iterator>
#include <string>

#include "core/core.h"
#include "gdi/gdi_internal.h"
#include "gdi/sheet.h"

namespace plat::gdi {

namespace {

using Pt = std::pair<int, int>;

Region RegionFromPixels(std::vector<Pt> px) {
  if (px.empty())
    return {};
  std::sort(px.begin(), px.end(), [](const Pt& a, const Pt& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  int top = px.front().second, bottom = px.back().second;
  if (static_cast<int64_t>(bottom) - top > 4 * static_cast<int64_t>(px.size()) + 1024) {
    // A few pixels far apart (a line end far outside the view): runs as rectangles, not a row for every y.
    std::vector<IRect> runs;
    for (const Pt& p : px) {
      if (!runs.empty() && runs.back().top == p.second && runs.back().right >= p.first) {
        runs.back().right = std::max(runs.back().right, p.first + 1);
        continue;
      }
      runs.push_back(IRect{p.first, p.second, p.first + 1, p.second + 1});
    }
    return Region::FromRects(runs);
  }
  std::vector<std::vector<int>> rows(bottom - top + 1);
  for (const Pt& p : px) {
    auto& r = rows[p.second - top];
    if (!r.empty() && r.back() > p.first)
      continue;  // the same pixel again
    if (!r.empty() && r.back() == p.first) {
      r.back() = p.first + 1;
      continue;
    }
    r.push_back(p.first);
    r.push_back(p.first + 1);
  }
  return Region::FromRows(top, rows);
}

// The area worth rasterising (device units of the DC): the clip box with a margin, so
// that huge mapped coordinates never make huge pixel sets. Shapes are cut to it.
struct LimitState {
  bool on = false;
  IRect r;
};
LimitState g_limit;

struct LimitScope {
  LimitState saved;
  explicit LimitScope(DC& dc) : saved(g_limit) {
    const IRect b = EffectiveClip(dc).Box();
    g_limit.on = true;
    g_limit.r = IRect{b.left - dc.orgX - 2, b.top - dc.orgY - 2, b.right - dc.orgX + 2, b.bottom - dc.orgY + 2};
  }
  ~LimitScope() { g_limit = saved; }
};

// A thin line from a to b without b. Pixel i along the major axis sits at the minor
// coordinate rounded from the exact line (halves up), a closed form, so any stretch of
// the line can be produced alone and every call hits the same pixels.
void LinePixels(int x0, int y0, int x1, int y1, std::vector<Pt>& out) {
  long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
  long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool xMajor = adx >= ady;
  long long n = xMajor ? adx : ady, m = xMajor ? ady : adx;
  if (n == 0)
    return;
  long long first = 0, last = n - 1;
  if (g_limit.on) {
    // keep the major-axis range that lies inside the limit
    int lo = xMajor ? g_limit.r.left : g_limit.r.top, hi = xMajor ? g_limit.r.right : g_limit.r.bottom;
    int start = xMajor ? x0 : y0, dir = xMajor ? sx : sy;
    long long a = dir > 0 ? lo - start : start - (hi - 1), b = dir > 0 ? (hi - 1) - start : start - lo;
    first = std::max(first, a);
    last = std::min(last, b);
  }
  // minor = floor((2im + n) / 2n), kept incrementally: it grows by at most one a step.
  if (first > last)
    return;
  const long long twoN = 2 * n;
  long long num = 2 * first * m + n;
  long long minor = num / twoN;
  long long rest = num - minor * twoN;
  for (long long i = first; i <= last; ++i, rest += 2 * m) {
    if (rest >= twoN) {
      rest -= twoN;
      ++minor;
    }
    int x = static_cast<int>(xMajor ? x0 + sx * i : x0 + sx * minor);
    int y = static_cast<int>(xMajor ? y0 + sy * minor : y0 + sy * i);
    if (g_limit.on && (y < g_limit.r.top || y >= g_limit.r.bottom || x < g_limit.r.left || x >= g_limit.r.right))
      continue;
    out.emplace_back(x, y);
  }
}

// The scan-line fill's tables (defined with the polygon fill below).
struct ScanTables;
ScanTables& Scan();
std::pair<int, int> ScanPolygon(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode, int scale);

// ---- Shapes as rows of spans ------------------------------------------------------------
// Closed shapes and wide strokes are scan converted row by row into spans and painted
// straight from them: no region is built and nothing is allocated per shape. The
// region makers below use the same rows, so a region and a drawn shape always cover
// the same pixels.

// One row of a shape: sorted, disjoint spans x0 <= x < x1 that do not touch.
struct RowSpans {
  static constexpr int kMax = 24;  // the shapes here make at most a handful per row
  int n = 0;
  int x[2 * kMax];
  void Clear() { n = 0; }
  bool operator==(const RowSpans& o) const {
    return n == o.n && std::equal(x, x + 2 * n, o.x);
  }
  // Adds a span starting at or after every span already held (touching ones merge).
  void Push(int a, int b) {
    if (b <= a)
      return;
    if (n > 0 && x[2 * n - 1] >= a) {
      x[2 * n - 1] = std::max(x[2 * n - 1], b);
      return;
    }
    if (n < kMax) {
      x[2 * n] = a;
      x[2 * n + 1] = b;
      ++n;
    }
  }
};

void RowOr(const RowSpans& a, const RowSpans& b, RowSpans& out) {
  out.Clear();
  int i = 0, j = 0;
  while (i < a.n || j < b.n) {
    if (j >= b.n || (i < a.n && a.x[2 * i] <= b.x[2 * j])) {
      out.Push(a.x[2 * i], a.x[2 * i + 1]);
      ++i;
    } else {
      out.Push(b.x[2 * j], b.x[2 * j + 1]);
      ++j;
    }
  }
}

void RowAnd(const RowSpans& a, const RowSpans& b, RowSpans& out) {
  out.Clear();
  int i = 0, j = 0;
  while (i < a.n && j < b.n) {
    const int lo = std::max(a.x[2 * i], b.x[2 * j]), hi = std::min(a.x[2 * i + 1], b.x[2 * j + 1]);
    if (lo < hi)
      out.Push(lo, hi);
    if (a.x[2 * i + 1] < b.x[2 * j + 1])
      ++i;
    else
      ++j;
  }
}

void RowDiff(const RowSpans& a, const RowSpans& b, RowSpans& out) {
  out.Clear();
  int j = 0;
  for (int i = 0; i < a.n; ++i) {
    int lo = a.x[2 * i];
    const int hi = a.x[2 * i + 1];
    while (j < b.n && b.x[2 * j + 1] <= lo)
      ++j;
    for (int k = j; k < b.n && b.x[2 * k] < hi; ++k) {
      if (b.x[2 * k] > lo)
        out.Push(lo, b.x[2 * k]);
      lo = std::max(lo, b.x[2 * k + 1]);
      if (lo >= hi)
        break;
    }
    if (lo < hi)
      out.Push(lo, hi);
  }
}

// Every span narrowed by one pixel at both ends (spans of two pixels or less vanish).
void RowNarrow(const RowSpans& a, RowSpans& out) {
  out.Clear();
  for (int i = 0; i < a.n; ++i)
    if (static_cast<int64_t>(a.x[2 * i + 1]) - a.x[2 * i] > 2)
      out.Push(a.x[2 * i] + 1, a.x[2 * i + 1] - 1);
}

// The one-pixel rim of a shape's row: its pixels with a 4-neighbour outside the shape,
// from the rows above and below (t1, t2, inside: working rows).
void Rim(const RowSpans& prev, const RowSpans& cur, const RowSpans& next, RowSpans& rim, RowSpans& t1, RowSpans& t2,
         RowSpans& inside) {
  if (prev.n <= 1 && cur.n <= 1 && next.n <= 1) {
    // Rows of one span each (the convex shapes): the row less the part of it narrowed
    // by a pixel at both ends that the rows above and below also cover.
    rim.Clear();
    if (cur.n == 0)
      return;
    const int c0 = cur.x[0], c1 = cur.x[1];
    if (prev.n && next.n && static_cast<int64_t>(c1) - c0 > 2) {
      const int s0 = std::max({c0 + 1, prev.x[0], next.x[0]}), s1 = std::min({c1 - 1, prev.x[1], next.x[1]});
      if (s0 < s1) {
        rim.Push(c0, s0);
        rim.Push(s1, c1);
        return;
      }
    }
    rim.Push(c0, c1);
    return;
  }
  RowNarrow(cur, t1);
  RowAnd(t1, prev, t2);
  RowAnd(t2, next, inside);
  RowDiff(cur, inside, rim);
}


// The ellipse inscribed in a box: the pixels whose centres lie inside it. Sizes are
// taken in double precision, so boxes wider than int can hold are measured right.
// Rows are worked out a batch at a time: the rows of a batch do not depend on one
// another, so their divisions and square roots overlap instead of waiting in turn.
struct EllipseRows {
  static constexpr int kBatch = 32;
  IRect box;
  double cx = 0, cy = 0, a = 0, b = 0;
  EllipseRows() = default;
  explicit EllipseRows(const IRect& r) : box(r) {
    cx = (static_cast<double>(r.left) + r.right) / 2.0;
    cy = (static_cast<double>(r.top) + r.bottom) / 2.0;
    a = (static_cast<double>(r.right) - r.left) / 2.0;
    b = (static_cast<double>(r.bottom) - r.top) / 2.0;
  }
  void Row(int y, RowSpans& out) const {
    out.Clear();
    if (box.Empty() || y < box.top || y >= box.bottom)
      return;
    if (g_limit.on && (y < g_limit.r.top || y >= g_limit.r.bottom))
      return;
    if (!m_have || y < m_from || static_cast<int64_t>(y) - m_from >= kBatch)
      Work(y);
    const int i = y - m_from;
    int lo = m_lo[i], hi = m_hi[i];
    if (g_limit.on) {
      lo = std::max(lo, g_limit.r.left);
      hi = std::min(hi, g_limit.r.right);
    }
    out.Push(lo, hi);
  }
  // Rows from y on are alike only where the box leaves off.
  int RunEnd(int y) const {
    if (box.Empty() || y >= box.bottom)
      return INT32_MAX;
    return y < box.top ? box.top : y + 1;
  }

private:
  // Rows y .. y + kBatch - 1: the pixels whose centres lie inside, cut to the box.
  void Work(int y) const {
    m_have = true;
    m_from = y;
    // Ends are rounded through 64-bit integers (exact: they stay far below 2^53), so
    // the loop has no branches; a row inside the box lies inside int.
    for (int i = 0; i < kBatch; ++i) {
      const double dy = (static_cast<double>(y) + i + 0.5 - cy) / b;
      const double q = 1.0 - dy * dy;
      const double half = a * std::sqrt(q < 0 ? 0.0 : q);
      const double vlo = cx - half - 0.5 - 1e-9, vhi = cx + half - 0.5 + 1e-9;
      const int64_t tlo = static_cast<int64_t>(vlo), thi = static_cast<int64_t>(vhi);
      const int64_t lo = std::max<int64_t>(tlo + (vlo > static_cast<double>(tlo)), box.left);
      const int64_t hi = std::min<int64_t>(thi - (vhi < static_cast<double>(thi)) + 1, box.right);
      const bool none = q < 0 || hi <= lo;
      m_lo[i] = none ? 0 : static_cast<int>(lo);
      m_hi[i] = none ? 0 : static_cast<int>(hi);
    }
  }
  mutable bool m_have = false;
  mutable int m_from = 0;
  mutable int m_lo[kBatch], m_hi[kBatch];
};

struct RectRows {
  IRect box;
  RectRows() = default;
  explicit RectRows(const IRect& r) : box(r) {}
  void Row(int y, RowSpans& out) const {
    out.Clear();
    if (!box.Empty() && y >= box.top && y < box.bottom)
      out.Push(box.left, box.right);
  }
  // The first row from y on that may differ from row y.
  int RunEnd(int y) const {
    if (box.Empty() || y >= box.bottom)
      return INT32_MAX;
    return y < box.top ? box.top : box.bottom;
  }
};

// A rectangle with rounded corners: two crossed rectangles and four corner ellipses of
// the corner size (cut to the box's size).
struct RoundRectRows {
  IRect box;
  bool plain = true;
  IRect across, down;
  EllipseRows corner[4];
  RoundRectRows() = default;
  RoundRectRows(const IRect& r, int64_t cw, int64_t ch) : box(r) {
    if (r.Empty())
      return;
    cw = std::clamp<int64_t>(cw < 0 ? -cw : cw, 0, static_cast<int64_t>(r.right) - r.left);
    ch = std::clamp<int64_t>(ch < 0 ? -ch : ch, 0, static_cast<int64_t>(r.bottom) - r.top);
    if (cw < 2 || ch < 2)
      return;
    plain = false;
    const int w = static_cast<int>(cw), h = static_cast<int>(ch);
    across = IRect{r.left, r.top + h / 2, r.right, r.bottom - h / 2};
    down = IRect{r.left + w / 2, r.top, r.right - w / 2, r.bottom};
    corner[0] = EllipseRows(IRect{r.left, r.top, r.left + w, r.top + h});
    corner[1] = EllipseRows(IRect{r.right - w, r.top, r.right, r.top + h});
    corner[2] = EllipseRows(IRect{r.left, r.bottom - h, r.left + w, r.bottom});
    corner[3] = EllipseRows(IRect{r.right - w, r.bottom - h, r.right, r.bottom});
  }
  void Row(int y, RowSpans& out) const {
    out.Clear();
    if (box.Empty() || y < box.top || y >= box.bottom)
      return;
    if (plain) {
      out.Push(box.left, box.right);
      return;
    }
    // up to six pieces, merged in order of their left ends
    int piece[12], n = 0;
    auto add = [&](int a, int b) {
      if (b > a) {
        piece[2 * n] = a;
        piece[2 * n + 1] = b;
        ++n;
      }
    };
    if (!across.Empty() && y >= across.top && y < across.bottom)
      add(across.left, across.right);
    if (!down.Empty())
      add(down.left, down.right);
    RowSpans c;
    for (int k = 0; k < 4; ++k) {
      if (k > 0 && corner[k].box == corner[k - 1].box)
        continue;  // a fully rounded box: the corners are one ellipse
      corner[k].Row(y, c);
      if (c.n)
        add(c.x[0], c.x[1]);
    }
    for (int i = 1; i < n; ++i)
      for (int k = i; k > 0 && piece[2 * k] < piece[2 * (k - 1)]; --k) {
        std::swap(piece[2 * k], piece[2 * (k - 1)]);
        std::swap(piece[2 * k + 1], piece[2 * (k - 1) + 1]);
      }
    for (int i = 0; i < n; ++i)
      out.Push(piece[2 * i], piece[2 * i + 1]);
  }
  // Between the corners' rows every row is the crossed rectangles' union, the same
  // for all of them.
  int RunEnd(int y) const {
    if (box.Empty() || y >= box.bottom)
      return INT32_MAX;
    if (y < box.top)
      return box.top;
    if (plain)
      return box.bottom;
    const int from = std::max(corner[0].box.bottom, corner[1].box.bottom);
    const int to = std::min(corner[2].box.top, corner[3].box.top);
    if (y >= from && y < to && !across.Empty() && y >= across.top && to <= across.bottom)
      return to;
    return y + 1;
  }
};

// n pixels set to one value. Long runs go through the C library's wide-character
// fill, which stores a vector register at a time on any processor it runs on.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
inline void FillPixels(uint32_t* p, size_t n, uint32_t v) {
  if (n >= 32) {
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(v), n);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    p[i] = v;
}

// Paints spans (device units relative to the DC origin, rows mostly in increasing
// order) with one source straight into the raster, cut to the clip as they come.
class SpanPainter {
public:
  SpanPainter(DC& dc, const Source* src, int rop2) : m_dc(dc), m_src(src), m_rop2(rop2) {
    m_raster = Target(dc);
    if (!m_raster || !src || rop2 == R2_NOP) {
      m_src = nullptr;
      return;
    }
    m_rect = EffectiveClipRect(dc, m_clip);
    if (!m_rect) {
      const Region& clip = EffectiveClip(dc);
      m_clip = clip.Box();
      m_cursor = ClipCursor(clip);
      m_bands = &clip.Bands();
    }
    m_fast = !src->patterned && rop2 == R2_COPYPEN;
  }
  SpanPainter(const SpanPainter&) = delete;
  SpanPainter& operator=(const SpanPainter&) = delete;
  ~SpanPainter() { Finish(); }
  bool On() const { return m_src != nullptr; }

  void Span(int y, int x0, int x1) {
    if (!m_src || x1 <= x0)
      return;
    const int64_t ry = static_cast<int64_t>(y) + m_dc.orgY;
    if (ry < m_clip.top || ry >= m_clip.bottom)
      return;
    const int a = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(x0) + m_dc.orgX, m_clip.left));
    const int b = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x1) + m_dc.orgX, m_clip.right));
    if (b <= a)
      return;
    const int yy = static_cast<int>(ry);
    if (m_rect)
      Paint(yy, a, b);
    else
      m_cursor.Span(yy, a, b, [&](int lo, int hi) { Paint(yy, lo, hi); });
  }
  void Row(int y, const RowSpans& s) {
    for (int i = 0; i < s.n; ++i)
      Span(y, s.x[2 * i], s.x[2 * i + 1]);
  }
  // The same spans on rows y0 .. y1 - 1 (a straight stretch of a shape's sides).
  void Rows(int y0, int y1, const RowSpans& s) {
    if (!m_src || s.n == 0)
      return;
    if (y1 - y0 < 2) {
      for (int y = y0; y < y1; ++y)
        Row(y, s);
      return;
    }
    const int64_t top = std::max<int64_t>(static_cast<int64_t>(y0) + m_dc.orgY, m_clip.top);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y1) + m_dc.orgY, m_clip.bottom);
    if (top >= bottom)
      return;
    // The spans on the raster, cut to the clip's box.
    int span[2 * RowSpans::kMax], n = 0;
    for (int i = 0; i < s.n; ++i) {
      const int a = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(s.x[2 * i]) + m_dc.orgX, m_clip.left));
      const int b = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s.x[2 * i + 1]) + m_dc.orgX, m_clip.right));
      if (b > a) {
        span[2 * n] = a;
        span[2 * n + 1] = b;
        ++n;
      }
    }
    if (m_rect) {
      for (int i = 0; i < n; ++i) {
        Grow(static_cast<int>(top), static_cast<int>(bottom), span[2 * i], span[2 * i + 1]);
        for (int64_t y = top; y < bottom; ++y)
          Put(static_cast<int>(y), span[2 * i], span[2 * i + 1]);
      }
      return;
    }
    // A clip of many rectangles: each of its bands cuts the spans once for all its rows.
    const std::vector<Region::Band>& bands = *m_bands;
    auto band = std::partition_point(bands.begin(), bands.end(), [&](const Region::Band& b) { return b.bottom <= top; });
    for (; band != bands.end() && band->top < bottom; ++band) {
      const int t = static_cast<int>(std::max<int64_t>(top, band->top));
      const int e = static_cast<int>(std::min<int64_t>(bottom, band->bottom));
      for (int i = 0; i < n; ++i)
        for (size_t k = 0; k + 1 < band->xs.size() && band->xs[k] < span[2 * i + 1]; k += 2) {
          const int lo = std::max(span[2 * i], band->xs[k]), hi = std::min(span[2 * i + 1], band->xs[k + 1]);
          if (lo < hi) {
            Grow(t, e, lo, hi);
            for (int y = t; y < e; ++y)
              Put(y, lo, hi);
          }
        }
    }
  }
  void Finish() {
    if (m_src && !m_box.Empty())
      TargetChanged(m_dc, m_box);
    m_src = nullptr;
  }

private:
  // Notes that rows top .. bottom - 1, pixels a .. b - 1, are painted.
  void Grow(int top, int bottom, int a, int b) {
    m_box = IRect{std::min(m_box.left, a), std::min(m_box.top, top), std::max(m_box.right, b), std::max(m_box.bottom, bottom)};
  }
  void Paint(int y, int a, int b) {
    Grow(y, y + 1, a, b);
    Put(y, a, b);
  }
  void Put(int y, int a, int b) {
    uint32_t* row = RowOf(*m_raster, y);
    if (m_fast) {
      FillPixels(row + a, static_cast<size_t>(b - a), m_src->solid);
    } else if (m_src->patterned && m_rop2 == R2_COPYPEN) {
      // A brush pattern copied: its row of eight cells repeated (gaps of a transparent
      // hatch left alone).
      const int cy = ((y - m_src->orgY) & 7) << 3;
      const uint32_t* cells = m_src->cell + cy;
      const bool* gaps = m_src->cellTransparent + cy;
      // The row's cells twice over, so eight pixels from any start are one run of it:
      // each pixel becomes its cell's colour with the destination's top byte, or
      // stays as it is under a gap.
      uint32_t value[16], keep[16];
      for (int k = 0; k < 16; ++k) {
        const bool gap = m_src->anyTransparent && gaps[k & 7];
        value[k] = gap ? 0 : (cells[k & 7] & 0xFFFFFF);
        keep[k] = gap ? 0xFFFFFFFFu : 0xFF000000u;
      }
      const int from = (a - m_src->orgX) & 7;
      const uint32_t* v = value + from;
      const uint32_t* m = keep + from;
      int x = a;
      for (; x + 8 <= b; x += 8)
        for (int j = 0; j < 8; ++j)
          row[x + j] = v[j] | (row[x + j] & m[j]);
      for (int j = 0; x < b; ++x, ++j)
        row[x] = v[j] | (row[x] & m[j]);
    } else {
      for (int x = a; x < b; ++x)
        if (!m_src->Skip(x, y))
          row[x] = Rop2(m_rop2, m_src->At(x, y), row[x]);
    }
  }

  DC& m_dc;
  const Source* m_src;
  int m_rop2;
  Raster* m_raster = nullptr;
  bool m_rect = false, m_fast = false;
  IRect m_clip;
  ClipCursor m_cursor;
  const std::vector<Region::Band>* m_bands = nullptr;  // the clip's, when it is not one rectangle
  IRect m_box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

// Spans gathered from overlapping pieces (y, x0, x1 each), painted once each pixel.
struct SpanBag {
  std::vector<std::array<int, 3>> spans;
  void Add(int y, int x0, int x1) {
    if (x1 > x0)
      spans.push_back({y, x0, x1});
  }
  void Add(int y, const RowSpans& s) {
    for (int i = 0; i < s.n; ++i)
      Add(y, s.x[2 * i], s.x[2 * i + 1]);
  }
  // Sorts and merges the spans and paints them; the bag is empty afterwards.
  void Paint(SpanPainter& p) {
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < spans.size();) {
      const int y = spans[i][0];
      int a = spans[i][1], b = spans[i][2];
      size_t k = i + 1;
      for (; k < spans.size() && spans[k][0] == y && spans[k][1] <= b; ++k)
        b = std::max(b, spans[k][2]);
      p.Span(y, a, b);
      i = k;
    }
    Clear();
  }
  // Paints the spans as they came, overlaps and all: for a copy of one solid colour,
  // where painting a pixel twice changes nothing.
  void PaintAsTheyCame(SpanPainter& p) {
    for (const auto& sp : spans)
      p.Span(sp[0], sp[1], sp[2]);
    Clear();
  }
  void Clear() {
    spans.clear();
    if (spans.capacity() > (1u << 16))
      spans.shrink_to_fit();  // a huge stroke does not keep its memory
  }
};
// A quadrilateral's spans into a bag (defined with the polygon fill below).
void AddQuad(SpanBag& bag, const std::pair<int, int> (&q)[4], int scale);

SpanBag& Bag() {
  static SpanBag b;
  return b;
}

// Pixels in any order painted as runs of neighbours left to right (for a copy of one
// solid colour: a pixel painted twice changes nothing).
void PaintPixelsAsTheyCame(SpanPainter& p, const std::vector<Pt>& px) {
  for (size_t i = 0; i < px.size();) {
    const int y = px[i].second, a = px[i].first;
    int b = a + 1;
    size_t k = i + 1;
    for (; k < px.size() && px[k].second == y && px[k].first == b; ++k)
      ++b;
    p.Span(y, a, b);
    i = k;
  }
}

// Pixels (sorted by row, then column; repeats allowed) painted as runs.
void PaintPixelRuns(SpanPainter& p, const std::vector<Pt>& px) {
  for (size_t i = 0; i < px.size();) {
    const int y = px[i].second, a = px[i].first;
    int b = a + 1;
    size_t k = i + 1;
    for (; k < px.size() && px[k].second == y && px[k].first <= b; ++k)
      b = std::max(b, px[k].first + 1);
    p.Span(y, a, b);
    i = k;
  }
}

// The one-pixel inner boundary: pixels of r with a 4-neighbour outside r.
Region Boundary(const Region& r) { return r.InnerBoundary(); }

struct PenInfo {
  bool null = true;
  int width = 1;  // device pixels
  int style = PS_SOLID;
  uint32_t color = 0;
  bool inside = false;
};

PenInfo GetPen(DC& dc) {
  PenInfo p;
  auto* pen = Lookup<PenObj>(dc.st.pen, HandleKind::Pen);
  if (!pen || pen->lp.lopnStyle == PS_NULL)
    return p;
  p.null = false;
  p.style = static_cast<int>(pen->lp.lopnStyle);
  p.inside = p.style == PS_INSIDEFRAME;
  p.color = ResolveColor(dc, pen->lp.lopnColor);
  int w = pen->lp.lopnWidth.x;
  // A pen far wider than any device draws as one of 2^24 pixels, so the outline
  // arithmetic (box edges plus or minus the width) stays inside int.
  constexpr int kMaxPenWidth = 1 << 24;
  p.width = w <= 1 ? 1 : std::clamp(ScaleLengthX(dc, w), 1, kMaxPenWidth);
  if (p.width > 1 || p.inside)
    p.style = PS_SOLID;  // wide pens are always solid
  return p;
}

// Dash patterns in device pixels: on, off, on, off ...
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3};
  static const std::vector<int> none{};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
  }
}

bool DashOn(const std::vector<int>& pat, int pos) {
  int total = 0;
  for (int v : pat)
    total += v;
  pos %= total;
  for (size_t i = 0; i < pat.size(); ++i) {
    if (pos < pat[i])
      return (i & 1) == 0;
    pos -= pat[i];
  }
  return true;
}

// A disc of diameter w centred on pixel (x, y), into the bag (only rows in the limit).
void AddDisc(SpanBag& bag, int x, int y, int w) {
  const int lo = w / 2;
  const IRect box{x - lo, y - lo, x - lo + w, y - lo + w};
  int top = box.top, bottom = box.bottom;
  if (g_limit.on) {
    if (box.right <= g_limit.r.left || box.left >= g_limit.r.right)
      return;
    top = std::max(top, g_limit.r.top);
    bottom = std::min(bottom, g_limit.r.bottom);
  }
  const EllipseRows disc(box);
  RowSpans s;
  for (int yy = top; yy < bottom; ++yy) {
    disc.Row(yy, s);
    bag.Add(yy, s);
  }
}

// Cuts the segment from (x0, y0) to (x1, y1) to the rectangle lo..hi; false when
// nothing of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY, double hiX, double hiY) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0)
        return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1)
    return false;
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  x1 = bx;
  y1 = by;
  return true;
}

// The band of width w along the segment between two pixel centres (without its round
// ends), into the bag.
void AddBand(SpanBag& bag, int x0, int y0, int x1, int y1, int w) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0, len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0))
    return;
  const double nx = -dy / len * w / 2.0, ny = dx / len * w / 2.0;
  double cx0 = x0 + 0.5, cy0 = y0 + 0.5, cx1 = x1 + 0.5, cy1 = y1 + 0.5;
  // Far ends are first cut to the limit (grown by the width), so the fixed-point
  // vertices below stay inside int; ends within reach are used as they are.
  constexpr double kNear = 1 << 22;
  if (g_limit.on && (std::abs(cx0) > kNear || std::abs(cy0) > kNear || std::abs(cx1) > kNear || std::abs(cy1) > kNear)) {
    const double m = w + 2.0;
    if (!ClipSegment(cx0, cy0, cx1, cy1, g_limit.r.left - m, g_limit.r.top - m, g_limit.r.right + m,
                     g_limit.r.bottom + m))
      return;
  }
  auto P = [](double x, double y) {
    return std::pair<int, int>(static_cast<int>(std::lround(x * 256)), static_cast<int>(std::lround(y * 256)));
  };
  const std::pair<int, int> quad[4] = {P(cx0 + nx, cy0 + ny), P(cx1 + nx, cy1 + ny), P(cx1 - nx, cy1 - ny),
                                       P(cx0 - nx, cy0 - ny)};
  AddQuad(bag, quad, 256);
}

// A solid thin polyline in R2_COPYPEN painted pixel by pixel where the clip is a
// rectangle: painting a pixel twice changes nothing in that mode, so the pixels
// need no region. False when the clip is not a rectangle.
bool PaintSolidLineDirect(DC& dc, const std::vector<Pt>& path, uint32_t color) {
  Raster* r = Target(dc);
  if (!r)
    return true;
  IRect clip;
  if (!EffectiveClipRect(dc, clip))
    return false;
  if (clip.Empty())
    return true;
  static std::vector<Pt> pixels;  // kept from call to call
  pixels.clear();
  for (size_t i = 0; i + 1 < path.size(); ++i)
    LinePixels(path[i].first, path[i].second, path[i + 1].first, path[i + 1].second, pixels);
  const uint32_t c = color;
  IRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Pt& p : pixels) {
    const int x = p.first + dc.orgX, y = p.second + dc.orgY;
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
      continue;
    RowOf(*r, y)[x] = c;
    box = IRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  }
  if (pixels.size() > 65536)
    pixels = std::vector<Pt>();  // a very long line does not keep its memory
  if (!box.Empty())
    TargetChanged(dc, box);
  return true;
}

bool PixelBefore(const Pt& a, const Pt& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; }

// Strokes a polyline (device points). Wide strokes are the union of round ends and
// bands; thin ones are their pixels. Solid pixels and (for styled pens in OPAQUE mode)
// gap pixels are gathered first, so no pixel is painted twice in one call.
void StrokePolyline(DC& dc, const std::vector<Pt>& pts, bool closed, const PenInfo& pen) {
  if (pen.null || pts.empty())
    return;
  LimitScope limit(dc);
  static std::vector<Pt> path;
  path.assign(pts.begin(), pts.end());
  if (closed && path.size() > 1)
    path.push_back(path.front());
  const Source ink = SolidSource(pen.color);
  if (pen.width > 1) {
    SpanBag& bag = Bag();
    for (const Pt& p : path)
      AddDisc(bag, p.first, p.second, pen.width);
    for (size_t i = 0; i + 1 < path.size(); ++i)
      AddBand(bag, path[i].first, path[i].second, path[i + 1].first, path[i + 1].second, pen.width);
    SpanPainter paint(dc, &ink, dc.st.rop2);
    if (dc.st.rop2 == R2_COPYPEN)
      bag.PaintAsTheyCame(paint);
    else
      bag.Paint(paint);
    return;
  }
  const std::vector<int>& pat = DashPattern(pen.style);
  if (pat.empty() && dc.st.rop2 == R2_COPYPEN && PaintSolidLineDirect(dc, path, pen.color))
    return;
  static std::vector<Pt> on, off, seg;
  on.clear();
  off.clear();
  struct Trim {  // a very long line does not keep its memory
    ~Trim() {
      for (std::vector<Pt>* v : {&on, &off, &seg, &path})
        if (v->capacity() > 65536)
          *v = std::vector<Pt>();
    }
  } trim;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    // pixels outside the limit still advance the dash pattern
    long long len = std::max(std::llabs(static_cast<long long>(path[i + 1].first) - path[i].first),
                             std::llabs(static_cast<long long>(path[i + 1].second) - path[i].second));
    if (pat.empty()) {
      LinePixels(path[i].first, path[i].second, path[i + 1].first, path[i + 1].second, on);
      continue;
    }
    seg.clear();
    LinePixels(path[i].first, path[i].second, path[i + 1].first, path[i + 1].second, seg);
    for (const Pt& p : seg) {
      // the step of this pixel along the segment
      long long step = std::max(std::llabs(static_cast<long long>(p.first) - path[i].first),
                                std::llabs(static_cast<long long>(p.second) - path[i].second));
      (DashOn(pat, static_cast<int>((dc.dashPos + step) % 720)) ? on : off).push_back(p);
    }
    dc.dashPos = static_cast<int>((dc.dashPos + len) % 720);  // 720: a multiple of every pattern
  }
  if (dc.st.rop2 == R2_COPYPEN) {
    // Copying solid colours: the gaps first, then the dashes over them, is the same
    // as the gaps less the dashes; no pixel needs sorting out.
    if (!off.empty() && dc.st.bkMode == OPAQUE) {
      const Source gap = SolidSource(ResolveColor(dc, dc.st.bkColor));
      SpanPainter paint(dc, &gap, R2_COPYPEN);
      PaintPixelsAsTheyCame(paint, off);
    }
    SpanPainter paint(dc, &ink, R2_COPYPEN);
    PaintPixelsAsTheyCame(paint, on);
    return;
  }
  std::sort(on.begin(), on.end(), PixelBefore);
  {
    SpanPainter paint(dc, &ink, dc.st.rop2);
    PaintPixelRuns(paint, on);
  }
  if (!off.empty() && dc.st.bkMode == OPAQUE) {
    std::sort(off.begin(), off.end(), PixelBefore);
    seg.clear();
    std::set_difference(off.begin(), off.end(), on.begin(), on.end(), std::back_inserter(seg), PixelBefore);
    const Source gap = SolidSource(ResolveColor(dc, dc.st.bkColor));
    SpanPainter paint(dc, &gap, dc.st.rop2);
    PaintPixelRuns(paint, seg);
  }
}

// The outline of a closed shape given by its region maker over a box (o: the shape over
// that box when the caller has it already).
Region ShapeOutline(const std::function<Region(const IRect&)>& shape, const IRect& outer, int w,
                    const Region* have = nullptr) {
  Region o = have ? *have : shape(outer);
  if (w <= 1)
    return Boundary(o);
  IRect in{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
  Region inner = in.Empty() ? Region() : shape(in);
  return Region::Combine(Region::Combine(o, inner, Region::Op::Diff), Boundary(o), Region::Op::Or);
}

IRect OuterBox(const IRect& box, const PenInfo& pen) {
  if (pen.null || pen.width <= 1 || pen.inside)
    return box;
  int w = pen.width;
  return IRect{box.left - w / 2, box.top - w / 2, box.right - 1 - w / 2 + w, box.bottom - 1 - w / 2 + w};
}

// Fills and outlines a closed shape made by make(box) (rows of the shape over a box):
// the brush fills the inside, the pen the outline. The outline of a thin pen is the
// shape's one-pixel rim; a wide pen's is the shape over the pen's outer box less the
// shape over that box made smaller by the width, and its rim. Where the rows a row's
// outline and fill come from stay alike (a rectangle's straight sides), that stretch
// of rows is painted from the one row worked out.
template <class Make>
void DrawClosed(DC& dc, const Make& make, const IRect& box) {
  LimitScope limit(dc);
  const PenInfo pen = GetPen(dc);
  Source brush;
  const bool hasBrush = BrushSource(dc, dc.st.brush, brush);
  const Source ink = SolidSource(pen.color);
  SpanPainter fill(dc, hasBrush ? &brush : nullptr, dc.st.rop2);
  SpanPainter stroke(dc, pen.null ? nullptr : &ink, dc.st.rop2);
  if (!fill.On() && !stroke.On())
    return;
  const IRect outer = OuterBox(box, pen);
  const auto area = make(box);
  const auto shape = make(outer);
  const int w = pen.width;
  const bool wide = !pen.null && w > 1;
  const IRect in{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
  const auto inner = make(wide && !in.Empty() ? in : IRect{});
  const int top = std::max(outer.top, g_limit.r.top), bottom = std::min(outer.bottom, g_limit.r.bottom);
  const bool same = outer == box;  // the pen's shape is the brush's: its rows serve both
  RowSpans rows[3], t1, t2, inside, rim, line, a, f, in_;
  int p = 0, c = 1, n = 2;  // rows of y - 1, y and y + 1
  if (!pen.null && top < bottom) {
    shape.Row(top - 1, rows[p]);
    shape.Row(top, rows[c]);
  }
  for (int y = top; y < bottom;) {
    if (!pen.null) {
      const RowSpans& cur = rows[c];
      shape.Row(y + 1, rows[n]);
      if (wide)
        inner.Row(y, in_);
      if (fill.On() && !same)
        area.Row(y, a);
      Rim(rows[p], cur, rows[n], rim, t1, t2, inside);
      if (wide) {
        RowDiff(cur, in_, t2);
        RowOr(t2, rim, line);
      } else {
        line = rim;
      }
      if (fill.On())
        RowDiff(same ? cur : a, line, f);
      // Rows y - 1 .. end - 1 of the shape alike (and the inner and brush rows from y
      // on): rows y .. end - 2 have the same neighbours, so the same outline and fill.
      int end = y + 1;
      if (bottom - y > 2) {
        int64_t e = static_cast<int64_t>(shape.RunEnd(y - 1)) - 1;
        if (wide)
          e = std::min<int64_t>(e, inner.RunEnd(y));
        if (fill.On() && !same)
          e = std::min<int64_t>(e, area.RunEnd(y));
        end = static_cast<int>(std::clamp<int64_t>(e, y + 1, bottom));
      }
      stroke.Rows(y, end, line);
      if (fill.On())
        fill.Rows(y, end, f);
      // After a stretch the rows before, at and after the next row are still the
      // stretch's row, which rows[c] and rows[n] hold.
      const int was = p;
      p = c;
      c = n;
      n = was;
      y = end;
    } else if (fill.On()) {
      area.Row(y, a);
      int end = y + 1;
      if (bottom - y > 2)
        end = static_cast<int>(std::clamp<int64_t>(area.RunEnd(y), y + 1, bottom));
      fill.Rows(y, end, a);
      y = end;
    }
  }
}

uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }

// Notes a drawn shape (device box and points of the DC, pen and brush) while shape
// recording is on.
void Note(DC& dc, plat::test::DrawnShape::Kind kind, const IRect& box, const std::vector<std::vector<Pt>>* polys = nullptr,
          int cw = 0, int ch = 0, bool brushToo = true) {
  if (!RecordingShapes())
    return;
  plat::test::DrawnShape s;
  s.kind = kind;
  s.l = box.left + dc.orgX;
  s.t = box.top + dc.orgY;
  s.r = box.right + dc.orgX;
  s.b = box.bottom + dc.orgY;
  s.cw = cw;
  s.ch = ch;
  const PenInfo pen = GetPen(dc);
  s.pen = !pen.null;
  s.penWidth = pen.width;
  s.penColor = pen.color;
  Source brush;
  s.brush = brushToo && BrushSource(dc, dc.st.brush, brush);
  s.brushColor = brush.patterned ? brush.cell[0] : brush.solid;
  s.winding = dc.st.polyFillMode == WINDING;
  if (polys)
    for (const auto& poly : *polys) {
      s.rings.push_back(static_cast<int>(poly.size()));
      for (const Pt& p : poly)
        s.points.emplace_back(p.first + dc.orgX, p.second + dc.orgY);
    }
  NoteShape(std::move(s));
}

// ---- Printer sheets: calls kept as shapes ----------------------------------------------

// Calls in copy mode are kept as shapes; other raster operations leave their pixels
// to be copied from the page raster.
bool Plain(const DC& dc) { return dc.st.rop2 == R2_COPYPEN; }

std::vector<double> SheetDashes(const PenInfo& pen) {
  const std::vector<int>& pat = DashPattern(pen.style);
  return std::vector<double>(pat.begin(), pat.end());
}

// A closed shape on a sheet: the brush fills the shape over box, the pen strokes the
// middle of its outline (over the pen's outer box inset by half the width).
template <class MakePath>
void KeepClosed(DC& dc, Sheet& s, const IRect& box, const MakePath& make, bool round) {
  const PenInfo pen = GetPen(dc);
  Source brush;
  if (BrushSource(dc, dc.st.brush, brush)) {
    SheetPath p;
    make(p, box.left, box.top, box.right, box.bottom);
    SheetFill(dc, s, std::move(p), SheetPaintOf(brush), false);
  }
  if (!pen.null) {
    const IRect outer = OuterBox(box, pen);
    const double h = pen.width / 2.0;
    SheetPath p;
    make(p, outer.left + h, outer.top + h, outer.right - h, outer.bottom - h);
    SheetStroke(dc, s, std::move(p), pen.color, pen.width, {}, 0, round);
  }
}

// A polyline of device points on a sheet, through the pixels' centres. Styled thin
// pens keep their dashes (gaps in the background colour in OPAQUE mode); wide pens
// have round ends and joins.
void KeepPolyline(DC& dc, Sheet& s, const std::vector<Pt>& pts, bool closed, const PenInfo& pen, int dashPos) {
  if (pen.null || pts.size() < 2)
    return;
  auto path = [&] {
    SheetPath p;
    p.MoveTo(pts[0].first + 0.5, pts[0].second + 0.5);
    for (size_t i = 1; i < pts.size(); ++i)
      p.LineTo(pts[i].first + 0.5, pts[i].second + 0.5);
    if (closed)
      p.Close();
    return p;
  };
  const std::vector<double> dash = pen.width > 1 ? std::vector<double>() : SheetDashes(pen);
  if (!dash.empty() && dc.st.bkMode == OPAQUE)
    SheetStroke(dc, s, path(), ResolveColor(dc, dc.st.bkColor), 1, {}, 0, false);
  SheetStroke(dc, s, path(), pen.color, pen.width, dash, dashPos, pen.width > 1);
}

// Common start of a drawing call: traces it, records it on a metafile DC, and gives
// the DC to draw on (null when there is nothing to draw: recorded, recording DC, no target).
// The trace text and the record's words are made only for a DC that keeps them.
template <class ArgsFn, class ParamsFn>
DC* Begin(HDC h, const char* name, const ArgsFn& args, uint16_t fn, const ParamsFn& params, bool& ok) {
  ok = false;
  DC* dc = LookupDC(h);
  if (!dc)
    return nullptr;
  ok = true;
  if (dc->kind == DCKind::Recording || dc->trace)
    TraceCall(*dc, std::string(name) + "(" + args() + ")");
  if (dc->kind == DCKind::MetaFile) {
    MetaRecord(h, fn, params());
    return nullptr;
  }
  if (dc->invalid || !Target(*dc))
    return nullptr;
  return dc;
}

double AngleOf(double x, double y, double cx, double cy) {
  return std::atan2(-(y - cy), x - cx);  // counter-clockwise on the output (y runs down)
}

// The point where the ray from the centre at angle a meets the ellipse.
Pt RayPoint(const IRect& box, double a) {
  double cx = (static_cast<double>(box.left) + box.right) / 2.0, cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
  double ra = (static_cast<double>(box.right) - box.left) / 2.0, rb = (static_cast<double>(box.bottom) - box.top) / 2.0;
  double c = std::cos(a), s = -std::sin(a);
  double t = (ra > 0 && rb > 0) ? 1.0 / std::sqrt((c * c) / (ra * ra) + (s * s) / (rb * rb)) : 0;
  double x = cx + t * c - 0.5, y = cy + t * s - 0.5;
  x = std::clamp(x, static_cast<double>(box.left), static_cast<double>(box.right - 1));
  y = std::clamp(y, static_cast<double>(box.top), static_cast<double>(box.bottom - 1));
  return Pt{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// Keeps the pixels of r whose centre lies in the sweep from a0 counter-clockwise to a1.
Region Sweep(const Region& r, const IRect& box, double a0, double a1, bool full) {
  if (full)
    return r;
  double cx = (static_cast<double>(box.left) + box.right) / 2.0, cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
  const double two = 2 * M_PI;
  double span = std::fmod(a1 - a0 + 2 * two, two);
  std::vector<Pt> keep;
  for (const IRect& rc : r.Rects())
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        double a = AngleOf(x + 0.5, y + 0.5, cx, cy);
        double d = std::fmod(a - a0 + 2 * two, two);
        if (d <= span)
          keep.emplace_back(x, y);
      }
  return RegionFromPixels(std::move(keep));
}

enum class ArcKind { Arc, Chord, Pie };

void DrawArcShape(DC& dc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  IRect box = MapRect(dc, l, t, r, b);
  if (box.Empty())
    return;
  LimitScope limit(dc);
  int dxs, dys, dxe, dye;
  LPtoDPWide(dc, xs, ys, dxs, dys);
  LPtoDPWide(dc, xe, ye, dxe, dye);
  double cx = (static_cast<double>(box.left) + box.right) / 2.0, cy = (static_cast<double>(box.top) + box.bottom) / 2.0;
  double a0 = AngleOf(dxs, dys, cx, cy), a1 = AngleOf(dxe, dye, cx, cy);
  bool full = dxs == dxe && dys == dye;
  PenInfo pen = GetPen(dc);
  IRect outer = OuterBox(box, pen);
  SheetScope keep(dc, Plain(dc));
  if (keep) {
    const double span = full ? 2 * M_PI : std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI);
    Source brush;
    if (kind != ArcKind::Arc && BrushSource(dc, dc.st.brush, brush)) {
      SheetPath p;
      if (full) {
        p.Ellipse(box.left, box.top, box.right, box.bottom);
      } else if (kind == ArcKind::Pie) {
        p.MoveTo(cx, cy);
        p.EllipseArc(box.left, box.top, box.right, box.bottom, a0, span, false);
        p.Close();
      } else {
        p.EllipseArc(box.left, box.top, box.right, box.bottom, a0, span, true);
        p.Close();
      }
      SheetFill(dc, *keep.sheet(), std::move(p), SheetPaintOf(brush), false);
    }
    if (!pen.null) {
      const double h = pen.width / 2.0;
      const double l = outer.left + h, t = outer.top + h, r = outer.right - h, b = outer.bottom - h;
      SheetPath p;
      if (full) {
        p.Ellipse(l, t, r, b);
      } else {
        p.EllipseArc(l, t, r, b, a0, span, true);
        if (kind == ArcKind::Pie)
          p.LineTo(cx, cy);
        if (kind != ArcKind::Arc)
          p.Close();
      }
      SheetStroke(dc, *keep.sheet(), std::move(p), pen.color, pen.width, {}, 0, true);
    }
  }
  Region ring = pen.null ? Region() : ShapeOutline(EllipseRegion, outer, pen.width);
  Region arc = Sweep(ring, outer, a0, a1, full);
  Pt p0 = RayPoint(box, a0), p1 = RayPoint(box, a1);
  Region lines;
  if (!pen.null && !full && kind != ArcKind::Arc) {
    std::vector<Pt> px;
    if (kind == ArcKind::Pie) {
      Pt c{static_cast<int>(std::floor(cx - 0.5 + 0.5)), static_cast<int>(std::floor(cy - 0.5 + 0.5))};
      LinePixels(p1.first, p1.second, c.first, c.second, px);
      LinePixels(c.first, c.second, p0.first, p0.second, px);
      px.push_back(p0);
    } else {
      LinePixels(p1.first, p1.second, p0.first, p0.second, px);
      px.push_back(p0);
    }
    lines = RegionFromPixels(std::move(px));
  }
  Region outline = Region::Combine(arc, lines, Region::Op::Or);
  if (kind != ArcKind::Arc) {
    Region area = EllipseRegion(box);
    if (!full) {
      if (kind == ArcKind::Pie) {
        area = Sweep(area, box, a0, a1, false);
      } else {
        // the part of the ellipse on the arc's side of the chord
        double span = std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI);
        Pt m = RayPoint(box, a0 + span / 2);
        auto side = [&](double x, double y) {
          return (p1.first - p0.first) * (y - (p0.second + 0.5)) - (p1.second - p0.second) * (x - (p0.first + 0.5));
        };
        double ms = side(m.first + 0.5, m.second + 0.5);
        std::vector<Pt> keep;
        for (const IRect& rc : area.Rects())
          for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
              double s = side(x + 0.5, y + 0.5);
              if (s == 0 || (s > 0) == (ms > 0))
                keep.emplace_back(x, y);
            }
        area = RegionFromPixels(std::move(keep));
      }
    }
    Region fill = Region::Combine(area, outline, Region::Op::Diff);
    Source brush;
    if (BrushSource(dc, dc.st.brush, brush))
      PaintRegion(dc, fill, brush, dc.st.rop2);
  }
  if (!pen.null)
    PaintRegion(dc, outline, SolidSource(pen.color), dc.st.rop2);
}

}  // namespace

// ---- Region makers ---------------------------------------------------------------------

Region EllipseRegion(const IRect& box) {
  if (box.Empty())
    return {};
  int top = box.top, bottom = box.bottom;
  if (g_limit.on) {
    top = std::max(top, g_limit.r.top);
    bottom = std::min(bottom, g_limit.r.bottom);
  }
  const EllipseRows e(box);
  Region out;
  RowSpans s;
  for (int y = top; y < bottom; ++y) {
    e.Row(y, s);
    if (s.n)
      out.AppendRow(y, s.x[0], s.x[1]);
  }
  return out;
}

Region RoundRectRegion(const IRect& box, int cw, int ch) {
  // The same pieces as RoundRectRows, combined as bands so a tall box costs its corners.
  const RoundRectRows rr(box, cw, ch);
  if (box.Empty())
    return {};
  if (rr.plain)
    return Region(box);
  Region r(rr.across);
  r = Region::Combine(r, Region(rr.down), Region::Op::Or);
  for (const EllipseRows& c : rr.corner)
    r = Region::Combine(r, EllipseRegion(c.box), Region::Op::Or);
  return r;
}

namespace {

// The scan-line fill's working memory, kept from call to call so a fill costs no
// allocation once the tables have grown: the edge table (sorted by top), the
// edges crossing the current row, their crossings, and the spans found.
struct ScanTables {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> xs;
  std::vector<int> spans;  // y, x0, x1 for each span, rows in increasing order
  std::vector<std::vector<int>> rows;
};
ScanTables& Scan() {
  static ScanTables t;
  return t;
}

// The edge from a to b of a polygon whose vertices are in fixed point (scale units
// per pixel), top end first; false for a horizontal edge, which crosses no row.
bool MakeEdge(std::pair<int, int> a, std::pair<int, int> b, int scale, ScanTables::Edge& e) {
  if (a.second == b.second)
    return false;
  double x0 = a.first / static_cast<double>(scale), y0 = a.second / static_cast<double>(scale);
  double x1 = b.first / static_cast<double>(scale), y1 = b.second / static_cast<double>(scale);
  int dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  e = ScanTables::Edge{x0, y0, x1, y1, dir};
  return true;
}

// The ceiling of v, first held to +-2e9 (the callers keep +-1e9 of it): through a
// 64-bit integer, which is exact there and needs no branch.
inline int64_t CeilToInt64(double v) {
  v = std::clamp(v, -2e9, 2e9);
  const int64_t t = static_cast<int64_t>(v);
  return t + (v > static_cast<double>(t));
}

// A row's crossings in order of x (then of direction); most rows have two.
[[gnu::noinline]] void SortManyCrossings(std::pair<double, int>* xs, size_t n) { std::sort(xs, xs + n); }
void SortCrossings(std::pair<double, int>* xs, size_t n) {
  if (n > 8) {
    SortManyCrossings(xs, n);
    return;
  }
  for (size_t i = 1; i < n; ++i)
    for (size_t k = i; k > 0 && xs[k] < xs[k - 1]; --k)
      std::swap(xs[k], xs[k - 1]);
}

// The scan-line fill of edges[0, count) spanning rows ymin to ymax, sampled at pixel
// centres: emit(y, x0, x1) for each span (pixels x0 <= x < x1), rows in increasing
// order, inside the drawing limit when it is on. active and xs have room for count
// entries. Returns the first and one past the last row looked at (top == bottom:
// nothing).
template <class Emit>
std::pair<int, int> ScanEdges(ScanTables::Edge* edges, size_t count, double ymin, double ymax, int fillMode,
                              const ScanTables::Edge** active, std::pair<double, int>* xs, const Emit& emit) {
  if (count == 0)
    return {0, 0};
  long long ltop = static_cast<long long>(std::floor(ymin)), lbottom = static_cast<long long>(std::ceil(ymax));
  if (g_limit.on) {
    ltop = std::max<long long>(ltop, g_limit.r.top);
    lbottom = std::min<long long>(lbottom, g_limit.r.bottom);
  }
  if (lbottom <= ltop || lbottom - ltop > (1 << 22))
    return {0, 0};
  int top = static_cast<int>(ltop), bottom = static_cast<int>(lbottom);
  std::sort(edges, edges + count, [](const ScanTables::Edge& a, const ScanTables::Edge& b) { return a.y0 < b.y0; });
  size_t next = 0, live = 0;
  for (int y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    // An edge crosses the row when y0 <= yc < y1.
    while (next < count && edges[next].y0 <= yc)
      active[live++] = &edges[next++];
    size_t kept = 0;
    for (size_t i = 0; i < live; ++i)
      if (yc < active[i]->y1)
        active[kept++] = active[i];
    live = kept;
    if (live == 0) {
      if (next == count)
        break;
      continue;
    }
    for (size_t i = 0; i < live; ++i) {
      const ScanTables::Edge* e = active[i];
      xs[i] = {e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir};
    }
    SortCrossings(xs, live);
    int wind = 0;
    for (size_t i = 0; i + 1 < live; ++i) {
      wind += xs[i].second;
      bool in = fillMode == WINDING ? wind != 0 : (i % 2) == 0;
      if (!in)
        continue;
      // pixels whose centre lies in [xa, xb), kept to +-1e9
      int64_t lo = CeilToInt64(xs[i].first - 0.5), hi = CeilToInt64(xs[i + 1].first - 0.5);
      if (g_limit.on) {
        lo = std::max<int64_t>(lo, g_limit.r.left);
        hi = std::min<int64_t>(hi, g_limit.r.right);
      }
      const int x0 = static_cast<int>(std::clamp<int64_t>(lo, -1000000000, 1000000000));
      const int x1 = static_cast<int>(std::clamp<int64_t>(hi, -1000000000, 1000000000));
      if (x1 > x0)
        emit(y, x0, x1);
    }
  }
  return {top, bottom};
}

// The spans (y, x0, x1: pixels x0 <= x < x1) of a polygon set whose vertices are
// in fixed point (scale units per pixel), sampled at pixel centres, into
// Scan().spans; inside the drawing limit when it is on. Returns the first and
// one past the last row looked at (top == bottom: nothing).
std::pair<int, int> ScanPolygon(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode, int scale) {
  ScanTables& t = Scan();
  t.edges.clear();
  t.spans.clear();
  double ymin = 1e18, ymax = -1e18;
  for (const auto& poly : polys) {
    size_t n = poly.size();
    if (n < 2)
      continue;
    for (size_t i = 0; i < n; ++i) {
      ScanTables::Edge e;
      if (!MakeEdge(poly[i], poly[(i + 1) % n], scale, e))
        continue;
      t.edges.push_back(e);
      ymin = std::min(ymin, e.y0);
      ymax = std::max(ymax, e.y1);
    }
  }
  t.active.resize(t.edges.size());
  t.xs.resize(t.edges.size());
  return ScanEdges(t.edges.data(), t.edges.size(), ymin, ymax, fillMode, t.active.data(), t.xs.data(),
                   [&t](int y, int x0, int x1) {
                     t.spans.push_back(y);
                     t.spans.push_back(x0);
                     t.spans.push_back(x1);
                   });
}

// A quadrilateral of fixed-point vertices (scale units per pixel), filled by winding:
// its spans into the bag, the same as the polygon fill's, with no tables.
void AddQuad(SpanBag& bag, const std::pair<int, int> (&q)[4], int scale) {
  ScanTables::Edge edges[4];
  size_t n = 0;
  double ymin = 1e18, ymax = -1e18;
  for (int i = 0; i < 4; ++i)
    if (MakeEdge(q[i], q[(i + 1) % 4], scale, edges[n])) {
      ymin = std::min(ymin, edges[n].y0);
      ymax = std::max(ymax, edges[n].y1);
      ++n;
    }
  const ScanTables::Edge* active[4];
  std::pair<double, int> xs[4];
  ScanEdges(edges, n, ymin, ymax, WINDING, active, xs, [&bag](int y, int x0, int x1) { bag.Add(y, x0, x1); });
}

}  // namespace

// Polygon vertices in fixed point (scale units per pixel), sampled at pixel centres.
Region PolygonRegionFixed(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode, int scale) {
  auto [top, bottom] = ScanPolygon(polys, fillMode, scale);
  if (bottom <= top)
    return {};
  ScanTables& t = Scan();
  t.rows.resize(static_cast<size_t>(bottom - top));
  for (auto& row : t.rows)
    row.clear();
  for (size_t i = 0; i + 2 < t.spans.size(); i += 3) {
    auto& row = t.rows[static_cast<size_t>(t.spans[i] - top)];
    row.push_back(t.spans[i + 1]);
    row.push_back(t.spans[i + 2]);
  }
  Region r = Region::FromRows(top, t.rows);
  if (t.rows.size() > 4096)
    t.rows.clear();  // a very tall shape does not keep its rows
  return r;
}

// Fills a polygon set with a brush straight from its spans, cut to the clip as they
// are painted.
void FillPolygons(DC& dc, const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode,
                  const Source& brush, int rop2) {
  LimitScope limit(dc);
  SpanPainter paint(dc, &brush, rop2);
  if (!paint.On())
    return;
  ScanPolygon(polys, fillMode, 1);
  const std::vector<int>& spans = Scan().spans;
  for (size_t i = 0; i + 2 < spans.size(); i += 3)
    paint.Span(spans[i], spans[i + 1], spans[i + 2]);
}

Region PolygonRegion(const std::vector<std::vector<std::pair<int, int>>>& polys, int fillMode) {
  return PolygonRegionFixed(polys, fillMode, 1);
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

DWORD MoveTo(HDC h, int x, int y) {
  POINT p{};
  if (!MoveToEx(h, x, y, &p))
    return 0;
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL MoveToEx(HDC h, int x, int y, POINT* prev) {
  DC* dc = LookupDC(h);
  if (!dc)
    return FALSE;
  if (Traces(*dc))
    TraceCall(*dc, "MoveTo(" + Args({x, y}) + ")");
  if (dc->kind == DCKind::MetaFile)
    MetaRecord(h, META_MOVETO, {W(y), W(x)});
  if (prev)
    *prev = POINT{static_cast<int16_t>(dc->st.curX), static_cast<int16_t>(dc->st.curY)};
  dc->st.curX = static_cast<int16_t>(x);
  dc->st.curY = static_cast<int16_t>(y);
  dc->dashPos = 0;
  return TRUE;
}

DWORD GetCurrentPosition(HDC h) {
  POINT p{};
  if (!GetCurrentPositionEx(h, &p))
    return 0;
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL GetCurrentPositionEx(HDC h, POINT* p) {
  DC* dc = LookupDC(h);
  if (!dc || !p)
    return FALSE;
  *p = POINT{static_cast<int16_t>(dc->st.curX), static_cast<int16_t>(dc->st.curY)};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  bool ok;
  DC* dc = Begin(h, "LineTo", [&] { return Args({x, y}); }, META_LINETO, [&] { return std::vector<uint16_t>{W(y), W(x)}; }, ok);
  if (DC* any = LookupDC(h)) {
    if (dc) {
      int x0, y0, x1, y1;
      LPtoDPWide(*dc, dc->st.curX, dc->st.curY, x0, y0);
      LPtoDPWide(*dc, x, y, x1, y1);
      if (RecordingShapes()) {
        const std::vector<std::vector<Pt>> line{{{x0, y0}, {x1, y1}}};
        Note(*dc, plat::test::DrawnShape::Polyline, IRect{}, &line, 0, 0, false);
      }
      SheetScope keep(*dc, Plain(*dc));
      if (keep)
        KeepPolyline(*dc, *keep.sheet(), {{x0, y0}, {x1, y1}}, false, GetPen(*dc), dc->dashPos);
      StrokePolyline(*dc, {{x0, y0}, {x1, y1}}, false, GetPen(*dc));
    }
    any->st.curX = static_cast<int16_t>(x);
    any->st.curY = static_cast<int16_t>(y);
  }
  return ok;
}

namespace {

std::vector<uint16_t> PointParams(const POINT* pts, int count) {
  std::vector<uint16_t> p{W(count)};
  for (int i = 0; i < count; ++i) {
    p.push_back(W(pts[i].x));
    p.push_back(W(pts[i].y));
  }
  return p;
}

std::string PointArgs(const POINT* pts, int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += (i ? "," : "") + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
  return s;
}

std::vector<Pt> MapPoints(const DC& dc, const POINT* pts, int count) {
  std::vector<Pt> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    int x, y;
    LPtoDPWide(dc, pts[i].x, pts[i].y, x, y);
    out.emplace_back(x, y);
  }
  return out;
}

}  // namespace

BOOL Polyline(HDC h, const POINT* pts, int count) {
  if (!pts || count < 2)
    return FALSE;
  bool ok;
  DC* dc = Begin(h, "Polyline", [&] { return PointArgs(pts, count); }, META_POLYLINE, [&] { return PointParams(pts, count); }, ok);
  if (dc) {
    dc->dashPos = 0;
    std::vector<Pt> line = MapPoints(*dc, pts, count);
    if (RecordingShapes()) {
      const std::vector<std::vector<Pt>> one{line};
      Note(*dc, plat::test::DrawnShape::Polyline, IRect{}, &one, 0, 0, false);
    }
    SheetScope keep(*dc, Plain(*dc));
    if (keep)
      KeepPolyline(*dc, *keep.sheet(), line, false, GetPen(*dc), 0);
    StrokePolyline(*dc, line, false, GetPen(*dc));
  }
  return ok;
}

BOOL PolyPolygon(HDC h, const POINT* pts, const int* counts, int polygons) {
  if (!pts || !counts || polygons <= 0)
    return FALSE;
  long total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0)
      return FALSE;
    total += counts[i];
  }
  bool ok;
  bool single = polygons == 1;
  auto params = [&] {
    if (single)
      return PointParams(pts, counts[0]);
    std::vector<uint16_t> p{W(polygons)};
    for (int i = 0; i < polygons; ++i)
      p.push_back(W(counts[i]));
    for (long i = 0; i < total; ++i) {
      p.push_back(W(pts[i].x));
      p.push_back(W(pts[i].y));
    }
    return p;
  };
  DC* dc = Begin(h, single ? "Polygon" : "PolyPolygon", [&] { return PointArgs(pts, static_cast<int>(total)); },
                 single ? META_POLYGON : META_POLYPOLYGON, params, ok);
  if (!dc)
    return ok;
  std::vector<std::vector<Pt>> polys;
  long at = 0;
  for (int i = 0; i < polygons; ++i) {
    polys.push_back(MapPoints(*dc, pts + at, counts[i]));
    at += counts[i];
  }
  Note(*dc, plat::test::DrawnShape::Polygon, IRect{}, &polys);
  PenInfo pen = GetPen(*dc);
  Source brush;
  SheetScope keep(*dc, Plain(*dc));
  if (keep) {
    if (BrushSource(*dc, dc->st.brush, brush)) {
      SheetPath p;
      for (const auto& poly : polys) {
        if (poly.size() < 2)
          continue;
        p.MoveTo(poly[0].first, poly[0].second);
        for (size_t i = 1; i < poly.size(); ++i)
          p.LineTo(poly[i].first, poly[i].second);
        p.Close();
      }
      SheetFill(*dc, *keep.sheet(), std::move(p), SheetPaintOf(brush), dc->st.polyFillMode != WINDING);
    }
    for (const auto& poly : polys)
      KeepPolyline(*dc, *keep.sheet(), poly, true, pen, 0);
  }
  if (BrushSource(*dc, dc->st.brush, brush))
    FillPolygons(*dc, polys, dc->st.polyFillMode, brush, dc->st.rop2);
  for (auto& poly : polys) {
    dc->dashPos = 0;
    StrokePolyline(*dc, poly, true, pen);
  }
  return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int count) {
  if (!pts || count < 2)
    return FALSE;
  return PolyPolygon(h, pts, &count, 1);
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  bool ok;
  DC* dc = Begin(h, "Rectangle", [&] { return Args({l, t, r, b}); }, META_RECTANGLE, [&] { return std::vector<uint16_t>{W(b), W(r), W(t), W(l)}; }, ok);
  if (dc) {
    const IRect box = MapRect(*dc, l, t, r, b);
    Note(*dc, plat::test::DrawnShape::Rect, box);
    SheetScope keep(*dc, Plain(*dc));
    if (keep)
      KeepClosed(*dc, *keep.sheet(), box, [](SheetPath& p, double l, double t, double r, double b) { p.Rect(l, t, r, b); },
                 false);
    DrawClosed(*dc, [](const IRect& box) { return RectRows(box); }, box);
  }
  return ok;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int cw, int ch) {
  bool ok;
  DC* dc = Begin(h, "RoundRect", [&] { return Args({l, t, r, b, cw, ch}); }, META_ROUNDRECT,
                 [&] { return std::vector<uint16_t>{W(ch), W(cw), W(b), W(r), W(t), W(l)}; }, ok);
  if (dc) {
    int dcw = ScaleLengthX(*dc, cw), dch = ScaleLengthY(*dc, ch);
    const IRect box = MapRect(*dc, l, t, r, b);
    Note(*dc, plat::test::DrawnShape::RoundRect, box, nullptr, dcw, dch);
    SheetScope keep(*dc, Plain(*dc));
    if (keep)
      KeepClosed(*dc, *keep.sheet(), box,
                 [&](SheetPath& p, double l, double t, double r, double b) { p.RoundRect(l, t, r, b, dcw, dch); }, true);
    DrawClosed(*dc, [&](const IRect& box) { return RoundRectRows(box, dcw, dch); }, box);
  }
  return ok;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  bool ok;
  DC* dc = Begin(h, "Ellipse", [&] { return Args({l, t, r, b}); }, META_ELLIPSE, [&] { return std::vector<uint16_t>{W(b), W(r), W(t), W(l)}; }, ok);
  if (dc) {
    const IRect box = MapRect(*dc, l, t, r, b);
    Note(*dc, plat::test::DrawnShape::Ellipse, box);
    SheetScope keep(*dc, Plain(*dc));
    if (keep)
      KeepClosed(*dc, *keep.sheet(), box, [](SheetPath& p, double l, double t, double r, double b) { p.Ellipse(l, t, r, b); },
                 true);
    DrawClosed(*dc, [](const IRect& box) { return EllipseRows(box); }, box);
  }
  return ok;
}

namespace {

// Arc, Chord and Pie: traced, recorded with their points last to first, then drawn.
BOOL ArcCall(HDC h, const char* name, uint16_t fn, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe,
             int ye) {
  bool ok;
  DC* dc = Begin(h, name, [&] { return Args({l, t, r, b, xs, ys, xe, ye}); }, fn,
                 [&] { return std::vector<uint16_t>{W(ye), W(xe), W(ys), W(xs), W(b), W(r), W(t), W(l)}; }, ok);
  if (dc)
    DrawArcShape(*dc, kind, l, t, r, b, xs, ys, xe, ye);
  return ok;
}

}  // namespace

BOOL Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCall(h, "Arc", META_ARC, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCall(h, "Chord", META_CHORD, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcCall(h, "Pie", META_PIE, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

namespace {

// The PATBLT record that stands in a metafile for the rectangle calls, which have none of their own.
void MetaPatBlt(HDC h, DWORD rop, int l, int t, int w, int hh) {
  MetaRecord(h, META_PATBLT,
             {static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16), W(hh), W(w), W(t), W(l)});
}

}  // namespace

int FillRect(HDC h, const RECT* rc, HBRUSH brush) {
  DC* dc = LookupDC(h);
  if (!dc || !rc)
    return FALSE;
  if (Traces(*dc))
    TraceCall(*dc, "FillRect(" + Args({rc->left, rc->top, rc->right, rc->bottom, brush}) + ")");
  if (dc->kind == DCKind::MetaFile) {
    // A metafile has no FillRect record: the period wrote the brush selection and a PATBLT.
    HBRUSH old = dc->st.brush;
    SelectObject(h, brush);
    MetaPatBlt(h, PATCOPY, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    if (old)
      SelectObject(h, old);
    return TRUE;
  }
  if (dc->invalid || !Target(*dc))
    return TRUE;
  Source src;
  if (!BrushSource(*dc, brush, src))
    return TRUE;
  if (RecordingShapes()) {
    const HBRUSH was = dc->st.brush;
    dc->st.brush = brush;
    Note(*dc, plat::test::DrawnShape::Fill, MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom));
    dc->st.brush = was;
  }
  const IRect area = MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  SheetScope keep(*dc);
  if (keep && !area.Empty()) {
    SheetPath p;
    p.Rect(area.left, area.top, area.right, area.bottom);
    SheetFill(*dc, *keep.sheet(), std::move(p), SheetPaintOf(src), false);
  }
  PatRegion(*dc, Region(area), src, 0xF0);
  return TRUE;
}

int FrameRect(HDC h, const RECT* rc, HBRUSH brush) {
  DC* dc = LookupDC(h);
  if (!dc || !rc)
    return FALSE;
  if (Traces(*dc))
    TraceCall(*dc, "FrameRect(" + Args({rc->left, rc->top, rc->right, rc->bottom, brush}) + ")");
  if (dc->kind == DCKind::MetaFile) {
    // no record of its own: the brush and four one-unit pattern blits
    HBRUSH old = dc->st.brush;
    SelectObject(h, brush);
    int l = rc->left, t = rc->top, w = rc->right - rc->left, hh = rc->bottom - rc->top;
    const int sides[4][4] = {{l, t, w, 1}, {l, t + hh - 1, w, 1}, {l, t, 1, hh}, {l + w - 1, t, 1, hh}};
    for (const auto& sd : sides)
      MetaPatBlt(h, PATCOPY, sd[0], sd[1], sd[2], sd[3]);
    if (old)
      SelectObject(h, old);
    return TRUE;
  }
  if (dc->invalid || !Target(*dc))
    return TRUE;
  Source src;
  if (!BrushSource(*dc, brush, src))
    return TRUE;
  IRect r = MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  if (r.Empty())
    return TRUE;
  SheetScope keep(*dc);
  if (keep) {
    SheetPath p;
    p.Rect(r.left, r.top, r.right, r.bottom);
    if (r.right - r.left > 2 && r.bottom - r.top > 2)
      p.Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    SheetFill(*dc, *keep.sheet(), std::move(p), SheetPaintOf(src), true);
  }
  PatRegion(*dc, Boundary(Region(r)), src, 0xF0);
  return TRUE;
}

void InvertRect(HDC h, const RECT* rc) {
  DC* dc = LookupDC(h);
  if (!dc || !rc)
    return;
  if (Traces(*dc))
    TraceCall(*dc, "InvertRect(" + Args({rc->left, rc->top, rc->right, rc->bottom}) + ")");
  if (dc->kind == DCKind::MetaFile) {
    MetaPatBlt(h, DSTINVERT, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    return;
  }
  if (dc->invalid || !Target(*dc))
    return;
  PatRegion(*dc, Region(MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom)), Source(), 0x55);
}

void DrawFocusRect(HDC h, const RECT* rc) {
  DC* dc = LookupDC(h);
  if (!dc || !rc)
    return;
  if (Traces(*dc))
    TraceCall(*dc, "DrawFocusRect(" + Args({rc->left, rc->top, rc->right, rc->bottom}) + ")");
  if (dc->invalid || !Target(*dc))
    return;
  IRect r = MapRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  if (r.Empty())
    return;
  std::vector<Pt> px;
  for (const IRect& b : Boundary(Region(r)).Rects())
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x)
        if (((x + y) & 1) == 0)
          px.emplace_back(x, y);
  PatRegion(*dc, RegionFromPixels(std::move(px)), Source(), 0x55);
}

BOOL PatBlt(HDC h, int x, int y, int w, int hgt, DWORD rop) {
  bool ok;
  DC* dc = Begin(h, "PatBlt", [&] { return Args({x, y, w, hgt, static_cast<long long>(rop)}); }, META_PATBLT,
                 [&] { return std::vector<uint16_t>{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16), W(hgt), W(w), W(y), W(x)}; }, ok);
  if (!dc)
    return ok;
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  Source src;
  bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
  if (usesPattern && !BrushSource(*dc, dc->st.brush, src))
    src = SolidSource(0);  // a null brush acts as black pattern bits
  if (code == 0xF0)
    Note(*dc, plat::test::DrawnShape::Fill, MapRect(*dc, x, y, x + w, y + hgt));
  // A pattern copy, black or white is kept as a fill; other operations as pixels.
  SheetScope keep(*dc, code == 0xF0 || code == 0x00 || code == 0xFF);
  if (keep) {
    const IRect area = MapRect(*dc, x, y, x + w, y + hgt);
    SheetPath p;
    p.Rect(area.left, area.top, area.right, area.bottom);
    SheetFill(*dc, *keep.sheet(), std::move(p),
              SheetPaintOf(code == 0xF0 ? src : SolidSource(code == 0xFF ? 0xFFFFFF : 0)), false);
  }
  PatRegion(*dc, Region(MapRect(*dc, x, y, x + w, y + hgt)), src, code);
  return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DC* dc = LookupDC(h);
  if (!dc)
    return static_cast<COLORREF>(-1);
  if (Traces(*dc))
    TraceCall(*dc, "SetPixel(" + Args({x, y, static_cast<long long>(c)}) + ")");
  if (MetaRecord(h, META_SETPIXEL, {static_cast<uint16_t>(c & 0xFFFF), static_cast<uint16_t>(c >> 16), W(y), W(x)}))
    return c;
  if (dc->invalid || !Target(*dc))
    return static_cast<COLORREF>(-1);
  int dx, dy;
  LPtoDPWide(*dc, x, y, dx, dy);
  if (!EffectiveClip(*dc).Contains(dx + dc->orgX, dy + dc->orgY))
    return static_cast<COLORREF>(-1);
  uint32_t p = ResolveColor(*dc, c);
  PaintRegion(*dc, Region(IRect{dx, dy, dx + 1, dy + 1}), SolidSource(p), R2_COPYPEN);
  return RefFromPixel(p);
}

COLORREF GetPixel(HDC h, int x, int y) {
  DC* dc = LookupDrawingDC(h);
  if (!dc)
    return static_cast<COLORREF>(-1);
  int dx, dy;
  LPtoDPWide(*dc, x, y, dx, dy);
  dx += dc->orgX;
  dy += dc->orgY;
  if (!EffectiveClip(*dc).Contains(dx, dy))
    return static_cast<COLORREF>(-1);
  Raster* r = Target(*dc);
  uint32_t p = RowOf(*r, dy)[dx];
  return RefFromPixel(p & 0xFFFFFF);
}

BOOL ExtFloodFill(HDC h, int x, int y, COLORREF c, UINT type) {
  DC* dc = LookupDC(h);
  if (!dc)
    return FALSE;
  if (Traces(*dc))
    TraceCall(*dc, "ExtFloodFill(" + Args({x, y, static_cast<long long>(c), type}) + ")");
  if (MetaRecord(h, META_FLOODFILL, {static_cast<uint16_t>(c & 0xFFFF), static_cast<uint16_t>(c >> 16), W(y), W(x)}))
    return TRUE;
  if (dc->invalid || !Target(*dc))
    return FALSE;
  int dx, dy;
  LPtoDPWide(*dc, x, y, dx, dy);
  dx += dc->orgX;
  dy += dc->orgY;
  Region clip = EffectiveClip(*dc);
  if (!clip.Contains(dx, dy))
    return FALSE;
  Raster* r = Target(*dc);
  auto px = [&](int xx, int yy) {
    return RowOf(*r, yy)[xx] & 0xFFFFFF;
  };
  uint32_t ref = ResolveColor(*dc, c);
  auto fillable = [&](int xx, int yy) {
    uint32_t p = px(xx, yy);
    return type == FLOODFILLSURFACE ? p == ref : p != ref;
  };
  if (!fillable(dx, dy))
    return FALSE;
  // Scan-line flood over the clip, collecting spans, then one brush paint.
  IRect box = clip.Box();
  int w = box.right - box.left, hh = box.bottom - box.top;
  std::vector<uint8_t> seen(static_cast<size_t>(w) * hh, 0);
  std::vector<std::vector<int>> rows(hh);
  std::vector<Pt> stack{{dx, dy}};
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    if (seen[(sy - box.top) * w + (sx - box.left)])
      continue;
    int a = sx, b = sx;
    while (a - 1 >= box.left && !seen[(sy - box.top) * w + (a - 1 - box.left)] && clip.Contains(a - 1, sy) && fillable(a - 1, sy))
      --a;
    while (b + 1 < box.right && !seen[(sy - box.top) * w + (b + 1 - box.left)] && clip.Contains(b + 1, sy) && fillable(b + 1, sy))
      ++b;
    for (int i = a; i <= b; ++i)
      seen[(sy - box.top) * w + (i - box.left)] = 1;
    rows[sy - box.top].push_back(a - dc->orgX);
    rows[sy - box.top].push_back(b + 1 - dc->orgX);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < box.top || ny >= box.bottom)
        continue;
      for (int i = a; i <= b; ++i)
        if (!seen[(ny - box.top) * w + (i - box.left)] && clip.Contains(i, ny) && fillable(i, ny))
          stack.emplace_back(i, ny);
    }
  }
  Source brush;
  if (BrushSource(*dc, dc->st.brush, brush))
    PatRegion(*dc, Region::FromRows(box.top - dc->orgY, rows), brush, 0xF0);
  return TRUE;
}

BOOL FloodFill(HDC h, int x, int y, COLORREF border) { return ExtFloodFill(h, x, y, border, FLOODFILLBORDER); }
