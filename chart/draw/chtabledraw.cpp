// Data table drawing.
#include "chart/draw/chtabledraw.h"

#include <algorithm>
#include <vector>

#include "chart/draw/chframe.h"
#include "chart/draw/chlegenddraw.h"
#include "chart/draw/chtable.h"
#include "chart/model/chattr.h"
#include "graphics/oogs_series.h"

namespace {

constexpr int kColumnRules = 5, kRowRules = 6;

int16_t I16(int v) { return static_cast<int16_t>(v); }

struct Geometry {
  const ChTableLayout* t;
  int Top() const { return t->bottom + t->h; }
  int HeadingMiddle() const { return Top() - t->headingHeight / 2; }
  int RowMiddle(int r) const { return t->rowPositions[r] + t->rowHeight / 2; }
  int RowTop(int r) const { return t->rowPositions[r] + t->rowHeight; }
  int Left(int c) const { return t->columnPositions[c]; }
  int Right(int c) const { return t->columnPositions[c] + t->columnWidths[c]; }
  int Centre(int c) const { return t->columnPositions[c] + t->columnWidths[c] / 2; }
  // Series k's column (table chart) or row (under a graph) exists.
  bool Shown(int k) const { return k >= 0 && k < t->seriesCount && t->shown[k]; }
  bool ColumnKept(int c) const { return !t->seriesAsColumns || Shown(c); }
  bool RowKept(int r) const { return t->seriesAsColumns || Shown(r); }
};

uint16_t LabelCount(OogsObject* series) {
  LabelSeriesDesc shape{};
  return series && OogsGetShape(series, &shape) ? shape.count : 0;
}

// Places a label series of the layout and takes it over from the layout, so that
// freeing the layout leaves it in the chart. Anchors are asked for by label.
template <typename F>
int Take(ChartRecord* chart, OogsObject** slot, F at, int cls, int subclass) {
  if (*slot == nullptr) return 1;
  const int n = LabelCount(*slot);
  if (n == 0) return 0;
  std::vector<POINT> anchors(static_cast<size_t>(n));
  std::vector<int16_t> widths(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) at(i, &anchors[static_cast<size_t>(i)], &widths[static_cast<size_t>(i)]);
  OogsObject* series = *slot;
  *slot = nullptr;  // in the chart's group from here on
  if (!ChPlaceLabelsAt(chart, series, anchors, widths, nullptr)) return 0;
  ChTagText(series, cls, subclass, CH_ITEM_ALL);
  return 1;
}

// The justification of a cell series: numbers to the right, texts as their series says.
int CellAlign(ChartRecord* chart, const ChTableLayout* t, int k) {
  if (t->numeric[k]) return 2;
  const int a = ChGetTextAttr(chart, 0, k + 1, CH_TA_ALIGN);
  return a == 0 ? 0 : a == 2 ? 2 : 1;
}

int Anchor(int align, int left, int right, int margin) {
  if (align == 0) return left + margin;
  if (align == 2) return right - margin;
  return (left + right) / 2;
}

// The texts and key sample of a series' row key under a graph, centred in the key column.
struct RowKey {
  int left, keyLeft, keyWidth, unitLeft;
};

RowKey RowKeyOf(const ChTableLayout* t, int k) {
  const int mx = t->marginX;
  int texts = t->legendWidths[k][0];
  if (t->legendWidths[k][1]) texts += mx + t->legendWidths[k][1];
  const int unit = t->unitWidths[k][0] ? mx + t->unitWidths[k][0] : 0;
  const int block = texts + mx + 4 * mx + unit;
  RowKey r{};
  r.left = t->x + (t->keyWidth - block) / 2;
  r.keyLeft = r.left + texts + mx;
  r.keyWidth = 4 * mx;
  r.unitLeft = r.keyLeft + r.keyWidth + mx;
  return r;
}

int Rules(ChartRecord* chart, int subclass, const std::vector<int16_t>& at, bool vertical, int base, int length) {
  if (at.empty() || length == 0) return 1;
  ChLineSpec line{};
  ChDrawStyle style{};
  ChGridDrawStyle(chart, &line, &style, subclass, 0);
  style.element = ChElementId(CH_CLASS_GRID, subclass, CH_KIND_GRID, CH_ITEM_ALL);
  std::vector<int16_t> gaps;
  for (size_t i = 1; i < at.size(); ++i) gaps.push_back(I16(at[i] - at[i - 1]));
  ChTickRun run{};
  run.direction = vertical ? 2 : 0;
  run.flags = vertical ? 0 : SERIES_AXIS_Y;
  run.count = static_cast<uint16_t>(at.size());
  run.first = at.front();
  run.last = at.back();
  run.gaps = gaps.empty() ? nullptr : gaps.data();
  run.base = I16(base);
  run.length = I16(length);
  return ChEmitTickSeries(chart, &run, &style, nullptr) != nullptr;
}

}  // namespace

