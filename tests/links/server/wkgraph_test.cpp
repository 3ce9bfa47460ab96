// Spreadsheet graphs as charts, with files written by data/make_graphs.py: the
// graphs a worksheet lists, the range codes' slots, File Import of a graph of
// either record family (its settings as chart attributes, its ranges as links
// that bring the worksheet's cells into the chart, one range in another file),
// a refused text, files of no known version, the clipboard's graph block (the
// paste test, Edit Paste, hostile lengths) and the data links of a DOS chart file.
#include "links/server/wkgraph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "chart/draw/chdosread.h"
#include "chart/model/chattr.h"
#include "chart/model/chgraph.h"
#include "chart/model/chlink.h"
#include "chart/model/chold.h"
#include "files/filters/imprt.h"
#include "files/imptab.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

std::vector<uint8_t> Data(const std::string& name) {
  const char* dir = std::getenv("TAV_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class WkGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    TlmResetForTest();
    ErrClear();
    ClearMessageBoxLog();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/wkgraph_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    PresResetForTest();
    TlmResetForTest();
    ErrClear();
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
  }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    return Dos(name);
  }
  // The program runs; `body` runs from its first idle step.
  void With(const std::function<void()>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      ran = true;
      body();
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
    EXPECT_TRUE(ran);
  }
  std::string dir;
};

PresInst* Active() { return PresFromWindow(Frame().activePres); }

std::vector<ChartRecord*> Charts(GPage* page) {
  std::vector<ChartRecord*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (auto* c = reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART))) out.push_back(c);
  return out;
}

struct LinkSeen {
  std::string text;
  ChTextSlot slot;
  int16_t oneShot;
};
std::vector<LinkSeen> LinksOf(ChartRecord* chart) {
  std::vector<LinkSeen> out;
  const HWND owner = chart->context->presWindow;
  for (TlmLink* l = TlmNextLink(owner, nullptr); l; l = TlmNextLink(owner, l)) {
    ChLinkContext* c = ChLinkContextOf(chart, l);
    if (c == nullptr) continue;
    char text[300] = "";
    TlmQueryString(l, 1, text, sizeof text);
    out.push_back({text, c->slot, c->oneShot});
  }
  return out;
}
const LinkSeen* LinkWith(const std::vector<LinkSeen>& links, const std::string& item) {
  for (const LinkSeen& l : links)
    if (l.text.size() >= item.size() && l.text.compare(l.text.size() - item.size(), item.size(), item) == 0) return &l;
  return nullptr;
}

double Value(ChartRecord* c, int cls, int subclass, int item) {
  double v = 0;
  return ChGetValue(c, cls, subclass, item, &v) ? v : -999;
}
std::string Text(ChartRecord* c, int cls, int subclass, int item) {
  const char* t = ChGetText(c, cls, subclass, item);
  return t ? t : "";
}

std::vector<std::string> Listed(const std::string& path, int* result) {
  IOFile* f = nullptr;
  std::vector<std::string> out;
  if (IOOpen(path.c_str(), IO_STREAM_READ, &f) != 0) return out;
  uint16_t count = 0;
  char** names = nullptr;
  *result = WkGraphList(f, TempGlobalHeap(), &count, &names);
  for (uint16_t i = 0; i < count; ++i) out.emplace_back(names[i]);
  if (*result != 0) EXPECT_TRUE(count == 0 && names == nullptr) << path;
  WkGraphFreeList(count, names);
  IOClose(f, 0);
  return out;
}

TEST_F(WkGraphTest, AWorksheetListsItsCurrentGraphAndItsNamedGraphsInFileOrder) {
  const std::string wk1 = Put("graphs.wk1", Data("graphs.wk1")), wk3 = Put("graphs.wk3", Data("graphs.wk3"));
  // A worksheet of another version, and a file that is no worksheet.
  const std::string v0500 = Put("other.wk1", {0, 0, 2, 0, 0x00, 0x05, 0x2D, 0, 0, 0, 1, 0, 0, 0});
  const std::string notes = Put("notes.wk1", {'h', 'e', 'l', 'l', 'o'});
  With([&] {
    auto blocks = [] {
      MMHeapEntry e{};
      MMHeapGetStats(TempGlobalHeap(), &e);
      return e.blockCount;
    };
    const auto before = blocks();
    int r = -1;
    EXPECT_EQ(Listed(wk1, &r), (std::vector<std::string>{"current", "PIES", "LINES"}));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Listed(wk3, &r), (std::vector<std::string>{"TREND", "current"}));
    EXPECT_EQ(r, 0);
    for (const std::string& path : {v0500, notes}) {
      EXPECT_TRUE(Listed(path, &r).empty()) << path;
      EXPECT_EQ(r, 1) << path;
    }
    EXPECT_EQ(blocks(), before) << "every name and array went back to the heap, nothing was left";
    EXPECT_EQ(WkGraphFreeList(0, nullptr), 0);
  });
}

