// Code-page translation: finding tables, byte-exact table contents, round trips,
// group prefixes of the multi-byte set, fitting into the destination, composing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/codepage.h"

namespace {

class Codepage : public ::testing::Test {
 protected:
  void SetUp() override {
    XlateResetForTest();
    XlateInit();
  }
};

const XlateTable* Find(uint16_t from, uint16_t to) {
  const XlateTable* t = nullptr;
  EXPECT_EQ(XlateFindTable(from, to, &t), 1) << from << " -> " << to;
  return t;
}

// Translates bytes (no NUL inside) with a generous destination.
std::string Xlate(uint16_t from, uint16_t to, const std::string& in, int* ok = nullptr) {
  const XlateTable* t = Find(from, to);
  std::vector<char> buf(in.size() * 2 + 8, '\x55');
  size_t count = 12345;
  int r = XlateString(t, in.c_str(), buf.data(), buf.size(), &count);
  if (ok != nullptr) *ok = r;
  EXPECT_EQ(r, 1);
  EXPECT_EQ(count, std::strlen(buf.data()));
  return std::string(buf.data());
}

uint8_t One(uint16_t from, uint16_t to, uint8_t b) {
  std::string s = Xlate(from, to, std::string(1, static_cast<char>(b)));
  EXPECT_EQ(s.size(), 1u) << from << "->" << to << " byte " << int(b);
  return s.empty() ? 0 : static_cast<uint8_t>(s[0]);
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST_F(Codepage, InitSetsCodePage100Once) {
  XlateResetForTest();
  EXPECT_EQ(XlateCurrentCodePage(), 0);
  EXPECT_EQ(XlateCurrentInfo(), nullptr);
  EXPECT_EQ(XlateInit(), 0);
  EXPECT_EQ(XlateCurrentCodePage(), CP_ANSI1);
  ASSERT_NE(XlateCurrentInfo(), nullptr);
  EXPECT_EQ(XlateCurrentInfo()->desc->number, CP_ANSI1);
  EXPECT_EQ(XlateInit(), 0);
}

TEST_F(Codepage, DescriptorsAsListed) {
  std::vector<uint16_t> numbers;
  for (int i = 0; i < XLATE_CODE_PAGES; ++i) {
    const CodePageDesc& cp = XlateCodePages()[i];
    numbers.push_back(cp.number);
    EXPECT_EQ(cp.leadRanges[0], 0) << cp.number;
    EXPECT_EQ(cp.width, cp.number == CP_QMBCS_GROUP1 ? 2 : 1) << cp.number;
  }
  EXPECT_EQ(std::set<uint16_t>(numbers.begin(), numbers.end()),
            (std::set<uint16_t>{100, 437, 850, 860, 863, 865, 101, 1, 2}));

  const char* names[] = {"ANSI1 to CP 437", "ANSI1 to CP 850", "ANSI1 to CP 860", "ANSI1 to CP 863",
                         "ANSI1 to CP 865", "ANSI1 to QICS", "ANSI1 to QMBCS", "CP850 to ANSI1",
                         "CP437 to ANSI1", "CP860 to ANSI1", "CP863 to ANSI1", "CP865 to ANSI1",
                         "QICS to ANSI1", "QMBCS Group 1 to ANSI1", "QMBCS Group 2 to ANSI1", "ANSI1 to ANSI1", ""};
  for (int i = 0; i < XLATE_TABLES; ++i) {
    const XlateTable& t = XlateTables()[i];
    EXPECT_STREQ(t.name, names[i]);
    EXPECT_EQ(t.entryCount, 256);
    EXPECT_EQ(t.wide, 0);
    EXPECT_EQ(t.extras[0], 0);
    EXPECT_EQ(t.extras[1], 0);
    EXPECT_EQ(t.table == nullptr, i >= 15) << t.name;
  }
}

TEST_F(Codepage, FindTable) {
  const XlateTable* t = nullptr;
  EXPECT_EQ(XlateFindTable(100, 852, &t), 0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(XlateFindTable(437, 850, &t), 0);

  // Fresh state: (0, 0) is the remembered empty descriptor itself.
  XlateResetForTest();
  XlateInit();
  EXPECT_EQ(Find(0, 0), &XlateTables()[16]);
  EXPECT_EQ(Find(100, 100), &XlateTables()[15]);
  EXPECT_EQ(Find(0, 0), &XlateTables()[15]);  // 0 is replaced by 100
  EXPECT_EQ(Find(0, 437), &XlateTables()[0]);
  EXPECT_EQ(Find(850, 0), &XlateTables()[7]);
  EXPECT_EQ(Find(100, 1), &XlateTables()[6]);
  EXPECT_EQ(Find(2, 100), &XlateTables()[14]);
  EXPECT_EQ(Find(2, 100), &XlateTables()[14]);  // the remembered table again

  // Before initialisation 0 stands for no code page.
  XlateResetForTest();
  EXPECT_EQ(XlateFindTable(0, 437, &t), 0);
}

TEST_F(Codepage, IdentityTablesCopy) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Xlate(0, 0, all), all);
  EXPECT_EQ(Xlate(100, 100, all), all);
}

// The documented byte-exact cases, one per row.
struct ByteCase {
  uint16_t from, to;
  uint8_t in;
  std::vector<uint8_t> out;
};

TEST_F(Codepage, ByteExactCases) {
  const ByteCase cases[] = {
      // tab
      {100, 437, 0x09, {0xB2}},
      {100, 860, 0x09, {0xFE}},
      {850, 100, 0x09, {0x80}},
      // e acute
      {100, 850, 0xE9, {0x82}},
      {100, 1, 0xE9, {0x82}},
      {100, 1, 0x91, {0x01, 0x2B}},
      {100, 1, 0x92, {0x01, 0x2C}},
      {100, 1, 0xA0, {0x01, 0x3B}},
      {100, 1, 0xAD, {0x01, 0x3A}},
      {100, 1, 0x85, {0x01, 0xDB}},
      {100, 1, 0x1F, {0x01, 0xDB}},
      {100, 1, 0x41, {0x41}},
      // CP 437
      {100, 437, 0xA0, {0xB2}},
      {100, 437, 0xA7, {0x15}},
      {100, 437, 0xB6, {0x14}},
      {100, 437, 0xCF, {0xD8}},
      {100, 437, 0xD0, {0xD1}},
      {100, 437, 0xDE, {0xE8}},
      {100, 437, 0xF0, {0xD0}},
      {100, 437, 0xFE, {0xE7}},
      {100, 437, 0xC3, {0xB2}},  // A tilde is missing in CP 437
      {100, 437, 0x91, {0xB2}},
      {100, 437, 0xE1, {0xA0}},
      {100, 437, 0xDF, {0xE1}},
      {437, 100, 0xFF, {0x80}},
      {437, 100, 0x15, {0x80}},
      {437, 100, 0xB2, {0x80}},
      {437, 100, 0x9B, {0xA2}},
      {437, 100, 0xE6, {0xB5}},
      // CP 850
      {100, 850, 0xA0, {0xB2}},
      {100, 850, 0xAD, {0xB2}},
      {100, 850, 0x01, {0xB2}},
      {100, 850, 0x80, {0xB2}},
      {100, 850, 0xA7, {0xF5}},
      {100, 850, 0xB6, {0xF4}},
      {100, 850, 0xFF, {0x98}},
      {850, 100, 0xF0, {0x80}},
      {850, 100, 0xFF, {0x80}},
      {850, 100, 0x14, {0xB6}},
      {850, 100, 0x15, {0xA7}},
      {850, 100, 0xF4, {0xB6}},
      {850, 100, 0xD5, {0x80}},  // dotless i
      // CP 860 / 863 / 865
      {100, 860, 0xA7, {0x15}},
      {100, 860, 0xB6, {0x14}},
      {100, 865, 0xA7, {0x15}},
      {100, 865, 0xB6, {0x14}},
      {100, 863, 0xA7, {0x8F}},
      {100, 863, 0xB6, {0x86}},
      {100, 863, 0x09, {0xFE}},
      {100, 860, 0xE4, {0xFE}},  // a diaeresis is missing in CP 860
      {100, 860, 0xE3, {0x84}},
      {100, 865, 0xA0, {0xFF}},
      {860, 100, 0x14, {0xB6}},
      {863, 100, 0x15, {0xA7}},
      {865, 100, 0x15, {0xA7}},
      {860, 100, 0x01, {0xFE}},
      {860, 100, 0xB0, {0xFE}},
      {863, 100, 0x86, {0xB6}},
      {865, 100, 0xAF, {0xA4}},
      // QICS
      {100, 101, 0xA0, {0xFF}},
      {100, 101, 0xA4, {0xA8}},
      {100, 101, 0xF7, {0xAF}},
      {100, 101, 0xFF, {0xFD}},
      {100, 101, 0xA6, {0xFE}},
      {100, 101, 0xFD, {0xFE}},
      {100, 101, 0x91, {0xFE}},
      {100, 101, 0xE9, {0xE9}},
      {101, 100, 0xA8, {0xA4}},
      {101, 100, 0xAF, {0xF7}},
      {101, 100, 0xFD, {0xFF}},
      {101, 100, 0xFF, {0xA0}},
      {101, 100, 0xA0, {0xFE}},
      {101, 100, 0xF7, {0xFE}},
      {101, 100, 0x9A, {0xB7}},
      {101, 100, 0x9B, {0xFE}},
      {101, 100, 0x12, {0xAB}},
      {101, 100, 0x13, {0xBB}},
      {101, 100, 0x15, {0xA0}},
      {101, 100, 0x14, {0xFE}},
      // QMBCS groups
      {1, 100, 0x82, {0xE9}},
      {1, 100, 0x2B, {0x2B}},  // without the prefix a plain byte
      {2, 100, 0xE6, {0xB5}},
      {2, 100, 0x82, {0x80}},
  };
  for (const ByteCase& c : cases) {
    std::string got = Xlate(c.from, c.to, std::string(1, static_cast<char>(c.in)));
    EXPECT_EQ(got, std::string(c.out.begin(), c.out.end()))
        << c.from << " -> " << c.to << " byte 0x" << std::hex << int(c.in);
  }
}

TEST_F(Codepage, PrintableAsciiPassesEverywhere) {
  std::string ascii;
  for (int b = 0x20; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  for (int i = 0; i < XLATE_TABLES; ++i) {
    const XlateTable& t = XlateTables()[i];
    std::string got = Xlate(t.source->number == 0 ? 100 : t.source->number,
                            t.target->number == 0 ? 100 : t.target->number, ascii);
    EXPECT_EQ(got, ascii) << t.name;
  }
}

// ANSI1 -> DOS -> ANSI1 gives the byte back for every character the DOS page has;
// the exceptions are the documented substitutes and look-alikes.
struct RoundTrip {
  uint16_t page;
  std::set<int> notBack;  // ANSI1 bytes whose way back is documented otherwise
};

TEST_F(Codepage, RoundTripsThroughDosPages) {
  const RoundTrip trips[] = {
      {437, {0xA7, 0xB6, 0xCF, 0xD0, 0xDE, 0xF0, 0xFE}},
      {850, {}},
      {860, {}},
      {863, {}},
      {865, {}},
  };
  for (const RoundTrip& rt : trips) {
    int mapped = 0;
    for (int b = 0x20; b < 0x100; ++b) {
      uint8_t d = One(100, rt.page, static_cast<uint8_t>(b));
      if (d == 0xFE || (d == 0xB2 && (rt.page == 437 || rt.page == 850))) continue;  // not in the page
      ++mapped;
      uint8_t back = One(rt.page, 100, d);
      if (rt.notBack.count(b) != 0) {
        EXPECT_NE(back, b) << rt.page << " byte 0x" << std::hex << b;
      } else {
        EXPECT_EQ(back, b) << rt.page << " byte 0x" << std::hex << b << " via 0x" << int(d);
      }
    }
    EXPECT_GT(mapped, 96 + 40) << rt.page;
  }
  // CP 850 holds every ANSI1 letter and sign of 0xA1-0xFF.
  for (int b = 0xA1; b < 0x100; ++b) {
    if (b != 0xAD) {
      EXPECT_NE(One(100, 850, static_cast<uint8_t>(b)), 0xB2) << std::hex << b;
    }
  }
}

TEST_F(Codepage, RoundTripsThroughQicsAndQmbcs) {
  const std::set<int> qicsLost = {0xA6, 0xA8, 0xAC, 0xAD, 0xAE, 0xAF, 0xB4, 0xB8, 0xBE, 0xD7, 0xDD, 0xFD};
  for (int b = 0xA0; b < 0x100; ++b) {
    std::string one(1, static_cast<char>(b));
    if (qicsLost.count(b) == 0) {
      EXPECT_EQ(Xlate(101, 100, Xlate(100, 101, one)), one) << std::hex << b;
    }
    // Through QMBCS every ANSI1 character of 0xA0-0xFF comes back.
    EXPECT_EQ(Xlate(1, 100, Xlate(100, 1, one)), one) << std::hex << b;
  }
  for (int b : {0x91, 0x92}) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Xlate(1, 100, Xlate(100, 1, one)), one);
  }
}

