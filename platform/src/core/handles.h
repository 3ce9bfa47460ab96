// Tables of 16-bit handles. A handle is an index into its table's slots; each
// slot remembers the kind of object it holds, so a handle of the wrong kind or
// a freed one is refused instead of being dereferenced. Freed values go to the
// back of a first-in first-out queue and are reused only after every fresh
// value is used up, so a stale handle is far more likely to be rejected than
// to alias a new object.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

enum class HandleKind : uint8_t {
  None = 0,
  Window,
  Global,
  Local,
  // GDI objects share one handle space; DeleteObject/GetObject tell them apart by kind.
  Pen,
  Brush,
  Font,
  Bitmap,
  Region,
  Palette,
  DC,
  MetaFile,
  Menu,
  Accel,
  Cursor,
  Icon,
  Module,
  Resource,
  Hook,
  Task,
  Other,
};

struct HandleObject {
  virtual ~HandleObject() = default;
};

class HandleTable {
public:
  // Values are handed out from [first, last]. A table may also take its values
  // in blocks (the window and global tables are shared between processes and
  // take blocks of 256 from the broker): pass a source that returns the first
  // value of the next free block, or 0 when none is left.
  using BlockSource = std::function<uint16_t()>;
  HandleTable(uint16_t first = 1, uint16_t last = 0xFFFE, BlockSource blocks = nullptr, uint16_t blockSize = 256);

  // Stores the object and returns its handle, or 0 when the table is full.
  uint16_t Add(HandleKind kind, std::unique_ptr<HandleObject> object);

  // The object behind a live handle (any kind), or nullptr. These run on every
  // call that takes a handle, so they are inline.
  HandleObject* Get(uint16_t handle) const { return Owns(handle) ? m_slots[handle].object.get() : nullptr; }
  HandleKind KindOf(uint16_t handle) const { return Owns(handle) ? m_slots[handle].kind : HandleKind::None; }

  // The object when the handle is live and of the given kind, else nullptr.
  template <class T>
  T* Get(uint16_t handle, HandleKind kind) const {
    if (KindOf(handle) != kind)
      return nullptr;
    return static_cast<T*>(Get(handle));
  }

  // Takes the object out of the table; the handle becomes stale.
  std::unique_ptr<HandleObject> Remove(uint16_t handle);

  // Stores an object under a value another process handed out (a shared block
  // this process maps): false when the value is in use here. Such a value is
  // never handed out by this table, also not after it is removed.
  bool AddBorrowed(uint16_t handle, HandleKind kind, std::unique_ptr<HandleObject> object);

  size_t LiveCount() const { return m_live; }
  size_t LiveCount(HandleKind kind) const;
  // Calls f(handle, kind, object) for every live handle in ascending order.
  void ForEach(const std::function<void(uint16_t, HandleKind, HandleObject*)>& f) const;

private:
  struct Slot {
    HandleKind kind = HandleKind::None;
    bool borrowed = false;
    std::unique_ptr<HandleObject> object;
  };
  bool Owns(uint16_t handle) const {
    return handle != 0 && handle < m_slots.size() && m_slots[handle].kind != HandleKind::None;
  }
  uint16_t NextFresh();

  uint16_t m_first;
  uint16_t m_last;
  BlockSource m_blocks;
  uint16_t m_blockSize;
  uint32_t m_nextFresh;   // next never-used value in the current range
  uint32_t m_rangeEnd;    // one past the current range
  std::vector<Slot> m_slots;  // indexed by handle value
  std::deque<uint16_t> m_freed;
  size_t m_live = 0;
};

}  // namespace plat
