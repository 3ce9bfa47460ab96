// The program's own provider of the system information entry points: the
// layer's figures in the records of the system information library.
//  - Global blocks: every segment of every named heap of the memory manager,
//    owned by the program and holding a heap of blocks, then the free global
//    space as one free block.
//  - The local heap: the heap that owns a segment, as two items, the bytes in
//    use and the free bytes.
//  - The USER heap: one item per window, the size of its own record (a header,
//    its extra bytes and its title) in a 64 KB heap. The layer keeps no GDI heap
//    of that kind: the GDI heap reports no items.
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/mm.h"
#include "app/sysinfo.h"

namespace {

constexpr uint16_t kUserHeap = 0xFFF1;
constexpr uint16_t kGdiHeap = 0xFFF2;
constexpr uint32_t kUserHeapSize = 0xFFFF;
constexpr int kWalkIndex = 28;  // where a walk keeps its place in the caller's record

struct Block {
  uint32_t size;
  uint16_t handle, heapPresent, owner, type;
};

HMODULE Program() { return GetModuleHandle(nullptr); }

// Calls f(heap, segment) for every segment of every named heap of the memory
// manager, until f returns true.
template <class F>
void EachSegment(F f) {
  char name[MM_NAME_SIZE];
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h != nullptr; h = MMHeapNext(h, name)) {
    MMHeapEntry e{};
    if (!MMHeapGetStats(h, &e)) continue;
    for (int i = 0; i < e.segmentCount && i < MM_MAX_SEGMENTS; ++i)
      if (f(e, e.segments[i])) return;
  }
}

std::vector<Block> GlobalBlocks() {
  std::vector<Block> out;
  EachSegment([&](const MMHeapEntry&, const MMSegmentSlot& seg) {
    out.push_back({seg.size, seg.selector, 1, Program(), 2});
    return false;
  });
  out.push_back({GetFreeSpace(0), 0, 0, 0, 7});
  return out;
}

BOOL GiveBlock(uint8_t* r, size_t index) {
  std::vector<Block> blocks = GlobalBlocks();
  if (index >= blocks.size()) return FALSE;
  const Block& b = blocks[index];
  SiPut32(r, 8, b.size);
  SiPut16(r, 12, b.handle);
  SiPut16(r, 18, b.heapPresent);
  SiPut16(r, 20, b.owner);
  SiPut16(r, 22, b.type);
  SiPut16(r, 24, 0);
  SiPut32(r, kWalkIndex, static_cast<uint32_t>(index));
  return TRUE;
}

struct Item {
  uint16_t handle, size, flags, type, heapType;
};

BOOL CollectWindow(HWND w, LPARAM list) {
  auto* items = reinterpret_cast<std::vector<Item>*>(list);
  uint32_t size = 32 + GetClassWord(w, GCW_CBWNDEXTRA) + GetWindowTextLength(w) + 1;
  items->push_back({w, static_cast<uint16_t>(size), 1, 2, 1});
  EnumChildWindows(w, CollectWindow, list);
  return TRUE;
}

std::vector<Item> Items(uint16_t heap) {
  std::vector<Item> out;
  if (heap == kUserHeap) {
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
  }
  if (heap == kGdiHeap || heap == 0) return out;
  EachSegment([&](const MMHeapEntry& e, const MMSegmentSlot& seg) {
    if (seg.selector != heap) return false;
    auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
    out.push_back({heap, clamp(e.bytesInUse), 1, 0, 0});
    out.push_back({heap, clamp(e.freeBytes), 2, 0, 0});
    return true;
  });
  return out;
}

// The walk of a heap's items keeps the heap at 24 and its place at 20 of the record.
BOOL GiveItem(uint8_t* r, uint16_t heap, size_t index) {
  std::vector<Item> items = Items(heap);
  if (index >= items.size()) return FALSE;
  const Item& it = items[index];
  SiPut16(r, 4, it.handle);
  SiPut16(r, 8, it.size);
  SiPut16(r, 10, it.flags);
  SiPut16(r, 14, it.type);
  SiPut16(r, 18, it.heapType);
  SiPut16(r, 20, static_cast<uint32_t>(index));
  SiPut16(r, 6, heap);
  return TRUE;
}

