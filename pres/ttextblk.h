// Placeholder blocks: the text blocks and graphic placement blocks that pages
// take from the master pages of their Looksheet chain. Each page keeps two
// tables of the blocks it takes, which objects fill them, the prompts
// ("Type text here") of its empty text blocks and the visibility of the
// master objects behind them. The tables are rebuilt whole whenever a page or
// one of its masters changes; objects carry their roles as tagged properties
// (pres/objprop.h), so that copies, undo and files keep them.
//
// Every operation takes the page (or presentation) first; a null one does nothing.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

inline constexpr int16_t TBLK_MAX_BLOCKS = 100;  // block numbers above this are orphans (n + 100)
inline constexpr uint16_t TBLK_NEEDS_UPDATE = 0x02;  // page flag: the blocks must be rebuilt
inline constexpr uint16_t TBLK_PASS_MARK = 0x01;     // page flag: not yet done in the current full pass

inline constexpr uint16_t ERR_TBLK_ONE_TEXT = 9355;
inline constexpr uint16_t ERR_TBLK_ONE_GRAPHIC = 9356;
inline constexpr uint16_t ERR_TBLK_NO_MEMORY = 9367;
inline constexpr uint16_t ERR_TBLK_FILLED_ELSEWHERE = 9402;

// String list 2: the prompt texts.
inline constexpr int TBLK_TEXT_PROMPT_STRING = 51;     // "Type text here"
inline constexpr int TBLK_GRAPHIC_PROMPT_STRING = 52;  // "Place graphic here"

// One block of a page's table; entry 0 of a table holds nothing, block n is entry n.
struct BlockEntry {
  RECT frame;                // the defining object's box (y up: top >= bottom)
  OogsObject* masterObject;  // the object of a master page that defines the block
  OogsObject* pageObject;    // what fills the block on this page (text blocks: also its prompt)
  GPage* owner;              // the master page that defines the block
};

// The tables of a page (null when the page has none yet).
BlockEntry* TBlkTextTable(GPage* page);
BlockEntry* TBlkGraphicTable(GPage* page);
// Block n (1-based) of a page, null outside the table.
BlockEntry* TBlkTextEntry(GPage* page, int n);
BlockEntry* TBlkGraphicEntry(GPage* page, int n);

// ---- Queries (objects of any page).
int16_t TBlkIsTextBlock(const OogsObject* object);     // fills text block 1..100
int16_t TBlkIsGraphicBlock(const OogsObject* object);  // fills graphic block 1..100
int16_t TBlkIsPrompt(const OogsObject* object);
int16_t TBlkIsOrphan(const OogsObject* object);
int16_t TBlkCountOrphans(GPage* page);
int16_t TBlkIsTextFilled(GPage* page, int16_t n);
int16_t TBlkIsGraphicFilled(GPage* page, int16_t n);
int16_t TBlkCountOpenText(GPage* master);
int16_t TBlkCountOpenGraphic(GPage* master);
int16_t TBlkCountMasterText(GPage* master);
int16_t TBlkCountMasterGraphic(GPage* master);
// The plain text of a text object, without a leading level mark ("\2"), equals "Type text here".
bool TBlkReadsTextPrompt(OogsObject* object);

// ---- Keeping the tables up to date.
void TBlkMarkDependents(GPage* page);
void TBlkMarkAllForUpdate(PresInst* pres);
void TBlkSyncAll(PresInst* pres, int16_t onlyMarked);
void TBlkSyncChain(GPage* page, int16_t onlyMarked);
void TBlkSyncPage(GPage* page, int16_t onlyMarked);
int16_t TBlkLayoutChanged(GPage* page);
int16_t TBlkRebuildTextTable(GPage* master, GPage* page);
int16_t TBlkRebuildGraphicTable(GPage* master, GPage* page, int16_t redraw);
void TBlkCreateMissing(GPage* page);
OogsObject* TBlkCreatePrompt(GPage* page, OogsObject* masterObject, int16_t n);
void TBlkDropTextBlocks(GPage* page, int16_t deletePrompts);
// The whole update a page gets when it becomes the one shown: tables, prompts,
// visibility of master objects and graphic prompts.
void TBlkBringUpToDate(GPage* page);

