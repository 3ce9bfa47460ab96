// The dBASE table reader. Version 2 tables keep 16-byte field descriptors from
// offset 8 and their records from offset 521; later versions keep the header
// length and record length at offsets 8 and 10 and 32-byte descriptors from 32.
#include "links/dbfread.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"

namespace {

constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr uint8_t kDeleted = '*';

struct Field {
  char type;
  uint8_t length;
};

struct Header {
  bool versionTwo = false;
  uint32_t firstRecord = 0;
  uint16_t recordLength = 0;
  std::vector<Field> fields;
};

bool IsVersionByte(uint8_t b) { return b == 2 || (b & 7) == 3; }

uint16_t Word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// Reads the header and the field descriptors up to their terminator (or the end
// of the file). false when the file is no table.
bool ReadHeader(DataFileReader* reader, Header* h) {
  uint8_t head[32];
  if (DataFileRead(reader, head, 1) != 1 || !IsVersionByte(head[0])) return false;
  h->versionTwo = head[0] == 2;
  const uint16_t rest = h->versionTwo ? 7 : 31;
  if (DataFileRead(reader, head + 1, rest) != rest) return false;
  if (h->versionTwo) {
    h->recordLength = Word(head + 6);
    h->firstRecord = DBF_II_FIRST_RECORD;
  } else {
    h->firstRecord = Word(head + 8);
    h->recordLength = Word(head + 10);
  }
  const uint16_t size = h->versionTwo ? 16 : 32;
  const int lengthAt = h->versionTwo ? 12 : 16;
  uint8_t d[32];
  uint32_t total = 0;
  for (;;) {
    if (DataFileRead(reader, d, 1) != 1 || d[0] == kDescriptorEnd) break;
    if (DataFileRead(reader, d + 1, static_cast<uint16_t>(size - 1)) != size - 1) break;
    char type = static_cast<char>(d[11]);
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    h->fields.push_back({type, d[lengthAt]});
    total += d[lengthAt];
    // Fields that add up past the record length describe no record this file holds.
    if (total > h->recordLength) return false;
  }
  return true;
}

// The text of a field, shaped by its type; false when it cannot be translated.
bool FieldText(const Field& f, const uint8_t* raw, uint16_t codePage, char* scratch, char* out, size_t outSize) {
  std::memcpy(scratch, raw, f.length);
  scratch[f.length] = '\0';
  DataFileBlankControls(scratch);
  if (!DataFileTranslate(codePage, scratch, out, outSize)) return false;
  if (f.type == 'D') {
    if (out[0] < '0' || out[0] > '9') {
      out[0] = '\0';
      return true;
    }
    // Characters 2-7 of the stored year, month and day: the two-digit year, the month and the day.
    int year = 0, month = 0, day = 0;
    const size_t n = std::strlen(out);
    if (n >= 8) {
      auto pair = [&](size_t at) {  // the digits of two characters, up to the first that is none
        int v = 0;
        for (size_t i = at; i < at + 2 && out[i] >= '0' && out[i] <= '9'; ++i) v = v * 10 + (out[i] - '0');
        return v;
      };
      year = pair(2);
      month = pair(4);
      day = pair(6);
    }
    std::snprintf(out, outSize, "%.2d/%.2d/%.2d", month, day, year);
    return true;
  }
  if (f.type == 'N') {
    size_t skip = 0;
    while (out[skip] == ' ') ++skip;
    std::memmove(out, out + skip, std::strlen(out + skip) + 1);
  } else {
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = '\0';
  }
  return true;
}

int16_t ReadTable(IOFile* file, const DataFileRange* range, DataFileCellFn cellFn, void* context) {
  const uint16_t codePage = DataFileTranslationCodePage();
  if (!DataFileCanTranslate(codePage)) return 1;
  std::vector<uint8_t> buffer(DATAFILE_BUFFER_SIZE);
  if (IOSeek(file, 0, 0, nullptr) != 0) return 1;
  DataFileReader reader;
  DataFileReaderInit(file, buffer.data(), DATAFILE_BUFFER_SIZE, &reader);
  Header h;
  if (!ReadHeader(&reader, &h) || h.recordLength == 0) return 1;
  // One byte more than the record length: the deletion byte and the fields always fit.
  if (h.recordLength + 1u > MM_MAX_ALLOC) return 1;
  auto* record = static_cast<uint8_t*>(MMBlkAlloc(static_cast<uint16_t>(h.recordLength + 1u), 1));
  if (record == nullptr) return 1;
  char text[2 * 256];
  char scratch[256];
  DataFileReaderInit(file, buffer.data(), DATAFILE_BUFFER_SIZE, &reader);
  IOSeek(file, h.firstRecord, 0, nullptr);
  int row = 0;
  bool running = true;
  while (running && (range == nullptr || row <= range->lastRow)) {
    if (range != nullptr && row < range->firstRow) {
      if (DataFileRead(&reader, record, h.recordLength) != h.recordLength) break;
      ++row;
      continue;
    }
    if (DataFileRead(&reader, record, 1) != 1) break;
    uint16_t used = 1;
    if (record[0] != kDeleted) {
      int column = 0;
      for (const Field& f : h.fields) {
        if (DataFileRead(&reader, record + used, f.length) != f.length) {
          running = false;
          break;
        }
        const uint8_t* raw = record + used;
        used = static_cast<uint16_t>(used + f.length);
        if (f.type != 'C' && f.type != 'N' && f.type != 'D') continue;
        if (range == nullptr || DataFileInRange(range, column, row, 0)) {
          if (!FieldText(f, raw, codePage, scratch, text, sizeof text) ||
              DataFileHandOver(range, column, row, 0, TLM_CELL_TEXT, text, cellFn, context) != 0) {
            running = false;
            break;
          }
        }
        ++column;
      }
    }
    // The rest of the record (the whole of a deleted one).
    if (running && used < h.recordLength &&
        DataFileRead(&reader, record + used, static_cast<uint16_t>(h.recordLength - used)) != h.recordLength - used)
      break;
    ++row;
  }
  MMBlkFree(record);
  return 0;
}

}  // namespace

