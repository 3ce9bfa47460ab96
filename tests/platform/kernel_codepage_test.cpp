// ANSI <-> code page 850 tables, the UTF-8 form of OEM names and the 850 case table.
#include <gtest/gtest.h>

#include <string>

#include "kernel/cp_850.h"
#include "win/windows.h"

namespace {

using plat::cp::AnsiToUnicode;
using plat::cp::Oem850ToUnicode;

uint8_t A2O(uint8_t b) {
  char in = static_cast<char>(b), out = 0;
  AnsiToOemBuff(&in, &out, 1);
  return static_cast<uint8_t>(out);
}
uint8_t O2A(uint8_t b) {
  char in = static_cast<char>(b), out = 0;
  OemToAnsiBuff(&in, &out, 1);
  return static_cast<uint8_t>(out);
}

TEST(CodePage, KnownCharacters) {
  struct Case {
    uint8_t ansi, oem;
  } cases[] = {{'A', 'A'}, {0xE9, 0x82}, {0xC4, 0x8E}, {0xDF, 0xE1}, {0xFC, 0x81}, {0xA3, 0x9C},
               {0xA0, 0xFF}, {0xAD, 0xF0}, {0x83, 0x9F}, {0xD7, 0x9E}};
  for (const Case& c : cases) {
    EXPECT_EQ(A2O(c.ansi), c.oem) << std::hex << int(c.ansi);
    EXPECT_EQ(O2A(c.oem), c.ansi) << std::hex << int(c.oem);
  }
}

TEST(CodePage, InverseOnSharedCharacters) {
  int shared = 0;
  for (int b = 1; b < 256; ++b) {
    char32_t u = AnsiToUnicode(static_cast<uint8_t>(b));
    if (u && plat::cp::UnicodeToOem850(u) >= 0) {
      ++shared;
      EXPECT_EQ(O2A(A2O(static_cast<uint8_t>(b))), b) << "ANSI " << b;
    }
    // The other way round: every OEM byte whose character ANSI has.
    char32_t o = Oem850ToUnicode(static_cast<uint8_t>(b));
    bool inAnsi = false;
    for (int a = 1; a < 256; ++a)
      inAnsi |= AnsiToUnicode(static_cast<uint8_t>(a)) == o;
    if (inAnsi)
      EXPECT_EQ(A2O(O2A(static_cast<uint8_t>(b))), b) << "OEM " << b;
  }
  // ASCII and all of Latin-1, plus the florin.
  EXPECT_EQ(shared, 127 + 96 + 1);
}

TEST(CodePage, UnmatchedCharactersGetTheNearestSign) {
  struct Case {
    bool toOem;
    uint8_t from, to;
  } cases[] = {
      {true, 0x80, 'E'},   // euro sign
      {true, 0x81, '?'},   // no character
      {true, 0x8A, 'S'},   // S caron
      {true, 0x93, '"'},   // left double quote
      {true, 0x96, '-'},   // en dash
      {false, 0xC4, '-'},  // box horizontal
      {false, 0xB3, '|'},  // box vertical
      {false, 0xDA, '+'},  // box corner
      {false, 0xD5, 'i'},  // dotless i
      {false, 0xB0, '?'},  // light shade
      {false, 0xDB, '?'},  // full block
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.toOem ? A2O(c.from) : O2A(c.from), c.to) << std::hex << int(c.from);
}

TEST(CodePage, StringFormsConvertInPlaceAndStopAtNul) {
  char s[] = "Caf\xE9 na\xEFve";
  ASSERT_TRUE(AnsiToOem(s, s));
  EXPECT_STREQ(s, "Caf\x82 na\x8Bve");
  ASSERT_TRUE(OemToAnsi(s, s));
  EXPECT_STREQ(s, "Caf\xE9 na\xEFve");
  EXPECT_FALSE(AnsiToOem(nullptr, s));

  // The buffer forms convert exactly count bytes, NULs included.
  char buf[4] = {'\xE9', '\0', '\xC4', 'x'};
  char out[4] = {1, 1, 1, 1};
  AnsiToOemBuff(buf, out, 3);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x82);
  EXPECT_EQ(out[1], '\0');
  EXPECT_EQ(static_cast<uint8_t>(out[2]), 0x8E);
  EXPECT_EQ(out[3], 1);
}

TEST(CodePage, Utf8RoundTripOfEveryOemByte) {
  for (int b = 1; b < 256; ++b) {
    std::string oem(1, static_cast<char>(b)), back;
    std::string utf8 = plat::cp::OemToUtf8(oem);
    ASSERT_TRUE(plat::cp::Utf8ToOem(utf8, back)) << b;
    EXPECT_EQ(back, oem) << b;
  }
  EXPECT_EQ(plat::cp::OemToUtf8("\x82t\xE9"), "\xC3\xA9t\xC3\x9A");
}

TEST(CodePage, Utf8ThatCodePage850CannotSpell) {
  std::string out;
  const char* bad[] = {
      "\xE6\x97\xA5",      // a CJK character
      "\xE2\x82\xAC",      // euro sign: not in 850
      "\xC3",              // cut short
      "\xC3\x28",          // bad continuation
      "\xC1\x81",          // overlong 'A'
      "\xE0\x81\x81",      // overlong
      "\xFF",              // never in UTF-8
  };
  for (const char* s : bad)
    EXPECT_FALSE(plat::cp::Utf8ToOem(s, out)) << s;
}

TEST(CodePage, CaseTablePairs) {
  struct Pair {
    uint8_t lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x85, 0xB7},
               {0x88, 0xD2}, {0xA0, 0xB5}, {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0x87, 0x80}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(plat::cp::OemUpper(p.lower), p.upper) << std::hex << int(p.lower);
    EXPECT_EQ(plat::cp::OemLower(p.upper), p.lower) << std::hex << int(p.upper);
  }
  // No capital in 850: unchanged.
  for (uint8_t b : {uint8_t{0x98}, uint8_t{0xE1}, uint8_t{'1'}, uint8_t{0xC4}, uint8_t{'_'}}) {
    EXPECT_EQ(plat::cp::OemUpper(b), b);
    EXPECT_EQ(plat::cp::OemLower(b), b);
  }
}

}  // namespace
