// The importer table.
#include "files/imptab.h"

namespace {

// Every entry starts as constant null pointers, so a kind can be registered even from another
// file's static initialiser, whatever order those run in.
ImportFilter g_filters[IMPORT_KIND_COUNT];

bool Valid(int kind) { return kind >= 0 && kind < IMPORT_KIND_COUNT; }

}  // namespace

void ImportSetProbe(int kind, ImportProbe probe) {
  if (Valid(kind)) g_filters[kind].probe = probe;
}

void ImportSetReader(int kind, ImportPathReader reader) {
  if (Valid(kind)) g_filters[kind].readPath = reader;
}

void ImportSetOpenReader(int kind, ImportOpenReader reader) {
  if (Valid(kind)) g_filters[kind].readOpen = reader;
}

// A kind out of range gets a shared filter with null pointers, so callers test the pointers and
// need no range check.
const ImportFilter& ImportFilterOf(int kind) {
  static const ImportFilter none{};
  return Valid(kind) ? g_filters[kind] : none;
}

const char* ImportKindName(int kind) {
  static const char* const names[IMPORT_KIND_COUNT] = {"DRW", "PFL", "PIC", "WMF", "CGM", "picture",
                                                       "text", "DOS chart", "DOS chart", "chart", "worksheet"};
  return Valid(kind) ? names[kind] : "";
}
