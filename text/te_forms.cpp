// The text forms: style-sheet text with its length header and check digit, the
// run tags of tagged text, and the numbered attribute table used while a document
// is saved or loaded.
#include <cstdio>
#include <cstring>

#include "text/te_internal.h"

namespace {

constexpr uint32_t kHeaderSize = 7;
constexpr uint32_t kGroupFrame = 7;        // "{name=" and "}"
constexpr uint32_t kLargestSheet = 999999;  // what six header digits can hold

TeEngine* E() { return TeCurrentEngine(); }

// A values record on the stack whose strings are given back however the frame ends.
struct ValuesGuard {
  TeAttrValues v{};
  ~ValuesGuard() { TeValuesRelease(0, &v); }
};

uint32_t NameLength(const TeStyle* s) { return s->name != nullptr ? static_cast<uint32_t>(std::strlen(s->name)) : 0; }

// A name in a style-sheet group ends at the first "," and the group at the first
// "}": those two are written as "<0" and "<3" there, as in attribute strings, so
// every name reads back (no stored sheet holds them raw, since they never read).
// A "<" of the name itself is written "<<", so a name such as "H<0" is not taken
// for "H,".
bool SheetEscaped(char c) { return c == ',' || c == '}' || c == '<'; }
uint32_t SheetNameLength(const TeStyle* s) {
  uint32_t n = NameLength(s);
  for (uint32_t i = 0, l = n; i < l; ++i) n += SheetEscaped(s->name[i]) ? 1 : 0;
  return n;
}
uint32_t WriteSheetName(const TeStyle* s, char* out) {
  uint32_t n = 0;
  for (uint32_t i = 0, l = NameLength(s); i < l; ++i) {
    const char c = s->name[i];
    if (SheetEscaped(c)) {
      out[n++] = '<';
      out[n++] = c == ',' ? '0' : c == '}' ? '3' : '<';
    } else {
      out[n++] = c;
    }
  }
  return n;
}
// Turns "<0", "<3" and "<<" of a name read from a sheet back into ",", "}" and
// "<" in place.
void ReadSheetName(char* name) {
  char* out = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (p[0] == '<' && (p[1] == '0' || p[1] == '3' || p[1] == '<')) {
      *out++ = p[1] == '0' ? ',' : p[1] == '3' ? '}' : '<';
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
}

uint32_t Digits(uint32_t n) {
  uint32_t d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

// The record's number while a table is open for saving; -1 when the group must
// list its attributes (no table, or a record that was made after the numbering).
int32_t SavedNumber(const TeAttrRecord* r) {
  TeEngine* e = E();
  if (e->attrTableSaving == 0 || r->tableIndex >= e->attrTableCount) return -1;
  return e->attrTable[r->tableIndex] == r ? r->tableIndex : -1;
}

bool WrittenInGroup(const TeStyle* s, const TeStyle* def, uint16_t i) {
  return s == def || !TeValuesEqualAt(&s->record->values, &def->record->values, i);
}

uint32_t GroupLength(const TeStyle* s, const TeStyle* def) {
  uint32_t n = kGroupFrame + SheetNameLength(s);
  int32_t number = SavedNumber(s->record);
  if (number >= 0) return n + 3 + Digits(static_cast<uint32_t>(number));
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
    if (WrittenInGroup(s, def, i)) n += 1 + TeValuesTextLength(&s->record->values, i);
  return n;
}

uint32_t WriteGroup(const TeStyle* s, const TeStyle* def, char* out) {
  uint32_t n = 0;
  std::memcpy(out, "{name=", 6);
  n += 6;
  n += WriteSheetName(s, out + n);
  uint32_t l = 0;
  int32_t number = SavedNumber(s->record);
  if (number >= 0) {
    std::memcpy(out + n, ",r=", 3);
    n += 3;
    char digits[16];
    TeFormatNumber(10, digits, number);
    l = static_cast<uint32_t>(std::strlen(digits));
    std::memcpy(out + n, digits, l);
    n += l;
  } else {
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
      if (!WrittenInGroup(s, def, i)) continue;
      out[n++] = ',';
      n += TeValuesWrite(&s->record->values, i, out + n);
    }
  }
  out[n++] = '}';
  return n;
}

// The styles that go into the sheet: the default style and then the named styles
// in order, as far as the six header digits can count them. A text whose styles
// would pass that gives a sheet without its last styles, which still reads back.
struct SheetPlan {
  const TeStyle* end;  // first style left out (null: none)
  uint32_t total;
};
SheetPlan PlanSheet(const TeText* t) {
  const TeStyle* def = &t->defaultStyle;
  SheetPlan plan{nullptr, kHeaderSize};
  for (const TeStyle* s = def; s != nullptr; s = s->next) {
    uint32_t g = GroupLength(s, def);
    if (s != def && plan.total + g > kLargestSheet) {
      plan.end = s;
      break;
    }
    plan.total += g;
  }
  return plan;
}

void StyleTakeValues(TeStyle* style, TeAttrValues* v) {
  style->record = TeAttrReintern(style->record, v);
  for (TeRun* r = style->runs; r != nullptr; r = r->nextOfStyle) TeRunChanged(r->firstPiece);
}

bool KeyIsName(const char* s, size_t n) {
  static const char kName[] = "name";
  if (n != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((s[i] | 0x20) != kName[i]) return false;
  return true;
}

// Parses the ","-separated assignments of `list` (terminated, changed in place) into v.
void ParseAssignments(char* list, TeAttrValues* v) {
  char* p = list;
  while (p != nullptr) {
    char* comma = std::strchr(p, ',');
    if (comma != nullptr) *comma = '\0';
    TeValuesParse(v, p);
    p = comma != nullptr ? comma + 1 : nullptr;
  }
}

// One group's content (between the braces, terminated); false on a malformed group.
bool ReadGroup(TeText* t, char* content) {
  char* eq = std::strchr(content, '=');
  if (eq == nullptr || !KeyIsName(content, static_cast<size_t>(eq - content))) return false;
  char* name = eq + 1;
  char* comma = std::strchr(name, ',');
  if (comma != nullptr) *comma = '\0';
  ReadSheetName(name);
  TeStyle* def = &t->defaultStyle;
  TeStyle* style = TeStyleFindName(t, name);
  if (style == nullptr) style = TeStyleMake(t, name, def, nullptr);
  else if (style != def) TeStyleTakeAttrs(style, def);
  if (comma == nullptr) return true;
  char* rest = comma + 1;
  if (rest[0] == 'r' && rest[1] == '=') {
    // Only a loading table resolves numbers; with none open the lookup reports itself.
    if (E()->attrTableLoading == 0 && E()->attrTableSaving != 0) TeReportError(TE_ERR_ATTRTABLE);
    TeAttrRecord* r = TeAttrTableLookup(static_cast<uint16_t>(TeParseDecimal(rest + 2)));
    if (r == nullptr) return true;  // reported; the style keeps its values
    ValuesGuard copy;
    TeValuesCopy(&r->values, &copy.v);
    StyleTakeValues(style, &copy.v);
    return true;
  }
  ValuesGuard copy;
  TeValuesCopy(&style->record->values, &copy.v);
  ParseAssignments(rest, &copy.v);
  StyleTakeValues(style, &copy.v);
  return true;
}

uint32_t EntryLength(const TeAttrRecord* r) {
  uint32_t n = 0;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) n += TeValuesTextLength(&r->values, i) + 1;
  return n - 1;
}

}  // namespace

void TeReportError(uint16_t subCode) {
  TeEngine* e = E();
  if (e != nullptr && e->errorHook != nullptr) e->errorHook(0, subCode);
}

// ---- style sheets ----

uint32_t TeStyleSheetSize(const TeText* t) { return PlanSheet(t).total; }

uint32_t TeStyleSheetWrite(const TeText* t, char* out) {
  SheetPlan plan = PlanSheet(t);
  uint32_t n = kHeaderSize;
  for (const TeStyle* s = &t->defaultStyle; s != plan.end; s = s->next) n += WriteGroup(s, &t->defaultStyle, out + n);
  char header[16];
  std::snprintf(header, sizeof header, "%06u", static_cast<unsigned>(n));
  uint32_t check = 0;
  for (int i = 0; i < 6; ++i) check += static_cast<uint32_t>(header[i] - '0');
  std::memcpy(out, header, 6);
  out[6] = static_cast<char>('0' + check % 10);
  return n;
}

void TeStyleSheetRead(TeText* t, const char* text, uint32_t length) {
  // The header's length is only believed within the length the caller has.
  if (text == nullptr || length < kHeaderSize) {
    TeReportError(TE_ERR_STYLESHEET);
    return;
  }
  uint32_t value = 0, check = 0;
  for (int i = 0; i < 6; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') {
      TeReportError(TE_ERR_STYLESHEET);
      return;
    }
    value = value * 10 + static_cast<uint32_t>(c - '0');
    check = (check + static_cast<uint32_t>(c - '0')) % 10;
  }
  if (text[6] != static_cast<char>('0' + check) || value < kHeaderSize || value > length) {
    TeReportError(TE_ERR_STYLESHEET);
    return;
  }
  uint32_t at = kHeaderSize, remaining = value - kHeaderSize;
  while (remaining != 0) {
    const char* group = text + at;
    const void* close = remaining > 1 ? std::memchr(group + 1, '}', remaining - 1) : nullptr;
    if (group[0] != '{' || close == nullptr) {
      TeReportError(TE_ERR_STYLESHEET);
      return;
    }
    uint32_t contentLength = static_cast<uint32_t>(static_cast<const char*>(close) - group) - 1;
    auto* content = static_cast<char*>(TeScratchBuffer(1, contentLength + 1));
    std::memcpy(content, group + 1, contentLength);
    content[contentLength] = '\0';
    if (!ReadGroup(t, content)) {
      TeReportError(TE_ERR_STYLESHEET);
      return;
    }
    at += contentLength + 2;
    remaining -= contentLength + 2;
  }
}

