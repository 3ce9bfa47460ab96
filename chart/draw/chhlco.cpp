// High-low-close-open glyphs and the key of their legend.
#include "chart/draw/chhlco.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"

namespace {

// Series of the key texts, top to bottom: 1 high, 2 low, 3 close, 4 open.
constexpr int kOrder[4][4] = {{1, 2, 0, 0}, {1, 3, 2, 0}, {1, 4, 2, 0}, {1, 3, 4, 2}};

// Tick directions of the engine: the tick runs along x (0) or along y (2).
constexpr int kAlongX = 0, kAlongY = 2;

// Stands in for the position of a category without a value, so that the arrays keep one entry per
// category and the later ones do not shift.
constexpr int16_t kNoTick = -10000;
constexpr int kCommonStyle = 28;  // the one style of plain high-low glyphs

// Draws a single tick as a run of one, with the same first and last position and no arrays. A
// negative length runs the other way from (x, y).
OogsObject* Tick(ChartRecord* chart, int direction, int16_t x, int16_t y, int16_t length, const ChDrawStyle* style,
                 OogsObject* group) {
  ChTickRun run{direction, 1, x, x, nullptr, y, nullptr, length, nullptr, 0};
  return ChEmitTickSeries(chart, &run, style, group);
}

}  // namespace

int ChHlcoKeyKind(ChartRecord* chart) {
  const bool close = ChSeriesDrawn(chart, 3, 4) != 0, open = ChSeriesDrawn(chart, 4, 4) != 0;
  if (close && open) return 3;
  if (open) return 2;
  return close ? 1 : 0;
}

// A kind out of range counts as high and low only, so the result is between 2 and 4 for any input
// and agrees with the used part of each kOrder row.
int ChHlcoKeyTextCount(int kind) {
  if (kind <= 0 || kind > 3) return 2;
  return kind == 3 ? 4 : 3;
}

// Never returns null, so callers can measure and add the text without a test. The check against
// the count keeps the unused zeros of kOrder from being read as series numbers.
const char* ChHlcoKeyText(ChartRecord* chart, int kind, int k) {
  if (kind < 0 || kind > 3 || k < 0 || k >= ChHlcoKeyTextCount(kind)) return "";
  const char* text = ChGetText(chart, CH_CLASS_LEGEND, kOrder[kind][k], 2);
  return text ? text : "";
}

// The sign of the length is dropped before clamping. Without a category axis the smallest length
// is used.
int ChHlcoTickLength(const ChPlotArea* area) {
  if (area->xAxis == nullptr) return 80;
  return std::clamp<int>(std::abs(ChValueToLength(0.7, area->xAxis)), 80, 800);
}

