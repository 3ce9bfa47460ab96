// LISTBOX control: contents, sorting, the selection modes, notifications,
// keys and type-ahead, tab stops, columns, owner-drawn items and redrawing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ctl_listbox_fixture.h"
#include "win/frame.h"

using namespace ctltest;

namespace {

// Checks the list box through its messages, simulated input and the pixels it paints. Tests create
// a control with List or Make, fill it with Add or direct messages, act on it, then compare its
// replies, the log kept by the parent and the screen. ClickItem finds its target through
// ItemCenter, so an item has to be in view to be clicked. Two tests register an owner window of
// their own, since they need replies to keyboard messages that the shared parent does not give.
class ListTest : public CtlTest {
 protected:
  // The size given is that of the whole window, so the border takes 2 pixels from it each way: 150
  // by 100 leaves 148 by 98 inside, before any cut to whole items.
  HWND List(DWORD style, int w = 150, int h = 100, int id = 5) {
    return Make("LISTBOX", WS_BORDER | style, 10, 10, w, h, id);
  }
  static void Add(HWND l, std::initializer_list<const char*> items) {
    for (const char* s : items)
      SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  static std::vector<std::string> Items(HWND l) {
    std::vector<std::string> out;
    LRESULT n = SendMessage(l, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      char buf[256] = {0};
      // LB_GETTEXT is given no buffer size, so an item read here has to be shorter than 256
      // characters.
      SendMessage(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  static POINT ItemCenter(HWND l, int i) {
    RECT r{};
    EXPECT_EQ(SendMessage(l, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)), 0);
    return POINT{static_cast<int16_t>((r.left + r.right) / 2), static_cast<int16_t>((r.top + r.bottom) / 2)};
  }
  // Clicks spaced so that two never make a double click.
  static void ClickItem(HWND l, int i, int modifier = 0) {
    plat::test::AdvanceClock(1000);
    POINT c = ItemCenter(l, i);
    // The modifier is held until ClickClient has pumped the queue, so the control handles the
    // click with the key still down.
    if (modifier)
      plat::test::KeyDown(modifier);
    ClickClient(l, c.x, c.y);
    if (modifier) {
      plat::test::KeyUp(modifier);
      plat::test::PumpUntilIdle();
    }
  }
  static std::vector<int> Selected(HWND l) {
    int buf[64];
    LRESULT n = SendMessage(l, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(buf));
    // A single-selection list answers LB_ERR, which is negative; the clamp to 0 turns that into an
    // empty result instead of a range that ends before it begins.
    return std::vector<int>(buf, buf + std::max<LRESULT>(0, n));
  }
};

TEST_F(ListTest, AddInsertDeleteAndTexts) {
  HWND l = List(0);
  Add(l, {"one", "two"});
  EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("between")), 1);
  // Index -1 appends, here at 3, after the insertion at 1 moved "two" to 2. With four items, index
  // 9 is beyond the end and is refused rather than clamped.
  EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("end")), 3);
  EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("far")), LB_ERR);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"one", "between", "two", "end"}));
  EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 1, 0), 7);
  EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 4, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 7, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETITEMDATA, 1, 0x12345678), 0);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 0x12345678);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 5, 0), LB_ERR);
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListTest, SortedListsOrderWithoutCase) {
  HWND l = List(LBS_SORT);
  Add(l, {"pear", "Apple", "banana", "apple", "[dir]", "2nd"});
  // Punctuation sorts before digits here, although '[' has a higher character code than '2', so
  // this is not a byte comparison. "Apple" and "apple" differ only in case and stand in the order
  // they were added.
  EXPECT_EQ(Items(l), (std::vector<std::string>{"[dir]", "2nd", "Apple", "apple", "banana", "pear"}));
  // Insert ignores the sorting.
  SendMessage(l, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz"));
  EXPECT_EQ(Items(l).front(), "zzz");
}

TEST_F(ListTest, FindAndSelectStringByPrefixWrapping) {
  HWND l = List(LBS_NOTIFY);
  Add(l, {"alpha", "beta", "Alpine", "gamma"});
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("al")), 0);
  // The search starts after the given index: from 0 it passes "beta" and finds "Alpine" at 2,
  // while from 2 it tries "gamma" and then goes on at 0. Index -1 starts with the first item.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("AL")), 2);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("al")), 0);  // wraps round
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), LB_ERR);
  ClearNotes();
  EXPECT_EQ(SendMessage(l, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("g")), 3);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  EXPECT_TRUE(Codes(l).empty());  // programs' selections do not notify
}

