// The three-point arc: its geometry (centre, radius, the Bézier form), the arc tool
// of mode 13 with its inverting feedback, and the loader of saved arc records.
#include <cmath>
#include <cstring>

#include "files/ospio.h"
#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"

namespace {

// Used for half and quarter turns in radians; the angles here come from atan2 and so lie between
// -kPi and kPi.
constexpr double kPi = 3.14159265358979323846;
// From this radius on an arc counts as straight. ArcComputeBox then gives up the middle point, and
// DrawFeedback draws the chord for larger radii.
constexpr int32_t kFlatRadius = 15000;

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
// Answers null both for no object and for an object of another class, so callers need only one
// check.
ArcData* Data(OogsObject* o) { return o && o->type == OOGS_ARC ? static_cast<ArcData*>(o->classData) : nullptr; }

// The class data is zeroed, so a new arc starts in state 0 with no segments and an empty box.
OogsObject* NewArc(OogsContext* c) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(c, OOGS_ARC, sizeof(ArcData), &data);
  if (o) std::memset(data, 0, sizeof(ArcData));
  return o;
}

// Gives the angle of p seen from z in radians and the distance rounded to the nearest whole unit.
// When the points coincide the angle is set to 0. An offset of (3, 4) gives distance 5.
void Polar(POINT p, POINT z, double* angle, double* distance) {
  const double dx = Int16Sub(p.x, z.x), dy = Int16Sub(p.y, z.y);
  *angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
  if (distance) *distance = std::trunc(std::sqrt(dx * dx + dy * dy) + 0.5);
}

POINT AtAngle(POINT z, double r, double a) {
  return POINT{OogsClamp16(z.x + GfxTrunc(r * std::cos(a))), OogsClamp16(z.y + GfxTrunc(r * std::sin(a)))};
}

// Writes one Bézier segment from angle a0 + t to angle a0. The handles have length 4/3 * (r - r
// cos(t/2)) / sin(t/2), truncated at each step. With r = 100, a0 = 90 degrees and t = -90 degrees
// about the origin, h goes 30, -42, -56 and the points are (100,0), (100,56), (56,100), (0,100).
void Segment(double a0, double t, double r, POINT z, POINT out[4]) {
  out[0] = AtAngle(z, r, a0 + t);
  out[3] = AtAngle(z, r, a0);
  double h = std::trunc(r - std::trunc(r * std::cos(t / 2)));
  const double s = std::sin(t / 2);
  // A sweep of zero has no sine to divide by; the handles then fall on the end points.
  h = s != 0 ? std::trunc(h / s) : 0;
  h = std::trunc(h * 4 / 3);
  // These are the tangent directions at the two ends. A negative sweep makes h negative as well,
  // which turns both handles inwards along the arc.
  const double b1 = a0 + t - kPi / 2, b2 = a0 + kPi / 2;
  out[1] = POINT{OogsClamp16(out[0].x + GfxTrunc(h * std::cos(b1))), OogsClamp16(out[0].y + GfxTrunc(h * std::sin(b1)))};
  out[2] = POINT{OogsClamp16(out[3].x + GfxTrunc(h * std::cos(b2))), OogsClamp16(out[3].y + GfxTrunc(h * std::sin(b2)))};
}

// Hands over pointers into the arc's own data, so the arc must stay alive until this returns;
// callers delete it only afterwards.
OogsObject* CurveOf(OogsContext* c, ArcData* d) {
  return PolyCreate(c, POLY_KIND_CURVE, &d->bezier[0], d->segments, &d->bezier[1], &d->fill, &d->line);
}

// True when no circle can be drawn through the points: two of them coincide or all three lie on
// one line.
bool Degenerate(const ArcData* d) {
  return Same(d->p2, d->p1) || Same(d->p1, d->p3) || Same(d->p2, d->p3) || OogsCollinear(d->p1, d->p2, d->p3);
}

}  // namespace

