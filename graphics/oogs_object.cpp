// The object interface used outside the engine: creation, queries and changes that
// go through class messages with the engine's bookkeeping, copying between
// contexts, and the framing of saved object records.
#include <algorithm>

#include "graphics/gfxalloc.h"
#include "graphics/oogs_internal.h"

// Creates, queries, changes, copies, deletes and saves drawing objects for callers outside the
// engine. Most calls check for null, mark the object as changed where its look may alter, and then
// send a class message that does the type-specific work. The marking comes before the message,
// while the object still has its old state. Several calls also accept the selection root and then
// act on its members. An object's header and class data share one heap block, and a saved record
// is a short head followed by bytes that the class writes and reads.
void OogsInitHeader(OogsContext* context, OogsObject* header, void* classData, uint8_t type) {
  header->next = nullptr;
  header->previous = nullptr;
  header->classData = classData;
  header->context = context;
  header->type = type;
  header->flags = OF_NEW;
  // All bits set, so a new object starts out shown and stretchable.
  header->attr = 255;
  header->box = RECT{0, 0, 0, 0};
  header->clientValue = 0;
}

// Allocates header and class data as one block, with the class data directly behind the header at
// o + 1. The header is filled in before the object is linked into the context. Returns null
// without a context or when the heap is exhausted, and then leaves classData unwritten.
OogsObject* OogsNewObject(OogsContext* context, uint8_t type, uint16_t size, void** classData) {
  if (!context) return nullptr;
  auto* o = static_cast<OogsObject*>(GfxAlloc(context->heap, sizeof(OogsObject) + size));
  if (!o) return nullptr;
  OogsInitHeader(context, o, o + 1, type);
  if (classData) *classData = o + 1;
  OogsLinkFront(context, o);
  return o;
}

// Like OogsNewObject, but the block comes from the view's temporary heap and the object joins the
// view's ghost list instead of the context's objects.
OogsObject* OogsNewViewObject(OogsContext* context, uint8_t type, uint16_t size, void** classData) {
  if (!context) return nullptr;
  OogsView* view = context->view;
  auto* o = static_cast<OogsObject*>(GfxAlloc(view->tempHeap, sizeof(OogsObject) + size));
  if (!o) return nullptr;
  OogsInitHeader(context, o, o + 1, type);
  if (classData) *classData = o + 1;
  if (!view->ghosts) {
    // The ghost root belongs to the context the ghosts are made for.
    OogsInitHeader(context, &view->ghostRoot, nullptr, OOGS_ROOT);
    view->ghosts = &view->ghostRoot;
  }
  // The root's classData is the head of the list. Only next is linked, so ghosts can be walked in
  // one direction only, newest first.
  o->next = static_cast<OogsObject*>(view->ghostRoot.classData);
  view->ghostRoot.classData = o;
  return o;
}

uint8_t OogsGetType(const OogsObject* object) { return object ? object->type : 0; }

void OogsGetBox(OogsObject* object, RECT* out) {
  if (!object) {
    *out = RECT{0, 0, 0, 0};
    return;
  }
  // The stored box is refreshed as well, so asking for the box also updates the object.
  OogsCalcBox(object, &object->box);
  *out = object->box;
}

// For the selection the first member speaks for all, even if the others differ; an empty selection
// gives 0.
uint8_t OogsGetAttrByte(OogsObject* object) {
  if (!object) return 0;
  if (OogsIsSelectionRoot(object)) {
    OogsObject* first = OogsFirstSelected(object->context);
    return first ? first->attr : 0;
  }
  return object->attr;
}

namespace {
void SetAttrByteOne(OogsObject* o, uint8_t attr) {
  // The exclusive or leaves only differing bits, so a repaint is requested just when visibility
  // flips. It has to run before the assignment, which destroys the old value.
  if ((o->attr ^ attr) & OA_SHOWN) OogsMarkChanged(o, 0);
  o->attr = attr;
}
}  // namespace

void OogsSetAttrByte(OogsObject* object, uint8_t attr) {
  if (!object) return;
  if (OogsIsSelectionRoot(object)) {
    for (OogsObject* m = OogsFirstSelected(object->context); m; m = OogsStepSelected(m, 2)) SetAttrByteOne(m, attr);
    return;
  }
  SetAttrByteOne(object, attr);
}

uint32_t OogsGetClientData(const OogsObject* object) { return object ? object->clientValue : 0; }
void OogsSetClientData(OogsObject* object, uint32_t value) {
  if (object) object->clientValue = value;
}

int OogsGetAttr(OogsObject* object, uint16_t code, void* out) {
  return object ? static_cast<int>(OogsSend(OBJ_GETATTR, object->context, object, code, OogsPtr(out))) : 0;
}

