// Menu objects: creation from code or templates, item editing and queries,
// the menus of windows and their system menus.
#include <algorithm>
#include <cstring>
#include <map>

#include "core/core.h"
#include "menu/menu_internal.h"
#include "resource/templates.h"
#include "user/nonclient.h"
#include "user/user_internal.h"
#include "win/windows.h"

namespace plat::menu {

namespace {

// State for every menu in the program. A systemMenus entry can name a menu that has since been
// destroyed, so a handle found there is checked again with M() before it is handed out.
struct MenuState {
  // Menu handles are kept apart from window handles so one is never taken for the other.
  HandleTable menus{0x3001, 0x5FFF};
  std::map<HWND, HMENU> systemMenus;  // windows' own copies
};

MenuState& S() {
  static MenuState s;
  return s;
}

// The item bits a caller may set directly. Lookup bits such as MF_BYPOSITION arrive in the same
// flags argument and must not be stored with the item.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_MENUBREAK | MF_MENUBARBREAK |
                            MF_HELP | MF_USECHECKBITMAPS;

HMENU NewMenu(bool popup) {
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  // The table takes over the object, so the menu lives until its handle is removed. A zero result
  // means creation failed, and callers have to pass that on.
  HMENU h = S().menus.Add(HandleKind::Menu, std::move(m));
  if (!h)
    LogEvent("menu", "no menu handle is left");
  return h;
}

// Builds an item from the flags and the new-item arguments of AppendMenu and friends.
bool MakeItem(UINT flags, UINT id, LPCSTR newItem, Item& out) {
  out = Item{};
  out.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW);
  if (flags & MF_POPUP) {
    // With MF_POPUP the id argument carries a menu handle instead of a command number. A handle
    // that names no live menu fails the whole call.
    if (!M(static_cast<HMENU>(id)))
      return false;
    out.popup = static_cast<HMENU>(id);
  } else if (!(flags & MF_SEPARATOR)) {
    out.id = id & 0xFFFF;
  }
  if (flags & MF_SEPARATOR) {
    out.flags &= ~(MF_POPUP | MF_BITMAP | MF_OWNERDRAW);
    out.flags |= MF_SEPARATOR;
    return true;
  }
  if (flags & MF_BITMAP) {
    // For a bitmap item the pointer argument is really a handle, held in its low 16 bits, and must
    // not be read as text.
    out.bitmap = static_cast<HBITMAP>(reinterpret_cast<uintptr_t>(newItem) & 0xFFFF);
  } else if (flags & MF_OWNERDRAW) {
    out.data = static_cast<DWORD>(reinterpret_cast<uintptr_t>(newItem));
  } else if (newItem && !IS_INTRESOURCE(newItem)) {
    // A null pointer or a bare number in the pointer argument leaves the text empty, because
    // neither can be read as a string.
    out.text = newItem;
  }
  return true;
}

// Destroys a menu and every popup below it, down to the depth limit. A dead handle is passed over
// quietly. Neither the parent's item nor the systemMenus entry is touched, so callers unlink those
// themselves.
void DestroyTree(HMENU h, int depth) {
  Menu* m = M(h);
  if (!m || depth > 32)
    return;
  // The popup handles are copied out before the removal, because m must not be used once its
  // handle has left the table.
  std::vector<HMENU> subs;
  for (const Item& it : m->items)
    if (it.popup)
      subs.push_back(it.popup);
  S().menus.Remove(h);
  for (HMENU sub : subs)
    DestroyTree(sub, depth + 1);
}

// A popup being inserted must not contain the menu it goes into (a cycle would
// make every walk endless).
bool Contains(HMENU outer, HMENU inner, int depth = 0) {
  // Equality counts as containing, which also refuses a menu put into itself. If A holds B, then
  // inserting A into B asks Contains(A, B), finds B among A's popups and is refused.
  if (outer == inner)
    return true;
  Menu* m = M(outer);
  if (!m || depth > 32)
    return false;
  for (const Item& it : m->items)
    if (it.popup && Contains(it.popup, inner, depth + 1))
      return true;
  return false;
}

// Searches depth first in item order, so a popup's contents are tried before the items that follow
// it, and the first match wins. Only the low 16 bits of the wanted id count, matching what
// MakeItem stores. Popups and separators never match by id.
bool FindIn(HMENU h, UINT item, Found& out, int depth) {
  Menu* m = M(h);
  if (!m || depth > 32)
    return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!it.popup && !(it.flags & MF_SEPARATOR) && it.id == (item & 0xFFFF)) {
      out = Found{h, m, i};
      return true;
    }
    if (it.popup && FindIn(it.popup, item, out, depth + 1))
      return true;
  }
  return false;
}

