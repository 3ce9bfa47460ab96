// Loads any bytes as a saved object record into an object context, and saves what
// loads back into a record of its own size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "text/te.h"
#include "win/windows.h"

namespace {

struct Space {
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;
  Space() {
    if (!MMIsInitialised()) MMInit("/tmp");
    GfxStartup();  // every class, pictures among them, as the program has them
    MMHeapHandle heap = MMHeapCreate("Tav OOGS", 8192, 4096, 0);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    DeleteDC(screen);
    PBCContext* pbc = PBCCreate(heap, dc, nullptr, 0);
    TeDeviceParams dev{heap, 0, nullptr, pbc, DT_RASDISPLAY};
    OogsViewParams p{};
    p.pbc = pbc;
    p.textEngine = TeEngineCreate(&dev, nullptr);
    p.tempHeap = heap;
    p.viewHeap = heap;
    p.hDC = dc;
    view = OogsCreateView(0, &p);
    ctx = OogsCreateContext(view, heap);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Space space;
  if (!space.ctx || size > 0xFFFF) return 0;
  static const uint16_t map[] = {3, 9, 8, 7, 6};
  // The first byte chooses the short forms of a colour index map.
  const bool mapped = size > 0 && (data[0] & 0x80);
  OogsSetViewAttr(space.view, VA_COLORMAP, mapped ? reinterpret_cast<OogsLong>(map) : 0);
  std::vector<uint8_t> record(data, data + size);  // exactly the bytes, so reads past them are caught
  if (!record.empty()) record[0] &= 0x7F;
  OogsObject* o = OogsLoadObject(space.ctx, record.data(), static_cast<uint16_t>(record.size()), 0);
  if (o) {
    std::vector<uint8_t> out(OogsSavedSize(o));
    if (!out.empty()) OogsSaveObject(o, out.data());
    OogsDeleteObject(o);
  }
  return 0;
}
