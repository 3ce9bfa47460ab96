// Chart drawing attributes, number formats, value texts and text measuring.
#include "chart/draw/chstyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/prefs.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "text/fm.h"

namespace {

// Only CH_UNSET (-32768) is replaced. Zero and other negative values count as real settings and
// pass through.
int OrDefault(int value, int fallback) { return value == CH_UNSET ? fallback : value; }

// Gives null for a missing chart or a chart without a context. ChSelectTextStyle reports null
// fonts as failure, so the measuring functions need no check of their own.
FMContext* Fonts(const ChartRecord* chart) { return chart && chart->context ? chart->context->fonts : nullptr; }

}  // namespace

// Any value of which other than 0 or 1 gives the pattern default.
int ChDefaultStyleValue(int which) {
  switch (which) {
    case 0: return CH_DEFAULT_LINE_STYLE;
    case 1: return CH_DEFAULT_LINE_WIDTH;
    default: return CH_DEFAULT_PATTERN;
  }
}

int ChBarWidthPercent(ChartRecord* chart) {
  const int w = ChGetOption(chart, 0, 0, 0);
  // The unset test has to come before the clamp, since -32768 would otherwise clamp to 1 instead
  // of giving 75. A stored 0 is drawn as 1 and 150 as 100.
  return w == CH_UNSET ? CH_DEFAULT_BAR_WIDTH : std::clamp(w, 1, 100);
}

int ChDepthPercent(ChartRecord* chart) {
  const int d = ChGetOption(chart, 0, 0, 7);
  // Unlike the bar width, a depth that is set is passed on without a range check; the same holds
  // for the angle below.
  return d == CH_UNSET ? CH_DEFAULT_DEPTH : d;
}

int ChDepthAngle(ChartRecord* chart) {
  const int a = ChGetOption(chart, 0, 0, 8);
  return a == CH_UNSET ? CH_DEFAULT_DEPTH_ANGLE : a;
}

// ---- Styles --------------------------------------------------------------------

void ChGetTextStyle(ChTextStyle* out, ChartRecord* chart, int cls, int subclass, int angle, double scale) {
  out->face = static_cast<int16_t>(ChGetTextAttr(chart, cls, subclass, CH_TA_FACE));
  out->style = static_cast<uint8_t>(ChGetTextAttr(chart, cls, subclass, CH_TA_STYLE));
  // The scaled size is cut toward zero, not rounded: 13 at scale 0.75 gives 9.
  out->size = static_cast<int16_t>(ChTextSizeOf(chart, cls, subclass) * scale);
  out->colour = static_cast<int16_t>(ChGetColor(chart, cls, subclass, -1, CH_VAR_TEXT));
  // The angle is only carried along for drawing. ChSelectTextStyle does not pass it to the font
  // manager, so widths are measured as for unrotated text.
  out->angle = static_cast<int16_t>(angle);
}

int ChTextSizeOf(ChartRecord* chart, int cls, int subclass) {
  return ChGetTextSize(chart, ChGetTextAttr(chart, cls, subclass, CH_TA_SIZE));
}

// Fills the whole style and returns 0 when the box would have neither line nor fill, so the caller
// can tell that there is nothing to outline or fill.
int ChGetBoxStyle(ChartRecord* chart, ChBoxStyle* out, int cls, int outlineIfHollow) {
  out->shadow = static_cast<int16_t>(ChGetFlag(chart, cls, 0, 2));
  out->fillPattern = static_cast<int16_t>(OrDefault(ChGetPattern(chart, cls, 0, -1, 3), CH_DEFAULT_PATTERN));
  out->fillColour = static_cast<int16_t>(ChGetColor(chart, cls, 0, -1, 1));
  int lineStyle = ChGetLineStyle(chart, cls, 0, -1);
  // "No line" (8) is overruled for a box with a shadow, and for a hollow box (15) when the caller
  // asks for an outline. Shadow and pattern must therefore be read first. Hollow with style 8 and
  // outlineIfHollow set becomes style 7 and returns 1; with it clear and no shadow it stays 8 and
  // returns 0.
  if (lineStyle == CH_UNSET || (lineStyle == 8 && ((out->fillPattern == 15 && outlineIfHollow) || out->shadow)))
    lineStyle = CH_DEFAULT_LINE_STYLE;
  out->lineStyle = static_cast<int16_t>(lineStyle);
  out->lineColour = static_cast<int16_t>(ChGetColor(chart, cls, 0, -1, 2));
  out->lineWidth = static_cast<int16_t>(ChGetLineWidth(chart, cls, 0, -1));
  return !(out->lineStyle == 8 && out->fillPattern == 15);
}

