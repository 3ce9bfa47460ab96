// Selection, the marks of selected objects, walks that expand the roots into their
// members, list links and reordering, the pick hit test, and the pick and
// area-selection tools.
#include <cstdlib>
#include <initializer_list>

#include "graphics/gfxalloc.h"
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"

// ---- selection ----

void OogsSelect(OogsObject* object) {
  // An object that is already selected returns early, so it does not become the hit object again.
  if (!object || object->type == OOGS_ROOT || (object->flags & OF_SELECTED)) return;
  OogsContext* c = object->context;
  object->flags |= OF_SELECTED;
  c->view->hitObject = object;
  c->selection = &c->selectionRoot;
  // Looked up afresh, because the new object may lie in front of the one that headed the selection
  // so far.
  c->selectionRoot.classData = OogsFirstSelected(c);
}

namespace {
// Keeps what OogsSelect set up: the root's classData is the front-most selected object, selection
// is null when nothing is selected, and hitObject moves off the deselected object.
void DeselectOne(OogsObject* o) {
  if (!(o->flags & OF_SELECTED)) return;
  OogsContext* c = o->context;
  o->flags &= static_cast<uint16_t>(~OF_SELECTED);
  if (c->selectionRoot.classData == o || !OogsFirstSelected(c)) {
    c->selectionRoot.classData = OogsFirstSelected(c);
    if (!c->selectionRoot.classData) c->selection = nullptr;
  }
  if (c->view->hitObject == o) c->view->hitObject = OogsFirstSelected(c);
}
}  // namespace

void OogsDeselect(OogsObject* object) {
  if (!object) return;
  if (OogsIsSelectionRoot(object)) {
    OogsDeselectAll(object->context);
    return;
  }
  DeselectOne(object);
}

void OogsDeselectAll(OogsContext* context) {
  if (!context) return;
  // DeselectOne changes flags but not links, so o->next holds. With A, B and C selected, classData
  // goes to B, then C, then null, and the last step also clears selection.
  for (OogsObject* o = context->head; o; o = o->next) DeselectOne(o);
}

int OogsIsSelected(const OogsObject* object) { return object && (object->flags & OF_SELECTED) ? 1 : 0; }

OogsObject* OogsSelectionRoot(OogsContext* context) { return context ? context->selection : nullptr; }

int OogsCountSelected(OogsContext* context) {
  if (!context || !context->selection) return 0;
  int n = 0;
  for (OogsObject* o = context->head; o; o = o->next)
    if (o->flags & OF_SELECTED) ++n;
  return n;
}

OogsObject* OogsFirstObject(OogsContext* context) { return context ? context->head : nullptr; }

OogsObject* OogsLastObject(OogsContext* context) { return context ? context->tail : nullptr; }

// Direction 1 steps towards the front, another value towards the back. From the selection root, 1
// enters at the front-most selected object and another value at the back-most.
OogsObject* OogsStepObject(OogsObject* object, int direction) {
  if (!object) return nullptr;
  if (OogsIsSelectionRoot(object))
    return direction == 1 ? OogsFirstSelected(object->context) : OogsLastSelected(object->context);
  return direction == 1 ? object->previous : object->next;
}

OogsObject* OogsFirstSelected(OogsContext* context) {
  for (OogsObject* o = context ? context->head : nullptr; o; o = o->next)
    if (o->flags & OF_SELECTED) return o;
  return nullptr;
}

OogsObject* OogsLastSelected(OogsContext* context) {
  for (OogsObject* o = OogsLastObject(context); o; o = o->previous)
    if (o->flags & OF_SELECTED) return o;
  return nullptr;
}

// Skips unselected objects: with A and C selected in the order A, B, C, stepping from A in
// direction 2 gives C, and from there null.
OogsObject* OogsStepSelected(OogsObject* object, int direction) {
  if (!object || object->type == OOGS_ROOT) return nullptr;
  for (OogsObject* o = direction == 1 ? object->previous : object->next; o; o = direction == 1 ? o->previous : o->next)
    if (o->flags & OF_SELECTED) return o;
  return nullptr;
}

namespace {
OogsLong CountAttr(OogsContext*, OogsObject* o, OogsLong mask, OogsLong count) {
  if (o->attr & mask) ++*OogsAs<int>(count);
  return 0;
}
}  // namespace

