// Mode indicators in caption bars and the nested busy state, headless: what is
// placed and what reaches the screen at once, without a paint cycle.
#include <gtest/gtest.h>

#include "app/mm.h"
#include "app/modeind.h"
#include "win/mdi.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

// DefFrameProc needs the MDI client's handle on each call, and a plain window procedure has no
// fixture to take it from, so the handle is kept at file level. It is 0 while the first frame is
// being created, because the client can only be made once its parent frame exists.
HWND g_client = 0;

LRESULT FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProc(w, g_client, m, wp, lp); }
LRESULT ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefMDIChildProc(w, m, wp, lp); }

// Walks the window's linked list and returns the item with this id, or null when the window has no
// list or the id is not in it. The result points into the list itself, so a test that needs an old
// box after a change copies the RECT first.
const ModeIndItem* Item(HWND window, uint16_t id) {
  const ModeIndList* l = ModeIndListOf(window);
  for (const ModeIndItem* i = l ? l->first : nullptr; i; i = i->next)
    if (i->id == id) return i;
  return nullptr;
}

// Samples one pixel in from the top left corner of the box, which the tests take as the fill
// colour of the indicator.
uint32_t Inside(const RECT& box) { return plat::test::ScreenPixel(box.left + 1, box.top + 1); }

class ModeInd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless screen has to run before a window is made, and the indicator resources are set
    // before ModeIndInit uses them. ModeIndInit comes last because it puts the first indicator
    // into the caption of a frame that must already be there.
    plat::test::StartHeadless();
    ASSERT_EQ(MMInit("/tmp"), 0);
    HINSTANCE tavres = LoadLibrary("TAVRES.DLL");
    ASSERT_NE(tavres, 0);
    ModeIndSetResources(tavres);
    WNDCLASS fc{};
    fc.lpfnWndProc = FrameProc;
    fc.lpszClassName = "ModeIndFrame";
    RegisterClass(&fc);
    WNDCLASS cc{};
    cc.lpfnWndProc = ChildProc;
    cc.lpszClassName = "ModeIndChild";
    RegisterClass(&cc);
    frame = CreateWindow("ModeIndFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, 0, 0, 0, nullptr);
    // No window menu; MDI children get ids from 4096 upward.
    CLIENTCREATESTRUCT ccs{0, 4096};
    g_client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 780, 540, frame,
                            0, 0, &ccs);
    ASSERT_NE(g_client, 0);
    ShowWindow(frame, SW_SHOW);
    // The caption colour check below compares with the active caption, so the frame has to be the
    // active window.
    SetActiveWindow(frame);
    // Position 20,20 and size 400 by 300: the child starts neither maximised nor minimised and so
    // has a caption of its own.
    MDICREATESTRUCT mcs{"ModeIndChild", "Untitled", 0, 20, 20, 400, 300, 0, 0};
    // Created through the client rather than with CreateWindow, so that the client manages the
    // child and can later maximise it.
    child = static_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_NE(child, 0);
    plat::test::PumpUntilIdle();
    // Making the child may have moved the activation, so the frame is made active once more before
    // the indicators are placed.
    SetActiveWindow(frame);
    CursorsLoad();
    ASSERT_TRUE(ModeIndInit(g_client));
  }
  // The busy level and the paint switch live outside the fixture and would leak into the next
  // test, above all after a failed ASSERT that left BusyBegin without its BusyEnd. The lists are
  // freed while their windows still exist.
  void TearDown() override {
    while (BusyLevel() > 0) BusyEnd();
    ModeIndEnablePaint(1);
    ModeIndFreeAll();
    // Takes the client and the MDI child with it, as they are its descendants.
    DestroyWindow(frame);
  }
  HWND frame = 0;
  HWND child = 0;
};

// Written as 0xRRGGBB, the order ScreenPixel is compared in: 0xFF0000 is red.
constexpr uint32_t kGreen = 0x008000, kRed = 0xFF0000;

TEST_F(ModeInd, ReadyAtTheRightEndOfTheFrameCaption) {
  // No test code sets this indicator: ModeIndInit alone put it there.
  const ModeIndItem* ready = Item(frame, MODEIND_READY);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->box.right, ModeIndCaptionArea(frame).right);
  EXPECT_TRUE(plat::test::PixelNear(Inside(ready->box), kGreen, 8));
}

