// BUTTON driven with the mouse and keys: notifications in order, check states
// of each style, radio groups, owner-drawn actions and states, disabled buttons,
// subclassing and the drawn look.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;
using usertest::Rec;

// Makes real BUTTON windows in a recording parent window, drives them with simulated mouse and key
// input, and checks what the parent was sent, what the button answers and which pixels it drew.
// Input is posted first and takes effect when the queue is pumped, so each step pumps until idle
// before it checks. The parent's log in Rec() grows through a test, so tests use fresh control ids
// or clear the log to tell the notifications apart. Handlers put in Rec().on have to be there
// before Make, which already pumps the first paint.
class Buttons : public usertest::UserTest {
protected:
  void SetUp() override {
    usertest::UserTest::SetUp();
    parent_ = Top(0, 0, 400, 300);
    t::PumpUntilIdle();
  }
  // The id travels in the menu argument, as for any child window. extra carries styles beyond the
  // button type, in these tests WS_GROUP.
  HWND Make(DWORD type, int id, const char* text = "Button", int x = 10, int y = 10, int w = 100, int h = 24,
            DWORD extra = 0) {
    HWND b = CreateWindow("BUTTON", text, WS_CHILD | WS_VISIBLE | type | extra, x, y, w, h, parent_,
                          static_cast<HMENU>(id), 1, nullptr);
    // Later buttons below earlier ones, as a dialog orders its controls.
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    t::PumpUntilIdle();
    return b;
  }
  // Notification codes the parent received from one control, in order.
  std::vector<int> Codes(int id) {
    std::vector<int> out;
    // The id is the whole of wParam and the code is the high word of lParam, the 16-bit Windows
    // packing of WM_COMMAND.
    for (const auto& s : Rec().seen)
      if (s.hwnd == parent_ && s.msg == WM_COMMAND && static_cast<int>(s.wp) == id)
        out.push_back(HIWORD(static_cast<uintptr_t>(s.lp)));
    return out;
  }
  // Takes client coordinates and turns them into the screen point the simulated mouse needs.
  void ClickAt(HWND b, int x = 5, int y = 5) {
    POINT p = t::ClientPoint(b, x, y);
    t::AdvanceClock(1000);  // never a double click
    t::Click(p.x, p.y);
    t::PumpUntilIdle();
  }
  HWND parent_ = 0;
};

TEST_F(Buttons, ClickedComesOnReleaseInsideOnlyAndPressTakesTheFocus) {
  HWND b = Make(BS_PUSHBUTTON, 5);
  POINT in = t::ClientPoint(b, 10, 10);
  t::MouseDown(t::Button::Left, in.x, in.y);
  t::PumpUntilIdle();
  // The press alone moves the focus and pushes the button; the notification has to wait for the
  // release.
  EXPECT_EQ(GetFocus(), b);
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(Codes(5).empty());
  // Dragged out: drawn up again, and no click on release.
  POINT out = t::ClientPoint(b, 150, 10);
  t::MouseMove(out.x, out.y);
  t::PumpUntilIdle();
  EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  t::MouseUp(t::Button::Left, out.x, out.y);
  t::PumpUntilIdle();
  EXPECT_TRUE(Codes(5).empty());
  // The capture that let the button follow the mouse outside has to be given up on release, even
  // without a click.
  EXPECT_EQ(GetCapture(), 0);
  ClickAt(b);
  // The list covers the whole test, so a single entry also shows that the abandoned press sent
  // nothing late.
  EXPECT_EQ(Codes(5), (std::vector<int>{BN_CLICKED}));
}

TEST_F(Buttons, SpaceClicksTheFocusedButtonOnRelease) {
  HWND b = Make(BS_PUSHBUTTON, 5);
  SetFocus(b);
  t::KeyDown(VK_SPACE);
  t::PumpUntilIdle();
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(Codes(5).empty());
  t::KeyUp(VK_SPACE);
  t::PumpUntilIdle();
  EXPECT_EQ(Codes(5), (std::vector<int>{BN_CLICKED}));
  // Compared for equality, not by one bit: the pushed bit must be gone and only the focus bit
  // left.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), BST_FOCUS);
}

