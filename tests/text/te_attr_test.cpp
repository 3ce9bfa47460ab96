// Text attributes: defaults, the text form with its escapes, parsing, checksums and
// interning with reference counts.
#include <cstring>

#include "tests/text/te_fixture.h"

namespace {

using AttrTest = TextFixture;

// The length comes from the return value, so the text needs no terminator. TeValuesWrite is given
// no buffer size, so this helper suits only values whose escaped form fits in 512 bytes.
std::string Written(const TeAttrValues* v, uint16_t i) {
  char buf[512];
  uint32_t n = TeValuesWrite(v, i, buf);
  return std::string(buf, n);
}

TEST_F(AttrTest, DefaultsWrittenWithShortKeys) {
  // Listed in the order of the attribute indexes, one entry each. A new attribute needs its
  // default added at the same place: a missing entry would be a null pointer and would break the
  // string addition below.
  const char* expected[TE_ATTR_COUNT] = {"Helvetica", "120", "0", "7",   "NO", "3",  "0",       "25", "25", "0",
                                         "0",         "0",   "",  "1",   "0",  "100", "462<0L|", "0",  "0",  "7"};
  In([&] {
    TeAttrValues* d = &engine->defaultRecord->values;
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
      std::string key = TeAttrDescribe(i).shortKey;
      EXPECT_EQ(Written(d, i), key + expected[i]) << i;
      // The computed length must agree with what is written, key and escapes included.
      EXPECT_EQ(TeValuesTextLength(d, i), key.size() + std::strlen(expected[i])) << i;
    }
  });
}

TEST_F(AttrTest, ParsingAssignments) {
  // Numbers wrap to the width of their field: 70000 - 65536 = 4464 and -5 reads back as 65531 in
  // 16 bits, 300 - 256 = 44 in 8 bits, and 99999999999 less 23 times 2 to the power 32 is
  // 1215752191. Leading spaces and a plus sign are skipped, and reading stops at the first
  // character that is not a digit. For hyphenation, "yes" in upper, lower or mixed case is YES,
  // while "1" and "yess" give NO.
  struct Case {
    const char* text;
    uint16_t index;
    const char* writtenBack;  // null: the record is untouched
  } cases[] = {
      {"fn=A<0B", TE_FONTNAME, "fn=A<0B"},
      {"FontName=x<1y<2z<3w<<v", TE_FONTNAME, "fn=x<1y<2z<3w<<v"},
      {"fn=abc<", TE_FONTNAME, "fn=abc"},  // a "<" at the end ends the string
      {"fn=a<xb", TE_FONTNAME, "fn=axb"},  // any other character after "<" stands for itself
      {"fn=", TE_FONTNAME, "fn="},
      {"hy=yes", TE_HYPHENATION, "hy=YES"},
      {"Hyphenation=YES", TE_HYPHENATION, "hy=YES"},
      {"hy=Yes", TE_HYPHENATION, "hy=YES"},
      {"hy=1", TE_HYPHENATION, "hy=NO"},
      {"hy=yess", TE_HYPHENATION, "hy=NO"},
      {"fs=-5", TE_FONTSIZE, "fs=65531"},
      {"FontSize=  +240pt", TE_FONTSIZE, "fs=240"},
      {"fs=", TE_FONTSIZE, "fs=0"},
      {"fs=70000", TE_FONTSIZE, "fs=4464"},
      {"qm=-1", TE_QUADMODE, "qm=-1"},
      {"fe=300", TE_FONTEMPHASIS, "fe=44"},
      {"fc=-1", TE_FONTCOLOR, "fc=-1"},
      {"ll=99999999999", TE_LINELEAD, "ll=1215752191"},
      {"FS=10", TE_ATTR_NONE, nullptr},  // keys are case-sensitive
      {"size=10", TE_ATTR_NONE, nullptr},
      {"f", TE_ATTR_NONE, nullptr},
      {"", TE_ATTR_NONE, nullptr},
  };
  In([&] {
    for (const Case& c : cases) {
      TeAttrValues v;
      TeValuesCopy(&engine->defaultRecord->values, &v);
      // The checksum is computed up front because a change to a value clears it. A sum that is
      // still the same after parsing therefore shows that no field was set.
      TeValuesChecksum(&v);
      uint32_t sumBefore = v.checksum;
      EXPECT_EQ(TeValuesParse(&v, c.text), c.index) << c.text;
      if (c.writtenBack != nullptr) {
        EXPECT_EQ(Written(&v, c.index), c.writtenBack) << c.text;
      } else {
        EXPECT_EQ(v.checksum, sumBefore) << "an unknown key leaves the record as it was";
        EXPECT_TRUE(TeValuesEqual(&v, &engine->defaultRecord->values));
      }
      TeValuesRelease(0, &v);
    }
  });
}

