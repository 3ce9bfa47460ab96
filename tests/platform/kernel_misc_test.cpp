// System flags, version, clock, debug output, beeps, the program entry and WinExec.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/dospath.h"
#include "kernel/module.h"
#include "win/entry.h"
#include "win/kernel.h"
#include "win/test_core.h"
#include "win/test_kernel.h"

namespace {

// Checks system calls by driving them through test switches and reading back results, recorded
// events or files. The real-mode and clock switches outlast a single call, so the tests that use
// them set them back at their end. WinExec is tested in two ways: fake programs are answered
// inside the test, while real ones are started and report through a file in a temporary folder.
// The WinExec fixture makes that folder anew for each test and clears the fake programs and the
// event log, so no result carries over.
TEST(Misc, WinFlagsReportProtectedModeUnlessTheTestSwitchClearsIt) {
  EXPECT_TRUE(GetWinFlags() & WF_PMODE);
  EXPECT_TRUE(GetWinFlags() & WF_ENHANCED);
  plat::test::SetRealMode(true);
  EXPECT_FALSE(GetWinFlags() & WF_PMODE);
  plat::test::SetRealMode(false);
  EXPECT_TRUE(GetWinFlags() & WF_PMODE);
}

TEST(Misc, VersionIsThreeZero) {
  DWORD v = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(v)), 3);
  EXPECT_EQ(HIBYTE(LOWORD(v)), 0);
}

TEST(Misc, TicksFollowTheLayerClock) {
  // With the virtual clock on, time moves by AdvanceClock, so the difference can be compared
  // exactly. A running clock could tick between two reads.
  plat::test::UseVirtualClock(true);
  DWORD t0 = GetTickCount();
  plat::test::AdvanceClock(3000);
  EXPECT_EQ(GetTickCount() - t0, 3000u);
  EXPECT_EQ(GetCurrentTime(), GetTickCount());
  plat::test::UseVirtualClock(false);
}

TEST(Misc, DebugOutputIsOneLineAndLogged) {
  plat::test::ClearEvents();
  testing::internal::CaptureStderr();
  OutputDebugString("MMInit (GlobalHeap)\r\n");
  // The line end inside the text becomes two spaces, one for each character, and the trailing one
  // is dropped in favour of a single newline. The logged event has neither the program name nor a
  // line end.
  OutputDebugString("two\r\nlines\r\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("platform_kernel_misc_test: MMInit (GlobalHeap)\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": two  lines\n"), std::string::npos) << err;
  auto ev = plat::test::Events("debug");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].text, "MMInit (GlobalHeap)");
}

TEST(Misc, BeepsAreObservable) {
  plat::test::ClearEvents();
  MessageBeep(0);
  MessageBeep(0);
  EXPECT_EQ(plat::test::Events("beep").size(), 2u);
}

TEST(Misc, EnvironmentBlockEndsWithAnEmptyString) {
  setenv("TAV_MISC_PROBE", "yes", 1);
  const char* p = GetDOSEnvironment();
  bool found = false;
  // The block is a run of zero-terminated strings. The probe has 18 characters, so p moves 19
  // bytes past it to the next string; a zero byte right at p ends the walk.
  while (*p) {
    found |= std::strcmp(p, "TAV_MISC_PROBE=yes") == 0;
    p += std::strlen(p) + 1;
  }
  EXPECT_TRUE(found);
}

TEST(Misc, CurrentTaskIsStableAndNonZero) {
  EXPECT_NE(GetCurrentTask(), 0);
  EXPECT_EQ(GetCurrentTask(), GetCurrentTask());
}

TEST(MiscDeathTest, FatalExitEndsTheProgram) {
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
  // so this process goes on.
  EXPECT_DEATH(FatalExit(7), "FatalExit 7");
}

