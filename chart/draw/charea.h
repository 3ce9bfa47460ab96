// Area plots: the series of an area chart as filled polygons, stacked on one
// another or each rising from the base line, each top edge drawn again as a line.
#pragma once

#include "chart/draw/chlayout.h"

// Draws the area series of the plot area; 0 when drawing must stop.
int ChPlotAreas(ChLayoutRoot* root, ChPlotArea* area);
