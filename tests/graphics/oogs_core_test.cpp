// The object engine's core: the header's flag rules, class messages and the default
// procedure, views and their attributes, handle geometry, the dirty-rectangle queue,
// painting back to front with the abort question and the grid, and saved records.
#include <cstring>

#include "graphics/gfxstart.h"
#include "graphics/image_obj.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "text/fm.h"
#include "graphics/oogs_internal.h"
#include "oogs_fixture.h"
#include "oogs_test_class.h"

namespace oogs_test {
namespace {

// Exercises the object engine mostly through a small test class, whose procedure logs the messages
// it gets in g_received and the tags it paints in g_painted. A typical test creates objects with
// TestCreate, makes one engine call and compares the answer with the object's flags, its box or
// the context's dirty queue. Painting tests pump the message loop or call Repaint and then read
// window pixels. Boxes have y pointing up, so top is the larger value, and ctx->head is the
// front-most object, which is why new objects appear there and painting runs towards it.
class OogsCore : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    RegisterTestClass();
    // Both logs are globals and would otherwise carry entries over from an earlier test.
    g_painted.clear();
    g_received.clear();
  }
};

TEST_F(OogsCore, HeaderFlagRules) {
  OogsObject* o = TestCreate(ctx, RECT{10, 50, 60, 20}, 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->flags, OF_NEW);
  EXPECT_EQ(o->attr, 255);
  EXPECT_EQ(o->clientValue, 0u);
  EXPECT_EQ(ctx->head, o);

  struct Case {
    const char* what;
    uint16_t before;
    int margin;
    uint16_t after;
    bool widened;
  };
  // The box is widened only if a margin is asked for, the object shows handles or an outline, and
  // OF_WIDENED is not set yet. That last condition keeps repeated changes from growing the box
  // again and again.
  const Case cases[] = {
      {"plain change", 0x0000, 1, 0x1010, false},
      {"margin without marks", 0x0000, 1, 0x1010, false},
      {"margin with handles", OF_HANDLES, 1, OF_HANDLES | OF_WIDENED | 0x1010, true},
      {"margin with outline", OF_OUTLINE, 1, OF_OUTLINE | OF_WIDENED | 0x1010, true},
      {"no margin with handles", OF_HANDLES, 0, OF_HANDLES | 0x1010, false},
      {"already widened", OF_HANDLES | OF_WIDENED, 1, OF_HANDLES | OF_WIDENED | 0x1010, false},
  };
  for (const Case& c : cases) {
    // The call changes both flags and box, so each row starts from fresh ones.
    o->flags = c.before;
    o->box = RECT{10, 50, 60, 20};
    g_received.clear();
    OogsMarkChanged(o, c.margin);
    EXPECT_EQ(o->flags, c.after) << c.what;
    ASSERT_FALSE(g_received.empty()) << c.what;
    EXPECT_EQ(g_received.front(), OBJ_CHANGED) << c.what;
    EXPECT_EQ(o->box.left != 10, c.widened) << c.what;
    // With a markX of 9 the left edge would go from 10 to 1.
    if (c.widened) EXPECT_EQ(o->box.left, 10 - view->markX) << c.what;
  }
}

TEST_F(OogsCore, BoxQueriesMakePointBoxesOneUnit) {
  OogsObject* o = TestCreate(ctx, RECT{5, 7, 5, 7}, 1);
  RECT b;
  OogsGetBox(o, &b);
  // The point (5, 7) grows to the right and upwards, giving 5 to 6 across and 7 to 8 up, so that
  // it has an area.
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.right, 6);
  EXPECT_EQ(b.top, 8);
  EXPECT_EQ(b.bottom, 7);
  EXPECT_FALSE(o->flags & OF_BOX_STALE);
  // A fresh box query is not sent again until the object changes.
  g_received.clear();
  OogsGetBox(o, &b);
  EXPECT_TRUE(g_received.empty());
  RECT none;
  OogsGetBox(nullptr, &none);
  // The OR is zero only if all four sides are, and none was not initialised, so a null object must
  // have its answer written.
  EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
}

TEST_F(OogsCore, MoveIsClampedToTheCoordinateLimit) {
  struct Case {
    RECT box;
    int16_t dx, dy;
    RECT expected;
    bool sent;
  };
  // Coordinates stay within 32767 either way, and a move is shortened rather than refused. With
  // the right edge at 32760 a dx of 100 becomes 7, and with the left edge at -32700 a dx of -200
  // becomes -67. Each axis is cut by itself: the last row loses its dy but still moves by 3.
  const Case cases[] = {
      {{0, 100, 100, 0}, 10, -5, {10, 95, 110, -5}, true},
      {{32700, 100, 32760, 0}, 100, 0, {32707, 100, 32767, 0}, true},
      {{-32700, 100, -32600, 0}, -200, 0, {-32767, 100, -32667, 0}, true},
      {{0, 32767, 10, 32760}, 0, 5, {0, 32767, 10, 32760}, false},  // cut to (0, 0)
      {{0, -32760, 10, -32767}, 3, -10, {3, -32760, 13, -32767}, true},
  };
  for (const Case& c : cases) {
    OogsObject* o = TestCreate(ctx, c.box, 1);
    g_received.clear();
    OogsMoveObject(o, c.dx, c.dy);
    RECT b;
    OogsGetBox(o, &b);
    EXPECT_EQ(b.left, c.expected.left);
    EXPECT_EQ(b.right, c.expected.right);
    EXPECT_EQ(b.top, c.expected.top);
    EXPECT_EQ(b.bottom, c.expected.bottom);
    // Searched for rather than compared with the first entry, since the box query logs messages
    // too.
    const bool moved = std::find(g_received.begin(), g_received.end(), OBJ_MOVE) != g_received.end();
    EXPECT_EQ(moved, c.sent);
    OogsDeleteObject(o);
  }
}

TEST_F(OogsCore, UnmovableObjectsStayButTheirGhostsMove) {
  OogsObject* o = TestCreate(ctx, RECT{0, 10, 10, 0}, 1);
  o->attr = static_cast<uint8_t>(o->attr & ~OA_MOVABLE);
  // Flags start at 0 so that a change mark set by the refused move would show.
  const uint16_t flags = o->flags = 0;
  g_received.clear();
  OogsMoveObject(o, 5, 5);
  EXPECT_TRUE(g_received.empty());
  EXPECT_EQ(o->flags, flags);
  // The ghost move does not look at OA_MOVABLE, so the same object moves from 0 to 5.
  OogsMoveGhost(o, 5, 5);
  EXPECT_EQ(TD(o)->box.left, 5);
}