// ---- Filling and leaving blocks.
void TBlkCopyMasterStyle(OogsObject* masterObject, OogsObject* pageObject);
void TBlkFitToMaster(OogsObject* masterObject, OogsObject* pageObject);
void TBlkAttachText(GPage* page, OogsObject* object, int16_t n, int16_t copyStyle);
// Answers whether the object still exists (a deleted prompt does not).
bool TBlkDetachText(GPage* page, OogsObject* object, int16_t deletePrompt, int16_t dropNumber);
void TBlkAttachGraphic(GPage* page, OogsObject* object, int16_t n, int16_t redraw);
void TBlkReleaseGraphic(GPage* page, OogsObject* object, int16_t dropNumber, int16_t showPrompt);
void TBlkFitGraphic(GPage* page, OogsObject* object, int16_t n);

// ---- Visibility.
void TBlkMarkPlaceholders(GPage* page);
void TBlkShowMasterBlocks(GPage* page, int16_t show);
void TBlkShowGraphicPrompts(GPage* page, uint32_t n, int16_t show);
void TBlkRefreshGraphicPrompts(GPage* page);
// The master object showing the prompt of empty graphic block n, with its master page.
OogsObject* TBlkEmptyGraphicPrompt(GPage* page, int16_t n, GPage** owner);

// ---- Definition on master pages (attribute ids 202 and 201).
int16_t TBlkMakeTextBlock(GPage* page, OogsObject* object, int16_t on);
OogsObject* TBlkMakeGraphicBlock(GPage* page, OogsObject* object, int16_t on);
OogsObject* TBlkGraphicToRectangle(GPage* page, OogsObject* placement);

// ---- Dropping objects into blocks (the page view).
int16_t TBlkTextBlockAt(GPage* page, POINT point, int16_t highlight);
int16_t TBlkGraphicBlockAt(GPage* page, POINT point, int16_t highlight);
void TBlkClearHighlights(GPage* page);
void TBlkReplace(GPage* page, int16_t n);
void TBlkFillGraphic(GPage* page, int16_t n, int16_t dropNumber);
int16_t TBlkTextFilledOnDependents(PresInst* pres, GPage* page, int16_t n);
int16_t TBlkGraphicFilledOnDependents(PresInst* pres, GPage* page, int16_t n);
void TBlkPlaceNewObject(GPage* page, OogsObject* object);
int16_t TBlkFindGraphicBlock(GPage* page, OogsObject* object);
void TBlkMarkSelectedGraphic(GPage* page, int16_t on);
void TBlkInvalidateGraphic(PresInst* pres, GPage* page, int16_t n);

// ---- Reactions to edits.
void TBlkTextBlockChanged(GPage* page, OogsObject* object);
void TBlkMasterTextChanged(GPage* page, OogsObject* object);
void TBlkGraphicMasterChanged(GPage* page, OogsObject* object);
void TBlkTextObjectRemoved(GPage* page, OogsObject* object);
void TBlkGraphicObjectRemoved(GPage* page, OogsObject* object);
void TBlkClearPrompt(GPage* page, OogsObject* object);
// An object of the page goes: no table keeps it (of this page, or of the pages
// whose blocks a master object defines).
void TBlkForgetObject(GPage* page, OogsObject* object);
// A page goes for good: no table of another page keeps its objects.
void TBlkForgetPage(GPage* page);

// ---- Copies of objects.
void TBlkMarkMasterText(GPage* page, OogsObject* copy);
OogsObject* TBlkAdoptGraphicBlock(GPage* page, OogsObject* copy);
void TBlkSetGraphicNumber(GPage* page, OogsObject* source, OogsObject* copy);
void TBlkCopyTags(GPage* page, OogsObject* source, OogsObject* copy);
// Null when the copy was deleted (the copy of a prompt on a whole-page copy).
OogsObject* TBlkAdoptCopy(GPage* page, OogsObject* source, OogsObject* copy, int16_t keepNumber);
void TBlkRemovePlacementBlocks(PresInst* pres, GPage* page);
// The block-table effects of a restored copy that carries tags 1, 2, 4 or 5, and
// the prompt a restored text block displaces.
void TBlkApplyRestoredTags(GPage* page, OogsObject* restored);

// Installs the undo layer's entries (orphans, restored block roles).
void TBlkInstall();
