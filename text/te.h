// The text engine's interface. Clients hold opaque handles and reach the rich text
// only through these operations; each binds its engine as the current one, runs
// under a catch frame and restores the previous engine on the way out.
#pragma once

#include <cstdint>

#include "app/mm.h"
#include "win/types.h"

struct TeEngine;
struct TeStory;
struct TeBlock;
struct TeStyle;
struct FMContext;   // font manager context
struct PBCContext;  // pen and brush context

inline constexpr int TE_ATTR_COUNT = 20;

// Attribute indexes, in attribute order.
enum TeAttrIndex : uint16_t {
  TE_FONTNAME, TE_FONTSIZE, TE_FONTEMPHASIS, TE_FONTCOLOR, TE_HYPHENATION, TE_HYPHCOUNT, TE_QUADMODE,
  TE_WORDSPACESHRINK, TE_WORDSPACESTRETCH, TE_FIRSTINDENT, TE_PARAINDENT, TE_PARALEAD, TE_BULLETSTRING,
  TE_BINDENTSTYLE, TE_PARARINDENT, TE_LINELEAD, TE_TABSPEC, TE_CLIENTSHORTONE, TE_CLIENTSHORTTWO, TE_BULLETCOLOR,
  TE_ATTR_NONE = 20
};

// States of a TeAttrSet entry.
enum : uint16_t {
  TE_STATE_STYLE = 1,   // the style's (or the engine default's) value
  TE_STATE_LOCAL = 2,   // set locally on a run
  TE_STATE_SET = 3,     // set to this value
  TE_STATE_RESET = 4,   // reset (fallback value, or remove a run's local setting)
  TE_STATE_SETSOFT = 5  // set unless the run sets it locally
};

struct TeAttrSetEntry {
  const void* value;  // for string attributes the string itself (null: empty)
  uint16_t state;
};
struct TeAttrSet {
  TeAttrSetEntry entries[TE_ATTR_COUNT];
};

struct TeDeviceParams {
  MMHeapHandle heap;
  HWND window;
  FMContext* fontContext;
  PBCContext* pbcContext;
  uint16_t technology;
};

struct TePoint {
  int16_t x;
  int16_t y;
};
struct TeRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// Error hook sub-codes.
enum : uint16_t { TE_ERR_NOMEMORY = 1, TE_ERR_STYLESHEET = 2, TE_ERR_ATTRTABLE = 3 };
using TeErrorHook = int16_t (*)(uint16_t zero, uint16_t subCode);
using TeFrameHook = int16_t (*)(uint32_t clientValue, uint16_t mode, const TePoint* oldAnchor, int16_t oldRotation,
                                const TeRect* oldFrame, uint16_t oldFlag, const TePoint* newAnchor,
                                int16_t newRotation, const TeRect* newFrame, uint16_t newFlag, TeRect* update);
using TeBackgroundHook = void (*)(uint32_t window, uint32_t dc, const TeRect* rect);
using TeLineEnumProc = int16_t (*)(uint32_t data, TeStyle* style, const TeRect* line);

// Engine operations.
TeEngine* TeEngineCreate(const TeDeviceParams* params, TeErrorHook errorHook);
void TeEngineSetDevice(TeEngine* engine, const TeDeviceParams* params);
void TeEngineGetDevice(TeEngine* engine, TeDeviceParams* out);
void TeEngineGetDefaultAttributes(TeEngine* engine, TeAttrSet* set);
void TeEngineSetDefaultAttributes(TeEngine* engine, const TeAttrSet* set);
void TeEngineDestroy(TeEngine* engine);
void TeEngineSetFrameHook(TeEngine* engine, TeFrameHook hook);
void TeEngineSetBackgroundHook(TeEngine* engine, TeBackgroundHook hook);
uint16_t TeAttrTableBeginLoad(TeEngine* engine, uint16_t count);
uint16_t TeAttrTableDefine(TeEngine* engine, uint16_t index, uint32_t length, const char* text);
void TeAttrTableEndLoad(TeEngine* engine);
uint16_t TeAttrTableBeginSave(TeEngine* engine);
uint32_t TeAttrTableEntrySize(TeEngine* engine, uint16_t index);
void TeAttrTableWriteEntry(TeEngine* engine, uint16_t index, char* buffer);
void TeAttrTableEndSave(TeEngine* engine);

// Story operations.
TeStory* TeStoryCreate(TeEngine* engine, void* clientRecord);
void TeStoryDestroy(TeStory* story, uint16_t mode);
TeBlock* TeBlockCreate(TeStory* story, const char* text, uint32_t length, uint32_t clientValue);

