// DOS chart files read into charts: the header and kind tables, the field
// records of a bar, a line and a pie chart (values, missing values, texts,
// series shown, slices), older-version files, text sizes from the nominal
// frame, "automatic" bar widths and depths drawn as a new chart's, the faces of
// deep upright and horizontal bars, and damaged files: a field that claims more
// than it holds, a text too long, a record cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/draw/chdosread.h"
#include "chart/draw/chplot.h"
#include "chart/draw/chstyle.h"
#include "chart/model/chold.h"
#include "draw_fixture.h"
#include "graphics/oogs_series.h"

namespace {

// A DOS chart file made by hand: the header, then records.
struct DosFile {
  std::vector<uint8_t> b;
  explicit DosFile(int kind, int minor = 2) {
    W(0x0100).W(14);
    b.push_back(2);
    b.push_back(static_cast<uint8_t>(minor));
    const char magic[9] = "ZR5CHART";
    b.insert(b.end(), magic, magic + 9);
    b.push_back(0);
    b.push_back(15);
    b.push_back(static_cast<uint8_t>(kind));
  }
  DosFile& W(int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  // A field record: its id, n elements, and their bytes; `length` overrides the
  // record's data length.
  DosFile& Field(int type, int id, int n, const std::vector<uint8_t>& data, int length = -1) {
    W(type).W(length >= 0 ? length : static_cast<int>(data.size()) + 6).W(id).W(1).W(n);
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  DosFile& Doubles(int id, std::initializer_list<double> v) { return Field(263, id, int(v.size()), D(v)); }
  DosFile& Texts(int id, std::initializer_list<std::string> v) { return Field(265, id, int(v.size()), T(v)); }
  DosFile& Bytes(int id, std::initializer_list<uint8_t> v) { return Field(266, id, int(v.size()), v); }
  DosFile& End() { return W(257).W(0); }

  static std::vector<uint8_t> D(std::initializer_list<double> v) {
    std::vector<uint8_t> r;
    for (double d : v) {
      uint8_t x[8];
      std::memcpy(x, &d, 8);
      r.insert(r.end(), x, x + 8);
    }
    return r;
  }
  static std::vector<uint8_t> T(std::initializer_list<std::string> v) {
    std::vector<uint8_t> r;
    for (const std::string& t : v) {
      r.push_back(static_cast<uint8_t>(t.size()));
      r.insert(r.end(), t.begin(), t.end());
      r.push_back(0);
    }
    return r;
  }
  // Field 43 with its series count (the second word) and 21 words in all.
  DosFile& SeriesCount(int m) {
    std::vector<uint8_t> w(42, 0);
    w[2] = static_cast<uint8_t>(m);
    return Field(264, 43, 21, w);
  }
  // Field 43 of a clustered chart: series count, bar width, depth and angle
  // words, and the 3D effect switch.
  DosFile& ChartOptions(int m, int width, int depth, int angle, bool effect3d) {
    std::vector<uint8_t> w(42, 0);
    auto put = [&](int word, int v) {
      w[static_cast<size_t>(2 * word)] = static_cast<uint8_t>(v & 0xFF);
      w[static_cast<size_t>(2 * word + 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    put(1, m);
    put(2, width);
    put(5, 1);  // clustered
    put(9, depth);
    put(10, angle);
    put(11, effect3d ? 1 : 2);
    return Field(264, 43, 21, w);
  }
};

constexpr double kNoValue = 1.0000000000000007e+307;

class DosChartRead : public ChartViewTest {
 protected:
  void SetUp() override {
    ChartViewTest::SetUp();
    // The presentation's colour table: black, white, then greys, with the old
    // red (221, 0, 0) at 40.
    for (int i = 0; i < 290; ++i) palette[i] = RGB(i % 200 + 20, i % 200 + 20, i % 200 + 20);
    palette[0] = RGB(0, 0, 0);
    palette[1] = RGB(255, 255, 255);
    palette[40] = RGB(221, 0, 0);
    context->paletteColours = palette;
  }
  uint16_t Read(const DosFile& f) { return ChReadDosChartBytes(chart, f.b.data(), f.b.size()); }
  double Value(int cls, int sub, int item) {
    double v = 0;
    ChGetValue(chart, cls, sub, item, &v);
    return v;
  }
  std::string Text(int cls, int sub, int item) {
    const char* t = ChGetText(chart, cls, sub, item);
    return t ? t : "";
  }
  COLORREF palette[290];
};

// A DOS chart read and drawn on a page-sized frame.
class DosChartDraw : public DosChartRead {
 protected:
  void SetUp() override {
    DosChartRead::SetUp();
    RECT frame{0, 6000, 8000, 0};
    ChSetFrameRect(chart, &frame);
    ChDrawJoin();
  }
  void TearDown() override {
    ChSetRenderer(nullptr);
    DosChartRead::TearDown();
  }
  // The bar series objects of a bar chart file with these options, back-most
  // first, as "start end thickness" of each.
  std::vector<std::vector<int>> Bars(int width, int depth, int angle, bool effect3d) {
    DosFile f(1);
    f.ChartOptions(2, width, depth, angle, effect3d).Doubles(171, {3, 7, 12}).Doubles(172, {6, 1, 9}).End();
    EXPECT_EQ(Read(f), 0);
    ChFlagRebuild(chart);
    EXPECT_EQ(ChRender(chart), 1);
    std::vector<std::vector<int>> out;
    OogsObject* plot = nullptr;
    for (OogsObject* o : Children(chart->group))
      if (OogsGetType(o) == OOGS_GROUP) plot = o;
    if (plot == nullptr) return out;
    for (OogsObject* o : Children(plot))
      if (OogsGetType(o) == OOGS_BARSERIES) {
        const auto* d = static_cast<const BarSeriesData*>(o->classData);
        out.insert(out.begin(), {d->start, d->end, d->thickness});
      }
    return out;
  }
  // The bar rows of a one-bar chart of this kind (1 upright, 2 horizontal) drawn
  // 40 % deep at this angle, back-most first: the front face, then the side and
  // top faces when there is depth.
  std::vector<const BarSeriesData*> DeepBar(int kind, int angle) {
    DosFile f(kind);
    f.ChartOptions(1, 75, 40, angle, true).Doubles(171, {10}).End();
    EXPECT_EQ(Read(f), 0);
    ChFlagRebuild(chart);
    EXPECT_EQ(ChRender(chart), 1);
    std::vector<const BarSeriesData*> out;
    for (OogsObject* g : Children(chart->group))
      if (OogsGetType(g) == OOGS_GROUP)
        for (OogsObject* o : Children(g))
          if (OogsGetType(o) == OOGS_BARSERIES) out.insert(out.begin(), static_cast<const BarSeriesData*>(o->classData));
    return out;
  }
};

// The corners of a row's first bar: it stands at the row's start, thickness wide
// to the right (downwards for a row along y), from its base; a slant moves the end
// corners along the row (a far-end slant) or the far side's corners across it.
std::set<std::pair<int, int>> BarCorners(const BarSeriesData* d) {
  const bool alongY = d->flags & SERIES_AXIS_Y;
  const int a0 = d->start, a1 = alongY ? d->start - d->thickness : d->start + d->thickness;
  const int c0 = d->bases[0], c1 = c0 + d->lengths[0];
  std::pair<int, int> p[4] = {{a0, c0}, {a1, c0}, {a1, c1}, {a0, c1}};
  if (d->flags & BAR_SLANT_FAR_END) {
    p[2].first += d->offset;
    p[3].first += d->offset;
  } else {
    p[1].second += d->offset;
    p[2].second += d->offset;
  }
  std::set<std::pair<int, int>> out;
  for (const auto& [a, c] : p) out.insert(alongY ? std::pair<int, int>{c, a} : std::pair<int, int>{a, c});
  return out;
}

TEST(DosChartKindTable, KindsNormaliseAndMapToChartTypes) {
  struct Case {
    int kind, normal, type;
  } cases[] = {{1, 5, 1},   {2, 6, 2},  {3, 3, 3},  {4, 4, 4},  {5, 5, 1},   {6, 6, 2},   {7, 7, 6},
               {8, 8, 5},   {9, 9, 7},  {10, 10, 10}, {11, 11, -1}, {12, 12, 8}, {13, 0, 0}, {14, 0, 0},
               {15, 9, 7},  {16, 16, 11}, {17, 7, 6}, {18, 18, 9}, {19, 8, 5},  {20, 7, 6}, {21, 6, 2},
               {22, 0, 0},  {23, 6, 2}, {24, 6, 2}, {25, 0, 0}, {26, 8, 5},  {27, 27, 12}, {28, 0, 0},
               {0, 0, 0},   {29, 0, 0}, {255, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ChDosNormaliseKind(c.kind), c.normal) << c.kind;
    EXPECT_EQ(ChDosChartKindToType(ChDosNormaliseKind(c.kind)), c.type) << c.kind;
  }
  // Normalised kinds outside the table's list give no type.
  for (int k : {1, 2, 13, 14, 15, 17, 19, 26, 28}) EXPECT_EQ(ChDosChartKindToType(k), 0) << k;
}

TEST(DosChartKindTable, OldStylesMapThroughTheirTables) {
  EXPECT_EQ(ChMapOldLineStyle(3), 1);
  EXPECT_EQ(ChMapOldLineStyle(12), 7);  // read as 9
  EXPECT_EQ(ChMapOldPattern(20), 15);   // read as 16: none
  EXPECT_EQ(ChMapOldMarker(12), 0);     // like 5
  EXPECT_EQ(ChMapOldMarker(0), 15);
  const COLORREF table[4] = {RGB(250, 250, 250), RGB(10, 10, 10), RGB(0, 0, 160), RGB(255, 255, 255)};
  EXPECT_EQ(ChMapOldColor(table, 4, 12), 3);  // white
  EXPECT_EQ(ChMapOldColor(table, 4, 2), 2);
  EXPECT_EQ(ChMapOldColor(table, 4, 13), 1);  // black
  EXPECT_EQ(ChMapOldColor(table, 4, 0), 1);
  EXPECT_EQ(ChMapOldColor(table, 4, 0x10004), 1);
}

TEST_F(DosChartRead, HeadersThatAreNotChartsAreRefused) {
  DosFile wrongWord(1), version3(1), kind22(22), text(11), oldText(11, 1);
  wrongWord.b[0] = 0x01;
  wrongWord.b[1] = 0x01;
  version3.b[4] = 3;
  EXPECT_EQ(Read(wrongWord.End()), CH_ERR_INVALID);
  EXPECT_EQ(Read(version3.End()), CH_ERR_VERSION);
  EXPECT_EQ(Read(kind22.End()), CH_ERR_FORMAT);
  EXPECT_EQ(Read(text.End()), CH_ERR_FORMAT);  // the text kind is no chart, whatever its version
  EXPECT_EQ(Read(oldText.End()), CH_ERR_FORMAT);
  DosFile cut(1);
  EXPECT_EQ(ChReadDosChartBytes(chart, cut.b.data(), 10), CH_ERR_READ);
}

TEST_F(DosChartRead, ABarChartTakesItsTypeDataTitlesAndLegend) {
  DosFile f(1);
  f.Texts(11, {"Sales", "by region"})
      .Texts(17, {"Source: ledger"})
      .SeriesCount(2)
      .Doubles(171, {10, 20, kNoValue, 40})
      .Doubles(172, {5.5, -3})
      .Texts(191, {"Q1", "Q2", "Q3", "Q4"})
      .Texts(211, {"East"})  // legend lines of series 1
      .Texts(216, {"West"})  // and of series 6
      .Bytes(131, {4, 12})          // series colours: old red, white
      .Field(266, 300, 0, {1, 2})   // an unknown field is passed over
      .W(300).W(3).W(1).b.push_back(0);  // and an unknown record
  f.End();
  ASSERT_EQ(Read(f), 0);
  EXPECT_EQ(ChGetType(chart), CH_TYPE_BAR);
  EXPECT_EQ(Text(2, 1, -1), "Sales");
  EXPECT_EQ(Text(2, 2, -1), "by region");
  EXPECT_EQ(Text(3, 1, -1), "Source: ledger");
  EXPECT_EQ(Value(0, 1, 1), 10);
  EXPECT_EQ(Value(0, 1, 4), 40);
  EXPECT_EQ(Value(0, 1, 3), CH_MISSING);
  EXPECT_EQ(Value(0, 2, 1), 5.5);
  EXPECT_EQ(Value(0, 2, 2), -3);
  EXPECT_EQ(Text(6, 1, 3), "Q3");
  EXPECT_EQ(Text(4, 1, 1), "East");
  EXPECT_EQ(Text(4, 6, 1), "West");
  EXPECT_EQ(ChGetColor(chart, 0, 1, -1, 0), 40);
  EXPECT_EQ(ChGetColor(chart, 0, 2, -1, 0), 1);
  // The series count shows series 1 and 2 and no others.
  EXPECT_EQ(ChGetFlag(chart, 0, 1, 0), 1);
  EXPECT_EQ(ChGetFlag(chart, 0, 2, 0), 1);
  EXPECT_EQ(ChGetFlag(chart, 0, 3, 0), 0);
}

TEST_F(DosChartRead, LineAndPieChartsTakeTheirOwnFields) {
  DosFile line(8);
  line.SeriesCount(1).Doubles(171, {1, 2, 3}).Bytes(161, {3}).Bytes(160, {7}).End();
  ASSERT_EQ(Read(line), 0);
  EXPECT_EQ(ChGetType(chart), CH_TYPE_LINE);
  EXPECT_EQ(Value(0, 1, 3), 3);
  EXPECT_EQ(ChGetMarker(chart, 0, 1, -1), ChMapOldMarker(3));  // 161 for every type but XY

  ChartRecord* pie = ChCopyChart(context, nullptr);
  ASSERT_NE(pie, nullptr);
  ChDbLock(pie->database);
  DosFile f(17);
  f.Doubles(171, {30, 70})
      .Doubles(172, {1, 2})
      .Texts(191, {"Rent", "Food"})
      .Texts(192, {"Two-a", "Two-b"})  // labels of pie 2
      .Bytes(131, {4, 2})              // slice colours of pie 1
      .Bytes(301, {1, 0})              // exploded slices of pie 1
      .Bytes(305, {1, 2})              // and their hidden flags
      .End();
  ASSERT_EQ(ChReadDosChartBytes(pie, f.b.data(), f.b.size()), 0);
  EXPECT_EQ(ChGetType(pie), CH_TYPE_MULTI_PIE);
  EXPECT_EQ(ChGetText(pie, 6, 1, 2), std::string("Food"));
  EXPECT_EQ(ChGetText(pie, 6, 2, 1), std::string("Two-a"));
  EXPECT_EQ(ChGetColor(pie, 0, 1, 1, 0), 40);
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 1, 0), 1);
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 2, 0), 0);
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 1, 64), 0);
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 2, 64), 1);
  ChDbUnlock(pie->database);
  ChDestroyChart(pie);
}

