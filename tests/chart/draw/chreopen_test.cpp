// A presentation with a chart saved by one process and opened by another: the
// test program starts itself again with the file as the program's command line,
// and the chart's database and generated objects, written out as plain text by
// each process, agree line by line, automatic bar options among them.
#include <gtest/gtest.h>
#include "tests/chart/gallery_answer.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chdb.h"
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

OogsObject* ChartObject(GPage* page) {
  for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
    if (ObjPropHas(o, PROP_CHART)) return o;
  return nullptr;
}

// Face names stand for the atoms of text attribute sets, whose numbers belong
// to one process.
bool FaceElement(uint16_t id, int element) {
  const int cls = id >> 8, stride = ChClassStride(cls);
  return (id & 0xFF) == 71 && stride > 0 && element > stride && element <= 2 * stride;
}

void DumpObjects(std::ostream& out, OogsObject* group, int depth) {
  for (OogsObject* o = GroupFirstChild(group); o; o = o->next) {
    RECT box{};
    OogsGetBox(o, &box);
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << "object type " << OogsGetType(o) << " element "
        << std::hex << OogsGetClientData(o) << std::dec << " box " << box.left << " " << box.top << " " << box.right
        << " " << box.bottom << "\n";
    if (OogsGetType(o) == OOGS_BARSERIES) {
      const auto* d = static_cast<const BarSeriesData*>(o->classData);
      out << "  bars " << d->count << " " << d->start << " " << d->end << " " << d->thickness << " colour "
          << d->style.fill.foreground << " lengths";
      for (int i = 0; i < d->count; ++i) out << " " << d->lengths[i];
      out << " bases";
      for (int i = 0; i < ((d->flags & BAR_BASES_PER_ELEMENT) ? d->count : 1); ++i) out << " " << d->bases[i];
      out << "\n";
    } else if (OogsGetType(o) == OOGS_LABELSERIES) {
      for (uint16_t i = 0;; ++i) {
        const char* s = LabelSeriesGetString(o, i);
        if (s == nullptr) break;
        out << "  label \"" << s << "\"\n";
      }
    }
    if (OogsGetType(o) == OOGS_GROUP) DumpObjects(out, o, depth + 1);
  }
}

// The chart as plain text: type and frame, every set of its database by id with
// each element, then the generated objects inside its group.
std::string Dump(ChartRecord* chart) {
  std::ostringstream out;
  out << "type " << int{chart->type} << " frame " << chart->frame.left << " " << chart->frame.top << " "
      << chart->frame.right << " " << chart->frame.bottom << "\n";
  ChartDatabase* db = chart->database;
  std::vector<const ChartSet*> sets;
  for (const ChartSet* s = ChDbFirstSet(db, nullptr); s; s = ChDbNextSet(s, nullptr)) sets.push_back(s);
  std::sort(sets.begin(), sets.end(), [](const ChartSet* a, const ChartSet* b) { return a->id < b->id; });
  char number[40];
  for (const ChartSet* s : sets) {
    out << "set " << (s->id >> 8) << ":" << (s->id & 0xFF) << " type " << s->type << " length " << s->length
        << " default " << s->def << "\n";
    for (int e = 0; e < s->length; ++e) {
      out << "  " << e << " ";
      switch (s->type) {
        case CHDB_DOUBLE: {
          double v = 0;
          ChDbGetDouble(db, s->id, e, &v);
          std::snprintf(number, sizeof number, "%.17g", v);
          out << number;
          break;
        }
        case CHDB_STRING: {
          const char* t = ChDbGetString(db, s->id, e);
          out << (t ? "\"" + std::string(t) + "\"" : "none");
          break;
        }
        case CHDB_CELL: out << "cell"; break;
        default: {
          const int v = ChDbGetInt(db, s->id, e);
          const char* face = FaceElement(s->id, e) ? AtomString(static_cast<uint16_t>(v)) : nullptr;
          if (face)
            out << "face \"" << face << "\"";
          else
            out << v;
        }
      }
      out << "\n";
    }
  }
  if (chart->group) DumpObjects(out, chart->group, 0);
  return out.str();
}

