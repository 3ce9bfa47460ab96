// Rectangles (type 2, square or rounded corners), ellipses (type 15: corner code
// 255) and client boxes (type 10, painted by the view's owner): one class data
// layout of four corner points, so a shape stays a rectangle when it turns.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gfxdebug.h"
#include "graphics/gfxmath.h"
#include "graphics/gradient.h"
#include "graphics/oogs_internal.h"
#include "graphics/path.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

namespace {

RectData* Data(OogsObject* o) { return static_cast<RectData*>(o->classData); }

bool IsRectType(uint8_t t) { return t == OOGS_RECT || t == OOGS_ELLIPSE || t == OOGS_CLIENTBOX; }

// The order matters everywhere below: bottom left, bottom right, top right, top left, with y
// growing upwards. Edge p[0] to p[1] carries the angle, and p[0] and p[2] are opposite corners.
void PointsFromBox(const RECT& b, POINT p[4]) {
  p[0] = POINT{b.left, b.bottom};
  p[1] = POINT{b.right, b.bottom};
  p[2] = POINT{b.right, b.top};
  p[3] = POINT{b.left, b.top};
}

// The box of the four points, as SysPointsBBox makes it (asked of every shape
// each time its box is brought up to date, so written out for four).
RECT PointsBox(const POINT p[4]) {
  auto lo = [](int16_t a, int16_t b) { return a < b ? a : b; };
  auto hi = [](int16_t a, int16_t b) { return a > b ? a : b; };
  RECT r;
  r.left = lo(lo(lo(p[0].x, p[1].x), lo(p[2].x, p[3].x)), 32767);
  r.right = hi(hi(hi(p[0].x, p[1].x), hi(p[2].x, p[3].x)), -32767);
  r.bottom = lo(lo(lo(p[0].y, p[1].y), lo(p[2].y, p[3].y)), 32767);
  r.top = hi(hi(hi(p[0].y, p[1].y), hi(p[2].y, p[3].y)), -32767);
  return r;
}

// Measured at p[0] between a point one unit to its right and p[1], so an unturned shape has angle
// 0.
double EdgeAngle(const POINT p[4]) {
  return OogsSignedAngle(p[0], POINT{Int16Add(p[0].x, 1), p[0].y}, p[1]);
}

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Makes an OOGS_RECT whatever the caller wants; the ellipse and client box code changes the type
// afterwards. A null style takes the view's defaults, and a corner code counts only together with
// rounded.
OogsObject* CreateFromPoints(OogsContext* c, const POINT pts[4], const RectStyle* style) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(c, OOGS_RECT, sizeof(RectData), &data);
  if (!o) return nullptr;
  RectStyle s;
  if (style)
    s = *style;
  else
    OogsDefaultStyle(c->view, &s);
  auto* d = static_cast<RectData*>(data);
  std::memset(d, 0, sizeof *d);
  d->attr = AttrBlock{s.base, s.line, s.fill};
  d->rounded = s.rounded;
  d->corner = s.rounded ? s.corner : 0;
  std::memcpy(d->p, pts, sizeof d->p);
  // A bottom edge that runs level to the right has no angle: most shapes are
  // never turned, and the inverse cosine is needed only for the others.
  const bool level = pts[1].y == pts[0].y && pts[1].x >= pts[0].x;
  d->flags = !level && EdgeAngle(pts) != 0 ? RECT_ROTATED : 0;
  return o;
}

RectStyle StyleOf(const RectData* d) { return RectStyle{d->attr.base, d->attr.line, d->attr.fill, d->rounded, d->corner}; }

// The outline of a rounded shape collected in the path buffer (copied out).
std::vector<POINT> Rounded(OogsView* v, const RectData* d) {
  RoundRectCollect(d->p, d->corner, BEZIER_DEFAULT_ERROR);
  // The points are copied before PathEnd gives up the shared path buffer, so the result does not
  // depend on later paths.
  std::vector<POINT> out(PathPoints(), PathPoints() + PathCount());
  PathEnd();
  (void)v;
  return out;
}

std::vector<POINT> Outline(OogsView* v, const RectData* d) {
  if (d->corner != 0) return Rounded(v, d);
  return std::vector<POINT>(d->p, d->p + 4);
}