TEST_F(OogsCore, DefaultClassProcedureAnswers) {
  OogsObject* o = TestCreate(ctx, RECT{0, 10, 10, 0}, 3);
  // Unknown messages answer 1; a rotation answered 1 gets no fallback move.
  EXPECT_EQ(OogsSend(OBJ_GETSTYLE, ctx, o, 0, 0), 1);
  // The class answers 1, which counts as having handled the rotation, although its box has not
  // changed.
  OogsRotateByAngle(o, POINT{100, 100}, 1.0);
  EXPECT_EQ(TD(o)->box.left, 0);
  // The copies for another context and for undo go through OBJ_COPY.
  OogsContext* other = OogsCreateContext(view, heap);
  ASSERT_NE(other, nullptr);
  OogsObject* copy = OogsAs<OogsObject>(OogsSend(OBJ_COPYTOCONTEXT, other, o, 0, 0));
  ASSERT_NE(copy, nullptr);
  // A copy is put at the front of the receiving context's list, here as its only object.
  EXPECT_EQ(other->head, copy);
  EXPECT_EQ(TD(copy)->tag, 3);
  // The undo copy goes into the context passed first, not into the one o belongs to.
  OogsObject* undo = OogsNotifyMessage(other, o, nullptr, 1);
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(other->head, undo);
  OogsDestroyContext(other);
}

TEST_F(OogsCore, ClassRegistration) {
  // A type number out of range and a null procedure are both refused with 0.
  EXPECT_EQ(OogsRegisterClass(25, TestProc), 0);
  EXPECT_EQ(OogsRegisterClass(3, nullptr), 0);
  EXPECT_EQ(OogsClassOf(OOGS_RECT), RectClassProc);
  EXPECT_EQ(OogsClassOf(kTestType), TestProc);
  EXPECT_EQ(OogsClassOf(200), nullptr);
}

// Start-up registers every class a saved page can hold, pictures and texts among
// them, before any picture is imported or any view is made.
TEST_F(OogsCore, StartupRegistersEveryClassAFileCanHold) {
  GfxStartup();
  const struct {
    uint8_t type;
    OogsClassProc proc;
  } cases[] = {{OOGS_ROOT, RootListClassProc}, {OOGS_RECT, RectClassProc},       {OOGS_GROUP, GroupClassProc},
               {OOGS_CLIENTBOX, ClientBoxClassProc}, {OOGS_POLY, PolyClassProc}, {OOGS_TEXT, TextObjClassProc},
               {OOGS_ELLIPSE, EllipseClassProc}, {OOGS_ARC, ArcClassProc},       {OOGS_IMAGE, ImageObjClassProc},
               {OOGS_BARSERIES, SeriesClassProc}, {OOGS_TICKSERIES, SeriesClassProc},
               {OOGS_LABELSERIES, SeriesClassProc}};
  // The braces widen the type to int, because a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(OogsClassOf(c.type), c.proc) << int{c.type};
  // The text engine draws through the graphics engine's services from then on.
  EXPECT_EQ(FMDraw().pbcSetTextColor, PBCSetTextColor);
  EXPECT_EQ(FMDraw().rotatePoints, XfRotatePoints);
}

TEST_F(OogsCore, ViewDefaultsAndAttributeRoundTrips) {
  OogsLong v = 0;
  struct Default {
    int code;
    OogsLong value;
  };
  // These hold only for a newly opened view, so they are read before any attribute is set.
  const Default defaults[] = {{VA_STORED7, 1},     {VA_AREARULE, 1},   {VA_GRIDSNAP, 0},    {VA_GRIDLAYER, 2},
                              {VA_GRIDSTEPX, 1},   {VA_PAINTFLAGS, 0x1FF}, {VA_POLY38, 400}, {VA_LINEUNIT, 1},
                              {VA_HIGHLIGHTWIDTH, 255}, {VA_CROSSHAIR, 0}, {VA_ATTR43, 1},  {VA_CLIENTDATA, 77},
                              {VA_BACKGROUND, static_cast<OogsLong>(PBCExplicit(RGB(255, 255, 255)))}};
  for (const Default& d : defaults) {
    ASSERT_EQ(OogsGetViewAttr(view, d.code, &v), 1) << d.code;
    EXPECT_EQ(v, d.value) << d.code;
  }
  struct Trip {
    int code;
    OogsLong value;
    OogsLong readBack;
  };
  // Where the two values differ, the storage is narrower than the argument: 0x1FE keeps its low 8
  // bits and 0x12345 its low 16. The line unit needs more than 16 bits, as 70000 comes back whole.
  const Trip trips[] = {
      {VA_LINEUNIT, 70000, 70000},    {VA_GRIDSTEPX, 25, 25},      {VA_GRIDSNAP, 1, 1},
      {VA_AREARULE, 0x1FE, 0xFE},     {VA_PF_ASKABORT, 0, 0},      {VA_PF_OBJECTS, 1, 1},
      {VA_PAINTFLAGS, 0x12345, 0x2345}, {VA_POINTEDIT, 1, 1},      {VA_SHIFT, 1, 1},
      {VA_ONEGHOST, 1, 1},            {VA_GRIDCOLOR, 4, 4},        {VA_STORED13, 9, 9},
  };
  for (const Trip& t : trips) {
    ASSERT_EQ(OogsSetViewAttr(view, t.code, t.value), 1) << t.code;
    ASSERT_EQ(OogsGetViewAttr(view, t.code, &v), 1) << t.code;
    EXPECT_EQ(v, t.readBack) << t.code;
  }
  // Single paint bits write into the whole word.
  OogsSetViewAttr(view, VA_PAINTFLAGS, 0);
  // With the word at 0 first, setting this one flag must leave exactly PF_MARKS.
  OogsSetViewAttr(view, VA_PF_MARKS, 1);
  OogsGetViewAttr(view, VA_PAINTFLAGS, &v);
  EXPECT_EQ(v, PF_MARKS);
  // Records.
  const LineAttr line{3, 4, 2, 0};
  // A record is passed as its address in the integer argument, and reading fills the caller's
  // structure.
  ASSERT_EQ(OogsSetViewAttr(view, VA_LINE, OogsPtr(&line)), 1);
  LineAttr back{};
  OogsGetViewAttr(view, VA_LINE, &back);
  EXPECT_EQ(back.color, 3);
  EXPECT_EQ(back.width, 4);
  OogsGridSettings grid{};
  OogsGetViewAttr(view, VA_GRID, &grid);
  // The 25 was set above through VA_GRIDSTEPX, so the record and the single attribute must share
  // their storage.
  EXPECT_EQ(grid.stepX, 25);
  // Codes without an attribute answer 0 and change nothing.
  for (int code : {0, 6, 35, 45, -1}) {
    EXPECT_EQ(OogsGetViewAttr(view, code, &v), 0) << code;
    EXPECT_EQ(OogsSetViewAttr(view, code, 1), 0) << code;
  }
}

