// Profile files: lookup rules, listings, integers, and whole-file rewrites.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/dospath.h"
#include "win/windows.h"

namespace {

// Checks the profile-file calls against real files in the configuration folder. A test usually
// plants exact bytes with the file helpers, goes through the API, and then compares the returned
// value or the whole file, so both the lookup and the layout on disk are pinned down. The helpers
// take Linux names below that folder, in lower case, while the API calls mostly use upper-case DOS
// names; the tests thereby also cover the name mapping. The fixture empties the folder first, so
// no test may count on a file left by another.
std::string Dir() { return plat::dos::ConfigDir(); }

// Replaces any existing content. The stream closes on return, so the bytes are on disk before the
// next API call looks at the file. Embedded NULs are written too, because the string's length is
// used.
void Write(const std::string& name, const std::string& text) {
  std::ofstream f(Dir() + "/" + name, std::ios::binary);
  f << text;
}

// A file that cannot be opened reads as an empty string, so comparing with expected text also
// proves that the file is there.
std::string Read(const std::string& name) {
  std::ifstream f(Dir() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// True for a folder as well as for a file.
bool Exists(const std::string& name) {
  struct stat st;
  return stat((Dir() + "/" + name).c_str(), &st) == 0;
}

std::string Get(const char* section, const char* key, const char* file, const char* def = "<none>") {
  char buf[256];
  GetPrivateProfileString(section, key, def, buf, sizeof buf, file);
  return buf;
}

// The result includes "." and "..", which does not matter to a caller that searches for a name
// fragment.
std::vector<std::string> DirEntries() {
  std::vector<std::string> names;
  DIR* d = opendir(Dir().c_str());
  while (struct dirent* e = readdir(d))
    names.push_back(e->d_name);
  closedir(d);
  return names;
}

// Each test starts with an empty configuration folder.
class Profile : public ::testing::Test {
protected:
  void SetUp() override {
    // Some tests make folders here (dir.ini, sub), so a plain file removal would not be enough.
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
      std::filesystem::remove_all(e.path());
  }
};

// Holds the awkward cases together: a key repeated in other case, a section repeated in other
// case, a line without an equals sign, quotes inside a value, and blanks around a name and its
// value. The rewrite test compares this text line by line, so a change here must be repeated
// there.
const char kSample[] =
    "; settings of the program\n"
    "[Tavenor]\n"
    "  Width = 640  \n"
    "Title=\"quoted\" value\n"
    "width=second\n"
    "Empty=\n"
    "just some text\n"
    "\n"
    "[tavenor]\n"
    "Other=in the second section\n"
    "[Font Mapping]\n"
    "Helv=Arial\n";

TEST_F(Profile, LookupRules) {
  Write("look.ini", kSample);
  EXPECT_EQ(Get("Tavenor", "Width", "LOOK.INI"), "640");                 // blanks trimmed
  EXPECT_EQ(Get("TAVENOR", "WIDTH", "look.ini"), "640");                 // case-insensitive, first wins
  // Blanks around the requested key are dropped too, not just those in the file.
  EXPECT_EQ(Get("Tavenor", "  Width ", "LOOK.INI"), "640");
  EXPECT_EQ(Get("Tavenor", "Title", "LOOK.INI"), "\"quoted\" value");    // as written
  // A key that is present but empty beats the default.
  EXPECT_EQ(Get("Tavenor", "Empty", "LOOK.INI"), "");
  EXPECT_EQ(Get("Tavenor", "Other", "LOOK.INI"), "<none>");              // only the first section counts
  EXPECT_EQ(Get("font mapping", "helv", "LOOK.INI"), "Arial");
  EXPECT_EQ(Get("Tavenor", "Missing", "LOOK.INI"), "<none>");
  // A null default acts as an empty string.
  EXPECT_EQ(Get("Tavenor", "Missing", "LOOK.INI", nullptr), "");
  EXPECT_EQ(Get("Tavenor", "Width", "NOFILE.INI"), "<none>");
  // The result counts the characters; a small buffer cuts the value.
  char small[4];
  // Four bytes hold three characters and the terminator, so the value is cut after its opening
  // quote and "qu".
  EXPECT_EQ(GetPrivateProfileString("Tavenor", "Title", "", small, sizeof small, "LOOK.INI"), 3);
  EXPECT_STREQ(small, "\"qu");
  EXPECT_EQ(GetPrivateProfileString("Tavenor", "Width", "", small, 0, "LOOK.INI"), 0);
}

TEST_F(Profile, KeyAndSectionListsAreCutToTheBuffer) {
  Write("list.ini", "[devices]\nalpha=1\n;comment\nbeta=2\ngamma = 3\n[next]\nz=1\n");
  char buf[64];
  // The filler shows which bytes a call wrote; zeros left in the buffer could pass for
  // terminators.
  std::memset(buf, 'x', sizeof buf);
  // A null key asks for the names of the keys in the section; the comment line is not among them.
  int n = GetPrivateProfileString("Devices", nullptr, "", buf, sizeof buf, "LIST.INI");
  // Each name counts with its own NUL: 6 + 5 + 6 = 17. The extra NUL that ends the list, at index
  // 17, is not counted.
  EXPECT_EQ(n, 17);
  EXPECT_EQ(std::string(buf, 18), std::string("alpha\0beta\0gamma\0\0", 18));
  std::memset(buf, 'x', sizeof buf);
  // With 10 bytes, two are kept for the closing NULs and 8 remain for names: "alpha", its NUL, and
  // "be" from the cut second name.
  n = GetPrivateProfileString("Devices", nullptr, "", buf, 10, "LIST.INI");
  EXPECT_EQ(n, 8);
  EXPECT_EQ(std::string(buf, 10), std::string("alpha\0be\0\0", 10));
  EXPECT_EQ(buf[10], 'x');
  n = GetPrivateProfileString("Devices", nullptr, "", buf, 1, "LIST.INI");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], '\0');
  n = GetPrivateProfileString("Nothing", nullptr, "", buf, sizeof buf, "LIST.INI");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], '\0');
  // The earlier calls left the 'l' of "alpha" in this byte, so a zero proves that an empty list
  // also gets its second NUL.
  EXPECT_EQ(buf[1], '\0');
  // A null section lists the section names: 8 + 5 bytes, and the closing NUL makes 14.
  n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "LIST.INI");
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1), std::string("devices\0next\0\0", 14));
}

