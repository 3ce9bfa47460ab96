// Chart attribute access: the address rules from (class, subclass, item,
// Functype) to a set and element, the accessors, counts and series kinds.
#include "chart/model/chattr.h"

#include <cstring>

#include "app/dbg.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "win/windows.h"

namespace {

constexpr uint32_t kDbgChart = 0x0800;

// One row per class, indexed by class number. The stride is the multiplier that turns an item into
// a row of a flat set (subclass + item * stride), so changing it moves elements that are already
// stored. A maxText of 0 means ChSetText does not shorten the text.
struct ClassRow {
  int stride, maxSubclass, maxItem, maxText;
};
constexpr ClassRow kClasses[10] = {
    {30, 29, 4000, 20}, {3, 4, 24, 48}, {3, 3, 5, 48}, {3, 3, 5, 48}, {4, 26, 2, 32},
    {4, 4, 3, 48},      {4, 4, 4000, 20}, {4, 4, 4000, 0}, {6, 6, 2, 0}, {6, 6, 2, 0},
};

// The classes each Functype may address (bit n for class n).
constexpr uint16_t kAll = 0x3FF;
// Builds a class set at compile time, one bit per class number: Mask({0, 2}) gives 1 + 4 = 5.
constexpr uint16_t Mask(std::initializer_list<int> classes) {
  uint16_t m = 0;
  for (int c : classes) m = static_cast<uint16_t>(m | (1u << c));
  return m;
}
// Indexed by Functype, so the row order must follow the CH_FT_ numbering. ChCheckAccess uses
// CH_FT_FLAG as its upper bound; a Functype added after it needs a new row here as well as a new
// bound there. The two masked kAll rows admit every class except 1.
constexpr uint16_t kFunctypeClasses[11] = {
    Mask({0, 1}),          Mask({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), Mask({0, 2, 3, 4, 8, 9}), Mask({0, 2, 3, 4, 8, 9}),
    Mask({0, 2, 3, 4, 9}), Mask({0}),                            Mask({0, 2, 3, 4, 5, 6, 7}), Mask({0}),
    static_cast<uint16_t>(kAll & ~(1u << 1)), Mask({0, 1, 4, 5, 6, 7, 8, 9}), static_cast<uint16_t>(kAll & ~(1u << 1)),
};

// Base set offset and the item bias of the chart-wide row, by Functype 2-5 and 8.
struct AttrBase {
  // The offset picks the set for a subclass's own attributes. The bias shifts the element inside
  // set offset 89, which the chart-wide attributes share with the options of subclass 0.
  int offset, bias;
};
// The biases 4 and 5 apply to chart-wide line width and line style: with item 0 they land on
// elements 4 and 5 of set offset 89. Colour takes the default row.
AttrBase BaseOf(int functype) {
  switch (functype) {
    case CH_FT_LINE_WIDTH: return {67, 4};
    case CH_FT_LINE_STYLE: return {68, 5};
    case CH_FT_PATTERN: return {62, 0};
    case CH_FT_MARKER: return {69, 0};
    default: return {80, 0};
  }
}

// Needs both the chart bit in the debug flags and a high enough debug level, so a higher level
// argument marks a rarer message.
bool Logging(int level) { return (Dbg().debugFlags & kDbgChart) && Dbg().debugLevel >= level; }

// The range matches the ten rows of kClasses and the ten bits of kAll; a new class has to extend
// all three.
bool ValidClass(int cls) { return cls >= 0 && cls <= 9; }

// The row rule shared by texts and attributes: (set offset, element).
void RowRule(int cls, int subclass, int item, int* offset, int* element) {
  if (item == -1) {
    *element = subclass > 0 ? subclass : 0;
    *offset = 0;
  } else if (cls == CH_CLASS_LEGEND && subclass > 0 && item > 0) {
    *offset = item;
    *element = subclass;
  } else {
    *offset = subclass;
    *element = item;
  }
}

// A null chart becomes a null database, which is handed on to the database calls.
ChartDatabase* Db(ChartRecord* chart) { return chart ? chart->database : nullptr; }

// The results are dropped on purpose of the call: the checks serve the debug log, and a failed one
// does not stop the access that follows.
void Validate(const ChartRecord* chart, int cls, int subclass, int item, int functype) {
  ChCheckAccess(cls, functype);
  ChCheckSubclass(cls, subclass);
  ChCheckItem(cls, item);
}

// Shared tail of the integer getters. The caller has already turned class, subclass and item into
// an address; the check here only logs a mismatch before the read goes ahead.
int GetAttrInt(ChartRecord* chart, ChAddress a) {
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_INT, 0);
  return ChDbGetInt(Db(chart), a.set, a.element);
}

// Shared tail of the integer setters. It stores at the computed address but reports the change
// with the caller's class, subclass and item, because the address alone no longer tells which
// attribute was meant. A failed store returns 0 and notes no change.
int PutAttrInt(ChartRecord* chart, ChAddress a, int value, int cls, int subclass, int item, int functype) {
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_INT, value);
  if (!ChDbPutInt(Db(chart), a.set, a.element, value)) return 0;
  ChNoteChange(chart, cls, subclass, item, functype);
  return 1;
}

