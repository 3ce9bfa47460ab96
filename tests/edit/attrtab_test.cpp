// The attribute table: the id lists per kind, the defaults of a new presentation,
// gathering values into a set, the records 13 and 31, and attribute ids on objects.
#include "edit/attrtab.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pres/objprop.h"
#include "tests/graphics/oogs_fixture.h"

namespace {

using oogs_test::ViewFixture;

// The lists end with a zero id. The loop reads the first id before testing anything, so
// AttrKindList must return a valid pointer even for kinds that have no ids, such as 5 and 9.
std::vector<uint16_t> List(int16_t kind) {
  std::vector<uint16_t> out;
  for (const uint16_t* p = AttrKindList(kind); *p; ++p) out.push_back(*p);
  return out;
}

TEST(AttrLists, EachKindHasItsIdsInTableOrder) {
  // Kinds 0, 3 and 7 share this list. Order matters as well as content, because the saved table is
  // compared by byte position further down.
  const std::vector<uint16_t> area = {9, 10, 13, 205, 1, 2, 5};
  struct Case {
    int16_t kind;
    std::vector<uint16_t> ids;
  } cases[] = {
      {0, area},
      {1, {9, 10, 13, 205, 1, 2, 5, 200, 201}},
      {2, {1, 2, 5, 17, 39}},
      {3, area},
      {4, {1, 2, 5}},
      {5, {}},
      {7, area},
      {8, {70, 71, 76, 72, 95, 96}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.kind), c.ids) << "kind " << c.kind;
  const std::vector<uint16_t> text = List(ATTR_KIND_TEXT);
  // Asserted before the first twelve ids are copied, since begin() + 12 would run past the end of
  // a shorter list.
  ASSERT_EQ(text.size(), 46u);
  EXPECT_EQ(std::vector<uint16_t>(text.begin(), text.begin() + 12),
            (std::vector<uint16_t>{9, 10, 13, 205, 1, 2, 5, 57, 77, 78, 79, 32}));
  EXPECT_EQ(text.back(), 202);
  // Eight bytes for each id of each kind: 7 + 9 + 5 + 7 + 3 + 0 + 46 + 7 + 6 is 90 entries, and 90
  // x 8 is 720. Adding an id to a list changes this size and the record with it.
  EXPECT_EQ(AttrTableSize(), 720);
  EXPECT_EQ(List(9), std::vector<uint16_t>{});
}

class AttrDefaults : public ::testing::Test {
 protected:
  void SetUp() override { AttrTableInit(&table); }
  // Reads one default and fails the test if the kind does not have the id. In that case the odd
  // start value 0xDEAD is returned, which no expectation here matches.
  uint32_t Value(int16_t kind, uint16_t id) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(AttrGetValue(kind, table.defaults.entries[kind], id, &v, nullptr), 1) << kind << "/" << id;
    return v;
  }
  AttrTable table{};
};

TEST_F(AttrDefaults, TextFramesHaveTheirOwnAreaEdgeAndFace) {
  EXPECT_EQ(table.defaults.kindMask, 0xFFFFFFFFu);
  EXPECT_EQ(Value(ATTR_KIND_TEXT, 13), 15u);
  EXPECT_EQ(Value(ATTR_KIND_TEXT, 5), 8u);
  EXPECT_EQ(Value(ATTR_KIND_TEXT, 9), 12u);
  for (uint16_t id = 77; id <= 79; ++id) {
    char name[40] = {};
    // A face is held in the table as an atom, so it is turned back into its name for the
    // comparison; the number itself can differ from run to run.
    GetAtomName(static_cast<ATOM>(Value(ATTR_KIND_TEXT, id)), name, sizeof name);
    EXPECT_STREQ(name, "Arial MT");
  }
  for (int16_t kind : {ATTR_KIND_MIXED, ATTR_KIND_RECT, ATTR_KIND_ELLIPSE, ATTR_KIND_POLYGON}) {
    EXPECT_EQ(Value(kind, 13), 16u);
    EXPECT_EQ(Value(kind, 5), 7u);
    EXPECT_EQ(Value(kind, 9), 9u);
  }
  EXPECT_EQ(Value(ATTR_KIND_TEXT, 32), 303u);
  EXPECT_EQ(Value(ATTR_KIND_TEXT, 89), 100u);
  // The arc list holds 1, 2 and 5 but not 9. The lookup answers 0 and must leave the caller's
  // variable as it was, hence the 5 set beforehand.
  uint32_t v = 5;
  EXPECT_EQ(AttrGetValue(ATTR_KIND_ARC, table.defaults.entries[ATTR_KIND_ARC], 9, &v, nullptr), 0);
  EXPECT_EQ(v, 5u);
}

