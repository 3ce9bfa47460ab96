// Find-first / find-next: DOS wildcards, attribute masks, devices, the end code.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "kernel_b_fixture.h"

namespace {

// Builds a small folder of files on the test drive and runs DOS searches over it, checking which
// names, attributes and end codes come back. SetUp makes the tree on top of the base fixture, and
// Find drives one whole search from DosFindFirst through DosFindNext until a nonzero code. Tests
// that need a single record call those functions directly, passing the same DOSFINDDATA from first
// to next because it carries the search state.
class DosFind : public DosTree {
protected:
  void SetUp() override {
    DosTree::SetUp();
    mkdir(L("f").c_str(), 0755);
    // Each file is written with its own name as content, so its size equals the length of its
    // name: 9 for notes.doc, 19 for long-name-here.text.
    for (const char* n : {"a.txt", "B.TXT", "ab.txt", "README", "notes.doc", ".hidden", "x.tar.gz", "long-name-here.text"})
      WriteFile(L(std::string("f/") + n), n);
    mkdir(L("f/Sub").c_str(), 0755);
  }
  // The set makes the result independent of directory order, but also hides a name returned twice.
  // The code stored in end is the first nonzero one, whether it came from the first call or a
  // later one.
  std::set<std::string> Find(const std::string& pattern, WORD attributes, int* end = nullptr) {
    std::set<std::string> names;
    DOSFINDDATA fd;
    WORD e = DosFindFirst(pattern.c_str(), attributes, &fd);
    while (e == 0) {
      names.insert(fd.name);
      e = DosFindNext(&fd);
    }
    if (end)
      *end = e;
    return names;
  }
};

TEST_F(DosFind, Wildcards) {
  using S = std::set<std::string>;
  // The last dot splits name from extension, so x.tar.gz matches both *.GZ and X.TAR.*. A pattern
  // with no extension matches only names without one, and a bare trailing backslash lists the same
  // files as *.*. Sub and .hidden are absent throughout because the mask is 0.
  struct Case {
    const char* pattern;
    S names;
  } cases[] = {
      {"D:\\F\\*.*", {"a.txt", "B.TXT", "ab.txt", "README", "notes.doc", "x.tar.gz", "long-name-here.text"}},
      {"D:\\F\\*.TXT", {"a.txt", "B.TXT", "ab.txt"}},
      {"D:\\F\\?.TXT", {"a.txt", "B.TXT"}},
      {"D:\\F\\A?.TXT", {"a.txt", "ab.txt"}},  // '?' also matches nothing at the end
      {"D:\\F\\*.", {"README"}},
      {"D:\\F\\*", {"README"}},
      {"D:\\F\\*.GZ", {"x.tar.gz"}},
      {"D:\\F\\X.TAR.*", {"x.tar.gz"}},
      {"D:\\F\\*.T*", {"a.txt", "B.TXT", "ab.txt", "long-name-here.text"}},
      {"D:\\F\\b.txt", {"B.TXT"}},
      {"D:\\F\\readme.", {"README"}},
      {"D:\\F\\", {"a.txt", "B.TXT", "ab.txt", "README", "notes.doc", "x.tar.gz", "long-name-here.text"}},
  };
  for (const Case& c : cases) {
    int end = 0;
    EXPECT_EQ(Find(c.pattern, 0, &end), c.names) << c.pattern;
    EXPECT_EQ(end, 18) << c.pattern;
  }
}

TEST_F(DosFind, AttributesChooseDirectoriesAndHiddenFiles) {
  auto dirs = Find("D:\\F\\*.*", DOS_ATTR_DIRECTORY);
  EXPECT_TRUE(dirs.count("Sub"));
  EXPECT_TRUE(dirs.count(".."));
  EXPECT_TRUE(dirs.count("."));
  // A hidden name is listed by its alias, which a DOS path can carry.
  const std::string hidden = plat::dos::OemNameOf(".hidden");
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // "~X".
  EXPECT_EQ(hidden.rfind("~X", 0), 0u);
  EXPECT_FALSE(dirs.count(hidden));
  EXPECT_TRUE(Find("D:\\F\\*.*", DOS_ATTR_HIDDEN).count(hidden));
  // The root of a drive has no "." and "..".
  auto top = Find("D:\\*.*", DOS_ATTR_DIRECTORY);
  EXPECT_TRUE(top.count("f"));
  EXPECT_FALSE(top.count(".."));

  DOSFINDDATA fd;
  ASSERT_EQ(DosFindFirst("D:\\F\\SUB", DOS_ATTR_DIRECTORY, &fd), 0);
  EXPECT_EQ(fd.attributes, DOS_ATTR_DIRECTORY);
  EXPECT_EQ(fd.size, 0u);
  ASSERT_EQ(DosFindFirst("D:\\F\\NOTES.DOC", 0, &fd), 0);
  EXPECT_EQ(fd.attributes, DOS_ATTR_ARCHIVE);
  EXPECT_EQ(fd.size, 9u);
  EXPECT_EQ(DosFindNext(&fd), 18);
  EXPECT_EQ(DosFindNext(&fd), 18);  // stays ended
  chmod(L("f/notes.doc").c_str(), 0444);
  ASSERT_EQ(DosFindFirst("D:\\F\\NOTES.DOC", 0, &fd), 0);
  // Root can write to the file in spite of mode 0444, so the read-only bit is checked only for
  // other users.
  if (geteuid() != 0)
    EXPECT_EQ(fd.attributes, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
  DosFindClose(&fd);
  // Without the directory bit a folder is not found.
  EXPECT_EQ(DosFindFirst("D:\\F\\SUB", 0, &fd), 18);
}

TEST_F(DosFind, DeviceNamesExistInEveryFolder) {
  for (const char* p : {"D:\\F\\NUL", "D:\\F\\con.txt", "D:\\LPT1", "D:\\F\\COM3"}) {
    DOSFINDDATA fd;
    ASSERT_EQ(DosFindFirst(p, 0, &fd), 0) << p;
    EXPECT_EQ(fd.attributes, DOS_ATTR_DEVICE) << p;
    EXPECT_EQ(DosFindNext(&fd), 18);
  }
  DOSFINDDATA fd;
  // Device names must match whole: COM5 and NULL are looked up as ordinary files and not found.
  EXPECT_EQ(DosFindFirst("D:\\F\\COM5", 0, &fd), 18);
  EXPECT_EQ(DosFindFirst("D:\\F\\NULL", 0, &fd), 18);
}

TEST_F(DosFind, Errors) {
  DOSFINDDATA fd;
  EXPECT_EQ(DosFindFirst("D:\\F\\*.XYZ", 0, &fd), 18);
  // A missing folder and a file used as a folder both give 3, an unknown drive gives 15, and a
  // valid folder without matches gives 18.
  EXPECT_EQ(DosFindFirst("D:\\NOPE\\*.*", 0, &fd), 3);
  EXPECT_EQ(DosFindFirst("D:\\F\\A.TXT\\*.*", 0, &fd), 3);
  EXPECT_EQ(DosFindFirst("Q:\\*.*", 0, &fd), 15);
  EXPECT_EQ(DosFindFirst("D:\\F\\*.*", DOS_ATTR_VOLUME, &fd), 18);
  fd.search = 999;
  EXPECT_EQ(DosFindNext(&fd), 18);
}

TEST_F(DosFind, FindRecordCutsLongNames) {
  DOSFINDDATA fd;
  ASSERT_EQ(DosFindFirst("D:\\F\\LONG-NAME-HERE.TEXT", 0, &fd), 0);
  EXPECT_STREQ(fd.name, "long-name-here.text");
  // The record is 23 bytes of fixed fields, 12 of name and a terminator, 36 in all. Filling it
  // with 0xEE first shows that the zeros checked below were really written.
  BYTE rec[36];
  std::memset(rec, 0xEE, sizeof rec);
  DosFillFindRecord(&fd, rec);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(rec[i], 0) << i;
  EXPECT_EQ(rec[8] | (rec[9] << 8), fd.date);
  EXPECT_EQ(rec[10] | (rec[11] << 8), fd.time);
  EXPECT_EQ(rec[12], 19);  // size, and allocated size
  EXPECT_EQ(rec[16], 19);
  EXPECT_EQ(rec[20], DOS_ATTR_ARCHIVE);
  // Byte 22 holds the length after cutting, 12 rather than 19, and must agree with the text that
  // follows.
  EXPECT_EQ(rec[22], 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 23)), "long-name-he");
  EXPECT_EQ(rec[35], 0);
  DosFindClose(&fd);
}

TEST_F(DosFind, ManyUnfinishedSearchesAreBounded) {
  // Searches never finished must not pile up; the newest still work.
  DOSFINDDATA fd;
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(DosFindFirst("D:\\F\\*.TXT", 0, &fd), 0);
  // Three files match *.TXT. The last DosFindFirst returned one of them, so two more follow before
  // 18.
  EXPECT_EQ(DosFindNext(&fd), 0);
  EXPECT_EQ(DosFindNext(&fd), 0);
  EXPECT_EQ(DosFindNext(&fd), 18);
}

}  // namespace
