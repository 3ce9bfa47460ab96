// File handles: the period's file functions and the DOS file services.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "kernel_b_fixture.h"

namespace {

class DosFile : public DosTree {
protected:
  std::string D(const std::string& rel) const { return "D:\\" + rel; }
};

TEST_F(DosFile, CreateWriteSeekRead) {
  HFILE h = _lcreat("D:\\NOTES.TXT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  // Handles 0 to 4 are the standard ones, so the first number a file can get is 5.
  EXPECT_GE(h, 5);
  EXPECT_TRUE(Exists(L("notes.txt")));
  EXPECT_EQ(_lwrite(h, "hello world", 11), 11u);
  EXPECT_EQ(_llseek(h, 6, SEEK_SET), 6);
  char buf[16] = {};
  // Eleven bytes were written and the position is 6, so a request for 16 returns the 5 that are
  // left. The zeroed buffer supplies the terminator.
  EXPECT_EQ(_lread(h, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(_llseek(h, -5, SEEK_END), 6);
  EXPECT_EQ(_llseek(h, 2, SEEK_CUR), 8);
  // The position is 8 here, and 8 - 9 lies before the start of the file. The seek is refused.
  EXPECT_EQ(_llseek(h, -9, SEEK_CUR), HFILE_ERROR);
  EXPECT_EQ(_lclose(h), 0);
  // A closed handle is refused, as are the standard handles.
  EXPECT_EQ(_lread(h, buf, 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  for (HFILE std = 0; std < 5; ++std)
    EXPECT_EQ(DosClose(std), 6);
  // _lcreat empties an existing file.
  h = _lcreat("D:\\notes.txt", 0);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_EQ(ReadFile(L("notes.txt")), "");
}

TEST_F(DosFile, WriteOfZeroBytesTruncatesAtThePosition) {
  WriteFile(L("t.bin"), "0123456789");
  HFILE h = _lopen("D:\\T.BIN", OF_READWRITE);
  ASSERT_NE(h, HFILE_ERROR);
  // The position decides what stays: bytes 0 to 3 are kept, and the empty write below cuts off the
  // other six.
  ASSERT_EQ(_llseek(h, 4, SEEK_SET), 4);
  EXPECT_EQ(_lwrite(h, "", 0), 0u);
  DWORD size = 0;
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 4u);
  _lclose(h);
  EXPECT_EQ(ReadFile(L("t.bin")), "0123");
  // Not on a read-only handle.
  h = _lopen("D:\\T.BIN", OF_READ);
  // An empty write changes the file, so it needs write access just as a write of one byte does.
  EXPECT_EQ(_lwrite(h, "", 0), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lwrite(h, "x", 1), static_cast<UINT>(HFILE_ERROR));
  _lclose(h);
  EXPECT_EQ(ReadFile(L("t.bin")), "0123");
}

TEST_F(DosFile, SharingModesBetweenOpens) {
  WriteFile(L("doc.pre"), "data");
  // The low digit of a mode is the access (0 read, 1 write, 2 both); bits 4 to 6 are the sharing
  // (0x10 deny all, 0x20 deny write, 0x30 deny read, 0x40 deny none). Both directions must agree:
  // the first open must not deny what the second does, and the second must not deny what the first
  // does. With 0x20A2 then 0x2020 the reading is allowed, but the second denies writing while the
  // first writes, so the result is 32.
  struct Case {
    WORD first, second;
    int result;
  } cases[] = {
      {0x20A2, 0x20A2, 32},  // write deny-write, twice: the reservation holds
      {0x20A2, 0x20C0, 0},   // a reader that lets others write may read a reserved file
      {0x20A2, 0x2020, 32},  // a deny-write reader cannot, since the first one writes
      {0x20C0, 0x20A2, 0},
      {0x2020, 0x2021, 32},  // denies write, then a writer
      {0x2010, 0x2040, 32},  // deny all
      {0x2030, 0x2040, 32},  // deny read
      {0x2031, 0x2040, 32},  // a writer that denies read, then a reader
      {0x2031, 0x2041, 0},
      {0x2040, 0x2042, 0},
      {0x2000, 0x2002, 0},   // compatibility mode shares like deny-none
  };
  for (const Case& c : cases) {
    HFILE a, b;
    ASSERT_EQ(DosOpen("D:\\DOC.PRE", c.first, &a), 0) << std::hex << c.first;
    EXPECT_EQ(DosOpen("D:\\DOC.PRE", c.second, &b), c.result) << std::hex << c.first << " " << c.second;
    if (c.result == 0)
      DosClose(b);
    else
      EXPECT_EQ(b, HFILE_ERROR);
    // The second open is closed before this point if it succeeded, so after this close nothing is
    // left that could refuse the repeat.
    DosClose(a);
    // Once the first is closed, the second open works.
    ASSERT_EQ(DosOpen("D:\\DOC.PRE", c.second, &b), 0);
    DosClose(b);
  }
  // Refused opens must leave no entry behind either, or the table would not be empty here.
  EXPECT_TRUE(plat::test::OpenFiles().empty());
}

// Files still open when the program exits are let go by the process's exit, after
// other static tables may be gone; files opened that late must work too.
TEST_F(DosFile, FilesLeftOpenAtExitEndCleanly) {
  WriteFile(L("doc.pre"), "data");
  // This runs in the child process of the death test. The exit codes tell the failures apart: 3
  // for the first two opens, 4 for the one made during exit. _Exit is used for them because it
  // runs no exit handlers.
  auto leaveOpenAndExit = [] {
    HFILE a, b;
    if (DosOpen("D:\\DOC.PRE", 0x20A2, &a) != 0 || DosOpen("D:\\DOC.PRE", 0x20C0, &b) != 0)
      std::_Exit(3);
    // Both files are still open when this handler runs. Mode 0x2040 only reads and denies nothing,
    // so the deny-write reservation lets it in, and a failure points to the state of the file
    // tables, not to sharing.
    std::atexit([] {
      HFILE c;
      if (DosOpen("D:\\DOC.PRE", 0x2040, &c) != 0)
        std::_Exit(4);
    });
    std::exit(0);
  };
  // A crash while the process shuts down would end the child by a signal instead of code 0.
  EXPECT_EXIT(leaveOpenAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DosFile, RefusedReplaceLeavesTheReservedFileWhole) {
  WriteFile(L("doc.pre"), "precious");
  HFILE a, b;
  ASSERT_EQ(DosOpen("D:\\DOC.PRE", 0x20A2, &a), 0);
  WORD taken = 9;
  // Action 0x12 replaces an existing file, so the sharing check has to come before the file is
  // emptied. The 9 put in taken beforehand shows that a refusal sets it to 0.
  EXPECT_EQ(DosExtendedOpen("D:\\DOC.PRE", 0x60A2, 0, 0x12, &b, &taken), 32);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(_lcreat("D:\\DOC.PRE", 0), HFILE_ERROR);
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("D:\\DOC.PRE", &of, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 32);
  EXPECT_EQ(ReadFile(L("doc.pre")), "precious");
  DosClose(a);
}

TEST_F(DosFile, SharingHoldsAgainstOurOtherProcesses) {
  WriteFile(L("doc.pre"), "data");
  // Another process of ours holding a deny-write open shows as a lock on the
  // "denies write" marker of the file.
  int other = open(L("doc.pre").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  // The marker byte sits at 2^62 + 3, far beyond the data of the file, so locks on it never cover
  // real content.
  fl.l_start = (off_t{1} << 62) + 3;
  fl.l_len = 1;
  // An OFD lock belongs to the open file description, not to the process. That is why this
  // descriptor can stand for another process: an ordinary F_SETLK lock would not conflict with
  // opens made in the same process.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
  HFILE h;
  EXPECT_EQ(DosOpen("D:\\DOC.PRE", 0x20A2, &h), 32);
  ASSERT_EQ(DosOpen("D:\\DOC.PRE", 0x20C0, &h), 0);
  DosClose(h);
  // Closing the only descriptor of that description drops its lock, so the deny-write open below
  // succeeds.
  close(other);
  ASSERT_EQ(DosOpen("D:\\DOC.PRE", 0x20A2, &h), 0);
  // And our own deny-write open is seen by the other process.
  other = open(L("doc.pre").c_str(), O_RDONLY);
  // The probe asks for a write lock because a read lock would not conflict with the F_RDLCK
  // marker. F_OFD_GETLK places nothing: it overwrites probe with the conflicting lock, or sets
  // l_type to F_UNLCK if there is none.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = (off_t{1} << 62) + 3;
  probe.l_len = 1;
  ASSERT_EQ(fcntl(other, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_RDLCK);
  close(other);
  DosClose(h);
}

TEST_F(DosFile, ASecondProcessMeetsTheReservation) {
  WriteFile(L("doc.pre"), "data");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // The fork comes before the parent opens the file. A descriptor inherited by the child would
  // share the parent's open file description, and with it the locks.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has no opens of its own: only the parent's locks can refuse it.
    char c;
    // The child waits here for the parent's byte, which is sent only once the reservation is in
    // place.
    if (read(go[0], &c, 1) != 1)
      _exit(100);
    HFILE h;
    int writer = DosOpen("D:\\DOC.PRE", 0x20A2, &h);
    int reader = DosOpen("D:\\DOC.PRE", 0x20C0, &h);
    if (reader == 0)
      DosClose(h);
    // The verdict travels in the exit status: 0 needs the writer refused with 32 and the reader
    // let in. _exit keeps the child from running the exit handlers it inherited from the test
    // program.
    _exit(writer == 32 && reader == 0 ? 0 : 1);
  }
  HFILE h;
  ASSERT_EQ(DosOpen("D:\\DOC.PRE", 0x20A2, &h), 0);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  // The parent keeps its file open until the child has ended; closing earlier would let the
  // child's writer in.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DosClose(h);
  close(go[0]);
  close(go[1]);
}

TEST_F(DosFile, ExtendedOpenActions) {
  HFILE h;
  WORD taken;
  // The action word says what to do in each case: 0x12 creates a missing file (taken 2) or empties
  // an existing one (taken 3), 0x10 only creates, and 0x01 only opens (taken 1).
  ASSERT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x60A2, 0, 0x12, &h, &taken), 0);
  EXPECT_EQ(taken, 2);
  WORD n;
  DosWrite(h, "abc", 3, &n);
  DosClose(h);
  ASSERT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x60A2, 0, 0x12, &h, &taken), 0);
  EXPECT_EQ(taken, 3);
  DosClose(h);
  EXPECT_EQ(ReadFile(L("new.dat")), "");
  EXPECT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x20C0, 0, 0x10, &h, &taken), 80);
  chmod(L("new.dat").c_str(), 0);
  // With no permissions on the file the answer is still 80: that the name exists is reported ahead
  // of denied access.
  EXPECT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x20C2, 0, 0x10, &h, &taken), 80);
  chmod(L("new.dat").c_str(), 0644);
  EXPECT_EQ(DosExtendedOpen("D:\\NONE.DAT", 0x20C0, 0, 0x01, &h, &taken), 2);
  ASSERT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x20C0, 0, 0x01, &h, &taken), 0);
  EXPECT_EQ(taken, 1);
  DosClose(h);
  // Access 3 here and sharing 7 below are not valid modes, so both give 12 although the file could
  // be opened.
  EXPECT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x20C3, 0, 0x01, &h, &taken), 12);
  EXPECT_EQ(DosExtendedOpen("D:\\NEW.DAT", 0x2070, 0, 0x01, &h, &taken), 12);
  EXPECT_EQ(DosOpen("D:\\NOWHERE\\X", 0x20C0, &h), 3);
  EXPECT_EQ(DosOpen("Q:\\X", 0x20C0, &h), 15);
  mkdir(L("dir").c_str(), 0755);
  EXPECT_EQ(DosOpen("D:\\DIR", 0x20C0, &h), 5);
}

