// The data-file layer: the driver table, sources and their request queues, the
// one-pass delivery, range texts and the buffered byte reader.
#include "links/datafile.h"

#include <cstring>

#include "app/codepage.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/modeind.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "files/iofile.h"
#include "links/asciiread.h"
#include "links/dbfread.h"
#include "links/sylkread.h"
#include "links/tlmutil.h"
#include "links/wkread.h"
#include "win/windows.h"

namespace {

// Finds the driver that can read a data file and passes the file's cells to whoever asked for
// them. DataFileInitDrivers must fill the table first; DataFileOpen then picks a driver by probing
// and makes a source. Range requests only queue up on that source until DataFileDeliver reads the
// file once, over the union of the ranges, and DispatchCell sorts the cells out to the requests.
// Names kept in the file are loaded on first use and stay with the source until DataFileClose. The
// drivers themselves fetch their bytes through the buffered reader at the end and report cells
// through DataFileHandOver.
struct DataFileState {
  DataFileDriver drivers[DATAFILE_DRIVER_COUNT];
  int count = 0;
};
DataFileState g_df;

// For formats that offer no names: it calls nothing back, so LoadNames ends up with an empty list.
int16_t NoNames(IOFile*, DataFileCellFn, void*) { return 0; }

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

void LoadName(uint16_t id, char* name) {
  name[0] = '\0';
  if (App().resources != 0 && LoadString(App().resources, id, name, DATAFILE_NAME_SIZE) <= 0) name[0] = '\0';
}

// Returns null when the text with its terminator exceeds MM_MAX_ALLOC or memory runs out. The size
// is checked before it is narrowed to 16 bits. The caller frees the copy.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  if (n + 1 > MM_MAX_ALLOC) return nullptr;
  auto* copy = static_cast<char*>(MMBlkAlloc(static_cast<uint16_t>(n + 1), 0));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// The date fills the upper 16 bits and the time the lower: date 0x5A21 with time 0x8000 gives
// 0x5A218000.
uint32_t StampOf(const IOFindRecord& found) {
  return static_cast<uint32_t>(found.writeDate) << 16 | found.writeTime;
}

void FreeNames(DataFileSource* source) {
  for (DataFileName* n = source->names; n != nullptr;) {
    // The link is fetched before its block is freed, since it lives inside that block.
    DataFileName* next = n->next;
    if (n->name != nullptr) MMBlkFree(n->name);
    MMBlkFree(n);
    n = next;
  }
  source->names = nullptr;
}

void FreeRequests(DataFileSource* source) {
  for (DataFileRequest* r = source->requests; r != nullptr;) {
    DataFileRequest* next = r->next;
    MMBlkFree(r);
    r = next;
  }
  source->requests = nullptr;
}

// Collects the names a driver hands over, in file order.
struct NameCollector {
  DataFileSource* source;
  // Points at the link to fill next, at first the list head itself, so an empty list needs no
  // special case.
  DataFileName** tail;
  bool failed;
};

// Appends one name. An entry is linked only once it owns its text, so a failed allocation leaves
// the list whole. After a failure each further call returns 1 at once, even if the driver does not
// stop.
int CollectName(void* context, TlmCell* cell) {
  auto* c = static_cast<NameCollector*>(context);
  if (c->failed) return 1;
  auto* n = static_cast<DataFileName*>(MMBlkAlloc(sizeof(DataFileName), 1));
  const char* text = cell->value != nullptr ? static_cast<const char*>(cell->value) : "";
  char* copy = n != nullptr ? CopyText(text) : nullptr;
  if (copy == nullptr) {
    if (n != nullptr) MMBlkFree(n);
    c->failed = true;
    return 1;
  }
  n->range = cell->range;
  n->name = copy;
  *c->tail = n;
  c->tail = &n->next;
  return 0;
}

// Reads the names at most once for each source; the mark is set whatever the driver answered.
void LoadNames(DataFileSource* source) {
  if (source->namesLoaded) return;
  NameCollector collector{source, &source->names, false};
  while (*collector.tail != nullptr) collector.tail = &(*collector.tail)->next;
  g_df.drivers[source->driver].enumNames(source->file, CollectName, &collector);
  source->namesLoaded = 1;
}

// Hands one cell the driver read to every request that wants it.
int DispatchCell(void* context, TlmCell* cell) {
  auto* source = static_cast<DataFileSource*>(context);
  for (DataFileRequest* r = source->requests; r != nullptr; r = r->next) {
    if (r->stop != 0) continue;
    if (!r->wholeFile && !DataFileInRange(&r->range, cell->column, cell->row, cell->sheet)) continue;
    // Each request gets its own copy, because the sequence number counts from the corner of that
    // request's range and not from the union the driver read.
    TlmCell copy = *cell;
    const DataFileRange whole = DataFileWholeRange();
    copy.sequence = DataFileCellSequence(r->wholeFile ? &whole : &r->range, cell);
    r->stop = source->callback(TLM_MSG_DATA_CELL, r->context, TLM_FORMAT_CELLS, &copy);
  }
  return 0;
}

void AppendLetters(char*& p, int number) {
  char letters[8];
  DataFileColumnLetters(number, letters);
  for (const char* l = letters; *l != '\0'; ++l) *p++ = *l;
}

void AppendNumber(char*& p, unsigned number) {
  char digits[12];
  // Digits come out lowest first and are then written backwards. The loop runs at least once, so 0
  // gives one digit.
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (n > 0) *p++ = digits[--n];
}

// The range's text form (at most 40 characters).
void FormatRange(const DataFileRange& r, char* out) {
  char* p = out;
  // Sheet letters are written as soon as either sheet is not the first. Columns 0-2 and rows 0-9
  // give A1..C10 on sheet 0, and A:A1..B:C10 over sheets 0-1.
  const bool sheets = r.firstSheet != 0 || r.lastSheet != 0;
  if (sheets) {
    AppendLetters(p, r.firstSheet);
    *p++ = ':';
  }
  AppendLetters(p, r.firstColumn);
  AppendNumber(p, r.firstRow + 1u);
  *p++ = '.';
  *p++ = '.';
  if (sheets) {
    AppendLetters(p, r.lastSheet);
    *p++ = ':';
  }
  AppendLetters(p, r.lastColumn);
  AppendNumber(p, r.lastRow + 1u);
  *p = '\0';
}

// Refuses a text that does not fit instead of cutting it: a size of 5 takes at most 4 characters
// and the terminator.
int CopyOut(const char* text, char* buffer, int size) {
  const size_t n = std::strlen(text);
  if (buffer == nullptr || size <= 0 || n >= static_cast<size_t>(size)) {
    ErrPush1(ERR_ERROR, DATAFILE_ERR_LINK_STRING, text);
    return DATAFILE_ERR_LINK_STRING;
  }
  std::memcpy(buffer, text, n + 1);
  return 0;
}

}  // namespace