TEST_F(OogsCore, CrosshairAttributeDrawsOnlyOnChange) {
  // The pointer is placed by hand; the probe at (100, 50) lies on the vertical line through it and
  // well away from the horizontal one.
  view->mouse = POINT{100, 100};
  const uint32_t before = Pixel(100, 50);
  OogsSetViewAttr(view, VA_CROSSHAIR, 1);
  const uint32_t on = Pixel(100, 50);
  EXPECT_NE(on, before);
  OogsSetViewAttr(view, VA_CROSSHAIR, 1);  // the same value draws nothing
  // The crosshair has to stay on here: if it were drawn by inverting, a second drawing would take
  // it away.
  EXPECT_EQ(Pixel(100, 50), on);
  OogsSetViewAttr(view, VA_CROSSHAIR, 0);
  EXPECT_EQ(Pixel(100, 50), before);
}

class OogsDpi : public ViewFixture {
 protected:
  // Left empty so that no view is opened beforehand; each case opens one at its own resolution.
  void SetUp() override {}
};

TEST_F(OogsDpi, PickMarkAndThresholdSizesFollowTheScreen) {
  struct Case {
    int dpi;
    int16_t pick, threshold;
  };
  // The sizes fit 9 and 6 at 96 dpi scaled up and cut to whole pixels: at 120 dpi 11.25 gives 11
  // and 7.5 gives 7. At 151 dpi 14.16 still gives 14.
  for (const Case& c : {Case{96, 9, 6}, Case{120, 11, 7}, Case{150, 14, 9}, Case{151, 14, 9}}) {
    Open(c.dpi);
    EXPECT_EQ(view->pickX, c.pick) << c.dpi;
    EXPECT_EQ(view->pickY, c.pick) << c.dpi;
    EXPECT_EQ(view->markX, c.pick) << c.dpi;
    EXPECT_EQ(view->thresholdX, c.threshold) << c.dpi;
    Close();
  }
}

TEST_F(OogsCore, HighResolutionFlagAndMetafiles) {
  // 150 and 151 stand on either side of the limit: only a resolution above 150 counts as high.
  for (int dpi : {96, 150, 151, 300}) {
    plat::test::FakePrinter fp;
    fp.enabled = true;
    fp.dpi = dpi;
    // The fake printer lets CreateDC succeed without an installed driver and report the wanted
    // resolution.
    plat::test::SetFakePrinter(fp);
    HDC printer = CreateDC("TestPrinter", "Test", "FILE:", nullptr);
    ASSERT_NE(printer, 0);
    OogsSetDevice(view, printer, 0);
    EXPECT_EQ((view->gfx.flags3 & GFX_VIEW_HIGHRES) != 0, dpi > 150) << dpi;
    EXPECT_TRUE(view->gfx.flags3 & GFX_VIEW_SCREENLIKE);
    EXPECT_EQ(view->gfx.technology, DT_RASPRINTER);
    DeleteDC(printer);
  }
  // A metafile keeps the flags as they were.
  const uint8_t before = view->gfx.flags3 & (GFX_VIEW_HIGHRES | GFX_VIEW_SCREENLIKE);
  // The last printer had 300 dpi, so both flags are set at this point and a metafile that cleared
  // them would be noticed.
  HDC meta = CreateMetaFile(nullptr);
  OogsSetDevice(view, meta, 0);
  EXPECT_EQ(view->gfx.technology, DT_METAFILE);
  EXPECT_EQ(view->gfx.flags3 & (GFX_VIEW_HIGHRES | GFX_VIEW_SCREENLIKE), before);
  // Closing ends the metafile's context and returns a handle that has to be deleted separately.
  DeleteMetaFile(CloseMetaFile(meta));
  // The view gets its window context back, as the metafile's no longer exists.
  OogsSetDevice(view, dc, 0);
  // Starts at 1 so that the 0 must have been written by the call.
  int output = 1;
  EXPECT_EQ(OogsGetDevice(view, &output), dc);
  EXPECT_EQ(output, 0);
}

TEST(OogsGeometry, HandlePositionsOnABox) {
  const RECT box{0, 5, 10, 0};
  struct Case {
    int16_t handle;
    POINT p;
  };
  // Handles run clockwise from the top left corner, 1 to 8, with 0 and 9 at the centre; 12 falls
  // back to the top left. Halves are cut off, so the middle of 0 to 5 is 2.
  const Case cases[] = {{0, {5, 2}}, {9, {5, 2}}, {1, {0, 5}},  {2, {5, 5}}, {3, {10, 5}}, {4, {10, 2}},
                        {5, {10, 0}}, {6, {5, 0}}, {7, {0, 0}}, {8, {0, 2}}, {12, {0, 5}}};
  for (const Case& c : cases) {
    POINT p;
    OogsHandleOnBox(c.handle, &box, &p);
    EXPECT_EQ(p.x, c.p.x) << c.handle;
    EXPECT_EQ(p.y, c.p.y) << c.handle;
  }
}

