// Chart attribute access: the address of every kind of attribute, each class and
// Functype read after set, the side effects of puts, counts and series kinds,
// and the chart types' families and flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/model/chattr.h"
#include "chart_fixture.h"

namespace {

// Checks how a (class, subclass, item) triple and a Functype become a set and an element of the
// chart's database, and what a put does besides storing its value. The typed setters and getters
// go through those addresses; a successful put also records the last change and asks for a
// rebuild, which the tests read from the chart's state and change fields. The chart type matters
// throughout, because it moves legend texts, caps the counts and decides each series' kind. The
// fixture gives each test a fresh chart whose database stays locked until TearDown.
class ChAttrTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    // The chart is used with the lock it was created with, so the tests put values without
    // locking, and TearDown unlocks once before destroying it.
    chart = ChCreate(context, 0, 0, 1);
    ASSERT_NE(chart, nullptr);
  }
  void TearDown() override {
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    ChartTest::TearDown();
  }
  ChartRecord* chart = nullptr;
};

// A set id carries the class in its high byte and the offset within the class in its low byte. Id
// 583 is 2 * 256 + 71, so element 4 of it prints as "2:71/4".
std::string Where(ChAddress a) {
  return std::to_string(a.set >> 8) + ":" + std::to_string(a.set & 0xFF) + "/" + std::to_string(a.element);
}

// Class 0 lays its elements out in rows of 30 with the series as the column: option (0,3,2) is 2 *
// 30 + 3 = 63 and text attribute (0,26,1) is 1 * 30 + 26 = 56. The colour variants use rows too,
// so series 3 has its side colour at 33 and its text colour at 123. An item of -1 means the series
// as a whole; a point has its colour in a set of its series, such as 0:82 for series 2, with the
// point number as the element.
TEST_F(ChAttrTest, AddressRulesPlaceEachAttribute) {
  struct Case {
    const char* what;
    ChAddress got;
    const char* want;
  } cases[] = {
      {"series 3 side colour", ChAttrAddress(CH_FT_COLOR, 0, 3, -1, CH_VAR_SIDE), "0:80/33"},
      {"series 3 text colour", ChAttrAddress(CH_FT_COLOR, 0, 3, -1, CH_VAR_TEXT), "0:80/123"},
      {"axis title 3 side colour", ChAttrAddress(CH_FT_COLOR, 5, 3, -1, CH_VAR_SIDE), "5:80/33"},
      {"axis title text colour", ChAttrAddress(CH_FT_COLOR, 5, 3, -1, CH_VAR_TEXT), "5:80/3"},
      {"series 2 point 5 colour", ChAttrAddress(CH_FT_COLOR, 0, 2, 5, 0), "0:82/5"},
      {"chart-wide line width", ChAttrAddress(CH_FT_LINE_WIDTH, 0, 0, 2, 0), "0:89/6"},
      {"chart-wide line style", ChAttrAddress(CH_FT_LINE_STYLE, 2, 0, 0, 0), "2:89/5"},
      {"series 4 pattern", ChAttrAddress(CH_FT_PATTERN, 0, 4, -1, 0), "0:62/4"},
      {"series 1 marker", ChAttrAddress(CH_FT_MARKER, 0, 1, -1, 0), "0:69/1"},
      {"grid of axis 2, item 3", ChAttrAddress(CH_FT_COLOR, 8, 2, 3, 0), "8:80/6"},
      {"ticks of axis 1, item 0", ChAttrAddress(CH_FT_LINE_WIDTH, 8, 1, 0, 0), "8:67/1"},
      {"frame colour", ChAttrAddress(CH_FT_COLOR, 9, 5, -1, 0), "9:80/8"},
      {"frame line width", ChAttrAddress(CH_FT_LINE_WIDTH, 9, 5, -1, 0), "9:67/5"},
      // The floor's colours keep to the frame's colour set, clear of the frame kind
      // and the depth order (options 1 and 2 of 9:89).
      {"floor fill colour", ChAttrAddress(CH_FT_COLOR, 9, 1, -1, 1), "9:80/1"},
      {"floor line colour", ChAttrAddress(CH_FT_COLOR, 9, 1, -1, 2), "9:80/2"},
      {"side wall fill colour", ChAttrAddress(CH_FT_COLOR, 9, 2, -1, 1), "9:80/3"},
      {"frame kind", ChOptionAddress(9, 0, 1), "9:89/1"},
      {"legend line 2 colour", ChAttrAddress(CH_FT_COLOR, 4, 3, 2, 0), "4:82/3"},
      {"flag (0,0,31)", ChFlagAddress(0, 0, 31), "0:88/31"},
      {"flag (0,2,1)", ChFlagAddress(0, 2, 1), "0:88/32"},
      {"flag (8,2,3)", ChFlagAddress(8, 2, 3), "8:88/20"},
      {"option (5,0,1)", ChOptionAddress(5, 0, 1), "5:90/5"},
      {"option (0,0,7)", ChOptionAddress(0, 0, 7), "0:89/7"},
      {"option (0,3,2)", ChOptionAddress(0, 3, 2), "0:90/63"},
      {"option (1,2,10)", ChOptionAddress(1, 2, 10), "1:90/32"},
      {"text attr (2,0,1)", ChTextAttrAddress(2, 0, 1), "2:71/4"},
      {"text attr (0,26,1)", ChTextAttrAddress(0, 26, 1), "0:71/56"},
      {"value (0,7,12)", ChValueAddress(0, 7, 12), "0:7/12"},
      {"series 2 point text", ChTextAddress(chart, 0, 2, 4, 0), "0:99/4"},
      {"axis 2 scale text", ChTextAddress(chart, 1, 2, 0, 0), "1:99/0"},
      {"heading line 2", ChTextAddress(chart, 2, 2, -1, 0), "2:0/2"},
      {"legend (4,2,1)", ChTextAddress(chart, 4, 2, 1, 0), "4:1/2"},
      {"Z labels read as legend", ChTextAddress(chart, 1, 4, 6, 1), "4:1/6"},
      {"axis label 1 item 3", ChTextAddress(chart, 6, 1, 3, 0), "6:1/3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Where(c.got), c.want) << c.what;
  // Text addresses depend on the chart type, which is why ChTextAddress takes the chart. Here
  // (4,2,1) moves from set 4:1 to 4:2 while the element, the series number 2, stays the same.
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_HLCO));
  EXPECT_EQ(Where(ChTextAddress(chart, 4, 2, 1, 0)), "4:2/2") << "an HLCO chart's legend texts move up one set";
  EXPECT_EQ(Where(ChTextAddress(chart, 4, 6, 1, 0)), "4:1/6") << "from series 5 on they stay";
}

