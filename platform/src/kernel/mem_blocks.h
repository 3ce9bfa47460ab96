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

namespace plat {

// Shared blocks across programs (the broker connection calls these).
// The handle and offset of a place inside a shared block that other programs
// can map; false for any other address. ident (when asked) names the block's
// memfd, so a receiver can tell it from an earlier block under the same handle.
bool SharedPlace(const void* p, uint16_t* handle, uint32_t* offset, uint64_t* ident = nullptr);
// This program's address for a place in a shared block, mapping another
// program's block on first use; nullptr when there is no such place. With an
// ident (0: any) that differs from the block mapped here under that handle,
// nullptr and *stale set: the mapping here is of a block freed meanwhile.
void* SharedAddress(uint16_t handle, uint32_t offset, uint64_t ident = 0, bool* stale = nullptr);
// Another program freed a shared block: its handle goes here too (ident 0:
// whichever block this program maps under it).
void SharedFreedElsewhere(uint16_t handle, uint64_t ident = 0);

}  // namespace plat