TEST_F(ModeInd, NestedBusyShowsWaitAtOnceAndRestoresTheDefaultCursor) {
  // System cursors are shared, so loading the same one again gives the same handle and the handles
  // can be compared below.
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  // Gives BusyEnd a known cursor to bring back.
  CursorSetDefault(arrow);
  BusyBegin();
  const ModeIndItem* wait = Item(frame, MODEIND_WAIT);
  ASSERT_TRUE(wait);
  EXPECT_TRUE(plat::test::PixelNear(Inside(wait->box), kRed, 8));  // no message pumped
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_WAIT));
  BusyBegin();
  EXPECT_EQ(BusyLevel(), 2);
  // Goes from level 2 to 1, so the wait state must stay: the default cursor is still the hourglass
  // and the box is still red.
  BusyEnd();
  EXPECT_EQ(CursorDefault(), LoadCursor(0, IDC_WAIT));
  EXPECT_TRUE(plat::test::PixelNear(Inside(wait->box), kRed, 8));
  BusyEnd();
  EXPECT_EQ(BusyLevel(), 0);
  // Only the step from 1 to 0 brings the arrow back.
  EXPECT_EQ(GetCursor(), arrow);
  const ModeIndItem* ready = Item(frame, MODEIND_READY);
  EXPECT_TRUE(plat::test::PixelNear(Inside(ready->box), kGreen, 8));
  // Where "Wait" was wider than "Ready", the caption colour took over the rest.
  if (wait->box.left < ready->box.left) {
    EXPECT_EQ(Inside(wait->box) & 0xFFFFFF, GetSysColor(COLOR_ACTIVECAPTION) & 0xFFFFFF);
  }
  BusyEnd();  // at level 0: nothing
  EXPECT_EQ(BusyLevel(), 0);
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(ModeInd, PresentationIndicatorsFollowTheWindowIntoTheFrameCaption) {
  ModeIndSet(child, MODEIND_LOOKSHEET);
  ModeIndSet(child, MODEIND_SPELL);
  const ModeIndItem* look = Item(child, MODEIND_LOOKSHEET);
  const ModeIndItem* spell = Item(child, MODEIND_SPELL);
  ASSERT_TRUE(look && spell);
  // In a child's caption the indicators run from the left end to the right in the order they were
  // set, while the frame's own start at the right end.
  EXPECT_EQ(look->box.left, ModeIndCaptionArea(child).left);
  EXPECT_EQ(spell->box.left, look->box.right);
  // A maximised MDI child no longer shows its own caption, so its indicators have to move into the
  // frame's.
  SendMessage(g_client, WM_MDIMAXIMIZE, child, 0);
  plat::test::PumpUntilIdle();
  ModeIndPaint(child);
  // Looked up again, since the boxes were placed anew for the other caption.
  look = Item(child, MODEIND_LOOKSHEET);
  spell = Item(child, MODEIND_SPELL);
  EXPECT_EQ(ModeIndListOf(child)->first, look);  // same order
  EXPECT_EQ(look->box.left, ModeIndCaptionArea(frame).left);
  EXPECT_EQ(look->box.top, ModeIndCaptionArea(frame).top);
  EXPECT_EQ(spell->box.left, look->box.right);
  EXPECT_EQ(ModeIndRemove(child, MODEIND_REDRAW), 1);  // not shown: nothing changes
  // Here 0 means the indicator was taken away and 1, as above, that it was not there.
  EXPECT_EQ(ModeIndRemove(child, MODEIND_LOOKSHEET), 0);
  EXPECT_EQ(ModeIndRemove(child, MODEIND_SPELL), 0);
  EXPECT_EQ(ModeIndListOf(child), nullptr);  // a list without items goes
}

TEST_F(ModeInd, RemovingTheMiddleOfTheFrameIndicatorsClosesTheGap) {
  // Frame indicators grow leftward from "Ready": the redraw one sits at its left, the edit points
  // one left of that.
  ModeIndSet(frame, MODEIND_REDRAW);
  ModeIndSet(frame, MODEIND_EDITPTS);
  // Copies, because the redraw item is gone after the removal below.
  const RECT redraw = Item(frame, MODEIND_REDRAW)->box;
  const RECT before = Item(frame, MODEIND_EDITPTS)->box;
  EXPECT_EQ(before.right, redraw.left);
  ModeIndRemove(frame, MODEIND_REDRAW);
  const ModeIndItem* edit = Item(frame, MODEIND_EDITPTS);
  // The edit points box has moved right by the freed width and now touches "Ready"; the pixel
  // check then shows it was redrawn there without a paint cycle.
  EXPECT_EQ(edit->box.right, Item(frame, MODEIND_READY)->box.left);
  EXPECT_TRUE(plat::test::PixelNear(Inside(edit->box), kGreen, 8));
  // Removing the last leaves the others where they are.
  const RECT ready = Item(frame, MODEIND_READY)->box;
  ModeIndRemove(frame, MODEIND_EDITPTS);
  EXPECT_EQ(Item(frame, MODEIND_READY)->box.left, ready.left);
}

TEST_F(ModeInd, DisabledPaintingPlacesButDrawsNothing) {
  ModeIndEnablePaint(0);
  ModeIndSet(child, MODEIND_EDITPTS);
  const ModeIndItem* item = Item(child, MODEIND_EDITPTS);
  ASSERT_TRUE(item);
  // A box with a width proves that the layout ran even though nothing was drawn.
  EXPECT_GT(item->box.right, item->box.left);
  EXPECT_FALSE(plat::test::PixelNear(Inside(item->box), kGreen, 8));
}

TEST_F(ModeInd, PushBeforeInitDoesNothing) {
  // SetUp has already called ModeIndInit, so freeing it all brings back the state before it.
  ModeIndFreeAll();
  ModeIndSet(child, MODEIND_SPELL);
  EXPECT_EQ(ModeIndListOf(child), nullptr);
  BusyBegin();  // still counts and shows the hourglass
  EXPECT_EQ(BusyLevel(), 1);
  BusyEnd();
}

}  // namespace

namespace {

TEST_F(ModeInd, MenuHelpLineStopsAtTheIndicators) {
  CaptionShowHelp(61);  // "Create a new presentation"
  const RECT area = ModeIndCaptionArea(frame);
  const RECT ready = Item(frame, MODEIND_READY)->box;
  EXPECT_EQ(plat::test::ScreenPixel(area.left + 1, area.top + 1) & 0xFFFFFF, 0xFFFFFFu);
  // Two pixels left of "Ready" is still the white of the help line, so the line fills the whole
  // stretch up to the indicator.
  EXPECT_EQ(plat::test::ScreenPixel(ready.left - 2, area.top + 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(plat::test::PixelNear(Inside(ready), kGreen, 8));  // the indicator stays
  bool dark = false;  // some black text in the line
  // Both loops test the flag, so the scan of the first 120 columns ends at the first pure black
  // pixel.
  for (int x = area.left; x < area.left + 120 && !dark; ++x)
    for (int y = area.top; y < area.bottom && !dark; ++y)
      if ((plat::test::ScreenPixel(x, y) & 0xFFFFFF) == 0) dark = true;
  EXPECT_TRUE(dark);
}

}  // namespace