// Every class with every Functype it allows, wherever the schema holds the set:
// a put is read back by its getter, records the change and marks the chart for
// rebuilding.
TEST_F(ChAttrTest, EveryAttributeReadsBackWhatWasSet) {
  // Item -1 addresses a subclass as a whole and subclass 0 the class-wide attributes, so the
  // probes mix both with ordinary items. A probe that doesn't suit a Functype is skipped further
  // down.
  struct Probe {
    int cls, subclass, item;
  } probes[] = {{0, 1, -1}, {0, 3, 2}, {0, 0, 4}, {0, 2, 5}, {1, 2, 5}, {1, 1, 4}, {2, 1, -1}, {2, 0, 1},
                {3, 2, -1}, {3, 0, 2}, {4, 5, 1}, {4, 0, 1}, {4, 2, -1}, {5, 2, -1}, {5, 0, 1}, {5, 3, 2},
                {6, 1, 7},  {6, 2, 1}, {7, 3, 1}, {7, 0, 0}, {8, 2, 1}, {8, 0, 3}, {9, 4, -1}, {9, 0, 2},
                {9, 5, 1}};
  // Counts the successful rounds by class and Functype, so that the checks after the loop notice
  // if the skips left a class untested.
  int covered[10][11] = {};
  for (const Probe& p : probes) {
    for (int ft = CH_FT_VALUE; ft <= CH_FT_FLAG; ++ft) {
      // Slice flags take an extra argument and have their own setter and getter, so they are
      // tested apart from this loop.
      if (!ChCheckAccess(p.cls, ft) || ft == CH_FT_SLICE) continue;
      ChAddress a{};
      int access = CH_ACCESS_INT;
      switch (ft) {
        case CH_FT_VALUE: a = ChValueAddress(p.cls, p.subclass, p.item); access = CH_ACCESS_DOUBLE; break;
        case CH_FT_TEXT: a = ChTextAddress(chart, p.cls, p.subclass, p.item, 0); access = CH_ACCESS_STRING; break;
        case CH_FT_TEXT_ATTR: a = ChTextAttrAddress(p.cls, p.subclass, p.item); break;
        case CH_FT_OPTION: a = ChOptionAddress(p.cls, p.subclass, p.item); break;
        case CH_FT_FLAG: a = ChFlagAddress(p.cls, p.subclass, p.item); break;
        default: a = ChAttrAddress(ft, p.cls, p.subclass, p.item, 0); break;
      }
      const int check = ChCheckSet(chart, a.set, a.element, access, 0);
      // A result of -3 only says that the element lies past the set's end, where a put grows the
      // set, so it is let through. Other failures mean there is no usable set, and a negative
      // element is no address.
      if ((check != 0 && check != -3) || a.element < 0) continue;  // the schema has no such set
      const bool bit = ChDbSetType(chart->database, a.set) == CHDB_BIT;
      // A bit can only hold 0 or 1, so it is flipped from its present value to prove that the put
      // took effect. Other sets get a number of at least 3 that differs for each Functype.
      const int value = bit ? 1 - ChDbGetInt(chart->database, a.set, a.element) : 3 + ft;
      SCOPED_TRACE(testing::Message() << "(" << p.cls << "," << p.subclass << "," << p.item << ") Functype " << ft);
      // Clearing the state word makes sure that the rebuild bit seen below comes from this put.
      chart->state = 0;
      // No test value is -999, so a Functype without a case in the switch fails the comparison.
      int ok = 0, back = -999;
      double v = 0;
      switch (ft) {
        case CH_FT_VALUE:
          ok = ChSetValue(chart, p.cls, p.subclass, p.item, 41.5);
          // Doubles and texts can't be compared with the int value, so a correct read is turned
          // into value and a wrong one into 0. One check after the switch then serves every kind.
          back = *ChGetValue(chart, p.cls, p.subclass, p.item, &v) == 41.5 ? value : 0;
          break;
        case CH_FT_TEXT:
          ok = ChSetText("Sales", chart, p.cls, p.subclass, p.item);
          back = std::string(ChGetText(chart, p.cls, p.subclass, p.item) ? ChGetText(chart, p.cls, p.subclass, p.item) : "") == "Sales" ? value : 0;
          break;
        case CH_FT_LINE_WIDTH: ok = ChSetLineWidth(chart, p.cls, p.subclass, p.item, value); back = ChGetLineWidth(chart, p.cls, p.subclass, p.item); break;
        case CH_FT_LINE_STYLE: ok = ChSetLineStyle(chart, p.cls, p.subclass, p.item, value); back = ChGetLineStyle(chart, p.cls, p.subclass, p.item); break;
        case CH_FT_PATTERN: ok = ChSetPattern(chart, p.cls, p.subclass, p.item, 0, value); back = ChGetPattern(chart, p.cls, p.subclass, p.item, 0); break;
        case CH_FT_MARKER: ok = ChSetMarker(chart, p.cls, p.subclass, p.item, value); back = ChGetMarker(chart, p.cls, p.subclass, p.item); break;
        case CH_FT_TEXT_ATTR: ok = ChSetTextAttr(chart, p.cls, p.subclass, p.item, value); back = ChGetTextAttr(chart, p.cls, p.subclass, p.item); break;
        case CH_FT_COLOR: ok = ChSetColor(chart, p.cls, p.subclass, p.item, 0, value); back = ChGetColor(chart, p.cls, p.subclass, p.item, 0); break;
        case CH_FT_OPTION: ok = ChSetOption(chart, p.cls, p.subclass, p.item, value); back = ChGetOption(chart, p.cls, p.subclass, p.item); break;
        case CH_FT_FLAG: ok = ChSetFlag(chart, p.cls, p.subclass, p.item, value); back = ChGetFlag(chart, p.cls, p.subclass, p.item); break;
      }
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(back, value);
      EXPECT_TRUE(chart->state & CH_STATE_REBUILD);
      // The class is kept in the low four bits of its field and the subclass in the low six of its
      // own. The item field carries the Functype from bit 12 up, above the item number.
      EXPECT_EQ(chart->changeClass & 0x0F, p.cls);
      EXPECT_EQ(chart->changeSubclass, p.subclass & 0x3F);
      if (!(ft == CH_FT_VALUE && p.cls == 0)) EXPECT_EQ(chart->changeItem >> 12, ft);  // else the shown flag was last
      ++covered[p.cls][ft];
    }
  }
  // Every class was reached with each kind the schema gives it.
  for (int cls = 0; cls <= 9; ++cls) {
    int kinds = 0;
    for (int ft = 0; ft <= CH_FT_FLAG; ++ft) kinds += covered[cls][ft] > 0;
    // Distinct kinds are counted, not rounds, so several probes of one kind don't hide a class
    // that was barely reached. The lower bound for class 1 fits its having no colour set.
    EXPECT_GE(kinds, cls == 1 ? 2 : 3) << "class " << cls;
  }
  EXPECT_GT(covered[0][CH_FT_VALUE], 0);
  EXPECT_GT(covered[6][CH_FT_TEXT], 0);
  EXPECT_GT(covered[8][CH_FT_LINE_STYLE], 0);
  EXPECT_GT(covered[9][CH_FT_PATTERN], 0);
}

