// Polylines, polygons and curves: the shape rules, hit testing against a reference,
// saved records (round trips of random shapes and damaged records), point editing,
// and the polyline and curve tools played with the mouse.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/oogs_internal.h"
#include "graphics/oogs_poly.h"
#include "oogs_fixture.h"
#include "win/test_user.h"

namespace oogs_test {
namespace {

// Builds poly objects in the fixture's context and reads them back. Vertices gives the points the
// outline passes through, while Stored also gives the control points of curves: a curve made from
// 7 points has 7 stored points but 3 vertices. Save and Load take an object through its record
// form.
class OogsPoly : public ViewFixture {
 protected:
  // The first point is the start and must be there, as v[0] is read without a check. The rest are
  // vertices, or for a curve triples of two controls and an end point.
  OogsObject* Line(std::initializer_list<POINT> pts, uint8_t kind = POLY_KIND_LINE) {
    std::vector<POINT> v(pts);
    // PolyCreate is given segments, not points: 7 curve points make (7 - 1) / 3 = 2 segments, and
    // 4 line points make 3. A lone start point passes a count of 0 and a null pointer, because
    // v[1] does not exist then.
    return PolyCreate(ctx, kind, &v[0], static_cast<uint16_t>((v.size() - 1) / (kind == POLY_KIND_CURVE ? 3 : 1)),
                      v.size() > 1 ? &v[1] : nullptr, nullptr, nullptr);
  }
  // Asks twice: first for the count, to size the buffer, then for the points written into it. The
  // object must not change between the two calls.
  static std::vector<POINT> Vertices(OogsObject* o) {
    uint16_t n = 0;
    OogsGetPoints(o, PP_VERTEXCOUNT, &n);
    std::vector<POINT> out(n);
    OogsGetPoints(o, PP_VERTICES, out.data());
    return out;
  }
  static std::vector<POINT> Stored(OogsObject* o) {
    uint16_t n = 0;
    OogsGetPoints(o, PP_STOREDCOUNT, &n);
    std::vector<POINT> out(n);
    OogsGetPoints(o, PP_STORED, out.data());
    return out;
  }
  static RECT Box(OogsObject* o) {
    RECT b;
    OogsGetBox(o, &b);
    return b;
  }
  // The buffer is 16 bytes larger than the reported size while saving, then cut back to the size
  // reported after the save, so that records can be compared byte by byte.
  std::vector<uint8_t> Save(OogsObject* o) {
    std::vector<uint8_t> rec(OogsSavedSize(o) + 16);
    OogsSaveObject(o, rec.data());
    rec.resize(OogsSavedSize(o));
    return rec;
  }
  // The length is passed as 16 bits, so a record must stay below 65536 bytes to arrive whole.
  OogsObject* Load(const std::vector<uint8_t>& rec) {
    return OogsLoadObject(ctx, rec.data(), static_cast<uint16_t>(rec.size()), 0);
  }
  // The switch belongs to the view, not to one object, so a test that turns it on changes how
  // handles and hits work for its other shapes until it is turned off again.
  void PointEdit(bool on) { OogsSetViewAttr(view, VA_POINTEDIT, on ? 1 : 0); }
};

bool Eq(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
// The point argument is evaluated twice, so it must have no side effects; a call such as
// Vertices(l)[0] simply runs twice.
#define EXPECT_PT(p, X, Y)   \
  do {                       \
    EXPECT_EQ((p).x, X);     \
    EXPECT_EQ((p).y, Y);     \
  } while (0)

// A polygon is closed from the start. An open line becomes closed when it is given a fill style,
// except the hollow one, which leaves it open.
TEST_F(OogsPoly, CreateCloseAndFillRules) {
  OogsObject* tri = Line({{10, 10}, {100, 10}, {50, 80}}, POLY_KIND_POLYGON);
  ASSERT_NE(tri, nullptr);
  std::vector<POINT> v = Vertices(tri);
  ASSERT_EQ(v.size(), 4u);  // the closing vertex repeats the start
  EXPECT_PT(v[3], 10, 10);
  OogsLong closed = 0;
  OogsGetAttr(tri, ATTR_CLOSED, &closed);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Box(tri).left, 10);
  // The y axis grows upwards here, so top is the larger y: the corner at (50, 80) sets it.
  EXPECT_EQ(Box(tri).top, 80);

  struct Case { uint8_t style; OogsLong closes; };
  for (const Case& k : {Case{9, 1}, Case{PBC_BRUSH_HOLLOW, 0}, Case{20, 1}}) {
    OogsObject* l = Line({{0, 0}, {50, 0}, {50, 50}});
    OogsSetAttr(l, ATTR_FILLSTYLE, k.style);
    // Starts at a value the attribute does not take in these cases, so a query that wrote nothing
    // would fail the comparison.
    OogsLong c = -1;
    OogsGetAttr(l, ATTR_CLOSED, &c);
    EXPECT_EQ(c, k.closes) << int(k.style);
  }

  // No vertices: a box around the start point only.
  OogsObject* dot = Line({{30, 40}});
  RECT b = Box(dot);
  EXPECT_LE(b.left, 30);
  EXPECT_GE(b.right, 30);
  uint16_t sections = 9;
  OogsGetPoints(dot, PP_SECTIONCOUNT, &sections);
  EXPECT_EQ(sections, 0);
}

// An arc that spans a full turn becomes an ellipse object; a shorter one becomes a closed poly
// that starts at the centre and follows the arc.
TEST_F(OogsPoly, ArcsMakePieWedgesOrEllipses) {
  const POINT centre{100, 100};
  // 6.28 is slightly less than a full turn (about 6.2832), yet it must count as one; otherwise a
  // wedge with a hair-thin gap would come back.
  OogsObject* full = PolyCreateArc(ctx, &centre, 50, 30, 0, 6.28, nullptr, nullptr);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->type, OOGS_ELLIPSE);
  OogsObject* wedge = PolyCreateArc(ctx, &centre, 50, 50, 0, 1.5707963, nullptr, nullptr);
  ASSERT_NE(wedge, nullptr);
  EXPECT_EQ(wedge->type, OOGS_POLY);
  OogsLong closed = 0;
  OogsGetAttr(wedge, ATTR_CLOSED, &closed);
  EXPECT_EQ(closed, 1);
  const std::vector<POINT> v = Vertices(wedge);
  ASSERT_GE(v.size(), 3u);
  EXPECT_PT(v[0], 100, 100);  // from the centre
  // The arc's vertices lie on the circle; the closed flag joins the last back to the centre.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_NEAR(std::hypot(v[i].x - 100, v[i].y - 100), 50, 1.5) << i;
  // A radius of zero in one direction is enough to refuse the arc, even though the other is 50.
  EXPECT_EQ(PolyCreateArc(ctx, &centre, 0, 50, 0, 1.0, nullptr, nullptr), nullptr);
}

TEST_F(OogsPoly, ArrowheadsWidenTheBoxOfOneSegment) {
  OogsSetViewAttr(view, VA_POLY37, 10);
  OogsSetViewAttr(view, VA_POLY38, 200);
  OogsObject* l = Line({{100, 100}, {200, 100}});
  const RECT plain = Box(l);
  // The value 3 asks for both ends: the start and the end arrow can be fetched afterwards. The
  // object is then marked as changed before its box is read again.
  OogsSetAttr(l, ATTR_LINEENDS, 3);
  OogsMarkChanged(l, 0);
  const RECT arrowed = Box(l);
  // Three corners are checked for each arrowhead, and index 1 is the tip, which sits exactly on
  // the end of the line.
  POINT start[4], end[4];
  ASSERT_EQ(OogsGetPoints(l, PP_STARTARROW, start), 1);
  ASSERT_EQ(OogsGetPoints(l, PP_ENDARROW, end), 1);
  EXPECT_PT(start[1], 100, 100);  // tip
  EXPECT_PT(end[1], 200, 100);
  for (const POINT* tri : {start, end})
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(tri[i].x, arrowed.left);
      EXPECT_LE(tri[i].x, arrowed.right);
      EXPECT_GE(tri[i].y, arrowed.bottom);
      EXPECT_LE(tri[i].y, arrowed.top);
    }
  // The line is level, so its height cannot come from the segment itself; a higher top shows that
  // the arrowheads were counted into the box.
  EXPECT_GT(arrowed.top, plain.top);
  // A closed shape has no arrowheads.
  OogsSetAttr(l, ATTR_CLOSED, 1);
  EXPECT_EQ(OogsGetPoints(l, PP_ENDARROW, end), 0);
}

