// The data table: the Table chart's grid (series as columns, points as rows)
// with hidden series, missing values, totals, text sizes and a table too large
// for its area; the table under a bar graph with its columns under the
// categories; a grid too large to hold; and label series that never outlive a
// rebuild.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/mm.h"
#include "chart/draw/chlay.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chplot.h"
#include "chart/draw/chtable.h"
#include "draw_fixture.h"
#include "graphics/oogs_series.h"

namespace {

// Lays out charts with a data table and compares the resulting grid record with the plot area, the
// axes and the texts in its label series. Make fills a chart with values that encode their own
// position, Layout replaces the previous layout and returns the new root, and ExpectCellsInside
// checks the geometry common to the table forms. Each table and root pointer belongs to the
// current layout, so it becomes invalid when Free, Make or Layout runs again. The rebuild test
// goes through ChRender instead, where the layout no longer exists once drawing is done.
class ChTableTest : public ChartViewTest {
 protected:
  // The layout goes first because freeing it needs the chart, and no renderer stays registered for
  // the next test.
  void TearDown() override {
    Free();
    ChSetRenderer(nullptr);
    ChartViewTest::TearDown();
  }
  void Free() {
    if (chart && chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
  }
  // Value s * 100 + p names its own cell: series 2, point 3 holds 203, so a label from the wrong
  // row or column is noticed. Series names go to class 4 and point names to class 6. The default
  // frame has its top at 6000 and its bottom at 0, with y growing upward.
  void Make(int type, int series, int points, RECT frame = RECT{0, 6000, 8000, 0}) {
    Free();
    ChSetFrameRect(chart, &frame);
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    for (int s = 1; s <= series; ++s) {
      for (int p = 1; p <= points; ++p) ASSERT_EQ(ChSetValue(chart, 0, s, p, s * 100.0 + p), 1);
      ASSERT_EQ(ChSetText(("Series " + std::to_string(s)).c_str(), chart, 4, s, 1), 1);
    }
    for (int p = 1; p <= points; ++p) ChSetText(("Q" + std::to_string(p)).c_str(), chart, 6, 1, p);
  }
  ChLayoutRoot* Layout() {
    Free();
    EXPECT_EQ(ChLayout(chart, 1.0), 1);
    return chart->layout;
  }
  // Strings in a label series count from 0, unlike series and points, which count from 1. A null
  // series or string reads as empty text.
  static std::string Label(OogsObject* series, int n) {
    const char* s = series ? LabelSeriesGetString(series, static_cast<uint16_t>(n)) : nullptr;
    return s ? s : "";
  }
  // Every cell of the grid, keys and headings included, lies inside the table.
  static void ExpectCellsInside(const ChTableLayout* t) {
    // Only the bottom edge and height are stored, so the top is their sum. Row positions count
    // down from there, below the heading row.
    const int top = t->bottom + t->h;
    EXPECT_GE(t->columnPositions[0] - t->keyWidth, t->x);
    for (int c = 0; c < t->columns; ++c) {
      EXPECT_GE(t->columnPositions[c], t->x) << c;
      EXPECT_LE(t->columnPositions[c] + t->columnWidths[c], t->x + t->w) << c;
    }
    // Runs to rows inclusive: the position array has one entry beyond the data rows, which the
    // totals row uses when there is one.
    for (int r = 0; r <= t->rows; ++r) {
      EXPECT_LE(t->rowPositions[r], top - t->headingHeight) << r;
      EXPECT_GE(t->rowPositions[r], t->bottom) << r;
    }
  }
};

TEST_F(ChTableTest, TheTableChartLaysOutItsGridInTheWholeArea) {
  struct Case {
    const char* what;
    int series, points;
    int hide;     // series hidden, 0 none
    int missing;  // point of series 1 left empty, 0 none
    bool totals;
  } cases[] = {
      {"three by four", 3, 4, 0, 0, false},
      {"one series, one point", 1, 1, 0, 0, false},
      {"a hidden series takes no column", 3, 4, 2, 0, false},
      {"a missing value leaves its cell empty", 2, 5, 0, 3, false},
      {"totals add a last row", 3, 4, 0, 2, true},
      {"twenty-six series", 26, 6, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The layout and the generated objects go while their chart still exists, and the database is
    // unlocked before the chart is destroyed. The fresh chart then needs its own lock and view,
    // and carries no hidden series, gap or totals option from the last case.
    Free();
    ChDeleteGenerated(chart, 1);
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    ChDbLock(chart->database);
    ASSERT_NE(ChAttachToView(chart, ctx, nullptr), nullptr);
    Make(CH_TYPE_TABLE, c.series, c.points);
    if (c.hide) ASSERT_EQ(ChSetFlag(chart, 0, c.hide, 0, 0), 1);
    // Set after Make, which has filled every point; this overwrites one value of series 1.
    if (c.missing) ASSERT_EQ(ChSetValue(chart, 0, 1, c.missing, CH_MISSING), 1);
    ASSERT_EQ(ChSetOption(chart, 0, 0, 19, c.totals), 1);
    ChLayoutRoot* root = Layout();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->plot->xAxis, nullptr) << "a table has no axes";
    EXPECT_EQ(root->plot->yAxis, nullptr);
    const ChTableLayout* t = root->table;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->seriesAsColumns, 1);
    EXPECT_EQ(t->underGraph, 0);
    // A hidden series still counts as a column, so index s - 1 keeps meaning series s. It shows
    // only in shownSeries and in its column width of 0.
    EXPECT_EQ(t->columns, c.series);
    EXPECT_EQ(t->rows, c.points);
    EXPECT_EQ(t->shownSeries, c.series - (c.hide ? 1 : 0));
    // Fixed at 100 % by default: the table fills the area.
    const ChPlotArea* a = root->plot;
    EXPECT_EQ(t->x, a->x);
    EXPECT_EQ(t->w, a->w);
    EXPECT_EQ(t->bottom, a->y - a->h);
    EXPECT_EQ(t->h, a->h);
    ExpectCellsInside(t);
    EXPECT_EQ(t->columnPositions[0], t->x + t->keyWidth);
    if (c.hide) EXPECT_EQ(t->columnWidths[c.hide - 1], 0);
    // Rows keep even steps, a missing value's row included.
    for (int r = 1; r < t->rows; ++r) EXPECT_NEAR(t->rowPositions[r - 1] - t->rowPositions[r], t->rowHeight, 1) << r;
    // The texts stand in their label series.
    ASSERT_NE(t->cellLabels[0], nullptr);
    EXPECT_EQ(Label(t->cellLabels[0], 0), c.missing == 1 ? "" : "101");
    if (c.missing) {
      EXPECT_EQ(Label(t->cellLabels[0], c.missing - 1), "");
      // Series 1 fills the first entries of cellWidths, so its point p is at index p - 1.
      EXPECT_EQ(t->cellWidths[c.missing - 1], 0);
    }
    EXPECT_EQ(Label(t->pointLabels, c.points - 1), "Q" + std::to_string(c.points));
    EXPECT_EQ(Label(t->legendLabels[0], 0), "Series 1");
    if (c.totals) {
      ASSERT_NE(t->totalLabels, nullptr);
      // The expected total skips the missing point instead of counting it as something: with point
      // 2 empty, 101 + 103 + 104 = 308.
      double sum = 0;
      for (int p = 1; p <= c.points; ++p)
        if (p != c.missing) sum += 100 + p;
      EXPECT_EQ(Label(t->totalLabels, 0), std::to_string(static_cast<int>(sum))) << "one total per series";
      EXPECT_EQ(t->rowPositions[t->rows], t->bottom) << "the totals row is the last";
    } else {
      EXPECT_EQ(t->totalLabels, nullptr);
    }
  }
}

TEST_F(ChTableTest, ATableThatIsNotFixedTakesItsNaturalSizeOrShrinksToItsArea) {
  Make(CH_TYPE_TABLE, 3, 4);
  // With option 14 at 0 the table is no longer stretched to its area and chooses its own size.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 14, 0), 1);
  ChLayoutRoot* root = Layout();
  ChTableLayout* t = root->table;
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(t->textScale, 1.0);
  EXPECT_LT(t->w, root->plot->w) << "a small table keeps its own size";
  EXPECT_EQ(t->bottom + t->h, root->plot->y) << "it keeps the area's top";
  // The left and right gaps may differ by one unit when the spare width is odd.
  EXPECT_NEAR(t->x - root->plot->x, root->plot->x + root->plot->w - (t->x + t->w), 1) << "centred";
  // Copied out as numbers, because the next Layout frees the record t points to.
  const int small = t->w, rowHeight = t->rowHeight;
  // Larger cell texts make wider columns and taller rows.
  for (int s = 1; s <= 3; ++s) ASSERT_EQ(ChSetTextAttr(chart, 0, s, CH_TA_SIZE, 4), 1);
  root = Layout();
  t = root->table;
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->w, small);
  EXPECT_GT(t->rowHeight, rowHeight);
  // Sixty points in a small frame: shrunk to the area, texts with it.
  Make(CH_TYPE_TABLE, 3, 60, RECT{0, 2000, 3000, 0});
  root = Layout();
  t = root->table;
  ASSERT_NE(t, nullptr);
  EXPECT_LT(t->yScale, 1.0);
  EXPECT_LT(t->textScale, 1.0);
  EXPECT_EQ(t->h, root->plot->h);
  ExpectCellsInside(t);
}

