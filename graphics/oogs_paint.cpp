// Invalidation and painting: the two dirty rectangles of a context, the paint area
// with its background and grid dots, objects back to front, and the selection marks
// taken off before a repaint and put back after it.
#include <cstdlib>
#include <utility>

#include "app/dbg.h"
#include "graphics/gfxdebug.h"
#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"

namespace {

bool Empty(const RECT& r) { return r.top == r.bottom || r.left == r.right; }

}  // namespace

void OogsQueueRect(OogsContext* c, const RECT& r) {
  if (!c->view->hwnd || Empty(r)) return;
  if (c->dirtyCount == 0) {
    c->dirty[0] = r;
    c->dirtyCount = 1;
  } else if (c->dirtyCount == 1) {
    if (SysRectsIntersect(&c->dirty[0], &r)) {
      SysUnionRect(&c->dirty[0], &c->dirty[0], &r);
    } else {
      c->dirty[1] = r;
      c->dirtyCount = 2;
    }
  } else {
    SysUnionRect(&c->dirty[0], &c->dirty[0], &c->dirty[1]);
    SysUnionRect(&c->dirty[0], &c->dirty[0], &r);
  }
}

namespace {

void Flush(OogsContext* c) {
  OogsView* view = c->view;
  for (int i = 0; i < c->dirtyCount && view->hwnd; ++i) {
    RECT d = c->dirty[i];
    OogsBoxToDevice(view, &d);
    RECT r{d.left < d.right ? d.left : d.right, d.top < d.bottom ? d.top : d.bottom,
           d.left < d.right ? d.right : d.left, d.top < d.bottom ? d.bottom : d.top};
    // A box holds its extreme points, and lines and curves light the pixels there,
    // while an update rectangle leaves out its right and bottom edges: one pixel
    // more each way, so that the vertices on those edges are repainted too.
    r.right = Int16Add(r.right, 1);
    r.bottom = Int16Add(r.bottom, 1);
    InvalidateRect(view->hwnd, &r, FALSE);
  }
  c->dirtyCount = 0;
}

OogsObject* GroupMembers(OogsObject* o) {
  return o->type == OOGS_GROUP && o->classData ? *static_cast<OogsObject**>(o->classData) : nullptr;
}

void QueueObject(OogsContext* c, OogsObject* o) {
  for (OogsObject* m = GroupMembers(o); m; m = m->next) QueueObject(c, m);
  if (!(o->flags & OF_REPAINT)) return;
  if (OogsIsSelectionRoot(o)) {
    for (OogsObject* m = OogsFirstSelected(c); m; m = OogsStepSelected(m, 2)) OogsQueueRect(c, m->box);
  } else {
    OogsQueueRect(c, o->box);
  }
  OogsCalcBox(o, &o->box);
  RECT copy = o->box;
  if (!Empty(copy) && (o->flags & OF_WIDENED)) {
    int16_t mx, my;
    OogsMarkMargin(c->view, &mx, &my);
    OogsWidenBox(&copy, mx, my);
  }
  OogsQueueRect(c, copy);
  o->flags &= static_cast<uint16_t>(~OF_WIDENED);
}

void Background(OogsContext* c, const RECT& area) {
  OogsView* view = c->view;
  HDC dc = OogsDC(view);
  PBCContext* pbc = OogsPBC(view);
  const OogsOptions& o = *view->options;
  // The brush and colours are chosen before the state is saved, so that restoring
  // it leaves the pen and brush cache's own objects selected.
  if (view->patternBrush) {
    if (pbc) {
      PBCSetTextColor(pbc, o.background);
      PBCSetBkColor(pbc, o.background2);
    }
  } else if (pbc) {
    PBCSetBrush(pbc, PBC_BRUSH_SOLID, o.background, o.background2);
  } else {
    return;
  }
  const int saved = SaveDC(dc);
  if (!(o.paintFlags & PF_NOBACKCLIP)) {
    if (OogsObject* back = OogsLastObject(c)) {
      RECT b;
      OogsGetBox(back, &b);
      IntersectClipRect(dc, b.left, b.top, b.right, b.bottom);
    }
  }
  if (view->patternBrush)
    SysFillRect(dc, &area, view->patternBrush);
  else
    PatBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, PATCOPY);
  RestoreDC(dc, saved);
}

int32_t DeviceLengthY(OogsView* view, int16_t n) {
  POINT p[2] = {{0, 0}, {n, n}};
  LPtoDP(OogsDC(view), p, 2);
  return std::abs(int32_t{p[1].y} - p[0].y);
}

