// Point editing of polylines, polygons and curves: appending, closing, deleting,
// reversing, joining and breaking, inserting at the mouse, smooth control points and
// the area test of area selection.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gfxalloc.h"
#include "graphics/gfxdebug.h"
#include "graphics/gfxmath.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

namespace {

// Edits the vertices of a shape by unpacking its sections into a flat vertex list, changing that
// list and packing it again. Most editing operations follow the path Explode, change the Shape,
// Implode; until Implode succeeds the object still holds its old points. Vertex 0 is the start
// point and vertex i is entry i - 1 of the list, an offset that runs through the index arithmetic
// here. Deleting, reversing, joining and breaking share the flags PT_FIGURE, PT_SELECTED, PT_BREAK
// and PT_MOVED, the last two serving as working marks while a shape is broken up. Callers hold no
// pointers into the sections across an edit, because Implode replaces the blocks.
constexpr double kPi = 3.14159265358979323846;

// One vertex after the start point with the segment that ends at it.
struct Vx {
  POINT c1, c2, p;
  bool bezier;
  int section;  // vertices of one section stay together
  uint8_t flag;
};

// An editable copy of a shape. The start point and its flag stand apart because no segment ends
// there, so vertex i is v[i - 1] and a shape with n == 0 has an empty list.
struct Shape {
  POINT start;
  uint8_t flag0;
  std::vector<Vx> v;  // vertices 1..n
};

// Walks the sections in order while vi runs on across them, so the section counts must add up to n
// for the flags to stay with their vertices. The result shares no memory with the object.
Shape Explode(const PolyData* d) {
  Shape s{d->start, d->flags[0], {}};
  s.v.reserve(d->n);
  uint16_t vi = 1;
  for (uint16_t k = 0; k < d->sections; ++k) {
    const PolySection& sec = d->sect[k];
    const bool bez = (sec.kind & POLY_BEZIER) != 0;
    for (uint16_t i = 0; i < sec.count; ++i, ++vi) {
      Vx x{};
      x.bezier = bez;
      x.section = k;
      x.flag = d->flags[vi];
      if (bez) {
        x.c1 = sec.points[3 * i];
        x.c2 = sec.points[3 * i + 1];
        x.p = sec.points[3 * i + 2];
      } else {
        // A straight vertex keeps its controls on the vertex itself; Implode stores only p for it.
        x.p = x.c1 = x.c2 = sec.points[i];
      }
      s.v.push_back(x);
    }
  }
  return s;
}

// Builds the sections again from the vertex list; consecutive vertices of one section
// (same number and kind) share a section. Leaves the object as it was on failure.
bool Implode(MMHeapHandle heap, PolyData* d, const Shape& s) {
  // n + 1 must still fit in 16 bits, since vertex numbers run from 0 to n.
  if (s.v.size() >= 0xFFFF) return false;
  const auto n = static_cast<uint16_t>(s.v.size());
  std::vector<std::pair<size_t, size_t>> runs;  // first, count
  for (size_t i = 0; i < s.v.size(); ++i) {
    // Section numbers matter only by comparison with the neighbour, so gaps and -1 are allowed.
    // Three vertices numbered 0, 0, 1 of one kind give the runs {0, 2} and {2, 1}.
    if (i == 0 || s.v[i].section != s.v[i - 1].section || s.v[i].bezier != s.v[i - 1].bezier)
      runs.push_back({i, 0});
    ++runs.back().second;
  }
  uint32_t stored = 0;
  for (const Vx& x : s.v) stored += x.bezier ? 3 : 1;
  if (!PolyFitsRecord(static_cast<uint32_t>(runs.size()), stored)) return false;
  auto* flags = static_cast<uint8_t*>(GfxAlloc(heap, size_t{n} + 1));
  auto* sect = runs.empty() ? nullptr : static_cast<PolySection*>(GfxAlloc(heap, sizeof(PolySection) * runs.size()));
  bool ok = flags && (runs.empty() || sect);
  // Counts the sections whose point block exists, so the failure path frees exactly those blocks
  // and never reads an unfilled section.
  size_t made = 0;
  for (; ok && made < runs.size(); ++made) {
    const auto [first, count] = runs[made];
    const bool bez = s.v[first].bezier;
    auto* pts = static_cast<POINT*>(GfxAlloc(heap, sizeof(POINT) * count * (bez ? 3 : 1)));
    if (!pts) {
      ok = false;
      break;
    }
    for (size_t i = 0; i < count; ++i) {
      const Vx& x = s.v[first + i];
      if (bez) {
        pts[3 * i] = x.c1;
        pts[3 * i + 1] = x.c2;
        pts[3 * i + 2] = x.p;
      } else {
        pts[i] = x.p;
      }
    }
    sect[made] = PolySection{static_cast<uint16_t>(count), static_cast<uint16_t>(bez ? POLY_BEZIER : 0), pts};
  }
  if (!ok) {
    for (size_t i = 0; i < made; ++i) GfxFreeAny(sect[i].points);
    if (sect) GfxFreeAny(sect);
    if (flags) GfxFreeAny(flags);
    return false;
  }
  // The old blocks go only after the new ones are complete; freeing them earlier would leave
  // nothing to fall back on when an allocation fails.
  for (uint16_t k = 0; k < d->sections; ++k) GfxFreeAny(d->sect[k].points);
  if (d->sect) GfxFreeAny(d->sect);
  if (d->flags) GfxFreeAny(d->flags);
  flags[0] = s.flag0;
  for (uint16_t i = 0; i < n; ++i) flags[i + 1] = s.v[i].flag;
  d->flags = flags;
  d->sect = sect;
  d->sections = static_cast<uint16_t>(runs.size());
  d->n = n;
  d->start = s.start;
  // The vertices may have moved, so the shape is marked stale here for the editing operations that
  // end in Implode.
  d->shape |= POLY_STALE;
  return true;
}

MMHeapHandle HeapOf(OogsContext* c) { return c->heap; }

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// The last vertex of the figure that vertex `from` begins.
uint16_t FigureEnd(const PolyData* d, uint16_t from) {
  // A flagged vertex belongs to the next figure, so the walk stops before it. With n = 5 and
  // PT_FIGURE on vertex 3, the figure from 0 ends at 2 and the one from 3 ends at 5.
  uint16_t e = from;
  while (e < d->n && !(d->flags[e + 1] & PT_FIGURE)) ++e;
  return e;
}

// Removes vertex v and joins its neighbours. Later vertices move down by one, so callers that
// delete several by index go from high to low. The list must not be empty when v is 0, and v must
// not exceed its size.
void DeleteIn(Shape& s, uint16_t v) {
  if (v == 0) {
    const bool figure = (s.flag0 & PT_FIGURE) != 0;
    // Vertex 1 becomes the start point and the segment that led to it disappears. The figure bit
    // is carried over so that the first figure keeps its beginning.
    s.start = s.v[0].p;
    s.flag0 = static_cast<uint8_t>(s.v[0].flag | (figure ? PT_FIGURE : 0));
    s.v.erase(s.v.begin());
    return;
  }
  const Vx gone = s.v[v - 1];
  // The merged curve leaves as the removed segment did and arrives as the next one does: A (a1,
  // a2) B (b1, b2) C without B becomes A (a1, b2) C. Across a figure boundary there is no segment
  // to merge.
  if (gone.bezier && v < s.v.size() && s.v[v].bezier && !(s.v[v].flag & PT_FIGURE)) s.v[v].c1 = gone.c1;
  // When a figure loses its first vertex, the next one must begin it, or the figure would run into
  // the one before.
  if ((gone.flag & PT_FIGURE) && v < s.v.size()) s.v[v].flag |= PT_FIGURE;
  s.v.erase(s.v.begin() + (v - 1));
}

double Direction(POINT from, POINT to) {
  const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
  return dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
}

POINT Toward(POINT from, POINT to, double s) {
  return POINT{OogsClamp16(GfxTrunc(from.x + (double(to.x) - from.x) * s)),
               OogsClamp16(GfxTrunc(from.y + (double(to.y) - from.y) * s))};
}

POINT Turn(POINT centre, POINT p, double angle) {
  POINT out;
  XfRotatePoints(centre, angle, 1, &p, &out);
  return out;
}

void Repaint(OogsObject* o) {
  OogsMarkChanged(o, 1);
  OogsInvalidateObject(o->context, o);
}

}  // namespace

