// The chart interchange structure: its colour and style tables, the format
// code of number texts, the defaults of a structure that a chart file fills,
// the used-series statistics and the release of everything it owns.
#include "chart/draw/chxfer.h"

#include <cstring>
#include <new>

namespace {

// Holds the life cycle of the interchange structure and the small mappings that both conversions
// share. ChXferAlloc gives a zeroed structure, ChXferDefaults fills it, ChXferUsedSeries recounts
// the statistics whenever the blocks' inUse marks change, and ChXferFree releases it with its
// arrays and texts. ChXferDefaults has to run before any array is attached, because it copies
// block 0, pointers included, over the other series without freeing anything.
constexpr uint16_t kZeroFill = 1;

constexpr int kCycle[12] = {1, 2, 4, 3, 6, 5, 9, 10, 14, 12, 11, 13};
constexpr int8_t kLineStyles[10] = {2, 2, 2, 3, 6, 5, 6, 7, 8, 2};

ChXferPen ThinPen() { return ChXferPen{-1, 255, 7}; }

ChXferBox DefaultBox() {
  ChXferBox b{};
  b.mask = 0xFFFF;
  b.pen = ThinPen();
  b.fill = ChXferFill{-2, -2, 16};
  return b;
}

ChXferTextStyle DefaultTextStyle(int16_t styleCode) {
  ChXferTextStyle s{};
  s.pen = ThinPen();
  s.fill = ChXferFill{-2, -2, 16};
  s.styleCode = styleCode;
  s.textColor = -1;
  s.align = 0x11;
  s.flags = 9;
  return s;
}

}  // namespace

const COLORREF ChXferColorTable[18] = {
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(0, 0, 0),     RGB(0, 0, 255),   RGB(255, 0, 0),   RGB(255, 0, 255),
    RGB(0, 255, 0),     RGB(0, 255, 255), RGB(255, 255, 0), RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 128),
    RGB(128, 0, 0),     RGB(128, 0, 128), RGB(0, 128, 0),   RGB(0, 128, 128), RGB(128, 128, 0), RGB(128, 128, 128)};

// The doubled modulo keeps the index in 0..11 for zero and negative n too: 1 and 13 both give
// colour 1, while 0 wraps back to the last entry, 13.
int ChXferCycleColor(int n) { return kCycle[((n - 1) % 12 + 12) % 12]; }

int ChXferLineStyleMap(int code) {
  // The high four bits are carried data and not part of the code, so 0x28 is looked up as 8.
  code &= 0x0F;
  return code <= 9 ? kLineStyles[code] : 7;
}

COLORREF ChXferColorRGB(int number) {
  return number >= -2 && number <= 15 ? ChXferColorTable[number + 2] : RGB(0, 0, 0);
}

uint16_t ChXferFormatCode(int kind, int decimals) {
  // Decimals of 0 are coded as 3, so kind 1 gives 103 both for 0 and for 3. Kinds without a case
  // become code 0, which ChXferFormatFromCode reads as kind 4 with 1 decimal.
  if (decimals == 0) decimals = 3;
  switch (kind) {
    case 0: return static_cast<uint16_t>(decimals);
    case 1: return static_cast<uint16_t>(100 + decimals);
    case 3: return static_cast<uint16_t>(200 + decimals);
    case 2: return static_cast<uint16_t>(300 + decimals);
    case 5: return static_cast<uint16_t>(400 + decimals);
    default: return 0;
  }
}

void ChXferFormatFromCode(uint16_t code, int* kind, int* decimals) {
  static constexpr int kKinds[5] = {0, 1, 3, 2, 5};
  // The hundreds pick the kind and the rest the decimals, at most 6: 302 is kind 2 with 2
  // decimals, 399 is kind 2 with 6. The table's order mirrors ChXferFormatCode, where kind 3 has
  // the 200s and kind 2 the 300s.
  if (code >= 1 && code <= 499) {
    *kind = kKinds[code / 100];
    const int d = code % 100;
    *decimals = d > 6 ? 6 : d;
  } else {
    *kind = 4;
    *decimals = 1;
  }
}

uint16_t ChXferStructSize() { return static_cast<uint16_t>(sizeof(ChartXfer)); }
static_assert(sizeof(ChartXfer) < MM_MAX_ALLOC, "the structure is one block of the temporary heap");

ChartXfer* ChXferAlloc() {
  void* block = MMTempAlloc(ChXferStructSize(), kZeroFill);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(ChartXfer));
  // Placement new starts the object's life in the heap block; ChXferFree ends it with an explicit
  // destructor call before releasing the block.
  auto* xfer = new (block) ChartXfer{};
  xfer->heap = xfer->heap2 = TempGlobalHeap();
  return xfer;
}