// The set that holds the items of (class, subclass) for the counts and refills.
uint16_t ItemSet(ChartRecord* chart, int cls, int subclass, int item) {
  // The legend's sets are numbered by line, so the item chooses the set and the subclass is
  // ignored.
  if (cls == CH_CLASS_LEGEND) return ChSetId(4, item);
  // Scale subclass 4 has its items in the first legend line, the same redirection that
  // ChTextAddress makes for reads.
  if (cls == CH_CLASS_SCALE && subclass == 4) return ChSetId(4, 1);
  // In a table chart a series of kind 6 is counted by its text set, at 97 + subclass, instead of
  // its value set. The family test comes first, so the chart must not be null when the class is
  // the series class.
  if (cls == CH_CLASS_SERIES && ChFamily(chart) == CH_FAMILY_TABLE && ChSeriesKind(chart, subclass) == 6)
    return ChSetId(0, 97 + subclass);
  return ChSetId(cls, subclass);
}

}  // namespace

// ---- Address rules ---------------------------------------------------------------

ChAddress ChValueAddress(int cls, int subclass, int item) { return {ChSetId(cls, subclass), item}; }

ChAddress ChTextAddress(const ChartRecord* chart, int cls, int subclass, int item, int forGet) {
  if (forGet && cls == CH_CLASS_SCALE && subclass == 4) {
    cls = CH_CLASS_LEGEND;
    subclass = item;
    item = 1;
  }
  int offset, element;
  RowRule(cls, subclass, item, &offset, &element);
  if (cls == CH_CLASS_SERIES || cls == CH_CLASS_SCALE)
    offset += 97;
  else if (chart && ChFamily(chart) == CH_FAMILY_HLCO && cls == CH_CLASS_LEGEND && subclass < 5)
    offset += 1;
  return {ChSetId(cls, offset), element};
}

// Works in three steps: grid and frame addresses are first folded into a single row number,
// RowRule then splits the result into offset and element, and finally the Functype's base or the
// chart-wide set is applied. The folding has to come first because it sets the item to -1, which
// makes RowRule use the row number as the element.
ChAddress ChAttrAddress(int functype, int cls, int subclass, int item, int variant) {
  if (cls == CH_CLASS_GRID && (subclass <= 0 || item < 0) && Logging(2))
    DbgPrint("class %d subclass %d item %d\r\n", cls, subclass, item);
  int s = subclass, i = item;
  // The frame's colours are rows of two variants from element 0 of 9:80; the
  // floor (subclass 1) lands on row 0 there and is not the class-wide set, whose
  // elements 1 and 2 are the frame kind and the depth order.
  bool classWide = false;
  // Items 0 and 1 of a grid take neighbouring rows: grid 1 gives rows 1 and 2, grid 2 gives rows 3
  // and 4.
  if (cls == CH_CLASS_GRID && s > 0 && i >= 0) {
    s = s * 2 + i - 1;
    i = -1;
  } else if (cls == CH_CLASS_FRAME && functype == CH_FT_COLOR && s > 0) {
    // Two elements per frame part: subclass 3 gives row 4, and variant 1 then brings it to element
    // 5.
    s = 2 * (s - 1);
    i = -1;
  } else {
    // Decided from the subclass before RowRule runs, since a row number of 0 from the frame branch
    // must not count as chart-wide.
    classWide = s == 0;
  }
  int offset, element;
  RowRule(cls, s, i, &offset, &element);
  const AttrBase base = BaseOf(functype);
  // Chart-wide line width for item 2 goes to element 2 + 4 = 6 of offset 89. The same item of
  // series 3 goes to offset 3 + 67 = 70, element 2.
  if (classWide) {
    element += base.bias;
    offset = 89;
  } else {
    offset += base.offset;
  }
  // Other Functypes ignore the variant. For colours outside the series class the text variant
  // falls back to variant 0, so both names reach one element.
  if (functype == CH_FT_COLOR || functype == CH_FT_PATTERN) {
    if (functype == CH_FT_COLOR && variant == CH_VAR_TEXT && cls != CH_CLASS_SERIES) variant = 0;
    element += variant;
  }
  return {ChSetId(cls, offset), element};
}