// File Import Graph's Named Graphs on a worksheet: its graphs to pick from.
TEST_F(WkGraphTest, NamedGraphsOffersTheWorksheetsGraphs) {
  const std::string path = Put("graphs.wk1", Data("graphs.wk1"));
  uint32_t answer = 99;
  std::vector<std::string> shown;
  std::string picked;
  SetIdleScript({
      [&] { answer = ImportNamedGraphsCallback(App().frame, 0, path.c_str(), 0); },
      [&] {
        HWND d = 0;
        for (const WindowInfo& w : WindowTree())
          if (w.depth == 0 && w.visible && w.title == "File Import Graph Named Graphs") d = w.hwnd;
        ASSERT_NE(d, 0);
        const LRESULT n = SendDlgItemMessage(d, 14, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
          char t[64] = "";
          SendDlgItemMessage(d, 14, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
          shown.emplace_back(t);
        }
        SendDlgItemMessage(d, 14, LB_SETCURSEL, 2, 0);
        SendMessage(d, WM_COMMAND, 14, MAKELPARAM(GetDlgItem(d, 14), LBN_SELCHANGE));
        char t[64] = "";
        GetDlgItemText(d, 12, t, sizeof t);
        picked = t;
        SendMessage(d, WM_COMMAND, IDOK, 0);
      },
      [] { PostMessage(App().frame, WM_CLOSE, 0, 0); },
  });
  std::string line;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  EXPECT_EQ(shown, (std::vector<std::string>{"current", "PIES", "LINES"}));
  EXPECT_EQ(picked, "LINES");
  EXPECT_EQ(answer, 0u) << "a graph was chosen";
}

TEST_F(WkGraphTest, RangeCodesTakeTheirSlots) {
  const struct {
    int code, pie, xy, colour, slot;
  } cases[] = {
      {35, 0, 0, 0, 71},  {40, 0, 0, 0, 76},  {41, 0, 0, 0, -1},  {42, 0, 0, 0, 97},  {47, 0, 0, 0, 102},
      {48, 0, 0, 0, -1},  {56, 0, 0, 0, -1},  {57, 0, 0, 0, 12},  {58, 0, 0, 0, 13},  {62, 0, 0, 0, 17},
      {63, 0, 0, 0, 8},   {76, 0, 0, 0, 68},  {78, 0, 0, 0, 70},  {79, 0, 0, 0, 4},   {81, 0, 0, 0, 6},
      {82, 0, 0, 0, 64},  {85, 0, 0, 0, 67},  {86, 0, 0, 0, -1},  {90, 0, 0, 0, -1},  {34, 0, 0, 0, -1},
      // A pie's B range: its colours when the colour flag is set, one slot below otherwise.
      {58, 1, 0, 1, 124}, {58, 1, 0, 0, 123}, {57, 1, 0, 1, 12},
      // An XY graph's X range: the first series' X values.
      {63, 0, 1, 0, 38},  {57, 0, 1, 0, 12},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WkGraphRangeSlot(c.code, c.pie, c.xy, c.colour), c.slot) << c.code << " pie " << c.pie << " xy " << c.xy;
}

// A clipboard block of one second-family graph whose settings bytes are given by offset.
std::vector<uint8_t> GraphBlock(const std::vector<std::pair<int, uint8_t>>& settings) {
  std::vector<uint8_t> body(178, 0);
  body[0] = 1;
  for (const auto& [at, v] : settings) body[static_cast<size_t>(at)] = v;
  std::vector<uint8_t> records = {0x11, 0, static_cast<uint8_t>(body.size()), 0};
  records.insert(records.end(), body.begin(), body.end());
  records.insert(records.end(), {1, 0, 0, 0});
  std::vector<uint8_t> out = {9, 0, 0, 0, 1, 0, 0, 1, 4, 0, 0, 1, 0, static_cast<uint8_t>(records.size()), 0, 0, 0};
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// A first-family worksheet holding only the current graph, of the given type.
std::vector<uint8_t> FirstFamilyOfType(uint8_t type) {
  std::vector<uint8_t> body(437, 0);
  for (int r = 0; r < 7; ++r) body[8 * r] = body[8 * r + 1] = body[8 * r + 4] = body[8 * r + 5] = 0xFF;  // empty ranges
  body[104] = type;
  std::vector<uint8_t> out = {0, 0, 2, 0, 0x06, 0x04, 0x2D, 0, 0xB5, 0x01};
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), {1, 0, 0, 0});
  return out;
}

