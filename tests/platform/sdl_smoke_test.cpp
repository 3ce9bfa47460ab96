// The desktop back end on a real X display (Xvfb): a window shows, a click
// through the desktop's event path reaches a child window, what the desktop window
// shows changes with it, the screen follows the window's size, and the close box
// ends the program. Skipped where
// xvfb-run is not installed.
//
// The test runs itself again under xvfb-run as "--sdl-child <png>"; that child
// uses TAV_DISPLAY=sdl and the program's own message loop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/sdl_backend.h"
#include "win/memory.h"
#include "win/windows.h"

namespace {

constexpr COLORREF kBefore = RGB(200, 0, 0);
constexpr COLORREF kAfter = RGB(0, 0, 200);
COLORREF g_colour = kBefore;
int g_clicks = 0;
std::vector<int> g_keys;   // WM_KEYDOWN virtual keys
std::string g_chars;       // WM_CHAR characters

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_KEYDOWN:
      g_keys.push_back(static_cast<int>(w));
      break;
    case WM_CHAR:
      g_chars += static_cast<char>(w);
      break;
    default:
      break;
  }
  return DefWindowProc(h, m, w, l);
}

LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONDOWN:
      ++g_clicks;
      g_colour = g_colour == kAfter ? kBefore : kAfter;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH b = CreateSolidBrush(g_colour);
      FillRect(dc, &rc, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProc(h, m, w, l);
  }
}

bool HaveProgram(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

uint32_t ShownPixel(int x, int y) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!plat::display::sdl::ReadShown(px, &w, &h) || x >= w || y >= h)
    return 0xFFFFFFFF;
  return px[static_cast<size_t>(y) * w + x];
}

// Runs the program's loop for at most ms milliseconds of real time, or until done().
template <class F>
bool RunUntil(int ms, F done, bool* quit) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG m;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        *quit = true;
        return done();
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    plat::display::FlushScreen();
    if (done())
      return true;
    usleep(10000);
  }
  return done();
}

