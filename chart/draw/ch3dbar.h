// 3D bar plots: bars standing as boxes on the floor of a 3D chart, one row per
// series behind one another (or one row per point), each bar a side, a front and
// a top face, rows drawn back to front and bars below zero before those above.
#pragma once

#include <vector>

#include "chart/draw/chemit.h"
#include "chart/draw/chlayout.h"

// The working arrays of one row: per point the front and side x, the length and
// the base of the bar.
struct Ch3DArrays {
  std::vector<int16_t> front, side, lengths, bases;
};
// The front, side and top face runs, emitted one bar at a time.
struct Ch3DRuns {
  ChBarRun front, side, top;
};

int ChPlot3DBars(ChLayoutRoot* root, ChPlotArea* area);
// Row r (0-based among the drawn bar series) of series s in a pass (1 above
// zero, 2 below).
int ChPlot3DRow(ChLayoutRoot* root, ChPlotArea* area, int series, int row, int pass, int slots, Ch3DArrays* arrays,
                Ch3DRuns* runs, int barWidth);
int ChDraw3DBars(ChLayoutRoot* root, ChPlotArea* area, int series, Ch3DRuns* runs, Ch3DArrays* arrays, int mode,
                 int shift, int topHeight);