int OogsSetAttr(OogsObject* object, uint16_t code, OogsLong value) {
  if (!object) return 0;
  // These codes mark the change with 1, as style and point changes do; all others use 0. A new
  // attribute code has to be sorted into one of the two groups.
  const bool margin = code == 2 || code == 16 || code == 18 || code == 19 || code == 20 || code == 31 ||
                      code == 39 || (code >= 42 && code <= 47);
  OogsMarkChanged(object, margin);
  return static_cast<int>(OogsSend(OBJ_SETATTR, object->context, object, code, value));
}

OogsLong OogsGetStyle(OogsObject* object, void* out) {
  return object ? OogsSend(OBJ_GETSTYLE, object->context, object, OogsPtr(out), 0) : 0;
}

OogsLong OogsSetStyle(OogsObject* object, const void* style) {
  if (!object) return 0;
  OogsMarkChanged(object, 1);
  return OogsSend(OBJ_SETSTYLE, object->context, object, OogsPtr(style), 0);
}

OogsLong OogsGetPoints(OogsObject* object, uint16_t sub, void* out) {
  return object ? OogsSend(OBJ_GETPOINTS, object->context, object, sub, OogsPtr(out)) : 0;
}

OogsLong OogsSetPoints(OogsObject* object, uint16_t sub, OogsLong value) {
  if (!object) return 0;
  OogsMarkChanged(object, 1);
  return OogsSend(OBJ_SETPOINTS, object->context, object, sub, value);
}

OogsLong OogsGetPointInfo(OogsObject* object, uint16_t sub, uint16_t index, void* out) {
  if (!object) return 0;
  // Two 16-bit values travel in one parameter, sub in the upper half: sub 2 with index 5 gives
  // 0x20005. Widening sub before the shift keeps its upper bits.
  return OogsSend(OBJ_GETPOINTINFO, object->context, object, (OogsLong{sub} << 16) | index, OogsPtr(out));
}

OogsLong OogsGetShape(OogsObject* object, void* out) {
  return object ? OogsSend(OBJ_GETSHAPE, object->context, object, OogsPtr(out), 0) : 0;
}

OogsLong OogsSetPerPoint(OogsObject* object, uint16_t selector, OogsLong value) {
  return object ? OogsSendPerPoint(object, selector, value) : 0;
}

void OogsMoveObject(OogsObject* object, int16_t dx, int16_t dy) { OogsSendMove(object, dx, dy); }

void OogsStretchObject(OogsObject* object, int16_t handle, int16_t dx, int16_t dy) {
  OogsView* view = OogsViewOf(object);
  if (!view) return;
  // Recorded even if the object then turns out not to be stretchable or the handle is 0.
  view->grabbedHandle = handle;
  if ((object->attr & OA_STRETCHABLE) && handle != 0) OogsSendStretch(object, dx, dy);
}

void OogsScaleObject(OogsObject* object, POINT anchor, POINT oldCorner, POINT newCorner, int shift) {
  OogsView* view = OogsViewOf(object);
  if (!view) return;
  const uint8_t saved = view->flags1;
  // The transform takes Shift from the view's flags rather than from a parameter, so the bit is
  // set or cleared for the length of this one call.
  view->flags1 = static_cast<uint8_t>(shift ? view->flags1 | VF1_SHIFT : view->flags1 & ~VF1_SHIFT);
  const POINT three[3] = {anchor, oldCorner, newCorner};
  OogsSendTransform(object, three);
  // Puts back only the Shift bit, so other flags changed during the transform survive.
  view->flags1 = static_cast<uint8_t>((view->flags1 & ~VF1_SHIFT) | (saved & VF1_SHIFT));
}

void OogsFlipObject(OogsObject* object, POINT p, int axis) { OogsSendFlip(object, p, axis); }

void OogsRotateByAngle(OogsObject* object, POINT centre, double angle) { OogsSendRotate(object, centre, angle); }

int OogsDeleteObject(OogsObject* object) {
  if (!object) return 0;
  if (OogsIsSelectionRoot(object)) {
    // The selection stands for its members.
    int n = 0;
    while (OogsObject* m = OogsFirstSelected(object->context)) n += OogsDeleteObject(m);
    // Reports whether anything was deleted, not how many.
    return n ? 1 : 0;
  }
  if (object->type == OOGS_ROOT) return 0;
  // Fetched before the object is destroyed, along with the box queued below, since neither may be
  // read afterwards.
  OogsContext* c = object->context;
  OogsMarkChanged(object, 1);
  // Queue the area without flushing: the next invalidation of the context does.
  OogsQueueRect(c, object->box);
  OogsDestroyObject(object);
  return 1;
}

