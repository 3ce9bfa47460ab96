// The default schema of a new chart's database: the series value and text sets,
// the attribute sets with their starting values, and the face of every text.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/loadres.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/model/chdb.h"
#include "win/windows.h"

namespace {

// One row of the schema. ChCreateDefaultSchema turns each row into a ChDbAddSet call followed by
// FillInitial. An empty `initial` gives a set that is created but not written to.
struct AttrSet {
  int cls, offset;
  uint16_t type;
  uint16_t length;
  int16_t def;
  std::vector<int> initial;  // raw bytes for bit and byte sets, values for int16 sets
};

// Expands {value, count} runs in the order given: {{-1, 1}, {15, 12}} becomes one -1 followed by
// twelve 15s, 13 values. Counts must not be negative, because they are cast to size_t.
std::vector<int> Repeat(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> v;
  for (auto [value, count] : runs) v.insert(v.end(), static_cast<size_t>(count), value);
  return v;
}

// The three parts add up to 11 * 10 + 11 + 30 = 151 values, the length given to the sets at
// offsets 80 to 84. A change to one part has to keep that total.
std::vector<int> ColourCycle() {
  std::vector<int> v;
  for (int k = 0; k < 11; ++k) v.insert(v.end(), {0, 9, 10, 11, 6, 7, 8, 3, 4, 5});
  v.insert(v.end(), {0, 9, 10, 11, 6, 0, 8, 15, 15, 0, 0});
  v.insert(v.end(), 30, 15);
  return v;
}

// The table is built on the first call and kept for the life of the program, so later charts share
// the same rows. Row order is the order in which the sets are added.
const std::vector<AttrSet>& AttrSets() {
  constexpr int16_t N = CHDB_NONE;
  static const std::vector<AttrSet> sets = [] {
    std::vector<AttrSet> s = {
        {1, 1, CHDB_DOUBLE, 0, N, {}},
        {1, 2, CHDB_DOUBLE, 0, N, {}},
        {1, 3, CHDB_DOUBLE, 0, N, {}},
        {1, 90, CHDB_BYTE, 37, N, {255, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1,   1, 1, 1, 1, 1, 0, 0, 0, 5, 5, 5, 255, 0, 1, 255, 0, 255}},
        {2, 0, CHDB_STRING, 0, 0, {}},
        {3, 0, CHDB_STRING, 0, 0, {}},
        {5, 1, CHDB_STRING, 0, 0, {}},
        {5, 2, CHDB_STRING, 0, 0, {}},
        {5, 3, CHDB_STRING, 0, 0, {}},
        {5, 4, CHDB_STRING, 0, 0, {}},
        {2, 89, CHDB_INT, 6, N, {-1, 15, 15, 15, 0, 8}},
        {2, 80, CHDB_INT, 4, N, {15, 15, 15, 15}},
        {2, 71, CHDB_INT, 17, N, {0, 3, 2, 2, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 1}},
        {2, 88, CHDB_BIT, 8, N, {0x01}},
        {3, 80, CHDB_INT, 4, N, {0, 15, 15, 15}},
        {3, 89, CHDB_INT, 6, N, {-1, 15, 15, 15, 0, 8}},
        {3, 71, CHDB_INT, 17, N, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 1}},
        {3, 88, CHDB_BIT, 8, N, {0x01}},
        {4, 89, CHDB_INT, 8, N, {15, 15, 15, 15, 0, 8, 1, 1}},
        {7, 89, CHDB_INT, 4, N, {15, 15, 15, 15}},
        {7, 88, CHDB_BIT, 8, N, {0x00}},
        {5, 90, CHDB_BYTE, 6, N, {255, 0, 0, 0, 0, 1}},
        {5, 80, CHDB_INT, 5, N, {0, 15, 15, 15, 15}},
        {5, 71, CHDB_INT, 13, N, {0, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {5, 88, CHDB_BIT, 8, N, {0xFF}},
        {6, 80, CHDB_INT, 5, N, {0, 15, 15, 15, 15}},
        {6, 71, CHDB_INT, 21, N, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0}},
        {6, 88, CHDB_BIT, 8, N, {0xFF}},
        {6, 90, CHDB_INT, 20, N, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1626, 3, 20, -32768, 27708, -1, -1, 3855, 4111, 3855}},
        {9, 80, CHDB_INT, 14, N, {-1, 15, 15, 15, 15, 15, 15, 12, 15, 15, 15, 15, 15, 12}},
        {9, 88, CHDB_BIT, 16, N, {0xFF, 0x00}},
        {9, 67, CHDB_BYTE, 7, N, {255, 0, 0, 0, 0, 0, 0}},
        {9, 68, CHDB_BYTE, 7, N, {255, 7, 7, 7, 7, 7, 7}},
        {9, 62, CHDB_BYTE, 10, N, {255, 255, 255, 255, 15, 15, 15, 16, 15, 15}},
        {9, 89, CHDB_BYTE, 3, N, {255, 4, 0}},
        {8, 88, CHDB_BIT, 32, N, {0xFF, 0x5F, 0x00, 0x00}},
        {8, 90, CHDB_BYTE, 13, N, {255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0}},
        {8, 80, CHDB_INT, 13, N, Repeat({{-1, 1}, {15, 12}})},
        {8, 68, CHDB_BYTE, 13, N, {255, 2, 2, 2, 2, 2, 2, 2, 2, 7, 7, 7, 7}},
        {8, 67, CHDB_BYTE, 13, N, Repeat({{255, 1}, {0, 12}})},
    };
    for (int off = 80; off <= 84; ++off) s.push_back({0, off, CHDB_INT, 151, N, ColourCycle()});
    for (int off = 62; off <= 66; ++off) s.push_back({0, off, CHDB_BYTE, 91, N, Repeat({{16, 91}})});
    s.push_back({0, 67, CHDB_BYTE, 31, N, Repeat({{0, 31}})});
    s.push_back({0, 68, CHDB_BYTE, 61, N, Repeat({{7, 61}})});
    s.push_back({0, 69, CHDB_BYTE, 31, N, Repeat({{0, 31}})});
    // Bit sets list bytes here while `length` counts bits: five bytes hold 40 bits, enough for 34.
    // Three full bytes and 0x07 give 27 one bits.
    s.push_back({0, 88, CHDB_BIT, 34, 1, {0xFF, 0xFF, 0xFF, 0x07, 0x00}});
    s.push_back({0, 89, CHDB_INT, 25, 0, {75, 0, 1, 0, 0, 1, 30, 25, 45, 40, 30, 1, 100, 100, 1, 1, 1, 0, 0, 0, 75, 75, 0, 0, 0}});
    // The runs add up to 1 + 3 + 3 + 24 + 30 + 60 + 90 + 4 = 215, the length of the set.
    // Lengthening one run shifts the elements of the runs after it.
    s.push_back({0, 90, CHDB_INT, 215, 0,
                 Repeat({{-1, 1}, {2, 3}, {1, 3}, {2, 24}, {5, 30}, {0, 60}, {-32768, 90}, {0, 4}})});
    // Sixteen bytes for 128 bits: the first eight bytes start clear, the last eight start set.
    s.push_back({0, 70, CHDB_BIT, 128, 0, Repeat({{0x00, 8}, {0xFF, 8}})});
    s.push_back({4, 88, CHDB_BIT, 3, 1, {0x01}});
    s.push_back({4, 71, CHDB_INT, 13, N, {0, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}});
    s.push_back({4, 80, CHDB_INT, 5, N, {0, 15, 15, 15, 15}});
    s.push_back({7, 71, CHDB_INT, 29, N, Repeat({{0, 13}, {3, 4}, {0, 12}})});
    s.push_back({7, 80, CHDB_INT, 5, N, Repeat({{15, 5}})});
    // The runs add up to 211. Elements 31 to 90 start at 0, and 31 to 56 of them are overwritten
    // with the face atom at the end of ChCreateDefaultSchema.
    s.push_back({0, 71, CHDB_INT, 211, N, Repeat({{0, 1}, {1, 30}, {0, 60}, {3, 30}, {0, 30}, {1, 30}, {0, 1}, {1, 29}})});
    s.push_back({0, 255, CHDB_INT, 10, 202, {145, 202, 260, 377, 550, 0, 0, 0, 0, 0}});
    return s;
  }();
  return sets;
}