TEST(Entry, WinMainGetsTheJoinedArgumentsAndTheParentsShowCommand) {
  // What a parent's WinExec leaves in the environment is read once and removed.
  setenv("TAV_SHOW_COMMAND", "0", 1);
  // The lambda captures nothing, so it hands its values out through statics. The starting value -1
  // differs from the expected 0, which exposes a callback that did not run.
  static std::string seenLine;
  static int seenShow = -1, seenPrev = -1;
  static HINSTANCE seenInstance = 0;
  char a0[] = "prog", a1[] = "-Embedding", a2[] = "C:\\DATA\\X.PRE";
  char* argv[] = {a0, a1, a2, nullptr};
  int rc = PlatRunWinMain(3, argv, [](HINSTANCE inst, HINSTANCE prev, LPSTR line, int show) {
    seenLine = line;
    seenShow = show;
    seenPrev = prev;
    seenInstance = inst;
    return 5;
  });
  EXPECT_EQ(rc, 5);
  // The program name in argv[0] is left out, and the other arguments are joined by one space.
  EXPECT_EQ(seenLine, "-Embedding C:\\DATA\\X.PRE");
  EXPECT_EQ(seenShow, SW_HIDE);
  EXPECT_EQ(seenPrev, 0);
  EXPECT_EQ(seenInstance, GetModuleHandle(nullptr));
  EXPECT_EQ(getenv("TAV_SHOW_COMMAND"), nullptr);
}

class WinExecTest : public testing::Test {
protected:
  void SetUp() override {
    plat::test::ClearFakePrograms();
    plat::test::UseFakeProgramsOnly(false);
    plat::test::ClearEvents();
    // mkdtemp writes the unique suffix over the XXXXXX in place, so the template has to be a
    // writable array.
    char tmpl[] = "/tmp/tav-winexec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    plat::test::ClearFakePrograms();
    std::string cmd = m_dir;
    // rmdir removes only an empty folder, so each file a test leaves here must be in this list.
    // Unlinking one that does not exist merely fails.
    for (const char* f : {"/out.txt", "/notexec.exe", "/where.exe"})
      unlink((m_dir + f).c_str());
    rmdir(m_dir.c_str());
  }
  // A file that cannot be opened gives an empty string, which the waiting loops take as not
  // written yet.
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string m_dir;
};

TEST_F(WinExecTest, FakeProgramsRunInProcess) {
  std::string gotLine;
  int gotShow = -1;
  plat::test::AddFakeProgram("OXELSPELL", 40, [&](const std::string& line, int show) {
    gotLine = line;
    gotShow = show;
  });
  plat::test::AddFakeProgram("BROKEN.EXE", 11);
  EXPECT_EQ(WinExec("C:\\TAV\\OXELSPELL Dravspell", SW_HIDE), 40u);
  EXPECT_EQ(gotLine, "Dravspell");
  EXPECT_EQ(gotShow, SW_HIDE);
  // Letter case, folder and extension do not matter in finding the fake. The spaces after the
  // program name are dropped, while those inside and at the end of the arguments are kept.
  EXPECT_EQ(WinExec("oxelspell.exe   two  words ", SW_SHOWNA), 40u);
  EXPECT_EQ(gotLine, "two  words ");
  EXPECT_EQ(gotShow, SW_SHOWNA);
  EXPECT_EQ(WinExec("BROKEN", SW_SHOWNORMAL), 11u);
  // From here a name without a fake gives 2, file not found, and no real program is started. The
  // log still counts this call, which makes four.
  plat::test::UseFakeProgramsOnly(true);
  EXPECT_EQ(WinExec("MODPROG.EXE x", SW_SHOWNORMAL), 2u);
  auto ev = plat::test::Events("winexec");
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_NE(ev[0].text.find("OXELSPELL Dravspell"), std::string::npos);
}

