// Scaling of numeric axes: the data range with its margins, zero and value-label
// room, nice linear steps, logarithmic ticks, the display exponent and the label
// texts written into the chart's axis-scale sets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/err.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/draw/chaxis.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chattr.h"
#include "win/windows.h"

namespace {

constexpr double kBig = 1e307;  // data are kept inside this so that spans stay finite
constexpr int kMaxLabels = 4000;
// Bounds both the automatic ticks and the stored ones read back; they occupy the scale set's items
// from 4 upwards.
constexpr int kMaxLogTicks = 64;

bool Given(double v) { return v != CH_MISSING; }
double Clamp(double v) { return std::max(-kBig, std::min(kBig, v)); }

int Family(const ChLayoutRoot* root) { return static_cast<int>(root->flags & CHF_FAMILY); }
// Bars grow from a baseline, so in these families the range has to contain it: 0 on a linear axis,
// 1 on a logarithmic one.
bool IncludesZero(const ChLayoutRoot* root) {
  const int f = Family(root);
  return f == CH_FAMILY_BAR || f == CH_FAMILY_HLCO || f == CH_FAMILY_BAR_LINE;
}
bool DepthOn(uint32_t flags) { return (flags & CHF_DEPTH) == CHF_DEPTH_ON; }

double Value(ChartRecord* chart, int cls, int subclass, int item) {
  double v = CH_MISSING;
  ChGetValue(chart, cls, subclass, item, &v);
  return v;
}

// An exponent snapped to its integer when within the relative tolerance.
double SnapDecade(double e) {
  if (e == 0) return 0;
  const double r = std::round(e);
  return std::fabs(e - r) / std::fabs(e) < 3e-05 ? r : e;
}

// What the user fixed for an axis, with CH_MISSING for each entry left automatic. It is kept apart
// from the ChAxis, which receives the final values.
struct UserScale {
  double minimum, maximum, major, minor;
  double tickCount;  // logarithmic: stored tick count, or CH_MISSING for automatic ticks
};

// The stored tick values of a logarithmic axis inside [lo, hi], sorted without
// duplicates and stored back; lo and hi become the first and last of them.
void LogUserTicks(ChartRecord* chart, int n, double* lo, double* hi) {
  const int stored = ChGetOption(chart, 1, n, 9);
  std::vector<double> ticks;
  for (int i = 0; i < stored && i < kMaxLogTicks; ++i) {
    const double v = Value(chart, 1, n, 4 + i);
    if (Given(v) && v >= *lo && v <= *hi) ticks.push_back(v);
  }
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  for (size_t i = 0; i < ticks.size(); ++i) ChSetValue(chart, 1, n, 4 + static_cast<int>(i), ticks[i]);
  ChSetOption(chart, 1, n, 9, static_cast<int>(ticks.size()));
  if (!ticks.empty()) {
    *lo = ticks.front();
    *hi = ticks.back();
  }
}

void StoreLogTicks(ChartRecord* chart, int n, const double* ticks, int count) {
  for (int i = 0; i < count; ++i) ChSetValue(chart, 1, n, 4 + i, ticks[i]);
  ChSetOption(chart, 1, n, 9, count);
}

// Rough plot size before the layout has placed anything: the inner frame less the
// usual shares of legend, headings, notes and labels.
void EstimatePlot(ChLayoutRoot* root, ChPlotArea* area, double* along, double* across) {
  ChartRecord* chart = root->chart;
  double fw = 0, fh = 0;
  if (ChItemCount(chart, CH_CLASS_LEGEND, 1) > 0 && ChGetOption(chart, 4, 0, 7) == 1) {
    const int placement = ChGetOption(chart, 4, 0, 6);
    if (placement == 1) fw = 0.2;
    if (placement == 0) fh += 0.1;
  }
  if (ChItemCount(chart, CH_CLASS_HEADING, 1) > 0 || ChGetText(chart, 2, 1, -1)) fh += 0.1;
  if (ChGetText(chart, 3, 1, -1)) fh += 0.05;
  // Two Y axes side by side need twice the room for their labels.
  const double k = area->yArrangement >= 2 ? 2 : 1;
  const bool horizontal = (root->flags & CHF_CATEGORY_HORIZONTAL) != 0;
  const double xLabels = ChItemCount(chart, 6, 1) > 0 ? (horizontal ? 0.1 : 0.2) : 0;
  if (horizontal) {
    fw += k * 0.2;
    fh += xLabels;
  } else {
    fw += xLabels;
    fh += k * 0.1;
  }
  const double w = std::trunc((1 - fw) * root->frameW), h = std::trunc((1 - fh) * root->frameH);
  *along = horizontal ? h : w;
  *across = horizontal ? w : h;
}

// Room for value labels (and a depth face) beyond the data: widens dmin and dmax
// by the share of the axis they need.
void ValueLabelRoom(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis, const UserScale& user, double* dmin,
                    double* dmax) {
  ChartRecord* chart = root->chart;
  const bool log = axis->scaleKind == CH_SCALE_LOG;
  const double base = log ? 1 : 0;
  // Added room must not carry the range across the baseline: data that stay at or above it keep it
  // as their lower limit, and data that do not rise above it keep it as their upper limit.
  const double lowLimit = base <= *dmin ? base : CH_MISSING;
  const double highLimit = *dmax > base ? 1e308 : base;
  double along = 0, across = 0;
  EstimatePlot(root, area, &along, &across);
  const bool horizontal = (root->flags & CHF_CATEGORY_HORIZONTAL) != 0;
  double above = 0, below = 0;
  if (root->flags & CHF_VALUE_LABELS) {
    ChTextStyle style{};
    ChGetTextStyle(&style, chart, CH_CLASS_VALUE_LABEL, 0, 0, root->textScale);
    ChNumFormat format{};
    ChGetNumFormat(chart, &format, CH_CLASS_VALUE_LABEL, 0, 0);
    char text[64];
    int16_t w = 0, h = 0;
    if (highLimit > 0) {
      ChMeasureString(chart, ChValueToText(*dmax, &format, text, sizeof text), &w, &h, &style);
      // Only the text's extent along the value axis matters, which is its height for upright bars
      // and its width for horizontal ones.
      above = horizontal ? h : w;
    }
    if (lowLimit < 0) {
      ChMeasureString(chart, ChValueToText(*dmin, &format, text, sizeof text), &w, &h, &style);
      below = horizontal ? h : w;
    }
  }
  if (DepthOn(root->flags)) {
    const int slots = (root->flags & CHF_STACKED) ? 1 : std::max(1, ChShownBarSeries(chart, area->seriesCount));
    const double share = ChBarWidthPercent(chart) * slots * std::max<int>(1, area->pointCount) * 0.01;
    const int b = share > 0 ? static_cast<int>(across / share) : 0;
    int16_t dx = 0, dy = 0;
    ChDepthOffset(chart, &dx, &dy, b, horizontal);
    // The depth offset needs room on the side it points to; a negative one is subtracted so that
    // it enlarges the room below.
    const int along2 = horizontal ? dy : dx;
    if (along2 > 0) above += along2;
    if (along2 < 0) below -= along2;
  }
  // The baseline comes in before the span is measured, because the room is a share of the whole
  // drawn range.
  if (IncludesZero(root)) {
    *dmin = std::min(*dmin, base);
    *dmax = std::max(*dmax, base);
  }
  // Converts the room from positions to values: a span of 100 over a length of 400 with 20 needed
  // above raises the maximum by 5. Logarithmic axes do the same with exponents. Bounds given by
  // the user do not move.
  if (along > 0) {
    if (log) {
      const double lmin = std::log10(*dmin), lmax = std::log10(*dmax), span = lmax - lmin;
      if (!Given(user.minimum)) *dmin = std::pow(10.0, lmin - span * below / along);
      if (!Given(user.maximum)) *dmax = std::pow(10.0, lmax + span * above / along);
    } else {
      const double span = *dmax - *dmin;
      if (!Given(user.minimum)) *dmin -= span * below / along;
      if (!Given(user.maximum)) *dmax += span * above / along;
    }
  }
  if (Given(lowLimit)) *dmin = std::max(*dmin, lowLimit);
  *dmax = std::min(*dmax, highLimit);
}

// Automatic range: margins, zero, rounding to steps; stores the bounds and steps.
void AutoRange(ChLayoutRoot* root, ChAxis* axis, double dmin, double dmax, bool includeZero, int intervals,
               UserScale user) {
  ChartRecord* chart = root->chart;
  const int n = axis->number;
  const bool log = axis->scaleKind == CH_SCALE_LOG;
  const double base = log ? 1 : 0;
  double lo = 0, hi = 0;
  bool storedTicks = false;
  if (log && Given(user.tickCount)) {
    // Only stored ticks within the given bounds count. An open bound becomes a very small or very
    // large positive number, since a logarithm needs a value above zero.
    lo = Given(user.minimum) ? std::max(user.minimum, 1e-99) : 1e-99;
    hi = Given(user.maximum) ? std::max(user.maximum, 1e-99) : 1e308;
    if (lo > hi) std::swap(lo, hi);
    LogUserTicks(chart, n, &lo, &hi);
    storedTicks = ChGetOption(chart, 1, n, 9) > 0;
  }
  // A step of 0 is a valid choice meaning no ticks, so it does not count as a step to round with.
  const bool majorGiven = Given(user.major) && user.major != 0;
  if (Given(user.major)) user.major = std::fabs(user.major);
  double P = dmin, O = dmax;
  // The margin is five percent of the data span at each end, taken before the baseline comes in.
  // Data from 20 to 100 give P = 16 and O = 104.
  if (!(Given(user.minimum) && Given(user.maximum))) {
    if (log) {
      const double lmin = std::log10(dmin), lmax = std::log10(dmax), p = (lmax - lmin) * 0.05;
      P = std::pow(10.0, lmin - p);
      O = std::pow(10.0, lmax + p);
    } else {
      const double p = dmax * 0.05 - dmin * 0.05;
      P = dmin - p;
      O = dmax + p;
    }
    if (includeZero) {
      dmin = std::min(dmin, base);
      dmax = std::max(dmax, base);
    }
  }
  if (Given(user.minimum)) {
    dmin = user.minimum;
  } else {
    // The margin may widen the range up to the baseline but not beyond it: data from 1 to 100
    // would start at -3.95 and start at 0 instead. Data that cross the baseline get their full
    // margin.
    if (base > dmin)
      dmin = P;
    else if (!includeZero)
      dmin = std::max(base, P);
    // A given step moves the automatic ends out to its multiples: with a step of 25, a range of 16
    // to 104 becomes 0 to 125.
    if (majorGiven && !log) dmin = std::floor(dmin / user.major) * user.major;
    if (log && storedTicks && lo < dmin) dmin = lo;
  }
  if (Given(user.maximum)) {
    dmax = user.maximum;
  } else {
    if (base < dmax)
      dmax = O;
    else if (!includeZero)
      dmax = std::min(base, O);
    if (majorGiven && !log) dmax = std::ceil(dmax / user.major) * user.major;
    if (log && storedTicks && dmax < hi) dmax = hi;
  }
  if (log) {
    // Replaces bounds that have no usable logarithm, including a given bound of zero or less.
    if (dmin < 1e-99) dmin = 1;
    if (dmax < 1e-99) dmax = 10;
  }
  // This happens when one given bound lies beyond all data. The given one stands and the other
  // moves half its size away: a minimum of 200 over data ending at 104 gives a maximum of 300.
  if (dmax < dmin) {
    if (Given(user.minimum) && !Given(user.maximum))
      dmax = dmin + std::fabs(dmin) * 0.5;
    else if (Given(user.maximum) && !Given(user.minimum))
      dmin = dmax - std::fabs(dmax) * 0.5;
    else
      std::swap(dmin, dmax);
  }
  if (dmax == dmin) dmax += 1;
  double nice = 0;
  // ChNiceStep also widens the two bounds to multiples of the step; 16 to 104 becomes 0 to 120 in
  // steps of 20.
  if (!log && !majorGiven) nice = ChNiceStep(&dmin, &dmax, intervals);
  if (log && !Given(user.tickCount)) {
    double ticks[kMaxLogTicks];
    int count = ChLogTickValues(dmin, dmax, ticks, kMaxLogTicks);
    // Given bounds drop an end tick that lies beyond them.
    if (count > 1 && Given(user.minimum) && ChRelDiff(user.minimum, ticks[0]) > 0) {
      std::copy(ticks + 1, ticks + count, ticks);
      --count;
    }
    if (count > 1 && Given(user.maximum) && ChRelDiff(ticks[count - 1], user.maximum) > 0) --count;
    // Stored only after the end ticks have been trimmed, because the label texts are later read
    // from this list and not from the local array.
    StoreLogTicks(chart, n, ticks, count);
    axis->labelCount = static_cast<int16_t>(count);
    if (count > 0) {
      // Automatic bounds reach out to the end ticks, so that the axis begins and ends on one.
      if (!Given(user.minimum) && ticks[0] < dmin) dmin = ticks[0];
      if (!Given(user.maximum) && ticks[count - 1] > dmax) dmax = ticks[count - 1];
    }
  } else if (log) {
    axis->labelCount = static_cast<int16_t>(ChGetOption(chart, 1, n, 9));
  }
  // Rounding may have moved a bound the user gave, so it is set back here, unless a logarithmic
  // axis cannot show it.
  axis->maximum = Given(user.maximum) && !(log && user.maximum <= 0) ? user.maximum : dmax;
  axis->minimum = Given(user.minimum) && !(log && user.minimum <= 0) ? user.minimum : dmin;
  if (axis->maximum < axis->minimum) std::swap(axis->maximum, axis->minimum);
  if (axis->maximum == axis->minimum) axis->maximum += 1;
  if (!log) {
    if (!Given(user.major))
      axis->majorStep = nice;
    else
      axis->majorStep = user.major;  // 0: no ticks
    // Without a given minor step it is half the major one. When the user switched the major ticks
    // off, half of the automatic step is used.
    axis->minorStep = Given(user.minor) ? user.minor : 0.5 * (majorGiven ? user.major : nice);
    axis->minorStep = std::fabs(axis->minorStep);
  } else {
    // Logarithmic ticks come from the stored list, but the major step must not be 0, as that would
    // suppress the labels.
    axis->majorStep = 1;
    axis->minorStep = 0.5;
  }
}

void LinearLabelsText(ChartRecord* chart, ChAxis* axis, const ChNumFormat* format, bool labels) {
  const double step = axis->majorStep;
  axis->labelCount = 0;
  if (step == 0) return;
  // The tolerance follows the length of the axis, so it works for very small and very large ranges
  // alike.
  const double eps = (axis->maximum - axis->minimum) / 1e10;
  // The first tick is the first multiple of the step not below the minimum: from 3 with a step of
  // 5, floor gives 0, which lies outside, so the tick is 5. It is set even when no labels are
  // wanted.
  double first = std::floor(axis->minimum / step) * step;
  if (axis->minimum - first > eps) first += step;
  axis->firstTick = first;
  if (!labels) return;
  int count = ChRound((axis->maximum - first) / step);
  count = count > kMaxLabels ? kMaxLabels : count + 1;
  // Rounding can count one tick too many. With a first tick of 5, a step of 5 and a maximum of 24,
  // a fifth tick would lie at 25 and is dropped, leaving 5, 10, 15 and 20.
  if (count > 1 && ChRelDiff((count - 1) * step + first, axis->maximum) > 0) --count;
  if (count < 0) count = 0;
  double v = first;
  bool zeroed = false;
  char text[64];
  for (int i = 1; i <= count; ++i) {
    double shown = v;
    // Adding steps up from a negative minimum can miss zero by a tiny rounding error, which would
    // be printed as such; the tick nearest to it is shown as a plain 0.
    if (axis->minimum < 0 && !zeroed && std::fabs(v) < eps) {
      shown = 0;
      zeroed = true;
    }
    ChSetText(ChValueToText(shown / axis->unitDivisor, format, text, sizeof text), chart, axis->labelClass,
              axis->number, i);
    v += step;
  }
  axis->labelCount = static_cast<int16_t>(count);
}

void AxisLabelsText(ChartRecord* chart, ChAxis* axis) {
  const int n = axis->number;
  ChNumFormat format{};
  ChNumFormatInit(&format, ChGetTextAttr(chart, 6, n, CH_TA_DECIMALS), ChGetTextAttr(chart, 6, n, CH_TA_FORMAT));
  // The exponent of the display unit is either found from the range or read from the user's
  // setting. The range must therefore be final before this method runs.
  const int u = ChGetOption(chart, 1, n, 2) ? ChAutoUnits(axis) : ChGetOption(chart, 1, n, 8);
  if (ChGetOption(chart, 5, n, 0)) {
    char caption[64];
    ChUnitsCaption(u, caption, sizeof caption);
    ChSetText(caption, chart, 5, n, 3);
  }
  // A divisor already set is kept, which lets an axis on a shared scale keep the one copied from
  // its partner.
  if (axis->unitDivisor == 0) axis->unitDivisor = ChPow10(u);
  const bool labels = ChGetFlag(chart, 6, n, 0) && axis->majorStep != 0;
  if (axis->scaleKind == CH_SCALE_LOG) {
    const int count = labels ? axis->labelCount : 0;
    const double firstValue = count > 0 ? Value(chart, 1, n, 4) : CH_MISSING;
    // The stored ticks are real values while the axis now counts in exponents, so the first tick
    // is converted and the label texts are not.
    axis->firstTick = Given(firstValue) ? ChLog10(firstValue) : axis->minimum;
    char text[64];
    for (int i = 0; i < count; ++i)
      ChSetText(ChValueToText(Value(chart, 1, n, 4 + i) / axis->unitDivisor, &format, text, sizeof text), chart,
                axis->labelClass, n, i + 1);
    if (!labels) axis->labelCount = 0;
    return;
  }
  LinearLabelsText(chart, axis, &format, labels);
}

}  // namespace