HMENU FromTemplate(const std::vector<res::MenuItemTemplate>& items, bool popup, int depth) {
  // Nesting beyond the limit fails the whole load, since a zero from any level makes each level
  // above it give up too.
  if (depth > 32)
    return 0;
  HMENU h = NewMenu(popup);
  if (!h)
    return 0;
  for (const res::MenuItemTemplate& t : items) {
    Item it;
    it.flags = t.flags & (kStateBits | MF_POPUP | MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW);
    if (t.IsPopup()) {
      it.popup = FromTemplate(t.items, true, depth + 1);
      if (!it.popup) {
        // The failed popup has already cleaned up after itself. Destroying h takes the popups
        // attached by earlier items with it, so no half-built menu keeps its handles.
        DestroyTree(h, 0);
        return 0;
      }
    } else if (t.IsSeparator()) {
      it.flags = MF_SEPARATOR | (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK));
    } else {
      it.id = t.id;
    }
    if (!(it.flags & MF_SEPARATOR))
      it.text = t.text;
    // Template items carry only text here, so the bitmap and owner-draw bits would promise data
    // that is not there. Highlighting is a passing state and does not start set.
    it.flags &= ~(MF_BITMAP | MF_OWNERDRAW | MF_HILITE);
    M(h)->items.push_back(std::move(it));
  }
  return h;
}

// Items were added, changed or removed: the bar is laid out again when next
// asked (it is redrawn by DrawMenuBar, as in the period).
void Changed(HMENU h) {
  // A negative width marks the bar's layout as out of date. Code that changes the item list has to
  // call this afterwards.
  if (Menu* m = M(h))
    m->barWidth = -1;
}

// One row of a built-in system menu. A null text marks a separator.
struct SysItem {
  UINT id;
  const char* text;
};

}  // namespace

// Turns a handle into its menu, or null for zero or a handle with no menu behind it. The pointer
// is borrowed and ends with the handle, so it must not be kept across a destroy.
Menu* M(HMENU h) { return h ? S().menus.Get<Menu>(h, HandleKind::Menu) : nullptr; }

// By position only the menu's own items are considered; by command the search goes down into its
// popups. The item may therefore sit in another menu than the one passed, and callers must work on
// out.handle and out.menu.
bool FindItem(HMENU h, UINT item, UINT flags, Found& out) {
  Menu* m = M(h);
  if (!m)
    return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size())
      return false;
    out = Found{h, m, item};
    return true;
  }
  return FindIn(h, item, out, 0);
}

// Finds which menu holds a command and where that menu hangs. If the bar's second item opens a
// popup containing command 300, the holder is that popup and the position is 1. For deeper popups
// the position counts within the direct parent, not the bar. Both outputs stay untouched when the
// command is not found.
bool FindCommand(HMENU bar, UINT id, HMENU* holder, int* position) {
  Found f;
  if (!FindIn(bar, id, f, 0))
    return false;
  *holder = f.handle;
  *position = -1;
  // A command directly on the bar has no holding popup, so the position stays -1.
  if (f.handle == bar)
    return true;
  // The position of the holding popup inside its parent.
  std::vector<HMENU> stack{bar};
  // Goes through the menus level by level, the list growing as popups are met. The cap bounds the
  // walk.
  for (size_t k = 0; k < stack.size() && k < 4096; ++k) {
    Menu* m = M(stack[k]);
    if (!m)
      continue;
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (m->items[i].popup == f.handle) {
        *position = static_cast<int>(i);
        return true;
      }
      if (m->items[i].popup)
        stack.push_back(m->items[i].popup);
    }
  }
  return true;
}

