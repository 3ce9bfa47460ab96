// Drawing the axes of a plot area: grid lines and axis labels behind the plot,
// tick marks in front of it, for the X, Y, second Y and depth axes.
#pragma once

#include <vector>

#include "chart/draw/chemit.h"

// One kind of lines of an axis (major or minor grid lines or ticks), and the
// distances between its lines where they are not evenly spaced.
struct ChTickBlock {
  ChTickRun run{};
  std::vector<int16_t> gaps;
};

inline constexpr int CH_AXES_FRONT = 1, CH_AXES_BACK = 2;

// Every axis of the area for one pass; 0 when drawing must stop.
int ChDrawAxes(ChLayoutRoot* root, ChPlotArea* area, int mode);
int ChDrawAxis(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis, int mode);
// The coordinate across the axis where its ticks or grid lines start.
int16_t ChTickBase(const ChAxis* axis, const RECT* plot, int length, int grid, const ChPlotArea* area);
// Fills the block of a linear or category axis's major or minor lines; the count.
int ChAxisTicks(ChPlotArea* area, ChAxis* axis, int grid, ChTickBlock* block, int16_t pmax, int16_t pmin,
                int major);
// Fills the major and minor blocks of a logarithmic axis.
void ChLogAxisTicks(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, int grid, ChTickBlock* major,
                    ChTickBlock* minor);
// The label series of an axis: evenly spaced from the first major tick, or at the
// given anchors (count = the axis's label count).
int ChEmitAxisLabels(ChartRecord* chart, ChAxis* axis, const POINT* anchors, OogsObject* group);
// Anchors of the labels of a slanted 3D axis, one depth step apart.
void ChSlantLabelPositions(ChPlotArea* area, ChAxis* axis, POINT* out);
// The label justification code of an axis at its label angle.
int ChAxisLabelJustification(const ChAxis* axis);
