// WinHelp without a help engine: the request goes to the event log ("winhelp":
// file, command, data) and to one debug line; nothing is shown.
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "win/misc.h"
#include "win/winhelp.h"
#include "winhelp/winhelp_internal.h"

namespace {

std::vector<plat::test::HelpCall>& Calls() {
  static std::vector<plat::test::HelpCall> calls;
  return calls;
}

std::string CommandName(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "HELP_CONTEXT";
    case HELP_QUIT: return "HELP_QUIT";
    case HELP_INDEX: return "HELP_INDEX";
    case HELP_HELPONHELP: return "HELP_HELPONHELP";
    default: {
      char b[16];
      std::snprintf(b, sizeof b, "0x%04X", command & 0xFFFFu);
      return b;
    }
  }
}

}  // namespace

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
  std::string file = helpFile ? helpFile : "";
  Calls().push_back(plat::test::HelpCall{hwnd, file, command, data});
  std::string text = "\"" + file + "\" " + CommandName(command) + " " + std::to_string(data);
  plat::LogEvent("winhelp", text);
  OutputDebugString(("WinHelp " + text).c_str());
  return TRUE;
}

namespace plat::test {

std::vector<HelpCall> HelpCalls() { return Calls(); }
void ClearHelpCalls() { Calls().clear(); }

}  // namespace plat::test