TEST_F(ListTest, SingleSelectionByProgramAndByUser) {
  HWND l = List(LBS_NOTIFY);
  Add(l, {"a", "b", "c", "d"});
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 2, 0), 1);
  // An index out of range fails and also clears the selection, so item 2 is no longer current
  // afterwards.
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 1, 1), LB_ERR);  // only for multiple selection
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_TRUE(Codes(l).empty());

  ClickItem(l, 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetFocus(), l);
  EXPECT_EQ(Codes(l), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
  ClearNotes();
  ClickItem(l, 1);  // the same item again: no change
  EXPECT_TRUE(Codes(l).empty());
  Key(VK_DOWN);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  Key(VK_END);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  Key(VK_HOME);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Codes(l), (std::vector<int>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
}

TEST_F(ListTest, DoubleClickSelectsThenNotifies) {
  HWND l = Make("LISTBOX", WS_BORDER | LBS_NOTIFY, 10, 10, 150, 100, 5);
  Add(l, {"a", "b", "c"});
  SetFocus(l);
  plat::test::PumpUntilIdle();
  // The focus is given and its notification dropped beforehand; otherwise LBN_SETFOCUS would be
  // the first code instead of LBN_SELCHANGE.
  ClearNotes();
  POINT c = ItemCenter(l, 2);
  POINT s = plat::test::ClientPoint(l, c.x, c.y);
  plat::test::DoubleClick(s.x, s.y);
  plat::test::PumpUntilIdle();
  std::vector<int> codes = Codes(l);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), LBN_SELCHANGE);
  EXPECT_EQ(codes.back(), LBN_DBLCLK);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListTest, WithoutNotifyStyleOnlyTheSelectionChanges) {
  HWND l = List(0);
  Add(l, {"a", "b"});
  ClickItem(l, 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(Codes(l).empty());
}

TEST_F(ListTest, MultipleSelectionTogglesEachClick) {
  HWND l = List(LBS_NOTIFY | LBS_MULTIPLESEL);
  Add(l, {"a", "b", "c", "d"});
  ClickItem(l, 0);
  ClickItem(l, 2);
  EXPECT_EQ(Selected(l), (std::vector<int>{0, 2}));
  ClickItem(l, 0);
  EXPECT_EQ(Selected(l), (std::vector<int>{2}));
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 1);
  // Clicking item 0 off still left the caret on it, so Down goes to 1 and Space adds that item to
  // the selected 2.
  Key(VK_DOWN);  // moves the caret only
  Key(VK_SPACE);
  EXPECT_EQ(Selected(l), (std::vector<int>{1, 2}));
  SendMessage(l, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 4);
  SendMessage(l, LB_SETSEL, FALSE, 3);
  EXPECT_EQ(Selected(l), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SendMessage(l, LB_SETSEL, TRUE, 9), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 1, 0), LB_ERR);
  int small[2];
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(small)), 2);  // bounded by the array
}

TEST_F(ListTest, ExtendedSelectionWithShiftAndCtrl) {
  HWND l = List(LBS_NOTIFY | LBS_EXTENDEDSEL, 150, 150);
  Add(l, {"a", "b", "c", "d", "e", "f"});
  ClickItem(l, 1);
  // Item 1 is the anchor set by the plain click; the Shift click selects from it to 4, and the
  // Ctrl click below takes out just item 2.
  ClickItem(l, 4, VK_SHIFT);
  EXPECT_EQ(Selected(l), (std::vector<int>{1, 2, 3, 4}));
  ClickItem(l, 2, VK_CONTROL);
  EXPECT_EQ(Selected(l), (std::vector<int>{1, 3, 4}));
  ClickItem(l, 5);  // a plain click selects only that item
  EXPECT_EQ(Selected(l), (std::vector<int>{5}));
  KeyWith(VK_SHIFT, VK_UP);
  KeyWith(VK_SHIFT, VK_UP);
  EXPECT_EQ(Selected(l), (std::vector<int>{3, 4, 5}));
  Key(VK_HOME);
  EXPECT_EQ(Selected(l), (std::vector<int>{0}));
  // The low word is the first item and the high word the last. The range 2 to 3 is added to the
  // selection, so item 0 stays selected.
  SendMessage(l, LB_SELITEMRANGE, TRUE, MAKELONG(2, 3));
  EXPECT_EQ(Selected(l), (std::vector<int>{0, 2, 3}));
}