// Block operations: frame and layout.
void TeBlockSetWidth(TeBlock* block, uint16_t width);
uint16_t TeBlockGetWidth(TeBlock* block);
void TeBlockMoveTo(TeBlock* block, const TePoint* point);
TePoint* TeBlockGetAnchor(TeBlock* block, TePoint* point);
void TeBlockSetVertAlign(TeBlock* block, uint16_t align);
uint16_t TeBlockGetVertAlign(TeBlock* block);
void TeBlockSetHorzAlign(TeBlock* block, uint16_t align);
uint16_t TeBlockGetHorzAlign(TeBlock* block);
void TeBlockSetRotation(TeBlock* block, int16_t angle);
int16_t TeBlockGetRotation(TeBlock* block);
void TeBlockSetFrameFlag(TeBlock* block, uint16_t flag);
uint16_t TeBlockGetFrameFlag(TeBlock* block);
void TeBlockSetBackground(TeBlock* block, uint32_t colour);
uint32_t TeBlockGetBackground(TeBlock* block);
void TeBlockSetUseLocalAttrs(TeBlock* block, uint16_t on);
uint16_t TeBlockGetUseLocalAttrs(TeBlock* block);
TeRect* TeBlockGetBounds(TeBlock* block, TeRect* rect);
void TeBlockRedraw(TeBlock* block, uint16_t mode);
uint32_t TeBlockFrameInfoSize(TeBlock* block);
void TeBlockGetFrameInfo(TeBlock* block, void* buffer);
void TeBlockDisplayOn(TeBlock* block);
void TeBlockDisplayOff(TeBlock* block);
uint16_t TeBlockIsDisplayed(TeBlock* block);
void TeBlockEnumLines(TeBlock* block, uint16_t start, uint16_t direction, TeLineEnumProc proc, uint32_t data);
void TeBlockDestroy(TeBlock* block);

// Block operations: text forms and styles.
// The caller passes the length it has; the sheet's own header is checked against it.
void TeBlockReadStyleSheet(TeBlock* block, const char* text, uint32_t length);
uint32_t TeBlockStyleSheetSize(TeBlock* block);
void TeBlockWriteStyleSheet(TeBlock* block, char* buffer);
uint32_t TeBlockTextSize(TeBlock* block);
void TeBlockGetText(TeBlock* block, char* buffer);
TeStyle* TeStyleCreate(TeBlock* block, const char* name, TeStyle* base);
TeStyle* TeStyleFind(TeBlock* block, const char* name);
TeStyle* TeBlockGetSelectionStyle(TeBlock* block, uint16_t* count);
TeStyle* TeBlockGetSelectionStyleN(TeBlock* block, uint32_t index);
void TeBlockApplyStyle(TeBlock* block, TeStyle* style, uint16_t unit);
uint16_t TeBlockCountSelectedRuns(TeBlock* block);
void TeBlockGetRunAttributes(TeBlock* block, uint16_t run, TeAttrSet* set);
void TeBlockApplyAttributes(TeBlock* block, uint16_t unit, const TeAttrSet* set);

// Style operations.
TeStyle* TeStyleNext(TeStyle* style);
uint16_t TeStyleGetName(TeStyle* style, char* buffer, uint16_t size);
void TeStyleGetAttributes(TeStyle* style, TeAttrSet* set);
void TeStyleSetAttributes(TeStyle* style, const TeAttrSet* set);
void TeStyleDestroy(TeStyle* style);

// Block operations: selection, caret and editing.
void TeBlockShowCaret(TeBlock* block, uint16_t show);
uint16_t TeBlockClickAt(TeBlock* block, uint16_t unit, const TePoint* point, uint16_t set);
void TeBlockDragTo(TeBlock* block, uint16_t unit, const TePoint* point);
void TeBlockMoveSelection(TeBlock* block, uint16_t unit, uint16_t direction, uint16_t set);
void TeBlockAdjustSelection(TeBlock* block, uint16_t mode);
void TeBlockSelectWholeUnits(TeBlock* block, uint16_t unit, uint16_t flag);
uint16_t TeBlockSelectUnit(TeBlock* block, uint16_t unit, uint16_t where, uint16_t mode);
uint16_t TeBlockIsAtUnitStart(TeBlock* block, uint16_t unit);
uint16_t TeBlockIsAtUnitEdge(TeBlock* block, uint16_t unit, uint16_t which);
uint32_t TeBlockCountSelectedUnits(TeBlock* block, uint16_t unit);
void TeBlockSaveSelection(TeBlock* block);
void TeBlockRestoreSelection(TeBlock* block);
uint16_t TeBlockSwapSelection(TeBlock* block);
void TeBlockSetOvertype(TeBlock* block, uint16_t on);
uint16_t TeBlockGetOvertype(TeBlock* block);
void TeBlockTypeChar(TeBlock* block, uint16_t ch);
void TeBlockInsertBreak(TeBlock* block, uint16_t type);
void TeBlockDeleteUnit(TeBlock* block, uint16_t unit, uint16_t direction);
void TeBlockClear(TeBlock* block);
void TeBlockInsertText(TeBlock* block, uint16_t mode, const char* text, uint32_t length);
uint32_t TeBlockSelectedTextSize(TeBlock* block, uint16_t plain);
void TeBlockCopySelectedText(TeBlock* block, uint16_t plain, char* buffer);