// Computes the controls around V for the curves P to V and V to N. out[0] and out[1] are the
// controls of the first curve and out[2] is its end V; out[3], out[4] and out[5] do the same for
// the second. Tension is the control distance in percent of the segment length, limited to 0 to
// 100.
void CurveSmoothControls(POINT P, POINT V, POINT N, POINT out[6], int tension, int flags) {
  double s = (tension > 100 ? 100 : tension < 0 ? 0 : tension) / 100.0;
  // A zero-length side has no direction, so the controls collapse onto their vertices.
  if (Same(V, P) || Same(V, N)) s = 0;
  out[0] = P;
  out[1] = V;
  out[2] = V;
  out[3] = V;
  out[4] = N;
  out[5] = N;
  if (tension == 0 || (flags & 4)) return;
  // The turn at V. The difference of two directions can lie outside half a circle, so the loops
  // that follow bring it back to the shorter turn.
  double d = Direction(V, N) - Direction(P, V);
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  // Sharp turns get shorter controls. The factor is 1 at 90 degrees, so there is no jump, 0.5 at
  // 150 degrees, and it falls to 0 for a full reversal.
  if (std::fabs(d) > kPi / 2) s *= std::sin(kPi - std::fabs(d));
  // Both controls start on the straight sides and turn by half the angle in opposite senses. For P
  // (0,0), V (100,0), N (100,100) and tension 25 they start at (75,0) and (100,25) and turn by +45
  // and -45 degrees.
  out[1] = Turn(V, Toward(V, P, s), d / 2);
  out[3] = Turn(V, Toward(V, N, s), -d / 2);
  // The outer controls leave P and N only when bit 8 is set together with bit 1 or bit 2.
  if (flags & 1) out[0] = (flags & 8) ? Turn(P, Toward(P, V, s), -d / 2) : P;
  if (flags & 2) out[4] = (flags & 8) ? Turn(N, Toward(N, V, s), d / 2) : N;
}