TEST_F(AttrDefaults, GatheringMarksDifferencesAndCollectsDifferingEmphasisBits) {
  AttrEntry* part = table.selection.entries[ATTR_KIND_TEXT];
  uint8_t state = 0;
  uint32_t v = 0;
  // The last argument chooses the mode. With 0 the value is gathered: the first one is kept, and a
  // later different one adds the mixed mark. With 1 the value replaces what was there.
  ASSERT_EQ(AttrSetValue(ATTR_KIND_TEXT, part, 2, 4, 0), 1);
  AttrGetValue(ATTR_KIND_TEXT, part, 2, &v, &state);
  EXPECT_EQ(state, ATTR_PRESENT);
  AttrSetValue(ATTR_KIND_TEXT, part, 2, 4, 0);
  AttrGetValue(ATTR_KIND_TEXT, part, 2, &v, &state);
  EXPECT_EQ(state, ATTR_PRESENT);
  AttrSetValue(ATTR_KIND_TEXT, part, 2, 6, 0);
  AttrGetValue(ATTR_KIND_TEXT, part, 2, &v, &state);
  EXPECT_EQ(state, ATTR_PRESENT | ATTR_MIXED);
  EXPECT_EQ(v, 4u);  // the first object's value stays
  // Bold on all three, underline on one only.
  AttrSetValue(ATTR_KIND_TEXT, part, 22, 0x22, 0);
  // Emphasis bits are gathered one by one: the low word keeps the first value, and the high word
  // collects the bits that differ. 0x22 against 0x20 differs in 0x02, which gives 0x00020022.
  AttrSetValue(ATTR_KIND_TEXT, part, 22, 0x20, 0);
  AttrSetValue(ATTR_KIND_TEXT, part, 22, 0x20, 0);
  AttrGetValue(ATTR_KIND_TEXT, part, 22, &v, &state);
  EXPECT_EQ(v, 0x00020022u);
  // Replacing clears the collected bits in the high word and the mixed mark, so the entry reads as
  // if one object had been gathered.
  AttrSetValue(ATTR_KIND_TEXT, part, 22, 0x20, 1);
  AttrGetValue(ATTR_KIND_TEXT, part, 22, &v, &state);
  EXPECT_EQ(v, 0x20u);
  EXPECT_EQ(state, ATTR_PRESENT);
  // Values for an id the kind does not list, or for a kind outside the table, are refused with 0.
  EXPECT_EQ(AttrSetValue(ATTR_KIND_LINE, table.selection.entries[ATTR_KIND_LINE], 13, 1, 1), 0);
  EXPECT_EQ(AttrSetValue(12, part, 2, 1, 1), 0);
}

