// Axis scaling: nice steps over ranges from 1e-300 to 1e300, logarithmic ticks,
// display exponents, and whole numeric axes laid out from chart data (zero,
// margins, one value, negative and zero-width ranges, NaN and infinity, the
// label cap) with their label texts written into the chart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chlay.h"
#include "chart/draw/chstyle.h"
#include "draw_fixture.h"

namespace {

// Exercises axis arithmetic at two levels: ChNiceStep and ChLogTickValues with bare numbers, then
// ChLayout on a chart prepared beforehand. The chart tests share one path: type, options and
// values go in, Layout replaces the old layout, and the Y axis record and the label texts stored
// in the chart are read back. An axis pointer lasts only until the next Layout call, so it is
// fetched again after each one. IsNiceStep serves both levels; it accepts a mantissa of 10 besides
// 1, 2 and 5, because rounding in log10 can leave the exponent one too low.
bool IsNiceStep(double step) {
  const double e = std::floor(std::log10(step));
  const double m = step / std::pow(10.0, e);
  for (double k : {1.0, 2.0, 5.0, 10.0})
    if (std::fabs(m - k) < 1e-9 * k) return true;
  return false;
}

// The target of 5 intervals guides the step and is not an exact count. For 0..12.45 the raw step
// 2.49 becomes 2, and rounding the top outward to 14 leaves seven intervals. ChNiceStep writes the
// widened range back through its pointers, hence the copies of lo and hi.
TEST(ChNiceSteps, StepsAreOneTwoOrFiveTimesAPowerOfTenAndTheRangeOnlyGrows) {
  struct Case {
    double lo, hi;
    double step, lo2, hi2;
  } cases[] = {
      {0, 12.45, 2, 0, 14},   {0, 1, 0.2, 0, 1},     {-7.3, 3, 2, -8, 4},   {0.5, 0.5000001, 2e-8, 0.5, 0.5000001},
      {1, 100, 20, 0, 100},   {-100, -1, 20, -100, 0}, {1e-300, 5e-300, 1e-300, 1e-300, 5e-300},
  };
  for (const Case& c : cases) {
    double lo = c.lo, hi = c.hi;
    const double step = ChNiceStep(&lo, &hi, 5);
    EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(lo, c.lo2, std::fabs(c.step) * 1e-3) << c.lo << ".." << c.hi;
    EXPECT_NEAR(hi, c.hi2, std::fabs(c.step) * 1e-3) << c.lo << ".." << c.hi;
  }
  // Random ranges across the whole double range.
  std::mt19937 rng(107);
  std::uniform_real_distribution<double> exponent(-300, 299), mantissa(-9.99, 9.99);
  for (int i = 0; i < 2000; ++i) {
    const double a = mantissa(rng) * std::pow(10.0, exponent(rng));
    // The last two terms keep b above a: a thousandth of |a| is wide enough to survive double
    // rounding when the random width is tiny beside a, and 1e-300 covers an a near zero. With
    // exponents ending at 299 the sums stay far below overflow.
    const double b = a + std::fabs(mantissa(rng)) * std::pow(10.0, exponent(rng)) + std::fabs(a) * 1e-3 + 1e-300;
    double lo = a, hi = b;
    const double step = ChNiceStep(&lo, &hi, 5);
    ASSERT_TRUE(std::isfinite(step) && step > 0) << a << " " << b;
    ASSERT_TRUE(IsNiceStep(step)) << step;
    ASSERT_LE(lo, a);
    ASSERT_GE(hi, b);
    // Both limits are multiples of the step, so this quotient is whole apart from rounding; the
    // half in 12.5 absorbs that error and the real bound is 12.
    const double intervals = (hi - lo) / step;
    ASSERT_LE(intervals, 12.5) << a << ".." << b;
  }
}

// Fewer ticks per decade as the span grows: one decade gets 1, 2, 3, 5, 7; two get 1, 2, 3, 5;
// three get 1, 2, 5; four get 1, 3; eight get the powers of ten alone. Ends between ticks move
// outward, so 1.49..938 becomes 1..1000.
TEST(ChLogTicks, TicksByTheNumberOfDecades) {
  struct Case {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {1.49, 938, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}},
      {1, 10, {1, 2, 3, 5, 7, 10}},
      {1, 100, {1, 2, 3, 5, 10, 20, 30, 50, 100}},
      {1, 10000, {1, 3, 10, 30, 100, 300, 1000, 3000, 10000}},
      {0.001, 1e5, {0.001, 0.01, 0.1, 1, 10, 100, 1000, 1e4, 1e5}},
  };
  for (const Case& c : cases) {
    double out[64];
    const int n = ChLogTickValues(c.lo, c.hi, out, 64);
    ASSERT_EQ(n, static_cast<int>(c.ticks.size())) << c.lo << ".." << c.hi;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], c.ticks[static_cast<size_t>(i)], c.ticks[static_cast<size_t>(i)] * 1e-9);
  }
  // Wide spans divide into 5 to 9 equal steps of decades.
  double out[64];
  // 600 decades cannot have a tick each. Equal steps here mean equal ratios between neighbours, so
  // the loop below compares differences of logarithms with the first one instead of the tick
  // values.
  const int n = ChLogTickValues(1e-300, 1e300, out, 64);
  ASSERT_GE(n, 6);
  ASSERT_LE(n, 10);
  EXPECT_LE(out[0], 1e-300);
  EXPECT_GE(out[n - 1], 1e300);
  for (int i = 1; i + 1 < n; ++i)
    EXPECT_NEAR(std::log10(out[i + 1]) - std::log10(out[i]), std::log10(out[1]) - std::log10(out[0]), 1e-6);
  EXPECT_EQ(ChLogTickValues(0, 10, out, 64), 0) << "no ticks without positive values";
}

