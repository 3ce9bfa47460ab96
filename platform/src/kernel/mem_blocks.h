// Where the global handle table gets its values. Global handles mean the same
// block in every process of the session, so the table takes its values in
// blocks of 256 from the broker; until the broker runs, an in-process stand-in
// hands the blocks out.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// The first value of the next free block of 256 global handles, or 0 when none is left.
uint16_t NextGlobalHandleBlock();
// Lets the broker take over handing out blocks (nullptr: back to the stand-in).
void SetGlobalHandleBlockSource(std::function<uint16_t()> source);

}  // namespace plat