// ---- run tags ----

uint32_t TeRunTagLength(const TeRunAttrs* a) {
  uint32_t n = 2 + NameLength(a->style);
  if (a->localValues == nullptr) return n;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
    if (a->localFlags[i] != 0) n += 1 + TeValuesTextLength(a->localValues, i);
  return n;
}

uint32_t TeRunTagWrite(const TeRunAttrs* a, char* out) {
  uint32_t n = 0;
  out[n++] = '<';
  uint32_t l = NameLength(a->style);
  if (l != 0) std::memcpy(out + n, a->style->name, l);
  n += l;
  if (a->localValues != nullptr)
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
      if (a->localFlags[i] == 0) continue;
      out[n++] = '+';
      n += TeValuesWrite(a->localValues, i, out + n);
    }
  out[n++] = '>';
  return n;
}

// ---- the numbered attribute table ----

TeAttrRecord* TeAttrTableLookup(uint16_t index) {
  TeEngine* e = E();
  if (e->attrTableLoading == 0 && e->attrTableSaving == 0) {
    TeReportError(TE_ERR_ATTRTABLE);
    return e->attrRecords.next != &e->attrRecords ? reinterpret_cast<TeAttrRecord*>(e->attrRecords.next) : nullptr;
  }
  // An index outside the table, or an entry never defined, has no record to copy.
  if (index >= e->attrTableCount || e->attrTable[index] == nullptr) {
    TeReportError(TE_ERR_ATTRTABLE);
    return nullptr;
  }
  return e->attrTable[index];
}

