// Text slots of a chart and the walk over its texts.
#include "chart/model/chslot.h"

#include <algorithm>
#include <cstring>

#include "chart/model/chattr.h"

namespace {

// Fixed descriptors in slot order. kinds: bit K for each data range layout K the
// slot exists for. caption: a string number, or -(column + 1) into the table of
// captions by layout.
struct Descriptor {
  // For the part the run moves over, the value is a base one below the first text, since
  // ChTextSlotAddress adds an index that starts at 1. The row {2, 0, -1} over subclasses thus has
  // its first text at subclass 1, item -1.
  int16_t cls, subclass, item, runsOver;
  uint8_t kinds;
  int16_t caption;
};
// Bits 0 to 6, one for each of the seven rows of kCaptions.
constexpr uint8_t kAllKinds = 0x7F;
// Builds the layout mask: Kinds({0, 4, 5}) is 1 + 16 + 32 = 0x31. Layout numbers must stay below 8
// to fit the byte.
constexpr uint8_t Kinds(std::initializer_list<int> ks) {
  uint8_t m = 0;
  for (int k : ks) m = static_cast<uint8_t>(m | (1u << k));
  return m;
}
// The last row stands for every series slot. FixedCount stops before it, and ChTextSlotDescribe
// uses it for the indices after the fixed slots.
constexpr int kSeriesDescriptor = 12;
// Row order matters in three ways: slot indices follow it, ChTextSlotByCode picks rows by number,
// and the negative captions are tied to the columns of kCaptions. Inserting or moving a row
// changes slot numbers, and with them the positions ChGetNextText returns.
constexpr Descriptor kDescriptors[13] = {
    {2, 0, -1, CH_SLOT_SUBCLASSES, kAllKinds, 8260},
    {3, 0, -1, CH_SLOT_SUBCLASSES, kAllKinds, 8261},
    {4, 0, 1, CH_SLOT_SUBCLASSES, kAllKinds, -1},
    {4, 0, 2, CH_SLOT_SUBCLASSES, Kinds({0, 1, 2, 3, 4, 6}), -2},
    {5, 1, 0, CH_SLOT_ITEMS, Kinds({0, 4, 5, 6}), 8270},
    {5, 2, 0, CH_SLOT_ITEMS, Kinds({0, 4, 5, 6}), -3},
    {5, 3, 0, CH_SLOT_ITEMS, Kinds({0, 4, 5}), -4},
    {5, 4, 0, CH_SLOT_ITEMS, Kinds({6}), -5},
    {6, 1, 0, CH_SLOT_ITEMS, Kinds({0, 1, 2, 3, 5, 6}), -6},
    {6, 2, 0, CH_SLOT_ITEMS, Kinds({2}), -7},
    {6, 3, 0, CH_SLOT_ITEMS, Kinds({2}), -8},
    {6, 4, 0, CH_SLOT_ITEMS, Kinds({2}), -9},
    {0, 1, 0, CH_SLOT_ITEMS, kAllKinds, 8201},
};

// Captions by layout for the columns of descriptors 2, 3, 5, 6, 7, 8, 9, 10, 11 (0: none).
constexpr int16_t kCaptions[7][9] = {
    {8262, 8263, 8271, 8272, 0, 8276, 0, 0, 0},
    {8264, 8265, 0, 0, 0, 8277, 0, 0, 0},
    {8264, 8265, 0, 0, 0, 8277, 8278, 8279, 8280},
    {8268, 8269, 0, 0, 0, 8276, 0, 0, 0},
    {8262, 8263, 8271, 8272, 0, 0, 0, 0, 0},
    {8262, 8263, 8273, 8274, 0, 8276, 0, 0, 0},
    {8266, 8267, 8271, 0, 8275, 8276, 0, 0, 0},
};

constexpr int16_t kCaptionX = 8281, kCaptionY = 8282;

// The mask allows 0 to 7, but there are only seven layouts. Exists rejects 7, so such a chart has
// no fixed slots and kCaptions is not read past its end.
int Layout(const ChartRecord* chart) { return ChRangeLayout(chart->typeFlags) & 7; }
bool Exists(const Descriptor& d, int layout) { return layout < 7 && (d.kinds & (1u << layout)) != 0; }

// Counts the fixed rows whose mask includes the layout. Layout 3 has rows 0, 1, 2, 3 and 8, so the
// result is 5.
int FixedCount(int layout) {
  int n = 0;
  for (int i = 0; i < kSeriesDescriptor; ++i) n += Exists(kDescriptors[i], layout);
  return n;
}

bool NumericX(const ChartRecord* chart) { return (chart->typeFlags & CHF_NUMERIC_X) != 0; }

// Holds the one finder shared by all charts. It is null until ChSetLinkFinder installs one.
ChLinkFindFn& Finder() {
  static ChLinkFindFn find = nullptr;
  return find;
}

}  // namespace

