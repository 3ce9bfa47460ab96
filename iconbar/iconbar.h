// The icon-bar library VXWINICN: a bar of command icons that a host program
// creates as one window of the class "VXWINICN" and drives with messages
// 1025-1046. The icons are drawn and clicked in a drawing window of the class
// "PaintWindow" in the host's window; clicks and description requests go back
// through the host's callback.
#pragma once

#include <cstdint>

#include "win/windows.h"

// Messages from the host to the bar.
inline constexpr UINT WM_ICONBAR_LOADBITMAPS = 1025;
inline constexpr UINT WM_ICONBAR_LOADLAYOUT = 1026;
inline constexpr UINT WM_ICONBAR_CUSTOMIZE = 1027;
inline constexpr UINT WM_ICONBAR_SAVELAYOUT = 1028;
inline constexpr UINT WM_ICONBAR_SHOW = 1029;
inline constexpr UINT WM_ICONBAR_HIDE = 1030;
inline constexpr UINT WM_ICONBAR_SETFLOATING = 1031;
inline constexpr UINT WM_ICONBAR_REPAINT = 1032;
inline constexpr UINT WM_ICONBAR_SETSIZE = 1033;
inline constexpr UINT WM_ICONBAR_GETFLOATING = 1034;
inline constexpr UINT WM_ICONBAR_COPYPICTURE = 1035;
inline constexpr UINT WM_ICONBAR_GETPOS = 1036;
inline constexpr UINT WM_ICONBAR_GETSIZE = 1037;
inline constexpr UINT WM_ICONBAR_GETVISIBLE = 1038;
inline constexpr UINT WM_ICONBAR_MOVE = 1039;
inline constexpr UINT WM_ICONBAR_GETFRAMESIZE = 1040;
inline constexpr UINT WM_ICONBAR_GETLONG = 1041;
inline constexpr UINT WM_ICONBAR_SETLONG = 1042;
inline constexpr UINT WM_ICONBAR_SAVESTATE = 1043;
inline constexpr UINT WM_ICONBAR_RESTORESTATE = 1044;
inline constexpr UINT WM_ICONBAR_SETPLACEMENT = 1045;
inline constexpr UINT WM_ICONBAR_SETCALLBACK = 1046;

// Messages from the bar to the host's callback.
inline constexpr UINT WM_ICONBAR_CLICK = 1124;
inline constexpr UINT WM_ICONBAR_DESCRIBE = 1125;
inline constexpr UINT WM_ICONBAR_HITTEST = 1126;

// Words of 0xC000 and above in a layout entry are global atoms (a macro name,
// a bitmap file's path); command and bitmap numbers lie below.
inline constexpr WORD kIconBarAtomBase = 0xC000;
inline bool IconBarIsAtom(WORD w) { return w >= kIconBarAtomBase; }

// One icon the bitmap library offers: three u16 in its RCDATA lists.
struct IconBarTableEntry {
  WORD command;
  WORD description;  // string number in the bitmap library
  WORD bitmap;       // bitmap number in the bitmap library
};

// One icon shown on the bar.
struct IconBarEntry {
  WORD command;  // command number, or the atom of a custom icon's macro name
  WORD picture;  // bitmap number, or the atom of a custom bitmap file's path
  HBITMAP bitmap;  // the loaded picture; 0 until loaded
};

// Mouse state bits.
inline constexpr WORD kMouseRaised = 0x01;
inline constexpr WORD kMouseSunken = 0x02;
inline constexpr WORD kMouseRight = 0x04;
inline constexpr WORD kMouseLeft = 0x08;
inline constexpr WORD kMouseSized = 0x10;

// The host's callbacks.
using IconBarCallback = LRESULT (*)(HWND parent, HWND bar, UINT message, WPARAM wParam, LPARAM lParam);
using IconBarCustomProc = LRESULT (*)(HWND bar, IconBarEntry* customEntries, int count);

// The customise dialog's working table: the icon table's entries with their
// pictures, then one entry per custom bitmap file.
struct IconBarCustomiseTable {
  WORD total;        // icon-table entries plus custom entries
  WORD pressFlag;    // the left button went down in the dialog
  WORD layoutCount;  // entries the dialog's Selected Icons list started with
  FARPROC customProc;
  WORD tableCount;   // of the entries, those from the icon table
  IconBarEntry entries[1];  // `total` entries follow
};

// The bar window's state, kept in a global block whose handle is window word 0
// of the bar. WM_ICONBAR_SAVESTATE hands a copy of it to the host.
struct IconBarState {
  HGLOBAL layout;      // IconBarEntry array
  HINSTANCE library;   // the icon bitmap library
  HGLOBAL iconTable;   // IconBarTableEntry array
  FARPROC callback;
  WORD layoutCount;
  WORD tableCount;
  WORD visible;
  HWND drawing;        // the "PaintWindow"
  WORD floating;
  WORD iconWidth;
  WORD iconHeight;
  int16_t pressed;     // icon under a held button; -1 none; -2 a press outside the icons
  int16_t pressX, pressY;
  HGLOBAL dragRect;    // the floating window's rectangle at the start of a drag
  HGLOBAL customise;   // IconBarCustomiseTable while the dialog runs
  WORD offeredCount;   // icon-table entries of the first list
  WORD mouse;
  DWORD hostValue;
};

// ---- Inside the library.

// The library's module, set at its start-up.
HINSTANCE IconBarInstance();

// The state of a bar window (null for a window that is no bar). Changes are
// written straight into the bar's block.
IconBarState* IconBarStateOf(HWND bar);

// The text of a global atom; a buffer of the platform's path length.
inline constexpr int kIconBarNameSize = 260;
void IconBarAtomText(ATOM atom, char* text);

// The icon table entry of a command, or null.
const IconBarTableEntry* IconBarFindCommand(const IconBarState& s, WORD command);
// The description text of a command (from the bitmap library; "" when none).
void IconBarDescription(const IconBarState& s, WORD command, char* text, int size);

// Frees a layout: each entry's bitmap (once, when entries share it), its atoms,
// then the block.
void IconBarFreeLayout(HGLOBAL layout, int count);

// Drawing window (iconpaint.cpp).
HWND IconBarCreateDrawing(HWND bar, bool floating);
void IconBarDestroyDrawing(HWND bar);
LRESULT PAINTPROC(HWND w, UINT message, WPARAM wParam, LPARAM lParam);

// Pictures: loaded from the bitmap library or read from a bitmap file, shared
// with any entry of `entries` that already holds the same picture.
HBITMAP IconBarGetPicture(const IconBarState& s, const IconBarEntry* entries, int count, WORD command, WORD picture);
// Deletes `bitmap` unless an entry of `entries` other than `except` holds it.
void IconBarDropPicture(HBITMAP bitmap, const IconBarEntry* entries, int count, int except);
// A bitmap file drawn into a new icon-sized picture with a raised border; 0 when
// the file cannot be opened, read or understood.
HBITMAP IconBarReadBitmapFile(const char* path, int iconWidth, int iconHeight);

// Layout file and customising (iconcust.cpp).
int IconBarReadLayout(HWND bar, ATOM path);
int IconBarWriteLayout(HWND bar, ATOM path);
int IconBarCustomise(HWND bar, ATOM folder, FARPROC customProc);
BOOL SELECTION(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ICONBARPROC(HWND bar, UINT message, WPARAM wParam, LPARAM lParam);

// Resources of the library itself.
inline constexpr int kIconBarSeparatorBitmap = 300;
inline constexpr int kIconBarMacroString = 301;
