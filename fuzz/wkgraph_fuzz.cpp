// Reads any bytes as a spreadsheet graph: as the clipboard's graph block (the
// paste test with and without a picture, then the paste into a chart), and as a
// worksheet file whose graphs are listed and imported, the current one and the
// first named one. Each chart is destroyed with the links its ranges made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "chart/model/chart.h"
#include "files/iofile.h"
#include "fuzz/input_file.h"
#include "links/server/wkgraph.h"
#include "links/tlmlink.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

ChartContext* g_context = nullptr;

ChartRecord* NewChart() {
  ChartRecord* chart = ChCreateFromTemplate(g_context, nullptr);
  return chart;
}

void Done(ChartRecord* chart) {
  if (chart == nullptr) return;
  ChDbUnlock(chart->database);
  ChDestroyChart(chart);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::Initialize("wkgraph_fuzz", ".wk3");
  plat::test::StartHeadless(320, 240);
  plat::test::AnswerMessageBox("", 1, false);
  App().resources = LoadLibrary("TAVRES.DLL");
  TlmInit(GetModuleHandle(nullptr));
  MMHeapHandle heap = MMHeapCreate("Charts", 8192, 4096, 0);
  g_context = ChCreateContext(nullptr, heap, nullptr, nullptr, "", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_context == nullptr) return 0;
  WkGraphCanPasteBlock(data, size, 0);
  WkGraphCanPasteBlock(data, size, 1);
  ChartRecord* chart = NewChart();
  if (chart != nullptr) WkGraphPasteBlock(chart, data, size);
  Done(chart);
  ErrClear();

  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  IOFile* file = nullptr;
  if (IOOpen(dos.c_str(), IO_STREAM_READ, &file) == 0) {
    uint16_t count = 0;
    char** names = nullptr;
    const int listed = WkGraphList(file, TempGlobalHeap(), &count, &names);
    chart = NewChart();
    if (chart != nullptr) WkGraphImport(chart, file, dos.c_str(), "current");
    Done(chart);
    if (listed == 0 && count > 0) {
      chart = NewChart();
      if (chart != nullptr) WkGraphImport(chart, file, dos.c_str(), names[count - 1]);
      Done(chart);
    }
    WkGraphFreeList(count, names);
    IOClose(file, 1);
  }
  ErrClear();
  return 0;
}