// ---- Drivers -----------------------------------------------------------------

int DataFileInitDrivers() {
  XlateInit();
  // The order matters, since DataFileOpen takes the first driver whose probe accepts. Entries 6
  // and 7 share one probe, so without an application name a text file is read as numbers; the line
  // reader has to be asked for by name.
  DataFileDriver* d = g_df.drivers;
  d[0] = {"", 1, 1, WkProbeFamily2, WkReadFamily2, WkNamesFamily2};
  d[1] = {"", 0, 1, WkProbe0406, WkReadFileCodePage, WkNames101};
  d[2] = {"", 0, 1, WkProbe0404, WkRead437, WkNames437};
  d[3] = {"", 1, 1, WkProbe0405, WkRead101, WkNames101};
  d[4] = {"", 0, 0, DbfProbe, DbfRead, NoNames};
  d[5] = {"", 0, 0, SylkProbe, SylkRead, SylkReadNames};
  d[6] = {"", 0, 0, AsciiProbe, AsciiReadNumbers, NoNames};
  d[7] = {"", 0, 0, AsciiProbe, AsciiReadLines, NoNames};
  LoadName(DATAFILE_STR_WORKSHEET, d[0].name);
  // The four worksheet entries share a name, so asking for it tries each of their probes in turn.
  for (int i = 1; i <= 3; ++i) std::memcpy(d[i].name, d[0].name, DATAFILE_NAME_SIZE);
  LoadName(DATAFILE_STR_ASCII_NUM, d[6].name);
  LoadName(DATAFILE_STR_ASCII_TEXT, d[7].name);
  g_df.count = DATAFILE_DRIVER_COUNT;
  return 1;
}

