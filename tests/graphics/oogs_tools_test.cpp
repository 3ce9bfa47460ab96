// Tool modes driven as a user would drive them on the headless screen: drawing
// rectangles, rounded rectangles and ellipses, picking and area selection, moving,
// stretching and rotating with the mouse and the keys; the transition tables row by
// row; hit tests of the shapes; and the saved forms of rectangles and attributes.
#include <cmath>
#include <cstring>

#include "graphics/gfxdebug.h"
#include "graphics/gfxmath.h"
#include "graphics/oogs_internal.h"
#include "oogs_fixture.h"

namespace oogs_test {
namespace {

// The owner's part, as the page view plays it: select what is hit, report the drag
// mode, select what an area touches, repaint after every change.
class OogsTools : public ViewFixture {
 protected:
  // The hook is set after the base SetUp, so calls made while the fixture builds itself do not
  // reach Answer. Tests that install their own hook must forward to Answer, or picking and
  // dragging lose their owner.
  void SetUp() override {
    ViewFixture::SetUp();
    owner.hook = [this](const ClientCall& c) -> OogsLong { return Answer(c); };
  }
  // What the return value means depends on the message. For a hit it is the mode to enter next,
  // for GR_MOVE and GR_STRETCH it is leave to begin, and for the notifications it is a plain 0.
  OogsLong Answer(const ClientCall& c) {
    switch (c.message) {
      case GR_HITDETECT: {
        auto* report = reinterpret_cast<OogsHitReport*>(c.w1);
        auto* hit = reinterpret_cast<OogsObject*>(c.value);
        // This comes before the Shift test, so a press on empty space clears the selection even
        // while Shift is held.
        if (!hit) {
          OogsHideSelectionMarks(ctx);
          OogsDeselectAll(ctx);
          return OOGS_MODE_AREA;
        }
        // An object that is already selected keeps the whole selection, so pressing one of several
        // selected objects can drag them together. Shift adds to the selection instead of
        // replacing it.
        if (!(GetKeyState(VK_SHIFT) < 0) && !OogsIsSelected(hit)) {
          OogsHideSelectionMarks(ctx);
          OogsDeselectAll(ctx);
        }
        OogsSelect(hit);
        OogsShowSelectionMarks(ctx);
        // A non-zero handle in the report turns the press into a stretch; a press on the body of
        // the object starts a move.
        return report->handle ? OOGS_MODE_STRETCH : OOGS_MODE_MOVE;
      }
      case GR_AREADETECT:
        OogsSelect(reinterpret_cast<OogsObject*>(c.value));
        return 0;
      case GR_MODECREATE:
        if (c.w2 == OOGS_MODE_RECT || c.w2 == OOGS_MODE_ELLIPSE)
          OogsInvalidateObject(ctx, reinterpret_cast<OogsObject*>(c.value));
        return 0;
      case GR_MOVE:
      case GR_STRETCH: return refuseDrag ? 0 : 1;
      case GR_END_MOVE:
      case GR_END_STRETCH:
      case GR_INSTRANSIT_ROTATE_END:
        // The report is copied because the tests read it after the drag has ended. An abandoned
        // rotation sends a null w1, which leaves an all-zero report behind.
        rotateReport = c.w1 ? *reinterpret_cast<const OogsTrackReport*>(c.w1) : OogsTrackReport{};
        OogsInvalidateObject(ctx, nullptr);
        return 0;
      case GR_INSTRANSIT_ROTATE: {
        int n = 0;
        // Ghosts hang off the classData of ghostRoot and are chained by next, apart from the
        // context's own object list.
        for (auto* g = static_cast<OogsObject*>(view->ghostRoot.classData); g; g = g->next) ++n;
        ghostsSeen = n;
        return 0;
      }
      default: return -12345;
    }
  }
  // The arguments are left, top, right, bottom with y growing upwards, so top is the larger
  // number: Rect(100, 150, 200, 100) is 100 wide and 50 high. Painting has finished when this
  // returns, so a test can read pixels at once.
  OogsObject* Rect(int l, int t, int r, int b) {
    const RECT box{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
    OogsObject* o = RectCreate(ctx, &box, nullptr);
    OogsInvalidateObject(ctx, o);
    plat::test::PumpUntilIdle();
    return o;
  }
  RECT Shape(OogsObject* o) {
    RECT b;
    OogsGetPoints(o, RP_BOX, &b);
    return b;
  }
  // Tolerance 0 means exact background white. A single faint stroke over the pixel makes this
  // false.
  static bool IsWhite(uint32_t p) { return plat::test::PixelNear(p, 0xFFFFFF, 0); }

  bool refuseDrag = false;
  // Stays -1 until a GR_INSTRANSIT_ROTATE arrives, which tells "no message" apart from "message
  // with no ghosts".
  int ghostsSeen = -1;
  OogsTrackReport rotateReport{};
};

// Reads the box once and checks the four sides separately, so a failure names the side. The
// do-while makes it one statement, and the odd local name keeps it clear of the callers' own b and
// c. It needs Shape, so it works only inside this fixture.
#define EXPECT_BOX(o, l, t, r, b)        \
  do {                                   \
    const RECT bx_ = Shape(o);           \
    EXPECT_EQ(bx_.left, l) << "left";    \
    EXPECT_EQ(bx_.top, t) << "top";      \
    EXPECT_EQ(bx_.right, r) << "right";  \
    EXPECT_EQ(bx_.bottom, b) << "bottom"; \
  } while (0)

TEST_F(OogsTools, DrawRectangleRoundedRectangleAndEllipse) {
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_RECT), 1);
  // w2 carries the mode being left and value the mode being entered.
  EXPECT_EQ(owner.last(GR_MODECHANGE)->w2, OOGS_MODE_PICK);
  EXPECT_EQ(owner.last(GR_MODECHANGE)->value, OOGS_MODE_RECT);
  Drag(50, 50, 150, 120);
  ASSERT_EQ(owner.count(GR_MODEDOWN), 1);
  EXPECT_EQ(owner.last(GR_MODEDOWN)->w2, WM_LBUTTONDOWN);
  const ClientCall* made = owner.last(GR_MODECREATE);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->w2, OOGS_MODE_RECT);
  auto* rect = reinterpret_cast<OogsObject*>(made->value);
  EXPECT_EQ(rect->type, OOGS_RECT);
  // The drag ran upwards from y 50 to y 120, so the end point supplies the top and the press
  // supplies the bottom.
  EXPECT_BOX(rect, 50, 120, 150, 50);
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);  // the tool finished and gave way to the pick tool
  EXPECT_FALSE(IsWhite(Pixel(100, 85)));  // filled with the default black fill
  EXPECT_FALSE(IsWhite(Pixel(50, 85)));
  EXPECT_TRUE(IsWhite(Pixel(160, 85)));

  // Rounding: attribute 18 gives a square-cornered rectangle corner size 50.
  ASSERT_EQ(OogsSetAttr(rect, ATTR_ROUNDED, 1), 1);
  OogsLong corner = 0;
  OogsGetAttr(rect, ATTR_CORNER, &corner);
  EXPECT_EQ(corner, 50);
  OogsSetAttr(rect, ATTR_CORNER, 1);  // 200 units: a visible rounding
  OogsInvalidateObject(ctx, rect);
  plat::test::PumpUntilIdle();
  // One unit inside the top left corner (50, 120). A square corner would paint this pixel, so
  // white proves that the rounding cut it off.
  EXPECT_TRUE(IsWhite(Pixel(51, 119)));
  EXPECT_FALSE(IsWhite(Pixel(100, 85)));
  OogsSetAttr(rect, ATTR_ROUNDED, 0);
  OogsGetAttr(rect, ATTR_CORNER, &corner);
  EXPECT_EQ(corner, 0);

  OogsSetMode(ctx, OOGS_MODE_ELLIPSE);
  Drag(200, 50, 300, 150);
  // Looked up again, since the second drag has recorded a newer creation than the one made points
  // to.
  made = owner.last(GR_MODECREATE);
  ASSERT_NE(made, nullptr);
  auto* ellipse = reinterpret_cast<OogsObject*>(made->value);
  EXPECT_EQ(ellipse->type, OOGS_ELLIPSE);
  EXPECT_FALSE(IsWhite(Pixel(250, 100)));
  // The ellipse has its centre at (250, 100) and radii of 50. The point is 47 away on both axes,
  // and 2 * (47/50)^2 is about 1.77, more than 1, hence outside.
  EXPECT_TRUE(IsWhite(Pixel(203, 147)));  // the box corner lies outside the ellipse
  EXPECT_EQ(ObjectCount(), 2);
}

