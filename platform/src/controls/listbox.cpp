// The LISTBOX control: single, multiple and extended selection, sorting, tab
// stops, multiple columns and owner-drawn items of fixed or variable height.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dirlist.h"
#include "controls/listbox_internal.h"
#include "dialog/dialog_internal.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/frame.h"
#include "win/strings.h"

namespace plat::controls {

namespace {

// One row of the list. At insertion either text or data is filled, as HasStrings decides: a list
// with strings copies the caller's text, one without keeps the caller's value in data.
struct Item {
  std::string text;
  // Handed back to the owner in the measure, compare, draw and delete messages, so an owner can
  // find its own record for the row.
  DWORD data = 0;
  // Drives the highlight in all modes. In a single-selection list SelectSingle keeps it in step
  // with cur.
  bool sel = false;
  // Stays 0 unless Variable holds, so layout code reads heights through HeightOf.
  int height = 0;  // variable owner-drawn lists
};

// The state of one list window, from WM_NCCREATE to WM_NCDESTROY. The indices cur, caret, anchor
// and top refer to positions in items, so code that inserts or removes items must shift them too.
struct ListBox {
  std::vector<Item> items;
  int cur = -1;     // the selection of a single-selection list
  int caret = 0;    // the item with the focus rectangle
  int anchor = 0;   // where an extended range starts
  // Index of the first item shown. Layout, hit testing and the scroll bar position are all worked
  // out from it.
  int top = 0;
  // Kept at 1 or more by the code that sets it, because Rows and VisibleCount divide by it.
  int itemHeight = 16;
  // 0 means not set, and ColumnWidth then derives a width from the font.
  int columnWidth = 0;
  std::vector<int> tabs;  // dialog units of the list box's font
  HFONT font = 0;
  bool redraw = true;
  bool focused = false;
  // True from a button press until its release or WM_CANCELMODE, while the list holds the mouse
  // capture and movement drags the selection.
  bool tracking = false;
  // While set, the mouse selects without taking focus or capture, and the end of the drop is
  // reported to the owner with LBX_ENDDROP.
  bool dropMode = false;
  // Set once the mouse has been pressed inside the list or has moved onto another item. Before
  // that, a button release away from the items leaves the drop open.
  bool dropMoved = false;
  bool comboChild = false;  // a combo box's list: clicks leave the focus with the combo
  HWND owner = 0;           // where notifications and owner-draw messages go (0: the parent)
  bool syncing = false;     // the scroll bar is being set (it may resize the client area)
  DWORD bars = 0;           // WS_VSCROLL/WS_HSCROLL as created: a bar hidden for want of range comes back
  int askedHeight = 0;      // the client height it was made with, before fitting whole items
};

// Built on first use. Get gives null for a window whose state is gone, which is how handlers
// notice that the list was destroyed while they were sending a message.
PerWindow<ListBox>& Lists() {
  static PerWindow<ListBox> p;
  return p;
}

// Looks the owner up at each call, so a change by LBX_SETOWNER takes effect at once. Without state
// or a set owner it falls back to the parent.
HWND Owner(HWND h) {
  ListBox* b = Lists().Get(h);
  return b && b->owner ? b->owner : GetParent(h);
}

// Packs the message the 16-bit way: the control's id in wParam, the window in the low word of
// lParam and the code in the high word.
void NotifyOwner(HWND h, int code) {
  if (HWND o = Owner(h))
    SendMessage(o, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(h)), MAKELPARAM(h, static_cast<WORD>(code)));
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool MultiSel(HWND h) { return (Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool Extended(HWND h) { return (Style(h) & LBS_EXTENDEDSEL) != 0; }
bool OwnerDraw(HWND h) { return (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Multiple columns override variable heights, since Rows needs one height for the whole list.
bool Variable(HWND h) { return (Style(h) & LBS_OWNERDRAWVARIABLE) && !(Style(h) & LBS_MULTICOLUMN); }
// Lists the control draws itself have text in any case; owner-drawn ones need LBS_HASSTRINGS for
// it.
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }
bool MultiColumn(HWND h) { return (Style(h) & LBS_MULTICOLUMN) != 0; }
// Signed, so that it can be compared with -1 and reduced by one when the list is empty.
int Count(const ListBox& b) { return static_cast<int>(b.items.size()); }
HWND Owner(HWND h);

void SyncScrollBar(HWND h, ListBox& b);

// The scroll bar is set first because showing or hiding it can change the client area about to be
// painted. With redraw off neither step does anything, and WM_SETREDRAW catches up on both later.
void Repaint(HWND h, ListBox& b) {
  SyncScrollBar(h, b);
  if (b.redraw)
    InvalidateRect(h, nullptr, TRUE);
}

int FontHeight(HWND h, HFONT font) { return std::max<int>(1, ControlFontMetrics(h, font).tmHeight); }

// A text item keeps a pixel above and below its text, where the focus frame runs.
constexpr int kTextLead = 1;
// A font 13 pixels high gives items of 15.
int TextItemHeight(HWND h, HFONT font) { return FontHeight(h, font) + 2 * kTextLead; }

int AveChar(HWND h, HFONT font) { return std::max<int>(1, ControlFontMetrics(h, font).tmAveCharWidth); }

// Asks the owner for an item's height. The fallback is filled in beforehand, so it stands if the
// owner leaves the structure alone. The answer is held to 1 to 255, so an owner that answers 0
// cannot cause a division by zero in the layout.
int Measure(HWND h, int index, DWORD data, int fallback) {
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = ODT_LISTBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  mi.itemID = static_cast<UINT>(index);
  RECT rc;
  GetClientRect(h, &rc);
  mi.itemWidth = static_cast<UINT>(rc.right - rc.left);
  mi.itemHeight = static_cast<UINT>(fallback);
  mi.itemData = data;
  SendMessage(Owner(h), WM_MEASUREITEM, static_cast<WPARAM>(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
  return std::clamp<int>(static_cast<int>(mi.itemHeight), 1, 255);
}

int ClientHeight(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return std::max(1, rc.bottom - rc.top);
}

// Unless asked not to, the list shows whole items only: from the height it was
// made with, it shrinks to the last whole item of its font.
void FitWholeItems(HWND h, const ListBox& b) {
  if ((Style(h) & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || b.itemHeight <= 0 || b.askedHeight <= b.itemHeight)
    return;
  // Worked out from the height first asked for, not the present one, so repeated font changes do
  // not shrink the list step by step. With 100 asked and items of 15, 100 - 10 gives 90; a later
  // font with items of 16 gives 96.
  int want = b.askedHeight - b.askedHeight % b.itemHeight;
  int now = ClientHeight(h);
  if (want == now)
    return;
  RECT wr;
  GetWindowRect(h, &wr);
  // Changes the window by the difference in client height, which leaves room for the borders: a
  // window of 102 with a client area of 100 becomes 92 when 90 is wanted.
  SetWindowPos(h, 0, 0, 0, wr.right - wr.left, wr.bottom - wr.top + want - now, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Items in one column. It is at least 1 even when an item is taller than the client area, since
// callers divide by it.
int Rows(HWND h, const ListBox& b) { return std::max(1, ClientHeight(h) / b.itemHeight); }

int ColumnWidth(HWND h, const ListBox& b) {
  // A width from LB_SETCOLUMNWIDTH wins; otherwise a column holds 15 average characters of the
  // current font.
  if (b.columnWidth > 0)
    return b.columnWidth;
  return 15 * AveChar(h, b.font);
}

int HeightOf(HWND h, const ListBox& b, int i) {
  return Variable(h) ? b.items[static_cast<size_t>(i)].height : b.itemHeight;
}

// The rectangle of item i in client coordinates (it may lie outside the client area).
RECT ItemRect(HWND h, const ListBox& b, int i) {
  RECT rc;
  GetClientRect(h, &rc);
  RECT r{};
  if (MultiColumn(h)) {
    int rows = Rows(h, b);
    // Items fill a column downwards before the next begins. With 5 rows and top 10, item 13 lies
    // in column 2 - 2 = 0, row 3; item 7 gets column -1, left of the client area.
    int col = i / rows - b.top / rows;
    int w = ColumnWidth(h, b);
    SetRect(&r, col * w, (i % rows) * b.itemHeight, (col + 1) * w, (i % rows + 1) * b.itemHeight);
    return r;
  }
  int y = 0;
  // Heights differ, so the offset is summed item by item from the top one. Items above it are
  // summed backwards and get a negative y.
  if (Variable(h)) {
    if (i >= b.top)
      for (int k = b.top; k < i; ++k)
        y += HeightOf(h, b, k);
    else
      for (int k = i; k < b.top; ++k)
        y -= HeightOf(h, b, k);
  } else {
    y = (i - b.top) * b.itemHeight;
  }
  SetRect(&r, 0, y, rc.right, y + HeightOf(h, b, i));
  return r;
}

// How many whole items fit from the top index.
int VisibleCount(HWND h, const ListBox& b) {
  // Counts whole columns times rows, with at least one column even if it is wider than the client
  // area.
  if (MultiColumn(h)) {
    RECT rc;
    GetClientRect(h, &rc);
    return Rows(h, b) * std::max(1, (rc.right - rc.left) / ColumnWidth(h, b));
  }
  if (!Variable(h))
    return std::max(1, ClientHeight(h) / b.itemHeight);
  int hgt = ClientHeight(h), y = 0, n = 0;
  for (int k = b.top; k < Count(b); ++k) {
    // Adds heights until an item no longer fits whole. The result depends on which item is at the
    // top, so it must be asked for again after scrolling.
    y += HeightOf(h, b, k);
    if (y > hgt)
      break;
    ++n;
  }
  // At least 1 even when the top item is taller than the client area, so that paging still moves.
  return std::max(1, n);
}

// The window's scroll bar shows where the top item is; an empty range hides it.
void SyncScrollBar(HWND h, ListBox& b) {
  // Setting the range can show or hide the bar, and the resulting WM_SIZE leads through Repaint
  // back to here. The syncing flag ends that loop.
  if (b.syncing || !b.redraw)
    return;
  DWORD st = b.bars;
  b.syncing = true;
  if (MultiColumn(h)) {
    if (st & WS_HSCROLL) {
      int rows = Rows(h, b);
      // Rounds up so that a partly filled last column counts: 11 items in 5 rows give (11 + 4) / 5
      // = 3 columns.
      int cols = (Count(b) + rows - 1) / rows;
      int shown = std::max(1, VisibleCount(h, b) / rows);
      // A horizontal bar counts columns, not items. With 3 columns and 2 shown the range is 0 to
      // 1; ScrollBar multiplies by the rows to get back to an item.
      SetScrollRange(h, SB_HORZ, 0, std::max(0, cols - shown), FALSE);
      SetScrollPos(h, SB_HORZ, b.top / rows, TRUE);
    }
  } else if (st & WS_VSCROLL) {
    // The end of the range is the top index at which the last page is full: 20 items with 6
    // visible give 0 to 14. An empty range comes out when they all fit.
    SetScrollRange(h, SB_VERT, 0, std::max(0, Count(b) - VisibleCount(h, b)), FALSE);
    SetScrollPos(h, SB_VERT, b.top, TRUE);
  }
  b.syncing = false;
}

// Returns the index of the item under the point, or -1 for empty space. With multiple columns the
// search starts at the first item of the top item's column.
int ItemAt(HWND h, const ListBox& b, POINT pt) {
  for (int i = std::max(0, b.top - (MultiColumn(h) ? b.top % Rows(h, b) : 0)); i < Count(b); ++i) {
    RECT r = ItemRect(h, b, i);
    // Below the client area no later item can be hit. This holds for one column only, as y starts
    // again from 0 in each further column.
    if (r.top > ClientHeight(h) && !MultiColumn(h))
      break;
    if (PtInRect(&r, pt))
      return i;
  }
  return -1;
}

// Scrolls to a top index after bringing it into range, so callers may pass a value past either
// end. It repaints only when the top really changes.
void SetTop(HWND h, ListBox& b, int top) {
  int n = Count(b);
  if (MultiColumn(h)) {
    int rows = Rows(h, b);
    // A column is scrolled as a whole, so the top moves back to its first item: with 5 rows, 13
    // becomes 10.
    top -= top % rows;
  }
  top = std::clamp(top, 0, std::max(0, n - 1));
  // Keeps the last page full: 20 items with 6 visible allow a top of 14 at most. Variable heights
  // are left out because the number that fits changes with the top.
  if (!MultiColumn(h) && !Variable(h))
    top = std::min(top, std::max(0, n - VisibleCount(h, b)));
  if (top != b.top) {
    b.top = top;
    Repaint(h, b);
  }
}

// Scrolls no further than needed to bring item i into view, and not at all if it is already there.
// An index outside the list is ignored.
void ShowItem(HWND h, ListBox& b, int i) {
  if (i < 0 || i >= Count(b))
    return;
  if (MultiColumn(h)) {
    int rows = Rows(h, b);
    int cols = std::max(1, VisibleCount(h, b) / rows);
    // With 5 rows, 2 columns shown and the top at 0, item 17 is in column 3, so the first column
    // becomes 3 - 2 + 1 = 2 and the top 10.
    int col = i / rows, topCol = b.top / rows;
    if (col < topCol)
      SetTop(h, b, col * rows);
    else if (col >= topCol + cols)
      SetTop(h, b, (col - cols + 1) * rows);
    return;
  }
  if (i < b.top) {
    SetTop(h, b, i);
    return;
  }
  // Goes one item at a time because the number that fits is counted anew from each top. It ends at
  // the latest with item i itself at the top.
  while (i >= b.top + VisibleCount(h, b) && b.top < i)
    SetTop(h, b, b.top + 1);
}

// Notifications of user actions need LBS_NOTIFY. The out-of-memory notice in Insert goes straight
// to NotifyOwner and is sent without that style too.
void NotifyUser(HWND h, int code) {
  if (Style(h) & LBS_NOTIFY)
    NotifyOwner(h, code);
}

// Tells the owner of an owner-drawn list that an item is gone. The data comes as a parameter
// because callers take the item out of the list first, so an owner that queries the list meanwhile
// no longer finds it.
void SendDelete(HWND h, int index, DWORD data) {
  if (!OwnerDraw(h))
    return;
  DELETEITEMSTRUCT di{};
  di.CtlType = ODT_LISTBOX;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  di.itemID = static_cast<UINT>(index);
  di.hwndItem = h;
  di.itemData = data;
  SendMessage(Owner(h), WM_DELETEITEM, static_cast<WPARAM>(di.CtlID), reinterpret_cast<LPARAM>(&di));
}

// Negative when a goes before b. Lists without strings ask their owner.
int Compare(HWND h, const Item& a, int indexB, const Item& bItem) {
  // Ignores case.
  if (HasStrings(h))
    return lstrcmpi(a.text.c_str(), bItem.text.c_str());
  COMPAREITEMSTRUCT ci{};
  ci.CtlType = ODT_LISTBOX;
  ci.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  ci.hwndItem = h;
  // The new item has no index yet, so -1 is sent and the owner must compare by the data.
  ci.itemID1 = static_cast<UINT>(-1);
  ci.itemData1 = a.data;
  ci.itemID2 = static_cast<UINT>(indexB);
  ci.itemData2 = bItem.data;
  return static_cast<int>(SendMessage(Owner(h), WM_COMPAREITEM, static_cast<WPARAM>(ci.CtlID),
                                      reinterpret_cast<LPARAM>(&ci)));
}

// Adds an item and returns its index, LB_ERR for a bad position or LB_ERRSPACE when memory runs
// out. A sorted insert ignores the index passed in; otherwise -1 appends.
LRESULT Insert(HWND h, ListBox& b, int index, LPARAM lp, bool sorted) {
  Item it;
  try {
    if (HasStrings(h))
      it.text = lp ? reinterpret_cast<const char*>(lp) : "";
    else
      it.data = static_cast<DWORD>(lp);
    if (sorted) {
      // After the last item that does not sort after the new one.
      int lo = 0, hi = Count(b);
      // Adding C to A, C, C, E: mid 2 is C, not greater, so lo becomes 3; mid 3 is E, greater, so
      // hi becomes 3. The item goes in at 3, behind its equals.
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (Compare(h, it, mid, b.items[static_cast<size_t>(mid)]) < 0)
          hi = mid;
        else
          lo = mid + 1;
      }
      index = lo;
    } else if (index < 0 || index > Count(b)) {
      if (index != -1)
        return LB_ERR;
      index = Count(b);
    }
    // The owner is asked before the item is in the list, with the index it is about to get.
    if (Variable(h))
      it.height = Measure(h, index, it.data, b.itemHeight);
    // The list and its indices are untouched up to here, so a failed allocation leaves them as
    // they were.
    b.items.insert(b.items.begin() + index, std::move(it));
  } catch (const std::bad_alloc&) {
    NotifyOwner(h, LBN_ERRSPACE);
    return LB_ERRSPACE;
  }
  // Positions at or after the new item move up by one so that they still name the same items.
  // Multiple selections need no such step, as their flags travel with the items.
  if (!MultiSel(h) && b.cur >= index)
    ++b.cur;
  // The first item of an empty list must leave the caret at 0, where a shift would put it at 1,
  // past the end.
  if (b.caret >= index && Count(b) > 1)
    ++b.caret;
  if (b.anchor >= index && Count(b) > 1)
    ++b.anchor;
  Repaint(h, b);
  return index;
}

LRESULT Delete(HWND h, ListBox& b, int index) {
  if (index < 0 || index >= Count(b))
    return LB_ERR;
  // Copied before the erase, since SendDelete needs it afterwards.
  DWORD data = b.items[static_cast<size_t>(index)].data;
  b.items.erase(b.items.begin() + index);
  if (!MultiSel(h)) {
    // Deleting the selected item leaves nothing selected; its neighbour does not take over.
    if (b.cur == index)
      b.cur = -1;
    else if (b.cur > index)
      --b.cur;
  }
  // Follows its item down by one, or falls back to the new last item: with 5 items and the caret
  // at 4, deleting item 4 puts it at 3. An empty list gives 0.
  if (b.caret > index || b.caret >= Count(b))
    b.caret = std::max(0, b.caret - 1);
  if (b.anchor > index || b.anchor >= Count(b))
    b.anchor = std::max(0, b.anchor - 1);
  if (b.top >= Count(b))
    b.top = std::max(0, Count(b) - 1);
  // Sent after the indices are right again, because the owner may send messages to the list while
  // handling it.
  SendDelete(h, index, data);
  Repaint(h, b);
  return Count(b);
}

void Reset(HWND h, ListBox& b) {
  std::vector<Item> old;
  // Emptied before the owner hears of any deletion, so it sees an empty list during those messages
  // while the old data stays readable here.
  old.swap(b.items);
  b.cur = -1;
  b.caret = b.anchor = b.top = 0;
  for (int i = 0; i < static_cast<int>(old.size()); ++i)
    SendDelete(h, i, old[static_cast<size_t>(i)].data);
  Repaint(h, b);
}

bool Matches(HWND h, const Item& it, const char* prefix, DWORD data) {
  // Without strings there is no prefix to test, and the stored value must equal the one searched
  // for.
  if (!HasStrings(h))
    return it.data == data;
  size_t n = std::strlen(prefix);
  if (it.text.size() < n)
    return false;
  // lstrcmpi compares whole strings, so the text is cut to the prefix's length first. An empty
  // prefix matches any item.
  std::string head = it.text.substr(0, n);
  return lstrcmpi(head.c_str(), prefix) == 0;
}

// The first item after `after` (wrapping round) that begins with the text.
int Find(HWND h, const ListBox& b, int after, LPARAM lp) {
  int n = Count(b);
  if (n == 0)
    return LB_ERR;
  const char* prefix = HasStrings(h) ? (lp ? reinterpret_cast<const char*>(lp) : "") : "";
  // A start outside the list counts as -1, which makes the search begin at item 0.
  if (after < -1 || after >= n)
    after = -1;
  // Tests each item once and the starting one last: with 5 items and after = 3 the order is 4, 0,
  // 1, 2, 3.
  for (int k = 1; k <= n; ++k) {
    int i = (after + k) % n;
    if (Matches(h, b.items[static_cast<size_t>(i)], prefix, static_cast<DWORD>(lp)))
      return i;
  }
  return LB_ERR;
}

// The selection of a single-selection list, or the caret and range of a
// multiple one. Returns whether anything changed.
bool SelectSingle(HWND h, ListBox& b, int i) {
  // Here -1 is valid and clears the selection, leaving the caret where it was. No notification is
  // sent; UserMoveTo adds one when the user made the change.
  if (i < -1 || i >= Count(b))
    return false;
  bool changed = b.cur != i;
  // The old flag is cleared before the new one is set, so choosing the same item again leaves it
  // selected.
  if (b.cur >= 0 && b.cur < Count(b))
    b.items[static_cast<size_t>(b.cur)].sel = false;
  b.cur = i;
  if (i >= 0) {
    b.items[static_cast<size_t>(i)].sel = true;
    b.caret = i;
    ShowItem(h, b, i);
  }
  Repaint(h, b);
  return changed;
}

// Sets the items between two ends, given in either order, and returns whether a flag changed. It
// does not repaint; callers do. With items 0 and 4 selected, a range from 3 to 1 with clearOthers
// leaves 1, 2 and 3 selected.
bool SelectRange(ListBox& b, int from, int to, bool on, bool clearOthers) {
  bool changed = false;
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int i = 0; i < Count(b); ++i) {
    bool want = (i >= lo && i <= hi) ? on : (clearOthers ? false : b.items[static_cast<size_t>(i)].sel);
    if (b.items[static_cast<size_t>(i)].sel != want) {
      b.items[static_cast<size_t>(i)].sel = want;
      changed = true;
    }
  }
  return changed;
}

// Moves the caret as the user did with a key or click, selecting as the mode does.
void UserMoveTo(HWND h, ListBox& b, int i, bool shift, bool ctrl, bool toggle) {
  if (Count(b) == 0)
    return;
  // Key handling may step past either end, and the move then stops at the first or last item.
  i = std::clamp(i, 0, Count(b) - 1);
  bool changed = false;
  if (!MultiSel(h)) {
    changed = SelectSingle(h, b, i);
  } else if (!Extended(h)) {
    // In a plain multiple-selection list moving the caret selects nothing; a click or the space
    // bar toggles the item.
    b.caret = i;
    if (toggle) {
      b.items[static_cast<size_t>(i)].sel = !b.items[static_cast<size_t>(i)].sel;
      changed = true;
    }
  } else {
    // The anchor stays put, so further Shift moves grow or shrink the same range. With Ctrl as
    // well, items outside the range keep their state.
    if (shift) {
      changed = SelectRange(b, b.anchor, i, true, !ctrl);
    } else if (ctrl) {
      if (toggle) {
        b.items[static_cast<size_t>(i)].sel = !b.items[static_cast<size_t>(i)].sel;
        changed = true;
      }
      b.anchor = i;
    } else {
      // A plain move selects this one item, clears the rest and makes it the start of the next
      // range.
      changed = SelectRange(b, i, i, true, true);
      b.anchor = i;
    }
    b.caret = i;
  }
  ShowItem(h, b, i);
  Repaint(h, b);
  // Comes last because the owner may change or destroy the list in its handler; the state is not
  // touched after it.
  if (changed)
    NotifyUser(h, LBN_SELCHANGE);
}

void DrawItem(HWND h, HDC dc, ListBox& b, int i, const RECT& r, HBRUSH bg) {
  const Item& it = b.items[static_cast<size_t>(i)];
  const bool enabled = IsWindowEnabled(h);
  // The owner draws the whole item, background and focus included, from the state flags it is
  // sent.
  if (OwnerDraw(h)) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_LISTBOX;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    di.itemID = static_cast<UINT>(i);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (it.sel ? ODS_SELECTED : 0) | (b.focused && b.caret == i ? ODS_FOCUS : 0) |
                   (enabled ? 0 : ODS_DISABLED);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = it.data;
    SendMessage(Owner(h), WM_DRAWITEM, static_cast<WPARAM>(di.CtlID), reinterpret_cast<LPARAM>(&di));
    return;
  }
  COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  COLORREF back = GetBkColor(dc);
  if (it.sel) {
    FillRect(dc, &r, SysBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  } else {
    FillRect(dc, &r, bg);
    SetTextColor(dc, text);
  }
  int saved = SaveDC(dc);
  // Keeps long text from running into the next column or item.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  SetBkMode(dc, TRANSPARENT);
  const int x = r.left + 2;
  if (Style(h) & LBS_USETABSTOPS) {
    // Dialog units of the font the list box draws with (in a dialog, the
    // dialog's font), so the columns line up with the dialog's layout; with
    // no font set, the system font's units.
    int unit = LOWORD(GetDialogBaseUnits()), unused = 0;
    if (b.font)
      plat::dialog::FontBaseUnits(b.font, unit, unused);
    std::vector<int> stops;
    // Dialog units are quarters of the average character width: with a unit of 8, a stop at 32
    // becomes 64 pixels.
    for (int u : b.tabs)
      stops.push_back(u * unit / 4);
    if (stops.empty())
      stops.push_back(32 * unit / 4);  // every 32 dialog units
    // The last argument counts the stops from where the text begins, not from the window's edge. A
    // single stop is repeated at equal distances.
    TabbedTextOut(dc, x, r.top + kTextLead, it.text.c_str(), static_cast<int>(it.text.size()),
                  static_cast<int>(stops.size()), stops.data(), x);
  } else {
    TextOut(dc, x, r.top + kTextLead, it.text.c_str(), static_cast<int>(it.text.size()));
  }
  RestoreDC(dc, saved);
  // SaveDC ran after the highlight colours were set, so RestoreDC brings those back. They are
  // replaced here, or the next item would be drawn with them.
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  if (b.focused && b.caret == i)
    DrawFocusRect(dc, &r);
}

void Paint(HWND h, ListBox& b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HFONT old = SelectControlFont(dc, b.font);
  HBRUSH bg = CtlColor(h, dc, CTLCOLOR_LISTBOX);
  RECT rc;
  GetClientRect(h, &rc);
  // WM_ERASEBKGND erases nothing, so the area below and beside the items must be filled here.
  FillRect(dc, &rc, bg);
  // Starts at the head of the column, as ItemRect places items by column.
  int first = MultiColumn(h) ? b.top - b.top % Rows(h, b) : b.top;
  for (int i = std::max(0, first); i < Count(b); ++i) {
    RECT r = ItemRect(h, b, i);
    // Items come in layout order, so the first one beyond the right edge, or the bottom for one
    // column, ends the loop.
    if (MultiColumn(h) ? r.left >= rc.right : r.top >= rc.bottom)
      break;
    DrawItem(h, dc, b, i, r, bg);
  }
  // An empty list has no item to carry the focus frame, so it is drawn where the first item would
  // be.
  if (b.focused && Count(b) == 0 && !OwnerDraw(h)) {
    RECT r;
    SetRect(&r, 0, 0, rc.right, b.itemHeight);
    DrawFocusRect(dc, &r);
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// The next item whose text begins with c, after the caret (type-ahead).
int TypeAhead(HWND h, const ListBox& b, char c) {
  if (!HasStrings(h) || Count(b) == 0)
    return -1;
  char key[2] = {c, 0};
  // From the item after the current one; with nothing selected, from the top.
  int from = (!MultiSel(h) && b.cur < 0) ? -1 : b.caret;
  for (int k = 1; k <= Count(b); ++k) {
    // With nothing selected, from is -1 and the first index tried is 0. From the last of 5 items,
    // (4 + 1 + 5) % 5 also gives 0, so the search wraps. Typing the same letter again steps
    // through the matches.
    int i = (from + k + Count(b)) % Count(b);
    if (Matches(h, b.items[static_cast<size_t>(i)], key, 0))
      return i;
  }
  return -1;
}

void KeyDown(HWND h, ListBox& b, int vk) {
  if (Style(h) & LBS_WANTKEYBOARDINPUT) {
    // The owner gets the key first. An answer of -2 means it dealt with the key, 0 or more names
    // the item to go to, and other values lead to the usual handling below.
    LRESULT r = SendMessage(Owner(h), WM_VKEYTOITEM, static_cast<WPARAM>(vk), MAKELPARAM(h, b.caret));
    // The owner may have destroyed the list, and b would then refer to state that is gone.
    if (!Lists().Get(h))
      return;
    if (r == -2)
      return;
    if (r >= 0) {
      UserMoveTo(h, b, static_cast<int>(r), false, false, false);
      return;
    }
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // One item of the old page stays in view: with 6 visible the caret moves by 5. Multiple columns
  // move by the full count.
  const int page = std::max(1, VisibleCount(h, b) - (MultiColumn(h) ? 0 : 1));
  // Left and right cross one column, which is as many items as it has rows. With one column they
  // act like up and down.
  const int rows = MultiColumn(h) ? Rows(h, b) : 1;
  int i = b.caret;
  const bool nav = vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_PRIOR ||
                   vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
  if (nav && !MultiSel(h) && b.cur < 0) {
    // Nothing selected yet: the first movement selects the first item.
    UserMoveTo(h, b, vk == VK_END ? Count(b) - 1 : 0, false, false, false);
    return;
  }
  switch (vk) {
    case VK_UP: i -= 1; break;
    case VK_DOWN: i += 1; break;
    case VK_LEFT: i -= rows; break;
    case VK_RIGHT: i += rows; break;
    case VK_PRIOR: i -= page; break;
    case VK_NEXT: i += page; break;
    case VK_HOME: i = 0; break;
    case VK_END: i = Count(b) - 1; break;
    case VK_SPACE:
      // Toggles the item at the caret. In an extended list this passes as a Ctrl action, so the
      // other selections stay.
      if (MultiSel(h))
        UserMoveTo(h, b, b.caret, false, Extended(h), true);
      return;
    default:
      return;
  }
  // Extended lists move the caret alone with Ctrl held.
  if (Extended(h) && ctrl && !shift) {
    // Neither the selection nor the anchor changes. The inner max keeps the bounds valid for an
    // empty list.
    b.caret = std::clamp(i, 0, std::max(0, Count(b) - 1));
    ShowItem(h, b, b.caret);
    Repaint(h, b);
    return;
  }
  // i may lie outside the list here; UserMoveTo brings it back in.
  UserMoveTo(h, b, i, shift && Extended(h), false, false);
}

void Char(HWND h, ListBox& b, char c) {
  if ((Style(h) & LBS_WANTKEYBOARDINPUT) && !HasStrings(h)) {
    // Without strings the list cannot match a character itself, so the owner names the item; a
    // negative answer moves nothing. The unsigned cast keeps characters above 127 from turning
    // into negative values.
    LRESULT r = SendMessage(Owner(h), WM_CHARTOITEM, static_cast<WPARAM>(static_cast<unsigned char>(c)),
                            MAKELPARAM(h, b.caret));
    if (!Lists().Get(h))
      return;
    if (r >= 0)
      UserMoveTo(h, b, static_cast<int>(r), false, false, false);
    return;
  }
  // Control characters and the space are not searched for; the space bar is handled in KeyDown.
  // The unsigned comparison lets accented letters through.
  if (static_cast<unsigned char>(c) <= ' ')
    return;
  int i = TypeAhead(h, b, c);
  if (i >= 0)
    UserMoveTo(h, b, i, false, false, false);
}

void ScrollBar(HWND h, ListBox& b, UINT msg, WPARAM wp, LPARAM lp) {
  int code = LOWORD(wp);
  // A horizontal step is one column, expressed in items because SetTop takes an item index.
  int step = (MultiColumn(h) && msg == WM_HSCROLL) ? Rows(h, b) : 1;
  int page = VisibleCount(h, b);
  switch (code) {
    case SB_LINEUP: SetTop(h, b, b.top - step); break;
    case SB_LINEDOWN: SetTop(h, b, b.top + step); break;
    case SB_PAGEUP: SetTop(h, b, b.top - page); break;
    case SB_PAGEDOWN: SetTop(h, b, b.top + page); break;
    case SB_TOP: SetTop(h, b, 0); break;
    case SB_BOTTOM: SetTop(h, b, Count(b) - 1); break;
    case SB_THUMBTRACK:
    // The thumb position is in the low word of lParam and counts columns in a multi-column list:
    // position 2 with 5 rows gives top 10.
    case SB_THUMBPOSITION: SetTop(h, b, static_cast<int16_t>(LOWORD(lp)) * step); break;
    default: break;
  }
}

void MouseSelect(HWND h, ListBox& b, POINT pt, WPARAM keys, bool down) {
  int i = ItemAt(h, b, pt);
  if (i < 0) {
    if (!down && Count(b) > 0) {
      // Dragging past the ends scrolls and selects on.
      if (pt.y < 0)
        i = std::max(0, b.top - 1);
      else if (pt.y >= ClientHeight(h))
        i = std::min(Count(b) - 1, b.top + VisibleCount(h, b));
    }
    if (i < 0)
      return;
  }
  const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
  if (!MultiSel(h)) {
    UserMoveTo(h, b, i, false, false, false);
  } else if (!Extended(h)) {
    // Dragging does nothing in this mode, since toggling items as the mouse passed would undo
    // itself on the way back.
    if (down)
      UserMoveTo(h, b, i, false, false, true);
  } else if (down) {
    UserMoveTo(h, b, i, shift, ctrl, true);
  } else if (i != b.caret) {
    // A drag extends the range from the anchor set at the press. Movement within the caret's item
    // is skipped, so it causes no repeated work.
    UserMoveTo(h, b, i, true, ctrl, false);
  }
}

}  // namespace

namespace {
// Taken and cleared by the next list to reach WM_NCCREATE, whichever it is.
HWND g_nextOwner = 0;
}  // namespace

// Must be called right before the combo creates its list, so that no other list box picks the
// owner up.
void SetNextListOwner(HWND combo) { g_nextOwner = combo; }

// Handles the messages of both window classes below. Item indices arrive in 16 bits and are mostly
// sign-extended, so 0xFFFF is read as -1.
LRESULT ListBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // Created here because WM_CREATE and the messages after it rely on the state being there.
    ListBox& b = Lists().Create(h);
    if (g_nextOwner) {
      b.owner = g_nextOwner;
      b.comboChild = true;
      g_nextOwner = 0;
    }
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    if (cs && (cs->style & LBS_NOREDRAW))
      b.redraw = false;
    if (cs)
      b.bars = static_cast<DWORD>(cs->style) & (WS_VSCROLL | WS_HSCROLL);
    return DefWindowProc(h, msg, wp, lp);
  }
  ListBox* bp = Lists().Get(h);
  if (!bp)
    return DefWindowProc(h, msg, wp, lp);
  // Valid until the window is destroyed. Code that goes on using it after a message or focus
  // change that could destroy the list checks Lists().Get(h) again.
  ListBox& b = *bp;
  switch (msg) {
    case WM_CREATE: {
      // A fixed-height owner-drawn list asks its owner once, for the whole list. Variable ones
      // take the text height here, which serves as the fallback when Insert measures each item.
      b.itemHeight = (Style(h) & LBS_OWNERDRAWFIXED) ? Measure(h, 0, 0, FontHeight(h, b.font)) : TextItemHeight(h, b.font);
      // Recorded before FitWholeItems, which starts from this height and may resize the window.
      b.askedHeight = ClientHeight(h);
      FitWholeItems(h, b);
      return 0;
    }
    case WM_NCDESTROY: {
      // The owner frees what its items hold.
      std::vector<Item> old;
      old.swap(b.items);
      for (int i = 0; i < static_cast<int>(old.size()); ++i)
        SendDelete(h, i, old[static_cast<size_t>(i)].data);
      // Dropped after the delete messages, because Owner finds a separately set owner through this
      // state.
      Lists().Drop(h);
      return DefWindowProc(h, msg, wp, lp);
    }
    case WM_PAINT:
      if (!b.redraw) {
        // Marks the area as painted; otherwise WM_PAINT would keep coming while redraw is off.
        ValidateRect(h, nullptr);
        return 0;
      }
      Paint(h, b);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erasing is done, as Paint fills the background itself; this saves a flicker.
      return 1;
    case WM_SETREDRAW:
      b.redraw = wp != 0;
      if (b.redraw) {
        // Changes made while redraw was off did not reach the scroll bar, so it is brought up to
        // date now.
        SyncScrollBar(h, b);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_SIZE:
      // Passing the same top fits it to the new size: with 20 items and top 14, growing from 6 to
      // 10 visible items moves the top to 10.
      SetTop(h, b, b.top);
      Repaint(h, b);
      return 0;
    case WM_ENABLE:
      Repaint(h, b);
      return 0;
    case WM_SETFONT:
      b.font = static_cast<HFONT>(wp);
      // Heights of owner-drawn items come from the owner, so a new font does not change them.
      if (!OwnerDraw(h)) {
        b.itemHeight = TextItemHeight(h, b.font);
        FitWholeItems(h, b);  // a dialog's font comes after creation
      }
      if (LOWORD(lp))
        InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return b.font;
    case WM_GETDLGCODE:
      // Asks the dialog manager to leave arrow keys and characters to the list, which needs them
      // for moving and type-ahead.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      b.focused = true;
      Repaint(h, b);
      NotifyUser(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b.focused = false;
      Repaint(h, b);
      NotifyUser(h, LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      KeyDown(h, b, static_cast<int>(wp));
      return 0;
    case WM_CHAR:
      Char(h, b, static_cast<char>(wp));
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt = MAKEPOINT(lp);
      if (b.dropMode) {
        RECT rc;
        GetClientRect(h, &rc);
        if (!PtInRect(&rc, pt)) {
          // wParam 0 ends the drop without a choice; a release over an item sends 1.
          SendMessage(Owner(h), LBX_ENDDROP, 0, 0);
          return 0;
        }
        int i = ItemAt(h, b, pt);
        if (i >= 0)
          UserMoveTo(h, b, i, false, false, false);
        b.dropMoved = true;
        return 0;
      }
      HWND focusTo = b.comboChild ? Owner(h) : h;
      // A combo's list gives the focus to the combo, unless it is already there or in one of its
      // children, where it stays.
      if (GetFocus() != focusTo && !(b.comboChild && IsChild(focusTo, GetFocus())))
        SetFocus(focusTo);
      // Changing the focus sends messages whose handlers may destroy the list.
      if (!(bp = Lists().Get(h)))
        return 0;
      b.tracking = true;
      // With the capture, movement outside the window still arrives, and MouseSelect uses it to
      // scroll.
      SetCapture(h);
      MouseSelect(h, b, pt, wp, true);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt = MAKEPOINT(lp);
      if (b.dropMode) {
        int i = ItemAt(h, b, pt);
        // Acts only when the item under the mouse changes, so movement within one item sends no
        // further notifications.
        if (i >= 0 && i != b.cur) {
          UserMoveTo(h, b, i, false, false, false);
          b.dropMoved = true;
        }
        return 0;
      }
      if (b.tracking)
        MouseSelect(h, b, pt, wp, false);
      return 0;
    }
    case WM_LBUTTONUP:
      if (b.dropMode) {
        POINT pt = MAKEPOINT(lp);
        RECT rc;
        GetClientRect(h, &rc);
        // A release over an item accepts it. Elsewhere it ends the drop only if the mouse has
        // already acted on the list, so the release of the click that opened it can pass.
        if (PtInRect(&rc, pt) && ItemAt(h, b, pt) >= 0)
          SendMessage(Owner(h), LBX_ENDDROP, 1, 0);
        else if (b.dropMoved)
          SendMessage(Owner(h), LBX_ENDDROP, 0, 0);
        return 0;
      }
      if (b.tracking) {
        b.tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      // In a drop the second press of a fast pair is treated as an ordinary press.
      if (b.dropMode)
        return ListBoxWndProc(h, WM_LBUTTONDOWN, wp, lp);
      POINT pt = MAKEPOINT(lp);
      int i = ItemAt(h, b, pt);
      if (i >= 0) {
        // The second press selects like the first, so a change of selection is reported before
        // LBN_DBLCLK.
        MouseSelect(h, b, pt, wp, true);
        if ((bp = Lists().Get(h)))
          NotifyUser(h, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_CANCELMODE:
      if (b.tracking) {
        b.tracking = false;
        ReleaseCapture();
      }
      if (b.dropMode)  // a box or another window takes over: the drop ends
        SendMessage(Owner(h), LBX_ENDDROP, 0, 0);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      ScrollBar(h, b, msg, wp, lp);
      return 0;

    case LB_ADDSTRING:
      // LBS_SORT applies to this message alone; LB_INSERTSTRING puts the item where it is told,
      // even in a sorted list.
      return Insert(h, b, -1, lp, (Style(h) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(h, b, static_cast<int16_t>(static_cast<WORD>(wp)), lp, false);
    case LB_DELETESTRING:
      return Delete(h, b, static_cast<int16_t>(static_cast<WORD>(wp)));
    case LB_RESETCONTENT:
      Reset(h, b);
      return 0;
    case LB_GETCOUNT:
      return Count(b);
    case LB_SETCURSEL: {
      if (MultiSel(h))
        return LB_ERR;
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      // An index outside the list clears the selection and returns LB_ERR, as a deliberate -1
      // does.
      if (i < -1 || i >= Count(b))
        i = -1;
      SelectSingle(h, b, i);
      return i < 0 ? LB_ERR : i;
    }
    case LB_GETCURSEL:
      // A multiple-selection list has no single current item, so the caret's index is returned.
      if (MultiSel(h))
        return Count(b) ? b.caret : LB_ERR;
      return b.cur;
    case LB_SETSEL: {
      if (!MultiSel(h))
        return LB_ERR;
      int i = static_cast<int16_t>(LOWORD(lp));
      // -1 sets or clears the whole list and leaves caret and anchor alone.
      if (i == -1) {
        SelectRange(b, 0, Count(b) - 1, wp != 0, false);
      } else {
        if (i < 0 || i >= Count(b))
          return LB_ERR;
        b.items[static_cast<size_t>(i)].sel = wp != 0;
        b.caret = i;
        b.anchor = i;
      }
      Repaint(h, b);
      return 0;
    }
    case LB_SELITEMRANGE: {
      if (!MultiSel(h))
        return LB_ERR;
      int a = LOWORD(lp), z = HIWORD(lp);
      // Checked before the clamping, which would turn both ends into -1 for an empty list.
      if (Count(b) == 0)
        return LB_ERR;
      a = std::min(a, Count(b) - 1);
      z = std::min(z, Count(b) - 1);
      SelectRange(b, a, z, wp != 0, false);
      Repaint(h, b);
      return 0;
    }
    case LB_GETSEL: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b))
        return LB_ERR;
      return b.items[static_cast<size_t>(i)].sel ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSel(h))
        return LB_ERR;
      int n = 0;
      for (const Item& it : b.items)
        n += it.sel ? 1 : 0;
      return n;
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(h))
        return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      // wParam is the room in the caller's array, counted in items. Filling stops there, and the
      // number written is returned.
      int max = static_cast<int>(static_cast<WORD>(wp)), n = 0;
      for (int i = 0; i < Count(b) && out && n < max; ++i)
        if (b.items[static_cast<size_t>(i)].sel)
          out[n++] = i;
      return n;
    }
    case LB_GETTEXT: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b) || !lp)
        return LB_ERR;
      const Item& it = b.items[static_cast<size_t>(i)];
      if (!HasStrings(h)) {
        // Lists without strings give the stored 4-byte value in place of text, with no terminator.
        std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return sizeof it.data;
      }
      // Copies the terminator too, so the caller's buffer needs one byte more than LB_GETTEXTLEN
      // reports; the returned length leaves it out.
      std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
      return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b))
        return LB_ERR;
      return HasStrings(h) ? static_cast<LRESULT>(b.items[static_cast<size_t>(i)].text.size())
                           : static_cast<LRESULT>(sizeof(DWORD));
    }
    case LB_FINDSTRING:
      return Find(h, b, static_cast<int16_t>(static_cast<WORD>(wp)), lp);
    case LB_SELECTSTRING: {
      int i = Find(h, b, static_cast<int16_t>(static_cast<WORD>(wp)), lp);
      if (i < 0)
        return LB_ERR;
      // In a multiple-selection list the match is added to what is already selected.
      if (MultiSel(h)) {
        b.items[static_cast<size_t>(i)].sel = true;
        b.caret = i;
        ShowItem(h, b, i);
        Repaint(h, b);
      } else {
        SelectSingle(h, b, i);
      }
      return i;
    }
    case LB_GETTOPINDEX:
      return b.top;
    case LB_SETTOPINDEX: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      // An empty list accepts index 0.
      if (i < 0 || i >= std::max(1, Count(b)))
        return LB_ERR;
      SetTop(h, b, i);
      return 0;
    }
    case LB_GETCARETINDEX:
      return b.caret;
    case LB_SETCARETINDEX: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b))
        return LB_ERR;
      b.caret = i;
      ShowItem(h, b, i);
      Repaint(h, b);
      return 0;
    }
    case LB_SETTABSTOPS: {
      // Kept in dialog units; painting converts them with the current font.
      int n = static_cast<int>(static_cast<WORD>(wp));
      const int* stops = reinterpret_cast<const int*>(lp);
      // Cleared before the arguments are checked, so a count of 0 brings back the default spacing
      // used in DrawItem.
      b.tabs.clear();
      if (n > 0 && !stops)
        return FALSE;
      for (int k = 0; k < n; ++k)
        b.tabs.push_back(stops[k]);
      Repaint(h, b);
      return TRUE;
    }
    case LB_SETCOLUMNWIDTH:
      // At least 1, because 0 stands for a width that was not set.
      b.columnWidth = std::max(1, static_cast<int>(static_cast<WORD>(wp)));
      Repaint(h, b);
      return 0;
    case LB_GETITEMRECT: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b) || !lp)
        return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = ItemRect(h, b, i);
      return 0;
    }
    case LB_GETITEMDATA: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b))
        return LB_ERR;
      return static_cast<LRESULT>(b.items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (i < 0 || i >= Count(b))
        return LB_ERR;
      b.items[static_cast<size_t>(i)].data = static_cast<DWORD>(lp);
      return 0;
    }
    case LB_SETITEMHEIGHT: {
      int hgt = std::clamp<int>(LOWORD(lp), 1, 255);
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      // Only variable-height lists use the index; for others the height applies to the whole list.
      if (Variable(h)) {
        if (i < 0 || i >= Count(b))
          return LB_ERR;
        b.items[static_cast<size_t>(i)].height = hgt;
      } else {
        b.itemHeight = hgt;
      }
      Repaint(h, b);
      return 0;
    }
    case LB_GETITEMHEIGHT: {
      int i = static_cast<int16_t>(static_cast<WORD>(wp));
      if (Variable(h)) {
        if (i < 0 || i >= Count(b))
          return LB_ERR;
        return b.items[static_cast<size_t>(i)].height;
      }
      return b.itemHeight;
    }
    case LB_DIR: {
      std::vector<std::string> names;
      if (!DirItems(reinterpret_cast<const char*>(lp), static_cast<UINT>(wp), &names))
        return LB_ERR;
      LRESULT last = LB_ERR;
      for (const std::string& s : names) {
        // Goes through LB_ADDSTRING so that a sorted list sorts the names. The result is the index
        // of the last name added, or LB_ERR if there were none.
        LRESULT r = ListBoxWndProc(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        // Names added before memory ran out stay in the list.
        if (r == LB_ERRSPACE)
          return LB_ERRSPACE;
        last = r;
      }
      return last;
    }

    case LBX_DROPMODE:
      b.dropMode = wp != 0;
      // Each drop starts without earlier mouse movement counted.
      b.dropMoved = false;
      return 0;
    case LBX_SETOWNER:
      // A zero lParam sends notifications to the parent again.
      b.owner = static_cast<HWND>(lp);
      b.comboChild = wp != 0;
      return 0;
    case WM_MOUSEACTIVATE:
      // A click then does not activate the list's window, so the combo's window stays the active
      // one.
      if (b.dropMode || b.comboChild)
        return MA_NOACTIVATE;
      return DefWindowProc(h, msg, wp, lp);
    case LBX_USERSELECT:
      // Selects as a user action, with LBN_SELCHANGE if the style asks for it, which LB_SETCURSEL
      // does not send.
      UserMoveTo(h, b, static_cast<int16_t>(static_cast<WORD>(wp)), false, false, false);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

namespace {
// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all.
const SystemClass kListBoxClass({"LISTBOX", ListBoxWndProc, CS_DBLCLKS, 0, 0});
// The drop-down list of combo boxes: a popup that saves what it covers.
const SystemClass kComboListClass({"ComboLBox", ListBoxWndProc, CS_DBLCLKS | CS_SAVEBITS, 0, 0});
}  // namespace

}  // namespace plat::controls
