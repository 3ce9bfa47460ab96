// What the object engine benchmarks draw into: a memory DC of the screen with y up and
// one logical unit a pixel, a drawing context with the given palette, a text engine,
// and one view with its context on a single heap. Asking to abort is turned off.
#pragma once

#include <cstdint>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "text/te.h"
#include "win/windows.h"

struct OogsCanvas {
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  MMHeapHandle heap = nullptr;
  PBCContext* pbc = nullptr;
  TeEngine* engine = nullptr;
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;

  OogsCanvas(int w, int h, const COLORREF* palette, uint16_t colours) {
    MMInit("/tmp");
    GfxStartup();
    heap = MMHeapCreate("Tav OOGS", 32768, 16384, 0);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, w, h);
    SetViewportExt(dc, w, -h);
    SetViewportOrg(dc, 0, h);
    pbc = PBCCreate(heap, dc, palette, colours);
    TeDeviceParams dev{heap, 0, nullptr, pbc, DT_RASDISPLAY};
    engine = TeEngineCreate(&dev, nullptr);
    OogsViewParams p{};
    p.pbc = pbc;
    p.textEngine = engine;
    p.tempHeap = heap;
    p.viewHeap = heap;
    p.hDC = dc;
    view = OogsCreateView(0, &p);
    ctx = OogsCreateContext(view, heap);
    OogsSetViewAttr(view, VA_PF_ASKABORT, 0);
  }
  ~OogsCanvas() {
    OogsDestroyContext(ctx);
    TeEngineDestroy(engine);
    PBCDestroy(pbc);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    MMHeapKill(heap);
    MMTerminate();
  }
  OogsCanvas(const OogsCanvas&) = delete;
  OogsCanvas& operator=(const OogsCanvas&) = delete;
};
