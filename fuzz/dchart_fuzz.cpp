// Reads any bytes as a DOS chart file onto the current page of
// a running presentation, as the drawn text kind and as a chart object (laid
// out and drawn), and the bytes after the header as a drawing's chart records;
// what came in goes again. The fuzzer's loop runs inside the program's message loop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/draw/chdosread.h"
#include "chart/draw/chobjpres.h"
#include "files/dchart.h"
#include "files/picimp.h"
#include "fuzz/in_program.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr) return 0;
  DosChartDrawBytes(g_pres, data, size, g_pres->currentContext);
  fuzz_program::ClearPage(g_pres->currentPage);
  auto* context = static_cast<ChartContext*>(g_pres->chartContext);
  if (ChartRecord* chart = ChCreateFromTemplate(context, nullptr)) {
    const uint16_t r = ChReadDosChartBytes(chart, data, size);
    ChDbUnlock(chart->database);
    if (r == 0)
      ChObjAttach(g_pres, g_pres->currentPage, chart, 1);
    else
      ChDestroyChart(chart);
  }
  fuzz_program::ClearPage(g_pres->currentPage);
  if (size > 18) {
    if (ChartRecord* chart = ChImportDosDrawingChart(context, data + 18, size - 18, data[17] % 28))
      ChDestroyChart(chart);
  }
  ErrClear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) { return fuzz_program::Run(argc, argv, "dchart_fuzz", OneInput); }
