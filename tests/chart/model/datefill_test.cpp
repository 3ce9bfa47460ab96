// Date fill: date texts read and written in each order and style, the series of
// dates each interval builds (with fiscal years), and the dialog run as a user would.
#include "chart/model/datefill.h"

#include <functional>
#include <string>
#include <vector>

#include "app/prefs.h"
#include "app/tavdlg.h"
#include "links/dateserial.h"
#include "tests/app/controls_fixture.h"

using namespace plat::test;

namespace {

// Takes day, month, year, in that order. Pass real dates only: 0 is also the parser's answer to
// text it refuses, so a failed conversion here could not be told from a refusal.
int16_t Serial(int d, int m, int y) {
  int16_t s = 0;
  DateSerialFromYMD(static_cast<int16_t>(d), static_cast<int16_t>(m), static_cast<int16_t>(y), &s);
  return s;
}

std::vector<std::string> Texts(ChartDatabase* db) {
  std::vector<std::string> out;
  if (db == nullptr) return {"<none>"};
  char text[64];
  const int n = ChDbSetLength(db, 1);
  for (int i = 0; i < n; ++i) out.push_back(ChDbGetCellText(db, 1, i, text, sizeof text));
  return out;
}

// The fixture starts each test with month-day-year order and '-' as separator. Tests that change
// either one need not restore it, because both SetUp and TearDown reset the preferences.
class DateFill : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    PrefResetForTest();
    PrefSetBits(PREF_DATE_ORDER, 0);
    PrefSetSeparator(PREF_DATE_SEP, '-');
  }
  void TearDown() override {
    // Script steps can hold references to locals of the test that has just ended, so they are
    // dropped before the rest of the teardown.
    SetIdleScript({});
    PrefResetForTest();
    ControlsTest::TearDown();
  }
  // Builds a series without the dialog and returns its texts. They are copied out before the
  // database is destroyed. fiscalMonth counts from 0, so 3 means April.
  static std::vector<std::string> Build(const char* start, const char* end, int interval, int style, int fiscal = 0,
                                        int fiscalMonth = 0, int limit = 4000) {
    DateFillRequest r{};
    snprintf(r.start, sizeof r.start, "%s", start);
    snprintf(r.end, sizeof r.end, "%s", end);
    r.interval = static_cast<int16_t>(interval);
    r.style = static_cast<int16_t>(style);
    r.fiscal = static_cast<int16_t>(fiscal);
    r.fiscalMonth = static_cast<int16_t>(fiscalMonth);
    ChartDatabase* db = DateFillBuild(&r, limit);
    std::vector<std::string> t = Texts(db);
    ChDbDestroy(db);
    return t;
  }
  // The quarter is an argument of its own and is not derived from the month, so callers must pass
  // one that fits when the style shows it.
  static std::string Format(int d, int m, int q, int y, int style) {
    char out[64];
    DateFillFormat(d, m, q, y, style, out, sizeof out);
    return out;
  }
  static std::string ListText(int id) {
    char t[64] = "";
    LoadString(App().resources, static_cast<UINT>(id), t, sizeof t);
    return t;
  }
};

using V = std::vector<std::string>;

TEST_F(DateFill, ParsingInEachDateOrder) {
  struct Case {
    // 0 is month-day-year, 1 is day-month-year and 2 is year-month-day.
    int order;
    char sep;
    const char* text;
    // Serial 1 is 1 January 1950, and 0 means that the text was refused.
    int16_t serial;
  } cases[] = {
      {0, '-', "01-30-91", Serial(30, 1, 1991)},
      {0, '-', "1/30/1991", Serial(30, 1, 1991)},  // any one character parts the numbers
      {0, '-', "01-30-91   ", Serial(30, 1, 1991)},
      {0, '-', "12-31-38", Serial(31, 12, 2038)},  // two-digit years below 50 are this century's
      {0, '-', "01-01-50", 1},
      {0, '-', "01-01-49", 0},  // 2049 lies past the last day
      {0, '-', "02-29-92", Serial(29, 2, 1992)},
      {0, '-', "02-29-91", 0},
      {0, '-', "13-01-91", 0},
      {0, '-', "01-30-91x", 0},
      {0, '-', "01-30", 0},
      {0, '-', "01--30-91", 0},
      {0, '-', "", 0},
      {0, '-', "   ", 0},
      {1, '.', "30.01.91", Serial(30, 1, 1991)},
      {1, '.', "01.30.91", 0},
      {2, '/', "91/01/30", Serial(30, 1, 1991)},
      {2, '/', "2000/02/29", Serial(29, 2, 2000)},
      {0, 0, "013091", 0},  // without a separator three numbers cannot be told apart
  };
  for (const Case& c : cases) {
    // Both preferences are set before each parse because the same text changes meaning with them:
    // "01.30.91" read day first asks for month 30 and gives 0.
    PrefSetBits(PREF_DATE_ORDER, c.order);
    PrefSetSeparator(PREF_DATE_SEP, c.sep);
    EXPECT_EQ(DateFillParseDate(c.text), c.serial) << c.order << " " << c.text;
  }
}

