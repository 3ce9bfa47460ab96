// Chart attribute access: every number, text and drawing attribute of a chart
// addressed by (class, subclass, item) and the kind of value (its Functype),
// mapped onto a set and an element of the chart's database. Every successful put
// records the change and marks the chart for rebuilding.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"

// Functypes.
inline constexpr int CH_FT_VALUE = 0;
inline constexpr int CH_FT_TEXT = 1;
inline constexpr int CH_FT_LINE_WIDTH = 2;
inline constexpr int CH_FT_LINE_STYLE = 3;
inline constexpr int CH_FT_PATTERN = 4;
inline constexpr int CH_FT_MARKER = 5;
inline constexpr int CH_FT_TEXT_ATTR = 6;
inline constexpr int CH_FT_SLICE = 7;
inline constexpr int CH_FT_COLOR = 8;
inline constexpr int CH_FT_OPTION = 9;
inline constexpr int CH_FT_FLAG = 10;

// Classes.
inline constexpr int CH_CLASS_SERIES = 0;
inline constexpr int CH_CLASS_SCALE = 1;
inline constexpr int CH_CLASS_HEADING = 2;
inline constexpr int CH_CLASS_NOTE = 3;
inline constexpr int CH_CLASS_LEGEND = 4;
inline constexpr int CH_CLASS_AXIS_TITLE = 5;
inline constexpr int CH_CLASS_AXIS_LABEL = 6;
inline constexpr int CH_CLASS_VALUE_LABEL = 7;
inline constexpr int CH_CLASS_GRID = 8;
inline constexpr int CH_CLASS_FRAME = 9;

// Colour variants.
inline constexpr int CH_VAR_FACE = 0, CH_VAR_SIDE = 30, CH_VAR_TOP = 60, CH_VAR_EDGE = 90, CH_VAR_TEXT = 120;

// Text attribute items.
inline constexpr int CH_TA_SIZE = 0, CH_TA_FACE = 1, CH_TA_STYLE = 2, CH_TA_FORMAT = 3, CH_TA_DECIMALS = 4,
                     CH_TA_ALIGN = 5, CH_TA_ROWS = 6;

inline constexpr int CH_MAX_SERIES = 26;
inline constexpr int CH_MAX_POINTS = 4000;

// Where an access lands: the set and the element.
struct ChAddress {
  uint16_t set;
  int element;
};

// Address rules (shared by the accessors; exposed for the checks of the tests).
ChAddress ChValueAddress(int cls, int subclass, int item);
ChAddress ChTextAddress(const ChartRecord* chart, int cls, int subclass, int item, int forGet);
ChAddress ChAttrAddress(int functype, int cls, int subclass, int item, int variant);
ChAddress ChFlagAddress(int cls, int subclass, int item);
ChAddress ChOptionAddress(int cls, int subclass, int item);
ChAddress ChTextAttrAddress(int cls, int subclass, int item);

// Values and texts.
double* ChGetValue(ChartRecord* chart, int cls, int subclass, int item, double* out);
int ChSetValue(ChartRecord* chart, int cls, int subclass, int item, double value);
const char* ChGetText(ChartRecord* chart, int cls, int subclass, int item);
// Copies at most size - 1 characters; an empty text when there is none.
char* ChCopyText(ChartRecord* chart, int cls, int subclass, int item, char* buffer, int size);
// Stores the text cut to the class's longest text; the caller's text is left as it is.
int ChSetText(const char* text, ChartRecord* chart, int cls, int subclass, int item);

// Drawing attributes.
int ChGetColor(ChartRecord* chart, int cls, int subclass, int item, int variant);
int ChSetColor(ChartRecord* chart, int cls, int subclass, int item, int variant, int value);
int ChGetPattern(ChartRecord* chart, int cls, int subclass, int item, int variant);
int ChSetPattern(ChartRecord* chart, int cls, int subclass, int item, int variant, int value);
int ChGetLineWidth(ChartRecord* chart, int cls, int subclass, int item);
int ChSetLineWidth(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetLineStyle(ChartRecord* chart, int cls, int subclass, int item);
int ChSetLineStyle(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetMarker(ChartRecord* chart, int cls, int subclass, int item);
int ChSetMarker(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetFlag(ChartRecord* chart, int cls, int subclass, int item);
int ChSetFlag(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetOption(ChartRecord* chart, int cls, int subclass, int item);
int ChSetOption(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetTextAttr(ChartRecord* chart, int cls, int subclass, int item);
int ChSetTextAttr(ChartRecord* chart, int cls, int subclass, int item, int value);
int ChGetSliceFlag(ChartRecord* chart, int cls, int pie, int slice, int kind);
int ChSetSliceFlag(ChartRecord* chart, int cls, int pie, int slice, int kind, int value);
int ChGetTextSize(ChartRecord* chart, int index);
int ChSetTextSize(ChartRecord* chart, int index, int size);

// The class table.
int ChClassMaxSubclass(int cls);
int ChClassMaxItem(int cls);
int ChClassMaxTextLen(int cls);
int ChClassStride(int cls);

// Counts.
int ChMaxSeries(const ChartRecord* chart);
int ChMaxPoints(const ChartRecord* chart);
int ChCountSeries(ChartRecord* chart);
int ChCountPoints(ChartRecord* chart, int series);
int ChItemCount(ChartRecord* chart, int cls, int subclass);
int ChLegendLineCount(ChartRecord* chart, int series);

// Series kinds.
int ChSeriesKind(ChartRecord* chart, int series);
void SetSeriesType(ChartRecord* chart, int series, int kind);
int ChHlcoSeriesKind(int series);

int ChEnsureSet(ChartRecord* chart, int cls, int subclass, int item);
int ChSetHlcoLegends(ChartRecord* chart);

// Validation: only debug texts; the access goes on whatever they find.
int ChCheckAccess(int cls, int functype);
int ChCheckSubclass(int cls, int subclass);
int ChCheckItem(int cls, int item);
// Access kinds of ChCheckSet.
inline constexpr int CH_ACCESS_INT = 1, CH_ACCESS_DOUBLE = 2, CH_ACCESS_STRING = 3;
int ChCheckSet(const ChartRecord* chart, uint16_t set, int item, int access, int value);
