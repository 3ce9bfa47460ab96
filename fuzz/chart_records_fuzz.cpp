// Reads any bytes as a run of chart records ({u16 type, u16 length, data}, types
// 501-503) into a chart context, as a presentation file's reader hands them over,
// and frees what a read made.
#include <cstddef>
#include <cstdint>

#include "app/mm.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/model/chnative.h"
#include "files/ospio.h"
#include "win/windows.h"

namespace {

struct Space {
  ChartContext* context = nullptr;
  Space() {
    if (!MMIsInitialised()) MMInit("/tmp");
    App().resources = LoadLibrary("TAVRES.DLL");
    MMHeapHandle heap = MMHeapCreate("Charts", 8192, 4096, 0);
    context = ChCreateContext(nullptr, heap, nullptr, nullptr, "", 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Space space;
  ChNativeRead read{};
  size_t at = 0;
  while (at + 4 <= size) {
    const uint16_t type = OspGet16(data + at);
    uint16_t length = OspGet16(data + at + 2);
    at += 4;
    if (length > size - at) length = static_cast<uint16_t>(size - at);
    const uint8_t* record = data + at;
    at += length;
    if (type == CH_REC_HEADER) {
      if (read.chart) ChReadEnd503(&read, 1);
      ChReadHeader501(space.context, &read, length, record);
    } else if (type == CH_REC_SET) {
      ChReadRecord502(&read, length, record);
    } else if (type == CH_REC_END) {
      if (ChReadEnd503(&read, 0) == 0 && read.chart) ChDestroyChart(read.chart);
      read = ChNativeRead{};
    }
  }
  if (read.chart) ChReadEnd503(&read, 1);
  return 0;
}
