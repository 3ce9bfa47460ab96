// Plays any bytes as a metafile onto a small colour memory DC: the player checks every
// record against its size and must neither crash nor take long on what it reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "win/gdi.h"
#include "win/memory.h"

namespace {

struct Target {
  HDC dc = 0;
  Target() {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    SelectObject(dc, CreateCompatibleBitmap(screen, 64, 48));
    DeleteDC(screen);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target t;
  if (size == 0 || size > 1024 * 1024)
    return 0;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
  if (!g)
    return 0;
  std::memcpy(GlobalLock(g), data, size);
  GlobalUnlock(g);
  HMETAFILE mf = SetMetaFileBits(g);
  if (!mf) {
    GlobalFree(g);
    return 0;
  }
  int saved = SaveDC(t.dc);
  PlayMetaFile(t.dc, mf);
  RestoreDC(t.dc, saved);
  DeleteMetaFile(mf);
  return 0;
}