// Returns the window's own system menu, building it on first request. A remembered handle is used
// only while its menu is alive, so one the program destroyed is replaced by a new one.
HMENU SystemMenuOf(HWND hwnd) {
  if (!IsWindow(hwnd))
    return 0;
  auto it = S().systemMenus.find(hwnd);
  if (it != S().systemMenus.end() && M(it->second))
    return it->second;
  DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  HMENU sys = NewMenu(true);
  if (!sys)
    return 0;
  static const SysItem kFull[] = {{SC_RESTORE, "&Restore"},   {SC_MOVE, "&Move"},
                                  {SC_SIZE, "&Size"},         {SC_MINIMIZE, "Mi&nimize"},
                                  {SC_MAXIMIZE, "Ma&ximize"}, {0, nullptr},
                                  {SC_CLOSE, "&Close\tAlt+F4"}, {0, nullptr},
                                  {SC_TASKLIST, "S&witch To...\tCtrl+Esc"}};
  // A child window inside the frame closes by itself, not with the program's
  // Alt+F4, and is no task to switch to.
  static const SysItem kChild[] = {{SC_RESTORE, "&Restore"},   {SC_MOVE, "&Move"},
                                   {SC_SIZE, "&Size"},         {SC_MINIMIZE, "Mi&nimize"},
                                   {SC_MAXIMIZE, "Ma&ximize"}, {0, nullptr},
                                   {SC_CLOSE, "&Close"}};
  static const SysItem kDialog[] = {{SC_MOVE, "&Move"}, {SC_CLOSE, "&Close\tAlt+F4"}};
  // Any one of the sizing border, minimize box or maximize box earns the long menu. A window with
  // none of them gets just Move and Close.
  bool full = (style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
  if (full && (style & WS_CHILD)) {
    for (const SysItem& s : kChild)
      AppendMenu(sys, s.text ? MF_STRING : MF_SEPARATOR, s.id, s.text);
  } else if (full) {
    for (const SysItem& s : kFull)
      AppendMenu(sys, s.text ? MF_STRING : MF_SEPARATOR, s.id, s.text);
  } else {
    for (const SysItem& s : kDialog)
      AppendMenu(sys, MF_STRING, s.id, s.text);
  }
  // Assignment replaces a leftover entry whose menu is dead; a plain insert would keep the old
  // handle.
  S().systemMenus[hwnd] = sys;
  return sys;
}

// Brings the five size and move commands in line with the window's present state. For a maximized
// window with both boxes, Restore and Minimize are enabled while Move, Size and Maximize are
// grayed. Any graying the program gave these five is overwritten; other items are left alone.
void PrepareSystemMenu(HWND hwnd, HMENU sys) {
  DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  bool iconic = IsIconic(hwnd), zoomed = IsZoomed(hwnd);
  // A command missing from the menu, such as Size in the short dialog form, just makes
  // EnableMenuItem return -1, so no check is needed here.
  auto set = [&](UINT id, bool on) { EnableMenuItem(sys, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  set(SC_RESTORE, iconic || zoomed);
  set(SC_MOVE, !zoomed);
  set(SC_SIZE, (style & WS_THICKFRAME) && !iconic && !zoomed);
  set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
  set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
}

// The reverse lookup, from system menu to window. An entry can outlive its window, hence the
// IsWindow test.
HWND SystemMenuWindow(HMENU sys) {
  if (!sys)
    return 0;
  for (const auto& [hwnd, menu] : S().systemMenus)
    if (menu == sys && IsWindow(hwnd))
      return hwnd;
  return 0;
}

// A new window under a reused handle starts without the system menu copy of
// an earlier window that went without telling the default procedure.
void WindowBorn(HWND hwnd) {
  auto it = S().systemMenus.find(hwnd);
  if (it != S().systemMenus.end()) {
    DestroyTree(it->second, 0);
    S().systemMenus.erase(it);
  }
}

// Called when a window goes: its bar and its system menu copy go with it.
void WindowGone(HWND hwnd) {
  HMENU bar = user::WindowMenu(hwnd);
  // The program may have destroyed the bar already while the window still names it.
  if (bar && M(bar))
    DestroyTree(bar, 0);
  auto it = S().systemMenus.find(hwnd);
  if (it != S().systemMenus.end()) {
    DestroyTree(it->second, 0);
    S().systemMenus.erase(it);
  }
}

}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  res::MenuTemplate t;
  if (!res::LoadMenuTemplate(instance, name, t))
    return 0;
  // The outermost level is made as a bar; only the levels below it are marked as popups.
  return FromTemplate(t.items, false, 0);
}

HMENU LoadMenuIndirect(const void* menuTemplate) {
  if (!menuTemplate)
    return 0;
  // The template carries no length. Inside a global block (a loaded resource, a
  // block the program filled) it is read no further than the block's end;
  // elsewhere no further than the largest block the period could hold.
  const auto* bytes = static_cast<const uint8_t*>(menuTemplate);
  size_t size = 0xFFFF;
  if (HGLOBAL block = GlobalHandle(menuTemplate)) {
    const auto* base = static_cast<const uint8_t*>(GlobalLock(block));
    if (base) {
      size_t total = GlobalSize(block);
      // What remains from the pointer to the block's end: a pointer 50 bytes into a 200-byte block
      // leaves 150. A pointer outside the block leaves 0, giving the parser nothing to read.
      size = bytes >= base && bytes < base + total ? static_cast<size_t>(base + total - bytes) : 0;
      GlobalUnlock(block);
    }
  }
  res::MenuTemplate t;
  if (!res::ParseMenuTemplate(bytes, size, t))
    return 0;
  return FromTemplate(t.items, false, 0);
}

BOOL DestroyMenu(HMENU menu) {
  if (!M(menu))
    return FALSE;
  // If this is a window's system menu, its entry goes first, and the next request builds a fresh
  // one. One match is enough, because each entry is given a newly created menu of its own.
  for (auto it = S().systemMenus.begin(); it != S().systemMenus.end(); ++it)
    if (it->second == menu) {
      S().systemMenus.erase(it);
      break;
    }
  DestroyTree(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return M(menu) != nullptr; }

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR newItem) {
  Menu* m = M(menu);
  if (!m)
    return FALSE;
  Item it;
  if (!MakeItem(flags, idNewItem, newItem, it))
    return FALSE;
  // All refusals come before the item list is touched, so a failed call leaves the menu as it was.
  if (it.popup && Contains(it.popup, menu))
    return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position of -1, or one whose low word is 0xFFFF, means the end. Others are clamped: in a
    // menu of three items, 1 inserts before the second and 7 appends.
    if (position != static_cast<UINT>(-1) && (position & 0xFFFF) != 0xFFFF)
      at = std::min<size_t>(position, m->items.size());
  } else {
    Found f;
    // By command the new item goes in front of the one found, in whichever popup holds it, and
    // that popup is the one marked as changed. An unknown command inserts nothing.
    if (!FindItem(menu, position, MF_BYCOMMAND, f))
      return FALSE;
    f.menu->items.insert(f.menu->items.begin() + static_cast<long>(f.index), std::move(it));
    Changed(f.handle);
    return TRUE;
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), std::move(it));
  Changed(menu);
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT idNewItem, LPCSTR newItem) {
  // By-position mode is forced, because otherwise -1 would be looked up as a command id.
  return InsertMenu(menu, static_cast<UINT>(-1), (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, idNewItem, newItem);
}

// The same flags choose how the item is found and describe its replacement. The item is replaced
// whole, so a check mark or graying is lost unless the flags set it again.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idNewItem, LPCSTR newItem) {
  Found f;
  if (!FindItem(menu, position, flags, f))
    return FALSE;
  Item it;
  if (!MakeItem(flags, idNewItem, newItem, it))
    return FALSE;
  if (it.popup && Contains(it.popup, f.handle))
    return FALSE;
  // Read before the assignment overwrites it. Passing the same popup again, for instance to rename
  // its item, must not destroy that popup.
  HMENU old = f.menu->items[f.index].popup;
  f.menu->items[f.index] = std::move(it);
  // A popup replaced by something else is destroyed with the item it was.
  if (old && old != f.menu->items[f.index].popup)
    DestroyTree(old, 0);
  Changed(f.handle);
  return TRUE;
}