int16_t DbfProbe(IOFile* file) {
  const int before = ErrCount(0, nullptr, nullptr);
  uint8_t head[32] = {};
  uint32_t size = 0;
  DataFileReader reader;
  DataFileReaderInit(file, nullptr, 0, &reader);
  bool ok = IOSeek(file, 0, 0, nullptr) == 0 && DataFileRead(&reader, head, 1) == 1 && IsVersionByte(head[0]);
  // A text file may begin with a byte of that form ("C", "S", "3"...): a table of
  // the later versions also has a header that fits the file and ends in the
  // descriptor terminator.
  if (ok && head[0] != 2) {
    ok = DataFileRead(&reader, head + 1, 31) == 31 && IOGetSize(file, &size) == 0;
    const uint16_t headerLength = Word(head + 8), recordLength = Word(head + 10);
    ok = ok && headerLength >= 33 && headerLength <= size && recordLength > 0;
    bool ended = false;
    // Each descriptor before the terminator holds a name of at most 10 characters,
    // ended by a 0 byte, which text never has.
    for (uint32_t at = 32; ok && !ended && at < headerLength; at += 32) {
      uint8_t d[11] = {};
      ok = IOSeek(file, at, 0, nullptr) == 0 && DataFileRead(&reader, d, 1) == 1;
      ended = ok && d[0] == kDescriptorEnd;
      if (ok && !ended) ok = DataFileRead(&reader, d + 1, 10) == 10 && d[10] == 0;
    }
    ok = ok && ended;
  }
  ErrDropNewerThan(before);
  return ok ? 0 : 1;
}

int16_t DbfRead(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  if (file == nullptr || cell == nullptr) return 1;
  const int before = ErrCount(0, nullptr, nullptr);
  int16_t result = 1;
  try {
    result = ReadTable(file, range, cell, context);
  } catch (const std::bad_alloc&) {
    result = 1;
  }
  ErrDropNewerThan(before);
  return result;
}