int ChGetFrameBoxStyle(ChartRecord* chart, ChBoxStyle* out, int subclass) {
  // Subclass 5 has no visibility flag read and counts as shown. Only subclass 4 can have a shadow;
  // the others get 0.
  const int shown = subclass == 5 ? 1 : ChGetFlag(chart, CH_CLASS_FRAME, subclass, 0);
  out->shadow = static_cast<int16_t>(subclass == 4 ? ChGetFlag(chart, CH_CLASS_FRAME, 4, 2) : 0);
  out->fillPattern =
      static_cast<int16_t>(OrDefault(ChGetPattern(chart, CH_CLASS_FRAME, subclass, -1, 3), CH_DEFAULT_PATTERN));
  out->fillColour = static_cast<int16_t>(ChGetColor(chart, CH_CLASS_FRAME, subclass, -1, 1));
  int lineStyle = ChGetLineStyle(chart, CH_CLASS_FRAME, subclass, -1);
  // There is no outlineIfHollow choice here: a hollow frame without line or shadow stays
  // invisible, and the function returns 0.
  if (lineStyle == CH_UNSET || (lineStyle == 8 && out->shadow)) lineStyle = CH_DEFAULT_LINE_STYLE;
  out->lineStyle = static_cast<int16_t>(lineStyle);
  out->lineColour = static_cast<int16_t>(ChGetColor(chart, CH_CLASS_FRAME, subclass, -1, 2));
  out->lineWidth = static_cast<int16_t>(ChGetLineWidth(chart, CH_CLASS_FRAME, subclass, -1));
  // The style is filled in even when 0 is returned, so the result, not the contents of out,
  // decides whether the frame is drawn.
  return shown && !(out->lineStyle == 8 && out->fillPattern == 15);
}

// Any negative item means the element as a whole, so callers can pass the -1 they also use for
// attribute lookups.
void ChSetElementId(ChDrawStyle* style, int cls, int subclass, int kind, int item) {
  style->element = ChElementId(cls, subclass, kind, item < 0 ? CH_ITEM_ALL : item);
}

void ChBoxToDrawStyle(ChDrawStyle* out, const ChBoxStyle* box, int cls, int subclass) {
  out->lineColour = static_cast<uint16_t>(box->lineColour);
  out->lineStyle = static_cast<uint8_t>(box->lineStyle);
  out->lineWidth = static_cast<uint8_t>(box->lineWidth);
  out->fillColour = static_cast<uint16_t>(box->fillColour);
  out->fillPattern = static_cast<uint8_t>(box->fillPattern);
  out->marker = 0;
  ChSetElementId(out, cls, subclass, CH_KIND_AREA, CH_ITEM_ALL);
}

// The second corner lies at y - h, so y is the upper edge in coordinates that grow upward.
// Position 10,100 with size 30 by 20 gives 10, 100, 40, 80. Both corners must fit in 16 bits.
void ChBlockToBox(int16_t x, int16_t y, int16_t w, int16_t h, RECT* out) {
  *out = RECT{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y - h)};
}

void ChLineStyle(ChartRecord* chart, int series, ChDrawStyle* out) {
  out->lineColour = static_cast<uint16_t>(ChGetColor(chart, 0, series, -1, CH_VAR_FACE));
  out->lineStyle = static_cast<uint8_t>(OrDefault(ChGetLineStyle(chart, 0, series, -1), CH_DEFAULT_LINE_STYLE));
  out->lineWidth = static_cast<uint8_t>(ChGetLineWidth(chart, 0, series, -1));
  // The fill takes the line colour, so a line series has a single colour throughout.
  out->fillColour = out->lineColour;
  out->fillPattern = static_cast<uint8_t>(OrDefault(ChGetPattern(chart, 0, series, -1, 0), CH_DEFAULT_PATTERN));
  out->marker = static_cast<uint8_t>(ChGetMarker(chart, 0, series, -1));
  ChSetElementId(out, 0, series, CH_KIND_LINE, CH_ITEM_ALL);
}

