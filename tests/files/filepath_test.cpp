// Path helpers of the file commands: normalising, extensions and splitting.
#include <gtest/gtest.h>

#include <string>

#include "app/err.h"
#include "files/filecmd.h"
#include "win/testing.h"

TEST(FilePath, ParseResolvesDotsAndSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\A\\B\\..\\C", "C:\\A\\C"},
      {"c:/a/./b", "C:\\A\\B"},  // upper case
      {"C:\\", "C:\\"},
      {"c:\\data\\", "C:\\DATA"},
      {"C:\\home\\.local\\x.pre", "C:\\HOME\\.LOCAL\\X.PRE"},  // a hidden folder
  };
  for (const Case& c : cases) {
    char out[IO_PATH_SIZE];
    ErrClear();
    ASSERT_EQ(IOParsePath(c.in, out), 0) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  }
}

TEST(FilePath, ParseRefusesLongOrBrokenText) {
  std::string longText = "C:\\" + std::string(300, 'A');
  std::string limit(255, 'B');
  // Above the root, an empty component, or a colon in a name.
  for (const std::string& text : {longText, limit, std::string(""), std::string("C:\\A:B"), std::string("C:\\.."),
                                  std::string("C:\\A\\\\B")}) {
    ErrClear();
    char out[IO_PATH_SIZE] = "unchanged";
    EXPECT_EQ(IOParsePath(text.c_str(), out), ERR_BAD_PATH) << text.size();
    EXPECT_STREQ(out, "unchanged");
    DWORD id = 0;
    ASSERT_EQ(ErrCount(0, nullptr, &id), 1);
    EXPECT_EQ(id, ERR_BAD_PATH);
  }
}

TEST(FilePath, ExtensionAddedOnlyWhenMissing) {
  struct Case {
    const char* name;
    int force;
    const char* out;
  } cases[] = {
      {"SHOW", 0, "SHOW.PRE"},
      {"SHOW.TXT", 0, "SHOW.TXT"},
      {"SHOW.", 0, "SHOW."},
      {"C:\\DIR.X\\SHOW", 0, "C:\\DIR.X\\SHOW.PRE"},  // a dot in a folder name is no extension
      {"SHOW.TXT", 1, "SHOW.PRE"},
  };
  for (const Case& c : cases) {
    char out[IO_PATH_SIZE];
    IOChangeExt(c.name, "PRE", out, c.force);
    EXPECT_STREQ(out, c.out) << c.name;
  }
}

TEST(FilePath, SplitGivesFolderAndName) {
  char dir[IO_PATH_SIZE], name[IO_PATH_SIZE];
  // Neither exists: a new name in a missing folder; the root exists.
  ASSERT_EQ(IOSplitPath("C:\\NO\\SUCH\\FILE.PRE", dir, name), 3);
  EXPECT_STREQ(dir, "C:\\NO\\SUCH");
  EXPECT_STREQ(name, "FILE.PRE");
  ASSERT_EQ(IOSplitPath("C:\\NOSUCHFILE.PRE", dir, name), 2);
  EXPECT_STREQ(dir, "C:\\");
  EXPECT_STREQ(name, "NOSUCHFILE.PRE");
  ErrClear();
}