const DataFileDriver* DataFileDrivers() { return g_df.drivers; }

void DataFileResetForTest() { g_df = DataFileState{}; }

// A name that matches no driver gives 1, an empty one gives 0. Where entries share a name, the
// flag of the first one answers.
int DataFileNeedsDde(const char* application) {
  if (Empty(application)) return 0;
  for (int i = 0; i < g_df.count; ++i)
    if (TlmSameName(g_df.drivers[i].name, application)) return g_df.drivers[i].dde;
  return 1;
}

// An empty name counts as a driver name; DataFileOpen takes it as leave to try every driver.
int DataFileIsDriverName(const char* application) {
  if (Empty(application)) return 1;
  for (int i = 0; i < g_df.count; ++i)
    if (TlmSameName(g_df.drivers[i].name, application)) return 1;
  return 0;
}

// 0 means the file was not found.
uint32_t DataFileStamp(const char* path) {
  IOFindRecord found{};
  return IOFindFile(path, &found) ? StampOf(found) : 0;
}

// A missing file or a directory gives 0, the same as an unchanged file, so callers have to look at
// exists to tell them apart.
int DataFileChanged(const char* application, const char* path, uint32_t stamp, int16_t* exists) {
  if (exists != nullptr) *exists = 0;
  if (!DataFileIsDriverName(application) || path == nullptr) return 0;
  const int before = ErrCount(0, nullptr, nullptr);
  int directory = 0;
  const int missing = IOCheckPath(path, &directory);
  ErrDropNewerThan(before);
  if (missing != 0 || directory) return 0;
  if (exists != nullptr) *exists = 1;
  IOFindRecord found{};
  // The path is there but its stamp cannot be had, so it is reported as changed.
  if (!IOFindFile(path, &found)) return 1;
  return StampOf(found) != stamp ? 1 : 0;
}

// ---- Sources -----------------------------------------------------------------

int DataFileIsValid(const DataFileSource* source) {
  // The magic number is set as the last step of DataFileOpen and cleared by DataFileClose, so a
  // half-built source does not pass.
  return source != nullptr && source->magic == DATAFILE_SOURCE_MAGIC ? 1 : 0;
}

// On success the caller owns the source and must end it with DataFileClose. On failure the out
// pointer stays null and what was acquired has been released.
int DataFileOpen(const char* application, const char* path, DataFileSource** out) {
  if (out == nullptr) return 1;
  *out = nullptr;
  if (!DataFileIsDriverName(application) || path == nullptr) return 1;
  const int before = ErrCount(0, nullptr, nullptr);
  int directory = 0;
  const int missing = IOCheckPath(path, &directory);
  ErrDropNewerThan(before);
  if (missing != 0 || directory) {
    ErrPush1(ERR_WARNING, DATAFILE_ERR_NO_FILE, path);
    return DATAFILE_ERR_NO_FILE;
  }
  auto* source = static_cast<DataFileSource*>(MMBlkAlloc(sizeof(DataFileSource), 1));
  if (source == nullptr) {
    ErrDropNewerThan(before);
    return 1;
  }
  IOFindRecord found{};
  char* copy = nullptr;
  // Opening comes last in the chain, so when any part fails there is no open file to close, only
  // the copied path and the source to free.
  if (!IOFindFile(path, &found) || (copy = CopyText(path)) == nullptr ||
      IOOpen(path, IO_STREAM_READ, &source->file) != 0) {
    if (copy != nullptr) MMBlkFree(copy);
    MMBlkFree(source);
    ErrDropNewerThan(before);
    return 1;
  }
  source->stamp = StampOf(found);
  source->path = copy;
  // 0 is a valid driver index, so -1 marks that none was found.
  source->driver = -1;
  for (int i = 0; i < g_df.count; ++i) {
    if (!Empty(application) && !TlmSameName(g_df.drivers[i].name, application)) continue;
    if (g_df.drivers[i].probe(source->file) == 0) {
      source->driver = static_cast<int16_t>(i);
      break;
    }
  }
  ErrDropNewerThan(before);  // a probe's failed read only means "not this format"
  if (source->driver < 0) {
    // Released by hand, because DataFileClose refuses a source without its magic number.
    IOClose(source->file, 1);
    MMBlkFree(copy);
    MMBlkFree(source);
    // Errors from closing are dropped before the real one is pushed, so the unknown type is what
    // the caller finds.
    ErrDropNewerThan(before);
    ErrPush1(ERR_ERROR, DATAFILE_ERR_UNKNOWN_TYPE, path);
    return DATAFILE_ERR_UNKNOWN_TYPE;
  }
  source->magic = DATAFILE_SOURCE_MAGIC;
  *out = source;
  return 0;
}

