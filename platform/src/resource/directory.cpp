// Finding a module's resource blob and checking it.
#include "resource/directory.h"

#include <cstring>
#include <map>

#include "kernel/module.h"
#include "resource/format.h"

namespace plat::res {

namespace {

// Reads little-endian byte by byte, so p needs no alignment: 01 02 00 00 gives 513.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(const char* s) {
  std::string out;
  for (; *s; ++s)
    out.push_back(UpperAscii(*s));
  return out;
}

// A key given the period way: a number in the pointer, "#n", or a name.
struct Key {
  // A valid key has either a non-zero number or a non-empty name, and the other field keeps its
  // default. Find can therefore compare both fields without asking which kind it has.
  uint16_t number = 0;
  std::string name;
  bool valid = true;
};

Key KeyOf(LPCSTR p) {
  Key k;
  if (IS_INTRESOURCE(p)) {
    k.number = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
    k.valid = k.number != 0;
    return k;
  }
  if (p[0] == '#') {
    uint32_t n = 0;
    const char* d = p + 1;
    if (!*d)
      k.valid = false;
    for (; *d; ++d) {
      // Testing the range at every digit stops long input before n can wrap: "#65536" fails when
      // 6553 * 10 + 6 passes 0xFFFF.
      if (*d < '0' || *d > '9' || (n = n * 10 + static_cast<uint32_t>(*d - '0')) > 0xFFFF) {
        k.valid = false;
        break;
      }
    }
    k.number = static_cast<uint16_t>(n);
    // "#0" is refused just as a plain zero is.
    k.valid = k.valid && n != 0;
    return k;
  }
  k.name = Upper(p);
  k.valid = !k.name.empty();
  return k;
}

// The parse result for one module, with the blob and size it came from. A failed parse is kept
// too, with ok false.
struct Cached {
  const uint8_t* blob = nullptr;
  size_t size = 0;
  bool ok = false;
  Directory directory;
};

struct DirectoryState {
  std::map<HMODULE, Cached> cache;
  std::map<HMODULE, std::pair<const uint8_t*, size_t>> attached;
};

DirectoryState& State() {
  static DirectoryState state;
  return state;
}

}  // namespace

// Entries point into the blob instead of copying it, so the blob must outlive the directory. They
// are gathered in a local list and stored only when all pass; after a failure the directory is
// empty.
bool Directory::Parse(const uint8_t* blob, size_t size) {
  m_blob = nullptr;
  m_entries.clear();
  if (!blob || size < kBlobHeaderSize || std::memcmp(blob, kBlobMagic, sizeof kBlobMagic) != 0)
    return false;
  uint32_t count = Read32(blob + 8);
  uint32_t poolAt = Read32(blob + 12);
  uint32_t poolSize = Read32(blob + 16);
  // Dividing the room left avoids a product of count and entry size that could overflow.
  if (count > (size - kBlobHeaderSize) / kBlobEntrySize)
    return false;
  // The subtraction can't wrap because poolAt has been checked first; the entry data below is
  // tested the same way.
  if (poolAt > size || poolSize > size - poolAt)
    return false;
  const char* pool = reinterpret_cast<const char*>(blob + poolAt);
  // Decodes one key: without the flag a number from 1 to 0xFFFF, with it an offset into the pool.
  // The name there must be non-empty and end in a zero byte inside the pool.
  auto name = [&](uint32_t key, uint16_t& number, std::string& text) {
    if (!(key & kNameFlag)) {
      if (key == 0 || key > 0xFFFF)
        return false;
      number = static_cast<uint16_t>(key);
      return true;
    }
    uint32_t at = key & ~kNameFlag;
    if (at >= poolSize)
      return false;
    const void* end = std::memchr(pool + at, 0, poolSize - at);
    if (!end || end == pool + at)
      return false;
    text.assign(pool + at, static_cast<const char*>(end));
    return true;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = blob + kBlobHeaderSize + i * kBlobEntrySize;
    Entry entry;
    uint32_t at = Read32(e + 8);
    uint32_t length = Read32(e + 12);
    if (!name(Read32(e), entry.typeNumber, entry.typeName) || !name(Read32(e + 4), entry.idNumber, entry.idName))
      return false;
    if (at > size || length > size - at)
      return false;
    entry.data = blob + at;
    entry.size = length;
    entries.push_back(std::move(entry));
  }
  m_blob = blob;
  m_entries = std::move(entries);
  return true;
}

const Entry* Directory::Find(LPCSTR type, LPCSTR name) const {
  if (!type || !name)
    return nullptr;
  Key t = KeyOf(type);
  Key n = KeyOf(name);
  if (!t.valid || !n.valid)
    return nullptr;
  // The first match wins if keys repeat. Stored names are compared as they are against an
  // upper-cased key, so only names stored in upper case can match.
  for (const Entry& e : m_entries) {
    if (e.typeNumber == t.number && e.typeName == t.name && e.idNumber == n.number && e.idName == n.name)
      return &e;
  }
  return nullptr;
}

const Entry* Directory::Find(uint16_t type, uint16_t id) const {
  return Find(MAKEINTRESOURCE(type), MAKEINTRESOURCE(id));
}

const Directory* ModuleDirectory(HMODULE module) {
  if (!module)
    return nullptr;
  DirectoryState& s = State();
  const uint8_t* blob = nullptr;
  size_t size = 0;
  auto attached = s.attached.find(module);
  if (attached != s.attached.end()) {
    blob = attached->second.first;
    size = attached->second.second;
  } else {
    auto fn = reinterpret_cast<BlobFunction>(ModuleSymbol(module, kBlobSymbol));
    if (!fn)
      return nullptr;
    blob = fn(&size);
  }
  Cached& c = s.cache[module];
  // Parses again only when the address or size has changed. The returned pointer refers into the
  // map, and stays good until this module's entry is parsed again or erased.
  if (c.blob != blob || c.size != size) {
    c.blob = blob;
    c.size = size;
    c.ok = c.directory.Parse(blob, size);
  }
  return c.ok ? &c.directory : nullptr;
}

bool FindBytes(HMODULE module, LPCSTR type, LPCSTR name, const uint8_t*& data, size_t& size) {
  const Directory* d = ModuleDirectory(module);
  const Entry* e = d ? d->Find(type, name) : nullptr;
  if (!e)
    return false;
  // The outputs are written only on success and point into the blob itself.
  data = e->data;
  size = e->size;
  return true;
}

void AttachBlob(HMODULE module, const uint8_t* blob, size_t size) {
  DirectoryState& s = State();
  // New bytes could have the same address and size as the old, which ModuleDirectory would take
  // for unchanged, so the cached parse goes first. Directory and entry pointers obtained earlier
  // for this module end here. A null blob brings back the module's own symbol.
  s.cache.erase(module);
  if (blob)
    s.attached[module] = {blob, size};
  else
    s.attached.erase(module);
}

}  // namespace plat::res