int Child(const char* png) {
  if (!plat::display::sdl::Active()) {
    // Makes the back end by its first use.
    plat::display::CurrentBackend();
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = 1;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "SmokeFrame";
  RegisterClass(&wc);
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "SmokeChild";
  RegisterClass(&wc);
  HWND frame = CreateWindow("SmokeFrame", "Smoke", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, 0, 0, 1, nullptr);
  HWND child = CreateWindow("SmokeChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 50, 160, 100, frame,
                            static_cast<HMENU>(1), 1, nullptr);
  if (!plat::display::sdl::Active()) {
    std::fprintf(stderr, "smoke: the SDL back end did not start\n");
    return 3;
  }
  POINT p{20, 20};
  ClientToScreen(child, &p);
  bool quit = false;
  auto shows = [&](COLORREF c) {
    uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    return ShownPixel(p.x, p.y) == want;
  };
  if (!RunUntil(5000, [&] { return shows(kBefore); }, &quit)) {
    std::fprintf(stderr, "smoke: the window never showed the child (pixel %06X)\n", ShownPixel(p.x, p.y));
    return 4;
  }
  // A real click through the X test extension when xdotool is there, else through SDL's own queue.
  bool viaX = HaveProgram("xdotool");
  if (viaX) {
    int wx = 0, wy = 0;
    float scale = 1;
    plat::display::sdl::WindowPlace(&wx, &wy, &scale);
    char cmd[160];
    std::snprintf(cmd, sizeof cmd, "xdotool mousemove --sync %d %d click 1", wx + static_cast<int>(p.x * scale),
                  wy + static_cast<int>(p.y * scale));
    if (std::system(cmd) != 0) {
      std::fprintf(stderr, "smoke: xdotool failed\n");
      return 5;
    }
  } else if (!plat::display::sdl::PushClick(p.x, p.y)) {
    std::fprintf(stderr, "smoke: the click could not be queued\n");
    return 5;
  }
  if (!RunUntil(5000, [&] { return g_clicks > 0 && shows(kAfter); }, &quit)) {
    std::fprintf(stderr, "smoke: the click did not arrive (clicks %d, pixel %06X)\n", g_clicks, ShownPixel(p.x, p.y));
    return 6;
  }
  // Keys: a typed key through X when xdotool is there; the desktop's text input
  // made into ANSI through SDL's queue either way.
  SetFocus(frame);
  if (viaX && std::system("xdotool key q") != 0) {
    std::fprintf(stderr, "smoke: xdotool key failed\n");
    return 9;
  }
  if (viaX && !RunUntil(5000, [&] { return g_chars == "q"; }, &quit)) {
    std::fprintf(stderr, "smoke: the key from X did not arrive (chars \"%s\")\n", g_chars.c_str());
    return 9;
  }
  plat::display::sdl::PushTypedKey('e', "\xC3\xA9");  // e-acute from the desktop's input method
  std::string want = viaX ? "q\xE9" : "\xE9";
  if (!RunUntil(5000, [&] { return g_chars == want; }, &quit) ||
      std::count(g_keys.begin(), g_keys.end(), 'E') != 1) {
    std::fprintf(stderr, "smoke: keys did not arrive as expected (chars \"%s\", %zu key downs)\n", g_chars.c_str(),
                 g_keys.size());
    return 10;
  }
  // Text our program copies lands on the desktop's clipboard as UTF-8 with LF.
  if (OpenClipboard(frame)) {
    EmptyClipboard();
    const char text[] = "caf\xE9\r\nline";
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(mem), text, sizeof text);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
    CloseClipboard();
  }
  std::string desk = plat::display::sdl::DesktopClipboardText();
  if (desk != "caf\xC3\xA9\nline") {
    std::fprintf(stderr, "smoke: the desktop clipboard holds \"%s\"\n", desk.c_str());
    return 11;
  }
  // The hourglass shows at once, without the message loop, and ShowCursor hides it.
  HCURSOR wait = LoadCursor(0, IDC_WAIT);
  SetCursor(wait);
  uint16_t shown = 0;
  bool visible = false;
  if (!plat::display::sdl::ShownCursor(&shown, &visible) || shown != wait || !visible) {
    std::fprintf(stderr, "smoke: the desktop does not show the hourglass\n");
    return 13;
  }
  ShowCursor(FALSE);
  plat::display::sdl::ShownCursor(&shown, &visible);
  ShowCursor(TRUE);
  if (visible) {
    std::fprintf(stderr, "smoke: a hidden cursor still shows\n");
    return 13;
  }
  // The desktop window bears the frame's caption; resized, it gives the screen
  // its new size, the maximized frame fills it at once, and a click lands on
  // the child where it now is.
  if (plat::display::sdl::WindowTitle() != "Smoke") {
    std::fprintf(stderr, "smoke: the desktop window's title is \"%s\"\n", plat::display::sdl::WindowTitle().c_str());
    return 12;
  }
  if (viaX) {
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    RunUntil(500, [] { return false; }, &quit);
    if (std::system("xdotool search --name '^Smoke$' windowsize --sync 1000 700 >/dev/null 2>&1") != 0) {
      std::fprintf(stderr, "smoke: the desktop window could not be resized\n");
      return 12;
    }
    auto follows = [&] {
      RECT fc;
      GetClientRect(frame, &fc);
      POINT far{fc.right, fc.bottom};
      ClientToScreen(frame, &far);
      return GetSystemMetrics(SM_CXSCREEN) == 1000 && GetSystemMetrics(SM_CYSCREEN) == 700 && far.x == 1000 &&
             far.y == 700;
    };
    if (!RunUntil(3000, follows, &quit)) {
      std::fprintf(stderr, "smoke: the screen is %dx%d after the window was resized to 1000x700\n",
                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
      return 12;
    }
    p = POINT{20, 20};
    ClientToScreen(child, &p);
    int wx = 0, wy = 0;
    float scale = 1;
    plat::display::sdl::WindowPlace(&wx, &wy, &scale);
    char cmd[160];
    std::snprintf(cmd, sizeof cmd, "xdotool mousemove --sync %d %d click 1", wx + p.x, wy + p.y);
    if (std::system(cmd) != 0 || !RunUntil(5000, [&] { return g_clicks == 2 && shows(kBefore); }, &quit)) {
      std::fprintf(stderr, "smoke: the click in the resized window did not arrive (clicks %d)\n", g_clicks);
      return 12;
    }
  }
  RECT all{0, 0, static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN)), static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN))};
  if (!plat::display::WriteRasterPng(all, png)) {
    std::fprintf(stderr, "smoke: no screenshot written\n");
    return 7;
  }
  plat::display::sdl::PushClose();
  RunUntil(5000, [&] { return quit; }, &quit);
  if (!quit || IsWindow(frame)) {
    std::fprintf(stderr, "smoke: the close box did not end the program\n");
    return 8;
  }
  std::printf("smoke: click %s, screenshot %s\n", viaX ? "through X" : "through SDL", png);
  return 0;
}

