// The main dictionary reader on files the builder wrote: every word found with
// its class across blocks and 16-bit word-number wraps, digraphs, suffix strings
// and class bits decoded; the frequent-word list growing; and damaged files
// (cut at each table, header values out of bounds) failing with their codes.
#include <gtest/gtest.h>

#include <cstring>

#include "speller/dictmain.h"
#include "support.h"
#include "tools/mkdict/dictwriter.h"
#include "win/testing.h"

using namespace spelltest;
using dict::DictMain;

namespace {

constexpr int kN = 30, kBase = 160;

uint8_t L(char c) { return static_cast<uint8_t>(kN - 26 + (c - 'A')); }
std::vector<uint8_t> Codes(const std::string& s) {
  std::vector<uint8_t> v;
  for (char c : s) v.push_back(c == '.' ? dict::kCodeStop : c == '\'' ? dict::kCodeApostrophe : L(c));
  return v;
}

mkdict::DictLayout BaseLayout() {
  mkdict::DictLayout s;
  s.n = kN;
  s.baseClass = kBase;
  s.cacheCapacity = 200;
  s.cacheStep = 4;
  s.cacheAverage = 12;
  s.digraphs = {{{L('E'), L('R')}}, {{L('I'), L('N')}}, {{L('S'), L('T')}}};
  s.suffixStrings = {{L('I'), L('N'), L('G'), static_cast<uint8_t>(kBase + 3)},
                     {L('E'), L('D'), static_cast<uint8_t>(kBase + 2)}};
  return s;
}

// Words of three letters after the pair, for each of the given pairs: 26^3 a pair.
std::vector<mkdict::Word> Synthetic(const std::vector<std::string>& pairs, int every = 1) {
  std::vector<mkdict::Word> out;
  int i = 0;
  for (const std::string& p : pairs)
    for (char a = 'A'; a <= 'Z'; ++a)
      for (char b = 'A'; b <= 'Z'; ++b)
        for (char c = 'A'; c <= 'Z'; ++c) {
          if (i++ % every) continue;
          std::string w = p + a + b + c;
          if ((a + b + c) % 5 == 0) w += "ING";
          if ((a + b) % 7 == 0) w += "ED";
          out.push_back({Codes(w), static_cast<uint8_t>(kBase + (a + b + c) % 5), 0});
        }
  std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.codes < y.codes; });
  out.erase(std::unique(out.begin(), out.end(), [](auto& x, auto& y) { return x.codes == y.codes; }), out.end());
  return out;
}

class MainDict : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    dir = Dir("maindict");
  }
  int Load(const std::vector<uint8_t>& bytes, DictMain& d, const std::string& name = "t.dic") {
    WriteBytes(dir / name, bytes);
    return dict::DictMainLoad(d, Dos(dir / name).c_str());
  }
  int Lookup(DictMain& d, const std::vector<uint8_t>& w, bool stop = false) {
    return dict::DictMainLookup(d, w.data(), static_cast<int>(w.size()), stop);
  }
  fs::path dir;
};

TEST_F(MainDict, EveryWordComesBackWithItsClassAcrossBlocksAndWraps) {
  // More than 65536 words: word numbers wrap twice inside the file.
  auto words = Synthetic({"AB", "AC", "BA", "BE", "CO"});
  ASSERT_GT(words.size(), 70000u);
  for (bool classBits : {false, true}) {
    mkdict::DictLayout s = BaseLayout();
    s.classBits = classBits;
    for (size_t i = 0; i < words.size(); ++i) words[i].extra = classBits ? static_cast<uint32_t>(i % 3) : 0;
    DictMain d;
    ASSERT_EQ(Load(mkdict::WriteDictionary(s, words), d), 0);
    ASSERT_GT(d.blockCount, 100);
    size_t wrong = 0, extraWrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      if (Lookup(d, words[i].codes) != words[i].cls) ++wrong;
      if (classBits && d.lastExtra != words[i].extra) ++extraWrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(extraWrong, 0u);
    // Words that are not there: other pairs, a missing ending, a longer word.
    for (const char* w : {"AAAAA", "ABZZ", "ABAAAX", "CZZZZ", "ZZZZZ", "BEAAAINGS", "DOAAA"})
      EXPECT_EQ(Lookup(d, Codes(w)), -1) << w;
    dict::DictMainClose(d);
  }
}

