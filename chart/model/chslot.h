// Text slots of a chart: the list of everything a user can type into a chart of a
// given data range layout (headings, notes, legend lines, axis titles, labels and
// the series), each slot one attribute run addressed by (class, subclass, item),
// and the walk over the non-empty texts of those slots that the spelling check uses.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"

// What a slot's successive texts are.
inline constexpr int16_t CH_SLOT_SUBCLASSES = 2;  // texts at subclass + 1, + 2, ...
inline constexpr int16_t CH_SLOT_ITEMS = 3;       // texts at item + 1, + 2, ...

struct ChTextSlot {
  int16_t cls;
  int16_t subclass;    // the first subclass of the run
  int16_t item;        // -1: the element's own text
  int16_t runsOver;    // CH_SLOT_SUBCLASSES or CH_SLOT_ITEMS
  int16_t limit;       // highest item or subclass of the run
  int16_t textLength;  // longest text the class keeps
  int16_t caption;     // caption string number, -1 when none
  int16_t mode;        // 3 for described slots
};

// Number of slots of the chart: its layout's fixed slots and one slot per possible
// series (two, X and Y, for charts with numeric X values); 0 for no chart.
int ChTextSlotCount(const ChartRecord* chart);
// Fills the slot of that index; the caption string number, 0 when it has none or
// there is no such slot (the slot is then zeroed).
int ChTextSlotDescribe(const ChartRecord* chart, int index, ChTextSlot* out);
// Fills the slot a range code names (the codes data files and links use: 0-11 the
// fixed descriptors, 12-37 series data, 38-63 series X values, 64-67 headings and
// notes, 68-70 axis titles, 71-124 series elements); level: 2 for codes 0-63, 1 for
// the others. 1 when the code names a slot, else 0 with the slot zeroed.
int ChTextSlotByCode(const ChartRecord* chart, int code, ChTextSlot* out, int* level);
// The (class, subclass, item) of the slot's index-th text.
void ChTextSlotAddress(const ChTextSlot* slot, int index, int* subclass, int* item);

// A chart text's position: the slot in the high word, the index in the low word.
inline constexpr uint32_t ChTextPosition(int slot, int index) {
  return static_cast<uint32_t>((slot & 0xFFFF) << 16 | (index & 0xFFFF));
}
inline constexpr int ChTextPositionSlot(uint32_t position) { return static_cast<int>(position >> 16); }
inline constexpr int ChTextPositionIndex(uint32_t position) { return static_cast<int>(position & 0xFFFF); }

// The next non-empty text after the position (0 to start): its position, with the
// text copied into the buffer (cut to size - 1 characters), or 0 when there is none.
// kind: -1 when the slot's range is linked to a data source, else the slot's mode.
uint32_t ChGetNextText(ChartRecord* chart, uint32_t position, char* buffer, int size, int* kind);
// Stores a text at a position ChGetNextText gave (cut to the class's longest text);
// 1 when stored.
int ChSetTextAt(ChartRecord* chart, int slot, int index, const char* text);

// The data link that feeds a slot of the chart, or null. Data links install their
// finder here; without one no slot is linked.
using ChLinkFindFn = void* (*)(ChartRecord* chart, const ChTextSlot* slot);
void ChSetLinkFinder(ChLinkFindFn find);
void* ChLinkFind(ChartRecord* chart, const ChTextSlot* slot);
