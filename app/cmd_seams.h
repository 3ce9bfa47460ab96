// What the command dispatcher, the command table and the menu graying read from
// and ask of the subsystems that own presentations, pages, editing, charts,
// links and files. Each entry is a hook that the owning subsystem installs at
// start-up (CmdSeamInstall); until it does, the entry gives the answer of a
// presentation without pages, selection, links or open data sheet, and a
// command handler that is not there yet fails.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "pres/pres.h"
#include "win/windows.h"

struct GPage;
struct GPageList;
struct CmdViewState;

// The selection of the current page counted for the menus.
struct MenuGrayCensus {
  int total = 0;
  int rectsEllipses = 0;    // types 2, 15
  int texts = 0;            // types 4, 14
  int layoutTexts = 0;      // of those, layout text blocks (block 1-100)
  int groups = 0;           // plain groups (type 9)
  int groupsWithText = 0;   // plain groups holding text, searched through nested groups
  int charts = 0;           // type 9 with the chart property
  int metafiles = 0;        // client boxes holding a metafile (type 10)
  int lines = 0;            // type 13, open
  int polygons = 0;         // type 13, closed
  int openArcs = 0;         // type 16, open
  int closedArcs = 0;       // type 16, closed
  int images = 0;           // type 17
  int imageStyleFlag = 0;   // an image whose style word 1 is 1
};

// The view position of a page view: fit-page flag, scale (in 1/65536), origin,
// and the whole mapping that puts the page back where it was.
struct CmdViewState {
  int16_t fitPage = 0;
  int32_t scale = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  XfMapping mapping{};
};

// The arguments of a table command: its four argument words, and the object it
// works on when it has one (a page name, a new chart), handed over as itself
// and never folded into the words.
struct CmdArgs {
  uint16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  void* object = nullptr;
};

