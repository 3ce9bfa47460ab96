// The dBASE table reader: each record is a row, each character, numeric and date
// field a column, delivered as text.
#pragma once

#include <cstdint>

#include "links/datafile.h"

inline constexpr uint16_t DBF_II_FIRST_RECORD = 521;  // offset of a dBASE II table's first record

// 0 when the file starts as a dBASE table.
int16_t DbfProbe(IOFile* file);
int16_t DbfRead(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
