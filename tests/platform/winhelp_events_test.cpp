// WinHelp: every request answers TRUE and is noted with file, command and data.
#include <gtest/gtest.h>

#include "win/testing.h"
#include "win/winhelp.h"
#include "winhelp/winhelp_internal.h"

namespace {

// Sends five WinHelp requests through the platform layer, then compares the event log and the call
// record with one table, entry by entry in the order sent.
TEST(WinHelpEvents, EveryCommandIsNotedAndAnswersTrue) {
  plat::test::ClearEvents();
  plat::test::ClearHelpCalls();
  struct Case {
    const char* file;
    UINT command;
    DWORD data;
    const char* text;
  } cases[] = {
      {"TAV.HLP", HELP_CONTEXT, 1201, "\"TAV.HLP\" HELP_CONTEXT 1201"},
      {"TAV.HLP", HELP_INDEX, 0, "\"TAV.HLP\" HELP_INDEX 0"},
      {"TAV.HLP", HELP_HELPONHELP, 0, "\"TAV.HLP\" HELP_HELPONHELP 0"},
      {nullptr, HELP_QUIT, 0, "\"\" HELP_QUIT 0"},
      {"X.HLP", 0x0105, 7, "\"X.HLP\" 0x0105 7"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(WinHelp(0x42, c.file, c.command, c.data));
  auto events = plat::test::Events("winhelp");
  // Both sizes are asserted before the loop, which indexes the two records by case number.
  ASSERT_EQ(events.size(), std::size(cases));
  auto calls = plat::test::HelpCalls();
  ASSERT_EQ(calls.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(events[i].text, cases[i].text);
    EXPECT_EQ(calls[i].hwnd, 0x42);
    EXPECT_EQ(calls[i].command, cases[i].command);
    EXPECT_EQ(calls[i].data, cases[i].data);
    // A null file, as in the HELP_QUIT case, must be recorded as an empty string; the event text
    // shows it as a bare pair of quotes.
    EXPECT_EQ(calls[i].file, cases[i].file ? cases[i].file : "");
  }
  // One debug line each, and nothing else.
  EXPECT_EQ(plat::test::Events("debug").size(), std::size(cases));
}

}  // namespace
