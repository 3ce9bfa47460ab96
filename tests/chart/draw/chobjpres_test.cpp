// Charts on pages in the running program: Graph New places a bar chart whose bars
// show on the page view in their colours, a bar is selected and named, a resize
// lays the chart out again, and a saved presentation reads back with the same
// chart database and generated objects.
#include <gtest/gtest.h>
#include "tests/chart/gallery_answer.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/statline.h"
#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/draw/chobjpres.h"
#include "chart/draw/chplot.h"
#include "chart/model/chattr.h"
#include "chart/model/chundo.h"
#include "files/tool.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_series.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// Graph New opens the new chart's data sheet; its Done button closes it, which
// lets the chart draw and the page take clicks again.
void CloseDataSheet() {
  PumpUntilIdle();
  if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, 8, 0);
  PumpUntilIdle();
}

int DatabaseHeapsImpl();
int DatabaseHeaps() { return DatabaseHeapsImpl(); }

class ChartOnPage : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/chartpage";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { PresResetForTest(); }
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      ran = true;
      body(p);
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  static OogsObject* ChartObject(GPage* page) {
    for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
      if (ObjPropHas(o, PROP_CHART)) return o;
    return nullptr;
  }
  static std::vector<BarSeriesData*> Bars(OogsObject* group) {
    std::vector<BarSeriesData*> out;
    for (OogsObject* o = GroupFirstChild(group); o; o = o->next)
      if (OogsGetType(o) == OOGS_GROUP)
        for (OogsObject* b = GroupFirstChild(o); b; b = b->next)
          if (OogsGetType(b) == OOGS_BARSERIES) out.insert(out.begin(), static_cast<BarSeriesData*>(b->classData));
    return out;
  }
  std::string dir;
};

