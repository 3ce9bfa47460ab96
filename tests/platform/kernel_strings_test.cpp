// String functions: wsprintf conversions and limits, the ANSI case table and collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win/kernel.h"

namespace {

// Pins down the string functions by tables of inputs and exact results: formatted output with its
// limits, copying, case mapping, character classes and collation. High characters are written as
// hex escapes in the ANSI character set, so the source encoding plays no part. In this first table
// an argument goes through an int, and %d then uses its low 16 bits: 0x18000 leaves 0x8000, which
// prints as -32768. The l forms print the full 32 bits, so 4294967295, passed as -1, still comes
// out unsigned.
TEST(Wsprintf, TableOfCases) {
  struct Case {
    const char* format;
    long long arg;  // passed as int (or as a string pointer for %s cases below)
    const char* expected;
  };
  const Case cases[] = {
      {"%d", 0, "0"},
      {"%d", 32767, "32767"},
      {"%d", -32768, "-32768"},
      {"%d", 0x18000, "-32768"},  // cut to 16 bits
      {"%u", 65535, "65535"},
      {"%x", 0xABCD, "abcd"},
      {"%X", 0xABCD, "ABCD"},
      {"%#x", 0x1F, "0x1f"},
      {"%#X", 0x1F, "0X1F"},
      {"%#x", 0, "0"},
      {"%4.4x", 0xFF, "00ff"},
      {"%4.4x", 0x1234, "1234"},
      {"%6x", 0xBEEF, "  beef"},
      {"%-6x|", 0xBEEF, "beef  |"},
      {"%06d", -42, "-00042"},
      {"%-06d|", 42, "42    |"},
      {"%5d", 42, "   42"},
      {"%.3d", 7, "007"},
      {"%8.3d", -7, "    -007"},
      {"%08.3d", 7, "     007"},  // a precision turns zero padding off
      {"%ld", 2147483647, "2147483647"},
      {"%ld", -2147483647LL - 1, "-2147483648"},
      {"%lu", 4294967295LL, "4294967295"},
      {"%8lu", 123456, "  123456"},
      {"%lx", 0xDEADBEEFLL, "deadbeef"},
      {"%9lx", 0x12345678, " 12345678"},
      {"%c", 'A', "A"},
      {"%3c|", 'A', "  A|"},
      {"%-3c|", 'A', "A  |"},
      {"100%%", 0, "100%"},
      {"%y", 0, "y"},  // an unknown conversion gives its character
  };
  for (const Case& c : cases) {
    char out[1024];
    int n = wsprintf(out, c.format, static_cast<int>(c.arg));
    EXPECT_STREQ(out, c.expected) << c.format;
    // The result counts the characters without the terminator.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected))) << c.format;
  }
}

TEST(Wsprintf, Strings) {
  struct Case {
    const char* format;
    const char* arg;
    const char* expected;
  };
  const Case cases[] = {
      {"%s", "Page", "Page"},
      {"%-14s|", "SALES.PRE", "SALES.PRE     |"},
      {"%14s|", "SALES.PRE", "     SALES.PRE|"},
      {"%.3s", "abcdef", "abc"},
      {"%-6.2s|", "abcdef", "ab    |"},
      {"%s", "", ""},
      {"[%s]", nullptr, "[]"},  // a missing string prints as nothing
  };
  // A precision limits how much of the string is taken before the width pads it: "%-6.2s" gives
  // "ab" and four blanks.
  for (const Case& c : cases) {
    char out[1024];
    wsprintf(out, c.format, c.arg);
    EXPECT_STREQ(out, c.expected) << c.format;
  }
  char out[1024];
  EXPECT_EQ(wsprintf(out, "%s %d %s %d", "Page", 3, "of", 12), 12);
  EXPECT_STREQ(out, "Page 3 of 12");
  EXPECT_EQ(wsprintf(out, "%d.  %s", 2, "Title"), 9);
  EXPECT_STREQ(out, "2.  Title");
  // A percent sign in an argument is plain text; one that ends the format, as in the next call,
  // yields nothing.
  EXPECT_EQ(wsprintf(out, "%s", "trailing %"), 10);
  EXPECT_EQ(wsprintf(out, "x%"), 1);
  EXPECT_STREQ(out, "x");
}

TEST(Wsprintf, OutputStopsAt1023CharactersAndTheTerminator) {
  // Larger than the 1024-byte limit, so that an overrun lands in the filler, where it can be seen,
  // and not in foreign memory.
  std::vector<char> out(2000, '*');
  std::string big(1500, 'a');
  EXPECT_EQ(wsprintf(out.data(), "%s", big.c_str()), 1023);
  EXPECT_EQ(std::strlen(out.data()), 1023u);
  EXPECT_EQ(out[1024], '*');  // nothing written past the 1024 bytes
  std::fill(out.begin(), out.end(), '*');
  // The limit is tried on three ways of producing output: a long string above, padding here, and
  // plain format text below.
  EXPECT_EQ(wsprintf(out.data(), "%2000d", 5), 1023);
  EXPECT_EQ(out[1023], '\0');
  EXPECT_EQ(out[1024], '*');
  std::fill(out.begin(), out.end(), '*');
  std::string fmt(1100, 'z');
  EXPECT_EQ(wsprintf(out.data(), fmt.c_str()), 1023);
  EXPECT_EQ(out[1024], '*');
}

// Stands in for a program's own variadic wrapper, which can hand on its arguments just as a
// va_list.
int Forward(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(out, format, args);
  va_end(args);
  return n;
}

TEST(Wsprintf, ArgumentListForm) {
  char out[1024];
  // The %ld must take the whole long: 65536 cut to 16 bits would print as 0. The text is 15
  // characters long.
  EXPECT_EQ(Forward(out, "%s=%ld (%x)", "size", 65536, 0x7F), 15);
  EXPECT_STREQ(out, "size=65536 (7f)");
}

TEST(Strings, CopyConcatLength) {
  char buf[16];
  EXPECT_EQ(lstrcpy(buf, "abc"), buf);
  EXPECT_STREQ(lstrcat(buf, "def"), "abcdef");
  EXPECT_EQ(lstrlen(buf), 6);
  EXPECT_EQ(lstrlen(nullptr), 0);
  std::memset(buf, '*', sizeof buf);
  // The count includes the terminator, so 4 copies three characters. A count of 1 leaves an empty
  // string, and 0 writes nothing, not even the NUL.
  lstrcpyn(buf, "abcdef", 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], '*');
  lstrcpyn(buf, "ab", 10);
  EXPECT_STREQ(buf, "ab");
  buf[0] = '*';
  lstrcpyn(buf, "ab", 0);
  EXPECT_EQ(buf[0], '*');
  lstrcpyn(buf, "ab", 1);
  EXPECT_EQ(buf[0], '\0');
}

