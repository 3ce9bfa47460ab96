// German and Dutch rules on rules blocks made by hand, for the paths whose forms
// the built dictionaries hold whole: ZU after a separable prefix, GE taken out,
// the umlaut dropped from a stem, strong verbs, participles, -ELN/-ERN stems,
// nouns and capitals patterns; Dutch verb stems and GE with their adjustment keys.
#include <gtest/gtest.h>

#include "speller/dictengine.h"
#include "speller/dictlang.h"
#include "support.h"
#include "tools/mkdict/dictwriter.h"
#include "win/testing.h"

using namespace spelltest;

namespace {

struct Block {
  int n, base;
  mkdict::DictLayout layout;
  uint8_t L(char ch) const { return static_cast<uint8_t>(n - 26 + (ch - 'A')); }
  std::vector<uint8_t> Codes(const std::string& s) const {
    std::vector<uint8_t> v;
    for (char ch : s) v.push_back(ch >= '1' && ch <= '9' ? static_cast<uint8_t>(dict::kCodeFirstMark + ch - '1') : L(ch));
    return v;
  }
  void Put(int at, const std::string& s) {
    auto v = Codes(s);
    std::copy(v.begin(), v.end(), layout.rules.begin() + at);
  }
  void Range(int entry, int key, int lo, int hi, int flag = 0) {
    uint8_t* e = &layout.rules[dict::rb::ClassRanges + dict::rb::ClassRangeSize * entry];
    e[0] = static_cast<uint8_t>(key);
    e[1] = static_cast<uint8_t>(base + lo);
    e[2] = static_cast<uint8_t>(base + hi);
    e[3] = static_cast<uint8_t>(flag);
  }
  uint8_t* Rule(int i) { return &layout.rules[dict::rb::SuffixRules + dict::rb::SuffixRuleSize * i]; }
  Block(int n_, int base_) : n(n_), base(base_) {
    layout.n = n;
    layout.baseClass = base;
    layout.cacheCapacity = 200;
    layout.cacheStep = 4;
  }
  void Open(dict::DictContext& c, int language, std::vector<std::pair<std::string, int>> words, const char* name) {
    std::vector<mkdict::Word> w;
    for (auto& [text, d] : words) w.push_back({Codes(text), static_cast<uint8_t>(base + d), 0});
    std::sort(w.begin(), w.end(), [](auto& a, auto& b) { return a.codes < b.codes; });
    fs::path dir = Dir(name);
    WriteBytes(dir / "rules.dic", mkdict::WriteDictionary(layout, w));
    ASSERT_EQ(dict::DictMainLoad(c.main, Dos(dir / "rules.dic").c_str()), 0);
    c.language = language;
    dict::DictResetState(c);
    c.optSplit = true;
  }
};

class Rules : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::StartHeadless(); }
  void TearDown() override { dict::DictMainClose(c.main); }
  dict::DictContext c;
};

constexpr int kAccepted = 1000;
struct Case {
  const char* text;
  int expect;
};

