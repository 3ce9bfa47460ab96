// The SYLK reader: cells of C records and the named ranges of NN records, with
// the file's escape sequences for accented and other characters decoded.
#pragma once

#include <cstdint>

#include "links/datafile.h"

inline constexpr int SYLK_VALUE_MAX = 80;  // characters of a value or number
inline constexpr int SYLK_NAME_LINE_MAX = 100;

// 0 when the file starts with "ID;P".
int16_t SylkProbe(IOFile* file);
int16_t SylkRead(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
// Hands each named range to the callback as a text cell with its range.
int16_t SylkReadNames(IOFile* file, DataFileCellFn name, void* context);
