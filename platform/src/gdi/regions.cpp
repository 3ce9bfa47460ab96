// Region objects (device coordinates) and painting with them.
#include <algorithm>

#include "gdi/gdi_internal.h"

using namespace plat;
using namespace plat::gdi;

namespace {

// The object is built complete before it goes into the table, which takes ownership of it; callers
// hold just the handle.
HRGN NewRegion(Region r) {
  auto o = std::make_unique<RegionObj>();
  o->rgn = std::move(r);
  return Objects().Add(HandleKind::Region, std::move(o));
}

// Accepts the corners in either order: (10, 20, 5, 8) becomes left 5, top 8, right 10, bottom 20.
// Equal edges give an empty rectangle.
IRect Norm(int l, int t, int r, int b) {
  return IRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Callers must test the result for null before touching rgn.
RegionObj* R(HRGN h) { return Lookup<RegionObj>(h, HandleKind::Region); }

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
int16_t C16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Region(Norm(l, t, r, b))); }

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : 0;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) { return NewRegion(EllipseRegion(Norm(l, t, r, b))); }

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : 0;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int cw, int ch) {
  return NewRegion(RoundRectRegion(Norm(l, t, r, b), cw, ch));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polygons, int fillMode) {
  if (!pts || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
    return 0;
  std::vector<std::vector<std::pair<int, int>>> polys;
  // Index in pts of the current polygon's first point, since the polygons lie end to end. With
  // counts {3, 4} it is 0, then 3, so the second polygon reads pts[3] to pts[6].
  long at = 0;
  for (int i = 0; i < polygons; ++i) {
    // A negative count abandons the whole call, and no region object has been made by then.
    if (counts[i] < 0)
      return 0;
    std::vector<std::pair<int, int>> p;
    for (int k = 0; k < counts[i]; ++k)
      p.emplace_back(pts[at + k].x, pts[at + k].y);
    at += counts[i];
    polys.push_back(std::move(p));
  }
  // Polygons of fewer than two points add no edges, so such input still yields a handle, to an
  // empty region. The last point joins back to the first without being repeated.
  return NewRegion(PolygonRegion(polys, fillMode));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  if (count < 0)
    return 0;
  // The by-value parameter serves as a counts array of one entry.
  return CreatePolyPolygonRgn(pts, &count, 1, fillMode);
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  RegionObj* d = R(dest);
  RegionObj* ra = R(a);
  if (!d || !ra)
    return ERROR;
  // Handled before b is looked up, because a copy has no second source and b may be any value
  // here.
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.Type();
  }
  RegionObj* rb = R(b);
  if (!rb)
    return ERROR;
  Region::Op op;
  switch (mode) {
    case RGN_AND: op = Region::Op::And; break;
    case RGN_OR: op = Region::Op::Or; break;
    case RGN_XOR: op = Region::Op::Xor; break;
    case RGN_DIFF: op = Region::Op::Diff; break;
    // An unknown mode leaves the destination as it was.
    default: return ERROR;
  }
  // The result is a separate Region, assigned once complete, so dest may be the same handle as a
  // or b.
  d->rgn = Region::Combine(ra->rgn, rb->rgn, op);
  return d->rgn.Type();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = R(a);
  RegionObj* rb = R(b);
  if (!ra || !rb)
    return ERROR;
  return ra->rgn == rb->rgn ? TRUE : FALSE;
}

int OffsetRgn(HRGN h, int dx, int dy) {
  RegionObj* r = R(h);
  if (!r)
    return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Type();
}

