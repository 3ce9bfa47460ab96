// The text blocks a chart lays out around its plot: headings, notes and the legend.
#pragma once

#include "chart/draw/chlayout.h"

// The headings (true) or the notes block, or null when there is none.
ChTextBlock* ChLayoutText(ChLayoutRoot* root, int headings);
// The legend, or null when it has no entries.
ChLegendBlock* ChLayoutLegend(ChLayoutRoot* root, int beside, int outside);