// A run of elements, `first` to `last` inclusive, that hold font face atoms within one int16 set.
struct FontAttrRun {
  int cls, offset, first, last;
};
// The runs cover 3 + 3 + 4 + 4 + 4 + 4 + 26 = 48 elements. Loops over font attributes go by
// CH_FONT_ATTR_COUNT, so a change to a run has to be matched in that constant.
constexpr FontAttrRun kFontAttrs[] = {
    {2, 71, 4, 6}, {3, 71, 4, 6}, {5, 71, 5, 8}, {6, 71, 5, 8}, {4, 71, 5, 8}, {7, 71, 5, 8}, {0, 71, 31, 56},
};

// Writes the row's starting values into a set that must already exist. The result is that of the
// database call, or 1 when there is nothing to write.
int FillInitial(ChartDatabase* db, const AttrSet& a) {
  const uint16_t id = ChSetId(a.cls, a.offset);
  const int n = static_cast<int>(a.initial.size());
  // Without this exit the last index passed below would be -1.
  if (n == 0) return 1;
  if (a.type == CHDB_BIT || a.type == CHDB_BYTE) {
    // Narrowing to uint8_t keeps the low eight bits. For bit sets the range 0 to n - 1 counts
    // bytes, not single bits.
    std::vector<uint8_t> bytes(a.initial.begin(), a.initial.end());
    return a.type == CHDB_BIT ? ChDbPutBitBytes(db, id, bytes.data(), 0, n - 1)
                              : ChDbPutByteRange(db, id, bytes.data(), 0, n - 1);
  }
  // The values are narrowed to int16_t, so table entries must lie within -32768 to 32767.
  std::vector<int16_t> values(a.initial.begin(), a.initial.end());
  return ChDbPutInts(db, id, values.data(), 0, n - 1);
}

}  // namespace

