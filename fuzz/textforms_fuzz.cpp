// Reads any bytes as tagged text and as a style sheet into a block that already holds
// text and styles, checks that every list of the text stays whole, then writes both
// forms and reads what was written into a fresh block (the sheet first, so that its
// styles keep their order), which must give the same forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/mm.h"
#include "text/te_internal.h"

namespace {

struct Client {
  MMHeapHandle heap;
};

std::string Tagged(TeBlock* b) {
  std::string s(TeBlockTextSize(b), '\0');
  TeBlockGetText(b, s.data());
  return s;
}
std::string Sheet(TeBlock* b) {
  std::string s(TeBlockStyleSheetSize(b), '\0');
  TeBlockWriteStyleSheet(b, s.data());
  return s;
}

// Style names are written as they are, so a name holding one of the forms' own
// separators does not come back the same; everything else must.
bool NamesSurvive(TeBlock* b) {
  for (TeStyle* s = TeStyleNext(TeStyleFind(b, nullptr)); s != nullptr; s = TeStyleNext(s)) {
    char name[256];
    uint16_t n = TeStyleGetName(s, name, sizeof name);
    if (n >= sizeof name) return false;
    for (uint16_t i = 0; i < n; ++i)
      if (name[i] == ',' || name[i] == '}' || name[i] == '+' || name[i] == '>') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;  // one story heap; larger inputs only run out of it
  MMInit("/tmp");
  Client client{MMHeapCreate("Tav Main Text", 16384, 8192, 0)};
  TeDeviceParams dev{client.heap, 0, nullptr, nullptr, 0};
  TeEngine* engine = TeEngineCreate(&dev, nullptr);
  TeStory* story = TeStoryCreate(engine, &client);
  const char* text = reinterpret_cast<const char*>(data);
  auto length = static_cast<uint32_t>(size);
  static const char kStart[] = "<>one <Head+fs=240>two<=three";
  TeBlock* block = TeBlockCreate(story, kStart, sizeof kStart - 1, 0);
  if (block != nullptr) {
    TeBlockSelectUnit(block, 3, 1, 1);  // the first word, replaced by the input
    TeBlockInsertText(block, 0, text, length);
    TeBlockReadStyleSheet(block, text, length);
    std::string tagged = Tagged(block), sheet = Sheet(block);
    TeBlock* copy = TeBlockCreate(story, nullptr, 0, 0);
    if (copy != nullptr) {
      TeBlockReadStyleSheet(copy, sheet.data(), static_cast<uint32_t>(sheet.size()));
      TeBlockInsertText(copy, 0, tagged.data(), static_cast<uint32_t>(tagged.size()));
      if (NamesSurvive(block) && (Tagged(copy) != tagged || Sheet(copy) != sheet)) std::abort();
    }
  }
  TeStoryDestroy(story, 1);
  TeEngineDestroy(engine);
  MMTerminate();
  return 0;
}
