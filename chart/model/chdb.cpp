// The chart database: typed sets in one heap, their growth, trimming and copies.
#include "chart/model/chdb.h"

#include <cstdio>
#include <cstring>

#include "app/utils.h"

namespace {

// Keeps chart data as a linked list of typed sets, found by id, in a heap that the database owns
// or borrows. Cell sets use a chain of blocks with a tag before each cell; the other types use one
// contiguous block. Writes past the end go through GrowTo to ChDbSetResize, which fills new
// elements with the set's default, while reads past the end leave the set unchanged. Strings are
// private copies owned by their element, so code that replaces or drops an element must also free
// its text.
struct ChDbModule {
  int heapNumber = 0;  // the number of the next "Database #%d" heap
};
ChDbModule& S() {
  static ChDbModule s;
  return s;
}

constexpr uint16_t kZeroFill = 1;

// The upper bound keeps index + 1 within 16 bits: index 65534 needs length 65535, the largest a
// set can have.
bool ValidIndex(int index) { return index >= 0 && index < 0xFFFF; }

// The value a new element of the set gets.
int NewIntValue(const ChartSet* set) {
  // The same def is cut to the width of the type: -1 gives 1 in a bit set, 255 in a byte set and
  // -1 in an int set.
  switch (set->type) {
    case CHDB_BIT: return set->def != 0 ? 1 : 0;
    case CHDB_BYTE: return set->def & 0xFF;
    case CHDB_INT: return set->def;
    default: return 0;
  }
}
// CHDB_NONE is the one def that is not converted; it yields CH_MISSING, the value ChDbTrim removes
// from the end of a set.
double NewDoubleValue(const ChartSet* set) { return set->def == CHDB_NONE ? CH_MISSING : static_cast<double>(set->def); }

// Does no range check, so callers must keep index below length. Bits count from the lowest of each
// byte: index 10 is bit 2 of byte 1.
int ReadInt(const ChartSet* set, int index) {
  const auto* p = static_cast<const uint8_t*>(set->data);
  switch (set->type) {
    case CHDB_BIT: return (p[index / 8] >> (index % 8)) & 1;
    case CHDB_BYTE: return p[index];
    case CHDB_INT: {
      int16_t v;
      std::memcpy(&v, p + 2 * index, 2);
      return v;
    }
    default: return 0;
  }
}

// Values are cut to the width of the element without an error: 300 put into a byte set reads back
// as 44.
void WriteInt(ChartSet* set, int index, int value) {
  auto* p = static_cast<uint8_t*>(set->data);
  switch (set->type) {
    case CHDB_BIT:
      if (value != 0)
        p[index / 8] = static_cast<uint8_t>(p[index / 8] | (1u << (index % 8)));
      else
        p[index / 8] = static_cast<uint8_t>(p[index / 8] & ~(1u << (index % 8)));
      break;
    case CHDB_BYTE: p[index] = static_cast<uint8_t>(value); break;
    case CHDB_INT: {
      const int16_t v = static_cast<int16_t>(value);
      std::memcpy(p + 2 * index, &v, 2);
      break;
    }
    default: break;
  }
}

double ReadDouble(const ChartSet* set, int index) {
  double v;
  std::memcpy(&v, static_cast<const uint8_t*>(set->data) + 8 * index, 8);
  return v;
}
void WriteDouble(ChartSet* set, int index, double v) { std::memcpy(static_cast<uint8_t*>(set->data) + 8 * index, &v, 8); }

// Returns the pointer stored in the element, not a copy, so it goes stale once that element is
// replaced or dropped.
char* ReadString(const ChartSet* set, int index) {
  char* s;
  std::memcpy(&s, static_cast<const uint8_t*>(set->data) + sizeof(char*) * index, sizeof s);
  return s;
}
void WriteString(ChartSet* set, int index, char* s) {
  std::memcpy(static_cast<uint8_t*>(set->data) + sizeof(char*) * index, &s, sizeof s);
}

// ---- Cell blocks ----------------------------------------------------------------

void* NextBlock(const uint8_t* block) {
  // The link lies in an extra cell behind the CHCELL_BLOCK ordinary ones, after its tag byte. The
  // last block of a chain has no such cell, so callers must not ask for its successor.
  void* next;
  std::memcpy(&next, block + CHCELL_BLOCK * CHCELL_SIZE + 1, sizeof next);
  return next;
}

// Walks the chain from its start, so the cost grows with the index. Index CHCELL_BLOCK + 3 follows
// one link and lands on cell 3 of the second block. The index must be below the set's length.
uint8_t* CellAt(const ChartSet* set, int index) {
  auto* block = static_cast<uint8_t*>(set->data);
  for (int b = index / CHCELL_BLOCK; b > 0 && block; --b) block = static_cast<uint8_t*>(NextBlock(block));
  return block ? block + (index % CHCELL_BLOCK) * CHCELL_SIZE : nullptr;
}

char* CellString(const uint8_t* cell) {
  char* s;
  std::memcpy(&s, cell + 1, sizeof s);
  return s;
}

void SetCellEmpty(uint8_t* cell) {
  cell[0] = CHCELL_EMPTY;
  std::memset(cell + 1, 0, CHCELL_SIZE - 1);
}

// Frees the blocks only; texts held by the cells must be freed or moved beforehand, since their
// pointers are lost here.
void FreeCellChain(void* first) {
  auto* block = static_cast<uint8_t*>(first);
  while (block) {
    const uint16_t size = MMBlockSize(block);
    // Only a block with a link cell is larger than CHCELL_BLOCK cells. The link has to be read
    // before the block is freed.
    uint8_t* next = size > CHCELL_BLOCK * CHCELL_SIZE ? static_cast<uint8_t*>(NextBlock(block)) : nullptr;
    MMHeapSBlkFree(block);
    block = next;
  }
}

// A chain of blocks for n cells (every cell empty); null with nothing left behind
// when a block cannot be had. `lastSize` gets the bytes of the last block.
void* AllocCellChain(MMHeapHandle heap, uint32_t n, uint16_t* lastSize) {
  void* first = nullptr;
  uint8_t* previous = nullptr;
  uint32_t left = n;
  while (left > 0) {
    const uint32_t cells = left < CHCELL_BLOCK ? left : CHCELL_BLOCK;
    // Exactly CHCELL_BLOCK cells fit one block without a link. One cell more makes a first block
    // with a link cell and a second block of a single cell.
    const bool more = left > CHCELL_BLOCK;
    const uint32_t bytes = (cells + (more ? 1 : 0)) * CHCELL_SIZE;
    auto* block = static_cast<uint8_t*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(bytes), kZeroFill));
    if (block == nullptr) {
      FreeCellChain(first);
      return nullptr;
    }
    for (uint32_t i = 0; i < cells; ++i) SetCellEmpty(block + i * CHCELL_SIZE);
    if (more) {
      uint8_t* link = block + CHCELL_BLOCK * CHCELL_SIZE;
      link[0] = CHCELL_LINK;
      // A zeroed link ends the chain until the next block is attached, so FreeCellChain can clear
      // a half-built chain when that next allocation fails.
      std::memset(link + 1, 0, CHCELL_SIZE - 1);
    }
    if (previous)
      std::memcpy(previous + CHCELL_BLOCK * CHCELL_SIZE + 1, &block, sizeof block);
    else
      first = block;
    previous = block;
    *lastSize = static_cast<uint16_t>(bytes);
    left -= cells;
  }
  return first;
}

