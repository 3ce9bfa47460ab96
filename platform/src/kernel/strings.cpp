// String functions on ANSI bytes (ISO 8859-1 letters in 0xC0-0xFF).
#include "win/strings.h"

#include <array>
#include <cstring>

#include "kernel/str_ansi.h"

namespace plat::ansi {
namespace {

// Collation weights of one byte.
struct Weight {
  uint16_t primary;    // symbols < digits < letters (plain letter, no case)
  uint8_t secondary;   // 0 plain letter, else the accent
  uint8_t tertiary;    // 0 lower case (and everything else), 1 upper case
};

// Symbols keep their own byte value as primary weight, at most 0xFF, so these bases keep the three
// groups apart: '~' (0x7E) sorts before '0' (0x200), and '9' (0x209) before 'a' (0x300).
constexpr uint16_t kDigitBase = 0x200;
constexpr uint16_t kLetterBase = 0x300;

// The plain letter (0 = A ... 25 = Z, 26 = thorn) of a letter in 0xC0-0xFF
// after folding to upper case; -1 for the two symbols in that range.
int PlainLetterOfAccented(unsigned char upper) {
  static constexpr char kPlain[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUY";  // 0xC0-0xDD; '*' is 0xD7
  if (upper == 0xDE)
    return 26;
  // The range tests must come first because they guard the index into kPlain. 0xC9 gives index 9,
  // an 'E', so the result is 4; 0xD7 finds the '*' and gives -1.
  if (upper < 0xC0 || upper > 0xDD || kPlain[upper - 0xC0] == '*')
    return -1;
  return kPlain[upper - 0xC0] - 'A';
}

struct Tables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<Weight, 256> weight{};

  Tables() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = lower[c] = static_cast<unsigned char>(c);
      // Both halves of the set keep the two cases 0x20 apart. 0xD7 and 0xF7 have that distance too
      // but are symbols, so they are left out. 0xDF and 0xFF have no partner and map to themselves
      // in both tables.
      if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        upper[c] = static_cast<unsigned char>(c - 0x20);
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        lower[c] = static_cast<unsigned char>(c + 0x20);
    }
    for (int c = 0; c < 256; ++c) {
      Weight w{static_cast<uint16_t>(c), 0, 0};
      unsigned char u = upper[c];
      if (c >= '0' && c <= '9') {
        w.primary = static_cast<uint16_t>(kDigitBase + (c - '0'));
      } else if (u >= 'A' && u <= 'Z') {
        w.primary = static_cast<uint16_t>(kLetterBase + (u - 'A'));
      } else if (c == 0xDF) {  // sharp s: a kind of s, lower case only
        // This byte and 0xFF need their own branches: upper leaves them unchanged, so
        // PlainLetterOfAccented would give -1 and they would sort as symbols. Their secondary
        // weights lie above the largest accent weight, 0xDD - 0xBF = 30, and so come last among
        // their letter's variants.
        w.primary = kLetterBase + ('S' - 'A');
        w.secondary = 0x40;
      } else if (c == 0xFF) {  // y with diaeresis: lower case only in this set
        w.primary = kLetterBase + ('Y' - 'A');
        w.secondary = 0x41;
      } else if (int plain = PlainLetterOfAccented(u); plain >= 0) {
        w.primary = static_cast<uint16_t>(kLetterBase + plain);
        // The accent weight comes from the folded byte, so 0xC9 and 0xE9 both get 10 and case
        // plays no part at level 2. Thorn is a letter of its own after Z (primary 0x31A) and needs
        // no accent weight.
        w.secondary = plain == 26 ? 0 : static_cast<uint8_t>(u - 0xBF);
      }
      w.tertiary = (IsUpperRaw(c)) ? 1 : 0;
      weight[c] = w;
    }
  }

  static bool IsUpperRaw(int c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
};

// The tables are built on the first call, so static initializers elsewhere can already use these
// functions. After that they are only read.
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

unsigned char ToUpper(unsigned char c) { return T().upper[c]; }
unsigned char ToLower(unsigned char c) { return T().lower[c]; }
bool IsUpper(unsigned char c) { return Tables::IsUpperRaw(c); }
// Sharp s and 0xFF count as lower case although ToUpper returns them unchanged, so a true result
// does not promise a different upper-case byte.
bool IsLower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7); }
bool IsAlpha(unsigned char c) { return IsUpper(c) || IsLower(c); }

