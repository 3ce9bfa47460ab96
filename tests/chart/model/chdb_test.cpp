// The chart database: new-element values by type and default, growth past the
// block, trimming, cell blocks, copies, the default schema, random operations
// against a plain model, and allocation failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chart/model/chdb.h"
#include "chart_fixture.h"

namespace {

// Tests the typed, growable sets that store a chart's data, at the level below classes and items:
// a set is found by id and an element by index. Puts grow a set and fill the gap with its default,
// reads outside it give that default without changing it, and putting a missing value or an empty
// text trims the tail. Cell sets are also split into blocks, while copies and the default schema
// are built from the same operations. A random run at the end holds the rules for the plain types
// against a simple model. The fixture gives each test an empty, locked database.
class ChDbTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    // A null heap makes the database create one of its own; passing a heap makes it a guest there,
    // as the heap test below shows.
    ASSERT_EQ(ChDbCreate(0, &db, nullptr), 1);
    ChDbLock(db);
  }
  void TearDown() override {
    ChDbDestroy(db);
    ChartTest::TearDown();
  }
  ChartDatabase* db = nullptr;
};

TEST_F(ChDbTest, NewElementsTakeTheValueOfTheirTypeAndDefault) {
  // A bit turns any nonzero default into 1, and a byte keeps the low half, so 0x1234 becomes 0x34.
  // CHDB_NONE means no default was chosen: ints then start at -32768, doubles at CH_MISSING, bits
  // at 1 and bytes at 0.
  struct Case {
    uint16_t type;
    int16_t def;
    int intValue;       // types 1-3
    double realValue;   // type 4
  } cases[] = {
      {CHDB_BIT, CHDB_NONE, 1, 0}, {CHDB_BIT, 0, 0, 0},        {CHDB_BIT, 5, 1, 0},
      {CHDB_BYTE, CHDB_NONE, 0, 0}, {CHDB_BYTE, 0x1234, 0x34, 0}, {CHDB_INT, CHDB_NONE, -32768, 0},
      {CHDB_INT, 7, 7, 0},         {CHDB_DOUBLE, CHDB_NONE, 0, CH_MISSING}, {CHDB_DOUBLE, 3, 0, 3.0},
  };
  uint16_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " default " << c.def);
    ASSERT_EQ(ChDbAddSet(db, id, c.type, 3, c.def), 1);
    EXPECT_EQ(ChDbSetLength(db, id), 3);
    // Each set has three elements, so 0 and 2 are stored while 5 and 4000 lie outside. Both must
    // read alike, so a caller needn't check the length first.
    for (int index : {0, 2, 5, 4000}) {  // stored elements and elements past the length
      if (c.type == CHDB_DOUBLE) {
        double v = 0;
        EXPECT_EQ(*ChDbGetDouble(db, id, index, &v), c.realValue);
      } else {
        EXPECT_EQ(ChDbGetInt(db, id, index), c.intValue);
      }
    }
    EXPECT_EQ(ChDbSetLength(db, id), 3) << "reads never change a set";
    ++id;
  }
}

TEST_F(ChDbTest, PutsGrowTheSetPastItsBlockAndKeepTheElementsBefore) {
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_INT, 2, 9), 1);
  ASSERT_EQ(ChDbPutInt(db, 1, 0, -5), 1);
  // Writing index 999 takes the set from 2 to 1000 elements. The gap is filled with the default 9,
  // and at two bytes an int the block becomes 2000 bytes.
  ASSERT_EQ(ChDbPutInt(db, 1, 999, 12), 1);
  EXPECT_EQ(ChDbSetLength(db, 1), 1000);
  EXPECT_EQ(ChDbGetInt(db, 1, 0), -5);
  EXPECT_EQ(ChDbGetInt(db, 1, 1), 9);
  EXPECT_EQ(ChDbGetInt(db, 1, 500), 9);
  EXPECT_EQ(ChDbGetInt(db, 1, 999), 12);
  EXPECT_EQ(ChDbFindSet(db, 1)->byteSize, 2000);

  ASSERT_EQ(ChDbAddSet(db, 2, CHDB_BIT, 0, CHDB_NONE), 1);
  ASSERT_EQ(ChDbPutInt(db, 2, 20, 0), 1);
  EXPECT_EQ(ChDbSetLength(db, 2), 21);
  // Bits are packed eight to a byte, so 21 of them need three bytes.
  EXPECT_EQ(ChDbFindSet(db, 2)->byteSize, 3);
  // The set began empty, so these bits were all made by the growth and hold 1, the starting value
  // of a bit without a default.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ChDbGetInt(db, 2, i), 1) << i;
  EXPECT_EQ(ChDbGetInt(db, 2, 20), 0);

  ASSERT_EQ(ChDbAddSet(db, 3, CHDB_BYTE, 0, 0), 1);
  EXPECT_EQ(ChDbPutInt(db, 3, 3, 0x1FF), 1);
  EXPECT_EQ(ChDbGetInt(db, 3, 3), 0xFF) << "a byte keeps the low byte";
}