// The corner points of a turned rounded shape reach farther out than its curve, so there the
// curve's own points are boxed. Unturned, the curve touches all four sides and the corner points
// give the same box more cheaply. An empty outline falls back to the corners as well.
RECT OutlineBox(OogsView* v, const RectData* d) {
  if ((d->flags & RECT_ROTATED) && d->corner != 0) {
    std::vector<POINT> pts = Rounded(v, d);
    if (!pts.empty()) {
      RECT r;
      SysPointsBBox(pts.data(), static_cast<int>(pts.size()), &r);
      return r;
    }
  }
  return PointsBox(d->p);
}

// A shape with a side of no length draws nothing. Rectangle can show only level sides, so a turned
// shape goes through Polygon.
void DrawShape(OogsView* v, const RectData* d) {
  const POINT* p = d->p;
  if (Same(p[0], p[1]) || Same(p[0], p[3])) return;
  HDC dc = OogsDC(v);
  if (d->corner != 0)
    RoundRectOutline(&v->gfx, p, d->corner, 0);
  else if (d->flags & RECT_ROTATED)
    Polygon(dc, p, 4);
  else
    Rectangle(dc, p[3].x, p[3].y, p[1].x, p[1].y);
}

// Styles beyond solid are drawn as a gradient when the view's options allow it and the device is
// no plotter; otherwise they become a solid fill. The gradient comes first and the outline over
// it, so the clipped edge is covered by the line.
void Paint(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  RectData* d = Data(o);
  const uint8_t s = d->attr.fill.style;
  HDC dc = OogsDC(v);
  if (s > PBC_BRUSH_SOLID && (v->options->paintFlags & PF_GRADIENTS) && v->gfx.technology != DT_PLOTTER) {
    HRGN rgn = 0;
    if (d->corner != 0) {
      rgn = RoundRectOutline(&v->gfx, d->p, d->corner, 1);
    } else {
      POINT dev[4];
      std::memcpy(dev, d->p, sizeof dev);
      // Clip regions are in device coordinates, unlike the drawing calls, so a copy of the points
      // is converted.
      OogsToDevice(v, dev, 4);
      rgn = CreatePolygonRgn(dev, 4, ALTERNATE);
    }
    // Without a region the fill is left out, but the outline is still drawn.
    if (rgn) {
      // RestoreDC brings back the objects selected at SaveDC, so what the PBC holds about the DC
      // is reset on both sides of the pair.
      if (OogsPBC(v)) PBCReset(OogsPBC(v));
      const int saved = SaveDC(dc);
      SelectClipRgn(dc, rgn);
      // SelectClipRgn works with a copy of the region, so this one can be deleted at once.
      DeleteObject(rgn);
      // The gradient runs over the level box of the shape and the clip cuts it to the outline, so
      // it does not turn with the shape.
      const RECT box = PointsBox(d->p);
      GradientFill(&v->gfx, &box, d->attr.fill.foreground, d->attr.fill.background, 64, s);
      RestoreDC(dc, saved);
      if (OogsPBC(v)) PBCReset(OogsPBC(v));
    }
    OogsSelectAttrs(v, 1, 0, &d->attr.line, 2);
    DrawShape(v, d);
    return;
  }
  // A local copy, so that falling back to solid does not alter the style stored in the object.
  FillAttr fill = d->attr.fill;
  if (fill.style > PBC_BRUSH_SOLID) fill.style = PBC_BRUSH_SOLID;
  OogsSelectAttrs(v, 4, 0, &fill, 0);
  OogsSelectAttrs(v, 1, 0, &d->attr.line, 0);
  DrawShape(v, d);
}

// Handles are tried before the body. With handlePass set the test ends there; otherwise the real
// outline decides, so a click in the empty corner of an ellipse can miss although it lies in the
// box.
OogsLong HitTest(OogsContext* c, OogsObject* o, const RECT* pick, OogsLong handlePass) {
  OogsView* v = c->view;
  RectData* d = Data(o);
  RECT box;
  OogsCalcBox(o, &box);
  // Bits 4 to 12 of base are the nine handle flags: base 0x0030 gives 3, the lowest two of them.
  if (OogsHitHandle(c, &box, pick, (d->attr.base >> 4) & 0x1FF)) return 1;
  v->grabbedHandle = 0;
  if (handlePass) return 0;
  const std::vector<POINT> outline = Outline(v, d);
  if (outline.empty()) return 0;
  const uint8_t code = d->attr.line.width;
  const int32_t w = OogsLineWidth(v, code);
  const int n = static_cast<int>(outline.size());
  // A hollow shape can be hit only near its line; a filled one also inside.
  if (d->attr.fill.style == PBC_BRUSH_HOLLOW) return OogsNearPolyline(c, outline.data(), n, w, 1) != 0;
  return OogsInsidePolygon(c, outline.data(), n, w);
}

