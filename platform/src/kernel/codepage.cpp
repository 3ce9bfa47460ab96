// Code page 850 and ANSI tables (the public mappings of both sets) and the
// conversions built on them.
#include "win/codepage.h"

#include <array>

#include "kernel/cp_850.h"
#include "kernel/cp_utf8.h"

namespace plat::cp {
namespace {

// Unicode of code page 850 bytes 0x80-0xFF; 0x00-0x7F are ASCII.
constexpr char16_t kOem850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Unicode of ANSI bytes 0x80-0x9F (0: no character); 0xA0-0xFF are Latin-1.
constexpr char16_t kAnsi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// Nearest plain sign for characters that only one of the two sets has.
struct BestFit {
  char16_t from;
  char to;
};
// Each replacement is ASCII, which has the same byte in both sets, so one list serves both
// directions.
constexpr BestFit kBestFit[] = {
    {0x20AC, 'E'}, {0x201A, ','}, {0x201E, '"'}, {0x2026, '.'}, {0x2020, '+'}, {0x2021, '+'},
    {0x02C6, '^'}, {0x2030, '%'}, {0x0160, 'S'}, {0x2039, '<'}, {0x0152, 'O'}, {0x017D, 'Z'},
    {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'}, {0x201D, '"'}, {0x2022, 'o'}, {0x2013, '-'},
    {0x2014, '-'}, {0x02DC, '~'}, {0x2122, 'T'}, {0x0161, 's'}, {0x203A, '>'}, {0x0153, 'o'},
    {0x017E, 'z'}, {0x0178, 'Y'}, {0x0131, 'i'}, {0x2017, '_'},
    // box drawing of code page 850
    {0x2502, '|'}, {0x2551, '|'}, {0x2500, '-'}, {0x2550, '='},
    {0x2524, '+'}, {0x2563, '+'}, {0x2557, '+'}, {0x255D, '+'}, {0x2510, '+'}, {0x2514, '+'},
    {0x2534, '+'}, {0x252C, '+'}, {0x251C, '+'}, {0x253C, '+'}, {0x255A, '+'}, {0x2554, '+'},
    {0x2569, '+'}, {0x2566, '+'}, {0x2560, '+'}, {0x256C, '+'}, {0x2518, '+'}, {0x250C, '+'},
};

// Characters without an entry, such as the shade block U+2591, become '?'.
char BestFitOf(char32_t c) {
  for (const BestFit& f : kBestFit)
    if (f.from == c)
      return f.to;
  return '?';
}

// Byte-to-byte maps computed once, so that each later conversion is a single lookup. The case maps
// are indexed by code page 850 bytes, not ANSI ones.
struct Tables {
  std::array<uint8_t, 256> ansiToOem{};
  std::array<uint8_t, 256> oemToAnsi{};
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
  Tables() {
    for (int b = 0; b < 256; ++b) {
      // Each byte starts as its own upper and lower case; the second loop changes only those that
      // have a pair.
      upper[b] = lower[b] = static_cast<uint8_t>(b);
      // The way leads through Unicode: ANSI 0xE4 is U+00E4, which is 0x84 in 850. A byte without a
      // character, such as 0x81, is kept out of the lookup, because its 0 would come back as a NUL
      // and cut strings short; it ends up as '?'.
      int o = b < 0x80 ? b : (AnsiToUnicode(static_cast<uint8_t>(b)) ? UnicodeToOem850(AnsiToUnicode(static_cast<uint8_t>(b))) : -1);
      if (o < 0)
        o = AnsiToUnicode(static_cast<uint8_t>(b)) ? BestFitOf(AnsiToUnicode(static_cast<uint8_t>(b))) : '?';
      ansiToOem[b] = static_cast<uint8_t>(o);
      // The same way back: 850 byte 0xB3 is U+2502, which ANSI lacks, so it becomes '|'.
      int a = b < 0x80 ? b : UnicodeToAnsi(Oem850ToUnicode(static_cast<uint8_t>(b)));
      if (a < 0)
        a = BestFitOf(Oem850ToUnicode(static_cast<uint8_t>(b)));
      oemToAnsi[b] = static_cast<uint8_t>(a);
    }
    // Case pairs: a lower-case Latin-1 letter and its capital, both in 850.
    for (int b = 0; b < 256; ++b) {
      char32_t u = Oem850ToUnicode(static_cast<uint8_t>(b));
      char32_t cap = 0;
      // Capitals lie 0x20 below their small letters in both ranges. U+00F7 is the division sign
      // and would pair with the multiplication sign. Example: 0x84 is U+00E4, its capital U+00C4
      // is 0x8E, so upper[0x84] is 0x8E and lower[0x8E] is 0x84.
      if (u >= 'a' && u <= 'z')
        cap = u - 0x20;
      else if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
        cap = u - 0x20;
      if (cap == 0)
        continue;
      int c = UnicodeToOem850(cap);
      if (c >= 0) {
        upper[b] = static_cast<uint8_t>(c);
        lower[c] = static_cast<uint8_t>(b);
      }
    }
  }
};

// Built on first use, so it is ready even for a caller that runs during static initialization.
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

char32_t Oem850ToUnicode(uint8_t b) {
  return b < 0x80 ? b : kOem850High[b - 0x80];
}

// Returns 0 for an unassigned byte as well as for byte 0, so a caller that must tell them apart
// has to look at the byte.
char32_t AnsiToUnicode(uint8_t b) {
  if (b < 0x80 || b >= 0xA0)
    return b;
  return kAnsi80[b - 0x80];
}

// Gives -1 when 850 lacks the character; choosing a substitute is left to the caller.
int UnicodeToOem850(char32_t c) {
  if (c < 0x80)
    return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (kOem850High[i] == c)
      return 0x80 + i;
  return -1;
}

// The zero gaps in kAnsi80 can never match, because values below 0x80 have already returned.
// U+0080 to U+009F give -1.
int UnicodeToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kAnsi80[i] == c)
      return 0x80 + i;
  return -1;
}

// Uses the shortest form for the value: U+00E9 becomes C3 A9. Characters of code page 850 need at
// most three bytes.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Returns the number of bytes used, or 0 for a malformed or cut-off sequence, in which case *u is
// untouched. The caller must ensure i < n. Example: C3 A9 starts with v = 3, and 3 << 6 | 0x29
// gives 0xE9. Overlong forms are accepted here and must be tested with IsOverlong.
int ReadUtf8(const char* s, size_t n, size_t i, char32_t* u) {
  const auto b = static_cast<uint8_t>(s[i]);
  char32_t v;
  int len;
  if (b < 0x80) {
    v = b;
    len = 1;
  } else if ((b & 0xE0) == 0xC0) {
    v = b & 0x1F;
    len = 2;
  } else if ((b & 0xF0) == 0xE0) {
    v = b & 0x0F;
    len = 3;
  } else if ((b & 0xF8) == 0xF0) {
    v = b & 0x07;
    len = 4;
  } else {
    // A continuation byte, or one from 0xF8 up, cannot start a character.
    return 0;
  }
  // Checked before the loop so that no continuation byte is read past n.
  if (i + static_cast<size_t>(len) > n)
    return 0;
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80)
      return 0;
    v = (v << 6) | (c & 0x3F);
  }
  *u = v;
  return len;
}

