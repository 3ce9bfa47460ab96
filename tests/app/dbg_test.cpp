// Debug log: TAVDEBUG parsing, the print gate and cut, message names and the
// logger's lines, the report box, the assertion stop and the Debug Options dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/dbg.h"
#include "app/mm.h"
#include "win/testing.h"

namespace {

// Gives one entry per debug event, not per line of text: a logged window message is formatted over
// two lines but counts as one.
std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  for (const auto& e : plat::test::Events("debug")) lines.push_back(e.text);
  return lines;
}

// Tests change both the shared debug state and the process environment, so TearDown undoes both.
// Boxes without a prepared answer are set to fail, so a test that opens one queues its answer
// first.
class DbgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dbg() = DbgState{};
    plat::test::ClearEvents();
    plat::test::ClearMessageBoxLog();
    plat::test::ClearMessageBoxAnswers();
    plat::test::SetUnansweredMessageBox(plat::test::UnansweredBox::Fail);
  }
  void TearDown() override {
    Dbg() = DbgState{};
    unsetenv("TAVDEBUG");
  }
};

// Parsing stops at the first character that is no hex digit, so "12zz" gives 0x12 and "zz" gives
// 0. A minus sign negates within 32 bits, so "-1" sets every bit. "123456789" needs 33 bits and is
// held at 0xFFFFFFFF, not cut to 0x23456789.
TEST_F(DbgTest, FlagsParseAsBase16WithTheStandardRules) {
  struct Case {
    const char* text;
    uint32_t flags;
  } cases[] = {
      {"400", 0x400},        {"zz", 0},           {"", 0},
      {"  1F0", 0x1F0},      {"0x10", 0x10},      {"0X7fffFFFF", 0x7FFFFFFF},
      {"30 trailing", 0x30}, {"12zz", 0x12},      {"+8", 8},
      {"-1", 0xFFFFFFFF},    {"123456789", 0xFFFFFFFF}, {"0x", 0},
      {"ffffffff", 0xFFFFFFFF}, {"\t\n40", 0x40},
  };
  for (const auto& c : cases) EXPECT_EQ(DbgParseFlags(c.text), c.flags) << '"' << c.text << '"';
  EXPECT_EQ(DbgParseFlags(nullptr), 0u);
}

TEST_F(DbgTest, ReadEnvTakesTavdebugAndDefaultsToZero) {
  unsetenv("TAVDEBUG");
  // A nonzero start value shows that a missing variable really overwrites the flags with 0; in the
  // same way "zz" below must clear the 0x400 read before it.
  Dbg().debugFlags = 0x55;
  DbgReadEnv();
  EXPECT_EQ(DebugFlags(), 0u);
  setenv("TAVDEBUG", "400", 1);
  DbgReadEnv();
  EXPECT_EQ(DebugFlags(), 0x400u);
  setenv("TAVDEBUG", "zz", 1);
  DbgReadEnv();
  EXPECT_EQ(DebugFlags(), 0u);
}

TEST_F(DbgTest, PrintWritesOnlyWithALogBitAndCutsLongText) {
  // None of these values opens the log, though three of them are nonzero: having some flag set is
  // not enough.
  for (uint32_t flags : {0x0u, 0x10u, 0x40u, 0x10000u}) {
    Dbg().debugFlags = flags;
    DbgPrint("quiet %d\r\n", 1);
    DbgPrintText("quiet");
  }
  EXPECT_TRUE(DebugLines().empty());

  Dbg().debugFlags = 0x8000;
  DbgPrint("value %d %s\r\n", 42, "x");
  ASSERT_EQ(DebugLines().size(), 1u);
  EXPECT_EQ(DebugLines()[0], "value 42 x");

  plat::test::ClearEvents();
  std::string path(600, 'p');
  DbgPrint("path %s", path.c_str());
  DbgPrintText(path.c_str());
  auto lines = DebugLines();
  ASSERT_EQ(lines.size(), 2u);
  // The limit of 255 characters applies to the formatted result: "path " takes 5, which leaves 250
  // of the 600 letters.
  EXPECT_EQ(lines[0], "path " + std::string(250, 'p'));
  EXPECT_EQ(lines[1], std::string(255, 'p'));
}

class DbgNamesTest : public DbgTest {
 protected:
  // The library is loaded once for the whole suite, and SetUp checks the handle before each test,
  // because the names are looked up in its strings.
  static void SetUpTestSuite() { tavres_ = LoadLibrary("TAVRES.DLL"); }
  static void TearDownTestSuite() {
    if (tavres_ >= 32) FreeLibrary(tavres_);
  }
  void SetUp() override {
    DbgTest::SetUp();
    ASSERT_GE(tavres_, 32);
  }
  static HINSTANCE tavres_;
};
HINSTANCE DbgNamesTest::tavres_ = 0;

