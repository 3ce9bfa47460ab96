// The class procedure of polylines, polygons and curves: outline collection, paint
// with arrowheads and markers, box, hit testing, stretching, copies and ghosts, the
// saved record and its loader, and the public creators.
#include <cmath>
#include <cstring>
#include <vector>

#include "app/err.h"
#include "files/ospio.h"
#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/gradient.h"
#include "graphics/marker.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/path.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

// Keeps a shape as a start point, vertex 0, plus vertices 1 to n split over sections, and answers
// drawing-engine messages about it through PolyClassProc. PolyLocate, PolyStoredOf and PolyVertex
// turn a vertex number into stored points, and Collect turns the whole shape into the flat point
// list that painting, hit testing and box computation share. Code that changes the geometry sets
// POLY_STALE; ComputeBox then measures again on each call until OBJ_GETBOX clears the flag. Ghosts
// are copies in a temporary heap that are rebuilt from their source while dragging.
PolyData* PolyDataOf(OogsObject* o) {
  return o && o->type == OOGS_POLY ? static_cast<PolyData*>(o->classData) : nullptr;
}

// A Bézier vertex takes three stored points, its two controls followed by the vertex itself, while
// a straight vertex takes one. A Bézier section with a count of 4 therefore holds 12 points.
int PolyStride(const PolySection& s) { return (s.kind & POLY_BEZIER) ? 3 : 1; }

// Walks the sections while adding up their counts until v falls inside one. With counts 3 and 2,
// vertex 4 is past the first section, base becomes 3, and the result is section 1, index 0. Vertex
// 0 fails because the start point lives outside the sections, and the outputs are left unset on
// failure.
bool PolyLocate(const PolyData* d, uint16_t v, uint16_t* section, uint16_t* index) {
  if (v == 0 || v > d->n) return false;
  uint32_t base = 0;
  for (uint16_t s = 0; s < d->sections; ++s) {
    if (v <= base + d->sect[s].count) {
      *section = s;
      *index = static_cast<uint16_t>(v - base - 1);
      return true;
    }
    base += d->sect[s].count;
  }
  return false;
}

// Returns the first stored point of the vertex, so a Bézier vertex gives its first control and not
// its position. The result is null for vertex 0 and beyond n, and count is then left as it was,
// which is why callers preset it or test the pointer first.
POINT* PolyStoredOf(PolyData* d, uint16_t v, int* count) {
  uint16_t s, i;
  if (!PolyLocate(d, v, &s, &i)) return nullptr;
  const int k = PolyStride(d->sect[s]);
  if (count) *count = k;
  return d->sect[s].points + size_t{i} * k;
}

// The position is the last point of the stored group, index 0 for a straight vertex and 2 for a
// Bézier one. A vertex number that cannot be located yields the start point. The cast only serves
// to share PolyStoredOf; nothing is written here.
POINT PolyVertex(const PolyData* d, uint16_t v) {
  if (v == 0) return d->start;
  int k = 0;
  const POINT* p = PolyStoredOf(const_cast<PolyData*>(d), v, &k);
  return p ? p[k - 1] : d->start;
}