char* ChXferCopyText(const char* text, size_t n) {
  // The allocator takes a 16-bit size, so longer texts are cut to leave n + 1 within its range.
  if (n > 65000) n = 65000;
  auto* s = static_cast<char*>(MMTempAlloc(static_cast<uint16_t>(n + 1), 0));
  if (s == nullptr) return nullptr;
  if (n) std::memcpy(s, text, n);
  s[n] = 0;
  return s;
}

void ChXferUsedSeries(ChartXfer* xfer) {
  if (xfer == nullptr) return;
  // These start values form an empty range, so a loop from firstUsed to lastUsed does nothing when
  // no block is in use. With blocks 2 and 5 in use the result is first 2, last 5, count 2.
  xfer->firstUsed = CH_XFER_SERIES;
  xfer->lastUsed = -1;
  xfer->usedCount = 0;
  xfer->maxPoints = 0;
  for (int i = 0; i < CH_XFER_SERIES; ++i) {
    const ChXferSeries& s = xfer->series[i];
    if (!s.inUse) continue;
    ++xfer->usedCount;
    if (s.pointCount > xfer->maxPoints) xfer->maxPoints = s.pointCount;
    if (i > xfer->lastUsed) xfer->lastUsed = static_cast<int16_t>(i);
    if (i < xfer->firstUsed) xfer->firstUsed = static_cast<uint16_t>(i);
  }
}

int ChXferDefaults(ChartXfer* xfer) {
  if (xfer == nullptr) return -1;
  std::memset(xfer->scaleInts, 0, sizeof xfer->scaleInts);
  std::memset(xfer->scaleBytes, 0, sizeof xfer->scaleBytes);
  for (int k = 0; k <= 22; ++k) {
    ChXferTextKind& t = xfer->textKinds[k];
    t.size = t.attrA = t.attrB = 0;
    t.font[0] = 0;
  }

  ChXferSeries& s0 = xfer->series[0];
  s0.number = 0;
  s0.kind = 1;
  s0.legend[0] = 0;
  s0.pointCount = 0;
  s0.inUse = 0;
  s0.barStyle = DefaultBox();
  s0.areaStyle.pen = ThinPen();
  s0.areaStyle.fill.color2 = -2;
  s0.markerStyle.pen = ThinPen();
  s0.valueLabelStyle = DefaultTextStyle(3);
  s0.axis = 1;
  s0.carriedA = 0;
  s0.carriedB = 1;
  s0.fillKind = 2;
  s0.fillKind2 = 2;
  s0.fillPattern32 = 16;
  s0.labelMode = 3;
  s0.styleCode = 4;
  s0.valueFormat = 0;
  s0.carriedC = 0;
  s0.hasLabels = 0;
  s0.labelCount = 0;
  // Gives every coloured part of a series the same cycle colour. It must run after the styles are
  // set or copied, since those bring their own pen and fill colours.
  auto colour = [](ChXferSeries& s, int n) {
    const int16_t c = static_cast<int16_t>(ChXferCycleColor(n));
    s.barStyle.pen.color = s.barStyle.fill.color = c;
    s.areaStyle.pen.color = s.areaStyle.fill.color = c;
    s.markerStyle.pen.color = c;
    s.fillColor32 = c;
  };
  colour(s0, 1);
  for (int i = 1; i < CH_XFER_SERIES; ++i) {
    ChXferSeries& s = xfer->series[i];
    // A copy of block 0, which owns no arrays yet.
    s = s0;
    s.number = static_cast<uint16_t>(i);
    colour(s, i + 1);
    // Runs from 2 to 10 for blocks 1 to 9, then starts again at 1 for block 10.
    s.markerStyle.after = static_cast<uint8_t>(i % 10 + 1);
  }
  ChXferUsedSeries(xfer);

  xfer->chartKind = 1;
  xfer->subKind = 1;
  xfer->carriedD = 1;
  xfer->carriedE = 0;
  xfer->barMode = 1;

  for (int k : {2, 3, 4, 5, 6, 23}) xfer->textKinds[k].maxLength = 256;
  xfer->textKinds[18].maxLength = 81;
  xfer->textKinds[2].kindCode = 4;
  for (int k : {3, 4, 5, 6, 18}) xfer->textKinds[k].kindCode = 2;
  xfer->textKinds[23].kindCode = 5;
  // These pointers lead into this same structure. A bytewise or member copy of a ChartXfer would
  // still point at the styles of its source.
  xfer->textKinds[2].style = &xfer->heading1.style;
  xfer->textKinds[3].style = &xfer->heading2.style;
  for (int a = 0; a < 3; ++a) {
    xfer->textKinds[4 + a].style = &xfer->axisTitles[a].t.style;
    xfer->textKinds[7 + a].style = &xfer->axisTitles[a].style2;
    xfer->textKinds[10 + a].style = &xfer->axes[a].labelStyle;
  }
  xfer->textKinds[18].style = &xfer->legend.textStyle;
  xfer->textKinds[22].style = &xfer->pie.labelStyle;

  xfer->legend.shown = 1;
  xfer->legend.position = 2;
  xfer->legend.plain = 0;
  xfer->legend.box = DefaultBox();
  // Must follow DefaultBox, which leaves extra at 0.
  xfer->legend.box.extra = 2;
  xfer->legend.textStyle = DefaultTextStyle(3);

  ChXferPlot& p = xfer->plot;
  p.frameKind = 5;
  p.gridKind = 1;
  p.orientation = 2;
  p.yOption = 1;
  p.gridOn[0] = p.gridOn[1] = p.gridOn[2] = 0;
  p.plotArea = DefaultBox();
  p.axisPen = ThinPen();
  p.xLabelStep = 1;
  p.titleOption = 1;
  for (ChXferAxisLine& l : xfer->axisLines) l.pen = ThinPen();
  xfer->background = DefaultBox();
  xfer->background.fill.color2 = -2;
  xfer->background.fill.pattern = 16;

  xfer->heading1.style = DefaultTextStyle(2);
  xfer->heading1.present = 1;
  xfer->heading2.style = DefaultTextStyle(1);
  xfer->heading2.present = 0;

  for (int a = 2; a >= 0; --a) {
    ChXferAxis& x = xfer->axes[a];
    x.scaleType = 1;
    for (ChXferLimit& l : x.limits) l = ChXferLimit{0.0, 0};
    x.tickKind = x.tickKindCopy = 3;
    x.labelStyle = DefaultTextStyle(3);
    x.tickPen = ThinPen();
    x.labelFormat = 0;
    x.carriedF = 0;
    // The same style that textKinds 7 to 9 point to; it is filled at the end of this pass, which
    // the stored address does not mind.
    x.titleStyle2 = &xfer->axisTitles[a].style2;
    ChXferAxisTitle& t = xfer->axisTitles[a];
    t.t.present = 1;
    t.shown = 0;
    t.option8 = 0;
    t.carriedG = 1;
    t.option2 = 1;
    t.t.style = DefaultTextStyle(1);
    t.style2 = DefaultTextStyle(3);
  }

  xfer->pie.labelStyle = DefaultTextStyle(3);
  xfer->pie.valueFormat = 0;
  xfer->pie.valueLabels = 0;
  xfer->pie.carriedH = xfer->pie.carriedI = xfer->pie.carriedJ = 0;
  xfer->pie.valueMode = 2;
  ChXferSlice& c0 = xfer->slices[0];
  c0.pen = ThinPen();
  c0.fill = ChXferFill{-2, -2, 16};
  c0.exploded = 0;
  c0.color32 = ChXferCycleColor(1);
  for (int i = 1; i < CH_XFER_SLICES; ++i) {
    // Each slice starts as a full copy of slice 0, so only the colour has to be set again.
    xfer->slices[i] = c0;
    xfer->slices[i].color32 = ChXferCycleColor(i + 1);
  }
  return 0;
}