uint16_t TeAttrTableBeginLoad(TeEngine* engine, uint16_t count) {
  return TeCall<uint16_t>(TeBindKind::Engine, engine, 0, [&]() -> uint16_t {
    if (engine->attrTableLoading != 0 || engine->attrTableSaving != 0) {
      TeReportError(TE_ERR_ATTRTABLE);
      return 0;
    }
    TeAttrRecord** table = nullptr;
    if (count != 0) table = static_cast<TeAttrRecord**>(TeEngineAlloc(uint32_t{count} * sizeof(TeAttrRecord*)));
    engine->attrTable = table;
    engine->attrTableCount = count;
    engine->attrTableLoading = 1;
    return 1;
  });
}

uint16_t TeAttrTableDefine(TeEngine* engine, uint16_t index, uint32_t length, const char* text) {
  return TeCall<uint16_t>(TeBindKind::Engine, engine, 0, [&]() -> uint16_t {
    if (engine->attrTableLoading == 0 || index >= engine->attrTableCount) {
      TeReportError(TE_ERR_ATTRTABLE);
      return 0;
    }
    if (text == nullptr) length = 0;
    auto* copy = static_cast<char*>(TeScratchBuffer(1, length + 1));
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    ValuesGuard values;
    TeValuesInitDefaults(&values.v);
    ParseAssignments(copy, &values.v);
    TeAttrRecord* r = TeAttrIntern(&values.v);
    TeAttrRelease(engine->attrTable[index]);  // an entry defined twice keeps the newer record only
    engine->attrTable[index] = r;
    return 1;
  });
}

