/*
 * Hands out 16-bit values and keeps one object behind each live value. Add asks NextFresh for an
 * unused value first and falls back to the oldest entry of m_freed, which Remove fills;
 * AddBorrowed stores under a value chosen elsewhere. A slot is live exactly while its kind is not
 * None, so kind, object and m_live must change together. Add and AddBorrowed may resize m_slots,
 * so a Slot reference must not be kept across them.
 */
#include "core/handles.h"

namespace plat {

HandleTable::HandleTable(uint16_t first, uint16_t last, BlockSource blocks, uint16_t blockSize)
    : m_first(first), m_last(last), m_blocks(std::move(blocks)), m_blockSize(blockSize) {
  if (m_first == 0)
    m_first = 1;
  if (m_blocks) {
    m_nextFresh = m_rangeEnd = 0;
  } else {
    m_nextFresh = m_first;
    // 32 bits leave room for one past the end: a last value of 0xFFFF gives 0x10000 instead of
    // wrapping to 0.
    m_rangeEnd = static_cast<uint32_t>(m_last) + 1;
  }
}

uint16_t HandleTable::NextFresh() {
  // The bound of 256 blocks ends the search even when the source keeps returning blocks whose
  // values are all live here.
  for (int blocks = 0; blocks < 256; ++blocks) {
    if (m_nextFresh >= m_rangeEnd && m_blocks) {
      uint16_t base = m_blocks();
      if (base == 0)
        return 0;
      m_nextFresh = base;
      m_rangeEnd = static_cast<uint32_t>(base) + m_blockSize;
      // A base of 0xFF00 with 256 values would end at 0x10000; the cap makes 0xFFFE its last
      // value.
      if (m_rangeEnd > 0xFFFFu)
        m_rangeEnd = 0xFFFFu;  // 0xFFFF is never handed out
    }
    // A value still live here is skipped: a program that joined the broker
    // after it began may get a block it already took from its own stand-in.
    while (m_nextFresh < m_rangeEnd) {
      auto v = static_cast<uint16_t>(m_nextFresh++);
      if (!Owns(v))
        return v;
    }
    if (!m_blocks)
      return 0;
  }
  return 0;
}

uint16_t HandleTable::Add(HandleKind kind, std::unique_ptr<HandleObject> object) {
  if (kind == HandleKind::None || !object)
    return 0;
  uint16_t h = NextFresh();
  if (h == 0) {
    if (m_freed.empty())
      return 0;
    h = m_freed.front();
    m_freed.pop_front();
  }
  if (h >= m_slots.size())
    m_slots.resize(static_cast<size_t>(h) + 1);
  m_slots[h].kind = kind;
  m_slots[h].object = std::move(object);
  ++m_live;
  return h;
}

std::unique_ptr<HandleObject> HandleTable::Remove(uint16_t handle) {
  if (!Owns(handle))
    return nullptr;
  Slot& slot = m_slots[handle];
  slot.kind = HandleKind::None;
  std::unique_ptr<HandleObject> object = std::move(slot.object);
  if (slot.borrowed)
    slot.borrowed = false;
  else
    m_freed.push_back(handle);
  --m_live;
  return object;
}

bool HandleTable::AddBorrowed(uint16_t handle, HandleKind kind, std::unique_ptr<HandleObject> object) {
  if (handle == 0 || handle == 0xFFFF || kind == HandleKind::None || !object || Owns(handle))
    return false;
  if (handle >= m_slots.size())
    m_slots.resize(static_cast<size_t>(handle) + 1);
  m_slots[handle].kind = kind;
  m_slots[handle].borrowed = true;
  m_slots[handle].object = std::move(object);
  ++m_live;
  return true;
}

size_t HandleTable::LiveCount(HandleKind kind) const {
  size_t n = 0;
  for (const Slot& s : m_slots)
    n += (s.kind == kind);
  return n;
}

void HandleTable::ForEach(const std::function<void(uint16_t, HandleKind, HandleObject*)>& f) const {
  for (size_t h = 1; h < m_slots.size(); ++h) {
    if (m_slots[h].kind != HandleKind::None)
      f(static_cast<uint16_t>(h), m_slots[h].kind, m_slots[h].object.get());
  }
}

}  // namespace plat