// Adds one vertex at the end; points holds three points for a curve and one otherwise. A vertex of
// the same kind as the last section joins it through Explode and Implode, any other kind starts a
// new section.
int PolyAppendVertex(OogsContext* c, OogsObject* o, uint8_t kind, const POINT* points) {
  PolyData* d = PolyDataOf(o);
  if (!d || !points) return 0;
  const bool bez = kind == POLY_KIND_CURVE;
  if (d->sections && ((d->sect[d->sections - 1].kind & POLY_BEZIER) != 0) == bez) {
    Shape s = Explode(d);
    Vx x{};
    x.bezier = bez;
    // The number of the last section puts the vertex in the same run, so Implode makes no extra
    // section.
    x.section = d->sections - 1;
    if (bez) {
      x.c1 = points[0];
      x.c2 = points[1];
      x.p = points[2];
    } else {
      x.p = x.c1 = x.c2 = points[0];
    }
    s.v.push_back(x);
    if (!Implode(HeapOf(c ? c : o->context), d, s)) return 0;
    o->flags |= OF_CHANGED;
    return 1;
  }
  return PolyAddSection(o, bez ? POLY_KIND_CURVE : POLY_KIND_LINE, 1, points);
}

// Appends one by one and returns how many vertices went in. On failure the earlier ones stay in
// the object.
int PolyAddPoints(OogsObject* o, uint8_t kind, uint16_t count, const POINT* points) {
  if (!PolyDataOf(o) || !points) return 0;
  const int k = kind == POLY_KIND_CURVE ? 3 : 1;
  for (uint16_t i = 0; i < count; ++i)
    if (!PolyAppendVertex(o->context, o, kind, points + size_t{i} * k)) return i;
  return count;
}

// Closes the shape by setting POLY_CLOSED and, unless the first figure already ends on the start
// point, by adding a last vertex equal to it. A closed shape made this way thus stores its start
// twice, which the deleting, breaking and area code takes into account.
void PolyClose(OogsContext* c, OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  if (!d || d->n == 0) return;
  if (Same(PolyVertex(d, FigureEnd(d, 0)), d->start)) {
    d->shape |= POLY_CLOSED | POLY_STALE;
    return;
  }
  d->shape |= POLY_CLOSED | POLY_STALE;
  Shape s = Explode(d);
  const Vx& first = s.v.front();
  Vx& last = s.v.back();
  const bool toolStraight = d->tool && d->tool->state == 1;
  Vx closing{};
  // No stored section has the number -1, so a straight closing segment gets a section of its own.
  // A curved one takes the last section's number below and joins it.
  closing.section = -1;
  closing.p = closing.c1 = closing.c2 = d->start;
  if (first.bezier && last.bezier && !toolStraight) {
    closing.bezier = true;
    closing.section = last.section;
    if (s.v.size() == 1) {
      closing.c1 = closing.c2 = last.p;
      // With a single curve there are no further neighbours to smooth against, so the controls of
      // the way back are derived from that curve's own two controls.
      MirrorControl(last.p, last.c2, &closing.c1, 0);
      closing.c2 = d->start;
      MirrorControl(d->start, first.c1, &closing.c2, 0);
    } else {
      const POINT before = s.v.size() >= 2 ? s.v[s.v.size() - 2].p : d->start;
      POINT a[6], b[6];
      CurveSmoothControls(before, last.p, d->start, a, 25, 0);
      CurveSmoothControls(last.p, d->start, first.p, b, 25, 0);
      // a describes the corner at the last vertex and b the one at the start: a[3] is the control
      // leaving the first corner, b[1] the one arriving at the second.
      closing.c1 = a[3];
      closing.c2 = b[1];
      // While a tool draws the shape, the neighbouring curves are adjusted too, so both corners
      // use matching controls. Otherwise the existing segments keep theirs.
      if (d->tool) {
        last.c2 = a[1];
        s.v.front().c1 = b[3];
      }
    }
  }
  // first and last refer into the vector and must not be used after this call, which may move its
  // elements.
  s.v.push_back(closing);
  if (Implode(HeapOf(c ? c : o->context), d, s)) o->flags |= OF_CHANGED;
}

