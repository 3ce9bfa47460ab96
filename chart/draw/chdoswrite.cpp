// DOS chart files and the charts of DOS drawings, written: the header, then
// the field records in their fixed order, each one group of chart attributes in
// the DOS codes (colours of the 12-colour set, line styles, patterns, markers,
// yes/no bytes, counted texts), then the end record. Where the DOS layout is
// read back by chdosread, the record is laid out the way that reader takes it.
#include "chart/draw/chdoswrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/err.h"
#include "chart/model/chattr.h"
#include "files/iofile.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

// The DOS value of a double without a value.
constexpr uint8_t kDosMissing[8] = {0x39, 0x74, 0xAC, 0x3C, 0x1F, 0x7B, 0xAC, 0x7F};

// The code written is the index here plus one, so the order is part of the format: RGB(221, 0, 0)
// sits at index 3 and goes out as 4.
constexpr COLORREF kDosColours[12] = {RGB(0, 0, 0),       RGB(0, 0, 160),    RGB(0, 160, 0),   RGB(221, 0, 0),
                                      RGB(255, 114, 15),  RGB(122, 20, 12),  RGB(122, 12, 193), RGB(12, 242, 255),
                                      RGB(255, 221, 12),  RGB(170, 12, 114), RGB(0, 0, 0),     RGB(255, 255, 255)};
// Indexed by the chart's line style, 0 to 10, which LS clamps first. Several styles share a code
// (0, 7 and 10 all become 1), so the distinction between them is lost in the file.
constexpr uint8_t kLineStyles[11] = {1, 3, 2, 6, 5, 4, 5, 1, 8, 3, 1};
// Indexed by the chart's pattern, 0 to 19, clamped in Pat. Also many to one: 4 and 5 both become
// 13, 7 and 8 both become 15.
constexpr uint8_t kPatterns[20] = {1, 10, 11, 12, 13, 13, 14, 15, 15, 2, 5, 3, 6, 4, 7, 8, 1, 1, 8, 1};
// Indexed by the chart's marker, 0 to 10. Marker 0 gives 5, the same code Mk writes for a marker
// outside the table.
constexpr uint8_t kMarkers[11] = {5, 1, 6, 4, 3, 7, 1, 9, 8, 6, 2};
// Indexed by chart type, 1 to 13. Entry 0 only keeps the indices aligned, since ChDosKindOfType
// handles type 0 before the lookup. Types 6 and 13 share kind 7.
constexpr int8_t kKinds[14] = {3, 5, 6, 3, 4, 8, 7, 9, 12, 18, 10, 16, 27, 7};

// The colour table of a presentation: its palette, library and spare entries.
constexpr int kPaletteColours = 290;

// One row of the writing order. The count goes into the record header as it stands, so for a fixed
// row the matching case in Body::Record has to emit exactly that many units: bytes for B, 16-bit
// words for W, doubles for D, counted texts for T. A row with -1 gets its count from RecordCount.
struct Rec {
  uint16_t id;
  char kind;  // D W T B
  int16_t count;  // -1: the record's item count
};

// The writing order (record 162 twice).
constexpr Rec kRecords[] = {
    {138, 'B', 16}, {158, 'B', 16}, {137, 'B', 16}, {157, 'B', 16}, {326, 'B', 3},  {75, 'B', 6},   {328, 'B', 3},
    {35, 'D', 3},   {325, 'B', 3},  {34, 'D', 3},   {33, 'D', 3},   {37, 'W', 9},   {179, 'W', 5},  {36, 'D', 3},
    {77, 'B', 3},   {43, 'W', 49},  {305, 'B', 16}, {306, 'B', 16}, {307, 'B', 16}, {308, 'B', 16}, {131, 'B', 16},
    {132, 'B', 16}, {133, 'B', 16}, {134, 'B', 16}, {149, 'B', 126}, {289, 'W', 16}, {288, 'B', 1}, {89, 'B', 8},
    {301, 'B', 16}, {302, 'B', 16}, {303, 'B', 16}, {304, 'B', 16}, {151, 'B', 16}, {152, 'B', 16}, {153, 'B', 16},
    {154, 'B', 16}, {220, 'B', 49}, {219, 'B', 103}, {14, 'B', 3},  {12, 'B', 3},   {15, 'B', 3},   {16, 'W', 13},
    {13, 'B', 3},   {11, 'T', 3},   {226, 'T', 4},  {221, 'T', 65}, {40, 'B', 13},  {42, 'B', 13},  {41, 'B', 13},
    {38, 'B', 13},  {191, 'T', -1}, {192, 'T', -1}, {193, 'T', -1}, {194, 'T', -1}, {195, 'T', -1}, {196, 'T', -1},
    {197, 'T', -1}, {198, 'T', -1}, {199, 'T', -1}, {39, 'B', 13},  {317, 'B', 1},  {318, 'B', 1},  {319, 'B', 1},
    {320, 'B', 1},  {309, 'B', 1},  {310, 'B', 1},  {311, 'B', 1},  {312, 'B', 1},  {313, 'B', 1},  {314, 'B', 1},
    {315, 'B', 1},  {316, 'B', 1},  {44, 'W', 17},  {251, 'B', 4},  {252, 'B', 4},  {253, 'B', 4},  {254, 'B', 4},
    {255, 'B', 4},  {256, 'B', 4},  {257, 'B', 4},  {258, 'B', 4},  {231, 'B', 4},  {232, 'B', 4},  {233, 'B', 4},
    {234, 'B', 4},  {235, 'B', 4},  {236, 'B', 4},  {237, 'B', 4},  {238, 'B', 4},  {271, 'B', 4},  {272, 'B', 4},
    {273, 'B', 4},  {274, 'B', 4},  {275, 'B', 4},  {276, 'B', 4},  {277, 'B', 4},  {278, 'B', 4},  {211, 'T', 2},
    {212, 'T', 2},  {213, 'T', 2},  {214, 'T', 2},  {215, 'T', 2},  {216, 'T', 2},  {217, 'T', 2},  {218, 'T', 2},
    {181, 'B', 21}, {189, 'B', 13}, {141, 'B', 8},  {327, 'D', 13}, {161, 'B', 8},  {20, 'B', 3},   {18, 'B', 3},
    {21, 'B', 3},   {22, 'W', 8},   {19, 'B', 3},   {17, 'T', 3},   {84, 'W', 4},   {183, 'W', 8},  {391, 'D', 6},
    {392, 'D', 6},  {393, 'D', 6},  {394, 'D', 6},  {395, 'D', 6},  {396, 'D', 6},  {397, 'D', 6},  {398, 'D', 6},
    {136, 'B', 16}, {156, 'B', 16}, {88, 'B', 4},   {160, 'B', 8},  {385, 'T', 4},  {339, 'B', 1},  {340, 'B', 1},
    {341, 'B', 1},  {342, 'B', 1},  {347, 'B', 1},  {348, 'B', 1},  {349, 'B', 1},  {350, 'B', 1},  {343, 'B', 1},
    {344, 'B', 1},  {345, 'B', 1},  {346, 'B', 1},  {331, 'B', 1},  {332, 'B', 1},  {333, 'B', 1},  {334, 'B', 1},
    {335, 'B', 1},  {336, 'B', 1},  {337, 'B', 1},  {338, 'B', 1},  {148, 'B', 156}, {135, 'B', 16}, {155, 'B', 16},
    {31, 'B', 13},  {29, 'B', 13},  {30, 'B', 13},  {28, 'T', 13},  {71, 'B', 30},  {73, 'B', 30},  {72, 'B', 30},
    {69, 'B', 30},  {171, 'D', -1}, {172, 'D', -1}, {173, 'D', -1}, {174, 'D', -1}, {175, 'D', -1}, {176, 'D', -1},
    {177, 'D', -1}, {178, 'D', -1}, {70, 'B', 30},  {297, 'D', -1}, {162, 'D', -1}, {162, 'D', -1}, {163, 'D', -1},
    {164, 'D', -1}, {165, 'D', -1}, {166, 'D', -1}, {167, 'D', -1}, {168, 'D', -1}, {169, 'D', -1}, {299, 'D', -1},
    {298, 'D', -1}, {190, 'B', 1},
};
static_assert(sizeof kRecords / sizeof kRecords[0] == 184, "184 records, then the end record");

