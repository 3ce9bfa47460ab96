// Line composition over hostile text and attributes: the first bytes give the
// format width, font size, paragraph mode and a tab stop text, the rest the
// characters (LF a paragraph end, VT a line break, TAB a tab). Every input must be
// broken into lines that cover the text once, in a bounded number of lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/pbc.h"
#include "text/te_compose.h"

namespace {

struct Setup {
  MMHeapHandle heap = nullptr;
  FMContext* fonts = nullptr;
  TeEngine* engine = nullptr;
  TeStory* story = nullptr;
};

Setup& World() {
  static Setup s = [] {
    Setup w;
    setenv("TAV_DISPLAY", "headless", 0);
    MMInit("/tmp");
    GfxStartup();
    w.heap = MMHeapCreate("Tav Main Text", 65000, 65000, 0);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    FMInit(0, w.heap, screen);
    HDC reference = CreateCompatibleDC(screen);
    PBCContext* pbc = PBCCreate(w.heap, reference, nullptr, 0);
    static constexpr XfMapping identity{0, 0, 1, 1, 0, 0, 1, 1};
    w.fonts = FMCreateContext(0, pbc, nullptr, w.heap, reference, &identity);
    TeDeviceParams dev{w.heap, 0, w.fonts, pbc, DT_RASDISPLAY};
    w.engine = TeEngineCreate(&dev, nullptr);
    static MMHeapHandle client;
    client = w.heap;
    w.story = TeStoryCreate(w.engine, &client);
    return w;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  Setup& w = World();
  uint16_t width = static_cast<uint16_t>(data[0] | (data[1] << 8));
  uint16_t fontSize = data[2];
  int16_t quad = static_cast<int16_t>(static_cast<int8_t>(data[3]));
  size_t tabsLength = std::min<size_t>(data[4], size - 5);
  std::string tabs(reinterpret_cast<const char*>(data + 5), tabsLength);
  const uint8_t* chars = data + 5 + tabsLength;
  size_t count = std::min<size_t>(size - 5 - tabsLength, 2000);

  TeAttrSet set{};
  set.entries[TE_FONTSIZE] = {&fontSize, TE_STATE_SET};
  set.entries[TE_QUADMODE] = {&quad, TE_STATE_SET};
  set.entries[TE_TABSPEC] = {tabs.c_str(), TE_STATE_SET};
  TeEngineSetDefaultAttributes(w.engine, &set);
  TeBlock* block = TeBlockCreate(w.story, nullptr, 0, 0);
  if (block == nullptr) return 0;
  block->formatWidth = width;
  TeFrame(TeBindKind::Block, block, [&] {
    TeText* t = block->text;
    for (size_t i = 0; i < count; ++i) {
      TePosition end = TeTextFinalPosition(t);
      char c = static_cast<char>(chars[i]);
      if (c == '\n' || c == '\v' || c == '\t')
        TeTextInsertParaEnd(end.offset, c == '\n' ? TE_PARA_END : c == '\v' ? TE_PARA_LINE : TE_PARA_TAB, 0, end.piece);
      else
        TeTextInsert(end.offset, &c, 1, 0, end.piece);
    }
    if (TeTextFirstLine(t) == nullptr) TeLineCreate(block, nullptr);
    int16_t y = 0;
    size_t lines = 0;
    for (TeLine* l = TeTextFirstLine(t); l != nullptr; l = TeLineNext(&l->segment.element)) {
      TeLineCompose(l);
      TeLinePlace(&y, l);
      if (++lines > count + 2) std::abort();  // every line but an empty last one holds a position
    }
  });
  TeBlockDestroy(block);
  return 0;
}