TEST_F(ChAttrTest, PutsRecordTheLastChangeAndSideEffects) {
  ASSERT_EQ(ChSetFlag(chart, 0, 7, 0, 0), 1);
  // Series 7 was hidden on the line before. Storing a value puts its shown flag as a second step,
  // and that flag put overwrites the record of the value put.
  ASSERT_EQ(ChSetValue(chart, 0, 7, 3, 12.0), 1);
  EXPECT_EQ(ChGetFlag(chart, 0, 7, 0), 1) << "a value shows its series again";
  EXPECT_EQ(chart->changeItem, (CH_FT_FLAG << 12) | 0) << "the shown flag was the last put";
  // X values leave the chart-wide flags that share their element numbers alone.
  ASSERT_EQ(ChSetFlag(chart, 0, 0, 31, 0), 1);
  ASSERT_EQ(ChSetFlag(chart, 0, 0, 32, 0), 1);
  // Subclasses from 31 up hold X values. Showing "series" 31 or 32 as an ordinary value put does
  // would switch on the chart-wide flags at elements 31 and 32, so both are cleared first and must
  // stay 0.
  ASSERT_EQ(ChSetValue(chart, 0, 31, 1, 5.0), 1);
  ASSERT_EQ(ChSetValue(chart, 0, 32, 1, 6.0), 1);
  EXPECT_EQ(ChGetFlag(chart, 0, 0, 31), 0) << "no 3D effect from typing X values";
  EXPECT_EQ(ChGetFlag(chart, 0, 0, 32), 0) << "no stack connectors either";
  ASSERT_EQ(ChSetSliceFlag(chart, 0, 2, 3, 64, 1), 1);
  // Slice flags take 16 elements a series, counted from series 1, after the base passed in. Series
  // 2, slice 3 with base 64 is 64 + 16 + 3 = 83.
  EXPECT_EQ(ChDbGetInt(chart->database, ChSetId(0, 70), 64 + 16 + 3), 1);
  EXPECT_EQ(chart->changeItem, (CH_FT_SLICE << 12) | 3);
  EXPECT_EQ(ChGetSliceFlag(chart, 0, 2, 3, 64), 1);
  // Texts longer than the class allows are stored cut; the caller's text stays.
  const std::string longText(60, 'h');
  ASSERT_EQ(ChSetText(longText.c_str(), chart, 2, 1, -1), 1);
  // The 60 characters are cut to the 48 that a heading keeps.
  EXPECT_EQ(std::strlen(ChGetText(chart, 2, 1, -1)), 48u);
  EXPECT_EQ(longText.size(), 60u);
  ASSERT_EQ(ChSetText(longText.c_str(), chart, 7, 1, 1), 0) << "value labels keep no texts";
  char small[5];
  // The five bytes hold four characters and the closing zero.
  EXPECT_STREQ(ChCopyText(chart, 2, 1, -1, small, sizeof small), "hhhh");
  // Text sizes.
  EXPECT_EQ(ChGetTextSize(chart, 0), 145);
  EXPECT_EQ(ChGetTextSize(chart, 4), 550);
  EXPECT_EQ(ChGetTextSize(chart, 5), 0);
  // Sizes exist for indexes 0 to 4. A put fails for index 5, and for a size of 0 even at a valid
  // index.
  EXPECT_EQ(ChSetTextSize(chart, 5, 100), 0);
  EXPECT_EQ(ChSetTextSize(chart, 1, 0), 0);
  chart->state = 0;
  ASSERT_EQ(ChSetTextSize(chart, 1, 300), 1);
  EXPECT_EQ(ChGetTextSize(chart, 1), 300);
  // A text size is recorded as a text attribute, with the size index in the place of the item.
  EXPECT_EQ(chart->changeItem, (CH_FT_TEXT_ATTR << 12) | 1);
  // A failed put records nothing.
  chart->state = 0;
  // The state was cleared just before, so a rebuild bit found now could only come from this
  // failing put.
  EXPECT_EQ(ChSetValue(chart, 3, 1, 0, 2.0), 0) << "notes hold no values";
  EXPECT_EQ(chart->state & CH_STATE_REBUILD, 0);
}

