// Edit Select Like over a page of 200 objects, by colour and by kind, through its
// dialog; Edit Select Cycle stepped with the keys; what each does with nothing to
// offer.
#include "edit/sellike.h"

#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;
using namespace plat::test;

// Each test hands Run a list of lambdas that run in order inside the program: one builds objects
// and gives the command, later ones read or work the dialog, and the last copies results out.
// Dialogs are looked up again in each step, because the step that gave the command does not work
// them. The lambdas write to locals of the test by reference, so the checks follow Run. SelectLike
// supplies two such steps, to be placed after the one that picks the source object and before the
// one that counts.
constexpr uint16_t RED = 4, BLUE = 6;

// 200 objects: rectangles and ellipses in red or blue edges, lines, with two
// second area colours among the red rectangles.
struct Page200 {
  // Make appends, so one call gives 50 pointers in each list; a second call would double the
  // counts the tests expect.
  std::vector<OogsObject*> redRects, blueRects, ellipses, lines;
  void Make() {
    for (int i = 0; i < 200; ++i) {
      // Columns lie 450 apart and rows 600 apart while an object is 300 wide and at most 300 high,
      // so none overlap. The last, i = 199, starts at x = 8750, y = 1600.
      const int x = 200 + (i % 20) * 450, y = 7000 - (i / 20) * 600;
      switch (i % 4) {
        case 0: {
          OogsObject* r = Rect(x, y, x + 300, y - 300, RED, 9);
          // Splits the red rectangles evenly: i = 0, 8, 16 and so on get 2, i = 4, 12, 20 and so
          // on get 3, 25 of each.
          OogsSetAttr(r, ATTR_FILLBG, i % 8 == 0 ? 2 : 3);
          redRects.push_back(r);
          break;
        }
        case 1: blueRects.push_back(Rect(x, y, x + 300, y - 300, BLUE, 9)); break;
        // Made with the same RED and 9 as the red rectangles, so a search by colour and width
        // alone would take them in too.
        case 2: ellipses.push_back(Ellipse(x, y, x + 300, y - 300, RED, 9)); break;
        default: lines.push_back(Line({static_cast<int16_t>(x), static_cast<int16_t>(y)},
                                      {static_cast<int16_t>(x + 300), static_cast<int16_t>(y - 200)}));
      }
    }
  }
};

int CountSelected(const std::vector<OogsObject*>& v) {
  int n = 0;
  // The && binds before the ?:, so an object counts only when it is both selected and has its
  // marks; a selection without marks lowers the count.
  for (OogsObject* o : v) n += OogsIsSelected(o) && OogsHasMarks(o, 1) ? 1 : 0;
  return n;
}

// Runs dialog 518 with these check boxes ticked (by control id) and OK.
std::vector<Step> SelectLike(std::vector<int> ticked) {
  // The list of ids is captured by value in the second step, since the parameter is gone by the
  // time Run calls it.
  return {[] { Command(CMD_SELECT_LIKE); },
          [ticked] {
            HWND d = TopWindow("Edit Select Like");
            ASSERT_NE(d, 0u);
            // Clears every criterion first, so the search does not depend on the ticks the dialog
            // opened with.
            for (int id : kSelLikeBoxes) CheckDlgButton(d, id, 0);
            // A box can be ticked this way even when it is disabled, which lets a test ask for a
            // criterion that does not apply to the source.
            for (int id : ticked) CheckDlgButton(d, id, 1);
            // Posted, so OK is handled after this step has returned and not in the middle of it.
            PostMessage(d, WM_COMMAND, IDOK, 0);
          }};
}

