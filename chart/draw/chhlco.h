// High-low-close-open charts: the kind of key their legend shows and the key's
// texts, which name the high, low, close and open marks.
#pragma once

#include "chart/model/chart.h"

// 0 high and low only, 1 with close, 2 with open, 3 with both.
int ChHlcoKeyKind(ChartRecord* chart);
// The number of key texts of a kind: 2, 3 or 4.
int ChHlcoKeyTextCount(int kind);
// Key text k (0-based) of the kind: the second legend line of the high, close,
// open or low series, in the order the key shows them; "" when there is none.
const char* ChHlcoKeyText(ChartRecord* chart, int kind, int k);