TEST_F(ChAttrTest, CountsFollowTheData) {
  EXPECT_EQ(ChCountSeries(chart), 0);
  ASSERT_EQ(ChSetValue(chart, 0, 1, 1, 5), 1);
  // A point's number is its element in the series' set, so a value at point 1 makes the set two
  // long. Element 0 is left out of the count, which is why filling it next changes nothing.
  EXPECT_EQ(ChItemCount(chart, 0, 1), 1) << "item 0 is not a point";
  ASSERT_EQ(ChSetValue(chart, 0, 1, 0, 5), 1);
  EXPECT_EQ(ChItemCount(chart, 0, 1), 1);
  ASSERT_EQ(ChSetValue(chart, 0, 3, 6, 5), 1);
  // The count is the highest series number with data, not how many series have some: series 2 is
  // still empty here.
  EXPECT_EQ(ChCountSeries(chart), 3);
  EXPECT_EQ(ChCountPoints(chart, 3), 6);
  ASSERT_EQ(ChSetFlag(chart, 0, 3, 0, 0), 1);
  EXPECT_EQ(ChCountSeries(chart), 1) << "a hidden series does not count";
  // With series 3 hidden, its six points drop out and only the single point of series 1 is left.
  EXPECT_EQ(ChCountPoints(chart, 3), 1);
  ASSERT_EQ(ChSetText("Gamma", chart, 4, 3, 1), 1);
  EXPECT_EQ(ChLegendLineCount(chart, 3), 1);
  // Series 3 is still hidden; the legend text alone brings the count back to 3.
  EXPECT_EQ(ChCountSeries(chart), 3) << "a line chart lays out a legend: its texts count";
  ASSERT_EQ(ChSetText("second", chart, 4, 3, 2), 1);
  EXPECT_EQ(ChLegendLineCount(chart, 3), 2);
  EXPECT_EQ(ChItemCount(chart, 4, 3), 2);
  ASSERT_EQ(ChSetText("Q9", chart, 6, 1, 9), 1);
  // The label at position 9 reaches further than any shown value, so it sets the number of points.
  EXPECT_EQ(ChCountPoints(chart, 3), 9) << "the X labels count while shown";
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_SINGLE_PIE));
  // The data is unchanged; the pie type caps the series at one.
  EXPECT_EQ(ChCountSeries(chart), 1);
  EXPECT_EQ(ChMaxSeries(chart), 1);
  EXPECT_EQ(ChMaxPoints(chart), 16);
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_MULTI_PIE));
  EXPECT_EQ(ChMaxSeries(chart), 4);
  // ChEnsureSet leaves exactly one element.
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR));
  // Series 3 held points up to 6, so this also shows that a longer set is cut down to a single
  // missing value.
  ASSERT_EQ(ChEnsureSet(chart, 0, 3, 0), 1);
  EXPECT_EQ(ChDbSetLength(chart->database, ChSetId(0, 3)), 1);
  double v;
  EXPECT_EQ(*ChGetValue(chart, 0, 3, 0, &v), CH_MISSING);
}