// Low byte first whatever the host's byte order: 256 becomes the bytes 0, 1.
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

// The body of one record.
class Body {
 public:
  Body(ChartRecord* chart) : c(chart) {}
  // Filled from empty for each record, because ChWriteDosRecords makes a new Body per row; its
  // final size is what the record's length field is computed from.
  std::vector<uint8_t> b;
  ChartRecord* c;

  int Type() const { return c->type; }
  // Tests the family, not one type, so each type that ChFamily puts there takes the per-slice
  // branches in Record.
  bool Pie() const { return ChFamily(c) == CH_FAMILY_PIE; }
  bool Table() const { return c->type == CH_TYPE_TABLE; }
  bool Hlco() const { return c->type == CH_TYPE_HLCO; }

  // Keeps the low eight bits only, so a caller with a larger number must limit it first, as record
  // 88 does with its item counts.
  void Byte(int v) { b.push_back(static_cast<uint8_t>(v)); }
  // The value comes first, then how many times it is repeated: Bytes(1, 28) is twenty-eight ones.
  void Bytes(int v, int n) { b.insert(b.end(), size_t(n), static_cast<uint8_t>(v)); }
  void Word(int v) { Put16(&b, static_cast<uint16_t>(v)); }
  // CH_MISSING acts as a floor: it and anything below it, like infinities and NaN, go out as the
  // DOS missing pattern. Other values are copied bit for bit in the host's double layout.
  void Dbl(double v) {
    uint8_t x[8];
    if (v <= CH_MISSING || !std::isfinite(v)) std::memcpy(x, kDosMissing, 8);
    else std::memcpy(x, &v, 8);
    b.insert(b.end(), x, x + 8);
  }
  void Missing() { b.insert(b.end(), kDosMissing, kDosMissing + 8); }
  // A length byte, the text, then a zero byte the length does not count: "ab" takes four bytes, 2
  // 'a' 'b' 0. Text past 80 bytes is cut, and a null or empty text is two zero bytes, so its slot
  // in the record is kept.
  void Txt(const char* t) {
    const size_t n = t ? std::min<size_t>(std::strlen(t), 80) : 0;
    Byte(static_cast<int>(n));
    if (n) b.insert(b.end(), t, t + n);
    Byte(0);
  }