// The centre is where the perpendicular bisectors of p0-p1 and p1-p2 meet. A horizontal chord
// gives x directly as its midpoint and a vertical one gives y; what remains comes from the two
// bisector equations. For (2,9), (1,8), (9,2): D1 = -20, D2 = 20, U = -28, so x = -140 / -28 = 5
// and then y = -10 / -2 = 5.
int ArcCentre(const POINT p[3], POINT* z) {
  bool haveX = false, haveY = false;
  if (p[0].y == p[1].y) {
    z->x = static_cast<int16_t>((p[0].x + p[1].x) >> 1);
    haveX = true;
  } else if (p[1].y == p[2].y) {
    z->x = static_cast<int16_t>((p[1].x + p[2].x) >> 1);
    haveX = true;
  }
  if (p[0].x == p[1].x) {
    z->y = static_cast<int16_t>((p[0].y + p[1].y) >> 1);
    haveY = true;
  } else if (p[1].x == p[2].x) {
    z->y = static_cast<int16_t>((p[1].y + p[2].y) >> 1);
    haveY = true;
  }
  if (haveX && haveY) return 1;
  const double A1 = Int16Sub(p[1].y, p[0].y), B1 = Int16Sub(p[0].x, p[1].x);
  const double D1 = A1 * Int16Add(p[1].y, p[0].y) - B1 * Int16Add(p[0].x, p[1].x);
  const double A2 = Int16Sub(p[2].y, p[1].y), B2 = Int16Sub(p[1].x, p[2].x);
  const double D2 = A2 * Int16Add(p[2].y, p[1].y) - B2 * Int16Add(p[1].x, p[2].x);
  // x has to be settled before y, because the y formula below puts z->x into one bisector
  // equation.
  if (!haveX) {
    const double U = 2 * (A2 * B1 - B2 * A1);
    // A zero determinant means parallel bisectors, so the points are collinear and there is no
    // centre to divide out.
    if (U == 0) {
      *z = POINT{static_cast<int16_t>((p[0].x + p[2].x) >> 1), static_cast<int16_t>((p[0].y + p[2].y) >> 1)};
      return 2;
    }
    z->x = OogsClamp16(GfxTrunc((A1 * D2 - A2 * D1) / U));
  }
  if (!haveY) {
    // Divides by the height difference of the first chord, or of the second when the first is
    // horizontal.
    if (A1 != 0)
      z->y = OogsClamp16(GfxTrunc((D1 + 2.0 * z->x * B1) / (2 * A1)));
    else if (A2 != 0)
      z->y = OogsClamp16(GfxTrunc((D2 + 2.0 * z->x * B2) / (2 * A2)));
  }
  return 1;
}

// Decides from the signs of two cross products on which side of the chord p1-p3 the centre and the
// middle point lie. On the same side the arc is more than half a circle and takes two segments,
// otherwise one. The points run counterclockwise with y upwards, so the output starts at p3
// instead of p1 when p1, p2, p3 turn clockwise.
int ArcToBezier(const POINT p[3], POINT z, POINT out[7]) {
  const POINT p1 = p[0], p2 = p[1], p3 = p[2];
  const int32_t side1 = int32_t{Int16Sub(z.x, p1.x)} * Int16Sub(p3.y, p1.y) - int32_t{Int16Sub(z.y, p1.y)} * Int16Sub(p3.x, p1.x);
  const int32_t side2 = int32_t{Int16Sub(p2.x, p1.x)} * Int16Sub(p3.y, p1.y) - int32_t{Int16Sub(p2.y, p1.y)} * Int16Sub(p3.x, p1.x);
  const int k1 = side1 > 0, k2 = side2 > 0;
  // X is the end at which the counterclockwise run stops and Y the one where it starts; the radius
  // is measured at Y.
  const POINT X = k2 ? p3 : p1, Y = k2 ? p1 : p3;
  double a, b, r;
  Polar(X, z, &a, nullptr);
  Polar(Y, z, &b, &r);
  double s = std::fabs(b - a);
  // Folds the difference to the smaller angle between the ends. Angles 3 and -3 differ by 6, which
  // becomes about 0.28.
  if (s > kPi) s = 2 * kPi - s;
  int segments = 1;
  if (k1 == k2) {
    // The long way round is shared equally by the two segments: ends 90 degrees apart give 135
    // degrees each.
    s = (2 * kPi - s) * 0.5;
    segments = 2;
  }
  // Segment ends at the angle it is given, so a negative sweep places its start before X.
  s = -s;
  if (segments == 1) {
    Segment(a, s, r, z, out);
  } else {
    POINT second[4];
    Segment(a + s, s, r, z, out);
    Segment(a, s, r, z, second);
    // second[0] is the joint already stored in out[3], so only the other three points are
    // appended.
    out[4] = second[1];
    out[5] = second[2];
    out[6] = second[3];
  }
  return segments;
}