// Builds a whole new chain before touching the old one, so a failed allocation leaves the set as
// it was. String pointers move along with the kept cells, and only the texts of the cells cut off
// are freed. With n = 0 the set ends up without a chain.
int CellResize(MMHeapHandle heap, ChartSet* set, uint16_t n) {
  const uint16_t m = set->length;
  uint16_t lastSize = 0;
  void* chain = nullptr;
  if (n > 0) {
    chain = AllocCellChain(heap, n, &lastSize);
    if (chain == nullptr) return 0;
  }
  ChartSet fresh = *set;
  fresh.data = chain;
  const uint16_t keep = m < n ? m : n;
  for (int i = 0; i < keep; ++i) std::memcpy(CellAt(&fresh, i), CellAt(set, i), CHCELL_SIZE);
  for (int i = keep; i < m; ++i) {
    uint8_t* cell = CellAt(set, i);
    if (cell[0] == CHCELL_STRING) MMHeapSBlkFree(CellString(cell));
  }
  FreeCellChain(set->data);
  set->data = chain;
  set->length = n;
  // For a cell set byteSize covers just the last block of the chain, not all of them.
  set->byteSize = lastSize;
  return 1;
}

char* CopyText(MMHeapHandle heap, const char* text) {
  const size_t n = std::strlen(text);
  // Refuses the text before the cast below could cut its length to 16 bits; the terminator counts
  // towards the limit.
  if (n + 1 > MM_MAX_ALLOC) return nullptr;
  auto* copy = static_cast<char*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(n + 1), 0));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Grows the set so that index exists; 0 when it cannot.
