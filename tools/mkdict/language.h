// The languages the dictionary builder knows: which word list each is made from,
// how its letters become codes, and which endings its rules strip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdict/dictwriter.h"

namespace mkdict {

struct Language {
  int number;              // the spelling program's language number
  const char* key;         // the file's base name (and the key of section "Dictionary Files")
  const char* list;        // the word list Debian installs
  const char* marks;       // accents that take the mark digits 1, 2, ... first (see Accent)
  std::vector<std::pair<const char*, const char*>> endings;  // ending, what the stem ends with instead
};

const std::vector<Language>& Languages();
const Language* FindLanguage(const std::string& key);

// A line of a word list as UTF-8: lists are UTF-8, but some are Latin-1, which
// a line that is no valid UTF-8 is taken to be.
std::string ListLine(const std::string& raw);
// Reads a word list (one word a line); false when the file cannot be read.
bool ReadList(const std::string& path, std::vector<std::string>& words);

// One UTF-8 character as a code page 850 byte (0 when the code page has none).
uint8_t Cp850FromUnicode(uint32_t cp);
// A UTF-8 word in code page 850; false when a character has no byte there.
bool Utf8ToCp850(const std::string& utf8, std::string& out);

// How the builder and the spelling check see one word of a list.
enum class Kind { Plain, Name, Capitals, Pattern, Refused };

// The letter layout of one dictionary, made from the characters its list uses.
struct Alphabet {
  int n = 30;
  std::vector<uint8_t> specials;   // code page 850 bytes of the accented letters
  std::vector<char> base, mark, upper;  // per special: base letter, mark digit, 'U' or 'L'
  int Special(uint8_t c) const;
  // Canonical form (capital letters, a mark digit after an accented letter);
  // false for a character the layout cannot write.
  bool Canonical(const std::string& cp850, std::string& canon) const;
  // The codes of a canonical form.
  std::vector<uint8_t> Codes(const std::string& canon) const;
};

// The case kind of a word as the check takes it apart: all small, first capital
// (each part of a hyphenated word), all capitals; anything else is refused.
Kind CaseKind(const std::string& cp850, int language);

struct BuildReport {
  size_t listed = 0, kept = 0, stored = 0, derived = 0;
  size_t unwritable = 0, mixedCase = 0, pieces = 0, tooShort = 0, tooLong = 0, notLetterFirst = 0;
  std::vector<std::string> chosenEndings;
};

// Builds the dictionary of a language from the words of its list (UTF-8 lines).
// Returns the file's bytes.
// stored: the words written, with their classes, for a read-back check.
std::vector<uint8_t> BuildDictionary(const Language& lang, const std::vector<std::string>& utf8Words,
                                     BuildReport& report, std::vector<Word>* stored = nullptr, size_t minGain = 20);

// Whether the builder keeps a list word (so that the check must accept it), and why not.
struct WordFate {
  bool kept = false;
  std::string cp850;
  const char* why = "";
};
WordFate ClassifyWord(const Language& lang, const Alphabet& a, const std::string& utf8);
Alphabet MakeAlphabet(const Language& lang, const std::vector<std::string>& utf8Words);

}  // namespace mkdict
