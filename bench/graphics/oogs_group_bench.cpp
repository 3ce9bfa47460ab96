// A group of 1,000 curves of 50 Bézier sections each, painted into a 1024 x 768
// memory DC through the object engine (the group clips, tests each member's box and
// flattens every curve). The baseline in the same run draws the same outlines, already
// flattened, with one Polyline call per curve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "app/mm.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/path.h"
#include "graphics/pbc.h"
#include "text/te.h"
#include "win/windows.h"

namespace {

constexpr int kW = 1024, kH = 768, kCurves = 1000, kSections = 50;

struct Bench {
  HDC dc = 0;
  HBITMAP bm = 0;
  HGDIOBJ old = 0;
  MMHeapHandle heap = nullptr;
  PBCContext* pbc = nullptr;
  TeEngine* engine = nullptr;
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;
  OogsObject* group = nullptr;
  std::vector<std::vector<POINT>> flat;

  Bench() {
    MMInit("/tmp");
    heap = MMHeapCreate("Tav OOGS", 32768, 16384, 0);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, kW, kH);
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, kW, kH);
    SetViewportExt(dc, kW, -kH);
    SetViewportOrg(dc, 0, kH);
    const COLORREF pal[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 40, 40), RGB(40, 70, 200)};
    pbc = PBCCreate(heap, dc, pal, 4);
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
    group = GroupCreate(ctx);
    std::mt19937 rng(21);
    auto coord = [&](int limit) { return int16_t(rng() % limit); };
    for (int i = 0; i < kCurves; ++i) {
      const POINT start{coord(kW), coord(kH)};
      OogsObject* c = PolyCreate(ctx, POLY_KIND_LINE, &start, 0, nullptr, nullptr, nullptr);
      POINT last = start;
      for (int s = 0; s < kSections; ++s) {
        POINT seg[3];
        for (POINT& q : seg) q = POINT{int16_t(last.x + int(rng() % 61) - 30), int16_t(last.y + int(rng() % 61) - 30)};
        PolyAddSection(c, POLY_KIND_CURVE, 1, seg);
        last = seg[2];
      }
      GroupAddChild(group, c);
      uint16_t n = 0;
      OogsGetPoints(c, PP_OUTLINECOUNT, &n);
      std::vector<POINT> pts(n + 8);
      pts.resize(static_cast<size_t>(OogsGetPoints(c, PP_OUTLINE, pts.data())));
      flat.push_back(std::move(pts));
    }
    const RECT clip{0, kH, kW, 0};
    GroupSetClip(group, &clip);
  }
  ~Bench() {
    OogsDestroyContext(ctx);
    TeEngineDestroy(engine);
    PBCDestroy(pbc);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    MMHeapKill(heap);
    MMTerminate();
  }
};

Bench& B() {
  static Bench b;
  return b;
}

void BM_PaintGroupOfCurves(benchmark::State& state) {
  Bench& b = B();
  double baseline = 0;
  int rounds = 0;
  for (auto _ : state) {
    OogsPaintObject(b.ctx, b.group);
    state.PauseTiming();
    const auto t = std::chrono::steady_clock::now();
    PBCSetPen(b.pbc, PBC_PEN_SOLID, 1, 0);
    for (const std::vector<POINT>& pts : b.flat) Polyline(b.dc, pts.data(), static_cast<int>(pts.size()));
    baseline += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["curves/s"] = benchmark::Counter(kCurves, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["polyline_ms"] = baseline * 1000 / rounds;
}
BENCHMARK(BM_PaintGroupOfCurves)->Unit(benchmark::kMillisecond);

}  // namespace
