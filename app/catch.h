// Catch and throw: a non-local exit out of any depth below a catch frame.
#pragma once

#include <cstdint>

// The resume state of one CatchCall. A plain value: copies throw exactly like the
// original while the CatchCall that built it is still running.
struct CatchRecord {
  uint64_t frame;  // number of the CatchCall frame, unique for the run
};

// The function run under a catch frame gets the first value, the record and the
// second value, in that order. Its own result is discarded by CatchCall. The two
// pass-through values are pointer-sized so that a caller can hand over addresses.
using CatchFunc = int32_t (*)(uintptr_t first, CatchRecord* record, uintptr_t second);

// 0 when the function returned, else the code thrown (a thrown 0 arrives as 1).
uint16_t CatchCall(CatchFunc function, uintptr_t first, uintptr_t second);

// Abandons everything up to the CatchCall that built the record. Does not return.
[[noreturn]] void CatchThrow(const CatchRecord* record, uint16_t code);
