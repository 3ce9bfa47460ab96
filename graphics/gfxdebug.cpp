/*
 * Formats debug text into a stack buffer and hands it to the one installed sink; with no sink,
 * nothing is formatted. Traces also need the drawing flag and a level of at least 1, while
 * assertion reports ignore both and return to the caller, so execution goes on.
 */
#include "graphics/gfxdebug.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct GfxDebugState {
  GfxDebugSink sink = nullptr;
  uint32_t flags = 0;
  int level = 0;
};
GfxDebugState g_debug;

}  // namespace

void GfxSetDebugSink(GfxDebugSink sink) { g_debug.sink = sink; }

void GfxSetDebugFlags(uint32_t flags, int level) {
  g_debug.flags = flags;
  g_debug.level = level;
}

uint32_t GfxDebugFlags() { return g_debug.flags; }
int GfxDebugLevel() { return g_debug.level; }

void GfxDebugPrintf(const char* format, ...) {
  if (!g_debug.sink) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters and the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_debug.sink(text);
}

void GfxTracePrintf(const char* format, ...) {
  if (!g_debug.sink || !(g_debug.flags & GFX_DBG_DRAWING) || g_debug.level < 1) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_debug.sink(text);
}

void GfxAssertFailed(const char* source, int line) {
  GfxDebugPrintf("Assertion failed: %s, line %d\r\n", source, line);
}
