// Named heaps over locked global memory segments.
//
// Segment header (offsets in bytes): 0 check word (selector + 1), 2 root selector
// (0 in the root), 4 usable size (segment size - 28), 6 first free block, 8
// largest-free hint, 10 index of the heap's table entry (32 bits), 28 first block.
// An allocated block is {0x00BA, data size} and its data; a free block is {0x00BF,
// whole size, next free offset}. Block footprints are multiples of 8 and the first
// block starts at 28, so every block's data is 8-byte aligned: the records kept in
// heaps hold pointers and are read in place.
#include "app/mm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "app/err.h"
#include "win/windows.h"

namespace {

constexpr uint16_t kOffCheck = 0;
constexpr uint16_t kOffRoot = 2;
constexpr uint16_t kOffUsable = 4;
constexpr uint16_t kOffFreeHead = 6;
constexpr uint16_t kOffHint = 8;
constexpr uint16_t kOffEntry = 10;
// Three 16-bit words: tag, size and next offset. A smaller piece could not be linked into the free
// list, so no split may leave one.
constexpr uint16_t kMinBlock = 6;
constexpr uint32_t kTrimThreshold = 131072;

// A released segment keeps its place in the vector with handle 0 and a null base.
struct Segment {
  HGLOBAL handle;
  uint8_t* base;
};

// The whole state of the manager: the heap table, the maps from selector and address to segment,
// and the debug settings.
struct MMState {
  HGLOBAL tableHandle = 0;
  // The table can move when MMHeapCreate adds an entry, so no MMHeapEntry pointer may be kept
  // across that call. Heap handles are addresses of root segments and are not affected.
  MMHeapEntry* table = nullptr;
  uint16_t capacity = 0;
  uint16_t heapsInUse = 0;
  bool initialised = false;
  // Stays set after a failed allocation until MMClearLowMemory or MMInit resets it.
  bool lowMemory = false;
  // The next stamp to give out when a heap loses its last lock.
  uint32_t lruCounter = 0;
  MMHeapHandle globalHeap = nullptr;
  MMHeapHandle tempHeap = nullptr;
  // What the period's hardware gave for free: selector to segment (indexed by the
  // 16-bit selector), address to selector.
  std::vector<Segment> bySelector;
  // Kept in address order, so that SegmentOf can find the nearest base at or below an address.
  std::map<uintptr_t, uint16_t> byBase;
  // The segment the last address lookup found, tried first by the next: blocks
  // of one heap are freed and resized near each other. 0: none.
  uint16_t lastSegment = 0;
  uint16_t lastHeap = 0;  // the root segment of the heap named last, likewise
  uint32_t debugFlags = 0;
  void (*logSink)(const char*) = nullptr;
  void (*reportSink)(const char*) = nullptr;
  // -1 switches the test failures off, 0 makes every block allocation fail, and a positive number
  // is how many may still succeed.
  int32_t failAfter = -1;
  int logLevel = 0;
};
MMState g_mm;

// Copying the bytes works at any offset; the table index at offset 10, for one, is not aligned to
// 4.
uint16_t Rd16(const uint8_t* base, uint32_t off) {
  uint16_t v;
  std::memcpy(&v, base + off, 2);
  return v;
}
void Wr16(uint8_t* base, uint32_t off, uint16_t v) { std::memcpy(base + off, &v, 2); }
uint32_t Rd32(const uint8_t* base, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, base + off, 4);
  return v;
}
void Wr32(uint8_t* base, uint32_t off, uint32_t v) { std::memcpy(base + off, &v, 4); }

// Adds the 4-byte block header and rounds up to a multiple of 8: 10 data bytes need 14 and take
// 16.
uint32_t Footprint(uint32_t dataSize) { return (dataSize + 4 + 7) & ~7u; }
// At least 2 and even: 0 and 1 give 2, 5 gives 6. The 32-bit arithmetic turns 65535 into 65536
// instead of wrapping to 0.
uint32_t DataSizeFor(uint32_t request) { return request < 2 ? 2 : (request + 1) & ~1u; }

void Log(const char* line) {
  if (g_mm.logSink != nullptr) g_mm.logSink(line);
}

bool Tracing(int level) {
  return g_mm.logSink != nullptr && (g_mm.debugFlags & MM_DBG_LOG) && g_mm.logLevel >= level;
}

// One line of the trace (debug flag 0x0400) at a log level, ended by "\r\n".
// Callers on the allocation paths test Tracing first, so a run without the
// trace never builds the argument list.
void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Trace(int level, const char* fmt, ...) {
  if (!Tracing(level)) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  // Two bytes are held back for the line end, so it still fits when the text is cut at 253
  // characters.
  std::vsnprintf(line, sizeof line - 2, fmt, ap);
  va_end(ap);
  std::strcat(line, "\r\n");
  Log(line);
}

// With MM_DBG_FAULT the program ends here. Otherwise Report returns, and the caller has to refuse
// the operation or carry on itself.
void Report(const char* text) {
  Log(text);
  if (g_mm.reportSink != nullptr) g_mm.reportSink(text);
  if (g_mm.debugFlags & MM_DBG_FAULT) std::abort();
}

// Null for a selector out of range or already released. Segment 0 is never registered, so 0 can
// stand for "none" throughout.
uint8_t* SegBase(uint16_t sel) { return sel < g_mm.bySelector.size() ? g_mm.bySelector[sel].base : nullptr; }

// Both maps are filled together and ReleaseSegment clears both. The vector grows to the highest
// selector seen; the gaps read as released segments.
void RememberSegment(uint16_t sel, HGLOBAL handle, uint8_t* base) {
  if (sel >= g_mm.bySelector.size()) g_mm.bySelector.resize(size_t{sel} + 1, Segment{0, nullptr});
  g_mm.bySelector[sel] = Segment{handle, base};
  g_mm.byBase[reinterpret_cast<uintptr_t>(base)] = sel;
}

// The header stores the size without its own 28 bytes; the sum is made in 32 bits so it cannot
// wrap.
uint32_t SegSize(const uint8_t* base) { return uint32_t{Rd16(base, kOffUsable)} + MM_SEGMENT_HEADER; }

// The selector of the segment that holds the address, 0 when none does.
uint16_t SegmentOf(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  // The remembered selector needs no reset when its segment goes away: SegBase then gives null,
  // and after a resize SegSize reads the current size.
  if (const uint8_t* last = SegBase(g_mm.lastSegment); last != nullptr) {
    const auto from = reinterpret_cast<uintptr_t>(last);
    if (a >= from && a < from + SegSize(last)) return g_mm.lastSegment;
  }
  // upper_bound finds the first base above the address, so the one before it is the only segment
  // that can hold it. The size test then rejects an address in the gap behind that segment.
  auto it = g_mm.byBase.upper_bound(a);
  if (it == g_mm.byBase.begin()) return 0;
  --it;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(it->first);
  if (a >= it->first + SegSize(base)) return 0;
  g_mm.lastSegment = it->second;
  return it->second;
}

MMHeapEntry* EntryOfSegment(uint16_t sel) {
  uint8_t* base = SegBase(sel);
  if (base == nullptr) return nullptr;
  // The index from the header counts only if the entry it names lists this selector, so a damaged
  // index gives null rather than another heap.
  uint32_t index = Rd32(base, kOffEntry);
  if (index >= g_mm.capacity) return nullptr;
  MMHeapEntry* e = &g_mm.table[index];
  for (uint16_t i = 0; i < e->segmentCount; ++i)
    if (e->segments[i].selector == sel) return e;
  return nullptr;
}

