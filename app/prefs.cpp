/*
 * Holds the program's preferences in one global state, which PrefRead fills from the profile and
 * PrefWrite saves, both driven by one table of key descriptors. In between, callers get and set
 * values by numeric id, and flag settings are bit fields inside four shared words. PrefWrite
 * compares the current values with a snapshot taken when they were read, so PrefRead comes first.
 * The user-setup functions copy some preferences into a record attached to a presentation, then
 * push that record out through a table of hooks, which may be null.
 */
#include "app/prefs.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/fkeys.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "win/windows.h"

namespace {

// The kind fixes both the member's type in PrefValues and its text form in the profile. A new kind
// needs a branch in SetDefault, FormatKey and ReadKey.
enum class Kind : uint8_t { U8, U16, I16, Text, Separator };

// One key of section "Tavenor": where its value lives and its default.
struct KeyDesc {
  const char* key;
  Kind kind;
  // The member at this offset must have the type that kind implies, because the result of FieldOf
  // is cast without a check.
  size_t offset;
  int size;  // text buffers: bytes with the terminator
  int defaultInt;
  // Used by Text and Separator keys. A Separator needs a non-null text, since SetDefault reads its
  // first character directly.
  const char* defaultText;
  uint16_t readMask;  // bits kept when the number is read
  // When false, PrefWrite skips the key, so a change made in memory does not reach the profile.
  bool written;       // written back at exit
};

#define PV(field) offsetof(PrefValues, field)

// In the order the keys are read; the written ones are also written in this order.
const KeyDesc kKeys[] = {
    {"Preference Flags", Kind::U8, PV(preferenceFlags), 0, PREF_DEFAULT_PREFERENCE_FLAGS, nullptr, 0xFF, true},
    {"Working Directory", Kind::Text, PV(workingDir), PREF_DIR_SIZE, 0, ".", 0, true},
    {"Template Directory", Kind::Text, PV(templateDir), PREF_DIR_SIZE, 0, ".", 0, true},
    {"Backup Directory", Kind::Text, PV(backupDir), PREF_DIR_SIZE, 0, ".", 0, true},
    {"Temporary Directory", Kind::Text, PV(temporaryDir), PREF_DIR_SIZE, 0, ".", 0, true},
    {"Startup Flags", Kind::U8, PV(startupFlags), 0, 0, nullptr, 0xFF, true},
    {"International Flags", Kind::U16, PV(internationalFlags), 0, PREF_DEFAULT_INTERNATIONAL_FLAGS, nullptr, 0xFFFF,
     true},
    {"Date Separator", Kind::Separator, PV(dateSeparator), 0, 0, "-", 0, true},
    {"AM", Kind::Text, PV(am), PREF_SHORT_SIZE, 0, "am", 0, true},
    {"PM", Kind::Text, PV(pm), PREF_SHORT_SIZE, 0, "pm", 0, true},
    {"Time Separator", Kind::Separator, PV(timeSeparator), 0, 0, ":", 0, true},
    {"1000s Separator", Kind::Separator, PV(thousandsSeparator), 0, 0, ",", 0, true},
    {"Decimal Separator", Kind::Separator, PV(decimalSeparator), 0, 0, ".", 0, true},
    {"Argument Separator", Kind::Separator, PV(argumentSeparator), 0, 0, "", 0, true},
    {"Currency Symbol", Kind::Text, PV(currencySymbol), PREF_SHORT_SIZE, 0, "$", 0, true},
    // Stored in 16 bits and read whole: bit 8 is "Keep tool active".
    {"Utilities Flags", Kind::U16, PV(utilitiesFlags), 0, PREF_DEFAULT_UTILITIES_FLAGS, nullptr, 0xFFFF, true},
    {"File Name", Kind::Text, PV(fileName), PREF_NAME_SIZE, 0, "pres", 0, true},
    {"Default Template Name", Kind::Text, PV(templateName), PREF_NAME_SIZE, 0, "default", 0, true},
    {"Country Name", Kind::Text, PV(countryName), PREF_COUNTRY_SIZE, 0, "United States", 0, true},
    {"File Replace", Kind::U8, PV(fileReplace), 0, 0, nullptr, 0xFF, true},
    {"Default Outline Master", Kind::Text, PV(outlineMaster), PREF_MASTER_SIZE, 0, "1-Column Bullets", 0, false},
    {"IconBar Pos", Kind::U8, PV(iconBarPos), 0, 1, nullptr, 0xFF, true},
    {"IconBar XPos", Kind::I16, PV(iconBarX), 0, 0, nullptr, 0xFFFF, true},
    {"IconBar YPos", Kind::I16, PV(iconBarY), 0, 0, nullptr, 0xFFFF, true},
    {"IconBar Width", Kind::I16, PV(iconBarWidth), 0, 0, nullptr, 0xFFFF, true},
    {"IconBar Height", Kind::I16, PV(iconBarHeight), 0, 0, nullptr, 0xFFFF, true},
    {"Use Color Library", Kind::U8, PV(useColorLibrary), 0, 1, nullptr, 0xFF, true},
    {"Enter Key in Data Window", Kind::U8, PV(enterKeyInDataWindow), 0, 1, nullptr, 0xFF, true},
    {"Cached Masters", Kind::U16, PV(cachedMasters), 0, 0, nullptr, 0xFFFF, false},
    {"File Translation CP", Kind::U16, PV(fileTranslationCP), 0, 100, nullptr, 0xFFFF, true},
    {"Current Dictionary", Kind::U16, PV(currentDictionary), 0, 0, nullptr, 0xFFFF, true},
};

#undef PV

// Which flags word a bit-field id lives in, and where.
enum class Word : uint8_t { Preference, Startup, International, Utilities };
// Fields of one word must not overlap. Those in Preference and Startup must end by bit 7, because
// SetField stores these two words in 8 bits.
struct BitField {
  int id;
  Word word;
  uint8_t shift;
  uint8_t width;
};
// Id 67, for example, has shift 4 and width 2, so it occupies bits 4 and 5 (mask 0x30) and holds 0
// to 3. The ids listed in the bit and bool accessors need a row here, because they dereference the
// result of FindBits without a check.
const BitField kBitFields[] = {
    {30, Word::Preference, 0, 2},    {31, Word::Preference, 2, 1},    {32, Word::Preference, 3, 1},
    {33, Word::Preference, 4, 1},    {50, Word::Startup, 0, 2},       {60, Word::International, 0, 2},
    {62, Word::International, 2, 1}, {65, Word::International, 3, 1}, {67, Word::International, 4, 2},
    {73, Word::International, 6, 1}, {74, Word::International, 7, 1}, {75, Word::International, 8, 1},
    {76, Word::International, 9, 1}, {80, Word::Utilities, 0, 2},     {81, Word::Utilities, 2, 1},
    {82, Word::Utilities, 3, 1},     {83, Word::Utilities, 4, 1},     {84, Word::Utilities, 5, 1},
    {85, Word::Utilities, 6, 1},     {86, Word::Utilities, 7, 1},     {87, Word::Utilities, 8, 1},
};

// Copies at most size - 1 characters and adds the terminator, so the result is a valid string even
// when cut. A null source counts as empty, and a size of zero or less leaves dst untouched.
void CopyText(char* dst, int size, const char* src) {
  if (size <= 0) return;
  if (src == nullptr) src = "";
  size_t n = std::strlen(src);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void* FieldOf(PrefValues& v, const KeyDesc& k) { return reinterpret_cast<char*>(&v) + k.offset; }
const void* FieldOf(const PrefValues& v, const KeyDesc& k) { return reinterpret_cast<const char*>(&v) + k.offset; }

void SetDefault(PrefValues& v, const KeyDesc& k) {
  void* f = FieldOf(v, k);
  switch (k.kind) {
    case Kind::U8: *static_cast<uint8_t*>(f) = static_cast<uint8_t>(k.defaultInt); break;
    case Kind::U16: *static_cast<uint16_t*>(f) = static_cast<uint16_t>(k.defaultInt); break;
    case Kind::I16: *static_cast<int16_t*>(f) = static_cast<int16_t>(k.defaultInt); break;
    case Kind::Text: CopyText(static_cast<char*>(f), k.size, k.defaultText); break;
    case Kind::Separator: *static_cast<char*>(f) = k.defaultText[0]; break;
  }
}

// Zeroes the whole structure first, so a member with no key in the table starts at 0.
PrefValues Defaults() {
  PrefValues v{};
  for (const KeyDesc& k : kKeys) SetDefault(v, k);
  return v;
}

// Must stay above g_pref and below kKeys: objects in one source file are initialised in order, and
// the state's first values are copied from here.
const PrefValues kDefaults = Defaults();

struct PrefState {
  PrefValues values = kDefaults;
  PrefValues asRead = kDefaults;  // the values after PrefRead, to find what changed
  bool read = false;
  UserSetupHooks hooks{};
  // Set by UserSetupApply, so it reflects the presentation whose setup was applied last.
  int bigCrosshair = 0;
  // The presentation the prerelease dialog is working on, null while none is open.
  void* prereleasePres = nullptr;
};

PrefState g_pref;

// The folder of templates that came with the program: the Template Directory of a
// user who has set none.
char g_shippedTemplates[PREF_DIR_SIZE] = {};

// Profile values lose their outer blanks: a text that begins or ends with a
// blank (a blank separator, a directory with blanks around it), or that begins
// with a double quote, is written between double quotes, which are taken off
// again when it is read.
void QuoteText(const char* text, char* out, size_t size) {
  size_t n = std::strlen(text);
  bool quote = n > 0 && (text[0] == ' ' || text[0] == '\t' || text[n - 1] == ' ' || text[n - 1] == '\t' || text[0] == '"');
  // Texts are shorter than their fields (at most PREF_DIR_SIZE - 1 characters), so
  // the precision only bounds what the compiler cannot see.
  const int room = static_cast<int>(size > 3 ? size - 3 : 0);
  // A separator of one blank becomes three characters, quote, blank, quote. The 3 subtracted for
  // room covers the two quotes and the terminator.
  if (quote)
    std::snprintf(out, size, "\"%.*s\"", room, text);
  else
    std::snprintf(out, size, "%.*s", static_cast<int>(size > 0 ? size - 1 : 0), text);
}

void UnquoteText(char* text) {
  size_t n = std::strlen(text);
  // A lone quote has length 1 and is kept. One outer pair is removed, so quotes inside the text
  // survive; memmove is needed because source and destination overlap.
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = '\0';
  }
}

// The text a key is written with.
void FormatKey(const PrefValues& v, const KeyDesc& k, char* out, size_t size) {
  const void* f = FieldOf(v, k);
  switch (k.kind) {
    case Kind::U8: std::snprintf(out, size, "%u", unsigned{*static_cast<const uint8_t*>(f)}); break;
    case Kind::U16: std::snprintf(out, size, "%u", unsigned{*static_cast<const uint16_t*>(f)}); break;
    case Kind::I16: std::snprintf(out, size, "%d", int{*static_cast<const int16_t*>(f)}); break;
    case Kind::Text: QuoteText(static_cast<const char*>(f), out, size); break;
    // The single character is made into a string so that it gets the same quoting as a text; a
    // blank separator would otherwise be lost on the next read.
    case Kind::Separator: {
      const char c[2] = {*static_cast<const char*>(f), '\0'};
      QuoteText(c, out, size);
      break;
    }
  }
}

void ReadKey(PrefValues& v, const KeyDesc& k) {
  void* f = FieldOf(v, k);
  switch (k.kind) {
    case Kind::U8:
      *static_cast<uint8_t*>(f) = static_cast<uint8_t>(PrefReadInt(k.key, k.defaultInt) & k.readMask);
      break;
    case Kind::U16:
      *static_cast<uint16_t*>(f) = static_cast<uint16_t>(PrefReadInt(k.key, k.defaultInt) & k.readMask);
      break;
    // The number passes through 16 unsigned bits before becoming signed, so -5 becomes 0xFFFB and
    // then -5 again.
    case Kind::I16:
      *static_cast<int16_t*>(f) = static_cast<int16_t>(static_cast<uint16_t>(PrefReadInt(k.key, k.defaultInt)));
      break;
    case Kind::Text: {
      // Room for the quotes around a text of the full length.
      char buf[PREF_DIR_SIZE + 2];
      // The templates shipped with the program replace the table's default for this one key. A
      // directory set in the profile still wins, since this is just the fallback text.
      const bool shipped = k.offset == offsetof(PrefValues, templateDir) && g_shippedTemplates[0] != 0;
      PrefReadString(k.key, shipped ? g_shippedTemplates : k.defaultText, buf, k.size + 2);
      UnquoteText(buf);
      CopyText(static_cast<char*>(f), k.size, buf);
      break;
    }
    case Kind::Separator: {
      // Just fits a quoted separator: two quotes, the character and the terminator. Of a longer
      // value, the first character left after unquoting is used.
      char buf[4];
      PrefReadString(k.key, k.defaultText, buf, sizeof buf);
      UnquoteText(buf);
      *static_cast<char*>(f) = buf[0];
      break;
    }
  }
}

const BitField* FindBits(int id) {
  for (const BitField& b : kBitFields)
    if (b.id == id) return &b;
  return nullptr;
}

unsigned WordValue(const BitField& b) {
  const PrefValues& v = g_pref.values;
  switch (b.word) {
    case Word::Preference: return v.preferenceFlags;
    case Word::Startup: return v.startupFlags;
    case Word::International: return v.internationalFlags;
    case Word::Utilities: return v.utilitiesFlags;
  }
  return 0;
}

// With id 67 and an International word of 0x24, the shift by 4 gives 2 and the mask 3 keeps 2; bit
// 2, which belongs to id 62, falls away.
int GetField(const BitField& b) { return static_cast<int>((WordValue(b) >> b.shift) & ((1u << b.width) - 1)); }

// Stores value into the field, keeping every other bit of its word. The value is cut
// to the field's width so a value too large cannot change the neighbouring settings.
int SetField(const BitField& b, int value) {
  // For id 67 the mask is 0x30. A value of 5 shifts to 0x50, is cut to 0x10 and so is stored as 1,
  // with the bits outside the mask kept.
  unsigned mask = ((1u << b.width) - 1) << b.shift;
  unsigned w = (WordValue(b) & ~mask) | ((static_cast<unsigned>(value) << b.shift) & mask);
  PrefValues& v = g_pref.values;
  switch (b.word) {
    case Word::Preference: v.preferenceFlags = static_cast<uint8_t>(w); break;
    case Word::Startup: v.startupFlags = static_cast<uint8_t>(w); break;
    case Word::International: v.internationalFlags = static_cast<uint16_t>(w); break;
    case Word::Utilities: v.utilitiesFlags = static_cast<uint16_t>(w); break;
  }
  // Reads the field back, so the caller gets the value after cutting, not the one passed in.
  return GetField(b);
}

bool Among(int id, std::initializer_list<int> ids) {
  for (int i : ids)
    if (i == id) return true;
  return false;
}

// The one integer variable of an integer id; null for other ids.
void* IntVariable(int id, bool* isSigned) {
  PrefValues& v = g_pref.values;
  *isSigned = false;
  switch (id) {
    // The icon bar's position and size are signed 16-bit members; the flag tells PrefGetInt and
    // PrefSetInt which type to use behind the untyped pointer.
    case PREF_ICONBAR_X: *isSigned = true; return &v.iconBarX;
    case PREF_ICONBAR_Y: *isSigned = true; return &v.iconBarY;
    case PREF_ICONBAR_HEIGHT: *isSigned = true; return &v.iconBarHeight;
    case PREF_ICONBAR_WIDTH: *isSigned = true; return &v.iconBarWidth;
    case PREF_DICTIONARY: return &v.currentDictionary;
    case PREF_FILE_XLATE_CP: return &v.fileTranslationCP;
    case PREF_CACHED_MASTERS: return &v.cachedMasters;
    default: return nullptr;
  }
}

// Settings that have a byte of their own. The bool accessors try this first and turn to the bit
// fields when it returns null.
uint8_t* ByteVariable(int id) {
  PrefValues& v = g_pref.values;
  switch (id) {
    case PREF_FILE_REPLACE: return &v.fileReplace;
    case PREF_COLOR_LIBRARY: return &v.useColorLibrary;
    case PREF_ENTER_KEY: return &v.enterKeyInDataWindow;
    default: return nullptr;
  }
}

// The text variable of a string id and the number of characters a set may copy
// (0: the id cannot be set).
char* TextVariable(int id, int* settable) {
  PrefValues& v = g_pref.values;
  *settable = 0;
  switch (id) {
    case PREF_FILE_NAME: *settable = 7; return v.fileName;
    case PREF_TEMPLATE_NAME: *settable = 7; return v.templateName;
    case PREF_WORK_DIR: *settable = 254; return v.workingDir;
    case PREF_TEMPLATE_DIR: *settable = 254; return v.templateDir;
    case PREF_BACKUP_DIR: *settable = 254; return v.backupDir;
    case PREF_TEMP_DIR: *settable = 254; return v.temporaryDir;
    // The country name, like the outline master below, leaves settable at 0, so PrefSetString
    // refuses it while PrefGetString can still return it.
    case PREF_COUNTRY: return v.countryName;
    case PREF_AM: *settable = 14; return v.am;
    case PREF_PM: *settable = 14; return v.pm;
    case PREF_CURRENCY: *settable = 14; return v.currencySymbol;
    case PREF_OUTLINE_MASTER: return v.outlineMaster;
    default: return nullptr;
  }
}

char* SeparatorVariable(int id) {
  PrefValues& v = g_pref.values;
  switch (id) {
    case PREF_DATE_SEP: return &v.dateSeparator;
    case PREF_TIME_SEP: return &v.timeSeparator;
    case PREF_THOUSANDS_SEP: return &v.thousandsSeparator;
    case PREF_DECIMAL_SEP: return &v.decimalSeparator;
    case PREF_ARG_SEP: return &v.argumentSeparator;
    default: return nullptr;
  }
}

// Whether a profile value starts with a number (blanks, an optional sign, a digit).
bool StartsWithNumber(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  if (*s == '-' || *s == '+') ++s;
  return *s >= '0' && *s <= '9';
}

}  // namespace