TEST_F(Buttons, CheckStatesOfEachStyleUnderClicksAndSetCheck) {
  struct Case {
    DWORD type;
    std::vector<int> afterClicks;  // BM_GETCHECK after each of three clicks
    int setTwo;                    // BM_GETCHECK after BM_SETCHECK 2
  };
  // The plain styles notify but leave the check to the parent, so they stay at 0. The automatic
  // ones change it themselves: three clicks take the three-state box through 1, 2 and back to 0,
  // and a radio button stays at 1. Setting 2 is held to 1 where there are two states, and to 0 on
  // a push button.
  const Case cases[] = {
      {BS_CHECKBOX, {0, 0, 0}, 1},        {BS_AUTOCHECKBOX, {1, 0, 1}, 1}, {BS_3STATE, {0, 0, 0}, 2},
      {BS_AUTO3STATE, {1, 2, 0}, 2},      {BS_RADIOBUTTON, {0, 0, 0}, 1},  {BS_AUTORADIOBUTTON, {1, 1, 1}, 1},
      {BS_PUSHBUTTON, {0, 0, 0}, 0},
  };
  int id = 100;
  for (const Case& c : cases) {
    // Each button starts a group of its own and has a new id, so Codes finds exactly its own three
    // clicks in the shared log.
    HWND b = Make(c.type, ++id, "Check", 10, 10, 100, 20, WS_GROUP);
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) {
      ClickAt(b);
      got.push_back(static_cast<int>(SendMessage(b, BM_GETCHECK, 0, 0)));
    }
    EXPECT_EQ(got, c.afterClicks) << c.type;
    EXPECT_EQ(Codes(id), (std::vector<int>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.type;
    SendMessage(b, BM_SETCHECK, 2, 0);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.setTwo) << c.type;
    DestroyWindow(b);
  }
}

TEST_F(Buttons, AutomaticRadioUnchecksTheOthersOfItsGroupOnly) {
  // A group runs from one WS_GROUP control to the next in window order, so A, B and C belong
  // together only because Make puts each new button below the earlier ones.
  HWND a = Make(BS_AUTORADIOBUTTON, 1, "A", 10, 10, 80, 20, WS_GROUP);
  HWND b = Make(BS_AUTORADIOBUTTON, 2, "B", 10, 40, 80, 20);
  HWND c = Make(BS_AUTORADIOBUTTON, 3, "C", 10, 70, 80, 20);
  HWND d = Make(BS_AUTORADIOBUTTON, 4, "D", 10, 100, 80, 20, WS_GROUP);  // the next group
  // D is checked beforehand so that it would show if a click in the first group reached past its
  // end.
  SendMessage(d, BM_SETCHECK, 1, 0);
  EnableWindow(c, FALSE);
  SendMessage(c, BM_SETCHECK, 1, 0);  // disabled members are unchecked too
  ClickAt(a);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), 0);
  ClickAt(b);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(d, BM_GETCHECK, 0, 0), 1);
  // D was never clicked, so its parent must have heard nothing from it.
  EXPECT_TRUE(Codes(4).empty());
}

TEST_F(Buttons, GroupBoxMadeFirstLetsClicksThroughToItsButtons) {
  // The box is above the buttons in window order and covers them: it spans 5 to 155 across and 5
  // to 105 down, and the click on B lands at (20, 60). The click reaches B only if the box lets
  // the mouse through.
  HWND box = Make(BS_GROUPBOX, 1, "Group", 5, 5, 150, 100, WS_GROUP);
  HWND a = Make(BS_AUTORADIOBUTTON, 2, "A", 15, 25, 80, 20, WS_GROUP);
  HWND b = Make(BS_AUTORADIOBUTTON, 3, "B", 15, 55, 80, 20);
  (void)box;
  ClickAt(b);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Buttons, DoubleClickNotifiesRadioUserAndOwnerDrawnButtonsOnly) {
  struct Case {
    DWORD type;
    std::vector<int> codes;
  };
  // For the other styles the second press is just another click, so they report BN_CLICKED twice.
  // The user button also reports being highlighted and released before its first click.
  const Case cases[] = {
      {BS_RADIOBUTTON, {BN_CLICKED, BN_DOUBLECLICKED}},
      {BS_OWNERDRAW, {BN_CLICKED, BN_DOUBLECLICKED}},
      {BS_USERBUTTON, {BN_HILITE, BN_UNHILITE, BN_CLICKED, BN_DOUBLECLICKED}},
      {BS_PUSHBUTTON, {BN_CLICKED, BN_CLICKED}},
      {BS_AUTOCHECKBOX, {BN_CLICKED, BN_CLICKED}},
  };
  int id = 200;
  for (const Case& c : cases) {
    HWND b = Make(c.type, ++id);
    Rec().seen.clear();
    POINT p = t::ClientPoint(b, 5, 5);
    t::DoubleClick(p.x, p.y);
    t::PumpUntilIdle();
    std::vector<int> codes;
    // Paint notifications are left out, as how many come depends on redrawing and not on the
    // clicks.
    for (int code : Codes(id))
      if (code != BN_PAINT)
        codes.push_back(code);
    EXPECT_EQ(codes, c.codes) << c.type;
    DestroyWindow(b);
  }
}

