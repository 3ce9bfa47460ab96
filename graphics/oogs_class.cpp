// The class table, the default class procedure and the engine's senders of class
// messages with the bookkeeping they do before and after each message.
#include <cmath>

#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"

namespace {

// The table is indexed by object type; a null entry is a class that has not been registered.
struct ClassState {
  OogsClassProc table[OOGS_CLASS_COUNT];
  OogsDestroyHook destroyHook;
};

// Filled by the engine's start-up (GfxStartup), the one place every class registers.
ClassState g_classes{};

// The route to a class procedure for every sender here. The context is passed separately because a
// copy or ghost may be made in another one than the object's own. No object or no registered class
// gives 0.
OogsLong Call(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2) {
  if (!object) return 0;
  OogsClassProc proc = OogsClassOf(object->type);
  if (!proc) return 0;
  // The hook runs before the class procedure, while the object can still be read. Roots are not
  // reported.
  if (message == OBJ_DESTROY && g_classes.destroyHook && object->type != OOGS_ROOT) g_classes.destroyHook(object);
  return proc(message, context, object, p1, p2);
}

OogsLong Send(uint16_t message, OogsObject* object, OogsLong p1, OogsLong p2) {
  if (!object) return 0;
  return Call(message, object->context, object, p1, p2);
}

}  // namespace

// Registering a type again replaces its procedure; a type out of range or a null procedure is
// refused with 0.
int OogsRegisterClass(uint8_t type, OogsClassProc proc) {
  if (type >= OOGS_CLASS_COUNT || !proc) return 0;
  g_classes.table[type] = proc;
  return 1;
}

void OogsSetDestroyHook(OogsDestroyHook hook) { g_classes.destroyHook = hook; }

OogsClassProc OogsClassOf(uint8_t type) { return type < OOGS_CLASS_COUNT ? g_classes.table[type] : nullptr; }

// Destroying frees the object's block, and the two special copies become an ordinary OBJ_COPY.
// Anything else answers 1, which OogsSendFlip and OogsSendRotate take as handled.
OogsLong OogsDefaultClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1,
                              OogsLong p2) {
  switch (message) {
    case OBJ_DESTROY:
    case OBJ_FREEGHOST:
      GfxFreeAny(object);
      return 1;
    case OBJ_COPYTOCONTEXT:
    case OBJ_COPYFORUNDO:
      // Goes back through the class table, so a class that handles just OBJ_COPY serves all three
      // kinds of copy.
      return Call(OBJ_COPY, context, object, 0, 0);
    default:
      return 1;
  }
}

OogsLong OogsSend(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2) {
  return Call(message, context, object, p1, p2);
}

void OogsMarkMargin(OogsView* view, int16_t* mx, int16_t* my) {
  *mx = OogsLogicalLength(view, view->markX);
  *my = OogsLogicalLength(view, view->markY);
}

// Grows the box on all sides, with top as the larger y; results are clamped to 16 bits.
void OogsWidenBox(RECT* box, int16_t mx, int16_t my) {
  box->left = OogsClamp16(int32_t{box->left} - mx);
  box->right = OogsClamp16(int32_t{box->right} + mx);
  box->top = OogsClamp16(int32_t{box->top} + my);
  box->bottom = OogsClamp16(int32_t{box->bottom} - my);
}

// Must be called before the object changes, since the cached box still has to describe the old
// place. With a margin, the box of an object showing handles or an outline is widened to cover its
// marks too.
void OogsMarkChanged(OogsObject* object, int margin) {
  if (!object) return;
  object->flags |= OF_CHANGED;
  Send(OBJ_CHANGED, object, 0, 0);
  // OF_WIDENED keeps several changes in a row from adding the margin more than once.
  if (!margin || !(object->flags & (OF_HANDLES | OF_OUTLINE)) || (object->flags & OF_WIDENED)) return;
  OogsView* view = OogsViewOf(object);
  if (!view) return;
  object->flags |= OF_WIDENED;
  int16_t mx, my;
  OogsMarkMargin(view, &mx, &my);
  OogsWidenBox(&object->box, mx, my);
}

// Answers the cached box unless it is stale; a root is always asked again. Passing the object's
// own box as out also renews the cache, while another target leaves the cache and its flags as
// they were.
void OogsCalcBox(OogsObject* object, RECT* out) {
  if (!object) {
    *out = RECT{0, 0, 0, 0};
    return;
  }
  if (!(object->flags & OF_BOX_STALE) && object->type != OOGS_ROOT) {
    *out = object->box;
    return;
  }
  // The class starts from the cached box, which therefore remains the answer if the class writes
  // nothing.
  RECT box = object->box;
  Send(OBJ_GETBOX, object, OogsPtr(&box), 0);
  if (object->type != OOGS_ROOT) {
    // A point-sized answer still covers one unit.
    if (box.left == box.right) box.right = Int16Add(box.right, 1);
    if (box.top == box.bottom) box.top = Int16Add(box.top, 1);
  }
  // A widened cached box is the area the object and its marks covered before it
  // changed. It is queued for repainting before the new box replaces it, and so
  // is the new box with the marks margin, which the next repaint would otherwise
  // no longer know of.
  if (out == &object->box && (object->flags & OF_WIDENED) && object->type != OOGS_ROOT) {
    OogsView* view = OogsViewOf(object);
    if (view && object->context) {
      OogsQueueRect(object->context, object->box);
      RECT wide = box;
      int16_t mx, my;
      OogsMarkMargin(view, &mx, &my);
      OogsWidenBox(&wide, mx, my);
      OogsQueueRect(object->context, wide);
    }
    // With the flag cleared, the next change may widen the box again.
    object->flags &= static_cast<uint16_t>(~OF_WIDENED);
  }
  *out = box;
  if (out == &object->box) object->flags &= static_cast<uint16_t>(~OF_BOX_STALE);
}