class ChScaleTest : public ChartViewTest {
 protected:
  // Lays out the chart and hands back its value axis (the Y axis).
  const ChAxis* Layout() {
    // The old layout is released before a new one is built, and the generated objects go with it,
    // so a test can change one setting and lay out again. This also invalidates axis pointers
    // taken from the earlier layout.
    if (chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
    ChDeleteGenerated(chart, 0);
    EXPECT_EQ(ChLayout(chart, 1.0), 1);
    return chart->layout && chart->layout->plot ? chart->layout->plot->yAxis : nullptr;
  }
  // Points count from 1, so values[0] goes to point 1. A shorter list overwrites the first points
  // only and leaves later ones in place. A failed ASSERT leaves this helper, not the test that
  // called it.
  void Series(int s, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(ChSetValue(chart, 0, s, static_cast<int>(i + 1), values[i]), 1);
  }
  // Labels count from 1, starting at the axis minimum. An absent text reads as an empty string,
  // which keeps the comparison valid when the layout wrote no label.
  std::string Label(int i) {
    const char* t = ChGetText(chart, 1, 2, i);
    return t ? t : "";
  }
  // The layout is freed through its chart, so it has to go before the base class tears down.
  void TearDown() override {
    if (chart && chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
    ChartViewTest::TearDown();
  }
};

// With data up to 12 the axis runs 0..14 in steps of 2, which makes 14 / 2 + 1 = 8 labels. The
// three categories sit at 0, 1 and 2 on the X axis, with half a category of room on either side:
// -0.5..2.5.
TEST_F(ChScaleTest, ABarChartIncludesZeroAndRoundsToNiceSteps) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {3, 7, 12});
  const ChAxis* y = Layout();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->scaleKind, CH_SCALE_LINEAR);
  EXPECT_DOUBLE_EQ(y->minimum, 0);
  EXPECT_DOUBLE_EQ(y->maximum, 14);
  EXPECT_DOUBLE_EQ(y->majorStep, 2);
  EXPECT_DOUBLE_EQ(y->minorStep, 1);
  EXPECT_EQ(y->labelCount, 8);
  EXPECT_EQ(Label(1), "0");
  EXPECT_EQ(Label(8), "14");
  EXPECT_EQ(y->signs, 1);
  const ChAxis* x = chart->layout->plot->xAxis;
  ASSERT_NE(x, nullptr);
  EXPECT_DOUBLE_EQ(x->minimum, -0.5);
  EXPECT_DOUBLE_EQ(x->maximum, 2.5);
  EXPECT_EQ(x->placement, CH_PLACE_BOTTOM);
}