TEST_F(EditFixture, SelectLikeByColourThenByKind) {
  Page200 p;
  int red = 0, blue = 0, ellipses = 0, lines = 0;
  int byKindRects = 0, byKindEllipses = 0;
  // Both start at the opposite of what is expected, so a step that never ran fails the test.
  int16_t areaBoxEnabled = 0, textBoxEnabled = 1;
  std::vector<Step> steps = {[&] {
                               p.Make();
                               // redRects[3] is object 12, with second area colour 3; the 25 red
                               // rectangles with colour 2 must be found as well.
                               SelectOnly({p.redRects[3]});
                               Command(CMD_SELECT_LIKE);
                             },
                             [&] {
                               // The starting ticks: type, edge style, width and colour, 1st area colour, pattern.
                               HWND d = TopWindow("Edit Select Like");
                               areaBoxEnabled = IsWindowEnabled(GetDlgItem(d, 14)) ? 1 : 0;
                               textBoxEnabled = IsWindowEnabled(GetDlgItem(d, 21)) ? 1 : 0;
                               // OK with the ticks untouched, so this first search uses the
                               // dialog's own starting criteria.
                               PostMessage(d, WM_COMMAND, IDOK, 0);
                             },
                             [&] {
                               red = CountSelected(p.redRects);
                               blue = CountSelected(p.blueRects);
                               ellipses = CountSelected(p.ellipses);
                               lines = CountSelected(p.lines);
                               // Drops the first result and leaves one blue rectangle as the
                               // source of the search by type.
                               SelectOnly({p.blueRects[0]});
                             }};
  for (Step& s : SelectLike({11})) steps.push_back(s);
  steps.push_back([&] {
    byKindRects = CountSelected(p.redRects) + CountSelected(p.blueRects);
    byKindEllipses = CountSelected(p.ellipses);
  });
  EXPECT_EQ(Run(steps), 0);
  EXPECT_EQ(areaBoxEnabled, 1);
  EXPECT_EQ(textBoxEnabled, 0);
  EXPECT_EQ(red, 50) << "every red rectangle, whatever its second area colour";
  EXPECT_EQ(blue, 0);
  EXPECT_EQ(ellipses, 0);
  EXPECT_EQ(lines, 0);
  // 50 red and 50 blue: with only the type ticked, the colour of the edge no longer matters.
  EXPECT_EQ(byKindRects, 100);
  EXPECT_EQ(byKindEllipses, 0);
}

// Without the object type, only the width: a line selects every object of its
// edge width, lines and rectangles alike, but no group; with no criterion that
// can apply nothing is added.
TEST_F(EditFixture, SelectLikeByWidthAloneAndWithNothingToCompare) {
  int rects = 0, lines = 0, groups = 0, afterNothing = 0;
  std::vector<OogsObject*> rs, ls;
  OogsObject* group = nullptr;
  std::vector<Step> steps = {[&] {
    for (int i = 0; i < 4; ++i) rs.push_back(Rect(500 + 1000 * i, 6000, 1200 + 1000 * i, 5000));
    for (int i = 0; i < 4; ++i) ls.push_back(Line({static_cast<int16_t>(500 + 1000 * i), 3000},
                                                  {static_cast<int16_t>(1200 + 1000 * i), 2000}));
    OogsObject* a = Rect(500, 1500, 900, 1000);
    OogsObject* b = Rect(1500, 1500, 1900, 1000);
    SelectOnly({a, b});
    Command(501);
    // Taken from the selection the command leaves behind, so it must be read before the next
    // SelectOnly.
    group = OogsFirstSelected(Ctx());
    // Deselects the group, so it could only be counted later if the search had added it.
    SelectOnly({ls[0]});
  }};
  for (Step& s : SelectLike({13})) steps.push_back(s);
  steps.push_back([&] {
    rects = CountSelected(rs);
    lines = CountSelected(ls);
    groups = CountSelected({group});
    // Back to one selected object, so anything the second search adds shows as a count above 1.
    SelectOnly({ls[1]});
  });
  for (Step& s : SelectLike({18, 21})) steps.push_back(s);  // text only, but a line has no text
  // Counts over the whole page and not just the lists above, so an addition of any kind would
  // show.
  steps.push_back([&] { afterNothing = OogsCountSelected(Ctx()); });
  EXPECT_EQ(Run(steps), 0);
  EXPECT_EQ(rects, 4);
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(groups, 0);
  EXPECT_EQ(afterNothing, 1);
}

OogsObject* Text(int x, const char* face) {
  const RECT frame{x, 4000, x + 1500, 3000};
  const RectStyle s = Style();
  OogsObject* t = TextObjCreateStyled(Ctx(), &frame, &s);
  OogsSetAttr(t, 64, 1);
  // The face goes in as a pointer cast to an integer; the callers pass string literals, which stay
  // valid for the whole run.
  OogsSetAttr(t, 77, reinterpret_cast<OogsLong>(face));
  return t;
}