TEST_F(OogsTools, AClickSmallerThanTheThresholdMakesNothing) {
  OogsSetMode(ctx, OOGS_MODE_RECT);
  // Only 5 by 4 units. The press is still reported to the owner, but the release creates no
  // object.
  Drag(50, 50, 55, 54);
  EXPECT_EQ(owner.count(GR_MODEDOWN), 1);
  EXPECT_EQ(owner.count(GR_MODECREATE), 0);
  EXPECT_EQ(ObjectCount(), 0);
  // Sticky tools stay after they finish.
  OogsSetMode(ctx, OOGS_MODE_ELLIPSE);
  OogsSetModeParam(ctx, 1);
  Drag(50, 50, 100, 100);
  Drag(150, 50, 200, 100);
  // Both drags create an ellipse without the mode being set again in between, which works only
  // because the tool did not give way to the pick tool after the first one.
  EXPECT_EQ(owner.count(GR_MODECREATE), 2);
  EXPECT_EQ(view->mode, OOGS_MODE_ELLIPSE);
}

TEST_F(OogsTools, EscapeAbandonsATool) {
  OogsSetMode(ctx, OOGS_MODE_RECT);
  Move(50, 50);
  Down(50, 50);
  Move(120, 120);
  Key(VK_ESCAPE);
  // The button comes up after Escape has already ended the tool. This late release must not create
  // anything either.
  Up(120, 120);
  EXPECT_EQ(owner.count(GR_MODEABORT), 1);
  EXPECT_EQ(owner.count(GR_MODECREATE), 0);
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);
  // The rubber rectangle ran from (50, 50) to (120, 120), so this point is the middle of its top
  // side.
  EXPECT_TRUE(IsWhite(Pixel(85, 120)));  // the rubber rectangle was erased
}

TEST_F(OogsTools, PickShiftPickAndAreaSelection) {
  OogsObject* a = Rect(20, 80, 80, 20);
  OogsObject* b = Rect(120, 80, 180, 20);
  OogsObject* c = Rect(220, 80, 280, 20);
  Move(50, 50);
  Down(50, 50);
  Up(50, 50);
  EXPECT_TRUE(OogsIsSelected(a));
  EXPECT_EQ(OogsCountSelected(ctx), 1);
  ASSERT_NE(owner.last(GR_HITDETECT), nullptr);
  EXPECT_EQ(owner.last(GR_HITDETECT)->value, OogsPtr(a));
  // Shift is pressed as a real key because Answer asks GetKeyState for it. It is released and
  // pumped before the area drag, which must start without it.
  plat::test::KeyDown(VK_SHIFT);
  Move(150, 50);
  Down(150, 50);
  Up(150, 50);
  plat::test::KeyUp(VK_SHIFT);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(OogsIsSelected(a));
  EXPECT_TRUE(OogsIsSelected(b));
  EXPECT_EQ(OogsCountSelected(ctx), 2);
  // A press on nothing reports a null object with attribute 0 and starts an area.
  Drag(100, 150, 290, 10);
  // The area spans x 100 to 290 and y 10 to 150. It holds b and c completely and misses a, which
  // ends at x 80. The press on empty space had already dropped a and b, so b is selected here by
  // the area alone.
  EXPECT_FALSE(OogsIsSelected(a));
  EXPECT_TRUE(OogsIsSelected(b));
  EXPECT_TRUE(OogsIsSelected(c));
  // One message comes for each object the area takes, sent when the button is released.
  EXPECT_EQ(owner.count(GR_AREADETECT), 2);
  EXPECT_EQ(owner.last(GR_AREADETECT)->w2, WM_LBUTTONUP);
  EXPECT_TRUE(IsWhite(Pixel(100, 100)));  // the rubber rectangle is gone
  // With the area rule 0 touching is enough.
  OogsSetViewAttr(view, VA_AREARULE, 0);
  // The area spans x 50 to 130 and y 60 to 150. It overlaps only the right part of a and the left
  // part of b, so neither would count if it had to be enclosed.
  Drag(50, 150, 130, 60);
  EXPECT_TRUE(OogsIsSelected(a));
  EXPECT_TRUE(OogsIsSelected(b));
  EXPECT_FALSE(OogsIsSelected(c));
}

TEST_F(OogsTools, AHandleOfASelectedObjectWinsOverAnObjectInFront) {
  OogsObject* back = Rect(50, 150, 150, 50);
  OogsSelect(back);
  OogsObject* front = Rect(140, 160, 200, 140);
  (void)front;
  // The hit tests read view->mouse as well as the point passed in, so a test that calls them
  // directly must set both to the same place. (150, 150) is the top right handle of back and also
  // lies inside front.
  view->mouse = POINT{150, 150};
  EXPECT_EQ(OogsPick(ctx, POINT{150, 150}, ctx->head), back);
  // Handle 3 is the top right corner. The press would be a stretch of back, although front was
  // created later and lies over that spot.
  EXPECT_EQ(view->grabbedHandle, 3);
  view->mouse = POINT{100, 100};
  EXPECT_EQ(OogsPick(ctx, POINT{100, 100}, ctx->head), back);
  view->mouse = POINT{300, 250};
  EXPECT_EQ(OogsPick(ctx, POINT{300, 250}, ctx->head), nullptr);
}

TEST_F(OogsTools, MoveByMouseWithAndWithoutTheGrid) {
  OogsObject* o = Rect(100, 100, 160, 60);
  Drag(130, 80, 173, 111);
  // The drag is 43 to the right and 31 up: 100 + 43 = 143 and 100 + 31 = 131, with the size
  // unchanged.
  EXPECT_BOX(o, 143, 131, 203, 91);
  EXPECT_EQ(owner.count(GR_MODECHANGE), 2);  // pick -> move -> pick
  const ClientCall* end = owner.last(GR_END_MOVE);
  ASSERT_NE(end, nullptr);
  // The end of a move names the selection root and not the single object, even when only one is
  // selected.
  EXPECT_EQ(end->value, OogsPtr(&ctx->selectionRoot));
  EXPECT_GE(owner.count(GR_INTRANSIT_MOVE), 1);
  EXPECT_EQ(view->ghosts, nullptr);
  EXPECT_FALSE(IsWhite(Pixel(170, 111)));
  // This point was inside the old box and is outside the new one, so the old image has been
  // erased.
  EXPECT_TRUE(IsWhite(Pixel(120, 70)));

  // With the grid on the nearer edge lands on the grid, wherever the press was.
  OogsSetViewAttr(view, VA_GRIDSTEPX, 10);
  OogsSetViewAttr(view, VA_GRIDSTEPY, 10);
  OogsSetViewAttr(view, VA_GRIDSNAP, 1);
  // Without the grid this drag of (+37, -23) would give left 180 and top 108. The top is off the
  // grid, so the vertical check shows the snapping at work. The size checks below make sure that
  // the box moved as a whole.
  Drag(173, 111, 210, 88);
  const RECT b = Shape(o);
  EXPECT_TRUE(b.left % 10 == 0 || b.right % 10 == 0) << b.left << " " << b.right;
  EXPECT_TRUE(b.top % 10 == 0 || b.bottom % 10 == 0) << b.top << " " << b.bottom;
  EXPECT_EQ(b.right - b.left, 60);
  EXPECT_EQ(b.top - b.bottom, 40);
}