namespace {

MMHeapHandle HeapFor(OogsContext* c, bool ghost) { return ghost ? c->view->tempHeap : c->heap; }

// Counts the section points, controls included, but not the start point. PP_STOREDCOUNT therefore
// adds one, while SavedBody has the start in its fixed part.
uint32_t StoredCount(const PolyData* d) {
  uint32_t n = 0;
  for (uint16_t s = 0; s < d->sections; ++s) n += uint32_t{d->sect[s].count} * PolyStride(d->sect[s]);
  return n;
}

// Visits the start point first and then the sections in order, passing references so that f can
// change points in place. Controls are visited along with vertices, so a move or rotation applied
// this way keeps the curves' form.
template <typename F>
void EachStored(PolyData* d, F f) {
  f(d->start);
  for (uint16_t s = 0; s < d->sections; ++s) {
    const uint32_t k = uint32_t{d->sect[s].count} * PolyStride(d->sect[s]);
    for (uint32_t i = 0; i < k; ++i) f(d->sect[s].points[i]);
  }
}

bool PointEditing(const OogsView* v) { return (v->flags2 & VF2_POINTEDIT) != 0; }
bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Releases what hangs off the data but neither the data nor the object. It relies on d->sections
// counting just those sections whose points were really allocated, so builders must raise the
// count step by step. The pointers are cleared so that a second call finds nothing to free.
void FreeParts(PolyData* d) {
  for (uint16_t s = 0; s < d->sections; ++s) GfxFreeAny(d->sect[s].points);
  if (d->sect) GfxFreeAny(d->sect);
  if (d->flags) GfxFreeAny(d->flags);
  if (d->handles) GfxFreeAny(d->handles);
  if (d->tool) GfxFreeAny(d->tool);
  d->sect = nullptr;
  d->flags = nullptr;
  d->handles = nullptr;
  d->tool = nullptr;
  d->sections = 0;
}

// The outline: start point, straight points as they are, Bézier sections flattened.
std::vector<POINT> Collect(OogsView* v, const PolyData* d, bool output = false) {
  // The output flag may only last for this one collection, so the view's flags are saved here and
  // put back before returning.
  const uint8_t saved = v->gfx.flags3;
  if (output) v->gfx.flags3 |= GFX_VIEW_OUTPUT;
  HDC dc = OogsDC(v);
  PathBegin();
  PathMoveTo(dc, d->start);
  for (uint16_t s = 0; s < d->sections; ++s) {
    const PolySection& sec = d->sect[s];
    if (sec.count == 0) continue;
    if (sec.kind & POLY_BEZIER)
      BezierFlattenChain(&v->gfx, sec.count * 3, sec.points);
    else
      PathPolygon(dc, sec.count, sec.points);
    // The flattening call receives no start point among its arguments, so the current position is
    // brought to the end of the section just collected before the next one begins. DrawGhost does
    // the same with a MoveTo before it flattens a single segment.
    if (PathCount()) {
      const POINT last = PathPoints()[PathCount() - 1];
      MoveTo(dc, last.x, last.y);
    }
  }
  MoveTo(dc, d->start.x, d->start.y);
  // The points belong to the path collector, so they are copied out before PathEnd finishes the
  // collection.
  std::vector<POINT> out(PathPoints(), PathPoints() + PathCount());
  PathEnd();
  v->gfx.flags3 = saved;
  return out;
}

// Thin lines count as width 1 here, because the result feeds the arrowhead size and the hit
// tolerance. ComputeBox treats a thin line differently and adds no margin for it.
int16_t WidthOf(OogsView* v, const PolyData* d) {
  return d->attr.line.width == LINE_WIDTH_THIN ? 1 : OogsLineWidth(v, d->attr.line.width);
}

// The tip and direction point of an arrowhead; false when there is none.
bool ArrowAxis(const PolyData* d, bool atStart, POINT* tip, POINT* dir) {
  // A lone start point has no direction, and a closed outline has no free ends.
  if (d->n == 0 || (d->shape & POLY_CLOSED)) return false;
  if (atStart) {
    *tip = d->start;
    int k = 0;
    const POINT* p = PolyStoredOf(const_cast<PolyData*>(d), 1, &k);
    // The direction point should differ from the tip, or no angle can be derived. A Bézier segment
    // normally points from its first control. If that control lies on the tip, a point a quarter
    // of the way from the second control to the vertex is used: with x values 10 and 30, (3 * 10 +
    // 30) >> 2 gives 15.
    if (k == 1) {
      *dir = p[0];
    } else if (!Same(p[0], *tip)) {
      *dir = p[0];
    } else {
      *dir = POINT{static_cast<int16_t>((3 * p[1].x + p[2].x) >> 2), static_cast<int16_t>((3 * p[1].y + p[2].y) >> 2)};
    }
    return true;
  }
  int k = 0;
  const POINT* p = PolyStoredOf(const_cast<PolyData*>(d), d->n, &k);
  *tip = p[k - 1];
  // For a single segment this is vertex 0, which PolyVertex answers with the start point.
  const POINT before = PolyVertex(d, static_cast<uint16_t>(d->n - 1));
  // Mirrors the start case from the other side: the second control is preferred, then a point near
  // the first control, and finally the previous vertex when both controls sit on their own ends.
  if (k == 1) {
    *dir = before;
  } else if (!Same(p[1], *tip)) {
    *dir = p[1];
  } else if (!Same(p[0], before)) {
    *dir = POINT{static_cast<int16_t>((3 * p[0].x + before.x) >> 2), static_cast<int16_t>((3 * p[0].y + before.y) >> 2)};
  } else {
    *dir = before;
  }
  return true;
}

// The arrowhead triangle (base corner, tip, other corner, first corner again).
bool ArrowTriangle(OogsView* v, const PolyData* d, bool atStart, POINT out[4]) {
  POINT tip, dir;
  if (!ArrowAxis(d, atStart, &tip, &dir)) return false;
  const double w = WidthOf(v, d);
  double dx = double(tip.x) - dir.x, dy = double(tip.y) - dir.y;
  double len = std::sqrt(dx * dx + dy * dy);
  // When tip and direction point coincide there is no axis to divide by, so the arrowhead is left
  // out.
  if (len == 0) return false;
  double tx = tip.x, ty = tip.y;
  // On a thick line the tip is pushed two line widths beyond the end of the line, so that the
  // blunt line end stays behind the point. With w = 5 on a horizontal axis the tip moves by 10.
  // The axis is then measured again from the moved tip, as the base is placed relative to it.
  if (d->attr.line.width != LINE_WIDTH_THIN) {
    tx = tip.x + std::trunc(2 * w * dx / len);
    ty = tip.y + std::trunc(2 * w * dy / len);
    dx = tx - dir.x;
    dy = ty - dir.y;
    len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return false;
  }
  // t is half the width of the base and u the distance from tip to base, with poly38 as a
  // percentage of t. If poly37 is 20, w is 5 and poly38 is 200, then t = 25 and u = 50, and an
  // arrow pointing along x gets its corners at (tx - 50, ty + 25) and (tx - 50, ty - 25).
  const double t = double(v->options->poly37) + w;
  const double u = t * v->options->poly38 / 100.0;
  const double bx = tx - u * dx / len, by = ty - u * dy / len;
  const double px = -dy / len * t, py = dx / len * t;
  out[0] = POINT{OogsClamp16(GfxTrunc(bx + px)), OogsClamp16(GfxTrunc(by + py))};
  out[1] = POINT{OogsClamp16(GfxTrunc(tx)), OogsClamp16(GfxTrunc(ty))};
  out[2] = POINT{OogsClamp16(GfxTrunc(bx - px)), OogsClamp16(GfxTrunc(by - py))};
  // Four slots are written even though the drawing and box code use three, so a caller asking
  // through PP_STARTARROW or PP_ENDARROW must supply room for four points.
  out[3] = out[0];
  return true;
}

void DrawArrows(OogsView* v, const PolyData* d) {
  for (int end = 0; end < 2; ++end) {
    const bool atStart = end == 1;
    // Bit 1 of ends asks for an arrowhead at the last vertex and bit 2 for one at the start point.
    if (!(d->ends & (atStart ? 2 : 1))) continue;
    POINT tri[4];
    if (!ArrowTriangle(v, d, atStart, tri)) continue;
    FillAttr fill{d->attr.line.color, 0, PBC_BRUSH_SOLID};
    OogsSelectAttrs(v, 4, 0, &fill, 0);
    Polygon(OogsDC(v), tri, 3);
  }
}

void DrawMarkers(OogsView* v, const PolyData* d) {
  // The high bit of marker says whether markers show; the low seven bits hold the symbol.
  if (!(d->marker & 0x80) || !(v->options->paintFlags & PF_POLY) || !v->marker) return;
  if (d->shape & POLY_CLOSED) return;
  const uint8_t symbol = d->marker & 0x7F;
  if (d->n == 0) {
    MarkerDraw(v->marker, symbol, d->start, d->attr.line.color);
    return;
  }
  // A vertex that carries an arrowhead gets no marker. With n = 3 and both ends set, vertices 1
  // and 2 are marked; with n = 1 the range runs from 1 to 0 and the loop draws nothing.
  const uint16_t from = (d->ends & 2) ? 1 : 0;
  const uint16_t to = (d->ends & 1) ? static_cast<uint16_t>(d->n - 1) : d->n;
  for (uint32_t i = from; i <= to; ++i) MarkerDraw(v->marker, symbol, PolyVertex(d, static_cast<uint16_t>(i)), d->attr.line.color);
}

void Paint(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  HDC dc = OogsDC(v);
  if (d->tool) OogsBeginInvert(v);
  const std::vector<POINT> pts = Collect(v, d);
  const int n = static_cast<int>(pts.size());
  const uint16_t invertFlag = d->tool ? 1 : 0;
  if (d->shape & POLY_CLOSED) {
    OogsSelectAttrs(v, 1, 0, &d->attr.line, invertFlag);
    const uint8_t s = d->attr.fill.style;
    bool done = false;
    // A gradient needs a style above solid, the paint flag, a device other than a plotter and at
    // least three outline points. If a condition fails, or the region cannot be created, done
    // stays false and the plain fill below takes over.
    if (s > PBC_BRUSH_SOLID && (v->options->paintFlags & PF_GRADIENTS) && v->gfx.technology != DT_PLOTTER && n > 2) {
      RECT box;
      SysPointsBBox(pts.data(), n, &box);
      // Clip regions are measured in device units while GradientFill and Polygon here work with
      // the view's points, so only a copy is converted and pts keeps its logical coordinates.
      std::vector<POINT> dev = pts;
      OogsToDevice(v, dev.data(), n);
      HRGN rgn = CreatePolygonRgn(dev.data(), n, ALTERNATE);
      if (rgn) {
        const int saved = SaveDC(dc);
        SelectClipRgn(dc, rgn);
        GradientFill(&v->gfx, &box, d->attr.fill.foreground, d->attr.fill.background, 64, s);
        // Removes the clip region again, so that the outline drawn next is not cut to the inside
        // of the shape. The restore also brings back earlier DC objects, which is why the PBC is
        // reset and the line attributes are selected anew.
        RestoreDC(dc, saved);
        DeleteObject(rgn);
        if (OogsPBC(v)) PBCReset(OogsPBC(v));
        OogsSelectAttrs(v, 1, 0, &d->attr.line, 2);
        if (n) Polygon(dc, pts.data(), n);
        done = true;
      }
    }
    if (!done) {
      // Gradient styles fall back to solid on a local copy, so the stored style survives and the
      // gradient returns once the conditions allow it.
      FillAttr fill = d->attr.fill;
      if (fill.style > PBC_BRUSH_SOLID) fill.style = PBC_BRUSH_SOLID;
      if (!d->tool) OogsSelectAttrs(v, 4, 0, &fill, 0);
      OogsSelectAttrs(v, 1, 0, &d->attr.line, static_cast<uint16_t>(invertFlag | (d->tool ? 2 : 0)));
      if (n) Polygon(dc, pts.data(), n);
    }
  } else {
    OogsSelectAttrs(v, 1, 0, &d->attr.line, invertFlag);
    if (n > 1) Polyline(dc, pts.data(), n);
  }
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
  if (!d->tool) {
    DrawArrows(v, d);
    DrawMarkers(v, d);
  }
}

RECT ComputeBox(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  // The cached box counts only while both the shape's own stale flag and the object's box flag are
  // clear. This function does not clear either one itself; OBJ_GETBOX does that for POLY_STALE.
  if (!(d->shape & POLY_STALE) && !(o->flags & OF_BOX_STALE)) return d->box;
  RECT w{0, 0, 0, 0};
  // During point editing the controls can be grabbed too, so the box spans the stored points
  // instead of the flattened outline, which may stay well inside its controls.
  if (PointEditing(v) && d->n > 0) {
    std::vector<POINT> all;
    EachStored(d, [&](POINT& p) { all.push_back(p); });
    SysPointsBBox(all.data(), static_cast<int>(all.size()), &w);
  } else {
    std::vector<POINT> pts = Collect(v, d);
    // A lone start point with symbol 64 would have an empty box, so two points half a mark margin
    // away on either side give it some extent.
    if (d->n == 0 && (d->marker & 0x7F) == 64) {
      int16_t mx, my;
      OogsMarkMargin(v, &mx, &my);
      pts.push_back(POINT{Int16Sub(d->start.x, Int16Half(mx)), Int16Sub(d->start.y, Int16Half(my))});
      pts.push_back(POINT{Int16Add(d->start.x, Int16Half(mx)), Int16Add(d->start.y, Int16Half(my))});
    }
    if (d->ends && d->n == 1) {
      for (int end = 0; end < 2; ++end) {
        POINT tri[4];
        if ((d->ends & (end ? 2 : 1)) && ArrowTriangle(v, d, end == 1, tri)) pts.insert(pts.end(), tri, tri + 3);
      }
    }
    if (!pts.empty()) SysPointsBBox(pts.data(), static_cast<int>(pts.size()), &w);
  }
  int16_t h = 0;
  if (d->attr.line.width != LINE_WIDTH_THIN) h = OogsLineWidth(v, d->attr.line.width);
  // The margin is half of the largest of line width, marker width and marker height, because both
  // are centred on the outline. A line width of 6 with a 10 by 8 marker gives h = 10 and widens
  // each side by 5.
  if ((d->marker & 0x80) && (d->marker & 0x7F) != 0 && v->marker) {
    int16_t mw = 0, mh = 0;
    MarkerGetSize(v->marker, d->marker & 0x7F, &mw, &mh);
    if (mw > h) h = mw;
    if (mh > h) h = mh;
  }
  if (h) OogsWidenBox(&w, Int16Half(h), Int16Half(h));
  d->work = w;
  d->box = w;
  return w;
}

bool NearMouse(OogsView* v, POINT p) {
  int16_t mx, my;
  OogsMarkMargin(v, &mx, &my);
  // Comparing the doubled distance with the full margin avoids halving an odd margin. With a
  // margin of 8 an offset of 4 still hits (8 <= 8), while 5 does not (10 > 8).
  const int32_t dx = 2 * (int32_t{v->mouse.x} - p.x), dy = 2 * (int32_t{v->mouse.y} - p.y);
  return std::abs(dx) <= mx && std::abs(dy) <= my;
}

// The control points of vertex v: before (the second control of its own segment) and
// after (the first control of the next segment). Null when not Bézier.
POINT* ControlBefore(PolyData* d, uint16_t v) {
  int k = 0;
  POINT* p = PolyStoredOf(d, v, &k);
  return p && k == 3 ? &p[1] : nullptr;
}
POINT* ControlAfter(PolyData* d, uint16_t v) {
  int k = 0;
  // The control after v is stored with vertex v + 1. At the last vertex the lookup fails and the
  // result is null. The creators and the loader refuse n = 0xFFFF, so v + 1 does not wrap for a
  // valid vertex.
  POINT* p = PolyStoredOf(d, static_cast<uint16_t>(v + 1), &k);
  return p && k == 3 ? &p[0] : nullptr;
}

// Tries vertices and controls first in point editing, or the box handles otherwise, and only then
// the outline and the inside. Besides the result it leaves grabbedHandle, operationKind,
// hitSegment and d->grabbed behind, which Stretch, DragControl and PolyInsertAtHit's caller depend
// on. A handle pass ends before the outline is looked at.
OogsLong HitTest(OogsContext* c, OogsObject* o, const RECT* pick, OogsLong handlePass) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  v->grabbedHandle = 0;
  bool vertexHit = false, controlHit = false, bodyHit = false, outlineHit = false;
  if (PointEditing(v)) {
    d->grabbed = 0;
    // The last vertex of a closed shape is skipped because it goes with the start point:
    // MoveSelected moves it whenever vertex 0 moves. Testing it as well would offer two handles
    // for one corner.
    const uint16_t last = (d->shape & POLY_CLOSED) && d->n ? static_cast<uint16_t>(d->n - 1) : d->n;
    for (uint32_t i = 0; i <= last; ++i) {
      const auto vi = static_cast<uint16_t>(i);
      const bool onVertex = NearMouse(v, PolyVertex(d, vi));
      // Only selected vertices show their controls, so only theirs can be grabbed.
      if (d->flags[vi] & PT_SELECTED) {
        POINT* before = ControlBefore(d, vi);
        POINT* after = ControlAfter(d, vi);
        if (before && NearMouse(v, *before)) d->grabbed |= 1;
        else if (after && NearMouse(v, *after)) d->grabbed |= 2;
        // A control may lie on its own vertex. The vertex then wins, unless Control is held, which
        // is the way to pull the control out.
        if (onVertex && !(v->keyModifiers & MK_CONTROL)) d->grabbed = 0;
      }
      if (onVertex || d->grabbed) {
        // Handles are numbered from 1, so vertex 0 becomes handle 1 and 0 remains free to mean
        // that nothing is grabbed.
        v->grabbedHandle = static_cast<int16_t>(vi + 1);
        if (d->grabbed) {
          controlHit = true;
          v->operationKind = 2;
        } else {
          vertexHit = true;
          v->operationKind = 3;
          SendClientMessage(v, c, GR_HITDETECTPOINT, vi, v->savedMessage, OogsPtr(o));
        }
        break;
      }
    }
  } else {
    if ((o->flags & OF_HANDLES) && d->n > 0) {
      RECT box = ComputeBox(c, o);
      if (OogsHitHandle(c, &box, pick, (d->attr.base >> 4) & 0x1FF)) return 1;
    } else if (d->n == 0) {
      return OogsPointInBox(pick, v->mouse) ? 1 : 0;
    }
  }
  if (!vertexHit && !controlHit) {
    if (handlePass) return 0;
    const std::vector<POINT> pts = Collect(v, d);
    const int n = static_cast<int>(pts.size());
    const int32_t tol = WidthOf(v, d);
    const int seg = n > 1 ? OogsNearPolyline(c, pts.data(), n, tol, 0) : 0;
    if (seg) {
      outlineHit = bodyHit = true;
      if (v->flags2 & VF2_ATTR41) {
        // The hit segment as the vertex it ends at.
        const uint16_t last = (d->shape & POLY_CLOSED) && d->n ? static_cast<uint16_t>(d->n - 1) : d->n;
        // Counts the vertices met along the outline before the hit segment ends. With four
        // straight vertices and seg = 2, vertices 0 and 1 are found at points 0 and 1, vertex 2
        // lies outside the range, and found = 2 names the vertex the segment runs to.
        int from = 0, found = 0;
        for (uint32_t i = 0; i <= last; ++i) {
          const POINT p = PolyVertex(d, static_cast<uint16_t>(i));
          int at = -1;
          for (int k = from; k < seg && k < n; ++k)
            if (Same(pts[k], p)) {
              at = k;
              break;
            }
          if (at < 0) break;
          // The search resumes at the matched point and not after it, so that a following vertex
          // at the same position is still counted.
          from = at;
          ++found;
        }
        v->hitSegment = static_cast<int16_t>(found);
      }
    } else if ((d->shape & POLY_CLOSED) && n > 2 && OogsInsidePolygon(c, pts.data(), n, 0)) {
      bodyHit = true;
    }
    if (bodyHit) v->grabbedHandle = 0;
  }
  // With VF2_ATTR41 set, a hit on a vertex or the outline of an object with handles can go
  // straight into a stretch. A nonzero answer to GR_STRETCH switches the mode. An outline hit then
  // needs a new vertex to drag, and if none can be inserted the client is told that the mode is
  // aborted.
  if ((v->flags2 & VF2_ATTR41) && (vertexHit || outlineHit) && (o->flags & OF_HANDLES) && !controlHit) {
    if (SendClientMessage(v, c, GR_STRETCH, 0, 0, OogsPtr(o)) != 0) OogsSwitchMode(c, OOGS_MODE_STRETCH);
    if (!vertexHit && PolyInsertAtHit(c, o))
      v->operationKind = 3;
    else if (!vertexHit)
      SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  }
  return vertexHit || controlHit || bodyHit;
}

