// Code-page translation. All text inside the program is ANSI1 (code page 100);
// text crossing into foreign formats is translated byte by byte through constant
// tables. Also the compose table behind the compose key.
#pragma once

#include <cstddef>
#include <cstdint>

// Code-page numbers.
inline constexpr uint16_t CP_CURRENT = 0;  // as an argument: the current code page (not CP_NONE, a clip-precision macro)
inline constexpr uint16_t CP_QMBCS_GROUP1 = 1;  // also QMBCS as a whole when it is the target
inline constexpr uint16_t CP_QMBCS_GROUP2 = 2;
inline constexpr uint16_t CP_ANSI1 = 100;
inline constexpr uint16_t CP_QICS = 101;
inline constexpr uint16_t CP_437 = 437;
inline constexpr uint16_t CP_850 = 850;
inline constexpr uint16_t CP_860 = 860;
inline constexpr uint16_t CP_863 = 863;
inline constexpr uint16_t CP_865 = 865;

// Numbers below this one are QMBCS groups; a byte below 0x20 of their text is a
// group prefix.
inline constexpr uint16_t CP_GROUP_LIMIT = 32;

inline constexpr uint8_t XLATE_SUBST = 0xFE;  // written for a character without a mapping
inline constexpr int XLATE_NO_COMPOSE = -1;   // XlateCompose: the pair composes to nothing

struct CodePageDesc {
  uint16_t number;
  // (low, high) pairs of lead bytes, ascending, ended by a zero byte.
  const uint8_t* leadRanges;
  uint16_t width;  // bytes per table entry when this page is a table's target
};

struct XlateTable {
  const char* name;
  const CodePageDesc* source;
  const CodePageDesc* target;
  uint16_t entryCount;
  const uint8_t* table;  // entryCount * target->width bytes; null for the identity tables
  // {source byte, length, length bytes} records, ended by a zero byte and a zero length.
  const uint8_t* extras;
  uint16_t wide;  // non-zero: a code not below entryCount is replaced, else copied
};

struct ComposeRec {
  uint8_t first;
  uint8_t second;
  uint16_t result;  // ANSI1 code in the low byte; 0: look the pair up reversed
};

struct CodePageInfo {
  const CodePageDesc* desc;
  const ComposeRec* compose;  // ended by a zero first character
};

inline constexpr int XLATE_CODE_PAGES = 9;
inline constexpr int XLATE_TABLES = 17;
inline constexpr int XLATE_COMPOSE_PAIRS = 163;

// Once per run: selects code page 100 as current. Later calls return at once. 0.
int XlateInit();

// 1 and the table that translates from source to target (0 for either: the current
// code page), or 0 when none does.
int XlateFindTable(uint16_t source, uint16_t target, const XlateTable** table);

// Translates the NUL-terminated source into dest (destSize counts the terminating
// NUL; dest always ends with one). 1 on success with count = bytes written; 0 when
// the output did not fit, with count = source bytes translated before the character
// that did not fit.
int XlateString(const XlateTable* table, const char* source, char* dest, size_t destSize, size_t* count);

// The composed ANSI1 character of two characters typed after the compose key, or
// XLATE_NO_COMPOSE.
int XlateCompose(unsigned first, unsigned second);

// Read-only views of the constant data and module state (for the preference
// dialogs, tests and benchmarks).
const CodePageDesc* XlateCodePages();  // XLATE_CODE_PAGES entries
const XlateTable* XlateTables();       // XLATE_TABLES entries, in search order
const ComposeRec* XlateComposeTable(); // XLATE_COMPOSE_PAIRS records and the end record
uint16_t XlateCurrentCodePage();       // 0 until XlateInit
const CodePageInfo* XlateCurrentInfo();  // null until XlateInit

// Test support: back to the state before XlateInit.
void XlateResetForTest();