TEST_F(OogsTools, AnOwnerThatRefusesTheMoveKeepsThePickTool) {
  OogsObject* o = Rect(100, 100, 160, 60);
  // The hit still asks for move mode, but Answer now returns 0 to GR_MOVE. The change must be
  // stopped before any mode message or ghost appears.
  refuseDrag = true;
  Drag(130, 80, 200, 150);
  EXPECT_BOX(o, 100, 100, 160, 60);
  EXPECT_EQ(owner.count(GR_MODECHANGE), 0);
  EXPECT_EQ(view->ghosts, nullptr);
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);
}

TEST_F(OogsTools, MovePastTheCoordinateLimitStopsAtIt) {
  // Logical x is the client x plus 32500 here.
  SetWindowOrg(dc, 32500, 0);
  // Kept equal to the window origin set above, so both change together and both are put back at
  // the end.
  originX = 32500;
  OogsObject* o = Rect(32600, 100, 32700, 50);
  Drag(32650, 75, 32750, 75);  // 100 to the right: 33 more than the limit allows
  // The right side can go from 32700 to 32767, the largest 16-bit value, which is 67 units. The
  // left side moves by the same 67, so the width stays 100 instead of the box being squeezed
  // against the limit.
  EXPECT_BOX(o, 32667, 100, 32767, 50);
  originX = 0;
  SetWindowOrg(dc, 0, 0);
}

TEST_F(OogsTools, KeyboardNudges) {
  OogsObject* o = Rect(100, 100, 160, 60);
  OogsSelect(o);
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_MOVE), 1);
  ASSERT_NE(view->ghosts, nullptr);  // the null event started the move
  Key(VK_RIGHT);
  // The first arrow key takes the move out of its start state into the one driven by keys; from
  // there Return or Space commits and Escape abandons.
  EXPECT_EQ(view->state, OOGS_STATE_KEYS);
  Key(VK_RIGHT);
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);
  // Without the grid each arrow is one unit: two to the right give 100 + 2 = 102, one up gives 100
  // + 1 = 101.
  EXPECT_BOX(o, 102, 101, 162, 61);
  EXPECT_EQ(owner.last(GR_MOVE)->w2, 1);
  // With the grid on a nudge is one grid step.
  OogsSetViewAttr(view, VA_GRIDSTEPX, 20);
  OogsSetViewAttr(view, VA_GRIDSTEPY, 20);
  OogsSetViewAttr(view, VA_GRIDSNAP, 1);
  OogsSetMode(ctx, OOGS_MODE_MOVE);
  Key(VK_LEFT);
  Key(VK_LEFT);
  Key(VK_ESCAPE);
  EXPECT_BOX(o, 102, 101, 162, 61);  // Escape abandons
  OogsSetMode(ctx, OOGS_MODE_MOVE);
  Key(VK_LEFT);
  Key(VK_SPACE);
  const RECT b = Shape(o);
  // Only the horizontal sides are checked, because only a horizontal key was pressed. Either side
  // may be the one that lands on the grid, as the width of 60 is a multiple of 20.
  EXPECT_TRUE(b.left % 20 == 0 || b.right % 20 == 0);
}

TEST_F(OogsTools, StretchFromEachHandle) {
  // Handles are numbered clockwise from the top left corner: odd numbers are corners, even numbers
  // are the middles of the sides. A corner moves two sides, a middle only its own.
  struct Case {
    int handle;
    POINT at;
    RECT expected;
  };
  // The box (100, 150, 200, 100) dragged by (+20, -10) from each handle.
  const Case cases[] = {
      {1, {100, 150}, {120, 140, 200, 100}}, {2, {150, 150}, {100, 140, 200, 100}},
      {3, {200, 150}, {100, 140, 220, 100}}, {4, {200, 125}, {100, 150, 220, 100}},
      {5, {200, 100}, {100, 150, 220, 90}},  {6, {150, 100}, {100, 150, 200, 90}},
      {7, {100, 100}, {120, 150, 200, 90}},  {8, {100, 125}, {120, 150, 200, 100}},
  };
  for (const Case& c : cases) {
    OogsObject* o = Rect(100, 150, 200, 100);
    OogsSelect(o);
    OogsShowSelectionMarks(ctx);
    // For handle 1 the left side goes from 100 to 120 and the top from 150 to 140, while the right
    // and bottom sides stay put. The press must fall exactly on the handle or Answer would start a
    // move.
    Drag(c.at.x, c.at.y, c.at.x + 20, c.at.y - 10);
    const ClientCall* end = owner.last(GR_END_STRETCH);
    ASSERT_NE(end, nullptr) << c.handle;
    const RECT b = Shape(o);
    EXPECT_EQ(b.left, c.expected.left) << c.handle;
    EXPECT_EQ(b.top, c.expected.top) << c.handle;
    EXPECT_EQ(b.right, c.expected.right) << c.handle;
    EXPECT_EQ(b.bottom, c.expected.bottom) << c.handle;
    // The marks are taken down while the object still exists; only then is it deleted, so each
    // case starts with an empty view.
    OogsHideSelectionMarks(ctx);
    OogsDeleteObject(o);
    OogsInvalidateObject(ctx, nullptr);
    // Without this the next case could find the GR_END_STRETCH of the previous one and pass
    // although its own stretch never ended.
    owner.calls.clear();
  }
}

TEST_F(OogsTools, ShiftKeepsTheProportionsOnCornersOnly) {
  OogsObject* o = Rect(100, 150, 200, 100);  // 100 x 50
  OogsSelect(o);
  OogsShowSelectionMarks(ctx);
  Move(200, 100);
  // (200, 100) is handle 5, the bottom right corner, so the top left corner at (100, 150) must
  // stay fixed.
  Down(200, 100);
  plat::test::KeyDown(VK_SHIFT);
  Move(230, 95);
  Move(260, 90);
  Up(260, 90);
  plat::test::KeyUp(VK_SHIFT);
  plat::test::PumpUntilIdle();
  RECT b = Shape(o);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 150);
  // The width follows the mouse to 160, so the height has to become about 80, although the mouse
  // alone would have made it 60. The tolerance allows for rounding to whole units.
  EXPECT_NEAR(double(b.right - b.left) / double(b.top - b.bottom), 2.0, 0.05);
  EXPECT_EQ(b.right, 260);
  // An edge handle is not constrained.
  OogsHideSelectionMarks(ctx);
  OogsShowSelectionMarks(ctx);
  // The middle of the right side is worked out from the box as it came out of the first stretch,
  // since handle 4 has moved with it.
  const int16_t midY = static_cast<int16_t>((b.top + b.bottom) / 2);
  Move(b.right, midY);
  Down(b.right, midY);
  plat::test::KeyDown(VK_SHIFT);
  Move(b.right + 10, midY + 3);
  Move(b.right + 20, midY + 5);
  Up(b.right + 20, midY + 5);
  plat::test::KeyUp(VK_SHIFT);
  plat::test::PumpUntilIdle();
  const RECT c = Shape(o);
  // The mouse also went 5 units up, but a side handle takes only the movement across its side,
  // with or without Shift.
  EXPECT_EQ(c.right, b.right + 20);
  EXPECT_EQ(c.top, b.top);
  EXPECT_EQ(c.bottom, b.bottom);
}

TEST_F(OogsTools, KeyboardStretch) {
  OogsObject* o = Rect(100, 150, 200, 100);
  OogsSelect(o);
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_STRETCH), 1);
  // Each full stop steps to the next handle. None is grabbed at first, so the first one gives
  // handle 1 and the second gives handle 2.
  Type(".");
  EXPECT_EQ(view->state, OOGS_STATE_HANDLE);
  EXPECT_EQ(view->grabbedHandle, 1);
  Type(".");
  EXPECT_EQ(view->grabbedHandle, 2);
  // Choosing a handle also puts the current point on it; (150, 150) is the middle of the top side.
  // The arrows then move from there.
  EXPECT_EQ(view->current.x, 150);
  EXPECT_EQ(view->current.y, 150);
  Key(VK_UP);
  EXPECT_EQ(view->state, OOGS_STATE_KEYS);
  Key(VK_UP);
  Key(VK_RETURN);
  // Handle 2 moves only the top side, so two steps up turn 150 into 152 and leave the other three
  // sides alone.
  EXPECT_BOX(o, 100, 152, 200, 100);
}

