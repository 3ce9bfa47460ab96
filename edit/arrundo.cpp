// Positions of objects in a page's back-to-front walk, saved copies put back at
// their positions (swapped in, or inserted), and the undo records of the page
// view's mouse edits: an object added (1281), a stretch or point drag about to
// begin (1285, 1318), a completed move (1286) and a drop into a placeholder
// block (1319).
#include <cstring>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "edit/arrange.h"
#include "edit/arrint.h"
#include "links/tlm_pres.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"

// Identifies objects by their place in a page's walk rather than by pointer, so that undo records
// stay usable after objects have been replaced by saved copies. With mode bit 1 set, the Do
// handlers store a position, a displacement with the selected positions, or copies of the
// selection. The undo handlers look the objects up again, move, remove or restore them, then
// repaint. Records come from the undo buffer, and the free handlers release inner blocks before
// the record itself. Positions hold good only while the page has the order it had when they were
// taken.
uint16_t ArrObjectIndex(GPage* page, OogsObject* object) {
  const int at = ArrPosition(page, object);
  return static_cast<uint16_t>(at < 0 ? 0 : at);
}

// Position 0 is the first object the walk yields. A position past the end gives null, which
// callers test because the page may hold fewer objects than when the position was saved.
OogsObject* ArrObjectAt(GPage* page, uint16_t position) {
  if (page == nullptr || page->context == nullptr) return nullptr;
  int i = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1), ++i)
    if (i == position) return o;
  return nullptr;
}

int ArrObjectCount(OogsContext* context) {
  int n = 0;
  for (OogsObject* o = context ? OogsLastObject(context) : nullptr; o; o = OogsStepObject(o, 1)) ++n;
  return n;
}

int ArrPosition(GPage* page, OogsObject* object) {
  if (page == nullptr || page->context == nullptr || object == nullptr) return -1;
  int i = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1), ++i)
    if (o == object) return i;
  return -1;
}

void ArrRepaint(PresInst* pres, int mode) {
  // The value 2 in mode asks for the repaint; without it nothing happens. UpdateWindow makes the
  // window paint at once instead of waiting for its next turn in the message queue.
  if (!(mode & 2) || pres->currentContext == nullptr) return;
  OogsInvalidateObject(pres->currentContext, nullptr);
  if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
}

void ArrLinksUpdate(PresInst* pres) {
  if (pres->hwndPres == 0) return;
  TlmSetOwnerActive(pres->hwndPres, 1);
  TlmUpdateOwner(pres->hwndPres);
}

// One walk collects the places, so the list comes out ascending, which ArrSelectByPositions and
// ArrRemoveAtPositions rely on. With the second and fifth of five objects selected it holds {1, 4}
// and count is 2. A null result goes with count 0; otherwise the caller owns the list and gives it
// back with UndoBufFree.
uint16_t* ArrSelectedPositions(PresInst* pres, GPage* page, uint16_t* count) {
  *count = 0;
  const int n = OogsCountSelected(page->context);
  if (n <= 0) return nullptr;
  auto* p = static_cast<uint16_t*>(UndoBufAlloc(pres, static_cast<uint16_t>(n * 2)));
  if (p == nullptr) return nullptr;
  int i = 0, k = 0;
  for (OogsObject* o = OogsLastObject(page->context); o && k < n; o = OogsStepObject(o, 1), ++i)
    if (OogsIsSelected(o)) p[k++] = static_cast<uint16_t>(i);
  *count = static_cast<uint16_t>(k);
  return p;
}

// The positions must be ascending: the walk and the list advance side by side, and an entry lower
// than the current place is skipped for good. With {4, 1} the 4 would be selected and the 1
// missed.
void ArrSelectByPositions(GPage* page, const uint16_t* positions, uint16_t count) {
  DrawWndDeselectAll(page->context);
  // Look every object up first: selecting changes nothing of the order, but the
  // walk is done once.
  int i = 0, k = 0;
  for (OogsObject* o = OogsLastObject(page->context); o && k < count; o = OogsStepObject(o, 1), ++i) {
    while (k < count && positions[k] < i) ++k;
    if (k < count && positions[k] == i) OogsSelect(o);
  }
}

void ArrRemoveAtPositions(GPage* page, const uint16_t* positions, uint16_t count) {
  // Going down keeps the remaining positions valid, as a removal shifts the objects after it: for
  // {1, 4}, removing 1 first would leave the old 4 at 3. The page background is passed over.
  for (int k = count - 1; k >= 0; --k)
    if (OogsObject* o = ArrObjectAt(page, positions[k]))
      if (o != page->background) GPageRemoveObject(page, o);
}

void* ArrSaveSelection(PresInst* pres, uint32_t kind) {
  if (pres == nullptr || pres->currentPage == nullptr) return nullptr;
  return UndoCopyObjects(pres, pres->currentPage, kind);
}