// The named ranges hold 101 messages and adjoin, so the cases sit on their edges: 1125 is 1025 +
// 100, and 1126 already starts the next range. WM_TAVAPP_BASE is 1227, which makes 1228 its +1.
// Past 1428 there is no name.
TEST_F(DbgNamesTest, MessageNamesByRange) {
  struct Case {
    UINT message;
    const char* name;  // null: no name
  } cases[] = {
      {0, "WM_NULL"},
      {1, "WM_CREATE"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {1025, "WM_OOGS_BASE+0"},
      {1125, "WM_OOGS_BASE+100"},
      {1126, "WM_CHART_BASE+0"},
      {1228, "WM_TAVAPP_BASE+1"},
      {1327, "WM_TAVAPP_BASE+100"},
      {1328, "WM_TAVSYS_BASE+0"},
      {1428, "WM_TAVSYS_BASE+100"},
      {1429, nullptr},
      {0x7FFF, nullptr},
      {0x03FF, nullptr},  // below 1025 but no string in the resource library
  };
  for (const auto& c : cases) {
    const char* name = DbgMessageName(c.message);
    if (c.name == nullptr)
      EXPECT_EQ(name, nullptr) << c.message;
    else
      EXPECT_STREQ(name, c.name) << c.message;
  }
}

// The word parameter prints as signed 16-bit, so 0xFFFF shows as -1, while the long one prints as
// unsigned 32-bit, so -1 shows as 4294967295. Columns are padded to 6 and 9 places, and a
// ten-digit number simply runs wider. Without a name, 1429 becomes WM_USER+405 (1429 - 1024), and
// 1023, below WM_USER, is written as a plain number.
TEST_F(DbgNamesTest, LogLineFormat) {
  char line[DBG_BUFFER_SIZE];
  struct Case {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* text;
  } cases[] = {
      {17, WM_CREATE, 5, 0x12345,
       "Log: hwnd: 17 message: WM_CREATE\r\n      mp1:      5 (0x     5) mp2:     74565 (0x    12345)\r\n"},
      {3, 1228, 0xFFFF, -1,
       "Log: hwnd: 3 message: WM_TAVAPP_BASE+1\r\n      mp1:     -1 (0x  ffff) mp2: 4294967295 (0x ffffffff)\r\n"},
      {3, 1429, 0, 0,
       "Log: hwnd: 3 message: WM_USER+405\r\n      mp1:      0 (0x     0) mp2:         0 (0x        0)\r\n"},
      {9, 0x03FF, 1, 2,
       "Log: hwnd: 9 message: WM_1023 (0x3ff)\r\n      mp1:      1 (0x     1) mp2:         2 (0x        2)\r\n"},
  };
  for (const auto& c : cases) {
    DbgFormatMessage(line, c.window, c.message, c.wParam, c.lParam);
    EXPECT_EQ(std::string(line), c.text) << c.message;
  }
}

// Level 0 logs nothing, level 1 leaves out the mouse move, hit test and cursor messages that
// arrive constantly, and level 2 lets such messages through. The last check shows that even level
// 2 stays silent without a log bit in the flags.
TEST_F(DbgNamesTest, LoggerLevelsFilterMessages) {
  Dbg().debugFlags = 0x0100;
  struct Case {
    int level;
    UINT message;
    bool logged;
  } cases[] = {
      {0, WM_CREATE, false},   {1, WM_CREATE, true},     {1, WM_MOUSEMOVE, false}, {1, WM_NCHITTEST, false},
      {1, WM_SETCURSOR, false}, {2, WM_MOUSEMOVE, true}, {2, WM_SETCURSOR, true},
  };
  for (const auto& c : cases) {
    plat::test::ClearEvents();
    DbgLogMessage(5, c.message, 0, 0, c.level);
    EXPECT_EQ(DebugLines().size(), c.logged ? 1u : 0u) << c.level << " " << c.message;
  }
  plat::test::ClearEvents();
  Dbg().debugFlags = 0;
  DbgLogMessage(5, WM_CREATE, 0, 0, 2);
  EXPECT_TRUE(DebugLines().empty());
}

// Debug lines of the memory manager that start with the text.
size_t MemoryLines(const std::string& start) {
  size_t n = 0;
  for (const auto& line : DebugLines())
    if (line.rfind(start, 0) == 0) ++n;
  return n;
}

// Each level adds to the one before: 2 brings the heap's create and kill lines, 3 also the block's
// allocate and free lines. At levels 0 and 1 nothing is written although flag 0x400 is set.
TEST_F(DbgTest, MemoryManagerLinesFollowFlag400AndTheDebugLevel) {
  setenv("TAVDEBUG", "400", 1);
  DbgReadEnv();
  DbgInstallSinks();
  ASSERT_EQ(MMInit("/tmp"), 0);
  struct Case {
    uint16_t level;
    size_t heapLines;   // MMHeapCreate and MMHeapKill
    size_t blockLines;  // MMHeapSBlkAlloc and MMHeapSBlkFree
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 2, 2}};
  for (const auto& c : cases) {
    Dbg().debugLevel = c.level;
    DbgStateChanged();
    // Cleared after the level change, so only lines from the heap calls below are counted.
    plat::test::ClearEvents();
    MMHeapHandle heap = MMHeapCreate("Tav Test", 1024, 1024, 0);
    ASSERT_NE(heap, nullptr);
    void* block = MMHeapSBlkAlloc(heap, 40, 0);
    MMHeapSBlkFree(block);
    MMHeapKill(heap);
    EXPECT_EQ(MemoryLines("MMHeapCreate") + MemoryLines("MMHeapKill"), c.heapLines) << c.level;
    EXPECT_EQ(MemoryLines("MMHeapSBlk"), c.blockLines) << c.level;
  }
  MMTerminate();
  // TearDown resets the state but does not call DbgStateChanged, so it is done here; otherwise
  // level 3 could linger beyond this test.
  Dbg() = DbgState{};
  DbgStateChanged();
}