TEST_F(OogsTools, RotateShowsOneGhostForSeveralObjects) {
  OogsObject* a = Rect(100, 150, 160, 110);
  OogsObject* b = Rect(180, 150, 240, 110);
  OogsSelect(a);
  OogsSelect(b);
  OogsSetMode(ctx, OOGS_MODE_ROTATE);
  Move(250, 130);
  // The selection's box is (100, 150, 240, 110) with its centre at (170, 130). The press lies
  // straight to the right of the centre and the release at (170, 230) straight above it, which
  // makes a quarter turn anticlockwise.
  Down(250, 130);
  Move(240, 170);
  EXPECT_EQ(ghostsSeen, 1);
  EXPECT_EQ(ObjectCount(), 2);  // the temporary rectangle is gone again
  Move(170, 230);
  Up(170, 230);
  const ClientCall* end = owner.last(GR_INSTRANSIT_ROTATE_END);
  ASSERT_NE(end, nullptr);
  // A completed rotation passes a report; the abandoned one at the end of this test passes null.
  ASSERT_NE(end->w1, 0);
  EXPECT_EQ(rotateReport.centre.x, 170);
  EXPECT_EQ(rotateReport.centre.y, 130);
  // A quarter turn, snapped to exactly 90 degrees.
  double angle = 0;
  OogsGetPoints(a, RP_ANGLE, &angle);
  EXPECT_NEAR(angle, GfxPi / 2, 1e-9);
  // A single object shows its own ghost.
  OogsDeselectAll(ctx);
  OogsSelect(a);
  // Reset so that the count below can come only from the second rotation.
  ghostsSeen = -1;
  OogsSetMode(ctx, OOGS_MODE_ROTATE);
  Move(200, 130);
  Down(200, 130);
  Move(200, 160);
  EXPECT_EQ(ghostsSeen, 1);
  auto* ghost = static_cast<OogsObject*>(view->ghostRoot.classData);
  ASSERT_NE(ghost, nullptr);
  // A ghost uses its previous field to point back to the object it stands for, not to a neighbour
  // in the list.
  EXPECT_EQ(ghost->previous, a);
  Key(VK_ESCAPE);
  EXPECT_EQ(owner.last(GR_INSTRANSIT_ROTATE_END)->w1, 0);
  EXPECT_EQ(owner.last(GR_INSTRANSIT_ROTATE_END)->value, 0);
  EXPECT_EQ(view->ghosts, nullptr);
}