// Every selected vertex moves by delta, with the controls of its segments.
void MoveSelected(PolyData* d, POINT delta) {
  auto add = [&](POINT& p) { p = POINT{Int16Add(p.x, delta.x), Int16Add(p.y, delta.y)}; };
  // Moving the start of a closed shape must take the end of its first figure along, or the outline
  // would open.
  if (d->flags[0] & PT_SELECTED) {
    add(d->start);
    if (d->shape & POLY_CLOSED) {
      uint16_t end = 1;
      while (end < d->n && !(d->flags[end + 1] & PT_FIGURE)) ++end;
      // The search stops before the next vertex flagged PT_FIGURE: if vertex 5 begins a new
      // figure, end is 4. An end that is selected itself needs no mark, since the loop below moves
      // it anyway.
      if (end <= d->n && !(d->flags[end] & PT_SELECTED)) d->flags[end] |= PT_MOVED;
    }
  }
  for (uint32_t i = 1; i <= d->n; ++i) {
    const auto vi = static_cast<uint16_t>(i);
    int k = 0;
    POINT* p = PolyStoredOf(d, vi, &k);
    const bool self = (d->flags[vi] & (PT_SELECTED | PT_MOVED)) != 0;
    // A first control belongs to the vertex before it, so it moves with that vertex, while the
    // second control moves with its own. If only vertex 1 of a curve is selected, its last two
    // points and the first control of vertex 2 move. A vertex that begins a figure has no segment
    // from its predecessor and is left out.
    const bool prev = (d->flags[vi - 1] & PT_SELECTED) != 0 && !(d->flags[vi] & PT_FIGURE);
    if (k == 3) {
      if (prev) add(p[0]);
      if (self) {
        add(p[1]);
        add(p[2]);
      }
    } else if (self) {
      add(p[0]);
    }
    // PT_MOVED is good for one pass only. Clearing it here does not affect the next vertex, whose
    // prev test looks at PT_SELECTED alone.
    d->flags[vi] &= static_cast<uint8_t>(~PT_MOVED);
  }
  d->shape |= POLY_STALE;
}

