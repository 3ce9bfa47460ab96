// Charts written in the DOS chart format: a standalone DOS chart file
// ("ZR5CHART"), or the chart data block of a chart inside a DOS drawing. The
// field records carry the chart's values, texts and styles in the codes the
// DOS chart reader (chdosread) takes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/model/chart.h"

struct IOFile;
struct PresInst;
struct OogsObject;

// Record kinds: doubles, words, counted texts, bytes; and the end record.
inline constexpr uint16_t CH_DOS_DOUBLES = 263, CH_DOS_WORDS = 264, CH_DOS_TEXTS = 265, CH_DOS_BYTES = 266;
inline constexpr uint16_t CH_DOS_END = 257;
inline constexpr int CH_DOS_DRAWING_HEADER = 198;

// The DOS chart kind of a chart type (3 for a type without one).
int ChDosKindOfType(int type);
// A chart colour as one of the 12 DOS colours (1-12); 1 when it has no colour.
int ChDosColor(const ChartRecord* chart, int colour);

// One record's header: kind, length, id, 1, count.
void ChWriteDosRecordHeader(std::vector<uint8_t>* out, uint16_t kind, uint16_t length, uint16_t id, uint16_t count);
// Every field record in the writing order, then the end record.
void ChWriteDosRecords(ChartRecord* chart, std::vector<uint8_t>* out);
// The 198-byte header of a chart inside a DOS drawing.
void ChDosDrawingHeader(ChartRecord* chart, uint8_t* header);

// 0, or the failure: the open's error, or the first write that failed.
uint32_t ChWriteDosChartFile(ChartRecord* chart, const char* path);
uint32_t ChWriteDosDrawingChart(ChartRecord* chart, IOFile* file);
// The data block of a chart object for the DOS drawing writer: 0 on success.
int ChDosDrawingChartBlock(PresInst* pres, OogsObject* object, std::vector<uint8_t>* out);
