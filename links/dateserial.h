// Day serials: dates as 16-bit day counts. Serial 1 is 1 January 1950 (serial 0 is
// 31 December 1949); serials are valid up to 32507, 31 December 2038. The data sheet's
// date fill and the worksheet reader's date texts both go through these two conversions.
#pragma once

#include <cstdint>

// Answers 1 and stores the serial of a valid date from 1950 to 2038; answers 0 and leaves
// *serial untouched for anything else (month outside 1-12, day 0 or past the month's end).
int DateSerialFromYMD(int16_t day, int16_t month, int16_t year, int16_t* serial);

// Fills day, month and year of a serial. It checks nothing: callers keep to 0-32507.
void DateSerialToYMD(int16_t serial, int16_t* day, int16_t* month, int16_t* year);
