// Chart drawing attributes: value texts in every format with the international
// separators, depth offsets, box styles of the schema, the numeric helpers, text
// measuring, and the layout records' allocation and freeing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/prefs.h"
#include "chart/draw/chstyle.h"
#include "draw_fixture.h"

namespace {

// Covers the functions that turn chart settings into what the drawing code uses: texts, offsets,
// fill and line styles, text sizes, and the records of a layout. Most tests set an option or flag
// on the fixture's chart, call one function and compare the struct it filled. Number formatting
// also depends on preferences that are shared by the whole process, so TearDown resets them before
// the base class cleans up. The rounding and logarithm helpers need no chart, and the last test
// compares heap block counts around a layout built by hand.
class ChStyleTest : public ChartViewTest {
 protected:
  void TearDown() override {
    PrefResetForTest();
    ChartViewTest::TearDown();
  }
  std::string Text(double v, int decimals, int code) {
    ChNumFormat f;
    ChNumFormatInit(&f, decimals, code);
    char out[64];
    return ChValueToText(v, &f, out, sizeof out);
  }
};

TEST_F(ChStyleTest, ValueTextsInEveryFormat) {
  PrefSetSeparator(PREF_THOUSANDS_SEP, ',');
  PrefSetSeparator(PREF_DECIMAL_SEP, '.');
  PrefSetString(PREF_CURRENCY, "$");
  PrefSetBits(PREF_CURRENCY_PREFIX, 1);
  // decimals is a setting, not a count of places. 0 shows what the value needs, and n above 0
  // gives n - 1 places: 12.345 with 2 is 12.3, and 1234.5 with 3 is 1234.50. Code 4 ignores it and
  // keeps 12.345. From a million on, codes 2 and 3 change to scientific form, and a currency sign
  // stays in front of the number but behind the minus.
  struct Case {
    double value;
    int decimals, code;
    const char* text;
  } cases[] = {
      {1234.5, 0, 3, "1,234.5"},   {0.25, 0, 5, "25%"},         {-3, 0, 2, "-$3"},
      {0, 0, 0, "0"},              {1234.5, 3, 0, "1234.50"},    {1234567, 1, 3, "1.2E+6"},
      {12.345, 2, 0, "12.3"},      {12.345, 1, 4, "12.345"},     {1234567.0, 0, 2, "$1.2E+6"},
      {5, 0, 6, "5X"},             {50000, 0, 3, "50,000"},      {0.5, 1, 5, "50%"},
      {1e-9, 0, 0, "1E-9"},     {7.25, 0, 1, "7.2E+0"},       {-1234.5, 2, 9, "-1,234.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.value, c.decimals, c.code), c.text) << c.value << " " << c.decimals << " " << c.code;
  // Clearing the prefix bit moves the symbol behind the amount; the minus keeps its place at the
  // front.
  PrefSetBits(PREF_CURRENCY_PREFIX, 0);
  EXPECT_EQ(Text(-3, 0, 2), "-3$") << "the symbol after the amount";
}

TEST_F(ChStyleTest, ValueTextsTakeTheInternationalSeparators) {
  PrefSetSeparator(PREF_THOUSANDS_SEP, '.');
  PrefSetSeparator(PREF_DECIMAL_SEP, ',');
  EXPECT_EQ(Text(1234.5, 0, 3), "1.234,5");
  // Code 0 does not group digits, so only the decimal sign changes here, while code 3 above uses
  // both separators.
  EXPECT_EQ(Text(1234.5, 3, 0), "1234,50");
  EXPECT_EQ(Text(0.125, 0, 0), "0,125");
  EXPECT_EQ(Text(2.5e6, 0, 0), "2,5E+6") << "scientific from a million on";
}

TEST_F(ChStyleTest, DepthOffsetsFollowTheAngleAndTheBarDirection) {
  // Depth as a percentage: 50 of the 40 passed below gives 20, the size of dx in each case, with
  // the angle deciding its sign.
  ASSERT_EQ(ChSetOption(chart, 0, 0, 7, 50), 1);
  // For vertical bars dy is 20 times the tangent of the angle, for horizontal ones 20 divided by
  // it. At 30 degrees that is 11.5 against 34.6, and the fraction is cut off, which gives 11 and
  // 34.
  struct Case {
    int angle, vertical, dx, dy;
  } cases[] = {{45, 1, 20, 20}, {135, 1, -20, 19}, {30, 1, 20, 11}, {30, 0, 20, 34}, {120, 0, -20, 11},
               {0, 1, 20, 0},   {200, 1, -20, -7}, {300, 1, 20, -34}};
  for (const Case& c : cases) {
    ASSERT_EQ(ChSetOption(chart, 0, 0, 8, c.angle), 1);
    int16_t dx = 0, dy = 0;
    ChDepthOffset(chart, &dx, &dy, 40, c.vertical);
    EXPECT_EQ(dx, c.dx) << c.angle << (c.vertical ? " vertical" : " horizontal");
    EXPECT_EQ(dy, c.dy) << c.angle << (c.vertical ? " vertical" : " horizontal");
  }
}

TEST_F(ChStyleTest, BoxAndSeriesStylesFromTheSchema) {
  ChBoxStyle box{};
  // The result says whether there is a box to draw, and the struct is filled in either case. Line
  // style 8 goes with no outline and 7 with one; fill pattern 15 is hollow and 16 solid.
  EXPECT_EQ(ChGetBoxStyle(chart, &box, CH_CLASS_HEADING, 0), 0) << "headings have no box by default";
  EXPECT_EQ(box.lineStyle, 8);
  EXPECT_EQ(box.fillPattern, 15);
  EXPECT_EQ(ChGetBoxStyle(chart, &box, CH_CLASS_HEADING, 1), 1) << "outlined when hollow boxes are outlined";
  EXPECT_EQ(box.lineStyle, 7);
  ASSERT_EQ(ChSetFlag(chart, CH_CLASS_LEGEND, 0, 2, 1), 1);
  EXPECT_EQ(ChGetBoxStyle(chart, &box, CH_CLASS_LEGEND, 0), 1);
  EXPECT_EQ(box.shadow, 1);
  EXPECT_EQ(box.lineStyle, 7) << "a shadow needs an outline";
  EXPECT_EQ(ChGetFrameBoxStyle(chart, &box, 4), 1) << "the background is shown and solid";
  EXPECT_EQ(box.fillPattern, 16);
  EXPECT_EQ(box.fillColour, 12);
  EXPECT_EQ(ChGetFrameBoxStyle(chart, &box, 5), 1);
  EXPECT_EQ(box.fillPattern, 15);
  ChDrawStyle s{};
  ChBoxToDrawStyle(&s, &box, 9, 5);
  // The element id ties a drawn object to its class, element, kind and item, so a style carries
  // the identity of the chart part it belongs to.
  EXPECT_EQ(s.element, ChElementId(9, 5, CH_KIND_AREA, CH_ITEM_ALL));
  ChBarStyle(chart, 2, &s, 0);
  EXPECT_EQ(s.fillColour, 10) << "series B's colour of the cycle";
  EXPECT_EQ(s.fillPattern, 16);
  EXPECT_EQ(s.lineStyle, 7);
  EXPECT_EQ(s.element, ChElementId(0, 2, CH_KIND_BAR, CH_ITEM_ALL));
  // The last argument chooses the side face of a bar with depth, which has a colour variant of its
  // own.
  ChBarStyle(chart, 2, &s, 1);
  EXPECT_EQ(s.fillColour, ChGetColor(chart, 0, 2, -1, CH_VAR_SIDE));
  ASSERT_EQ(ChSetOption(chart, 0, 0, 11, 1), 1);
  ChBarStyle(chart, 2, &s, 0);
  EXPECT_EQ(s.lineColour, s.fillColour) << "outlines in the bar's own colour";
  ChSeriesKeyStyle(chart, 3, &s);  // a line chart: a line key in the legend's class
  // The class sits in the top byte of the id and the kind in bits 12 to 15.
  EXPECT_EQ(s.element >> 24, 4u);
  EXPECT_EQ((s.element >> 12) & 0xF, static_cast<uint32_t>(CH_KIND_LINE));
  ChLineSpec line{};
  ChGridDrawStyle(chart, &line, &s, 2, 2);
  EXPECT_EQ(s.element, ChElementId(8, 2, CH_KIND_GRID, 2));
  RECT r;
  // A block is given by its left and top edges, width and height. As y grows upward, the bottom is
  // 100 - 30 = 70.
  ChBlockToBox(10, 100, 50, 30, &r);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 70);
}

TEST_F(ChStyleTest, TextStylesAndMeasuring) {
  ChTextStyle style{};
  ChGetTextStyle(&style, chart, CH_CLASS_HEADING, 1, 0, 0.5);
  EXPECT_EQ(style.face, AtomAdd("Helvetica"));
  EXPECT_EQ(style.size, 377 / 2) << "heading line 1 takes size index 3";
  int16_t w = 0, h = 0;
  EXPECT_EQ(ChMeasureString(chart, "Quarterly", &w, &h, &style), 9);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // Kept because the next measurement overwrites h; ChTextStyleHeight has to agree with it without
  // any string.
  const int16_t lineHeight = h;
  int16_t w2 = 0;
  ChMeasureString(chart, "Quarterly Quarterly", &w2, &h, &style);
  // Two words and a space should exceed twice one word; the 5 units of slack allow for rounding of
  // the widths.
  EXPECT_GT(w2, 2 * w - 5);
  EXPECT_EQ(ChMeasureString(chart, "", &w, &h, &style), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(ChTextStyleHeight(chart, &style), lineHeight);
  ASSERT_EQ(ChSetText("Q1", chart, 6, 1, 1), 1);
  ASSERT_EQ(ChSetText("Q3", chart, 6, 1, 3), 1);
  // Filled with 9 so that the 0 expected for the missing second label proves it was written.
  int16_t widths[3] = {9, 9, 9};
  int16_t lh = 0;
  ChGetTextStyle(&style, chart, 6, 1, 0, 1.0);
  // The result counts characters with one terminator per label: Q1 and Q3 take 3 each and the
  // missing one takes 1.
  EXPECT_EQ(ChMeasureLabels(chart, 6, 1, 3, widths, &lh, &style, 1), 3 + 1 + 3);
  EXPECT_GT(widths[0], 0);
  EXPECT_EQ(widths[1], 0) << "a missing label";
  EXPECT_EQ(widths[2], widths[0]);
  ChTextStyle bad = style;
  bad.face = 0;
  EXPECT_EQ(ChMeasureLabels(chart, 6, 1, 3, widths, &lh, &bad, 1), 0) << "no face, no font";
}

TEST(ChNumbers, RoundingLogsAndPowers) {
  struct Case {
    double x;
    int16_t r;
  } rounds[] = {{2.5, 3}, {-2.5, -2}, {-2.50001, -3}, {0.49, 0}, {40000, 32767}, {-40000, -32768}, {NAN, 0}};
  // Halves round upward, not away from zero, so -2.5 gives -2. Results outside 16 bits stop at the
  // nearest limit, and NaN becomes 0.
  for (const Case& c : rounds) EXPECT_EQ(ChRound(c.x), c.r) << c.x;
  // Exact comparison on purpose: a logarithm within a small distance of a whole number snaps to
  // it, which keeps axis limits on decades.
  EXPECT_EQ(ChLog10(1000.0000001), 3.0);
  EXPECT_EQ(ChLog10(1), 0.0);
  EXPECT_NEAR(ChLog10(2), 0.30103, 1e-5);
  EXPECT_EQ(ChLog10(1e-300), -300.0);
  // Tiny relative differences count as 0, and two zeros do not divide by zero. For 2 and 1 the
  // difference is measured against 1, not 2.
  EXPECT_EQ(ChRelDiff(1.0, 1.00001), 0.0);
  EXPECT_EQ(ChRelDiff(0, 0), 0.0);
  EXPECT_EQ(ChRelDiff(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(ChPow10(-2), 0.01);
  EXPECT_DOUBLE_EQ(ChPow10(3), 1000);
  EXPECT_NEAR(ChExp10(2), 100, 1e-5);
}

TEST_F(ChStyleTest, LayoutRecordsAllocateByTypeAndFreeWhatTheyOwn) {
  MMHeapEntry before{}, after{};
  MMHeapGetStats(heap, &before);
  // Types 0 and 8 lie outside the valid range and are refused without leaving an allocated block.
  EXPECT_EQ(ChLayoutNew(chart, 0), nullptr);
  EXPECT_EQ(ChLayoutNew(chart, 8), nullptr);
  MMHeapGetStats(heap, &after);
  EXPECT_EQ(after.blockCount, before.blockCount);
  auto* root = static_cast<ChLayoutRoot*>(ChLayoutNew(chart, CH_LAY_ROOT));
  ASSERT_NE(root, nullptr);
  chart->layout = root;
  root->plot = static_cast<ChPlotArea*>(ChLayoutNew(chart, CH_LAY_PLOT));
  ASSERT_NE(root->plot, nullptr);
  root->plot->xAxis = static_cast<ChAxis*>(ChLayoutNew(chart, CH_LAY_AXIS));
  ASSERT_TRUE(ChBlockAllocWidths(chart, &root->plot->xAxis->head, 12));
  root->headings = static_cast<ChTextBlock*>(ChLayoutNew(chart, CH_LAY_TEXT));
  ASSERT_TRUE(ChBlockAllocLines(chart, &root->headings->head, 3));
  EXPECT_EQ(root->headings->head.lineCount, 3);
  auto* empty = static_cast<ChTextBlock*>(ChLayoutNew(chart, CH_LAY_TEXT));
  // Zero lines is a success that allocates no arrays, so null pointers here do not signal failure.
  EXPECT_TRUE(ChBlockAllocLines(chart, &empty->head, 0));
  EXPECT_EQ(empty->head.widths, nullptr);
  EXPECT_EQ(empty->head.positions, nullptr);
  // The block must hang from the root before the free below, which reaches records only through
  // their owners. That one call also releases the width and line arrays and clears chart->layout.
  root->notes = empty;
  ChLayoutFree(chart, root, CH_LAY_ROOT);
  EXPECT_EQ(chart->layout, nullptr);
  MMHeapGetStats(heap, &after);
  EXPECT_EQ(after.blockCount, before.blockCount) << "every record and array freed";
}

}  // namespace
