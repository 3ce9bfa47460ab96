// Layout and painting of menu bars and popup menus in the flat look of the
// period: system font, menu colours, inverted highlight, gray text for grayed
// items, check marks, separators, column breaks, bitmaps and owner-drawn items.
#include <algorithm>
#include <cctype>

#include "controls/controls.h"
#include "menu/menu_internal.h"
#include "user/nonclient.h"
#include "win/windows.h"

namespace plat::menu {

namespace {

constexpr int kBarPad = 8;      // space left and right of a bar item's text
constexpr int kCheckGap = 4;    // space around the check-mark column
constexpr int kTabGap = 16;     // between an item's text and its shortcut label
constexpr int kRightPad = 20;   // right of the text: room for the submenu arrow, clear of a shortcut label
constexpr int kBarBreakGap = 4; // width taken by a column divider

// Borrows the screen DC with the system font selected, so that text can be measured before any
// menu window exists. dc must stay declared before oldFont, because members are initialised in
// declaration order and oldFont needs it.
struct Screen {
  HDC dc;
  HGDIOBJ oldFont;
  Screen() : dc(GetDC(0)), oldFont(SelectObject(dc, GetStockObject(SYSTEM_FONT))) {}
  ~Screen() {
    // The old font goes back first, as the DC must be returned as it was found.
    SelectObject(dc, oldFont);
    ReleaseDC(0, dc);
  }
};

// The text as shown: "&&" is one "&", a single "&" marks the mnemonic.
std::string Shown(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // Taking both ampersands here keeps the second from being read as a mark of its own: "Cut &&
      // &Paste" gives "Cut & Paste". A lone "&" at the end is dropped.
      if (i + 1 < s.size() && s[i + 1] == '&')
        out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Cuts at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O", and later tabs stay in the
// right part. Without a tab the right part is empty, which PaintItem takes as no shortcut label.
void Split(const std::string& text, std::string& left, std::string& right) {
  size_t tab = text.find('\t');
  left = tab == std::string::npos ? text : text.substr(0, tab);
  right = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Measures the text without its mnemonic marks, since they take no room when drawn. The result
// depends on the font selected in dc, so the system font must be selected first, as Screen and the
// paint functions do.
int TextWidth(HDC dc, const std::string& s) {
  std::string shown = Shown(s);
  return shown.empty() ? 0 : LOWORD(GetTextExtent(dc, shown.c_str(), static_cast<int>(shown.size())));
}

RECT R(int l, int t, int r, int b) {
  return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

// A null or unreadable bitmap counts as 0 x 0, so its item takes no height instead of a random
// one.
SIZE BitmapSize(HBITMAP b) {
  BITMAP bm{};
  if (!b || !GetObject(b, sizeof bm, &bm))
    return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Gives the bare size of an item; the layout functions add margins. An owner-drawn item sends a
// message to the owner, whose handler may change or destroy the menu, so a caller must check the
// menu again before it touches m.
SIZE Measure(HDC dc, HWND owner, Menu& m, size_t i, bool onBar) {
  Item& it = m.items[i];
  if (it.flags & MF_OWNERDRAW) {
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_MENU;
    // A popup item has no command id to report, so its menu handle stands in; PaintItem identifies
    // the item the same way.
    mi.itemID = it.popup ? it.popup : it.id;
    mi.itemData = it.data;
    // Preset so that an owner that fills in only the width still gets a usual height.
    mi.itemHeight = static_cast<UINT>(onBar ? GetSystemMetrics(SM_CYMENU) - 1 : ItemHeight());
    if (owner)
      SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    // Capping each side at 16383 keeps the cast to 16 bits from turning a huge answer negative.
    return SIZE{static_cast<int16_t>(std::min<UINT>(mi.itemWidth, 0x3FFF)),
                static_cast<int16_t>(std::min<UINT>(mi.itemHeight, 0x3FFF))};
  }
  if (it.flags & MF_BITMAP)
    return BitmapSize(it.bitmap);
  if (it.flags & MF_SEPARATOR)
    return SIZE{0, static_cast<int16_t>(onBar ? 0 : ItemHeight() / 2)};
  // LayoutPopup uses only the height from here for text items, because it measures the two sides
  // of the tab separately. LayoutBar uses only the width.
  return SIZE{static_cast<int16_t>(TextWidth(dc, it.text)), static_cast<int16_t>(ItemHeight())};
}

// FillRect accepts a system colour index plus one in place of a brush, so there is no brush to
// create or delete.
void Fill(HDC dc, RECT r, int color) {
  if (r.right > r.left && r.bottom > r.top)
    FillRect(dc, &r, static_cast<HBRUSH>(color + 1));
}

void CheckMark(HDC dc, int x, int y, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  // A tick in a 12 x 12 cell, two pixels thick.
  for (int k = 0; k < 2; ++k) {
    MoveTo(dc, x + 2, y + 5 + k);
    LineTo(dc, x + 5, y + 8 + k);
    LineTo(dc, x + 11, y + 2 + k);
  }
  // A pen can't be deleted while it is selected, so the old one is put back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Arrow(HDC dc, int x, int y, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  // LineTo leaves out its end point, so the four vertical strokes are 7, 5, 3 and 1 pixels long
  // and form a solid triangle pointing right.
  for (int k = 0; k < 4; ++k) {
    MoveTo(dc, x + k, y + k);
    LineTo(dc, x + k, y + 7 - k);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// Returns the mnemonic in upper case, or 0 if there is none; OnChar raises the typed character
// likewise before comparing. The unsigned char cast is needed because toupper is undefined for
// negative values.
char Mnemonic(const std::string& text) {
  size_t i = controls::MnemonicIndex(text);
  return i == std::string::npos ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

// The taller of a text line and the check mark, each with two pixels to spare, so neither is
// clipped.
int ItemHeight() {
  Screen s;
  TEXTMETRIC tm{};
  GetTextMetrics(s.dc, &tm);
  return std::max<int>(tm.tmHeight + tm.tmExternalLeading + 2, HIWORD(GetMenuCheckMarkDimensions()) + 2);
}

// Sets each item's rectangle relative to the bar's corner and returns the number of rows. The
// result is cached by width: a second call with the same width measures nothing, so code that
// changes the items must also change barWidth. Leaving early because the owner changed the menu
// does not record the width, so the next call starts again.
int LayoutBar(HWND owner, HMENU h, Menu& m, int width) {
  if (m.barWidth == width)
    return m.barRows;
  Screen s;
  int rowH = GetSystemMetrics(SM_CYMENU);
  int x = 0, row = 0;
  size_t rowStart = 0;
  // The item count means that no MF_HELP item has been found yet.
  size_t help = m.items.size();
  auto finishRow = [&](size_t end) {
    // Items from the MF_HELP item to the end of the row go to its right end.
    if (help >= rowStart && help < end) {
      int right = width;
      // Goes from right to left, packing items against the edge. In a bar 600 wide, a help item 50
      // wide followed by one 30 wide end at 520..570 and 570..600. The help item moves last, so
      // its first left edge still serves as the limit that keeps items from moving left of it.
      for (size_t k = end; k-- > help;) {
        int w = m.items[k].rc.right - m.items[k].rc.left;
        m.items[k].rc.left = static_cast<int16_t>(std::max(right - w, static_cast<int>(m.items[help].rc.left)));
        m.items[k].rc.right = static_cast<int16_t>(m.items[k].rc.left + w);
        right = m.items[k].rc.left;
      }
    }
  };
  for (size_t i = 0; i < m.items.size(); ++i) {
    SIZE sz = Measure(s.dc, owner, m, i, true);
    if (M(h) != &m || i >= m.items.size())
      return row + 1;  // the owner destroyed or changed the menu while measuring
    // Taken only after Measure, as the owner's handler may have made the item vector move its
    // contents.
    Item& it = m.items[i];
    int w = (it.flags & (MF_BITMAP | MF_OWNERDRAW)) ? sz.cx + 2 : sz.cx + 2 * kBarPad;
    if (it.flags & MF_SEPARATOR)
      w = 0;
    // The first item of a row never wraps, or an item wider than the bar would leave an empty row
    // before it.
    bool wrap = i > rowStart && (x + w > width || (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK)));
    if (wrap) {
      finishRow(i);
      ++row;
      x = 0;
      rowStart = i;
    }
    if ((it.flags & MF_HELP) && help == m.items.size())
      help = i;
    // One pixel short of the row height, which leaves room for the line PaintMenuBar draws under
    // the last row.
    it.rc = R(x, row * rowH, x + w, row * rowH + rowH - 1);
    x += w;
  }
  finishRow(m.items.size());
  m.barWidth = width;
  m.barRows = m.items.empty() ? 1 : row + 1;
  return m.barRows;
}

int BarHeightFor(HWND hwnd, int windowWidth) {
  HMENU h = GetMenu(hwnd);
  if (!h)
    return 0;
  Menu* m = M(h);
  if (!m)
    return GetSystemMetrics(SM_CYMENU);  // a destroyed bar keeps its place
  DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((ex & WS_EX_DLGMODALFRAME) || (style & WS_CAPTION) == WS_DLGFRAME)
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & (WS_BORDER | WS_DLGFRAME))
    frame = GetSystemMetrics(SM_CXBORDER);
  // The bar lies inside both side frames: a window 640 wide with a frame of 4 gives 632. The
  // minimum of 1 also keeps the width from equalling the -1 that LayoutPopup leaves in barWidth.
  int rows = LayoutBar(hwnd, h, *m, std::max(1, windowWidth - 2 * frame));
  return rows * GetSystemMetrics(SM_CYMENU);
}

// Works column by column: measures all items of a column, derives its width, then stacks the
// rectangles from the top. The size returned covers the client area only; OpenPopup adds the
// borders.
SIZE LayoutPopup(HWND owner, HMENU h, Menu& m) {
  Screen s;
  int checkW = LOWORD(GetMenuCheckMarkDimensions());
  int leftMargin = checkW + 2 * kCheckGap;
  int x = 0, height = 0;
  size_t col = 0;
  while (col < m.items.size() || (col == 0 && m.items.empty())) {
    if (m.items.empty())
      break;
    // One column: from col to the next item that breaks.
    size_t end = col + 1;
    while (end < m.items.size() && !(m.items[end].flags & (MF_MENUBREAK | MF_MENUBARBREAK)))
      ++end;
    if (col > 0 && (m.items[col].flags & MF_MENUBARBREAK))
      x += kBarBreakGap;
    int leftW = 0, rightW = 0, drawnW = 0;
    std::vector<SIZE> sizes;
    for (size_t i = col; i < end; ++i) {
      SIZE sz = Measure(s.dc, owner, m, i, false);
      if (M(h) != &m || end > m.items.size())
        return SIZE{1, 1};  // the owner destroyed or changed the menu while measuring
      sizes.push_back(sz);
      const Item& it = m.items[i];
      if (it.flags & (MF_BITMAP | MF_OWNERDRAW)) {
        drawnW = std::max<int>(drawnW, sz.cx);
      } else if (!(it.flags & MF_SEPARATOR)) {
        std::string l, r;
        Split(it.text, l, r);
        leftW = std::max(leftW, TextWidth(s.dc, l));
        rightW = std::max(rightW, TextWidth(s.dc, r));
      }
    }
    // With a check mark 12 wide, text 60 and label 40, this is 20 + 60 + 16 + 40 + 20 = 156. A
    // column without labels drops the 16 and the 40.
    int textW = leftMargin + leftW + (rightW ? kTabGap + rightW : 0) + kRightPad;
    int colW = std::max(textW, drawnW + leftMargin);
    int y = 0;
    for (size_t i = col; i < end; ++i) {
      int h = sizes[i - col].cy;
      if (m.items[i].flags & MF_OWNERDRAW)
        m.items[i].rc = R(x, y, x + std::max<int>(sizes[i - col].cx, colW), y + h);
      else
        m.items[i].rc = R(x, y, x + colW, y + h);
      y += h;
    }
    height = std::max(height, y);
    x += colW;
    col = end;
  }
  m.barWidth = -1;  // the items' rectangles are now a popup's
  return SIZE{static_cast<int16_t>(std::max(x, 1)), static_cast<int16_t>(std::max(height, 1))};
}

// Needs rectangles from a finished layout, a DC whose origin matches them, and the system font
// selected. The action matters only to owner-drawn items, which the owner paints whole, background
// included.
void PaintItem(HDC dc, HWND owner, HMENU h, Menu& m, size_t i, bool onBar, UINT action) {
  Item& it = m.items[i];
  RECT rc = it.rc;
  bool hilite = (it.flags & MF_HILITE) && !(it.flags & MF_SEPARATOR);
  bool gray = (it.flags & MF_GRAYED) != 0;
  if (it.flags & MF_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_MENU;
    di.itemID = it.popup ? it.popup : it.id;
    di.itemAction = action;
    di.itemState = (hilite ? ODS_SELECTED : 0) | (gray ? ODS_GRAYED : 0) | ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                   ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = rc;
    di.itemData = it.data;
    if (owner)
      SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    return;
  }
  Fill(dc, rc, hilite ? COLOR_HIGHLIGHT : COLOR_MENU);
  if (it.flags & MF_SEPARATOR) {
    if (!onBar) {
      int y = (rc.top + rc.bottom) / 2;
      Fill(dc, R(rc.left, y, rc.right, y + 1), COLOR_MENUTEXT);
    }
    return;
  }
  // Gray wins over the highlight, so a grayed item stays recognisable while selected.
  COLORREF fg = GetSysColor(gray ? COLOR_GRAYTEXT : hilite ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  int checkW = LOWORD(GetMenuCheckMarkDimensions()), checkH = HIWORD(GetMenuCheckMarkDimensions());
  int leftMargin = onBar ? 1 : checkW + 2 * kCheckGap;
  if (!onBar && (it.flags & MF_CHECKED))
    CheckMark(dc, rc.left + kCheckGap, (rc.top + rc.bottom - checkH) / 2, fg);
  if (it.flags & MF_BITMAP) {
    SIZE sz = BitmapSize(it.bitmap);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, it.bitmap);
    int bx = rc.left + leftMargin, by = rc.top + (rc.bottom - rc.top - sz.cy) / 2;
    BitBlt(dc, bx, by, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    if (hilite) {
      RECT b = R(bx, by, bx + sz.cx, by + sz.cy);
      InvertRect(dc, &b);
    }
    return;
  }
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, fg);
  std::string left, right;
  Split(it.text, left, right);
  if (onBar) {
    RECT t = rc;
    DrawText(dc, left.c_str(), static_cast<int>(left.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  } else {
    RECT t = R(rc.left + leftMargin, rc.top, rc.right, rc.bottom);
    DrawText(dc, left.c_str(), static_cast<int>(left.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!right.empty()) {
      // Shortcut labels line up in a column at the right of the widest text.
      int leftW = 0;
      // Items sharing a left edge are in the same column. Their widest text is found again here,
      // since the layout doesn't store it; margin and gap must match LayoutPopup or labels would
      // leave the room reserved for them.
      for (const Item& o : m.items)
        if (o.rc.left == rc.left && !(o.flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) {
          std::string l, r;
          Split(o.text, l, r);
          leftW = std::max(leftW, TextWidth(dc, l));
        }
      RECT rt = R(rc.left + leftMargin + leftW + kTabGap, rc.top, rc.right, rc.bottom);
      DrawText(dc, right.c_str(), static_cast<int>(right.size()), &rt, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    if (it.popup)
      Arrow(dc, rc.right - kRightPad / 2 - 2, (rc.top + rc.bottom) / 2 - 3, fg);  // 8 pixels after the label column
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void PaintPopup(HDC dc, HWND wnd, HWND owner, HMENU h, Menu& m) {
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  RECT all;
  GetClientRect(wnd, &all);
  Fill(dc, all, COLOR_MENU);
  for (size_t i = 0; i < m.items.size(); ++i) {
    if (i > 0 && (m.items[i].flags & MF_MENUBARBREAK)) {
      // Falls within the gap LayoutPopup left before the column: for an item starting at 104 the
      // gap is 100..103 and the line is at 101.
      int x = m.items[i].rc.left - kBarBreakGap / 2 - 1;
      Fill(dc, R(x, all.top, x + 1, all.bottom), COLOR_MENUTEXT);
    }
    PaintItem(dc, owner, h, m, i, false, ODA_DRAWENTIRE);
  }
  SelectObject(dc, oldFont);
}

void PaintMenuBar(HWND hwnd) {
  HMENU h = GetMenu(hwnd);
  if (!h || !IsWindowVisible(hwnd) || IsIconic(hwnd))
    return;
  user::NcLayout L = user::LayoutOf(hwnd);
  RECT bar = L.menuBar;
  if (bar.right <= bar.left || bar.bottom <= bar.top)
    return;
  // The bar lies outside the client area, so a client DC could not reach it.
  HDC dc = GetWindowDC(hwnd);
  if (!dc)
    return;
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  Fill(dc, bar, COLOR_MENU);
  if (Menu* m = M(h)) {
    LayoutBar(hwnd, h, *m, bar.right - bar.left);
    // Items are laid out from the bar's corner; the window DC draws from the window's.
    SetViewportOrg(dc, bar.left, bar.top);
    for (size_t i = 0; i < m->items.size(); ++i)
      PaintItem(dc, hwnd, h, *m, i, true, ODA_DRAWENTIRE);
    // The line below is given in window coordinates, so the origin must be back at the window's
    // corner first.
    SetViewportOrg(dc, 0, 0);
  }
  // The line under the bar.
  Fill(dc, R(bar.left, bar.bottom - 1, bar.right, bar.bottom), COLOR_WINDOWFRAME);
  SelectObject(dc, oldFont);
  ReleaseDC(hwnd, dc);
}

}  // namespace plat::menu