int DataFileClose(DataFileSource* source) {
  if (!DataFileIsValid(source)) return 1;
  if (source->file != nullptr) IOClose(source->file, 1);
  if (source->path != nullptr) MMBlkFree(source->path);
  FreeRequests(source);
  FreeNames(source);
  source->magic = 0;
  MMBlkFree(source);
  return 0;
}

// Only queues the request; the file is read in DataFileDeliver. The range is copied, so the
// caller's may go away. A null range asks for the whole file and makes the pass ignore the union.
int DataFileReadRange(DataFileSource* source, const DataFileRange* range, void* context) {
  if (!DataFileIsValid(source)) return 1;
  auto* r = static_cast<DataFileRequest*>(MMBlkAlloc(sizeof(DataFileRequest), 1));
  if (r == nullptr) return 1;
  r->context = context;
  if (range == nullptr) {
    r->wholeFile = 1;
    source->wholeFile = 1;
  } else {
    r->range = *range;
    // The first request sets the union and later ones widen it. A1..B5 and D10..D12 give A1..D12;
    // cells such as C7, which neither asked for, are sifted out by DispatchCell.
    if (source->requests == nullptr) {
      source->union_ = *range;
    } else {
      DataFileRange& u = source->union_;
      if (range->firstColumn < u.firstColumn) u.firstColumn = range->firstColumn;
      if (range->lastColumn > u.lastColumn) u.lastColumn = range->lastColumn;
      if (range->firstRow < u.firstRow) u.firstRow = range->firstRow;
      if (range->lastRow > u.lastRow) u.lastRow = range->lastRow;
      if (range->firstSheet < u.firstSheet) u.firstSheet = range->firstSheet;
      if (range->lastSheet > u.lastSheet) u.lastSheet = range->lastSheet;
    }
  }
  // New requests go to the front, so the callback hears from the latest one first.
  r->next = source->requests;
  source->requests = r;
  return 0;
}

int DataFileReadRangeText(DataFileSource* source, const char* text, void* context) {
  if (!DataFileIsValid(source)) return 1;
  DataFileRange range{};
  if (DataFileLookupRange(source, text, &range) != 0) return 1;
  return DataFileReadRange(source, &range, context);
}

// Each queued request sees a begin message, its cells and an end message, with cells of different
// requests mixed during the one pass. The queue is used up by this, so a further delivery needs
// new requests. Once the pass has run the result is 0, whatever the driver's read returned.
int DataFileDeliver(DataFileSource* source, TlmLinkProc callback, uint32_t* stamp) {
  if (!DataFileIsValid(source) || callback == nullptr) return 1;
  BusyBegin();
  // DispatchCell is given only the source, so it finds the callback there.
  source->callback = callback;
  for (DataFileRequest* r = source->requests; r != nullptr; r = r->next)
    callback(TLM_MSG_DATA_BEGIN, r->context, TLM_FORMAT_CELLS, nullptr);
  if (source->requests != nullptr)
    g_df.drivers[source->driver].read(source->file, source->wholeFile ? nullptr : &source->union_, DispatchCell,
                                      source);
  for (DataFileRequest* r = source->requests; r != nullptr; r = r->next)
    callback(TLM_MSG_DATA_END, r->context, TLM_FORMAT_CELLS, nullptr);
  FreeRequests(source);
  // This is the stamp taken at opening, so a write to the file after that shows up in
  // DataFileChanged.
  if (stamp != nullptr) *stamp = source->stamp;
  // Cleared so that the next batch of requests starts with a fresh union.
  source->wholeFile = 0;
  source->union_ = DataFileRange{};
  source->callback = nullptr;
  BusyEnd();
  return 0;
}