// ---- Profile access -----------------------------------------------------------

int PrefReadInt(const char* key, int defaultValue) {
  char text[32];
  GetPrivateProfileString(PREF_SECTION, key, "", text, sizeof text, PREF_FILE);
  // GetPrivateProfileInt gives 0 for a text that is not a number, so the text is checked first. An
  // icon bar position of "abc" thus yields its default 1 rather than 0.
  if (text[0] == '\0' || !StartsWithNumber(text)) return defaultValue;
  return static_cast<int>(GetPrivateProfileInt(PREF_SECTION, key, defaultValue, PREF_FILE));
}

// An empty stored value is replaced by the default. The result is 1 even then; 0 means there was
// no usable buffer.
int PrefReadString(const char* key, const char* defaultValue, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  GetPrivateProfileString(PREF_SECTION, key, "", buffer, size, PREF_FILE);
  if (buffer[0] == '\0') CopyText(buffer, size, defaultValue);
  return 1;
}

int PrefWriteString(const char* key, const char* text) {
  if (text == nullptr) text = "";
  char stored[256];
  GetPrivateProfileString(PREF_SECTION, key, "", stored, sizeof stored, PREF_FILE);
  // An unchanged value counts as success without a write. The comparison is exact, so a change of
  // case alone is written.
  if (std::strcmp(stored, text) == 0) return 1;
  return WritePrivateProfileString(PREF_SECTION, key, text, PREF_FILE) ? 1 : 0;
}

