// Data table drawing: the Table chart's cells, headings and rules in their places,
// a series without data, a single column, totals, the table under a bar graph
// with its row keys, and label series that all end in the chart's group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/draw/chtable.h"
#include "drawn_fixture.h"

namespace {

// What the drawing needs of a table's layout, kept before the drawing frees it.
struct Grid {
  int x, bottom, w, h, keyWidth, headingHeight, rowHeight, marginX, rows, columns;
  std::vector<int> columnX, columnW, rowY;
  explicit Grid(const ChTableLayout* t)
      : x(t->x), bottom(t->bottom), w(t->w), h(t->h), keyWidth(t->keyWidth), headingHeight(t->headingHeight),
        rowHeight(t->rowHeight), marginX(t->marginX), rows(t->rows), columns(t->columns) {
    for (int c = 0; c < t->columns; ++c) {
      columnX.push_back(t->columnPositions[c]);
      columnW.push_back(t->columnWidths[c]);
    }
    for (int r = 0; r <= t->rows; ++r) rowY.push_back(t->rowPositions[r]);
  }
  int RowMiddle(int r) const { return rowY[static_cast<size_t>(r)] + rowHeight / 2; }
  int Right(int c) const { return columnX[static_cast<size_t>(c)] + columnW[static_cast<size_t>(c)]; }
};

class ChTableDrawTest : public ChDrawnTest {
 protected:
  void Make(int type, int series, int points) {
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    for (int s = 1; s <= series; ++s) {
      for (int p = 1; p <= points; ++p) ASSERT_EQ(ChSetValue(chart, 0, s, p, s * 100.0 + p), 1);
      ASSERT_EQ(ChSetText(("Series " + std::to_string(s)).c_str(), chart, CH_CLASS_LEGEND, s, 1), 1);
    }
    for (int p = 1; p <= points; ++p) ChSetText(("Q" + std::to_string(p)).c_str(), chart, 6, 1, p);
  }
  // Lays out, keeps the table's grid, draws.
  Grid LayOutAndDraw(ChLayoutRoot** rootOut) {
    ChLayoutRoot* root = Layout();
    EXPECT_NE(root, nullptr);
    EXPECT_NE(root ? root->table : nullptr, nullptr);
    Grid g(root->table);
    DrawLaidOut(root);
    EXPECT_EQ(root->table, nullptr) << "the drawing frees the table's layout";
    *rootOut = root;
    return g;
  }
  std::vector<int> RuleCounts(int subclass) {
    std::vector<int> out;
    for (OogsObject* o : With(Id(8, subclass, CH_KIND_GRID))) out.insert(out.begin(), Ticks(o)->count);
    return out;  // back-most first
  }
  static const TickSeriesData* Ticks(OogsObject* o) { return static_cast<const TickSeriesData*>(o->classData); }
};

TEST_F(ChTableDrawTest, TheTableChartsCellsHeadingsAndRules) {
  Make(CH_TYPE_TABLE, 3, 4);
  ASSERT_EQ(ChSetFlag(chart, 0, 3, 0, 1), 1);
  ChSetValue(chart, 0, 3, 1, CH_MISSING);
  for (int p = 1; p <= 4; ++p) ChSetValue(chart, 0, 3, p, CH_MISSING);
  ASSERT_EQ(ChSetValue(chart, 0, 2, 3, CH_MISSING), 1);  // a missing cell
  ChLayoutRoot* root = nullptr;
  const Grid g = LayOutAndDraw(&root);
  // Series 3 has no data: no cells and no heading of its own.
  EXPECT_TRUE(With(Id(0, 3, CH_KIND_TEXT)).empty());
  EXPECT_TRUE(With(Id(CH_CLASS_LEGEND, 3, CH_KIND_TEXT)).empty());
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto found = With(Id(0, k + 1, CH_KIND_TEXT));
    ASSERT_EQ(found.size(), 1u);
    const auto* d = static_cast<const LabelSeriesData*>(found[0]->classData);
    ASSERT_EQ(d->count, 4);
    EXPECT_EQ(d->alignment, 7) << "numbers are right-justified";
    const auto at = Anchors(d);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(at[static_cast<size_t>(j)].x, g.Right(k) - g.marginX) << "ends at the cell's right edge less its margin";
      EXPECT_EQ(at[static_cast<size_t>(j)].y, g.RowMiddle(j));
    }
    EXPECT_EQ(Text(found[0], 0), std::to_string((k + 1) * 100 + 1));
    // The heading centred over its column.
    const LabelSeriesData* heading = Labels(Id(CH_CLASS_LEGEND, k + 1, CH_KIND_TEXT));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(Anchors(heading)[0].x, g.columnX[static_cast<size_t>(k)] + g.columnW[static_cast<size_t>(k)] / 2);
  }
  EXPECT_EQ(Text(With(Id(0, 2, CH_KIND_TEXT))[0], 2), "") << "the missing value's cell is empty";
  // The point keys down the key column.
  const LabelSeriesData* keys = Labels(Id(6, 1, CH_KIND_TEXT));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(Anchors(keys)[3].x, g.x + g.marginX);
  EXPECT_EQ(Anchors(keys)[3].y, g.RowMiddle(3));
  // Column rules: the separator and one between the two shown columns; row rules:
  // under the headings and between the four rows.
  EXPECT_EQ(RuleCounts(5), (std::vector<int>{1, 1}));
  EXPECT_EQ(RuleCounts(6), (std::vector<int>{1, 3}));
  const auto columnRules = With(Id(8, 5, CH_KIND_GRID));
  EXPECT_EQ(Ticks(columnRules.back())->start, g.x + g.keyWidth);
  EXPECT_EQ(Ticks(columnRules.front())->start, g.columnX[1]);
  // Every label series of the table stands in the chart's group.
  int labels = 0;
  for (OogsObject* o : Children(chart->group)) labels += OogsGetType(o) == OOGS_LABELSERIES;
  EXPECT_GE(labels, 5);
}