TEST_F(ChDbTest, TrailingMissingValuesAndEmptyTextsTrimTheSet) {
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_DOUBLE, 0, CHDB_NONE), 1);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ChDbPutDouble(db, 1, i, i + 0.5), 1);
  ASSERT_EQ(ChDbPutDouble(db, 1, 2, CH_MISSING), 1);
  EXPECT_EQ(ChDbSetLength(db, 1), 5) << "a missing value in the middle keeps the length";
  ASSERT_EQ(ChDbPutDouble(db, 1, 4, CH_MISSING), 1);
  EXPECT_EQ(ChDbSetLength(db, 1), 4);
  ASSERT_EQ(ChDbPutDouble(db, 1, 3, CH_MISSING), 1);
  // Clearing element 3 also uncovers element 2, cleared earlier, so the trim runs past both and
  // stops after element 1.
  EXPECT_EQ(ChDbSetLength(db, 1), 2) << "trimmed to the last real value";
  double v;
  EXPECT_EQ(*ChDbGetDouble(db, 1, 5, &v), CH_MISSING);

  ASSERT_EQ(ChDbAddSet(db, 2, CHDB_STRING, 0, 0), 1);
  ASSERT_EQ(ChDbPutString(db, 2, 1, "one"), 1);
  ASSERT_EQ(ChDbPutString(db, 2, 3, "three"), 1);
  EXPECT_EQ(ChDbGetString(db, 2, 0), nullptr);
  EXPECT_EQ(ChDbGetString(db, 2, 2), nullptr);
  ASSERT_EQ(ChDbPutString(db, 2, 1, ""), 1);
  // Element 1 is now empty, but "three" at element 3 still holds the length at 4. Once that goes
  // too, nothing is left to stop the trim.
  EXPECT_EQ(ChDbSetLength(db, 2), 4);
  ASSERT_EQ(ChDbPutString(db, 2, 3, nullptr), 1);
  EXPECT_EQ(ChDbSetLength(db, 2), 0) << "every element empty";
  const double values[] = {1, CH_MISSING, CH_MISSING};
  // The last two arguments are the first and last index, both included, so three values are
  // written and the two missing ones trimmed off.
  ASSERT_EQ(ChDbPutDoubles(db, 1, values, 0, 2), 1);
  EXPECT_EQ(ChDbSetLength(db, 1), 1) << "a range put trims too";
}

