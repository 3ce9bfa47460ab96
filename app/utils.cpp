/*
 * Provides the program's common helpers: circular linked lists, a table of interned strings,
 * number and text conversion, movable global blocks and rectangle fitting. A list's head is a ring
 * member that carries no item, and positions count from 1 at the front or -1 at the back. The
 * string table is the one piece of shared state; its memory comes from the memory manager, which
 * must be running before a string is added and must still be running when the table is freed. Real
 * numbers are checked, parsed and written with the decimal separator from the preferences, so text
 * written by one routine can be read by another.
 */
#include "app/utils.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavapp.h"

namespace {

// Entries are only appended until the whole table is freed, so an index once given out keeps
// naming the same string.
struct UtilsState {
  AtomTable atoms{nullptr, 0, 0};
};
UtilsState g_utils;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The old successor is reached through after->next, so that pointer is overwritten last.
void Link(ListNode* after, ListNode* node) {
  node->prev = after;
  node->next = after->next;
  after->next->prev = node;
  after->next = node;
}

// The node's own pointers are left as they were; ListMoveTo relies on them to undo a removal.
void Unlink(ListNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

// The node a new node goes after. Walking backward may end on the head itself (the
// place before the first node), so -1 on an empty list and -(count + 1) put the node
// first.
ListNode* InsertionPoint(ListNode* head, int n) {
  // Positive n is the position the new node will have: 3 puts it after the second node. Both 0 and
  // 1 put it first, and more than count + 1 gives null.
  if (n >= 0) return ListNth(head, n > 0 ? n - 1 : 0);
  if (head == nullptr) return nullptr;
  // Negative n counts from the end: -1 appends, and -2 places the node just before the last one.
  if (n == -1) return head->prev;
  ListNode* node = ListNth(head, n + 1);
  return node != nullptr ? node->prev : nullptr;
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------

ListNode* ListInit(ListNode* head) {
  // An empty list is a head linked to itself, so linking and unlinking need no special case for
  // the ends.
  if (head != nullptr) head->next = head->prev = head;
  return head;
}

// 0 gives the head itself, 1 the first node and -1 the last. Reaching the head again gives null,
// so positions never wrap round.
ListNode* ListNth(ListNode* head, int n) {
  if (head == nullptr) return nullptr;
  ListNode* node = head;
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      node = node->next;
      if (node == head || node == nullptr) return nullptr;
    }
  } else if (n < 0) {
    for (int i = 0; i > n; --i) {
      node = node->prev;
      if (node == head || node == nullptr) return nullptr;
    }
  }
  return node;
}

// The node must not be in a list already, as its links are overwritten. On 0 neither the list nor
// the node has changed.
int ListInsertAt(ListNode* head, ListNode* node, int n) {
  if (node == nullptr) return 0;
  ListNode* after = InsertionPoint(head, n);
  if (after == nullptr) return 0;
  Link(after, node);
  return 1;
}

// Position 0 would be the head, which must stay in the ring, so it is refused. The node is handed
// back, not freed.
ListNode* ListUnlinkAt(ListNode* head, int n) {
  if (n == 0) return nullptr;
  ListNode* node = ListNth(head, n);
  if (node == nullptr) return nullptr;
  Unlink(node);
  return node;
}

// The target position is counted after the removal: in A, B, C, moving 1 to 2 leaves B, C and then
// gives B, A, C.
int ListMoveTo(ListNode* head, int from, int to) {
  ListNode* node = ListUnlinkAt(head, from);
  if (node == nullptr) return 0;
  ListNode* after = InsertionPoint(head, to);
  if (after == nullptr) {
    // The node still holds its old neighbours: put it back between them.
    node->prev->next = node;
    node->next->prev = node;
    return 0;
  }
  Link(after, node);
  return 1;
}

int ListCount(ListNode* head) {
  if (head == nullptr) return 0;
  int count = 0;
  for (ListNode* node = head->next; node != head && node != nullptr; node = node->next) ++count;
  return count;
}

// Positions match those of ListNth, with 0 for a node that is not in the list.
int ListIndexOf(ListNode* head, ListNode* node) {
  if (head == nullptr || node == nullptr) return 0;
  int index = 1;
  for (ListNode* p = head->next; p != head && p != nullptr; p = p->next, ++index)
    if (p == node) return index;
  return 0;
}

// Give the head as `stop` and its successor as `first` to visit a whole list. The answer is 1 when
// `stop` was reached and 0 when the chain ended in null.
int ListForEachUntil(ListNode* stop, ListNode* first, ListCallback callback, void* a, void* b) {
  ListNode* node = first;
  while (node != nullptr && node != stop) {
    // Read before the callback, which may therefore unlink or free the node it is given, but not
    // the one after it.
    ListNode* next = node->next;
    if (callback != nullptr) callback(node, a, b);
    node = next;
  }
  return node == stop ? 1 : 0;
}

// ---- Atoms ------------------------------------------------------------------------

uint16_t AtomAdd(const char* string) {
  // Answers an index counted from 1, with 0 for failure. Strings that get the same atom share one
  // entry, which keeps the text of the first one added.
  if (string == nullptr) return 0;
  ATOM atom = AddAtom(string);
  if (atom == 0) return 0;
  AtomTable& t = g_utils.atoms;
  for (uint16_t i = 0; i < t.count; ++i)
    if (t.entries[i].atom == atom) return static_cast<uint16_t>(i + 1);
  if (t.count == t.capacity) {
    uint32_t capacity = t.capacity + ATOM_TABLE_GROWTH;
    uint32_t bytes = capacity * sizeof(AtomEntry);
    void* grown = nullptr;
    // The size must be tested while it has 32 bits, because the allocator takes 16 and a larger
    // number would be cut short.
    if (bytes <= MM_MAX_ALLOC) {
      grown = t.entries == nullptr ? MMHeapSBlkAlloc(GlobalHeap(), static_cast<uint16_t>(bytes), 1)
                                   : MMHeapSBlkResize(t.entries, static_cast<uint16_t>(bytes), 1);
    }
    if (grown == nullptr) {
      // The indexes already given out stay valid; only the new string fails.
      DeleteAtom(atom);
      return 0;
    }
    // Stored only after success, so a failed growth leaves the old table in use.
    t.entries = static_cast<AtomEntry*>(grown);
    t.capacity = static_cast<uint16_t>(capacity);
  }
  // The copy is made before the entry is counted, so the table never holds an entry without its
  // text.
  char* copy = StrDupBlk(string);
  if (copy == nullptr) {
    DeleteAtom(atom);
    return 0;
  }
  t.entries[t.count] = AtomEntry{atom, copy};
  return ++t.count;
}

// The pointer belongs to the table and stays valid until AtomTableFree: growing moves the entries,
// not the strings they point to.
const char* AtomIntern(const char* string) {
  uint16_t index = AtomAdd(string);
  return index == 0 ? nullptr : g_utils.atoms.entries[index - 1].string;
}

const char* AtomString(uint16_t index) {
  const AtomTable& t = g_utils.atoms;
  if (index == 0 || index > t.count) return "";
  return t.entries[index - 1].string;
}

// Copies at most size - 1 characters and answers the length copied. An unknown index gives an
// empty string and 0.
int AtomCopy(uint16_t index, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  lstrcpyn(buffer, AtomString(index), size);
  return lstrlen(buffer);
}

const AtomTable& AtomTableView() { return g_utils.atoms; }

void AtomTableFree() {
  AtomTable& t = g_utils.atoms;
  // Without a running memory manager there is nothing to hand back to it, and the table is only
  // reset.
  if (MMIsInitialised() && t.entries != nullptr) {
    // The strings go first, since the entries hold the only pointers to them.
    for (uint16_t i = 0; i < t.count; ++i) MMHeapSBlkFree(t.entries[i].string);
    MMHeapSBlkFree(t.entries);
  }
  t = AtomTable{nullptr, 0, 0};
}

// ---- Numeric strings ----------------------------------------------------------------

int16_t StrToInt(const char* string) {
  // Reading stops at the first character that is no digit, and text without a number gives 0.
  // Large numbers wrap: "70000" gives 4464 and "40000" gives -25536.
  if (string == nullptr) return 0;
  const char* p = string;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // modulo 2^16: only the low 16 bits are kept
  for (; IsDigit(*p); ++p) value = (value * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFFu;
  if (negative) value = (0x10000u - value) & 0xFFFFu;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Answers the position of the terminator, so the caller can go on writing there. The buffer needs
// 7 bytes for "-32768".
char* IntToStr(int16_t value, char* buffer) {
  char digits[8];
  int n = 0;
  // Widened to 32 bits so that -32768 can be negated.
  int32_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char* p = buffer;
  if (negative) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
  return p;
}

// Steps over an optional sign and the digits: "-12ab" gives "ab". Null means no digit was there.
const char* StrSkipDigits(const char* string) {
  if (string == nullptr) return nullptr;
  const char* p = string;
  if (*p == '+' || *p == '-') ++p;
  if (!IsDigit(*p)) return nullptr;
  while (IsDigit(*p)) ++p;
  return p;
}

// Digits on both sides of the separator are counted together, so "5." and ".5" are numbers but "."
// is not. Blanks are accepted only at the ends.
int StrIsReal(const char* string, char separator) {
  if (string == nullptr) return 0;
  if (separator == 0) separator = '.';
  const char* p = string;
  while (IsBlank(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == separator) {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return 0;
  if (*p == 'E' || *p == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return 0;
    int exponent = 0;
    for (; IsDigit(*p); ++p) {
      exponent = exponent * 10 + (*p - '0');
      // Exponents stop at 99; leaving here also keeps the sum from overflowing on a long run of
      // digits.
      if (exponent >= 100) return 0;
    }
  }
  while (IsBlank(*p)) ++p;
  return *p == '\0' ? 1 : 0;
}

// A preference of 0, or the one meaning no separator, falls back to a point.
char RealSeparator() {
  uint8_t sep = PrefGetSeparator(PREF_DECIMAL_SEP);
  return sep == 0 || sep == PREF_NO_SEPARATOR ? '.' : static_cast<char>(sep);
}

namespace {

// The power of ten of the leading digit of a plain real number ("123.4E5" gives
// 7, "0.0012" gives -3); only its sign matters to the caller.
long DecimalExponent(const std::string& text) {
  long exponent = 0;
  size_t e = text.find_first_of("eE");
  if (e != std::string::npos) exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  const std::string mantissa = text.substr(0, e);
  size_t point = mantissa.find('.');
  if (point == std::string::npos) point = mantissa.size();
  size_t first = mantissa.find_first_of("123456789");
  // Returned at once, as adding a negative exponent to it would overflow.
  if (first == std::string::npos) return LONG_MIN;  // zero
  long position = first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  return position + exponent;
}

}  // namespace

// StrIsReal settles the syntax first, and `out` is written only on success. A null `out` just
// tests the text.
int StrToReal(const char* string, double* out) {
  char separator = RealSeparator();
  if (!StrIsReal(string, separator)) return 0;
  // A local copy in the plain form: no blanks, "." as the separator, no "+".
  std::string text;
  bool negative = false;
  for (const char* p = string; *p != '\0'; ++p) {
    char c = *p;
    // Only a leading plus is dropped, because from_chars refuses it there; the one in "1E+5" is
    // accepted and stays.
    if (IsBlank(c) || (c == '+' && text.empty())) continue;
    if (c == '-' && text.empty()) {
      // The sign is set aside so that the out-of-range case below deals with magnitudes only.
      negative = true;
      continue;
    }
    text.push_back(c == separator ? '.' : c);
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return 0;
  if (ec == std::errc::result_out_of_range) {
    // Text the syntax accepts may still lie beyond the range of a double (many
    // digits before the exponent): it converts to the nearest value there is.
    value = DecimalExponent(text) > 0 ? DBL_MAX : 0.0;
  } else if (ec != std::errc()) {
    return 0;
  }
  if (out != nullptr) *out = negative ? -value : value;
  return 1;
}

namespace {

// Infinities and NaN are treated like the missing-value marker: the formatters write an empty
// string for them.
bool IsMissing(double value) { return value == REAL_MISSING || !std::isfinite(value); }

// The significant digits of |value| rounded to `count` digits and the decimal
// exponent e with |value| = 0.d1d2... x 10^e (e = 1 for 0).
int Digits(double value, int count, char* digits) {
  // The buffer needs count + 1 bytes. For 123.4 and 10 digits the text is "1.234000000e+02",
  // giving "1234000000" and 3, since 0.1234 x 10^3 is the same number. Rounding up is covered too:
  // 9.99 to two digits gives "10" and 2.
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", count - 1, std::fabs(value));
  int n = 0;
  const char* p = text;
  for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p)
    if (IsDigit(*p) && n < count) digits[n++] = *p;
  digits[n] = '\0';
  int exponent = *p != '\0' ? std::atoi(p + 1) : 0;
  return exponent + 1;
}

// Drops trailing fraction zeros and then a bare separator.
void TrimFraction(std::string& text, char separator) {
  // Without a separator the zeros belong to the whole number, so "1200" stays, while "12.00"
  // becomes "12".
  if (text.find(separator) == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == separator) text.pop_back();
}

// Text that does not fit leaves an empty string, as a number cut short would read as a different
// one.
void Put(const std::string& text, char* buffer, int size) {
  if (static_cast<int>(text.size()) < size) std::memcpy(buffer, text.c_str(), text.size() + 1);
  else buffer[0] = '\0';
}

}  // namespace

// Writes two significant digits: 12345 becomes "1.2E+4". The buffer must hold REAL_TEXT_SIZE
// bytes.
char* RealToStrSci(double value, char* buffer) {
  if (IsMissing(value)) {
    buffer[0] = '\0';
    return buffer;
  }
  if (value == 0) value = 0;  // no "-0"
  char digits[4];
  // Digits puts the point before the first digit and this format after it, hence one less.
  int e = Digits(value, 2, digits) - 1;
  std::string text;
  if (value < 0) text += '-';
  text += digits[0];
  text += RealSeparator();
  text += digits[1];
  text += 'E';
  text += e < 0 ? '-' : '+';
  text += std::to_string(e < 0 ? -e : e);
  Put(text, buffer, REAL_TEXT_SIZE);
  return buffer;
}

// Writes up to 10 significant digits without trailing zeros, or the scientific form for numbers
// too large or too small for `width`. The buffer must hold REAL_TEXT_SIZE bytes.
char* RealToStrFixed(double value, int width, char* buffer) {
  if (IsMissing(value)) {
    buffer[0] = '\0';
    return buffer;
  }
  if (value == 0) value = 0;
  int sign = value < 0 ? 1 : 0;
  char digits[12];
  int e = Digits(value, 10, digits);
  // `width` limits the magnitude, not the length of the text. With 7, positive numbers pass for e
  // from -5 to 7: 1234567 is written out, 12345678 becomes "1.2E+7".
  if (e < sign + 2 - width || e > width - sign) return RealToStrSci(value, buffer);
  char separator = RealSeparator();
  std::string text;
  if (sign) text += '-';
  // Three layouts by e: 0.0012 has e = -2 and gets two zeros after the separator; 123.4 has e = 3
  // and is split after three digits; from 10 on, all the digits are whole and zeros are appended.
  if (e <= 0) {
    text += '0';
    text += separator;
    text.append(static_cast<size_t>(-e), '0');
    text += digits;
  } else if (e >= 10) {
    text += digits;
    text.append(static_cast<size_t>(e - 10), '0');
  } else {
    text.append(digits, static_cast<size_t>(e));
    text += separator;
    text += digits + e;
  }
  TrimFraction(text, separator);
  if (static_cast<int>(text.size()) >= REAL_TEXT_SIZE) return RealToStrSci(value, buffer);
  Put(text, buffer, REAL_TEXT_SIZE);
  return buffer;
}

// Keeps the requested decimals, trailing zeros included. A number too long for the buffer is
// written in scientific form, or as an empty string if that does not fit either.
char* RealToStrDecimals(double value, int decimals, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return buffer;
  buffer[0] = '\0';
  if (IsMissing(value)) return buffer;
  if (decimals < 0) decimals = 0;
  // Measures the text without writing it, so the buffer never receives a shortened number.
  int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n < 0 || n >= size) {
    char sci[REAL_TEXT_SIZE];
    RealToStrSci(value, sci);
    Put(sci, buffer, size);
    return buffer;
  }
  std::snprintf(buffer, static_cast<size_t>(size), "%.*f", decimals, value);
  char separator = RealSeparator();
  // In this format the only character besides digits and the minus is the decimal point, whichever
  // one the C locale uses.
  for (char* p = buffer; *p != '\0'; ++p)
    if (!IsDigit(*p) && *p != '-') *p = separator;
  return buffer;
}

// ---- Other strings and blocks ---------------------------------------------------------

char* StrCopyN(char* dest, const char* source, int n) {
  if (dest == nullptr) return dest;
  if (source == nullptr) source = "";
  int i = 0;
  for (; i < n && source[i] != '\0'; ++i) dest[i] = source[i];
  dest[i] = '\0';
  return dest;
}

// Looks at no more than `count` characters and answers the first that differs from `ch`, which can
// be the terminator. Null means all of them matched.
const char* StrSkipChar(const char* text, int count, char ch) {
  if (text == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (text[i] != ch) return text + i;
    if (text[i] == '\0') break;
  }
  return nullptr;
}

char* StrTrimRight(char* string) {
  if (string == nullptr) return string;
  size_t n = std::strlen(string);
  while (n > 0 && IsBlank(string[n - 1])) string[--n] = '\0';
  return string;
}

// The copy is a block of the global heap, to be freed with MMHeapSBlkFree. The length is checked
// against the allocator's limit before it is narrowed to 16 bits.
char* StrDupBlk(const char* string) {
  if (string == nullptr) return nullptr;
  size_t n = std::strlen(string) + 1;
  if (n > MM_MAX_ALLOC) return nullptr;
  auto* copy = static_cast<char*>(MMHeapSBlkAlloc(GlobalHeap(), static_cast<uint16_t>(n), 0));
  if (copy != nullptr) std::memcpy(copy, string, n);
  return copy;
}

// Splits in place: "Chart12" becomes "Chart" with 12 in `out`. Text without trailing digits is
// unchanged and gives 0; the digits are removed even when `out` is null.
void StrSplitTrailingNumber(char* string, int32_t* out) {
  int32_t dummy = 0;
  if (out == nullptr) out = &dummy;
  *out = 0;
  if (string == nullptr) return;
  size_t end = std::strlen(string);
  size_t start = end;
  while (start > 0 && IsDigit(string[start - 1])) --start;
  if (start == end) return;
  uint32_t value = 0;  // modulo 2^32 for over-long digit runs
  for (size_t i = start; i < end; ++i) value = value * 10 + static_cast<uint32_t>(string[i] - '0');
  *out = static_cast<int32_t>(value);
  string[start] = '\0';
}

char* IntToStrFmt(int value, char* buffer) {
  // The layer's formatter wants 1024 bytes; "%d" of 16 bits gives at most "-32768".
  char wide[1024];
  int n = wsprintf(wide, "%d", value);
  // The length from wsprintf leaves out the terminator, so one more byte is copied.
  std::memcpy(buffer, wide, static_cast<size_t>(n) + 1);
  return buffer;
}

// `size` is the whole block including the terminator, so longer text is cut to size - 1
// characters. With a null string the block stays zeroed. The caller owns the handle.
HGLOBAL GlobalStrAlloc(const char* string, DWORD size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == 0) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  if (size > 0 && string != nullptr) {
    auto* p = static_cast<char*>(GlobalLock(block));
    if (p != nullptr) {
      // The length parameter is an int, so larger sizes are capped.
      lstrcpyn(p, string, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
      GlobalUnlock(block);
    }
  }
  return block;
}

// Copies the size GlobalSize reports, which may exceed what was first requested. The source stays
// with its owner; the caller must free the copy.
HGLOBAL GlobalDup(HGLOBAL block) {
  if (block == 0) return 0;
  DWORD size = GlobalSize(block);
  if (size == 0) return 0;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (copy == 0) return 0;
  const void* from = GlobalLock(block);
  void* to = GlobalLock(copy);
  // Whichever lock succeeded is released before giving up, so the source block keeps its lock
  // count.
  if (from == nullptr || to == nullptr) {
    if (from != nullptr) GlobalUnlock(block);
    if (to != nullptr) GlobalUnlock(copy);
    GlobalFree(copy);
    return 0;
  }
  std::memcpy(to, from, size);
  GlobalUnlock(copy);
  GlobalUnlock(block);
  return copy;
}

HGLOBAL WindowTextToGlobal(HWND window) {
  int length = GetWindowTextLength(window);
  if (length < 0) length = 0;
  // One byte more than the text for the terminator; an empty window gives a block holding an empty
  // string.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(length) + 1);
  if (block == 0) return 0;
  auto* p = static_cast<char*>(GlobalLock(block));
  if (p != nullptr) {
    GetWindowText(window, p, length + 1);
    GlobalUnlock(block);
  }
  return block;
}

void GlobalToWindowText(HWND window, HGLOBAL block) {
  if (block == 0) return;
  DWORD size = GlobalSize(block);
  const auto* p = static_cast<const char*>(GlobalLock(block));
  if (p == nullptr) return;
  // The block may lack a terminator, so the scan stops at its size. Copying first lets the block
  // be unlocked before the window gets its text; the block is not freed.
  std::string text(p, strnlen(p, size));
  GlobalUnlock(block);
  SetWindowText(window, text.c_str());
}

// Centres the largest rectangle with the proportions of `aspect` inside `target`. Heights are top
// minus bottom, so y grows upward.
void RectFitAspect(const RECT* aspect, const RECT* target, RECT* out) {
  if (aspect == nullptr || target == nullptr || out == nullptr) return;
  // Both are copied before `out` is written, so `out` may be one of the inputs.
  const RECT a = *aspect;
  const RECT b = *target;
  *out = b;
  int32_t wA = a.right - a.left, hA = a.top - a.bottom;
  int32_t wB = b.right - b.left, hB = b.top - b.bottom;
  // A shape without width or height has no proportions, and the result is the whole target.
  if (wA == 0 || hA == 0) return;
  double ratioA = static_cast<double>(wA) / hA;
  // A target without height counts as infinitely wide; zero width is handled apart because
  // infinity times 0 is not a number.
  double ratioB = hB != 0 ? static_cast<double>(wB) / hB : (wB == 0 ? 0.0 : HUGE_VAL * wB);
  // Extents of 16-bit rectangles reach 65535, so their products need 64 bits;
  // the quotient is never wider than B's own extent.
  if (ratioB > ratioA) {
    // The target is the wider one, so its height is kept: a 400 by 300 shape in 1000 by 300 gives
    // w = 400, from 300 to 700.
    const int64_t w = int64_t{wA} * hB / hA;
    out->left = static_cast<int16_t>((b.left + b.right - w) / 2);
    out->right = static_cast<int16_t>((b.left + b.right + w) / 2);
  } else {
    // Otherwise the width is kept: the same shape in 400 by 600 gives h = 300, from 150 to 450.
    const int64_t h = int64_t{hA} * wB / wA;
    out->bottom = static_cast<int16_t>((b.top + b.bottom - h) / 2);
    out->top = static_cast<int16_t>((b.top + b.bottom + h) / 2);
  }
}

// A null source gives a memory context compatible with the screen; the caller releases it with
// DcDelete.
HDC DcCreateCompatible() { return CreateCompatibleDC(0); }
void DcDelete(HDC dc) { DeleteDC(dc); }

void SetWindowToTitle(HWND window) {
  // The same string of list 2 that start-up takes for the frame's title.
  char title[APP_TITLE_SIZE];
  LoadResStringCopy(APP_STRING_LIST, APP_STR_PRODUCT, sizeof title, title);
  SetWindowText(window, title);
}
