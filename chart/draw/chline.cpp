// Line and XY plots.
#include "chart/draw/chline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chfit.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"

namespace {

// One series' value labels while its points are appended.
struct PointLabels {
  ChValueLabels labels{};
  // Set once the label series exists; FinishLabels may run only then.
  bool open = false;
  // One item per label added for a plotted point, kept in step with each other.
  std::vector<int16_t> xs, cross;
};

// Hands the label places over: the first label at the first point, the next
// ones the distance between their points further on; labels not added (the
// points that were left out) are filled with empty ones at the last place.
int FinishLabels(ChartRecord* chart, PointLabels* p, OogsObject* group) {
  ChValueLabels& l = p->labels;
  // The expected count was taken at the first plotted point, so later missing points leave a
  // shortfall. With 5 points starting at point 2, 4 are expected; if point 4 is missing, one empty
  // label is added. A failed add ends the loop, which could otherwise run forever.
  while (l.count < l.expected)
    if (!ChValueLabelAdd(chart, &l, "")) break;
  const size_t n = l.expected;
  // Zero gaps and the last y keep the filler labels on the last real one. The gap vector holds at
  // least one item, even for a single label.
  std::vector<int16_t> gaps(n > 1 ? n - 1 : 1, 0), cross(n, p->cross.empty() ? 0 : p->cross.back());
  for (size_t i = 0; i < p->cross.size() && i < n; ++i) cross[i] = p->cross[i];
  for (size_t i = 0; i + 1 < p->xs.size() && i + 1 < n; ++i)
    gaps[i] = static_cast<int16_t>(p->xs[i + 1] - p->xs[i]);
  const int16_t first = p->xs.empty() ? 0 : p->xs.front();
  const int16_t last = p->xs.empty() ? 0 : p->xs.back();
  const int16_t height = l.style.size;
  const ChLabelArrays a{&first, &last, gaps.data(), cross.data(), &height, l.widths, nullptr};
  const int ok = ChLabelSetArrays(l.series, group ? group : chart->group, &a);
  ChDrawStyle s{};
  s.element = ChElementId(CH_CLASS_VALUE_LABEL, 0, CH_KIND_TEXT, CH_ITEM_ALL);
  ChTagElement(l.series, &s);
  ChHandlePoints(l.series, l.count, nullptr);
  // Released only after ChLabelSetArrays has been given the widths, then cleared so the freed
  // pointer is not used again.
  ChLayoutRelease(chart, l.widths);
  l.widths = nullptr;
  return ok;
}

}  // namespace

double ChXValue(ChartRecord* chart, int xSet, int point, int log) {
  // Preset to missing because the result of ChGetValue is not checked.
  double v = CH_MISSING;
  // X sets are stored as series from 31 on: set 1 is series 31.
  ChGetValue(chart, CH_CLASS_SERIES, 30 + xSet, point, &v);
  if (v == CH_MISSING || !std::isfinite(v)) return CH_MISSING;
  if (log) return v <= 0 ? CH_MISSING : ChLog10(v);
  return v;
}

char* ChPointLabelText(double x, double y, const ChNumFormat* format, int xy, char* out, int size) {
  char a[64], b[64];
  std::string text;
  if (xy) text = std::string(ChValueToText(x, format, a, sizeof a)) + ", ";
  text += ChValueToText(y, format, b, sizeof b);
  // Longer text is cut to size - 1 characters. strncpy writes no terminator when it fills the
  // space, so the last byte is set by hand; size must be at least 1.
  std::strncpy(out, text.c_str(), static_cast<size_t>(size - 1));
  out[size - 1] = 0;
  return out;
}