int SlotOf(const MMHeapEntry* e, uint16_t sel) {
  for (int i = 0; i < e->segmentCount; ++i)
    if (e->segments[i].selector == sel) return i;
  return -1;
}

// The entry of a heap handle: the root segment of a heap in use, else null.
MMHeapEntry* EntryOfHandle(MMHeapHandle heap) {
  if (heap == nullptr || g_mm.table == nullptr) return nullptr;
  uint16_t sel;
  // A selector of 0 cannot match here, as SegBase gives null for it and a null heap was turned
  // away above.
  if (SegBase(g_mm.lastHeap) == reinterpret_cast<const uint8_t*>(heap)) {
    sel = g_mm.lastHeap;
  } else {
    auto it = g_mm.byBase.find(reinterpret_cast<uintptr_t>(heap));
    if (it == g_mm.byBase.end()) {
      if (g_mm.debugFlags & MM_DBG_CHECK) Report("Invalid heap handle");
      return nullptr;
    }
    sel = it->second;
  }
  const uint8_t* base = reinterpret_cast<const uint8_t*>(heap);
  // The check word must be the selector plus 1, and only a root has 0 at offset 2. The address of
  // a later segment of the heap is therefore refused as a handle.
  if (Rd16(base, kOffCheck) != static_cast<uint16_t>(sel + 1) || Rd16(base, kOffRoot) != 0) {
    if (g_mm.debugFlags & MM_DBG_CHECK) Report("Invalid heap handle");
    return nullptr;
  }
  MMHeapEntry* e = EntryOfSegment(sel);
  if (e == nullptr || e->rootSegment != sel) return nullptr;
  g_mm.lastHeap = sel;
  return e;
}

uint32_t EntryIndex(const MMHeapEntry* e) { return static_cast<uint32_t>(e - g_mm.table); }

// Rounds up to whole granules and takes off one byte. Zero counts as one granule, and results from
// 65536 up become the largest segment size.
uint32_t SegmentRequest(uint32_t n) {
  uint32_t r = (n + MM_SEGMENT_GRANULE - 1) / MM_SEGMENT_GRANULE * MM_SEGMENT_GRANULE;
  if (r == 0) r = MM_SEGMENT_GRANULE;
  if (r >= 65536) return MM_MAX_SEGMENT_SIZE;
  return r - 1;
}

void CompactionCheck() {
  // Asking for 0 bytes makes GlobalCompact just report the largest free block; below 128 KB a trim
  // is requested.
  DWORD largest = GlobalCompact(0);
  if (Tracing(2)) Trace(2, "GlobalCompact returns %ld", static_cast<long>(largest));
  if (largest < kTrimThreshold) MMTrimHeaps(kTrimThreshold);
}

// One attempt, then up to two more with a trim request before each. The compaction check also runs
// after a success. The handle comes back unlocked.
HGLOBAL GlobalAllocRetry(uint32_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  CompactionCheck();
  for (int round = 0; h == 0 && round < 2; ++round) {
    MMTrimHeaps(size);
    h = GlobalAlloc(GMEM_MOVEABLE, size);
  }
  if (h == 0) g_mm.lowMemory = true;
  return h;
}

// The first 6 bytes are left out because they hold the block's links. ValidateSegment looks for
// this pattern, so code that frees or adds space has to fill it; the tail of a split block already
// has it.
void FillFree(uint8_t* base, uint32_t off, uint32_t size) {
  if ((g_mm.debugFlags & MM_DBG_FILL) && size > kMinBlock) std::memset(base + off + kMinBlock, 0xFF, size - kMinBlock);
}

// Writes just the block's own header. Pointing the previous block or the list head at it is up to
// the caller.
void WriteFree(uint8_t* base, uint32_t off, uint32_t size, uint16_t next) {
  Wr16(base, off, MM_TAG_FREE);
  Wr16(base, off + 2, static_cast<uint16_t>(size));
  Wr16(base, off + 4, next);
}

// The hint exists twice: in the segment header and in the table slot, where MMHeapSBlkAlloc can
// read it without touching the segment. A copy that is too high costs a wasted look; one too low
// would hide free space.
void SetHint(MMHeapEntry* e, uint16_t sel, uint16_t hint) {
  Wr16(SegBase(sel), kOffHint, hint);
  int slot = SlotOf(e, sel);
  if (slot >= 0) e->segments[slot].hint = hint;
}

// Adds a segment of (at least) the requested size to the heap; its selector or 0.
uint16_t AddSegment(MMHeapEntry* e, uint32_t request) {
  if (e->segmentCount >= MM_MAX_SEGMENTS) return 0;
  uint32_t size = SegmentRequest(request);
  HGLOBAL h = GlobalAllocRetry(size);
  if (h == 0) {
    Trace(2, "Allocating new segment for root %x -> failed", e->rootSegment);
    return 0;
  }
  auto* base = static_cast<uint8_t*>(GlobalLock(h));
  // Windows may give more than was asked for. The extra space is used too, up to the largest
  // segment size.
  uint32_t real = GlobalSize(h);
  // A segment that cannot be locked, or has no room for the header and one smallest free block, is
  // given back at once.
  if (base == nullptr || real < MM_SEGMENT_HEADER + kMinBlock) {
    if (base != nullptr) GlobalUnlock(h);
    GlobalFree(h);
    g_mm.lowMemory = true;
    return 0;
  }
  if (real > MM_MAX_SEGMENT_SIZE) real = MM_MAX_SEGMENT_SIZE;
  // The global handle itself serves as the selector, so it has to fit 16 bits.
  uint16_t sel = h;
  uint16_t usable = static_cast<uint16_t>(real - MM_SEGMENT_HEADER);
  std::memset(base, 0, MM_SEGMENT_HEADER);
  Wr16(base, kOffCheck, static_cast<uint16_t>(sel + 1));
  // For the first segment of a heap rootSegment is still 0, and that 0 marks it as the root.
  // MMHeapCreate must therefore set the field only after this call.
  Wr16(base, kOffRoot, e->rootSegment);
  Wr16(base, kOffUsable, usable);
  // The segment starts as a single free block that covers everything behind the header, with the
  // hint equal to its size.
  Wr16(base, kOffFreeHead, MM_SEGMENT_HEADER);
  Wr16(base, kOffHint, usable);
  Wr32(base, kOffEntry, EntryIndex(e));
  FillFree(base, MM_SEGMENT_HEADER, usable);
  WriteFree(base, MM_SEGMENT_HEADER, usable, 0);
  e->segments[e->segmentCount++] = MMSegmentSlot{sel, usable, real};
  e->totalBytes += real;
  RememberSegment(sel, h, base);
  Trace(2, "Allocating new segment for root %x -> succeeded with segment %x", e->rootSegment, sel);
  return sel;
}

// The address leaves the map before the memory is given back, so no lookup can find it afterwards.
// The heap's slot is not touched: the caller removes it or clears the whole entry.
void ReleaseSegment(uint16_t sel) {
  uint8_t* base = SegBase(sel);
  if (base == nullptr) return;
  g_mm.byBase.erase(reinterpret_cast<uintptr_t>(base));
  HGLOBAL h = g_mm.bySelector[sel].handle;
  g_mm.bySelector[sel] = Segment{0, nullptr};
  GlobalUnlock(h);
  GlobalFree(h);
}

