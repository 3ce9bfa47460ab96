// The spelling engine: one word of the client's text is stripped of its
// punctuation, analysed for case, turned into letter codes and looked up among
// the frequent words, through the suffix rules, in the main dictionary and in the
// user's words. The answer is the word's class, or a negative code that says why
// the word is not accepted.
#pragma once

#include <cstdint>
#include <vector>

#include "speller/dictmain.h"
#include "speller/dictuser.h"

namespace dict {

// A stem produced by the suffix analysis, looked up in the main dictionary later.
struct DictCandidate {
  uint8_t tag = 'A';  // 'A' recorded by a lookup, 'B' queued from the ending list
  uint8_t codes[62] = {};
  int length = 0;
  uint8_t group = 0, key = 0;
  int answer = -1;  // the frequent-word list's answer when it was recorded
};
constexpr int kMaxCandidates = 20;

struct DictContext {
  int language = 0;  // 1-22, 14 and 15 checked as 1
  bool optUserSuggest = false, optDoubled = false, optSplit = false, optSentence = false;
  char word[kTextMax + 1] = {};
  char prevWord[kTextMax + 1] = {};
  int checkedLen = 0, checkedOff = 0;
  int sentenceEnd = -1, prevSentenceEnd = -1;
  int prevClass = 0;
  int hyphenMarks = 0;
  int caseClass = 0;
  bool signLed = false;  // case class -40 from letters mixed with signs, the first character a sign
  char pattern[kTextMax + 2] = {};
  int hyphenPos = -1, apostrophePos = -1;
  bool inCompound = false;
  int frenchElision = 1, frenchPronoun = 0;
  int suggestMask = 7;
  DictMain main;
  DictUser user;
  bool userLoaded = false;
  // Working storage of the suffix analysis.
  std::vector<DictCandidate> candidates;
  int umlautPos = 0, gePos = 0;
  int key1 = -1, key2 = 0;  // adjustment keys; key1 -1: the suffix is not cut yet
  std::vector<uint8_t> cut;  // the stem after the first rule's cut
  bool wholeWordStop = false;  // the word being looked up stood before a full stop
  // Language rules (speller/dictlang.*).
  std::vector<uint8_t> frenchRoot;  // the last stem looked up
  std::vector<uint8_t> checkedCodes;  // the codes the lookup answered for (after an elision: the rest)
  bool frenchEstCe = false;  // the word was the inverted "est-ce"
  bool elided = false;       // an elision moved the check to the rest after the apostrophe
};

// Resets the check state for a fresh open (options are set by the caller).
void DictResetState(DictContext& c);

int DictCheck(DictContext& c, const char* text);
int DictPrepare(DictContext& c, const char* text);
// Canonical form of a part of a word; returns its length (case class in c.caseClass).
int DictAnalyseCase(DictContext& c, const char* text, int length, char* canon);
// Converts a canonical form to codes: failures (0 or negative).
int DictToCodes(DictContext& c, const char* canon, int length, uint8_t* codes);
int DictCheckParts(DictContext& c);
int DictPostCheck(DictContext& c, int cls);
int DictSentenceCheck(DictContext& c, int cls);
int DictFind(const uint8_t* haystack, const uint8_t* needle, int positions, int needleLength);

// Suffix analysis.
int DictLookupStem(DictContext& c, const uint8_t* stem, int length, int group, bool disk);
int DictSuffixAnalysis(DictContext& c, const uint8_t* word, int length, int first, int last, bool disk);
int DictClassAccepted(DictContext& c, int group, int& cls);
void DictSwapEnding(DictContext& c, std::vector<uint8_t>& word, int removed, int first, int last);
int DictExceptionCheck(DictContext& c, const std::vector<uint8_t>& stem, int mode);
int DictQueueEndings(DictContext& c, const std::vector<uint8_t>& stem, int key);
void DictSortCandidates(DictContext& c);

}  // namespace dict