void Scale(RectData* d, POINT anchor, POINT oldCorner, POINT newCorner) {
  OogsScalePoints(d->p, 4, d->p, anchor, oldCorner, newCorner);
}

void Rotate(RectData* d, POINT centre, double angle) {
  XfRotatePoints(centre, angle, 4, d->p, d->p);
}

// True for a rounded shape whose adjacent sides are equally long. Rotation leaves such a shape
// alone, whatever its corner code, since a circle would look the same.
bool RoundSquare(const RectData* d) {
  return d->corner != 0 && OogsDistance(d->p[1], d->p[2]) == OogsDistance(d->p[0], d->p[1]);
}

// Copies the ghost's geometry back from its source object, or from a box.
void Reset(OogsObject* ghost, const RECT* box) {
  RectData* d = Data(ghost);
  OogsObject* src = ghost->previous;
  if (src && IsRectType(src->type)) {
    std::memcpy(d->p, Data(src)->p, sizeof d->p);
    d->flags = Data(src)->flags;
  } else if (box) {
    PointsFromBox(*box, d->p);
    d->flags = 0;
  }
}

OogsLong Align(RectData* d, uint8_t flags, const RECT* ref) {
  const RECT b = PointsBox(d->p);
  int32_t dx, dy;
  if (!OogsAlignOffset(&b, ref, flags, &dx, &dy)) return 0;
  // The sums are formed in 32 bits and clamped for storage, so a large offset does not wrap a
  // coordinate round.
  for (POINT& p : d->p) p = POINT{OogsClamp16(p.x + dx), OogsClamp16(p.y + dy)};
  return 1;
}

// Reads what Save writes: line, fill, four bytes and four points. The base bits are not in the
// record, so they take the default.
[[gnu::noinline]] OogsObject* Load(OogsContext* c, const OogsRecordHead* head, const uint8_t* data, OogsLong p2) {
  OogsView* v = c->view;
  const uint8_t* end = head->bytes + head->length;
  RectStyle s;
  OogsDefaultStyle(v, &s);
  const uint8_t* in = LoadLineAttr(v, data, end, &s.line);
  in = LoadFillAttr(v, in, end, &s.fill);
  // Twenty more bytes are needed: rounded, corner, two bytes that are skipped, and sixteen for the
  // points. A shorter record yields no object.
  if (!in || end - in < 4 + 16) return nullptr;
  s.base = ATTR_BASE_DEFAULT;
  s.rounded = in[0];
  s.corner = in[1];
  in += 4;
  POINT p[4];
  LoadPoints(p, in, 4);
  // What a save writes loads: a shape of no width or no height among it (a side
  // dragged onto the opposite one); only a shape of one point is never saved.
  if (Same(p[0], p[2])) return nullptr;
  OogsObject* o = CreateFromPoints(c, p, &s);
  // Bit 0 of p2 says that the box was undefined at the save, and the new object gets that state
  // back.
  if (o && (p2 & 1)) o->box = RECT{OOGS_UNDEFINED, 0, 0, OOGS_UNDEFINED};
  return o;
}

}  // namespace

OogsObject* RectCreate(OogsContext* context, const RECT* box, const RectStyle* style) {
  if (!context || !box) return nullptr;
  POINT p[4];
  PointsFromBox(*box, p);
  return CreateFromPoints(context, p, style);
}

// The type, rounded and corner are set after creation and so override whatever the style asked
// for.
OogsObject* EllipseCreate(OogsContext* context, const RECT* box, const RectStyle* style) {
  OogsObject* o = RectCreate(context, box, style);
  if (!o) return nullptr;
  o->type = OOGS_ELLIPSE;
  Data(o)->rounded = 1;
  Data(o)->corner = RECT_ELLIPSE_CORNER;
  return o;
}

