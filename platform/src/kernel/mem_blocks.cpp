#include "kernel/mem_blocks.h"

#include <utility>

namespace plat {
namespace {

struct BlockSourceState {
  std::function<uint16_t()> source;  // the broker's, when it runs
  uint32_t nextLocal = 0x0100;       // the stand-in's next block; 0x0000-0x00FF is never handed out
};

BlockSourceState& State() {
  static BlockSourceState s;
  return s;
}

}  // namespace

uint16_t NextGlobalHandleBlock() {
  BlockSourceState& s = State();
  if (s.source)
    return s.source();
  if (s.nextLocal > 0xFF00)
    return 0;
  uint16_t base = static_cast<uint16_t>(s.nextLocal);
  s.nextLocal += 0x100;
  return base;
}

void SetGlobalHandleBlockSource(std::function<uint16_t()> source) { State().source = std::move(source); }

}  // namespace plat
