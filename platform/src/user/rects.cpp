/*
 * Does rectangle arithmetic on half-open boxes, whose left and top edges belong to them while the
 * right and bottom edges do not. An area is a plain list of boxes, and its set operations rest on
 * the Intersect of two boxes. Subtract cuts boxes into pieces, and Add uses Subtract so that only
 * uncovered parts join the list.
 */
#include "user/rects.h"

#include <algorithm>

namespace plat::user {

namespace {
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
}  // namespace

RECT ToRect(const Box& b) { return RECT{Clamp16(b.l), Clamp16(b.t), Clamp16(b.r), Clamp16(b.b)}; }

Box Intersect(const Box& a, const Box& b) {
  // Boxes that merely touch come out with zero width or height and count as empty.
  Box r{std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
  if (r.Empty())
    return Box{};
  return r;
}

Box Bounds(const Area& a) {
  Box r;
  bool first = true;
  for (const Box& b : a) {
    if (b.Empty())
      continue;
    // The first non-empty box seeds the result; starting from the zero box would pull the origin
    // into the bounds.
    if (first) {
      r = b;
      first = false;
    } else {
      r.l = std::min(r.l, b.l);
      r.t = std::min(r.t, b.t);
      r.r = std::max(r.r, b.r);
      r.b = std::max(r.b, b.b);
    }
  }
  return r;
}

bool Contains(const Box& b, int x, int y) { return x >= b.l && x < b.r && y >= b.t && y < b.b; }

void Subtract(Area& a, const Box& cut) {
  if (cut.Empty())
    return;
  Area out;
  out.reserve(a.size() + 4);
  for (const Box& b : a) {
    Box i = Intersect(b, cut);
    if (i.Empty()) {
      out.push_back(b);
      continue;
    }
    // Full-width strips above and below the cut come first, then side pieces only as high as the
    // cut, so the pieces never overlap. Cutting 3,3,6,6 out of 0,0,10,10 leaves 0,0,10,3, then
    // 0,6,10,10, then 0,3,3,6, then 6,3,10,6.
    if (b.t < i.t)
      out.push_back(Box{b.l, b.t, b.r, i.t});
    if (i.b < b.b)
      out.push_back(Box{b.l, i.b, b.r, b.b});
    if (b.l < i.l)
      out.push_back(Box{b.l, i.t, i.l, i.b});
    if (i.r < b.r)
      out.push_back(Box{i.r, i.t, b.r, i.b});
  }
  a.swap(out);
}

void Subtract(Area& a, const Area& b) {
  for (const Box& x : b)
    Subtract(a, x);
}

void Intersect(Area& a, const Box& b) {
  Area out;
  for (const Box& x : a) {
    Box i = Intersect(x, b);
    if (!i.Empty())
      out.push_back(i);
  }
  a.swap(out);
}

Area Intersect(const Area& a, const Area& b) {
  Area out;
  for (const Box& x : a)
    for (const Box& y : b) {
      Box i = Intersect(x, y);
      if (!i.Empty())
        out.push_back(i);
    }
  return out;
}

void Add(Area& a, const Box& b) {
  if (b.Empty())
    return;
  Area piece{b};
  // Keeps the list free of overlaps, which Pixels relies on when it sums the boxes.
  Subtract(piece, a);
  a.insert(a.end(), piece.begin(), piece.end());
  // Keep lists short: merge neighbours that form one rectangle.
  bool merged = true;
  while (merged && a.size() > 1) {
    merged = false;
    // A merge erases an element and shifts the indices, so the search starts over after each one.
    for (size_t i = 0; i < a.size() && !merged; ++i)
      for (size_t j = i + 1; j < a.size() && !merged; ++j) {
        Box& x = a[i];
        const Box& y = a[j];
        if (x.t == y.t && x.b == y.b && (x.r == y.l || y.r == x.l)) {
          x.l = std::min(x.l, y.l);
          x.r = std::max(x.r, y.r);
          merged = true;
        } else if (x.l == y.l && x.r == y.r && (x.b == y.t || y.b == x.t)) {
          x.t = std::min(x.t, y.t);
          x.b = std::max(x.b, y.b);
          merged = true;
        }
        if (merged)
          a.erase(a.begin() + static_cast<long>(j));
      }
  }
}

void Offset(Area& a, int dx, int dy) {
  for (Box& b : a) {
    b.l += dx;
    b.r += dx;
    b.t += dy;
    b.b += dy;
  }
}

bool Empty(const Area& a) {
  for (const Box& b : a)
    if (!b.Empty())
      return false;
  return true;
}

long long Pixels(const Area& a) {
  long long n = 0;
  for (const Box& b : a)
    if (!b.Empty())
      n += static_cast<long long>(b.r - b.l) * (b.b - b.t);
  return n;
}

}  // namespace plat::user
