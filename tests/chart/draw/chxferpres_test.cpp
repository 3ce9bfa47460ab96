// Charts in the running program through the interchange form: a presentation
// saved in the older version (.PRS) keeps its chart as records 5, 24, 25 and 10
// and reads back with the same data, texts and frame; a chart file of the record
// format comes in through File Import's reader as a chart on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/draw/chxfer.h"
#include "chart/draw/chxferrec.h"
#include "chart/model/chattr.h"
#include "files/filters/dosdrw.h"
#include "files/imptab.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "tests/chart/gallery_answer.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// Graph New opens the new chart's data sheet; its Done button closes it.
void CloseDataSheet() {
  // The queued messages run first so that a data sheet opened by them is known to the frame before
  // it is looked up. With no sheet open the click is skipped. The second pump lets the close
  // finish before the caller edits the chart.
  PumpUntilIdle();
  if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, 8, 0);
  PumpUntilIdle();
}

// Each test runs inside the real program: its body is handed to WithPresentation, which calls
// WinMain and works on the active presentation. The presentation state is reset before and after,
// and the file directory is emptied at the start, so a file left by an earlier run can't stand in
// for one that failed to be written.
class XferInProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/xferpres";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { PresResetForTest(); }
  // The body runs from the idle script, while WinMain is in its message loop, and the posted
  // WM_CLOSE then ends that loop. An ASSERT that fails in the body returns from the body alone, so
  // the close is still posted. The ran flag catches a program that ends without having reached the
  // script, which would otherwise pass with nothing checked.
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
  // Builds the drive-letter form of a path in the test directory: with HOME unset, "old.prs" gives
  // C:\tmp\xferpres\old.prs.
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Walks the page's objects and keeps those with a chart property. The pointers belong to the
  // page, so the list has to be taken again after a load or an import.
  static std::vector<ChartRecord*> Charts(GPage* page) {
    std::vector<ChartRecord*> out;
    for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
      if (ObjPropHas(o, PROP_CHART)) out.push_back(reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)));
    return out;
  }
  // The logical records of a native file, by tag.
  static std::vector<int> RecordTags(const std::string& path) {
    std::vector<int> tags;
    IOFile* f = nullptr;
    // A file that can't be opened gives an empty list, which shows up in the caller as counts of
    // zero.
    if (IOOpen(path.c_str(), IO_RECORD_READ, &f) != 0) return tags;
    std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
    for (;;) {
      uint16_t tag = 0, n = 0;
      // The end record stops the walk and is not listed; a read error stops it too, keeping the
      // tags read so far.
      if (OspIOReadRec(f, &tag, &n, buffer.data()) != 0 || tag == IO_END_RECORD) break;
      tags.push_back(tag);
    }
    IOClose(f, 1);
    return tags;
  }
  std::string dir;
};

// Saves through the program's own command, which gets just the presentation, so the target file is
// put in p->file for the call and the former one restored afterwards. Returns 1 when all steps
// succeed.
int SaveTo(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(path.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  // ToolSaveEnd stands to the left of the && so that it runs after a failed save too, and is told
  // of the failure through ok.
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

// The counterpart of SaveTo, with the same exchange of p->file around the command. A file that
// won't open returns 0 before anything is exchanged.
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

TEST_F(XferInProgram, AnOlderVersionFileKeepsItsChart) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* chart = charts[0];
    ChBeginEdit(chart);
    ChSetFlag(chart, 2, 0, 0, 1);
    ChSetText("Quarterly", chart, 2, 1, -1);
    ChSetFlag(chart, 4, 0, 0, 1);
    ChSetValue(chart, 0, 2, 4, 77.5);
    ChEndEdit(chart);
    // A copy, because the load below puts another chart on the page and the old record is not to
    // be read after it.
    const RECT frame = chart->frame;
    ASSERT_EQ(SaveTo(p, Dos("old.prs")), 1) << ErrCount(0, nullptr, nullptr);

    const std::vector<int> tags = RecordTags(Dos("old.prs"));
    auto count = [&](int tag) { return static_cast<int>(std::count(tags.begin(), tags.end(), tag)); };
    EXPECT_EQ(count(CH_XFER_REC_HEADER), 1);
    EXPECT_GE(count(CH_XFER_REC_CHUNK), 1);
    EXPECT_EQ(count(CH_XFER_REC_TEXT), 4);  // the heading and three legends
    EXPECT_EQ(count(CH_XFER_REC_END), 1);
    EXPECT_EQ(count(501), 0) << "no native chart records in the older version";

    ASSERT_EQ(LoadFrom(p, Dos("old.prs")), 1) << ErrCount(0, nullptr, nullptr);
    charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* back = charts[0];
    EXPECT_EQ(back->type, CH_TYPE_BAR);
    EXPECT_EQ(back->frame.left, frame.left);
    EXPECT_EQ(back->frame.top, frame.top);
    EXPECT_EQ(back->frame.right, frame.right);
    EXPECT_EQ(back->frame.bottom, frame.bottom);
    EXPECT_STREQ(ChGetText(back, 2, 1, -1), "Quarterly");
    EXPECT_STREQ(ChGetText(back, 4, 1, 1), "East");
    EXPECT_STREQ(ChGetText(back, 6, 1, 2), "2nd Qtr");
    double v = 0;
    ASSERT_NE(ChGetValue(back, 0, 2, 4, &v), nullptr);
    // Exact comparison is sound here: 77.5 has an exact binary form, so a lossless round trip
    // gives the same double.
    EXPECT_EQ(v, 77.5);
    EXPECT_EQ(ChCountSeries(back), 3);
    EXPECT_NE(back->group, nullptr);
  });
}