// Faces compare with the case of their letters; a text source never takes a
// rectangle while a text attribute is ticked.
TEST_F(EditFixture, SelectLikeFacesKeepTheirCase) {
  // The two that must stay unselected start at 1 and the one that must be found at 0, so unset
  // results fail.
  OogsObject *same = nullptr, *capitals = nullptr, *rect = nullptr;
  int sameSelected = 0, capitalsSelected = 1, rectSelected = 1;
  std::vector<Step> steps = {[&] {
    OogsObject* source = Text(500, "Arial");
    same = Text(2500, "Arial");
    capitals = Text(4500, "ARIAL");
    rect = Rect(6500, 4000, 8000, 3000);
    SelectOnly({source});
  }};
  for (Step& s : SelectLike({18, 21})) steps.push_back(s);
  steps.push_back([&] {
    sameSelected = OogsIsSelected(same);
    capitalsSelected = OogsIsSelected(capitals);
    rectSelected = OogsIsSelected(rect);
  });
  EXPECT_EQ(Run(steps), 0);
  EXPECT_EQ(sameSelected, 1);
  EXPECT_EQ(capitalsSelected, 0);
  EXPECT_EQ(rectSelected, 0);
}

// Alt is released again after the key; held down, it would turn a later plain key such as Escape
// into an Alt combination.
void Alt(int key) {
  KeyDown(VK_MENU);
  KeyPress(key);
  KeyUp(VK_MENU);
}

// Each step reads what the key pressed at the end of the step before it brought up, so the texts
// describe objects one, two and three in turn.
TEST_F(EditFixture, SelectCycleStepsWithTheKeys) {
  std::vector<OogsObject*> objects;
  std::vector<std::string> described;
  std::string caption;
  bool firstSelected = false, secondSelected = true, marksGone = false;
  int rc = Run({[&] {
                  objects = {Rect(1000, 6000, 2000, 5000), Ellipse(3000, 6000, 4000, 5000),
                             Line({5000, 6000}, {6000, 5000})};
                  // Starts with nothing selected, so the final selection can only come from the
                  // dialog.
                  SelectOnly({});
                  Command(CMD_SELECT_CYCLE);
                },
                [&] {
                  HWND d = TopWindow("Edit Select Cycle");
                  ASSERT_NE(d, 0u);
                  char text[80] = "";
                  GetDlgItemText(d, IDC_CYCLE_TEXT, text, sizeof text);
                  described.push_back(text);
                  Alt('S');  // select the rectangle
                },
                [&] {
                  HWND d = TopWindow("Edit Select Cycle");
                  char text[80] = "";
                  // Read after Alt+S, when the current object is selected and the button offers
                  // the reverse.
                  GetDlgItemText(d, IDC_CYCLE_SELECT, text, sizeof text);
                  caption = text;
                  Alt('N');
                },
                [&] {
                  HWND d = TopWindow("Edit Select Cycle");
                  char text[80] = "";
                  GetDlgItemText(d, IDC_CYCLE_TEXT, text, sizeof text);
                  described.push_back(text);
                  Alt('N');
                },
                [&] {
                  HWND d = TopWindow("Edit Select Cycle");
                  char text[80] = "";
                  GetDlgItemText(d, IDC_CYCLE_TEXT, text, sizeof text);
                  described.push_back(text);
                  // Two steps back from the line pass the ellipse and end on the rectangle;
                  // passing an object must not select it.
                  Alt('P');
                  Alt('P');
                  KeyPress(VK_ESCAPE);
                },
                [&] {
                  firstSelected = OogsIsSelected(objects[0]) != 0;
                  secondSelected = OogsIsSelected(objects[1]) != 0;
                  // Set to true only here and then narrowed by each object; its initial false
                  // makes a step that never ran fail.
                  marksGone = true;
                  for (OogsObject* o : objects) marksGone = marksGone && !(o->flags & OF_OUTLINE);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(described, (std::vector<std::string>{"Rectangle", "Circle/Ellipse", "Line/Curve"}));
  EXPECT_EQ(caption, "&Deselect");
  EXPECT_TRUE(firstSelected) << "a selection made in the dialog stays after Escape";
  EXPECT_FALSE(secondSelected);
  EXPECT_TRUE(marksGone);
}

TEST_F(EditFixture, SelectCycleWithNothingOnScreenSaysSo) {
  std::vector<MessageBoxRecord> boxes;
  int rc = Run({[&] {
    // The only object lies wholly at negative coordinates, so the page is not empty but nothing is
    // in view.
    Rect(-9000, -9000, -8500, -8500);
    // The answer must be arranged before the command, which shows its message box at once.
    AnswerMessageBox("Can't cycle", IDOK);
    Command(CMD_SELECT_CYCLE);
    boxes = MessageBoxLog();
  }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't cycle, no objects on screen");
  EXPECT_EQ(boxes[0].caption, "Edit Select Cycle");
  EXPECT_EQ(TopWindow("Edit Select Cycle"), 0u);
}

}  // namespace
