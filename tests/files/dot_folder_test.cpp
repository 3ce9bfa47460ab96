// The program and its documents in hidden folders: a copy of the program kept in
// ~/.cache starts without a message, and from a working folder in ~/.local it
// saves a drawing under a name typed with capitals and small letters, closes it
// and opens it again with its drawing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;
namespace fs = std::filesystem;

namespace {

// Looks among the visible top-level windows. The program's own window class is left out, so a main
// window with the same caption is not taken for the dialog. The answer is 0 when there is none.
HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

PresInst* Active() { return PresFromWindow(Frame().activePres); }

int ObjectsOnFirstPage(PresInst* p) {
  GPage* page = GPageListNth(p->pages, 1);
  int n = 0;
  // The page's background is an object in the same list and is not counted, so an empty page gives
  // 0.
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) n += o != page->background;
  return n;
}

// The command is posted and not sent, so the script step can return before a dialog opens; the
// next step then finds the dialog waiting.
void Command(UINT id) { PostMessage(App().frame, WM_COMMAND, id, 0); }

void Answer(const std::string& caption, const std::string& name) {
  HWND box = DialogTitled(caption);
  ASSERT_NE(box, 0) << caption;
  SetDlgItemText(box, 204, name.c_str());
  // OK is sent, so the dialog has taken the name before this step ends.
  SendMessage(box, WM_COMMAND, IDOK, 0);
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "/tmp";
}

std::string Documents() { return Home() + "/.local/share/talks"; }

// In the copy of the program: start, draw, save, close, open again.
void RunInHiddenFolders() {
  StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  ErrClear();
  ClearMessageBoxLog();
  // The starting values are all wrong answers, so a script step that did not run makes the checks
  // fail.
  size_t boxesAtStart = 99;
  bool errorAtStart = true;
  int drawn = 0, reopened = -1;
  std::string title;
  // One step is run whenever the program is idle. Opening a dialog and answering it are separate
  // steps because the dialog has to appear in between.
  SetIdleScript({
      [&] {
        boxesAtStart = MessageBoxLog().size();
        errorAtStart = DialogTitled("Error") != 0 || ErrCount(0, nullptr, nullptr) != 0;
        PresInst* p = Active();
        ASSERT_NE(p, nullptr);
        RectStyle style{};
        OogsDefaultStyle(p->view, &style);
        RECT a{100, 3000, 900, 1000}, b{2000, 5000, 4000, 2500};
        RectCreate(GPageListNth(p->pages, 1)->context, &a, &style);
        EllipseCreate(GPageListNth(p->pages, 1)->context, &b, &style);
        drawn = ObjectsOnFirstPage(p);
        Command(66);  // Save As
      },
      [&] { Answer("File Save As", "My Talk"); },
      [&] { Command(64); },  // Close
      [&] { Command(62); },  // Open
      [&] { Answer("File Open", "My Talk.pre"); },
      [&] {
        ASSERT_NE(Active(), nullptr);
        // Counted the same way as before saving, so the rectangle and the ellipse must give 2
        // again.
        reopened = ObjectsOnFirstPage(Active());
        title = Active()->file != nullptr ? Active()->file->path : "";
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  std::string line;
  // Returns once the last step has closed the main window. The steps hold the variables above by
  // reference, and these live until then.
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  EXPECT_EQ(boxesAtStart, 0u);
  EXPECT_FALSE(errorAtStart);
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(reopened, drawn) << title;
  EXPECT_TRUE(fs::exists(Documents() + "/My Talk.pre"));
  PresResetForTest();
}

}  // namespace

TEST(DotFolder, ProgramAndDocumentInHiddenFolders) {
  // The test starts a copy of its own program, which enters this same test again. The variable
  // tells the copy to do the real work; without this check it would copy and start itself without
  // end.
  if (std::getenv("TAV_DOT_FOLDER_CHILD") != nullptr) {
    RunInHiddenFolders();
    return;
  }
  // The program's copy, with the libraries it loads from its own folder.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path bin = Home() + "/.cache/tav/bin";
  // Leftovers of an earlier run are removed first, because copy_file refuses to replace a file and
  // an old document would satisfy the checks at the end.
  fs::remove_all(Home() + "/.cache/tav");
  fs::remove_all(Documents());
  fs::create_directories(bin);
  fs::create_directories(Documents());
  fs::copy_file(self, bin / self.filename());
  for (const auto& e : fs::directory_iterator(self.parent_path()))
    if (e.path().extension() == ".so") fs::create_symlink(e.path(), bin / e.path().filename());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(Documents().c_str()) != 0) _exit(3);
    // Set after the fork, so the parent's own environment stays as it was.
    setenv("TAV_DOT_FOLDER_CHILD", "1", 1);
    const std::string program = (bin / self.filename()).string();
    execl(program.c_str(), program.c_str(), "--gtest_filter=DotFolder.*", static_cast<char*>(nullptr));
    // Reached when the program could not be started. Codes 3 and 4 tell a failed change of folder
    // from a failed start, and _exit leaves the parent's buffered output alone.
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // The copy's test run ends with 0 when its own expectations held, which carries them over to
  // this process.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(Documents() + "/My Talk.pre"));
  // The name must be stored with its capitals as typed and must not appear a second time in small
  // letters.
  EXPECT_FALSE(fs::exists(Documents() + "/my talk.pre"));
}