void ChAreaStyle(ChartRecord* chart, int series, ChDrawStyle* out) {
  out->fillColour = static_cast<uint16_t>(ChGetColor(chart, 0, series, -1, CH_VAR_FACE));
  out->fillPattern = static_cast<uint8_t>(OrDefault(ChGetPattern(chart, 0, series, -1, 0), CH_DEFAULT_PATTERN));
  out->lineColour = static_cast<uint16_t>(ChGetColor(chart, 0, series, -1, CH_VAR_EDGE));
  // The outline of an area is drawn in the default style; the series' own line style is not
  // consulted.
  out->lineStyle = CH_DEFAULT_LINE_STYLE;
  out->lineWidth = static_cast<uint8_t>(ChGetLineWidth(chart, 0, series, -1));
  out->marker = 0;
  ChSetElementId(out, 0, series, CH_KIND_AREA, CH_ITEM_ALL);
}

namespace {
// A bar or slice face: shade 0 front, 1 side, 2 top.
void FaceStyle(ChartRecord* chart, int subclass, int item, int shade, ChDrawStyle* out) {
  // Shades other than 1 and 2 are treated as the front face.
  const int variant = shade == 1 ? CH_VAR_SIDE : shade == 2 ? CH_VAR_TOP : CH_VAR_FACE;
  out->fillColour = static_cast<uint16_t>(ChGetColor(chart, 0, subclass, item, variant));
  out->fillPattern =
      static_cast<uint8_t>(OrDefault(ChGetPattern(chart, 0, subclass, item, variant), CH_DEFAULT_PATTERN));
  out->lineStyle = CH_DEFAULT_LINE_STYLE;
  // Edge width and edge colour come from subclass 27 of class 0, not from the series or slice, so
  // all bars and slices share them.
  out->lineWidth = static_cast<uint8_t>(ChGetLineWidth(chart, 0, 27, -1));
  // With option 11 nonzero the edge takes the face's own fill colour and blends into it. This
  // needs fillColour to be set already.
  out->lineColour = ChGetOption(chart, 0, 0, 11) ? out->fillColour
                                                  : static_cast<uint16_t>(ChGetColor(chart, 0, 27, -1, CH_VAR_EDGE));
  out->marker = 0;
}
}  // namespace

void ChBarStyle(ChartRecord* chart, int series, ChDrawStyle* out, int shade) {
  // Item -1 asks for the attributes of the series as a whole. FaceStyle leaves element unset, so
  // the id must be added afterwards.
  FaceStyle(chart, series, -1, shade, out);
  ChSetElementId(out, 0, series, CH_KIND_BAR, CH_ITEM_ALL);
}

void ChSliceStyle(ChartRecord* chart, int pie, int slice, ChDrawStyle* out, int shade) {
  FaceStyle(chart, pie, slice, shade, out);
  ChSetElementId(out, 0, pie, CH_KIND_SLICE, slice);
}

// Picks the style that matches how the series itself is drawn, so that the key looks like it.
// Kinds 4 and 20 drop the marker and use the default line style.
void ChSeriesKeyStyle(ChartRecord* chart, int series, ChDrawStyle* out) {
  const int kind = ChSeriesKind(chart, series);
  if (kind == 2) {
    ChLineStyle(chart, series, out);
  } else if (kind == 4 || kind == 20) {
    ChLineStyle(chart, series, out);
    out->marker = 0;
    out->lineStyle = CH_DEFAULT_LINE_STYLE;
  } else if (kind == 7) {
    // In this kind each key stands for a slice, so the series number is passed as the slice of pie
    // 1.
    ChSliceStyle(chart, 1, series, out, 0);
  } else {
    ChBarStyle(chart, series, out, 0);
  }
  const int cls = ChFamily(chart) == CH_FAMILY_PIE ? CH_CLASS_AXIS_LABEL : CH_CLASS_LEGEND;
  // The style functions above built the id with class 0. Only the top byte, which holds the class,
  // is replaced; subclass, kind and item stay in the lower 24 bits, so the key is told apart from
  // the series but still names it.
  out->element = (out->element & 0x00FFFFFFu) | static_cast<uint32_t>(cls) << 24;
}

