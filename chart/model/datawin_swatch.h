// A swatch: a small picture of how one series (or one pie slice) of a chart is
// drawn, painted from the chart's attributes into any device context.
#pragma once

#include "chart/model/chart.h"
#include "win/windows.h"

struct PBCContext;
struct MarkerPort;

// Paints the swatch of a series (slice -1) or of one slice of a pie into the box
// (left, top, right, bottom) of the DC, through the caller's drawing context and
// marker port; the caller resets the drawing context afterwards (PBCReset).
void ChPaintSeriesSwatch(ChartRecord* chart, PBCContext* drawing, MarkerPort* markers, int series, int slice, HDC dc,
                         int left, int top, int right, int bottom);