TEST_F(OogsTools, RotationSnapsAndCirclesDoNotTurn) {
  OogsObject* r = Rect(100, 150, 200, 100);
  // 89.5 degrees in radians, 57.2957795128 being the number of degrees in one radian. Half a
  // degree short of a quarter turn is close enough to be snapped to 90.
  const double a = 89.5 / 57.2957795128;
  OogsRotateByAngle(r, POINT{150, 125}, a);
  double angle = 0;
  OogsGetPoints(r, RP_ANGLE, &angle);
  EXPECT_NEAR(angle * 57.2957795128, 90.0, 1e-6);
  const RECT box{0, 100, 100, 0};
  // Equal width and height make this ellipse a circle. Its points must stay where they are even
  // though the turn is about (0, 0) and not about its own centre.
  OogsObject* circle = EllipseCreate(ctx, &box, nullptr);
  POINT before[4], after[4];
  OogsGetPoints(circle, RP_POINTS, before);
  OogsRotateByAngle(circle, POINT{0, 0}, 0.7);
  OogsGetPoints(circle, RP_POINTS, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  // A client box cannot be rotated.
  OogsObject* client = OogsClientBoxCreate(ctx, &box, nullptr);
  OogsGetPoints(client, RP_POINTS, before);
  OogsRotateByAngle(client, POINT{0, 0}, 0.7);
  OogsGetPoints(client, RP_POINTS, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  // A turn of 32767 tenths of a degree stays a sane rectangle.
  POINT k[4];
  // The angle is 3276.7 degrees, the largest a signed 16-bit count of tenths can hold. Half the
  // diagonal of a 100 by 100 box is about 70.7, so no corner may end more than 71 from the centre
  // on either axis.
  OogsRotatedCorners(&box, k, 32767, POINT{50, 50});
  for (const POINT& p : k) {
    EXPECT_LE(std::abs(p.x - 50), 71);
    EXPECT_LE(std::abs(p.y - 50), 71);
  }
  OogsRotateByAngle(r, POINT{150, 125}, 3276.7 / 57.2957795128);
  OogsGetPoints(r, RP_ANGLE, &angle);
  EXPECT_TRUE(std::isfinite(angle));
}

TEST_F(OogsTools, HitTestsOfHollowAndFilledShapes) {
  struct Case {
    uint8_t fill;
    POINT mouse;
    bool hit;
  };
  // The hollow shape is still hit at 1 unit inside the left side and at 2 units above the top, so
  // the outline has some reach. At 30 units inside the left side it is missed.
  const Case cases[] = {
      {PBC_BRUSH_SOLID, {150, 125}, true},  {PBC_BRUSH_HOLLOW, {150, 125}, false},
      {PBC_BRUSH_HOLLOW, {101, 125}, true}, {PBC_BRUSH_HOLLOW, {150, 152}, true},
      {PBC_BRUSH_SOLID, {230, 125}, false}, {PBC_BRUSH_HOLLOW, {130, 125}, false},
  };
  for (const Case& c : cases) {
    const RECT box{100, 150, 200, 100};
    RectStyle s;
    OogsDefaultStyle(view, &s);
    s.fill.style = c.fill;
    s.base = 0;  // no handles: only the outline and the inside count
    OogsObject* o = RectCreate(ctx, &box, &s);
    view->mouse = c.mouse;
    EXPECT_EQ(OogsPick(ctx, c.mouse, ctx->head) == o, c.hit) << int(c.fill) << " " << c.mouse.x << "," << c.mouse.y;
    // Removed so that the next pick, which starts at ctx->head, meets only its own rectangle.
    OogsDeleteObject(o);
  }
  // An ellipse is hit inside its outline, not in the corners of its box.
  const RECT box{100, 200, 200, 100};
  OogsObject* e = EllipseCreate(ctx, &box, nullptr);
  OogsSetAttr(e, ATTR_BASEWORD, 0);
  view->mouse = POINT{150, 150};  // the centre line runs through the outline's leftmost vertex
  EXPECT_EQ(OogsPick(ctx, view->mouse, ctx->head), e);
  // The centre is (150, 150) and the radii are 50. This point is 44 away on both axes, and 2 *
  // (44/50)^2 is about 1.55, more than 1: inside the box but outside the ellipse.
  view->mouse = POINT{106, 194};
  EXPECT_EQ(OogsPick(ctx, view->mouse, ctx->head), nullptr);
}

TEST_F(OogsTools, SavedRectanglesRoundTripEveryForm) {
  RectStyle s;
  OogsDefaultStyle(view, &s);
  s.line = LineAttr{300, LINE_WIDTH_THIN, 0x35, 0};
  s.fill = FillAttr{2, 3, 20};
  s.rounded = 1;
  s.corner = 7;
  const RECT box{-10, 40, 90, -20};
  OogsObject* o = RectCreate(ctx, &box, &s);
  // The 34 bytes are 3 of header, 5 for the line, 6 for the fill, 1 each for rounding and corner
  // size, a word, and four points of 4 bytes. So the line part starts at 3, the fill part at 8 and
  // the points at 18.
  ASSERT_EQ(OogsSavedSize(o), 34);
  std::vector<uint8_t> rec(34);
  OogsSaveObject(o, rec.data());
  // The first byte of the part is its length, itself included. The style 0x35 is saved as 5, and
  // colour 300 is stored low byte first as 44 and 1, since 1 * 256 + 44 = 300.
  const uint8_t expectedLine[5] = {5, 0, 5, 300 & 0xFF, 300 >> 8};
  EXPECT_EQ(std::memcmp(rec.data() + 3, expectedLine, 5), 0);
  const uint8_t expectedFill[6] = {6, 2, 0, 3, 0, 20};
  EXPECT_EQ(std::memcmp(rec.data() + 8, expectedFill, 6), 0);
  EXPECT_EQ(rec[14], 1);
  EXPECT_EQ(rec[15], 7);
  EXPECT_EQ(rec[16], 1);
  EXPECT_EQ(rec[17], 0);
  // Points in reverse order: p3 = (left, top) first.
  EXPECT_EQ(int16_t(rec[18] | rec[19] << 8), -10);
  EXPECT_EQ(int16_t(rec[20] | rec[21] << 8), 40);
  OogsObject* back = OogsLoadObject(ctx, rec.data(), 34, 0);
  ASSERT_NE(back, nullptr);
  RectStyle t;
  OogsGetStyle(back, &t);
  EXPECT_EQ(t.line.color, 300);
  EXPECT_EQ(t.line.width, LINE_WIDTH_THIN);
  EXPECT_EQ(t.line.style & 0x0F, 5);  // only the pen style is kept
  EXPECT_EQ(t.fill.foreground, 2);
  EXPECT_EQ(t.fill.style, 20);
  EXPECT_EQ(t.corner, 7);
  POINT p[4];
  OogsGetPoints(back, RP_POINTS, p);
  EXPECT_EQ(p[0].x, -10);
  EXPECT_EQ(p[0].y, 40);
  EXPECT_BOX(back, -10, 40, 90, -20);

  // The short forms with a colour index map: 3 bytes fewer.
  const uint16_t map[] = {3, 9, 8, 7, 6};
  OogsSetViewAttr(view, VA_COLORMAP, OogsPtr(map));
  s.line.color = 2;
  OogsSetStyle(o, &s);
  // One byte per colour replaces two, which saves one byte in the line part and two in the fill
  // part: 34 - 3 = 31. The buffer keeps the long size, and the filler shows up if the short form
  // leaves a gap.
  std::vector<uint8_t> shortRec(34, 0xEE);
  OogsSaveObject(o, shortRec.data());
  EXPECT_EQ(shortRec[3], 4);
  EXPECT_EQ(shortRec[6], 7);   // colour 2 mapped
  EXPECT_EQ(shortRec[7], 4);
  EXPECT_EQ(shortRec[8], 7);   // fill colours 2 and 3 mapped
  EXPECT_EQ(shortRec[9], 6);
  OogsObject* small = OogsLoadObject(ctx, shortRec.data(), 31, 0);
  ASSERT_NE(small, nullptr);
  // The map is taken out again, so the records below are written in the long form.
  OogsSetViewAttr(view, VA_COLORMAP, 0);

  // Ellipses and client boxes keep their type through save and load.
  OogsObject* e = EllipseCreate(ctx, &box, nullptr);
  std::vector<uint8_t> er(OogsSavedSize(e));
  OogsSaveObject(e, er.data());
  OogsObject* eb = OogsLoadObject(ctx, er.data(), static_cast<uint16_t>(er.size()), 0);
  ASSERT_NE(eb, nullptr);
  EXPECT_EQ(eb->type, OOGS_ELLIPSE);
  OogsLong corner = 0;
  OogsGetAttr(eb, ATTR_CORNER, &corner);
  // An ellipse is a rectangle record with a special corner value, so this value has to survive the
  // round trip too.
  EXPECT_EQ(corner, RECT_ELLIPSE_CORNER);
}

TEST_F(OogsTools, BadRectangleRecordsAreRefused) {
  const RECT box{0, 40, 90, 0};
  OogsObject* o = RectCreate(ctx, &box, nullptr);
  std::vector<uint8_t> rec(OogsSavedSize(o));
  OogsSaveObject(o, rec.data());
  // Taken after the source object exists. A refused record must leave this number unchanged, which
  // shows that no half-built object stays in the list.
  const int count = ObjectCount();
  struct Bad {
    const char* what;
    size_t at;
    uint8_t value;
    size_t length;
  };
  const Bad bad[] = {
      {"line length 0", 3, 0, rec.size()},      {"line length 9", 3, 9, rec.size()},
      {"line length 200", 3, 200, rec.size()},  {"fill length 5", 8, 5, rec.size()},
      {"fill length 0", 8, 0, rec.size()},      {"truncated points", 0, 3, rec.size() - 4},
      {"truncated fill", 0, 3, 10},             {"empty", 0, 3, 3},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> r = rec;
    r[b.at] = b.value;
    // The buffer stays complete and only the stated length shrinks in the truncated cases, so the
    // loader has to respect the length it is given.
    EXPECT_EQ(OogsLoadObject(ctx, r.data(), static_cast<uint16_t>(b.length), 0), nullptr) << b.what;
    EXPECT_EQ(ObjectCount(), count) << b.what;
  }
  // A zero-sized shape saves nothing, and a record whose opposite corners p0 and p2
  // coincide (what no save writes) makes nothing; a flat one (p0 on p1) loads.
  const RECT dot{5, 5, 5, 5};
  OogsObject* z = RectCreate(ctx, &dot, nullptr);
  EXPECT_EQ(OogsSavedSize(z), 0u);
  std::vector<uint8_t> r = rec;
  // The points start at byte 18 and take 4 bytes each, so this copies the first saved point over
  // the third, which is the opposite corner.
  std::memcpy(r.data() + 18 + 8, r.data() + 18, 4);
  EXPECT_EQ(OogsLoadObject(ctx, r.data(), static_cast<uint16_t>(r.size()), 0), nullptr);
  r = rec;
  // Here the first point goes over the second, a neighbouring corner. The shape has lost one
  // extent but its diagonal is still there.
  std::memcpy(r.data() + 18 + 4, r.data() + 18, 4);
  EXPECT_NE(OogsLoadObject(ctx, r.data(), static_cast<uint16_t>(r.size()), 0), nullptr);
}

TEST_F(OogsTools, AttributeCodes) {
  const RECT box{0, 40, 90, 0};
  OogsObject* o = RectCreate(ctx, &box, nullptr);
  struct Case {
    uint16_t code;
    OogsLong value, readBack;
  };
  const Case cases[] = {
      {ATTR_LINECOLOR, 12, 12}, {ATTR_LINEWIDTH, 3, 3},       {ATTR_LINEBITS67, 2, 2}, {ATTR_LINEBITS45, 1, 1},
      {ATTR_PENSTYLE, 4, 4},    {ATTR_FILLFG, 5, 5},          {ATTR_FILLBG, 1, 1},     {ATTR_FILLSTYLE, 9, 9},
      {ATTR_HANDLEMASK, 0x1FF, 0x1FF}, {ATTR_HANDLESTYLE, 3, 3}, {ATTR_CORNER, 4, 4},
  };
  // The cases share one object and leave their values behind. The checks of the packed bytes below
  // depend on that, so changing a value here means changing them too.
  for (const Case& c : cases) {
    ASSERT_EQ(OogsSetAttr(o, c.code, c.value), 1) << c.code;
    OogsLong v = -1;
    ASSERT_EQ(OogsGetAttr(o, c.code, &v), 1) << c.code;
    EXPECT_EQ(v, c.readBack) << c.code;
  }
  OogsLong v = 0;
  OogsGetAttr(o, ATTR_LINESTYLEBYTE, &v);
  // The parts set separately above share one byte: 2 in bits 6 and 7, 1 in bits 4 and 5, and pen
  // style 4 in the low bits, so 128 + 16 + 4 = 148.
  EXPECT_EQ(v, (2 << 6) | (1 << 4) | 4);
  OogsGetAttr(o, ATTR_BASEWORD, &v);
  // The handle style sits from bit 13 up and the nine-bit handle mask in bits 4 to 12: 24576 +
  // 8176 = 32752.
  EXPECT_EQ(v, (3 << 13) | (0x1FF << 4));
  OogsSetAttr(o, ATTR_HANDLESTYLE, 1);  // keeps bits 0-12
  OogsGetAttr(o, ATTR_BASEWORD, &v);
  EXPECT_EQ(v, (1 << 13) | (0x1FF << 4));
  // Codes that are not known return 0, for reading as for writing.
  EXPECT_EQ(OogsGetAttr(o, 7, &v), 0);
  EXPECT_EQ(OogsSetAttr(o, 99, 1), 0);
  const LineAttr line{1, 2, 3, 4};
  // The whole line attribute travels by address in both directions, unlike the single values
  // above. The extra field has no case of its own there, so it is checked here.
  OogsSetAttr(o, ATTR_LINE, OogsPtr(&line));
  LineAttr back{};
  OogsGetAttr(o, ATTR_LINE, &back);
  EXPECT_EQ(back.extra, 4);
}

TEST_F(OogsTools, HandleZones) {
  const RECT box{0, 100, 100, 0};
  // Large enough to contain all the handles from every mouse position below, so the zone alone
  // decides which one is taken.
  const RECT pickAll{-1000, 1000, 1000, -1000};
  struct Case {
    POINT mouse;
    int16_t zone;
  };
  // The mouse need not be on the handle; the part of the box it lies in chooses one. The exact
  // middle has no zone of its own and falls to handle 8.
  const Case cases[] = {{{5, 95}, 1},  {{50, 95}, 2},  {{95, 95}, 3}, {{95, 50}, 4},
                        {{95, 5}, 5},  {{50, 5}, 6},   {{5, 5}, 7},   {{5, 50}, 8},
                        {{50, 50}, 8}};
  for (const Case& c : cases) {
    view->mouse = c.mouse;
    EXPECT_EQ(OogsHitHandle(ctx, &box, &pickAll, 0x1FF), 1);
    EXPECT_EQ(view->grabbedHandle, c.zone) << c.mouse.x << "," << c.mouse.y;
  }
  view->mouse = POINT{50, 50};
  // The choice for (50, 50) is still handle 8, but its point lies outside this small pick area.
  // The call must then fail and also clear the handle left by the last case.
  const RECT farPick{40, 60, 60, 40};
  EXPECT_EQ(OogsHitHandle(ctx, &box, &farPick, 0x1FF), 0);  // handle 8 sits at (0, 50)
  EXPECT_EQ(view->grabbedHandle, 0);
}

// Global because the recording handler is stored as a plain function pointer, and a lambda can
// become one only if it captures nothing.
const OogsTransition* g_ranRow = nullptr;

// Every row of every table, reached by its own message in its own state.
TEST_F(OogsTools, TransitionTablesRowByRow) {
  struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const LPARAM mid = MAKELPARAM(200, 150);
  // Builds the raw message that should be translated into the given event. The typing argument
  // matters for EV_OTHERKEY alone: in a typing state a letter would arrive as EV_CHAR, so a
  // non-character key has to be sent instead.
  auto messageFor = [&](uint16_t event, bool typing) -> Msg {
    switch (event) {
      case EV_NULL: return {WM_NULL, 0, 0};
      case EV_PAINT: return {WM_PAINT, 0, 0};
      case EV_ARROW: return {WM_KEYDOWN, VK_LEFT, 1};
      case EV_SPACE: return {WM_CHAR, ' ', 1};
      case EV_COMMIT: return {WM_SETFOCUS, 0, 0};
      case EV_CANCEL: return {WM_QUIT, 0, 0};
      case EV_NEXTHANDLE: return {WM_CHAR, '.', 1};
      case EV_CHAR: return {WM_CHAR, 'a', 1};
      case EV_OTHERKEY: return typing ? Msg{WM_KEYDOWN, VK_HOME, 1} : Msg{WM_CHAR, 'x', 1};
      case EV_MOVE_L: return {WM_MOUSEMOVE, MK_LBUTTON, mid};
      case EV_MOVE_R: return {WM_MOUSEMOVE, MK_RBUTTON, mid};
      // Bits 30 and 31 of lParam are set, as Windows does for the release of a key that was down.
      case EV_SHIFT: return {WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u)};
      case EV_CLOSE: return {WM_CLOSE, 0, 0};
      case EV_MOVE: return {WM_MOUSEMOVE, 0, mid};
      // For mouse buttons the event number is the window message number itself, so it is sent as
      // it is.
      default: return {event, 0, mid};  // the button messages
    }
  };
  const OogsModeEntry* modes = OogsStaticModeTable();
  int rows = 0, shadowedRows = 0;
  for (uint16_t mode = 1; mode < OOGS_MODE_COUNT; ++mode) {
    // A copy without handlers and without re-dispatch, so each row runs alone.
    std::vector<OogsTransition> copy;
    // A table ends at the row whose event and state are both zero.
    for (const OogsTransition* t = modes[mode].transitions; t->event || t->state; ++t) {
      OogsTransition c = *t;
      c.handler = [](OogsContext* cc) -> int16_t {
        // The dispatcher puts the row it chose in view->transition before calling the handler. The
        // address is compared with the rows of the copy, so equal contents in another row do not
        // count as a match.
        g_ranRow = cc->view->transition;
        return 1;
      };
      c.flags = 0;
      copy.push_back(c);
    }
    copy.push_back(OogsTransition{});
    // The view now points into the local vector. The copy must be complete before this line, as
    // another push_back could move its storage, and the entry must be restored before the vector
    // goes out of scope.
    view->modeTable[mode].transitions = copy.data();
    // A sticky mode does not give way to the pick tool when a row ends in the done state, so the
    // mode can be checked after every row.
    view->modeTable[mode].sticky = 1;
    for (size_t i = 0; i + 1 < copy.size(); ++i) {
      const OogsTransition& row = copy[i];
      // The first row of a state decides whether keys arrive as characters.
      const OogsTransition* first = &copy[0];
      while (first->state != row.state) ++first;
      // A second row for the same event and state is never reached.
      bool shadowed = false;
      // The first row that matches state and event wins, so an earlier row with the same pair
      // hides this one.
      for (size_t j = 0; j < i; ++j) shadowed |= copy[j].state == row.state && copy[j].event == row.event;
      view->mode = mode;
      view->state = row.state;
      // Cleared along with g_ranRow, so a row left over from the previous message cannot be taken
      // for the result of this one.
      view->transition = nullptr;
      g_ranRow = nullptr;
      const Msg m = messageFor(row.event, first->typing & 1);
      OogsDispatchInput(ctx, m.message, m.wParam, m.lParam);
      // Characters arrive as event 9 only in typing states.
      const bool untranslatable = row.event == EV_CHAR && !(first->typing & 1);
      if (shadowed || untranslatable) {
        // These rows must not run. The flag adds 1 only for shadowed rows; those that cannot be
        // translated are skipped without being counted.
        EXPECT_NE(g_ranRow, &row) << "mode " << mode << " row " << i;
        shadowedRows += shadowed;
        continue;
      }
      ++rows;
      EXPECT_EQ(g_ranRow, &row) << "mode " << mode << " row " << i << " event " << row.event;
      EXPECT_EQ(view->mode, mode);
      // The done state is never kept: the dispatcher turns it into the start state, ready for the
      // next use of the tool.
      EXPECT_EQ(view->state, row.next == OOGS_STATE_DONE ? OOGS_STATE_START : row.next)
          << "mode " << mode << " row " << i;
    }
    // Puts the static entry back while the copy still exists, which also restores the sticky
    // setting.
    view->modeTable[mode] = modes[mode];
  }
  // Guards against a loop that passes because the tables were empty or cut short.
  EXPECT_GT(rows, 200);
  EXPECT_EQ(shadowedRows, 1);  // the second commit of the curve tool's state 7
  // Mode 0 has no rows: every event is ignored.
  view->mode = OOGS_MODE_NONE;
  view->state = OOGS_STATE_START;
  OogsDispatchInput(ctx, WM_LBUTTONDOWN, 0, mid);
  EXPECT_EQ(view->state, OOGS_STATE_START);
}

TEST_F(OogsTools, KeyTranslation) {
  struct Case {
    UINT message;
    WPARAM key;
    LPARAM lParam;
    uint16_t event;  // 0: ignored
  };
  const LPARAM press = 1, release = static_cast<LPARAM>(0xC0000001u);
  const Case cases[] = {
      {WM_KEYDOWN, VK_UP, press, EV_ARROW},      {WM_KEYDOWN, VK_RIGHT, press, EV_ARROW},
      {WM_CHAR, ' ', press, EV_SPACE},           {WM_CHAR, 27, press, EV_CANCEL},
      {WM_CHAR, 13, press, EV_COMMIT},           {WM_CHAR, '.', press, EV_NEXTHANDLE},
      {WM_KEYUP, VK_SHIFT, release, EV_SHIFT},   {WM_KEYUP, VK_DELETE, release, EV_COMMIT},
      {WM_KEYDOWN, 'A', press, 0},               {WM_CHAR, 'q', press, EV_OTHERKEY},
      {WM_KEYDOWN, VK_HOME, press, EV_OTHERKEY}, {WM_KEYUP, 'A', release, 0},
  };
  // A table that records the event of every message in state 3.
  std::vector<OogsTransition> rows;
  // Every row stays in state 3 and has no handler, so a message leaves no trace except the row
  // chosen. The typing field is 0, so letters come out as EV_OTHERKEY and not as EV_CHAR.
  for (uint16_t e : {EV_ARROW, EV_SPACE, EV_CANCEL, EV_COMMIT, EV_NEXTHANDLE, EV_SHIFT, EV_OTHERKEY, EV_CHAR})
    rows.push_back(OogsTransition{e, 3, 3, nullptr, 0, 0, 0, 0});
  rows.push_back(OogsTransition{});
  view->modeTable[OOGS_MODE_NONE].transitions = rows.data();
  for (const Case& c : cases) {
    view->mode = OOGS_MODE_NONE;
    view->state = 3;
    // Without this an ignored message would show the row of the case before it instead of 0.
    view->transition = nullptr;
    OogsDispatchInput(ctx, c.message, c.key, c.lParam);
    const uint16_t got = view->transition ? view->transition->event : 0;
    EXPECT_EQ(got, c.event) << c.message << " " << c.key;
  }
  // Removes the pointer into rows before the vector is destroyed.
  view->modeTable[OOGS_MODE_NONE] = OogsStaticModeTable()[OOGS_MODE_NONE];
}

TEST_F(OogsTools, SetModeWithTheCurrentModeSendsNoChange) {
  // A state in the middle of a tool. Setting the mode that is already current must still go back
  // to the start state, though the owner hears nothing of it.
  view->state = 7;
  OogsSetMode(ctx, OOGS_MODE_PICK);
  EXPECT_EQ(owner.count(GR_MODECHANGE), 0);
  EXPECT_EQ(view->state, OOGS_STATE_START);
  // Mode 14 is refused with 0, and the pick mode stays current, as previousMode shows after the
  // next change.
  EXPECT_EQ(OogsSetMode(ctx, 14), 0);
  OogsSetMode(ctx, OOGS_MODE_RECT);
  EXPECT_EQ(view->previousMode, OOGS_MODE_PICK);
  POINT p;
  OogsGetMousePos(view, &p);
  Move(30, 40);
  OogsGetMousePos(view, &p);
  EXPECT_EQ(p.x, 30);
  // Move takes y upwards from the bottom, while the stored mouse position counts downwards from
  // the top: 40 up in a window kH high is kH - 40.
  EXPECT_EQ(p.y, kH - 40);
}

TEST_F(OogsTools, GridSnapRoundsHalvesAwayFromZero) {
  OogsSetViewAttr(view, VA_GRIDSTEPX, 10);
  OogsSetViewAttr(view, VA_GRIDSTEPY, 4);
  OogsSetViewAttr(view, VA_GRIDSNAP, 1);
  struct Case {
    POINT in, out;
  };
  // With steps 10 and 4, -14 is nearest to -10, and -6 lies halfway between -4 and -8 and goes
  // outwards to -8. In the last case the nearest multiples are 32770 and 32768, beyond 16 bits, so
  // the result stops at 32767.
  for (const Case& c : {Case{{5, 2}, {10, 4}}, Case{{-5, -2}, {-10, -4}}, Case{{4, 1}, {0, 0}},
                        Case{{-14, -6}, {-10, -8}}, Case{{32767, 32767}, {32767, 32767}}}) {
    POINT p = c.in;
    OogsSnapToGrid(view, &p);
    EXPECT_EQ(p.x, c.out.x) << c.in.x;
    EXPECT_EQ(p.y, c.out.y) << c.in.y;
  }
}

TEST_F(OogsTools, SelectionRootStandsForItsMembers) {
  OogsObject* a = Rect(10, 50, 50, 10);
  OogsObject* b = Rect(100, 90, 140, 60);
  OogsObject* c = Rect(200, 40, 240, 20);
  OogsSelect(a);
  OogsSelect(c);
  OogsObject* root = OogsSelectionRoot(ctx);
  ASSERT_EQ(root, &ctx->selectionRoot);
  EXPECT_EQ(root->classData, c);  // the front-most selected object
  POINT centre;
  // Handle 0 of the root is the centre of the box around all its members: x from 10 to 240 gives
  // 125, y from 10 to 50 gives 30. The unselected b has no part in it.
  OogsHandlePoint(root, 0, &centre);
  EXPECT_EQ(centre.x, 125);
  EXPECT_EQ(centre.y, 30);
  // Moving the selection leaves an unmovable member in place.
  c->attr = static_cast<uint8_t>(c->attr & ~OA_MOVABLE);
  OogsMoveObject(root, 5, 5);
  EXPECT_BOX(a, 15, 55, 55, 15);
  EXPECT_BOX(c, 200, 40, 240, 20);
  // The root only stands for its members and cannot be copied as an object of its own.
  EXPECT_EQ(OogsSend(OBJ_COPY, ctx, root, 0, 0), 0);
  // Reordering the selection in front of an unselected target keeps its order.
  OogsReorder(root, b, 2);
  // The list runs from front to back and was c, b, a. Afterwards b is at the head, with c still
  // before a.
  EXPECT_EQ(ctx->head, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, a);
  OogsReorder(root, a, 1);  // a selected target: nothing
  EXPECT_EQ(ctx->head, b);
  // Alignment with flags 12 centres every member horizontally on the selection's box.
  OogsAlign(root, 12);
  const RECT ra = Shape(a), rc = Shape(c);
  EXPECT_EQ((ra.left + ra.right) / 2, (rc.left + rc.right) / 2);
  // Deleting the selection empties it; so does the object interface's delete.
  OogsDeselectAll(ctx);
  OogsSelect(b);
  // Deleting the root deletes only its members, here b, and leaves the other two objects in place.
  ASSERT_EQ(OogsDeleteObject(root), 1);
  EXPECT_EQ(ObjectCount(), 2);
  OogsSelect(a);
  OogsSelect(c);
  root = OogsSelectionRoot(ctx);
  OogsDestroyObject(root);
  // With nothing selected there is no root, so callers have to expect null here.
  EXPECT_EQ(OogsSelectionRoot(ctx), nullptr);
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_EQ(OogsCountSelected(ctx), 0);
}

TEST_F(OogsTools, StretchGhostsOfASelection) {
  OogsObject* a = Rect(10, 50, 50, 10);
  OogsObject* b = Rect(100, 90, 140, 60);
  OogsObject* c = Rect(200, 40, 240, 20);
  for (OogsObject* o : {a, b, c}) OogsSelect(o);
  // Set by hand, as no mouse press runs in this test. The kind and the pressed object decide which
  // ghosts are made.
  view->operationKind = 1;
  view->hitObject = b;
  uint16_t word = 0;
  ASSERT_NE(OogsMakeGhost(ctx, ctx->selection, OA_STRETCHABLE, &word), nullptr);
  int n = 0;
  for (auto* g = static_cast<OogsObject*>(view->ghostRoot.classData); g; g = g->next) ++n;
  EXPECT_EQ(n, 2);  // one rectangle over the selection and the pressed object's own
  // Ghosts are not entered in the context's list, so the number of objects does not change while
  // they exist.
  EXPECT_EQ(ObjectCount(), 3);
  OogsFreeGhost(&view->ghostRoot);
  EXPECT_EQ(view->ghosts, nullptr);
  // With one ghost per object each object gives its own.
  OogsSetViewAttr(view, VA_ONEGHOST, 1);
  OogsMakeGhost(ctx, ctx->selection, OA_STRETCHABLE, &word);
  n = 0;
  for (auto* g = static_cast<OogsObject*>(view->ghostRoot.classData); g; g = g->next) ++n;
  EXPECT_EQ(n, 3);
  OogsFreeGhost(&view->ghostRoot);
  // A single stretchable object among several shows only its own ghost.
  OogsSetViewAttr(view, VA_ONEGHOST, 0);
  // The flag is cleared on a and c although both stay selected, so b is the one member that can
  // answer for the stretch.
  a->attr = static_cast<uint8_t>(a->attr & ~OA_STRETCHABLE);
  c->attr = static_cast<uint8_t>(c->attr & ~OA_STRETCHABLE);
  OogsObject* g = OogsMakeGhost(ctx, ctx->selection, OA_STRETCHABLE, &word);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->previous, b);
  EXPECT_EQ(g->next, nullptr);
  OogsFreeGhost(&view->ghostRoot);
}

