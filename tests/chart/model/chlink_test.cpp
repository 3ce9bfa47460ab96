// Chart data links: a series range filled from an ASCII file through its link,
// the storing rules for texts, numbers, colours and patterns (with the colour and
// pattern codes a worksheet can hold), a link that ends after its first delivery,
// the stored links of a chart written and read back (damaged ones refused),
// copying a chart's links, and ending them with the chart.
#include "chart/model/chlink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/prefs.h"
#include "chart/model/chattr.h"
#include "chart/model/chnative.h"
#include "chart/model/chold.h"
#include "chart/model/datacell.h"
#include "chart_fixture.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "links/datafile.h"
#include "links/tlmcell.h"

namespace {

// One record as read back from the chart file. The payload leaves out the tag and length, and in a
// CH_REC_SET record its first byte tells what kind of setting follows.
struct Rec {
  uint16_t tag;
  std::vector<uint8_t> data;
};

// Fixture for charts whose links all hang on one window handle. The helpers create links, feed
// them by hand or from a file, and turn a chart into records and back.
class ChLinkTest : public ChartTest {
 protected:
  // The base set-up runs first because it supplies context. The window goes into the context
  // because links read back from records take their owner from there, not from the file.
  void SetUp() override {
    ChartTest::SetUp();
    TlmInit(GetModuleHandle(nullptr));
    context->presWindow = owner;
    // The factors 37, 91 and 53 are odd, so entries 0 to 255 all differ and a wrong index shows up
    // as a wrong colour. Entry 1 is RGB(37, 91, 53); from entry 256 on the colours repeat.
    for (int i = 0; i < 290; ++i)
      palette[i] = RGB((i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
    context->paletteColours = palette;
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/chlink_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each test has a directory named after it. Whatever an earlier run left there is removed, so
    // a test reads only files it wrote itself.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // Undoes SetUp in reverse: the links go while the chart context, whose heap holds their
  // contexts, is still there.
  void TearDown() override {
    TlmResetForTest();
    ChartTest::TearDown();
  }
  // Turns a name into the DOS form the file layer is given: with dir "/tmp/chlink_X", "a.txt"
  // becomes "C:\tmp\chlink_X\a.txt". Standard library calls use dir itself.
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string WriteFile(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any source opens it. Binary mode keeps the "\r\n" exactly as passed.
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return Dos(name);
  }
  // Copying from a null chart yields a new one, which the caller must destroy. The rebuild bit is
  // cleared at the end so that a test can tell whether a delivery set it.
  ChartRecord* NewChart(uint8_t type) {
    ChartRecord* c = ChCopyChart(context, nullptr);
    ChDbLock(c->database);
    ChSetType(c, type);
    ChDbUnlock(c->database);
    c->state = static_cast<uint16_t>(c->state & ~CH_STATE_REBUILD);
    return c;
  }
  // The slot names the place before the first cell: cell 1 goes one step past item with
  // CH_SLOT_ITEMS, or one step past subclass with CH_SLOT_SUBCLASSES. Item 0 therefore starts
  // filling at item 1.
  static ChTextSlot Slot(int16_t cls, int16_t subclass, int16_t item, int16_t runsOver, int16_t limit,
                         int16_t target) {
    return ChTextSlot{cls, subclass, item, runsOver, limit, 50, -1, target};
  }
  // A chart data link as the link dialogs make one.
  ChLinkContext* Link(ChartRecord* chart, const ChTextSlot& slot, const std::string& text,
                      int16_t oneShot = CH_LINK_KEEP) {
    // The context has to exist before the link, which hands it to ChLinkCallback as user data. The
    // link is then stored back in the context, so each can reach the other.
    ChLinkContext* c = ChLinkNewContext(chart, &slot, oneShot);
    EXPECT_NE(c, nullptr);
    c->link = TlmCreateLink(owner, TLM_FORMAT_CELLS, text.c_str(), ChLinkCallback, c);
    EXPECT_NE(c->link, nullptr) << text;
    return c;
  }
  // What the file source delivers for the link's range.
  void DeliverFile(ChLinkContext* c, const std::string& path, const char* range) {
    // The context travels with the range request, which is why the delivery itself gets a null
    // one. An import link is ended by the delivery along with its context, so c must not be used
    // after that call.
    DataFileSource* s = nullptr;
    ASSERT_EQ(DataFileOpen("AsciiNum", path.c_str(), &s), 0);
    ASSERT_EQ(DataFileReadRangeText(s, range, c), 0);
    EXPECT_EQ(DataFileDeliver(s, ChLinkCallback, nullptr), 0);
    DataFileClose(s);
  }
  // Hands cells to the link's callback as one delivery; n is each cell's sequence number.
  static void Deliver(ChLinkContext* c, const std::vector<TlmCell>& cells) {
    // Plays the sequence a source sends: begin, the cells, end. Cells only point at their values,
    // so the numbers behind them must outlive this call; the tests keep them in named variables.
    ChLinkCallback(TLM_MSG_DATA_BEGIN, c, TLM_FORMAT_CELLS, nullptr);
    for (const TlmCell& cell : cells) ChLinkCallback(TLM_MSG_DATA_CELL, c, TLM_FORMAT_CELLS, &cell);
    ChLinkCallback(TLM_MSG_DATA_END, c, TLM_FORMAT_CELLS, nullptr);
  }
  static TlmCell Text(uint32_t n, const char* text) { return TlmCell{0, 0, 0, {}, n, TLM_CELL_TEXT, text}; }
  static TlmCell Int(uint32_t n, const int16_t* v) { return TlmCell{0, 0, 0, {}, n, TLM_CELL_INT, v}; }
  static TlmCell Dbl(uint32_t n, const double* v) { return TlmCell{0, 0, 0, {}, n, TLM_CELL_DOUBLE, v}; }
  static double Value(ChartRecord* c, int cls, int subclass, int item) {
    // A value that can't be read comes back as -999, which no test stores, so a missing point
    // can't pass for a real one.
    double v = 0;
    return ChGetValue(c, cls, subclass, item, &v) ? v : -999;
  }
  int Colour(int code) const {
    // Expected colour for a worksheet code from 0 to 8; the table has no entry beyond that. Code 2
    // gives old colour 4, while codes 0 and 1 both give 12, so 0 behaves like 1.
    static const int old[9] = {12, 12, 4, 3, 2, 9, 10, 8, 7};
    return ChMapOldColor(palette, 290, old[code]);
  }
  // Counts the window's links across all charts, so tests with several charts must reckon with the
  // sum.
  int Links() const {
    int n = 0;
    for (TlmLink* l = TlmNextLink(owner, nullptr); l; l = TlmNextLink(owner, l)) ++n;
    return n;
  }
  // Writes the chart to a file and reads it back record by record, so that tests can inspect or
  // damage single records before Load replays them.
  std::vector<Rec> Save(ChartRecord* chart) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos("chart.rec").c_str(), IO_RECORD_NEW, &f), 0u);
    EXPECT_EQ(ChSaveNative(chart, f), 0u);
    IOClose(f, 0);
    std::vector<Rec> out;
    EXPECT_EQ(IOOpen(Dos("chart.rec").c_str(), IO_RECORD_READ, &f), 0u);
    std::vector<uint8_t> buffer(32768);
    for (;;) {
      uint16_t tag = 0, length = 0;
      // A failed read or the tag 0xFF00 ends the list without being added. CH_REC_END is added
      // before the loop stops, because Load needs it to finish the chart.
      if (OspIOReadRec(f, &tag, &length, buffer.data()) != 0 || tag == 0xFF00) break;
      // Every read reuses the same buffer, so the payload is copied out, cut to this record's
      // length.
      out.push_back({tag, std::vector<uint8_t>(buffer.begin(), buffer.begin() + length)});
      if (tag == CH_REC_END) break;
    }
    IOClose(f, 0);
    return out;
  }
  // Replays the records in file order, with read carrying the half-built chart from one to the
  // next. The result is null if the end step reports an error or no end record comes; other tags
  // are skipped.
  ChartRecord* Load(const std::vector<Rec>& records) {
    ChNativeRead read{};
    for (const Rec& r : records) {
      if (r.tag == CH_REC_HEADER) ChReadHeader501(context, &read, static_cast<uint16_t>(r.data.size()), r.data.data());
      if (r.tag == CH_REC_SET) ChReadRecord502(&read, static_cast<uint16_t>(r.data.size()), r.data.data());
      if (r.tag == CH_REC_END) return ChReadEnd503(&read, 0) ? nullptr : read.chart;
    }
    return nullptr;
  }