TEST_F(ChScaleTest, RangesFromTheData) {
  struct Case {
    int type;
    std::vector<double> values;
    double minimum, maximum;
  } cases[] = {
      {CH_TYPE_LINE, {5}, 2, 8},                     // one value: 2.5..7.5, then margins
      {CH_TYPE_LINE, {-4, -1}, -4.5, -0.5},           // negative, no zero for lines
      {CH_TYPE_BAR, {-4, -1}, -5, 0},                 // bars include zero
      {CH_TYPE_LINE, {0, 0}, 0, 1.2},                 // zero-width at zero: 0..1, margins, step 0.2
      {CH_TYPE_LINE, {NAN, 2, INFINITY, 4, -INFINITY}, 1.5, 4.5},  // only 2 and 4 count
      {CH_TYPE_LINE, {1e-300, 3e-300}, 5e-301, 3.5e-300},
      {CH_TYPE_LINE, {-1e300, 1e300}, -1.5e300, 1.5e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " first " << c.values[0]);
    ChDestroyChart(chart);
    // Each case starts from a new chart, so values and settings of the previous case cannot shift
    // the range. The new chart brings its own database, which needs its own lock, and its own
    // frame and view.
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    ChDbLock(chart->database);
    // Left, top, right, bottom, with y growing upward: the top edge 290 is the larger number.
    RECT frame{10, 290, 390, 10};
    ChSetFrameRect(chart, &frame);
    ASSERT_NE(ChAttachToView(chart, ctx, nullptr), nullptr);
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(c.type)));
    Series(1, c.values);
    const ChAxis* y = Layout();
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(std::isfinite(y->minimum) && std::isfinite(y->maximum));
    EXPECT_LT(y->minimum, y->maximum);
    // The tolerance follows the expected span. A fixed one would accept anything for the 1e-300
    // case and nothing but exact results for the 1e300 case.
    const double tol = (c.maximum - c.minimum) * 1e-6;
    EXPECT_NEAR(y->minimum, c.minimum, tol);
    EXPECT_NEAR(y->maximum, c.maximum, tol);
    EXPECT_TRUE(y->majorStep > 0 && IsNiceStep(y->majorStep)) << y->majorStep;
    EXPECT_LE(y->labelCount, 4000);
  }
}

TEST_F(ChScaleTest, UserSettingsAndTheLabelCap) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  Series(1, {1, 9});
  // Minimum and maximum both given but reversed are swapped.
  ASSERT_EQ(ChSetOption(chart, 1, 2, 4, 0), 1);
  ASSERT_EQ(ChSetOption(chart, 1, 2, 5, 0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 0, 20), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 2, 1, -10), 1);
  const ChAxis* y = Layout();
  ASSERT_NE(y, nullptr);
  EXPECT_DOUBLE_EQ(y->minimum, -10);
  EXPECT_DOUBLE_EQ(y->maximum, 20);
  // A tiny major step gives exactly 4000 labels.
  ASSERT_EQ(ChSetOption(chart, 1, 2, 6, 0), 1);
  // -10..20 in steps of 0.001 would need 30,001 labels. The cap cuts the count and leaves the
  // first label at the minimum.
  ASSERT_EQ(ChSetValue(chart, 1, 2, 2, 0.001), 1);
  y = Layout();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->labelCount, 4000);
  EXPECT_EQ(Label(1), "-10");
  // A major step of 0: no ticks, no labels.
  ASSERT_EQ(ChSetValue(chart, 1, 2, 2, 0), 1);
  y = Layout();
  EXPECT_EQ(y->majorStep, 0);
  EXPECT_EQ(y->labelCount, 0);
}

