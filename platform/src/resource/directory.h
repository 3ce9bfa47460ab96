// The resources of a module: its blob (format.h), checked once and searched by
// type and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::res {

struct Entry {
  uint16_t typeNumber = 0;  // 0 when named
  std::string typeName;     // upper case
  uint16_t idNumber = 0;
  std::string idName;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

class Directory {
public:
  // Checks the whole blob (magic, every entry and name inside it); false for a
  // damaged blob, which then offers nothing.
  bool Parse(const uint8_t* blob, size_t size);
  // The entry for a type and id given the period way: MAKEINTRESOURCE(n),
  // "#n", or a name compared without regard to case.
  const Entry* Find(LPCSTR type, LPCSTR name) const;
  const Entry* Find(uint16_t type, uint16_t id) const;
  const std::vector<Entry>& Entries() const { return m_entries; }
  const uint8_t* Blob() const { return m_blob; }

private:
  const uint8_t* m_blob = nullptr;
  std::vector<Entry> m_entries;
};

// The checked directory of a module's resources, or nullptr (no resources, a
// module that is not loaded, or a damaged blob).
const Directory* ModuleDirectory(HMODULE module);

// Bytes of one resource, or false.
bool FindBytes(HMODULE module, LPCSTR type, LPCSTR name, const uint8_t*& data, size_t& size);

// For the layer's tests: serve this blob as the resources of `module` (null
// detaches). The bytes must stay alive while attached.
void AttachBlob(HMODULE module, const uint8_t* blob, size_t size);

}  // namespace plat::res
