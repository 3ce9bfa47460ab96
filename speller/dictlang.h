// Language rules of the spelling check that the dictionaries' tables cannot say
// alone: French elisions, inverted pronouns, verb forms and accents on capitals;
// Italian apostrophes, elided articles and enclitic pronouns; Spanish accents on
// capitals; German nouns, capitals patterns, "SS", separable prefixes, GE, the
// umlaut, strong verbs, participles and verb stems; Dutch diaeresis, verb stems
// and GE; and compounds split at a joint.
#pragma once

#include <cstdint>
#include <vector>

#include "speller/dictengine.h"

namespace dict {

// Language numbers the rules name.
constexpr int kFrench = 3, kCanadianFrench = 4, kItalian = 5, kSpanish = 6, kGerman = 7, kDutch = 8, kFinnish = 13;
inline bool IsFrench(int language) { return language == kFrench || language == kCanadianFrench; }

// A rule's answer that is no result: the lookup goes on, with the codes it was
// given replaced where the rule says so.
constexpr int kGoOn = -1000;

// A word of the dictionary as the check finds it (the frequent words, the suffix
// rules, the main dictionary), leaving the check's state as it was. The class, or -1.
int DictFindWord(DictContext& c, const uint8_t* codes, int length);
// A word stored as it stands: the frequent-word list, then the main dictionary.
int DictFindExact(DictContext& c, const uint8_t* codes, int length);

// ---- French.
// Before the lookup of a word with a hyphen: "est-ce", "qu'est-ce" and the
// inverted pronouns. A class or a code, or kGoOn with the codes cut to the verb.
int DictFrenchInversion(DictContext& c, uint8_t* codes, int& length);
// For a word with an apostrophe that the frequent-word list does not hold.
// A class or a code, or kGoOn with the codes replaced by the rest after the
// apostrophe (the checked span moved to it unless the word is a part).
int DictFrenchElision(DictContext& c, const char* part, uint8_t* codes, int& length);
// After a word was found: the agreement of verbs and pronouns with the elision.
int DictFrenchVerbCheck(DictContext& c, int cls, bool userWord);

// ---- Italian.
// Mixed case: a final capital L before a, e, i, o or a capital C, M, T, V before
// i is made small in the part. True when the part changed.
bool DictItalianMixedCase(DictContext& c, char* part, int length);
// Before the lookup of a word with an apostrophe. A class or a code, or kGoOn
// with the codes replaced by the rest to be checked as the word.
int DictItalianApostrophe(DictContext& c, const char* part, uint8_t* codes, int& length);
// For a word found nowhere: a verb with enclitic pronouns. A class or -500.
int DictItalianEnclitics(DictContext& c, const uint8_t* codes, int length);

// ---- Retries of a word that was not found (Dutch diaeresis, German "SS",
// Spanish and French accents on capitals). Each call gives the next text and
// canonical form to look up; false when there are no more.
struct DictRetry {
  int step = 0;
  int caseClass = 0;         // the case class of the word as written
  std::vector<int> marks;    // positions tried so far
};
bool DictNextRetry(DictContext& c, const char* part, int partLength, const char* canon, int canonLength,
                   DictRetry& retry, char* outPart, char* outCanon, int& outCanonLength);

// ---- Compounds (languages 7 and above): a hyphen put where a joint's linking
// letter stands, the letter after it made a capital. True when the text changed.
bool DictCompoundSplit(DictContext& c, char* text);

// ---- German.
// Per-letter capitals of the classes above special class 6: the class or -41.
int DictGermanPattern(DictContext& c, int cls);
// Nouns written in small letters: -30, else the class.
int DictGermanNounCheck(DictContext& c, int cls);
// The rules run at the start of the suffix analysis: the umlaut position, ZU
// infinitives, strong verbs, participles. A class, or -1.
int DictGermanStart(DictContext& c, const uint8_t* word, int length);
// Takes a GE out of the stem as the GE rule says; sets the GE position.
void DictGermanRemoveGE(DictContext& c, std::vector<uint8_t>& stem);
// Verb stems on -ELN and -ERN, for stems of class groups below 19.
void DictGermanStemEnding(DictContext& c, std::vector<uint8_t>& stem, int group);
// The umlaut position of a word (from 1), 0 when none.
int DictGermanUmlautPosition(DictContext& c, const uint8_t* word, int length);

// ---- Dutch.
// The verb-stem change of one flag (1, 2 or 4) on a stem: true when it applied.
bool DictDutchStemChange(DictContext& c, std::vector<uint8_t>& stem, int flag);
// The GE prefix of a rule with flag 8: true when a GE was taken out of the word
// (the second adjustment key set).
bool DictDutchRemoveGE(DictContext& c, std::vector<uint8_t>& word);

// A separable prefix of the rules block (German and Dutch).
bool DictIsSeparablePrefix(const DictContext& c, const uint8_t* codes, int length);

}  // namespace dict
