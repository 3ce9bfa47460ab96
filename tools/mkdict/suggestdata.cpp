// The rules block's tables for the suggestions: the endings a stored word's class
// makes of it (one inflection rule per ending bit of the class), the pairs that
// rewrite a word's beginning when the first letters were spelt by ear, and the
// rewrites that bring words that sound alike to one normal form.
#include "tools/mkdict/suggestdata.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace mkdict {
namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Beginnings spelt alike by ear: each pair is tried both ways at the first or
// second letter of a misspelt word.
const Pairs kEnglishSubst = {{"PH", "F"}, {"KN", "N"}, {"WR", "R"}, {"PS", "S"},  {"GN", "N"}, {"WH", "W"},
                             {"C", "K"},  {"CH", "K"}, {"SC", "S"}, {"C", "S"},   {"X", "Z"},  {"G", "J"},
                             {"Y", "I"},  {"QU", "KW"}, {"RH", "R"}, {"AU", "O"}, {"EA", "E"}, {"OU", "OW"}};
const Pairs kFrenchSubst = {{"PH", "F"}, {"QU", "K"}, {"C", "K"}, {"C", "S"}, {"Y", "I"}, {"AU", "O"}, {"EAU", "O"}};
const Pairs kSouthSubst = {{"PH", "F"}, {"C", "K"}, {"QU", "K"}, {"Y", "I"}, {"B", "V"}, {"H", "A"}};
const Pairs kNorthSubst = {{"PH", "F"}, {"V", "F"}, {"C", "K"}, {"TH", "T"}, {"Y", "I"}, {"W", "V"}};

// Normal forms: the first pair that applies rewrites, then the search starts
// again; no right side holds a left side that comes before it.
const Pairs kEnglishRewrite = {{"PH", "F"}, {"CK", "K"}, {"CE", "SE"}, {"CI", "SI"}, {"CY", "SY"}, {"C", "K"},
                               {"Q", "K"},  {"X", "KS"}, {"KN", "N"}, {"WR", "R"},  {"WH", "W"},  {"Z", "S"},
                               {"Y", "I"},  {"IE", "I"}, {"EI", "I"}, {"EA", "E"},  {"OU", "U"},  {"DG", "G"}};
const Pairs kFrenchRewrite = {{"PH", "F"}, {"QU", "K"}, {"CE", "SE"}, {"CI", "SI"}, {"C", "K"}, {"Q", "K"},
                              {"Y", "I"},  {"EAU", "O"}, {"AU", "O"}, {"AI", "E"},  {"EI", "E"}};
const Pairs kSouthRewrite = {{"PH", "F"}, {"QU", "K"}, {"CE", "SE"}, {"CI", "SI"}, {"C", "K"}, {"Q", "K"},
                             {"Y", "I"},  {"V", "B"},  {"H", "A"}};
const Pairs kNorthRewrite = {{"PH", "F"}, {"CK", "K"}, {"C", "K"}, {"Q", "K"}, {"V", "F"}, {"W", "V"},
                             {"TH", "T"}, {"Y", "I"},  {"IE", "I"}, {"EI", "AI"}, {"Z", "TS"}};

const Pairs& SubstFor(int language) {
  switch (language) {
    case 1: case 2: case 15: return kEnglishSubst;
    case 3: case 4: return kFrenchSubst;
    case 5: case 6: case 12: case 14: return kSouthSubst;
    default: return kNorthSubst;
  }
}
const Pairs& RewriteFor(int language) {
  switch (language) {
    case 1: case 2: case 15: return kEnglishRewrite;
    case 3: case 4: return kFrenchRewrite;
    case 5: case 6: case 12: case 14: return kSouthRewrite;
    default: return kNorthRewrite;
  }
}

void WritePairs(std::array<uint8_t, dict::kRulesSize>& r, int at, int countAt, int max, const Pairs& pairs,
                const Alphabet& a) {
  int n = 0;
  for (auto [from, to] : pairs) {
    std::vector<uint8_t> x = a.Codes(from), y = a.Codes(to);
    if (x.empty() || x.size() > 4 || y.size() > 5) throw std::runtime_error("a suggestion pair is too long");
    if (n >= max) throw std::runtime_error("too many suggestion pairs");
    uint8_t* e = &r[static_cast<size_t>(at + dict::rb::PairSize * n++)];
    std::copy(x.begin(), x.end(), e);
    std::copy(y.begin(), y.end(), e + 4);
    e[9] = static_cast<uint8_t>(x.size());
    e[10] = static_cast<uint8_t>(y.size());
  }
  dict::Put16(&r[static_cast<size_t>(countAt)], static_cast<uint16_t>(n));
}

}  // namespace

