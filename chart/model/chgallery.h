// The graph gallery: a chart type and one of six ready-made styles for it,
// picked from pictures. Each type and style stands for a short script of
// attribute settings in a table of the program; choosing a style runs the
// type's common script and then the style's own on the chart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/model/chart.h"
#include "win/windows.h"

inline constexpr uint16_t CH_GALLERY_DIALOG = 293;      // Graph Gallery, on the selected chart
inline constexpr uint16_t CH_NEW_GALLERY_DIALOG = 306;  // the gallery of Graph New
// Controls: type buttons 4-19 (20 "Use default graph" in the New Gallery only),
// style buttons 21-26 and Preview.
inline constexpr int CH_GAL_FIRST_TYPE = 4, CH_GAL_LAST_TYPE = 19, CH_GAL_DEFAULT = 20;
inline constexpr int CH_GAL_FIRST_STYLE = 21, CH_GAL_LAST_STYLE = 26, CH_GAL_PREVIEW = 27;
// The first-selection notice posted to the dialog with a type button's command.
inline constexpr LPARAM CH_GAL_FIRST_SELECT = 1025;

struct ChGalleryData {
  ChartRecord* chart = nullptr;
  ChartDatabase* snapshot = nullptr;
  int typeAtOpening = 0;
  int applied = 0;  // a Preview or OK ran a script
  int type = 0;     // the selected type button
  int style = 0;    // the selected style button
  int focused = 0;  // the style button that has the focus
  int appliedType = 0, appliedStyle = 0;
  int firstSelection = 0;
  uint16_t title = 0;
  uint16_t templ = 0;
};

// The type button that stands for a chart type (20 for type 0).
int ChGalleryTypeButton(int type);
// The bitmap of a style button (21-26) for a type button.
int ChGalleryStyleBitmap(int typeButton, int styleButton);

// Runs the type's common script and the style's script on the chart and notes
// the pair as last applied; a type button without a script part does nothing.
void ChGalleryApply(ChartRecord* chart, int typeButton, int styleButton, ChGalleryData* data);
// Runs the one command at `command` (of at most `available` bytes); its length,
// 0 at the end of a script or when the command does not fit.
int ChGalleryCommand(ChartRecord* chart, const uint8_t* command, size_t available, ChGalleryData* data);
void ChGalleryStyleOp(ChartRecord* chart, int opcode, int value, int index);
// The script table (parts separated by 0xFF, scripts within a part by 0xFE).
const uint8_t* ChGalleryScripts(size_t* size);

// The dialog's steps: opening (snapshot and preselection), the pictures of a
// type, a style chosen, and the end with OK (result 1) or Cancel (0).
void ChGalleryInit(HWND dialog, ChGalleryData* data);
void ChGallerySetStyles(HWND dialog, ChGalleryData* data, int typeButton);
void ChGallerySelectStyle(HWND dialog, ChGalleryData* data, int styleButton);
void ChGalleryEnd(HWND dialog, ChGalleryData* data, int result);
BOOL ChGalleryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The Graph Gallery on a chart: 1 for OK, 0 for Cancel.
int ChGalleryDialog(ChartRecord* chart, uint16_t templ);
// The New Gallery on a new chart: non-zero for OK.
int ChNewGalleryDialog(ChartRecord* chart);
// A new chart from the template (or the default schema) given its type and
// style in the New Gallery: unlocked and returned on OK, destroyed on Cancel
// (null). `prepare` fills a chart made without template before the gallery shows.
ChartRecord* ChNewChartGallery(ChartContext* context, ChartRecord* templ, void (*prepare)(ChartRecord*) = nullptr);