// The result stays an empty rectangle if the class does not fill it in.
void OogsOutlineBox(OogsObject* object, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  Send(OBJ_GETOUTLINEBOX, object, OogsPtr(out), 0);
}

// The object is recorded as hitObject before the message is sent, whatever the test then answers.
OogsLong OogsHitTest(OogsObject* object, const RECT* pick, int handlePass) {
  OogsView* view = OogsViewOf(object);
  if (!view) return 0;
  view->hitObject = object;
  return Send(OBJ_HITTEST, object, OogsPtr(pick), handlePass);
}

int16_t OogsNextHandle(OogsObject* object, int16_t current, int direction) {
  return static_cast<int16_t>(Send(OBJ_NEXTHANDLE, object, current, direction));
}

void OogsHandlePoint(OogsObject* object, int16_t handle, POINT* out) {
  Send(OBJ_HANDLEPOINT, object, handle, OogsPtr(out));
}

// Selection and list membership are undone first because the class procedure may free the memory.
// A root gets just the message.
void OogsDestroyObject(OogsObject* object) {
  if (!object) return;
  if (object->type != OOGS_ROOT) {
    if (object->flags & OF_SELECTED) OogsDeselect(object);
    OogsUnlink(object);
  }
  Send(OBJ_DESTROY, object, 0, 0);
}

namespace {

// An object whose whole memory is its one block in the context's heap.
bool OwnsNothingElse(const OogsObject* o) {
  if (o->clientValue != 0 || (o->flags & OF_SELECTED)) return false;
  const OogsClassProc proc = OogsClassOf(o->type);
  return (o->type == OOGS_RECT && proc == RectClassProc) || (o->type == OOGS_ELLIPSE && proc == EllipseClassProc);
}

}  // namespace

// Empties the context before clearing it. Simple objects skip the destroy message and their blocks
// go with the heap; all others take the full path through OogsDestroyObject.
void OogsReleaseContextObjects(OogsContext* context) {
  if (!context) return;
  // Always from the front, as a clear does: a destroy may take other objects
  // of the context with it, and the list stays whole after every step.
  while (OogsObject* o = context->head) {
    if (!OwnsNothingElse(o)) {
      OogsDestroyObject(o);
      continue;
    }
    if (g_classes.destroyHook) g_classes.destroyHook(o);  // told of every object that goes
    OogsUnlink(o);  // its block goes with the heap
  }
  OogsClearContext(context);
}

void OogsFreeGhost(OogsObject* ghost) {
  if (!ghost) return;
  // The view is looked up first, since the ghost may be gone after the message.
  OogsView* view = OogsViewOf(ghost);
  Send(OBJ_FREEGHOST, ghost, 0, 0);
  if (view) view->ghostRoot.classData = nullptr;
}

// The object must have at least one of the attribute bits in mask. If it has none, linked is not
// written.
OogsObject* OogsMakeGhost(OogsContext* context, OogsObject* object, uint8_t mask, uint16_t* linked) {
  if (!object || !(object->attr & mask)) return nullptr;
  uint16_t word = 0;
  OogsObject* ghost = OogsAs<OogsObject>(Call(OBJ_MAKEGHOST, context, object, mask, OogsPtr(&word)));
  if (linked) *linked = word;
  return ghost;
}

void OogsDrawGhost(OogsObject* ghost) {
  OogsView* view = OogsViewOf(ghost);
  if (!view) return;
  OogsBeginInvert(view);
  Send(OBJ_DRAWGHOST, ghost, 0, 0);
}

