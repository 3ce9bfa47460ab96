// The twenty text attributes: values records, their text form, interned records
// shared engine-wide, and the per-story uses of them.
#include <cstdio>
#include <cstring>

#include "text/te_internal.h"

namespace {

// Selects how an attribute is stored, compared and written. Hyph occupies a 16-bit field like U16
// but is kept as 0 or 1 and written as NO or YES.
enum class Kind { String, U16, U8, I32, I16, Hyph };

struct AttrDef {
  TeAttrInfo keys;
  Kind kind;
};

// Indexed directly by TeAttrIndex, so the rows must stay in the order of that enum: row 1 is
// TE_FONTSIZE, a 16-bit number written with the key "fs=". A row's kind must also match the type
// of the member that Field returns for the same index.
constexpr AttrDef kAttrs[TE_ATTR_COUNT] = {
    {{"FontName=", "fn="}, Kind::String},       {{"FontSize=", "fs="}, Kind::U16},
    {{"FontEmphasis=", "fe="}, Kind::U8},        {{"FontColor=", "fc="}, Kind::I32},
    {{"Hyphenation=", "hy="}, Kind::Hyph},       {{"HyphCount=", "hc="}, Kind::U16},
    {{"Quadmode=", "qm="}, Kind::I16},           {{"WordspaceShrink=", "sh="}, Kind::I32},
    {{"WordspaceStretch=", "st="}, Kind::I32},   {{"FirstIndent=", "if="}, Kind::I32},
    {{"ParaIndent=", "ip="}, Kind::I32},         {{"ParaLead=", "pl="}, Kind::I32},
    {{"BulletString=", "bu="}, Kind::String},    {{"BindentStyle=", "bs="}, Kind::I16},
    {{"ParaRindent=", "pr="}, Kind::I32},        {{"LineLead=", "ll="}, Kind::I32},
    {{"TabSpec=", "ts="}, Kind::String},         {{"ClientShortOne=", "c1="}, Kind::U16},
    {{"ClientShortTwo=", "c2="}, Kind::U16},     {{"BulletColor=", "bc="}, Kind::I32},
};

// Gives the address of the member, which callers cast according to kAttrs[i].kind. For a string
// attribute that is the address of the char* member, not the string itself. An index outside the
// table gives null, which the callers here don't test for.
void* Field(TeAttrValues* v, uint16_t i) {
  switch (i) {
    case TE_FONTNAME: return &v->fontName;
    case TE_FONTSIZE: return &v->fontSize;
    case TE_FONTEMPHASIS: return &v->fontEmphasis;
    case TE_FONTCOLOR: return &v->fontColor;
    case TE_HYPHENATION: return &v->hyphenation;
    case TE_HYPHCOUNT: return &v->hyphCount;
    case TE_QUADMODE: return &v->quadmode;
    case TE_WORDSPACESHRINK: return &v->wordspaceShrink;
    case TE_WORDSPACESTRETCH: return &v->wordspaceStretch;
    case TE_FIRSTINDENT: return &v->firstIndent;
    case TE_PARAINDENT: return &v->paraIndent;
    case TE_PARALEAD: return &v->paraLead;
    case TE_BULLETSTRING: return &v->bulletString;
    case TE_BINDENTSTYLE: return &v->bindentStyle;
    case TE_PARARINDENT: return &v->paraRindent;
    case TE_LINELEAD: return &v->lineLead;
    case TE_TABSPEC: return &v->tabSpec;
    case TE_CLIENTSHORTONE: return &v->clientShortOne;
    case TE_CLIENTSHORTTWO: return &v->clientShortTwo;
    case TE_BULLETCOLOR: return &v->bulletColor;
  }
  return nullptr;
}
const void* Field(const TeAttrValues* v, uint16_t i) { return Field(const_cast<TeAttrValues*>(v), i); }

char*& StringField(TeAttrValues* v, uint16_t i) { return *static_cast<char**>(Field(v, i)); }
const char* StringOf(const TeAttrValues* v, uint16_t i) { return *static_cast<char* const*>(Field(v, i)); }

// The value of a numeric attribute widened to 32 bits, as the text form writes it.
int64_t Widened(const TeAttrValues* v, uint16_t i) {
  const void* f = Field(v, i);
  switch (kAttrs[i].kind) {
    case Kind::U16: return *static_cast<const uint16_t*>(f);
    case Kind::Hyph: return *static_cast<const uint16_t*>(f);
    case Kind::U8: return *static_cast<const uint8_t*>(f);
    case Kind::I16: return *static_cast<const int16_t*>(f);
    case Kind::I32: return *static_cast<const int32_t*>(f);
    case Kind::String: return 0;
  }
  return 0;
}

// Narrows to the width of the field: 65537 stored in a U16 attribute becomes 1, and 65535 in an
// I16 attribute becomes -1. It leaves the cached checksum alone, so callers have to clear that
// themselves.
void StoreNumber(TeAttrValues* v, uint16_t i, uint32_t n) {
  void* f = Field(v, i);
  switch (kAttrs[i].kind) {
    case Kind::U16: *static_cast<uint16_t*>(f) = static_cast<uint16_t>(n); break;
    case Kind::Hyph: *static_cast<uint16_t*>(f) = n != 0 ? 1 : 0; break;
    case Kind::U8: *static_cast<uint8_t*>(f) = static_cast<uint8_t>(n); break;
    case Kind::I16: *static_cast<int16_t*>(f) = static_cast<int16_t>(static_cast<uint16_t>(n)); break;
    case Kind::I32: *static_cast<int32_t*>(f) = static_cast<int32_t>(n); break;
    case Kind::String: break;
  }
}

// Null and empty both sum to 0, in step with StringsEqual, which treats them as equal. The order
// of the bytes doesn't count: "ab" and "ba" both give 195.
uint32_t ByteSum(const char* s) {
  uint32_t sum = 0;
  for (; s != nullptr && *s != '\0'; ++s) sum += static_cast<unsigned char>(*s);
  return sum;
}

bool StringsEqual(const char* a, const char* b) {
  bool ea = a == nullptr || *a == '\0', eb = b == nullptr || *b == '\0';
  if (ea || eb) return ea && eb;
  return std::strcmp(a, b) == 0;
}

// Keeps scratch buffer 0 able to hold any string value with its key.
void ReserveFormatting(const char* s) {
  // Escaping can at worst double a string, hence twice the length, plus room for the longest key
  // in front of it.
  if (s != nullptr) TeScratchBuffer(0, static_cast<uint32_t>(std::strlen(s)) * 2 + TeCurrentEngine()->longestKey);
}

// These casts hold only while the link is the first member of its record.
TeAttrRecord* RecordOfLink(TeLink* l) { return reinterpret_cast<TeAttrRecord*>(l); }
TeAttrUse* UseOfLink(TeLink* l) { return reinterpret_cast<TeAttrUse*>(l); }

}  // namespace

