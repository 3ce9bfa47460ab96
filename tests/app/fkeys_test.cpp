// The function-key bar as a user meets it: labels that follow the modifier keys
// and the context, and clicks that send the frame the key strokes.
#include "app/fkeys.h"

#include <string>
#include <vector>

#include "app/prefs.h"
#include "controls_fixture.h"

using namespace plat::test;

namespace {

class FKeys : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    FKeyResetForTest();
    PrefSetBool(PREF_FKEY_BAR, 1);
    ASSERT_TRUE(FKeyRegister(App().instance));
    height = FKeyShow(0);
    ASSERT_GT(height, 0);
    ASSERT_NE(FKeyWindow(), 0);
    PumpUntilIdle();
  }
  void TearDown() override {
    FKeyResetForTest();
    PrefSetBool(PREF_FKEY_BAR, 0);
    ControlsTest::TearDown();
  }
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const FKeyKey& k : FKeyBarView()->keys) out.emplace_back(k.label, static_cast<size_t>(k.length));
    return out;
  }
  POINT KeyCentre(int key) {
    const RECT& b = FKeyBarView()->keys[key].box;
    return ClientPoint(FKeyWindow(), (b.left + b.right) / 2, (b.top + b.bottom) / 2);
  }
  // The key strokes and closes posted to the frame since the log was cleared.
  std::vector<std::string> Posted() {
    std::vector<std::string> out;
    for (const LoggedMessage& m : MessageLog(App().frame)) {
      if (m.kind != LoggedMessage::Posted) continue;
      if (m.message == WM_KEYDOWN) out.push_back("down F" + std::to_string(m.wParam - VK_F1 + 1));
      if (m.message == WM_KEYUP) out.push_back("up F" + std::to_string(m.wParam - VK_F1 + 1));
      if (m.message == WM_SYSKEYDOWN) out.push_back("sysdown F" + std::to_string(m.wParam - VK_F1 + 1));
      if (m.message == WM_SYSKEYUP) out.push_back("sysup F" + std::to_string(m.wParam - VK_F1 + 1));
      if (m.message == WM_CLOSE) out.push_back("close");
      if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.lParam != (1 | (1L << 24))) out.push_back("bad lParam");
    }
    return out;
  }
  void ClickKey(int key) {
    POINT p = KeyCentre(key);
    ClearMessageLog();
    EnableMessageLog(true);
    Click(p.x, p.y);
    PumpUntilIdle();
    EnableMessageLog(false);
  }
  int height = 0;
};

using Labels10 = std::vector<std::string>;

TEST_F(FKeys, LabelsFollowTheModifierKeys) {
  EXPECT_EQ(Labels(), (Labels10{"Help", "Edit", " ", "Select All", " ", "File Viewer", "Page New", "Back One",
                                "Redraw", "Menu"}));
  KeyDown(VK_CONTROL);
  PumpUntilIdle();
  FKeyTrackModifiers(WM_KEYDOWN);
  EXPECT_EQ(Labels(), (Labels10{"File Save", "Spell", "Replicate", "Close Window", " ", "Next Window", "Print", " ",
                                " ", " "}));
  KeyDown(VK_SHIFT);
  PumpUntilIdle();
  FKeyTrackModifiers(WM_KEYDOWN);
  EXPECT_EQ(Labels(), Labels10(10, " "));
  ClickKey(0);  // no key reacts while every label is blank
  EXPECT_TRUE(Posted().empty());
  KeyUp(VK_SHIFT);
  PumpUntilIdle();
  KeyUp(VK_CONTROL);
  PumpUntilIdle();
  FKeyTrackModifiers(WM_KEYUP);
  EXPECT_EQ(Labels()[0], "Help");
}

TEST_F(FKeys, TheContextChoosesTheLabelSet) {
  EXPECT_EQ(FKeySetContext(FKEY_SORTER), FKEY_PAGE_VIEW);
  FKeyShow(1);
  EXPECT_EQ(Labels()[8], "View M/P");
  EXPECT_EQ(Labels()[0], " ");  // Save stays in the Ctrl row, where its accelerator is
  FKeyShow(2);
  EXPECT_EQ(Labels()[0], "File Save");
  FKeyUseSet2();
  FKeyShow(0);
  EXPECT_EQ(Labels()[4], "Goto");
  EXPECT_EQ(FKeySetContext(FKEY_FILE_VIEWER), FKEY_DATA_SHEET);
  FKeyShow(0);
  EXPECT_EQ(Labels()[2], "List");
}

