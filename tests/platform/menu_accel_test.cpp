// Accelerators and menus from a compiled resource library
// (tests/tools/data/loader.rc): the tables' virtual-key and character entries
// with Shift, Ctrl and Alt, keys posted by the program, and the menu of the
// window initialised before a command that is one of its items.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "resource/directory.h"
#include "resource/format.h"
#include "user_fixture.h"
#include "win/menu.h"

namespace {

using usertest::Rec;
using usertest::Seen;
using usertest::UserTest;
namespace test = plat::test;
namespace res = plat::res;

constexpr HMODULE kModule = 0x4243;

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

class MenuAccel : public UserTest {
protected:
  void SetUp() override {
    UserTest::SetUp();
    static void* lib = dlopen((ProgramFolder() + "/libtestres.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
      GTEST_SKIP() << "libtestres.so is not built: " << dlerror();
    auto fn = reinterpret_cast<res::BlobFunction>(dlsym(lib, res::kBlobSymbol));
    ASSERT_NE(fn, nullptr);
    size_t size = 0;
    const unsigned char* blob = fn(&size);
    res::AttachBlob(kModule, blob, size);
    // Menu 1: File (New 61, separator, Save 65 grayed "Ctrl+F1", More (Checked 70)), Help 99.
    menu = LoadMenu(kModule, MAKEINTRESOURCE(1));
    ASSERT_NE(menu, 0);
    accel = LoadAccelerators(kModule, MAKEINTRESOURCE(1));
    ASSERT_NE(accel, 0);
    wnd = Top(20, 20, 300, 200);
    ASSERT_TRUE(SetMenu(wnd, menu));
    test::PumpUntilIdle();
    Rec().seen.clear();
  }
  void TearDown() override {
    res::AttachBlob(kModule, nullptr, 0);
    UserTest::TearDown();
  }

  // The program's own loop: accelerators first.
  int Run() {
    int matched = 0;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (TranslateAccelerator(wnd, accel, &m)) {
        ++matched;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return matched;
  }
  std::vector<Seen> Notes() const {
    std::vector<Seen> out;
    for (const Seen& s : Rec().seen)
      if (s.hwnd == wnd && (s.msg == WM_INITMENU || s.msg == WM_INITMENUPOPUP || s.msg == WM_COMMAND ||
                            s.msg == WM_SYSCOMMAND))
        out.push_back(s);
    return out;
  }

  HMENU menu = 0;
  HACCEL accel = 0;
  HWND wnd = 0;
};

TEST_F(MenuAccel, LoadsTheMenuTemplate) {
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  HMENU file = GetSubMenu(menu, 0);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuState(menu, 65, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 70, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), static_cast<UINT>(MF_HELP));
  char buf[32];
  EXPECT_EQ(GetMenuString(menu, 65, buf, sizeof buf, MF_BYCOMMAND), 13);
  EXPECT_STREQ(buf, "&Save\tCtrl+F1");
  EXPECT_EQ(LoadMenu(kModule, MAKEINTRESOURCE(77)), 0);
  EXPECT_EQ(LoadAccelerators(kModule, "missing"), 0);
}

TEST_F(MenuAccel, ClassMenuIsLoadedForTopLevelWindows) {
  WNDCLASS wc{};
  wc.lpfnWndProc = usertest::RecordingProc;
  wc.hInstance = kModule;
  wc.lpszMenuName = MAKEINTRESOURCE(1);
  wc.lpszClassName = "WithMenu";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindow("WithMenu", "M", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, kModule, nullptr);
  HMENU m = GetMenu(w);
  ASSERT_NE(m, 0);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  // A menu given to CreateWindow wins; children never take one.
  HMENU own = CreateMenu();
  HWND w2 = CreateWindow("WithMenu", "M", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, own, kModule, nullptr);
  EXPECT_EQ(GetMenu(w2), own);
  HWND c = CreateWindow("WithMenu", "", WS_CHILD, 0, 0, 20, 20, w, static_cast<HMENU>(5), kModule, nullptr);
  EXPECT_EQ(GetMenu(c), 0);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(m));
}

TEST_F(MenuAccel, EntriesByKeyAndModifiers) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    UINT command;  // 0: none
  } cases[] = {
      {"F1", [] { test::KeyPress(VK_F1); }, 958},
      {"Shift+Insert", [] { test::KeyDown(VK_SHIFT); test::KeyPress(VK_INSERT); test::KeyUp(VK_SHIFT); }, 144},
      {"Insert alone", [] { test::KeyPress(VK_INSERT); }, 0},
      {"Shift+F1 matches nothing", [] { test::KeyDown(VK_SHIFT); test::KeyPress(VK_F1); test::KeyUp(VK_SHIFT); }, 0},
      {"Alt+a character", [] { test::KeyDown(VK_MENU); test::KeyPress('A'); test::KeyUp(VK_MENU); }, 300},
      {"a without Alt", [] { test::TypeText("a"); }, 0},
      {"Ctrl+B character", [] { test::KeyDown(VK_CONTROL); test::KeyPress('B'); test::KeyUp(VK_CONTROL); }, 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec().seen.clear();
    c.keys();
    int matched = Run();
    std::vector<UINT> ids;
    for (const Seen& s : Notes())
      if (s.msg == WM_COMMAND) {
        ids.push_back(static_cast<UINT>(s.wp));
        EXPECT_EQ(s.lp, MAKELONG(0, 1));
      }
    if (c.command) {
      EXPECT_EQ(matched, 1);
      EXPECT_EQ(ids, std::vector<UINT>{c.command});
    } else {
      EXPECT_EQ(matched, 0);
      EXPECT_TRUE(ids.empty());
    }
  }
}

TEST_F(MenuAccel, PostedKeysAreTranslatedToo) {
  // As a function-key bar does: the key posted with the extended bit.
  PostMessage(wnd, WM_KEYDOWN, VK_F1, static_cast<LPARAM>(1 | (1L << 24)));
  PostMessage(wnd, WM_KEYUP, VK_F1, static_cast<LPARAM>(1 | (1L << 24) | (3L << 30)));
  EXPECT_EQ(Run(), 1);
  std::vector<Seen> n = Notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].wp, 958u);
}