// Kind 1 gives the full link string, 2 the driver's name, 3 the path and 4 the range alone. Kind 4
// does not touch the source, which may then be null.
int DataFileRangeText(DataFileSource* source, int kind, const DataFileRange* range, char* buffer, int size) {
  if (kind < 1 || kind > 4) {
    ErrPush1(ERR_ERROR, DATAFILE_ERR_LINK_STRING, "");
    return DATAFILE_ERR_LINK_STRING;
  }
  if (kind != 4 && !DataFileIsValid(source)) return 1;
  // 30 characters at worst: on each side of the dots four sheet letters, a colon, four column
  // letters and five digits.
  char text[48];
  switch (kind) {
    case 1:
      if (range == nullptr) return 1;
      FormatRange(*range, text);
      return TlmFormatLinkString(g_df.drivers[source->driver].name, source->path, text, buffer, size);
    case 2:
      return CopyOut(g_df.drivers[source->driver].name, buffer, size);
    case 3:
      return CopyOut(source->path, buffer, size);
    case 4:
      if (range == nullptr) return 1;
      FormatRange(*range, text);
      return CopyOut(text, buffer, size);
    default:
      return 1;
  }
}

int DataFileLinkText(DataFileSource* source, const char* item, char* buffer, int size) {
  if (!DataFileIsValid(source)) return 1;
  return TlmFormatLinkString(g_df.drivers[source->driver].name, source->path, item, buffer, size);
}

// Names in the file go before range texts, so a name spelled like a range wins. A null source
// skips the names and just parses; a source that is not valid is refused.
int DataFileLookupRange(DataFileSource* source, const char* text, DataFileRange* range) {
  if (source != nullptr) {
    if (!DataFileIsValid(source)) return 1;
    if (text != nullptr && range != nullptr) {
      LoadNames(source);
      for (const DataFileName* n = source->names; n != nullptr; n = n->next) {
        if (TlmSameName(n->name, text)) {
          *range = n->range;
          return 0;
        }
      }
    }
  }
  return DataFileParseRange(text, range);
}

// Numbers the names from 1. The first nonzero answer ends the run and is returned. The cell lasts
// only for the call, and its value points at text that DataFileClose frees.
int DataFileEnumNames(DataFileSource* source, TlmLinkProc callback, void* context) {
  if (!DataFileIsValid(source) || callback == nullptr) return 1;
  LoadNames(source);
  uint32_t sequence = 0;
  for (const DataFileName* n = source->names; n != nullptr; n = n->next) {
    TlmCell cell{};
    cell.range = n->range;
    cell.sequence = ++sequence;
    cell.kind = TLM_CELL_NAME;
    cell.value = n->name;
    if (uint32_t answer = callback(TLM_MSG_DATA_CELL, context, TLM_FORMAT_CELLS, &cell)) return static_cast<int>(answer);
  }
  return 0;
}

// ---- Range text and cells ----------------------------------------------------

