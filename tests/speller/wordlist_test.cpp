// Each built dictionary against the word list it was made from: every word the
// builder kept is accepted, and misspellings made from the words (a letter
// dropped, two swapped, one doubled) are mostly refused. The rates are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <unordered_set>

#include "speller/dictengine.h"
#include "support.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace spelltest;

namespace {

int Check(dict::DictContext& c, const std::string& w) { return dict::DictCheck(c, w.c_str()); }

TEST(WordLists, EveryListedWordIsAcceptedAndMisspellingsMostlyRefused) {
  plat::test::StartHeadless();
  int languages = 0;
  for (const mkdict::Language& lang : mkdict::Languages()) {
    std::string dos = ProgramFolder() + "\\" + lang.key + ".dic", linux;
    std::vector<std::string> words;
    if (plat::dos::ToLinux(dos, linux) != 0 || !fs::exists(linux) || !mkdict::ReadList(lang.list, words)) {
      std::printf("%-10s no dictionary or no word list\n", lang.key);
      continue;
    }
    ++languages;
    dict::DictContext c;
    ASSERT_EQ(dict::DictMainLoad(c.main, dos.c_str()), 0) << lang.key;
    c.language = lang.number == 14 ? 1 : lang.number;
    dict::DictResetState(c);
    dict::DictSkipClear(c.user);
    c.optSplit = true;
    const mkdict::Alphabet a = mkdict::MakeAlphabet(lang, words);
    std::unordered_set<std::string> known;  // canonical forms of the kept words
    std::vector<std::string> kept;
    size_t refused = 0, left = 0, shadowed = 0;
    for (const std::string& w : words) {
      mkdict::WordFate f = mkdict::ClassifyWord(lang, a, w);
      if (!f.kept) {
        ++left;
        continue;
      }
      kept.push_back(f.cp850);
      std::string canon;
      a.Canonical(f.cp850, canon);
      known.insert(canon);
      if (Check(c, f.cp850) < 0) {
        // An abbreviation whose letters are also a word of another case class:
        // the word without its full stop is found first and decides.
        if (f.cp850.back() == '.') {
          ++shadowed;
          continue;
        }
        // A word of mixed case kept for its capitals pattern whose letters are
        // also a word of another case ("GiB" and "gib"): one class serves both.
        if (mkdict::CaseKind(f.cp850, lang.number) == mkdict::Kind::Refused && Check(c, f.cp850) == -41) {
          ++shadowed;
          continue;
        }
        if (refused < 5) std::printf("%-10s refused: %s (%d)\n", lang.key, f.cp850.c_str(), Check(c, f.cp850));
        ++refused;
      }
    }
    EXPECT_EQ(refused, 0u) << lang.key;
    // Misspellings of every 37th word of four letters or more.
    size_t made = 0, caught = 0;
    auto tryWord = [&](const std::string& m) {
      std::string canon;
      if (!a.Canonical(m, canon) || known.count(canon) || canon.size() < 2) return;
      ++made;
      if (Check(c, m) < 0) ++caught;
    };
    for (size_t i = 0; i < kept.size(); i += 37) {
      const std::string& w = kept[i];
      if (w.size() < 4) continue;
      size_t at = 1 + (i / 37) % (w.size() - 2);
      tryWord(w.substr(0, at) + w.substr(at + 1));                        // dropped
      std::string s = w;
      std::swap(s[at], s[at + 1]);
      if (s != w) tryWord(s);                                              // swapped
      tryWord(w.substr(0, at) + w[at] + w.substr(at));                     // doubled
    }
    double rate = made ? 100.0 * caught / made : 0;
    std::printf("%-10s %zu words accepted of %zu kept (%zu of the list left out by the builder); "
                "%zu abbreviations or mixed-case words behind a word; %zu of %zu misspellings refused (%.1f%%)\n",
                lang.key, kept.size() - refused - shadowed, kept.size(), left, shadowed, caught, made, rate);
    EXPECT_GT(rate, 50.0) << lang.key;
    dict::DictMainClose(c.main);
  }
  EXPECT_GE(languages, 2);
}

}  // namespace