TEST_F(FKeys, ClickingPostsTheKeyStrokes) {
  ClickKey(3);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"down F4", "up F4"}));
  // With Shift held the Shift labels are shown; the click posts the key and the
  // labels return to the base set.
  KeyDown(VK_SHIFT);
  PumpUntilIdle();
  FKeyTrackModifiers(WM_KEYDOWN);
  EXPECT_EQ(Labels()[6], "Snap on/off");
  ClickKey(6);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"down F7", "up F7"}));
  EXPECT_EQ(Labels()[6], "Page New");
  KeyUp(VK_SHIFT);
  PumpUntilIdle();
}

// F10, "Menu", is posted as the keyboard sends it, a system key, so that it
// opens the menu bar as the key does; the other keys stay plain key strokes.
TEST_F(FKeys, ClickingMenuPostsF10AsASystemKey) {
  ClickKey(9);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"sysdown F10", "sysup F10"}));
  ClickKey(8);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"down F9", "up F9"}));
}

TEST_F(FKeys, AltF4ClosesTheFrame) {
  FKeyShow(4);
  EXPECT_EQ(Labels()[3], "Close App");
  ClickKey(3);
  EXPECT_EQ(Posted(), std::vector<std::string>{"close"});
}

TEST_F(FKeys, PressingAndMovingOffPostsNothingAndLeavesNoKeyInverted) {
  POINT p = KeyCentre(6);
  uint32_t before = ScreenPixel(p.x, p.y);
  ClearMessageLog();
  EnableMessageLog(true);
  MouseDown(Button::Left, p.x, p.y);
  PumpUntilIdle();
  EXPECT_NE(ScreenPixel(p.x, p.y), before);  // pressed: inverted
  POINT away = KeyCentre(1);
  MouseMove(away.x, away.y);
  MouseUp(Button::Left, away.x, away.y);
  PumpUntilIdle();
  EnableMessageLog(false);
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(ScreenPixel(p.x, p.y), before);
  EXPECT_EQ(FKeyBarView()->pressed, -1);
}

TEST_F(FKeys, TheBarSitsAtTheBottomAndGoesWithThePreference) {
  RECT frame, bar;
  GetClientRect(App().frame, &frame);
  EXPECT_EQ(FKeyLayout(1), height);
  GetWindowRect(FKeyWindow(), &bar);
  POINT origin{0, 0};
  ClientToScreen(App().frame, &origin);
  EXPECT_EQ(bar.bottom - origin.y, frame.bottom - 1);
  EXPECT_EQ(bar.right - bar.left, frame.right - 4);
  PrefSetBool(PREF_FKEY_BAR, 0);
  EXPECT_EQ(FKeyShow(0), height);
  EXPECT_EQ(FKeyWindow(), 0);
  EXPECT_EQ(FKeyShow(0), 0);
  EXPECT_EQ(FKeyLayout(1), 0);
  EXPECT_EQ(FKeySetString(FKEY_PAGE_VIEW, 0), nullptr);  // the labels went with the bar
}

}  // namespace

namespace {

TEST_F(FKeys, ALabelWiderThanItsBoxStartsAtTheLeftAndIsClipped) {
  // A narrow frame makes "File Viewer" wider than F6's label box.
  MoveWindow(App().frame, 0, 0, 300, 400, TRUE);
  FKeyLayout(1);
  FKeyShow(1);
  FKeyShow(0);  // relabelled: the labels-only repaint
  PumpUntilIdle();
  const FKeyKey& key = FKeyBarView()->keys[5];
  auto darkIn = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = key.labelBox.top; y < key.labelBox.bottom; ++y) n += WindowPixel(FKeyWindow(), x, y) == 0;
    return n;
  };
  EXPECT_GT(darkIn(key.labelBox.left, key.labelBox.left + 4), 0);  // it starts at the left edge
  EXPECT_EQ(darkIn(key.labelBox.right, key.box.right), 0);         // and nothing spills past the box
}

}  // namespace