int ChPlotLines(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  if (area->xAxis == nullptr || area->yAxis == nullptr) return 1;
  const bool xy = (root->flags & CHF_NUMERIC_X) != 0;
  // With this option series s reads X set s; otherwise all series share set 1.
  const bool ownX = xy && ChGetOption(chart, CH_CLASS_SERIES, 0, 3) == 1;
  const bool labelsOn = (root->flags & CHF_VALUE_LABELS) != 0;
  const int points = std::max<int>(1, area->pointCount);
  std::vector<POINT> line;
  line.reserve(static_cast<size_t>(points));
  ChTextStyle labelStyle{};
  ChNumFormat format{};
  if (labelsOn) {
    ChGetTextStyle(&labelStyle, chart, CH_CLASS_VALUE_LABEL, 0, 0, root->textScale);
    ChGetNumFormat(chart, &format, CH_CLASS_VALUE_LABEL, 0, 0);
  }
  const bool xLog = area->xAxis->scaleKind == CH_SCALE_LOG;
  for (int s = 1; s <= area->seriesCount; ++s) {
    if (ChErrorsPending()) return 0;
    if (!ChSeriesDrawn(chart, s, CH_KIND_LINE)) continue;
    ChDrawStyle style{};
    ChLineStyle(chart, s, &style);
    if (style.lineStyle == 8 && style.marker == 0 && !labelsOn) continue;
    // The bound is tested before seriesAxis is indexed, and a series falls back to the first value
    // axis when there is no second one.
    ChAxis* axis = s < 27 && area->seriesAxis[s] == 3 && area->y2Axis ? area->y2Axis : area->yAxis;
    const bool yLog = axis->scaleKind == CH_SCALE_LOG;
    const int xSet = ownX ? s : 1;
    line.clear();
    PointLabels labels;
    for (int p = 1; p <= points; ++p) {
      if (ChErrorsPending()) break;
      // Without numeric X the points stand at 0, 1, 2 and so on.
      const double x = xy ? ChXValue(chart, xSet, p, xLog) : p - 1;
      const double y = ChSeriesValue(chart, s, p, yLog);
      // A missing point is left out without breaking the line: if point 3 is missing, point 2
      // joins straight to point 4.
      if (x == CH_MISSING || y == CH_MISSING) continue;
      const POINT at{ChValueToPos(x, area->xAxis), ChValueToPos(y, axis)};
      line.push_back(at);
      if (!labelsOn) continue;
      if (!labels.open) {
        // Opened at the first plotted point, so a series with none creates no label series. Room
        // is asked for all points from here on: 4 when point 2 of 5 is the first.
        if (!ChEmitValueLabels(chart, &labels.labels, &labelStyle, 1, static_cast<uint16_t>(points - p + 1)))
          return 0;
        labels.open = true;
      }
      // The texts show the values as entered, in the units of the value axis.
      const double rawX = xy ? ChXValue(chart, xSet, p, 0) : 0;
      // Read again without the logarithm, since y may hold a log10 used only for placing.
      const double rawY = ChSeriesValue(chart, s, p, 0);
      char text[160];
      ChPointLabelText(rawX / axis->unitDivisor, rawY / axis->unitDivisor, &format, xy, text, sizeof text);
      ChValueLabelAdd(chart, &labels.labels, text);
      labels.xs.push_back(at.x);
      labels.cross.push_back(static_cast<int16_t>(at.y + root->gap));
    }
    if (xy) {
      ChFitCurve(chart, s);
      if (ChFitKind(chart, s) != CH_FIT_NONE) {
        // Changed before ChEmitPoly below, so the series' own polyline uses style 8 next to the
        // fitted curve while its marker setting is kept.
        style.lineStyle = 8;
        ChDrawFitCurve(root, area, s);
      }
    }
    // A lone point shows its marker; the line needs two.
    if (!ChErrorsPending() && (line.size() > 1 || (line.size() == 1 && style.marker)))
      ChEmitPoly(chart, line.data(), static_cast<int>(line.size()), &style, area->plotGroup);
    // Also reached when a pending error ended the point loop, so the label widths are still
    // released.
    if (labels.open && !FinishLabels(chart, &labels, area->plotGroup)) return 0;
  }
  return ChErrorsPending() ? 0 : 1;
}
