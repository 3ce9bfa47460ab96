// The command dispatcher of a presentation window and the graying, checking and
// renaming of the frame menu's items each time one of its popups opens.
#pragma once

#include <cstdint>

#include "app/cmd_seams.h"
#include "win/windows.h"

inline constexpr int MENUGRAY_KIND_ENABLE = 2;  // state 0 enables, 1 grays
inline constexpr int MENUGRAY_KIND_CHECK = 8;   // state 1 checks, 0 unchecks
inline constexpr int MENUGRAY_TOGGLE = -1;


// Runs one command of a presentation window; the result of the link commands
// 202 and 204-206, else 0.
LRESULT CmdDispatch(HWND window, UINT command, WPARAM w1, LPARAM w2);
// The presentation window's WM_INITMENUPOPUP handler.
void MenuGrayInitPopup(PresInst* pres, HMENU popup);
int MenuGraySetItem(PresInst* pres, UINT id, int kind, int state);
int MenuGrayFindPopup(HMENU menu, UINT group, HMENU* parent, int* position);
void MenuGrayNoPresentation(HWND frame);
// The popup's group id: its first plain command item (60-5999) rounded down to 20.
UINT MenuFirstCommandId(HMENU popup);
// The census of the current page's selection (the seam counts it).
const MenuGrayCensus& MenuGrayLastCensus();