TEST_F(ChTableDrawTest, ASingleColumnHasOnlyTheSeparatorAndTotalsARowOfTheirOwn) {
  Make(CH_TYPE_TABLE, 1, 3);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 19, 1), 1);  // totals
  ChLayoutRoot* root = nullptr;
  const Grid g = LayOutAndDraw(&root);
  EXPECT_EQ(RuleCounts(5), (std::vector<int>{1})) << "the separator alone";
  EXPECT_EQ(RuleCounts(6), (std::vector<int>{1, 3})) << "under the headings, between the rows and above the totals";
  const auto totals = With(Id(6, 1, CH_KIND_TEXT));
  bool found = false;
  for (OogsObject* o : totals) {
    const auto* d = static_cast<const LabelSeriesData*>(o->classData);
    if (d->count != 1 || Text(o, 0) != std::to_string(101 + 102 + 103)) continue;
    found = true;
    EXPECT_EQ(Anchors(d)[0].x, g.Right(0) - g.marginX);
    EXPECT_EQ(Anchors(d)[0].y, g.RowMiddle(g.rows));
  }
  EXPECT_TRUE(found) << "the total in the last row";
}

TEST_F(ChTableDrawTest, ATableUnderABarGraphNamesItsRowsWithKeys) {
  Make(CH_TYPE_BAR, 2, 4);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 17, 1), 1);
  ChLayoutRoot* root = nullptr;
  const Grid g = LayOutAndDraw(&root);
  ASSERT_TRUE(root->flags & CHF_TABLE_UNDER);
  EXPECT_FALSE(With(Id(0, 1, CH_KIND_BAR)).empty()) << "the bars are drawn too";
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    // The key sample in the key column, inside the series' row.
    const auto key = With(Id(CH_CLASS_LEGEND, k + 1, CH_KIND_BAR));
    ASSERT_EQ(key.size(), 1u);
    const RECT b = Box(key[0]);
    EXPECT_GE(b.left, g.x);
    EXPECT_LE(b.right, g.x + g.keyWidth);
    EXPECT_LT(b.top, g.rowY[static_cast<size_t>(k)] + g.rowHeight);
    EXPECT_GT(b.bottom, g.rowY[static_cast<size_t>(k)]);
    // The series' name left of it, on the row's middle line.
    const LabelSeriesData* name = Labels(Id(CH_CLASS_LEGEND, k + 1, CH_KIND_TEXT));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Anchors(name)[0].y, g.RowMiddle(k));
    EXPECT_LT(Anchors(name)[0].x, b.left);
    // Its cells across the columns, right-justified.
    const LabelSeriesData* cells = Labels(Id(0, k + 1, CH_KIND_TEXT));
    ASSERT_NE(cells, nullptr);
    const auto at = Anchors(cells);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at[static_cast<size_t>(c)].x, g.Right(c) - g.marginX) << c;
  }
  // The categories head the columns.
  const LabelSeriesData* points = Labels(Id(6, 1, CH_KIND_TEXT));
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->alignment, 15);
  EXPECT_EQ(Anchors(points)[0].y, g.bottom + g.h - g.headingHeight / 2);
  EXPECT_EQ(RuleCounts(5), (std::vector<int>{1, 3}));
  EXPECT_EQ(RuleCounts(6), (std::vector<int>{1, 1}));
}

}  // namespace
