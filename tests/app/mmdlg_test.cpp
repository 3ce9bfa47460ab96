// The memory statistics dialog run as a developer would: rows of every heap,
// the buttons that act on the selected heap, the two amount dialogs, the saved
// statistics file and the messages each button gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/mmdlg.h"
#include "app/tavapp.h"
#include "win/testing.h"

namespace {

namespace t = plat::test;
using Step = std::function<void()>;

// Runs the real dialog without a screen. MMStatsDialog does not return until the dialog closes, so
// a test queues its actions beforehand as steps, and the message loop runs them when it is idle.
class MMDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::StartHeadless(1024, 768);
    ErrClear();
    // The debug state is reset and its sinks installed before MMInit, so memory manager messages
    // already take the route the tests look at.
    Dbg() = DbgState{};
    DbgInstallSinks();
    MMTestFailAllocAfter(-1);
    ASSERT_EQ(MMInit("/tmp"), 0);
    App().instance = GetModuleHandle(nullptr);
    App().resources = LoadLibrary("TAVRES.DLL");
    // LoadLibrary returns a value below 32 for an error, so only 32 and above is a usable handle.
    ASSERT_GE(App().resources, 32);
    t::ClearMessageBoxLog();
    t::ClearMessageBoxAnswers();
    t::AnswerMessageBox("", IDOK, false);
    // A private current directory for the statistics file.
    char pattern[] = "/tmp/mmdlgXXXXXX";
    // mkdtemp writes the final name into its argument, which is why the pattern is a local array
    // and not a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Created straight after the two program heaps, which makes it the third row of the list.
    // SelectTestHeap depends on that position.
    heap_ = MMHeapCreate("Test Heap", 2048, 512, 0);
    ASSERT_NE(heap_, nullptr);
  }
  void TearDown() override {
    // The process leaves the private directory before it is deleted, so the next test does not
    // start in a directory that no longer exists.
    ASSERT_EQ(chdir(oldDir_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    std::system(cmd.c_str());
    t::ClearMessageBoxAnswers();
    if (App().resources >= 32) FreeLibrary(App().resources);
    App().resources = 0;
    MMTestFailAllocAfter(-1);
    MMTerminate();
    Dbg() = DbgState{};
    // The state was replaced directly, so the change is announced here, as the validation test
    // does after setting the flags.
    DbgStateChanged();
    ErrClear();
  }
  // Runs the dialog with the steps, then Exit; its result.
  int Run(std::vector<Step> steps) {
    // Without this last step the dialog would stay open and the call below would not return. Steps
    // run one by one in whichever dialog is open, so a step after a button press acts on the
    // dialog that button opened.
    steps.push_back([] { ClickItem(MM_ID_EXIT); });
    t::SetIdleScript(std::move(steps));
    return MMStatsDialog(0);
  }
  // The active window is the statistics dialog or an amount dialog on top of it, so the helpers
  // serve both.
  static HWND Dialog() { return GetActiveWindow(); }
  // Clicks the middle of the control, with the position taken from its window rectangle in screen
  // coordinates.
  static void ClickItem(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(Dialog(), id), &r);
    t::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    HWND list = GetDlgItem(Dialog(), MM_ID_LIST);
    auto n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is given no buffer size, so the array has to be longer than any row the list
      // can hold.
      char text[200] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    return rows;
  }
  // The index counts from 0, and is -1 when no row is selected.
  static int Selection() {
    return static_cast<int>(SendDlgItemMessage(Dialog(), MM_ID_LIST, LB_GETCURSEL, 0, 0));
  }
  // Clicks the list's third row (the test heap: after GlobalHeap and TempGlobalHeap).
  static void SelectTestHeap() {
    HWND list = GetDlgItem(Dialog(), MM_ID_LIST);
    RECT r{};
    GetWindowRect(list, &r);
    auto h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    // Skips 2 pixels at the top edge and two whole rows, then goes half a row down. With a row
    // height of 16 that is 2 + 32 + 8 = 42 pixels below the top. The list must not be scrolled.
    t::Click(r.left + 20, r.top + 2 + 2 * h + h / 2);
  }
  // Gives the texts in the order the boxes appeared since the log was last cleared.
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const t::MessageBoxRecord& m : t::MessageBoxLog()) texts.push_back(m.text);
    return texts;
  }
  static MMHeapEntry Stats(MMHeapHandle h) {
    MMHeapEntry s{};
    EXPECT_EQ(MMHeapGetStats(h, &s), 1);
    return s;
  }
  std::string dir_;
  char oldDir_[512] = {};
  MMHeapHandle heap_ = nullptr;
};

