#include "gdi/region.h"

#include <algorithm>
#include <climits>

#include "win/gdi.h"

namespace plat::gdi {

namespace {

// Merges possibly overlapping or touching spans into the canonical form.
std::vector<int> MergeSpans(std::vector<std::pair<int, int>> spans) {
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

// Combines two canonical span lists of one band.
std::vector<int> CombineSpans(const std::vector<int>& a, const std::vector<int>& b, Region::Op op) {
  std::vector<int> edges;
  edges.reserve(a.size() + b.size());
  edges.insert(edges.end(), a.begin(), a.end());
  edges.insert(edges.end(), b.begin(), b.end());
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto inside = [](const std::vector<int>& s, int x) {
    // x is inside when an odd number of span edges lie at or below it
    auto it = std::upper_bound(s.begin(), s.end(), x);
    return ((it - s.begin()) & 1) != 0;
  };
  std::vector<int> out;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    int x = edges[i];
    bool ia = inside(a, x), ib = inside(b, x);
    bool in = false;
    switch (op) {
      case Region::Op::And: in = ia && ib; break;
      case Region::Op::Or: in = ia || ib; break;
      case Region::Op::Xor: in = ia != ib; break;
      case Region::Op::Diff: in = ia && !ib; break;
    }
    if (!in)
      continue;
    if (!out.empty() && out.back() == x)
      out.back() = edges[i + 1];
    else {
      out.push_back(x);
      out.push_back(edges[i + 1]);
    }
  }
  return out;
}

}  // namespace

Region::Region(const IRect& r) {
  if (!r.Empty())
    m_bands.push_back(Band{r.top, r.bottom, {r.left, r.right}});
}

Region Region::FromRects(const std::vector<IRect>& rects) {
  Region out;
  for (const IRect& r : rects)
    out = Combine(out, Region(r), Op::Or);
  return out;
}

Region Region::FromRows(int top, const std::vector<std::vector<int>>& rows) {
  Region out;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::pair<int, int>> spans;
    for (size_t k = 0; k + 1 < rows[i].size(); k += 2)
      spans.emplace_back(rows[i][k], rows[i][k + 1]);
    std::vector<int> xs = MergeSpans(std::move(spans));
    if (xs.empty())
      continue;
    int y = top + static_cast<int>(i);
    out.m_bands.push_back(Band{y, y + 1, std::move(xs)});
  }
  out.Normalise();
  return out;
}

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
    if (y < b.top)
      return false;
    if (y >= b.bottom)
      continue;
    auto it = std::upper_bound(b.xs.begin(), b.xs.end(), x);
    return ((it - b.xs.begin()) & 1) != 0;
  }
  return false;
}

bool Region::Intersects(const IRect& r) const {
  if (r.Empty())
    return false;
  for (const Band& b : m_bands) {
    if (b.bottom <= r.top || b.top >= r.bottom)
      continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (b.xs[i] < r.right && b.xs[i + 1] > r.left)
        return true;
  }
  return false;
}

void Region::Offset(int dx, int dy) {
  for (Band& b : m_bands) {
    b.top += dy;
    b.bottom += dy;
    for (int& x : b.xs)
      x += dx;
  }
}

std::vector<IRect> Region::Rects() const {
  std::vector<IRect> out;
  for (const Band& b : m_bands)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      out.push_back(IRect{b.xs[i], b.top, b.xs[i + 1], b.bottom});
  return out;
}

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
  // Split both band lists at every band edge of either, then combine band by band.
  std::vector<int> ys;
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
  size_t ia = 0, ib = 0;
  static const std::vector<int> none;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    int y0 = ys[i], y1 = ys[i + 1];
    while (ia < a.m_bands.size() && a.m_bands[ia].bottom <= y0)
      ++ia;
    while (ib < b.m_bands.size() && b.m_bands[ib].bottom <= y0)
      ++ib;
    const std::vector<int>& sa = (ia < a.m_bands.size() && a.m_bands[ia].top <= y0) ? a.m_bands[ia].xs : none;
    const std::vector<int>& sb = (ib < b.m_bands.size() && b.m_bands[ib].top <= y0) ? b.m_bands[ib].xs : none;
    std::vector<int> xs = CombineSpans(sa, sb, op);
    if (!xs.empty())
      out.m_bands.push_back(Band{y0, y1, std::move(xs)});
  }
  out.Normalise();
  return out;
}

}  // namespace plat::gdi
