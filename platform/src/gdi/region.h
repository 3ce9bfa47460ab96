// A region: a set of device pixels kept as y-bands of sorted, non-overlapping x spans.
// Every shape of the layer is rasterised into one, so drawing, clipping and region
// objects share exactly the same pixel rules.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::gdi {

struct IRect {  // wide device rectangle, right and bottom exclusive
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const IRect&) const = default;
};

class Region {
public:
  struct Band {
    int top, bottom;         // rows top <= y < bottom
    std::vector<int> xs;     // pairs x0, x1 (x0 <= x < x1), sorted, disjoint, non-touching
  };

  Region() = default;
  explicit Region(const IRect& r);

  static Region FromRects(const std::vector<IRect>& rects);
  // One row's spans per y (rows[y - top]); spans may overlap; they are merged.
  static Region FromRows(int top, const std::vector<std::vector<int>>& rows);

  // Adds row y with the one span [x0, x1); rows must come in increasing order.
  void AppendRow(int y, int x0, int x1);

  bool Empty() const { return m_bands.empty(); }
  IRect Box() const;
  int Type() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  bool Contains(int x, int y) const;
  bool Intersects(const IRect& r) const;
  void Offset(int dx, int dy);
  // Every span narrowed by d pixels at both ends (spans that vanish are dropped).
  Region ShrinkX(int d) const;
  // The pixels that have a 4-neighbour outside the region (its one-pixel inner rim).
  Region InnerBoundary() const;
  std::vector<IRect> Rects() const;  // band by band, left to right
  const std::vector<Band>& Bands() const { return m_bands; }
  bool operator==(const Region& o) const;

  enum class Op { And, Or, Xor, Diff };
  static Region Combine(const Region& a, const Region& b, Op op);
  Region Intersect(const IRect& r) const { return Combine(*this, Region(r), Op::And); }

private:
  void Normalise();  // drops empty bands, merges equal neighbours
  std::vector<Band> m_bands;
};

}  // namespace plat::gdi
