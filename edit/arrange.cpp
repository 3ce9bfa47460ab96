// The Arrange menu and the point-editing commands: clear, group, ungroup, the
// drawing order, flip, rotate, points mode, add, delete and break points, and
// Edit Replicate, which repeats the move, stretch and rotation the user gave
// the previous copy. Each runs through the command table with its undo.
#include <cmath>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/menugray.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "edit/arrange.h"
#include "edit/arrint.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "pres/metaobj.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"

namespace {

constexpr uint16_t MSG_GROUP_ONE = 9306;        // "Group command requires more than one object."
constexpr uint16_t MSG_POINTS_DELETE = 9365;    // "You cannot delete objects in Points Mode. ..."
constexpr uint16_t MSG_BREAK_SOME = 9371;       // "Cannot break at all selected points."
constexpr uint16_t MSG_GROUP_BLOCKS = 9399;     // "Groups may not contain Looksheet blocks."
constexpr uint16_t IND_EDIT_POINTS = 8916;      // "Edit Pts"
constexpr uint16_t CMD_POINTS_MODE = 507;

GPage* PageOf(PresInst* pres) { return pres ? pres->currentPage : nullptr; }

// The page's background stands behind everything and takes no arrange command.
void DropBackground(GPage* page) {
  if (page->background && OogsIsSelected(page->background)) DrawWndDeselect(page->background);
}

// The page with its background out of the selection, or null when the command has
// nothing to act on.
GPage* SelectionPage(PresInst* pres) {
  GPage* page = PageOf(pres);
  if (page == nullptr || page->context == nullptr) return nullptr;
  // The background leaves first, so a selection holding nothing else counts as empty and the
  // caller gets null.
  DropBackground(page);
  return OogsCountSelected(page->context) > 0 ? page : nullptr;
}

void ToPointer(PresInst* pres) { ToolboxSelectTool(pres, TOOL_POINTER, 1); }

// Makes a record with room for the given number of places, two bytes apiece, or with no array when
// that number is 0. The fields not set here are read later all the same: callers count up from
// count, and StoreSelectedPositions tests positions. The code therefore counts on UndoBufAlloc
// handing out zeroed memory. When the array cannot be had, the record is given back too, so a
// half-made one never gets out.
ArrIndexed* NewIndexed(PresInst* pres, int positions) {
  auto* r = static_cast<ArrIndexed*>(UndoBufAlloc(pres, sizeof(ArrIndexed)));
  if (r == nullptr) return nullptr;
  if (positions > 0) {
    r->positions = static_cast<uint16_t*>(UndoBufAlloc(pres, static_cast<uint16_t>(positions * 2)));
    if (r->positions == nullptr) {
      UndoBufFree(pres, r);
      return nullptr;
    }
  }
  return r;
}

// The copies of the selection into a fresh indexed record; null when either
// cannot be made (the command then runs without undo).
ArrIndexed* IndexedWithSelection(PresInst* pres, GPage* page, int positions) {
  ArrIndexed* r = NewIndexed(pres, positions);
  if (r == nullptr) return nullptr;
  // The copies show the objects as they are at this moment, so a command has to call this before
  // its first change to them.
  r->copies = UndoCopySelection(pres, page);
  if (r->copies == nullptr) {
    ArrFreeIndexed(pres, r);
    return nullptr;
  }
  return r;
}

// The places of the selected objects after the command, into the record.
void StoreSelectedPositions(PresInst* pres, GPage* page, ArrIndexed* r) {
  // Runs after the change, because undo needs the places where the results stand, not those of the
  // sources. An array made earlier is freed first, as ArrSelectedPositions supplies a new one
  // along with the count. Without a record there is nothing to fill in.
  if (r == nullptr) return;
  if (r->positions) UndoBufFree(pres, r->positions);
  r->positions = ArrSelectedPositions(pres, page, &r->count);
}

// A nonzero value is taken to mean that the object fills a text block. PriorityDo neither moves
// such an object nor starts from it, and ReplicateDo gives its copy special treatment.
int16_t TextBlockOf(OogsObject* o) { return static_cast<int16_t>(ObjPropGet(o, PROP_TEXT_BLOCK)); }

bool IsMetafile(OogsObject* o) { return ObjPropHas(o, PROP_METAFILE) != 0; }
bool IsChart(OogsObject* o) { return ObjPropHas(o, PROP_CHART) != 0; }

// Null until ArrSetChartExplode is called, so UngroupDo has to test it before calling through it.
ArrChartExplodeProc g_chartExplode = nullptr;

// --- 1300 Clear ----------------------------------------------------------------

// Master blocks and the prompts of empty placeholder blocks stay on the page:
// they leave the selection before it is saved, so that undo brings back only what
// went.
bool StaysOnClear(OogsObject* o) {
  return ObjPropHas(o, PROP_MASTER_TEXT) || ObjPropHas(o, PROP_GRAPHIC_PLACE) || ObjPropHas(o, PROP_PROMPT);
}

// The undo data here is the bare set of copies, not an ArrIndexed, which is why ClearUndo can pass
// it straight to ArrUndoReinsert. No places after the command are needed, since nothing takes the
// place of the removed objects.
int ClearDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = PageOf(pres);
  if (page == nullptr) return 0;
  ToPointer(pres);
  DropBackground(page);
  for (OogsObject* o = OogsLastSelected(page->context); o;) {
    // The next object is fetched before this one may be deselected: the walk goes from one
    // selected object to the next and should not have to continue from one that has just left the
    // selection.
    OogsObject* front = OogsStepSelected(o, 1);
    if (StaysOnClear(o)) DrawWndDeselect(o);
    o = front;
  }
  // If the objects that stay were the whole selection, there is nothing to clear; the command ends
  // with 0 and no undo data.
  if (OogsCountSelected(page->context) == 0) return 0;
  if (mode & 1) *undoData = UndoCopySelection(pres, page);
  OogsHideSelectionMarks(page->context);
  GPageRemoveObjects(page, GPAGE_SELECTED);
  ArrRepaint(pres, mode);
  return 1;
}