void DragControl(OogsView* v, PolyData* d) {
  const uint16_t vi = static_cast<uint16_t>(v->grabbedHandle - 1);
  POINT* before = ControlBefore(d, vi);
  POINT* after = ControlAfter(d, vi);
  POINT* dragged = (d->grabbed & 1) ? before : after;
  POINT* other = (d->grabbed & 1) ? after : before;
  if (!dragged) return;
  *dragged = v->current;
  // The opposite control follows so that the curve stays smooth at the vertex; Control breaks that
  // link. Without the shift flag the opposite control keeps its distance and only turns, and with
  // it the distance is made equal as well.
  if (other && !(v->keyModifiers & MK_CONTROL))
    MirrorControl(PolyVertex(d, vi), *dragged, other, !(v->flags1 & VF1_SHIFT));
  d->shape |= POLY_STALE;
}

void MapAll(PolyData* d, POINT a, POINT oc, POINT nc) {
  EachStored(d, [&](POINT& p) { OogsScalePoints(&p, 1, &p, a, oc, nc); });
  d->shape |= POLY_STALE;
}

// Serves both the real object and its ghost, with different parameters. For the object p1 points
// to the displacement. For a ghost in box stretching p1 is an optional reference box and p2 the
// displacement, while a ghost in point editing takes its displacement from the mouse positions in
// the view.
OogsLong Stretch(OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2, bool ghost) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  if (PointEditing(v) && v->grabbedHandle > 0) {
    if (d->grabbed) {
      DragControl(v, d);
      return 1;
    }
    POINT delta;
    if (ghost) {
      // The ghost starts again from its source so the displacement is absolute.
      PolyData* src = PolyDataOf(o->previous);
      if (src && src->n == d->n) {
        d->start = src->start;
        for (uint16_t s = 0; s < d->sections && s < src->sections; ++s)
          std::memcpy(d->sect[s].points, src->sect[s].points,
                      sizeof(POINT) * d->sect[s].count * PolyStride(d->sect[s]));
        std::memcpy(d->flags, src->flags, size_t{d->n} + 1);
      }
      delta = POINT{Int16Sub(v->current.x, v->start.x), Int16Sub(v->current.y, v->start.y)};
    } else {
      delta = *OogsAs<const POINT>(p1);
    }
    MoveSelected(d, delta);
    return 1;
  }
  // Box handles run from 1 to 8; with another value the geometry stays as it is, yet the message
  // counts as handled.
  if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
  if (!ghost) {
    POINT delta = *OogsAs<const POINT>(p1);
    // The anchor is derived from d->work, so a stale box has to be measured before it is used.
    ComputeBox(c, o);
    POINT a, oc, nc;
    OogsStretchAnchor(v->grabbedHandle, &d->work, &delta, &a, &oc, &nc);
    MapAll(d, a, oc, nc);
    return 1;
  }
  const RECT* ref = OogsAs<const RECT>(p1);
  POINT delta = *OogsAs<const POINT>(p2);
  PolyData* src = PolyDataOf(o->previous);
  // The ghost is reset to its source before each step; otherwise every mouse move would scale the
  // result of the previous one. The copy requires matching vertex and section counts because the
  // ghost's blocks were sized for them.
  if (src && src->n == d->n && src->sections == d->sections) {
    d->start = src->start;
    for (uint16_t s = 0; s < d->sections; ++s)
      std::memcpy(d->sect[s].points, src->sect[s].points, sizeof(POINT) * d->sect[s].count * PolyStride(d->sect[s]));
  }
  POINT a, oc, nc;
  const RECT box = src ? src->work : d->work;
  OogsStretchAnchor(v->grabbedHandle, ref ? ref : &box, &delta, &a, &oc, &nc);
  // Only the anchor is kept from the call above. The scale is taken from the drag itself: a start
  // of (100, 50) and a delta of (10, -5) map (100, 50) to (110, 45).
  oc = v->start;
  nc = POINT{Int16Add(v->start.x, delta.x), Int16Add(v->start.y, delta.y)};
  MapAll(d, a, oc, nc);
  return 1;
}

