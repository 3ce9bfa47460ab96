// Axes of a plot area: their records with placement, label band, fitting, grid
// and tick styles and titles; the value-to-page mapping; and the scaling of
// numeric axes (ranges, nice steps, logarithmic ticks, display exponents and
// the label texts written back into the chart).
#pragma once

#include <cstdint>

#include "chart/draw/chlayout.h"

inline constexpr int CH_PLACE_RIGHT = 1, CH_PLACE_LEFT = 2, CH_PLACE_TOP = 3, CH_PLACE_BOTTOM = 4;
inline constexpr int CH_SCALE_CATEGORY = 0, CH_SCALE_LINEAR = 1, CH_SCALE_LOG = 2;

ChAxis* ChAxisNew(ChLayoutRoot* root, ChPlotArea* area, int number);
ChAxisTitle* ChAxisTitleNew(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis);
ChAxis* ChAxisAt(ChPlotArea* area, int placement);
int ChAxisMap(ChPlotArea* area, ChAxis* axis);
int16_t ChValueToPos(double value, const ChAxis* axis);
int16_t ChValueToLength(double distance, const ChAxis* axis);
void ChAxisSpan(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, int16_t* low, int16_t* high);
void ChFitCategoryLabels(ChAxis* axis, ChPlotArea* area, ChLayoutRoot* root);
int ChTickBand(ChPlotArea* area, ChAxis* axis);
ChAxis* ChOtherYAxis(ChPlotArea* area, ChAxis* axis);
int ChTickLength(const ChLayoutRoot* root);
int ChShownBarSeries(ChartRecord* chart, int seriesCount);

// Scaling of numeric axes.
void ChAxisScale(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis);
// The range grown to whole multiples of a step of 1, 2 or 5 times a power of ten
// for about `intervals` intervals; returns the step.
double ChNiceStep(double* dmin, double* dmax, int intervals);
// The automatic ticks of a logarithmic axis over [dmin, dmax] (real values, not
// exponents); at most 64 values into out; their count.
int ChLogTickValues(double dmin, double dmax, double* out, int capacity);
int ChAutoUnits(const ChAxis* axis);
// The units caption of a display exponent ("" for 0).
void ChUnitsCaption(int exponent, char* out, int size);
bool ChErrorsPending();
