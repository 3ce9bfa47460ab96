// Move, stretch and rotate tracking: ghosts of the selection are drawn inverting
// and transformed while the mouse or the keys move; at the end the ghosts go and
// the real change is applied once to the selection.
#include <cmath>
#include <cstdlib>

#include "graphics/oogs_internal.h"

namespace {

OogsObject* GhostRoot(OogsView* v) { return &v->ghostRoot; }

// Ghosts are drawn inverting, so a second call erases the first. Whoever changes a ghost must call
// this before and after the change, as the track steps do.
void DrawGhosts(OogsView* v) {
  if (!v->ghosts) return;
  OogsDrawGhost(GhostRoot(v));
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// Assumes the ghosts are on the screen, because the draw here serves as the erase. It must come
// before OogsFreeGhost, which takes away the shapes to erase. Clearing both pointers lets a second
// call, or a track step arriving late, find nothing to do.
void DropGhosts(OogsView* v) {
  if (!v->ghosts) return;
  DrawGhosts(v);  // erase
  OogsFreeGhost(GhostRoot(v));
  v->ghostRoot.classData = nullptr;
  v->ghosts = nullptr;
}

bool ShiftHeld(const OogsView* v) { return (v->flags1 & VF1_SHIFT) != 0; }
bool GridOn(const OogsView* v) { return v->options->grid.snap != 0; }

// Asks the selection for ghosts; without any the mode ends.
bool MakeGhosts(OogsContext* c, uint8_t mask) {
  OogsView* v = c->view;
  uint16_t word = 0;
  if (OogsMakeGhost(c, c->selection, mask, &word) && v->ghosts) return true;
  DropGhosts(v);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  // The mode is finished: the close event of the switch must not end the drag again.
  v->state = OOGS_STATE_DONE;
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  OogsSwitchMode(c, OOGS_MODE_PICK);
  return false;
}

int32_t SnapEdge(int32_t v, int32_t step) { return step * ((v + step / 2) / step); }

// The correction of one axis: the nearer edge lands on the grid (the right or top edge on a tie).
int16_t AxisCorrection(int32_t low, int32_t high, int32_t step) {
  if (step == 0) return 0;
  // With step 10 and edges 13 and 28 the nearest grid lines are 10 and 30, so the corrections are
  // -3 and +2. The smaller one, 2, is returned and the high edge lands on 30.
  const int32_t cl = SnapEdge(low, step) - low, ch = SnapEdge(high, step) - high;
  return static_cast<int16_t>(std::abs(cl) < std::abs(ch) ? cl : ch);
}

bool OutsideLimits(const RECT& b, int32_t dx, int32_t dy) {
  auto out = [](int32_t v) { return v > OOGS_COORD_MAX || v < -OOGS_COORD_MAX; };
  return out(b.left + dx) || out(b.right + dx) || out(b.top + dy) || out(b.bottom + dy);
}

POINT HandleOf(OogsView* v, OogsObject* root, int16_t handle) {
  RECT box;
  OogsOutlineBox(root, &box);
  POINT p;
  if ((v->flags2 & VF2_POINTEDIT) && v->hitObject)
    OogsHandlePoint(v->hitObject, handle, &p);
  else
    OogsHandleOnBox(handle, &box, &p);
  return p;
}

// Replaces the current point so that a corner drag keeps the ratio of aspectW to aspectH. The axis
// on which the mouse has gone relatively further keeps the mouse's coordinate, and the other is
// computed from it. With a 200 by 100 aspect and the mouse 100 by 100 from the anchor, the
// reference 2 exceeds 1, so y stays and x moves out to 200.
void Proportional(OogsView* v) {
  const int16_t a = v->grabbedHandle;
  if (a == 2 || a == 4 || a == 6 || a == 8 || a == 9) {
    v->current = v->mouse;
    return;
  }
  if (a != 1 && a != 3 && a != 5 && a != 7) return;
  int32_t dx = v->mouse.x - v->anchor.x, dy = v->mouse.y - v->anchor.y;
  if (dx == 0) dx = 1;
  if (dy == 0) dy = 1;
  const int32_t w = v->aspectW, h = v->aspectH;
  const double ref = std::fabs(double(w)) / std::fabs(double(h));
  const double now = std::fabs(double(dx)) / std::fabs(double(dy));
  if (ref == now) return;
  const int sign = (a == 1 || a == 5) ? -1 : 1;
  if (ref > now)
    v->current = POINT{OogsClamp16(v->anchor.x + sign * (w * dy / h)), v->mouse.y};
  else
    v->current = POINT{v->mouse.x, OogsClamp16(v->anchor.y + sign * (h * dx / w))};
}

double AngleNow(OogsView* v) { return OogsSignedAngle(v->anchor, v->start, v->mouse); }

}  // namespace

// Shifts the box first and then corrects each axis by itself, so the result is what must be added
// to dx and dy. Bottom goes in as the low edge, because y grows upward here.
POINT OogsGridCorrection(OogsView* view, RECT box, int16_t dx, int16_t dy) {
  const OogsGridSettings& g = view->options->grid;
  const int32_t l = box.left + dx, r = box.right + dx, b = box.bottom + dy, t = box.top + dy;
  return POINT{AxisCorrection(l, r, g.stepX), AxisCorrection(b, t, g.stepY)};
}

// ---- move ----

int16_t OogsGhostRedraw(OogsContext* c) {
  DrawGhosts(c->view);
  return 1;
}

int16_t OogsMoveStart(OogsContext* c) {
  OogsView* v = c->view;
  if (!c->selection) return 2;
  if (v->ghosts) return 1;
  v->grabbedHandle = 0;
  if (!MakeGhosts(c, OA_MOVABLE)) return 2;
  DrawGhosts(v);
  v->residueX = v->residueY = 0;
  return 1;
}

int16_t OogsMoveKeyStart(OogsContext* c) {
  OogsView* v = c->view;
  if (!c->selection) return 2;
  if (!SendClientMessage(v, c, GR_MOVE, 0, 1, OogsPtr(v->hitObject))) return 2;
  POINT centre{static_cast<int16_t>(v->clientWidth / 2), static_cast<int16_t>(v->clientHeight / 2)};
  OogsToLogical(v, &centre, 1);
  bool found = false;
  int32_t best = 0;
  POINT bestPoint{};
  // Keeps the candidate nearest to the centre of the window; on equal distance the earlier one
  // stays.
  auto consider = [&](POINT p) {
    const int32_t d = OogsDistance(centre, p);
    if (!found || d < best) {
      found = true;
      best = d;
      bestPoint = p;
    }
  };
  if (v->flags2 & VF2_POINTEDIT) {
    for (OogsObject* o = OogsFirstSelected(c); o; o = OogsStepSelected(o, 2)) {
      const int16_t k = OogsNearestPoint(o, centre);
      if (k == 0) continue;
      POINT p;
      OogsHandlePoint(o, k, &p);
      consider(p);
    }
  }
  if (!found) {
    for (OogsObject* o = OogsFirstSelected(c); o; o = OogsStepSelected(o, 2)) {
      RECT box;
      OogsGetBox(o, &box);
      for (int16_t h = 1; h <= 8; ++h) {
        POINT p;
        OogsHandleOnBox(h, &box, &p);
        consider(p);
      }
    }
  }
  if (!found) return 2;
  v->mouse = bestPoint;
  v->snapped = bestPoint;
  OogsSnapToGrid(v, &v->snapped);
  v->current = v->snapped;
  OogsSetCrossPoint(c, v->current);
  v->previous = v->start = v->current;
  return 1;
}

int16_t OogsMoveTrack(OogsContext* c) {
  OogsView* v = c->view;
  if (!v->ghosts) return 1;
  RECT box;
  OogsOutlineBox(GhostRoot(v), &box);
  int32_t dx, dy;
  POINT corr{0, 0};
  const bool free = !GridOn(v) || ShiftHeld(v);
  if (free) {
    dx = v->current.x - v->previous.x;
    dy = v->current.y - v->previous.y;
  } else {
    const int32_t mx = v->mouse.x - v->previous.x, my = v->mouse.y - v->previous.y;
    // The residue is the correction already built into the ghost's place, so the mouse step minus
    // the residue is the step the ghost would make without a grid. With step 10, a box from 0 to
    // 20 and the mouse 3 further, the correction is -3 and the ghost stays. Another 4 further
    // gives 4 + 3 = 7, a correction of 3, and dx = 4 + 3 + 3 = 10.
    corr = OogsGridCorrection(v, box, Int16Wrap(mx - v->residueX), Int16Wrap(my - v->residueY));
    dx = mx + (corr.x - v->residueX);
    dy = my + (corr.y - v->residueY);
  }
  // Refused before previous or the residue change, so the next step measures from the last
  // accepted place and no movement is lost.
  if (OutsideLimits(box, dx, dy)) return 1;
  if (dx != 0 || dy != 0) {
    DrawGhosts(v);
    OogsMoveGhost(GhostRoot(v), static_cast<int16_t>(dx), static_cast<int16_t>(dy));
    DrawGhosts(v);
    SendClientMessage(v, c, GR_INTRANSIT_MOVE, 0, v->state == OOGS_STATE_KEYS ? 1 : 0, OogsPtr(GhostRoot(v)));
  }
  if (free) {
    v->previous = POINT{Int16Wrap(v->previous.x + dx), Int16Wrap(v->previous.y + dy)};
  } else {
    v->previous = v->mouse;
    v->residueX = corr.x;
    v->residueY = corr.y;
  }
  return 1;
}

int16_t OogsMoveEnd(OogsContext* c) {
  OogsView* v = c->view;
  DropGhosts(v);
  if (!c->selection) return 1;
  OogsBusyOn(c);
  int32_t dx, dy;
  if (!GridOn(v) || ShiftHeld(v)) {
    dx = v->current.x - v->start.x;
    dy = v->current.y - v->start.y;
  } else {
    // Works out the whole shift afresh from the unmoved selection instead of adding up track
    // steps. With start 100, mouse 107, step 10 and a box from 0 to 20, dx is 7 plus a correction
    // of 3.
    RECT box;
    OogsOutlineBox(c->selection, &box);
    dx = v->mouse.x - v->start.x;
    dy = v->mouse.y - v->start.y;
    const POINT corr = OogsGridCorrection(v, box, Int16Wrap(dx), Int16Wrap(dy));
    dx += corr.x;
    dy += corr.y;
  }
  OogsMoveObject(c->selection, Int16Wrap(dx), Int16Wrap(dy));
  OogsTrackReport report{};
  report.handle = v->grabbedHandle;
  report.dx = Int16Wrap(dx);
  report.dy = Int16Wrap(dy);
  // The report lives on the stack, so the receiver must copy what it wants to keep.
  SendClientMessage(v, c, GR_END_MOVE, OogsPtr(&report), 0, OogsPtr(c->selection));
  OogsBusyOff(c);
  return 1;
}

int16_t OogsMoveAbandon(OogsContext* c) {
  OogsView* v = c->view;
  DropGhosts(v);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  return 1;
}

// ---- stretch ----

int16_t OogsStretchStart(OogsContext* c) {
  OogsView* v = c->view;
  if (!c->selection) return 2;
  if (v->ghosts) return 1;
  if (!MakeGhosts(c, OA_STRETCHABLE)) return 2;
  DrawGhosts(v);
  RECT box;
  OogsOutlineBox(c->selection, &box);
  // The drag is measured from the handle itself rather than from where the mouse was pressed, so
  // the offset starts at zero.
  v->current = HandleOf(v, c->selection, v->grabbedHandle);
  v->mouse = v->previous = v->start = v->current;
  const int32_t w = std::abs(box.right - box.left), h = std::abs(box.top - box.bottom);
  // Proportional divides by both values, so neither may be zero; a flat selection of height 0
  // counts as height 1.
  v->aspectW = static_cast<int16_t>(w < 1 ? 1 : w > OOGS_COORD_MAX ? OOGS_COORD_MAX : w);
  v->aspectH = static_cast<int16_t>(h < 1 ? 1 : h > OOGS_COORD_MAX ? OOGS_COORD_MAX : h);
  const int16_t a = v->grabbedHandle;
  // The anchor is the corner opposite a corner handle: 1 gives right and bottom, 5 gives left and
  // top. Proportional does not use it for the other handles.
  v->anchor.x = (a == 3 || a == 5) ? box.left : box.right;
  v->anchor.y = (a == 5 || a == 7) ? box.top : box.bottom;
  return 1;
}

int16_t OogsStretchKeyStart(OogsContext* c) {
  OogsView* v = c->view;
  if (!c->selection) return 2;
  OogsObject* o = (v->flags2 & VF2_POINTEDIT) ? v->hitObject
                  : OogsCountSelected(c) == 1 ? OogsFirstSelected(c)
                                               : c->selection;
  if (!o) return 2;
  OogsObject* front = OogsFirstSelected(c);
  // For a polyline in point editing the grabbed point is already chosen and is kept; otherwise the
  // first handle after 0 is taken.
  if (!((v->flags2 & VF2_POINTEDIT) && front && front->type == OOGS_POLY)) {
    v->handleDirection = 1;
    v->grabbedHandle = OogsNextHandle(o, 0, 1);
  }
  if (v->grabbedHandle == 0) return 2;
  if (!SendClientMessage(v, c, GR_STRETCH, 0, 1, OogsPtr(v->hitObject))) return 2;
  POINT p;
  OogsHandlePoint(o, v->grabbedHandle, &p);
  v->current = p;
  OogsShowCrossMark(c, 1, p);
  v->mouse = v->previous = v->start = p;
  return 1;
}

int16_t OogsStretchKeyHandle(OogsContext* c) {
  OogsView* v = c->view;
  auto* ghost = static_cast<OogsObject*>(v->ghostRoot.classData);
  if (!ghost) return 1;
  const int16_t h = OogsNextHandle(ghost, v->grabbedHandle, v->handleDirection);
  if (h != 0) v->grabbedHandle = h;
  POINT p;
  OogsHandlePoint(ghost, v->grabbedHandle, &p);
  // Resetting the start point as well makes the offset zero, so changing the handle does not
  // itself stretch the ghost.
  v->current = v->mouse = v->previous = v->start = v->anchor = p;
  OogsMoveCrossMark(c, p);
  return 1;
}

int16_t OogsStretchTrack(OogsContext* c) {
  OogsView* v = c->view;
  if (ShiftHeld(v) && !(v->flags2 & VF2_POINTEDIT)) Proportional(v);
  if (v->current.x == v->previous.x && v->current.y == v->previous.y) return 1;
  if (!v->ghosts || !c->selection) return 1;
  RECT box;
  OogsOutlineBox(c->selection, &box);
  DrawGhosts(v);
  // Unlike a move step, this passes the full offset from the start and the selection's unchanged
  // box.
  OogsStretchGhost(GhostRoot(v), &box, Int16Sub(v->current.x, v->start.x), Int16Sub(v->current.y, v->start.y));
  DrawGhosts(v);
  SendClientMessage(v, c, GR_INTRANSIT_STRETCH, 0, v->state == OOGS_STATE_KEYS ? 1 : 0, OogsPtr(GhostRoot(v)));
  v->previous = v->current;
  return 1;
}

int16_t OogsStretchEnd(OogsContext* c) {
  OogsView* v = c->view;
  DropGhosts(v);
  if (!c->selection) return 1;
  OogsBusyOn(c);
  if (ShiftHeld(v) && !(v->flags2 & VF2_POINTEDIT)) Proportional(v);
  OogsTrackReport report{};
  report.handle = v->grabbedHandle;
  report.dx = Int16Sub(v->current.x, v->start.x);
  report.dy = Int16Sub(v->current.y, v->start.y);
  RECT box;
  OogsOutlineBox(c->selection, &box);
  // OogsStretchAnchor may zero one part of this copy; the report keeps the full offset.
  POINT d{report.dx, report.dy};
  switch (v->operationKind) {
    case 1:
      OogsStretchAnchor(v->grabbedHandle, &box, &d, &report.anchor, &report.oldCorner, &report.newCorner);
      // The scale runs from where the handle was to where it went, replacing the box corners just
      // computed. The anchor and the limited d are what is kept from that call.
      report.oldCorner = v->start;
      report.newCorner = POINT{Int16Add(v->start.x, d.x), Int16Add(v->start.y, d.y)};
      OogsScaleObject(c->selection, report.anchor, report.oldCorner, report.newCorner, ShiftHeld(v));
      break;
    case 2: OogsStretchObject(v->hitObject, v->grabbedHandle, report.dx, report.dy); break;
    case 3:
      if (!(v->flags2 & VF2_POINTEDIT))
        OogsStretchAnchor(v->grabbedHandle, &box, &d, &report.anchor, &report.oldCorner, &report.newCorner);
      OogsStretchObject(c->selection, v->grabbedHandle, report.dx, report.dy);
      break;
    default: break;
  }
  SendClientMessage(v, c, GR_END_STRETCH, OogsPtr(&report), 0, OogsPtr(c->selection));
  OogsBusyOff(c);
  return 1;
}

int16_t OogsStretchAbandon(OogsContext* c) {
  OogsView* v = c->view;
  DropGhosts(v);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  return 1;
}

// ---- rotate ----

int16_t OogsRotateStart(OogsContext* c) {
  OogsView* v = c->view;
  if (!c->selection) return 2;
  v->operationKind = 1;
  RECT box;
  OogsGetBox(c->selection, &box);
  uint16_t word = 0;
  OogsObject* ghost = nullptr;
  if (OogsCountWithAttr(c, c->selection, OA_STRETCHABLE) < 2) {
    ghost = OogsMakeGhost(c, c->selection, OA_STRETCHABLE, &word);
  } else {
    // One rectangle ghost over the common box stands for the whole selection.
    RectStyle style;
    OogsDefaultStyle(v, &style);
    if (OogsObject* rect = RectCreate(c, &box, &style)) {
      ghost = OogsMakeGhost(c, rect, OA_STRETCHABLE, &word);
      // The rectangle is needed just long enough to make a ghost from it, and must not stay among
      // the context's objects.
      OogsDestroyObject(rect);
    }
  }
  if (!ghost || !v->ghosts) {
    DropGhosts(v);
    return 2;
  }
  v->anchor = POINT{static_cast<int16_t>((box.left + box.right) / 2), static_cast<int16_t>((box.top + box.bottom) / 2)};
  v->start = v->mouse;
  DrawGhosts(v);
  return 1;
}

int16_t OogsRotateTrack(OogsContext* c) {
  OogsView* v = c->view;
  if (!v->ghosts) return 1;
  const double angle = AngleNow(v);
  DrawGhosts(v);
  OogsRotateGhost(GhostRoot(v), v->anchor, angle);
  DrawGhosts(v);
  // The cast drops the fraction, and the result travels as two 16-bit halves: -30.7 degrees
  // becomes -30, sent as 0xFFFF and 0xFFE2.
  const int32_t degrees = static_cast<int32_t>(angle * 57.29577951289617);
  SendClientMessage(v, c, GR_INSTRANSIT_ROTATE, (degrees >> 16) & 0xFFFF, degrees & 0xFFFF, 0);
  v->previous = v->mouse;
  return 1;
}

int16_t OogsRotateEnd(OogsContext* c) {
  OogsView* v = c->view;
  DropGhosts(v);
  if (!c->selection) return 1;
  const double angle = AngleNow(v);
  OogsBusyOn(c);
  OogsRotateByAngle(c->selection, v->anchor, angle);
  OogsTrackReport report{};
  report.centre = v->anchor;
  report.angle = angle;
  SendClientMessage(v, c, GR_INSTRANSIT_ROTATE_END, OogsPtr(&report), 0, OogsPtr(c->selection));
  OogsBusyOff(c);
  return 1;
}

int16_t OogsRotateAbandon(OogsContext* c) {
  OogsView* v = c->view;
  // The same message as in OogsRotateEnd, but with null in place of the report and the object,
  // which tells a cancelled turn from a finished one.
  SendClientMessage(v, c, GR_INSTRANSIT_ROTATE_END, 0, 0, 0);
  DropGhosts(v);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  return 1;
}

// ---- shared rules ----

double OogsSignedAngle(POINT centre, POINT a, POINT b) {
  const double ux = int32_t{a.x} - centre.x, uy = int32_t{a.y} - centre.y;
  const double vx = int32_t{b.x} - centre.x, vy = int32_t{b.y} - centre.y;
  const double len = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  // A point on the centre has no direction; returning here also avoids dividing by zero.
  if (!(len > 0)) return 0;
  double cosine = (ux * vx + uy * vy) / len;
  // Rounding can push the quotient just past 1, where acos gives no number.
  if (cosine > 1) cosine = 1;
  if (cosine < -1) cosine = -1;
  const double angle = std::acos(cosine);
  // The sign comes from the cross product, which acos cannot supply: around (0, 0), going from
  // (10, 0) to (0, 10) is plus a quarter turn, to (0, -10) minus a quarter turn.
  return ux * vy - vx * uy < 0 ? -angle : angle;
}

// Handles run clockwise from 1 at the top left to 8 at the middle left. Other numbers leave the
// outputs untouched, so callers must set them beforehand. On an axis the handle moves, old is the
// box edge under it and the anchor is the opposite edge.
void OogsStretchAnchor(int16_t a, const RECT* box, POINT* d, POINT* anchor, POINT* oldCorner, POINT* newCorner) {
  if (a <= 0 || a > 8) return;
  POINT an{}, old{};
  if (a == 1 || a == 7 || a == 8) {
    old.x = box->left;
    an.x = box->right;
  } else if (a == 3 || a == 4 || a == 5) {
    old.x = box->right;
    an.x = box->left;
  }
  if (a == 1 || a == 2 || a == 3) {
    old.y = box->top;
    an.y = box->bottom;
  } else if (a == 5 || a == 6 || a == 7) {
    old.y = box->bottom;
    an.y = box->top;
  }
  // A side handle moves one axis. The other gets no offset and equal anchor and old values, which
  // OogsScalePoints takes as no change.
  if (a == 2 || a == 6) {
    d->x = 0;
    an.x = old.x = static_cast<int16_t>((box->left + box->right) / 2);
  }
  if (a == 4 || a == 8) {
    d->y = 0;
    an.y = old.y = static_cast<int16_t>((box->top + box->bottom) / 2);
  }
  *anchor = an;
  *oldCorner = old;
  *newCorner = POINT{Int16Add(old.x, d->x), Int16Add(old.y, d->y)};
}

// Scales by the ratio of the new to the old distance from the anchor: with anchor 0, old 100 and
// new 150, 33 becomes 4950 / 100 = 49. Each point is copied before it is written, so out may be
// the same array as points.
void OogsScalePoints(const POINT* points, int n, POINT* out, POINT anchor, POINT oldCorner, POINT newCorner) {
  const int32_t ox = oldCorner.x - anchor.x, oy = oldCorner.y - anchor.y;
  const int32_t nx = newCorner.x - anchor.x, ny = newCorner.y - anchor.y;
  for (int i = 0; i < n; ++i) {
    POINT p = points[i];
    // No extent on this axis means no ratio, so the coordinate stays. Multiplying before dividing
    // keeps precision, and 64 bits hold the product.
    if (ox != 0) p.x = OogsClamp16(anchor.x + (int64_t{p.x} - anchor.x) * nx / ox);
    if (oy != 0) p.y = OogsClamp16(anchor.y + (int64_t{p.y} - anchor.y) * ny / oy);
    out[i] = p;
  }
}

int OogsAlign(OogsObject* root, uint8_t flags) {
  if (!OogsIsSelectionRoot(root)) return 0;
  RECT box;
  OogsOutlineBox(root, &box);
  // Edges not asked for stay 0, so the receiver has to go by the flags and not by the rectangle.
  RECT ref{0, 0, 0, 0};
  if (flags & 8) ref.left = box.left;
  if (flags & 1) ref.top = box.top;
  if (flags & 4) ref.right = box.right;
  if (flags & 2) ref.bottom = box.bottom;
  OogsSend(OBJ_ALIGN, root->context, root, flags, OogsPtr(&ref));
  return 1;
}
