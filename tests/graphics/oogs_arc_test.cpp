// Three-point arcs: the centre and the Bézier form, curves through three points, the
// arc tool played with the mouse, and saved arc records.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/oogs_arc.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "oogs_fixture.h"
#include "win/test_user.h"

namespace oogs_test {
namespace {

class OogsArc : public ViewFixture {
 protected:
  static std::vector<POINT> Vertices(OogsObject* o) {
    uint16_t n = 0;
    OogsGetPoints(o, PP_VERTEXCOUNT, &n);
    std::vector<POINT> out(n);
    OogsGetPoints(o, PP_VERTICES, out.data());
    return out;
  }
  static std::vector<POINT> Outline(OogsObject* o) {
    uint16_t n = 0;
    OogsGetPoints(o, PP_OUTLINECOUNT, &n);
    std::vector<POINT> out(n + 8);
    out.resize(static_cast<size_t>(OogsGetPoints(o, PP_OUTLINE, out.data())));
    return out;
  }
  // The distance from p to the flattened curve.
  static double Off(OogsObject* o, POINT p) {
    double best = 1e9;
    const std::vector<POINT> pts = Outline(o);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const double ax = pts[i].x, ay = pts[i].y, dx = pts[i + 1].x - ax, dy = pts[i + 1].y - ay;
      const double l2 = dx * dx + dy * dy;
      const double t = l2 ? std::clamp(((p.x - ax) * dx + (p.y - ay) * dy) / l2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(p.x - ax - t * dx, p.y - ay - t * dy));
    }
    return best;
  }
};

#define EXPECT_PT(p, X, Y) \
  do {                     \
    EXPECT_EQ((p).x, X);   \
    EXPECT_EQ((p).y, Y);   \
  } while (0)

TEST_F(OogsArc, CentreRules) {
  struct Case { POINT p[3]; int result; POINT z; };
  const Case cases[] = {
      {{{0, 0}, {100, 100}, {200, 0}}, 1, {100, 0}},
      {{{0, 0}, {0, 100}, {100, 100}}, 1, {50, 50}},
      {{{-100, 0}, {0, 100}, {100, 0}}, 1, {0, 0}},
      {{{0, 0}, {50, 50}, {100, 100}}, 2, {50, 50}},  // collinear: the midpoint of the ends
  };
  for (const Case& k : cases) {
    POINT z{-1, -1};
    EXPECT_EQ(ArcCentre(k.p, &z), k.result);
    EXPECT_PT(z, k.z.x, k.z.y);
  }
}

TEST_F(OogsArc, CurvesThroughThreePoints) {
  struct Case {
    POINT first, end, middle;
    uint16_t segments;
    POINT from, to;
  };
  const Case cases[] = {
      {{0, 0}, {200, 0}, {100, 100}, 2, {200, 0}, {0, 0}},
      {{0, 0}, {200, 0}, {100, -100}, 1, {0, 0}, {200, 0}},
      {{0, 0}, {200, 0}, {100, 20}, 1, {200, 0}, {0, 0}},
      {{30, 40}, {250, 90}, {120, 180}, 2, {0, 0}, {0, 0}},
  };
  for (const Case& k : cases) {
    OogsObject* c = ArcCreateCurve(ctx, k.first, k.end, k.middle, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, OOGS_POLY);
    const std::vector<POINT> v = Vertices(c);
    if (k.from.x || k.to.x) {
      ASSERT_EQ(v.size(), k.segments + 1u);
      EXPECT_NEAR(v.front().x, k.from.x, 1);
      EXPECT_NEAR(v.front().y, k.from.y, 1);
      EXPECT_NEAR(v.back().x, k.to.x, 1);
      EXPECT_NEAR(v.back().y, k.to.y, 1);
    }
    // Within the rounding of the stored points and the flattening of the outline.
    EXPECT_LT(Off(c, k.middle), 5.0) << k.middle.x << "," << k.middle.y;
    EXPECT_EQ(ObjectCount(), 1);  // the temporary arc object is gone
    OogsDestroyObject(c);
  }
  // p2 (100, 20) bulges upward: the curve's midpoint is above the chord.
  OogsObject* c = ArcCreateCurve(ctx, POINT{0, 0}, POINT{200, 0}, POINT{100, 20}, nullptr, nullptr);
  RECT b;
  OogsOutlineBox(c, &b);
  EXPECT_NEAR(b.top, 20, 2);
  EXPECT_GE(b.bottom, -1);
}

TEST_F(OogsArc, ToolDrawsAnArcAndConvertsIt) {
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_ARC), 1);
  Drag(50, 50, 250, 50);   // first point to end point
  ASSERT_NE(view->editObject, nullptr);
  EXPECT_EQ(view->editObject->type, OOGS_ARC);
  Drag(150, 150, 150, 150);  // the middle point
  EXPECT_EQ(view->editObject, nullptr);
  ASSERT_EQ(owner.count(GR_MODECREATE), 1);
  EXPECT_EQ(owner.last(GR_MODECREATE)->w2, OOGS_MODE_ARC);
  auto* curve = reinterpret_cast<OogsObject*>(owner.last(GR_MODECREATE)->value);
  ASSERT_EQ(ctx->head, curve);
  EXPECT_EQ(ObjectCount(), 1);
  EXPECT_LT(Off(curve, POINT{150, 150}), 3.0);

  // Releasing on the chord's line does not finish; Esc abandons and leaves nothing.
  OogsSetMode(ctx, OOGS_MODE_ARC);
  Drag(50, 200, 150, 200);
  Drag(250, 200, 250, 200);
  ASSERT_NE(view->editObject, nullptr);
  Key(VK_ESCAPE);
  EXPECT_EQ(view->editObject, nullptr);
  EXPECT_EQ(owner.last(GR_MODEABORT)->w2, OOGS_MODE_ARC);
  EXPECT_EQ(ObjectCount(), 1);

  // A press and release in place keeps the tool waiting for the end point.
  OogsSetMode(ctx, OOGS_MODE_ARC);
  Drag(60, 60, 60, 60);
  ASSERT_NE(view->editObject, nullptr);
  EXPECT_EQ(static_cast<ArcData*>(view->editObject->classData)->state, 1);
  // A double click right after commits with the middle point on the first: no curve.
  const int created = owner.count(GR_MODECREATE);
  OogsDispatchInput(ctx, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(Cx(60), Cy(60)));
  plat::test::PumpUntilIdle();
  EXPECT_EQ(view->editObject, nullptr);
  EXPECT_EQ(owner.count(GR_MODECREATE), created);
  EXPECT_EQ(ObjectCount(), 1);
}

