// Text slots by chart layout, and the walk over a chart's texts: every text found
// once in slot order, empty ones passed over, a corrected text stored back at its
// position, and linked slots marked.
#include "chart/model/chslot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/chattr.h"
#include "chart_fixture.h"

namespace {

// Checks the numbered text slots a chart type offers and the walk that visits the texts in them.
// Captions and Walk turn slots and texts into short strings so that whole lists can be compared at
// once. A position returned by ChGetNextText is handed back to it to go on, and its slot and index
// are what ChSetTextAt takes to store a corrected text. The chart is made anew for each test of
// the class; the lookup by code at the end needs no chart.
class ChSlotTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    chart = ChCreate(context, 0, 0, 1);
    ASSERT_NE(chart, nullptr);
  }
  void TearDown() override {
    // The finder is set without naming a chart, so one left in place would reach the next test.
    ChSetLinkFinder(nullptr);
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    ChartTest::TearDown();
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (int i = 0; i < ChTextSlotCount(chart); ++i) {
      ChTextSlot s;
      const int caption = ChTextSlotDescribe(chart, i, &s);
      out.push_back(std::to_string(caption) + "@" + std::to_string(s.cls) + "." + std::to_string(s.subclass));
    }
    return out;
  }
  // Every text the walk finds, as "slot/index:text".
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    uint32_t at = 0;
    char buffer[80];
    int kind = 0;
    // Zero both starts the walk and ends it. The guard stops a walk that keeps circling after 1000
    // texts, so a fault shows as a wrong list and not as a hang.
    for (int guard = 0; guard < 1000 && (at = ChGetNextText(chart, at, buffer, sizeof buffer, &kind)) != 0; ++guard)
      out.push_back(std::to_string(ChTextPositionSlot(at)) + "/" + std::to_string(ChTextPositionIndex(at)) + ":" +
                    buffer + (kind == -1 ? " (linked)" : ""));
    return out;
  }
  ChartRecord* chart = nullptr;
};

TEST_F(ChSlotTest, EachLayoutHasItsSlotsAndCaptions) {
  struct Case {
    int type;
    // The fixed slots plus those of the series: a bar chart has 8 and 26, which is 34; an XY chart
    // has 7 and two for each of 26 series, which is 59.
    int count;
    std::vector<std::string> first;  // the fixed slots and the first series slots
  } cases[] = {
      {CH_TYPE_BAR, 34, {"8260@2.0", "8261@3.0", "8262@4.0", "8263@4.0", "8270@5.1", "8271@5.2", "8272@5.3", "8276@6.1", "8201@0.1", "8201@0.2"}},
      {CH_TYPE_XY, 59, {"8260@2.0", "8261@3.0", "8262@4.0", "8263@4.0", "8270@5.1", "8271@5.2", "8272@5.3", "8281@0.31", "8282@0.1", "8281@0.32", "8282@0.2"}},
      {CH_TYPE_SINGLE_PIE, 6, {"8260@2.0", "8261@3.0", "8264@4.0", "8265@4.0", "8277@6.1", "8201@0.1"}},
      {CH_TYPE_MULTI_PIE, 12, {"8260@2.0", "8261@3.0", "8264@4.0", "8265@4.0", "8277@6.1", "8278@6.2", "8279@6.3", "8280@6.4", "8201@0.1"}},
      {CH_TYPE_HLCO, 33, {"8260@2.0", "8261@3.0", "8262@4.0", "8270@5.1", "8273@5.2", "8274@5.3", "8276@6.1", "8201@0.1"}},
      {CH_TYPE_TABLE, 31, {"8260@2.0", "8261@3.0", "8268@4.0", "8269@4.0", "8276@6.1", "8201@0.1"}},
      {CH_TYPE_3D_BAR, 34, {"8260@2.0", "8261@3.0", "8266@4.0", "8267@4.0", "8270@5.1", "8271@5.2", "8275@5.4", "8276@6.1", "8201@0.1"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ChSetType(chart, c.type));
    EXPECT_EQ(ChTextSlotCount(chart), c.count) << "type " << c.type;
    const std::vector<std::string> all = Captions();
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.first.size())), c.first)
        << "type " << c.type;
  }
  ChTextSlot s;
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  // Slots run from 0 to 33 here; outside them the caption and the mode come back as 0.
  EXPECT_EQ(ChTextSlotDescribe(chart, 34, &s), 0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(ChTextSlotDescribe(chart, -1, &s), 0);
  EXPECT_EQ(ChTextSlotCount(nullptr), 0);
  // Limits and lengths come from the class: headings run over 3 subclasses, X labels over items.
  ChTextSlotDescribe(chart, 0, &s);
  EXPECT_EQ(s.runsOver, CH_SLOT_SUBCLASSES);
  EXPECT_EQ(s.limit, 3);
  EXPECT_EQ(s.textLength, ChClassMaxTextLen(CH_CLASS_HEADING));
  ChTextSlotDescribe(chart, 7, &s);
  EXPECT_EQ(s.runsOver, CH_SLOT_ITEMS);
  EXPECT_EQ(s.limit, ChClassMaxItem(CH_CLASS_AXIS_LABEL));
  EXPECT_EQ(s.mode, 3);
}

