/*
 * Connects the command code to the subsystems through two replaceable sets of functions.
 * CmdSeamInstall fills a hook table in which unset entries get harmless defaults, so callers of
 * CmdSeams need no null checks. CmdSeamRegister stores do-, undo- and free-handlers by command
 * number, and CmdSeamDo, CmdSeamUndo and CmdSeamFree look them up at each call, so registration
 * may come late. Both sets live in one static state, shared by all presentations.
 */
#include "app/cmd_seams.h"

#include <cstring>
#include <map>

#include "app/subsys.h"
#include "app/tavapp.h"

namespace {

// No heap means that undo memory is allocated as separate blocks.
MMHeapHandle NoHeap(PresInst*, int) { return nullptr; }
// The output must be filled, as the executor stores it in the record. With zeros on both sides
// CmdUndo sees no difference and leaves the view alone.
void NoViewState(PresInst*, CmdViewState* out) { *out = CmdViewState{}; }
void NoView(PresInst*, const CmdViewState*) {}
int Zero(PresInst*) { return 0; }
void NoPageDelete(GPage*) {}
void Nothing(PresInst*) {}
// The presentation itself serves as a non-null answer that means "text is being edited"; it is not
// a text object and must not be used as one.
void* EditObject(PresInst* pres) { return pres && pres->textEditMode ? pres : nullptr; }
int NoAttr(PresInst*, int) { return 0; }
void NoSetAttr(PresInst*, int, int) {}
void NoCensus(PresInst*, MenuGrayCensus* out) { *out = MenuGrayCensus{}; }
void NoPaste(PresInst*, int* a, int* b) { *a = 0; *b = 0; }
int NoCommand(PresInst*, UINT) { return 0; }
// Unlike the other command defaults this one answers 1, so that a missing outliner hook does not
// hold commands back.
int AllowCommand(PresInst*, UINT) { return 1; }
void NoMenu(PresInst*, HMENU) {}
void NoOn(PresInst*, int) {}
void* NoObject(PresInst*) { return nullptr; }
void NoTextInit(PresInst*, int) {}
int NoMenuCommand(PresInst*, HWND, UINT, WPARAM, LPARAM, LRESULT*) { return 0; }
void NoName(PresInst*, char* buffer) { buffer[0] = 0; }
// Hands the current value back, so a toggle without a subsystem changes nothing.
int SnapSame(PresInst*, int current) { return current; }
HWND NoWindow(PresInst*) { return 0; }
// Asks for the module by name as long as the application has not stored a handle.
HINSTANCE ResourceModule() { return App().resources ? App().resources : GetModuleHandle("TAVRES.DLL"); }
HWND AppFrame() { return App().frame; }
HWND OpenDataSheet() { return Frame().dataSheet; }
GPageList* NoList(PresInst*) { return nullptr; }
void NoListFree(GPageList*) {}
int NoCount(GPage*) { return 0; }
void* NoFirst(GPage*) { return nullptr; }
// Ends a walk over objects after the first, so loops in the undo code stop.
void* NoNext(void*) { return nullptr; }
int NotSelected(void*) { return 0; }
int NotOrphan(GPage*, void*) { return 0; }
void* NoCopy(PresInst*, GPage*, GPage*, void*) { return nullptr; }
void NoDeleteCopy(GPage*, void*) {}
void* NoRestore(PresInst*, GPage*, void*, uint32_t) { return nullptr; }
void* NoObjectAt(GPage*, int) { return nullptr; }
void* NoRestoreReplacing(PresInst*, GPage*, void*, uint32_t, void*) { return nullptr; }
int NoNumber(void*) { return 0; }
int NotReference(GPage*, void*) { return 0; }
void NoReorder(GPage*, void*, void*, int) {}
void NoRemove(GPage*, void*) {}
// Without pages there is no hidden undo page, and without it no object copies:
// undo recording stays off until the presentation subsystem makes one.
GPage* NoUndoPage(PresInst*) { return nullptr; }

// Complete by need: CmdSeamInstall takes missing entries from here, and an entry left out would
// stay null and crash its first caller.
constexpr CmdSeamHooks kFallbacks = {
    .heap = NoHeap,
    .getViewState = NoViewState,
    .applyView = NoView,
    .scrollTo = NoView,
    .masterShown = Zero,
    .undoPageCreate = NoUndoPage,
    .pageDelete = NoPageDelete,
    .currentPageChanged = Nothing,
    .announceChange = Nothing,
    .statusShowSelection = Nothing,
    .textEditObject = EditObject,
    .textEditIsLayoutBlock = Zero,
    .textHasSelection = Zero,
    .pageCount = Zero,
    .currentPagePos = Zero,
    .masterPageCount = Zero,
    .sorterSelectedCount = Zero,
    .getViewAttr = NoAttr,
    .setViewAttr = NoSetAttr,
    .countSelection = NoCensus,
    .ownsLink = Zero,
    .queryPaste = NoPaste,
    .zoomCanGrow = Zero,
    .zoomCanShrink = Zero,
    .spellUsable = Zero,
    .chartCommand = NoCommand,
    .chartUpdateEditMenu = Nothing,
    .chartUpdateGraphMenu = NoMenu,
    .chartSetUndoEnabled = NoOn,
    .chartGraphNew = NoObject,
    .chartFindSelected = NoObject,
    .otlBeforeCommand = AllowCommand,
    .txtMenuCommand = NoCommand,
    .txtMenuInit = NoTextInit,
    .menuCommand = NoMenuCommand,
    .pageMakeName = NoName,
    .currentLayoutNumber = [](PresInst*) { return 0; },
    .toggleBigCrosshair = Zero,
    .toggleSnap = SnapSame,
    .paletteToggleOutput = Zero,
    .redrawViews = Nothing,
    .pageViewWindow = NoWindow,
    .resources = ResourceModule,
    .frame = AppFrame,
    .dataSheet = OpenDataSheet,
    .pageListCreate = NoList,
    .pageListFree = NoListFree,
    .pageSelectedCount = NoCount,
    .pageOrphanCount = NoCount,
    .backMost = NoFirst,
    .nextObject = NoNext,
    .isSelected = NotSelected,
    .isOrphan = NotOrphan,
    .copyForUndo = NoCopy,
    .deleteCopy = NoDeleteCopy,
    .restoreCopy = NoRestore,
    .linksSetInactive = Nothing,
    .objectAt = NoObjectAt,
    .restoreReplacing = NoRestoreReplacing,
    .textBlockNumber = NoNumber,
    .isPrompt = NoNumber,
    .isReferenceObject = NotReference,
    .reorder = NoReorder,
    .removeObject = NoRemove,
    .applyBlockTags = NoRemove,
};

struct SeamState {
  // Starts with the defaults, so the hooks can be called before anything is installed.
  CmdSeamHooks hooks = kFallbacks;
  struct Handlers {
    CmdDoHandler doHandler;
    CmdUndoHandler undoHandler;
    CmdFreeHandler freeHandler;
  };
  // Keyed by the number given at registration, which need not be a row's own id: several rows can
  // share one set of handlers.
  std::map<uint16_t, Handlers> handlers;
  uint16_t chosen = 0;  // the menu command being dispatched
};

// Built at first use, so registrations made during static initialisation of other files find it
// ready.
SeamState& S() {
  static SeamState state;
  return state;
}

template <typename T>
void Take(T& slot, T value, T fallback) {
  slot = value ? value : fallback;
}

}  // namespace