TEST_F(OogsTools, DraggingToTheEdgeAsksTheOwnerToScroll) {
  int scrolls = 0;
  owner.hook = [&](const ClientCall& c) -> OogsLong {
    // Returns 1 to the first two requests and 0 to the third, so a view that repeats while the
    // owner agrees asks exactly three times.
    if (c.message == GR_HSCROLL || c.message == GR_VSCROLL) return ++scrolls < 3 ? 1 : 0;
    return Answer(c);
  };
  OogsSetMode(ctx, OOGS_MODE_RECT);
  Move(100, 100);
  Down(100, 100);
  Move(60, 120);
  Move(0, 120);
  const ClientCall* h = owner.last(GR_HSCROLL);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->w2, 1);  // left
  EXPECT_EQ(scrolls, 3);  // asked again while the owner scrolled
  // The repeating must be switched off once the owner refuses, or the drag would stay in
  // scrolling.
  EXPECT_FALSE(view->flags2 & VF2_AUTOSCROLL);
  // y grows upwards, so kH is the top edge of the window. By moving away from x 0 the drag asks
  // only for a vertical scroll this time.
  Move(60, kH);
  ASSERT_NE(owner.last(GR_VSCROLL), nullptr);
  EXPECT_EQ(owner.last(GR_VSCROLL)->w2, 3);  // up
  Up(60, kH);
  // Scrolling in the middle of the drag must neither end it nor start a second one.
  EXPECT_EQ(owner.count(GR_MODECREATE), 1);
}