TEST_F(DbgTest, ReportShowsASystemModalBoxWithEmptyCaption) {
  plat::test::AnswerMessageBox("not implemented", IDOK);
  EXPECT_EQ(DbgReport("Command %d not implemented.", 123), IDOK);
  auto log = plat::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Command 123 not implemented.");
  EXPECT_EQ(log[0].caption, "");
  // Only the modality bits are compared, so the button and icon flags remain free.
  EXPECT_EQ(log[0].type & MB_MODEMASK, static_cast<UINT>(MB_SYSTEMMODAL));

  plat::test::ClearMessageBoxLog();
  plat::test::AnswerMessageBox("q", IDOK);
  std::string name(700, 'q');
  DbgReport("%s%s", name.c_str(), name.c_str());
  log = plat::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(255, 'q'));
}

// The assertion ends the process, so it runs in a child process. The threadsafe style starts that
// child by running the test program afresh, which avoids forking while other threads may hold
// locks.
TEST_F(DbgTest, AssertShowsTheLineAndStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        plat::test::AnswerMessageBox("Line 80", IDOK);
        DbgAssert("utils", 80);
      },
      "");
}

TEST_F(DbgTest, ProfilerIsAbsent) {
  EXPECT_EQ(ProfilerControl(256, 0, 0), -1);
  EXPECT_EQ(ProfilerControl(512, 0, 0), -1);
  EXPECT_EQ(ProfilerControl(0x0302, 1, 2), -1);
}

// The callback takes no arguments, so it counts in a global that the test must set to 0 itself.
int g_changed = 0;
void CountChange() { ++g_changed; }

// Sends the messages straight to the dialog procedure. The second WM_INITDIALOG must reload the
// choices from the state: the main log choice cancelled in the first round may not reappear, so
// mainWindowLog is still 0 after OK. Four choices followed by one OK call the changed hook once.
TEST_F(DbgTest, OptionsDialogOkTakesChoicesAndCancelKeepsState) {
  HWND dialog = 0;  // the radio and edit calls go nowhere; the remembered choices matter
  Dbg().changed = CountChange;
  g_changed = 0;
  Dbg().debugFlags = 0x400;
  DbgOptionsDlgProc(dialog, WM_INITDIALOG, 0, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_LEVEL + 2, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_MAIN_LOG + 1, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(Dbg().debugLevel, 0);
  EXPECT_EQ(Dbg().mainWindowLog, 0);
  EXPECT_EQ(g_changed, 0);

  DbgOptionsDlgProc(dialog, WM_INITDIALOG, 0, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_LEVEL + 2, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_LOCAL_LEVEL + 0, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_DRAW_LOG + 2, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, DBG_ID_OTHER_LOG + 1, 0);
  DbgOptionsDlgProc(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Dbg().debugLevel, 2);
  EXPECT_EQ(Dbg().localDebugLevel, 0);
  EXPECT_EQ(Dbg().drawWindowLog, 2);
  EXPECT_EQ(Dbg().otherWindowLog, 1);
  EXPECT_EQ(Dbg().mainWindowLog, 0);
  EXPECT_EQ(g_changed, 1);
}

}  // namespace