TEST_F(MainDict, BlockEdgesFullStopEntriesAndEmptyPairs) {
  auto words = Synthetic({"MA"}, 3);
  words.push_back({Codes("MR."), static_cast<uint8_t>(kBase + 4), 0});
  words.push_back({Codes("ZYZZYVA"), kBase, 0});
  std::sort(words.begin(), words.end(), [](auto& x, auto& y) { return x.codes < y.codes; });
  mkdict::DictLayout s = BaseLayout();
  DictMain d;
  ASSERT_EQ(Load(mkdict::WriteDictionary(s, words), d), 0);
  // The first word of every block, found from a fresh start each time.
  for (int k = 0; k + 1 < d.blockCount; ++k) {
    const auto& w = words[d.wordNum[k]];
    d.block.valid = false;
    EXPECT_EQ(Lookup(d, w.codes), w.cls) << "block " << k;
  }
  // The last word of the last block, and beyond it.
  EXPECT_EQ(Lookup(d, Codes("ZYZZYVA")), kBase);
  EXPECT_EQ(Lookup(d, Codes("ZYZZYVAS")), -1);
  EXPECT_EQ(Lookup(d, Codes("ZZZ")), -1);
  // An entry stored with its full stop matches a word that stood before one.
  EXPECT_EQ(Lookup(d, Codes("MR")), -1);
  EXPECT_EQ(Lookup(d, Codes("MR"), true), kBase + 4);
  // A pair without words is not found, whatever block the keys point to.
  EXPECT_EQ(Lookup(d, Codes("MBAAA")), -1);
  EXPECT_EQ(Lookup(d, Codes("LZZZZ")), -1);
}

TEST_F(MainDict, FrequentWordListFindsInsertsAndFills) {
  auto words = Synthetic({"TO"}, 40);
  mkdict::DictLayout s = BaseLayout();
  s.preload = {0, 3, 7, 9, 20};
  DictMain d;
  ASSERT_EQ(Load(mkdict::WriteDictionary(s, words), d), 0);
  for (size_t i : s.preload)
    EXPECT_EQ(dict::DictCacheFind(d, words[i].codes.data(), static_cast<int>(words[i].codes.size())), words[i].cls);
  EXPECT_EQ(dict::DictCacheFind(d, words[1].codes.data(), static_cast<int>(words[1].codes.size())), -1);
  // Insert the rest in a scattered order; each is found and the list stays sorted.
  int inserted = 0, full = 0;
  for (size_t k = 0; k < words.size(); ++k) {
    size_t i = (k * 37) % words.size();
    int r = dict::DictCacheInsert(d, words[i].codes.data(), words[i].cls, static_cast<int>(words[i].codes.size()));
    if (r == -1) ++inserted;
    if (r == -2) ++full;
  }
  EXPECT_GT(inserted, 100);
  EXPECT_GT(full, 0);  // 200 entries of room
  const auto& c = d.cache;
  std::vector<uint8_t> prev;
  int walked = 0;
  for (int e = c.links[0]; e; e = c.links[e], ++walked) {
    const uint8_t* w = c.text.data() + c.offsets[e];
    std::vector<uint8_t> cur(w, w + std::strlen(reinterpret_cast<const char*>(w)));
    EXPECT_LT(prev, cur);
    prev = cur;
    EXPECT_EQ(dict::DictCacheFind(d, cur.data(), static_cast<int>(cur.size())), c.classes[e]);
  }
  EXPECT_EQ(walked, c.count - 1);
}

TEST_F(MainDict, AFileCutAtEachTableFailsWithThatTablesCode) {
  auto words = Synthetic({"PA"}, 20);
  mkdict::DictLayout s = BaseLayout();
  s.preload = {1, 2, 3};
  auto full = mkdict::WriteDictionary(s, words);
  auto b = mkdict::TableBoundaries(full);
  ASSERT_EQ(b.size(), 12u);
  ASSERT_EQ(b.back(), full.size());
  // Ends of: header, (blocks), pairs, keys, word numbers, suffixes, digraphs,
  // frequent-word text, classes, offsets, links, rules.
  const int codes[] = {-12, -14, -14, -15, -16, -17, -18, -23, -24, -25, -26, -27};
  for (size_t i = 0; i < b.size(); ++i) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(b[i] - 1));
    DictMain d;
    EXPECT_EQ(Load(cut, d), codes[i]) << "cut at " << b[i] - 1;
    EXPECT_EQ(d.file, -1);
  }
  DictMain d;
  EXPECT_EQ(Load(full, d), 0);
  EXPECT_EQ(Load({}, d), -12);
  EXPECT_EQ(dict::DictMainLoad(d, Dos(dir / "no such.dic").c_str()), -10);
}

