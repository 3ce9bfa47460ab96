// COMBOBOX control: the three kinds, the drop-down by keys and mouse, the
// notifications in order, the edit field and owner-drawn items.
#include <algorithm>
#include <string>
#include <vector>

#include "ctl_listbox_fixture.h"

using namespace ctltest;

namespace {

// Creates combo boxes of the simple, drop-down and drop-down list kinds and checks their state,
// inner windows and notifications. Combo() fills a box with four items and clears the recorded
// notes, so a test sees what its own actions cause. The static helpers find the inner windows
// through the window tree and turn item numbers into mouse clicks. Tests that compare notification
// codes clear the log between steps, because the codes pile up in order.
class ComboTest : public CtlTest {
 protected:
  // Without CBS_SORT the items keep their order: red 0, green 1, blue 2, cyan 3. The tests rely on
  // these numbers. Messages are pumped before the notes are cleared, so that late ones from
  // creation do not leak into a test.
  HWND Combo(DWORD kind, int id = 9, int h = 120) {
    HWND c = Make("COMBOBOX", kind | WS_VSCROLL, 20, 20, 150, h, id);
    for (const char* s : {"red", "green", "blue", "cyan"})
      SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    plat::test::PumpUntilIdle();
    ClearNotes();
    return c;
  }
  // Looks at direct children and returns 0 when there is none, which is also how a test shows that
  // a kind lacks an edit field.
  static HWND ChildOf(HWND c, const char* cls) {
    for (const auto& w : plat::test::WindowTree())
      if (w.parent == c && w.className == cls)
        return w.hwnd;
    return 0;
  }
  // The drop-down list: a popup list that is shown.
  static HWND DroppedList() {
    // Visibility has to be tested because the list window outlives a closed drop: it is hidden,
    // not destroyed.
    for (const auto& w : plat::test::WindowTree())
      if (w.parent == 0 && w.className == "ComboLBox" && w.visible)
        return w.hwnd;
    return 0;
  }
  // Asks the list for the item's rectangle and clicks its middle, so no item height is assumed.
  // The clock is moved on by 1000 first, to keep this click from pairing with an earlier one as a
  // double click.
  static void ClickListItem(HWND l, int i) {
    RECT r{};
    SendMessage(l, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    plat::test::AdvanceClock(1000);
    ClickClient(l, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static void ClickArrow(HWND c) {
    RECT rc;
    GetClientRect(c, &rc);
    plat::test::AdvanceClock(1000);
    // Four pixels in from the right edge and half way down hits the arrow, whatever the width of
    // the box.
    ClickClient(c, rc.right - 4, rc.bottom / 2);
  }
  static std::string LbText(HWND c, int i) {
    char buf[64] = {0};
    SendMessage(c, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
};

// The added strings sort without regard to case into Apple 0, fig 1, pear 2. Length 3 at index 1
// is therefore "fig", and the prefix "PE" finds item 2.
TEST_F(ComboTest, ItemsSortingAndLookups) {
  HWND c = Make("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, 20, 20, 150, 120, 9);
  for (const char* s : {"pear", "Apple", "fig"})
    SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(LbText(c, 0), "Apple");
  EXPECT_EQ(LbText(c, 2), "pear");
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 1, 0), 3);
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PE")), 2);
  // Inserting at a position bypasses the sort order: "zz" becomes item 0 and Apple moves to 1.
  // Deleting item 0 later leaves three items, the count that the delete returns.
  EXPECT_EQ(SendMessage(c, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zz")), 0);
  EXPECT_EQ(SendMessage(c, CB_SETITEMDATA, 1, 77), 0);
  EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  ClearNotes();
  // With "zz" gone, "fig" is item 1 again, and the one letter "f" is enough as a prefix.
  EXPECT_EQ(SendMessage(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("f")), 1);
  EXPECT_EQ(Text(c), "fig");
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(Text(c), "pear");
  EXPECT_TRUE(Codes(c).empty());  // programs' selections do not notify
  // A drop-down list has no edit field.
  EXPECT_EQ(ChildOf(c, "EDIT"), 0);
  // The edit messages report CB_ERR here instead of being quietly accepted.
  EXPECT_EQ(SendMessage(c, CB_LIMITTEXT, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETEDITSEL, 0, 0), CB_ERR);
  SendMessage(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Text(c), "");
}

// In this kind the list is a visible child of class LISTBOX, not a popup, so ChildOf() finds it
// and DroppedList() would not.
TEST_F(ComboTest, SimpleComboShowsItsListAndKeepsTheFocusInTheField) {
  HWND c = Combo(CBS_SIMPLE);
  HWND edit = ChildOf(c, "EDIT");
  HWND list = ChildOf(c, "LISTBOX");
  ASSERT_NE(edit, 0);
  ASSERT_NE(list, 0);
  EXPECT_TRUE(IsWindowVisible(list));
  SendMessage(c, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(edit), "green");
  EXPECT_TRUE(Codes(c).empty());

  ClickListItem(list, 2);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Text(c), "blue");
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  // The click first brings the focus into the combo box and then selects, hence this order.
  // Setting the selection by message above left no note.
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SETFOCUS, CBN_SELCHANGE}));
  for (const Note& n : Log().notes)
    EXPECT_EQ(n.id, 9);

  ClearNotes();
  Type("x");
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(Text(c), "x");  // the typed character replaced the selected text

  ClearNotes();
  // The list still stands at item 2 although the field now reads "x", so Down goes on to item 3.
  Key(VK_DOWN);  // the arrows walk the list from the field
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Text(c), "cyan");
  std::vector<int> codes = Codes(c);
  // Asks just that the code is among those sent, leaving other notes from the key free.
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_SELCHANGE), codes.end());
}