TEST_F(AttrDefaults, Record13RoundTripsEveryIdButTheFaces) {
  // Two values are moved away from their defaults so that the second table, which starts with
  // defaults, can show that they came from the record. The third is a face, which must not come
  // through.
  AttrSetValue(ATTR_KIND_RECT, table.defaults.entries[ATTR_KIND_RECT], 2, 7, 1);
  AttrSetValue(ATTR_KIND_BITMAP, table.defaults.entries[ATTR_KIND_BITMAP], 96, 1, 1);
  AttrSetValue(ATTR_KIND_TEXT, table.defaults.entries[ATTR_KIND_TEXT], 78, 0x7777, 1);
  std::vector<uint8_t> rec(AttrTableSize());
  ASSERT_EQ(AttrFillTable(&table, rec.data()), 1);
  EXPECT_EQ(rec[0] | rec[1] << 8, 0);          // kind 0 first
  EXPECT_EQ(rec[2] | rec[3] << 8, 9);          // its first id
  // The record has 90 entries of 8 bytes, so the last one starts at 712. Words are stored low byte
  // first.
  EXPECT_EQ(rec[712] | rec[713] << 8, 8);  // kind 8 last
  AttrTable other{};
  AttrTableInit(&other);
  // The face of the receiving table is noted before the read, as that is the value it must still
  // have afterwards.
  const uint32_t face = [&] {
    uint32_t v = 0;
    AttrGetValue(ATTR_KIND_TEXT, other.defaults.entries[ATTR_KIND_TEXT], 78, &v, nullptr);
    return v;
  }();
  // The length passed is 725, which is 90 whole entries and 5 bytes over.
  ASSERT_EQ(AttrReadTable(&other, static_cast<uint32_t>(rec.size()) + 5, rec.data()), 1);  // a tail is not an entry
  uint32_t v = 0;
  AttrGetValue(ATTR_KIND_RECT, other.defaults.entries[ATTR_KIND_RECT], 2, &v, nullptr);
  EXPECT_EQ(v, 7u);
  AttrGetValue(ATTR_KIND_BITMAP, other.defaults.entries[ATTR_KIND_BITMAP], 96, &v, nullptr);
  EXPECT_EQ(v, 1u);
  AttrGetValue(ATTR_KIND_TEXT, other.defaults.entries[ATTR_KIND_TEXT], 78, &v, nullptr);
  EXPECT_EQ(v, face);  // an atom of another run means nothing here
  // Entries of unknown kinds or ids change nothing.
  const uint8_t odd[16] = {12, 0, 2, 0, 1, 0, 0, 0, 4, 0, 9, 0, 1, 0, 0, 0};
  // The first entry names kind 12, which does not exist; the second gives id 9 to kind 4, whose
  // list lacks it. The arc's id 1 must still have its default 9.
  AttrReadTable(&other, sizeof odd, odd);
  AttrGetValue(ATTR_KIND_ARC, other.defaults.entries[ATTR_KIND_ARC], 1, &v, nullptr);
  EXPECT_EQ(v, 9u);
}

TEST_F(AttrDefaults, Record31CarriesOneFaceBoundedByItsLength) {
  uint8_t rec[ATTR_FACE_MAX + 6] = {};
  // Four bytes come before the name and two after it, so the eight letters of "Arial MT" make a
  // record of 14.
  EXPECT_EQ(AttrFaceRecord(&table, 77, rec), 8 + 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 4)), "Arial MT");
  // Atom 0 stands for no face. It still gives a record, with an empty name and the minimum length
  // of 6.
  AttrSetValue(ATTR_KIND_TEXT, table.defaults.entries[ATTR_KIND_TEXT], 79, 0, 1);
  EXPECT_EQ(AttrFaceRecord(&table, 79, rec), 6);
  EXPECT_EQ(rec[2], 79);
  EXPECT_EQ(rec[4], 0);

  // The cases run in order on one table and build on each other: the third has no name bytes at
  // all, so it expects the "Cou" that the second left behind.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* face;  // expected face of level 2 afterwards
  } cases[] = {
      {{6, 0, 78, 0, 'T', 'i', 'm', 'e', 's', 0, 0}, "Times"},
      {{6, 0, 78, 0, 'C', 'o', 'u'}, "Cou"},  // no terminator: the record's end ends it
      {std::vector<uint8_t>{6, 0, 78, 0}, "Cou"},
      {[] {
         std::vector<uint8_t> b = {6, 0, 78, 0};
         b.insert(b.end(), 60, 'x');
         return b;
       }(),
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    AttrReadFaceName(&table, static_cast<uint32_t>(c.bytes.size()), c.bytes.data());
    uint32_t v = 0;
    AttrGetValue(ATTR_KIND_TEXT, table.defaults.entries[ATTR_KIND_TEXT], 78, &v, nullptr);
    char name[64] = {};
    GetAtomName(static_cast<ATOM>(v), name, sizeof name);
    EXPECT_STREQ(name, c.face);
  }
}