int DataFileParseRange(const char* text, DataFileRange* range) {
  if (text == nullptr || range == nullptr) return 1;
  // These values are the column numbers of kNext, so their order must match the table.
  enum Class { End, Letter, Digit, Colon, Dot };
  constexpr int kErr = -1, kKeep = -2;
  // Next state by state and character class.
  static const int kNext[10][5] = {
      {kErr, 1, kErr, kErr, kErr},      {kErr, kKeep, 4, 2, kErr},    {kErr, 3, kErr, kErr, kErr},
      {kErr, kKeep, 4, kErr, kErr},     {5, kErr, kKeep, kErr, 5},    {-3, 6, kErr, kErr, kKeep},
      {kErr, kKeep, 9, 7, kErr},        {kErr, 8, kErr, kErr, kErr},  {kErr, kKeep, 9, kErr, kErr},
      {10, kErr, kKeep, kErr, kErr},
  };
  // letters and number gather the part being read. For B3, B makes letters 2, the digit stores
  // column 1 and starts number, and the end of the text stores row 2 and copies the first corner
  // to the last.
  DataFileRange r{};
  int32_t letters = 0, number = 0;
  int state = 0;
  bool ok = false;
  for (const char* p = text;; ++p) {
    const char c = *p;
    // Blanks are skipped wherever they stand, even inside a cell reference.
    if (c == ' ' || c == '\t') continue;
    Class k;
    if (c == '\0') k = End;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k = Letter;
    else if (c >= '0' && c <= '9') k = Digit;
    else if (c == ':') k = Colon;
    else if (c == '.') k = Dot;
    else break;
    const int next = kNext[state][k];
    if (next == kErr) break;
    // Reached by a text such as A1.. with nothing behind the dots; it means the single cell A1.
    if (next == -3) {  // the end after the dots: the range is complete
      ok = true;
      break;
    }
    // The finished part is stored before the current character is added below. In the other order
    // the first character of a new part would be wiped by the reset to 0.
    if (next != kKeep) {
      state = next;
      switch (state) {
        case 1: r.firstSheet = 0; break;
        case 2: r.firstSheet = static_cast<uint16_t>(letters - 1); letters = 0; break;
        case 4: r.firstColumn = static_cast<uint16_t>(letters - 1); letters = 0; break;
        case 5:
          r.firstRow = static_cast<uint16_t>(number - 1);
          r.lastSheet = r.firstSheet;
          r.lastColumn = r.firstColumn;
          r.lastRow = r.firstRow;
          number = 0;
          break;
        // A second corner without a sheet letter lies on the first sheet, so B:A1..C4 spans sheets
        // A and B once the corners are put in order.
        case 6: r.lastSheet = 0; break;
        case 7: r.lastSheet = static_cast<uint16_t>(letters - 1); letters = 0; break;
        case 9: r.lastColumn = static_cast<uint16_t>(letters - 1); letters = 0; break;
        case 10: r.lastRow = static_cast<uint16_t>(number - 1); number = 0; break;
        default: break;
      }
    }
    if (k == End) {
      // State 10 is entered only at the end of the text and leaves the loop here, which is why
      // kNext needs no row for it.
      ok = state == 5 || state == 10;
      break;
    }
    if (k == Letter) {
      // Letters count from A = 1 with no zero digit: AA gives 1 * 26 + 1 = 27, stored as column
      // 26.
      letters = letters * 26 + (TlmUpperAZ(c) - 'A' + 1);
      if (letters > 32767) break;  // names no real cell, and would not fit the 16-bit field
    } else if (k == Digit) {
      number = number * 10 + (c - '0');
      if (number > 32767) break;
    }
  }
  if (!ok) {
    *range = DataFileRange{};
    ErrPush1(ERR_ERROR, DATAFILE_ERR_LINK_STRING, text);
    return DATAFILE_ERR_LINK_STRING;
  }
  // Corners may be given in either order: C5..A1 becomes A1..C5.
  auto order = [](uint16_t& a, uint16_t& b) {
    if (a > b) {
      const uint16_t t = a;
      a = b;
      b = t;
    }
  };
  order(r.firstSheet, r.lastSheet);
  order(r.firstColumn, r.lastColumn);
  order(r.firstRow, r.lastRow);
  *range = r;
  return 0;
}

// Numbers from 0, and a negative number counts as 0. The buffer needs 8 bytes, which holds the
// seven letters of the largest int.
char* DataFileColumnLetters(int number, char* buffer) {
  // Letters as a range text spells them and the parser reads them back: A-Z, then
  // AA-ZZ, then AAA onward.
  char reversed[8];
  int n = 0;
  unsigned v = number < 0 ? 0u : static_cast<unsigned>(number);
  for (;;) {
    reversed[n++] = static_cast<char>('A' + v % 26);
    if (v < 26) break;
    // The - 1 is there because no letter stands for zero: 26 gives A, then 26 / 26 - 1 = 0 gives
    // another A, so AA. 701 is ZZ and 702 is AAA.
    v = v / 26 - 1;
  }
  char* p = buffer;
  while (n > 0) *p++ = reversed[--n];
  *p = '\0';
  return buffer;
}