void WriteSuggestionTables(const SuggestionInput& in, std::array<uint8_t, dict::kRulesSize>& r) {
  using namespace dict::rb;
  const Alphabet& a = in.alphabet;
  // Endings: one per ending bit, the stem's own ending removed and the suffix added.
  // The table holds 21 endings; the forms of any further ones are not offered.
  const int endings = std::min(static_cast<int>(in.endings.size()), MaxEndings);
  std::vector<bool> usable(static_cast<size_t>(endings), false);
  for (int i = 0; i < endings; ++i) {
    std::vector<uint8_t> removed = a.Codes(in.endings[static_cast<size_t>(i)].stem);
    std::vector<uint8_t> added = a.Codes(in.endings[static_cast<size_t>(i)].suffix);
    if (removed.size() > 5 || added.size() > 7) continue;  // too long for an entry: its forms are not offered
    usable[static_cast<size_t>(i)] = true;
    uint8_t* e = &r[static_cast<size_t>(Endings + EndingSize * i)];
    if (removed.empty()) e[0] = dict::kCodeHyphen;
    std::copy(removed.begin(), removed.end(), e);
    std::copy(added.begin(), added.end(), e + 6);
  }
  // Inflection rules by class difference: a plain class is a mask of ending
  // bits, a name with possessive takes the possessive ending. There is room for
  // fewer rules than all masks together ask, so the classes with the most
  // words keep all their endings and the rarest lose theirs first.
  std::vector<std::vector<int>> want(MaxClassInflections);
  auto wants = [&](int d, int b) {
    if (b >= 0 && b < endings && usable[static_cast<size_t>(b)] && d >= 0 && d < MaxClassInflections)
      want[static_cast<size_t>(d)].push_back(b);
  };
  for (auto [offset, bits] : in.families)
    for (int m = 1; m < (1 << bits); ++m)
      for (int b = 0; b < endings && b < bits; ++b)
        if ((m & (1 << b)) && in.endings[static_cast<size_t>(b)].category < 0) wants(offset + m, b);
  for (int b = 0; b < endings; ++b)
    if (in.endings[static_cast<size_t>(b)].category >= 0) wants(in.endings[static_cast<size_t>(b)].category, b);
  if (in.possessive >= 0) wants(in.namePossessiveClass, in.possessive);
  std::vector<std::tuple<size_t, int, int>> asks;  // words, class difference, ending
  for (int d = 0; d < MaxClassInflections; ++d)
    for (int b : want[static_cast<size_t>(d)])
      asks.push_back({d < static_cast<int>(in.wordsOfClass.size()) ? in.wordsOfClass[static_cast<size_t>(d)] : 0, d, b});
  std::stable_sort(asks.begin(), asks.end(), [](auto& x, auto& y) { return std::get<0>(x) > std::get<0>(y); });
  std::vector<std::vector<int>> keep(MaxClassInflections);
  for (size_t i = 0; i < asks.size() && i < static_cast<size_t>(MaxInflections); ++i)
    if (std::get<0>(asks[i]) > 0) keep[static_cast<size_t>(std::get<1>(asks[i]))].push_back(std::get<2>(asks[i]));
  int rule = 0;
  for (int d = 0; d < MaxClassInflections; ++d) {
    r[static_cast<size_t>(ClassInflections + d)] = static_cast<uint8_t>(rule);
    std::sort(keep[static_cast<size_t>(d)].begin(), keep[static_cast<size_t>(d)].end());
    for (int b : keep[static_cast<size_t>(d)]) {
      uint8_t* e = &r[static_cast<size_t>(Inflections + InflectionSize * rule++)];
      dict::Put16(e, static_cast<uint16_t>(b));
      dict::Put16(e + 2, 0);
    }
  }
  // The byte after the last class difference ends its range; it is the first
  // special class, which the last class difference never needs.
  WritePairs(r, SubstPairs, SubstCount, MaxSubstPairs, SubstFor(in.language), a);
  WritePairs(r, RewritePairs, RewriteCount, MaxRewritePairs, RewriteFor(in.language), a);
}

}  // namespace mkdict
