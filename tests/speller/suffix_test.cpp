// The suffix rules that the built dictionaries do not use, on a rules block made
// by hand: sub-rules (a text before the suffix), stem-ending swaps and the bar on
// their reverse, exception lists, the ending list's "B" stems, chains, and class
// groups that refuse a found stem.
#include <gtest/gtest.h>

#include "speller/dictengine.h"
#include "support.h"
#include "tools/mkdict/dictwriter.h"
#include "win/testing.h"

using namespace spelltest;

namespace {

constexpr int kN = 30, kBase = 160;
uint8_t L(char c) { return static_cast<uint8_t>(kN - 26 + (c - 'A')); }
std::vector<uint8_t> Codes(const std::string& s) {
  std::vector<uint8_t> v;
  for (char c : s) v.push_back(L(c));
  return v;
}
void Put(uint8_t* at, const std::string& letters) {
  for (size_t i = 0; i < letters.size(); ++i) at[i] = letters[i] == '-' ? dict::kCodeHyphen : L(letters[i]);
}

class Suffix : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    using namespace dict::rb;
    mkdict::DictLayout s;
    s.n = kN;
    s.baseClass = kBase;
    s.cacheCapacity = 100;
    s.cacheStep = 4;
    auto& r = s.rules;
    // Class groups: 0 takes base+1, 2 takes base+2, 4 takes base+3.
    auto range = [&](int i, int key, int lo, int hi) {
      uint8_t* e = &r[ClassRanges + ClassRangeSize * i];
      e[0] = static_cast<uint8_t>(key);
      e[1] = static_cast<uint8_t>(kBase + lo);
      e[2] = static_cast<uint8_t>(kBase + hi);
    };
    range(0, 1, 1, 1);
    range(2, 2, 2, 2);
    range(4, 3, 3, 3);
    // Rules (numbered from 0) for words ending in S and in D.
    auto rule = [&](int i) { return &r[SuffixRules + SuffixRuleSize * i]; };
    // 0: "S" with sub-rule 1 (text "IE" before it, replaced by "Y"), else the
    //    ending list of key 4 (which is also the stems' class group), chained to rule 1.
    Put(rule(0), "S");
    rule(0)[8] = rule(0)[9] = rule(0)[10] = dict::kCodeHyphen;
    rule(0)[14] = 2;
    rule(0)[15] = rule(0)[16] = 1;
    rule(0)[20] = 4;
    // 1: "S", nothing added, group 0, mode 1 with its exception list.
    Put(rule(1), "S");
    rule(1)[8] = dict::kCodeHyphen;
    rule(1)[19] = 1 << 4;
    rule(1)[20] = 0;
    // 2: "ED" with the stem-ending swaps 1 to 2, nothing added, group 2.
    Put(rule(2), "ED");
    rule(2)[8] = dict::kCodeHyphen;
    rule(2)[17] = 1;
    rule(2)[18] = 2;
    rule(2)[20] = 2;
    uint8_t* sub = &r[SubRules];
    Put(sub, "IE");
    Put(sub + 8, "Y");
    sub[18] = 0;
    // Swap 1: "PP" <-> "P" with no reverse; swap 2: "I" <-> "Y" reversible.
    uint8_t* sw = &r[Swaps];
    Put(sw, "PP");
    Put(sw + 5, "P");
    sw[11] = 10;
    Put(sw + SwapSize, "I");
    Put(sw + SwapSize + 5, "Y");
    // The ending list: key 4 gives the stems + "E" and + "O".
    r[StemEndings] = 4;
    Put(&r[StemEndings + 1], "E");
    r[StemEndings + StemEndingSize] = 4;
    Put(&r[StemEndings + StemEndingSize + 1], "O");
    // Exceptions of mode 1: stems ending in "GA" are refused.
    uint8_t* ex = &r[Exceptions];
    ex[0] = 1;
    ex[1] = 2;
    dict::Put16(ex + 2, 0);
    dict::Put16(ex + 4, 3);
    Put(&r[ExceptionLists], "GA");
    r[ExceptionLists + 2] = dict::kCodeStop;
    // Final letters S (rules 0-1) and D (rule 2).
    r[FinalLetters] = L('S');
    r[FinalLetters + 1] = L('D');
    r[FinalRanges] = 0;
    r[FinalRanges + 1] = 1;
    r[FinalRanges + 2] = 2;
    r[FinalRanges + 3] = 2;

    std::vector<mkdict::Word> words = {
        {Codes("CITY"), kBase + 1, 0},  {Codes("DOGE"), kBase + 3, 0},  {Codes("HOP"), kBase + 2, 0},
        {Codes("MANGO"), kBase + 3, 0}, {Codes("SAGA"), kBase + 1, 0},  {Codes("STOP"), kBase + 2, 0},
        {Codes("TREE"), kBase + 2, 0},  {Codes("WALK"), kBase + 1, 0},
    };
    std::sort(words.begin(), words.end(), [](auto& a, auto& b) { return a.codes < b.codes; });
    fs::path dir = Dir("suffix");
    WriteBytes(dir / "rules.dic", mkdict::WriteDictionary(s, words));
    ASSERT_EQ(dict::DictMainLoad(c.main, Dos(dir / "rules.dic").c_str()), 0);
    c.language = 1;
    dict::DictResetState(c);
  }
  void TearDown() override { dict::DictMainClose(c.main); }
  dict::DictContext c;
};

TEST_F(Suffix, RulesSubRulesSwapsExceptionsAndEndingLists) {
  struct Case {
    const char* word;
    int expect;  // the class, or -500
  };
  const Case cases[] = {
      {"cities", kBase + 1},  // sub-rule: IE+S -> Y
      {"doges", -500},        // the ending list gives DOGEE and DOGEO; DOGE is not in group 0
      {"dogs", kBase + 3},    // DOG + E through the ending list, group 4
      {"mangs", kBase + 3},   // MANG + O
      {"walks", kBase + 1},   // chained to rule 1: WALK
      {"sagas", -500},        // rule 1 refuses stems ending in GA
      {"stopped", kBase + 2}, // PP -> P before the cut
      {"hoped", kBase + 2},   // the cut leaves HOP: the barred reverse swap does not make it HOPP
      {"treed", -500},        // TREE has class base+2 but the cut gives TRE
      {"trees", -500},        // TREE is found, but group 0 takes base+1 only
      {"cityed", -500},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(dict::DictCheck(c, k.word), k.expect) << k.word;
  }
}

TEST_F(Suffix, SwapsGoBothWaysUnlessBarred) {
  std::vector<uint8_t> w = Codes("CARRIED");
  dict::DictSwapEnding(c, w, 2, 2, 2);  // I -> Y before the removed ED
  EXPECT_EQ(w, Codes("CARRYED"));
  w = Codes("CARRYED");
  dict::DictSwapEnding(c, w, 2, 2, 2);  // the reverse: Y -> I
  EXPECT_EQ(w, Codes("CARRIED"));
  w = Codes("HOPED");
  dict::DictSwapEnding(c, w, 2, 1, 1);  // P -> PP is barred
  EXPECT_EQ(w, Codes("HOPED"));
  w = Codes("HOPPED");
  dict::DictSwapEnding(c, w, 2, 1, 1);
  EXPECT_EQ(w, Codes("HOPED"));
}

}  // namespace