int SaveTo(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(path.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

int LoadFrom(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolOpenFile(path.c_str(), &b, 0, nullptr) != 0) return 0;
  p->file = b;
  const int ok = CmdExecute(p, 1293, 0, 62, 0, 0);
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

TEST_F(ChartOnPage, GraphNewPlacesABarChartThatResizesSavesAndReadsBack) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    GPage* page = p->currentPage;
    OogsObject* group = ChartObject(page);
    ASSERT_NE(group, nullptr) << "Graph New made a chart object";
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->type, CH_TYPE_BAR);
    EXPECT_TRUE(OogsIsSelected(group));
    StatusShowSelection(p);
    EXPECT_EQ(std::string(CtrlLineFieldText(0)), "Graph") << "the status line names the chart";
    auto bars = Bars(group);
    ASSERT_EQ(bars.size(), 3u) << "three series of the starting data";
    // The tallest bar (series A, 3rd quarter, 90) shows in series A's colour.
    const BarSeriesData* a = bars[0];
    const int step = (a->end - a->start) / 3;
    POINT centre{static_cast<int16_t>(a->start + 2 * step + a->thickness / 2),
                 static_cast<int16_t>(a->bases[0] + a->lengths[2] / 2)};
    OogsToDevice(p->view, &centre, 1);
    InvalidateRect(p->hwndDraw, nullptr, TRUE);
    PumpUntilIdle();
    const COLORREF want = p->palColors[a->style.fill.foreground];
    const uint32_t got = WindowPixel(p->hwndDraw, centre.x, centre.y);
    EXPECT_EQ(got & 0xFFFFFF, (GetRValue(want) << 16 | GetGValue(want) << 8 | GetBValue(want)))
        << std::hex << got << " at " << std::dec << centre.x << "," << centre.y;
    // A bar selected is named on the status line.
    OogsObject* plot = GroupFirstChild(group);
    while (plot && OogsGetType(plot) != OOGS_GROUP) plot = plot->next;
    ASSERT_NE(plot, nullptr);
    OogsObject* seriesA = GroupLastChild(plot);
    ChSelectElementObjects(chart, seriesA);
    char name[64];
    ASSERT_TRUE(ChObjElementName(group, name, sizeof name));
    EXPECT_STREQ(name, "Graph: A");
    StatusShowSelection(p);
    EXPECT_EQ(std::string(CtrlLineFieldText(0)), "Graph: A");
    // A wider chart lays out again: wider bars. The stretch is a command, kept for undo.
    const RECT before = chart->frame;
    const int thickness = a->thickness;
    {
      CmdArgs args;
      args.object = group;
      args.w2 = 1285;
      ASSERT_TRUE(CmdExecuteWith(p, 1285, args)) << ErrCount(0, nullptr, nullptr);
    }
    OogsScaleObject(group, POINT{before.left, before.bottom}, POINT{before.right, before.top},
                    POINT{static_cast<int16_t>(before.right + 1500), before.top}, 0);
    GPageObjectsMoved(page, group, 0, 2);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << "the undo copy of a chart is a chart";
    EXPECT_EQ(chart->frame.right, before.right + 1500);
    bars = Bars(group);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_GT(bars[0]->thickness, thickness);
    // Saved and read back: the same database and the same generated objects.
    std::vector<std::vector<int>> barsBefore;
    for (const BarSeriesData* d : bars)
      barsBefore.push_back({d->count, d->start, d->end, d->thickness, d->lengths[0], d->lengths[2], d->bases[0]});
    ChartRecord* reference = ChCopyChart(static_cast<ChartContext*>(p->chartContext), chart);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(SaveTo(p, Dos("chart.pre")), 1) << ErrCount(0, nullptr, nullptr);
    ASSERT_EQ(LoadFrom(p, Dos("chart.pre")), 1) << ErrCount(0, nullptr, nullptr);
    OogsObject* group2 = ChartObject(p->currentPage);
    ASSERT_NE(group2, nullptr);
    auto* chart2 = reinterpret_cast<ChartRecord*>(ObjPropGet(group2, PROP_CHART));
    ASSERT_NE(chart2, nullptr);
    EXPECT_EQ(chart2->type, CH_TYPE_BAR);
    EXPECT_EQ(chart2->frame.right, chart->frame.right);
    for (ChartSet* s = ChDbFirstSet(reference->database, nullptr); s; s = ChDbNextSet(s, nullptr)) {
      const ChartSet* t = ChDbFindSet(chart2->database, s->id);
      ASSERT_NE(t, nullptr) << s->id;
      EXPECT_EQ(t->type, s->type) << s->id;
      EXPECT_EQ(t->length, s->length) << s->id;
      if (s->type != CHDB_STRING && s->length && t->length == s->length)
        EXPECT_EQ(std::memcmp(t->data, s->data, ChDbBlockBytes(s->type, s->length)), 0) << s->id;
    }
    EXPECT_STREQ(ChGetText(chart2, 4, 1, 1), "East");
    std::vector<std::vector<int>> barsAfter;
    for (const BarSeriesData* d : Bars(group2))
      barsAfter.push_back({d->count, d->start, d->end, d->thickness, d->lengths[0], d->lengths[2], d->bases[0]});
    EXPECT_EQ(barsAfter, barsBefore);
    ChDestroyChart(reference);
  });
}

