// The presentation window: its message table, the layout of its child windows,
// the view and master switches, the page status and the page popups.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/ctlline.h"
#include "app/dbg.h"
#include "app/fkeys.h"
#include "app/loadres.h"
#include "app/menugray.h"
#include "app/modeind.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/tavicon.h"
#include "chart/model/chpres.h"
#include "files/filecmd.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "links/tlm_pres.h"
#include "pres/gpage.h"
#include "pres/drawwnd.h"
#include "pres/presedit.h"
#include "pres/presint.h"
#include "pres/sorter.h"

namespace {

// A column of a page popup holds 17 items. The limit of 51 is three full columns.
constexpr int kPopupRows = 17;
constexpr int kPopupLimit = 51;
constexpr UINT kLooksheetIndicator = 8915;
constexpr uint16_t kFKeysPage = 401, kFKeysSorter = 403;
constexpr int kMinTrack = 150;

// A statusWidth of 0 means not measured yet. popupField is shared by RunPopup and PresMenuSelect,
// and whichever sees the menu close first releases the field and clears it.
struct PresWndModule {
  int16_t statusWidth = 0, layoutWidth = 0;  // measured once
  HWND popupField = 0;                       // the status field whose popup is open
};
PresWndModule& S() {
  static PresWndModule s;
  return s;
}

// Null before WM_CREATE has stored the record and again after destruction, so callers have to test
// the result.
PresInst* Rec(HWND window) { return reinterpret_cast<PresInst*>(GetWindowLong(window, 4)); }

// The 4 added pixels keep the text clear of the field's edges.
int16_t TextWidth(HDC dc, uint16_t index) {
  char text[80];
  LoadResStringCopy(APP_STRING_LIST, index, sizeof text, text);
  return static_cast<int16_t>(LOWORD(GetTextExtent(dc, text, lstrlen(text))) + 4);
}

// Widths come from resource strings 24 and 26, not from the text on show, so the fields keep their
// size when the page number changes. One measurement serves all presentation windows.
void MeasureFields() {
  if (S().statusWidth) return;
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  S().statusWidth = TextWidth(ic, 24);
  S().layoutWidth = TextWidth(ic, 26);
  DeleteDC(ic);
}

int BitmapSize(HWND box, bool height) {
  // The icon box keeps its bitmap handle in window long 0. Without a readable bitmap 16 is
  // returned, so the layout still gets a usable button size.
  HBITMAP bmp = static_cast<HBITMAP>(GetWindowLong(box, 0));
  BITMAP bm{};
  if (bmp == 0 || !GetObject(bmp, sizeof bm, &bm)) return 16;
  return height ? bm.bmHeight : bm.bmWidth;
}

// Items of a page popup: the pages of the list, each cut to the column width.
int g_extentWidth(const char* text) {
  // Has the signature PresPopupItemText expects for its measuring function. The frame's context is
  // borrowed for each measurement and released at once.
  HDC dc = GetDC(App().frame);
  const int w = LOWORD(GetTextExtent(dc, text, lstrlen(text)));
  ReleaseDC(App().frame, dc);
  return w;
}

// Lets the user pick from a list in a menu above the status field, or in a dialog when the list is
// too long. The choice arrives as WM_COMMAND, not as a return value, and the field is deselected
// when the menu or dialog closes.
void RunPopup(HWND window, HWND field, GPageList* list, GPage* checked, UINT firstId, bool layouts) {
  PresInst* pres = Rec(window);
  const int n = GPageListCount(list);
  // Two lines are allowed for the commands below the pages: 49 pages make 51 and still get a menu,
  // 50 make 52 and get the dialog.
  if (n + 2 > kPopupLimit) {
    // List positions count from 1 and the list box from 0. A page that is not in the list has
    // position 0 and gives -1, which the dialog turns into its first entry.
    SelectPageData data{list, static_cast<int16_t>(GPageListIndexOf(list, checked) - 1)};
    if (DlgRunOwned(PRES_SELECT_PAGE_DIALOG, SelectPageDlgProc, &data, window) == 1 && data.index >= 0)
      SendMessage(Frame().activePres ? Frame().activePres : window, WM_COMMAND, firstId + data.index, 0);
    IconBoxSelect(field, 0);
    return;
  }
  HMENU menu = CreatePopupMenu();
  if (menu == 0) return;
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  // The layout popup has two command lines at its end, the page popup one. With 20 pages that is
  // 21 / 17 + 1 = 2 columns, and on a screen 1024 wide an item may take 1024 / 2 - 10 = 502
  // pixels.
  const int cols = layouts ? (n + 2) / kPopupRows + 1 : (n + 1) / kPopupRows + 1;
  const int maxWidth = screenW / cols - 10;
  for (int i = 1; i <= n; ++i) {
    GPage* p = GPageListNth(list, i);
    char text[GPAGE_NAME_SIZE + 16];
    PresPopupItemText(i, p->name, maxWidth, g_extentWidth, text, sizeof text);
    UINT flags = MF_STRING;
    // Starts a new column at items 18, 35 and so on, since 17 and 34 are multiples of the row
    // count.
    if (i > 1 && (i - 1) % kPopupRows == 0) flags |= MF_MENUBARBREAK;
    if (p == checked) flags |= MF_CHECKED;
    AppendMenu(menu, flags, firstId + i, text);
  }
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  char text[64];
  if (layouts) {
    LoadResStringCopy(APP_STRING_LIST, 29, sizeof text, text);
    AppendMenu(menu, MF_STRING, 244, text);
    LoadResStringCopy(APP_STRING_LIST, 27, sizeof text, text);
    AppendMenu(menu, MF_STRING, 3000, text);
  } else {
    LoadResStringCopy(APP_STRING_LIST, 28, sizeof text, text);
    AppendMenu(menu, MF_STRING, 241, text);
  }
  RECT r{};
  GetWindowRect(field, &r);
  // Estimates the menu's height from its tallest column so that it opens above the field: with a
  // field top of 700, rows of 20 and 6 rows, the top is 700 - 120 - 10 = 570. A menu too tall for
  // that starts at the screen's top edge.
  const int rows = std::min(layouts ? n + 2 : n + 1, kPopupRows);
  const int rowH = GetSystemMetrics(SM_CYMENU);
  int top = r.top - rows * rowH - rowH / 2;
  if (top < 0) top = 0;
  // Must be set before tracking starts, because PresMenuSelect handles the closing message while
  // TrackPopupMenu is still running. The test after it covers a menu that closed without that
  // message.
  S().popupField = field;
  TrackPopupMenu(menu, TPM_LEFTBUTTON, r.left - GetSystemMetrics(SM_CXBORDER), top, 0, window, nullptr);
  DestroyMenu(menu);
  if (S().popupField) IconBoxSelect(S().popupField, 0);
  S().popupField = 0;
  (void)pres;
}

void SetViewButtons(PresInst* pres) {
  // The array position is the view mode's number: page 0, outliner 1, sorter 2. PresSetViewMode
  // orders its window array the same way.
  const int modeOf[3] = {PRES_ID_PAGEVIEW_BUTTON, PRES_ID_OUTLINER_BUTTON, PRES_ID_SORTER_BUTTON};
  for (int m = 0; m < 3; ++m) IconBoxSelect(PresChild(pres, modeOf[m]), pres->viewMode == m ? 1 : 0);
}

// The first presentation window from `w` on among its siblings; icon titles
// (owned windows) are passed over.
HWND PresWindowFrom(HWND w) {
  // Starts with the window given, so a caller stepping onwards must pass the next sibling. Returns
  // 0 at the end of the chain or for a null start.
  for (; w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[32];
    GetClassName(w, cls, sizeof cls);
    if (lstrcmpi(cls, "VXWMdiPres") == 0 && GetWindow(w, GW_OWNER) == 0) return w;
  }
  return 0;
}

}  // namespace