// A class that keeps every attribute code it is given, per outline level.
// Level codes are kept as level x 1000 + code; code 77 (a face) holds text.
std::vector<std::map<int, OogsLong>> g_store;
// Runs parallel to g_store: the number kept in an object's class data is its index in both
// vectors.
std::vector<std::map<int, std::string>> g_texts;
OogsLong StoreProc(uint16_t m, OogsContext* c, OogsObject* o, OogsLong p1, OogsLong p2) {
  const int index = *static_cast<int*>(o->classData);
  auto& codes = g_store[index];
  // Code 64 selects the level for the calls that follow. A level code is then kept under its own
  // key, so 32 on level 2 becomes 2032, while a code outside the set, such as 49, keeps its
  // number.
  const int level = codes.count(64) ? static_cast<int>(codes[64]) : 0;
  const int code = static_cast<int>(p1);
  static const std::set<int> kLevelCodes = {22, 26, 32, 51, 58, 61, 65, 77, 83, 86, 89, 97};
  const int key = kLevelCodes.count(code) ? level * 1000 + code : code;
  switch (m) {
    case OBJ_GETBOX:
    case OBJ_GETOUTLINEBOX: *reinterpret_cast<RECT*>(p1) = RECT{0, 10, 10, 0}; return 1;
    case OBJ_GETATTR:
      if (code == 77) {
        // As the text class does: a pointer to the name it keeps.
        *reinterpret_cast<const char**>(p2) = g_texts[index][key].c_str();
        return 1;
      }
      *reinterpret_cast<OogsLong*>(p2) = codes.count(key) ? codes[key] : 0;
      return 1;
    case OBJ_SETATTR:
      if (code == 77)
        g_texts[index][key] = reinterpret_cast<const char*>(p2);
      else
        codes[key] = p2;
      return 1;
    default: return OogsDefaultClassProc(m, c, o, p1, p2);
  }
}

class AttrObjects : public ViewFixture {
 protected:
  // The stores are emptied for each test, so the first stored object has index 0 again; the tests
  // below address it as g_store[0].
  void SetUp() override {
    ViewFixture::SetUp();
    g_store.clear();
    g_texts.clear();
    OogsRegisterClass(OOGS_POLY, StoreProc);
    OogsRegisterClass(OOGS_TEXT, StoreProc);
  }
  // The object gets the present size of the store as its index, and the entries for it are
  // appended afterwards. The order of creation in a test is thus the order of the indexes.
  OogsObject* Stored(uint8_t type) {
    void* data = nullptr;
    OogsObject* o = OogsNewObject(ctx, type, sizeof(int), &data);
    *static_cast<int*>(data) = static_cast<int>(g_store.size());
    g_store.emplace_back();
    g_texts.emplace_back();
    return o;
  }
  const RECT box{10, 60, 80, 20};
};

TEST_F(AttrObjects, KindsByTypeClosedFlagAndProperties) {
  OogsObject* rect = RectCreate(ctx, &box, nullptr);
  OogsObject* ellipse = EllipseCreate(ctx, &box, nullptr);
  OogsObject* line = Stored(OOGS_POLY);
  OogsObject* polygon = Stored(OOGS_POLY);
  // The closed flag is what separates a polygon, kind 3, from a line, kind 2; both objects have
  // the same type.
  OogsSetAttr(polygon, 47, 1);
  OogsObject* text = Stored(OOGS_TEXT);
  OogsObject* placeText = Stored(OOGS_TEXT);
  ObjPropSet(nullptr, placeText, PROP_GRAPHIC_PLACE, 0);
  OogsObject* blockText = Stored(OOGS_TEXT);
  ObjPropSet(nullptr, blockText, PROP_TEXT_BLOCK, 2);
  OogsObject* fixed = RectCreate(ctx, &box, nullptr);
  // Clears the one bit and keeps the others. A rectangle that cannot be stretched is kind 9,
  // unless the graphic block property set below makes it kind 1 again.
  OogsSetAttrByte(fixed, static_cast<uint8_t>(OogsGetAttrByte(fixed) & ~OA_STRETCHABLE));
  OogsObject* fixedInBlock = RectCreate(ctx, &box, nullptr);
  OogsSetAttrByte(fixedInBlock, static_cast<uint8_t>(OogsGetAttrByte(fixedInBlock) & ~OA_STRETCHABLE));
  ObjPropSet(nullptr, fixedInBlock, PROP_GRAPHIC_BLOCK, 1);
  struct Case {
    OogsObject* object;
    int16_t kind;
  } cases[] = {{rect, 1},      {ellipse, 7},   {line, 2},  {polygon, 3},     {text, 6},
               {placeText, 1}, {blockText, 9}, {fixed, 9}, {fixedInBlock, 1}, {nullptr, 9}};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(AttrObjectKind(nullptr, cases[i].object), cases[i].kind) << i;
}