// The two fields are copied out while WM_DRAWITEM is being handled, and checked afterwards.
struct Drawn {
  UINT action, state;
};

TEST_F(Buttons, OwnerDrawnButtonGetsDrawItemForPaintPressReleaseFocusAndEnable) {
  std::vector<Drawn> drawn;
  Rec().on[WM_DRAWITEM] = [&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    EXPECT_EQ(di->CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(di->CtlID, w);
    EXPECT_NE(di->hDC, 0);
    // The item rectangle is in the button's own coordinates, so its right edge is the width of 60.
    EXPECT_EQ(di->rcItem.right, 60);
    drawn.push_back({di->itemAction, di->itemState});
    return TRUE;
  };
  HWND b = Make(BS_OWNERDRAW, 9, "", 10, 10, 60, 30);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().action, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_EQ(drawn.back().state, 0u);
  drawn.clear();
  POINT p = t::ClientPoint(b, 5, 5);
  t::MouseDown(t::Button::Left, p.x, p.y);
  t::PumpUntilIdle();
  t::MouseUp(t::Button::Left, p.x, p.y);
  t::PumpUntilIdle();
  // More draws are allowed, but the first three must be these: focus gained, then pressed with the
  // focus, then released with the focus kept.
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].action, static_cast<UINT>(ODA_FOCUS));
  EXPECT_EQ(drawn[0].state, static_cast<UINT>(ODS_FOCUS));
  EXPECT_EQ(drawn[1].action, static_cast<UINT>(ODA_SELECT));
  EXPECT_EQ(drawn[1].state, static_cast<UINT>(ODS_FOCUS | ODS_SELECTED));
  EXPECT_EQ(drawn[2].action, static_cast<UINT>(ODA_SELECT));
  EXPECT_EQ(drawn[2].state, static_cast<UINT>(ODS_FOCUS));
  EXPECT_EQ(Codes(9), (std::vector<int>{BN_CLICKED}));
  drawn.clear();
  // The focus is moved away before the button is disabled, so the first draw must be the focus
  // loss with no state bits. Only the last draw is checked for the disabled bit.
  SetFocus(parent_);
  EnableWindow(b, FALSE);
  t::PumpUntilIdle();
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].action, static_cast<UINT>(ODA_FOCUS));
  EXPECT_EQ(drawn[0].state, 0u);
  EXPECT_TRUE(drawn.back().state & ODS_DISABLED);
}

TEST_F(Buttons, DisabledButtonTakesNoInputAndDrawsGreyText) {
  HWND b = Make(BS_PUSHBUTTON, 5, "WWWW");
  EnableWindow(b, FALSE);
  ClickAt(b, 50, 12);
  SetFocus(b);
  t::KeyPress(VK_SPACE);
  t::PumpUntilIdle();
  EXPECT_TRUE(Codes(5).empty());
  // Some text pixel is grey, none is black.
  bool grey = false, black = false;
  COLORREF g = GetSysColor(COLOR_GRAYTEXT);
  // WindowPixel gives red in the high byte, while a COLORREF has it in the low one, so the colour
  // is put together again before comparing.
  uint32_t greyPixel = (GetRValue(g) << 16) | (GetGValue(g) << 8) | GetBValue(g);
  // Only the inner part of the 100 x 24 button is searched, since black pixels of its frame would
  // count as text.
  for (int y = 6; y < 18; ++y)
    for (int x = 20; x < 80; ++x) {
      uint32_t px = t::WindowPixel(b, x, y);
      grey |= px == greyPixel;
      black |= px == 0;
    }
  EXPECT_TRUE(grey);
  EXPECT_FALSE(black);
}

TEST_F(Buttons, StateAndStyleMessages) {
  HWND b = Make(BS_PUSHBUTTON, 5);
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessage(b, BM_SETSTATE, 1, 0);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), BST_PUSHED);
  SendMessage(b, BM_SETSTATE, 0, 0);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), 0);
  SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The button type is in the low four bits. The visible bit checked next shows that the rest of
  // the style was left alone.
  EXPECT_EQ(GetWindowLong(b, GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // The default look has the doubled frame: the second pixel in is frame colour.
  t::PumpUntilIdle();
  EXPECT_EQ(t::WindowPixel(b, 1, 12), 0u);
  SendMessage(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_NE(t::WindowPixel(b, 1, 12), 0u);
  struct Code {
    DWORD type;
    LRESULT code;
  };
  for (Code c : {Code{BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON}, Code{BS_GROUPBOX, DLGC_STATIC},
                 Code{BS_AUTOCHECKBOX, DLGC_BUTTON}, Code{BS_OWNERDRAW, DLGC_BUTTON}}) {
    // Placed at x = 200, clear of the first button, which ends at 110.
    HWND x = Make(c.type, 50, "x", 200, 10);
    EXPECT_EQ(SendMessage(x, WM_GETDLGCODE, 0, 0), c.code) << c.type;
    DestroyWindow(x);
  }
  HFONT f = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  SendMessage(b, WM_SETFONT, f, FALSE);
  EXPECT_EQ(SendMessage(b, WM_GETFONT, 0, 0), f);
}

// Holds the procedure that SetWindowLong replaced; SubclassProc sends it every message except
// WM_GETDLGCODE.
WNDPROC g_oldProc = nullptr;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETDLGCODE)
    return DLGC_WANTALLKEYS;
  return CallWindowProc(g_oldProc, h, m, w, l);
}