void PresWndResetForTest() { S() = PresWndModule{}; }

PresInst* PresFromWindow(HWND window) { return window ? Rec(window) : nullptr; }

// Numbers the name and cuts characters from the end until the measured width fits. The number is
// part of the cut text, so a very small width can shorten it too, down to an empty string. A null
// extent skips the cutting.
void PresPopupItemText(int n, const char* name, int maxWidth, int (*extent)(const char*), char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%d.  %s", n, name ? name : "");
  if (extent == nullptr) return;
  for (int len = lstrlen(out); len > 0 && extent(out) > maxWidth; --len) out[len - 1] = 0;
}

// The caller opens and closes the deferred batch; this adds the moves to it. The handle is passed
// by pointer because DeferWindowPos may return a new one with each call.
void PresLayoutChildren(HWND window, HDWP* defer) {
  PresInst* pres = Rec(window);
  if (pres == nullptr || defer == nullptr || *defer == 0) return;
  MeasureFields();
  RECT client{};
  GetClientRect(window, &client);
  const int W = client.right, H = client.bottom;
  const int b = GetSystemMetrics(SM_CXBORDER);
  const int v = GetSystemMetrics(SM_CXVSCROLL);
  const int h = GetSystemMetrics(SM_CYHSCROLL);
  // Sizes are held at zero or more, as a small window leaves negative remainders. Each child goes
  // to the bottom of the stacking order, so the views, placed last, end up below the buttons and
  // scroll bars.
  auto place = [&](int id, int x, int y, int cx, int cy) {
    *defer = DeferWindowPos(*defer, PresChild(pres, id), HWND_BOTTOM, x, y, std::max(cx, 0), std::max(cy, 0),
                            SWP_NOACTIVATE);
  };
  // Button height is the bitmap plus two borders and 6 pixels. With a bitmap of 24 and a border of
  // 1 it is 32; the buttons then start at 0, 31 and 62, sharing a border line, and the scroll bar
  // starts at 93.
  const int k = BitmapSize(PresChild(pres, PRES_ID_PAGEVIEW_BUTTON), true) + 2 * b + 6;
  // One pixel further right than the bar's width needs, which puts the column's outer border line
  // outside the client area.
  const int x = W - v + 1;
  place(PRES_ID_PAGEVIEW_BUTTON, x, 0, v, k);
  place(PRES_ID_SORTER_BUTTON, x, k - b, v, k);
  place(PRES_ID_OUTLINER_BUTTON, x, 2 * k - 2 * b, v, k);
  place(PRES_ID_VSCROLL, x, 3 * k - 3 * b, v, H - h - (3 * k - 3 * b));
  const int y = H - h;
  const int w = BitmapSize(PresChild(pres, PRES_ID_PREV_BUTTON), false) + 2 * b + 4;
  // The bottom row is laid from left to right, each child overlapping the one before by a border
  // so that a single line shows between them. The horizontal scroll bar takes what is left up to
  // the right-hand column.
  int at = 0;
  place(PRES_ID_PREV_BUTTON, at, y, w, h);
  at = w - b;
  place(PRES_ID_PAGE_STATUS, at, y, S().statusWidth, h);
  at += S().statusWidth - b;
  place(PRES_ID_NEXT_BUTTON, at, y, w, h);
  at += w - b;
  place(PRES_ID_LAYOUT_STATUS, at, y, S().layoutWidth, h);
  at += S().layoutWidth - b;
  place(PRES_ID_HSCROLL, at, y, x - at, h);
  // All three views get the same rectangle; PresSetViewMode decides which is visible.
  for (int id : {PRES_ID_PAGEVIEW, PRES_ID_SORTER, PRES_ID_OUTLINER}) place(id, 0, 0, W - v, H - h);
}