TEST_F(ChDbTest, TextsAreCopiedIntoTheDatabaseAndCutToTheCallersBuffer) {
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_STRING, 0, 0), 1);
  char text[] = "Quarterly revenue";
  ASSERT_EQ(ChDbPutString(db, 1, 0, text), 1);
  // Changing the caller's array after the put would show through if only its address had been
  // kept.
  text[0] = 'X';
  EXPECT_STREQ(ChDbGetString(db, 1, 0), "Quarterly revenue");
  char small[8];
  EXPECT_EQ(ChDbCopyString(db, 1, 0, small, sizeof small), 1);
  // Eight bytes leave room for seven characters and the closing zero.
  EXPECT_STREQ(small, "Quarter");
  EXPECT_EQ(ChDbCopyString(db, 1, 5, small, sizeof small), 0);
  // A failed copy still empties the buffer, so the earlier "Quarter" doesn't linger.
  EXPECT_STREQ(small, "");
  ASSERT_EQ(ChDbPutString(db, 1, 2, "ab"), 1);
  EXPECT_EQ(ChDbMaxTextLen(db, 1), 17);
  // Adds up the texts from the first to the last index: 17 for the long one and 2 for "ab". An end
  // past the set, like 99, does no harm.
  EXPECT_EQ(ChDbTextLength(db, 1, 0, 99), 19);
  EXPECT_EQ(ChDbTextLength(db, 1, 1, 2), 2);
  char a[8], b[8], c[8];
  char* out[] = {a, b, c};
  // Reads elements 1 to 3 into three buffers of eight bytes. Element 1 was never set and element 3
  // lies past the end; both come back as empty texts.
  ASSERT_EQ(ChDbGetStrings(db, 1, out, 8, 1, 3), 1);
  EXPECT_STREQ(a, "");
  EXPECT_STREQ(b, "ab");
  EXPECT_STREQ(c, "");
  const char* in[] = {"x", "", "zz"};
  ASSERT_EQ(ChDbPutStrings(db, 1, in, 0, 2), 1);
  EXPECT_STREQ(ChDbGetString(db, 1, 0), "x");
  EXPECT_EQ(ChDbGetString(db, 1, 1), nullptr);
  EXPECT_EQ(ChDbSetLength(db, 1), 3);
}

TEST_F(ChDbTest, CellSetsSplitIntoBlocksOf7000WithALinkCell) {
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_CELL, 7000, 0), 1);
  const ChartSet* set = ChDbFindSet(db, 1);
  // A cell takes 9 bytes, and 7000 of them still fit in the first block, so no second one exists
  // yet.
  EXPECT_EQ(set->byteSize, 7000 * 9);
  EXPECT_EQ(ChDbRawCellTag(set, 1, 0, nullptr), -1) << "one block";
  ASSERT_EQ(ChDbPutCellString(db, 1, 6999, "last of the first"), 1);
  ASSERT_EQ(ChDbPutCellDouble(db, 1, 7000, 2.5), 1);
  EXPECT_EQ(ChDbSetLength(db, 1), 7001);
  const void* next = nullptr;
  // The first block gets one cell more than its 7000 data cells, and that extra cell leads to the
  // next block. Code that walks raw cells must not take it for data: index 7000 of the set is cell
  // 0 of block 1.
  EXPECT_EQ(ChDbRawCellTag(set, 0, 7000, &next), CHCELL_LINK) << "the link cell follows cell 6999";
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(ChDbRawCellTag(set, 1, 0, nullptr), CHCELL_DOUBLE);
  // Once a set has several blocks, byteSize describes the last one only. Here that is one cell of
  // 9 bytes, no longer the 63000 bytes seen above.
  EXPECT_EQ(set->byteSize, 9) << "the last block holds one cell";
  char text[32];
  EXPECT_STREQ(ChDbGetCellText(db, 1, 6999, text, sizeof text), "last of the first");
  double v;
  EXPECT_EQ(*ChDbGetCellDouble(db, 1, 7000, &v), 2.5);
  EXPECT_EQ(*ChDbGetCellDouble(db, 1, 5, &v), CH_MISSING) << "an empty cell";
  ASSERT_EQ(ChDbPutCellString(db, 1, 5, "12.5"), 1);
  // Cells convert on reading: a text that spells a number can be read as a double, and the int put
  // next can be read as text.
  EXPECT_EQ(*ChDbGetCellDouble(db, 1, 5, &v), 12.5);
  ASSERT_EQ(ChDbPutCellInt(db, 1, 5, -42), 1);
  EXPECT_STREQ(ChDbGetCellText(db, 1, 5, text, sizeof text), "-42");
  // The longest text is still the 17 characters in cell 6999; "-42" in cell 5 is shorter.
  EXPECT_EQ(ChDbMaxTextLen(db, 1), 17);
  ASSERT_EQ(ChDbResizeSet(db, 1, 10), 1);
  // Shrinking to 10 cells drops the second block, and cell 6999 no longer exists, although it was
  // in the first.
  EXPECT_EQ(ChDbRawCellTag(set, 1, 0, nullptr), -1);
  EXPECT_EQ(ChDbGetCell(db, 1, 6999, nullptr), 0);
  EXPECT_EQ(ChDbPutCellInt(db, 2, 0, 1), 0) << "no such set";
  ASSERT_EQ(ChDbAddSet(db, 2, CHDB_INT, 0, 0), 1);
  EXPECT_EQ(ChDbPutCellInt(db, 2, 0, 1), 0) << "not a cell set";
}

