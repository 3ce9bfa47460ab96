// Plain ASCII text as data: read as lines (one text cell per line, column 0) or
// as numbers (numbers and quoted texts, one row per line). Text ends at Ctrl+Z
// or the end of the file; lines end at CR, LF or CR LF.
#pragma once

#include <cstdint>

#include "links/datafile.h"

inline constexpr int ASCII_ITEM_MAX = 80;       // characters of a line or token
inline constexpr uint16_t ASCII_PROBE_BYTES = 2000;
inline constexpr int ASCII_PROBE_CONTROLS = 6;  // this many control bytes refuse the file

// 0 when the start of the file is text.
int16_t AsciiProbe(IOFile* file);
int16_t AsciiReadNumbers(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
int16_t AsciiReadLines(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