const TeAttrInfo& TeAttrDescribe(uint16_t i) { return kAttrs[i].keys; }
bool TeAttrIsString(uint16_t i) { return i < TE_ATTR_COUNT && kAttrs[i].kind == Kind::String; }

// Overwrites *v without freeing anything, so v must not own strings on entry. If a string can't be
// allocated, those already made are given back and v itself stays with the caller.
void TeValuesInitDefaults(TeAttrValues* v) {
  *v = TeAttrValues{};
  v->fontSize = 120;
  v->fontColor = 7;
  v->hyphCount = 3;
  v->wordspaceShrink = 25;
  v->wordspaceStretch = 25;
  v->bindentStyle = 1;
  v->lineLead = 100;
  v->bulletColor = 7;
  try {
    v->fontName = TeStrDup("Helvetica");
    v->tabSpec = TeStrDup("462,L|");
    ReserveFormatting(v->tabSpec);
  } catch (...) {
    TeValuesRelease(0, v);
    throw;
  }
}

// Makes a deep copy into dst, or into a newly allocated record when dst is null. Strings that dst
// already holds are overwritten, not freed, so it must not own any. The cached checksum comes
// across with the other fields and stays right, because the values are the same.
TeAttrValues* TeValuesCopy(const TeAttrValues* src, TeAttrValues* dst) {
  // Duplicate the strings before touching dst, so a failed allocation leaves dst as it was.
  char* strings[TE_ATTR_COUNT] = {};
  try {
    for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
      if (kAttrs[i].kind == Kind::String) strings[i] = TeStrDup(StringOf(src, i));
    if (dst == nullptr) dst = static_cast<TeAttrValues*>(TeEngineAlloc(sizeof(TeAttrValues)));
  } catch (...) {
    for (char* c : strings) TeFree(c);
    throw;
  }
  *dst = *src;
  // The structure assignment left dst pointing at the strings of src. Without this replacement
  // both would own them, and each string would be freed twice.
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
    if (kAttrs[i].kind == Kind::String) StringField(dst, i) = strings[i];
  return dst;
}