// Works in place and keeps the length. Bytes are read as unsigned, or those from 0x80 up could
// count as negative and be blanked.
char* DataFileBlankControls(char* text) {
  if (text == nullptr) return text;
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
    const unsigned char c = *p;
    if (c < 0x20 && c != 7 && c != 9 && c != 10 && c != 12 && c != 13 && c != 20 && c != 21) *p = ' ';
  }
  return text;
}

// Numbers cells from 1, down each column, then column by column, then sheet by sheet. In columns
// 1-3 and rows 4-8, the cell at column 2, row 5 has rows = 5, column = 1 and row = 1, so 1 * 5 + 1
// + 1 = 7.
uint32_t DataFileCellSequence(const DataFileRange* range, const TlmCell* cell) {
  const uint32_t rows = static_cast<uint32_t>(range->lastRow - range->firstRow) + 1u;
  const uint32_t columns = static_cast<uint32_t>(range->lastColumn - range->firstColumn) + 1u;
  // Cell positions are signed 16-bit fields; the cast brings back those above 32767 before the
  // subtraction.
  const uint32_t sheet = static_cast<uint32_t>(static_cast<uint16_t>(cell->sheet) - range->firstSheet);
  const uint32_t column = static_cast<uint32_t>(static_cast<uint16_t>(cell->column) - range->firstColumn);
  const uint32_t row = static_cast<uint32_t>(static_cast<uint16_t>(cell->row) - range->firstRow);
  return (sheet * columns + column) * rows + row + 1u;
}

// Both ends belong to the range. The casts let a position that became negative in a 16-bit cell
// compare as its unsigned value.
int DataFileInRange(const DataFileRange* range, int column, int row, int sheet) {
  const auto c = static_cast<uint16_t>(column), r = static_cast<uint16_t>(row), s = static_cast<uint16_t>(sheet);
  return c >= range->firstColumn && c <= range->lastColumn && r >= range->firstRow && r <= range->lastRow &&
                 s >= range->firstSheet && s <= range->lastSheet
             ? 1
             : 0;
}

DataFileRange DataFileWholeRange() { return DataFileRange{0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF}; }

int DataFileHandOver(const DataFileRange* range, int column, int row, int sheet, int16_t kind, const void* value,
                     DataFileCellFn callback, void* context) {
  // The cell lives on the stack, so the callback may use it only during the call. Its answer is
  // passed back, and the text readers stop when it is not 0.
  TlmCell cell{};
  cell.column = static_cast<int16_t>(column);
  cell.row = static_cast<int16_t>(row);
  cell.sheet = static_cast<int16_t>(sheet);
  if (range != nullptr) cell.range = *range;
  // Real sequence numbers start at 1, so 0 is left to say there was no range to count in.
  cell.sequence = range != nullptr ? DataFileCellSequence(range, &cell) : 0;
  cell.kind = kind;
  cell.value = value;
  return callback(context, &cell);
}

// ---- Code pages ----------------------------------------------------------------

uint16_t DataFileTranslationCodePage() {
  const int cp = PrefGetInt(PREF_FILE_XLATE_CP);
  // A negative setting falls back to CP_ANSI1, the same page texts are translated to.
  return cp < 0 ? CP_ANSI1 : static_cast<uint16_t>(cp);
}

int DataFileCanTranslate(uint16_t codePage) { return XlateFindTable(codePage, CP_ANSI1, nullptr); }

int DataFileTranslate(uint16_t codePage, const char* text, char* out, size_t size) {
  const XlateTable* table = nullptr;
  if (!XlateFindTable(codePage, CP_ANSI1, &table)) {
    // Without a table the result is 0 and an empty text, so out is usable whenever it has room for
    // the terminator.
    if (size > 0) out[0] = '\0';
    return 0;
  }
  return XlateString(table, text, out, size, nullptr);
}

// ---- The byte reader -----------------------------------------------------------

void DataFileReaderInit(IOFile* file, uint8_t* buffer, uint16_t bufferSize, DataFileReader* reader) {
  reader->file = file;
  // A null buffer or a size of 0 turns buffering off, and both fields then show it. The reader
  // does not own the buffer, which must outlive it.
  reader->buffer = bufferSize > 0 ? buffer : nullptr;
  reader->bufferSize = buffer != nullptr ? bufferSize : 0;
  reader->left = 0;
  reader->position = 0;
  reader->shortRead = 0;
}

