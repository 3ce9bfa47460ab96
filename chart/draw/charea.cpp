// Area plots.
#include "chart/draw/charea.h"

#include <algorithm>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"

// Draws area series as filled polygons between their own top edge and the edge below, then runs a
// line along the top. One point array carries the state from series to series: the last top edge
// is turned round to become the next lower edge, so the order of the loop matters. Stacked values
// add to the stored edge, others replace it, and a missing value counts as 0.
int ChPlotAreas(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  ChAxis* x = area->xAxis;
  ChAxis* y = area->yAxis;
  if (x == nullptr || y == nullptr) return 1;
  const bool stacked = ChGetOption(chart, CH_CLASS_SERIES, 0, 2) == 1;
  const int n = std::max<int>(1, area->pointCount);
  // The first half holds the top edge, left to right; the second the edge below it.
  std::vector<POINT> pts(static_cast<size_t>(2 * n));
  // The base is the zero line, or the axis minimum when that is above zero: a minimum of 20 puts
  // it at 20.
  const int16_t base = ChValueToPos(std::max(y->minimum, 0.0), y);
  for (int p = 0; p < n; ++p) pts[static_cast<size_t>(p)] = POINT{ChValueToPos(p, x), base};
  bool first = true;
  for (int s = 1; s <= area->seriesCount; ++s) {
    if (ChErrorsPending()) return 0;
    if (!ChSeriesDrawn(chart, s, CH_KIND_AREA)) continue;
    ChDrawStyle outline{};
    ChAreaStyle(chart, s, &outline);
    ChDrawStyle fill = outline;
    fill.lineColour = fill.fillColour;
    fill.lineStyle = CH_DEFAULT_LINE_STYLE;
    fill.lineWidth = CH_DEFAULT_LINE_WIDTH;
    outline.element = (outline.element & ~0xF000u) | (CH_KIND_LINE << 12);
    // This must come before the loop that overwrites the tops. With n = 3, points 0, 1, 2 go to 5,
    // 4, 3, so the polygon runs back from right to left.
    if (!first)
      for (int p = 0; p < n; ++p) pts[static_cast<size_t>(2 * n - 1 - p)] = pts[static_cast<size_t>(p)];
    int present = 0;
    for (int p = 1; p <= n; ++p) {
      double v = ChSeriesValue(chart, s, p, 0);
      if (v != CH_MISSING)
        ++present;
      else
        v = 0;
      POINT& top = pts[static_cast<size_t>(p - 1)];
      top.y = stacked ? static_cast<int16_t>(top.y + ChValueToLength(v, y)) : ChValueToPos(v, y);
      top.x = ChValueToPos(p - 1, x);
    }
    // A series with fewer than two values draws nothing, but its edge still serves the next one.
    if (present > 1) {
      OogsObject* polygon;
      if (first) {
        std::vector<POINT> shape(pts.begin(), pts.begin() + n);
        shape.push_back(POINT{pts[static_cast<size_t>(n - 1)].x, base});
        shape.push_back(POINT{pts[0].x, base});
        polygon = ChEmitPoly(chart, shape.data(), n + 2, &fill, area->plotGroup);
      } else {
        polygon = ChEmitPoly(chart, pts.data(), 2 * n, &fill, area->plotGroup);
      }
      if (polygon && outline.lineStyle != 0 && outline.lineStyle != 8)
        ChEmitPoly(chart, pts.data(), n, &outline, area->plotGroup);
    }
    first = false;
  }
  return ChErrorsPending() ? 0 : 1;
}