// Clicks on the page view: a bar selects its series, named on the status line;
// Esc goes back to the chart as a whole; a click outside leaves the chart.
TEST_F(ChartOnPage, AClickOnABarSelectsThatSeries) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    OogsObject* group = ChartObject(p->currentPage);
    ASSERT_NE(group, nullptr);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    auto bars = Bars(group);
    ASSERT_EQ(bars.size(), 3u);
    // The screen point of a bar's middle (third quarter).
    auto barPoint = [&](const BarSeriesData* d) {
      const int step = (d->end - d->start) / 3;
      POINT c{static_cast<int16_t>(d->start + 2 * step + d->thickness / 2),
              static_cast<int16_t>(d->bases[0] + d->lengths[2] / 2)};
      OogsToDevice(p->view, &c, 1);
      return ClientPoint(p->hwndDraw, c.x, c.y);
    };
    auto status = [] { return std::string(CtrlLineFieldText(0)); };
    POINT b = barPoint(bars[1]);
    Click(b.x, b.y);
    PumpUntilIdle();
    EXPECT_TRUE(OogsIsSelected(group));
    EXPECT_EQ(chart->selected >> 16, 2u) << "class 0, series 2";
    EXPECT_EQ(status(), "Graph: B");
    KeyPress(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_EQ(chart->selected, 0u);
    EXPECT_TRUE(OogsIsSelected(group)) << "the chart as a whole stays selected";
    EXPECT_EQ(status(), "Graph");
    // A click on another series, then one outside the chart.
    bars = Bars(group);
    POINT a = barPoint(bars[0]);
    Click(a.x, a.y);
    PumpUntilIdle();
    EXPECT_EQ(status(), "Graph: A");
    EXPECT_EQ(chart->selected >> 16, 1u);
    RECT frame = chart->frame;
    POINT outside{static_cast<int16_t>(frame.left - 200), static_cast<int16_t>(frame.bottom - 200)};
    OogsToDevice(p->view, &outside, 1);
    const POINT o = ClientPoint(p->hwndDraw, outside.x, outside.y);
    Click(o.x, o.y);
    PumpUntilIdle();
    EXPECT_FALSE(OogsIsSelected(group));
    EXPECT_EQ(chart->selected, 0u) << "the element goes with the chart's selection";
    // Selected again by a click on its background: the whole chart.
    // Above the middle of the plot, below the frame's top: the top left corner
    // holds the value axis's top label.
    POINT corner{static_cast<int16_t>((frame.left + frame.right) / 2),
                 static_cast<int16_t>(frame.top - (frame.top - frame.bottom) / 80)};
    OogsToDevice(p->view, &corner, 1);
    const POINT c = ClientPoint(p->hwndDraw, corner.x, corner.y);
    Click(c.x, c.y);
    PumpUntilIdle();
    EXPECT_TRUE(OogsIsSelected(group));
    EXPECT_EQ(chart->selected, 0u);
    EXPECT_EQ(status(), "Graph");
  });
}

// Page Duplicate: the copied page holds a chart of its own, with the same data
// and drawing, that changes alone and goes alone.
TEST_F(ChartOnPage, ACopiedPageHoldsAChartOfItsOwn) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    GPage* source = p->currentPage;
    OogsObject* group = ChartObject(source);
    ASSERT_NE(group, nullptr);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    const int heaps = DatabaseHeaps();
    SendMessage(p->hwndPres, WM_COMMAND, 243, 0);  // Page Duplicate
    PumpUntilIdle();
    GPage* copy = p->currentPage;
    ASSERT_NE(copy, source) << ErrCount(0, nullptr, nullptr);
    OogsObject* group2 = ChartObject(copy);
    ASSERT_NE(group2, nullptr) << "the copy holds a chart object";
    auto* chart2 = reinterpret_cast<ChartRecord*>(ObjPropGet(group2, PROP_CHART));
    ASSERT_NE(chart2, nullptr);
    EXPECT_NE(chart2, chart);
    EXPECT_NE(chart2->database, chart->database);
    EXPECT_EQ(DatabaseHeaps(), heaps + 1);
    EXPECT_EQ(chart2->type, chart->type);
    EXPECT_EQ(std::memcmp(&chart2->frame, &chart->frame, sizeof chart->frame), 0);
    double a = 0, b = 0;
    ASSERT_NE(ChGetValue(chart2, 0, 1, 3, &a), nullptr);
    ASSERT_NE(ChGetValue(chart, 0, 1, 3, &b), nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Bars(group2).size(), 3u) << "drawn";
    ASSERT_EQ(ChSetValue(chart2, 0, 1, 3, 5.0), 1);
    ASSERT_NE(ChGetValue(chart, 0, 1, 3, &b), nullptr);
    EXPECT_NE(b, 5.0) << "the original keeps its data";
    GPageRemoveObject(copy, group2);
    EXPECT_EQ(DatabaseHeaps(), heaps);
    EXPECT_EQ(ChartObject(source), group);
    EXPECT_EQ(reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART)), chart);
  });
}