// Compares the value with the smallest one that needs len bytes: C0 AF decodes to 0x2F with length
// 2 and is overlong.
bool IsOverlong(char32_t u, int len) {
  return (len == 2 && u < 0x80) || (len == 3 && u < 0x800) || (len == 4 && u < 0x10000);
}

uint8_t OemUpper(uint8_t b) { return T().upper[b]; }
uint8_t OemLower(uint8_t b) { return T().lower[b]; }

std::string OemUpper(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    c = static_cast<char>(OemUpper(static_cast<uint8_t>(c)));
  return r;
}

std::string OemLower(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    c = static_cast<char>(OemLower(static_cast<uint8_t>(c)));
  return r;
}

// Cannot fail, since each 850 byte has a character. The reserve is only a minimum, as bytes from
// 0x80 up grow to two or three.
std::string OemToUtf8(const std::string& oem) {
  std::string out;
  out.reserve(oem.size());
  for (char ch : oem)
    AppendUtf8(out, Oem850ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

// Strict on purpose of a faithful round trip: a character missing from 850 fails the call instead
// of being replaced. On false, oem may hold the part converted so far and must not be used.
bool Utf8ToOem(const std::string& utf8, std::string& oem) {
  oem.clear();
  for (size_t i = 0; i < utf8.size();) {
    char32_t u = 0;
    const int len = ReadUtf8(utf8.data(), utf8.size(), i, &u);
    // Overlong forms would let two spellings name one file.
    if (len == 0 || IsOverlong(u, len))
      return false;
    const int o = UnicodeToOem850(u);
    if (o < 0)
      return false;
    oem += static_cast<char>(o);
    i += static_cast<size_t>(len);
  }
  return true;
}

}  // namespace plat::cp

namespace {

// Converts exactly count bytes and does not stop at a NUL. Each byte is read before its place is
// written, so both pointers may be the same.
void Convert(const std::array<uint8_t, 256>& table, LPCSTR from, LPSTR to, size_t count) {
  for (size_t i = 0; i < count; ++i)
    to[i] = static_cast<char>(table[static_cast<uint8_t>(from[i])]);
}

// A NUL-terminated string through the table; from and to may be the same buffer.
BOOL ConvertString(const std::array<uint8_t, 256>& table, LPCSTR from, LPSTR to) {
  if (!from || !to)
    return FALSE;
  size_t i = 0;
  for (; from[i]; ++i)
    to[i] = static_cast<char>(table[static_cast<uint8_t>(from[i])]);
  // The length stays the same, so to needs room for the source string and its NUL.
  to[i] = '\0';
  return TRUE;
}

}  // namespace

BOOL AnsiToOem(LPCSTR ansi, LPSTR oem) { return ConvertString(plat::cp::T().ansiToOem, ansi, oem); }

BOOL OemToAnsi(LPCSTR oem, LPSTR ansi) { return ConvertString(plat::cp::T().oemToAnsi, oem, ansi); }

// With a null pointer nothing happens, and the caller is not told.
void AnsiToOemBuff(LPCSTR ansi, LPSTR oem, UINT count) {
  if (ansi && oem)
    Convert(plat::cp::T().ansiToOem, ansi, oem, count);
}

void OemToAnsiBuff(LPCSTR oem, LPSTR ansi, UINT count) {
  if (ansi && oem)
    Convert(plat::cp::T().oemToAnsi, oem, ansi, count);
}

// Works in two passes: the first validates everything without writing, so ansi is unchanged on
// FALSE. Each character shrinks to one byte, and at least one took more, so the result with its
// NUL fits in count bytes and may even overwrite the source.
BOOL Utf8ToAnsiBuff(LPCSTR utf8, UINT count, LPSTR ansi) {
  if (!utf8 || !ansi)
    return FALSE;
  bool wide = false;
  for (size_t i = 0; i < count;) {
    char32_t u = 0;
    const int len = plat::cp::ReadUtf8(utf8, count, i, &u);
    // Surrogates need their own test, because otherwise the second pass would turn them into '?'
    // instead of refusing the text.
    if (len == 0 || plat::cp::IsOverlong(u, len) || (u >= 0xD800 && u <= 0xDFFF))
      return FALSE;
    wide = wide || len > 1;
    i += static_cast<size_t>(len);
  }
  // Plain ASCII, or no input, is the same in both encodings: FALSE tells the caller that nothing
  // was converted.
  if (!wide)
    return FALSE;
  size_t out = 0;
  for (size_t i = 0; i < count;) {
    char32_t u = 0;
    // The first pass has accepted this text, so the length is never 0 and the loop moves on.
    i += static_cast<size_t>(plat::cp::ReadUtf8(utf8, count, i, &u));
    // A valid character without an ANSI byte becomes '?', without a search for the nearest sign.
    // C3 A9 gives the single byte E9.
    const int a = plat::cp::UnicodeToAnsi(u);
    ansi[out++] = static_cast<char>(a < 0 ? '?' : a);
  }
  ansi[out] = '\0';
  return TRUE;
}
