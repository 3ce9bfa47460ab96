// Curve fit of XY series.
#include "chart/draw/chfit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/draw/chaxis.h"
#include "chart/draw/chemit.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"
#include "chart/model/chdb.h"

namespace {

// Where a series' fit lives: options 3-6 of the series, and items of the
// subclasses 57-61 of the series class.
constexpr int kOptKind = 3, kOptFirst = 4, kOptLast = 5, kOptUsed = 6;
constexpr int kStartX = 57, kEndX = 58, kRSquared = 59, kIntercept = 60, kSlope = 61;

// Results are written straight into their sets: they are made by the drawing,
// and a put through the attribute access would also mark the series shown.
void Put(ChartRecord* chart, int subclass, int item, double v) {
  ChDbPutDouble(chart->database, ChSetId(CH_CLASS_SERIES, subclass), item, v);
}

// Reads one item as a double. v starts as CH_MISSING, so a read that leaves it alone comes out as
// missing, and NaN or infinity is turned into the same value; callers then have one value to test
// for.
double Get(ChartRecord* chart, int subclass, int item) {
  double v = CH_MISSING;
  ChGetValue(chart, CH_CLASS_SERIES, subclass, item, &v);
  return std::isfinite(v) ? v : CH_MISSING;
}

}  // namespace

int ChFitKind(ChartRecord* chart, int series) {
  const int kind = ChGetOption(chart, CH_CLASS_SERIES, series, kOptKind);
  return kind >= CH_FIT_LINEAR && kind <= CH_FIT_POWER ? kind : CH_FIT_NONE;
}

// Values without a usable result give CH_MISSING: a log10 of 0 or less, or a power whose exponent
// is 99 or more (98.9 still passes). An unknown transform acts as the identity.
double ChFitForward(int transform, double v) {
  if (v == CH_MISSING) return CH_MISSING;
  switch (transform) {
    case CH_FIT_LOG: return v <= 0 ? CH_MISSING : std::log10(v);
    case CH_FIT_EXP: return std::trunc(v) >= 99 ? CH_MISSING : ChExp10(v);
    default: return v;
  }
}

// The same two cases swapped: the inverse of CH_FIT_LOG raises ten to the power, so 100 goes
// forward to 2 and 2 comes back as 100.
double ChFitInverse(int transform, double v) {
  if (v == CH_MISSING) return CH_MISSING;
  switch (transform) {
    case CH_FIT_LOG: return std::trunc(v) >= 99 ? CH_MISSING : ChExp10(v);
    case CH_FIT_EXP: return v <= 0 ? CH_MISSING : std::log10(v);
    default: return v;
  }
}

