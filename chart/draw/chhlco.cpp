// The key of a high-low-close-open chart's legend.
#include "chart/draw/chhlco.h"

#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"

namespace {

// Series of the key texts, top to bottom: 1 high, 2 low, 3 close, 4 open.
constexpr int kOrder[4][4] = {{1, 2, 0, 0}, {1, 3, 2, 0}, {1, 4, 2, 0}, {1, 3, 4, 2}};

}  // namespace

int ChHlcoKeyKind(ChartRecord* chart) {
  const bool close = ChSeriesDrawn(chart, 3, 4) != 0, open = ChSeriesDrawn(chart, 4, 4) != 0;
  if (close && open) return 3;
  if (open) return 2;
  return close ? 1 : 0;
}

int ChHlcoKeyTextCount(int kind) {
  if (kind <= 0 || kind > 3) return 2;
  return kind == 3 ? 4 : 3;
}

const char* ChHlcoKeyText(ChartRecord* chart, int kind, int k) {
  if (kind < 0 || kind > 3 || k < 0 || k >= ChHlcoKeyTextCount(kind)) return "";
  const char* text = ChGetText(chart, CH_CLASS_LEGEND, kOrder[kind][k], 2);
  return text ? text : "";
}