TEST_F(ListTest, TypeAheadSelectsTheNextItemByFirstLetter) {
  HWND l = List(LBS_NOTIFY | LBS_SORT);
  Add(l, {"cherry", "apple", "avocado", "banana"});
  SetFocus(l);
  plat::test::PumpUntilIdle();
  // The sorted order is apple, avocado, banana, cherry. Each character starts a new search after
  // the current item and is not joined to the one before: a second "a" goes from 0 to 1 instead of
  // looking for "aa".
  Type("a");
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  Type("a");
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  Type("A");  // wraps round, without case
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  Type("c");
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  Type("z");
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
}

TEST_F(ListTest, TopIndexAndScrollingKeepTheSelectionInView) {
  HWND l = List(LBS_NOTIFY, 150, 60);
  for (int i = 0; i < 20; ++i) {
    std::string s = "item " + std::to_string(i);
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  SendMessage(l, LB_SETCURSEL, 15, 0);
  LRESULT top = SendMessage(l, LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(top, 0);
  EXPECT_LE(top, 15);
  RECT r{};
  SendMessage(l, LB_GETITEMRECT, 15, reinterpret_cast<LPARAM>(&r));
  RECT client;
  GetClientRect(l, &client);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, 2, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 2);
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, 40, 0), LB_ERR);
  SendMessage(l, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 3);
  SendMessage(l, WM_VSCROLL, SB_BOTTOM, 0);
  // The last top index depends on the item height, so it is read back after SB_BOTTOM and then
  // used as the limit that one more line down must not pass.
  LRESULT last = SendMessage(l, LB_GETTOPINDEX, 0, 0);
  SendMessage(l, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), last);  // never past the last page
}

TEST_F(ListTest, HeightShrinksToWholeItemsUnlessAskedNotTo) {
  HWND l = List(0, 150, 101);
  LRESULT item = SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(item, 0);
  RECT rc;
  GetClientRect(l, &rc);
  EXPECT_EQ(rc.bottom % item, 0);
  // The remainder test alone would accept a height of 0, so this bounds the loss to less than one
  // item: with 16-pixel items, 99 becomes 96, and anything up to 83 fails.
  EXPECT_GT(rc.bottom, 101 - 2 - item);
  HWND free = List(LBS_NOINTEGRALHEIGHT, 150, 101, 6);
  GetClientRect(free, &rc);
  EXPECT_EQ(rc.bottom, 101 - 2);  // inside the border
}

