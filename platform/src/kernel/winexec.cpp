// WinExec: starting one of our programs with posix_spawn (never a shell).
//
// The child learns its show command from TAV_SHOW_COMMAND and gets the write
// end of a pipe whose number is in TAV_READY_FD; it writes a byte there when it
// is ready (SignalProgramReady), and the pipe closes when it ends. WinExec
// waits for either, at most 10 seconds.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "ipc/client.h"
#include "kernel/dospath.h"
#include "kernel/mod_names.h"
#include "kernel/module.h"
#include "win/module.h"
#include "win/test_kernel.h"

extern char** environ;

namespace plat {
namespace {

constexpr int kReadyWaitMs = 10000;

struct FakeProgram {
  UINT result;
  test::FakeProgramStart onStart;
};

struct ExecState {
  std::map<std::string, FakeProgram> fakes;  // by lower-case program name
  bool fakesOnly = false;
  std::vector<pid_t> children;  // started and not yet reaped
};

ExecState& State() {
  static ExecState s;
  return s;
}

bool IsRegularFile(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

bool IsExecutable(const std::string& path) {
  struct stat st{};
  return IsRegularFile(path, st) && access(path.c_str(), X_OK) == 0;
}

// Collects children that have ended, so none stays a zombie.
void ReapChildren() {
  auto& kids = State().children;
  for (size_t i = 0; i < kids.size();) {
    int status = 0;
    pid_t r = waitpid(kids[i], &status, WNOHANG);
    if (r == kids[i] || (r < 0 && errno == ECHILD))
      kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

// Finds the executable: the mapped name in the folder (the program's own for a
// bare name); for a DOS path also the file exactly as named, when it is an
// executable file. Returns 0 or an error code.
UINT Resolve(const std::string& program, const mod::Name& n, std::string& path) {
  if (n.lower.empty())
    return 2;
  if (n.folder.empty()) {
    path = ProgramFolder() + "/" + n.lower;
    return IsExecutable(path) ? 0 : 2;
  }
  std::string mapped;
  if (dos::ToLinux(n.folder + n.lower, mapped) == 0 && IsExecutable(mapped)) {
    path = mapped;
    return 0;
  }
  if (int err = dos::ToLinux(program, mapped); err != 0)
    return err == 3 ? 3 : 2;
  struct stat st{};
  if (!IsRegularFile(mapped, st))
    return 2;
  if (access(mapped.c_str(), X_OK) != 0)
    return 11;
  path = mapped;
  return 0;
}

UINT SpawnError(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case ENOMEM:
    case EAGAIN:
      return 8;
    default:
      return 11;
  }
}

// The Linux folder of this program's current DOS directory, where a started
// program begins (as DOS hands the current directory on); empty when it is gone.
std::string CurrentFolder() {
  const int drive = dos::CurrentDrive();
  std::string oem;
  if (dos::CurrentDir(drive, oem) != 0)
    return {};
  std::string linux;
  if (dos::ToLinux(std::string(1, static_cast<char>('A' + drive)) + ":\\" + oem, linux) != 0)
    return {};
  struct stat st{};
  return stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? linux : std::string();
}

UINT Spawn(const std::string& path, const std::string& cmdLine, UINT show) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0)
    return 8;
  fcntl(ready[1], F_SETFD, 0);  // the child keeps the write end

  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TAV_SHOW_COMMAND=", 17) != 0 && std::strncmp(*e, "TAV_READY_FD=", 13) != 0)
      env.emplace_back(*e);
  env.push_back("TAV_SHOW_COMMAND=" + std::to_string(show));
  env.push_back("TAV_READY_FD=" + std::to_string(ready[1]));
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string arg0 = path;
  std::string arg1 = cmdLine;
  std::vector<char*> argv{arg0.data()};
  if (!arg1.empty())
    argv.push_back(arg1.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string folder = CurrentFolder();
  if (!folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  if (rc != 0) {
    close(ready[0]);
    return SpawnError(rc);
  }
  State().children.push_back(pid);

  // Wait until the child says it is ready or ends (the pipe closes), or 10 s.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    // Meanwhile the broker and links may bring sends from other programs (the
    // new one among them): they are served, so the new program never waits on this one.
    if (ipc::Connected()) {
      int ready1 = ipc::Wait(static_cast<uint32_t>(left.count()), ready[0]);
      ipc::Pump();
      if (ready1 == 1)
        break;
      continue;
    }
    pollfd p{ready[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR)
      continue;
    break;
  }
  close(ready[0]);
  ReapChildren();
  return static_cast<UINT>(33 + static_cast<unsigned>(pid) % (0xFFFF - 33));
}

}  // namespace

namespace test {

void AddFakeProgram(const std::string& name, UINT result, FakeProgramStart onStart) {
  plat::State().fakes[mod::SplitName(name).lower] = {result, std::move(onStart)};
}
void ClearFakePrograms() { plat::State().fakes.clear(); }
void UseFakeProgramsOnly(bool on) { plat::State().fakesOnly = on; }

}  // namespace test
}  // namespace plat

UINT WinExec(LPCSTR cmdLine, UINT show) {
  if (!cmdLine)
    return 2;
  std::string line(cmdLine);
  plat::LogEvent("winexec", line + " (show " + std::to_string(show) + ")");
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return 2;
  // A program path in double quotes may hold blanks.
  size_t end;
  std::string program;
  if (line[begin] == '"') {
    size_t close = line.find('"', begin + 1);
    if (close == std::string::npos)
      return 2;
    program = line.substr(begin + 1, close - begin - 1);
    end = close + 1 < line.size() ? close + 1 : std::string::npos;
  } else {
    end = line.find_first_of(" \t", begin);
    program = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  std::string args;
  if (end != std::string::npos) {
    size_t a = line.find_first_not_of(" \t", end);
    if (a != std::string::npos)
      args = line.substr(a);
  }
  plat::mod::Name n = plat::mod::SplitName(program);

  plat::ExecState& s = plat::State();
  if (auto it = s.fakes.find(n.lower); it != s.fakes.end()) {
    plat::FakeProgram fake = it->second;  // the start may change the table
    if (fake.result >= 33 && fake.onStart)
      fake.onStart(args, static_cast<int>(show));
    return fake.result;
  }
  if (s.fakesOnly)
    return 2;

  std::string path;
  if (UINT err = plat::Resolve(program, n, path); err != 0)
    return err;
  return plat::Spawn(path, args, show);
}