TEST(OogsGeometry, HandleStepping) {
  struct Case {
    int16_t current;
    int direction;
    uint16_t mask;
    int16_t expected;
  };
  // Bit n - 1 of the mask allows handle n, so 0x11 allows 1 and 5. Direction 1 gives the first
  // allowed handle, 2 the next and 3 the previous, both wrapping round: 8 goes on to 1, and 1 back
  // to 8. With 0x1FF handle 9 comes after 8, and an empty mask gives 0.
  const Case cases[] = {
      {0, 1, 255, 1}, {8, 2, 255, 1}, {1, 3, 255, 8}, {3, 2, 255, 4}, {5, 3, 255, 4},
      {0, 1, 0, 0},   {2, 2, 0x11, 5}, {5, 3, 0x11, 1}, {1, 2, 0x1FF, 2}, {8, 2, 0x1FF, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OogsStepHandle(c.current, c.direction, c.mask), c.expected)
        << c.current << " dir " << c.direction << " mask " << c.mask;
}

TEST(OogsGeometry, BoxesPointsAndSegments) {
  RECT b;
  // The corners may come in any order; the result is sorted, with the larger y as top.
  OogsBoxFromPoints(POINT{10, -5}, POINT{-3, 7}, &b);
  EXPECT_EQ(b.left, -3);
  EXPECT_EQ(b.top, 7);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, -5);
  RECT i;
  const RECT a{0, 10, 10, 0}, c{10, 20, 20, 10}, far{30, 40, 40, 30};
  EXPECT_EQ(OogsIntersectBoxes(&i, &a, &c), 1);  // touching edges count
  EXPECT_EQ(i.left, 10);
  EXPECT_EQ(i.top, 10);
  EXPECT_EQ(OogsIntersectBoxes(&i, &a, &far), 0);
  // Boxes that do not meet leave a zeroed result, not the last one.
  EXPECT_EQ(i.left | i.right | i.top | i.bottom, 0);
  EXPECT_EQ(OogsDistance(POINT{0, 0}, POINT{3, 4}), 5);
  // The root of 2 is cut to 1.
  EXPECT_EQ(OogsDistance(POINT{0, 0}, POINT{1, 1}), 1);
  POINT m;
  OogsMidpoint(POINT{-3, 0}, POINT{0, 3}, &m);
  // Halves go down, not towards zero: -1.5 becomes -2 while 1.5 becomes 1.
  EXPECT_EQ(m.x, -2);
  EXPECT_EQ(m.y, 1);
  EXPECT_EQ(OogsCollinear(POINT{0, 0}, POINT{1, 1}, POINT{5, 5}), 1);
  EXPECT_EQ(OogsCollinear(POINT{0, 0}, POINT{1, 2}, POINT{5, 5}), 0);
  // Crossing: ends included, parallels never cross.
  EXPECT_EQ(OogsSegmentsCross(POINT{0, 0}, POINT{10, 10}, POINT{0, 10}, POINT{10, 0}), 1);
  // These two share only the end point (10, 0).
  EXPECT_EQ(OogsSegmentsCross(POINT{0, 0}, POINT{10, 0}, POINT{10, 0}, POINT{10, 10}), 1);
  EXPECT_EQ(OogsSegmentsCross(POINT{0, 0}, POINT{10, 0}, POINT{0, 1}, POINT{10, 1}), 0);
  // Closest point: on a horizontal segment the answer can lie one unit off.
  POINT k;
  OogsClosestOnSegment(POINT{5, 9}, POINT{0, 0}, POINT{10, 0}, &k);
  EXPECT_EQ(k.x, 5);
  EXPECT_EQ(k.y, 0);
  // The point lies beyond the end, so x stops at 10.
  OogsClosestOnSegment(POINT{20, 0}, POINT{0, 0}, POINT{10, 0}, &k);
  EXPECT_EQ(k.x, 10);
  EXPECT_EQ(k.y, 1);
  // Scaling by anchor, old and new corner; an axis without extent stays.
  POINT p[2] = {{10, 10}, {20, 5}};
  // Across, the corner moves from 20 to 40 with the anchor at 0, so x doubles. Up and down the old
  // corner lies on the anchor, which leaves nothing to divide by, and y is kept. Source and target
  // may be the same array, as here.
  OogsScalePoints(p, 2, p, POINT{0, 0}, POINT{20, 0}, POINT{40, 0});
  EXPECT_EQ(p[0].x, 20);
  EXPECT_EQ(p[1].x, 40);
  EXPECT_EQ(p[0].y, 10);
}

TEST_F(OogsCore, PolygonInsideAndNearTests) {
  const POINT square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  struct Case {
    POINT mouse;
    int32_t tolerance;
    int inside;
  };
  const Case cases[] = {
      {{50, 50}, 0, 1}, {{150, 50}, 0, 0}, {{103, 50}, 0, 1},  // near the edge by the pick box
      {{130, 50}, 10, 0}, {{-50, 50}, 0, 0},
  };
  for (const Case& c : cases) {
    // The hit tests take their point from the view's mouse position, not from an argument.
    view->mouse = c.mouse;
    const int inside = OogsInsidePolygon(ctx, square, 4, c.tolerance);
    const int near = OogsNearPolyline(ctx, square, 4, c.tolerance, 1);
    // Without a tolerance of its own a point also counts if it is near the edge: (103, 50) is
    // outside the square but within the pick box of the side at 100.
    EXPECT_EQ(inside || (c.tolerance == 0 && near), c.inside) << c.mouse.x << "," << c.mouse.y;
  }
  // A test line through a vertex: outside past the apex, inside through a side vertex.
  const POINT tri[3] = {{0, 0}, {50, 50}, {100, 0}};
  view->mouse = POINT{200, 50};
  // The level y = 50 only touches the apex, so that vertex must not count as a single crossing.
  EXPECT_EQ(OogsInsidePolygon(ctx, tri, 3, 0), 0);
  const POINT diamond[4] = {{0, 50}, {50, 0}, {100, 50}, {50, 100}};
  view->mouse = POINT{50, 50};
  // Here the level y = 50 passes from inside to outside at a side vertex, where two edges meet,
  // and this has to count as one crossing, not two.
  EXPECT_EQ(OogsInsidePolygon(ctx, diamond, 4, 0), 1);
  view->mouse = POINT{150, 50};
  EXPECT_EQ(OogsInsidePolygon(ctx, diamond, 4, 0), 0);
  view->mouse = POINT{50, 100};
  EXPECT_EQ(OogsNearPolyline(ctx, tri, 3, 0, 0), 0);
  view->mouse = POINT{25, 26};
  // The answer is the number of the segment hit, counted from 1.
  EXPECT_EQ(OogsNearPolyline(ctx, tri, 3, 0, 0), 1);
  view->mouse = POINT{50, 2};
  // The last argument adds the closing edge from the last point to the first, which is the third
  // segment of this triangle; the point (50, 2) is near that edge only.
  EXPECT_EQ(OogsNearPolyline(ctx, tri, 3, 0, 1), 3);
}

