// Directory listings: DlgDirList and DlgDirListComboBox over a temporary
// folder mapped as drive D:, the item forms, the DDL_ kinds, the current
// directory they change, and DlgDirSelect reading a choice back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ctl_listbox_fixture.h"
#include "kernel/dospath.h"

using namespace ctltest;

namespace {

constexpr int kList = 101, kStatic = 102, kCombo = 103;

class DirListTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    plat::dos::ConfigDir();
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // The result is ignored on purpose: a folder that exists already is just as good, and mkdtemp
    // below fails if there is none.
    mkdir(home, 0700);
    std::string base = std::string(home) + "/dirlistXXXXXX";
    // mkdtemp replaces the six X characters in place, so base holds the real folder name only
    // after this call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root = base;
    mkdir((root + "/floppy").c_str(), 0755);
    mkdir((root + "/Sub").c_str(), 0755);
    mkdir((root + "/Sub/Deeper").c_str(), 0755);
    for (const char* f : {"Alpha.TXT", "beta.prs", "Sub/inner.prs", ".secret"})
      std::ofstream(root + "/" + f) << "x";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the drive map is read again.
    std::ofstream(plat::dos::ConfigDir() + "/platform.ini")
        << "[Drives]\nD=" << root << "\nA=" << root << "/floppy\n";
    plat::test::ReloadDriveMap();
    // Drives count from 1 for A, so 3 would be C and 4 D in that scheme; here the test relies on 3
    // selecting the drive mapped as D, which DosGetDrive later confirms.
    ASSERT_EQ(DosSelectDrive(3), 0);
    ASSERT_EQ(DosChangeDir("\\"), 0);
    list = Make("LISTBOX", WS_BORDER | LBS_SORT | LBS_NOTIFY, 10, 10, 150, 200, kList);
    path = Make("EDIT", 0, 200, 10, 200, 20, kStatic);
    combo = Make("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, 200, 50, 150, 150, kCombo);
  }
  // Write permission is given back first, so that a folder that lost it can still be emptied by
  // the removal.
  void TearDown() override {
    std::string cmd = "chmod -R u+w '" + root + "'; rm -rf '" + root + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CtlTest::TearDown();
  }
  // List boxes and combo boxes use different message numbers for the same questions, hence the
  // switch. An error count of -1 gives an empty result, because the loop does not run.
  std::vector<std::string> Items(HWND l, bool isCombo = false) {
    std::vector<std::string> out;
    LRESULT n = SendMessage(l, isCombo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      char buf[300] = {0};
      SendMessage(l, isCombo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // Lists pattern into the list box and returns the rewritten pattern.
  std::string List(const std::string& pattern, UINT attrs, int expect = 1) {
    // DlgDirList rewrites its pattern in place, so it needs a writable copy. Patterns must stay
    // below 128 characters to fit with their terminator.
    char buf[128];
    std::strcpy(buf, pattern.c_str());
    EXPECT_EQ(DlgDirList(parent, buf, kList, kStatic, attrs), expect) << pattern;
    return buf;
  }

  std::string root;
  HWND list = 0, path = 0, combo = 0;
};

TEST_F(DirListTest, FilesInLowerCaseThenDirectoriesAndDrives) {
  EXPECT_EQ(List("D:\\*.*", DDL_DIRECTORY | DDL_DRIVES), "*.*");
  std::vector<std::string> items = Items(list);
  EXPECT_TRUE(Has(items, "alpha.txt"));
  EXPECT_TRUE(Has(items, "beta.prs"));
  EXPECT_TRUE(Has(items, "[sub]"));
  EXPECT_FALSE(Has(items, "[..]"));  // the root has no parent
  EXPECT_FALSE(Has(items, ".secret"));  // hidden files only when asked
  EXPECT_TRUE(Has(items, "[-a-]"));
  EXPECT_TRUE(Has(items, "[-d-]"));
  for (const std::string& s : items)
    if (s.compare(0, 2, "[-") == 0) {
      // A drive entry such as "[-a-]" has five characters, with the small drive letter at index 2.
      EXPECT_EQ(s.size(), 5u) << s;
      EXPECT_TRUE(s[2] >= 'a' && s[2] <= 'z') << s;
    }
  EXPECT_EQ(Text(path), "d:\\");
  // The order is judged by lstrcmpi and not by byte values, since the list box sorts its strings
  // by language rules.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                             [](const std::string& a, const std::string& b) { return lstrcmpi(a.c_str(), b.c_str()) < 0; }));
}

TEST_F(DirListTest, APathPartChangesTheCurrentDirectory) {
  // The path part is taken off and becomes the current directory, so "*.PRS" is what remains of
  // the pattern.
  EXPECT_EQ(List("D:\\SUB\\*.PRS", DDL_DIRECTORY), "*.PRS");
  EXPECT_EQ(Text(path), "d:\\sub");
  std::vector<std::string> items = Items(list);
  // Sub also contains Deeper, but "deeper" does not match "*.PRS" and is left out.
  EXPECT_EQ(items, std::vector<std::string>{"inner.prs"});  // directories match the pattern too
  char cur[128] = {0};
  // Drive 0 means the current drive. The answer has neither a drive letter nor a leading
  // backslash, so it is compared with plain "SUB".
  ASSERT_EQ(DosGetCurrentDir(0, cur, sizeof cur), 0);
  EXPECT_EQ(lstrcmpi(cur, "SUB"), 0) << cur;
  EXPECT_EQ(DosGetDrive(), 3);

  // A bare directory name lists that directory's files; "[..]" leads back.
  EXPECT_EQ(List("deeper", DDL_DIRECTORY), "*.*");
  EXPECT_EQ(Text(path), "d:\\sub\\deeper");
  EXPECT_TRUE(Has(Items(list), "[..]"));
  // Taken from d:\sub\deeper, the relative path leads one level up to d:\sub.
  EXPECT_EQ(List("..\\*.*", DDL_DIRECTORY), "*.*");
  EXPECT_EQ(Text(path), "d:\\sub");
  EXPECT_TRUE(Has(Items(list), "[deeper]"));
}

TEST_F(DirListTest, ExclusiveListsOnlyTheKindsAskedFor) {
  List("D:\\*.*", DDL_EXCLUSIVE | DDL_DRIVES);
  for (const std::string& s : Items(list))
    EXPECT_EQ(s.compare(0, 2, "[-"), 0) << s;
  // The loop above would also pass on an empty list, so this makes sure that there was something
  // to check.
  EXPECT_FALSE(Items(list).empty());
  // The pattern has no path, so it applies to D:\, where the listing before it left the current
  // directory.
  List("*.*", DDL_EXCLUSIVE | DDL_DIRECTORY);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"[floppy]", "[sub]"}));
  // A hidden file is listed by its alias, in the list's small letters.
  std::string secret = plat::dos::OemNameOf(".secret");
  std::transform(secret.begin(), secret.end(), secret.begin(), [](unsigned char c) { return std::tolower(c); });
  List("*.*", DDL_HIDDEN);
  EXPECT_TRUE(Has(Items(list), secret));
  EXPECT_TRUE(Has(Items(list), "alpha.txt"));  // without exclusive, normal files stay
  List("*.*", DDL_EXCLUSIVE | DDL_HIDDEN);
  EXPECT_EQ(Items(list), std::vector<std::string>{secret});
}

