// Start-up of the debug log: the flags from TAVDEBUG and the sinks behind the
// memory manager and the resource checks. Whoever follows the flags (the drawing
// layer, hooked in by the join step) hears of them here first.
#include "app/dbg.h"

void DbgInit() {
  DbgReadEnv();
  DbgInstallSinks();
}