bool ChErrorsPending() { return ErrCount(0, nullptr, nullptr) != 0; }

// Widens the bounds to multiples of a step of 1, 2, 5 or 10 times a power of ten. From 16 to 104
// in 5 intervals the raw step is 17.6, so the factor is 2 and the step 20. An empty or endless
// range returns 1 and leaves the bounds alone.
double ChNiceStep(double* dmin, double* dmax, int intervals) {
  // Each bound is divided on its own, so that the difference of two huge values cannot overflow.
  const double raw = *dmax / intervals - *dmin / intervals;
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  int e = static_cast<int>(std::trunc(std::log10(raw)));
  // Truncation rounds a negative exponent towards zero, so one more is taken off: 0.03 gives -1,
  // then -2, and f becomes 3.
  if (raw < 1) e -= 1;
  const double p = std::pow(10.0, e);
  const double f = raw / p;
  // The limits are the geometric means of neighbouring factors, which picks the factor nearest in
  // ratio.
  const double factor = f < std::sqrt(2.0) ? 1 : f < std::sqrt(10.0) ? 2 : f < std::sqrt(50.0) ? 5 : 10;
  const double step = factor * p;
  // A quotient such as 0.3 / 0.1 falls just short of 3, and floor would then add a whole needless
  // step.
  auto snapped = [](double q) {
    const double r = std::round(q);
    return std::fabs(q - r) < 2e-05 ? r : q;
  };
  const double lo = std::floor(snapped(*dmin / step)), hi = std::ceil(snapped(*dmax / step));
  *dmin = std::min(*dmin, lo * step);
  *dmax = std::max(*dmax, hi * step);
  return step;
}

