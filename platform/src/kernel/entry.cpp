// The start of every program: the WinMain arguments and what the starting program passed.
#include "win/entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/dialog_internal.h"
#include "ipc/client.h"
#include "kernel/module.h"
#include "user/session.h"
#include "win/misc.h"
#include "win/module.h"

namespace plat {
namespace {

struct StartState {
  bool read = false;
  int show = SW_SHOWNORMAL;
  int readyFd = -1;
};

// Parses a small decimal number; -1 when the text is not one.
int SmallNumber(const char* s) {
  if (!s || !*s)
    return -1;
  long v = 0;
  for (const char* p = s; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 100000)
      return -1;
    v = v * 10 + (*p - '0');
  }
  return static_cast<int>(v);
}

StartState& State() {
  static StartState s;
  if (!s.read) {
    s.read = true;
    int show = SmallNumber(std::getenv("TAV_SHOW_COMMAND"));
    if (show >= SW_HIDE && show <= SW_RESTORE)
      s.show = show;
    int fd = SmallNumber(std::getenv("TAV_READY_FD"));
    // Only a descriptor that is really a pipe's write end is ours to write to.
    struct stat st{};
    if (fd > 2 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);  // programs this one starts must not hold it
      s.readyFd = fd;
    }
    unsetenv("TAV_SHOW_COMMAND");
    unsetenv("TAV_READY_FD");
  }
  return s;
}

}  // namespace

int StartupShowCommand() { return State().show; }

void SignalProgramReady() {
  StartState& s = State();
  if (s.readyFd < 0)
    return;
  char byte = 1;
  (void)!write(s.readyFd, &byte, 1);
  close(s.readyFd);
  s.readyFd = -1;
}

}  // namespace plat

int PlatRunWinMain(int argc, char** argv, WINMAINPROC winMain) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      line += ' ';
    line += argv[i];
  }
  std::vector<char> cmdLine(line.begin(), line.end());
  cmdLine.push_back('\0');
  // SIGTERM ends the program as the end of the session does.
  plat::session::InstallSignalHandlers();
  int show = plat::StartupShowCommand();
  // A program takes its handles from the session's broker, so its windows and
  // shared blocks mean the same in every program of the user.
  plat::ipc::Connect();
  plat::dialog::MarkProgramStarted();
  HINSTANCE instance = GetModuleHandle(nullptr);
  int rc = winMain ? winMain(instance, 0, cmdLine.data(), show) : 1;
  plat::SignalProgramReady();  // a program that never waited for messages releases its starter too
  return rc;
}
