// Box and point arithmetic, logical and device units, handles, hit-test geometry,
// pen and brush selection from attribute records, inverting feedback, the crosshair
// lines and the keyboard crosshair marker.
#include <cmath>
#include <cstdlib>

#include "app/modeind.h"
#include "graphics/gfxalloc.h"
#include "graphics/gfxdebug.h"
#include "graphics/gfxmath.h"
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"

// ---- boxes and points ----

bool OogsAlignOffset(const RECT* b, const RECT* ref, uint8_t flags, int32_t* dx, int32_t* dy) {
  *dx = *dy = 0;
  // Bits 8 and 4 choose the horizontal rule, bits 2 and 1 the vertical one, and both bits of a
  // pair together mean centring. With flags 8, a box at left 10 and a reference at left 50 give dx
  // 40 and dy 0.
  if ((flags & 12) == 12)
    *dx = (ref->left + ref->right) / 2 - (b->left + b->right) / 2;
  else if (flags & 8)
    *dx = ref->left - b->left;
  else if (flags & 4)
    *dx = ref->right - b->right;
  if ((flags & 3) == 3)
    *dy = (ref->top + ref->bottom) / 2 - (b->top + b->bottom) / 2;
  else if (flags & 2)
    *dy = ref->bottom - b->bottom;
  else if (flags & 1)
    *dy = ref->top - b->top;
  // False means the box already stands where the flags want it, which lets a caller skip the move.
  return *dx != 0 || *dy != 0;
}

// Boxes here are y up, so top takes the larger y. The points (3,2) and (1,9) give left 1, top 9,
// right 3, bottom 2, whichever comes first.
void OogsBoxFromPoints(POINT p, POINT q, RECT* out) {
  out->left = p.x < q.x ? p.x : q.x;
  out->right = p.x < q.x ? q.x : p.x;
  out->top = p.y > q.y ? p.y : q.y;
  out->bottom = p.y > q.y ? q.y : p.y;
}

int OogsIntersectBoxes(RECT* out, const RECT* a, const RECT* b) {
  if (!SysRectsIntersect(a, b)) {
    *out = RECT{0, 0, 0, 0};
    return 0;
  }
  // The result is built in a local because out may be the same rectangle as a or b; writing the
  // edges straight into it would spoil later comparisons.
  RECT r;
  r.left = a->left > b->left ? a->left : b->left;
  r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
  r.right = a->right < b->right ? a->right : b->right;
  r.top = a->top < b->top ? a->top : b->top;
  *out = r;
  return 1;
}

// Shared edges count as inside, so a box is inside itself. Both boxes must be normalised with top
// at or above bottom.
int OogsBoxInside(const RECT* outer, const RECT* inner) {
  return inner->left >= outer->left && inner->right <= outer->right && inner->top <= outer->top &&
         inner->bottom >= outer->bottom;
}