int GrowTo(ChartDatabase* db, ChartSet* set, int index) {
  if (!ValidIndex(index) || index + 1 > ChDbMaxLength(set->type)) return 0;
  if (index < set->length) return 1;
  // Grows to exactly index + 1 elements, so appending one by one resizes the set each time. The
  // range functions grow once, to their last index.
  return ChDbSetResize(db->heap, set, static_cast<uint16_t>(index + 1));
}

bool IsIntType(uint16_t type) { return type == CHDB_BIT || type == CHDB_BYTE || type == CHDB_INT; }

void Describe(const ChartSet* set, ChartSetDesc* out) {
  // With no set the description is left untouched, so after a walk it still holds the last set;
  // callers should test the returned pointer instead.
  if (out == nullptr || set == nullptr) return;
  out->id = set->id;
  out->type = set->type;
  out->length = set->length;
  out->byteSize = set->type <= CHDB_DOUBLE ? static_cast<int32_t>(ChDbBlockBytes(set->type, set->length)) : -1;
  out->def = set->def;
  out->data = set->data;
}

}  // namespace

// ---- Lifetime ---------------------------------------------------------------------

int ChDbCreate(uint16_t initialHeapSize, ChartDatabase** out, MMHeapHandle heap) {
  *out = nullptr;
  // The record is allocated outside the heap it manages, so killing that heap leaves it intact and
  // ChDbDestroy frees it last.
  auto* db = static_cast<ChartDatabase*>(MMBlkAlloc(sizeof(ChartDatabase), kZeroFill));
  if (db == nullptr) return 0;
  if (heap) {
    db->heap = heap;
    db->sharesHeap = 1;
  } else {
    char name[MM_NAME_SIZE];
    // The first heap created here is named "Database #0". A database on a borrowed heap takes no
    // number.
    std::snprintf(name, sizeof name, "Database #%d", S().heapNumber++);
    db->heap = MMHeapCreate(name, initialHeapSize ? initialHeapSize : CHDB_DEFAULT_HEAP, 2048, 1);
    db->sharesHeap = 0;
    if (db->heap == nullptr) {
      MMBlkFree(db);
      return 0;
    }
  }
  db->first = nullptr;
  *out = db;
  return 1;
}

void ChDbDestroy(ChartDatabase* db) {
  if (db == nullptr) return;
  // A borrowed heap outlives the database, so the sets must be freed one by one. An own heap is
  // killed whole, taking its sets and texts with it.
  if (db->sharesHeap) {
    ChartSet* set = db->first;
    while (set) {
      // Read before the set is freed, because the link is stored in the set itself.
      ChartSet* next = set->next;
      ChDbFreeSet(set);
      set = next;
    }
  } else {
    MMHeapKill(db->heap);
  }
  MMBlkFree(db);
}

int ChDbLock(ChartDatabase* db) { return db ? MMHeapLock(db->heap) : 0; }
void ChDbUnlock(ChartDatabase* db) {
  if (db) MMHeapUnlock(db->heap);
}
int ChDbNextHeapNumber() { return S().heapNumber; }

// ---- Sets ---------------------------------------------------------------------------

uint32_t ChDbBlockBytes(uint16_t type, uint32_t n) {
  switch (type) {
    // Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2.
    case CHDB_BIT: return (n + 7) / 8;
    case CHDB_BYTE: return n;
    case CHDB_INT: return 2 * n;
    case CHDB_DOUBLE: return 8 * n;
    case CHDB_STRING: return static_cast<uint32_t>(sizeof(char*)) * n;
    default: return 0;
  }
}

uint16_t ChDbMaxLength(uint16_t type) {
  switch (type) {
    case CHDB_BIT: return 0xFFFF;
    case CHDB_BYTE: return MM_MAX_ALLOC;
    // Needs its own case: ChDbBlockBytes gives 0 for cells, and the default would divide by it.
    // Cells are spread over chained blocks, so MM_MAX_ALLOC does not limit their number.
    case CHDB_CELL: return 0xFFFF;
    default: return static_cast<uint16_t>(MM_MAX_ALLOC / ChDbBlockBytes(type, 1));
  }
}

int ChDbAddSet(ChartDatabase* db, uint16_t id, uint16_t type, uint16_t length, int16_t def) {
  // An id can occur only once in a database, so adding one that is present fails and leaves the
  // existing set alone.
  if (db == nullptr || type < CHDB_BIT || type > CHDB_CELL || ChDbFindSet(db, id)) return 0;
  auto* set = static_cast<ChartSet*>(MMHeapSBlkAlloc(db->heap, sizeof(ChartSet), kZeroFill));
  if (set == nullptr) return 0;
  set->id = id;
  set->type = type;
  set->def = def;
  set->next = db->first;
  db->first = set;
  // The zeroed record starts with length 0, so the whole length counts as growth and is filled
  // from def. That is why type and def must be stored before this call.
  return ChDbSetResize(db->heap, set, length);
}

