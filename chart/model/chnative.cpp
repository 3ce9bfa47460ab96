// Native chart records: the writer and the reader with its version handling.
// Every length and count in a record is checked against what the record holds.
#include "chart/model/chnative.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/codepage.h"
#include "app/dbg.h"
#include "app/mm.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chlink.h"
#include "files/ospio.h"

namespace {

// Saves a chart as a run of records and builds a chart from such a run. Writing goes header, sets,
// faces, link, end, and stops at the first error. Reading is driven by the caller record by
// record: ChReadHeader501 makes the chart and fills a ChNativeRead, ChReadRecord502 sends each
// record to a reader by its first byte, and ChReadEnd503 releases or destroys the chart. The
// ChNativeRead carries the current set and element index from one call to the next, so data
// records must follow their set header in file order.
constexpr int kPiece = 2000;
constexpr int kMaxElements = 4001;  // the largest item of any class, and item 0
constexpr uint8_t kTagSetHeader = 20, kTagSetData = 30, kTagFaces = 40, kTagLink = 50;

// The size is stored in 16 bits, so a caller must split its data before it gets here; kPiece plus
// the tag byte makes 2001 bytes.
uint32_t Put(IOFile* file, uint16_t type, const std::vector<uint8_t>& bytes) {
  return OspIOWriteRec(file, type, static_cast<uint16_t>(bytes.size()), bytes.data());
}

// Translates a text between code pages into at most `size` - 1 bytes.
void Translate(uint16_t from, uint16_t to, const char* text, char* out, size_t size) {
  // Starts as null so that a missing table, where the text is copied unchanged, can be told from a
  // translation that ran out of room.
  const XlateTable* table = nullptr;
  size_t n = 0;
  if (XlateFindTable(from, to, &table) && XlateString(table, text, out, size, &n)) return;
  if (table) {  // the text did not fit: what was translated stands
    out[std::min(n, size - 1)] = 0;
    return;
  }
  StrCopyN(out, text, static_cast<int>(size) - 1);
}

// Writes one header record and then the data records of the set. The header holds the tag, id,
// type, element count, block size and default value, 11 bytes in all.
uint32_t WriteSet(ChartRecord* chart, IOFile* file, const ChartSet* set) {
  std::vector<uint8_t> rec(11);
  rec[0] = kTagSetHeader;
  OspPut16(&rec[1], set->id);
  OspPut16(&rec[3], set->type);
  OspPut16(&rec[5], set->length);
  // Strings have no fixed block size and get 0xFFFF here. ChReadRecord502 skips this field and
  // goes by the type and the count.
  OspPut16(&rec[7], static_cast<uint16_t>(set->type <= CHDB_DOUBLE ? ChDbBlockBytes(set->type, set->length) : 0xFFFF));
  OspPut16(&rec[9], static_cast<uint16_t>(set->def));
  if (uint32_t e = Put(file, CH_REC_SET, rec)) return e;
  if (set->type == CHDB_STRING) {
    std::vector<uint8_t> out{kTagSetData};
    for (int i = 0; i < set->length; ++i) {
      const char* s = ChDbGetString(chart->database, set->id, i);
      // A missing string is written as an empty one, because the reader numbers the texts by their
      // order and a gap would shift those after it.
      if (s == nullptr) s = "";
      const size_t n = std::strlen(s);
      // Room is reserved for a translation that doubles the text. With 1901 bytes in the record, a
      // text of 50 gives 100 + 1901 + 1 = 2002, over 2001, so the record is written first. The
      // second test keeps a record with nothing but its tag from being written.
      if (2 * n + out.size() + 1 > kPiece + 1 && out.size() > 1) {
        if (uint32_t e = Put(file, CH_REC_SET, out)) return e;
        out.assign(1, kTagSetData);
      }
      std::vector<char> text(2 * n + 1);
      Translate(CP_ANSI1, CP_QMBCS_GROUP1, s, text.data(), text.size());
      out.insert(out.end(), text.data(), text.data() + std::strlen(text.data()) + 1);
    }
    return Put(file, CH_REC_SET, out);
  }
  if (set->type > CHDB_DOUBLE) return 1;
  // The element block, little-endian, in pieces of at most 2000 bytes.
  const uint32_t bytes = ChDbBlockBytes(set->type, set->length);
  std::vector<uint8_t> block(bytes);
  const auto* data = static_cast<const uint8_t*>(set->data);
  if (set->type == CHDB_INT) {
    for (int i = 0; i < set->length; ++i) {
      int16_t v;
      std::memcpy(&v, data + 2 * i, 2);
      OspPut16(&block[2 * static_cast<size_t>(i)], static_cast<uint16_t>(v));
    }
  } else if (set->type == CHDB_DOUBLE) {
    for (int i = 0; i < set->length; ++i) {
      uint64_t v;
      std::memcpy(&v, data + 8 * i, 8);
      // Shifting the value out byte by byte gives the low byte first whatever the byte order of
      // the machine.
      for (int k = 0; k < 8; ++k) block[8 * static_cast<size_t>(i) + k] = static_cast<uint8_t>(v >> (8 * k));
    }
  } else if (bytes) {
    std::memcpy(block.data(), data, bytes);
  }
  // 2000 is a multiple of 2 and of 8, so no integer or double is split between records;
  // ReadSetData depends on that, as it carries no partial element over. 300 doubles make 2400
  // bytes: a piece of 250 elements and one of 50.
  for (uint32_t at = 0; at < bytes; at += kPiece) {
    const uint32_t n = std::min<uint32_t>(kPiece, bytes - at);
    std::vector<uint8_t> out{kTagSetData};
    out.insert(out.end(), block.begin() + at, block.begin() + at + n);
    if (uint32_t e = Put(file, CH_REC_SET, out)) return e;
  }
  return 0;
}

// The database holds a face as an atom number, but the record carries its name, which ReadFaces
// turns into an atom again with AtomAdd. An entry is the id, the element and the zero-ended name,
// thus n + 5 bytes.
uint32_t WriteFaces(IOFile* file, ChartRecord* chart) {
  std::vector<uint8_t> out{kTagFaces};
  for (int k = 0; k < ChFontAttrCount(); ++k) {
    uint16_t id;
    int element;
    ChFontAttrAt(k, &id, &element);
    const int atom = ChDbGetInt(chart->database, id, element);
    const char* name = atom > 0 ? AtomString(static_cast<uint16_t>(atom)) : nullptr;
    if (name == nullptr || name[0] == 0) {
      DbgReport("ChWriteSetAtoms - TAVGetAtomPtr returns NULL");
      continue;
    }
    const size_t n = std::strlen(name);
    if (n + out.size() + 5 > kPiece + 1) {
      if (uint32_t e = Put(file, CH_REC_SET, out)) return e;
      out.assign(1, kTagFaces);
    }
    uint8_t head[4];
    OspPut16(head, id);
    OspPut16(head + 2, static_cast<uint16_t>(element));
    out.insert(out.end(), head, head + 4);
    out.insert(out.end(), name, name + n + 1);
  }
  return out.size() > 1 ? Put(file, CH_REC_SET, out) : 0;
}

// Answers 0 only for a failure that dooms the chart; data that does not suit the chart is passed
// over with 1. r->index moves on with each record, so a set spread over several records is filled
// in sequence.
int ReadSetData(ChNativeRead* r, const uint8_t* p, int n) {
  ChartDatabase* db = r->chart->database;
  ChartSet* set = ChDbFindSet(db, r->set);
  if (set == nullptr) return 1;  // a set this chart does not have
  uint16_t type = r->type;
  if (r->version < 5 && type >= CHDB_BIT && type <= CHDB_INT) {
    if (r->length != set->length) return 1;
    if (type == CHDB_BYTE && set->type == CHDB_INT) {
      // Older files held some integer sets as bytes.
      for (int i = 0; i < n && r->index < kMaxElements; ++i, ++r->index)
        if (!ChDbPutInt(db, r->set, r->index, p[i])) return 0;
      return 1;
    }
  }
  if (type != set->type) return 1;  // data of another type than the set: left out
  switch (type) {
    case CHDB_BIT: {
      // The index counts bytes here, and 4001 bits need 501 of them. A first record of 2000 bytes
      // is therefore stored as bytes 0 to 500, and the rest is dropped.
      const int last = std::min(r->index + n, (kMaxElements + 7) / 8) - 1;
      if (last >= r->index && !ChDbPutBitBytes(db, r->set, p, r->index, last)) return 0;
      r->index += n;
      return 1;
    }
    case CHDB_BYTE: {
      const int last = std::min(r->index + n, kMaxElements) - 1;
      if (last >= r->index && !ChDbPutByteRange(db, r->set, p, r->index, last)) return 0;
      r->index += n;
      return 1;
    }
    case CHDB_INT: {
      // Limits the count to the room left: at index 3500 a record of 2000 bytes holds 1000
      // integers, but only 501 are taken, up to element 4000.
      const int count = std::min(n / 2, kMaxElements - r->index);
      if (count <= 0) return 1;
      std::vector<int16_t> v(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(OspGet16(p + 2 * i));
      if (!ChDbPutInts(db, r->set, v.data(), r->index, r->index + count - 1)) return 0;
      r->index += count;
      return 1;
    }
    case CHDB_DOUBLE: {
      const int count = std::min(n / 8, kMaxElements - r->index);
      if (count <= 0) return 1;
      std::vector<double> v(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(p[8 * i + k]) << (8 * k);
        std::memcpy(&v[static_cast<size_t>(i)], &bits, 8);
      }
      if (!ChDbPutDoubles(db, r->set, v.data(), r->index, r->index + count - 1)) return 0;
      r->index += count;
      return 1;
    }
    case CHDB_STRING: {
      int at = 0;
      while (at < n && r->index < kMaxElements) {
        const void* end = std::memchr(p + at, 0, static_cast<size_t>(n - at));
        if (end == nullptr) break;  // a text cut off by the record's end is left out
        // Holds 50 characters and the ending zero. A longer text is cut, yet the next one is still
        // found, because the position advances from the zero in the record and not from the
        // translated length.
        char text[51];
        Translate(CP_QMBCS_GROUP1, CP_ANSI1, reinterpret_cast<const char*>(p + at), text, sizeof text);
        if (!ChDbPutString(db, r->set, r->index, text)) return 0;
        ++r->index;
        at = static_cast<int>(static_cast<const uint8_t*>(end) - p) + 1;
      }
      return 1;
    }
    default: return 0;
  }
}

int ReadFaces(ChNativeRead* r, const uint8_t* p, int n) {
  int at = 0;
  // An entry needs at least five bytes: two for the id, two for the element and one for the ending
  // zero.
  while (at + 5 <= n) {
    const uint16_t id = OspGet16(p + at);
    const int element = OspGet16(p + at + 2);
    const void* end = std::memchr(p + at + 4, 0, static_cast<size_t>(n - at - 4));
    if (end == nullptr) break;
    const char* name = reinterpret_cast<const char*>(p + at + 4);
    // Advanced before the checks, so that a skipped entry still moves the loop on.
    at = static_cast<int>(static_cast<const uint8_t*>(end) - p) + 1;
    const int type = ChDbSetType(r->chart->database, id);
    const bool fits = (type == CHDB_INT || type == CHDB_BYTE) && element < kMaxElements;
    if (!fits || (r->version < 5 && !ChIsFontAttr(id, element)) || name[0] == 0) continue;
    const uint16_t atom = AtomAdd(name);
    if (atom == 0 || !ChDbPutInt(r->chart->database, id, element, atom)) return 0;
  }
  return 1;
}

}  // namespace

// Takes no lock itself; ChSaveNative is the entry that holds the database lock around it.
uint32_t ChWriteNative(ChartRecord* chart, IOFile* file) {
  // Taken and released at once, so that a shortage of temporary memory ends the write before the
  // first record goes out.
  void* work = MMTempAlloc(2044, 1);
  if (work == nullptr) return 1;
  MMTempFree(work);
  std::vector<uint8_t> head(15);
  head[0] = 10;
  head[1] = CH_NATIVE_VERSION;
  head[2] = chart->type;
  OspPut16(&head[3], static_cast<uint16_t>(chart->frame.left));
  OspPut16(&head[5], static_cast<uint16_t>(chart->frame.top));
  OspPut16(&head[7], static_cast<uint16_t>(chart->frame.right));
  OspPut16(&head[9], static_cast<uint16_t>(chart->frame.bottom));
  OspPut32(&head[11], ChDbByteSize(chart->database));
  if (uint32_t e = Put(file, CH_REC_HEADER, head)) return e;
  for (ChartSet* set = ChDbFirstSet(chart->database, nullptr); set; set = ChDbNextSet(set, nullptr))
    if (uint32_t e = WriteSet(chart, file, set)) return e;
  // Faces come after the sets, so on reading the atoms made from the names replace the atom
  // numbers that arrived with the set data.
  if (uint32_t e = WriteFaces(file, chart)) return e;
  uint8_t link[CH_LINK_RECORD_BYTES];
  if (int e = ChLinkWrite(chart, file, link)) return static_cast<uint32_t>(e);
  return OspIOWriteRec(file, CH_REC_END, 0, nullptr);
}

uint32_t ChSaveNative(ChartRecord* chart, IOFile* file) {
  ChDbLock(chart->database);
  const uint32_t e = ChWriteNative(chart, file);
  ChDbUnlock(chart->database);
  return e;
}

// Clears the read state before any check, so after a refused header the later records find a null
// chart and do nothing. An accepted chart stays locked until ChReadEnd503.
ChartRecord* ChReadHeader501(ChartContext* context, ChNativeRead* read, uint16_t length, const uint8_t* data) {
  *read = ChNativeRead{};
  if (length != 15 || data[0] != 10 || data[1] < 3) return nullptr;
  read->version = data[1];
  ChartRecord* chart = ChCreate(context, 0, OspGet16(data + 11), 1);
  if (chart == nullptr) return nullptr;
  if (!ChSetType(chart, data[2])) {
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    return nullptr;
  }
  // The edges are signed: a stored 65526 becomes -10.
  chart->frame = RECT{static_cast<int16_t>(OspGet16(data + 3)), static_cast<int16_t>(OspGet16(data + 5)),
                      static_cast<int16_t>(OspGet16(data + 7)), static_cast<int16_t>(OspGet16(data + 9))};
  read->chart = chart;
  return chart;
}

uint32_t ChReadRecord502(ChNativeRead* r, uint16_t length, const uint8_t* data) {
  if (r == nullptr || r->chart == nullptr) return 0;  // the header was refused
  if (length < 1) {
    r->failed = 1;
    return 1;
  }
  const uint8_t* p = data + 1;
  const int n = length - 1;
  int ok = 1;
  switch (data[0]) {
    case kTagSetHeader:
      if (n < 10) {
        ok = 0;
        break;
      }
      r->set = OspGet16(p);
      r->type = OspGet16(p + 2);
      r->length = OspGet16(p + 4);
      r->index = 0;
      // From version 6 a set the chart lacks is added, with at most 4001 elements. For earlier
      // versions it is not, and ReadSetData then skips its data.
      if (r->version >= 6 && !ChDbHasSet(r->chart->database, r->set) && r->type >= CHDB_BIT && r->type <= CHDB_STRING)
        ChDbAddSet(r->chart->database, r->set, r->type, std::min<uint16_t>(r->length, kMaxElements),
                   static_cast<int16_t>(OspGet16(p + 8)));
      break;
    case kTagSetData: ok = ReadSetData(r, p, n); break;
    case kTagFaces: ok = ReadFaces(r, p, n); break;
    case kTagLink:
      // A damaged link is refused on its own: the chart keeps its data.
      ChLinkRead(r->chart, static_cast<uint16_t>(n), p);
      break;
    default: ok = 0; break;
  }
  // The mark stays for the rest of the chart, so ChReadEnd503 destroys it even if the caller went
  // on after an error.
  if (!ok) r->failed = 1;
  return ok ? 0 : 1;
}

// Call it once for each chart the header reader returned, since it gives up the lock held during
// the read. The pointer is cleared after destruction so that it cannot be used again.
int ChReadEnd503(ChNativeRead* r, int failed) {
  if (r == nullptr || r->chart == nullptr) return 0;
  ChDbUnlock(r->chart->database);
  if (failed || r->failed) {
    ChDestroyChart(r->chart);
    r->chart = nullptr;
    return 1;
  }
  return 0;
}