int ClearUndo(PresInst* pres, int mode, void* undoData) { return ArrUndoReinsert(pres, mode, undoData); }

// --- 507 Points Mode, 561 Add Point --------------------------------------------

struct PointsRecord {
  uint16_t previous;
};

// Toggles the mode and keeps the former state as 0 or 1, so that undo can set that state outright
// instead of toggling again. If the record cannot be allocated, the mode still changes, but no
// undo data is handed back.
int PointsModeDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr) return 0;
  if (mode & 1) {
    if (auto* r = static_cast<PointsRecord*>(UndoBufAlloc(pres, sizeof(PointsRecord)))) {
      r->previous = pres->pointsMode & 1;
      *undoData = r;
    }
  }
  ArrSetPointsMode(pres, -1);
  return 1;
}

int PointsModeUndo(PresInst* pres, int, void* undoData) {
  auto* r = static_cast<PointsRecord*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  ArrSetPointsMode(pres, r->previous);
  return 1;
}

// Arms the adding of a point by setting a second bit beside the mode bit, so pointsMode goes from
// 1 to 3. Outside points mode the command is refused. No object is changed here, and the command
// is registered without an undo. ArrSetPointsMode clears both the bit and the view attribute when
// the mode is switched off.
int AddPointDo(PresInst* pres, int, void**, const CmdArgs&) {
  if (pres == nullptr || !(pres->pointsMode & 1)) return 0;
  pres->pointsMode |= 2;
  ToolboxSetCursor(pres, pres->currentTool, nullptr);
  if (pres->view) OogsSetViewAttr(pres->view, VA_ATTR41, 1);
  return 1;
}

// --- 207 Delete Points ---------------------------------------------------------

int DeletePointsDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || !(pres->pointsMode & 1)) return 0;
  ToPointer(pres);
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  const int selected = OogsCountSelected(page->context);
  ArrIndexed* r = (mode & 1) ? IndexedWithSelection(pres, page, selected) : nullptr;
  bool changed = false, pushed = false;
  std::vector<OogsObject*> objects;
  // The objects are listed before any is changed, because the loop below deselects and removes
  // some of them and would disturb a walk over the live selection.
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) objects.push_back(o);
  for (OogsObject* o : objects) {
    // Asked before this object can vanish but after earlier ones have. With places 2, 4 and 5
    // selected and the object at 4 deleted whole, the record receives 2 and 4: the last object has
    // already slid down from 5. Those are the places undo will find.
    const int p = ArrPosition(page, o);
    // The answer decides what follows: 3 takes the whole object off the page, 2 means the object
    // stays but has changed, and 1 brings up the message, once however many objects give it.
    // Anything that is not a polygon counts as 0 and stays as it is.
    const uint8_t answer = OogsGetType(o) == OOGS_POLY ? PolyDeleteSelectedPoints(o, -1) : 0;
    if (answer == 3) {
      DrawWndDeselect(o);
      GPageRemoveObject(page, o);
      changed = true;
      continue;
    }
    if (answer == 1 && !pushed) {
      ErrPush(ERR_ERROR, MSG_POINTS_DELETE);
      pushed = true;
    }
    if (answer == 2) changed = true;
    // Places are taken as the walk meets them: the objects removed behind are already gone.
    if (r && r->positions && r->count < selected) r->positions[r->count++] = static_cast<uint16_t>(p);
  }
  // With nothing changed there is nothing to undo: the record is freed here, since the caller
  // never receives it. The message appears now unless an object already caused it.
  if (!changed) {
    if (!pushed) ErrPush(ERR_ERROR, MSG_POINTS_DELETE);
    ArrFreeIndexed(pres, r);
    return 0;
  }
  ArrRepaint(pres, mode);
  *undoData = r;
  return 1;
}