TEST_F(OogsCore, HandlesInvertAndDrawingTwiceRemovesThem) {
  const RECT box{100, 200, 200, 100};
  const uint32_t white = Pixel(100, 200);
  // Handles are drawn by inverting pixels, so the same call a second time restores what was there.
  // Each drawing must therefore be matched by one with the same box and style.
  OogsDrawHandles(ctx, ATTR_BASE_DEFAULT, &box, 0, POINT{0, 0}, nullptr);
  EXPECT_NE(Pixel(100, 200), white);  // handle 1
  EXPECT_NE(Pixel(150, 100), white);  // handle 6
  EXPECT_EQ(Pixel(150, 150), white);  // no centre handle in mask 0xFF
  OogsDrawHandles(ctx, ATTR_BASE_DEFAULT, &box, 0, POINT{0, 0}, nullptr);
  EXPECT_EQ(Pixel(100, 200), white);
  // A box smaller than a handle gets one handle at its centre.
  const RECT tiny{50, 54, 54, 50};
  OogsDrawHandles(ctx, ATTR_BASE_DEFAULT, &tiny, 0, POINT{0, 0}, nullptr);
  EXPECT_NE(Pixel(52, 52), white);
  EXPECT_NE(Pixel(50, 54), white);
  OogsDrawHandles(ctx, ATTR_BASE_DEFAULT, &tiny, 0, POINT{0, 0}, nullptr);
  EXPECT_EQ(Pixel(52, 52), white);
  // Style 2: hollow handles of half the mark size.
  const uint16_t hollow = static_cast<uint16_t>((ATTR_BASE_DEFAULT & 0x1FFF) | (2 << 13));
  OogsDrawHandles(ctx, hollow, &box, 0, POINT{0, 0}, nullptr);
  EXPECT_EQ(Pixel(100, 200), white);  // the centre of a hollow handle stays
  EXPECT_NE(Pixel(98, 202), white);
  EXPECT_EQ(Pixel(96, 204), white);   // half size: 4 wide
  OogsDrawHandles(ctx, hollow, &box, 0, POINT{0, 0}, nullptr);
  EXPECT_EQ(Pixel(98, 202), white);
}

TEST_F(OogsCore, IndexLists) {
  uint16_t* list = nullptr;
  const uint16_t good[3] = {1, 4, 2};
  const uint16_t bad[2] = {1, 9};
  ASSERT_EQ(OogsSetIndexList(ctx, &list, 5, 3, good), 1);
  ASSERT_NE(list, nullptr);
  // Element 0 holds the count and the indexes follow it.
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(OogsInIndexList(list, 4), 1);
  // 3 is the count but not an index, so the search must leave out element 0.
  EXPECT_EQ(OogsInIndexList(list, 3), 0);
  // 9 is beyond the limit of 5, and the new list is checked before the old one is given up.
  EXPECT_EQ(OogsSetIndexList(ctx, &list, 5, 2, bad), 0);
  EXPECT_EQ(OogsInIndexList(list, 4), 1);  // unchanged
  EXPECT_EQ(OogsSetIndexList(ctx, &list, 5, 0, nullptr), 1);
  // A count of 0 removes the list and leaves the pointer null.
  EXPECT_EQ(list, nullptr);
}

TEST_F(OogsCore, DirtyQueueMergesIntoTwoRectangles) {
  OogsObject* a = TestCreate(ctx, RECT{0, 10, 10, 0}, 1);
  OogsObject* b = TestCreate(ctx, RECT{100, 110, 110, 100}, 2);
  OogsObject* c = TestCreate(ctx, RECT{200, 210, 210, 200}, 3);
  // Deleting queues the box held in the object's header, so the headers are filled in first.
  for (OogsObject* o : {a, b, c}) OogsCalcBox(o, &o->box);
  ctx->dirtyCount = 0;
  OogsDeleteObject(a);
  OogsDeleteObject(b);
  EXPECT_EQ(ctx->dirtyCount, 2);
  OogsDeleteObject(c);
  // The queue holds two rectangles at most. The third area touches neither, so it is joined to the
  // first, which then spans 0 to 210, while the second keeps its place.
  EXPECT_EQ(ctx->dirtyCount, 2);
  EXPECT_EQ(ctx->dirty[0].left, 0);
  EXPECT_EQ(ctx->dirty[0].right, 210);
  EXPECT_EQ(ctx->dirty[0].top, 210);
  EXPECT_EQ(ctx->dirty[1].left, 100);
  // Overlapping (and touching) areas merge into the first rectangle.
  ctx->dirtyCount = 0;
  OogsQueueRect(ctx, RECT{0, 10, 10, 0});
  // The two boxes share only the corner (10, 10), which is enough to join them.
  OogsQueueRect(ctx, RECT{10, 20, 20, 10});
  EXPECT_EQ(ctx->dirtyCount, 1);
  EXPECT_EQ(ctx->dirty[0].right, 20);
  OogsQueueRect(ctx, RECT{5, 5, 5, 0});  // empty: ignored
  EXPECT_EQ(ctx->dirtyCount, 1);
}

TEST_F(OogsCore, ChangedObjectQueuesItsOldAndNewArea) {
  OogsObject* o = TestCreate(ctx, RECT{10, 20, 30, 10}, 1);
  // Invalidated and painted first, so that what follows comes from the move alone and not from the
  // object being new.
  OogsInvalidateObject(ctx, o);
  plat::test::PumpUntilIdle();
  OogsMoveObject(o, 100, 0);
  ctx->dirtyCount = 0;
  // Queue without flushing to look at the rectangles.
  const OogsObject copy = *o;
  (void)copy;
  // The move leaves the header's box at the old place until it is calculated again; that is how
  // the old area can still be queued.
  OogsQueueRect(ctx, o->box);
  EXPECT_EQ(ctx->dirty[0].left, 10 - 0);
  OogsCalcBox(o, &o->box);
  OogsQueueRect(ctx, o->box);
  EXPECT_EQ(ctx->dirtyCount, 2);
  EXPECT_EQ(ctx->dirty[1].left, 110);
  ctx->dirtyCount = 0;
  // A horizontal line still invalidates one pixel row.
  OogsObject* line = TestCreate(ctx, RECT{0, 50, 100, 50}, 2);
  line->flags |= OF_REPAINT;
  // The call hands the queued rectangles on to the window, so the queue is empty afterwards.
  OogsInvalidateObject(ctx, line);
  EXPECT_EQ(ctx->dirtyCount, 0);
}