int ChFontAttrCount() { return CH_FONT_ATTR_COUNT; }

// Treats the runs of kFontAttrs as one flat list. For k = 7 the first two runs take off 3 each,
// leaving 1, and the third run gives set (5, 71), element 5 + 1 = 6. A k past the last run gives
// id 0 and element -1; k must not be negative.
void ChFontAttrAt(int k, uint16_t* id, int* element) {
  for (const FontAttrRun& r : kFontAttrs) {
    const int n = r.last - r.first + 1;
    if (k < n) {
      *id = ChSetId(r.cls, r.offset);
      *element = r.first + k;
      return;
    }
    k -= n;
  }
  *id = 0;
  *element = -1;
}

// The reverse question to ChFontAttrAt, with both ends of a run included: in set (0, 71) elements
// 31 and 56 qualify, 30 and 57 do not.
int ChIsFontAttr(uint16_t id, int element) {
  for (const FontAttrRun& r : kFontAttrs)
    if (id == ChSetId(r.cls, r.offset) && element >= r.first && element <= r.last) return 1;
  return 0;
}

// Adds the sets, fills in their starting values and then stores the default face. It stops with 0
// at the first failure, and sets added before that stay in the database, so the caller must treat
// the schema as incomplete.
int ChCreateDefaultSchema(ChartDatabase* db) {
  // The double sets run from 1 to 26 and from 31 to 61; offsets 27 to 30 get no set here.
  for (int off = 1; off <= 26; ++off)
    if (!ChDbAddSet(db, ChSetId(0, off), CHDB_DOUBLE, 0, CHDB_NONE)) return 0;
  for (int off = 31; off <= 61; ++off)
    if (!ChDbAddSet(db, ChSetId(0, off), CHDB_DOUBLE, 0, CHDB_NONE)) return 0;
  struct Run {
    int cls, first, last;
  };
  for (const Run& r : {Run{0, 97, 122}, Run{4, 1, 3}, Run{6, 1, 4}, Run{1, 98, 101}})
    for (int off = r.first; off <= r.last; ++off)
      if (!ChDbAddSet(db, ChSetId(r.cls, off), CHDB_STRING, 0, 0)) return 0;
  for (const AttrSet& a : AttrSets()) {
    // The set has to be added before FillInitial writes into it.
    if (!ChDbAddSet(db, ChSetId(a.cls, a.offset), a.type, a.length, a.def)) return 0;
    if (!FillInitial(db, a)) return 0;
  }
  // Every text starts in the default face; without the resource library's
  // text the face keeps its usual name.
  char face[33] = "";
  // The handle is tested first, so LoadString is called only when there is a library. It returns
  // the number of characters copied, and 0 or less selects the fixed name. The buffer takes 32
  // characters and the terminator.
  if (App().resources == 0 || LoadString(App().resources, CH_STR_DEFAULT_FACE, face, sizeof face) <= 0)
    std::strcpy(face, "Helvetica");
  const uint16_t atom = AtomAdd(face);
  if (atom == 0) return 0;
  // Runs after the table loop because FillInitial has just put zeros into these elements. Done
  // earlier, the atoms would be overwritten.
  for (int k = 0; k < CH_FONT_ATTR_COUNT; ++k) {
    uint16_t id;
    int element;
    ChFontAttrAt(k, &id, &element);
    if (!ChDbPutInt(db, id, element, atom)) return 0;
  }
  return 1;
}
