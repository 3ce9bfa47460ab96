/*
 * Supplies the platform's time and keeps a bounded event log, both held in one state object
 * created on first use. Readings come from the system until the virtual clock is switched on,
 * whose ticks then move only by explicit advances. Calendar time under that clock is a base time
 * plus the ticks since it was set. Contract notes go to stderr and into the same log that the test
 * functions read and clear.
 */
#include "core/core.h"

#include <chrono>
#include <cstdio>
#include <deque>

#include "win/test_core.h"

namespace plat {
namespace {

struct CoreState {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool virtualClock = false;
  uint32_t virtualTicks = 0;
  std::time_t virtualCalendarBase = 0;  // calendar time at virtualTicks == calendarTick
  uint32_t calendarTick = 0;
  std::deque<test::Event> events;
};

CoreState& State() {
  static CoreState s;
  return s;
}

constexpr size_t kMaxEvents = 100000;

}  // namespace

uint32_t ClockTicks() {
  CoreState& s = State();
  if (s.virtualClock)
    return s.virtualTicks;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.start);
  return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

std::time_t ClockCalendar() {
  CoreState& s = State();
  if (!s.virtualClock || s.virtualCalendarBase == 0)
    return std::time(nullptr);
  // Unsigned subtraction stays right across a tick wrap. A base set at tick 5000 and read at 7999
  // gives the base plus 2 seconds.
  return s.virtualCalendarBase + static_cast<std::time_t>((s.virtualTicks - s.calendarTick) / 1000);
}

void LogEvent(const std::string& category, const std::string& text) {
  CoreState& s = State();
  if (s.events.size() >= kMaxEvents)
    s.events.pop_front();
  s.events.push_back({category, text});
}

void ContractNote(const std::string& text) {
  std::fprintf(stderr, "platform: %s\n", text.c_str());
  LogEvent("contract", text);
}

namespace test {

void UseVirtualClock(bool on) {
  CoreState& s = State();
  // Starting from the current ticks keeps time from jumping at the switch; switching on again
  // leaves the virtual ticks alone.
  if (on && !s.virtualClock)
    s.virtualTicks = ClockTicks();
  s.virtualClock = on;
}

bool VirtualClockInUse() { return State().virtualClock; }

void AdvanceClock(uint32_t ms) { State().virtualTicks += ms; }

void SetVirtualCalendar(std::time_t t) {
  CoreState& s = State();
  s.virtualCalendarBase = t;
  s.calendarTick = s.virtualTicks;
}

std::vector<Event> Events() {
  const auto& e = State().events;
  return {e.begin(), e.end()};
}

std::vector<Event> Events(const std::string& category) {
  std::vector<Event> out;
  for (const Event& e : State().events)
    if (e.category == category)
      out.push_back(e);
  return out;
}

void ClearEvents() { State().events.clear(); }

}  // namespace test
}  // namespace plat