// Fewer decades get more ticks in each. From 3 to 40 the decades 0 to 2 give 1, 2, 3, 5, 10, 20,
// 30, 50 and 100, and trimming leaves 3 to 50. Bounds that are not positive give no ticks.
int ChLogTickValues(double dmin, double dmax, double* out, int capacity) {
  if (!(dmin > 0) || !(dmax > 0)) return 0;
  int L = static_cast<int>(std::floor(SnapDecade(std::log10(dmin))));
  int H = static_cast<int>(std::ceil(SnapDecade(std::log10(dmax))));
  int D = std::max(H - L, 1);
  // Both bounds on the same power of ten would leave no decade to fill.
  if (H - L < 1) H = L + 1;
  std::vector<double> ticks;
  if (D <= 9) {
    static const std::vector<double> mantissas[6] = {{}, {1, 2, 3, 5, 7}, {1, 2, 3, 5}, {1, 2, 5}, {1, 3}, {1}};
    const std::vector<double>& m = mantissas[D >= 5 ? 5 : D];
    for (int d = L; d < H; ++d)
      for (double k : m) ticks.push_back(k * std::pow(10.0, d));
    ticks.push_back(std::pow(10.0, H));
  } else {
    // A wide span widens until it divides into 5 to 9 equal steps of decades.
    bool up = true;
    int k = 0;
    for (;;) {
      // The smallest divisor wins. A span of 11 decades has none from 5 to 9, so it grows to 12
      // and is cut into 6 steps of 2 decades.
      for (int c = 5; c <= 9 && k == 0; ++c)
        if (D % c == 0) k = c;
      if (k) break;
      if (up ? H != -1 : L == 0)
        ++H;
      else
        --L;
      up = !up;
      D = H - L;
    }
    const int stride = D / k;
    for (int i = 0; i <= k; ++i) ticks.push_back(std::pow(10.0, L + i * stride));
  }
  // Trim both ends to the last tick not above dmin and the first not below dmax.
  size_t first = 0;
  while (first + 1 < ticks.size() && ticks[first + 1] <= dmin) ++first;
  size_t last = ticks.size() - 1;
  while (last > first && ticks[last - 1] >= dmax) --last;
  int n = 0;
  for (size_t i = first; i <= last && n < capacity; ++i) out[n++] = ticks[i];
  return n;
}

