// Groups: building and taking apart member lists, the box from members, frame and
// clip, painting order and the abort question, hit testing into nested groups,
// moving, stretching and ungrouping, attributes passed on, ghosts and handles.
#include <cstring>
#include <functional>
#include <utility>

#include "graphics/gfxdebug.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "oogs_fixture.h"

namespace oogs_test {
namespace {

class OogsGroup : public ViewFixture {
 protected:
  OogsObject* Rect(int l, int t, int r, int b, uint16_t color = 0) {
    const RECT box{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
    RectStyle s;
    OogsDefaultStyle(view, &s);
    s.fill.foreground = color;
    s.fill.style = PBC_BRUSH_SOLID;
    s.line.width = LINE_WIDTH_THIN;
    return RectCreate(ctx, &box, &s);
  }
  static RECT Shape(OogsObject* o) {
    RECT b;
    OogsGetPoints(o, RP_BOX, &b);
    return b;
  }
  static RECT Box(OogsObject* o) {
    RECT b;
    OogsGetBox(o, &b);
    return b;
  }
  // Three rectangles grouped; the group is the context's only object.
  OogsObject* Three() {
    a = Rect(10, 60, 40, 20, 2);
    b = Rect(50, 100, 90, 70, 3);
    c = Rect(100, 50, 140, 10, 4);
    OogsObject* g = GroupCreate(ctx);
    EXPECT_EQ(GroupAddChild(g, a), 0);
    EXPECT_EQ(GroupAddChild(g, b), 0);
    EXPECT_EQ(GroupAddChild(g, c), 0);
    return g;
  }
  static bool IsWhite(uint32_t p) { return plat::test::PixelNear(p, 0xFFFFFF, 0); }
  OogsObject *a = nullptr, *b = nullptr, *c = nullptr;
};

#define EXPECT_RECT(r, l, t, rr, bb)                                     \
  do {                                                                   \
    const RECT x_ = (r);                                                 \
    EXPECT_EQ(x_.left, l);                                               \
    EXPECT_EQ(x_.top, t);                                                \
    EXPECT_EQ(x_.right, rr);                                             \
    EXPECT_EQ(x_.bottom, bb);                                            \
  } while (0)

TEST_F(OogsGroup, MemberListAndBox) {
  OogsObject* g = Three();
  EXPECT_EQ(ObjectCount(), 1);
  EXPECT_EQ(ctx->head, g);
  // The last added member is the front-most.
  EXPECT_EQ(GroupFirstChild(g), c);
  EXPECT_EQ(GroupLastChild(g), a);
  EXPECT_EQ(GroupPrevChild(a), b);
  EXPECT_EQ(GroupPrevChild(c), nullptr);
  EXPECT_EQ(GroupPrevChild(nullptr), nullptr);
  EXPECT_EQ(g->flags & OF_CHANGED, OF_CHANGED);
  EXPECT_RECT(Box(g), 10, 100, 140, 10);

  // Not a group: the list operations refuse.
  EXPECT_EQ(GroupAddChild(a, b), 1);
  EXPECT_EQ(GroupFirstChild(a), nullptr);
  EXPECT_EQ(GroupLastChild(a), nullptr);
  EXPECT_EQ(GroupUngroup(a), 1);

  EXPECT_EQ(GroupRemoveChild(g, b), 0);
  EXPECT_EQ(ctx->head, b);
  EXPECT_EQ(b->next, g);
  EXPECT_EQ(GroupFirstChild(g), c);
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->previous, c);
  EXPECT_RECT(Box(g), 10, 60, 140, 10);

