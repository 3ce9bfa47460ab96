// DOS chart files of the line, area, pie, high-low-close-open and 3D bar kinds
// draw their series once read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/draw/chdosread.h"
#include "family_fixture.h"

namespace {

// A DOS chart file: the header, the series count, values, labels, the end.
std::vector<uint8_t> DosChart(int kind, const std::vector<std::vector<double>>& series) {
  std::vector<uint8_t> b;
  // Appends the low 16 bits of v, low byte first: 264 goes in as 08 01.
  auto w = [&](int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  w(0x0100);
  w(14);
  b.push_back(2);
  b.push_back(2);
  // The array has room for the terminating zero, so nine bytes go into the header, not eight.
  const char magic[9] = "ZR5CHART";
  b.insert(b.end(), magic, magic + 9);
  b.push_back(0);
  b.push_back(15);
  b.push_back(static_cast<uint8_t>(kind));
  // 21 words of two bytes each; index 2 is the low byte of the second word, which holds the series
  // count.
  std::vector<uint8_t> count(42, 0);
  count[2] = static_cast<uint8_t>(series.size());
  // The length word counts the three words after it as well as the data: 42 + 6 = 48.
  w(264), w(48), w(43), w(1), w(21);
  b.insert(b.end(), count.begin(), count.end());
  for (size_t s = 0; s < series.size(); ++s) {
    // Series s goes to field 171 + s; three values give a length of 3 * 8 + 6 = 30.
    w(263), w(static_cast<int>(series[s].size() * 8 + 6)), w(static_cast<int>(171 + s)), w(1),
        w(static_cast<int>(series[s].size()));
    for (double d : series[s]) {
      uint8_t x[8];
      std::memcpy(x, &d, 8);
      b.insert(b.end(), x, x + 8);
    }
  }
  w(257), w(0);
  return b;
}

class ChDosFamilyTest : public ChFamilyTest {};

TEST_F(ChDosFamilyTest, ChartsOfEveryKindDrawTheirSeries) {
  struct Case {
    const char* name;
    int kind, type;
    uint8_t object;
    // A lower bound, so further objects of the same type do not fail the case.
    size_t least;
  } cases[] = {
      {"line", 8, CH_TYPE_LINE, OOGS_POLY, 2},          {"area", 18, CH_TYPE_AREA, OOGS_POLY, 4},
      {"pie", 17, CH_TYPE_MULTI_PIE, OOGS_POLY, 6},     {"high-low-close-open", 12, CH_TYPE_HLCO, OOGS_TICKSERIES, 3},
      {"3D bar", 27, CH_TYPE_3D_BAR, OOGS_BARSERIES, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChDeleteGenerated(chart, 0);
    // At each point the first series is the highest and the second the lowest, so the same numbers
    // also suit the high-low-close-open chart.
    const auto file = DosChart(c.kind, {{10, 12, 11}, {5, 6, 7}, {8, 9, 8}, {6, 8, 9}});
    // A failed read ends the whole test, leaving the later kinds untried.
    ASSERT_EQ(ChReadDosChartBytes(chart, file.data(), file.size()), 0);
    EXPECT_EQ(ChGetType(chart), c.type);
    ASSERT_EQ(Rebuild(), 1);
    EXPECT_GE(Drawn(c.object).size(), c.least);
  }
}

}  // namespace