// Bytes QMBCS has no character for (TAB, CR, LF, 0x80...) come back as the
// substitution byte and leave the characters after them as they were; text
// written earlier with the block before the prefix reads as it always did.
TEST_F(Codepage, QmbcsRoundTripKeepsTheCharactersAfterAnUnmappedByte) {
  struct Case {
    std::string in, back;
  } cases[] = {
      {Bytes({0x80, 0x2B, 0x09, 0x2C}), Bytes({0x80, 0x2B, 0x80, 0x2C})},
      {Bytes({0x41, 0x0D, 0x0A, 0x3A, 0x3B}), Bytes({0x41, 0x80, 0x80, 0x3A, 0x3B})},
      {Bytes({0x09, 0x91, 0x09}), Bytes({0x80, 0x91, 0x80})},
  };
  for (const Case& c : cases) EXPECT_EQ(Xlate(1, 100, Xlate(100, 1, c.in)), c.back);
  EXPECT_EQ(Xlate(1, 100, Bytes({0xDB, 0x01, 0x41, 0xDB, 0x01})), Bytes({0x80, 0x41, 0x80}));
}

TEST_F(Codepage, QmbcsGroupPrefixes) {
  struct Case {
    uint16_t from;
    std::string in, out;
  } cases[] = {
      {1, Bytes({0x01, 0x2B}), Bytes({0x91})},
      {1, Bytes({0x01, 0x2C, 0x01, 0x3A, 0x01, 0x3B}), Bytes({0x92, 0xAD, 0xA0})},
      {1, Bytes({0x01, 0x41}), "A"},
      {1, Bytes({0x01, 0x05}), Bytes({0x80})},  // a control byte after the own prefix
      {1, Bytes({0x41, 0x02, 0x41, 0x42}), Bytes({0x41, 0xFE, 0x42})},
      {1, Bytes({0x41, 0x10, 0x41, 0x42, 0x43}), Bytes({0x41, 0xFE, 0x43})},
      {1, Bytes({0x41, 0x18, 0x41, 0x42}), Bytes({0x41, 0xFE, 0x42})},  // 0x18: two bytes
      {1, Bytes({0x41, 0x01}), "A"},                                    // own prefix last
      // sequences cut by the end of the text give one substitution byte
      {1, Bytes({0x41, 0x02}), Bytes({0x41, 0xFE})},
      {1, Bytes({0x41, 0x10, 0x41}), Bytes({0x41, 0xFE})},
      {1, Bytes({0x10}), Bytes({0xFE})},
      {2, Bytes({0x02, 0xE6, 0x01, 0x82, 0x41}), Bytes({0xB5, 0xFE, 0x41})},
      {2, Bytes({0x02, 0x41}), Bytes({0x80})},
      // other sources have no prefixes
      {850, Bytes({0x01, 0x2B}), Bytes({0x80, 0x2B})},
  };
  for (const Case& c : cases) EXPECT_EQ(Xlate(c.from, 100, c.in), c.out) << c.from;
}