  GroupReorderChild(g, a, c, 1);  // a in front of c
  EXPECT_EQ(GroupFirstChild(g), a);
  EXPECT_EQ(GroupLastChild(g), c);
}

TEST_F(OogsGroup, EmptyFrameAndClipBoxes) {
  OogsObject* g = GroupCreate(ctx);
  ASSERT_NE(g, nullptr);
  EXPECT_RECT(Box(g), 0, 1, 1, 0);  // all zeros, widened to one unit as every point box
  OogsObject* r = Rect(10, 60, 40, 20);
  GroupAddChild(g, r);
  const RECT frame{0, 80, 30, 0};
  OogsSetPoints(g, GP_FRAME, OogsPtr(&frame));
  // A frame without a clip rectangle is not the box.
  EXPECT_RECT(Box(g), 10, 60, 40, 20);
  const RECT clip{20, 50, 100, 0};
  ASSERT_EQ(GroupSetClip(g, &clip), 0);
  RECT got;
  ASSERT_EQ(GroupGetClip(g, &got), 1);
  EXPECT_RECT(got, 20, 50, 100, 0);
  EXPECT_RECT(Box(g), 0, 80, 30, 0);  // the frame
  const RECT flat{5, 5, 50, 5};
  OogsSetPoints(g, GP_FRAME, OogsPtr(&flat));
  EXPECT_RECT(Box(g), 20, 50, 40, 20);  // members cut by the clip
  ASSERT_EQ(GroupSetClip(g, nullptr), 0);
  EXPECT_EQ(GroupGetClip(g, &got), 0);
  EXPECT_RECT(Box(g), 10, 60, 40, 20);
  EXPECT_EQ(GroupSetClip(r, &clip), -1);
}

TEST_F(OogsGroup, MoveStretchUngroup) {
  OogsObject* g = Three();
  OogsMoveObject(g, 5, -5);
  EXPECT_RECT(Shape(a), 15, 55, 45, 15);
  EXPECT_RECT(Shape(b), 55, 95, 95, 65);
  EXPECT_RECT(Shape(c), 105, 45, 145, 5);
  EXPECT_RECT(Box(g), 15, 95, 145, 5);

  // Handle 3 (top right) dragged by (130, 90): the box doubles from its bottom left.
  OogsStretchObject(g, 3, 130, 90);
  EXPECT_RECT(Box(g), 15, 185, 275, 5);
  EXPECT_RECT(Shape(a), 15, 105, 75, 25);
  EXPECT_RECT(Shape(b), 95, 185, 175, 125);
  EXPECT_RECT(Shape(c), 195, 85, 275, 5);

  ASSERT_EQ(GroupUngroup(g), 0);
  ASSERT_EQ(ObjectCount(), 3);
  EXPECT_EQ(ctx->head, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->previous, b);
  EXPECT_RECT(Shape(a), 15, 105, 75, 25);
  EXPECT_RECT(Shape(c), 195, 85, 275, 5);
}

TEST_F(OogsGroup, UngroupSplicesIntoTheListAndKeepsSelection) {
  OogsObject* front = Rect(200, 200, 220, 180);
  OogsObject* g = Three();
  OogsObject* back = Rect(300, 200, 320, 180);
  // Order now: back, g, front ... put g between front and back.
  OogsReorder(back, front, 2);
  ASSERT_EQ(ctx->head, g);
  OogsReorder(g, back, 1);
  ASSERT_EQ(front->next, g);
  ASSERT_EQ(g->next, back);
  OogsSelect(g);
  OogsShowMarks(g, 1);
  ASSERT_TRUE(g->flags & OF_HANDLES);
  ASSERT_EQ(GroupUngroup(g), 0);
  EXPECT_EQ(front->next, c);
  EXPECT_EQ(c->previous, front);
  EXPECT_EQ(a->next, back);
  EXPECT_EQ(back->previous, a);
  for (OogsObject* m : {a, b, c}) {
    EXPECT_TRUE(OogsIsSelected(m));
    EXPECT_TRUE(m->flags & OF_HANDLES);
  }
  EXPECT_EQ(OogsCountSelected(ctx), 3);

  OogsObject* empty = GroupCreate(ctx);
  ASSERT_EQ(ctx->head, empty);
  ASSERT_EQ(GroupUngroup(empty), 0);
  EXPECT_EQ(ctx->head, front);
}

// The context keeps its back-most object at hand; every way the list changes
// (front, behind, unlink, members in and out of groups, ungrouping, moving a
// selection, clearing) must leave it the one a walk from the front ends on.
TEST_F(OogsGroup, BackMostObjectFollowsEveryRelink) {
  auto walked = [&] {
    OogsObject* o = ctx->head;
    while (o && o->next) o = o->next;
    return o;
  };
  OogsObject *a = nullptr, *b = nullptr, *c = nullptr, *g = nullptr, *h = nullptr;
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"first object", [&] { a = Rect(10, 20, 30, 10); }},
      {"in front", [&] { b = Rect(40, 20, 60, 10); c = Rect(70, 20, 90, 10); }},
      {"behind the back-most", [&] { OogsReorder(c, a, 2); }},
      {"in front of the back-most", [&] { OogsReorder(a, c, 1); }},
      {"back-most destroyed", [&] { OogsDestroyObject(c); }},
      {"back-most into a group", [&] { g = GroupCreate(ctx); GroupAddChild(g, a); }},
      {"another member", [&] { GroupAddChild(g, b); }},
      {"members reordered", [&] { GroupReorderChild(g, a, b, 1); GroupReorderChild(g, a, b, 2); }},
      {"group to the back", [&] { h = Rect(100, 20, 120, 10); OogsReorder(g, h, 2); }},
      {"member out to the front", [&] { GroupRemoveChild(g, a); }},
      {"back-most group ungrouped", [&] { GroupAddChild(g, a); GroupUngroup(g); }},
      {"selection moved to the back", [&] { OogsSelect(h); OogsSelect(b); OogsReorder(&ctx->selectionRoot, a, 2); }},
      {"empty group at the back ungrouped", [&] {
         OogsDeselectAll(ctx);
         g = GroupCreate(ctx);
         OogsReorder(g, walked(), 2);
         GroupUngroup(g);
       }},
      {"cleared", [&] { OogsClearContext(ctx); }},
      {"first object again", [&] { a = Rect(10, 20, 30, 10); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    EXPECT_EQ(OogsLastObject(ctx), walked()) << what;
  }
  EXPECT_EQ(OogsLastObject(ctx), a);
}

TEST_F(OogsGroup, PaintsBackToFrontClippedAndAsksToAbandon) {
  OogsObject* g = GroupCreate(ctx);
  OogsObject* under = Rect(50, 150, 150, 50, 2);
  OogsObject* over = Rect(100, 200, 200, 100, 4);
  GroupAddChild(g, under);
  GroupAddChild(g, over);
  Repaint();
  EXPECT_TRUE(plat::test::PixelNear(Pixel(125, 125), 0x1E3CC8, 8));  // last added on top
  EXPECT_TRUE(plat::test::PixelNear(Pixel(60, 60), 0xC81E1E, 8));

  const RECT clip{0, 300, 120, 0};
  GroupSetClip(g, &clip);
  InvalidateRect(hwnd, nullptr, TRUE);
  Repaint();
  EXPECT_TRUE(plat::test::PixelNear(Pixel(110, 125), 0x1E3CC8, 8));
  EXPECT_TRUE(IsWhite(Pixel(180, 180)));  // outside the clip rectangle
  GroupSetClip(g, nullptr);

  // The owner paints the area first when asked to, and can abandon between members.
  OogsSetAttr(g, ATTR_CLIENTPAINT, 1);
  OogsLong flag = 0;
  OogsGetAttr(g, ATTR_CLIENTPAINT, &flag);
  EXPECT_EQ(flag, 1);
  OogsSetViewAttr(view, VA_PF_ASKABORT, 1);
  std::vector<OogsObject*> asked;
  owner.hook = [&](const ClientCall& call) -> OogsLong {
    if (call.message != GR_ABORTDRAW) return -12345;
    auto* m = reinterpret_cast<OogsObject*>(call.value);
    if (m == under || m == over) asked.push_back(m);
    return m == over ? 1 : 0;
  };
  owner.calls.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
  Repaint();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], under);
  EXPECT_EQ(asked[1], over);
  EXPECT_GE(owner.count(GR_PAINT), 1);
  EXPECT_TRUE(view->flags2 & VF2_ABANDONED);
}