TEST_F(WkGraphTest, GraphTypesAndGridsConvertByTheirTables) {
  std::vector<std::string> files;
  for (uint8_t t = 0; t < 8; ++t) files.push_back(Put("type" + std::to_string(t) + ".wk1", FirstFamilyOfType(t)));
  With([&] {
    ChartContext* context = static_cast<ChartContext*>(Active()->chartContext);
    const int first[8] = {7, 1, 13, 5, 5, 3, 13, 8};
    for (uint8_t t = 0; t < 8; ++t) {
      ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
      IOFile* f = nullptr;
      ASSERT_EQ(IOOpen(files[t].c_str(), IO_STREAM_READ, &f), 0u);
      EXPECT_EQ(WkGraphImport(chart, f, files[t].c_str(), "current"), 0) << int{t};
      IOClose(f, 0);
      EXPECT_EQ(ChGetType(chart), first[t]) << "first-family type " << int{t};
      ChDbUnlock(chart->database);
      ChDestroyChart(chart);
    }
    // Second family: type byte 44, orientation 79, flag bits 83, line formats 66-71.
    const struct {
      uint8_t type, orientation, flags, lineFormat;
      int chart;
    } types[] = {
        {0, 0, 0, 0, 5},  {0, 1, 0, 0, 5},   {1, 0, 0, 0, 1},   {1, 1, 0, 0, 2},  {2, 0, 0, 0, 7},
        {3, 0, 0, 0, 3},  {3, 1, 0, 0, 4},   {4, 1, 0, 0, 13},  {5, 0, 0, 0, 8},  {6, 0, 0, 0, 5},
        {7, 1, 0, 0, 10}, {8, 0, 0, 0, 5},   {9, 1, 0, 0, 5},   {1, 0, 2, 0, 12}, {3, 1, 2, 0, 12},
        {2, 0, 2, 0, 7},  {0, 0, 0, 4, 9},   {6, 0, 0, 4, 9},   {1, 0, 0, 4, 1},
    };
    for (const auto& c : types) {
      ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
      const std::vector<uint8_t> block =
          GraphBlock({{44, c.type}, {79, c.orientation}, {83, c.flags}, {66, 0}, {68, c.lineFormat}});
      EXPECT_EQ(WkGraphPasteBlock(chart, block.data(), block.size()), 0);
      EXPECT_EQ(ChGetType(chart), c.chart) << int{c.type} << " " << int{c.orientation} << " " << int{c.flags} << " "
                                           << int{c.lineFormat};
      if (c.chart == CH_TYPE_BAR_LINE)
        for (int s = 1; s <= 6; ++s) EXPECT_EQ(ChGetOption(chart, 0, s, 0), s <= 3 ? 1 : 2) << s;
      ChDbUnlock(chart->database);
      ChDestroyChart(chart);
    }
    // Grid mode 42 and sub-mode 78: the flags of axes 1-3.
    const struct {
      uint8_t mode, sub;
      int flags[3];
    } grids[] = {
        {0, 0, {0, 0, 0}}, {0, 2, {0, 0, 0}}, {1, 0, {0, 1, 0}}, {1, 1, {0, 0, 1}}, {1, 2, {0, 1, 1}},
        {2, 0, {1, 0, 0}}, {2, 2, {1, 0, 0}}, {3, 0, {1, 1, 0}}, {3, 1, {1, 0, 1}}, {3, 2, {1, 1, 1}},
    };
    for (const auto& g : grids) {
      ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
      const std::vector<uint8_t> block = GraphBlock({{44, 1}, {42, g.mode}, {78, g.sub}});
      EXPECT_EQ(WkGraphPasteBlock(chart, block.data(), block.size()), 0);
      for (int a = 1; a <= 3; ++a)
        EXPECT_EQ(ChGetFlag(chart, 8, a, 2), g.flags[a - 1]) << int{g.mode} << " " << int{g.sub} << " axis " << a;
      ChDbUnlock(chart->database);
      ChDestroyChart(chart);
    }
  });
}

