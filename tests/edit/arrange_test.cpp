// The arrange commands as a user runs them from the Arrange and Edit menus, each
// undone; align, convert and connect; any run of arrange commands undone as often
// gives back the page's saved objects; and commands given nothing to act on.
#include <random>

#include "app/tavapp.h"
#include "app/menugray.h"
#include "edit/arrange.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "tests/chart/gallery_answer.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;
using namespace plat::test;

// The rotation calls take radians, so kPi / 4 is the 45-degree turn and 2 * kPi the whole turn.
constexpr double kPi = 3.14159265358979323846;

// Results are gathered in locals captured by reference while Run drives the steps, and checked
// after it returns. states[0] to states[3] hold the page before the group, after it, after the
// turn and after the flip. The ungrouped page is not saved, because nothing is undone back to it.
TEST_F(EditFixture, GroupRotateFlipUngroupEachUndone) {
  std::vector<Records> states;
  size_t afterGroup = 0, members = 0, afterUngroup = 0;
  int16_t toolAfterRotate = -1;
  RECT beforeFlip{}, afterFlip{};
  std::vector<Records> undone;
  int rc = Run({[&] {
    OogsObject* a = Rect(1000, 6000, 2000, 5000, 1, 9);
    OogsObject* b = Ellipse(3000, 6000, 4000, 5000, 2, 10);
    OogsObject* c = Rect(5000, 7000, 6000, 4000, 3, 11);
    SelectOnly({a, b, c});
    states.push_back(Saved());
    Command(501);
    afterGroup = Drawn().size();
    members = 0;
    // Only the group is left on the page, so Drawn()[0] is that group; its members are walked from
    // the last one backwards until the chain ends in null, which should count the three shapes.
    for (OogsObject* m = GroupLastChild(Drawn()[0]); m; m = GroupPrevChild(m)) ++members;
    states.push_back(Saved());
    Command(504);  // the rotate tool: the user turns the group by 45 degrees
    toolAfterRotate = Pres()->currentTool;
    OogsObject* g = Drawn()[0];
    // The turn is about the middle of the group's box. The shapes span 1000 to 6000 across and
    // 4000 to 7000 up, so the centre is about (3500, 5500). The sums are halved before the cast to
    // 16 bits, which POINT's braces need.
    RECT box = Box(g);
    OogsRotateByAngle(g, POINT{static_cast<int16_t>((box.left + box.right) / 2),
                               static_cast<int16_t>((box.top + box.bottom) / 2)},
                      kPi / 4);
    states.push_back(Saved());
    // The group is looked up again through Drawn() for both boxes. A flip about the group's own
    // middle swaps its sides but leaves the left and right edges where they were, so the two boxes
    // can be compared.
    beforeFlip = Box(Drawn()[0]);
    Command(541);
    afterFlip = Box(Drawn()[0]);
    states.push_back(Saved());
    Command(502);
    afterUngroup = Drawn().size();
    // Four undos cover group, turn, flip and ungroup. The turn is made by a direct call after
    // command 504, so the step recorded for 504 has to cover it; otherwise the count would be off
    // by one.
    for (int i = 0; i < 4; ++i) {
      Undo();
      undone.push_back(Saved());
    }
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(afterGroup, 1u);
  EXPECT_EQ(members, 3u);
  EXPECT_EQ(toolAfterRotate, 16);
  EXPECT_NE(states[2], states[1]) << "the rotation changed the group";
  EXPECT_NE(states[3], states[2]) << "the flip changed the group";
  // The edges may move by up to 2 units because mirrored coordinates are rounded to whole numbers.
  EXPECT_NEAR(beforeFlip.left, afterFlip.left, 2);
  EXPECT_NEAR(beforeFlip.right, afterFlip.right, 2);
  EXPECT_EQ(afterUngroup, 3u);
  ASSERT_EQ(undone.size(), 4u);
  // Undo runs backwards through the saved states: the first undo takes back the ungroup and must
  // match states[3], the fourth takes back the group and must match states[0].
  for (int i = 0; i < 4; ++i) EXPECT_EQ(undone[i], states[3 - i]) << "undo " << i + 1;
}

// Ungroup of a chart, after its question is answered Yes: the chart (its
// background, axes, legend and a group of three rows of four bars) gives way to plain drawing
// objects in its place in the drawing order (each bar a rectangle, each label a text; no series
// object and no empty group stays behind), all selected; undo brings the chart
// back whole.
TEST_F(EditFixture, UngroupBreaksAChartIntoPlainObjectsAndUndoBringsItBack) {
  Records start, undone;
  size_t frontBefore = 0, frontAfter = 0, pieces = 0, selected = 0, series = 0, groups = 0, shapes = 0, texts = 0;
  bool offered = false, chartGone = false, chartBack = false;
  int rc = Run({[&] {
                  Command(5001);  // Graph New, which opens the chart's data sheet
                  if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, 8, 0);  // its Done button
                },
                [] { gallery_test::PressGallery(IDOK); },  // in the New Gallery's own loop
                [&] {
                  // One plain rectangle goes behind the chart and one in front, so the test can
                  // tell whether the pieces take the chart's own place in the drawing order. With
                  // the chart that makes the three objects expected in frontBefore.
                  OogsObject* behind = Rect(100, 900, 300, 700, 1, 9);
                  OogsReorder(behind, OogsLastObject(Ctx()), 1);  // just in front of the background
                  OogsObject* front = Rect(500, 900, 700, 700, 2, 10);
                  OogsObject* chart = nullptr;
                  for (OogsObject* o : Drawn())
                    if (ObjPropHas(o, PROP_CHART)) chart = o;
                  // A failed ASSERT leaves only this step's lambda; the checks after Run are still
                  // made.
                  ASSERT_NE(chart, nullptr);
                  SelectOnly({chart});
                  HMENU bar = GetMenu(App().frame), parent = 0;
                  int at = -1;
                  // The gray state is worked out when a popup is about to open, so the popup
                  // holding item 500 is found and initialised by hand before the state of 502 is
                  // read. GetMenuState gives all bits set for an absent item, which would count as
                  // not offered.
                  ASSERT_TRUE(MenuGrayFindPopup(bar, 500, &parent, &at));
                  MenuGrayInitPopup(Pres(), GetSubMenu(parent, at));
                  offered = (GetMenuState(bar, 502, MF_BYCOMMAND) & MF_GRAYED) == 0;
                  start = Saved();
                  frontBefore = Drawn().size();
                  // The answer has to be in place before the command, since the message box holds
                  // up Command(502) until it is answered.
                  plat::test::AnswerMessageBox("Arrange Ungroup", IDYES);
                  Command(502);
                  std::vector<OogsObject*> now = Drawn();
                  frontAfter = now.size();
                  // Assumed true until a piece that still carries the chart property turns up. The
                  // separate lower bound on pieces keeps an empty page from passing.
                  chartGone = true;
                  for (OogsObject* o : now) {
                    if (o == behind || o == front) continue;
                    ++pieces;
                    if (ObjPropHas(o, PROP_CHART)) chartGone = false;
                    if (OogsIsSelected(o)) ++selected;
                    const uint8_t type = OogsGetType(o);
                    if (type == OOGS_BARSERIES || type == OOGS_TICKSERIES || type == OOGS_LABELSERIES) ++series;
                    if (type == OOGS_GROUP) ++groups;
                    if (type == OOGS_RECT || type == OOGS_POLY) ++shapes;
                    if (type == OOGS_TEXT) ++texts;
                  }
                  EXPECT_EQ(now.front(), behind) << "the pieces stand where the chart stood";
                  EXPECT_EQ(now.back(), front);
                  // Both neighbours are compared by pointer before this undo, while the list in
                  // now still describes the broken-up page.
                  Undo();
                  undone = Saved();
                  // chartBack stays false if no chart is found at all, so this one flag covers
                  // both the chart's return and its selection.
                  for (OogsObject* o : Drawn())
                    if (ObjPropHas(o, PROP_CHART)) chartBack = OogsIsSelected(o);
                  // The close is posted, not sent, so it is handled only after this step has
                  // returned.
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(offered) << "the Arrange menu offers Ungroup for a chart";
  EXPECT_EQ(frontBefore, 3u);
  EXPECT_TRUE(chartGone);
  // Three rows of four bars give twelve pieces, and the background and its shadow bring the least
  // count to 14; the remaining parts can only add to it.
  EXPECT_GE(pieces, 14u) << "the background, its shadow, twelve bars, and the axes, grid, frame and legend";
  EXPECT_GT(texts, 0u) << "the axis labels and the legend become texts";
  EXPECT_EQ(frontAfter, pieces + 2);
  EXPECT_EQ(selected, pieces);
  EXPECT_EQ(series, 0u) << "no series object is left for the engine alone to draw";
  EXPECT_EQ(groups, 0u) << "groups inside the chart leave no empty group behind";
  // The counted types do not overlap, so this sum equals pieces only when each piece is a
  // rectangle, a polygon or a text. The zero counts above tell which unwanted kind appeared if it
  // fails.
  EXPECT_EQ(shapes + texts, pieces);
  EXPECT_TRUE(chartBack) << "undo gives the chart back, selected";
  EXPECT_EQ(undone, start);
}

// Align five objects on their left edges, on a centre column moved to the page
// centre through dialog 539, and undo each.
TEST_F(EditFixture, AlignLeftCentreAndToThePage) {
  std::vector<OogsObject*> five;
  Records start, leftDone, undoneLeft;
  std::vector<int> lefts, centres;
  int pageCentre = 0;
  HWND dialog = 0;
  int rc = Run({[&] {
                  // The widths grow with i, from 500 (1000 to 1500) to 1300 (3800 to 5100), so
                  // lining up left edges and lining up centres give different pages.
                  for (int i = 0; i < 5; ++i) five.push_back(Rect(1000 + 700 * i, 7000 - 900 * i, 1500 + 900 * i, 6500 - 900 * i));
                  SelectOnly(five);
                  start = Saved();
                  CmdExecute(Pres(), 1326, 0, 1326, 0, 0);  // the left edges, without asking
                  for (OogsObject* o : Drawn()) lefts.push_back(Box(o).left);
                  leftDone = Saved();
                  Undo();
                  undoneLeft = Saved();
                  // The selection is made again from the objects now on the page, so the dialog
                  // command does not rest on what the undo left selected.
                  SelectOnly(Drawn());
                  // The dialog runs its own loop inside this command, and the next step is carried
                  // out in that loop while the command is still waiting.
                  Command(503);
                },
                [&] {
                  dialog = TopWindow("Arrange Align");
                  // CheckDlgButton changes only the mark and sends the dialog no message, so the
                  // click on 19 is sent as well to let the dialog react to it. The marks set
                  // afterwards are what OK finds.
                  SendMessage(dialog, WM_COMMAND, 19, 0);
                  CheckDlgButton(dialog, 19, 1);
                  CheckDlgButton(dialog, 15, 0);
                  CheckDlgButton(dialog, 22, 1);
                  // Posting OK lets this step return before the dialog closes.
                  PostMessage(dialog, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  for (OogsObject* o : Drawn()) centres.push_back((Box(o).left + Box(o).right) / 2);
                  pageCentre = (Pres()->pageRect.left + Pres()->pageRect.right) / 2;
                  Undo();
                  undoneLeft = Saved();
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(lefts.size(), 5u);
  for (int l : lefts) EXPECT_EQ(l, lefts[0]);
  EXPECT_NE(leftDone, start);
  EXPECT_NE(dialog, 0u);
  ASSERT_EQ(centres.size(), 5u);
  // Halving an odd sum drops half a unit, and moving the objects rounds too, hence the tolerance
  // of 2.
  for (int c : centres) EXPECT_NEAR(c, pageCentre, 2);
  EXPECT_EQ(undoneLeft, start);
}

// The nearest ends are (3000, 5000) and (3100, 5050), and the second is the last point of its
// line. That line must therefore be joined in reverse, which makes (6000, 5200) the end of the
// result.
TEST_F(EditFixture, ConnectJoinsTheNearestEnds) {
  size_t lines = 0;
  POINT first{}, last{};
  int vertices = 0;
  Records before, undone;
  int rc = Run({[&] {
    OogsObject* a = Line({1000, 5000}, {3000, 5000});
    OogsObject* b = Line({6000, 5200}, {3100, 5050});
    SelectOnly({a, b});
    before = Saved();
    Command(505);
    lines = Drawn().size();
    // The figures are copied out of the joined line before the undo, which takes that line off the
    // page again.
    PolyData* d = PolyDataOf(Drawn()[0]);
    first = d->start;
    // n counts sections, so the vertices run from 0 to n and the last one has index n.
    last = PolyVertex(d, d->n);
    vertices = d->n + 1;
    Undo();
    undone = Saved();
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(lines, 1u);
  // Both near ends are kept with a new section between them: 1000, 3000, 3100 and 6000 across,
  // four vertices and three sections. Merging the ends would give three vertices.
  EXPECT_EQ(vertices, 4);
  EXPECT_EQ(first.x, 1000);
  EXPECT_EQ(last.x, 6000);
  EXPECT_EQ(undone, before);
}

// Three cases: an ellipse becomes a polygon of curves, a text in the same selection is passed
// over, and closing a line of only two points is refused with an error.
TEST_F(EditFixture, ConvertAnEllipseAndATextAndATwoPointLine) {
  uint8_t ellipseType = 0;
  int sections = 0, beziers = 0;
  bool textKept = false;
  std::vector<DWORD> errors;
  OogsLong closed = -1;
  Records before, undone;
  int rc = Run({[&] {
    OogsObject* e = Ellipse(2000, 6000, 5000, 4000);
    const RECT frame{2000, 3000, 5000, 2000};
    const RectStyle ts = Style();
    OogsObject* t = TextObjCreateStyled(Ctx(), &frame, &ts);
    SelectOnly({e, t});
    before = Saved();
    Command(581);
    OogsObject* converted = Drawn()[0];
    ellipseType = OogsGetType(converted);
    // If the conversion did not give a polygon, sections and beziers stay 0 and the checks below
    // fail without a null pointer being read.
    if (PolyData* d = PolyDataOf(converted)) {
      sections = d->n;
      beziers = d->sections > 0 && (d->sect[0].kind & POLY_BEZIER) ? 1 : 0;
    }
    // Compared by pointer: the text must be the very same object, not an equal copy.
    textKept = Drawn()[1] == t;
    Undo();
    undone = Saved();
    OogsObject* line = Line({1000, 1000}, {2000, 1500});
    SelectOnly({line});
    // Errors from the earlier commands are dropped, so the list taken below holds only what
    // command 582 reports.
    ErrClear();
    Command(582);
    errors = TakeErrors();
    // The line was made last and so is at the back of the list. closed starts at -1, so a 0 shows
    // that the attribute was really read and the line is still open.
    OogsGetAttr(Drawn().back(), ATTR_CLOSED, &closed);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ellipseType, OOGS_POLY);
  EXPECT_EQ(sections, 2);
  EXPECT_EQ(beziers, 1);
  EXPECT_TRUE(textKept);
  EXPECT_EQ(undone, before);
  EXPECT_EQ(errors, std::vector<DWORD>{9376});
  EXPECT_EQ(closed, 0);
}

// Any run of arrange commands on random selections, followed by as many Undos,
// gives the page back object for object.
TEST_F(EditFixture, RandomArrangeRunsUndoneGiveThePageBack) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing run
  // can be repeated exactly.
  std::mt19937 rng(34);
  int failures = 0, runs = 0, total = 0;
  int rc = Run({[&] {
    const uint16_t commands[] = {501, 502, 521, 522, 523, 524, 541, 542, 146, 1300, 581, 582, 505,
                                 1325, 1326, 1327, 1328, 504};
    for (int run = 0; run < 25; ++run) {
      // Each run starts with no drawn objects and no undo steps, so neither shapes nor records of
      // the run before can affect the counts.
      for (OogsObject* o : Drawn()) GPageRemoveObject(Page(), o);
      UndoDiscardAll(Pres());
      for (int i = 0; i < 8; ++i) {
        // x lies in 0 to 7999 and y in 2000 to 7999, so the largest right edge is 8799 and the
        // lowest bottom 1100: positive, and well within 16 bits.
        const int x = static_cast<int>(rng() % 8000), y = static_cast<int>(rng() % 6000) + 2000;
        switch (rng() % 3) {
          case 0: Rect(x, y, x + 800, y - 500, static_cast<uint16_t>(rng() % 5)); break;
          case 1: Ellipse(x, y, x + 600, y - 900); break;
          default: Line({static_cast<int16_t>(x), static_cast<int16_t>(y)},
                        {static_cast<int16_t>(x + 700), static_cast<int16_t>(y - 300)});
        }
      }
      const Records start = Saved();
      int recorded = 0;
      for (int k = 0; k < 9; ++k) {
        std::vector<OogsObject*> pick;
        // Each object has an even chance of being picked, so the selection may also be empty.
        for (OogsObject* o : Drawn())
          if (rng() % 2) pick.push_back(o);
        SelectOnly(pick);
        const uint16_t id = commands[rng() % (sizeof commands / sizeof commands[0])];
        const int before = UndoCount(Pres());
        CmdExecute(Pres(), id, 0, id, 0, 0);
        // Command 504 only readies the turn, so the turn is made here by direct calls. They come
        // before the undo count is read and must be covered by the step that 504 recorded.
        if (id == 504 && OogsCountSelected(Ctx()) > 0) {
          OogsRotateByAngle(OogsSelectionRoot(Ctx()), POINT{5000, 5000}, 0.3);
          for (OogsObject* o = OogsLastSelected(Ctx()); o; o = OogsStepSelected(o, 1))
            OogsRotateByAngle(o, POINT{5000, 5000}, 0.3);
        }
        // Some picks are refused with an error, such as closing a two-point line; that is expected
        // here and not checked.
        ErrClear();
        // A command that found nothing to act on adds no step, so only those that raised the count
        // are undone. Undoing nine times regardless could ask for more steps than there are.
        if (UndoCount(Pres()) > before) ++recorded;
      }
      total += recorded;
      for (int k = 0; k < recorded; ++k) Undo();
      ++runs;
      if (Saved() != start) ++failures;
    }
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runs, 25);
  // At most 25 runs of 9 commands, or 225 steps, can be recorded. The bound keeps the test from
  // passing because hardly any command did something.
  EXPECT_GT(total, 100) << "most commands found something to act on";
  EXPECT_EQ(failures, 0);
}

// Commands given nothing to act on do nothing and record nothing; blocks and the
// background are not grouped or cleared; turns by 0 and 360 degrees and the flip
// of a clipped group undo exactly.
TEST_F(EditFixture, NothingToActOnAndObjectsThatStay) {
  std::vector<uint16_t> changedSomething;
  std::vector<DWORD> groupBlock;
  bool backgroundStays = false;
  Records turned0, turned360, flippedClipped, start;
  int rc = Run({[&] {
    Rect(1000, 3000, 2000, 2000);
    start = Saved();
    SelectOnly({});
    for (uint16_t id : {501, 502, 521, 522, 523, 524, 541, 542, 146, 1300, 581, 582, 505, 1325, 504, 562, 207}) {
      const int count = UndoCount(Pres());
      CmdExecute(Pres(), id, 0, id, 0, 0);
      // The command's number is kept, so a failure names the commands that recorded a step or
      // changed the page.
      if (UndoCount(Pres()) != count || Saved() != start) changedSomething.push_back(id);
    }
    ErrClear();
    // A text block number marks an object that fills a placeholder block.
    OogsObject* filler = Rect(3000, 3000, 4000, 2000);
    ObjPropSet(Page(), filler, PROP_TEXT_BLOCK, 1);
    SelectOnly({filler, Drawn()[0]});
    Command(501);
    groupBlock = TakeErrors();
    // The mark is taken off again, as the clipped group below needs both rectangles to be
    // groupable.
    ObjPropRemove(filler, PROP_TEXT_BLOCK);
    // The background selected by a program is not cleared.
    OogsObject* background = Page()->background;
    SelectOnly({background});
    Command(1300);
    // Two things must hold: the page still points to its background, and that object is still the
    // rearmost one.
    backgroundStays = Page()->background == background && OogsLastObject(Ctx()) == background;
    // Turns by nothing and by a whole turn.
    const Records base = Saved();
    // 2 * kPi is not an exact whole turn in floating point, so coordinates may be rounded on the
    // way. Undo has to bring back the stored objects; turning back by the same angle would not be
    // enough.
    for (double angle : {0.0, 2 * kPi}) {
      SelectOnly(Drawn());
      Command(504);
      for (OogsObject* o = OogsLastSelected(Ctx()); o; o = OogsStepSelected(o, 1))
        OogsRotateByAngle(o, POINT{5000, 5000}, angle);
      Undo();
      (angle == 0.0 ? turned0 : turned360) = Saved();
    }
    // A clipped group flipped.
    SelectOnly(Drawn());
    Command(501);
    // The clip lies inside the group, which spans 1000 to 4000 across and 2000 to 3000 up. It is
    // set before the state is saved, so the comparison after the undo includes it.
    const RECT clip{1500, 2800, 3500, 2200};
    GroupSetClip(Drawn()[0], &clip);
    const Records grouped = Saved();
    Command(542);
    Undo();
    // base serves only as a non-empty value meaning success; an empty result means the undo did
    // not restore the clipped group.
    flippedClipped = Saved() == grouped ? base : Records{};
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(changedSomething, std::vector<uint16_t>{});
  EXPECT_EQ(groupBlock, std::vector<DWORD>{9399});
  EXPECT_TRUE(backgroundStays);
  // The size check keeps two empty results from passing as equal in the next line.
  EXPECT_EQ(turned0.size(), 3u);
  EXPECT_EQ(turned0, turned360);
  EXPECT_FALSE(flippedClipped.empty());
}

// The starting values of off, afterDelete and the like differ from the expected ones, so a step
// that never ran cannot pass unnoticed.
TEST_F(EditFixture, PointsModeChecksItsItemShowsItsIndicatorAndUndoes) {
  int on = 0, off = 1, undone = 0;
  UINT checked = 0;
  std::vector<DWORD> errors;
  size_t afterDelete = 9, afterUndo = 0;
  int rc = Run({[&] {
    Command(507);
    on = Pres()->pointsMode;
    checked = GetMenuState(Pres()->hMenuFrame, 507, MF_BYCOMMAND) & MF_CHECKED;
    OogsObject* line = Line({1000, 1000}, {3000, 2000});
    SelectOnly({line});
    PolySelectPoints(line, 0, 3, 1);  // every point: the line goes
    PolySelectPoints(line, 1, 3, 1);
    Command(207);
    afterDelete = Drawn().size();
    // The first undo brings the line back and the second switches points mode off. Drawing the
    // line and selecting its points lie between them but must leave no steps of their own.
    Undo();
    afterUndo = Drawn().size();
    Undo();  // points mode again off
    off = Pres()->pointsMode;
    SelectOnly(Drawn());
    Command(207);  // off: nothing happens
    errors = TakeErrors();
    // Both steps have been undone, so a count of 0 also shows that the last command recorded
    // nothing.
    undone = UndoCount(Pres());
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(on, 1);
  EXPECT_NE(checked, 0u);
  EXPECT_EQ(afterDelete, 0u);
  EXPECT_EQ(afterUndo, 1u);
  EXPECT_EQ(off, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(undone, 0);
}

// Each copy becomes the selection and so the source of the next one. With a step of 500 the left
// edges go 1000, 1500, 2000, though the step is set only once.
TEST_F(EditFixture, ReplicateRepeatsTheStepAndPriorityKeepsTheBackground) {
  std::vector<int> lefts;
  bool backMost = false;
  size_t replicated = 0, undone = 0;
  int rc = Run({[&] {
    OogsObject* a = Rect(1000, 3000, 2000, 2000);
    OogsObject* b = Rect(4000, 3000, 5000, 2000);
    SelectOnly({a});
    // With no offset the first copy lands exactly on its source, which gives the first left edge
    // of 1000.
    Pres()->unitsGrid->replicateOffset = 0;
    Command(146);  // a copy on the source
    lefts.push_back(Box(OogsFirstSelected(Ctx())).left);
    Pres()->replicate->stepX = 500;
    Pres()->replicate->stepY = -200;
    Command(146);
    lefts.push_back(Box(OogsFirstSelected(Ctx())).left);
    Command(146);
    lefts.push_back(Box(OogsFirstSelected(Ctx())).left);
    // Two rectangles and three copies make five; one undo takes away only the newest copy and
    // leaves four.
    replicated = Drawn().size();
    Undo();
    undone = Drawn().size();
    SelectOnly({b});
    Command(522);  // bottom: still in front of the background
    // Drawn() leaves out the background, so b is first in it while the background is still the
    // last object of the page.
    backMost = OogsLastObject(Ctx()) == Page()->background && Drawn()[0] == b;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(lefts, (std::vector<int>{1000, 1500, 2000}));
  EXPECT_EQ(replicated, 5u);
  EXPECT_EQ(undone, 4u);
  EXPECT_TRUE(backMost);
}

}  // namespace