int ChDbRemoveSet(ChartDatabase* db, uint16_t id) {
  if (db == nullptr) return 0;
  // link addresses the pointer that leads to the set, so the first set is unlinked in the same way
  // as a later one.
  for (ChartSet** link = &db->first; *link; link = &(*link)->next) {
    if ((*link)->id != id) continue;
    ChartSet* set = *link;
    *link = set->next;
    ChDbFreeSet(set);
    return 1;
  }
  return 0;
}

ChartSet* ChDbFindSet(const ChartDatabase* db, uint16_t id) {
  if (db == nullptr) return nullptr;
  for (ChartSet* set = db->first; set; set = set->next)
    if (set->id == id) return set;
  return nullptr;
}

int ChDbHasSet(const ChartDatabase* db, uint16_t id) { return ChDbFindSet(db, id) != nullptr; }
int ChDbSetLength(const ChartDatabase* db, uint16_t id) {
  const ChartSet* set = ChDbFindSet(db, id);
  // -1 means there is no such set, while 0 means the set exists and is empty.
  return set ? set->length : -1;
}
int ChDbSetType(const ChartDatabase* db, uint16_t id) {
  const ChartSet* set = ChDbFindSet(db, id);
  return set ? set->type : 0;
}

int ChDbResizeSet(ChartDatabase* db, uint16_t id, uint16_t length) {
  ChartSet* set = ChDbFindSet(db, id);
  return set ? ChDbSetResize(db->heap, set, length) : 0;
}

// Changes the length and fills the elements gained; strings in elements dropped are freed. The
// data block may move, so pointers into it must be fetched again afterwards. Asking for the
// present length succeeds at once.
int ChDbSetResize(MMHeapHandle heap, ChartSet* set, uint16_t n) {
  if (set == nullptr) return 0;
  if (set->type == CHDB_CELL) return n == set->length ? 1 : CellResize(heap, set, n);
  const uint16_t m = set->length;
  if (n == m) return 1;
  if (n > ChDbMaxLength(set->type)) return 0;
  // The limit check above makes the cast lossless: even 65535 bits come to 8192 bytes.
  const auto bytes = static_cast<uint16_t>(ChDbBlockBytes(set->type, n));
  if (m == 0) {
    void* block = MMHeapSBlkAlloc(heap, bytes, kZeroFill);
    if (block == nullptr) return 0;
    set->data = block;
  } else if (n == 0) {
    if (set->type == CHDB_STRING)
      for (int i = 0; i < m; ++i) MMHeapSBlkFree(ReadString(set, i));
    MMHeapSBlkFree(set->data);
    set->data = nullptr;
  } else if (n < m) {
    // The smaller block is obtained before any string is freed, so a failure here leaves the set
    // whole.
    void* block = MMHeapSBlkAlloc(heap, bytes, kZeroFill);
    if (block == nullptr) return 0;
    // The strings of the dropped elements belong to the set and go with them.
    if (set->type == CHDB_STRING)
      for (int i = n; i < m; ++i) MMHeapSBlkFree(ReadString(set, i));
    std::memcpy(block, set->data, bytes);
    MMHeapSBlkFree(set->data);
    set->data = block;
  } else {
    // Called without kZeroFill, so the loop at the end must give a value to each element from the
    // old length upwards.
    void* block = MMHeapSBlkResize(set->data, bytes, 0);
    if (block == nullptr) return 0;
    set->data = block;
  }
  set->byteSize = bytes;
  set->length = n;
  for (int i = m; i < n; ++i) {
    switch (set->type) {
      case CHDB_DOUBLE: WriteDouble(set, i, NewDoubleValue(set)); break;
      case CHDB_STRING: WriteString(set, i, nullptr); break;
      default: WriteInt(set, i, NewIntValue(set)); break;
    }
  }
  return 1;
}

// Does not unlink the set, so a caller that keeps the database must take it off the list first, as
// ChDbRemoveSet does.
void ChDbFreeSet(ChartSet* set) {
  if (set == nullptr) return;
  if (set->type == CHDB_STRING) {
    for (int i = 0; i < set->length; ++i) MMHeapSBlkFree(ReadString(set, i));
    MMHeapSBlkFree(set->data);
  } else if (set->type == CHDB_CELL) {
    for (int i = 0; i < set->length; ++i) {
      uint8_t* cell = CellAt(set, i);
      if (cell && cell[0] == CHCELL_STRING) MMHeapSBlkFree(CellString(cell));
    }
    FreeCellChain(set->data);
  } else {
    MMHeapSBlkFree(set->data);
  }
  MMHeapSBlkFree(set);
}