int ChTextSlotCount(const ChartRecord* chart) {
  if (chart == nullptr) return 0;
  const int series = ChMaxSeries(chart) * (NumericX(chart) ? 2 : 1);
  return FixedCount(Layout(chart)) + series;
}

// Fixed slots come first, then the series slots. A result of 0 can mean a slot without a caption
// as well as no slot. Callers tell the two apart by `mode`, which is 3 for a described slot and 0
// in the zeroed one.
int ChTextSlotDescribe(const ChartRecord* chart, int index, ChTextSlot* out) {
  if (out) *out = ChTextSlot{};
  if (chart == nullptr || out == nullptr || index < 0 || index >= ChTextSlotCount(chart)) return 0;
  const int layout = Layout(chart);
  const int fixed = FixedCount(layout);
  const Descriptor* d = nullptr;
  int subclass = 0;
  int16_t caption = 0;
  if (index < fixed) {
    int n = 0;
    for (const Descriptor& x : kDescriptors) {
      // Rows missing from this layout do not use up an index. In layout 3, index 4 is therefore
      // row 8, not row 4.
      if (!Exists(x, layout)) continue;
      if (n++ == index) {
        d = &x;
        break;
      }
    }
    if (d == nullptr) return 0;
    subclass = d->subclass;
    // A negative caption -c selects column c - 1. Row 5 has -3, so in layout 5 it reads column 2
    // and gets 8273.
    caption = d->caption >= 0 ? d->caption : kCaptions[layout][-d->caption - 1];
  } else {
    // Series slots; charts with numeric X values alternate an X and a Y slot.
    d = &kDescriptors[kSeriesDescriptor];
    const int k = index - fixed;
    if (NumericX(chart)) {
      // Each pair of slots belongs to one series, X first. For k = 4 the subclass is 31 + 2 = 33,
      // and for k = 5 it is 1 + 2 = 3: the X and Y slots of the third series.
      subclass = (k % 2 == 0 ? 31 : 1) + k / 2;
      caption = k % 2 == 0 ? kCaptionX : kCaptionY;
    } else {
      subclass = 1 + k;
      caption = d->caption;
    }
  }
  out->cls = d->cls;
  out->subclass = static_cast<int16_t>(subclass);
  out->item = d->item;
  out->runsOver = d->runsOver;
  out->limit = static_cast<int16_t>(d->runsOver == CH_SLOT_ITEMS ? ChClassMaxItem(d->cls) : ChClassMaxSubclass(d->cls));
  out->textLength = static_cast<int16_t>(ChClassMaxTextLen(d->cls));
  out->caption = caption > 0 ? caption : -1;
  out->mode = 3;
  return caption > 0 ? caption : 0;
}

// Works from the code alone. The chart is not consulted, so a code can name a slot that the
// chart's own layout does not have.
int ChTextSlotByCode(const ChartRecord* chart, int code, ChTextSlot* out, int* level) {
  (void)chart;
  if (out) *out = ChTextSlot{};
  if (level) *level = 0;
  if (out == nullptr || code < 0 || code > 124) return 0;
  const Descriptor* d = &kDescriptors[kSeriesDescriptor];
  int subclass = 0, item = 0, mode = 3;
  if (code <= 11) {
    d = &kDescriptors[code];
    subclass = d->subclass;
    item = d->item;
  } else if (code <= 37) {
    // Codes 12 to 37 give subclasses 1 to 26, and codes 38 to 63 below give 31 to 56, the same two
    // bases that ChTextSlotDescribe uses for Y and X.
    subclass = 1 + (code - 12);
  } else if (code <= 63) {
    subclass = 31 + (code - 38);
  } else if (code <= 67) {
    // Codes 64 and 65 take row 0 with subclasses 0 and 1; codes 66 and 67 take row 1 with the same
    // two subclasses.
    d = &kDescriptors[code <= 65 ? 0 : 1];
    subclass = code - (code <= 65 ? 64 : 66);
    item = -1;
  } else if (code <= 70) {
    d = &kDescriptors[4 + (code - 68)];
    subclass = d->subclass;
    item = 2;
  } else if (code <= 122) {
    // Codes 71 to 96 and 97 to 122 run over the same subclasses 1 to 26. Just `mode`, 1 or 2,
    // separates the two groups.
    subclass = 1 + (code - (code <= 96 ? 71 : 97));
    item = -1;
    mode = code <= 96 ? 1 : 2;
  } else {
    // Codes 123 and 124 both name subclass 1. They differ from 71 and 97 by keeping item 0 instead
    // of -1.
    subclass = 1;
    mode = code == 123 ? 1 : 2;
  }
  out->cls = d->cls;
  out->subclass = static_cast<int16_t>(subclass);
  out->item = static_cast<int16_t>(item);
  out->runsOver = d->runsOver;
  out->limit = static_cast<int16_t>(d->runsOver == CH_SLOT_ITEMS ? ChClassMaxItem(d->cls) : ChClassMaxSubclass(d->cls));
  out->textLength = static_cast<int16_t>(ChClassMaxTextLen(d->cls));
  out->caption = -1;
  out->mode = static_cast<int16_t>(mode);
  if (level) *level = code <= 63 ? 2 : 1;
  return 1;
}