TEST_F(OogsGroup, LevelAndUprightLinesInAGroupArePainted) {
  // An axis: a level and an upright line of the thinnest pen, whose boxes are
  // thinner than a pixel when ten units make one (as on a page at most zooms).
  SetWindowExt(dc, kW * 10, kH * 10);
  const LineAttr pen{0, LINE_WIDTH_THIN, PBC_PEN_SOLID, 0};
  const FillAttr none{0, 0, PBC_BRUSH_HOLLOW};
  const POINT origin{400, 400}, right{2000, 400}, up{400, 2000};
  OogsObject* level = PolyCreate(ctx, POLY_KIND_LINE, &origin, 1, &right, &none, &pen);
  OogsObject* upright = PolyCreate(ctx, POLY_KIND_LINE, &origin, 1, &up, &none, &pen);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(upright, nullptr);
  OogsObject* g = GroupCreate(ctx);
  ASSERT_EQ(GroupAddChild(g, level), 0);
  ASSERT_EQ(GroupAddChild(g, upright), 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  Repaint();
  // Pixels: ten units each.
  EXPECT_FALSE(IsWhite(Pixel(120, 40))) << std::hex << Pixel(120, 40);
  EXPECT_FALSE(IsWhite(Pixel(40, 120))) << std::hex << Pixel(40, 120);
  EXPECT_TRUE(IsWhite(Pixel(120, 120)));
  SetWindowExt(dc, kW, kH);
}

TEST_F(OogsGroup, MarksOfMembersSurviveARepaintOfTheirUnmarkedGroup) {
  OogsObject* g = Three();
  OogsSetViewAttr(view, VA_PF_MARKS, 1);
  // The group shows nothing; one member shows its handles, another its outline.
  ASSERT_NE(OogsMarksOn(ctx, b, OF_HANDLES), 0);
  OogsMarksOn(ctx, c, OF_OUTLINE);
  ASSERT_TRUE(b->flags & OF_HANDLES);
  ASSERT_FALSE(g->flags & OF_HANDLES);
  for (int round = 0; round < 2; ++round) {
    InvalidateRect(hwnd, nullptr, TRUE);
    Repaint();
    EXPECT_TRUE(b->flags & OF_HANDLES) << round;
    EXPECT_TRUE(c->flags & OF_OUTLINE) << round;
    EXPECT_FALSE(a->flags & (OF_HANDLES | OF_OUTLINE)) << round;
    for (OogsObject* o : {g, a, b, c})
      EXPECT_EQ(o->flags & (OF_KEEP_HANDLES | OF_KEEP_OUTLINE | OF_KEEP_HIGHLIGHT), 0) << round;
  }
}

std::vector<std::string> g_log;

TEST_F(OogsGroup, PaintingLogsEachMemberWhenAsked) {
  OogsObject* g = Three();
  GfxSetDebugSink([](const char* text) { g_log.push_back(text); });
  GfxSetDebugFlags(0x4000, 3);
  g_log.clear();
  OogsPaintObject(ctx, g);
  GfxSetDebugFlags(0, 0);
  GfxSetDebugSink(nullptr);
  int lines = 0;
  for (const std::string& l : g_log) lines += l.rfind("Painting type 2 loc ", 0) == 0 || l.rfind("!!!!Skip type 2", 0) == 0;
  EXPECT_EQ(lines, 3);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0], "Painting type 2 loc 10 20 40 60\r\n");  // the back-most member first
}

