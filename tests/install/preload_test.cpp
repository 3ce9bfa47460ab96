// The install preloader: its two roads run inside the test (the main installer a
// stand-in that records its command line), and the real program started from a
// folder mapped as drive A:.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/preload.h"
#include "win/testing.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// Runs the install preloader inside the test process through PreloadRun, with INSTMAIN replaced by
// a fake program whose callback notes the command line and show value in `started`. The fixture
// maps A: to a scratch folder that holds the three files under DISK1, so a module path on C: takes
// the hard-disk road and one on A: the copying road. The tests compare what was started, which
// message boxes were logged and what is left of the temporary folder. The last test forks the real
// program first, with a shell script as installer. Drive map, fake programs and box log live
// outside the fixture, so SetUp prepares them afresh.
struct Started {
  std::string cmdLine;
  int show = -1;
};

class Preload : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    home = fs::path(std::getenv("HOME"));
    config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "tav";
    floppy = home / "floppy disk";
    fs::remove_all(floppy);
    fs::create_directories(floppy / "DISK1");
    // The folder can appear on disk in either case, so both spellings go; one left by an earlier
    // test would upset the checks that nothing was copied.
    fs::remove_all(config / "corvatmp");
    fs::remove_all(config / "CORVATMP");
    for (const char* f : {"INSTALL.INI", "INSTMAIN.EXE", "DISKLIST.INI"})
      std::ofstream(floppy / "DISK1" / f) << "contents of " << f << "\n";
    // Drive A: is the floppy folder.
    std::ofstream(config / "PLATFORM.INI") << "[Drives]\nA=" << floppy.string() << "\n";
    // The map must be read again after PLATFORM.INI is written. The stream above is a temporary,
    // so the file is already closed at this point.
    plat::test::ReloadDriveMap();
    plat::test::ClearMessageBoxLog();
    plat::test::ClearFakePrograms();
    plat::test::UseFakeProgramsOnly(true);
    // The callback captures `this`, so TearDown has to clear the fake programs before the fixture
    // dies. The 33 is a successful start; the tests use 32 and 11 as failures.
    plat::test::AddFakeProgram("INSTMAIN", 33, [this](const std::string& line, int show) {
      started.push_back({line, show});
      // The installer sees its files where the preloader put them.
      copiedWhileRunning = fs::exists(TempDir() / "INSTMAIN.EXE") || fs::exists(TempDir() / "instmain.exe");
    });
  }
  void TearDown() override {
    plat::test::ClearFakePrograms();
    plat::test::UseFakeProgramsOnly(false);
    // The file has to go before the reload, or the A: mapping would be read in again and reach the
    // next test.
    fs::remove(config / "PLATFORM.INI");
    plat::test::ReloadDriveMap();
  }
  // Gives the spelling that exists on disk, upper case first. With neither there it still returns
  // a path, so `fs::exists(TempDir())` is simply false.
  fs::path TempDir() {
    for (const char* n : {"CORVATMP", "corvatmp"})
      if (fs::exists(config / n))
        return config / n;
    return config / "CORVATMP";
  }
  std::string WindowsDir() {
    char w[260] = {};
    GetWindowsDirectory(w, sizeof w);
    return w;
  }
  // A file of the folder whatever the case it was created in.
  fs::path Found(const fs::path& dir, const std::string& name) {
    // With an error code a missing folder iterates as empty instead of throwing, and the plain
    // `dir / name` is returned.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
        return e.path();
    return dir / name;
  }
  // Checks the caption of each logged box on the way. The log is not emptied here, so a test with
  // several runs must clear it between them to see only the newest boxes.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : plat::test::MessageBoxLog()) {
      EXPECT_EQ(b.caption, kPreloadCaption);
      out.push_back(b.text);
    }
    return out;
  }

  fs::path home, config, floppy;
  std::vector<Started> started;
  bool copiedWhileRunning = false;
};