TEST_F(ChDbTest, DatabaseHeapsAreNumberedInCreationOrder) {
  // The number is read before anything is created, so the two databases must take n and n + 1.
  const int n = ChDbNextHeapNumber();
  ChartDatabase* a = nullptr;
  ChartDatabase* b = nullptr;
  ASSERT_EQ(ChDbCreate(0, &a, nullptr), 1);
  ASSERT_EQ(ChDbCreate(0, &b, nullptr), 1);
  char name[MM_NAME_SIZE];
  std::vector<std::string> names;
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h; h = MMHeapNext(h, name)) names.emplace_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Database #" + std::to_string(n)), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Database #" + std::to_string(n + 1)), names.end());
  MMHeapEntry e{};
  MMHeapGetStats(a->heap, &e);
  EXPECT_GE(e.totalBytes, 6000u) << "size 0 asks for 6000 bytes";
  ChDbDestroy(a);
  ChDbDestroy(b);
  // A database inside the caller's heap frees its sets one by one and leaves the heap.
  const std::string before = Census();
  ChartDatabase* shared = nullptr;
  ASSERT_EQ(ChDbCreate(0, &shared, heap), 1);
  EXPECT_EQ(shared->sharesHeap, 1);
  ASSERT_EQ(ChDbAddSet(shared, 1, CHDB_STRING, 0, 0), 1);
  ASSERT_EQ(ChDbPutString(shared, 1, 4, "kept"), 1);
  ASSERT_EQ(ChDbAddSet(shared, 2, CHDB_CELL, 3, 0), 1);
  ASSERT_EQ(ChDbPutCellString(shared, 2, 1, "cell"), 1);
  ChDbDestroy(shared);
  EXPECT_EQ(Census(), before);
}

TEST_F(ChDbTest, CopiesTakeTypeLengthDefaultAndData) {
  ChartDatabase* target = nullptr;
  ASSERT_EQ(ChDbCreate(0, &target, nullptr), 1);
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_DOUBLE, 0, CHDB_NONE), 1);
  ASSERT_EQ(ChDbPutDouble(db, 1, 2, 7.25), 1);
  ASSERT_EQ(ChDbAddSet(db, 2, CHDB_STRING, 0, 0), 1);
  ASSERT_EQ(ChDbPutString(db, 2, 1, "label"), 1);
  ASSERT_EQ(ChDbAddSet(db, 3, CHDB_BIT, 0, 1), 1);  // empty: copied without data
  ASSERT_EQ(ChDbAddSet(target, 1, CHDB_INT, 4, 3), 1);  // another type: replaced
  ASSERT_EQ(ChDbAddSet(target, 2, CHDB_STRING, 0, 9), 1);
  ASSERT_EQ(ChDbPutString(target, 2, 3, "old"), 1);
  // The target starts with one set of another type, one of the same type with other content, and
  // none with id 3, so one call covers replacing, overwriting and adding.
  ASSERT_EQ(ChDbCopyAll(db, target), 1);
  EXPECT_EQ(ChDbSetType(target, 1), CHDB_DOUBLE);
  EXPECT_EQ(ChDbSetLength(target, 1), 3);
  double v;
  EXPECT_EQ(*ChDbGetDouble(target, 1, 2, &v), 7.25);
  EXPECT_EQ(*ChDbGetDouble(target, 1, 0, &v), CH_MISSING);
  EXPECT_EQ(ChDbFindSet(target, 2)->def, 0) << "an existing set takes the source's default";
  // The old text at element 3 had made this set four long. It takes the source's length of 2, so
  // nothing of the old content is left behind.
  EXPECT_EQ(ChDbSetLength(target, 2), 2);
  EXPECT_STREQ(ChDbGetString(target, 2, 1), "label");
  EXPECT_NE(ChDbGetString(target, 2, 1), ChDbGetString(db, 2, 1)) << "a copy of its own";
  EXPECT_EQ(ChDbSetLength(target, 3), 0);
  EXPECT_EQ(ChDbFindSet(target, 3)->def, 1);
  EXPECT_EQ(ChDbCopySet(db, 99, target, 99), 0) << "no source set";
  ChDbDestroy(target);
}

