// Start-up of the debug log, with the drawing layer, which keeps its own debug
// settings and sink.
#include "app/dbg.h"
#include "graphics/gfxdebug.h"

namespace {

void ApplyToGraphics() {
  const DbgState& s = Dbg();
  GfxSetDebugFlags(s.debugFlags, s.debugLevel);
}

}  // namespace

void DbgInit() {
  DbgReadEnv();
  GfxSetDebugSink(DbgPrintText);
  Dbg().changed = ApplyToGraphics;
  DbgInstallSinks();
}
