// Pie plots: up to four pies in a grid in the plot area, one per series and one
// slice per item, flat or tilted with a side band, with exploded slices, slice,
// value and percentage labels beside each slice and a title under each pie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/draw/chlayout.h"

inline constexpr int CH_PIE_MAX = 4;
inline constexpr int CH_PIE_MAX_SLICES = 16;

// One pie of a plot.
struct ChPieRec {
  int16_t drawn;
  ChLayoutRoot* root;
  int16_t series;
  int16_t sliceCount;
  int16_t cellLeft, cellBottom, cellWidth, cellHeight;
  int16_t rx, ry, depth;
  int16_t cx, cy;
  int16_t sharedColours;  // slices take the colours and flags of series 1
  int16_t threeD;
  uint8_t shown[CH_PIE_MAX_SLICES];
  uint8_t exploded[CH_PIE_MAX_SLICES];
  int16_t sliceLabels;
  int16_t labelMargin;
  int16_t valueLabels, percentLabels;
  ChTextStyle valueStyle;
  double values[CH_PIE_MAX_SLICES];
  double total;
  int16_t largestLabel;
  int16_t titleLines, titleLineHeight, titleSpacing, titleTop;
};

// One row of labels of a pie (slice, value or percentage labels): a text, its
// width and its place per slice.
struct ChPieLabels {
  ChTextStyle style{};
  std::vector<std::string> texts;
  std::vector<int16_t> x, y, widths;

  void Add(const std::string& text, int16_t width, int16_t px, int16_t py) {
    texts.push_back(text);
    widths.push_back(width);
    x.push_back(px);
    y.push_back(py);
  }
};

// Draws the pies of the area; failures of single objects do not stop the chart.
int ChPlotPies(ChLayoutRoot* root, ChPlotArea* area);
void ChDrawPie(ChPieRec* pie);
void ChPieTitleSize(ChPieRec* pie);
// True for an angle (radians) on the left half of a pie.
int ChAngleOnLeft(double angle);
// A row of pie labels as one label series in the group, left-justified and
// centred on each place, every label marked; null for an empty row or when it
// cannot be made.
OogsObject* ChEmitPieLabelSeries(ChartRecord* chart, const ChPieLabels* labels, OogsObject* group, int cls,
                                 int subclass, int item);
OogsObject* ChEmitPieSliceLabels(ChPieRec* pie, const ChPieLabels* labels);
OogsObject* ChEmitPieValueLabels(ChPieRec* pie, const ChPieLabels* labels);
OogsObject* ChEmitPiePercentLabels(ChPieRec* pie, const ChPieLabels* labels);
// The pie's title lines centred under it.
OogsObject* ChEmitPieTitle(ChPieRec* pie);
// Column, row (counted upward), columns and rows of pie i (0-based) among n.
void ChPieGridCell(int i, int n, int wide, int* column, int* row, int* columns, int* rows);