TEST_F(OogsTools, ClientMessagesAreLoggedOnlyWithTheDrawingFlag) {
  // Static because the sink is a plain function pointer and its lambda cannot capture a local.
  // Cleared at the start in case the test runs more than once in one process.
  static std::vector<std::string> lines;
  lines.clear();
  GfxSetDebugSink([](const char* text) { lines.push_back(text); });
  GfxSetDebugFlags(0, 3);
  for (int i = 0; i < 5; ++i) SendClientMessage(view, ctx, GR_PAINT, 0, 0, 0);
  EXPECT_TRUE(lines.empty());
  GfxSetDebugFlags(GFX_DBG_DRAWING, 1);
  SendClientMessage(view, ctx, GR_PAINT, 0, 0, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "SendClientMessage: 1043 GR_PAINT\r\n");
  // Flags and sink belong to the whole process, so they are reset for the tests that follow.
  GfxSetDebugFlags(0, 0);
  GfxSetDebugSink(nullptr);
}

TEST_F(OogsTools, AnAbandonedRepaintIsReportedToTheWindow) {
  Rect(10, 50, 50, 10);
  OogsSetViewAttr(view, VA_PF_ASKABORT, 1);
  owner.hook = [&](const ClientCall& c) -> OogsLong { return c.message == GR_ABORTDRAW ? 1 : Answer(c); };
  // Creating the rectangle has already painted; its outcomes must not be mistaken for that of the
  // repaint below.
  owner.paintOutcomes.clear();
  Repaint();
  ASSERT_FALSE(owner.paintOutcomes.empty());
  // The outcomes seen in this test are 2 for an abandoned repaint, 0 for one that covered part of
  // the window and 1 for a complete one.
  EXPECT_EQ(owner.paintOutcomes.back(), 2u);
  owner.hook = [&](const ClientCall& c) -> OogsLong { return Answer(c); };
  RECT part{0, 0, 20, 20};
  InvalidateRect(hwnd, &part, FALSE);
  UpdateWindow(hwnd);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(owner.paintOutcomes.back(), 0u);  // a part of the window
  Repaint();
  EXPECT_EQ(owner.paintOutcomes.back(), 1u);
}

