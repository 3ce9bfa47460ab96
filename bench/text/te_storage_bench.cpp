// 100,000 single-character inserts and deletes in a 100 KB text, as editing makes
// them: the caret is a marker; each operation types a character at it or deletes
// the one before it; one operation in 32 first moves the caret a few places and one
// in 64 jumps to a random place in the text. (Every edit away from the caret costs
// pieces, and one story's heap holds at most sixteen 64 KB segments.)
#include <benchmark/benchmark.h>

#include <random>

#include "app/mm.h"
#include "text/te_internal.h"

namespace {

struct Client {
  MMHeapHandle heap;
};

void BuildText(TeText* t) {
  static const char line[] = "The quick brown fox jumps over the lazy dog again and again.";
  for (int i = 0; i < 1700; ++i) {
    TePosition end = TeTextFinalPosition(t);
    TeTextInsert(end.offset, line, sizeof line - 1, 0, end.piece);
    end = TeTextFinalPosition(t);
    TeTextInsertParaEnd(end.offset, TE_PARA_END, 0, end.piece);
  }
}

void BM_RandomSingleCharacterEdits(benchmark::State& state) {
  constexpr int kOps = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    MMInit("/tmp");
    Client client{MMHeapCreate("Tav Main Text", 65000, 512, 0)};
    TeDeviceParams dev{client.heap, 0, nullptr, nullptr, 0};
    TeEngine* engine = TeEngineCreate(&dev, nullptr);
    TeStory* story = TeStoryCreate(engine, &client);
    TeBlock* block = TeBlockCreate(story, nullptr, 0, 0);
    std::mt19937 rng(2026);
    int done = 0;
    bool timing = false;
    uint16_t code = TeFrame(TeBindKind::Block, block, [&] {
      TeText* t = block->text;
      BuildText(t);
      TeFrameMarker caret;
      int32_t size = TePieceDistance(&t->first, TeTextFinalPosition(t).piece) + TeTextFinalPosition(t).offset;
      state.ResumeTiming();
      timing = true;
      for (int i = 0; i < kOps; ++i) {
        uint32_t r = rng();
        if (r % 64 == 0) {
          caret.pos() = TePosition{&t->first, 0};
          TePositionAdd(&caret.pos(), static_cast<int32_t>(rng() % static_cast<uint32_t>(size)));
        } else if (r % 32 == 1) {
          TePositionAdd(&caret.pos(), static_cast<int32_t>(rng() % 7) - 3);
        }
        if (rng() % 5 < 3) {
          char c = static_cast<char>('a' + rng() % 26);
          TePosition at = caret.pos();
          TeTextInsert(at.offset, &c, 1, 0, at.piece);
          ++size;
        } else {
          TePosition end = caret.pos();
          TePosition start = end;
          if (TePositionAdd(&start, -1) == 0) continue;
          TeTextDelete(start.offset, end.piece, end.offset, start.piece);
          --size;
        }
        ++done;
      }
      state.PauseTiming();
      timing = false;
    });
    if (timing) state.PauseTiming();
    if (code != 0) {
      state.SkipWithError("the heap ran out");
      break;
    }
    TeStoryDestroy(story, 1);
    TeEngineDestroy(engine);
    MMTerminate();
    state.SetItemsProcessed(state.items_processed() + done);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RandomSingleCharacterEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
