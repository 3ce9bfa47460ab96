// Shared between the spelling command and its dialogs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "edit/spell.h"

struct GPage;

struct SpellScratch;

// One spelling command's state, handed to its dialogs.
struct SpellCheckState {
  PresInst* pres = nullptr;
  TeBlock* block = nullptr;        // the text being checked
  OogsObject* object = nullptr;    // its text object, or null for the outline
  int includeGraphs = 0;
  int lastResult = 0;              // the last check's answer
  std::string word;                // the word in question (at most 64 characters)
  std::string replacement;
  int targetKind = 0;              // 0 text, 1 chart, 2 metafile
  std::string place;               // "Page 2 of 5: Name", or "Outline Text"
  std::string context;             // the words around the word
  int wordOffset = 0;              // of the word in the context
  uint16_t flags = 0;              // 0x08 cannot change, 0x10 too long
  int dialogResult = 0;
  int changed = 0;
  int alternativesFetched = 0;
  int alternativeCount = 0;
  char alternatives[SPELL_ALT_MAX][SPELL_WORD_MAX + 1] = {};
  std::map<std::string, std::string> replaceAll;  // Replace All: word -> replacement
  int recheck = 0;                                // the chosen replacement is checked again
  int textLength = 0;  // of the whole text the word is in
  int textLimit = 0;   // longest text it may become (chart texts), 0 for no limit
  struct SpellScratch* scratch = nullptr;  // the story of the temporary blocks
};

// The longest replacement of the state's word that keeps its text within the limit;
// -1 when the text has no limit.
int SpellReplacementRoom(const SpellCheckState* st);
// True once the spelling program went away during this run: its answers are void.
bool SpellProgramLost();

inline constexpr uint16_t SPELL_FLAG_FIXED = 0x08, SPELL_FLAG_LONG = 0x10;

// Results of the check dialog (543).
inline constexpr int SPELL_DLG_CANCEL = 1, SPELL_DLG_SKIP = 6, SPELL_DLG_REPLACE = 3;

// Runs dialog 543 for the state's word; the dialog's answer (SPELL_DLG_*), with the
// replacement in state->replacement and state->recheck set for Replace of an unknown word.
int SpellRunCheckDialog(SpellCheckState* state);
// Dialog 546 with one or two texts.
void SpellMessage(const std::string& first, const std::string& second);
// Dialog 547: the chosen position in names, or -1.
int SpellRunLanguageDialog(const std::vector<std::string>& names, int current);
// Dialog 545 on the user dictionary at path.
void SpellRunUserDictionary(const std::string& path);
// A text of the front end by its number.
std::string SpellText(uint16_t id);
// The user dictionary's size in bytes (0 when missing).
uint32_t SpellUserDictionarySize();

// Texts of the front end (the resource library's string table).
inline constexpr uint16_t SPELL_STR_PREFIX = 9460, SPELL_STR_SUFFIX = 9461, SPELL_STR_GRAPH = 9462,
                          SPELL_STR_METAFILE = 9463, SPELL_STR_COMPLETE = 9464, SPELL_STR_NO_ALTS = 9465,
                          SPELL_STR_LINKED = 9466, SPELL_STR_LONG = 9467, SPELL_STR_CORRECT = 9468,
                          SPELL_STR_OUTLINE = 9469, SPELL_STR_TEMP_FILE = 9470;