int OogsBoxEqual(const RECT* a, const RECT* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The four edges belong to the box. A box whose top is below its bottom contains no point, so
// callers pass y-up rectangles.
int OogsPointInBox(const RECT* box, POINT p) {
  return box->left <= p.x && p.x <= box->right && box->bottom <= p.y && p.y <= box->top;
}

// The order is bottom left, bottom right, top right, top left. OogsHandleOnCorners relies on these
// indices, so the two must change together.
void OogsBoxCorners(const RECT* box, POINT out[4]) {
  out[0] = POINT{box->left, box->bottom};
  out[1] = POINT{box->right, box->bottom};
  out[2] = POINT{box->right, box->top};
  out[3] = POINT{box->left, box->top};
}

void OogsRotatedCorners(const RECT* box, POINT out[4], int16_t angle, POINT centre) {
  OogsBoxCorners(box, out);
  // The angle is in tenths of a degree: 900 becomes 90 degrees and then about 1.5708 radians. At
  // angle 0 the corners keep their exact integer values.
  if (angle != 0) XfRotatePoints(centre, angle * 0.1 * 0.017453292520029296, 4, out, out);
}

void OogsMidpoint(POINT a, POINT b, POINT* out) {
  out->x = Int16Half(Int16Add(a.x, b.x));
  out->y = Int16Half(Int16Add(a.y, b.y));
}

int16_t OogsDistance(POINT a, POINT b) {
  const double dx = std::abs(Int16Sub(a.x, b.x)), dy = std::abs(Int16Sub(a.y, b.y));
  return GfxTrunc16(std::sqrt(dx * dx + dy * dy));
}

int OogsCollinear(POINT p, POINT q, POINT r) {
  if (p.x == q.x && q.x == r.x) return 1;
  if (p.y == q.y && q.y == r.y) return 1;
  // Compares the slopes of p-r and p-q as cross products, which avoids a division. There is no
  // tolerance: (0,0), (2,2), (5,5) gives 5*2 on both sides and passes, while (5,6) as the third
  // point gives 12 against 10 and fails.
  return Int16Mul(Int16Sub(r.y, p.y), Int16Sub(q.x, p.x)) == Int16Mul(Int16Sub(q.y, p.y), Int16Sub(r.x, p.x));
}

int16_t OogsMapCoordinate(int16_t v, int axis, int relative, POINT anchor, POINT oldCorner, POINT newCorner) {
  // A relative value is an offset from the anchor, so the anchor is added before scaling and taken
  // off afterwards. With anchor.x 100 and v 20, it is 120 that gets scaled. An absolute value uses
  // an offset of 0.
  const int16_t d = relative ? (axis ? anchor.x : anchor.y) : int16_t{0};
  POINT p = axis ? POINT{Int16Add(v, d), 0} : POINT{0, Int16Add(v, d)};
  OogsScalePoints(&p, 1, &p, anchor, oldCorner, newCorner);
  return Int16Sub(axis ? p.x : p.y, d);
}

void OogsDefaultStyle(OogsView* view, RectStyle* out) {
  out->base = ATTR_BASE_DEFAULT;
  out->line = view->options->line;
  out->fill = view->options->fill;
  out->rounded = 0;
  out->corner = 0;
}

// ---- logical and device units ----

void OogsToDevice(OogsView* view, POINT* points, int n) { LPtoDP(OogsDC(view), points, n); }
void OogsToLogical(OogsView* view, POINT* points, int n) { DPtoLP(OogsDC(view), points, n); }

// A RECT is laid out as two points, left-top and right-bottom, so a count of 2 converts the whole
// box. The y direction can turn over on the way, so top and bottom may change their order.
void OogsBoxToDevice(OogsView* view, RECT* box) { LPtoDP(OogsDC(view), reinterpret_cast<POINT*>(box), 2); }
void OogsBoxToLogical(OogsView* view, RECT* box) { DPtoLP(OogsDC(view), reinterpret_cast<POINT*>(box), 2); }

int32_t OogsDeviceLength(OogsView* view, int16_t n) {
  // Two points are converted and subtracted so that the origin of the mapping cancels out; a
  // single converted length would carry the origin with it. Taking the x difference makes the
  // result follow the horizontal scale.
  POINT p[2] = {{0, 0}, {n, n}};
  LPtoDP(OogsDC(view), p, 2);
  return std::abs(int32_t{p[1].x} - p[0].x);
}

// The reverse of OogsDeviceLength, again measured along x, also when a caller passes a height such
// as markY.
int16_t OogsLogicalLength(OogsView* view, int16_t n) {
  POINT p[2] = {{0, 0}, {n, n}};
  DPtoLP(OogsDC(view), p, 2);
  return Int16Wrap(std::abs(int32_t{p[1].x} - p[0].x));
}

void OogsDeviceCaps(HDC hDC, int index, int32_t* out) {
  // The two resolution values are turned from dots per inch into dots per metre: 96 gives 3779.52
  // before GfxTrunc. Other indices pass through as they are.
  const int v = GetDeviceCaps(hDC, index);
  *out = (index == LOGPIXELSX || index == LOGPIXELSY) ? GfxTrunc(v * 39.37) : v;
}

void OogsScreenToClientN(HWND hwnd, POINT* points, int n) {
  for (int i = 0; i < n; ++i) ScreenToClient(hwnd, &points[i]);
}

void OogsBlit(HDC dest, HDC source, int kind, const OogsBlitRect* r, DWORD rop) {
  // For a y-up rectangle h comes out negative. The blit calls accept signed extents, and under a
  // y-up mapping the area runs downwards from top.
  const int w = r->right - r->left, h = r->bottom - r->top;
  if (kind == 4) {
    StretchBlt(dest, r->left, r->top, w, h, source, r->srcX, r->srcY, r->srcRight - r->srcX,
               r->srcBottom - r->srcY, rop);
  } else if (kind == 2) {
    // Kind 2 reads the source at the destination's own position, so srcX and srcY need not be
    // filled in. OogsDrawHandle depends on this when it inverts an area of one device context in
    // place.
    BitBlt(dest, r->left, r->top, w, h, source, r->left, r->top, rop);
  } else {
    BitBlt(dest, r->left, r->top, w, h, source, r->srcX, r->srcY, rop);
  }
}

// ---- handles ----

void OogsHandleOnBox(int16_t handle, const RECT* box, POINT* out) {
  // The half extents are signed and added to left and top, so a y-up box works unchanged: top 100
  // and bottom 40 give hy -30 and a centre at 70.
  const int16_t hx = Int16Half(Int16Sub(box->right, box->left));
  const int16_t hy = Int16Half(Int16Sub(box->bottom, box->top));
  const int16_t cx = Int16Add(box->left, hx), cy = Int16Add(box->top, hy);
  // Handles 1 to 8 run clockwise from the top left corner, with even numbers on the middles of the
  // sides. 0 and 9 are the centre, and an unknown number falls back to the top left.
  switch (handle) {
    case 0: case 9: *out = POINT{cx, cy}; break;
    case 1: *out = POINT{box->left, box->top}; break;
    case 2: *out = POINT{cx, box->top}; break;
    case 3: *out = POINT{box->right, box->top}; break;
    case 4: *out = POINT{box->right, cy}; break;
    case 5: *out = POINT{box->right, box->bottom}; break;
    case 6: *out = POINT{cx, box->bottom}; break;
    case 7: *out = POINT{box->left, box->bottom}; break;
    case 8: *out = POINT{box->left, cy}; break;
    default: *out = POINT{box->left, box->top}; break;
  }
}

// The same numbering as OogsHandleOnBox, but taken from corners in the order of OogsBoxCorners, so
// the handles follow a rotated box. Handle 1 is k[3], the corner that was top left before
// rotation.
void OogsHandleOnCorners(int16_t handle, const POINT k[4], POINT* out) {
  switch (handle) {
    case 1: *out = k[3]; break;
    case 3: *out = k[2]; break;
    case 5: *out = k[1]; break;
    case 7: *out = k[0]; break;
    case 2: OogsMidpoint(k[2], k[3], out); break;
    case 4: OogsMidpoint(k[1], k[2], out); break;
    case 6: OogsMidpoint(k[0], k[1], out); break;
    case 8: OogsMidpoint(k[3], k[0], out); break;
    case 9: {
      RECT b;
      // A rectangle is symmetrical about its centre, so the middle of the bounding box of its
      // corners is that centre at whatever angle.
      SysPointsBBox(k, 4, &b);
      *out = POINT{Int16Half(Int16Add(b.left, b.right)), Int16Half(Int16Add(b.top, b.bottom))};
      break;
    }
    default: *out = k[3]; break;
  }
}

// Walks the ring 0 to 9 until it meets a handle whose bit, k - 1, is set in the mask. Direction 1
// starts at handle 1, 2 goes forward from current, 3 goes back, and other values try current
// first. With mask 0x0A, handles 2 and 4, direction 2 leads from 2 to 4 and from 4 round to 2.
int16_t OogsStepHandle(int16_t current, int direction, uint16_t mask) {
  int h;
  if (direction == 1)
    h = 1;
  else if (direction == 2)
    h = current + 1;
  else if (direction == 3)
    h = current == 1 ? 10 : (current - 1) % 10;
  else
    h = current;
  auto qualifies = [&](int k) { return k >= 1 && k <= 9 && (mask & (1u << (k - 1))); };
  // Nine tries are enough for the nine handles. For directions 2 and 3 from a current handle of 1
  // to 9, finding no other handle ends back at current; direction 1 with an empty mask ends at 0.
  for (int tested = 0; tested < 9; ++tested) {
    if (qualifies(h)) return static_cast<int16_t>(h);
    if (direction == 3)
      h = h - 1 < 0 ? 9 : h - 1;
    else
      h = (h + 1) % 10;
  }
  return static_cast<int16_t>(h);
}

int OogsDrawHandle(OogsContext* context, POINT centre, POINT size, const RECT* clip, int style) {
  // The centre alone decides: a handle whose centre lies on or within the clip is drawn whole,
  // even where it sticks out.
  if (clip && !OogsPointInBox(clip, centre)) return 0;
  OogsView* view = context->view;
  const int16_t hw = Int16Half(size.x), hh = Int16Half(size.y);
  OogsBlitRect r{};
  r.left = OogsClamp16(int32_t{centre.x} - hw);
  r.right = OogsClamp16(int32_t{centre.x} + hw);
  r.top = OogsClamp16(int32_t{centre.y} + hh);
  r.bottom = OogsClamp16(int32_t{centre.y} - hh);
  // DSTINVERT undoes itself, so showing and hiding a handle are the same call with the same
  // position and size.
  OogsBlit(OogsDC(view), OogsDC(view), 2, &r, DSTINVERT);
  if (style == 2) {
    // Inverting the inner part a second time restores it and leaves a hollow frame. For size 8 the
    // outer square reaches 4 from the centre and the inner one 2.
    const int16_t sx = Int16Div(size.x, 4), sy = Int16Div(size.y, 4);
    r.left = Int16Add(r.left, sx);
    r.right = Int16Sub(r.right, sx);
    r.top = Int16Sub(r.top, sy);
    r.bottom = Int16Add(r.bottom, sy);
    OogsBlit(OogsDC(view), OogsDC(view), 2, &r, DSTINVERT);
  }
  return 1;
}

void OogsDrawHandles(OogsContext* context, uint16_t base, const RECT* box, int16_t angle, POINT centre,
                     const RECT* clip) {
  OogsView* view = context->view;
  // Bits 4 to 12 of base choose handles 1 to 9 and bits 13 to 15 the style. 0x2FF0 thus means
  // handles 1 to 8 in style 1.
  const uint16_t mask = (base >> 4) & 0x1FF;
  const int style = base >> 13;
  RECT dev = *box;
  OogsBoxToDevice(view, &dev);
  if (dev.left == 0 && dev.top == 0 && dev.right == 0 && dev.bottom == 0) return;
  POINT size{OogsLogicalLength(view, view->markX), OogsLogicalLength(view, view->markY)};
  if (style == 2) size = POINT{Int16Div(size.x, 2), Int16Div(size.y, 2)};
  // A box no larger than one mark in both directions would have its handles on top of one another,
  // and overlapping inversions cancel. A single handle at the centre stands for them, whatever the
  // mask says.
  if (view->markX >= dev.right - dev.left && view->markY >= dev.bottom - dev.top) {
    const POINT c{Int16Half(Int16Add(box->left, box->right)), Int16Half(Int16Add(box->top, box->bottom))};
    OogsDrawHandle(context, c, size, clip, style);
    return;
  }
  POINT corners[4];
  // The angle arrives in whole degrees and is passed on in tenths. The corners are filled in for a
  // nonzero angle alone, so the loop below must branch on the same test.
  if (angle != 0) OogsRotatedCorners(box, corners, Int16Mul(angle, 10), centre);
  for (int16_t k = 1; k <= 9; ++k) {
    if (!(mask & (1u << (k - 1)))) continue;
    POINT p;
    if (angle != 0)
      OogsHandleOnCorners(k, corners, &p);
    else
      OogsHandleOnBox(k, box, &p);
    OogsDrawHandle(context, p, size, clip, style);
  }
}

void OogsCornerMarks(OogsContext* context, const RECT* box) {
  OogsView* view = context->view;
  HDC dc = OogsDC(view);
  const int16_t a = Int16Half(OogsLogicalLength(view, view->markX));
  const int16_t b = OogsLogicalLength(view, static_cast<int16_t>((view->markX >> 2) + 1));
  // The marks stand outside the box by b on all sides, with T above and B below because y points
  // up.
  const int32_t L = box->left - b, T = box->top + b, R = box->right + b, B = box->bottom - b;
  OogsBeginInvert(view);
  const int16_t unit = static_cast<int16_t>(view->options->lineUnit);
  // The pen width is counted in line units, hence the division; a unit of 0 is taken as 1 so that
  // it cannot divide by zero.
  const int16_t pw = Int16Div(OogsLogicalLength(view, static_cast<int16_t>(view->markX >> 2)), unit ? unit : 1);
  PBCSetPen(OogsPBC(view), PBC_PEN_SOLID, pw, PBC_RGB_FLAG);
  auto stroke = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    MoveTo(dc, OogsClamp16(x0), OogsClamp16(y0));
    LineTo(dc, OogsClamp16(x1), OogsClamp16(y1));
  };
  // Two strokes make each corner. One stops pw short of the corner and the other covers it,
  // because pixels crossed twice with an inverting pen would return to their old colour.
  stroke(L, T - a, L, T - pw);
  stroke(L, T, L + a, T);
  stroke(R - a, T, R - pw, T);
  stroke(R, T, R, T - a);
  stroke(R, B + a, R, B + pw);
  stroke(R, B, R - a, B);
  stroke(L + a, B, L + pw, B);
  stroke(L, B, L, B + a);
  // OogsBeginInvert leaves this flag set, so whoever calls it must clear it when the drawing is
  // done.
  view->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// ---- hit-test geometry ----

int OogsSegmentsCross(POINT p, POINT q, POINT a, POINT b) {
  const double rx = q.x - p.x, ry = q.y - p.y, sx = b.x - a.x, sy = b.y - a.y;
  // Solves for the crossing as a fraction t along p-q and u along a-b. Parallel segments make g
  // nearly 0 and count as not crossing, even if they overlap. For (0,0)-(10,10) and (0,10)-(10,0),
  // g is 200 and both fractions are 0.5.
  const double g = ry * sx - sy * rx;
  if (std::fabs(g) < 1e-6) return 0;
  const double t = (sx * (a.y - p.y) - sy * (a.x - p.x)) / g;
  const double u = (rx * (a.y - p.y) - ry * (a.x - p.x)) / g;
  // Both fractions include 0 and 1, so segments that touch at an end do cross.
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

void OogsClosestOnSegment(POINT p, POINT a, POINT b, POINT* out) {
  const double dx = b.x - a.x;
  double dy = b.y - a.y;
  // Keeps the divisor below above zero when a and b are the same point.
  if (dy == 0) dy = 1;
  double t = (dy * (p.y - a.y) + dx * (p.x - a.x)) / (dy * dy + dx * dx);
  // Projections beyond the segment are pulled back to its nearer end. For a (0,0), b (0,10) and p
  // (4,5), t is 0.5 and the closest point is (0,5).
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  out->x = Int16Wrap(a.x + GfxTrunc(dx * t));
  out->y = Int16Wrap(a.y + GfxTrunc(dy * t));
}

// Returns the number of the first edge near the mouse, counted from 1, with n for the closing edge
// of a closed shape and 0 for none.
int OogsNearPolyline(OogsContext* context, const POINT* points, int n, int32_t tolerance, int closed) {
  OogsView* view = context->view;
  const POINT m = view->mouse;
  const int16_t hx = Int16Half(OogsLogicalLength(view, view->pickX));
  const int16_t hy = Int16Half(OogsLogicalLength(view, view->pickY));
  const RECT pick{OogsClamp16(int32_t{m.x} - hx), OogsClamp16(int32_t{m.y} + hy), OogsClamp16(int32_t{m.x} + hx),
                  OogsClamp16(int32_t{m.y} - hy)};
  // Half the tolerance goes to each side of the closest point, and that small square is tested
  // against the pick box around the mouse.
  const int32_t e = tolerance >> 1;
  auto near = [&](POINT a, POINT b) {
    POINT k;
    OogsClosestOnSegment(m, a, b, &k);
    const RECT r{OogsClamp16(k.x - e), OogsClamp16(k.y + e), OogsClamp16(k.x + e), OogsClamp16(k.y - e)};
    return SysRectsIntersect(&r, &pick) != 0;
  };
  for (int i = 0; i + 1 < n; ++i)
    if (near(points[i], points[i + 1])) return i + 1;
  if (closed && n > 1 && near(points[n - 1], points[0])) return n;
  return 0;
}

int OogsInsidePolygon(OogsContext* context, const POINT* points, int n, int32_t tolerance) {
  const POINT m = context->view->mouse;
  // Crossings of the test line from the mouse to the far left. An edge counts when
  // its ends lie on different sides of the line, a vertex on the line belonging to
  // the side above; so a line through a vertex counts once, not twice, and the
  // horizontal centre line of an ellipse is inside it.
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    const POINT a = points[i], b = points[(i + 1) % n];
    // This also drops level edges, so the division by b.y - a.y below cannot meet a zero.
    if ((a.y >= m.y) == (b.y >= m.y)) continue;
    const double x = a.x + double(m.y - a.y) * (b.x - a.x) / double(b.y - a.y);
    if (x <= m.x && x >= -OOGS_COORD_MAX) ++crossings;
  }
  // An odd count means inside. In the square (0,0) to (10,10) with the mouse at (5,5), only the
  // left edge at x 0 is crossed, so the count is 1.
  if (crossings & 1) return 1;
  // A point outside can still hit the outline if a tolerance is given; the edge number is reduced
  // to yes or no.
  if (tolerance != 0) return OogsNearPolyline(context, points, n, tolerance, 1) != 0;
  return 0;
}

// ---- drawing attributes ----

int16_t OogsLineWidth(OogsView* view, uint8_t code) {
  const int16_t unit = static_cast<int16_t>(view->options->lineUnit);
  // Thin lines are one unit wide and other codes are multiples of the unit: code 3 with a unit of
  // 20 gives 60.
  return code == LINE_WIDTH_THIN ? unit : Int16Mul(code, unit);
}

int OogsHasLineWidth(uint8_t code) { return code == LINE_WIDTH_THIN ? 0 : 1; }

int16_t OogsWidenByLine(OogsContext* context, uint8_t code, RECT* box) {
  if (code == LINE_WIDTH_THIN) return 0;
  // A line is centred on the box edge, so half its width lies outside. The amount is returned so
  // that the caller can account for it.
  const int16_t w = Int16Half(OogsLineWidth(context->view, code));
  OogsWidenBox(box, w, w);
  return w;
}

int OogsSelectAttrs(OogsView* view, uint32_t kind, OogsLong, const void* record, uint16_t flags) {
  PBCContext* pbc = OogsPBC(view);
  if (!pbc) return 1;
  // Flag 1 selects inverting output, flag 2 a hollow brush and flag 4 no pen. They are applied
  // first, so a line or fill record passed with kind 1 or 4 replaces the pen or brush they set.
  PBCSetROP2(pbc, (flags & 1) ? R2_NOTXORPEN : R2_COPYPEN);
  if (flags & 2) PBCSetBrush(pbc, PBC_BRUSH_HOLLOW, 0, 0);
  if (flags & 4) PBCSetPen(pbc, PBC_PEN_NONE, 0, 0);
  // A kind with high bits set gets the flag settings alone; its record is not read.
  if (kind >> 16) return 1;
  if (kind == 1 && record) {
    const auto* line = static_cast<const LineAttr*>(record);
    const int16_t width = line->width == LINE_WIDTH_THIN ? int16_t{1} : OogsLineWidth(view, line->width);
    // Inverting ignores the colour in the record, so feedback drawn and redrawn uses one and the
    // same pen colour.
    const PBCColor color = (flags & 1) ? PBC_RGB_FLAG : PBCColor{line->color};
    PBCSetPen(pbc, line->style & 0x0F, width, color);
  } else if (kind == 4 && record) {
    const auto* fill = static_cast<const FillAttr*>(record);
    PBCSetBrush(pbc, fill->style, fill->foreground, fill->background);
  }
  return 1;
}

void OogsBeginInvert(OogsView* view) {
  view->flags1 |= VF1_INVERT;
  // Flags 3 join inverting output with a hollow brush, so shapes drawn as feedback leave their
  // interior alone.
  OogsSelectAttrs(view, 1, 0, &view->invertPen, 3);
  if (OogsPBC(view)) PBCSetBkMode(OogsPBC(view), GfxDebugLevel() != 0 ? OPAQUE : TRANSPARENT);
}

void OogsCrosshairLines(OogsContext* context, POINT p) {
  OogsView* view = context->view;
  const uint8_t style = view->invertPen.style;
  // The pen style is made solid before OogsBeginInvert reads it and put back at the end; the high
  // bits are kept throughout.
  view->invertPen.style = static_cast<uint8_t>((style & 0xF0) | PBC_PEN_SOLID);
  OogsBeginInvert(view);
  // The corners of the client area, in logical units, let both lines span the window at the
  // present origin and scale.
  POINT c[2] = {{0, 0}, {view->clientWidth, view->clientHeight}};
  OogsToLogical(view, c, 2);
  HDC dc = OogsDC(view);
  MoveTo(dc, c[0].x, p.y);
  LineTo(dc, c[1].x, p.y);
  MoveTo(dc, p.x, c[0].y);
  LineTo(dc, p.x, c[1].y);
  view->invertPen.style = style;
  view->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// One call draws the lines and the next removes them, so crossPos and the conditions tested here
// must not change between the two.
void OogsToggleCrosshairLines(OogsContext* context) {
  OogsView* view = context->view;
  if (view->hwnd && (view->options->crosshairLines & 1) && !OogsOutputMode(view))
    OogsCrosshairLines(context, view->crossPos);
}

// ---- keyboard crosshair marker ----

namespace {

// Decides both drawing and erasing. While points are being edited, a single selected OOGS_POLY is
// enough to suppress the marker.
bool MarkerDrawable(OogsContext* context) {
  OogsView* view = context->view;
  if (view->crossState != 1) return false;
  if (!(view->flags2 & VF2_POINTEDIT)) return true;
  for (OogsObject* o = OogsLastSelected(context); o; o = OogsStepSelected(o, 1))
    if (o->type == OOGS_POLY) return false;
  return true;
}

}  // namespace

void OogsDrawCrossBitmap(OogsContext* context, POINT p) {
  OogsView* view = context->view;
  HDC cross = OogsCrossDC();
  if (!cross) return;
  HDC dc = OogsDC(view);
  POINT half[2] = {{0, 0}, {8, 8}};
  DPtoLP(dc, half, 2);
  const int16_t bx = Int16Wrap(std::abs(half[1].x - half[0].x));
  const int16_t by = Int16Wrap(std::abs(half[1].y - half[0].y));
  POINT origin{0, 0};
  DPtoLP(cross, &origin, 1);
  // SRCINVERT makes a second draw at the same point restore the screen. The block is 16 device
  // pixels wide and high, centred on p, and the negative height runs it downwards from p.y + by.
  BitBlt(dc, p.x - bx, p.y + by, 2 * bx, -2 * by, cross, origin.x, origin.y, SRCINVERT);
}

void OogsShowCrossMark(OogsContext* context, uint16_t state, POINT p) {
  OogsView* view = context->view;
  // The state is stored first because MarkerDrawable reads it. The flag below is set even when
  // nothing gets drawn.
  view->crossState = state;
  view->flags1 |= VF1_CROSSMARK;
  if (MarkerDrawable(context) && OogsCrossDC()) {
    HDC dc = OogsDC(view), cross = OogsCrossDC();
    SIZE s;
    POINT o;
    GetViewportExtEx(dc, &s);
    GetViewportOrgEx(dc, &o);
    // The bitmap's context takes over the mapping of the view so that one logical size means the
    // same number of pixels in both. The mode comes first because changing it can reset the
    // extents, and an isotropic mode needs the window extent before the viewport extent.
    SetMapMode(cross, GetMapMode(dc));
    SIZE w;
    GetWindowExtEx(dc, &w);
    SetWindowExtEx(cross, w.cx, w.cy, nullptr);
    SetViewportExtEx(cross, s.cx, s.cy, nullptr);
    SetViewportOrgEx(cross, o.x, o.y, nullptr);
    OogsDrawCrossBitmap(context, p);
  }
  view->crossPoint = p;
}

void OogsHideCrossMark(OogsContext* context, uint16_t, POINT p) {
  OogsView* view = context->view;
  view->flags1 &= static_cast<uint8_t>(~VF1_CROSSMARK);
  // Erases by drawing again, so p must be where the mark now stands.
  if (MarkerDrawable(context)) OogsDrawCrossBitmap(context, p);
}

void OogsRedrawCrossMark(OogsContext* context) {
  if (MarkerDrawable(context)) OogsDrawCrossBitmap(context, context->view->crossPoint);
}

void OogsHideCross(OogsContext* context) {
  OogsView* view = context->view;
  // Testing the flag makes a second call harmless; without it the inverting draw would bring the
  // mark back.
  if (view->flags1 & VF1_CROSSMARK) OogsHideCrossMark(context, view->crossState, view->crossPoint);
}

void OogsMoveCrossMark(OogsContext* context, POINT p) {
  OogsView* view = context->view;
  // Erase at the old point, then draw at the new one. The point is remembered below even while the
  // mark is hidden, so a later redraw uses the latest position.
  if ((view->flags1 & VF1_CROSSMARK) && view->crossState == 1 && MarkerDrawable(context)) {
    OogsDrawCrossBitmap(context, view->crossPoint);
    OogsDrawCrossBitmap(context, p);
  }
  view->crossPoint = p;
}

void OogsSetCrossPoint(OogsContext* context, POINT p) { context->view->crossPoint = p; }

void OogsCrossAtCursor(OogsContext* context, POINT device) {
  OogsView* view = context->view;
  view->mouseDevice = device;
  POINT p = device;
  OogsToLogical(view, &p, 1);
  // The raw point goes to mouse, and the grid-snapped one to snapped and current. The mark is
  // shown at the raw point.
  view->mouse = p;
  OogsSnapToGrid(view, &p);
  view->snapped = p;
  view->current = p;
  OogsShowCrossMark(context, 1, view->mouse);
}

void OogsClampToClient(OogsContext* context, POINT* p) {
  OogsView* view = context->view;
  RECT rc{0, 0, view->clientWidth, view->clientHeight};
  OogsBoxToLogical(view, &rc);
  SysNormalizeRect(&rc);
  // y up: the normalised rectangle has top >= bottom.
  const int16_t lo = rc.bottom < rc.top ? rc.bottom : rc.top, hi = rc.bottom < rc.top ? rc.top : rc.bottom;
  if (p->x < rc.left) p->x = rc.left;
  if (p->x > rc.right) p->x = rc.right;
  if (p->y < lo) p->y = lo;
  if (p->y > hi) p->y = hi;
}

void OogsSetCursorTo(OogsContext* context, POINT p) {
  OogsView* view = context->view;
  if (!view->hwnd) return;
  POINT cur;
  GetCursorPos(&cur);
  ScreenToClient(view->hwnd, &cur);
  POINT logical = cur;
  OogsToLogical(view, &logical, 1);
  // Compared in logical units, so a cursor already on p is left alone and no mouse update is sent.
  if (logical.x == p.x && logical.y == p.y) return;
  POINT device = p;
  OogsToDevice(view, &device, 1);
  OogsMouseUpdate(context, device, 0);
  POINT screen = device;
  ClientToScreen(view->hwnd, &screen);
  SetCursorPos(screen.x, screen.y);
}

// ---- index lists and small services ----

int OogsSetIndexList(OogsContext* context, uint16_t** slot, uint16_t limit, uint16_t n, const uint16_t* indices) {
  // The whole list is checked before the old one is freed, so an index at or above limit returns 0
  // and leaves the slot untouched.
  if (indices)
    for (uint16_t i = 0; i < n; ++i)
      if (indices[i] >= limit) return 0;
  if (*slot) GfxFree(context->heap, *slot);
  *slot = nullptr;
  // Null indices mean clear the list, which counts as success. If the allocation below fails, the
  // old list is gone too and the slot stays null.
  if (!indices) return 1;
  // The layout is a count followed by the indices. For n 3 that takes four of the five words
  // allocated.
  auto* list = static_cast<uint16_t*>(GfxAlloc(context->heap, 2 * (size_t{n} + 2)));
  if (!list) return 0;
  list[0] = n;
  for (uint16_t i = 0; i < n; ++i) list[1 + i] = indices[i];
  *slot = list;
  return 1;
}

int OogsInIndexList(const uint16_t* list, uint16_t i) {
  if (!list) return 0;
  for (uint16_t k = 0; k < list[0]; ++k)
    if (list[1 + k] == i) return 1;
  return 0;
}

namespace {
OogsLong MarkOne(OogsContext*, OogsObject* o, OogsLong margin, OogsLong) {
  OogsMarkChanged(o, static_cast<int>(margin));
  return 0;
}
}  // namespace

void OogsMarkMembersChanged(OogsContext* context, OogsObject* object, int margin) {
  OogsWalkObject(context, object, 1, 1, MarkOne, margin, 0);
}

void OogsBusyOn(OogsContext* context) {
  // OogsBusyOff tests the same field, which keeps the begin and end calls in balance.
  if (context->view->gfx.technology == DT_RASDISPLAY) BusyBegin();
}

void OogsBusyOff(OogsContext* context) {
  if (context->view->gfx.technology == DT_RASDISPLAY) BusyEnd();
}

void OogsFreeEditBlock(OogsContext* context, void* block) {
  // The view must forget the block before it is freed, or editObject would point at released
  // memory.
  if (context->view->editObject == block) context->view->editObject = nullptr;
  GfxFreeAny(block);
}

HDC OogsBeginPaintWin(HWND hwnd, PAINTSTRUCT* ps) { return BeginPaint(hwnd, ps); }

void OogsHideCursor(OogsView* view) {
  // ShowCursor keeps a count, so hiding and showing must come in pairs; both functions skip views
  // without a window.
  if (view->hwnd) ShowCursor(FALSE);
}
void OogsShowCursor(OogsView* view) {
  if (view->hwnd) ShowCursor(TRUE);
}