  // The value codes.
  void OptW(int cls, int s, int i) {
    // An option without a value is marked with the largest signed word, 32767; set values go out
    // unchanged.
    const int v = ChGetOption(c, cls, s, i);
    Word(v == CHDB_NONE ? 0x7FFF : v);
  }
  void OptB(int cls, int s, int i) {
    // The byte form marks an option without a value with 255, not with the word form's mark.
    const int v = ChGetOption(c, cls, s, i);
    Byte(v == CHDB_NONE ? 255 : v);
  }
  // Yes is 1 and no is 2; zero is not one of the two codes.
  void YN(bool on) { Byte(on ? 1 : 2); }
  // Goes through ChDosColor, so a colour that cannot be resolved still fills its byte, with code
  // 1.
  void Col(int cls, int s, int i, int variant) { Byte(ChDosColor(c, ChGetColor(c, cls, s, i, variant))); }
  void LS(int cls, int s, int i) {
    int v = ChGetLineStyle(c, cls, s, i);
    // The clamp keeps the lookup inside the table. Both ends hold code 1, so a negative style and
    // one above 10 come out the same.
    v = v < 0 ? 0 : v > 10 ? 10 : v;
    Byte(kLineStyles[v]);
  }
  void LW(int cls, int s, int i) {
    int w = ChGetLineWidth(c, cls, s, i);
    // Any width outside 0 to 4, negative ones included, is taken as 4 and written as 5; the codes
    // run from 1 to 5.
    if (w < 0 || w > 4) w = 4;
    Byte(w + 1);
  }
  void Pat(int cls, int s, int i, int variant) {
    int p = ChGetPattern(c, cls, s, i, variant);
    // As with line styles, both ends of the table hold code 1, so an out-of-range pattern is
    // written as 1.
    p = p < 0 ? 0 : p > 19 ? 19 : p;
    Byte(kPatterns[p]);
  }
  void Mk(int cls, int s, int i) {
    const int m = ChGetMarker(c, cls, s, i);
    Byte(m >= 0 && m <= 10 ? kMarkers[m] : 5);
  }
  // Every text gets font code 1; the chart's own font setting is not consulted.
  void Font() { Byte(1); }
  // The reader takes the size index as it stands.
  void Tsz(int cls, int s) { Byte(ChGetTextAttr(c, cls, s, CH_TA_SIZE)); }
  // The chart counts formats from 0 and the file from 1.
  void Ta3(int cls, int s) { Byte(ChGetTextAttr(c, cls, s, CH_TA_FORMAT) + 1); }
  void Ta4(int cls, int s) {
    const int v = ChGetTextAttr(c, cls, s, CH_TA_DECIMALS);
    // No setting and zero decimals share code 1; two decimals become 3.
    Byte(v == CHDB_NONE || v == 0 ? 1 : v + 1);
  }
  void Jus(int cls, int s) { Byte(ChGetTextAttr(c, cls, s, CH_TA_ALIGN) + 1); }
  void Ta6(int cls, int s) {
    const int v = ChGetTextAttr(c, cls, s, CH_TA_ROWS);
    // Anything other than 0 or 1, a missing setting included, becomes 3.
    Byte(v == 0 ? 1 : v == 1 ? 2 : 3);
  }
  // One text style value of a class by the reader's five kinds.
  void Style(int kind, int cls, int s) {
    // Kinds 0 to 4 are font, size, colour, format and decimals. Callers derive the kind from the
    // record id, whose ranges follow this order: record 40 gives 40 - 38 = 2, the colour.
    // Reordering the cases would change what those records hold.
    switch (kind) {
      case 0: Font(); break;
      case 1: Tsz(cls, s); break;
      case 2: Col(cls, s, -1, CH_VAR_TEXT); break;
      case 3: Ta3(cls, s); break;
      default: Ta4(cls, s); break;
    }
  }
  // Colour 2, style, width, colour 1, pattern 3; `spaced` puts a zero byte between them.
  void BoxStyle(int x, int y, bool spaced) {
    // Packed, this is five bytes; spaced, nine, because no zero follows the pattern. The caller's
    // flag therefore lands directly after the pattern byte in the spaced form.
    Col(x, y, -1, 2);
    if (spaced) Byte(0);
    LS(x, y, -1);
    if (spaced) Byte(0);
    LW(x, y, -1);
    if (spaced) Byte(0);
    Col(x, y, -1, 1);
    if (spaced) Byte(0);
    Pat(x, y, -1, 3);
  }
  void Values(int cls, int s, int n) {
    // Items count from 1. A null from ChGetValue becomes the missing pattern instead of being
    // skipped, so later values keep their positions and the record still holds n doubles.
    for (int k = 1; k <= n; ++k) {
      double v = CH_MISSING;
      const double* got = ChGetValue(c, cls, s, k, &v);
      Dbl(got ? *got : CH_MISSING);
    }
  }
  void Texts(int cls, int s, int first, int n) {
    for (int k = first; k < first + n; ++k) Txt(ChGetText(c, cls, s, k));
  }

  void Record(uint16_t id, int n);
  void Settings43();
  void Legend44();
  void Ticks219();
  void Frame220();
};

// A negative count becomes 0. Without that, -1 would reach the 16-bit count field as 65535.
int Items(ChartRecord* c, int cls, int s) { return std::max(0, ChItemCount(c, cls, s)); }

// The id ranges and their offsets have to agree with those in Record, or the header would count
// one column while the body writes another: record 171 counts class 0, column 1, and Values reads
// the same place. An id outside the ranges gives 0, which makes a record with an empty body.
int RecordCount(ChartRecord* c, uint16_t id) {
  if (id >= 162 && id <= 169) return Items(c, 0, id - 131);
  if (id >= 171 && id <= 178) return Items(c, 0, id - 170);
  if (id >= 191 && id <= 199) return Items(c, 6, id - 190);
  if (id >= 297 && id <= 299) return Items(c, 1, id - 296);
  return 0;
}