// Picks thousands, millions or thousands of millions by the largest magnitude: 25000 has exponent
// 4 and gives 3. Negative exponents are returned as they are, and those above 12 less 3.
int ChAutoUnits(const ChAxis* axis) {
  int m;
  if (axis->scaleKind == CH_SCALE_LOG) {
    // The maximum of a logarithmic axis is already an exponent at this point.
    m = static_cast<int>(std::fabs(axis->maximum));
  } else {
    const double top = std::max(std::fabs(axis->minimum), std::fabs(axis->maximum));
    m = top == 1 || top == 0 || !std::isfinite(top) ? 0 : static_cast<int>(std::floor(std::log10(top)));
  }
  if (m < 0) return m;
  if (m <= 3) return 0;
  if (m <= 5) return 3;
  if (m <= 8) return 6;
  if (m <= 12) return 9;
  return m - 3;
}

void ChUnitsCaption(int exponent, char* out, int size) {
  out[0] = 0;
  if (exponent == 0 || size <= 0) return;
  char text[64] = "";
  const UINT id = exponent == 3 ? 8288 : exponent == 6 ? 8289 : exponent == 9 ? 8290 : 8291;
  if (App().resources) LoadString(App().resources, id, text, 51);
  // The general caption is a format text that takes the exponent; the other three are used as they
  // stand.
  if (id == 8291)
    std::snprintf(out, static_cast<size_t>(size), text, exponent);
  else
    StrCopyN(out, text, size - 1);
}

