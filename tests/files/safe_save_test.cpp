// The save through a temporary file keeps the file what it was: its mode, group
// and owner; a symbolic link stays a link and the file it names is written; all
// hard links of it see the new content. A folder that may not be written takes
// the save in place; a read-only file is refused with a message that says so.
// Stale temporary files of killed saves go at the next save; a file-size limit
// fails the save as a full disk; a copy read without the reservation asks before
// it writes over a file saved since.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "files/ospio.h"
#include "files/tool.h"
#include "files_fixture.h"
#include "win/test_dialog.h"
#include "win/windows.h"

namespace {

using namespace filetest;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class SafeSave : public FileTest {
protected:
  void SetUp() override {
    FileTest::SetUp();
    // In /tmp, which every user may enter: some cases save as a user without rights.
    std::string top = "/tmp/tavsave-XXXXXX";
    ASSERT_NE(mkdtemp(top.data()), nullptr);
    chmod(top.c_str(), 0777);
    dir = top;
  }
  void TearDown() override {
    plat::test::ClearMessageBoxAnswers();
    fs::remove_all(dir);
    FileTest::TearDown();
  }
  void WriteDocument(const std::string& path, int records, uint8_t fill) {
    fs::remove(path);
    IOFile* f = nullptr;
    ASSERT_EQ(IOOpen(DosPath(path).c_str(), IO_RECORD_NEW, &f), 0u);
    PresDocFile mode{};
    mode.resMode = 1;
    ASSERT_EQ(DrwWriteHeader(&mode, f, 0), 0u);
    ASSERT_EQ(WriteBody(f, records, fill), 0u);
    ASSERT_EQ(IOClose(f, 0), 0u);
  }
  static uint32_t WriteBody(IOFile* f, int records, uint8_t fill) {
    std::vector<uint8_t> data(1000, fill);
    for (int i = 0; i < records; ++i)
      if (uint32_t e = OspIOWriteRec(f, OSP_TAG_EMPTY, uint16_t(data.size()), data.data())) return e;
    return OspIOWriteRec(f, OSP_TAG_DOC_END, 0, nullptr);
  }
  // Opens the document, saves it with new content and closes it: 0 when saved.
  static int OpenSaveClose(const std::string& path, int records, uint8_t fill, int mode = 1) {
    PresDocFile* b = nullptr;
    if (int e = ToolOpenFile(DosPath(path).c_str(), &b, mode, nullptr)) return e;
    int e = ToolSaveFile(nullptr, 0, b, nullptr);
    if (e == 0) {
      IOFile* f = ToolFileRecHandle(b);
      const bool written = DrwWriteHeader(b, f, 0) == 0 && WriteBody(f, records, fill) == 0;
      e = ToolSaveEnd(b, written ? 1 : 0, nullptr);
      if (e == 0 && !written) e = -1;
    }
    ToolCloseFile(b);
    return e;
  }
  static bool Temporaries(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string n = e.path().filename().string();
      if (n.rfind("~TAV", 0) == 0 || n.rfind("~tav", 0) == 0) return true;
    }
    return false;
  }
  static std::vector<uint8_t> Bytes(const std::string& path) { return ReadAll(path); }
};

// Runs f as a user who owns nothing here, where the test runs as root; as any
// other user f runs as it is (the folders are then made unwritable by mode).
template <class F>
void AsUserWithoutRights(F f) {
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(setresgid(kNobody, kNobody, 0), 0);
    ASSERT_EQ(setresuid(kNobody, kNobody, 0), 0);
    plat::test::ReloadDriveMap();  // the private folder of temporary files is this user's
  }
  f();
  if (root) {
    ASSERT_EQ(setresuid(0, 0, 0), 0);
    ASSERT_EQ(setresgid(0, 0, 0), 0);
    plat::test::ReloadDriveMap();
  }
}