// The old results are cleared before anything is tested, so each early return leaves missing
// coefficients, which ChDrawFitCurve takes as nothing to draw.
void ChFitCurve(ChartRecord* chart, int s) {
  Put(chart, kRSquared, s, CH_MISSING);
  Put(chart, kSlope, s, CH_MISSING);
  Put(chart, kIntercept, s, CH_MISSING);
  ChSetOption(chart, CH_CLASS_SERIES, s, kOptUsed, CH_UNSET);
  const int kind = ChFitKind(chart, s);
  if (kind == CH_FIT_NONE) {
    // No fit: the curve's range follows the X axis's scale settings.
    double v = CH_MISSING;
    ChGetValue(chart, CH_CLASS_SCALE, 1, 0, &v);
    Put(chart, kStartX, s, v);
    v = CH_MISSING;
    ChGetValue(chart, CH_CLASS_SCALE, 1, 1, &v);
    Put(chart, kEndX, s, v);
    return;
  }
  // With option 3 of item 0 at 1, each series has X values of its own in subclass 30 + s (series 2
  // reads 32); otherwise all series share subclass 31.
  const int xSub = ChGetOption(chart, CH_CLASS_SERIES, 0, 3) == 1 ? 30 + s : 31;
  const int N = std::min(ChItemCount(chart, CH_CLASS_SERIES, xSub), ChItemCount(chart, CH_CLASS_SERIES, s));
  if (N < 1) return;
  int first = ChGetOption(chart, CH_CLASS_SERIES, s, kOptFirst);
  if (first < 1) first = 1;  // also unset
  if (first > N) first = N;
  int last = ChGetOption(chart, CH_CLASS_SERIES, s, kOptLast);
  if (last < 1 || last > N) last = N;
  // n starts as the size of the range and is counted down for points that drop out. A reversed
  // range such as first 8, last 5 gives n = -2; the loop then does not run and the n < 3 test ends
  // the fit.
  int n = last - first + 1;
  double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  const bool logY = kind == CH_FIT_EXPONENTIAL || kind == CH_FIT_POWER;
  const bool logX = kind == CH_FIT_LOGARITHMIC || kind == CH_FIT_POWER;
  for (int i = first; i <= last; ++i) {
    double x = Get(chart, xSub, i), y = Get(chart, s, i);
    bool counts = x != CH_MISSING && y != CH_MISSING;
    // A logarithm needs a positive value, so such a point is left out as if it were missing, and
    // the fit goes on without it.
    if (counts && logY) counts = y > 0;
    if (counts && logX) counts = x > 0;
    if (!counts) {
      --n;
      continue;
    }
    // Natural logs turn the curves into straight lines: y = a·e^(bx) becomes ln y = ln a + bx, and
    // y = a·x^b becomes ln y = ln a + b·ln x.
    if (logY) y = std::log(y);
    if (logX) x = std::log(x);
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
  }
  // Equal x values make the divisor of the slope zero: for x = 2, 2, 2 both sides are 12. Fewer
  // than three usable points give no fit either.
  if (n < 3 || sx * sx / n == sxx) return;
  // For the points (1,3), (2,5), (3,7) the sums are sx 6, sy 15, sxy 34 and sxx 14, so b = (34 -
  // 30) / (14 - 12) = 2 and a = 5 - 2 * 2 = 1.
  const double b = (sxy - sx * sy / n) / (sxx - sx * sx / n);
  double a = sy / n - b * sx / n;
  if (logY) {
    // Here a is still the log of the intercept. The bound keeps std::exp within range, and
    // returning before the first Put leaves the results cleared.
    if (std::fabs(a) >= 80) return;
    a = std::exp(a);
  }
  // r² stays missing when all y are equal, since its divisor would be zero; slope and intercept
  // are stored all the same.
  double r2 = CH_MISSING;
  if (sy * sy / n != syy) {
    const double c = sxy - sy * sx / n;
    r2 = c * c / ((sxx - sx * sx / n) * (syy - sy * sy / n));
  }
  Put(chart, kRSquared, s, r2);
  Put(chart, kSlope, s, b);
  Put(chart, kIntercept, s, a);
  ChSetOption(chart, CH_CLASS_SERIES, s, kOptUsed, n);
}

