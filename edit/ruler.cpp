// The text ruler's edit hooks: what starting and ending text editing in the page
// view records for undo.
#include "edit/ruler.h"

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/subsys.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"
#include "pres/ttextblk.h"

namespace {

// With undo recorded, the selection (the text about to be edited) is saved.
int TRTextEditDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  if (mode & 1) *undoData = UndoCopySelection(pres, pres->currentPage);
  return 1;
}

int TRTextEditUndo(PresInst* pres, int mode, void* undoData) { return ArrUndoRestore(pres, mode, undoData); }

}  // namespace

void TRJoinApp(AppSubsystemHooks* hooks) { hooks->trRegisterClass = TRRegisterClass; }

int TRRegisterClass(HINSTANCE) { return 1; }

void TRBeginTextEdit(PresInst* pres, HWND, OogsObject* object) {
  if (pres == nullptr) return;
  pres->textEditObject = object;
  PresSetTextEditMode(pres, 1);
  if (pres->currentPage && object) TBlkClearPrompt(pres->currentPage, object);
  TRDestroy(pres);
  CmdArgs args;
  args.object = object;
  CmdExecuteWith(pres, CMD_TEXT_EDIT, args);
}

void TREndTextEdit(PresInst* pres) {
  if (pres == nullptr) return;
  PresSetTextEditMode(pres, 0);
  auto* object = static_cast<OogsObject*>(pres->textEditObject);
  if (object && TextObjIsModified(object)) {
    if (pres->currentPage) PageBmpDrop(pres->currentPage);
  } else {
    UndoDropCommand(pres, CMD_TEXT_EDIT);
  }
  TRDestroy(pres);
  pres->textEditObject = nullptr;
}

void TRUpdate(PresInst* pres, int, int) {
  // Only a ruler window follows the edited text.
  if (pres == nullptr || pres->hwndRuler == 0) return;
}

void TRDestroy(PresInst* pres) {
  if (pres == nullptr || pres->hwndRuler == 0) return;
  DestroyWindow(pres->hwndRuler);
  pres->hwndRuler = 0;
}

void TRRegister() {
  CmdSeamRegister(CMD_TEXT_EDIT, TRTextEditDo, TRTextEditUndo, nullptr);
}