// Refreshes centre, radius and boxes after a point has moved; Commit and DrawFeedback read these
// without computing them again. With p1 on p3 the box is empty, and with p2 on p1 it spans just
// the chord.
void ArcComputeBox(ArcData* d) {
  if (Same(d->p1, d->p3)) {
    d->circleBox = RECT{0, 0, 0, 0};
  } else if (Same(d->p2, d->p1)) {
    OogsBoxFromPoints(d->p1, d->p3, &d->circleBox);
  } else {
    const POINT three[3] = {d->p1, d->p2, d->p3};
    ArcCentre(three, &d->centre);
    d->radius = OogsDistance(d->p1, d->centre);
    // The narrowed value is used only below kFlatRadius, where it fits 16 bits. For a flatter arc
    // p2 is put on p3 instead, which makes Degenerate true, and the circle box keeps its former
    // value.
    const int16_t r = static_cast<int16_t>(d->radius);
    if (d->radius < kFlatRadius)
      d->circleBox = RECT{Int16Sub(d->centre.x, r), Int16Add(d->centre.y, r), Int16Add(d->centre.x, r), Int16Sub(d->centre.y, r)};
    else
      d->p2 = d->p3;
  }
  d->arcBox = d->circleBox;
}

// The end point comes before the middle one in the arguments, but p2 holds the middle and p3 the
// end. Missing attributes are taken from the view's options.
OogsObject* ArcToolCreate(OogsContext* c, POINT first, POINT end, POINT middle, const FillAttr* fill,
                          const LineAttr* line) {
  if (!c) return nullptr;
  OogsObject* o = NewArc(c);
  if (!o) return nullptr;
  ArcData* d = Data(o);
  d->fill = fill ? *fill : c->view->options->fill;
  d->line = line ? *line : c->view->options->line;
  d->shape = ATTR_BASE_DEFAULT;
  d->p1 = first;
  d->p2 = middle;
  d->p3 = end;
  return o;
}

// The arc object serves only as working space for the geometry and is deleted once the curve
// exists.
OogsObject* ArcCreateCurve(OogsContext* c, POINT first, POINT end, POINT middle, const FillAttr* fill,
                           const LineAttr* line) {
  OogsObject* o = ArcToolCreate(c, first, end, middle, fill, line);
  if (!o) return nullptr;
  ArcData* d = Data(o);
  const POINT three[3] = {d->p1, d->p2, d->p3};
  ArcCentre(three, &d->centre);
  d->segments = static_cast<uint8_t>(ArcToBezier(three, d->centre, d->bezier));
  OogsObject* curve = CurveOf(c, d);
  OogsDeleteObject(o);
  return curve;
}