// A dialog gives its font after the list is made: the list fits whole items of
// that font into the height it was made with, each time the font changes.
TEST_F(ListTest, AFontGivenLaterFitsWholeItemsOfIt) {
  HFONT small = CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  HFONT big = CreateFont(-19, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  const int asked = 101 - 2;  // inside the border
  for (DWORD style : {DWORD{0}, DWORD{LBS_NOINTEGRALHEIGHT}}) {
    HWND l = List(style, 150, 101);
    // Going back to the small font shows that the height is worked out from the size asked for,
    // not from the last result. With items of 11 and 23 pixels, 99 gives 99, then 92, then 99
    // again; starting from 92 would give 88.
    for (HFONT f : {small, big, small}) {
      SendMessage(l, WM_SETFONT, f, FALSE);
      LRESULT item = SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
      ASSERT_GT(item, 0);
      RECT rc;
      GetClientRect(l, &rc);
      if (style == 0)
        EXPECT_EQ(rc.bottom, asked - asked % item) << item;
      else
        EXPECT_EQ(rc.bottom, asked) << item;
    }
    DestroyWindow(l);
  }
  DeleteObject(small);
  DeleteObject(big);
}

TEST_F(ListTest, ScrollBarFollowsTheTopItem) {
  HWND l = List(WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 150, 80);
  int lo = -1, hi = -1;
  Add(l, {"a", "b"});
  GetScrollRange(l, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, lo);  // everything shows: no range, so the bar hides
  for (int i = 0; i < 20; ++i)
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
  // Counts the items that fit entirely, which works as a page size only while the top index is 0:
  // items scrolled off above would pass the test too.
  LRESULT page = 0;
  for (int i = 0; i < 22; ++i) {
    RECT r{};
    SendMessage(l, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    RECT rc;
    GetClientRect(l, &rc);
    if (r.bottom <= rc.bottom)
      ++page;
  }
  GetScrollRange(l, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  // The range ends at the last top index that still fills the page. A client height of 78 and
  // 16-pixel items give a page of 4 and an upper end of 18.
  EXPECT_EQ(hi, 22 - page);
  SendMessage(l, LB_SETTOPINDEX, 5, 0);
  EXPECT_EQ(GetScrollPos(l, SB_VERT), 5);
  SendMessage(l, WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(9, 0));
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 9);
  EXPECT_EQ(GetScrollPos(l, SB_VERT), 9);
}

// COLORREF has red in the low byte, while the pixels read from the window have it in the highest
// of the three, so the outer bytes are swapped: 0x112233 becomes 0x332211.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The leftmost column of text pixels to the right of x0 in the item's band.
int FirstInk(HWND l, int y0, int y1, int x0) {
  uint32_t bg = Rgb(GetSysColor(COLOR_WINDOW));
  RECT rc;
  GetClientRect(l, &rc);
  for (int x = x0; x < rc.right; ++x)
    for (int y = y0; y < y1; ++y)
      if (plat::test::WindowPixel(l, x, y) != bg)
        return x;
  return -1;
}

TEST_F(ListTest, TabStopsAreDialogUnits) {
  HWND l = List(LBS_USETABSTOPS, 300, 60);
  Add(l, {"a\tb"});
  int stops[] = {74};
  EXPECT_TRUE(SendMessage(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)));
  plat::test::PumpUntilIdle();
  RECT r{};
  SendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  // A horizontal dialog unit is a quarter of the base width, and multiplying first avoids losing a
  // fraction early: with a base of 8, 74 * 8 / 4 = 148. The 2 added below is the text origin, so
  // the scan begins at 146, past the "a", and accepts ink from 149 to 153.
  const int stopPx = 74 * LOWORD(GetDialogBaseUnits()) / 4;
  // "b" starts at the stop (measured from the item's text origin).
  int x = FirstInk(l, r.top, r.bottom, 2 + stopPx - 4);
  EXPECT_GE(x, 2 + stopPx - 1);
  EXPECT_LE(x, 2 + stopPx + 3);
}

TEST_F(ListTest, MultiColumnLaysItemsDownThenAcross) {
  HWND l = List(LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT, 200, 60);
  for (int i = 0; i < 12; ++i) {
    std::string s = std::to_string(i);
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  SendMessage(l, LB_SETCOLUMNWIDTH, 50, 0);
  RECT r0{}, r1{}, rNext{};
  SendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessage(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  EXPECT_EQ(r1.left, r0.left);
  EXPECT_EQ(r1.top, r0.bottom);
  // With 16-pixel items, 58 / 16 gives 3 whole rows, so items 0 to 2 fill the first column and
  // item 3 opens the second at x = 50.
  const int rows = (60 - 2) / (r0.bottom - r0.top);
  SendMessage(l, LB_GETITEMRECT, static_cast<WPARAM>(rows), reinterpret_cast<LPARAM>(&rNext));
  EXPECT_EQ(rNext.left, 50);
  EXPECT_EQ(rNext.top, 0);
  EXPECT_EQ(rNext.right - rNext.left, 50);
  // Scrolling goes by whole columns: the top index is a column's first item.
  SendMessage(l, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), rows);
  SendMessage(l, LB_GETITEMRECT, static_cast<WPARAM>(rows), reinterpret_cast<LPARAM>(&rNext));
  EXPECT_EQ(rNext.left, 0);
  // Right arrow moves a row's width of items.
  SendMessage(l, LB_SETCURSEL, 0, 0);
  SetFocus(l);
  Key(VK_RIGHT);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), rows);
}