TEST_F(Profile, IntegerRules) {
  // Digits are read after leading blanks and an optional sign, up to the first other character, so
  // "0x10" gives 0 and "9 9" gives 9. The result is 16 bits wide: -7 becomes 65536 - 7 = 0xFFF9,
  // and 70000 becomes 4464. Text without digits gives 0, while an empty value gives the default.
  Write("int.ini",
        "[n]\na=42\nb=  17abc\nc=-7\nd=+5\ne=abc\nf=\ng=70000\nh=0x10\ni=\t 9 9\n");
  struct Case {
    const char* key;
    UINT value;
  } cases[] = {{"a", 42},    {"b", 17}, {"c", 0xFFF9}, {"d", 5}, {"e", 0},
               {"f", 1234},  // empty: the default
               {"g", 70000 & 0xFFFF}, {"h", 0}, {"i", 9}, {"missing", 1234}};
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileInt("N", c.key, 1234, "INT.INI"), c.value) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("N", "a", 1234, "NONE.INI"), 1234u);
}

TEST_F(Profile, RewriteKeepsEverythingElseAndLeavesNoTemporaryFile) {
  Write("keep.ini", kSample);
  // Replaces the first of the two width lines and normalizes it: the indent and the blanks around
  // the equals sign go. The second width line stays.
  ASSERT_TRUE(WritePrivateProfileString("Tavenor", "Width", "800", "KEEP.INI"));
  // A new key goes after the section's last non-blank line, so the blank line before the next
  // header keeps its place.
  ASSERT_TRUE(WritePrivateProfileString("Tavenor", "NewKey", "new", "KEEP.INI"));
  // An unknown section is added at the end, set off by a blank line.
  ASSERT_TRUE(WritePrivateProfileString("Dictionary Files", "Main", "C:\\DICT\\MAIN.DIC", "KEEP.INI"));
  EXPECT_EQ(Read("keep.ini"),
            "; settings of the program\n"
            "[Tavenor]\n"
            "Width=800\n"
            "Title=\"quoted\" value\n"
            "width=second\n"
            "Empty=\n"
            "just some text\n"
            "NewKey=new\n"
            "\n"
            "[tavenor]\n"
            "Other=in the second section\n"
            "[Font Mapping]\n"
            "Helv=Arial\n"
            "\n"
            "[Dictionary Files]\n"
            "Main=C:\\DICT\\MAIN.DIC\n");
  // The leading dot in the pattern matters: keep.ini itself does not match it, but a temporary
  // name built around ".keep.ini" does.
  for (const std::string& n : DirEntries())
    EXPECT_EQ(n.find(".keep.ini"), std::string::npos) << n;
}