TEST_F(AttrObjects, EdgeWidthZeroIsTheThinnestLine) {
  OogsObject* rect = RectCreate(ctx, &box, nullptr);
  // Width 0 is kept on the object as 255 and translated back on reading. Other widths, such as the
  // 3 below, pass unchanged.
  AttrSetOnObject(rect, 2, 0);
  OogsLong raw = 0;
  OogsGetAttr(rect, 2, &raw);
  EXPECT_EQ(raw, 255);
  uint32_t v = 9;
  AttrReadFromObject(rect, 2, &v);
  EXPECT_EQ(v, 0u);
  AttrSetOnObject(rect, 2, 3);
  AttrReadFromObject(rect, 2, &v);
  EXPECT_EQ(v, 3u);
}

TEST_F(AttrObjects, TranslatedIds) {
  OogsObject* text = Stored(OOGS_TEXT);
  // Taken after the only object of this test is made. Another Stored() call could grow the vector
  // and leave this reference dangling.
  auto& codes = g_store[0];
  AttrSetOnObject(text, 33, 240);  // size of level 2
  EXPECT_EQ(codes[2032], 240);
  AttrSetOnObject(text, 49, 1);  // vertical justification swaps 1 and 2
  EXPECT_EQ(codes[49], 2);
  uint32_t v = 0;
  AttrReadFromObject(text, 49, &v);
  EXPECT_EQ(v, 1u);
  AttrSetOnObject(text, 39, 4);  // a marker shape also shows the marker
  EXPECT_EQ(codes[40], 1);
  AttrSetOnObject(text, 200, 3);  // rounding sets both corner codes
  EXPECT_EQ(codes[19], 3);
  EXPECT_EQ(codes[20], 3);
  // Reading id 205 from this text must not write to the variable, so the 77 has to survive.
  v = 77;
  AttrReadFromObject(text, 205, &v);
  EXPECT_EQ(v, 77u);
  AttrReadFromObject(text, 33, &v);
  EXPECT_EQ(v, 240u);
}

TEST_F(AttrObjects, BoldOnThreeTextsKeepsTheOneUnderline) {
  OogsObject* texts[3] = {Stored(OOGS_TEXT), Stored(OOGS_TEXT), Stored(OOGS_TEXT)};
  g_store[0][1022] = 0x00;
  g_store[1][1022] = 0x02;  // underlined
  g_store[2][1022] = 0x01;  // italic
  // All bits set is the start value for gathering. The three reads then merge into it: 0x00, 0x02
  // and 0x01 differ in two bits, so the high word becomes 0x03.
  uint32_t gathered = 0xFFFFFFFFu;
  for (OogsObject* t : texts) AttrReadFromObject(t, 22, &gathered);
  EXPECT_EQ(gathered >> 16, 0x03u);
  // The dialog turns bold on: low word bold, high word the differing bits.
  const uint32_t apply = (gathered & 0xFFFF0000u) | 0x20;
  // The value applied is 0x00030020. Bits named in the high word stay as each object has them, and
  // the rest come from the low word: 0x02 becomes 0x22 and 0x01 becomes 0x21.
  for (OogsObject* t : texts) AttrSetOnObject(t, 22, apply);
  EXPECT_EQ(g_store[0][1022], 0x20);
  EXPECT_EQ(g_store[1][1022], 0x22);
  EXPECT_EQ(g_store[2][1022], 0x21);
}

TEST_F(AttrObjects, FacesTravelAsAtoms) {
  OogsObject* text = Stored(OOGS_TEXT);
  // The caller hands over an atom, but the object stores the name. Id 78 is the face of level 2,
  // so it arrives under key 2077, and reading makes an atom of it again.
  AttrSetOnObject(text, 78, AddAtom("Courier"));
  EXPECT_EQ(g_texts[0][2077], "Courier");
  uint32_t v = 0;
  AttrReadFromObject(text, 78, &v);
  char name[40] = {};
  GetAtomName(static_cast<ATOM>(v), name, sizeof name);
  EXPECT_STREQ(name, "Courier");
}

}  // namespace