ChartSet* ChDbFirstSet(const ChartDatabase* db, ChartSetDesc* out) {
  ChartSet* set = db ? db->first : nullptr;
  Describe(set, out);
  return set;
}

ChartSet* ChDbNextSet(const ChartSet* set, ChartSetDesc* out) {
  ChartSet* next = set ? set->next : nullptr;
  Describe(next, out);
  return next;
}

uint32_t ChDbByteSize(const ChartDatabase* db) {
  uint32_t total = 0;
  for (const ChartSet* set = db ? db->first : nullptr; set; set = set->next) {
    total += 18u + set->byteSize;
    for (int i = 0; i < set->length; ++i) {
      if (set->type == CHDB_STRING) {
        // Texts count with the size of their heap block rather than their string length.
        if (const char* s = ReadString(set, i)) total += MMBlockSize(s);
      } else if (set->type == CHDB_CELL) {
        const uint8_t* cell = CellAt(set, i);
        if (cell[0] == CHCELL_STRING && CellString(cell)) total += MMBlockSize(CellString(cell));
      }
    }
  }
  return total;
}

int ChDbTrim(ChartDatabase* db, uint16_t id) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr) return 0;
  // Only doubles and strings have a value that means absent. Other types keep their length, and
  // the call still reports success.
  if (set->type != CHDB_DOUBLE && set->type != CHDB_STRING) return 1;
  int last = set->length - 1;
  // Gaps inside the set stay: 3, missing, 5, missing, missing ends with last = 2 and length 3. If
  // nothing remains, last is -1 and the set becomes empty.
  while (last >= 0 && (set->type == CHDB_DOUBLE ? ReadDouble(set, last) == CH_MISSING : ReadString(set, last) == nullptr))
    --last;
  return ChDbSetResize(db->heap, set, static_cast<uint16_t>(last + 1));
}

// ---- Single elements ------------------------------------------------------------------

int ChDbGetInt(const ChartDatabase* db, uint16_t id, int index) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || !IsIntType(set->type)) return 0;
  // Past the end the default is returned, the same value the element would get if the set grew
  // that far.
  if (index < 0 || index >= set->length) return NewIntValue(set);
  return ReadInt(set, index);
}

int ChDbPutInt(ChartDatabase* db, uint16_t id, int index, int value) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || !IsIntType(set->type) || !GrowTo(db, set, index)) return 0;
  WriteInt(set, index, value);
  return 1;
}

double* ChDbGetDouble(const ChartDatabase* db, uint16_t id, int index, double* out) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_DOUBLE)
    *out = 0.0;
  else if (index < 0 || index >= set->length)
    *out = NewDoubleValue(set);
  else
    *out = ReadDouble(set, index);
  return out;
}

int ChDbPutDouble(ChartDatabase* db, uint16_t id, int index, double value) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_DOUBLE || !GrowTo(db, set, index)) return 0;
  WriteDouble(set, index, value);
  // Storing CH_MISSING may shorten the set. With def CHDB_NONE, a set of 3 written at index 10
  // grows to 11 and is then trimmed to 3 or fewer.
  if (value == CH_MISSING) ChDbTrim(db, id);
  return 1;
}

const char* ChDbGetString(const ChartDatabase* db, uint16_t id, int index) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_STRING || index < 0 || index >= set->length) return nullptr;
  // The text still belongs to the set; callers that need it beyond the next change should use
  // ChDbCopyString.
  return ReadString(set, index);
}

int ChDbCopyString(const ChartDatabase* db, uint16_t id, int index, char* buffer, int size) {
  if (size <= 0) return 0;
  const char* s = ChDbGetString(db, id, index);
  if (s == nullptr) {
    // The buffer is ended even when there is no text, so it can be read whatever the result.
    buffer[0] = 0;
    return 0;
  }
  StrCopyN(buffer, s, size - 1);
  return 1;
}

int ChDbPutString(ChartDatabase* db, uint16_t id, int index, const char* text) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_STRING) return 0;
  // Null and "" are both stored as a null pointer, the form ChDbTrim looks for.
  const bool empty = text == nullptr || text[0] == 0;
  char* copy = nullptr;
  if (!empty) {
    // Copying comes before the old text is freed, so a failed allocation keeps the old text and
    // the caller may pass the element's own string.
    copy = CopyText(db->heap, text);
    if (copy == nullptr) return 0;
  }
  if (!GrowTo(db, set, index)) {
    MMHeapSBlkFree(copy);
    return 0;
  }
  MMHeapSBlkFree(ReadString(set, index));
  WriteString(set, index, copy);
  if (empty) ChDbTrim(db, id);
  return 1;
}