// Checks the whole record before creating anything, so a malformed one leaves no object behind.
// The curve is built from the stored Bézier points, not computed again from the three arc points.
OogsObject* ArcLoad(OogsContext* c, const OogsRecordHead* head, const uint8_t* data, int pointFlag) {
  (void)pointFlag;  // the points are stored in one order only
  OogsView* v = c->view;
  const uint8_t* end = head->bytes + head->length;
  if (data < head->bytes || data > end) return nullptr;
  LineAttr line = v->options->line;
  FillAttr fill = v->options->fill;
  const uint8_t* in = LoadLineAttr(v, data, end, &line);
  if (in) in = LoadFillAttr(v, in, end, &fill);
  // The fixed part is 67 bytes: the closed word, the radius, the segment count, two box corners
  // and thirteen points. This one check covers the unchecked reads of LoadPoints below.
  constexpr int kRest = 2 + 4 + 1 + 8 + 13 * 4;
  if (!in || end - in < kRest) return nullptr;
  const uint16_t closed = OspGet16(in);
  const int32_t radius = static_cast<int32_t>(OspGet32(in + 2));
  const uint8_t segments = in[6];
  // Seven stored Bézier points hold one or two segments, nothing more.
  if (segments != 1 && segments != 2) return nullptr;
  in += 7;
  OogsObject* o = NewArc(c);
  if (!o) return nullptr;
  ArcData* d = Data(o);
  d->line = line;
  d->fill = fill;
  d->shape = ATTR_BASE_DEFAULT;
  d->closed = closed;
  d->radius = radius;
  d->segments = segments;
  POINT box[2];
  in = LoadPoints(box, in, 2);
  d->circleBox = RECT{box[0].x, box[0].y, box[1].x, box[1].y};
  // y grows upwards here, so top must be the larger value.
  if (d->circleBox.top < d->circleBox.bottom) std::swap(d->circleBox.top, d->circleBox.bottom);
  d->arcBox = d->circleBox;
  POINT pts[13];
  LoadPoints(pts, in, 13);
  d->p1 = pts[0];
  d->p2 = pts[1];
  d->p3 = pts[2];
  d->centre = pts[3];
  d->circle[0] = pts[4];
  d->circle[1] = pts[5];
  std::memcpy(d->bezier, pts + 6, sizeof d->bezier);
  // With all four points in one place there is no arc, and the new object is taken out of the list
  // and freed.
  if (Same(d->p1, d->p2) && Same(d->p2, d->p3) && Same(d->p3, d->centre)) {
    OogsUnlink(o);
    GfxFreeAny(o);
    return nullptr;
  }
  OogsObject* curve = CurveOf(c, d);
  OogsDeleteObject(o);
  // CurveOf does not pass the closed word on, so it is set on the finished curve.
  if (curve) OogsSetAttr(curve, ATTR_CLOSED, closed);
  return curve;
}

// For OBJ_LOAD the object argument really carries the record head, p1 the data and bit 0 of p2 the
// point flag.
OogsLong ArcClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  if (message == OBJ_LOAD) return OogsPtr(ArcLoad(c, reinterpret_cast<const OogsRecordHead*>(o), OogsAs<const uint8_t>(p1), static_cast<int>(p2 & 1)));
  return OogsDefaultClassProc(message, c, o, p1, p2);
}

// ---- the tool ----

