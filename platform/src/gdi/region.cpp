/*
 * Holds a set of pixels as horizontal bands, sorted from top to bottom without overlap, each with
 * a flat ascending list of x edges that open and close spans in turn. Top and left edges are
 * inside, bottom and right edges outside. Results are brought to one canonical form, without empty
 * bands or touching bands of equal spans, and the queries and the comparison rely on it. Combine
 * cuts two regions into common strips of rows and lets CombineSpans merge the edges of each strip;
 * InnerBoundary uses the same sweep to find a region's rim.
 */
#include "gdi/region.h"

#include <algorithm>
#include <climits>

#include "win/gdi.h"

namespace plat::gdi {

namespace {

// Merges possibly overlapping or touching spans into the canonical form.
std::vector<int> MergeSpans(std::vector<std::pair<int, int>> spans) {
  // Sorting by left edge means a span can only meet the last one written. (5, 9), (1, 5), (7, 12)
  // become 1, 12: the second touches the first at 5 and the third overlaps at 7. Empty or reversed
  // spans are dropped.
  std::sort(spans.begin(), spans.end());
  std::vector<int> out;
  for (auto [a, b] : spans) {
    if (b <= a)
      continue;
    if (!out.empty() && a <= out.back()) {
      out.back() = std::max(out.back(), b);
      continue;
    }
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

// All four operations give false when both inputs are false; CombineSpans needs this for its last
// span to close.
bool Apply(Region::Op op, bool a, bool b) {
  switch (op) {
    case Region::Op::And: return a && b;
    case Region::Op::Or: return a || b;
    case Region::Op::Xor: return a != b;
    case Region::Op::Diff: return a && !b;
  }
  return false;
}

// Combines two canonical span lists of one band by sweeping their edges in order:
// every edge toggles its list's inside state, and the result's edges are where the
// combined state changes (so touching spans merge by themselves).
void CombineSpans(const std::vector<int>& a, const std::vector<int>& b, Region::Op op, std::vector<int>& out) {
  // The output is cleared first, so it must not be one of the inputs. For 0, 10 and 5, 15, Xor
  // gives 0, 5, 10, 15 and Or gives 0, 15.
  out.clear();
  size_t i = 0, j = 0;
  bool ia = false, ib = false, cur = false;
  while (i < a.size() || j < b.size()) {
    int x = i < a.size() ? a[i] : b[j];
    if (j < b.size() && b[j] < x)
      x = b[j];
    // Edges at the same x are taken from both lists before the state is judged. With 0, 5 and 5, 9
    // under Or, the state at 5 stays inside, so no edge is written there.
    while (i < a.size() && a[i] == x) {
      ia = !ia;
      ++i;
    }
    while (j < b.size() && b[j] == x) {
      ib = !ib;
      ++j;
    }
    bool in = Apply(op, ia, ib);
    if (in != cur) {
      out.push_back(x);
      cur = in;
    }
  }
}

}  // namespace

// An empty rectangle leaves no bands, which is the one form an empty region has.
Region::Region(const IRect& r) {
  if (!r.Empty())
    m_bands.push_back(Band{r.top, r.bottom, {r.left, r.right}});
}

Region Region::FromRects(const std::vector<IRect>& rects) {
  // Pairwise unions, level by level, so many rectangles cost n log n band work, not n^2.
  std::vector<Region> level;
  level.reserve(rects.size());
  for (const IRect& r : rects)
    if (!r.Empty())
      level.emplace_back(r);
  while (level.size() > 1) {
    std::vector<Region> next;
    next.reserve((level.size() + 1) / 2);
    for (size_t i = 0; i + 1 < level.size(); i += 2)
      next.push_back(Combine(level[i], level[i + 1], Op::Or));
    // An odd region out moves up unchanged, so five rectangles shrink to 3, then 2, then 1 region.
    if (level.size() & 1)
      next.push_back(std::move(level.back()));
    level = std::move(next);
  }
  return level.empty() ? Region() : std::move(level.front());
}

// Row i lies at top + i and lists its spans as pairs of x edges, which may be unsorted or overlap.
// An empty row leaves a gap between bands.
Region Region::FromRows(int top, const std::vector<std::vector<int>>& rows) {
  Region out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() == 2) {  // the common case: one span
      out.AppendRow(top + static_cast<int>(i), rows[i][0], rows[i][1]);
      continue;
    }
    std::vector<std::pair<int, int>> spans;
    for (size_t k = 0; k + 1 < rows[i].size(); k += 2)
      spans.emplace_back(rows[i][k], rows[i][k + 1]);
    std::vector<int> xs = MergeSpans(std::move(spans));
    if (xs.empty())
      continue;
    int y = top + static_cast<int>(i);
    out.m_bands.push_back(Band{y, y + 1, std::move(xs)});
  }
  // AppendRow joins equal rows of one span as it goes; rows that went through MergeSpans are
  // joined only here.
  out.Normalise();
  return out;
}

// Grows the last band when the row continues it with the same single span, otherwise starts a new
// one. Only the last band is looked at, so rows must come in from top to bottom.
void Region::AppendRow(int y, int x0, int x1) {
  if (x1 <= x0)
    return;
  if (!m_bands.empty()) {
    Band& last = m_bands.back();
    if (last.bottom == y && last.xs.size() == 2 && last.xs[0] == x0 && last.xs[1] == x1) {
      last.bottom = y + 1;
      return;
    }
  }
  m_bands.push_back(Band{y, y + 1, {x0, x1}});
}

// Drops bands without rows or spans and joins touching bands with equal spans. It does not sort:
// the bands must already be in order.
void Region::Normalise() {
  std::vector<Band> out;
  for (Band& b : m_bands) {
    if (b.xs.empty() || b.bottom <= b.top)
      continue;
    if (!out.empty() && out.back().bottom == b.top && out.back().xs == b.xs) {
      out.back().bottom = b.bottom;
      continue;
    }
    out.push_back(std::move(b));
  }
  m_bands = std::move(out);
}

IRect Region::Box() const {
  if (m_bands.empty())
    return {};
  // Band order gives top and bottom directly, but the widest edges can be in any band. Each band
  // must have spans, since front and back of an empty list are not allowed.
  IRect r{INT_MAX, m_bands.front().top, INT_MIN, m_bands.back().bottom};
  for (const Band& b : m_bands) {
    r.left = std::min(r.left, b.xs.front());
    r.right = std::max(r.right, b.xs.back());
  }
  return r;
}

int Region::Type() const {
  if (m_bands.empty())
    return NULLREGION;
  if (m_bands.size() == 1 && m_bands[0].xs.size() == 2)
    return SIMPLEREGION;
  return COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
  for (const Band& b : m_bands) {
    // Bands are sorted, so once one starts below y no later one can hold it.
    if (y < b.top)
      return false;
    if (y >= b.bottom)
      continue;
    // Counts the edges at or left of x; an odd count means a span is open. With edges 2, 5, 8, 10,
    // x 5 counts two and is outside, while x 8 counts three and is inside.
    auto it = std::upper_bound(b.xs.begin(), b.xs.end(), x);
    return ((it - b.xs.begin()) & 1) != 0;
  }
  return false;
}

bool Region::Intersects(const IRect& r) const {
  if (r.Empty())
    return false;
  for (const Band& b : m_bands) {
    // Edges that only touch share no pixel, so they do not count as meeting, in rows here or in
    // columns below.
    if (b.bottom <= r.top || b.top >= r.bottom)
      continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (b.xs[i] < r.right && b.xs[i + 1] > r.left)
        return true;
  }
  return false;
}

void Region::Offset(int dx, int dy) {
  // Coordinates saturate far beyond any device, so a region moved out of reach
  // keeps no pixels (its spans and bands collapse) instead of wrapping around.
  static constexpr int64_t kReach = 1 << 30;
  auto move = [](int v, int d) { return static_cast<int>(std::clamp<int64_t>(int64_t{v} + d, -kReach, kReach)); };
  bool collapsed = false;
  for (Band& b : m_bands) {
    b.top = move(b.top, dy);
    b.bottom = move(b.bottom, dy);
    std::vector<int> xs;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
      int x0 = move(b.xs[i], dx), x1 = move(b.xs[i + 1], dx);
      // Two edges pushed to the same limit leave a span without width, which is dropped.
      if (x1 > x0) {
        xs.push_back(x0);
        xs.push_back(x1);
      }
    }
    collapsed |= xs.size() != b.xs.size() || b.bottom <= b.top;
    b.xs = std::move(xs);
  }
  // Only lost spans or bands can break the canonical form; a plain shift keeps it, so the extra
  // pass is skipped.
  if (collapsed)
    Normalise();
}

