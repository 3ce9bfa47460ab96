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
// can map; false for any other address.
bool SharedPlace(const void* p, uint16_t* handle, uint32_t* offset);
// This program's address for a place in a shared block, mapping another
// program's block on first use; nullptr when there is no such place.
void* SharedAddress(uint16_t handle, uint32_t offset);
// Another program freed a shared block: its handle goes here too.
void SharedFreedElsewhere(uint16_t handle);

}  // namespace plat