int ChTableRules(ChTableLayout* t) {
  ChartRecord* chart = t->root->chart;
  const Geometry g{t};
  const int top = g.Top();
  const int nc = t->seriesAsColumns ? t->shownSeries : t->pointCount;
  const int nr = t->seriesAsColumns ? t->pointCount : t->shownSeries;
  // The vertical extent of column rules by their option: below the headings,
  // the heading band only, or the whole height.
  const auto extent = [&](int option, int* base, int* length) {
    const int v = ChGetOption(chart, CH_CLASS_GRID, kColumnRules, option);
    if (v == 1) {
      *base = t->bottom;
      *length = t->h - t->headingHeight;
    } else if (v == 2) {
      *base = top - t->headingHeight;
      *length = t->headingHeight;
    } else {
      *base = t->bottom;
      *length = t->h;
    }
  };
  int base = 0, length = 0;
  if (nc >= 1) {
    extent(1, &base, &length);
    if (!Rules(chart, kColumnRules, {I16(t->x + t->keyWidth)}, true, base, length)) return 0;
  }
  if (nc > 1) {
    std::vector<int16_t> at;
    for (int c = 0; c < t->columns; ++c)
      if (g.ColumnKept(c)) at.push_back(t->columnPositions[c]);
    if (!at.empty()) at.erase(at.begin());
    extent(0, &base, &length);
    if (!Rules(chart, kColumnRules, at, true, base, length)) return 0;
  }
  const int from = t->keyRuleFull ? t->x : t->x + t->keyWidth;
  const int across = t->x + t->w - from;
  if (nr >= 1 && !Rules(chart, kRowRules, {I16(top - t->headingHeight)}, false, from, across)) return 0;
  if (nr > 1 || (nr == 1 && t->totals)) {
    // Under every kept row but the last data row; under that one too when totals follow.
    std::vector<int16_t> at;
    for (int r = 0; r < t->rows; ++r)
      if (g.RowKept(r)) at.push_back(t->rowPositions[r]);
    if (!t->totals && !at.empty()) at.pop_back();
    if (!Rules(chart, kRowRules, at, false, from, across)) return 0;
  }
  return 1;
}

int ChTableKeys(ChTableLayout* t) {
  ChartRecord* chart = t->root->chart;
  if (!t->underGraph) return 1;
  const Geometry g{t};
  for (int k = 0; k < t->seriesCount; ++k) {
    if (!g.Shown(k)) continue;
    const RowKey key = RowKeyOf(t, k);
    ChDrawStyle style{};
    ChSeriesKeyStyle(chart, k + 1, &style);
    if (ChSeriesKind(chart, k + 1) == 2) {
      if (!ChEmitKeyLine(chart, I16(key.keyLeft), I16(g.RowMiddle(k)), I16(key.keyWidth), &style, nullptr)) return 0;
      continue;
    }
    const RECT box{I16(key.keyLeft), I16(g.RowTop(k) - t->marginY), I16(key.keyLeft + key.keyWidth),
                   I16(t->rowPositions[k] + t->marginY)};
    if (!ChEmitRect(chart, &box, &style, nullptr)) return 0;
  }
  return 1;
}

