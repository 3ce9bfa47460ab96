// The chart layout: where every part of a chart goes for one text scale, as the
// layout tree hung from the chart record.
#pragma once

#include "chart/draw/chlayout.h"

inline constexpr int CH_MIN_PLOT = 200;

int ChLayout(ChartRecord* chart, double textScale);
uint32_t ChLayoutFlags(ChartRecord* chart);
void ChFitHorizontal(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int right);
void ChFitVertical(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int bottom);