// Once the chord is fixed the arc follows the mouse, before any press: the user
// sees where it will pass. The press and release that fix the middle point leave
// the curve alone on a clean page, without a trace of the feedback.
TEST_F(OogsArc, TheArcFollowsTheMouseAfterTheChord) {
  auto marked = [&](int x, int y) {
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) n += !plat::test::PixelNear(Pixel(x + dx, y + dy), 0xFFFFFF, 0);
    return n;
  };
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_ARC), 1);
  Drag(50, 50, 250, 50);
  ASSERT_NE(view->editObject, nullptr);
  EXPECT_EQ(marked(150, 150), 0);
  Move(150, 120);
  Move(150, 150);
  EXPECT_GT(marked(150, 150), 0) << "no arc through the pointer";
  EXPECT_EQ(marked(150, 120), 0) << "the arc of the earlier position stayed";
  EXPECT_EQ(marked(100, 50), 0) << "the chord stayed";
  Drag(150, 150, 150, 150);
  ASSERT_EQ(owner.count(GR_MODECREATE), 1);
  auto* curve = reinterpret_cast<OogsObject*>(owner.last(GR_MODECREATE)->value);
  EXPECT_LT(Off(curve, POINT{150, 150}), 3.0);
  std::vector<uint32_t> shown;
  for (int y = 40; y < 170; y += 2)
    for (int x = 40; x < 260; x += 2) shown.push_back(Pixel(x, y));
  Repaint();
  std::vector<uint32_t> clean;
  for (int y = 40; y < 170; y += 2)
    for (int x = 40; x < 260; x += 2) clean.push_back(Pixel(x, y));
  EXPECT_EQ(shown, clean);
}

