// The File commands as a user meets them: a drawing saved with Save As under a
// new name, the window closed, the file opened again from File Open with its
// drawing; a second Open of the same name is refused; a cancelled Save As
// keeps the window as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/iofile.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

int PresentationCount() {
  int n = 0;
  for (const WindowInfo& w : WindowTree()) n += w.className == "VXWMdiPres";
  return n;
}

PresInst* Active() { return PresFromWindow(Frame().activePres); }

int ObjectsOnFirstPage(PresInst* p) {
  GPage* page = GPageListNth(p->pages, 1);
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) n += o != page->background;
  return n;
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/filecmd";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dos = "C:" + dir;
    for (char& c : dos)
      if (c == '/') c = '\\';
  }
  void TearDown() override { PresResetForTest(); }
  int Run(std::vector<Step> steps) {
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  void Command(UINT id) { PostMessage(App().frame, WM_COMMAND, id, 0); }
  // Types a name into field 204 of the dialog and presses OK.
  void Answer(const std::string& caption, const std::string& name) {
    HWND box = DialogTitled(caption);
    ASSERT_NE(box, 0) << caption;
    SetDlgItemText(box, 204, name.c_str());
    SendMessage(box, WM_COMMAND, IDOK, 0);
  }
  std::string dir, dos;
};

TEST_F(FileCommands, DrawingSavedUnderANewNameOpensAgain) {
  int drawn = 0, reopened = -1, windowsAfterClose = -1, refusedWindows = -1;
  std::string title;
  const int rc = Run({
      [&] {
        PresInst* p = Active();
        ASSERT_NE(p, nullptr);
        RectStyle style{};
        OogsDefaultStyle(p->view, &style);
        RECT a{100, 3000, 900, 1000}, b{2000, 5000, 4000, 2500};
        RectCreate(GPageListNth(p->pages, 1)->context, &a, &style);
        EllipseCreate(GPageListNth(p->pages, 1)->context, &b, &style);
        drawn = ObjectsOnFirstPage(p);
        Command(66);
      },
      [&] { Answer("File Save As", dos + "\\talk"); },
      [&] {
        title = Active() != nullptr ? std::string(Active()->file != nullptr ? Active()->file->path : "") : "";
        Command(64);
      },
      [&] {
        windowsAfterClose = PresentationCount();
        Command(62);
      },
      [&] { Answer("File Open", dos + "\\talk.pre"); },
      [&] {
        ASSERT_NE(Active(), nullptr);
        reopened = ObjectsOnFirstPage(Active());
        Command(62);  // the same name again
      },
      [&] { Answer("File Open", dos + "\\TALK.PRE"); },
      [&] {
        HWND box = DialogTitled("Error");
        if (box != 0) SendMessage(box, WM_COMMAND, IDOK, 0);
        refusedWindows = PresentationCount();
      },
      [&] { PostMessage(App().frame, WM_CLOSE, 0, 0); },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(drawn, 2);
  EXPECT_NE(title.find("TALK.PRE"), std::string::npos) << title;
  EXPECT_TRUE(std::filesystem::exists(dir + "/talk.pre") || std::filesystem::exists(dir + "/TALK.PRE"));
  EXPECT_EQ(windowsAfterClose, 0);
  EXPECT_EQ(reopened, drawn);
  EXPECT_EQ(refusedWindows, 1);  // already open: no second window
}

TEST_F(FileCommands, CancelledSaveAsKeepsTheWindow) {
  PresDocFile* before = reinterpret_cast<PresDocFile*>(1);
  PresDocFile* after = nullptr;
  const int rc = Run({
      [&] {
        before = Active()->file;
        Command(66);
      },
      [&] {
        HWND box = DialogTitled("File Save As");
        ASSERT_NE(box, 0);
        SendMessage(box, WM_COMMAND, IDCANCEL, 0);
      },
      [&] {
        after = Active()->file;
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(before, after);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(FileCommands, DirectoryMakesTheTypedFolderCurrent) {
  std::filesystem::create_directories(dir + "/sub");
  char now[IO_PATH_SIZE] = "", missing[IO_PATH_SIZE] = "";
  const int rc = Run({
      [&] { Command(67); },
      [&] { Answer("File Directory", dos + "\\nosuch"); },
      [&] {
        HWND box = DialogTitled("Error");
        if (box != 0) SendMessage(box, WM_COMMAND, IDOK, 0);
        HWND still = DialogTitled("File Directory");
        std::snprintf(missing, sizeof missing, "%s", still != 0 ? "stayed" : "");
        Answer("File Directory", dos + "\\sub");
      },
      [&] {
        IOGetCurDir(now, sizeof now);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(missing, "stayed");
  EXPECT_EQ(IOCompareNames(now, (dos + "\\sub").c_str()), 0) << now;
}

TEST_F(FileCommands, ModifiedWindowsAskBeforeTheyClose) {
  int afterCancel = -1, afterNo = -1, exitAsked = 0;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 0);  // Confirm
        UndoDataChanged(Active(), 1, 0);
        ASSERT_NE(SendMessage(Frame().activePres, WM_PRES_QUERY_CHANGED, 0, 0), 0);
        Command(64);
      },
      [&] {
        HWND box = DialogTitled("Close Window");
        ASSERT_NE(box, 0);
        SendMessage(box, WM_COMMAND, IDCANCEL, 0);
      },
      [&] {
        afterCancel = PresentationCount();
        Command(64);
      },
      [&] {
        HWND box = DialogTitled("Close Window");
        ASSERT_NE(box, 0);
        SendMessage(box, WM_COMMAND, 234, 0);  // No: discard
      },
      [&] {
        afterNo = PresentationCount();
        Command(61);
      },
      [&] {
        UndoDataChanged(Active(), 1, 0);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
      [&] {
        HWND box = DialogTitled("Exit Vexamo");
        exitAsked = box != 0;
        if (box != 0) SendMessage(box, WM_COMMAND, 234, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(afterCancel, 1);
  EXPECT_EQ(afterNo, 0);
  EXPECT_EQ(exitAsked, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