TEST_F(ChSlotTest, TheWalkFindsEveryTextOnceAndStoresCorrections) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  char buffer[80];
  // Starts at a value the walk does not give here, so the 3 below proves that it was written.
  int kind = 7;
  // A chart whose only text is a heading: found, and nothing after it.
  ASSERT_TRUE(ChSetText("Sales Reprot", chart, CH_CLASS_HEADING, 1, -1));
  const uint32_t heading = ChGetNextText(chart, 0, buffer, sizeof buffer, &kind);
  // Indexes start at 1, which keeps position 0 free for start and end.
  EXPECT_EQ(heading, ChTextPosition(0, 1));
  EXPECT_STREQ(buffer, "Sales Reprot");
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(ChGetNextText(chart, heading, buffer, sizeof buffer, &kind), 0u);
  EXPECT_STREQ(buffer, "");

  // A footnote after an empty second heading, legend lines, an axis title and labels.
  ASSERT_TRUE(ChSetText("Fourth quater", chart, CH_CLASS_HEADING, 3, -1));
  ASSERT_TRUE(ChSetText("East", chart, CH_CLASS_LEGEND, 1, 1));
  ASSERT_TRUE(ChSetText("Wset", chart, CH_CLASS_LEGEND, 2, 1));
  ASSERT_TRUE(ChSetText("Millions", chart, CH_CLASS_AXIS_TITLE, 2, 1));
  ASSERT_TRUE(ChSetText("Jan", chart, CH_CLASS_AXIS_LABEL, 1, 1));
  ASSERT_TRUE(ChSetText("Fbe", chart, CH_CLASS_AXIS_LABEL, 1, 2));
  // The index counts what the slot runs over: legend lines by subclass, so Wset is 2/2, and axis
  // labels by item, so Fbe is 7/2. The axis title of subclass 2 has a slot of its own, so its
  // index is 1.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"0/1:Sales Reprot", "0/3:Fourth quater", "2/1:East", "2/2:Wset",
                                              "5/1:Millions", "7/1:Jan", "7/2:Fbe"}));

  // Corrections go back where they came from.
  EXPECT_EQ(ChSetTextAt(chart, 0, 1, "Sales Report"), 1);
  EXPECT_EQ(ChSetTextAt(chart, 2, 2, "West"), 1);
  EXPECT_EQ(ChSetTextAt(chart, 7, 2, "Feb"), 1);
  EXPECT_STREQ(ChGetText(chart, CH_CLASS_HEADING, 1, -1), "Sales Report");
  EXPECT_STREQ(ChGetText(chart, CH_CLASS_LEGEND, 2, 1), "West");
  EXPECT_STREQ(ChGetText(chart, CH_CLASS_AXIS_LABEL, 1, 2), "Feb");
  EXPECT_TRUE(ChNeedsRebuild(chart));
  // Positions outside a slot's run or past the slots store nothing.
  EXPECT_EQ(ChSetTextAt(chart, 0, 4, "x"), 0);
  EXPECT_EQ(ChSetTextAt(chart, 0, 0, "x"), 0);
  EXPECT_EQ(ChSetTextAt(chart, 34, 1, "x"), 0);
  // A text longer than the buffer is cut to it; one longer than its class is cut on store.
  EXPECT_EQ(ChGetNextText(chart, 0, buffer, 6, &kind), ChTextPosition(0, 1));
  EXPECT_STREQ(buffer, "Sales");
  EXPECT_EQ(ChSetTextAt(chart, 2, 1, std::string(60, 'e').c_str()), 1);
  EXPECT_EQ(std::string(ChGetText(chart, CH_CLASS_LEGEND, 1, 1)).size(), static_cast<size_t>(ChClassMaxTextLen(CH_CLASS_LEGEND)));
}

