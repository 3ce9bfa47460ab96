// The worksheet reader. A worksheet is a stream of records {u16 type, u16 length,
// body}; one pass reads them in order, and the part of a body that was not used
// is skipped, so records of other kinds are passed over.
#include "links/wkread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "app/codepage.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "files/iofile.h"
#include "links/dateserial.h"

namespace {

// Record types.
constexpr uint16_t kBof = 0x00, kEof = 0x01;
// The suffix 1 or 2 tells which worksheet family uses a type, so a type means something only once
// the family is known. Meeting the family's refused type makes ReadCells and ReadNames give up
// with 1.
constexpr uint16_t kExtents1 = 0x06, kRefused1 = 0x4B, kInteger1 = 0x0D, kNumber1 = 0x0E, kFormula1 = 0x10,
                   kLabel1 = 0x0F, kString1 = 0x33, kName1 = 0x0B, kName1b = 0x47, kCodePage1 = 0x6B;
constexpr uint16_t kRefused2 = 0x02, kCompact2 = 0x18, kNumber2 = 0x17, kFormula2 = 0x19, kLabel2 = 0x16,
                   kString2 = 0x1A, kRowFormats2 = 0x13, kName2 = 0x09;

constexpr uint16_t kVersion2 = 0x1000;
constexpr int kBofLength2 = 26;
constexpr int kCodePageOffset2 = 16;  // in the second family's beginning-of-file body
// Splits into l = 7 and k = 15 in ReadCells, which is neither a date nor a time code, so a cell
// with this format keeps its number unrounded.
constexpr uint8_t kDefaultFormat = 0x7F;
constexpr int kLabelRepeat = 20;      // a "\" label fills this many characters
constexpr int kFirstDay = 18264;      // worksheet day number of 1 January 1950
// The serial is value + 1 - 18264, so day 51030 gives 32767, the largest int16_t, and day 51031
// would overflow.
constexpr int kDayLimit = 51031;      // first day past what a 16-bit day serial holds
constexpr double kMissing = -1.0e308;  // the chart data's missing value

// The body of the record being read: reads never go past its length.
struct Body {
  DataFileReader* reader;
  uint32_t left;
  // All or nothing: a request larger than the rest of the body consumes nothing and leaves those
  // bytes for SkipRest. The narrowing to 16 bits loses nothing, because left starts from a 16-bit
  // record length.
  bool Take(void* out, uint32_t n) {
    if (n > left) return false;
    const uint16_t got = DataFileRead(reader, out, static_cast<uint16_t>(n));
    if (got != n) {
      // After a short read the rest of the body cannot be trusted to exist; with left at 0 further
      // reads fail and SkipRest has nothing to skip.
      left = 0;
      return false;
    }
    left -= n;
    return true;
  }
  bool U8(uint8_t* v) { return Take(v, 1); }
  // Words are stored low byte first; building them from bytes keeps the result independent of the
  // host's byte order. On failure the caller's variable keeps its old value.
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Take(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  // Up to max bytes of text, ended at the first NUL; always terminated.
  void Text(char* out, uint32_t max) {
    // The out buffer needs max + 1 bytes, since the terminator goes to out[n] and n can equal max.
    // A failed read gives an empty string, not an error.
    const uint32_t n = left < max ? left : max;
    if (n == 0 || !Take(out, n)) {
      out[0] = '\0';
      return;
    }
    out[n] = '\0';
  }
  // Has to run before the next record header is read, otherwise the header would be taken from the
  // middle of this body. A second call does nothing.
  void SkipRest() {
    if (left > 0) DataFileSkip(reader, static_cast<int32_t>(left));
    left = 0;
  }
};

// Per-row formats of the second family: per sheet a default format byte, per row
// a list of column runs. Rows that copy another row share its list, so the table
// grows with the records of the file and never with the rows they name.
struct FormatRun {
  // Both column bounds are inclusive.
  uint8_t first, last, format;
};
using RunList = std::shared_ptr<const std::vector<FormatRun>>;
struct FormatTable {
  uint8_t sheetDefault[256];
  // A later record for the same sheet and row replaces the pointer, not the shared list, so rows
  // that copied the earlier list keep it.
  std::unordered_map<uint32_t, RunList> rows;
  FormatTable() { std::memset(sheetDefault, kDefaultFormat, sizeof sheetDefault); }
  // The sheet goes in bits 16 to 23 and the row in the low 16 bits: sheet 2, row 5 gives 0x20005.
  static uint32_t Key(unsigned sheet, unsigned row) { return (sheet & 0xFF) << 16 | (row & 0xFFFF); }
  // The sheet's default applies when the row has no record, when its list is null (a copy of an
  // unknown row), or when no run covers the column.
  uint8_t FormatOf(unsigned sheet, unsigned row, unsigned column) const {
    auto it = rows.find(Key(sheet, row));
    if (it != rows.end() && it->second)
      for (const FormatRun& r : *it->second)
        if (column >= r.first && column <= r.last) return r.format;
    return sheetDefault[sheet & 0xFF];
  }
};

// Kind 0 lists a row's runs, kind 1 sets the sheet's default and kind 2 copies another row; other
// kinds are ignored. The caller skips whatever is left of the body.
void ReadRowFormats(Body& body, FormatTable& table) {
  uint8_t sheet = 0, kind = 0;
  if (!body.U8(&sheet) || !body.U8(&kind)) return;
  if (kind == 0) {
    uint16_t row = 0;
    if (!body.U16(&row)) return;
    auto runs = std::make_shared<std::vector<FormatRun>>();
    unsigned column = 0;
    uint8_t entry[4];
    // Each four-byte entry covers one column, plus as many more as the repeat byte says when the
    // top bit of its fourth byte is set. From column 0, a repeat of 3 covers columns 0 to 3 and
    // the next entry starts at 4. Columns after the last entry fall back to the sheet default.
    while (column <= 255 && body.Take(entry, 4)) {
      uint8_t repeat = 0;
      if ((entry[3] & 0x80) != 0 && !body.U8(&repeat)) break;
      // Clamped because the bounds are stored in a byte: column 250 with a repeat of 20 would
      // otherwise wrap to 14 instead of ending at 255.
      const unsigned last = column + repeat > 255 ? 255 : column + repeat;
      runs->push_back({static_cast<uint8_t>(column), static_cast<uint8_t>(last), entry[0]});
      column += 1u + repeat;
    }
    table.rows[FormatTable::Key(sheet, row)] = std::move(runs);
  } else if (kind == 1) {
    uint16_t unused = 0;
    uint8_t format = 0;
    // The top bit is dropped here but kept in the runs; that makes no difference, as ReadCells
    // looks at the low seven bits only.
    if (body.U16(&unused) && body.U8(&format)) table.sheetDefault[sheet] = format & 0x7F;
  } else if (kind == 2) {
    uint16_t row = 0, sourceSheet = 0, sourceRow = 0;
    if (!body.U16(&row) || !body.U16(&sourceSheet) || !body.U16(&sourceRow)) return;
    // The source row must have been read earlier in the file. If it was not, a null list is stored
    // and the copy shows its own sheet's default.
    auto it = table.rows.find(FormatTable::Key(sourceSheet, sourceRow));
    // The pointer is copied out before the table is indexed again, because inserting the new key
    // may rehash and invalidate the iterator.
    RunList copy = it != table.rows.end() ? it->second : RunList{};
    table.rows[FormatTable::Key(sheet, row)] = std::move(copy);
  }
}

double LittleDouble(const uint8_t* b) {
  uint64_t bits = 0;
  // Starts at byte 7, which ends up in the top bits, so the little-endian file value comes out
  // right on any host and at any alignment.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An 8-byte number; the file's error and not-available values (infinities and
// NaNs) read as 0.
double NumberValue(const uint8_t* b) {
  // The sign and the 11-bit exponent: 1.0 ends in bytes 0xF0 0x3F and gives 0x3FF. An exponent of
  // all ones marks an infinity or a NaN, with 0x7FF positive and 0xFFF negative.
  const unsigned top = (b[7] << 4 | b[6] >> 4) & 0xFFF;
  if (top == 0x7FF || top == 0xFFF) return 0.0;
  return LittleDouble(b);
}

// A 10-byte extended real; bytes 8 and 9 both 0xFF are the file's error and
// not-available values, which read as the missing value.
double ExtendedValue(const uint8_t* b) {
  // This test has to come first: the pattern also has exponent 0x7FFF, so the tests below would
  // turn a missing value into a plain 0.
  if (b[8] == 0xFF && b[9] == 0xFF) return kMissing;
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | b[i];
  const int exponent = (b[9] & 0x7F) << 8 | b[8];
  const bool negative = (b[9] & 0x80) != 0;
  if (mantissa == 0) return 0.0;
  if (exponent == 0x7FFF) return 0.0;  // infinities and NaNs: no number a chart can hold
  // The mantissa carries its leading one explicitly, in bit 63, hence the extra 63 beside the bias
  // 16383. For 1.0 the mantissa is 2^63 and the exponent 16383, so the result is 2^63 times 2^-63.
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  // The extended format reaches far beyond a double; a value too large for one becomes infinite in
  // ldexp and is delivered as 0.
  if (!std::isfinite(v)) v = 0.0;
  return negative ? -v : v;
}

// A compact number word: an integer in the upper 15 bits, or a small integer
// times one of eight scales.
void CompactValue(uint16_t w, int16_t* integer, double* number, int16_t* kind) {
  // Indexed by bits 1 to 3 of an odd word, with the multiplier in bits 4 to 15. Word 0x0075 has
  // index 2 and multiplier 7, so it reads as 7 * 0.05 = 0.35.
  static const double kScale[8] = {5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625, 0.015625};
  // Taken as signed so that the shifts keep the sign: 0xFFFE is the integer -1.
  const auto s = static_cast<int16_t>(w);
  if ((w & 1) == 0) {
    *integer = static_cast<int16_t>(s >> 1);
    *kind = TLM_CELL_INT;
  } else {
    *number = kScale[(s >> 1) & 7] * static_cast<double>(s >> 4);
    *kind = TLM_CELL_DOUBLE;
  }
}

// These two lists must match the switch cases in WkDateText and WkTimeText; a code accepted here
// without a case there would deliver an empty text.
bool IsDateCode(int k) { return k == 2 || k == 3 || k == 4 || k == 9 || k == 10; }
bool IsTimeCode(int k) { return k == 7 || k == 8 || k == 11 || k == 12; }

// Reads the three words at the start of the file.
bool FirstRecord(IOFile* file, uint16_t* type, uint16_t* length, uint16_t* version) {
  if (IOSeek(file, 0, 0, nullptr) != 0) return false;
  DataFileReader reader;
  DataFileReaderInit(file, nullptr, 0, &reader);
  *type = DataFileRead16(&reader);
  *length = DataFileRead16(&reader);
  *version = DataFileRead16(&reader);
  return reader.shortRead == 0;
}

// Returns 0 for a match and 1 otherwise. Errors are counted before the read so that those raised
// by trying a file of another kind can be dropped again.
int16_t Probe(IOFile* file, uint16_t wantLength, uint16_t v1, uint16_t v2) {
  uint16_t type = 0, length = 0, version = 0;
  const int before = ErrCount(0, nullptr, nullptr);
  const bool ok = FirstRecord(file, &type, &length, &version);
  ErrDropNewerThan(before);
  return ok && type == kBof && length == wantLength && (version == v1 || version == v2) ? 0 : 1;
}

// The code-page byte of a second-family file (0, the current code page, when it
// cannot be read).
uint16_t Family2CodePage(IOFile* file) {
  // Four bytes of record header followed by the 26-byte body; the code page is therefore byte 20
  // of the file.
  uint8_t head[4 + kBofLength2];
  if (IOSeek(file, 0, 0, nullptr) != 0) return CP_CURRENT;
  DataFileReader reader;
  DataFileReaderInit(file, nullptr, 0, &reader);
  if (DataFileRead(&reader, head, sizeof head) != sizeof head) return CP_CURRENT;
  return head[4 + kCodePageOffset2];
}

// Owned buffers of one read.
struct Buffers {
  uint8_t* read = nullptr;
  char* raw = nullptr;
  char* text = nullptr;
  // May fail with some of the blocks already allocated; the caller just returns and the destructor
  // releases whatever was obtained.
  bool Allocate() {
    read = static_cast<uint8_t*>(MMBlkAlloc(DATAFILE_BUFFER_SIZE, 1));
    raw = static_cast<char*>(MMBlkAlloc(WK_VALUE_SIZE, 1));
    text = static_cast<char*>(MMBlkAlloc(WK_VALUE_SIZE, 1));
    return read != nullptr && raw != nullptr && text != nullptr;
  }
  // Covers the many early returns of the readers and also an exception thrown while the format
  // table grows.
  ~Buffers() {
    if (read != nullptr) MMBlkFree(read);
    if (raw != nullptr) MMBlkFree(raw);
    if (text != nullptr) MMBlkFree(text);
  }
};

// Turns the raw text into the delivered text: translated, control characters
// blanked, a "\" label repeated to fill 20 characters. false when it cannot be
// translated.
bool ShapeText(uint16_t codePage, const char* raw, char* out, bool repeat) {
  if (!DataFileTranslate(codePage, raw, out, WK_VALUE_SIZE)) return false;
  DataFileBlankControls(out);
  const size_t n = std::strlen(out);
  if (repeat && n > 0) {
    // Each character is copied from n places back, so "ab" becomes "abab..." up to 20 characters.
    // A text that already has 20 or more is left alone.
    for (size_t i = n; i < kLabelRepeat; ++i) out[i] = out[i - n];
    // The loop overwrote the old terminator, so a new one is needed.
    if (n < kLabelRepeat) out[kLabelRepeat] = '\0';
  }
  return true;
}

// Returns 0 when the end record is reached, when the range is exhausted or when the callback stops
// the read, and 1 on failure. Cells delivered before a failure are not taken back, so a caller may
// have seen part of the range.
int16_t ReadCells(IOFile* file, const DataFileRange* range, DataFileCellFn cellFn, void* context, int family,
                  uint16_t codePage) {
  Buffers buffers;
  if (!buffers.Allocate()) return 1;
  // Checked before the pass starts, so an unsupported code page fails without delivering some of
  // the cells first.
  if (!DataFileCanTranslate(codePage)) return 1;
  if (IOSeek(file, 0, 0, nullptr) != 0) return 1;
  DataFileReader reader;
  DataFileReaderInit(file, buffers.read, DATAFILE_BUFFER_SIZE, &reader);
  const bool second = family == WK_FAMILY_SECOND;
  bool extentsRead = false, extentsReported = false;
  DataFileRange extents{};
  FormatTable formats;

  for (;;) {
    uint16_t length = 0;
    const uint16_t type = DataFileReadRecordHeader(&reader, &length);
    if (type == kEof) return 0;
    if (type == (second ? kRefused2 : kRefused1)) return 1;
    Body body{&reader, length};

    // The second family keeps the extents in its beginning-of-file record, the first in a record
    // of its own. The first complete one counts; a truncated one leaves the flag clear, so a later
    // record can still supply them.
    if (!extentsRead && type == (second ? kBof : kExtents1)) {
      if (second) {
        uint16_t version = 0, unused = 0, firstRow = 0, lastRow = 0;
        uint8_t firstSheet = 0, firstColumn = 0, lastSheet = 0, lastColumn = 0;
        if (body.U16(&version) && body.U16(&unused) && body.U16(&firstRow) && body.U8(&firstSheet) &&
            body.U8(&firstColumn) && body.U16(&lastRow) && body.U8(&lastSheet) && body.U8(&lastColumn)) {
          // The file stores row, sheet, column for each corner, while the range wants column, row
          // and sheet pairs, hence the reordering.
          extents = {firstColumn, lastColumn, firstRow, lastRow, firstSheet, lastSheet};
          extentsRead = true;
        }
      } else {
        uint16_t fc = 0, fr = 0, lc = 0, lr = 0;
        if (body.U16(&fc) && body.U16(&fr) && body.U16(&lc) && body.U16(&lr)) {
          extents = {fc, lc, fr, lr, 0, 0};
          extentsRead = true;
        }
      }
      body.SkipRest();
      continue;
    }
    // Formats are looked up while cells pass by, so a row's formats affect just the cells that
    // come after this record.
    if (second && type == kRowFormats2) {
      ReadRowFormats(body, formats);
      body.SkipRest();
      continue;
    }

    const bool isCell = second ? (type == kCompact2 || type == kNumber2 || type == kFormula2 || type == kLabel2 ||
                                  type == kString2)
                               : (type == kInteger1 || type == kNumber1 || type == kFormula1 || type == kLabel1 ||
                                  type == kString1);
    if (!isCell) {
      body.SkipRest();
      continue;
    }
    if (!extentsRead && !extentsReported) {
      // Once per read: a damaged file would otherwise raise the box for every cell.
      DbgReport("ReadCorvaWkRange - Worksheet extents not found");
      extentsReported = true;
    }

    uint8_t format = 0;
    uint16_t column = 0, row = 0, sheet = 0;
    bool addressed;
    if (second) {
      uint8_t s = 0, c = 0;
      addressed = body.U16(&row) && body.U8(&s) && body.U8(&c);
      sheet = s;
      column = c;
    } else {
      // In the first family the format byte leads the cell's body; the second family has none
      // there and takes it from the format table further down.
      addressed = body.U8(&format) && body.U16(&column) && body.U16(&row);
    }
    if (!addressed) {
      body.SkipRest();
      continue;
    }
    // Stops at the first cell past the last row of the last sheet. This relies on cells being
    // stored in sheet and row order: one within the range that came later would be missed.
    if (range != nullptr && (sheet > range->lastSheet || (sheet == range->lastSheet && row > range->lastRow)))
      return 0;
    if (range != nullptr && !DataFileInRange(range, column, row, sheet)) {
      body.SkipRest();
      continue;
    }
    if (second) format = formats.FormatOf(sheet, row, column);

    int16_t integer = 0;
    double number = 0.0;
    int16_t kind = 0;
    uint8_t bytes[10];
    // Cleared when the body is too short for its value; such a cell is dropped and the read goes
    // on.
    bool have = true;
    switch (type) {
      case kInteger1: {
        uint16_t w = 0;
        have = body.U16(&w);
        integer = static_cast<int16_t>(w);
        kind = TLM_CELL_INT;
        break;
      }
      // A formula's body starts with its computed value, laid out like a plain number; the bytes
      // after it are skipped.
      case kNumber1:
      case kFormula1:
        have = body.Take(bytes, 8);
        number = NumberValue(bytes);
        kind = TLM_CELL_DOUBLE;
        break;
      case kNumber2:
      case kFormula2:
        have = body.Take(bytes, 10);
        number = ExtendedValue(bytes);
        kind = TLM_CELL_DOUBLE;
        break;
      case kCompact2: {
        uint16_t w = 0;
        have = body.U16(&w);
        CompactValue(w, &integer, &number, &kind);
        break;
      }
      case kLabel1:
      case kLabel2: {
        // The byte before a label's text. It is never part of the delivered text; a backslash asks
        // for the repeated fill and other values have no effect.
        uint8_t prefix = 0;
        have = body.U8(&prefix);
        body.Text(buffers.raw, WK_TEXT_MAX);
        if (have && !ShapeText(codePage, buffers.raw, buffers.text, prefix == '\\')) return 1;
        kind = TLM_CELL_TEXT;
        break;
      }
      // Just kString1 and kString2 can get here, because isCell has filtered the type. A type
      // added to isCell without its own case would be read as text.
      default:  // a formula's string value
        body.Text(buffers.raw, WK_TEXT_MAX);
        if (!ShapeText(codePage, buffers.raw, buffers.text, false)) return 1;
        kind = TLM_CELL_TEXT;
        break;
    }
    // Done before the test of have, so that a dropped cell still leaves the reader at the next
    // record header.
    body.SkipRest();
    if (!have) continue;

    const void* value = buffers.text;
    if (kind == TLM_CELL_INT || kind == TLM_CELL_DOUBLE) {
      // The low four bits are k and the next three l. With l = 7, k picks a date or time layout;
      // with l up to 6, k is a number of decimals. So 0x72 is a date in layout 2, and 0x02 rounds
      // to two decimals.
      const int k = format & 0x0F, l = (format >> 4) & 0x07;
      const double v = kind == TLM_CELL_INT ? integer : number;
      if (l == 7 && IsDateCode(k)) {
        // A value outside the supported days leaves the text empty, and the cell is still
        // delivered, as an empty text.
        WkDateText(v, k, buffers.text);
        kind = TLM_CELL_TEXT;
      } else if (l == 7 && IsTimeCode(k)) {
        WkTimeText(v, k, buffers.text);
        kind = TLM_CELL_TEXT;
      } else if (l <= 6 && kind == TLM_CELL_DOUBLE) {
        const double scale = std::pow(10.0, k);
        // With k = 2, 1.236 becomes floor(123.6 + 0.5) / 100 = 1.24. Halves go upward for negative
        // numbers too: -1.5 with k = 0 gives -1.
        const double rounded = std::floor(number * scale + 0.5) / scale;
        // Scaling a huge number can overflow to infinity, and then the unrounded number stays.
        // This also lets the missing value -1.0e308 through unchanged.
        if (std::isfinite(rounded)) number = rounded;
      }
      // The value points to a local variable or to the shared text buffer, both reused for the
      // next cell, so a callback that wants to keep it must copy it.
      if (kind == TLM_CELL_INT) value = &integer;
      if (kind == TLM_CELL_DOUBLE) value = &number;
    }

    TlmCell cell{};
    cell.column = static_cast<int16_t>(column);
    cell.row = static_cast<int16_t>(row);
    cell.sheet = static_cast<int16_t>(sheet);
    // Without a requested range the cell reports the sheet's extents, or all zeros if none have
    // been read, and its sequence is 0.
    cell.range = range != nullptr ? *range : (extentsRead ? extents : DataFileRange{});
    cell.sequence = range != nullptr ? DataFileCellSequence(range, &cell) : 0;
    cell.kind = kind;
    cell.value = value;
    // A nonzero answer is the callback's way to end the read early; it counts as success.
    if (cellFn(context, &cell) != 0) return 0;
  }
}

// Makes the same kind of pass as ReadCells, but delivers names. The callback's answer is ignored
// here, so it cannot stop the pass.
int16_t ReadNames(IOFile* file, DataFileCellFn nameFn, void* context, int family, uint16_t codePage) {
  Buffers buffers;
  if (!buffers.Allocate()) return 1;
  if (IOSeek(file, 0, 0, nullptr) != 0) return 1;
  DataFileReader reader;
  DataFileReaderInit(file, buffers.read, DATAFILE_BUFFER_SIZE, &reader);
  const bool second = family == WK_FAMILY_SECOND;
  for (;;) {
    uint16_t length = 0;
    const uint16_t type = DataFileReadRecordHeader(&reader, &length);
    if (type == kEof) return 0;
    if (type == (second ? kRefused2 : kRefused1)) return 1;
    Body body{&reader, length};
    const bool isName = second ? type == kName2 : (type == kName1 || type == kName1b);
    if (!isName) {
      body.SkipRest();
      continue;
    }
    // The name is a fixed-width field that may be filled to its last byte, so the array has one
    // more for the terminator.
    char name[WK_NAME_MAX + 1] = {};
    DataFileRange r{};
    bool ok;
    if (second) {
      uint16_t unused = 0, firstRow = 0, lastRow = 0;
      uint8_t fs = 0, fc = 0, ls = 0, lc = 0;
      ok = body.U16(&unused) && body.Take(name, WK_NAME_MAX) && body.U16(&firstRow) && body.U8(&fs) &&
           body.U8(&fc) && body.U16(&lastRow) && body.U8(&ls) && body.U8(&lc);
      r = {fc, lc, firstRow, lastRow, fs, ls};
    } else {
      uint16_t fc = 0, fr = 0, lc = 0, lr = 0;
      ok = body.Take(name, WK_NAME_MAX) && body.U16(&fc) && body.U16(&fr) && body.U16(&lc) && body.U16(&lr);
      r = {fc, lc, fr, lr, 0, 0};
    }
    body.SkipRest();
    // A truncated name record is passed over without failing the read.
    if (!ok) continue;
    name[WK_NAME_MAX] = '\0';
    if (!DataFileTranslate(codePage, name, buffers.text, WK_NAME_MAX + 1)) return 1;
    // The name travels in a cell structure: its text is the value and the area it stands for is
    // the range, while column, row and sheet stay 0.
    TlmCell cell{};
    cell.range = r;
    cell.kind = TLM_CELL_TEXT;
    cell.value = buffers.text;
    nameFn(context, &cell);
  }
}

// The code page of a version-0x0406 file: its first code-page record picks one
// of eight entries (all the worksheet's own code page); an index past them fails.
int FileCodePage(IOFile* file, uint16_t* codePage) {
  static const uint16_t kPages[8] = {CP_QICS, CP_QICS, CP_QICS, CP_QICS, CP_QICS, CP_QICS, CP_QICS, CP_QICS};
  *codePage = CP_QICS;
  auto* buffer = static_cast<uint8_t*>(MMBlkAlloc(DATAFILE_BUFFER_SIZE, 1));
  if (buffer == nullptr) return 0;
  if (IOSeek(file, 0, 0, nullptr) != 0) {
    MMBlkFree(buffer);
    return 0;
  }
  DataFileReader reader;
  DataFileReaderInit(file, buffer, DATAFILE_BUFFER_SIZE, &reader);
  int ok = 1;
  // Runs until a usable code-page record or the end record; a file with no such record keeps the
  // default and succeeds. The refused type is not tested here, because the ReadCells pass that
  // follows does it.
  for (;;) {
    uint16_t length = 0;
    const uint16_t type = DataFileReadRecordHeader(&reader, &length);
    if (type == kEof) break;
    Body body{&reader, length};
    if (type == kCodePage1) {
      uint16_t index = 0;
      if (body.U16(&index)) {
        if (index < 8) *codePage = kPages[index];
        else ok = 0;
        // Leaves the loop without skipping the rest of the body, which is fine as this reader is
        // not used again.
        break;
      }
    }
    body.SkipRest();
  }
  MMBlkFree(buffer);
  return ok;
}

// The format table uses standard containers, which throw when memory runs out; the exception
// becomes the usual failure result 1. Buffers are released as the stack unwinds.
int16_t Guarded(int16_t (*read)(IOFile*, const DataFileRange*, DataFileCellFn, void*, int, uint16_t), IOFile* file,
                const DataFileRange* range, DataFileCellFn cell, void* context, int family, uint16_t codePage) {
  try {
    return read(file, range, cell, context, family, codePage);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

}  // namespace

int16_t ReadCorvaWkRange(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context, int family,
                         uint16_t codePage) {
  if (file == nullptr || cell == nullptr) return 1;
  return Guarded(ReadCells, file, range, cell, context, family, codePage);
}

int16_t ReadCorvaWkNames(IOFile* file, DataFileCellFn name, void* context, int family, uint16_t codePage) {
  if (file == nullptr || name == nullptr) return 1;
  // Called without Guarded, since ReadNames has no containers of its own and checks its block
  // allocations for null.
  return ReadNames(file, name, context, family, codePage);
}

// The out buffer must hold 32 bytes. It is left empty for a day outside the range or an unknown
// code.
void WkDateText(double value, int code, char* out) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  out[0] = '\0';
  // Has to precede the conversion to 16 bits, which would not hold other days. A NaN fails the
  // comparisons and so gives an empty text as well.
  if (!(value != 0.0 && value >= kFirstDay && value < kDayLimit)) return;
  // Day 18264 becomes serial 1, and a time of day in the fraction is cut off.
  const auto serial = static_cast<int16_t>(std::trunc(value + 1 - kFirstDay));
  int16_t day = 0, month = 0, year = 0;
  DateSerialToYMD(serial, &day, &month, &year);
  // Years before 2000 show two digits and later ones all four: 1997 gives 97, 2001 stays 2001.
  const int shownYear = year < 2000 ? year - 1900 : year;
  const uint8_t separator = PrefGetSeparator(PREF_DATE_SEP);
  // With no separator set, sep is an empty string and the parts run together.
  char sep[2] = {static_cast<char>(separator == PREF_NO_SEPARATOR ? 0 : separator), '\0'};
  const char* mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
  switch (code) {
    case 2: std::snprintf(out, 32, "%.2d%s%s%s%.2d", day, sep, mon, sep, shownYear); break;
    case 3: std::snprintf(out, 32, "%.2d%s%s", day, sep, mon); break;
    case 4: std::snprintf(out, 32, "%s%s%.2d", mon, sep, shownYear); break;
    case 9: std::snprintf(out, 32, "%.2d%s%.2d%s%.2d", month, sep, day, sep, shownYear); break;
    case 10: std::snprintf(out, 32, "%.2d%s%.2d", month, sep, day); break;
    default: break;
  }
}

// The out buffer must hold 32 bytes. Exactly 0 gives an empty text, whereas 1.0, whose fraction is
// also 0, is shown as midnight.
void WkTimeText(double value, int code, char* out) {
  out[0] = '\0';
  if (value == 0.0 || !std::isfinite(value)) return;
  double f = value - std::trunc(value);
  // Moves a negative fraction into the day: -0.25 becomes 0.75, which is 18:00.
  if (f < 0) f += 1.0;
  const int hours = static_cast<int>(std::trunc(24 * f));
  // Minutes and seconds are what remains of whole-day totals. For 0.53125 the totals are 12 hours,
  // 765 minutes and 45900 seconds, which leaves 12:45:00. Parts of a second are cut off, not
  // rounded.
  const int allMinutes = static_cast<int>(std::trunc(1440 * f));
  const int minutes = allMinutes - 60 * hours;
  const int seconds = static_cast<int>(std::trunc(86400 * f)) - 60 * allMinutes;
  // Midnight and noon both show as 12, told apart by the suffix; 13 becomes 1.
  const int hour12 = hours == 0 || hours == 12 ? 12 : (hours > 12 ? hours - 12 : hours);
  const char* suffix = hours < 12 ? " AM" : " PM";
  switch (code) {
    case 7: std::snprintf(out, 32, "%.2d:%.2d:%.2d%s", hour12, minutes, seconds, suffix); break;
    case 8: std::snprintf(out, 32, "%.2d:%.2d%s", hour12, minutes, suffix); break;
    case 11: std::snprintf(out, 32, "%.2d:%.2d:%.2d", hours, minutes, seconds); break;
    case 12: std::snprintf(out, 32, "%.2d:%.2d", hours, minutes); break;
    default: break;
  }
}

double WkExtendedValue(const uint8_t* bytes) { return ExtendedValue(bytes); }

int16_t WkProbeFamily2(IOFile* file) { return Probe(file, kBofLength2, kVersion2, kVersion2); }
int16_t WkProbe0406(IOFile* file) { return Probe(file, 2, 0x0406, 0x0406); }
int16_t WkProbe0404(IOFile* file) { return Probe(file, 2, 0x0404, 0x0404); }
// Version 0x0406 is accepted here too, so such a file passes both this probe and WkProbe0406.
int16_t WkProbe0405(IOFile* file) { return Probe(file, 2, 0x0405, 0x0406); }

int16_t WkReadFamily2(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  // Finding the code page moves the file position, which does no harm because ReadCells seeks to
  // the start again.
  return ReadCorvaWkRange(file, range, cell, context, WK_FAMILY_SECOND, Family2CodePage(file));
}

int16_t WkReadFileCodePage(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  uint16_t codePage = CP_QICS;
  // An index outside the table fails the read before any cell is delivered.
  if (!FileCodePage(file, &codePage)) return 1;
  return ReadCorvaWkRange(file, range, cell, context, WK_FAMILY_FIRST, codePage);
}

// Differs from WkRead101 only in the code page used to translate labels and strings; numbers come
// out the same.
int16_t WkRead437(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  return ReadCorvaWkRange(file, range, cell, context, WK_FAMILY_FIRST, CP_437);
}

int16_t WkRead101(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  return ReadCorvaWkRange(file, range, cell, context, WK_FAMILY_FIRST, CP_QICS);
}

int16_t WkNamesFamily2(IOFile* file, DataFileCellFn name, void* context) {
  // The names go through the same code page as the cells of the file, so both readers must use
  // Family2CodePage.
  return ReadCorvaWkNames(file, name, context, WK_FAMILY_SECOND, Family2CodePage(file));
}

int16_t WkNames101(IOFile* file, DataFileCellFn name, void* context) {
  return ReadCorvaWkNames(file, name, context, WK_FAMILY_FIRST, CP_QICS);
}

int16_t WkNames437(IOFile* file, DataFileCellFn name, void* context) {
  return ReadCorvaWkNames(file, name, context, WK_FAMILY_FIRST, CP_437);
}