TEST_F(ComboTest, DoubleClickInASimpleList) {
  HWND c = Combo(CBS_SIMPLE);
  HWND list = ChildOf(c, "LISTBOX");
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  // The point lies in item 1, at half its height, and is turned into the coordinates that the
  // mouse helper takes.
  POINT p = plat::test::ClientPoint(list, 5, (r.top + r.bottom) / 2);
  plat::test::DoubleClick(p.x, p.y);
  plat::test::PumpUntilIdle();
  std::vector<int> codes = Codes(c);
  ASSERT_FALSE(codes.empty());
  // The first click of the pair may leave notes of its own, so the check is on the last code.
  EXPECT_EQ(codes.back(), CBN_DBLCLK);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
}

// The steps build on each other: the selection goes from none to 0, then to 2 in the open list,
// and type-ahead takes it back to 1.
TEST_F(ComboTest, DropDownListByKeyboard) {
  HWND c = Combo(CBS_DROPDOWNLIST);
  RECT wr;
  GetWindowRect(c, &wr);
  // The box was created 120 high, but that height belongs to the dropped state. The closed window
  // has to be far lower.
  EXPECT_LT(wr.bottom - wr.top, 60);  // closed: only the field
  SetFocus(c);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_SETFOCUS});
  ClearNotes();

  Key(VK_DOWN);  // closed: the arrow selects at once
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_SELCHANGE});
  ClearNotes();

  Key(VK_F4);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = DroppedList();
  ASSERT_NE(list, 0);
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_DROPDOWN});
  EXPECT_EQ(GetFocus(), c);  // the list never takes the focus
  RECT lr, lc;
  GetWindowRect(list, &lr);
  // wr was read while the box was closed, so this puts the list directly below the field.
  EXPECT_EQ(lr.top, wr.bottom);
  GetClientRect(list, &lc);
  // A client area starts at 0, so its bottom is its height. No remainder means that no item is cut
  // off at the lower edge.
  EXPECT_EQ(lc.bottom % SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 0);  // whole items
  ClearNotes();

  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  // Enter closes the list and keeps item 2. The two recorded changes come from the two Down keys,
  // and closing adds none.
  Key(VK_RETURN);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Text(c), "blue");
  EXPECT_EQ(Codes(c), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));

  // Alt+Down is a second way to open the list, and Escape a second way to close it.
  KeyWith(VK_MENU, VK_DOWN);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  Key(VK_ESCAPE);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));

  ClearNotes();
  Type("g");  // type-ahead in the closed list
  EXPECT_EQ(Text(c), "green");
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_SELCHANGE});
}

TEST_F(ComboTest, DropDownByMouseChoosesAnItem) {
  HWND c = Combo(CBS_DROPDOWNLIST);
  ClickArrow(c);
  ASSERT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = DroppedList();
  ASSERT_NE(list, 0);
  // The list holds the mouse capture while it is dropped, so it also receives clicks outside
  // itself. Closing has to release it, which is checked below.
  EXPECT_EQ(GetCapture(), list);
  ClearNotes();
  ClickListItem(list, 3);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Text(c), "cyan");
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_SELCHANGE});

  // A click outside the list closes it and changes nothing.
  ClickArrow(c);
  ASSERT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  ClearNotes();
  plat::test::AdvanceClock(1000);
  // The box starts at 20,20 and is 150 wide, so this point of the parent lies outside both the
  // field and the list.
  ClickClient(parent, 400, 300);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_TRUE(Codes(c).empty());
}