// Flags of a class share one set. With stride 30, item 2 of series 5 is element 5 + 2 * 30 = 65.
// Subclass 0 uses the item directly, so subclass 0 item 7 and subclass 7 item 0 are the same
// element.
ChAddress ChFlagAddress(int cls, int subclass, int item) {
  return {ChSetId(cls, 88), subclass == 0 ? item : subclass + item * ChClassStride(cls)};
}

// Chart-wide options lie at offset 89, the others at 90 in rows of one stride. Item 1 of the axis
// titles is the exception: with subclass 0 it is stored at 90 as if the subclass were 1.
ChAddress ChOptionAddress(int cls, int subclass, int item) {
  if (subclass != 0 || (cls == CH_CLASS_AXIS_TITLE && item == 1))
    return {ChSetId(cls, 90), (subclass != 0 ? subclass : 1) + item * ChClassStride(cls)};
  return {ChSetId(cls, 89), item};
}

// Subclass 0 is treated as subclass 1, so the two share their text attributes.
ChAddress ChTextAttrAddress(int cls, int subclass, int item) {
  return {ChSetId(cls, 71), (subclass != 0 ? subclass : 1) + item * ChClassStride(cls)};
}

// ---- Class table ------------------------------------------------------------------------

int ChClassMaxSubclass(int cls) { return ValidClass(cls) ? kClasses[cls].maxSubclass : 0; }
int ChClassMaxItem(int cls) { return ValidClass(cls) ? kClasses[cls].maxItem : 0; }
int ChClassMaxTextLen(int cls) { return ValidClass(cls) ? kClasses[cls].maxText : 0; }
// An invalid class gives 0, as do the other limits, so address arithmetic with it collapses every
// item onto row 0 rather than reading outside the table.
int ChClassStride(int cls) { return ValidClass(cls) ? kClasses[cls].stride : 0; }

// ---- Validation ------------------------------------------------------------------------------

int ChCheckAccess(int cls, int functype) {
  if (!ValidClass(cls)) {
    if (Logging(2)) DbgPrint("invalid class value %u\r\n", static_cast<unsigned>(cls));
    return 0;
  }
  // The range tests must precede the lookup, as they keep the index inside the table; the class
  // was checked above, so the shift stays within ten bits.
  if (functype < 0 || functype > CH_FT_FLAG || !(kFunctypeClasses[functype] & (1u << cls))) {
    if (Logging(2)) DbgPrint("invalid call using class %u from Functype %d\r\n", static_cast<unsigned>(cls), functype);
    return 0;
  }
  return 1;
}

int ChCheckSubclass(int cls, int subclass) {
  if (subclass < 0 || subclass > 254) {
    if (Logging(2)) DbgPrint("invalid subclass value %u\r\n", static_cast<unsigned>(subclass));
    return 0;
  }
  // The series class has a second range, 31 to 61, above its table limit of 29; subclass 30 is
  // refused.
  if (subclass > ChClassMaxSubclass(cls) && !(cls == CH_CLASS_SERIES && subclass >= 31 && subclass <= 61)) {
    if (Logging(2))
      DbgPrint("wrong subclass value %u for class %u\r\n", static_cast<unsigned>(subclass), static_cast<unsigned>(cls));
    return 0;
  }
  return 1;
}

