// The data links of one chart as the user edits them: "Edit Link Options Edit"
// lists every data range of the chart with its link and lets the user type,
// paste, delete, open and import links range by range; "Import Data
// Destination" (titled "Edit Paste Link" outside an import) takes the link on
// the Clipboard and puts it into one range or, split into rows or columns,
// across the whole graph. ChLinkCommand runs them, and runs the Link Options
// dialogs on the links of one chart.
#pragma once

#include <cstdint>

#include "chart/model/chslot.h"
#include "links/datafile.h"
#include "win/windows.h"

struct ChartRecord;
struct TlmLink;

// Commands of ChLinkCommand.
inline constexpr int CH_LINK_CMD_PASTE = 4;   // the Clipboard's link into the chart
inline constexpr int CH_LINK_CMD_EDIT = 5;    // the list of ranges and links
inline constexpr int CH_LINK_CMD_DELETE = 8;  // the Link Options dialogs on this chart
inline constexpr int CH_LINK_CMD_UPDATE = 9;
inline constexpr int CH_LINK_CMD_MODE = 10;

inline constexpr uint16_t CH_LINK_EDIT_DIALOG = 290;
inline constexpr uint16_t CH_LINK_DEST_DIALOG = 299;

// Destinations of the Clipboard's link.
inline constexpr int16_t CH_DEST_WHOLE = 1;
inline constexpr int16_t CH_DEST_PART = 2;
inline constexpr int16_t CH_DEST_CLIPBOARD = 3;

// The controls of the edit dialog.
inline constexpr int CH_LE_LIST = 5, CH_LE_APPLICATION = 19, CH_LE_TOPIC = 24, CH_LE_ITEM = 29,
                     CH_LE_DELETE = 34, CH_LE_OPEN = 15, CH_LE_IMPORT = 6, CH_LE_PASTE = 7;
// The controls of the destination dialog.
inline constexpr int CH_LD_WHOLE = 4, CH_LD_PART = 5, CH_LD_CLIPBOARD = 6, CH_LD_LINK_DATA = 7,
                     CH_LD_OPTIONS = 8, CH_LD_DIRECTION = 9, CH_LD_ROWWISE = 10, CH_LD_COLUMNWISE = 11,
                     CH_LD_XLABELS = 12, CH_LD_LEGEND = 13, CH_LD_PICTURE = 14, CH_LD_LIST = 15,
                     CH_LD_HELP = 16;

inline constexpr int CH_LINK_TEXT = 256;  // link texts and their parts, NUL included

// One data range of the chart and the link it has or is to get.
struct ChLinkSlotEntry {
  char text[CH_LINK_TEXT];
  char application[CH_LINK_TEXT];
  char topic[CH_LINK_TEXT];
  char item[CH_LINK_TEXT];
  TlmLink* link;     // the range's present link, or null
  int16_t changed;   // the text is to become the range's link
  ChTextSlot slot;
};

// One run of either dialog.
struct ChLinkDialogState {
  int16_t slotCount;
  ChLinkSlotEntry* slots;
  int16_t selected;      // the list row being edited
  ChartRecord* chart;
  int16_t import;        // the command comes from a data import
  int16_t wholePossible; // the Clipboard's range is a block
  int16_t destination;   // CH_DEST_WHOLE, CH_DEST_PART or CH_DEST_CLIPBOARD
  int16_t rowwise;       // 1 series in rows, 0 in columns
  int16_t xLabels;       // X-axis labels from the first row (rowwise) or column
  int16_t legendLabels;  // legend labels from the first column (rowwise) or row
  int16_t linkData;      // keep the links after the import
};

// Chart link commands: 4 paste link and 5 edit links (the dialogs above), 8
// delete, 9 update, 10 mode (the Link Options dialogs on this chart's links).
// 0, -1 (no chart, no memory, no link on the Clipboard) or the dialog's result.
int ChLinkCommand(ChartRecord* chart, int command, int import);

// The defaults of the destination dialog for the Clipboard's range.
void ChLinkRangeDefaults(ChLinkDialogState* state, const DataFileRange* range);
// The part of the range a whole-graph link takes: kind 'X' the X-axis labels,
// 'L' the legend labels, 'S' series k (from 0). 0 when there is no such part
// (the series lies past the range).
int ChLinkSubRange(const ChLinkDialogState* state, const DataFileRange* range, char kind, int series,
                   DataFileRange* out);
// The bitmap of the destination dialog's picture for the direction and the labels.
uint16_t ChLinkPictureBitmap(int rowwise, int xLabels, int legendLabels);

// Installs the command behind the chart code's link entries (start-up).
void ChLinkDlgJoin();
