// Chart data links: a chart's data ranges (its headings, legend lines, labels,
// series values, colours or patterns) fed, range by range, by cell links of the
// link manager. Each link carries a context naming the chart and the text slot it
// feeds; the link callback writes the delivered cells into the chart's database.
// A chart's links are the owner's cell links whose context names the chart: they
// are found through the link manager's enumeration, never through a list of the
// chart's own. In the chart's native records each link is one record 502 with the
// tag 50, the slot and the link manager's stored link record.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"
#include "chart/model/chslot.h"
#include "links/tlmlink.h"

struct IOFile;

inline constexpr uint8_t CH_LINK_TAG = 50;
inline constexpr int CH_LINK_SLOT_BYTES = 16;
inline constexpr int CH_LINK_RECORD_BYTES = 1 + CH_LINK_SLOT_BYTES + TLM_LINK_RECORD_SIZE;  // 281

// What a slot's cells are: the slot's last field.
inline constexpr int16_t CH_LINK_TARGET_COLOURS = 1;
inline constexpr int16_t CH_LINK_TARGET_PATTERNS = 2;
inline constexpr int16_t CH_LINK_TARGET_VALUES = 3;  // values or texts

// One-shot: 1 the link ends after its first delivery (the data is imported), 2 it stays.
inline constexpr int16_t CH_LINK_IMPORT = 1;
inline constexpr int16_t CH_LINK_KEEP = 2;

// Actions of ChLinkApply.
inline constexpr int CH_LINK_TERMINATE = 1;
inline constexpr int CH_LINK_UPDATE = 2;
inline constexpr int CH_LINK_MODE = 3;

// The client context of one chart data link, allocated zeroed from the chart
// context's heap and freed with its link.
struct ChLinkContext {
  HWND owner;          // the chart context's presentation window: the link's owner
  ChartRecord* chart;  // the chart the link feeds
  TlmLink* link;
  int16_t lastKind;    // kind of the last cell received
  int16_t oneShot;     // CH_LINK_IMPORT or CH_LINK_KEEP
  ChTextSlot slot;     // the range the link feeds
};

// A new context for the chart and slot (owner from the chart's context); null
// without memory. ChLinkFreeContext gives it back.
ChLinkContext* ChLinkNewContext(ChartRecord* chart, const ChTextSlot* slot, int16_t oneShot);
void ChLinkFreeContext(ChLinkContext* context);

// A worksheet's colour code (1-8) as a palette colour of the chart, and its hatch
// code (1-8) as a fill pattern; other codes count as 1.
int ChLinkSheetColour(const ChartRecord* chart, int code);
int ChLinkSheetPattern(int code);

// The callback of every chart data link; answers 0.
uint32_t ChLinkCallback(UINT message, void* context, uint16_t format, const void* data);

// For each data link of the chart: 1 terminate it and free its context, 2 queue
// an update, 3 make it automatic (automatic != 0) or manual. The last link
// operation's result, 0 when the chart has none, -1 without chart.
int ChLinkApply(ChartRecord* chart, int action, int automatic);
// Gives the copy of a chart links of its own: each data link of the chart made
// again (same text and format, automatic, no time stamp) with a copied context
// naming the copy. The number of links copied, -1 without charts.
int ChLinkCopyLinks(ChartRecord* chart, ChartRecord* copy);

// Writes one record 502 per data link (buffer of at least 281 bytes); the last
// record's result, 0 when the chart has no links, -1 without chart or buffer.
int ChLinkWrite(ChartRecord* chart, IOFile* file, uint8_t* buffer);
// Re-creates one data link from the 280 bytes that follow the tag (the slot and
// the stored link record): 0, or -1 when the length is not 280 or the stored link
// is refused; nothing is created then.
int ChLinkRead(ChartRecord* chart, uint16_t length, const uint8_t* data);

// The data link of the chart feeding a slot: same class and, for legend lines the
// same item, else the same subclass; null when none.
TlmLink* ChLinkFindLink(ChartRecord* chart, const ChTextSlot* slot);
// 1 with the link when one feeds (class, subclass, item), else 0.
int ChLinkFindByRange(ChartRecord* chart, int cls, int subclass, int item, TlmLink** link);
// The context of one of the chart's data links, null for any other link.
ChLinkContext* ChLinkContextOf(ChartRecord* chart, TlmLink* link);

// Installs the finders the text walk and the data sheet use to mark linked slots
// and cells, and the ending of links from the data sheet.
void ChLinkInstall();

// The chart link commands (paste link, edit links, and the Link Options on one
// chart) run dialogs that build above the chart code; they install themselves
// here at start-up. Until they do, a command does nothing and answers 0.
using ChLinkCommandFn = int (*)(ChartRecord* chart, int command, int import);
void ChSetLinkCommand(ChLinkCommandFn command);
int ChLinkRunCommand(ChartRecord* chart, int command, int import);
