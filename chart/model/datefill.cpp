// Date fill: reading and writing date texts, stepping by interval, building the
// series of dates and the dialog that asks for it.
#include "chart/model/datefill.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/err.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "links/dateserial.h"

namespace {

// Turns a start date, an end date and an interval into a column of date texts. DateFillRun shows
// the dialog, whose procedure fills a DateFillRequest on OK, and hands it to DateFillBuild; that
// parses both ends into day serials, then formats and steps until the end or the limit is reached.
// Serial 0 means "no date" throughout, both for text that can't be read and for a step that leads
// nowhere. Reading and writing follow the same order and separator preferences, fetched anew at
// each call.
constexpr const char* kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthLong[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kQuarterShort[4] = {"Q1", "Q2", "Q3", "Q4"};
constexpr const char* kQuarterLong[4] = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
// February has its common-year length here; MonthLength adds the leap day.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// The limit lies 260 below the top of int16_t, so a start moved by two days or a step of a week
// still fits the type.
constexpr int16_t kLastSerial = 32507;  // 31 December 2038

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// The month indexes the table directly and must be 1 to 12; DateFillStep brings it into that range
// first.
int MonthLength(int month, int year) { return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1]; }

int DateOrder() {
  const int order = PrefGetBits(PREF_DATE_ORDER);
  // An unknown preference value counts as 0, the month-first order.
  return order >= 0 && order <= 2 ? order : 0;
}

std::string DateSeparator() {
  const uint8_t c = PrefGetSeparator(PREF_DATE_SEP);
  if (c == 0 || c == PREF_NO_SEPARATOR) return "";
  return std::string(1, static_cast<char>(c));
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The quarter and the year a date shows, by the calendar or the fiscal year.
void Derived(const DateFillRequest* r, int month, int year, int* quarter, int* yearShown) {
  // Only the quarter and year to be shown are worked out here; the calendar date itself stays as
  // it is for the next step.
  if (!r->fiscal) {
    *quarter = (month - 1) / 3 + 1;
    *yearShown = year;
    return;
  }
  // Adding 12 keeps the remainder from going negative for months before the first one. With
  // fiscalMonth 6 the year starts in July: July 2023 shows quarter 1 of 2024, while June 2023
  // shows quarter 4 of 2023. A fiscal year that starts in January keeps the calendar year.
  const int first = Clamp(r->fiscalMonth, 0, 11) + 1;
  *quarter = ((month - first + 12) % 12) / 3 + 1;
  *yearShown = year + (first != 1 && month >= first ? 1 : 0);
}

void LoadText(uint16_t id, char* out, int size) {
  // Callers reuse one buffer for many entries, so it is emptied first; without the library an
  // entry is blank rather than a repeat of the one before.
  out[0] = '\0';
  if (App().resources) LoadString(App().resources, id, out, size);
}

}  // namespace

// Reads three runs of digits from left to right and gives them their meaning only afterwards.
// "3/7/24" is 7 March 2024 in month-first order and 3 July 2024 in day-first order.
int16_t DateFillParseDate(const char* text) {
  if (text == nullptr) return 0;
  std::string s = text;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  // Blank text gives 0 as well, which is how DateFillBuild notices that no end date was given.
  if (p >= s.size()) return 0;
  const bool separated = !DateSeparator().empty();
  int n[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && separated) {
      if (p >= s.size()) return 0;
      ++p;  // one character of any kind parts the numbers
    }
    const size_t begin = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Digits stop counting once the value reaches 100000, so a long run can't overflow, yet the
      // number stays too big for the range test below.
      if (n[k] < 100000) n[k] = n[k] * 10 + (s[p] - '0');
      ++p;
    }
    // Each number needs at least one digit, so "3//24" is refused.
    if (p == begin) return 0;
  }
  if (p != s.size()) return 0;
  int day, month, year;
  switch (DateOrder()) {
    case 1: day = n[0], month = n[1], year = n[2]; break;
    case 2: year = n[0], month = n[1], day = n[2]; break;
    default: month = n[0], day = n[1], year = n[2]; break;
  }
  // Two-digit years fall in the serials' range: 50-99 in the 1900s, 00-49 in the 2000s.
  if (year < 100) year += year >= 50 ? 1900 : 2000;
  // The test comes before the casts to int16_t, where a day of 65537 would otherwise wrap to 1.
  // What passes goes on to DateSerialFromYMD, and a refusal there gives 0 too.
  if (day > 31 || month > 12 || year > 9999) return 0;
  int16_t serial = 0;
  if (!DateSerialFromYMD(static_cast<int16_t>(day), static_cast<int16_t>(month), static_cast<int16_t>(year), &serial))
    return 0;
  return serial;
}