TEST_F(Rules, German) {
  using namespace dict::rb;
  Block b(33, 140);
  auto& r = b.layout.rules;
  const uint8_t special[8] = {40, 41, 42, 43, 44, 45, 50, 46};
  std::copy(special, special + 8, r.begin() + SpecialClasses);
  // The groups the rules name take every small word; 20: nouns only while the
  // umlaut position is above 0; 21: nothing.
  int key = 1;
  for (int e : {4, 11, 12, 13, 15, 16}) b.Range(e, key++, 0, 15);
  b.Range(20, key++, 21, 36, 1);
  b.Range(21, key++, 99, 99);
  // Separable prefixes AN and AUF; the umlaut as the mark of the special letter 132.
  b.Put(Prefixes, "AN");
  b.Put(Prefixes + 10, "AUF");
  r[PrefixCount] = 2;
  r[SpecialChars] = 132;
  r[SpecialBase] = 'A';
  r[SpecialMark] = '1';
  r[SpecialCase] = 'L';
  r[SpecialCount] = 1;
  // Rule 0: ER off, the umlaut dropped (mode 14), group 20. Rule 1: T off, GE
  // taken out (mode 15), EN added, group 21.
  b.Put(SuffixRules, "ER");
  b.Rule(0)[8] = dict::kCodeHyphen;
  b.Rule(0)[19] = 14 << 4;
  b.Rule(0)[20] = 20;
  b.Put(SuffixRules + SuffixRuleSize, "T");
  b.Put(SuffixRules + SuffixRuleSize + 8, "EN");
  b.Rule(1)[19] = 15 << 4;
  b.Rule(1)[20] = 21;
  r[FinalLetters] = b.L('R');
  r[FinalLetters + 1] = b.L('T');
  r[FinalRanges] = 0;
  r[FinalRanges + 1] = 0;
  r[FinalRanges + 2] = 1;
  r[FinalRanges + 3] = 1;
  // Strong verbs: ANG stands for ING in every person but the E ending.
  r[9727] = dict::kCodeStop;
  b.Put(9728, "ANG");
  r[9731] = dict::kCodeStop;
  const uint8_t entry[4] = {2, 0, 3, 1 | 2 | 8 | 16 | 32 | 64};
  std::copy(entry, entry + 4, r.begin() + 4475);
  b.Put(9926, "ING");
  // Participle stem LAUF (flag 1).
  b.Put(4923, "LAUF");
  r[4923 + 9] = 1;
  dict::Put16(&r[34], 1);
  b.Open(c, 7,
         {{"ANFANGEN", 0}, {"SINGEN", 0}, {"MACHEN", 0}, {"AUFMACHEN", 0}, {"VERLAUFEN", 6}, {"ANWANDERN", 0},
          {"HAUS", 21}, {"ABC", 47}, {"GMBH", 52}},
         "rules-de");
  const Case cases[] = {
      {"anzufangen", kAccepted}, {"xyzufangen", -500},     // ZU after a separable prefix
      {"sangen", kAccepted},     {"sangst", kAccepted},    {"sange", -500},  // strong verbs by person
      {"gelaufene", 144},        {"verlaufene", 146},      {"laufene", -500},  // participles
      {"gemacht", kAccepted},    {"aufgemacht", kAccepted}, {"xygemacht", -500},  // GE at the start, after a prefix
      {"H\x84user", kAccepted},  {"Hauser", -500},          // the umlaut dropped, flag 1 of the range
      {"anzuwandren", kAccepted},                           // -REN after D becomes -ERN
      {"Haus", kAccepted},       {"haus", -30},            {"-haus", kAccepted}, {"abc", kAccepted},
      {"GmbH", kAccepted},       {"GMBH", kAccepted},      {"Gmbh", -41},
  };
  for (const Case& k : cases) {
    int got = dict::DictCheck(c, k.text);
    if (k.expect == kAccepted)
      EXPECT_GE(got, 0) << k.text;
    else
      EXPECT_EQ(got, k.expect) << k.text;
  }
  // The umlaut position: the mark in the last vowel group, a lone E passed over.
  auto pos = [&](const std::string& w) {
    auto v = b.Codes(w);
    return dict::DictGermanUmlautPosition(c, v.data(), static_cast<int>(v.size()));
  };
  EXPECT_EQ(pos("HA1USER"), 3);
  EXPECT_EQ(pos("MA1NNER"), 3);
  EXPECT_EQ(pos("HAUS"), 0);
  EXPECT_EQ(pos("HAU1S"), 0);  // a group of three with the mark not in the middle
}

TEST_F(Rules, DutchVerbStemsAndGE) {
  using namespace dict::rb;
  Block b(35, 150);
  auto& r = b.layout.rules;
  for (int i = 0; i < 8; ++i) r[SpecialClasses + i] = static_cast<uint8_t>(64 + i);
  b.Range(20, 1, 0, 0);
  // Rule 0: EN off with the verb-stem flags 1, 2, 4 and GE (8); group 20.
  b.Put(SuffixRules, "EN");
  b.Rule(0)[8] = dict::kCodeHyphen;
  b.Rule(0)[19] = 1 | 2 | 4 | 8;
  b.Rule(0)[20] = 20;
  r[FinalLetters] = b.L('N');
  // Class adjustments for the keys the changes set (alone and with GE).
  int count = 0;
  for (int key : {1, 2, 4, 8, 9, 10, 12}) {
    uint8_t* e = &r[Adjustments + AdjustmentSize * count++];
    e[0] = static_cast<uint8_t>(b.base);
    e[1] = static_cast<uint8_t>(key);
  }
  dict::Put16(&r[AdjustmentCount], static_cast<uint16_t>(count));
  b.Open(c, 8, {{"LOOP", 0}, {"ZET", 0}, {"LEEF", 0}, {"REIS", 0}, {"WERK", 0}}, "rules-nl");
  const Case cases[] = {
      {"lopen", kAccepted},  {"zetten", kAccepted}, {"leven", kAccepted},   {"reizen", kAccepted},
      {"werken", kAccepted}, {"gelopen", kAccepted}, {"gewerken", kAccepted}, {"xlopen", -500},
  };
  for (const Case& k : cases) {
    int got = dict::DictCheck(c, k.text);
    if (k.expect == kAccepted)
      EXPECT_GE(got, 0) << k.text;
    else
      EXPECT_EQ(got, k.expect) << k.text;
  }
  // GE before an E with its diaeresis goes with the mark; GE before EI only with J.
  std::vector<uint8_t> w = b.Codes("GEE4ERD");
  EXPECT_TRUE(dict::DictDutchRemoveGE(c, w));
  EXPECT_EQ(w, b.Codes("EERD"));
  w = b.Codes("GEEIND");
  EXPECT_FALSE(dict::DictDutchRemoveGE(c, w));
  w = b.Codes("GEIJKT");
  EXPECT_TRUE(dict::DictDutchRemoveGE(c, w));
  EXPECT_EQ(w, b.Codes("IJKT"));
}

}  // namespace