TEST_F(Buttons, SubclassedButtonKeepsItsBehaviour) {
  HWND b = Make(BS_AUTOCHECKBOX, 5);
  // CallWindowProc needs the old procedure, so it is stored before the test sends the button
  // anything.
  g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLong(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  ClickAt(b);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(Codes(5), (std::vector<int>{BN_CLICKED}));
}

TEST_F(Buttons, CheckBoxDrawsItsMarkAndTheParentsColours) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  std::vector<int> types;
  // The high word of lParam tells the kind of control and wParam is its device context. The brush
  // returned is what the button fills its background with.
  Rec().on[WM_CTLCOLOR] = [&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
    types.push_back(HIWORD(static_cast<uintptr_t>(l)));
    SetBkMode(static_cast<HDC>(w), TRANSPARENT);
    return red;
  };
  HWND b = Make(BS_AUTOCHECKBOX, 5, "x", 10, 10, 100, 20);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], CTLCOLOR_BTN);
  // This point is far right of the box and the label, so it shows the parent's brush alone.
  EXPECT_EQ(t::WindowPixel(b, 95, 2), 0xFF0000u);
  // The box is empty, then crossed.
  auto inkInBox = [&] {
    // Counts pure black pixels in an 8 x 10 area inside the box's outline, which would otherwise
    // count as part of the mark.
    int n = 0;
    for (int y = 5; y < 15; ++y)
      for (int x = 2; x < 10; ++x)
        n += t::WindowPixel(b, x, y) == 0;
    return n;
  };
  EXPECT_EQ(inkInBox(), 0);
  ClickAt(b);
  EXPECT_GT(inkInBox(), 4);
  // The button goes before the brush, as a later paint would ask the handler for a brush already
  // deleted.
  DestroyWindow(b);
  DeleteObject(red);
}

}  // namespace

namespace {

// The focus frame of a push button keeps a pixel of air around its label (the
// About box's OK button showed it touching the letters), in the dialog font's
// sizes of text.
TEST_F(Buttons, FocusFrameKeepsClearOfTheLabel) {
  HWND b = Make(BS_PUSHBUTTON, 5, "OK", 10, 10, 70, 24);
  RECT rc;
  GetClientRect(b, &rc);
  auto grab = [&] {
    std::vector<uint32_t> px;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x)
        px.push_back(t::WindowPixel(b, x, y));
    return px;
  };
  // The label is recorded before the button has the focus, so any difference in the second picture
  // comes from the focus.
  std::vector<uint32_t> plain = grab();
  SetFocus(b);
  InvalidateRect(b, nullptr, TRUE);
  t::PumpUntilIdle();
  std::vector<uint32_t> focused = grab();
  // A point in the middle, three pixels down, lies above the label and gives the plain face
  // colour.
  const uint32_t face = t::WindowPixel(b, rc.right / 2, 3);
  int framePixels = 0;
  // The outermost pixels are left out so that all eight neighbours of each point lie inside the
  // picture.
  for (int y = 1; y + 1 < rc.bottom; ++y)
    for (int x = 1; x + 1 < rc.right; ++x) {
      if (focused[static_cast<size_t>(y) * rc.right + x] == plain[static_cast<size_t>(y) * rc.right + x])
        continue;
      ++framePixels;
      // No pixel of the label (ink in the plain button) next to the frame.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          uint32_t p = plain[static_cast<size_t>(y + dy) * rc.right + x + dx];
          // Ink counts as label only more than three pixels from each edge, which keeps the
          // button's border and shading out. In a 70 x 24 client area that is columns 4 to 65 and
          // rows 4 to 19.
          bool label = p != face && x + dx > 3 && x + dx < rc.right - 4 && y + dy > 3 && y + dy < rc.bottom - 4;
          EXPECT_FALSE(label) << "frame at " << x << "," << y << " touches the label";
        }
    }
  // Without this the test would pass when no focus frame was drawn at all.
  EXPECT_GT(framePixels, 10);
}

}  // namespace