// Narrows each span by d on both sides; rows are untouched. d must not be negative, or
// neighbouring spans could grow into each other.
Region Region::ShrinkX(int d) const {
  Region out;
  for (const Band& b : m_bands) {
    Band n{b.top, b.bottom, {}};
    // A span must be wider than 2 * d to survive: with d 2, 10 to 14 disappears and 10 to 15
    // becomes 12 to 13.
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (static_cast<int64_t>(b.xs[i + 1]) - b.xs[i] > 2 * static_cast<int64_t>(d)) {
        n.xs.push_back(b.xs[i] + d);
        n.xs.push_back(b.xs[i + 1] - d);
      }
    out.m_bands.push_back(std::move(n));
  }
  // Bands may have lost all spans, or become equal to a neighbour once their narrow spans were
  // gone.
  out.Normalise();
  return out;
}

Region Region::InnerBoundary() const {
  // Row by row: the interior of a row is its spans narrowed by one, cut to the spans of
  // the rows above and below; the rim is the rest. Rows inside one band share all three.
  static const std::vector<int> none;
  Region out;
  std::vector<int> shrunk, inner, tmp, rim;
  auto narrow = [](const std::vector<int>& xs, std::vector<int>& o) {
    o.clear();
    // A span of one or two pixels has no interior and so belongs wholly to the rim.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      if (static_cast<int64_t>(xs[i + 1]) - xs[i] > 2) {
        o.push_back(xs[i] + 1);
        o.push_back(xs[i + 1] - 1);
      }
  };
  // Reads shrunk, so narrow must have run for the band first. An empty row range writes nothing,
  // and equal rims are joined here, so no Normalise is needed at the end.
  auto emit = [&](int y0, int y1, const std::vector<int>& above, const std::vector<int>& below, const Band& b) {
    CombineSpans(shrunk, above, Op::And, tmp);
    CombineSpans(tmp, below, Op::And, inner);
    CombineSpans(b.xs, inner, Op::Diff, rim);
    if (rim.empty() || y1 <= y0)
      return;
    if (!out.m_bands.empty() && out.m_bands.back().bottom == y0 && out.m_bands.back().xs == rim)
      out.m_bands.back().bottom = y1;
    else
      out.m_bands.push_back(Band{y0, y1, rim});
  };
  for (size_t k = 0; k < m_bands.size(); ++k) {
    const Band& b = m_bands[k];
    // A neighbour counts only if it touches this band; across a gap the row has nothing above it
    // and is all rim.
    const std::vector<int>& up = (k > 0 && m_bands[k - 1].bottom == b.top) ? m_bands[k - 1].xs : none;
    const std::vector<int>& down = (k + 1 < m_bands.size() && m_bands[k + 1].top == b.bottom) ? m_bands[k + 1].xs : none;
    narrow(b.xs, shrunk);
    if (b.bottom - b.top == 1) {
      emit(b.top, b.bottom, up, down, b);
      continue;
    }
    // For a 5 x 5 square the first and last rows give 0, 5, and the three between give 0, 1, 4, 5.
    // In a band of two rows the middle call has no rows.
    emit(b.top, b.top + 1, up, b.xs, b);
    emit(b.top + 1, b.bottom - 1, b.xs, b.xs, b);
    emit(b.bottom - 1, b.bottom, b.xs, down, b);
  }
  return out;
}