TEST_F(Profile, AWriteThatChangesNothingLeavesTheFileUntouched) {
  Write("same.ini", "[S]\nkey = value\n");
  const std::string path = Dir() + "/same.ini";
  // Both stamps, access and modification, are put far in the past, so even a rewrite within the
  // same second as the test's setup would show as a new time.
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), old), 0);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // Names match without case and the stored value is already "value", so the different spacing in
  // the file is no reason to rewrite it.
  EXPECT_TRUE(WritePrivateProfileString("s", "KEY", "value", "SAME.INI"));
  // Deleting a key or a section that is not there counts as success.
  EXPECT_TRUE(WritePrivateProfileString("S", "gone", nullptr, "SAME.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Absent", nullptr, nullptr, "SAME.INI"));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The inode number changes if the file is replaced by a renamed copy, the time stamp if it is
  // written in place; together they catch both.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // Deleting from a file that does not exist creates nothing.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, "NEVER.INI"));
  EXPECT_FALSE(Exists("never.ini"));
}

TEST_F(Profile, DeletingKeysAndSections) {
  Write("del.ini", "[A]\nx=1\ny=2\n; note in A\n[B]\nz=3\n[C]\nw=4\n");
  // A null value deletes the key; a null key, as in the next call, deletes the section with its
  // header. Notes in a section that stays are kept.
  ASSERT_TRUE(WritePrivateProfileString("a", "X", nullptr, "DEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, "DEL.INI"));
  EXPECT_EQ(Read("del.ini"), "[A]\ny=2\n; note in A\n[C]\nw=4\n");
  EXPECT_EQ(Get("B", "z", "DEL.INI"), "<none>");
}

TEST_F(Profile, NewFilesAreCreatedInLowerCase) {
  ASSERT_FALSE(Exists("vxw.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Tavenor", "Key", "v", "VXW.INI"));
  EXPECT_TRUE(Exists("vxw.ini"));
  // In a new file the section starts on the first line, without the blank line that separates an
  // added section from earlier text.
  EXPECT_EQ(Read("vxw.ini"), "[Tavenor]\nKey=v\n");
  EXPECT_EQ(Get("TAVENOR", "KEY", "Vxw.Ini"), "v");
}

TEST_F(Profile, CrLfFilesKeepTheirLineEnds) {
  Write("dos.ini", "[S]\r\na=1\r\n");
  // The added line takes over the CR LF ending that the file already uses.
  ASSERT_TRUE(WritePrivateProfileString("S", "b", "2", "DOS.INI"));
  EXPECT_EQ(Read("dos.ini"), "[S]\r\na=1\r\nb=2\r\n");
  EXPECT_EQ(Get("S", "a", "DOS.INI"), "1");
}

TEST_F(Profile, WritesThatWouldBreakTheFileAreRefused) {
  Write("bad.ini", "[S]\na=1\n");
  // Written as it stands, this value would add a section of its own to the file.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "one\n[Other]\nx=2", "BAD.INI"));
  // This key would be read back as "k" with the value "v=x".
  EXPECT_FALSE(WritePrivateProfileString("S", "k=v", "x", "BAD.INI"));
  EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "x", "BAD.INI"));
  EXPECT_FALSE(WritePrivateProfileString("S", "  ", "x", "BAD.INI"));
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "x", "BAD.INI"));
  EXPECT_EQ(Read("bad.ini"), "[S]\na=1\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "x", "Q:\\NO.INI"));
}

