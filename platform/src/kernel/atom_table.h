// The atom table behind the local and global atom calls.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

class AtomTable {
public:
  // Each returns 0 on failure (bad name, table full, no such atom).
  uint16_t Add(const char* name);
  uint16_t Find(const char* name) const;
  // true when the atom was in the table (one reference dropped).
  bool Delete(uint16_t atom);
  // The atom's name ("#nnn" for an integer atom); false when there is none.
  bool Name(uint16_t atom, std::string& out) const;

  struct Entry {
    uint16_t atom;
    std::string name;
    unsigned refs;
  };
  std::vector<Entry> Entries() const;

private:
  struct Slot {
    std::string name;  // first spelling
    unsigned refs = 0;
  };
  std::unordered_map<std::string, uint16_t> m_byKey;  // upper-cased name -> atom
  std::vector<Slot> m_slots = std::vector<Slot>(0x4000);  // atom - 0xC000
  uint32_t m_nextFresh = 0;  // slots never used yet start here
  std::deque<uint16_t> m_freed;  // reused first-in first-out after the fresh ones
};

// What a name passed to an atom call is: an integer atom (its value), a string
// (0), or nothing an atom can be made of (-1).
int AtomIntegerOf(const char* name);

// The session-wide table. In-process until the broker takes it over; the
// global atom calls only go through this interface.
class GlobalAtomService {
public:
  virtual ~GlobalAtomService() = default;
  virtual uint16_t Add(const char* name) = 0;
  virtual uint16_t Find(const char* name) = 0;
  virtual bool Delete(uint16_t atom) = 0;
  virtual bool Name(uint16_t atom, std::string& out) = 0;
  virtual std::vector<AtomTable::Entry> Entries() = 0;
};

GlobalAtomService& GlobalAtoms();
// The broker installs its own service (nullptr: back to the in-process table).
void SetGlobalAtomService(std::unique_ptr<GlobalAtomService> service);

}  // namespace plat