TEST_F(ChartOnPage, UndoTakesBackTheResizeAndTheCreation) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    GPage* page = p->currentPage;
    OogsObject* group = ChartObject(page);
    ASSERT_NE(group, nullptr);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    const RECT before = chart->frame;
    CmdArgs args;
    args.object = group;
    args.w2 = 1285;
    ASSERT_TRUE(CmdExecuteWith(p, 1285, args));
    OogsScaleObject(group, POINT{before.left, before.bottom}, POINT{before.right, before.top},
                    POINT{static_cast<int16_t>(before.right + 1500), before.top}, 0);
    GPageObjectsMoved(page, group, 0, 2);
    ASSERT_EQ(chart->frame.right, before.right + 1500);
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo the resize
    OogsObject* back = ChartObject(page);
    ASSERT_NE(back, nullptr) << "the chart comes back";
    auto* restored = reinterpret_cast<ChartRecord*>(ObjPropGet(back, PROP_CHART));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->frame.right, before.right);
    EXPECT_EQ(Bars(back).size(), 3u) << "drawn again at its old size";
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo the sheet's close: it opens again
    EXPECT_NE(Frame().dataSheet, 0);
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo its opening: it closes
    EXPECT_EQ(Frame().dataSheet, 0);
    ASSERT_TRUE(CmdExecute(p, 141, 0, 0, 0, 0));  // Undo the creation
    EXPECT_EQ(ChartObject(page), nullptr);
  });
}

// A chart step that cannot be stored as command 1322 (its chart is no longer on
// the page, or the presentation records no undo) frees its snapshot at once.
TEST_F(ChartOnPage, AChartStepThatIsNotKeptFreesItsData) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    OogsObject* group = ChartObject(p->currentPage);
    ASSERT_NE(group, nullptr);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    const int heaps = DatabaseHeaps();
    const auto send = [&](OogsObject* where) {
      ChartDatabase* snapshot = nullptr;
      ASSERT_TRUE(ChUndoSnapshot(chart, &snapshot, 256));
      ASSERT_EQ(DatabaseHeaps(), heaps + 1);
      ChartUndoRecord record{CH_UNDO_SNAPSHOT, 8408, snapshot, chart, where};
      SendMessage(p->hwndPres, WM_CHART_UNDO, 0, reinterpret_cast<LPARAM>(&record));
    };
    send(nullptr);  // a chart whose group is gone
    EXPECT_EQ(DatabaseHeaps(), heaps);
    UndoState* undo = CmdSeamUndoSlot(p);
    ASSERT_NE(undo, nullptr);
    const uint16_t recording = undo->recording;
    undo->recording = 0;
    send(group);
    undo->recording = recording;
    EXPECT_EQ(DatabaseHeaps(), heaps);
    send(group);  // kept for Undo
    EXPECT_EQ(DatabaseHeaps(), heaps + 1);
  });
}

int DatabaseHeapsImpl() {
  int n = 0;
  char name[MM_NAME_SIZE];
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h; h = MMHeapNext(h, name))
    n += std::string(name).rfind("Database #", 0) == 0;
  return n;
}

// A chart object that goes takes its chart and the chart's database with it.
TEST_F(ChartOnPage, ADeletedChartTakesItsDatabaseWithIt) {
  WithPresentation([&](PresInst* p) {
    const int before = DatabaseHeaps();
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    OogsObject* group = ChartObject(p->currentPage);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(DatabaseHeaps(), before + 1);
    GPageRemoveObject(p->currentPage, group);
    EXPECT_EQ(ChartObject(p->currentPage), nullptr);
    EXPECT_EQ(DatabaseHeaps(), before);
  });
}

// A file whose property record names a chart on an object that is no chart (a
// damaged or hostile file) opens without handing that number to the chart code.
TEST_F(ChartOnPage, APropertyRecordCannotMakeAChart) {
  WithPresentation([&](PresInst* p) {
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    RECT r{100, 900, 700, 200};
    OogsObject* o = RectCreate(p->currentPage->context, &r, &style);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(ObjPropSet(p->currentPage, o, 42, 0x12345678));
    ASSERT_EQ(SaveTo(p, Dos("prop.pre")), 1);
    const std::string path = dir + "/prop.pre";
    std::vector<char> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char pattern[] = {7, 0, 6, 0, 42, 0, 0x78, 0x56, 0x34, 0x12};
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + sizeof pattern);
    ASSERT_NE(at, bytes.end());
    at[4] = 6;  // the property now claims to be a chart
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(LoadFrom(p, Dos("prop.pre")), 1);
    EXPECT_EQ(ChartObject(p->currentPage), nullptr);
    InvalidateRect(p->hwndDraw, nullptr, TRUE);
    PumpUntilIdle();
  });
}

}  // namespace
