// 3D bar plots.
#include "chart/draw/ch3dbar.h"

#include <algorithm>
#include <cstdlib>

#include "chart/draw/chaxis.h"
#include "chart/draw/chplot.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"
#include "graphics/sysutils.h"

namespace {

// Draws each 3D bar as a side, a front and usually a top face. ChPlot3DBars takes the negative
// bars in one pass and the positive ones in the next, and ChPlot3DRow turns one series into
// positions and clipped lengths. ChDraw3DBars then emits the faces bar by bar. The arrays are
// shared by all rows and refilled for each, and the area's depth geometry must be complete
// beforehand. A result of 0 means an error and ends the plot.
int16_t I16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Bar width of a 3D chart: its percentage of the point step.
int BarWidth(ChartRecord* chart, const ChDepthGeometry* g) {
  int percent = ChGetOption(chart, CH_CLASS_SERIES, 0, 20);
  if (percent == CH_UNSET) percent = CH_DEFAULT_BAR_WIDTH;
  // 50 percent of a point step of 15 gives 7, as the fraction is cut off.
  return static_cast<int>(std::clamp(percent, 1, 100) * 0.01 * g->pointStep);
}

}  // namespace

int ChPlot3DBars(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  const ChDepthGeometry* g = area->depth;
  // Having nothing to draw counts as success, here and for zero slots below.
  if (g == nullptr || area->yAxis == nullptr) return 1;
  const int points = std::max<int>(1, area->pointCount);
  Ch3DArrays arrays;
  for (auto* v : {&arrays.front, &arrays.side, &arrays.lengths, &arrays.bases}) v->assign(static_cast<size_t>(points), 0);
  Ch3DRuns runs{};
  const int slots = ChBarSlots(0, area->seriesCount, chart);
  if (slots == 0) return 1;
  const int B = BarWidth(chart, g);
  // The rows stand in the order of the drawn series; a hidden series leaves no
  // empty row, as the steps of the floor count only the drawn ones.
  std::vector<int> rows(static_cast<size_t>(area->seriesCount) + 1, -1);
  // Series count from 1, so entry 0 stays unused. If series 2 of 3 is hidden, entries 1 to 3 hold
  // 0, -1 and 1.
  for (int s = 1, r = 0; s <= area->seriesCount; ++s)
    if (ChSeriesDrawn(chart, s, CH_KIND_BAR)) rows[static_cast<size_t>(s)] = r++;
  // Pass 2 draws the bars below zero, pass 1 those above; the positive ones come later and so
  // cover the negative ones where they overlap.
  for (const int pass : {2, 1}) {
    if ((pass == 2 && g->belowZero == 0) || (pass == 1 && g->aboveZero == 0)) continue;
    // In mode 0 higher rows stand further back, so going from the last series to the first paints
    // the nearest row last.
    for (int s = area->seriesCount; s >= 1; --s) {
      if (ChErrorsPending()) return 0;
      if (rows[static_cast<size_t>(s)] < 0) continue;
      if (!ChPlot3DRow(root, area, s, rows[static_cast<size_t>(s)], pass, slots, &arrays, &runs, B)) return 0;
    }
  }
  return ChErrorsPending() ? 0 : 1;
}

int ChPlot3DRow(ChLayoutRoot* root, ChPlotArea* area, int s, int r, int pass, int slots, Ch3DArrays* a,
                Ch3DRuns* runs, int B) {
  ChartRecord* chart = root->chart;
  const ChDepthGeometry* g = area->depth;
  ChAxis* yAxis = area->yAxis;
  const int points = std::max<int>(1, area->pointCount);
  const int x1 = g->corners[0], y1 = g->corners[4];
  const int base = g->belowZero ? g->zeroLine : y1;
  const int mode = g->mode;
  int shift, topHeight;
  if (mode == 0) {
    // k centres the bar in its point step and e centres its depth in the series step: steps of 60
    // and 30 with a width of 30 and a depth of 15 give 15 and 7.
    const int k = B != g->pointStep ? (g->pointStep - B) >> 1 : 0;
    const int e = g->seriesStep != g->barDepth ? (g->seriesStep - g->barDepth) >> 1 : 0;
    // Each row moves right by its share of dx and, in rowBase, up by one series step, which
    // together follow the slant of the floor.
    const int x = x1 + k + e + (slots ? g->dx / slots : 0) * r;
    const int rowBase = base + e + g->seriesStep * r;
    const int span = area->xAxis ? ChValueToLength(points - 1, area->xAxis) : 0;
    SysStep step{};
    int32_t at = 0, error = 0;
    // The span covers points - 1 gaps; a single point still passes 1 so that the divisor is not
    // zero.
    SysStepInit(x, x + span, points > 1 ? points - 1 : 1, &step, &at, &error);
    for (int p = 0; p < points; ++p) {
      a->front[static_cast<size_t>(p)] = I16(at);
      a->side[static_cast<size_t>(p)] = I16(at + B);
      a->bases[static_cast<size_t>(p)] = I16(rowBase);
      SysStepNext(&at, &error, &step);
    }
    shift = g->barDepth;
    // A dy of 0 gives a height of 0, for which ChDraw3DBars leaves out the top face.
    topHeight = g->dy ? (g->dx / g->dy) * g->barDepth : 0;
  } else {
    const int k = B != g->pointStep ? (g->pointStep - B) >> 1 : 0;
    const int e = g->seriesStep != g->barDepth ? (g->seriesStep - g->barDepth) >> 1 : 0;
    const int x = x1 + g->seriesStep * r + k + e;
    const int along = g->dx / points;
    for (int p = 0; p < points; ++p) {
      a->front[static_cast<size_t>(p)] = I16(x + along * p);
      a->side[static_cast<size_t>(p)] = I16(x + along * p + B);
      // In mode 1 the points run from back to front. With dy 60, a point step of 15, B 7 and k 4,
      // the first of four points stands at base + 49 and the last at base + 4, so nearer bars are
      // painted later.
      a->bases[static_cast<size_t>(p)] = I16(base + g->dy - B - k - g->pointStep * p);
    }
    shift = B;
    topHeight = g->dy ? (g->dx / g->dy) * B : 0;
  }
  // The bars of the pass's sign, clipped to the value axis from the zero line.
  const int16_t zero = ChValueToPos(0.0, yAxis);
  const int16_t pmin = ChValueToPos(yAxis->minimum, yAxis), pmax = ChValueToPos(yAxis->maximum, yAxis);
  bool any = false;
  for (int p = 0; p < points; ++p) {
    const size_t i = static_cast<size_t>(p);
    // Clears what the previous row left, so that a missing value draws no bar.
    a->lengths[i] = 0;
    const double v = ChSeriesValue(chart, s, p + 1, 0);
    if (v == CH_MISSING) continue;
    // The clipped length stands on the row's base, which lies at the zero line
    // or, with nothing below zero, on the floor at the axis minimum.
    int16_t b = zero;
    int16_t length = ChClipBar(&b, ChValueToLength(v, yAxis), pmin, pmax);
    // Bars of the other sign belong to the other pass and are dropped here.
    if ((pass == 1 && length < 0) || (pass == 2 && length > 0)) length = 0;
    a->lengths[i] = length;
    any = any || length != 0;
  }
  if (!any) return 1;
  return ChDraw3DBars(root, area, s, runs, a, mode, shift, topHeight);
}

