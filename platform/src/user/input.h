// What back ends (and the test interface) give the window manager: user input
// for the system input queue, and the desktop focus of the program.
#pragma once

#include <string>

#include "win/user.h"

namespace plat::user {

// The pointer moved to pt (screen coordinates); moves coalesce while queued.
void InputMouseMove(POINT pt);
// A button went down or up at pt: WM_LBUTTONDOWN ... WM_MBUTTONUP.
void InputMouseButton(UINT buttonMessage, POINT pt);
// A key went down (again, for auto-repeat) or up. text: the ANSI characters the
// key makes (empty: the US layout's); dead: the accent of a dead key, or 0;
// extended: the right-hand Ctrl or Alt, or the keypad's Enter (the layout table
// marks the arrows and the block above them itself).
void InputKey(int vk, bool down, const std::string& text = "", char dead = 0, bool extended = false);
// The program's desktop window gained or lost the focus (WM_ACTIVATEAPP).
void InputAppFocus(bool focused);

// The back end gave the screen raster a new size (its desktop window was
// resized): the desktop takes it, maximized top-level windows fill it again,
// icons go back to its bottom edge, and everything is drawn again.
void ScreenSizeChanged();

// Pointer confinement (ClipCursor): every pointer position from input and from
// SetCursorPos passes through it.
using PointerClip = POINT (*)(POINT pt);
void SetPointerClip(PointerClip clip);

// Caret seam: hidden around the layer's own drawing in a window (BeginPaint to
// EndPaint, ScrollWindow) and shown again afterwards.
using CaretHook = void (*)(HWND hwnd, bool hide);
void SetCaretHook(CaretHook hook);

}  // namespace plat::user
