// Clip records, the text form of a cell range and the cleaning of pasted numbers.
#include "chart/model/datacell.h"

#include <cstring>
#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavclip.h"

namespace {

constexpr uint16_t kZeroFill = 1;
constexpr uint16_t kTransferHeap = 2048;

// Currency strings a pasted amount may carry.
constexpr const char* kCurrencies[] = {"Lek", "A",   "S",  "BF",  "Lw",  "Cr$", "$",     "DKK", "Mk",  "F",  "MDM",
                                       "DM",  "Drs", "IR#", "FT", "kr",  "ESC", "Lei",   "R",   "SFrs.", "TL", "Din"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A separator preference as a character; 0 when unset.
char Separator(int id) {
  const uint8_t c = PrefGetSeparator(id);
  return c == PREF_NO_SEPARATOR ? 0 : static_cast<char>(c);
}

DWORD PushNoMemory() { return ErrPush(ERR_MEMORY, ERR_NOMEMORY); }

}  // namespace

// ---- Clip records -------------------------------------------------------------------------

ChartClipRecord* ChClipRecordAlloc() {
  return static_cast<ChartClipRecord*>(MMBlkAlloc(sizeof(ChartClipRecord), kZeroFill));
}

// Destroys the database only if the record owns it, so a record can also refer to a database that
// belongs to someone else. Null is accepted.
void ChClipRecordFree(ChartClipRecord* record) {
  if (record == nullptr) return;
  if (record->ownsDatabase && record->database) ChDbDestroy(record->database);
  MMBlkFree(record);
}

// Makes a record with its own database and one cell set for each column. The end bounds are
// exclusive: 3 columns and 5 rows give columns 1 to 3 with endColumn 4, and rows 0 to 4 with
// endRow 5.
ChartClipRecord* ChClipRecordCreate(int columns, int rows) {
  ChartClipRecord* record = ChClipRecordAlloc();
  if (record == nullptr) return nullptr;
  if (!ChDbCreate(kTransferHeap, &record->database, nullptr)) {
    MMBlkFree(record);
    return nullptr;
  }
  // Set before the loop, so that ChClipRecordFree in the failure branch destroys the new database
  // along with the record.
  record->ownsDatabase = 1;
  record->firstColumn = 1;
  record->firstRow = 0;
  record->endColumn = static_cast<int16_t>(columns + 1);
  record->endRow = static_cast<int16_t>(rows);
  for (int j = 1; j <= columns; ++j)
    if (!ChDbAddSet(record->database, static_cast<uint16_t>(j), CHDB_CELL, 1, 0)) {
      ChClipRecordFree(record);
      return nullptr;
    }
  return record;
}

// ---- Text form ----------------------------------------------------------------------------

int ChParseClipText(const char* text, ChartClipRecord** out) {
  *out = nullptr;
  // Starts with one column and no rows and widens as tabs are met; the true bounds are set at the
  // end. The text "a", TAB, "b", CR, "c" gives two columns and two rows, so endColumn is 3 and
  // endRow is 2.
  ChartClipRecord* record = ChClipRecordCreate(1, 0);
  if (record == nullptr) return static_cast<int>(PushNoMemory());
  ChartDatabase* db = record->database;
  ChDbLock(db);
  int column = 1, row = 0, columns = 1;
  bool lineOpen = false;  // the current line holds something (a last line without CR counts)
  const char* p = text ? text : "";
  for (;;) {
    // One cell: up to TAB, CR or NUL; a longer field keeps its first characters.
    const char* start = p;
    while (*p != '\0' && *p != '\t' && *p != '\r') ++p;
    std::string cell(start, static_cast<size_t>(p - start));
    if (cell.size() > static_cast<size_t>(CH_CLIP_CELL_TEXT)) cell.resize(CH_CLIP_CELL_TEXT);
    // A row that ends in CR before the NUL already leaves through the check after CR, so this exit
    // serves a text that is empty from the start and gives zero rows. After a tab `lineOpen` is
    // true, and the empty last cell is stored.
    if (*p == '\0' && !lineOpen && cell.empty()) break;  // the text ended on a row boundary
    if (!ChDbPutCellString(db, static_cast<uint16_t>(column), row, cell.c_str())) {
      ChDbUnlock(db);
      ChClipRecordFree(record);
      return static_cast<int>(PushNoMemory());
    }
    if (*p == '\t') {
      ++p;
      lineOpen = true;
      // `columns` is the widest line so far, so each column's set is added once, before the next
      // pass writes a cell into it. Later, shorter lines reuse the existing sets.
      if (++column > columns) {
        columns = column;
        if (!ChDbAddSet(db, static_cast<uint16_t>(column), CHDB_CELL, 1, 0)) {
          ChDbUnlock(db);
          ChClipRecordFree(record);
          return static_cast<int>(PushNoMemory());
        }
      }
      continue;
    }
    ++row;  // CR or the end of the text closes the row
    if (*p == '\0') break;
    ++p;
    // The LF is optional, so CR and CR LF both end a row. An LF without a CR before it is ordinary
    // cell text.
    if (*p == '\n') ++p;
    column = 1;
    lineOpen = false;
    if (*p == '\0') break;
  }
  ChDbUnlock(db);
  record->endColumn = static_cast<int16_t>(columns + 1);
  record->endRow = static_cast<int16_t>(row);
  *out = record;
  return 0;
}

// Writes tabs between cells and CR LF after each row, the form ChParseClipText reads back. The
// result is an unlocked global memory handle that passes to the caller, or 0 when there is no
// database or no memory.
HGLOBAL ChRenderClipText(const ChartClipRecord* record) {
  if (record == nullptr || record->database == nullptr) return 0;
  ChartDatabase* db = record->database;
  ChDbLock(db);
  char cell[256];
  std::string text;
  for (int i = record->firstRow; i < record->endRow; ++i) {
    for (int j = record->firstColumn; j < record->endColumn; ++j) {
      ChDbGetCellText(db, static_cast<uint16_t>(j), i, cell, sizeof cell);
      text += cell;
      text += '\t';
    }
    // Removes just the tab after the last cell. Three empty cells still leave two tabs, so the
    // columns keep their places when the text is parsed again.
    if (!text.empty() && text.back() == '\t') text.pop_back();
    text += "\r\n";
  }
  ChDbUnlock(db);
  char* block = static_cast<char*>(GMemAlloc(static_cast<DWORD>(text.size() + 1), 0));
  if (block == nullptr) return 0;
  std::memcpy(block, text.c_str(), text.size() + 1);
  // The handle is looked up from the block's address, so this has to come before the block is
  // unlocked.
  HGLOBAL handle = GMemHandle(block);
  GMemUnlock(block);
  return handle;
}

// ---- Pasted numbers -----------------------------------------------------------------------

int ChMatchCurrency(const char* text) {
  // The longest string that fits wins, so "SFrs." and "FT" are not taken for "S" and "F".
  int best = 0;
  for (const char* c : kCurrencies) {
    const size_t n = std::strlen(c);
    // The match is case-sensitive and looks only at the start of the text. The result is the
    // length to skip, such as 3 for "DKK 5", or 0 when nothing fits.
    if (std::strncmp(text, c, n) == 0 && static_cast<int>(n) > best) best = static_cast<int>(n);
  }
  return best;
}

// An "e" counts as an exponent only when a sign or digit follows, which keeps words out. Reading
// text[1] stays inside the string because text[0] is not the terminator.
int ChIsExponent(const char* text) {
  if (text[0] != 'e' && text[0] != 'E') return 0;
  return text[1] == '+' || text[1] == '-' || IsDigit(text[1]) ? 1 : 0;
}

// Drops currency strings and thousands separators and turns the ways of writing a negative into
// one leading minus. With "." and "," as separators, "$(1,234.50)" gives "-1234.50". It filters
// and does not fully check the number, so a result of 1 does not prove that the text converts.
int ChCleanNumberText(const char* text, char* out, int size) {
  if (size > 0) out[0] = '\0';
  if (text == nullptr) return 0;
  // An unset decimal separator falls back to a point. An unset thousands separator stays 0, and
  // nothing is then dropped as one.
  const char decimal = Separator(PREF_DECIMAL_SEP) ? Separator(PREF_DECIMAL_SEP) : '.';
  const char thousands = Separator(PREF_THOUSANDS_SEP);
  std::string work;
  bool content = false;  // a digit or other character of the number itself
  bool lead = false;     // "-" before the number
  bool open = false;     // "(" before the number
  bool trail = false;    // "-" or ")" after the number: nothing of the number may follow
  const char* p = text;
  while (*p != '\0') {
    // Tested before the letters, since "DM" would otherwise be refused as text. No currency string
    // takes the "E" of "1E5", because the one that starts with that letter is "ESC".
    if (const int n = ChMatchCurrency(p)) {
      p += n;
      continue;
    }
    const char c = *p;
    if (IsLetter(c)) {
      if (!ChIsExponent(p) || !content || trail) return 0;
      work += c;
      ++p;
      // The exponent's sign is taken here. Otherwise the minus in "1E-5" would be read as a
      // trailing minus and the 5 after it refused.
      if (*p == '+' || *p == '-') work += *p++;
      continue;
    }
    if (c == '-') {
      if (!content) {
        if (lead) return 0;
        lead = true;
      } else {
        if (trail) return 0;
        // A minus after the digits makes the number negative, so "5-" gives "-5". In "1-2" the
        // same step marks the end of the number, and the 2 is refused.
        trail = true;
      }
    } else if (c == '(') {
      if (content || open) return 0;
      open = true;
    } else if (c == ')') {
      if (!content || trail) return 0;
      trail = true;
    } else if (c == decimal) {
      if (trail) return 0;
      // Does not set `content`, so a separator with no digit beside it fails at the end. It is
      // tested before the thousands separator, so if both are the same character it counts as
      // decimal.
      work += c;
    } else if (thousands != 0 && c == thousands) {
      // dropped
    } else if (c == ' ' || c == '\t') {
      // Blanks are kept and are allowed even after the closing sign: "5 -" becomes "-5 " with the
      // blank at its end.
      work += c;
    } else {
      if (trail) return 0;
      work += c;
      content = true;
    }
    ++p;
  }
  // A number may be marked negative once. Both "-5-" and "-(5)" set `lead` and `trail` and are
  // refused.
  if (!content || (lead && trail)) return 0;
  std::string result = (lead || trail) ? "-" + work : work;
  // With a size of 0 or less the function only tests the text and does not touch `out`. Otherwise
  // a result that is too long is cut to size - 1 characters and 1 is still returned.
  if (size <= 0) return 1;
  const size_t n = result.size() < static_cast<size_t>(size - 1) ? result.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, result.data(), n);
  out[n] = '\0';
  return 1;
}
