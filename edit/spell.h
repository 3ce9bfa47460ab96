// The spelling front end: Tools Spell Check over the outline, the text being edited, the
// current page or the whole presentation, the language choice and the user-dictionary
// editor. Words are verified by the spelling program (OXELSPELL), started on demand and
// driven with its window messages, one shared block of global memory and global atoms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/windows.h"

struct PresInst;
struct TeBlock;
struct OogsObject;

// The spelling program's messages.
inline constexpr UINT WM_DICT_CHECKWORD = 1135;
inline constexpr UINT WM_DICT_SUGGEST = 1136;
inline constexpr UINT WM_DICT_OPEN = 1137;
inline constexpr UINT WM_DICT_GETALT = 1139;
inline constexpr UINT WM_DICT_SKIPWORD = 1140;
inline constexpr UINT WM_DICT_DETACH = 1142;
inline constexpr UINT WM_DICT_SETREPLACE = 1143;
inline constexpr UINT WM_DICT_GETREPLACE = 1144;
inline constexpr UINT WM_DICT_ATTACH = 1145;
inline constexpr UINT WM_DICT_ADDWORD = 1146;
inline constexpr UINT WM_DICT_SAVEUSER = 1147;
inline constexpr UINT WM_DICT_WORDSPAN = 1150;

// Commands of the Tools Spell Check popup.
inline constexpr int SPELL_CMD_WORD = 641, SPELL_CMD_PAGE = 642, SPELL_CMD_PRESENTATION = 643,
                     SPELL_CMD_LANGUAGE = 644, SPELL_CMD_INCLUDE_GRAPHS = 645, SPELL_CMD_DICTIONARY = 646;

// Dialogs.
inline constexpr uint16_t SPELL_DLG_CHECK = 543, SPELL_DLG_ALTERNATIVES = 544, SPELL_DLG_USERDICT = 545,
                          SPELL_DLG_MESSAGE = 546, SPELL_DLG_LANGUAGE = 547;

// Messages of the front end.
inline constexpr uint16_t SPELL_ERR_ADD_SIZE = 9407, SPELL_ERR_ADD_CHAR = 9408, SPELL_ERR_IN_MAIN = 9409,
                          SPELL_ERR_ADD_FULL = 9410, SPELL_ERR_PREVIOUS = 9411, SPELL_ERR_FORMAT = 9412,
                          SPELL_ERR_UPDATE = 9413, SPELL_ERR_NO_DICT = 9414, SPELL_ERR_IN_USER = 9415,
                          SPELL_ERR_TOO_LARGE = 9416, SPELL_ERR_REPLACE_LENGTH = 9417, SPELL_ERR_START = 9418,
                          SPELL_ERR_LISTBOX = 9419, SPELL_ERR_OPEN = 9405, SPELL_ERR_NO_WORD = 9406;

inline constexpr int SPELL_WORD_MAX = 64;  // characters of a word the spelling program takes
inline constexpr int SPELL_ALT_MAX = 10;
inline constexpr uint32_t SPELL_USERDICT_MAX = 0xE000;  // bytes of the user dictionary

// ---- The client of the spelling program ----
// 1 when the spelling program's window is there (started when it was not).
int SpellStartServer(const char* programDirectory);
// 0 when both dictionaries opened (the user one may be null), -1 when not.
int SpellOpenDicts(const char* mainPath, int languageIndex, const char* userPath, int32_t* result);
// Accepted: the reply's low word (0 or more); rejected: -500 or -499; -5 for a word of
// more than 64 characters. start/length: the checked part of the word; checked: its text;
// replacement (may be null): a stored replacement of a rejected word, or empty.
int SpellCheckWord(const char* word, int* start, int* length, char* checked, char* replacement);
void SpellSkipWord(const char* word, const char* replacement);
void SpellAddWord(const char* word);
// The alternatives of the word last rejected; -1 when there are none.
int SpellGetAlternatives(int* count, char alternatives[SPELL_ALT_MAX][SPELL_WORD_MAX + 1]);
void SpellClose();
// The word's other case form ("Paris" <-> "paris"), or empty.
std::string SpellCaseVariant(const std::string& word);

// Language index 1-25 -> the number the spelling program knows it by.
int SpellLanguageNumber(int index);
// Key of the language in section "Dictionary Files" of VXW.INI (empty for most).
const char* SpellLanguageKey(int index);
// The main dictionary of a language: the key's value, whole when it names a drive,
// else below the program's folder. Empty when the key is empty.
std::string SpellMainDictionaryPath(int index, const char* programDirectory);

// ---- The commands ----
// kind: 1 Word, 2 Current Page, 3 Presentation, 4 Dictionary, 5 Language Options.
void SpellCheckCmd(uint16_t value, PresInst* pres, uint16_t kind, uint16_t includeGraphs);
int SpellMenuCommand(PresInst* pres, int command);
void SpellRegister();
// Forgets the shared block, the spelling program's window and the resolved dictionary (tests).
void SpellResetForTest();

// The words of a user dictionary file's text (lines in the OEM code page ended by CR LF,
// the file ended by Ctrl-Z), in their order; false when the text is no such file
// (no final Ctrl-Z, a word of more than 64 characters).
bool SpellParseUserDictionary(const std::string& text, std::vector<std::string>* words);
// The file's text for the words.
std::string SpellFormatUserDictionary(const std::vector<std::string>& words);