TEST_F(WkGraphTest, FirstFamilyGraphsBecomeChartsFedByTheirRanges) {
  const std::string path = Put("graphs.wk1", Data("graphs.wk1"));
  With([&] {
    PresInst* p = Active();
    // File Import of a worksheet takes its current graph.
    EXPECT_EQ(ImportFile(p, path.c_str(), ""), IMPORT_WORKSHEET);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* c = charts[0];
    EXPECT_EQ(ChGetType(c), CH_TYPE_BAR);
    EXPECT_EQ(Text(c, 2, 1, -1), "Sales 1991");
    EXPECT_EQ(Text(c, 2, 2, -1), "by month");
    EXPECT_EQ(Text(c, 5, 1, 1), "Month");
    EXPECT_EQ(Text(c, 5, 2, 1), "Units");
    EXPECT_EQ(Text(c, 4, 1, 1), "North");
    EXPECT_EQ(Text(c, 4, 2, 1), "South");
    // Grid 3: both axes' grid lines of the first two axes.
    EXPECT_EQ(ChGetFlag(c, 8, 1, 2), 1);
    EXPECT_EQ(ChGetFlag(c, 8, 2, 2), 1);
    EXPECT_EQ(ChGetFlag(c, 8, 3, 2), 0);
    // Line formats 0-3: (marker, line style) 0,8; 0,7; 1,8; 1,7.
    const int lines[4][2] = {{0, 8}, {0, 7}, {1, 8}, {1, 7}};
    for (int s = 1; s <= 4; ++s) {
      EXPECT_EQ(ChGetMarker(c, 0, s, -1), lines[s - 1][0]) << s;
      EXPECT_EQ(ChGetLineStyle(c, 0, s, -1), lines[s - 1][1]) << s;
    }
    // The first axis scales itself, the second runs from 0 to 50.
    EXPECT_EQ(ChGetOption(c, 1, 1, 4), 1);
    EXPECT_EQ(ChGetOption(c, 1, 2, 4), 0);
    EXPECT_EQ(ChGetOption(c, 1, 2, 5), 0);
    EXPECT_EQ(Value(c, 1, 2, 0), 0.0);
    EXPECT_EQ(Value(c, 1, 2, 1), 50.0);
    // Formats: 0x02 two decimals of the fixed style; 0x71 the style 4.
    EXPECT_EQ(ChGetTextAttr(c, 6, 1, CH_TA_DECIMALS), 3);
    EXPECT_EQ(ChGetTextAttr(c, 6, 1, CH_TA_FORMAT), 0);
    EXPECT_EQ(ChGetTextAttr(c, 6, 2, CH_TA_FORMAT), 4);
    EXPECT_EQ(ChGetOption(c, 6, 1, 0), 1);

    // X, A and B are linked; the empty ranges C-F are not.
    const std::vector<LinkSeen> links = LinksOf(c);
    ASSERT_EQ(links.size(), 3u);
    const LinkSeen* x = LinkWith(links, ">>A2..A5");
    const LinkSeen* a = LinkWith(links, ">>B2..B5");
    const LinkSeen* b = LinkWith(links, ">>C2..C5");
    ASSERT_TRUE(x && a && b);
    EXPECT_EQ(a->text, "<<TabuloW|" + path + ">>B2..B5");
    EXPECT_EQ(x->slot.cls, 6);
    EXPECT_EQ(x->slot.subclass, 1);
    EXPECT_EQ(a->slot.cls, 0);
    EXPECT_EQ(a->slot.subclass, 1);
    EXPECT_EQ(b->slot.subclass, 2);
    EXPECT_EQ(a->oneShot, CH_LINK_KEEP);
    // The import's link update read the worksheet into the chart.
    const char* months[] = {"Jan", "Feb", "Mar", "Apr"};
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(Value(c, 0, 1, i), 10.0 * i) << i;
      EXPECT_EQ(Value(c, 0, 2, i), 10.0 * i - 5 + 0.25) << i;
      EXPECT_EQ(Text(c, 6, 1, i), months[i - 1]) << i;
    }

    // A named pie graph: its B range holds the slices' colours (flag byte 0: slot 124).
    EXPECT_EQ(ImportFile(p, path.c_str(), "PIES"), IMPORT_WORKSHEET);
    charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 2u);
    ChartRecord* pie = charts[0] == c ? charts[1] : charts[0];
    EXPECT_EQ(ChGetType(pie), CH_TYPE_SINGLE_PIE);
    EXPECT_EQ(Text(pie, 2, 1, -1), "Shares");
    // Slot 124 takes the slices' patterns once (codes 1, 2, 103, 4: 103 is the
    // pattern 3 of an exploded slice), and its link goes.
    EXPECT_EQ(LinksOf(pie).size(), 2u);
    const int patterns[4] = {1, 2, 3, 4};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(ChGetPattern(pie, 0, 1, i, 0), ChLinkSheetPattern(patterns[i - 1])) << i;
    EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 3, 0), 1);
    EXPECT_EQ(ChGetSliceFlag(pie, 0, 1, 2, 0), 0);
    EXPECT_EQ(Value(pie, 0, 1, 3), 30.0);
    // "LINES" is the graph of the 0x40 record.
    EXPECT_EQ(ImportFile(p, path.c_str(), "LINES"), IMPORT_WORKSHEET);
    EXPECT_EQ(Charts(p->currentPage).size(), 3u);
    EXPECT_TRUE(MessageBoxLog().empty());
    // A name the file does not hold: no chart, and the read is reported once, by
    // the import itself after the links' update that follows every import.
    AnswerMessageBox("", IDOK);
    EXPECT_EQ(ImportFile(p, path.c_str(), "NONE"), IMPORT_WORKSHEET);
    EXPECT_EQ(Charts(p->currentPage).size(), 3u);
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_GT(ErrCount(0, nullptr, nullptr), 0);
    ErrShow();
    EXPECT_EQ(MessageBoxLog().size(), 1u);
    ErrClear();
  });
}

