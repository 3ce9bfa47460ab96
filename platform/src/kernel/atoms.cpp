/*
 * Keeps reference-counted tables of names and serves the local and global atom calls from them. A
 * name is first classified: integer atoms are answered by their value alone, while strings are
 * looked up under an upper-cased key. Local calls use their own AtomTable directly; global calls
 * go through a replaceable service, which by default wraps a second table. Both hang off one state
 * object built on first use.
 */
#include "win/atoms.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kernel/atom_table.h"
#include "kernel/str_ansi.h"
#include "win/test_kernel.h"

namespace plat {
namespace {

constexpr uint16_t kFirstStringAtom = 0xC000;
constexpr size_t kMaxName = 255;

enum class NameKind { Invalid, Integer, String };

// An integer atom comes as MAKEINTATOM(n) or as "#n" with decimal digits only.
NameKind Classify(const char* name, uint16_t& integer) {
  auto p = reinterpret_cast<uintptr_t>(name);
  // A value that fits in 16 bits is a number and not an address, so this test must come before
  // name is read.
  if ((p >> 16) == 0) {
    integer = static_cast<uint16_t>(p);
    return (integer != 0 && integer < MAXINTATOM) ? NameKind::Integer : NameKind::Invalid;
  }
  // Looks at no more than 256 bytes, enough to tell that a name is too long.
  size_t len = strnlen(name, kMaxName + 1);
  if (len == 0 || len > kMaxName)
    return NameKind::Invalid;
  // A lone "#" is an ordinary string.
  if (name[0] != '#' || len == 1)
    return NameKind::String;
  uint32_t v = 0;
  for (size_t i = 1; i < len; ++i) {
    if (name[i] < '0' || name[i] > '9')
      return NameKind::String;
    v = v * 10 + static_cast<uint32_t>(name[i] - '0');
    // Testing after each digit keeps v small, so a long run of digits cannot overflow it.
    if (v >= MAXINTATOM)
      return NameKind::Invalid;
  }
  if (v == 0)
    return NameKind::Invalid;
  integer = static_cast<uint16_t>(v);
  return NameKind::Integer;
}

// Add, Find and Delete must all build the key this way, or an entry could not be found again.
std::string Key(const char* name) {
  std::string k(name);
  for (char& c : k)
    c = static_cast<char>(ansi::ToUpper(static_cast<unsigned char>(c)));
  return k;
}

}  // namespace

// 0 can stand for a string because Classify never reports an integer atom of value 0.
int AtomIntegerOf(const char* name) {
  uint16_t integer = 0;
  switch (Classify(name, integer)) {
    case NameKind::Invalid:
      return -1;
    case NameKind::Integer:
      return integer;
    case NameKind::String:
      break;
  }
  return 0;
}

uint16_t AtomTable::Add(const char* name) {
  uint16_t integer = 0;
  switch (Classify(name, integer)) {
    case NameKind::Invalid:
      return 0;
    case NameKind::Integer:
      return integer;
    case NameKind::String:
      break;
  }
  std::string key = Key(name);
  // A known name, in whatever case, gains a reference and keeps its atom and first spelling.
  if (auto it = m_byKey.find(key); it != m_byKey.end()) {
    ++m_slots[it->second - kFirstStringAtom].refs;
    return it->second;
  }
  uint16_t atom = 0;
  // Freed atoms are reused only once the fresh ones have run out, and then oldest first, so a
  // stale atom does not soon name something else. The 0x4000 slots give atoms 0xC000 to 0xFFFF.
  if (m_nextFresh < m_slots.size()) {
    atom = static_cast<uint16_t>(kFirstStringAtom + m_nextFresh++);
  } else if (!m_freed.empty()) {
    atom = m_freed.front();
    m_freed.pop_front();
  } else {
    return 0;
  }
  Slot& s = m_slots[atom - kFirstStringAtom];
  s.name = name;
  s.refs = 1;
  m_byKey.emplace(std::move(key), atom);
  return atom;
}

uint16_t AtomTable::Find(const char* name) const {
  uint16_t integer = 0;
  switch (Classify(name, integer)) {
    case NameKind::Invalid:
      return 0;
    case NameKind::Integer:
      return integer;
    case NameKind::String:
      break;
  }
  // A lookup takes no reference, so it needs no matching Delete.
  auto it = m_byKey.find(Key(name));
  return it == m_byKey.end() ? 0 : it->second;
}

bool AtomTable::Delete(uint16_t atom) {
  if (atom == 0)
    return false;
  if (atom < kFirstStringAtom)
    return true;  // integer atoms have no entry to drop
  // The index is in range for every atom that gets here: 0xFFFF - 0xC000 is 0x3FFF, the last slot.
  Slot& s = m_slots[atom - kFirstStringAtom];
  if (s.refs == 0)
    return false;
  if (--s.refs == 0) {
    // The key is rebuilt from the stored spelling, so it must be erased before the name is
    // cleared.
    m_byKey.erase(Key(s.name.c_str()));
    s.name.clear();
    m_freed.push_back(atom);
  }
  return true;
}

bool AtomTable::Name(uint16_t atom, std::string& out) const {
  if (atom == 0)
    return false;
  if (atom < kFirstStringAtom) {
    out = "#" + std::to_string(atom);
    return true;
  }
  const Slot& s = m_slots[atom - kFirstStringAtom];
  if (s.refs == 0)
    return false;
  out = s.name;
  return true;
}

std::vector<AtomTable::Entry> AtomTable::Entries() const {
  std::vector<Entry> out;
  // Walks the slots, so the entries come out in rising atom order.
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i].refs != 0)
      out.push_back({static_cast<uint16_t>(kFirstStringAtom + i), m_slots[i].name, m_slots[i].refs});
  return out;
}