// Safe to repeat, as the pointers and label counts are cleared. pointCount keeps its value, so a
// reader must test values before counting on it.
void ChXferFreeSeriesArrays(ChXferSeries* s) {
  if (s->labels) {
    // The texts go before the array, which holds the only pointers to them; null entries are
    // skipped.
    for (int k = 0; k < s->labelCount; ++k)
      if (s->labels[k]) MMTempFree(s->labels[k]);
    MMTempFree(s->labels);
  }
  s->labels = nullptr;
  s->labelCount = 0;
  s->hasLabels = 0;
  if (s->values) MMTempFree(s->values);
  if (s->aux) MMTempFree(s->aux);
  s->values = nullptr;
  s->aux = nullptr;
}

void ChXferFreeXLabels(ChartXfer* xfer) {
  if (xfer->xLabels) {
    for (int k = 0; k < xfer->xLabelCount; ++k)
      if (xfer->xLabels[k]) MMTempFree(xfer->xLabels[k]);
    MMTempFree(xfer->xLabels);
  }
  xfer->xLabels = nullptr;
  xfer->xLabelCount = 0;
}

void ChXferFree(ChartXfer* xfer) {
  if (xfer == nullptr) return;
  // Every block, not only firstUsed..lastUsed: a block that was given arrays and
  // is not in use (labels without values) owns them as well.
  for (ChXferSeries& s : xfer->series) ChXferFreeSeriesArrays(&s);
  ChXferFreeXLabels(xfer);
  if (xfer->notes) {
    // Each note owns its text, while the notes themselves are one array, freed after the loop.
    for (int k = 0; k < xfer->noteCount; ++k)
      if (xfer->notes[k].text) MMTempFree(xfer->notes[k].text);
    MMTempFree(xfer->notes);
  }
  xfer->~ChartXfer();
  MMTempFree(xfer);
}
