// Writes main dictionary files: header, word blocks, indexes, frequent-word list
// and rules block, in the layout the spelling program reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "speller/dictfmt.h"

namespace mkdict {

struct Word {
  std::vector<uint8_t> codes;  // letter codes, the first one a letter, at least two
  uint8_t cls = 0;             // end code
  uint32_t extra = 0;          // extra class value (written only with class bits on)
};

// What a dictionary file is made of besides its words: the header values, the letter
// list, digraphs, suffix strings, the frequent-word list and the rules block.
struct DictLayout {
  int n = 30;
  int baseClass = 120;
  bool classBits = false;
  int blockSize = 512;
  int userWordLimit = 40;
  int addBufferSize = 600;
  int cacheCapacity = 6000, cacheStep = 16, cacheAverage = 10;
  int maxWordLen = 40;
  int suggestWindow = 3;
  int classLimit = 250;
  std::vector<uint8_t> letterList;                      // header letter list (codes)
  std::string text;                                     // header text
  std::vector<std::array<uint8_t, 2>> digraphs;         // digraph code n + i stands for pair i
  std::vector<std::vector<uint8_t>> suffixStrings;      // codes and their end code
  std::vector<size_t> preload;                          // indexes of words for the frequent-word list
  std::array<uint8_t, dict::kRulesSize> rules{};
};

// The words must be sorted by their codes and unique. Returns the file's bytes.
std::vector<uint8_t> WriteDictionary(const DictLayout& layout, const std::vector<Word>& words);

// Where each table of a file starts, for tests that cut a file at a boundary.
std::vector<size_t> TableBoundaries(const std::vector<uint8_t>& file);

}  // namespace mkdict
