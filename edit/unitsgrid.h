// Units and grid: the presentation's measuring unit, drawing grid and display
// switches; how the record is stored; the grid block the object view takes; the
// Style Units & Grids dialog (523).
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

inline constexpr int UNITS_GRID_BYTES = 26;
inline constexpr int32_t UNITS_GRID_MIN = 10;    // page units
inline constexpr int32_t UNITS_GRID_MAX = 5000;
inline constexpr uint16_t DLG_UNITS_GRID = 523;
inline constexpr int CMD_UNITS_GRID = 268;

// Dialog 523's controls.
enum : int {
  IDC_UNIT_MM = 10, IDC_UNIT_CM = 11, IDC_UNIT_INCH = 12, IDC_UNIT_POINT = 13, IDC_UNIT_PICA = 14,
  IDC_GRID_DISPLAY = 16, IDC_GRID_SNAP = 17,
  IDC_GRID_XLABEL = 18, IDC_GRID_X = 19, IDC_GRID_YLABEL = 20, IDC_GRID_Y = 21,
};

// The dialog's data while it runs: what to restore on Cancel and which spacing
// fields lost the focus since they were last converted.
struct UnitsDlgData {
  PresInst* pres;
  int16_t unit;
  uint32_t gridX, gridY;
  int16_t leftX, leftY;
};

// The stored form, little-endian, field for field.
void UnitsGridToBytes(const UnitsGrid* grid, uint8_t out[UNITS_GRID_BYTES]);
// Restores what a stored record brings back: the ruler, the grid switches and
// spacings and the unit (one outside 0-4 reads as millimetres). `length` is what
// the record holds; a short record changes nothing and answers 0.
int UnitsGridFromBytes(UnitsGrid* grid, const uint8_t* in, uint32_t length);

// The object view's grid block made from the record.
void UnitsGridBlock(const UnitsGrid* grid, OogsGridSettings* out);
void UnitsGridApplyView(PresInst* pres);
// The big crosshair is shown only by the drawing tools.
int UnitsGridCrosshair(const UnitsGrid* grid, int16_t tool);
void UnitsGridApplyCrosshair(PresInst* pres);
// Shift+F7: snapping on or off, the shown grid untouched.
void UnitsGridToggleSnap(PresInst* pres);

void UnitsGridCmd(PresInst* pres, int command);
BOOL UnitsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
