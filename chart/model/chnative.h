// The chart records of presentation files: a header record 501, records 502 that
// carry the database set by set and the font faces, and the end record 503.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"

struct IOFile;

inline constexpr uint16_t CH_REC_HEADER = 501;
inline constexpr uint16_t CH_REC_SET = 502;
inline constexpr uint16_t CH_REC_END = 503;
inline constexpr uint8_t CH_NATIVE_VERSION = 5;

// Writes the chart's records; 0, the record layer's error, or 1 when the work
// buffer cannot be had or a set cannot be written.
uint32_t ChWriteNative(ChartRecord* chart, IOFile* file);
uint32_t ChSaveNative(ChartRecord* chart, IOFile* file);

// Reading one chart: the header makes the chart (null when refused), each set
// record goes into it, the end record finishes it.
struct ChNativeRead {
  ChartRecord* chart;
  uint8_t version;
  int failed;
  // The set of the last set header.
  uint16_t set, type, length;
  int index;  // running element index (bytes for bit sets)
};
ChartRecord* ChReadHeader501(ChartContext* context, ChNativeRead* read, uint16_t length, const uint8_t* data);
uint32_t ChReadRecord502(ChNativeRead* read, uint16_t length, const uint8_t* data);
// Unlocks the database; with `failed` (or a failed record before) destroys the
// chart and answers 1, else 0.
int ChReadEnd503(ChNativeRead* read, int failed);