int ChDbMaxTextLen(const ChartDatabase* db, uint16_t id) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || (set->type != CHDB_STRING && set->type != CHDB_CELL)) return -1;
  // Stays -1 when no element holds a text, so that case looks the same as a missing set or a wrong
  // type.
  int longest = -1;
  for (int i = 0; i < set->length; ++i) {
    const char* s = nullptr;
    if (set->type == CHDB_STRING) {
      s = ReadString(set, i);
    } else {
      const uint8_t* cell = CellAt(set, i);
      if (cell[0] == CHCELL_STRING) s = CellString(cell);
    }
    if (s && static_cast<int>(std::strlen(s)) > longest) longest = static_cast<int>(std::strlen(s));
  }
  return longest;
}

int ChDbTextLength(const ChartDatabase* db, uint16_t id, int first, int last) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || (set->type != CHDB_STRING && set->type != CHDB_CELL)) return -1;
  // The range is clipped to the set, so one wholly outside it adds up to 0 instead of failing.
  if (last > set->length - 1) last = set->length - 1;
  if (first < 0) first = 0;
  int total = 0;
  for (int i = first; i <= last; ++i) {
    const char* s = nullptr;
    if (set->type == CHDB_STRING) {
      s = ReadString(set, i);
    } else {
      const uint8_t* cell = CellAt(set, i);
      if (cell[0] == CHCELL_STRING) s = CellString(cell);
    }
    if (s) total += static_cast<int>(std::strlen(s));
  }
  return total;
}

// ---- Ranges ---------------------------------------------------------------------------

int ChDbGetInts(const ChartDatabase* db, uint16_t id, int16_t* out, int first, int last) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || !IsIntType(set->type) || first < 0) return 0;
  // With length 3, a request for 1 to 4 reads elements 1 and 2 and fills the other two places with
  // the default.
  for (int i = first; i <= last; ++i)
    out[i - first] = static_cast<int16_t>(i < set->length ? ReadInt(set, i) : NewIntValue(set));
  return 1;
}

int ChDbGetDoubles(const ChartDatabase* db, uint16_t id, double* out, int first, int last) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_DOUBLE || first < 0) return 0;
  int i = first;
  // Splits the range into a stored part, copied in one go, and a rest that gets the default.
  // Length 5 with 3 to 7 gives stored = 4: two doubles are copied and 5 to 7 are filled.
  const int stored = last < set->length - 1 ? last : set->length - 1;
  if (stored >= first) {
    std::memcpy(out, static_cast<const uint8_t*>(set->data) + 8 * first, 8u * static_cast<unsigned>(stored - first + 1));
    i = stored + 1;
  }
  for (; i <= last; ++i) out[i - first] = NewDoubleValue(set);
  return 1;
}

int ChDbGetStrings(const ChartDatabase* db, uint16_t id, char* const* out, int size, int first, int last) {
  const ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_STRING || first < 0 || size <= 0) return 0;
  for (int i = first; i <= last; ++i) {
    // Elements past the end come out as empty strings, just like null ones.
    const char* s = i < set->length ? ReadString(set, i) : nullptr;
    if (s)
      StrCopyN(out[i - first], s, size - 1);
    else
      out[i - first][0] = 0;
  }
  return 1;
}

int ChDbPutInts(ChartDatabase* db, uint16_t id, const int16_t* values, int first, int last) {
  ChartSet* set = ChDbFindSet(db, id);
  // Growing to last comes first, so the loop needs no further checks. If first lies past the old
  // end, the elements between get the default.
  if (set == nullptr || !IsIntType(set->type) || first < 0 || last < first || !GrowTo(db, set, last)) return 0;
  for (int i = first; i <= last; ++i) WriteInt(set, i, values[i - first]);
  return 1;
}

int ChDbPutDoubles(ChartDatabase* db, uint16_t id, const double* values, int first, int last) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_DOUBLE || first < 0 || last < first || !GrowTo(db, set, last)) return 0;
  std::memcpy(static_cast<uint8_t*>(set->data) + 8 * first, values, 8u * static_cast<unsigned>(last - first + 1));
  // Missing values at the end of the new data would otherwise lengthen the set for nothing.
  ChDbTrim(db, id);
  return 1;
}

int ChDbPutStrings(ChartDatabase* db, uint16_t id, const char* const* texts, int first, int last) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_STRING || first < 0 || last < first || !GrowTo(db, set, last)) return 0;
  for (int i = first; i <= last; ++i) {
    const char* t = texts[i - first];
    char* copy = nullptr;
    if (t && t[0]) {
      copy = CopyText(db->heap, t);
      // Texts stored before the failing one stay in place, so a result of 0 does not mean an
      // unchanged set.
      if (copy == nullptr) return 0;
    }
    MMHeapSBlkFree(ReadString(set, i));
    WriteString(set, i, copy);
  }
  ChDbTrim(db, id);
  return 1;
}

