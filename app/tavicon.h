// Picture buttons: the icon box (a small child window showing a bitmap or a
// short text in a raised or sunken border, used as push, toggle or latching
// button) and the owner-drawn dialog buttons whose caption is a bitmap number.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr const char* ICONBOX_CLASS = "TAVICONBOX";

// Icon-box flags (the low word of the window style).
inline constexpr uint16_t IB_TOGGLE_ON_PRESS = 0x10;
inline constexpr uint16_t IB_PARENT_BACKGROUND = 0x80;
inline constexpr uint16_t IB_COPY = 0x100;
inline constexpr uint16_t IB_NO_BORDER = 0x200;
inline constexpr uint16_t IB_EXTRA_SHADOW = 0x400;
inline constexpr uint16_t IB_FLAT = 0x800;
inline constexpr uint16_t IB_TEXT = 0x2000;
inline constexpr uint16_t IB_DOWN = 0x4000;
inline constexpr uint16_t IB_LATCHING = 0x8000;

inline constexpr UINT IBM_SETTEXT = WM_USER + 1;   // lParam the text (text boxes only)
inline constexpr UINT IBM_SETSTATE = WM_USER + 3;  // wParam the state, no repaint

// Raster operation that combines a bitmap with the light-gray brush: pattern AND NOT source.
inline constexpr DWORD ROP_PATTERN_AND_NOT_SOURCE = 0x0030032A;

int IconBoxRegister(HINSTANCE instance);
HWND IconBoxCreate(HWND parent, HINSTANCE instance, HINSTANCE resources, DWORD style, uint16_t flags,
                   uint16_t bitmapId, int id, int x, int y, int width, int height);
int IconBoxSelect(HWND box, int state);
void IconBoxToggle(HWND box);
int IconBoxGetState(HWND box);
LRESULT ICONBOXWNDPROC(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

// The 3D border: pressed: gray lines along the top and left; up: white top and
// left, gray bottom and right; extra: one more gray line inside while up.
void BevelDraw(HDC dc, const RECT* rc, bool pressed, bool extra);

void DlgBmpDraw(HWND dialog, const DRAWITEMSTRUCT* item, int checked);
void DlgBmpLayout(HWND dialog, int firstId, int lastId, int horizontal);
void DlgBmpLayoutGroups(HWND dialog, int firstId, int lastId, const int* rowEnds, int count);