// Writes the 49 words the table declares for record 43. Each yes/no value, line style and line
// width is a byte followed by a zero byte, so it fills one word and everything after it stays
// aligned.
void Body::Settings43() {
  const int last = std::min(ChCountSeries(c), CH_MAX_SERIES);
  int points = 0;
  // The longest series sets the point count, which is then held to the cap chosen below.
  for (int s = 1; s <= last; ++s) points = std::max(points, Items(c, 0, s));
  const int type = Type();
  // The cap depends on the type and on whether there are fewer than five series. With 200 points,
  // type 1 with four series states 140 and with five states 65, while type 5 states all 200 in
  // both cases. Only this stated number is lowered; records 171 to 178 still write their own full
  // item counts.
  int cap = last < 5 ? 140 : 65;
  if (type == 5 || type == 7 || type == 9) cap = last < 5 ? 500 : 225;
  else if (type == 8) cap = 300;
  else if (type == 11) cap = 36;
  auto yn0 = [&](bool on) {  // a yes/no byte with a zero byte
    Byte(on ? 1 : 2);
    Byte(0);
  };
  // An angle outside 10 to 80 is replaced by 30, not moved to the nearer limit: 85 becomes 30. The
  // same value is written in two places below.
  auto angle = [&]() {
    const int v = ChGetOption(c, 0, 0, 6);
    return v < 10 || v > 80 ? 30 : v;
  };
  Word(std::min(points, cap));
  Word(last);
  OptW(0, 0, 0);
  yn0(ChGetFlag(c, 7, 0, 0));
  // The X label step, where the reader puts it.
  Word(ChGetOption(c, 6, 1, 2));
  Word(ChGetOption(c, 0, 0, 1) != 0 ? 2 : 1);
  Word(ChGetOption(c, 0, 0, 2) == 1 ? 1 : 2);
  Word(type == 2 || type == 4 ? 2 : 1);
  Word(0);
  OptW(0, 0, 7);
  OptW(0, 0, 8);
  yn0(ChGetFlag(c, 0, 0, 31));
  Word(1);
  // The second flag counts only when the first is set: neither gives 1, the first alone 2, both 3,
  // and the second alone still 1.
  Word(ChGetFlag(c, 0, 3, 0) ? (ChGetFlag(c, 0, 4, 0) ? 3 : 2) : 1);
  Word(ChGetOption(c, 0, 0, 3) != 0 ? 2 : 1);
  // One word serves all types, but a single pie keeps the setting in option 5 where the others use
  // option 4.
  Word(ChGetOption(c, 0, 0, type == CH_TYPE_SINGLE_PIE ? 5 : 4) != 0 ? 2 : 1);
  yn0(ChGetFlag(c, 0, 5, 0));
  Word(angle());
  Word(1);
  Word(1);
  Word(ChGetOption(c, 1, 3, 10) + 1);
  OptW(0, 0, 9);
  OptW(0, 0, 10);
  yn0(ChGetFlag(c, 0, 0, 32));
  // Style and width come from column 29 of class 0; each zero byte completes a word.
  LS(0, 29, -1);
  Byte(0);
  LW(0, 29, -1);
  Byte(0);
  for (int v : {2, 2, 2, 1}) Word(v);
  Word(ChGetOption(c, 0, 0, 17) == 0 ? 2 : 1);
  for (int v : {2, 2, 1}) Word(v);
  Word(angle());
  for (int i = 0; i < 4; ++i) Word(2);
  for (int i = 0; i < 8; ++i) Word(1);
  Word(75);
  Word(75);
}

// Fills exactly 17 words: 14 bytes of leading words, nine of box style, the flag, a zero, eight
// bytes of placement and a last zero. The placement codes start on an odd byte, so the last zero
// is needed to complete the final word.
void Body::Legend44() {
  for (int v : {2, 1, 0x7FFF, 8, 2, 20, 0x7FFF}) Word(v);
  // The box and its flag as the reader takes them: the flag right after the
  // last box byte, then one spare byte before the placement codes.
  BoxStyle(4, 0, true);
  YN(ChGetFlag(c, 4, 0, 2));
  Byte(0);
  const int p = ChGetOption(c, 4, 0, 6), q = ChGetOption(c, 4, 0, 7);
  // Options 6 and 7 combine into one code. 0 and 2 in the first give 5 and 6 whatever the second
  // holds; 1 gives 1 or 3, and any other value 2 or 4, by whether the second is set. For example p
  // = 1, q = 0 gives 3.
  const int code = p == 0 ? 5 : p == 1 ? (q != 0 ? 1 : 3) : p == 2 ? 6 : (q != 0 ? 2 : 4);
  for (int i = 0; i < 4; ++i) Word(code);
  Byte(0);
}

// Lays out 103 bytes: two identical passes of three axes with two groups of four bytes (48),
// twelve fixed groups of four (48), six placement codes and a closing byte.
void Body::Ticks219() {
  for (int pass = 0; pass < 2; ++pass)
    for (int a = 1; a <= 3; ++a)
      for (int major = 0; major <= 1; ++major) {
        const int item = major;
        // Items 0 and 1 hold the tick flags, and items 2 and 3 the grid flags in the same order.
        // The pair becomes one code: 1 for neither, 2 for ticks alone, 3 for both, 4 for a grid
        // alone.
        const bool grid = ChGetFlag(c, 8, a, 2 + major) != 0, tick = ChGetFlag(c, 8, a, item) != 0;
        // The reader takes a value above 2 as a grid and bit 1 as ticks.
        Byte(grid ? (tick ? 3 : 4) : (tick ? 2 : 1));
        Col(8, a, item, 0);
        LS(8, a, item);
        LW(8, a, item);
      }
  for (int i = 0; i < 12; ++i)
    for (int v : {2, 1, 1, 1}) Byte(v);
  // The three axes are written twice over, as in the groups above. Any option other than 0 or 1
  // becomes 3.
  for (int a : {1, 2, 3, 1, 2, 3}) {
    const int v = ChGetOption(c, 8, a, 0);
    Byte(v == 0 ? 1 : v == 1 ? 2 : 3);
  }
  Byte(1);
}

// Lays out 49 bytes: four copies of a six-byte frame entry, two flags, one packed box, three wall
// entries of three bytes, then nine closing bytes of which one depends on option 17.
void Body::Frame220() {
  for (int i = 0; i < 4; ++i) {
    Byte(ChGetOption(c, 9, 0, 1) + 1);
    BoxStyle(9, 5, false);
  }
  YN(ChGetOption(c, 0, 0, 15) != 0);
  YN(ChGetOption(c, 0, 0, 16) != 0);
  BoxStyle(9, 6, false);
  for (int wall = 1; wall <= 3; ++wall) {
    // Colour, a byte that says a pattern follows, the pattern.
    Col(9, wall, -1, 1);
    Byte(1);
    Pat(9, wall, -1, 3);
  }
  for (int v : {1, 1, 2, 1, 1, 1}) Byte(v);
  Byte(ChGetOption(c, 0, 0, 17) != 0 ? 1 : 8);
  Byte(1);
  Byte(1);
}

