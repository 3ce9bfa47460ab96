// Chart series rows: element placement, painting into a recording DC, boxes with
// pen and marker margins, hit tests of bars, ticks and turned labels, moves and
// scaling, the label strings, copies and the refusals.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/marker.h"
#include "graphics/oogs_internal.h"
#include "graphics/oogs_series.h"
#include "oogs_fixture.h"
#include "win/test_gdi.h"

namespace oogs_test {
namespace {

class OogsSeries : public ViewFixture {
 protected:
  AttrBlock BarStyle() {
    return AttrBlock{ATTR_BASE_DEFAULT, LineAttr{0, LINE_WIDTH_THIN, PBC_PEN_SOLID, 0}, FillAttr{2, 1, PBC_BRUSH_SOLID}};
  }
  TickStyle Tick(uint8_t flags = 0, uint8_t marker = 0) {
    return TickStyle{ATTR_BASE_DEFAULT, LineAttr{0, LINE_WIDTH_THIN, PBC_PEN_SOLID, 0}, marker, flags};
  }
  OogsObject* LabelRow(uint16_t count, int16_t start, int16_t end, const int16_t* gaps, const int16_t* sizes,
                       int16_t angle = 0) {
    const int16_t cross = 50;
    const LabelSeriesDesc desc{0, count, start, end, &cross, 64, sizes, 12, gaps, angle, 0};
    const LabelStyle style{ATTR_BASE_DEFAULT, 0, "Helv", 0};
    return LabelSeriesCreate(ctx, &desc, &style);
  }
  // The calls a row makes when painted into a recording DC.
  std::vector<std::string> PaintTrace(OogsObject* o, const char* prefix) {
    HDC rec = plat::test::CreateRecordingDC();
    HDC old = view->gfx.hDC;
    OogsSetDevice(view, rec, 1);
    OogsPaintObject(ctx, o);
    OogsSetDevice(view, old, 0);
    std::vector<std::string> out;
    for (const std::string& s : plat::test::GdiTrace(rec))
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    DeleteDC(rec);
    return out;
  }
  bool Hit(OogsObject* o, int x, int y) {
    view->mouse = POINT{int16_t(x), int16_t(y)};
    const RECT pick{int16_t(x - 1), int16_t(y + 1), int16_t(x + 1), int16_t(y - 1)};
    return OogsHitTest(o, &pick, 0) != 0;
  }
  static RECT Box(OogsObject* o) {
    RECT b;
    OogsGetBox(o, &b);
    return b;
  }
};

TEST_F(OogsSeries, LabelsArePlacedEvenlyOrByGapsAndPainted) {
  const int16_t sizes[5] = {10, 10, 10, 10, 10};
  OogsObject* row = LabelRow(5, 0, 100, nullptr, sizes);
  ASSERT_NE(row, nullptr);
  for (const char* s : {"a", "bb", "", "dddd", "e"}) EXPECT_EQ(LabelSeriesAddString(row, s), 0);
  EXPECT_EQ(LabelSeriesAddString(row, "f"), -1);  // every label has its string
  EXPECT_STREQ(LabelSeriesGetString(row, 3), "dddd");
  EXPECT_STREQ(LabelSeriesGetString(row, 2), "");
  EXPECT_EQ(LabelSeriesGetString(row, 5), nullptr);
  std::vector<std::string> calls = PaintTrace(row, "TextOut");
  ASSERT_EQ(calls.size(), 5u);
  const char* xs[5] = {"TextOut(0,", "TextOut(25,", "TextOut(50,", "TextOut(75,", "TextOut(100,"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i].rfind(xs[i], 0), 0u) << calls[i];

  const int16_t gaps[2] = {7, 30};
  OogsObject* gapped = LabelRow(3, 10, 999, gaps, sizes);
  for (const char* s : {"x", "y", "z"}) LabelSeriesAddString(gapped, s);
  calls = PaintTrace(gapped, "TextOut");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].rfind("TextOut(17,", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2].rfind("TextOut(47,", 0), 0u) << calls[2];
}

