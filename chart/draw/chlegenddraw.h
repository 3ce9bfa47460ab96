// Drawing the chart's text blocks: the headings and notes with their boxes, and
// the legend with its box, a key sample and one or two texts per entry (the key
// of a high-low-close-open chart is drawn by that chart's code).
#pragma once

#include <vector>

#include "chart/draw/chemit.h"

// The headings (true) or notes block; a missing block draws nothing. 0 when
// drawing must stop.
int ChDrawTextBlock(ChLayoutRoot* root, ChTextBlock* block, int headings);
// One line of a text block as a label of its own, tagged (cls, line).
int ChEmitTextLines(ChartRecord* chart, int cls, int line, const char* text, POINT anchor, const ChTextStyle* style,
                    int justification, OogsObject* group);

// The legend, down the side when it stands beside the plot, else across.
int ChPlotLegend(ChLayoutRoot* root);
int ChDrawLegendDown(ChLayoutRoot* root, ChLegendBlock* legend);
int ChDrawLegendAcross(ChLayoutRoot* root, ChLegendBlock* legend);
void ChReverseLegendOrder(ChLegendBlock* legend);
// Every entry text of the legend as one label series in the legend's style,
// tagged with the legend's text class.
int ChEmitLegendTexts(ChartRecord* chart, const ChLegendBlock* legend, const std::vector<const char*>& texts,
                      const std::vector<POINT>& anchors, const std::vector<int16_t>& widths, int justification);
// A line sample of a key, `width` long from (x, y).
OogsObject* ChEmitKeyLine(ChartRecord* chart, int16_t x, int16_t y, int16_t width, const ChDrawStyle* style,
                          OogsObject* group);

// Texts at anchors of their own, as one label series put into the group.
OogsObject* ChEmitLabelsAt(ChartRecord* chart, const ChTextStyle* style, int justification,
                           const std::vector<const char*>& texts, const std::vector<POINT>& anchors,
                           const std::vector<int16_t>& widths, OogsObject* group);
// A label series made earlier put into the group at anchors of its own.
int ChPlaceLabelsAt(ChartRecord* chart, OogsObject* series, const std::vector<POINT>& anchors,
                    const std::vector<int16_t>& widths, OogsObject* group);