TEST_F(ChTableTest, ATableUnderABarGraphLinesItsColumnsUpWithTheCategories) {
  Make(CH_TYPE_BAR, 3, 5);
  // Option 17 puts the table under the graph and option 19 adds the totals.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 17, 1), 1);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 19, 1), 1);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->flags & CHF_TABLE_UNDER);
  EXPECT_EQ(root->legend, nullptr) << "the table names the series";
  ASSERT_NE(root->secondPlot, nullptr);
  const ChTableLayout* t = root->table;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->underGraph, 1);
  // The grid is turned compared with the table chart: series become rows and points become
  // columns, so that each column can stand under its category.
  EXPECT_EQ(t->seriesAsColumns, 0);
  EXPECT_EQ(t->columns, 5) << "one column per category";
  EXPECT_EQ(t->rows, 3);
  for (int c = 1; c < t->columns; ++c) EXPECT_EQ(t->columnWidths[c], t->columnWidths[0]) << "equal columns";
  const ChPlotArea* area = root->secondPlot;
  EXPECT_EQ(t->h, area->h) << "the whole of its area";
  EXPECT_EQ(t->w, area->w);
  ExpectCellsInside(t);
  // Below the plot, and its first and last column centres under the first and
  // last categories.
  const ChPlotArea* plot = root->plot;
  // The plot's lower edge is y - h, and the table's upper edge has to lie beneath it.
  EXPECT_LT(t->bottom + t->h, plot->y - plot->h);
  ASSERT_NE(plot->xAxis, nullptr);
  int16_t first = 0, last = 0;
  // Gives the centres of the first and last columns. The five categories have the axis values 0 to
  // 4, so those two ends are compared; equal column widths place the ones between.
  ChTableSpan(t, &first, &last);
  EXPECT_NEAR(ChValueToPos(0, plot->xAxis), first, 2);
  EXPECT_NEAR(ChValueToPos(4, plot->xAxis), last, 2);
  EXPECT_EQ(plot->xAxis->labelCount, 0) << "the table's headings name the categories";
  // One total per category: the sum over the series.
  ASSERT_NE(t->totalLabels, nullptr);
  // Totals now run down a column: the first adds point 1 of all three series, 603.
  EXPECT_EQ(Label(t->totalLabels, 0), std::to_string(101 + 201 + 301));
  EXPECT_EQ(Label(t->pointLabels, 0), "Q1");
  EXPECT_EQ(Label(t->legendLabels[2], 0), "Series 3");
}

