// Line and XY plots: every line series of a plot area as one polyline with its
// markers and value labels; XY series take their X places from X values and
// carry a fitted curve.
#pragma once

#include "chart/draw/chlayout.h"
#include "chart/draw/chstyle.h"

// Draws the line series of the area; 0 when drawing must stop.
int ChPlotLines(ChLayoutRoot* root, ChPlotArea* area);
// The X value of a point of an XY chart from X set `xSet` (1 the shared set);
// missing stays missing; on a logarithmic X axis values <= 0 are missing and the
// others are their log10.
double ChXValue(ChartRecord* chart, int xSet, int point, int log);
// The text of a point's value label: "x, y" for XY charts, else y alone.
char* ChPointLabelText(double x, double y, const ChNumFormat* format, int xy, char* out, int size);
