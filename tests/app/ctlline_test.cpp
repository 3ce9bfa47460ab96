// The control line as a user meets it: typing into field 1 and pressing Enter or
// clicking the buttons, cancelling, and the three fields' texts.
#include "app/ctlline.h"

#include <string>
#include <vector>

#include "app/tavicon.h"
#include "controls_fixture.h"

using namespace plat::test;

namespace {

struct Heard {
  UINT message;
  std::string text;
};
std::vector<Heard> g_heard;
const char* g_replace = nullptr;

LRESULT OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CTRLLINE_ENTERED || m == WM_CTRLLINE_CANCELLED || m == WM_CTRLLINE_EDITBEGIN) {
    auto* buffer = reinterpret_cast<char*>(lp);
    g_heard.push_back({m, buffer ? buffer : ""});
    if (m == WM_CTRLLINE_ENTERED && g_replace) lstrcpy(buffer, g_replace);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

class CtrlLine : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_heard.clear();
    g_replace = nullptr;
    ASSERT_TRUE(IconBoxRegister(App().instance));
    ASSERT_TRUE(CtrlLineRegister(App().instance));
    line = CtrlLineCreate(App().frame, App().instance);
    ASSERT_NE(line, 0);
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = App().instance;
    wc.lpszClassName = "FieldOwner";
    RegisterClass(&wc);
    owner = CreateWindow("FieldOwner", "", WS_CHILD, 0, 100, 10, 10, App().frame, 0, App().instance, nullptr);
    PumpUntilIdle();
  }
  std::string EditText() {
    char t[100] = {};
    GetWindowText(CtrlLineEdit(), t, sizeof t);
    return t;
  }
  // Clicks into the edit field, as the user starts editing.
  void ClickEdit() {
    RECT rc;
    GetWindowRect(CtrlLineEdit(), &rc);
    Click(rc.left + 20, rc.top + 5);
    PumpUntilIdle();
  }
  HWND Button(UINT id) {
    for (const WindowInfo& w : WindowTree())
      if (w.parent == line && w.className == ICONBOX_CLASS && w.id == static_cast<int>(id)) return w.hwnd;
    return 0;
  }
  HWND line = 0, owner = 0;
};

TEST_F(CtrlLine, SpansTheTopOfTheFrame) {
  RECT frame, rc;
  GetClientRect(App().frame, &frame);
  GetWindowRect(line, &rc);
  POINT origin{0, 0};
  ClientToScreen(App().frame, &origin);
  EXPECT_EQ(rc.left, origin.x - GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(rc.right - rc.left, frame.right + 2 * GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(rc.bottom - rc.top, GetSystemMetrics(SM_CYCAPTION));
  int w = LOWORD(GetDialogBaseUnits());
  EXPECT_EQ(CtrlLineFieldView(1).x, 230 - w / 2);
  EXPECT_EQ(CtrlLineFieldView(2).x, 230 - w / 2 + w / 2 + CTRLLINE_EDIT_WIDTH);
}

TEST_F(CtrlLine, TypingAndEnterAcceptsAndTheOwnerMayChangeTheText) {
  CtrlLineSetField(1, "Page 1", owner);
  ClickEdit();
  ASSERT_TRUE(CtrlLineEditing());
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].message, WM_CTRLLINE_EDITBEGIN);
  EXPECT_NE(Button(CTRLLINE_ACCEPT), 0);
  EXPECT_NE(Button(CTRLLINE_CANCEL), 0);
  KeyPress(VK_END);
  TypeText(" intro");
  g_replace = "Intro page";
  KeyPress(VK_RETURN);
  PumpUntilIdle();
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[1].message, WM_CTRLLINE_ENTERED);
  EXPECT_EQ(g_heard[1].text, "Page 1 intro");
  EXPECT_EQ(EditText(), "Intro page");  // the edit field shows the owner's buffer
  EXPECT_FALSE(CtrlLineEditing());
  EXPECT_EQ(Button(CTRLLINE_ACCEPT), 0);
}

TEST_F(CtrlLine, EnterNeverReachesTheEditControl) {
  CtrlLineSetField(1, "abc", owner);
  ClickEdit();
  EnableMessageLog(true);
  KeyPress(VK_RETURN);
  PumpUntilIdle();
  EnableMessageLog(false);
  EXPECT_EQ(EditText(), "abc");
  EXPECT_TRUE(MessageLog(CtrlLineEdit(), WM_CHAR, WM_CHAR).empty() ||
              MessageLog(CtrlLineEdit(), WM_CHAR, WM_CHAR).back().result == 0);
}