TEST_F(Profile, AFileTooLargeOrNotAFileIsNeverRewritten) {
  // The wanted key stands at the very start, so the lookups below show that an oversized file is
  // refused as a whole and not read up to a limit.
  std::string big = "[S]\nk=1\n" + std::string(5 * 1024 * 1024, ';') + "\n";
  Write("big.ini", big);
  EXPECT_EQ(Get("S", "k", "BIG.INI"), "<none>");
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 9, "BIG.INI"), 9u);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", "BIG.INI"));
  EXPECT_EQ(Read("big.ini").size(), big.size());
  ASSERT_EQ(mkdir((Dir() + "/dir.ini").c_str(), 0700), 0);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", "DIR.INI"));
  EXPECT_EQ(Get("S", "k", "DIR.INI"), "<none>");
  // Bytes that are not text do not upset the reader.
  const char bin[] = "[S]\nk=a\0b\n\xFF\xFE=\x01\n[\n=\n";
  // The explicit length keeps the NUL inside the data and drops just the one that ends the
  // literal.
  Write("bin.ini", std::string(bin, sizeof bin - 1));
  EXPECT_EQ(Get("S", "k", "BIN.INI"), "a");
  EXPECT_TRUE(WritePrivateProfileString("S", "n", "1", "BIN.INI"));
  EXPECT_EQ(Get("S", "n", "BIN.INI"), "1");
}

TEST_F(Profile, AWriteThatWouldPassTheReadLimitIsRefused) {
  // Just under the limit: one more long value would make the file unreadable.
  const std::string filler(4 * 1024 * 1024 - 64, 'x');
  Write("full.ini", "[S]\nk=1\nf=" + filler + "\n");
  ASSERT_EQ(Get("S", "k", "FULL.INI"), "1");
  const std::string before = Read("full.ini");
  EXPECT_FALSE(WritePrivateProfileString("S", "more", std::string(200, 'y').c_str(), "FULL.INI"));
  EXPECT_EQ(Read("full.ini"), before);
  EXPECT_EQ(Get("S", "k", "FULL.INI"), "1");
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", "FULL.INI"));  // a write that fits still works
  EXPECT_EQ(Get("S", "k", "FULL.INI"), "2");
}

TEST_F(Profile, SectionNamesAreTrimmedAsTheFilesAre) {
  Write("trim.ini", "[Fonts]\nBody=Roman\n");
  const char* names[] = {"Fonts ", " Fonts", "\tFONTS \t"};
  for (const char* n : names) {
    EXPECT_EQ(Get(n, "Body", "TRIM.INI"), "Roman") << n;
    // The first round adds the key and the later ones find it already set, so the file ends up
    // with a single Title line.
    EXPECT_TRUE(WritePrivateProfileString(n, "Title", "Swiss", "TRIM.INI")) << n;
    EXPECT_EQ(Get("Fonts", "Title", "TRIM.INI"), "Swiss") << n;
  }
  EXPECT_EQ(Read("trim.ini"), "[Fonts]\nBody=Roman\nTitle=Swiss\n");
  // a new section is written with the trimmed name
  EXPECT_TRUE(WritePrivateProfileString(" Colors ", "Back", "1", "TRIM.INI"));
  EXPECT_EQ(Read("trim.ini"), "[Fonts]\nBody=Roman\nTitle=Swiss\n\n[Colors]\nBack=1\n");
}

