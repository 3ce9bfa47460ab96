// File handles: the period's file functions and the DOS file services on them.
#include "win/dosfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/core.h"
#include "core/handles.h"
#include "kernel/cp_850.h"
#include "kernel/dos_open.h"
#include "kernel/dospath.h"
#include "win/codepage.h"
#include "win/test_files.h"

namespace plat::dos {
namespace {

// One entry of the handle table. The open is held through a shared_ptr, so several handles may
// point at the same OpenDesc, and its descriptor is closed when the last of them lets go.
struct FileObject : HandleObject {
  std::shared_ptr<OpenDesc> desc;
};

struct FileState {
  // 0-4 are the period's standard handles and are never given out.
  HandleTable handles{5, 0xFFFE};
  // Set through the test functions at the end and consulted by OpenCore, DosRead and DosWrite.
  Faults faults;
};
// Never destroyed, like the sharing table: files may still be opened and closed
// while the process exits.
FileState& Files() {
  static FileState* s = [] {
    // A write past the file-size limit (ulimit -f) fails as a full disk does,
    // and is reported so, instead of ending the program halfway through a save.
    signal(SIGXFSZ, SIG_IGN);
    return new FileState;
  }();
  return *s;
}

// Gives the code page 850 form of an ANSI string, byte for byte, so the length stays the same. A
// null pointer gives an empty string.
std::string FromAnsi(LPCSTR s) {
  std::string oem(s ? std::strlen(s) : 0, '\0');
  if (s)
    AnsiToOemBuff(s, oem.data(), static_cast<UINT>(oem.size()));
  return oem;
}

// A zero from the table counts as no handle. The caller then gets HFILE_ERROR, and an open that
// nobody else holds is closed as its last shared_ptr goes.
HFILE AddHandle(std::shared_ptr<OpenDesc> d) {
  auto obj = std::make_unique<FileObject>();
  obj->desc = std::move(d);
  uint16_t h = Files().handles.Add(HandleKind::Other, std::move(obj));
  return h ? static_cast<HFILE>(h) : HFILE_ERROR;
}

bool ValidAccess(int access) { return access >= 0 && access <= 2; }
// The sharing mode stays in its place in bits 4 to 6 of the open request, so 0x50 to 0x70 can
// arrive here and are refused.
bool ValidSharing(int sharing) { return sharing == 0 || sharing == 0x10 || sharing == 0x20 || sharing == 0x30 || sharing == 0x40; }

// The mode of a new file: a program of the DOS world (.EXE, .COM, .BAT) may be
// run, as every such file could be there; anything else is plain data.
mode_t CreateMode(const std::string& linuxPath, int attributes) {
  // The last four characters decide, in either case: "/c/setup.exe" gives ".EXE" and 0777. With
  // the read-only attribute the write bits go, leaving 0555 for a program and 0444 for data. The
  // umask still applies when the file is created.
  std::string ext = linuxPath.size() >= 4 ? linuxPath.substr(linuxPath.size() - 4) : std::string();
  for (char& c : ext)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool program = ext == ".EXE" || ext == ".COM" || ext == ".BAT";
  mode_t mode = program ? 0777 : 0666;
  return (attributes & DOS_ATTR_READONLY) ? (mode & 0555) : mode;
}

// existing: 0 fail, 1 open, 2 empty; missing: 0 fail, 1 create.
int OpenCore(const std::string& oemPath, int access, int sharing, bool writeThrough, int existing, int missing,
             int attributes, HFILE* out, int* taken) {
  *out = HFILE_ERROR;
  if (!ValidAccess(access) || !ValidSharing(sharing))
    return 12;  // invalid access code
  // The test fault uses up one count per open and reports a sharing violation before the path is
  // even looked at.
  if (Files().faults.failOpens > 0) {
    --Files().faults.failOpens;
    return 32;
  }
  std::string path;
  if (int e = ToLinux(oemPath, path, missing == 1))
    return e;
  // Write-through is kept by syncing the file when it is closed, not by waiting
  // for the disk on every write.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Write-only opens read as well where they may, so the sharing locks can be held.
  int fd = open(path.c_str(), flags | (access == 0 ? O_RDONLY : O_RDWR));
  // A file that may be written but not read refuses O_RDWR, so a write-only request is tried once
  // more without reading.
  if (fd < 0 && access == 1 && errno == EACCES)
    fd = open(path.c_str(), flags | O_WRONLY);
  bool created = false;
  // O_EXCL makes creation fail if another process made the file since the first open, so created
  // is true only for a file this call really made.
  if (fd < 0 && errno == ENOENT && missing == 1) {
    fd = open(path.c_str(), flags | O_RDWR | O_CREAT | O_EXCL, CreateMode(path, attributes));
    created = fd >= 0;
  }
  if (fd < 0) {
    // Kept aside because lstat below may overwrite errno.
    int err = errno;
    struct stat there;
    if (existing == 0 && err != ENOENT && lstat(path.c_str(), &there) == 0)
      return 80;  // it exists, which is the answer asked for
    return ErrorFromErrno(err, access != 0);
  }
  // From here on the OpenDesc owns the descriptor, so every early return below closes it through
  // the destructor.
  auto d = std::make_shared<OpenDesc>();
  d->fd = fd;
  d->access = access;
  d->sharing = sharing;
  d->writeThrough = writeThrough && access != 0;
  d->linuxPath = path;
  struct stat st;
  if (fstat(fd, &st) != 0)
    return ErrorFromErrno(errno);
  // Linux lets a directory be opened for reading, so it has to be turned away here with access
  // denied.
  if (S_ISDIR(st.st_mode))
    return 5;
  if (!created && existing == 0)
    return 80;
  // O_NONBLOCK served to keep the open itself from waiting, as on a pipe with no partner. Reads
  // and writes are meant to wait, so it is cleared again.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The device and inode identify the file whatever name it was opened by, so they must be filled
  // in before the sharing check.
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  if (int e = ShareAcquire(*d))
    return e;
  // Emptied only after the sharing check, so a refused open never harms the file.
  if (!created && existing == 2 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
    return ErrorFromErrno(errno, true);
  HFILE h = AddHandle(d);
  if (h == HFILE_ERROR)
    return 4;
  *out = h;
  // 1 for an existing file opened, 2 for one created, 3 for one emptied.
  if (taken)
    *taken = created ? 2 : (existing == 2 ? 3 : 1);
  return 0;
}

// Unpacks seven bits of year since 1980, four of month and five of day. For example 0x1E6F is 15,
// 3, 15, that is 15 March 1995, and time 0x73CA is 14:30:20. A month or day of zero is raised to
// 1, since mktime would otherwise step back into the month before. The -1 lets mktime work out
// summer time itself.
time_t FromDosTime(WORD date, WORD time) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, date & 31);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

bool IsRemoteFs(long type) {
  // Compared unsigned, so the values with the top bit set also match where long has 32 bits.
  switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
      return true;
    default:
      return false;
  }
}

// Turns a DOS drive number into the Linux root of that drive: 0 is the current drive, 1 is A, so 3
// becomes index 2, drive C. Returns a DOS error code, 0 when the root was found.
int DriveOf(BYTE drive, std::string& root) {
  DosPath p;
  p.drive = drive == 0 ? CurrentDrive() : drive - 1;
  return RootOf(p, root);
}

}  // namespace

