// Document windows inside a frame: the MDICLIENT class, the default frame and
// child procedures, arranging, the Window menu list and a maximized child's
// caption, system menu and restore box on the frame.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "frame/frame.h"
#include "win/font.h"
#include "win/gdi.h"
#include "win/mdi.h"
#include "win/menu.h"

namespace plat::mdi {

namespace {

struct Client {
  HWND frame = 0;
  HMENU windowMenu = 0;
  UINT firstId = 0;
  std::vector<HWND> children;  // MDI children in creation order: the Window list order
  HWND active = 0;
  std::string frameTitle;      // the frame's own title, without a child's part
  // Window list in windowMenu: how many items it had before the list was added.
  bool listed = false;
  int listBase = 0;
  // A maximized child's items on the frame's menu bar.
  HMENU barMenu = 0;   // the bar they were put on
  HWND barChild = 0;   // whose system menu is there
  HBITMAP sysBitmap = 0, restoreBitmap = 0;
  bool arranging = false;
  UINT barCommand = 0;  // a system command last selected among the maximized child's items on the bar
  std::map<HWND, RECT> iconTitles;  // where each minimized child's title was drawn (client coordinates)
};

struct MdiState {
  std::map<HWND, Client> clients;
};

MdiState& S() {
  static MdiState s;
  return s;
}

Client* C(HWND client) {
  if (!client || !IsWindow(client))
    return nullptr;
  auto it = S().clients.find(client);
  if (it == S().clients.end())
    return nullptr;
  // A record left by a client that went without its last message must not
  // be taken for another window that got the same handle.
  char name[16] = {};
  GetClassName(client, name, sizeof name);
  for (char& ch : name)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (std::strcmp(name, "MDICLIENT") != 0) {
    S().clients.erase(it);
    return nullptr;
  }
  return &it->second;
}

// Drops children that are gone; answers the record.
Client* Live(HWND client) {
  Client* c = C(client);
  if (!c)
    return nullptr;
  auto dead = [&](HWND h) { return !IsWindow(h) || GetParent(h) != client; };
  c->children.erase(std::remove_if(c->children.begin(), c->children.end(), dead), c->children.end());
  if (c->active && dead(c->active))
    c->active = 0;
  return c;
}

bool IsMdiChild(const Client& c, HWND h) {
  return std::find(c.children.begin(), c.children.end(), h) != c.children.end();
}

HWND ClientOf(HWND child) {
  HWND p = GetParent(child);
  Client* c = Live(p);
  return c && IsMdiChild(*c, child) ? p : 0;
}

std::string TextOf(HWND h) {
  int n = GetWindowTextLength(h);
  std::string s(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// ---- Window menu list ----------------------------------------------------------

void ClearList(Client& c) {
  if (!c.listed)
    return;
  c.listed = false;
  if (!IsMenu(c.windowMenu))
    return;
  while (GetMenuItemCount(c.windowMenu) > c.listBase)
    DeleteMenu(c.windowMenu, static_cast<UINT>(GetMenuItemCount(c.windowMenu) - 1), MF_BYPOSITION);
}

// A child counts as shown by its own style: the list, arranging and the next
// window do not depend on whether the frame itself is on the screen yet (the
// first document is made before the frame is shown).
bool Shown(HWND h) { return (GetWindowLong(h, GWL_STYLE) & WS_VISIBLE) != 0; }

void BuildList(Client& c) {
  ClearList(c);
  if (!c.windowMenu || !IsMenu(c.windowMenu))
    return;
  std::vector<HWND> shown;
  for (HWND h : c.children)
    if (Shown(h))
      shown.push_back(h);
  if (shown.empty())
    return;
  c.listBase = GetMenuItemCount(c.windowMenu);
  c.listed = true;
  AppendMenu(c.windowMenu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < shown.size(); ++i) {
    std::string label = (i < 9 ? "&" : "") + std::to_string(i + 1) + " " + TextOf(shown[i]);
    UINT flags = MF_STRING | (shown[i] == c.active ? MF_CHECKED : MF_UNCHECKED);
    AppendMenu(c.windowMenu, flags, c.firstId + static_cast<UINT>(i), label.c_str());
  }
}

// The child a Window list command names.
HWND ChildOfCommand(Client& c, UINT id) {
  if (id < c.firstId)
    return 0;
  size_t n = id - c.firstId;
  size_t i = 0;
  for (HWND h : c.children)
    if (Shown(h)) {
      if (i == n)
        return h;
      ++i;
    }
  return 0;
}

// ---- A maximized child on the frame ----------------------------------------------

HBITMAP MakeBoxBitmap(bool restore) {
  int w = GetSystemMetrics(SM_CXSIZE), h = GetSystemMetrics(SM_CYMENU);
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(0, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  FillRect(dc, &all, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  FrameRect(dc, &all, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
  HBRUSH ink = CreateSolidBrush(GetSysColor(restore ? COLOR_BTNTEXT : COLOR_WINDOW));
  if (restore) {
    // Up and down arrows.
    int cx = w / 2, half = std::max(2, h / 5);
    for (int i = 0; i < half; ++i) {
      RECT up{static_cast<int16_t>(cx - i), static_cast<int16_t>(h / 2 - half - 1 + i),
              static_cast<int16_t>(cx + i + 1), static_cast<int16_t>(h / 2 - half + i)};
      RECT down{static_cast<int16_t>(cx - i), static_cast<int16_t>(h / 2 + half - i),
                static_cast<int16_t>(cx + i + 1), static_cast<int16_t>(h / 2 + half + 1 - i)};
      FillRect(dc, &up, ink);
      FillRect(dc, &down, ink);
    }
  } else {
    // The system-menu bar.
    RECT bar{3, static_cast<int16_t>(h / 2 - 2), static_cast<int16_t>(w - 3), static_cast<int16_t>(h / 2 + 1)};
    FillRect(dc, &bar, ink);
    FrameRect(dc, &bar, static_cast<HBRUSH>(COLOR_WINDOWFRAME + 1));
  }
  DeleteObject(ink);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

void RemoveBarItems(Client& c) {
  if (!c.barMenu)
    return;
  if (IsMenu(c.barMenu)) {
    // The restore box is the last item, the system menu the first.
    int n = GetMenuItemCount(c.barMenu);
    if (n > 0 && GetMenuItemID(c.barMenu, n - 1) == SC_RESTORE)
      RemoveMenu(c.barMenu, static_cast<UINT>(n - 1), MF_BYPOSITION);
    if (GetMenuItemCount(c.barMenu) > 0 && GetSubMenu(c.barMenu, 0) &&
        (c.barChild == 0 || !IsWindow(c.barChild) || GetSubMenu(c.barMenu, 0) == GetSystemMenu(c.barChild, FALSE)))
      RemoveMenu(c.barMenu, 0, MF_BYPOSITION);
  }
  c.barMenu = 0;
  c.barChild = 0;
}

void SetFrameText(Client& c, const std::string& text) {
  if (IsWindow(c.frame))
    DefWindowProc(c.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Brings the frame's caption and menu bar in line with the active child's state.
void Sync(HWND client) {
  Client* c = Live(client);
  if (!c || !IsWindow(c->frame))
    return;
  HWND child = c->active && IsZoomed(c->active) ? c->active : 0;
  HMENU bar = GetMenu(c->frame);
  bool barChanged = false;
  if (c->barMenu && (c->barChild != child || c->barMenu != bar)) {
    RemoveBarItems(*c);
    barChanged = true;
  }
  if (child && bar && !c->barMenu) {
    if (!c->sysBitmap)
      c->sysBitmap = MakeBoxBitmap(false);
    if (!c->restoreBitmap)
      c->restoreBitmap = MakeBoxBitmap(true);
    HMENU sys = GetSystemMenu(child, FALSE);
    if (sys)
      InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, static_cast<UINT>(sys),
                 reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(c->sysBitmap)));
    AppendMenu(bar, MF_BITMAP | MF_HELP, SC_RESTORE, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(c->restoreBitmap)));
    c->barMenu = bar;
    c->barChild = child;
    barChanged = true;
  }
  if (barChanged)
    DrawMenuBar(c->frame);
  std::string title = c->frameTitle;
  if (child) {
    std::string t = TextOf(child);
    title = (title.empty() ? "" : title + " - ") + "[" + t + "]";
  }
  SetFrameText(*c, title);
}

// ---- Titles of minimized children ---------------------------------------------------

// A minimized child's title sits under its icon, painted by the client.
bool IconTitleRect(HWND client, HWND child, RECT* out) {
  if (!IsWindow(child) || !IsIconic(child) || !IsWindowVisible(child))
    return false;
  RECT ir;
  GetWindowRect(child, &ir);
  POINT a{ir.left, ir.bottom};
  ScreenToClient(client, &a);
  std::string t = TextOf(child);
  HDC dc = GetDC(client);
  DWORD ext = GetTextExtent(dc, t.c_str(), static_cast<int>(t.size()));
  ReleaseDC(client, dc);
  int maxW = GetSystemMetrics(SM_CXICON) + 36;
  int w = std::min<int>(LOWORD(ext), maxW) + 4, h = HIWORD(ext) + 2;
  int cx = a.x + (ir.right - ir.left) / 2;
  // Centred under the icon, kept inside the client.
  RECT rc;
  GetClientRect(client, &rc);
  int l = std::max(0, std::min(cx - w / 2, static_cast<int>(rc.right) - w));
  *out = RECT{static_cast<int16_t>(l), static_cast<int16_t>(a.y + 2), static_cast<int16_t>(l + w),
              static_cast<int16_t>(a.y + 2 + h)};
  return true;
}

// The title moves or changes: the old place and the new one are painted again.
void RefreshIconTitle(HWND client, HWND child) {
  Client* c = C(client);
  if (!c)
    return;
  auto it = c->iconTitles.find(child);
  if (it != c->iconTitles.end()) {
    InvalidateRect(client, &it->second, TRUE);
    c->iconTitles.erase(it);
  }
  RECT r;
  if (IconTitleRect(client, child, &r)) {
    c->iconTitles[child] = r;
    InvalidateRect(client, &r, TRUE);
  }
}

void PaintClient(HWND client) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(client, &ps);
  if (Client* c = Live(client)) {
    SetBkMode(dc, TRANSPARENT);
    // The active child's title looks like an active caption while the frame is active.
    const bool frameActive = GetActiveWindow() == c->frame;
    for (HWND child : c->children) {
      RECT r;
      if (!IconTitleRect(client, child, &r))
        continue;
      const bool active = frameActive && child == c->active;
      if (active) {
        HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
        FillRect(dc, &r, fill);
        DeleteObject(fill);
      }
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_WINDOWTEXT));
      std::string t = TextOf(child);
      DWORD ext = GetTextExtent(dc, t.c_str(), static_cast<int>(t.size()));
      int x = r.left + std::max(2, (r.right - r.left - static_cast<int>(LOWORD(ext))) / 2);
      ExtTextOut(dc, x, r.top + 1, ETO_CLIPPED, &r, t.c_str(), static_cast<UINT>(t.size()), nullptr);
    }
  }
  EndPaint(client, &ps);
}

// ---- Activation ------------------------------------------------------------------

void Activate(HWND client, HWND child) {
  Client* c = Live(client);
  if (!c || (child && !IsMdiChild(*c, child)))
    return;
  HWND old = c->active;
  HWND top = c->frame;
  bool frameActive = GetActiveWindow() == top;
  if (old == child) {
    if (child && frameActive && GetFocus() != child && !IsChild(child, GetFocus()))
      SetFocus(child);
    return;
  }
  bool wasMax = old && IsZoomed(old);
  if (old) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_MDIACTIVATE, FALSE, MAKELONG(child, old));
  }
  if (!(c = Live(client)))
    return;
  c->active = child && IsWindow(child) ? child : 0;
  if (c->active) {
    SetWindowPos(c->active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The maximized state goes over to the child taking the lead.
    if (wasMax && !IsZoomed(c->active) && (GetWindowLong(c->active, GWL_STYLE) & WS_MAXIMIZEBOX)) {
      c->arranging = true;
      ShowWindow(c->active, SW_SHOWMAXIMIZED);
      if (IsWindow(old))
        ShowWindow(old, SW_RESTORE);
      if ((c = Live(client)))
        c->arranging = false;
    }
    if (!(c = Live(client)) || !c->active)
      return;
    SendMessage(c->active, WM_NCACTIVATE, frameActive, 0);
    SendMessage(c->active, WM_MDIACTIVATE, TRUE, MAKELONG(c->active, old));
    if ((c = Live(client)) && c->active && frameActive)
      SetFocus(c->active);
  } else if (frameActive) {
    SetFocus(client);
  }
  if ((c = Live(client)))
    BuildList(*c);
  for (HWND changed : {old, child})
    if (changed && IsWindow(changed) && IsIconic(changed))
      RefreshIconTitle(client, changed);
  Sync(client);
}

// Takes a child out of the client's records (destroyed or being destroyed).
void Unlink(HWND client, HWND child) {
  Client* c = C(client);
  if (!c || !IsMdiChild(*c, child))
    return;
  bool wasActive = c->active == child;
  bool wasMax = wasActive && IsWindow(child) && IsZoomed(child);
  c->children.erase(std::remove(c->children.begin(), c->children.end(), child), c->children.end());
  if (auto t = c->iconTitles.find(child); t != c->iconTitles.end()) {
    InvalidateRect(client, &t->second, TRUE);
    c->iconTitles.erase(t);
  }
  if (c->barChild == child)
    RemoveBarItems(*c);
  if (wasActive) {
    c->active = 0;
    // The next one in z-order takes over, maximized when this one was.
    HWND next = 0;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (h != child && IsMdiChild(*c, h) && Shown(h)) {
        next = h;
        break;
      }
    if (next) {
      if (wasMax && (GetWindowLong(next, GWL_STYLE) & WS_MAXIMIZEBOX))
        ShowWindow(next, SW_SHOWMAXIMIZED);
      Activate(client, next);
    }
  }
  if ((c = C(client))) {
    BuildList(*c);
    DrawMenuBar(c->frame);
  }
  Sync(client);
}

// ---- Arranging ------------------------------------------------------------------

std::vector<HWND> Arrangeable(Client& c, HWND client, bool iconic) {
  std::vector<HWND> out;
  // Active child first, then the others in z-order.
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsMdiChild(c, h) && Shown(h) && (IsIconic(h) != 0) == iconic)
      out.push_back(h);
  auto it = std::find(out.begin(), out.end(), c.active);
  if (it != out.end())
    std::rotate(out.begin(), it, it + 1);
  return out;
}

int IconRowHeight() { return GetSystemMetrics(SM_CYICON) + 24 + 8; }

void ArrangeIcons(HWND client) {
  Client* c = Live(client);
  if (!c)
    return;
  RECT rc;
  GetClientRect(client, &rc);
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  int spacing = cx + 40;
  int perRow = std::max(1, (rc.right - 8) / spacing);
  std::vector<HWND> icons = Arrangeable(*c, client, true);
  for (size_t i = 0; i < icons.size(); ++i) {
    int row = static_cast<int>(i) / perRow, col = static_cast<int>(i) % perRow;
    SetWindowPos(icons[i], 0, 8 + col * spacing, rc.bottom - cy - 24 - row * IconRowHeight(), cx, cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Maximized children are restored before tiling or cascading.
void RestoreMaximized(HWND client) {
  Client* c = Live(client);
  if (c && c->active && IsZoomed(c->active))
    ShowWindow(c->active, SW_RESTORE);
}

int ArrangeHeight(Client& c, HWND client) {
  RECT rc;
  GetClientRect(client, &rc);
  bool icons = !Arrangeable(c, client, true).empty();
  return std::max(0, rc.bottom - (icons ? IconRowHeight() : 0));
}

// Tile and Cascade begin alike: a maximized child restored, the icons lined
// up, then the windows to place, the client area and the height above the icons.
// False when there is nothing to place.
bool StartArrange(HWND client, std::vector<HWND>& ws, RECT& rc, int& height) {
  RestoreMaximized(client);
  ArrangeIcons(client);
  Client* c = Live(client);
  if (!c)
    return false;
  ws = Arrangeable(*c, client, false);
  if (ws.empty())
    return false;
  GetClientRect(client, &rc);
  height = ArrangeHeight(*c, client);
  return true;
}

void Tile(HWND client) {
  std::vector<HWND> ws;
  RECT rc;
  int height;
  if (!StartArrange(client, ws, rc, height))
    return;
  int n = static_cast<int>(ws.size());
  int cols = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  int k = 0;
  for (int col = 0; col < cols; ++col) {
    // The last columns take the extra windows.
    int rows = n / cols + (col >= cols - n % cols ? 1 : 0);
    int x0 = rc.right * col / cols, x1 = rc.right * (col + 1) / cols;
    for (int row = 0; row < rows && k < n; ++row, ++k) {
      int y0 = height * row / rows, y1 = height * (row + 1) / rows;
      SetWindowPos(ws[static_cast<size_t>(k)], 0, x0, y0, x1 - x0, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

int CascadeStep() { return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1; }

void Cascade(HWND client) {
  std::vector<HWND> ws;
  RECT rc;
  int height;
  if (!StartArrange(client, ws, rc, height))
    return;
  int step = CascadeStep();
  int n = static_cast<int>(ws.size());
  int w = std::max(GetSystemMetrics(SM_CXMIN), rc.right - step * (n - 1));
  int h = std::max(GetSystemMetrics(SM_CYMIN), height - step * (n - 1));
  // The active one ends in front, at the last place; the others behind it in order.
  for (int i = 0; i < n; ++i) {
    HWND win = ws[static_cast<size_t>(n - 1 - i)];
    SetWindowPos(win, HWND_TOP, i * step, i * step, w, h, SWP_NOACTIVATE);
  }
}

void Next(HWND client, HWND from, bool previous) {
  Client* c = Live(client);
  if (!c)
    return;
  if (!from)
    from = c->active;
  std::vector<HWND> z;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsMdiChild(*c, h) && Shown(h) && IsWindowEnabled(h))
      z.push_back(h);
  if (z.size() < 2 || !from)
    return;
  auto it = std::find(z.begin(), z.end(), from);
  if (it == z.end())
    return;
  HWND target;
  if (previous) {
    target = z.back();
    Activate(client, target);
  } else {
    target = (it + 1 == z.end()) ? z.front() : *(it + 1);
    Activate(client, target);
    // The one left goes to the back, so the next step reaches a new window.
    if (IsWindow(from))
      SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// ---- Creating and destroying children -------------------------------------------------

HWND CreateChild(HWND client, const MDICREATESTRUCT* mcs) {
  Client* c = Live(client);
  if (!c || !mcs || !mcs->szClass)
    return 0;
  bool wantMax = (mcs->style & WS_MAXIMIZE) || (c->active && IsZoomed(c->active));
  bool wantMin = (mcs->style & WS_MINIMIZE) && !wantMax;
  DWORD style = (static_cast<DWORD>(mcs->style) & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP)) |
                WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                WS_MAXIMIZEBOX;
  RECT rc;
  GetClientRect(client, &rc);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  auto isDefault = [](int v) { return v == CW_USEDEFAULT || v == -32768; };
  int slot = static_cast<int>(c->children.size());
  int step = CascadeStep();
  if (isDefault(x) || isDefault(y)) {
    int fit = std::max(1, std::min(rc.right, rc.bottom) / std::max(1, step * 2));
    x = y = (slot % fit) * step;
  }
  if (isDefault(cx) || isDefault(cy)) {
    cx = std::max(GetSystemMetrics(SM_CXMIN), rc.right * 3 / 4);
    cy = std::max(GetSystemMetrics(SM_CYMIN), rc.bottom * 3 / 4);
  }
  UINT id = c->firstId + static_cast<UINT>(c->children.size());
  HWND child = CreateWindow(mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                            static_cast<HMENU>(id), mcs->hOwner,
                            const_cast<MDICREATESTRUCT*>(mcs));
  if (!child)
    return 0;
  if (!(c = Live(client)) || !IsWindow(child))
    return 0;
  c->children.push_back(child);
  // A document window's system menu names the keys that work on it.
  if (HMENU sys = GetSystemMenu(child, FALSE)) {
    ModifyMenu(sys, SC_RESTORE, MF_BYCOMMAND | MF_STRING, SC_RESTORE, "&Restore\tCtrl+F5");
    ModifyMenu(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  }
  ShowWindow(child, wantMax ? SW_SHOWMAXIMIZED : (wantMin ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE));
  if (!IsWindow(child))
    return 0;
  Activate(client, child);
  if (IsWindow(child) && wantMax && !IsZoomed(child))
    ShowWindow(child, SW_SHOWMAXIMIZED);
  // A child maximized on its way up was activated before it showed: the list
  // is made again now that it is there to be named.
  if ((c = Live(client)))
    BuildList(*c);
  Sync(client);
  return IsWindow(child) ? child : 0;
}

// ---- The client window ---------------------------------------------------------------

LRESULT CALLBACK ClientProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      Client& c = S().clients[h];
      c = Client{};
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      if (cs && cs->lpCreateParams) {
        auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        c.windowMenu = ccs->hWindowMenu;
        c.firstId = ccs->idFirstChild;
      }
      c.frame = GetParent(h);
      c.frameTitle = TextOf(c.frame);
      return DefWindowProc(h, msg, wp, lp);
    }
    case WM_DESTROY: {
      if (Client* c = C(h)) {
        ClearList(*c);
        bool hadBar = c->barMenu != 0;
        RemoveBarItems(*c);
        if (IsWindow(c->frame)) {
          SetFrameText(*c, c->frameTitle);
          if (hadBar)
            DrawMenuBar(c->frame);
        }
      }
      return 0;
    }
    case WM_NCDESTROY: {
      auto it = S().clients.find(h);
      if (it != S().clients.end()) {
        if (it->second.sysBitmap)
          DeleteObject(it->second.sysBitmap);
        if (it->second.restoreBitmap)
          DeleteObject(it->second.restoreBitmap);
        S().clients.erase(it);
      }
      return DefWindowProc(h, msg, wp, lp);
    }
    case WM_PAINT:
      PaintClient(h);
      return 0;
    case WM_MDICREATE:
      return static_cast<LRESULT>(CreateChild(h, reinterpret_cast<const MDICREATESTRUCT*>(lp)));
    case WM_MDIDESTROY: {
      HWND child = static_cast<HWND>(wp);
      Client* c = Live(h);
      if (!c || !IsMdiChild(*c, child))
        return 0;
      Unlink(h, child);
      DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE:
      Activate(h, static_cast<HWND>(wp));
      return 0;
    case WM_MDINEXT:
      Next(h, static_cast<HWND>(wp), lp != 0);
      return 0;
    case WM_MDIMAXIMIZE: {
      HWND child = static_cast<HWND>(wp);
      Client* c = Live(h);
      if (!c || !IsMdiChild(*c, child))
        return 0;
      if (!(GetWindowLong(child, GWL_STYLE) & WS_MAXIMIZEBOX))
        return 0;
      Activate(h, child);
      ShowWindow(child, SW_SHOWMAXIMIZED);
      Sync(h);
      return 0;
    }
    case WM_MDIRESTORE: {
      HWND child = static_cast<HWND>(wp);
      Client* c = Live(h);
      if (!c || !IsMdiChild(*c, child))
        return 0;
      ShowWindow(child, SW_RESTORE);
      Sync(h);
      return 0;
    }
    case WM_MDITILE:
      Tile(h);
      return 0;
    case WM_MDICASCADE:
      Cascade(h);
      return 0;
    case WM_MDIICONARRANGE:
      ArrangeIcons(h);
      return 0;
    case WM_MDIGETACTIVE: {
      Client* c = Live(h);
      if (!c || !c->active)
        return 0;
      return MAKELONG(c->active, IsZoomed(c->active) ? 1 : 0);
    }
    case WM_MDISETMENU: {
      Client* c = Live(h);
      if (!c)
        return 0;
      HMENU oldFrame = GetMenu(c->frame);
      auto frameMenu = static_cast<HMENU>(LOWORD(static_cast<uintptr_t>(lp)));
      auto windowMenu = static_cast<HMENU>(HIWORD(static_cast<uintptr_t>(lp)));
      if (frameMenu && frameMenu != oldFrame) {
        RemoveBarItems(*c);
        SetMenu(c->frame, frameMenu);
      }
      if (windowMenu && windowMenu != c->windowMenu) {
        ClearList(*c);
        c->windowMenu = windowMenu;
      }
      BuildList(*c);
      Sync(h);
      return static_cast<LRESULT>(oldFrame);
    }
    case WM_PARENTNOTIFY:
      if (LOWORD(wp) == WM_DESTROY)
        Unlink(h, static_cast<HWND>(LOWORD(static_cast<uintptr_t>(lp))));
      return 0;
    case WM_SETFOCUS: {
      Client* c = Live(h);
      if (c && c->active && !IsIconic(c->active))
        SetFocus(c->active);
      return 0;
    }
    case WM_SIZE: {
      // A maximized child keeps filling the client.
      Client* c = Live(h);
      if (c && c->active && IsZoomed(c->active)) {
        MINMAXINFO mm{};
        frame::DefaultMinMax(c->active, mm);
        SendMessage(c->active, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        if ((c = Live(h)) && c->active)
          SetWindowPos(c->active, 0, mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxSize.x, mm.ptMaxSize.y,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

const controls::SystemClass kClientClass({"MDICLIENT", ClientProc, 0, 0, COLOR_APPWORKSPACE + 1});

}  // namespace

}  // namespace plat::mdi

using namespace plat::mdi;

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  Client* c = Live(client);
  if (c && c->frame != frame)
    c = nullptr;
  if (c) {
    switch (msg) {
      case WM_COMMAND: {
        UINT id = static_cast<UINT>(wp);
        c->barCommand = 0;
        if (HWND child = ChildOfCommand(*c, id); child && id >= c->firstId) {
          if (IsIconic(child))
            ShowWindow(child, SW_RESTORE);
          Activate(client, child);
          return 0;
        }
        // The system-menu commands of a maximized child on the frame's bar.
        if (id >= 0xF000 && c->active && IsZoomed(c->active)) {
          SendMessage(c->active, WM_SYSCOMMAND, id, lp);
          return 0;
        }
        return 0;
      }
      case WM_MENUSELECT: {
        // Items of the maximized child on the frame's bar belong to the child,
        // whichever way the menu loop reports the choice.
        UINT id = static_cast<UINT>(wp), flags = LOWORD(static_cast<uintptr_t>(lp));
        auto menu = static_cast<HMENU>(HIWORD(static_cast<uintptr_t>(lp)));
        if (flags == 0xFFFF && !menu)
          break;  // the close notice keeps the last choice
        c->barCommand = 0;
        if (c->barChild && IsWindow(c->barChild) && id >= 0xF000 && !(flags & MF_POPUP) &&
            (menu == GetSystemMenu(c->barChild, FALSE) || (menu == c->barMenu && id == SC_RESTORE)))
          c->barCommand = id;
        break;
      }
      case WM_SYSCOMMAND:
        if (c->barCommand && (wp & 0xFFF0) == (c->barCommand & 0xFFF0) && c->active && IsZoomed(c->active)) {
          c->barCommand = 0;
          SendMessage(c->active, WM_SYSCOMMAND, wp, lp);
          return 0;
        }
        c->barCommand = 0;
        break;
      case WM_NCACTIVATE:
        if (c->active) {
          SendMessage(c->active, WM_NCACTIVATE, wp, lp);
          if ((c = Live(client)) && c->active && IsIconic(c->active))
            RefreshIconTitle(client, c->active);
        }
        break;
      case WM_SETFOCUS:
        SetFocus(c->active && !IsIconic(c->active) ? c->active : client);
        return 0;
      case WM_SIZE:
        if (wp != SIZEICONIC)
          MoveWindow(client, 0, 0, LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)), TRUE);
        return 0;
      case WM_SETTEXT: {
        c->frameTitle = lp ? reinterpret_cast<LPCSTR>(lp) : "";
        Sync(client);
        return TRUE;
      }
      default:
        break;
    }
  }
  if (msg == WM_COMMAND)
    return 0;
  return DefWindowProc(frame, msg, wp, lp);
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  HWND client = ClientOf(child);
  if (!client)
    return DefWindowProc(child, msg, wp, lp);
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(child, msg, wp, lp);
      if (Client* c = Live(client))
        BuildList(*c);
      RefreshIconTitle(client, child);
      Sync(client);
      return r;
    }
    case WM_MOVE:
    case WM_SHOWWINDOW: {
      LRESULT r = DefWindowProc(child, msg, wp, lp);
      if (msg == WM_SHOWWINDOW && !wp) {
        // Hidden: the title goes with it.
        if (Client* c = C(client); c && c->iconTitles.count(child)) {
          InvalidateRect(client, &c->iconTitles[child], TRUE);
          c->iconTitles.erase(child);
        }
      } else {
        RefreshIconTitle(client, child);
      }
      return r;
    }
    case WM_CHILDACTIVATE:
      Activate(client, child);
      return 0;
    case WM_MOUSEACTIVATE: {
      LRESULT r = DefWindowProc(child, msg, wp, lp);
      Activate(client, child);
      return r;
    }
    case WM_SETCURSOR: {
      // A button pressed anywhere in the child (its controls pass this up)
      // makes it the active one before the press is delivered.
      UINT mouse = HIWORD(static_cast<uintptr_t>(lp));
      if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
        if (Client* c = Live(client); c && c->active != child)
          Activate(client, child);
      return DefWindowProc(child, msg, wp, lp);
    }
    case WM_SETFOCUS:
      if (Client* c = Live(client); c && c->active != child)
        Activate(client, child);
      return DefWindowProc(child, msg, wp, lp);
    case WM_GETMINMAXINFO: {
      // Maximized, the frame and caption lie outside the client: only the
      // child's own client area shows.
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (!mm)
        return 0;
      RECT rc;
      GetClientRect(client, &rc);
      DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
      int f = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXBORDER);
      int top = f + ((style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER) : 0);
      mm->ptMaxPosition = POINT{static_cast<int16_t>(-f), static_cast<int16_t>(-top)};
      mm->ptMaxSize = POINT{static_cast<int16_t>(rc.right + 2 * f), static_cast<int16_t>(rc.bottom + top + f)};
      mm->ptMaxTrackSize = POINT{std::max(mm->ptMaxTrackSize.x, mm->ptMaxSize.x),
                                 std::max(mm->ptMaxTrackSize.y, mm->ptMaxSize.y)};
      return 0;
    }
    case WM_SIZE: {
      LRESULT r = DefWindowProc(child, msg, wp, lp);
      RefreshIconTitle(client, child);
      Client* c = Live(client);
      if (!c)
        return r;
      if (wp == SIZEICONIC && c->active == child && !c->arranging) {
        // The active document became an icon: the next open one takes over and
        // comes to the top, so the icon does not stay above it.
        for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
          if (h != child && IsMdiChild(*c, h) && Shown(h) && !IsIconic(h)) {
            Activate(client, h);
            break;
          }
        if (!(c = Live(client)))
          return r;
      }
      if (wp == SIZEFULLSCREEN && !c->arranging) {
        // Only one child is maximized at a time: the one maximized leads.
        for (HWND other : std::vector<HWND>(c->children))
          if (other != child && IsWindow(other) && IsZoomed(other))
            ShowWindow(other, SW_RESTORE);
        if ((c = Live(client)) && c->active != child)
          Activate(client, child);
      }
      Sync(client);
      return r;
    }
    case WM_CLOSE:
      SendMessage(client, WM_MDIDESTROY, static_cast<WPARAM>(child), 0);
      return 0;
    case WM_DESTROY:
      Unlink(client, child);
      return DefWindowProc(child, msg, wp, lp);
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          SendMessage(client, WM_MDINEXT, static_cast<WPARAM>(child), (wp & 0xFFF0) == SC_PREVWINDOW);
          return 0;
        case SC_MAXIMIZE:
          SendMessage(client, WM_MDIMAXIMIZE, static_cast<WPARAM>(child), 0);
          return 0;
        case SC_RESTORE:
          SendMessage(client, WM_MDIRESTORE, static_cast<WPARAM>(child), 0);
          return 0;
        case SC_KEYMENU:
          // Alt+minus: the child's own system menu; maximized, it is the
          // first item of the frame's menu bar.
          if (lp == '-') {
            if (Client* c = Live(client); c && IsZoomed(child) && c->barChild == child)
              return SendMessage(c->frame, msg, wp, '-');
            return DefWindowProc(child, msg, wp, ' ');
          }
          // Other menu keys belong to the frame's bar.
          if (Client* c = Live(client))
            return SendMessage(c->frame, msg, wp, lp);
          return 0;
        default:
          return DefWindowProc(child, msg, wp, lp);
      }
    default:
      return DefWindowProc(child, msg, wp, lp);
  }
}

BOOL TranslateMDISysAccel(HWND client, const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  Client* c = Live(client);
  if (!c || !c->active || !IsWindowEnabled(c->active))
    return FALSE;
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  bool alt = msg->message == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0;
  HWND child = c->active;
  switch (msg->wParam) {
    case VK_F4:
      if (!ctrl || alt)
        return FALSE;
      SendMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0);
      return TRUE;
    case VK_F5:
      // Restores a maximized or minimized child; a normal one stays as it is.
      if (!ctrl || alt || shift)
        return FALSE;
      if (IsZoomed(child) || IsIconic(child))
        SendMessage(child, WM_SYSCOMMAND, SC_RESTORE, 0);
      return TRUE;
    case VK_F6:
    case VK_TAB:
      if (!ctrl || alt)
        return FALSE;
      SendMessage(child, WM_SYSCOMMAND, shift ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
      return TRUE;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      if (!alt || ctrl)
        return FALSE;
      SendMessage(child, WM_SYSCOMMAND, SC_KEYMENU, '-');
      return TRUE;
    default:
      return FALSE;
  }
}
