// Chart attribute dialogs: the Graph menu's attribute commands and the
// double-click on a chart element open one of the chart dialog templates. One
// selection table picks the template from the command (or the element's class)
// and the chart type; one dialog procedure serves every template, each control
// bound to a chart attribute. A snapshot taken on opening undoes everything on
// Cancel and becomes the undo data on OK. All Text has a procedure of its own.
#pragma once

#include <cstdint>

#include "chart/model/chart.h"
#include "win/windows.h"

struct MarkerPort;
struct PBCContext;

inline constexpr int CH_DLG_MAX_MENUS = 30;

// Flags of a running dialog.
inline constexpr uint8_t CH_DLG_BUSY = 0x01;      // storing the fields
inline constexpr uint8_t CH_DLG_APPLIED = 0x02;   // Preview or a sub-dialog changed the chart
inline constexpr uint8_t CH_DLG_INIT = 0x04;
inline constexpr uint8_t CH_DLG_READY = 0x08;
inline constexpr uint8_t CH_DLG_ENDED = 0x10;

// One running dialog; nested sub-dialogs get their own.
struct ChAttrDlgState {
  ChartRecord* chart = nullptr;
  int cls = 0;              // the class the controls address now
  int key = 0;              // template key: snapshot row and set-up rules
  int templ = 0;            // the template run
  uint16_t title = 0;       // string id of the title, the undo action's name
  int element = 1;          // selected entry of the element list (series, or slice for pies)
  int axis = 1;             // selected axis
  int pie = 1;              // selected pie
  int series = 1;           // the series the opener named
  int subclass = 0;         // current subclass where no selection above decides it
  int gridItem = 1;         // grid dialogs: 0 ticks, 1 grid
  HWND menus[CH_DLG_MAX_MENUS] = {};
  int menuKinds[CH_DLG_MAX_MENUS] = {};
  int menuCount = 0;
  int initialSubclass = 1;
  int item = 1;
  uint8_t flags = 0;
  ChartDatabase* snapshot = nullptr;
  int axes[4] = {};         // the axis of each shown axis button (0: hidden)
  PBCContext* swatchPbc = nullptr;     // made on first use by the element list
  MarkerPort* swatchMarkers = nullptr;
  ChAttrDlgState* parent = nullptr;
};

// What the selection table and its adjustments chose; false when no row matches.
struct ChAttrChoice {
  int templ;
  int key;
  int cls;
  int subclass;
  uint16_t title;
};
bool ChSelectAttrDialog(ChartRecord* chart, int command, int cls, int initialSubclass, ChAttrChoice* out);

// Runs the dialog of a Graph command (or, with command 0, of an element class)
// on the chart; records its undo on OK; after Edit Data posts Edit Data & Titles
// to the frame when no data sheet is open. 0 when no dialog belongs to the
// request, else 1. Command 5016 runs All Text.
int ChRunAttributeDialog(ChartRecord* chart, int command, int cls, int initialSubclass, int item);
BOOL ChAttrDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// All Text: face, colour and style of every chart text at once, and the five
// shared text sizes. Returns the dialog's result (1 OK, 0 Cancel or failure).
int ChRunAllTextDialog(ChartRecord* chart);
BOOL ChAllTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The regression of a series is computed by the drawing code, which installs
// it at start-up; Regression Data shows what it stored.
using ChDlgFitFn = void (*)(ChartRecord* chart, int series);
void ChDlgSetFitHook(ChDlgFitFn fit);

// The axes the axis buttons of a template offer, in button order (X, Y, second
// Y, Z: 1-4; 0 for a button not offered).
void ChDlgAxisChoices(ChartRecord* chart, int templ, int cls, int out[4]);