void ArrFreeIndexed(PresInst* pres, void* undoData) {
  auto* r = static_cast<ArrIndexed*>(undoData);
  if (r == nullptr) return;
  if (r->copies) UndoBufFreeObjects(pres, r->copies);
  if (r->positions) UndoBufFree(pres, r->positions);
  UndoBufFree(pres, r);
}

namespace {

// Saved copies swapped back in place of the objects now at their positions; the
// restored objects come back selected.
int UndoRestoreCopies(PresInst* pres, int mode, void* undoData) {
  if (pres == nullptr || pres->currentPage == nullptr || undoData == nullptr) return 0;
  GPage* page = pres->currentPage;
  // Clearing the old selection first means that the selection afterwards is just the restored
  // objects, which is what GPageObjectsMoved is then given.
  DrawWndDeselectAll(page->context);
  OogsHideAllMarks(page->context);
  // The copies are read in sequence, so reading has to start from the front even if the buffer was
  // read before.
  UndoBufRewind(undoData);
  bool blocks = false;
  uint16_t position = 0;
  while (auto* o = static_cast<OogsObject*>(UndoRestoreNextBlock(pres, page, undoData, &position))) {
    OogsSelect(o);
    if (ObjPropGet(o, PROP_GRAPHIC_BLOCK) || ObjPropGet(o, PROP_TEXT_BLOCK)) blocks = true;
  }
  // Done once after the loop, when the copies are back on the page.
  if (blocks) TBlkMarkDependents(page);
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 10);
  ArrRepaint(pres, mode);
  ArrLinksUpdate(pres);
  OogsShowSelectionMarks(page->context);
  return 1;
}

void FreeCopiesBuffer(PresInst* pres, void* undoData) { UndoBufFreeObjects(pres, undoData); }

// --- 1281: an object was added ---------------------------------------------

struct AddedRecord {
  // A place rather than a pointer, since undoing a later command can swap the object for a saved
  // copy.
  uint16_t position;
};

// The object is already on the page when this runs; the handler notes where it stands. An object
// that is not found fails the command, while a call without mode bit 1 succeeds and records
// nothing.
int AddedDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  auto* object = static_cast<OogsObject*>(args.object);
  if (pres == nullptr || pres->currentPage == nullptr || object == nullptr) return 0;
  if (!(mode & 1)) return 1;
  const int at = ArrPosition(pres->currentPage, object);
  if (at < 0) return 0;
  auto* r = static_cast<AddedRecord*>(UndoBufAlloc(pres, sizeof(AddedRecord)));
  if (r == nullptr) return 1;
  r->position = static_cast<uint16_t>(at);
  *undoData = r;
  return 1;
}

int AddedUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<AddedRecord*>(undoData);
  if (pres == nullptr || r == nullptr || pres->currentPage == nullptr) return 0;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  OogsObject* o = ArrObjectAt(pres->currentPage, r->position);
  // The background is not removed, and a missing object ends the undo before anything on the page
  // has changed.
  if (o == nullptr || o == pres->currentPage->background) return 0;
  DrawWndDeselect(o);
  GPageRemoveObject(pres->currentPage, o);
  ArrRepaint(pres, mode);
  return 1;
}

void PlainFree(PresInst* pres, void* undoData) { UndoBufFree(pres, undoData); }

// --- 1286: the selection was moved --------------------------------------------

struct MoveRecord {
  uint16_t count;
  uint16_t* positions;
  // The displacement of the completed move; undo applies it with both signs turned.
  int16_t dx, dy;
  ReplicateState replicate;
};

int MoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (!(mode & 1)) return 1;
  auto* r = static_cast<MoveRecord*>(UndoBufAlloc(pres, sizeof(MoveRecord)));
  if (r == nullptr) return 1;
  r->positions = ArrSelectedPositions(pres, pres->currentPage, &r->count);
  r->dx = static_cast<int16_t>(args.w1);
  r->dy = static_cast<int16_t>(args.w2);
  if (pres->replicate) r->replicate = *pres->replicate;
  *undoData = r;
  return 1;
}

// Selects the recorded objects again, whatever is selected now, and shifts them back: a move by
// (30, -12) is undone by (-30, 12).
int MoveUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<MoveRecord*>(undoData);
  if (pres == nullptr || r == nullptr || pres->currentPage == nullptr) return 0;
  GPage* page = pres->currentPage;
  if (r->positions) ArrSelectByPositions(page, r->positions, r->count);
  for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1))
    OogsMoveObject(o, static_cast<int16_t>(-r->dx), static_cast<int16_t>(-r->dy));
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 1);
  ArrRepaint(pres, mode);
  OogsShowSelectionMarks(page->context);
  if (pres->replicate) *pres->replicate = r->replicate;
  return 1;
}

