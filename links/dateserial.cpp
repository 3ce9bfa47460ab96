#include "links/dateserial.h"

namespace {

// February holds 28 days here; a leap year's 29th day is added by rule.
constexpr uint8_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int MonthLength(int month, int year) {
  return kMonthLength[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Days from the start of year 1950 + y to day d of that year, from the serial: the leap
// days before the year are y / 4, plus one once the year is the third after a leap year.
int DayOfYear(int serial, int y) { return serial - 365 * y - (y / 4 + (y % 4 == 3 ? 1 : 0)); }

}  // namespace

int DateSerialFromYMD(int16_t day, int16_t month, int16_t year, int16_t* serial) {
  if (month < 1 || month > 12 || day < 1 || year < 1950 || year > 2038) return 0;
  if (day > MonthLength(month, year)) return 0;
  // The leap day of a leap year is counted by (year - 1948) / 4 from its 1 January on;
  // January and February of that year lie before it.
  const int adjust = IsLeapYear(year) && month <= 2 ? 1 : 0;
  int days = (year - 1950) * 365 + (year - 1948) / 4 - adjust + day;
  for (int m = 1; m < month; ++m) days += kMonthLength[m - 1];
  *serial = static_cast<int16_t>(days);
  return 1;
}

void DateSerialToYMD(int16_t serial, int16_t* day, int16_t* month, int16_t* year) {
  int y = serial / 365;
  int d = DayOfYear(serial, y);
  if (d <= 0) {  // the day lies in the year before
    --y;
    d = DayOfYear(serial, y);
  }
  const int fullYear = 1950 + y;
  int m = 0;
  int sum = 0;
  int length = 0;
  while (sum < d && m < 12) {
    ++m;
    length = MonthLength(m, fullYear);
    sum += length;
  }
  *year = static_cast<int16_t>(fullYear);
  *month = static_cast<int16_t>(m);
  *day = static_cast<int16_t>(d - (sum - length));
}
