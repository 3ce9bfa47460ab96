// The pick tool, area selection, and the rubber-shape tools that draw rectangles,
// ellipses and plain rubber rectangles.
#include <cstdlib>

#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/sysutils.h"

// Drawing inverts what is under the outline, so a second call with the same corners erases it.
// AreaDraw and RubberDraw rely on this, and each outline must be erased before its corners change.
void OogsDrawRubber(OogsContext* c, POINT a, POINT b, int ellipse) {
  OogsView* v = c->view;
  OogsBeginInvert(v);
  HDC dc = OogsDC(v);
  if (ellipse)
    Ellipse(dc, a.x, a.y, b.x, b.y);
  else
    RoundRect(dc, a.x, a.y, b.x, b.y, 0, 0);
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// ---- pick ----

int16_t OogsPickPress(OogsContext* c) {
  OogsView* v = c->view;
  v->start = v->snapped;
  v->operationKind = 1;
  // Cleared before OogsPick because the report reads both afterwards, and values left from an
  // earlier press would pass for a new hit.
  v->hitMember = nullptr;
  v->grabbedHandle = 0;
  OogsObject* hit = OogsPick(c, v->mouse, c->head);
  v->hitObject = hit;
  if (!hit) v->grabbedHandle = 0;
  OogsHitReport report{};
  report.handle = v->grabbedHandle;
  report.attr = hit ? hit->attr : 0;
  report.member = v->hitMember;
  report.message = static_cast<uint16_t>(v->savedMessage);
  // The receiver's answer becomes the drag mode that OogsPickDragCheck acts on once the mouse has
  // moved far enough.
  v->dragMode = static_cast<uint16_t>(SendClientMessage(v, c, GR_HITDETECT, OogsPtr(&report), 0, OogsPtr(hit)));
  return 1;
}

int16_t OogsPickDragCheck(OogsContext* c) {
  OogsView* v = c->view;
  const int16_t tx = OogsLogicalLength(v, v->thresholdX), ty = OogsLogicalLength(v, v->thresholdY);
  // The press stays a click while both distances are within the threshold, the limit itself
  // included: with a threshold of 6, a move of (6, 6) does nothing and (7, 0) goes on.
  if (std::abs(v->mouse.x - v->start.x) <= tx && std::abs(v->mouse.y - v->start.y) <= ty) return 1;
  const uint16_t mode = v->dragMode;
  // A zero answer vetoes the drag. The mode and the start point stay as they were, so the next
  // call past the threshold asks again.
  if (mode == OOGS_MODE_MOVE && !SendClientMessage(v, c, GR_MOVE, 0, 0, OogsPtr(v->hitObject))) return 1;
  if (mode == OOGS_MODE_STRETCH && !SendClientMessage(v, c, GR_STRETCH, 0, 0, OogsPtr(v->hitObject))) return 1;
  // An answer of the pick mode itself (or no answer) switches nothing.
  if (mode == OOGS_MODE_PICK || mode == OOGS_MODE_NONE || mode >= OOGS_MODE_COUNT) return 1;
  OogsSwitchMode(c, mode);
  return 1;
}

// ---- area selection ----

namespace {

RECT AreaBox(OogsView* v) {
  RECT r;
  OogsBoxFromPoints(v->start, v->previous, &r);
  return r;
}

void AreaDraw(OogsContext* c) { OogsDrawRubber(c, c->view->start, c->view->previous, 0); }

}  // namespace

int16_t OogsAreaRubber(OogsContext* c) {
  AreaDraw(c);
  return 1;
}

int16_t OogsAreaTrack(OogsContext* c) {
  OogsView* v = c->view;
  AreaDraw(c);
  // The first AreaDraw must still see the old corner to erase it, so previous changes between the
  // two draws.
  v->previous = v->mouse;
  AreaDraw(c);
  return 1;
}

int16_t OogsAreaEnd(OogsContext* c) {
  OogsView* v = c->view;
  AreaDraw(c);
  const RECT area = AreaBox(v);
  // Rule 1 wants the object's box wholly inside the area; with another value an overlap is enough.
  const bool inside = v->options->areaRule == 1;
  for (OogsObject* o = c->head; o;) {
    // Taken before the message, since the receiver may destroy or relink the object.
    OogsObject* next = o->next;
    if (o->attr & OA_PICKABLE) {
      RECT box;
      OogsGetBox(o, &box);
      // Polylines answer for themselves: while point editing their vertices are picked.
      const bool hit = o->type == OOGS_POLY        ? PolyAreaPoints(c, o, &area) != 0
                       : inside                    ? OogsBoxInside(&area, &box)
                                                   : SysRectsIntersect(&area, &box) != 0;
      if (hit) {
        v->hitObject = o;
        SendClientMessage(v, c, GR_AREADETECT, 0, static_cast<OogsLong>(v->savedMessage), OogsPtr(o));
      }
    }
    o = next;
  }
  return 1;
}

// ---- rubber-shape tools ----

namespace {

bool EllipseMode(const OogsView* v) { return v->mode == OOGS_MODE_ELLIPSE; }

void RubberDraw(OogsContext* c) { OogsDrawRubber(c, c->view->start, c->view->previous, EllipseMode(c->view)); }

RECT RubberBox(OogsView* v) {
  RECT r;
  OogsBoxFromPoints(v->start, v->previous, &r);
  return r;
}

int16_t Make(OogsContext* c, bool ellipse) {
  OogsView* v = c->view;
  RubberDraw(c);
  const RECT box = RubberBox(v);
  // Both sides must exceed their threshold, so a plain click, where start equals previous, makes
  // nothing. With a threshold of 6, a box 6 wide is dropped, and one 7 wide is kept if its height
  // passes too.
  if (box.right - box.left > v->thresholdX && box.top - box.bottom > v->thresholdY) {
    RectStyle style;
    OogsDefaultStyle(v, &style);
    OogsObject* o = ellipse ? EllipseCreate(c, &box, &style) : RectCreate(c, &box, &style);
    if (o) SendClientMessage(v, c, GR_MODECREATE, 0, v->mode, OogsPtr(o));
  }
  return 1;
}

}  // namespace

int16_t OogsCursorKey(OogsContext* c) {
  OogsSetCursorTo(c, c->view->snapped);
  return 1;
}

int16_t OogsRubberStart(OogsContext* c) {
  OogsView* v = c->view;
  v->start = v->current;
  v->previous = v->current;
  if (v->mode == OOGS_MODE_RECT || v->mode == OOGS_MODE_ELLIPSE)
    SendClientMessage(v, c, GR_MODEDOWN, 0, static_cast<OogsLong>(v->savedMessage), 0);
  RubberDraw(c);
  return 1;
}

int16_t OogsRubberTrack(OogsContext* c) {
  OogsView* v = c->view;
  RubberDraw(c);
  v->previous = v->current;
  RubberDraw(c);
  return 1;
}

int16_t OogsRubberKeyTrack(OogsContext* c) {
  OogsCursorKey(c);
  return OogsRubberTrack(c);
}

int16_t OogsRubberRedraw(OogsContext* c) {
  RubberDraw(c);
  return 1;
}

int16_t OogsToolAbandon(OogsContext* c) {
  OogsView* v = c->view;
  // In the start state no outline is on the screen, and an inverting draw would leave one behind
  // instead of erasing it.
  if (v->transition && v->transition->state != OOGS_STATE_START) RubberDraw(c);
  SendClientMessage(v, c, GR_MODEABORT, 0, v->mode, 0);
  return 1;
}

int16_t OogsRectangleMake(OogsContext* c) { return Make(c, false); }

int16_t OogsRubberReport(OogsContext* c) {
  OogsView* v = c->view;
  RubberDraw(c);
  RECT box = RubberBox(v);
  // Here the object argument is the address of the local box, where Make passes a created object,
  // so the receiver has to go by the mode. No minimum size applies.
  SendClientMessage(v, c, GR_MODECREATE, 0, v->mode, OogsPtr(&box));
  return 1;
}

// The ellipse tool can share the rectangle's steps because RubberDraw picks the shape from the
// view's mode at each draw.
int16_t OogsEllipseStart(OogsContext* c) { return OogsRubberStart(c); }
int16_t OogsEllipseTrack(OogsContext* c) { return OogsRubberTrack(c); }
int16_t OogsEllipseKeyTrack(OogsContext* c) { return OogsRubberKeyTrack(c); }
int16_t OogsEllipseRedraw(OogsContext* c) { return OogsRubberRedraw(c); }
int16_t OogsEllipseMake(OogsContext* c) { return Make(c, true); }
int16_t OogsEllipseAbandon(OogsContext* c) { return OogsToolAbandon(c); }