TEST_F(ComboTest, DropDownWithEditField) {
  HWND c = Combo(CBS_DROPDOWN);
  // A second control is needed so that the focus can leave the combo box altogether.
  HWND other = Make("EDIT", WS_BORDER, 200, 20, 100, 24, 30);
  HWND edit = ChildOf(c, "EDIT");
  ASSERT_NE(edit, 0);
  SetFocus(c);  // the focus goes on to the field
  plat::test::PumpUntilIdle();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_SETFOCUS});
  SendMessage(c, CB_LIMITTEXT, 3, 0);
  Type("abcdef");
  // The limit of 3 lets "abc" in and stops the other three characters.
  EXPECT_EQ(Text(c), "abc");
  // Start and end are packed into the low and high word of lParam, and the query returns them
  // packed the same way.
  SendMessage(c, CB_SETEDITSEL, 0, MAKELONG(1, 2));
  EXPECT_EQ(SendMessage(c, CB_GETEDITSEL, 0, 0), MAKELONG(1, 2));
  // Choosing from the list puts the item into the field.
  ClickArrow(c);
  HWND list = DroppedList();
  ASSERT_NE(list, 0);
  ClickListItem(list, 1);
  EXPECT_EQ(Text(c), "green");
  ClearNotes();
  SetFocus(other);
  // The field loses the focus, but the parent hears of it once, as the combo box's own code.
  EXPECT_EQ(Codes(c), std::vector<int>{CBN_KILLFOCUS});
  // The combo box's own text is its field's.
  SetWindowText(c, "typed");
  EXPECT_EQ(Text(edit), "typed");
  // Setting the text leaves the list's selection alone: "green" stays item 1 though the field
  // reads "typed".
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ComboTest, ShowDropDownAndItsRectangle) {
  HWND c = Combo(CBS_DROPDOWN, 9, 150);
  RECT wr, dr{};
  GetWindowRect(c, &wr);
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dr)), CB_OKAY);
  EXPECT_EQ(dr.top, wr.top);
  EXPECT_EQ(dr.bottom - dr.top, 150);  // as created; the list shows whole items within it
  SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_NE(DroppedList(), 0);
  // The scroll-bar style goes to the list, not to the combo box's own window.
  EXPECT_EQ(GetWindowLong(c, GWL_STYLE) & WS_VSCROLL, 0);
  // Either of the two style bits is enough for this check.
  EXPECT_NE(GetWindowLong(DroppedList(), GWL_STYLE) & (WS_VSCROLL | WS_BORDER), 0);
  SendMessage(c, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(DroppedList(), 0);
  // Cancelling the mode of the captured list ends the drop.
  SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_NE(GetCapture(), 0);
  SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), 0);
  // Destroying the combo box takes its popup list along.
  size_t before = plat::test::WindowTree().size();
  DestroyWindow(c);
  // Three windows go: the combo box, its edit field and the popup list. The list is hidden at this
  // point but still counts in the tree.
  EXPECT_EQ(plat::test::WindowTree().size(), before - 3);
}

TEST_F(ComboTest, OwnerDrawnItemsComeAsTheComboBoxs) {
  // Has to be set before the window is made, because the heights are asked for during creation.
  Log().onMeasure = [](MEASUREITEMSTRUCT* mi) { mi->itemHeight = 20; };
  HWND c = Make("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 20, 20, 150, 120, 48);
  ASSERT_EQ(Log().measured.size(), 2u);  // the selection field, then the list's items
  for (const MEASUREITEMSTRUCT& m : Log().measured) {
    EXPECT_EQ(m.CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(m.CtlID, 48u);
  }
  // The selection field is no item of the list, so it is measured under the number -1.
  EXPECT_EQ(Log().measured[0].itemID, static_cast<UINT>(-1));
  RECT wr;
  GetWindowRect(c, &wr);
  EXPECT_EQ(wr.bottom - wr.top, 20 + 6);  // the field takes the owner's height
  // An owner-drawn box without CBS_HASSTRINGS keeps the lParam value itself as the item's data, so
  // 1001 and 1002 come back when items are drawn or deleted.
  SendMessage(c, CB_ADDSTRING, 0, 1001);
  SendMessage(c, CB_ADDSTRING, 0, 1002);
  SendMessage(c, CB_SETCURSEL, 1, 0);
  // Drops the drawing done so far, so that entry 0 below belongs to the repaint asked for here.
  Log().drawn.clear();
  InvalidateRect(c, nullptr, TRUE);
  plat::test::PumpUntilIdle();
  ASSERT_FALSE(Log().drawn.empty());  // the selection field
  EXPECT_EQ(Log().drawn[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_EQ(Log().drawn[0].hwndItem, c);
  EXPECT_EQ(Log().drawn[0].itemID, 1u);
  EXPECT_EQ(Log().drawn[0].itemData, 1002u);
  Log().drawn.clear();
  SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
  plat::test::PumpUntilIdle();
  size_t items = 0;
  // Counts calls that name the combo box, not its list window, as the item's owner. An item can be
  // painted more than once, hence at least 2.
  for (const DRAWITEMSTRUCT& d : Log().drawn)
    if (d.hwndItem == c && d.CtlID == 48u && d.rcItem.top >= 0 && d.CtlType == static_cast<UINT>(ODT_COMBOBOX))
      ++items;
  EXPECT_GE(items, 2u);  // the list's items, as the combo box's
  SendMessage(c, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessage(c, CB_DELETESTRING, 0, 0);
  ASSERT_EQ(Log().deleted.size(), 1u);
  EXPECT_EQ(Log().deleted[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_EQ(Log().deleted[0].hwndItem, c);
  // The notice for the deleted item 0 carries its value 1001, which lets an owner free what the
  // value stands for.
  EXPECT_EQ(Log().deleted[0].itemData, 1001u);
}

}  // namespace