// The size is taken off before the slots move up. Slots stay packed, and callers never remove the
// root, so it keeps slot 0.
void RemoveSlot(MMHeapEntry* e, int slot) {
  e->totalBytes -= e->segments[slot].size;
  for (int i = slot; i + 1 < e->segmentCount; ++i) e->segments[i] = e->segments[i + 1];
  --e->segmentCount;
  e->segments[e->segmentCount] = MMSegmentSlot{};
}

// First fit inside one segment; the offset of the block taken, 0 when none.
uint32_t AllocInSegment(uint16_t sel, uint32_t blk, uint32_t dataSize, bool zero) {
  uint8_t* base = SegBase(sel);
  uint16_t hint = Rd16(base, kOffHint);
  // A nonzero hint below the wanted size skips the segment without a walk. 0 means the largest
  // size is not known, so the list is searched.
  if (hint != 0 && hint < blk) return 0;
  uint32_t prev = 0, cur = Rd16(base, kOffFreeHead);
  uint32_t largestPassed = 0, taken = 0, takenFree = 0;
  while (cur != 0) {
    uint32_t fsize = Rd16(base, cur + 2);
    uint16_t next = Rd16(base, cur + 4);
    // A split has to leave more than 6 bytes. With blk 16, a free block of 24 becomes 16 and 8,
    // one of 16 is taken whole by the test below, and one of 20 is passed over.
    if (fsize > blk + kMinBlock) {
      uint32_t rest = cur + blk;
      // The tail takes the old block's place in the list, which keeps the list in address order.
      WriteFree(base, rest, fsize - blk, next);
      if (prev == 0) Wr16(base, kOffFreeHead, static_cast<uint16_t>(rest));
      else Wr16(base, prev + 4, static_cast<uint16_t>(rest));
      taken = cur;
      takenFree = fsize;
      break;
    }
    if (fsize == blk) {
      if (prev == 0) Wr16(base, kOffFreeHead, next);
      else Wr16(base, prev + 4, next);
      taken = cur;
      takenFree = fsize;
      break;
    }
    if (fsize > largestPassed) largestPassed = fsize;
    prev = cur;
    cur = next;
  }
  if (taken == 0) {
    // The whole list was walked: the largest free block is known, and the segment
    // is passed over until a request fits it or a free makes a larger one.
    Wr16(base, kOffHint, static_cast<uint16_t>(largestPassed));
    return 0;
  }
  // Taking space from a block at least as large as the hint lowers the hint by blk: 1024 less 16
  // gives 1008. When nothing would be left it becomes 0, and the next request walks the list.
  if (takenFree >= hint) hint = static_cast<uint16_t>(hint > blk ? hint - blk : 0);
  else if (largestPassed > hint) hint = static_cast<uint16_t>(largestPassed);
  Wr16(base, kOffHint, hint);
  // Clears the whole footprint, header included, so it must come before the tag and size are
  // written.
  if (zero) std::memset(base + taken, 0, blk);
  Wr16(base, taken, MM_TAG_USED);
  // A used block stores its data size, while a free one stores its whole size; code that steps
  // over blocks has to apply Footprint to the first kind only.
  Wr16(base, taken + 2, static_cast<uint16_t>(dataSize));
  return taken;
}

// Size of the free block that ends exactly at the segment's end (0 when none), and its offset.
uint32_t TrailingFree(const uint8_t* base, uint32_t* offOut) {
  uint32_t size = SegSize(base);
  for (uint32_t cur = Rd16(base, kOffFreeHead); cur != 0; cur = Rd16(base, cur + 4)) {
    uint32_t fsize = Rd16(base, cur + 2);
    if (cur + fsize == size) {
      *offOut = cur;
      return fsize;
    }
  }
  return 0;
}

// Grows a segment in place for a block of blk bytes, or adds a segment; the selector or 0.
uint16_t GrowOrAddSegment(MMHeapEntry* e, uint32_t blk) {
  // Tries the segments in slot order and stops at the first that can be enlarged. A new segment is
  // added only when none can.
  for (int i = 0; i < e->segmentCount; ++i) {
    // The table's copy of the size tells a segment that cannot grow by the
    // least step without touching its header.
    uint32_t size = e->segments[i].size;
    if (size + kMinBlock >= MM_MAX_SEGMENT_SIZE) continue;
    uint16_t sel = e->segments[i].selector;
    uint8_t* base = SegBase(sel);
    uint32_t trailOff = 0;
    uint32_t trailing = TrailingFree(base, &trailOff);
    // Free space at the segment's end counts toward the need: for 64 bytes with 40 free there, 24
    // are added. The least step is 6, so that the new space can hold a free block's header.
    uint32_t grow = blk > trailing ? blk - trailing : 0;
    if (grow < kMinBlock) grow = kMinBlock;
    uint32_t want = size + grow;
    if (want >= MM_MAX_SEGMENT_SIZE) continue;
    HGLOBAL h = g_mm.bySelector[sel].handle;
    HGLOBAL r = GlobalReAlloc(h, want, 0);
    if (r == 0) {
      Trace(2, "GlobalRealloc %x from %ld to %ld -> failed", sel, static_cast<long>(size), static_cast<long>(want));
      continue;
    }
    uint32_t real = GlobalSize(h);
    if (Tracing(2))
      Trace(2, "GlobalRealloc %x from %ld to %ld -> got %ld", sel, static_cast<long>(size), static_cast<long>(want),
            static_cast<long>(real));
    if (r != h) {
      Report("GlobalReAlloc returned a new selector!");
      continue;
    }
    // The segment stays locked from the moment it was added and is grown
    // without GMEM_MOVEABLE, so its address cannot change here.
    if (real < want) {
      Report("GlobalReAlloc preserved selector but didn't resize properly");
      continue;
    }
    if (real > MM_MAX_SEGMENT_SIZE) real = MM_MAX_SEGMENT_SIZE;
    uint32_t added = real - size;
    // TrailingFree compares with the end of the segment, so it had to run before this size
    // changes.
    Wr16(base, kOffUsable, static_cast<uint16_t>(real - MM_SEGMENT_HEADER));
    uint32_t freeSize;
    if (trailing != 0) {
      freeSize = trailing + added;
      // The last free block just gets longer; its place in the list and its link stay as they are.
      Wr16(base, trailOff + 2, static_cast<uint16_t>(freeSize));
      FillFree(base, trailOff, freeSize);
    } else {
      // The new space is the highest free block: it goes at the end of the list.
      freeSize = added;
      uint32_t last = 0;
      for (uint32_t cur = Rd16(base, kOffFreeHead); cur != 0; cur = Rd16(base, cur + 4)) last = cur;
      FillFree(base, size, added);
      WriteFree(base, size, added, 0);
      if (last == 0) Wr16(base, kOffFreeHead, static_cast<uint16_t>(size));
      else Wr16(base, last + 4, static_cast<uint16_t>(size));
    }
    e->segments[i].size = real;
    e->totalBytes += added;
    // The larger block has to show in both copies of the hint, or the allocation that asked for it
    // could skip this segment.
    if (freeSize > Rd16(base, kOffHint)) SetHint(e, sel, static_cast<uint16_t>(freeSize));
    return sel;
  }
  return AddSegment(e, blk + MM_SEGMENT_HEADER);
}

// The text lies in a static buffer and lasts until the next call; the callers log it at once.
const char* ObsoleteLine(const char* name, const char* use) {
  static char line[96];
  std::snprintf(line, sizeof line, "OBSOLETE FUNCTION - %s - use %s\r\n", name, use);
  return line;
}