TEST_F(OogsGroup, HitTestFindsTheInnermostMember) {
  OogsObject* outer = GroupCreate(ctx);
  OogsObject* inner = GroupCreate(ctx);
  OogsObject* r = Rect(10, 60, 40, 20);
  OogsObject* s = Rect(100, 60, 140, 20);
  GroupAddChild(inner, r);
  GroupAddChild(outer, inner);
  GroupAddChild(outer, s);
  EXPECT_EQ(ObjectCount(), 1);
  view->hitMember = nullptr;
  view->mouse = POINT{20, 30};
  const RECT pick{18, 32, 22, 28};
  EXPECT_EQ(OogsHitTest(outer, &pick, 0), 1);
  EXPECT_EQ(view->hitMember, r);
  EXPECT_EQ(view->hitObject, outer);
  view->hitMember = nullptr;
  const RECT miss{60, 32, 64, 28};
  view->mouse = POINT{62, 30};
  EXPECT_EQ(OogsHitTest(outer, &miss, 0), 0);
  EXPECT_EQ(OogsHitTest(outer, &pick, 1), 0);  // no handles shown: nothing on the handle pass
}

TEST_F(OogsGroup, AttributesFlipsRotationsAndHandles) {
  OogsObject* g = Three();
  OogsSetAttr(g, ATTR_CLIENTPAINT, 1);
  OogsSetAttr(g, ATTR_LINECOLOR, 5);
  for (OogsObject* m : {a, b, c}) {
    OogsLong v = 0;
    OogsGetAttr(m, ATTR_LINECOLOR, &v);
    EXPECT_EQ(v, 5);
  }
  OogsSetAttr(g, ATTR_HANDLESTYLE, 3);
  EXPECT_EQ(static_cast<GroupData*>(g->classData)->shape >> 13, 3);

  // Handle order: direction 3 from handle 1 tries 10 first, then 9 (not offered), then 8.
  struct Case { int16_t from; int dir; int16_t want; };
  const Case cases[] = {{0, 1, 1}, {1, 2, 2}, {8, 2, 1}, {1, 3, 8}, {5, 3, 4}};
  for (const Case& k : cases) EXPECT_EQ(OogsNextHandle(g, k.from, k.dir), k.want) << k.from << " " << k.dir;

  OogsFlipObject(g, POINT{75, 0}, 1);
  EXPECT_RECT(Shape(a), 110, 60, 140, 20);
  EXPECT_RECT(Shape(c), 10, 50, 50, 10);

  // Clipped groups are moved, not turned.
  const RECT clip{0, 200, 200, 0};
  GroupSetClip(g, &clip);
  EXPECT_EQ(OogsSend(OBJ_ROTATE, ctx, g, 0, 0), 0);
  EXPECT_EQ(OogsSend(OBJ_FLIP, ctx, g, 0, 0), 0);

  // A group is copied member by member by its callers; its own copy and load answer null.
  EXPECT_EQ(OogsCopyObject(ctx, g), nullptr);
  EXPECT_EQ(OogsSavedSize(g), OOGS_RECORD_HEAD + 40 + 3 * RECT_SAVED_SIZE);
}

