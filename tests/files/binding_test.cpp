// Bindings of documents to files: reservations by mode, read-only opens beside
// a reservation, the change check of Get, new files that go when never saved,
// pipes refused, and saves that replace the document only when it is whole:
// a fault at every step of a save, a cancelled or failed Save As, and a save
// killed halfway all leave the previous file byte for byte.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "files/ospio.h"
#include "files/tool.h"
#include "files_fixture.h"

namespace {

using namespace filetest;

class Binding : public FileTest {
protected:
  // A native file: the header with the given reservation mode and `records` records of 1000 bytes.
  void WriteDocument(const std::string& name, uint16_t resMode, int records, uint8_t fill) {
    std::filesystem::remove(Linux(name));
    IOFile* f = nullptr;
    ASSERT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_NEW, &f), 0u);
    PresDocFile mode{};
    mode.resMode = resMode;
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
  // One whole save through the binding: 0 when it reached the disk.
  static int Save(PresDocFile* b, const char* path, int records, uint8_t fill) {
    if (int e = ToolSaveFile(path, 0, b, nullptr)) return e;
    IOFile* f = ToolFileRecHandle(b);
    const bool written = DrwWriteHeader(b, f, 0) == 0 && WriteBody(f, records, fill) == 0;
    return ToolSaveEnd(b, written ? 1 : 0, nullptr) != 0 || !written ? 1 : 0;
  }
  bool NoTemporaries() const {
    for (const std::string& n : Listing())
      if (n.rfind("~TAV", 0) == 0) return false;
    return true;
  }
};

TEST_F(Binding, ReservationFollowsTheStoredMode) {
  WriteDocument("auto.pre", 1, 1, 1);
  WriteDocument("manual.pre", 0, 1, 1);
  PresDocFile* a = nullptr;
  char name[IO_PATH_SIZE];
  ASSERT_EQ(ToolOpenFile(Dos("auto.pre").c_str(), &a, 1, name), 0);
  uint16_t state = 9;
  ToolResStateQuery(a, &state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(std::string(name).find(" (RO)"), std::string::npos);
  // A second window meets the reservation and opens read-only.
  PresDocFile* second = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("auto.pre").c_str(), &second, 1, name), 0);
  ToolResStateQuery(second, &state);
  EXPECT_EQ(state, 0);
  EXPECT_NE(std::string(name).find(" (RO)"), std::string::npos);
  EXPECT_EQ(ToolFileRecHandle(a), a->resFile);
  EXPECT_EQ(ToolCloseFile(second), 0);
  EXPECT_EQ(ToolCloseFile(a), 0);
  // A manual file is never reserved by opening it.
  PresDocFile* m = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("manual.pre").c_str(), &m, 1, nullptr), 0);
  ToolResStateQuery(m, &state);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(ToolResStateSet(m, 1), 0);  // Get
  ToolResStateQuery(m, &state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(ToolResStateSet(m, 0), 0);  // Release
  EXPECT_EQ(ToolResModeSet(m, 2), ERR_TOOL_BAD_MODE);
  EXPECT_EQ(ToolCloseFile(m), 0);
  EXPECT_EQ(ToolCloseFile(nullptr), 0);
}

TEST_F(Binding, OnlyTheReservationHolderWritesTheFile) {
  WriteDocument("held.pre", 1, 1, 1);
  const std::vector<uint8_t> before = ReadAll(Linux("held.pre"));
  PresDocFile* holder = nullptr;
  PresDocFile* reader = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("held.pre").c_str(), &holder, 1, nullptr), 0);
  ASSERT_EQ(ToolOpenFile(Dos("held.pre").c_str(), &reader, 1, nullptr), 0);  // read-only
  EXPECT_EQ(Save(reader, nullptr, 2, 7), ERR_TOOL_NOT_RESERVED);
  EXPECT_EQ(ReadAll(Linux("held.pre")), before);
  EXPECT_TRUE(NoTemporaries());
  EXPECT_EQ(ToolCloseFile(reader), 0);
  ErrClear();
  EXPECT_EQ(Save(holder, nullptr, 2, 7), 0);
  EXPECT_NE(ReadAll(Linux("held.pre")), before);
  EXPECT_EQ(ToolCloseFile(holder), 0);
}

TEST_F(Binding, GetRefusesAFileChangedOnDisk) {
  WriteDocument("c.pre", 0, 1, 1);
  PresDocFile* b = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("c.pre").c_str(), &b, 0, nullptr), 0);
  // Someone else writes the file an hour later.
  WriteDocument("c.pre", 0, 2, 2);
  struct stat st {};
  ::stat(Linux("c.pre").c_str(), &st);
  struct timespec times[2] = {{st.st_mtime + 3600, 0}, {st.st_mtime + 3600, 0}};
  utimensat(AT_FDCWD, Linux("c.pre").c_str(), times, 0);
  ErrClear();
  EXPECT_EQ(ToolResStateSet(b, 1), ERR_TOOL_CHANGED);
  uint16_t state = 9;
  ToolResStateQuery(b, &state);
  EXPECT_EQ(state, 0);
  ToolCloseFile(b);
}

