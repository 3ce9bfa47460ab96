// Colour menus: grids of swatches for colours, fill patterns, line styles and
// widths, markers and bullets. A popup grid (TAVCOLORMENU), the same grid placed
// in a dialog (TAVDLGCOLORMENU) and a drop-down control (TAVCOLORCTRL) that shows
// the current choice and opens a popup grid beside itself share one record; the
// owner hears the choice as WM_COMMAND with the control's id and the value.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PBCContext;
struct MarkerPort;

inline constexpr const char* CM_CLASS_POPUP = "TAVCOLORMENU";
inline constexpr const char* CM_CLASS_DIALOG = "TAVDLGCOLORMENU";
inline constexpr const char* CM_CLASS_CONTROL = "TAVCOLORCTRL";

inline constexpr int CM_KIND_COLORS = 0;
inline constexpr int CM_KIND_COLORS_NONAME = 1;
inline constexpr int CM_KIND_FILLS = 2;
inline constexpr int CM_KIND_LINE_STYLES = 3;
inline constexpr int CM_KIND_LINE_WIDTHS = 4;
inline constexpr int CM_KIND_LIBRARY = 5;
inline constexpr int CM_KIND_PALETTE = 6;
inline constexpr int CM_KIND_MARKERS = 7;
inline constexpr int CM_KIND_BULLETS = 8;
inline constexpr int CM_KIND_PATTERNS = 9;
inline constexpr int CM_KINDS = 10;

inline constexpr int CM_NONE = -1;   // no value
inline constexpr int CM_MIXED = -2;  // several different values

// Window styles: grid kind in bits 0-3; grids: 0x10 in a dialog, 0x20 no border,
// 0x40 display only; controls: 0x10 swatch only.
inline constexpr DWORD CMS_KIND_MASK = 0x0F;
inline constexpr DWORD CMS_IN_DIALOG = 0x10;
inline constexpr DWORD CMS_NO_BORDER = 0x20;
inline constexpr DWORD CMS_DISPLAY_ONLY = 0x40;
inline constexpr DWORD CMS_SWATCH_ONLY = 0x10;

// Messages (WM_USER = 1024).
inline constexpr UINT CM_SETVALUE = WM_USER;         // grid: wParam value, lParam palette; control: wParam grid, lParam value
inline constexpr UINT CM_GETVALUE = WM_USER + 1;
inline constexpr UINT CM_KEY = WM_USER + 2;          // wParam a key forwarded by a control
inline constexpr UINT CM_SETNAMES = WM_USER + 3;     // grid: wParam notify window, lParam names; control: lParam names
inline constexpr UINT CM_OPEN = WM_USER + 4;         // control: runs the open grid
inline constexpr UINT CM_LOADFILLS = WM_USER + 5;    // control: wParam bitmap id (kind 2)
inline constexpr UINT CM_RELOAD = WM_USER + 7;       // reload the colours from the palette

inline constexpr uint16_t ERR_CM_NO_MEMORY = 9367;
inline constexpr int CM_NAME_SIZE = 21;  // one colour name of the names table

struct ColourMenuLayout {
  int16_t swatchW, swatchH, cellW, cellH, rows, columns, first, xOffset, yOffset;
};

struct ColourMenu {
  char scratch[32];
  int16_t startItem;
  int16_t currentItem;
  HWND grid;
  HBITMAP bitmap;  // the check mark (list kinds) or the bitmap fills (kind 2)
  int16_t bitmapHeight;
  const COLORREF* palette;
  int16_t kind;
  int16_t closeKey;  // VK_RETURN, VK_SPACE, VK_TAB or 0
  int16_t closeShift;
  HWND pressed;
  int16_t open;
  int16_t openAllowed;
  int16_t painted;
  int16_t openCount;
  RECT paletteNameBox;  // y-up
  RECT libraryNameBox;
  int16_t layouts[2];
  const char* names;
  HWND notify;
  PBCContext* pbc;
  MarkerPort* markers;
  HWND opener;  // the control that opened the grid
};

int CMRegister(HINSTANCE instance);
void CMInitMetrics();
HWND CMPopup(HWND owner, int kind, const COLORREF* palette, HINSTANCE instance);
void CMClose(HWND grid);
LRESULT CMWINPROC(HWND grid, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CMDLGWINPROC(HWND grid, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CMCWINPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// The value of an item of a kind and back; -1 and -2 pass unchanged.
int CMItemToValue(int kind, int item);
int CMValueToItem(int kind, int value);
// The layout-table variant in use: 0 small, 1 normal, 2 large; and one record.
int CMLayoutVariant();
const ColourMenuLayout& CMLayout(int number);
// The record of a grid window; null for any other window.
ColourMenu* CMRecord(HWND grid);
// The swatch box of an item in y-up client coordinates; false when no layout holds it.
bool CMItemSwatch(const ColourMenu* cm, int item, RECT* out);
int CMHitTest(const ColourMenu* cm, POINT yUp);
