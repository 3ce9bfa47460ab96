// The main dictionary: a read-only file of compressed word blocks with the indexes
// that find a block, the frequent-word list kept in memory, and the rules block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "speller/dictfmt.h"

namespace dict {

// File access on DOS file handles through the layer's file functions.
constexpr int kFileCreate = 0x100, kFileReadWrite = 0x2;
int DictFileOpen(int* handle, const char* path, int mode);
int DictFileClose(int handle);
long DictFileSeek(int handle, long offset, int origin);
int DictFileRead(int handle, void* buffer, int count);
int DictFileWrite(int handle, const void* buffer, int count);

// One decoded block.
struct DictBlock {
  bool valid = false;
  int number = -1;
  std::vector<uint8_t> text;           // each word's codes after its first two, then its end code
  std::vector<uint16_t> offsets;       // start of each word in text
  std::vector<uint32_t> extra;         // extra class value of each word
  std::vector<uint8_t> first, last;    // first and last word with their two leading codes
  uint8_t lastClass = 0;
};

// The frequent-word list: a sorted linked list of code words with a sparse index.
struct DictWordCache {
  int capacity = 0, step = 1, average = 0;
  int count = 0;         // entries in use, the head (entry 0) included
  int indexEnd = 0;      // links[capacity .. indexEnd) is the index
  int textBytes = 0;
  int insertions = 0;
  std::vector<uint8_t> text;      // capacity * average bytes
  std::vector<uint8_t> classes;   // capacity
  std::vector<uint16_t> offsets;  // capacity
  std::vector<uint16_t> links;    // capacity + capacity / step
  int foundPrev = 0, foundNext = 0;  // insertion point of the last find
};

struct DictMain {
  int file = -1;
  // Header values.
  uint8_t classBits = 0;
  int n = 0;  // alphabet size
  int blockCount = 0;
  uint32_t tableOffset = 0;
  int suffixSize = 0, digraphSize = 0, userWordLimit = 0, addBufferSize = 0, codeBits = 6;
  int maxWordLen = 0, blockSize = 0, baseClass = 0, suggestWindow = 0, classLimit = 0;
  uint16_t kept[6] = {};
  uint8_t letterList[hdr::LetterListSize] = {};
  char text[hdr::TextSize] = {};
  // Tables.
  std::vector<uint16_t> pairs;  // n * n, the first entries holding the suffix string offsets
  int suffixCount = 0;
  std::vector<uint16_t> key1, key2, wordNum;
  std::vector<uint8_t> suffixes, digraphs;
  DictWordCache cache;
  std::array<uint8_t, kRulesSize> rules{};
  DictBlock block;
  uint32_t lastExtra = 0;  // extra class value of the last word found in a block
};

// Loads the file: 0, or -10 to -27 for the step that failed. The file stays open.
int DictMainLoad(DictMain& d, const char* path);
void DictMainClose(DictMain& d);
// The word's end code, or -1. followedByStop: the word stood before a full stop
// in the text, so an entry stored with the full-stop code also matches.
int DictMainLookup(DictMain& d, const uint8_t* word, int length, bool followedByStop = false);
int DictCacheFind(DictMain& d, const uint8_t* word, int length);
int DictCacheInsert(DictMain& d, const uint8_t* word, int cls, int length);
int DictBlockFind(const DictMain& d, const uint8_t* word, int length);
int DictBlockRead(DictMain& d, DictBlock& b, const uint8_t* word, int number);
int DictBlockDecode(const DictMain& d, DictBlock& b, const uint8_t* raw, int number, const uint8_t* word,
                    int length);
// Ends the last word of a block's pair range for the given pair; used by the scans.
void DictPairRange(const DictMain& d, int number, int pair, int* first, int* last);

// Byte comparison of code strings: shorter first when one begins the other.
int DictCompareCodes(const uint8_t* a, int la, const uint8_t* b, int lb);

}  // namespace dict
