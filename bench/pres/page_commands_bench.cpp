// Adding 1,000 pages from one layout (Page New with that layout, undo recorded)
// and removing them again, page by page, through the command executor. The
// layout holds 30 drawing objects, three text blocks and one graphic block.
// The baseline, measured in the same run, copies the layout's objects onto a
// page and takes them off again 1,000 times: what a page would cost if it
// carried its own copy of the layout. Both report microseconds per page
// ("us_per_page").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagecmd.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Both benchmarks divide by this count, so their us_per_page figures compare directly: a run of 5
// ms over 1,000 pages counts as 5 microseconds.
constexpr int kPages = 1000;

PresInst* g_pres = nullptr;
GPage* g_master = nullptr;

// Coordinates have y growing upwards, so a box's top is larger than its bottom. The rectangles
// step 300 right and 100 down: the last, i = 29, spans 8900 to 9100 across and 4100 down to 3600.
void MakeLayout(GPage* m) {
  RectStyle s;
  OogsDefaultStyle(g_pres->view, &s);
  for (int i = 0; i < 30; ++i) {
    const RECT box{static_cast<int16_t>(200 + i * 300), static_cast<int16_t>(7000 - i * 100),
                   static_cast<int16_t>(400 + i * 300), static_cast<int16_t>(6500 - i * 100)};
    RectCreate(m->context, &box, &s);
  }
  const RECT blocks[] = {{500, 7200, 9500, 6200}, {500, 6000, 9500, 3000}, {500, 2800, 4500, 500}};
  for (const RECT& b : blocks) {
    OogsObject* t = TextObjCreateStyled(m->context, &b, &s);
    TextObjAppendLevelText(t, "Type text here", 14, 1);
    ObjPropSet(m, t, PROP_MASTER_TEXT, 0);
  }
  const RECT place{5000, 2800, 9500, 500};
  OogsObject* p = TextObjCreateStyled(m->context, &place, &s);
  TextObjAppendLevelText(p, "Place graphic here", 18, 1);
  ObjPropSet(m, p, PROP_GRAPHIC_PLACE, 0);
}

// The neighbour is fetched before the removal, because o can't be used to step on once it is gone.
// The background stays, so the page is ready for the next copy.
void ClearPage(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    OogsObject* front = OogsStepObject(o, 1);
    if (o != page->background) GPageRemoveObject(page, o);
    o = front;
  }
}

void BM_CopyLayoutObjects(benchmark::State& state) {
  GPage* scratch = GPageCreate(g_pres, "Scratch");
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) {
      // Clearing after each copy keeps the scratch page from growing, so pass 1,000 does the same
      // work as pass 1.
      GPageCopyAllObjects(g_master, scratch, 0, 0, 0, 0);
      ClearPage(scratch);
    }
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.counters["us_per_page"] = total / (static_cast<double>(runs) * kPages);
  GPageDelete(scratch);
}

void BM_AddAndRemovePagesFromALayout(benchmark::State& state) {
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) {
      char name[GPAGE_NAME_SIZE];
      PageMakeName(g_pres, g_pres->shownList, name);
      CmdArgs args;
      // The same number that main passes to GPageListNth to find the layout it fills, so the two
      // must change together.
      args.w4 = 1;  // the layout
      args.object = name;
      CmdExecuteWith(g_pres, CMD_PAGE_NEW, args);
    }
    // The index is looked up again on each pass, as the list and the current page change with
    // every removal. One page stays, and the next iteration starts from there.
    while (GPageListCount(g_pres->pages) > 1) {
      const int n = GPageListIndexOf(g_pres->pages, g_pres->currentPage);
      CmdExecute(g_pres, CMD_PAGE_REMOVE, 0, static_cast<uint16_t>(n), 0, 0);
    }
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.counters["us_per_page"] = total / (static_cast<double>(runs) * kPages);
}

BENCHMARK(BM_CopyLayoutObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAndRemovePagesFromALayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  // The benchmarks need a running application with an open presentation, so they run from the idle
  // script inside WinMain's message loop. The first step asks for a presentation if none is
  // active; the second picks it up, fills the layout and runs the benchmarks.
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr) return;
                               g_master = GPageListNth(g_pres->masters, 1);
                               MakeLayout(g_master);
                               benchmark::RunSpecifiedBenchmarks();
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  // g_pres is still null when no presentation could be opened; the exit code is then 1, so a run
  // without measurements does not pass as a success.
  return g_pres ? rc : 1;
}
