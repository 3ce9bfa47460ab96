// The File commands and dialogs as a user meets them: a drawing saved with Save
// As under a new name, the window closed, the file opened again from File Open
// with its drawing; a second Open of the same name is refused; a cancelled Save
// As keeps the window as it was; patterns and types typed and picked in File
// Open; the replace question; Save As for all modified windows; a save that
// fails keeps the document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "files/filecmd.h"
#include "files/filedlg.h"
#include "files/iofile.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"
#include "files_fixture.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Looks for a top-level, visible window whose title equals the caption exactly. The class test
// keeps the application's own frame from being taken for a dialog. 0 means that no such dialog is
// up, and the tests use that to record whether a question or an error box appeared.
HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}

// Counts presentation windows at any depth of the tree, hidden ones included, so it tells whether
// a refused or failed Open left an extra window behind.
int PresentationCount() {
  int n = 0;
  for (const WindowInfo& w : WindowTree()) n += w.className == "VXWMdiPres";
  return n;
}

// Looks the active window up afresh at each call. A pointer kept from an earlier step must not be
// used once a close or an open has run in between; the result can be null when no window is
// active.
PresInst* Active() { return PresFromWindow(Frame().activePres); }

// Walks the page's object chain from OogsLastObject in steps of 1 until it ends and leaves out the
// page background. A page with one rectangle and one ellipse therefore gives 2. The presentation
// must not be null.
int ObjectsOnFirstPage(PresInst* p) {
  GPage* page = GPageListNth(p->pages, 1);
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) n += o != page->background;
  return n;
}

// Each test hands Run a list of steps that play the user while the real program loop runs. A step
// posts a command and returns; the dialog it opens is met by the next step. Command and answer
// therefore belong in separate steps, and results travel out through locals captured by reference,
// which are checked after Run returns.
class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    const char* home = std::getenv("HOME");
    // Without HOME the scratch folder is /tmp/filecmd. It is emptied before each test, because
    // several tests expect it to hold nothing at the end and others save under fixed names that
    // must not exist yet.
    dir = std::string(home ? home : "/tmp") + "/filecmd";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The same folder in the form typed into dialogs: /tmp/filecmd becomes C:\tmp\filecmd. Use dir
    // with std::filesystem and dos with the dialogs and the IO functions.
    dos = "C:" + dir;
    for (char& c : dos)
      if (c == '/') c = '\\';
  }
  void TearDown() override {
    // A test may leave a step early through an ASSERT and not reach its own IOFailAfter(-1), so
    // the injected failures are switched off here too, before the reset and the next test.
    IOFailAfter(-1);
    IOSetCurDir("C:\\");  // the scratch folder goes with the next test
    PresResetForTest();
  }
  // The script has to be set before WinMain, which returns only when the program ends. Scripts
  // therefore post WM_CLOSE to the frame at or near their end. The empty string supplies a
  // writable, terminated command line, and the exit code is handed back for the test to compare
  // with 0.
  int Run(std::vector<Step> steps) {
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  // Posted, not sent: the command runs after the step has returned, so a modal dialog does not
  // hold the step up. In the scripts below 62 leads to File Open, 66 to File Save As, 67 to File
  // Directory and 68 to File Network Options, while 64 closes the active window and 61 adds one.
  void Command(UINT id) { PostMessage(App().frame, WM_COMMAND, id, 0); }
  // Types a name into field 204 of the dialog and presses OK.
  void Answer(const std::string& caption, const std::string& name) {
    HWND box = DialogTitled(caption);
    // An ASSERT leaves only the function it stands in, here this helper. The calling step and the
    // steps after it still run, so the script gets to its WM_CLOSE even when a dialog did not
    // appear.
    ASSERT_NE(box, 0) << caption;
    SetDlgItemText(box, 204, name.c_str());
    // Sent, not posted: the dialog has dealt with OK by the time this returns, so the entry is
    // judged while the step is still running.
    SendMessage(box, WM_COMMAND, IDOK, 0);
  }
  // Presses a button (or sends a notification) in the dialog with this caption.
  void Press(const std::string& caption, int id, int code = 0) {
    HWND box = DialogTitled(caption);
    ASSERT_NE(box, 0) << caption;
    // This is the 16-bit layout of WM_COMMAND: the control id alone in wParam, the control's
    // handle in the low word of lParam and the notification code in the high word. Code 0 is a
    // plain button click, which is why it is the default.
    SendMessage(box, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(GetDlgItem(box, id), code));
  }
  // Picks item index of a combo box as a user does.
  void Pick(const std::string& caption, int id, int index) {
    HWND box = DialogTitled(caption);
    ASSERT_NE(box, 0) << caption;
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
    // user's pick would cause has to be sent separately.
    SendDlgItemMessage(box, id, CB_SETCURSEL, index, 0);
    Press(caption, id, CBN_SELCHANGE);
  }
  // Double-clicks an item of a list box.
  void DoubleClick(const std::string& caption, int id, const std::string& item) {
    HWND box = DialogTitled(caption);
    ASSERT_NE(box, 0) << caption;
    // A start index of -1 searches the whole list from its top. LB_FINDSTRING matches the
    // beginning of an item and ignores case, so pass enough of the name to be unambiguous. It
    // returns a negative value when nothing matches.
    const LRESULT i = SendDlgItemMessage(box, id, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(item.c_str()));
    ASSERT_GE(i, 0) << item;
    // The item is selected before the notification, as a real double-click does, so that the
    // dialog finds the right selection when it handles LBN_DBLCLK.
    SendDlgItemMessage(box, id, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    Press(caption, id, LBN_DBLCLK);
  }
  // Reads the items of a list box, or of a combo box when combo is set, in list order. An error
  // result of -1 for the count skips the loop and gives an empty vector. Item texts must fit into
  // 300 bytes with their terminator.
  static std::vector<std::string> Items(HWND box, int id, bool combo = false) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessage(box, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[300] = "";
      SendDlgItemMessage(box, id, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Longer text is cut to 299 characters, and a control without text gives an empty string.
  static std::string Text(HWND box, int id) {
    char text[300] = "";
    GetDlgItemText(box, id, text, sizeof text);
    return text;
  }
  // Does nothing when no error box is up, so steps can call it unconditionally. Read the message
  // first, since the box is answered here.
  void DismissError() {
    HWND box = DialogTitled("Error");
    if (box != 0) SendMessage(box, WM_COMMAND, IDOK, 0);
  }
  std::string dir, dos;
};

// Adds one rectangle to the first page, so each call raises ObjectsOnFirstPage by 1. Tests that
// need the window to count as modified also call UndoDataChanged afterwards.
void Draw(PresInst* p) {
  RectStyle style{};
  OogsDefaultStyle(p->view, &style);
  RECT a{100, 3000, 900, 1000};
  RectCreate(GPageListNth(p->pages, 1)->context, &a, &style);
}

// Gives an empty string both for a window without a presentation and for one without a file, so
// callers can compare without null checks. The tests compare full paths through IOCompareNames
// because the stored spelling can differ in case from the typed one.
std::string BoundPath(HWND window) {
  PresInst* p = PresFromWindow(window);
  return p != nullptr && p->file != nullptr ? p->file->path : "";
}

TEST_F(FileCommands, DrawingSavedUnderANewNameOpensAgain) {
  // The results start at -1, a value no count can have. A step that did not run then fails its
  // expectation, which matters most where the expected count is 0.
  int drawn = 0, reopened = -1, windowsAfterClose = -1, refusedWindows = -1, otherFolderWindows = -1;
  std::string title, otherFolder;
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
        // This is the path of the bound file, not the window caption. The check at the end looks
        // for TALK.PRE in it, although the name was typed in small letters and without an
        // extension.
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
        // A file of the same name in another folder counts as open too.
        std::filesystem::create_directories(dir + "/other");
        // The saved file may be spelled either way on disk, so both names are tried and the one
        // that exists is copied.
        for (const char* name : {"/talk.pre", "/TALK.PRE"})
          if (std::filesystem::exists(dir + name)) std::filesystem::copy_file(dir + name, dir + "/other/TALK.PRE");
        PrefSetBool(PREF_FILE_REPLACE, 0);  // open beside, not in place of the window
        Command(62);
      },
      [&] { Answer("File Open", dos + "\\other\\talk.pre"); },
      [&] {
        HWND box = DialogTitled("Error");
        // Field 13 of the error box holds the message, and it has to be read before the box is
        // dismissed.
        otherFolder = box != 0 ? Text(box, 13) : "";
        DismissError();
        otherFolderWindows = PresentationCount();
      },
      [&] { PostMessage(App().frame, WM_CLOSE, 0, 0); },
  });
  EXPECT_EQ(otherFolder, "File TALK.PRE is already open.");
  EXPECT_EQ(otherFolderWindows, 1);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(drawn, 2);
  EXPECT_NE(title.find("TALK.PRE"), std::string::npos) << title;
  EXPECT_TRUE(std::filesystem::exists(dir + "/talk.pre") || std::filesystem::exists(dir + "/TALK.PRE"));
  EXPECT_EQ(windowsAfterClose, 0);
  EXPECT_EQ(reopened, drawn);
  EXPECT_EQ(refusedWindows, 1);  // already open: no second window
}