// Bit 0 of flags also frees the record itself; pass 0 for values embedded in something larger or
// living on the stack. The string members are set to null so that a later release doesn't free
// them again.
void TeValuesRelease(uint16_t flags, TeAttrValues* v) {
  if (v == nullptr) return;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
    if (kAttrs[i].kind == Kind::String) {
      TeFree(StringField(v, i));
      StringField(v, i) = nullptr;
    }
  if (flags & 1) TeFree(v);
}

// Returns the form that TeAttrSetEntry carries: the string itself, possibly null, or the address
// of the number. The pointer leads into v, so it lasts only until that attribute is changed or v
// is released.
const void* TeValuesPointer(const TeAttrValues* v, uint16_t i) {
  if (kAttrs[i].kind == Kind::String) return StringOf(v, i);
  return Field(v, i);
}

void TeValuesSet(TeAttrValues* v, uint16_t i, const void* value) {
  if (kAttrs[i].kind == Kind::String) {
    // The copy is made before the old string is freed, because value may be that very string, and
    // so that a failed allocation leaves the attribute as it was.
    char* copy = TeStrDup(static_cast<const char*>(value));
    ReserveFormatting(copy);
    TeFree(StringField(v, i));
    StringField(v, i) = copy;
  } else if (value == nullptr) {
    StoreNumber(v, i, 0);
  } else {
    void* f = Field(v, i);
    switch (kAttrs[i].kind) {
      case Kind::Hyph: {
        // A switch: whatever non-zero value a client gives is stored as 1, so the
        // value writes, reads back and interns like 1.
        uint16_t on = 0;
        std::memcpy(&on, value, 2);
        on = on != 0 ? 1 : 0;
        std::memcpy(f, &on, 2);
        break;
      }
      case Kind::U16:
      case Kind::I16: std::memcpy(f, value, 2); break;
      case Kind::U8: std::memcpy(f, value, 1); break;
      case Kind::I32: std::memcpy(f, value, 4); break;
      case Kind::String: break;
    }
  }
  // Zero marks the checksum as not computed. Leaving the old one would make TeValuesEqual reject
  // equal values, and TeAttrIntern would then create duplicates.
  v->checksum = 0;
}

// Acts on SET and RESET; entries in other states leave the attribute unchanged. RESET takes the
// fallback's value, or, without a fallback, passes null, which stores 0 for a number.
void TeValuesApplySet(TeAttrValues* v, const TeAttrSet* set, const TeAttrValues* fallback) {
  if (set == nullptr) return;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) {
    const TeAttrSetEntry& e = set->entries[i];
    if (e.state == TE_STATE_SET) TeValuesSet(v, i, e.value);
    else if (e.state == TE_STATE_RESET) TeValuesSet(v, i, fallback != nullptr ? TeValuesPointer(fallback, i) : nullptr);
  }
}

void TeValuesFillSet(const TeAttrValues* v, TeAttrSet* set, uint16_t state) {
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i) set->entries[i] = TeAttrSetEntry{TeValuesPointer(v, i), state};
}