TEST_F(Profile, FilesByDosPath) {
  std::string dos = plat::dos::FromLinux(Dir()) + "\\SUB";
  ASSERT_EQ(mkdir((Dir() + "/sub").c_str(), 0700), 0);
  // The upper-case DOS path has to lead to the lower-case folder made above, and the new file gets
  // a lower-case name there.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", (dos + "\\P.INI").c_str()));
  EXPECT_EQ(Read("sub/p.ini"), "[S]\nk=v\n");
  EXPECT_EQ(Get("S", "k", (dos + "\\p.ini").c_str()), "v");
}

TEST_F(Profile, ChangesMadeBehindOurBackAreSeen) {
  // Also a rewrite of the same size at once, which may keep the time stamp.
  for (const char* v : {"1", "2", "3", "44"}) {
    // The first three versions are 8 bytes long, so size alone cannot reveal the change; "44"
    // makes it 9.
    Write("ext.ini", std::string("[S]\nk=") + v + "\n");
    EXPECT_EQ(Get("S", "k", "EXT.INI"), v);
  }
  // An old file, once read, is read again when it changes.
  Write("old.ini", "[S]\nk=1\n");
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes((Dir() + "/old.ini").c_str(), old), 0);
  EXPECT_EQ(Get("S", "k", "OLD.INI"), "1");
  // Again 8 bytes, but the time stamp jumps from the old date to now.
  Write("old.ini", "[S]\nk=2\n");
  EXPECT_EQ(Get("S", "k", "OLD.INI"), "2");
}

TEST_F(Profile, WinIniHasItsDefaults) {
  char buf[256];
  // The folder is empty at this point, so these values come from built-in defaults and not from a
  // file the test wrote.
  GetProfileString("windows", "device", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "PostScript/PDF printer,PDFDRV,LPT1:");
  GetProfileString("devices", "PostScript/PDF printer", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "PDFDRV,LPT1:,FILE:");
  int n = GetProfileString(nullptr, nullptr, "", buf, sizeof buf);
  // The names take 8 + 8 + 10 = 26 bytes with their NULs; the closing NUL is not in the count.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), std::string("windows\0devices\0Embedding\0", 26));
  ASSERT_TRUE(WriteProfileString("Embedding", "Chart", "chart object"));
  EXPECT_EQ(GetProfileInt("windows", "missing", 7), 7u);
  GetProfileString("embedding", "chart", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "chart object");
  EXPECT_TRUE(Exists("win.ini"));
  struct stat st;
  ASSERT_EQ(stat(Dir().c_str(), &st), 0);
  // The mask removes the file type bits; what is left must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Profile, WindowsDirectoryIsTheConfigurationFolder) {
  char buf[300];
  UINT n = GetWindowsDirectory(buf, sizeof buf);
  ASSERT_GT(n, 3u);
  EXPECT_EQ(n, std::strlen(buf));
  EXPECT_EQ(buf[1], ':');
  std::string linux;
  // Converting the DOS path back must give the same folder; 0 means success.
  ASSERT_EQ(plat::dos::ToLinux(buf, linux), 0);
  EXPECT_EQ(linux, Dir());
  char sys[300];
  EXPECT_EQ(GetSystemDirectory(sys, sizeof sys), n);
  EXPECT_STREQ(sys, buf);
  char tiny[4];
  // If the buffer is too small, the result is the size needed with the terminator, not the length
  // copied.
  EXPECT_EQ(GetWindowsDirectory(tiny, sizeof tiny), n + 1);
}

}  // namespace