// Starts from the defaults, not from the hooks now in place: an entry left null in a second
// install goes back to its default. Passing null resets the whole table.
void CmdSeamInstall(const CmdSeamHooks* hooks) {
  SeamState& s = S();
  if (!hooks) {
    s.hooks = kFallbacks;
    return;
  }
  // Every entry is a function pointer of the same size; take each one that is set.
  constexpr size_t count = sizeof(CmdSeamHooks) / sizeof(void (*)());
  // Holds as long as the struct consists of function pointers alone; a data member of another size
  // could break the copying below.
  static_assert(sizeof(CmdSeamHooks) == count * sizeof(void (*)()));
  void (*given[count])();
  void (*fallback[count])();
  void (*result[count])();
  // Copied by bytes into arrays so that entries of different signatures can be handled in one
  // loop; they are not called through this type.
  std::memcpy(given, hooks, sizeof given);
  std::memcpy(fallback, &kFallbacks, sizeof fallback);
  for (size_t i = 0; i < count; ++i) Take(result[i], given[i], fallback[i]);
  std::memcpy(&s.hooks, result, sizeof result);
}

// Refers to the live table, so a reference kept by a caller shows the new hooks after a later
// install.
const CmdSeamHooks& CmdSeams() { return S().hooks; }
const CmdSeamHooks& CmdSeamFallbacks() { return kFallbacks; }

