// Curve fit: each kind against sums worked by hand, what is stored when there
// is no fit (too few usable points, equal X values, a huge exponent, no kind),
// the fit's first and last points pulled into the data, and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chart/draw/chfit.h"
#include "family_fixture.h"

namespace {

class ChFitTest : public ChFamilyTest {
 protected:
  void Points(const std::vector<double>& x, const std::vector<double>& y) {
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(ChSetValue(chart, 0, 31, static_cast<int>(i + 1), x[i]), 1);
      ASSERT_EQ(ChSetValue(chart, 0, 1, static_cast<int>(i + 1), y[i]), 1);
    }
  }
  double Stored(int subclass) {
    double v = 0;
    ChGetValue(chart, 0, subclass, 1, &v);
    return v;
  }
  void Fit(int kind) {
    ASSERT_EQ(ChSetOption(chart, 0, 1, 3, kind), 1);
    ChFitCurve(chart, 1);
  }
  void ExpectNoFit() {
    EXPECT_EQ(Stored(59), CH_MISSING);
    EXPECT_EQ(Stored(60), CH_MISSING);
    EXPECT_EQ(Stored(61), CH_MISSING);
    EXPECT_EQ(ChGetOption(chart, 0, 1, 6), CH_UNSET);
  }
};

TEST_F(ChFitTest, EachKindFitsItsModel) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  const double e = std::exp(1.0);
  struct Case {
    const char* name;
    int kind;
    std::vector<double> x, y;
    double a, b, r2;
  } cases[] = {
      // Σx 6, Σy 13, Σxy 31, Σx² 14, Σy² 69: b = 5/2, a = 13/3 - 5, r² = 25 / (2 × 38/3).
      {"linear", CH_FIT_LINEAR, {1, 2, 3}, {2, 4, 7}, 13.0 / 3 - 5, 2.5, 75.0 / 76},
      {"exponential", CH_FIT_EXPONENTIAL, {0, 1, 2}, {2, 2 * e, 2 * e * e}, 2, 1, 1},
      {"logarithmic", CH_FIT_LOGARITHMIC, {1, e, e * e}, {1, 3, 5}, 1, 2, 1},
      {"power", CH_FIT_POWER, {1, 2, 4}, {3, 12, 48}, 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points(c.x, c.y);
    Fit(c.kind);
    EXPECT_NEAR(Stored(60), c.a, 1e-9);
    EXPECT_NEAR(Stored(61), c.b, 1e-9);
    EXPECT_NEAR(Stored(59), c.r2, 1e-9);
    EXPECT_EQ(ChGetOption(chart, 0, 1, 6), 3);
  }
}

TEST_F(ChFitTest, NoFitIsStoredWithoutEnoughUsablePoints) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  Points({1, 2, 3}, {2, 4, 7});
  Fit(CH_FIT_LINEAR);
  ASSERT_NE(Stored(61), CH_MISSING);
  // A value of 0 or below is no point of an exponential or power fit, an X of 0
  // or below none of a logarithmic or power fit: two points are left.
  Points({1, 2, 3}, {2, -4, 7});
  Fit(CH_FIT_EXPONENTIAL);
  ExpectNoFit();
  Points({0, 2, 3}, {2, 4, 7});
  Fit(CH_FIT_LOGARITHMIC);
  ExpectNoFit();
  Fit(CH_FIT_POWER);
  ExpectNoFit();
  Points({2, 2, 2}, {1, 2, 3});
  Fit(CH_FIT_LINEAR);
  ExpectNoFit();
  Points({1, 2, CH_MISSING}, {1, 2, 3});
  Fit(CH_FIT_LINEAR);
  ExpectNoFit();
  // ln y = 90 + x: a multiplier beyond e^80 is not kept.
  Points({0, 1, 2}, {std::exp(90.0), std::exp(91.0), std::exp(92.0)});
  Fit(CH_FIT_EXPONENTIAL);
  ExpectNoFit();
  // The same slope, with a smaller intercept, is kept.
  Points({0, 1, 2}, {std::exp(9.0), std::exp(10.0), std::exp(11.0)});
  Fit(CH_FIT_EXPONENTIAL);
  EXPECT_NEAR(Stored(61), 1, 1e-9);
}

TEST_F(ChFitTest, FirstAndLastPointsArePulledIntoTheData) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  // The first point lies off the line the other four make.
  Points({1, 2, 3, 4, 5}, {50, 2, 3, 4, 5});
  struct Case {
    int first, last, used;
    bool exact;
  } cases[] = {{0, 99, 5, false}, {2, 99, 4, true}, {2, 0, 4, true}, {-3, 4, 4, false}, {2, 3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    ASSERT_EQ(ChSetOption(chart, 0, 1, 4, c.first), 1);
    ASSERT_EQ(ChSetOption(chart, 0, 1, 5, c.last), 1);
    Fit(CH_FIT_LINEAR);
    if (c.used == 0) {
      ExpectNoFit();
      continue;
    }
    EXPECT_EQ(ChGetOption(chart, 0, 1, 6), c.used);
    if (c.exact) {
      EXPECT_NEAR(Stored(61), 1, 1e-9);
      EXPECT_NEAR(Stored(60), 0, 1e-9);
    }
  }
}

TEST_F(ChFitTest, NoFitKeepsTheScaleRangeAsTheCurvesRange) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_XY));
  Points({1, 2, 3}, {2, 4, 7});
  Fit(CH_FIT_LINEAR);
  ASSERT_EQ(ChSetValue(chart, 1, 1, 0, -2.0), 1);
  ASSERT_EQ(ChSetValue(chart, 1, 1, 1, 9.0), 1);
  Fit(CH_FIT_NONE);
  ExpectNoFit();
  EXPECT_EQ(Stored(57), -2.0);
  EXPECT_EQ(Stored(58), 9.0);
  // A kind the chart does not know counts as none.
  Fit(7);
  ExpectNoFit();
  EXPECT_EQ(ChFitKind(chart, 1), CH_FIT_NONE);
}

TEST(ChFitTransforms, ForwardAndInverse) {
  EXPECT_EQ(ChFitForward(CH_FIT_IDENTITY, -3.5), -3.5);
  EXPECT_NEAR(ChFitForward(CH_FIT_LOG, 1000), 3, 1e-12);
  EXPECT_EQ(ChFitForward(CH_FIT_LOG, 0), CH_MISSING);
  EXPECT_EQ(ChFitForward(CH_FIT_LOG, -1), CH_MISSING);
  EXPECT_NEAR(ChFitForward(CH_FIT_EXP, 2), 100, 1e-5);
  EXPECT_EQ(ChFitForward(CH_FIT_EXP, 99.5), CH_MISSING);
  EXPECT_NE(ChFitForward(CH_FIT_EXP, 98.9), CH_MISSING);
  EXPECT_NEAR(ChFitInverse(CH_FIT_LOG, 2), 100, 1e-5);
  EXPECT_NEAR(ChFitInverse(CH_FIT_EXP, 100), 2, 1e-12);
  EXPECT_EQ(ChFitInverse(CH_FIT_EXP, 0), CH_MISSING);
  EXPECT_EQ(ChFitForward(CH_FIT_LOG, CH_MISSING), CH_MISSING);
}

}  // namespace
