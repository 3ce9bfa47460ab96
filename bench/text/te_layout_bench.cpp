// Composing a 50-page story of 100 KB into lines, then recomposing after one typed
// character in its middle. Both are timed in the same run; the ratio shows that the
// recomposition touches only the lines under the edit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"
#include "text/te_compose.h"

namespace {

// Every iteration builds a fresh memory manager, font context and text engine, fills one block and
// takes all of it down again, with the benchmark timer paused around that work. Inside TeFrame,
// ComposeAll runs twice on the same text, once before and once after the edit. Clock readings
// around the two passes are summed over the iterations and become the counters.
struct Client {
  MMHeapHandle heap;
};

constexpr XfMapping kIdentity{0, 0, 1, 1, 0, 0, 1, 1};

void BuildText(TeText* t) {
  static const char para[] =
      "Presentations are built from pages, and pages from objects: text blocks with their runs of styled "
      "characters, tab stops\tand justified lines that squeeze or stretch their word gaps to fill the "
      "measure exactly, paragraph after paragraph, page after page, until the story is long enough.";
  // 100 KB in 350 paragraphs; about seven paragraphs a page.
  for (int i = 0; i < 350; ++i) {
    // The final position is asked for again after each insertion, since the text just added has
    // moved the end.
    TePosition end = TeTextFinalPosition(t);
    TeTextInsert(end.offset, para, sizeof para - 1, 0, end.piece);
    end = TeTextFinalPosition(t);
    TeTextInsertParaEnd(end.offset, TE_PARA_END, 0, end.piece);
  }
}

// Composes and places every line; returns how many were composed anew.
int ComposeAll(TeText* t) {
  int composed = 0;
  int16_t y = 0;
  for (TeLine* l = TeTextFirstLine(t); l != nullptr; l = TeLineNext(&l->segment.element)) {
    // The next line is read only after this one is composed, so lines that composing adds behind
    // it are visited too.
    composed += TeLineCompose(l);
    // Placing is done for every line, recomposed or not, because y carries the running position
    // from one line to the next.
    TeLinePlace(&y, l);
  }
  return composed;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ComposeThenRecomposeAfterOneEdit(benchmark::State& state) {
  // The last argument 0 keeps a value that the environment already has.
  setenv("TAV_DISPLAY", "headless", 0);
  double fullMs = 0, editMs = 0;
  int lines = 0, recomposed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MMInit("/tmp");
    GfxStartup();
    Client client{MMHeapCreate("Tav Main Text", 65000, 65000, 0)};
    MMHeapHandle fmHeap = MMHeapCreate("Tav FMGR", 65000, 65000, 0);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    FMInit(0, fmHeap, screen);
    HDC reference = CreateCompatibleDC(screen);
    PBCContext* pbc = PBCCreate(fmHeap, reference, nullptr, 0);
    FMContext* fonts = FMCreateContext(0, pbc, nullptr, fmHeap, reference, &kIdentity);
    TeDeviceParams dev{client.heap, 0, fonts, pbc, DT_RASDISPLAY};
    TeEngine* engine = TeEngineCreate(&dev, nullptr);
    uint16_t size = 20;  // pixels, about 15 points on the display
    TeAttrSet set{};
    // The entry holds the address of size, so size must outlive the call below.
    set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
    TeEngineSetDefaultAttributes(engine, &set);
    TeStory* story = TeStoryCreate(engine, &client);
    TeBlock* block = TeBlockCreate(story, nullptr, 0, 0);
    block->formatWidth = 600;
    uint16_t code = TeFrame(TeBindKind::Block, block, [&] {
      TeText* t = block->text;
      BuildText(t);
      // ComposeAll starts from the first line and would do nothing in a text without one.
      if (TeTextFirstLine(t) == nullptr) TeLineCreate(block, nullptr);
      state.ResumeTiming();
      auto t0 = std::chrono::steady_clock::now();
      lines = ComposeAll(t);
      auto t1 = std::chrono::steady_clock::now();
      TePosition middle{&t->first, 0};
      // 350 paragraphs of 284 characters make 99,400, so 50,000 falls about halfway.
      TePositionAdd(&middle, 50000);
      TeTextInsert(middle.offset, "x", 1, 0, middle.piece);
      recomposed = ComposeAll(t);
      auto t2 = std::chrono::steady_clock::now();
      state.PauseTiming();
      fullMs += Ms(t1 - t0);
      editMs += Ms(t2 - t1);
    });
    if (code != 0) {
      state.SkipWithError("the heap ran out");
      break;
    }
    // Teardown runs in reverse order of creation: the engine goes before the fonts and contexts it
    // was given, the memory manager last.
    TeStoryDestroy(story, 1);
    TeEngineDestroy(engine);
    FMDestroyContext(fonts);
    PBCDestroy(pbc);
    DeleteDC(reference);
    DeleteDC(screen);
    FMTerminate();
    MMTerminate();
    state.ResumeTiming();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["compose_ms"] = fullMs / n;
  state.counters["recompose_ms"] = editMs / n;
  // Sums of 60 ms and 1.5 ms give 40; an edit time of zero reports 0 instead of dividing.
  state.counters["ratio"] = editMs > 0 ? fullMs / editMs : 0;
  state.counters["lines"] = lines;
  state.counters["recomposed"] = recomposed;
}
BENCHMARK(BM_ComposeThenRecomposeAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
