// Local and global atoms: counts, case, integer atoms, name copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win/kernel.h"
#include "win/test_kernel.h"

namespace {

// Runs the same atom checks against the local and the global table by calling through a row of
// function pointers, so both families must give equal results. Each parameterised test fetches its
// row with GetParam(), adds names, then checks the returned values, the counts and the copied
// text. The tables are shared by the whole process, so named adds are paired with deletes. The
// last test calls both families directly to show that they hold separate names.
struct Table {
  const char* name;
  ATOM (*add)(LPCSTR);
  ATOM (*find)(LPCSTR);
  ATOM (*del)(ATOM);
  UINT (*get)(ATOM, LPSTR, int);
};
const Table kTables[] = {
    {"local", AddAtom, FindAtom, DeleteAtom, GetAtomName},
    {"global", GlobalAddAtom, GlobalFindAtom, GlobalDeleteAtom, GlobalGetAtomName},
};

class Atoms : public testing::TestWithParam<Table> {};

TEST_P(Atoms, CountedAddsNeedAsManyDeletes) {
  const Table& t = GetParam();
  ATOM a = t.add("Counted Name");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(t.add("counted name"), a);
  EXPECT_EQ(t.add("COUNTED NAME"), a);
  // Delete returns 0 on success. Three adds gave a count of three, so after two deletes the name
  // must still be found, and the third frees it.
  EXPECT_EQ(t.del(a), 0);
  EXPECT_EQ(t.del(a), 0);
  EXPECT_EQ(t.find("Counted Name"), a);
  EXPECT_EQ(t.del(a), 0);
  EXPECT_EQ(t.find("Counted Name"), 0);
  // Deleted more often than added: refused, and the table is unharmed.
  EXPECT_EQ(t.del(a), a);
  char buf[32];
  EXPECT_EQ(t.get(a, buf, sizeof buf), 0u);
}

TEST_P(Atoms, CaseVariantsShareTheFirstSpelling) {
  const Table& t = GetParam();
  ATOM a = t.add("DravSpell");
  EXPECT_EQ(t.add("DRAVSPELL"), a);
  EXPECT_EQ(t.find("dravspell"), a);
  char buf[64];
  EXPECT_EQ(t.get(a, buf, sizeof buf), 9u);
  EXPECT_STREQ(buf, "DravSpell");
  // ANSI letters fold too: "Übersicht" and "üBERSICHT" are one atom.
  ATOM u = t.add("\xDC" "bersicht");
  EXPECT_EQ(t.find("\xFC" "BERSICHT"), u);
  EXPECT_NE(u, a);
  // Two deletes match the two adds of this atom; the find between them took no reference.
  t.del(a);
  t.del(a);
  t.del(u);
}

TEST_P(Atoms, IntegerAtoms) {
  const Table& t = GetParam();
  struct Case {
    const char* name;
    ATOM expected;
  };
  // Decimal text maps straight to its value: leading zeros are dropped, and 49151 (0xBFFF) is the
  // last one accepted. 0, 49152 and a number too big for 16 bits all give 0 instead of wrapping.
  const Case cases[] = {
      {"#1", 1},      {"#123", 123}, {"#00042", 42}, {"#49151", 0xBFFF},
      {"#0", 0},      {"#49152", 0}, {"#99999999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.add(c.name), c.expected) << c.name;
    EXPECT_EQ(t.find(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(t.add(MAKEINTATOM(500)), 500);
  EXPECT_EQ(t.add(MAKEINTATOM(0xC000)), 0);
  // Deleting an integer atom succeeds but removes nothing: its text "#500" can still be read
  // afterwards.
  EXPECT_EQ(t.del(500), 0);
  char buf[16];
  EXPECT_EQ(t.get(500, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "#500");
  // "#" followed by something other than digits is an ordinary name.
  ATOM s = t.add("#12a");
  EXPECT_GE(s, 0xC000);
  t.del(s);
}

TEST_P(Atoms, NamesAreCopiedWithTheBufferSize) {
  const Table& t = GetParam();
  ATOM a = t.add("ABCDEFGHIJ");
  char buf[8];
  std::memset(buf, '*', sizeof buf);
  // A size of 5 leaves room for four characters and the terminator in buf[4], so buf[5] must keep
  // its '*'. The result counts characters without the terminator.
  EXPECT_EQ(t.get(a, buf, 5), 4u);
  EXPECT_STREQ(buf, "ABCD");
  EXPECT_EQ(buf[5], '*');
  // Size 1 holds just the terminator, while size 0 must write nothing at all.
  EXPECT_EQ(t.get(a, buf, 1), 0u);
  EXPECT_EQ(buf[0], '\0');
  buf[0] = '*';
  EXPECT_EQ(t.get(a, buf, 0), 0u);
  EXPECT_EQ(buf[0], '*');
  EXPECT_EQ(t.get(a, nullptr, 10), 0u);
  t.del(a);
}

TEST_P(Atoms, NameLengthsAndBadNames) {
  const Table& t = GetParam();
  std::string longest(255, 'n');
  ATOM a = t.add(longest.c_str());
  ASSERT_NE(a, 0);
  char buf[300];
  EXPECT_EQ(t.get(a, buf, sizeof buf), 255u);
  EXPECT_EQ(longest, buf);
  t.del(a);
  std::string tooLong(256, 'n');
  EXPECT_EQ(t.add(tooLong.c_str()), 0);
  EXPECT_EQ(t.add(""), 0);
  EXPECT_EQ(t.add(nullptr), 0);
  EXPECT_EQ(t.find(""), 0);
  EXPECT_EQ(t.del(0), 0);
  EXPECT_EQ(t.get(0, buf, sizeof buf), 0u);
  // 0xFFFF lies in the range of named atoms, but no name is held under it.
  EXPECT_EQ(t.get(0xFFFF, buf, sizeof buf), 0u);
}

TEST_P(Atoms, FreedValuesAreNotReusedAtOnce) {
  const Table& t = GetParam();
  ATOM first = t.add("first to go");
  t.del(first);
  ATOM next = t.add("second name");
  EXPECT_NE(next, first);
  t.del(next);
}

INSTANTIATE_TEST_SUITE_P(Tables, Atoms, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<Table>& i) { return std::string(i.param.name); });

TEST(Atoms, LocalAndGlobalTablesAreSeparate) {
  ATOM l = AddAtom("only local");
  EXPECT_EQ(GlobalFindAtom("only local"), 0);
  ATOM g = GlobalAddAtom("only global");
  EXPECT_EQ(FindAtom("only global"), 0);
  bool listed = false;
  // The flag makes a missing entry fail the test; without it the checks inside the loop would
  // simply never run.
  for (const auto& e : plat::test::GlobalAtomEntries())
    if (e.atom == g) {
      listed = true;
      EXPECT_EQ(e.name, "only global");
      EXPECT_EQ(e.refs, 1u);
    }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(InitAtomTable(37));
  DeleteAtom(l);
  GlobalDeleteAtom(g);
}

}  // namespace