// Either line or out may be null; both receive the same colour, style and width when given. An
// item below 0 gives out the id of the whole grid.
void ChGridDrawStyle(ChartRecord* chart, ChLineSpec* line, ChDrawStyle* out, int axis, int item) {
  const int colour = ChGetColor(chart, CH_CLASS_GRID, axis, item, 0);
  const int style = OrDefault(ChGetLineStyle(chart, CH_CLASS_GRID, axis, item), CH_DEFAULT_LINE_STYLE);
  const int width = ChGetLineWidth(chart, CH_CLASS_GRID, axis, item);
  if (line) {
    line->colour = static_cast<int16_t>(colour);
    line->style = static_cast<uint8_t>(style);
    line->width = static_cast<uint8_t>(width);
  }
  if (out) {
    *out = ChDrawStyle{static_cast<uint16_t>(colour), static_cast<uint8_t>(style), static_cast<uint8_t>(width),
                       static_cast<uint16_t>(colour), 15, 0, 0};
    ChSetElementId(out, CH_CLASS_GRID, axis, CH_KIND_GRID, item);
  }
}

// Computes how far the back face is shifted from the front face. With depth 25 and width 80, dx is
// 20; at 30 degrees dy is 11 when vertical is set and 34 when it is not.
void ChDepthOffset(ChartRecord* chart, int16_t* dx, int16_t* dy, int width, int vertical) {
  const int p = ChDepthPercent(chart);
  int angle = ChDepthAngle(chart);
  int x = static_cast<int>(p * 0.01 * width);
  // Mirrors the angle inside its quadrant: 30 becomes 60 and 120 becomes 150, while 45 stays as it
  // is.
  if (!vertical) angle = (angle / 90) * 90 - angle % 90 + 90;
  // Uses x while it is still positive and the absolute tangent, so y starts as a plain length. The
  // two tests below then give each offset its sign from the quadrant; negating x earlier would
  // flip y as well.
  int y = static_cast<int>(std::fabs(std::tan(angle * 0.01745329252)) * x);
  if (angle > 90 && angle < 270) x = -x;
  if (angle > 180 && angle < 360) y = -y;
  *dx = static_cast<int16_t>(x);
  *dy = static_cast<int16_t>(y);
}

// ---- Number formats and value texts ---------------------------------------------------

void ChNumFormatInit(ChNumFormat* out, int decimals, int format) {
  // An unknown format number falls back to 3, which groups thousands and adds no text.
  if (format < 0 || format > 6) format = 3;
  *out = ChNumFormat{};
  // The decimals argument is stored one too high, leaving 0 or less to mean "as many as needed".
  // An argument of 3 gives two fixed decimals. The decimals field is read only when fixedDecimals
  // is set.
  out->fixedDecimals = static_cast<int16_t>(decimals > 0);
  out->decimals = static_cast<int16_t>(decimals - 1);
  out->decimalSeparator = static_cast<uint8_t>(RealSeparator());
  const uint8_t thousands = PrefGetSeparator(PREF_THOUSANDS_SEP);
  // A missing thousands preference is replaced by a comma, so the formats that group digits always
  // have a character to insert.
  out->thousandsSeparator = thousands == 0 || thousands == PREF_NO_SEPARATOR ? ',' : thousands;
  out->format = static_cast<int16_t>(format);
  switch (format) {
    case 2:
      out->thousands = 1;
      StrCopyN(out->text, PrefGetString(PREF_CURRENCY) ? PrefGetString(PREF_CURRENCY) : "", sizeof out->text - 1);
      out->textFirst = static_cast<int16_t>(PrefGetBits(PREF_CURRENCY_PREFIX) != 0);
      break;
    case 3: out->thousands = 1; break;
    // Format 4 ignores the requested number of decimals, so ChValueToText trims trailing zeros.
    case 4: out->fixedDecimals = 0; break;
    case 5: std::strcpy(out->text, "%"); break;
    case 6:
      out->thousands = 1;
      std::strcpy(out->text, "X");
      break;
    default: break;
  }
}

void ChGetNumFormat(ChartRecord* chart, ChNumFormat* out, int cls, int subclass, int percent) {
  // A percent text keeps its decimals in attribute 5 and forces format 5, whatever format the
  // element has.
  if (percent)
    ChNumFormatInit(out, ChGetTextAttr(chart, cls, subclass, 5), 5);
  else
    ChNumFormatInit(out, ChGetTextAttr(chart, cls, subclass, CH_TA_DECIMALS), ChGetTextAttr(chart, cls, subclass, CH_TA_FORMAT));
}

