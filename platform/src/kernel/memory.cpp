// Global and local memory blocks.
//
// A block never moves while its reservation holds it. Small private blocks (up
// to 64 KiB) take a 64 KiB slot of a pool: one large readable and writable
// reservation whose pages the kernel maps on first touch, so a block costs no
// system call; a slot remembers how far earlier owners wrote, and a new owner
// finds zeros because only those bytes are cleared. Larger blocks and shared
// (GMEM_DDESHARE) blocks own a reservation of address space (mmap PROT_NONE)
// and commit pages as they grow. A block's size is kept exactly as asked for.
//
// Shared blocks behave like any other block inside one process. While the
// program is connected to the broker, a shared block's pages are a memfd
// mapped over its own reservation (so the address and the size rules stay as
// they are) and registered with the broker under its handle; another program
// that gets the handle, or a pointer into the block in a message, maps the
// same memfd. The memfd is sealed against shrinking, so no program can pull
// pages away under another one's mapping.
#include "win/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/handles.h"
#include "ipc/client.h"
#include "kernel/mem_blocks.h"
#include "win/test_kernel.h"

// The leak checker's entries, present only in builds that carry it. Blocks hold
// pointers to the program's other memory (records keep their objects in them),
// so the checker must look inside every block's accessible pages.
extern "C" void __lsan_register_root_region(const void* begin, size_t size) __attribute__((weak));
extern "C" void __lsan_unregister_root_region(const void* begin, size_t size) __attribute__((weak));

namespace {
void ScanRegion(const void* begin, size_t size, bool on) {
  if (size == 0 || !__lsan_register_root_region || !__lsan_unregister_root_region)
    return;
  if (on)
    __lsan_register_root_region(begin, size);
  else
    __lsan_unregister_root_region(begin, size);
}
}  // namespace