void DateFillFormat(int day, int month, int quarter, int year, int style, char* out, int size) {
  if (size <= 0) return;
  const std::string sep = DateSeparator();
  const char* s = sep.c_str();
  // The clamps only protect the name tables; forms that print the month as a number use the value
  // as passed.
  const int m = Clamp(month, 1, 12) - 1;
  const int q = Clamp(quarter, 1, 4) - 1;
  // Adding 100 keeps the two digits positive for a negative year: -1 gives 99.
  const int yy = ((year % 100) + 100) % 100;
  // Day-first order shows its own forms as the list's first two entries.
  const bool dayFirst = DateOrder() == 1;
  // Only styles 0 and 1 change with day-first order; the first is redirected here and the second
  // handled in its own case.
  if (dayFirst && style == 0) style = DATEFILL_STYLE_DMY;
  // With a "/" separator, 5 March 2024 in quarter 1 gives "Mar/24" in style 6, "March 05, 2024" in
  // style 9 and "Q1 '24" in style 11. Text too long for the buffer is cut and still ends in a NUL.
  switch (style) {
    case 1:
      if (dayFirst)
        std::snprintf(out, static_cast<size_t>(size), "%02d%s%02d", day, s, month);
      else
        std::snprintf(out, static_cast<size_t>(size), "%02d%s%02d", month, s, day);
      break;
    case 2: std::snprintf(out, static_cast<size_t>(size), "%02d%s%s", day, s, kMonthShort[m]); break;
    case 3: std::snprintf(out, static_cast<size_t>(size), "%s", kMonthShort[m]); break;
    case 4: std::snprintf(out, static_cast<size_t>(size), "%s", kMonthLong[m]); break;
    case 5: std::snprintf(out, static_cast<size_t>(size), "%s '%02d", kMonthShort[m], yy); break;
    case 6: std::snprintf(out, static_cast<size_t>(size), "%s%s%02d", kMonthShort[m], s, yy); break;
    case 7: std::snprintf(out, static_cast<size_t>(size), "%s, %04d", kMonthLong[m], year); break;
    case 8: std::snprintf(out, static_cast<size_t>(size), "%02d%s%s%s%02d", day, s, kMonthShort[m], s, yy); break;
    case 9: std::snprintf(out, static_cast<size_t>(size), "%s %02d, %04d", kMonthLong[m], day, year); break;
    case 10: std::snprintf(out, static_cast<size_t>(size), "%s", kQuarterShort[q]); break;
    case 11: std::snprintf(out, static_cast<size_t>(size), "%s '%02d", kQuarterShort[q], yy); break;
    case 12: std::snprintf(out, static_cast<size_t>(size), "%s %04d", kQuarterShort[q], year); break;
    case 13: std::snprintf(out, static_cast<size_t>(size), "%s", kQuarterLong[q]); break;
    case 14: std::snprintf(out, static_cast<size_t>(size), "%s %04d", kQuarterLong[q], year); break;
    case 15: std::snprintf(out, static_cast<size_t>(size), "%04d", year); break;
    case 16: std::snprintf(out, static_cast<size_t>(size), "'%02d", yy); break;
    case DATEFILL_STYLE_DMY:
      std::snprintf(out, static_cast<size_t>(size), "%02d%s%02d%s%02d", day, s, month, s, yy);
      break;
    case DATEFILL_STYLE_YMD:
      std::snprintf(out, static_cast<size_t>(size), "%02d%s%02d%s%02d", yy, s, month, s, day);
      break;
    default: std::snprintf(out, static_cast<size_t>(size), "%02d%s%02d%s%02d", month, s, day, s, yy); break;
  }
}

