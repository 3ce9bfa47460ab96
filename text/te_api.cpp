// Interface operations whose bodies come with the block, layout, selection, editing
// and text-form layers. Until then each one binds and restores like any operation
// and gives the default result that a null handle gives.
#include "text/te_internal.h"

namespace {

template <class R, class H>
R Pending(TeBindKind kind, H* handle, R dflt) {
  return TeCall<R>(kind, handle, dflt, [&] { return dflt; });
}
template <class H>
void PendingVoid(TeBindKind kind, H* handle) {
  TeCallVoid(kind, handle, [] {});
}
constexpr TeBindKind B = TeBindKind::Block;

}  // namespace


void TeBlockSetWidth(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockGetWidth(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockMoveTo(TeBlock* b, const TePoint*) { PendingVoid(B, b); }
TePoint* TeBlockGetAnchor(TeBlock* b, TePoint* point) { return Pending<TePoint*>(B, b, point); }
void TeBlockSetVertAlign(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockGetVertAlign(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockSetHorzAlign(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockGetHorzAlign(TeBlock* b) { return Pending<uint16_t>(B, b, 1); }
void TeBlockSetRotation(TeBlock* b, int16_t) { PendingVoid(B, b); }
int16_t TeBlockGetRotation(TeBlock* b) { return Pending<int16_t>(B, b, 0); }
void TeBlockSetFrameFlag(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockGetFrameFlag(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockSetBackground(TeBlock* b, uint32_t) { PendingVoid(B, b); }
uint32_t TeBlockGetBackground(TeBlock* b) { return Pending<uint32_t>(B, b, 0); }
TeRect* TeBlockGetBounds(TeBlock* b, TeRect* rect) { return Pending<TeRect*>(B, b, rect); }
void TeBlockRedraw(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint32_t TeBlockFrameInfoSize(TeBlock* b) { return Pending<uint32_t>(B, b, 0); }
void TeBlockGetFrameInfo(TeBlock* b, void*) { PendingVoid(B, b); }
void TeBlockDisplayOn(TeBlock* b) { PendingVoid(B, b); }
void TeBlockDisplayOff(TeBlock* b) { PendingVoid(B, b); }
uint16_t TeBlockIsDisplayed(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockEnumLines(TeBlock* b, uint16_t, uint16_t, TeLineEnumProc, uint32_t) { PendingVoid(B, b); }

TeStyle* TeBlockGetSelectionStyle(TeBlock* b, uint16_t*) { return Pending<TeStyle*>(B, b, nullptr); }
TeStyle* TeBlockGetSelectionStyleN(TeBlock* b, uint32_t) { return Pending<TeStyle*>(B, b, nullptr); }
void TeBlockApplyStyle(TeBlock* b, TeStyle*, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockCountSelectedRuns(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockGetRunAttributes(TeBlock* b, uint16_t, TeAttrSet*) { PendingVoid(B, b); }
void TeBlockApplyAttributes(TeBlock* b, uint16_t, const TeAttrSet*) { PendingVoid(B, b); }

void TeBlockShowCaret(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockClickAt(TeBlock* b, uint16_t, const TePoint*, uint16_t) { return Pending<uint16_t>(B, b, 0); }
void TeBlockDragTo(TeBlock* b, uint16_t, const TePoint*) { PendingVoid(B, b); }
void TeBlockMoveSelection(TeBlock* b, uint16_t, uint16_t, uint16_t) { PendingVoid(B, b); }
void TeBlockAdjustSelection(TeBlock* b, uint16_t) { PendingVoid(B, b); }
void TeBlockSelectWholeUnits(TeBlock* b, uint16_t, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockSelectUnit(TeBlock* b, uint16_t, uint16_t, uint16_t) { return Pending<uint16_t>(B, b, 0); }
uint16_t TeBlockIsAtUnitStart(TeBlock* b, uint16_t) { return Pending<uint16_t>(B, b, 0); }
uint16_t TeBlockIsAtUnitEdge(TeBlock* b, uint16_t, uint16_t) { return Pending<uint16_t>(B, b, 0); }
uint32_t TeBlockCountSelectedUnits(TeBlock* b, uint16_t) { return Pending<uint32_t>(B, b, 0); }
void TeBlockSaveSelection(TeBlock* b) { PendingVoid(B, b); }
void TeBlockRestoreSelection(TeBlock* b) { PendingVoid(B, b); }
uint16_t TeBlockSwapSelection(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockSetOvertype(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockGetOvertype(TeBlock* b) { return Pending<uint16_t>(B, b, 0); }
void TeBlockTypeChar(TeBlock* b, uint16_t) { PendingVoid(B, b); }
void TeBlockInsertBreak(TeBlock* b, uint16_t) { PendingVoid(B, b); }
void TeBlockDeleteUnit(TeBlock* b, uint16_t, uint16_t) { PendingVoid(B, b); }
void TeBlockClear(TeBlock* b) { PendingVoid(B, b); }
void TeBlockInsertText(TeBlock* b, uint16_t, const char*, uint32_t) { PendingVoid(B, b); }
uint32_t TeBlockSelectedTextSize(TeBlock* b, uint16_t) { return Pending<uint32_t>(B, b, 0); }
void TeBlockCopySelectedText(TeBlock* b, uint16_t, char*) { PendingVoid(B, b); }