TEST_F(ChScaleTest, DisplayExponentsAndTheirCaptions) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  Series(1, {1500000});
  ASSERT_EQ(ChSetOption(chart, 5, 2, 0, 1), 1);  // show the units caption
  ASSERT_EQ(ChSetOption(chart, 1, 2, 2, 1), 1);  // the exponent chosen automatically
  const ChAxis* y = Layout();
  ASSERT_NE(y, nullptr);
  // ChAutoUnits returns a power of ten, 6 here, and unitDivisor is that power written out. The
  // label texts are values divided by it, so the top of 2,500,000 reads 2.5.
  EXPECT_EQ(ChAutoUnits(y), 6);
  EXPECT_DOUBLE_EQ(y->unitDivisor, 1e6);
  EXPECT_STREQ(ChGetText(chart, 5, 2, 3), "Millions");
  EXPECT_EQ(Label(y->labelCount), "2.5") << "labels in millions: one value spreads to 0.75M..2.25M, then the margin";
  char caption[64];
  // Exponents with a name give a word, 0 gives an empty caption, and one without a name, such as
  // 11, is written as a number.
  ChUnitsCaption(11, caption, sizeof caption);
  EXPECT_STREQ(caption, "(Times 1E11 )");
  ChUnitsCaption(0, caption, sizeof caption);
  EXPECT_STREQ(caption, "");
  ChUnitsCaption(3, caption, sizeof caption);
  EXPECT_STREQ(caption, "Thousands");
  ChDestroyChart(chart);
  chart = ChCopyChart(context, nullptr);
  ChDbLock(chart->database);
  RECT frame{10, 290, 390, 10};
  ChSetFrameRect(chart, &frame);
  ChAttachToView(chart, ctx, nullptr);
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  ASSERT_EQ(ChSetOption(chart, 1, 2, 2, 1), 1);
  Series(1, {2e14});
  y = Layout();
  // An axis for 2e14 is still shown in units of 1e11, so the value itself reads as 2000 units.
  EXPECT_EQ(ChAutoUnits(y), 11);
}

TEST_F(ChScaleTest, LogarithmicAxes) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_LINE));
  ASSERT_EQ(ChSetOption(chart, 1, 2, 0, CH_SCALE_LOG), 1);
  Series(1, {2, 700});
  const ChAxis* y = Layout();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->scaleKind, CH_SCALE_LOG);
  // A logarithmic axis keeps its limits as powers of ten: 0 stands for 1 and 3 for 1000. The data
  // 2..700 widens to those decades, and ticks at 1, 2 and 5 in each make ten labels.
  EXPECT_DOUBLE_EQ(y->minimum, 0);
  EXPECT_DOUBLE_EQ(y->maximum, 3);
  EXPECT_EQ(y->labelCount, 10);
  EXPECT_EQ(ChGetOption(chart, 1, 2, 9), 10);
  double v;
  // The layout stores the ticks in the chart too, their count in option 9 and their values from
  // index 4 on. Index 4 + 2 is therefore the third tick of 1, 2, 5.
  EXPECT_DOUBLE_EQ(*ChGetValue(chart, 1, 2, 4 + 2, &v), 5);
  EXPECT_EQ(Label(10), "1,000") << "the schema's label format inserts thousands separators";
  // No positive data: the data range is 1..10; its margin reaches the tick 20.
  Series(1, {-2, 0});
  y = Layout();
  EXPECT_DOUBLE_EQ(y->minimum, 0);
  EXPECT_NEAR(y->maximum, std::log10(20.0), 1e-9);
}

}  // namespace
