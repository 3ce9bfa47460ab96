// Unit fields and numeric field checks.
#include "app/unitfld.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/utils.h"

namespace {

UnitPresHooks g_hooks{};

// Display units per inch, by unit index; any other index counts as inches.
double DisplayPerInch(int unit) {
  switch (unit) {
    case UNIT_MM: return 25.4;
    case UNIT_CM: return 2.54;
    case UNIT_POINT: return 72.0;
    case UNIT_PICA: return 6.0;
    default: return 1.0;
  }
}

// Answers internal page units per inch, taken as 1000 until a hook is installed. A hook may answer
// 0, so the callers that divide by the result test for that first.
double PageScale(const void* pres) {
  double scale = g_hooks.pageScale != nullptr ? g_hooks.pageScale(pres) : 1000.0;
  return scale;
}
int UnitIndex(const void* pres) { return g_hooks.unitIndex != nullptr ? g_hooks.unitIndex(pres) : UNIT_INCH; }

// The field's text, at most 31 characters.
void FieldText(HWND dialog, int id, char* buffer) {
  // Cleared first, so the callers parse an empty string if the call leaves the buffer alone.
  buffer[0] = 0;
  GetDlgItemText(dialog, id, buffer, UNIT_TEXT_SIZE);
}

// Parses with the international separator; a text that is no number reads 0.
double ParseOrZero(const char* text) {
  // The caller can't tell a typed 0 from text that is no number; UnitFieldGet turns both away.
  double v = 0;
  if (!StrToReal(text, &v)) return 0;
  return v;
}

// The digits written after the decimal separator, or -1 when there is none.
int DecimalsTyped(const char* text, char separator, const char** at) {
  // Counts digits as typed, trailing zeros included: "1.250" gives 3 and "5." gives 0. The
  // position in `at` is written only when a separator exists.
  const char* p = std::strchr(text, separator);
  if (p == nullptr) return -1;
  if (at != nullptr) *at = p;
  int n = 0;
  for (const char* q = p + 1; *q >= '0' && *q <= '9'; ++q) ++n;
  return n;
}

// Removes trailing zeros behind the separator, keeping one digit there.
void TrimZeros(char* text, char separator) {
  char* sep = std::strchr(text, separator);
  if (sep == nullptr) return;
  char* end = text + std::strlen(text);
  while (end > sep + 2 && end[-1] == '0') --end;
  *end = 0;
}

// The message box is shown with the dialog as owner, and the focus goes to the offending control
// afterwards, so the user can retype at once.
void ShowRange(HWND dialog, int id, const char* low, const char* high, const char* name) {
  ErrPush3(ERR_ERROR, ERR_FIELD_RANGE, low, high, name != nullptr ? name : "");
  ErrShowOwned(dialog);
  if (HWND control = GetDlgItem(dialog, id)) SetFocus(control);
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call. Null brings back the
// defaults of 1000 units per inch and inches.
void UnitSetPresHooks(const UnitPresHooks* hooks) { g_hooks = hooks != nullptr ? *hooks : UnitPresHooks{}; }

// The factor is internal units per displayed unit: at 1000 per inch it is 1000 for inches and
// about 39.37 for millimetres. Multiplying by it goes to internal units, dividing goes to
// displayed ones.
void UnitFactor(const void* pres, double* x) {
  if (x != nullptr) *x = PageScale(pres) / DisplayPerInch(UnitIndex(pres));
}

// The fraction is cut off, not rounded: 1 mm at 1000 units per inch is 39.37 and gives 39. The
// product must fit in 32 bits.
int32_t UnitToInternal(const void* pres, double value) {
  double x = 0;
  UnitFactor(pres, &x);
  return static_cast<int32_t>(std::trunc(value * x));
}

void UnitFromInternal(const void* pres, int32_t value, double* out) {
  double scale = PageScale(pres);
  if (out != nullptr) *out = scale != 0 ? value / scale * DisplayPerInch(UnitIndex(pres)) : 0;
}

// Reads 16.16 fixed point, so 0x18000 gives 1.5. The value is unsigned, and a set top bit does not
// make it negative.
void UnitFixedToDouble(uint32_t value, double* out) {
  if (out != nullptr) *out = value / 65536.0;
}

// Answers the decimals a displayed value may carry as a negative number: -2 for a factor of 1000,
// -1 for 39.37. Callers negate the result and treat a positive one as no decimals.
int UnitDecimals(double x) {
  // A scale of 0 or a broken number (a damaged file) shows whole numbers.
  if (!(x > 0) || !std::isfinite(x)) return 0;
  constexpr int kLimit = 308;
  if (x > 1) {
    int m = 1;
    double p = 10;
    // Looks for the first power of ten that reaches x. For 1000 the loop passes 10 and 100 and
    // stops at 1000 with m = 3, giving -2: a step of 0.01 is still at least one tenth of the
    // factor's hundredth part, ten internal units.
    while (m < kLimit && std::trunc(p / x) == 0) {
      ++m;
      p *= 10;
    }
    return -(m - 1);
  }
  int k = 0;
  double p = 1;
  // For factors up to 1 the answer is positive; x = 1 gives 1. The limit keeps the loop finite for
  // extremely small factors.
  while (k < kLimit && std::trunc(p / x) != 0) {
    ++k;
    p *= 0.1;
  }
  return k;
}

// With a factor of 1000, 1250 is shown as "1.25", while 2000 becomes "2.00" and is trimmed to
// "2.0".
void UnitFieldSetValue(const void* pres, HWND field, int32_t value) {
  double x = 0;
  UnitFactor(pres, &x);
  int decimals = -UnitDecimals(x);
  if (decimals < 0) decimals = 0;
  char text[REAL_TEXT_SIZE];
  RealToStrDecimals(x != 0 ? value / x : 0, decimals, text, sizeof text);
  TrimZeros(text, RealSeparator());
  SetWindowText(field, text);
  // Selects from the first character to position 32, so typing replaces the value just shown.
  SendMessage(field, EM_SETSEL, 0, MAKELONG(0, 32));
}

// Takes the control's name for the message from its label: 18 belongs to field 19, and 20 is used
// for any other field. A label "&Width:" is reported as "Width" in double quotes (character 34).
void UnitFieldCheck(HWND dialog, int id, double minimum, double maximum, int d) {
  char label[UNIT_TEXT_SIZE] = {};
  GetDlgItemText(dialog, id == 19 ? 18 : 20, label, sizeof label);
  // The label without its first ampersand and without what follows a colon.
  if (char* amp = std::strchr(label, '&')) std::memmove(amp, amp + 1, std::strlen(amp));
  if (char* colon = std::strchr(label, ':')) *colon = 0;
  char name[UNIT_TEXT_SIZE + 2];
  std::snprintf(name, sizeof name, "%c%s%c", 34, label, 34);
  double ignored = 0;
  // The sign of d is turned because DlgCheckReal wants a count of decimals; a positive d arrives
  // negative there and selects the general number format for the limits.
  DlgCheckReal(dialog, id, minimum, maximum, &ignored, name, -d);
}

// Answers 1 when the entry is acceptable and never hands back the number itself; UnitFieldGet does
// the conversion. Limits are in internal units, and `report` decides whether a refusal raises a
// message.
int UnitFieldRead(const void* pres, HWND dialog, int id, int32_t minimum, int32_t maximum, int report) {
  double x = 0;
  UnitFactor(pres, &x);
  if (x == 0) return 0;
  char text[UNIT_TEXT_SIZE];
  FieldText(dialog, id, text);
  double v = 0;
  bool parsed = StrToReal(text, &v) != 0;
  int d = UnitDecimals(x);
  // The limits are compared in displayed units, and a zero entry is refused like text that is no
  // number.
  if (!parsed || v == 0 || v < minimum / x || v > maximum / x) {
    if (report) UnitFieldCheck(dialog, id, minimum / x, maximum / x, d);
    return 0;
  }
  int k = d < 0 ? -d : 0;
  char separator = RealSeparator();
  const char* at = nullptr;
  int typed = DecimalsTyped(text, separator, &at);
  // A missing separator counts as -1 and a bare one as 0, so "5" and "5." pass even when no
  // decimals are allowed.
  bool tooPrecise = k == 0 ? (typed > 0) : typed > k;
  if (tooPrecise) {
    if (report) {
      char allowed[UNIT_TEXT_SIZE];
      // Keeps the text up to the last permitted decimal: with k = 2, "1.234" gives 1 + 1 + 2 = 4
      // characters, "1.23". When k is 0 the separator is dropped too. `at` is set here, since more
      // decimals than k means a separator was found.
      size_t keep = static_cast<size_t>(at - text) + (k > 0 ? 1 + static_cast<size_t>(k) : 0);
      std::snprintf(allowed, sizeof allowed, "%.*s", static_cast<int>(keep), text);
      ErrPush2(ERR_ERROR, ERR_UNIT_PRECISION, text, allowed);
    }
    return 0;
  }
  return 1;
}

// Here `value` is both input and output: it holds the stored internal value and is replaced only
// if the text no longer stands for it. With a null `value` the call merely validates. The result
// is 1 for an accepted entry even when nothing was changed.
int UnitFieldGet(HWND dialog, int id, char* buffer, int32_t* value, int32_t minimum, int32_t maximum, double x) {
  char local[UNIT_TEXT_SIZE];
  char* text = buffer != nullptr ? buffer : local;
  FieldText(dialog, id, text);
  double v = ParseOrZero(text);
  if (v == 0 || !std::isfinite(v * x)) return 0;
  double rounded = std::trunc(v * x + 0.5);
  // The range is tested while the number is still a double, so the conversion to 32 bits below
  // cannot overflow.
  if (rounded < minimum || rounded > maximum) return 0;
  auto n = static_cast<int32_t>(rounded);
  int k = -UnitDecimals(x);
  if (k < 0) k = 0;
  double t = std::pow(0.1, k);
  // With x = 1000 and two decimals, "1.25" covers about 1240 to 1260, so a stored 1254 survives
  // being shown and read back instead of becoming 1250.
  double high = std::trunc((v + t) * x);
  double low = std::trunc((v - t) * x);
  // A limit that falls inside this span is taken itself: with a maximum of 1254, a typed "1.25"
  // yields 1254. If both limits do, the maximum wins.
  if (low < minimum) n = minimum;
  if (high > maximum) n = maximum;
  // The shown text still stands for a stored value within one unit of its last
  // decimal: that value is kept exactly.
  if (value != nullptr && (*value < low || *value > high)) *value = n;
  return 1;
}

// A control that is not in the dialog passes, leaving `value` untouched. Otherwise `value` is
// written before the range test, so it also changes on failure.
int DlgCheckInt(HWND dialog, int id, int minimum, int maximum, int* value, const char* controlName) {
  if (GetDlgItem(dialog, id) == 0) return 1;
  BOOL translated = FALSE;
  // Keeps the low 16 bits as a signed number, so v lies between -32768 and 32767 whatever the
  // limits are.
  int v = static_cast<int16_t>(GetDlgItemInt(dialog, id, &translated, TRUE));
  if (value != nullptr) *value = v;
  if (translated && v >= minimum && v <= maximum) return 1;
  char low[16], high[16];
  std::snprintf(low, sizeof low, "%d", minimum);
  std::snprintf(high, sizeof high, "%d", maximum);
  ShowRange(dialog, id, low, high, controlName);
  return 0;
}

// A missing or disabled control passes without touching `value`. A parsed number is stored even
// when it is out of range; text that does not parse leaves `value` as it was.
int DlgCheckReal(HWND dialog, int id, double minimum, double maximum, double* value, const char* controlName,
                 int decimals) {
  HWND control = GetDlgItem(dialog, id);
  if (control == 0 || !IsWindowEnabled(control)) return 1;
  char text[UNIT_TEXT_SIZE];
  FieldText(dialog, id, text);
  double v = 0;
  bool parsed = StrToReal(text, &v) != 0;
  if (parsed && value != nullptr) *value = v;
  if (parsed && v >= minimum && v <= maximum) return 1;
  char low[REAL_TEXT_SIZE], high[REAL_TEXT_SIZE];
  if (decimals >= 0) {
    RealToStrDecimals(minimum, decimals, low, sizeof low);
    RealToStrDecimals(maximum, decimals, high, sizeof high);
  } else {
    RealToStrFixed(minimum, 7, low);
    RealToStrFixed(maximum, 7, high);
  }
  ShowRange(dialog, id, low, high, controlName);
  return 0;
}
