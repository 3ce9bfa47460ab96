// Layer-internal services every part of the layer uses: the clock and the event log.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

// Milliseconds since the layer started (or the virtual clock), 32 bits, wrapping.
uint32_t ClockTicks();
// Local calendar time for the system's "today".
std::time_t ClockCalendar();

void LogEvent(const std::string& category, const std::string& text);
// A breach of an interface contract (wrong handle kind, unbalanced calls ...):
// written to standard error and to the event log, then handled safely by the caller.
void ContractNote(const std::string& text);

}  // namespace plat
