// Date fill: a series of formatted dates from a start to an end date at a chosen
// interval, built as texts for the data sheet to paste from its cursor. Dates are
// day serials (1 = 1 January 1950 ... 31 December 2038).
#pragma once

#include <cstdint>

#include "chart/model/chart.h"
#include "win/windows.h"

inline constexpr uint16_t DLG_DATE_FILL = 298;
inline constexpr int IDC_DATEFILL_START = 4, IDC_DATEFILL_END = 5, IDC_DATEFILL_FISCAL = 6,
                     IDC_DATEFILL_INTERVAL = 7, IDC_DATEFILL_STYLES = 8, IDC_DATEFILL_FISCAL_MONTH = 9;
inline constexpr int DATEFILL_TEXT_SIZE = 33;  // a date field: 32 characters and the NUL

// Intervals (the interval list's order).
inline constexpr int DATEFILL_DAYS = 0, DATEFILL_WEEKDAYS = 1, DATEFILL_WEEKS = 2, DATEFILL_MONTHS = 3,
                     DATEFILL_QUARTERS = 4, DATEFILL_YEARS = 5;
inline constexpr int DATEFILL_STYLE_COUNT = 17;  // styles 0-16 of the list
// The day-first and year-first forms of a full date (the dialog's first start date).
inline constexpr int DATEFILL_STYLE_DMY = 100, DATEFILL_STYLE_YMD = 101;

// Texts of the dialog in the resource library.
inline constexpr uint16_t DATEFILL_STR_INTERVALS = 8338;    // 8338-8343
inline constexpr uint16_t DATEFILL_STR_STYLES = 8344;       // 8344-8360
inline constexpr uint16_t DATEFILL_STR_MONTHS = 8361;       // 8361-8372
inline constexpr uint16_t DATEFILL_STR_DAY_FIRST = 8409;    // 8409, 8410

// What the dialog asks for.
struct DateFillRequest {
  ChartRecord* chart;
  char start[DATEFILL_TEXT_SIZE];
  char end[DATEFILL_TEXT_SIZE];
  int16_t interval;     // DATEFILL_DAYS ... DATEFILL_YEARS
  int16_t style;        // 0-16
  int16_t fiscal;       // 1: quarters and years follow the fiscal year
  int16_t fiscalMonth;  // 0-11: the fiscal year's first month
};

// The serial of a date text read in the date order preference (month-day-year,
// day-month-year or year-month-day), its three numbers parted by one character
// each; a two-digit year is 19yy from 50 and 20yy below. 0 when not a valid date.
int16_t DateFillParseDate(const char* text);
// The text of a date in a style; any style number not known formats as style 0.
// In day-first order styles 0 and 1 put the day first, as the list shows them.
void DateFillFormat(int day, int month, int quarter, int year, int style, char* out, int size);
// One interval on from a date. Day-based intervals move the serial; month- and
// year-based ones keep the starting day of the month `startDay`, cut to the
// length of the month reached. Updates day, month and year and answers the new
// serial, 0 when the date reached is not valid.
int16_t DateFillStep(int interval, int16_t serial, int startDay, int16_t* day, int16_t* month, int16_t* year);
// A new database whose set 1 holds the dates of the request as string cells from
// item 0, at most `limit` of them; null when the start date is not valid or memory
// runs out. An end date that is empty, not valid or before the start gives one date.
ChartDatabase* DateFillBuild(const DateFillRequest* request, int limit);
// Runs the dialog for the chart and builds its dates (see DateFillBuild); null
// when the user cancelled or nothing could be built (a beep for a start date
// that is not valid).
ChartDatabase* DateFillRun(ChartRecord* chart, int limit);
BOOL DateFillDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The first start date the dialog offers: today in the order's full style.
void DateFillToday(char* out, int size);

// The sheet's side (with the sheet's cell code).
struct DataSheetState;
// Whether the cursor cell may be filled: anywhere but the data cells, and there
// only the text cells of paired columns.
int DataWinCanDateFill(DataSheetState* s);
// Pastes the dates of set 1 from the cursor, down its column, or across the head
// row when the cursor is in the column heads; takes over the database.
void DataWinPasteDates(DataSheetState* s, ChartDatabase* dates);
