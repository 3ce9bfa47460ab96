// The memory manager: named heaps, each a chain of up to 16 locked global memory
// segments carved into blocks by a first-fit allocator.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

// A heap is named by its root segment; callers treat the handle as opaque.
struct MMHeap;
using MMHeapHandle = MMHeap*;

inline constexpr uint16_t MM_MAX_SEGMENTS = 16;
inline constexpr uint16_t MM_MAX_SEGMENT_SIZE = 65519;
inline constexpr uint16_t MM_SEGMENT_HEADER = 28;
inline constexpr uint16_t MM_SEGMENT_GRANULE = 1024;
inline constexpr uint16_t MM_MAX_ALLOC = 65472;
inline constexpr uint16_t MM_NAME_SIZE = 32;  // 31 characters and a NUL
inline constexpr uint16_t MM_TAG_USED = 0x00BA;
inline constexpr uint16_t MM_TAG_FREE = 0x00BF;

// Debug flags the manager reads (set by the debug-flag owner at start-up).
inline constexpr uint32_t MM_DBG_CHECK = 0x0010;   // check every operation and walk the segment
inline constexpr uint32_t MM_DBG_FAULT = 0x0020;   // stop at once on a fault
inline constexpr uint32_t MM_DBG_FILL = 0x0040;    // fill free space with 0xFF and check it
inline constexpr uint32_t MM_DBG_NULLFREE = 0x0100;
inline constexpr uint32_t MM_DBG_LOG = 0x0400;

struct MMSegmentSlot {
  uint16_t selector;
  uint16_t hint;  // copy of the segment's largest-free hint
  uint32_t size;
};

struct MMHeapEntry {
  uint16_t lockCount;
  uint32_t lruStamp;
  uint16_t flags;    // bit 0: the heap starts unlocked
  uint16_t swapped;  // always 0
  char name[MM_NAME_SIZE];
  uint32_t totalBytes;
  uint32_t bytesInUse;
  uint32_t freeBytes;  // computed only for the statistics
  uint16_t blockCount;
  uint16_t rootSegment;  // 0: the entry is free
  uint16_t segmentCount;
  MMSegmentSlot segments[MM_MAX_SEGMENTS];
};

int MMInit(const char* tempDir);
void MMTerminate();
int MMIsInitialised();

MMHeapHandle MMHeapCreate(const char* name, uint16_t initialSize, uint16_t increment, uint16_t flags);
int MMHeapKill(MMHeapHandle heap);
int MMHeapClear(MMHeapHandle heap);

void* MMHeapSBlkAlloc(MMHeapHandle heap, uint16_t size, uint16_t flags);
int MMHeapSBlkFree(void* block);
void* MMHeapSBlkResize(void* block, uint16_t size, uint16_t flags);

void* MMTempAlloc(uint16_t size, uint16_t flags);
int MMTempFree(void* block);
void* MMBlkAlloc(uint16_t size, uint16_t flags);
int MMBlkFree(void* block);

// The two heaps that live for the whole run.
MMHeapHandle GlobalHeap();
MMHeapHandle TempGlobalHeap();

int MMHeapLock(MMHeapHandle heap);
uint16_t MMHeapUnlock(MMHeapHandle heap);
uint16_t MMHeapLockCount(MMHeapHandle heap);

void MMClearLowMemory();
int MMIsLowMemory();  // the out-of-memory flag
uint32_t MMTrimHeaps(uint32_t amount);
MMHeapHandle MMHeapNext(MMHeapHandle heap, char* nameBuffer);

// Obsolete forms: one debug-log line each, then the current form.
void* MMHeapBlkAlloc(MMHeapHandle heap, uint16_t size, uint16_t flags);
int MMHeapBlkFree(uint16_t selector, uint16_t offset);
void* MMHeapBlkResize(void* block, uint16_t size, uint16_t flags);
void* MMBlkResize(void* block, uint16_t size, uint16_t flags);

// Data size of an allocated block (0 for a pointer that is not one), its heap.
uint16_t MMBlockSize(const void* block);
MMHeapHandle MMBlockHeap(const void* block);

// Statistics of one heap (free bytes computed now); 0 for an unknown handle.
int MMHeapGetStats(MMHeapHandle heap, MMHeapEntry* out);
// One row of the statistics list ("%-14s\t%8lu\t%8lu\t%8lu\t%8u\t%4u\t%u").
std::string MMStatsRow(MMHeapHandle heap);
// The text of the statistics file for every heap in use.
std::string MMStatsFileText();

// Walks every segment of the heap checking tags, sizes and free-list links; 1 when
// sound. Faults go to the report sink as "Corrupt Heap ..." lines.
int MMHeapValidate(MMHeapHandle heap);

// Settings and sinks filled by the debug-log owner; all optional.
void MMSetDebugFlags(uint32_t flags);
void MMSetLogLevel(int level);  // trace lines at levels 2 and 3 need debug flag 0x0400
void MMSetLogSink(void (*sink)(const char* line));
void MMSetReportSink(void (*sink)(const char* text));  // "Memory Manager Error" box

// Test support: after `count` more successful block allocations, every block
// allocation fails as if memory ran out; a negative count switches this off.
void MMTestFailAllocAfter(int32_t count);

// The presentation heap set: ten heap handles at the head of the presentation record.
inline constexpr int PRES_HEAP_COUNT = 10;
inline constexpr int PRES_HEAP_TEMP = 3;
struct PresHeapSet {
  MMHeapHandle heaps[PRES_HEAP_COUNT];
};
// recordSize is the size of the whole presentation record (at least the heap set).
void* PresHeapsCreate(uint16_t recordSize);
int PresHeapsKill(void* record);
void* PresHeapAlloc(void* record, int slot, uint16_t size);
void* PresHeapAllocZero(void* record, int slot, uint16_t size);
int PresHeapFree(void* block);
void* PresHeapResize(void* block, uint16_t size);
int PresHeapNoMemory();