void DrawGhost(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  HDC dc = OogsDC(v);
  // While points are dragged only the segments near a selected vertex are redrawn, including one
  // neighbour on each side. Other cases draw the complete outline.
  if (PointEditing(v) && v->grabbedHandle > 0 && d->n > 0 && v->hitObject && v->mode != OOGS_MODE_ROTATE) {
    for (uint32_t i = 1; i <= d->n; ++i) {
      const auto vi = static_cast<uint16_t>(i);
      const bool near = (d->flags[vi] & (PT_SELECTED | PT_MOVED)) || (d->flags[vi - 1] & (PT_SELECTED | PT_MOVED)) ||
                        (vi < d->n && (d->flags[vi + 1] & (PT_SELECTED | PT_MOVED)));
      // No segment leads to a vertex that begins a figure, so drawing one would join separate
      // figures.
      if (!near || (d->flags[vi] & PT_FIGURE)) continue;
      const POINT from = PolyVertex(d, static_cast<uint16_t>(vi - 1));
      int k = 0;
      POINT* p = PolyStoredOf(d, vi, &k);
      MoveTo(dc, from.x, from.y);
      if (k == 3)
        BezierFlattenChain(&v->gfx, 3, p);
      else
        LineTo(dc, p[0].x, p[0].y);
    }
    for (uint32_t i = 0; i <= d->n; ++i) d->flags[i] &= static_cast<uint8_t>(~PT_MOVED);
  } else if (d->n > 0) {
    const std::vector<POINT> pts = Collect(v, d);
    if (d->shape & POLY_CLOSED)
      Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    else
      Polyline(dc, pts.data(), static_cast<int>(pts.size()));
  } else {
    RECT b = d->box;
    // Height is top minus bottom because boxes keep the larger y in top. The frame is centred on
    // the start point and so follows it even when the box itself has not been measured again.
    const int16_t hw = Int16Half(Int16Sub(b.right, b.left)), hh = Int16Half(Int16Sub(b.top, b.bottom));
    RoundRect(dc, Int16Sub(d->start.x, hw), Int16Add(d->start.y, hh), Int16Add(d->start.x, hw),
              Int16Sub(d->start.y, hh), 0, 0);
  }
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// Showing and hiding both arrive here; the point marks are drawn by inversion, so drawing them a
// second time removes them.
void Marks(OogsContext* c, OogsObject* o, const RECT* box) {
  OogsView* v = c->view;
  PolyData* d = PolyDataOf(o);
  if (d->tool) return;
  if (PointEditing(v)) {
    for (uint32_t i = 0; i <= d->n; ++i) PolyDrawPointMarks(c, o, static_cast<uint16_t>(i));
    return;
  }
  const int style = d->attr.base >> 13;
  if (style == 3) {
    OogsCornerMarks(c, box);
  } else if (!d->handles) {
    OogsDrawHandles(c, d->attr.base, box, 0, POINT{0, 0}, nullptr);
  } else {
    int16_t mx, my;
    OogsMarkMargin(v, &mx, &my);
    const POINT size{Int16Half(mx), Int16Half(my)};
    // The list holds its length in element 0 and the vertex numbers after it. Entries beyond n are
    // passed over, since PolyVertex would place them on the start point.
    for (uint16_t k = 0; k < d->handles[0]; ++k)
      if (d->handles[1 + k] <= d->n) OogsDrawHandle(c, PolyVertex(d, d->handles[1 + k]), size, nullptr, style);
  }
}

int16_t NextHandle(OogsView* v, PolyData* d, int16_t h, int direction) {
  if (!PointEditing(v)) return OogsStepHandle(h, direction, (d->attr.base >> 4) & 0x1FF);
  // In point editing the handles are vertex numbers plus one, and a closed shape leaves out its
  // last vertex. With n = 4 an open line steps through 1 to 5 and a closed one through 1 to 4,
  // wrapping at both ends.
  const int16_t last = static_cast<int16_t>((d->shape & POLY_CLOSED) ? d->n : d->n + 1);
  if (direction == 1) {
    for (uint32_t i = 0; i <= d->n; ++i)
      if (d->flags[i] & PT_SELECTED) return static_cast<int16_t>(i + 1);
    return 1;
  }
  if (direction == 2) return h >= last ? 1 : static_cast<int16_t>(h + 1);
  if (direction == 3) return h <= 1 ? last : static_cast<int16_t>(h - 1);
  return h;
}

OogsLong GetAttr(OogsView* v, PolyData* d, OogsLong code, OogsLong out) {
  auto put = [&](OogsLong value) {
    *OogsAs<OogsLong>(out) = value;
    return OogsLong{1};
  };
  switch (code) {
    case ATTR_LINEENDS:
    case ATTR_LINEENDS2: return put(d->ends);
    case ATTR_MARKERSYMBOL: return put(d->marker & 0x7F);
    case ATTR_MARKERSHOWN: return put((d->marker & 0x80) ? 1 : 0);
    case ATTR_CLOSED: return put((d->shape & POLY_CLOSED) ? 1 : 0);
    case ATTR_POINTEDITING: return put((v->flags2 & (VF2_POINTEDIT | VF2_ATTR41)) ? 1 : 0);
    case ATTR_ANYSELECTED:
      for (uint32_t i = 0; i <= d->n; ++i)
        if (d->flags[i] & PT_SELECTED) return put(1);
      return put(0);
    default:
      return AttrBlockGet(static_cast<uint16_t>(code), &d->attr.fill, &d->attr.line, &d->attr.base, OogsAs<void>(out)) ? 1 : 0;
  }
}

OogsLong SetAttr(PolyData* d, OogsLong code, OogsLong value) {
  switch (code) {
    case ATTR_FILLSTYLE:
      d->attr.fill.style = static_cast<uint8_t>(value);
      // Choosing any style but hollow also closes the shape, since only closed shapes are filled.
      // This merely sets the flag and adds no vertex; going back to hollow leaves the shape
      // closed.
      if (value != PBC_BRUSH_HOLLOW) d->shape |= POLY_CLOSED | POLY_STALE;
      return 1;
    case ATTR_LINEENDS:
    case ATTR_LINEENDS2: d->ends = static_cast<uint8_t>(value); d->shape |= POLY_STALE; return 1;
    case ATTR_MARKERSYMBOL: d->marker = static_cast<uint8_t>((d->marker & 0x80) | (value & 0x7F)); d->shape |= POLY_STALE; return 1;
    case ATTR_MARKERSHOWN: d->marker = static_cast<uint8_t>((d->marker & 0x7F) | (value ? 0x80 : 0)); d->shape |= POLY_STALE; return 1;
    case ATTR_CLOSED: {
      const uint8_t before = d->shape & POLY_CLOSED;
      d->shape = static_cast<uint8_t>((d->shape & ~POLY_CLOSED) | (value ? POLY_CLOSED : 0));
      if (!d->tool && before != (d->shape & POLY_CLOSED)) d->shape |= POLY_STALE;
      return 1;
    }
    default: return AttrBlockSet(static_cast<uint16_t>(code), &d->attr.fill, &d->attr.line, &d->attr.base, value) ? 1 : 0;
  }
}

PolyStyle StyleOf(const PolyData* d) {
  return PolyStyle{d->attr.fill.foreground, d->attr.fill.background, d->attr.fill.style, d->attr.line.color,
                   d->attr.line.width, d->attr.line.style, d->attr.line.extra, d->attr.base,
                   static_cast<uint16_t>(d->shape & POLY_CLOSED), d->ends,
                   static_cast<uint16_t>((d->marker & 0x80) ? 1 : 0), static_cast<uint8_t>(d->marker & 0x7F)};
}

void SetStyle(PolyData* d, const PolyStyle& s) {
  d->attr.fill = FillAttr{s.fillForeground, s.fillBackground, s.fillStyle};
  d->attr.line = LineAttr{s.lineColor, s.lineWidth, s.lineStyle, s.lineExtra};
  d->attr.base = s.base;
  d->shape = static_cast<uint8_t>((d->shape & ~POLY_CLOSED) | (s.closed ? POLY_CLOSED : 0) | POLY_STALE);
  d->ends = s.ends;
  // A symbol number above MARKER_LAST is replaced by 0, so the seven symbol bits hold only known
  // symbols when set through a style.
  const uint8_t symbol = s.markerSymbol > MARKER_LAST ? 0 : s.markerSymbol;
  d->marker = static_cast<uint8_t>((s.markersShown ? 0x80 : 0) | symbol);
}

// The caller provides the buffer and learns its size from the matching count request first.
// PP_OUTLINE returns the number of points written, which is one less than PP_OUTLINECOUNT reports.
// Both collect with the output flag set so that their flattening agrees.
OogsLong GetPoints(OogsView* v, PolyData* d, OogsLong sub, OogsLong out) {
  auto* pts = OogsAs<POINT>(out);
  switch (sub) {
    case PP_STOREDCOUNT: *OogsAs<uint16_t>(out) = static_cast<uint16_t>(StoredCount(d) + 1); return 1;
    case PP_STORED: {
      size_t k = 0;
      EachStored(d, [&](POINT& p) { pts[k++] = p; });
      return 1;
    }
    case PP_VERTICES:
      for (uint32_t i = 0; i <= d->n; ++i) pts[i] = PolyVertex(d, static_cast<uint16_t>(i));
      return 1;
    case PP_VERTEXCOUNT: *OogsAs<uint16_t>(out) = static_cast<uint16_t>(d->n + 1); return 1;
    case PP_SECTIONCOUNT: *OogsAs<uint16_t>(out) = d->sections; return 1;
    case PP_OUTLINECOUNT: *OogsAs<uint16_t>(out) = static_cast<uint16_t>(Collect(v, d, true).size() + 1); return 1;
    case PP_OUTLINE: {
      const std::vector<POINT> o = Collect(v, d, true);
      std::memcpy(pts, o.data(), o.size() * sizeof(POINT));
      return static_cast<OogsLong>(o.size());
    }
    case PP_STARTARROW:
    case PP_ENDARROW: return ArrowTriangle(v, d, sub == PP_STARTARROW, pts) ? 1 : 0;
    default: return 0;
  }
}

OogsLong GetPointInfo(PolyData* d, OogsLong p1, OogsLong out) {
  // p1 carries the request in its upper 16 bits and a vertex or section index in the lower 16.
  // PI_STORED writes one point for a straight vertex and three for a Bézier one, so the buffer
  // must allow for three.
  const auto sub = static_cast<uint16_t>(p1 >> 16);
  const auto i = static_cast<uint16_t>(p1 & 0xFFFF);
  switch (sub) {
    case PI_STORED: {
      if (i > d->n) return 0;
      if (i == 0) {
        *OogsAs<POINT>(out) = d->start;
        return 1;
      }
      int k = 0;
      const POINT* p = PolyStoredOf(d, i, &k);
      std::memcpy(OogsAs<POINT>(out), p, sizeof(POINT) * k);
      return 1;
    }
    case PI_VERTEX:
      if (i > d->n) return 0;
      *OogsAs<POINT>(out) = PolyVertex(d, i);
      return 1;
    case PI_SECTIONSTRIDE:
      if (i >= d->sections) return 0;
      *OogsAs<uint8_t>(out) = static_cast<uint8_t>(PolyStride(d->sect[i]));
      return 1;
    case PI_SECTIONCOUNT:
      if (i >= d->sections) return 0;
      *OogsAs<uint16_t>(out) = d->sect[i].count;
      return 1;
    default: return 0;
  }
}

OogsLong Align(PolyData* d, uint8_t flags, const RECT* ref) {
  // The offset is computed from the work box, which is why OBJ_ALIGN calls ComputeBox before
  // coming here.
  const RECT& b = d->work;
  int32_t dx, dy;
  if (!OogsAlignOffset(&b, ref, flags, &dx, &dy)) return 0;
  EachStored(d, [&](POINT& p) { p = POINT{OogsClamp16(p.x + dx), OogsClamp16(p.y + dy)}; });
  d->shape |= POLY_STALE;
  return 1;
}

uint8_t* Put16(uint8_t* out, uint16_t v) {
  *out++ = static_cast<uint8_t>(v);
  *out++ = static_cast<uint8_t>(v >> 8);
  return out;
}

// The saved form: the attributes and the fixed fields (30 bytes), 3 bytes a section, 4
// a stored point.
uint32_t SavedBody(uint32_t sections, uint32_t stored) { return 30 + 3 * sections + 4 * stored; }

// Writes without a bound, so the buffer must have the size OBJ_SAVEDSIZE reports for the same
// state. The order of fields is the one Load reads.
void Save(OogsView* v, PolyData* d, uint8_t* out) {
  out = SaveLineAttr(v, out, &d->attr.line);
  out = SaveFillAttr(v, out, &d->attr.fill);
  out = Put16(out, d->n);
  out = Put16(out, d->sections);
  *out++ = static_cast<uint8_t>((d->shape & POLY_CLOSED) | (PointEditing(v) ? 2 : 0));
  *out++ = d->ends;
  *out++ = d->marker;
  out = SavePoints(out, &d->start, 1);
  const POINT box[2] = {{d->box.left, std::min(d->box.top, d->box.bottom)},
                        {d->box.right, std::max(d->box.top, d->box.bottom)}};
  out = SavePoints(out, box, 2);
  // All section headers come before the first point, which lets the loader add up the counts and
  // check the length before it allocates.
  for (uint16_t s = 0; s < d->sections; ++s) {
    out = Put16(out, d->sect[s].count);
    *out++ = static_cast<uint8_t>(d->sect[s].kind);
  }
  for (uint16_t s = 0; s < d->sections; ++s) out = SavePoints(out, d->sect[s].points, d->sect[s].count * PolyStride(d->sect[s]));
}

// Parts go first, while the data can still be reached through the object, and the object leaves
// its list before its memory is released.
void Discard(OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  FreeParts(d);
  OogsUnlink(o);
  GfxFreeAny(o);
}

OogsObject* NewObject(OogsContext* c, bool ghost) {
  void* data = nullptr;
  OogsObject* o = ghost ? OogsNewViewObject(c, OOGS_POLY, sizeof(PolyData), &data)
                        : OogsNewObject(c, OOGS_POLY, sizeof(PolyData), &data);
  // The zeroed data lets Discard and FreeParts run on a half-built object, since null pointers and
  // a section count of 0 are skipped.
  if (o) std::memset(data, 0, sizeof(PolyData));
  return o;
}

// The saved record: every count is checked against the others and against what the
// record holds before anything is allocated.
OogsObject* Load(OogsContext* c, const OogsRecordHead* head, const uint8_t* data, OogsLong p2) {
  if (p2 & 1) return nullptr;
  OogsView* v = c->view;
  const uint8_t* end = head->bytes + head->length;
  if (data < head->bytes || data > end) return nullptr;
  LineAttr line = v->options->line;
  FillAttr fill = v->options->fill;
  const uint8_t* in = LoadLineAttr(v, data, end, &line);
  if (in) in = LoadFillAttr(v, in, end, &fill);
  // The 19 bytes cover the two counts, three single bytes, the start point and the two box corners
  // that are read next without further checks.
  if (!in || end - in < 19) return nullptr;
  const uint16_t n = OspGet16(in), sections = OspGet16(in + 2);
  const uint8_t flags = in[4], ends = in[5], marker = in[6];
  in += 7;
  POINT start, box[2];
  in = LoadPoints(&start, in, 1);
  in = LoadPoints(box, in, 2);
  // Each section needs at least one vertex, so there can be no more sections than vertices. 0xFFFF
  // is refused because n + 1 has to fit in 16 bits elsewhere.
  if (n == 0xFFFF || sections > n || (n > 0 && sections == 0)) return nullptr;
  if (end - in < 3 * int64_t{sections}) return nullptr;
  const uint8_t* headers = in;
  uint32_t sum = 0, stored = 0;
  for (uint16_t s = 0; s < sections; ++s) {
    const uint16_t count = OspGet16(headers + 3 * s);
    if (count == 0) return nullptr;
    sum += count;
    stored += uint32_t{count} * ((headers[3 * s + 2] & 1) ? 3 : 1);
  }
  in += 3 * sections;
  // The sum cannot wrap, as 65534 sections of 65535 vertices make 4294770690, still below 2^32.
  // Once it equals n, stored is at most 3 * n, so the length comparison is made with a true value.
  if (sum != n || end - in < 4 * int64_t{stored}) return nullptr;

  OogsObject* o = NewObject(c, false);
  if (!o) return nullptr;
  PolyData* d = PolyDataOf(o);
  d->attr = AttrBlock{ATTR_BASE_DEFAULT, line, fill};
  d->n = n;
  // Only the closed bit is taken from the record; the point editing bit that Save writes is a
  // state of the view and is dropped.
  d->shape = static_cast<uint8_t>((flags & POLY_CLOSED) | POLY_STALE);
  d->ends = ends;
  d->marker = marker;
  d->start = start;
  // The corners are saved with the smaller y first, while a box in memory has the larger y in top,
  // hence the reordering.
  d->box = RECT{box[0].x, std::max(box[0].y, box[1].y), box[1].x, std::min(box[0].y, box[1].y)};
  d->work = d->box;
  d->flags = static_cast<uint8_t*>(GfxAlloc(c->heap, size_t{n} + 1));
  d->sect = sections ? static_cast<PolySection*>(GfxAlloc(c->heap, sizeof(PolySection) * sections)) : nullptr;
  if (!d->flags || (sections && !d->sect)) {
    Discard(o);
    return nullptr;
  }
  d->flags[0] = PT_FIGURE;
  for (uint16_t s = 0; s < sections; ++s) {
    PolySection& sec = d->sect[s];
    sec.count = OspGet16(headers + 3 * s);
    sec.kind = headers[3 * s + 2];
    const int k = PolyStride(sec);
    sec.points = static_cast<POINT*>(GfxAlloc(c->heap, sizeof(POINT) * sec.count * k));
    if (!sec.points) {
      // Section s has no points yet, so the count is set to the sections that do before Discard
      // walks them.
      d->sections = s;
      Discard(o);
      return nullptr;
    }
    d->sections = static_cast<uint16_t>(s + 1);
    in = LoadPoints(sec.points, in, sec.count * k);
  }
  o->flags |= OF_LOADED;
  return o;
}

}  // namespace