// Takes away the surviving objects at their recorded places, then puts back the saved copies,
// including those of objects that were deleted whole. The order matters, as reinserting first
// would shift the recorded places.
int DeletePointsUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = PageOf(pres);
  if (r == nullptr || page == nullptr) return 0;
  ArrRemoveAtPositions(page, r->positions, r->count);
  return ArrUndoReinsert(pres, mode, r->copies);
}

// --- 562 Break -------------------------------------------------------------------

int BreakDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  ToPointer(pres);
  // No places are reserved yet, because the number of pieces is not known until the breaks are
  // done; StoreSelectedPositions brings its own array.
  ArrIndexed* r = (mode & 1) ? IndexedWithSelection(pres, page, 0) : nullptr;
  std::vector<OogsObject*> objects;
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) objects.push_back(o);
  bool handled = false;
  for (OogsObject* o : objects) {
    const bool poly = OogsGetType(o) == OOGS_POLY;
    const uint8_t answer = poly ? PolyBreak(o) : 0;
    // A polygon counts as handled whatever it answers, so the points message further down is left
    // for a selection without a single polygon.
    if (poly || answer == 1 || answer == 2) handled = true;
    if (answer == 1) ErrPush(ERR_ERROR, MSG_BREAK_SOME);
  }
  // The places come from the selection as the breaks have left it; BreakUndo selects these same
  // places and removes what stands there before it reinserts the copies.
  StoreSelectedPositions(pres, page, r);
  if (!handled) ErrPush(ERR_ERROR, MSG_POINTS_DELETE);
  ArrRepaint(pres, mode);
  *undoData = r;
  return 1;
}

int BreakUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = PageOf(pres);
  if (r == nullptr || page == nullptr) return 0;
  ArrSelectByPositions(page, r->positions, r->count);
  GPageRemoveObjects(page, GPAGE_SELECTED);
  return ArrUndoReinsert(pres, mode | 2, r->copies);
}

// --- 501 Group -------------------------------------------------------------------

bool IsLooksheetBlock(OogsObject* o) {
  return ObjPropHas(o, PROP_MASTER_TEXT) || ObjPropHas(o, PROP_TEXT_BLOCK) || ObjPropHas(o, PROP_GRAPHIC_BLOCK) ||
         ObjPropHas(o, PROP_GRAPHIC_PLACE) || ObjPropHas(o, PROP_PROMPT);
}

int GroupDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  // Both refusals, for blocks and for a lone object, come before the objects are touched, so
  // returning 0 leaves nothing to take back.
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) {
    if (IsLooksheetBlock(o)) {
      ErrPush(ERR_ERROR, MSG_GROUP_BLOCKS);
      return 0;
    }
  }
  ToPointer(pres);
  if (OogsCountSelected(page->context) < 2) {
    ErrPush(ERR_ERROR, MSG_GROUP_ONE);
    return 0;
  }
  // One place is enough, because the whole selection ends up as a single object. It also means
  // that positions[0] exists whenever there is a record.
  ArrIndexed* r = (mode & 1) ? IndexedWithSelection(pres, page, 1) : nullptr;
  OogsObject* group = GroupCreate(page->context);
  if (group == nullptr) {
    ArrFreeIndexed(pres, r);
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  // The new group goes directly in front of the front-most selected object, so it takes over the
  // drawing order of the front of the selection.
  OogsReorder(group, OogsFirstSelected(page->context), 1);
  OogsHideSelectionMarks(page->context);
  // Deselecting a member shortens the selection, which is what ends this loop. The group itself
  // must not be selected until the loop is over, or it would be picked up as its own member.
  // Working from the back keeps the members in their drawing order.
  while (OogsObject* o = OogsLastSelected(page->context)) {
    OogsDeselect(o);
    ObjPropRemove(o, PROP_GRAPHIC_BLOCK);
    ObjPropRemove(o, PROP_TEXT_BLOCK);
    GroupAddChild(group, o);
  }
  OogsMarkChanged(group, 1);
  OogsSelect(group);
  OogsShowSelectionMarks(page->context);
  if (r) {
    // The place is read after the members have left the page's own order. With places 1 and 4 of
    // six objects grouped, the group first stands at 5 and then drops to 3 as the two behind it
    // go.
    r->positions[0] = static_cast<uint16_t>(ArrPosition(page, group));
    r->count = 1;
  }
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 8);
  ArrRepaint(pres, mode);
  *undoData = r;
  return 1;
}