// While point editing, handles are numbered from 1 and stand for vertices, so handle 3 is vertex
// 2, at (20, 0). Direction 2 steps forward and 3 backward, and both wrap: from handle 4 forward
// comes 1, from 1 backward comes 4.
TEST_F(OogsPoly, HandlesWhilePointEditing) {
  OogsObject* l = Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  PointEdit(true);
  struct Case { int16_t from; int dir; int16_t want; };
  for (const Case& k : {Case{1, 3, 4}, Case{4, 2, 1}, Case{2, 2, 3}, Case{3, 3, 2}})
    EXPECT_EQ(OogsNextHandle(l, k.from, k.dir), k.want) << k.from << "/" << k.dir;
  EXPECT_EQ(OogsNextHandle(l, 3, 1), 1);  // nothing selected
  PolySelectPoints(l, 2, 3, 1);
  // With vertex 2 selected, direction 1 answers its handle, 2 + 1 = 3, instead of the first one.
  EXPECT_EQ(OogsNextHandle(l, 3, 1), 3);
  POINT p;
  OogsHandlePoint(l, 3, &p);
  EXPECT_PT(p, 20, 0);
  uint32_t sel = 0;
  PolyIsPointSelected(l, 2, 3, &sel);
  EXPECT_EQ(sel, 1u);
  // Selection is kept by part: selecting with 3 does not make the same vertex answer for part 4.
  PolyIsPointSelected(l, 2, 4, &sel);
  EXPECT_EQ(sel, 0u);
  // Index -1 stands for all points, so this clears the selection without naming vertex 2.
  PolySelectPoints(l, -1, 3, 0);
  PolyIsPointSelected(l, 2, 3, &sel);
  EXPECT_EQ(sel, 0u);
  PointEdit(false);
}

