// DOS paths: drives, case-insensitive lookup, creation in lower case, aliases
// for names code page 850 cannot spell, current directories.
#include <sys/stat.h>

#include <filesystem>

#include "kernel_b_fixture.h"

namespace {

using plat::dos::FromLinux;
using plat::dos::ToLinux;

class DosPath : public DosTree {};

TEST_F(DosPath, ExistingNamesAreFoundWhateverTheirCase) {
  mkdir(L("Data").c_str(), 0755);
  mkdir(L("Data/sub").c_str(), 0755);
  WriteFile(L("Data/Sales.pre"), "x");
  const char* spellings[] = {"D:\\DATA\\SALES.PRE", "d:/data/sales.PRE", "D:\\Data\\Sales.pre",
                             "D:\\DATA\\.\\SUB\\..\\SALES.PRE", "D:\\\\DATA\\\\SALES.PRE",
                             "D:\\..\\..\\DATA\\SALES.PRE"};
  for (const char* s : spellings) {
    std::string out;
    EXPECT_EQ(ToLinux(s, out), 0) << s;
    EXPECT_EQ(out, L("Data/Sales.pre")) << s;
  }
}

TEST_F(DosPath, DriveAndPathErrors) {
  mkdir(L("dir").c_str(), 0755);
  WriteFile(L("dir/file"), "x");
  struct Case {
    const char* path;
    bool create;
    int error;
  } cases[] = {
      {"Q:\\X.TXT", false, 15},            // no such drive
      {"1:\\X.TXT", false, 15},
      {"B:\\X.TXT", false, 21},            // mapped, folder absent
      {"\\\\SERVER\\SHARE\\X", false, 53}, // unmapped network path
      {"D:\\NOPE.TXT", false, 2},
      {"D:\\NODIR\\X.TXT", false, 3},
      {"D:\\NODIR\\X.TXT", true, 3},       // only the last component may be new
      {"D:\\DIR\\FILE\\X", false, 3},      // a file used as a folder
      {"D:\\DIR\\*.TXT", false, 2},        // wildcards name no file
      {"D:\\DI?\\FILE", false, 3},
      {"", false, 2},
      {"D:\\ ", true, 2},                 // a name of blanks names no file, not a file " "
      {"D:\\DIR\\  ", true, 2},
      {"D:\\DIR\\ . ", true, 2},
      {"D:\\   \\X.TXT", true, 3},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ToLinux(c.path, out, c.create), c.error) << c.path;
  }
  plat::test::FailDriveNotReady(3, true);
  std::string out;
  EXPECT_EQ(ToLinux("D:\\DIR\\FILE", out), 21);
}

TEST_F(DosPath, PathsLongerThan255CharactersAreRefused) {
  std::string ok = "D:\\" + std::string(252, 'A');  // 255 characters
  std::string out;
  EXPECT_EQ(ToLinux(ok, out, true), 0);
  EXPECT_EQ(ToLinux(ok + "A", out, true), 3);
  // Also when a relative path grows past the limit with the current directory.
  std::string dir(200, 'b');
  ASSERT_EQ(mkdir(L(dir).c_str(), 0755), 0);
  ASSERT_EQ(DosChangeDir(("D:\\" + dir).c_str()), 0);
  EXPECT_EQ(ToLinux("D:" + std::string(50, 'c'), out, true), 0);
  EXPECT_EQ(ToLinux("D:" + std::string(60, 'c'), out, true), 3);
}

TEST_F(DosPath, NewNamesAreCreatedInLowerCase) {
  mkdir(L("Reports").c_str(), 0755);
  std::string out;
  ASSERT_EQ(ToLinux("D:\\REPORTS\\\x8E" "RGER.PRE", out, true), 0);  // 0x8E: A diaeresis
  EXPECT_EQ(out, L("Reports/\xC3\xA4rger.pre"));
  // Trailing dots and blanks do not count.
  ASSERT_EQ(ToLinux("D:\\REPORTS\\PLAIN. ", out, true), 0);
  EXPECT_EQ(out, L("Reports/plain"));
  WriteFile(L("Reports/plain"), "x");
  ASSERT_EQ(ToLinux("D:\\reports\\PLAIN.", out), 0);
  EXPECT_EQ(out, L("Reports/plain"));
  // An existing file is used as it is spelt.
  WriteFile(L("Reports/Keep.TXT"), "x");
  ASSERT_EQ(ToLinux("D:\\REPORTS\\KEEP.TXT", out, true), 0);
  EXPECT_EQ(out, L("Reports/Keep.TXT"));
  // A name typed with small letters keeps its case.
  ASSERT_EQ(ToLinux("D:\\REPORTS\\My Talk.pre", out, true), 0);
  EXPECT_EQ(out, L("Reports/My Talk.pre"));
  ASSERT_EQ(ToLinux("D:\\REPORTS\\\x84rger.PRE", out, true), 0);
  EXPECT_EQ(out, L("Reports/\xC3\xA4rger.PRE"));
}