// Gives 0 for a null record or an unknown mode, which lets the window procedure drop a message
// that has no view to go to.
HWND PresActiveView(PresInst* pres) {
  if (pres == nullptr) return 0;
  switch (pres->viewMode) {
    case PRES_VIEW_PAGE: return pres->hwndDraw;
    case PRES_VIEW_OUTLINER: return pres->hwndOutliner;
    case PRES_VIEW_SORTER: return pres->hwndSorter;
    default: return 0;
  }
}

// Switches the view in a fixed order: the old view is left while viewMode still names it, the
// field changes, then the new view is activated and the windows swapped. It can decline the switch
// or fall back, so callers that depend on the result read viewMode afterwards.
void PresSetViewMode(PresInst* pres, int16_t mode) {
  if (pres == nullptr) return;
  // Masters have no outline, so the request is dropped without touching the present view.
  if (mode == PRES_VIEW_OUTLINER && pres->shownList != nullptr && pres->shownList == pres->masters) return;
  const int16_t before = pres->viewMode;
  if (before == PRES_VIEW_OUTLINER && mode != PRES_VIEW_OUTLINER) PresEdit().otlLeaveView(pres);
  if (before == PRES_VIEW_SORTER && mode != PRES_VIEW_SORTER) SorterDeactivate(pres);
  pres->viewMode = mode;
  if (mode == PRES_VIEW_SORTER && before != PRES_VIEW_SORTER) SorterActivate(pres);
  PresGrayViewMenus(pres);
  StatusShowSelection(pres);
  if (mode == PRES_VIEW_SORTER) {
    FKeySetContext(kFKeysSorter);
    FKeyShow(FKeyHeldModifiers());
  }
  const HWND views[3] = {pres->hwndDraw, pres->hwndOutliner, pres->hwndSorter};
  for (int m = 0; m < 3; ++m)
    if (views[m]) ShowWindow(views[m], m == mode ? SW_SHOW : SW_HIDE);
  SetViewButtons(pres);
  if (mode == PRES_VIEW_PAGE) {
    FKeySetContext(kFKeysPage);
    EnableWindow(PresChild(pres, PRES_ID_HSCROLL), 1);
    const HWND vscroll = PresChild(pres, PRES_ID_VSCROLL);
    // The views share the scroll bars, and another view may have left a different range. The page
    // view needs 0 to 100, and resetting it only when it differs avoids a needless redraw.
    int low = 0, high = 0;
    GetScrollRange(vscroll, SB_CTL, &low, &high);
    if (low != 0 || high != 100) SetScrollRange(vscroll, SB_CTL, 0, 100, TRUE);
    FKeyShow(FKeyHeldModifiers());
  }
  // The outline is built last, when its window is already visible. If that fails, the function
  // calls itself for the earlier view, and since that is not the outliner the second call cannot
  // fail in the same way.
  if (mode == PRES_VIEW_OUTLINER && before != PRES_VIEW_OUTLINER && !PresEdit().otlEnterView(pres)) {
    // An outline that could not be built is not shown: back to the view before.
    PresSetViewMode(pres, before == PRES_VIEW_OUTLINER ? PRES_VIEW_PAGE : before);
    return;
  }
  PresShowPageStatus(pres);
}

