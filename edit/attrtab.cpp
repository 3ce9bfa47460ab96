// The attribute table: descriptor rows, the per-kind id lists, attribute sets and
// the records 13 and 31.
#include "edit/attrtab.h"

#include <cstring>

#include "app/dbg.h"
#include "app/loadres.h"
#include "files/ospio.h"
#include "win/windows.h"

namespace {

// Turns one static row table into a list of ids for each kind, and keeps attribute values in
// arrays that run parallel to those lists. Position i in a kind's list names entry i of that kind
// in every attribute set, so lists and defaults are both filled by walking the rows in the same
// order. Reads and writes look the id up in the list first, building the lists if needed. The file
// records store kind and id with each value, so loading does not depend on positions; faces are
// stored by name, because atoms do not outlast the program run.
constexpr uint32_t kEdgeKinds = 0xDF;  // 0-4, 6, 7
constexpr uint32_t kAreaKinds = 0xCB;  // 0, 1, 3, 6, 7
constexpr uint32_t kRect = 0x02, kLine = 0x04, kBitmap = 0x100, kText = 0x40;

// The rows in the order the attribute dialogs and the id lists use. A row with a
// control and no id is a label or group box the dialogs show by kind.
constexpr AttrDescriptor kDescriptors[] = {
    {515, kEdgeKinds, 0, 0}, {518, kEdgeKinds, 0, 0},
    // Area.
    {20, kAreaKinds, 0, 0}, {21, kAreaKinds, 9, 9}, {22, kAreaKinds, 0, 0}, {23, kAreaKinds, 10, 12},
    {24, kAreaKinds, 0, 0}, {25, kAreaKinds, 13, 16}, {26, kAreaKinds, 0, 0}, {27, kAreaKinds, 205, 1},
    // Edge.
    {30, kEdgeKinds, 0, 0}, {31, kEdgeKinds, 1, 9}, {32, kEdgeKinds, 0, 0}, {33, kEdgeKinds, 2, 0},
    {34, kEdgeKinds, 0, 0}, {35, kEdgeKinds, 5, 7}, {36, kEdgeKinds, 0, 0},
    // Rectangle.
    {40, kRect, 200, 0}, {41, kRect, 0, 0}, {90, kRect, 201, 0},
    // Line and curve.
    {50, kLine, 17, 0}, {51, kLine, 0, 0}, {53, kLine, 0, 0}, {52, kLine, 0, 0}, {54, kLine, 0, 0},
    {60, kLine, 39, 0}, {61, kLine, 0, 0},
    // Bitmap.
    {80, kBitmap, 70, 0}, {81, kBitmap, 0, 0}, {82, kBitmap, 0, 0}, {83, kBitmap, 0, 0}, {180, kBitmap, 0, 0},
    {74, kBitmap, 0, 0}, {77, kBitmap, 71, 0}, {70, kBitmap, 0, 0}, {84, kBitmap, 0, 0}, {85, kBitmap, 0, 0},
    {86, kBitmap, 0, 0}, {181, kBitmap, 0, 0}, {76, kBitmap, 0, 0}, {79, kBitmap, 76, 0}, {72, kBitmap, 0, 0},
    {87, kBitmap, 0, 0}, {88, kBitmap, 0, 0}, {182, kBitmap, 0, 0}, {186, kBitmap, 0, 0}, {75, kBitmap, 0, 0},
    {78, kBitmap, 72, 0}, {71, kBitmap, 0, 0}, {185, kBitmap, 0, 0}, {183, kBitmap, 95, 0},
    {184, kBitmap, 96, 0},
    // Text frame: level ids come in threes, the control on the first.
    {161, kText, 57, 1},
    {135, kText, 77, 2}, {0, kText, 78, 2}, {0, kText, 79, 2},
    {138, kText, 32, 303}, {0, kText, 33, 303}, {0, kText, 34, 303},
    {139, kText, 65, 0}, {0, kText, 66, 0}, {0, kText, 67, 0},
    {148, kText, 58, 0}, {0, kText, 59, 0}, {0, kText, 60, 0},
    {149, kText, 61, 0}, {0, kText, 62, 0}, {0, kText, 63, 0},
    {136, kText, 26, 15}, {0, kText, 27, 15}, {0, kText, 28, 15},
    {140, kText, 97, 15}, {0, kText, 98, 15}, {0, kText, 99, 15},
    {141, kText, 22, 0}, {0, kText, 23, 0}, {0, kText, 24, 0},
    {150, kText, 83, 0}, {0, kText, 84, 0}, {0, kText, 85, 0},
    {152, kText, 86, 15}, {0, kText, 87, 15}, {0, kText, 88, 15},
    {153, kText, 89, 100}, {0, kText, 90, 100}, {0, kText, 91, 100},
    {156, kText, 51, 0}, {0, kText, 52, 0}, {0, kText, 53, 0},
    {165, kText, 49, 0}, {162, kText, 202, 0},
    {129, kText, 0, 0}, {157, kText, 0, 0}, {158, kText, 0, 0}, {159, kText, 0, 0}, {160, kText, 0, 0},
    {130, kText, 0, 0}, {131, kText, 0, 0}, {132, kText, 0, 0}, {133, kText, 0, 0}, {166, kText, 0, 0},
    {167, kText, 0, 0}, {168, kText, 0, 0}, {154, kText, 0, 0}, {163, kText, 0, 0}, {127, kText, 0, 0},
    {134, kText, 0, 0}, {141, kText, 0, 0}, {142, kText, 0, 0}, {143, kText, 0, 0}, {144, kText, 0, 0},
    {145, kText, 0, 0}, {146, kText, 0, 0}, {147, kText, 0, 0}, {151, kText, 0, 0}, {516, kText, 0, 0},
    {519, kText, 0, 0}, {170, kText, 0, 0}, {171, kText, 0, 0}, {172, kText, 0, 0}, {173, kText, 0, 0},
    {174, kText, 0, 0}, {175, kText, 0, 0}, {176, kText, 0, 0}, {177, kText, 0, 0}, {178, kText, 0, 0},
};
static_assert(sizeof(kDescriptors) / sizeof(kDescriptors[0]) == 126);

// One instance serves all tables. The lists carry a closing 0 that the counts leave out.
struct AttrModule {
  uint16_t lists[ATTR_KIND_COUNT][ATTR_SLOTS] = {};
  int16_t counts[ATTR_KIND_COUNT] = {};
  char mixed[256] = "Mixed";
  AttrBlockHooks blocks{};
};
AttrModule g_attr;

// Answers -1 for an unknown kind, for an id the kind lacks and for id 0, which only marks the end
// of a list.
int IndexOf(int16_t kind, uint16_t id) {
  if (kind < 0 || kind >= ATTR_KIND_COUNT || id == 0) return -1;
  for (int i = 0; i < g_attr.counts[kind]; ++i)
    if (g_attr.lists[kind][i] == id) return i;
  return -1;
}

// The id lists depend only on the static table; they are filled on first use too,
// so sets can be read before a presentation made them.
void BuildLists() {
  for (int k = 0; k < ATTR_KIND_COUNT; ++k) {
    int n = 0;
    bool reported = false;
    for (const AttrDescriptor& row : kDescriptors) {
      if (!(row.kinds & (1u << k)) || row.id == 0) continue;
      // Keeps the last slot free for the closing 0, so a kind holds at most 49 ids. Text, the
      // longest list, uses 46 of them.
      if (n >= ATTR_SLOTS - 1) {
        if (!reported) DbgReport("AttrInstInit() Too many attributes");
        reported = true;
        continue;
      }
      g_attr.lists[k][n++] = row.id;
    }
    g_attr.lists[k][n] = 0;
    g_attr.counts[k] = static_cast<int16_t>(n);
  }
}

void EnsureLists() {
  // Kind 0 is a usable test because its list has seven ids once built. Kind 5 would not do: no row
  // carries its bit, so its count stays 0.
  if (g_attr.counts[ATTR_KIND_MIXED] == 0) BuildLists();
}

}  // namespace