// Returns fewer bytes than asked for at the end of the file, and DATAFILE_READ_FAILED on an error,
// even if some bytes were already copied.
uint16_t DataFileRead(DataFileReader* reader, void* destination, uint16_t count) {
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  const int before = ErrCount(0, nullptr, nullptr);
  if (reader->buffer == nullptr) {
    uint16_t got = 0;
    if (IORead(reader->file, out, count, &got) != 0) {
      ErrDropNewerThan(before);
      return DATAFILE_READ_FAILED;
    }
    return got;
  }
  uint16_t done = 0;
  // A request may cross the end of the buffer: with left = 1 and count = 4, one byte is copied,
  // the buffer refilled and three more copied.
  while (done < count) {
    if (reader->left == 0) {
      uint16_t got = 0;
      if (IORead(reader->file, reader->buffer, reader->bufferSize, &got) != 0) {
        ErrDropNewerThan(before);
        reader->left = 0;
        reader->position = 0;
        return DATAFILE_READ_FAILED;
      }
      reader->position = 0;
      reader->left = got;
      if (got == 0) break;
    }
    uint16_t take = static_cast<uint16_t>(count - done);
    if (take > reader->left) take = reader->left;
    std::memcpy(out + done, reader->buffer + reader->position, take);
    done = static_cast<uint16_t>(done + take);
    reader->position = static_cast<uint16_t>(reader->position + take);
    reader->left = static_cast<uint16_t>(reader->left - take);
  }
  return done;
}

uint16_t DataFileRead16(DataFileReader* reader) {
  uint8_t b[2] = {0, 0};
  if (DataFileRead(reader, b, 2) != 2) {
    // 0 is also a valid value, so this flag is how a caller learns that the bytes were missing.
    reader->shortRead = 1;
    return 0;
  }
  // Low byte first: 0x34 0x12 gives 0x1234.
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

int16_t DataFileRead8(DataFileReader* reader) {
  uint8_t b = 0;
  if (DataFileRead(reader, &b, 1) != 1) {
    reader->shortRead = 1;
    return 0;
  }
  // Sign-extended, so 0xFF gives -1.
  return static_cast<int8_t>(b);
}

// Moves forward or back from the reader's place, within the buffer where it can; otherwise the
// buffer is emptied and the file position moved.
int DataFileSkip(DataFileReader* reader, int32_t count) {
  if (reader->buffer != nullptr) {
    if (count < 0 && -count < reader->position) {
      reader->position = static_cast<uint16_t>(reader->position + count);
      reader->left = static_cast<uint16_t>(reader->left - count);
      return 0;
    }
    if (count >= 0 && count <= reader->left) {
      reader->position = static_cast<uint16_t>(reader->position + count);
      reader->left = static_cast<uint16_t>(reader->left - count);
      return 0;
    }
  }
  // The file stands left bytes ahead of the reader, so these come off the move: with left = 100,
  // skipping 150 seeks 50 forward and skipping -300 seeks 400 back.
  const int32_t move = count - reader->left;
  reader->left = 0;
  reader->position = 0;
  const int before = ErrCount(0, nullptr, nullptr);
  if (IOSeek(reader->file, static_cast<uint32_t>(move), 1, nullptr) != 0) {
    ErrDropNewerThan(before);
    return 1;
  }
  return 0;
}

// Reads a type and a length, low byte first. A type that is above 198 or cannot be read comes back
// as 1, so the end of the file gives 1 as well.
uint16_t DataFileReadRecordHeader(DataFileReader* reader, uint16_t* length) {
  uint8_t b[2] = {0, 0};
  uint16_t type = 1;
  if (DataFileRead(reader, b, 2) == 2) {
    type = static_cast<uint16_t>(b[0] | b[1] << 8);
    if (type > 198) type = 1;
  }
  uint8_t l[2] = {0, 0};
  // The length is read even after a replaced type, which leaves the reader at the record's body;
  // if it cannot be read it counts as 0.
  const uint16_t got = DataFileRead(reader, l, 2);
  if (length != nullptr) *length = got == 2 ? static_cast<uint16_t>(l[0] | l[1] << 8) : 0;
  return type;
}
