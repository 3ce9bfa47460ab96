// The chart benchmarks' set-up: a headless view with a real font context and a chart
// context, made once for every benchmark of a program.
#pragma once

#include "app/mm.h"
#include "app/tavapp.h"
#include "chart/model/chart.h"
#include "graphics/gfxstart.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "text/fm.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace chart_bench {

inline LRESULT ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Every message gets default handling, so the window paints nothing of its own; the benchmarks
  // call the chart and view functions directly.
  return DefWindowProc(hwnd, message, wParam, lParam);
}
inline OogsLong Owner(const OogsClientFrame*, uint16_t, OogsLong, OogsLong, OogsLong) { return 0; }

// Holds plain pointers with no destructor, so copying it is cheap and nothing is freed when the
// program ends.
struct Env {
  ChartContext* context;
  OogsContext* ctx;
  OogsView* view;
};

// The headless view, fonts and chart context, made once for every benchmark.
inline Env& Environment() {
  // The lambda runs on the first call only, so later benchmarks reuse the same objects and any
  // state left in them.
  static Env env = [] {
  plat::test::StartHeadless(800, 600);
  GfxStartup();
  MMInit("/tmp");
  App().resources = LoadLibrary("TAVRES.DLL");
  // This one heap is handed to the drawing, text, view, font and chart set-up below, so it must
  // outlive them all.
  MMHeapHandle heap = MMHeapCreate("Bench", 8000, 4096, 0);
  WNDCLASS wc{};
  wc.lpfnWndProc = ViewProc;
  wc.lpszClassName = "ChartBenchView";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("ChartBenchView", "view", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HDC dc = GetDC(hwnd);
  SysSetWindowMapping(hwnd, dc);
  static const COLORREF palette[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  PBCContext* pbc = PBCCreate(heap, dc, palette, 2);
  TeDeviceParams dev{heap, hwnd, nullptr, pbc, DT_RASDISPLAY};
  TeEngine* engine = TeEngineCreate(&dev, nullptr);
  OogsViewParams p{};
  p.pbc = pbc;
  p.textEngine = engine;
  p.tempHeap = heap;
  p.viewHeap = heap;
  p.callback = Owner;
  p.hDC = dc;
  p.faceName = "Helv";
  OogsView* view = OogsCreateView(0, &p);
  OogsContext* ctx = OogsCreateContext(view, heap);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  FMInit(0, heap, screen);
  HDC reference = CreateCompatibleDC(screen);
  MarkerPort* markers = MarkerPortCreate(heap, dc, pbc);
  // Static, so the address passed to FMCreateContext stays valid after the lambda returns.
  static constexpr XfMapping kIdentity{0, 0, 1, 1, 0, 0, 1, 1};
  FMContext* fonts = FMCreateContext(0, pbc, markers, heap, reference, &kIdentity);
  ChartContext* context = ChCreateContext(fonts, heap, pbc, nullptr, "", 0);
  // RECT order is left, top, right, bottom: with y growing upward the frame is 8000 wide and 6000
  // - 0 = 6000 high.
  RECT nominal{0, 6000, 8000, 0};
  ChContextSetNominalFrame(context, &nominal);
  return Env{context, ctx, view};
  }();
  return env;
}

}  // namespace chart_bench