const AttrDescriptor* AttrDescriptors(int* count) {
  if (count) *count = static_cast<int>(sizeof(kDescriptors) / sizeof(kDescriptors[0]));
  return kDescriptors;
}

const uint16_t* AttrKindList(int16_t kind) {
  EnsureLists();
  static const uint16_t empty[1] = {0};
  // ATTR_KIND_NONE equals ATTR_KIND_COUNT and so lands on the empty list, which a caller can walk
  // like the others without testing for null.
  return kind >= 0 && kind < ATTR_KIND_COUNT ? g_attr.lists[kind] : empty;
}

int16_t AttrKindCount(int16_t kind) {
  EnsureLists();
  return kind >= 0 && kind < ATTR_KIND_COUNT ? g_attr.counts[kind] : 0;
}

const char* AttrMixedText() { return g_attr.mixed; }

void AttrTableInit(AttrTable* table) {
  if (table == nullptr) return;
  BuildLists();
  AttrSet& d = table->defaults;
  d.kindMask = 0xFFFFFFFFu;
  for (int k = 0; k < ATTR_KIND_COUNT; ++k) {
    int n = 0;
    for (const AttrDescriptor& row : kDescriptors) {
      // The filter must match the one in BuildLists, or values would land beside the wrong ids.
      // The count check stops at the same row where a full list stopped.
      if (!(row.kinds & (1u << k)) || row.id == 0 || n >= g_attr.counts[k]) continue;
      d.entries[k][n].value = row.value;
      // A default starts without ATTR_PRESENT, unlike the text overrides below, which go through
      // AttrSetValue and are marked.
      d.entries[k][n].state = 0;
      ++n;
    }
  }
  AttrEntry* text = d.entries[ATTR_KIND_TEXT];
  // Text frames depart from the shared rows here: id 13 goes from 16 to 15, id 5 from 7 to 8 and
  // id 9 from 9 to 12.
  AttrSetValue(ATTR_KIND_TEXT, text, 13, 15, 1);
  AttrSetValue(ATTR_KIND_TEXT, text, 5, 8, 1);
  AttrSetValue(ATTR_KIND_TEXT, text, 9, 12, 1);
  const ATOM face = AddAtom("Arial MT");
  for (uint16_t id = 77; id <= 79; ++id) AttrSetValue(ATTR_KIND_TEXT, text, id, face, 1);
  // String list 2 is loaded by the frame; without it the built-in text stays.
  char mixed[256] = {};
  LoadResStringCopy(2, 34, sizeof mixed, mixed);
  if (mixed[0] != 0) std::memcpy(g_attr.mixed, mixed, sizeof mixed);
}

