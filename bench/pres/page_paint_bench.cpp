// Repainting the page view of a page with 2,000 mixed rectangles, rounded
// rectangles and ellipses, fitted to the window and at 400 % zoom. The baseline,
// measured in the same run, repaints the same page view with the page's
// background alone. A page whose master holds those objects is repainted with
// "Cached Masters" on; the same function first times it with the master drawn
// directly ("direct_ms").
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

constexpr int kObjects = 2000;

PresInst* g_pres = nullptr;
GPage* g_master = nullptr;

void Repaint() {
  InvalidateRect(g_pres->hwndDraw, nullptr, TRUE);
  UpdateWindow(g_pres->hwndDraw);
}

void Fit() { DrawWndZoom(g_pres, CMD_ZOOM_FULL); }

void Zoom400() {
  Fit();
  ViewState next = g_pres->viewState;
  next.fit = 0;
  const RECT& f = g_pres->pageFrame;
  const POINT centre{static_cast<int16_t>((f.left + f.right) / 2), static_cast<int16_t>((f.top + f.bottom) / 2)};
  XfZoomAbout(g_pres->xfDraw, 4.0 / g_pres->viewState.scale, centre, &next.mapping);
  DrawWndApplyView(g_pres, &next);
}

// Shows or hides every object but the background.
void ShowObjects(bool on) {
  GPage* page = g_pres->currentPage;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background)
      OogsSetAttrByte(o, static_cast<uint8_t>(on ? (OogsGetAttrByte(o) | OA_SHOWN) : (OogsGetAttrByte(o) & ~OA_SHOWN)));
}

void Fill(GPage* page) {
  const RECT f = g_pres->pageFrame;
  std::mt19937 rng(2000);
  for (int i = 0; i < kObjects; ++i) {
    const int w = 100 + static_cast<int>(rng() % 900), h = 100 + static_cast<int>(rng() % 700);
    const int x = f.left + static_cast<int>(rng() % static_cast<unsigned>(f.right - f.left - w));
    const int y = f.bottom + static_cast<int>(rng() % static_cast<unsigned>(f.top - f.bottom - h));
    const RECT box{static_cast<int16_t>(x), static_cast<int16_t>(y + h), static_cast<int16_t>(x + w),
                   static_cast<int16_t>(y)};
    RectStyle s;
    OogsDefaultStyle(g_pres->view, &s);
    const uint8_t widths[] = {LINE_WIDTH_THIN, 1, 2, 4};
    const uint8_t fills[] = {16, 16, 15, 3, 10, 12};
    s.line = LineAttr{static_cast<uint16_t>(rng() % 16), widths[rng() % 4], static_cast<uint8_t>(1 + rng() % 7), 0};
    s.fill = FillAttr{static_cast<uint16_t>(rng() % 16), static_cast<uint16_t>(rng() % 16), fills[rng() % 6]};
    switch (rng() % 3) {
      case 0: EllipseCreate(page->context, &box, &s); break;
      case 1:
        s.rounded = 1;
        s.corner = 1;
        [[fallthrough]];
      default: RectCreate(page->context, &box, &s); break;
    }
  }
}

void BM_BackgroundOnlyFit(benchmark::State& state) {
  Fit();
  ShowObjects(false);
  for (auto _ : state) Repaint();
  ShowObjects(true);
}
void BM_PageFit(benchmark::State& state) {
  Fit();
  for (auto _ : state) Repaint();
}
void BM_BackgroundOnlyZoom400(benchmark::State& state) {
  Zoom400();
  ShowObjects(false);
  for (auto _ : state) Repaint();
  ShowObjects(true);
}
void BM_PageZoom400(benchmark::State& state) {
  Zoom400();
  for (auto _ : state) Repaint();
}
void BM_MasterCachedFit(benchmark::State& state) {
  Fit();
  GPageSetMaster(g_pres->currentPage, g_master);
  ShowObjects(false);
  const int before = PrefGetInt(PREF_CACHED_MASTERS);
  PrefSetInt(PREF_CACHED_MASTERS, 0);
  constexpr int kDirect = 5;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDirect; ++i) Repaint();
  const std::chrono::duration<double, std::milli> direct = std::chrono::steady_clock::now() - start;
  state.counters["direct_ms"] = direct.count() / kDirect;
  PrefSetInt(PREF_CACHED_MASTERS, 2);
  for (auto _ : state) Repaint();
  PrefSetInt(PREF_CACHED_MASTERS, before);
  ShowObjects(true);
  GPageSetMaster(g_pres->currentPage, nullptr);
}
BENCHMARK(BM_BackgroundOnlyFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterCachedFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundOnlyZoom400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageZoom400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr) return;
                               Fill(g_pres->currentPage);
                               g_master = GPageCreate(g_pres, "Master");
                               if (g_master == nullptr ||
                                   !GPageListInsert(g_pres->masters, GPageListCount(g_pres->masters) + 1, g_master))
                                 return;
                               Fill(g_master);
                               benchmark::RunSpecifiedBenchmarks();
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  return g_pres ? rc : 1;
}