// Counts members that have at least one bit of mask; a plain object gives 0 or 1, since the walk
// then calls CountAttr just once.
int OogsCountWithAttr(OogsContext* context, OogsObject* object, uint8_t mask) {
  int n = 0;
  OogsWalkObject(context, object, 1, 1, CountAttr, mask, OogsPtr(&n));
  return n;
}

// ---- marks ----

namespace {

uint16_t KindFlag(int kind) { return kind == 1 ? OF_HANDLES : kind == 2 ? OF_OUTLINE : kind == 3 ? OF_HIGHLIGHT : 0; }

// The engine's own marks, drawn inverting so that drawing twice removes them.
void DrawOutline(OogsContext* c, RECT box) {
  OogsView* view = c->view;
  int16_t mx, my;
  OogsMarkMargin(view, &mx, &my);
  OogsWidenBox(&box, mx, my);
  // Remembered so that inverting mode is left as it was found, on or off.
  const uint8_t wasInvert = view->flags1 & VF1_INVERT;
  const uint8_t style = view->invertPen.style;
  // Replaces the low four bits and keeps the high four, for example 0x31 becomes 0x32; the saved
  // style goes back after the rectangle is drawn.
  view->invertPen.style = static_cast<uint8_t>((style & 0xF0) | 2);
  OogsBeginInvert(view);
  Rectangle(OogsDC(view), box.left, box.top, box.right, box.bottom);
  view->invertPen.style = style;
  if (!wasInvert) view->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

void DrawHighlight(OogsContext* c, OogsObject* o, RECT box) {
  OogsView* view = c->view;
  OogsLong penStyle = 0;
  OogsGetAttr(o, ATTR_HANDLESTYLE, &penStyle);
  if (penStyle == 0) penStyle = 9;
  const auto code = static_cast<uint8_t>(view->options->highlightWidth);
  const int16_t w = OogsLineWidth(view, code);
  // The frame moves outwards by a fixed distance plus half its own line, so that the line's inner
  // edge clears the box: a distance of 30 and a width of 20 give 40.
  const int16_t d = Int16Add(OogsLogicalLength(view, 2), Int16Half(w));
  OogsWidenBox(&box, d, d);
  const uint8_t wasInvert = view->flags1 & VF1_INVERT;
  const LineAttr saved = view->invertPen;
  view->invertPen.style = static_cast<uint8_t>((saved.style & 0xF0) | (penStyle & 0x0F));
  view->invertPen.width = code;
  OogsBeginInvert(view);
  Rectangle(OogsDC(view), box.left, box.top, box.right, box.bottom);
  view->invertPen = saved;
  if (!wasInvert) view->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
}

// Switches one kind per call: the first in the order handles, outline, highlight that is asked for
// and not yet in the wanted state. Reaching the end without such a kind answers 0.
OogsLong Marks(OogsContext* c, OogsObject* o, uint16_t kinds, bool on) {
  if (!o) return 0;
  RECT box;
  OogsGetBox(o, &box);
  const bool root = o->type == OOGS_ROOT;
  for (uint16_t k : {OF_HANDLES, OF_OUTLINE, OF_HIGHLIGHT}) {
    if (!(kinds & k)) continue;
    // Drawing an inverted mark twice erases it, so a mark already in the wanted state is left
    // alone. A root is exempt, as its members can differ and are checked one by one when they come
    // back through OogsMarksOn or OogsMarksOff.
    if (!root && ((o->flags & k) != 0) == on) continue;
    o->flags = static_cast<uint16_t>(on ? o->flags | k : o->flags & ~k);
    if (k == OF_HANDLES) return OogsSend(on ? OBJ_SHOWHANDLES : OBJ_HIDEHANDLES, c, o, OogsPtr(&box), 0);
    if (k == OF_OUTLINE) {
      DrawOutline(c, box);
      return 1;
    }
    DrawHighlight(c, o, box);
    return 1;
  }
  return 0;
}

}  // namespace

OogsLong OogsMarksOn(OogsContext* context, OogsObject* object, uint16_t kinds) {
  return Marks(context, object, kinds, true);
}
OogsLong OogsMarksOff(OogsContext* context, OogsObject* object, uint16_t kinds) {
  return Marks(context, object, kinds, false);
}

void OogsShowMarks(OogsObject* object, int kind) {
  OogsView* view = OogsViewOf(object);
  if (!view || !(view->options->paintFlags & PF_MARKS)) return;
  OogsMarksOn(object->context, object, KindFlag(kind));
}

void OogsHideMarks(OogsObject* object, int kind) {
  OogsView* view = OogsViewOf(object);
  if (!view || !(view->options->paintFlags & PF_MARKS)) return;
  OogsMarksOff(object->context, object, KindFlag(kind));
}

void OogsShowSelectionMarks(OogsContext* context) {
  if (context && context->selection) OogsShowMarks(context->selection, 1);
}

void OogsHideSelectionMarks(OogsContext* context) {
  if (context && context->selection) OogsHideMarks(context->selection, 1);
}

void OogsHideAllMarks(OogsContext* context) {
  if (!context) return;
  // Goes through the whole list, not the selection, since the handle flag is separate from the
  // selected flag.
  for (OogsObject* o = context->head; o; o = o->next) OogsHideMarks(o, 1);
}

int OogsHasMarks(const OogsObject* object, int kinds) {
  if (!object) return 0;
  if ((kinds & 1) && (object->flags & OF_HANDLES)) return 1;
  if ((kinds & 2) && (object->flags & OF_OUTLINE)) return 1;
  if ((kinds & 3) && (object->flags & OF_HIGHLIGHT)) return 1;
  return 0;
}

// ---- walks ----

OogsLong OogsWalkObject(OogsContext* context, OogsObject* object, int direction, int mode, OogsWalkProc callback,
                        OogsLong a, OogsLong b) {
  if (!object) return 0;
  if (object->type != OOGS_ROOT) return callback(context, object, a, b);
  auto visit = [&](OogsObject* m) -> OogsLong { return OogsWalkObject(context, m, direction, mode, callback, a, b); };
  if (OogsIsGhostRoot(object)) {
    for (OogsObject* g = static_cast<OogsObject*>(object->classData); g;) {
      OogsObject* next = g->next;
      const OogsLong r = visit(g);
      // Mode 2 turns the walk into a search: the first nonzero answer ends it. Otherwise answers
      // are ignored and the result is 0.
      if (mode == 2 && r) return r;
      g = next;
    }
    return 0;
  }
  // The root's own context supplies the members, while the context argument is just passed to the
  // callback, so a selection can be painted into another context.
  OogsContext* owner = object->context;
  if (direction == 1) {
    for (OogsObject* m = OogsFirstSelected(owner); m;) {
      OogsObject* next = OogsStepSelected(m, 2);
      const OogsLong r = visit(m);
      if (mode == 2 && r) return r;
      m = next;
    }
  } else {
    for (OogsObject* m = OogsLastSelected(owner); m;) {
      OogsObject* next = OogsStepSelected(m, 1);
      const OogsLong r = visit(m);
      if (mode == 2 && r) return r;
      m = next;
    }
  }
  return 0;
}

void OogsWalkContext(OogsContext* context, OogsWalkProc callback, OogsLong a, OogsLong b, int direction) {
  if (!context) return;
  if (direction == 1) {
    for (OogsObject* o = context->head; o;) {
      OogsObject* next = o->next;
      OogsWalkObject(context, o, direction, 1, callback, a, b);
      o = next;
    }
  } else {
    for (OogsObject* o = OogsLastObject(context); o;) {
      OogsObject* prev = o->previous;
      OogsWalkObject(context, o, direction, 1, callback, a, b);
      o = prev;
    }
  }
}

// ---- lists ----

void OogsLinkFront(OogsContext* context, OogsObject* object) {
  // The object must be out of its old list already, as its former neighbours are not updated.
  object->previous = nullptr;
  object->next = context->head;
  if (context->head) context->head->previous = object;
  else context->tail = object;
  context->head = object;
}

void OogsUnlink(OogsObject* object) {
  OogsContext* c = object->context;
  // Only the context's own back-most object is its tail: a group member never is.
  if (c && c->tail == object) c->tail = object->previous;
  // A group member at the start of its list has no previous either, so head moves just when it is
  // this object. The object's own links keep their old values until it is linked again.
  if (object->previous)
    object->previous->next = object->next;
  else if (c && c->head == object)
    c->head = object->next;
  if (object->next) object->next->previous = object->previous;
}

// where 1 puts object in front of target, another value behind it. Taking head as an argument lets
// this edit a list other than the context's own; object->context is left alone.
void OogsLinkBeside(OogsObject** head, OogsObject* object, OogsObject* target, int where) {
  if (where == 1) {
    object->next = target;
    object->previous = target->previous;
    if (target->previous)
      target->previous->next = object;
    else
      *head = object;
    target->previous = object;
  } else {
    // Behind the context's back-most object the new one becomes the back-most.
    if (target->context && target->context->tail == target) target->context->tail = object;
    object->previous = target;
    object->next = target->next;
    if (target->next) target->next->previous = object;
    target->next = object;
  }
}

namespace {

void LinkBeside(OogsObject* o, OogsObject* target, int where) {
  OogsMarkChanged(o, 0);
  OogsLinkBeside(&target->context->head, o, target, where);
}

}  // namespace

void OogsReorder(OogsObject* object, OogsObject* target, int where) {
  if (!object || !target || object == target) return;
  if (!OogsIsSelectionRoot(object)) {
    OogsUnlink(object);
    LinkBeside(object, target, where);
    OogsMarkChanged(object, 0);
    return;
  }
  // A selected target would itself be taken out of the list below and be no place to insert
  // beside.
  if (target->flags & OF_SELECTED) return;
  OogsContext* c = object->context;
  const int n = OogsCountSelected(c);
  if (n == 0) return;
  auto** moved = static_cast<OogsObject**>(GfxAlloc(c->view->viewHeap, sizeof(OogsObject*) * n));
  if (!moved) return;
  int k = 0;
  // Collected before the first unlink, since stepping needs intact links. A failed allocation has
  // returned by now with the order unchanged.
  for (OogsObject* m = OogsFirstSelected(c); m && k < n; m = OogsStepSelected(m, 2)) moved[k++] = m;
  for (int i = 0; i < k; ++i) OogsUnlink(moved[i]);
  if (where == 1) {
    // Inserting A and then B directly in front of T gives A T, then A B T, which keeps their
    // order.
    for (int i = 0; i < k; ++i) LinkBeside(moved[i], target, 1);
  } else {
    // Behind the target the last one goes first: T B, then T A B.
    for (int i = k - 1; i >= 0; --i) LinkBeside(moved[i], target, 2);
  }
  for (int i = 0; i < k; ++i) OogsMarkChanged(moved[i], 0);
  GfxFree(c->view->viewHeap, moved);
}

// ---- pick ----

OogsObject* OogsPick(OogsContext* context, POINT p, OogsObject* start) {
  if (!context) return nullptr;
  OogsView* view = context->view;
  // Half the pick size plus 1, so the box has an extent even for a size of 0. A logical size of 10
  // at (100, 200) gives 6 either way: left 94, top 206, right 106, bottom 194, with y growing
  // upwards.
  const int16_t hx = Int16Add(Int16Half(OogsLogicalLength(view, view->pickX)), 1);
  const int16_t hy = Int16Add(Int16Half(OogsLogicalLength(view, view->pickY)), 1);
  const RECT pick{OogsClamp16(int32_t{p.x} - hx), OogsClamp16(int32_t{p.y} + hy), OogsClamp16(int32_t{p.x} + hx),
                  OogsClamp16(int32_t{p.y} - hy)};
  // Handles of selected objects come first, so one can be grabbed even where another object covers
  // it. The 1 asks for handles, and grabbedHandle confirms that one was hit.
  if (context->selection) {
    for (OogsObject* o = start; o; o = o->next) {
      if (!(o->flags & OF_SELECTED) || !SysRectsIntersect(&o->box, &pick)) continue;
      if (OogsHitTest(o, &pick, 1) && view->grabbedHandle != 0) return o;
    }
  }
  for (OogsObject* o = start; o; o = o->next) {
    if (!(o->attr & OA_PICKABLE)) continue;
    // The box test below relies on the stored box, so a flagged one is recalculated first and the
    // flag cleared to do this once.
    if (o->flags & OF_REPAINT) {
      OogsCalcBox(o, &o->box);
      o->flags &= static_cast<uint16_t>(~OF_REPAINT);
    }
    // The first match from start wins, so objects nearer the front hide those behind.
    if (SysRectsIntersect(&o->box, &pick) && OogsHitTest(o, &pick, 0)) return o;
  }
  return nullptr;
}