namespace {

ArcData* InProgress(OogsContext* c) { return Data(c->view->editObject); }

void Chord(HDC dc, const ArcData* d) {
  MoveTo(dc, d->p1.x, d->p1.y);
  LineTo(dc, d->p3.x, d->p3.y);
}

// Draws the chord while the end point is being placed, and also when the arc is too flat or its
// points are collinear in device units. Otherwise it draws part of the circle in arcBox.
void DrawFeedback(OogsContext* c, const ArcData* d, int state) {
  OogsView* v = c->view;
  HDC dc = OogsDC(v);
  if (state == 1) {
    Chord(dc, d);
    return;
  }
  POINT dev[3] = {d->p1, d->p2, d->p3};
  OogsToDevice(v, dev, 3);
  // Looking at the high word first also catches negative radii.
  if ((d->radius >> 16) != 0 || (d->radius & 0xFFFF) > kFlatRadius || OogsCollinear(dev[0], dev[1], dev[2])) {
    Chord(dc, d);
    return;
  }
  const bool vertical = d->p1.x == d->p3.x;
  // A vertical chord has no slope; its case is decided by comparing x values instead.
  const double s = vertical ? 0 : double(d->p1.y - d->p3.y) / double(d->p1.x - d->p3.x);
  // The height of the chord at the middle point's x. For p1 (0,0), p3 (10,10) and p2 (2,8) it is
  // 2, below p2, so the arc is drawn from p3 to p1.
  const int16_t y = Int16Wrap(GfxTrunc(s * d->p2.x) - GfxTrunc(s * d->p1.x) + d->p1.y);
  POINT from = d->p1, to = d->p3;
  if (y < d->p2.y && !vertical)
    from = d->p3, to = d->p1;
  else if (d->p1.x > d->p2.x)
    from = d->p1, to = d->p3;
  else if (vertical)
    from = d->p3, to = d->p1;
  const RECT& b = d->arcBox;
  Arc(dc, b.left, b.top, b.right, b.bottom, from.x, from.y, to.x, to.y);
}

// Drawing inverts, so a second call with unchanged points removes the figure. Each handler must
// therefore erase before it changes a point or the state's figure.
void Feedback(OogsContext* c, int state) {
  ArcData* d = InProgress(c);
  if (!d) return;
  OogsView* v = c->view;
  OogsBeginInvert(v);
  DrawFeedback(c, d, state);
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

void Drop(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* o = v->editObject;
  // Cleared before the deletion so that the view never points to a deleted object.
  v->editObject = nullptr;
  if (o) OogsDeleteObject(o);
}

// Ends the tool and makes the curve if the points allow one. Callers have already erased the
// feedback, and centre and radius must be up to date from ArcComputeBox.
int16_t Commit(OogsContext* c) {
  OogsView* v = c->view;
  ArcData* d = InProgress(c);
  if (!d) return OOGS_STATE_DONE;
  if (!Degenerate(d)) {
    const int16_t r = static_cast<int16_t>(d->radius);
    d->circle[0] = POINT{Int16Add(d->centre.x, r), d->centre.y};
    d->circle[1] = POINT{d->centre.x, Int16Add(d->centre.y, r)};
    const POINT three[3] = {d->p1, d->p2, d->p3};
    d->segments = static_cast<uint8_t>(ArcToBezier(three, d->centre, d->bezier));
    OogsObject* curve = CurveOf(c, d);
    Drop(c);
    if (curve) {
      OogsInvalidateObject(c, curve);
      SendClientMessage(v, c, GR_MODECREATE, 0, OOGS_MODE_ARC, OogsPtr(curve));
    }
  } else {
    Drop(c);
  }
  OogsInvalidateObject(c, nullptr);
  return OOGS_STATE_DONE;
}

// One step of following the mouse: erase with the old points, move the point the state is about,
// draw again. In state 2 the box must be recomputed before the second drawing.
int16_t Track(OogsContext* c) {
  OogsView* v = c->view;
  ArcData* d = InProgress(c);
  if (!d) return 1;
  Feedback(c, d->state);
  if (d->state == 1) {
    d->p3 = v->current;
  } else {
    d->p2 = v->current;
    ArcComputeBox(d);
  }
  Feedback(c, d->state);
  return 1;
}

// The first press creates the arc with all three points in one place; later presses continue the
// one in progress.
int16_t Start(OogsContext* c) {
  OogsView* v = c->view;
  v->start = v->current;
  ArcData* d = InProgress(c);
  if (!d) {
    SendClientMessage(v, c, GR_MODEDOWN, 0, static_cast<OogsLong>(v->savedMessage), 0);
    OogsObject* o = ArcToolCreate(c, v->current, v->current, v->current, &v->options->fill, &v->options->line);
    if (!o) return 1;
    v->editObject = o;
    Data(o)->state = 1;
    return 1;
  }
  // The arc shown since the chord was fixed follows the press and the drag on.
  if (d->state == 2) return Track(c);
  // This drawing and the erasing one at the start of Track cancel out, leaving just Track's final
  // chord on the screen.
  Feedback(c, 1);
  return Track(c);
}

// Between the chord and the press for the middle point the arc follows the
// mouse, so that the user sees it before choosing where it passes.
int16_t Hover(OogsContext* c) {
  ArcData* d = InProgress(c);
  if (!d || d->state != 2) return 1;
  return Track(c);
}

int16_t KeyTrack(OogsContext* c) {
  OogsSetCursorTo(c, c->view->snapped);
  return Track(c);
}

// Accepts the current point when the button is released. A chord of no length keeps state 1, so
// the end point can be placed again.
int16_t Fix(OogsContext* c) {
  OogsView* v = c->view;
  // Between its points the arc waits for a press like the line tools do, without
  // the mouse: a click on the toolbox or a menu must reach them, not end the arc.
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  ArcData* d = InProgress(c);
  if (!d) return 1;
  if (d->state == 1) {
    v->previous = v->current;
    d->p3 = v->current;
    // p2 still lies on p1 at this moment, so the next erase in state 2 relies on DrawFeedback
    // falling back to the chord.
    if (!Same(d->p3, d->p1)) d->state = 2;
    return 1;
  }
  const POINT p = v->current;
  // A middle point that gives no circle is ignored and the arc goes on waiting for another.
  if (Same(p, d->p1) || Same(p, d->p3) || Same(d->p1, d->p3) || OogsCollinear(d->p1, p, d->p3)) return 1;
  Feedback(c, 2);
  d->p2 = p;
  ArcComputeBox(d);
  return Commit(c);
}

// If the middle point was never moved off p1, Commit finds the arc degenerate and drops it without
// a curve.
int16_t Finish(OogsContext* c) {
  ArcData* d = InProgress(c);
  // A double click without an arc in progress (a window just activated) does nothing.
  if (!d) return OOGS_STATE_DONE;
  Feedback(c, d->state);
  return Commit(c);
}

int16_t Redraw(OogsContext* c) {
  ArcData* d = InProgress(c);
  if (d) Feedback(c, d->state);
  return 1;
}

// The client is told while the arc is still the edit object; only then is it dropped.
int16_t Abandon(OogsContext* c) {
  OogsView* v = c->view;
  ArcData* d = InProgress(c);
  if (!d) return 1;
  Feedback(c, d->state);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  Drop(c);
  OogsInvalidateObject(c, nullptr);
  return 1;
}

// Ends the arc as Abandon does, but without telling the client.
int16_t Close(OogsContext* c) {
  ArcData* d = InProgress(c);
  if (!d) return 1;
  Feedback(c, d->state);
  Drop(c);
  OogsInvalidateObject(c, nullptr);
  return 1;
}

}  // namespace

void ArcToolsInstall() {
  OogsSetToolHandler(TOOL_ARC_START, Start);
  OogsSetToolHandler(TOOL_ARC_ABANDON, Abandon);
  OogsSetToolHandler(TOOL_ARC_FINISH, Finish);
  OogsSetToolHandler(TOOL_ARC_TRACK, Track);
  OogsSetToolHandler(TOOL_ARC_KEYTRACK, KeyTrack);
  OogsSetToolHandler(TOOL_ARC_FIX, Fix);
  OogsSetToolHandler(TOOL_ARC_REDRAW, Redraw);
  OogsSetToolHandler(TOOL_ARC_CLOSE, Close);
  OogsSetToolHandler(TOOL_ARC_HOVER, Hover);
}
