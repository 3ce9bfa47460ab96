// Groups: members painted back to front (optionally clipped), a box taken from the
// members, hit tests down to the innermost member, and every move, stretch, flip,
// rotation and attribute change passed on to the members.
#include <algorithm>
#include <cstring>

#include "graphics/gfxalloc.h"
#include "graphics/gfxdebug.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"
#include "text/fm.h"

namespace {

// A member with this bit is passed over by GroupWalkMembers, together with whatever it contains.
constexpr uint16_t OF_SKIP_WALK = 0x0002;

GroupData* Data(OogsObject* o) { return static_cast<GroupData*>(o->classData); }
bool IsGroup(const OogsObject* o) { return o && o->type == OOGS_GROUP && o->classData; }

// The list runs from front to back and keeps no tail pointer, so the rearmost member is found by
// walking. An empty group gives null.
OogsObject* Last(OogsObject* o) {
  OogsObject* m = Data(o)->members;
  while (m && m->next) m = m->next;
  return m;
}

// Puts a rectangle in y-up order, left to right and top above bottom, which the comparisons and
// intersections here expect.
RECT Normal(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top < r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool FrameUsable(const GroupData* d) {
  // The frame replaces the box of the members only if the group has a clip and the frame has both
  // width and height.
  return d->clip && d->frame.top != d->frame.bottom && d->frame.left != d->frame.right;
}

void CalcBox(OogsObject* o, RECT* out) {
  GroupData* d = Data(o);
  RECT box{0, 0, 0, 0};
  if (FrameUsable(d)) {
    box = d->frame;
  } else if (d->members) {
    // The edges start at opposite extremes, so the first member replaces all four. An empty group
    // does not come here and keeps the zero box.
    box = RECT{32767, -32767, -32767, 32767};
    for (OogsObject* m = Last(o); m; m = m->previous) {
      RECT b;
      // Measuring the group refreshes the stored box of its members as well.
      OogsCalcBox(m, &m->box);
      b = Normal(m->box);
      if (b.left < box.left) box.left = b.left;
      if (b.bottom < box.bottom) box.bottom = b.bottom;
      if (b.right > box.right) box.right = b.right;
      if (b.top > box.top) box.top = b.top;
    }
    if (d->clip) {
      RECT cut;
      const RECT clip = Normal(*d->clip);
      // Members may reach beyond the clip, so the box is cut to it; if they lie wholly outside,
      // the group's box is zero.
      if (OogsIntersectBoxes(&cut, &box, &clip))
        box = cut;
      else
        box = RECT{0, 0, 0, 0};
    }
  }
  d->box = box;
  *out = box;
}

// Called on both sides of SaveDC and RestoreDC, so that fonts, pens and brushes held by the
// helpers do not outlive a change of the device context's selection behind their back.
void ReleaseDevice(OogsView* v) {
  if (v->fontContext) FMReleaseDC(v->fontContext, OogsDC(v));
  if (OogsPBC(v)) PBCReset(OogsPBC(v));
}

void Paint(OogsContext* c, OogsObject* o) {
  OogsView* v = c->view;
  GroupData* d = Data(o);
  HDC dc = OogsDC(v);
  const bool output = OogsOutputMode(v);
  bool clipped = false;
  // In output mode neither the clip nor the visibility test below applies, and the members are
  // painted whole.
  if (d->clip && !output) {
    RECT clipBox;
    RECT area = Normal(*d->clip);
    // The clip is narrowed to what the device still shows. With an empty region it is used as it
    // stands.
    if (GetClipBox(dc, &clipBox) != NULLREGION) {
      RECT box;
      OogsCalcBox(o, &box);
      // The clip box of the device is y-down in logical units; make it y-up.
      RECT up = Normal(RECT{clipBox.left, clipBox.top, clipBox.right, clipBox.bottom});
      RECT cut;
      if (!OogsIntersectBoxes(&cut, &up, &area)) cut = RECT{0, 0, 0, 0};
      area = cut;
    }
    OogsBoxToDevice(v, &area);
    RECT dev{std::min(area.left, area.right), std::min(area.top, area.bottom), std::max(area.left, area.right),
             std::max(area.top, area.bottom)};
    // IntersectClipRect leaves out the right and bottom edges, so the device rectangle is extended
    // by two pixels: 10 to 50 becomes 10 to 52.
    dev.right = Int16Add(dev.right, 2);
    dev.bottom = Int16Add(dev.bottom, 2);
    POINT corners[2] = {{dev.left, dev.top}, {dev.right, dev.bottom}};
    OogsToLogical(v, corners, 2);
    ReleaseDevice(v);
    SaveDC(dc);
    IntersectClipRect(dc, std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                      std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
    clipped = true;
  }
  for (OogsObject* m = Last(o); m; m = m->previous) {
    if (v->options->paintFlags & PF_ASKABORT) {
      // With PF_ASKABORT the owner is asked before a member is painted, and a nonzero answer stops
      // the group and marks the view abandoned. It leaves by break, not return, because the saved
      // device context must still be restored.
      if (SendClientMessage(v, c, GR_ABORTDRAW, 0, 0, OogsPtr(m)) != 0) {
        v->flags2 = static_cast<uint8_t>((v->flags2 | VF2_ABANDONED) & ~VF2_COMPLETED);
        break;
      }
    }
    OogsCalcBox(m, &m->box);
    bool visible = true;
    if (v->gfx.technology == DT_RASDISPLAY && !output) {
      // The box is tested with a device pixel around it: the box of a level or
      // upright line is thinner than a pixel, or empty, and the line still shows.
      const RECT b = Normal(m->box);
      POINT c[2] = {{b.left, b.bottom}, {b.right, b.top}};
      LPtoDP(dc, c, 2);
      // Growing by a pixel could leave the 16-bit coordinate range, so the values are clamped. A
      // level line at device y 40 is tested from 39 to 41.
      auto out = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
      POINT d[2] = {{out(std::min(c[0].x, c[1].x) - 1), out(std::min(c[0].y, c[1].y) - 1)},
                    {out(std::max(c[0].x, c[1].x) + 1), out(std::max(c[0].y, c[1].y) + 1)}};
      DPtoLP(dc, d, 2);
      const RECT probe{std::min(d[0].x, d[1].x), std::min(d[0].y, d[1].y), std::max(d[0].x, d[1].x),
                       std::max(d[0].y, d[1].y)};
      visible = RectVisible(dc, &probe) != 0;
    }
    if ((GfxDebugFlags() & 0x4000) && GfxDebugLevel() > 2)
      GfxDebugPrintf("%s type %d loc %d %d %d %d\r\n", visible ? "Painting" : "!!!!Skip", m->type, m->box.left,
                     m->box.bottom, m->box.right, m->box.top);
    if (visible) OogsPaintObject(c, m);
    // Cleared for skipped members too, since being out of sight needs no later repaint.
    m->flags &= static_cast<uint16_t>(~OF_CHANGED);
  }
  if (clipped) {
    ReleaseDevice(v);
    // Undoes the SaveDC above, which removes the group's clip from the device.
    RestoreDC(dc, -1);
  }
}

OogsLong HitTest(OogsContext* c, OogsObject* o, const RECT* pick, OogsLong handlePass) {
  OogsView* v = c->view;
  GroupData* d = Data(o);
  const uint8_t editing = v->flags2 & VF2_POINTEDIT;
  // The group's own handles come before its members, so a grip lying over a member can still be
  // grabbed.
  if (o->flags & OF_HANDLES) {
    RECT box;
    OogsCalcBox(o, &box);
    if (OogsHitHandle(c, &box, pick, (d->shape >> 4) & 0x1FF)) return 1;
  }
  v->grabbedHandle = 0;
  // A handle pass asks about handles alone. This and the return above come before the point-edit
  // flag is changed, so there is nothing to put back.
  if (handlePass) return 0;
  // Members are tested as whole objects, without point editing; the saved bit is put back after
  // the loop.
  v->flags2 &= static_cast<uint8_t>(~VF2_POINTEDIT);
  OogsLong hit = 0;
  // From the front backwards, so where members overlap the one seen on top wins.
  for (OogsObject* m = d->members; m; m = m->next) {
    OogsCalcBox(m, &m->box);
    if (!SysRectsIntersect(pick, &m->box)) continue;
    if (!OogsHitTest(m, pick, 0)) continue;
    // A nested group has already filled this in with its own member, so testing for null keeps the
    // innermost object. It must be null when the outermost test starts.
    if (!v->hitMember) v->hitMember = m;
    // A handle found on a member must not be taken for one of the group's.
    v->grabbedHandle = 0;
    hit = 1;
    break;
  }
  v->flags2 = static_cast<uint8_t>((v->flags2 & ~VF2_POINTEDIT) | editing);
  // The member tests pointed the view at the member; the group is what was hit.
  v->hitObject = o;
  return hit;
}

void DrawMarks(OogsContext* c, OogsObject* o, const RECT* box) {
  GroupData* d = Data(o);
  // The top three bits of shape choose the marks: 0 none, 3 the corner marks, other values
  // handles.
  const int kind = d->shape >> 13;
  if (kind == 3)
    OogsCornerMarks(c, box);
  else if (kind >= 1)
    OogsDrawHandles(c, d->shape, box, 0, POINT{0, 0}, nullptr);
}

void MemberHandles(OogsObject* o, bool show) {
  for (OogsObject* m = Data(o)->members; m; m = m->next) {
    // Members are sent the message with their own stored box, and nested groups are entered
    // whether or not they show handles themselves.
    if (m->flags & OF_HANDLES) OogsSend(show ? OBJ_SHOWHANDLES : OBJ_HIDEHANDLES, m->context, m, OogsPtr(&m->box), 0);
    if (IsGroup(m)) MemberHandles(m, show);
  }
}

void Destroy(OogsObject* o) {
  GroupData* d = Data(o);
  // Works from the back until the list is empty. A member is unlinked and deselected before it is
  // destroyed, so no neighbour or selection still refers to it.
  while (OogsObject* m = Last(o)) {
    if (m->previous)
      m->previous->next = nullptr;
    else
      d->members = nullptr;
    m->next = m->previous = nullptr;
    if (m->flags & OF_SELECTED) OogsDeselect(m);
    OogsSend(OBJ_DESTROY, m->context, m, 0, 0);
  }
  if (d->clip) GfxFreeAny(d->clip);
  d->clip = nullptr;
  GfxFreeAny(o);
}

OogsObject* MakeGhost(OogsContext* c, OogsObject* o, OogsLong mask) {
  OogsView* v = c->view;
  void* data = nullptr;
  OogsObject* g = OogsNewViewObject(c, OOGS_GROUP, sizeof(GroupData), &data);
  if (!g) return nullptr;
  auto* gd = static_cast<GroupData*>(data);
  std::memset(gd, 0, sizeof *gd);
  gd->shape = GROUP_SHAPE_DEFAULT;
  g->attr = o->attr;
  RectStyle style;
  OogsDefaultStyle(v, &style);
  RECT box;
  OogsCalcBox(o, &box);
  // The ghost of a group is a single rectangle around its box. A temporary rectangle is created to
  // be ghosted and is destroyed again straight away.
  OogsObject* temp = RectCreate(c, &box, &style);
  OogsObject* rg = nullptr;
  if (temp) {
    temp->attr = o->attr;
    rg = OogsMakeGhost(c, temp, static_cast<uint8_t>(mask), nullptr);
    OogsDestroyObject(temp);
  }
  if (!rg) {
    // Take the group ghost back out of the ghost list before freeing it.
    auto** link = reinterpret_cast<OogsObject**>(&v->ghostRoot.classData);
    while (*link && *link != g) link = &(*link)->next;
    if (*link) *link = g->next;
    OogsSend(OBJ_FREEGHOST, c, g, 0, 0);
    return nullptr;
  }
  // Making the rectangle's ghost put it at the head of the view's ghost list. It is taken out and
  // becomes the sole member of g, so that it is drawn and moved through the group ghost and not a
  // second time by itself.
  v->ghostRoot.classData = rg->next;
  rg->next = nullptr;
  rg->previous = nullptr;
  gd->members = rg;
  gd->box = box;
  g->box = box;
  return g;
}

OogsLong Align(OogsObject* o, uint8_t flags, const RECT* ref) {
  RECT b;
  OogsCalcBox(o, &b);
  b = Normal(b);
  int32_t dx, dy;
  // No offset means nothing to do, and 0 reports that the group was not moved.
  if (!OogsAlignOffset(&b, ref, flags, &dx, &dy)) return 0;
  OogsSendMove(o, OogsClamp16(dx), OogsClamp16(dy));
  return 1;
}

void MoveRect(RECT* r, POINT d) {
  r->left = Int16Add(r->left, d.x);
  r->right = Int16Add(r->right, d.x);
  r->top = Int16Add(r->top, d.y);
  r->bottom = Int16Add(r->bottom, d.y);
}

// Maps two opposite corners and normalises afterwards, since a stretch past the anchor can swap
// the sides.
void MapRect(RECT* r, const POINT three[3]) {
  POINT p[2] = {{r->left, r->top}, {r->right, r->bottom}};
  OogsScalePoints(p, 2, p, three[0], three[1], three[2]);
  *r = Normal(RECT{p[0].x, p[0].y, p[1].x, p[1].y});
}

// The three points are the anchor, the old corner and the new corner. Clip and frame are mapped
// with the members so that they go on fitting them; the box is marked stale and left to be
// measured later.
OogsLong Transform(OogsObject* o, const POINT three[3]) {
  GroupData* d = Data(o);
  for (OogsObject* m = d->members; m; m = m->next) OogsSendTransform(m, three);
  if (d->clip) MapRect(d->clip, three);
  MapRect(&d->frame, three);
  o->flags |= OF_BOX_STALE;
  return 1;
}

// The member must belong to this group, as that is not checked; with no previous link it is taken
// to be the front one.
void Unlink(OogsObject* group, OogsObject* m) {
  GroupData* d = Data(group);
  if (m->previous)
    m->previous->next = m->next;
  else
    d->members = m->next;
  if (m->next) m->next->previous = m->previous;
  m->next = m->previous = nullptr;
}

}  // namespace

int16_t GroupNextHandle(uint16_t shape, int16_t current, int direction) {
  return OogsStepHandle(current, direction, (shape >> 4) & 0x1FF);
}

OogsLong GroupClassProc(uint16_t message, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  // Answered before the group test, so these two do not depend on o being a finished group. Other
  // messages for a non-group go to the default handler.
  if (message == OBJ_LOAD || message == OBJ_COPY) return 0;
  if (!IsGroup(o)) return OogsDefaultClassProc(message, c, o, p1, p2);
  GroupData* d = Data(o);
  switch (message) {
    case OBJ_PAINT:
      // The owner paints first, so the members come out on top. The reset follows because the
      // owner may have changed pens or brushes in the device context.
      if (d->clientPaint) {
        RECT box;
        OogsCalcBox(o, &box);
        SendClientMessage(c->view, c, GR_PAINT, OogsPtr(&d->box), 0, OogsPtr(o));
        if (OogsPBC(c->view)) PBCReset(OogsPBC(c->view));
      }
      Paint(c, o);
      return 1;
    case OBJ_GETBOX:
    case OBJ_GETOUTLINEBOX: CalcBox(o, OogsAs<RECT>(p1)); return 1;
    case OBJ_HITTEST: return HitTest(c, o, OogsAs<const RECT>(p1), p2);
    case OBJ_NEXTHANDLE: return GroupNextHandle(d->shape, static_cast<int16_t>(p1), static_cast<int>(p2));
    case OBJ_HANDLEPOINT: {
      RECT b;
      OogsCalcBox(o, &b);
      auto* out = OogsAs<POINT>(p2);
      if (p1 == 0 || p1 == 9)
        *out = POINT{Int16Half(Int16Add(b.left, b.right)), Int16Half(Int16Add(b.top, b.bottom))};
      else
        OogsHandleOnBox(static_cast<int16_t>(p1), &b, out);
      return 1;
    }
    case OBJ_SHOWHANDLES:
    case OBJ_HIDEHANDLES:
      // Showing and hiding use the same inverting marks; the message makes a difference only to
      // the members.
      DrawMarks(c, o, OogsAs<const RECT>(p1));
      MemberHandles(o, message == OBJ_SHOWHANDLES);
      return 1;
    case OBJ_DESTROY: Destroy(o); return 1;
    case OBJ_FREEGHOST:
      // A ghost made by MakeGhost has one member, so freeing the first covers the list.
      if (d->members) OogsSend(OBJ_FREEGHOST, c, d->members, 0, 0);
      GfxFreeAny(o);
      return 1;
    case OBJ_MAKEGHOST: {
      if (p2) *OogsAs<uint16_t>(p2) = 0;
      return OogsPtr(MakeGhost(c, o, p1));
    }
    case OBJ_DRAWGHOST:
      for (OogsObject* m = d->members; m; m = m->next) OogsSend(OBJ_DRAWGHOST, c, m, 0, 0);
      return 1;
    case OBJ_MOVE:
    case OBJ_MOVEGHOST: {
      const POINT delta = *OogsAs<const POINT>(p1);
      // Clip and frame travel with the members; left behind, they would cut the moved members at
      // the old place.
      if (d->clip) MoveRect(d->clip, delta);
      MoveRect(&d->frame, delta);
      for (OogsObject* m = Last(o); m; m = m->previous) {
        if (message == OBJ_MOVE)
          OogsSendMove(m, static_cast<int16_t>(delta.x), static_cast<int16_t>(delta.y));
        else
          OogsMoveGhost(m, static_cast<int16_t>(delta.x), static_cast<int16_t>(delta.y));
      }
      o->flags |= OF_BOX_STALE;
      return 1;
    }
    case OBJ_STRETCH: {
      OogsView* v = c->view;
      // Stretching needs one of the eight outer handles. The centre, or none, leaves the group as
      // it is and still returns 1.
      if (v->grabbedHandle < 1 || v->grabbedHandle > 8) return 1;
      RECT b;
      OogsOutlineBox(o, &b);
      POINT delta = *OogsAs<const POINT>(p1);
      POINT three[3];
      OogsStretchAnchor(v->grabbedHandle, &b, &delta, &three[0], &three[1], &three[2]);
      return Transform(o, three);
    }
    case OBJ_STRETCHGHOST:
      // The member of a group ghost is a rectangle's ghost, so the rectangle code can stretch it
      // directly.
      return d->members ? RectClassProc(OBJ_STRETCHGHOST, c, d->members, p1, p2) : 1;
    case OBJ_GETATTR:
      if (p1 == ATTR_CLIENTPAINT) *OogsAs<OogsLong>(p2) = d->clientPaint;
      return 1;
    case OBJ_SETATTR:
      // The group keeps its own copy of these two attributes and then hands the setting on to the
      // members. A handle style of 3 sets the top bits of shape to 3, which DrawMarks draws as
      // corner marks.
      if (p1 == ATTR_CLIENTPAINT) d->clientPaint = static_cast<uint16_t>(p2 & 0xFFFF);
      if (p1 == ATTR_HANDLESTYLE)
        d->shape = static_cast<uint16_t>((d->shape & 0x1FFF) | ((p2 & 7) << 13));
      for (OogsObject* m = d->members; m; m = m->next) OogsSetAttr(m, static_cast<uint16_t>(p1), p2);
      return 1;
    case OBJ_GETPOINTS:
      if (p1 == GP_FRAME) *OogsAs<RECT>(p2) = d->frame;
      return 1;
    case OBJ_SETPOINTS:
      if (p1 == GP_FRAME) d->frame = *OogsAs<const RECT>(p2);
      o->flags |= OF_BOX_STALE;
      return 1;
    case OBJ_ALIGN: return Align(o, static_cast<uint8_t>(p1), OogsAs<const RECT>(p2));
    case OBJ_SAVEDSIZE: {
      // Adds the sizes the members report to a fixed 40. Nested groups add theirs by the same
      // message, and a type without a class procedure adds nothing.
      OogsLong size = 40;
      for (OogsObject* m = d->members; m; m = m->next) {
        OogsClassProc proc = OogsClassOf(m->type);
        if (proc) size += proc(OBJ_SAVEDSIZE, m->context, m, 0, 0);
      }
      return size;
    }
    case OBJ_SAVE: return 0;
    case OBJ_TRANSFORM: return Transform(o, OogsAs<const POINT>(p1));
    case OBJ_FLIP:
      // A clipped group refuses a flip, and likewise a rotation, before a member is touched; the
      // clip rectangle is not changed by either.
      if (d->clipped) return 0;
      for (OogsObject* m = d->members; m; m = m->next) OogsSendFlip(m, *OogsAs<const POINT>(p1), static_cast<int>(p2));
      o->flags |= OF_BOX_STALE;
      return 1;
    case OBJ_ROTATE:
      if (d->clipped) return 0;
      for (OogsObject* m = d->members; m; m = m->next)
        OogsSendRotate(m, *OogsAs<const POINT>(p1), *OogsAs<const double>(p2));
      o->flags |= OF_BOX_STALE;
      return 1;
    case OBJ_ROTATEGHOST:
      for (OogsObject* m = d->members; m; m = m->next) OogsSend(OBJ_ROTATEGHOST, c, m, p1, p2);
      return 1;
    case OBJ_CHANGED: o->flags |= OF_BOX_STALE; return 1;
    case OBJ_COPYTOCONTEXT:
    case OBJ_COPYFORUNDO: return 0;
    default: return 1;
  }
}

OogsObject* GroupCreate(OogsContext* context) {
  void* data = nullptr;
  OogsObject* o = OogsNewObject(context, OOGS_GROUP, sizeof(GroupData), &data);
  if (!o) return nullptr;
  auto* d = static_cast<GroupData*>(data);
  // Zeroing gives an empty group without clip or frame; the shape is the one field that starts
  // with another value.
  std::memset(d, 0, sizeof *d);
  d->shape = GROUP_SHAPE_DEFAULT;
  return o;
}

int GroupAddChild(OogsObject* group, OogsObject* object) {
  // Here 0 means success and 1 refusal. A group cannot be added to itself.
  if (!IsGroup(group) || !object || object == group) return 1;
  // The object must leave its old list before its links are overwritten. It then becomes the front
  // member, so adding three objects in turn leaves the third on top.
  OogsUnlink(object);
  GroupData* d = Data(group);
  object->previous = nullptr;
  object->next = d->members;
  if (d->members) d->members->previous = object;
  d->members = object;
  object->context = group->context;
  group->flags |= OF_CHANGED;
  return 0;
}

int GroupRemoveChild(OogsObject* group, OogsObject* object) {
  if (!IsGroup(group) || !object) return 1;
  // The object must be a member. It goes to the front of the context's list, not back to where it
  // stood before grouping.
  Unlink(group, object);
  OogsLinkFront(group->context, object);
  group->flags |= OF_CHANGED;
  return 0;
}

OogsObject* GroupFirstChild(OogsObject* object) { return IsGroup(object) ? Data(object)->members : nullptr; }
OogsObject* GroupLastChild(OogsObject* object) { return IsGroup(object) ? Last(object) : nullptr; }
OogsObject* GroupPrevChild(OogsObject* member) { return member ? member->previous : nullptr; }

void GroupReorderChild(OogsObject* group, OogsObject* object, OogsObject* target, int where) {
  // Object and target must differ, since the object is unlinked before being placed beside the
  // target.
  if (!IsGroup(group) || !object || !target || object == target) return;
  Unlink(group, object);
  OogsLinkBeside(&Data(group)->members, object, target, where);
  group->flags |= OF_CHANGED;
}

int GroupSetClip(OogsObject* group, const RECT* clip) {
  if (!IsGroup(group)) return -1;
  GroupData* d = Data(group);
  if (clip) {
    d->clipped = 1;
    // An existing clip is overwritten in place, and memory is taken only for the first one. The
    // rectangle is copied, so the caller keeps its own.
    if (!d->clip) d->clip = static_cast<RECT*>(GfxAlloc(group->context->heap, sizeof(RECT)));
    if (!d->clip) return -1;
    *d->clip = *clip;
  } else {
    if (d->clip) GfxFreeAny(d->clip);
    d->clip = nullptr;
    d->clipped = 0;
  }
  OogsMarkChanged(group, 0);
  return 0;
}

int GroupGetClip(OogsObject* group, RECT* out) {
  if (!IsGroup(group) || !Data(group)->clip) return 0;
  *out = *Data(group)->clip;
  return 1;
}

int GroupUngroup(OogsObject* group) {
  if (!IsGroup(group)) return 1;
  GroupData* d = Data(group);
  OogsContext* c = group->context;
  const bool handles = (group->flags & OF_HANDLES) != 0;
  // Marks and selection are removed while the group is still whole and in its list.
  if (handles) OogsHideMarks(group, 1);
  // Parts of the members hidden by the clip will show from now on, so they need repainting.
  if (d->clip)
    for (OogsObject* m = d->members; m; m = m->next) OogsMarkChanged(m, 0);
  if (group->flags & OF_SELECTED) OogsDeselect(group);
  OogsObject* front = d->members;
  OogsObject* back = Last(group);
  if (!front) {
    OogsUnlink(group);
  } else {
    // The members take the group's place in the list and keep their order: A, group of m1 and m2,
    // B becomes A, m1, m2, B. Head and tail move only if the group stood there. An empty group is
    // simply unlinked.
    front->previous = group->previous;
    if (group->previous)
      group->previous->next = front;
    else if (c->head == group)
      c->head = front;
    back->next = group->next;
    if (group->next) group->next->previous = back;
    else if (c->tail == group)
      c->tail = back;
  }
  // Selection is kept in the context's list, so the former members are selected
  // once they stand in it.
  if (handles) {
    // back->next is now the first object after the former group, or null, and so marks the end of
    // the run.
    for (OogsObject* m = front; m && m != back->next; m = m->next) {
      OogsCalcBox(m, &m->box);
      OogsSelect(m);
      OogsShowMarks(m, 1);
    }
  }
  if (d->clip) GfxFreeAny(d->clip);
  // The group object alone is freed; its members live on in the context.
  GfxFreeAny(group);
  return 0;
}

OogsLong GroupShowMemberHandles(OogsContext*, OogsObject* object, OogsLong, OogsLong) {
  if (IsGroup(object)) MemberHandles(object, true);
  return 0;
}

OogsLong GroupHideMemberHandles(OogsContext*, OogsObject* object, OogsLong, OogsLong) {
  if (IsGroup(object)) MemberHandles(object, false);
  return 0;
}

// The callback gets the innermost objects, not the groups that hold them, and an object that is no
// group is passed by itself. In mode 2 the first nonzero answer ends the walk and is returned;
// otherwise group walks return 0.
OogsLong GroupWalkMembers(OogsObject* object, int direction, int mode, OogsWalkProc callback, OogsLong a,
                          OogsLong b) {
  if (!object || !callback) return 0;
  if (!IsGroup(object)) return callback(object->context, object, a, b);
  for (OogsObject* m = direction == 1 ? Data(object)->members : Last(object); m;) {
    // The next step is read first because the callback may unlink or destroy the member.
    OogsObject* step = direction == 1 ? m->next : m->previous;
    if (!(m->flags & OF_SKIP_WALK)) {
      const OogsLong r = GroupWalkMembers(m, direction, mode, callback, a, b);
      if (mode == 2 && r) return r;
    }
    m = step;
  }
  return 0;
}