// Returns 2 when the vertex is gone and 3 when it was refused or the rebuild failed. A shape with
// n == 0 is refused because its start point has no successor.
uint8_t PolyDeleteVertex(OogsContext* c, PolyData* d, uint16_t v) {
  if (!d || d->n == 0 || v > d->n) return 3;
  Shape s = Explode(d);
  DeleteIn(s, v);
  return Implode(c->heap, d, s) ? 2 : 3;
}

// Returns 2 after deleting, 0 when nothing is selected or the rebuild fails, 3 when the whole
// shape is selected and 1 when too little would remain. A closed triangle (n = 3) may lose one
// vertex; with two selected 3 - 2 is below 2 and the result is 1.
uint8_t PolyDeleteSelected(OogsContext* c, PolyData* d, int closeFlag) {
  if (!d) return 0;
  const bool closed = (d->shape & POLY_CLOSED) != 0;
  int closing = -1;
  if (closeFlag && closed && (d->flags[0] & PT_SELECTED)) {
    closing = FigureEnd(d, 0);
    // The closing vertex repeats the start, so it is kept out of the count and the deletion and
    // later moved onto the new start. The refusals below put its selection back.
    d->flags[closing] &= static_cast<uint8_t>(~PT_SELECTED);
  }
  uint32_t selected = 0;
  for (uint32_t i = 0; i <= d->n; ++i) selected += (d->flags[i] & PT_SELECTED) ? 1 : 0;
  auto undo = [&] {
    if (closing >= 0) d->flags[closing] |= PT_SELECTED;
  };
  if (selected == 0) {
    undo();
    return 0;
  }
  if (closed ? selected >= d->n : selected >= uint32_t{d->n} + 1) {
    undo();
    return 3;
  }
  if (closed ? int32_t{d->n} - int32_t(selected) < 2 : int32_t{d->n} - int32_t(selected) < 1) {
    undo();
    return 1;
  }
  Shape s = Explode(d);
  for (int32_t i = d->n; i >= 0; --i) {
    const uint8_t f = i == 0 ? s.flag0 : s.v[i - 1].flag;
    if (f & PT_SELECTED) {
      // A deletion below the closing vertex shifts it down: from 4, removing 2 and then 0 leaves
      // it at 2.
      if (i < closing) --closing;
      DeleteIn(s, static_cast<uint16_t>(i));
    }
  }
  if (closing >= 1 && static_cast<size_t>(closing) <= s.v.size()) {
    Vx& end = s.v[closing - 1];
    if (end.bezier && !s.v.empty() && s.v[0].bezier) MirrorControl(s.start, s.v[0].c1, &end.c2, 1);
    // Closes the ring again. In the triangle A B C A, deleting A leaves start B, then C and the
    // old closing A, which is moved to B.
    end.p = s.start;
    s.flag0 |= PT_FIGURE;
  }
  return Implode(c->heap, d, s) ? 2 : 0;
}

// A negative index deletes the selected points, another value that single vertex. The object is
// repainted only for result 2; the two functions called here leave that to their caller.
uint8_t PolyDeleteSelectedPoints(OogsObject* o, int32_t index) {
  PolyData* d = PolyDataOf(o);
  if (!d) return 0;
  const uint8_t r = index < 0 ? PolyDeleteSelected(o->context, d, 1)
                              : PolyDeleteVertex(o->context, d, static_cast<uint16_t>(index));
  if (r == 2) Repaint(o);
  return r;
}

