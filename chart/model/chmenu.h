// The Graph menu: its commands on the selected chart (types with their 3D
// variants, the gallery, the data sheet options and the attribute dialogs), the
// state of its items for a chart or for none, and the dialog a double-clicked
// chart element opens.
#pragma once

#include "chart/model/chart.h"
#include "win/windows.h"

// Graph menu commands.
inline constexpr int CH_CMD_NEW = 5001, CH_CMD_EDIT_DATA = 5002, CH_CMD_ATTRIBUTES = 5004, CH_CMD_LEGEND = 5005,
                     CH_CMD_FRAME = 5006, CH_CMD_GRID = 5007, CH_CMD_SCALE = 5008, CH_CMD_HEADINGS = 5009,
                     CH_CMD_VALUE_LABELS = 5010, CH_CMD_TABLE = 5011, CH_CMD_BACKGROUND = 5013,
                     CH_CMD_PIE_TITLES = 5014, CH_CMD_REPLACE_DEFAULTS = 5015, CH_CMD_ALL_TEXT = 5016,
                     CH_CMD_GALLERY = 5039, CH_CMD_PIE_OPTIONS = 5061, CH_CMD_XY_OPTIONS = 5062,
                     CH_CMD_DATE_FILL = 5063, CH_CMD_ENTER_DOWN = 5064;
inline constexpr int CH_CMD_FIRST_TYPE = 5021, CH_CMD_LAST_TYPE = 5033;
// The type commands again with the 3D effect switched off or on.
inline constexpr int CH_CMD_FLAT_FIRST = 5082, CH_CMD_FLAT_LAST = 5093;
inline constexpr int CH_CMD_DEEP_FIRST = 5102, CH_CMD_DEEP_LAST = 5113;

// Positions of the popups inside the Graph menu.
inline constexpr int CH_MENU_POS_TYPE = 3, CH_MENU_POS_AXIS = 12, CH_MENU_POS_OPTIONS = 21;

// Codes of message 1130 to the open data sheet.
inline constexpr WPARAM CH_SHEET_EDIT = 6, CH_SHEET_DATE_FILL = 7, CH_SHEET_ENTER_DOWN = 8, CH_SHEET_VIEWER = 10,
                        CH_SHEET_VIEWER_NEXT = 11;

// Undo action names.
inline constexpr uint16_t CH_STR_GALLERY = 8403, CH_STR_TYPES = 8405, CH_STR_TABLE = 8310,
                          CH_STR_TABLE_UNDER = 8311;

// A Graph command on the chart, inside an edit bracket with its database
// locked; 0 for a null chart, else what the command gave.
int ChGraphCommand(ChartRecord* chart, int command);
// The command itself: 1, or the result of the dialog it ran.
int ChDoGraphCommand(ChartRecord* chart, int command);
// Sets the type of a type command, recording the type before it for undo.
int ChSetTypeByCommand(ChartRecord* chart, int command);
// Grays, enables and checks the Graph menu for the chart (null: no chart).
void ChGraphMenuState(HMENU menu, ChartRecord* chart);
void ChUpdateGraphMenu(ChartRecord* chart, HMENU menu);
// The command whose dialog a double-click on an element opens (0: the dialog
// is chosen by the element's class).
int ChElementCommand(ChartRecord* chart, int cls, int functype);
// Opens the dialog of a double-clicked element inside an edit bracket.
int ChEditElement(ChartRecord* chart, int cls, int subclass, int item, int functype);