// Builds the digits from the absolute value, groups them, then adds sign and text. With two fixed
// decimals and "$" in front, -1234.5 becomes "-$1,234.50"; 0.125 in percent format without fixed
// decimals becomes "12.5%".
char* ChValueToText(double value, const ChNumFormat* f, char* out, int size) {
  if (f->format == 5) value *= 100.0;
  const double a = std::fabs(value);
  // The range is tested after the percent scaling. Zero is excluded from the small-value test, and
  // infinities and NaN take the scientific path.
  const bool sci = f->format == 1 || a >= 1e6 || (a != 0 && a < 1e-6) || !std::isfinite(a);
  const char sep = static_cast<char>(f->decimalSeparator);
  char buffer[REAL_TEXT_SIZE];
  std::string digits;
  if (f->fixedDecimals) {
    digits = sci ? RealToStrSci(a, buffer) : RealToStrDecimals(a, f->decimals, buffer);
    if (sep != '.') {
      const size_t dot = digits.rfind('.');
      if (dot != std::string::npos) digits[dot] = sep;
    }
  } else {
    // Without fixed decimals, five places are requested below 10000 and none from there on; the
    // zeros this leaves are trimmed below.
    digits = sci ? RealToStrSci(a, buffer) : RealToStrDecimals(a, a >= 10000 ? 0 : 5, buffer);
    std::string exponent;
    // The exponent is set aside during trimming, so that the zero ending an exponent such as E10
    // is not taken for a trailing decimal.
    const size_t e = digits.rfind('E');
    if (e != std::string::npos) {
      exponent = digits.substr(e);
      digits.erase(e);
    }
    const size_t point = digits.find(sep);
    // Zeros are removed only behind a separator, so a whole number such as 100 keeps its own.
    // 12.50000 becomes 12.5, and 12.00000 also loses the separator.
    if (point != std::string::npos) {
      while (digits.size() > point + 1 && digits.back() == '0') digits.pop_back();
      if (digits.size() == point + 1) digits.pop_back();
    }
    digits += exponent;
  }
  if (f->thousands && a >= 1000 && digits.find('E') == std::string::npos && digits.size() > 3) {
    size_t end = digits.find(sep);
    if (end == std::string::npos) end = digits.size();
    // Works from the decimal separator leftward. An insertion shifts only characters to its right,
    // so the smaller positions still to be visited stay valid. For 1234.5 it starts at 4 and
    // inserts once, giving 1,234.5. Stopping at 3 keeps the unsigned index from wrapping.
    for (size_t i = end; i > 3; i -= 3) {
      if (std::isdigit(static_cast<unsigned char>(digits[i - 4])))
        digits.insert(i - 3, 1, static_cast<char>(f->thousandsSeparator));
    }
  }
  // The sign goes ahead of a leading text, which is why the digits were made without it.
  std::string text = value < 0 ? "-" : "";
  if (f->textFirst) text += f->text;
  text += digits;
  if (!f->textFirst) text += f->text;
  StrCopyN(out, text.c_str(), size - 1);
  return out;
}

// ---- Measuring -------------------------------------------------------------------------------

int ChSelectTextStyle(FMContext* fonts, const ChTextStyle* style) {
  // Returns 0 if there are no fonts or the face atom has no name. On success the font stays
  // selected in the shared context, and LineHeightOf relies on that.
  if (fonts == nullptr) return 0;
  const char* name = AtomString(static_cast<uint16_t>(style->face));
  if (name == nullptr || name[0] == 0) return 0;
  return FMSelectFont(fonts, name, static_cast<uint16_t>(style->size), style->style,
                      static_cast<uint32_t>(static_cast<uint16_t>(style->colour))) != 0;
}

namespace {
// Reports the font selected last, so a successful ChSelectTextStyle must come first. Internal
// leading is left out: ascent 12, descent 3 and leading 2 give 13.
int16_t LineHeightOf(FMContext* fonts) {
  const FMMetrics* m = FMGetMetrics(fonts);
  return m ? static_cast<int16_t>(m->ascent + m->descent - m->internalLeading) : 0;
}
}  // namespace