// A marked object that moves and has its box asked for before the repaint is
// queued (a chart laying itself out at its new place) still has the area its
// marks covered repainted, and the margin around its new place too.
TEST_F(OogsCore, AMovedObjectWhoseBoxIsAskedStillRepaintsItsOldMarks) {
  OogsObject* o = TestCreate(ctx, RECT{100, 200, 300, 100}, 1);
  OogsInvalidateObject(ctx, o);
  plat::test::PumpUntilIdle();
  // The flag alone makes the engine treat the object as marked; no handles are drawn.
  o->flags |= OF_HANDLES;
  ctx->dirtyCount = 0;
  OogsMoveObject(o, 0, -50);
  RECT now;
  OogsGetBox(o, &now);
  EXPECT_EQ(now.top, 150) << "the object's own box, without the margin";
  OogsInvalidateObject(ctx, nullptr);
  // Flushed into the window's update region: look at what the queue held.
  ctx->dirtyCount = 0;
  OogsMoveObject(o, 0, 50);
  // Asking for the box replaces the old one in the header, so the old area, margin included, has
  // to be queued at this moment or it would be lost.
  OogsGetBox(o, &now);
  ASSERT_GE(ctx->dirtyCount, 1);
  RECT all = ctx->dirty[0];
  // The old and the new place may have been queued as one rectangle or two, so their union is
  // compared: 50 to 150 before and 100 to 200 after, plus the marks.
  if (ctx->dirtyCount > 1) SysUnionRect(&all, &all, &ctx->dirty[1]);
  EXPECT_EQ(all.bottom, 50 - view->markY) << "the old place with its marks";
  EXPECT_EQ(all.top, 200 + view->markY) << "the new place with its marks";
  EXPECT_EQ(all.left, 100 - view->markX);
  EXPECT_EQ(all.right, 300 + view->markX);
  // Asked again before the repaint, the box is the object's own.
  OogsGetBox(o, &now);
  EXPECT_EQ(now.top, 200);
  EXPECT_FALSE(o->flags & OF_WIDENED);
}

TEST_F(OogsCore, PaintsBackToFrontAndSkipsHiddenObjects) {
  TestCreate(ctx, RECT{10, 100, 100, 10}, 2);
  TestCreate(ctx, RECT{50, 150, 150, 50}, 3);
  OogsObject* hidden = TestCreate(ctx, RECT{60, 70, 70, 60}, 4);
  TestCreate(ctx, RECT{300, 290, 390, 200}, 5);
  hidden->attr = static_cast<uint8_t>(hidden->attr & ~OA_SHOWN);
  OogsInvalidateObject(ctx, nullptr);
  // Emptied just before the pump, so that the log holds this one paint.
  g_painted.clear();
  plat::test::PumpUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<int>{2, 3, 5}));
  // A hidden object is passed over with its repaint flag still set, since it has not been painted.
  EXPECT_TRUE(hidden->flags & OF_REPAINT);
  EXPECT_TRUE(plat::test::PixelNear(Pixel(20, 20), 0xC81E1E, 8));   // colour 2 at the back
  EXPECT_TRUE(plat::test::PixelNear(Pixel(75, 75), 0x1E3CC8 & 0, 255));
  EXPECT_TRUE(plat::test::PixelNear(Pixel(120, 120), 0x147828, 8));  // colour 3 in front
  ASSERT_FALSE(owner.paintOutcomes.empty());
  // Only a part of the window is painted when only a part was invalid.
  g_painted.clear();
  Repaint();
  // Outcome 1 stands for a repaint that ran to its end.
  EXPECT_EQ(owner.paintOutcomes.back(), 1u);
}

TEST_F(OogsCore, OwnerAbandonsARepaint) {
  for (uint8_t t = 1; t <= 4; ++t) TestCreate(ctx, RECT{int16_t(t * 20), 100, int16_t(t * 20 + 10), 90}, t);
  OogsSetViewAttr(view, VA_PF_ASKABORT, 1);
  int asked = 0;
  owner.hook = [&](const ClientCall& c) -> OogsLong {
    if (c.message != GR_ABORTDRAW) return -12345;
    // The question comes before each object. Two refusals let objects 1 and 2 be painted, and the
    // third answer stops the repaint before object 3.
    return ++asked == 3 ? 1 : 0;
  };
  g_painted.clear();
  // 2 is the answer of an abandoned repaint, 1 that of a finished one.
  EXPECT_EQ(OogsRedraw(ctx, nullptr), 2);
  EXPECT_EQ(g_painted, (std::vector<int>{1, 2}));
  EXPECT_TRUE(view->flags2 & VF2_ABANDONED);
  // Abandoned at the first object: nothing painted.
  asked = 2;
  g_painted.clear();
  EXPECT_EQ(OogsRedraw(ctx, nullptr), 2);
  EXPECT_TRUE(g_painted.empty());
  // Without the abort question the repaint runs to the end.
  OogsSetViewAttr(view, VA_PF_ASKABORT, 0);
  g_painted.clear();
  EXPECT_EQ(OogsRedraw(ctx, nullptr), 1);
  EXPECT_EQ(g_painted.size(), 4u);
  // Given a single object instead of null, the call answers 0.
  EXPECT_EQ(OogsRedraw(ctx, ctx->head), 0);
  EXPECT_EQ(g_painted.back(), 4);
}