TEST_F(DosChartRead, ScaleValuesTextSizesAndOlderVersions) {
  DosFile f(1);
  // Scale minimum of axis 1 set, of axis 2 missing (automatic).
  f.Doubles(33, {5, kNoValue});
  // Eight doubles passed over, then five sizes in percent of the frame's smaller side.
  std::vector<uint8_t> sizes = DosFile::D({0, 0, 0, 0, 0, 0, 0, 0, 10, 15, 20, 25, 30});
  f.Field(263, 327, 13, sizes).End();
  RECT nominal{0, 6000, 8000, 0};
  ChContextSetNominalFrame(context, &nominal);
  ASSERT_EQ(Read(f), 0);
  EXPECT_EQ(Value(1, 1, 0), 5);
  EXPECT_EQ(ChGetOption(chart, 1, 1, 4), 0);
  EXPECT_EQ(Value(1, 2, 0), CH_MISSING);
  EXPECT_EQ(ChGetOption(chart, 1, 2, 4), 1);
  const int want[5] = {600, 900, 1200, 1500, 1800};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ChGetTextSize(chart, k), want[k]) << k;

  // A kind-1 file of the older version shows one series whatever its values.
  ChartRecord* old = ChCopyChart(context, nullptr);
  ASSERT_NE(old, nullptr);
  ChDbLock(old->database);
  DosFile o(1, 1);
  o.Doubles(171, {1}).Doubles(172, {2}).End();
  ASSERT_EQ(ChReadDosChartBytes(old, o.b.data(), o.b.size()), 0);
  EXPECT_EQ(ChGetFlag(old, 0, 1, 0), 1);
  EXPECT_EQ(ChGetFlag(old, 0, 2, 0), 0);
  EXPECT_EQ(ChGetOption(old, 4, 0, 6), 1);
  ChDbUnlock(old->database);
  ChDestroyChart(old);
}