// A name in capitals is found in its lower-case spelling (the one the layer
// creates) without the folder being read: a folder of thousands of names costs
// nothing more. An unreadable folder shows that no listing was needed.
TEST_F(DosPath, CapitalsFindTheLowerCaseNameWithoutReadingTheFolder) {
  // In /tmp, which every user may enter: the look-up is made as a user who may
  // not list the folder (as root every folder could be listed).
  std::string top = "/tmp/tavlookupXXXXXX";
  ASSERT_NE(mkdtemp(top.data()), nullptr);
  const std::string closed = top + "/closed";
  mkdir(closed.c_str(), 0755);
  WriteFile(closed + "/~img12ab.tmp", "x");
  WriteFile(closed + "/Mixed.Tmp", "x");
  ASSERT_EQ(chmod(top.c_str(), 0711), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0311), 0);  // may be entered, not listed
  const std::string dos = "C:" + top + "/CLOSED/";
  std::string out;
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(seteuid(65534), 0);
  EXPECT_EQ(ToLinux(dos + "~IMG12AB.TMP", out), 0);
  EXPECT_EQ(out, closed + "/~img12ab.tmp");
  EXPECT_NE(ToLinux(dos + "MIXED.TMP", out), 0);  // needs the listing
  if (root) ASSERT_EQ(seteuid(0), 0);
  chmod(closed.c_str(), 0755);
  EXPECT_EQ(ToLinux(dos + "MIXED.TMP", out), 0);
  std::filesystem::remove_all(top);
}

// Hidden names (".config", ".cache", a project kept in a dot folder) and names of
// only dots go by an alias: a DOS path cannot spell them, but they hold files
// that open and save like any other.
TEST_F(DosPath, HiddenNamesGetAnAliasThatResolvesBack) {
  mkdir(L(".cache").c_str(), 0755);
  mkdir(L(".cache/tav").c_str(), 0755);
  WriteFile(L(".cache/tav/Talk.pre"), "x");
  WriteFile(L(".hidden.pre"), "x");
  WriteFile(L("..."), "x");
  for (const std::string& n : {std::string(".cache/tav/Talk.pre"), std::string(".hidden.pre"), std::string("...")}) {
    std::string dos = FromLinux(L(n));
    ASSERT_FALSE(dos.empty()) << n;
    EXPECT_EQ(dos.find("\\."), std::string::npos) << dos;
    std::string back;
    ASSERT_EQ(ToLinux(dos, back), 0) << dos;
    EXPECT_EQ(back, L(n)) << dos;
  }
  const std::string dos = FromLinux(L(".hidden.pre"));
  EXPECT_EQ(dos.substr(dos.rfind('\\') + 1, 2), "~X");
  EXPECT_EQ(dos.substr(dos.size() - 4), ".pre");
  // A new file in the hidden folder, through its alias.
  const std::string folder = FromLinux(L(".cache/tav"));
  std::string made;
  ASSERT_EQ(ToLinux(folder + "\\New.pre", made, true), 0);
  EXPECT_EQ(made, L(".cache/tav/New.pre"));
}

TEST_F(DosPath, TwoNamesDifferingOnlyInCaseAreAmbiguous) {
  mkdir(L("One").c_str(), 0755);
  mkdir(L("ONE").c_str(), 0755);
  WriteFile(L("a.txt"), "1");
  WriteFile(L("A.TXT"), "2");
  std::string out;
  EXPECT_EQ(ToLinux("D:\\a.txt", out), 0);  // the exact name wins
  EXPECT_EQ(out, L("a.txt"));
  EXPECT_EQ(ToLinux("D:\\A.TXT", out), 0);
  EXPECT_EQ(out, L("A.TXT"));
  EXPECT_EQ(ToLinux("D:\\a.TXT", out), 2);
  EXPECT_EQ(ToLinux("D:\\one\\x", out, true), 3);
}

TEST_F(DosPath, NamesOutsideCodePage850GetAnAliasThatResolvesBack) {
  const std::string names[] = {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "back\\slash", "star*", "bad\xFFutf8.doc",
                               "caf\xC3\xA9.txt"};
  for (const std::string& n : names) {
    WriteFile(L(n), n);
    std::string dos = FromLinux(L(n));
    ASSERT_FALSE(dos.empty()) << n;
    EXPECT_EQ(dos.find('*'), std::string::npos);
    std::string back;
    ASSERT_EQ(ToLinux(dos, back), 0) << dos;
    EXPECT_EQ(back, L(n)) << dos;
    // The alias is the same every time, and found whatever its case.
    EXPECT_EQ(FromLinux(L(n)), dos);
    std::string lower = dos;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(ToLinux(lower, back), 0) << lower;
    EXPECT_EQ(back, L(n));
  }
  std::string dos = FromLinux(L(names[0]));
  EXPECT_EQ(dos.substr(dos.rfind('\\') + 1, 2), "~X");
  EXPECT_EQ(dos.substr(dos.size() - 4), ".txt");
  EXPECT_EQ(FromLinux(L("caf\xC3\xA9.txt")).substr(dos.rfind('\\') + 1), "caf\x82.txt");
}