int ChPlotHlco(ChartRecord* chart, ChPlotArea* area) {
  ChAxis* xAxis = area->xAxis;
  ChAxis* yAxis = area->yAxis;
  if (xAxis == nullptr || yAxis == nullptr) return 1;
  const int glyphs = std::min<int>(area->seriesCount, 4);
  const bool close = ChSeriesDrawn(chart, 3, 4) != 0, open = ChSeriesDrawn(chart, 4, 4) != 0;
  const bool both = close && open;
  // Simple glyphs are a line with two crossbars, used when neither close nor open is drawn or
  // there are fewer than three series.
  const bool simple = glyphs < 3 || (!close && !open);
  // At least one point keeps the arrays from being empty and points - 1 from going negative.
  const int points = std::max<int>(1, area->pointCount);
  const int h = ChHlcoTickLength(area);
  std::vector<int16_t> pos(static_cast<size_t>(points)), len(static_cast<size_t>(points));
  const int16_t first = ChValueToPos(0, xAxis), last = ChValueToPos(points - 1, xAxis);
  const int log = yAxis->scaleKind == CH_SCALE_LOG;
  for (int l = 1; l <= glyphs; ++l) {
    if (ChErrorsPending()) return 0;
    if (!ChSeriesDrawn(chart, l, 4)) continue;
    ChDrawStyle style{};
    ChLineStyle(chart, simple ? kCommonStyle : l, &style);
    // One run draws the same mark for all categories. It points into pos and len, so refilling
    // those arrays changes what the next ChEmitTickSeries call draws.
    ChTickRun run{kAlongY, static_cast<uint16_t>(points), first, last, nullptr, 0, pos.data(), 0, len.data(), 0};
    if (l == 1) {
      for (int j = 0; j < points; ++j) {
        // The line needs both ends. pos holds the high end and len the signed way to the low one:
        // a high at 900 and a low at 400 give a length of -500.
        const double hi = ChSeriesValue(chart, 1, j + 1, log), lo = ChSeriesValue(chart, 2, j + 1, log);
        const size_t i = static_cast<size_t>(j);
        if (hi != CH_MISSING && lo != CH_MISSING) {
          pos[i] = ChValueToPos(hi, yAxis);
          len[i] = static_cast<int16_t>(ChValueToPos(lo, yAxis) - pos[i]);
        } else {
          pos[i] = kNoTick;
          len[i] = 0;
        }
      }
      if (!ChEmitTickSeries(chart, &run, &style, area->plotGroup)) return 0;
      if (simple) {
        // Plain high-low glyphs get a short crossbar at each end.
        run.direction = kAlongX;
        run.first = static_cast<int16_t>(first - h / 2);
        run.last = static_cast<int16_t>(last - h / 2);
        run.lengths = nullptr;
        run.length = static_cast<int16_t>(h);
        ChDrawStyle end{};
        ChLineStyle(chart, 1, &end);
        if (!ChEmitTickSeries(chart, &run, &end, area->plotGroup)) return 0;
        // Adding the length moves each position from the high to the low end, 900 - 500 = 400.
        // Categories without values have length 0 and so keep kNoTick.
        for (size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<int16_t>(pos[i] + len[i]);
        ChLineStyle(chart, 2, &end);
        if (!ChEmitTickSeries(chart, &run, &end, area->plotGroup)) return 0;
      }
      ++l;  // the low series went with the high one
      continue;
    }
    // Series 2 comes here only when the high series is not drawn. It has no glyph of its own, so
    // nothing is drawn for it.
    if (l != 3 && l != 4) continue;
    for (int j = 0; j < points; ++j) {
      const double v = ChSeriesValue(chart, l, j + 1, log);
      pos[static_cast<size_t>(j)] = v != CH_MISSING ? ChValueToPos(v, yAxis) : kNoTick;
    }
    run.direction = kAlongX;
    run.lengths = nullptr;
    // A lone close or open tick is centred on the high-low line. When both are drawn each takes
    // half the length from the line outward: close to the right, open to the left.
    if (!both) {
      run.length = static_cast<int16_t>(h);
      run.first = static_cast<int16_t>(first - h / 2);
      run.last = static_cast<int16_t>(last - h / 2);
    } else {
      run.length = static_cast<int16_t>(l == 3 ? h / 2 : -(h / 2));
    }
    if (!ChEmitTickSeries(chart, &run, &style, area->plotGroup)) return 0;
  }
  return ChErrorsPending() ? 0 : 1;
}

int ChDrawHlcoKey(ChLayoutRoot* root, ChLegendBlock* legend) {
  OogsObject* group = nullptr;
  ChartRecord* chart = root->chart;
  const int kind = legend->keyStyle;
  int w = legend->keySymbolWidth;
  const int k = legend->keyTextSpan;
  const ChTextHead& head = legend->head;
  int x = head.x + head.margin + w / 2;
  // y is the lower end of the sample line, which then runs up by k to one margin below the
  // legend's top.
  const int y = head.y - head.margin - k;
  ChDrawStyle style{};
  // The line has the common style for kind 0 and series 1's style otherwise, the same choice as in
  // the plot.
  ChSeriesKeyStyle(chart, kind == 0 ? kCommonStyle : 1, &style);
  const auto I = [](int v) { return static_cast<int16_t>(v); };
  if (!Tick(chart, kAlongY, I(x), I(y), I(k), &style, group)) return 0;
  if (kind == 0) {
    // x was the centre of the symbol; it moves to the left end, from where the crossbars run to
    // the right over the full width.
    if (w != 0) x -= w / 2;
    ChSeriesKeyStyle(chart, 1, &style);
    if (!Tick(chart, kAlongX, I(x), I(y + k), I(w), &style, group)) return 0;
    ChSeriesKeyStyle(chart, 2, &style);
    return Tick(chart, kAlongX, I(x), I(y), I(w), &style, group) != nullptr;
  }
  if (kind == 3) {
    // Close and open stand one and two thirds down the line. With k = 400, e is 133, so they are
    // at y + 267 and y + 134. As in the plot, close goes right and open left.
    const int e = static_cast<int>(k * 0.3333333333333333);
    w /= 2;
    ChSeriesKeyStyle(chart, 3, &style);
    if (!Tick(chart, kAlongX, I(x), I(y + k - e), I(w), &style, group)) return 0;
    ChSeriesKeyStyle(chart, 4, &style);
    return Tick(chart, kAlongX, I(x), I(y + k - 2 * e), I(-w), &style, group) != nullptr;
  }
  if (w != 0) x -= w / 2;
  ChSeriesKeyStyle(chart, kind == 1 ? 3 : 4, &style);
  return Tick(chart, kAlongX, I(x), I(y + k / 2), I(w), &style, group) != nullptr;
}

int ChEmitHlcoKeyTexts(ChLayoutRoot* root) {
  OogsObject* group = nullptr;
  ChartRecord* chart = root->chart;
  ChLegendBlock* legend = root->legend;
  if (legend == nullptr) return 1;
  // The kind is brought into range once, so the count and the texts below use the same row of the
  // order table.
  const int kind = std::clamp<int>(legend->keyStyle, 0, 3);
  const int n = ChHlcoKeyTextCount(kind);
  const ChTextHead& head = legend->head;
  uint32_t bytes = 0;
  std::vector<int16_t> widths(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* t = ChHlcoKeyText(chart, kind, i);
    // The label series is created with room for all texts, each with its terminating zero; the
    // measured widths are handed over later with the positions.
    bytes += static_cast<uint32_t>(std::strlen(t) + 1);
    int16_t lh = 0;
    ChMeasureString(chart, t, &widths[static_cast<size_t>(i)], &lh, &head.style);
  }
  constexpr uint8_t kLeftMiddle = 11;
  OogsObject* series = ChLabelSeriesNew(chart, &head.style, kLeftMiddle, static_cast<uint16_t>(n),
                                        static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0)), SERIES_AXIS_Y);
  if (series == nullptr) return 0;
  for (int i = 0; i < n; ++i)
    if (!ChLabelAdd(series, ChHlcoKeyText(chart, kind, i))) {
      // A series that did not take all its texts is deleted rather than left half filled.
      OogsDeleteObject(series);
      return 0;
    }
  // The first text is level with the top of the sample glyph and the last with its bottom; cross
  // puts them all one gap to the right of it.
  const int16_t first = static_cast<int16_t>(head.y - head.margin);
  const int16_t last = static_cast<int16_t>(first - legend->keyTextSpan);
  const int16_t cross = static_cast<int16_t>(head.x + head.margin + legend->keySymbolWidth + root->gap);
  const int16_t height = head.style.size;
  const ChLabelArrays a{&first, &last, nullptr, &cross, &height, widths.data(), nullptr};
  if (!ChLabelSetArrays(series, group ? group : chart->group, &a)) return 0;
  ChTagText(series, CH_CLASS_LEGEND, 0, 2);
  ChHandlePoints(series, n, nullptr);
  return 1;
}
