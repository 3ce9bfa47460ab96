// The chart interchange structure: a flat, self-contained picture of one chart
// (series, styles, texts, axes, pie slices) in interchange terms: colour
// numbers -2..15, 4-bit line style codes and code page 850 texts. It sits
// between a chart's database and the tagged element stream that chart files
// and the older presentation records carry; it owns every array and text that
// hangs off it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mm.h"
#include "win/windows.h"

struct ChartRecord;
struct IOFile;

// ---- Sub-records --------------------------------------------------------------------

struct ChXferPen {
  int16_t color;  // interchange colour number
  uint8_t width;  // 1-3 from a chart; 255 the thinnest line
  uint8_t style;  // low 4 bits the line style code (8 no line); high 4 bits carried
};

struct ChXferFill {
  int16_t color;
  int16_t color2;   // carried
  uint8_t pattern;  // chart fill pattern (15 none, 16 solid)
};

struct ChXferBox {
  uint16_t mask;  // neither carried nor applied
  ChXferPen pen;
  uint8_t penSpare;
  ChXferFill fill;
  uint8_t extra;  // 2 when the box's flag item 2 is on
};

struct ChXferTextStyle {
  uint16_t mask;
  ChXferPen pen;
  uint8_t penSpare;
  ChXferFill fill;
  int16_t styleCode;  // carried
  uint8_t styleBits;  // text attribute item 2
  uint16_t extra2;    // carried
  int16_t textColor;
  int16_t spare;
  uint8_t align;      // bits 0-2: justification 1 or 2; upper bits carried
  uint8_t unused[8];
  uint16_t flags;     // bit 1: the block's flag item 2
};

struct ChXferAreaStyle {
  ChXferPen pen;
  uint8_t spare;
  ChXferFill fill;
};

struct ChXferMarkerStyle {
  uint8_t lead[5];
  ChXferPen pen;  // the line of a line series
  uint8_t after;
  uint8_t more[4];
  uint16_t markerShown;
  uint8_t marker;  // 4 when none
};

inline constexpr int CH_XFER_SERIES = 23;
inline constexpr int CH_XFER_SLICES = 40;
inline constexpr int CH_XFER_TEXT_KINDS = 24;
inline constexpr int CH_XFER_MAX_POINTS = 4000;
inline constexpr int CH_XFER_LEGEND_SIZE = 81;
inline constexpr int CH_XFER_TEXT_SIZE = 256;

struct ChXferSeries {
  uint16_t number;
  uint16_t kind;  // 1 line, 2 bar, 3 area
  uint16_t inUse;
  uint16_t pointCount;
  uint16_t hasLabels;
  char** labels;  // labelCount owned texts (null entries allowed)
  uint16_t labelCount;
  uint16_t labelMode;  // 1 per-point labels, 2 value labels, 3 none
  uint16_t styleCode;
  char legend[CH_XFER_LEGEND_SIZE];
  uint16_t axis;  // 1 first Y axis, 2 second
  uint16_t carriedA, carriedB;
  uint16_t fillKind;
  int32_t fillColor32;
  uint16_t fillKind2;
  int32_t fillPattern32;
  ChXferTextStyle valueLabelStyle;
  ChXferBox barStyle;
  ChXferAreaStyle areaStyle;
  ChXferMarkerStyle markerStyle;
  uint16_t valueFormat;
  uint16_t carriedC;
  double* values;  // pointCount values; all-ones exponent bits: missing
  uint32_t* aux;
};

struct ChXferPlot {
  uint16_t frameKind;
  uint16_t gridKind;
  uint16_t orientation;  // 1 horizontal, 2 vertical
  uint16_t yOption;
  uint16_t gridOn[3];
  ChXferBox plotArea;
  ChXferFill axisFill;
  ChXferPen axisPen;
  uint16_t xLabelStep;
  uint16_t titleOption;
};

struct ChXferAxisLine {
  uint8_t lead[5];
  ChXferPen pen;
};