TEST_F(ChDbTest, TheDefaultSchemaHoldsEverySetWithItsStartingValues) {
  ASSERT_EQ(ChCreateDefaultSchema(db), 1);
  int count = 0;
  ChartSetDesc d{};
  for (ChartSet* s = ChDbFirstSet(db, &d); s; s = ChDbNextSet(s, &d)) {
    ++count;
    // The descriptor gives a block size only for the types up to double. Text and cell sets report
    // -1.
    EXPECT_EQ(d.byteSize, d.type <= CHDB_DOUBLE ? static_cast<int32_t>(ChDbBlockBytes(d.type, d.length)) : -1);
  }
  // The three parts add up to 158 sets.
  EXPECT_EQ(count, 57 + 37 + 64);
  struct Case {
    int cls, offset;
    uint16_t type;
    int length;
    int16_t def;
    std::vector<int> probes;  // element, value pairs
  } cases[] = {
      {0, 1, CHDB_DOUBLE, 0, CHDB_NONE, {}},
      {0, 61, CHDB_DOUBLE, 0, CHDB_NONE, {}},
      {0, 122, CHDB_STRING, 0, 0, {}},
      {1, 101, CHDB_STRING, 0, 0, {}},
      {1, 90, CHDB_BYTE, 37, CHDB_NONE, {0, 255, 28, 5, 31, 255, 36, 255}},
      {2, 71, CHDB_INT, 17, CHDB_NONE, {1, 3, 10, -1, 16, 1}},
      {2, 88, CHDB_BIT, 8, CHDB_NONE, {0, 1, 1, 0}},
      {6, 90, CHDB_INT, 20, CHDB_NONE, {10, 1626, 13, -32768, 14, 27708, 18, 4111}},
      {9, 88, CHDB_BIT, 16, CHDB_NONE, {7, 1, 8, 0}},
      {8, 88, CHDB_BIT, 32, CHDB_NONE, {8, 1, 13, 0, 14, 1, 15, 0, 31, 0}},
      {8, 80, CHDB_INT, 13, CHDB_NONE, {0, -1, 12, 15}},
      {0, 80, CHDB_INT, 151, CHDB_NONE, {0, 0, 1, 9, 9, 5, 109, 5, 115, 0, 116, 8, 117, 15, 120, 0, 150, 15}},
      {0, 84, CHDB_INT, 151, CHDB_NONE, {3, 11}},
      {0, 66, CHDB_BYTE, 91, CHDB_NONE, {90, 16}},
      {0, 68, CHDB_BYTE, 61, CHDB_NONE, {60, 7}},
      {0, 88, CHDB_BIT, 34, 1, {26, 1, 27, 0, 31, 0, 33, 0}},
      {0, 89, CHDB_INT, 25, 0, {0, 75, 6, 30, 12, 100, 20, 75}},
      {0, 90, CHDB_INT, 215, 0, {0, -1, 1, 2, 4, 1, 7, 2, 31, 5, 61, 0, 121, -32768, 210, -32768, 211, 0}},
      {0, 70, CHDB_BIT, 128, 0, {63, 0, 64, 1, 127, 1}},
      {4, 88, CHDB_BIT, 3, 1, {0, 1, 1, 0}},
      {7, 71, CHDB_INT, 29, CHDB_NONE, {12, 0, 13, 3, 16, 3, 17, 0}},
      {0, 71, CHDB_INT, 211, CHDB_NONE, {0, 0, 30, 1, 91, 3, 150, 0, 151, 1, 181, 0, 182, 1, 210, 1}},
      {0, 255, CHDB_INT, 10, 202, {0, 145, 4, 550, 9, 0, 10, 202}},
  };
  for (const Case& c : cases) {
    // The rows name sets by class and offset, as the attribute code does, and the id is built from
    // the two.
    const uint16_t id = ChSetId(c.cls, c.offset);
    SCOPED_TRACE(testing::Message() << c.cls << ":" << c.offset);
    const ChartSet* s = ChDbFindSet(db, id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, c.type);
    EXPECT_EQ(s->length, c.length);
    EXPECT_EQ(s->def, c.def);
    for (size_t k = 0; k + 1 < c.probes.size(); k += 2) {
      // Font face elements hold an atom, whose number isn't fixed in advance, so they are left to
      // the check after this loop.
      if (ChDbFindSet(db, id)->type == CHDB_INT && ChIsFontAttr(id, c.probes[k])) continue;
      EXPECT_EQ(ChDbGetInt(db, id, c.probes[k]), c.probes[k + 1]) << "element " << c.probes[k];
    }
  }
  // The 48 face elements hold the atom of the default face.
  const uint16_t atom = AtomAdd("Helvetica");
  int faces = 0;
  for (int k = 0; k < ChFontAttrCount(); ++k) {
    uint16_t id;
    int element;
    ChFontAttrAt(k, &id, &element);
    EXPECT_EQ(ChDbGetInt(db, id, element), atom) << id << " " << element;
    // The list of face elements and the test for a single element are separate functions, so each
    // listed element is put to the other. The two negative checks below show that neighbours in
    // the same set are refused.
    faces += ChIsFontAttr(id, element);
  }
  EXPECT_EQ(faces, 48);
  EXPECT_EQ(ChIsFontAttr(ChSetId(0, 71), 30), 0);
  EXPECT_EQ(ChIsFontAttr(ChSetId(0, 71), 57), 0);
  EXPECT_GT(ChDbByteSize(db), 158u * 18u);
}