TEST_F(DosChartRead, DamagedFieldsEndThemselvesAndACutRecordEndsTheFile) {
  // Field 171 claims four values but holds two; the record's length still finds
  // field 172. A text longer than 81 ends its field before the next one.
  DosFile f(1);
  f.Field(263, 171, 4, DosFile::D({1, 2}), 6 + 16);
  std::vector<uint8_t> longText(1, 82);
  longText.resize(84, 'x');
  f.Field(265, 11, 2, longText);
  f.Doubles(172, {9}).Texts(17, {"after"}).End();
  ASSERT_EQ(Read(f), 0);
  EXPECT_EQ(Value(0, 1, 1), 1);
  EXPECT_EQ(Value(0, 1, 2), 2);
  EXPECT_EQ(Value(0, 2, 1), 9);
  EXPECT_EQ(Text(2, 1, -1), "");
  EXPECT_EQ(Text(3, 1, -1), "after");

  // No end record and a record whose data run past the file: a damaged file.
  DosFile open(1);
  open.Doubles(171, {1});
  EXPECT_EQ(Read(open), 1);
  DosFile past(1);
  past.Field(263, 171, 1, DosFile::D({1}), 400);
  EXPECT_EQ(Read(past), 1);
  // Values that are no numbers count as missing.
  DosFile nan(1);
  nan.Doubles(171, {std::nan(""), std::numeric_limits<double>::infinity()}).End();
  ASSERT_EQ(Read(nan), 0);
  EXPECT_EQ(Value(0, 1, 1), CH_MISSING);
  EXPECT_EQ(Value(0, 1, 2), CH_MISSING);
}