// Reverses the order in which the vertices are drawn. Flags travel with their vertices except
// PT_FIGURE, which marks a beginning and therefore has to be placed anew.
void PolyReverse(PolyData* d) {
  if (!d || d->n == 0) return;
  // Work in place: the vertex list reversed, each segment's controls exchanged.
  Shape s = Explode(d);
  const size_t n = s.v.size();
  std::vector<POINT> q(n + 1);
  q[0] = s.start;
  for (size_t i = 0; i < n; ++i) q[i + 1] = s.v[i].p;
  std::vector<uint8_t> flags(n + 1);
  flags[0] = s.flag0;
  for (size_t i = 0; i < n; ++i) flags[i + 1] = s.v[i].flag;
  Shape r{q[n], 0, {}};
  const int maxSection = d->sections - 1;
  for (size_t j = 1; j <= n; ++j) {
    const Vx& orig = s.v[n - j];  // the segment from q[n-j] to q[n-j+1]
    Vx x{};
    x.bezier = orig.bezier;
    // Section numbers are mirrored as well: with three sections, 0 1 2 becomes 2 1 0, so the
    // groups keep their members and the numbers still rise.
    x.section = maxSection - orig.section;
    x.c1 = orig.c2;
    x.c2 = orig.c1;
    x.p = q[n - j];
    x.flag = static_cast<uint8_t>(flags[n - j] & ~PT_FIGURE);
    r.v.push_back(x);
  }
  r.flag0 = static_cast<uint8_t>((flags[n] & ~PT_FIGURE) | PT_FIGURE);
  // With n = 5 and a figure beginning at 3, the order 0 1 2 | 3 4 5 becomes 5 4 3 | 2 1 0, so the
  // second figure again begins at vertex 3, which is r.v[2].
  for (size_t f = 1; f <= n; ++f)
    if (flags[f] & PT_FIGURE) r.v[n - f].flag |= PT_FIGURE;  // the jump into f ends at n - f + 1
  // Only the data is known here, not its context: the new blocks come from plain memory.
  Implode(nullptr, d, r);
}

// Appends the vertices of b to a with a straight segment between them. The object b stays in
// existence, and a requested reversal changes its data too. Closed shapes are refused because they
// have no free ends.
int PolyConnect(OogsObject* a, int reverseA, OogsObject* b, int reverseB) {
  PolyData* da = PolyDataOf(a);
  PolyData* db = PolyDataOf(b);
  if (!da || !db || a == b) return 0;
  if ((da->shape & POLY_CLOSED) || (db->shape & POLY_CLOSED)) return 0;
  if (reverseA) PolyReverse(da);
  if (reverseB) PolyReverse(db);
  Shape sa = Explode(da);
  const Shape sb = Explode(db);
  // Section numbers of b start after those of a and the joint. If a has sections 0 and 1, the
  // joint is 2 and b begins at 3, so Implode merges nothing across the seam.
  const int base = da->sections + 1;
  Vx joint{};
  joint.section = da->sections;
  joint.p = joint.c1 = joint.c2 = sb.start;
  // With the figure bit left on, b would begin a separate figure and no line would lead to it.
  joint.flag = static_cast<uint8_t>(sb.flag0 & ~PT_FIGURE);
  sa.v.push_back(joint);
  for (Vx x : sb.v) {
    x.section += base;
    sa.v.push_back(x);
  }
  if (!Implode(a->context->heap, da, sa)) return 0;
  Repaint(a);
  return 1;
}