TEST_F(ChDbTest, BadAddressesReadDefaultsAndPutsFailWithoutChange) {
  ASSERT_EQ(ChDbAddSet(db, 1, CHDB_INT, 2, 4), 1);
  ASSERT_EQ(ChDbAddSet(db, 2, CHDB_DOUBLE, 1, 0), 1);
  EXPECT_EQ(ChDbAddSet(db, 1, CHDB_BYTE, 0, 0), 0) << "the id is taken";
  EXPECT_EQ(ChDbAddSet(db, 9, 7, 0, 0), 0) << "no such type";
  double v = 5;
  // The wrong type gives 0.0 and not the set's default of 4, and the 5 already in v doesn't come
  // through.
  EXPECT_EQ(*ChDbGetDouble(db, 1, 0, &v), 0.0) << "not a double set";
  EXPECT_EQ(*ChDbGetDouble(db, 77, 0, &v), 0.0) << "no set";
  EXPECT_EQ(ChDbGetInt(db, 2, 0), 0);
  // A negative index is read like one past the end and gives the default. The same index fails for
  // a put.
  EXPECT_EQ(ChDbGetInt(db, 1, -1), 4);
  EXPECT_EQ(ChDbPutInt(db, 1, -1, 3), 0);
  // Lengths are 16-bit numbers, so index 70000 can't be reached by growing. The double put below
  // fails much sooner, because 9001 doubles of eight bytes would need 72008 bytes.
  EXPECT_EQ(ChDbPutInt(db, 1, 70000, 3), 0);
  EXPECT_EQ(ChDbPutDouble(db, 2, 9000, 1.0), 0) << "past what one block can hold";
  EXPECT_EQ(ChDbPutDouble(db, 1, 0, 1.0), 0);
  EXPECT_EQ(ChDbPutString(db, 1, 0, "x"), 0);
  EXPECT_EQ(ChDbPutInt(db, 77, 0, 1), 0);
  // None of the failed puts may have grown a set on the way to failing.
  EXPECT_EQ(ChDbSetLength(db, 1), 2);
  EXPECT_EQ(ChDbSetLength(db, 2), 1);
  EXPECT_EQ(ChDbSetLength(db, 77), -1);
  EXPECT_EQ(ChDbSetType(db, 77), 0);
  EXPECT_EQ(ChDbRemoveSet(db, 77), 0);
  EXPECT_EQ(ChDbMaxTextLen(db, 1), -1);
  EXPECT_EQ(ChDbTextLength(db, 1, 0, 1), -1);
  EXPECT_EQ(ChDbRemoveSet(db, 1), 1);
  EXPECT_EQ(ChDbHasSet(db, 1), 0);
}

