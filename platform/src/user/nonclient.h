// Seams for the parts of the window manager drawn and run elsewhere: the
// non-client look (captions, frames, scroll bars, menu bars) and the modal
// behaviour behind the non-client area (move/size loops, menus).
#pragma once

#include "win/user.h"

namespace plat::user {

// Called first by DefWindowProc for every message; true means handled, with *result.
using DefaultHook = bool (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
void SetDefaultHook(DefaultHook hook);

// Called at the start of DestroyWindow, before any message, for the window and
// then for each window of its tree that is destroyed with it (owners first): the
// clipboard renders for a dying owner, the caret leaves its window, menus end.
using DestroyHook = void (*)(HWND hwnd);
void AddDestroyHook(DestroyHook hook);

// Menu bar presence for the client-area computation: the height of the window's
// menu bar (0: none). Without a provider a window with a menu handle has one
// bar of SM_CYMENU.
using MenuBarHeight = int (*)(HWND hwnd, int windowWidth);
void SetMenuBarHeightProvider(MenuBarHeight f);

// The menu handle a top-level window was created with (0: none), and a new one
// (the frame is recomputed and repainted).
HMENU WindowMenu(HWND hwnd);
bool SetWindowMenu(HWND hwnd, HMENU menu);

// Non-client rectangles in window coordinates, from the style and metrics.
struct NcLayout {
  RECT caption{};   // the caption strip, empty without WS_CAPTION
  RECT sysBox{}, minBox{}, maxBox{};
  RECT menuBar{};
  RECT vScroll{}, hScroll{}, sizeBox{};
  RECT client{};
  int frame = 0;    // width of the frame or border on each side
};
NcLayout LayoutOf(HWND hwnd);

}  // namespace plat::user
