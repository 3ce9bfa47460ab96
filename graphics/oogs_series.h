// Chart series rows: a row of bars (type 18), of ticks (type 19) or of text labels
// (type 20) held as one object with the row's common geometry and small per-element
// arrays. The chart drawing code builds them; they are never saved.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

// Row flags shared by the three kinds.
inline constexpr uint16_t SERIES_AXIS_Y = 0x0001;
inline constexpr uint16_t BAR_BASES_PER_ELEMENT = 0x0002;
inline constexpr uint16_t BAR_SLANT_FAR_END = 0x0004;
inline constexpr uint16_t LABEL_CROSS_PER_ELEMENT = 0x0002;

struct BarSeriesDesc {
  uint16_t flags;
  uint16_t count;
  int16_t start, end;
  int16_t thickness;
  const int16_t* lengths;  // count entries; 0 = no bar
  const int16_t* bases;    // count entries with BAR_BASES_PER_ELEMENT, else one
  int16_t offset;          // 3D slant, 0 for plain bars
};

struct BarSeriesData {
  AttrBlock style;
  uint16_t flags;
  uint16_t count;
  int16_t start, end;
  int16_t thickness;
  int16_t* lengths;
  int16_t* bases;
  int16_t offset;
  uint16_t* points;  // elements showing marks: count, then indexes
};

struct TickStyle {
  uint16_t base;
  LineAttr line;
  uint8_t marker;     // symbol, 0 none
  uint8_t tickFlags;  // bit 0 markers drawn; bits 1-2 direction: 0 x, 2 y, 1 (+,+), 3 (-,-)
};

struct TickSeriesDesc {
  uint16_t flags;
  uint16_t startsPerElement;
  uint16_t lengthsPerElement;
  uint16_t count;
  int16_t start, end;
  const int16_t* starts;   // cross-axis starts
  const int16_t* lengths;
  const int16_t* gaps;     // count - 1, or null for even spacing
  int16_t crossStep;
};

struct TickSeriesData {
  TickStyle style;
  uint16_t flags;
  uint16_t startsPerElement;
  uint16_t lengthsPerElement;
  uint16_t count;
  int16_t start, end;
  int16_t* starts;
  int16_t* lengths;
  int16_t* gaps;
  int16_t crossStep;
  uint16_t* points;
};

struct LabelStyle {
  uint16_t base;
  uint16_t color;    // palette index
  const char* face;  // an atom's text: it outlives the row
  uint8_t styleFlags;
};

struct LabelSeriesDesc {
  uint16_t flags;
  uint16_t count;
  int16_t start, end;
  const int16_t* cross;  // count entries with LABEL_CROSS_PER_ELEMENT, else one (null: 0)
  uint16_t capacity;     // bytes of the string buffer
  const int16_t* sizes;  // label widths
  int16_t height;        // label height and font size
  const int16_t* gaps;
  int16_t angle;         // tenths of a degree
  uint8_t alignment;     // bit 3 left, 2 right, both centre; bit 1 bottom, 0 top, both middle
};

struct LabelSeriesData {
  LabelStyle style;
  uint16_t flags;
  uint16_t count;
  int16_t start, end;
  int16_t* cross;
  uint16_t capacity;
  int16_t* sizes;
  int16_t height;
  int16_t* gaps;
  int16_t angle;
  uint8_t alignment;
  uint16_t* offsets;
  char* buffer;
  uint16_t strings;
  uint16_t* points;
};

// OBJ_GETPOINTS / OBJ_SETPOINTS selectors of label rows.
enum : uint16_t {
  LS_ANGLE = 15, LS_CROSS = 18, LS_SIZES = 19, LS_BUFFER = 20, LS_GAPS = 21, LS_START = 22, LS_END = 23,
  LS_HEIGHT = 24, LS_ALIGNMENT = 26,
};

OogsLong SeriesClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);

OogsObject* BarSeriesCreate(OogsContext* context, const BarSeriesDesc* desc, const AttrBlock* style);
OogsObject* TickSeriesCreate(OogsContext* context, const TickSeriesDesc* desc, const TickStyle* style);
OogsObject* LabelSeriesCreate(OogsContext* context, const LabelSeriesDesc* desc, const LabelStyle* style);
// 0, or -1 when every label has its string or the buffer cannot grow.
int LabelSeriesAddString(OogsObject* object, const char* text);
const char* LabelSeriesGetString(OogsObject* object, uint16_t n);
void SeriesAnchorOffset(OogsView* view, const RECT* box, uint8_t flags, POINT* offset);