int ChTableTexts(ChTableLayout* t) {
  ChartRecord* chart = t->root->chart;
  const Geometry g{t};
  const int mx = t->marginX;
  const int headMiddle = g.HeadingMiddle();
  const bool columns = t->seriesAsColumns != 0;
  // The X-axis title over the key column.
  if (t->underGraph && !Take(chart, &t->titleLabels, [&](int, POINT* p, int16_t* w) {
        *p = POINT{I16(t->x + t->keyWidth / 2), I16(headMiddle)};
        *w = t->titleWidth;
      }, CH_CLASS_AXIS_TITLE, 1))
    return 0;
  // Series headings: over their columns, or side by side in their row's key.
  for (int k = 0; k < t->seriesCount; ++k) {
    if (!g.Shown(k)) continue;
    const auto heading = [&](int line, POINT* p, int16_t* w) {
      *w = t->legendWidths[k][std::min(line, 1)];
      if (columns) {
        int y = headMiddle;
        if (t->mostLegendLines == 2) {
          const int first = headMiddle + (t->headingHeight - t->marginY) / 4;
          y = line == 0 ? first : first + (t->marginY - t->headingHeight) / 2;
        }
        *p = POINT{I16(g.Centre(k)), I16(y)};
      } else {
        const RowKey key = RowKeyOf(t, k);
        const int x = line == 0 ? key.left : key.left + t->legendWidths[k][0] + mx;
        *p = POINT{I16(x), I16(g.RowMiddle(k))};
      }
    };
    if (!Take(chart, &t->legendLabels[k], heading, CH_CLASS_LEGEND, k + 1)) return 0;
  }
  if (!ChTableKeys(t)) return 0;
  // Point headings: down the key column, or across the heading band.
  if (!Take(chart, &t->pointLabels, [&](int j, POINT* p, int16_t* w) {
        *w = t->pointWidths[j];
        *p = columns ? POINT{I16(t->x + mx), I16(g.RowMiddle(j))} : POINT{I16(g.Centre(j)), I16(headMiddle)};
      }, CH_CLASS_AXIS_LABEL, 1))
    return 0;
  // Cells, and each series' unit text once.
  for (int k = 0; k < t->seriesCount; ++k) {
    if (!g.Shown(k)) continue;
    const int align = CellAlign(chart, t, k);
    const int unitWidth = t->unitWidths[k][0];
    const bool unitAfter = unitWidth > 0 && !t->unitFirst[k];
    const auto cell = [&](int j, POINT* p, int16_t* w) {
      *w = t->cellWidths[k * t->pointCount + j];
      const int c = columns ? k : j;
      int right = g.Right(c);
      // In a column of its own, a unit after the numbers takes the column's right end.
      if (columns && unitAfter) right -= unitWidth + mx;
      const int x = Anchor(align, g.Left(c), right, mx);
      *p = POINT{I16(x), I16(g.RowMiddle(columns ? j : k))};
    };
    if (!Take(chart, &t->cellLabels[k], cell, CH_CLASS_SERIES, k + 1)) return 0;
    const auto unit = [&](int, POINT* p, int16_t* w) {
      *w = I16(unitWidth);
      if (columns) {
        const int x = t->unitFirst[k] ? g.Left(k) + mx : g.Right(k) - mx;
        *p = POINT{I16(x), I16(g.RowMiddle(0))};
      } else {
        const int left = RowKeyOf(t, k).unitLeft;
        *p = POINT{I16(t->unitFirst[k] ? left : left + unitWidth), I16(g.RowMiddle(k))};
      }
    };
    if (!Take(chart, &t->unitLabels[k], unit, CH_CLASS_SERIES, k + 1)) return 0;
  }
  // Totals: the caption with the row keys, then one total per column.
  if (t->totals) {
    const int row = g.RowMiddle(t->rows);
    if (!Take(chart, &t->totalsCaptionLabels, [&](int, POINT* p, int16_t* w) {
          *w = t->totalsCaptionWidth;
          *p = POINT{I16(t->x + mx), I16(row)};
        }, CH_CLASS_AXIS_LABEL, 1))
      return 0;
    if (!Take(chart, &t->totalLabels, [&](int c, POINT* p, int16_t* w) {
          *w = c < t->columns ? t->totalWidths[c] : 0;
          *p = POINT{I16(c < t->columns ? g.Right(c) - mx : t->x + t->w - mx), I16(row)};
        }, CH_CLASS_AXIS_LABEL, 1))
      return 0;
  }
  return 1;
}

int ChPlotTable(ChLayoutRoot* root, ChTableLayout* t) {
  if (t == nullptr) return 1;
  const int ok = ChDrawTableBox(t, 0) && ChTableRules(t) && ChDrawTableBox(t, 1) && ChTableTexts(t);
  ChTableLayoutFree(root->chart, t);
  if (root->table == t) root->table = nullptr;
  return ok;
}