TEST_F(ChSlotTest, TextsOfALinkedSlotAreMarked) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  ASSERT_TRUE(ChSetText("Title", chart, CH_CLASS_HEADING, 1, -1));
  ASSERT_TRUE(ChSetText("Jan", chart, CH_CLASS_AXIS_LABEL, 1, 1));
  // The X labels come from a worksheet.
  ChSetLinkFinder([](ChartRecord*, const ChTextSlot* s) -> void* {
    static int link;
    // The address of a static stays valid after the call; here it only has to differ from null.
    // The text is still returned, and its kind becomes -1.
    return s->cls == CH_CLASS_AXIS_LABEL ? &link : nullptr;
  });
  EXPECT_EQ(Walk(), (std::vector<std::string>{"0/1:Title", "7/1:Jan (linked)"}));
}

}  // namespace

TEST(ChTextSlotByCode, RangeCodesNameTheirSlots) {
  struct Case {
    // Codes run in blocks, tested at their ends: 12 to 37 are class 0 subclasses 1 to 26 (code
    // minus 11), 38 to 63 are 31 to 56 (code minus 7), and 71 to 96 and 97 to 122 repeat 1 to 26
    // with modes 1 and 2.
    int code;
    int cls, subclass, item, mode, level;
  } cases[] = {
      {0, 2, 0, -1, 3, 2},   {2, 4, 0, 1, 3, 2},    {8, 6, 1, 0, 3, 2},    {11, 6, 4, 0, 3, 2},
      {12, 0, 1, 0, 3, 2},   {37, 0, 26, 0, 3, 2},  {38, 0, 31, 0, 3, 2},  {63, 0, 56, 0, 3, 2},
      {64, 2, 0, -1, 3, 1},  {65, 2, 1, -1, 3, 1},  {66, 3, 0, -1, 3, 1},  {67, 3, 1, -1, 3, 1},
      {68, 5, 1, 2, 3, 1},   {70, 5, 3, 2, 3, 1},   {71, 0, 1, -1, 1, 1},  {96, 0, 26, -1, 1, 1},
      {97, 0, 1, -1, 2, 1},  {122, 0, 26, -1, 2, 1}, {123, 0, 1, 0, 1, 1}, {124, 0, 1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    ChTextSlot s;
    int level = -1;
    ASSERT_EQ(ChTextSlotByCode(nullptr, c.code, &s, &level), 1) << c.code;
    EXPECT_EQ(s.cls, c.cls) << c.code;
    EXPECT_EQ(s.subclass, c.subclass) << c.code;
    EXPECT_EQ(s.item, c.item) << c.code;
    EXPECT_EQ(s.mode, c.mode) << c.code;
    EXPECT_EQ(level, c.level) << c.code;
    EXPECT_GT(s.textLength, 0) << c.code;
  }
  for (int bad : {-1, 125, 1000}) {
    // Filled with ones so that zeros afterwards show the slot was cleared; the call also has to
    // accept a null level pointer.
    ChTextSlot s{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ChTextSlotByCode(nullptr, bad, &s, nullptr), 0) << bad;
    EXPECT_EQ(s.cls, 0) << bad;
    EXPECT_EQ(s.mode, 0) << bad;
  }
}
