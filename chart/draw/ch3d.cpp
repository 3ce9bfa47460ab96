// 3D axes: the front and slanted axes of a true 3D chart and its depth geometry.
#include "chart/draw/ch3d.h"

#include <algorithm>
#include <cmath>

#include "app/dbg.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chlay.h"
#include "chart/model/chattr.h"

namespace {

// Lays out the axes and depth of a 3D chart. The mode, 0 or 1, decides which of the area's xAxis
// and depthAxis runs along the front and which slants into the depth. ChLayout3D makes the front
// axis, fits depth and labels in two rounds, then has the shared depth geometry filled in.
// ChDepthGeometrySet therefore runs twice: first for mode and signs, later for corners and steps,
// which need final sizes.
void Trace(const char* text) {
  if ((DebugFlags() & 0x0800) && Dbg().debugLevel > 2) DbgPrintText(text);
}

ChAxis* SlantedAxis(ChPlotArea* area, int mode) { return mode == 1 ? area->xAxis : area->depthAxis; }
ChAxis* FrontAxis(ChPlotArea* area, int mode) { return mode == 1 ? area->depthAxis : area->xAxis; }

}  // namespace

int Ch3DMode(ChartRecord* chart) {
  const int m = ChGetOption(chart, CH_CLASS_FRAME, 0, 2);
  // Any option value other than 1, an unset one included, counts as mode 0.
  return m == 1 ? 1 : 0;
}

void ChDepthAxisPlacement(ChLayoutRoot* root, ChPlotArea*, ChAxis* axis) {
  const int mode = Ch3DMode(root->chart);
  // Axis 1 is in front in mode 0 and slanted in mode 1; with any other number it is the reverse.
  const bool front = (mode == 0) == (axis->number == 1);
  axis->labelClass = static_cast<int16_t>(axis->number == 1 ? CH_CLASS_AXIS_LABEL : CH_CLASS_SCALE);
  if (front) {
    axis->placement = CH_PLACE_BOTTOM;
    return;
  }
  axis->placement = static_cast<int16_t>(mode == 0 ? CH_PLACE_RIGHT : CH_PLACE_LEFT);
  axis->labelsFixed = 1;
  axis->labelStep = 1;
  // Reached for the slanted axis only, so this reverses it in mode 1 and not in mode 0.
  axis->reversed = static_cast<int16_t>(axis->number == 1);
}

int dRegSlantAxis(ChLayoutRoot* root, ChPlotArea* area) {
  Trace("dRegSlantAxis\r\n");
  const int mode = Ch3DMode(root->chart);
  ChAxis* axis = ChAxisNew(root, area, mode == 1 ? 1 : 4);
  if (mode == 1)
    area->xAxis = axis;
  else
    area->depthAxis = axis;
  return axis != nullptr;
}

ChAxis* dRegHorizAxis(ChLayoutRoot* root, ChPlotArea* area) {
  Trace("dRegHorizAxis\r\n");
  const int mode = Ch3DMode(root->chart);
  ChAxis* axis = ChAxisNew(root, area, mode == 1 ? 4 : 1);
  if (mode == 1)
    area->depthAxis = axis;
  else
    area->xAxis = axis;
  return axis;
}

void ComputeOriginForCombo(ChLayoutRoot* root, ChPlotArea* area) {
  ChAxis* bottom = ChAxisAt(area, CH_PLACE_BOTTOM);
  const int mode = Ch3DMode(root->chart);
  const double h = area->h, w = area->w;
  // With h 200 the limit is 317: w 300 gives a depth of 64 (300 * 0.2162), w 400 gives 82 (200 *
  // 0.4142).
  const double d = w < std::trunc(h * 1.5875) ? w * 0.2162 : h * 0.4142;
  ChDepthGeometry* g = area->depth;
  if (g) g->dx = g->dy = static_cast<int16_t>(d);
  if (bottom == nullptr) {
    Trace("ComputeOriginForCombo no bottom axis\r\n");
    return;
  }
  // The front edge gives up the depth at its start in mode 1 and at its end in mode 0.
  bottom->startOffset = static_cast<int16_t>(mode == 1 ? static_cast<int>(d) : 0);
  bottom->endOffset = static_cast<int16_t>(mode == 1 ? 0 : static_cast<int>(d));
}

