// Accelerator tables: loaded from the module's resources and matched against
// key and character messages; a match becomes WM_COMMAND (or WM_SYSCOMMAND for
// system commands) sent to the window, after the menu holding the command has
// been initialised as if it were about to open.
#include <memory>
#include <vector>

#include "core/core.h"
#include "menu/menu_internal.h"
#include "resource/templates.h"
#include "win/windows.h"

namespace plat::menu {
namespace {

struct Accel : HandleObject {
  std::vector<res::AccelEntry> entries;
};

HandleTable& Tables() {
  static HandleTable t{0x6001, 0x6FFF};
  return t;
}

bool Down(int vk) { return GetKeyState(vk) < 0; }

bool Matches(const res::AccelEntry& e, const MSG& m) {
  bool alt = (m.lParam & (1L << 29)) != 0 || Down(VK_MENU);
  if (e.flags & FVIRTKEY) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN)
      return false;
    if ((m.wParam & 0xFF) != (e.key & 0xFF))
      return false;
    return Down(VK_SHIFT) == ((e.flags & FSHIFT) != 0) && Down(VK_CONTROL) == ((e.flags & FCONTROL) != 0) &&
           alt == ((e.flags & FALT) != 0);
  }
  // A character entry: the character itself says Shift and Ctrl; Alt must agree.
  if (m.message != WM_CHAR && m.message != WM_SYSCHAR)
    return false;
  if ((m.wParam & 0xFF) != (e.key & 0xFF))
    return false;
  return alt == ((e.flags & FALT) != 0);
}

// Initialises the menu holding the command the way opening it would; answers
// whether the command may be sent (it is not an item, or an enabled one).
bool Allowed(HWND hwnd, UINT id, bool sys) {
  HMENU bar = sys ? GetSystemMenu(hwnd, FALSE) : GetMenu(hwnd);
  if (!bar || !IsMenu(bar))
    return true;
  HMENU holder = 0;
  int position = -1;
  if (!FindCommand(bar, id, &holder, &position))
    return true;
  SendMessage(hwnd, WM_INITMENU, bar, 0);
  if (!IsWindow(hwnd))
    return false;
  if (sys) {
    PrepareSystemMenu(hwnd, bar);
    SendMessage(hwnd, WM_INITMENUPOPUP, bar, MAKELONG(0, 1));
  } else if (holder != bar) {
    SendMessage(hwnd, WM_INITMENUPOPUP, holder, MAKELONG(static_cast<WORD>(position < 0 ? 0 : position), 0));
  }
  if (!IsWindow(hwnd))
    return false;
  UINT state = GetMenuState(bar, id, MF_BYCOMMAND);
  return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

// The bar position whose item is the command or whose popups hold it, or -1.
int TitleOf(HMENU bar, UINT id) {
  Menu* m = M(bar);
  if (!m)
    return -1;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    Found f;
    if ((!it.popup && !(it.flags & MF_SEPARATOR) && it.id == id) ||
        (it.popup && FindItem(it.popup, id, MF_BYCOMMAND, f)))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace
}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  auto a = std::make_unique<Accel>();
  if (!res::LoadAccelTable(instance, name, a->entries))
    return 0;
  return Tables().Add(HandleKind::Accel, std::move(a));
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  Accel* a = Tables().Get<Accel>(table, HandleKind::Accel);
  if (!a || !msg || !IsWindow(hwnd))
    return 0;
  UINT kind = msg->message;
  if (kind != WM_KEYDOWN && kind != WM_SYSKEYDOWN && kind != WM_CHAR && kind != WM_SYSCHAR)
    return 0;
  for (const res::AccelEntry& e : a->entries) {
    if (!Matches(e, *msg))
      continue;
    UINT id = e.command;
    bool sys = id >= 0xF000;
    if (Allowed(hwnd, id, sys) && IsWindow(hwnd)) {
      if (sys) {
        SendMessage(hwnd, WM_SYSCOMMAND, id, 0);
      } else {
        // The bar title holding the command is shown inverted while it runs.
        HMENU bar = GetMenu(hwnd);
        int title = (e.flags & FNOINVERT) || IsIconic(hwnd) ? -1 : TitleOf(bar, id);
        if (title >= 0)
          HiliteMenuItem(hwnd, bar, static_cast<UINT>(title), MF_BYPOSITION | MF_HILITE);
        SendMessage(hwnd, WM_COMMAND, id, MAKELONG(0, 1));
        if (title >= 0 && IsWindow(hwnd) && GetMenu(hwnd) == bar)
          HiliteMenuItem(hwnd, bar, static_cast<UINT>(title), MF_BYPOSITION | MF_UNHILITE);
      }
    }
    return 1;
  }
  return 0;
}