// Runs when the last handle, and any call still using the open, has released it. The sharing entry
// is given up while the descriptor is still open, because the locks belong to that open file.
OpenDesc::~OpenDesc() {
  ShareRelease(*this);
  if (fd >= 0)
    close(fd);
}

std::shared_ptr<OpenDesc> Lookup(HFILE handle) {
  // The range is checked before the cast to 16 bits, since a larger number would otherwise wrap
  // round onto some other live handle. The returned shared_ptr keeps the open alive for as long as
  // the caller holds it.
  if (handle < 5 || handle > 0xFFFE)
    return nullptr;
  auto* obj = Files().handles.Get<FileObject>(static_cast<uint16_t>(handle), HandleKind::Other);
  return obj ? obj->desc : nullptr;
}

Faults& FaultState() { return Files().faults; }

// Local time in DOS form: two-second steps, 1980 to 2107.
void ToDosTime(time_t t, WORD& date, WORD& time) {
  struct tm tm {};
  localtime_r(&t, &tm);
  // Earlier times become 1 January 1980, 00:00, the lowest date the packed form can hold.
  if (tm.tm_year < 80) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  // Seven bits of year end at 2107, so later times become 31 December 2107, 23:59:58.
  if (tm.tm_year > 207) {
    date = static_cast<WORD>((127 << 9) | (12 << 5) | 31);
    time = static_cast<WORD>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // struct tm counts months from 0 and DOS from 1, hence the added one. Odd seconds are lost
  // below: 45 is stored as 22 and reads back as 44.
  date = static_cast<WORD>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Serves a block of memory through an ordinary file handle. The bytes are not copied, so they must
// outlive every handle to them. The fd stays -1, which is how the services tell such a file, and
// access stays 0, so writing is refused. It never enters the sharing table.
HFILE OpenMemoryFile(const void* data, size_t size) {
  if (!data && size)
    return HFILE_ERROR;
  auto d = std::make_shared<OpenDesc>();
  d->mem = static_cast<const uint8_t*>(data);
  d->memSize = size;
  d->sharing = 0x40;
  return AddHandle(d);
}

}  // namespace plat::dos

using namespace plat;
using namespace plat::dos;

// ---- DOS services

WORD DosOpen(LPCSTR path, WORD request, HFILE* handle) {
  if (!handle)
    return 6;
  *handle = HFILE_ERROR;
  if (!path)
    return 2;
  // Opens an existing file and fails on a missing one. The low three bits are the access, of which
  // OpenCore accepts 0 to 2, and 0x4000 asks for write-through. The path is taken as code page 850
  // already, unlike in _lopen.
  return static_cast<WORD>(OpenCore(path, request & 7, request & 0x70, (request & 0x4000) != 0, 1, 0, 0, handle, nullptr));
}

WORD DosExtendedOpen(LPCSTR path, WORD request, WORD attributes, WORD action, HFILE* handle, WORD* actionTaken) {
  if (!handle)
    return 6;
  *handle = HFILE_ERROR;
  if (!path)
    return 2;
  // The low digit says what to do with an existing file, the next one with a missing file. 0x12
  // empties or creates, 0x01 only opens, and 0x10 only creates, giving error 80 when the file is
  // there.
  int existing = action & 0x0F, missing = (action >> 4) & 0x0F;
  if (existing > 2 || missing > 1)
    return 12;
  int taken = 0;
  int e = OpenCore(path, request & 7, request & 0x70, (request & 0x4000) != 0, existing, missing, attributes, handle,
                   &taken);
  if (actionTaken)
    *actionTaken = static_cast<WORD>(e ? 0 : taken);
  return static_cast<WORD>(e);
}

WORD DosClose(HFILE handle) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  WORD e = 0;
  // The sync promised by write-through happens here. EINVAL comes from things that cannot be
  // synced, such as pipes, and is no failure.
  if (d->writeThrough && d->fd >= 0 && fsync(d->fd) != 0 && errno != EINVAL)
    e = static_cast<WORD>(ErrorFromErrno(errno, true));
  // The handle goes even when the sync failed, so the caller must not close it again. The
  // descriptor stays open while a duplicate still uses it.
  Files().handles.Remove(static_cast<uint16_t>(handle));
  return e;
}

