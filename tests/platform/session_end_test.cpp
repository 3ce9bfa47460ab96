// The end of the session: SIGTERM to a busy program, and a desktop (a real
// Xvfb) killed under a running program, end it as a log-off does: every
// top-level window hears WM_ENDSESSION and the process ends at once, without
// touching the desktop again (no spinning on a dead connection). A program too
// busy to look at its messages ends after a short grace.
//
// Each case runs this test program again as "--child <mode> <marker> <fd>": it
// creates a window, says it is ready through fd, and then works or waits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "win/entry.h"
#include "win/windows.h"

namespace {

std::string g_mode, g_marker;
int g_ready = -1;

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ENDSESSION && w) {
    if (FILE* f = std::fopen(g_marker.c_str(), "w"))
      std::fclose(f);
  }
  if (m == WM_DESTROY)
    PostQuitMessage(0);
  return DefWindowProc(h, m, w, l);
}

int ChildMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = 1;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "EndFrame";
  RegisterClass(&wc);
  CreateWindow("EndFrame", "End", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, 0, 0, 1, nullptr);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    DispatchMessage(&m);
  char byte = 1;
  (void)!write(g_ready, &byte, 1);
  close(g_ready);
  if (g_mode == "busy" || g_mode == "stuck") {
    // Long work: messages are looked at between its steps, or never.
    for (;;) {
      if (g_mode == "busy")
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
          DispatchMessage(&m);
      volatile double x = 0;
      for (int i = 0; i < 2000000; ++i)
        x = x + i;
    }
  }
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}

std::string Self() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Marker(const std::string& mode) {
  return ::testing::TempDir() + "session_end_" + mode + "_" + std::to_string(getpid());
}

// Starts the child; true when it said it is ready within 20 s.
bool StartChild(const std::string& mode, const std::string& display, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  const std::string self = Self(), fd = std::to_string(fds[1]), marker = Marker(mode);
  *pid = fork();
  if (*pid == 0) {
    close(fds[0]);
    if (!display.empty()) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("XAUTHORITY", "/dev/null", 1);  // the server here asks for no cookie
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("TAV_DISPLAY", "sdl", 1);
      setenv("TAV_SCREEN", "320x240", 1);
    } else {
      setenv("TAV_DISPLAY", "headless", 1);
    }
    execl(self.c_str(), self.c_str(), "--child", mode.c_str(), marker.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  struct timeval tv {20, 0};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fds[0], &set);
  char byte = 0;
  bool ready = select(fds[0] + 1, &set, nullptr, nullptr, &tv) == 1 && read(fds[0], &byte, 1) == 1;
  close(fds[0]);
  return ready;
}

// Waits at most ms for the child to end; its wait status, or -1 (it is then killed).
int WaitEnd(pid_t pid, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// True when the X server on socketPath answers a connection setup (no authorisation) with
// success, within 10 s.
bool AcceptsSetup(const std::string& socketPath) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  bool ok = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // Byte order 'l', protocol 11.0, no authorisation name or data.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct timeval tv {10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    unsigned char answer = 0;
    ok = write(s, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) && read(s, &answer, 1) == 1 &&
         answer == 1;
  }
  close(s);
  return ok;
}

TEST(SessionEnd, TermEndsABusyProgramAsALogOff) {
  struct Case {
    const char* mode;
    bool hearsEnd;  // looks at its messages, so its windows hear WM_ENDSESSION
  } cases[] = {{"busy", true}, {"stuck", false}};
  for (const Case& c : cases) {
    std::remove(Marker(c.mode).c_str());
    pid_t pid = 0;
    ASSERT_TRUE(StartChild(c.mode, "", &pid)) << c.mode;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = WaitEnd(pid, 10000);
    ASSERT_NE(status, -1) << c.mode << ": SIGTERM did not end the program";
    ASSERT_TRUE(WIFEXITED(status)) << c.mode << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.mode;
    EXPECT_EQ(Exists(Marker(c.mode)), c.hearsEnd) << c.mode;
    std::remove(Marker(c.mode).c_str());
  }
}

// A real X server: started here, and killed under the program.
class RealDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
    StartServer();
  }
  // Starts the program on the server. Servers of other runs on this machine come
  // and go: one that turns the program away is replaced, twice at most.
  bool Launch(pid_t* pid) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (StartChild("desktop", display, pid))
        return true;
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
      StopServer();
      StartServer();
    }
    return false;
  }
  void StopServer() {
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
    server = -1;
  }
  void StartServer() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    if (server == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its number and then a newline, in two writes: the pipe stays open
    // until the newline came, or the server's second write fails and ends it.
    char buf[32] = {};
    size_t n = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (n < sizeof buf - 1 && std::memchr(buf, '\n', n) == nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        break;
      struct timeval tv {static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fds[0], &set);
      if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) != 1)
        break;
      const ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
      if (got <= 0)
        break;
      n += static_cast<size_t>(got);
    }
    close(fds[0]);
    ASSERT_NE(std::memchr(buf, '\n', n), nullptr) << "Xvfb did not start";
    display = ":" + std::to_string(std::atoi(buf));
    // The server takes clients once it accepts an X connection setup on its socket: a
    // connect alone can succeed before the server answers setups.
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(std::atoi(buf));
    bool up = false;
    for (int i = 0; i < 250 && !up; ++i) {
      up = AcceptsSetup(socketPath);
      if (!up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up) << "Xvfb takes no clients on " << socketPath;
  }
  void TearDown() override { StopServer(); }
  pid_t server = -1;
  std::string display;
};

TEST_F(RealDesktop, ALostDisplayEndsTheProgram) {
  const std::string marker = Marker("desktop");
  std::remove(marker.c_str());
  pid_t pid = 0;
  ASSERT_TRUE(Launch(&pid));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // waiting for input
  StopServer();
  const int status = WaitEnd(pid, 10000);
  ASSERT_NE(status, -1) << "the program went on after its display was gone";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(Exists(marker));
  std::remove(marker.c_str());
}

TEST_F(RealDesktop, TermEndsAProgramOnTheDesktop) {
  const std::string marker = Marker("desktop");
  std::remove(marker.c_str());
  pid_t pid = 0;
  ASSERT_TRUE(Launch(&pid));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = WaitEnd(pid, 10000);
  ASSERT_NE(status, -1) << "SIGTERM did not end the program";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Exists(marker));
  std::remove(marker.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    g_mode = argv[2];
    g_marker = argv[3];
    g_ready = std::atoi(argv[4]);
    return PlatRunWinMain(1, argv, ChildMain);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
