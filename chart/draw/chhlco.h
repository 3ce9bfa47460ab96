// High-low-close-open charts: the glyph of every category (a line from the high
// to the low value with close and open ticks), and the key of their legend that
// names the high, low, close and open marks.
#pragma once

#include "chart/draw/chlayout.h"

// 0 high and low only, 1 with close, 2 with open, 3 with both.
int ChHlcoKeyKind(ChartRecord* chart);
// The number of key texts of a kind: 2, 3 or 4.
int ChHlcoKeyTextCount(int kind);
// Key text k (0-based) of the kind: the second legend line of the high, close,
// open or low series, in the order the key shows them; "" when there is none.
const char* ChHlcoKeyText(ChartRecord* chart, int kind, int k);

// The close and open ticks' length: 0.7 of a category, within 80 to 800.
int ChHlcoTickLength(const ChPlotArea* area);
// Draws the glyphs of series 1 to 4 into the area's plot group; 0 when drawing
// must stop.
int ChPlotHlco(ChartRecord* chart, ChPlotArea* area);
// The key's sample glyph in the legend's top left corner, and its texts to the
// right of it, in the chart's group.
int ChDrawHlcoKey(ChLayoutRoot* root, ChLegendBlock* legend);
int ChEmitHlcoKeyTexts(ChLayoutRoot* root);
