// Group, rotate and ungroup 1,000 objects through the command table (with undo
// recorded, as the menus run them), and Select Like over 10,000 objects. Each
// function times, in the same iterations, a plain walk over the same objects
// that reads each one's box: the "walk_us" counter, and "ratio" the command's
// time over the walk's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "app/cmd.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/sellike.h"
#include "graphics/oogs.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Everything runs inside the program's own message loop: the idle steps in main open a
// presentation, store it in g_pres and start the benchmarks, so no function here may run before
// that. Each benchmark empties the current page, fills it with repeatable random shapes and then
// takes three clock readings per iteration, with the walk between the first two and the command
// between the last two. Only the command's time is handed to the library as the iteration's time.
// The walk's total reaches the output through Report.
PresInst* g_pres = nullptr;

// The neighbour is fetched before the removal, so the walk never steps from an object that has
// left the page. The background stays.
void Clear(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o;) {
    OogsObject* front = OogsStepObject(o, 1);
    if (o != page->background) GPageRemoveObject(page, o);
    o = front;
  }
  UndoDiscardAll(g_pres);
}

void Fill(GPage* page, int n) {
  // The fixed seed gives the same objects on each run, which keeps the times of two runs
  // comparable.
  std::mt19937 rng(1000);
  for (int i = 0; i < n; ++i) {
    const int x = static_cast<int>(rng() % 9000), y = 1000 + static_cast<int>(rng() % 6000);
    // The top is the larger y: x = 100 and y = 1000 give left 100, top 1300, right 500, bottom
    // 1000.
    const RECT box{x, y + 300, x + 400, y};
    RectStyle s;
    OogsDefaultStyle(g_pres->view, &s);
    // Four line colours, four fill colours and two shapes make 32 combinations, so among 10,000
    // objects about 312 share each one.
    s.line.color = static_cast<uint16_t>(rng() % 4);
    s.fill.foreground = static_cast<uint16_t>(rng() % 4);
    if (rng() % 2)
      RectCreate(page->context, &box, &s);
    else
      EllipseCreate(page->context, &box, &s);
  }
}

// The plain walk: every object of the page and its box.
int64_t Walk(GPage* page) {
  // The sum has no meaning of its own. It gives the caller a value to keep, so that the walk
  // cannot be optimised away.
  int64_t sum = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    RECT r;
    OogsGetBox(o, &r);
    sum += r.left;
  }
  return sum;
}

void SelectAll(GPage* page) {
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) OogsSelect(o);
}

void Report(benchmark::State& state, double walk, double op) {
  const double n = static_cast<double>(state.iterations());
  // Both arguments are totals in seconds: a walk total of 0.02 over 100 iterations is 200
  // microseconds each. The ratio needs no division by n, since both totals cover the same
  // iterations.
  state.counters["walk_us"] = walk / n * 1e6;
  state.counters["ratio"] = walk > 0 ? op / walk : 0;
}

void BM_GroupRotateUngroup1000(benchmark::State& state) {
  GPage* page = g_pres->currentPage;
  Clear(page);
  Fill(page, 1000);
  double walk = 0, op = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(Walk(page));
    auto t1 = Clock::now();
    SelectAll(page);
    CmdExecute(g_pres, 501, 0, 501, 0, 0);
    CmdExecute(g_pres, 504, 0, 504, 0, 0);
    // The group is found through the selection, so this relies on the commands above leaving it as
    // the first selected object.
    OogsObject* group = OogsFirstSelected(page->context);
    RECT b{};
    OogsGetBox(group, &b);
    OogsRotateByAngle(group, POINT{static_cast<int16_t>((b.left + b.right) / 2),
                                   static_cast<int16_t>((b.top + b.bottom) / 2)}, 0.25);
    CmdExecute(g_pres, 502, 0, 502, 0, 0);
    auto t2 = Clock::now();
    // This comes after the last clock reading, so clearing the selection for the next iteration is
    // not charged to the commands.
    OogsDeselectAll(page->context);
    OogsHideAllMarks(page->context);
    const double w = std::chrono::duration<double>(t1 - t0).count();
    const double o = std::chrono::duration<double>(t2 - t1).count();
    walk += w;
    op += o;
    state.SetIterationTime(o);
  }
  Report(state, walk, op);
}

void BM_SelectLike10000(benchmark::State& state) {
  GPage* page = g_pres->currentPage;
  Clear(page);
  Fill(page, 10000);
  SelLikeCriteria* criteria = SelLikeOf(g_pres);
  OogsObject* source = OogsFirstObject(page->context);
  double walk = 0, op = 0;
  int64_t taken = 0;
  for (auto _ : state) {
    // The selection is cut back to the source alone before the clock starts, so each iteration
    // begins from the same state and not from the last one's matches.
    OogsDeselectAll(page->context);
    OogsHideAllMarks(page->context);
    OogsSelect(source);
    OogsShowMarks(source, 1);
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(Walk(page));
    auto t1 = Clock::now();
    SelLikeApply(g_pres, criteria);
    auto t2 = Clock::now();
    taken = OogsCountSelected(page->context);
    const double w = std::chrono::duration<double>(t1 - t0).count();
    const double o = std::chrono::duration<double>(t2 - t1).count();
    walk += w;
    op += o;
    state.SetIterationTime(o);
  }
  Report(state, walk, op);
  state.counters["selected"] = static_cast<double>(taken);
}

// UseManualTime is what makes the library take the value given to SetIterationTime instead of its
// own clock.
BENCHMARK(BM_GroupRotateUngroup1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectLike10000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
                               benchmark::RunSpecifiedBenchmarks();
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  // Without a presentation no benchmark ran, so the exit code reports failure whatever WinMain
  // returned.
  return g_pres ? rc : 1;
}