TEST_F(WinExecTest, StartsARealProgramWithItsCommandLineAndShowCommand) {
  std::string out = m_dir + "/out.txt";
  // A child receives its environment when it starts, so the variable must be set before WinExec.
  setenv("MODPROG_OUT", out.c_str(), 1);
  UINT r = WinExec("MODPROG.EXE first  second \"third\"", SW_HIDE);
  EXPECT_GE(r, 33u);
  // WinExec returned when the program ended or said it was ready; this one just ends.
  for (int i = 0; i < 200 && Read(out).empty(); ++i)
    usleep(50 * 1000);
  EXPECT_EQ(Read(out), "first  second \"third\"|0|0|1|clean");
  // Without this, the second wait would stop at once on the text of the first run.
  unlink(out.c_str());
  EXPECT_GE(WinExec("modprog", SW_SHOWNORMAL), 33u);
  for (int i = 0; i < 200 && Read(out).empty(); ++i)
    usleep(50 * 1000);
  // With no arguments the first field is empty. The second field follows the show command: 1 for
  // SW_SHOWNORMAL here, 0 for SW_HIDE above.
  EXPECT_EQ(Read(out), "|1|0|1|clean");
  unsetenv("MODPROG_OUT");
}

// A started program begins in the starting program's current directory, as DOS
// hands it on: the install preloader changes to the folder it copied the
// installer to and starts it there.
TEST_F(WinExecTest, TheStartedProgramBeginsInTheCurrentDirectory) {
  const std::string out = m_dir + "/out.txt";
  const std::string script = m_dir + "/where.exe";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it is started.
  std::ofstream(script) << "#!/bin/sh\npwd -P > \"$1\"\n";
  chmod(script.c_str(), 0755);
  const std::string dosDir = plat::dos::FromLinux(m_dir);
  ASSERT_FALSE(dosDir.empty());
  std::string before;
  // The current drive and folder are saved here and put back at the end, since later tests would
  // otherwise start from the temporary folder.
  const int drive = plat::dos::CurrentDrive();
  ASSERT_EQ(plat::dos::CurrentDir(drive, before), 0);
  // The drive letter becomes a number counted from A, so C gives 2.
  ASSERT_EQ(DosSelectDrive(static_cast<BYTE>(dosDir[0] - 'A')), 0);
  ASSERT_EQ(DosChangeDir(dosDir.c_str()), 0);
  EXPECT_GE(WinExec((dosDir + "\\WHERE.EXE " + out).c_str(), SW_HIDE), 33u);
  for (int i = 0; i < 200 && Read(out).empty(); ++i)
    usleep(50 * 1000);
  char real[4096] = {};
  // The script prints its folder with links resolved, so the expected path must be resolved as
  // well.
  ASSERT_NE(realpath(m_dir.c_str(), real), nullptr);
  EXPECT_EQ(Read(out), std::string(real) + "\n");
  unlink(out.c_str());
  unlink(script.c_str());
  DosSelectDrive(static_cast<BYTE>(drive));
  DosChangeDir((std::string(1, static_cast<char>('A' + drive)) + ":\\" + before).c_str());
}

TEST_F(WinExecTest, FailureCodes) {
  std::string dosDir = plat::dos::FromLinux(m_dir);
  ASSERT_FALSE(dosDir.empty());
  std::string notExec = m_dir + "/notexec.exe";
  std::ofstream(notExec) << "plain text";
  chmod(notExec.c_str(), 0644);
  struct Case {
    std::string line;
    UINT expected;
  };
  // 2 means no such file, 3 no such folder and 11 a file that is not a program. A blank or null
  // command line counts as a missing file.
  const Case cases[] = {
      {"NOSUCHPROGRAM.EXE", 2},
      {"", 2},
      {"    ", 2},
      {dosDir + "\\NOTEXEC.EXE arg", 11},
      {dosDir + "\\MISSING.EXE", 2},
      {dosDir + "\\NO_SUCH_DIR\\X.EXE", 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.expected) << c.line;
  EXPECT_EQ(WinExec(nullptr, SW_SHOWNORMAL), 2u);
}

}  // namespace
