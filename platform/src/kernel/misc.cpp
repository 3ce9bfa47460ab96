// Other kernel services.
#include "win/misc.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "kernel/cp_850.h"
#include "kernel/cp_utf8.h"
#include "win/test_kernel.h"

// Answers small system queries and passes debug, beep and fatal-exit calls to the event log,
// writing the debug and fatal text to standard error as well. The functions work independently;
// MiscState holds what must last between calls, the real-mode flag and the environment block.
extern char** environ;

namespace plat {
namespace {

struct MiscState {
  bool realMode = false;
  std::vector<char> environment;  // built on first use
};

MiscState& State() {
  static MiscState s;
  return s;
}

// ANSI text as UTF-8 for standard error (the only place it leaves as text).
std::string AnsiToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0 && c != 0x91 && c != 0x92) {
      out += '?';
    } else {
      cp::AppendUtf8(out, cp::AnsiToUnicode(c));
    }
  }
  return out;
}

}  // namespace

void test::SetRealMode(bool on) { State().realMode = on; }

}  // namespace plat

DWORD GetWinFlags() {
  DWORD flags = WF_ENHANCED | WF_CPU386 | WF_80x87;
  if (!plat::State().realMode)
    flags |= WF_PMODE;
  return flags;
}

// The major number sits in the low byte of the low word but in the high byte of the high word, so
// 3.0 and 5.0 give 0x05000003.
DWORD GetVersion() { return MAKELONG(MAKEWORD(3, 0), MAKEWORD(0, 5)); }

DWORD GetTickCount() { return plat::ClockTicks(); }
DWORD GetCurrentTime() { return plat::ClockTicks(); }

void OutputDebugString(LPCSTR text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  // Inner breaks become blanks to keep one call on one output line: "a\r\nb\r\n" ends as "a  b".
  for (char& c : line)
    if (c == '\n' || c == '\r')
      c = ' ';
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, plat::AnsiToUtf8(line).c_str());
  plat::LogEvent("debug", line);
}

LPSTR GetDOSEnvironment() {
  auto& env = plat::State().environment;
  // Even an empty environment leaves the closing NUL, so the block is built once and its pointer
  // stays valid; later changes to environ do not show. A=1 and B=2 give "A=1\0B=2\0\0".
  if (env.empty()) {
    for (char** e = environ; e && *e; ++e)
      for (const char* p = *e;; ++p) {
        env.push_back(*p);
        if (!*p)
          break;
      }
    env.push_back('\0');
  }
  return env.data();
}

void MessageBeep(UINT type) { plat::LogEvent("beep", std::to_string(type)); }

void FatalExit(int code) {
  std::fprintf(stderr, "%s: FatalExit %d\n", program_invocation_short_name, code);
  plat::LogEvent("fatal", std::to_string(code));
  std::abort();
}

HTASK GetCurrentTask() {
  // Any non-zero 16-bit value that stays the same for the life of the process.
  return static_cast<HTASK>(0x8000 | (static_cast<unsigned>(getpid()) & 0x7FFF));
}