// Accepts a pointer only if it lies in a known segment, behind the headers, on a block with the
// used tag whose footprint ends inside the segment. Refusals are reported whatever the check flag
// says, and the two outputs are written only on success.
bool CheckAllocatedPointer(const void* p, uint16_t* selOut, uint32_t* offOut) {
  uint16_t sel = SegmentOf(p);
  char text[96];
  if (sel == 0) {
    std::snprintf(text, sizeof text, "Invalid pointer '%4.4x:%4.4x'", 0u, 0u);
    Report(text);
    return false;
  }
  uint8_t* base = SegBase(sel);
  auto off = static_cast<uint32_t>(static_cast<const uint8_t*>(p) - base);
  // Wraps around when off is below 4; the next test turns such an offset away before the value is
  // used.
  uint32_t blockOff = off - 4;
  if (off < MM_SEGMENT_HEADER + 4 || off >= SegSize(base)) {
    std::snprintf(text, sizeof text, "Pointer past end of segment '%4.4x:%4.4x'", sel, off);
    Report(text);
    return false;
  }
  uint16_t tag = Rd16(base, blockOff);
  if (tag == MM_TAG_FREE) {
    std::snprintf(text, sizeof text, "Attempt to reference free ptr '%4.4x:%4.4x'", sel, off);
    Report(text);
    return false;
  }
  if (tag != MM_TAG_USED || blockOff + Footprint(Rd16(base, blockOff + 2)) > SegSize(base)) {
    std::snprintf(text, sizeof text, "Invalid pointer '%4.4x:%4.4x'", sel, off);
    Report(text);
    return false;
  }
  *selOut = sel;
  *offOut = blockOff;
  return true;
}

// Walks one segment; false (and a report) on the first fault.
bool ValidateSegment(uint16_t sel) {
  // Steps from block to block by their sizes and compares this with the free list, so that each
  // confirms the other.
  uint8_t* base = SegBase(sel);
  if (base == nullptr || Rd16(base, kOffCheck) != static_cast<uint16_t>(sel + 1)) {
    Report("Invalid heap handle");
    return false;
  }
  uint32_t size = SegSize(base);
  // Where the list says the next free block is. Each free block met on the way must lie exactly
  // there, and the value must have become 0 at the end.
  uint32_t expectFree = Rd16(base, kOffFreeHead);
  uint32_t off = MM_SEGMENT_HEADER, prevOff = MM_SEGMENT_HEADER;
  char detail[128], text[160];
  auto fault = [&](const char* d) {
    std::snprintf(text, sizeof text, "Corrupt Heap %s", d);
    Report(text);
    return false;
  };
  while (off < size) {
    uint16_t tag = Rd16(base, off);
    if (tag == MM_TAG_FREE) {
      uint32_t fsize = Rd16(base, off + 2);
      if (off != expectFree) {
        std::snprintf(detail, sizeof detail, "(FBLK NEXT '%4.4x:%4.4x')", sel, off);
        return fault(detail);
      }
      // Also rules out a size of 0, with which the walk would never advance.
      if (fsize < kMinBlock || off + fsize > size) {
        std::snprintf(detail, sizeof detail, "(FBLK SIZE '%4.4x:%4.4x')", sel, off);
        return fault(detail);
      }
      if (g_mm.debugFlags & MM_DBG_FILL) {
        // A byte that is no longer 0xFF points to a write into memory that was free.
        for (uint32_t i = off + kMinBlock; i < off + fsize; ++i) {
          if (base[i] != 0xFF) {
            std::snprintf(text, sizeof text, "Corrupted free block at '%4.4x:%4.4x' in '%4.4x:%4.4x'", sel, i, sel,
                          off);
            Report(text);
            return false;
          }
        }
      }
      expectFree = Rd16(base, off + 4);
      // Links must rise in address. One that led back would send the other list walks round for
      // ever.
      if (expectFree != 0 && expectFree <= off) {
        std::snprintf(detail, sizeof detail, "(FBLK NEXT '%4.4x:%4.4x')", sel, off);
        return fault(detail);
      }
      prevOff = off;
      off += fsize;
    } else if (tag == MM_TAG_USED) {
      uint32_t blk = Footprint(Rd16(base, off + 2));
      if (off + blk > size) {
        std::snprintf(detail, sizeof detail, "(ABLK SIZE '%4.4x:%4.4x')", sel, off);
        return fault(detail);
      }
      prevOff = off;
      off += blk;
    } else {
      // A wrong tag can mean that this block is damaged or that the size of the one before led to
      // the wrong place, so the message names both.
      if (Rd16(base, prevOff) == MM_TAG_FREE)
        std::snprintf(detail, sizeof detail, "(FBLK TYPE '%4.4x:%4.4x' or ABLK SIZE '%4.4x:%4.4x')", sel, off, sel,
                      prevOff);
      else
        std::snprintf(detail, sizeof detail, "(ABLK SIZE '%4.4x:%4.4x' or ABLK TYPE '%4.4x:%4.4x')", sel, prevOff,
                      sel, off);
      return fault(detail);
    }
  }
  // The list still names a free block that the walk did not meet.
  if (expectFree != 0) {
    std::snprintf(detail, sizeof detail, "(FBLK NEXT '%4.4x:%4.4x')", sel, expectFree);
    return fault(detail);
  }
  return true;
}

bool CheckingOn() { return (g_mm.debugFlags & MM_DBG_CHECK) != 0; }

MMHeapHandle HandleOf(const MMHeapEntry* e) {
  return reinterpret_cast<MMHeapHandle>(SegBase(e->rootSegment));
}

// Counts free blocks with their headers, while bytesInUse leaves block headers out, so the two
// never add up to totalBytes.
uint32_t FreeBytesOf(const MMHeapEntry* e) {
  uint32_t total = 0;
  for (int i = 0; i < e->segmentCount; ++i) {
    const uint8_t* base = SegBase(e->segments[i].selector);
    for (uint32_t cur = Rd16(base, kOffFreeHead); cur != 0; cur = Rd16(base, cur + 4)) total += Rd16(base, cur + 2);
  }
  return total;
}

}  // namespace

// Returns 0 on success and also when the manager is already running, 1 on failure. The table
// starts with one entry, so creating the second heap makes it grow.
int MMInit(const char* tempDir) {
  if (g_mm.initialised) return 0;
  Trace(2, "MMInit (%s)", tempDir != nullptr ? tempDir : "");
  g_mm.tableHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(MMHeapEntry));
  g_mm.table = g_mm.tableHandle != 0 ? static_cast<MMHeapEntry*>(GlobalLock(g_mm.tableHandle)) : nullptr;
  if (g_mm.table == nullptr) {
    if (g_mm.tableHandle != 0) GlobalFree(g_mm.tableHandle);
    g_mm.tableHandle = 0;
    // Without a table nothing later can allocate: report it so start-up can stop.
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return 1;
  }
  std::memset(g_mm.table, 0, sizeof(MMHeapEntry));
  g_mm.capacity = 1;
  g_mm.heapsInUse = 0;
  g_mm.lowMemory = false;
  g_mm.globalHeap = MMHeapCreate("GlobalHeap", 0, 256, 0);
  g_mm.tempHeap = MMHeapCreate("TempGlobalHeap", 0, 256, 0);
  if (g_mm.globalHeap == nullptr || g_mm.tempHeap == nullptr) {
    // Also works on a half-built state: it kills whichever of the two heaps exists and frees the
    // table.
    MMTerminate();
    return 1;
  }
  // Creation with flags 0 already holds one lock. The second keeps a single stray MMHeapUnlock
  // from leaving these shared heaps unlocked.
  MMHeapLock(g_mm.globalHeap);
  MMHeapLock(g_mm.tempHeap);
  g_mm.initialised = true;
  return 0;
}

