// The layout tree of a chart: the records that say where every part of the chart
// goes and what its scales are, made for one rebuild from the chart context's
// heap, read by the drawing and freed by the rebuild. Coordinates are page units
// with the y axis up; a rectangle is x (left), y (top), w and h (bottom = y - h).
#pragma once

#include <cstdint>

#include "chart/model/chart.h"

struct OogsObject;

// Record types of ChLayoutNew.
inline constexpr int CH_LAY_ROOT = 1;
inline constexpr int CH_LAY_PLOT = 2;
inline constexpr int CH_LAY_TEXT = 3;
inline constexpr int CH_LAY_LEGEND = 4;
inline constexpr int CH_LAY_AXIS = 5;
inline constexpr int CH_LAY_TITLE = 6;
inline constexpr int CH_LAY_DEPTH = 7;

struct ChTextStyle {
  int16_t face;    // atom of the face name
  int16_t size;    // page units
  int16_t colour;
  int16_t angle;   // 0, or 90 for text read upward
  uint8_t style;   // style bits
};

struct ChBoxStyle {
  int16_t lineColour;
  int16_t lineStyle;  // 7 solid, 8 no line
  int16_t lineWidth;
  int16_t fillPattern;  // 15 hollow, 16 solid
  int16_t fillColour;
  int16_t shadow;
};

// The head every text-carrying record starts with.
struct ChTextHead {
  int16_t x, y, w, h;
  int16_t lineCount;
  int16_t* widths;     // lineCount widths
  int16_t* positions;  // lineCount (x, y) offsets; none for axes
  int16_t margin;
  int16_t shadow;
  double textScale;
  ChBoxStyle box;
  int16_t lineHeight;
  ChTextStyle style;
  int16_t textLength;  // sum of (characters + 1) over the lines
};

struct ChTextBlock {
  ChTextHead head;
};

struct ChLegendBlock {
  ChTextHead head;
  int16_t keyWidth, keyHeight;
  int16_t textWidth, textHeight;
  int16_t entryWidth, entryHeight;
  int16_t entryWidth2, entryHeight2;
  int16_t entryCount;
  int16_t keyGap, columnGap, entryGap;
  int16_t firstRow;
  int16_t lineKeys;
  int16_t beside;
  int16_t outside;
  int16_t textLines;
  uint8_t entryLines[26];
  int16_t textClass;
  int16_t storedLines;
  int16_t keyBlockWidth, keyBlockHeight, keySymbolWidth, keyTextSpan;
  int16_t keyTextWidths[4];
  int16_t keyStyle;
};

// Grid lines and ticks of one kind (major or minor) of an axis.
struct ChLineSpec {
  uint8_t grid;
  uint8_t ticks;
  int16_t colour;
  uint8_t style;
  uint8_t width;
};

struct ChAxisTitle;

struct ChAxis {
  ChTextHead head;  // x, y: the label band's edge next to the plot; w, h its size
  int16_t scaleKind;  // 0 category, 1 linear, 2 logarithmic
  int16_t placement;  // 1 right, 2 left, 3 top, 4 bottom
  int16_t labelCount;
  int16_t labelsFixed;
  int16_t fitting;    // 0 none, 1 slant, 2 stagger, 3 shrink
  double minimum, maximum;  // log10 of the bounds on a logarithmic axis
  double majorStep, minorStep;
  double firstTick;
  int16_t labelStep;
  int16_t startOffset, endOffset;
  int16_t labelPitch;
  ChAxisTitle* title;
  int16_t tickStyle;
  ChLineSpec major, minor;
  double factor;  // page units per scale unit
  double offset;  // page position of value 0
  int16_t reversed;
  int16_t number;  // 1 X, 2 Y, 3 second Y, 4 depth
  double unitDivisor;
  int16_t labelClass;  // 1 numeric (texts written by the scaling), 6 category labels
  uint8_t signs;       // bit 0 values above zero, bit 1 below
};

struct ChAxisTitle {
  ChTextHead head;
  int16_t placement;
  int16_t unitsShown;
  ChAxis* axis;  // not owned
};

struct ChDepthGeometry {
  int16_t belowZero, aboveZero;
  uint8_t ready;
  int16_t mode;  // 0 series run into the depth, 1 points do
  int16_t zeroLine;
  int16_t pointStep, seriesStep;
  int16_t barDepth;
  int16_t dx, dy;
  int16_t corners[8];
};

struct ChPlotArea {
  int16_t x, y, w, h;
  ChAxis* xAxis;
  ChAxis* yAxis;
  ChAxis* y2Axis;
  int16_t yArrangement;  // 0 left, 1 right, 2 shared scale, 3 separate scales
  int16_t seriesCount;
  int16_t pointCount;
  int16_t areaNumber;
  int16_t sideTitlesTurned;
  int16_t tickLength;
  int16_t seriesAxis[27];  // per series: 0 not shown, 2 Y, 3 second Y
  ChDepthGeometry* depth;
  ChAxis* depthAxis;
  OogsObject* plotGroup;
};

struct ChTableLayout;

struct ChLayoutRoot {
  ChartRecord* chart;
  uint32_t flags;
  ChTextBlock* headings;
  ChTextBlock* notes;
  ChLegendBlock* legend;
  ChPlotArea* plot;
  ChPlotArea* secondPlot;
  int16_t frameX, frameY, frameW, frameH;  // the inner frame
  double textScale;
  int16_t gap;
  double titleSpacing;
  int16_t secondPlotMade;
  int16_t seriesCount;
  int16_t pointCount;
  ChTableLayout* table;
};

void* ChLayoutNew(ChartRecord* chart, int type);
void* ChLayoutAlloc(ChartRecord* chart, uint32_t bytes);
void ChLayoutRelease(ChartRecord* chart, void* block);
int ChBlockAllocLines(ChartRecord* chart, ChTextHead* head, int n);
int ChBlockAllocWidths(ChartRecord* chart, ChTextHead* head, int n);
void ChLayoutFree(ChartRecord* chart, void* record, int type);
// Freeing the root also frees a data-table layout the drawing has not freed
// itself, with the label series it did not take over.