int ChDbPutBitBytes(ChartDatabase* db, uint16_t id, const uint8_t* bytes, int firstByte, int lastByte) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_BIT || firstByte < 0 || lastByte < firstByte) return 0;
  // Growing to the first bit of the last byte is enough to make room for that byte: lastByte = 2
  // gives 17 bits, hence (17 + 7) / 8 = 3 bytes. The highest lastByte within the 16-bit length is
  // 8191.
  if (static_cast<uint32_t>(lastByte) * 8 + 1 > 0xFFFF || !GrowTo(db, set, lastByte * 8)) return 0;
  std::memcpy(static_cast<uint8_t*>(set->data) + firstByte, bytes, static_cast<size_t>(lastByte - firstByte + 1));
  return 1;
}

int ChDbPutByteRange(ChartDatabase* db, uint16_t id, const uint8_t* bytes, int first, int last) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_BYTE || first < 0 || last < first || !GrowTo(db, set, last)) return 0;
  std::memcpy(static_cast<uint8_t*>(set->data) + first, bytes, static_cast<size_t>(last - first + 1));
  return 1;
}

// ---- Sheet cells ------------------------------------------------------------------------

int ChDbGetCell(const ChartDatabase* db, uint16_t id, int index, ChCellPayload* out) {
  const ChartSet* set = ChDbFindSet(db, id);
  // A result of 0 stands for an empty cell as well as for a missing set, a wrong type or an index
  // outside it; out is then left as it was.
  if (set == nullptr || set->type != CHDB_CELL || index < 0 || index >= set->length) return 0;
  const uint8_t* cell = CellAt(set, index);
  switch (cell[0]) {
    case CHCELL_INT: std::memcpy(&out->i, cell + 1, 2); return CHCELL_INT;
    case CHCELL_DOUBLE: std::memcpy(&out->d, cell + 1, 8); return CHCELL_DOUBLE;
    // Hands out the cell's own pointer, which ChDbPutCell frees when the cell is next written.
    case CHCELL_STRING: out->s = CellString(cell); return CHCELL_STRING;
    default: return 0;
  }
}

double* ChDbGetCellDouble(const ChartDatabase* db, uint16_t id, int index, double* out) {
  ChCellPayload p{};
  switch (ChDbGetCell(db, id, index, &p)) {
    case CHCELL_INT: *out = p.i; break;
    case CHCELL_DOUBLE: *out = p.d; break;
    case CHCELL_STRING:
      // Text that reads as a number counts as that number; other text is treated like an empty
      // cell.
      if (p.s == nullptr || !StrToReal(p.s, out)) *out = CH_MISSING;
      break;
    default: *out = CH_MISSING; break;
  }
  return out;
}

char* ChDbGetCellText(const ChartDatabase* db, uint16_t id, int index, char* buffer, int size) {
  if (size <= 0) return buffer;
  // Set first, so empty cells and null strings give an empty text without a case of their own.
  buffer[0] = 0;
  ChCellPayload p{};
  char text[REAL_TEXT_SIZE];
  switch (ChDbGetCell(db, id, index, &p)) {
    case CHCELL_INT: IntToStr(p.i, text); StrCopyN(buffer, text, size - 1); break;
    case CHCELL_DOUBLE: RealToStrFixed(p.d, 16, text); StrCopyN(buffer, text, size - 1); break;
    case CHCELL_STRING:
      if (p.s) StrCopyN(buffer, p.s, size - 1);
      break;
    default: break;
  }
  return buffer;
}

int ChDbPutCell(ChartDatabase* db, uint16_t id, int index, const ChCellPayload* payload, uint8_t tag) {
  ChartSet* set = ChDbFindSet(db, id);
  if (set == nullptr || set->type != CHDB_CELL) return 0;
  if (tag != CHCELL_INT && tag != CHCELL_DOUBLE && tag != CHCELL_STRING && tag != CHCELL_EMPTY) return 0;
  char* copy = nullptr;
  // Unlike ChDbPutString, this keeps "" as a real one-byte copy. Copying before the cell is
  // cleared also lets the payload be that cell's own text.
  if (tag == CHCELL_STRING && payload->s) {
    copy = CopyText(db->heap, payload->s);
    if (copy == nullptr) return 0;
  }
  if (!GrowTo(db, set, index)) {
    MMHeapSBlkFree(copy);
    return 0;
  }
  uint8_t* cell = CellAt(set, index);
  if (cell[0] == CHCELL_STRING) MMHeapSBlkFree(CellString(cell));
  // Clears the payload bytes too, so a 2-byte int leaves nothing behind from a double or pointer
  // stored earlier.
  SetCellEmpty(cell);
  cell[0] = tag;
  if (tag == CHCELL_INT) std::memcpy(cell + 1, &payload->i, 2);
  if (tag == CHCELL_DOUBLE) std::memcpy(cell + 1, &payload->d, 8);
  if (tag == CHCELL_STRING) std::memcpy(cell + 1, &copy, sizeof copy);
  return 1;
}