namespace {

// The default service, used until another is installed and again after a null one is set.
class LocalGlobalAtoms final : public GlobalAtomService {
public:
  uint16_t Add(const char* name) override { return m_table.Add(name); }
  uint16_t Find(const char* name) override { return m_table.Find(name); }
  bool Delete(uint16_t atom) override { return m_table.Delete(atom); }
  bool Name(uint16_t atom, std::string& out) override { return m_table.Name(atom, out); }
  std::vector<AtomTable::Entry> Entries() override { return m_table.Entries(); }

private:
  AtomTable m_table;
};

// The two tables share nothing: a name added locally is not found by the global calls.
struct AtomState {
  AtomTable local;
  std::unique_ptr<GlobalAtomService> global = std::make_unique<LocalGlobalAtoms>();
};

AtomState& State() {
  static AtomState s;
  return s;
}

// Cuts a name that does not fit and always ends it: "#1234" with size 4 gives "#12" and returns 3.
// When it returns 0 for a missing atom or unusable buffer, nothing is written.
UINT CopyName(bool found, const std::string& name, LPSTR buffer, int size) {
  if (!found || !buffer || size <= 0)
    return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

}  // namespace

GlobalAtomService& GlobalAtoms() { return *State().global; }

// The previous service is destroyed here together with its atoms, none of which are carried over.
// References obtained earlier from GlobalAtoms() become invalid.
void SetGlobalAtomService(std::unique_ptr<GlobalAtomService> service) {
  State().global = service ? std::move(service) : std::make_unique<LocalGlobalAtoms>();
}

}  // namespace plat

using plat::State;

// The requested size is ignored, as the table has a fixed number of slots.
BOOL InitAtomTable(int) { return TRUE; }
ATOM AddAtom(LPCSTR name) { return State().local.Add(name); }
ATOM FindAtom(LPCSTR name) { return State().local.Find(name); }
// Success is 0 and failure gives the atom back, the reverse of AtomTable::Delete.
ATOM DeleteAtom(ATOM atom) { return State().local.Delete(atom) ? 0 : atom; }
UINT GetAtomName(ATOM atom, LPSTR buffer, int size) {
  std::string name;
  bool found = State().local.Name(atom, name);
  return plat::CopyName(found, name, buffer, size);
}

// The service is fetched on each call, so a newly installed one takes effect at once.
ATOM GlobalAddAtom(LPCSTR name) { return plat::GlobalAtoms().Add(name); }
ATOM GlobalFindAtom(LPCSTR name) { return plat::GlobalAtoms().Find(name); }
ATOM GlobalDeleteAtom(ATOM atom) { return plat::GlobalAtoms().Delete(atom) ? 0 : atom; }
UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size) {
  std::string name;
  bool found = plat::GlobalAtoms().Name(atom, name);
  return plat::CopyName(found, name, buffer, size);
}

std::vector<plat::test::AtomInfo> plat::test::GlobalAtomEntries() {
  std::vector<AtomInfo> out;
  for (const auto& e : plat::GlobalAtoms().Entries())
    out.push_back({e.atom, e.name, e.refs});
  return out;
}