void ChAxisScale(ChLayoutRoot* root, ChPlotArea* area, ChAxis* axis) {
  ChartRecord* chart = root->chart;
  const int n = axis->number;
  const int intervals = area->areaNumber == 2 ? 3 : 5;
  const bool log = axis->scaleKind == CH_SCALE_LOG;
  // A second Y axis under a shared scale takes its partner's.
  ChAxis* partner = ChOtherYAxis(area, axis);
  // The partner has to be scaled first, as its results are copied as they are. The label texts are
  // still written, since each axis has its own set of them.
  if (area->yArrangement == 2 && partner && partner != axis) {
    axis->labelCount = partner->labelCount;
    axis->minimum = partner->minimum;
    axis->maximum = partner->maximum;
    axis->majorStep = partner->majorStep;
    axis->minorStep = partner->minorStep;
    axis->firstTick = partner->firstTick;
    axis->unitDivisor = partner->unitDivisor;
    AxisLabelsText(chart, axis);
    return;
  }
  int series = area->seriesCount;
  // With shared X values, only the first series needs to be read for the X axis.
  if (n == 1 && ChGetOption(chart, 0, 0, 3) == 0) series = 1;
  UserScale user{};
  user.minimum = ChGetOption(chart, 1, n, 4) ? CH_MISSING : Value(chart, 1, n, 0);
  user.maximum = ChGetOption(chart, 1, n, 5) ? CH_MISSING : Value(chart, 1, n, 1);
  // Series roles: -1 not on this axis, 0 plain, 1 stacked.
  std::vector<int> roles(static_cast<size_t>(series) + 1, -1);
  const bool xyX = n == 1 && (root->flags & CHF_NUMERIC_X);
  for (int i = 1; i <= series; ++i) {
    if (xyX) {
      roles[static_cast<size_t>(i)] = 0;
    } else if (i < 27 && area->seriesAxis[i] == n) {
      bool stacked = (root->flags & CHF_STACKED) != 0;
      if (stacked && Family(root) == CH_FAMILY_BAR_LINE) stacked = ChGetOption(chart, 0, i, 0) == 1;
      roles[static_cast<size_t>(i)] = stacked ? 1 : 0;
    }
  }
  // The data range.
  double dmin = 1e308, dmax = -1e308;
  bool any = false;
  const int points = std::max<int>(1, area->pointCount);
  std::vector<double> plus(static_cast<size_t>(points) + 1, 0), minus(static_cast<size_t>(points) + 1, 0);
  for (int i = 1; i <= series; ++i) {
    if (roles[static_cast<size_t>(i)] < 0) continue;
    // Numeric X values are kept in a block of their own, with those of series 1 in subclass 31.
    const int subclass = xyX ? 31 + i - 1 : i;
    for (int p = 1; p <= points; ++p) {
      const double v = Value(chart, 0, subclass, p);
      if (!Given(v) || !std::isfinite(v) || (log && v <= 0)) continue;
      const double c = Clamp(v);
      any = true;
      double candidate = c;
      if (roles[static_cast<size_t>(i)] == 1) {
        // Positive and negative values pile up separately at each point: 5, -3 and 4 give sums of
        // 9 and -3, and the range must hold both. With no negative value the lower sum stays 0, so
        // the range starts there.
        double& sum = c >= 0 ? plus[static_cast<size_t>(p)] : minus[static_cast<size_t>(p)];
        sum = Clamp(sum + c);
        dmin = std::min(dmin, minus[static_cast<size_t>(p)]);
        candidate = plus[static_cast<size_t>(p)];
      } else {
        dmin = std::min(dmin, c);
      }
      dmax = std::max(dmax, candidate);
    }
  }
  const double base = log ? 1 : 0;
  if (!any) {
    dmin = log ? 1 : 0;
    dmax = log ? 10 : 1;
  } else if (dmin == dmax) {
    const double v = dmin, half = std::fabs(v) * 0.5;
    dmin = v - half;
    dmax = v + half;
    if (v >= base && dmin < base) dmin = base;
    if (v < base && dmax > base) dmax = base;
    if (dmin == dmax) dmax = dmin + 1;
  }
  if ((root->flags & CHF_VALUE_LABELS) || DepthOn(root->flags)) ValueLabelRoom(root, area, axis, user, &dmin, &dmax);
  // Bit 1 tells of positive and bit 2 of negative values. It is taken before AutoRange adds
  // margins and rounding, which could bring in a sign the data do not have.
  axis->signs = static_cast<uint8_t>((dmax > 0 ? 1 : 0) | (dmin < 0 ? 2 : 0));
  if (!log) {
    user.major = ChGetOption(chart, 1, n, 6) ? CH_MISSING : Value(chart, 1, n, 2);
    user.minor = ChGetOption(chart, 1, n, 7) ? CH_MISSING : Value(chart, 1, n, 3);
    user.tickCount = CH_MISSING;
  } else {
    user.major = user.minor = CH_MISSING;
    user.tickCount = ChGetOption(chart, 1, n, 3) ? CH_MISSING : ChGetOption(chart, 1, n, 9);
  }
  AutoRange(root, axis, dmin, dmax, IncludesZero(root), intervals, user);
  if (log) {
    // From here on the bounds of a logarithmic axis are exponents, as positions and units expect.
    // If both come out equal the maximum is worked out again and, if need be, raised by one
    // decade, so that the axis keeps a length.
    const double a = ChLog10(axis->minimum), b = ChLog10(axis->maximum);
    axis->minimum = a;
    axis->maximum = a == b ? std::log10(axis->maximum) : b;
    if (axis->maximum == axis->minimum) axis->maximum += 1;
  }
  AxisLabelsText(chart, axis);
}