// Item -1 is valid and stands for the whole subclass. The fixed bound makes 3999 the highest item
// even where the class table says 4000.
int ChCheckItem(int cls, int item) {
  if (item < -1 || item > 3999 || item > ChClassMaxItem(cls)) {
    if (Logging(2))
      DbgPrint("invalid item value %u for class %u\r\n", static_cast<unsigned>(item), static_cast<unsigned>(cls));
    return 0;
  }
  return 1;
}

// Returns 0 when the access fits, -1 for a missing set, -2 for a type mismatch, -3 for an element
// past the length and -4 for a value out of range. The accessors in this module ignore the code,
// so it matters for the log alone. Getters pass 0 as the value, which satisfies the range test.
int ChCheckSet(const ChartRecord* chart, uint16_t set, int item, int access, int value) {
  const ChartSet* s = ChDbFindSet(chart ? chart->database : nullptr, set);
  // A set id carries the class in its high byte and the offset in its low byte.
  const int cls = set >> 8, offset = set & 0xFF;
  if (s == nullptr || s->type == CHDB_CELL) {
    if (Logging(2)) DbgPrint("set %d from class %0x does not exist- offset %d\r\n", static_cast<int>(set), cls, offset);
    return -1;
  }
  // Integer access relies on the integer set types being numbered without a gap from CHDB_BIT to
  // CHDB_INT; a type inserted between them would be accepted as an integer.
  const bool fits = access == CH_ACCESS_DOUBLE   ? s->type == CHDB_DOUBLE
                    : access == CH_ACCESS_STRING ? s->type == CHDB_STRING
                                                 : s->type >= CHDB_BIT && s->type <= CHDB_INT;
  if (!fits) {
    if (Logging(2)) DbgPrint("data type mismatch between source %d and settype %d\r\n", access, static_cast<int>(s->type));
    return -2;
  }
  if (access == CH_ACCESS_INT) {
    if (item > s->length) {
      if (Logging(2))
        DbgPrint("requested elem %d > than length %d on set %d, class %0x offset %d\r\n", item,
                 static_cast<int>(s->length), static_cast<int>(set), cls, offset);
      return -3;
    }
    if ((s->type == CHDB_BIT && value != 0 && value != 1) || (s->type == CHDB_BYTE && (value < 0 || value > 256))) {
      if (Logging(2)) DbgPrint("int value %d out of range for settype %d\r\n", value, static_cast<int>(s->type));
      return -4;
    }
  }
  return 0;
}

// ---- Values and texts ---------------------------------------------------------------------------

double* ChGetValue(ChartRecord* chart, int cls, int subclass, int item, double* out) {
  Validate(chart, cls, subclass, item, CH_FT_VALUE);
  const ChAddress a = ChValueAddress(cls, subclass, item);
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_DOUBLE, 0);
  return ChDbGetDouble(Db(chart), a.set, a.element, out);
}

int ChSetValue(ChartRecord* chart, int cls, int subclass, int item, double value) {
  Validate(chart, cls, subclass, item, CH_FT_VALUE);
  const ChAddress a = ChValueAddress(cls, subclass, item);
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_DOUBLE, 0);
  // A failed store returns before the change is noted or the series is shown.
  if (!ChDbPutDouble(Db(chart), a.set, a.element, value)) return 0;
  ChNoteChange(chart, cls, subclass, item, CH_FT_VALUE);
  // A value makes its series shown. The X values (subclasses 31-56) have no shown
  // flag of their own: the elements of those numbers are chart-wide flags (31 is
  // the 3D effect, 32 the stack connectors), which an X value must not switch on.
  if (cls == CH_CLASS_SERIES && subclass >= 1 && subclass <= CH_MAX_SERIES) ChSetFlag(chart, 0, subclass, 0, 1);
  return 1;
}

// The callers here treat a null result as "no text": ChCopyText turns it into an empty string and
// ChLegendLineCount into a missing line.
const char* ChGetText(ChartRecord* chart, int cls, int subclass, int item) {
  Validate(chart, cls, subclass, item, CH_FT_TEXT);
  const ChAddress a = ChTextAddress(chart, cls, subclass, item, 1);
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_STRING, 0);
  return ChDbGetString(Db(chart), a.set, a.element);
}

char* ChCopyText(ChartRecord* chart, int cls, int subclass, int item, char* buffer, int size) {
  // With no room even for the terminator, the buffer is left untouched.
  if (size <= 0) return buffer;
  const char* s = ChGetText(chart, cls, subclass, item);
  if (s)
    StrCopyN(buffer, s, size - 1);
  else
    buffer[0] = 0;
  return buffer;
}