// Day, month and year are input as well as output: month-based intervals count from the values
// they hold. When the answer is 0 they are left unchanged.
int16_t DateFillStep(int interval, int16_t serial, int startDay, int16_t* day, int16_t* month, int16_t* year) {
  int add = 0, months = 0;
  switch (interval) {
    case DATEFILL_DAYS: add = 1; break;
    case DATEFILL_WEEKDAYS:
      add = 1;
      // Serial 1 is a Sunday, so a remainder of 0 is a Saturday and 1 a Sunday. From Friday 6 the
      // step is 3, to Monday 9. The rule expects to start from a weekday, which DateFillBuild sees
      // to.
      if ((serial + 1) % 7 == 0) add += 2;  // Saturday: on to Monday
      break;
    case DATEFILL_WEEKS: add = 7; break;
    case DATEFILL_MONTHS: months = 1; break;
    case DATEFILL_QUARTERS: months = 3; break;
    case DATEFILL_YEARS: months = 12; break;
    default: return 0;
  }
  if (add) {
    if (serial + add > kLastSerial) return 0;
    const auto next = static_cast<int16_t>(serial + add);
    DateSerialToYMD(next, day, month, year);
    return next;
  }
  // Going past December carries into the next year: November plus a quarter is month 14, which
  // becomes February.
  int m = *month + months, y = *year;
  while (m > 12) m -= 12, ++y;
  // The day comes from startDay and not from the last date, so a short month doesn't shorten those
  // after it: 31 January 2024, 29 February, 31 March.
  const int d = startDay < MonthLength(m, y) ? startDay : MonthLength(m, y);
  int16_t next = 0;
  if (!DateSerialFromYMD(static_cast<int16_t>(d), static_cast<int16_t>(m), static_cast<int16_t>(y), &next)) return 0;
  *day = static_cast<int16_t>(d);
  *month = static_cast<int16_t>(m);
  *year = static_cast<int16_t>(y);
  return next;
}

ChartDatabase* DateFillBuild(const DateFillRequest* request, int limit) {
  if (request == nullptr) return nullptr;
  int16_t serial = DateFillParseDate(request->start);
  if (serial == 0) return nullptr;
  if (request->interval == DATEFILL_WEEKDAYS) {
    // The start moves to Monday, since DateFillStep skips weekends only when it leaves a Friday:
    // Saturday 7 and Sunday 8 both become 9.
    if (serial % 7 == 0) serial = static_cast<int16_t>(serial + 2);  // Saturday
    else if (serial % 7 == 1) serial = static_cast<int16_t>(serial + 1);  // Sunday
    if (serial > kLastSerial) return nullptr;
  }
  // An end before the start (or none) still gives the start date.
  int16_t end = DateFillParseDate(request->end);
  // This follows the weekend move, so a range covering just a Saturday and Sunday still gives one
  // date, the Monday.
  if (end < serial) end = serial;

  ChartDatabase* db = nullptr;
  if (!ChDbCreate(2048, &db, nullptr)) {
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return nullptr;
  }
  ChDbLock(db);
  if (!ChDbAddSet(db, 1, CHDB_CELL, 1, 0)) {
    ChDbDestroy(db);
    ErrPush(ERR_MEMORY, ERR_NOMEMORY);
    return nullptr;
  }
  int16_t day = 0, month = 0, year = 0;
  DateSerialToYMD(serial, &day, &month, &year);
  // The day is kept apart because the loop's own day shrinks in short months.
  const int startDay = day;
  int n = 0;
  // The end date is included, so months from 31 January to 30 April 2024 give four dates. Running
  // out of valid dates or reaching the limit also ends the loop, and what was built so far is
  // kept.
  while (serial != 0 && serial <= end && n < limit) {
    int quarter = 0, yearShown = 0;
    Derived(request, month, year, &quarter, &yearShown);
    char text[64];
    DateFillFormat(day, month, quarter, yearShown, request->style, text, sizeof text);
    // A cell that can't be stored throws the whole database away, so the caller gets a complete
    // series or null.
    if (!ChDbPutCellString(db, 1, n, text)) {
      ChDbDestroy(db);
      ErrPush(ERR_MEMORY, ERR_NOMEMORY);
      return nullptr;
    }
    ++n;
    serial = DateFillStep(request->interval, serial, startDay, &day, &month, &year);
  }
  ChDbUnlock(db);
  return db;
}

void DateFillToday(char* out, int size) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const int order = DateOrder();
  // The style puts the fields in the order DateFillParseDate reads, so the offered date can be
  // read back as it stands.
  const int style = order == 1 ? DATEFILL_STYLE_DMY : order == 2 ? DATEFILL_STYLE_YMD : 0;
  // The tm structure counts months from 0 and years from 1900.
  const int month = tm.tm_mon + 1;
  DateFillFormat(tm.tm_mday, month, (month - 1) / 3 + 1, tm.tm_year + 1900, style, out, size);
}

