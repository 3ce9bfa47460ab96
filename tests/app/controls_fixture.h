// A headless screen with the memory manager, the resource library and a plain
// frame window, for the frame's shared controls. Errors that get shown are
// collected with their formatted texts instead of opening the error box.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "win/testing.h"
#include "win/windows.h"

namespace controls_test {

// PlainBox records an id of 0 because that hook receives no error id, so a test can tell it from a
// numbered error.
struct Shown {
  uint16_t id;
  std::string text;
};

// The static inside an inline function gives one list for the whole test program, created on first
// use; it outlives each test, so SetUp has to empty it.
inline std::vector<Shown>& ShownErrors() {
  static std::vector<Shown> v;
  return v;
}

inline int LoadText(uint16_t id, char* buffer, int size) { return LoadString(App().resources, id, buffer, size); }
// Returns at once with 1 instead of waiting for a user, so code that shows an error carries on and
// the test reads the text afterwards.
inline int RunBox(HWND, uint16_t, uint16_t id, const char* text) {
  ShownErrors().push_back({id, text});
  return 1;
}
inline int PlainBox(HWND, const char* text, const char*) {
  ShownErrors().push_back({0, text});
  return 1;
}
inline void NoBeep() {}
inline HWND FrameWindow() { return App().frame; }

inline LRESULT FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless(1024, 768);
    ASSERT_EQ(MMInit("/tmp"), 0);
    App().resources = LoadLibrary("TAVRES.DLL");
    // LoadLibrary reports failure with a value below 32 instead of a null handle, which is why
    // TearDown tests the same bound before freeing.
    ASSERT_GE(App().resources, 32);
    App().instance = GetModuleHandle(nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = App().instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "ControlsFrame";
    RegisterClass(&wc);
    // WS_CLIPCHILDREN keeps the frame's white background erase from painting over the child
    // controls whose pixels tests read.
    App().frame = CreateWindow("ControlsFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600, 0,
                               0, App().instance, nullptr);
    ASSERT_NE(App().frame, 0);
    ShowWindow(App().frame, SW_SHOW);
    // Runs the creation and paint messages first, so the clearing below also drops errors raised
    // while handling them.
    plat::test::PumpUntilIdle();
    ErrClear();
    ShownErrors().clear();
    ErrShowHooks hooks{LoadText, RunBox, PlainBox, NoBeep, FrameWindow};
    ErrSetShowHooks(&hooks);
  }
  // Runs even when an assertion stopped SetUp halfway, hence the checks on the frame and the
  // library handle. The window goes before the library and the memory manager, which its controls
  // may still need while being destroyed.
  void TearDown() override {
    ErrSetShowHooks(nullptr);
    ErrClear();
    if (App().frame != 0 && IsWindow(App().frame)) DestroyWindow(App().frame);
    App().frame = 0;
    if (App().resources >= 32) FreeLibrary(App().resources);
    App().resources = 0;
    MMTerminate();
  }
};

}  // namespace controls_test