TEST_F(WkGraphTest, SecondFamilyGraphsWithTextsAndARangeOfAnotherFile) {
  const std::string path = Put("graphs.wk3", Data("graphs.wk3"));
  const std::string other = Put("OTHER.WK3", Data("graphs.wk3"));  // the file of a range, beside the worksheet
  With([&] {
    PresInst* p = Active();
    EXPECT_EQ(ImportFile(p, path.c_str(), "TREND"), IMPORT_WORKSHEET);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* c = charts[0];
    EXPECT_EQ(ChGetType(c), CH_TYPE_HBAR) << "a bar graph of the second orientation";
    EXPECT_EQ(Text(c, 2, 1, -1), "Trend 1991");
    EXPECT_EQ(Text(c, 4, 1, 1), "North");
    EXPECT_EQ(Text(c, 5, 1, 1), "Month");
    EXPECT_NE(Text(c, 2, 2, -1), "not this graph's");
    // Typefaces 5, 6, 2: swiss plain, swiss style 32, roman style 32.
    EXPECT_EQ(ChGetTextAttr(c, 2, 1, CH_TA_STYLE), 0);
    EXPECT_EQ(ChGetTextAttr(c, 5, 3, CH_TA_STYLE), 32);
    EXPECT_EQ(ChGetTextAttr(c, 3, 2, CH_TA_STYLE), 32);
    // Sizes 9, 5, 3.
    EXPECT_EQ(ChGetTextAttr(c, 2, 1, CH_TA_SIZE), 4);
    EXPECT_EQ(ChGetTextAttr(c, 4, 0, CH_TA_SIZE), 2);
    EXPECT_EQ(ChGetTextAttr(c, 7, 0, CH_TA_SIZE), 1);
    // Colours 2, 3 and none; patterns 4 and 8; text colours.
    EXPECT_EQ(ChGetColor(c, 0, 1, -1, 0), ChLinkSheetColour(c, 2));
    EXPECT_EQ(ChGetColor(c, 0, 2, -1, 0), ChLinkSheetColour(c, 3));
    EXPECT_EQ(ChGetPattern(c, 0, 1, -1, 0), ChMapOldPattern(4));
    EXPECT_EQ(ChGetPattern(c, 0, 2, -1, 0), ChMapOldPattern(8));
    EXPECT_EQ(ChGetColor(c, 2, 1, -1, CH_VAR_TEXT), ChLinkSheetColour(c, 2));
    EXPECT_EQ(ChGetColor(c, 6, 3, -1, CH_VAR_TEXT), ChLinkSheetColour(c, 4));
    // Grid mode 3, sub-mode 2: every axis.
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(ChGetFlag(c, 8, s, 2), 1) << s;
    // Axis 1: manual from -10 to 90, its second mode with the step 4, third mode 1.
    EXPECT_EQ(ChGetOption(c, 1, 1, 4), 0);
    EXPECT_EQ(Value(c, 1, 1, 0), -10.0);
    EXPECT_EQ(Value(c, 1, 1, 1), 90.0);
    EXPECT_EQ(ChGetOption(c, 1, 1, 2), 0);
    EXPECT_EQ(ChGetOption(c, 1, 1, 8), 4);
    EXPECT_EQ(ChGetOption(c, 1, 1, 0), 2);
    EXPECT_EQ(ChGetOption(c, 1, 2, 4), 1);
    EXPECT_EQ(ChGetOption(c, 1, 2, 2), 1);
    EXPECT_EQ(ChGetOption(c, 1, 2, 0), 1);
    // Per-series codes 2, 2, 0 ...: options, and the codes differ.
    EXPECT_EQ(ChGetOption(c, 0, 1, 2), 1);
    EXPECT_EQ(ChGetOption(c, 0, 3, 2), 0);
    EXPECT_EQ(ChGetOption(c, 1, 2, 11), 1);
    // Line formats 0-3: (marker, line style) 1,7; 0,7; 1,8; 0,8.
    const int lines[4][2] = {{1, 7}, {0, 7}, {1, 8}, {0, 8}};
    for (int s = 1; s <= 4; ++s) {
      EXPECT_EQ(ChGetMarker(c, 0, s, -1), lines[s - 1][0]) << s;
      EXPECT_EQ(ChGetLineStyle(c, 0, s, -1), lines[s - 1][1]) << s;
    }
    EXPECT_EQ(ChGetFlag(c, 0, 0, 31), 1);
    EXPECT_EQ(ChGetFlag(c, 0, 0, 17), 1);
    EXPECT_EQ(ChGetOption(c, 6, 1, 0), 3);
    EXPECT_EQ(ChGetTextAttr(c, 6, 1, CH_TA_DECIMALS), 3);
    EXPECT_EQ(ChGetTextAttr(c, 6, 2, CH_TA_FORMAT), 4);
    EXPECT_EQ(ChGetTextAttr(c, 6, 3, CH_TA_FORMAT), 5);
    EXPECT_EQ(ChGetTextAttr(c, 6, 3, CH_TA_DECIMALS), 2);

    // Its ranges: X, A and B in OTHER.WK3; not the range of another kind of
    // block, nor the other graph's.
    const std::vector<LinkSeen> links = LinksOf(c);
    ASSERT_EQ(links.size(), 3u);
    const LinkSeen* range = LinkWith(links, ">>A:B2..A:B9");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->text, "<<TabuloW|" + other + ">>A:B2..A:B9") << "OTHER.WK3 beside the worksheet";
    EXPECT_EQ(range->slot.subclass, 2);
    ASSERT_NE(LinkWith(links, "|" + path + ">>A2..A5"), nullptr);
    ASSERT_NE(LinkWith(links, "|" + path + ">>B2..B5"), nullptr);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(Value(c, 0, 1, i), 10.0 * i) << i;
      EXPECT_EQ(Value(c, 0, 2, i), 10.0 * i) << "read from the other file " << i;
    }
    EXPECT_EQ(Text(c, 6, 1, 3), "Mar");

    // The current graph: a line graph fed by column C.
    EXPECT_EQ(ImportFile(p, path.c_str(), "current"), IMPORT_WORKSHEET);
    charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 2u);
    ChartRecord* current = charts[0] == c ? charts[1] : charts[0];
    EXPECT_EQ(ChGetType(current), CH_TYPE_LINE);
    EXPECT_EQ(Text(current, 2, 1, -1), "Current");
    ASSERT_EQ(LinksOf(current).size(), 1u);
    EXPECT_EQ(Value(current, 0, 1, 2), 15.0);
  });
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(WkGraphTest, RefusedTextsAndUnknownVersionsEndTheImportWithOne) {
  With([&] {
    ChartContext* context = static_cast<ChartContext*>(Active()->chartContext);
    ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
    ASSERT_NE(chart, nullptr);
    IOFile* f = nullptr;
    ASSERT_EQ(IOOpen(Put("badtext.wk3", Data("badtext.wk3")).c_str(), IO_STREAM_READ, &f), 0u);
    EXPECT_EQ(WkGraphImport(chart, f, "BADTEXT.WK3", "BAD"), 1) << "text code 16";
    IOClose(f, 0);
    EXPECT_EQ(Text(chart, 2, 1, -1), "Kept") << "what came before stays";
    EXPECT_NE(Text(chart, 2, 2, -1), "never read");
    const std::vector<uint8_t> v0500 = {0, 0, 2, 0, 0x00, 0x05, 0x2D, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(IOOpen(Put("v0500.wk1", v0500).c_str(), IO_STREAM_READ, &f), 0u);
    EXPECT_EQ(WkGraphImport(chart, f, "V0500.WK1", ""), 1);
    IOClose(f, 0);
    EXPECT_TRUE(LinksOf(chart).empty());
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
  });
}

// The clipboard's block with the file name of the worksheet its ranges read.
std::vector<uint8_t> ClipBlockFor(const std::string& fileName, int extraGraphs = 0, int lastRow = 4) {
  const std::vector<uint8_t> stock = Data("graph.clip");
  const uint32_t h = stock[0] | stock[1] << 8 | stock[2] << 16 | static_cast<uint32_t>(stock[3]) << 24;
  std::vector<uint8_t> records(stock.begin() + 8 + h, stock.end());
  for (int k = 0; k < extraGraphs; ++k) {  // one more graph record ahead of the rest
    const std::vector<uint8_t> graph = {0x11, 0, 17, 0, 9, 'M', 'O', 'R', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    records.insert(records.begin(), graph.begin(), graph.end());
  }
  std::vector<uint8_t> header = {1, 0, 0, 1, static_cast<uint8_t>(lastRow), 0, 0, 1};
  header.insert(header.end(), fileName.begin(), fileName.end());
  header.push_back(0);
  std::vector<uint8_t> out;
  auto put32 = [&](size_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(header.size());
  out.insert(out.end(), header.begin(), header.end());
  put32(records.size());
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

HGLOBAL Block(const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}
HGLOBAL Picture() {
  HDC dc = CreateMetaFile(nullptr);
  Rectangle(dc, 0, 0, 100, 50);
  HMETAFILE mf = CloseMetaFile(dc);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  *static_cast<METAFILEPICT*>(GlobalLock(h)) = METAFILEPICT{MM_ANISOTROPIC, 1000, 500, mf};
  GlobalUnlock(h);
  return h;
}
void PutGraph(const std::vector<uint8_t>& block, bool picture) {
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(ClipRegisteredFormat(WKGRAPH_CLIP_FORMAT), Block(block));
  if (picture) SetClipboardData(CF_METAFILEPICT, Picture());
  CloseClipboard();
}

TEST_F(WkGraphTest, TheClipboardsGraphPastesAsALinkedChart) {
  const std::string path = Put("sales.wk3", Data("graphs.wk3"));
  With([&] {
    PresInst* p = Active();
    // The paste test: a block alone; with its picture, one graph whose ranges cover
    // as many cells as the header's.
    const struct {
      std::vector<uint8_t> block;
      bool picture;
      int can;
    } tests[] = {
        {ClipBlockFor(path), false, 1},
        {ClipBlockFor(path), true, 1},
        {ClipBlockFor(path, 1), true, 0},     // two graphs
        {ClipBlockFor(path, 0, 6), true, 0},  // 6 cells against 4
        {ClipBlockFor(path, 1), false, 1},    // without a picture nothing more is asked
        {{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 1}, false, 0},  // a header part longer than the block
        {{3, 0, 0, 0, 1, 0, 0, 1}, false, 0},               // shorter than its range
        {{}, false, 0},
    };
    for (size_t i = 0; i < std::size(tests); ++i) {
      PutGraph(tests[i].block, tests[i].picture);
      EXPECT_EQ(WkGraphCanPaste(TempGlobalHeap()), tests[i].can) << i;
      EXPECT_EQ(ClipView().openCount, 0) << "closed again " << i;
    }
    OpenClipboard(0);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(WkGraphCanPaste(TempGlobalHeap()), 0) << "no graph on the clipboard";
    ChartRecord* scratch = ChCreateFromTemplate(static_cast<ChartContext*>(p->chartContext), nullptr);
    EXPECT_EQ(WkGraphPaste(TempGlobalHeap(), scratch), 1);
    ChDbUnlock(scratch->database);
    ChDestroyChart(scratch);

    // Edit Paste on the page: the graph, not its picture, as a chart fed by the worksheet.
    PutGraph(ClipBlockFor(path), true);
    SendMessage(p->hwndPres, WM_COMMAND, 144, 0);
    PumpUntilIdle();
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* c = charts[0];
    EXPECT_EQ(Text(c, 2, 1, -1), "Pasted");
    EXPECT_EQ(ChGetType(c), CH_TYPE_HBAR);
    const std::vector<LinkSeen> links = LinksOf(c);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].text, "<<TabuloW|" + path + ">>B2..B5");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Value(c, 0, 1, i), 10.0 * i) << i;
    for (OogsObject* o = OogsLastObject(p->currentPage->context); o; o = OogsStepObject(o, 1))
      EXPECT_FALSE(MfIsMetafile(o)) << "no picture pasted";

    // A block whose record part claims more than there is reads to its end.
    std::vector<uint8_t> cut = ClipBlockFor(path);
    const uint32_t h = cut[0] | cut[1] << 8;
    cut[4 + h] = 0xFF;
    cut[5 + h] = 0xFF;
    cut.resize(cut.size() - 10);
    PutGraph(cut, false);
    ChartRecord* chart = ChPasteGraph(static_cast<ChartContext*>(p->chartContext));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(Text(chart, 2, 1, -1), "Pasted");
    ChDestroyChart(chart);
  });
}

// A DOS chart file's field 226 (the source) and 221 (one item per range).
std::vector<uint8_t> DosChartWithLinks(const std::string& source, const std::vector<std::string>& items) {
  std::vector<uint8_t> b = {0, 1, 14, 0, 2, 2};
  for (char ch : std::string("ZR5CHART")) b.push_back(static_cast<uint8_t>(ch));
  b.insert(b.end(), {0, 0, 0, 5});  // NUL, two bytes, kind 5 (a bar chart)
  auto field = [&](int id, const std::vector<std::string>& texts) {
    std::vector<uint8_t> data = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0,
                                 static_cast<uint8_t>(texts.size()), 0};
    for (const std::string& t : texts) {
      data.push_back(static_cast<uint8_t>(t.size()));
      data.insert(data.end(), t.begin(), t.end());
      data.push_back(0);
    }
    b.insert(b.end(), {7, 1, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)});
    b.insert(b.end(), data.begin(), data.end());
  };
  field(226, {source});
  field(221, items);
  b.insert(b.end(), {1, 1, 0, 0});
  return b;
}

TEST_F(WkGraphTest, ADosChartFilesDataLinksReadTheirSource) {
  const std::string sheet = Put("sales.wk1", Data("graphs.wk1"));
  // Entry 7 the X labels, entry 8 series 1, entry 2 no range, entry 9 series 2 empty.
  const std::string chart = Put("linked.cht", DosChartWithLinks(sheet, {"", "", "C2..C5", "", "", "", "", "A2..A5",
                                                                         "B2..B5", ""}));
  With([&] {
    PresInst* p = Active();
    EXPECT_EQ(ImportFile(p, chart.c_str(), ""), IMPORT_DOSCHART);
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* c = charts[0];
    const std::vector<LinkSeen> links = LinksOf(c);
    ASSERT_EQ(links.size(), 2u);
    const LinkSeen* series = LinkWith(links, ">>B2..B5");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->text, "<<" + sheet + ">>B2..B5");
    EXPECT_EQ(series->slot.cls, 0);
    EXPECT_EQ(series->slot.subclass, 1);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Value(c, 0, 1, i), 10.0 * i) << i;
    EXPECT_EQ(Text(c, 6, 1, 2), "Feb");
  });
  EXPECT_TRUE(MessageBoxLog().empty());
}

}  // namespace
