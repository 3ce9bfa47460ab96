// The undo records of the page view's mouse edits: an object added (1281), a
// stretch or point drag about to begin (1285, 1318), a completed move (1286) and
// a drop into a placeholder block (1319); and the shared undo of saved copies.
#include <cstring>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "links/tlm_pres.h"
#include "edit/attrtab.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"

namespace {

constexpr int kUndoHeap = 2;

int ObjectIndex(GPage* page, OogsObject* object) {
  int i = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1), ++i)
    if (o == object) return i;
  return -1;
}

OogsObject* ObjectAt(GPage* page, int position) {
  int i = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1), ++i)
    if (i == position) return o;
  return nullptr;
}

void Repaint(PresInst* pres, int mode) {
  if (!(mode & 2) || pres->currentContext == nullptr) return;
  OogsInvalidateObject(pres->currentContext, nullptr);
  if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
}

GPage* UndoPageOf(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u ? u->undoPage : nullptr;
}

struct AddedRecord {
  uint16_t position;
};

struct MoveRecord {
  uint16_t count;
  uint16_t* positions;
  int16_t dx, dy;
  ReplicateState replicate;
};

// Copies of the selected objects, kept on the hidden undo page, and where they stood.
struct ReshapeRecord {
  uint16_t count;
  uint16_t* positions;
  OogsObject** copies;
  ReplicateState replicate;
};

int AddedDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  auto* object = static_cast<OogsObject*>(args.object);
  if (pres == nullptr || pres->currentPage == nullptr || object == nullptr) return 0;
  if (!(mode & 1)) return 1;
  const int at = ObjectIndex(pres->currentPage, object);
  if (at < 0) return 0;
  auto* r = static_cast<AddedRecord*>(PresHeapAllocZero(pres, kUndoHeap, sizeof(AddedRecord)));
  if (r == nullptr) return 0;
  r->position = static_cast<uint16_t>(at);
  *undoData = r;
  return 1;
}

int AddedUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<AddedRecord*>(undoData);
  if (pres == nullptr || r == nullptr || pres->currentPage == nullptr) return 0;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  OogsObject* o = ObjectAt(pres->currentPage, r->position);
  if (o == nullptr || o == pres->currentPage->background) return 0;
  DrawWndDeselect(o);
  ObjPropRemoveAll(o);
  GPageRemoveObject(pres->currentPage, o);
  Repaint(pres, mode);
  return 1;
}

void PlainFree(PresInst*, void* undoData) {
  if (undoData) PresHeapFree(undoData);
}

uint16_t* SelectedPositions(PresInst* pres, GPage* page, uint16_t* count) {
  const int n = OogsCountSelected(page->context);
  *count = 0;
  if (n <= 0) return nullptr;
  auto* p = static_cast<uint16_t*>(PresHeapAllocZero(pres, kUndoHeap, static_cast<uint16_t>(n * 2)));
  if (p == nullptr) return nullptr;
  int i = 0, k = 0;
  for (OogsObject* o = OogsLastObject(page->context); o && k < n; o = OogsStepObject(o, 1), ++i)
    if (OogsIsSelected(o)) p[k++] = static_cast<uint16_t>(i);
  *count = static_cast<uint16_t>(k);
  return p;
}

int MoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (!(mode & 1)) return 1;
  auto* r = static_cast<MoveRecord*>(PresHeapAllocZero(pres, kUndoHeap, sizeof(MoveRecord)));
  if (r == nullptr) return 0;
  r->positions = SelectedPositions(pres, pres->currentPage, &r->count);
  r->dx = static_cast<int16_t>(args.w1);
  r->dy = static_cast<int16_t>(args.w2);
  if (pres->replicate) r->replicate = *pres->replicate;
  *undoData = r;
  return 1;
}

int MoveUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<MoveRecord*>(undoData);
  if (pres == nullptr || r == nullptr || pres->currentPage == nullptr) return 0;
  GPage* page = pres->currentPage;
  DrawWndDeselectAll(page->context);
  for (int i = 0; i < r->count; ++i)
    if (OogsObject* o = ObjectAt(page, r->positions[i])) {
      OogsSelect(o);
      OogsMoveObject(o, static_cast<int16_t>(-r->dx), static_cast<int16_t>(-r->dy));
    }
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 1);
  Repaint(pres, mode);
  OogsShowSelectionMarks(page->context);
  if (pres->replicate) *pres->replicate = r->replicate;
  return 1;
}

void MoveFree(PresInst*, void* undoData) {
  auto* r = static_cast<MoveRecord*>(undoData);
  if (r == nullptr) return;
  if (r->positions) PresHeapFree(r->positions);
  PresHeapFree(r);
}