TEST_F(OogsSeries, StringsGrowTheBuffer) {
  const int16_t sizes[4] = {1, 1, 1, 1};
  const LabelSeriesDesc desc{0, 4, 0, 30, nullptr, 0, sizes, 12, nullptr, 0, 0};
  const LabelStyle style{ATTR_BASE_DEFAULT, 0, nullptr, 0};
  OogsObject* row = LabelSeriesCreate(ctx, &desc, &style);
  ASSERT_NE(row, nullptr);
  const std::string longText(200, 'q');
  EXPECT_EQ(LabelSeriesAddString(row, "first"), 0);
  EXPECT_EQ(LabelSeriesAddString(row, longText.c_str()), 0);
  EXPECT_EQ(LabelSeriesAddString(row, "third"), 0);
  EXPECT_STREQ(LabelSeriesGetString(row, 0), "first");
  EXPECT_EQ(LabelSeriesGetString(row, 1), longText);
  EXPECT_STREQ(LabelSeriesGetString(row, 2), "third");
  // A copy carries the strings.
  OogsObject* copy = OogsCopyObject(ctx, row);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(LabelSeriesGetString(copy, 2), "third");
  EXPECT_EQ(LabelSeriesAddString(copy, "fourth"), 0);
  EXPECT_EQ(LabelSeriesAddString(copy, "fifth"), -1);
}

TEST_F(OogsSeries, TurnedLabelsAreHitInTheirTurnedBoxes) {
  const int16_t sizes[1] = {40};
  OogsObject* flat = LabelRow(1, 100, 100, nullptr, sizes);
  OogsObject* turned = LabelRow(1, 200, 200, nullptr, sizes, 900);
  EXPECT_TRUE(Hit(flat, 130, 55));
  EXPECT_FALSE(Hit(flat, 105, 80));
  // Turned a quarter about its anchor (200, 50): the label runs up from it.
  EXPECT_TRUE(Hit(turned, 195, 80));
  EXPECT_FALSE(Hit(turned, 230, 55));
  const RECT b = Box(turned);
  EXPECT_LE(b.left, 188);
  EXPECT_GE(b.top, 90);
}

TEST_F(OogsSeries, BarsOfLengthZeroAreNeitherDrawnNorHit) {
  const int16_t lengths[4] = {40, 0, 60, 20};
  const int16_t base = 10;
  const BarSeriesDesc desc{0, 4, 0, 90, 20, lengths, &base, 0};
  const AttrBlock style = BarStyle();
  OogsObject* row = BarSeriesCreate(ctx, &desc, &style);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(PaintTrace(row, "RoundRect").size(), 3u);
  EXPECT_TRUE(Hit(row, 10, 30));
  EXPECT_FALSE(Hit(row, 40, 12));  // the empty bar at 30..50
  EXPECT_TRUE(Hit(row, 70, 60));
  RECT outline;
  OogsOutlineBox(row, &outline);
  EXPECT_EQ(outline.left, 0);
  EXPECT_EQ(outline.right, 110);
  EXPECT_EQ(outline.bottom, 10);
  EXPECT_EQ(outline.top, 70);

  // Slanted bars are polygons, and the slant grows the box.
  BarSeriesDesc slanted = desc;
  slanted.offset = 8;
  OogsObject* three = BarSeriesCreate(ctx, &slanted, &style);
  EXPECT_EQ(PaintTrace(three, "Polygon").size(), 3u);
  OogsOutlineBox(three, &outline);
  EXPECT_EQ(outline.top, 78);
}