int PrefReadFontMapping(const char* faceName, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  char key[33];
  // Cuts the face name to 32 characters and turns null into an empty key. Passing null on would
  // make the profile call list the section's key names instead of looking one up.
  CopyText(key, sizeof key, faceName);
  return GetPrivateProfileString(PREF_SECTION_FONTS, key, "", buffer, size, PREF_FILE);
}

int PrefReadDictionary(const char* key, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // A null key would make GetPrivateProfileString return the names of the section's keys, so it is
  // answered here with an empty buffer.
  if (key == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  return GetPrivateProfileString(PREF_SECTION_DICTS, key, "", buffer, size, PREF_FILE);
}

// Reads into a local copy and publishes it when complete. A shipped template directory must be set
// before this call to serve as the fallback.
int PrefRead() {
  PrefValues v = kDefaults;
  for (const KeyDesc& k : kKeys) ReadKey(v, k);
  // The icon bar has five places and five hidden states; any other number puts
  // it where it starts by default.
  if (v.iconBarPos > PREF_ICONBAR_POS_LAST) v.iconBarPos = kDefaults.iconBarPos;
  g_pref.values = v;
  // Taken after the icon bar correction, so a corrected position does not count as a change and
  // the number in the file stays until the user moves the bar.
  g_pref.asRead = v;
  g_pref.read = true;
  return 1;
}

int PrefWrite() {
  int ok = 1;
  for (const KeyDesc& k : kKeys) {
    if (!k.written) continue;
    // The extra bytes leave room for the quotes that FormatKey may add around a directory of full
    // length.
    char now[PREF_DIR_SIZE + 8];
    char then[PREF_DIR_SIZE + 8];
    FormatKey(g_pref.values, k, now, sizeof now);
    FormatKey(g_pref.asRead, k, then, sizeof then);
    // A key that still holds what was read is left alone, so a file with missing or
    // unreadable keys is not rewritten when nothing changed.
    if (std::strcmp(now, then) == 0) continue;
    // A failed key does not stop the loop; the remaining changed keys are still tried.
    if (!PrefWriteString(k.key, now)) ok = 0;
  }
  // The snapshot moves forward only after complete success, so after a failure the next call still
  // sees the changes and tries them again.
  if (ok) g_pref.asRead = g_pref.values;
  return ok;
}

// ---- Accessors by id ------------------------------------------------------------

int PrefGetInt(int id) {
  bool isSigned = false;
  void* p = IntVariable(id, &isSigned);
  if (p == nullptr) return -1;
  return isSigned ? int{*static_cast<int16_t*>(p)} : int{*static_cast<uint16_t*>(p)};
}

// Returns -1 for an id that is not a numeric field here. Single-bit yes/no settings such as 84 to
// 87 are refused, as they belong to PrefGetBool.
int PrefGetBits(int id) {
  if (id == PREF_ICONBAR_POS) return g_pref.values.iconBarPos;
  if (!Among(id, {30, 31, 50, 60, 62, 65, 67, 73, 74, 75, 76, 80, 81, 82, 83})) return -1;
  return GetField(*FindBits(id));
}

int PrefGetBool(int id) {
  if (uint8_t* b = ByteVariable(id)) return *b;
  if (!Among(id, {32, 33, 84, 85, 86, 87})) return -1;
  return GetField(*FindBits(id));
}

// Returns a pointer into the live values, not a copy, so the text changes with a later
// PrefSetString or PrefRead. Unknown ids give null.
const char* PrefGetString(int id) {
  int settable = 0;
  return TextVariable(id, &settable);
}

uint8_t PrefGetSeparator(int id) {
  char* c = SeparatorVariable(id);
  // The cast to unsigned keeps characters above 127 positive, in the range 128 to 255.
  return c != nullptr ? static_cast<uint8_t>(*c) : PREF_NO_SEPARATOR;
}

// Returns 0 whether or not the id was known, so the result says nothing about success. The value
// is cut to 16 bits.
int PrefSetInt(int id, int value) {
  bool isSigned = false;
  void* p = IntVariable(id, &isSigned);
  if (p == nullptr) return 0;
  if (isSigned)
    *static_cast<int16_t*>(p) = static_cast<int16_t>(static_cast<uint16_t>(value));
  else
    *static_cast<uint16_t*>(p) = static_cast<uint16_t>(value);
  return 0;
}

// The result depends on the id: 0 for the icon bar position and unknown ids, the stored value for
// 75 and 76, and 1 for the other fields.
int PrefSetBits(int id, int value) {
  if (id == PREF_ICONBAR_POS) {
    g_pref.values.iconBarPos = static_cast<uint8_t>(value);
    return 0;
  }
  if (Among(id, {30, 31, 50, 60, 62, 65, 67, 73, 74, 80, 81, 82, 83})) {
    SetField(*FindBits(id), value);
    return 1;
  }
  if (Among(id, {75, 76})) return SetField(*FindBits(id), value);
  return 0;
}

int PrefSetBool(int id, int value) {
  // A byte setting keeps the number passed in, cut to 8 bits, so a 2 is read back as 2. The bit
  // settings below are reduced to 0 or 1.
  if (uint8_t* b = ByteVariable(id)) {
    *b = static_cast<uint8_t>(value);
    return 0;
  }
  if (id == PREF_FKEY_BAR) return SetField(*FindBits(id), value != 0 ? 1 : 0);
  if (Among(id, {33, 84, 85, 86, 87})) {
    SetField(*FindBits(id), value != 0 ? 1 : 0);
    return 1;
  }
  return 0;
}

int PrefSetString(int id, const char* text) {
  int settable = 0;
  char* p = TextVariable(id, &settable);
  if (p == nullptr || settable == 0) return 0;
  // The limit counts characters, so one is added for the terminator. A file name of "presentation"
  // is cut to 7 characters, "present".
  CopyText(p, settable + 1, text);
  return 1;
}

int PrefSetSeparator(int id, char character) {
  char* c = SeparatorVariable(id);
  if (c == nullptr) return 0;
  *c = character;
  return 1;
}

const PrefValues& PrefView() { return g_pref.values; }

void PrefSetShippedTemplates(const char* dosPath) {
  CopyText(g_shippedTemplates, PREF_DIR_SIZE, dosPath != nullptr ? dosPath : "");
}

// Puts values and snapshot back to the defaults but keeps the hooks. The shipped template
// directory lies outside this state and also stays.
void PrefResetForTest() {
  UserSetupHooks hooks = g_pref.hooks;
  g_pref = PrefState{};
  g_pref.hooks = hooks;
}

// ---- User setup -------------------------------------------------------------------

void UserSetupSetHooks(const UserSetupHooks* hooks) { g_pref.hooks = hooks != nullptr ? *hooks : UserSetupHooks{}; }
// Refers to the live table, so hooks set later show through a reference obtained earlier.
const UserSetupHooks& UserSetupCurrentHooks() { return g_pref.hooks; }

// Gives a presentation its own record, started from the current preferences. Without a setRecord
// hook nothing is allocated, since the record could not be attached and later freed.
int UserSetupCreate(void* pres) {
  const UserSetupHooks& h = g_pref.hooks;
  if (pres == nullptr || h.setRecord == nullptr) return 0;
  void* heaps = h.heapRecord != nullptr ? h.heapRecord(pres) : pres;
  auto* rec = static_cast<UserSetupRec*>(PresHeapAllocZero(heaps, 0, sizeof(UserSetupRec)));
  if (rec == nullptr) return 0;
  rec->pageBorders = static_cast<int16_t>(PrefGetBits(PREF_PAGE_BORDERS));
  rec->cursorSize = static_cast<int16_t>(PrefGetBits(PREF_CURSOR_SIZE));
  rec->undo = static_cast<int16_t>(PrefGetBits(PREF_UNDO));
  rec->replicate = static_cast<int16_t>(PrefGetBits(PREF_REPLICATE));
  rec->outputColours = static_cast<int16_t>(PrefGetBool(PREF_OUTPUT_COLORS));
  rec->coordinates = static_cast<int16_t>(PrefGetBool(PREF_COORDINATES));
  rec->keepTool = static_cast<int16_t>(PrefGetBool(PREF_KEEP_TOOL));
  // Must come before UserSetupApply, which fetches the record back through getRecord.
  h.setRecord(pres, rec);
  UserSetupApply(pres, 0);
  return 1;
}

void UserSetupFree(void* pres) {
  const UserSetupHooks& h = g_pref.hooks;
  if (pres == nullptr || h.getRecord == nullptr) return;
  UserSetupRec* rec = h.getRecord(pres);
  if (rec == nullptr) return;
  // Detached before it is freed, so the presentation does not keep a pointer to released memory.
  if (h.setRecord != nullptr) h.setRecord(pres, nullptr);
  PresHeapFree(rec);
}

// Pushes the record to the presentation and skips hooks that are null. With redraw 0, as on
// creation, the settings are passed on without rebuilding or repainting views.
void UserSetupApply(void* pres, int redraw) {
  const UserSetupHooks& h = g_pref.hooks;
  if (pres == nullptr || h.getRecord == nullptr) return;
  const UserSetupRec* rec = h.getRecord(pres);
  if (rec == nullptr) return;

  // Page borders: the units-and-grid record counts from 1.
  int mode = rec->pageBorders == 0 ? 1 : rec->pageBorders == 1 ? 2 : 3;
  // Border values 0, 1 and anything else map to modes 1, 2 and 3. The comparison with the current
  // mode avoids rebuilding the master images when nothing changed.
  if (h.borderMode != nullptr && h.setBorderMode != nullptr && h.borderMode(pres) != mode) {
    h.setBorderMode(pres, mode);
    if (redraw && h.rebuildMasterImages != nullptr) h.rebuildMasterImages(pres);
  }

  if (rec->coordinates != 0) {
    if (h.setCoordinatesSwitch != nullptr) h.setCoordinatesSwitch(pres, 1);
  } else {
    if (h.setCoordinatesSwitch != nullptr) h.setCoordinatesSwitch(pres, 0);
    if (h.clearCoordinateReadout != nullptr) h.clearCoordinateReadout(pres);
    if (redraw && h.clearControlLineField2 != nullptr) h.clearControlLineField2();
  }

  // Cursor size 0 means the big crosshair, so the sense is inverted here.
  g_pref.bigCrosshair = rec->cursorSize == 0 ? 1 : 0;
  if (h.setBigCrosshair != nullptr) h.setBigCrosshair(pres, g_pref.bigCrosshair);
  if (h.setCrosshairAttribute != nullptr && h.currentTool != nullptr) {
    int tool = h.currentTool(pres);
    // These tools do not get the crosshair attribute. With cursor size 0 and tool 4, the big
    // crosshair setting is 1 but the attribute is 0.
    bool toolWithoutCrosshair = Among(tool, {0, 1, 2, 4, 13, 16});
    h.setCrosshairAttribute(pres, g_pref.bigCrosshair && !toolWithoutCrosshair ? 1 : 0);
  }

  if (h.setReplicate != nullptr) h.setReplicate(pres, rec->replicate == 1 ? 1 : 0);

  // The record's 1 means undo is disabled; other values enable it.
  if (h.undoEnable != nullptr) h.undoEnable(pres, rec->undo != 1 ? 1 : 0);

  if (h.outputColoursMode != nullptr && h.setOutputColoursMode != nullptr &&
      h.outputColoursMode(pres) != rec->outputColours) {
    h.setOutputColoursMode(pres, rec->outputColours);
    // The sorter is laid out again only if the mode changed and the sorter is showing.
    if (redraw && h.sorterShown != nullptr && h.sorterLayout != nullptr && h.sorterShown(pres)) h.sorterLayout(pres);
  }

  if (redraw && h.invalidatePageView != nullptr) h.invalidatePageView(pres);
}

// Returns 1 after OK and 0 when the dialog was cancelled or could not run. On cancel nothing is
// applied.
int UserSetupDialog(void* pres) {
  const UserSetupHooks& h = g_pref.hooks;
  if (pres == nullptr || h.getRecord == nullptr || h.runUserSetupDialog == nullptr) return 0;
  UserSetupRec* rec = h.getRecord(pres);
  if (rec == nullptr) return 0;
  if (h.runUserSetupDialog(pres, rec) == 0) return 0;
  UserSetupApply(pres, 1);
  // The bar and the frame's layout are the frame's own, so they follow the
  // setting even when no part set hooks for them.
  if (h.updateFunctionKeyBar != nullptr) h.updateFunctionKeyBar();
  else FKeyShow(0);
  if (h.layoutFrame != nullptr) h.layoutFrame();
  else MainWndLayout();
  return 1;
}

// Tests the same conditions that UserSetupDialog needs before it can run, without opening
// anything.
int UserSetupHasDialog(void* pres) {
  const UserSetupHooks& h = g_pref.hooks;
  return pres != nullptr && h.getRecord != nullptr && h.runUserSetupDialog != nullptr && h.getRecord(pres) != nullptr;
}

int UserSetupBigCrosshair() { return g_pref.bigCrosshair; }

BOOL PrereleaseDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  const UserSetupHooks& h = g_pref.hooks;
  switch (message) {
    case WM_INITDIALOG: {
      // Kept in the global state because later WM_COMMAND messages do not carry the presentation.
      // This allows for one such dialog at a time.
      g_pref.prereleasePres = reinterpret_cast<void*>(lParam);
      int16_t* words = h.prereleaseWords != nullptr && g_pref.prereleasePres != nullptr
                           ? h.prereleaseWords(g_pref.prereleasePres)
                           : nullptr;
      for (int i = 0; i < PRERELEASE_WORDS && words != nullptr; ++i) {
        int id = PRERELEASE_FIRST_CONTROL + i;
        // A word without a control in the dialog is skipped here and again on OK, so its value is
        // left as it was.
        if (GetDlgItem(dlg, id) != 0) CheckDlgButton(dlg, id, words[i] != 0 ? BST_CHECKED : BST_UNCHECKED);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        int16_t* words = h.prereleaseWords != nullptr && g_pref.prereleasePres != nullptr
                             ? h.prereleaseWords(g_pref.prereleasePres)
                             : nullptr;
        for (int i = 0; i < PRERELEASE_WORDS && words != nullptr; ++i) {
          int id = PRERELEASE_FIRST_CONTROL + i;
          // Stores the button state, so a word that held 5 and was shown checked becomes 1.
          if (GetDlgItem(dlg, id) != 0) words[i] = static_cast<int16_t>(IsDlgButtonChecked(dlg, id));
        }
        g_pref.prereleasePres = nullptr;
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // Cancel leaves the words untouched, since check box changes are copied back on OK alone.
        g_pref.prereleasePres = nullptr;
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}