// The group is removed together with its members, and the members return as saved copies at their
// old places. The place is checked first: if no group stands there, nothing is removed and the
// result is 0.
int GroupUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = PageOf(pres);
  if (r == nullptr || page == nullptr || r->count == 0) return 0;
  OogsObject* group = ArrObjectAt(page, r->positions[0]);
  if (group == nullptr || OogsGetType(group) != OOGS_GROUP) return 0;
  DrawWndDeselect(group);
  GPageRemoveObject(page, group);
  return ArrUndoReinsert(pres, mode, r->copies);
}

// --- 502 Ungroup -----------------------------------------------------------------

struct UngroupRecord {
  void* copies;         // the selection before, when a chart or clipped group is involved
  uint16_t count;
  uint16_t* positions;  // places before the command
  uint16_t* pieces;     // objects that took each one's place
};

int MemberCount(OogsObject* group) {
  int n = 0;
  for (OogsObject* m = GroupLastChild(group); m; m = GroupPrevChild(m)) ++n;
  return n;
}

// Members leave the group from the back, each directly behind the group, selected
// with its handles; the empty group goes.
void UngroupOne(GPage* page, OogsObject* group) {
  OogsHideMarks(group, 1);
  DrawWndDeselect(group);
  // Placing each member directly behind the group, back-most first, keeps their order. Members A,
  // B and C, from back to front, give A G, then A B G, then A B C G. Once the group goes, they
  // fill a run of places starting where it stood, and UngroupUndo relies on that run.
  while (OogsObject* m = GroupLastChild(group)) {
    GroupRemoveChild(group, m);
    OogsReorder(m, group, 2);
    OogsSelect(m);
    OogsMarkChanged(m, 1);
  }
  GPageRemoveObject(page, group);
}

// Counts the objects in the page's own order, group members not included. UngroupDo compares two
// such counts to learn how many pieces one object became.
int ObjectCount(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) ++n;
  return n;
}

bool Clipped(OogsObject* group) {
  RECT clip{};
  return GroupGetClip(group, &clip) == 1;
}

// Also takes a partly filled record, which is how UngroupDo uses it when one of its allocations
// fails; hence the test on each pointer.
void UngroupFree(PresInst* pres, void* undoData) {
  auto* r = static_cast<UngroupRecord*>(undoData);
  if (r == nullptr) return;
  if (r->copies) UndoBufFreeObjects(pres, r->copies);
  if (r->positions) UndoBufFree(pres, r->positions);
  if (r->pieces) UndoBufFree(pres, r->pieces);
  UndoBufFree(pres, r);
}

int UngroupDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  // Groups, charts and metafiles (which the splitter breaks into objects).
  std::vector<OogsObject*> handled;
  bool chart = false, metafile = false, needCopies = false;
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1)) {
    // Tested ahead of the object type, so a metafile is accepted even though it is not a group.
    if (IsMetafile(o)) {
      handled.push_back(o);
      metafile = needCopies = true;
      continue;
    }
    if (OogsGetType(o) != OOGS_GROUP) continue;
    handled.push_back(o);
    if (IsChart(o)) chart = true;
    if (IsChart(o) || Clipped(o)) needCopies = true;
  }
  if (handled.empty()) return 0;
  if (chart || metafile) {
    char caption[80] = "", text[256] = "";
    LoadResStringCopy(APP_STRING_LIST, 66, sizeof caption, caption);
    // When the selection holds both a metafile and a chart, the metafile text is the one shown.
    LoadResStringCopy(APP_STRING_LIST, metafile ? 68 : 67, sizeof text, text);
    // The question comes before anything is altered, so any answer but Yes can simply return.
    if (MessageBox(CmdSeams().frame(), text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  }
  BusyBegin();
  UngroupRecord* r = nullptr;
  const auto n = static_cast<uint16_t>(handled.size());
  if (mode & 1) {
    r = static_cast<UngroupRecord*>(UndoBufAlloc(pres, sizeof(UngroupRecord)));
    if (r) {
      r->positions = static_cast<uint16_t*>(UndoBufAlloc(pres, static_cast<uint16_t>(n * 2)));
      r->pieces = static_cast<uint16_t*>(UndoBufAlloc(pres, static_cast<uint16_t>(n * 2)));
      // A clipped group or a chart cannot be made again from its pieces: keep it whole.
      if (needCopies) r->copies = UndoCopySelection(pres, page);
      // The record is all or nothing. If a needed part is missing it is freed, and the command
      // goes on without undo.
      if (!r->positions || !r->pieces || (needCopies && !r->copies)) {
        UngroupFree(pres, r);
        r = nullptr;
      }
    }
  }
  std::vector<int> before;
  // The places are taken before the first object is split, as every split shifts what stands in
  // front of it. Groups at 1 and 3 with three and two members are recorded as 1 and 3, although
  // the second one's pieces end up at 5 and 6.
  for (OogsObject* o : handled) before.push_back(ArrPosition(page, o));
  for (size_t i = 0; i < handled.size(); ++i) {
    OogsObject* o = handled[i];
    int pieces = 0;
    if (IsMetafile(o) || (IsChart(o) && g_chartExplode != nullptr)) {
      // The splitter or the chart's breaking up puts its objects in o's place.
      const int before = ObjectCount(page);
      OogsHideMarks(o, 1);
      DrawWndDeselect(o);
      if (IsMetafile(o))
        MfUngroup(pres, page, o, 0);
      else
        g_chartExplode(pres, page->context, o);
      // The object itself is gone from the second count, hence the 1. Ten objects that become
      // thirteen after one is split mean 13 - 10 + 1 = 4 pieces.
      pieces = ObjectCount(page) - before + 1;
    } else {
      if (IsChart(o)) ObjPropRemove(o, PROP_CHART);
      // The members are counted first, since UngroupOne leaves no group to count.
      pieces = MemberCount(o);
      UngroupOne(page, o);
    }
    if (r) {
      r->positions[r->count] = static_cast<uint16_t>(before[i]);
      r->pieces[r->count] = static_cast<uint16_t>(pieces);
      ++r->count;
    }
  }
  OogsShowSelectionMarks(page->context);
  BusyEnd();
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 8);
  ArrRepaint(pres, mode);
  *undoData = r;
  return 1;
}