  HWND owner = static_cast<HWND>(0x4711);
  // The context keeps a pointer to this array, not a copy, so it is a fixture member that lasts as
  // long as the context.
  COLORREF palette[290]{};
  std::string dir;
};

TEST_F(ChLinkTest, AFileLinkFillsASeriesAndDropsCellsPastTheLimit) {
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  // Series 2, points 1 ... 10: eleven numbers in the file, the eleventh dropped.
  const std::string path = WriteFile("sales.txt", "5 6 7 8 9 10 11 12 13 14 15\r\n");
  ChLinkContext* c = Link(chart, Slot(0, 2, 0, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_VALUES),
                          "<<AsciiNum|" + path + ">>A1..K1");
  DeliverFile(c, path, "A1..K1");
  // Point 1 holds 5 and point 10 holds 14, so value and point differ by 4 throughout.
  for (int p = 1; p <= 10; ++p) EXPECT_EQ(Value(chart, 0, 2, p), 4 + p) << p;
  EXPECT_NE(Value(chart, 0, 2, 11), 15) << "the eleventh cell runs past the limit";
  EXPECT_NE(chart->state & CH_STATE_REBUILD, 0) << "the chart is marked for rebuilding";
  EXPECT_EQ(c->lastKind, TLM_CELL_TEXT) << "plain text files deliver their numbers as texts";

  // The same range over series: cells go to successive subclasses.
  ChartRecord* across = NewChart(CH_TYPE_BAR);
  // With subclass 0 and limit 2, the 5 goes to series 1 and the 6 to series 2, both at point 3.
  // The 7 in C1 lies past the limit.
  ChLinkContext* d = Link(across, Slot(0, 0, 3, CH_SLOT_SUBCLASSES, 2, CH_LINK_TARGET_VALUES),
                          "<<AsciiNum|" + path + ">>A1..C1");
  DeliverFile(d, path, "A1..C1");
  EXPECT_EQ(Value(across, 0, 1, 3), 5);
  EXPECT_EQ(Value(across, 0, 2, 3), 6);
  ChDestroyChart(chart);
  ChDestroyChart(across);
}

// A link over series fills one point of each series it reaches and leaves every
// other series, the one before its first included, as it was; a link down one
// series refills it from the start.
TEST_F(ChLinkTest, EachDeliveryTouchesOnlyTheSeriesItFeeds) {
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  ChDbLock(chart->database);
  for (int p = 1; p <= 3; ++p) ChSetValue(chart, 0, 1, p, p);
  // This point shows whether the link over series changes just point 3 of series 2 or wipes the
  // series first.
  ChSetValue(chart, 0, 2, 1, 9);
  ChDbUnlock(chart->database);
  ChLinkContext* across = Link(chart, Slot(0, 1, 3, CH_SLOT_SUBCLASSES, 3, CH_LINK_TARGET_VALUES), "<<S|B>>A1..B1");
  const double five = 5, six = 6;
  // The slot starts at series 1, so cell 1 lands in series 2 and cell 2 in series 3. Series 1 is
  // only the starting point and must keep 1, 2, 3.
  Deliver(across, {Dbl(1, &five), Dbl(2, &six)});
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(Value(chart, 0, 1, p), p) << "series 1 point " << p;
  EXPECT_EQ(Value(chart, 0, 2, 1), 9);
  EXPECT_EQ(Value(chart, 0, 2, 3), 5);
  EXPECT_EQ(Value(chart, 0, 3, 3), 6);

  ChLinkContext* down = Link(chart, Slot(0, 1, 0, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_VALUES), "<<S|B>>A2..A3");
  // Two cells replace three old points: 6 and 5 become points 1 and 2, and the count must fall to
  // 2 rather than leave the old 3 behind.
  Deliver(down, {Dbl(1, &six), Dbl(2, &five)});
  EXPECT_EQ(Value(chart, 0, 1, 1), 6);
  EXPECT_EQ(Value(chart, 0, 1, 2), 5);
  EXPECT_EQ(ChItemCount(chart, 0, 1), 2) << "the old third point went with the refill";
  EXPECT_EQ(Value(chart, 0, 2, 3), 5);
  ChDestroyChart(chart);
}

TEST_F(ChLinkTest, TextsAndNumbersAreStoredByTheSlotsClass) {
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  ChLinkContext* values = Link(chart, Slot(0, 1, 0, CH_SLOT_ITEMS, 20, CH_LINK_TARGET_VALUES), "<<S|B>>A1..A9");
  const int16_t seven = 7;
  const double half = 2.5;
  // The text that is no number still takes up its place: point 2 gets -1e308 and the 7 stays at
  // point 3 instead of moving up.
  Deliver(values, {Text(1, "$1,234.50"), Text(2, "north"), Int(3, &seven), Dbl(4, &half)});
  EXPECT_DOUBLE_EQ(Value(chart, 0, 1, 1), 1234.5) << "currency and thousands separator cleaned";
  EXPECT_EQ(Value(chart, 0, 1, 2), -1e308) << "a text that is no number";
  EXPECT_EQ(Value(chart, 0, 1, 3), 7);
  EXPECT_EQ(Value(chart, 0, 1, 4), 2.5);

  // X labels (class 6) take texts and numbers as texts; headings a text.
  ChLinkContext* labels = Link(chart, Slot(6, 1, 0, CH_SLOT_ITEMS, 20, CH_LINK_TARGET_VALUES), "<<S|B>>B1..B9");
  Deliver(labels, {Text(1, "Q1"), Dbl(2, &half), Int(3, &seven), TlmCell{0, 0, 0, {}, 4, TLM_CELL_NAME, "total"}});
  EXPECT_STREQ(ChGetText(chart, 6, 1, 1), "Q1");
  EXPECT_STREQ(ChGetText(chart, 6, 1, 2), "2.5");
  EXPECT_STREQ(ChGetText(chart, 6, 1, 3), "7");
  // A dropped cell may leave either no text or an empty one, so both are accepted.
  const char* dropped = ChGetText(chart, 6, 1, 4);
  EXPECT_TRUE(dropped == nullptr || dropped[0] == 0) << "cells of other kinds are dropped";
  // Starting from subclass 0, the first cell is stored at subclass 1, with item -1 kept as it is.
  ChLinkContext* heading = Link(chart, Slot(2, 0, -1, CH_SLOT_SUBCLASSES, 2, CH_LINK_TARGET_VALUES), "<<S|B>>C1");
  Deliver(heading, {Text(1, "Sales by region")});
  EXPECT_STREQ(ChGetText(chart, 2, 1, -1), "Sales by region");
  // A text link (format 1) stores the whole text at the slot itself.
  ChLinkCallback(TLM_MSG_DATA_CELL, heading, 1, "Whole text");
  // No stepping happens here: the text goes to subclass 0, the slot's own, whereas the cell above
  // went to subclass 1.
  EXPECT_STREQ(ChGetText(chart, 2, 0, -1), "Whole text");
  ChDestroyChart(chart);
}

TEST_F(ChLinkTest, ColourAndPatternCodesOfAWorksheet) {
  ChartRecord* pie = NewChart(CH_TYPE_SINGLE_PIE);
  ChLinkContext* colours = Link(pie, Slot(0, 1, 0, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_COLOURS), "<<S|B>>A1..A9");
  // The bit is set beforehand on slice 2, so that the code -2 has something to clear.
  ChSetSliceFlag(pie, 0, 1, 2, 64, 1);
  const struct {
    int16_t code;
    // Above 100 the hundred is taken off and below zero the sign, and the rest must lie in 1 to 8:
    // 103 gives 3 and -2 gives 2. 0, 9, -50 and 120 (which leaves 20) fall back to 1.
    int colourCode;
  } cases[] = {{103, 3}, {-2, 2}, {5, 5}, {0, 1}, {9, 1}, {-50, 1}, {120, 1}};
  std::vector<TlmCell> cells;
  std::vector<int16_t> codes;
  // All codes are gathered before any cell is built. The cells point into this vector, and a later
  // push_back could move its elements and leave those pointers dangling.
  for (const auto& k : cases) codes.push_back(k.code);
  for (size_t i = 0; i < codes.size(); ++i) cells.push_back(Int(static_cast<uint32_t>(i + 1), &codes[i]));
  Deliver(colours, cells);
  for (size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(ChGetColor(pie, 0, 1, static_cast<int>(i + 1), 0), Colour(cases[i].colourCode)) << cases[i].code;
  // Guards the loop above: if the palette mapped both codes to one colour, those comparisons would
  // prove little.
  EXPECT_NE(Colour(2), Colour(3));
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 1, 0), 1) << "a code above 100 sets the slice bit at 0";
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 2, 64), 0) << "a negative code clears the slice bit at 64";
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 2, 0), 0);

  // Any other chart type takes its colour from the first cell only; a double is truncated.
  ChartRecord* bar = NewChart(CH_TYPE_BAR);
  ChLinkContext* series = Link(bar, Slot(0, 2, -1, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_COLOURS), "<<S|B>>B1..B3");
  const double four = 4.9, six = 6;
  // 4.9 counts as 4, where rounding would give 5. The 6 in the second cell must not replace it.
  Deliver(series, {Dbl(1, &four), Dbl(2, &six)});
  EXPECT_EQ(ChGetColor(bar, 0, 2, -1, 0), Colour(4));

  // Patterns: codes 1-8, above 100 the slice bit, anything else counts as 1.
  ChLinkContext* patterns = Link(pie, Slot(0, 1, 0, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_PATTERNS), "<<S|B>>C1..C9");
  const int16_t p[] = {105, 3, 12, 0};
  // The sequence number decides the place, not the order of arrival: numbering starts at 3, so
  // slices 3 to 6 are filled. 105 gives pattern 5 plus the slice bit, while 12 and 0 give pattern
  // 1.
  Deliver(patterns, {Int(3, &p[0]), Int(4, &p[1]), Int(5, &p[2]), Int(6, &p[3])});
  EXPECT_EQ(ChGetPattern(pie, 0, 1, 3, 0), ChMapOldPattern(5));
  EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 3, 0), 1);
  EXPECT_EQ(ChGetPattern(pie, 0, 1, 4, 0), ChMapOldPattern(3));
  EXPECT_EQ(ChGetPattern(pie, 0, 1, 5, 0), ChMapOldPattern(1));
  EXPECT_EQ(ChGetPattern(pie, 0, 1, 6, 0), ChMapOldPattern(1));
  ChLinkContext* whole = Link(bar, Slot(0, 1, -1, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_PATTERNS), "<<S|B>>D1..D3");
  // The 3 comes first and stays; the 105 after it is ignored.
  Deliver(whole, {Int(1, &p[1]), Int(2, &p[0])});
  EXPECT_EQ(ChGetPattern(bar, 0, 1, -1, 0), ChMapOldPattern(3)) << "item -1 takes the first cell only";
  ChDestroyChart(pie);
  ChDestroyChart(bar);
}

