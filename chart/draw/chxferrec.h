// Charts in presentation files of the older version: a header record 5 with the
// chart's frame and the number of its texts, the interchange stream in records
// 24 (one memory chunk each), one record 25 per text and the closing record 10.
#pragma once

#include <cstdint>

#include "chart/draw/chxfer.h"
#include "chart/model/chart.h"

struct IOFile;
struct DrwReadState;

inline constexpr uint16_t CH_XFER_REC_HEADER = 5;
inline constexpr uint16_t CH_XFER_REC_CHUNK = 24;
inline constexpr uint16_t CH_XFER_REC_TEXT = 25;
inline constexpr uint16_t CH_XFER_REC_END = 10;
inline constexpr int CH_XFER_HEADER_SIZE = 36;
inline constexpr int CH_XFER_TEXT_SLOTS = 172;

// The working state of one chart's transfer.
struct ChXferState {
  int16_t frame[4];  // p0, p1, p2, p3 (left, top, right, bottom)
  ChXferChunkList chunks;
  char* texts[CH_XFER_TEXT_SLOTS];  // writing: owned copies, code page 850
};
uint16_t ChXferBufferSize();

// The records of one chart: 0, the first failing write's result, or -1 when the
// structure cannot be had; a null chart writes nothing.
int32_t ChWriteXfer(ChartRecord* chart, IOFile* file);
// The same with the chart's database locked around it.
int32_t ChSaveXfer(ChartRecord* chart, IOFile* file);

// Reading: record 5 makes the state and a zeroed structure (-1 when refused);
// records 24 and 25 fill the structure; record 10 makes the chart.
int ChXferBegin(const uint8_t* header, uint16_t length, uint16_t* stringCount, ChartXfer** xfer,
                ChXferState** state);
void ChXferReadHeader(ChXferState* state, const uint8_t* header, uint16_t length, uint16_t* stringCount);
int ChXferReadData(uint16_t type, const uint8_t* data, uint16_t length, ChartXfer* xfer);
// Applies the structure, sets the frame and frees the state and the structure.
void ChXferApply(ChartRecord* chart, ChartXfer* xfer, ChXferState* state);
// A new chart (the default schema) made from the structure, its database
// unlocked; null when no chart can be made. The state and structure are freed.
ChartRecord* ChXferEnd(ChartContext* context, ChartXfer* xfer, ChXferState* state);
void ChXferFreeState(ChXferState* state);

// Joins the older records to the presentation's record table.
void ChXferJoinRecords();
// The older records of a chart object (the presentation's save with the old flag).
uint32_t ChXferSaveObject(ChartRecord* chart, IOFile* file);