TEST_F(CtrlLine, TheAcceptButtonAcceptsAndTheCancelButtonRestoresTheStartText) {
  CtrlLineSetField(1, "Start", owner);
  ClickEdit();
  TypeText("XY");
  // The owner changes the field meanwhile; cancelling still brings back the start text.
  CtrlLineSetField(1, "Changed", owner);
  RECT rc;
  GetWindowRect(Button(CTRLLINE_CANCEL), &rc);
  Click(rc.left + 3, rc.top + 3);
  PumpUntilIdle();
  ASSERT_FALSE(g_heard.empty());
  EXPECT_EQ(g_heard.back().message, WM_CTRLLINE_CANCELLED);
  EXPECT_EQ(EditText(), "Start");
  EXPECT_FALSE(CtrlLineEditing());

  SetFocus(App().frame);  // the owner takes the keyboard back
  ClickEdit();
  TypeText("!");
  GetWindowRect(Button(CTRLLINE_ACCEPT), &rc);
  Click(rc.left + 3, rc.top + 3);
  PumpUntilIdle();
  EXPECT_EQ(g_heard.back().message, WM_CTRLLINE_ENTERED);
  EXPECT_NE(g_heard.back().text.find('!'), std::string::npos);
}

TEST_F(CtrlLine, FieldOneWithoutAnOwnerShowsItsTextDisabled) {
  CtrlLineSetField(1, "read only", 0);
  EXPECT_EQ(EditText(), "read only");
  EXPECT_FALSE(IsWindowEnabled(CtrlLineEdit()));
  CtrlLineSetField(1, "mine", owner);
  EXPECT_TRUE(IsWindowEnabled(CtrlLineEdit()));
  CtrlLineClearField(1);
  EXPECT_FALSE(IsWindowVisible(CtrlLineEdit()));
  // Accepting without an owner only ends editing.
  SendMessage(line, WM_COMMAND, CTRLLINE_ACCEPT, 0);
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(CtrlLine, LongTextsKeepTheirFirst79Characters) {
  std::string hundred(100, 'a');
  CtrlLineSetField(0, hundred.c_str(), 0);
  EXPECT_EQ(std::string(CtrlLineFieldText(0)), std::string(79, 'a'));
  CtrlLineSetField(2, "right", 0);
  PumpUntilIdle();
  CtrlLineClearAll();
  EXPECT_STREQ(CtrlLineFieldText(0), "");
  EXPECT_STREQ(CtrlLineFieldText(2), "");
}

TEST_F(CtrlLine, FieldZeroIsDrawnInBlue) {
  CtrlLineSetField(0, "WWWWWWWW", 0);
  PumpUntilIdle();
  int w = LOWORD(GetDialogBaseUnits());
  bool blue = false;
  for (int x = w / 2; x < w / 2 + 40 && !blue; ++x)
    for (int y = 0; y < 14 && !blue; ++y) blue = WindowPixel(line, x, y) == 0x0000FF;
  EXPECT_TRUE(blue);
}

}  // namespace

namespace {

TEST_F(CtrlLine, WhileAPresentationIsBuiltFieldOneStaysHidden) {
  CtrlLineSetRepaint(0);
  CtrlLineSetField(1, "Page 1", owner);
  EXPECT_FALSE(IsWindowVisible(CtrlLineEdit()));
  EXPECT_EQ(EditText(), "Page 1");
  CtrlLineSetRepaint(1);
  CtrlLineSetField(1, "Page 1", owner);
  EXPECT_TRUE(IsWindowVisible(CtrlLineEdit()));
}

}  // namespace

namespace {

// Field 2 carries the pointer readout, redrawn on every move without an erase:
// a shorter text must not leave the digits of the longer one behind it.
TEST_F(CtrlLine, FieldTwoRedrawnWithoutEraseLeavesNoOldDigits) {
  const int x = CtrlLineFieldView(2).x;
  RECT rc;
  GetClientRect(line, &rc);
  auto darkPixels = [&](int from) {
    int n = 0;
    for (int px = from; px < rc.right; ++px)
      for (int y = 0; y < rc.bottom; ++y) n += WindowPixel(line, px, y) != 0xFFFFFF;
    return n;
  };
  HDC dc = GetDC(line);
  CtrlLineDrawField2(dc, "X: 888.8  Y: 888.8   888.8  x  888.8", 1);
  ASSERT_GT(darkPixels(x), 0);
  CtrlLineDrawField2(dc, "1", 0);
  int oneWidth = LOWORD(GetTextExtent(dc, "1", 1));
  ReleaseDC(line, dc);
  int w = LOWORD(GetDialogBaseUnits());
  EXPECT_EQ(darkPixels(x + w / 2 + oneWidth + 1), 0);
}

}  // namespace

namespace {

// A presentation taking the lead sets field 0 (which repaints the whole line
// with an erase) and then field 1 with the same kind of page name the edit
// field showed already: the name must still be on the screen once the line
// has repainted.
TEST_F(CtrlLine, FieldOneStaysDrawnWhenTheLineRepaintsAfterIt) {
  CtrlLineSetField(1, "Page 1", owner);
  PumpUntilIdle();
  HWND edit = CtrlLineEdit();
  RECT rc;
  GetClientRect(edit, &rc);
  auto darkPixels = [&] {
    int n = 0;
    for (int x = 0; x < rc.right; ++x)
      for (int y = 0; y < rc.bottom; ++y) n += WindowPixel(edit, x, y) != 0xFFFFFF;
    return n;
  };
  ASSERT_GT(darkPixels(), 0);
  CtrlLineSetField(0, "No Selection", owner);
  CtrlLineSetField(1, "Page 1", owner);
  PumpUntilIdle();
  EXPECT_GT(darkPixels(), 0);
}

}  // namespace