WORD DosRead(HFILE handle, LPVOID buffer, WORD count, WORD* done) {
  if (done)
    *done = 0;
  auto d = Lookup(handle);
  if (!d)
    return 6;
  // Checked here because a write-only open usually holds a descriptor that could read too.
  if (d->access == 1)
    return 5;
  if (!buffer && count)
    return 30;
  if (Files().faults.readError)
    return 30;
  size_t got = 0;
  if (d->fd < 0) {
    // A position at or past the end reads nothing and still succeeds, as DosSeek may leave it
    // beyond the end.
    if (d->memPos < d->memSize) {
      got = std::min<size_t>(count, d->memSize - d->memPos);
      std::memcpy(buffer, d->mem + d->memPos, got);
      d->memPos += got;
    }
  } else {
    // One read may return less than asked without being at the end, as on a pipe. Looping until
    // read gives 0 means that a short count tells the caller the data has ended, which _lread
    // relies on.
    while (got < count) {
      ssize_t n = read(d->fd, static_cast<char*>(buffer) + got, count - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return static_cast<WORD>(ErrorFromErrno(errno, false));
      if (n == 0)
        break;
      got += static_cast<size_t>(n);
    }
  }
  if (done)
    *done = static_cast<WORD>(got);
  return 0;
}

WORD DosWrite(HFILE handle, const void* buffer, WORD count, WORD* done) {
  if (done)
    *done = 0;
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (d->access == 0 || d->fd < 0)
    return 5;
  // Writing zero bytes sets the file's length to the current position. At position 100 a 500-byte
  // file is cut to 100 bytes; at position 800 it grows to 800.
  if (count == 0) {
    off_t pos = lseek(d->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(d->fd, pos) != 0)
      return static_cast<WORD>(ErrorFromErrno(errno, true));
    return 0;
  }
  if (!buffer)
    return 29;
  size_t want = count;
  // With 1000 bytes left in the test fault, a write of 1500 stores 1000 and succeeds with that
  // short count. The next write then stores nothing.
  if (Files().faults.diskFullAfter >= 0)
    want = static_cast<size_t>(std::min<int64_t>(want, Files().faults.diskFullAfter));
  size_t put = 0;
  while (put < want) {
    ssize_t n = write(d->fd, static_cast<const char*>(buffer) + put, want - put);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
      break;  // a short write is how a full disk (or the file-size limit) shows
    if (n < 0)
      return static_cast<WORD>(ErrorFromErrno(errno, true));
    put += static_cast<size_t>(n);
  }
  // Only bytes really written are charged, so a real disk that fills first does not use up the
  // rest of the allowance.
  if (Files().faults.diskFullAfter >= 0)
    Files().faults.diskFullAfter -= static_cast<int64_t>(put);
  if (done)
    *done = static_cast<WORD>(put);
  return 0;
}

// Positions are worked out in 64 bits and then checked against the 32 bits DOS can report. Moving
// past the end is allowed and does not change the file's size.
WORD DosSeek(HFILE handle, LONG offset, WORD origin, DWORD* newPosition) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (origin > 2)
    return 1;  // invalid function
  int64_t base = 0;
  if (d->fd < 0) {
    base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(d->memPos) : static_cast<int64_t>(d->memSize);
  } else if (origin == 1) {
    base = lseek(d->fd, 0, SEEK_CUR);
  } else if (origin == 2) {
    struct stat st;
    if (fstat(d->fd, &st) != 0)
      return static_cast<WORD>(ErrorFromErrno(errno));
    base = st.st_size;
  }
  int64_t target = base + offset;
  // A negative base means the lseek above failed, as on a pipe, and is reported as a seek error
  // together with targets before the start or beyond 4 GB.
  if (base < 0 || target < 0 || target > 0xFFFFFFFFLL)
    return 25;  // seek error
  if (d->fd < 0)
    d->memPos = static_cast<uint64_t>(target);
  else if (lseek(d->fd, target, SEEK_SET) < 0)
    return static_cast<WORD>(ErrorFromErrno(errno));
  if (newPosition)
    *newPosition = static_cast<DWORD>(target);
  return 0;
}