namespace {
// Shared by DeleteMenu and RemoveMenu. Without destroy, the popup stays alive under its handle, so
// the caller can insert it elsewhere or must destroy it.
BOOL Take(HMENU menu, UINT position, UINT flags, bool destroy) {
  Found f;
  if (!FindItem(menu, position, flags, f))
    return FALSE;
  HMENU popup = f.menu->items[f.index].popup;
  f.menu->items.erase(f.menu->items.begin() + static_cast<long>(f.index));
  if (destroy && popup)
    DestroyTree(popup, 0);
  Changed(f.handle);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, false); }

// Returns the earlier gray and disabled bits, or -1 if there is no such item. MF_ENABLED is zero,
// so enabling means clearing both bits. The item list and its layout are unaffected.
int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Found f;
  if (!FindItem(menu, item, flags, f))
    return -1;
  UINT& st = f.menu->items[f.index].flags;
  int prev = static_cast<int>(st & (MF_GRAYED | MF_DISABLED));
  st = (st & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return prev;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Found f;
  if (!FindItem(menu, item, flags, f))
    return -1;
  UINT& st = f.menu->items[f.index].flags;
  int prev = static_cast<int>(st & MF_CHECKED);
  st = (st & ~MF_CHECKED) | (flags & MF_CHECKED);
  return prev;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Found f;
  if (!FindItem(menu, item, flags, f))
    return static_cast<UINT>(-1);
  const Item& it = f.menu->items[f.index];
  if (it.popup) {
    Menu* sub = M(it.popup);
    UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    // A popup reports its item count in the high byte, so only the low byte of its flags fits
    // beside it. Three items with no other flags than MF_POPUP give 0x0310. The count stops at
    // 255, and is 0 when the popup's menu no longer exists.
    return (count << 8) | (it.flags & 0xFF) | MF_POPUP;
  }
  return it.flags & 0xFFFF;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
  Found f;
  if (!FindItem(menu, item, flags, f))
    return 0;
  const Item& it = f.menu->items[f.index];
  if (it.flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))
    return 0;
  // Without a usable buffer the caller learns the full length, not counting the terminator.
  if (!buffer || maxCount <= 0)
    return static_cast<int>(it.text.size());
  // One place is kept for the terminator: with maxCount 4, "&Open" is cut to "&Op" and 3 is
  // returned.
  size_t n = std::min(it.text.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(buffer, it.text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = M(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return 0;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = M(menu);
  // An empty menu gives 0, so -1 is left to mean a bad handle.
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = M(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(position)];
  // A popup item has no command id, and answers with the same -1 as a bad position.
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

DWORD GetMenuCheckMarkDimensions() { return MAKELONG(12, 12); }

HMENU GetMenu(HWND hwnd) { return user::WindowMenu(hwnd); }

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // Child windows carry no menu bar. A zero menu is accepted further down and means the window is
  // to have none.
  if (!IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
    return FALSE;
  if (menu && !M(menu))
    return FALSE;
  return user::SetWindowMenu(hwnd, menu) ? TRUE : FALSE;
}

void DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
    return;
  HMENU bar = user::WindowMenu(hwnd);
  // The bar may have changed rows: the frame is computed again and repainted.
  user::SetWindowMenu(hwnd, bar);
  // A wParam of 1 asks for the whole frame to be painted. A hidden window only has its frame
  // computed again.
  if (IsWindowVisible(hwnd))
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags) {
  Found f;
  if (!IsWindow(hwnd) || !FindItem(menu, item, flags, f))
    return FALSE;
  UINT& st = f.menu->items[f.index].flags;
  UINT want = flags & MF_HILITE;
  // An item already in the wanted state counts as success and saves a repaint, which avoids
  // flicker.
  if ((st & MF_HILITE) == want)
    return TRUE;
  st = (st & ~MF_HILITE) | want;
  // Only an item sitting directly on the window's bar is painted here; one inside a popup just has
  // its bit changed.
  if (f.handle == user::WindowMenu(hwnd) && IsWindowVisible(hwnd))
    PaintMenuBar(hwnd);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd))
    return 0;
  // Reverting discards the window's copy along with the program's edits and returns 0. The
  // standard menu is built again when it is next asked for.
  if (revert) {
    auto it = S().systemMenus.find(hwnd);
    if (it != S().systemMenus.end()) {
      DestroyTree(it->second, 0);
      S().systemMenus.erase(it);
    }
    return 0;
  }
  if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_SYSMENU))
    return 0;
  return SystemMenuOf(hwnd);
}