TEST_F(XferInProgram, FileImportReadsAChartFile) {
  // A chart file: the container's header, then the elements as records.
  const std::string path = Dos("sales.cht");
  WithPresentation([&](PresInst* p) {
    IOFile* f = nullptr;
    ASSERT_EQ(IOOpen(path.c_str(), IO_RECORD_NEW, &f), 0u);
    uint8_t header[64] = {'O', 'S', 'P', 'R'};
    ASSERT_EQ(IOPutRec(f, OSP_TAG_HEADER, sizeof header, header), 0u);
    const uint8_t bar[6] = {1, 0, 1, 0, 1, 0};
    IOPutRec(f, 0x2006, 6, bar);
    // Five leading bytes, then two 8-byte doubles at offsets 5 and 13, 21 bytes in all. The
    // doubles are copied in with memcpy as these offsets are not aligned.
    uint8_t values[5 + 16] = {0, 2, 0, 0, 0};
    const double a = 12, b = 30;
    std::memcpy(values + 5, &a, 8);
    std::memcpy(values + 13, &b, 8);
    IOPutRec(f, 0x2009, sizeof values, values);
    const uint8_t bars[2] = {0, 2};
    IOPutRec(f, 0x2041, 2, bars);
    IOPutRec(f, CH_XFER_TAG_END, 0, nullptr);
    // The file has to be closed before it is opened again for the probes.
    ASSERT_EQ(IOClose(f, 0), 0u);
    ASSERT_EQ(IOOpen(path.c_str(), IO_STREAM_READ, &f), 0u);
    int kind = -1;
    // The first filter whose probe accepts the file wins, and kinds without a probe are passed
    // over. An earlier filter that claimed chart files would therefore fail the check on kind
    // below.
    for (int k = 0; k < IMPORT_KIND_COUNT && kind < 0; ++k)
      if (ImportFilterOf(k).probe && ImportFilterOf(k).probe(p, f, path.c_str())) kind = k;
    IOClose(f, 1);
    ASSERT_EQ(kind, IMPORT_CHARTFILE);
    ASSERT_NE(ImportFilterOf(kind).readPath, nullptr);
    EXPECT_EQ(ImportFilterOf(kind).readPath(p, path.c_str(), ""), 1) << ErrCount(0, nullptr, nullptr);
    const std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0]->type, CH_TYPE_BAR);
    double v = 0;
    // Series 1, value 2 is the second double of the record, 30.
    ASSERT_NE(ChGetValue(charts[0], 0, 1, 2, &v), nullptr);
    EXPECT_EQ(v, 30);
  });
}

TEST_F(XferInProgram, ADrawingKeepsItsChartAsAChart) {
  WithPresentation([&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    std::vector<ChartRecord*> charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 1u);
    ChartRecord* chart = charts[0];
    ChBeginEdit(chart);
    ChSetValue(chart, 0, 3, 2, 123.25);
    ChSetText("Revenue", chart, 2, 1, -1);
    ChEndEdit(chart);
    const std::vector<uint8_t> drawing = DrwExportBytes(p, p->currentPage);
    ASSERT_FALSE(drawing.empty());
    // Read into the same page: a second chart, made from the drawing's chart block.
    ASSERT_EQ(DrwReadBytes(p, 0, p->currentPage->context, drawing.data(), drawing.size(), "chart.drw"), 0)
        << ErrCount(0, nullptr, nullptr);
    charts = Charts(p->currentPage);
    ASSERT_EQ(charts.size(), 2u);
    // The order of the two charts on the page is not relied on: the one that isn't the original
    // record is the one read back.
    ChartRecord* back = charts[0] == chart ? charts[1] : charts[0];
    EXPECT_EQ(back->type, CH_TYPE_BAR);
    EXPECT_EQ(ChCountSeries(back), 3);
    EXPECT_STREQ(ChGetText(back, 2, 1, -1), "Revenue");
    EXPECT_STREQ(ChGetText(back, 4, 2, 1), "West");
    double v = 0;
    ASSERT_NE(ChGetValue(back, 0, 3, 2, &v), nullptr);
    EXPECT_EQ(v, 123.25);
    // The frame comes back within the rounding of millimetres.
    EXPECT_NEAR(back->frame.left, chart->frame.left, 3);
    EXPECT_NEAR(back->frame.top, chart->frame.top, 3);
    EXPECT_NEAR(back->frame.right, chart->frame.right, 3);
    EXPECT_NEAR(back->frame.bottom, chart->frame.bottom, 3);
  });
}

}  // namespace