TEST_F(DosFile, AccessOfTheHandleIsEnforced) {
  WriteFile(L("a.txt"), "abc");
  HFILE r, w;
  // Both modes deny nothing, so the two handles can be open together and the errors below come
  // from the access of each handle alone.
  ASSERT_EQ(DosOpen("D:\\A.TXT", 0x2040, &r), 0);
  ASSERT_EQ(DosOpen("D:\\A.TXT", 0x2041, &w), 0);
  WORD n;
  char buf[4];
  EXPECT_EQ(DosWrite(r, "x", 1, &n), 5);
  EXPECT_EQ(DosRead(w, buf, 1, &n), 5);
  EXPECT_EQ(DosTruncate(r), 5);
  DosClose(r);
  DosClose(w);
  chmod(L("a.txt").c_str(), 0444);
  // Root is not held back by the permission bits, so these refusals can be expected only from
  // other users.
  if (geteuid() != 0) {
    EXPECT_EQ(DosOpen("D:\\A.TXT", 0x2042, &w), 5);
    EXPECT_EQ(_lcreat("D:\\A.TXT", 0), HFILE_ERROR);
  }
}

TEST_F(DosFile, FaultsOfTheFileServices) {
  HFILE h = _lcreat("D:\\F.BIN", 0);
  ASSERT_NE(h, HFILE_ERROR);
  // The disk takes 10 more bytes. The first write stores 10 of its 20, and the next succeeds with
  // a count of 0: a full disk shows in the count, not in the error code.
  plat::test::FailDiskFullAfter(10);
  EXPECT_EQ(_lwrite(h, "0123456789abcdefghij", 20), 10u);  // short: the disk is full
  WORD n = 99;
  EXPECT_EQ(DosWrite(h, "x", 1, &n), 0);
  EXPECT_EQ(n, 0);
  plat::test::FailDiskFullAfter(-1);
  // The file now holds 11 bytes, enough for the read of 4 further down.
  EXPECT_EQ(_lwrite(h, "x", 1), 1u);
  _llseek(h, 0, SEEK_SET);
  plat::test::FailReads(true);
  char buf[4];
  EXPECT_EQ(DosRead(h, buf, 4, &n), 30);
  plat::test::FailReads(false);
  EXPECT_EQ(DosRead(h, buf, 4, &n), 0);
  EXPECT_EQ(n, 4);
  DosClose(h);
  // Just one open fails, so the same call works the second time.
  plat::test::FailNextOpens(1);
  EXPECT_EQ(DosOpen("D:\\F.BIN", 0x20C0, &h), 32);
  ASSERT_EQ(DosOpen("D:\\F.BIN", 0x20C0, &h), 0);
  DosClose(h);
  // Drives count from 0 for A: here, so 3 is D:. DosDiskFreeSpace counts from 1 and takes 4 for
  // the same drive.
  plat::test::FailDriveNotReady(3, true);
  EXPECT_EQ(DosOpen("D:\\F.BIN", 0x20C0, &h), 21);
}