TEST_F(ListTest, OwnerDrawFixedMeasuresOnceAndDrawsEachItem) {
  // The hook has to be in place before the list is made, since a fixed-height list measures during
  // creation and not again when items are added.
  Log().onMeasure = [](MEASUREITEMSTRUCT* mi) { mi->itemHeight = 24; };
  HWND l = List(LBS_OWNERDRAWFIXED, 150, 100, 64);
  ASSERT_EQ(Log().measured.size(), 1u);
  EXPECT_EQ(Log().measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(Log().measured[0].CtlID, 64u);
  for (DWORD d : {30u, 10u, 20u})
    SendMessage(l, LB_ADDSTRING, 0, static_cast<LPARAM>(d));
  EXPECT_EQ(Log().measured.size(), 1u);
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 24);
  // Without strings the "text" is the item's data.
  DWORD data = 0;
  EXPECT_EQ(SendMessage(l, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&data)), 4);
  EXPECT_EQ(data, 10u);
  SendMessage(l, LB_SETCURSEL, 1, 0);
  // Draws up to now are dropped so that the log holds one full repaint: three items of 24 pixels
  // take 72, which fits the client area, so each is drawn once.
  Log().drawn.clear();
  InvalidateRect(l, nullptr, TRUE);
  plat::test::PumpUntilIdle();
  ASSERT_EQ(Log().drawn.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& di = Log().drawn[static_cast<size_t>(i)];
    EXPECT_EQ(di.itemID, static_cast<UINT>(i));
    EXPECT_EQ(di.hwndItem, l);
    EXPECT_EQ(di.rcItem.top, i * 24);
    EXPECT_EQ(di.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ((di.itemState & ODS_SELECTED) != 0, i == 1);
  }
  EXPECT_EQ(Log().drawn[0].itemData, 30u);
}

TEST_F(ListTest, OwnerDrawVariableMeasuresEveryItem) {
  Log().onMeasure = [](MEASUREITEMSTRUCT* mi) { mi->itemHeight = 10 + mi->itemData; };
  HWND l = List(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 150, 200);
  Log().measured.clear();
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  // Setting the data after the item was added does not measure it again, so the count stays at one
  // for each item.
  SendMessage(l, LB_SETITEMDATA, 0, 5);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
  EXPECT_EQ(Log().measured.size(), 2u);
  SendMessage(l, LB_SETITEMHEIGHT, 0, MAKELONG(30, 0));
  RECT r1{};
  SendMessage(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  EXPECT_EQ(r1.top, 30);
  // The second item was measured while its data was 0, so it keeps 10 + 0 pixels and starts below
  // the 30 just given to the first.
  EXPECT_EQ(r1.bottom - r1.top, 10);
  char buf[8] = {0};
  SendMessage(l, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "y");  // owner-drawn with strings keeps them
}

TEST_F(ListTest, SortedOwnerDrawAsksToCompareAndDeletesAreReported) {
  // No compare hook is set, so the parent's default comparison by data decides the order.
  HWND l = List(LBS_OWNERDRAWFIXED | LBS_SORT);
  for (DWORD d : {30u, 10u, 20u})
    SendMessage(l, LB_ADDSTRING, 0, static_cast<LPARAM>(d));
  EXPECT_NE(std::find(Log().ownerDraw.begin(), Log().ownerDraw.end(), static_cast<UINT>(WM_COMPAREITEM)),
            Log().ownerDraw.end());
  std::vector<DWORD> order;
  for (int i = 0; i < 3; ++i)
    order.push_back(static_cast<DWORD>(SendMessage(l, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
  EXPECT_EQ(order, (std::vector<DWORD>{10, 20, 30}));
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1);  // data equality
  SendMessage(l, LB_DELETESTRING, 0, 0);
  ASSERT_EQ(Log().deleted.size(), 1u);
  EXPECT_EQ(Log().deleted[0].itemData, 10u);
  EXPECT_EQ(Log().deleted[0].itemID, 0u);
  DestroyWindow(l);  // the rest go with the window
  ASSERT_EQ(Log().deleted.size(), 3u);
  EXPECT_EQ(Log().deleted[1].itemData, 20u);
  EXPECT_EQ(Log().deleted[2].itemData, 30u);
}

TEST_F(ListTest, SetRedrawOffStopsPaintingUntilTurnedOn) {
  HWND l = List(0);
  // The empty list is painted first, so the later pixel reads see its background and not unpainted
  // content.
  plat::test::PumpUntilIdle();
  SendMessage(l, WM_SETREDRAW, FALSE, 0);
  Add(l, {"WWWWWWWW"});
  plat::test::PumpUntilIdle();
  RECT r{};
  SendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(FirstInk(l, r.top, r.bottom, 0), -1);
  // Nothing is invalidated by the test itself: turning redraw on is enough to bring up the item
  // that was added meanwhile.
  SendMessage(l, WM_SETREDRAW, TRUE, 0);
  plat::test::PumpUntilIdle();
  EXPECT_GE(FirstInk(l, r.top, r.bottom, 0), 0);
}

TEST_F(ListTest, KeyboardInputGoesToTheOwnerFirstWhenAsked) {
  // A window procedure is a plain function pointer, so the lambda cannot capture and counts in a
  // static. The separate reset matters if the test runs again in the same process.
  static int asked = 0;
  asked = 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM lp) -> LRESULT {
    if (m == WM_VKEYTOITEM) {
      ++asked;
      return w == VK_DOWN ? 3 : -1;  // down jumps to item 3, others as usual
    }
    return DefWindowProc(h, m, w, lp);
  };
  wc.hInstance = 1;
  wc.lpszClassName = "VkOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindow("VkOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 1, nullptr);
  HWND l = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_WANTKEYBOARDINPUT, 0, 0, 100, 100, owner,
                        static_cast<HMENU>(3), 1, nullptr);
  Add(l, {"a", "b", "c", "d", "e"});
  SendMessage(l, LB_SETCURSEL, 0, 0);
  SetFocus(l);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  Key(VK_UP);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(asked, 2);
}