// A plain sum, cached until a setter clears it. It must agree for values that TeValuesEqual calls
// equal, so null and empty strings add the same. The numbers set by TeValuesInitDefaults add 288,
// "Helvetica" 917 and "462,L|" 400.
uint32_t TeValuesChecksum(TeAttrValues* v) {
  if (v->checksum != 0) return v->checksum;
  uint32_t sum = ByteSum(v->fontName);
  sum += v->fontSize;
  sum += v->fontEmphasis;
  sum += v->hyphCount;
  sum += v->clientShortOne;
  sum += v->clientShortTwo;
  sum += static_cast<uint32_t>(static_cast<int32_t>(v->quadmode));
  sum += static_cast<uint32_t>(static_cast<int32_t>(v->bindentStyle));
  for (int32_t x : {v->fontColor, v->wordspaceShrink, v->wordspaceStretch, v->firstIndent, v->paraIndent,
                    v->paraLead, v->paraRindent, v->lineLead, v->bulletColor})
    sum += static_cast<uint32_t>(x);
  if (v->hyphenation != 0) sum += 1;
  sum += ByteSum(v->bulletString);
  sum += ByteSum(v->tabSpec);
  // A true sum of 0 is stored as 1, since 0 means that nothing is cached.
  v->checksum = sum == 0 ? 1 : sum;
  return v->checksum;
}

bool TeValuesEqualAt(const TeAttrValues* a, const TeAttrValues* b, uint16_t i) {
  if (kAttrs[i].kind == Kind::String) return StringsEqual(StringOf(a, i), StringOf(b, i));
  return Widened(a, i) == Widened(b, i);
}

// Differing checksums settle the matter cheaply; equal ones prove nothing, so the attributes are
// then compared one by one. The arguments aren't const because the checksum may be computed and
// cached here.
bool TeValuesEqual(TeAttrValues* a, TeAttrValues* b) {
  if (TeValuesChecksum(a) != TeValuesChecksum(b)) return false;
  for (uint16_t i = 0; i < TE_ATTR_COUNT; ++i)
    if (!TeValuesEqualAt(a, b, i)) return false;
  return true;
}

uint32_t TeEscapedLength(const char* s) {
  uint32_t n = 0;
  for (; s != nullptr && *s != '\0'; ++s) n += (*s == '<' || *s == ',' || *s == '+' || *s == '>' || *s == '}') ? 2 : 1;
  return n;
}

// Writes no terminator and returns the number of bytes, the same number that TeEscapedLength
// gives. For example, "a,b" becomes "a<0b", 4 bytes.
uint32_t TeEscapeString(const char* s, char* out) {
  uint32_t n = 0;
  for (; s != nullptr && *s != '\0'; ++s) {
    switch (*s) {
      case '<': out[n++] = '<'; out[n++] = '<'; break;
      case ',': out[n++] = '<'; out[n++] = '0'; break;
      case '+': out[n++] = '<'; out[n++] = '1'; break;
      case '>': out[n++] = '<'; out[n++] = '2'; break;
      case '}': out[n++] = '<'; out[n++] = '3'; break;
      default: out[n++] = *s;
    }
  }
  return n;
}

// Reverses TeEscapeString and adds a terminator. The result is never longer than the input, so
// strlen(s) + 1 bytes are enough. "<<" passes through the default case and gives "<". Unlike the
// escaping side, s must not be null here.
uint32_t TeUnescapeString(const char* s, char* out) {
  uint32_t n = 0;
  for (; *s != '\0'; ++s) {
    if (*s != '<') {
      out[n++] = *s;
      continue;
    }
    char c = *++s;
    if (c == '\0') break;  // a "<" at the end ends the string
    switch (c) {
      case '0': out[n++] = ','; break;
      case '1': out[n++] = '+'; break;
      case '2': out[n++] = '>'; break;
      case '3': out[n++] = '}'; break;
      default: out[n++] = c;
    }
  }
  out[n] = '\0';
  return n;
}

uint32_t TeValuesTextLength(const TeAttrValues* v, uint16_t i) {
  // Measured by formatting into scratch buffer 0, which is kept large enough.
  char* buf = static_cast<char*>(TeScratchBuffer(0, TeCurrentEngine()->longestKey + 2 * 40));
  if (kAttrs[i].kind == Kind::String) {
    buf = static_cast<char*>(
        TeScratchBuffer(0, 2 * static_cast<uint32_t>(std::strlen(StringOf(v, i) ? StringOf(v, i) : "")) +
                               TeCurrentEngine()->longestKey));
  }
  return TeValuesWrite(v, i, buf);
}