TEST_F(Binding, MissingPipeAndBrokenFilesAreRefused) {
  PresDocFile* b = nullptr;
  EXPECT_EQ(ToolOpenFile(Dos("none.pre").c_str(), &b, 1, nullptr), ERR_TOOL_NO_FILE);
  ASSERT_EQ(mkfifo(Linux("pipe.pre").c_str(), 0600), 0);
  ErrClear();
  EXPECT_EQ(ToolOpenFile(Dos("pipe.pre").c_str(), &b, 1, nullptr), ERR_TOOL_BAD_NAME);
  WriteAll(Linux("junk.pre"), {1, 2, 3, 4, 5, 6, 7, 8});
  ErrClear();
  EXPECT_EQ(ToolOpenFile(Dos("junk.pre").c_str(), &b, 1, nullptr), ERR_OSP_BAD_HEADER);
  EXPECT_EQ(b, nullptr);
  // A first record longer than a header is read whole and refused.
  std::vector<uint8_t> big = {0x00, 0x01, 0xD0, 0x07};
  big.resize(4 + 2000, 'K');
  WriteAll(Linux("big.pre"), big);
  ErrClear();
  EXPECT_EQ(ToolOpenFile(Dos("big.pre").c_str(), &b, 1, nullptr), ERR_OSP_BAD_HEADER);
}

// What is not a plain file, a pipe or a character device, is refused at every
// door without being read or written: its kind, the write check, opening,
// a new binding and Save As onto it.
TEST_F(Binding, PipesAndDevicesAreRefusedEverywhere) {
  ASSERT_EQ(mkfifo(Linux("pipe.pre").c_str(), 0600), 0);
  WriteDocument("doc.pre", 1, 1, 0x11);
  for (const std::string& path : {Dos("pipe.pre"), std::string("C:\\DEV\\NULL")}) {
    uint16_t kind = 0;
    EXPECT_EQ(IOPathKind(path.c_str(), &kind), 0) << path;
    EXPECT_EQ(kind, IO_KIND_DEVICE) << path;
    ErrClear();
    EXPECT_EQ(DrwWriteFilename(path.c_str(), 1, 1), 0) << path;
    EXPECT_EQ(NewestError(), ERR_BAD_NAME) << path;
    PresDocFile* b = nullptr;
    ErrClear();
    EXPECT_EQ(ToolOpenFile(path.c_str(), &b, 1, nullptr), ERR_TOOL_BAD_NAME) << path;
    EXPECT_EQ(b, nullptr);
    ErrClear();
    EXPECT_NE(ToolNewFile(path.c_str(), &b, nullptr), 0) << path;
    EXPECT_TRUE(HasError(ERR_TOOL_BAD_NAME)) << path << ": " << NewestError();
    EXPECT_EQ(b, nullptr);
    // Save As of a document onto it keeps the document's own binding.
    ASSERT_EQ(ToolOpenFile(Dos("doc.pre").c_str(), &b, 1, nullptr), 0);
    ErrClear();
    EXPECT_NE(ToolSaveFile(path.c_str(), 0, b, nullptr), 0) << path;
    EXPECT_TRUE(HasError(ERR_TOOL_BAD_NAME)) << path << ": " << NewestError();
    EXPECT_EQ(IOCompareNames(b->path, Dos("doc.pre").c_str()), 0) << b->path;
    EXPECT_EQ(b->resState, 1);
    ToolCloseFile(b);
  }
}