// Popups are found by the number of a command in them, so their places in the bar do not matter.
// The first three groups are greyed in both the outliner and the sorter, the last two in the
// outliner alone.
void PresGrayViewMenus(PresInst* pres) {
  if (pres == nullptr || App().frame == 0) return;
  HMENU bar = GetMenu(App().frame);
  if (bar == 0) return;
  const bool otl = pres->viewMode == PRES_VIEW_OUTLINER, srt = pres->viewMode == PRES_VIEW_SORTER;
  struct Group {
    UINT first;
    bool gray;
  };
  const Group groups[] = {{500, otl || srt}, {300, otl || srt}, {5000, otl || srt}, {240, otl}, {260, otl}};
  // The bar is drawn again only when a popup changed: a file opened or a
  // window activated in the same view leaves it as it is on the screen.
  bool changed = false;
  for (const Group& g : groups) {
    HMENU parent = 0;
    int position = 0;
    if (!MenuGrayFindPopup(bar, g.first, &parent, &position)) continue;
    // EnableMenuItem returns the state before the call, which tells whether this popup really
    // changed. A negative result, for an item that was not found, counts as a change.
    const int was =
        EnableMenuItem(parent, static_cast<UINT>(position), MF_BYPOSITION | (g.gray ? MF_GRAYED : MF_ENABLED));
    if (was < 0 || static_cast<UINT>(was) != (g.gray ? MF_GRAYED : 0u)) changed = true;
  }
  if (changed) DrawMenuBar(App().frame);
}

// Switches between the pages and their masters. Two calls in a row bring back the list that was
// shown, which is why PresMastersUndo simply calls it again.
void PresToggleMasters(PresInst* pres) {
  if (pres == nullptr) return;
  const bool fromSorter = pres->viewMode == PRES_VIEW_SORTER;
  // The sorter is properly left before the list under it changes, and then the mode field alone is
  // put back, so the steps in between see sorter mode although the page view is on screen.
  if (fromSorter) PresSetViewMode(pres, PRES_VIEW_PAGE), pres->viewMode = PRES_VIEW_SORTER;
  HWND otlButton = PresChild(pres, PRES_ID_OUTLINER_BUTTON);
  const bool showMasters = pres->shownList != pres->masters;
  if (showMasters) {
    EnableWindow(otlButton, 0);
    pres->shownList = pres->masters;
    ModeIndSet(pres->hwndPres, kLooksheetIndicator);
  } else {
    EnableWindow(otlButton, 1);
    pres->shownList = pres->pages;
    ModeIndRemove(pres->hwndPres, kLooksheetIndicator);
  }
  if (pres->view)
    OogsSetViewAttr(pres->view, VA_PATTERN, showMasters ? static_cast<OogsLong>(PresMasterBitmap()) : 0);
  GPage* next = nullptr;
  // The master of the current page is preferred, so the user sees the one in effect. Failing that,
  // and when going back to the pages, the list's own current page is taken, then its first.
  if (showMasters && pres->currentPage && pres->currentPage->master) next = pres->currentPage->master;
  if (next == nullptr && pres->shownList) next = pres->shownList->current;
  if (next == nullptr) next = GPageListNth(pres->shownList, 1);
  GPageMakeCurrent(pres, next);
  if (fromSorter) {
    // The field must name the page view again, or PresSetViewMode would see no change of mode and
    // would not activate the sorter for the new list.
    pres->viewMode = PRES_VIEW_PAGE;
    PresSetViewMode(pres, PRES_VIEW_SORTER);
  }
  PresShowPageStatus(pres);
  StatusShowSelection(pres);
}

