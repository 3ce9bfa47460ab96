// Multiple-document windows: the "MDICLIENT" class that holds document
// windows inside a frame, and the default procedures of the frame and of its
// document windows. The WM_MDI* numbers are in win/messages.h.
//
// Messages to the client:
//   WM_MDICREATE      lParam MDICREATESTRUCT*; answers the new child or 0
//   WM_MDIDESTROY     wParam the child
//   WM_MDIACTIVATE    wParam the child to activate
//   WM_MDINEXT        wParam the child (0: the active one), lParam 0 next, non-zero previous
//   WM_MDIMAXIMIZE    wParam the child;  WM_MDIRESTORE  wParam the child
//   WM_MDITILE, WM_MDICASCADE, WM_MDIICONARRANGE
//   WM_MDIGETACTIVE   answers MAKELONG(active child, 1 when it is maximized)
//   WM_MDISETMENU     lParam MAKELONG(frame menu, window menu), either may be 0
//                     (kept); answers the old frame menu
// The child gets WM_MDIACTIVATE with wParam non-zero when it is activated,
// lParam MAKELONG(activated child, deactivated child).
#pragma once

#include "win/user.h"

// lpCreateParams of the client's CreateWindow.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;  // the popup that lists the children (0: none)
  UINT idFirstChild;  // command of the first child in that list
};
using LPCLIENTCREATESTRUCT = CLIENTCREATESTRUCT*;

// lParam of WM_MDICREATE; the child's CREATESTRUCT lpCreateParams points at it.
struct MDICREATESTRUCT {
  LPCSTR szClass;
  LPCSTR szTitle;
  HINSTANCE hOwner;
  int16_t x;
  int16_t y;
  int16_t cx;
  int16_t cy;
  LONG style;
  LPARAM lParam;  // the program's own value
};
using LPMDICREATESTRUCT = MDICREATESTRUCT*;

// The frame's default procedure; client may be 0 while the frame has none.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes the active child, Ctrl+F6 / Ctrl+Tab go to the next one (with
// Shift the previous one), Alt+minus opens its system menu. TRUE when msg was one of them.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg);