void FreeCopies(ReshapeRecord* r) {
  for (int i = 0; i < r->count; ++i)
    if (r->copies && r->copies[i]) OogsDeleteObject(r->copies[i]);
  if (r->copies) PresHeapFree(r->copies);
  if (r->positions) PresHeapFree(r->positions);
}

int ReshapeDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (!(mode & 1)) return 1;
  GPage* undoPage = UndoPageOf(pres);
  if (undoPage == nullptr) return 1;  // no copies: nothing to undo with
  auto* r = static_cast<ReshapeRecord*>(PresHeapAllocZero(pres, kUndoHeap, sizeof(ReshapeRecord)));
  if (r == nullptr) return 1;
  r->positions = SelectedPositions(pres, pres->currentPage, &r->count);
  if (r->count > 0)
    r->copies = static_cast<OogsObject**>(
        PresHeapAllocZero(pres, kUndoHeap, static_cast<uint16_t>(r->count * sizeof(OogsObject*))));
  bool ok = r->count == 0 || (r->positions && r->copies);
  for (int i = 0; ok && i < r->count; ++i) {
    OogsObject* o = ObjectAt(pres->currentPage, r->positions[i]);
    r->copies[i] = o ? OogsCopyObject(undoPage->context, o) : nullptr;
    ok = r->copies[i] != nullptr;
  }
  if (!ok) {
    FreeCopies(r);
    PresHeapFree(r);
    return 1;
  }
  if (pres->replicate) r->replicate = *pres->replicate;
  *undoData = r;
  return 1;
}

int ReshapeUndo(PresInst* pres, int mode, void* undoData) {
  auto* r = static_cast<ReshapeRecord*>(undoData);
  if (pres == nullptr || r == nullptr || pres->currentPage == nullptr) return 0;
  GPage* page = pres->currentPage;
  DrawWndDeselectAll(page->context);
  for (int i = 0; i < r->count; ++i) {
    OogsObject* now = ObjectAt(page, r->positions[i]);
    if (now == nullptr || r->copies[i] == nullptr) continue;
    OogsObject* back = OogsCopyObject(page->context, r->copies[i]);
    if (back == nullptr) continue;
    OogsReorder(back, now, 1);
    ObjPropMove(now, back);
    if (now == page->background) page->background = back;
    OogsDeleteObject(now);
    OogsSelect(back);
  }
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 2);
  Repaint(pres, mode);
  OogsShowSelectionMarks(page->context);
  if (pres->replicate) *pres->replicate = r->replicate;
  return 1;
}

void ReshapeFree(PresInst*, void* undoData) {
  auto* r = static_cast<ReshapeRecord*>(undoData);
  if (r == nullptr) return;
  FreeCopies(r);
  PresHeapFree(r);
}

// Saved copies swapped back in place of the objects now at their positions; the
// restored objects come back selected.
int UndoRestoreCopies(PresInst* pres, int mode, void* undoData) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  GPage* page = pres->currentPage;
  DrawWndDeselectAll(page->context);
  OogsHideAllMarks(page->context);
  UndoBufRewind(undoData);
  bool blocks = false;
  uint16_t position = 0;
  while (OogsObject* o = static_cast<OogsObject*>(UndoRestoreNextBlock(pres, page, undoData, &position))) {
    OogsSelect(o);
    if (ObjPropGet(o, PROP_GRAPHIC_BLOCK) || ObjPropGet(o, PROP_TEXT_BLOCK)) blocks = true;
  }
  if (blocks) TBlkMarkDependents(page);
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 10);
  Repaint(pres, mode);
  if (pres->hwndPres) {
    TlmSetOwnerActive(pres->hwndPres, 1);
    TlmUpdateOwner(pres->hwndPres);
  }
  OogsShowSelectionMarks(page->context);
  return 1;
}

void FreeCopiesBuffer(PresInst* pres, void* undoData) { UndoBufFreeObjects(pres, undoData); }

// The selection is about to drop into a placeholder block: it is saved where the
// drag began, so that undo puts it back there.
int DropDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (mode & 1) *undoData = UndoCopySelection(pres, pres->currentPage);
  return 1;
}

}  // namespace

// Registered with the command table by the editing join.
void ArrRegisterMouseEdits() {
  CmdSeamRegister(CMD_OBJECT_ADDED, AddedDo, AddedUndo, PlainFree);
  CmdSeamRegister(CMD_MOVED, MoveDo, MoveUndo, MoveFree);
  CmdSeamRegister(CMD_STRETCH, ReshapeDo, ReshapeUndo, ReshapeFree);
  CmdSeamRegister(CMD_POINT_DRAG, ReshapeDo, ReshapeUndo, ReshapeFree);
  CmdSeamRegister(CMD_DROP, DropDo, nullptr, nullptr);
  CmdSeamRegister(SEAM_ARR_UNDO, nullptr, UndoRestoreCopies, FreeCopiesBuffer);
}