// Shortens the displacement so that no box edge leaves the range of plus or minus OOGS_COORD_MAX.
// With the right edge 5 below the limit, a move by 10 becomes 5. Answers 0 without marking the
// object if nothing is left or it is not movable.
OogsLong OogsSendMove(OogsObject* object, int16_t dx, int16_t dy) {
  if (!object) return 0;
  RECT box;
  OogsGetBox(object, &box);
  // Each edge is cut in turn with what the previous cuts left of the displacement.
  auto cut = [](int32_t edge, int32_t d) {
    if (edge + d > OOGS_COORD_MAX) return OOGS_COORD_MAX - edge;
    if (edge + d < -OOGS_COORD_MAX) return -OOGS_COORD_MAX - edge;
    return d;
  };
  int32_t x = cut(box.left, dx);
  x = cut(box.right, x);
  int32_t y = cut(box.top, dy);
  y = cut(box.bottom, y);
  if ((x == 0 && y == 0) || !(object->attr & OA_MOVABLE)) return 0;
  POINT d{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  // Marked only now, when the move is certain, and before it, so that the old area is kept for
  // repainting.
  OogsMarkChanged(object, 1);
  return Send(OBJ_MOVE, object, OogsPtr(&d), 0);
}

// The displacement is not limited here, and the margin of 0 keeps the ghost's box from being
// widened.
void OogsMoveGhost(OogsObject* ghost, int16_t dx, int16_t dy) {
  if (!ghost) return;
  POINT d{dx, dy};
  OogsMarkChanged(ghost, 0);
  Send(OBJ_MOVEGHOST, ghost, OogsPtr(&d), 0);
}

// Needs a handle chosen beforehand in the view's grabbedHandle; without one nothing is sent or
// marked.
OogsLong OogsSendStretch(OogsObject* object, int16_t dx, int16_t dy) {
  OogsView* view = OogsViewOf(object);
  if (!view || !(object->attr & OA_STRETCHABLE) || view->grabbedHandle == 0) return 0;
  POINT d{dx, dy};
  OogsMarkChanged(object, 1);
  return Send(OBJ_STRETCH, object, OogsPtr(&d), 0);
}

void OogsStretchGhost(OogsObject* ghost, const RECT* reference, int16_t dx, int16_t dy) {
  if (!ghost) return;
  POINT d{dx, dy};
  OogsMarkChanged(ghost, 0);
  Send(OBJ_STRETCHGHOST, ghost, OogsPtr(reference), OogsPtr(&d));
}

// The class comes from the source object, while the message carries the destination context.
OogsObject* OogsCopyObject(OogsContext* destination, OogsObject* object) {
  return OogsAs<OogsObject>(Call(OBJ_COPY, destination, object, 0, 0));
}

OogsLong OogsSendAlign(OogsObject* object, uint8_t flags, const RECT* reference) {
  if (!object) return 0;
  OogsMarkChanged(object, 1);
  return Send(OBJ_ALIGN, object, flags, OogsPtr(reference));
}

OogsLong OogsSendTransform(OogsObject* object, const POINT three[3]) {
  if (!object || !(object->attr & OA_STRETCHABLE)) return 0;
  OogsMarkChanged(object, 1);
  return Send(OBJ_TRANSFORM, object, OogsPtr(three), 0);
}

// The class may do the mirroring itself and answer nonzero. On 0 the object is only moved: a box
// from 10 to 30 flipped at x = 50 has its centre at 20, moves by 60 and ends at 70 to 90. The
// contents are not mirrored then, and the answer is still 0.
OogsLong OogsSendFlip(OogsObject* object, POINT p, int axis) {
  if (!object) return 0;
  OogsMarkChanged(object, 1);
  OogsLong r = Send(OBJ_FLIP, object, OogsPtr(&p), axis);
  if (r != 0) return r;
  // Mirror the box centre about the point by moving the object.
  RECT box;
  OogsGetBox(object, &box);
  if (axis) {
    int32_t c = (int32_t{box.left} + box.right) / 2;
    OogsSendMove(object, Int16Wrap(2 * (p.x - c)), 0);
  } else {
    int32_t c = (int32_t{box.top} + box.bottom) / 2;
    OogsSendMove(object, 0, Int16Wrap(2 * (p.y - c)));
  }
  return 0;
}

// Works like OogsSendFlip: an answer of 0 from the class means that only the position is turned. A
// box centre at (10,0) turned by 90 degrees about the origin goes to (0,10), a move by (-10,10).
OogsLong OogsSendRotate(OogsObject* object, POINT centre, double angle) {
  if (!object) return 0;
  OogsMarkChanged(object, 1);
  OogsLong r = Send(OBJ_ROTATE, object, OogsPtr(&centre), OogsPtr(&angle));
  if (r != 0) return r;
  // Turn the box centre about the point and move the object by the difference.
  RECT box;
  OogsGetBox(object, &box);
  // The centre is kept as a double so that half units survive until the final rounding.
  const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
  const double rx = cx - centre.x, ry = cy - centre.y;
  const double nx = centre.x + rx * std::cos(angle) - ry * std::sin(angle);
  const double ny = centre.y + rx * std::sin(angle) + ry * std::cos(angle);
  OogsSendMove(object, Int16Wrap(GfxTrunc(std::lround(nx - cx))), Int16Wrap(GfxTrunc(std::lround(ny - cy))));
  return 0;
}

void OogsRotateGhost(OogsObject* ghost, POINT centre, double angle) {
  Send(OBJ_ROTATEGHOST, ghost, OogsPtr(&centre), OogsPtr(&angle));
}

OogsLong OogsSendPerPoint(OogsObject* object, uint16_t selector, OogsLong value) {
  return Send(OBJ_SETPERPOINT, object, selector, value);
}

int16_t OogsNearestPoint(OogsObject* object, POINT p) {
  // Point 0 is the answer when the class writes none.
  int16_t out = 0;
  Send(OBJ_NEARESTPOINT, object, OogsPtr(&p), OogsPtr(&out));
  return out;
}