namespace {

// Puts the controls on the two ends, so a curve segment draws as a straight line yet stays a curve
// vertex in its section. Vertex 0 has no segment and is ignored.
void MakeStraight(Shape& s, size_t vertex) {
  if (vertex == 0 || vertex > s.v.size()) return;
  Vx& x = s.v[vertex - 1];
  const POINT from = vertex == 1 ? s.start : s.v[vertex - 2].p;
  x.c1 = from;
  x.c2 = x.p;
}

// One split of a break; 1 when a piece was split off.
int BreakPiece(OogsContext* c, OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  const bool closed = (d->shape & POLY_CLOSED) != 0;
  if (!closed) {
    // A cut at either end of the first figure of an open shape would split off nothing.
    d->flags[0] &= static_cast<uint8_t>(~PT_BREAK);
    d->flags[FigureEnd(d, 0)] &= static_cast<uint8_t>(~PT_BREAK);
  }
  int first = -1, second = -1;
  uint16_t figureStart = 0;
  for (uint32_t i = 0; i <= d->n && second < 0; ++i) {
    const auto b = static_cast<uint16_t>(i);
    if ((d->flags[b] & PT_FIGURE) && !(d->flags[b] & PT_BREAK)) figureStart = b;
    if (!(d->flags[b] & PT_BREAK)) continue;
    if (!closed) {
      // An open shape is cut at its first break, and that vertex goes to both parts: with vertices
      // 0 to 5 and a break at 2, the copy gets 0 to 2 and the original keeps 2 to 5.
      first = 0;
      second = b;
      break;
    }
    int e = -1;
    for (uint32_t k = b + 1; k <= d->n; ++k)
      if (d->flags[k] & (PT_BREAK | PT_FIGURE)) {
        e = static_cast<int>(k);
        break;
      }
    int f0 = -1, f1 = -1;
    // A closed shape needs two cut points. The next break in the same figure is the partner;
    // failing that, a vertex marked PT_MOVED by an earlier split.
    if (e >= 0 && (d->flags[e] & PT_BREAK)) {
      f0 = b;
      f1 = e;
    } else {
      for (uint32_t k = figureStart; k <= b; ++k)
        if (d->flags[k] & PT_MOVED) {
          // The mark is used up here. If it stayed, the retry after a straight neighbour would
          // return to the same b and find the same pair without end.
          d->flags[k] &= static_cast<uint8_t>(~PT_MOVED);
          f0 = static_cast<int>(k);
          f1 = b;
          break;
        }
    }
    if (f0 < 0) continue;
    // Adjacent ends joined by a straight segment: nothing to cut off.
    const uint16_t figEnd = FigureEnd(d, figureStart);
    // The second case is the pair across the closing point: in a closed figure with n = 4,
    // vertices 0 and 3 are neighbours through segment 4, since vertex 4 repeats 0.
    const bool adjacent = f1 == f0 + 1 || (f0 == figureStart && f1 == figEnd - 1);
    if (adjacent) {
      const uint16_t seg = f1 == f0 + 1 ? static_cast<uint16_t>(f1) : figEnd;
      int k = 0;
      PolyStoredOf(d, seg, &k);
      if (k == 1) {
        // The loop's increment then resumes at f1, which may still pair with a later break. A
        // curved segment is not skipped, because curve and chord enclose a piece.
        i = static_cast<uint32_t>(f1) - 1;
        continue;
      }
    }
    first = f0;
    second = f1;
  }
  if (second < 0) return 0;
  OogsObject* copy = PolyCopy(c, o, 0);
  if (!copy) return 0;
  OogsReorder(copy, o, 1);
  PolyData* cd = PolyDataOf(copy);
  for (uint32_t i = 0; i <= cd->n; ++i) {
    const bool outside = closed ? (int(i) < first || int(i) > second) : int(i) > second;
    cd->flags[i] = static_cast<uint8_t>((cd->flags[i] & ~PT_SELECTED) | (outside ? PT_SELECTED : 0));
  }
  if (!closed) {
    Shape s = Explode(cd);
    for (int32_t i = cd->n; i > second; --i) DeleteIn(s, static_cast<uint16_t>(i));
    Implode(c->heap, cd, s);
  } else {
    Shape s = Explode(cd);
    for (int32_t i = cd->n; i >= 0; --i)
      if (i < first || i > second) DeleteIn(s, static_cast<uint16_t>(i));
    Implode(c->heap, cd, s);
    // What is left of the copy is an open run from first to second, so the bit is cleared before
    // PolyClose adds the way back.
    cd->shape &= static_cast<uint8_t>(~POLY_CLOSED);
    d->tool = nullptr;
    PolyClose(c, copy);
    Shape t = Explode(cd);
    // PolyClose may have added a smooth curve, but a cut edge is straight.
    if (!t.v.empty()) MakeStraight(t, t.v.size());
    Implode(c->heap, cd, t);
  }
  for (uint32_t i = 0; i <= cd->n; ++i) cd->flags[i] &= static_cast<uint8_t>(~(PT_SELECTED | PT_MOVED | PT_BREAK));
  cd->flags[0] |= PT_FIGURE;
  copy->flags |= OF_CHANGED;
  cd->shape |= POLY_STALE;
  OogsSelect(copy);
  OogsCalcBox(copy, &copy->box);

  Shape s = Explode(d);
  if (!closed) {
    // Vertex b becomes the new start point.
    for (int32_t i = 0; i < second; ++i) DeleteIn(s, 0);
    s.flag0 = static_cast<uint8_t>((s.flag0 & ~PT_BREAK) | PT_FIGURE);
  } else {
    // The original keeps both cut points and joins them by a straight edge. With n = 6 and breaks
    // at 1 and 4, the copy holds 1 2 3 4 and its closing point, the original 0 1 4 5 6.
    for (int32_t i = second - 1; i > first; --i) DeleteIn(s, static_cast<uint16_t>(i));
    const size_t a = static_cast<size_t>(first), b = a + 1;
    if (a == 0)
      s.flag0 = static_cast<uint8_t>((s.flag0 & ~PT_BREAK) | PT_MOVED);
    else
      s.v[a - 1].flag = static_cast<uint8_t>((s.v[a - 1].flag & ~PT_BREAK) | PT_MOVED);
    MakeStraight(s, b);
  }
  Implode(c->heap, d, s);
  return 1;
}

}  // namespace

