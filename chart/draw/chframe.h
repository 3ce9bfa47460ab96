// The plot's frame: the background fill behind the plot, the frame lines and
// the zero lines in front of it, the floor and walls of a 3D plot, and the box
// of the data table. Each face is drawn in two passes, a fill object below and
// an outline object above.
#pragma once

#include "chart/draw/chemit.h"

struct ChTableLayout;

// The style of frame element (class 9) `subclass` for one pass (0 fill, 1
// outline); 0 when that pass draws nothing (hollow fill, or no line).
int ChWallStyle(ChartRecord* chart, int subclass, int pass, ChDrawStyle* out);
// Behind the plot: the background fill, or the walls of a 3D plot.
int ChDrawPlotBack(ChLayoutRoot* root, ChPlotArea* area);
// In front of the plot: the frame's sides and the zero lines (none for 3D plots).
int ChDrawPlotFront(ChLayoutRoot* root, ChPlotArea* area);
// The floor, side wall and back wall of a 3D box for one pass.
int ChDrawWalls(ChartRecord* chart, const ChDepthGeometry* box, int pass);
// The line at value 0 of a value axis, across the plot.
int ChDrawZeroLine(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, const ChDrawStyle* style, int vertical);
// The data table's box for one pass.
int ChDrawTableBox(ChTableLayout* table, int pass);
