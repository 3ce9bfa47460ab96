// The rules block's tables that the suggestions read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "speller/dictfmt.h"
#include "tools/mkdict/language.h"

namespace mkdict {

struct SuggestionEnding {
  std::string suffix, stem;  // canonical; stem: what the stem ends with instead
  int category = -1;         // the one class (- base class) whose words take it, or -1: a mask bit
};

struct SuggestionInput {
  int language = 0;
  const Alphabet& alphabet;
  std::vector<SuggestionEnding> endings;  // by bit number
  // The families of classes that are offset + a mask of ending bits (bits in use).
  std::vector<std::pair<int, int>> families;
  int possessive = -1;           // the ending of the possessive, or -1
  int namePossessiveClass = -1;  // class difference of names with a possessive, or -1
  std::vector<size_t> wordsOfClass;  // stored words of each class difference
};

void WriteSuggestionTables(const SuggestionInput& in, std::array<uint8_t, dict::kRulesSize>& rules);

}  // namespace mkdict
