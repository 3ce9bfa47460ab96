// The scroll-bar control's range and position, for SetScrollPos, GetScrollPos,
// SetScrollRange and GetScrollRange with SB_CTL (the window scroll bars live in
// the non-client code). Each answers false when hwnd is not a scroll-bar control.
#pragma once

#include "win/user.h"

namespace plat::controls {

// Clamps pos to the range; old receives the previous position.
bool ScrollCtlSetPos(HWND hwnd, int pos, bool redraw, int* old);
bool ScrollCtlGetPos(HWND hwnd, int* pos);
// The position is clamped into the new range.
bool ScrollCtlSetRange(HWND hwnd, int minPos, int maxPos, bool redraw);
bool ScrollCtlGetRange(HWND hwnd, int* minPos, int* maxPos);

}  // namespace plat::controls