// Makes a deep copy in the document heap, or in the view's temporary heap for a ghost. On failure
// whatever was allocated is released, the new object leaves its list, and null is returned.
OogsObject* PolyCopy(OogsContext* c, OogsObject* src, int ghost) {
  PolyData* s = PolyDataOf(src);
  if (!s) return nullptr;
  OogsObject* o = NewObject(c, ghost != 0);
  if (!o) return nullptr;
  PolyData* d = PolyDataOf(o);
  *d = *s;
  // The structure copy above also took over the source's pointers. They must be cleared before
  // anything can fail, or FreeParts would release blocks that the source still owns.
  d->flags = nullptr;
  d->sect = nullptr;
  d->handles = nullptr;
  d->tool = nullptr;
  d->sections = 0;
  MMHeapHandle heap = HeapFor(c, ghost != 0);
  bool ok = true;
  d->flags = static_cast<uint8_t*>(GfxAlloc(heap, size_t{s->n} + 1));
  if (d->flags) std::memcpy(d->flags, s->flags, size_t{s->n} + 1);
  ok = d->flags != nullptr;
  if (ok && s->sections) {
    d->sect = static_cast<PolySection*>(GfxAlloc(heap, sizeof(PolySection) * s->sections));
    ok = d->sect != nullptr;
    for (uint16_t k = 0; ok && k < s->sections; ++k) {
      const size_t bytes = sizeof(POINT) * s->sect[k].count * PolyStride(s->sect[k]);
      d->sect[k] = s->sect[k];
      d->sect[k].points = static_cast<POINT*>(GfxAlloc(heap, bytes));
      if (!d->sect[k].points) {
        ok = false;
        break;
      }
      std::memcpy(d->sect[k].points, s->sect[k].points, bytes);
      // The section is counted only once its points exist, which keeps FreeParts correct if a
      // later allocation fails.
      d->sections = static_cast<uint16_t>(k + 1);
    }
  }
  // A ghost does without the list of handle vertices. The block holds the length word, the entries
  // and one further word, so three entries take 5 words or 10 bytes.
  if (ok && !ghost && s->handles) {
    const size_t bytes = sizeof(uint16_t) * (size_t{s->handles[0]} + 2);
    d->handles = static_cast<uint16_t*>(GfxAlloc(heap, bytes));
    ok = d->handles != nullptr;
    if (ok) std::memcpy(d->handles, s->handles, bytes);
  }
  if (!ok) {
    FreeParts(d);
    if (ghost) {
      OogsView* v = c->view;
      // A ghost hangs in the list whose head is kept in ghostRoot.classData, so it is taken out by
      // walking the links instead of through OogsUnlink.
      auto** link = reinterpret_cast<OogsObject**>(&v->ghostRoot.classData);
      while (*link && *link != o) link = &(*link)->next;
      if (*link) *link = o->next;
    } else {
      OogsUnlink(o);
    }
    GfxFreeAny(o);
    return nullptr;
  }
  o->attr = src->attr;
  o->clientValue = ghost ? 0 : src->clientValue;
  return o;
}

// Places opposite on the far side of the vertex from control. For vertex (100, 100), control (90,
// 100) and opposite (100, 120), equal distance gives (110, 100), while keeping the old distance of
// 20 gives (120, 100).
void MirrorControl(POINT vertex, POINT control, POINT* opposite, int keepDistance) {
  const double dx = double(vertex.x) - control.x, dy = double(vertex.y) - control.y;
  if (!keepDistance) {
    *opposite = POINT{OogsClamp16(GfxTrunc(vertex.x + dx)), OogsClamp16(GfxTrunc(vertex.y + dy))};
    return;
  }
  const double len = std::sqrt(dx * dx + dy * dy);
  const double ox = double(opposite->x) - vertex.x, oy = double(opposite->y) - vertex.y;
  const double keep = std::sqrt(ox * ox + oy * oy);
  // A control lying on the vertex gives no direction, so opposite stays where it is.
  if (len == 0) return;
  *opposite = POINT{OogsClamp16(GfxTrunc(vertex.x + dx / len * keep)), OogsClamp16(GfxTrunc(vertex.y + dy / len * keep))};
}

