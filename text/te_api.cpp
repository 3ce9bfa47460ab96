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

uint32_t TeBlockFrameInfoSize(TeBlock* b) { return Pending<uint32_t>(B, b, 0); }
void TeBlockGetFrameInfo(TeBlock* b, void*) { PendingVoid(B, b); }
void TeBlockEnumLines(TeBlock* b, uint16_t, uint16_t, TeLineEnumProc, uint32_t) { PendingVoid(B, b); }

void TeBlockShowCaret(TeBlock* b, uint16_t) { PendingVoid(B, b); }
uint16_t TeBlockClickAt(TeBlock* b, uint16_t, const TePoint*, uint16_t) { return Pending<uint16_t>(B, b, 0); }
void TeBlockDragTo(TeBlock* b, uint16_t, const TePoint*) { PendingVoid(B, b); }