std::string Self() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST(SdlSmoke, RealWindowTakesAClickAndCloses) {
  if (!HaveProgram("xvfb-run"))
    GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs xvfb); the SDL smoke test is skipped";
  // Named by this run's process: runs of other build trees may share the folder.
  const std::string tag = std::to_string(getpid());
  std::string png = ::testing::TempDir() + "sdl_smoke_" + tag + ".png";
  std::remove(png.c_str());
  // The desktop's own libraries keep a few allocations to the end; those are not ours.
  std::string supp = ::testing::TempDir() + "sdl_smoke_" + tag + ".lsan";
  if (FILE* sf = std::fopen(supp.c_str(), "w")) {
    std::fputs("leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX\nleak:libLLVM\nleak:dri.so\n", sf);
    std::fclose(sf);
  }
  std::string cmd = "env LSAN_OPTIONS=suppressions=" + supp + " TAV_DISPLAY=sdl TAV_SCREEN=640x480 xvfb-run -a -s '-screen 0 1400x1000x24' '" + Self() +
                    "' --sdl-child '" + png + "' 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, f))
    out += buf;
  int status = pclose(f);
  std::printf("%s", out.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  FILE* shot = std::fopen(png.c_str(), "rb");
  ASSERT_NE(shot, nullptr) << "no screenshot\n" << out;
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, shot), 8u);
  std::fclose(shot);
  std::remove(png.c_str());
  std::remove(supp.c_str());
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
}

// The key table against SDL's numbers (USB usage codes for scan codes; key
// symbols are the character for printable keys).
TEST(SdlKeys, DesktopKeysToVirtualKeys) {
  struct Case {
    int scancode, keycode, vk;
    bool extended;
  } cases[] = {
      {4, 'a', 'A', false},          // A
      {29, 'y', 'Y', false},         // the key at Z's place on a German layout gives Y
      {30, '1', '1', false},         {39, '0', '0', false},
      {40, '\r', VK_RETURN, false},  {41, 27, VK_ESCAPE, false},     {42, 8, VK_BACK, false},
      {43, '\t', VK_TAB, false},     {44, ' ', VK_SPACE, false},     {51, ';', VK_OEM_1, false},
      {55, '.', VK_OEM_PERIOD, false}, {58, 0, VK_F1, false},         {67, 0, VK_F10, false},
      {72, 0, VK_PAUSE, false},      {74, 0, VK_HOME, false},        {76, 127, VK_DELETE, false},
      {80, 0, VK_LEFT, false},       {82, 0, VK_UP, false},          {88, '\r', VK_RETURN, true},
      {95, 0, VK_NUMPAD7, false},    {224, 0, VK_CONTROL, false},    {228, 0, VK_CONTROL, true},
      {226, 0, VK_MENU, false},      {230, 0, VK_MENU, true},        {229, 0, VK_SHIFT, false},
      {127, 0, 0, false},            // a key we do not map (mute)
  };
  for (const Case& c : cases) {
    bool ext = !c.extended;
    EXPECT_EQ(plat::display::sdl::VirtualKeyOf(c.scancode, c.keycode, &ext), c.vk) << c.scancode;
    if (c.vk)
      EXPECT_EQ(ext, c.extended) << c.scancode;
  }
  EXPECT_EQ(plat::display::sdl::TextInputToAnsi("\xC3\xA9"), "\xE9");
  EXPECT_EQ(plat::display::sdl::TextInputToAnsi("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(plat::display::sdl::TextInputToAnsi("a\xE4\xB8\xAD" "b"), "ab") << "outside ANSI: dropped";
  EXPECT_EQ(plat::display::sdl::TextInputToAnsi("\xC3"), "") << "a cut sequence";
}

}  // namespace

// Without a desktop, and without TAV_DISPLAY asking for the headless screen,
// a program says so and ends with 1 when it makes its first window, instead
// of running on a screen nothing can reach.
TEST(SdlSmoke, NoDisplayEndsWithAMessage) {
  for (const char* display : {"", "TAV_DISPLAY=sdl "}) {
    SCOPED_TRACE(display);
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u TAV_DISPLAY -u SDL_VIDEODRIVER ") + display +
                      "'" + Self() + "' --first-window 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, f))
      out += buf;
    int status = pclose(f);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("no display could be opened"), std::string::npos) << out;
    EXPECT_NE(out.find("TAV_DISPLAY=headless"), std::string::npos) << out;
    EXPECT_EQ(out.find("made a window"), std::string::npos) << out;
  }
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--sdl-child")
    return Child(argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--first-window") {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = 1;
    wc.lpszClassName = "NoDisplay";
    RegisterClass(&wc);
    if (CreateWindow("NoDisplay", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 1, nullptr))
      std::printf("made a window\n");
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
