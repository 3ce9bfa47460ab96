// Dialog base units as the font part reports them: the system font's metrics give
// GetDialogBaseUnits, and a template font ("Helv" 8, the templates' usual font)
// gives its own units from its letters' average width and its height.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;

constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

struct Units {
  int x, y;
};

// The units of a font on the screen: average of "A"-"Z" and "a"-"z" rounded, and the height.
Units FontUnits(HFONT font) {
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  HGDIOBJ old = SelectObject(ic, font);
  const DWORD ext = GetTextExtent(ic, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52);
  TEXTMETRIC tm{};
  GetTextMetrics(ic, &tm);
  SelectObject(ic, old);
  DeleteDC(ic);
  return Units{(LOWORD(ext) / 26 + 1) / 2, tm.tmHeight};
}

Units DialogUnits(HWND dlg) {
  RECT r{0, 0, 4, 8};
  MapDialogRect(dlg, &r);
  return Units{r.right, r.bottom};
}

class DialogUnitsTest : public DialogTest {};

TEST_F(DialogUnitsTest, BaseUnitsAreTheSystemFontsAverageWidthAndHeight) {
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  SelectObject(ic, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(ic, &tm));
  DeleteDC(ic);
  const DWORD base = static_cast<DWORD>(GetDialogBaseUnits());
  EXPECT_EQ(LOWORD(base), tm.tmAveCharWidth);
  EXPECT_EQ(HIWORD(base), tm.tmHeight);
  EXPECT_EQ(base, static_cast<DWORD>(MAKELONG(8, 16)));  // the colour menus' middle layout

  // A template without a font uses them.
  HWND plain = Modeless(Template(kPopup, 0, 0, 100, 40, "Plain", {}, ""));
  ASSERT_NE(plain, 0);
  const Units u = DialogUnits(plain);
  EXPECT_EQ(u.x, LOWORD(base));
  EXPECT_EQ(u.y, HIWORD(base));
  DestroyWindow(plain);
}

TEST_F(DialogUnitsTest, TemplateFontGivesItsOwnUnits) {
  // Points to pixels at 96 per inch, rounded: 8 points -> 11 pixels of character height.
  struct Case {
    const char* face;
    int points, pixels;
  };
  const Case cases[] = {{"Helv", 8, 11}, {"Helv", 10, 13}, {"MS Sans Serif", 8, 11}, {"Tms Rmn", 12, 16}};
  for (const Case& c : cases) {
    HFONT font = CreateFont(-c.pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
    const Units want = FontUnits(font);
    DeleteObject(font);
    HWND dlg = Modeless(Template(kPopup, 0, 0, 100, 40, "Font", {}, c.face, c.points));
    ASSERT_NE(dlg, 0) << c.face;
    const Units got = DialogUnits(dlg);
    EXPECT_EQ(got.x, want.x) << c.face << " " << c.points;
    EXPECT_EQ(got.y, want.y) << c.face << " " << c.points;
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 100 * want.x / 4) << c.face;
    EXPECT_EQ(client.bottom, 40 * want.y / 8) << c.face;
    DestroyWindow(dlg);
  }
  // "Helv" 8 is the small dialog face: narrower and lower than the system font.
  HFONT helv = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  const Units small = FontUnits(helv);
  DeleteObject(helv);
  const DWORD base = static_cast<DWORD>(GetDialogBaseUnits());
  EXPECT_GE(small.x, 5);
  EXPECT_LT(small.x, LOWORD(base));
  EXPECT_GE(small.y, 12);
  EXPECT_LT(small.y, HIWORD(base));
}

}  // namespace