// Turns the selected vertices into break marks and lets BreakPiece split off one piece per round.
// Returns 0 when nothing was selected, 1 when the selection allows no split and 2 after at least
// one.
uint8_t PolyBreak(OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  if (!d) return 0;
  OogsContext* c = o->context;
  OogsHideSelectionMarks(c);
  const bool closed = (d->shape & POLY_CLOSED) != 0;
  uint32_t selected = 0, points = 0;
  for (uint32_t i = 0; i < d->n; ++i) {
    if (!(d->flags[i] & PT_SELECTED)) continue;
    ++selected;
    d->flags[i] = static_cast<uint8_t>((d->flags[i] & ~PT_SELECTED) | PT_BREAK);
    if (closed || i != 0) ++points;
    // The end of the figure may repeat its beginning; dropping its selection keeps the same place
    // from being marked twice.
    if (d->flags[i] & PT_FIGURE) d->flags[FigureEnd(d, static_cast<uint16_t>(i))] &= static_cast<uint8_t>(~PT_SELECTED);
  }
  // The last vertex cannot be a break, but counting it makes the result 1 instead of 0 when it
  // alone is selected.
  if (d->n && (d->flags[d->n] & PT_SELECTED)) ++selected;
  uint8_t result;
  if (selected == 0) {
    result = 0;
  } else if (points == 0 || (closed && points < 2)) {
    result = 1;
  } else {
    OogsMarkChanged(o, 1);
    // The box is taken before cutting, while the object still has its full extent.
    OogsCalcBox(o, &o->box);
    OogsQueueRect(c, o->box);
    d->shape |= POLY_STALE;
    int split = 0;
    // An open shape yields one piece per break: breaks at 2 and 4 of 0 to 6 leave three objects.
    // In a closed shape two breaks make a single cut. The loop ends early when BreakPiece finds
    // nothing more.
    const uint32_t rounds = !closed ? points : points == 2 ? 1 : points;
    for (uint32_t r = 0; r < rounds; ++r) {
      if (!BreakPiece(c, o)) break;
      ++split;
    }
    result = split ? 2 : 1;
  }
  for (uint32_t i = 0; i <= d->n; ++i) d->flags[i] &= static_cast<uint8_t>(~(PT_SELECTED | PT_MOVED | PT_BREAK));
  if (result == 2) Repaint(o);
  OogsShowSelectionMarks(c);
  return result;
}