// One bar at 100, 20 wide, standing 50 from a base of 10, slanted by 8: the
// corners drawn for a plain face, a far-end (top) slant and a side slant, along
// x and along y. A slanted bar is a parallelogram that shares an edge with the
// plain face it is drawn against.
TEST_F(OogsSeries, SlantedBarsAreParallelogramsOnTheirFace) {
  const int16_t length = 50, base = 10;
  const AttrBlock style = BarStyle();
  struct Case {
    const char* name;
    uint16_t flags;
    int16_t offset;
    const char* call;
    int inside[2], outside[2];  // a point in the bar and one just off its slanted edge
  };
  const Case cases[] = {
      {"face", 0, 0, "RoundRect(100,60,120,10,0,0)", {101, 59}, {123, 30}},
      {"top", BAR_SLANT_FAR_END, 8, "Polygon(100,10,120,10,128,60,108,60)", {126, 58}, {101, 58}},
      {"side", 0, 8, "Polygon(100,10,120,18,120,68,100,60)", {119, 66}, {101, 66}},
      {"top along y", SERIES_AXIS_Y | BAR_SLANT_FAR_END, 8, "Polygon(10,100,10,80,60,88,60,108)", {58, 106}, {58, 81}},
      {"side along y", SERIES_AXIS_Y, 8, "Polygon(10,100,18,80,68,80,60,100)", {66, 81}, {66, 99}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const BarSeriesDesc desc{k.flags, 1, 100, 100, 20, &length, &base, k.offset};
    OogsObject* row = BarSeriesCreate(ctx, &desc, &style);
    ASSERT_NE(row, nullptr);
    const std::string shape = k.offset ? "Polygon" : "RoundRect";
    const std::vector<std::string> calls = PaintTrace(row, shape.c_str());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], k.call);
    EXPECT_TRUE(Hit(row, k.inside[0], k.inside[1]));
    EXPECT_FALSE(Hit(row, k.outside[0], k.outside[1]));
  }
}

// The row's outline box is the box of every painted corner, whichever way the
// thickness runs: a negative one (a side face toward the lesser side) must not
// leave the bars outside the box, where picks and clipped repaints pass them by.
TEST_F(OogsSeries, BarBoxHoldsThePaintedCornersForEitherThickness) {
  const int16_t lengths[2] = {50, 30}, base = 10;
  const AttrBlock style = BarStyle();
  struct Case {
    const char* name;
    uint16_t flags;
    int16_t thickness, offset;
  };
  const Case cases[] = {
      {"x", 0, 20, 0},
      {"x negative", 0, -20, 0},
      {"x negative, side up", 0, -20, 8},
      {"x negative, side down", 0, -20, -8},
      {"x negative, far end", BAR_SLANT_FAR_END, -20, 8},
      {"y, side", SERIES_AXIS_Y, 20, 8},
      {"y negative", SERIES_AXIS_Y, -20, 0},
      {"y negative, side", SERIES_AXIS_Y, -20, 8},
      {"y negative, far end back", SERIES_AXIS_Y | BAR_SLANT_FAR_END, -20, -8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const BarSeriesDesc desc{k.flags, 2, 100, 140, k.thickness, lengths, &base, k.offset};
    OogsObject* row = BarSeriesCreate(ctx, &desc, &style);
    ASSERT_NE(row, nullptr);
    const std::vector<std::string> calls = PaintTrace(row, k.offset ? "Polygon(" : "RoundRect(");
    ASSERT_EQ(calls.size(), 2u);
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const std::string& call : calls) {
      std::vector<int> n;
      for (size_t at = call.find('(') + 1; at < call.size(); at = call.find(',', at) + 1) {
        n.push_back(std::stoi(call.substr(at)));
        if (call.find(',', at) == std::string::npos) break;
      }
      if (!k.offset) n.resize(4);  // RoundRect: two corners, then the zero rounding
      ASSERT_EQ(n.size() % 2, 0u) << call;
      int sx = 0, sy = 0;
      for (size_t i = 0; i < n.size(); i += 2) {
        minX = std::min(minX, n[i]), maxX = std::max(maxX, n[i]);
        minY = std::min(minY, n[i + 1]), maxY = std::max(maxY, n[i + 1]);
        sx += n[i], sy += n[i + 1];
      }
      // The middle of each bar is a pick on the row.
      const int corners = static_cast<int>(n.size() / 2);
      EXPECT_TRUE(Hit(row, sx / corners, sy / corners)) << call;
    }
    RECT outline;
    OogsOutlineBox(row, &outline);
    EXPECT_EQ(outline.left, minX);
    EXPECT_EQ(outline.right, maxX);
    EXPECT_EQ(outline.bottom, minY);
    EXPECT_EQ(outline.top, maxY);
  }
}