TEST_F(OogsGroup, GhostIsARectangleOverTheBox) {
  OogsObject* g = Three();
  uint16_t word = 9;
  OogsObject* ghost = OogsMakeGhost(ctx, g, OA_MOVABLE, &word);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(ghost->type, OOGS_GROUP);
  EXPECT_EQ(ObjectCount(), 1);  // the temporary rectangle is gone
  OogsObject* rg = GroupFirstChild(ghost);
  ASSERT_NE(rg, nullptr);
  EXPECT_EQ(rg->type, OOGS_RECT);
  EXPECT_EQ(rg->next, nullptr);
  EXPECT_EQ(view->ghostRoot.classData, ghost);
  EXPECT_RECT(Shape(rg), 10, 100, 140, 10);
  OogsMoveGhost(ghost, 10, 10);
  EXPECT_RECT(Shape(rg), 20, 110, 150, 20);
  OogsDrawGhost(ghost);
  OogsFreeGhost(ghost);
  EXPECT_EQ(view->ghostRoot.classData, nullptr);
}

TEST_F(OogsGroup, WalkMembersRecursesAndSkipsFlagged) {
  OogsObject* g = Three();
  OogsObject* inner = GroupCreate(ctx);
  OogsObject* d = Rect(0, 5, 5, 0);
  GroupAddChild(inner, d);
  GroupAddChild(g, inner);
  b->flags |= 0x0002;
  static std::vector<OogsObject*> seen;
  seen.clear();
  auto cb = [](OogsContext*, OogsObject* o, OogsLong, OogsLong) -> OogsLong {
    seen.push_back(o);
    return 0;
  };
  GroupWalkMembers(g, 1, 1, cb, 0, 0);
  EXPECT_EQ(seen, (std::vector<OogsObject*>{d, c, a}));
  seen.clear();
  GroupWalkMembers(g, 2, 1, cb, 0, 0);
  EXPECT_EQ(seen, (std::vector<OogsObject*>{a, c, d}));
  seen.clear();
  auto stop = [](OogsContext*, OogsObject* o, OogsLong, OogsLong) -> OogsLong {
    seen.push_back(o);
    return 7;
  };
  EXPECT_EQ(GroupWalkMembers(g, 1, 2, stop, 0, 0), 7);
  EXPECT_EQ(seen.size(), 1u);
  // Destroying the group destroys its members.
  OogsDestroyObject(g);
  EXPECT_EQ(ObjectCount(), 0);
}

TEST_F(OogsGroup, SavedGroupRecordIsRefusedByTheClass) {
  // The group class stores nothing itself: a group record never loads as an object.
  uint8_t record[48] = {OOGS_RECORD_HEAD, OOGS_GROUP, 0};
  EXPECT_EQ(OogsLoadObject(ctx, record, sizeof record, 0), nullptr);
  EXPECT_EQ(OogsLoadObject(ctx, record, 3, 0), nullptr);
  EXPECT_EQ(ObjectCount(), 0);
}

}  // namespace
}  // namespace oogs_test
