// Alternatives for the word checked last: the main dictionary is searched around
// the word, the dictionary's inflected forms of each stored word are tried, the
// beginning of the word is rewritten with the language's substitution pairs,
// near misses in the first three letters are looked up, and the user's words are
// searched when the open asked for it. Every candidate is compared with the word
// on letter codes and ranked 0-99; the eight best are kept in rank order, written
// in the capitals of the misspelled word (or those its class asks for).
#pragma once

#include <cstdint>
#include <functional>

#include "speller/dictengine.h"

namespace dict {

// One alternative: score = rank * 10 + kind, and the word in code page 850.
struct DictAltSlot {
  int16_t score = 0;
  char word[30] = {};
};
constexpr int kAltSlots = 8;
constexpr int kAltWordMax = 29;   // a longer candidate does not fit a slot and is dropped
constexpr int kSuggestMaxLen = 40;  // words this long or longer get no alternatives

// Asked before every block the search reads; a nonzero answer stops the search.
using DictPollFn = std::function<int()>;

// Builds the list for the last checked word (c.word): the number of
// alternatives, 0 for words of 40 or more characters, -1 when the user
// dictionary could not be searched or a poll stopped the dictionary scan.
// count always holds the slots in use, also after a stop.
int DictSuggestAll(DictContext& c, DictAltSlot* list, int& count, const DictPollFn& poll);

// The pieces, for the tests.

// Case class of a mixed-case word as the suggestions take it: 0, 1 or 2.
int DictSuggestCase(const char* text, int length);
// Runs of equal codes reduced to one, a final full stop dropped: the length.
int DictCollapse(const uint8_t* codes, int length, uint8_t* out);
// Replaces the first occurrence of a by b: the new length, 0 when a does not
// occur (or the result would pass max codes).
int DictReplaceFirst(uint8_t* word, int length, const uint8_t* a, int la, const uint8_t* b, int lb, int max);
// The normal form of a collapsed form (the rewrite pairs applied until none
// applies): its length.
int DictNormalize(const DictContext& c, const uint8_t* collapsed, int length, uint8_t* out);
// Distance of two normal forms.
int DictNormalDistance(const uint8_t* n, int nl, const uint8_t* m, int ml);
// 2 x matched codes, 0 or -1 (too many misses). t: the codes matched in place;
// hopeless: the pair is too far apart to try the candidate's inflections.
int DictSimilarity(const uint8_t* word, int wl, const uint8_t* cand, int cl, int* t, bool* hopeless);
// Keeps the list sorted by rank; the rank is capped at 99.
void DictListInsert(DictAltSlot* list, int& count, int rank, const char* text, int kind);
// Codes to code page 850 text in a case mode (0 small, 1 first capital, 2
// capitals, 3 the per-letter pattern of a German class); false when a code has
// no letter or the text does not fit.
bool DictCodesToText(const DictContext& c, const uint8_t* codes, int length, int caseMode, int patternType,
                     char* out, int size);

}  // namespace dict
