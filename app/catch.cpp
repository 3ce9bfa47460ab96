// The throw is a C++ exception carrying the frame number and the code, so the
// destructors of the abandoned frames run (frame markers unregister themselves)
// and nothing jumps over live objects.
#include "app/catch.h"

#include <cstdio>
#include <exception>

namespace {

struct CatchState {
  uint64_t nextFrame = 0;
  uint64_t activeFrames = 0;  // CatchCall frames now running
};
CatchState g_catch;

struct CatchUnwind {
  uint64_t frame;
  uint16_t code;
};

}  // namespace

uint16_t CatchCall(CatchFunc function, uintptr_t first, uintptr_t second) {
  CatchRecord record{++g_catch.nextFrame};
  ++g_catch.activeFrames;
  try {
    function(first, &record, second);
  } catch (const CatchUnwind& unwind) {
    --g_catch.activeFrames;
    if (unwind.frame != record.frame) throw;  // meant for an outer frame
    return unwind.code;
  } catch (...) {
    --g_catch.activeFrames;
    throw;
  }
  --g_catch.activeFrames;
  return 0;
}

void CatchThrow(const CatchRecord* record, uint16_t code) {
  if (record == nullptr || g_catch.activeFrames == 0) {
    // A throw with no frame to land in is a programming error; stop plainly
    // rather than unwinding into code that never asked for it.
    std::fputs("CatchThrow: no active catch frame\n", stderr);
    std::terminate();
  }
  throw CatchUnwind{record->frame, static_cast<uint16_t>(code == 0 ? 1 : code)};
}
