// Window scroll bars (WS_HSCROLL / WS_VSCROLL) kept in the non-client area.
// SB_CTL addresses a SCROLLBAR control instead.
#pragma once

#include "win/user.h"

// Answers the previous position (0 when the window has no such bar).
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
// An empty range (min == max) hides a window scroll bar; a non-empty one shows it.
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
// bar: SB_HORZ, SB_VERT or SB_BOTH (a SCROLLBAR control with SB_CTL is shown or hidden).
void ShowScrollBar(HWND hwnd, int bar, BOOL show);