// Writes the short key and the value without a terminator, and returns the length: a font size of
// 120 gives "fs=120", 6 bytes. The caller provides the room, which TeValuesTextLength reports.
uint32_t TeValuesWrite(const TeAttrValues* v, uint16_t i, char* out) {
  const char* key = kAttrs[i].keys.shortKey;
  uint32_t n = static_cast<uint32_t>(std::strlen(key));
  std::memcpy(out, key, n);
  switch (kAttrs[i].kind) {
    case Kind::String: return n + TeEscapeString(StringOf(v, i), out + n);
    case Kind::Hyph: {
      const char* yn = v->hyphenation != 0 ? "YES" : "NO";
      size_t l = std::strlen(yn);
      std::memcpy(out + n, yn, l);
      return n + static_cast<uint32_t>(l);
    }
    default: {
      char num[24];
      int l = std::snprintf(num, sizeof num, "%ld", static_cast<long>(Widened(v, i)));
      std::memcpy(out + n, num, static_cast<size_t>(l));
      return n + static_cast<uint32_t>(l);
    }
  }
}

// Tries the short keys first, then the long ones, matching case exactly. The value is the whole
// rest of the string, so the caller must pass one assignment at a time. Returns the index that was
// set, or TE_ATTR_NONE with v untouched when no key matches.
uint16_t TeValuesParse(TeAttrValues* v, const char* assignment) {
  if (assignment == nullptr) return TE_ATTR_NONE;
  uint16_t found = TE_ATTR_NONE;
  const char* value = nullptr;
  for (uint16_t i = 0; i < TE_ATTR_COUNT && found == TE_ATTR_NONE; ++i) {
    size_t l = std::strlen(kAttrs[i].keys.shortKey);
    if (std::strncmp(assignment, kAttrs[i].keys.shortKey, l) == 0) found = i, value = assignment + l;
  }
  for (uint16_t i = 0; i < TE_ATTR_COUNT && found == TE_ATTR_NONE; ++i) {
    size_t l = std::strlen(kAttrs[i].keys.longKey);
    if (std::strncmp(assignment, kAttrs[i].keys.longKey, l) == 0) found = i, value = assignment + l;
  }
  if (found == TE_ATTR_NONE) return TE_ATTR_NONE;
  switch (kAttrs[found].kind) {
    case Kind::String: {
      size_t l = std::strlen(value);
      // Buffer 2 is used because TeValuesSet asks for buffer 0 while it is still working from this
      // text.
      auto* tmp = static_cast<char*>(TeScratchBuffer(2, static_cast<uint32_t>(l + 1)));
      TeUnescapeString(value, tmp);
      TeValuesSet(v, found, tmp);
      break;
    }
    case Kind::Hyph: {
      // Only "yes", in upper or lower case and with nothing after it, switches hyphenation on.
      // Other text, "1" included, switches it off.
      bool yes = (value[0] == 'y' || value[0] == 'Y') && (value[1] == 'e' || value[1] == 'E') &&
                 (value[2] == 's' || value[2] == 'S') && value[3] == '\0';
      v->hyphenation = yes ? 1 : 0;
      break;
    }
    default: StoreNumber(v, found, static_cast<uint32_t>(TeParseDecimal(value))); break;
  }
  v->checksum = 0;
  return found;
}

// ---- interned records ----

TeAttrRecord* TeAttrRecordCreateDefault() {
  auto* r = static_cast<TeAttrRecord*>(TeEngineAlloc(sizeof(TeAttrRecord)));
  TeLinkInit(&r->link);
  try {
    TeValuesInitDefaults(&r->values);
  } catch (...) {
    // TeValuesInitDefaults has already given back its strings, so only the record's own memory is
    // left to free.
    TeFree(r);
    throw;
  }
  return r;
}

