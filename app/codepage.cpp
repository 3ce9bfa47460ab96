/*
 * Converts NUL-terminated text between the ANSI1 code page and a set of DOS, QICS and QMBCS pages,
 * and composes two typed characters into one ANSI1 character. The conversion tables are built at
 * compile time from code point data plus hand-set exceptions, and descriptors tie each one to its
 * source and target page. A caller picks a descriptor with XlateFindTable and passes it to
 * XlateString, which copies printable ASCII directly and sends other bytes through LookUp. The
 * current page, the last table found and the substitution byte live in one shared record, g_xlate.
 * XlateInit has to run before CP_CURRENT can stand for ANSI1.
 */
#include "app/codepage.h"

#include <array>
#include <cstring>

#include "app/cp_data.h"

namespace {

using Table256 = std::array<uint8_t, 256>;
using Table512 = std::array<uint8_t, 512>;

// One exception to a computed table: the entry at index `byte` is replaced by `value`.
struct Override {
  uint8_t byte;
  uint8_t value;
};

// The DOS byte of a code point; 0 when the page has no such character.
constexpr uint8_t DosFromCodePoint(const uint16_t (&upper)[128], uint16_t u) {
  // ASCII is the same in these pages, so only the upper 128 positions need a search. Code points
  // below 0x20 match neither test unless the page lists them, which leaves 0 free to mean "no such
  // character".
  if (u >= 0x20 && u <= 0x7F) return static_cast<uint8_t>(u);
  for (int i = 0; i < 128; ++i)
    if (upper[i] == u) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

// Entries are written in list order, so a later override of the same byte wins.
template <size_t N>
constexpr void Apply(Table256& t, const Override (&ov)[N]) {
  for (const Override& o : ov) t[o.byte] = o.value;
}

// ANSI1 to a DOS page: the same character; `missing` for characters the page lacks
// and `control` for 0x01-0x1F.
constexpr Table256 AnsiToDos(const uint16_t (&upper)[128], uint8_t missing, uint8_t control) {
  // Entry 0 stays 0; XlateString never looks it up, because the NUL ends the text.
  Table256 t{};
  for (int b = 1; b < 0x20; ++b) t[b] = control;
  for (int b = 0x20; b < 0x100; ++b) {
    uint16_t u = cp_data::Ansi1CodePoint(b);
    // A zero code point means that ANSI1 has no character at this byte. It must not reach the
    // search, where it could match an empty slot of the page.
    uint8_t d = u != 0 ? DosFromCodePoint(upper, u) : 0;
    t[b] = d != 0 ? d : missing;
  }
  return t;
}

// A DOS page to ANSI1, the same way round.
constexpr Table256 DosToAnsi(const uint16_t (&upper)[128], uint8_t missing, uint8_t control) {
  Table256 t{};
  for (int b = 1; b < 0x20; ++b) t[b] = control;
  for (int b = 0x20; b < 0x80; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 0x80; b < 0x100; ++b) {
    uint8_t a = cp_data::Ansi1FromCodePoint(upper[b - 0x80]);
    t[b] = a != 0 ? a : missing;
  }
  return t;
}

// Takes the table by value and returns the changed copy, so a finished constant can be derived
// from a computed table in one expression.
template <size_t N>
constexpr Table256 With(Table256 t, const Override (&ov)[N]) {
  Apply(t, ov);
  return t;
}

// The section sign and the pilcrow sit at 0x15 and 0x14 in the DOS character set, below the range
// DosFromCodePoint searches, so they have to be set by hand. CP 850 and CP 863 also carry both in
// their upper half, so their outward tables do without this list.
constexpr Override kSectPilcrowOut[] = {{0xA7, 0x15}, {0xB6, 0x14}};
constexpr Override kSectPilcrowIn[] = {{0x14, 0xB6}, {0x15, 0xA7}};

// Characters missing from CP 437 and CP 850 become the visible shade block 0xB2. The 0xA0 override
// is needed because both pages do have a no-break space, at 0xFF, which the search would otherwise
// return.
constexpr Table256 kAnsiTo437 = With(AnsiToDos(cp_data::kCp437Upper, 0xB2, 0xB2),
                                     {{0xA0, 0xB2},
                                      {0xA7, 0x15},
                                      {0xB6, 0x14},
                                      // look-alikes for letters CP 437 lacks
                                      {0xCF, 0xD8},
                                      {0xD0, 0xD1},
                                      {0xDE, 0xE8},
                                      {0xF0, 0xD0},
                                      {0xFE, 0xE7}});
constexpr Table256 kAnsiTo850 = With(AnsiToDos(cp_data::kCp850Upper, 0xB2, 0xB2), {{0xA0, 0xB2}, {0xAD, 0xB2}});
// For CP 860, 863 and 865 a missing character is stored as 0, which LookUp takes as "no entry" and
// answers with the substitution byte. The 437 and 850 tables store their replacement directly and
// bypass that byte.
constexpr Table256 kAnsiTo860 = With(AnsiToDos(cp_data::kCp860Upper, 0, 0), kSectPilcrowOut);
constexpr Table256 kAnsiTo863 = AnsiToDos(cp_data::kCp863Upper, 0, 0);
constexpr Table256 kAnsiTo865 = With(AnsiToDos(cp_data::kCp865Upper, 0, 0), kSectPilcrowOut);

// 0xFF is the CP 437 no-break space; the override turns it into the replacement 0x80 instead of
// ANSI1 0xA0.
constexpr Table256 k437ToAnsi = With(DosToAnsi(cp_data::kCp437Upper, 0x80, 0x80), {{0xFF, 0x80}});
constexpr Table256 k850ToAnsi =
    With(DosToAnsi(cp_data::kCp850Upper, 0x80, 0x80), {{0xF0, 0x80}, {0xFF, 0x80}, {0x14, 0xB6}, {0x15, 0xA7}});
constexpr Table256 k860ToAnsi = With(DosToAnsi(cp_data::kCp860Upper, 0, 0), kSectPilcrowIn);
constexpr Table256 k863ToAnsi = With(DosToAnsi(cp_data::kCp863Upper, 0, 0), kSectPilcrowIn);
constexpr Table256 k865ToAnsi = With(DosToAnsi(cp_data::kCp865Upper, 0, 0), kSectPilcrowIn);

constexpr Table256 MakeAnsiToQics() {
  Table256 t{};
  for (int b = 0x20; b < 0x80; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 0xA0; b < 0x100; ++b) t[b] = static_cast<uint8_t>(b);
  // Four characters move to other positions: the currency sign 0xA4 goes out as 0xA8, for example,
  // and MakeQicsToAnsi maps 0xA8 back to 0xA4. The zeroing that follows covers source bytes
  // without a QICS counterpart, so 0xA8 as an ANSI1 byte yields the substitution byte.
  Apply(t, {{0xA0, 0xFF}, {0xA4, 0xA8}, {0xF7, 0xAF}, {0xFF, 0xFD}});
  for (int b : {0xA6, 0xA8, 0xAC, 0xAD, 0xAE, 0xAF, 0xB4, 0xB8, 0xBE, 0xD7, 0xDD, 0xFD}) t[b] = 0;
  return t;
}

constexpr Table256 MakeQicsToAnsi() {
  Table256 t{};
  for (int b = 0x20; b < 0x80; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 0xA0; b < 0x100; ++b) t[b] = static_cast<uint8_t>(b);
  Apply(t, {{0xA8, 0xA4}, {0xAF, 0xF7}, {0xFD, 0xFF}, {0xFF, 0xA0}});
  for (int b : {0xA0, 0xA4, 0xA6, 0xAC, 0xAD, 0xAE, 0xB4, 0xB8, 0xBE, 0xD7, 0xDD, 0xF7}) t[b] = 0;
  // Extra codes that are understood on input only: 0x9A and 0xB7 both read as 0xB7, while
  // MakeAnsiToQics writes just 0xB7. This step comes last so that nothing above clears these
  // entries.
  Apply(t, {{0x9A, 0xB7}, {0x12, 0xAB}, {0x13, 0xBB}, {0x15, 0xA0}});
  return t;
}

constexpr Table256 kAnsiToQics = MakeAnsiToQics();
constexpr Table256 kQicsToAnsi = MakeQicsToAnsi();

// Two-byte entries; a leading zero byte is dropped on output.
constexpr Table512 MakeAnsiToQmbcs() {
  Table512 t{};
  auto set = [&t](int b, uint8_t hi, uint8_t lo) {
    t[2 * b] = hi;
    t[2 * b + 1] = lo;
  };
  // A byte without a QMBCS character becomes the block 0xDB behind the group-1
  // prefix, which reads back as the substitution byte. The prefix comes first: a
  // prefix after the block would act on the next character, so that "+" read
  // back as a quotation mark and text was lost on a round trip.
  for (int b = 0; b < 0x100; ++b) set(b, 0x01, 0xDB);
  // From here each step overwrites the default pair set above, so the order matters. Bytes
  // 0x80-0x9F keep the default except 0x91 and 0x92, which get group-1 codes.
  for (int b = 0x20; b < 0x80; ++b) set(b, 0, static_cast<uint8_t>(b));
  // The upper range borrows the CP 850 byte, so 0xE9 becomes the pair 00 82 and goes out as the
  // single byte 0x82. The 0xB2 stored for the soft hyphen 0xAD is replaced below by its group-1
  // code.
  for (int b = 0xA1; b < 0x100; ++b) set(b, 0, kAnsiTo850[b]);
  set(0x91, 0x01, 0x2B);
  set(0x92, 0x01, 0x2C);
  set(0xA0, 0x01, 0x3B);
  set(0xAD, 0x01, 0x3A);
  return t;
}

constexpr Table512 kAnsiToQmbcs = MakeAnsiToQmbcs();

// Reads group 1 as CP 850 with two changes. Bytes below 0x20 lose their meaning, including the
// pilcrow and section sign that k850ToAnsi has at 0x14 and 0x15. The four overrides mirror the
// prefixed codes written by MakeAnsiToQmbcs and must be changed together with them.
constexpr Table256 MakeGroup1ToAnsi() {
  Table256 t = k850ToAnsi;
  for (int b = 0; b < 0x20; ++b) t[b] = 0x80;
  Apply(t, {{0x2B, 0x91}, {0x2C, 0x92}, {0x3A, 0xAD}, {0x3B, 0xA0}});
  return t;
}

// Only the micro sign is known in group 2; every other byte becomes 0x80.
constexpr Table256 MakeGroup2ToAnsi() {
  Table256 t{};
  for (auto& v : t) v = 0x80;
  t[0xE6] = 0xB5;
  return t;
}

constexpr Table256 kGroup1ToAnsi = MakeGroup1ToAnsi();
constexpr Table256 kGroup2ToAnsi = MakeGroup2ToAnsi();

// Byte-exact checks of the built tables against the documented cases.
static_assert(kAnsiTo437[0x09] == 0xB2 && kAnsiTo860[0x09] == 0 && k850ToAnsi[0x09] == 0x80);
static_assert(kAnsiTo850[0xE9] == 0x82 && kAnsiTo437[0xE9] == 0x82);
static_assert(kAnsiToQmbcs[2 * 0xE9] == 0 && kAnsiToQmbcs[2 * 0xE9 + 1] == 0x82);
static_assert(kGroup1ToAnsi[0x2B] == 0x91 && kGroup2ToAnsi[0xE6] == 0xB5);

// A lead-byte list holds pairs of low and high bounds and ends at a zero low bound, so this one is
// empty and IsLeadByte answers false for the pages using it.
constexpr uint8_t kNoLeadBytes[] = {0};
// An extras list ends at two zero bytes, so LookUp finds nothing here and goes on to the
// substitution byte.
constexpr uint8_t kNoExtras[] = {0, 0};

// The last number is the bytes per table entry when the page is the target. Group 1 has 2 because
// the ANSI1 to QMBCS table stores pairs; a wrong width would make LookUp index the wrong entry.
constexpr CodePageDesc kCodePages[XLATE_CODE_PAGES] = {
    {CP_ANSI1, kNoLeadBytes, 1}, {CP_437, kNoLeadBytes, 1},          {CP_850, kNoLeadBytes, 1},
    {CP_860, kNoLeadBytes, 1},   {CP_863, kNoLeadBytes, 1},          {CP_865, kNoLeadBytes, 1},
    {CP_QICS, kNoLeadBytes, 1},  {CP_QMBCS_GROUP1, kNoLeadBytes, 2}, {CP_QMBCS_GROUP2, kNoLeadBytes, 1},
};
// Source and target of the empty identity descriptor.
constexpr CodePageDesc kCodePageNone = {CP_CURRENT, kNoLeadBytes, 1};

// These pointers select pages by position, so reordering kCodePages means changing the indexes
// here as well.
constexpr const CodePageDesc* kAnsi = &kCodePages[0];
constexpr const CodePageDesc* k437 = &kCodePages[1];
constexpr const CodePageDesc* k850 = &kCodePages[2];
constexpr const CodePageDesc* k860 = &kCodePages[3];
constexpr const CodePageDesc* k863 = &kCodePages[4];
constexpr const CodePageDesc* k865 = &kCodePages[5];
constexpr const CodePageDesc* kQics = &kCodePages[6];
constexpr const CodePageDesc* kGroup1 = &kCodePages[7];
constexpr const CodePageDesc* kGroup2 = &kCodePages[8];

// The two identity entries have no table. That works only because XlateString copies the text when
// source and target numbers are equal and never reaches LookUp for them. The empty descriptor must
// stay last, as XlateState starts with it as the last table found.
const XlateTable kTables[XLATE_TABLES] = {
    {"ANSI1 to CP 437", kAnsi, k437, 256, kAnsiTo437.data(), kNoExtras, 0},
    {"ANSI1 to CP 850", kAnsi, k850, 256, kAnsiTo850.data(), kNoExtras, 0},
    {"ANSI1 to CP 860", kAnsi, k860, 256, kAnsiTo860.data(), kNoExtras, 0},
    {"ANSI1 to CP 863", kAnsi, k863, 256, kAnsiTo863.data(), kNoExtras, 0},
    {"ANSI1 to CP 865", kAnsi, k865, 256, kAnsiTo865.data(), kNoExtras, 0},
    {"ANSI1 to QICS", kAnsi, kQics, 256, kAnsiToQics.data(), kNoExtras, 0},
    {"ANSI1 to QMBCS", kAnsi, kGroup1, 256, kAnsiToQmbcs.data(), kNoExtras, 0},
    {"CP850 to ANSI1", k850, kAnsi, 256, k850ToAnsi.data(), kNoExtras, 0},
    {"CP437 to ANSI1", k437, kAnsi, 256, k437ToAnsi.data(), kNoExtras, 0},
    {"CP860 to ANSI1", k860, kAnsi, 256, k860ToAnsi.data(), kNoExtras, 0},
    {"CP863 to ANSI1", k863, kAnsi, 256, k863ToAnsi.data(), kNoExtras, 0},
    {"CP865 to ANSI1", k865, kAnsi, 256, k865ToAnsi.data(), kNoExtras, 0},
    {"QICS to ANSI1", kQics, kAnsi, 256, kQicsToAnsi.data(), kNoExtras, 0},
    {"QMBCS Group 1 to ANSI1", kGroup1, kAnsi, 256, kGroup1ToAnsi.data(), kNoExtras, 0},
    {"QMBCS Group 2 to ANSI1", kGroup2, kAnsi, 256, kGroup2ToAnsi.data(), kNoExtras, 0},
    {"ANSI1 to ANSI1", kAnsi, kAnsi, 256, nullptr, kNoExtras, 0},
    {"", &kCodePageNone, &kCodePageNone, 256, nullptr, kNoExtras, 0},
};

// The compose pairs: letters with a mark, other pairs, then the pairs that are only
// looked up the other way round.
constexpr ComposeRec kCompose[XLATE_COMPOSE_PAIRS + 1] = {
    // acute (apostrophe)
    {'a', '\'', 0xE1}, {'e', '\'', 0xE9}, {'i', '\'', 0xED}, {'o', '\'', 0xF3}, {'u', '\'', 0xFA}, {'y', '\'', 0xFD},
    {'A', '\'', 0xC1}, {'E', '\'', 0xC9}, {'I', '\'', 0xCD}, {'O', '\'', 0xD3}, {'U', '\'', 0xDA}, {'Y', '\'', 0xDD},
    // grave
    {'a', '`', 0xE0}, {'e', '`', 0xE8}, {'i', '`', 0xEC}, {'o', '`', 0xF2}, {'u', '`', 0xF9},
    {'A', '`', 0xC0}, {'E', '`', 0xC8}, {'I', '`', 0xCC}, {'O', '`', 0xD2}, {'U', '`', 0xD9},
    // circumflex
    {'a', '^', 0xE2}, {'e', '^', 0xEA}, {'i', '^', 0xEE}, {'o', '^', 0xF4}, {'u', '^', 0xFB},
    {'A', '^', 0xC2}, {'E', '^', 0xCA}, {'I', '^', 0xCE}, {'O', '^', 0xD4}, {'U', '^', 0xDB},
    // diaeresis (quotation mark)
    {'a', '"', 0xE4}, {'e', '"', 0xEB}, {'i', '"', 0xEF}, {'o', '"', 0xF6}, {'u', '"', 0xFC}, {'y', '"', 0xFF},
    {'A', '"', 0xC4}, {'E', '"', 0xCB}, {'I', '"', 0xCF}, {'O', '"', 0xD6}, {'U', '"', 0xDC},
    // tilde
    {'a', '~', 0xE3}, {'n', '~', 0xF1}, {'o', '~', 0xF5}, {'A', '~', 0xC3}, {'N', '~', 0xD1}, {'O', '~', 0xD5},
    // ring, cedilla, stroke
    {'a', '*', 0xE5}, {'A', '*', 0xC5}, {'c', ',', 0xE7}, {'C', ',', 0xC7}, {'o', '/', 0xF8}, {'O', '/', 0xD8},
    // other pairs
    {'a', 'e', 0xE6}, {'A', 'E', 0xC6}, {'s', 's', 0xDF}, {'+', '+', 0x23}, {'A', 'A', 0x40}, {'a', 'a', 0x40},
    {'(', '(', 0x5B}, {'/', '/', 0x5C}, {')', ')', 0x5D}, {'v', 'v', 0x5E}, {'(', '-', 0x7B}, {'^', '/', 0x7C},
    {')', '-', 0x7D}, {'-', '-', 0x7E}, {'L', '-', 0xA3}, {'L', '=', 0xA3}, {'l', '-', 0xA3}, {'l', '=', 0xA3},
    {'X', 'X', 0xD7}, {'x', 'x', 0xD7}, {'A', '_', 0xAA}, {'a', '_', 0xAA}, {'O', '_', 0xBA}, {'o', '_', 0xBA},
    {'?', '?', 0xBF}, {'R', '0', 0xAE}, {'R', 'O', 0xAE}, {'r', '0', 0xAE}, {'r', 'o', 0xAE}, {'-', ']', 0xAC},
    {'1', '2', 0xBD}, {'1', '4', 0xBC}, {'3', '4', 0xBE}, {'!', '!', 0xA1}, {'<', '<', 0xAB}, {'>', '>', 0xBB},
    {'C', '0', 0xA9}, {'C', 'O', 0xA9}, {'c', '0', 0xA9}, {'c', 'o', 0xA9}, {'C', '/', 0xA2}, {'c', '/', 0xA2},
    {'C', '|', 0xA2}, {'c', '|', 0xA2}, {'Y', '-', 0xA5}, {'Y', '=', 0xA5}, {'y', '-', 0xA5}, {'y', '=', 0xA5},
    {'X', '0', 0xA4}, {'X', 'O', 0xA4}, {'x', '0', 0xA4}, {'x', 'o', 0xA4}, {'d', '-', 0xF0}, {'D', '-', 0xD0},
    {'/', ' ', 0xA6}, {'/', 'u', 0xB5}, {'p', '-', 0xFE}, {'P', '-', 0xDE}, {'-', '^', 0xAF}, {'+', '-', 0xB1},
    {'!', 'P', 0xB6}, {'!', 'p', 0xB6}, {'S', '0', 0xA7}, {'S', 'O', 0xA7}, {'s', '0', 0xA7}, {'s', 'o', 0xA7},
    {':', '-', 0xF7}, {',', ',', 0xB8}, {'^', '0', 0xB0}, {' ', ' ', 0xB7}, {'^', '.', 0xB7}, {'^', '1', 0xB9},
    {'^', '2', 0xB2}, {'^', '3', 0xB3},
    // look up reversed
    {'2', '1', 0}, {'4', '1', 0}, {'4', '3', 0}, {'<', '=', 0}, {'=', '>', 0}, {'A', 'B', 0}, {'E', 'O', 0},
    {'G', 'M', 0}, {'I', 'L', 0}, {'I', 'P', 0}, {'J', 'I', 0}, {'M', 'T', 0}, {'R', 'K', 0}, {'T', 'P', 0},
    {'a', 'B', 0}, {'a', 'b', 0}, {'e', 'o', 0}, {'g', 'M', 0}, {'g', 'm', 0}, {'i', 'L', 0}, {'i', 'P', 0},
    {'i', 'f', 0}, {'i', 'l', 0}, {'i', 'p', 0}, {'j', 'i', 0}, {'l', 'f', 0}, {'m', 'T', 0}, {'m', 't', 0},
    {'r', 'K', 0}, {'r', 'k', 0}, {'r', 'l', 0}, {'t', 'P', 0}, {'t', 'p', 0}, {'u', '/', 0},
    {0, 0, 0},
};

// Checks what FindPair relies on: a zero first character ends the search, so no real pair may
// start with one and the end record must. Of two equal pairs the second could never be found, so
// duplicates are refused too.
constexpr bool ComposeTableWellFormed() {
  for (int i = 0; i < XLATE_COMPOSE_PAIRS; ++i) {
    if (kCompose[i].first == 0) return false;
    for (int j = 0; j < i; ++j)
      if (kCompose[j].first == kCompose[i].first && kCompose[j].second == kCompose[i].second) return false;
  }
  return kCompose[XLATE_COMPOSE_PAIRS].first == 0;
}
static_assert(ComposeTableWellFormed(), "163 distinct pairs and the end record");

const CodePageInfo kCodePageInfos[] = {
    {kAnsi, kCompose},
};

// State shared by all calls. Before XlateInit the current page is 0 and info is null, while
// lastFound is valid from the start so that XlateFindTable can read it without a check.
struct XlateState {
  uint16_t current = 0;
  bool initialised = false;
  const CodePageInfo* info = nullptr;
  const XlateTable* lastFound = &kTables[XLATE_TABLES - 1];
  uint8_t subst = XLATE_SUBST;
};

XlateState g_xlate;

bool IsLeadByte(const CodePageDesc* cp, uint8_t b) {
  // Bytes below 0x80 are never lead bytes, whatever the range list says.
  if ((b & 0x80) == 0 || cp->leadRanges == nullptr) return false;
  for (const uint8_t* r = cp->leadRanges; r[0] != 0; r += 2) {
    if (b >= r[0] && b <= r[1]) return true;
    if (r[1] == 0) break;  // a range list cut after its low byte
  }
  return false;
}

// The output of one character: a pointer to its bytes and their number.
struct CharOut {
  // Not owned: points into the table, its extras, the substitution byte or the caller's `copied`
  // buffer, so it is valid only as long as those are.
  const uint8_t* bytes;
  size_t length;
};

// `copied` holds the bytes of a code beyond the table that is copied unchanged.
CharOut LookUp(const XlateTable* t, uint32_t code, const uint8_t* substByte, uint8_t (&copied)[2]) {
  // Codes past the end of the table are either replaced, when `wide` is set, or passed on
  // unchanged with the high byte first. With 256 entries this concerns two-byte codes only, since
  // a single byte is always inside the table.
  if (code >= t->entryCount) {
    if (t->wide != 0) return {substByte, 1};
    if (code > 0xFF) {
      copied[0] = static_cast<uint8_t>(code >> 8);
      copied[1] = static_cast<uint8_t>(code);
      return {copied, 2};
    }
    copied[0] = static_cast<uint8_t>(code);
    return {copied, 1};
  }
  // Entries are `width` bytes each and leading zeros are padding. In the QMBCS table 0xE9 holds 00
  // 82 and yields one byte, while 0x91 holds 01 2B and yields two. An entry of zeros alone means
  // no translation and falls through to the extras.
  uint16_t width = t->target->width;
  const uint8_t* entry = t->table + static_cast<size_t>(code) * width;
  size_t skip = 0;
  while (skip < width && entry[skip] == 0) ++skip;
  if (skip < width) return {entry + skip, width - skip};
  if (t->extras != nullptr) {
    // Each record is a code, a length and that many bytes, hence the step of 2 + e[1]. The result
    // always has at least one byte, because records of length zero are passed over and the final
    // fallback is the substitution byte.
    for (const uint8_t* e = t->extras; e[0] != 0 || e[1] != 0; e += 2 + e[1]) {
      if (e[0] == static_cast<uint8_t>(code) && e[1] != 0) return {e + 2, e[1]};
      if (e[0] == 0) break;
    }
  }
  return {substByte, 1};
}

const ComposeRec* FindPair(const ComposeRec* table, unsigned first, unsigned second) {
  // Table characters are single bytes, so larger values cannot match and are turned away first.
  if (first > 0xFF || second > 0xFF) return nullptr;
  for (const ComposeRec* r = table; r->first != 0; ++r)
    if (r->first == first && r->second == second) return r;
  return nullptr;
}

}  // namespace

// Safe to repeat: later calls leave the state, including the last table found, untouched. The
// result is 0 in either case.
int XlateInit() {
  if (g_xlate.initialised) return 0;
  g_xlate.current = CP_ANSI1;
  for (const CodePageInfo& info : kCodePageInfos)
    if (info.desc->number == CP_ANSI1) g_xlate.info = &info;
  g_xlate.initialised = true;
  return 0;
}

int XlateFindTable(uint16_t source, uint16_t target, const XlateTable** table) {
  // The last hit is tried before CP_CURRENT is resolved. It is compared by the page numbers of the
  // table itself, so a change of the current page cannot make it stale.
  const XlateTable* last = g_xlate.lastFound;
  if (last->source->number == source && last->target->number == target) {
    if (table != nullptr) *table = last;
    return 1;
  }
  if (source == CP_CURRENT) source = g_xlate.current;
  if (target == CP_CURRENT) target = g_xlate.current;
  for (const XlateTable& t : kTables) {
    if (t.source->number == source && t.target->number == target) {
      g_xlate.lastFound = &t;
      if (table != nullptr) *table = &t;
      return 1;
    }
  }
  // On failure the caller's pointer is cleared, and XlateString then rejects the null table with
  // an empty result.
  if (table != nullptr) *table = nullptr;
  return 0;
}

// Returns 1 when the whole text was converted and 0 when it did not fit or an argument was
// unusable. On success `count` is the number of bytes written without the NUL; on lack of room it
// is the number of source bytes consumed, so a caller can continue from source + count. A null
// source counts as empty text and succeeds.
int XlateString(const XlateTable* table, const char* source, char* dest, size_t destSize, size_t* count) {
  size_t dummy = 0;
  if (count == nullptr) count = &dummy;
  *count = 0;
  if (dest == nullptr || destSize == 0) return 0;
  dest[0] = '\0';
  if (table == nullptr) return 0;
  if (source == nullptr) return 1;

  const auto* src = reinterpret_cast<const uint8_t*>(source);
  auto* out = reinterpret_cast<uint8_t*>(dest);
  const size_t length = std::strlen(source);

  if (table->source->number == table->target->number) {
    // A text that does not fit is cut to destSize - 1 bytes. Input and output counts are equal
    // here, so `count` fits both readings.
    size_t n = length < destSize ? length : destSize - 1;
    std::memcpy(out, src, n);
    out[n] = 0;
    *count = n;
    return length < destSize ? 1 : 0;
  }

  const uint16_t srcCp = table->source->number;
  // Page numbers below CP_GROUP_LIMIT double as the group's prefix byte in the text, which is why
  // srcCp is compared with a text byte further down.
  const bool grouped = srcCp < CP_GROUP_LIMIT;
  size_t in = 0;
  size_t written = 0;
  size_t room = destSize;  // includes the byte kept for the NUL

  // Ends the output after the last whole character and reports the source position where the
  // unconverted one begins.
  auto fail = [&](size_t consumedBefore) {
    out[written] = 0;
    *count = consumedBefore;
    return 0;
  };

  while (in < length) {
    // Plain run: printable ASCII needs no table.
    while (in < length && src[in] >= 0x20 && src[in] <= 0x7F && room > 1) {
      out[written++] = src[in++];
      --room;
    }
    // The run also stops when only the NUL's byte is left. The pending ASCII byte then goes on to
    // the room check after LookUp, which fails because any character needs at least one byte.
    if (in >= length) break;

    // Remembered before a prefix or lead byte is consumed, so that a failure points at the start
    // of the whole sequence and never into its middle.
    const size_t start = in;
    uint8_t b = src[in];
    uint32_t code = 0;

    if (grouped && b < 0x20) {
      if (b == srcCp) {
        // The group's own prefix: the next byte goes through the table whatever it is.
        if (in + 1 >= length) break;
        in += 1;
        // With group 1, 01 2B arrives here as 0x2B and gives 0x91, whereas a bare 0x2B was already
        // copied as "+" by the plain run. A prefix that ends the text is dropped without output
        // and the call still succeeds.
        b = src[in];
      } else {
        // A character of another group: the whole sequence becomes one substitution
        // byte. A sequence cut by the end of the text stops there.
        size_t seq = (b & 0x18) == 0x10 ? 3 : 2;
        // Prefixes 0x10-0x17 are followed by two bytes, others by one: 12 41 42 43 gives one
        // substitution byte and then "C". Room of 2 covers that byte and the NUL.
        if (room < 2) return fail(start);
        out[written++] = g_xlate.subst;
        --room;
        in = start + seq <= length ? start + seq : length;
        continue;
      }
    }

    if (IsLeadByte(table->source, b)) {
      if (in + 1 >= length) {
        // A lead byte without its trail byte.
        if (room < 2) return fail(start);
        out[written++] = g_xlate.subst;
        --room;
        in = length;
        break;
      }
      // Lead byte high, trail byte low: 81 40 becomes 0x8140, which LookUp sees as past the end of
      // a 256-entry table.
      code = static_cast<uint32_t>(b) * 256u + src[in + 1];
      in += 2;
    } else {
      code = b;
      in += 1;
    }

    // Declared outside LookUp because the returned pointer may refer to it until the bytes are
    // copied.
    uint8_t copied[2];
    CharOut co = LookUp(table, code, &g_xlate.subst, copied);
    // Checked for the complete character plus the NUL, so a two-byte result is never split at the
    // end of the buffer.
    if (co.length + 1 > room) return fail(start);
    std::memcpy(out + written, co.bytes, co.length);
    written += co.length;
    room -= co.length;
  }

  out[written] = 0;
  *count = written;
  return 1;
}

// Looks up the pair as typed and tries the other order only if the table lists it with result 0.
// So "2" then "1" finds a zero record, turns to "1", "2" and gives 0xBD, while an apostrophe
// followed by "a" is not listed and gives XLATE_NO_COMPOSE.
int XlateCompose(unsigned first, unsigned second) {
  const ComposeRec* table = g_xlate.info != nullptr ? g_xlate.info->compose : kCompose;
  const ComposeRec* r = FindPair(table, first, second);
  if (r == nullptr) return XLATE_NO_COMPOSE;
  if (r->result != 0) return r->result;
  // Swapping equal characters would find the same zero record again.
  if (first == second) return XLATE_NO_COMPOSE;
  r = FindPair(table, second, first);
  if (r == nullptr || r->result == 0) return XLATE_NO_COMPOSE;
  return r->result;
}

const CodePageDesc* XlateCodePages() { return kCodePages; }
const XlateTable* XlateTables() { return kTables; }
const ComposeRec* XlateComposeTable() { return kCompose; }
uint16_t XlateCurrentCodePage() { return g_xlate.current; }
// Null until XlateInit has run; XlateCompose uses kCompose directly in that case.
const CodePageInfo* XlateCurrentInfo() { return g_xlate.info; }

// Returns to the state before XlateInit, so the next user has to call it again.
void XlateResetForTest() { g_xlate = XlateState{}; }