// Stores a text after cutting it to the class limit. A null text skips the cut and is passed on to
// the database as it is.
int ChSetText(const char* text, ChartRecord* chart, int cls, int subclass, int item) {
  Validate(chart, cls, subclass, item, CH_FT_TEXT);
  const ChAddress a = ChTextAddress(chart, cls, subclass, item, 0);
  ChCheckSet(chart, a.set, a.element, CH_ACCESS_STRING, 0);
  char cut[256];
  const int limit = ChClassMaxTextLen(cls);
  // The longest limit in the class table is 48, well within the buffer. The buffer is declared
  // outside this block because text may point at it until the store below.
  if (text && limit > 0 && static_cast<int>(std::strlen(text)) > limit) {
    if (Logging(2)) DbgPrint("truncating string from %d to %d\r\n", static_cast<int>(std::strlen(text)), limit);
    StrCopyN(cut, text, limit);
    text = cut;
  }
  if (!ChDbPutString(Db(chart), a.set, a.element, text)) return 0;
  ChNoteChange(chart, cls, subclass, item, CH_FT_TEXT);
  return 1;
}

// ---- Drawing attributes ----------------------------------------------------------------------------

#define CH_ATTR_PAIR(Name, Functype)                                                       \
  int ChGet##Name(ChartRecord* chart, int cls, int subclass, int item) {                   \
    Validate(chart, cls, subclass, item, Functype);                                        \
    return GetAttrInt(chart, ChAttrAddress(Functype, cls, subclass, item, 0));             \
  }                                                                                        \
  int ChSet##Name(ChartRecord* chart, int cls, int subclass, int item, int value) {        \
    Validate(chart, cls, subclass, item, Functype);                                        \
    return PutAttrInt(chart, ChAttrAddress(Functype, cls, subclass, item, 0), value, cls, subclass, item, Functype); \
  }
// Each use defines a getter and a setter. Variant 0 is passed because ChAttrAddress applies
// variants to colour and pattern alone.
CH_ATTR_PAIR(LineWidth, CH_FT_LINE_WIDTH)
CH_ATTR_PAIR(LineStyle, CH_FT_LINE_STYLE)
CH_ATTR_PAIR(Marker, CH_FT_MARKER)
#undef CH_ATTR_PAIR

int ChGetColor(ChartRecord* chart, int cls, int subclass, int item, int variant) {
  Validate(chart, cls, subclass, item, CH_FT_COLOR);
  return GetAttrInt(chart, ChAttrAddress(CH_FT_COLOR, cls, subclass, item, variant));
}
// The variant chooses the element but is not part of the change note, which names class, subclass,
// item and Functype.
int ChSetColor(ChartRecord* chart, int cls, int subclass, int item, int variant, int value) {
  Validate(chart, cls, subclass, item, CH_FT_COLOR);
  return PutAttrInt(chart, ChAttrAddress(CH_FT_COLOR, cls, subclass, item, variant), value, cls, subclass, item,
                    CH_FT_COLOR);
}
int ChGetPattern(ChartRecord* chart, int cls, int subclass, int item, int variant) {
  Validate(chart, cls, subclass, item, CH_FT_PATTERN);
  return GetAttrInt(chart, ChAttrAddress(CH_FT_PATTERN, cls, subclass, item, variant));
}
int ChSetPattern(ChartRecord* chart, int cls, int subclass, int item, int variant, int value) {
  Validate(chart, cls, subclass, item, CH_FT_PATTERN);
  return PutAttrInt(chart, ChAttrAddress(CH_FT_PATTERN, cls, subclass, item, variant), value, cls, subclass, item,
                    CH_FT_PATTERN);
}