int ChDrawFitCurve(ChLayoutRoot* root, ChPlotArea* area, int s) {
  ChartRecord* chart = root->chart;
  ChAxis* xAxis = area->xAxis;
  // The series number is tested before it indexes seriesAxis, whose entries AssignSeriesAxes fills
  // for series 1 to 26.
  ChAxis* yAxis = (s < 27 && area->seriesAxis[s] == 2) || area->y2Axis == nullptr ? area->yAxis : area->y2Axis;
  if (xAxis == nullptr || yAxis == nullptr) return 1;
  double b = Get(chart, kSlope, s), a = Get(chart, kIntercept, s);
  if (b == CH_MISSING || a == CH_MISSING) return 1;
  const int kind = ChFitKind(chart, s);
  if (kind == CH_FIT_NONE) return 1;
  const bool xLog = xAxis->scaleKind == CH_SCALE_LOG, yLog = yAxis->scaleKind == CH_SCALE_LOG;
  double start = xAxis->minimum, end = xAxis->maximum;
  double from = Get(chart, kStartX, s), to = Get(chart, kEndX, s);
  if (from != CH_MISSING && to != CH_MISSING) {
    // The stored range is in data units, while a log axis has its limits in log10 units, so the
    // two are brought together before the clipping.
    if (xLog && from > 0) from = std::log10(from);
    if (xLog && to > 0) to = std::log10(to);
    start = std::max(from, xAxis->minimum);
    end = std::min(to, xAxis->maximum);
    if (!(start < end)) return 1;
  }
  const bool expLike = kind == CH_FIT_EXPONENTIAL || kind == CH_FIT_POWER;
  // The fit used natural logs, but the transforms work in log10. An exponential slope is therefore
  // multiplied by log10(e), and a logarithmic one by ln(10). A power fit has logs on both sides,
  // so its slope is the same in either base.
  if (kind == CH_FIT_EXPONENTIAL) b *= 0.43429448246796387;
  if (kind == CH_FIT_LOGARITHMIC) b *= 2.30258509;
  if (expLike) {
    if (a <= 0) return 1;
    a = std::log10(a);
  }
  // b * xm + a gives log10 y for exponential and power fits and plain y otherwise; yt takes that
  // to the units of the Y axis. An exponential fit on a log axis thus needs no transform and is a
  // straight line.
  const int yt = expLike ? (yLog ? CH_FIT_IDENTITY : CH_FIT_EXP) : (yLog ? CH_FIT_LOG : CH_FIT_IDENTITY);
  const int xt = (kind == CH_FIT_LOGARITHMIC || kind == CH_FIT_POWER) && !xLog ? CH_FIT_LOG : CH_FIT_IDENTITY;
  const int steps = yt == CH_FIT_IDENTITY && xt == CH_FIT_IDENTITY ? 10 : 50;
  // The samples include both ends, so 10 points span 9 intervals.
  const double width = (end - start) / (steps - 1);
  const double ymin = yAxis->minimum, ymax = yAxis->maximum;
  std::vector<POINT> points;
  bool above = false, below = false;
  double x = start;
  for (int i = 0; i < steps; ++i, x += width) {
    if (ChErrorsPending()) return 0;
    const double xm = ChFitForward(xt, x);
    if (xm == CH_MISSING) continue;
    double y = ChFitForward(yt, b * xm + a);
    if (y == CH_MISSING) continue;
    double at = x;
    // The first crossing of each limit is moved onto it. A flat curve has no
    // crossing: it is drawn where it lies within the range.
    const auto cross = [&](double limit) {
      // The limit is taken back to the line's own units, solved for x, and returned to axis units.
      // With b = 2, a = 1 and a limit of 9 on plain axes, the crossing is at x = 4.
      const double m = ChFitInverse(yt, limit);
      if (b == 0 || m == CH_MISSING) return false;
      const double c = ChFitInverse(xt, (m - a) / b);
      if (c == CH_MISSING || !std::isfinite(c)) return false;
      at = c;
      y = limit;
      return true;
    };
    // The flag is set before the crossing is tried, so each limit is tried once; later samples
    // beyond it fail the range test below and are dropped.
    if (y > ymax && !above) {
      above = true;
      if (!cross(ymax)) continue;
    } else if (y < ymin && !below) {
      below = true;
      if (!cross(ymin)) continue;
    }
    if (y >= ymin && y <= ymax) points.push_back(POINT{ChValueToPos(at, xAxis), ChValueToPos(y, yAxis)});
  }
  ChDrawStyle style{};
  ChLineStyle(chart, s, &style);
  style.marker = 0;
  if (points.size() > 1 && !ChErrorsPending())
    return ChEmitPoly(chart, points.data(), static_cast<int>(points.size()), &style, area->plotGroup) != nullptr;
  return 1;
}
