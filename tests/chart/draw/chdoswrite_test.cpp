// Charts written as DOS chart files and read back by the DOS chart reader: the
// header and kind, every record's declared length, and the chart's values,
// texts, scales, options and styles equal after the round trip; texts longer
// than 80 characters, unset options, colours without a DOS match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "chart/draw/chdosread.h"
#include "chart/draw/chdoswrite.h"
#include "chart/model/chattr.h"
#include "files/iofile.h"
#include "tests/chart/model/chart_fixture.h"

namespace {

// A palette whose entries 18-23 are DOS colours, so a colour goes out and back exactly.
struct Palette {
  // The constructor first gives all 290 entries one filler colour and then overwrites 18 to 23, so
  // i = 2 puts RGB(0, 0, 160) at index 20. The other entries are identical, so an index outside
  // 18-23 could not be told from its neighbours after a round trip. The tests that compare colours
  // therefore pick from those six.
  COLORREF c[290] = {};
  Palette() {
    for (COLORREF& x : c) x = RGB(90, 200, 90);
    const COLORREF dos[6] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 160), RGB(0, 160, 0), RGB(221, 0, 0),
                             RGB(255, 221, 12)};
    for (int i = 0; i < 6; ++i) c[18 + i] = dos[i];
  }
};

// Keeps every chart a test makes or reads back in one list, so that tests can return early on a
// failed assertion without destroying anything themselves.
class DosWrite : public ChartTest {
 protected:
  // Replaces the context made by the base fixture with one using this palette. The array is a
  // member of the fixture, so it is still valid when TearDown runs. A failed assertion here makes
  // gtest skip the test body.
  void SetUp() override {
    ChartTest::SetUp();
    ChDestroyContext(context);
    context = ChCreateContext(nullptr, heap, nullptr, palette.c, "", 0);
    ASSERT_NE(context, nullptr);
    // The top is 6000 and the bottom 0, so y grows upwards in a frame 8000 wide and 6000 high.
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 1000.0);
  }
  // The charts go first, while the context they were created in still exists. The base class then
  // takes down the rest.
  void TearDown() override {
    for (ChartRecord* c : charts) ChDestroyChart(c);
    ChartTest::TearDown();
  }
  // EXPECT is used because the ASSERT macros need a function returning void.
  ChartRecord* NewChart(int type) {
    ChartRecord* c = ChCreateFromTemplate(context, nullptr);
    EXPECT_NE(c, nullptr);
    ChSetType(c, type);
    charts.push_back(c);
    return c;
  }
  // The file's bytes: header, records.
  std::vector<uint8_t> FileBytes(ChartRecord* c) {
    const char* home = std::getenv("HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/doswrite";
    std::filesystem::create_directories(dir);
    std::string dos = "C:" + dir + "/chart.cht";
    for (char& ch : dos)
      if (ch == '/') ch = '\\';
    EXPECT_EQ(ChWriteDosChartFile(c, dos.c_str()), 0u);
    std::ifstream in(dir + "/chart.cht", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The new chart enters the list before the read, so TearDown destroys it even when the reader
  // reports an error.
  ChartRecord* ReadBack(const std::vector<uint8_t>& bytes) {
    ChartRecord* back = ChCreateFromTemplate(context, nullptr);
    charts.push_back(back);
    EXPECT_EQ(ChReadDosChartBytes(back, bytes.data(), bytes.size()), 0);
    return back;
  }
  Palette palette;
  std::vector<ChartRecord*> charts;
};

// Reads a low byte first word: bytes 0x00 0x01 give 256. The shift binds tighter than the or.
// There is no bounds check, so the caller must make sure that at + 1 lies inside the vector.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

TEST_F(DosWrite, RecordsDeclareTheirLengthsInOrder) {
  ChartRecord* c = NewChart(CH_TYPE_BAR);
  for (int k = 1; k <= 5; ++k) ChSetValue(c, 0, 1, k, k);
  ChSetFlag(c, 0, 1, 0, 1);
  // With at most 80 characters to a counted text, these 100 cannot go out in one piece, which
  // exercises the splitting and the joining on reading.
  ChSetText(std::string(100, 'x').c_str(), c, 2, 1, -1);
  const std::vector<uint8_t> b = FileBytes(c);
  // The header takes 18 bytes and the fixed offsets below are read unchecked, so a shorter file
  // has to stop the test here.
  ASSERT_GE(b.size(), 18u);
  EXPECT_EQ(U16(b, 0), 256);
  EXPECT_EQ(U16(b, 2), 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 6), 8), "ZR5CHART");
  EXPECT_EQ(b[17], 5);  // bars are DOS kind 5
  std::vector<int> ids;
  size_t at = 18;
  // Walks the records by their declared lengths alone. Each has a kind word and a length word,
  // then the payload, which opens with three words: the id, a 1 and the count. A wrong length
  // would send the next step to the wrong place.
  for (;;) {
    ASSERT_LE(at + 4, b.size());
    const uint16_t kind = U16(b, at), length = U16(b, at + 2);
    // The end record has no payload and must be the last four bytes of the file. The break comes
    // before push_back, so its absence from ids is expected in the total below.
    if (kind == CH_DOS_END) {
      EXPECT_EQ(length, 0);
      EXPECT_EQ(at + 4, b.size());
      break;
    }
    const uint16_t id = U16(b, at + 4), count = U16(b, at + 8);
    EXPECT_EQ(U16(b, at + 6), 1);
    // A unit of 0 marks kinds whose length does not follow from the count. For the others the 6
    // covers the three leading words: five doubles declare 6 + 8 * 5 = 46, and the next record
    // starts 50 bytes on.
    const int unit = kind == CH_DOS_DOUBLES ? 8 : kind == CH_DOS_WORDS ? 2 : kind == CH_DOS_BYTES ? 1 : 0;
    if (unit) EXPECT_EQ(length, 6 + unit * count) << "record " << id;
    if (kind == CH_DOS_TEXTS) {
      // Counted texts fill the record exactly.
      size_t p = at + 10;
      for (int k = 0; k < count; ++k) {
        EXPECT_LE(b[p], 80) << id;
        // A text takes its count byte, its characters and one more byte, so "Sales" takes 7 bytes
        // and a full text of 80 takes 82.
        p += b[p] + 2u;
      }
      EXPECT_EQ(p, at + 4 + length) << "record " << id;
    }
    ids.push_back(id);
    at += 4u + length;
  }
  ASSERT_EQ(ids.size(), 184u);
  EXPECT_EQ(ids.front(), 138);
  EXPECT_EQ(ids.back(), 190);
  // adjacent_find stops at the first pair of equal neighbours, so this proves that 162 is the
  // first id repeated in consecutive records. The end iterator must be ruled out before it is
  // dereferenced.
  const auto twice = std::adjacent_find(ids.begin(), ids.end());
  ASSERT_NE(twice, ids.end());
  EXPECT_EQ(*twice, 162);
  // A long heading line goes out as the chart holds it and comes back whole.
  ChartRecord* back = ReadBack(b);
  EXPECT_STREQ(ChGetText(back, 2, 1, -1), ChGetText(c, 2, 1, -1));
  double v = 0;
  ASSERT_NE(ChGetValue(back, 0, 1, 5, &v), nullptr);
  EXPECT_EQ(v, 5);
}