// Point in polygon by crossings, the reference of the hit test.
bool Inside(const std::vector<POINT>& poly, POINT m) {
  bool in = false;
  // j trails i by one and begins at the last vertex, so the closing edge is counted without a
  // repeated start point.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const POINT a = poly[i], b = poly[j];
    // Comparing both ends with the same strict test counts a vertex at the height of m for one of
    // two passing edges, and skips level edges, so the divisor is never zero. For the square (0,0)
    // to (100,100) and m at (50,50), the left edge crosses at x = 0 and is not counted, the right
    // one at x = 100 is: one crossing, inside.
    if ((a.y > m.y) != (b.y > m.y) && m.x < (double(b.x) - a.x) * (m.y - a.y) / (double(b.y) - a.y) + a.x) in = !in;
  }
  return in;
}

// Projects p onto the line through a and b and clamps the position to the segment. With a (0,0)
// and b (100,0), p (130,40) gives t = 1.3, clamped to 1, so the distance is taken to b: 50. If a
// and b coincide, t is 0 and the distance to a results.
double SegmentDistance(POINT p, POINT a, POINT b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The fixed seed repeats the same shapes in each run. They have 3 to 8 corners in random order, so
// outlines may cross themselves; both sides must then agree on the even-odd rule.
TEST_F(OogsPoly, HitTestAgreesWithPointInPolygon) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> coord(20, 280);
  int checked = 0;
  for (int shape = 0; shape < 40; ++shape) {
    const int n = 3 + shape % 6;
    std::vector<POINT> pts(n);
    for (POINT& p : pts) p = POINT{int16_t(coord(rng)), int16_t(coord(rng))};
    OogsObject* o = PolyCreate(ctx, POLY_KIND_POLYGON, &pts[0], uint16_t(n - 1), &pts[1], nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    for (int probe = 0; probe < 40; ++probe) {
      const POINT m{int16_t(coord(rng)), int16_t(coord(rng))};
      double edge = 1e9;
      // The modulo adds the edge from the last corner back to the first, which the polygon has but
      // pts does not list.
      for (int i = 0; i < n; ++i) edge = std::min(edge, SegmentDistance(m, pts[i], pts[(i + 1) % n]));
      if (edge < 8) continue;  // the pick square around the mouse decides there
      // No mouse message is sent, so the mouse position and the pick rectangle around it are both
      // set by hand and must describe the same point.
      view->mouse = m;
      const RECT pick{int16_t(m.x - 1), int16_t(m.y + 1), int16_t(m.x + 1), int16_t(m.y - 1)};
      EXPECT_EQ(OogsHitTest(o, &pick, 0) != 0, Inside(pts, m)) << "shape " << shape << " at " << m.x << "," << m.y
          << " edge " << edge << " pick " << view->pickX;
      ++checked;
    }
    OogsDestroyObject(o);
  }
  // Of at most 40 * 40 = 1600 probes, those near an edge are skipped; this keeps the test from
  // passing with hardly anything compared.
  EXPECT_GT(checked, 500);
}

// Each shape starts as a bare point and gets 1 to 4 sections whose kinds alternate, each with 1 to
// 5 segments. In round 3, section 1 is a line, as (3 + 1) % 2 is 0, with 1 + (21 + 1) % 5 = 3
// vertices.
TEST_F(OogsPoly, SaveLoadRoundTripOfRandomShapes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-3000, 3000);
  for (int round = 0; round < 60; ++round) {
    POINT start{int16_t(coord(rng)), int16_t(coord(rng))};
    OogsObject* o = PolyCreate(ctx, POLY_KIND_LINE, &start, 0, nullptr, nullptr, nullptr);
    const int sections = 1 + round % 4;
    for (int s = 0; s < sections; ++s) {
      const bool bez = (round + s) % 2;
      const int m = 1 + (round * 7 + s) % 5;
      std::vector<POINT> pts(m * (bez ? 3 : 1));
      for (POINT& p : pts) p = POINT{int16_t(coord(rng)), int16_t(coord(rng))};
      ASSERT_EQ(PolyAddSection(o, bez ? POLY_KIND_CURVE : POLY_KIND_LINE, uint16_t(m), pts.data()), 1);
    }
    if (round % 3 == 0) OogsSetAttr(o, ATTR_CLOSED, 1);
    OogsSetAttr(o, ATTR_LINEENDS, round % 4);
    OogsSetAttr(o, ATTR_MARKERSYMBOL, round % 11);
    // The result is dropped; the box is asked for ahead of saving because a record marked as
    // having an undefined box gives no object when loaded.
    Box(o);
    const std::vector<uint8_t> rec = Save(o);
    OogsObject* back = Load(rec);
    ASSERT_NE(back, nullptr) << round;
    EXPECT_EQ(Stored(back).size(), Stored(o).size());
    const std::vector<POINT> a = Stored(o), b = Stored(back);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) EXPECT_TRUE(Eq(a[i], b[i])) << round << " point " << i;
    for (uint16_t s = 0; s < sections; ++s) {
      uint16_t ca = 0, cb = 0;
      OogsGetPointInfo(o, PI_SECTIONCOUNT, s, &ca);
      OogsGetPointInfo(back, PI_SECTIONCOUNT, s, &cb);
      EXPECT_EQ(ca, cb);
    }
    PolyStyle sa{}, sb{};
    OogsGetStyle(o, &sa);
    OogsGetStyle(back, &sb);
    EXPECT_EQ(sa.closed, sb.closed);
    EXPECT_EQ(sa.ends, sb.ends);
    EXPECT_EQ(sa.markerSymbol, sb.markerSymbol);
    // Saving the loaded object again must give the same bytes, which also covers stored fields
    // that are not compared one by one above.
    EXPECT_EQ(Save(back), rec) << round;
    OogsDestroyObject(o);
    OogsDestroyObject(back);
  }
}

