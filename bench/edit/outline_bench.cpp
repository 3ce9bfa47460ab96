// The outliner on a presentation of 200 pages, each a title and two body
// paragraphs: writing the whole outline back to the pages, and laying the outline
// out again after one typed character. The baseline, measured in the same run,
// composes the same outline text once in a fresh block of the same story.
#include <benchmark/benchmark.h>

#include <string>

#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/otl.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// The outliner of a live presentation is the test bed: three idle steps in main create the
// presentation, open its outliner, and then load the outline and run the benchmarks. The load
// turns plain text into the outliner's block, writes it to the pages, builds the block's text
// again and keeps a copy in g_tagged. The compose baseline makes its blocks from that copy, while
// the other two work on the outliner's own block and page entries. They therefore depend on g_otl
// and on the load having finished.
constexpr int kPages = 200;

PresInst* g_pres = nullptr;
OtlView* g_otl = nullptr;
std::string g_tagged;

// Leading tabs set the level: none for the title, one for the first point, two for the detail.
// Three lines a page make 600 paragraphs.
std::string Outline() {
  std::string plain;
  for (int i = 0; i < kPages; ++i) {
    plain += "Page title number " + std::to_string(i) + "\r\n";
    plain += "\tFirst point of the page, long enough to wrap on a narrow outline window " + std::to_string(i) + "\r\n";
    plain += "\t\tA detail below it\r\n";
  }
  return plain;
}

std::string Tagged(TeBlock* b) {
  std::string s(TeBlockTextSize(b), '\0');
  if (!s.empty()) TeBlockGetText(b, s.data());
  return s;
}

void BM_ComposeOutlineOnce(benchmark::State& state) {
  for (auto _ : state) {
    TeBlock* b = TeBlockCreate(g_otl->story, g_tagged.data(), static_cast<uint32_t>(g_tagged.size()), 0);
    // The block gets the outliner's own width, so its lines wrap under the same limit as in the
    // real outline.
    TeBlockSetWidth(b, static_cast<uint16_t>(g_otl->formatWidth));
    TeRect r{};
    // Asking for the bounds inside the timed part also charges any layout that was put off until
    // its result is needed.
    TeBlockGetBounds(b, &r);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    TeBlockDestroy(b);
    state.ResumeTiming();
  }
}

void BM_RelayoutAfterOneCharacter(benchmark::State& state) {
  TeBlock* b = g_otl->block;
  // The caret in the middle of the outline.
  TeBlockSelectUnit(b, 5, 1, 1);
  // The count is 3 * 200 / 2 = 300 steps, half of the 600 paragraphs that Outline writes.
  for (int i = 0; i < 3 * kPages / 2; ++i) TeBlockSelectUnit(b, 5, 4, 1);
  TeBlockAdjustSelection(b, 0);
  for (auto _ : state) {
    TeBlockTypeChar(b, 'x');
    TeRect r{};
    TeBlockGetBounds(b, &r);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    // The typed character is taken out again with the timer stopped, so the outline does not grow
    // with the iterations. Reading the bounds here keeps layout caused by the deletion out of the
    // next timed pass.
    TeBlockDeleteUnit(b, 0, 0);
    TeBlockGetBounds(b, &r);
    state.ResumeTiming();
  }
}

void BM_WriteBack200Pages(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    OtlBuildText(g_otl);
    // Every entry and the view itself are marked as changed after the text is built, so that each
    // iteration asks for all the pages to be written and not just those edited since the last one.
    for (OtlPageEntry& e : g_otl->pages) e.changed = 1;
    g_otl->changed = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(OtlUpdatePages(g_pres));
  }
  // The count is read from the presentation and not from kPages, so the output shows how many
  // pages really exist.
  state.counters["pages"] = GPageListCount(g_pres->pages);
}

BENCHMARK(BM_ComposeOutlineOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutAfterOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBack200Pages)->Unit(benchmark::kMillisecond);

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
                               if (g_pres) SendMessage(g_pres->hwndPres, WM_COMMAND, PRES_ID_OUTLINER_BUTTON, 0);
                             },
                             [] {
                               g_otl = g_pres ? static_cast<OtlView*>(g_pres->outliner) : nullptr;
                               if (g_otl == nullptr || g_otl->block == nullptr) return;
                               const std::string plain = Outline();
                               int converted = 0;
                               OtlPlainToOutline(&converted, plain.data(), plain.size(), g_otl->block, nullptr);
                               // The flag is set by hand before the update, because the text came
                               // in through the converter and not through typing.
                               g_otl->changed = 1;
                               OtlUpdatePages(g_pres);  // the 200 pages exist from here on
                               OtlBuildText(g_otl);
                               g_tagged = Tagged(g_otl->block);
                               benchmark::RunSpecifiedBenchmarks();
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  // g_otl is still null when the presentation or its outliner did not open, and the run then ends
  // with code 1.
  return g_otl ? rc : 1;
}