TEST_F(ChLinkTest, AnImportLinkEndsAfterItsFirstDeliveryAndTheChartKeepsTheData) {
  // The contexts live in the chart context's heap.
  const auto charts = [] {
    // Only the part of the census from "Charts:" on is compared, which keeps other memory out of
    // the result.
    const std::string c = Census();
    return c.substr(c.find("Charts:"));
  };
  // Taken before the chart exists, so an equal census at the end means that neither the chart nor
  // the link's context left anything behind.
  const std::string before = charts();
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  const std::string path = WriteFile("once.txt", "1 2 3\r\n");
  ChLinkContext* c = Link(chart, Slot(0, 1, 0, CH_SLOT_ITEMS, 10, CH_LINK_TARGET_VALUES),
                          "<<AsciiNum|" + path + ">>A1..C1", CH_LINK_IMPORT);
  // Saved now because the delivery ends the link and frees c; afterwards the pointer serves only
  // to ask whether it is still a link.
  TlmLink* link = c->link;
  DeliverFile(c, path, "A1..C1");
  EXPECT_EQ(TlmIsLink(link), 0) << "the link is gone";
  EXPECT_EQ(Links(), 0);
  EXPECT_EQ(Value(chart, 0, 1, 3), 3);
  // Starts out non-null to show that a search without a match resets it.
  TlmLink* found = link;
  EXPECT_EQ(ChLinkFindByRange(chart, 0, 1, 0, &found), 0);
  EXPECT_EQ(found, nullptr);
  ChDestroyChart(chart);
  EXPECT_EQ(charts(), before) << "the context went with the link";
}