TEST(Strings, CaseTable) {
  // 0xF7 is the division sign. It lies among the small letters, so a plain shift by 0x20 would
  // wrongly turn it into the multiplication sign, 0xD7.
  char s[] = "abc xyz \xE0\xE9\xFE \xDF\xFF \xF7 123";
  AnsiUpper(s);
  EXPECT_STREQ(s, "ABC XYZ \xC0\xC9\xDE \xDF\xFF \xF7 123");  // sharp s and y diaeresis have no capital
  AnsiLower(s);
  EXPECT_STREQ(s, "abc xyz \xE0\xE9\xFE \xDF\xFF \xF7 123");
  // A character in the low byte of the pointer comes back the same way.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t{'q'}))), uintptr_t{'Q'});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiLower(reinterpret_cast<LPSTR>(uintptr_t{0xC4}))), uintptr_t{0xE4});
  char drive[] = "c:\\tmp";
  // The buffer form changes just the given number of characters and returns that number.
  EXPECT_EQ(AnsiUpperBuff(drive, 1), 1u);
  EXPECT_STREQ(drive, "C:\\tmp");
  EXPECT_EQ(AnsiUpperBuff(drive, 0), 0u);  // 0 converts nothing
  EXPECT_STREQ(drive, "C:\\tmp");
  char withNul[] = {'a', '\0', 'b'};
  // The length rules here, not the NUL: the 'b' behind it is converted as well.
  EXPECT_EQ(AnsiUpperBuff(withNul, 3), 3u);
  EXPECT_EQ(withNul[2], 'B');
  EXPECT_EQ(AnsiLowerBuff(withNul, 3), 3u);
  EXPECT_EQ(withNul[0], 'a');
}