TEST_F(DirListTest, ReadOnlyFilesOnlyWhenAsked) {
  std::string ro = root + "/locked.txt";
  std::ofstream(ro) << "x";
  chmod(ro.c_str(), 0444);
  // Some users, such as root, can write a file in spite of mode 0444. The file would not count as
  // read-only then, so the test is skipped.
  if (access(ro.c_str(), W_OK) == 0)
    GTEST_SKIP() << "running with rights that write read-only files";
  List("*.*", 0);
  EXPECT_FALSE(Has(Items(list), "locked.txt"));
  List("*.*", DDL_READONLY);
  EXPECT_TRUE(Has(Items(list), "locked.txt"));
}

TEST_F(DirListTest, InvalidPathsFailAndKeepTheList) {
  List("D:\\*.*", 0);
  std::vector<std::string> before = Items(list);
  // A failed call returns 0 and leaves the pattern as it was passed in. The list and the path text
  // must keep the results of the last good listing.
  EXPECT_EQ(List("Q:\\*.*", 0, 0), "Q:\\*.*");
  EXPECT_EQ(List("D:\\NOWHERE\\*.*", 0, 0), "D:\\NOWHERE\\*.*");
  EXPECT_EQ(Items(list), before);
  EXPECT_EQ(Text(path), "d:\\");
  char pattern[] = "*.*";
  EXPECT_EQ(DlgDirList(parent, pattern, 999, 0, 0), 0);  // no such list box
}