// Choosing another tool while an arc waits for its middle point ends the arc
// through the close event; the machine must then be in the tool chosen, and the
// owner's last mode change must name it.
TEST_F(OogsArc, AToolChosenWhileAnArcWaitsTakesOver) {
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_ARC), 1);
  Drag(50, 50, 250, 50);
  ASSERT_NE(view->editObject, nullptr);
  // The mouse is free while the arc waits, so the press that picks a tool reaches it.
  EXPECT_NE(GetCapture(), hwnd);
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_RECT), 1);
  EXPECT_EQ(view->editObject, nullptr);
  EXPECT_EQ(view->mode, OOGS_MODE_RECT);
  EXPECT_EQ(owner.last(GR_MODECHANGE)->value, OOGS_MODE_RECT);
  EXPECT_EQ(ObjectCount(), 0);
  Drag(50, 200, 150, 120);
  ASSERT_EQ(ObjectCount(), 1);
  EXPECT_EQ(ctx->head->type, OOGS_RECT);
}

// A saved arc record: line and fill forms, closed flag, radius, segments, circle
// box, then p1, p2, p3, the centre, two circle points and seven Bézier points.
std::vector<uint8_t> ArcRecord(uint8_t segments, uint16_t closed, const POINT three[3], POINT centre,
                               const POINT bezier[7]) {
  std::vector<uint8_t> r = {OOGS_RECORD_HEAD, OOGS_ARC, 0};
  const uint8_t line[5] = {5, 0, 0, 255, 7}, fill[6] = {6, 0, 0, 1, 0, 15};
  r.insert(r.end(), line, line + 5);
  r.insert(r.end(), fill, fill + 6);
  r.push_back(uint8_t(closed));
  r.push_back(uint8_t(closed >> 8));
  const uint8_t radius[4] = {100, 0, 0, 0};
  r.insert(r.end(), radius, radius + 4);
  r.push_back(segments);
  POINT pts[2 + 13] = {{0, 100}, {200, -100}, three[0], three[1], three[2], centre, {200, 0}, {100, 100}};
  std::memcpy(pts + 8, bezier, 7 * sizeof(POINT));
  uint8_t buf[15 * 4];
  SavePoints(buf, pts, 15);
  r.insert(r.end(), buf, buf + sizeof buf);
  return r;
}

TEST_F(OogsArc, SavedRecordsLoadAsCurves) {
  const POINT three[3] = {{0, 0}, {100, 100}, {200, 0}};
  POINT centre;
  ArcCentre(three, &centre);
  POINT bez[7];
  const int n = ArcToBezier(three, centre, bez);
  ASSERT_EQ(n, 2);
  std::vector<uint8_t> r = ArcRecord(2, 1, three, centre, bez);
  OogsObject* c = OogsLoadObject(ctx, r.data(), uint16_t(r.size()), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, OOGS_POLY);
  OogsLong closed = 0;
  OogsGetAttr(c, ATTR_CLOSED, &closed);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Vertices(c).size(), 3u);
  EXPECT_EQ(ObjectCount(), 1);

  struct Bad { const char* what; uint8_t segments; bool same; size_t cut; };
  const Bad bad[] = {{"three segments", 3, false, 0},
                     {"no segments", 0, false, 0},
                     {"every point the same", 1, true, 0},
                     {"cut short", 1, false, 5}};
  for (const Bad& k : bad) {
    const POINT one[3] = {{5, 5}, {5, 5}, {5, 5}};
    std::vector<uint8_t> b = ArcRecord(k.segments, 0, k.same ? one : three, k.same ? POINT{5, 5} : centre, bez);
    b.resize(b.size() - k.cut);
    EXPECT_EQ(OogsLoadObject(ctx, b.data(), uint16_t(b.size()), 0), nullptr) << k.what;
    EXPECT_EQ(ObjectCount(), 1) << k.what;
  }
}

}  // namespace
}  // namespace oogs_test