TEST_F(ChLinkTest, StoredLinksComeBackWithTheirTextsAndModes) {
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  ChDbLock(chart->database);
  ChSetValue(chart, 0, 1, 1, 42);
  ChDbUnlock(chart->database);
  // Three different kinds of slot: values down a series, class 4 running over subclasses, and a
  // colour link for a whole series with item -1. The second is also made manual, so both modes go
  // through the file.
  Link(chart, Slot(0, 1, 0, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_VALUES), "<<Sheet|C:\\DATA\\Q1.WK1>>A1..L1");
  ChLinkContext* manual = Link(chart, Slot(4, 0, 2, CH_SLOT_SUBCLASSES, 6, CH_LINK_TARGET_VALUES), "<<Sheet|Book>>A2..F2");
  TlmSetLinkAutomatic(manual->link, 0);
  Link(chart, Slot(0, 3, -1, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_COLOURS), "<<Sheet|Book>>colours");
  ChartRecord* other = NewChart(CH_TYPE_BAR);  // its link is not the first chart's
  Link(other, Slot(0, 1, 0, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_VALUES), "<<Sheet|Book>>Z1");

  const auto records = Save(chart);
  std::vector<Rec> links;
  for (const Rec& r : records)
    if (r.tag == CH_REC_SET && !r.data.empty() && r.data[0] == CH_LINK_TAG) links.push_back(r);
  ASSERT_EQ(links.size(), 3u);
  // 281 bytes are the tag byte, 24 bytes of fixed fields and a 256-byte text field. ChLinkRead
  // gets the 280 after the tag.
  for (const Rec& r : links) EXPECT_EQ(r.data.size(), 281u);
  // The last record is the end record, so the one before it is at size() - 2.
  EXPECT_EQ(records[records.size() - 2].data[0], CH_LINK_TAG) << "the links come last, before 503";

  ChLinkApply(chart, CH_LINK_TERMINATE, 0);
  EXPECT_EQ(Links(), 1) << "only the other chart's link is left";
  ChartRecord* back = Load(records);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Value(back, 0, 1, 1), 42);
  // The second link was stored with subclass 0 but is looked up with 9: class 4 is matched by item
  // alone. The lookups after the loop check the opposite, that a wrong item there, or a wrong
  // subclass in class 0, finds nothing.
  const struct {
    int cls, subclass, item;
    const char* text;
    int automatic;
  } want[] = {{0, 1, 0, "<<Sheet|C:\\DATA\\Q1.WK1>>A1..L1", 1}, {4, 9, 2, "<<Sheet|Book>>A2..F2", 0},
              {0, 3, -1, "<<Sheet|Book>>colours", 1}};
  for (const auto& w : want) {
    TlmLink* l = nullptr;
    ASSERT_EQ(ChLinkFindByRange(back, w.cls, w.subclass, w.item, &l), 1) << w.text;
    char text[300];
    ASSERT_EQ(TlmQueryString(l, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, w.text);
    EXPECT_EQ((TlmQueryStatus(l) & TLM_AUTOMATIC) != 0, w.automatic != 0) << w.text;
    const ChLinkContext* c = ChLinkContextOf(back, l);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owner, owner);
    EXPECT_EQ(c->slot.limit, w.cls == 4 ? 6 : 12);
  }
  TlmLink* l = nullptr;
  EXPECT_EQ(ChLinkFindByRange(back, 4, 0, 3, &l), 0) << "legend lines are found by item";
  EXPECT_EQ(ChLinkFindByRange(back, 0, 2, 0, &l), 0) << "series by subclass";

  // Damaged links are refused one by one; the chart keeps its data and its sound links.
  std::vector<Rec> damaged = records;
  // Byte 1 picks out the class 4 link and byte 5, 0xFF for item -1, the colour link. The first is
  // cut to 280 bytes; the second has its whole text field, bytes 25 to 280, filled so that no
  // terminating zero remains. The values link stays intact.
  for (Rec& r : damaged) {
    if (r.tag != CH_REC_SET || r.data.empty() || r.data[0] != CH_LINK_TAG) continue;
    if (r.data[1] == 4) r.data.pop_back();                                   // one byte short
    else if (r.data[5] == 0xFF) std::memset(r.data.data() + 25, 'x', 256);  // text without its end
  }
  // Four links exist here, three of back and one of other. Only the undamaged one may be added,
  // which makes five.
  const int before = Links();
  ChartRecord* again = Load(damaged);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Value(again, 0, 1, 1), 42);
  EXPECT_EQ(Links(), before + 1);
  EXPECT_EQ(ChLinkFindByRange(again, 0, 1, 0, &l), 1);
  // The length must be exactly 280 and a chart must be given. Both calls use sound data, so it is
  // the length or the missing chart that gets them refused, and the count must not change.
  EXPECT_EQ(ChLinkRead(again, 279, links[0].data.data() + 1), -1);
  EXPECT_EQ(ChLinkRead(nullptr, 280, links[0].data.data() + 1), -1);
  EXPECT_EQ(Links(), before + 1);
  ErrClear();
  ChDestroyChart(back);
  ChDestroyChart(again);
  ChDestroyChart(chart);
  ChDestroyChart(other);
  EXPECT_EQ(Links(), 0) << "a chart's links end with it";
}

