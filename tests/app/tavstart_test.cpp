// The program started in-process on the headless screen: start-up, command line,
// the message loop's accelerator rules, the compose key, errors and the way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd_seams.h"
#include "app/codepage.h"
#include "app/program/join.h"
#include "app/err.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/utils.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class TavStart : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
    ClearEvents();
    unsetenv("TAVDEBUG");
  }
  void TearDown() override {
    SetRealMode(false);
    PresResetForTest();
  }

  int Run(const std::string& commandLine, std::vector<Step> steps, int show = SW_SHOWNORMAL) {
    SetIdleScript(std::move(steps));
    std::string line = commandLine;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), show);
  }
};

std::vector<WindowInfo> WindowsOf(const std::string& cls) {
  std::vector<WindowInfo> out;
  for (const WindowInfo& w : WindowTree())
    if (w.className == cls) out.push_back(w);
  return out;
}

// The visible dialog whose caption is the given one, or 0.
HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

std::string ItemText(HWND dialog, int id) {
  char text[600] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

std::string TempDir() {
  const char* home = std::getenv("HOME");
  return home ? home : "/tmp";
}

// The DOS path of a Linux path under the default C: mapping.
std::string DosPath(const std::string& linuxPath) {
  std::string p = "C:" + linuxPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// An empty presentation file: the header record with an automatic reservation,
// the format marker and the end record.
void WriteNativeFile(const std::string& linuxPath) {
  uint8_t h[68 + 12 + 4] = {0x00, 0x01, 64, 0, 'K', 'U', 'V', 'O', 64, 0, 4, 0, 1, 0, 0, 0, 8, 0, 1, 0, 9, 0, 1, 0, 9, 0};
  std::memcpy(h + 26, "OSPR", 4);
  h[62] = 1;
  h[68] = 39;
  h[70] = 8;
  h[80] = 14;
  std::FILE* f = std::fopen(linuxPath.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(h, 1, sizeof h, f);
  std::fclose(f);
}

// A window shows its file by the path, relative to the current folder where it can be.
bool ShowsFile(const std::string& title, const std::string& name) {
  if (title == name || name == "Untitled1") return title == name;
  return title.size() > name.size() && title.compare(title.size() - name.size() - 1, std::string::npos, "\\" + name) == 0;
}

}  // namespace

TEST_F(TavStart, ShowsMaximizedFrameWithMenuAndUntitledPresentation) {
  WindowInfo frame, child;
  HMENU menu = 0;
  int rc = Run("", {[&] {
    auto frames = WindowsOf("VXWApp");
    ASSERT_EQ(frames.size(), 1u);
    frame = frames[0];
    menu = GetMenu(frame.hwnd);
    auto kids = WindowsOf("VXWMdiPres");
    ASSERT_EQ(kids.size(), 1u);
    child = kids[0];
  }});
  EXPECT_EQ(rc, 0);
  // The first presentation opens maximized, so the frame's caption carries its title.
  EXPECT_EQ(frame.title, "Vexamo Graphics - [Untitled1]");
  EXPECT_TRUE(frame.style & WS_MAXIMIZE);
  EXPECT_TRUE(frame.visible);
  EXPECT_NE(menu, 0);
  EXPECT_EQ(child.title, "Untitled1");
  EXPECT_TRUE(child.style & WS_MAXIMIZE);
  // The loop ended with the frame still up: it is gone afterwards, and so is the child.
  EXPECT_TRUE(WindowsOf("VXWApp").empty());
  EXPECT_TRUE(WindowsOf("VXWMdiPres").empty());
}

TEST_F(TavStart, AnyShowCommandButMinNoActiveMaximizes) {
  for (int show : {SW_SHOWNORMAL, SW_SHOW, SW_SHOWMINNOACTIVE}) {
    SetUp();
    uint32_t style = 0;
    Run("", {[&] { style = WindowsOf("VXWApp").at(0).style; }}, show);
    if (show == SW_SHOWMINNOACTIVE) EXPECT_TRUE(style & WS_MINIMIZE) << show;
    else EXPECT_TRUE(style & WS_MAXIMIZE) << show;
  }
}

TEST_F(TavStart, FileExitAndCloseBoxEndWithZero) {
  for (UINT how : {0u, 1u}) {
    SetUp();
    int rc = Run("", {[&] {
                        HWND frame = App().frame;
                        if (how == 0) PostMessage(frame, WM_COMMAND, CMD_FILE_EXIT, 0);
                        else PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
                      },
                      [] { FAIL() << "the program did not end"; }});
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(QuitReceived());
    EXPECT_TRUE(WindowsOf("VXWApp").empty());
  }
}

// The user closes the frame from its system menu: a click on the system box,
// then Close chosen with its key.
TEST_F(TavStart, SystemMenuCloseEnds) {
  int rc = Run("", {[] {
                      HWND frame = App().frame;
                      RECT r;
                      GetWindowRect(frame, &r);
                      for (int y = r.top; y < r.top + 40; ++y)
                        for (int x = r.left; x < r.left + 40; ++x)
                          if (SendMessage(frame, WM_NCHITTEST, 0, MAKELONG(x, y)) == HTSYSMENU) {
                            Click(x + 2, y + 2);
                            return;
                          }
                      FAIL() << "no system box";
                    },
                    [] { KeyPress('C'); },
                    [] { FAIL() << "the program did not end"; }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(QuitReceived());
}

TEST_F(TavStart, CommandWithoutHandlerShowsErrorBox) {
  std::string text, caption;
  int rc = Run("", {[] { PostMessage(App().frame, WM_COMMAND, 777, 0); },
                    [&] {
                      HWND box = DialogTitled("Error");
                      ASSERT_NE(box, 0);
                      text = ItemText(box, 13);
                      KeyPress(VK_RETURN);
                    },
                    [&] { EXPECT_EQ(DialogTitled("Error"), 0); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, "Command 777 not implemented.");
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

TEST_F(TavStart, RealModeShowsMessageAndFails) {
  SetRealMode(true);
  std::string text;
  int rc = Run("", {[&] {
    HWND box = DialogTitled("Error");
    ASSERT_NE(box, 0);
    text = ItemText(box, 13);
    KeyPress(VK_RETURN);
  }});
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text, "This program does not run in real mode.");
  EXPECT_TRUE(WindowsOf("VXWApp").empty());
}

TEST_F(TavStart, CommandLineIsTakenApart) {
  struct Case {
    const char* line;
    int print;
    const char* name;  // null: no file
  } cases[] = {
      {"", 0, nullptr},
      {"/p", 1, nullptr},
      {"/P  pic.pre", 1, "pic.pre"},
      {"/p pic", 1, "pic"},
      {"  pic", 0, "pic"},
      {"-x", 0, nullptr},
      {"/p -x", 1, nullptr},
      {"/pq pic", 0, "/pq pic"},  // the switch is a word of its own
      // Linux paths that begin with "/p" name a file
      {"/projects/talk.pre", 0, "/projects/talk.pre"},
      {"/Pictures/a.pre /projects/b.pre", 0, "/Pictures/a.pre /projects/b.pre"},
      {"/p /projects/a.pre", 1, "/projects/a.pre"},
      {"/P\t/pub/show", 1, "/pub/show"},
      {"/home/me/show.pre", 0, "/home/me/show.pre"},
  };
  for (const Case& c : cases) {
    AppCommandLine cl = AppParseCommandLine(c.line);
    EXPECT_EQ(cl.print, c.print) << c.line;
    if (c.name == nullptr) EXPECT_EQ(cl.name, nullptr) << c.line;
    else EXPECT_STREQ(cl.name, c.name) << c.line;
  }
}

TEST_F(TavStart, CommandLineNamesTheFirstPresentation) {
  std::string dir = TempDir();
  WriteNativeFile(dir + "/SHOW.PRE");
  WriteNativeFile(dir + "/NOTES.TXT");
  struct Case {
    std::string line;
    std::string title;
  } cases[] = {
      {DosPath(dir + "/SHOW"), "SHOW.PRE"},       // ".PRE" added
      {DosPath(dir + "/NOTES.TXT"), "NOTES.TXT"},  // any extension kept
      {"/p", "Untitled1"},                          // nothing to print: a new presentation
      {"-" + DosPath(dir + "/SHOW"), "Untitled1"},  // a leading "-" names nothing
      {dir + "/SHOW", "SHOW.PRE"},                 // a Linux path, as a user types it
      {"/proc/.." + dir + "/SHOW", "SHOW.PRE"},    // one that begins with "/p"
  };
  for (const Case& c : cases) {
    SetUp();
    std::string title;
    int rc = Run(c.line, {[&] { title = WindowsOf("VXWMdiPres").at(0).title; }});
    EXPECT_EQ(rc, 0) << c.line;
    EXPECT_TRUE(ShowsFile(title, c.title)) << c.line << ": " << title;
  }
}

TEST_F(TavStart, PrintFlagPrintsAndEnds) {
  std::string dir = TempDir();
  WriteNativeFile(dir + "/PRINT.PRE");
  int rc = Run("/p " + DosPath(dir + "/PRINT"), {[] { FAIL() << "the program did not end after printing"; }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(QuitReceived());
}

TEST_F(TavStart, LinuxPathsBeginningWithPOpenAndNeverPrint) {
  std::string dir = TempDir();
  for (const char* name : {"/PRINT.PRE", "/OTHER.PRE"}) WriteNativeFile(dir + name);
  // Printing with a Linux path of the file.
  SetUp();
  EXPECT_EQ(Run("/p /proc/.." + dir + "/PRINT", {[] { FAIL() << "the program did not end after printing"; }}), 0);
  EXPECT_TRUE(QuitReceived());
  // A path beginning with "/p" opens and does not print: the program keeps running.
  SetUp();
  std::string title;
  EXPECT_EQ(Run("/proc/.." + dir + "/OTHER.PRE", {[&] {
                  title = WindowsOf("VXWMdiPres").at(0).title;
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }}),
            0);
  EXPECT_TRUE(ShowsFile(title, "OTHER.PRE")) << title;
}

TEST_F(TavStart, BadFileNamesStartUntitledAndReport) {
  std::string longName(300, 'A');
  std::string missing = DosPath(TempDir() + "/NOSUCH");
  // A presentation file cut short: its end record is missing.
  std::string broken = TempDir() + "/BROKEN.PRE";
  WriteNativeFile(broken);
  std::filesystem::resize_file(broken, std::filesystem::file_size(broken) - 4);
  struct Case {
    std::string line;
    std::string start;  // the start of the reported text
    int rc = 0;         // printing a file that cannot be opened ends with 1
  } cases[] = {
      {longName, "Directory path name AAAA"},
      {"/p " + longName, "Directory path name AAAA", 1},
      {std::string(5000, 'B') + " more words", "Directory path name BBBB"},
      {missing, "Cannot find file "},
      {"/p " + missing, "Cannot find file ", 1},
      {DosPath(broken), "Corrupted Osprel File."},
  };
  for (const Case& c : cases) {
    SetUp();
    std::string title, text;
    int rc = Run(c.line, {[&] {
                            title = WindowsOf("VXWMdiPres").at(0).title;
                            HWND box = DialogTitled("Error");
                            ASSERT_NE(box, 0);
                            text = ItemText(box, 13);
                            KeyPress(VK_RETURN);
                          },
                          [] {}});
    EXPECT_EQ(rc, c.rc) << c.line.substr(0, 20);
    EXPECT_EQ(title, "Untitled1");
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
  }
}

TEST_F(TavStart, ResourceLibraryMissingExitsSilently) {
  // A copy of the program in a folder without the resource library.
  // The program is built beside this test.
  std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  std::string self = bin + "/tav";
  if (!std::filesystem::exists(self)) GTEST_SKIP() << "the program is not built";
  std::string dir = TempDir() + "/nores";
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + self + "' '" + bin +
                    "/libplatform.so' '" + dir + "/' && cd '" + dir + "' && TAV_DISPLAY=headless ./tav > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  EXPECT_EQ(status, 0);
  std::FILE* f = std::fopen((dir + "/out.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[64];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(n, 0u) << std::string(buf, n);
}

// The program started by a user on the headless screen, with nobody to answer
// its boxes: "/p" of a missing file says so on stderr and ends with 1 instead
// of waiting for ever on its error box.
TEST_F(TavStart, HeadlessProgramReportsItsBoxesAndGoesOn) {
  std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  if (!std::filesystem::exists(bin + "/tav")) GTEST_SKIP() << "the program is not built";
  std::string dir = TempDir() + "/unattended";
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cd '" + dir +
                    "' && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "' TAV_DISPLAY=headless '" + bin +
                    "/tav' /p missing.pre > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::FILE* f = std::fopen((dir + "/out.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[2048] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const std::string out(buf, n);
  EXPECT_NE(out.find("Cannot find file"), std::string::npos) << out;
  EXPECT_NE(out.find("MISSING.PRE"), std::string::npos) << out;
}

TEST_F(TavStart, AcceleratorBypassByMode) {
  struct Case {
    int mode;
    UINT message;
    WPARAM key;
    int bypass;
  } cases[] = {
      {1, WM_KEYDOWN, VK_DELETE, 1}, {1, WM_KEYUP, VK_DELETE, 0}, {1, WM_KEYDOWN, VK_PRIOR, 0},
      {2, WM_KEYDOWN, VK_PRIOR, 1},  {2, WM_KEYDOWN, VK_NEXT, 1},  {2, WM_KEYDOWN, VK_DELETE, 0},
      {0, WM_KEYDOWN, VK_DELETE, 0}, {1, WM_CHAR, VK_DELETE, 0},
  };
  for (const Case& c : cases) {
    MSG m{};
    m.message = c.message;
    m.wParam = c.key;
    EXPECT_EQ(AccelBypassKey(c.mode, &m), c.bypass) << c.mode << " " << c.key;
  }
}

// Delete with any shift state reaches the accelerator table only while no text is
// edited; PgUp and PgDn never while the file viewer is open.
TEST_F(TavStart, BypassedKeysNeverBecomeCommands) {
  struct Case {
    int textEdit, viewer;
    int mod;  // 0, VK_SHIFT or VK_CONTROL
    int key;
    UINT command;  // the accelerator's command
    bool reaches;
  } cases[] = {
      {0, 0, 0, VK_DELETE, 145, true},         {1, 0, 0, VK_DELETE, 145, false},
      {1, 0, VK_SHIFT, VK_DELETE, 143, false}, {1, 0, VK_CONTROL, VK_DELETE, 207, false},
      {1, 0, VK_CONTROL, VK_NEXT, 248, true},  {0, 1, VK_CONTROL, VK_NEXT, 248, false},
      {1, 1, VK_CONTROL, VK_PRIOR, 249, false}, {0, 1, VK_SHIFT, VK_DELETE, 143, true},
  };
  // One selected rectangle, so that the menu graying leaves Cut and Clear enabled.
  CmdSeamHooks hooks = CmdSeams();
  hooks.countSelection = [](PresInst*, MenuGrayCensus* out) {
    *out = MenuGrayCensus{};
    out->total = out->rectsEllipses = 1;
  };
  for (const Case& c : cases) {
    SetUp();
    CmdSeamInstall(&hooks);
    bool seen = false;
    Run("", {[&] {
               App().textEditMode = static_cast<int16_t>(c.textEdit);
               App().fileViewerOpen = static_cast<int16_t>(c.viewer);
               // Items a selection would enable; a grayed item's accelerator sends nothing.
               for (UINT id : {143u, 145u, 207u, 248u, 249u})
                 EnableMenuItem(GetMenu(App().frame), id, MF_BYCOMMAND | MF_ENABLED);
               EnableMessageLog(true);
               if (c.mod) KeyDown(c.mod);
               KeyPress(c.key);
               if (c.mod) KeyUp(c.mod);
             },
             [&] {
               for (const LoggedMessage& m : MessageLog(App().frame, WM_COMMAND, WM_COMMAND))
                 if (m.wParam == c.command) seen = true;
               App().textEditMode = 0;
               App().fileViewerOpen = 0;
               // Close any error box the command left.
               if (HWND box = DialogTitled("Error")) PostMessage(box, WM_COMMAND, IDOK, 0);
             },
             [] {}});
    EXPECT_EQ(seen, c.reaches) << c.textEdit << c.viewer << " " << c.mod << " " << c.key;
  }
  CmdSeamInstall(nullptr);
}

TEST_F(TavStart, ComposeKeyTypesOneCharacter) {
  const ComposeRec* rec = XlateComposeTable();
  ASSERT_NE(rec, nullptr);
  unsigned first = rec[0].first, second = rec[0].second;
  int composed = XlateCompose(first, second);
  ASSERT_NE(composed, XLATE_NO_COMPOSE);
  std::vector<WPARAM> chars;
  Run("", {[&] {
             EnableMessageLog(true);
             KeyDown(VK_MENU);
             KeyPress(VK_F1);
             KeyUp(VK_MENU);
             KeyPress(VK_SHIFT);  // not a character: composing goes on
             TypeText(std::string(1, static_cast<char>(first)));
             TypeText(std::string(1, static_cast<char>(second)));
             TypeText("z");
           },
           [&] {
             for (const LoggedMessage& m : MessageLog())
               if (m.kind == LoggedMessage::Dispatched && m.message == WM_CHAR) chars.push_back(m.wParam);
           }});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0], static_cast<WPARAM>(composed & 0xFF));
  EXPECT_EQ(chars[1], static_cast<WPARAM>('z'));
}

TEST_F(TavStart, ComposePairWithoutResultTypesNothing) {
  std::vector<WPARAM> chars;
  Run("", {[&] {
             EnableMessageLog(true);
             KeyDown(VK_MENU);
             KeyPress(VK_F1);
             KeyUp(VK_MENU);
             TypeText("<=");  // composes to nothing
             TypeText("q");
           },
           [&] {
             for (const LoggedMessage& m : MessageLog())
               if (m.kind == LoggedMessage::Dispatched && m.message == WM_CHAR) chars.push_back(m.wParam);
           }});
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0], static_cast<WPARAM>('q'));
}

TEST_F(TavStart, FailedStartupShowsStartupErrorAndEndsWithOne) {
  // A class of that name already there makes registration fail.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = "VXWSorter";
  ASSERT_NE(RegisterClass(&wc), 0);
  std::string text;
  int rc = Run("", {[&] {
    HWND box = DialogTitled("Error");
    ASSERT_NE(box, 0);
    text = ItemText(box, 13);
    KeyPress(VK_RETURN);
  }});
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text, "Startup error.");
  EXPECT_TRUE(WindowsOf("VXWApp").empty());
}

TEST_F(TavStart, PrintModuleFailureIsReportedAndStartupGoesOn) {
  AppSubsystemHooks hooks = AppSubsystems();
  hooks.prtInit = [] { return 9367; };
  AppSubsystemsInstall(&hooks);
  std::string text, title;
  int rc = Run("", {[&] {
                      HWND box = DialogTitled("Error");
                      ASSERT_NE(box, 0);
                      text = ItemText(box, 13);
                      KeyPress(VK_RETURN);
                    },
                    [&] {
                      title = WindowsOf("VXWMdiPres").at(0).title;
                      PostMessage(App().frame, WM_CLOSE, 0, 0);
                    }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, "Insufficient memory.");
  EXPECT_EQ(title, "Untitled1");
}

TEST_F(TavStart, AtomTableIsFreedBeforeTheMemoryManagerEnds) {
  int rc = Run("", {[] {
    ASSERT_NE(AtomAdd("C:\\PICTURES\\ROSE.PCX"), 0);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(AtomTableView().entries, nullptr);
  EXPECT_EQ(AtomTableView().count, 0);
}

// The developer dialogs run through the dialog framework like every other modal
// dialog: registered in its table with their template, so F1 asks for their topic.
TEST_F(TavStart, DeveloperDialogsRunThroughTheDialogFramework) {
  struct Case {
    UINT command;
    uint16_t templateId;
  } cases[] = {{624, 768}, {623, 524}};
  for (const Case& c : cases) {
    SetUp();
    setenv("TAVDEBUG", "1", 1);  // the developer items are there
    const DialogSlot* slot = nullptr;
    uint16_t seen = 0;
    int rc = Run("", {[&] { PostMessage(App().frame, WM_COMMAND, c.command, 0); },
                      [&] {
                        slot = DlgFindSlot(GetActiveWindow());
                        if (slot != nullptr) seen = slot->templateId;
                        KeyPress(VK_ESCAPE);
                      },
                      [&] { PostMessage(App().frame, WM_CLOSE, 0, 0); }});
    unsetenv("TAVDEBUG");
    EXPECT_EQ(rc, 0) << c.command;
    EXPECT_NE(slot, nullptr) << c.command;
    EXPECT_EQ(seen, c.templateId) << c.command;
  }
}