TEST_F(ChTableTest, AGridTooLargeToHoldIsLeftOutAndTheChartStillLaysOut) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_TABLE));
  // One value at point 4000 is enough to stretch each series to that length, so the grid would
  // need 26 * 4000 = 104,000 cells.
  for (int s = 1; s <= 26; ++s) ASSERT_EQ(ChSetValue(chart, 0, s, 4000, 1.0), 1);
  ChLayoutRoot* root = Layout();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->table, nullptr);
}

TEST_F(ChTableTest, ARebuildLeavesNoLabelSeriesBehind) {
  ChDrawJoin();
  Make(CH_TYPE_TABLE, 4, 8);
  ASSERT_EQ(ChSetOption(chart, 0, 0, 19, 1), 1);
  auto blocks = [&] {
    MMHeapEntry e{};
    MMHeapGetStats(heap, &e);
    return e.blockCount;
  };
  // The first render sets the baseline, since it creates the objects that later rebuilds replace.
  // Flagging the chart before each further render forces a full rebuild, and any label series left
  // over would raise the block count.
  ChFlagRebuild(chart);
  ASSERT_EQ(ChRender(chart), 1);
  const auto after = blocks();
  for (int k = 0; k < 3; ++k) {
    ChFlagRebuild(chart);
    ASSERT_EQ(ChRender(chart), 1);
  }
  EXPECT_EQ(blocks(), after);
  EXPECT_EQ(chart->layout, nullptr);
}

TEST_F(ChTableTest, SuffixesAndDecimals) {
  ChNumFormat f{};
  ChNumFormatInit(&f, 0, 5);
  char unit[16];
  // The percent sign moves out of the format into unit, leaving f.text empty, so a suffix can be
  // handled apart from the digits.
  EXPECT_EQ(ChTakeSuffix(&f, unit, sizeof unit), 0);
  EXPECT_STREQ(unit, "%");
  EXPECT_STREQ(f.text, "");
  ASSERT_EQ(ChSetTextAttr(chart, 0, 1, CH_TA_FORMAT, 0), 1);
  // The values land on points 6, 9 and 12, with gaps between them. The longest fraction decides
  // the result: 2.25 needs two places, 1.5 one and 3 none.
  for (double v : {1.5, 2.25, 3.0}) ChSetValue(chart, 0, 1, static_cast<int>(v * 4), v);
  EXPECT_EQ(ChDecimalsWidth(chart, 1), 2);
}

}  // namespace