TEST_F(DosFile, SeekSizeDuplicateCommit) {
  HFILE h;
  WORD taken;
  ASSERT_EQ(DosExtendedOpen("D:\\S.BIN", 0x60A2, 0, 0x12, &h, &taken), 0);
  WORD n;
  ASSERT_EQ(DosWrite(h, "abcdef", 6, &n), 0);
  DWORD pos = 0;
  // In a file of 6 bytes, -2 from the end gives 4 and -1 from there gives 3. A further -4 would
  // land at -1, which is error 25; origin 3 does not exist, which is error 1.
  EXPECT_EQ(DosSeek(h, -2, 2, &pos), 0);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(DosSeek(h, -1, 1, &pos), 0);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(DosSeek(h, -4, 1, &pos), 25);
  EXPECT_EQ(DosSeek(h, 0, 3, &pos), 1);
  EXPECT_EQ(DosSeek(h, 100, 0, &pos), 0);  // past the end is allowed
  HFILE dup;
  ASSERT_EQ(DosDuplicate(h, &dup), 0);
  EXPECT_NE(dup, h);
  // Duplicates share the position; closing one keeps the other open.
  DosSeek(dup, 1, 0, &pos);
  char c = 0;
  ASSERT_EQ(DosRead(h, &c, 1, &n), 0);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(DosClose(dup), 0);
  EXPECT_EQ(DosCommit(h), 0);
  DWORD size;
  // The seek to 100 above did not lengthen the file, since nothing was written there.
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 6u);
  // The read left the position at 2, yet the size becomes 0 and the position returns to the start.
  // This differs from a write of zero bytes, which cuts at the position and keeps what lies before
  // it.
  EXPECT_EQ(DosTruncate(h), 0);
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(DosSeek(h, 0, 1, &pos), 0);
  EXPECT_EQ(pos, 0u);
  WORD kind = 0, remote = 9;
  EXPECT_EQ(DosHandleInfo(h, &kind, &remote), 0);
  EXPECT_EQ(kind, DOS_HANDLE_DISK);
  EXPECT_EQ(remote, 0);
  DosClose(h);
  EXPECT_EQ(DosCommit(h), 6);
  EXPECT_EQ(DosDuplicate(h, &dup), 6);
}