WORD DosFileSize(HFILE handle, DWORD* size) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  uint64_t n = d->memSize;
  if (d->fd >= 0) {
    struct stat st;
    if (fstat(d->fd, &st) != 0)
      return static_cast<WORD>(ErrorFromErrno(errno));
    n = static_cast<uint64_t>(st.st_size);
  }
  // A larger file is reported as 4 GB less one byte rather than with its upper bits cut off.
  if (size)
    *size = static_cast<DWORD>(std::min<uint64_t>(n, 0xFFFFFFFFu));
  return 0;
}

WORD DosDelete(LPCSTR path) {
  if (!path)
    return 2;
  std::string linux;
  if (int e = ToLinux(path, linux))
    return static_cast<WORD>(e);
  struct stat st;
  // lstat looks at the name itself, so a link to a folder passes this check and the link is what
  // gets deleted.
  if (lstat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return 5;
  if (unlink(linux.c_str()) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

WORD DosRename(LPCSTR oldPath, LPCSTR newPath) {
  if (!oldPath || !newPath)
    return 2;
  std::string from, to;
  if (int e = ToLinux(oldPath, from))
    return static_cast<WORD>(e);
  // For the new name, error 2 is turned into 3, path not found: the new file itself is expected to
  // be missing, so only its folder can be at fault.
  if (int e = ToLinux(newPath, to, true))
    return static_cast<WORD>(e == 2 ? 3 : e);
  struct stat a, b;
  if (lstat(to.c_str(), &b) == 0) {
    // The same file under another spelling of its name: nothing to do.
    if (lstat(from.c_str(), &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return 0;
    return 5;
  }
  // The kernel checks and renames in one step, so a file that appeared under the new name after
  // the lstat above is not overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno == EEXIST)
    return 5;
  if (errno != EINVAL && errno != ENOSYS)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  // File systems without the no-replace form: checked above.
  if (rename(from.c_str(), to.c_str()) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

namespace {

// "a.txt" gives ".", "/x" gives "/" and "/c/d/x" gives "/c/d".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a Linux path names once its links are followed; the path itself when
// it names nothing (a new file, or a dangling link whose end cannot be found).
std::string Resolved(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it has to be freed here.
  char* real = realpath(path.c_str(), nullptr);
  if (!real)
    return path;
  std::string out = real;
  free(real);
  return out;
}

// Puts a finished rename on the disk by syncing the folder that holds the entry. Errors are
// ignored, since the rename itself has already happened.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The file behind fd takes the owner, group and mode of st, as far as this
// process may give them: the owner needs the right to give files away, the
// group membership of it.
void TakeOwnership(int fd, const struct stat& st) {
  // The owner is changed before the mode because a change of owner may clear the set-user and
  // set-group bits. When the full change is refused, the group alone is tried.
  if (fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  fchmod(fd, st.st_mode & 07777);
}

// Writes the whole of from over the file to, in place: the room is taken
// first, so a full disk fails before the file changes.
int WriteInPlace(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return ErrorFromErrno(errno);
  int out = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) {
    int e = ErrorFromErrno(errno, true);
    close(in);
    return e;
  }
  // Closes both files and gives the DOS error. The errno value is passed in as an argument, so the
  // closes cannot change it.
  auto fail = [&](int err) {
    close(in);
    close(out);
    return ErrorFromErrno(err, true);
  };
  struct stat st;
  if (fstat(in, &st) != 0)
    return fail(errno);
  if (st.st_size > 0) {
    // posix_fallocate returns its error instead of setting errno. A file system that cannot
    // reserve room gives EOPNOTSUPP or EINVAL, and the copy then goes on without the reservation.
    int r = posix_fallocate(out, 0, st.st_size);
    if (r != 0 && r != EOPNOTSUPP && r != EINVAL)
      return fail(r == EFBIG ? ENOSPC : r);
  }
  std::vector<char> block(1 << 16);
  off_t at = 0;
  for (;;) {
    ssize_t n = read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(errno);
    if (n == 0)
      break;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = pwrite(out, block.data() + put, static_cast<size_t>(n - put), at);
      if (w < 0 && errno == EINTR)
        continue;
      if (w < 0)
        return fail(errno == EFBIG ? ENOSPC : errno);
      put += w;
      at += w;
    }
  }
  // Cuts off what is left of a longer old file, so 10 KB written over 30 KB ends at 10 KB. The
  // sync must succeed before the source is removed below.
  if (ftruncate(out, at) != 0 || fsync(out) != 0)
    return fail(errno);
  close(in);
  // Some file systems report a failed write only at close, so this is checked while the source
  // still exists.
  if (close(out) != 0)
    return ErrorFromErrno(errno, true);
  unlink(from.c_str());
  return 0;
}

}  // namespace

// Puts the contents of source under the name target, and the source name goes away. It does so by
// a rename where it can, and otherwise by writing over the existing target.
WORD DosReplaceFile(LPCSTR source, LPCSTR target) {
  if (!source || !target)
    return 2;
  std::string from, to;
  if (int e = ToLinux(source, from))
    return static_cast<WORD>(e);
  if (int e = ToLinux(target, to, true))
    return static_cast<WORD>(e == 2 ? 3 : e);
  // Links are followed first, so the file at their end is replaced and the link itself stays in
  // place.
  const std::string real = Resolved(to);
  struct stat st;
  const bool exists = stat(real.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    return 5;
  // A rename would leave the other hard links of the target on the old contents, and between
  // folders it can fail because they lie on different file systems. Both cases are written in
  // place instead.
  if (exists && S_ISREG(st.st_mode) &&
      (st.st_nlink > 1 || Resolved(FolderOf(from)) != Resolved(FolderOf(real))))
    return static_cast<WORD>(WriteInPlace(from, real));
  if (exists) {
    // The new file gets the old one's owner and mode before the rename, so it already has them
    // when it appears under the target name. Failing here does not stop the replacement.
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      TakeOwnership(fd, st);
      close(fd);
    }
  }
  // rename(2) swaps the directory entry in one step: the target never stands half written.
  if (rename(from.c_str(), real.c_str()) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  SyncFolder(FolderOf(real));
  return 0;
}

// Gives the open file the owner, group and mode of the file at path, as far as possible. Only a
// bad handle is an error; a missing path, a memory file or a target that is not a regular file
// changes nothing and returns 0.
WORD DosCopyFileMode(HFILE handle, LPCSTR path) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (!path || d->fd < 0)
    return 0;
  std::string linux;
  struct stat st;
  if (ToLinux(path, linux) != 0 || stat(linux.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  TakeOwnership(d->fd, st);
  return 0;
}

WORD DosResolveLinks(LPCSTR path, LPSTR resolved, UINT size) {
  if (!path || !resolved || size == 0)
    return 2;
  std::string linux;
  if (int e = ToLinux(path, linux, true))
    return static_cast<WORD>(e);
  std::string dos = FromLinux(Resolved(linux));
  // When the resolved file has no DOS name, the caller gets back the path it passed in.
  if (dos.empty())
    dos = path;
  // size counts the closing zero, so a 12-character name needs a size of at least 13.
  if (dos.size() >= size)
    return 3;
  std::memcpy(resolved, dos.c_str(), dos.size() + 1);
  return 0;
}

WORD DosGetFileTime(HFILE handle, WORD* date, WORD* time) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  // A file in memory has no time of its own and reports the current one.
  time_t t = ClockCalendar();
  if (d->fd >= 0) {
    struct stat st;
    if (fstat(d->fd, &st) != 0)
      return static_cast<WORD>(ErrorFromErrno(errno));
    t = st.st_mtime;
  }
  WORD dd, tt;
  ToDosTime(t, dd, tt);
  if (date)
    *date = dd;
  if (time)
    *time = tt;
  return 0;
}

WORD DosSetFileTime(HFILE handle, WORD date, WORD time) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (d->fd < 0)
    return 5;
  struct timespec ts[2];
  // Leaves the access time as it is, since DOS passes just the time of the last write.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[0].tv_sec = 0;
  ts[1].tv_sec = FromDosTime(date, time);
  ts[1].tv_nsec = 0;
  if (futimens(d->fd, ts) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

WORD DosCommit(HFILE handle) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (d->fd >= 0 && fsync(d->fd) != 0 && errno != EINVAL)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

WORD DosTruncate(HFILE handle) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  if (d->access == 0 || d->fd < 0)
    return 5;
  // The position must go back to 0 as well, or the next write would land at the old offset and
  // leave a gap of zeros before it.
  if (ftruncate(d->fd, 0) != 0 || lseek(d->fd, 0, SEEK_SET) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

WORD DosDuplicate(HFILE handle, HFILE* duplicate) {
  if (duplicate)
    *duplicate = HFILE_ERROR;
  auto d = Lookup(handle);
  if (!d || !duplicate)
    return 6;
  // Both handles share one open, as DOS duplicates share the file position.
  HFILE h = AddHandle(d);
  if (h == HFILE_ERROR)
    return 4;
  *duplicate = h;
  return 0;
}

WORD DosDiskFreeBytes(BYTE drive, uint64_t* freeBytes) {
  std::string root;
  if (int e = DriveOf(drive, root))
    return static_cast<WORD>(e);
  struct statvfs vs;
  if (statvfs(root.c_str(), &vs) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno));
  // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
  // fill.
  if (freeBytes)
    *freeBytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
  return 0;
}

WORD DosDiskFreeSpace(BYTE drive, WORD* bytesPerCluster, WORD* totalClusters, WORD* freeClusters) {
  std::string root;
  if (int e = DriveOf(drive, root))
    return static_cast<WORD>(e);
  struct statvfs vs;
  if (statvfs(root.c_str(), &vs) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno));
  // Sizes are given in fixed clusters of 32 KB, whatever the real block size. The counts have 16
  // bits, so 65535 clusters, just under 2 GB, is the most that can be shown and a larger disk
  // reports that. DosDiskFreeBytes gives the full number.
  constexpr uint64_t kCluster = 32768;
  uint64_t total = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize / kCluster;
  uint64_t avail = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize / kCluster;
  if (bytesPerCluster)
    *bytesPerCluster = static_cast<WORD>(kCluster);
  if (totalClusters)
    *totalClusters = static_cast<WORD>(std::min<uint64_t>(total, 65535));
  if (freeClusters)
    *freeClusters = static_cast<WORD>(std::min<uint64_t>(avail, 65535));
  return 0;
}

WORD DosHandleInfo(HFILE handle, WORD* kind, WORD* remote) {
  auto d = Lookup(handle);
  if (!d)
    return 6;
  WORD k = DOS_HANDLE_DISK, r = 0;
  if (d->fd >= 0) {
    struct stat st;
    if (fstat(d->fd, &st) != 0)
      return static_cast<WORD>(ErrorFromErrno(errno));
    // The kind comes from the file behind the descriptor, not from its name. Memory files skip
    // this block and count as a local disk file.
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
      k = DOS_HANDLE_PIPE;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
      k = DOS_HANDLE_DEVICE;
    struct statfs fs;
    if (k == DOS_HANDLE_DISK && fstatfs(d->fd, &fs) == 0 && IsRemoteFs(static_cast<long>(fs.f_type)))
      r = 1;
  }
  if (kind)
    *kind = k;
  if (remote)
    *remote = r;
  return 0;
}

WORD DosGetCurrentDir(BYTE drive, LPSTR buffer, UINT size) {
  std::string cur;
  int d = drive == 0 ? CurrentDrive() : drive - 1;
  if (int e = CurrentDir(d, cur))
    return static_cast<WORD>(e);
  // The text is copied whole or not at all, so size must also leave room for the closing zero.
  if (!buffer || size < cur.size() + 1)
    return 5;
  std::memcpy(buffer, cur.c_str(), cur.size() + 1);
  return 0;
}

WORD DosChangeDir(LPCSTR path) { return static_cast<WORD>(path ? ChangeDir(path) : 3); }

BYTE DosGetDrive() { return static_cast<BYTE>(CurrentDrive()); }

WORD DosSelectDrive(BYTE drive) { return static_cast<WORD>(SelectDrive(drive)); }

WORD DosMakeDir(LPCSTR path) {
  if (!path)
    return 3;
  std::string linux;
  if (int e = ToLinux(path, linux, true))
    return static_cast<WORD>(e == 2 ? 3 : e);
  // A name already in use is access denied here, whether it is a folder or a file.
  if (mkdir(linux.c_str(), 0777) != 0)
    return static_cast<WORD>(errno == EEXIST ? 5 : ErrorFromErrno(errno, true));
  return 0;
}

WORD DosMakePrivateDir(LPCSTR path) {
  if (!path)
    return 3;
  std::string linux;
  if (int e = ToLinux(path, linux, true))
    return static_cast<WORD>(e == 2 ? 3 : e);
  // The mode is set as the folder is created, so there is no moment when others could enter it.
  if (mkdir(linux.c_str(), 0700) == 0)
    return 0;
  if (errno != EEXIST)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  // An existing folder is taken only when it is a real folder of this user that
  // nobody else may enter; anything else could have been planted.
  struct stat st;
  // lstat keeps a link from passing as the folder it points to. The mask 077 covers group and
  // others, so a folder with mode 0750 is refused.
  if (lstat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return 5;
  return 0;
}

WORD DosRemoveDir(LPCSTR path) {
  if (!path)
    return 3;
  std::string linux;
  if (int e = ToLinux(path, linux))
    return static_cast<WORD>(e == 2 ? 3 : e);
  struct stat st;
  // A link to a folder is not a folder here and is answered with path not found.
  if (lstat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 3;
  if (IsCurrentDir(linux))
    return 16;  // the current directory cannot be removed
  if (rmdir(linux.c_str()) != 0)
    return static_cast<WORD>(ErrorFromErrno(errno, true));
  return 0;
}

// ---- The period's file functions

HFILE _lopen(LPCSTR path, int mode) {
  // The reason for a failure is not passed on: a null path and each DOS error become HFILE_ERROR.
  // An access of 3 is refused by OpenCore.
  HFILE h;
  if (!path || OpenCore(FromAnsi(path), mode & 3, mode & 0x70, false, 1, 0, 0, &h, nullptr))
    return HFILE_ERROR;
  return h;
}

// Creates a missing file and empties an existing one, open for both reading and writing. The
// attribute matters for a new file only; an existing one keeps its mode.
HFILE _lcreat(LPCSTR path, int attribute) {
  HFILE h;
  if (!path || OpenCore(FromAnsi(path), 2, 0, false, 2, 1, attribute, &h, nullptr))
    return HFILE_ERROR;
  return h;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  UINT total = 0;
  // In 16-bit steps, as the DOS service reads.
  while (total < count) {
    // A count of 100000 goes as three steps of 32768 and one of 1696. A short step means the end
    // of the file and stops the loop.
    WORD step = static_cast<WORD>(std::min<UINT>(count - total, 0x8000));
    WORD got = 0;
    // An error after some steps gives the bytes read so far, so only a failure of the first step
    // shows as HFILE_ERROR.
    if (DosRead(file, static_cast<char*>(buffer) + total, step, &got))
      return total ? total : static_cast<UINT>(HFILE_ERROR);
    total += got;
    if (got < step)
      break;
  }
  // With a count of zero the loop never calls DosRead, so a bad handle has to be caught here.
  if (count == 0 && !Lookup(file))
    return static_cast<UINT>(HFILE_ERROR);
  return total;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
  // Passed on rather than skipped, because in DosWrite a count of zero sets the file's length.
  if (count == 0)
    return DosWrite(file, buffer, 0, nullptr) ? static_cast<UINT>(HFILE_ERROR) : 0;
  UINT total = 0;
  while (total < count) {
    WORD step = static_cast<WORD>(std::min<UINT>(count - total, 0x8000));
    WORD put = 0;
    if (DosWrite(file, buffer + total, step, &put))
      return total ? total : static_cast<UINT>(HFILE_ERROR);
    // A full disk shows as a total below count, so callers must compare the two.
    total += put;
    if (put < step)
      break;
  }
  return total;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  // The position is a signed LONG here, so one past 2 GB less a byte cannot be returned and gives
  // HFILE_ERROR.
  DWORD pos;
  if (origin < 0 || DosSeek(file, offset, static_cast<WORD>(origin), &pos) || pos > 0x7FFFFFFFu)
    return HFILE_ERROR;
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE file) { return DosClose(file) ? HFILE_ERROR : 0; }

HFILE OpenFile(LPCSTR fileName, LPOFSTRUCT of, UINT style) {
  if (!of)
    return HFILE_ERROR;
  // The record is cleared first, so after any failure it holds just its size and the error code.
  std::memset(of, 0, sizeof *of);
  of->cBytes = sizeof(OFSTRUCT);
  auto fail = [&](int e) {
    of->nErrCode = static_cast<WORD>(e);
    return HFILE_ERROR;
  };
  if (!fileName || !*fileName)
    return fail(2);
  std::string oem = FromAnsi(fileName);
  DosPath p;
  if (int e = Parse(oem, p))
    return fail(e);
  std::string full = Format(p);
  // A bare name that is not in the current directory is looked for in the
  // Windows directory too.
  if (!(style & (OF_CREATE | OF_PARSE)) && oem.find_first_of("\\/:") == std::string::npos) {
    std::string linux, name;
    // The Windows directory is tried only after the name was not found in the current one. If
    // nothing turns up there either, full keeps its first value and the open below reports the
    // error.
    if (ToLinux(full, linux) != 0 && Lookup(ConfigDir(), oem, true, false, name) == 0) {
      std::string w = FromLinux(ConfigDir() + "/" + name);
      if (!w.empty() && Parse(w, p) == 0)
        full = Format(p);
    }
  }
  std::string shown = cp::OemUpper(full);
  if (shown.size() >= OFS_MAXPATHNAME)
    return fail(3);
  std::memcpy(of->szPathName, shown.c_str(), shown.size() + 1);
  // Drives 0 and 1, A and B, count as floppy drives; other drives and network shares are reported
  // as fixed.
  of->fFixedDisk = (p.share.empty() && p.drive < 2) ? 0 : 1;
  if (style & OF_PARSE)
    return 0;
  if (style & OF_DELETE) {
    if (int e = DosDelete(full.c_str()))
      return fail(e);
    // Stands for success and is not a file handle.
    return 1;
  }
  HFILE h;
  int e = (style & OF_CREATE) ? OpenCore(full, style & 3, style & 0x70, false, 2, 1, 0, &h, nullptr)
                              : OpenCore(full, style & 3, style & 0x70, false, 1, 0, 0, &h, nullptr);
  if (e)
    return fail(e);
  // The file is opened just to prove that it can be. The number returned is already closed and
  // says no more than that the open worked.
  if (style & OF_EXIST)
    DosClose(h);
  return h;
}

UINT GetTempFileName(BYTE driveLetter, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!tempFileName)
    return 0;
  std::string dirLinux, dirDos;
  if (driveLetter & TF_FORCEDRIVE) {
    // The low seven bits hold the drive letter; anything but a letter means the current drive. A
    // forced drive puts the file in its root.
    int letter = std::toupper(driveLetter & 0x7F);
    int drive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' : CurrentDrive();
    dirDos = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    if (ToLinux(dirDos, dirLinux))
      return 0;
  } else {
    dirLinux = TempDir();
    dirDos = FromLinux(dirLinux);
    if (dirDos.empty())
      return 0;
  }
  if (dirDos.back() != '\\')
    dirDos += '\\';
  std::string pre = cp::OemUpper(FromAnsi(prefix).substr(0, 3));
  // Characters that cannot stand in a DOS name are refused, and the dot too, since nameOf adds the
  // extension.
  for (char c : pre)
    if (static_cast<uint8_t>(c) < 0x20 || std::strchr("\\/:*?\"<>|.", c))
      return 0;
  // Prefix "ABC" and number 0x1A2B give "~ABC1A2B.TMP", which fills the eight characters a DOS
  // name may have.
  auto nameOf = [&](unsigned n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", n & 0xFFFF);
    return "~" + pre + hex + ".TMP";
  };
  auto emit = [&](const std::string& name) {
    std::string full = dirDos + name;
    // Callers must supply a buffer of 144 bytes; a longer name is refused rather than cut.
    if (full.size() >= 144)
      return false;
    std::memcpy(tempFileName, full.c_str(), full.size() + 1);
    return true;
  };
  unique &= 0xFFFF;
  // With a number given, the name is just put together. No file is created, and none is looked
  // for.
  if (unique != 0)
    return emit(nameOf(unique)) ? unique : 0;
  // The clock and the process id are mixed so that programs started together begin at different
  // numbers.
  unsigned start = (ClockTicks() ^ static_cast<unsigned>(getpid()) * 2654435761u) & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    unsigned n = (start + i) & 0xFFFF;
    // Zero is the return value for failure, so it cannot serve as a number.
    if (n == 0)
      continue;
    std::string name = nameOf(n);
    std::string path = dirLinux + "/" + cp::OemToUtf8(cp::OemLower(name));
    // O_EXCL tests for the name and claims it in one step, so two programs cannot get the same
    // file. A name in use moves on to the next number; any other error ends the search.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return 0;
    }
    close(fd);
    // The caller gets no name in this case, so the file just created is removed again.
    if (!emit(name)) {
      unlink(path.c_str());
      return 0;
    }
    NoteOwnTemporary(path);
    return n;
  }
  return 0;
}

UINT GetDriveType(int drive) {
  if (!DriveExists(drive))
    return 0;
  // Removable drives are answered before statfs is called on their root. If that call fails for
  // another drive, it counts as fixed.
  if (DriveRemovable(drive))
    return DRIVE_REMOVABLE;
  struct statfs fs;
  if (statfs(DriveLinuxRoot(drive).c_str(), &fs) == 0 && IsRemoteFs(static_cast<long>(fs.f_type)))
    return DRIVE_REMOTE;
  return DRIVE_FIXED;
}

// ---- Test interface

namespace plat::test {

void ReloadDriveMap() { dos::ResetState(); }
// Any negative count switches the fault off, while 0 makes the next write store nothing.
void FailDiskFullAfter(int64_t bytes) { dos::FaultState().diskFullAfter = bytes < 0 ? -1 : bytes; }
void FailReads(bool on) { dos::FaultState().readError = on; }
void FailDriveNotReady(int drive, bool on) { dos::SetDriveNotReady(drive, on); }
void FailNextOpens(int count) { dos::FaultState().failOpens = std::max(0, count); }
void ClearFileFaults() {
  // Resets the read, write and open faults together; the not-ready marks are kept per drive and
  // are cleared one by one for A to Z.
  dos::FaultState() = dos::Faults{};
  for (int d = 0; d < 26; ++d)
    dos::SetDriveNotReady(d, false);
}

std::vector<OpenFileInfo> OpenFiles() {
  std::vector<OpenFileInfo> out;
  // Lists handles rather than opens, so a duplicated file appears once for each handle. A file in
  // memory has an empty path.
  dos::Files().handles.ForEach([&](uint16_t h, HandleKind, HandleObject* o) {
    auto* f = static_cast<dos::FileObject*>(o);
    out.push_back({h, f->desc->linuxPath, f->desc->access, f->desc->sharing});
  });
  return out;
}

}  // namespace plat::test