// Appends the body for one id. The count n matters only to the records whose table count is -1;
// the others fix their own number of units. Single ids are handled in the switch, and runs of ids
// with a common rule mostly after it. An id matched nowhere appends nothing.
void Body::Record(uint16_t id, int n) {
  switch (id) {
    case 11: for (int k = 1; k <= 3; ++k) Txt(ChGetText(c, 2, k, -1)); return;
    case 12: case 18: for (int k = 0; k < 3; ++k) Font(); return;
    case 13: for (int k = 1; k <= 3; ++k) Tsz(2, k); return;
    case 14: for (int k = 1; k <= 3; ++k) Col(2, k, -1, CH_VAR_TEXT); return;
    case 15: for (int k = 1; k <= 3; ++k) Jus(2, k); return;
    case 16:
    case 22: {
      const int cls = id == 16 ? 2 : 3;
      // The leading words differ in number, seven for record 16 and two for record 22. With the
      // twelve bytes that follow, that makes the 13 and 8 words of the table.
      if (id == 16) for (int v : {2, 3, 1, 1, 1, 1, 1}) Word(v);
      else for (int v : {1, 3}) Word(v);
      // The flag right after the last box byte, where the reader takes it.
      BoxStyle(cls, 0, true);
      YN(ChGetFlag(c, cls, 0, 2));
      Byte(0);
      Byte(0);
      return;
    }
    case 17: for (int k = 1; k <= 3; ++k) Txt(ChGetText(c, 3, k, -1)); return;
    case 19: for (int k = 1; k <= 3; ++k) Tsz(3, k); return;
    case 20: for (int k = 1; k <= 3; ++k) Col(3, k, -1, 0); return;
    case 21: for (int k = 1; k <= 3; ++k) Jus(3, k); return;
    case 28:
      // Thirteen slots: the first three texts, nine empty ones, then the fourth text in the last
      // slot. Records 29 to 31 style the same slots, so their fillers must stay nine long too.
      for (int k = 1; k <= 3; ++k) Txt(ChGetText(c, 5, k, 1));
      for (int k = 0; k < 9; ++k) Txt("");
      Txt(ChGetText(c, 5, 4, 1));
      return;
    case 29: case 30: case 31: {
      // Records 29, 30 and 31 are the font, size and colour of the thirteen texts in record 28.
      const int kind = id - 29;
      for (int k = 1; k <= 3; ++k) Style(kind, 5, k);
      Bytes(1, 9);
      Style(kind, 5, 4);
      return;
    }
    case 33: case 34: case 35: case 36:
      for (int a = 1; a <= 3; ++a) {
        // The id picks both the option and the value: record 34 tests option 5 and writes value 1.
        // When the option is set the stored value is ignored and the missing pattern goes out.
        if (ChGetOption(c, 1, a, id - 29)) {
          Missing();
        } else {
          double v = CH_MISSING;
          const double* got = ChGetValue(c, 1, a, id - 33, &v);
          Dbl(got ? *got : CH_MISSING);
        }
      }
      return;
    case 37:
      // Set options as 2, as the reader takes them.
      for (int k = 1; k <= 3; ++k) Word(ChGetOption(c, 5, k, 0) ? 2 : 1);
      for (int k = 1; k <= 3; ++k) Word(ChGetOption(c, 1, k, 2) ? 2 : 1);
      for (int k = 1; k <= 3; ++k) OptW(1, k, 8);
      return;
    case 38: case 39: case 40: case 41: case 42: {
      // Records 38 to 42 are the five style kinds in order. Each has the three axes twice, six
      // fixed bytes and the fourth item's style, 13 bytes in all.
      const int kind = id - 38;
      for (int pass = 0; pass < 2; ++pass)
        for (int k = 1; k <= 3; ++k) Style(kind, 6, k);
      Bytes(id == 41 ? 4 : 1, 6);
      Style(kind, 6, 4);
      return;
    }
    case 43: Settings43(); return;
    case 44: Legend44(); return;
    case 69: case 70: case 71: case 72: case 73: {
      static constexpr int kKind[5] = {0, 1, 2, 3, 4};
      const int kind = kKind[id - 69];
      // The first slot is column 1 in a table, but class 7, item 0, in any other chart. Columns 2
      // to 26 follow and four fixed bytes fill the record to 30.
      if (Table()) Style(kind, 0, 1);
      else Style(kind, 7, 0);
      for (int s = 2; s <= 26; ++s) Style(kind, 0, s);
      Bytes(id == 72 ? 4 : 1, 4);
      return;
    }
    case 75:
      for (int pass = 0; pass < 2; ++pass) {
        // Only an XY chart consults the X axis flag; for the other types the X axis is written as
        // shown.
        YN(Type() == CH_TYPE_XY ? ChGetFlag(c, 6, 1, 0) != 0 : true);
        // The reader of a high-low chart takes the second Y axis from the
        // second copy's Y place.
        YN(ChGetFlag(c, 6, pass == 1 && Hlco() ? 3 : 2, 0) != 0);
        YN(ChGetFlag(c, 6, 3, 0) != 0);
      }
      return;
    case 77:
      for (int a = 1; a <= 3; ++a) {
        const int v = ChGetOption(c, 1, a, 0);
        // The order is not the chart's: 0 becomes 3, 2 stays 2 and everything else becomes 1.
        Byte(v == 0 ? 3 : v == 2 ? 2 : 1);
      }
      return;
    case 84: for (int k = 1; k <= 4; ++k) OptW(0, k, 7); return;
    // Limited to what a byte holds; without it a series of 256 items would be written as 0.
    case 88: for (int s = 1; s <= 4; ++s) Byte(std::min(Items(c, 0, s), 255)); return;
    case 89:
      // The first four bytes are flag 0 of items 1 to 4 and the last four are flag 1 of the same
      // items: j = 6 is item 2, flag 1.
      for (int j = 1; j <= 8; ++j) YN(ChGetFlag(c, 7, (j - 1) % 4 + 1, j > 4 ? 1 : 0) != 0);
      return;
    case 131: case 132: case 133: case 134:
      // For a pie, the record holds the first sixteen slices of pie id - 130. Other charts have
      // one colour per series, so all four records repeat the same sixteen series colours.
      if (Pie()) for (int k = 1; k <= 16; ++k) Col(0, id - 130, k, 0);
      else for (int s = 1; s <= 16; ++s) Col(0, s, -1, 0);
      return;
    case 135:
      if (Pie()) for (int k = 1; k <= 16; ++k) Col(0, 2, k, CH_VAR_SIDE);
      else for (int s = 1; s <= 16; ++s) Col(0, s, -1, CH_VAR_TOP);
      return;
    case 136: case 137: case 138: {
      // Records 136, 137 and 138 belong to pies 1, 4 and 3; pie 2 is in record 135, which other
      // charts use for their top colours. These three are written for every chart type.
      static constexpr int kPies[3] = {1, 4, 3};
      for (int k = 1; k <= 16; ++k) Col(0, kPies[id - 136], k, CH_VAR_SIDE);
      return;
    }
    case 141: for (int s = 1; s <= 8; ++s) Col(0, s, -1, 0); return;
    case 148: {
      // Each per-series run has 26 entries and four fixed bytes, a row of 30; the 156 bytes are
      // five such rows and six single values.
      for (int s = 1; s <= 26; ++s) Byte(ChSeriesKind(c, s) == 6 ? 2 : 1);
      Bytes(1, 4);
      for (int s = 1; s <= 26; ++s) Ta6(0, s);
      Bytes(1, 4);
      for (int s = 1; s <= 26; ++s) Jus(0, s);
      Bytes(1, 4);
      for (int r = 0; r < 3; ++r)
        for (int v = 1; v <= 8; ++v) Byte(v);
      for (int v = 1; v <= 6; ++v) Byte(v);
      Bytes(0, 8);
      Bytes(1, 8);
      Bytes(2, 8);
      Bytes(3, 6);
      Byte(2);
      Byte(2);
      Byte(ChGetOption(c, 0, 0, 18) != 0 ? 1 : 2);
      Byte(1);
      Byte(2);
      Byte(1);
      return;
    }
    case 149: {
      struct At {
        int s, i;
      };
      // These three places lead each block, and 28 fixed bytes fill the block to 31. The fourth
      // place, item 0 of index 6, has no slot there; its style, width and colour are the last
      // three bytes of the record.
      static constexpr At kThree[3] = {{5, 1}, {6, 1}, {5, 0}};
      for (const At& a : kThree) LS(8, a.s, a.i);
      Bytes(1, 28);
      for (const At& a : kThree) LW(8, a.s, a.i);
      Bytes(1, 28);
      for (const At& a : kThree) Col(8, a.s, a.i, 0);
      Bytes(1, 28);
      for (int s : {6, 5}) {
        const int v = ChGetOption(c, 8, s, 0);
        Byte(v == 0 ? 1 : v == 1 ? 2 : 3);
      }
      Bytes(1, 28);
      LS(8, 6, 0);
      LW(8, 6, 0);
      Col(8, 6, 0, 0);
      return;
    }
    case 151: case 152: case 153: case 154:
      if (Pie()) for (int k = 1; k <= 16; ++k) Pat(0, id - 150, k, 0);
      else for (int s = 1; s <= 16; ++s) Pat(0, s, -1, 0);
      return;
    case 155:
      if (Pie()) for (int k = 1; k <= 16; ++k) Pat(0, 2, k, CH_VAR_SIDE);
      else for (int s = 1; s <= 16; ++s) Pat(0, s, -1, CH_VAR_TOP);
      return;
    case 156: case 157: case 158: {
      static constexpr int kPies[3] = {1, 4, 3};
      // The same pie order as records 136 to 138, so a pie's side patterns match its side colours.
      for (int k = 1; k <= 16; ++k) Pat(0, kPies[id - 156], k, CH_VAR_SIDE);
      return;
    }
    case 160: case 161: for (int s = 1; s <= 8; ++s) Mk(0, s, -1); return;
    case 179:
      OptW(6, 1, 0);
      for (int k = 0; k < 3; ++k) Word(1);
      OptW(6, 4, 0);
      return;
    case 181:
      for (int s = 1; s <= 8; ++s) LS(0, s, -1);
      Bytes(1, 4);
      Byte(2);
      for (int s = 1; s <= 8; ++s) LS(0, s, 33);
      return;
    case 183: for (int s = 1; s <= 8; ++s) Word(ChGetOption(c, 0, s, 3) + 1); return;
    case 189:
      // Thirteen widths: the eight series, one from column 28, then item 33 of the first four
      // series. Record 181 writes item 33's line style for all eight.
      for (int s = 1; s <= 8; ++s) LW(0, s, -1);
      LW(0, 28, -1);
      for (int s = 1; s <= 4; ++s) LW(0, s, 33);
      return;
    case 190: Byte(ChGetOption(c, 5, 0, 1) != 0 ? 2 : 1); return;
    case 191: Texts(6, 1, 1, n); return;
    case 192: case 193: case 194:
      // A pie takes these texts from class 6 and other charts from the series columns: record 193
      // reads class 6, column 3, for a pie, and class 0, column 2, otherwise.
      if (Pie()) Texts(6, id - 190, 1, n);
      else Texts(0, id - 191, 1, n);
      return;
    case 195: case 196: case 197: case 198: case 199: Texts(0, id - 191, 1, n); return;
    case 211: case 212: case 213: case 214: case 215: case 216: case 217: case 218:
      Texts(4, id - 210, 1, 2);
      return;
    case 219: Ticks219(); return;
    case 220: Frame220(); return;
    case 221:
      // Without data links every slot's range is empty.
      for (int k = 0; k < 65; ++k) Txt("");
      return;
    case 226:
      Txt("");
      for (int k = 0; k < 3; ++k) Txt("");
      return;
    case 288: Byte(ChGetOption(c, 1, 2, 10) + 1); return;
    case 289:
      // Words, as the reader takes them.
      for (int s = 1; s <= 8; ++s) Word(ChGetOption(c, 0, s, 2) == 1 ? 2 : 1);
      for (int s = 1; s <= 8; ++s) Word(ChGetOption(c, 0, s, 0) == 1 ? 2 : 1);
      return;
    case 297: case 298: case 299: Values(1, id - 296, n); return;
    case 301: case 302: case 303: case 304:
      // Here 1 means the flag is set, while records 305 to 308 below write 2 for a set flag.
      for (int k = 1; k <= 16; ++k) Byte(ChGetSliceFlag(c, 0, id - 300, k, 0) == 1 ? 1 : 2);
      return;
    case 305: case 306: case 307: case 308:
      for (int k = 1; k <= 16; ++k) Byte(ChGetSliceFlag(c, 0, id - 304, k, 64) ? 2 : 1);
      return;
    case 325: for (int a = 1; a <= 3; ++a) OptB(1, a, 9); return;
    case 326: for (int a = 1; a <= 3; ++a) YN(ChGetOption(c, 1, a, 3) != 0); return;
    case 327: {
      for (int k = 0; k < 8; ++k) Dbl(2.222);
      // Text sizes go out as percentages of the frame's shorter side: size 50 on a side of 1000 is
      // 50 / 10 = 5.0. Without a context the frame is all zero, and the test on the side then
      // writes 0.0 in place of a division by zero.
      const RECT& f = c->context ? c->context->nominalFrame : RECT{};
      const double side = std::min(std::abs(f.right - f.left), std::abs(f.top - f.bottom));
      for (int k = 0; k < 5; ++k) {
        const int size = ChGetTextSize(c, k);
        Dbl(side > 0 ? size / (0.01 * side) : 0.0);
      }
      return;
    }
    case 328: for (int a = 1; a <= 3; ++a) YN(ChGetOption(c, 1, a, 1) != 0); return;
    case 385: for (int k = 1; k <= 4; ++k) Txt(ChGetText(c, 4, k, 1)); return;
    default: break;
  }
  if (id >= 162 && id <= 169) return Values(0, 31 + (id - 162), n);
  if (id >= 171 && id <= 178) return Values(0, id - 170, n);
  if (id >= 231 && id <= 238) {
    // Eight records of four slots cover columns 1 to 28: record k holds columns k, 8 + k, 16 + k
    // and 24 + k, so 233 covers 3, 11, 19 and 27. From k = 5 on the last slot has no column and
    // gets a fixed byte. Records 251 to 258 and 271 to 278 follow the same scheme for colour and
    // size.
    const int k = id - 230;
    for (int i = 0; i < 3; ++i) Font();
    if (k <= 4) Font();
    else Byte(1);
    return;
  }
  if (id >= 251 && id <= 258) {
    const int k = id - 250;
    // Only a table has a first-column text colour of its own; other charts put the legend's colour
    // in that slot.
    if (Table()) Col(0, k, -1, CH_VAR_TEXT);
    else Col(4, 0, -1, CH_VAR_TEXT);
    Col(0, 8 + k, -1, CH_VAR_TEXT);
    Col(0, 16 + k, -1, CH_VAR_TEXT);
    if (k <= 4) Col(0, 24 + k, -1, CH_VAR_TEXT);
    else Byte(1);
    return;
  }
  if (id >= 271 && id <= 278) {
    // Column sizes of a table; the legend's size otherwise, where the reader takes it.
    const int k = id - 270;
    if (Table()) Tsz(0, k);
    else Tsz(4, 0);
    Tsz(0, 8 + k);
    Tsz(0, 16 + k);
    if (k <= 4) Tsz(0, 24 + k);
    else Byte(2);
    return;
  }
  if (id >= 309 && id <= 320) {
    // Three runs of four ids: fonts from 309, sizes from 313, colours from 317. Record 314 is
    // therefore the size of item 2.
    const int kind = id <= 312 ? 0 : id <= 316 ? 1 : 2;
    const int k = id <= 312 ? id - 308 : id <= 316 ? id - 312 : id - 316;
    Style(kind, 6, k);
    return;
  }
  if (id >= 331 && id <= 350) {
    // Twenty ids in groups of four, one group per style kind. Record 343 gives group 12 / 4 = 3
    // and item 343 - 330 - 12 = 1, the format of item 1.
    const int group = (id - 331) / 4;
    Style(group, 7, id - 330 - 4 * group);
    return;
  }
  if (id >= 391 && id <= 398) {
    const int s = id - 390;
    // Six doubles, of which only the fourth and fifth carry data, item s of columns 57 and 58; the
    // missing pattern holds the other places.
    for (int k = 0; k < 3; ++k) Missing();
    double v = CH_MISSING;
    const double* got = ChGetValue(c, 0, 57, s, &v);
    Dbl(got ? *got : CH_MISSING);
    v = CH_MISSING;
    got = ChGetValue(c, 0, 58, s, &v);
    Dbl(got ? *got : CH_MISSING);
    Missing();
  }
}

