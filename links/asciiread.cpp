// The ASCII readers. Both read the file once from its start; a CR, an LF alone
// or a CR LF pair ends a line, so text written on any system reads alike.
#include "links/asciiread.h"

#include <cstring>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"

namespace {

// Turns a text file into cells, one for a line or one for each number or quoted text. Read pulls
// characters through a Chars, lets ReadLine or ReadToken build an item of at most 80 characters,
// translates it and hands it to the cell callback. The Ending that comes back with an item tells
// Read whether to go on to the next column, to the next row or out of the loop. AsciiProbe stands
// apart and judges a file by its first bytes alone.
constexpr int kEnd = -1;  // Ctrl+Z, the end of the file or a failed read
constexpr uint8_t kCtrlZ = 0x1A;

bool IsControl(int c) {
  return c < 0x20 && c != 7 && c != 9 && c != 10 && c != 12 && c != 13 && c != 20 && c != 21;
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Characters of the file with line ends made one CR, and one character of
// look-back.
struct Chars {
  DataFileReader reader;
  // -2 means nothing is put back; -1 would not do, since kEnd uses it.
  int pushed = -2;
  // Set by a CR so that an LF right after it is dropped, with no need to read ahead at the CR. CR
  // LF LF gives two line ends: the first LF is swallowed and clears the flag, the second one
  // counts.
  bool afterCr = false;
  // Stays set, so bytes behind a Ctrl+Z are not read even when the file goes on.
  bool ended = false;
  int Next() {
    if (pushed != -2) {
      const int c = pushed;
      pushed = -2;
      return c;
    }
    for (;;) {
      if (ended) return kEnd;
      uint8_t b = 0;
      if (DataFileRead(&reader, &b, 1) != 1 || b == kCtrlZ) {
        ended = true;
        return kEnd;
      }
      if (b == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = b == '\r';
      return b == '\n' ? '\r' : b;
    }
  }
  // There is room for one character; a second call before Next() replaces the first.
  void Back(int c) { pushed = c; }
  void PassLine() {
    for (int c = Next(); c != kEnd && c != '\r'; c = Next()) {
    }
  }
};

enum class Ending { Item, Line, File, Nothing };

// One line of text: tabs to blanks, control characters dropped, cut at 80.
Ending ReadLine(Chars& in, char* out) {
  int n = 0;
  // Tells a last line that lacks its line end (File) from having no text left (Nothing).
  bool any = false;
  for (;;) {
    const int c = in.Next();
    if (c == kEnd) {
      out[n] = '\0';
      return any ? Ending::File : Ending::Nothing;
    }
    any = true;
    if (c == '\r') break;
    if (c == '\t') {
      // Tab stops lie every 8 columns: n = 3 gives stop = 8, so five blanks go in.
      const int stop = (n / 8 + 1) * 8;
      while (n < stop && n < ASCII_ITEM_MAX) out[n++] = ' ';
    } else if (!IsControl(c)) {
      out[n++] = static_cast<char>(c);
    }
    // A line of exactly 80 characters comes here too. PassLine then takes just its line end, so no
    // empty row follows it.
    if (n >= ASCII_ITEM_MAX) {
      in.PassLine();
      break;
    }
  }
  out[n] = '\0';
  return Ending::Line;
}

// One token of numeric mode: a number or a quoted text.
Ending ReadToken(Chars& in, char* out) {
  enum State { Start, Quoted, Integer, Fraction, Exponent };
  State state = Start;
  int n = 0;
  bool mantissa = false, fraction = false, exponentDigit = false, exponentSign = false;
  int exponentAt = 0;  // where the "E" stands
  bool overflow = false;
  auto keep = [&](int c) {
    if (n >= ASCII_ITEM_MAX) overflow = true;
    else out[n++] = static_cast<char>(c);
  };
  auto restart = [&] {
    state = Start;
    n = 0;
    mantissa = fraction = exponentDigit = exponentSign = false;
  };
  // A number ends before the character c: what is left of it, or nothing.
  auto finishNumber = [&]() -> bool {
    // An exponent without digits is taken back: for 12E+ exponentAt is 2, which leaves 12.
    if (state == Exponent && !exponentDigit) n = exponentAt;
    // 5. becomes 5, and a lone point becomes nothing.
    if (state == Fraction && !fraction && n > 0 && out[n - 1] == '.') --n;
    return mantissa || fraction;
  };
  for (;;) {
    const int c = in.Next();
    if (c == kEnd) {
      if (state == Quoted) {
        out[n] = '\0';
        return Ending::File;
      }
      if (state != Start && finishNumber()) {
        out[n] = '\0';
        return Ending::File;
      }
      out[0] = '\0';
      return Ending::Nothing;
    }
    switch (state) {
      // Characters without a branch here are skipped, so commas, blanks and words all act as
      // separators. A plus sign starts a number but is not kept.
      case Start:
        if (IsDigit(c)) {
          keep(c);
          mantissa = true;
          state = Integer;
        } else if (c == '-') {
          keep('-');
          state = Integer;
        } else if (c == '+') {
          state = Integer;
        } else if (c == '.') {
          keep('.');
          state = Fraction;
        } else if (c == '"') {
          state = Quoted;
        } else if (c == '\r') {
          out[0] = '\0';
          return Ending::Line;
        }
        break;
      case Quoted:
        if (c == '"') {
          out[n] = '\0';
          return Ending::Item;
        }
        if (c == '\r') {
          out[n] = '\0';
          return Ending::Line;
        }
        keep(c);
        break;
      case Integer:
      case Fraction:
      case Exponent: {
        if (IsDigit(c)) {
          keep(c);
          if (state == Integer) mantissa = true;
          else if (state == Fraction) fraction = true;
          else exponentDigit = true;
          break;
        }
        if (state == Integer && c == '.') {
          keep('.');
          state = Fraction;
          break;
        }
        if (state != Exponent && (c == 'E' || c == 'e')) {
          exponentAt = n;
          keep(c);
          state = Exponent;
          break;
        }
        if (state == Exponent && !exponentSign && (c == '+' || c == '-')) {
          keep(c);
          exponentSign = true;
          break;
        }
        // The number ends before c.
        if (finishNumber()) {
          out[n] = '\0';
          // The line end is already used up, so Line has to report it or the row would not
          // advance.
          if (c == '\r') return Ending::Line;
          // c may begin the next token: 12-5 gives 12 and then -5.
          in.Back(c);
          return Ending::Item;
        }
        if (c == '\r') {
          out[0] = '\0';
          return Ending::Line;
        }
        // No digit came, as after a lone minus sign. c is looked at again from Start, which uses
        // it up, so this cannot go round forever.
        restart();
        in.Back(c);
        break;
      }
    }
    if (overflow) {  // cut at 80, the rest of the line passed over
      in.PassLine();
      if (state != Quoted && !finishNumber()) n = 0;
      out[n] = '\0';
      return Ending::Line;
    }
  }
}

// Returns 1 only when reading could not begin: no translation table, no buffer or a failed seek. A
// callback that stops the pass, or a text that fails to translate, still gives 0.
int16_t Read(IOFile* file, const DataFileRange* range, DataFileCellFn cellFn, void* context, bool numbers) {
  const uint16_t codePage = DataFileTranslationCodePage();
  if (!DataFileCanTranslate(codePage)) return 1;
  auto* buffer = static_cast<uint8_t*>(MMBlkAlloc(DATAFILE_BUFFER_SIZE, 1));
  if (buffer == nullptr) return 1;
  const int before = ErrCount(0, nullptr, nullptr);
  if (IOSeek(file, 0, 0, nullptr) != 0) {
    ErrDropNewerThan(before);
    MMBlkFree(buffer);
    return 1;
  }
  Chars in;
  DataFileReaderInit(file, buffer, DATAFILE_BUFFER_SIZE, &in.reader);
  char item[ASCII_ITEM_MAX + 1];
  char text[ASCII_ITEM_MAX + 1];
  int row = 0, column = 0;
  while (range == nullptr || row <= range->lastRow) {
    // Rows ahead of the range are passed over as plain lines in numeric mode too. The row count
    // stays right because no token crosses a line end.
    if (range != nullptr && row < range->firstRow) {
      if (ReadLine(in, item) != Ending::Line) break;
      ++row;
      continue;
    }
    const Ending ending = numbers ? ReadToken(in, item) : ReadLine(in, item);
    if (ending == Ending::Nothing) break;
    // Empty lines make no cell, but in numeric mode a closed pair of quotes with nothing between
    // them does.
    const bool deliver = item[0] != '\0' || (numbers && ending == Ending::Item);
    const bool inRange = range == nullptr || DataFileInRange(range, column, row, 0);
    if (deliver && inRange) {
      if (!DataFileTranslate(codePage, item, text, sizeof text)) break;
      if (DataFileHandOver(range, column, row, 0, TLM_CELL_TEXT, text, cellFn, context) != 0) break;
    }
    if (ending == Ending::File) break;
    // For 12,34 and a CR, 12 ends as Item in column 0 and 34 as Line in column 1; the next token
    // is then column 0 of the next row.
    if (!numbers || ending == Ending::Line) {
      ++row;
      column = 0;
    } else {
      ++column;
    }
  }
  ErrDropNewerThan(before);
  MMBlkFree(buffer);
  return 0;
}

}  // namespace

// An empty file is refused, as is one that cannot be read.
int16_t AsciiProbe(IOFile* file) {
  const int before = ErrCount(0, nullptr, nullptr);
  uint32_t size = 0;
  uint8_t head[ASCII_PROBE_BYTES];
  uint16_t got = 0;
  const bool ok = IOSeek(file, 0, 0, nullptr) == 0 && IOGetSize(file, &size) == 0 && size > 0 &&
                  IOSeek(file, 0, 0, nullptr) == 0 &&
                  IORead(file, head, static_cast<uint16_t>(size < ASCII_PROBE_BYTES ? size : ASCII_PROBE_BYTES),
                         &got) == 0;
  ErrDropNewerThan(before);
  if (!ok || got == 0) return 1;
  int controls = 0;
  // Five control bytes still pass, the sixth refuses. Codes 7, 20 and 21 count here although
  // IsControl lets them through.
  for (uint16_t i = 0; i < got && controls < ASCII_PROBE_CONTROLS; ++i)
    if (head[i] < 0x20 && head[i] != 9 && head[i] != 10 && head[i] != 12 && head[i] != 13) ++controls;
  return controls < ASCII_PROBE_CONTROLS ? 0 : 1;
}

int16_t AsciiReadNumbers(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  if (file == nullptr || cell == nullptr) return 1;
  return Read(file, range, cell, context, true);
}

int16_t AsciiReadLines(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context) {
  if (file == nullptr || cell == nullptr) return 1;
  return Read(file, range, cell, context, false);
}
