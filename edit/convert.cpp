// Arrange Convert To Lines and To Polygons: rectangles, ellipses and polylines
// become polyline or curve objects with the same edge and area, so that their
// points can be edited; groups are converted member by member. Arrange Connect
// Lines joins the selected open lines into one, always at the two nearest ends.
#include <cmath>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "edit/arrange.h"
#include "edit/arrint.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/toolbox.h"

namespace {

// Replaces selected shapes with polyline or curve objects, and joins open lines end to end. Both
// commands copy the selection before they change it and note the positions of the selected results
// afterwards; undo removes what stands at those positions and reinserts the copies. Conversion
// runs from the command through ConvObjectToLines, which puts the result in the original's place,
// down to the group and shape functions that build it. A null result means nothing was made, and
// the same pointer means the object stays as it is.
constexpr uint16_t MSG_POLYGON_POINTS = 9376;  // "Cannot convert all selected objects to polygons."

bool IsPlainGroup(OogsObject* o) { return OogsGetType(o) == OOGS_GROUP && !ObjPropHas(o, PROP_CHART); }

bool IsLine(OogsObject* o) {
  if (OogsGetType(o) != OOGS_POLY) return false;
  OogsLong closed = 0;
  OogsGetAttr(o, ATTR_CLOSED, &closed);
  return closed == 0;
}

// Answers a new object, the object itself if it is to stay unchanged, or null if it cannot be
// converted. The original is not removed here; that is left to the caller.
OogsObject* ConvShapeToLines(OogsContext* c, OogsObject* o, int16_t polygon) {
  const uint8_t type = OogsGetType(o);
  OogsObject* made = nullptr;
  if (type == OOGS_RECT || type == OOGS_ELLIPSE) {
    FillAttr fill{};
    LineAttr line{};
    OogsGetAttr(o, ATTR_FILL, &fill);
    OogsGetAttr(o, ATTR_LINE, &line);
    double angle = 0.0;
    if (OogsGetPoints(o, RP_ANGLE, &angle) == 0) angle = 0.0;
    // Only an unrotated ellipse can be built from its box. A rotated one is converted from its
    // outline points, like a rectangle.
    if (type == OOGS_ELLIPSE && angle == 0.0) {
      RECT b{};
      OogsGetBox(o, &b);
      const int16_t L = static_cast<int16_t>(b.left), R = static_cast<int16_t>(b.right);
      const int16_t T = static_cast<int16_t>(b.top), B = static_cast<int16_t>(b.bottom);
      const auto M = static_cast<int16_t>(static_cast<int16_t>(T + B) >> 1);
      // Puts the control points a sixth of the height outside the box, so that each half just
      // touches its edge. For top 0 and bottom 90, M is 45 and C is -60; control points at y -15
      // bring the middle of the curve to (45 - 45 - 45 + 45) / 8 = 0.
      const auto C = static_cast<int16_t>(2 * (T - B) / 3);
      const POINT start{L, M};
      const POINT pts[6] = {{L, static_cast<int16_t>(M + C)}, {R, static_cast<int16_t>(M + C)}, {R, M},
                            {R, static_cast<int16_t>(M - C)}, {L, static_cast<int16_t>(M - C)}, {L, M}};
      made = PolyCreate(c, POLY_KIND_CURVE, &start, 2, pts, &fill, &line);
    } else {
      const auto count = static_cast<int>(OogsGetPoints(o, RP_OUTLINECOUNT, nullptr));
      // Checked before the count sizes the buffer.
      if (count < 1 || count > 4096) return nullptr;
      std::vector<POINT> pts(static_cast<size_t>(count));
      const auto got = static_cast<int>(OogsGetPoints(o, RP_OUTLINE, pts.data()));
      if (got < 1 || got > count) return nullptr;
      // The first outline point is passed as the start and is not counted again, so 5 points give
      // a start and 4 more.
      made = PolyCreate(c, POLY_KIND_LINE, &pts[0], static_cast<uint16_t>(got - 1), pts.data() + 1, &fill, &line);
    }
  } else if (type == OOGS_POLY) {
    // Even a polyline is copied, because the caller removes the original whenever it gets a
    // different object back.
    made = OogsCopyObject(c, o);
  } else if (type >= 1 && type <= 15) {
    return o;  // text and the others stay as they are
  } else {
    return nullptr;  // arcs, images and chart series
  }
  if (made == nullptr) return nullptr;
  if (polygon) {
    OogsLong vertices = 0;
    // The start point is not part of n, hence the extra one.
    if (PolyDataOf(made)) vertices = PolyDataOf(made)->n + 1;
    if (vertices < 3) {
      ErrPush(ERR_ERROR, MSG_POLYGON_POINTS);
      // With too few points the new object is still handed back and replaces the original; only
      // the closing is skipped.
      return made;
    }
  }
  // Converting to lines opens a closed polygon as well.
  OogsSetAttr(made, ATTR_CLOSED, polygon ? 1 : 0);
  return made;
}

// A plain group becomes a new group of its members converted; a member whose
// conversion gives nothing stays in the new group as it was.
OogsObject* ConvGroupToLines(GPage* page, OogsObject* o, int16_t polygon) {
  if (!IsPlainGroup(o)) return ConvShapeToLines(page->context, o, polygon);
  OogsObject* group = GroupCreate(page->context);
  if (group == nullptr) return nullptr;
  // Each pass takes one member out of the old group, which is how the loop ends. The emptied group
  // is removed by the caller.
  while (OogsObject* m = GroupLastChild(o)) {
    GroupRemoveChild(o, m);
    OogsObject* r = ConvGroupToLines(page, m, polygon);
    if (r == nullptr) r = m;
    GroupAddChild(group, r);
    // A member that was replaced belongs to neither group now and has to be removed here.
    if (r != m) GPageRemoveObject(page, m);
  }
  return group;
}

int ConvertDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  GPage* page = pres ? pres->currentPage : nullptr;
  if (page == nullptr || page->context == nullptr) return 0;
  if (page->background && OogsIsSelected(page->background)) DrawWndDeselect(page->background);
  const int selected = OogsCountSelected(page->context);
  if (selected == 0) return 0;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  ArrIndexed* r = nullptr;
  if (mode & 1) {
    r = static_cast<ArrIndexed*>(UndoBufAlloc(pres, sizeof(ArrIndexed)));
    // The copies must be taken before converting, which removes the originals. If they cannot be
    // made, the command still runs, but without an undo record.
    if (r) r->copies = UndoCopySelection(pres, page);
    if (r && r->copies == nullptr) {
      ArrFreeIndexed(pres, r);
      r = nullptr;
    }
  }
  const int16_t polygon = args.w2 == 582 ? 1 : 0;
  std::vector<OogsObject*> objects;
  // The selection is listed first, because converting deselects and removes objects and selects
  // their replacements while the loop runs.
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) objects.push_back(o);
  for (OogsObject* o : objects) {
    OogsObject* made = ConvObjectToLines(pres, page, o, polygon);
    if (made && !OogsHasMarks(made, 1)) OogsShowMarks(made, 1);
  }
  ArrRepaint(pres, 2);
  // Taken after the conversion, so the positions are those of the results. Objects left unchanged
  // are still selected and count too; undo replaces them with their copies.
  if (r) r->positions = ArrSelectedPositions(pres, page, &r->count);
  *undoData = r;
  return 1;
}

int ConvertUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = pres ? pres->currentPage : nullptr;
  if (r == nullptr || page == nullptr || r->count == 0) return 0;
  ArrSelectByPositions(page, r->positions, r->count);
  for (OogsObject* o = OogsLastSelected(page->context); o;) {
    // The next object must be fetched before this one is removed.
    OogsObject* front = OogsStepSelected(o, 1);
    GPageRemoveObject(page, o);
    o = front;
  }
  return ArrUndoReinsert(pres, mode, r->copies);
}

// --- 505 Connect Lines ------------------------------------------------------------

POINT FirstPoint(OogsObject* o) { return PolyDataOf(o)->start; }
POINT LastPoint(OogsObject* o) {
  PolyData* d = PolyDataOf(o);
  // A line with no further vertices ends where it starts.
  return d->n ? PolyVertex(d, d->n) : d->start;
}

int32_t Distance(POINT a, POINT b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  // Drops the fraction, so distances of 1.0 and 1.4 both count as 1; the pair tested first then
  // wins, as the search wants a strictly smaller value.
  return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

void ConnectLines(GPage* page) {
  OogsContext* c = page->context;
  OogsHideSelectionMarks(c);
  // Each pass joins one pair and gathers the lines anew, since a join moves the ends and removes a
  // line. Four lines that all join take three passes.
  for (;;) {
    std::vector<OogsObject*> lines;
    for (OogsObject* o = OogsLastSelected(c); o; o = OogsStepSelected(o, 1))
      if (IsLine(o) && PolyDataOf(o)) lines.push_back(o);
    if (lines.size() < 2) break;
    OogsObject *bestA = nullptr, *bestB = nullptr;
    int bestEnds = 0;
    int32_t best = INT32_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
      for (size_t j = i + 1; j < lines.size(); ++j) {
        const POINT a[2] = {FirstPoint(lines[i]), LastPoint(lines[i])};
        const POINT b[2] = {FirstPoint(lines[j]), LastPoint(lines[j])};
        // A first to B first, A first to B last, A last to B first, A last to B last.
        for (int e = 0; e < 4; ++e) {
          const int32_t d = Distance(a[e / 2], b[e % 2]);
          if (d < best) {
            best = d;
            bestA = lines[i];
            bestB = lines[j];
            bestEnds = e;
          }
        }
      }
    }
    // A's end must become its last point and B's end its first.
    const int aFirst = bestEnds / 2 == 0, bLast = bestEnds % 2 == 1;
    // Without leaving here, a refused join would pick the same pair again without end.
    if (!PolyConnect(bestA, aFirst, bestB, bLast)) break;
    DrawWndDeselect(bestB);
    GPageRemoveObject(page, bestB);
  }
  OogsInvalidateObject(c, nullptr);
  OogsShowSelectionMarks(c);
}

int ConnectDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = pres ? pres->currentPage : nullptr;
  if (page == nullptr || page->context == nullptr) return 0;
  if (page->background && OogsIsSelected(page->background)) DrawWndDeselect(page->background);
  if (OogsCountSelected(page->context) == 0) return 0;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  ArrIndexed* r = nullptr;
  if (mode & 1) {
    r = static_cast<ArrIndexed*>(UndoBufAlloc(pres, sizeof(ArrIndexed)));
    if (r) r->copies = UndoCopySelection(pres, page);
    if (r && r->copies == nullptr) {
      ArrFreeIndexed(pres, r);
      r = nullptr;
    }
  }
  ConnectLines(page);
  // Every object still selected is noted, including those that were not joined, because the copies
  // cover the whole selection.
  if (r) r->positions = ArrSelectedPositions(pres, page, &r->count);
  *undoData = r;
  return 1;
}

int ConnectUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = pres ? pres->currentPage : nullptr;
  if (r == nullptr || page == nullptr) return 0;
  ArrRemoveAtPositions(page, r->positions, r->count);
  return ArrUndoReinsert(pres, mode, r->copies);
}

}  // namespace

OogsObject* ConvObjectToLines(PresInst*, GPage* page, OogsObject* object, int16_t polygon) {
  if (page == nullptr || object == nullptr) return nullptr;
  OogsObject* r = ConvGroupToLines(page, object, polygon);
  if (r == nullptr || r == object) return r;
  const bool selected = OogsIsSelected(object);
  ObjPropMove(object, r);
  // The old object serves as the reference for the new one's place, so it must still be on the
  // page.
  OogsReorder(r, object, 1);
  if (selected) DrawWndDeselect(object);
  // The page must point to the new background before the old one is removed.
  if (object == page->background) page->background = r;
  GPageRemoveObject(page, object);
  // The result is selected even if the original was not; ConvertDo relies on this when it collects
  // the positions.
  OogsSelect(r);
  return r;
}

void ArrRegisterAlign();

void ArrRegisterAlignAndConvert() {
  ArrRegisterAlign();
  CmdSeamRegister(505, ConnectDo, ConnectUndo, ArrFreeIndexed);
  CmdSeamRegister(581, ConvertDo, ConvertUndo, ArrFreeIndexed);
  CmdSeamRegister(582, ConvertDo, nullptr, nullptr);
}