// Works from the back-most entry forward. Once an entry's pieces are one object again, everything
// in front is back at its old place, so the next recorded place is right without correction. In
// the example of groups at 1 and 3, closing up the first three pieces brings the other two from 5
// and 6 to 3 and 4.
int UngroupUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<UngroupRecord*>(undoData);
  GPage* page = PageOf(pres);
  if (r == nullptr || page == nullptr) return 0;
  DrawWndDeselectAll(page->context);
  OogsHideAllMarks(page->context);
  std::vector<OogsObject*> back;
  for (int i = 0; i < r->count; ++i) {
    const uint16_t at = r->positions[i];
    std::vector<OogsObject*> pieces;
    for (int k = 0; k < r->pieces[i]; ++k)
      if (OogsObject* o = ArrObjectAt(page, static_cast<uint16_t>(at + k))) pieces.push_back(o);
    OogsObject* made = nullptr;
    if (r->copies) {
      // The pieces were collected before this loop because every removal shifts the places in
      // front of it.
      for (OogsObject* o : pieces) GPageRemoveObject(page, o);
      // The copies cover the whole former selection, including objects the command passed over, so
      // the one wanted is looked up by its old place.
      if (UndoFindSaved(pres, r->copies, at))
        made = static_cast<OogsObject*>(UndoRestoreNext(pres, r->copies, page, nullptr));
    } else {
      made = GroupCreate(page->context);
      // From the back: each piece becomes the group's front-most member.
      for (OogsObject* o : pieces) GroupAddChild(made, o);
    }
    if (made == nullptr) continue;
    // Whatever stands at the old place now belongs in front of the restored object, so that object
    // is put directly behind it. If the restored object already stands there, no move is needed.
    OogsObject* there = ArrObjectAt(page, at);
    if (there && there != made) OogsReorder(made, there, 2);
    OogsMarkChanged(made, 1);
    back.push_back(made);
  }
  for (OogsObject* o : back) OogsSelect(o);
  ArrLinksUpdate(pres);
  ArrRepaint(pres, mode);
  OogsShowSelectionMarks(page->context);
  return 1;
}

// --- 521-524 Priority --------------------------------------------------------------

constexpr uint16_t CMD_TOP = 521, CMD_BOTTOM = 522, CMD_BACK_ONE = 523, CMD_FORWARD_ONE = 524;