// The file's "automatic" bar width, depth and angle are kept unset in the chart
// and drawn as a new chart's 75 %, 25 % and 45 degrees; a width beyond 100 %
// draws as 100 %.
TEST_F(DosChartDraw, AutomaticBarWidthAndDepthDrawAsTheDefaults) {
  const auto automatic = Bars(0x7FFF, 25, 45, false);
  EXPECT_EQ(ChGetOption(chart, 0, 0, 0), CH_UNSET);
  ASSERT_EQ(automatic.size(), 2u);
  // Two slots of 75 % of a category: each bar 0.375 of it, B one slot right of A.
  const int category = (automatic[0][1] - automatic[0][0]) / 2;
  EXPECT_GT(automatic[0][2], 0);
  EXPECT_NEAR(automatic[0][2], category * 0.375, 2);
  EXPECT_NEAR(automatic[1][0] - automatic[0][0], automatic[0][2], 1);
  EXPECT_EQ(automatic, Bars(75, 25, 45, false));

  EXPECT_EQ(Bars(150, 25, 45, false), Bars(100, 25, 45, false));

  const auto deep = Bars(0x7FFF, 0x7FFF, 0x7FFF, true);
  EXPECT_EQ(ChGetOption(chart, 0, 0, 7), CH_UNSET);
  EXPECT_EQ(ChGetOption(chart, 0, 0, 8), CH_UNSET);
  ASSERT_GT(deep.size(), 2u) << "side and top faces are drawn";
  for (const auto& run : deep) EXPECT_GE(run[2], 0);
  EXPECT_EQ(deep, Bars(75, 25, 45, true));
}