TEST_F(ChLinkTest, ACopiedChartHasLinksOfItsOwnAndTheCommandsActOnOneChart) {
  ChartRecord* chart = NewChart(CH_TYPE_BAR);
  ChLinkContext* a = Link(chart, Slot(0, 1, 0, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_VALUES), "<<Sheet|Book>>A1..L1");
  Link(chart, Slot(6, 1, 0, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_VALUES), "<<Sheet|Book>>A2..L2");
  // Mode and time are moved off their starting values on the source link, so the checks on the
  // copy can tell a new link from a duplicated one.
  TlmSetLinkAutomatic(a->link, 0);
  TlmSetInitialTimeDate(a->link, 0x12345678);
  ChartRecord* copy = ChCopyChart(context, chart);
  ASSERT_NE(copy, nullptr);
  // Copying the chart brings no links along; this separate call makes them. Two are added to the
  // two already there, which gives four.
  EXPECT_EQ(ChLinkCopyLinks(chart, copy), 2);
  EXPECT_EQ(Links(), 4);
  TlmLink* l = nullptr;
  ASSERT_EQ(ChLinkFindByRange(copy, 0, 1, 0, &l), 1);
  EXPECT_NE(l, a->link);
  EXPECT_EQ(ChLinkContextOf(copy, l)->chart, copy);
  EXPECT_NE(TlmQueryStatus(l) & TLM_AUTOMATIC, 0) << "a copied link is a new link: automatic";
  EXPECT_EQ(TlmQueryTimeDate(l), 0u);
  // A context is found only through the chart it belongs to; asking the source chart about the
  // copy's link gives null.
  EXPECT_EQ(ChLinkContextOf(chart, l), nullptr);

  // Mode and update act on this chart's links only.
  EXPECT_EQ(ChLinkApply(copy, CH_LINK_MODE, 0), 0);
  EXPECT_EQ(TlmQueryStatus(l) & TLM_AUTOMATIC, 0);
  EXPECT_EQ(TlmQueryStatus(a->link) & TLM_AUTOMATIC, 0);
  // Now the two charts have to differ: a's link turns automatic while the copy's stays manual.
  ChLinkApply(chart, CH_LINK_MODE, 1);
  EXPECT_NE(TlmQueryStatus(a->link) & TLM_AUTOMATIC, 0);
  EXPECT_EQ(TlmQueryStatus(l) & TLM_AUTOMATIC, 0);
  EXPECT_EQ(ChLinkApply(chart, CH_LINK_UPDATE, 0), 0);
  // An update only marks the link as queued, in the upper byte of the status; no data arrives in
  // this test.
  EXPECT_NE(TlmQueryStatus(a->link) & (TLM_QUEUED << 8), 0);
  EXPECT_EQ(TlmQueryStatus(l) & (TLM_QUEUED << 8), 0);
  EXPECT_EQ(ChLinkApply(nullptr, CH_LINK_UPDATE, 0), -1);
  EXPECT_EQ(ChLinkCopyLinks(chart, nullptr), -1);

  // The text walk and the data sheet see which ranges are linked.
  ChTextSlot s = Slot(6, 1, 0, CH_SLOT_ITEMS, 12, CH_LINK_TARGET_VALUES);
  // Installs the link finder and the data window's hooks for the whole process. The last two lines
  // of the test take them out again, so that later tests don't run with them.
  ChLinkInstall();
  EXPECT_NE(ChLinkFind(copy, &s), nullptr);
  // Ends the two links of chart and leaves the copy's two, which then go when the copy is
  // destroyed.
  EXPECT_EQ(ChLinkApply(chart, CH_LINK_TERMINATE, 0), 0);
  EXPECT_EQ(ChLinkFind(chart, &s), nullptr);
  EXPECT_EQ(Links(), 2);
  ChDestroyChart(copy);
  EXPECT_EQ(Links(), 0);
  ChDestroyChart(chart);
  ChSetLinkFinder(nullptr);
  DataWinSetLinkHooks(nullptr);
}

}  // namespace