TEST_F(OogsPoly, DamagedRecordsAreRefused) {
  OogsObject* o = Line({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}, {50, 10}, {60, 0}}, POLY_KIND_CURVE);
  PolyAddSection(o, POLY_KIND_LINE, 1, std::vector<POINT>{{70, 70}}.data());
  Box(o);
  const std::vector<uint8_t> good = Save(o);
  // The untouched record has to load first; otherwise the refusals below could have a cause other
  // than the damage. This object stays in the context, so the count to compare with is taken after
  // it.
  ASSERT_NE(Load(good), nullptr);
  const int data = OOGS_RECORD_HEAD + 5 + 6;  // the counts follow the long line and fill forms
  // Writes the low byte first, the byte order of the 16-bit counts in the record.
  auto put16 = [](std::vector<uint8_t>& r, size_t at, uint16_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
  };
  const size_t headers = data + 7 + 4 + 8;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // The good record holds 3 vertices in 2 sections: a curve of 2 and a line of 1. Where a section
  // count is spoiled, the total is changed to match (0 + 1 = 1, 900 + 1 = 901), so that the sum
  // check cannot be what refuses the record.
  const Case cases[] = {
      {"vertex count above the sections", [&](auto& r) { put16(r, data, 4); }},
      {"vertex count below the sections", [&](auto& r) { put16(r, data, 2); }},
      {"more sections than stored", [&](auto& r) { put16(r, data + 2, 300); }},
      {"section count off by one", [&](auto& r) { put16(r, data + 2, 1); }},
      {"section of no vertices", [&](auto& r) { put16(r, headers, 0); put16(r, data, 1); }},
      {"section larger than the record", [&](auto& r) { put16(r, headers, 900); put16(r, data, 901); }},
      {"section kind grows the points", [&](auto& r) { r[headers + 5] = 1; }},
      {"record cut short", [&](auto& r) { r.resize(r.size() - 4); }},
      {"record of the header only", [&](auto& r) { r.resize(data + 4); }},
      {"line form of a bad length", [&](auto& r) { r[OOGS_RECORD_HEAD] = 0; }},
  };
  const int before = ObjectCount();
  for (const Case& k : cases) {
    std::vector<uint8_t> r = good;
    k.spoil(r);
    EXPECT_EQ(OogsLoadObject(ctx, r.data(), uint16_t(r.size()), 0), nullptr) << k.what;
    // A refused record must leave nothing behind, not even a partly built object in the list.
    EXPECT_EQ(ObjectCount(), before) << k.what;
  }
  // A record saved with an undefined box gives no object.
  std::vector<uint8_t> r = good;
  r[2] |= OOGS_RECORD_UNDEFINED;
  EXPECT_EQ(OogsLoadObject(ctx, r.data(), uint16_t(r.size()), 0), nullptr);
}