TEST_F(OogsSeries, BoxHandlesAreHitOnlyWhileShown) {
  const int16_t lengths[4] = {40, 0, 60, 20};
  const int16_t base = 10;
  const BarSeriesDesc desc{0, 4, 0, 90, 20, lengths, &base, 0};
  const AttrBlock style = BarStyle();
  OogsObject* row = BarSeriesCreate(ctx, &desc, &style);
  ASSERT_NE(row, nullptr);
  // The top middle handle of the box (0..110 by 10..70) stands over the empty
  // bar: unshown, a press there meets nothing.
  EXPECT_FALSE(Hit(row, 55, 69));
  EXPECT_EQ(view->grabbedHandle, 0);
  OogsMarksOn(ctx, row, OF_HANDLES);
  EXPECT_TRUE(Hit(row, 55, 69));
  EXPECT_EQ(view->grabbedHandle, 2);
  OogsMarksOff(ctx, row, OF_HANDLES);
  EXPECT_FALSE(Hit(row, 55, 69));
  EXPECT_TRUE(Hit(row, 10, 30));  // the bars themselves are hit as before
}

TEST_F(OogsSeries, TickBoxesMovesAndDiagonals) {
  view->marker = MarkerPortCreate(heap, dc, pbc);
  ASSERT_NE(view->marker, nullptr);
  MarkerPortSet(view->marker, MARKER_PARAM_SIZE, 10 | (10 << 16));
  const int16_t cross = 0, length = 20;
  const TickSeriesDesc desc{0, 0, 0, 11, 0, 1000, &cross, &length, nullptr, 0};
  const TickStyle withMarkers = Tick(1 | (2 << 1), 3);  // markers, ticks along y
  OogsObject* row = TickSeriesCreate(ctx, &desc, &withMarkers);
  ASSERT_NE(row, nullptr);
  RECT outline;
  OogsOutlineBox(row, &outline);
  EXPECT_EQ(outline.left, 0);
  EXPECT_EQ(outline.right, 1000);
  int16_t mw = 0, mh = 0;
  MarkerGetSize(view->marker, 3, &mw, &mh);
  const RECT b = Box(row);
  EXPECT_EQ(b.left, -std::max(mw, mh) / 2);
  EXPECT_EQ(b.right, 1000 + std::max(mw, mh) / 2);
  EXPECT_EQ(b.top, outline.top);  // ticks taller than the marker: no vertical growth
  EXPECT_EQ(PaintTrace(row, "LineTo").size(), 11u);

  // Starts per element all move; a diagonal tick runs length x 0.707 on both axes.
  const int16_t starts[3] = {0, 10, 20};
  const TickSeriesDesc per{0, 1, 0, 3, 0, 100, starts, &length, nullptr, 0};
  const TickStyle diagonal = Tick(2);  // direction 1: (+, +)
  OogsObject* ticks = TickSeriesCreate(ctx, &per, &diagonal);
  OogsMoveObject(ticks, 5, 7);
  TickSeriesDesc shape{};
  OogsGetShape(ticks, &shape);
  EXPECT_EQ(shape.start, 5);
  EXPECT_EQ(shape.end, 105);
  EXPECT_EQ(shape.starts[0], 7);
  EXPECT_EQ(shape.starts[2], 27);
  OogsOutlineBox(ticks, &outline);
  EXPECT_EQ(outline.right, 105 + 14);
  EXPECT_EQ(outline.top, 27 + 14);
  EXPECT_TRUE(Hit(ticks, 12, 14));
  EXPECT_FALSE(Hit(ticks, 12, 30));
  MarkerPortDestroy(view->marker);
  view->marker = nullptr;
}