// Writes in pieces because IOWrite takes a 16-bit count: 80000 bytes go out as 32768, 32768 and
// 14464. Returns 0 or the first error; an empty buffer writes nothing and succeeds.
uint32_t WriteAll(IOFile* file, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - at, 32768));
    uint16_t put = 0;
    if (uint32_t e = IOWrite(file, bytes.data() + at, n, &put)) return e;
    // A short write that came back without an error is treated as a full disk, and is reported
    // here since IOWrite returned nothing to pass on.
    if (put != n) {
      ErrPush(ERR_ERROR, ERR_DISK_FULL);
      return ERR_DISK_FULL;
    }
    at += n;
  }
  return 0;
}

}  // namespace

// A type outside 1 to 13 is written as kind 3, the same as type 3.
int ChDosKindOfType(int type) { return type >= 1 && type <= 13 ? kKinds[type] : 3; }

// Resolves the colour through the context's own palette when it has one and the index lies within
// it, otherwise through the drawing, then picks the nearest DOS colour. Every way of failing gives
// code 1, so callers always have a byte to write.
int ChDosColor(const ChartRecord* chart, int colour) {
  if (colour < 0 || chart == nullptr || chart->context == nullptr) return 1;
  COLORREF rgb = PBC_INVALID;
  if (chart->context->paletteColours && colour < kPaletteColours)
    rgb = chart->context->paletteColours[colour];
  else if (chart->context->drawing)
    rgb = PBCColorToRGB(chart->context->drawing, static_cast<PBCColor>(colour));
  if (rgb == PBC_INVALID) return 1;
  // The top byte is masked off so that only the red, green and blue bits take part in the search.
  const int32_t i = SysNearestColorIndex(reinterpret_cast<const uint32_t*>(kDosColours), 12, rgb & 0xFFFFFF);
  return i < 0 ? 1 : i + 1;
}

