// The DDE server between two programs: this test program starts itself again as
// the presentation program (headless, reached through the session's broker),
// finds it by a broadcast initiate, takes a page picture from it and ends it with
// the System topic's StdExit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/join.h"
#include "app/tavapp.h"
#include "ipc/client.h"
#include "win/entry.h"
#include "win/windows.h"

namespace {

struct Received {
  UINT message;
  HWND from;
  WORD lo, hi;
};
std::vector<Received> g_got;

LRESULT ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_DDE_FIRST && message <= WM_DDE_LAST) {
    g_got.push_back({message, static_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam)});
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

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
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

int CountRecords(HDC, HANDLETABLE*, METARECORD*, int, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 1;
}

TEST(DdeServerTwoPrograms, APagePictureAndStdExitFromAnotherProgram) {
  ASSERT_TRUE(plat::ipc::Connected()) << "this test program did not reach the broker";
  WNDCLASS wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "TestDdeClient2";
  RegisterClass(&wc);
  HWND client = CreateWindow("TestDdeClient2", "client", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(client, 0);

  setenv("TAV_DISPLAY", "headless", 1);
  ASSERT_GE(WinExec((SelfName() + " --child server").c_str(), SW_HIDE), 33u);

  // The program answers once its frame is up.
  const ATOM app = GlobalAddAtom("VXW");
  std::vector<Received> acks;
  ASSERT_TRUE(Eventually(
      [&] {
        g_got.clear();
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, client, MAKELPARAM(app, 0));
        Pump();
        for (const Received& r : g_got)
          if (r.message == WM_DDE_ACK) acks.push_back(r);
        return !acks.empty();
      },
      30000));
  GlobalDeleteAtom(app);
  HWND system = 0, talk = 0;
  for (const Received& r : acks) {
    char topic[256] = "";
    GlobalGetAtomName(r.hi, topic, sizeof topic);
    if (std::strcmp(topic, "System") == 0)
      system = r.from;
    else
      talk = r.from;
    GlobalDeleteAtom(r.lo);
    GlobalDeleteAtom(r.hi);
  }
  ASSERT_NE(system, 0);
  ASSERT_NE(talk, 0) << "the presentation the program starts with";

  // A picture of its first page, readable here.
  g_got.clear();
  PostMessage(talk, WM_DDE_REQUEST, client, MAKELPARAM(CF_METAFILEPICT, GlobalAddAtom("Page 1")));
  ASSERT_TRUE(Eventually([] { return !g_got.empty(); }, 10000));
  ASSERT_EQ(g_got[0].message, WM_DDE_DATA);
  HGLOBAL block = g_got[0].lo;
  GlobalDeleteAtom(g_got[0].hi);
  auto* d = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(d, nullptr);
  int16_t format = 0;
  HGLOBAL picture = 0;
  std::memcpy(&format, d + 2, 2);
  std::memcpy(&picture, d + 4, sizeof picture);
  GlobalUnlock(block);
  EXPECT_EQ(format, CF_METAFILEPICT);
  auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture));
  ASSERT_NE(mfp, nullptr);
  int records = 0;
  HDC screen = GetDC(0);
  EnumMetaFile(screen, mfp->hMF, CountRecords, reinterpret_cast<LPARAM>(&records));
  ReleaseDC(0, screen);
  EXPECT_GT(records, 0) << "the page's picture plays here";
  DeleteMetaFile(mfp->hMF);
  GlobalUnlock(picture);
  GlobalFree(picture);
  GlobalFree(block);

  // StdExit ends the other program.
  const char text[] = "[StdExit]";
  HGLOBAL commands = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(commands), text, sizeof text);
  GlobalUnlock(commands);
  g_got.clear();
  PostMessage(system, WM_DDE_EXECUTE, client, MAKELPARAM(0, commands));
  ASSERT_TRUE(Eventually([] { return !g_got.empty(); }, 10000));
  EXPECT_EQ(g_got[0].message, WM_DDE_ACK);
  EXPECT_EQ(g_got[0].lo, 0x8000);
  GlobalFree(commands);
  // Its conversations end as it closes; answer them.
  EXPECT_TRUE(Eventually(
      [&] {
        for (Received& r : g_got)
          if (r.message == WM_DDE_TERMINATE && r.from) {
            PostMessage(r.from, WM_DDE_TERMINATE, client, 0);
            r.from = 0;
          }
        return !IsWindow(system) && !IsWindow(talk);
      },
      15000))
      << "the program ended";
  DestroyWindow(client);
}

int ServerMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmdLine, int show) {
  TavJoinSubsystems();
  return WinMain(instance, prev, cmdLine, show);
}

}  // namespace

int main(int argc, char** argv) {
  // WinExec hands the child its command line as one word list in argv[1].
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::istringstream words(argv[i]);
    for (std::string w; words >> w;) args.push_back(w);
  }
  if (args.size() >= 2 && args[0] == "--child" && args[1] == "server") {
    alarm(120);  // a parent that failed half-way leaves no program behind for long
    char* none[] = {argv[0], nullptr};
    return PlatRunWinMain(1, none, ServerMain);
  }
  plat::ipc::Connect();  // the test program is a program of the session too
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