// The second argument of the delete call is a vertex index, or -1 for the selected points. The
// answers seen here are 0 for nothing selected, 1 for a closed shape left with too few points, 2
// for done, and 3 when no point would remain; except for 2, the shape stays as it was.
TEST_F(OogsPoly, DeleteCloseReverseAndJoin) {
  OogsObject* one = Line({{0, 0}, {10, 10}});
  EXPECT_EQ(PolyDeleteSelectedPoints(one, 1), 2);
  EXPECT_EQ(Vertices(one).size(), 1u);
  uint16_t sections = 9;
  OogsGetPoints(one, PP_SECTIONCOUNT, &sections);
  EXPECT_EQ(sections, 0);
  EXPECT_EQ(PolyDeleteSelectedPoints(one, 1), 3);

  OogsObject* l = Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  for (int i = 0; i <= 3; ++i) PolySelectPoints(l, i, 3, 1);
  EXPECT_EQ(PolyDeleteSelectedPoints(l, -1), 3);  // every point selected: nothing changes
  EXPECT_EQ(Vertices(l).size(), 4u);
  PolySelectPoints(l, -1, 3, 0);
  EXPECT_EQ(PolyDeleteSelectedPoints(l, -1), 0);
  PolySelectPoints(l, 1, 3, 1);
  PolySelectPoints(l, 2, 3, 1);
  EXPECT_EQ(PolyDeleteSelectedPoints(l, -1), 2);
  std::vector<POINT> v = Vertices(l);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_PT(v[1], 30, 0);
  EXPECT_EQ(PolyDeleteSelectedPoints(l, 0), 2);  // the start point takes vertex 1's place
  EXPECT_PT(Vertices(l)[0], 30, 0);

  // Deleting the start point of a closed shape moves the closing vertex with it.
  OogsObject* sq = Line({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, POLY_KIND_POLYGON);
  PolySelectPoints(sq, 0, 3, 1);
  ASSERT_EQ(PolyDeleteSelectedPoints(sq, -1), 2);
  v = Vertices(sq);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_PT(v[0], 100, 0);
  EXPECT_PT(v[3], 100, 0);
  // Too few would remain of a closed triangle.
  OogsObject* tri = Line({{0, 0}, {100, 0}, {50, 80}}, POLY_KIND_POLYGON);
  PolySelectPoints(tri, 1, 3, 1);
  PolySelectPoints(tri, 2, 3, 1);
  EXPECT_EQ(PolyDeleteSelectedPoints(tri, -1), 1);
  EXPECT_EQ(Vertices(tri).size(), 4u);

  // Reversing a curve swaps its ends and the controls of each segment.
  OogsObject* c = Line({{0, 0}, {10, 20}, {30, 20}, {40, 0}, {50, -20}, {70, -20}, {80, 0}}, POLY_KIND_CURVE);
  // Works on the poly data instead of the object, and simply mirrors the stored order, which also
  // puts each pair of controls the right way round for the new direction.
  PolyReverse(PolyDataOf(c));
  const std::vector<POINT> s = Stored(c);
  ASSERT_EQ(s.size(), 7u);
  const POINT want[7] = {{80, 0}, {70, -20}, {50, -20}, {40, 0}, {30, 20}, {10, 20}, {0, 0}};
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(Eq(s[i], want[i])) << i;

  OogsObject* a = Line({{0, 0}, {10, 0}});
  OogsObject* b = Line({{50, 0}, {60, 0}, {70, 0}});
  OogsObject* closedOne = Line({{0, 0}, {10, 0}, {5, 5}}, POLY_KIND_POLYGON);
  EXPECT_EQ(PolyConnect(closedOne, 0, b, 0), 0);
  EXPECT_EQ(PolyConnect(a, 0, closedOne, 0), 0);
  // The 1 turns a round before b's points follow, so a begins at (10,0). No point is merged: 2 + 3
  // = 5 vertices, and the gap from (0,0) to (50,0) becomes a segment.
  ASSERT_EQ(PolyConnect(a, 1, b, 0), 1);
  v = Vertices(a);
  ASSERT_EQ(v.size(), 5u);
  const POINT joined[5] = {{10, 0}, {0, 0}, {50, 0}, {60, 0}, {70, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Eq(v[i], joined[i])) << i;
  EXPECT_EQ(Vertices(b).size(), 3u);  // b is left for the caller
}

// PolyBreak answers 0 when no point is marked, 1 when the marked points give no place to break,
// and 2 when it split the shape. The break vertex ends up in both pieces, so 5 vertices become 3 +
// 3.
TEST_F(OogsPoly, BreakOpenAndClosedShapes) {
  OogsObject* l = Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  EXPECT_EQ(PolyBreak(l), 0);  // nothing marked
  PolySelectPoints(l, 0, 3, 1);
  EXPECT_EQ(PolyBreak(l), 1);  // the start point alone is no break point
  PolySelectPoints(l, 2, 3, 1);
  ASSERT_EQ(PolyBreak(l), 2);
  EXPECT_EQ(ObjectCount(), 2);
  // There are just two objects, so the piece is whichever one is not l. The original keeps the
  // part after the break and the new object gets the part before it.
  OogsObject* piece = ctx->head == l ? l->next : ctx->head;
  std::vector<POINT> a = Vertices(l), b = Vertices(piece);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_PT(a[0], 20, 0);
  EXPECT_PT(a[2], 40, 0);
  EXPECT_PT(b[0], 0, 0);
  EXPECT_PT(b[2], 20, 0);
  EXPECT_EQ(PolyBreak(piece), 0);

  // A square broken at two opposite corners: two closed triangles along the diagonal.
  OogsObject* sq = Line({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, POLY_KIND_POLYGON);
  PolySelectPoints(sq, 0, 3, 1);
  PolySelectPoints(sq, 2, 3, 1);
  ASSERT_EQ(PolyBreak(sq), 2);
  OogsObject* other = sq->previous ? sq->previous : sq->next;
  ASSERT_NE(other, nullptr);
  for (OogsObject* o : {sq, other}) {
    const std::vector<POINT> v = Vertices(o);
    // Each triangle has three corners of the square plus the vertex that repeats its start.
    EXPECT_EQ(v.size(), 4u);
    if (v.size() == 4) EXPECT_TRUE(Eq(v.front(), v.back()));
  }
}

TEST_F(OogsPoly, InsertAtTheHitPoint) {
  OogsObject* l = Line({{0, 0}, {100, 0}});
  // Here 1 names the segment that ends at vertex 1. The new point takes that index, and the
  // grabbed handle moves on to 2, the handle of the inserted vertex, so that a drag can carry on
  // with it.
  view->grabbedHandle = 1;
  view->mouse = POINT{40, 0};
  ASSERT_EQ(PolyInsertAtHit(ctx, l), 1);
  std::vector<POINT> v = Vertices(l);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_PT(v[1], 40, 0);
  EXPECT_EQ(view->grabbedHandle, 2);
  EXPECT_EQ(owner.count(GR_HITDETECTPOINT), 1);

  // A curve split at the mouse keeps its shape: the new vertex lies on it.
  OogsObject* c = Line({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, POLY_KIND_CURVE);
  view->grabbedHandle = 1;
  // This is the middle of the curve, at t = 0.5: x = (0 + 3*0 + 3*100 + 100) / 8 = 50 and y = (0 +
  // 3*100 + 3*100 + 0) / 8 = 75.
  view->mouse = POINT{50, 75};
  ASSERT_EQ(PolyInsertAtHit(ctx, c), 1);
  v = Vertices(c);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[1].x, 50, 1);
  EXPECT_NEAR(v[1].y, 75, 1);
  view->grabbedHandle = 0;
  // The curve has two segments now, so with no handle grabbed, segment 9 matches nothing and no
  // point is inserted.
  view->hitSegment = 9;
  EXPECT_EQ(PolyInsertAtHit(ctx, c), 0);
}

// The controls beside the middle vertex land in out[1] and out[3]. A strength of 0 puts both on
// the vertex, which makes a corner; 25 moves them a quarter of the neighbouring distance away,
// from 100 to 75 and 125.
TEST_F(OogsPoly, SmoothControls) {
  POINT out[6];
  CurveSmoothControls(POINT{0, 0}, POINT{100, 0}, POINT{200, 0}, out, 0, 2);
  EXPECT_PT(out[1], 100, 0);
  EXPECT_PT(out[3], 100, 0);
  CurveSmoothControls(POINT{0, 0}, POINT{100, 0}, POINT{200, 0}, out, 25, 2);
  EXPECT_PT(out[1], 75, 0);
  EXPECT_PT(out[3], 125, 0);
  EXPECT_PT(out[4], 200, 0);  // flag 2 without flag 8: the control before N is N
  // A turn: the two controls stay on one line through the vertex.
  CurveSmoothControls(POINT{0, 0}, POINT{100, 0}, POINT{100, 100}, out, 25, 0);
  // The cross product of the two control arms is zero when they lie on one line; the tolerance
  // allows for controls rounded to whole units.
  const double cross = double(out[1].x - 100) * (out[3].y - 0) - double(out[1].y - 0) * (out[3].x - 100);
  EXPECT_NEAR(cross, 0, 60);
}

TEST_F(OogsPoly, AreaSelectionPicksVerticesWhilePointEditing) {
  OogsObject* l = Line({{10, 10}, {50, 10}, {90, 10}});
  RECT rubber{40, 20, 100, 0};
  OogsSetViewAttr(view, VA_AREARULE, 0);
  EXPECT_EQ(PolyAreaPoints(ctx, l, &rubber), 1);  // the box touches the rubber rectangle
  // Rule 0 accepts a box that is merely touched, while rule 1 wants it wholly inside: the line
  // begins at x = 10, left of the rubber rectangle's 40, so it is now refused.
  OogsSetViewAttr(view, VA_AREARULE, 1);
  EXPECT_EQ(PolyAreaPoints(ctx, l, &rubber), 0);
  PointEdit(true);
  // Cleared so that the calls can be checked by position. The vertices at x = 50 and 90 lie inside
  // and are reported by index as 1 and 2; the grabbed handle is left at the last one's, 2 + 1 = 3.
  owner.calls.clear();
  PolyAreaPoints(ctx, l, &rubber);
  ASSERT_EQ(owner.count(GR_AREADETECTPOINT), 2);
  EXPECT_EQ(owner.calls[0].w1, 1);
  EXPECT_EQ(owner.calls[1].w1, 2);
  EXPECT_EQ(view->grabbedHandle, 3);
  PointEdit(false);
}

// The first drag creates the object with its start and first vertex, and later drags add a segment
// each. The object is in view->editObject while the tool runs and is let go there at the end, so
// the test keeps its own pointer first.
TEST_F(OogsPoly, PolylineToolClicksAndEnds) {
  ASSERT_EQ(OogsSetMode(ctx, OOGS_MODE_LINE), 1);
  Drag(50, 50, 150, 50);
  Drag(150, 50, 150, 150);
  ASSERT_NE(view->editObject, nullptr);
  OogsObject* o = view->editObject;
  EXPECT_EQ(owner.count(GR_MODECREATE), 1);
  EXPECT_EQ(owner.count(GR_ADDSEG), 1);
  Key(VK_RETURN);
  EXPECT_EQ(view->editObject, nullptr);
  ASSERT_EQ(ctx->head, o);
  std::vector<POINT> v = Vertices(o);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_PT(v[0], 50, 50);
  EXPECT_PT(v[1], 150, 50);
  EXPECT_PT(v[2], 150, 150);

  // Clicking the start point again ends the tool with a closed outline.
  OogsSetMode(ctx, OOGS_MODE_LINE);
  Drag(200, 50, 280, 50);
  Drag(280, 50, 240, 120);
  // Released on the start point, so the tool ends by itself without a key, and the last vertex
  // equals the first.
  Drag(240, 120, 200, 50);
  EXPECT_EQ(view->editObject, nullptr);
  v = Vertices(ctx->head);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_TRUE(Eq(v[0], v[3]));

  // Esc without a drag leaves no object; a click alone makes none either.
  const int before = ObjectCount();
  OogsSetMode(ctx, OOGS_MODE_LINE);
  Down(20, 200);
  Up(20, 200);
  Key(VK_ESCAPE);
  EXPECT_EQ(ObjectCount(), before);
  EXPECT_EQ(view->editObject, nullptr);
}

TEST_F(OogsPoly, PolylineToolBackspaceRemovesTheLastVertex) {
  OogsSetMode(ctx, OOGS_MODE_LINE);
  Drag(50, 50, 150, 50);
  Drag(150, 50, 150, 150);
  OogsObject* o = view->editObject;
  ASSERT_NE(o, nullptr);
  // An ordinary character must leave the shape alone; the backspace after it takes off one vertex.
  Type("x");
  EXPECT_EQ(Vertices(o).size(), 3u);
  Type("\b");
  EXPECT_EQ(Vertices(o).size(), 2u);
  PolyToolFinish(ctx);
  EXPECT_EQ(view->editObject, nullptr);
  EXPECT_EQ(Vertices(ctx->head).size(), 2u);
}

TEST_F(OogsPoly, CurveToolMakesSmoothJoints) {
  OogsSetMode(ctx, OOGS_MODE_CURVE);
  Drag(50, 50, 150, 50);    // the first segment is straight
  Drag(150, 50, 250, 150);  // then smooth
  Drag(250, 150, 250, 150); // a press and release in place makes a corner
  OogsObject* o = view->editObject;
  ASSERT_NE(o, nullptr);
  Key(VK_RETURN);
  std::vector<POINT> v = Vertices(o);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_PT(v[1], 150, 50);
  EXPECT_PT(v[2], 250, 150);
  POINT pts[3];
  // Index 1 gives the segment that ends at vertex 1, as two controls and the end point. So pts[1]
  // is the control before the joint, and next[0] from segment 2 is the one after it.
  ASSERT_EQ(OogsGetPointInfo(o, PI_STORED, 1, pts), 1);
  EXPECT_PT(pts[0], 50, 50);  // straight first segment: controls on its ends
  // The joint at vertex 1 is smooth: its two controls lie on a line through it.
  POINT next[3];
  ASSERT_EQ(OogsGetPointInfo(o, PI_STORED, 2, next), 1);
  const double cross = double(pts[1].x - 150) * (next[0].y - 50) - double(pts[1].y - 50) * (next[0].x - 150);
  EXPECT_NEAR(cross, 0, 200);
  // Needed beside the cross product, which would also be zero if the control sat on the vertex
  // itself and the joint were a corner.
  EXPECT_FALSE(Eq(pts[1], POINT{150, 50}));
}

TEST_F(OogsPoly, PointEditingWithTheMouseMovesTheVertex) {
  OogsObject* l = Line({{50, 50}, {150, 50}, {150, 150}});
  OogsInvalidateObject(ctx, l);
  plat::test::PumpUntilIdle();
  // The hook plays the owner: a point hit selects just that vertex, clearing the others first, and
  // an object hit answers with the mode to enter, stretch when a handle was hit and move
  // otherwise.
  owner.hook = [&](const ClientCall& call) -> OogsLong {
    switch (call.message) {
      case GR_HITDETECTPOINT:
        PolySelectPoints(reinterpret_cast<OogsObject*>(call.value), -1, 3, 0);
        PolySelectPoints(reinterpret_cast<OogsObject*>(call.value), static_cast<int32_t>(call.w1), 3, 1);
        return 0;
      case GR_HITDETECT: {
        auto* hit = reinterpret_cast<OogsObject*>(call.value);
        if (!hit) return OOGS_MODE_AREA;
        OogsSelect(hit);
        return reinterpret_cast<OogsHitReport*>(call.w1)->handle ? OOGS_MODE_STRETCH : OOGS_MODE_MOVE;
      }
      case GR_STRETCH:
      case GR_MOVE: return 1;
      default: return -12345;
    }
  };
  OogsSelect(l);
  OogsShowMarks(l, 1);
  PointEdit(true);
  // The drag shifts the middle vertex by (30, -20) to (180, 30), while its neighbours must stay
  // where they are.
  Drag(150, 50, 180, 30);  // the middle vertex
  PointEdit(false);
  const std::vector<POINT> v = Vertices(l);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_PT(v[0], 50, 50);
  EXPECT_PT(v[1], 180, 30);
  EXPECT_PT(v[2], 150, 150);
  EXPECT_GE(owner.count(GR_HITDETECTPOINT), 1);
  EXPECT_EQ(ObjectCount(), 1);
}

TEST_F(OogsPoly, PaintsIntoARecordingDC) {
  OogsObject* c = Line({{10, 10}, {10, 60}, {60, 60}, {60, 10}}, POLY_KIND_CURVE);
  OogsObject* l = Line({{100, 10}, {150, 10}, {150, 60}});
  OogsSetAttr(l, ATTR_LINEENDS, 1);
  HDC rec = plat::test::CreateRecordingDC();
  HDC old = view->gfx.hDC;
  OogsSetDevice(view, rec, 1);
  OogsPaintObject(ctx, c);
  OogsPaintObject(ctx, l);
  // The view gets its old device back before the recording one is deleted, so it does not keep a
  // handle to a deleted DC.
  OogsSetDevice(view, old, 0);
  const std::vector<std::string> trace = plat::test::GdiTrace(rec);
  int polylines = 0, polygons = 0;
  for (const std::string& s : trace) {
    polylines += s.rfind("Polyline(", 0) == 0;
    polygons += s.rfind("Polygon(", 0) == 0;
  }
  // One Polyline call for the curve and one for the line: the curve is expected to reach the
  // device as a polyline, not as a Bezier call.
  EXPECT_EQ(polylines, 2);
  EXPECT_EQ(polygons, 1);  // the arrowhead
  DeleteDC(rec);
}

}  // namespace
}  // namespace oogs_test
