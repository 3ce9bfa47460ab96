// The user's words: the user dictionary file (sorted lines of OEM text, CR LF
// after each, one Ctrl-Z at the end), the words added during this run, the skip
// list and the replacement pairs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dict {

constexpr int kSkipSize = 1000, kPairsSize = 1000;
constexpr uint8_t kEndMark = 26;

struct DictUser {
  int handle = -1;
  long logical = 0;                 // bytes up to and including the end mark
  std::string path;
  int limit = 0;                    // longest word the file and the add buffer take
  std::vector<uint8_t> add;         // the add buffer and one 0 behind it
  std::array<uint8_t, kSkipSize> skip{};
  std::array<uint8_t, kPairsSize> pairs{};
  int pairsUsed = 0;
};

// Sets up the buffers of a user dictionary of the main dictionary's sizes.
void DictUserInit(DictUser& u, int addBufferSize, int userWordLimit);
int DictUserOpen(DictUser& u, const char* path);
void DictUserClose(DictUser& u);
int DictUserLookup(DictUser& u, const char* word, int length);
int DictUserAdd(DictUser& u, const char* word);
int DictUserSave(DictUser& u);
int DictUserShrink(DictUser& u);
int DictUserNext(DictUser& u, const char* word, std::string& next);
int DictUserInsert(DictUser& u, const char* word);
int DictUserDelete(DictUser& u, const char* word);

int DictSkipAdd(DictUser& u, const char* word, int maxWordLen);
bool DictSkipFind(const DictUser& u, const char* word);
void DictSkipClear(DictUser& u);
int DictReplaceAdd(DictUser& u, const char* word, const char* replacement);
int DictReplaceFind(const DictUser& u, const char* word, char* replacement, int size);
void DictReplaceClear(DictUser& u);

}  // namespace dict