TeAttrRecord* TeAttrRecordCreate(const TeAttrValues* v) {
  TeAttrValues copy;
  TeValuesCopy(v, &copy);
  TeAttrRecord* r;
  try {
    r = static_cast<TeAttrRecord*>(TeEngineAlloc(sizeof(TeAttrRecord)));
  } catch (...) {
    TeValuesRelease(0, &copy);  // give the strings back before the throw goes on
    throw;
  }
  TeLinkInit(&r->link);
  // The record takes over the strings by this assignment, so the local copy must not be released
  // afterwards.
  r->values = copy;
  return r;
}

// Returns the engine's shared record for these values, creating it if none matches, with one
// reference counted for the caller, who must give it back with TeAttrRelease. The caller keeps v
// and its strings. Since equal values share a record, users can compare records by pointer, as
// TeAttrReintern does.
TeAttrRecord* TeAttrIntern(TeAttrValues* v) {
  TeEngine* e = TeCurrentEngine();
  for (TeLink* l = e->attrRecords.next; l != &e->attrRecords; l = l->next) {
    TeAttrRecord* r = RecordOfLink(l);
    if (TeValuesEqual(&r->values, v)) {
      ++r->refCount;
      return r;
    }
  }
  TeAttrRecord* r = TeAttrRecordCreate(v);
  TeValuesChecksum(&r->values);
  TeLinkAppend(&e->attrRecords, &r->link);
  r->refCount = 1;
  return r;
}

// The last reference unlinks the record and frees it with its strings. A record whose count is
// already 0 is left alone.
void TeAttrRelease(TeAttrRecord* r) {
  if (r == nullptr || r->refCount == 0) return;
  if (--r->refCount != 0) return;
  TeLinkRemove(&r->link);
  TeValuesRelease(0, &r->values);
  TeFree(r);
}

void TeAttrReplaceDefault(TeAttrValues* v) {
  TeEngine* e = TeCurrentEngine();
  TeAttrRecord* n = TeAttrIntern(v);  // first, so a failure keeps the old default
  // If v equals the present default, interning has raised that same record's count first, so this
  // release can't destroy it.
  TeAttrRelease(e->defaultRecord);
  e->defaultRecord = n;
}

// Counts uses within the current story. A story holds one engine reference per record however
// often it uses it: three uses give useCount 3 but add only 1 to refCount. A current story must be
// set.
void TeAttrUseAdd(TeAttrRecord* r) {
  TeStory* s = TeCurrentEngine()->currentStory;
  for (TeLink* l = s->attrUses.next; l != &s->attrUses; l = l->next) {
    TeAttrUse* u = UseOfLink(l);
    if (u->record == r) {
      ++u->useCount;
      return;
    }
  }
  // Allocated before any count is touched, so a failure here leaves the record and the list
  // unchanged.
  auto* u = static_cast<TeAttrUse*>(TeEngineAlloc(sizeof(TeAttrUse)));
  u->record = r;
  ++r->refCount;
  u->useCount = 1;
  TeLinkAppend(&s->attrUses, &u->link);
}

void TeAttrUseDestroy(TeAttrUse* u) {
  TeLinkRemove(&u->link);
  TeAttrRelease(u->record);
  TeFree(u);
}

void TeAttrUseRemove(TeAttrRecord* r) {
  TeStory* s = TeCurrentEngine()->currentStory;
  for (TeLink* l = s->attrUses.next; l != &s->attrUses; l = l->next) {
    TeAttrUse* u = UseOfLink(l);
    if (u->record != r) continue;
    if (u->useCount != 0 && --u->useCount == 0) TeAttrUseDestroy(u);
    // u may be gone by now along with its link, so the loop must not go on to l->next.
    return;
  }
}

// Moves one use in the current story from held to the record for the changed values.
// TeAttrIntern's reference only keeps the new record alive in between and is dropped at the end;
// the story's use then holds it. The new use is added before the old is removed, so a failure
// keeps held in place. Afterwards held may have been freed, so callers must continue with the
// returned record.
TeAttrRecord* TeAttrReintern(TeAttrRecord* held, TeAttrValues* changed) {
  TeAttrRecord* n = TeAttrIntern(changed);
  if (n != held) {
    try {
      TeAttrUseAdd(n);
    } catch (...) {
      TeAttrRelease(n);
      throw;
    }
    TeAttrUseRemove(held);
  }
  TeAttrRelease(n);
  return n;
}