// Everything is drawn by inversion, so a second call in the same state erases the marks. A change
// of selection must therefore come between two calls, as in PolySelectPoints; changing the flag
// first would leave the old mark on the screen.
void PolyDrawPointMarks(OogsContext* c, OogsObject* o, uint16_t v) {
  OogsView* view = c->view;
  PolyData* d = PolyDataOf(o);
  if (!d || v > d->n) return;
  HDC dc = OogsDC(view);
  int16_t mx, my;
  OogsMarkMargin(view, &mx, &my);
  // Inner and outer are eighths of the mark margin. With a margin of 16, frame(p, 2, 3) reaches
  // from 4 to 6 units around the point. The bars do not overlap, as an area inverted twice would
  // vanish.
  auto frame = [&](POINT p, int inner, int outer) {
    const int ox = mx * outer / 8, oy = my * outer / 8, ix = mx * inner / 8, iy = my * inner / 8;
    // Four bars between the inner and the outer square.
    PatBlt(dc, p.x - ox, p.y + oy, 2 * ox, -(oy - iy), DSTINVERT);
    PatBlt(dc, p.x - ox, p.y - iy, 2 * ox, -(oy - iy), DSTINVERT);
    PatBlt(dc, p.x - ox, p.y + iy, ox - ix, -2 * iy, DSTINVERT);
    PatBlt(dc, p.x + ix, p.y + iy, ox - ix, -2 * iy, DSTINVERT);
  };
  const POINT p = PolyVertex(d, v);
  if (!(d->flags[v] & PT_SELECTED)) {
    frame(p, 2, 3);
    return;
  }
  const int sx = mx * 3 / 8, sy = my * 3 / 8;
  PatBlt(dc, p.x - sx, p.y + sy, 2 * sx, -2 * sy, DSTINVERT);
  POINT* before = nullptr;
  POINT* after = nullptr;
  {
    int k = 0;
    POINT* q = PolyStoredOf(d, v, &k);
    if (q && k == 3) before = &q[1];
    q = PolyStoredOf(d, static_cast<uint16_t>(v + 1), &k);
    if (q && k == 3) after = &q[0];
  }
  OogsBeginInvert(view);
  for (POINT* ctl : {before, after}) {
    // A control on its vertex gets no mark, because the frame and a line of no length would only
    // disturb the vertex mark.
    if (!ctl || Same(*ctl, p)) continue;
    frame(*ctl, 1, 2);
    MoveTo(dc, p.x, p.y);
    LineTo(dc, ctl->x, ctl->y);
  }
  view->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

OogsLong PolyClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  // For loading there is no object yet, and o carries the record head instead. This must come
  // before PolyDataOf, which would read the head as if it were an object.
  if (message == OBJ_LOAD) return OogsPtr(Load(c, reinterpret_cast<const OogsRecordHead*>(o), OogsAs<const uint8_t>(p1), p2));
  PolyData* d = PolyDataOf(o);
  if (!d) return OogsDefaultClassProc(message, c, o, p1, p2);
  OogsView* v = c->view;
  switch (message) {
    case OBJ_PAINT: Paint(c, o); return 1;
    case OBJ_GETBOX: {
      const RECT b = ComputeBox(c, o);
      *OogsAs<RECT>(p1) = b;
      // The engine asks into a box of its own and then stores it in the header, so
      // every answer counts as the header's box.
      d->shape &= static_cast<uint8_t>(~POLY_STALE);
      return 1;
    }
    case OBJ_GETOUTLINEBOX: {
      const std::vector<POINT> pts = Collect(v, d);
      SysPointsBBox(pts.data(), static_cast<int>(pts.size()), OogsAs<RECT>(p1));
      return 1;
    }
    case OBJ_HITTEST: return HitTest(c, o, OogsAs<const RECT>(p1), p2);
    case OBJ_NEXTHANDLE: return NextHandle(v, d, static_cast<int16_t>(p1), static_cast<int>(p2));
    case OBJ_HANDLEPOINT: {
      auto* out = OogsAs<POINT>(p2);
      // Refreshes d->work, from which the centre (handle 0) and the box handles are taken. In
      // point editing the number stands for vertex p1 - 1.
      ComputeBox(c, o);
      if (p1 == 0)
        *out = POINT{Int16Half(Int16Add(d->work.left, d->work.right)), Int16Half(Int16Add(d->work.top, d->work.bottom))};
      else if (PointEditing(v))
        *out = PolyVertex(d, static_cast<uint16_t>(p1 - 1));
      else
        OogsHandleOnBox(static_cast<int16_t>(p1), &d->work, out);
      return 1;
    }
    case OBJ_SHOWHANDLES:
    case OBJ_HIDEHANDLES: Marks(c, o, OogsAs<const RECT>(p1)); return 1;
    case OBJ_DESTROY:
    // The parts are released first because the default procedure continues the destruction and is
    // not told about the polygon's own blocks.
    case OBJ_FREEGHOST: FreeParts(d); return OogsDefaultClassProc(message, c, o, p1, p2);
    case OBJ_MAKEGHOST: {
      if (p2) *OogsAs<uint16_t>(p2) = 0;
      return OogsPtr(PolyCopy(c, o, 1));
    }
    case OBJ_DRAWGHOST: DrawGhost(c, o); return 1;
    case OBJ_MOVE:
    case OBJ_MOVEGHOST: {
      const POINT m = *OogsAs<const POINT>(p1);
      EachStored(d, [&](POINT& p) { p = POINT{Int16Add(p.x, m.x), Int16Add(p.y, m.y)}; });
      d->shape |= POLY_STALE;
      return 1;
    }
    case OBJ_STRETCH: return Stretch(c, o, p1, p2, false);
    case OBJ_STRETCHGHOST: return Stretch(c, o, p1, p2, true);
    case OBJ_COPY: return OogsPtr(PolyCopy(c, o, 0));
    case OBJ_GETATTR:
    case 43: return GetAttr(v, d, p1, p2);
    case OBJ_SETATTR:
    case 44: return SetAttr(d, p1, p2);
    case OBJ_GETSTYLE: *OogsAs<PolyStyle>(p1) = StyleOf(d); return 1;
    case OBJ_SETSTYLE: SetStyle(d, *OogsAs<const PolyStyle>(p1)); return 1;
    case OBJ_GETPOINTS: return GetPoints(v, d, p1, p2);
    case OBJ_GETPOINTINFO: return GetPointInfo(d, p1, p2);
    case OBJ_SETPOINTS:
    case OBJ_GETSHAPE:
    case OBJ_SETSHAPE: return 0;
    case OBJ_ALIGN: ComputeBox(c, o); return Align(d, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2));
    case OBJ_SAVEDSIZE: return static_cast<OogsLong>(SavedBody(d->sections, StoredCount(d)));
    case OBJ_SAVE: Save(v, d, OogsAs<uint8_t>(p1)); return 0;
    case OBJ_SETPERPOINT:
      return OogsSetIndexList(c, &d->handles, static_cast<uint16_t>(d->n + 1), static_cast<uint16_t>(p1),
                              OogsAs<const uint16_t>(p2));
    case OBJ_TRANSFORM: {
      // The three points are the fixed anchor, an old position and the new position it maps to.
      const POINT* three = OogsAs<const POINT>(p1);
      MapAll(d, three[0], three[1], three[2]);
      return 1;
    }
    case OBJ_FLIP: {
      const POINT at = *OogsAs<const POINT>(p1);
      // Mirrors one coordinate about the given point, x when p2 is nonzero and y otherwise. With
      // at.x = 100 an x of 130 becomes 200 - 130 = 70.
      EachStored(d, [&](POINT& p) {
        if (p2)
          p.x = Int16Sub(Int16Mul(2, at.x), p.x);
        else
          p.y = Int16Sub(Int16Mul(2, at.y), p.y);
      });
      d->shape |= POLY_STALE;
      return 1;
    }
    case OBJ_ROTATE: {
      const POINT centre = *OogsAs<const POINT>(p1);
      const double a = *OogsAs<const double>(p2);
      EachStored(d, [&](POINT& p) { XfRotatePoints(centre, a, 1, &p, &p); });
      d->shape |= POLY_STALE;
      return 1;
    }
    case OBJ_ROTATEGHOST: {
      PolyData* s = PolyDataOf(o->previous);
      const POINT centre = *OogsAs<const POINT>(p1);
      const double a = *OogsAs<const double>(p2);
      // Rotates the source's points into the ghost, so the angle is measured from the original
      // position and rounding does not build up over a drag. Differing counts would overrun the
      // ghost's blocks, so the points are then left alone.
      if (s && s->n == d->n && s->sections == d->sections) {
        XfRotatePoints(centre, a, 1, &s->start, &d->start);
        for (uint16_t k = 0; k < d->sections; ++k)
          XfRotatePoints(centre, a, static_cast<uint16_t>(d->sect[k].count * PolyStride(d->sect[k])), s->sect[k].points,
                         d->sect[k].points);
      }
      d->shape |= POLY_STALE;
      return 1;
    }
    case OBJ_CHANGED: d->shape |= POLY_STALE; return 1;
    case OBJ_NEARESTPOINT: {
      const POINT p = *OogsAs<const POINT>(p1);
      int16_t best = 0;
      int32_t bestDistance = INT32_MAX;
      for (uint32_t i = 0; i <= d->n; ++i) {
        const int32_t dist = OogsDistance(PolyVertex(d, static_cast<uint16_t>(i)), p);
        // The strict comparison lets the lowest vertex win a tie, so a closed shape whose ends
        // meet reports the start. The answer is a handle number, one more than the vertex.
        if (dist < bestDistance) {
          bestDistance = dist;
          best = static_cast<int16_t>(i + 1);
        }
      }
      *OogsAs<int16_t>(p2) = best;
      return best;
    }
    default: return OogsDefaultClassProc(message, c, o, p1, p2);
  }
}