TEST_F(Preload, FromAHardDiskStartsTheInstallerByNameWithTheTokenAndFolder) {
  struct Case {
    const char* module;
    const char* args;
  };
  // The folder argument is the module path cut after its last backslash, and it is quoted when it
  // contains a blank.
  const Case cases[] = {
      {"C:\\DIST\\INSTALL.EXE", "PRELD C:\\DIST\\"},
      {"C:\\MY DIST\\INSTALL.EXE", "PRELD \"C:\\MY DIST\\\""},
      {"INSTALL.EXE", "PRELD I"},  // no backslash: only the first character remains
  };
  for (const Case& c : cases) {
    started.clear();
    PreloadRun(GetModuleHandle(0), c.module, SW_SHOWNORMAL);
    ASSERT_EQ(started.size(), 1u) << c.module;
    EXPECT_EQ(started[0].cmdLine, c.args);
    EXPECT_EQ(started[0].show, SW_SHOWNORMAL);
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(fs::exists(TempDir())) << "nothing is copied from a hard disk";

  // A WinExec result of 32 is a failure on this road too.
  plat::test::AddFakeProgram("INSTMAIN", 32);
  PreloadRun(GetModuleHandle(0), "C:\\DIST\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_EQ(Boxes(), std::vector<std::string>({"ExecError is:  32. "}));
}

TEST_F(Preload, FromAFloppyCopiesTheThreeFilesIntoAPrivateFolderAndStartsThere) {
  // A show value other than the SW_SHOWNORMAL of the other runs proves that the caller's value is
  // passed through.
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWMINIMIZED);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(started.size(), 1u);
  std::string temp = WindowsDir() + "\\CORVATMP";
  std::string program = temp + "\\INSTMAIN.EXE";
  if (program.find(' ') != std::string::npos)
    program = "\"" + program + "\"";
  EXPECT_EQ(started[0].cmdLine, "PRELD A:\\DISK1\\ INSTALL.INI INSTMAIN.EXE DISKLIST.INI");
  EXPECT_EQ(started[0].show, SW_SHOWMINIMIZED);
  // Noted by the fake's callback during the start itself, so it shows that the copying came before
  // the start and not just before the return.
  EXPECT_TRUE(copiedWhileRunning);
  struct stat st{};
  ASSERT_EQ(stat(TempDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else may enter the folder";
  for (const char* f : {"INSTALL.INI", "DISKLIST.INI"}) {
    std::ifstream in(Found(TempDir(), f));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::string("contents of ") + f);
  }
  // The copied installer can be run.
  fs::path exe = fs::exists(TempDir() / "INSTMAIN.EXE") ? TempDir() / "INSTMAIN.EXE" : TempDir() / "instmain.exe";
  // The source was written by an ofstream, which sets no execute bit, so the bit must have been
  // added on the way to the copy.
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  // The folder is the current directory of the installer.
  char cwd[260] = {};
  DosGetCurrentDir(0, cwd, sizeof cwd);
  EXPECT_NE(strcasestr(cwd, "CORVATMP"), nullptr) << cwd;
  // The current directory belongs to the whole process and outlives the run, so it is moved out of
  // CORVATMP before the folder is used again.
  DosChangeDir("C:\\");

  // A second run takes its own earlier folder again.
  started.clear();
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  DosChangeDir("C:\\");
}

TEST_F(Preload, AFailedCopyOrStartLeavesNothingBehind) {
  fs::remove(floppy / "DISK1" / "DISKLIST.INI");
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  std::string temp = WindowsDir() + "\\CORVATMP";
  EXPECT_EQ(Boxes(), std::vector<std::string>({"There was an error copying A:\\DISK1\\DISKLIST.INI to " + temp +
                                               "\\DISKLIST.INI. Please correct the problem and run Install again."}));
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(fs::exists(TempDir())) << "the copies and the folder are gone";

  // With the file back the copying succeeds, so this run gets as far as the start and fails there
  // with 11.
  std::ofstream(floppy / "DISK1" / "DISKLIST.INI") << "x\n";
  plat::test::ClearMessageBoxLog();
  plat::test::AddFakeProgram("INSTMAIN", 11);
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // `rfind(prefix, 0) == 0` tests how the text starts; the command line that follows is left open.
  EXPECT_EQ(boxes[0].rfind("ExecError is:  11. \n CommLine is: >", 0), 0u) << boxes[0];
  EXPECT_FALSE(fs::exists(TempDir()));
  DosChangeDir("C:\\");
}

TEST_F(Preload, AFolderItDidNotMakeIsRefused) {
  // A folder open to others (or a link in its place) could hold a planted installer.
  fs::create_directories(config / "CORVATMP");
  // The mode given by create_directories is cut by the umask, so the open mode needs its own
  // chmod.
  chmod((config / "CORVATMP").c_str(), 0777);
  std::ofstream(config / "CORVATMP" / "INSTMAIN.EXE") << "planted\n";
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_TRUE(started.empty());
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("is not private to you"), std::string::npos) << boxes[0];
  std::ifstream in(config / "CORVATMP" / "INSTMAIN.EXE");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "planted") << "the preloader touched nothing in it";
  fs::remove_all(config / "CORVATMP");

  fs::create_directories(home / "elsewhere");
  fs::create_directory_symlink(home / "elsewhere", config / "CORVATMP");
  plat::test::ClearMessageBoxLog();
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(Boxes().size(), 1u);
  // Removes the link itself and leaves the folder it points to.
  fs::remove(config / "CORVATMP");
}