int ChDbPutCellInt(ChartDatabase* db, uint16_t id, int index, int16_t value) {
  ChCellPayload p{};
  p.i = value;
  return ChDbPutCell(db, id, index, &p, CHCELL_INT);
}
int ChDbPutCellDouble(ChartDatabase* db, uint16_t id, int index, double value) {
  ChCellPayload p{};
  p.d = value;
  return ChDbPutCell(db, id, index, &p, CHCELL_DOUBLE);
}
int ChDbPutCellString(ChartDatabase* db, uint16_t id, int index, const char* text) {
  ChCellPayload p{};
  // The cast is only needed for the payload's type; ChDbPutCell reads the text and stores a copy.
  p.s = const_cast<char*>(text);
  return ChDbPutCell(db, id, index, &p, CHCELL_STRING);
}

int ChDbRawCellTag(const ChartSet* set, int blockIndex, int position, const void** nextBlock) {
  auto* block = static_cast<const uint8_t*>(set->data);
  for (int b = 0; b < blockIndex && block; ++b) block = static_cast<const uint8_t*>(NextBlock(block));
  // Position CHCELL_BLOCK addresses the link cell, and the size test turns it away in a last
  // block, which has none.
  if (block == nullptr || (position + 1) * CHCELL_SIZE > MMBlockSize(block)) return -1;
  const uint8_t* cell = block + position * CHCELL_SIZE;
  if (nextBlock) std::memcpy(nextBlock, cell + 1, sizeof *nextBlock);
  return cell[0];
}

// ---- Copying ------------------------------------------------------------------------------

int ChDbCopySet(ChartDatabase* source, uint16_t sourceId, ChartDatabase* target, uint16_t targetId) {
  ChartSet* from = ChDbFindSet(source, sourceId);
  if (from == nullptr || target == nullptr) return 0;
  ChartSet* to = ChDbFindSet(target, targetId);
  // A target set of another type cannot be converted, so it is removed and created again under the
  // same id.
  if (to && to->type != from->type) {
    ChDbRemoveSet(target, targetId);
    to = nullptr;
  }
  if (to) {
    to->def = from->def;
  } else {
    if (!ChDbAddSet(target, targetId, from->type, from->length, from->def)) return 0;
    to = ChDbFindSet(target, targetId);
  }
  // Gives an existing target the source's length, which the plain byte copy at the end relies on;
  // a set just added already has it.
  if (!ChDbSetResize(target->heap, to, from->length)) return 0;
  if (from->type == CHDB_STRING) {
    // Each text needs its own copy in the target heap. A null element makes ChDbPutString trim the
    // target and a later text grows it again, so the copy ends at the last text that is not empty.
    for (int i = 0; i < from->length; ++i)
      if (!ChDbPutString(target, targetId, i, ReadString(from, i))) return 0;
    return 1;
  }
  if (from->type == CHDB_CELL) {
    for (int i = 0; i < from->length; ++i) {
      ChCellPayload p{};
      const int tag = ChDbGetCell(source, sourceId, i, &p);
      // ChDbGetCell reports an empty cell as 0, which ChDbPutCell may not accept as a tag, so it
      // is turned back into CHCELL_EMPTY.
      if (!ChDbPutCell(target, targetId, i, &p, tag ? static_cast<uint8_t>(tag) : CHCELL_EMPTY)) return 0;
    }
    return 1;
  }
  // Type and length now agree, so both blocks have the same size, and these elements hold no
  // pointers that two sets would end up sharing.
  if (from->length > 0) std::memcpy(to->data, from->data, ChDbBlockBytes(from->type, from->length));
  return 1;
}

// Merges into the target: sets with the same id are replaced, and sets found only in the target
// remain. It stops at the first failure and keeps what was copied until then.
int ChDbCopyAll(ChartDatabase* source, ChartDatabase* target) {
  for (ChartSet* set = ChDbFirstSet(source, nullptr); set; set = ChDbNextSet(set, nullptr))
    if (!ChDbCopySet(source, set->id, target, set->id)) return 0;
  return 1;
}
