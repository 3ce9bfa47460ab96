// The axes and depth geometry of a true 3D chart: a horizontal axis along the
// front edge, a slanted axis into the depth, and the floor's corners and steps.
#pragma once

#include "chart/draw/chlayout.h"

int Ch3DMode(ChartRecord* chart);
// Placement, label class, fixed labels, reversal and label step of a category
// axis of a 3D chart.
void ChDepthAxisPlacement(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis);
int dRegSlantAxis(ChLayoutRoot* root, ChPlotArea* area);
ChAxis* dRegHorizAxis(ChLayoutRoot* root, ChPlotArea* area);
int ChLayout3D(ChLayoutRoot* root, ChPlotArea* area, ChLegendBlock* legend, int bottom);
void ComputeOriginForCombo(ChLayoutRoot* root, ChPlotArea* area);
void ChDepthGeometrySet(ChLayoutRoot* root, ChPlotArea* area, int first);
