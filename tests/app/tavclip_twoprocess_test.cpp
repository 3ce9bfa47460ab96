// The clipboard layer between two programs: this test program starts itself
// again as another program of the session (headless, through the broker), which
// copies a link and a text; the layer here sees them without having opened the
// clipboard first, as the Edit menu asks before Paste and Paste Link, and the
// items of its own earlier copy are let go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavclip.h"
#include "ipc/client.h"
#include "win/entry.h"
#include "win/windows.h"

namespace {

constexpr const char* kDoneAtom = "TavClipTwoProgramsDone";

std::string SelfName() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

template <class F>
bool Eventually(F cond, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

HGLOBAL Block(const char* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(size));
  std::memcpy(GlobalLock(h), bytes, size);
  GlobalUnlock(h);
  return h;
}

std::vector<void*> g_freed;
void FreeItem(uint32_t, void* item, UINT) { g_freed.push_back(item); }
HGLOBAL RenderNothing(uint32_t, UINT) { return 0; }

LRESULT FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_RENDERFORMAT || m == WM_RENDERALLFORMATS || m == WM_DESTROYCLIPBOARD)
    return ClipRenderMessage(w, m, wp, lp);
  return DefWindowProc(w, m, wp, lp);
}

TEST(ClipTwoPrograms, AnotherProgramsCopyIsSeenBeforeTheClipboardIsOpened) {
  ASSERT_TRUE(plat::ipc::Connected()) << "this test program did not reach the broker";
  ASSERT_EQ(MMInit("/tmp"), 0);
  ClipResetForTest();
  App().instance = GetModuleHandle(nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = App().instance;
  wc.lpszClassName = "ClipTwoFrame";
  RegisterClass(&wc);
  App().frame = CreateWindow("ClipTwoFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, App().instance,
                             nullptr);
  ASSERT_NE(App().frame, 0);
  const UINT link = ClipRegisteredFormat(0);
  ASSERT_NE(link, 0u);

  // A copy of this program's own first: one private item.
  static int mine = 1;
  ASSERT_EQ(ClipOpen(), 0);
  ASSERT_EQ(ClipEmpty(7, FreeItem, RenderNothing), 0);
  ClipSetPrivate(&mine, CF_TAV_OBJ);
  ClipClose();
  EXPECT_EQ(ClipIsAvailable(CF_TAV_OBJ), 1);
  EXPECT_EQ(ClipIsAvailable(link), 0);

  const ATOM done = GlobalAddAtom(kDoneAtom);
  setenv("TAV_DISPLAY", "headless", 1);
  ASSERT_GE(WinExec((SelfName() + " --child copier").c_str(), SW_HIDE), 33u);
  // The other program's copy arrives; nothing here opens the clipboard for it.
  EXPECT_TRUE(Eventually([&] { return ClipIsAvailable(link) == 1; }, 20000)) << "the other program's link";
  EXPECT_EQ(ClipIsAvailable(CF_TEXT), 1);
  EXPECT_EQ(ClipIsAvailable(CF_TAV_OBJ), 0) << "this program's copy is gone";
  EXPECT_EQ(ClipGetPrivate(CF_TAV_OBJ), nullptr);
  EXPECT_EQ(g_freed, std::vector<void*>{&mine});
  EXPECT_EQ(ClipView().openCount, 0);
  ASSERT_EQ(ClipOpen(), 0);
  HANDLE h = ClipGetData(link);
  ASSERT_NE(h, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(h))), "VXW");
  GlobalUnlock(h);
  ClipClose();
  GlobalDeleteAtom(done);  // the other program may end
  DestroyWindow(App().frame);
  App().frame = 0;
}

// The other program: copies a link and a text, then waits until the test has
// looked (its atom is gone) and ends.
int CopierMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ClipTwoCopier";
  RegisterClass(&wc);
  HWND w = CreateWindow("ClipTwoCopier", "copier", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
  if (w == 0 || !OpenClipboard(w)) return 1;
  EmptyClipboard();
  static const char kLink[] = "VXW\0Untitled1\0Page 1\0";
  SetClipboardData(RegisterClipboardFormat("Link"), Block(kLink, sizeof kLink));
  SetClipboardData(CF_TEXT, Block("copied", 7));
  CloseClipboard();
  for (int i = 0; i < 600 && GlobalFindAtom(kDoneAtom) != 0; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  DestroyWindow(w);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // WinExec hands the child its command line as one word list in argv[1].
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::istringstream words(argv[i]);
    for (std::string w; words >> w;) args.push_back(w);
  }
  if (args.size() >= 2 && args[0] == "--child" && args[1] == "copier") {
    alarm(60);  // a parent that failed half-way leaves no program behind for long
    char* none[] = {argv[0], nullptr};
    return PlatRunWinMain(1, none, CopierMain);
  }
  plat::ipc::Connect();  // the test program is a program of the session too
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