void MMTerminate() {
  Trace(2, "MMTerminate ()");
  if (g_mm.table != nullptr) {
    // The heaps go before the table and the segment maps, because HandleOf and MMHeapKill need
    // both. Debug flags, log level and sinks survive, so they may be set before MMInit.
    for (uint16_t i = 0; i < g_mm.capacity; ++i)
      if (g_mm.table[i].rootSegment != 0) MMHeapKill(HandleOf(&g_mm.table[i]));
    GlobalUnlock(g_mm.tableHandle);
    GlobalFree(g_mm.tableHandle);
  }
  g_mm.tableHandle = 0;
  g_mm.table = nullptr;
  g_mm.capacity = 0;
  g_mm.heapsInUse = 0;
  g_mm.globalHeap = g_mm.tempHeap = nullptr;
  g_mm.initialised = false;
  g_mm.bySelector.clear();
  g_mm.byBase.clear();
}

int MMIsInitialised() { return g_mm.initialised ? 1 : 0; }

MMHeapHandle MMHeapCreate(const char* name, uint16_t initialSize, uint16_t increment, uint16_t flags) {
  MMHeapEntry* e = nullptr;
  if (g_mm.table != nullptr) {
    // An entry with rootSegment 0 is free and is used again before the table grows.
    for (uint16_t i = 0; i < g_mm.capacity; ++i)
      if (g_mm.table[i].rootSegment == 0) {
        e = &g_mm.table[i];
        break;
      }
    if (e == nullptr && g_mm.capacity < 0xFFFF) {
      CompactionCheck();
      // Unlocked so that the enlarged table may move, and locked again in either case, since a
      // failed GlobalReAlloc leaves the old table in place.
      GlobalUnlock(g_mm.tableHandle);
      HGLOBAL r = GlobalReAlloc(g_mm.tableHandle, sizeof(MMHeapEntry) * (g_mm.capacity + 1u),
                                GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (r != 0) g_mm.tableHandle = r;
      g_mm.table = static_cast<MMHeapEntry*>(GlobalLock(g_mm.tableHandle));
      if (r != 0 && g_mm.table != nullptr) {
        e = &g_mm.table[g_mm.capacity];
        std::memset(e, 0, sizeof *e);
        ++g_mm.capacity;
      }
    }
  }
  uint16_t sel = 0;
  if (e != nullptr) {
    // Sizes up to 1024 become 1024, so 512 gives 1024 while 2048 stays; from 65520 up the largest
    // segment is taken.
    uint32_t first = initialSize >= 65520 ? MM_MAX_SEGMENT_SIZE : (initialSize > 1024 ? initialSize : 1024);
    std::memset(e, 0, sizeof *e);
    sel = AddSegment(e, first);
  }
  if (sel == 0) {
    // A cleared entry is a free one again, so the failed attempt leaves nothing behind.
    if (e != nullptr) std::memset(e, 0, sizeof *e);
    ErrPush1(ERR_MEMORY, ERR_NOMEMORY, "MMHeapCreate");
    Log("MManager Error in MMHeapCreate\r\n");
    g_mm.lowMemory = true;
    ErrShow();
    return nullptr;
  }
  // From here on the entry counts as in use.
  e->rootSegment = sel;
  e->swapped = 0;
  // Bit 0 of the flags makes a heap that starts unlocked; otherwise the creator holds one lock.
  e->lockCount = (flags & 1) ? 0 : 1;
  e->lruStamp = 0;
  e->flags = flags;
  std::snprintf(e->name, sizeof e->name, "%s", name != nullptr ? name : "");
  e->totalBytes = e->segments[0].size;
  ++g_mm.heapsInUse;
  Trace(2, "MMHeapCreate (%s, %u, %u, %u) -> %x:0", e->name, initialSize, increment, flags, sel);
  return HandleOf(e);
}

// Returns 0 in all cases, also for an address that starts no segment. The entry is found by
// searching the slots for the selector, so the start of any segment of the heap will do.
int MMHeapKill(MMHeapHandle heap) {
  if (heap == nullptr || g_mm.table == nullptr) return 0;
  auto it = g_mm.byBase.find(reinterpret_cast<uintptr_t>(heap));
  if (it == g_mm.byBase.end()) return 0;
  uint16_t sel = it->second;
  Trace(2, "MMHeapKill (%x:%x)", sel, 0u);
  for (uint16_t i = 0; i < g_mm.capacity; ++i) {
    MMHeapEntry* e = &g_mm.table[i];
    if (e->rootSegment == 0 || SlotOf(e, sel) < 0) continue;
    // ReleaseSegment leaves the slots alone, so the loop can run over them; the entry is cleared
    // afterwards in one go.
    for (int s = 0; s < e->segmentCount; ++s) ReleaseSegment(e->segments[s].selector);
    std::memset(e, 0, sizeof *e);
    --g_mm.heapsInUse;
    // Forgotten here, so that later allocations from the shared heap give null instead of using a
    // dead one.
    if (heap == g_mm.globalHeap) g_mm.globalHeap = nullptr;
    if (heap == g_mm.tempHeap) g_mm.tempHeap = nullptr;
    break;
  }
  return 0;
}

int MMHeapClear(MMHeapHandle heap) {
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr) return 0;
  Trace(2, "MMHeapClear (%x:%x)", e->rootSegment, 0u);
  // Removing from the end keeps the root, whose address is the handle, and leaves no slots to
  // move.
  while (e->segmentCount > 1) {
    ReleaseSegment(e->segments[e->segmentCount - 1].selector);
    RemoveSlot(e, e->segmentCount - 1);
  }
  uint8_t* base = SegBase(e->rootSegment);
  uint16_t usable = Rd16(base, kOffUsable);
  // The root becomes one free block again without visiting the old ones, so every pointer into the
  // heap is invalid from here on.
  FillFree(base, MM_SEGMENT_HEADER, usable);
  WriteFree(base, MM_SEGMENT_HEADER, usable, 0);
  Wr16(base, kOffFreeHead, MM_SEGMENT_HEADER);
  Wr16(base, kOffHint, usable);
  e->segments[0].hint = usable;
  e->bytesInUse = 0;
  e->blockCount = 0;
  e->totalBytes = e->segments[0].size;
  return 0;
}

