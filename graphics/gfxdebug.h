// Debug output of the drawing services. The messages go to one sink (the debug log
// owner installs it at start-up; without one they are dropped), and the flags and log
// level gate the optional ones the way the debug log does for every module.
#pragma once

#include <cstdint>

inline constexpr uint32_t GFX_DBG_DRAWING = 0x0200;  // debug flag of the drawing layer

using GfxDebugSink = void (*)(const char* text);
void GfxSetDebugSink(GfxDebugSink sink);
void GfxSetDebugFlags(uint32_t flags, int level);
uint32_t GfxDebugFlags();
int GfxDebugLevel();

// printf-style; the text is written to the sink as it is (callers give the line ends).
void GfxDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, written only while the drawing layer's flag (0x0200) is set and the
// log level is at least 1.
void GfxTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An internal check that failed: "Assertion failed: <source>, line <n>".
void GfxAssertFailed(const char* source, int line);
