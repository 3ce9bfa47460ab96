// List-box tab stops in a dialog are dialog units of the dialog's font: a
// column at tab stop N lines up with a control placed at x = N in the same
// template, whatever the font's size.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The leftmost column of non-background pixels at or right of x0 within rows y0..y1.
int FirstInk(HWND w, int y0, int y1, int x0) {
  uint32_t bg = Rgb(GetSysColor(COLOR_WINDOW));
  RECT rc;
  GetClientRect(w, &rc);
  for (int x = x0; x < rc.right; ++x)
    for (int y = y0; y < y1; ++y)
      if (plat::test::WindowPixel(w, x, y) != bg)
        return x;
  return -1;
}

class ListTabs : public DialogTest {};

TEST_F(ListTabs, TabStopsFollowTheDialogFontsUnits) {
  struct Case {
    int points;
    int stop;
  } cases[] = {{8, 74}, {8, 142}, {14, 74}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " pt, stop " << c.stop);
    // The list box starts at x = 0, so its client x of a dialog unit is the dialog's.
    std::vector<uint8_t> t = Template(WS_POPUP | WS_VISIBLE, 0, 0, 260, 60, "Tabs",
                                      {{0, 0, 250, 40, 10, kChild | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                                        "LISTBOX", ""}},
                                      "Helv", c.points);
    HWND dlg = Modeless(t);
    ASSERT_NE(dlg, 0);
    HWND l = GetDlgItem(dlg, 10);
    int stops[] = {c.stop};
    EXPECT_TRUE(SendMessage(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)));
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tW"));
    plat::test::PumpUntilIdle();
    RECT unitRect{static_cast<int16_t>(c.stop), 0, 0, 0};
    MapDialogRect(dlg, &unitRect);
    RECT item{};
    SendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    RECT client;
    GetClientRect(l, &client);
    const int expected = 2 + unitRect.left;  // items are drawn 2 pixels in
    ASSERT_LT(expected, client.right);
    int x = FirstInk(l, item.top, item.bottom, 1);
    EXPECT_GE(x, expected - 1);
    EXPECT_LE(x, expected + 3);
    DestroyWindow(dlg);
  }
}

}  // namespace