// w2 is the wanted view and w4 a page number counted from 1, with 0 for the current page. Returns
// 0 when the view is already the wanted one, so nothing is done or saved.
int PresViewDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  const uint16_t w2 = args.w2, w4 = args.w4;
  if (pres == nullptr) return 0;
  const int16_t m = static_cast<int16_t>(w2);
  if (m == pres->viewMode) return 0;
  // Undo data is two 16-bit values, the view and the page's position. None is saved for a change
  // to the outliner, and a failed allocation does not stop the command.
  if ((mode & 1) && undoData && m != PRES_VIEW_OUTLINER) {
    auto* saved = static_cast<int16_t*>(UndoBufAlloc(pres, 2 * sizeof(int16_t)));
    if (saved) {
      saved[0] = pres->viewMode;
      saved[1] = static_cast<int16_t>(GPageListIndexOf(pres->shownList, pres->currentPage));
      *undoData = saved;
    }
  }
  PresSetViewMode(pres, m);
  // PresSetViewMode may not have ended in the requested view, so the mode is read again before a
  // page is chosen.
  if (pres->viewMode == PRES_VIEW_PAGE && m == PRES_VIEW_PAGE) {
    GPage* page = w4 ? GPageListNth(pres->shownList, w4) : pres->currentPage;
    // A number beyond the list, or a current page that belongs to the other list, leads to the
    // first page.
    if (page == nullptr || GPageListIndexOf(pres->shownList, page) == 0) page = GPageListNth(pres->shownList, 1);
    GPageMakeCurrent(pres, page);
  }
  return 1;
}

int PresViewUndo(PresInst* pres, int, void* undoData) {
  if (pres == nullptr || undoData == nullptr) return 0;
  auto* saved = static_cast<int16_t*>(undoData);
  // The page is looked up before anything changes, so an undo whose page no longer exists returns
  // 0 with the view untouched.
  GPage* page = GPageListNth(pres->shownList, saved[1]);
  if (saved[0] == PRES_VIEW_PAGE && page == nullptr) return 0;
  PresSetViewMode(pres, saved[0]);
  if (saved[0] == PRES_VIEW_PAGE) GPageMakeCurrent(pres, page);
  return 1;
}

// The undo buffer carries no values: toggling is its own reverse, and PresMastersUndo does not
// look at the data.
int PresMastersDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr) return 0;
  if ((mode & 1) && undoData) *undoData = UndoBufAlloc(pres, sizeof(int16_t));
  PresToggleMasters(pres);
  return 1;
}

int PresMastersUndo(PresInst* pres, int, void*) {
  if (pres == nullptr) return 0;
  PresToggleMasters(pres);
  return 1;
}

// Leaves out empty when there is no current page; size must be at least 1. For page 3 of 12 the
// text is string 152, "3", string 20 and "12", separated by blanks.
void PresPageStatusText(PresInst* pres, char* out, int size) {
  out[0] = 0;
  if (pres == nullptr || pres->currentPage == nullptr) return;
  if (pres->viewMode == PRES_VIEW_OUTLINER) {
    std::snprintf(out, static_cast<size_t>(size), "Outline");
    return;
  }
  // With several pages selected no single number would be right, so a fixed string is shown. One
  // selected page, or none, falls through to the numbered text.
  if (pres->viewMode == PRES_VIEW_SORTER && CmdSeams().sorterSelectedCount(pres) > 1) {
    LoadResStringCopy(APP_STRING_LIST, 25, static_cast<uint16_t>(size), out);
    return;
  }
  char page[32], of[32];
  LoadResStringCopy(APP_STRING_LIST, 152, sizeof page, page);
  LoadResStringCopy(APP_STRING_LIST, 20, sizeof of, of);
  std::snprintf(out, static_cast<size_t>(size), "%s %d %s %d", page,
                GPageListIndexOf(pres->shownList, pres->currentPage), of, GPageListCount(pres->shownList));
}