// Changes many settings, writes and reads the chart, then asks both charts the same questions.
// Expected values mostly come from the original chart, so settings left at their defaults, such as
// the X label step, are compared as well.
TEST_F(DosWrite, AChartReadsBackEqual) {
  ChartRecord* c = NewChart(CH_TYPE_BAR);
  ChSetFlag(c, 2, 0, 0, 1);
  ChSetText("Sales", c, 2, 1, -1);
  ChSetText("by quarter", c, 2, 2, -1);
  ChSetText("Units", c, 5, 2, 1);
  for (int s = 1; s <= 3; ++s) {
    ChSetFlag(c, 0, s, 0, 1);
    ChSetText(("Series " + std::to_string(s)).c_str(), c, 4, s, 1);
    // Every point gets its own value, series 2 point 3 being 201.5, so swapped series or points
    // would show. Halves are exact in binary, which allows comparison without a tolerance.
    for (int k = 1; k <= 4; ++k) ChSetValue(c, 0, s, k, s * 100 + k * 0.5);
  }
  // Replaces the 201.5 set above, leaving a gap inside a series rather than at its end.
  ChSetValue(c, 0, 2, 3, CH_MISSING);
  for (int k = 1; k <= 4; ++k) ChSetText(("Q" + std::to_string(k)).c_str(), c, 6, 1, k);
  ChSetColor(c, 0, 1, -1, 0, 20);
  ChSetColor(c, 0, 2, -1, 0, 22);
  ChSetPattern(c, 0, 2, -1, 0, 2);
  ChSetLineStyle(c, 0, 1, -1, 3);
  ChSetLineWidth(c, 0, 3, -1, 2);
  ChSetValue(c, 1, 2, 0, -50);
  ChSetValue(c, 1, 2, 1, 500);
  // Options 4 and 6 get opposite values, 0 and 1, so the checks on them would notice if the two
  // changed places.
  ChSetOption(c, 1, 2, 4, 0);
  ChSetOption(c, 1, 2, 5, 0);
  ChSetOption(c, 1, 2, 6, 1);
  ChSetOption(c, 1, 2, 2, 1);
  ChSetOption(c, 5, 1, 0, 1);
  ChSetOption(c, 4, 0, 6, 3);
  ChSetOption(c, 4, 0, 7, 1);
  ChSetFlag(c, 7, 0, 0, 1);
  ChSetFlag(c, 8, 2, 2, 1);
  ChSetFlag(c, 8, 2, 0, 1);
  ChSetFlag(c, 8, 1, 3, 1);
  ChSetOption(c, 8, 2, 0, 2);
  ChSetOption(c, 9, 0, 1, 2);
  ChSetColor(c, 9, 5, -1, 1, 21);
  ChSetTextAttr(c, 2, 1, CH_TA_ALIGN, 2);
  ChSetColor(c, 2, 1, -1, CH_VAR_TEXT, 22);
  ChSetOption(c, 1, 3, 9, 4);
  ChSetOption(c, 1, 1, 3, 1);
  ChSetOption(c, 5, 0, 1, 0);
  ChSetTextSize(c, 2, 900);

  ChartRecord* back = ReadBack(FileBytes(c));
  EXPECT_EQ(ChGetType(back), CH_TYPE_BAR);
  EXPECT_EQ(ChCountSeries(back), 3);
  for (int s = 1; s <= 3; ++s)
    for (int k = 1; k <= 4; ++k) {
      // A null result is folded into CH_MISSING on both sides, so the gap at series 2, point 3
      // compares equal whether a chart reports it as null or as the stored marker.
      double a = 0, b = 0;
      const double* pa = ChGetValue(c, 0, s, k, &a);
      const double* pb = ChGetValue(back, 0, s, k, &b);
      EXPECT_EQ(pa ? *pa : CH_MISSING, pb ? *pb : CH_MISSING) << s << "," << k;
    }
  // Pairs a label for the failure message with a getter that is run on both charts. To cover
  // another setting, add a row here and, unless the default will do, a setter call above.
  struct Check {
    const char* what;
    std::function<int(ChartRecord*)> get;
  };
  const Check checks[] = {
      {"colour of series 1", [](ChartRecord* x) { return ChGetColor(x, 0, 1, -1, 0); }},
      {"colour of series 2", [](ChartRecord* x) { return ChGetColor(x, 0, 2, -1, 0); }},
      {"pattern of series 2", [](ChartRecord* x) { return ChGetPattern(x, 0, 2, -1, 0); }},
      {"line style of series 1", [](ChartRecord* x) { return ChGetLineStyle(x, 0, 1, -1); }},
      {"line width of series 3", [](ChartRecord* x) { return ChGetLineWidth(x, 0, 3, -1); }},
      {"Y minimum automatic", [](ChartRecord* x) { return ChGetOption(x, 1, 2, 4); }},
      {"Y step automatic", [](ChartRecord* x) { return ChGetOption(x, 1, 2, 6); }},
      {"Y option 2", [](ChartRecord* x) { return ChGetOption(x, 1, 2, 2); }},
      {"X title option", [](ChartRecord* x) { return ChGetOption(x, 5, 1, 0); }},
      {"legend place", [](ChartRecord* x) { return ChGetOption(x, 4, 0, 6); }},
      {"legend option 7", [](ChartRecord* x) { return ChGetOption(x, 4, 0, 7); }},
      {"value labels", [](ChartRecord* x) { return ChGetFlag(x, 7, 0, 0); }},
      {"Y grid", [](ChartRecord* x) { return ChGetFlag(x, 8, 2, 2); }},
      {"Y ticks", [](ChartRecord* x) { return ChGetFlag(x, 8, 2, 0); }},
      {"X major grid", [](ChartRecord* x) { return ChGetFlag(x, 8, 1, 3); }},
      {"X major ticks", [](ChartRecord* x) { return ChGetFlag(x, 8, 1, 1); }},
      {"Y tick kind", [](ChartRecord* x) { return ChGetOption(x, 8, 2, 0); }},
      {"plot area colour", [](ChartRecord* x) { return ChGetColor(x, 9, 5, -1, 1); }},
      {"heading 1 alignment", [](ChartRecord* x) { return ChGetTextAttr(x, 2, 1, CH_TA_ALIGN); }},
      {"heading 1 colour", [](ChartRecord* x) { return ChGetColor(x, 2, 1, -1, CH_VAR_TEXT); }},
      {"heading 1 size", [](ChartRecord* x) { return ChGetTextAttr(x, 2, 1, CH_TA_SIZE); }},
      {"2Y option 9", [](ChartRecord* x) { return ChGetOption(x, 1, 3, 9); }},
      {"X option 3", [](ChartRecord* x) { return ChGetOption(x, 1, 1, 3); }},
      {"title option", [](ChartRecord* x) { return ChGetOption(x, 5, 0, 1); }},
      {"text size 2", [](ChartRecord* x) { return ChGetTextSize(x, 2); }},
      {"X label step", [](ChartRecord* x) { return ChGetOption(x, 6, 1, 2); }},
  };
  for (const Check& k : checks) EXPECT_EQ(k.get(back), k.get(c)) << k.what;
  // The first tuple fixes the element type for the shorter rows. The last three are "Units",
  // "Series 2" and "Q4", while item -1 is used for the headings.
  for (auto [cls, sub, item] : {std::tuple{2, 1, -1}, {2, 2, -1}, {5, 2, 1}, {4, 2, 1}, {6, 1, 4}})
    EXPECT_STREQ(ChGetText(back, cls, sub, item), ChGetText(c, cls, sub, item)) << cls << "," << sub;
  double v = 0;
  ASSERT_NE(ChGetValue(back, 1, 2, 1, &v), nullptr);
  EXPECT_EQ(v, 500);
}

