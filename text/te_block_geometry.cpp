// What the line layer asks of the block that owns its lines: the format width, the
// layout-stale mark, the damaged area and the way from block coordinates (x right
// from the frame's left edge, y down from its top) to the page (y up).
#include <algorithm>
#include <cmath>

#include "graphics/xform.h"
#include "text/te_compose.h"

uint16_t TeBlockFormatWidth(const TeBlock* block) { return block != nullptr ? block->formatWidth : 0; }

void TeBlockLayoutStale(TeBlock* block) {
  if (block != nullptr) block->layoutValid = 0;
}

void TeBlockDamage(TeBlock* block, const TeRect* rect) {
  if (block == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return;
  TeRect& d = block->damaged;
  if (d.right <= d.left) {
    d = *rect;
    return;
  }
  d = TeRect{std::min(d.left, rect->left), std::min(d.top, rect->top), std::max(d.right, rect->right),
             std::max(d.bottom, rect->bottom)};
}

uint16_t TeBlockIsDamaged(TeBlock* block, const TeRect* rect) {
  if (block == nullptr || rect == nullptr) return 0;
  const TeRect& d = block->damaged;
  if (d.right <= d.left) return 0;
  return rect->left < d.right && d.left < rect->right && rect->top < d.bottom && d.top < rect->bottom ? 1 : 0;
}

TePoint TeBlockToPage(const TeBlock* block, int16_t x, int16_t y) {
  POINT p{static_cast<int16_t>(block->frame.left + x), static_cast<int16_t>(block->frame.top - y)};
  if (block->rotation != 0) {
    POINT centre{block->frame.left, block->frame.top};
    XfRotatePoints(centre, block->rotation * 0.001745329252, 1, &p, &p);
  }
  return TePoint{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
}

int16_t TeBlockRotation(const TeBlock* block) { return block != nullptr ? block->rotation : 0; }

TeRect TeBlockFrameRect(const TeBlock* block) { return block != nullptr ? block->frame : TeRect{}; }
