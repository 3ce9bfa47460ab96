// Records of the drawing services come from the named heap their owner gives (the
// presentation's "Tav PBC" and "Tav Marker" heaps); a null heap means plain memory of
// the process, for owners that have no heap set.
#pragma once

#include <cstddef>

struct MMHeap;
using MMHeapHandle = MMHeap*;

// Zero-filled; null when memory fails (or the size passes a heap block's limit).
void* GfxAlloc(MMHeapHandle heap, size_t size);
void GfxFree(MMHeapHandle heap, void* block);

// Frees a block from whichever it came from: a heap block goes back to its heap.
void GfxFreeAny(void* block);

template <typename T>
T* GfxNew(MMHeapHandle heap) {
  return static_cast<T*>(GfxAlloc(heap, sizeof(T)));
}