BOOL PtInRegion(HRGN h, int x, int y) {
  RegionObj* r = R(h);
  return r && r->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
  RegionObj* r = R(h);
  if (!r || !rc)
    return FALSE;
  return r->rgn.Intersects(Norm(rc->left, rc->top, rc->right, rc->bottom)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN h, RECT* rc) {
  RegionObj* r = R(h);
  if (!r || !rc)
    return ERROR;
  // Only the reported box is held to 16 bits; the region keeps its wide coordinates.
  IRect b = r->rgn.Box();
  *rc = RECT{C16(b.left), C16(b.top), C16(b.right), C16(b.bottom)};
  return r->rgn.Type();
}

void SetRectRgn(HRGN h, int l, int t, int r, int b) {
  // Replaces the contents and keeps the object, so the handle stays valid.
  if (RegionObj* o = R(h))
    o->rgn = Region(Norm(l, t, r, b));
}

namespace {

// Region painting records need the region (and brush) in the metafile's object table.
bool MetaRegionCall(HDC h, uint16_t fn, HRGN rgn, HBRUSH brush, std::vector<uint16_t> extra);

}  // namespace

namespace {

// The region of a Fill/Paint/Invert/FrameRgn call is in logical units: mapped to the device.
Region Mapped(const DC& dc, const Region& r) {
  // Logical and device units coincide here, so the region needs no rebuilding.
  if (dc.st.mapMode == MM_TEXT && dc.st.wox == 0 && dc.st.woy == 0 && dc.st.vox == 0 && dc.st.voy == 0)
    return r;
  std::vector<IRect> rects;
  // Mapping can flip an axis or scale neighbours onto the same pixels, so the bands are built anew
  // from the mapped rectangles.
  for (const IRect& rc : r.Rects())
    rects.push_back(MapRect(dc, rc.left, rc.top, rc.right, rc.bottom));
  return Region::FromRects(rects);
}

// The pixels of r whose w columns to either side all lie in r and whose h rows above
// and below all do. Spans are maximal in their band, so the columns come from narrowing
// them; the rows from intersecting shifted copies, the reach doubling each step, so the
// cost grows with log h and not with h.
Region Inner(const Region& r, int w, int h) {
  const IRect box = r.Box();
  // reaching past the region's width or height leaves nothing
  w = std::min(w, box.right - box.left);
  h = std::min(h, box.bottom - box.top);
  Region in = r;
  for (int reach = 0; reach < h && !in.Empty();) {
    // The step may not exceed the reach already proven, or rows between the copies would go
    // untested; the first step must be 1 to get going. For h = 5 the steps are 1, 1, 2, 1.
    const int step = std::max(1, std::min(reach, h - reach));
    Region up = in, down = in;
    up.Offset(0, -step);
    down.Offset(0, step);
    in = Region::Combine(Region::Combine(in, up, Region::Op::And), down, Region::Op::And);
    reach += step;
  }
  // Columns and rows are tested separately, so a pixel with only a diagonal neighbour outside
  // still counts as inner. A 10 by 10 square with w = 2, h = 1 keeps columns 2 to 7 of rows 1 to
  // 8.
  return Region::Combine(r.ShrinkX(w), in, Region::Op::And);
}

}  // namespace

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  DC* dc = LookupDC(h);
  RegionObj* r = R(rgn);
  if (!dc || !r)
    return FALSE;
  TraceCall(*dc, "FillRgn(" + std::to_string(rgn) + "," + std::to_string(brush) + ")");
  // Comes before the target test, so a metafile call is recorded and never painted.
  if (dc->kind == DCKind::MetaFile)
    return MetaRegionCall(h, META_FILLREGION, rgn, brush, {}) ? TRUE : FALSE;
  if (dc->invalid || !Target(*dc))
    return TRUE;
  Source src;
  // Without a usable brush nothing is painted, yet the call still succeeds.
  if (BrushSource(*dc, brush, src))
    PatRegion(*dc, Mapped(*dc, r->rgn), src, 0xF0);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN rgn) {
  DC* dc = LookupDC(h);
  RegionObj* r = R(rgn);
  if (!dc || !r)
    return FALSE;
  TraceCall(*dc, "PaintRgn(" + std::to_string(rgn) + ")");
  if (dc->kind == DCKind::MetaFile)
    return MetaRegionCall(h, META_PAINTREGION, rgn, 0, {}) ? TRUE : FALSE;
  if (dc->invalid || !Target(*dc))
    return TRUE;
  Source src;
  // Unlike FillRgn, this takes the DC's selected brush and obeys its raster operation mode.
  if (BrushSource(*dc, dc->st.brush, src))
    PaintRegion(*dc, Mapped(*dc, r->rgn), src, dc->st.rop2);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
  DC* dc = LookupDC(h);
  RegionObj* r = R(rgn);
  if (!dc || !r)
    return FALSE;
  TraceCall(*dc, "InvertRgn(" + std::to_string(rgn) + ")");
  if (dc->kind == DCKind::MetaFile)
    return MetaRegionCall(h, META_INVERTREGION, rgn, 0, {}) ? TRUE : FALSE;
  if (dc->invalid || !Target(*dc))
    return TRUE;
  // 0x55 inverts the destination and ignores the pattern, so an empty Source will do; a second
  // identical call restores the pixels.
  PatRegion(*dc, Mapped(*dc, r->rgn), Source(), 0x55);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
  DC* dc = LookupDC(h);
  RegionObj* r = R(rgn);
  if (!dc || !r || w <= 0 || hh <= 0)
    return FALSE;
  TraceCall(*dc, "FrameRgn(" + std::to_string(rgn) + "," + std::to_string(brush) + "," + std::to_string(w) + "," +
                     std::to_string(hh) + ")");
  // The record's extra words carry the height before the width.
  if (dc->kind == DCKind::MetaFile)
    return MetaRegionCall(h, META_FRAMEREGION, rgn, brush,
                          {static_cast<uint16_t>(hh), static_cast<uint16_t>(w)}) ? TRUE : FALSE;
  if (dc->invalid || !Target(*dc))
    return TRUE;
  // The frame: pixels of the region within w columns or h rows of its outside.
  Region frame = Region::Combine(r->rgn, Inner(r->rgn, w, hh), Region::Op::Diff);
  // On a 10 by 10 square with w = 2, hh = 1 the frame is 100 - 48 = 52 pixels. Where a region is
  // no wider than 2w or no taller than 2hh, nothing inner remains and all of it is painted.
  Source src;
  if (BrushSource(*dc, brush, src))
    PatRegion(*dc, frame, src, 0xF0);
  return TRUE;
}

namespace {
// Completes the declaration made above the painting calls; unnamed namespaces in one source file
// are the same namespace, so both must keep the same signature.
bool MetaRegionCall(HDC h, uint16_t fn, HRGN rgn, HBRUSH brush, std::vector<uint16_t> extra) {
  return plat::gdi::MetaRecordRegionCall(h, fn, rgn, brush, extra);
}
}  // namespace