void ChDepthGeometrySet(ChLayoutRoot* root, ChPlotArea* area, int first) {
  ChDepthGeometry* g = area->depth;
  ChartRecord* chart = root->chart;
  const int mode = Ch3DMode(chart);
  if (first) {
    g->mode = static_cast<int16_t>(mode);
    const uint8_t signs = area->yAxis ? area->yAxis->signs : 1;
    g->belowZero = static_cast<int16_t>((signs & 2) != 0);
    g->aboveZero = static_cast<int16_t>((signs & 1) != 0);
    g->ready = 1;
    return;
  }
  const int x = area->x, y = area->y, w = area->w, h = area->h, dx = g->dx, dy = g->dy;
  // Four x values, then four y values. With x 100, w 300, y 400, h 200 and both depths 60: 100,
  // 160, 340, 400, then 200, 260, 340, 400.
  const int corners[8] = {x, x + dx, x + w - dx, x + w, y - h, y - h + dy, y - dy, y};
  for (int i = 0; i < 8; ++i) g->corners[i] = static_cast<int16_t>(corners[i]);
  if (ChAxis* ya = area->yAxis) {
    g->zeroLine = ChValueToPos(0.0, ya);
    // If all values are negative, zero lies off the axis, so the line moves to the axis maximum.
    if (g->belowZero && ya->maximum < 0) g->zeroLine = ChValueToPos(ya->maximum, ya);
  }
  const int points = std::max<int>(1, root->pointCount);
  const int bars = ChShownBarSeries(chart, root->seriesCount);
  g->pointStep = static_cast<int16_t>((mode == 1 ? dy : w - dx) / points);
  // An empty plot has no series to step through.
  g->seriesStep = static_cast<int16_t>(bars > 0 ? (mode == 1 ? w - dx : dy) / bars : 0);
  // A percentage of seriesStep, which must be set first.
  g->barDepth = static_cast<int16_t>(ChGetOption(chart, 0, 0, 21) * 0.01 * g->seriesStep);
}

int ChLayout3D(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int bottom) {
  ChAxis* front = dRegHorizAxis(root, area);
  if (front == nullptr) return 0;
  front->head.h = front->head.lineHeight;
  const int m = ChGetOption(root->chart, CH_CLASS_AXIS_LABEL, 1, 2);
  ChFitVertical(root, area, legend, bottom);
  area->depth = static_cast<ChDepthGeometry*>(ChLayoutNew(root->chart, CH_LAY_DEPTH));
  if (area->depth == nullptr) return 0;
  ChDepthGeometrySet(root, area, 1);
  // The depth follows from the plot's size, which fitting the labels can change, hence a second
  // round.
  for (int round = 0; round < 2; ++round) {
    ComputeOriginForCombo(root, area);
    front->fitting = static_cast<int16_t>(m + 1);
    ChFitCategoryLabels(front, area, root);
    ChFitVertical(root, area, legend, bottom);
  }
  ChDepthGeometry* g = area->depth;
  // The depth was at most 0.4142 of the height it came from, so the cap at half applies only if
  // the last fit shrank the plot.
  g->dy = static_cast<int16_t>(area->h >= 2 * g->dx ? g->dx : area->h / 2);
  if (ChAxis* ya = area->yAxis) {
    ya->startOffset = 0;
    ya->endOffset = g->dy;
    // The value axis must be mapped before the next ChDepthGeometrySet, which converts values to
    // positions on it.
    ChAxisMap(area, ya);
  }
  ChDepthGeometrySet(root, area, 0);
  if (ChAxis* slanted = SlantedAxis(area, Ch3DMode(root->chart))) {
    slanted->startOffset = 0;
    slanted->endOffset = static_cast<int16_t>(area->h - g->dy);
  }
  (void)FrontAxis;
  return 1;
}