TEST_F(ListTest, OwnerDrawnListsWithoutStringsAskTheOwnerForCharacters) {
  static std::vector<WPARAM> chars;
  chars.clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM lp) -> LRESULT {
    if (m == WM_CHARTOITEM) {
      chars.push_back(w);
      return w == 'c' ? 2 : -1;
    }
    if (m == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 16;
      return TRUE;
    }
    return DefWindowProc(h, m, w, lp);
  };
  wc.hInstance = 1;
  wc.lpszClassName = "CharOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindow("CharOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 1, nullptr);
  HWND l = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_WANTKEYBOARDINPUT, 0, 0,
                        100, 100, owner, static_cast<HMENU>(3), 1, nullptr);
  for (DWORD d : {1u, 2u, 3u})
    SendMessage(l, LB_ADDSTRING, 0, static_cast<LPARAM>(d));
  SetFocus(l);
  Type("c");
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  Type("x");
  // The owner answers -1 for 'x', and the list holds no strings to search, so the selection stays
  // at 2.
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'c', 'x'}));
}

}  // namespace

namespace {

class ListFocusTest : public ListTest {};

// The focus frame runs round the focused item without cutting its text: the
// text has a pixel of room above and below it inside the item (with the
// dialog font as with the system font).
TEST_F(ListFocusTest, FocusFrameDoesNotCutTheItemsText) {
  HFONT helv = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  for (HFONT font : {HFONT{0}, helv}) {
    SCOPED_TRACE(font ? "Helv 8" : "system font");
    HWND l = List(LBS_NOTIFY);
    if (font)
      SendMessage(l, WM_SETFONT, font, 0);
    Add(l, {"Heap Qjgy", "Second"});
    plat::test::PumpUntilIdle();
    RECT item;
    SendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The pixels are stored row by row, so the one at x, y is at y * w + x; both snapshots use the
    // same item rectangle and can be compared index by index.
    auto grab = [&] {
      std::vector<uint32_t> px;
      for (int y = item.top; y < item.bottom; ++y)
        for (int x = item.left; x < item.right; ++x)
          px.push_back(plat::test::WindowPixel(l, x, y));
      return px;
    };
    std::vector<uint32_t> plain = grab();
    SetFocus(l);
    plat::test::PumpUntilIdle();
    std::vector<uint32_t> focused = grab();
    const int w = item.right - item.left, h = item.bottom - item.top;
    const uint32_t back = plain[0];
    int frame = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t i = static_cast<size_t>(y) * w + x;
        // Taking the focus should change only the frame's pixels, so a difference marks the frame,
        // and there the earlier pixel must have been background.
        if (focused[i] == plain[i])
          continue;
        ++frame;
        EXPECT_EQ(plain[i], back) << "the frame crosses the text at " << x << "," << y;
      }
    // Without this the test would pass if no frame were drawn at all.
    EXPECT_GT(frame, 10);
    DestroyWindow(l);
  }
  DeleteObject(helv);
}

}  // namespace