// A deep bar's side and top faces stand on the two edges of its front face that
// face the depth, and both reach out by the same offset, so they meet at the far
// corner: upright and horizontal bars with an angle in each quadrant. An angle
// that is a multiple of 90 degrees draws the front face alone.
TEST_F(DosChartDraw, DepthFacesStandOnTheFrontEdgesFacingTheDepth) {
  struct Case {
    const char* name;
    int kind, angle;
    int sx, sy;  // signs of the depth offset on the page (x right, y up); 0: no depth
  };
  const Case cases[] = {
      {"upright 45", 1, 45, 1, 1},          {"upright 135", 1, 135, -1, 1},  {"upright 225", 1, 225, -1, -1},
      {"upright 315", 1, 315, 1, -1},       {"horizontal 30", 2, 30, 1, 1},  {"horizontal 120", 2, 120, 1, -1},
      {"horizontal 210", 2, 210, -1, -1},   {"horizontal 300", 2, 300, -1, 1}, {"upright 180", 1, 180, 0, 0},
      {"horizontal 90", 2, 90, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto faces = DeepBar(k.kind, k.angle);
    if (k.sx == 0) {
      EXPECT_EQ(faces.size(), 1u) << "the front face alone";
      continue;
    }
    ASSERT_EQ(faces.size(), 3u) << "front, side and top faces";
    int left = INT_MAX, right = INT_MIN, bottom = INT_MAX, top = INT_MIN;
    for (const auto& [x, y] : BarCorners(faces[0])) {
      left = std::min(left, x), right = std::max(right, x);
      bottom = std::min(bottom, y), top = std::max(top, y);
    }
    // The offset is as wide and as high as the faces reach beyond the front one.
    int allLeft = left, allRight = right, allBottom = bottom, allTop = top;
    for (const BarSeriesData* d : faces)
      for (const auto& [x, y] : BarCorners(d)) {
        allLeft = std::min(allLeft, x), allRight = std::max(allRight, x);
        allBottom = std::min(allBottom, y), allTop = std::max(allTop, y);
      }
    const int vx = k.sx * (allRight - allLeft - (right - left)), vy = k.sy * (allTop - allBottom - (top - bottom));
    ASSERT_NE(vx, 0);
    ASSERT_NE(vy, 0);
    const int ex = k.sx > 0 ? right : left, ey = k.sy > 0 ? top : bottom;
    const std::set<std::pair<int, int>> onUpright{{ex, bottom}, {ex, top}, {ex + vx, bottom + vy}, {ex + vx, top + vy}};
    const std::set<std::pair<int, int>> onLevel{{left, ey}, {right, ey}, {left + vx, ey + vy}, {right + vx, ey + vy}};
    // An upright bar's side face stands on its left or right edge, a horizontal
    // bar's on its top or bottom edge; the top face takes the other edge.
    EXPECT_EQ(BarCorners(faces[1]), k.kind == 2 ? onLevel : onUpright) << "side face";
    EXPECT_EQ(BarCorners(faces[2]), k.kind == 2 ? onUpright : onLevel) << "top face";
  }
}

// An imported chart is drawn whole: its headings and notes, both axes with their
// labels, the frame and the legend, beside its bars.
TEST_F(DosChartDraw, AnImportedChartShowsItsAxesLabelsHeadingsAndLegend) {
  DosFile f(1);
  f.Texts(11, {"Sales"})
      .Texts(17, {"Source: ledger"})
      .SeriesCount(2)
      .Doubles(171, {10, 20, 30, 40})
      .Doubles(172, {5.5, -3, 8, 12})
      .Texts(191, {"Q1", "Q2", "Q3", "Q4"})
      .Texts(211, {"East"})
      .Texts(212, {"West"})
      .End();
  ASSERT_EQ(Read(f), 0);
  ChFlagRebuild(chart);
  ASSERT_EQ(ChRender(chart), 1);
  std::map<uint32_t, OogsObject*> parts;
  for (OogsObject* o : Children(chart->group)) parts[OogsGetClientData(o) & 0xFFFFF000u] = o;
  const auto texts = [&](uint32_t element) {
    std::vector<std::string> out;
    const auto it = parts.find(element & 0xFFFFF000u);
    if (it == parts.end() || OogsGetType(it->second) != OOGS_LABELSERIES) return out;
    const auto* d = static_cast<const LabelSeriesData*>(it->second->classData);
    for (uint16_t i = 0; i < d->count; ++i) out.push_back(LabelSeriesGetString(it->second, i));
    return out;
  };
  EXPECT_EQ(texts(ChElementId(6, 1, 6, 0)), (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"})) << "X labels";
  const auto y = texts(ChElementId(6, 2, 6, 0));
  ASSERT_GE(y.size(), 3u) << "Y labels";
  EXPECT_EQ(y.back().find_first_not_of("0123456789-,."), std::string::npos);
  EXPECT_EQ(texts(ChElementId(2, 1, 6, 0)), (std::vector<std::string>{"Sales"}));
  EXPECT_EQ(texts(ChElementId(3, 1, 6, 0)), (std::vector<std::string>{"Source: ledger"}));
  int lines = 0;
  for (OogsObject* o : Children(chart->group)) lines += OogsGetClientData(o) == ChElementId(9, 5, 2, CH_ITEM_ALL);
  EXPECT_EQ(lines, 2) << "the frame, and the zero line of values below zero";
  const auto legend = texts(ChElementId(4, 0, 6, 0));
  EXPECT_EQ(legend, (std::vector<std::string>{"East", "West"}));
}

TEST_F(DosChartRead, AChartInADrawingReadsUpToItsLimit) {
  DosFile f(1);
  const size_t start = f.b.size();
  f.Texts(11, {"In a drawing"}).Doubles(171, {4, 5});
  const size_t limit = f.b.size() - start;
  f.Texts(17, {"past the block"}).End();
  ChartRecord* c = ChImportDosDrawingChart(context, f.b.data() + start, f.b.size() - start, 5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChGetType(c), CH_TYPE_BAR);
  EXPECT_EQ(ChGetText(c, 2, 1, -1), std::string("In a drawing"));
  ChDestroyChart(c);
  c = ChImportDosDrawingChart(context, f.b.data() + start, limit, 5);
  ASSERT_NE(c, nullptr);
  double v = 0;
  ChGetValue(c, 0, 1, 2, &v);
  EXPECT_EQ(v, 5);
  const char* past = ChGetText(c, 3, 1, -1);
  EXPECT_TRUE(past == nullptr || *past == 0) << past;
  ChDestroyChart(c);
  EXPECT_EQ(ChImportDosDrawingChart(context, f.b.data() + start, limit, 11), nullptr);  // the text kind

  // Column sizes of a Table: a chart file sets column 1 from field 271, a
  // drawing's chart also columns 9, 17 and 25.
  DosFile table(16);
  const size_t at = table.b.size();
  table.Bytes(271, {10, 11, 12, 13}).End();
  ASSERT_EQ(Read(table), 0);
  ASSERT_EQ(ChGetType(chart), CH_TYPE_TABLE);
  EXPECT_EQ(ChGetTextAttr(chart, 0, 1, CH_TA_SIZE), 10);
  const int plain = ChGetTextAttr(chart, 0, 9, CH_TA_SIZE);
  EXPECT_NE(plain, 11);
  c = ChImportDosDrawingChart(context, table.b.data() + at, table.b.size() - at, 16);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChGetTextAttr(c, 0, 1, CH_TA_SIZE), 10);
  EXPECT_EQ(ChGetTextAttr(c, 0, 9, CH_TA_SIZE), 11);
  EXPECT_EQ(ChGetTextAttr(c, 0, 17, CH_TA_SIZE), 12);
  EXPECT_EQ(ChGetTextAttr(c, 0, 25, CH_TA_SIZE), 13);
  ChDestroyChart(c);
}

}  // namespace

namespace {

// Field 220 of a 3D bar chart: the frame kind and the walls' colours and
// patterns each land in their own place, the floor's colour too.
TEST_F(DosChartRead, TheWallsColoursLeaveTheFrameKindAlone) {
  DosFile f(27);
  std::vector<uint8_t> frame = {3, 1, 1, 1, 1, 1};  // frame kind 3 - 1, short frame box
  frame.insert(frame.end(), 18, 0);
  frame.insert(frame.end(), {1, 2, 0, 0, 0, 0, 0});  // row and column labels, no table box
  frame.insert(frame.end(), {5, 1, 3, 6, 2, 7, 4});   // floor: colour 5, pattern 3; side wall: colour 6, none; back: 7
  frame.insert(frame.end(), {1, 9});
  frame.insert(frame.end(), 8, 0);
  f.Field(266, 220, 49, frame).End();
  ASSERT_EQ(Read(f), 0);
  EXPECT_EQ(ChGetOption(chart, 9, 0, 1), 2) << "the frame kind";
  EXPECT_EQ(ChGetOption(chart, 9, 0, 2), 0) << "the depth order";
  // Each wall shows the colour its byte names: the floor's 5 as a side wall's 5 would.
  ChartRecord* probe = ChCopyChart(context, nullptr);
  ASSERT_NE(probe, nullptr);
  DosFile g(27);
  std::vector<uint8_t> walls(frame.begin(), frame.begin() + 31);
  walls.insert(walls.end(), {1, 1, 9, 5, 1, 3, 6, 2});
  g.Field(266, 220, 40, walls).End();
  ChDbLock(probe->database);
  ASSERT_EQ(ChReadDosChartBytes(probe, g.b.data(), g.b.size()), 0);
  EXPECT_EQ(ChGetColor(chart, 9, 1, -1, 1), ChGetColor(probe, 9, 2, -1, 1));
  EXPECT_EQ(ChGetPattern(chart, 9, 1, -1, 3), ChGetPattern(probe, 9, 2, -1, 3));
  EXPECT_NE(ChGetColor(chart, 9, 1, -1, 1), ChGetColor(chart, 9, 2, -1, 1));
  EXPECT_EQ(ChGetPattern(chart, 9, 2, -1, 3), 15) << "a wall without its pattern byte is hollow";
  ChDbUnlock(probe->database);
  ChDestroyChart(probe);
}

}  // namespace