TEST_F(OogsSeries, ScalingDoublesWidthsAndGapsButNotHeight) {
  const int16_t sizes[3] = {10, 20, 30}, gaps[2] = {40, 50};
  OogsObject* row = LabelRow(3, 0, 0, gaps, sizes);
  const POINT three[3] = {{0, 0}, {100, 100}, {200, 100}};
  OogsSend(OBJ_TRANSFORM, ctx, row, OogsPtr(three), 0);
  LabelSeriesDesc shape{};
  OogsGetShape(row, &shape);
  EXPECT_EQ(shape.sizes[0], 20);
  EXPECT_EQ(shape.sizes[2], 60);
  EXPECT_EQ(shape.gaps[0], 80);
  EXPECT_EQ(shape.gaps[1], 100);
  EXPECT_EQ(shape.height, 12);

  // Rotating or flipping leaves a row as it was.
  OogsRotateByAngle(row, POINT{0, 0}, 1.0);
  OogsFlipObject(row, POINT{50, 50}, 1);
  OogsGetShape(row, &shape);
  EXPECT_EQ(shape.start, 0);
  EXPECT_EQ(shape.sizes[0], 20);
}

TEST_F(OogsSeries, PointListsAttributesAndGhosts) {
  const int16_t lengths[3] = {10, 20, 30}, base = 0;
  const BarSeriesDesc desc{0, 3, 0, 60, 10, lengths, &base, 0};
  const AttrBlock style = BarStyle();
  OogsObject* row = BarSeriesCreate(ctx, &desc, &style);
  const uint16_t good[2] = {0, 2}, bad[2] = {1, 3};
  EXPECT_EQ(OogsSetPerPoint(row, 2, OogsPtr(bad)), 0);
  EXPECT_EQ(OogsSetPerPoint(row, 2, OogsPtr(good)), 1);
  OogsShowMarks(row, 1);
  OogsHideMarks(row, 1);
  EXPECT_EQ(OogsSetPerPoint(row, 0, 0), 1);

  OogsSetAttr(row, ATTR_FILLFG, 4);
  OogsLong v = 0;
  OogsGetAttr(row, ATTR_FILLFG, &v);
  EXPECT_EQ(v, 4);
  // A label row has no fill: the set lands on scratch.
  const int16_t sizes[1] = {5};
  OogsObject* labels = LabelRow(1, 0, 0, nullptr, sizes);
  LabelStyle before{}, after{};
  OogsGetStyle(labels, &before);
  OogsSetAttr(labels, ATTR_FILLFG, 4);
  OogsGetStyle(labels, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  uint16_t word = 0;
  OogsObject* ghost = OogsMakeGhost(ctx, row, 255, &word);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(word, 1);
  EXPECT_EQ(ghost->type, OOGS_RECT);
  OogsFreeGhost(ghost);
  // Rows are not saved.
  EXPECT_EQ(OogsSend(OBJ_SAVEDSIZE, ctx, row, 0, 0), 0);
}

TEST_F(OogsSeries, AnchorOffsets) {
  const RECT box{10, 30, 50, 10};
  struct Case { uint8_t flags; int16_t dx, dy; };
  for (const Case& k : {Case{0, 0, 0}, Case{8, 0, 0}, Case{4, -40, 0}, Case{12, -20, 0}, Case{1, 0, -20},
                        Case{2, 0, 0}, Case{3, 0, -10}, Case{15, -20, -10}}) {
    POINT off;
    SeriesAnchorOffset(view, &box, k.flags, &off);
    EXPECT_EQ(off.x, k.dx) << int(k.flags);
    EXPECT_EQ(off.y, k.dy) << int(k.flags);
  }
}

}  // namespace
}  // namespace oogs_test