// A null string compares as an empty one. Each level runs over the whole string before the next is
// tried, so a later letter outweighs an earlier accent: 0xE9 'a' against "eb" ties at 0x304, then
// 0x300 < 0x301 gives -1.
int Compare(const char* a, const char* b, bool caseSensitive) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
  const auto& w = T().weight;
  // Level 1: plain letters, digits and symbols; a shorter prefix sorts first.
  size_t i = 0;
  for (;; ++i) {
    if (pa[i] == 0 || pb[i] == 0) {
      // When both strings end together, i is their common length and bounds the loops of the later
      // levels.
      if (pa[i] != pb[i])
        return pa[i] == 0 ? -1 : 1;
      break;
    }
    if (w[pa[i]].primary != w[pb[i]].primary)
      return w[pa[i]].primary < w[pb[i]].primary ? -1 : 1;
  }
  // Same length from here on. Level 2: accents; level 3: lower case first.
  for (size_t j = 0; j < i; ++j)
    if (w[pa[j]].secondary != w[pb[j]].secondary)
      return w[pa[j]].secondary < w[pb[j]].secondary ? -1 : 1;
  if (!caseSensitive)
    return 0;
  // The first difference in case decides: "Ab" against "aB" has 1 against 0 at position 0, so the
  // result is 1 and "aB" sorts first.
  for (size_t j = 0; j < i; ++j)
    if (w[pa[j]].tertiary != w[pb[j]].tertiary)
      return w[pa[j]].tertiary < w[pb[j]].tertiary ? -1 : 1;
  return 0;
}

}  // namespace plat::ansi

namespace {

// A pointer value below 0x10000 is taken as a character, not an address. Null falls in this range
// too, so ConvertString returns null for it without reading memory.
bool CarriesCharacter(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

LPSTR ConvertString(LPSTR s, unsigned char (*conv)(unsigned char)) {
  if (CarriesCharacter(s)) {
    // Only the low byte is converted, and the result travels back in the pointer: 0x61 with
    // ToUpper returns 0x41. Callers must not dereference such a result.
    auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s) & 0xFF);
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(conv(c)));
  }
  for (char* p = s; *p; ++p)
    *p = static_cast<char>(conv(static_cast<unsigned char>(*p)));
  return s;
}

UINT ConvertBuffer(LPSTR s, UINT len, unsigned char (*conv)(unsigned char)) {
  if (!s)
    return 0;
  // The length alone ends the loop; a zero byte inside the buffer is passed over like any other,
  // and no terminator is needed or written.
  for (UINT i = 0; i < len; ++i)
    s[i] = static_cast<char>(conv(static_cast<unsigned char>(s[i])));
  return len;
}

// Output of wvsprintf: at most kLimit characters, then the terminator.
class Output {
public:
  static constexpr size_t kLimit = 1023;
  explicit Output(char* out) : m_out(out) {}
  void Put(char c) {
    // Characters past the limit are dropped silently, which leaves index 1023 at the latest for
    // the terminator in Finish. The caller's buffer must therefore allow for 1024 bytes.
    if (m_n < kLimit)
      m_out[m_n++] = c;
  }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      Put(s[i]);
  }
  void Pad(char c, int n) {
    for (int i = 0; i < n; ++i)
      Put(c);
  }
  int Finish() {
    m_out[m_n] = '\0';
    return static_cast<int>(m_n);
  }

private:
  char* m_out;
  size_t m_n = 0;
};

struct FormatField {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
  bool isLong = false;
};

// A piece of text padded to the width (spaces, or zeros after the sign/prefix).
void Emit(Output& out, const FormatField& fmt, const char* prefix, const char* body, size_t bodyLen, bool zeroPad) {
  size_t prefixLen = std::strlen(prefix);
  // Text longer than the width is not cut; the padding just becomes zero.
  int pad = fmt.width - static_cast<int>(prefixLen + bodyLen);
  if (pad < 0)
    pad = 0;
  if (!fmt.left && !zeroPad)
    out.Pad(' ', pad);
  out.Put(prefix, prefixLen);
  // Zeros go between prefix and body, so -42 with "%05d" has a pad of 5 - 3 = 2 and prints
  // "-0042". Spaces go before the prefix instead.
  if (!fmt.left && zeroPad)
    out.Pad('0', pad);
  out.Put(body, bodyLen);
  if (fmt.left)
    out.Pad(' ', pad);
}

void EmitNumber(Output& out, const FormatField& fmt, uint32_t magnitude, bool negative, unsigned base, bool upperHex) {
  const char* digits = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[48];
  size_t n = 0;
  char rev[16];
  size_t r = 0;
  for (uint32_t v = magnitude; v != 0; v /= base)
    rev[r++] = digits[v % base];
  // Without a precision, zero still prints one digit, although the loop above yields none for it.
  // With "%.0d" the minimum is 0 and zero prints nothing. The cap of 32 keeps the digits within
  // buf.
  int minDigits = fmt.precision < 0 ? 1 : fmt.precision;
  if (minDigits > 32)
    minDigits = 32;
  for (int i = static_cast<int>(r); i < minDigits; ++i)
    buf[n++] = '0';
  while (r > 0)
    buf[n++] = rev[--r];
  const char* prefix = "";
  if (negative)
    prefix = "-";
  else if (fmt.alternate && base == 16 && magnitude != 0)
    prefix = upperHex ? "0X" : "0x";
  // An explicit precision or left alignment turns zero padding off, so "%08.3d" with 7 gives five
  // spaces and "007".
  Emit(out, fmt, prefix, buf, n, fmt.zero && !fmt.left && fmt.precision < 0);
}

}  // namespace

