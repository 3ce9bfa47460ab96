// Lists by index, the atom table, numeric text both ways, string helpers, global
// blocks and the aspect fit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "win/testing.h"

namespace {

// ---- Lists ------------------------------------------------------------------------

struct Item {
  // Must stay the first member: Ids and Collect cast a ListNode pointer straight to Item.
  ListNode link;
  int id;
};

// Works on a ring whose head is a bare ListNode and not an item. The nodes live in the fixture's
// array, so nothing is allocated or freed, and a fresh ListInit on the head is enough to start
// over.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ListInit(&head);
    for (int i = 0; i < 5; ++i) items[i].id = i + 1;
  }
  // The ids in next-order, checked against the prev links too.
  std::vector<int> Ids() {
    std::vector<int> ids;
    // Trails one node behind the walk, so each prev link can be compared with the node just left.
    // After the loop it is the last node, or the head itself for an empty list, and must equal
    // head.prev.
    ListNode* back = &head;
    for (ListNode* n = head.next; n != &head; n = n->next) {
      EXPECT_EQ(n->prev, back);
      back = n;
      ids.push_back(reinterpret_cast<Item*>(n)->id);
    }
    EXPECT_EQ(head.prev, back);
    return ids;
  }
  // Appends items 1 to count. The head has to be empty beforehand, since linking a node that is
  // already in the ring would corrupt it; count may not exceed the five items.
  void Fill(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(ListInsertAt(&head, &items[i].link, -1), 1);
  }
  ListNode head;
  Item items[5];
};

// An empty list is a head linked to itself. Null heads, null nodes and positions outside the list
// give null or 0, so callers need no check of their own first.
TEST_F(ListTest, EmptyAndNullHeads) {
  EXPECT_EQ(head.next, &head);
  EXPECT_EQ(head.prev, &head);
  EXPECT_EQ(ListInit(nullptr), nullptr);
  EXPECT_EQ(ListCount(&head), 0);
  EXPECT_EQ(ListCount(nullptr), 0);
  EXPECT_EQ(ListNth(nullptr, 0), nullptr);
  EXPECT_EQ(ListNth(&head, 1), nullptr);
  EXPECT_EQ(ListNth(&head, -1), nullptr);
  EXPECT_EQ(ListUnlinkAt(&head, 1), nullptr);
  EXPECT_EQ(ListUnlinkAt(nullptr, 1), nullptr);
  EXPECT_EQ(ListInsertAt(nullptr, &items[0].link, 1), 0);
  EXPECT_EQ(ListInsertAt(&head, nullptr, 1), 0);
  EXPECT_EQ(ListIndexOf(&head, nullptr), 0);
  EXPECT_EQ(ListIndexOf(nullptr, &items[0].link), 0);
  EXPECT_EQ(ListIndexOf(&head, &items[0].link), 0);
}