TEST_F(DateFill, EveryStyleWritesWhatItsListEntryShows) {
  // The list entries are consecutive string resources, all showing 28 February 1991. Comparing
  // them with the formatter keeps the two in step: a new style needs its string at the matching
  // position.
  for (int style = 0; style < DATEFILL_STYLE_COUNT; ++style)
    EXPECT_EQ(Format(28, 2, 1, 1991, style), ListText(DATEFILL_STR_STYLES + style)) << style;
  EXPECT_EQ(Format(28, 2, 1, 1991, 99), "02-28-91");  // unknown styles write style 0
  // These two styles fix their own order, whatever the date order preference says; here it is
  // still month first.
  EXPECT_EQ(Format(28, 2, 1, 1991, DATEFILL_STYLE_DMY), "28-02-91");
  EXPECT_EQ(Format(28, 2, 1, 1991, DATEFILL_STYLE_YMD), "91-02-28");
  EXPECT_EQ(Format(5, 7, 3, 2003, 0), "07-05-03");
  EXPECT_EQ(Format(5, 7, 3, 2003, 14), "3rd Qtr 2003");
  PrefSetSeparator(PREF_DATE_SEP, '/');
  // The separator preference also replaces the dashes in styles that spell the month.
  EXPECT_EQ(Format(28, 2, 1, 1991, 8), "28/Feb/91");
  PrefSetBits(PREF_DATE_ORDER, 1);
  EXPECT_EQ(Format(28, 2, 1, 1991, 0), "28/02/91");  // day-first order shows day first
  EXPECT_EQ(Format(28, 2, 1, 1991, 1), "28/02");
  PrefSetSeparator(PREF_DATE_SEP, '-');
  // With day-first order, styles 0 and 1 have list entries of their own, kept apart from the main
  // run of style strings.
  EXPECT_EQ(Format(28, 2, 1, 1991, 0), ListText(DATEFILL_STR_DAY_FIRST));
  EXPECT_EQ(Format(28, 2, 1, 1991, 1), ListText(DATEFILL_STR_DAY_FIRST + 1));
}