TEST_F(Preload, ChecksBeforeItStarts) {
  plat::test::SetRealMode(true);
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  plat::test::SetRealMode(false);
  // Read directly because Boxes() drops the owner, which must be 0 here.
  auto log = plat::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].owner, 0);
  EXPECT_EQ(log[0].text.rfind("The Vexamo Graphics for Windows Install program requires either the Standard", 0), 0u);
  EXPECT_TRUE(started.empty());

  // A running installer's backdrop only comes to the front.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandle(0);
  wc.lpszClassName = "BACKDROP";
  RegisterClass(&wc);
  // A window of class BACKDROP is enough to stand for a running installer. It must be destroyed at
  // the end, or later runs in this process would find it too.
  HWND backdrop = CreateWindow("BACKDROP", "Install", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, 0, 0,
                               GetModuleHandle(0), nullptr);
  plat::test::ClearMessageBoxLog();
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(plat::test::MessageBoxLog().empty());
  EXPECT_FALSE(fs::exists(TempDir()));
  DestroyWindow(backdrop);
}

TEST_F(Preload, CopyFileAppendsOverATextEnd) {
  fs::path a = home / "a.txt", b = home / "b.txt";
  std::ofstream(a, std::ios::binary) << "second";
  // 0x1A is the DOS end-of-text mark. Appending starts on top of it, so 6 bytes and 6 bytes give
  // the 11 of "firstsecond".
  std::ofstream(b, std::ios::binary) << "first\x1a";
  std::string da = "C:" + a.string(), db = "C:" + b.string();
  for (std::string* s : {&da, &db})
    for (char& c : *s)
      if (c == '/')
        c = '\\';
  EXPECT_EQ(PreloadCopyFile(da.c_str(), db.c_str(), true), 1);
  std::ifstream in(b, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "firstsecond");
  std::ofstream(b, std::ios::binary) << "";
  EXPECT_EQ(PreloadCopyFile(da.c_str(), db.c_str(), true), 0) << "an empty destination cannot be appended to";
  // A larger file goes through the buffer in whole blocks and a rest.
  std::string big(16384 * 2 + 123, 'x');
  std::ofstream(a, std::ios::binary) << big;
  EXPECT_EQ(PreloadCopyFile(da.c_str(), db.c_str(), false), 1);
  EXPECT_EQ(fs::file_size(b), big.size());
  EXPECT_EQ(PreloadCopyFile("C:\\no\\such\\file", db.c_str(), false), 0);
}

// The real program, started from the floppy folder, with a stand-in installer
// that writes its command line into a file.
TEST_F(Preload, TheProgramRunsFromAFloppyAndOnlyOnceAtATime) {
  const char* dist = std::getenv("TAV_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  fs::path disk = floppy / "DISK1";
  // The program must lie in DISK1 itself, because the folder it is started from decides that it
  // takes the floppy road.
  fs::copy_file(fs::path(dist) / "install-preloader", disk / "install-preloader", fs::copy_options::overwrite_existing);
  fs::path record = home / "installer-args.txt";
  fs::remove(record);
  {
    std::ofstream s(disk / "INSTMAIN.EXE");
    s << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << record.string() << "'\n";
  }
  // Returns the exit code, 127 if the exec failed, or -1 if the child did not exit normally.
  // `_exit` keeps a failed child from running the test program's own exit handlers.
  auto run = [&]() {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TAV_DISPLAY", "headless", 1);
      execl((disk / "install-preloader").c_str(), "install-preloader", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(), 0);
  // The installer may still be writing after the preloader has ended, so this waits up to 100
  // times 20 ms, two seconds in all.
  for (int i = 0; i < 100 && !fs::exists(record); ++i)
    usleep(20000);
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "PRELD A:\\DISK1\\ INSTALL.INI INSTMAIN.EXE DISKLIST.INI");
  EXPECT_TRUE(fs::exists(TempDir() / "DISKLIST.INI") || fs::exists(TempDir() / "disklist.ini"));

  // While one preloader runs (it holds the lock), a second one refuses.
  std::string lock = WindowsDir() + "\\INSTALL.LCK";
  OFSTRUCT of{};
  // Holding the file open with exclusive sharing plays the part of the first preloader. It must be
  // closed again below, or later runs would be refused as well.
  HFILE held = OpenFile(lock.c_str(), &of, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(held, HFILE_ERROR);
  fs::remove(record);
  PreloadRun(GetModuleHandle(0), "A:\\DISK1\\INSTALL.EXE", SW_SHOWNORMAL);
  EXPECT_EQ(Boxes(), std::vector<std::string>({"Install is already running."}));
  EXPECT_TRUE(started.empty());
  _lclose(held);
  fs::remove_all(TempDir());
}

}  // namespace