// Position 0 is the head, 1 the first item and -1 the last. Counting past either end gives null
// and does not wrap round through the head: with two items, both 3 and -3 fail.
TEST_F(ListTest, NthForwardAndBackward) {
  Fill(2);
  struct Case {
    int n;
    ListNode* node;
  } cases[] = {{0, &head},           {1, &items[0].link}, {2, &items[1].link}, {3, nullptr},
               {-1, &items[1].link}, {-2, &items[0].link}, {-3, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(ListNth(&head, c.n), c.node) << c.n;
  EXPECT_EQ(ListCount(&head), 2);
  EXPECT_EQ(ListIndexOf(&head, &items[1].link), 2);
}

// The new node ends up at position n of the longer list, counted from the front, or from the back
// when n is negative. With three items, 4 and -1 both append and -4 puts it first, while 5 and -5
// are refused and change nothing. Position 0 acts like 1.
TEST_F(ListTest, InsertPositions) {
  struct Case {
    int n;
    int result;
    std::vector<int> ids;  // after inserting item 5 into the list 1 2 3
  } cases[] = {
      {0, 1, {5, 1, 2, 3}},  {1, 1, {5, 1, 2, 3}},  {2, 1, {1, 5, 2, 3}}, {3, 1, {1, 2, 5, 3}},
      {4, 1, {1, 2, 3, 5}},  {5, 0, {1, 2, 3}},     {-1, 1, {1, 2, 3, 5}}, {-2, 1, {1, 2, 5, 3}},
      {-3, 1, {1, 5, 2, 3}}, {-4, 1, {5, 1, 2, 3}}, {-5, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    ListInit(&head);
    Fill(3);
    EXPECT_EQ(ListInsertAt(&head, &items[4].link, c.n), c.result) << c.n;
    EXPECT_EQ(Ids(), c.ids) << c.n;
  }
  ListInit(&head);
  EXPECT_EQ(ListInsertAt(&head, &items[0].link, -1), 1);
  EXPECT_EQ(Ids(), std::vector<int>{1});
}

TEST_F(ListTest, UnlinkLeavesTheNodesOwnLinks) {
  Fill(3);
  // Position 0 names the head, which cannot be unlinked.
  EXPECT_EQ(ListUnlinkAt(&head, 0), nullptr);
  EXPECT_EQ(ListUnlinkAt(&head, 4), nullptr);
  ListNode* n = ListUnlinkAt(&head, 2);
  ASSERT_EQ(n, &items[1].link);
  // The removed node still points at its old neighbours, though they no longer point at it.
  EXPECT_EQ(n->next, &items[2].link);
  EXPECT_EQ(n->prev, &items[0].link);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  // The list is now 1 3, so -1 means item 3.
  EXPECT_EQ(ListUnlinkAt(&head, -1), &items[2].link);
  EXPECT_EQ(Ids(), std::vector<int>{1});
}

// The target is counted after the node has been taken out. Moving 2 to 3 turns 1 2 3 4 into 1 3 4
// and then 1 3 2 4. With three nodes left, 9 and -5 are no valid places, and the node must be back
// where it was.
TEST_F(ListTest, MoveToAndAMissingTargetKeepsTheNode) {
  struct Case {
    int from, to, result;
    std::vector<int> ids;  // from the list 1 2 3 4
  } cases[] = {
      {1, -1, 1, {2, 3, 4, 1}}, {4, 1, 1, {4, 1, 2, 3}}, {2, 3, 1, {1, 3, 2, 4}}, {3, 0, 1, {3, 1, 2, 4}},
      {2, 9, 0, {1, 2, 3, 4}},  {5, 1, 0, {1, 2, 3, 4}}, {0, 1, 0, {1, 2, 3, 4}}, {4, -5, 0, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    ListInit(&head);
    Fill(4);
    EXPECT_EQ(ListMoveTo(&head, c.from, c.to), c.result) << c.from << "->" << c.to;
    EXPECT_EQ(Ids(), c.ids) << c.from << "->" << c.to;
  }
}

// Expects a vector of ids in a and a call counter in b, the two pointers that the walk passes
// through unchanged.
void Collect(ListNode* node, void* a, void* b) {
  static_cast<std::vector<int>*>(a)->push_back(reinterpret_cast<Item*>(node)->id);
  ++*static_cast<int*>(b);
}
// Clears the node's own links as well, so a walk that read next only after the callback would fail
// here.
void UnlinkSelf(ListNode* node, void*, void*) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

// The first argument is the node to stop at, which is not visited, and the second the node to
// start from. The result is 1 when the stop node was reached and 0 when the chain ended before it.
TEST_F(ListTest, ForEachUntilStops) {
  Fill(4);
  std::vector<int> seen;
  int calls = 0;
  EXPECT_EQ(ListForEachUntil(&head, head.next, Collect, &seen, &calls), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(calls, 4);
  seen.clear();
  // Stopping at item 3 leaves items 1 and 2.
  EXPECT_EQ(ListForEachUntil(&items[2].link, &items[0].link, Collect, &seen, &calls), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  seen.clear();
  // Start and stop are the same node: nothing is visited, yet the stop counts as reached.
  EXPECT_EQ(ListForEachUntil(&items[0].link, &items[0].link, Collect, &seen, &calls), 1);
  EXPECT_TRUE(seen.empty());
  // An open chain ending in a null link does not reach the stop node.
  items[3].link.next = nullptr;
  EXPECT_EQ(ListForEachUntil(&head, &items[2].link, Collect, &seen, &calls), 0);
  EXPECT_EQ(seen, (std::vector<int>{3, 4}));
  // Closes the ring again, as the next walk has to get back to the head.
  items[3].link.next = &head;
  // The callback may unlink the node it is given.
  EXPECT_EQ(ListForEachUntil(&head, head.next, UnlinkSelf, nullptr, nullptr), 1);
  EXPECT_EQ(ListCount(&head), 0);
}

// ---- Atoms ------------------------------------------------------------------------

class AtomTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MMInit("/tmp"), 0); }
  void TearDown() override {
    // The table goes before the memory manager ends. The failure switch is reset too, because a
    // test that stops at a failed assertion may leave it set.
    AtomTableFree();
    MMTestFailAllocAfter(-1);
    MMTerminate();
  }
};

// Indexes start at 1, and 0 stands for no atom; an index not given out reads as an empty string.
// Five names fill the first table, a repeated name finds its old index without growth, and the
// sixth name raises the capacity to 10.
TEST_F(AtomTest, SameStringSameIndexAndTheTableGrowsByFive) {
  EXPECT_EQ(AtomAdd(nullptr), 0);
  EXPECT_STREQ(AtomString(0), "");
  EXPECT_STREQ(AtomString(1), "");
  const char* faces[] = {"Times", "Helvetica", "Courier", "Symbol", "Roman", "Script"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AtomAdd(faces[i]), i + 1);
  EXPECT_EQ(AtomTableView().capacity, 5);
  EXPECT_EQ(AtomAdd("Courier"), 3);
  EXPECT_EQ(AtomAdd(faces[5]), 6);
  EXPECT_EQ(AtomTableView().capacity, 10);
  EXPECT_EQ(AtomTableView().count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(AtomString(static_cast<uint16_t>(i + 1)), faces[i]);
  EXPECT_STREQ(AtomString(7), "");
  const char* own = AtomIntern("Helvetica");
  // Compares pointers, not text: interning hands out the table's own string.
  EXPECT_EQ(own, AtomString(2));
  EXPECT_EQ(AtomTableView().count, 6);
}

// The path has 83 characters. The default copy keeps 32 of them, and an 8-byte buffer keeps 7 plus
// the terminator, while the table still holds the full path.
TEST_F(AtomTest, CopyCutsOnlyTheCopy) {
  std::string path = "C:\\PRESENTS\\IMAGES\\" + std::string(60, 'A') + ".TIF";
  uint16_t index = AtomAdd(path.c_str());
  ASSERT_NE(index, 0);
  char buffer[ATOM_COPY_SIZE];
  EXPECT_EQ(AtomCopy(index, buffer), 32);
  EXPECT_EQ(std::string(buffer), path.substr(0, 32));
  EXPECT_EQ(std::string(AtomString(index)), path);
  char small[8];
  EXPECT_EQ(AtomCopy(index, small, sizeof small), 7);
  EXPECT_EQ(AtomCopy(0, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(AtomTest, AFailedGrowthKeepsTheIndexesGivenOut) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(AtomAdd(("Face" + std::to_string(i)).c_str()), 0);
  // The table is full at five, so adding a sixth name has to allocate, and that allocation now
  // fails.
  MMTestFailAllocAfter(0);
  EXPECT_EQ(AtomAdd("Another"), 0);
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(AtomTableView().count, 5);
  EXPECT_STREQ(AtomString(5), "Face4");
  // The failed attempt used up no index, so the retry gets 6.
  EXPECT_EQ(AtomAdd("Another"), 6);
}

// ---- Numbers ----------------------------------------------------------------------

class NumberTest : public ::testing::Test {
 protected:
  // The separator is a shared preference that some tests switch to a comma. It is set before and
  // after each test so that none depends on the one before.
  void SetUp() override { PrefSetSeparator(PREF_DECIMAL_SEP, '.'); }
  void TearDown() override { PrefSetSeparator(PREF_DECIMAL_SEP, '.'); }
};

// Reading stops at the first character that is not a digit, and the value wraps to a signed 16-bit
// number: 70000 - 65536 = 4464. Space, tab and newline are skipped in front, but a carriage return
// is not, so the last case gives 0. 10^20 is a multiple of 2^16, hence the -1.
TEST_F(NumberTest, StrToIntKeepsTheLow16Bits) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {
      {"123", 123},       {"  \t\n-45x", -45}, {"+7", 7},         {"", 0},
      {"abc", 0},         {"-", 0},            {"32767", 32767},  {"32768", -32768},
      {"-32768", -32768}, {"65536", 0},        {"70000", 4464},   {"99999999999999999999", -1},  // 10^20 - 1 modulo 2^16
      {" \r5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  EXPECT_EQ(StrToInt(nullptr), 0);
}

TEST_F(NumberTest, IntToStrAndFriends) {
  char buffer[16];
  // -32768 is the case to watch, since its positive counterpart does not fit in 16 bits.
  for (int16_t v : {int16_t{0}, int16_t{7}, int16_t{-7}, int16_t{32767}, int16_t{-32768}}) {
    char* end = IntToStr(v, buffer);
    EXPECT_EQ(std::string(buffer), std::to_string(v));
    // The returned pointer is at the terminator, so a caller can go on writing there.
    EXPECT_EQ(end, buffer + std::strlen(buffer));
  }
  EXPECT_STREQ(IntToStrFmt(-12, buffer), "-12");
  const char* t = "-123abc";
  // Skips the sign and three digits. Without a digit the result is null, even after a sign; a
  // number that ends the string gives a pointer to the terminator.
  EXPECT_EQ(StrSkipDigits(t), t + 4);
  EXPECT_EQ(StrSkipDigits("+x"), nullptr);
  EXPECT_EQ(StrSkipDigits(""), nullptr);
  const char* nine = "9";
  EXPECT_EQ(StrSkipDigits(nine), nine + 1);
}

// Blanks may surround the number but not split it. A digit is needed on at least one side of the
// separator, and an exponent needs digits too. The exponent is limited by its value, at most 99
// either way, and not by its length: 1E099 passes and 1E100 does not. A separator of 0 accepts the
// point.
TEST_F(NumberTest, StrIsRealSyntax) {
  struct Case {
    const char* text;
    char separator;
    int result;
  } cases[] = {
      {"1E99", '.', 1},   {"1E100", '.', 0},  {"1e-99", '.', 1},   {"1E-100", '.', 0}, {"1E099", '.', 1},
      {"+", '.', 0},      {"-", '.', 0},      {".", '.', 0},       {"", '.', 0},       {"  ", '.', 0},
      {" -1.5 ", '.', 1}, {"\t.5", '.', 1},   {"5.", '.', 1},      {"1,5", ',', 1},    {"1.5", ',', 0},
      {"1.5", 0, 1},      {"1E", '.', 0},     {"1E+", '.', 0},     {"1 2", '.', 0},    {"1.5x", '.', 0},
      {"--1", '.', 0},    {"1e+05", '.', 1},  {"12345678901234567890", '.', 1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrIsReal(c.text, c.separator), c.result) << '"' << c.text << '"';
  EXPECT_EQ(StrIsReal(nullptr, '.'), 0);
}

TEST_F(NumberTest, StrToRealReadsOnlyAndUsesTheSeparator) {
  double v = 99;
  EXPECT_EQ(StrToReal(" -1.25E2 ", &v), 1);
  EXPECT_DOUBLE_EQ(v, -125.0);
  EXPECT_EQ(StrToReal("+.5", &v), 1);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // A value no case produces, to show that a refused text leaves the result untouched.
  v = 99;
  EXPECT_EQ(StrToReal("1,5", &v), 0);
  EXPECT_EQ(v, 99);

  PrefSetSeparator(PREF_DECIMAL_SEP, ',');
  // A constant array, because the conversion may not put a point in place of the comma in the
  // caller's text.
  static const char kReadOnly[] = "3,75";
  EXPECT_EQ(StrToReal(kReadOnly, &v), 1);
  EXPECT_DOUBLE_EQ(v, 3.75);
  EXPECT_STREQ(kReadOnly, "3,75");
  EXPECT_EQ(StrToReal("3.75", &v), 0);
}

// Text the syntax accepts converts even when its value lies outside the range of
// a double: to the largest double, or to zero.
TEST_F(NumberTest, StrToRealOutsideTheDoubleRange) {
  // With 400 zeros the first case is 1E400, while a double ends near 1.8E308. The last case is
  // 1E-51 times 1E60 = 1E9, so a long text alone must not lead to zero.
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1" + zeros, DBL_MAX},
      {" -9" + zeros + ".5 ", -DBL_MAX},
      {"1" + zeros.substr(0, 300) + "E99", DBL_MAX},
      {"0." + zeros + "1", 0.0},
      {"-." + zeros + "7E-99", -0.0},
      {"0." + zeros.substr(0, 50) + "1E60", 1e9},  // long, but inside the range
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StrIsReal(c.text.c_str(), '.'), 1) << c.text.substr(0, 12);
    double v = 99;
    EXPECT_EQ(StrToReal(c.text.c_str(), &v), 1) << c.text.substr(0, 12);
    EXPECT_DOUBLE_EQ(v, c.value) << c.text.substr(0, 12);
    // The comparison above treats -0.0 and 0.0 as equal, so the sign is checked separately.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text.substr(0, 12);
  }
}

TEST_F(NumberTest, RealToStrForms) {
  char buffer[REAL_TEXT_SIZE];
  // Trailing zeros are dropped after rounding, so 9.99999999999 becomes 10. Ten digits fit a width
  // of 10, but the minus sign of -1234567890 pushes it into the exponent form. Negative zero loses
  // its sign, and the missing value gives an empty text.
  struct Fixed {
    double value;
    int width;
    const char* text;
  } fixed[] = {
      {0.5, 10, "0.5"},
      {0, 10, "0"},
      {-0.0, 10, "0"},
      {-2.5, 10, "-2.5"},
      {123.0, 10, "123"},
      {0.001234, 10, "0.001234"},
      {12345678901234.0, 10, "1.2E+13"},
      {1234567890.0, 10, "1234567890"},
      {-1234567890.0, 10, "-1.2E+9"},
      {1.0 / 3.0, 10, "0.3333333333"},
      {9.99999999999, 10, "10"},
      {1e-9, 10, "0.000000001"},
      {1e-10, 10, "1.0E-10"},
      {1e-8, 10, "0.00000001"},
      {REAL_MISSING, 10, ""},
  };
  for (const auto& c : fixed) EXPECT_STREQ(RealToStrFixed(c.value, c.width, buffer), c.text) << c.value;

  // One digit stands before and one after the separator, and the exponent has a sign but no
  // padding. 1.96E100 rounds up to 2.0E+100.
  struct Sci {
    double value;
    const char* text;
  } sci[] = {{12345.0, "1.2E+4"}, {-0.00056, "-5.6E-4"}, {1.0, "1.0E+0"}, {0.0, "0.0E+0"},
             {1.96e100, "2.0E+100"}, {REAL_MISSING, ""}};
  for (const auto& c : sci) EXPECT_STREQ(RealToStrSci(c.value, buffer), c.text) << c.value;

  // Here trailing zeros stay, unlike in the fixed form. 1E300 would need 301 digits before the
  // separator, so it falls back to the exponent form.
  struct Dec {
    double value;
    int decimals;
    const char* text;
  } dec[] = {{1.5, 3, "1.500"}, {2.0, 0, "2"}, {-0.126, 2, "-0.13"}, {REAL_MISSING, 2, ""}, {1e300, 2, "1.0E+300"}};
  for (const auto& c : dec) EXPECT_STREQ(RealToStrDecimals(c.value, c.decimals, buffer), c.text) << c.value;

  PrefSetSeparator(PREF_DECIMAL_SEP, ',');
  EXPECT_STREQ(RealToStrFixed(0.5, 10, buffer), "0,5");
  EXPECT_STREQ(RealToStrSci(12345.0, buffer), "1,2E+4");
  EXPECT_STREQ(RealToStrDecimals(1.5, 2, buffer), "1,50");
}

// ---- Strings and blocks ---------------------------------------------------------------

TEST(UtilsStrings, CopySkipTrimSplit) {
  char dest[8];
  // Filled with a visible character, so that a missing terminator would show.
  std::memset(dest, 'x', sizeof dest);
  // The count leaves out the terminator: 5 characters take 6 bytes of the destination.
  StrCopyN(dest, "abcdefgh", 5);
  EXPECT_STREQ(dest, "abcde");
  StrCopyN(dest, "ab", 5);
  EXPECT_STREQ(dest, "ab");
  StrCopyN(dest, "abc", 0);
  EXPECT_STREQ(dest, "");

  const char* t = "   x";
  EXPECT_EQ(StrSkipChar(t, 4, ' '), t + 3);
  // Within the first three characters there are only blanks, so nothing is found although an x
  // follows.
  EXPECT_EQ(StrSkipChar(t, 3, ' '), nullptr);
  EXPECT_EQ(StrSkipChar(t, 0, ' '), nullptr);

  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"abc \t ", "abc"}, {"", ""}, {" \t", ""}, {" a b", " a b"}};
  for (const auto& c : trims) {
    // Trimming writes into the string it is given, so it works on a copy and not on the literal.
    std::string s = c.in;
    EXPECT_STREQ(StrTrimRight(s.data()), c.out);
  }

  struct Split {
    const char* in;
    const char* rest;
    int32_t number;
  } splits[] = {{"Item405", "Item", 405}, {"Item", "Item", 0}, {"42", "", 42}, {"", "", 0}, {"A0", "A", 0}};
  for (const auto& c : splits) {
    std::string s = c.in;
    // Starts at -1 to show that 0 is really written when there are no digits. A0 and A would give
    // the same pair, A and 0.
    int32_t n = -1;
    StrSplitTrailingNumber(s.data(), &n);
    EXPECT_EQ(std::string(s.c_str()), c.rest) << c.in;
    EXPECT_EQ(n, c.number) << c.in;
  }
}

TEST(UtilsBlocks, DupAndGlobalBlocks) {
  ASSERT_EQ(MMInit("/tmp"), 0);
  char* copy = StrDupBlk("Untitled");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "Untitled");
  // The copy lives in the global heap of the memory manager and must be freed before the manager
  // ends.
  EXPECT_EQ(MMBlockHeap(copy), GlobalHeap());
  MMHeapSBlkFree(copy);
  MMTerminate();

  // The size includes the terminator, so 6 bytes hold 5 characters. These handles come from the
  // platform's global memory and are used after the memory manager has ended.
  HGLOBAL g = GlobalStrAlloc("a long string", 6);
  ASSERT_NE(g, 0);
  EXPECT_EQ(GlobalSize(g), 6u);
  auto* p = static_cast<char*>(GlobalLock(g));
  EXPECT_STREQ(p, "a lon");
  GlobalUnlock(g);
  HGLOBAL d = GlobalDup(g);
  ASSERT_NE(d, 0);
  EXPECT_NE(d, g);
  EXPECT_EQ(GlobalSize(d), 6u);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(d)), "a lon");
  GlobalUnlock(d);
  GlobalFree(d);
  GlobalFree(g);
  EXPECT_EQ(GlobalDup(0), 0);
}

TEST(UtilsRects, FitAspect) {
  struct Case {
    // Fields run left, top, right, bottom, with top above bottom as the larger number. Only the
    // shape of a matters; b is the target to fit into.
    RECT a, b, out;
  } cases[] = {
      // A 2:1 into a 100x100 target: height reduced to 50 and centred.
      {{0, 10, 20, 0}, {0, 100, 100, 0}, {0, 75, 100, 25}},
      // A 1:2 into a 100x100 target: width narrowed to 50.
      {{0, 20, 10, 0}, {0, 100, 100, 0}, {25, 100, 75, 0}},
      // Odd sums round toward zero.
      {{0, 10, 10, 0}, {-3, 4, 4, -4}, {-3, 3, 4, -3}},
      // Empty aspect rectangles leave the target as it is.
      {{5, 10, 5, 0}, {0, 100, 100, 0}, {0, 100, 100, 0}},
      {{0, 7, 20, 7}, {0, 100, 100, 0}, {0, 100, 100, 0}},
      // An empty target stays empty.
      {{0, 10, 20, 0}, {10, 10, 10, 10}, {10, 10, 10, 10}},
      // Extents near the 16-bit limits: their products pass 32 bits.
      {{-30000, 20000, 30000, -20000}, {-32000, 32000, 32000, -32000}, {-32000, 21333, 32000, -21333}},
      {{-20000, 30000, 20000, -30000}, {-32000, 32000, 32000, -32000}, {-21333, 32000, 21333, -32000}},
      {{-32768, 32767, 32767, -32768}, {-32768, 1, 32767, -1}, {-1, 1, 0, -1}},
  };
  // In the odd case a square goes into 7 by 8, so the height becomes 7 around a centre of 0. The
  // edges at 3.5 and -3.5 turn into 3 and -3.
  for (const auto& c : cases) {
    RECT out{};
    RectFitAspect(&c.a, &c.b, &out);
    EXPECT_EQ(out.left, c.out.left);
    EXPECT_EQ(out.top, c.out.top);
    EXPECT_EQ(out.right, c.out.right);
    EXPECT_EQ(out.bottom, c.out.bottom);
  }
}

}  // namespace