TEST_F(Codepage, CutSequenceDoesNotReadPastTheText) {
  // The prefix sits right before the NUL; bytes after the NUL must not be used.
  const char text[] = {0x41, 0x10, 0x00, 0x41, 0x42, 0x43, 0x44, 0x00};
  char out[16];
  size_t count = 0;
  EXPECT_EQ(XlateString(Find(1, 100), text, out, sizeof out, &count), 1);
  EXPECT_EQ(std::string(out), Bytes({0x41, 0xFE}));
  EXPECT_EQ(count, 2u);
}

TEST_F(Codepage, DestinationTooSmall) {
  struct Case {
    uint16_t from, to;
    std::string in;
    size_t size;
    int result;
    size_t count;
    std::string out;
  } cases[] = {
      {100, 850, "ABCDEFGHIJ", 8, 0, 7, "ABCDEFG"},
      {100, 100, "ABCDEFGHIJ", 8, 0, 7, "ABCDEFG"},
      {0, 0, "ABCDEFGHIJ", 8, 0, 7, "ABCDEFG"},
      {100, 850, "ABCDEFG", 8, 1, 7, "ABCDEFG"},
      {100, 100, "ABCDEFG", 8, 1, 7, "ABCDEFG"},
      {100, 850, "AB", 1, 0, 0, ""},
      {100, 100, "AB", 1, 0, 0, ""},
      {100, 850, "", 1, 1, 0, ""},
      {100, 100, "", 1, 1, 0, ""},
      // a two-byte output that does not fit: count is source bytes before it
      {100, 1, Bytes({0x41, 0x42, 0x91}), 4, 0, 2, "AB"},
      {100, 1, Bytes({0x41, 0x42, 0x91}), 5, 1, 4, Bytes({0x41, 0x42, 0x01, 0x2B})},
      {100, 1, Bytes({0x91, 0x41, 0x92}), 5, 0, 2, Bytes({0x01, 0x2B, 0x41})},
      // a group-1 character after its prefix counts from the prefix
      {1, 100, Bytes({0x41, 0x01, 0x2B}), 2, 0, 1, "A"},
      {1, 100, Bytes({0x41, 0x02, 0x41}), 2, 0, 1, "A"},
      {1, 100, Bytes({0x41, 0x01, 0x2B, 0x42}), 3, 0, 3, Bytes({0x41, 0x91})},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.size + 4, '\x55');
    size_t count = 999;
    const XlateTable* t = Find(c.from, c.to);
    EXPECT_EQ(XlateString(t, c.in.c_str(), buf.data(), c.size, &count), c.result) << c.in << " " << c.size;
    EXPECT_EQ(count, c.count) << c.in << " " << c.size;
    EXPECT_EQ(std::string(buf.data()), c.out) << c.in << " " << c.size;
    EXPECT_EQ(buf[c.size], '\x55') << "wrote past the destination";
  }
}

