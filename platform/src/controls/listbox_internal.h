// What the COMBOBOX needs of the LISTBOX beyond its public messages.
#pragma once

#include "win/types.h"
#include "win/user.h"

namespace plat::controls {

// wParam 1: the list is a combo box's drop-down: the mouse selects whatever it
// moves over while captured, and a release (or a click outside) ends the drop
// with LBX_ENDDROP to the list's owner (wParam 1 when an item was chosen).
inline constexpr UINT LBX_DROPMODE = WM_USER + 0x7F00;
inline constexpr UINT LBX_ENDDROP = WM_USER + 0x7F01;
// lParam the window that gets the list's notifications and owner-draw
// messages; wParam 1: the list belongs to a combo box, which keeps the focus.
inline constexpr UINT LBX_SETOWNER = WM_USER + 0x7F03;
// Selects an item as the user would (wParam the index), with LBN_SELCHANGE.
inline constexpr UINT LBX_USERSELECT = WM_USER + 0x7F02;

// The next LISTBOX created belongs to this combo box (as LBX_SETOWNER with
// wParam 1, but in time for the measuring at creation).
void SetNextListOwner(HWND combo);

LRESULT ListBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace plat::controls