int ChGetFlag(ChartRecord* chart, int cls, int subclass, int item) {
  Validate(chart, cls, subclass, item, CH_FT_FLAG);
  return GetAttrInt(chart, ChFlagAddress(cls, subclass, item));
}
int ChSetFlag(ChartRecord* chart, int cls, int subclass, int item, int value) {
  Validate(chart, cls, subclass, item, CH_FT_FLAG);
  return PutAttrInt(chart, ChFlagAddress(cls, subclass, item), value, cls, subclass, item, CH_FT_FLAG);
}
int ChGetOption(ChartRecord* chart, int cls, int subclass, int item) {
  Validate(chart, cls, subclass, item, CH_FT_OPTION);
  return GetAttrInt(chart, ChOptionAddress(cls, subclass, item));
}
int ChSetOption(ChartRecord* chart, int cls, int subclass, int item, int value) {
  Validate(chart, cls, subclass, item, CH_FT_OPTION);
  return PutAttrInt(chart, ChOptionAddress(cls, subclass, item), value, cls, subclass, item, CH_FT_OPTION);
}
int ChGetTextAttr(ChartRecord* chart, int cls, int subclass, int item) {
  Validate(chart, cls, subclass, item, CH_FT_TEXT_ATTR);
  return GetAttrInt(chart, ChTextAttrAddress(cls, subclass, item));
}
int ChSetTextAttr(ChartRecord* chart, int cls, int subclass, int item, int value) {
  Validate(chart, cls, subclass, item, CH_FT_TEXT_ATTR);
  return PutAttrInt(chart, ChTextAttrAddress(cls, subclass, item), value, cls, subclass, item, CH_FT_TEXT_ATTR);
}

// The flags of all pies are in set 0:70; the class is merely checked. Each pie takes 16 elements
// after the base given by kind, so pie 2, slice 3, kind 0 is element 19. Pies count from 1. Four
// pies span 64 elements, so kinds less than 64 apart would overlap.
int ChGetSliceFlag(ChartRecord* chart, int cls, int pie, int slice, int kind) {
  ChCheckAccess(cls, CH_FT_SLICE);
  return GetAttrInt(chart, {ChSetId(0, 70), kind + 16 * (pie - 1) + slice});
}
int ChSetSliceFlag(ChartRecord* chart, int cls, int pie, int slice, int kind, int value) {
  ChCheckAccess(cls, CH_FT_SLICE);
  return PutAttrInt(chart, {ChSetId(0, 70), kind + 16 * (pie - 1) + slice}, value, cls, pie, slice, CH_FT_SLICE);
}

// The five chart-wide text sizes are elements 0 to 4 of set 0:255. A bad index returns 0, a value
// ChSetTextSize refuses to store.
int ChGetTextSize(ChartRecord* chart, int index) {
  if (index < 0 || index > 4) {
    if (Logging(3)) DbgPrint("Invalid text size index %d\r\n", index);
    return 0;
  }
  return ChDbGetInt(Db(chart), ChSetId(0, 255), index);
}

int ChSetTextSize(ChartRecord* chart, int index, int size) {
  if (index < 0 || index > 4) {
    if (Logging(3)) DbgPrint("Invalid text size index %d\r\n", index);
    return 0;
  }
  if (size <= 0) {
    if (Logging(3)) DbgPrint("Invalid text size %d\r\n", size);
    return 0;
  }
  if (!ChDbPutInt(Db(chart), ChSetId(0, 255), index, size)) return 0;
  // Noted as a text attribute of class 0, with the size index in place of the item.
  ChNoteChange(chart, 0, 0, index, CH_FT_TEXT_ATTR);
  return 1;
}

// ---- Counts -------------------------------------------------------------------------------------------

int ChMaxSeries(const ChartRecord* chart) {
  // A single pie has one series, and a chart of several pies has up to four, one per pie.
  if (ChFamily(chart) == CH_FAMILY_PIE) return chart->type == CH_TYPE_SINGLE_PIE ? 1 : 4;
  return CH_MAX_SERIES;
}

// The pie limit equals the 16 elements per pie in the slice flag layout, so raising it means
// changing that layout too.
int ChMaxPoints(const ChartRecord* chart) { return ChFamily(chart) == CH_FAMILY_PIE ? 16 : CH_MAX_POINTS; }

int ChLegendLineCount(ChartRecord* chart, int series) {
  if (ChGetText(chart, CH_CLASS_LEGEND, series, 2)) return 2;
  if (ChGetText(chart, CH_CLASS_LEGEND, series, 1)) return 1;
  return 0;
}