// A hidden folder typed into Save As and Open, as Linux keeps documents in
// "~/.local/share": the drawing is saved there and opens again.
TEST_F(FileCommands, HiddenFolderTypedInSaveAsAndOpen) {
  std::filesystem::create_directories(dir + "/.talks");
  int drawn = 0, reopened = -1;
  std::string error;
  const int rc = Run({
      [&] {
        Draw(Active());
        drawn = ObjectsOnFirstPage(Active());
        Command(66);
      },
      [&] { Answer("File Save As", dos + "\\.talks\\My Deck"); },
      [&] {
        // Messages from the save and, further down, from the open are gathered in one string, so a
        // single comparison with "" covers both.
        HWND box = DialogTitled("Error");
        if (box != 0) error = Text(box, 13);
        DismissError();
        Command(64);
      },
      [&] { Command(62); },
      [&] { Answer("File Open", dos + "\\.TALKS\\MY DECK.PRE"); },
      [&] {
        HWND box = DialogTitled("Error");
        if (box != 0) error += Text(box, 13);
        DismissError();
        if (Active() != nullptr) reopened = ObjectsOnFirstPage(Active());
      },
      [&] { PostMessage(App().frame, WM_CLOSE, 0, 0); },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(error, "");
  // The file keeps the mixed case typed in Save As, with .pre added, even though the Open above
  // asked for it in capitals. Finding it again therefore depends on a lookup that ignores case on
  // a file system that does not.
  EXPECT_TRUE(std::filesystem::exists(dir + "/.talks/My Deck.pre"));
  EXPECT_EQ(reopened, drawn);
}

TEST_F(FileCommands, CancelledSaveAsKeepsTheWindow) {
  // The address 1 can't belong to a real file and differs from the null in after. If the steps do
  // not run, the two stay unequal and the test fails instead of passing by accident.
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
  // Cancelling must not leave a file behind either, not even an empty one that reserves the name.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(FileCommands, DirectoryMakesTheTypedFolderCurrent) {
  std::filesystem::create_directories(dir + "/sub");
  char now[IO_PATH_SIZE] = "", missing[IO_PATH_SIZE] = "";
  const int rc = Run({
      [&] { Command(67); },
      [&] { Answer("File Directory", dos + "\\nosuch"); },
      [&] {
        // The error box is closed first; only then is it checked that the directory dialog
        // survived the bad entry.
        HWND box = DialogTitled("Error");
        if (box != 0) SendMessage(box, WM_COMMAND, IDOK, 0);
        HWND still = DialogTitled("File Directory");
        std::snprintf(missing, sizeof missing, "%s", still != 0 ? "stayed" : "");
        // No new command is posted, because the dialog that refused the first folder is still open
        // and takes the second answer.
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
        // Confirms that the call above really marked the window modified. Without this the close
        // question could be absent for the wrong reason.
        ASSERT_NE(SendMessage(Frame().activePres, WM_PRES_QUERY_CHANGED, 0, 0), 0);
        Command(64);
      },
      [&] {
        HWND box = DialogTitled("Close Window");
        ASSERT_NE(box, 0);
        SendMessage(box, WM_COMMAND, IDCANCEL, 0);
      },
      [&] {
        // Cancel has to leave the window open, which is also what lets the next command ask the
        // same question again.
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
        // The only window has just been closed, so a new one is needed for the exit question.
        Command(61);
      },
      [&] {
        UndoDataChanged(Active(), 1, 0);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
      [&] {
        // Leaving the program asks under a caption of its own. This answer is the last step:
        // WM_CLOSE is already being handled and waits for it, and with the changes discarded
        // WinMain can return.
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

// The cases pin the rounding and the clock. Sizes are whole kilobytes rounded down, but anything
// above 0 shows at least 1: 1 byte gives "1", 1025 gives "1" and 2048 gives "2". Hours are taken
// modulo 12, so noon reads "00:00 pm" and half past midnight "00:30 am". Years keep two digits.
TEST(FileDialogInfo, SizeDateAndTimeAsTheDetailsLineShowsThem) {
  struct Case {
    uint32_t size;
    int year, month, day, hour, minute;
    const char *k, *date, *time;
  } cases[] = {
      {0, 1991, 5, 22, 0, 30, "0", "05/22/91", "00:30 am"},
      {1, 2024, 3, 7, 13, 5, "1", "03/07/24", "01:05 pm"},
      {1024, 2000, 12, 31, 12, 0, "1", "12/31/00", "00:00 pm"},
      {1025, 2009, 1, 1, 11, 59, "1", "01/01/09", "11:59 am"},
      {2048, 2026, 12, 27, 23, 45, "2", "12/27/26", "11:45 pm"},
  };
  for (const Case& c : cases) {
    char k[16], date[16], time[16];
    // DOS date packing: years since 1980 from bit 9, the month from bit 5, the day below. 22 May
    // 1991 is 11*512 + 5*32 + 22 = 5814.
    const auto d = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    // DOS time packing: the hour from bit 11, minutes from bit 5, and the low five bits for
    // seconds left at 0. 13:05 is 13*2048 + 5*32 = 26784.
    const auto t = static_cast<uint16_t>((c.hour << 11) | (c.minute << 5));
    FileDlgFormatInfo(c.size, d, t, k, date, time);
    EXPECT_STREQ(k, c.k) << c.size;
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
}

TEST_F(FileCommands, OpenListsTypedPatternsPickedTypesAndFolders) {
  // One file for each extension the test tells apart, and another in a subfolder, so each list
  // below can be compared in full: a file too many shows up as well as one too few.
  filetest::WriteAll(dir + "/a.pre", {1});
  filetest::WriteAll(dir + "/b.prs", std::vector<uint8_t>(2048, 0));
  filetest::WriteAll(dir + "/c.mas", {1, 2});
  filetest::WriteAll(dir + "/d.txt", {1});
  std::filesystem::create_directories(dir + "/sub");
  filetest::WriteAll(dir + "/sub/e.pre", {1});
  std::vector<std::string> first, typed, picked, inSub, drives;
  std::string pattern, size, drive;
  bool kShown = false, stillOpen = false;
  int namedIndex = -1, missingIndex = -1;
  char after[IO_PATH_SIZE] = "";
  const int rc = Run({
      [&] {
        // Set before the command because Open lists the current folder, and because this is the
        // folder that Cancel has to return to.
        IOSetCurDir(dos.c_str());
        Command(62);
      },
      [&] {
        HWND box = DialogTitled("File Open");
        ASSERT_NE(box, 0);
        first = Items(box, 214);
        drives = Items(box, 397, true);
        char text[16] = "";
        GetDlgItemText(box, 397, text, sizeof text);
        drive = text;
        // Setting the selection by message sends no notification, so the LBN_SELCHANGE that fills
        // in the details line follows by hand. The selected a.pre is one byte long, which field
        // 304 shows as "1".
        SendDlgItemMessage(box, 214, LB_SETCURSEL, 0, 0);
        Press("File Open", 214, LBN_SELCHANGE);
        size = Text(box, 304);
        kShown = IsWindowVisible(GetDlgItem(box, 314)) != 0;
        Answer("File Open", "*.P*");
      },
      [&] {
        HWND box = DialogTitled("File Open");
        stillOpen = box != 0;
        ASSERT_NE(box, 0);
        typed = Items(box, 214);
        pattern = Text(box, 204);
        Pick("File Open", 398, 1);  // Looksheet Set (MAS)
        picked = Items(box, 214);
        // Back to the first type before entering the folder; with the second type still chosen,
        // e.pre would not be listed.
        Pick("File Open", 398, 0);
        DoubleClick("File Open", 224, "[sub]");
        inSub = Items(box, 214);
        // A caller's list of one extension selects the named file, else the first.
        filetest::WriteAll(dir + "/sub/f.pre", {1});
        // The list now holds e.pre and f.pre. Only the name part of the path counts, in either
        // case, so F.PRE in a different folder still selects index 1. G.PRE is not there, and the
        // result falls back to index 0.
        namedIndex = DrwDlgDirList(box, 214, "C:\\ELSEWHERE\\F.PRE", "PRE");
        missingIndex = DrwDlgDirList(box, 214, "G.PRE", "PRE");
        Press("File Open", IDCANCEL);
      },
      [&] {
        IOGetCurDir(after, sizeof after);
        // The current folder is read before the close is posted, so it shows what Cancel did and
        // not what leaving the program might do.
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(first, std::vector<std::string>{"a.pre"});
  EXPECT_EQ(size, "1");
  EXPECT_TRUE(kShown);
  EXPECT_TRUE(stillOpen);  // a pattern lists files, it opens nothing
  EXPECT_EQ(typed, (std::vector<std::string>{"a.pre", "b.prs"}));
  EXPECT_GE(pattern.size(), 6u);
  EXPECT_EQ(pattern.substr(pattern.size() - 6), "\\*.P??") << pattern;
  EXPECT_EQ(picked, std::vector<std::string>{"c.mas"});
  EXPECT_EQ(inSub, std::vector<std::string>{"e.pre"});
  EXPECT_EQ(namedIndex, 1);
  EXPECT_EQ(missingIndex, 0);
  EXPECT_NE(std::find(drives.begin(), drives.end(), "[-c-]"), drives.end());
  EXPECT_EQ(drive, "[-c-]");
  EXPECT_EQ(IOCompareNames(after, dos.c_str()), 0) << after;  // Cancel goes back to the folder at opening
}

TEST_F(FileCommands, SaveAsTakesTheTypesExtensionAndOpenFindsItWithout) {
  std::string saved, reopened, selectedFirst;
  int objects = -1, windows = -1;
  const int rc = Run({
      [&] {
        IOSetCurDir(dos.c_str());
        Draw(Active());
        Command(66);
      },
      [&] {
        // The type is picked first, so the bare name "report" takes the extension of that type and
        // becomes REPORT.MAS.
        Pick("File Save As", 398, 1);  // Looksheet Set (MAS)
        Answer("File Save As", "report");
      },
      [&] {
        saved = BoundPath(Frame().activePres);
        Command(64);
      },
      [&] {
        windows = PresentationCount();
        Command(62);
      },
      [&] { Answer("File Open", "report"); },
      [&] {
        reopened = BoundPath(Frame().activePres);
        // -1 keeps a window that did not open apart from one that opened with an empty page.
        objects = Active() != nullptr ? ObjectsOnFirstPage(Active()) : -1;
        Command(64);
      },
      [&] { Command(62); },
      [&] {
        // OK on the pattern as shown opens the file selected in the list.
        Pick("File Open", 398, 1);
        Press("File Open", IDOK);
      },
      [&] {
        selectedFirst = BoundPath(Frame().activePres);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(IOCompareNames(saved.c_str(), (dos + "\\REPORT.MAS").c_str()), 0) << saved;
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(IOCompareNames(reopened.c_str(), saved.c_str()), 0) << reopened;
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(IOCompareNames(selectedFirst.c_str(), saved.c_str()), 0) << selectedFirst;
}

TEST_F(FileCommands, ReplaceQuestionGuardsAnExistingFile) {
  std::vector<uint8_t> before, afterCancel;
  std::string boundAfterCancel, boundAfterReplace;
  bool asked = false;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 0);  // Confirm
        IOSetCurDir(dos.c_str());
        // Saving under two names in turn leaves the window bound to two.pre while one.pre stays on
        // disk. The third Save As then meets a file that exists but is not the window's own.
        Command(66);
      },
      [&] { Answer("File Save As", "one"); },
      [&] { Command(66); },
      [&] { Answer("File Save As", "two"); },
      [&] {
        Draw(Active());
        // The bytes of one.pre are taken after the drawing has changed in the window. Cancel must
        // leave exactly these bytes, and Replace must produce different ones.
        before = filetest::ReadAll(dir + "/one.pre");
        Command(66);
      },
      [&] { Answer("File Save As", "one"); },
      [&] {
        HWND box = DialogTitled("File Save Replace");
        asked = box != 0;
        ASSERT_NE(box, 0);
        EXPECT_EQ(IOCompareNames(Text(box, 224).c_str(), (dos + "\\ONE.PRE").c_str()), 0) << Text(box, 224);
        Press("File Save Replace", IDCANCEL);
      },
      [&] {
        afterCancel = filetest::ReadAll(dir + "/one.pre");
        // Cancelling the question must not move the binding either: the window still belongs to
        // two.pre.
        boundAfterCancel = BoundPath(Frame().activePres);
        Command(66);
      },
      [&] { Answer("File Save As", "one"); },
      [&] { Press("File Save Replace", 244); },  // Replace
      [&] {
        boundAfterReplace = BoundPath(Frame().activePres);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(afterCancel, before);
  EXPECT_EQ(IOCompareNames(boundAfterCancel.c_str(), (dos + "\\TWO.PRE").c_str()), 0) << boundAfterCancel;
  EXPECT_EQ(IOCompareNames(boundAfterReplace.c_str(), (dos + "\\ONE.PRE").c_str()), 0) << boundAfterReplace;
  // one.pre was first saved without the rectangle, so a real replacement can't have the same
  // bytes.
  EXPECT_NE(filetest::ReadAll(dir + "/one.pre"), before);
}

TEST_F(FileCommands, NewNamesCountOnAndSaveAsSavesEveryModifiedWindow) {
  std::vector<std::string> titles;
  std::string shown, afterTyping, kept;
  bool allChecked = false, currentAfterTyping = false;
  int modifiedAfter = -1;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 2);  // Replace without asking
        IOSetCurDir(dos.c_str());
        Command(61);
      },
      [&] { Command(61); },
      [&] {
        // Together with the window the program starts with, two commands make three. The titles
        // are collected in tree order, which need not be the order of creation, so they are sorted
        // before the comparison.
        for (const WindowInfo& w : WindowTree())
          if (w.className == "VXWMdiPres") titles.push_back(w.title);
        Command(66);
      },
      [&] { Answer("File Save As", "bound"); },
      [&] {
        // Marks each window modified, the one bound to bound.pre included, so that Save As has
        // more than one window to save.
        for (HWND w = AppSubsystems().presFirstWindow(App().mdiClient); w != 0; w = AppSubsystems().presNextWindow(w))
          UndoDataChanged(PresFromWindow(w), 1, 0);
        Command(66);
      },
      [&] {
        HWND box = DialogTitled("File Save As");
        ASSERT_NE(box, 0);
        // With several windows modified the dialog opens on all of them: button 364 is checked and
        // the field shows a placeholder instead of a name.
        shown = Text(box, 204);
        allChecked = IsDlgButtonChecked(box, 364) != 0;
        kept = "";
        // Setting the text of an edit field notifies the dialog just as typing does, and that
        // alone must move the choice to the current window, button 374.
        SetDlgItemText(box, 204, "typed");
        currentAfterTyping = IsDlgButtonChecked(box, 374) != 0;
        Press("File Save As", 364);  // back to all files
        afterTyping = Text(box, 204);
        Press("File Save As", 374);
        // The typed name has to survive the trip to the other button and back.
        kept = Text(box, 204);
        Press("File Save As", 364);
        // OK with all windows chosen saves the bound one under its own name without a dialog. The
        // save mode set at the start keeps a replace question from appearing between the steps.
        Press("File Save As", IDOK);
      },
      // Each window without a file asks for its name.
      [&] { Answer("File Save As", "second"); },
      [&] { Answer("File Save As", "third"); },
      [&] {
        modifiedAfter = FileCmdCountModified();
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  std::sort(titles.begin(), titles.end());
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles, (std::vector<std::string>{"Untitled1", "Untitled2", "Untitled3"}));
  EXPECT_EQ(shown, "[All Modified]");
  EXPECT_TRUE(allChecked);
  EXPECT_TRUE(currentAfterTyping);
  EXPECT_EQ(afterTyping, "[All Modified]");
  EXPECT_EQ(kept, "typed");
  EXPECT_EQ(modifiedAfter, 0);
  for (const char* name : {"bound.pre", "second.pre", "third.pre"})
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
}

TEST_F(FileCommands, AFailedSaveKeepsTheDocumentAndSaysSo) {
  std::vector<uint8_t> before, after;
  bool told = false;
  int modified = -1;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 2);
        Command(66);
      },
      [&] { Answer("File Save As", dos + "\\kept"); },
      [&] {
        // The state on disk before the change. The failed save must leave precisely this.
        before = filetest::ReadAll(dir + "/kept.pre");
        Draw(Active());
        UndoDataChanged(Active(), 1, 0);
        IOFailAfter(2);  // the writing of the new file fails
        Command(65);
      },
      [&] {
        // The command was posted, so the failure had to stay armed until this step. It is switched
        // off now so that later file work in the program is not hit.
        IOFailAfter(-1);
        HWND box = DialogTitled("Error");
        told = box != 0 && Text(box, 13).find("not saved") != std::string::npos;
        DismissError();
      },
      [&] {
        after = filetest::ReadAll(dir + "/kept.pre");
        // The window must still count as modified so the user can try again. The file and the flag
        // are both read before the close is posted, so neither reflects what closing does with
        // unsaved changes.
        modified = static_cast<int>(SendMessage(Frame().activePres, WM_PRES_QUERY_CHANGED, 0, 0));
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(told);
  EXPECT_NE(modified, 0);
}

// A save that fails at any one of its file operations either says so and
// leaves the document on disk as it was, or says nothing and has written the
// whole new document: never a message over a changed file, never silence over
// an unchanged one.
TEST_F(FileCommands, ASaveFailingAtAnyStepTellsTheTruthAboutTheFile) {
  // Each round arms the failure at a different count. A count beyond the last file operation of
  // the save lets it succeed, and the branch for no message covers that as well.
  for (int failAt = 0; failAt <= 24; ++failAt) {
    SCOPED_TRACE("failing file operation " + std::to_string(failAt));
    const std::string name = "kept" + std::to_string(failAt);
    std::vector<uint8_t> before, after;
    bool told = false;
    int modified = -1;
    // The test framework calls SetUp once before the body and TearDown once after it, so the
    // rounds from 1 on do the pair themselves. Round 0 uses the framework's SetUp and the last
    // round its TearDown.
    if (failAt > 0) {  // each save in a program of its own
      TearDown();
      SetUp();
    }
    const int rc = Run({
        [&] {
          PrefSetBits(PREF_SAVE_MODE, 2);
          Command(66);
        },
        [&] { Answer("File Save As", dos + "\\" + name); },
        [&] {
          before = filetest::ReadAll(dir + "/" + name + ".pre");
          Draw(Active());
          UndoDataChanged(Active(), 1, 0);
          // Armed after the first save and after before has been read, so only the save under test
          // can be hit.
          IOFailAfter(failAt);
          Command(65);
        },
        [&] {
          IOFailAfter(-1);
          // Only the presence of the box is noted; its wording is covered by the test above.
          told = DialogTitled("Error") != 0;
          DismissError();
        },
        [&] {
          after = filetest::ReadAll(dir + "/" + name + ".pre");
          modified = static_cast<int>(SendMessage(Frame().activePres, WM_PRES_QUERY_CHANGED, 0, 0));
          PostMessage(App().frame, WM_CLOSE, 0, 0);
        },
    });
    EXPECT_EQ(rc, 0);
    // An empty before would mean that the first save did not work and the comparisons below would
    // prove nothing, so the test stops here.
    ASSERT_FALSE(before.empty());
    if (told) {
      EXPECT_EQ(after, before);
      EXPECT_NE(modified, 0);
    } else {
      EXPECT_NE(after, before);
      // The new document has one rectangle more than the old, so a complete save is longer. A file
      // cut off halfway would differ too, and the size check helps to tell it apart.
      EXPECT_GT(after.size(), before.size());
      EXPECT_EQ(modified, 0);
    }
  }
}

// Save As into a new name failing at any one of its file operations: either
// the user is told and the new file is not there (the old one as it was), or
// the new file holds the whole document and the window is bound to it.
TEST_F(FileCommands, ASaveAsFailingAtAnyStepTellsTheTruthAboutTheFiles) {
  for (int failAt = 0; failAt <= 30; ++failAt) {
    SCOPED_TRACE("failing file operation " + std::to_string(failAt));
    std::vector<uint8_t> before, oldAfter;
    bool told = false, newExists = false;
    int modified = -1;
    std::string title;
    if (failAt > 0) {
      TearDown();
      SetUp();
    }
    const int rc = Run({
        [&] {
          PrefSetBits(PREF_SAVE_MODE, 2);
          Command(66);
        },
        [&] { Answer("File Save As", dos + "\\old"); },
        [&] {
          before = filetest::ReadAll(dir + "/old.pre");
          Draw(Active());
          UndoDataChanged(Active(), 1, 0);
          Command(66);
        },
        [&] {
          // Armed only once the dialog is up, so its opening is not affected. Answer sends OK
          // directly, which puts the save's file operations after this line.
          IOFailAfter(failAt);
          Answer("File Save As", dos + "\\new");
        },
        [&] {
          IOFailAfter(-1);
          HWND box = DialogTitled("Error");
          // A failed Save As may be reported under either caption, and both count as telling the
          // user.
          if (box == 0) box = DialogTitled("Warning");
          told = box != 0;
          if (box != 0) SendMessage(box, WM_COMMAND, IDOK, 0);
        },
        [&] {
          oldAfter = filetest::ReadAll(dir + "/old.pre");
          newExists = std::filesystem::exists(dir + "/new.pre");
          modified = static_cast<int>(SendMessage(Frame().activePres, WM_PRES_QUERY_CHANGED, 0, 0));
          char text[300] = "";
          // The caption shows which file the window believes it belongs to. It must name OLD after
          // a reported failure and NEW after a silent success.
          GetWindowText(Frame().activePres, text, sizeof text);
          title = text;
          PostMessage(App().frame, WM_CLOSE, 0, 0);
        },
    });
    EXPECT_EQ(rc, 0);
    ASSERT_FALSE(before.empty());
    // Holds in both outcomes: saving under a new name must not alter the old file, whether or not
    // it works.
    EXPECT_EQ(oldAfter, before);
    if (told) {
      // The faults go on after the first, so a cleanup may not remove the
      // empty reservation of the new name; nothing of the document is in it.
      if (newExists) EXPECT_EQ(std::filesystem::file_size(dir + "/new.pre"), 0u);
      EXPECT_NE(modified, 0);
      EXPECT_NE(title.find("OLD"), std::string::npos) << title;
    } else {
      EXPECT_TRUE(newExists);
      EXPECT_GT(filetest::ReadAll(dir + "/new.pre").size(), before.size());
      EXPECT_EQ(modified, 0);
      EXPECT_NE(title.find("NEW"), std::string::npos) << title;
    }
  }
}

// A file cut short inside a record's data or inside a record header, opened
// from File Open: the box names the damage in the file's own terms and no
// window opens.
TEST_F(FileCommands, TruncatedFileFromOpenSaysItIsCorrupted) {
  std::vector<uint8_t> whole;
  std::vector<std::string> texts;
  std::vector<int> windows;
  // The steps are gathered in a vector first because the loop below adds four for each cut. They
  // only run inside Run, long after the loop has ended.
  std::vector<Step> steps = {
      [&] {
        Draw(Active());
        Command(66);
      },
      [&] { Answer("File Save As", dos + "\\whole"); },
      [&] {
        whole = filetest::ReadAll(dir + "/whole.pre");
        // With the window closed before the damaged files are opened, a count of 0 afterwards
        // proves that neither of them produced one.
        Command(64);
      },
  };
  // Byte 100 lies in the data of the information record (after the 68-byte
  // header and the 12-byte format marker); two bytes short of the end cut the
  // last record's header.
  for (int cut = 0; cut < 2; ++cut) {
    // cut is captured by value because the loop variable is gone when the step runs. whole is
    // captured by reference because it is still empty now and is filled by an earlier step.
    steps.push_back([&, cut] {
      const size_t keep = cut == 0 ? 100 : whole.size() - 2;
      // The stream is a temporary and closes at the end of the statement, so the file is complete
      // before Open reads it. Opening it for output also empties the copy left by the first cut.
      std::ofstream(dir + "/cut.pre", std::ios::binary)
          .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(keep));
      Command(62);
    });
    steps.push_back([&] { Answer("File Open", dos + "\\cut.pre"); });
    steps.push_back([&] {
      HWND box = DialogTitled("Error");
      texts.push_back(box != 0 ? Text(box, 13) : "");
      DismissError();
    });
    steps.push_back([&] { windows.push_back(PresentationCount()); });
  }
  steps.push_back([&] { PostMessage(App().frame, WM_CLOSE, 0, 0); });
  EXPECT_EQ(Run(std::move(steps)), 0);
  // Makes sure both cuts fall inside the file: 100 bytes is short of the end, and the second cut
  // keeps more than 118.
  ASSERT_GT(whole.size(), 120u);
  EXPECT_EQ(texts, (std::vector<std::string>{"Corrupted Osprel File.", "Corrupted Osprel File."}));
  EXPECT_EQ(windows, (std::vector<int>{0, 0}));
}

// Network Options shows the binding's reservation and mode, releases and
// switches to manual, and refuses to take the reservation back once someone
// else changed the file on disk.
TEST_F(FileCommands, NetworkOptionsReleasesAndRefusesAChangedFile) {
  std::vector<int> shown;  // Get, Release, Automatic, Manual checked when first shown
  std::vector<std::string> controls;
  // 9 is neither of the values expected from the queries, so a query that fills nothing in can't
  // pass for a result of 0.
  uint16_t stateAfter = 9, modeAfter = 9, stateRefused = 9;
  std::string titleAfter, refusal;
  const int rc = Run({
      [&] {
        Draw(Active());
        Command(66);
      },
      [&] { Answer("File Save As", dos + "\\net"); },
      [&] { Command(68); },
      [&] {
        HWND box = DialogTitled("File Network Options");
        ASSERT_NE(box, 0);
        for (int id : {214, 224, 244, 254}) shown.push_back(IsDlgButtonChecked(box, id) ? 1 : 0);
        for (int id : {214, 224, 244, 254, 1, 2}) controls.push_back(Text(box, id));
        // Release and Manual are only chosen here; OK applies both. The queries in the next step
        // therefore see the state after the dialog.
        Press("File Network Options", 224);
        Press("File Network Options", 254);
        Press("File Network Options", IDOK);
      },
      [&] {
        PresDocFile* b = Active()->file;
        ToolResStateQuery(b, &stateAfter);
        ToolResModeQuery(b, &modeAfter);
        char title[300] = "";
        GetWindowText(Frame().activePres, title, sizeof title);
        titleAfter = title;
        // Another program writes the file while this window does not hold it.
        auto path = std::filesystem::path(dir) / "net.pre";
        if (!std::filesystem::exists(path)) path = std::filesystem::path(dir) / "NET.PRE";
        // Only the time stamp moves, 30 hours back; the contents stay the same. The refusal thus
        // has to come from comparing times and not from reading the file.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(30));
        Command(68);
      },
      [&] {
        Press("File Network Options", 214);
        Press("File Network Options", IDOK);
      },
      [&] {
        HWND box = DialogTitled("Error");
        refusal = box != 0 ? Text(box, 13) : "";
        DismissError();
      },
      [&] {
        ToolResStateQuery(Active()->file, &stateRefused);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(controls, (std::vector<std::string>{"&Get", "&Release", "&Automatic", "&Manual", "OK", "Cancel"}));
  EXPECT_EQ(stateAfter, 0);
  EXPECT_EQ(modeAfter, 0);
  EXPECT_NE(titleAfter.find(" (RO)"), std::string::npos) << titleAfter;
  EXPECT_EQ(refusal, "File on disk is different from the file in the window");
  // The refused Get must leave the reservation released, as it was before the dialog.
  EXPECT_EQ(stateRefused, 0);
}

TEST_F(FileCommands, SaveAsListFilesPicksAFileOrAFolder) {
  std::filesystem::create_directories(dir + "/sub");
  std::string field, bound, listed;
  bool backInSaveAs = false;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 2);
        IOSetCurDir(dos.c_str());
        Command(66);
      },
      [&] { Answer("File Save As", "old"); },
      [&] { Command(66); },
      [&] { Press("File Save As", 384); },
      [&] {
        HWND box = DialogTitled("List Files");
        ASSERT_NE(box, 0);
        // List Files starts with the current folder and the pattern of the current type in its
        // name field.
        listed = Text(box, 204);
        Answer("List Files", dos + "\\sub");  // a folder: the name is still to come
      },
      [&] {
        HWND box = DialogTitled("File Save As");
        backInSaveAs = box != 0;
        ASSERT_NE(box, 0);
        // The chosen folder comes back with a trailing backslash, so a file name can be typed
        // straight after it.
        field = Text(box, 204);
        // List Files is opened a second time from the subfolder, which is why the next step first
        // goes up through [..] before old.pre can be seen.
        Press("File Save As", 384);
      },
      [&] { DoubleClick("List Files", 224, "[..]"); },
      [&] { DoubleClick("List Files", 214, "old.pre"); },  // an existing file ends Save As
      [&] {
        bound = BoundPath(Frame().activePres);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(IOCompareNames(listed.c_str(), (dos + "\\*.PRE").c_str()), 0) << listed;
  EXPECT_TRUE(backInSaveAs);
  EXPECT_EQ(IOCompareNames(field.c_str(), (dos + "\\sub\\").c_str()), 0) << field;
  EXPECT_EQ(IOCompareNames(bound.c_str(), (dos + "\\old.pre").c_str()), 0) << bound;
}

TEST_F(FileCommands, OpenWithReplaceTakesOverTheActiveWindow) {
  int objects = -1, windows = -1;
  bool asked = false;
  std::string bound;
  const int rc = Run({
      [&] {
        PrefSetBits(PREF_SAVE_MODE, 0);
        IOSetCurDir(dos.c_str());
        Draw(Active());
        Command(66);
      },
      [&] { Answer("File Save As", "deck"); },
      [&] {
        // This second rectangle is not saved. If the page holds one object at the end, the
        // contents came from the file and not from the old window.
        Draw(Active());
        UndoDataChanged(Active(), 1, 0);
        Command(62);
      },
      [&] {
        HWND box = DialogTitled("File Open");
        ASSERT_NE(box, 0);
        // Ticks the box that lets the file take over the active window. Mode 0, set above, makes
        // the modified window ask before it gives way.
        CheckDlgButton(box, 399, 1);
        Answer("File Open", "DECK.PRE");  // the name of the open window, in another case
      },
      [&] {
        HWND box = DialogTitled("Close Window");
        asked = box != 0;
        ASSERT_NE(box, 0);
        Press("Close Window", 234);  // No: the changes go
      },
      [&] {
        windows = PresentationCount();
        objects = ObjectsOnFirstPage(Active());
        bound = BoundPath(Frame().activePres);
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(IOCompareNames(bound.c_str(), (dos + "\\deck.pre").c_str()), 0) << bound;
  EXPECT_TRUE(PrefGetBool(PREF_FILE_REPLACE));
  // The choice in the dialog is stored as a preference, which was just checked. It is set back to
  // 0 so that later tests open files beside the window again.
  PrefSetBool(PREF_FILE_REPLACE, 0);
}

TEST_F(FileCommands, DrivesBoxListsMappedDrivesAndRefusesOneNotReady) {
  // D: maps to a folder of its own; the map lives in the platform's settings.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME counts only when it is an absolute path, as the XDG rules have it; otherwise
  // the .config folder under HOME is used.
  const std::string ini = (config != nullptr && config[0] == '/' ? std::string(config)
                                                                  : std::string(home ? home : "/tmp") + "/.config") +
                          "/tav/platform.ini";
  // The settings file lies outside the scratch folder, so its contents are kept and restored at
  // the end. An empty result is treated as no file, and the file is then removed.
  const std::vector<uint8_t> oldIni = filetest::ReadAll(ini);
  std::filesystem::create_directories(dir + "/ddrive");
  filetest::WriteAll(dir + "/ddrive/on_d.pre", {1});
  std::ofstream(ini) << "[Drives]\nD=" << dir << "/ddrive\n";
  // Makes the new mapping take effect for this process; the same call after the restore brings the
  // old one back.
  ReloadDriveMap();
  std::vector<std::string> drives, onD;
  std::string nameOnD, refused;
  bool stayed = false;
  const int rc = Run({
      [&] {
        IOSetCurDir(dos.c_str());
        Command(62);
      },
      [&] {
        HWND box = DialogTitled("File Open");
        ASSERT_NE(box, 0);
        drives = Items(box, 397, true);
        // The position of D: depends on which drives are mapped, so it is looked up in the list
        // instead of being fixed.
        const auto d = std::find(drives.begin(), drives.end(), "[-d-]");
        ASSERT_NE(d, drives.end());
        Pick("File Open", 397, static_cast<int>(d - drives.begin()));
        onD = Items(box, 214);
        nameOnD = Text(box, 204);
        // Drives count from A: as 0, so 3 is D:. The same entry is picked again, this time with
        // the drive failing.
        FailDriveNotReady(3, true);
        Pick("File Open", 397, static_cast<int>(d - drives.begin()));
      },
      [&] {
        HWND box = DialogTitled("Error");
        if (box != 0) refused = Text(box, 13);
        DismissError();
        // The drive is made ready again before the dialog goes on, and the dialog must have
        // outlived the error box.
        FailDriveNotReady(3, false);
        stayed = DialogTitled("File Open") != 0;
        Press("File Open", IDCANCEL);
      },
      [&] { PostMessage(App().frame, WM_CLOSE, 0, 0); },
  });
  // The user's settings are put back before the checks, so they are restored whatever the checks
  // find.
  if (oldIni.empty()) std::filesystem::remove(ini);
  else filetest::WriteAll(ini, oldIni);
  ReloadDriveMap();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(std::find(drives.begin(), drives.end(), "[-c-]"), drives.end());
  EXPECT_EQ(onD, std::vector<std::string>{"on_d.pre"});
  EXPECT_EQ(nameOnD, "D:\\*.PRE");
  EXPECT_NE(refused.find("not ready"), std::string::npos) << refused;
  EXPECT_TRUE(stayed);
}

}  // namespace

namespace {

// Save As into a folder the user may not write, then into one that is not
// there: each time the box names the cause (not "File not found." or a bare
// "Path not found.") and Save As comes back for another name, which saves.
TEST_F(FileCommands, SaveAsComesBackWhenTheFolderCannotTakeTheFile) {
  // mkdtemp replaces the X's in place, so it needs the string's own buffer. A folder under /tmp is
  // used because the user the test may switch to has to be able to reach it.
  std::string top = "/tmp/tavcmd-XXXXXX";
  ASSERT_NE(mkdtemp(top.data()), nullptr);
  // mkdtemp creates the folder for its owner alone. It is opened to everybody so that the last
  // attempt, possibly made under another user id, can save into it.
  chmod(top.c_str(), 0777);
  std::filesystem::create_directories(top + "/closed");
  const bool root = geteuid() == 0;
  // Permission bits do not hold root back, so for root the closed folder stays writable by its
  // owner only and the test changes its user id instead. Any other user simply gets a folder
  // without write permission.
  chmod((top + "/closed").c_str(), root ? 0755 : 0555);  // as root: saved as a user without rights
  std::string dosTop = "C:" + top;
  for (char& c : dosTop)
    if (c == '/') c = '\\';
  std::vector<std::string> texts;
  std::vector<bool> cameBack;
  // Used as a step twice. The dialog is looked at only in the step after it, once the error box is
  // gone.
  auto check = [&] {
    HWND box = DialogTitled("Error");
    texts.push_back(box != 0 ? Text(box, 13) : "");
    DismissError();
  };
  const int rc = Run({
      [&] {
        if (root) {
          // The group goes first, because after the user id has changed the process may no longer
          // change its group. The third id stays 0 in both calls, which is what allows the way
          // back.
          ASSERT_EQ(setresgid(65534, 65534, 0), 0);
          ASSERT_EQ(setresuid(65534, 65534, 0), 0);
        }
        Draw(Active());
        Command(66);
      },
      [&] { Answer("File Save As", dosTop + "\\closed\\talk"); },
      check,
      [&] {
        // No command is posted between the attempts: Save As has to come back by itself after each
        // error.
        cameBack.push_back(DialogTitled("File Save As") != 0);
        Answer("File Save As", dosTop + "\\nosuch\\talk");
      },
      check,
      [&] {
        cameBack.push_back(DialogTitled("File Save As") != 0);
        Answer("File Save As", dosTop + "\\talk");
      },
      [&] {
        if (root) {
          // In reverse order to the switch: the user id comes first, since restoring the group
          // needs root's rights.
          ASSERT_EQ(setresuid(0, 0, 0), 0);
          ASSERT_EQ(setresgid(0, 0, 0), 0);
        }
        PostMessage(App().frame, WM_CLOSE, 0, 0);
      },
  });
  if (root) {
    // Repeated outside the script in case the last step was not reached. Otherwise the rest of the
    // test program would go on as the other user.
    setresuid(0, 0, 0);
    setresgid(0, 0, 0);
  }
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("may not write"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Cannot find directory"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("NOSUCH"), std::string::npos) << texts[1];
  for (const std::string& t : texts) EXPECT_EQ(t.find("not found"), std::string::npos) << t;
  EXPECT_EQ(cameBack, (std::vector<bool>{true, true}));
  EXPECT_TRUE(std::filesystem::exists(top + "/talk.pre"));
  // The refused attempt must not leave an empty or partial file in the closed folder.
  EXPECT_TRUE(std::filesystem::is_empty(top + "/closed"));
  std::filesystem::remove_all(top);
}

}  // namespace