// One unselected object serves as the anchor, and selected ones are placed against it. With A b C
// d E from back to front and b and d selected, the top command gives A C E b d, while one step
// forward gives A C b E d. In both cases b and d keep their order.
int PriorityDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  OogsContext* c = page->context;
  // A page with a single object has no order to change.
  if (OogsFirstObject(c) == OogsLastObject(c)) return 0;
  ToPointer(pres);
  const uint16_t command = args.w2;
  const bool forward = command == CMD_TOP || command == CMD_FORWARD_ONE;
  const bool oneStep = command == CMD_BACK_ONE || command == CMD_FORWARD_ONE;
  ArrIndexed* r = (mode & 1) ? IndexedWithSelection(pres, page, 0) : nullptr;
  // Toward the front the scan runs from the front-most toward the back; toward the
  // back it starts in front of the back-most, which is never passed.
  const int dir = forward ? 0 : 1;
  const int where = forward ? 1 : 2;
  OogsObject* start = forward ? OogsFirstObject(c) : OogsStepObject(OogsLastObject(c), 1);
  OogsObject* anchor = start;
  while (anchor && (OogsIsSelected(anchor) || TextBlockOf(anchor))) anchor = OogsStepObject(anchor, dir);
  if (anchor) {
    for (OogsObject* u = OogsStepObject(anchor, dir); u;) {
      // Read before the reorder, which gives u new neighbours.
      OogsObject* following = OogsStepObject(u, dir);
      // Objects that fill a text block are left where they are, and nothing is placed against one
      // either.
      if (OogsIsSelected(u) && u != anchor && !TextBlockOf(u) && !TextBlockOf(anchor)) {
        OogsReorder(u, anchor, where);
        OogsMarkChanged(u, 1);
      } else if (oneStep) {
        // For a single step the anchor moves along with the scan, so the next selected object
        // passes just one neighbour. For top and bottom it stays put, and all selected objects
        // gather beside it.
        anchor = OogsStepObject(anchor, dir);
        if (anchor == nullptr) break;
      }
      u = following;
    }
  }
  StoreSelectedPositions(pres, page, r);
  GPageObjectsMoved(page, OogsSelectionRoot(c), 0, 8);
  ArrRepaint(pres, mode | 2);
  *undoData = r;
  return 1;
}

// The recorded places are those after the reordering. The moved objects are taken off there, and
// their copies go back to the places they had before.
int IndexedReinsertUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  GPage* page = PageOf(pres);
  if (r == nullptr || page == nullptr) return 0;
  ArrRemoveAtPositions(page, r->positions, r->count);
  return ArrUndoReinsert(pres, mode, r->copies);
}

// --- 541, 542 Flip -----------------------------------------------------------------

int FlipDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  ToPointer(pres);
  if (mode & 1) *undoData = ArrSaveSelection(pres, ARR_KIND_FLIP);
  OogsObject* root = OogsSelectionRoot(page->context);
  RECT box{};
  OogsGetBox(root, &box);
  // The centre is that of the whole selection, so objects lying to the sides of it trade places
  // instead of each turning over on its own spot. The shift rounds down: left 100 and right 301
  // give 401 >> 1 = 200.
  const POINT centre{static_cast<int16_t>(static_cast<int16_t>(box.left + box.right) >> 1),
                     static_cast<int16_t>(static_cast<int16_t>(box.top + box.bottom) >> 1)};
  const bool leftToRight = args.w2 == 541 && args.w1 == 0;
  OogsHideSelectionMarks(page->context);
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1))
    OogsFlipObject(o, centre, leftToRight ? 1 : 0);
  GPageObjectsMoved(page, root, 0, 5);
  ArrRepaint(pres, 2);
  OogsShowSelectionMarks(page->context);
  return 1;
}

// --- 504 Rotate --------------------------------------------------------------------

int RotateDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr) return 0;
  // Nothing is turned here. The command selects the rotate tool and prepares the undo record while
  // the objects are still unturned.
  ToolboxSelectTool(pres, TOOL_ROTATE, 1);
  if (mode & 1) *undoData = ArrMakeReshape(pres, ARR_KIND_ROTATE);
  if (OogsCountSelected(page->context) == 1) TBlkMarkSelectedGraphic(page, 1);
  return 1;
}

// --- 146 Replicate -------------------------------------------------------------------

struct ReplicateRecord {
  uint16_t firstCopy;  // the number of objects before the copies
  void* copies;        // the sources, kind 2
};

// The step scaled by the stretch the previous copy received; a copy stretched
// from a zero extent (a straight vertical or horizontal line) keeps its step.
int16_t ScaledStep(int16_t step, int32_t low, int32_t high, int32_t last) {
  if (high == low) return step;
  // With low 0, high 100 and last 150 the stretch is 1.5, and a step of 20 becomes 30.
  return static_cast<int16_t>(std::trunc(double(last - low) / double(high - low) * step + 0.5));
}

int ReplicateDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  GPage* page = SelectionPage(pres);
  if (page == nullptr || pres->replicate == nullptr) return 0;
  ToPointer(pres);
  OogsContext* c = page->context;
  OogsObject* front = OogsFirstObject(c);
  ReplicateRecord* rec = nullptr;
  if (mode & 1) {
    rec = static_cast<ReplicateRecord*>(UndoBufAlloc(pres, sizeof(ReplicateRecord)));
    if (rec) {
      // The front-most place plus one equals the number of objects: with five on the page the
      // front one is at 4, so the first copy lands at 5.
      rec->firstCopy = static_cast<uint16_t>(ArrPosition(page, front) + 1);
      rec->copies = ArrSaveSelection(pres, ARR_KIND_MOVE);
      if (rec->copies == nullptr) {
        UndoBufFree(pres, rec);
        rec = nullptr;
      }
    }
  }
  ReplicateState* r = pres->replicate;
  // The remembered step, stretch and angle belong to one page. On another page the state starts
  // afresh from the present selection.
  if (r->page != page) {
    PresResetReplicate(pres, OogsSelectionRoot(c));
    r->page = page;
  }
  OogsLong snap = 0;
  // Grid snapping is off while the copies are moved, so that it cannot alter the remembered step.
  // It is switched on again near the end, so a return added in between must restore it as well.
  if (pres->view) {
    OogsGetViewAttr(pres->view, VA_GRIDSNAP, &snap);
    OogsSetViewAttr(pres->view, VA_GRIDSNAP, 0);
  }
  OogsHideSelectionMarks(c);
  // The sources are listed before the first copy is made, because the next loop moves the
  // selection from each source to its copy. The walk stops at the object that was front-most at
  // the start.
  std::vector<OogsObject*> sources;
  for (OogsObject* o = OogsLastObject(c); o; o = OogsStepObject(o, 1)) {
    if (OogsIsSelected(o)) sources.push_back(o);
    if (o == front) break;
  }
  for (OogsObject* o : sources) {
    OogsObject* copy = GPageCopyObject(page, page, o);
    OogsDeselect(o);
    if (copy == nullptr) continue;
    // A copy of a block's filler is a free object of its own.
    if (TextBlockOf(o)) copy = TBlkAdoptCopy(page, o, copy, 0);
    if (copy == nullptr) continue;
    ObjPropRemove(copy, PROP_GRAPHIC_BLOCK);
    OogsSelect(copy);
  }
  // The box is the one before the stretch, and lastRight and lastBottom are its stretched corner.
  // Unequal values mean there was a stretch, and the step has to grow or shrink with it. This must
  // come before the box is moved by the new step.
  if (r->lastRight != r->box.right) r->stepX = ScaledStep(r->stepX, r->box.left, r->box.right, r->lastRight);
  if (r->lastBottom != r->box.bottom) r->stepY = ScaledStep(r->stepY, r->box.top, r->box.bottom, r->lastBottom);
  OogsObject* root = OogsSelectionRoot(c);
  for (OogsObject* o = OogsLastSelected(c); o; o = OogsStepSelected(o, 1)) OogsMoveObject(o, r->stepX, r->stepY);
  // Box and stretched corner move by the same step, so their ratio survives for the next run. Left
  // 0, right 100, lastRight 150 and step 20 become 30, 130 and 180 with step 30; next time the
  // step is 45.
  r->box.left += r->stepX;
  r->box.right += r->stepX;
  r->lastRight = static_cast<int16_t>(r->lastRight + r->stepX);
  r->box.top += r->stepY;
  r->box.bottom += r->stepY;
  r->lastBottom = static_cast<int16_t>(r->lastBottom + r->stepY);
  if (r->lastRight != r->box.right || r->lastBottom != r->box.bottom) {
    // The first two points span the box before the stretch, and the third is where its second
    // corner ends up.
    const POINT three[3] = {{static_cast<int16_t>(r->box.left), static_cast<int16_t>(r->box.top)},
                            {static_cast<int16_t>(r->box.right), static_cast<int16_t>(r->box.bottom)},
                            {r->lastRight, r->lastBottom}};
    for (OogsObject* o = OogsLastSelected(c); o; o = OogsStepSelected(o, 1)) OogsSendTransform(o, three);
  }
  if (r->angle != 0.0) {
    // Read after the move and stretch, so the copies turn about the centre of where they now are.
    RECT box{};
    OogsGetBox(root, &box);
    r->centreX = static_cast<int16_t>((box.right - box.left) / 2 + box.left);
    // The midpoint is counted up from bottom, which is taken as the lower value: top 300 and
    // bottom 100 give 200.
    r->centreY = static_cast<int16_t>(std::abs(box.top - box.bottom) / 2 + box.bottom);
    const POINT centre{r->centreX, r->centreY};
    for (OogsObject* o = OogsLastSelected(c); o; o = OogsStepSelected(o, 1)) OogsRotateByAngle(o, centre, r->angle);
  }
  ArrRepaint(pres, 2);
  GPageObjectsMoved(page, root, 0, 3);
  OogsShowSelectionMarks(c);
  // The grid setting of the presentation decides, if there is one; otherwise the value saved above
  // comes back.
  if (pres->view) OogsSetViewAttr(pres->view, VA_GRIDSNAP, pres->unitsGrid ? pres->unitsGrid->snapToGrid : snap);
  CmdSeams().statusShowSelection(pres);
  ArrLinksUpdate(pres);
  *undoData = rec;
  return 1;
}