// Runs the program on a presentation file; the idle step sees the first chart.
bool RunProgram(const std::string& commandLine, const std::function<void(PresInst*)>& body) {
  bool ran = false;
  SetIdleScript({[&] {
    PresInst* p = PresFromWindow(Frame().activePres);
    if (p) {
      ran = true;
      body(p);
    }
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  std::string line = commandLine;
  WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  return ran;
}

void Start() {
  StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
}

// The child: opens the file given as the program's command line, rebuilds the
// chart and writes its dump.
int ChildMain(const std::string& file, const std::string& dumpPath) {
  Start();
  std::string dump;
  const bool ran = RunProgram(file, [&](PresInst* p) {
    OogsObject* group = ChartObject(p->currentPage);
    if (group == nullptr) return;
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    ChFlagRebuild(chart);
    ChRebuild(chart);
    dump = Dump(chart);
  });
  PresResetForTest();
  std::ofstream(dumpPath) << dump;
  return ran && !dump.empty() ? 0 : 3;
}

std::string Self() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int SaveTo(PresInst* p, const std::string& dosPath) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(dosPath.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

TEST(ChartReopen, AFreshProcessReadsTheSameChart) {
  Start();
  const char* home = std::getenv("HOME");
  const std::string dir = std::string(home ? home : "/tmp") + "/chart reopen.d";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/Sales Chart.pre";
  std::string dos = "C:" + file;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  std::string first;
  const bool ran = RunProgram("", [&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseDataSheet();
    PumpUntilIdle();
    OogsObject* group = ChartObject(p->currentPage);
    ASSERT_NE(group, nullptr);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
    // Values of every kind, texts, a stacked type and value labels.
    ChBeginEdit(chart);
    ASSERT_TRUE(ChSetType(chart, CH_TYPE_STACKED_BAR));
    ChSetValue(chart, 0, 1, 2, 1234.5678);
    ChSetValue(chart, 0, 2, 3, -0.000125);
    ChSetValue(chart, 0, 3, 4, CH_MISSING);
    ChSetValue(chart, 0, 4, 1, 2500.0);
    ChSetText("South", chart, 4, 4, 1);
    ChSetText("Annual results", chart, 2, 1, -1);
    ChSetText("Source: the sheet", chart, 3, 1, -1);
    ChSetFlag(chart, 7, 0, 0, 1);
    // Depth faces, and the bar width, depth and angle left automatic as a DOS
    // chart file leaves them; the X labels' fit set to stagger.
    ASSERT_EQ(ChSetFlag(chart, 0, 0, 31, 1), 1);
    for (int item : {0, 7, 8}) ASSERT_EQ(ChSetOption(chart, 0, 0, item, -32768), 1);
    ASSERT_EQ(ChSetOption(chart, 6, 1, 2, 1), 1);
    ChEndEdit(chart);
    ChFlagRebuild(chart);
    ChRebuild(chart);
    ASSERT_EQ(SaveTo(p, dos), 1);
    first = Dump(chart);
  });
  PresResetForTest();
  ASSERT_TRUE(ran);
  ASSERT_NE(first.find("bars"), std::string::npos) << first;
  ASSERT_TRUE(std::filesystem::exists(file));

  const std::string dumpPath = dir + "/second.txt";
  const std::string self = Self();
  ASSERT_FALSE(self.empty());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), "--reopen", file.c_str(), dumpPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the second process opened the file and found its chart";
  std::ifstream in(dumpPath);
  const std::string second((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream a(first), b(second);
  std::string la, lb;
  int line = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    ++line;
    if (!ga || !gb) {
      EXPECT_EQ(ga, gb) << "one dump is longer, at line " << line;
      break;
    }
    if (la != lb) {
      ADD_FAILURE() << "line " << line << ": first \"" << la << "\", second \"" << lb << "\"";
      break;
    }
  }
  EXPECT_GT(line, 500) << "the whole database and the objects were compared";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--reopen") return ChildMain(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