// Handler forms of the command table.
using CmdDoHandler = int (*)(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
using CmdUndoHandler = int (*)(PresInst* pres, int mode, void* undoData);
using CmdFreeHandler = void (*)(PresInst* pres, void* undoData);

struct CmdSeamHooks {
  // The presentation's heap of slot 0-9 (null: the global allocator serves).
  MMHeapHandle (*heap)(PresInst* pres, int slot);
  void (*getViewState)(PresInst* pres, CmdViewState* out);
  void (*applyView)(PresInst* pres, const CmdViewState* state);  // DrawWndApplyView
  void (*scrollTo)(PresInst* pres, const CmdViewState* state);   // DrawWndScrollTo
  int (*masterShown)(PresInst* pres);  // the shown page list is the master list
  GPage* (*undoPageCreate)(PresInst* pres);  // a page "Undo" with its context flag set
  void (*pageDelete)(GPage* page);
  void (*currentPageChanged)(PresInst* pres);  // PageBmpDrop of the current page
  void (*announceChange)(PresInst* pres);      // the change told to the presentation's DDE clients
  void (*statusShowSelection)(PresInst* pres);
  void* (*textEditObject)(PresInst* pres);
  int (*textEditIsLayoutBlock)(PresInst* pres);
  int (*textHasSelection)(PresInst* pres);  // the edited text or the outline text
  int (*pageCount)(PresInst* pres);         // of the shown list
  int (*currentPagePos)(PresInst* pres);    // 1-based, 0 when none
  int (*masterPageCount)(PresInst* pres);
  int (*sorterSelectedCount)(PresInst* pres);
  int (*getViewAttr)(PresInst* pres, int attr);
  void (*setViewAttr)(PresInst* pres, int attr, int value);
  void (*countSelection)(PresInst* pres, MenuGrayCensus* out);
  int (*ownsLink)(PresInst* pres);
  void (*queryPaste)(PresInst* pres, int* canPaste, int* canPasteLink);
  int (*zoomCanGrow)(PresInst* pres);
  int (*zoomCanShrink)(PresInst* pres);
  int (*spellUsable)(PresInst* pres);
  int (*chartCommand)(PresInst* pres, UINT command);  // ChObjCommand
  void (*chartUpdateEditMenu)(PresInst* pres);
  void (*chartUpdateGraphMenu)(PresInst* pres, HMENU popup);
  void (*chartSetUndoEnabled)(PresInst* pres, int on);
  void* (*chartGraphNew)(PresInst* pres);
  void* (*chartFindSelected)(PresInst* pres);
  int (*otlBeforeCommand)(PresInst* pres, UINT command);
  int (*txtMenuCommand)(PresInst* pres, UINT command);
  void (*txtMenuInit)(PresInst* pres, int group);
  // A menu command of another subsystem (File, print, zoom, page, dialogs, links,
  // spelling, icon bar...): 1 when it was handled; the link commands' result out.
  int (*menuCommand)(PresInst* pres, HWND window, UINT command, WPARAM w1, LPARAM w2, LRESULT* result);
  // Makes the page name for F7 into an 80-byte buffer.
  void (*pageMakeName)(PresInst* pres, char* buffer);
  // The 1-based layout number of the current page (0 for none), the layout of F7's new page.
  int (*currentLayoutNumber)(PresInst* pres);
  // The big-crosshair flag and the snap word of the units-and-grid record.
  int (*toggleBigCrosshair)(PresInst* pres);  // the new flag
  int (*toggleSnap)(PresInst* pres, int current);  // the new snap word
  int (*paletteToggleOutput)(PresInst* pres);  // non-zero when the flag changed
  void (*redrawViews)(PresInst* pres);  // sorter laid out again, page view invalidated
  HWND (*pageViewWindow)(PresInst* pres);
  // The frame's own state (by default the application record's).
  HINSTANCE (*resources)();  // the resource library
  HWND (*frame)();
  HWND (*dataSheet)();  // the open data sheet's window, 0 when none
  // Page lists and the objects of a page (the presentation and object subsystems).
  GPageList* (*pageListCreate)(PresInst* pres);  // GPageListCreate
  void (*pageListFree)(GPageList* list);          // GPageListFree
  int (*pageSelectedCount)(GPage* page);          // GPageCountSelected
  int (*pageOrphanCount)(GPage* page);            // TBlkCountOrphans
  void* (*backMost)(GPage* page);                 // the back-most object
  void* (*nextObject)(void* object);              // ObjNextInList: one toward the front
  int (*isSelected)(void* object);
  int (*isOrphan)(GPage* page, void* object);     // block number without match in the layout
  // Copies one object onto the undo page (charts, metafiles and groups by their
  // own paths; the copy takes over the tagged properties); null on failure.
  void* (*copyForUndo)(PresInst* pres, GPage* page, GPage* undoPage, void* object);
  void (*deleteCopy)(GPage* undoPage, void* copy);
  // Puts a saved copy back into the page; the restored object or null.
  void* (*restoreCopy)(PresInst* pres, GPage* page, void* copy, uint32_t flags);
  void (*linksSetInactive)(PresInst* pres);  // TlmSetOwnerActive (owner, 0)
  // What restoring a copy in place of a page's object reads and does.
  void* (*objectAt)(GPage* page, int position);  // ArrObjectAt: 0 the back-most
  void* (*restoreReplacing)(PresInst* pres, GPage* page, void* copy, uint32_t flags, void* replaced);
  int (*textBlockNumber)(void* object);  // tag 2; 0 when none
  int (*isPrompt)(void* object);         // tag 3
  int (*isReferenceObject)(GPage* page, void* object);  // the one the undo code never copies
  void (*reorder)(GPage* page, void* object, void* neighbour, int mode);
  void (*removeObject)(GPage* page, void* object);  // GPageRemoveObjects
  // The block-table effects of tags 1, 2, 4 and 5, and the prompt a restored text
  // block displaces.
  void (*applyBlockTags)(GPage* page, void* restored);
};

// Installs the hooks (copied; a null entry keeps its fallback). Null restores every fallback.
void CmdSeamInstall(const CmdSeamHooks* hooks);
const CmdSeamHooks& CmdSeams();
// The answers given until a subsystem installs its own.
const CmdSeamHooks& CmdSeamFallbacks();

// The presentation's undo state pointer (the field of the presentation record).
struct UndoState;
UndoState*& CmdSeamUndoSlot(PresInst* pres);
void CmdSeamForget(PresInst* pres);

// Handlers of the table that other subsystems own. Each one forwards to the
// handler its subsystem registers for that command (CmdSeamRegister); without a
// registration a do-handler fails, an undo-handler fails and a free does nothing.
void CmdSeamRegister(uint16_t command, CmdDoHandler doHandler, CmdUndoHandler undoHandler,
                     CmdFreeHandler freeHandler);
void CmdSeamClearRegistrations();
int CmdSeamDo(uint16_t command, PresInst* pres, int mode, void** undoData, const CmdArgs& args);
// The menu command being dispatched (0: none), so that a table command it runs
// whose handler is missing is reported with the number the user chose; returns
// the one set before.
uint16_t CmdSeamSetChosen(uint16_t command);
int CmdSeamUndo(uint16_t command, PresInst* pres, int mode, void* undoData);
void CmdSeamFree(uint16_t command, PresInst* pres, void* undoData);

template <uint16_t Command>
int SeamDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  return CmdSeamDo(Command, pres, mode, undoData, args);
}
template <uint16_t Command>
int SeamUndo(PresInst* pres, int mode, void* undoData) {
  return CmdSeamUndo(Command, pres, mode, undoData);
}
template <uint16_t Command>
void SeamFree(PresInst* pres, void* undoData) {
  CmdSeamFree(Command, pres, undoData);
}

// Named handlers of the editing and chart subsystems (registered under these keys).
inline constexpr uint16_t SEAM_ARR_UNDO = 1;     // ArrUndoRestore / ArrFreeUndo
inline constexpr uint16_t SEAM_CHART_UNDO = 2;   // ChObjUndoDo / ChObjUndoUndo / ChObjUndoFree
int ArrUndoRestore(PresInst* pres, int mode, void* undoData);
void ArrFreeUndo(PresInst* pres, void* undoData);
int ChObjUndoDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int ChObjUndoUndo(PresInst* pres, int mode, void* undoData);
void ChObjUndoFree(PresInst* pres, void* undoData);
// The chart code's action name of a chart undo record (ChObjUndoDo in mode 4).
void ChObjUndoName(PresInst* pres, void* undoData, char* buffer);
