// The end of the session: SIGTERM and a lost desktop end the program as a
// log-off does.
#include "user/session.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "display/backend.h"
#include "kernel/dospath.h"
#include "win/user.h"

namespace plat::session {
namespace {

// Seconds a program too busy to look at its queue has before SIGTERM ends it at once.
constexpr unsigned kGraceSeconds = 3;

volatile sig_atomic_t g_term = 0;
bool g_installed = false;
bool g_ending = false;

void OnTerm(int) {
  g_term = 1;
  alarm(kGraceSeconds);
}

void OnAlarm(int) {
  if (g_term)
    _exit(0);
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for the desktop wakes to see it
  sigaction(signal, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  Handle(SIGTERM, OnTerm);
  Handle(SIGALRM, OnAlarm);
  g_installed = true;
}

void TakeTermSignal() {
  if (g_installed)
    Handle(SIGTERM, OnTerm);
}

void CheckPending() {
  if (g_term && !g_ending)
    End(0, nullptr);
}

void End(int code, const char* why) {
  if (g_ending)
    _exit(code);
  g_ending = true;
  if (why)
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  display::AbandonDesktop();
  std::vector<HWND> tops;
  for (HWND h = GetTopWindow(0); h; h = GetWindow(h, GW_HWNDNEXT))
    tops.push_back(h);
  for (HWND h : tops)
    if (IsWindow(h))
      SendMessage(h, WM_ENDSESSION, TRUE, 0);
  dos::RemoveOwnTemporaries();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace plat::session