namespace {

POINT Lerp(POINT a, POINT b, double t) {
  return POINT{OogsClamp16(GfxTrunc(a.x + (double(b.x) - a.x) * t)), OogsClamp16(GfxTrunc(a.y + (double(b.y) - a.y) * t))};
}

double BezierAt(double a, double b, double c, double d, double t) {
  const double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// The parameter of the curve point nearest the mouse: a coarse walk, then halving.
double NearestT(const POINT q[4], POINT m) {
  // Squared distances order the candidates just as distances would, without a square root.
  auto dist = [&](double t) {
    const double x = BezierAt(q[0].x, q[1].x, q[2].x, q[3].x, t) - m.x;
    const double y = BezierAt(q[0].y, q[1].y, q[2].y, q[3].y, t) - m.y;
    return x * x + y * y;
  };
  double best = 0, bestD = dist(0);
  for (int i = 1; i <= 64; ++i) {
    const double t = i / 64.0, dd = dist(t);
    if (dd < bestD) {
      bestD = dd;
      best = t;
    }
  }
  double step = 1 / 64.0;
  for (int r = 0; r < 20; ++r) {
    step /= 2;
    // Both candidates are computed from the old best before the loop body runs, so a change of
    // best takes effect in the next round. After 20 halvings the step is 2 to the power -26.
    for (double t : {best - step, best + step})
      if (t >= 0 && t <= 1 && dist(t) < bestD) {
        bestD = dist(t);
        best = t;
      }
  }
  return best;
}

}  // namespace

// Inserts a vertex on the segment that was hit or that follows the grabbed vertex, and makes the
// new vertex the grabbed one. Returns 0 without a change if there is no such segment or the
// rebuild fails.
int PolyInsertAtHit(OogsContext* c, OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  if (!d) return 0;
  OogsView* v = c->view;
  // grabbedHandle holds a vertex number plus one, so read as a segment number it names the segment
  // leaving that vertex. For the last vertex this is n + 1, which the next test rejects.
  const int v0 = v->grabbedHandle > 0 ? v->grabbedHandle : v->hitSegment;
  if (v0 <= 0 || v0 > d->n) return 0;
  const auto vi = static_cast<uint16_t>(v0);
  Shape s = Explode(d);
  Vx& seg = s.v[vi - 1];
  const POINT from = vi == 1 ? s.start : s.v[vi - 2].p;
  Vx added = seg;
  added.flag = 0;
  if (!seg.bezier) {
    added.p = added.c1 = added.c2 = v->mouse;
    if ((GfxDebugFlags() & GFX_DBG_DRAWING) && GfxDebugLevel() == 2)
      GfxDebugPrintf("Adding point to polyline containing %d points\r\n", d->n + 1);
  } else {
    const POINT q[4] = {from, seg.c1, seg.c2, seg.p};
    const double t = NearestT(q, v->mouse);
    // Repeated interpolation splits the curve at t into two that together follow the old one,
    // apart from rounding. For (0,0), (0,8), (8,8), (8,0) and t = 0.5, a is (0,4), ab (2,6), mid
    // (4,6), bc (6,6) and cc (8,4).
    const POINT a = Lerp(q[0], q[1], t), b = Lerp(q[1], q[2], t), cc = Lerp(q[2], q[3], t);
    const POINT ab = Lerp(a, b, t), bc = Lerp(b, cc, t), mid = Lerp(ab, bc, t);
    added.c1 = a;
    added.c2 = ab;
    added.p = mid;
    seg.c1 = bc;
    seg.c2 = cc;
    if ((GfxDebugFlags() & GFX_DBG_DRAWING) && GfxDebugLevel() == 2) GfxDebugPrintf("Adding curve point\r\n");
  }
  added.flag = 0;
  // The new vertex takes number vi and the old end moves to vi + 1. seg must be changed before
  // this, as the insertion shifts the elements.
  s.v.insert(s.v.begin() + (vi - 1), added);
  if (!Implode(c->heap, d, s)) return 0;
  if (o->flags & OF_HANDLES) PolyDrawPointMarks(c, o, vi);
  v->grabbedHandle = static_cast<int16_t>(vi + 1);
  o->flags |= OF_CHANGED;
  SendClientMessage(v, c, GR_HITDETECTPOINT, vi, v->savedMessage, OogsPtr(o));
  return 1;
}

// Outside point editing the result tells whether the object's box meets the area rule: fully
// inside for rule 1, touching otherwise. In point editing the client gets a message for each
// vertex in the rectangle and the result is 0.
int PolyAreaPoints(OogsContext* c, OogsObject* o, const RECT* rubber) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  RECT box;
  OogsGetBox(o, &box);
  if (!d || !(v->flags2 & VF2_POINTEDIT)) {
    return v->options->areaRule == 1 ? OogsBoxInside(rubber, &box) : SysRectsIntersect(rubber, &box) != 0;
  }
  // The closing vertex is left out so the start point is not reported twice: a closed square with
  // n = 4 tests 0 to 3.
  const uint16_t last = (d->shape & POLY_CLOSED) && d->n ? static_cast<uint16_t>(d->n - 1) : d->n;
  int found = 0;
  for (uint32_t i = 0; i <= last; ++i) {
    if (!OogsPointInBox(rubber, PolyVertex(d, static_cast<uint16_t>(i)))) continue;
    v->grabbedHandle = static_cast<int16_t>(i + 1);
    v->operationKind = 3;
    SendClientMessage(v, c, GR_AREADETECTPOINT, static_cast<OogsLong>(i), v->savedMessage, OogsPtr(o));
    ++found;
  }
  return 0;
}
