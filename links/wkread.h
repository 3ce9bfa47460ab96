// The worksheet reader: cells and named ranges of worksheet files, record streams
// of two families. The first family (version words 0x0404-0x0406) holds one sheet;
// the second (version 0x1000) adds sheets, compact numbers and per-row formats.
// Numbers formatted as dates or times come out as date and time texts; other
// numbers are rounded to the decimals of their format.
#pragma once

#include <cstdint>

#include "links/datafile.h"

inline constexpr int WK_FAMILY_FIRST = 0;
inline constexpr int WK_FAMILY_SECOND = 1;
inline constexpr int WK_TEXT_MAX = 80;      // characters of a cell text
inline constexpr int WK_NAME_MAX = 16;      // characters of a range name
inline constexpr int WK_VALUE_SIZE = 520;   // the value and translation buffers

// Reads the cells of the range (every cell when null) with texts translated from
// the code page, and hands each to the cell callback until it answers non-zero.
// 0, or 1 on failure (memory, a refused file, a code page without translation).
int16_t ReadCorvaWkRange(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context, int family,
                         uint16_t codePage);
// Hands each named range of the file to the callback as a text cell with the
// name's range. 0 at the end of the file, 1 on failure.
int16_t ReadCorvaWkNames(IOFile* file, DataFileCellFn name, void* context, int family, uint16_t codePage);

// The date text of a worksheet day number for date format code 2, 3, 4, 9 or 10
// (empty outside the days the program can show), and the time text of a day
// fraction for time format code 7, 8, 11 or 12. The text is at most 31 characters.
void WkDateText(double value, int code, char* out);
void WkTimeText(double value, int code, char* out);

// A 10-byte extended real of the second family as a double (bytes 8 and 9 both
// 0xFF, the file's error and not-available values: the missing value -1e308).
double WkExtendedValue(const uint8_t* bytes);

// Driver entries: probes, reads and name reads of the four worksheet drivers.
int16_t WkProbeFamily2(IOFile* file);
int16_t WkProbe0406(IOFile* file);
int16_t WkProbe0404(IOFile* file);
int16_t WkProbe0405(IOFile* file);
int16_t WkReadFamily2(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
int16_t WkReadFileCodePage(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
int16_t WkRead437(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
int16_t WkRead101(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
int16_t WkNamesFamily2(IOFile* file, DataFileCellFn name, void* context);
int16_t WkNames101(IOFile* file, DataFileCellFn name, void* context);
int16_t WkNames437(IOFile* file, DataFileCellFn name, void* context);
