// The chart rebuild and its plot: the generated objects made afresh inside the
// chart's group from the layout tree, bar series with depth faces, value labels
// and stack connectors, and what the chart's elements are called and do when
// they are clicked.
#pragma once

#include <cstdint>

#include "chart/draw/chemit.h"

// The whole rebuild of a chart (installed as the chart model's renderer).
int ChRenderChart(ChartRecord* chart);
void ChPlot(ChLayoutRoot* root);
int ChPlotBars(ChLayoutRoot* root, ChPlotArea* area);
int ChCreatePlotGroup(ChartRecord* chart, ChPlotArea* area);
// The titles of the area's axes (the X axis's only in the main area); 0 when one
// failed or an error is pending.
int ChDrawAxisTitles(ChartRecord* chart, ChPlotArea* area);
int ChSeriesDrawn(ChartRecord* chart, int series, int kind);
int ChBarSlots(int stacked, int seriesCount, ChartRecord* chart);
double ChSeriesValue(ChartRecord* chart, int series, int point, int log);
// Clips a bar of base b and length L against the value axis positions; the new
// length (0 for a bar outside the range); the base may move.
int16_t ChClipBar(int16_t* base, int16_t length, int16_t pmin, int16_t pmax);

// Elements.
void ChSelectElementObjects(ChartRecord* chart, OogsObject* hit);
void ChElementStatusText(ChartRecord* chart, char* buffer, int size);
int ChOpenElementDialog(ChartRecord* chart, OogsObject* hit);
void ChRemarkSelection(ChartRecord* chart);

// Installs the rebuild into the chart model (the join step at start-up).
void ChDrawJoin();
