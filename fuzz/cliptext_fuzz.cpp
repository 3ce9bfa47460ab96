// Reads any bytes as the tab-separated text another program put on the clipboard:
// the cells are read into a clip record, every cell is cleaned as a pasted number
// and read as a date, and the record's text form must read back to the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/mm.h"
#include "app/tavclip.h"
#include "chart/model/datacell.h"
#include "chart/model/datefill.h"
#include "win/windows.h"

namespace {

std::string Rendered(const ChartClipRecord* r) {
  HGLOBAL h = ChRenderClipText(r);
  if (h == 0) return {};
  auto* p = static_cast<const char*>(GMemLock(h));
  std::string s = p;
  GMemUnlock(p);
  GlobalFree(h);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!MMIsInitialised()) MMInit("/tmp");
  const std::string text(reinterpret_cast<const char*>(data), size);
  ChartClipRecord* r = nullptr;
  if (ChParseClipText(text.c_str(), &r) != 0 || r == nullptr) return 0;
  char cell[128], clean[128];
  for (int j = r->firstColumn; j < r->endColumn; ++j)
    for (int i = r->firstRow; i < r->endRow; ++i) {
      ChDbGetCellText(r->database, static_cast<uint16_t>(j), i, cell, sizeof cell);
      if (std::strlen(cell) > static_cast<size_t>(CH_CLIP_CELL_TEXT)) std::abort();
      ChCleanNumberText(cell, clean, sizeof clean);
      DateFillParseDate(cell);
    }
  const std::string once = Rendered(r);
  ChartClipRecord* again = nullptr;
  if (ChParseClipText(once.c_str(), &again) == 0) {
    if (again->endRow != r->endRow || Rendered(again) != once) std::abort();
    ChClipRecordFree(again);
  }
  ChClipRecordFree(r);
  return 0;
}
