// The SYLK reader. A file is lines of records; the first character of a line is
// the record type, and fields follow, each introduced by ";" and a letter.
#include "links/sylkread.h"

#include <cstring>
#include <vector>

#include "app/err.h"
#include "files/iofile.h"

namespace {

constexpr int kEnd = -1;  // a 0 byte, the end of the file or a failed read
constexpr int kEsc = 0x1B;
constexpr int kNameLastRow = 8192, kNameLastColumn = 256;  // an open end of a name's area

// Accented characters: ESC "N", the accent code, then the letter.
constexpr char kAccents[] = "ABCDHJK";
struct AccentRow {
  char letter;
  uint8_t code[7];  // by accent A, B, C, D, H, J, K; 0 = none
};
constexpr AccentRow kAccentTable[] = {
    {'A', {0, 0, 0, 0, 0x8E, 0x8F, 0}},       {'C', {0, 0, 0, 0, 0, 0, 0x80}},
    {'E', {0, 0x90, 0, 0, 0, 0, 0}},          {'N', {0, 0, 0, 0xA5, 0, 0, 0}},
    {'O', {0, 0, 0, 0, 0x99, 0, 0}},          {'U', {0, 0, 0, 0, 0x9A, 0, 0}},
    {'a', {0x85, 0xA0, 0x83, 0, 0x84, 0x86, 0}}, {'c', {0, 0, 0, 0, 0, 0, 0x87}},
    {'e', {0x8A, 0x82, 0x88, 0, 0x89, 0, 0}}, {'i', {0x8D, 0xA1, 0x8C, 0, 0x8B, 0, 0}},
    {'n', {0, 0, 0, 0xA4, 0, 0, 0}},          {'o', {0x95, 0xA2, 0x93, 0, 0x94, 0, 0}},
    {'u', {0x97, 0xA3, 0x96, 0, 0x81, 0, 0}}, {'y', {0, 0, 0, 0, 0x98, 0, 0}},
};

int Accented(int accent, int letter) {
  const char* a = std::strchr(kAccents, accent);
  if (a == nullptr || accent == 0) return ' ';
  for (const AccentRow& r : kAccentTable)
    if (r.letter == letter) return r.code[a - kAccents] != 0 ? r.code[a - kAccents] : ' ';
  return ' ';
}

int SingleAfterN(int c) {
  switch (c) {
    case 'q': return 0x91;
    case 'a': return 0x92;
    case 'c': return 0xA6;
    case 'k': return 0xA7;
    case '{': return 0xE1;
    case 'i': return 0xED;
    default: return ' ';
  }
}

// The decoded characters of the file, with one character of look-back.
struct Chars {
  DataFileReader reader;
  int pushed = -2;
  int Raw() {
    uint8_t b = 0;
    if (DataFileRead(&reader, &b, 1) != 1 || b == 0) return kEnd;
    return b;
  }
  int Next() {
    if (pushed != -2) {
      const int c = pushed;
      pushed = -2;
      return c;
    }
    const int c = Raw();
    if (c != kEsc) return c;
    const int x = Raw();
    if (x == kEnd) return ' ';
    if (x == '\'') return 0x7F;
    if (x == 'N') {
      const int y = Raw();
      if (y == kEnd) return ' ';
      if (y >= 'P') return SingleAfterN(y);
      const int letter = Raw();
      return letter == kEnd ? ' ' : Accented(y, letter);
    }
    const int y = Raw();
    if (y == kEnd) return ' ';
    const int v = ((x << 4) | (y & 0x0F)) & 0xFF;
    return v == 0 ? ' ' : v;
  }
  void Back(int c) { pushed = c; }
  // Passes over the rest of the line (the line end stays to be read).
  void PassLine() {
    for (int c = Next();; c = Next()) {
      if (c == kEnd) return;
      if (c == '\r' || c == '\n') {
        Back(c);
        return;
      }
    }
  }
};

bool LineEnd(int c) { return c == '\r' || c == '\n'; }

// A field's value: up to a line end or a ";" outside quotes. Quotes switch
// quoting and are dropped; inside quotes every second ";" is dropped. Cut at 80
// characters, the rest of the line passed over. Answers the character that
// ended it (";", a line end or kEnd), which is consumed.
int ReadValue(Chars& in, char* out) {
  int n = 0;
  bool quoted = false, semicolon = false;
  for (;;) {
    const int c = in.Next();
    if (c == kEnd || LineEnd(c)) {
      out[n] = '\0';
      return c;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == ';') {
      if (!quoted) {
        out[n] = '\0';
        return c;
      }
      semicolon = !semicolon;
      if (!semicolon) continue;  // the second of a pair
    }
    if (n >= SYLK_VALUE_MAX) {
      out[n] = '\0';
      in.PassLine();
      const int e = in.Next();
      return e;
    }
    out[n++] = static_cast<char>(c);
  }
}

// A field's number: its leading digits (0 for more than 80 of them, with the rest
// of the line passed over), the rest of the field read over. 65536 stands for
// any larger number. Answers the character that ended the field.
int ReadNumber(Chars& in, int* value) {
  int digits = 0;
  long v = 0;
  int c = in.Next();
  for (; c >= '0' && c <= '9'; c = in.Next()) {
    if (++digits > SYLK_VALUE_MAX) {
      *value = 0;
      in.PassLine();
      return in.Next();
    }
    if (v <= 65536) v = v * 10 + (c - '0');
  }
  *value = v > 65536 ? 65536 : static_cast<int>(v);
  if (c == kEnd || LineEnd(c) || c == ';') return c;
  char rest[SYLK_VALUE_MAX + 1];
  return ReadValue(in, rest);
}

int16_t ReadCells(IOFile* file, const DataFileRange* range, DataFileCellFn cellFn, void* context) {
  const uint16_t codePage = DataFileTranslationCodePage();
  if (!DataFileCanTranslate(codePage)) return 1;
  std::vector<uint8_t> buffer(DATAFILE_BUFFER_SIZE);
  if (IOSeek(file, 0, 0, nullptr) != 0) return 1;
  Chars in;
  DataFileReaderInit(file, buffer.data(), DATAFILE_BUFFER_SIZE, &in.reader);
  int x = 1, y = 1;  // 1-based; a C record without X or Y keeps the previous one's
  char value[SYLK_VALUE_MAX + 1];
  char text[SYLK_VALUE_MAX + 1];
  for (;;) {
    const int type = in.Next();
    if (type == kEnd) return 1;  // no "E" record
    if (LineEnd(type)) continue;
    if (type == 'E') return 0;
    if (type != 'C') {
      if (type < 'A' || type > 'z') return 1;
      in.PassLine();
      continue;
    }
    bool haveValue = false;
    int c = in.Next();
    while (c == ';') {
      const int letter = in.Next();
      if (letter == kEnd || LineEnd(letter)) {
        c = letter;
        break;
      }
      if (letter == 'X') {
        c = ReadNumber(in, &x);
      } else if (letter == 'Y') {
        c = ReadNumber(in, &y);
      } else if (letter == 'K') {
        c = ReadValue(in, value);
        haveValue = true;
      } else {
        char over[SYLK_VALUE_MAX + 1];
        c = ReadValue(in, over);
      }
    }
    if (c != kEnd && !LineEnd(c)) in.PassLine();
    // A cell needs its value; X or Y 0 names no cell.
    if (!haveValue || x < 1 || y < 1 || x > 65536 || y > 65536) continue;
    const int column = x - 1, row = y - 1;
    if (range != nullptr && !DataFileInRange(range, column, row, 0)) continue;
    if (!DataFileTranslate(codePage, value, text, sizeof text)) return 1;
    if (DataFileHandOver(range, column, row, 0, TLM_CELL_TEXT, text, cellFn, context) != 0) return 1;
  }
}

// The area of a name's expression: R first row [":" last row], C first column
// [":" last column]; "," ends it.
DataFileRange NameArea(const char* e) {
  int firstRow = 1, lastRow = 0, firstColumn = 1, lastColumn = 0;
  auto number = [&](const char*& p) {
    long v = 0;
    while (*p >= '0' && *p <= '9') {
      if (v < 100000) v = v * 10 + (*p - '0');
      ++p;
    }
    return static_cast<int>(v);
  };
  for (const char* p = e; *p != '\0' && *p != ',';) {
    const char k = *p++;
    if (k != 'R' && k != 'C') continue;
    const int first = number(p);
    int last = first;
    if (*p == ':') {
      ++p;
      last = number(p);
    }
    if (k == 'R') {
      firstRow = first;
      lastRow = last;
    } else {
      firstColumn = first;
      lastColumn = last;
    }
  }
  if (lastRow == 0) lastRow = kNameLastRow;
  if (lastColumn == 0) lastColumn = kNameLastColumn;
  auto zeroBased = [](int v) { return static_cast<uint16_t>(v > 65536 ? 65535 : (v != 0 ? v - 1 : 0)); };
  return DataFileRange{zeroBased(firstColumn), zeroBased(lastColumn), zeroBased(firstRow), zeroBased(lastRow), 0, 0};
}

int16_t ReadNames(IOFile* file, DataFileCellFn nameFn, void* context) {
  const uint16_t codePage = DataFileTranslationCodePage();
  if (!DataFileCanTranslate(codePage)) return 1;
  std::vector<uint8_t> buffer(DATAFILE_BUFFER_SIZE);
  if (IOSeek(file, 0, 0, nullptr) != 0) return 1;
  Chars in;
  DataFileReaderInit(file, buffer.data(), DATAFILE_BUFFER_SIZE, &in.reader);
  char line[SYLK_NAME_LINE_MAX + 1];
  char text[SYLK_VALUE_MAX + 2];
  for (;;) {
    int n = 0;
    int c = in.Next();
    if (c == kEnd) return 0;
    for (; c != kEnd && !LineEnd(c); c = in.Next())
      if (n < SYLK_NAME_LINE_MAX) line[n++] = static_cast<char>(c);
    line[n] = '\0';
    if (n < 2 || line[0] != 'N' || line[1] != 'N') continue;
    char name[SYLK_NAME_LINE_MAX + 1] = "";
    DataFileRange area = NameArea("");
    bool haveArea = false;
    // Fields, each ";" and a letter up to the next ";".
    for (char* p = std::strchr(line, ';'); p != nullptr;) {
      char* start = p + 1;
      char* next = std::strchr(start, ';');
      if (next != nullptr) *next = '\0';
      if (*start == 'N') std::strcpy(name, start + 1);
      if (*start == 'E') {
        area = NameArea(start + 1);
        haveArea = true;
      }
      p = next;
    }
    if (!haveArea) area = NameArea("");
    name[SYLK_VALUE_MAX] = '\0';
    if (!DataFileTranslate(codePage, name, text, SYLK_VALUE_MAX + 1)) return 1;
    TlmCell cell{};
    cell.range = area;
    cell.kind = TLM_CELL_TEXT;
    cell.value = text;
    nameFn(context, &cell);
  }
}

}  // namespace

int16_t SylkProbe(IOFile* file) {
  const int before = ErrCount(0, nullptr, nullptr);
  uint8_t head[4] = {};
  DataFileReader reader;
  DataFileReaderInit(file, nullptr, 0, &reader);
  const bool ok = IOSeek(file, 0, 0, nullptr) == 0 && DataFileRead(&reader, head, 4) == 4 &&
                  std::memcmp(head, "ID;P", 4) == 0;
  ErrDropNewerThan(before);
  return ok ? 0 : 1;
}

int16_t SylkRead(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  if (file == nullptr || cell == nullptr) return 1;
  const int before = ErrCount(0, nullptr, nullptr);
  const int16_t result = ReadCells(file, range, cell, context);
  ErrDropNewerThan(before);
  return result;
}

int16_t SylkReadNames(IOFile* file, DataFileCellFn name, void* context) {
  if (file == nullptr || name == nullptr) return 1;
  const int before = ErrCount(0, nullptr, nullptr);
  const int16_t result = ReadNames(file, name, context);
  ErrDropNewerThan(before);
  return result;
}