// Ten bytes. The length covers what follows its own field: id, the fixed 1 and count, six bytes,
// plus the body. A record of 16 bytes therefore has length 22.
void ChWriteDosRecordHeader(std::vector<uint8_t>* out, uint16_t kind, uint16_t length, uint16_t id, uint16_t count) {
  Put16(out, kind);
  Put16(out, length);
  Put16(out, id);
  Put16(out, 1);
  Put16(out, count);
}

// Appends to whatever the buffer already holds, which lets callers put their header in first. It
// takes no lock itself; the callers here hold the chart's database locked around it.
void ChWriteDosRecords(ChartRecord* chart, std::vector<uint8_t>* out) {
  for (const Rec& r : kRecords) {
    // A row's own count wins; only -1 asks the chart.
    const int n = r.count >= 0 ? r.count : RecordCount(chart, r.id);
    Body body(chart);
    body.Record(r.id, n);
    const uint16_t kind = r.kind == 'D' ? CH_DOS_DOUBLES : r.kind == 'W' ? CH_DOS_WORDS : r.kind == 'T' ? CH_DOS_TEXTS
                                                                                                      : CH_DOS_BYTES;
    // Every kind declares the bytes after its length field; for the fixed
    // kinds that is 6 + the unit times the count.
    const size_t length = 6 + body.b.size();
    ChWriteDosRecordHeader(out, kind, static_cast<uint16_t>(std::min<size_t>(length, 0xFFFF)), r.id,
                           static_cast<uint16_t>(n));
    out->insert(out->end(), body.b.begin(), body.b.end());
  }
  // The end record is just a kind and a zero length, four bytes without id or count.
  Put16(out, CH_DOS_END);
  Put16(out, 0);
}

