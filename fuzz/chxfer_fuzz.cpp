// Reads any bytes as a chart interchange stream: as the older presentation
// records hand it over (record 24 chunks, then a record 25 text made of the
// input's tail) into a zeroed structure, and as a chart file's stream into a
// structure with its defaults, which is then applied to a new chart and
// written back into memory chunks that must read again.
#include <cstddef>
#include <cstdint>

#include "app/codepage.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/draw/chxfer.h"
#include "chart/draw/chxferrec.h"
#include "chart/model/chart.h"
#include "win/windows.h"

namespace {

struct Space {
  ChartContext* context = nullptr;
  COLORREF palette[290] = {};
  Space() {
    if (!MMIsInitialised()) MMInit("/tmp");
    XlateInit();
    App().resources = LoadLibrary("TAVRES.DLL");
    for (int i = 0; i < 290; ++i) palette[i] = RGB(i * 7, i * 13, i * 29);
    MMHeapHandle heap = MMHeapCreate("Charts", 8192, 4096, 0);
    context = ChCreateContext(nullptr, heap, nullptr, palette, "", 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Space space;
  if (size > 65535) return 0;

  // The older records: the stream as one record 24, then a text record.
  ChartXfer* x = nullptr;
  ChXferState* state = nullptr;
  uint16_t count = 0;
  if (ChXferBegin(data, static_cast<uint16_t>(size), &count, &x, &state) == 0) {
    ChXferReadData(CH_XFER_REC_CHUNK, data, static_cast<uint16_t>(size), x);
    const size_t tail = size < 300 ? size : 300;
    ChXferReadData(CH_XFER_REC_TEXT, data + size - tail, static_cast<uint16_t>(tail), x);
    ChartRecord* chart = ChXferEnd(space.context, x, state);
    ChDestroyChart(chart);
  }

  // A chart file's stream over the defaults, into a chart, and written again.
  ChartXfer* y = ChXferAlloc();
  if (y == nullptr) return 0;
  ChXferDefaults(y);
  ChXferSource source = ChXferSource::FromMemory(data, size);
  ChXferParseStream(y, &source);
  ChartRecord* chart = ChCreateFromTemplate(space.context, nullptr);
  if (chart) {
    ChXferToChart(chart, y);
    ChartXfer* z = ChXferAlloc();
    if (z) {
      ChXferFromChart(chart, z);
      ChXferChunkList chunks;
      ChXferWriteStream(&chunks, z);
      ChXferFree(z);
    }
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
  }
  {
    ChXferChunkList chunks;
    if (ChXferWriteStream(&chunks, y) == 0) {
      ChartXfer* again = ChXferAlloc();
      for (ChXferChunk* c = chunks.first; again && c; c = c->next) {
        ChXferSource s = ChXferSource::FromMemory(c->data, c->size);
        if (ChXferParseStream(again, &s) != 0) __builtin_trap();  // its own output always reads
      }
      ChXferFree(again);
    }
  }
  ChXferFree(y);
  return 0;
}