void TeAttrTableEndLoad(TeEngine* engine) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    if (engine->attrTableLoading == 0) return;
    for (uint16_t i = 0; i < engine->attrTableCount; ++i) TeAttrRelease(engine->attrTable[i]);
    TeFree(engine->attrTable);
    engine->attrTable = nullptr;
    engine->attrTableCount = 0;
    engine->attrTableLoading = 0;
  });
}

uint16_t TeAttrTableBeginSave(TeEngine* engine) {
  return TeCall<uint16_t>(TeBindKind::Engine, engine, 0, [&]() -> uint16_t {
    if (engine->attrTableLoading != 0 || engine->attrTableSaving != 0) {
      TeReportError(TE_ERR_ATTRTABLE);
      return 0;
    }
    uint32_t count = 0;
    for (TeLink* l = engine->attrRecords.next; l != &engine->attrRecords; l = l->next) ++count;
    if (count > 0xFFFF) count = 0xFFFF;
    auto** table = static_cast<TeAttrRecord**>(TeEngineAlloc(count * sizeof(TeAttrRecord*)));
    uint16_t n = 0;
    for (TeLink* l = engine->attrRecords.next; l != &engine->attrRecords && n < count; l = l->next) {
      auto* r = reinterpret_cast<TeAttrRecord*>(l);
      r->tableIndex = n;
      table[n++] = r;
    }
    engine->attrTable = table;
    engine->attrTableCount = n;
    engine->attrTableSaving = 1;
    return n;
  });
}

uint32_t TeAttrTableEntrySize(TeEngine* engine, uint16_t index) {
  return TeCall<uint32_t>(TeBindKind::Engine, engine, 0, [&]() -> uint32_t {
    if (engine->attrTableSaving == 0 || index >= engine->attrTableCount) {
      TeReportError(TE_ERR_ATTRTABLE);
      return 0;
    }
    return EntryLength(engine->attrTable[index]);
  });
}

void TeAttrTableWriteEntry(TeEngine* engine, uint16_t index, char* buffer) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    if (engine->attrTableSaving == 0 || index >= engine->attrTableCount || buffer == nullptr) {
      TeReportError(TE_ERR_ATTRTABLE);
      return;
    }
    const TeAttrRecord* r = engine->attrTable[index];
    uint32_t n = 0;
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
      if (i != 0) buffer[n++] = ',';
      n += TeValuesWrite(&r->values, i, buffer + n);
    }
    buffer[n] = '\0';
  });
}

void TeAttrTableEndSave(TeEngine* engine) {
  TeCallVoid(TeBindKind::Engine, engine, [&] {
    if (engine->attrTableSaving == 0) return;
    TeFree(engine->attrTable);
    engine->attrTable = nullptr;
    engine->attrTableCount = 0;
    engine->attrTableSaving = 0;
  });
}

// ---- block entries ----

void TeBlockReadStyleSheet(TeBlock* block, const char* text, uint32_t length) {
  TeCallVoid(TeBindKind::Block, block, [&] { TeStyleSheetRead(block->text, text, length); });
}

uint32_t TeBlockStyleSheetSize(TeBlock* block) {
  return TeCall<uint32_t>(TeBindKind::Block, block, 0, [&] { return TeStyleSheetSize(block->text); });
}

void TeBlockWriteStyleSheet(TeBlock* block, char* buffer) {
  TeCallVoid(TeBindKind::Block, block, [&] {
    if (buffer != nullptr) TeStyleSheetWrite(block->text, buffer);
  });
}

uint32_t TeBlockTextSize(TeBlock* block) {
  return TeCall<uint32_t>(TeBindKind::Block, block, 0, [&] {
    TePosition start{&block->text->first, 0}, end = TeTextFinalPosition(block->text);
    return TeRangeTaggedSize(&end, 0, &start);
  });
}

void TeBlockGetText(TeBlock* block, char* buffer) {
  TeCallVoid(TeBindKind::Block, block, [&] {
    if (buffer == nullptr) return;
    TePosition start{&block->text->first, 0}, end = TeTextFinalPosition(block->text);
    TeRangeWriteTagged(&end, buffer, 0, &start);
  });
}