struct ChXferTextKind {
  uint16_t size, attrA, attrB, kindCode, maxLength;
  char font[16];
  ChXferTextStyle* style;
};

struct ChXferRect {
  int32_t left, top, width, height;
};

struct ChXferLegend {
  uint16_t shown;
  uint16_t position;  // 1-4
  uint16_t plain;
  ChXferBox box;
  ChXferTextStyle textStyle;
};

struct ChXferLimit {
  double value;
  uint16_t set;
};

struct ChXferAxis {
  uint16_t scaleType;
  uint16_t carried;
  uint16_t tickKind, tickKindCopy;
  ChXferLimit limits[4];
  ChXferTextStyle* titleStyle2;
  ChXferTextStyle labelStyle;
  ChXferFill tickFill;
  ChXferPen tickPen;
  uint16_t labelFormat;
  uint8_t carriedF;
};

struct ChXferText {
  char text[CH_XFER_TEXT_SIZE];
  ChXferTextStyle style;
  uint16_t present;
};

struct ChXferAxisTitle {
  ChXferText t;
  uint16_t shown, option8, carriedG, option2;
  ChXferTextStyle style2;
};

struct ChXferSlice {
  ChXferPen pen;
  uint8_t spare;
  ChXferFill fill;
  uint16_t mask;
  uint16_t exploded;
  uint16_t carriedOld[4];
  uint8_t more[4];
  uint16_t carried4[4];
  int32_t color32;
};

struct ChXferPie {
  uint16_t valueLabels;
  ChXferTextStyle labelStyle;
  uint16_t valueFormat;
  uint16_t carriedH, carriedI, carriedJ;
  uint16_t valueMode;
};

struct ChXferRange {
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  uint16_t words[8];
  int32_t rows, columns;
};

// A note of a stream: text notes (kind 4) and box notes (kind 3). Nothing of the
// chart makes notes; the writer sends whatever the structure holds.
struct ChXferNote {
  uint16_t kind;
  ChXferTextStyle style;
  ChXferPen pen;
  uint8_t bytes16[16];
  uint8_t bytes3[3];
  int16_t box[8];
  char* text;
};

struct ChartXfer {
  uint16_t barMode;  // 1 side by side, 3 stacked
  ChXferSeries series[CH_XFER_SERIES];
  ChXferBox background;
  ChXferPlot plot;
  ChXferAxisLine axisLines[4];
  ChXferTextKind textKinds[CH_XFER_TEXT_KINDS];
  ChXferRect textBoxes[5];
  char defaultFont[16];
  int32_t scaleInts[12];
  uint8_t scaleBytes[16];
  ChXferLegend legend;
  uint16_t chartKind, subKind, carriedD, carriedE;
  ChXferAxis axes[3];
  ChXferText heading1, heading2;
  ChXferAxisTitle axisTitles[3];
  uint16_t xLabelsPresent;
  char** xLabels;
  uint16_t xLabelCount;
  int32_t number1, number2;
  double number3;
  ChXferSlice slices[CH_XFER_SLICES];
  ChXferPie pie;
  ChXferRange range;
  ChXferNote* notes;
  uint16_t noteCount;
  uint16_t usedCount, firstUsed;
  int16_t lastUsed;
  uint16_t maxPoints;
  MMHeapHandle heap, heap2;
};

// ---- Tables ---------------------------------------------------------------------------

// RGB of colour numbers -2..15 (index number + 2).
extern const COLORREF ChXferColorTable[18];
// The colour number of series or slice n (counted from 1).
int ChXferCycleColor(int n);
// A line style code as a chart line style (codes 10-15 apply a solid line).
int ChXferLineStyleMap(int code);
// The RGB of a colour number (numbers outside -2..15 are black).
COLORREF ChXferColorRGB(int number);
// Text attributes 3 (format kind) and 4 (decimals) as one format code, and back.
uint16_t ChXferFormatCode(int kind, int decimals);
void ChXferFormatFromCode(uint16_t code, int* kind, int* decimals);

// ---- Structure ----------------------------------------------------------------------------