TEST_F(DosPath, FromLinuxPicksTheDriveThatHoldsThePath) {
  mkdir(L("floppy/x").c_str(), 0755);
  EXPECT_EQ(FromLinux(L("floppy/x")), "A:\\x");
  EXPECT_EQ(FromLinux(root), "D:\\");
  EXPECT_EQ(FromLinux("/"), "C:\\");
  EXPECT_EQ(FromLinux("/usr/../etc"), "C:\\etc");
}

TEST_F(DosPath, CurrentDirectoryPerDrive) {
  mkdir(L("Work").c_str(), 0755);
  mkdir(L("Work/Deep").c_str(), 0755);
  WriteFile(L("Work/Deep/f.txt"), "x");
  char buf[300];
  ASSERT_EQ(DosGetCurrentDir(4, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(DosChangeDir("D:\\WORK"), 0);
  ASSERT_EQ(DosChangeDir("D:DEEP"), 0);  // relative to D:'s own directory
  ASSERT_EQ(DosGetCurrentDir(4, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "Work\\Deep");
  EXPECT_EQ(DosGetCurrentDir(4, buf, 5), 5);
  std::string out;
  EXPECT_EQ(ToLinux("D:F.TXT", out), 0);
  EXPECT_EQ(out, L("Work/Deep/f.txt"));
  EXPECT_EQ(ToLinux("D:..\\..\\..\\WORK", out), 0);
  EXPECT_EQ(out, L("Work"));
  // The current drive gives paths without a drive letter their meaning.
  EXPECT_EQ(DosGetDrive(), 2);
  ASSERT_EQ(DosSelectDrive(3), 0);
  EXPECT_EQ(DosGetDrive(), 3);
  EXPECT_EQ(ToLinux("F.TXT", out), 0);
  EXPECT_EQ(out, L("Work/Deep/f.txt"));
  EXPECT_EQ(ToLinux("\\WORK", out), 0);
  EXPECT_EQ(out, L("Work"));
  EXPECT_EQ(DosSelectDrive(16), 15);
  EXPECT_EQ(DosGetDrive(), 3);
  EXPECT_EQ(DosChangeDir("D:\\WORK\\DEEP\\F.TXT"), 3);
  EXPECT_EQ(DosChangeDir("D:\\NONE"), 3);
  EXPECT_EQ(DosGetCurrentDir(17, buf, sizeof buf), 15);
}

TEST_F(DosPath, DriveCStartsInTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char buf[300];
  ASSERT_EQ(DosGetCurrentDir(3, buf, sizeof buf), 0);
  EXPECT_EQ("C:\\" + std::string(buf), FromLinux(cwd));
  std::string out;
  ASSERT_EQ(ToLinux("C:.", out), 0);
  EXPECT_EQ(out, std::string(cwd));
}

TEST_F(DosPath, DriveTypes) {
  EXPECT_EQ(GetDriveType(0), static_cast<UINT>(DRIVE_REMOVABLE));
  EXPECT_EQ(GetDriveType(1), static_cast<UINT>(DRIVE_REMOVABLE));
  EXPECT_EQ(GetDriveType(3), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveType(2), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveType(16), 0u);
  EXPECT_EQ(GetDriveType(-1), 0u);
}

class DosShares : public DosTree {
protected:
  void SetUp() override {
    extraIni = "[Shares]\n\\\\Srv\\Pub=" + std::string(std::getenv("HOME")) + "\n";
    DosTree::SetUp();
  }
};

TEST_F(DosShares, MappedNetworkPaths) {
  std::string out;
  std::string name = root.substr(root.rfind('/') + 1);
  ASSERT_EQ(ToLinux("\\\\SRV\\PUB\\" + name, out), 0);
  EXPECT_EQ(out, root);
  EXPECT_EQ(ToLinux("//srv/pub/" + name, out), 0);
  EXPECT_EQ(ToLinux("\\\\SRV\\OTHER\\X", out), 53);
  EXPECT_EQ(ToLinux("\\\\SRV", out), 53);
}

TEST(DosErrors, FromErrno) {
  struct Case {
    int err;
    bool writing;
    int dos;
  } cases[] = {{ENOENT, false, 2}, {ENOTDIR, false, 3}, {EMFILE, false, 4}, {EACCES, false, 5},
               {EPERM, true, 5},   {EBADF, false, 6},   {EROFS, true, 19},  {EIO, true, 29},
               {EIO, false, 30},   {EEXIST, false, 80}};
  for (const Case& c : cases)
    EXPECT_EQ(plat::dos::ErrorFromErrno(c.err, c.writing), c.dos) << c.err;
}

}  // namespace