// First tries the segments whose hint allows it, then grows the heap, in at most two rounds. A
// nonzero `flags` gives a zeroed block. An invalid heap gives null without an error; running out
// of memory also pushes ERR_NOMEMORY.
void* MMHeapSBlkAlloc(MMHeapHandle heap, uint16_t size, uint16_t flags) {
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr) return nullptr;
  if (CheckingOn()) {
    if (size > MM_MAX_ALLOC) {
      char text[64];
      std::snprintf(text, sizeof text, "Invalid allocation size '%d'", size);
      Report(text);
    }
    // The result is not used: a damaged segment is reported, and the allocation goes on.
    for (int i = 0; i < e->segmentCount; ++i) ValidateSegment(e->segments[i].selector);
  }
  uint32_t data = DataSizeFor(size);
  uint32_t blk = Footprint(data);
  bool zero = flags != 0;
  uint16_t sel = 0;
  uint32_t off = 0;
  bool injected = g_mm.failAfter == 0;
  // A block that would not fit an empty segment of the largest size is not tried at all.
  if (!injected && blk <= MM_MAX_SEGMENT_SIZE - MM_SEGMENT_HEADER) {
    for (int i = 0; i < e->segmentCount && off == 0; ++i) {
      MMSegmentSlot& slot = e->segments[i];
      if (slot.hint != 0 && slot.hint < blk) continue;
      // When the walk fails, the header's new hint is copied to the slot, so the next request of
      // this size skips the segment.
      off = AllocInSegment(slot.selector, blk, data, zero);
      if (off != 0) sel = slot.selector;
      else slot.hint = Rd16(SegBase(slot.selector), kOffHint);
    }
    if (off == 0) {
      CompactionCheck();
      for (int round = 0; round < 2 && off == 0; ++round) {
        uint16_t grown = GrowOrAddSegment(e, blk);
        if (grown != 0) {
          off = AllocInSegment(grown, blk, data, zero);
          if (off != 0) sel = grown;
          // Looked up by selector, since the segment may be a new one at the end of the list.
          int slot = SlotOf(e, grown);
          if (slot >= 0) e->segments[slot].hint = Rd16(SegBase(grown), kOffHint);
        }
        if (off == 0) {
          // Held at one lock during the trim request, so this heap cannot be taken for an unlocked
          // one, and then given its own count back.
          uint16_t held = e->lockCount;
          e->lockCount = 1;
          MMTrimHeaps(blk);
          e->lockCount = held;
        }
      }
    }
  }
  if (off == 0) {
    Trace(3, "MMHeapSBlkAlloc (%x:%x, %u, %u) -> %x:%x", e->rootSegment, 0u, size, flags, 0u, 0u);
    ErrPush1(0, ERR_NOMEMORY, "HeapBlkAlloc");
    g_mm.lowMemory = true;
    return nullptr;
  }
  // Only successes use up the test count: with 2, two allocations succeed and the third fails.
  if (g_mm.failAfter > 0) --g_mm.failAfter;
  // Counts the rounded data size without the header, the same figure that MMHeapSBlkFree takes off
  // again.
  e->bytesInUse += data;
  ++e->blockCount;
  if (Tracing(3)) Trace(3, "MMHeapSBlkAlloc (%x:%x, %u, %u) -> %x:%x", e->rootSegment, 0u, size, flags, sel, off + 4);
  // The caller's pointer lies behind the 4-byte header; CheckAllocatedPointer goes back by the
  // same 4 bytes.
  return SegBase(sel) + off + 4;
}

// Returns 0 when the block was freed and 1 when the pointer was refused.
int MMHeapSBlkFree(void* block) {
  if (block == nullptr) {
    if ((g_mm.debugFlags & MM_DBG_NULLFREE) && g_mm.logLevel >= 1) Log("Attempt to free a NULL pointer\r\n");
    return 1;
  }
  uint16_t sel;
  uint32_t off;
  // A pointer that is not an allocated block is refused rather than written into.
  if (!CheckAllocatedPointer(block, &sel, &off)) return 1;
  MMHeapEntry* e = EntryOfSegment(sel);
  if (e == nullptr) return 1;
  if (CheckingOn()) ValidateSegment(sel);
  uint8_t* base = SegBase(sel);
  uint32_t data = Rd16(base, off + 2);
  uint32_t size = Footprint(data);
  if (Tracing(3)) Trace(3, "MMHeapSBlkFree (%x:%x) [%d]", sel, off + 4, static_cast<int>(data));
  uint32_t prev = 0, cur = Rd16(base, kOffFreeHead);
  // The list is in address order, so this ends with prev just below the block and cur just above
  // it, the two neighbours it may merge with.
  while (cur != 0 && cur < off) {
    prev = cur;
    cur = Rd16(base, cur + 4);
  }
  uint16_t next = static_cast<uint16_t>(cur);
  // The upper neighbour is merged first, so that the lower one then takes in the joined size. A
  // free 16 at 28, this block of 24 at 44 and a free 8 at 68 become one block of 48 at 28.
  if (cur != 0 && off + size == cur) {
    size += Rd16(base, cur + 2);
    next = Rd16(base, cur + 4);
  }
  uint32_t start = off;
  if (prev != 0 && prev + Rd16(base, prev + 2) == off) {
    start = prev;
    size += Rd16(base, prev + 2);
    // The lower neighbour already has its place in the list, so nothing needs to be pointed at it.
    WriteFree(base, prev, size, next);
  } else {
    WriteFree(base, off, size, next);
    if (prev == 0) Wr16(base, kOffFreeHead, static_cast<uint16_t>(off));
    else Wr16(base, prev + 4, static_cast<uint16_t>(off));
  }
  e->bytesInUse -= data;
  --e->blockCount;
  // A segment that is one single free block goes back to Windows, except the root, whose address
  // is the heap handle. While checking is on it is kept.
  if (start == MM_SEGMENT_HEADER && size == Rd16(base, kOffUsable) && sel != e->rootSegment && !CheckingOn()) {
    Trace(2, "Collapsing heap %x:0 by removing segment %x", e->rootSegment, sel);
    int slot = SlotOf(e, sel);
    ReleaseSegment(sel);
    // The memory behind `base` is gone by now, which is why the function returns without touching
    // the hint or the fill.
    RemoveSlot(e, slot);
    return 0;
  }
  // Freeing can only raise the hint; a smaller block leaves it as it was.
  if (size > Rd16(base, kOffHint)) SetHint(e, sel, static_cast<uint16_t>(size));
  FillFree(base, start, size);
  return 0;
}