TEST_F(AttrTest, StringEscapesRoundTrip) {
  const char* values[] = {"A,B", "<", "a+b>c}d", "<<0", "plain", ""};
  In([&] {
    for (const char* s : values) {
      char esc[64], back[64];
      uint32_t n = TeEscapeString(s, esc);
      // TeEscapeString reports the length, and the terminator is added here because the way back
      // reads the text as a string.
      esc[n] = '\0';
      EXPECT_EQ(n, TeEscapedLength(s));
      TeUnescapeString(esc, back);
      EXPECT_STREQ(back, s) << esc;
    }
  });
}

TEST_F(AttrTest, OverlongValueAbandonsTheOperation) {
  std::string huge = "fn=" + std::string(70000, 'x');
  // The hook's counter is global and is cleared first, so that the count of 1 below belongs to
  // this operation.
  g_hookCalls = 0;
  uint16_t code = In([&] {
    TeAttrValues v{};
    TeValuesInitDefaults(&v);
    // The value is too long to store, so control leaves the whole operation from inside this call:
    // the next line is never run, the error hook is called once and In returns 6.
    TeValuesParse(&v, huge.c_str());
    ADD_FAILURE() << "not reached";
  });
  EXPECT_EQ(code, 6);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(g_hookLast, TE_ERR_NOMEMORY);
  // A long value that fits is stored and formatted whole.
  std::string big = "bu=" + std::string(3000, ',');
  In([&] {
    TeAttrValues v{};
    TeValuesInitDefaults(&v);
    EXPECT_EQ(TeValuesParse(&v, big.c_str()), TE_BULLETSTRING);
    // Three characters for the key "bu=" and two for each of the 3000 commas, since a comma is
    // written as an escape.
    EXPECT_EQ(TeValuesTextLength(&v, TE_BULLETSTRING), 3u + 6000u);
    TeValuesRelease(0, &v);
  });
}

TEST_F(AttrTest, ChecksumAndEquality) {
  In([&] {
    TeAttrValues zero{};
    // A checksum of 0 marks one that is not computed, as after a change, so a real sum of 0 has to
    // be stored as something else.
    EXPECT_EQ(TeValuesChecksum(&zero), 1u) << "a sum of 0 is stored as 1";
    TeAttrValues a, b;
    TeValuesCopy(&engine->defaultRecord->values, &a);
    TeValuesCopy(&engine->defaultRecord->values, &b);
    EXPECT_TRUE(TeValuesEqual(&a, &b));
    TeValuesSet(&b, TE_HYPHENATION, nullptr);
    uint16_t one = 1;
    TeValuesSet(&b, TE_HYPHENATION, &one);
    EXPECT_EQ(b.checksum, 0u) << "a change clears the cached checksum";
    EXPECT_FALSE(TeValuesEqual(&a, &b));
    EXPECT_TRUE(TeValuesEqualAt(&a, &b, TE_FONTNAME));
    TeValuesSet(&a, TE_BULLETSTRING, "");
    // Readers of a string field must take a null pointer as the empty string.
    EXPECT_EQ(a.bulletString, nullptr) << "an empty string is never stored";
    TeValuesRelease(0, &a);
    TeValuesRelease(0, &b);
  });
}