// Drawn by the owner, so the object's own line is made thin with no pen. Only the low four bits of
// the line style are replaced; the upper four stay.
OogsObject* OogsClientBoxCreate(OogsContext* context, const RECT* box, const RectStyle* style) {
  OogsObject* o = RectCreate(context, box, style);
  if (!o) return nullptr;
  o->type = OOGS_CLIENTBOX;
  RectData* d = Data(o);
  d->attr.line.width = LINE_WIDTH_THIN;
  d->attr.line.style = static_cast<uint8_t>((d->attr.line.style & 0xF0) | PBC_PEN_NONE);
  d->rounded = 0;
  d->corner = 0;
  return o;
}

namespace {

// Each answer is a call of its own, so that choosing it costs no more than a jump.
[[gnu::noinline]] OogsLong GetBox(OogsContext* c, const RectData* d, RECT* out) {
  RECT b = PointsBox(d->p);
  OogsWidenByLine(c, d->attr.line.width, &b);
  *out = b;
  return 1;
}

// The saved class data (p1: where it goes; bit 0 of p2: the box was undefined).
[[gnu::noinline]] OogsLong Save(OogsView* v, const RectData* d, OogsLong p1, OogsLong p2) {
  if (Same(d->p[0], d->p[2])) return 0;
  uint8_t* out = OogsAs<uint8_t>(p1);
  out = SaveLineAttr(v, out, &d->attr.line);
  out = SaveFillAttr(v, out, &d->attr.fill);
  *out++ = d->rounded;
  *out++ = d->corner;
  *out++ = 1;
  *out++ = 0;
  // Points little-endian, two 16-bit words each.
  auto put = [&out](POINT q) {
    // The conversion to unsigned keeps the bit pattern of negative values: 300 is written as 2C 01
    // and -2 as FE FF.
    const auto x = static_cast<uint16_t>(q.x), y = static_cast<uint16_t>(q.y);
    out[0] = static_cast<uint8_t>(x);
    out[1] = static_cast<uint8_t>(x >> 8);
    out[2] = static_cast<uint8_t>(y);
    out[3] = static_cast<uint8_t>(y >> 8);
    out += 4;
  };
  // Bit 0 of p2 also settles the order of the points: p[0] first when it is set, p[3] first when
  // it is clear.
  if (p2 & 1) {
    for (int i = 0; i < 4; ++i) put(d->p[i]);
  } else {
    for (int i = 3; i >= 0; --i) put(d->p[i]);
  }
  // The short forms leave the last bytes of the record: they are written as 0.
  std::memset(out, 0, static_cast<size_t>(OogsAs<uint8_t>(p1) + RECT_SAVED_SIZE - out));
  return 0;
}

// Every message but the three a save sends for each shape.
[[gnu::noinline]] OogsLong OtherMessage(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  OogsView* v = c->view;
  RectData* d = Data(o);
  switch (message) {
    case OBJ_PAINT: Paint(c, o); return 1;
    case OBJ_GETOUTLINEBOX: *OogsAs<RECT>(p1) = OutlineBox(v, d); return 1;
    case OBJ_HITTEST: return HitTest(c, o, OogsAs<const RECT>(p1), p2);
    case OBJ_NEXTHANDLE:
      return OogsStepHandle(static_cast<int16_t>(p1), static_cast<int>(p2), (d->attr.base >> 4) & 0x1FF);
    case OBJ_HANDLEPOINT: {
      auto* out = OogsAs<POINT>(p2);
      // Handle 0 is the centre, taken from the corner points without the line width: left 10 and
      // right 30 give x = 20. The other handles lie on the object's full box.
      if (p1 == 0) {
        const RECT b = PointsBox(d->p);
        *out = POINT{Int16Half(Int16Add(b.left, b.right)), Int16Half(Int16Add(b.top, b.bottom))};
      } else {
        RECT b;
        OogsCalcBox(o, &b);
        OogsHandleOnBox(static_cast<int16_t>(p1), &b, out);
      }
      return 1;
    }
    case OBJ_SHOWHANDLES:
    case OBJ_HIDEHANDLES: {
      // The top three bits of base choose the marks: 0 shows none, 1 and 2 show handles, 3 and up
      // show corner marks, so base 0x6000 gives 3.
      const int style = d->attr.base >> 13;
      const RECT* box = OogsAs<const RECT>(p1);
      if (style >= 3)
        OogsCornerMarks(c, box);
      else if (style >= 1)
        OogsDrawHandles(c, d->attr.base, box, 0, POINT{0, 0}, nullptr);
      return 1;
    }
    case OBJ_MAKEGHOST: {
      void* data = nullptr;
      OogsObject* g = OogsNewViewObject(c, OOGS_RECT, sizeof(RectData), &data);
      if (!g) return 0;
      // The ghost copies all class data, so it begins with the same corners and turn, but with a
      // thin line. Its type is OOGS_RECT until an ellipse or client box procedure changes it.
      std::memcpy(data, d, sizeof(RectData));
      static_cast<RectData*>(data)->attr.line.width = LINE_WIDTH_THIN;
      g->attr = o->attr;
      if (p2) *OogsAs<uint16_t>(p2) = 0;
      return OogsPtr(g);
    }
    case OBJ_DRAWGHOST: {
      HDC dc = OogsDC(v);
      if (o->type == OOGS_ELLIPSE || d->corner != 0)
        RoundRectOutline(&v->gfx, d->p, d->corner ? d->corner : RECT_ELLIPSE_CORNER, 0);
      else if (d->flags & RECT_ROTATED)
        Polygon(dc, d->p, 4);
      else
        Rectangle(dc, d->p[0].x, d->p[0].y, d->p[2].x, d->p[2].y);
      return 1;
    }
    case OBJ_MOVE:
    case OBJ_MOVEGHOST: {
      const POINT m = *OogsAs<const POINT>(p1);
      // Added to the points in place for the object and the ghost alike, so a repeated message
      // moves the shape again; p1 is a step, not a total.
      for (POINT& p : d->p) p = POINT{Int16Add(p.x, m.x), Int16Add(p.y, m.y)};
      return 1;
    }
    case OBJ_STRETCH: {
      POINT delta = *OogsAs<const POINT>(p1);
      const RECT b = PointsBox(d->p);
      POINT a, oc, nc;
      // Only handles 1 to 8 stretch. With any other value the message counts as handled and the
      // points stay.
      if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
      OogsStretchAnchor(v->grabbedHandle, &b, &delta, &a, &oc, &nc);
      Scale(d, a, oc, nc);
      return 1;
    }
    case OBJ_STRETCHGHOST: {
      const RECT* ref = OogsAs<const RECT>(p1);
      POINT delta = *OogsAs<const POINT>(p2);
      Reset(o, ref);
      if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
      POINT a, oc, nc;
      OogsStretchAnchor(v->grabbedHandle, ref, &delta, &a, &oc, &nc);
      // The scale is measured from where the mouse went down, not from the box corner: start.x 100
      // with a delta of 50 gives 100 and 150 as old and new position. The anchor still comes from
      // the reference box.
      oc = v->start;
      nc = POINT{Int16Add(v->start.x, delta.x), Int16Add(v->start.y, delta.y)};
      Scale(d, a, oc, nc);
      return 1;
    }
    case OBJ_COPY: {
      const RectStyle s = StyleOf(d);
      // The turned flag is not passed on; CreateFromPoints works it out again from the points.
      return OogsPtr(CreateFromPoints(c, d->p, &s));
    }
    case OBJ_GETATTR:
      if (AttrBlockGet(static_cast<uint16_t>(p1), &d->attr.fill, &d->attr.line, &d->attr.base, OogsAs<void>(p2)))
        return 1;
      if (p1 == ATTR_ROUNDED) {
        *OogsAs<OogsLong>(p2) = d->rounded;
        return 1;
      }
      if (p1 == ATTR_CORNER || p1 == ATTR_CORNER2) {
        *OogsAs<OogsLong>(p2) = d->corner;
        return 1;
      }
      return 0;
    case OBJ_SETATTR:
      switch (p1) {
        // Clears bits 2 and 3 of base and takes no notice of p2.
        case ATTR_BASEBITS23: d->attr.base &= static_cast<uint16_t>(~0x000C); return 1;
        case ATTR_ROUNDED:
          d->rounded = static_cast<uint8_t>(p2);
          // Turning rounding on gives corner code 50 only if there was none, so a chosen corner
          // survives. Turning it off clears the code, because drawing looks at corner and not at
          // rounded.
          if (p2 == 1 && d->corner == 0) d->corner = 50;
          if (p2 == 0) d->corner = 0;
          return 1;
        case ATTR_CORNER:
        case ATTR_CORNER2: d->corner = static_cast<uint8_t>(p2); return 1;
        default: return AttrBlockSet(static_cast<uint16_t>(p1), &d->attr.fill, &d->attr.line, &d->attr.base, p2);
      }
    case OBJ_GETSTYLE: *OogsAs<RectStyle>(p1) = StyleOf(d); return 1;
    case OBJ_SETSTYLE: {
      const RectStyle s = *OogsAs<const RectStyle>(p1);
      d->attr = AttrBlock{s.base, s.line, s.fill};
      d->rounded = s.rounded;
      d->corner = s.rounded ? s.corner : 0;
      return 1;
    }
    case OBJ_GETPOINTS:
      switch (p1) {
        case RP_POINTS: std::memcpy(OogsAs<void>(p2), d->p, sizeof d->p); return 1;
        case RP_BOX: *OogsAs<RECT>(p2) = PointsBox(d->p); return 1;
        // Asked before RP_OUTLINE to size the buffer, which the caller owns and which must take
        // every point; square corners need four.
        case RP_OUTLINECOUNT: return d->corner ? static_cast<OogsLong>(Rounded(v, d).size()) : 4;
        case RP_OUTLINE: {
          const uint8_t saved = v->gfx.flags3;
          v->gfx.flags3 |= GFX_VIEW_OUTPUT;
          const std::vector<POINT> pts = Outline(v, d);
          v->gfx.flags3 = saved;
          std::memcpy(OogsAs<void>(p2), pts.data(), pts.size() * sizeof(POINT));
          return static_cast<OogsLong>(pts.size());
        }
        case RP_ANGLE: *OogsAs<double>(p2) = EdgeAngle(d->p); return 1;
        default: return 0;
      }
    case OBJ_SETPOINTS:
    case OBJ_SETSHAPE:
      // OBJ_SETPOINTS carries the box in p2 and takes no other kind; OBJ_SETSHAPE carries it in
      // p1.
      if (message == OBJ_SETPOINTS && p1 != RP_BOX) return 0;
      {
        RECT b = *OogsAs<const RECT>(message == OBJ_SETPOINTS ? p2 : p1);
        // A box of no width or height gets one unit, so left and right both at 40 become 40 and
        // 41.
        if (b.left == b.right) b.right = Int16Add(b.right, 1);
        if (b.top == b.bottom) b.top = Int16Add(b.top, 1);
        PointsFromBox(b, d->p);
        d->flags &= static_cast<uint16_t>(~RECT_ROTATED);
      }
      return 1;
    case OBJ_GETSHAPE: *OogsAs<RECT>(p1) = PointsBox(d->p); return 1;
    case OBJ_ALIGN: return Align(d, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2));
    case OBJ_TRANSFORM: {
      const POINT* three = OogsAs<const POINT>(p1);
      Scale(d, three[0], three[1], three[2]);
      return 1;
    }
    case OBJ_FLIP: {
      const POINT at = *OogsAs<const POINT>(p1);
      for (POINT& p : d->p) {
        // Mirrors about the given point: with at.x = 50, x = 20 becomes 80. Any p2 other than 1
        // mirrors vertically.
        if (p2 == 1)
          p.x = Int16Sub(Int16Mul(2, at.x), p.x);
        else
          p.y = Int16Sub(Int16Mul(2, at.y), p.y);
      }
      // Mirroring reverses the order of the corners, so pairs are swapped to restore it. A box
      // from 20 to 60 mirrored at 50 has p[0].x = 80 and p[1].x = 40; without the swap its bottom
      // edge would run to the left and EdgeAngle would report a half turn.
      if (p2 == 1) {
        std::swap(d->p[0], d->p[1]);
        std::swap(d->p[2], d->p[3]);
      } else {
        std::swap(d->p[0], d->p[3]);
        std::swap(d->p[1], d->p[2]);
      }
      return 1;
    }
    case OBJ_ROTATE: {
      if (RoundSquare(d)) return 1;
      const POINT centre = *OogsAs<const POINT>(p1);
      const double a = *OogsAs<const double>(p2);
      const double t = EdgeAngle(d->p);
      int32_t deg = GfxTrunc((t + a) * 57.2957795128);
      if (deg < 0) deg += 360;
      double rotation = a;
      // Snaps to a right angle when the whole degrees of the result are a multiple of 90 or one
      // either side. An edge at 30 degrees turned by 61.5 gives deg 91, and 92 % 90 is 2, so the
      // rotation becomes 90 - 30 = 60 degrees and the edge stands exactly upright.
      if ((deg + 1) % 90 <= 2) {
        double r = ((deg + 1) / 90) * 90 - t * 57.2957795128;
        if (r < 0) r += 360;
        rotation = r / 57.2957795128;
      }
      Rotate(d, centre, rotation);
      // Only a rotation of exactly 0 clears the flag. After a snap to 90 degrees it stays set, and
      // Polygon still draws the shape correctly.
      d->flags = rotation != 0 ? static_cast<uint16_t>(d->flags | RECT_ROTATED)
                               : static_cast<uint16_t>(d->flags & ~RECT_ROTATED);
      return 1;
    }
    case OBJ_ROTATEGHOST: {
      const double a = *OogsAs<const double>(p2);
      if ((GfxDebugFlags() & GFX_DBG_DRAWING) && GfxDebugLevel() >= 1)
        GfxDebugPrintf("Rect:ROTATEINTRANSIT %.5g\r\n", a);
      RECT rootBox{0, 0, 0, 0};
      if (c->selection) OogsCalcBox(c->selection, &rootBox);
      // The angle counts from the source's position, so the ghost is reset first. Nothing snaps
      // here; that happens in OBJ_ROTATE. The selection's box serves when the ghost has no source,
      // and is empty without a selection.
      Reset(o, &rootBox);
      if (!(d->rounded && RoundSquare(d))) {
        Rotate(d, *OogsAs<const POINT>(p1), a);
        d->flags |= RECT_ROTATED;
      }
      return 1;
    }
    default: return OogsDefaultClassProc(message, c, o, p1, p2);
  }
}

}  // namespace

