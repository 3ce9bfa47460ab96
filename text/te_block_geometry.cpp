// What the line layer asks of the block that owns its lines: the format width, the
// layout-stale mark, the damaged area and the way from block coordinates (x right
// from the frame's left edge, y down from its top) to the page (y up).

#include "text/te_compose.h"

uint16_t TeBlockFormatWidth(const TeBlock* block) { return block != nullptr ? block->formatWidth : 0; }

void TeBlockLayoutStale(TeBlock* block) {
  if (block != nullptr) block->flags &= static_cast<uint8_t>(~TE_BLOCK_LAYOUT_VALID);
}

// Damage goes into the frame's bands, which the next draw repaints.
void TeBlockDamage(TeBlock* block, const TeRect* rect) {
  if (block == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return;
  TeFrameDamage(rect, &block->frame);
}

uint16_t TeBlockIsDamaged(TeBlock* block, const TeRect* rect) {
  if (block == nullptr || rect == nullptr) return 0;
  return TeFrameIsDamaged(rect, &block->frame);
}

// Before rotation; the rotation turns about the frame's anchor point.
TePoint TeBlockToPage(const TeBlock* block, int16_t x, int16_t y) {
  const TeRect& f = block->frame.rect;
  return TePoint{static_cast<int16_t>(f.left + x), static_cast<int16_t>(f.top - y)};
}

TePoint TeBlockRotationCentre(const TeBlock* block) { return TeFrameAnchor(&block->frame); }

int16_t TeBlockRotation(const TeBlock* block) { return block != nullptr ? block->frame.rotation : 0; }

TeRect TeBlockFrameRect(const TeBlock* block) { return block != nullptr ? block->frame.rect : TeRect{}; }