TEST_F(DosFile, PipesOpenWithoutBlockingAndShowTheirKind) {
  ASSERT_EQ(mkfifo(L("pipe").c_str(), 0600), 0);
  HFILE h;
  // The pipe has no writer, and an ordinary blocking open for reading would wait for one. That the
  // call returns at all is part of the test.
  ASSERT_EQ(DosOpen("D:\\PIPE", 0x20C0, &h), 0);
  WORD kind = 0, remote = 0;
  EXPECT_EQ(DosHandleInfo(h, &kind, &remote), 0);
  EXPECT_EQ(kind, DOS_HANDLE_PIPE);
  DosClose(h);
}

TEST_F(DosFile, DatesAndTimesInDosForm) {
  HFILE h = _lcreat("D:\\D.TXT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  // 2024-03-15 13:45:31 -> seconds in two-second steps
  WORD date = static_cast<WORD>(((2024 - 1980) << 9) | (3 << 5) | 15);
  // Hours start at bit 11 and minutes at bit 5, and the low five bits hold seconds / 2. 31 seconds
  // become 15 and read back as 30, which is what the file's own time shows below.
  WORD time = static_cast<WORD>((13 << 11) | (45 << 5) | 15);
  ASSERT_EQ(DosSetFileTime(h, date, time), 0);
  WORD d2, t2;
  ASSERT_EQ(DosGetFileTime(h, &d2, &t2), 0);
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  DosClose(h);
  struct stat st;
  ASSERT_EQ(stat(L("d.txt").c_str(), &st), 0);
  struct tm tm {};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_sec, 30);
  // Times before 1980 are reported as 1980-01-01.
  struct timeval tv[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  // 365 days after the epoch is the start of 1971, before the first year a DOS date can hold.
  ASSERT_EQ(utimes(L("d.txt").c_str(), tv), 0);
  h = _lopen("D:\\D.TXT", OF_READ);
  ASSERT_EQ(DosGetFileTime(h, &d2, &t2), 0);
  EXPECT_EQ(d2, (1 << 5) | 1);
  EXPECT_EQ(t2, 0);
  DosClose(h);
}

TEST_F(DosFile, DeleteRenameAndFolders) {
  WriteFile(L("old.txt"), "1");
  WriteFile(L("other.txt"), "2");
  EXPECT_EQ(DosRename("D:\\OLD.TXT", "D:\\OTHER.TXT"), 5);  // the new name exists
  // The two names differ only in case and mean the same file, so the existing target is no clash.
  EXPECT_EQ(DosRename("D:\\OLD.TXT", "D:\\old.TXT"), 0);    // itself
  ASSERT_EQ(DosMakeDir("D:\\ARCHIVE"), 0);
  EXPECT_TRUE(Exists(L("archive")));
  EXPECT_EQ(DosMakeDir("D:\\ARCHIVE"), 5);
  EXPECT_EQ(DosMakeDir("D:\\NO\\SUCH"), 3);
  ASSERT_EQ(DosRename("D:\\OLD.TXT", "D:\\ARCHIVE\\MOVED.TXT"), 0);
  EXPECT_EQ(ReadFile(L("archive/moved.txt")), "1");
  EXPECT_EQ(DosRename("D:\\OLD.TXT", "D:\\X.TXT"), 2);
  EXPECT_EQ(DosRemoveDir("D:\\ARCHIVE"), 5);  // not empty
  EXPECT_EQ(DosDelete("D:\\ARCHIVE"), 5);
  EXPECT_EQ(DosDelete("D:\\ARCHIVE\\MOVED.TXT"), 0);
  EXPECT_EQ(DosDelete("D:\\ARCHIVE\\MOVED.TXT"), 2);
  ASSERT_EQ(DosChangeDir("D:\\ARCHIVE"), 0);
  // A current directory cannot be removed (error 16), even when empty. The change back to the root
  // must come before the removal that succeeds.
  EXPECT_EQ(DosRemoveDir("D:\\ARCHIVE"), 16);  // the current directory
  ASSERT_EQ(DosChangeDir("D:\\"), 0);
  EXPECT_EQ(DosRemoveDir("D:\\ARCHIVE"), 0);
  EXPECT_EQ(DosRemoveDir("D:\\OTHER.TXT"), 3);
}

TEST_F(DosFile, DiskFreeSpaceInClustersOf32K) {
  WORD bpc = 0, total = 0, avail = 0;
  // Drives count from 1 here, so 4 is D: and 0 stands for the current drive.
  ASSERT_EQ(DosDiskFreeSpace(4, &bpc, &total, &avail), 0);
  EXPECT_EQ(bpc, 32768);
  EXPECT_LE(avail, total);
  uint64_t bytes = 0;
  ASSERT_EQ(DosDiskFreeBytes(4, &bytes), 0);
  // The counts are 16 bits wide and stop at 65535 clusters, just under 2 GB. A disk with 100 GB
  // free would have 3276800 clusters and reports 65535.
  EXPECT_EQ(avail, std::min<uint64_t>(bytes / 32768, 65535));
  EXPECT_EQ(DosDiskFreeSpace(17, &bpc, &total, &avail), 15);
  EXPECT_EQ(DosDiskFreeSpace(2, &bpc, &total, &avail), 21);  // B: has no folder
  EXPECT_EQ(DosDiskFreeSpace(0, &bpc, &total, &avail), 0);   // the current drive
}

TEST_F(DosFile, OpenFileActions) {
  OFSTRUCT of;
  // The filler makes a field that OpenFile leaves unset show up in the checks.
  std::memset(&of, 0x55, sizeof of);
  EXPECT_EQ(OpenFile("d:\\Reports\\q1.pre", &of, OF_PARSE), 0);
  EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
  EXPECT_STREQ(of.szPathName, "D:\\REPORTS\\Q1.PRE");
  EXPECT_EQ(of.fFixedDisk, 1);
  EXPECT_FALSE(Exists(L("reports")));
  EXPECT_EQ(OpenFile("A:\\X.TXT", &of, OF_PARSE), 0);
  EXPECT_EQ(of.fFixedDisk, 0);

  EXPECT_EQ(OpenFile("D:\\Q1.PRE", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 2);
  HFILE h = OpenFile("D:\\Q1.PRE", &of, OF_CREATE | OF_READWRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_TRUE(Exists(L("q1.pre")));
  _lwrite(h, "abc", 3);
  _lclose(h);
  h = OpenFile("D:\\Q1.PRE", &of, OF_EXIST);
  // OF_EXIST returns a number that looks like a handle, but the file is already closed again; it
  // must not be used for reading.
  EXPECT_GE(h, 5);
  EXPECT_TRUE(plat::test::OpenFiles().empty());  // tested, not left open
  h = OpenFile("d:\\q1.pre", &of, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, "D:\\Q1.PRE");
  char buf[4] = {};
  EXPECT_EQ(_lread(h, buf, 3), 3u);
  _lclose(h);
  EXPECT_EQ(OpenFile("D:\\Q1.PRE", &of, OF_DELETE), 1);
  EXPECT_FALSE(Exists(L("q1.pre")));
  EXPECT_EQ(OpenFile("D:\\Q1.PRE", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 2);
  // The path has 3 + 130 = 133 characters. OpenFile refuses it with 3, though ToLinux takes paths
  // of up to 255.
  EXPECT_EQ(OpenFile(("D:\\" + std::string(130, 'X')).c_str(), &of, OF_PARSE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 3);
  EXPECT_EQ(OpenFile("D:\\X", nullptr, OF_PARSE), HFILE_ERROR);
}

TEST_F(DosFile, OpenFileFindsABareNameInTheWindowsDirectory) {
  WriteFile(plat::dos::ConfigDir() + "/only-here.ini", "x");
  // The current directory becomes the root of D:, which has no such file, so the bare name can be
  // found only by the further search.
  ASSERT_EQ(DosChangeDir("D:\\"), 0);
  ASSERT_EQ(DosSelectDrive(3), 0);
  OFSTRUCT of;
  HFILE h = OpenFile("ONLY-HERE.INI", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  std::string linux;
  ASSERT_EQ(plat::dos::ToLinux(of.szPathName, linux), 0);
  EXPECT_EQ(linux, plat::dos::ConfigDir() + "/only-here.ini");
  _lclose(h);
}

TEST_F(DosFile, TemporaryFiles) {
  char a[144], b[144];
  UINT na = GetTempFileName(0, "PRE", 0, a);
  UINT nb = GetTempFileName(0, "PRE", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(na, nb);
  EXPECT_STRNE(a, b);
  std::string name = std::string(a).substr(std::string(a).rfind('\\') + 1);
  // The twelve characters are "~", the three-letter prefix, four characters of number and ".TMP".
  ASSERT_EQ(name.size(), 12u);
  EXPECT_EQ(name.substr(0, 4), "~PRE");
  EXPECT_EQ(name.substr(8), ".TMP");
  std::string linux;
  ASSERT_EQ(plat::dos::ToLinux(a, linux), 0);
  EXPECT_TRUE(Exists(linux));
  EXPECT_EQ(linux.substr(0, plat::dos::TempDir().size()), plat::dos::TempDir());
  struct stat st;
  ASSERT_EQ(stat(plat::dos::TempDir().c_str(), &st), 0);
  // The folder for temporary files is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unlink(linux.c_str());
  ASSERT_EQ(plat::dos::ToLinux(b, linux), 0);
  unlink(linux.c_str());
  // A given number only names the file.
  EXPECT_EQ(GetTempFileName(0, "ab", 0x1234, a), 0x1234u);
  EXPECT_NE(std::string(a).find("~AB1234.TMP"), std::string::npos);
  // The create argument is needed because no file was made under this name; without it the look-up
  // would fail.
  ASSERT_EQ(plat::dos::ToLinux(a, linux, true), 0);
  EXPECT_FALSE(Exists(linux));
  // A prefix containing a backslash would lead into another folder, so the call returns 0.
  EXPECT_EQ(GetTempFileName(0, "a\\b", 0, a), 0u);
}

// A temporary file its user left behind goes when the process that made it
// ends; one made by the parent of a forked process stays while the parent runs.
TEST_F(DosFile, TemporaryFilesLeftBehindGoWithTheProcess) {
  char kept[144];
  ASSERT_NE(GetTempFileName(0, "PAR", 0, kept), 0u);
  std::string keptLinux;
  ASSERT_EQ(plat::dos::ToLinux(kept, keptLinux), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    char made[144];
    std::string linux;
    if (GetTempFileName(0, "KID", 0, made) == 0 || plat::dos::ToLinux(made, linux) != 0) _exit(2);
    (void)!write(fds[1], linux.c_str(), linux.size());
    close(fds[1]);
    // std::exit runs the exit handlers, which _exit would skip, so this is the end of the process
    // that the test needs.
    std::exit(0);  // an ordinary end, with the file still there
  }
  // With the parent's write end closed, the read below returns 0 if the child ends without
  // writing, instead of waiting for ever.
  close(fds[1]);
  char buf[300] = {};
  ASSERT_GT(read(fds[0], buf, sizeof buf - 1), 0);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists(buf)) << buf;
  // The fork gave the child a copy of what the parent had recorded about this file, and the
  // child's exit must still leave it alone.
  EXPECT_TRUE(Exists(keptLinux));
  unlink(keptLinux.c_str());
}

TEST_F(DosFile, MemoryFiles) {
  static const char data[] = "resource bytes";
  // The size leaves out the terminator: 14 bytes, so 5 before the end is position 9.
  HFILE h = plat::dos::OpenMemoryFile(data, sizeof data - 1);
  ASSERT_GE(h, 5);
  char buf[32] = {};
  EXPECT_EQ(_lread(h, buf, 8), 8u);
  EXPECT_STREQ(buf, "resource");
  EXPECT_EQ(_llseek(h, -5, SEEK_END), 9);
  // "bytes" is shorter than "resource", so without clearing the buffer the tail of the first read
  // would remain behind it.
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(_lread(h, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "bytes");
  EXPECT_EQ(_lread(h, buf, sizeof buf), 0u);
  EXPECT_EQ(_lwrite(h, "x", 1), static_cast<UINT>(HFILE_ERROR));
  DWORD size;
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, sizeof data - 1);
  EXPECT_EQ(_lclose(h), 0);
}

}  // namespace