// Clears and fills a block the caller must have made CH_DOS_DRAWING_HEADER bytes long: the frame's
// edges from byte 82 and the kind at byte 114.
void ChDosDrawingHeader(ChartRecord* chart, uint8_t* h) {
  std::memset(h, 0, CH_DOS_DRAWING_HEADER);
  const ChartContext* cx = chart->context;
  const double scale = cx && cx->unitsPerInch > 0 ? cx->unitsPerInch : 1000;
  // Chart units in one millimetre, the constant being 1 / 25.4; at 1000 units to the inch that is
  // about 39.37.
  const double s = scale * 0.03937007874015748;
  // The offset moves the origin to the frame's lower left corner, in whole millimetres. A left
  // edge of -4000 is -101.6 mm, so 101 is added and that edge itself comes out as -0.6.
  const double ox = cx ? std::trunc(-(cx->nominalFrame.left / s)) : 0;
  const double oy = cx ? std::trunc(-(cx->nominalFrame.bottom / s)) : 0;
  RECT f{};
  ChGetFrameRect(chart, &f);
  const double edges[4] = {f.left / s + ox, f.bottom / s + oy, f.right / s + ox, f.top / s + oy};
  // Four doubles fill bytes 82 to 113, right up to the kind byte. They are copied because byte 82
  // is not aligned for a double.
  for (int i = 0; i < 4; ++i) std::memcpy(h + 82 + 8 * i, &edges[i], 8);
  h[114] = static_cast<uint8_t>(ChDosKindOfType(chart->type));
  // No data links: the source name stays empty.
}

// A null chart writes nothing and counts as success. The lock is held only while the chart is read
// into memory; the file is written from the buffer afterwards.
uint32_t ChWriteDosDrawingChart(ChartRecord* chart, IOFile* file) {
  if (chart == nullptr) return 0;
  std::vector<uint8_t> bytes(CH_DOS_DRAWING_HEADER);
  ChDbLock(chart->database);
  ChDosDrawingHeader(chart, bytes.data());
  ChWriteDosRecords(chart, &bytes);
  ChDbUnlock(chart->database);
  return WriteAll(file, bytes);
}

uint32_t ChWriteDosChartFile(ChartRecord* chart, const char* path) {
  if (chart == nullptr) return 0;
  IOFile* file = nullptr;
  // The file is opened before the chart is touched, so a path that cannot be created returns with
  // nothing locked or built.
  if (uint32_t e = IOOpen(path, IO_KIND_STREAM | IO_ACCESS_WRITE | IO_CREATE_EMPTY, &file)) return e;
  std::vector<uint8_t> bytes;
  // Two words, 256 and the length 14, then fourteen bytes ending in the chart kind: together the
  // 18-byte header that the DOS reader expects.
  Put16(&bytes, 256);
  Put16(&bytes, 14);
  const uint8_t header[14] = {2, 2, 'Z', 'R', '5', 'C', 'H', 'A', 'R', 'T', 0, 0, 15,
                              static_cast<uint8_t>(ChDosKindOfType(chart->type))};
  bytes.insert(bytes.end(), header, header + 14);
  ChDbLock(chart->database);
  ChWriteDosRecords(chart, &bytes);
  ChDbUnlock(chart->database);
  uint32_t e = WriteAll(file, bytes);
  // The file is closed whether or not the write worked, and the second argument tells IOClose
  // which. A write error takes precedence over an error from closing.
  const uint32_t closed = IOClose(file, e ? 1 : 0);
  return e ? e : closed;
}

// Appends the drawing header and the records to the buffer: 0 when done, 1 when the object has no
// chart or there is no buffer, which is then left as it was.
int ChDosDrawingChartBlock(PresInst*, OogsObject* object, std::vector<uint8_t>* out) {
  auto* chart = object ? reinterpret_cast<ChartRecord*>(ObjPropGet(object, PROP_CHART)) : nullptr;
  if (chart == nullptr || out == nullptr) return 1;
  ChDbLock(chart->database);
  const size_t at = out->size();
  out->resize(at + CH_DOS_DRAWING_HEADER);
  // The address is taken after the resize, which may have moved the buffer, and used before
  // ChWriteDosRecords makes it grow again.
  ChDosDrawingHeader(chart, out->data() + at);
  ChWriteDosRecords(chart, out);
  ChDbUnlock(chart->database);
  return 0;
}