void GridDots(OogsContext* c, const RECT& area) {
  OogsView* view = c->view;
  const OogsGridSettings& g = view->options->grid;
  const int16_t xs = Int16Mul(static_cast<int16_t>(g.stepX), static_cast<int16_t>(g.intervalX));
  const int16_t ys = Int16Mul(static_cast<int16_t>(g.stepY), static_cast<int16_t>(g.intervalY));
  if (xs <= 0 || ys <= 0) return;
  if (OogsDeviceLength(view, xs) < 5 || DeviceLengthY(view, ys) < 5) return;
  const COLORREF color = OogsPBC(view) ? PBCColorToRGB(OogsPBC(view), g.color) : RGB(0, 0, 0);
  HDC dc = OogsDC(view);
  // The dots lie on the page, the back-most object, and not beside it.
  const int saved = SaveDC(dc);
  if (OogsObject* back = OogsLastObject(c)) {
    RECT b;
    OogsGetBox(back, &b);
    IntersectClipRect(dc, b.left, b.top, b.right, b.bottom);
  }
  const int32_t x0 = (area.left - xs / 2) / xs * xs;
  const int32_t y0 = (area.bottom - ys / 2) / ys * ys;
  for (int32_t x = x0; x < area.right; x += xs)
    for (int32_t y = y0; y < int32_t{area.top} + ys; y += ys) SetPixel(dc, x, y, color);
  RestoreDC(dc, saved);
}

bool AskAbort(OogsContext* c, OogsObject* o) {
  OogsView* view = c->view;
  if (!(view->options->paintFlags & PF_ASKABORT)) return false;
  if (SendClientMessage(view, c, GR_ABORTDRAW, 0, 0, OogsPtr(o)) == 0) return false;
  view->flags2 = static_cast<uint8_t>((view->flags2 | VF2_ABANDONED) & ~VF2_COMPLETED);
  return true;
}

void ClearPending(OogsObject* o) {
  if (!(o->flags & OF_REPAINT)) return;
  OogsCalcBox(o, &o->box);
  o->flags &= static_cast<uint16_t>(~OF_REPAINT);
}

// gridBehind: the grid dots go right after the back-most object, the page, so
// that they lie on the page and behind everything else.
void PaintObjects(OogsContext* c, const RECT& area, bool gridBehind) {
  OogsView* view = c->view;
  view->flags1 |= VF1_PAINTING;
  const bool output = OogsOutputMode(view);
  const bool log = (Dbg().debugFlags & 0x4000) && Dbg().localDebugLevel > 2;
  OogsObject* const back = OogsLastObject(c);
  for (OogsObject* o = back; o; o = o->previous) {
    if (gridBehind && o != back) {
      GridDots(c, area);
      gridBehind = false;
    }
    if (!(o->attr & OA_SHOWN)) continue;
    if (output) {
      if (AskAbort(c, o)) break;
      OogsPaintObject(c, o);
      continue;
    }
    RECT box;
    OogsGetBox(o, &box);
    const bool overlap = SysRectsIntersect(&box, &area) != 0;
    if (log) {
      GfxDebugPrintf("%s type %d loc %d %d %d %d ", overlap ? "Painting" : "!!!!Skip", o->type, box.left,
                     box.bottom, box.right, box.top);
      if (!overlap) GfxDebugPrintf("clip %d %d %d %d", area.left, area.bottom, area.right, area.top);
      GfxDebugPrintf("\r\n");
    }
    if (overlap) {
      if (AskAbort(c, o)) break;
      OogsPaintObject(c, o);
    }
    ClearPending(o);
  }
  if (gridBehind) GridDots(c, area);
  view->flags1 &= static_cast<uint8_t>(~VF1_PAINTING);
}

void ForgetOne(OogsObject* o) {
  for (OogsObject* m = GroupMembers(o); m; m = m->next) ForgetOne(m);
  if (o->flags & OF_HANDLES) o->flags |= OF_KEEP_HANDLES;
  if (o->flags & OF_OUTLINE) o->flags |= OF_KEEP_OUTLINE;
  if (o->flags & OF_HIGHLIGHT) o->flags |= OF_KEEP_HIGHLIGHT;
  o->flags &= static_cast<uint16_t>(~(OF_HANDLES | OF_OUTLINE | OF_HIGHLIGHT));
}

