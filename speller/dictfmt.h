// The spelling program's shared numbers: protocol messages, the main dictionary's
// header and table layout, and the places of the rules block's tables. Both the
// program and the dictionary builder (tools/mkdict) use them.
#pragma once

#include <cstdint>

namespace dict {

// ---- Protocol messages (WM_USER + 111 to + 126).
constexpr unsigned WM_DICT_CHECKWORD = 1135;
constexpr unsigned WM_DICT_SUGGEST = 1136;
constexpr unsigned WM_DICT_OPEN = 1137;
constexpr unsigned WM_DICT_GETALT = 1139;
constexpr unsigned WM_DICT_SKIPWORD = 1140;
constexpr unsigned WM_DICT_CLEARSKIP = 1141;
constexpr unsigned WM_DICT_DETACH = 1142;
constexpr unsigned WM_DICT_SETREPLACE = 1143;
constexpr unsigned WM_DICT_GETREPLACE = 1144;
constexpr unsigned WM_DICT_ATTACH = 1145;
constexpr unsigned WM_DICT_ADDWORD = 1146;
constexpr unsigned WM_DICT_SAVEUSER = 1147;
constexpr unsigned WM_DICT_POLL = 1149;
constexpr unsigned WM_DICT_WORDSPAN = 1150;

// Option bits of WM_DICT_OPEN's wParam.
constexpr unsigned kOptUserSuggest = 0x100;
constexpr unsigned kOptDoubled = 0x200;
constexpr unsigned kOptSplit = 0x400;
constexpr unsigned kOptSentence = 0x800;

constexpr int kShareBufferSize = 70;  // the shared block
constexpr int kTextMax = 64;          // characters of one text in it
constexpr unsigned kTimerId = 43;
constexpr unsigned kIdleMs = 15000;
// How often the server looks whether the programs attached to it still run.
constexpr unsigned kWatchTimerId = 44;
constexpr unsigned kWatchMs = 3000;
constexpr const char* kClassName = "Dravspell";

// ---- Main dictionary file.
constexpr int kHeaderSize = 192;
constexpr int kMaxBlockSize = 512;
constexpr int kRulesSize = 10263;

namespace hdr {
constexpr int ClassBits = 0x08, Alphabet = 0x0C, BlockCount = 0x0E, Kept10 = 0x10, TableOffset = 0x12,
              SuffixSize = 0x16, Kept18 = 0x18, Kept1A = 0x1A, DigraphSize = 0x1C, UserWordLimit = 0x1E,
              AddBufferSize = 0x20, CacheCapacity = 0x22, CodeBits = 0x26, CacheStep = 0x28, MaxWordLen = 0x2A,
              BlockSize = 0x2C, CacheAverage = 0x2E, Kept30 = 0x30, BaseClass = 0x32, SuggestWindow = 0x34,
              Kept36 = 0x36, ClassLimit = 0x3A, CacheIndexEnd = 0x3C, CacheCount = 0x3E, CacheTextBytes = 0x40,
              LetterList = 0x42, Text = 0x98;
constexpr int LetterListSize = Text - LetterList;  // 86
constexpr int TextSize = kHeaderSize - Text;       // 40
}  // namespace hdr

// ---- Rules block (offsets inside the 10263-byte block).
namespace rb {
constexpr int SubstCount = 6, RewriteCount = 10;
constexpr int SuffixRules = 42, SuffixRuleSize = 21, MaxSuffixRules = (1722 - 42) / 21;  // 80
constexpr int SubRules = 1722, SubRuleSize = 21, MaxSubRules = (2877 - 1722) / 21;        // 55
constexpr int Swaps = 2877, SwapSize = 12, MaxSwaps = (3201 - 2877) / 12;                 // 27
constexpr int FinalRanges = 3201;                                                          // 2 bytes each
constexpr int Exceptions = 3221, ExceptionSize = 6, MaxExceptions = (3283 - 3221) / 6;    // 10
constexpr int ClassRanges = 3283, ClassRangeSize = 4, MaxClassRanges = (3687 - 3283) / 4;  // 101
constexpr int Adjustments = 3687, AdjustmentSize = 4, MaxAdjustments = (3907 - 3687) / 4;  // 55
constexpr int StemEndings = 3907, StemEndingSize = 8, MaxStemEndings = (3995 - 3907) / 8;  // 11
constexpr int Prefixes = 3995;
constexpr int StringLists = 4643, StringListSize = 40, MaxStringLists = (5323 - 4643) / 40;  // 17
constexpr int Endings = 6623;
constexpr int SpecialChars = 8988, SpecialBase = 9014, SpecialMark = 9040, SpecialCase = 9066,
              MaxSpecialChars = 26, SpecialCount = 9092;
constexpr int Joints = 9093;
constexpr int OutputForms = 9117, OutputFormSize = 8, MaxOutputForms = (10127 - 9117) / 8;  // 126
constexpr int ExceptionLists = 9517;
constexpr int FinalLetters = 10127, MaxFinalLetters = 10;  // the ranges at 3201 hold ten
constexpr int SpecialClasses = 10222;
constexpr int Vowels = 10232;
constexpr int PrefixCount = 10243;
constexpr int AdjustmentCount = 10257, JointCount = 10259, OutputFormCount = 10261;
// Tables of the suggestions: substitution pairs (tried at a word's beginning),
// rewrite pairs (the normal form), inflection rules by class difference, their
// endings and the ending swaps of the inflection flags.
constexpr int SubstPairs = 7877, RewritePairs = 8724, PairSize = 11;
constexpr int MaxSubstPairs = (8724 - 7877) / 11, MaxRewritePairs = (8988 - 8724) / 11;  // 77, 24
constexpr int Inflections = 7077, InflectionSize = 4, MaxInflections = (7717 - 7077) / 4;  // 160
constexpr int ClassInflections = 10142, MaxClassInflections = 10222 - 10142;              // 80 class differences
constexpr int EndingSize = 14, MaxEndings = (6917 - 6623) / 14;                           // 21
constexpr int FlagSwaps = 6917, FlagSwapSize = 10;                                        // bits 7-15
constexpr int Bit6Old = 7717, Bit6New = 7797, Bit6Size = 8, MaxBit6 = 10, Bit6Count = 10255;
}  // namespace rb

// Letter codes.
constexpr uint8_t kCodeEnd = 0, kCodeApostrophe = 1, kCodeHyphen = 2, kCodeStop = 3, kCodeFirstMark = 4;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace dict