BOOL HeapSummary(uint8_t* r, uint16_t heap) {
  uint32_t used = 0;
  for (const Item& it : Items(heap)) used += it.size;
  uint32_t size = heap == kUserHeap ? kUserHeapSize : 0;
  uint32_t free = used < size ? size - used : 0;
  SiPut16(r, 4, free);
  SiPut16(r, 6, size);
  SiPut16(r, 8, size ? free * 100 / size : 0);
  SiPut16(r, 10, heap);
  return TRUE;
}

// The module's name: its file name without folder and extension, upper case, 8 characters.
bool ModuleName(HMODULE module, uint8_t* out) {
  char path[260] = {};
  if (module == 0 || GetModuleFileName(module, path, sizeof path) <= 0) return false;
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  if (strncasecmp(base, "lib", 3) == 0) base += 3;  // lib<name>.so
  int n = 0;
  for (; base[n] && base[n] != '.' && n < 8; ++n) out[n] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(base[n])));
  out[n] = 0;
  return true;
}

BOOL GdiInfo(uint8_t* r) { return HeapSummary(r, kGdiHeap); }
BOOL UserInfo(uint8_t* r) { return HeapSummary(r, kUserHeap); }

BOOL MemManInfo(uint8_t* r) {
  uint64_t bytes = GetFreeSpace(0);
  for (const Block& b : GlobalBlocks())
    if (b.owner != 0) bytes += b.size;
  SiPut32(r, 16, static_cast<uint32_t>(bytes / 4096));
  SiPut16(r, 40, 4096);
  return TRUE;
}

HMODULE ModuleFindName(uint8_t* r, const char* name) {
  // The program is the module of the running program; any other name a loaded library.
  HMODULE m = GetModuleHandle(name);
  if (m == 0 && name != nullptr && ModuleName(Program(), r + 4)) {
    char own[9] = {};
    std::memcpy(own, r + 4, 8);
    if (strcasecmp(own, name) == 0 || strcasecmp(name, "TAV") == 0) m = Program();
  }
  if (m == 0 || !ModuleName(m, r + 4)) return 0;
  SiPut16(r, 14, m);
  return m;
}

HMODULE ModuleFindHandle(uint8_t* r, HMODULE module) {
  if (module == Program()) {
    std::memcpy(r + 4, "TAV", 4);
  } else if (!ModuleName(module, r + 4)) {
    return 0;
  }
  SiPut16(r, 14, module);
  return module;
}

BOOL TaskFindHandle(uint8_t* r, HTASK task) {
  if (task == 0 || task != GetCurrentTask()) return FALSE;
  std::memcpy(r + 26, "TAV", 4);
  return TRUE;
}

BOOL GlobalFirst(uint8_t* r, WORD) { return GiveBlock(r, 0); }
BOOL GlobalNext(uint8_t* r, WORD) { return GiveBlock(r, SiGet32(r, kWalkIndex) + 1); }
BOOL LocalFirst(uint8_t* r, HGLOBAL heap) { return GiveItem(r, heap, 0); }
BOOL LocalNext(uint8_t* r) { return GiveItem(r, static_cast<uint16_t>(r[6] | (r[7] << 8)), (r[20] | (r[21] << 8)) + 1u); }
BOOL LocalInfo(uint8_t* r, HGLOBAL heap) {
  SiPut16(r, 4, static_cast<uint32_t>(Items(heap).size()));
  return TRUE;
}

}  // namespace

const SysInfoEntries& SysInfoLayerEntries() {
  static const SysInfoEntries entries{
      .gdiInfo = GdiInfo,
      .userInfo = UserInfo,
      .memManInfo = MemManInfo,
      .moduleFindName = ModuleFindName,
      .moduleFindHandle = ModuleFindHandle,
      .taskFindHandle = TaskFindHandle,
      .globalFirst = GlobalFirst,
      .globalNext = GlobalNext,
      .localFirst = LocalFirst,
      .localNext = LocalNext,
      .localInfo = LocalInfo,
  };
  return entries;
}
