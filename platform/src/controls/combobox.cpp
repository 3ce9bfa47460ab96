// The COMBOBOX control: an edit field (or a selection field) over a list that
// is always shown (simple) or drops down as a popup below the field.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "controls/listbox_internal.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/misc.h"
#include "win/resource.h"

namespace plat::controls {

namespace {

// Runs a combo box as a parent window around a real list box and, except for the drop-down list
// kind, a real edit control. Window messages arrive at ComboBoxWndProc, which finds the window's
// Combo record and hands item work to the list and text work to the edit. The children report back
// through WM_COMMAND, and there the field is brought in line with the list and the parent gets
// CBN_ codes. Opening and closing go through Drop, which keeps the dropped flag, the mouse capture
// and the popup in step. Sent messages can re-enter this code or destroy the window, so the record
// is looked up again after some of them.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// Lives from WM_NCCREATE to WM_NCDESTROY. The edit and list handles stay 0 until WM_CREATE has
// made the children, and a reference to the record dangles once the window is gone.
struct Combo {
  HWND edit = 0;  // 0 for a drop-down list
  HWND list = 0;
  HFONT font = 0;
  bool dropped = false;
  bool focused = false;
  int fieldHeight = 20;  // the closed height
  int dropHeight = 100;  // the list's height when it drops
  bool settingField = false;  // the field follows the list: no edit notifications
  DWORD listBars = 0;         // WS_VSCROLL/WS_HSCROLL the combo box was given, for its list
};

PerWindow<Combo>& Combos() {
  static PerWindow<Combo> p;
  return p;
}

// The edit class's own procedure, saved when the first combo box subclasses its edit.
// ComboEditProc passes on through it for the edits of all combo boxes.
WNDPROC g_editProc = nullptr;

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
// The kind is a number in the low two bits, not a set of flags: CBS_DROPDOWNLIST (3) contains the
// bits of both CBS_SIMPLE (1) and CBS_DROPDOWN (2). Compare the whole value instead of testing one
// bit.
DWORD Kind(HWND h) { return Style(h) & 3; }
bool Simple(HWND h) { return Kind(h) == CBS_SIMPLE; }
bool DropList(HWND h) { return Kind(h) == CBS_DROPDOWNLIST; }
bool OwnerDrawn(HWND h) { return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

// A width of 0 for the simple kind makes ArrowRect empty, so hit tests on the arrow fail there
// without a separate check.
int ArrowWidth(HWND h) { return Simple(h) ? 0 : GetSystemMetrics(SM_CXVSCROLL); }

int FontHeight(HWND h, HFONT font) { return std::max<int>(1, ControlFontMetrics(h, font).tmHeight); }

// The field and the arrow split the top fieldHeight rows of the client area. With a client width
// of 120 and an arrow width of 16, the field spans 0 to 104 and ArrowRect 104 to 120. The max with
// rc.left stops a very narrow window from giving a negative width.
RECT FieldRect(HWND h, const Combo& c) {
  RECT rc;
  GetClientRect(h, &rc);
  rc.bottom = static_cast<int16_t>(std::min<int>(rc.bottom, c.fieldHeight));
  rc.right = static_cast<int16_t>(std::max<int>(rc.left, rc.right - ArrowWidth(h)));
  return rc;
}

RECT ArrowRect(HWND h, const Combo& c) {
  RECT rc;
  GetClientRect(h, &rc);
  rc.bottom = static_cast<int16_t>(std::min<int>(rc.bottom, c.fieldHeight));
  rc.left = static_cast<int16_t>(std::max<int>(rc.left, rc.right - ArrowWidth(h)));
  return rc;
}

int CurSel(const Combo& c) { return static_cast<int>(SendMessage(c.list, LB_GETCURSEL, 0, 0)); }

// Returns an empty string when the list rejects the index. The buffer has spare bytes past the
// reported length for the terminator, and the result is then cut at the first NUL.
std::string ItemText(const Combo& c, int i) {
  LRESULT n = SendMessage(c.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0)
    return {};
  std::string s(static_cast<size_t>(n) + 4, '\0');
  SendMessage(c.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(std::strlen(s.c_str()));
  return s;
}

// An owner-drawn list without CBS_HASSTRINGS holds item data instead of text, so its items must
// not be shown in the edit as strings.
bool ListHasStrings(HWND h) { return !OwnerDrawn(h) || (Style(h) & CBS_HASSTRINGS); }

// Shows the selected item in the field: the edit gets its text, selected.
void ShowSelection(HWND h, Combo& c) {
  int i = CurSel(c);
  if (c.edit) {
    std::string s = i >= 0 && ListHasStrings(h) ? ItemText(c, i) : std::string();
    // WM_SETTEXT makes the edit send EN_UPDATE and EN_CHANGE back to this window before it
    // returns. The flag lets the WM_COMMAND branch drop them, so the parent sees CBN_EDITUPDATE
    // and CBN_EDITCHANGE for the user's typing but not for this copy.
    c.settingField = true;
    SendMessage(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
    // A handler run by the message may have destroyed the combo box, and c would then refer to a
    // freed record.
    if (!Combos().Get(h))
      return;
    c.settingField = false;
    if (c.focused)
      SendMessage(c.edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Opens or closes the popup list. A call that asks for the present state returns at once, so
// callers need not check first and CBN_DROPDOWN is sent once per opening.
void Drop(HWND h, Combo& c, bool show) {
  if (Simple(h) || show == c.dropped)
    return;
  if (show) {
    // Sent before the list is measured and shown, so the parent can still fill it or change its
    // selection. It can also destroy the window, hence the lookup that follows.
    Notify(h, CBN_DROPDOWN);
    if (!Combos().Get(h))
      return;
    RECT wr;
    GetWindowRect(h, &wr);
    int height = c.dropHeight;
    if (!(Style(h) & (CBS_NOINTEGRALHEIGHT | CBS_OWNERDRAWVARIABLE))) {
      // Whole items only, inside the list's border.
      int item = std::max(1, static_cast<int>(SendMessage(c.list, LB_GETITEMHEIGHT, 0, 0)));
      // The height is rounded down to whole items, but to no fewer than one. With a drop height of
      // 100, a border of 2 and items of 16, (100 - 2) / 16 gives 6 items and a height of 2 + 96 =
      // 98.
      int border = 2 * GetSystemMetrics(SM_CYBORDER);
      height = border + std::max(1, (height - border) / item) * item;
    }
    // The list is a popup, so it is placed in screen coordinates, directly below the field and as
    // wide as the whole combo box. SWP_NOACTIVATE leaves the activation where it was.
    SetWindowPos(c.list, HWND_TOP, wr.left, wr.top + c.fieldHeight, wr.right - wr.left, height,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    int sel = CurSel(c);
    if (sel >= 0)
      SendMessage(c.list, LB_SETTOPINDEX, static_cast<WPARAM>(sel), 0);
    c.dropped = true;
    SendMessage(c.list, LBX_DROPMODE, 1, 0);
    // With the capture the list also receives mouse clicks made outside it.
    SetCapture(c.list);
  } else {
    // Cleared before the calls below, so that a nested request to close, made while they run,
    // returns at the top of Drop.
    c.dropped = false;
    SendMessage(c.list, LBX_DROPMODE, 0, 0);
    // The capture may have passed to another window by now, and that one must keep it.
    if (GetCapture() == c.list)
      ReleaseCapture();
    ShowWindow(c.list, SW_HIDE);
    if (c.edit && c.focused)
      SendMessage(c.edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Moves the selection by a key as the user does: CBN_SELCHANGE follows from the list.
void MoveSelection(const Combo& c, int vk) {
  // An empty list, or an error from the count, ends here; std::clamp below needs n - 1 to be at
  // least 0.
  int n = static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0));
  if (n <= 0)
    return;
  // CurSel is -1 with no selection, so up and down both start at item 0. Other results are
  // clamped: in a list of 10, page down from item 5 gives 13 and lands on 9, and page up gives -3
  // and lands on 0.
  int i = CurSel(c);
  switch (vk) {
    case VK_UP: i = i < 0 ? 0 : i - 1; break;
    case VK_DOWN: i = i < 0 ? 0 : i + 1; break;
    case VK_PRIOR: i -= 8; break;
    case VK_NEXT: i += 8; break;
    case VK_HOME: i = 0; break;
    case VK_END: i = n - 1; break;
    default: return;
  }
  i = std::clamp(i, 0, n - 1);
  // At either end the index does not change, and skipping the message then spares the parent a
  // selection change that did not happen. LB_SETCURSEL would not do here, as it sends no
  // notification.
  if (i != CurSel(c))
    SendMessage(c.list, LBX_USERSELECT, static_cast<WPARAM>(i), 0);
}

// Keys the combo box takes from its field. True when used.
bool ComboKey(HWND h, Combo& c, UINT msg, int vk, LPARAM lp) {
  // Bit 29 of lParam is the context code, set while ALT is held. WM_SYSKEYDOWN can also arrive
  // without it when no window has the focus.
  const bool alt = msg == WM_SYSKEYDOWN && (lp & 0x20000000L);
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (msg == WM_KEYDOWN || alt)
      Drop(h, c, !c.dropped);
    return true;
  }
  if (msg != WM_KEYDOWN)
    return false;
  // Return and Escape are taken just while the list is open. With it closed they are left unused.
  if (c.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    Drop(h, c, false);
    return true;
  }
  if (vk == VK_UP || vk == VK_DOWN) {
    MoveSelection(c, vk);
    return true;
  }
  // With an edit field these keys are left to the edit, where Home and End move the caret. A
  // drop-down list has no caret, so they move the selection.
  if (DropList(h) && (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END)) {
    MoveSelection(c, vk);
    return true;
  }
  return false;
}

// The edit field of a combo box passes the combo's keys to it.
LRESULT ComboEditProc(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  // The edit is a direct child of the combo box, so its parent handle is the key to the record. If
  // the record is already gone, messages still reach the edit's own procedure.
  HWND h = GetParent(e);
  Combo* c = Combos().Get(h);
  if (c) {
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && ComboKey(h, *c, msg, static_cast<int>(wp), lp))
      return 0;
    if (msg == WM_CHAR && (wp == '\r' || wp == 0x1B) && c->dropped)
      return 0;
    // While the list is open, the dialog manager must leave Return and Escape to the field;
    // otherwise they would act on the dialog's buttons instead of closing the list.
    if (msg == WM_GETDLGCODE)
      return CallWindowProc(g_editProc, e, msg, wp, lp) | (c->dropped ? DLGC_WANTALLKEYS : 0);
  }
  return CallWindowProc(g_editProc, e, msg, wp, lp);
}

// Fits the children to the client area. The popup list of the other kinds is left alone here,
// because Drop places it each time it opens.
void Layout(HWND h, Combo& c) {
  RECT rc;
  GetClientRect(h, &rc);
  if (c.edit) {
    RECT f = FieldRect(h, c);
    MoveWindow(c.edit, f.left, f.top, f.right - f.left, f.bottom - f.top, TRUE);
  }
  if (Simple(h))
    MoveWindow(c.list, 0, c.fieldHeight, rc.right, std::max(0, rc.bottom - c.fieldHeight), TRUE);
}

// The arrow is four one-pixel rows, each two pixels narrower than the one above: k = 0 covers cx -
// 3 to cx + 4 (7 pixels) and k = 3 covers cx to cx + 1 (1 pixel).
void DrawArrow(HDC dc, const RECT& r) {
  FillRect(dc, &r, SysBrush(COLOR_BTNFACE));
  FrameRect(dc, &r, SysBrush(COLOR_WINDOWFRAME));
  HBRUSH arrow = SysBrush(COLOR_BTNTEXT);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
  for (int k = 0; k < 4; ++k) {
    RECT line;
    SetRect(&line, cx - 3 + k, cy + k - 1, cx + 4 - k, cy + k);
    FillRect(dc, &line, arrow);
  }
}

// With an edit child just the arrow is drawn here, since the edit paints the field itself. A
// drop-down list has its field drawn from the list's current selection.
void Paint(HWND h, Combo& c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HFONT old = SelectControlFont(dc, c.font);
  if (!Simple(h))
    DrawArrow(dc, ArrowRect(h, c));
  if (!c.edit) {
    RECT f = FieldRect(h, c);
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_LISTBOX);
    FillRect(dc, &f, bg);
    FrameRect(dc, &f, SysBrush(COLOR_WINDOWFRAME));
    RECT in = f;
    InflateRect(&in, -1, -1);
    int i = CurSel(c);
    if (OwnerDrawn(h)) {
      if (i >= 0) {
        // The owner draws the selected item into the field using the same structure as for list
        // items, with the combo box as the sender and the field's inner rectangle as the place.
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        di.itemID = static_cast<UINT>(i);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (c.focused ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        di.hwndItem = h;
        di.hDC = dc;
        di.rcItem = in;
        di.itemData = static_cast<DWORD>(SendMessage(c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        SendMessage(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      }
    } else {
      // The highlight shows the focus on a closed combo box. While the list is open, the field is
      // drawn plain.
      if (c.focused && !c.dropped) {
        FillRect(dc, &in, SysBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else if (!IsWindowEnabled(h)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      }
      SetBkMode(dc, TRANSPARENT);
      if (i >= 0) {
        std::string s = ItemText(c, i);
        TextOut(dc, in.left + 2, in.top + 1, s.c_str(), static_cast<int>(s.size()));
      }
      if (c.focused && !c.dropped)
        DrawFocusRect(dc, &in);
    }
  }
  // The old font goes back before EndPaint, so the control's font is not left selected in a DC
  // that is given up.
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// Owner-draw messages of the list go to the combo box's parent as its own.
LRESULT ForwardOwnerDraw(HWND h, UINT msg, LPARAM lp) {
  // The structure is changed in place and the same pointer is sent on, so what the parent writes,
  // such as the itemHeight for WM_MEASUREITEM, gets back to the list.
  UINT id = static_cast<UINT>(GetDlgCtrlID(h));
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      mi->CtlType = ODT_COMBOBOX;
      mi->CtlID = id;
      break;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = h;
      break;
    }
    case WM_DELETEITEM: {
      auto* di = reinterpret_cast<DELETEITEMSTRUCT*>(lp);
      di->CtlType = ODT_COMBOBOX;
      di->CtlID = id;
      di->hwndItem = h;
      break;
    }
    case WM_COMPAREITEM: {
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
      ci->CtlType = ODT_COMBOBOX;
      ci->CtlID = id;
      ci->hwndItem = h;
      break;
    }
    default:
      break;
  }
  HWND parent = GetParent(h);
  return parent ? SendMessage(parent, msg, id, lp) : 0;
}

// Reached from WM_SETFOCUS for a drop-down list and from EN_SETFOCUS when there is an edit. The
// focused flag keeps a repeated call from sending CBN_SETFOCUS twice.
void FocusGained(HWND h, Combo& c) {
  if (c.focused)
    return;
  c.focused = true;
  if (c.edit)
    SendMessage(c.edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, CBN_SETFOCUS);
}

void FocusLost(HWND h, Combo& c) {
  if (!c.focused)
    return;
  // Must be cleared before Drop, which would otherwise select the edit's text again while closing.
  c.focused = false;
  Drop(h, c, false);
  // A start position of -1 (0xFFFF) removes the selection from the edit.
  if (c.edit)
    SendMessage(c.edit, EM_SETSEL, 0, MAKELONG(0xFFFF, 0xFFFF));
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, CBN_KILLFOCUS);
}

// Messages about the list's items pass to it; the field follows the selection.
LRESULT ToList(HWND h, Combo& c, UINT lbMsg, WPARAM wp, LPARAM lp) {
  // The list's result is returned unchanged, which works because CB_ERR and CB_ERRSPACE have the
  // same values as LB_ERR and LB_ERRSPACE.
  LRESULT r = SendMessage(c.list, lbMsg, wp, lp);
  if (r == LB_ERRSPACE)
    Notify(h, CBN_ERRSPACE);
  return r;
}

}  // namespace

// Messages that come before WM_NCCREATE or after WM_NCDESTROY find no record and get the default
// handling, so the cases below can rely on c.
LRESULT ComboBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    Combo& c = Combos().Create(h);
    // Scroll-bar styles belong to the list, not to the combo box's own window.
    DWORD st = Style(h);
    c.listBars = st & (WS_VSCROLL | WS_HSCROLL);
    if (c.listBars)
      SetWindowLong(h, GWL_STYLE, static_cast<LONG_PTR>(st & ~(WS_VSCROLL | WS_HSCROLL)));
    return DefWindowProc(h, msg, wp, lp);
  }
  Combo* cp = Combos().Get(h);
  if (!cp)
    return DefWindowProc(h, msg, wp, lp);
  Combo& c = *cp;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      DWORD st = static_cast<DWORD>(cs->style);
      // The field is the text height plus 6 pixels for border and margin: a font 16 high gives 22.
      c.fieldHeight = FontHeight(h, c.font) + 6;
      if (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        // The owner sizes the selection field too: item -1.
        MEASUREITEMSTRUCT mi{};
        mi.CtlType = ODT_COMBOBOX;
        mi.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        mi.itemID = static_cast<UINT>(-1);
        mi.itemWidth = static_cast<UINT>(std::max<int>(0, cs->cx - GetSystemMetrics(SM_CXVSCROLL)));
        // Filled in beforehand, so a parent that does not answer leaves the font's height in
        // force. The answer is limited to 1 to 255 before the 6 pixels are added back.
        mi.itemHeight = static_cast<UINT>(c.fieldHeight - 6);
        if (HWND parent = GetParent(h))
          SendMessage(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        c.fieldHeight = std::clamp<int>(static_cast<int>(mi.itemHeight), 1, 255) + 6;
      }
      DWORD ls = WS_BORDER | LBS_NOTIFY | c.listBars;
      if (st & CBS_SORT)
        ls |= LBS_SORT;
      if (st & CBS_OWNERDRAWFIXED)
        ls |= LBS_OWNERDRAWFIXED;
      if (st & CBS_OWNERDRAWVARIABLE)
        ls |= LBS_OWNERDRAWVARIABLE;
      if (st & CBS_HASSTRINGS)
        ls |= LBS_HASSTRINGS;
      if (st & CBS_NOINTEGRALHEIGHT)
        ls |= LBS_NOINTEGRALHEIGHT;
      HINSTANCE inst = static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE));
      // Set for this one CreateWindow call and cleared before the result is checked, so a failure
      // does not leave it set for the next list.
      SetNextListOwner(h);
      if ((st & 3) == CBS_SIMPLE) {
        c.list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | ls, 0, c.fieldHeight, cs->cx,
                              std::max(0, cs->cy - c.fieldHeight), h, static_cast<HMENU>(kListId), inst, nullptr);
      } else {
        // The height given at creation covers the field and the dropped list together: 120 with a
        // field of 22 leaves 98 for the list. A height too small for that still gives the list as
        // much room as the field.
        c.dropHeight = std::max(c.fieldHeight, cs->cy - c.fieldHeight);
        // A popup instead of a child, because a child would be clipped to the combo box, which is
        // just the field's height when closed.
        c.list = CreateWindow("ComboLBox", "", WS_POPUP | ls, 0, 0, cs->cx, c.dropHeight, h,
                              static_cast<HMENU>(0), inst, nullptr);
      }
      SetNextListOwner(0);
      if (!c.list)
        return -1;
      if ((st & 3) != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | WS_BORDER | ((st & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                   ((st & CBS_OEMCONVERT) ? ES_OEMCONVERT : 0);
        RECT f = FieldRect(h, c);
        // The window name can be a resource ordinal instead of a string pointer, and the edit must
        // not be given that as text.
        c.edit = CreateWindow("EDIT", cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "", es,
                              f.left, f.top, f.right - f.left, c.fieldHeight, h, static_cast<HMENU>(kEditId),
                              inst, nullptr);
        if (!c.edit)
          return -1;
        WNDPROC old = reinterpret_cast<WNDPROC>(
            SetWindowLong(c.edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
        // Set before Layout runs, because moving the edit sends it messages that ComboEditProc
        // passes on through this pointer.
        if (!g_editProc)
          g_editProc = old;
      }
      // The window was created with the list's height included, so it is now cut down to the
      // closed height.
      if ((st & 3) != CBS_SIMPLE)
        SetWindowPos(h, 0, 0, 0, cs->cx, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      Layout(h, c);
      return 0;
    }
    case WM_NCDESTROY:
      // A popup list is not a child and so does not go away as part of the child windows. IsWindow
      // covers a list that has already been destroyed.
      if (c.list && IsWindow(c.list) && !(GetWindowLong(c.list, GWL_STYLE) & WS_CHILD))
        DestroyWindow(c.list);
      // Frees the record c refers to; after this line just h and the message parameters may be
      // used.
      Combos().Drop(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_SIZE:
      Layout(h, c);
      return 0;
    case WM_PAINT:
      Paint(h, c);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(static_cast<HDC>(wp), &rc, SysBrush(COLOR_WINDOW));
      return 1;
    }
    case WM_ENABLE:
      if (c.edit)
        EnableWindow(c.edit, wp != 0);
      EnableWindow(c.list, wp != 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      c.font = static_cast<HFONT>(wp);
      if (c.edit)
        SendMessage(c.edit, WM_SETFONT, wp, lp);
      SendMessage(c.list, WM_SETFONT, wp, lp);
      c.fieldHeight = FontHeight(h, c.font) + 6;
      if (!Simple(h)) {
        RECT wr;
        GetWindowRect(h, &wr);
        SetWindowPos(h, 0, 0, 0, wr.right - wr.left, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(h, c);
      if (LOWORD(lp))
        InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return c.font;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (c.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      // The focus moves on to the edit, and its EN_SETFOCUS then leads to FocusGained. The
      // WM_KILLFOCUS this causes here is ignored below, as the combo box as a whole still has the
      // focus.
      if (c.edit) {
        SetFocus(c.edit);
        return 0;
      }
      FocusGained(h, c);
      return 0;
    case WM_KILLFOCUS:
      if (!c.edit)
        FocusLost(h, c);
      return 0;
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lp);
      if (c.edit)
        return SendMessage(c.edit, WM_SETTEXT, 0, lp);
      // A drop-down list shows only its items: the text selects one.
      LRESULT i = SendMessage(c.list, LB_FINDSTRING, static_cast<WPARAM>(-1), lp);
      if (i < 0 || !s)
        return CB_ERR;
      // LB_FINDSTRING matches by prefix, so "Gr" selects the first item that begins with it.
      // LB_SETCURSEL does not notify, so the parent gets no CBN_SELCHANGE for a text it set
      // itself.
      SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (c.edit)
        return SendMessage(c.edit, msg, wp, lp);
      int i = CurSel(c);
      std::string s = i >= 0 ? ItemText(c, i) : std::string();
      if (msg == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(s.size());
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0)
        return 0;
      // wp counts the terminator: a buffer of 5 receives "Oran" from "Orange" and the result is 4.
      size_t n = std::min(s.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(buf, s.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (ComboKey(h, c, msg, static_cast<int>(wp), lp))
        return 0;
      // Unused system keys go to the default handling, which the menu keys depend on.
      return msg == WM_SYSKEYDOWN ? DefWindowProc(h, msg, wp, lp) : 0;
    case WM_CHAR:
      if (!c.edit)
        SendMessage(c.list, WM_CHAR, wp, lp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt = MAKEPOINT(lp);
      HWND target = c.edit ? c.edit : h;
      if (GetFocus() != target)
        SetFocus(target);
      // Moving the focus sends notifications to the parent, which may destroy the combo box in
      // reply.
      if (!(cp = Combos().Get(h)))
        return 0;
      RECT a = ArrowRect(h, c);
      RECT f = FieldRect(h, c);
      // A drop-down list opens by a click anywhere in its field, the other drop-down kind by its
      // arrow alone.
      if (PtInRect(&a, pt) || (DropList(h) && PtInRect(&f, pt)))
        Drop(h, c, !c.dropped);
      return 0;
    }
    case WM_COMMAND: {
      HWND from = static_cast<HWND>(LOWORD(lp));
      int code = static_cast<int16_t>(HIWORD(lp));
      // The second test matters for a drop-down list: its edit handle is 0 and would match a
      // command that carries no control handle.
      if (from == c.edit && c.edit) {
        switch (code) {
          case EN_SETFOCUS: FocusGained(h, c); break;
          case EN_KILLFOCUS: FocusLost(h, c); break;
          case EN_UPDATE:
            if (!c.settingField)
              Notify(h, CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!c.settingField)
              Notify(h, CBN_EDITCHANGE);
            break;
          case EN_ERRSPACE: Notify(h, CBN_ERRSPACE); break;
          default: break;
        }
      } else if (from == c.list) {
        switch (code) {
          case LBN_SELCHANGE:
            // The field is updated first, so a parent that reads the combo box's text in its
            // CBN_SELCHANGE handler gets the new item.
            ShowSelection(h, c);
            Notify(h, CBN_SELCHANGE);
            break;
          case LBN_DBLCLK:
            Notify(h, CBN_DBLCLK);
            break;
          case LBN_ERRSPACE:
            Notify(h, CBN_ERRSPACE);
            break;
          default:
            break;
        }
      }
      return 0;
    }
    case LBX_ENDDROP:
      Drop(h, c, false);
      return 0;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
      return ForwardOwnerDraw(h, msg, lp);
    case WM_CTLCOLOR: {
      // Colour requests from the edit and the list pass to the combo box's parent, which can thus
      // colour them like its other controls. A zero answer gets the default colours.
      HWND parent = GetParent(h);
      LRESULT r = parent ? SendMessage(parent, msg, wp, lp) : 0;
      return r ? r : DefaultCtlColor(static_cast<HDC>(wp), HIWORD(lp));
    }

    case CB_ADDSTRING:
      return ToList(h, c, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING:
      return ToList(h, c, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      // Must be read before the deletion changes the selection. An index of 0xFFFF becomes -1 and
      // equals "no selection", but the list then answers LB_ERR and the field is left alone.
      bool wasSel = CurSel(c) == static_cast<int16_t>(static_cast<WORD>(wp));
      LRESULT r = ToList(h, c, LB_DELETESTRING, wp, lp);
      if (wasSel && r != LB_ERR)
        ShowSelection(h, c);
      return r;
    }
    case CB_RESETCONTENT:
      SendMessage(c.list, LB_RESETCONTENT, 0, 0);
      ShowSelection(h, c);
      return CB_OKAY;
    case CB_DIR:
      return ToList(h, c, LB_DIR, wp, lp);
    case CB_GETCOUNT:
      return SendMessage(c.list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
      return CurSel(c);
    case CB_SETCURSEL: {
      LRESULT r = SendMessage(c.list, LB_SETCURSEL, wp, 0);
      // Runs even when the list returns LB_ERR, since an index of -1 clears the selection with
      // that result and the field has to become empty.
      ShowSelection(h, c);
      return r;
    }
    case CB_GETLBTEXT:
      return SendMessage(c.list, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN:
      return SendMessage(c.list, LB_GETTEXTLEN, wp, lp);
    case CB_FINDSTRING:
      return SendMessage(c.list, LB_FINDSTRING, wp, lp);
    case CB_SELECTSTRING: {
      LRESULT r = SendMessage(c.list, LB_SELECTSTRING, wp, lp);
      // When nothing matches, the list's selection stays and the field keeps its text.
      if (r >= 0)
        ShowSelection(h, c);
      return r;
    }
    case CB_GETITEMDATA:
      return SendMessage(c.list, LB_GETITEMDATA, wp, lp);
    case CB_SETITEMDATA:
      return SendMessage(c.list, LB_SETITEMDATA, wp, lp);
    case CB_LIMITTEXT:
      // The edit messages fail with CB_ERR for a drop-down list, which has no edit to act on.
      if (!c.edit)
        return CB_ERR;
      SendMessage(c.edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c.edit)
        return CB_ERR;
      return SendMessage(c.edit, EM_GETSEL, 0, 0);
    case CB_SETEDITSEL:
      if (!c.edit)
        return CB_ERR;
      SendMessage(c.edit, EM_SETSEL, 0, lp);
      return TRUE;
    case CB_SHOWDROPDOWN:
      Drop(h, c, wp != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp)
        return CB_ERR;
      RECT wr;
      GetWindowRect(h, &wr);
      // The rectangle covers the field and the dropped list even while it is closed: a top of 50,
      // a field of 22 and a drop height of 98 give a bottom of 170.
      if (!Simple(h))
        wr.bottom = static_cast<int16_t>(wr.top + c.fieldHeight + c.dropHeight);
      *reinterpret_cast<RECT*>(lp) = wr;
      return CB_OKAY;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

namespace {
// CS_DBLCLKS makes the second of two quick clicks arrive as WM_LBUTTONDBLCLK, which is handled
// like a single click. The background is 0 because WM_ERASEBKGND fills the window itself.
const SystemClass kComboClass({"COMBOBOX", ComboBoxWndProc, CS_DBLCLKS, 0, 0});
}  // namespace

}  // namespace plat::controls