// The part must be the entry array of this same kind, since the index comes from the kind's list.
// Answers 0 if the kind lacks the id; value and state may each be null.
int16_t AttrGetValue(int16_t kind, const AttrEntry* part, uint16_t id, uint32_t* value, uint8_t* state) {
  EnsureLists();
  const int i = IndexOf(kind, id);
  if (i < 0 || part == nullptr) return 0;
  if (value) *value = part[i].value;
  if (state) *state = part[i].state;
  return 1;
}

// With replace 0 this gathers values over several objects: the first is stored, equal ones change
// nothing, and a differing one marks the entry mixed while the first value stays. Otherwise the
// value is overwritten.
int16_t AttrSetValue(int16_t kind, AttrEntry* part, uint16_t id, uint32_t value, int16_t replace) {
  EnsureLists();
  const int i = IndexOf(kind, id);
  if (i < 0 || part == nullptr) return 0;
  AttrEntry& e = part[i];
  if (replace == 0 && (e.state & ATTR_PRESENT)) {
    if (e.value == value) return 1;
    e.state |= ATTR_MIXED;
    // Differing style bits are collected in the upper half, the form AttrSetOnObject reads as bits
    // to leave alone. Stored 0x0001 meeting 0x0003 becomes 0x00020001.
    if (id >= 22 && id <= 24) e.value |= ((value ^ e.value) & 0xFFFFu) << 16;
    return 1;
  }
  e.value = value;
  // Plain assignment also clears the mixed and changed marks.
  e.state = ATTR_PRESENT;
  return 1;
}