// Updates the field of this presentation in any case, but the control line is shared by all of
// them, so the page name goes there only while this window is active.
void PresShowPageStatus(PresInst* pres) {
  if (pres == nullptr || pres->currentPage == nullptr) return;
  char text[80];
  PresPageStatusText(pres, text, sizeof text);
  HWND field = PresChild(pres, PRES_ID_PAGE_STATUS);
  if (field) SendMessage(field, WM_PRES_FIELD_TEXT, 0, reinterpret_cast<LPARAM>(text));
  if (Frame().activePres == pres->hwndPres) CtrlLineSetField(1, pres->currentPage->name, pres->hwndPres);
}

// Repaints around the toolbox in the view's upper left corner, using two rectangles. In a view of
// 800 by 600 with a toolbox of 60 by 300 they are (60, 0) to (800, 600) and (0, 300) to (60, 600).
void PresInvalidatePage(PresInst* pres) {
  if (pres == nullptr) return;
  if (pres->viewMode == PRES_VIEW_PAGE && pres->hwndDraw) {
    RECT r{};
    GetClientRect(pres->hwndDraw, &r);
    RECT right = r;
    right.left = pres->toolboxRight;
    InvalidateRect(pres->hwndDraw, &right, TRUE);
    RECT below{0, pres->toolboxBottom, pres->toolboxRight, r.bottom};
    InvalidateRect(pres->hwndDraw, &below, TRUE);
  } else if (pres->viewMode == PRES_VIEW_SORTER && pres->hwndSorter) {
    InvalidateRect(pres->hwndSorter, nullptr, TRUE);
  }
}

// The mode is kept twice: per presentation, and in the application for the active one.
// WM_MDIACTIVATE clears the application's copy and restores it from the record of the window being
// activated.
int PresSetTextEditMode(PresInst* pres, int on) {
  if (pres == nullptr) return 0;
  pres->textEditMode = static_cast<int16_t>(on ? 1 : 0);
  App().textEditMode = pres->textEditMode;
  return on;
}

HWND PresFirstWindow(HWND mdiClient) { return mdiClient == 0 ? 0 : PresWindowFrom(GetWindow(mdiClient, GW_CHILD)); }

// Used after PresFirstWindow, this visits the presentation windows in stacking order until it
// returns 0. The next window must be fetched before the current one is destroyed.
HWND PresNextWindow(HWND window) { return window == 0 ? 0 : PresWindowFrom(GetWindow(window, GW_HWNDNEXT)); }

void PagePopupMenu(HWND window, HWND field) {
  PresInst* pres = Rec(window);
  if (pres == nullptr) return;
  RunPopup(window, field, pres->shownList, pres->currentPage, 2000, false);
}

// The layout of the current page carries the check mark; a page without a master leaves the list
// unchecked.
void LayoutPopupMenu(HWND window, HWND field) {
  PresInst* pres = Rec(window);
  if (pres == nullptr) return;
  RunPopup(window, field, pres->masters, pres->currentPage ? pres->currentPage->master : nullptr, 3000, true);
}

int PresMenuSelect(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_MENUSELECT) return 0;
  // Flags of 0xFFFF with a null menu are how Windows reports that a menu has closed.
  if (LOWORD(lParam) == 0xFFFF && HIWORD(lParam) == 0 && S().popupField) {
    IconBoxSelect(S().popupField, 0);
    S().popupField = 0;
  }
  return 1;
}