// The system's own pages have no lead bytes, extra expansions or wide tables; a
// table built here shows the translation handles them.
TEST_F(Codepage, LeadBytesExtrasAndWideFlag) {
  static const uint8_t lead[] = {0x81, 0x82, 0xE0, 0xE0, 0};
  static const CodePageDesc dbcs = {900, lead, 1};
  static const CodePageDesc ansi = {100, lead + 4, 1};
  static uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b);
  table[0xA5] = 0;  // expanded
  table[0xA6] = 0;  // neither mapped nor expanded
  table[0xA7] = 0;  // an expansion of length 0
  static const uint8_t extras[] = {0xA5, 3, 'x', 'y', 'z', 0xA7, 0, 0, 0};
  XlateTable t = {"test", &dbcs, &ansi, 256, table, extras, 0};
  struct Case {
    uint16_t wide;
    std::string in, out;
  } cases[] = {
      {0, Bytes({0x41, 0x81, 0x42, 0x43}), Bytes({0x41, 0x81, 0x42, 0x43})},  // copied unchanged
      {1, Bytes({0x41, 0x81, 0x42, 0x43}), Bytes({0x41, 0xFE, 0x43})},        // replaced
      {1, Bytes({0xE0, 0x41, 0xE1}), Bytes({0xFE, 0xE1})},
      {0, Bytes({0x41, 0x82}), Bytes({0x41, 0xFE})},  // a lead byte cut by the end of the text
      {0, Bytes({0xA5, 0xA6, 0xA7}), Bytes({'x', 'y', 'z', 0xFE, 0xFE})},
      {0, Bytes({0x80, 0x7F}), Bytes({0x80, 0x7F})},  // 0x80 lies below the first range
  };
  for (const Case& c : cases) {
    t.wide = c.wide;
    char out[32];
    size_t count = 0;
    EXPECT_EQ(XlateString(&t, c.in.c_str(), out, sizeof out, &count), 1);
    EXPECT_EQ(std::string(out), c.out);
    EXPECT_EQ(count, c.out.size());
  }
  // A two-byte character copied unchanged needs room for both bytes.
  t.wide = 0;
  char out[4];
  size_t count = 0;
  EXPECT_EQ(XlateString(&t, Bytes({0x41, 0x42, 0x81, 0x42}).c_str(), out, sizeof out, &count), 0);
  EXPECT_EQ(std::string(out), "AB");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(XlateString(&t, Bytes({0x41, 0xA5}).c_str(), out, sizeof out, &count), 0);
  EXPECT_EQ(std::string(out), "A");
  EXPECT_EQ(count, 1u);
}