int16_t AttrTableSize() {
  int total = 0;
  for (int16_t k = 0; k < ATTR_KIND_COUNT; ++k) total += AttrKindCount(k);
  // Each entry takes 8 bytes: kind 2, id 2, value 4. The present rows give 90 entries, so 720
  // bytes.
  return static_cast<int16_t>(8 * total);
}

// The buffer must have room for AttrTableSize() bytes, as no length is passed. Entries go out by
// kind and then in list order.
int16_t AttrFillTable(const AttrTable* table, uint8_t* buffer) {
  if (table == nullptr || buffer == nullptr) return 0;
  uint8_t* p = buffer;
  for (int16_t k = 0; k < ATTR_KIND_COUNT; ++k) {
    for (int i = 0; i < AttrKindCount(k); ++i) {
      OspPut16(p, static_cast<uint16_t>(k));
      OspPut16(p + 2, g_attr.lists[k][i]);
      OspPut32(p + 4, table->defaults.entries[k][i].value);
      p += 8;
    }
  }
  return 1;
}

int16_t AttrReadTable(AttrTable* table, uint32_t length, const uint8_t* data) {
  if (table == nullptr || data == nullptr) return 1;
  // A tail shorter than 8 bytes is ignored.
  const uint32_t count = length / 8;
  for (uint32_t n = 0; n < count; ++n) {
    const uint8_t* p = data + 8 * n;
    const uint16_t kind = OspGet16(p), id = OspGet16(p + 2);
    // The stored faces are atoms of the program run that wrote the file; the
    // face records that follow bring the names.
    if (id >= 77 && id <= 79) continue;
    // Must come before the entries array is indexed with the kind. An id the kind does not have
    // needs no test here, because AttrSetValue refuses it.
    if (kind >= ATTR_KIND_COUNT) continue;
    AttrSetValue(static_cast<int16_t>(kind), table->defaults.entries[kind], id, OspGet32(p + 4), 1);
  }
  return 1;
}

void AttrReadFaceName(AttrTable* table, uint32_t length, const uint8_t* data) {
  // Four bytes of kind and id, and at least one byte of name.
  if (table == nullptr || data == nullptr || length < 5) return;
  const uint16_t kind = OspGet16(data), id = OspGet16(data + 2);
  if (kind >= ATTR_KIND_COUNT) return;
  char name[ATTR_FACE_MAX + 1] = {};
  const uint32_t room = length - 4;
  // Stops at the record's end, at 32 characters or at a zero byte, so the name need not be
  // terminated in the file.
  for (uint32_t i = 0; i < room && i < ATTR_FACE_MAX && data[4 + i] != 0; ++i) name[i] = static_cast<char>(data[4 + i]);
  // An empty name leaves the face already in the table.
  if (name[0] == 0) return;
  AttrSetValue(static_cast<int16_t>(kind), table->defaults.entries[kind], id, AddAtom(name), 1);
}

int AttrFaceRecord(const AttrTable* table, uint16_t id, uint8_t* out) {
  uint32_t atom = 0;
  char name[ATTR_FACE_MAX + 1] = {};
  if (table && AttrGetValue(ATTR_KIND_TEXT, table->defaults.entries[ATTR_KIND_TEXT], id, &atom, nullptr) && atom)
    GetAtomName(static_cast<ATOM>(atom), name, sizeof name);
  const int n = static_cast<int>(std::strlen(name));
  OspPut16(out, ATTR_KIND_TEXT);
  OspPut16(out + 2, id);
  std::memcpy(out + 4, name, static_cast<size_t>(n));
  out[4 + n] = 0;
  out[5 + n] = 0;
  // The name is followed by two zero bytes: "Arial MT" with 8 characters makes a record of 14
  // bytes. With no atom the record is 6 bytes long, and reading it back changes nothing.
  return n + 6;
}

// The hooks are copied, so the caller's structure need not stay alive. Null clears them, and ids
// 201 and 202 then do nothing.
void AttrSetBlockHooks(const AttrBlockHooks* hooks) { g_attr.blocks = hooks ? *hooks : AttrBlockHooks{}; }

const AttrBlockHooks& AttrBlocks() { return g_attr.blocks; }
