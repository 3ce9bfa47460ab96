// Areas as lists of non-overlapping rectangles (update regions, visible parts).
#pragma once

#include <vector>

#include "win/types.h"

namespace plat::user {

// Wide rectangle for computing without 16-bit overflow.
struct Box {
  int l = 0, t = 0, r = 0, b = 0;
  bool Empty() const { return l >= r || t >= b; }
};
using Area = std::vector<Box>;

inline Box ToBox(const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const Box& b);  // clamped to 16 bits
Box Intersect(const Box& a, const Box& b);
Box Bounds(const Area& a);
bool Contains(const Box& b, int x, int y);
// a minus b.
void Subtract(Area& a, const Box& b);
void Subtract(Area& a, const Area& b);
void Intersect(Area& a, const Box& b);
Area Intersect(const Area& a, const Area& b);
// Adds b (what is already covered is not added twice).
void Add(Area& a, const Box& b);
void Offset(Area& a, int dx, int dy);
bool Empty(const Area& a);
long long Pixels(const Area& a);

}  // namespace plat::user
