// Page commands and page layouts: the Page menu, going from page to page, page
// names, and the binding of pages to their layouts (master pages of the
// Looksheet set). Every change runs as a table command with undo; the commands
// act on the list shown (pages or master pages) and, in the sorter, on the
// pages selected there.
#pragma once

#include <cstdint>

#include "app/cmd_seams.h"
#include "pres/pres.h"

inline constexpr uint16_t CMD_PAGE_GOTO = 1287;
inline constexpr uint16_t CMD_PAGE_NEW = 1289;
inline constexpr uint16_t CMD_PAGE_REMOVE = 1290;
inline constexpr uint16_t CMD_PAGE_LAYOUT = 1283;
inline constexpr uint16_t CMD_PAGE_UNLINK = 1313;
inline constexpr uint16_t CMD_PAGE_BACKGROUND = 250;

inline constexpr uint16_t ERR_PAGE_NEW_ONE = 9352;
inline constexpr uint16_t ERR_PAGE_REMOVE_ALL = 9360;
inline constexpr uint16_t ERR_PAGE_CIRCULAR = 9363;
inline constexpr uint16_t PAGE_NO_MASTER = 0xFFFF;  // a stored layout number that names none

// The arguments of command 1283 (built by the caller, freed after the command).
struct LayoutAssignArgs {
  uint16_t layout;  // 0: none
  uint16_t count;
  const uint16_t* numbers;
};
// The arguments of command 1313.
struct UnlinkArgs {
  uint16_t count;
  GPageList* list;
  const uint16_t* numbers;
};

// What the page commands ask of the sorter (its selection, its scroll place and
// its layout). The sorter installs its entries when it is built; until then no
// thumbnail is selected and each entry does nothing.
struct PageSorterHooks {
  int (*selectedCount)(PresInst* pres);
  int (*isSelected)(PresInst* pres, int n);  // 1-based page number
  void (*select)(PresInst* pres, int n, int on);
  void (*deselectAll)(PresInst* pres);
  int (*getTop)(PresInst* pres);
  void (*setTop)(PresInst* pres, int top);
  void (*relayout)(PresInst* pres);
  void (*scrollToCurrent)(PresInst* pres);
};
void PageSetSorterHooks(const PageSorterHooks* hooks);  // copied; null restores the fallbacks
const PageSorterHooks& PageSorter();

// The page numbers selected in the sorter, ascending (count out; at most `room`).
int PageSorterSelection(PresInst* pres, uint16_t* out, int room);

// The Page menu (241-250).
void PageCmdMenu(PresInst* pres, uint16_t command);

// Names.
int16_t PageNameIsUnique(PresInst* pres, GPageList* list, const char* name, int16_t* number, int16_t skipCurrent);
void PageMakeName(PresInst* pres, GPageList* list, char* buffer);  // 80 bytes
void PageMakeUniqueName(PresInst* pres, GPageList* list, char* buffer);

// Current page and lists.
void PageSetCurrent(PresInst* pres, GPage* page);
void PageRemoveFromList(PresInst* pres, GPageList* list, int n);
int16_t PageMasterReferenced(PresInst* pres, GPage* master, int16_t unlink);
int16_t PageChainHasMaster(GPage* page, GPage* target);
// The 1-based number of the page's layout in the master list, 0 for none.
int PageLayoutNumber(PresInst* pres, GPage* page);

// Layouts.
void PageAssignMasterNumber(PresInst* pres, GPage* page, int n);
int16_t PageAssignLayout(PresInst* pres, GPage* page, int n);
void PageResolveMasters(PresInst* pres, int16_t dropImages, int16_t markAll);
void PageSetBackground(GPage* page, uint32_t colour1, uint32_t colour2, uint32_t pattern);
void PageCmdAssignLayout(PresInst* pres, int n);
void PageCmdUnlinkLayout(PresInst* pres);
void PageCopyMasterObjects(GPage* page, GPage* master);

// Removed pages kept for undo (shared with the sorter's page Cut).
struct RemovedPagesRecord;
RemovedPagesRecord* PageRemoveMany(PresInst* pres, int mode, GPageList* list, int count, const uint16_t* numbers,
                                   int previousNumber);
int PageRestoreMany(PresInst* pres, int mode, RemovedPagesRecord* record);
void PageRemovedFree(PresInst* pres, RemovedPagesRecord* record);

// Command handlers.
int PageGoDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageGoUndo(PresInst* pres, int mode, void* undoData);
int PageNewDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageNewUndo(PresInst* pres, int mode, void* undoData);
int PageRemoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageRemoveUndo(PresInst* pres, int mode, void* undoData);
void PageRemoveFree(PresInst* pres, void* undoData);
int PageLayoutDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageLayoutUndo(PresInst* pres, int mode, void* undoData);
void PageLayoutFree(PresInst* pres, void* undoData);
int PageUnlinkDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageUnlinkUndo(PresInst* pres, int mode, void* undoData);
void PageUnlinkFree(PresInst* pres, void* undoData);
int PageBackgroundDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageBackgroundUndo(PresInst* pres, int mode, void* undoData);

// Registers the handlers with the command table.
void PageCmdInstall();