uint16_t ChXferStructSize();
// A zeroed structure from the temporary heap, its heaps set; null when refused.
ChartXfer* ChXferAlloc();
int ChXferDefaults(ChartXfer* xfer);
void ChXferUsedSeries(ChartXfer* xfer);
void ChXferFree(ChartXfer* xfer);
// Frees a series' labels, values and aux arrays (its counts become 0).
void ChXferFreeSeriesArrays(ChXferSeries* series);
void ChXferFreeXLabels(ChartXfer* xfer);
// An owned copy of n bytes of text, NUL-terminated; null when refused.
char* ChXferCopyText(const char* text, size_t n);

// ---- Stream ---------------------------------------------------------------------------------

inline constexpr int32_t ChXferErrRead = 0x00070014;
inline constexpr int32_t ChXferErrNoMemory = 0x00070028;

inline constexpr uint16_t CH_XFER_TAG_END = 0x20FF;

// An output for elements: reserve a place for n data bytes (null when refused,
// with the failure in `status`), commit the reserved element, or put a whole one.
struct ChXferSink {
  virtual ~ChXferSink() = default;
  virtual uint8_t* Reserve(uint16_t n) = 0;
  virtual int32_t Commit(uint16_t tag, uint16_t n) = 0;
  virtual int32_t Put(uint16_t tag, uint16_t n, const void* data) = 0;
  int32_t status = 0;
};

// The memory sink: a list of chunks, each holding whole elements.
inline constexpr uint16_t CH_XFER_CHUNK_STEP = 6132;
inline constexpr uint16_t CH_XFER_CHUNK_GROW_LIMIT = 26634;
struct ChXferChunk {
  ChXferChunk* next;
  uint8_t* data;
  uint16_t size;  // allocated bytes (a multiple of the step)
  uint16_t used;  // bytes of whole elements from the start
};
struct ChXferChunkList : ChXferSink {
  ChXferChunk* first = nullptr;
  ChXferChunk* last = nullptr;
  uint32_t length = 0;  // bytes of all elements
  ChXferChunkList() = default;
  ChXferChunkList(const ChXferChunkList&) = delete;
  ChXferChunkList& operator=(const ChXferChunkList&) = delete;
  ~ChXferChunkList() override;
  uint8_t* Reserve(uint16_t n) override;
  int32_t Commit(uint16_t tag, uint16_t n) override;
  int32_t Put(uint16_t tag, uint16_t n, const void* data) override;
  void Clear();
};

// Where elements come from: a record file opened for reading, whose records are
// the elements, or a memory buffer read in place.
inline constexpr uint16_t CH_XFER_ELEMENT_BUFFER = 2048;
struct ChXferSource {
  IOFile* file = nullptr;
  uint8_t buffer[CH_XFER_ELEMENT_BUFFER] = {};
  const uint8_t* start = nullptr;
  size_t position = 0;
  size_t length = 0;
  static ChXferSource FromFile(IOFile* file);
  static ChXferSource FromMemory(const uint8_t* data, size_t length);
};
// The next element: 1 with tag, length and data; 0 at the end of a memory
// buffer; -1 when it cannot be read.
int ChXferNextElement(ChXferSource* source, uint16_t* tag, uint16_t* length, const uint8_t** data);

int32_t ChXferWriteStream(ChXferSink* sink, const ChartXfer* xfer);
int32_t ChXferParseStream(ChartXfer* xfer, ChXferSource* source);
// A chart file of kind 1 into a new chart: the parse result, -1 without memory.
int32_t ChImportXferStream(ChartRecord* chart, IOFile* file);
int32_t ChImportXfer(ChartRecord* chart, IOFile* file);

// ---- Conversions ----------------------------------------------------------------------------

int ChXferFromChart(ChartRecord* chart, ChartXfer* xfer);
void ChXferToChart(ChartRecord* chart, const ChartXfer* xfer);
// A colour number as a chart colour: the nearest colour of the presentation's palette.
int ChXferChartColor(const ChartRecord* chart, int number);