// Gives the slot itself for reading and writing. The presentation must not be null; UndoStateOf
// makes that check for its callers.
UndoState*& CmdSeamUndoSlot(PresInst* pres) { return pres->undo; }
// Clears the pointer only. The undo state must have been freed before, as UndoTerm does.
void CmdSeamForget(PresInst* pres) { pres->undo = nullptr; }

// Replaces all three handlers of an earlier registration; a null passed here removes the old one
// rather than keeping it.
void CmdSeamRegister(uint16_t command, CmdDoHandler doHandler, CmdUndoHandler undoHandler,
                     CmdFreeHandler freeHandler) {
  S().handlers[command] = {doHandler, undoHandler, freeHandler};
}

void CmdSeamClearRegistrations() { S().handlers.clear(); }

// Returns 0 when no handler is there, which the executor takes as a failed command, so nothing is
// recorded. With 267 chosen and 264 looked up, the message names 267.
int CmdSeamDo(uint16_t command, PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  auto it = S().handlers.find(command);
  if (it == S().handlers.end() || !it->second.doHandler) {
    // The subsystem that runs it is not there yet: the user hears so, with the
    // number of the command chosen (Edit Palette runs Choose Palette's handler,
    // Page Sorter the view switch).
    AppReportNotImplemented(S().chosen != 0 ? S().chosen : command);
    return 0;
  }
  return it->second.doHandler(pres, mode, undoData, args);
}

// Returns the previous number so that a caller can put it back afterwards, which keeps nested
// dispatches right. Zero means that no menu command is running.
uint16_t CmdSeamSetChosen(uint16_t command) {
  const uint16_t before = S().chosen;
  S().chosen = command;
  return before;
}

// A missing handler counts as a failed undo, and CmdUndo then discards the rest of the ring.
int CmdSeamUndo(uint16_t command, PresInst* pres, int mode, void* undoData) {
  auto it = S().handlers.find(command);
  if (it == S().handlers.end() || !it->second.undoHandler) return 0;
  return it->second.undoHandler(pres, mode, undoData);
}

// Does nothing if no free-handler is registered, so a subsystem whose undo data needs releasing
// has to supply one.
void CmdSeamFree(uint16_t command, PresInst* pres, void* undoData) {
  auto it = S().handlers.find(command);
  if (it != S().handlers.end() && it->second.freeHandler) it->second.freeHandler(pres, undoData);
}

// The number of the command that made the data is not passed on, so the data itself must tell the
// shared handler what to restore.
int ArrUndoRestore(PresInst* pres, int mode, void* undoData) {
  return CmdSeamUndo(SEAM_ARR_UNDO, pres, mode, undoData);
}
void ArrFreeUndo(PresInst* pres, void* undoData) { CmdSeamFree(SEAM_ARR_UNDO, pres, undoData); }

int ChObjUndoDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  return CmdSeamDo(SEAM_CHART_UNDO, pres, mode, undoData, args);
}
int ChObjUndoUndo(PresInst* pres, int mode, void* undoData) {
  return CmdSeamUndo(SEAM_CHART_UNDO, pres, mode, undoData);
}
void ChObjUndoFree(PresInst* pres, void* undoData) { CmdSeamFree(SEAM_CHART_UNDO, pres, undoData); }

// The buffer's size is not passed along, so the caller must give enough room; UndoMenuText offers
// 80 bytes.
void ChObjUndoName(PresInst* pres, void* undoData, char* buffer) {
  // Leaves an empty name if the handler writes none.
  buffer[0] = 0;
  // Mode 4 asks the chart code for the action name: the data and the buffer travel
  // in place of the undo-data pointer and the argument words.
  void* args[2] = {undoData, buffer};
  ChObjUndoDo(pres, 4, args, CmdArgs{});
}
