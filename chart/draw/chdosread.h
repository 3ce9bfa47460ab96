// DOS chart files ("ZR5CHART") and the chart records inside DOS drawings, read
// into charts: the header and the chart kind, then the field records, each
// turned into chart values, texts and attributes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/model/chart.h"

struct IOFile;

inline constexpr uint16_t CH_ERR_READ = 9341;     // "Error reading file %s."
inline constexpr uint16_t CH_ERR_MEMORY = 9367;   // "Insufficient memory."
inline constexpr uint16_t CH_ERR_INVALID = 9788;  // not a DOS chart file
inline constexpr uint16_t CH_ERR_VERSION = 9789;  // invalid version
inline constexpr uint16_t CH_ERR_FORMAT = 9790;   // invalid chart format

// A file's chart kind normalised (0 when it has none).
int ChDosNormaliseKind(int kind);
// A normalised kind as a chart type: 1-12, 0 for none, -1 for the text kind,
// which is not a chart.
int ChDosChartKindToType(int normalisedKind);

// The 18-byte header: 0, or the message number; the normalised kind, and the
// file's kind when it comes from an older version (minor version below 2), else 0.
uint16_t ChReadDosHeader(const uint8_t* bytes, size_t size, int* normalisedKind, int* oldKind);

// Records from `start` up to the end record, the end of the bytes or, when
// `limit` is not 0, the record that reaches `limit`; 0, or 1 when a record
// could not be read. `extendedColumns` takes the column styles a chart inside
// a drawing has beyond the eighth.
int ChReadDosRecords(ChartRecord* chart, const uint8_t* bytes, size_t size, size_t start, size_t limit,
                     int extendedColumns);

// A whole DOS chart file into a new chart: 0, 1 for a damaged record, or the
// message number. The chart takes the file's type.
uint16_t ChReadDosChartBytes(ChartRecord* chart, const uint8_t* bytes, size_t size);
uint16_t ChReadDosChart(ChartRecord* chart, IOFile* file);

// Chart files: kind 1 a record file holding an interchange stream, kind 2 a DOS
// chart file, kind 3 a worksheet whose graph `extra` names (empty: its current
// graph). The chart, its database unlocked, or null with the error reported.
inline constexpr int CH_IMPORT_CHART_FILE = 1, CH_IMPORT_DOS_CHART = 2, CH_IMPORT_WORKSHEET = 3;
ChartRecord* ChImportChartFile(ChartContext* context, const char* path, int kind, const char* extra);

// The chart of a DOS drawing: its normalised kind (byte 114 of its header) and
// its records; null when the kind has no type or the records cannot be read.
ChartRecord* ChImportDosDrawingChart(ChartContext* context, const uint8_t* records, size_t length, int kind);