// Element 0 is not counted: a set of length 13 has 12 items, and length 0 or 1 has none. The
// result is capped at the chart type's point limit, so 40 stored pie items count as 16.
int ChItemCount(ChartRecord* chart, int cls, int subclass) {
  if (cls == CH_CLASS_LEGEND) return ChLegendLineCount(chart, subclass);
  const int length = ChDbSetLength(Db(chart), ItemSet(chart, cls, subclass, 0));
  if (length <= 1) return 0;
  const int max = ChMaxPoints(chart);
  return length - 1 < max ? length - 1 : max;
}

// Gives the number of the highest used series, not how many are used: with series 1 and 4 filled
// the result is 4. Callers looping up to it must expect gaps. A single pie reports 1 even without
// data.
int ChCountSeries(ChartRecord* chart) {
  if (chart->type == CH_TYPE_SINGLE_PIE) return 1;
  for (int n = ChMaxSeries(chart); n > 0; --n) {
    // A series counts when it is shown and has items; in types with a legend, a legend text alone
    // is enough, even for a hidden series.
    if (ChGetFlag(chart, 0, n, 0) && ChItemCount(chart, 0, n) > 0) return n;
    if ((chart->typeFlags & CHF_LEGEND) && ChLegendLineCount(chart, n) > 0) return n;
  }
  return 0;
}

// The argument is the last series to examine, not the one to count. The result is the largest item
// count among the shown series up to it and, when shown, the axis labels: series of 5 and 8 items
// with 10 labels give 10.
int ChCountPoints(ChartRecord* chart, int series) {
  int most = 0;
  for (int s = 1; s <= series; ++s) {
    if (!ChGetFlag(chart, 0, s, 0)) continue;
    const int n = ChItemCount(chart, 0, s);
    if (n > most) most = n;
  }
  if (ChGetFlag(chart, CH_CLASS_AXIS_LABEL, 1, 0)) {
    const int n = ChItemCount(chart, CH_CLASS_AXIS_LABEL, 1);
    if (n > most) most = n;
  }
  return most;
}

// ---- Series kinds ---------------------------------------------------------------------------------------

int ChHlcoSeriesKind(int series) {
  if (series <= 0) return 0;
  if (series <= 4) return 4;
  if (series == 5) return 1;
  if (series == 28) return 20;
  return 2;
}

// Bar-line and table charts keep the kind as a series option, in item 0 and item 1 respectively.
// In the remaining families except high-low, every series has the family number as its kind.
int ChSeriesKind(ChartRecord* chart, int series) {
  switch (ChFamily(chart)) {
    case CH_FAMILY_BAR_LINE: return ChGetOption(chart, 0, series, 0);
    case CH_FAMILY_TABLE: return ChGetOption(chart, 0, series, 1);
    case CH_FAMILY_HLCO: return ChHlcoSeriesKind(series);
    default: return ChFamily(chart);
  }
}

// Stores the kind where ChSeriesKind will read it. In other families nothing is stored, as their
// kinds are derived, and a failed store is not reported.
void SetSeriesType(ChartRecord* chart, int series, int kind) {
  if (Logging(1)) DbgPrint("SetSeriesType putting type %d\r\n", kind);
  if (ChFamily(chart) == CH_FAMILY_BAR_LINE)
    ChSetOption(chart, 0, series, 0, kind);
  else if (ChFamily(chart) == CH_FAMILY_TABLE)
    ChSetOption(chart, 0, series, 1, kind);
}

// Drops the old items by resizing to 0, then leaves a length of 1, which ChItemCount reads as no
// items. The second resize is not tried if the first fails, and no change is noted.
int ChEnsureSet(ChartRecord* chart, int cls, int subclass, int item) {
  const uint16_t id = ItemSet(chart, cls, subclass, item);
  return ChDbResizeSet(Db(chart), id, 0) && ChDbResizeSet(Db(chart), id, 1);
}

int ChSetHlcoLegends(ChartRecord* chart) {
  for (int k = 0; k < 4; ++k) {
    char text[33] = "";
    // The handle is tested first because LoadString with a null module would search the program's
    // own resources instead.
    if (App().resources == 0 || LoadString(App().resources, static_cast<UINT>(8284 + k), text, sizeof text) <= 0)
      return 0;
    if (!ChDbPutString(Db(chart), ChSetId(4, 3), k + 1, text)) return 0;
  }
  return 1;
}
