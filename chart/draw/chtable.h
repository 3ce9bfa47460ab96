// The data table of a chart: the chart's numbers as a grid, either the whole
// chart (the Table type: one column per series, one row per point) or under the
// graph (one column per category lined up with the plot, one row per series).
// Its layout measures every key, heading and cell, sizes rows and columns, fits
// the grid to its area and leaves positions and filled label series for the
// table's drawing.
#pragma once

#include <cstdint>

#include "chart/draw/chlayout.h"

struct ChNumFormat;

struct ChTableLayout {
  ChLayoutRoot* root;
  int16_t x, bottom, w, h;  // the table rectangle (its bottom edge, not its top)
  int16_t seriesCount, shownSeries, pointCount;
  int16_t pointsPerSeries[26];
  int16_t mostLegendLines;
  int16_t legendLines[26];
  int16_t shown[26];    // the series has a row (column) of its own
  int16_t numeric[26];  // the series holds numbers, not texts
  int16_t seriesAsColumns;
  int16_t columns, rows;  // index ranges: series or points; hidden series take no room
  OogsObject* titleLabels;  // the X-axis title over the key column (under a graph)
  int16_t titleHeight, titleWidth;
  int16_t cellLineHeight;
  int16_t* sizes;  // the one block holding the arrays below
  OogsObject* legendLabels[26];  // each series' legend lines: its row key or column heading
  int16_t legendWidths[26][2];
  int16_t keyLineHeight;
  int16_t headingLineHeight;
  OogsObject* pointLabels;  // the X labels: column headings or row keys
  int16_t pointLineHeight;
  int16_t* pointWidths;     // per point
  OogsObject* cellLabels[26];
  int16_t* cellWidths;  // series x points, series by series
  int16_t headingHeight, rowHeight;
  int16_t marginX, marginY;
  double yScale;
  int16_t* rowPositions;  // bottom edge of each row; the totals row last
  int16_t keyWidth;
  int16_t* columnWidths;
  double xScale;
  int16_t* columnPositions;  // left edge of each column
  double textScale;
  int16_t* totalWidths;  // per column
  OogsObject* totalLabels;
  int16_t totalsCount, totalsCaptionWidth;
  OogsObject* totalsCaptionLabels;
  int16_t fixedSize, heightPercent, widthPercent, equalColumns, totals, keyRuleFull, headingBoxed;
  int16_t underGraph;
  int16_t unitMode[26];  // 0 none; else the series' unit text stands once in a cell of its own
  OogsObject* unitLabels[26];
  int16_t unitWidths[26][2];  // width and line height of the unit text
  int16_t unitFirst[26];
  int16_t labelsTaken;  // set by the drawing once it owns the label series
};

// The table in the area: the whole chart's table, or the one under its graph.
ChTableLayout* ChLayoutTable(ChLayoutRoot* root, ChPlotArea* area, int underGraph);
// Deletes the label series the drawing did not take over and frees the layout.
void ChTableLayoutFree(ChartRecord* chart, ChTableLayout* table);
// The centres of the first and last data columns.
void ChTableSpan(const ChTableLayout* table, int16_t* first, int16_t* last);
// Whether a table under the graph needs its key column: a series has a legend
// text or the X axis has a title.
int ChTableNeedsKey(ChLayoutRoot* root);
// The most digits after the decimal separator among the series' formatted values.
int ChDecimalsWidth(ChartRecord* chart, int series);
// Moves the format's text (currency symbol, "%" or "X") into the buffer and clears
// it in the format; whether it came before the number.
int ChTakeSuffix(ChNumFormat* format, char* buffer, int size);