// Only the part the run moves over changes with the index. Index 3 of slot (5, 2, 0) over items is
// (5, 2, 3); index 3 of slot (2, 0, -1) over subclasses is (2, 3, -1). Either result pointer may
// be null.
void ChTextSlotAddress(const ChTextSlot* slot, int index, int* subclass, int* item) {
  const bool bySubclass = slot->runsOver == CH_SLOT_SUBCLASSES;
  if (subclass) *subclass = slot->subclass + (bySubclass ? index : 0);
  if (item) *item = slot->item + (bySubclass ? 0 : index);
}

namespace {

// The highest index the slot's run holds texts at: the class's subclasses for a run
// over subclasses, the stored items for a run over items.
int LastIndex(ChartRecord* chart, const ChTextSlot& s) {
  if (s.runsOver == CH_SLOT_SUBCLASSES) return s.limit - s.subclass;
  // The stored count is capped by the class limit: 12 stored items with a limit of 10 give 10.
  // With nothing stored the result is 0 for a slot whose item is 0, and the loop in NextText then
  // skips the slot.
  const int stored = std::min<int>(ChItemCount(chart, s.cls, s.subclass), s.limit);
  return stored - s.item;
}

}  // namespace

namespace {

// Must run with the database locked, as ChGetNextText does, because the text is copied from a
// pointer into the chart's data. Indices start at 1, so a found position is not 0, which leaves 0
// free to mean the end.
uint32_t NextText(ChartRecord* chart, uint32_t position, char* buffer, int size, int* kind) {
  const int count = ChTextSlotCount(chart);
  int index = ChTextPositionIndex(position);
  // Only the first slot resumes after the given index. The loop step resets `index`, so later
  // slots start at their first text.
  for (int slot = ChTextPositionSlot(position); slot < count; ++slot, index = 0) {
    ChTextSlot s;
    if (ChTextSlotDescribe(chart, slot, &s) == 0 && s.mode == 0) continue;
    const int last = LastIndex(chart, s);
    for (int i = index + 1; i <= last; ++i) {
      int subclass = 0, item = 0;
      ChTextSlotAddress(&s, i, &subclass, &item);
      const char* text = ChGetText(chart, s.cls, subclass, item);
      if (text == nullptr || text[0] == 0) continue;
      // The caller has ruled out sizes below 1, so size - 1 cannot wrap. The copy leaves out the
      // terminator, which is added below.
      const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
      std::memcpy(buffer, text, n);
      buffer[n] = 0;
      if (kind) *kind = ChLinkFind(chart, &s) != nullptr ? -1 : s.mode;
      return ChTextPosition(slot, i);
    }
  }
  return 0;
}

}  // namespace

// The outputs are cleared before the checks, so a failed call leaves an empty text and kind 0.
// Keeping the walk in NextText means its several returns all pass through the one unlock here.
uint32_t ChGetNextText(ChartRecord* chart, uint32_t position, char* buffer, int size, int* kind) {
  if (buffer && size > 0) buffer[0] = 0;
  if (kind) *kind = 0;
  if (chart == nullptr || buffer == nullptr || size <= 0) return 0;
  ChDbLock(chart->database);
  const uint32_t found = NextText(chart, position, buffer, size, kind);
  ChDbUnlock(chart->database);
  return found;
}

int ChSetTextAt(ChartRecord* chart, int slot, int index, const char* text) {
  ChTextSlot s;
  if (chart == nullptr || text == nullptr) return 0;
  if (ChTextSlotDescribe(chart, slot, &s) == 0 && s.mode == 0) return 0;
  int subclass = 0, item = 0;
  ChTextSlotAddress(&s, index, &subclass, &item);
  // Index 0 is the run's base, not a text. The upper bound is the class limit and not the stored
  // item count that LastIndex uses, so an item beyond those stored still reaches ChSetText.
  if (index < 1 || (s.runsOver == CH_SLOT_SUBCLASSES ? subclass : item) > s.limit) return 0;
  ChDbLock(chart->database);
  const int stored = ChSetText(text, chart, s.cls, subclass, item);
  ChDbUnlock(chart->database);
  return stored;
}

// Replaces the finder installed before; passing null takes it out, and ChLinkFind then returns
// null.
void ChSetLinkFinder(ChLinkFindFn find) { Finder() = find; }

void* ChLinkFind(ChartRecord* chart, const ChTextSlot* slot) {
  return chart != nullptr && slot != nullptr && Finder() != nullptr ? Finder()(chart, slot) : nullptr;
}