int ReplicateUndo(PresInst* pres, int mode, void* undoData) {
  auto* rec = static_cast<ReplicateRecord*>(undoData);
  GPage* page = PageOf(pres);
  if (rec == nullptr || page == nullptr) return 0;
  // Removing an object lets the one in front slide into the same place, so the place stays fixed
  // until nothing stands there. This relies on the copies being in front of all the older objects.
  while (OogsObject* o = ArrObjectAt(page, rec->firstCopy)) {
    DrawWndDeselect(o);
    GPageRemoveObject(page, o);
  }
  return ArrUndoSwapBack(pres, mode, rec->copies);
}

void ReplicateFree(PresInst* pres, void* undoData) {
  auto* rec = static_cast<ReplicateRecord*>(undoData);
  if (rec == nullptr) return;
  // The copies need no test, because ReplicateDo drops the record when it cannot save them.
  UndoBufFreeObjects(pres, rec->copies);
  UndoBufFree(pres, rec);
}

}  // namespace

void ArrSetPointsMode(PresInst* pres, int state) {
  if (pres == nullptr) return;
  const int now = pres->pointsMode & 1;
  // A request for the state already in force ends here without any repainting. A negative state
  // passes on and toggles.
  if (state >= 0 && (state ? 1 : 0) == now) return;
  // The mode belongs to the presentation; the menu's check mark follows it.
  const int on = state < 0 ? !now : (state ? 1 : 0);
  MenuGraySetItem(pres, CMD_POINTS_MODE, MENUGRAY_KIND_CHECK, on);
  // The whole field is replaced, so an armed Add Point is cancelled along with any change of mode.
  pres->pointsMode = static_cast<uint16_t>(on);
  if (OogsContext* c = pres->currentContext) {
    // The marks come off before the view attribute changes and go back afterwards, so they are
    // drawn anew under the new mode. Polygons are invalidated whether selected or not.
    OogsHideSelectionMarks(c);
    if (pres->view) OogsSetViewAttr(pres->view, VA_POINTEDIT, on);
    for (OogsObject* o = OogsLastObject(c); o; o = OogsStepObject(o, 1))
      if (OogsGetType(o) == OOGS_POLY) OogsInvalidateObject(c, o);
    OogsShowSelectionMarks(c);
  } else if (pres->view) {
    OogsSetViewAttr(pres->view, VA_POINTEDIT, on);
  }
  if (pres->view && !on) OogsSetViewAttr(pres->view, VA_ATTR41, 0);
  if (pres->hwndPres) {
    if (on)
      ModeIndPush(pres->hwndPres, IND_EDIT_POINTS, 0);
    else
      ModeIndRemove(pres->hwndPres, IND_EDIT_POINTS);
    ModeIndPaint(pres->hwndPres);
  }
  ToolboxSetCursor(pres, pres->currentTool, nullptr);
}

void ArrRegisterAlignAndConvert();

void ArrSetChartExplode(ArrChartExplodeProc explode) { g_chartExplode = explode; }

// Undo data travels as an untyped pointer, so the three handlers of a command must agree on its
// layout. ArrFreeIndexed goes with the commands that keep an ArrIndexed, while Ungroup and
// Replicate have records and free routines of their own.
void ArrRegisterCommands() {
  ArrRegisterMouseEdits();
  CmdSeamRegister(1300, ClearDo, ClearUndo, nullptr);
  CmdSeamRegister(561, AddPointDo, nullptr, nullptr);
  CmdSeamRegister(207, DeletePointsDo, DeletePointsUndo, ArrFreeIndexed);
  CmdSeamRegister(504, RotateDo, nullptr, nullptr);
  CmdSeamRegister(541, FlipDo, nullptr, nullptr);
  CmdSeamRegister(542, FlipDo, nullptr, nullptr);
  CmdSeamRegister(CMD_POINTS_MODE, PointsModeDo, PointsModeUndo, nullptr);
  CmdSeamRegister(146, ReplicateDo, ReplicateUndo, ReplicateFree);
  CmdSeamRegister(501, GroupDo, GroupUndo, ArrFreeIndexed);
  CmdSeamRegister(502, UngroupDo, UngroupUndo, UngroupFree);
  CmdSeamRegister(521, PriorityDo, IndexedReinsertUndo, ArrFreeIndexed);
  CmdSeamRegister(562, BreakDo, BreakUndo, ArrFreeIndexed);
  ArrRegisterAlignAndConvert();
}
