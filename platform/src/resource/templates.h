// Checked, parsed forms of the binary resource templates (format.h): menus,
// accelerator tables, dialogs, cursor and icon images. Every parse checks each
// length against the bytes it was given and fails on damaged data; the menu,
// accelerator, dialog, cursor and icon objects are built from these forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::res {

struct MenuItemTemplate {
  uint16_t flags = 0;  // MF_ values of the period, without MF_END
  uint16_t id = 0;     // 0 for a popup or separator
  std::string text;    // "&" mnemonics and "\t" before the shortcut label kept as written
  std::vector<MenuItemTemplate> items;  // a popup's items
  bool IsPopup() const;
  bool IsSeparator() const;
};

struct MenuTemplate {
  std::vector<MenuItemTemplate> items;  // the bar (or the popup) in order
};

struct AccelEntry {
  uint8_t flags = 0;  // FVIRTKEY 0x01, FNOINVERT 0x02, FSHIFT 0x04, FCONTROL 0x08, FALT 0x10
  uint16_t key = 0;   // virtual key, or the character for a character entry
  uint16_t command = 0;
};

struct DialogItemTemplate {
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint16_t id = 0;
  uint32_t style = 0;
  std::string className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" or a registered class
  std::string text;
  std::vector<uint8_t> extra;  // creation data
};

struct DialogTemplate {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string menuName;   // empty when menuId is used or there is no menu
  uint16_t menuId = 0;
  std::string className;  // empty: the dialog class
  std::string caption;
  uint16_t pointSize = 0;  // with DS_SETFONT
  std::string faceName;
  std::vector<DialogItemTemplate> items;  // creation and tab order
};

// A cursor or icon image, top row first.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;  // 0 for icons
  int hotY = 0;
  std::vector<uint32_t> colors;  // 0x00RRGGBB per pixel: the XOR image
  std::vector<uint8_t> mask;     // 1 where the screen shows through (AND mask)
};

bool ParseMenuTemplate(const uint8_t* data, size_t size, MenuTemplate& out);
bool ParseAccelTable(const uint8_t* data, size_t size, std::vector<AccelEntry>& out);
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out);
// An RT_CURSOR image (hot spot first) or an RT_ICON image.
bool ParseCursorImage(const uint8_t* data, size_t size, bool cursor, CursorImage& out);

// Looked up in a module's resources and parsed; false when missing or damaged.
bool LoadMenuTemplate(HMODULE module, LPCSTR name, MenuTemplate& out);
bool LoadAccelTable(HMODULE module, LPCSTR name, std::vector<AccelEntry>& out);
bool LoadDialogTemplate(HMODULE module, LPCSTR name, DialogTemplate& out);
// Through the cursor or icon group: the group's first image.
bool LoadCursorImage(HMODULE module, LPCSTR name, bool cursor, CursorImage& out);

}  // namespace plat::res