TEST_F(ChAttrTest, SeriesKindsByFamily) {
  EXPECT_EQ(ChSeriesKind(chart, 1), CH_FAMILY_LINE);
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_BAR_LINE));
  SetSeriesType(chart, 2, 2);
  EXPECT_EQ(ChSeriesKind(chart, 2), 2);
  // A bar-line chart keeps a series' type in option item 0. The table below uses item 1 for its
  // column types, so the two don't overwrite each other.
  EXPECT_EQ(ChGetOption(chart, 0, 2, 0), 2);
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_TABLE));
  SetSeriesType(chart, 2, 6);
  EXPECT_EQ(ChGetOption(chart, 0, 2, 1), 6);
  ASSERT_EQ(ChSetText("row", chart, 0, 2, 3), 1);
  EXPECT_EQ(ChItemCount(chart, 0, 2), 3) << "a text column of a table counts its texts";
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_HLCO));
  // Pairs of series number and expected kind. Series 1 to 4 make up the HLCO group and share kind
  // 4; later ones have kinds of their own, and numbers of 0 or less give 0.
  const int kinds[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 1}, {6, 2}, {28, 20}, {-3, 0}};
  for (const auto& k : kinds) EXPECT_EQ(ChSeriesKind(chart, k[0]), k[1]) << k[0];
  ASSERT_EQ(ChSetHlcoLegends(chart), 1);
  // The getter applies the HLCO shift, so (4,1,2) reads element 1 of set 4:3 and not of 4:2. The
  // next check reads the same set directly.
  EXPECT_STREQ(ChGetText(chart, 4, 1, 2), "High") << "legend line 2 of an HLCO chart sits in set 4:3";
  EXPECT_STREQ(ChDbGetString(chart->database, ChSetId(4, 3), 4), "Open");
}

