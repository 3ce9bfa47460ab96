// Page Duplicate (command 1314, with undo) and the rescaling of a page's
// objects from one page frame to another, which margin changes, Looksheet sets
// of another page size and pages pasted from another presentation use.
#pragma once

#include <cstdint>

#include "app/cmd_seams.h"
#include "pres/pres.h"

inline constexpr uint16_t CMD_PAGE_DUPLICATE = 1314;
inline constexpr uint16_t ERR_DUPLICATE_NONE = 9353;

// Frames are left, top, right, bottom in page units with the y axis up.
struct RescaleRecord {
  int16_t oldLeft, oldBottom, oldRight, oldTop;
  int16_t newRight, newTop;
  int16_t dx, dy;
  uint32_t flags;  // bit 0 move, bit 1 scale
};
inline constexpr uint32_t RESCALE_MOVE = 0x1;
inline constexpr uint32_t RESCALE_SCALE = 0x2;

// The arguments of command 1314: page numbers of the list shown, ascending.
struct DuplicateArgs {
  uint16_t count;
  const uint16_t* numbers;
};

void PageDuplicateCmd(PresInst* pres);
int PageDuplicateDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int PageDuplicateUndo(PresInst* pres, int mode, void* undoData);

void PageRescaleSetup(RescaleRecord* record, const RECT* oldFrame, const RECT* newFrame, RECT* fitted);
void PageRescaleObjects(GPage* page, const RescaleRecord* record);
void PageRescale(GPage* page, const RECT* oldFrame, const RECT* newFrame, RECT* fitted);
void PageRescaleAll(GPageList* list, const RECT* oldFrame, const RECT* newFrame, RECT* fitted);

// Splits a path into its folder, base name and extension (each out may be null);
// 1 when the name ends in a dot and at most three characters.
int16_t PathSplitParts(const char* path, char* directory, char* base, char* extension);

void PageOpsInstall();
