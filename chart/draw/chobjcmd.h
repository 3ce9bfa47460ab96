// The presentation's commands and menus for charts: the Graph menu's commands
// go to the selected chart, the Edit commands to the open data sheet, and the
// Edit and Graph menus are set for the chart or the sheet.
#pragma once

#include "win/windows.h"

struct PresInst;
struct OogsObject;
struct ChartRecord;

// The chart's elements as the page view reaches them: a click selects the
// element of the hit object (null: the chart as a whole), a double-click opens
// its dialog (1 when nothing or the plot background was hit, so that the caller
// opens the data sheet, else 0), and the status line names the selected one.
void ChElementSelect(ChartRecord* chart, OogsObject* hit);
int ChElementDoubleClick(ChartRecord* chart, OogsObject* hit);
void ChElementName(ChartRecord* chart, char* buffer, int size);

// 1 when the chart code took the command.
int ChObjCommand(PresInst* pres, UINT command);
// The clipboard code of an Edit command (Cut 1, Copy 2, Paste 3, Paste Link 4,
// Link Edit 5, Clear 6), 0 for any other command.
int ChObjClipCommandCode(UINT command);
void ChObjUpdateEditMenu(PresInst* pres);
void ChObjUpdateGraphMenu(PresInst* pres, HMENU menu);
// The object's chart becomes (a copy of it) the presentation's default chart.
int ChObjSetDefaultChart(PresInst* pres, OogsObject* object);
int ChObjReplaceDefaults(PresInst* pres);
// Installs the command and menu hooks (part of the join step).
void ChObjJoinCommands();