int lstrlen(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (!dst)
    return nullptr;
  // The length includes the terminator, so a null source stores an empty string. memmove allows
  // the two strings to overlap.
  std::memmove(dst, src ? src : "", lstrlen(src) + 1);
  return dst;
}

LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max) {
  if (!dst || max <= 0)
    return dst;
  int n = 0;
  // max counts the terminator: with max 4, "hello" is stored as "hel". The result is terminated
  // whenever max is at least 1.
  if (src)
    while (n < max - 1 && src[n])
      ++n;
  std::memmove(dst, src ? src : "", static_cast<size_t>(n));
  dst[n] = '\0';
  return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  if (!dst)
    return nullptr;
  // Both lengths are measured before any byte moves, so appending a string to itself doubles it.
  std::memmove(dst + std::strlen(dst), src ? src : "", lstrlen(src) + 1);
  return dst;
}

int lstrcmp(LPCSTR a, LPCSTR b) { return plat::ansi::Compare(a, b, true); }
int lstrcmpi(LPCSTR a, LPCSTR b) { return plat::ansi::Compare(a, b, false); }

LPSTR AnsiUpper(LPSTR s) { return ConvertString(s, plat::ansi::ToUpper); }
LPSTR AnsiLower(LPSTR s) { return ConvertString(s, plat::ansi::ToLower); }
UINT AnsiUpperBuff(LPSTR s, UINT len) { return ConvertBuffer(s, len, plat::ansi::ToUpper); }
UINT AnsiLowerBuff(LPSTR s, UINT len) { return ConvertBuffer(s, len, plat::ansi::ToLower); }

LPSTR AnsiNext(LPCSTR current) {
  if (!current)
    return nullptr;
  // At the terminator the pointer stays put, so a loop stepping with AnsiNext cannot run past the
  // end.
  return const_cast<LPSTR>(*current ? current + 1 : current);
}

LPSTR AnsiPrev(LPCSTR start, LPCSTR current) {
  if (!current || !start || current <= start)
    return const_cast<LPSTR>(start);
  return const_cast<LPSTR>(current - 1);
}

BOOL IsCharAlpha(char c) { return plat::ansi::IsAlpha(static_cast<unsigned char>(c)); }
BOOL IsCharAlphaNumeric(char c) { return IsCharAlpha(c) || (c >= '0' && c <= '9'); }
BOOL IsCharUpper(char c) { return plat::ansi::IsUpper(static_cast<unsigned char>(c)); }
BOOL IsCharLower(char c) { return plat::ansi::IsLower(static_cast<unsigned char>(c)); }

int wvsprintf(LPSTR outBuf, LPCSTR format, va_list args) {
  if (!outBuf)
    return 0;
  Output out(outBuf);
  const char* f = format ? format : "";
  while (*f) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    FormatField fmt;
    for (;; ++f) {
      if (*f == '-')
        fmt.left = true;
      else if (*f == '0')
        fmt.zero = true;
      else if (*f == '#')
        fmt.alternate = true;
      else
        break;
    }
    // Growth stops once the value reaches 10000, which prevents integer overflow, but the
    // remaining digits are still consumed.
    for (; *f >= '0' && *f <= '9'; ++f)
      fmt.width = fmt.width < 10000 ? fmt.width * 10 + (*f - '0') : fmt.width;
    if (*f == '.') {
      fmt.precision = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f)
        fmt.precision = fmt.precision < 10000 ? fmt.precision * 10 + (*f - '0') : fmt.precision;
    }
    if (*f == 'l' || *f == 'L') {
      fmt.isLong = true;
      ++f;
    }
    char conv = *f;
    if (conv == '\0')
      break;
    ++f;
    switch (conv) {
      case 'd':
      case 'i': {
        int v = va_arg(args, int);
        // Without 'l' only the low 16 bits count, as a signed value: 40000 with "%d" prints
        // -25536, while "%ld" prints 40000.
        int32_t s = fmt.isLong ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
        // Negating in unsigned arithmetic also handles the lowest value, -2147483648, whose
        // magnitude does not fit an int32_t.
        uint32_t mag = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
        EmitNumber(out, fmt, mag, s < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        auto v = static_cast<uint32_t>(va_arg(args, unsigned int));
        if (!fmt.isLong)
          v &= 0xFFFF;
        EmitNumber(out, fmt, v, false, conv == 'u' ? 10 : 16, conv == 'X');
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        Emit(out, fmt, "", &c, 1, false);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s)
          s = "";  // a missing string prints as nothing instead of faulting
        // With a precision, no more than that many bytes are examined, so the string need not be
        // terminated within them.
        size_t n = fmt.precision < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(fmt.precision));
        Emit(out, fmt, "", s, n, false);
        break;
      }
      default:  // "%%" and unknown conversions give the character itself
        // No argument is consumed here, and width and flags are ignored.
        out.Put(conv);
        break;
    }
  }
  return out.Finish();
}

int wsprintf(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(out, format, args);
  va_end(args);
  return n;
}