TEST_F(ChAttrTest, ValidationOnlyTellsAndTheAccessGoesOn) {
  EXPECT_EQ(ChCheckAccess(10, 0), 0);
  EXPECT_EQ(ChCheckAccess(1, CH_FT_COLOR), 0);
  EXPECT_EQ(ChCheckAccess(0, CH_FT_SLICE), 1);
  EXPECT_EQ(ChCheckSubclass(0, 45), 1) << "X-value subclasses";
  EXPECT_EQ(ChCheckSubclass(0, 62), 0);
  EXPECT_EQ(ChCheckSubclass(4, 27), 0);
  EXPECT_EQ(ChCheckItem(2, 6), 0);
  EXPECT_EQ(ChCheckItem(0, -1), 1);
  // The codes in turn: -1 for a set that doesn't exist, -2 for access of the wrong kind, -3 for an
  // element past the end (0:80 has 151) and -4 for a value a bit can't hold. The last argument is
  // that value, so 2 fails where 1 passes.
  EXPECT_EQ(ChCheckSet(chart, ChSetId(0, 200), 0, CH_ACCESS_INT, 0), -1);
  EXPECT_EQ(ChCheckSet(chart, ChSetId(0, 80), 0, CH_ACCESS_DOUBLE, 0), -2);
  EXPECT_EQ(ChCheckSet(chart, ChSetId(0, 80), 200, CH_ACCESS_INT, 0), -3);
  EXPECT_EQ(ChCheckSet(chart, ChSetId(0, 88), 1, CH_ACCESS_INT, 2), -4);
  EXPECT_EQ(ChCheckSet(chart, ChSetId(0, 88), 1, CH_ACCESS_INT, 1), 0);
  // An item past the set is grown into; a put of the wrong kind fails.
  ASSERT_EQ(ChSetColor(chart, 0, 3, 200, 0, 7), 1);
  EXPECT_EQ(ChGetColor(chart, 0, 3, 200, 0), 7);
  // The set grows just far enough: the last index 200 plus one.
  EXPECT_EQ(ChDbSetLength(chart->database, ChSetId(0, 83)), 201);
  EXPECT_EQ(ChSetText("x", chart, 0, 0, 0), 1);
  EXPECT_EQ(ChSetValue(chart, 2, 1, 0, 1.0), 0) << "headings hold no values";
  EXPECT_EQ(ChSetColor(chart, 0, 1, -1, 0, 1), 1);
  EXPECT_EQ(ChSetColor(chart, 1, 1, -1, 0, 1), 0) << "axis scales have no colour set";
}