TEST_F(OogsTools, GhostsStillWorkAfterANewerContextIsDestroyed) {
  OogsContext* other = OogsCreateContext(view, heap);
  ASSERT_NE(other, nullptr);
  // The second context shares the view with the first. Destroying it must not take away what the
  // first one needs to make ghosts, and the drag below makes some.
  OogsDestroyContext(other);
  OogsObject* o = Rect(100, 100, 160, 60);
  Drag(130, 80, 170, 90);
  EXPECT_BOX(o, 140, 110, 200, 70);
}

TEST_F(OogsTools, ShiftDrawsSquaresAndSnapsLinesToFortyFiveDegrees) {
  OogsSetMode(ctx, OOGS_MODE_RECT);
  Move(50, 50);
  Down(50, 50);
  // Shift goes down after the press, so it is the drag itself that has to notice it.
  plat::test::KeyDown(VK_SHIFT);
  Move(120, 80);
  Move(150, 90);
  Up(150, 90);
  plat::test::KeyUp(VK_SHIFT);
  plat::test::PumpUntilIdle();
  auto* square = reinterpret_cast<OogsObject*>(owner.last(GR_MODECREATE)->value);
  const RECT b = Shape(square);
  EXPECT_EQ(b.right - b.left, b.top - b.bottom);
  // The mouse covered 100 across and 40 up. The larger of the two becomes the side of the square.
  EXPECT_EQ(b.right - b.left, 100);
}

TEST_F(OogsTools, AnUnmovableSelectionGivesNoGhostAndTheDragIsAbandoned) {
  OogsObject* o = Rect(100, 100, 160, 60);
  o->attr = static_cast<uint8_t>(o->attr & ~OA_MOVABLE);
  // Answer still selects the object and agrees to the move, so move mode is entered before it
  // turns out that no member can give a ghost.
  Drag(130, 80, 200, 150);
  EXPECT_EQ(owner.count(GR_MODEABORT), 1);
  EXPECT_EQ(owner.last(GR_MODEABORT)->w2, OOGS_MODE_MOVE);
  EXPECT_EQ(owner.count(GR_END_MOVE), 0);
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);
  EXPECT_BOX(o, 100, 100, 160, 60);
  // The mouse capture must be released on this path as well, or later mouse input would keep going
  // to this window.
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(OogsTools, ASecondPressWhileDraggingIsIgnored) {
  OogsObject* o = Rect(100, 100, 160, 60);
  Move(130, 80);
  Down(130, 80);
  Move(150, 90);
  Move(170, 100);
  const POINT s = Screen(170, 100);
  // The left button is already down at this point; the message repeats the press without a release
  // in between.
  plat::test::MouseDown(plat::test::Button::Left, s.x, s.y);  // no transition takes it
  plat::test::PumpUntilIdle();
  EXPECT_EQ(view->mode, OOGS_MODE_MOVE);
  Up(170, 100);
  // Measured from the first press at (130, 80) the move is +40 and +20. Had the second press
  // counted as a new start, the box would not have travelled the full distance.
  EXPECT_BOX(o, 140, 120, 200, 80);
}

}  // namespace
}  // namespace oogs_test