int ChDraw3DBars(ChLayoutRoot* root, ChPlotArea* area, int s, Ch3DRuns* runs, Ch3DArrays* a, int mode, int t,
                 int topHeight) {
  ChartRecord* chart = root->chart;
  const ChDepthGeometry* g = area->depth;
  const int B = BarWidth(chart, g);
  ChDrawStyle sideStyle{}, frontStyle{}, topStyle{};
  ChBarStyle(chart, s, &sideStyle, 1);
  ChBarStyle(chart, s, &frontStyle, 0);
  ChBarStyle(chart, s, &topStyle, 2);
  const int points = static_cast<int>(a->lengths.size());
  for (int p = 0; p < points; ++p) {
    if (ChErrorsPending()) return 0;
    const size_t i = static_cast<size_t>(p);
    int16_t length = a->lengths[i];
    if (length == 0) continue;
    int16_t sideBase = a->bases[i], frontBase = a->bases[i];
    // In mode 1 the front face is the slanted one: it starts t higher and is emitted with -t
    // below, while the side face stays upright. In mode 0 the side face slants instead.
    if (mode == 1) frontBase = I16(frontBase + t);
    // The top face lies at the bar's upper end: base 200 with length 40 puts it at 240, with
    // length -40 at 200.
    int16_t topBase = I16(length > 0 ? a->bases[i] + length : a->bases[i]);
    int16_t topLength = I16(topHeight);
    const uint16_t stacked = mode == 1 ? CH_BAR_STACKED : 0;
    // The runs point at locals of this loop pass, so they must be emitted before it ends and not
    // read afterwards, though the struct belongs to the caller.
    runs->side = ChBarRun{stacked, 1, 0, 0, I16(g->barDepth), &length, &sideBase, 0};
    runs->front = ChBarRun{stacked, 1, 0, 0, I16(B), &length, &frontBase, 0};
    runs->top = ChBarRun{static_cast<uint16_t>(CH_BAR_STACKED | CH_BAR_TOP), 1, 0, 0,
                         I16(mode == 0 ? B : g->barDepth), &topLength, &topBase, 0};
    const int16_t side = a->side[i], front = a->front[i];
    if (mode == 0) {
      if (!ChEmitBarSeries(chart, &runs->side, &sideStyle, area->plotGroup, side, side, I16(t))) return 0;
      if (!ChEmitBarSeries(chart, &runs->front, &frontStyle, area->plotGroup, front, front, 0)) return 0;
      if (topLength != 0 &&
          !ChEmitBarSeries(chart, &runs->top, &topStyle, area->plotGroup, front, front, I16(t)))
        return 0;
    } else {
      if (!ChEmitBarSeries(chart, &runs->side, &sideStyle, area->plotGroup, side, side, 0)) return 0;
      if (!ChEmitBarSeries(chart, &runs->front, &frontStyle, area->plotGroup, front, front, I16(-t))) return 0;
      // In mode 1 the top starts from the side position and leans back to the left, hence the
      // negative offset.
      if (topLength != 0 &&
          !ChEmitBarSeries(chart, &runs->top, &topStyle, area->plotGroup, side, side, I16(-topHeight)))
        return 0;
    }
  }
  return 1;
}