TEST_F(SafeSave, TheFileKeepsItsModeGroupAndOwner) {
  struct Case {
    mode_t mode;
    bool otherGroup, otherOwner;
  } cases[] = {{0600, false, false}, {0640, true, false}, {0604, true, true}, {0666, false, false}};
  const gid_t group = getegid() == 0 ? 100 : getegid();
  for (const Case& c : cases) {
    const std::string doc = dir + "/doc.pre";
    WriteDocument(doc, 2, 1);
    ASSERT_EQ(chmod(doc.c_str(), c.mode), 0);
    const bool mayGiveAway = geteuid() == 0;
    if (c.otherGroup) ASSERT_EQ(chown(doc.c_str(), static_cast<uid_t>(-1), group), 0);
    if (c.otherOwner && mayGiveAway) ASSERT_EQ(chown(doc.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
    struct stat before {};
    stat(doc.c_str(), &before);
    ASSERT_EQ(OpenSaveClose(doc, 3, 7), 0) << std::oct << c.mode;
    struct stat after {};
    ASSERT_EQ(stat(doc.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << c.mode;
    EXPECT_EQ(after.st_gid, before.st_gid) << std::oct << c.mode;
    EXPECT_EQ(after.st_uid, before.st_uid) << std::oct << c.mode;
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced in one step, not written in place
    EXPECT_GT(after.st_size, before.st_size);
    EXPECT_FALSE(Temporaries(dir));
  }
}

TEST_F(SafeSave, ALinkStaysALinkAndHardLinksAllSeeTheSave) {
  fs::create_directories(dir + "/real");
  const std::string real = dir + "/real/talk.pre", link = dir + "/talk.pre";
  WriteDocument(real, 2, 1);
  fs::create_symlink("real/talk.pre", link);
  ASSERT_EQ(OpenSaveClose(link, 3, 7), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real/talk.pre");
  const std::vector<uint8_t> saved = Bytes(real);
  EXPECT_EQ(Bytes(link), saved);
  EXPECT_GT(saved.size(), 3000u);
  EXPECT_FALSE(Temporaries(dir));
  EXPECT_FALSE(Temporaries(dir + "/real"));

  // Two names of one file: both see the new content, and stay one file.
  const std::string other = dir + "/other.pre";
  ASSERT_EQ(::link(real.c_str(), other.c_str()), 0);
  ASSERT_EQ(OpenSaveClose(real, 5, 9), 0);
  struct stat a {}, b {};
  stat(real.c_str(), &a);
  stat(other.c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(a.st_nlink, 2u);
  EXPECT_EQ(Bytes(other), Bytes(real));
  EXPECT_GT(Bytes(other).size(), saved.size());
  // Written shorter again: nothing of the longer content stays behind.
  ASSERT_EQ(OpenSaveClose(other, 1, 3), 0);
  EXPECT_EQ(Bytes(real), Bytes(other));
  EXPECT_LT(Bytes(real).size(), saved.size());
  EXPECT_FALSE(Temporaries(dir));
  EXPECT_FALSE(Temporaries(dir + "/real"));
}

TEST_F(SafeSave, AFolderThatMayNotBeWrittenAndAReadOnlyFile) {
  const std::string closed = dir + "/closed";
  fs::create_directories(closed);
  const std::string doc = closed + "/mine.pre", locked = dir + "/locked.pre";
  WriteDocument(doc, 2, 1);
  WriteDocument(locked, 2, 1);
  chmod(locked.c_str(), 0444);
  const std::vector<uint8_t> lockedBefore = Bytes(locked);
  if (geteuid() == 0) {
    chown(doc.c_str(), kNobody, kNobody);  // the user's own document in a folder of someone else
    chmod(closed.c_str(), 0755);
  } else {
    chmod(closed.c_str(), 0555);
  }
  AsUserWithoutRights([&] {
    ErrClear();
    // The document is written in place, after its new content was written whole.
    EXPECT_EQ(OpenSaveClose(doc, 3, 7), 0);
    // A read-only file is refused, and the message says that is why.
    ErrClear();
    EXPECT_EQ(OpenSaveClose(locked, 3, 7), ERR_TOOL_FILE_READ_ONLY);
    EXPECT_TRUE(HasError(ERR_TOOL_FILE_READ_ONLY));
    EXPECT_FALSE(HasError(ERR_TOOL_NOT_RESERVED));
    // A new file in the folder cannot be made: the message names the folder's rights.
    ErrClear();
    PresDocFile* b = nullptr;
    EXPECT_NE(ToolNewFile(DosPath(closed + "/new.pre").c_str(), &b, nullptr), 0);
    EXPECT_FALSE(HasError(ERR_FILE_NOT_FOUND));
    EXPECT_TRUE(HasError(ERR_TOOL_FOLDER_READ_ONLY));
  });
  chmod(closed.c_str(), 0755);
  EXPECT_GT(Bytes(doc).size(), 3000u);
  EXPECT_EQ(Bytes(locked), lockedBefore);
  EXPECT_FALSE(Temporaries(closed));
  EXPECT_FALSE(Temporaries(dir));
}

TEST_F(SafeSave, StaleTemporaryFilesOfKilledSavesGoAtTheNextSave) {
  const std::string doc = dir + "/doc.pre";
  WriteDocument(doc, 1, 1);
  WriteAll(dir + "/~tav1a2b.tmp", {});                       // killed before its first write
  WriteDocument(dir + "/~tav3c4d.tmp", 2, 5);                // killed halfway (a presentation's start)
  WriteAll(dir + "/~tav5e6f.tmp", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'});  // not a presentation
  WriteDocument(dir + "/~tav7a8b.tmp", 1, 5);                // a save still running elsewhere
  IOFile* running = nullptr;
  ASSERT_EQ(IOOpen(DosPath(dir + "/~tav7a8b.tmp").c_str(), IO_RECORD_RW, &running), 0u);
  ASSERT_EQ(OpenSaveClose(doc, 2, 2), 0);
  EXPECT_FALSE(fs::exists(dir + "/~tav1a2b.tmp"));
  EXPECT_FALSE(fs::exists(dir + "/~tav3c4d.tmp"));
  EXPECT_TRUE(fs::exists(dir + "/~tav5e6f.tmp"));
  EXPECT_TRUE(fs::exists(dir + "/~tav7a8b.tmp"));
  IOClose(running, 1);
}

TEST_F(SafeSave, AFileSizeLimitFailsTheSaveAsAFullDisk) {
  const std::string doc = dir + "/big.pre";
  WriteDocument(doc, 4, 1);
  const std::vector<uint8_t> before = Bytes(doc);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    ErrClear();
    const int e = OpenSaveClose(doc, 60, 9);
    _exit(e != 0 && HasError(ERR_DISK_FULL) ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_FALSE(Temporaries(dir));
}

TEST_F(SafeSave, AReadOnlyCopyAsksBeforeWritingOverANewerSave) {
  const std::string doc = dir + "/shared.pre";
  WriteDocument(doc, 1, 1);
  PresDocFile* holder = nullptr;
  PresDocFile* reader = nullptr;
  ASSERT_EQ(ToolOpenFile(DosPath(doc).c_str(), &holder, 1, nullptr), 0);
  ASSERT_EQ(ToolOpenFile(DosPath(doc).c_str(), &reader, 1, nullptr), 0);  // read-only beside the holder
  ASSERT_FALSE(reader->fileIsReserved);
  // The holder saves a newer document and closes it.
  ASSERT_EQ(ToolSaveFile(nullptr, 0, holder, nullptr), 0);
  IOFile* f = ToolFileRecHandle(holder);
  ASSERT_EQ(DrwWriteHeader(holder, f, 0), 0u);
  ASSERT_EQ(WriteBody(f, 4, 4), 0u);
  ASSERT_EQ(ToolSaveEnd(holder, 1, nullptr), 0);
  ToolCloseFile(holder);
  const std::vector<uint8_t> newer = Bytes(doc);
  auto saveReader = [&] {
    if (int e = ToolSaveFile(nullptr, 0, reader, nullptr)) return e;
    IOFile* rf = ToolFileRecHandle(reader);
    const bool written = DrwWriteHeader(reader, rf, 0) == 0 && WriteBody(rf, 1, 8) == 0;
    return ToolSaveEnd(reader, written ? 1 : 0, nullptr);
  };
  plat::test::ClearMessageBoxLog();
  plat::test::AnswerMessageBox("changed on disk", IDNO);
  EXPECT_EQ(saveReader(), ERR_TOOL_CHANGED);
  EXPECT_EQ(Bytes(doc), newer);
  ASSERT_EQ(plat::test::MessageBoxLog().size(), 1u);
  EXPECT_NE(plat::test::MessageBoxLog()[0].text.find("SHARED.PRE"), std::string::npos);
  ErrClear();
  plat::test::AnswerMessageBox("changed on disk", IDYES);
  EXPECT_EQ(saveReader(), 0);
  EXPECT_NE(Bytes(doc), newer);
  // Its own save is what it read now: no question the next time.
  plat::test::ClearMessageBoxLog();
  EXPECT_EQ(saveReader(), 0);
  EXPECT_TRUE(plat::test::MessageBoxLog().empty());
  ToolCloseFile(reader);
}

}  // namespace
