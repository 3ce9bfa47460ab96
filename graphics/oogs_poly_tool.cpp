// The polyline tool (mode 8) and the curve tool (mode 9): the object grows vertex by
// vertex while the mouse places them, with inverting feedback for the segment under
// the mouse.
#include <cstring>

#include "graphics/gfxalloc.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/path.h"

namespace {

// P0 to P3 index the pending cubic segment and Q1 to Q3 continue it from P3, so &p[P1] and &p[Q1]
// can each be handed on as the three points after a known start.
enum { P0, P1, P2, P3, Q1, Q2, Q3 };
constexpr uint8_t kDotted = 1;  // the pen style of feedback lines

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
bool CurveMode(const OogsView* v) { return v->mode == OOGS_MODE_CURVE; }

// The guard of the handlers: it gives the edit object only while a tool record hangs on it. Once
// Finish has cleared editObject, this answers null and feedback and fixing do nothing.
OogsObject* Drawn(OogsContext* c) {
  OogsObject* o = c->view->editObject;
  return o && o->type == OOGS_POLY && PolyDataOf(o)->tool ? o : nullptr;
}
PolyTool* ToolOf(OogsObject* o) { return o ? PolyDataOf(o)->tool : nullptr; }

// Drawing is by inversion, so the same call with the same points a second time erases the line.
// The dotted style replaces just the low four bits for the duration (0x25 becomes 0x21) and the
// shared pen gets its old style back at the end.
void Line(OogsContext* c, POINT a, POINT b) {
  if (Same(a, b)) return;
  OogsView* v = c->view;
  const uint8_t style = v->invertPen.style;
  v->invertPen.style = static_cast<uint8_t>((style & 0xF0) | kDotted);
  OogsBeginInvert(v);
  HDC dc = OogsDC(v);
  MoveTo(dc, a.x, a.y);
  LineTo(dc, b.x, b.y);
  v->invertPen.style = style;
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

void Curve(OogsView* v, POINT from, const POINT three[3]) {
  HDC dc = OogsDC(v);
  MoveTo(dc, from.x, from.y);
  BezierFlattenChain(&v->gfx, 3, three);
}

// The pending segment, and the following one while it leads anywhere.
void CurveFeedback(OogsContext* c) {
  OogsView* v = c->view;
  PolyTool* t = ToolOf(Drawn(c));
  if (!t) return;
  const POINT* p = t->p;
  const bool alone = t->state == 1 || Same(p[Q3], p[P3]);
  if (alone && Same(p[P3], p[P0])) return;
  const uint8_t style = v->invertPen.style;
  v->invertPen.style = static_cast<uint8_t>((style & 0xF0) | kDotted);
  OogsBeginInvert(v);
  Curve(v, p[P0], &p[P1]);
  if (!alone) Curve(v, p[P3], &p[Q1]);
  v->invertPen.style = style;
  v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// Depends on start and previous still holding the ends last drawn, so previous may move on only
// after the erasing call.
void Rubber(OogsContext* c) { Line(c, c->view->start, c->view->previous); }

void Feedback(OogsContext* c) {
  if (CurveMode(c->view))
    CurveFeedback(c);
  else
    Rubber(c);
}

void QueueRepaint(OogsContext* c, OogsObject* o) {
  OogsMarkChanged(o, 0);
  OogsInvalidateObject(c, o);
}

// May run again while an object is being drawn: then it takes the mouse capture and leaves the
// object as it is. Otherwise it makes a poly with no segments and puts all tool points on the
// mouse, so that the first feedback has no length.
void ToolStart(OogsContext* c) {
  OogsView* v = c->view;
  if (v->hwnd) SetCapture(v->hwnd);
  if (Drawn(c)) return;
  SendClientMessage(v, c, GR_MODEDOWN, 0, static_cast<OogsLong>(v->savedMessage), 0);
  OogsObject* o = PolyCreate(c, POLY_KIND_LINE, &v->current, 0, nullptr, nullptr, nullptr);
  if (!o) return;
  auto* t = static_cast<PolyTool*>(GfxAlloc(c->heap, sizeof(PolyTool)));
  if (!t) {
    OogsDestroyObject(o);
    return;
  }
  t->state = 1;
  for (POINT& p : t->p) p = v->current;
  PolyDataOf(o)->tool = t;
  // Set before GR_MODECREATE goes out, so the object is already the edit object when the owner
  // hears of it.
  v->editObject = o;
  v->start = v->current;
  SendClientMessage(v, c, GR_MODECREATE, 0, v->mode, OogsPtr(o));
}

// Vertices count from 0, the start point, so n segments end at vertex n; with none added yet this
// is the start itself.
POINT LastVertex(OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  return PolyVertex(d, d->n);
}

// Where the pending segment and the next one meet the mouse, as smooth joints.
void CurveAim(OogsContext* c, PolyTool* t) {
  OogsView* v = c->view;
  if (t->state == 1) {
    t->p[P2] = t->p[P3] = v->current;
    return;
  }
  POINT out[6];
  CurveSmoothControls(t->p[P0], t->p[P3], v->current, out, 25, 2);
  t->p[P2] = out[1];
  t->p[Q1] = out[3];
  t->p[Q2] = out[4];
  t->p[Q3] = v->current;
}

// Ends drawing and decides whether the object stays. It needs at least one segment, and either a
// marker (the low seven bits) or a box beyond a threshold: with both thresholds at 3, an unmarked
// box of 3 by 2 is deleted and one of 4 by 0 is kept. Each path returns OOGS_STATE_DONE.
int16_t Finish(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* o = v->editObject;
  v->editObject = nullptr;
  if (!o || o->type != OOGS_POLY) return OOGS_STATE_DONE;
  PolyData* d = PolyDataOf(o);
  if (d->shape & POLY_CLOSED) PolyClose(c, o);
  if (d->tool) GfxFreeAny(d->tool);
  d->tool = nullptr;
  d->shape |= POLY_STALE;
  if (d->n > 0) {
    o->flags |= OF_CHANGED;
    OogsCalcBox(o, &o->box);
    const int32_t w = o->box.right - o->box.left, h = o->box.top - o->box.bottom;
    if ((d->marker & 0x7F) != 0 || w > v->thresholdX || h > v->thresholdY) {
      OogsInvalidateObject(c, o);
      // The box is widened by half the mark margin and queued as well, to repaint the area just
      // around the object too.
      RECT wide = o->box;
      int16_t mx, my;
      OogsMarkMargin(v, &mx, &my);
      OogsWidenBox(&wide, Int16Half(mx), Int16Half(my));
      OogsQueueRect(c, wide);
      OogsInvalidateObject(c, nullptr);
      return OOGS_STATE_DONE;
    }
  }
  OogsDeleteObject(o);
  OogsInvalidateObject(c, nullptr);
  return OOGS_STATE_DONE;
}

// Erases the rubber line, appends a segment from the last vertex to the mouse, and moves start and
// previous there, so the next Rubber has no length until the mouse moves. A click on the last
// vertex adds nothing.
int16_t FixLine(OogsContext* c) {
  OogsView* v = c->view;
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  OogsObject* o = Drawn(c);
  if (!o) return 1;
  Rubber(c);
  if (Same(v->current, v->start)) return 1;
  Line(c, v->start, v->current);
  if (!PolyAppendVertex(c, o, POLY_KIND_LINE, &v->current)) return 1;
  PolyTool* t = ToolOf(o);
  t->state = 1;
  t->p[P0] = v->current;
  v->start = v->current;
  v->previous = v->current;
  QueueRepaint(c, o);
  PolyData* d = PolyDataOf(o);
  if (d->n == 1) {
    SendClientMessage(v, c, GR_ADDSEG, 0, 0, OogsPtr(o));
    // The owner may have changed the tool, which ends this object (and may have
    // deleted it): nothing of it is touched again here.
    if (v->editObject != o) return 1;
  }
  // Landing on the first vertex ends the drawing: with vertices (0,0), (50,0) and (50,40), a click
  // at (0,0) adds the third segment and finishes.
  if (d->n > 0 && Same(v->current, d->start)) return Finish(c);
  return 1;
}

// In state 1 a click stores a first segment with its controls on its ends, a straight one, and
// state 2 begins. In state 2 a click elsewhere stores the following segment and makes it the
// pending one. A click on P3 goes back to state 1, so the next segment leaves that vertex without
// a tangent carried over.
int16_t FixCurve(OogsContext* c) {
  OogsView* v = c->view;
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  OogsObject* o = Drawn(c);
  if (!o) return 1;
  PolyTool* t = ToolOf(o);
  PolyData* d = PolyDataOf(o);
  POINT* p = t->p;
  if (t->state == 1) {
    if (!Same(v->current, v->start)) {
      CurveFeedback(c);
      p[P0] = p[P1] = v->start;
      p[P2] = p[P3] = p[Q3] = v->current;
      p[Q1] = p[Q2] = v->current;
      if (PolyAppendVertex(c, o, POLY_KIND_CURVE, &p[P1])) t->state = 2;
      CurveFeedback(c);
    }
  } else {
    CurveFeedback(c);
    if (Same(p[P3], v->current)) {
      p[P0] = v->current;
      t->state = 1;
      v->start = v->current;
      p[P1] = p[P2] = p[P3] = v->current;
    } else {
      // Taken before the append, as n then counts the new segment and would no longer name the one
      // before it.
      const uint16_t before = d->n;
      const POINT q[3] = {p[Q1], p[Q2], p[Q3]};
      if (PolyAppendVertex(c, o, POLY_KIND_CURVE, q)) {
        int k = 0;
        POINT* prev = PolyStoredOf(d, before, &k);
        // That segment was stored before the mouse had shaped the joint at its end, so its second
        // control is brought up to date from P2. It is looked up after the append, so no pointer
        // into the stored points is held across it.
        if (prev && k == 3) prev[1] = p[P2];
        p[P0] = p[P3];
        p[P1] = q[0];
        p[P2] = q[1];
        p[P3] = q[2];
        // With the whole following segment folded onto P3, CurveFeedback shows just the pending
        // one until the mouse moves.
        p[Q1] = p[Q2] = p[Q3] = p[P3];
        v->start = p[P3];
      }
    }
    CurveFeedback(c);
  }
  v->previous = v->current;
  QueueRepaint(c, o);
  if (d->n > 1 && Same(d->start, v->current)) return Finish(c);
  return 1;
}

int16_t Fix(OogsContext* c) { return CurveMode(c->view) ? FixCurve(c) : FixLine(c); }

// Backspace while drawing: the last vertex goes, and the tool steps back to it.
void DeleteLast(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* o = Drawn(c);
  if (!o || v->typedChar != 8) return;
  PolyData* d = PolyDataOf(o);
  PolyTool* t = d->tool;
  Feedback(c);
  if (d->n == 0) {
    // Without the closed bit Finish skips PolyClose, and with no segments it goes on to delete the
    // object.
    d->shape &= static_cast<uint8_t>(~POLY_CLOSED);
    d->marker = 0;
    v->previous = v->start = v->current;
    Finish(c);
    return;
  }
  const POINT gone = LastVertex(o);
  PolyDeleteVertex(c, d, d->n);
  int k = 0;
  POINT* last = d->n ? PolyStoredOf(d, d->n, &k) : nullptr;
  // Three stored points mean the segment now last is a curve: it becomes the pending one again in
  // state 2, starting at vertex n - 1.
  if (last && k == 3) {
    t->p[P1] = t->p[Q1] = last[0];
    t->p[P2] = t->p[Q2] = last[1];
    t->p[P3] = t->p[Q3] = last[2];
    t->p[P0] = PolyVertex(d, static_cast<uint16_t>(d->n - 1));
    t->state = 2;
    v->start = last[2];
  } else {
    // The rubber line returns to the removed vertex, so the deleted segment shows as pending.
    v->current = v->previous = gone;
    v->start = PolyVertex(d, d->n);
    t->state = 1;
    t->p[P0] = v->start;
  }
  QueueRepaint(c, o);
  Feedback(c);
}

int16_t LineStart(OogsContext* c) {
  OogsView* v = c->view;
  ToolStart(c);
  OogsObject* o = Drawn(c);
  if (!o) return 2;
  v->start = LastVertex(o);
  v->anchor = v->start;
  v->previous = v->current;
  Rubber(c);
  return 1;
}

// In state 1 P1 is put on P0 and P2 on P3, which makes the pending curve straight. In state 2 the
// drawn feedback has to go before CurveAim moves its points.
int16_t CurveStart(OogsContext* c) {
  OogsView* v = c->view;
  ToolStart(c);
  OogsObject* o = Drawn(c);
  if (!o) return 2;
  v->start = LastVertex(o);
  PolyTool* t = ToolOf(o);
  if (t->state == 1) {
    t->p[P1] = t->p[P0];
    t->p[P2] = t->p[P3] = v->current;
  } else {
    CurveFeedback(c);
    CurveAim(c, t);
  }
  CurveFeedback(c);
  v->previous = v->current;
  return 1;
}

// With start at (0,0), a move from (10,0) to (20,0) first inverts the line to 10 again, which
// removes it, and then draws the one to 20.
int16_t LineTrack(OogsContext* c) {
  OogsView* v = c->view;
  Rubber(c);
  v->previous = v->current;
  Rubber(c);
  return 1;
}

int16_t CurveTrack(OogsContext* c) {
  OogsView* v = c->view;
  PolyTool* t = ToolOf(Drawn(c));
  if (!t) return 1;
  CurveFeedback(c);
  CurveAim(c, t);
  CurveFeedback(c);
  v->previous = v->current;
  return 1;
}

int16_t LineKeyTrack(OogsContext* c) {
  OogsSetCursorTo(c, c->view->snapped);
  return LineTrack(c);
}

int16_t CurveKeyTrack(OogsContext* c) {
  OogsSetCursorTo(c, c->view->snapped);
  return CurveTrack(c);
}

// Fix may already have finished the object when the click fell on its first vertex; its answer is
// then passed on.
int16_t FixFinish(OogsContext* c) {
  if (Fix(c) == OOGS_STATE_DONE) return OOGS_STATE_DONE;
  return Finish(c);
}

int16_t LineFinish(OogsContext* c) { return Finish(c); }

// Abandoning drops the pending segment alone: Finish still keeps the segments already fixed if
// they are large enough.
int16_t LineAbandon(OogsContext* c) {
  if (Drawn(c)) Rubber(c);
  return Finish(c);
}

int16_t CurveAbandon(OogsContext* c) {
  if (Drawn(c)) CurveFeedback(c);
  return Finish(c);
}

// When the transition leads to OOGS_STATE_LEFT, the point under the mouse is fixed first and so is
// the one DeleteLast takes away.
int16_t RemoveLast(OogsContext* c) {
  OogsView* v = c->view;
  if (v->transition && v->transition->state == OOGS_STATE_LEFT) {
    const int16_t r = Fix(c);
    if (r == OOGS_STATE_DONE) return r;
  }
  DeleteLast(c);
  return Drawn(c) ? 1 : OOGS_STATE_DONE;
}

// Draws once without erasing, so it expects the feedback to be gone from the screen; otherwise the
// inversion would remove it.
int16_t LineRedraw(OogsContext* c) {
  if (Drawn(c)) Rubber(c);
  return 1;
}

int16_t CurveRedraw(OogsContext* c) {
  CurveFeedback(c);
  return 1;
}

}  // namespace

// Ends the drawing from outside the handlers, erasing the feedback while the tool record still
// exists. It returns 0 for a null context or when nothing is being drawn.
int PolyToolFinish(OogsContext* c) {
  if (!c || !Drawn(c)) return 0;
  Feedback(c);
  Finish(c);
  return 1;
}

// Fixing, finishing and removing are installed once under the line codes, so Fix and Feedback
// choose between line and curve by the view's mode.
void PolyToolsInstall() {
  OogsSetToolHandler(TOOL_LINE_START, LineStart);
  OogsSetToolHandler(TOOL_LINE_TRACK, LineTrack);
  OogsSetToolHandler(TOOL_LINE_KEYTRACK, LineKeyTrack);
  OogsSetToolHandler(TOOL_LINE_FIX, Fix);
  OogsSetToolHandler(TOOL_LINE_FIXFINISH, FixFinish);
  OogsSetToolHandler(TOOL_LINE_FINISH, LineFinish);
  OogsSetToolHandler(TOOL_LINE_ABANDON, LineAbandon);
  OogsSetToolHandler(TOOL_LINE_REMOVELAST, RemoveLast);
  OogsSetToolHandler(TOOL_LINE_REDRAW, LineRedraw);
  OogsSetToolHandler(TOOL_CURVE_START, CurveStart);
  OogsSetToolHandler(TOOL_CURVE_TRACK, CurveTrack);
  OogsSetToolHandler(TOOL_CURVE_KEYTRACK, CurveKeyTrack);
  OogsSetToolHandler(TOOL_CURVE_ABANDON, CurveAbandon);
  OogsSetToolHandler(TOOL_CURVE_REDRAW, CurveRedraw);
}