OogsObject* OogsCopyToContext(OogsContext* destination, OogsObject* object, int16_t dx, int16_t dy) {
  if (!destination || !object) return nullptr;
  // Marks where the new copies end, both for the clean-up after a failure and for the result.
  OogsObject* formerFront = destination->head;
  auto copyOne = [&](OogsObject* source) -> OogsObject* {
    OogsObject* copy = OogsCopyObject(destination, source);
    if (!copy) return nullptr;
    copy->attr = source->attr;
    copy->clientValue = source->clientValue;
    if (dx != 0 || dy != 0) {
      OogsMarkChanged(copy, 1);
      OogsSendMove(copy, dx, dy);
    }
    return copy;
  };
  bool failed = false;
  if (OogsIsSelectionRoot(object)) {
    OogsContext* source = object->context;
    // Runs from back to front because each copy goes in front of the last: members A, B, C from
    // the front are copied as C, B, A and so keep their order.
    for (OogsObject* m = OogsLastSelected(source); m; m = OogsStepSelected(m, 1)) {
      if (!copyOne(m)) {
        failed = true;
        break;
      }
    }
  } else if (!copyOne(object)) {
    failed = true;
  }
  if (failed) {
    // Take out everything this call put in front of the former front-most object.
    while (destination->head && destination->head != formerFront) OogsDestroyObject(destination->head);
    return nullptr;
  }
  // The object just in front of the former front is the first copy made, the back-most one. An
  // empty destination has no such mark, so its head is returned.
  if (formerFront) return formerFront->previous;
  return destination->head;
}

OogsObject* OogsNotifyMessage(OogsContext* context, OogsObject* object, OogsObject* earlier, uint32_t flags) {
  if (!object) return nullptr;
  return OogsAs<OogsObject>(OogsSend(OBJ_COPYFORUNDO, context, object, flags, OogsPtr(earlier)));
}

namespace {
uint8_t UndefinedFlag(OogsObject* o) {
  if (o->type == OOGS_IMAGE) return 0;
  return (o->box.left == OOGS_UNDEFINED || o->box.bottom == OOGS_UNDEFINED) ? 1 : 0;
}
}  // namespace

uint32_t OogsSavedSize(OogsObject* object) {
  if (!object) return 0;
  // Must come before UndefinedFlag, which reads the stored box.
  OogsCalcBox(object, &object->box);
  const OogsLong n = OogsSend(OBJ_SAVEDSIZE, object->context, object, 0, UndefinedFlag(object));
  if (n <= 0) return 0;
  // Limits the body so that adding the head cannot pass 0x7FFFFFFF: a body of that very size is
  // cut by the head's length and the sum is exactly 0x7FFFFFFF.
  return static_cast<uint32_t>(std::min<OogsLong>(n, 0x7FFFFFFF - OOGS_RECORD_HEAD) + OOGS_RECORD_HEAD);
}

// The buffer needs room for OogsSavedSize bytes. Calling that first also refreshes the box from
// which the flag here is taken. The result is whatever the class returns for the body.
OogsLong OogsSaveObject(OogsObject* object, uint8_t* buffer) {
  if (!object || !buffer) return 0;
  const uint8_t flag = UndefinedFlag(object);
  buffer[0] = OOGS_RECORD_HEAD;
  buffer[1] = object->type;
  buffer[2] = flag;
  return OogsSend(OBJ_SAVE, object->context, object, OogsPtr(buffer + OOGS_RECORD_HEAD), flag);
}

OogsObject* OogsLoadObject(OogsContext* context, const uint8_t* record, uint16_t length, int loaderFlag) {
  if (!context || !record || length < OOGS_RECORD_HEAD) return nullptr;
  if (record[0] != OOGS_RECORD_HEAD || (record[2] & ~OOGS_RECORD_UNDEFINED) != 0) return nullptr;
  OogsClassProc proc = OogsClassOf(record[1]);
  if (!proc || record[1] == OOGS_ROOT) return nullptr;
  // No object exists yet, so the record and its length travel in the object parameter, and a class
  // must read that pointer as an OogsRecordHead when handling OBJ_LOAD.
  OogsRecordHead head{record, length};
  const OogsLong p2 = (record[2] & OOGS_RECORD_UNDEFINED) | (loaderFlag ? 2 : 0);
  auto* o = OogsAs<OogsObject>(proc(OBJ_LOAD, context, reinterpret_cast<OogsObject*>(&head),
                                    OogsPtr(record + record[0]), p2));
  if (!o) return nullptr;
  // Set after the class has finished, so these values override its own; the record head holds no
  // attributes, and a hidden object comes back shown.
  o->attr = 255;
  o->flags = OF_LOADED;
  return o;
}

int OogsSetContextFlag(OogsContext* context, int code, OogsLong value) {
  if (!context || code != 1) return 0;
  // Only the low byte is kept, so 256 is stored as 0.
  context->flag = static_cast<uint8_t>(value);
  return 1;
}
