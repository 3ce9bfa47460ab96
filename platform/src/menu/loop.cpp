// The menu loop: a modal loop over the program's queue that drives the menu bar
// and its popups by keyboard and mouse, tells the owner what is highlighted and
// posts the chosen command after the menu has closed. Also the popup window
// class, TrackPopupMenu and the default procedure's side of menus.
#include <algorithm>
#include <cctype>
#include <map>

#include "controls/controls.h"
#include "menu/menu_internal.h"
#include "user/nonclient.h"
#include "user/user_internal.h"
#include "win/windows.h"

namespace plat::menu {

void WindowGone(HWND hwnd);  // menu.cpp
void WindowBorn(HWND hwnd);

namespace {

constexpr const char* kPopupClass = "#32768";

struct Level {
  HMENU menu = 0;
  HWND wnd = 0;
  int sel = -1;
  bool sys = false;  // the system menu
};

struct Loop {
  HWND owner = 0;
  bool bar = false;      // level "bar" exists (else popups[0] is a tracked popup)
  bool sysSlot = false;  // bar slot 0 is the system box
  HMENU barMenu = 0;
  int barSel = -1;
  bool dropped = false;  // the popup of the bar selection is open
  bool sysInverted = false;
  std::vector<Level> popups;
  bool done = false;
  bool chose = false;
  bool choseSys = false;
  UINT command = 0;
  HMENU commandMenu = 0;  // the menu holding the chosen item
  bool byMouse = false;
  POINT mousePt{};
  bool mouseDown = false;
  bool rightButton = false;  // TPM_RIGHTBUTTON: the right button tracks too
  int closeKey = 0;          // Alt or F10 pressed: the menu closes on its release
  HWND capture = 0;
  // Opened by a click on the system-menu box: a second press there within the
  // double-click time closes the menu and then the window.
  bool sysBoxClick = false;
  DWORD sysBoxTime = 0;
  bool closeWindow = false;
  bool closeProgram = false;  // Alt+F4 in the menu: its top-level window closes after it
};

struct LoopState {
  Loop* current = nullptr;
  std::map<HWND, HMENU> popupWindows;
  user::DefaultHook previous = nullptr;
  HWND reenterWnd = 0;
  UINT reenterMsg = 0;
};

LoopState& L() {
  static LoopState s;
  return s;
}

// ---- The popup window class ----

LRESULT PopupProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;  // the paint fills every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      auto it = L().popupWindows.find(h);
      if (it != L().popupWindows.end())
        if (Menu* m = M(it->second))
          PaintPopup(dc, h, GetWindow(h, GW_OWNER), it->second, *m);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      L().popupWindows.erase(h);
      break;
    default:
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

controls::SystemClass g_popupClass({kPopupClass, PopupProc, CS_SAVEBITS, 0, 0});

// ---- Geometry ----

bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Offset(RECT r, int dx, int dy) {
  return RECT{static_cast<int16_t>(r.left + dx), static_cast<int16_t>(r.top + dy), static_cast<int16_t>(r.right + dx),
              static_cast<int16_t>(r.bottom + dy)};
}

RECT WindowRectOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// Bar rectangle of an item (slot) in screen coordinates.
RECT SlotRect(const Loop& lp, int slot) {
  RECT win = WindowRectOf(lp.owner);
  user::NcLayout nl = user::LayoutOf(lp.owner);
  if (lp.sysSlot && slot == 0) {
    if (IsIconic(lp.owner))
      return win;
    return Offset(nl.sysBox, win.left, win.top);
  }
  Menu* m = M(lp.barMenu);
  size_t i = static_cast<size_t>(slot - (lp.sysSlot ? 1 : 0));
  if (!m || i >= m->items.size())
    return RECT{};
  return Offset(m->items[i].rc, win.left + nl.menuBar.left, win.top + nl.menuBar.top);
}

int SlotCount(const Loop& lp) {
  Menu* m = M(lp.barMenu);
  return (lp.sysSlot ? 1 : 0) + (m ? static_cast<int>(m->items.size()) : 0);
}

Item* SlotItem(const Loop& lp, int slot) {
  if (lp.sysSlot && slot == 0)
    return nullptr;
  Menu* m = M(lp.barMenu);
  size_t i = static_cast<size_t>(slot - (lp.sysSlot ? 1 : 0));
  return m && slot >= 0 && i < m->items.size() ? &m->items[i] : nullptr;
}

// The bar slot holding another window's system menu (a maximized MDI child's,
// put first on its frame's bar), or -1.
int ForeignSystemSlot(const Loop& lp) {
  int first = lp.sysSlot ? 1 : 0;
  if (Item* it = SlotItem(lp, first); it && it->popup && SystemMenuWindow(it->popup) &&
                                      SystemMenuWindow(it->popup) != lp.owner)
    return first;
  return -1;
}

bool Selectable(const Item& it) { return !(it.flags & MF_SEPARATOR); }
bool Enabled(const Item& it) { return !(it.flags & (MF_GRAYED | MF_DISABLED)); }

// ---- Notifications ----

void MenuSelect(const Loop& lp, HMENU menu, const Item* it, bool sys) {
  if (!IsWindow(lp.owner))
    return;
  UINT flags = MF_HILITE | (sys ? MF_SYSMENU : 0) | (lp.byMouse ? MF_MOUSESELECT : 0);
  WPARAM wp = 0;
  if (it) {
    flags |= it->flags & 0xFFFF & ~MF_HILITE;
    if (it->popup) {
      wp = it->popup;
      flags |= MF_POPUP;
    } else {
      wp = it->id;
    }
  }
  SendMessage(lp.owner, WM_MENUSELECT, wp, MAKELONG(static_cast<WORD>(flags), menu));
}

// ---- Drawing state changes ----

void InvertSysBox(Loop& lp) {
  if (IsIconic(lp.owner))
    return;
  user::NcLayout nl = user::LayoutOf(lp.owner);
  if (nl.sysBox.right <= nl.sysBox.left)
    return;
  HDC dc = GetWindowDC(lp.owner);
  InvertRect(dc, &nl.sysBox);
  ReleaseDC(lp.owner, dc);
  lp.sysInverted = !lp.sysInverted;
}

void RepaintPopupItem(const Level& lv, int i) {
  Menu* m = M(lv.menu);
  if (!m || i < 0 || static_cast<size_t>(i) >= m->items.size() || !IsWindow(lv.wnd))
    return;
  HDC dc = GetDC(lv.wnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  PaintItem(dc, GetWindow(lv.wnd, GW_OWNER), lv.menu, *m, static_cast<size_t>(i), false, ODA_SELECT);
  SelectObject(dc, old);
  ReleaseDC(lv.wnd, dc);
}

void ClearHilite(HMENU h) {
  if (Menu* m = M(h))
    for (Item& it : m->items)
      it.flags &= ~MF_HILITE;
}

// ---- Popups ----

void ClosePopupsAbove(Loop& lp, size_t keep) {
  while (lp.popups.size() > keep) {
    Level lv = lp.popups.back();
    lp.popups.pop_back();
    ClearHilite(lv.menu);
    if (IsWindow(lv.wnd))
      DestroyWindow(lv.wnd);
  }
  if (lp.bar && lp.popups.empty())
    lp.dropped = false;
}

// Opens sub (position index in its parent) with its top-left corner near
// (x, y); alt is where it goes when it does not fit to the right (cascades
// flip to the left of their parent).
// altX, altY (-1: none): where the popup ends when it does not fit right of x or
// below y (a cascade left of its parent, a menu above its icon).
bool OpenPopup(Loop& lp, HMENU sub, int index, bool sys, int x, int y, int altX, int altY = -1) {
  if (sys)
    PrepareSystemMenu(lp.owner, sub);
  else if (HWND other = SystemMenuWindow(sub))
    PrepareSystemMenu(other, sub);  // a maximized child's menu on the frame's bar: the child's state
  SendMessage(lp.owner, WM_INITMENUPOPUP, sub, MAKELONG(static_cast<WORD>(index), sys ? 1 : 0));
  Menu* m = M(sub);
  if (!m || !IsWindow(lp.owner))
    return false;
  ClearHilite(sub);
  SIZE sz = LayoutPopup(lp.owner, sub, *m);
  int bw = GetSystemMetrics(SM_CXBORDER), bh = GetSystemMetrics(SM_CYBORDER);
  int w = sz.cx + 2 * bw, h = sz.cy + 2 * bh;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Kept on the screen; a popup wider than the screen is cut at its right edge.
  if (x + w > sw)
    x = altX >= 0 && altX - w >= 0 ? altX - w : sw - w;
  if (y + h > sh)
    y = altY >= 0 && altY - h >= 0 ? altY - h : sh - h;
  x = std::max(x, 0);
  y = std::max(y, 0);
  HWND wnd = CreateWindowEx(0, kPopupClass, "", WS_POPUP | WS_BORDER, x, y, w, h, lp.owner, 0, 0, nullptr);
  if (!wnd)
    return false;
  L().popupWindows[wnd] = sub;
  SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(wnd);
  lp.popups.push_back(Level{sub, wnd, -1, sys});
  return true;
}

void SelectInPopup(Loop& lp, size_t level, int i) {
  if (level >= lp.popups.size())
    return;
  Level& lv = lp.popups[level];
  Menu* m = M(lv.menu);
  if (!m)
    return;
  if (i >= static_cast<int>(m->items.size()))
    i = -1;
  if (lv.sel == i)
    return;
  int old = lv.sel;
  if (old >= 0 && static_cast<size_t>(old) < m->items.size())
    m->items[static_cast<size_t>(old)].flags &= ~MF_HILITE;
  lv.sel = i;
  if (i >= 0)
    m->items[static_cast<size_t>(i)].flags |= MF_HILITE;
  RepaintPopupItem(lv, old);
  RepaintPopupItem(lv, i);
  if (i >= 0)
    MenuSelect(lp, lv.menu, &m->items[static_cast<size_t>(i)], lv.sys);
}

// Opens the submenu of the selected item of a level, to the right of it.
bool OpenSubOf(Loop& lp, size_t level) {
  Level lv = lp.popups[level];
  Menu* m = M(lv.menu);
  if (!m || lv.sel < 0 || static_cast<size_t>(lv.sel) >= m->items.size())
    return false;
  Item& it = m->items[static_cast<size_t>(lv.sel)];
  if (!it.popup || !Enabled(it))
    return false;
  RECT win = WindowRectOf(lv.wnd);
  int bw = GetSystemMetrics(SM_CXBORDER);
  return OpenPopup(lp, it.popup, lv.sel, lv.sys, win.left + bw + it.rc.right - 2, win.top + it.rc.top, win.left + 2);
}

int FirstSelectable(HMENU h) {
  Menu* m = M(h);
  if (!m)
    return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (Selectable(m->items[i]))
      return static_cast<int>(i);
  return -1;
}

// Next selectable item from `from` in steps of dir (wrapping), or -1.
int Step(HMENU h, int from, int dir) {
  Menu* m = M(h);
  if (!m || m->items.empty())
    return -1;
  int n = static_cast<int>(m->items.size());
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
    if (Selectable(m->items[static_cast<size_t>(i)]))
      return i;
  }
  return -1;
}

// ---- The bar ----

void SelectBar(Loop& lp, int slot) {
  if (slot == lp.barSel)
    return;
  if (lp.barSel >= 0) {
    if (lp.sysSlot && lp.barSel == 0) {
      if (lp.sysInverted)
        InvertSysBox(lp);
    } else if (Item* it = SlotItem(lp, lp.barSel)) {
      it->flags &= ~MF_HILITE;
    }
  }
  lp.barSel = slot;
  if (slot >= 0) {
    if (lp.sysSlot && slot == 0) {
      if (!lp.sysInverted)
        InvertSysBox(lp);
    } else if (Item* it = SlotItem(lp, slot)) {
      it->flags |= MF_HILITE;
    }
  }
  PaintMenuBar(lp.owner);
  if (slot < 0)
    return;
  if (lp.sysSlot && slot == 0) {
    HMENU sys = SystemMenuOf(lp.owner);
    SendMessage(lp.owner, WM_MENUSELECT, sys,
                MAKELONG(static_cast<WORD>(MF_POPUP | MF_SYSMENU | MF_HILITE | (lp.byMouse ? MF_MOUSESELECT : 0)), sys));
  } else {
    MenuSelect(lp, lp.barMenu, SlotItem(lp, slot), false);
  }
}

// Opens the popup of the bar selection; with first, its first item is selected.
void DropBar(Loop& lp, bool first) {
  ClosePopupsAbove(lp, 0);
  if (lp.barSel < 0)
    return;
  RECT r = SlotRect(lp, lp.barSel);
  bool ok = false;
  if (lp.sysSlot && lp.barSel == 0) {
    HMENU sys = SystemMenuOf(lp.owner);
    int y = IsIconic(lp.owner) ? r.bottom : r.bottom + GetSystemMetrics(SM_CYBORDER);
    ok = sys && OpenPopup(lp, sys, 0, true, r.left, y, -1, r.top);
  } else if (Item* it = SlotItem(lp, lp.barSel); it && it->popup && Enabled(*it)) {
    int pos = lp.barSel - (lp.sysSlot ? 1 : 0);
    ok = OpenPopup(lp, it->popup, pos, false, r.left, r.bottom + 1, -1);
  }
  lp.dropped = ok;
  if (ok && first)
    SelectInPopup(lp, 0, FirstSelectable(lp.popups[0].menu));
}

void Choose(Loop& lp, const Item& it, bool sys, HMENU holder) {
  lp.chose = true;
  lp.choseSys = sys || it.id >= 0xF000;
  lp.command = it.id;
  lp.commandMenu = holder;
  lp.done = true;
}

// Acts on an item picked by keyboard (Enter or mnemonic) at a level (-1: the bar).
void Activate(Loop& lp, int level) {
  if (level < 0) {
    if (lp.sysSlot && lp.barSel == 0) {
      DropBar(lp, true);
      return;
    }
    Item* it = SlotItem(lp, lp.barSel);
    if (!it)
      return;
    if (it->popup)
      DropBar(lp, true);
    else if (Enabled(*it) && Selectable(*it))
      Choose(lp, *it, false, lp.barMenu);
    return;
  }
  Level& lv = lp.popups[static_cast<size_t>(level)];
  Menu* m = M(lv.menu);
  if (!m || lv.sel < 0 || static_cast<size_t>(lv.sel) >= m->items.size())
    return;
  Item& it = m->items[static_cast<size_t>(lv.sel)];
  if (it.popup) {
    ClosePopupsAbove(lp, static_cast<size_t>(level) + 1);
    if (OpenSubOf(lp, static_cast<size_t>(level)))
      SelectInPopup(lp, lp.popups.size() - 1, FirstSelectable(lp.popups.back().menu));
  } else if (Enabled(it) && Selectable(it)) {
    Choose(lp, it, lv.sys, lv.menu);
  }
}

void MoveBar(Loop& lp, int dir) {
  int n = SlotCount(lp);
  if (n == 0)
    return;
  bool wasDropped = lp.dropped;
  int s = lp.barSel;
  for (int k = 0; k < n; ++k) {
    s = s < 0 ? 0 : (s + dir + n) % n;
    Item* it = SlotItem(lp, s);
    if (!it || Selectable(*it))
      break;
  }
  ClosePopupsAbove(lp, 0);
  SelectBar(lp, s);
  if (wasDropped)
    DropBar(lp, true);
}

// ---- Keyboard ----

void OnChar(Loop& lp, char c) {
  char want = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int level = lp.popups.empty() ? -1 : static_cast<int>(lp.popups.size()) - 1;
  HMENU menu = level < 0 ? lp.barMenu : lp.popups.back().menu;
  bool sys = level >= 0 && lp.popups.back().sys;
  // Alt+minus opens the maximized child's system menu where the frame's bar
  // holds one, Alt+space the window's own.
  if (int child = ForeignSystemSlot(lp); level < 0 && c == '-' && child >= 0) {
    SelectBar(lp, child);
    DropBar(lp, true);
    return;
  }
  if (level < 0 && lp.sysSlot && (c == ' ' || c == '-')) {
    SelectBar(lp, 0);
    DropBar(lp, true);
    return;
  }
  int found = -1;
  if (Menu* m = M(menu))
    for (size_t i = 0; i < m->items.size(); ++i)
      if (Selectable(m->items[i]) && !(m->items[i].flags & (MF_BITMAP | MF_OWNERDRAW)) &&
          Mnemonic(m->items[i].text) == want) {
        found = static_cast<int>(i);
        break;
      }
  if (found < 0 && menu) {
    // The owner may know the character (owner-drawn and bitmap items).
    UINT flags = (level >= 0 ? MF_POPUP : 0) | (sys ? MF_SYSMENU : 0);
    LRESULT r = SendMessage(lp.owner, WM_MENUCHAR, static_cast<BYTE>(c), MAKELONG(static_cast<WORD>(flags), menu));
    switch (HIWORD(static_cast<uintptr_t>(r))) {
      case MNC_CLOSE:
        lp.done = true;
        return;
      case MNC_EXECUTE:
        found = LOWORD(static_cast<uintptr_t>(r));
        if (Menu* m = M(menu); !m || static_cast<size_t>(found) >= m->items.size())
          found = -1;
        break;
      default:
        break;
    }
  }
  if (found < 0) {
    MessageBeep(0);
    return;
  }
  if (level < 0) {
    SelectBar(lp, found + (lp.sysSlot ? 1 : 0));
    Activate(lp, -1);
  } else {
    SelectInPopup(lp, static_cast<size_t>(level), found);
    Activate(lp, level);
  }
}

void Key(Loop& lp, int vk) {
  size_t base = lp.bar ? 0 : 1;  // a tracked popup's root stays open
  bool inPopup = !lp.popups.empty();
  switch (vk) {
    case VK_MENU:
    case VK_F10:
      lp.closeKey = vk;
      return;
    case VK_ESCAPE:
      // With F1 held down the program asks for help on the item: the whole menu
      // closes (it posts Escape for that), not just the open popup.
      if (GetKeyState(VK_F1) < 0) {
        lp.done = true;
        return;
      }
      if (lp.popups.size() > base) {
        ClosePopupsAbove(lp, lp.popups.size() - 1);
        if (lp.bar && lp.popups.empty())
          SelectBar(lp, lp.barSel >= 0 ? lp.barSel : 0);
      } else {
        lp.done = true;
      }
      return;
    case VK_LEFT:
      if (lp.popups.size() > base + 1)
        ClosePopupsAbove(lp, lp.popups.size() - 1);
      else if (lp.bar)
        MoveBar(lp, -1);
      return;
    case VK_RIGHT:
      if (inPopup) {
        size_t top = lp.popups.size() - 1;
        Menu* m = M(lp.popups[top].menu);
        int sel = lp.popups[top].sel;
        if (m && sel >= 0 && static_cast<size_t>(sel) < m->items.size() && m->items[static_cast<size_t>(sel)].popup) {
          Activate(lp, static_cast<int>(top));
          return;
        }
      }
      if (lp.bar)
        MoveBar(lp, 1);
      return;
    case VK_UP:
    case VK_DOWN:
      if (inPopup) {
        size_t top = lp.popups.size() - 1;
        SelectInPopup(lp, top, Step(lp.popups[top].menu, lp.popups[top].sel, vk == VK_DOWN ? 1 : -1));
      } else if (lp.bar && lp.barSel >= 0) {
        DropBar(lp, true);
      }
      return;
    case VK_HOME:
    case VK_END:
      if (inPopup) {
        size_t top = lp.popups.size() - 1;
        SelectInPopup(lp, top, Step(lp.popups[top].menu, -1, vk == VK_HOME ? 1 : -1));
      } else if (lp.bar) {
        ClosePopupsAbove(lp, 0);
        SelectBar(lp, vk == VK_HOME ? 0 : SlotCount(lp) - 1);
      }
      return;
    case VK_RETURN:
      Activate(lp, inPopup ? static_cast<int>(lp.popups.size()) - 1 : -1);
      return;
    default:
      return;
  }
}

// ---- Mouse ----

struct Hit {
  int level = -2;  // -1: the bar, 0..: a popup level, -2: nothing
  int index = -1;  // item (popup) or slot (bar); -1: none
};

Hit HitAt(const Loop& lp, POINT pt) {
  for (size_t k = lp.popups.size(); k-- > 0;) {
    const Level& lv = lp.popups[k];
    RECT win = WindowRectOf(lv.wnd);
    if (!In(win, pt))
      continue;
    POINT c = pt;
    ScreenToClient(lv.wnd, &c);
    Hit h{static_cast<int>(k), -1};
    if (Menu* m = M(lv.menu))
      for (size_t i = 0; i < m->items.size(); ++i)
        if (In(m->items[i].rc, c) && Selectable(m->items[i]))
          h.index = static_cast<int>(i);
    return h;
  }
  if (lp.bar)
    for (int s = 0; s < SlotCount(lp); ++s) {
      Item* it = SlotItem(lp, s);
      if ((it && !Selectable(*it)) || !In(SlotRect(lp, s), pt))
        continue;
      return Hit{-1, s};
    }
  return Hit{};
}

void Track(Loop& lp, const Hit& h) {
  if (h.level >= 0) {
    size_t k = static_cast<size_t>(h.level);
    Level& lv = lp.popups[k];
    if (h.index < 0) {
      if (lp.popups.size() == k + 1)
        SelectInPopup(lp, k, -1);
      return;
    }
    if (lv.sel == h.index && lp.popups.size() > k + 1)
      return;  // its submenu is already open
    ClosePopupsAbove(lp, k + 1);
    SelectInPopup(lp, k, h.index);
    // The owner may have changed the menu while told of the selection.
    Menu* m = k < lp.popups.size() ? M(lp.popups[k].menu) : nullptr;
    if (m && static_cast<size_t>(h.index) < m->items.size() && m->items[static_cast<size_t>(h.index)].popup)
      OpenSubOf(lp, k);
    return;
  }
  if (h.level == -1) {
    if (h.index == lp.barSel && (lp.dropped || !lp.popups.empty()))
      return;
    ClosePopupsAbove(lp, 0);
    SelectBar(lp, h.index);
    DropBar(lp, false);
    return;
  }
  // Outside every menu: the deepest popup shows no selection.
  if (!lp.popups.empty() && lp.popups.back().sel >= 0)
    SelectInPopup(lp, lp.popups.size() - 1, -1);
}

void Press(Loop& lp, POINT pt, bool fresh) {
  lp.byMouse = true;
  lp.mouseDown = true;
  Hit h = HitAt(lp, pt);
  if (h.level == -2) {
    lp.done = true;  // a click outside the menu closes it
    return;
  }
  if (fresh && h.level == -1 && h.index == lp.barSel && lp.dropped) {
    lp.done = true;  // a second click on the open title closes it
    return;
  }
  Track(lp, h);
}

void Release(Loop& lp, POINT pt) {
  lp.mouseDown = false;
  Hit h = HitAt(lp, pt);
  if (h.level >= 0 && h.index >= 0) {
    Level& lv = lp.popups[static_cast<size_t>(h.level)];
    Menu* m = M(lv.menu);
    if (!m)
      return;
    const Item& it = m->items[static_cast<size_t>(h.index)];
    if (!it.popup && Enabled(it)) {
      lp.mousePt = pt;
      Choose(lp, it, lv.sys, lv.menu);
    }
    return;
  }
  if (h.level == -1) {
    Item* it = SlotItem(lp, h.index);
    if (it && !it->popup && Enabled(*it)) {
      lp.mousePt = pt;
      Choose(lp, *it, false, lp.barMenu);
    }
    return;
  }
  if (lp.popups.empty())
    lp.done = true;
}

bool IsMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

void Handle(Loop& lp, MSG& m) {
  if (IsMouse(m.message)) {
    POINT pt = m.pt;
    bool right = m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONUP || m.message == WM_RBUTTONDBLCLK;
    switch (m.message) {
      case WM_MOUSEMOVE:
        // With the button down, or once a popup is open, the highlight follows the mouse.
        if (lp.mouseDown || !lp.popups.empty()) {
          Hit h = HitAt(lp, pt);
          if (!lp.mouseDown && h.level == -2)
            return;  // moving off the menus without the button keeps the highlight
          lp.byMouse = true;
          Track(lp, h);
        }
        return;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        if (right && !lp.rightButton) {
          if (HitAt(lp, pt).level == -2)
            lp.done = true;
          return;
        }
        if (!right && lp.sysBoxClick && m.time - lp.sysBoxTime <= GetDoubleClickTime() &&
            SendMessage(lp.owner, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTSYSMENU) {
          lp.closeWindow = true;
          lp.done = true;
          return;
        }
        Press(lp, pt, true);
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        if (right && !lp.rightButton)
          return;
        if (lp.mouseDown)
          Release(lp, pt);
        return;
      default:
        return;
    }
  }
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (m.message == WM_SYSKEYDOWN && m.wParam == VK_F4 && (m.lParam & (1L << 29))) {
        lp.closeProgram = true;
        lp.done = true;
        return;
      }
      TranslateMessage(&m);
      lp.byMouse = false;
      if (lp.closeKey && static_cast<int>(m.wParam) != lp.closeKey)
        lp.closeKey = 0;
      Key(lp, static_cast<int>(m.wParam));
      if (lp.done) {
        // The key that ended the menu (Enter, Escape) was the menu's: its character is
        // not left for the window with the focus, which would take it as typing.
        MSG c;
        while (PeekMessage(&c, m.hwnd, WM_CHAR, WM_DEADCHAR, PM_REMOVE | PM_NOYIELD) ||
               PeekMessage(&c, m.hwnd, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE | PM_NOYIELD)) {
        }
      }
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (lp.closeKey && static_cast<int>(m.wParam) == lp.closeKey)
        lp.done = true;
      return;
    case WM_CHAR:
    case WM_SYSCHAR: {
      auto c = static_cast<unsigned char>(m.wParam);
      lp.closeKey = 0;
      if (c >= 0x20)
        OnChar(lp, static_cast<char>(c));
      return;
    }
    default:
      return;
  }
}

// The loop proper, after the entry set the first state.
void Run(Loop& lp) {
  while (!lp.done) {
    if (!IsWindow(lp.owner) || GetCapture() != lp.capture)
      break;
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD)) {
      HWND idle = lp.popups.empty() ? lp.owner : lp.popups.back().wnd;
      SendMessage(lp.owner, WM_ENTERIDLE, MSGF_MENU, idle);
      if (lp.done || !IsWindow(lp.owner))
        break;
    }
    if (!GetMessage(&m, 0, 0, 0)) {
      lp.done = true;
      lp.chose = false;
      PostQuitMessage(static_cast<int>(m.wParam));  // the program's own loop must see it too
      break;
    }
    if (CallMsgFilter(&m, MSGF_MENU))
      continue;
    if (IsMouse(m.message) || IsKey(m.message)) {
      Handle(lp, m);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Where a chosen system command goes: the window whose system menu held it.
// The items a maximized MDI child puts on its frame's bar (its system menu and
// the restore box) act for the child, not for the frame that owns the bar.
HWND SystemCommandTarget(const Loop& lp) {
  if (HWND other = SystemMenuWindow(lp.commandMenu); other && other != lp.owner)
    return other;
  if (lp.bar && lp.commandMenu == lp.barMenu) {
    int slot = ForeignSystemSlot(lp);
    if (slot >= 0)
      return SystemMenuWindow(SlotItem(lp, slot)->popup);
  }
  return lp.owner;
}

void Finish(Loop& lp) {
  ClosePopupsAbove(lp, 0);
  if (lp.bar) {
    if (lp.sysInverted && IsWindow(lp.owner))
      InvertSysBox(lp);
    if (Item* it = SlotItem(lp, lp.barSel))
      it->flags &= ~MF_HILITE;
    lp.barSel = -1;
    if (IsWindow(lp.owner))
      PaintMenuBar(lp.owner);
  }
  if (GetCapture() == lp.capture && lp.capture)
    ReleaseCapture();
  if (IsWindow(lp.owner)) {
    SendMessage(lp.owner, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
    if (lp.chose) {
      if (lp.choseSys)
        PostMessage(SystemCommandTarget(lp), WM_SYSCOMMAND, lp.command,
                    lp.byMouse ? MAKELONG(static_cast<WORD>(lp.mousePt.x), static_cast<WORD>(lp.mousePt.y)) : 0);
      else
        PostMessage(lp.owner, WM_COMMAND, lp.command, 0);
    }
  }
}

bool Begin(Loop& lp, HMENU initMenu) {
  if (L().current)
    return false;
  L().current = &lp;
  SetCapture(lp.owner);
  lp.capture = GetCapture();
  SendMessage(lp.owner, WM_INITMENU, initMenu, 0);
  return true;
}

void End(Loop& lp) {
  Finish(lp);
  L().current = nullptr;
}

bool SetUpBar(Loop& lp, HWND owner) {
  lp.owner = owner;
  lp.bar = true;
  DWORD style = static_cast<DWORD>(GetWindowLong(owner, GWL_STYLE));
  // An icon shows no bar: only its system menu.
  lp.barMenu = (style & WS_CHILD) || IsIconic(owner) ? 0 : GetMenu(owner);
  if (lp.barMenu && !M(lp.barMenu))
    lp.barMenu = 0;
  user::NcLayout nl = user::LayoutOf(owner);
  lp.sysSlot = (style & WS_SYSMENU) && (nl.sysBox.right > nl.sysBox.left || IsIconic(owner));
  return lp.barMenu || lp.sysSlot;
}

void RunGuarded(Loop& lp) {
  if (!lp.done)
    Run(lp);
  End(lp);
  // Posted, as the key is outside a menu, so it comes once the menu has gone.
  if (lp.closeProgram)
    if (HWND top = user::TopLevelOf(lp.owner))
      PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// DefWindowProc's side (see DefaultHook).
bool Mine(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_NCCREATE: {
      WindowBorn(h);
      // A class menu is loaded for a top-level window created without one.
      user::Wnd* w = user::W(h);
      if (w && !(w->style & WS_CHILD) && !w->menu && w->cls && (w->cls->menuId || !w->cls->menuName.empty())) {
        LPCSTR name = w->cls->menuId ? MAKEINTRESOURCE(static_cast<WORD>(w->cls->menuId)) : w->cls->menuName.c_str();
        w->menu = LoadMenu(w->instance ? w->instance : w->cls->instance, name);
      }
      return false;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
      if (!GetMenu(h))
        return false;
      // The frame first (the default and whatever else paints it), then the bar over it.
      LoopState& s = L();
      HWND pw = s.reenterWnd;
      UINT pm = s.reenterMsg;
      s.reenterWnd = h;
      s.reenterMsg = msg;
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      s.reenterWnd = pw;
      s.reenterMsg = pm;
      if (IsWindow(h))
        PaintMenuBar(h);
      *result = r;
      return true;
    }
    case WM_NCDESTROY:
      WindowGone(h);
      return false;
    case WM_NCLBUTTONDOWN:
      if (wp == HTMENU || (wp == HTSYSMENU && (GetWindowLong(h, GWL_STYLE) & WS_SYSMENU))) {
        SendMessage(h, WM_SYSCOMMAND, SC_MOUSEMENU | (wp & 0x0F), lp);
        *result = 0;
        return true;
      }
      return false;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_KEYMENU) {
        KeyboardMenu(h, static_cast<char>(lp & 0xFF));
        *result = 0;
        return true;
      }
      if ((wp & 0xFFF0) == SC_MOUSEMENU) {
        MouseMenu(h, static_cast<int>(wp & 0x0F), MAKEPOINT(lp));
        *result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

struct Install {
  Install() {
    L().previous = user::CurrentDefaultHook();
    user::SetDefaultHook(DefaultHook);
    user::SetMenuBarHeightProvider(BarHeightFor);
  }
} g_install;

}  // namespace

bool InMenuLoop() { return L().current != nullptr; }

bool DefaultHook(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  LoopState& s = L();
  bool reentered = s.reenterWnd == h && s.reenterMsg == msg;
  if (!reentered && Mine(h, msg, wp, lp, result))
    return true;
  return s.previous && s.previous(h, msg, wp, lp, result);
}

void KeyboardMenu(HWND owner, char key) {
  Loop lp;
  if (!IsWindow(owner) || L().current || !SetUpBar(lp, owner))
    return;
  if (!Begin(lp, lp.barMenu ? lp.barMenu : SystemMenuOf(owner)))
    return;
  if (IsWindow(owner)) {
    if (key == 0) {
      // Alt alone: the first bar item, or the system box when there is no bar.
      int first = lp.sysSlot ? 1 : 0;
      if (first >= SlotCount(lp))
        first = 0;
      SelectBar(lp, first);
    } else {
      OnChar(lp, key);
      if (lp.barSel < 0 && !lp.done)
        lp.done = true;  // no item has that mnemonic
    }
  }
  RunGuarded(lp);
}

void MouseMenu(HWND owner, int hit, POINT pt) {
  Loop lp;
  if (!IsWindow(owner) || L().current || !SetUpBar(lp, owner))
    return;
  if (hit == HTSYSMENU && !lp.sysSlot)
    return;
  if (!Begin(lp, lp.barMenu ? lp.barMenu : SystemMenuOf(owner)))
    return;
  if (IsWindow(owner)) {
    lp.byMouse = true;
    lp.mouseDown = true;
    if (hit == HTSYSMENU) {
      lp.sysBoxClick = true;
      lp.sysBoxTime = static_cast<DWORD>(GetMessageTime());
      SelectBar(lp, 0);
      DropBar(lp, false);
    } else {
      Press(lp, pt, false);
    }
  }
  RunGuarded(lp);
  if (lp.closeWindow && IsWindow(owner))
    SendMessage(owner, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(pt.x, pt.y));
}

}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* m = M(menu);
  if (!m || !IsWindow(owner) || InMenuLoop())
    return FALSE;
  Loop lp;
  lp.owner = owner;
  lp.bar = false;
  lp.rightButton = (flags & TPM_RIGHTBUTTON) != 0;
  if (!Begin(lp, menu))
    return FALSE;
  bool ok = false;
  if (M(menu) && IsWindow(owner)) {
    SIZE sz = LayoutPopup(owner, menu, *M(menu));
    int w = sz.cx + 2 * GetSystemMetrics(SM_CXBORDER);
    if (flags & TPM_CENTERALIGN)
      x -= w / 2;
    else if (flags & TPM_RIGHTALIGN)
      x -= w;
    ok = OpenPopup(lp, menu, 0, false, x, y, -1);
  }
  if (!ok)
    lp.done = true;
  lp.byMouse = true;
  lp.mouseDown = GetKeyState(VK_LBUTTON) < 0 || (lp.rightButton && GetKeyState(VK_RBUTTON) < 0);
  RunGuarded(lp);
  return ok ? TRUE : FALSE;
}
