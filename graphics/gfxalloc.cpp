/*
 * Takes blocks from the heap manager or the C library; GfxFree relies on the caller passing the
 * same heap again, while GfxFreeAny asks the block.
 */
#include "graphics/gfxalloc.h"

#include <cstdlib>

#include "app/mm.h"

void* GfxAlloc(MMHeapHandle heap, size_t size) {
  if (!heap) return std::calloc(1, size == 0 ? 1 : size);
  // Must precede the 16-bit cast, which would turn 65537 into 1.
  if (size > MM_MAX_ALLOC) return nullptr;
  return MMHeapSBlkAlloc(heap, static_cast<uint16_t>(size), 1);
}

void GfxFree(MMHeapHandle heap, void* block) {
  if (!block) return;
  if (heap)
    MMHeapSBlkFree(block);
  else
    std::free(block);
}

void GfxFreeAny(void* block) {
  if (!block) return;
  if (MMBlockHeap(block))
    MMHeapSBlkFree(block);
  else
    std::free(block);
}
