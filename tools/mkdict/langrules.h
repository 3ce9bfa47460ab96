// What the spelling program's language rules need of a dictionary: the classes
// they name (French and Italian verbs, German nouns and capitals patterns), the
// class groups they look stems up with, and the tables of the rules block they
// read (separable prefixes, compound joints, strong verbs, participle stems).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "speller/dictfmt.h"

namespace mkdict {

struct Alphabet;
enum class Kind;

// Where the classes of a language's words lie (as class - base class).
struct ClassPlan {
  int plainOffset = 0, plainBits = 6;  // small words: offset + the mask of their endings
  int nounOffset = -1, nounBits = 0;   // words with a first capital that take endings (German nouns)
  std::array<uint8_t, 8> special = {64, 65, 66, 67, 68, 69, 70, 71};
  bool possessive = true;              // a name + 's takes special class 1
  int firstGroup = 0;                  // class range entries below it are the named groups
  struct Named {
    int entry, lo, hi;
  };
  std::vector<Named> named;
};
ClassPlan PlanFor(int language);

// An ending whose stems have one fixed class (a verb's infinitive).
struct CategoryEnding {
  std::string suffix, stem;
  int category;  // class - base class of the stems
};

// The classes the language rules fix for some words (canonical form -> class -
// base class) and the endings that make forms from such words.
void LanguageCategories(int language, const std::unordered_map<std::string, Kind>& kinds, int base,
                        std::unordered_map<std::string, int>& fixed, std::vector<CategoryEnding>& endings);

// The capitals pattern (1-10) of a word of mixed case, 0 when it has none.
int CapitalsPattern(const std::string& cp850);

// The language's tables in the rules block, and words the frequent-word list
// must hold from the start (canonical forms).
void WriteLanguageTables(int language, const Alphabet& a, const std::unordered_map<std::string, Kind>& kinds,
                         std::array<uint8_t, dict::kRulesSize>& rules, std::vector<std::string>& preload);

}  // namespace mkdict
