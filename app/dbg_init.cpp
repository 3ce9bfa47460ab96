// Start-up of the debug log: connects the modules that keep their own debug
// settings and sinks to the program-wide state.
#include "app/dbg.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "graphics/gfxdebug.h"

namespace {

int ReportText(const char* text) { return DbgReport("%s", text); }

void MemoryErrorBox(const char* text) {
  MessageBox(GetActiveWindow(), text, "Memory Manager Error", MB_OK | MB_ICONSTOP);
}

// Hands the current flags and levels to the modules that read them.
void ApplyState() {
  const DbgState& s = Dbg();
  MMSetDebugFlags(s.debugFlags);
  MMSetLogLevel(s.debugLevel);
  GfxSetDebugFlags(s.debugFlags, s.debugLevel);
}

}  // namespace

void DbgInit() {
  DbgReadEnv();
  LoadResSetDebugHooks(DbgAssert, ReportText);
  MMSetLogSink(DbgPrintText);
  MMSetReportSink(MemoryErrorBox);
  GfxSetDebugSink(DbgPrintText);
  Dbg().changed = ApplyState;
  ApplyState();
}
