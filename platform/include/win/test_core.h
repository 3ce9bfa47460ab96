// Test interface, core half: the layer's clock and its event log.
// Tests and the headless display use these; the system's own code never does.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace plat::test {

// The clock serves GetTickCount, message times, timers and the calendar date.
// Virtual: it stands still until advanced, so timed behaviour runs at once.
void UseVirtualClock(bool on);
bool VirtualClockInUse();
void AdvanceClock(uint32_t ms);
// Sets the calendar time the virtual clock reports at its current tick.
void SetVirtualCalendar(std::time_t t);

// Everything a test may want to observe that leaves no other trace: beeps,
// WinHelp calls, OutputDebugString lines, contract notes, WinExec calls ...
struct Event {
  std::string category;  // "beep", "debug", "contract", "winhelp", "winexec", ...
  std::string text;
};
std::vector<Event> Events();
std::vector<Event> Events(const std::string& category);
void ClearEvents();

}  // namespace plat::test
