// Path operations that touch the disk or build names: split kinds, joining with
// its limit, relative paths, export names per page, path kinds, copying and the
// backup copy's name, and names compared without regard to case.
#include <cstring>

#include "files_fixture.h"

namespace {

using namespace filetest;

// Checks the path helpers against real files in the fixture's directory: each test makes what it
// needs under a Linux path, then passes the DOS spelling of the same place to the call. Results
// come back through caller buffers of IO_PATH_SIZE and a return code. Errors also go to a shared
// list, read with NewestError, so ErrClear runs first where an older entry could mislead.
class PathOps : public FileTest {};

TEST_F(PathOps, SplitKindsFollowWhatIsOnDisk) {
  WriteAll(Linux("there.pre"), {1});
  std::filesystem::create_directories(Linux("sub"));
  struct Case {
    // The kind depends on the disk as well as the text: 0 for something that exists, 2 for a new
    // name in an existing directory, 3 when that directory is missing too. Wildcards give 4 and 5
    // along the same division.
    std::string path;
    int kind;
    std::string name;
  } cases[] = {
      {Dos("there.pre"), 0, "THERE.PRE"}, {Dos("sub"), 0, ""},           {Dos("new.pre"), 2, "NEW.PRE"},
      {Dos("gone/new.pre"), 3, "NEW.PRE"}, {Dos("*.pre"), 4, "*.PRE"},    {Dos("gone/*.pre"), 5, "*.PRE"},
      {"C:\\..", 1, ""},
  };
  for (const Case& c : cases) {
    char directory[IO_PATH_SIZE] = "", name[IO_PATH_SIZE] = "";
    EXPECT_EQ(IOSplitPath(c.path.c_str(), directory, name), c.kind) << c.path;
    // For kind 1 only the return value is checked; the name buffer is left out of the test.
    if (c.kind != 1) EXPECT_EQ(std::string(name), c.name) << c.path;
  }
  char directory[IO_PATH_SIZE];
  // A null name buffer is accepted, and an existing directory comes back whole as the directory
  // part.
  IOSplitPath(Dos("sub").c_str(), directory, nullptr);
  EXPECT_EQ(IOCompareNames(directory, Dos("sub").c_str()), 0);
}

TEST_F(PathOps, JoiningAndNamesBuilt) {
  char d[IO_PATH_SIZE] = "C:\\";
  // The root already ends in a backslash, so none is added; "C:\A" below needs one.
  EXPECT_EQ(IOAppendPath(d, "X.PRE"), 0);
  EXPECT_STREQ(d, "C:\\X.PRE");
  std::strcpy(d, "C:\\A");
  IOAppendPath(d, "X.PRE");
  EXPECT_STREQ(d, "C:\\A\\X.PRE");
  // A result over 255 characters is refused, never cut into another name.
  std::string longDir = "C:\\" + std::string(248, 'D');
  // 251 characters, plus a backslash and the 12 of LONGNAME.PRE, make 264.
  std::strcpy(d, longDir.c_str());
  ErrClear();
  EXPECT_EQ(IOAppendPath(d, "LONGNAME.PRE"), ERR_BAD_PATH);
  EXPECT_EQ(std::string(d), longDir);
  char out[IO_PATH_SIZE];
  // The last argument decides whether an existing extension is replaced: 0 keeps TXT and returns
  // 0, 1 puts PRE in its place and returns 1.
  EXPECT_EQ(IOChangeExt("A.TXT", "PRE", out, 0), 0);
  EXPECT_STREQ(out, "A.TXT");
  EXPECT_EQ(IOChangeExt("A.TXT", "PRE", out, 1), 1);
  EXPECT_STREQ(out, "A.PRE");
  struct Export {
    uint16_t page;
    const char* out;
    int valid;
  } exports[] = {{3, "C:\\OUT\\SLIDES2.SHW", 1}, {1, "C:\\OUT\\SLIDES.SHW", 1}, {11, "C:\\OUT\\SLIDES10.SHW", 1},
                 {0, "C:\\OUT\\SLIDESHOW.SHW", 0}};  // 9 characters without a page number
  // A nonzero page cuts the stem to six characters and appends page - 1, with no digits for page
  // 1: page 11 gives SLIDES10. Page 0 keeps all nine characters, and the name is written even
  // though the result is 0.
  for (const Export& e : exports) {
    EXPECT_EQ(DrwExportName("C:\\OUT\\SLIDESHOW", "SHW", out, 0, e.page), e.valid) << e.page;
    EXPECT_STREQ(out, e.out);
  }
  ErrClear();
  EXPECT_EQ(DrwExportName("C:\\OUT\\ANAMEOFTEN", "SHW", out, 0, 0), 0);
  EXPECT_EQ(NewestError(), ERR_BAD_NAME);
  IOMakeDosName("C:\\OUT\\LONGFILENAME.TEXT", out);
  EXPECT_STREQ(out, "C:\\OUT\\LONGFILE.TEX");
}

TEST_F(PathOps, RelativePathsAndCase) {
  char out[IO_PATH_SIZE];
  ASSERT_EQ(IORelativePath("C:\\DATA", "C:\\DATA\\X.PRE", out), 0);
  EXPECT_STREQ(out, "X.PRE");
  // "C:\DAT" is a prefix of the text but not a parent directory, so the full path must come back.
  ASSERT_EQ(IORelativePath("C:\\DAT", "C:\\DATA\\X.PRE", out), 0);
  EXPECT_STREQ(out, "C:\\DATA\\X.PRE");
  ASSERT_EQ(IORelativePath("C:\\DATA", "c:\\data", out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(IOCompareNames("talk.pre", "TALK.PRE"), 0);
  EXPECT_EQ(IOCompareNames("\x82t\x82.pre", "\x90T\x90.PRE"), 0);  // accented letters of code page 850
  EXPECT_NE(IOCompareNames("A.PRE", "B.PRE"), 0);
  // The literal is split because b and e are hex digits and would be read as part of the \x
  // escape.
  char text[] = "\x81" "ber";
  EXPECT_STREQ(IOUpperCase(text), "\x9A" "BER");
}

TEST_F(PathOps, KindsCopiesAndBackups) {
  // 70000 bytes is more than a 16-bit count can hold, so a length cut to 16 bits would show in the
  // copy and the backup.
  WriteAll(Linux("talk.pre"), std::vector<uint8_t>(70000, 0x42));
  uint16_t kind = 9;
  EXPECT_EQ(IOPathKind(Dos("talk.pre").c_str(), &kind), 0);
  EXPECT_EQ(kind, IO_KIND_FILE);
  EXPECT_EQ(IOPathKind(dir.empty() ? "C:\\" : DosPath(dir).c_str(), &kind), 0);
  EXPECT_EQ(kind, IO_KIND_DIRECTORY);
  EXPECT_EQ(IOPathKind("C:\\", &kind), 0);
  EXPECT_EQ(kind, IO_KIND_DIRECTORY);
  EXPECT_EQ(IOPathKind(Dos("*.pre").c_str(), &kind), 0);
  EXPECT_EQ(kind, IO_KIND_WILDCARD);
  // A missing file is an answer, not an error: the call still returns 0.
  EXPECT_EQ(IOPathKind(Dos("none.pre").c_str(), &kind), 0);
  EXPECT_EQ(kind, IO_KIND_NOTHING);
  EXPECT_EQ(IOPathKind("1:\\X", &kind), ERR_BAD_DRIVE);
  ErrClear();
  // Here 1 means the name can be used and 0 that it was refused, the reverse of the IO calls, so
  // the reason is read from the error list.
  EXPECT_EQ(DrwWriteFilename(DosPath(dir).c_str(), 1, 1), 0);
  EXPECT_EQ(NewestError(), ERR_IS_DIRECTORY);
  EXPECT_EQ(DrwWriteFilename(Dos("*.pre").c_str(), 1, 1), 0);
  EXPECT_EQ(NewestError(), ERR_BAD_NAME);
  EXPECT_EQ(DrwWriteFilename(Dos("new.pre").c_str(), 1, 1), 1);
  // Copies: onto itself refused before anything opens; a copy keeps size and bytes.
  ErrClear();
  EXPECT_EQ(IOCopyFile(Dos("talk.pre").c_str(), Dos("TALK.PRE").c_str(), 1), ERR_COPY_SELF);
  EXPECT_EQ(IOCopyFile(Dos("none.pre").c_str(), Dos("x.pre").c_str(), 1), ERR_NO_SOURCE);
  ASSERT_EQ(IOCopyFile(Dos("talk.pre").c_str(), Dos("copy.pre").c_str(), 1), 0) << NewestError();
  EXPECT_EQ(ReadAll(Linux("copy.pre")), ReadAll(Linux("talk.pre")));
  // A copy that meets a full disk, or a source it cannot read, leaves no partial file.
  plat::test::FailDiskFullAfter(1000);
  ErrClear();
  EXPECT_EQ(IOCopyFile(Dos("talk.pre").c_str(), Dos("part.pre").c_str(), 1), ERR_DISK_FULL);
  plat::test::ClearFileFaults();
  EXPECT_FALSE(std::filesystem::exists(Linux("part.pre")));
  plat::test::FailReads(true);
  ErrClear();
  EXPECT_NE(IOCopyFile(Dos("talk.pre").c_str(), Dos("part.pre").c_str(), 1), 0);
  plat::test::ClearFileFaults();
  EXPECT_FALSE(std::filesystem::exists(Linux("part.pre")));
  // The backup beside the file, with the extension BAK.
  IOFile* f = nullptr;
  ASSERT_EQ(IOOpen(Dos("talk.pre").c_str(), IO_STREAM_READ, &f), 0u);
  char backup[IO_PATH_SIZE];
  ASSERT_EQ(IOBackupFile(f, backup), 0) << NewestError();
  IOClose(f, 1);
  // Compared without case, since the backup name's spelling may differ from the one built here.
  EXPECT_EQ(IOCompareNames(backup, Dos("talk.bak").c_str()), 0) << backup;
  EXPECT_EQ(ReadAll(Linux("talk.bak")).size(), 70000u);
}

}  // namespace
