// The metafile recorder behind a metafile DC, and the metafile objects (bits in memory).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/dc.h"

namespace plat::gdi {

class MetaRecorder {
public:
  // Every recorder alive is listed, so a deleted object is looked up in the
  // recordings rather than by a walk over all live handles.
  explicit MetaRecorder(std::string file);
  ~MetaRecorder();
  MetaRecorder(const MetaRecorder&) = delete;
  MetaRecorder& operator=(const MetaRecorder&) = delete;

  void Record(uint16_t function, const std::vector<uint16_t>& params);
  // The slot of obj in the object table, creating it (creation record) when new.
  // -1 when the object cannot be recorded.
  int SlotFor(HGDIOBJ obj);
  // Writes a creation record for obj into the lowest free slot (regions are created anew each time).
  int Create(HGDIOBJ obj);
  void Delete(HGDIOBJ obj);      // DELETEOBJECT and frees the slot
  void FreeSlot(int slot);       // DELETEOBJECT of a slot
  bool Holds(HGDIOBJ obj) const { return m_slotOf.count(obj) != 0; }

  // The finished bits: header, records and the end record.
  std::vector<uint8_t> Finish(uint16_t type) const;
  const std::string& File() const { return m_file; }

private:
  int LowestFree();
  std::string m_file;
  std::vector<uint16_t> m_words;
  std::vector<HGDIOBJ> m_slots;  // 0: free
  std::unordered_map<HGDIOBJ, int> m_slotOf;
  size_t m_maxObjects = 0;
  uint32_t m_maxRecord = 3;
};

// Memory metafiles are global blocks of their standard bits (header and records).
HMETAFILE NewMetaFile(const std::vector<uint8_t>& bits);
// A copy of a metafile's bits; false for a handle that holds no valid metafile.
bool MetaBits(HMETAFILE mf, std::vector<uint8_t>& out);

// The region object of the standard format, for CREATEREGION records; and back.
std::vector<uint16_t> RegionRecord(const Region& r);
bool RegionFromRecord(const uint16_t* words, size_t count, Region& out);

// Checks a metafile's header and every record's size; false for bad bits.
bool ValidMetaBits(const uint8_t* bits, size_t size);

}  // namespace plat::gdi
