// Curve fit: least-squares trend lines of XY series (linear, exponential,
// logarithmic and power), their coefficients kept in the chart, and the curve
// drawn within the value axis.
#pragma once

#include "chart/draw/chlayout.h"

inline constexpr int CH_FIT_LINEAR = 0, CH_FIT_EXPONENTIAL = 1, CH_FIT_LOGARITHMIC = 2, CH_FIT_POWER = 3,
                     CH_FIT_NONE = 4;
// Transforms between data and axis units: 1 identity, 2 log10, 3 ten to the power.
inline constexpr int CH_FIT_IDENTITY = 1, CH_FIT_LOG = 2, CH_FIT_EXP = 3;

// The series' fit kind; a value out of range counts as no fit.
int ChFitKind(ChartRecord* chart, int series);
// Computes the fit of the series and stores r², slope, intercept and the number
// of points used (all cleared when there is no fit).
void ChFitCurve(ChartRecord* chart, int series);
// Draws the stored fit of the series into the area's plot group; 0 when the
// curve could not be made.
int ChDrawFitCurve(ChLayoutRoot* root, ChPlotArea* area, int series);
double ChFitForward(int transform, double v);
double ChFitInverse(int transform, double v);