// Shows an object's parked marks again: its handles, its members' marks back
// to front, then its highlight or else its outline. Members are visited whether
// or not the group had marks of its own, so that an element selected inside an
// unmarked group (a chart's series) keeps its marks across the repaint.
void RestoreOne(OogsContext* c, OogsObject* o) {
  if (o->flags & OF_KEEP_HANDLES) OogsMarksOn(c, o, OF_HANDLES);
  if (OogsObject* m = GroupMembers(o)) {
    OogsObject* last = m;
    while (last->next) last = last->next;
    for (OogsObject* k = last; k; k = k->previous) RestoreOne(c, k);
  }
  if (o->flags & OF_KEEP_HIGHLIGHT)
    OogsMarksOn(c, o, OF_HIGHLIGHT);
  else if (o->flags & OF_KEEP_OUTLINE)
    OogsMarksOn(c, o, OF_OUTLINE);
  o->flags &= static_cast<uint16_t>(~(OF_KEEP_HANDLES | OF_KEEP_OUTLINE | OF_KEEP_HIGHLIGHT));
}

}  // namespace

void OogsForgetMarks(OogsContext* context) {
  for (OogsObject* o = OogsLastObject(context); o; o = o->previous) ForgetOne(o);
}

void OogsRestoreMarks(OogsContext* context) {
  for (OogsObject* o = OogsLastObject(context); o; o = o->previous) RestoreOne(context, o);
}

void OogsInvalidateObject(OogsContext* context, OogsObject* object) {
  if (!context) return;
  if (object) {
    if (object->type == OOGS_ROOT || object->type == OOGS_GROUP) object->flags |= OF_NEW;
    QueueObject(context, object);
  } else {
    for (OogsObject* o = OogsLastObject(context); o; o = o->previous) QueueObject(context, o);
  }
  Flush(context);
}

void OogsInvalidateArea(OogsObject* object) {
  if (!object) return;
  if (OogsIsSelectionRoot(object)) {
    for (OogsObject* m = OogsFirstSelected(object->context); m; m = OogsStepSelected(m, 2)) OogsMarkChanged(m, 1);
    return;
  }
  OogsMarkChanged(object, 1);
}

void OogsPaintObject(OogsContext* context, OogsObject* object) { OogsSend(OBJ_PAINT, context, object, 0, 0); }

void OogsPaintArea(OogsContext* context, const RECT* area, int eraseAllowed) {
  OogsView* view = context->view;
  const OogsOptions& o = *view->options;
  const bool output = OogsOutputMode(view);
  OogsHideCursor(view);
  OogsBusyOn(context);
  if (!output && (o.paintFlags & PF_ERASE) && eraseAllowed) Background(context, *area);
  const bool grid = !output && (o.paintFlags & PF_GRID) && o.grid.visible;
  const bool behind = grid && o.grid.layer == 2;
  if (o.paintFlags & PF_OBJECTS)
    PaintObjects(context, *area, behind);
  else if (behind)
    GridDots(context, *area);
  if (grid && o.grid.layer == 1) GridDots(context, *area);
  OogsBusyOff(context);
  OogsShowCursor(view);
}

int OogsRedraw(OogsContext* context, OogsObject* object) {
  if (!context) return 0;
  OogsView* view = context->view;
  const bool output = OogsOutputMode(view);
  const uint16_t pf = view->options->paintFlags;
  OogsHideCursor(view);
  if (object) {
    view->flags2 &= static_cast<uint8_t>(~(VF2_COMPLETED | VF2_ABANDONED));
    if (!AskAbort(context, object)) {
      for (OogsObject* o = context->head; o; o = o->next) ClearPending(o);
      if ((pf & PF_OBJECTS) && (object->attr & OA_SHOWN)) {
        OogsToggleCrosshairLines(context);
        OogsPaintObject(context, object);
        OogsToggleCrosshairLines(context);
      }
    }
  } else {
    view->flags2 = static_cast<uint8_t>((view->flags2 | VF2_COMPLETED) & ~VF2_ABANDONED);
    const bool marks = !output && (pf & PF_MARKS);
    if (marks) OogsForgetMarks(context);
    RECT area{0, 0, 0, 0};
    if (!output) {
      GetClipBox(OogsDC(view), &area);
      SysNormalizeRect(&area);
      if (area.top < area.bottom) std::swap(area.top, area.bottom);
    }
    OogsPaintArea(context, &area, output ? 0 : 1);
    if (marks) OogsRestoreMarks(context);
    OogsToggleCrosshairLines(context);
  }
  OogsShowCursor(view);
  if (view->flags2 & VF2_ABANDONED) return 2;
  return (view->flags2 & VF2_COMPLETED) ? 1 : 0;
}