// The box, the saved size and the saved data are asked of every shape on each
// save: they are answered here, ahead of the other messages.
OogsLong RectClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  switch (message) {
    case OBJ_LOAD:
      // For OBJ_LOAD there is no object yet: o points to the record head instead, so it must not
      // be passed to Data.
      return OogsPtr(Load(c, reinterpret_cast<const OogsRecordHead*>(o), OogsAs<const uint8_t>(p1), p2));
    case OBJ_GETBOX: return GetBox(c, Data(o), OogsAs<RECT>(p1));
    // The same one-point test as in Save and Load, so the size reported and the bytes written
    // agree.
    case OBJ_SAVEDSIZE: return Same(Data(o)->p[0], Data(o)->p[2]) ? 0 : RECT_SAVED_SIZE;
    case OBJ_SAVE: return Save(c->view, Data(o), p1, p2);
    default: return OtherMessage(message, c, o, p1, p2);
  }
}

// The rectangle code does the work, and objects it makes come back as plain OOGS_RECT. They are
// turned into ellipses here; without that a copy or ghost would answer to the wrong type. A result
// of 0 is passed on untouched.
OogsLong EllipseClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  if (message == OBJ_LOAD) p2 &= 1;
  const OogsLong r = RectClassProc(message, c, o, p1, p2);
  if ((message == OBJ_MAKEGHOST || message == OBJ_COPY || message == OBJ_LOAD) && r) {
    OogsObject* made = OogsAs<OogsObject>(r);
    made->type = OOGS_ELLIPSE;
    Data(made)->rounded = 1;
    Data(made)->corner = RECT_ELLIPSE_CORNER;
  }
  return r;
}

OogsLong ClientBoxClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  switch (message) {
    case OBJ_PAINT: {
      RECT box;
      OogsGetBox(o, &box);
      // The owner gets the address of a local box, which is valid only during this call.
      SendClientMessage(c->view, c, GR_PAINT, OogsPtr(&box), 0, OogsPtr(o));
      // The owner may have selected its own objects into the DC, so the PBC is reset before
      // anything else is drawn.
      if (OogsPBC(c->view)) PBCReset(OogsPBC(c->view));
      return 1;
    }
    case OBJ_ROTATE:
    // Reported as handled without turning anything, so a client box keeps level sides.
    case OBJ_ROTATEGHOST: return 1;
    default: break;
  }
  const OogsLong r = RectClassProc(message, c, o, p1, p2);
  if ((message == OBJ_MAKEGHOST || message == OBJ_COPY || message == OBJ_LOAD) && r) {
    OogsObject* made = OogsAs<OogsObject>(r);
    made->type = OOGS_CLIENTBOX;
    // Cleared again after a load or copy, so the record or source cannot bring rounded corners
    // into a client box.
    Data(made)->rounded = 0;
    Data(made)->corner = 0;
  }
  return r;
}