namespace plat {
namespace {

constexpr size_t kMinReserve = 64 * 1024;
constexpr DWORD kMaxBlock = 1u << 30;        // larger requests fail
constexpr DWORD kFreeSpace = 16u * 1024 * 1024;  // what GlobalCompact and GetFreeSpace report
constexpr size_t kSlotBytes = kMinReserve;   // a pooled block grows in place up to this
constexpr size_t kPoolSlots = 1024;          // 64 MiB of address space per pool
constexpr size_t kKeepFreeBytes = 64u << 20; // written bytes free slots may hold before pages go back

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundToPages(size_t bytes) {
  size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

// At least 64 KiB, else the next power of two at or above the request.
size_t ReserveSizeFor(size_t bytes) {
  size_t r = kMinReserve;
  while (r < bytes)
    r <<= 1;
  return RoundToPages(r);
}

// The pools of one block table. Slots are numbered across pools; freed slots are
// reused last-freed first, while their lines are still in the cache.
class SlotPools {
public:
  SlotPools() = default;
  SlotPools(const SlotPools&) = delete;
  SlotPools& operator=(const SlotPools&) = delete;
  ~SlotPools() {
    for (char* p : m_pools)
      munmap(p, kPoolSlots * kSlotBytes);
  }

  // A slot whose first `bytes` read as zero, or -1 when no address space is left.
  long Take(size_t bytes) {
    if (m_free.empty() && !Grow())
      return -1;
    long slot = m_free.back();
    m_free.pop_back();
    m_freeWritten -= m_written[static_cast<size_t>(slot)];
    Clear(slot, 0, bytes);
    return slot;
  }

  void Give(long slot) {
    // A freed slot keeps its pages for the next owner, who clears only what was
    // written. Past a bound on what free slots hold, the pages go back instead.
    uint32_t& written = m_written[static_cast<size_t>(slot)];
    if (m_freeWritten + written > kKeepFreeBytes) {
      madvise(Base(slot), RoundToPages(written), MADV_DONTNEED);  // reads as zero again
      written = 0;
    }
    m_freeWritten += written;
    m_free.push_back(slot);
  }

  // Zeroes [from, to) of the slot where an earlier owner may have written, and
  // notes that the present owner may write up to `to`.
  void Clear(long slot, size_t from, size_t to) {
    uint32_t& written = m_written[static_cast<size_t>(slot)];
    if (from < written)
      std::memset(Base(slot) + from, 0, std::min<size_t>(to, written) - from);
    written = static_cast<uint32_t>(std::max<size_t>(written, to));
  }

  char* Base(long slot) const {
    return m_pools[static_cast<size_t>(slot) / kPoolSlots] + static_cast<size_t>(slot) % kPoolSlots * kSlotBytes;
  }

  // The slot holding an address, or -1.
  long SlotOf(uintptr_t a) const {
    for (size_t i = 0; i < m_pools.size(); ++i) {
      auto base = reinterpret_cast<uintptr_t>(m_pools[i]);
      if (a >= base && a < base + kPoolSlots * kSlotBytes)
        return static_cast<long>(i * kPoolSlots + (a - base) / kSlotBytes);
    }
    return -1;
  }

  void SetOwner(long slot, uint16_t h) { m_owner[static_cast<size_t>(slot)] = h; }
  uint16_t Owner(long slot) const { return m_owner[static_cast<size_t>(slot)]; }

private:
  bool Grow() {
    void* p = mmap(nullptr, kPoolSlots * kSlotBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
      return false;
    ScanRegion(p, kPoolSlots * kSlotBytes, true);
    long first = static_cast<long>(m_pools.size() * kPoolSlots);
    m_pools.push_back(static_cast<char*>(p));
    m_written.resize(m_pools.size() * kPoolSlots, 0);
    m_owner.resize(m_pools.size() * kPoolSlots, 0);
    for (long i = static_cast<long>(kPoolSlots) - 1; i >= 0; --i)
      m_free.push_back(first + i);  // lowest slot first
    return true;
  }

  std::vector<char*> m_pools;
  std::vector<long> m_free;
  std::vector<uint32_t> m_written;  // per slot: bytes an owner may have written since it was last zero
  std::vector<uint16_t> m_owner;    // per slot: the handle it belongs to
  size_t m_freeWritten = 0;         // written bytes held by free slots
};

// The address space behind one block: a pool slot, or a reservation of its own.
struct Mapping {
  char* base = nullptr;
  size_t reserved = 0;
  size_t committed = 0;  // accessible bytes from base, whole pages (own reservations)
  SlotPools* pools = nullptr;  // set for a pool slot
  long slot = -1;
  int memfd = -1;  // a shared block's pages, when another program may map them
  uint64_t ident = 0;  // that memfd's inode: tells a block from a later one under the same handle

  bool Pooled() const { return pools != nullptr; }

  bool TakeSlot(SlotPools& from, size_t bytes) {
    long s = from.Take(bytes);
    if (s < 0)
      return false;
    pools = &from;
    slot = s;
    base = from.Base(s);
    reserved = committed = kSlotBytes;
    return true;
  }

  bool Reserve(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
      return false;
    base = static_cast<char*>(p);
    reserved = bytes;
    committed = 0;
    return true;
  }

  // Makes at least [0, bytes) accessible; fresh pages read as zero. A pool slot
  // grown from `from` bytes reads as zero beyond them, as fresh pages do.
  bool Commit(size_t bytes, size_t from = 0) {
    if (memfd >= 0) {
      size_t want = RoundToPages(std::max<size_t>(bytes, 1));
      if (want <= committed)
        return true;
      if (want > reserved || ftruncate(memfd, static_cast<off_t>(want)) != 0)
        return false;
      if (mmap(base + committed, want - committed, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, memfd,
               static_cast<off_t>(committed)) == MAP_FAILED)
        return false;
      ScanRegion(base, committed, false);
      committed = want;
      ScanRegion(base, committed, true);
      return true;
    }
    if (Pooled()) {
      if (bytes > reserved)
        return false;
      pools->Clear(slot, from, bytes);
      return true;
    }
    size_t want = RoundToPages(bytes);
    if (want <= committed)
      return true;
    if (want > reserved)
      return false;
    if (mprotect(base + committed, want - committed, PROT_READ | PROT_WRITE) != 0)
      return false;
    ScanRegion(base, committed, false);
    committed = want;
    ScanRegion(base, committed, true);
    return true;
  }

  // Gives back the pages beyond bytes; they read as zero when committed again.
  // A pool slot keeps its pages until it is freed.
  void Decommit(size_t bytes) {
    if (Pooled() || memfd >= 0)
      return;
    size_t keep = RoundToPages(bytes);
    if (keep >= committed)
      return;
    madvise(base + keep, committed - keep, MADV_DONTNEED);
    mprotect(base + keep, committed - keep, PROT_NONE);
    ScanRegion(base, committed, false);
    committed = keep;
    ScanRegion(base, committed, true);
  }

  void Release() {
    if (Pooled())
      pools->Give(slot);
    else if (base) {
      ScanRegion(base, committed, false);
      munmap(base, reserved);
    }
    if (memfd >= 0)
      close(memfd);
    memfd = -1;
    ident = 0;
    base = nullptr;
    reserved = committed = 0;
    pools = nullptr;
    slot = -1;
  }
};

// Attribute bits a block keeps (the same bits for global and local flags where they agree).
constexpr UINT kKeptFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

struct Block : HandleObject {
  Mapping map;
  DWORD size = 0;
  UINT flags = 0;  // GMEM_MOVEABLE, GMEM_DDESHARE
  bool discardable = false;
  bool discarded = false;
  bool borrowed = false;  // another program's shared block, mapped here
  unsigned lockCount = 0;
  ~Block() override { map.Release(); }

#if !defined(__SANITIZE_ADDRESS__)
  // Blocks come and go with every allocation: the storage of freed ones is kept on
  // a list for the next (the tables are used from one thread), which spares the
  // general allocator a call each way. Builds with the address checker leave it
  // out, so a block used after it was freed is still caught there.
  static void* operator new(size_t bytes) {
    std::vector<void*>& kept = Kept();
    if (bytes == sizeof(Block) && !kept.empty()) {
      void* p = kept.back();
      kept.pop_back();
      return p;
    }
    return ::operator new(bytes);
  }
  static void operator delete(void* p, size_t bytes) {
    std::vector<void*>& kept = Kept();
    if (bytes == sizeof(Block) && kept.size() < kKeepBlocks) {
      kept.push_back(p);
      return;
    }
    ::operator delete(p);
  }

private:
  static constexpr size_t kKeepBlocks = 1024;
  static std::vector<void*>& Kept() {
    static std::vector<void*>& kept = *new std::vector<void*>;  // lives as long as the process
    return kept;
  }
#endif
};

// One table of blocks: the global one and the local one share the rules.
class BlockTable {
public:
  BlockTable(const char* prefix, HandleKind kind, HandleTable::BlockSource source)
      : m_prefix(prefix), m_kind(kind), m_table(1, 0xFFFE, std::move(source)) {}

  uint16_t Alloc(UINT flags, DWORD bytes, UINT discardableBits) {
    if (bytes > kMaxBlock)
      return 0;
    auto block = std::make_unique<Block>();
    block->flags = flags & kKeptFlags;
    block->discardable = (flags & discardableBits) != 0 && (flags & GMEM_MOVEABLE);
    if (bytes == 0 && (flags & GMEM_MOVEABLE)) {
      block->discarded = true;  // a moveable block of no bytes starts out discarded
    } else if (!GiveMemory(*block, bytes)) {
      return 0;
    }
    Block* b = block.get();
    uint16_t h = m_table.Add(m_kind, std::move(block));
    if (h != 0) {
      Remember(*b, h);
      if ((b->flags & GMEM_DDESHARE) && m_kind == HandleKind::Global && !b->discarded && ipc::Connected())
        Share(*b, h);
    }
    return h;
  }

  uint16_t ReAlloc(uint16_t h, DWORD bytes, UINT flags, UINT discardableBits) {
    Block* b = Find(h, "ReAlloc");
    if (!b)
      return 0;
    if (flags & GMEM_MODIFY) {
      if (flags & GMEM_MOVEABLE)
        b->flags |= GMEM_MOVEABLE;
      b->discardable = (flags & discardableBits) != 0 && (b->flags & GMEM_MOVEABLE);
      return h;
    }
    if (bytes > kMaxBlock)
      return 0;
    if (b->map.memfd >= 0 || b->borrowed) {
      // A block other programs may map grows and shrinks in place only.
      if (b->borrowed || bytes > b->map.reserved || !b->map.Commit(bytes, b->size))
        return 0;
      b->size = bytes;
      ipc::ShmSize(h, bytes);
      return h;
    }
    if (bytes == 0 && (flags & GMEM_MOVEABLE) && (b->flags & GMEM_MOVEABLE)) {
      if (b->lockCount != 0)
        return 0;
      Forget(*b);
      b->map.Release();
      b->size = 0;
      b->discarded = true;
      return h;
    }
    if (b->discarded) {
      if (!GiveMemory(*b, bytes))
        return 0;
      b->discarded = false;
      Remember(*b, h);
      if ((b->flags & GMEM_DDESHARE) && m_kind == HandleKind::Global && ipc::Connected())
        Share(*b, h);
      return h;
    }
    if (bytes <= b->map.reserved) {
      if (bytes > b->size) {
        if (!b->map.Commit(bytes, b->size))
          return 0;
        // Bytes that were given back by an earlier shrink are zero again,
        // but the tail of the last page may still hold old data.
        if (flags & GMEM_ZEROINIT)
          std::memset(b->map.base + b->size, 0, bytes - b->size);
      } else {
        b->map.Decommit(bytes);
      }
      b->size = bytes;
      return h;
    }
    // Beyond the reservation the block must move: only when nobody holds its address.
    bool mayMove = b->lockCount == 0 && ((b->flags & GMEM_MOVEABLE) || (flags & GMEM_MOVEABLE));
    if (!mayMove)
      return 0;
    Block moved;
    moved.flags = b->flags;
    if (!GiveMemory(moved, bytes))
      return 0;
    std::memcpy(moved.map.base, b->map.base, b->size);
    Forget(*b);
    std::swap(b->map, moved.map);
    b->size = bytes;
    Remember(*b, h);
    return h;
  }

  uint16_t Free(uint16_t h) {
    Block* b = Find(h, "Free");
    if (!b)
      return h;
    if (b->lockCount != 0)
      ContractNote(m_prefix + "Free of block " + std::to_string(h) + " locked " + std::to_string(b->lockCount) +
                   " times");
    if (b->map.memfd >= 0 || b->borrowed)
      ipc::ShmFree(h);
    Forget(*b);
    m_table.Remove(h);
    return 0;
  }

  void* Lock(uint16_t h) {
    Block* b = Find(h, "Lock");
    if (!b || b->discarded)
      return nullptr;
    if (b->borrowed)
      Refresh(*b, h);
    ++b->lockCount;
    return b->map.base;
  }

  // A handle that is not ours may be another program's shared block: it is
  // mapped here on first use.
  void Import(uint16_t h) {
    if (h == 0 || m_kind != HandleKind::Global || m_table.KindOf(h) != HandleKind::None || !ipc::Connected())
      return;
    int fd = -1;
    uint64_t size = 0;
    if (!ipc::ShmGet(h, &fd, &size))
      return;
    auto block = std::make_unique<Block>();
    block->flags = GMEM_MOVEABLE | GMEM_DDESHARE;
    block->borrowed = true;
    if (!MapBorrowed(block->map, fd, size, &block->size)) {
      close(fd);
      return;
    }
    Block* b = block.get();
    if (m_table.AddBorrowed(h, m_kind, std::move(block)))
      Remember(*b, h);
  }

  // Another program freed a shared block: it goes here too (unless the handle
  // already names a later block, ident telling them apart; 0: whichever).
  void Dropped(uint16_t h, uint64_t ident) {
    Block* b = Peek(h);
    if (!b || (b->map.memfd < 0 && !b->borrowed) || (ident && b->map.ident && b->map.ident != ident))
      return;
    Forget(*b);
    m_table.Remove(h);
  }

  // The handle and offset of a place in a block other programs can map.
  bool PlaceOf(const void* p, uint16_t* handle, uint32_t* offset, uint64_t* ident) {
    uint16_t h = HandleOf(p);
    Block* b = Peek(h);
    if (!b || (b->map.memfd < 0 && !b->borrowed))
      return false;
    *handle = h;
    *offset = static_cast<uint32_t>(static_cast<const char*>(p) - b->map.base);
    if (ident)
      *ident = b->map.ident;
    return true;
  }

  void* AddressOf(uint16_t h, uint32_t offset, uint64_t ident, bool* stale) {
    Import(h);
    Block* b = Peek(h);
    if (!b || (b->map.memfd < 0 && !b->borrowed) || b->discarded)
      return nullptr;
    if (ident && b->map.ident && b->map.ident != ident) {
      if (stale)
        *stale = true;
      return nullptr;
    }
    if (offset >= std::max<DWORD>(b->size, 1))
      return nullptr;
    return b->map.base + offset;
  }

  BOOL Unlock(uint16_t h) {
    Block* b = Find(h, "Unlock");
    if (!b || b->lockCount == 0)
      return FALSE;
    --b->lockCount;
    return b->lockCount != 0;
  }

  DWORD Size(uint16_t h) {
    Import(h);
    Block* b = Peek(h);
    return (b && !b->discarded) ? b->size : 0;
  }

  UINT Flags(uint16_t h, UINT discardableBit) {
    Import(h);
    Block* b = Peek(h);
    if (!b)
      return 0;
    UINT f = std::min(b->lockCount, 255u);
    if (b->discardable)
      f |= discardableBit;
    if (b->discarded)
      f |= GMEM_DISCARDED;
    if (b->flags & GMEM_DDESHARE)
      f |= GMEM_DDESHARE;
    return f;
  }

  uint16_t HandleOf(const void* address) const {
    auto a = reinterpret_cast<uintptr_t>(address);
    if (long slot = m_pools.SlotOf(a); slot >= 0) {
      uint16_t h = m_pools.Owner(slot);
      const auto* b = m_table.Get<Block>(h, m_kind);
      if (!b || !b->map.Pooled() || b->map.slot != slot)
        return 0;
      return a < reinterpret_cast<uintptr_t>(b->map.base) + std::max<DWORD>(b->size, 1) ? h : 0;
    }
    auto it = m_byAddress.upper_bound(a);
    if (it == m_byAddress.begin())
      return 0;
    --it;
    const auto* b = m_table.Get<Block>(it->second, m_kind);
    if (!b)
      return 0;
    uintptr_t end = it->first + std::max<uintptr_t>(b->size, 1);
    return a < end ? it->second : 0;
  }

  size_t LiveCount() const { return m_table.LiveCount(); }

private:
  Block* Find(uint16_t h, const char* op) {
    Import(h);
    Block* b = m_table.Get<Block>(h, m_kind);
    if (!b && h != 0)
      ContractNote(m_prefix + op + " of a handle that is not a live block: " + std::to_string(h));
    return b;
  }

  // Queries only: a caller may ask whether a handle is still live without breaching anything.
  Block* Peek(uint16_t h) { return m_table.Get<Block>(h, m_kind); }

  // Small private blocks take a pool slot; large and shared ones a reservation of their own.
  bool GiveMemory(Block& b, DWORD bytes) {
    Mapping m;
    if (bytes <= kSlotBytes && !(b.flags & GMEM_DDESHARE)) {
      if (!m.TakeSlot(m_pools, bytes))
        return false;
      b.map.Release();
      b.map = m;
      b.size = bytes;
      return true;
    }
    if (!m.Reserve(ReserveSizeFor(bytes)))
      return false;
    if (!m.Commit(bytes)) {
      m.Release();
      return false;
    }
    b.map.Release();
    b.map = m;
    b.size = bytes;
    return true;
  }

  // Moves a fresh shared block's pages into a sealed memfd and registers it.
  // On any failure the block stays private to this program, and works here.
  void Share(Block& b, uint16_t h) {
    int fd = memfd_create("tav-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
      return;
    Mapping& m = b.map;
    size_t bytes = std::max<size_t>(m.committed, PageSize());
    bool ok = !m.Pooled() && m.base && ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
              fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) == 0 && pwrite(fd, m.base, m.committed, 0) ==
              static_cast<ssize_t>(m.committed) &&
              mmap(m.base, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    if (!ok) {
      close(fd);
      return;
    }
    ScanRegion(m.base, m.committed, false);
    m.committed = bytes;
    ScanRegion(m.base, m.committed, true);
    m.memfd = fd;
    m.ident = Ident(fd);
    if (!ipc::ShmNew(h, fd, b.size))
      LogEvent("broker", "shared block " + std::to_string(h) + " stays in this program");
  }

  static uint64_t Ident(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
  }

  // Maps another program's memfd: never more than it really holds.
  static bool MapBorrowed(Mapping& m, int fd, uint64_t size, DWORD* mapped) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || !(fcntl(fd, F_GET_SEALS) & F_SEAL_SHRINK) || size > kMaxBlock)
      return false;
    size = std::min<uint64_t>(size, static_cast<uint64_t>(st.st_size));
    if (!m.Reserve(ReserveSizeFor(static_cast<size_t>(size))))
      return false;
    m.memfd = fd;
    m.ident = static_cast<uint64_t>(st.st_ino);
    if (!Grow(m, static_cast<size_t>(size))) {
      m.memfd = -1;  // the caller still owns the descriptor
      m.Release();
      return false;
    }
    *mapped = static_cast<DWORD>(size);
    return true;
  }

  // Maps [committed, bytes) of a borrowed block's memfd.
  static bool Grow(Mapping& m, size_t bytes) {
    size_t want = RoundToPages(std::max<size_t>(bytes, 1));
    if (want <= m.committed)
      return true;
    if (want > m.reserved)
      return false;
    if (mmap(m.base + m.committed, want - m.committed, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m.memfd,
             static_cast<off_t>(m.committed)) == MAP_FAILED)
      return false;
    ScanRegion(m.base, m.committed, false);
    m.committed = want;
    ScanRegion(m.base, m.committed, true);
    return true;
  }

  // A borrowed block's size as its owner left it (the owner may have grown it).
  void Refresh(Block& b, uint16_t h) {
    int fd = -1;
    uint64_t size = 0;
    if (!ipc::ShmGet(h, &fd, &size))
      return;
    struct stat st{};
    if (fstat(fd, &st) == 0) {
      size = std::min<uint64_t>(size, static_cast<uint64_t>(st.st_size));
      if (size <= b.map.reserved && Grow(b.map, static_cast<size_t>(size)))
        b.size = static_cast<DWORD>(size);
    }
    close(fd);
  }

  void Remember(const Block& b, uint16_t h) {
    if (b.map.Pooled())
      m_pools.SetOwner(b.map.slot, h);
    else if (b.map.base)
      m_byAddress[reinterpret_cast<uintptr_t>(b.map.base)] = h;
  }

  void Forget(const Block& b) {
    if (b.map.base && !b.map.Pooled())
      m_byAddress.erase(reinterpret_cast<uintptr_t>(b.map.base));
  }

  std::string m_prefix;
  HandleKind m_kind;
  SlotPools m_pools;  // before the table: blocks give their slots back as the table goes
  HandleTable m_table;
  std::map<uintptr_t, uint16_t> m_byAddress;  // block base -> handle
};

struct MemoryState {
  BlockTable global{"Global", HandleKind::Global, [] { return NextGlobalHandleBlock(); }};
  BlockTable local{"Local", HandleKind::Local, nullptr};
};

// The blocks live as long as the process: code that runs while the program
// ends may still use them, and a leak checker looking at what is left at exit
// must still find the pointers they hold.
MemoryState& State() {
  static MemoryState& s = *new MemoryState;
  return s;
}

}  // namespace
}  // namespace plat

using plat::State;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return State().global.Alloc(flags, bytes, GMEM_DISCARDABLE); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
  return State().global.ReAlloc(mem, bytes, flags, GMEM_DISCARDABLE);
}
HGLOBAL GlobalFree(HGLOBAL mem) { return State().global.Free(mem); }
void* GlobalLock(HGLOBAL mem) { return State().global.Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return State().global.Unlock(mem); }
DWORD GlobalSize(HGLOBAL mem) { return State().global.Size(mem); }
UINT GlobalFlags(HGLOBAL mem) { return State().global.Flags(mem, GMEM_DISCARDABLE); }
HGLOBAL GlobalHandle(const void* address) { return State().global.HandleOf(address); }
DWORD GlobalCompact(DWORD) { return plat::kFreeSpace; }
DWORD GetFreeSpace(UINT) { return plat::kFreeSpace; }

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return State().local.Alloc(flags, bytes, LMEM_DISCARDABLE); }
HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags) {
  return State().local.ReAlloc(mem, bytes, flags, LMEM_DISCARDABLE);
}
HLOCAL LocalFree(HLOCAL mem) { return State().local.Free(mem); }
void* LocalLock(HLOCAL mem) { return State().local.Lock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return State().local.Unlock(mem); }
UINT LocalSize(HLOCAL mem) { return State().local.Size(mem); }

size_t plat::test::LiveGlobalBlocks() { return State().global.LiveCount(); }
size_t plat::test::LiveLocalBlocks() { return State().local.LiveCount(); }

bool plat::SharedPlace(const void* p, uint16_t* handle, uint32_t* offset, uint64_t* ident) {
  return State().global.PlaceOf(p, handle, offset, ident);
}
void* plat::SharedAddress(uint16_t handle, uint32_t offset, uint64_t ident, bool* stale) {
  return State().global.AddressOf(handle, offset, ident, stale);
}
void plat::SharedFreedElsewhere(uint16_t handle, uint64_t ident) { State().global.Dropped(handle, ident); }