namespace {

TEST(UtilsWindows, TitleAndTextBlocks) {
  plat::test::StartHeadless(640, 480);
  ASSERT_EQ(MMInit("/tmp"), 0);
  HINSTANCE tavres = LoadLibrary("TAVRES.DLL");
  // A handle below 32 is an error code from LoadLibrary, not a library.
  ASSERT_GE(tavres, 32);
  ASSERT_EQ(LoadResTable(tavres, APP_STRING_LIST, APP_STRING_LIST_COUNT), 1);
  HWND w = CreateWindow("STATIC", "before", WS_POPUP, 0, 0, 100, 20, 0, 0, 1, nullptr);
  ASSERT_NE(w, 0);
  SetWindowToTitle(w);
  char text[APP_TITLE_SIZE];
  GetWindowText(w, text, sizeof text);
  EXPECT_STREQ(text, LoadResString(APP_STRING_LIST, APP_STR_PRODUCT));
  // Without this, two empty strings would pass the comparison above.
  EXPECT_GT(std::strlen(text), 0u);

  SetWindowText(w, "Quarterly results");
  // The block belongs to the caller, who frees it.
  HGLOBAL g = WindowTextToGlobal(w);
  ASSERT_NE(g, 0);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(g)), "Quarterly results");
  GlobalUnlock(g);
  GlobalFree(g);

  // A block without a terminator is read no further than its size.
  HGLOBAL raw = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(raw), "abcd", 4);
  GlobalUnlock(raw);
  GlobalToWindowText(w, raw);
  GetWindowText(w, text, sizeof text);
  EXPECT_STREQ(text, "abcd");
  GlobalFree(raw);

  DestroyWindow(w);
  // The string table goes before the library it was loaded from, and the memory manager ends last.
  LoadResTableRelease(APP_STRING_LIST);
  FreeLibrary(tavres);
  MMTerminate();
}

}  // namespace