int ChMeasureString(ChartRecord* chart, const char* text, int16_t* width, int16_t* lineHeight,
                    const ChTextStyle* style) {
  *width = 0;
  *lineHeight = 0;
  FMContext* fonts = Fonts(chart);
  // Empty text and a failed font selection both return 0, with width and line height already
  // cleared.
  if (text == nullptr || text[0] == 0 || !ChSelectTextStyle(fonts, style)) return 0;
  const size_t n = std::strlen(text);
  const FMPoint origin{0, 0};
  FMMoveTo(fonts, &origin);
  // The run length is a 16-bit field, so longer text is measured only up to 65535 bytes, while the
  // returned length is the full one.
  const FMTextRun run{static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n), text};
  FMMeasureText(fonts, &run);
  *width = FMGetAdvance(fonts);
  *lineHeight = LineHeightOf(fonts);
  return static_cast<int>(n);
}

int ChMeasureLabels(ChartRecord* chart, int cls, int subclass, int count, int16_t* widths, int16_t* lineHeight,
                    const ChTextStyle* style, int step) {
  FMContext* fonts = Fonts(chart);
  *lineHeight = 0;
  // On failure widths is left untouched, so the caller must not read it. Selecting here also gives
  // a line height when count is 0.
  if (!ChSelectTextStyle(fonts, style)) return 0;
  *lineHeight = LineHeightOf(fonts);
  int total = 0;
  for (int k = 0; k < count; ++k) {
    // Texts are numbered from 1; step 2 reads 1, 3, 5 and so on. If widths is given, it needs room
    // for count entries.
    const char* text = ChGetText(chart, cls, subclass, 1 + step * k);
    int16_t w = 0, h = 0;
    const int n = text ? ChMeasureString(chart, text, &w, &h, style) : 0;
    if (widths) widths[k] = w;
    // One extra byte is counted per label, even a missing one, whose width is 0. "Jan", a missing
    // text and "Feb" add up to 9.
    total += n + 1;
  }
  return total;
}

int ChTextStyleHeight(ChartRecord* chart, const ChTextStyle* style) {
  FMContext* fonts = Fonts(chart);
  if (!ChSelectTextStyle(fonts, style)) return 0;
  return LineHeightOf(fonts);
}

// ---- Numbers ------------------------------------------------------------------------------------

int16_t ChRound(double x) {
  if (std::isnan(x)) return 0;
  // Halves go up on both sides of zero: 2.5 gives 3, but -2.5 gives -2 because only 0.49999 is
  // subtracted; -2.6 gives -3.
  const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.49999);
  // The limits are applied before the cast, so large values and infinities end at the 16-bit
  // bounds instead of wrapping.
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

// Returns the plain difference, or exactly 0 when it is tiny relative to the larger magnitude.
// 100000 and 100002 count as equal, while 100000 and 100004 give -4. The zero test avoids dividing
// 0 by 0.
double ChRelDiff(double a, double b) {
  const double d = a - b;
  const double m = std::fmax(std::fabs(a), std::fabs(b));
  if (m == 0 || std::fabs(d) / m < 3e-05) return 0;
  return d;
}

double ChLog10(double x) {
  if (x == 1) return 0;
  const double l = std::log10(x);
  const double r = std::round(l);
  // Snaps a logarithm to a nearby whole number, so 1000.01 gives exactly 3. Near 0 the relative
  // test does not snap, which leaves 1.0001 as it is. Zero or negative x gives a non-finite
  // result, returned unchanged.
  return std::isfinite(l) && ChRelDiff(l, r) == 0 ? r : l;
}

// The constant is a rounded natural logarithm of 10, so whole powers come out slightly off: 3
// gives just under 1000. ChPow10 multiplies step by step and gives exactly 1000.
double ChExp10(double x) { return std::exp(x * 2.30258509); }

double ChPow10(int n) {
  double v = 1;
  // Negative powers multiply by 0.1, which binary floating point cannot hold exactly, so small
  // rounding errors build up. For n = 0 the loop does not run and the result is 1.
  for (int i = 0; i < (n < 0 ? -n : n); ++i) v *= n < 0 ? 0.1 : 10;
  return v;
}

double ChRadToDeg(double r) { return r * 57.2957795131; }
double ChDegToRad(double d) { return d * 0.01745329252; }