void MoveFree(PresInst* pres, void* undoData) {
  auto* r = static_cast<MoveRecord*>(undoData);
  if (r == nullptr) return;
  if (r->positions) UndoBufFree(pres, r->positions);
  UndoBufFree(pres, r);
}

// --- 1285, 1318: a stretch or a point drag begins ------------------------------

int ReshapeDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  // A stretch or point drag cannot be reversed by a displacement, so whole copies are taken here,
  // before the selection changes.
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (mode & 1) *undoData = ArrMakeReshape(pres, ARR_KIND_MOVE);
  return 1;
}

// The selection is about to drop into a placeholder block: it is saved where the
// drag began, so that undo puts it back there.
int DropDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (mode & 1) *undoData = UndoCopySelection(pres, pres->currentPage);
  return 1;
}

}  // namespace

// Gives either a complete record or null: when the copies cannot be made the record is released at
// once, so ArrReshapeFree can count on copies being set.
ArrReshape* ArrMakeReshape(PresInst* pres, uint32_t kind) {
  auto* r = static_cast<ArrReshape*>(UndoBufAlloc(pres, sizeof(ArrReshape)));
  if (r == nullptr) return nullptr;
  r->copies = ArrSaveSelection(pres, kind);
  if (r->copies == nullptr) {
    UndoBufFree(pres, r);
    return nullptr;
  }
  if (pres->replicate) r->replicate = *pres->replicate;
  return r;
}

int ArrReshapeUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ArrReshape*>(undoData);
  if (pres == nullptr || r == nullptr) return 0;
  const int ok = UndoRestoreCopies(pres, mode, r->copies);
  if (pres->replicate) *pres->replicate = r->replicate;
  return ok;
}

void ArrReshapeFree(PresInst* pres, void* undoData) {
  auto* r = static_cast<ArrReshape*>(undoData);
  if (r == nullptr) return;
  // The copies go first, because the pointer to them lives in the record.
  UndoBufFreeObjects(pres, r->copies);
  UndoBufFree(pres, r);
}

// For objects that are no longer on the page: the copies are added again, where UndoRestoreCopies
// swaps them for objects still present.
int ArrUndoReinsert(PresInst* pres, int mode, void* copies) {
  if (pres == nullptr || pres->currentPage == nullptr || copies == nullptr) return 0;
  GPage* page = pres->currentPage;
  DrawWndDeselectAll(page->context);
  OogsHideAllMarks(page->context);
  UndoBufRewind(copies);
  bool blocks = false;
  uint16_t position = 0;
  // The copies were saved back to front, so each lands on its place once the
  // ones behind it are back.
  while (auto* o = static_cast<OogsObject*>(UndoRestoreNext(pres, copies, page, &position))) {
    // The restored copy need not come in at its old place. The object standing there now is looked
    // up and the copy is reordered against it; if there is none, or it is the copy itself, no move
    // is needed.
    OogsObject* there = ArrObjectAt(page, position);
    if (there && there != o) OogsReorder(o, there, 2);
    CmdSeams().applyBlockTags(page, o);
    OogsSelect(o);
    if (ObjPropGet(o, PROP_GRAPHIC_BLOCK) || ObjPropGet(o, PROP_TEXT_BLOCK)) blocks = true;
  }
  if (blocks) TBlkMarkDependents(page);
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 8);
  ArrRepaint(pres, mode);
  ArrLinksUpdate(pres);
  OogsShowSelectionMarks(page->context);
  return 1;
}

int ArrUndoSwapBack(PresInst* pres, int mode, void* copies) { return UndoRestoreCopies(pres, mode, copies); }

// Registered with the command table by the editing join.
void ArrRegisterMouseEdits() {
  CmdSeamRegister(CMD_OBJECT_ADDED, AddedDo, AddedUndo, PlainFree);
  CmdSeamRegister(CMD_MOVED, MoveDo, MoveUndo, MoveFree);
  // Stretch and point drag share their handlers, as both save whole copies and swap them back.
  CmdSeamRegister(CMD_STRETCH, ReshapeDo, ArrReshapeUndo, ArrReshapeFree);
  CmdSeamRegister(CMD_POINT_DRAG, ReshapeDo, ArrReshapeUndo, ArrReshapeFree);
  CmdSeamRegister(CMD_DROP, DropDo, nullptr, nullptr);
  // The undo data here is a bare buffer of copies, so it is released by FreeCopiesBuffer and not
  // by ArrReshapeFree, which expects an ArrReshape.
  CmdSeamRegister(SEAM_ARR_UNDO, nullptr, UndoRestoreCopies, FreeCopiesBuffer);
}