TEST_F(MenuAccel, MenuItemCommandsInitialiseTheMenuAndHonourGraying) {
  HMENU file = GetSubMenu(menu, 0);
  auto ctrlF1 = [] {
    test::KeyDown(VK_CONTROL);
    test::KeyPress(VK_F1);
    test::KeyUp(VK_CONTROL);
  };
  // Save (65) is grayed: the menu is initialised, the command is not sent, the key is still taken.
  ctrlF1();
  EXPECT_EQ(Run(), 1);
  std::vector<Seen> n = Notes();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].msg, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(n[0].wp, menu);
  EXPECT_EQ(n[1].msg, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(n[1].wp, file);
  EXPECT_EQ(n[1].lp, MAKELONG(0, 0));
  // The owner's graying enables it on WM_INITMENUPOPUP: now it is sent.
  Rec().seen.clear();
  Rec().on[WM_INITMENUPOPUP] = [file](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
    if (wp == file)
      EnableMenuItem(file, 65, MF_BYCOMMAND | MF_ENABLED);
    return 0;
  };
  // The entry is NOINVERT: the File title is not shown inverted while the command runs.
  bool inverted = true;
  Rec().on[WM_COMMAND] = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    inverted = (GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE) != 0;
    return 0;
  };
  ctrlF1();
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(inverted);
  n = Notes();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[2].msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(n[2].wp, 65u);
  EXPECT_EQ(n[2].lp, MAKELONG(0, 1));
  // A command that is no menu item is sent without touching the menu.
  Rec().seen.clear();
  test::KeyPress(VK_F1);
  Run();
  n = Notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].msg, static_cast<UINT>(WM_COMMAND));
}

TEST_F(MenuAccel, BadTablesAndMessagesAreRefused) {
  MSG m{wnd, WM_KEYDOWN, VK_F1, 1, 0, {0, 0}};
  EXPECT_EQ(TranslateAccelerator(wnd, 0x1234, &m), 0);
  EXPECT_EQ(TranslateAccelerator(wnd, accel, nullptr), 0);
  EXPECT_EQ(TranslateAccelerator(0x7777, accel, &m), 0);
  MSG up{wnd, WM_KEYUP, VK_F1, 1, 0, {0, 0}};
  EXPECT_EQ(TranslateAccelerator(wnd, accel, &up), 0);
}

}  // namespace