TEST_F(MainDict, HeaderValuesPastTheirBoundsFail) {
  auto words = Synthetic({"PA"}, 20);
  mkdict::DictLayout s = BaseLayout();
  s.preload = {1, 2, 3};
  const auto good = mkdict::WriteDictionary(s, words);
  const uint32_t tables = dict::Get32(good.data() + dict::hdr::TableOffset);
  struct Case {
    const char* what;
    int offset;
    uint32_t value;
    bool wide;
    int code;
  };
  const Case cases[] = {
      {"alphabet below the letters", dict::hdr::Alphabet, 29, false, -12},
      {"alphabet past nine marks", dict::hdr::Alphabet, 40, false, -12},
      {"code size", dict::hdr::CodeBits, 5, false, -12},
      {"block size 0", dict::hdr::BlockSize, 0, false, -12},
      {"block size 513", dict::hdr::BlockSize, 513, false, -12},
      {"no block count", dict::hdr::BlockCount, 0, false, -12},
      {"base class among letter windows", dict::hdr::BaseClass, 100, false, -12},
      {"base class past a byte", dict::hdr::BaseClass, 256, false, -12},
      {"maximum word length", dict::hdr::MaxWordLen, 65, false, -12},
      {"user-word limit", dict::hdr::UserWordLimit, 0, false, -12},
      {"tables inside the blocks", dict::hdr::TableOffset, 512, true, -13},
      {"tables past the end", dict::hdr::TableOffset, tables + 100000, true, -14},
      {"more blocks than the file holds", dict::hdr::BlockCount, 60000, false, -13},
      {"suffix strings without their end", dict::hdr::SuffixSize, 3, false, -17},
      {"odd digraph table", dict::hdr::DigraphSize, 5, false, -18},
      {"digraph codes reaching the end codes", dict::hdr::DigraphSize, 60, false, -18},
      {"frequent-word text past its room", dict::hdr::CacheAverage, 6000, false, -22},
      {"more stored entries than room", dict::hdr::CacheCount, 200, false, -22},
      {"index end past the links", dict::hdr::CacheIndexEnd, 300, false, -22},
      {"stored text as large as its room", dict::hdr::CacheTextBytes, 2400, false, -22},
      {"more stored entries than the list links", dict::hdr::CacheCount, 50, false, -26},
  };
  for (const Case& c : cases) {
    auto bad = good;
    if (c.wide)
      dict::Put32(bad.data() + c.offset, c.value);
    else
      dict::Put16(bad.data() + c.offset, static_cast<uint16_t>(c.value));
    DictMain d;
    EXPECT_EQ(Load(bad, d), c.code) << c.what;
  }
  // A link that leaves the list, and one that makes it a ring.
  const size_t links = good.size() - dict::kRulesSize - (200 + 200 / 4) * 2;
  for (uint16_t v : {uint16_t{250}, uint16_t{1}}) {
    auto bad = good;
    dict::Put16(bad.data() + links + 2 * 3, v);
    DictMain d;
    EXPECT_EQ(Load(bad, d), -26) << v;
  }
}

TEST_F(MainDict, DamagedBlocksAreNotFoundWithoutHarm) {
  auto words = Synthetic({"RA", "RE"}, 7);
  mkdict::DictLayout s = BaseLayout();
  auto file = mkdict::WriteDictionary(s, words);
  // Scribble over the blocks; lookups answer, right or not, and never crash.
  for (size_t i = 512; i < dict::Get32(file.data() + dict::hdr::TableOffset); i += 13) file[i] ^= 0x5A;
  DictMain d;
  ASSERT_EQ(Load(file, d), 0);
  for (const auto& w : words) (void)Lookup(d, w.codes);
}

}  // namespace
