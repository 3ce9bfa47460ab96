// Chart drawing attributes: a chart element's attributes turned into text and box
// styles, drawing styles of series, grids and frames, depth offsets, number
// formats and the text of a value; text measured through the font manager.
#pragma once

#include <cstdint>

#include "chart/draw/chlayout.h"

struct FMContext;

// One chart element's drawing style.
struct ChDrawStyle {
  uint16_t lineColour;
  uint8_t lineStyle;  // 8: no line
  uint8_t lineWidth;
  uint16_t fillColour;
  uint8_t fillPattern;  // 15 hollow, 16 solid
  uint8_t marker;       // 0: none
  uint32_t element;     // chart element id
};

// Default values where an attribute is unset (the accessors give 0x8000).
inline constexpr int CH_DEFAULT_LINE_STYLE = 7;
inline constexpr int CH_DEFAULT_LINE_WIDTH = 255;
inline constexpr int CH_DEFAULT_PATTERN = 16;
inline constexpr int CH_UNSET = -32768;
int ChDefaultStyleValue(int which);  // 0 line style, 1 line width, 2 pattern

// Bar width (percent of a category), depth (percent of the bar width) and depth
// angle (degrees) as bars are drawn. A chart from a DOS chart file keeps the
// file's "automatic" value of these options unset; it is drawn with the values a
// new chart starts with, and a width outside 1-100 is taken at the nearer end.
inline constexpr int CH_DEFAULT_BAR_WIDTH = 75, CH_DEFAULT_DEPTH = 25, CH_DEFAULT_DEPTH_ANGLE = 45;
int ChBarWidthPercent(ChartRecord* chart);
int ChDepthPercent(ChartRecord* chart);
int ChDepthAngle(ChartRecord* chart);

// Element kinds (the Functype nibble of an element id).
inline constexpr int CH_KIND_BAR = 1, CH_KIND_LINE = 2, CH_KIND_AREA = 3, CH_KIND_GRID = 4, CH_KIND_TEXT = 6,
                     CH_KIND_SLICE = 7;

struct ChNumFormat {
  int16_t fixedDecimals;
  int16_t thousands;
  int16_t decimals;
  char text[16];
  uint8_t decimalSeparator;
  uint8_t thousandsSeparator;
  int16_t textFirst;
  int16_t format;  // 0 Fixed ... 6 X suffix
};

void ChGetTextStyle(ChTextStyle* out, ChartRecord* chart, int cls, int subclass, int angle, double scale);
int ChTextSizeOf(ChartRecord* chart, int cls, int subclass);
int ChGetBoxStyle(ChartRecord* chart, ChBoxStyle* out, int cls, int outlineIfHollow);
int ChGetFrameBoxStyle(ChartRecord* chart, ChBoxStyle* out, int subclass);
void ChBoxToDrawStyle(ChDrawStyle* out, const ChBoxStyle* box, int cls, int subclass);
void ChBlockToBox(int16_t x, int16_t y, int16_t w, int16_t h, RECT* out);
void ChSetElementId(ChDrawStyle* style, int cls, int subclass, int kind, int item);
void ChSeriesKeyStyle(ChartRecord* chart, int series, ChDrawStyle* out);
void ChLineStyle(ChartRecord* chart, int series, ChDrawStyle* out);
void ChAreaStyle(ChartRecord* chart, int series, ChDrawStyle* out);
void ChBarStyle(ChartRecord* chart, int series, ChDrawStyle* out, int shade);
void ChSliceStyle(ChartRecord* chart, int pie, int slice, ChDrawStyle* out, int shade);
void ChGridDrawStyle(ChartRecord* chart, ChLineSpec* line, ChDrawStyle* out, int axis, int item);
void ChDepthOffset(ChartRecord* chart, int16_t* dx, int16_t* dy, int width, int vertical);
void ChGetNumFormat(ChartRecord* chart, ChNumFormat* out, int cls, int subclass, int percent);
void ChNumFormatInit(ChNumFormat* out, int decimals, int format);
// The text of a value; `size` bytes at out (64 are always enough).
char* ChValueToText(double value, const ChNumFormat* format, char* out, int size);

int ChSelectTextStyle(FMContext* fonts, const ChTextStyle* style);
int ChMeasureString(ChartRecord* chart, const char* text, int16_t* width, int16_t* lineHeight,
                    const ChTextStyle* style);
int ChMeasureLabels(ChartRecord* chart, int cls, int subclass, int count, int16_t* widths, int16_t* lineHeight,
                    const ChTextStyle* style, int step);
int ChTextStyleHeight(ChartRecord* chart, const ChTextStyle* style);

// Numeric services of layout and drawing.
int16_t ChRound(double x);
double ChRelDiff(double a, double b);
double ChLog10(double x);
double ChExp10(double x);
double ChPow10(int n);
double ChRadToDeg(double r);
double ChDegToRad(double d);