// Only ever enlarges: a size that already fits returns the block unchanged. The block may move, so
// the caller has to use the returned pointer. On null the old block is still allocated with its
// contents.
void* MMHeapSBlkResize(void* block, uint16_t size, uint16_t flags) {
  if (block == nullptr) return nullptr;
  uint16_t sel;
  uint32_t off;
  if (!CheckAllocatedPointer(block, &sel, &off)) return nullptr;
  MMHeapEntry* e = EntryOfSegment(sel);
  if (e == nullptr) return nullptr;
  uint8_t* base = SegBase(sel);
  uint32_t cur = Rd16(base, off + 2);
  uint32_t want = DataSizeFor(size < 2 ? 2 : size);
  if (want <= cur) return block;
  bool zero = flags != 0;
  uint32_t oldBlk = Footprint(cur), newBlk = Footprint(want);
  // Rounding can absorb the growth: 6 and 12 data bytes both take 16, so the block stays and just
  // its size word changes.
  uint32_t growth = newBlk - oldBlk;
  bool inPlace = growth == 0;
  if (!inPlace) {
    uint32_t after = off + oldBlk;
    uint32_t prev = 0;
    // Looks for a free block that starts right behind this one; the address order lets the search
    // stop once it is past that point.
    for (uint32_t f = Rd16(base, kOffFreeHead); f != 0 && f <= after; f = Rd16(base, f + 4)) {
      if (f == after) {
        uint32_t fsize = Rd16(base, f + 2);
        // At least 6 bytes must remain for the free block that is left. With less the block moves
        // instead.
        if (fsize >= growth + kMinBlock) {
          uint32_t rest = after + growth;
          WriteFree(base, rest, fsize - growth, Rd16(base, f + 4));
          if (prev == 0) Wr16(base, kOffFreeHead, static_cast<uint16_t>(rest));
          else Wr16(base, prev + 4, static_cast<uint16_t>(rest));
          inPlace = true;
        }
        break;
      }
      prev = f;
    }
  }
  if (inPlace) {
    // Clears up to the end of the footprint, not just to the new size: from 6 to 12 data bytes, 16
    // - 4 - 6 = 6 bytes.
    if (zero) std::memset(static_cast<uint8_t*>(block) + cur, 0, newBlk - 4 - cur);
    Wr16(base, off + 2, static_cast<uint16_t>(want));
    e->bytesInUse += want - cur;
    Trace(3, "MMHeapSBlkResize (%x:%x, %u, %u) -> %x:%x", sel, off + 4, size, flags, sel, off + 4);
    return block;
  }
  void* moved = MMHeapSBlkAlloc(HandleOf(e), static_cast<uint16_t>(want), flags);
  if (moved != nullptr) {
    // Copies the old data alone. The rest of the new block is zero only if `flags` asked for it.
    std::memcpy(moved, block, cur);
    MMHeapSBlkFree(block);
  }
  uint16_t newSel = moved != nullptr ? SegmentOf(moved) : 0;
  Trace(3, "MMHeapSBlkResize (%x:%x, %u, %u) -> %x:%x", sel, off + 4, size, flags, newSel,
        moved != nullptr ? static_cast<unsigned>(static_cast<uint8_t*>(moved) - SegBase(newSel)) : 0u);
  return moved;
}

// While no temporary heap exists, before MMInit or after MMTerminate, the result is null and no
// error is pushed. The same goes for MMBlkAlloc and the global heap.
void* MMTempAlloc(uint16_t size, uint16_t flags) {
  Trace(3, "MMTempAlloc -> ");
  return MMHeapSBlkAlloc(g_mm.tempHeap, size, flags);
}
// The heap is found from the block's address, so this and MMBlkFree do the same work for a block
// of any heap.
int MMTempFree(void* block) {
  Trace(3, "MMTempFree -> ");
  return MMHeapSBlkFree(block);
}
void* MMBlkAlloc(uint16_t size, uint16_t flags) {
  Trace(3, "MMBlkAlloc -> ");
  return MMHeapSBlkAlloc(g_mm.globalHeap, size, flags);
}
int MMBlkFree(void* block) {
  Trace(3, "MMBlkFree -> ");
  return MMHeapSBlkFree(block);
}

MMHeapHandle GlobalHeap() { return g_mm.globalHeap; }
MMHeapHandle TempGlobalHeap() { return g_mm.tempHeap; }

// Returns 1 when the lock was taken, 0 for an invalid or swapped heap. Each success needs its own
// MMHeapUnlock.
int MMHeapLock(MMHeapHandle heap) {
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr) return 0;
  if (e->swapped) {
    Report("Attempt to use a swapped heap");
    return 0;
  }
  ++e->lockCount;
  return 1;
}

// Returns the locks that are left, and 0 for an invalid handle as well. The count does not go
// below 0. Losing the last lock stamps the heap, so a lower stamp means it has been unlocked for
// longer.
uint16_t MMHeapUnlock(MMHeapHandle heap) {
  Trace(3, "MMHeapUnlock");
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr) return 0;
  if (e->lockCount != 0 && --e->lockCount == 0) e->lruStamp = g_mm.lruCounter++;
  return e->lockCount;
}

uint16_t MMHeapLockCount(MMHeapHandle heap) {
  MMHeapEntry* e = EntryOfHandle(heap);
  return e == nullptr ? 0 : e->lockCount;
}

void MMClearLowMemory() { g_mm.lowMemory = false; }
int MMIsLowMemory() { return g_mm.lowMemory ? 1 : 0; }

// Trimming would release unlocked heaps' memory; it is switched off for good.
uint32_t MMTrimHeaps(uint32_t amount) { return 0; }

// Null starts the round and null ends it, with an empty name. An invalid handle starts again at
// the first heap, so fetch the next one before killing the current. The name buffer needs
// MM_NAME_SIZE bytes.
MMHeapHandle MMHeapNext(MMHeapHandle heap, char* nameBuffer) {
  uint16_t start = 0;
  if (heap != nullptr && g_mm.table != nullptr) {
    MMHeapEntry* e = EntryOfHandle(heap);
    if (e != nullptr) start = static_cast<uint16_t>(EntryIndex(e) + 1);
  }
  for (uint16_t i = start; g_mm.table != nullptr && i < g_mm.capacity; ++i) {
    if (g_mm.table[i].rootSegment == 0) continue;
    if (nameBuffer != nullptr) std::memcpy(nameBuffer, g_mm.table[i].name, MM_NAME_SIZE);
    return HandleOf(&g_mm.table[i]);
  }
  if (nameBuffer != nullptr) nameBuffer[0] = '\0';
  return nullptr;
}

void* MMHeapBlkAlloc(MMHeapHandle heap, uint16_t size, uint16_t flags) {
  Log(ObsoleteLine("MMHeapBlkAlloc", "MMHeapSBlkAlloc"));
  return MMHeapSBlkAlloc(heap, size, flags);
}

// An unknown selector becomes a null pointer, which MMHeapSBlkFree refuses with 1.
int MMHeapBlkFree(uint16_t selector, uint16_t offset) {
  Log(ObsoleteLine("MMHeapBlkFree", "MMHeapSBlkFree"));
  uint8_t* base = SegBase(selector);
  return MMHeapSBlkFree(base == nullptr ? nullptr : base + offset);
}

void* MMHeapBlkResize(void* block, uint16_t size, uint16_t flags) {
  Log(ObsoleteLine("MMHeapBlkResize", "MMHeapSBlkResize"));
  return MMHeapSBlkResize(block, size, flags);
}

void* MMBlkResize(void* block, uint16_t size, uint16_t flags) {
  Log(ObsoleteLine("MMBlkResize", "MMHeapSBlkResize"));
  return MMHeapSBlkResize(block, size, flags);
}

// Gives the rounded size, so a request for 5 bytes shows as 6. Unlike CheckAllocatedPointer it
// reports nothing and answers 0 for anything that is not a used block.
uint16_t MMBlockSize(const void* block) {
  uint16_t sel = SegmentOf(block);
  if (sel == 0) return 0;
  const uint8_t* base = SegBase(sel);
  auto off = static_cast<uint32_t>(static_cast<const uint8_t*>(block) - base);
  if (off < MM_SEGMENT_HEADER + 4 || Rd16(base, off - 4) != MM_TAG_USED) return 0;
  return Rd16(base, off - 2);
}

// Any address inside a segment will do, not just the start of a block.
MMHeapHandle MMBlockHeap(const void* block) {
  uint16_t sel = SegmentOf(block);
  MMHeapEntry* e = sel != 0 ? EntryOfSegment(sel) : nullptr;
  return e == nullptr ? nullptr : HandleOf(e);
}

int MMHeapGetStats(MMHeapHandle heap, MMHeapEntry* out) {
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr || out == nullptr) return 0;
  // Counted at this moment; allocating and freeing do not keep freeBytes current, so it should be
  // read through this function.
  e->freeBytes = FreeBytesOf(e);
  *out = *e;
  return 1;
}