TEST_F(Binding, NewFileNeverSavedGoesWithItsBinding) {
  PresDocFile* b = nullptr;
  ASSERT_EQ(ToolNewFile(Dos("fresh.pre").c_str(), &b, nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(Linux("fresh.pre")));
  EXPECT_EQ(ToolCheckNewFile(b), 1);
  EXPECT_EQ(ToolCloseFile(b), 0);
  EXPECT_FALSE(std::filesystem::exists(Linux("fresh.pre")));
  // Saved once, it stays.
  ASSERT_EQ(ToolNewFile(Dos("kept.pre").c_str(), &b, nullptr), 0);
  ASSERT_EQ(Save(b, nullptr, 3, 7), 0) << NewestError();
  EXPECT_EQ(ToolCheckNewFile(b), 0);
  EXPECT_EQ(ToolCloseFile(b), 0);
  EXPECT_TRUE(std::filesystem::exists(Linux("kept.pre")));
  EXPECT_TRUE(NoTemporaries());
}

TEST_F(Binding, AFaultAtAnyStepOfASaveLeavesThePreviousFile) {
  WriteDocument("doc.pre", 1, 20, 1);
  const std::vector<uint8_t> before = ReadAll(Linux("doc.pre"));
  PresDocFile* b = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("doc.pre").c_str(), &b, 1, nullptr), 0);
  int step = 0;
  for (;; ++step) {
    ErrClear();
    IOFailAfter(step);
    // 100 KB: several writes of the file buffer before the commit.
    const int e = Save(b, nullptr, 100, 2);
    IOFailAfter(-1);
    if (e == 0) break;
    ASSERT_EQ(ReadAll(Linux("doc.pre")), before) << "fault at step " << step;
    EXPECT_TRUE(NoTemporaries()) << step;
    EXPECT_GT(ErrCount(0, nullptr, nullptr), 0) << "a failed save says so, step " << step;
    ASSERT_LT(step, 200);
  }
  EXPECT_GT(step, 5);  // the faults met writes, the commit, the close and the replace
  // The same binding then saves whole, still holding its reservation.
  const std::vector<uint8_t> after = ReadAll(Linux("doc.pre"));
  EXPECT_NE(after, before);
  EXPECT_EQ(after.size(), 4u + 64 + 4 + 8 + 100 * 1004u + 4);
  uint16_t state = 0;
  ToolResStateQuery(b, &state);
  EXPECT_EQ(state, 1);
  // A full disk is the same.
  const std::vector<uint8_t> saved = ReadAll(Linux("doc.pre"));
  plat::test::FailDiskFullAfter(10000);
  ErrClear();
  EXPECT_NE(Save(b, nullptr, 30, 3), 0);
  plat::test::ClearFileFaults();
  EXPECT_TRUE(HasError(ERR_DISK_FULL));
  EXPECT_EQ(ReadAll(Linux("doc.pre")), saved);
  EXPECT_TRUE(NoTemporaries());
  EXPECT_EQ(ToolCloseFile(b), 0);
  EXPECT_EQ(ReadAll(Linux("doc.pre")), saved);  // closing after a failed save keeps the document
}

TEST_F(Binding, SaveAsMovesTheBindingOnlyWhenTheSaveIsWhole) {
  WriteDocument("a.pre", 1, 2, 1);
  const std::vector<uint8_t> a = ReadAll(Linux("a.pre"));
  PresDocFile* b = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("a.pre").c_str(), &b, 1, nullptr), 0);
  const std::string oldPath = b->path;
  // Cancelled after the target was reserved: the binding and its file are as before.
  ASSERT_EQ(ToolSaveFile(Dos("b.pre").c_str(), 0, b, nullptr), 0);
  EXPECT_EQ(ToolSaveEnd(b, 0, nullptr), 0);
  EXPECT_EQ(std::string(b->path), oldPath);
  EXPECT_FALSE(std::filesystem::exists(Linux("b.pre")));
  uint16_t state = 0;
  ToolResStateQuery(b, &state);
  EXPECT_EQ(state, 1);
  // A target in a missing folder cannot be reserved: nothing changes.
  ErrClear();
  EXPECT_NE(ToolSaveFile(Dos("no/such/c.pre").c_str(), 0, b, nullptr), 0);
  EXPECT_EQ(std::string(b->path), oldPath);
  EXPECT_EQ(ToolFileRecHandle(b), b->resFile);
  // A write that fails: the target is not made, the binding stays.
  plat::test::FailDiskFullAfter(100);
  EXPECT_NE(Save(b, Dos("d.pre").c_str(), 5, 4), 0);
  plat::test::ClearFileFaults();
  EXPECT_EQ(std::string(b->path), oldPath);
  EXPECT_FALSE(std::filesystem::exists(Linux("d.pre")));
  // A whole Save As: the binding moves, the old file stays as it was and is free.
  ASSERT_EQ(Save(b, Dos("e.pre").c_str(), 5, 4), 0) << NewestError();
  EXPECT_NE(std::string(b->path), oldPath);
  EXPECT_EQ(ReadAll(Linux("a.pre")), a);
  PresDocFile* other = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("a.pre").c_str(), &other, 1, nullptr), 0);
  ToolResStateQuery(other, &state);
  EXPECT_EQ(state, 1);  // nothing holds it any more
  ToolCloseFile(other);
  ToolCloseFile(b);
  EXPECT_TRUE(NoTemporaries());
}

TEST_F(Binding, ASaveKilledHalfwayLeavesTheOriginalWhole) {
  WriteDocument("k.pre", 1, 10, 1);
  const std::vector<uint8_t> before = ReadAll(Linux("k.pre"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PresDocFile* b = nullptr;
    if (ToolOpenFile(Dos("k.pre").c_str(), &b, 1, nullptr) != 0 || ToolSaveFile(nullptr, 0, b, nullptr) != 0) _exit(2);
    IOFile* f = ToolFileRecHandle(b);
    DrwWriteHeader(b, f, 0);
    WriteBody(f, 200, 9);
    IOCommit(f);  // half the document is on disk
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ReadAll(Linux("k.pre")), before);
  // The document opens as before.
  PresDocFile* b = nullptr;
  ASSERT_EQ(ToolOpenFile(Dos("k.pre").c_str(), &b, 1, nullptr), 0);
  ToolCloseFile(b);
}

}  // namespace