TEST_F(AttrTest, InterningSharesRecordsAndCounts) {
  In([&] {
    TeAttrValues v;
    TeValuesCopy(&engine->defaultRecord->values, &v);
    uint16_t size = 333;
    TeValuesSet(&v, TE_FONTSIZE, &size);
    // Each call to TeAttrIntern adds one reference, even when it finds an existing record, and so
    // each needs its own release.
    TeAttrRecord* r1 = TeAttrIntern(&v);
    TeAttrRecord* r2 = TeAttrIntern(&v);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(r1->refCount, 2);
    TeAttrValues d;
    TeValuesCopy(&engine->defaultRecord->values, &d);
    uint16_t before = engine->defaultRecord->refCount;
    EXPECT_EQ(TeAttrIntern(&d), engine->defaultRecord) << "equal to the default: the default record";
    EXPECT_EQ(engine->defaultRecord->refCount, before + 1);
    // Gives back the reference just taken, so the default record ends with the count it had
    // before.
    TeAttrRelease(engine->defaultRecord);
    TeAttrRelease(r1);
    TeAttrRelease(r2);
    // The last release frees it: a new intern makes a new record with count 1.
    TeAttrRecord* r3 = TeAttrIntern(&v);
    EXPECT_EQ(r3->refCount, 1);
    TeAttrRelease(r3);
    // Interning does not take over the caller's values: v could still be interned after its first
    // record was freed, and it is released here separately.
    TeValuesRelease(0, &v);
    TeValuesRelease(0, &d);
  });
}

TEST_F(AttrTest, StoryUsesHoldReferences) {
  In([&] {
    TeAttrValues v;
    TeValuesCopy(&engine->defaultRecord->values, &v);
    int32_t color = 3;
    TeValuesSet(&v, TE_FONTCOLOR, &color);
    TeAttrRecord* r = TeAttrIntern(&v);
    // The first use takes one reference on behalf of all uses, and the second only raises the
    // count kept for the uses. The reference count therefore goes from 1 to 2 and stays there
    // until the last use is removed.
    TeAttrUseAdd(r);
    TeAttrUseAdd(r);
    EXPECT_EQ(r->refCount, 2) << "one for the interning, one for the use record";
    TeAttrUseRemove(r);
    EXPECT_EQ(r->refCount, 2);
    TeAttrUseRemove(r);
    EXPECT_EQ(r->refCount, 1);
    TeAttrUseRemove(r);  // no use left: nothing happens
    EXPECT_EQ(r->refCount, 1);
    TeAttrRelease(r);
    TeValuesRelease(0, &v);
  });
}

TEST_F(AttrTest, EngineDefaultsThroughTheInterface) {
  TeAttrSet set{};
  TeEngineGetDefaultAttributes(engine, &set);
  for (const TeAttrSetEntry& e : set.entries) EXPECT_EQ(e.state, TE_STATE_STYLE);
  // Values come back as untyped pointers, so the caller must know each attribute's type: text for
  // the font name, 16 bits for the size, 32 bits for the line lead.
  EXPECT_STREQ(static_cast<const char*>(set.entries[TE_FONTNAME].value), "Helvetica");
  EXPECT_EQ(*static_cast<const uint16_t*>(set.entries[TE_FONTSIZE].value), 120);
  TeAttrSet change{};
  uint16_t size = 180;
  // The entry holds a pointer to size, so the variable must live until the set has been applied.
  // Entries not filled in here have state 0 and change nothing.
  change.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  change.entries[TE_FONTNAME] = {nullptr, TE_STATE_RESET};
  change.entries[TE_LINELEAD] = {nullptr, 9};  // other states change nothing
  TeEngineSetDefaultAttributes(engine, &change);
  TeEngineGetDefaultAttributes(engine, &set);
  EXPECT_EQ(*static_cast<const uint16_t*>(set.entries[TE_FONTSIZE].value), 180);
  EXPECT_EQ(set.entries[TE_FONTNAME].value, nullptr) << "reset to empty";
  EXPECT_EQ(*static_cast<const int32_t*>(set.entries[TE_LINELEAD].value), 100);
  EXPECT_EQ(TeQuadAlignClass(3), 2);
  EXPECT_EQ(TeQuadNotJustified(3), 0);
  EXPECT_EQ(TeQuadAlignClass(77), 1) << "out of range reads as left";
  EXPECT_EQ(TeQuadNotJustified(-4), 1);
}

}  // namespace
