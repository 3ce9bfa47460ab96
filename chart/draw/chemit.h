// The chart primitive emitter: chart element geometry turned into objects of the
// object engine (rectangles, polys, wedges, bar, tick and label series), each put
// into its group of the chart and stamped with its element id.
#pragma once

#include <cstdint>

#include "chart/draw/chstyle.h"
#include "graphics/oogs.h"
#include "graphics/oogs_series.h"

// One bar series: the bar parameter record of a plot.
struct ChBarRun {
  uint16_t flags;  // CH_BAR_HORIZONTAL, CH_BAR_STACKED, CH_BAR_TOP
  uint16_t count;
  int16_t first, last;  // category positions of the first and last bar's edge
  int16_t width;
  int16_t* lengths;
  int16_t* bases;  // one shared base when not stacked
  int16_t shear;
};
inline constexpr uint16_t CH_BAR_HORIZONTAL = 0x0001;
inline constexpr uint16_t CH_BAR_STACKED = 0x0002;
inline constexpr uint16_t CH_BAR_TOP = 0x0004;

// Tick parameters of a tick-line series.
struct ChTickRun {
  int direction;  // 0 ticks along x (vertical lines), 2 along y; the engine's direction code
  uint16_t count;
  int16_t first, last;
  const int16_t* gaps;  // count - 1 distances, or null for even spacing
  int16_t base;
  const int16_t* bases;  // per tick, or null for the one base
  int16_t length;
  const int16_t* lengths;  // per tick, or null for the one length
  int16_t slant;
  uint16_t flags = 0;  // SERIES_AXIS_Y: the positions run along y (ticks of a side axis)
};

// A label series of value labels being filled.
struct ChValueLabels {
  OogsObject* series;
  int16_t* widths;
  uint16_t count, expected;
  uint32_t textTotal, reserved;
  ChTextStyle style;
};

// Style conversion.
void ChStyleToPolyAttrs(const ChDrawStyle* style, FillAttr* fill, LineAttr* line, ChartRecord* chart);
void ChStyleToBarAttrs(const ChDrawStyle* style, AttrBlock* out, ChartRecord* chart);

void ChTagElement(OogsObject* object, const ChDrawStyle* style);
void ChTagText(OogsObject* object, int cls, int subclass, int item);
int ChHandlePoints(OogsObject* object, int points, const ChDrawStyle* style);

OogsObject* ChEmitPoly(ChartRecord* chart, const POINT* points, int count, const ChDrawStyle* style, OogsObject* group);
OogsObject* ChEmitRect(ChartRecord* chart, const RECT* box, const ChDrawStyle* style, OogsObject* group);
OogsObject* ChEmitShadowBox(ChartRecord* chart, const RECT* box, int depth, const ChDrawStyle* style,
                            OogsObject* group);
OogsObject* ChEmitTextBox(ChartRecord* chart, const ChTextHead* block, int cls, OogsObject* group);
int ChEmitPieSlice(ChartRecord* chart, POINT centre, int16_t rx, int16_t ry, double start, double sweep, int depth,
                   const ChDrawStyle* top, const ChDrawStyle* side, OogsObject* group);
OogsObject* ChEmitBarSeries(ChartRecord* chart, ChBarRun* run, const ChDrawStyle* style, OogsObject* group,
                            int16_t first, int16_t last, int16_t shear);
OogsObject* ChEmitTickSeries(ChartRecord* chart, const ChTickRun* run, const ChDrawStyle* style, OogsObject* group);
OogsObject* ChEmitTicks(ChartRecord* chart, const ChTickRun* run, const ChLineSpec* line, int grid, uint32_t element,
                        OogsObject* group);
OogsObject* ChEmitStackConnectors(ChartRecord* chart, OogsObject* bars, const ChDrawStyle* series, int vertical,
                                  OogsObject* group);

// Label series.
OogsObject* ChLabelSeriesNew(ChartRecord* chart, const ChTextStyle* style, uint8_t justification, uint16_t count,
                             uint16_t capacity, uint16_t flags = 0);
int ChLabelAdd(OogsObject* series, const char* text);
struct ChLabelArrays {
  const int16_t* first;   // code 22
  const int16_t* last;    // code 23
  const int16_t* gaps;    // code 21
  const int16_t* cross;   // code 18
  const int16_t* height;  // code 24
  const int16_t* widths;  // code 19
  const int16_t* justification;  // code 26
};
int ChLabelSetArrays(OogsObject* series, OogsObject* group, const ChLabelArrays* arrays);

// The lines of an axis title as one label series, centred in the title's box
// (turned with it); 0 when it cannot be made (a title without text draws nothing).
int ChEmitAxisTitle(ChartRecord* chart, const ChAxisTitle* title, OogsObject* group);
int ChEmitValueLabels(ChartRecord* chart, ChValueLabels* labels, const ChTextStyle* style, int vertical,
                      uint16_t expected);
int ChValueLabelAdd(ChartRecord* chart, ChValueLabels* labels, const char* text);
// Hands over the positions (one per label along the value axis, cross per label)
// and puts the series into the group; frees the widths.
int ChValueLabelSetArrays(ChartRecord* chart, ChValueLabels* labels, int16_t first, int16_t last,
                          const int16_t* cross, OogsObject* group);

void ChDebugLayoutBoxes(ChLayoutRoot* root);
