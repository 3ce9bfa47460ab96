// Shared set-up for the window manager's tests: a fresh headless screen and a
// window class whose procedure records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "win/testing.h"
#include "win/windows.h"

namespace usertest {

// Keeps only the values of wp and lp: what a pointer in lp refers to may be gone by the time a
// test reads the entry.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Handlers by message; unhandled messages go to DefWindowProc.
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

struct Recorder {
  std::vector<Seen> seen;
  std::map<UINT, Handler> on;
  bool recordAll = true;
};

// One instance is shared by everything in the test program and outlives each test, so the fixture
// has to reset it.
inline Recorder& Rec() {
  static Recorder r;
  return r;
}

inline LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Recorded before any handling, so messages sent from within a handler come after the one that
  // caused them. A handler must not replace its own entry in the map while it runs.
  Rec().seen.push_back(Seen{h, m, w, l});
  auto it = Rec().on.find(m);
  if (it != Rec().on.end())
    return it->second(h, m, w, l);
  return DefWindowProc(h, m, w, l);
}

// With h 0 the messages of all windows count, and with an empty list all message numbers do. The
// order of arrival is kept.
inline std::vector<UINT> MessagesOf(HWND h, std::initializer_list<UINT> only = {}) {
  std::vector<UINT> out;
  for (const Seen& s : Rec().seen) {
    if (h && s.hwnd != h)
      continue;
    if (only.size() && std::find(only.begin(), only.end(), s.msg) == only.end())
      continue;
    out.push_back(s.msg);
  }
  return out;
}

class UserTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::test::StartHeadless(640, 480);
    plat::test::ClearEvents();
    Rec() = Recorder{};
    Register("Rec", 0, 8, COLOR_WINDOW + 1);
    Register("RecDbl", CS_DBLCLKS, 0, COLOR_WINDOW + 1);
  }
  // Handlers often hold references to a test's locals, so none may outlive the test body.
  void TearDown() override { Rec() = Recorder{}; }

  static void Register(const char* name, UINT style, int wndExtra, int brush) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = wndExtra;
    wc.cbClsExtra = 4;
    wc.hInstance = 1;
    wc.hbrBackground = static_cast<HBRUSH>(brush);
    wc.lpszClassName = name;
    // A failed assertion here leaves only Register, not the test that called it.
    ASSERT_NE(RegisterClass(&wc), 0) << name;
  }

  static HWND Top(int x = 10, int y = 10, int w = 200, int h = 150, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  const char* cls = "Rec", const char* title = "Top") {
    return CreateWindow(cls, title, style, x, y, w, h, 0, 0, 1, nullptr);
  }
  static HWND Child(HWND parent, int x, int y, int w, int h, int id = 1, DWORD style = WS_CHILD | WS_VISIBLE,
                    const char* cls = "Rec") {
    return CreateWindow(cls, "", style, x, y, w, h, parent, static_cast<HMENU>(id), 1, nullptr);
  }
};

}  // namespace usertest