// One heap as text columns parted by tabs; an invalid handle gives an empty string.
std::string MMStatsRow(MMHeapHandle heap) {
  MMHeapEntry s{};
  if (!MMHeapGetStats(heap, &s)) return {};
  char row[160];
  std::snprintf(row, sizeof row, "%-14s\t%8lu\t%8lu\t%8lu\t%8u\t%4u\t%u", s.name,
                static_cast<unsigned long>(s.totalBytes), static_cast<unsigned long>(s.bytesInUse),
                static_cast<unsigned long>(s.freeBytes), s.blockCount, s.lockCount, s.swapped);
  return row;
}

std::string MMStatsFileText() {
  int heaps = 0, unlocked = 0;
  long total = 0, unlockedTotal = 0;
  std::string rows;
  char line[200];
  // The rows are collected first because the totals stand above them in the text but are known
  // only after the last heap.
  for (MMHeapHandle h = MMHeapNext(nullptr, nullptr); h != nullptr; h = MMHeapNext(h, nullptr)) {
    MMHeapEntry s{};
    MMHeapGetStats(h, &s);
    ++heaps;
    total += static_cast<long>(s.totalBytes);
    if (s.lockCount == 0) {
      ++unlocked;
      unlockedTotal += static_cast<long>(s.totalBytes);
    }
    std::snprintf(line, sizeof line, "%s\t%lu\t%lu\t%lu\t%u\t%u\t%u\r\n", s.name,
                  static_cast<unsigned long>(s.totalBytes), static_cast<unsigned long>(s.bytesInUse),
                  static_cast<unsigned long>(s.freeBytes), s.blockCount, s.lockCount, s.swapped);
    rows += line;
  }
  std::snprintf(line, sizeof line, "Heaps\t%d\r\nTotal\t%ld\r\nUnlocked heaps\t%d\r\nUnlocked total\t%ld\r\n", heaps,
                total, unlocked, unlockedTotal);
  return line + rows;
}

// Stops at the first damaged segment. Runs whether or not the check flag is set, and reports an
// invalid handle even without it.
int MMHeapValidate(MMHeapHandle heap) {
  MMHeapEntry* e = EntryOfHandle(heap);
  if (e == nullptr) {
    Report("Invalid heap handle");
    return 0;
  }
  for (int i = 0; i < e->segmentCount; ++i)
    if (!ValidateSegment(e->segments[i].selector)) return 0;
  return 1;
}

void MMSetDebugFlags(uint32_t flags) { g_mm.debugFlags = flags; }
void MMSetLogLevel(int level) { g_mm.logLevel = level; }
void MMSetLogSink(void (*sink)(const char*)) { g_mm.logSink = sink; }
void MMSetReportSink(void (*sink)(const char*)) { g_mm.reportSink = sink; }
void MMTestFailAllocAfter(int32_t count) { g_mm.failAfter = count < 0 ? -1 : count; }

namespace {

struct PresHeapSlotDef {
  const char* name;
  uint16_t initial;
  uint16_t increment;
};
// In slot order, since PresHeapsCreate uses the slot number as the index. The row at
// PRES_HEAP_TEMP is not read.
constexpr PresHeapSlotDef kPresHeaps[PRES_HEAP_COUNT] = {
    {"Tav Main Inst", 2048, 512}, {"Tav Main Objects", 2048, 512}, {"Tav Main Undo", 2048, 512},
    {nullptr, 0, 0},              {"Tav Main Text", 2048, 512},    {"Tav PBC", 512, 256},
    {"Tav Marker", 512, 256},     {"Tav OOGS", 2048, 512},         {"Tav XOR", 512, 256},
    {"Tav FMGR", 512, 256},
};

// The temporary heap is shared by the whole program, so a presentation never kills it. Null slots
// are heaps that were not made yet.
void KillPresHeaps(const PresHeapSet& set) {
  for (int i = 0; i < PRES_HEAP_COUNT; ++i)
    if (i != PRES_HEAP_TEMP && set.heaps[i] != nullptr) MMHeapKill(set.heaps[i]);
}

}  // namespace

void* PresHeapsCreate(uint16_t recordSize) {
  // All slots start as null, which tells the cleanup after a failure which heaps were made.
  PresHeapSet set{};
  for (int i = 0; i < PRES_HEAP_COUNT; ++i) {
    if (i == PRES_HEAP_TEMP) {
      set.heaps[i] = g_mm.tempHeap;
      continue;
    }
    set.heaps[i] = MMHeapCreate(kPresHeaps[i].name, kPresHeaps[i].initial, kPresHeaps[i].increment, 0);
    if (set.heaps[i] == nullptr) {
      // Give back the heaps made so far rather than leaving them unowned.
      KillPresHeaps(set);
      PresHeapNoMemory();
      return nullptr;
    }
  }
  // The record must at least hold the heap set, even when the caller asks for less.
  uint16_t size = recordSize < sizeof(PresHeapSet) ? static_cast<uint16_t>(sizeof(PresHeapSet)) : recordSize;
  void* record = MMHeapSBlkAlloc(set.heaps[0], size, 1);
  if (record == nullptr) {
    KillPresHeaps(set);
    PresHeapNoMemory();
    return nullptr;
  }
  // The set lies at the very start of the record, because PresHeapAlloc and PresHeapsKill read the
  // record as a PresHeapSet. The rest stays zero.
  std::memcpy(record, &set, sizeof set);
  return record;
}

int PresHeapsKill(void* record) {
  if (record == nullptr) return 0;
  // A copy, because killing slot 0 frees the record while the loop still needs the other handles.
  PresHeapSet set;
  std::memcpy(&set, record, sizeof set);  // the record itself lives in slot 0
  int result = 0;
  for (int i = 0; i < PRES_HEAP_COUNT; ++i)
    if (i != PRES_HEAP_TEMP) result |= MMHeapKill(set.heaps[i]);
  return result;
}

// The contents are not cleared; PresHeapAllocZero does that. A null record or a slot out of range
// gives null and pushes ERR_NOMEMORY. PRES_HEAP_TEMP is a valid slot and allocates from the shared
// temporary heap.
void* PresHeapAlloc(void* record, int slot, uint16_t size) {
  if (record == nullptr || slot < 0 || slot >= PRES_HEAP_COUNT) {
    PresHeapNoMemory();
    return nullptr;
  }
  return MMHeapSBlkAlloc(static_cast<PresHeapSet*>(record)->heaps[slot], size, 0);
}

void* PresHeapAllocZero(void* record, int slot, uint16_t size) {
  if (record == nullptr || slot < 0 || slot >= PRES_HEAP_COUNT) {
    PresHeapNoMemory();
    return nullptr;
  }
  return MMHeapSBlkAlloc(static_cast<PresHeapSet*>(record)->heaps[slot], size, 1);
}

// Null is an error here: it pushes ERR_NOMEMORY before returning 1, where MMHeapSBlkFree returns 1
// without pushing anything.
int PresHeapFree(void* block) {
  if (block == nullptr) {
    PresHeapNoMemory();
    return 1;
  }
  return MMHeapSBlkFree(block);
}

// Added bytes are zero, also for a block that came from PresHeapAlloc. As with MMHeapSBlkResize,
// null leaves the old block allocated.
void* PresHeapResize(void* block, uint16_t size) { return MMHeapSBlkResize(block, size, 1); }

int PresHeapNoMemory() {
  ErrPush(0, ERR_NOMEMORY);
  return ERR_NOMEMORY;
}