// The choice is written to the caller's SelectPageData as the selection moves, so the result code
// only says whether to use it: 1 to accept, 0 for Cancel.
BOOL SelectPageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = static_cast<SelectPageData*>(DlgData(dialog));
  switch (message) {
    case WM_INITDIALOG: {
      if (data == nullptr) return TRUE;
      HWND box = GetDlgItem(dialog, PRES_SELECT_PAGE_LIST);
      SendMessage(box, LB_RESETCONTENT, 0, 0);
      const int n = GPageListCount(data->list);
      for (int i = 1; i <= n; ++i)
        SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GPageListNth(data->list, i)->name));
      // The current page starts selected, so OK always names a page.
      if (data->index < 0 || data->index >= n) data->index = 0;
      SendMessage(box, LB_SETCURSEL, static_cast<WPARAM>(data->index), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (data == nullptr) return FALSE;
      if (LOWORD(wParam) == PRES_SELECT_PAGE_LIST) {
        const int code = HIWORD(lParam);
        const LRESULT sel = SendMessage(GetDlgItem(dialog, PRES_SELECT_PAGE_LIST), LB_GETCURSEL, 0, 0);
        if (code == LBN_SELCHANGE && sel >= 0) data->index = static_cast<int16_t>(sel);
        // The first click of a double click has already put the selection into data->index, so the
        // dialog can close at once.
        if (code == LBN_DBLCLK && sel >= 0) EndDialog(dialog, 1);
        return TRUE;
      }
      if (wParam == IDOK) {
        EndDialog(dialog, data->index >= 0 ? 1 : 0);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

LRESULT PRESWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(window, message, wParam, lParam, Dbg().mainWindowLog);
  // Null until PresInstCreate has stored the record, and for messages after its destruction; the
  // cases below have to cope with that.
  PresInst* pres = Rec(window);
  if (message >= WM_PRES_CHART_FIRST && message <= WM_PRES_CHART_LAST) {
    if (pres) ChObjPresMessage(pres, message, wParam, lParam);
    return 0;
  }
  auto def = [&]() -> LRESULT {
    if (wParam == 64 || wParam == 76) return 0;  // after Close or Exit the window may be gone
    return DefMDIChildProc(window, message, wParam, lParam);
  };
  switch (message) {
    case WM_CREATE: {
      // Repainting of the control line stays off while the record is built, and is switched on
      // again when the window is activated.
      CtrlLineSetRepaint(0);
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // For an MDI child the creation parameter is the MDICREATESTRUCT, whose lParam holds what
      // PresCreateWindow passed. Without that structure the record is built with null parameters,
      // and PresLoadInitial then fails.
      auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
      auto* params = mcs ? reinterpret_cast<const PresCreateParams*>(mcs->lParam) : nullptr;
      PresInst* made = PresInstCreate(window, params);
      if (made == nullptr) SetWindowLong(window, 4, 0);
      SetFocus(window);
      // Counted even when the record could not be built, because the window exists and its
      // WM_DESTROY will count down again.
      PresCountCreate();
      Frame().presCount = PresOpenCount();
      if (Frame().menuKind != MENU_KIND_FULL && App().frame) MainWndSetMenu(App().frame, MENU_KIND_FULL);
      return DefMDIChildProc(window, message, wParam, lParam);
    }
    case WM_DESTROY: {
      // The active window is cleared before the record goes, so nothing called from here on takes
      // this presentation for the active one.
      if (Frame().activePres == window) Frame().activePres = 0;
      // The count stands first in the condition so that it drops on every path. The short menu is
      // set after the last presentation, unless the frame itself is being destroyed.
      if (PresCountDestroy() == 0 && IsWindow(App().frame) && !Frame().destroying)
        MainWndSetMenu(App().frame, MENU_KIND_FILE_ONLY);
      Frame().presCount = PresOpenCount();
      PresInstDestroy(pres);
      SetWindowLong(window, 4, 0);
      return 0;
    }
    case WM_SIZE: {
      // All children move in one batch, which avoids intermediate repaints. Default handling
      // follows in any case, since MDI relies on seeing WM_SIZE in a maximised child.
      HDWP defer = BeginDeferWindowPos(PRES_CHILD_COUNT);
      if (defer && pres) {
        PresLayoutChildren(window, &defer);
        EndDeferWindowPos(defer);
      }
      return DefMDIChildProc(window, message, wParam, lParam);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The presentation window holds the focus itself and passes focus and key messages on to the
      // view on show.
      if (HWND v = PresActiveView(pres)) SendMessage(v, message, wParam, lParam);
      return 0;
    case WM_CLOSE:
      // A modified presentation asks first; a save that fails keeps the window.
      if (!FileCmdCloseWindow(window, 1, 0)) return 0;
      SendMessage(App().mdiClient, WM_MDIDESTROY, window, 0);
      return 0;
    case WM_MOUSEACTIVATE:
      if (pres && (pres->textEditObject || pres->viewMode == PRES_VIEW_OUTLINER)) SetFocus(window);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      if (mm) mm->ptMinTrackSize = POINT{kMinTrack, kMinTrack};
      return def();
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUSELECT: PresMenuSelect(window, message, wParam, lParam); return 0;
    case WM_NCPAINT: {
      LRESULT result = DefMDIChildProc(window, message, wParam, lParam);
      // Drawn after the default painting, which would otherwise cover the indicators.
      if (Frame().activePres == window) ModeIndPaint(window);
      return result;
    }
    case WM_CHAR:
      // The slash opens the menu bar, as the Alt key does. While text is edited or in the outliner
      // it is an ordinary character and goes to the view.
      if (pres && wParam == '/' && pres->textEditObject == nullptr && pres->viewMode != PRES_VIEW_OUTLINER) {
        SendMessage(App().frame, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
      }
      if (HWND v = PresActiveView(pres)) SendMessage(v, message, wParam, lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Virtual keys 16 to 18 are Shift, Ctrl and Alt; they are reported to the function key
      // display before the view gets them.
      if (wParam >= 16 && wParam <= 18) FKeyTrackModifiers(message);
      if (HWND v = PresActiveView(pres)) SendMessage(v, message, wParam, lParam);
      return 0;
    case WM_COMMAND:
      if (pres == nullptr) return def();
      CmdDispatch(window, static_cast<UINT>(wParam), wParam, lParam);
      return def();
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (pres && pres->viewMode == PRES_VIEW_PAGE)
        DrawWndScroll(pres, message, static_cast<int>(wParam), static_cast<int16_t>(LOWORD(lParam)));
      else if (pres)
        if (HWND v = PresActiveView(pres)) SendMessage(v, message, wParam, lParam);
      return 0;
    case WM_INITMENU: return 0;
    case WM_INITMENUPOPUP:
      if (pres) MenuGrayInitPopup(pres, static_cast<HMENU>(wParam));
      return 0;
    case WM_MDIACTIVATE:
      if (wParam) Frame().activePres = window;
      else if (Frame().activePres == window) Frame().activePres = 0;
      // Cleared first for both directions, so a deactivated window leaves no edit mode behind; an
      // activated one sets its own again below.
      App().textEditMode = 0;
      if (pres) {
        pres->isActive = static_cast<int16_t>(wParam ? 1 : 0);
        if (wParam) {
          CtrlLineSetRepaint(1);
          StatusShowSelection(pres);
          PresShowPageStatus(pres);
          PresGrayViewMenus(pres);
          PresSetTextEditMode(pres, pres->textEditMode);
          // A full repaint is needed if realising the palette changed entries, or if the window
          // was recoloured in place while another was active, which bit 0 of paintFlags records.
          const int changed = pres->pbc ? PBCRealize(pres->pbc, 0) : 0;
          if (changed || (pres->paintFlags & 1)) {
            InvalidateRect(window, nullptr, TRUE);
            pres->paintFlags &= static_cast<uint8_t>(~1);
          }
          SetFocus(window);
        }
      }
      return DefMDIChildProc(window, message, wParam, lParam);
    case WM_PALETTECHANGED:
      if (pres && pres->pbc) {
        PBCRealize(pres->pbc, 1);
        // The pixels are adjusted in place once and the flag is set. Repeating that would let the
        // colours drift, so later changes wait for the full repaint at activation.
        if (!(pres->paintFlags & 1)) {
          if (pres->hdcDraw) UpdateColors(pres->hdcDraw);
          pres->paintFlags |= 1;
        }
      }
      return 0;
    case WM_PRES_DDE_INITIATE: return pres ? TlmServPresInitiate(pres, wParam, lParam) : 0;
    case WM_PRES_SERVER_SLOW: return pres ? TlmServOnSlow(pres, message, wParam, lParam) : 0;
    case WM_PRES_QUERY_CHANGED: return pres ? UndoIsDataChanged(pres) : 0;
    case WM_PRES_PAGE_RENAMED:
      if (pres) StatusRenamePage(pres);
      [[fallthrough]];
    case WM_PRES_CTLLINE_DONE:
      if (pres) {
        // Editing in the control line has ended: the focus goes back to the frame and edit mode is
        // switched off. A page renamed there takes this path too, after the status line has been
        // updated.
        SetFocus(App().frame);
        PresSetTextEditMode(pres, 0);
      }
      return 0;
    case WM_TAV_HELPQUERY: {
      auto* request = reinterpret_cast<TavHelpRequest*>(lParam);
      if (pres == nullptr || request == nullptr) return 0;
      // Context 27 is the outliner and 26 the sorter. In the page view an active tool gives its
      // number plus 10, so tool 3 asks for 13, and points mode without a tool gives 25. Otherwise
      // the request keeps the context it came with.
      if (pres->viewMode == PRES_VIEW_OUTLINER) request->context = 27;
      else if (pres->viewMode == PRES_VIEW_SORTER) request->context = 26;
      else if (pres->viewMode == PRES_VIEW_PAGE) {
        if (pres->currentTool != 0) request->context = static_cast<uint16_t>(pres->currentTool + 10);
        else if (pres->pointsMode) request->context = 25;
      }
      return 0;
    }
    case WM_PRES_CTLLINE_TOOK:
      if (pres) PresSetTextEditMode(pres, 1);
      return 0;
    default: return def();
  }
}
