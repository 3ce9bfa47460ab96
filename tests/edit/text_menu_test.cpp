// The Text menu and the text ruler as a user meets them: sizes, faces and looks
// set on the selected text objects for all three levels and undone; the checks of
// the popups; the ruler over the edited text with its buttons and markers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/menugray.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/attrtab.h"
#include "edit/ruler.h"
#include "edit/txtmenu.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Looks the presentation up through the active window at each call, so it is of use only inside a
// step, once Run's first step has made sure of one.
PresInst* Pres() { return PresFromWindow(Frame().activePres); }
// SendMessage returns after the window has handled the command, so a step may read the result on
// its next line.
void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }

// A point is 1/72 inch, so size = tenths / 720 * scale and back. At 1000 units an inch 80 tenths
// become 111, and 111 gives 79.92, which must be rounded to 80; cutting it off would give 79.
TEST(TextSizes, TenthsAndInternalUnits) {
  const double scale = 1000.0;  // page units per inch
  for (int tenths : {80, 100, 120, 140, 180, 240, 360, 480, 720})
    EXPECT_EQ(TxtSizeToTenths(scale, TxtTenthsToSize(scale, tenths)), tenths);
  EXPECT_EQ(TxtTenthsToSize(scale, 120), 167u);  // 12 points are a sixth of an inch
  EXPECT_EQ(TxtSizeToTenths(scale, 153), 110);   // 11 points
  int tenths = 0;
  ASSERT_EQ(TxtParseTenths("10.5", &tenths), 1);
  EXPECT_EQ(tenths, 105);
  EXPECT_EQ(TxtParseTenths("abc", &tenths), 0);
  // A negative size is refused just like text that is no number.
  EXPECT_EQ(TxtParseTenths("-3", &tenths), 0);
  // The way back divides by the scale, so a scale of 0 needs an answer of its own, which is 0.
  EXPECT_EQ(TxtSizeToTenths(0, 100), 0);
}

class TextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override { PresResetForTest(); }
  // Puts a step in front that creates a presentation if none is active, hands the steps to the
  // idle script and runs the program's real WinMain, whose result is returned. WinMain comes back
  // before the test goes on, so the steps may capture the test's locals by reference.
  int Run(std::vector<Step> steps) {
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    SetIdleScript(std::move(steps));
    // WinMain takes a writable command line; the empty string supplies one.
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

// A text object on the current page with text at all three levels, selected.
OogsObject* MakeText(int16_t left, int16_t width = 2500) {
  // The default width keeps two objects apart: one at 500 ends at 3000, the next starts at 4000.
  // Selecting the new object leaves earlier ones selected, which the tests with two objects rely
  // on.
  PresInst* p = Pres();
  RECT r{left, 6000, static_cast<int16_t>(left + width), 3000};
  OogsObject* o = TextObjCreateStyled(p->currentContext, &r, nullptr);
  TextObjAppendLevelText(o, "one", 3, 1);
  TextObjAppendBreak(o, 1);
  TextObjAppendLevelText(o, "two", 3, 2);
  TextObjAppendBreak(o, 1);
  TextObjAppendLevelText(o, "three", 5, 3);
  OogsSelect(o);
  return o;
}

// Reads one attribute as it stands at one level, 1 to 3. v starts at 0, which the caller gets if
// the call stores nothing.
uint32_t Level(OogsObject* o, int level, uint16_t code) {
  OogsLong v = 0;
  TextObjGetLevelAttr(o, level, code, &v);
  return static_cast<uint32_t>(v);
}

// The face of a level: the text class hands out a pointer to the name it keeps.
std::string Face(OogsObject* o, int level) {
  OogsLong v = 0;
  TextObjGetLevelAttr(o, level, TXA_FONTNAME2, &v);
  const char* name = reinterpret_cast<const char*>(v);
  // The name is copied into a string because the tests keep it past later commands and an undo. A
  // null pointer becomes an empty string.
  return name ? name : "";
}

// Reads the check mark from the frame's menu. The marks are brought up to date by TxtMenuInit, so
// call that first, and ask only for ids the menu holds: GetMenuState answers -1 for others, which
// has the checked bit set.
bool Checked(UINT id) {
  return (GetMenuState(GetMenu(App().frame), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST_F(TextMenu, SizesAndLooksGoToEveryLevelOfTheSelectionWithUndo) {
  OogsObject* a = nullptr;
  OogsObject* b = nullptr;
  std::vector<uint32_t> sizes, undone;
  // 99 is neither of the emphasis values expected below, so a step that did not run is noticed.
  uint32_t look = 99, italicOnBold = 99, eighteen = 0;
  bool checked18 = false, checkedOther = false, checkedBold = false;
  int agree = -1;
  int rc = Run({[&] {
                  a = MakeText(500);
                  b = MakeText(4000);
                  Command(426);  // 18 points
                },
                [&] {
                  eighteen = TxtTenthsToSize(Pres()->pageScale, 180);
                  // Two objects with three levels each give six sizes, those of a first.
                  for (OogsObject* o : {a, b})
                    for (int level = 1; level <= 3; ++level) sizes.push_back(Level(o, level, TXA_SIZE));
                  TxtMenuInit(Pres(), TXT_FACE_POPUP);
                  checked18 = Checked(426);
                  uint32_t v = 0;
                  // Returns 1 when the whole selection has the same value; the test of differing
                  // faces expects 0.
                  agree = TxtSelAttr(Pres(), TXA_SIZE, &v);
                  Command(141);  // Undo
                },
                [&] {
                  for (OogsObject* o : {a, b}) undone.push_back(Level(o, 2, TXA_SIZE));
                  // 11 points is none of the listed sizes.
                  TxtSelSetAttr(Pres(), TXA_SIZE, TxtTenthsToSize(Pres()->pageScale, 110));
                  TxtMenuInit(Pres(), TXT_FACE_POPUP);
                  checkedOther = Checked(TXT_SIZE_OTHER);
                  Command(444);  // Bold
                },
                [&] {
                  look = Level(a, 3, TXA_EMPHASIS);
                  TxtMenuInit(Pres(), TXT_FACE_POPUP);
                  checkedBold = Checked(444);
                  // Bold reads as 32 and italic as 1. If the looks were combined the result would
                  // be 33, so the 1 expected at the end shows that italic took the place of bold.
                  Command(443);  // Italic replaces the bold
                },
                [&] { italicOnBold = Level(b, 1, TXA_EMPHASIS); }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(sizes.size(), 6u);
  for (uint32_t s : sizes) EXPECT_EQ(s, eighteen);
  EXPECT_TRUE(checked18);
  EXPECT_EQ(agree, 1);
  ASSERT_EQ(undone.size(), 2u);
  // Level 2 of a is compared with level 1 from before the undo. That serves because all six sizes
  // were found equal above.
  EXPECT_NE(undone[0], sizes[0]);
  EXPECT_TRUE(checkedOther);
  EXPECT_EQ(look, 32u);
  EXPECT_TRUE(checkedBold);
  EXPECT_EQ(italicOnBold, 1u);
}

TEST_F(TextMenu, FacesThatDifferOnALevelCheckNoFace) {
  int agree = -1, items = 0;
  bool anyChecked = true, breakAt17 = false;
  int rc = Run({[&] {
    OogsObject* a = MakeText(500);
    MakeText(4000);
    TextObjSetAttr(a, TXA_SCOPE, 2, 1);
    // Level 2 of one object gets a style of its own with another face, while its other levels and
    // the second object stay as they were. One differing level is enough for the selection to have
    // no common face.
    TeStyle* level2 = TextObjEnsureLevelStyle(a, 2);
    TeAttrSet set{};
    set.entries[TE_FONTNAME] = {"Courier", TE_STATE_SET};
    TeStyleSetAttributes(level2, &set);
    uint32_t v = 0;
    agree = TxtSelAttr(Pres(), TXA_FONTNAME2, &v);
    TxtMenuInit(Pres(), TXT_FACE_POPUP);
    items = TxtFaceItemCount();
    // Starts as true and is cleared only here, so the test fails if the step stops before the
    // loop.
    anyChecked = false;
    for (int i = 0; i < items; ++i) anyChecked |= Checked(static_cast<UINT>(TXT_FACE_FIRST + i));
    // Ids count from TXT_FACE_FIRST, so + 16 is the 17th face, which has to start a new menu
    // column. With fewer faces there is no such item and the check is passed over.
    if (items >= 17)
      breakAt17 = (GetMenuState(GetMenu(App().frame), TXT_FACE_FIRST + 16, MF_BYCOMMAND) & MF_MENUBREAK) != 0;
    else
      breakAt17 = true;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(agree, 0);
  EXPECT_GT(items, 0);
  // The menu ids set aside for faces are the limit: a longer list would run into ids beyond
  // TXT_FACE_LAST.
  EXPECT_LE(items, TXT_FACE_LAST - TXT_FACE_FIRST + 1);
  EXPECT_FALSE(anyChecked);
  EXPECT_TRUE(breakAt17);
}

// A face chosen from the Face popup reaches every level of the selected text
// objects, is checked when the popup opens again, and is undone in one step.
TEST_F(TextMenu, AFaceGoesToEveryLevelOfTheSelection) {
  std::vector<std::string> faces, undone;
  bool checked = false, found = false;
  int rc = Run({[&] {
                  OogsObject* a = MakeText(500);
                  TxtMenuInit(Pres(), TXT_FACE_POPUP);
                  // The place of a face in the menu depends on the fonts present, so it is looked
                  // up by name. The loop ends once Courier has been found and tried.
                  for (int i = 0; i < TxtFaceItemCount() && !found; ++i) {
                    char name[40] = {};
                    GetMenuString(GetMenu(App().frame), TXT_FACE_FIRST + i, name, sizeof name, MF_BYCOMMAND);
                    if (std::string(name) != "Courier") continue;
                    found = true;
                    Command(static_cast<UINT>(TXT_FACE_FIRST + i));
                    for (int level = 1; level <= 3; ++level) faces.push_back(Face(a, level));
                    TxtMenuInit(Pres(), TXT_FACE_POPUP);
                    checked = Checked(static_cast<UINT>(TXT_FACE_FIRST + i));
                    Command(141);  // Undo
                    // One undo has to take the face back. Level 2 stands for the object here.
                    undone.push_back(Face(a, 2));
                  }
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(faces, (std::vector<std::string>{"Courier", "Courier", "Courier"}));
  EXPECT_TRUE(checked);
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_NE(undone[0], "Courier");
}

TEST_F(TextMenu, RulerFollowsTheEditedText) {
  bool rulerShown = false, noRulerWhenOff = true;
  int undoBefore = -1, undoAfter = -1, recorded = -1;
  RECT rulerRect{};
  int minWidth = 0;
  bool justifyHidden = false;
  int32_t dragged = -1, stopped = -1;
  uint32_t aligned = 99;
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  OogsObject* o = MakeText(500, 300);  // narrower than the buttons
                  // With this mark cleared, an edit that changes nothing must leave no undo entry:
                  // CMD_TEXT_EDIT is on top while the edit is open, and the count is back at its
                  // old value after it ends.
                  TextObjDataOf(o)->modified = 0;
                  undoBefore = UndoCount(p);
                  // Set before the edit begins, because TRBeginTextEdit is what creates the ruler
                  // or leaves it out.
                  p->unitsGrid->showRuler = 0;
                  TRBeginTextEdit(p, p->hwndDraw, o);
                  recorded = UndoPeekCommand(p);
                  noRulerWhenOff = p->hwndRuler == 0;
                  TREndTextEdit(p);
                  undoAfter = UndoCount(p);
                  p->unitsGrid->showRuler = 1;
                  TeBlockSelectUnit(TextObjBlock(o), 7, 1, 0);  // the whole text takes the settings
                  OogsSetAttr(o, TXA_PARAINDENT, 100);  // the paragraph indent marker apart from the first-line one
                  TRBeginTextEdit(p, p->hwndDraw, o);
                  rulerShown = p->hwndRuler != 0 && IsWindowVisible(p->hwndRuler);
                  GetWindowRect(p->hwndRuler, &rulerRect);
                  // 72 + 63 = 135 pixels. The ruler must be at least this wide although the text
                  // object is narrower.
                  minWidth = 4 * 18 + 18 * 7 / 2;
                  // The third alignment button sets the alignment 2.
                  SendMessage(p->hwndRuler, WM_COMMAND, TR_ALIGN_FIRST + 2, 0);
                  OogsLong v = 0;
                  OogsGetAttr(o, TXA_QUAD, &v);
                  aligned = static_cast<uint32_t>(v);
                  // The fourth alignment button must be visible too, even over this narrow text,
                  // so the check expects false.
                  justifyHidden = !IsWindowVisible(GetDlgItem(p->hwndRuler, TR_ALIGN_FIRST + 3));
                },
                [&] {
                  // Drag the paragraph indent marker to the right: it stops at the right edge marker.
                  PresInst* p = Pres();
                  auto* r = static_cast<TRRuler*>(p->ruler);
                  // A copy of the marker's place before the drag. The press lands 2 pixels inside
                  // it, so that it takes hold of marker 1.
                  const RECT m = r->markers[1].rect;
                  const POINT from{static_cast<int16_t>(m.left + 2), static_cast<int16_t>(m.top + 2)};
                  SendMessage(p->hwndRuler, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
                  SendMessage(p->hwndRuler, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + 5, from.y));
                  SendMessage(p->hwndRuler, WM_LBUTTONUP, 0, MAKELPARAM(from.x + 5, from.y));
                  // The marker started from the indent of 100 set above, so 5 pixels to the right
                  // must give more than that.
                  dragged = r->markers[1].value;
                  // The marker has moved by now, so its place is read afresh; the old copy in m
                  // would miss the new position.
                  SendMessage(p->hwndRuler, WM_LBUTTONDOWN, MK_LBUTTON,
                              MAKELPARAM(r->markers[1].rect.left + 2, from.y));
                  SendMessage(p->hwndRuler, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2000, from.y));
                  SendMessage(p->hwndRuler, WM_LBUTTONUP, 0, MAKELPARAM(2000, from.y));
                  // The pointer went to 2000, far past the ruler's markers, yet marker 1 may not
                  // end up to the right of marker 2.
                  stopped = r->markers[1].rect.left <= r->markers[2].rect.left ? 1 : 0;
                  TREndTextEdit(p);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(noRulerWhenOff);
  EXPECT_EQ(recorded, CMD_TEXT_EDIT);
  EXPECT_EQ(undoAfter, undoBefore);
  EXPECT_TRUE(rulerShown);
  EXPECT_GE(rulerRect.right - rulerRect.left, minWidth);
  EXPECT_EQ(aligned, 2u);
  EXPECT_FALSE(justifyHidden);
  EXPECT_GT(dragged, 100);
  EXPECT_EQ(stopped, 1);
}

}  // namespace
