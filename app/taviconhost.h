// The icon-bar host: loads the icon-bar library from the program's folder,
// creates its bar window, docks it on a side of the frame or lets it float, and
// turns clicks on its icons into commands. Without the library there is no bar.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int ICONBAR_POS_BOTTOM = 0;
inline constexpr int ICONBAR_POS_TOP = 1;
inline constexpr int ICONBAR_POS_LEFT = 2;
inline constexpr int ICONBAR_POS_RIGHT = 3;
inline constexpr int ICONBAR_POS_FLOATING = 4;
inline constexpr int ICONBAR_POS_NONE = 5;  // and 5-9: hidden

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
inline constexpr UINT WM_ICONBAR_GETPOS = 1036;
inline constexpr UINT WM_ICONBAR_GETSIZE = 1037;
inline constexpr UINT WM_ICONBAR_GETVISIBLE = 1038;
inline constexpr UINT WM_ICONBAR_MOVE = 1039;
inline constexpr UINT WM_ICONBAR_GETFRAMESIZE = 1040;
inline constexpr UINT WM_ICONBAR_SETCALLBACK = 1046;
inline constexpr UINT WM_ICONBAR_CLICK = 1124;

int IconHostCreate(HINSTANCE instance);
LRESULT ICONBARCLICK(HWND notify, HWND barWindow, UINT message, WPARAM command, LPARAM value);
void IconHostSetPos(UINT command);
void IconHostCustomize();
int IconHostSide(int* thickness);
void IconHostSaveFloat();
void IconHostActivate(bool activating);
void IconHostDestroy();