std::vector<IRect> Region::Rects() const {
  std::vector<IRect> out;
  for (const Band& b : m_bands)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      out.push_back(IRect{b.xs[i], b.top, b.xs[i + 1], b.bottom});
  return out;
}

// Comparing band by band is enough because equal sets of pixels have the same canonical bands.
bool Region::operator==(const Region& o) const {
  if (m_bands.size() != o.m_bands.size())
    return false;
  for (size_t i = 0; i < m_bands.size(); ++i) {
    const Band& a = m_bands[i];
    const Band& b = o.m_bands[i];
    if (a.top != b.top || a.bottom != b.bottom || a.xs != b.xs)
      return false;
  }
  return true;
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
  // Quick answers for empty operands and for a rectangle that holds the other region.
  if (b.Empty())
    return op == Op::And ? Region() : a;
  if (a.Empty())
    return (op == Op::Or || op == Op::Xor) ? b : Region();
  // The shortcut serves And alone: when a rectangle holds the other region, the intersection is
  // that other region.
  if (op == Op::And) {
    auto holds = [](const Region& rect, const Region& other) {
      if (rect.Type() != SIMPLEREGION)
        return false;
      IRect r = rect.Box(), o = other.Box();
      return r.left <= o.left && r.top <= o.top && r.right >= o.right && r.bottom >= o.bottom;
    };
    if (holds(a, b))
      return b;
    if (holds(b, a))
      return a;
  }
  // Split both band lists at every band edge of either, then combine band by band.
  std::vector<int> ys;
  ys.reserve(2 * (a.m_bands.size() + b.m_bands.size()));
  for (const Band& x : a.m_bands) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  for (const Band& x : b.m_bands) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  out.m_bands.reserve(ys.size());
  size_t ia = 0, ib = 0;
  static const std::vector<int> none;
  std::vector<int> xs;
  // Rows 0 to 10 and 5 to 15 give the strips 0 to 5, 5 to 10 and 10 to 15. No band edge falls
  // inside a strip, so one pair of span lists holds for all its rows.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    int y0 = ys[i], y1 = ys[i + 1];
    // Strips only move down, so the band positions never go back and each list is walked once.
    while (ia < a.m_bands.size() && a.m_bands[ia].bottom <= y0)
      ++ia;
    while (ib < b.m_bands.size() && b.m_bands[ib].bottom <= y0)
      ++ib;
    // The bands ending above the strip are already passed, so one starting at or before y0 covers
    // the whole strip; otherwise this region has nothing there.
    const std::vector<int>& sa = (ia < a.m_bands.size() && a.m_bands[ia].top <= y0) ? a.m_bands[ia].xs : none;
    const std::vector<int>& sb = (ib < b.m_bands.size() && b.m_bands[ib].top <= y0) ? b.m_bands[ib].xs : none;
    CombineSpans(sa, sb, op, xs);
    if (xs.empty())
      continue;
    if (!out.m_bands.empty() && out.m_bands.back().bottom == y0 && out.m_bands.back().xs == xs) {
      out.m_bands.back().bottom = y1;  // the same spans as the band above: grow it
      continue;
    }
    out.m_bands.push_back(Band{y0, y1, xs});
  }
  return out;
}

}  // namespace plat::gdi