// Letters without a capital partner, 0xDF and 0xFF, still count as lower case, while the signs
// 0xD7 and 0xF7 inside the letter ranges belong to no class.
TEST(Strings, CharacterClasses) {
  struct Case {
    unsigned char c;
    bool alpha, upper, lower;
  };
  const Case cases[] = {
      {'A', true, true, false},     {'z', true, false, true},     {'5', false, false, false},
      {' ', false, false, false},   {0xC0, true, true, false},    {0xE9, true, false, true},
      {0xD7, false, false, false},  {0xF7, false, false, false},  {0xDF, true, false, true},
      {0xFF, true, false, true},    {0xA9, false, false, false},  {0x92, false, false, false},
  };
  for (const Case& c : cases) {
    char ch = static_cast<char>(c.c);
    EXPECT_EQ(bool(IsCharAlpha(ch)), c.alpha) << int(c.c);
    EXPECT_EQ(bool(IsCharUpper(ch)), c.upper) << int(c.c);
    EXPECT_EQ(bool(IsCharLower(ch)), c.lower) << int(c.c);
    EXPECT_EQ(bool(IsCharAlphaNumeric(ch)), c.alpha || (c.c >= '0' && c.c <= '9')) << int(c.c);
  }
  EXPECT_TRUE(IsCharAlphaNumeric('7'));
}

TEST(Strings, NextAndPrevStopAtTheEnds) {
  const char* s = "ab";
  // At the terminator AnsiNext stays put, and AnsiPrev stays at the start, so a loop must compare
  // pointers to see that it has arrived.
  EXPECT_EQ(AnsiNext(s), s + 1);
  EXPECT_EQ(AnsiNext(s + 2), s + 2);
  EXPECT_EQ(AnsiPrev(s, s + 2), s + 1);
  EXPECT_EQ(AnsiPrev(s, s), s);
}

// Signs come before digits and digits before letters. Accent and case break ties between otherwise
// equal words: "AB" stands before "abc", and small letters precede capitals. Digits are compared
// one by one, so "10" precedes "9". Sharp s is placed as if spelled "ss", just ahead of it.
TEST(Strings, CollationOrder) {
  // Sorted with lstrcmp, the way the dictionary list is shown.
  const std::vector<std::string> sorted = {
      "",        "!bang",   "-dash",  "[x",      "~tilde", "0",      "10",    "9",
      "a",       "A",       "\xE0",   "\xC0",    "ab",     "Ab",     "AB",    "abc",
      "b",       "cote",    "c\xF4te", "C\xF4te", "d",      "e",      "\xE9t\xE9", "\xC9t\xE9",
      "etz",     "\xDF",   "ss",      "sz",      "z",      "Z",      "\xFE",  "\xDE",
  };
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = 0; j < sorted.size(); ++j) {
      // The pairs run in both directions and include each string with itself, so symmetry is
      // tested too. The result must be exactly -1, 0 or 1.
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(lstrcmp(sorted[i].c_str(), sorted[j].c_str()), expected) << i << " vs " << j;
    }
  // Starts from the reverse order. As no two entries compare equal, there is one possible outcome.
  std::vector<std::string> shuffled(sorted.rbegin(), sorted.rend());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return lstrcmp(a.c_str(), b.c_str()) < 0; });
  EXPECT_EQ(shuffled, sorted);
}

TEST(Strings, CompareWithoutCase) {
  EXPECT_EQ(lstrcmpi("Hello", "hELLO"), 0);
  EXPECT_EQ(lstrcmpi("\xC9T\xC9", "\xE9t\xE9"), 0);
  EXPECT_LT(lstrcmpi("e", "\xE9"), 0);  // accents still count
  // By byte value 'B' would come before 'a'; here the letters decide.
  EXPECT_LT(lstrcmpi("apple", "Banana"), 0);
  EXPECT_GT(lstrcmpi("b", "A"), 0);
  EXPECT_LT(lstrcmpi("ab", "ABC"), 0);
  // A null string compares as an empty one.
  EXPECT_EQ(lstrcmp(nullptr, ""), 0);
}

}  // namespace