// Random operations on a few sets of every type against a plain model; after
// each step every set's length, block size and values agree and the heap is sound.
TEST_F(ChDbTest, RandomOperationsKeepTheInvariants) {
  // Holds what a set should contain in the plainest form. Numbers of every type are kept as
  // doubles, which represent the ints used here exactly; only one of the two vectors is in use,
  // depending on the type.
  struct Model {
    uint16_t type;
    int16_t def;
    std::vector<double> values;       // types 1-4
    std::vector<std::string> texts;   // type 5 ("" = empty)
  };
  std::map<uint16_t, Model> model;
  // A fixed seed makes each run take the same steps, so a failure reported with its step number
  // can be repeated.
  std::mt19937 rng(45);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // States the starting values a second time, apart from the database code. Text sets never come
  // here, since their new elements are simply empty.
  auto newValue = [](const Model& m) -> double {
    switch (m.type) {
      case CHDB_BIT: return m.def != 0 ? 1 : 0;
      case CHDB_BYTE: return m.def & 0xFF;
      case CHDB_INT: return m.def;
      default: return m.def == CHDB_NONE ? CH_MISSING : m.def;
    }
  };
  // Only doubles and texts have a value that counts as nothing, so the other types never shrink
  // through a put.
  auto trim = [](Model& m) {
    if (m.type == CHDB_DOUBLE)
      while (!m.values.empty() && m.values.back() == CH_MISSING) m.values.pop_back();
    if (m.type == CHDB_STRING)
      while (!m.texts.empty() && m.texts.back().empty()) m.texts.pop_back();
  };
  for (int step = 0; step < 3000; ++step) {
    // With only eight ids, the steps keep coming back to the same sets, so removals, resizes and
    // puts meet in many orders.
    const uint16_t id = static_cast<uint16_t>(1 + pick(8));
    auto it = model.find(id);
    // For an existing set, one step in ten removes it, one resizes it and the rest put a value. An
    // id without a set is always added, whatever was drawn.
    const int op = pick(10);
    if (it == model.end()) {
      Model m;
      m.type = static_cast<uint16_t>(1 + pick(5));
      // About a third of the sets have no default; the others get one from -5 to 14, so a default
      // of 0 and negative ones occur too.
      m.def = static_cast<int16_t>(pick(3) == 0 ? CHDB_NONE : pick(20) - 5);
      const int length = pick(40);
      ASSERT_EQ(ChDbAddSet(db, id, m.type, static_cast<uint16_t>(length), m.def), 1);
      if (m.type == CHDB_STRING)
        m.texts.assign(static_cast<size_t>(length), "");
      else
        m.values.assign(static_cast<size_t>(length), newValue(m));
      model[id] = m;
    } else if (op == 0) {
      ASSERT_EQ(ChDbRemoveSet(db, id), 1);
      model.erase(it);
    } else if (op == 1) {
      Model& m = it->second;
      const int n = pick(60);
      // Neither adding nor resizing trims. A text set resized to 10 stays 10 long even if all its
      // texts are empty, and the model follows that by not calling trim here.
      ASSERT_EQ(ChDbResizeSet(db, id, static_cast<uint16_t>(n)), 1);
      if (m.type == CHDB_STRING)
        m.texts.resize(static_cast<size_t>(n));
      else
        m.values.resize(static_cast<size_t>(n), newValue(m));
    } else {
      Model& m = it->second;
      const int index = pick(80);
      if (m.type == CHDB_STRING) {
        const std::string t = pick(3) == 0 ? "" : std::string(static_cast<size_t>(1 + pick(12)), static_cast<char>('a' + pick(26)));
        ASSERT_EQ(ChDbPutString(db, id, index, t.c_str()), 1);
        if (index >= static_cast<int>(m.texts.size())) m.texts.resize(static_cast<size_t>(index + 1));
        m.texts[static_cast<size_t>(index)] = t;
        // Trimming follows only from putting an empty text. In a set of ten empty texts, putting
        // "a" at 3 keeps the length at 10; putting "" there afterwards takes it to 0.
        if (t.empty()) trim(m);
      } else if (m.type == CHDB_DOUBLE) {
        // Eighths are exact in binary, so the values can be compared for equality later.
        const double v = pick(4) == 0 ? CH_MISSING : pick(1000) / 8.0;
        ASSERT_EQ(ChDbPutDouble(db, id, index, v), 1);
        // The gap is filled with starting values before the new one is stored. For a set without a
        // default those are missing values, which a later trim may remove.
        if (index >= static_cast<int>(m.values.size())) m.values.resize(static_cast<size_t>(index + 1), newValue(m));
        m.values[static_cast<size_t>(index)] = v;
        if (v == CH_MISSING) trim(m);
      } else {
        // The range from -300 to 299 goes past a byte on both sides. The model then reduces it as
        // the set should: -300 is kept as 212 in a byte and as 1 in a bit.
        int v = pick(600) - 300;
        ASSERT_EQ(ChDbPutInt(db, id, index, v), 1);
        if (m.type == CHDB_BIT) v = v != 0;
        if (m.type == CHDB_BYTE) v &= 0xFF;
        if (index >= static_cast<int>(m.values.size())) m.values.resize(static_cast<size_t>(index + 1), newValue(m));
        m.values[static_cast<size_t>(index)] = v;
      }
    }
    // The invariants of every set.
    int sets = 0;
    // All sets are checked after each step, not just the one touched, so a put that spills into a
    // neighbour is caught at once.
    for (ChartSet* s = ChDbFirstSet(db, nullptr); s; s = ChDbNextSet(s, nullptr)) {
      ++sets;
      auto mi = model.find(s->id);
      ASSERT_NE(mi, model.end());
      const Model& m = mi->second;
      const size_t n = m.type == CHDB_STRING ? m.texts.size() : m.values.size();
      ASSERT_EQ(s->length, n) << "step " << step << " set " << s->id;
      // The data pointer is null exactly when the set is empty, so code may test either one.
      ASSERT_EQ(s->data == nullptr, n == 0);
      if (n) ASSERT_EQ(s->byteSize, ChDbBlockBytes(s->type, static_cast<uint32_t>(n)));
      for (size_t i = 0; i < n; ++i) {
        if (m.type == CHDB_STRING) {
          const char* t = ChDbGetString(db, s->id, static_cast<int>(i));
          ASSERT_EQ(t ? std::string(t) : std::string(), m.texts[i]);
          if (t) ASSERT_NE(t[0], 0) << "empty texts are stored as none";
        } else if (m.type == CHDB_DOUBLE) {
          double v;
          ASSERT_EQ(*ChDbGetDouble(db, s->id, static_cast<int>(i), &v), m.values[i]);
        } else {
          ASSERT_EQ(ChDbGetInt(db, s->id, static_cast<int>(i)), m.values[i]) << "step " << step << " i " << i;
        }
      }
    }
    // The walk shows that each stored set is in the model; the equal count shows that the database
    // has lost none.
    ASSERT_EQ(sets, static_cast<int>(model.size()));
    if (step % 100 == 0) ASSERT_EQ(MMHeapValidate(db->heap), 1);
  }
}

}  // namespace