OogsObject* PolyCreate(OogsContext* c, uint8_t kind, const POINT* start, uint16_t n, const POINT* points,
                       const FillAttr* fill, const LineAttr* line) {
  // For a curve the points array must hold three points per vertex, and n counts vertices, not
  // points. With n = 0 the object is a lone start point and points may be null.
  if (!c || !start || (n > 0 && !points) || n == 0xFFFF) return nullptr;
  if (!PolyFitsRecord(n > 0 ? 1 : 0, uint32_t{n} * (kind == POLY_KIND_CURVE ? 3 : 1))) return nullptr;
  OogsObject* o = NewObject(c, false);
  if (!o) return nullptr;
  PolyData* d = PolyDataOf(o);
  d->flags = static_cast<uint8_t*>(GfxAlloc(c->heap, size_t{n} + 1));
  if (!d->flags) {
    Discard(o);
    return nullptr;
  }
  d->flags[0] = PT_FIGURE;
  if (n > 0) {
    const int k = kind == POLY_KIND_CURVE ? 3 : 1;
    d->sect = static_cast<PolySection*>(GfxAlloc(c->heap, sizeof(PolySection)));
    POINT* pts = static_cast<POINT*>(GfxAlloc(c->heap, sizeof(POINT) * n * k));
    // The point block is not yet attached to a section, so Discard would not find it and it has to
    // be released separately.
    if (!d->sect || !pts) {
      if (pts) GfxFreeAny(pts);
      Discard(o);
      return nullptr;
    }
    std::memcpy(pts, points, sizeof(POINT) * n * k);
    d->sect[0] = PolySection{n, static_cast<uint16_t>(k == 3 ? POLY_BEZIER : 0), pts};
    d->sections = 1;
  }
  d->n = n;
  d->attr = AttrBlock{ATTR_BASE_DEFAULT, line ? *line : c->view->options->line, fill ? *fill : c->view->options->fill};
  d->start = *start;
  d->shape = POLY_STALE;
  o->flags |= OF_CHANGED;
  // The box is computed only now, since measuring needs the points, the line width and the stale
  // flag in place.
  OogsCalcBox(o, &o->box);
  if (kind == POLY_KIND_POLYGON) PolyClose(c, o);
  return o;
}

// Appends m vertices as a new section that continues from the last one. The three new blocks are
// allocated before an old one is given up, so a failure returns 0 and leaves the object unchanged.
int PolyAddSection(OogsObject* o, uint8_t kind, uint16_t m, const POINT* points) {
  PolyData* d = PolyDataOf(o);
  if (!d || m == 0 || !points || uint32_t{d->n} + m >= 0xFFFF) return 0;
  MMHeapHandle heap = o->context->heap;
  const int k = kind == POLY_KIND_CURVE ? 3 : 1;
  if (!PolyFitsRecord(uint32_t{d->sections} + 1, StoredCount(d) + uint32_t{m} * k)) return 0;
  auto* flags = static_cast<uint8_t*>(GfxAlloc(heap, size_t{d->n} + 1 + m));
  auto* sect = static_cast<PolySection*>(GfxAlloc(heap, sizeof(PolySection) * (size_t{d->sections} + 1)));
  auto* pts = static_cast<POINT*>(GfxAlloc(heap, sizeof(POINT) * m * k));
  if (!flags || !sect || !pts) {
    for (void* b : {static_cast<void*>(flags), static_cast<void*>(sect), static_cast<void*>(pts)})
      if (b) GfxFreeAny(b);
    return 0;
  }
  std::memcpy(flags, d->flags, size_t{d->n} + 1);
  // The section entries are copied together with their point pointers. Only the old array is
  // released afterwards; the points themselves move over to the new one.
  if (d->sections) std::memcpy(sect, d->sect, sizeof(PolySection) * d->sections);
  std::memcpy(pts, points, sizeof(POINT) * m * k);
  sect[d->sections] = PolySection{m, static_cast<uint16_t>(k == 3 ? POLY_BEZIER : 0), pts};
  GfxFreeAny(d->flags);
  if (d->sect) GfxFreeAny(d->sect);
  d->flags = flags;
  d->sect = sect;
  d->sections = static_cast<uint16_t>(d->sections + 1);
  d->n = static_cast<uint16_t>(d->n + m);
  o->flags |= OF_CHANGED;
  d->shape |= POLY_STALE;
  return 1;
}

bool PolyFitsRecord(uint32_t sections, uint32_t stored) {
  // The sum is made in 64 bits before it is compared with the record limit. Failure pushes the
  // error here, so callers simply give up. Checking when a shape is built avoids one that could
  // not be saved later.
  if (OOGS_RECORD_HEAD + uint64_t{SavedBody(sections, stored)} <= OOGS_RECORD_LIMIT) return true;
  ErrPush(ERR_ERROR, ERR_OSP_TOO_LARGE);
  return false;
}

OogsObject* PolyCreateArc(OogsContext* c, const POINT* centre, int16_t rx, int16_t ry, double start, double sweep,
                          const FillAttr* fill, const LineAttr* line) {
  if (!c || !centre) return nullptr;
  // A sweep within half a degree of a full turn, from 359.5 to 360.5 degrees, becomes an ellipse
  // object instead of a pie with a seam.
  if (sweep >= 6.274458660919586 && sweep <= 6.291911953439587) {
    RECT box{Int16Sub(centre->x, rx), Int16Add(centre->y, ry), Int16Add(centre->x, rx), Int16Sub(centre->y, ry)};
    // Negative radii turn the box round, so the sides are exchanged until left is the smaller x
    // and top the larger y.
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top < box.bottom) std::swap(box.top, box.bottom);
    RectStyle s;
    OogsDefaultStyle(c->view, &s);
    s.base = ATTR_BASE_DEFAULT;
    if (line) s.line = *line;
    if (fill) s.fill = *fill;
    return EllipseCreate(c, &box, &s);
  }
  // Room for the arc's first point and two cubic segments of three points each. A count of 4 gives
  // (4 - 1) / 3 = 1 curve vertex, and 7 gives 2.
  POINT pts[7];
  const int count = SysArcToBezier(*centre, rx, ry, start, sweep, pts);
  if (count < 4) return nullptr;
  // The pie starts at the centre, runs straight to the beginning of the arc and follows the curve
  // in a second section; setting ATTR_CLOSED afterwards completes the outline.
  OogsObject* o = PolyCreate(c, POLY_KIND_LINE, centre, 1, &pts[0], fill, line);
  if (!o) return nullptr;
  if (!PolyAddSection(o, POLY_KIND_CURVE, static_cast<uint16_t>((count - 1) / 3), &pts[1])) {
    OogsDestroyObject(o);
    return nullptr;
  }
  OogsSetAttr(o, ATTR_CLOSED, 1);
  return o;
}

// A non-negative index addresses one vertex, and a negative one addresses those currently
// selected, so -1 with value 0 clears the selection. The result is the last vertex touched, or
// index itself if there was none. Only size 3 is accepted.
int32_t PolySelectPoints(OogsObject* o, int32_t index, int size, uint32_t value) {
  PolyData* d = PolyDataOf(o);
  if (!d || size != 3) return index;
  OogsView* v = o->context->view;
  const bool redraw = (v->flags2 & VF2_POINTEDIT) && (o->flags & OF_HANDLES);
  int32_t last = index;
  for (uint32_t i = 0; i <= d->n; ++i) {
    if (index >= 0 && static_cast<uint32_t>(index) != i) continue;
    if (index < 0 && !(d->flags[i] & PT_SELECTED)) continue;
    const auto vi = static_cast<uint16_t>(i);
    // The first call inverts the old mark away while the flag still has its old value, and the
    // call after the change draws the new one.
    if (redraw) PolyDrawPointMarks(o->context, o, vi);
    if (value)
      d->flags[vi] |= PT_SELECTED;
    else
      d->flags[vi] &= static_cast<uint8_t>(~PT_SELECTED);
    if (redraw) PolyDrawPointMarks(o->context, o, vi);
    last = static_cast<int32_t>(i);
  }
  return last;
}

void PolyIsPointSelected(OogsObject* o, int32_t index, int size, uint32_t* out) {
  PolyData* d = PolyDataOf(o);
  // Without a polygon or an output address nothing is written, so the caller's value stays. A
  // wrong size or an index outside 0 to n gives 0.
  if (!d || !out) return;
  *out = size == 3 && index >= 0 && index <= d->n && (d->flags[index] & PT_SELECTED) ? 1 : 0;
}