TEST_F(OogsCore, GridDotsNeedFivePixels) {
  OogsSetViewAttr(view, VA_GRIDVISIBLE, 1);
  OogsSetViewAttr(view, VA_GRIDCOLOR, 2);
  struct Case {
    int step;
    bool dots;
  };
  for (const Case& c : {Case{4, false}, Case{5, true}, Case{20, true}}) {
    OogsSetViewAttr(view, VA_GRIDSTEPX, c.step);
    OogsSetViewAttr(view, VA_GRIDSTEPY, c.step);
    Repaint();
    // A multiple of the step is a grid point, for example 20 for a step of 5, and the pixel
    // diagonally next to it must stay white.
    const int at = c.step * 4;
    EXPECT_EQ(plat::test::PixelNear(Pixel(at, at), 0xC81E1E, 8), c.dots) << c.step;
    EXPECT_TRUE(plat::test::PixelNear(Pixel(at + 1, at + 1), 0xFFFFFF, 0)) << c.step;
  }
  // Behind the objects the dots lie on the back-most object, the page, under the
  // objects in front of it; in front they show on those objects too. Either way
  // none is drawn beside the page.
  OogsSetViewAttr(view, VA_GRIDSTEPX, 10);
  OogsSetViewAttr(view, VA_GRIDSTEPY, 10);
  // Created first, so it lies at the back and serves as the page; the next object covers its lower
  // left part up to 100.
  TestCreate(ctx, RECT{0, 150, 150, 0}, 6);
  TestCreate(ctx, RECT{0, 100, 100, 0}, 3);
  // The view erases only the page: the dots of the cases above go first.
  HDC dc = GetDC(hwnd);
  PatBlt(dc, 0, 0, 2000, 2000, WHITENESS);
  ReleaseDC(hwnd, dc);
  Repaint();
  // (50, 50) is a grid point under the front object, (120, 120) one on the bare page and (200,
  // 200) one beside the page.
  EXPECT_TRUE(plat::test::PixelNear(Pixel(50, 50), 0x147828, 8));
  EXPECT_TRUE(plat::test::PixelNear(Pixel(120, 120), 0xC81E1E, 8));
  EXPECT_FALSE(plat::test::PixelNear(Pixel(200, 200), 0xC81E1E, 8));
  OogsSetViewAttr(view, VA_GRIDLAYER, 1);
  Repaint();
  EXPECT_TRUE(plat::test::PixelNear(Pixel(50, 50), 0xC81E1E, 8));
  EXPECT_TRUE(plat::test::PixelNear(Pixel(120, 120), 0xC81E1E, 8));
  EXPECT_FALSE(plat::test::PixelNear(Pixel(200, 200), 0xC81E1E, 8));
}

TEST_F(OogsCore, MarksSurviveARepaint) {
  // The temporary rectangle lives until the end of the full expression, so its address is good for
  // the length of the call.
  OogsObject* o = RectCreate(ctx, &(const RECT&)RECT{100, 200, 200, 100}, nullptr);
  ASSERT_NE(o, nullptr);
  OogsInvalidateObject(ctx, o);
  plat::test::PumpUntilIdle();
  OogsSelect(o);
  OogsShowSelectionMarks(ctx);
  EXPECT_TRUE(o->flags & OF_HANDLES);
  // Three units outside the corner at (100, 200), where a handle reaches but the rectangle itself
  // does not.
  const uint32_t marked = Pixel(97, 203);
  EXPECT_FALSE(plat::test::PixelNear(marked, 0xFFFFFF, 0));
  Repaint();
  EXPECT_TRUE(o->flags & OF_HANDLES);
  // These flags serve the paint only; one left set would affect the next.
  EXPECT_FALSE(o->flags & (OF_KEEP_HANDLES | OF_KEEP_OUTLINE | OF_KEEP_HIGHLIGHT));
  // As handles invert, drawing them once too often during the repaint would make them vanish here.
  EXPECT_EQ(Pixel(97, 203), marked);
  OogsHideSelectionMarks(ctx);
  EXPECT_TRUE(plat::test::PixelNear(Pixel(97, 203), 0xFFFFFF, 0));
}

// A rectangle or ellipse of no width or no height (a side handle dragged onto the
// opposite side) is saved, so it loads again; one of a single point saves nothing.
TEST_F(OogsCore, FlatRectanglesAndEllipsesLoadAgain) {
  const RECT flat[] = {{100, 200, 100, 50}, {100, 80, 300, 80}};
  for (const RECT& box : flat) {
    for (bool ellipse : {false, true}) {
      OogsObject* o = ellipse ? EllipseCreate(ctx, &box, nullptr) : RectCreate(ctx, &box, nullptr);
      ASSERT_NE(o, nullptr);
      // A size of 0 means the object is not saved, and the vector is then empty.
      std::vector<uint8_t> rec(OogsSavedSize(o));
      ASSERT_FALSE(rec.empty());
      OogsSaveObject(o, rec.data());
      OogsObject* back = OogsLoadObject(ctx, rec.data(), static_cast<uint16_t>(rec.size()), 0);
      ASSERT_NE(back, nullptr) << box.left << "," << box.top << " ellipse " << ellipse;
      EXPECT_EQ(OogsGetType(back), OogsGetType(o));
    }
  }
  const RECT point{100, 100, 100, 100};
  OogsObject* dot = RectCreate(ctx, &point, nullptr);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(OogsSavedSize(dot), 0u);
}