TEST_F(DirListTest, SelectGivesNamesWithoutBrackets) {
  List("D:\\*.*", DDL_DIRECTORY | DDL_DRIVES);
  struct Case {
    const char* item;
    const char* want;
    BOOL dir;
  } cases[] = {{"[sub]", "sub\\", TRUE}, {"[-a-]", "a:", TRUE}, {"alpha.txt", "alpha.txt", FALSE}};
  for (const Case& c : cases) {
    // Starting at -1 searches from the top, and the index found is then selected for DlgDirSelect
    // to read.
    LRESULT i = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.item));
    ASSERT_GE(i, 0) << c.item;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    char out[128] = {0};
    EXPECT_EQ(DlgDirSelect(parent, out, kList), c.dir) << c.item;
    EXPECT_STREQ(out, c.want);
  }
  // An index of -1 removes the selection. The call must then return FALSE and overwrite "stale"
  // with an empty string.
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  char out[128] = "stale";
  EXPECT_FALSE(DlgDirSelect(parent, out, kList));
  EXPECT_STREQ(out, "");
}

TEST_F(DirListTest, SelectCutsLongNamesToItsBuffer) {
  std::string longName(200, 'n');
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longName.c_str()));
  SendMessage(list, LB_SETCURSEL, 0, 0);
  char out[200];
  // The fill shows where writing stops: 127 characters and the terminator use indexes 0 to 127, so
  // index 128 must still hold Z.
  std::memset(out, 'Z', sizeof out);
  DlgDirSelect(parent, out, kList);
  EXPECT_EQ(std::strlen(out), 127u);
  EXPECT_EQ(out[128], 'Z');  // nothing written beyond
}

TEST_F(DirListTest, ComboBoxListingAndSelection) {
  char pattern[] = "D:\\*.*";
  EXPECT_EQ(DlgDirListComboBox(parent, pattern, kCombo, kStatic, DDL_DRIVES | DDL_EXCLUSIVE), 1);
  std::vector<std::string> items = Items(combo, true);
  EXPECT_TRUE(Has(items, "[-d-]"));
  // With drives alone asked for, each entry has to be in the bracketed form.
  for (const std::string& s : items)
    EXPECT_EQ(s[0], '[');
  LRESULT i = SendMessage(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("[-d-]"));
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  char out[128] = {0};
  // Drives count as directories for the return value, and "[-d-]" comes back as "d:", ready to be
  // put before a path.
  EXPECT_TRUE(DlgDirSelectComboBox(parent, out, kCombo));
  EXPECT_STREQ(out, "d:");
  // The drive letter is the item's third character, as callers read it.
  EXPECT_EQ(items[static_cast<size_t>(i)][2], 'd');
}

TEST_F(DirListTest, ListBoxDirMessageAddsToWhatIsThere) {
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zzz keep"));
  // Unlike DlgDirList, the message does not empty the list first: "zzz keep" stays and "beta.prs"
  // is sorted in before it.
  LRESULT last = SendMessage(list, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>("D:\\*.PRS"));
  EXPECT_GE(last, 0);
  std::vector<std::string> items = Items(list);
  EXPECT_EQ(items, (std::vector<std::string>{"beta.prs", "zzz keep"}));
  EXPECT_EQ(SendMessage(list, LB_DIR, 0, reinterpret_cast<LPARAM>("Q:\\*.*")), LB_ERR);
  // The return value is the index of the last name added, which is 0 for the single match.
  EXPECT_EQ(SendMessage(combo, CB_DIR, 0, reinterpret_cast<LPARAM>("D:\\*.TXT")), 0);
  EXPECT_EQ(Items(combo, true), std::vector<std::string>{"alpha.txt"});
}

}  // namespace