// The end date is included if a step lands on it, and a valid start gives at least one date. Month
// steps aim for the day of the start, not of the previous date: from 30 January the series goes to
// 28 February and then back to 30 March.
TEST_F(DateFill, SeriesOfEachInterval) {
  struct Case {
    const char *start, *end;
    // A fiscal year bears the number of the calendar year it ends in. With fiscalMonth 6, 1 July
    // 1991 falls in 1992; with 3, March 1991 is still the fourth quarter of 1991.
    int interval, style, fiscal, fiscalMonth;
    V texts;
  } cases[] = {
      {"01-30-91", "04-30-91", DATEFILL_MONTHS, 0, 0, 0, {"01-30-91", "02-28-91", "03-30-91", "04-30-91"}},
      {"01-31-92", "03-31-92", DATEFILL_MONTHS, 0, 0, 0, {"01-31-92", "02-29-92", "03-31-92"}},
      {"11-15-91", "02-15-92", DATEFILL_MONTHS, 6, 0, 0, {"Nov-91", "Dec-91", "Jan-92", "Feb-92"}},
      {"02-27-92", "03-01-92", DATEFILL_DAYS, 0, 0, 0, {"02-27-92", "02-28-92", "02-29-92", "03-01-92"}},
      // 1 January 2000 is a Saturday: the series starts on Monday and skips the weekend.
      {"01-01-00", "01-11-00", DATEFILL_WEEKDAYS, 0, 0, 0,
       {"01-03-00", "01-04-00", "01-05-00", "01-06-00", "01-07-00", "01-10-00", "01-11-00"}},
      {"01-02-00", "01-02-00", DATEFILL_WEEKDAYS, 0, 0, 0, {"01-03-00"}},  // a Sunday alone still gives its Monday
      {"01-01-91", "01-29-91", DATEFILL_WEEKS, 2, 0, 0, {"01-Jan", "08-Jan", "15-Jan", "22-Jan", "29-Jan"}},
      {"01-15-91", "12-15-91", DATEFILL_QUARTERS, 11, 0, 0, {"Q1 '91", "Q2 '91", "Q3 '91", "Q4 '91"}},
      // Fiscal years from April: April 1991 is the first quarter of 1992.
      {"04-01-91", "01-01-92", DATEFILL_QUARTERS, 12, 1, 3, {"Q1 1992", "Q2 1992", "Q3 1992", "Q4 1992"}},
      {"03-01-91", "03-01-91", DATEFILL_QUARTERS, 14, 1, 3, {"4th Qtr 1991"}},
      {"06-15-89", "06-15-92", DATEFILL_YEARS, 15, 0, 0, {"1989", "1990", "1991", "1992"}},
      {"02-29-92", "03-01-93", DATEFILL_YEARS, 0, 0, 0, {"02-29-92", "02-28-93"}},
      {"01-15-91", "01-15-92", DATEFILL_YEARS, 16, 1, 0, {"'91", "'92"}},  // a fiscal year from January is the calendar
      {"07-01-91", "07-01-91", DATEFILL_YEARS, 15, 1, 6, {"1992"}},
      {"04-30-91", "01-30-91", DATEFILL_MONTHS, 0, 0, 0, {"04-30-91"}},  // an end before the start: one date
      {"04-30-91", "", DATEFILL_DAYS, 0, 0, 0, {"04-30-91"}},
      {"04-30-91", "junk", DATEFILL_DAYS, 0, 0, 0, {"04-30-91"}},
      {"12-31-38", "12-31-38", DATEFILL_DAYS, 0, 0, 0, {"12-31-38"}},  // no day after the last one
      {"12-31-38", "12-31-38", DATEFILL_MONTHS, 0, 0, 0, {"12-31-38"}},
      {"31-12-38", "12-31-38", DATEFILL_DAYS, 0, 0, 0, {"<none>"}},  // an invalid start fills nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(Build(c.start, c.end, c.interval, c.style, c.fiscal, c.fiscalMonth), c.texts) << c.start << " "
                                                                                             << c.interval;
}

TEST_F(DateFill, ASeriesStopsAtTheLimit) {
  // The range spans 32507 days, far more than the limit, so the limit alone ends the series.
  const V t = Build("01-01-50", "12-31-38", DATEFILL_DAYS, 0, 0, 0, 4000);
  ASSERT_EQ(t.size(), 4000u);
  EXPECT_EQ(t.front(), "01-01-50");
  int16_t d = 0, m = 0, y = 0;
  // Serials start at 1 on the first date, so the 4000th entry has serial 4000.
  DateSerialToYMD(4000, &d, &m, &y);
  // The quarter passed here is arbitrary, because style 0 does not show it.
  EXPECT_EQ(t.back(), Format(d, m, 1, y, 0));
}

TEST_F(DateFill, StepsReportTheDateReached) {
  int16_t d = 31, m = 1, y = 1992;
  // The third argument is the day to aim for. 31 January steps to 29 February, the last day there
  // is, and the next call reaches 31 March because 31 is passed again, not the 29 just reached.
  EXPECT_EQ(DateFillStep(DATEFILL_MONTHS, Serial(31, 1, 1992), 31, &d, &m, &y), Serial(29, 2, 1992));
  EXPECT_EQ(d, 29);
  EXPECT_EQ(DateFillStep(DATEFILL_MONTHS, Serial(29, 2, 1992), 31, &d, &m, &y), Serial(31, 3, 1992));
  EXPECT_EQ(d, 31);
  d = 3, m = 12, y = 2038;
  EXPECT_EQ(DateFillStep(DATEFILL_WEEKS, Serial(3, 12, 2038), 3, &d, &m, &y), Serial(10, 12, 2038));
  // Seven days after 27 December 2038 is 3 January 2039, past the last day a serial can hold, so
  // the step returns 0. An unknown interval gives 0 as well.
  EXPECT_EQ(DateFillStep(DATEFILL_WEEKS, Serial(27, 12, 2038), 27, &d, &m, &y), 0);
  EXPECT_EQ(DateFillStep(99, 100, 1, &d, &m, &y), 0);
}

TEST_F(DateFill, DialogFillsFromWhatTheUserChose) {
  std::string start, interval;
  bool fiscalMonthEnabled = true, enabledAfterClick = false;
  // DateFillRun does not return until the dialog ends, so the script must be set first and acts
  // from inside it. What the steps see goes into locals that are checked afterwards.
  SetIdleScript({[&] {
                   HWND dlg = GetActiveWindow();
                   char t[64];
                   GetDlgItemText(dlg, IDC_DATEFILL_START, t, sizeof t);
                   start = t;
                   fiscalMonthEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_DATEFILL_FISCAL_MONTH)) != 0;
                   SetDlgItemText(dlg, IDC_DATEFILL_START, "04-01-91");
                   SetDlgItemText(dlg, IDC_DATEFILL_END, "10-01-91");
                   // The constant serves as a list index, so the order of the interval list must
                   // match the DATEFILL_ values.
                   SendDlgItemMessage(dlg, IDC_DATEFILL_INTERVAL, CB_SETCURSEL, DATEFILL_QUARTERS, 0);
                   SendDlgItemMessage(dlg, IDC_DATEFILL_STYLES, LB_SETCURSEL, 13, 0);
                   // The month list is still disabled here but takes the selection by message.
                   // Index 3 is April.
                   SendDlgItemMessage(dlg, IDC_DATEFILL_FISCAL_MONTH, CB_SETCURSEL, 3, 0);
                 },
                 [&] {
                   HWND dlg = GetActiveWindow();
                   RECT r{};
                   GetWindowRect(GetDlgItem(dlg, IDC_DATEFILL_FISCAL), &r);
                   // A real click, in screen coordinates near the check box's left edge, tests the
                   // path that enables the month list. The next step is separate so that the click
                   // has been handled before it looks.
                   Click(r.left + 4, (r.top + r.bottom) / 2);
                 },
                 [&] {
                   HWND dlg = GetActiveWindow();
                   enabledAfterClick = IsWindowEnabled(GetDlgItem(dlg, IDC_DATEFILL_FISCAL_MONTH)) != 0;
                   SendMessage(dlg, WM_COMMAND, IDOK, 0);
                 }});
  ChartDatabase* db = DateFillRun(nullptr, 4000);
  char today[DATEFILL_TEXT_SIZE];
  DateFillToday(today, sizeof today);
  EXPECT_EQ(start, today);
  EXPECT_EQ(DateFillParseDate(today) != 0, true);
  EXPECT_FALSE(fiscalMonthEnabled);
  EXPECT_TRUE(enabledAfterClick);
  // April, July and October are the first three quarters of a year from April. If the fiscal
  // setting were lost, they would read 2nd, 3rd and 4th.
  EXPECT_EQ(Texts(db), (V{"1st Qtr", "2nd Qtr", "3rd Qtr"}));
  ChDbDestroy(db);
}

TEST_F(DateFill, CancelAndAnInvalidStartFillNothing) {
  SetIdleScript({[&] { SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(DateFillRun(nullptr, 4000), nullptr);
  // Clears the events of the cancelled run, so that the beep counted below belongs to the invalid
  // start.
  ClearEvents();
  SetIdleScript({[&] {
    SetDlgItemText(GetActiveWindow(), IDC_DATEFILL_START, "02-30-91");
    SendMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0);
  }});
  // 30 February does not exist. OK then beeps once and ends the run with no database; the script
  // has no further step that would close the dialog.
  EXPECT_EQ(DateFillRun(nullptr, 4000), nullptr);
  EXPECT_EQ(Events("beep").size(), 1u);
}

}  // namespace
