// The toolbox in the running program: its size and buttons, the engine modes of
// the tools, the buttons kept in step, the cursors by tool and Points Mode, and
// the page images' records read back from a file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/tavicon.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/toolbox.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Each test hands its steps to Run, which plays them inside WinMain. The steps copy what they
// measure into locals captured by reference, and most checks compare those locals after Run has
// returned.
class Toolbox : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
  }
  void TearDown() override {
    // The pixel density outlives a test, so it goes back to 96 here; otherwise a test that raised
    // it would change the button sizes the next one measures.
    SetLogPixels(96);
    PresResetForTest();
  }
  int Run(std::vector<Step> steps) {
    // This step goes in front of the caller's, because Pres() and Rec() need an active
    // presentation. One that is already open is kept.
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

PresInst* Pres() { return PresFromWindow(Frame().activePres); }
// Usable only from a step, while the presentation and its toolbox exist.
ToolboxRec* Rec() { return static_cast<ToolboxRec*>(Pres()->toolbox); }

// At 96 pixels per inch the first button is as wide as the whole box, 49 pixels, so it fills both
// cells of its row. The presentation's toolboxRight and toolboxBottom must agree with the window's
// measured size.
TEST_F(Toolbox, FourteenButtonsInAColumnOfTwoCells) {
  RECT box{}, first{}, last{};
  int16_t right = 0, bottom = 0;
  int selected = -1;
  int rc = Run({[&] {
    HWND toolbox = GetParent(Rec()->buttons[0]);
    GetWindowRect(toolbox, &box);
    GetWindowRect(Rec()->buttons[0], &first);
    GetWindowRect(Rec()->buttons[13], &last);
    right = Pres()->toolboxRight;
    bottom = Pres()->toolboxBottom;
    selected = IconBoxGetState(Rec()->buttons[0]);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(box.right - box.left, 49);
  EXPECT_EQ(box.bottom - box.top, 216);
  EXPECT_EQ(first.right - first.left, 49);
  EXPECT_EQ(last.bottom - last.top, 25);
  EXPECT_EQ(right, 49);
  EXPECT_EQ(bottom, 216);
  EXPECT_EQ(selected, 1);
}

// The polygon and line tools share one engine mode, so the mode alone does not tell which tool is
// chosen; the button states are checked as well. Tool 14 is past the last button, index 13, and
// still gives the pick mode.
TEST_F(Toolbox, ToolsSwitchTheEngineModeAndKeepTheButtonsInStep) {
  struct Case {
    int16_t tool;
    uint16_t mode;
  } cases[] = {{TOOL_PAN, OOGS_MODE_NONE},      {TOOL_ZOOM, OOGS_MODE_RUBBER},   {TOOL_TEXT, OOGS_MODE_TEXT},
               {TOOL_POLYGON, OOGS_MODE_LINE},  {TOOL_RECT, OOGS_MODE_RECT},     {TOOL_LINE, OOGS_MODE_LINE},
               {TOOL_CURVE, OOGS_MODE_CURVE},   {TOOL_ELLIPSE, OOGS_MODE_ELLIPSE}, {TOOL_ARC, OOGS_MODE_ARC},
               {TOOL_ROTATE, OOGS_MODE_ROTATE}, {TOOL_POINTER, OOGS_MODE_PICK},  {14, OOGS_MODE_PICK}};
  std::vector<uint16_t> modes;
  std::vector<int> states;
  int rc = Run({[&] {
    for (const Case& c : cases) {
      ToolboxSelectTool(Pres(), c.tool, 1);
      modes.push_back(Pres()->view->mode);
      int down = 0;
      // A button that is down counts 1, so the sum is the number of buttons down. A button left
      // down from the previous tool would make it 2.
      for (int i = 0; i < TOOLBOX_BUTTONS; ++i) down += IconBoxGetState(Rec()->buttons[i]);
      states.push_back(down);
    }
  }});
  EXPECT_EQ(rc, 0);
  // Stops here on a mismatch, since the loop below indexes modes and states by case number.
  ASSERT_EQ(modes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(modes[i], cases[i].mode) << "tool " << cases[i].tool;
    const int16_t t = cases[i].tool;
    EXPECT_EQ(states[i], t < TOOLBOX_BUTTONS ? 1 : 0) << "tool " << t;  // one button down, none for 14 and 16
  }
}

TEST_F(Toolbox, TheTextToolChosenAgainLeavesTheEngineAlone) {
  uint16_t after = 0;
  int rc = Run({[&] {
    ToolboxSelectTool(Pres(), TOOL_TEXT, 1);
    // The state is set by hand as a marker: if choosing the same tool again reset the engine, the
    // value read afterwards would differ.
    Pres()->view->state = OOGS_STATE_KEYS;  // typing into a text object
    ToolboxSelectTool(Pres(), TOOL_TEXT, 1);
    after = Pres()->view->state;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(after, OOGS_STATE_KEYS);
}

TEST_F(Toolbox, CursorsFollowTheToolAndPointsMode) {
  std::vector<int16_t> indexes;
  HCURSOR classCursor = 0, pan = 0;
  int rc = Run({[&] {
    PresInst* p = Pres();
    // 40 is no tool and gets index 0, the same as the pointer. With the pointer tool, pointsMode 1
    // then gives 17 and pointsMode 3 gives 18.
    for (int tool : {int{TOOL_POINTER}, int{TOOL_PAN}, int{TOOL_ZOOM}, int{TOOL_RECT}, int{TOOL_ROTATE}, 40})
      indexes.push_back(ToolboxSetCursor(p, static_cast<int16_t>(tool), nullptr));
    p->pointsMode = 1;
    indexes.push_back(ToolboxSetCursor(p, TOOL_POINTER, nullptr));
    p->pointsMode = 3;
    indexes.push_back(ToolboxSetCursor(p, TOOL_POINTER, nullptr));
    // Points Mode is switched off before the pan tool is set, so that the class cursor read next
    // depends on the tool alone.
    p->pointsMode = 0;
    ToolboxSetCursor(p, TOOL_PAN, nullptr);
    classCursor = static_cast<HCURSOR>(GetClassWord(p->hwndDraw, GCW_HCURSOR));
    pan = Rec()->cursors[1];
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(indexes, (std::vector<int16_t>{0, 1, 2, 6, 16, 0, 17, 18}));
  EXPECT_NE(pan, 0);
  EXPECT_EQ(classCursor, pan);
}

TEST_F(Toolbox, ButtonsDoubleAboveOneHundredPixelsPerInch) {
  RECT r{};
  // Set before Run, because the buttons measured are created while the program runs.
  SetLogPixels(120);
  int rc = Run({[&] { GetWindowRect(Rec()->buttons[6], &r); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.bottom - r.top, 50);
}

// A stored page image: the record's head (position, kind word, page name) and the bits.
std::vector<uint8_t> ImageRecord(uint32_t bits, uint16_t kind) {
  // The filler 0x11 stands in for position, name and bits alike. The kind goes into bytes 2 and 3,
  // low byte first, and its high byte is always written as 0, so only kinds up to 255 survive.
  std::vector<uint8_t> r(PAGEBMP_RECORD_HEAD + bits, 0x11);
  r[2] = static_cast<uint8_t>(kind);
  r[3] = 0;
  return r;
}

TEST_F(Toolbox, StoredPageImagesAreTakenOnlyWhenTheyFit) {
  std::vector<int> taken;
  int16_t asMaster = -1;
  int rc = Run({[&] {
    PresInst* p = Pres();
    GPage* page = p->currentPage;
    PageBmpHeader kept{};
    kept.info.biWidth = p->thumbWidth;
    kept.info.biHeight = p->thumbHeight;
    // The size of the unpacked rows is the measure for the loads below: exactly this many bytes,
    // or a third of it, is taken, and 10 bytes more is refused.
    const uint32_t raw = PageBmpRawSize(p->thumbWidth, p->thumbHeight);
    PageBmpHeader other = kept;
    other.info.biWidth = static_cast<LONG>(p->thumbWidth + 1);
    auto load = [&](const PageBmpHeader& h, const std::vector<uint8_t>& r, uint32_t length) {
      taken.push_back(PageBmpLoad(p, page, &h, r.data(), length));
    };
    const auto exact = ImageRecord(raw, 1);
    load(kept, exact, static_cast<uint32_t>(exact.size()));      // raw rows
    int16_t has = 0;
    // Asked before the next load, whose record has kind 0 and would be taken over this one. The 1
    // expected in asMaster comes from the kind word of the first record.
    PageBmpQuery(page, &has, &asMaster);
    const auto packed = ImageRecord(raw / 3, 0);
    load(kept, packed, static_cast<uint32_t>(packed.size()));    // an encoded stream
    load(other, exact, static_cast<uint32_t>(exact.size()));     // another image size
    // The buffer still holds the bits; only the length passed says that there are none, and the
    // load must go by that length.
    load(kept, exact, PAGEBMP_RECORD_HEAD);                      // a head without bits
    const auto longer = ImageRecord(raw + 10, 0);
    load(kept, longer, static_cast<uint32_t>(longer.size()));    // more than the rows can be
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(taken, (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(asMaster, 1);
}

TEST_F(Toolbox, DroppingAMasterDropsTheImagesOfItsPages) {
  // The starting values are the opposite of the expected ones, so a query that wrote nothing would
  // fail the test.
  int16_t pageHas = 1, masterHas = 1, pageBefore = 0, masterBefore = 0;
  int rc = Run({[&] {
    PresInst* p = Pres();
    GPage* page = p->currentPage;
    GPage* master = GPageListNth(p->masters, 1);
    // The master has to be set before the bits are fetched, because fetching the page's image is
    // what makes the master's image too.
    GPageSetMaster(page, master);
    uint32_t size = 0;
    uint8_t* bits = nullptr;
    PageBmpGetBits(page, &size, &bits);
    int16_t asMaster = 0;
    PageBmpQuery(page, &pageBefore, &asMaster);
    PageBmpQuery(master, &masterBefore, &asMaster);
    // Only the master is dropped, yet the page's image must go as well, since it was drawn over
    // that backdrop and would show the old one.
    PageBmpDrop(master);
    PageBmpQuery(page, &pageHas, &asMaster);
    PageBmpQuery(master, &masterHas, &asMaster);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(pageBefore, 1);
  EXPECT_EQ(masterBefore, 1);  // rendered as the page's backdrop
  EXPECT_EQ(pageHas, 0);
  EXPECT_EQ(masterHas, 0);
}

}  // namespace