// The dialog ends with 0 for OK and 1 for cancel or close; DateFillRun goes on only with 0.
BOOL DateFillDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* request = static_cast<DateFillRequest*>(DlgData(dialog));
  if (request == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      char text[64];
      const HWND styles = GetDlgItem(dialog, IDC_DATEFILL_STYLES);
      const bool dayFirst = DateOrder() == 1;
      // An entry's place in the list is later stored as the style number, so the strings must keep
      // the order of the cases in DateFillFormat. The interval and month lists below depend on
      // their order in the same way.
      for (int k = 0; k < DATEFILL_STYLE_COUNT; ++k) {
        const uint16_t id = dayFirst && k < 2 ? static_cast<uint16_t>(DATEFILL_STR_DAY_FIRST + k)
                                              : static_cast<uint16_t>(DATEFILL_STR_STYLES + k);
        LoadText(id, text, sizeof text);
        SendMessage(styles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      SendMessage(styles, LB_SETCURSEL, 0, 0);
      const HWND intervals = GetDlgItem(dialog, IDC_DATEFILL_INTERVAL);
      for (int k = 0; k < 6; ++k) {
        LoadText(static_cast<uint16_t>(DATEFILL_STR_INTERVALS + k), text, sizeof text);
        SendMessage(intervals, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      SendMessage(intervals, CB_SETCURSEL, 0, 0);
      const HWND months = GetDlgItem(dialog, IDC_DATEFILL_FISCAL_MONTH);
      for (int k = 0; k < 12; ++k) {
        LoadText(static_cast<uint16_t>(DATEFILL_STR_MONTHS + k), text, sizeof text);
        SendMessage(months, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      SendMessage(months, CB_SETCURSEL, 0, 0);
      CheckDlgButton(dialog, IDC_DATEFILL_FISCAL, 0);
      // The month list starts disabled to match the unchecked fiscal box, and follows that box
      // from then on.
      EnableWindow(months, FALSE);
      SendDlgItemMessage(dialog, IDC_DATEFILL_START, EM_LIMITTEXT, DATEFILL_TEXT_SIZE - 1, 0);
      SendDlgItemMessage(dialog, IDC_DATEFILL_END, EM_LIMITTEXT, DATEFILL_TEXT_SIZE - 1, 0);
      DateFillToday(text, DATEFILL_TEXT_SIZE);
      SetDlgItemText(dialog, IDC_DATEFILL_START, text);
      SetFocus(GetDlgItem(dialog, IDC_DATEFILL_START));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_DATEFILL_FISCAL:
          EnableWindow(GetDlgItem(dialog, IDC_DATEFILL_FISCAL_MONTH),
                       IsDlgButtonChecked(dialog, IDC_DATEFILL_FISCAL) == BST_CHECKED);
          return TRUE;
        case IDOK: {
          // The texts are taken as typed; they are checked only after the dialog has closed.
          GetDlgItemText(dialog, IDC_DATEFILL_START, request->start, DATEFILL_TEXT_SIZE);
          GetDlgItemText(dialog, IDC_DATEFILL_END, request->end, DATEFILL_TEXT_SIZE);
          const auto interval = static_cast<int>(SendDlgItemMessage(dialog, IDC_DATEFILL_INTERVAL, CB_GETCURSEL, 0, 0));
          const auto style = static_cast<int>(SendDlgItemMessage(dialog, IDC_DATEFILL_STYLES, LB_GETCURSEL, 0, 0));
          const auto month = static_cast<int>(SendDlgItemMessage(dialog, IDC_DATEFILL_FISCAL_MONTH, CB_GETCURSEL, 0, 0));
          // A list with nothing selected answers -1, which becomes the first entry here and for
          // the style and month.
          request->interval = static_cast<int16_t>(Clamp(interval, 0, 5));
          request->style = static_cast<int16_t>(style < 0 ? 0 : style);
          request->fiscal = IsDlgButtonChecked(dialog, IDC_DATEFILL_FISCAL) == BST_CHECKED ? 1 : 0;
          request->fiscalMonth = static_cast<int16_t>(Clamp(month, 0, 11));
          EndDialog(dialog, 0);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE: EndDialog(dialog, 1); return TRUE;
    default: return FALSE;
  }
}

ChartDatabase* DateFillRun(ChartRecord* chart, int limit) {
  DateFillRequest request{};
  request.chart = chart;
  if (DlgRun(DLG_DATE_FILL, DateFillDlgProc, &request) != 0) return nullptr;
  // DateFillBuild would refuse a bad start too, but its null doesn't tell that from a lack of
  // memory, so the start is tested here to beep for it alone.
  if (DateFillParseDate(request.start) == 0) {
    MessageBeep(0);
    return nullptr;
  }
  return DateFillBuild(&request, limit);
}