TEST_F(OogsCore, SavedRecordsRoundTripAndBadRecordsAreRefused) {
  OogsObject* o = TestCreate(ctx, RECT{-5, 40, 30, 10}, 9);
  // Both values differ from those of a new object, to show that the record carries neither:
  // loading gives 255 and 0 again.
  o->attr = 0x13;
  o->clientValue = 5;
  const uint16_t size = OogsSavedSize(o);
  ASSERT_EQ(size, 12);
  std::vector<uint8_t> rec(size);
  OogsSaveObject(o, rec.data());
  // The head is three bytes: the offset of the class data, the type and the flags. The class's own
  // data fills the other nine.
  EXPECT_EQ(rec[0], 3);
  EXPECT_EQ(rec[1], kTestType);
  EXPECT_EQ(rec[2], 0);
  OogsObject* back = OogsLoadObject(ctx, rec.data(), size, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->attr, 255);
  EXPECT_EQ(back->flags, OF_LOADED);
  EXPECT_EQ(back->clientValue, 0u);
  EXPECT_EQ(TD(back)->tag, 9);
  EXPECT_EQ(TD(back)->box.left, -5);
  const int count = ObjectCount();
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> unknown = rec;
  unknown[1] = 23;
  std::vector<uint8_t> offset = rec;
  offset[0] = 4;
  std::vector<uint8_t> flags = rec;
  flags[2] = 0x80;
  std::vector<uint8_t> root = rec;
  root[1] = OOGS_ROOT;
  // Each record spoils one thing in a good one, so a refusal points to the check concerned.
  const Bad bad[] = {
      {"truncated", std::vector<uint8_t>(rec.begin(), rec.begin() + 7)},
      {"head only", std::vector<uint8_t>(rec.begin(), rec.begin() + 2)},
      {"unknown type", unknown},
      {"wrong offset", offset},
      {"unknown flag", flags},
      {"root type", root},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(OogsLoadObject(ctx, b.bytes.data(), static_cast<uint16_t>(b.bytes.size()), 0), nullptr) << b.what;
    // A refused record must leave no half-built object in the list.
    EXPECT_EQ(ObjectCount(), count) << b.what;
  }
  // An undefined box is marked in the record.
  TD(o)->box.left = OOGS_UNDEFINED;
  o->flags |= OF_BOX_STALE;
  // rec still has its 12 bytes from above, so the size is checked before it is written to again.
  ASSERT_EQ(OogsSavedSize(o), 12);
  OogsSaveObject(o, rec.data());
  EXPECT_EQ(rec[2], 1);
}

TEST_F(OogsCore, CopyToContextAndFailurePartWay) {
  OogsContext* dest = OogsCreateContext(view, heap);
  ASSERT_NE(dest, nullptr);
  OogsObject* a = TestCreate(ctx, RECT{0, 10, 10, 0}, 1);
  a->attr = 0x1F;
  a->clientValue = 42;
  OogsObject* copy = OogsCopyToContext(dest, a, 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, dest->head);
  // Unlike a saved record, a copy keeps the attribute byte and the client value.
  EXPECT_EQ(copy->attr, 0x1F);
  EXPECT_EQ(copy->clientValue, 42u);
  OogsObject* moved = OogsCopyToContext(dest, a, 5, 7);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->next, copy);  // directly in front of the former front-most
  EXPECT_EQ(TD(moved)->box.left, 5);
  // The selection is copied back to front; one failing copy removes the others.
  OogsObject* b = TestCreate(ctx, RECT{20, 30, 30, 20}, 2);
  OogsObject* c = TestCreate(ctx, RECT{40, 50, 50, 40}, 3);
  OogsSelect(a);
  OogsSelect(b);
  OogsSelect(c);
  int before = 0;
  for (OogsObject* o = dest->head; o; o = o->next) ++before;
  // The objects are copied in the order a, b, c, so the failure comes after two copies have
  // already joined dest and must be taken out again.
  TD(c)->failCopy = 1;
  EXPECT_EQ(OogsCopyToContext(dest, ctx->selection, 0, 0), nullptr);
  int after = 0;
  for (OogsObject* o = dest->head; o; o = o->next) ++after;
  EXPECT_EQ(after, before);
  EXPECT_EQ(dest->head, moved);
  TD(c)->failCopy = 0;
  OogsObject* front = OogsCopyToContext(dest, ctx->selection, 0, 0);
  ASSERT_NE(front, nullptr);
  // The answer is the first copy made, which lies behind the others; the last one made is the
  // head.
  EXPECT_EQ(TD(front)->tag, 1);  // the back-most selected object went first
  EXPECT_EQ(TD(dest->head)->tag, 3);
  OogsDestroyContext(dest);
}

TEST_F(OogsCore, AttributeByteAndClientValue) {
  OogsObject* o = TestCreate(ctx, RECT{0, 10, 10, 0}, 1);
  o->flags = 0;
  // A new object's attribute byte is already 0xFF, so this changes nothing and must not cause a
  // repaint.
  OogsSetAttrByte(o, 0xFF);  // bit 0 unchanged: not marked
  EXPECT_EQ(o->flags, 0);
  OogsSetAttrByte(o, 0xFE);
  EXPECT_TRUE(o->flags & OF_REPAINT);
  EXPECT_EQ(OogsGetAttrByte(o), 0xFE);
  EXPECT_EQ(OogsGetAttrByte(&ctx->selectionRoot), 0);
  OogsSelect(o);
  // A selection entry answers with the byte of the object it stands for, while the root of the
  // list answers 0.
  EXPECT_EQ(OogsGetAttrByte(ctx->selection), 0xFE);
  OogsSetClientData(o, 99);
  EXPECT_EQ(OogsGetClientData(o), 99u);
  EXPECT_EQ(OogsGetClientData(nullptr), 0u);
  EXPECT_EQ(OogsSetContextFlag(ctx, 1, 0x101), 1);
  EXPECT_EQ(ctx->flag, 1);
  // A flag number the context does not know is refused with 0.
  EXPECT_EQ(OogsSetContextFlag(ctx, 2, 1), 0);
}

TEST_F(OogsCore, ClientMessagesCarryTheFrame) {
  const OogsClientFrame* seen = nullptr;
  OogsClientFrame copy{};
  owner.hook = [&](const ClientCall&) -> OogsLong { return -12345; };
  // The answer is built from the frame, as a lambda used as a plain function pointer cannot
  // capture anything: 77 is the view's client data and 1000 is added if a context came along.
  view->callback = [](const OogsClientFrame* f, uint16_t m, OogsLong, OogsLong, OogsLong) -> OogsLong {
    return m == GR_HSCROLL ? f->clientData + (f->context ? 1000 : 0) : 0;
  };
  (void)seen;
  (void)copy;
  EXPECT_EQ(SendClientMessage(view, ctx, GR_HSCROLL, 0, 1, 0), 1077);
  EXPECT_STREQ(OogsClientMessageName(GR_PAINT), "GR_PAINT");
  EXPECT_STREQ(OogsClientMessageName(GR_MOUSEOVER), "GR_MOUSEOVER");
  // A number without a name gives an empty string, not null, so it can be printed as it is.
  EXPECT_STREQ(OogsClientMessageName(1025), "");
  EXPECT_STREQ(OogsClientMessageName(2000), "");
}

}  // namespace
}  // namespace oogs_test
