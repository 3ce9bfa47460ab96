// Menus inside the layer: the menu objects, their layout and painting, the
// menu loop, and the entry points the window manager's default procedure uses.
#pragma once

#include <string>
#include <vector>

#include "core/handles.h"
#include "win/menu.h"
#include "win/user.h"

namespace plat::menu {

struct Item {
  UINT flags = 0;      // MF_ state and kind bits (MF_HILITE while highlighted)
  UINT id = 0;         // command; 0 for separators and popups
  HMENU popup = 0;     // with MF_POPUP
  std::string text;    // MF_STRING: "&" mnemonics, "\t" before the shortcut label
  HBITMAP bitmap = 0;  // MF_BITMAP
  DWORD data = 0;      // MF_OWNERDRAW: the program's item data
  RECT rc{};           // last layout: bar coordinates or the popup's client coordinates
};

struct Menu : HandleObject {
  bool popup = false;
  std::vector<Item> items;
  // The last bar layout: kept while the items and the width stay the same
  // (hit tests ask for the bar's height on every mouse move).
  int barWidth = -1;
  int barRows = 1;
};

Menu* M(HMENU h);  // a live menu or nullptr

// The menu and position holding an item (by command: searched through popups
// depth first, as the period did).
struct Found {
  HMENU handle = 0;
  Menu* menu = nullptr;
  size_t index = 0;
};
bool FindItem(HMENU menu, UINT item, UINT flags, Found& out);
// The popup menu whose items hold command id, and its position in its parent
// (-1 when the command sits on the bar itself).
bool FindCommand(HMENU bar, UINT id, HMENU* holder, int* position);

// ---- Layout and painting (draw.cpp) ----
int ItemHeight();
// The bar's height for a window of this style and width (0: no bar).
int BarHeightFor(HWND hwnd, int windowWidth);
// Lays the bar's items out in a bar of the given width; answers the row count.
int LayoutBar(HWND owner, HMENU h, Menu& m, int width);
// Lays a popup's items out; answers its client size.
SIZE LayoutPopup(HWND owner, HMENU h, Menu& m);
// Paints the menu bar of a top-level window into its non-client area.
void PaintMenuBar(HWND hwnd);
void PaintPopup(HDC dc, HWND wnd, HWND owner, HMENU h, Menu& m);
void PaintItem(HDC dc, HWND owner, HMENU h, Menu& m, size_t i, bool onBar, UINT action);
// The mnemonic character of an item's text (upper case), or 0.
char Mnemonic(const std::string& text);

// ---- System menu (menu.cpp) ----
// The window's own copy, made on first use.
HMENU SystemMenuOf(HWND hwnd);
// Grays the standard items by the window's state before the menu opens.
void PrepareSystemMenu(HWND hwnd, HMENU sys);
// The window whose system menu copy this is (0: none). A maximized MDI child's
// copy sits on its frame's menu bar and acts for the child.
HWND SystemMenuWindow(HMENU sys);

// ---- The menu loop (loop.cpp) ----
// Keyboard entry: key 0 selects the bar's first item, ' ' opens the system
// menu, another character selects the bar item with that mnemonic.
void KeyboardMenu(HWND owner, char key);
// Mouse entry with the button down at screen point pt on the bar (HTMENU) or the system box (HTSYSMENU).
void MouseMenu(HWND owner, int hit, POINT pt);
// The default procedure's side of menus: class menus at creation, the menu bar
// in the non-client paint, the loop on WM_SYSCOMMAND, menus destroyed with the window.
bool DefaultHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool InMenuLoop();

}  // namespace plat::menu