TEST_F(Codepage, BadArguments) {
  char out[4] = {'x', 'x', 'x', 'x'};
  size_t count = 5;
  EXPECT_EQ(XlateString(Find(100, 850), "AB", out, 0, &count), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(XlateString(nullptr, "AB", out, sizeof out, &count), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(XlateString(Find(100, 850), nullptr, out, sizeof out, &count), 1);
  EXPECT_EQ(count, 0u);
}

TEST_F(Codepage, ComposePairs) {
  struct Case {
    unsigned a, b;
    int result;
  } cases[] = {
      {'2', '1', 0xBD}, {'1', '2', 0xBD}, {'4', '1', 0xBC}, {'4', '3', 0xBE}, {'u', '/', 0xB5}, {'/', 'u', 0xB5},
      {'a', 'a', 0x40}, {'<', '=', -1},   {'=', '>', -1},   {'a', 'b', -1},   {'e', '\'', 0xE9}, {'\'', 'e', -1},
      {'e', '`', 0xE8}, {'U', '^', 0xDB}, {'y', '"', 0xFF}, {'N', '~', 0xD1}, {'A', '*', 0xC5}, {'c', ',', 0xE7},
      {'O', '/', 0xD8}, {'a', 'e', 0xE6}, {'s', 's', 0xDF}, {'+', '+', 0x23}, {'c', '|', 0xA2}, {'/', ' ', 0xA6},
      {' ', ' ', 0xB7}, {'^', '.', 0xB7}, {'^', '3', 0xB3}, {'p', '-', 0xFE}, {'!', 'p', 0xB6}, {'-', '-', 0x7E},
      {'y', '\'', 0xFD}, {'Y', '`', -1},  {'q', 'q', -1},   {0, 0, -1},       {0x161, '1', -1}, {'1', 0x132, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(XlateCompose(c.a, c.b), c.result) << char(c.a) << char(c.b);

  // Every pair with a zero result and no partner composes to nothing.
  int zeros = 0;
  const ComposeRec* t = XlateComposeTable();
  for (int i = 0; i < XLATE_COMPOSE_PAIRS; ++i) {
    if (t[i].result != 0) {
      EXPECT_EQ(XlateCompose(t[i].first, t[i].second), t[i].result);
      EXPECT_LE(t[i].result, 0xFF);
      continue;
    }
    ++zeros;
    int r = XlateCompose(t[i].first, t[i].second);
    std::string pair{char(t[i].first), char(t[i].second)};
    if (pair == "21" || pair == "41" || pair == "43" || pair == "u/") {
      EXPECT_NE(r, -1) << pair;
    } else {
      EXPECT_EQ(r, -1) << pair;
    }
  }
  EXPECT_EQ(zeros, 34);
  EXPECT_EQ(t[XLATE_COMPOSE_PAIRS].first, 0);
}

}  // namespace