// The family is the low four bits of the flags, as in type 11, where 0x0018080A ends in 0xA, or
// 10. In these rows the range layout equals bits 19 to 21, so 0x00722C11 gives 6. Each command
// number must also lead back to its type.
TEST(ChTypes, EveryTypeGivesItsFamilyFlagsAndCommand) {
  struct Case {
    int type;
    uint32_t flags;
    int family;
    int rangeLayout;
    int command;
  } cases[] = {
      {1, 0x00025E71, 1, 0, 5022},  {2, 0x00025471, 1, 0, 5023}, {3, 0x00025F11, 1, 0, 5030},
      {4, 0x00025511, 1, 0, 5031},  {5, 0x00044E72, 2, 0, 5021}, {6, 0x00105C07, 7, 2, 5024},
      {7, 0x00214CF2, 2, 4, 5025},  {8, 0x00288C38, 8, 5, 5027}, {9, 0x00000F13, 3, 0, 5028},
      {10, 0x00045F79, 9, 0, 5029}, {11, 0x0018080A, 10, 3, 5026}, {12, 0x00722C11, 1, 6, 5032},
      {13, 0x00085C07, 7, 1, 5033},
  };
  for (const Case& c : cases) {
    uint32_t flags = 0;
    ASSERT_EQ(ChLookupTypeFlags(c.type, &flags), 1);
    EXPECT_EQ(flags, c.flags) << c.type;
    EXPECT_EQ(static_cast<int>(flags & CHF_FAMILY), c.family) << c.type;
    EXPECT_EQ(ChRangeLayout(flags), c.rangeLayout) << c.type;
    EXPECT_EQ(ChTypeCommand(c.type), c.command);
    EXPECT_EQ(ChTypeOfCommand(c.command), c.type);
  }
  uint32_t flags = 7;
  EXPECT_EQ(ChLookupTypeFlags(0, &flags), 0);
  EXPECT_EQ(ChLookupTypeFlags(14, &flags), 0);
  // The 7 set beforehand shows that a failed lookup leaves the caller's variable alone.
  EXPECT_EQ(flags, 7u);
  EXPECT_EQ(ChTypeCommand(14), 0);
  EXPECT_EQ(ChTypeOfCommand(5034), 0);
}

TEST_F(ChAttrTest, ATypeOutsideTheThirteenKeepsTheFlagsAndFails) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_AREA));
  EXPECT_EQ(ChSetType(chart, 14), 0);
  // The type is stored even though the call fails, so the record now pairs type 14 with the flags
  // of the Area type.
  EXPECT_EQ(ChGetType(chart), 14);
  EXPECT_EQ(chart->typeFlags, 0x00000F13u);
  // 0x21 is 33; its low five bits give 1.
  EXPECT_EQ(ChSetType(chart, 0x21), 1) << "the type byte keeps five bits: 0x21 is Bar";
  EXPECT_EQ(ChGetType(chart), 1);
  chart->type = 0;
  // Type 0 is written straight into the record because the lookup refuses it. Applying the flags
  // accepts it and gives it a flag word of its own.
  EXPECT_EQ(ChApplyTypeFlags(chart), 1);
  EXPECT_EQ(chart->typeFlags, 0x00292D08u);
}

}  // namespace