// Covers data that the bar chart above does not use: flags and colours of single slices, markers,
// and X values kept beside the Y values.
TEST_F(DosWrite, PiesCarryTheirSlicesAndLinesTheirMarkers) {
  ChartRecord* pie = NewChart(CH_TYPE_MULTI_PIE);
  ChSetFlag(pie, 0, 1, 0, 1);
  for (int k = 1; k <= 5; ++k) ChSetValue(pie, 0, 1, k, k * 10);
  // Flags 0 and 64 are set on different slices and then compared on all five, so a flag that moved
  // to a neighbour or turned into the other would be caught.
  ChSetSliceFlag(pie, 0, 1, 2, 0, 1);
  ChSetSliceFlag(pie, 0, 1, 4, 64, 1);
  ChSetColor(pie, 0, 1, 3, 0, 21);
  ChartRecord* back = ReadBack(FileBytes(pie));
  EXPECT_EQ(ChGetType(back), CH_TYPE_MULTI_PIE);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(ChGetSliceFlag(back, 0, 1, k, 0), ChGetSliceFlag(pie, 0, 1, k, 0)) << k;
    EXPECT_EQ(ChGetSliceFlag(back, 0, 1, k, 64), ChGetSliceFlag(pie, 0, 1, k, 64)) << k;
  }
  EXPECT_EQ(ChGetColor(back, 0, 1, 3, 0), 21);

  ChartRecord* xy = NewChart(CH_TYPE_XY);
  ChSetFlag(xy, 0, 1, 0, 1);
  ChSetValue(xy, 0, 1, 1, 2);
  // X is 7 and Y is 2, so reading the two the wrong way round would fail the check below.
  ChSetValue(xy, 0, 31, 1, 7);  // the X value
  ChSetMarker(xy, 0, 1, -1, 3);
  ChSetOption(xy, 0, 0, 0, CHDB_NONE);  // unset: 0x7FFF on file, unset again
  back = ReadBack(FileBytes(xy));
  EXPECT_EQ(ChGetType(back), CH_TYPE_XY);
  EXPECT_EQ(ChGetMarker(back, 0, 1, -1), 3);
  double v = 0;
  ASSERT_NE(ChGetValue(back, 0, 31, 1, &v), nullptr);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(ChGetOption(back, 0, 0, 0), ChGetOption(xy, 0, 0, 0));
}

TEST_F(DosWrite, ColoursAndFailures) {
  ChartRecord* c = NewChart(CH_TYPE_LINE);
  EXPECT_EQ(ChDosColor(c, 19), 1);   // black
  EXPECT_EQ(ChDosColor(c, 18), 12);  // white
  EXPECT_EQ(ChDosColor(c, 20), 2);
  EXPECT_EQ(ChDosColor(c, -1), 1);   // no colour
  // The palette has 290 entries, so this index is past its end and gets the same answer as -1.
  EXPECT_EQ(ChDosColor(c, 5000), 1);
  EXPECT_EQ(ChDosKindOfType(13), 7);
  // A type without a DOS kind of its own falls back to kind 3.
  EXPECT_EQ(ChDosKindOfType(99), 3);
  // A null chart gives 0, the same result as a successful write, whereas a folder that does not
  // exist gives a nonzero code.
  EXPECT_EQ(ChWriteDosChartFile(nullptr, "C:\\nowhere"), 0u);
  EXPECT_NE(ChWriteDosChartFile(c, "C:\\no\\such\\folder\\chart.cht"), 0u);
  ErrClear();
}

}  // namespace