TEST_F(MMDlgTest, OpensWithOneRowPerHeapInTableOrderAndExitCloses) {
  void* block = MMHeapSBlkAlloc(heap_, 100, 0);
  ASSERT_NE(block, nullptr);
  std::vector<std::string> rows;
  std::string caption;
  // The rows and the caption are read inside the step because the window is gone once Run returns.
  // Capturing by reference works since the locals outlive the call.
  EXPECT_EQ(Run({[&] {
              rows = Rows();
              char text[64] = {};
              GetWindowText(Dialog(), text, sizeof text);
              caption = text;
            }}),
            1);
  EXPECT_EQ(caption, "Memory Manager Statistics");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].rfind("GlobalHeap    \t", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("TempGlobalHeap\t", 0), 0u) << rows[1];
  // Name padded to 14, the byte counts right-aligned in 8, the counts in 8 and 4: a
  // 2047-byte segment (2048 rounded to the granule, less 1) holding one 104-byte block.
  EXPECT_EQ(rows[2], "Test Heap     \t    2047\t     100\t    1915\t       1\t   1\t0");
  // No window is active any more, so the dialog has really been closed.
  EXPECT_EQ(Dialog(), 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(MMDlgTest, HeapButtonsWithoutASelectionSayNoHeapSelectedAndChangeNothing) {
  for (int id : {MM_ID_ALLOCATE, MM_ID_LOCK, MM_ID_UNLOCK, MM_ID_VALIDATE}) {
    SCOPED_TRACE(id);
    t::ClearMessageBoxLog();
    // Each button gets a newly opened dialog, in which no row has been selected yet.
    Run({[id] { ClickItem(id); }});
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No heap selected"}));
    // The heap was created with flags 0 and so starts with one lock. Both the Lock and the Unlock
    // button would change this number.
    EXPECT_EQ(MMHeapLockCount(heap_), 1);
    EXPECT_EQ(Stats(heap_).blockCount, 0);
  }
}

TEST_F(MMDlgTest, LockAndUnlockActOnTheSelectedHeapAndTheRowFollows) {
  std::vector<std::string> afterLock, afterUnlock;
  int selAfterLock = -1;
  // The lock count goes 1, 2, 1, 0 and then stays at 0. Each set of rows is read at the start of
  // the step after the click, when the list has been updated.
  Run({[] { SelectTestHeap(); },
       [] { ClickItem(MM_ID_LOCK); },
       [&] {
         afterLock = Rows();
         selAfterLock = Selection();
         ClickItem(MM_ID_UNLOCK);
       },
       [] { ClickItem(MM_ID_UNLOCK); },
       [&] {
         afterUnlock = Rows();
         ClickItem(MM_ID_UNLOCK);  // already unlocked: stays 0
       }});
  // Locking shows a message while the three unlocks show none.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Locking 'Test Heap'"}));
  ASSERT_EQ(afterLock.size(), 3u);
  EXPECT_NE(afterLock[2].find("\t   2\t0"), std::string::npos) << afterLock[2];
  // The third row is still selected after the list has been updated, so the next button acts on
  // the same heap without another click.
  EXPECT_EQ(selAfterLock, 2);
  EXPECT_NE(afterUnlock[2].find("\t   0\t0"), std::string::npos) << afterUnlock[2];
  EXPECT_EQ(MMHeapLockCount(heap_), 0);
}

// Amounts typed into the Allocate Memory dialog: taken in pieces of at most 65472 bytes.
TEST_F(MMDlgTest, AllocateTakesTheAmountInPiecesFromTheSelectedHeap) {
  struct Case {
    const char* typed;
    uint32_t inUse;
    uint16_t blocks;
  };
  // 70000 becomes 65472 + 4528, hence two blocks. Blanks around a number are ignored and 131
  // rounds up to 132. Text without a number counts as 0 and allocates nothing, without a message.
  const Case cases[] = {
      {"100", 100, 1}, {"65472", 65472, 1}, {"70000", 70000, 2}, {"  131 ", 132, 1}, {"abc", 0, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The cases share one heap, so the blocks of the case before must go first.
    MMHeapClear(heap_);
    t::ClearMessageBoxLog();
    std::vector<std::string> rows;
    std::string caption;
    Run({[] { SelectTestHeap(); },
         [] { ClickItem(MM_ID_ALLOCATE); },
         [&] {
           // This step already runs in the Allocate Memory dialog, which the step before opened.
           char text[64] = {};
           GetWindowText(Dialog(), text, sizeof text);
           caption = text;
           SetDlgItemText(Dialog(), MM_ID_ALLOC_AMOUNT, c.typed);
           ClickItem(IDOK);
         },
         [&] { rows = Rows(); }});
    EXPECT_EQ(caption, "Allocate Memory");
    MMHeapEntry s = Stats(heap_);
    EXPECT_EQ(s.bytesInUse, c.inUse);
    EXPECT_EQ(s.blockCount, c.blocks);
    ASSERT_EQ(rows.size(), 3u);
    // The list shows the heap as it stands after the allocation, so the row was refreshed when the
    // amount dialog closed.
    EXPECT_EQ(rows[2], MMStatsRow(heap_));
    EXPECT_TRUE(Texts().empty());
  }
}

TEST_F(MMDlgTest, AllocateStopsAtTheFirstPieceThatFailsAndSaysItsSize) {
  // Lets one allocation through and fails the next. 200000 bytes would take three pieces of 65472
  // and one of 3584, so the second piece is the one that fails.
  MMTestFailAllocAfter(1);
  Run({[] { SelectTestHeap(); },
       [] { ClickItem(MM_ID_ALLOCATE); },
       [] {
         SetDlgItemText(Dialog(), MM_ID_ALLOC_AMOUNT, "200000");
         ClickItem(IDOK);
       }});
  MMTestFailAllocAfter(-1);
  // A single message shows that the remaining pieces are not tried.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error allocating 65472 bytes"}));
  // The first piece stays allocated; a failure part of the way does not undo it.
  EXPECT_EQ(Stats(heap_).blockCount, 1);
  EXPECT_EQ(Stats(heap_).bytesInUse, 65472u);
}

TEST_F(MMDlgTest, AllocateCancelledTakesNothing) {
  Run({[] { SelectTestHeap(); },
       [] { ClickItem(MM_ID_ALLOCATE); },
       [] {
         SetDlgItemText(Dialog(), MM_ID_ALLOC_AMOUNT, "5000");
         ClickItem(IDCANCEL);
       }});
  // The typed amount is dropped on Cancel, even though it was a valid one.
  EXPECT_EQ(Stats(heap_).blockCount, 0);
}

TEST_F(MMDlgTest, ValidateSaysSuccessOnlyForASoundHeapAndRestoresTheFlags) {
  // The flags start from a value other than 0, because a dialog that merely cleared them
  // afterwards would otherwise go unnoticed.
  Dbg().debugFlags = 0x0400;
  DbgStateChanged();
  ASSERT_NE(MMHeapSBlkAlloc(heap_, 40, 0), nullptr);
  Run({[] { SelectTestHeap(); }, [] { ClickItem(MM_ID_VALIDATE); }});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Successful heap validation"}));
  EXPECT_EQ(Dbg().debugFlags, 0x0400u);

  // A damaged block header: the fault is shown in the memory manager's box and
  // success is not claimed.
  auto* block = static_cast<uint8_t*>(MMHeapSBlkAlloc(heap_, 40, 0));
  ASSERT_NE(block, nullptr);
  block[-4] = 0x55;
  t::ClearMessageBoxLog();
  Run({[] { SelectTestHeap(); }, [] { ClickItem(MM_ID_VALIDATE); }});
  std::vector<t::MessageBoxRecord> boxes = t::MessageBoxLog();
  // Exactly one box, the error, so no success message follows it.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Memory Manager Error");
  EXPECT_EQ(boxes[0].text.rfind("Corrupt Heap (", 0), 0u) << boxes[0].text;
  EXPECT_EQ(Dbg().debugFlags, 0x0400u);
  // Repairs the header before TearDown terminates the memory manager.
  block[-4] = 0xBA;
}

TEST_F(MMDlgTest, SwapAsksTheHeapsToReleaseTheAmountAndSaysWhatWasReleased) {
  std::string caption;
  Run({[] { ClickItem(MM_ID_SWAP); },
       [&] {
         char text[64] = {};
         GetWindowText(Dialog(), text, sizeof text);
         caption = text;
         SetDlgItemText(Dialog(), MM_ID_SWAP_AMOUNT, "50000");
         ClickItem(IDOK);
       }});
  EXPECT_EQ(caption, "Swap Memory");
  // The test heap and the program's two are all locked, and nothing is released for the 50000
  // bytes asked for.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Swapped 0 bytes"}));
}

TEST_F(MMDlgTest, ClipboardButtonSaysItIsNotImplemented) {
  Run({[] { ClickItem(MM_ID_CLIPBOARD); }});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Clipboard support not implemented!"}));
}

// Binary mode keeps the carriage returns for the exact comparison. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(MMDlgTest, SaveWritesTheStatisticsFileInTheCurrentDirectory) {
  ASSERT_NE(MMHeapSBlkAlloc(heap_, 10, 0), nullptr);
  MMHeapHandle unlocked = MMHeapCreate("Unlocked", 1024, 256, 1);
  ASSERT_NE(unlocked, nullptr);
  // Taken before the dialog opens, so the later comparison also shows that running the dialog does
  // not change the heaps' figures.
  std::string before = MMStatsFileText();
  Run({[] { ClickItem(MM_ID_SAVE); }});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Statistics successfully saved to file."}));
  std::string saved = ReadFile(dir_ + "/mmstats.txt");
  EXPECT_EQ(saved, before);
  // Sizes are read from the heaps and not written as constants, so the expected text tests the
  // layout and the sums.
  MMHeapEntry g = Stats(GlobalHeap()), tmp = Stats(TempGlobalHeap()), h = Stats(heap_), u = Stats(unlocked);
  std::ostringstream want;
  want << "Heaps\t4\r\nTotal\t" << g.totalBytes + tmp.totalBytes + h.totalBytes + u.totalBytes << "\r\n"
       << "Unlocked heaps\t1\r\nUnlocked total\t" << u.totalBytes << "\r\n"
       << "GlobalHeap\t" << g.totalBytes << "\t0\t" << g.freeBytes << "\t0\t2\t0\r\n"
       << "TempGlobalHeap\t" << tmp.totalBytes << "\t0\t" << tmp.freeBytes << "\t0\t2\t0\r\n"
       << "Test Heap\t" << h.totalBytes << "\t10\t" << h.freeBytes << "\t1\t1\t0\r\n"
       << "Unlocked\t" << u.totalBytes << "\t0\t" << u.freeBytes << "\t0\t0\t0\r\n";
  EXPECT_EQ(saved, want.str());
}

TEST_F(MMDlgTest, SaveOverAFileThatCannotBeCreatedSaysSoAndKeepsIt) {
  // A directory of the same name makes opening the file for writing fail even for a user whom file
  // permissions would not stop.
  ASSERT_EQ(mkdir((dir_ + "/mmstats.txt").c_str(), 0700), 0);
  Run({[] { ClickItem(MM_ID_SAVE); }});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Unable to open file 'mmstats.txt'."}));
  // The word struct is needed because a function named stat hides the type.
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/mmstats.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(MMDlgTest, EscapeLeavesAsExitDoes) {
  bool stillOpen = false;
  // Run is not used because it would add its own Exit step. The second step runs only if Escape
  // did not close the dialog: it records that and leaves through Exit, so the test fails instead
  // of hanging.
  t::SetIdleScript({[] { t::KeyPress(VK_ESCAPE); },
                    [&] {
                      stillOpen = true;
                      ClickItem(MM_ID_EXIT);
                    }});
  EXPECT_EQ(MMStatsDialog(0), 1);
  EXPECT_FALSE(stillOpen);
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
