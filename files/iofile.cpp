// Buffered file objects over DOS handles, and the thin handle calls.
#include "files/iofile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/mm.h"
#include "win/windows.h"

namespace {

// DOS open requests: the low byte is access and sharing, the high byte the failure flags.
constexpr WORD kRequestRead = 0x20C0;    // read only, others may read and write, not inherited
// 0x80 keeps the handle from child processes, 0x20 denies writing to others and 2 asks for read
// and write access. 0x2000 makes critical errors come back as return codes instead of raising INT
// 24h.
constexpr WORD kRequestWrite = 0x20A2;   // read and write, deny write, not inherited
// A file is created without write-through: a save syncs its temporary file
// once, when it is whole, before it replaces the document.
constexpr WORD kRequestCreate = 0x20A2;  // read and write, deny write, not inherited
// The low digit rules a file that exists, the high digit one that is missing: 0x12 empties the
// first and creates the second. With a low digit of 0 an existing file makes the call fail.
constexpr WORD kActionCreateReplace = 0x12;
constexpr WORD kActionCreateOnly = 0x10;  // refuse an existing file, create a missing one
constexpr WORD kDosWriteFault = 29;
constexpr WORD kDosFileExists = 80;
// A failed open of an existing file, whatever the system said, is reported as
// a possibly missing file.
constexpr WORD kDosOpenFailed = 1;

// Negative means no faults; otherwise the number of changes still let through.
int g_failAfter = -1;

// The test seam: true when this change of a file is to fail.
bool Faulted() {
  // From a count of 2, two changes pass and bring it to 0, where it stays: every later change
  // fails as well until IOFailAfter sets a new count. Ask once per change, since asking uses up
  // the count.
  if (g_failAfter < 0) return false;
  if (g_failAfter == 0) return true;
  --g_failAfter;
  return false;
}

uint32_t BadCall() {
  ErrPush(ERR_ERROR, ERR_IO_OPEN_TYPE);
  return ERR_IO_OPEN_TYPE;
}

uint32_t Push(uint16_t id) {
  ErrPush(ERR_ERROR, id);
  return id;
}

// Both tests accept null, so a check such as !IsRecord(file) covers a missing file too.
bool IsRecord(const IOFile* f) { return f != nullptr && f->kind == IO_KIND_RECORD; }
bool IsStream(const IOFile* f) { return f != nullptr && f->kind == IO_KIND_STREAM; }

// Writes the block from its first byte up to bufLength, not just the changed part, so the buffer
// must hold the file's own bytes around a change. The dirty flag is left to the caller, who clears
// it only on success; a failed write can then be tried again.
uint32_t Flush(IOFile* f) {
  if (f->dosPos != f->bufPos) {
    if (uint32_t e = IOSysSeek(f->handle, f->bufPos)) return e;
    f->dosPos = f->bufPos;
  }
  if (uint32_t e = IOSysWrite(f->handle, f->buffer, f->bufLength)) return e;
  f->dosPos = f->bufPos + f->bufLength;
  // Growing past the known end makes this the last block. eofSeen then stops ReadBytes here and
  // spares WriteBytes a read of the next block.
  if (f->dosPos > f->endPos) {
    f->endPos = f->dosPos;
    f->eofSeen = 1;
  }
  return 0;
}

// Puts the buffer on the block holding position p, reading it from the file
// when asked; a dirty buffer is written back first.
uint32_t PositionBuffer(IOFile* f, uint32_t p, bool read) {
  // Clearing the low bits gives the block start: position 40000 lies in block 32768 at cursor
  // 7232.
  const uint32_t block = p & ~static_cast<uint32_t>(f->blockMask);
  // Inside the current block only the cursor moves, so unwritten changes stay in the buffer and
  // the disk is not touched.
  if (f->bufValid && f->bufPos == block) {
    f->bufCursor = static_cast<uint16_t>(p - block);
    return 0;
  }
  if (f->bufValid && f->dirty) {
    // Leaving on an error here keeps the unwritten block in the buffer instead of reading another
    // over it.
    if (uint32_t e = Flush(f)) return e;
    f->dirty = 0;
  }
  if (read) {
    // In a sequential read the handle already stands at the next block and the seek is saved.
    // Without a valid buffer dosPos is not relied on.
    if (f->dosPos != block || !f->bufValid) {
      if (uint32_t e = IOSysSeek(f->handle, block)) return e;
    }
    WORD done = 0;
    if (WORD e = DosRead(f->handle, f->buffer, f->bufSize, &done)) return IOSysError(e);
    f->bufLength = done;
    f->dosPos = block + done;
    f->eofSeen = done < f->bufSize ? 1 : 0;
  } else {
    // No bytes are taken from the file; bufLength grows from 0 as WriteBytes fills the block.
    f->bufLength = 0;
  }
  f->bufValid = 1;
  f->bufPos = block;
  f->bufCursor = static_cast<uint16_t>(p - block);
  return 0;
}

// A noted seek outranks the buffer, whose cursor still shows the place before it.
uint32_t CurrentPosition(const IOFile* f) {
  if (f->pendingSeek) return f->pendingPos;
  if (!f->bufValid) return 0;
  return f->bufPos + f->bufCursor;
}

// Carries out the seek that IOSeek only noted, and loads the first block after an open. The block
// is read even ahead of a write, because Flush writes it back from its first byte. If loading
// fails, pendingSeek stays set and the next transfer tries the same target.
uint32_t ApplyPending(IOFile* f) {
  if (!f->pendingSeek && f->bufValid) return 0;
  if (uint32_t e = PositionBuffer(f, CurrentPosition(f), true)) return e;
  f->pendingSeek = 0;
  return 0;
}

// Reaching the end of the file is no error here: the result is 0 with countRead below count, and
// the caller decides what that means.
uint32_t ReadBytes(IOFile* f, void* buffer, uint16_t count, uint16_t* countRead) {
  *countRead = 0;
  if (uint32_t e = ApplyPending(f)) return e;
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    if (f->bufCursor >= f->bufLength) {
      // A cursor short of bufSize means the file ended inside this block; only a full block can
      // have another after it.
      if (f->eofSeen || f->bufCursor < f->bufSize) break;
      if (uint32_t e = PositionBuffer(f, f->bufPos + f->bufSize, true)) return e;
      // A file of exactly 32768 bytes fills its block without setting eofSeen. The next block then
      // comes back empty and ends the loop.
      if (f->bufLength == 0) break;
      continue;
    }
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count - done, f->bufLength - f->bufCursor));
    std::memcpy(out + done, f->buffer + f->bufCursor, n);
    done = static_cast<uint16_t>(done + n);
    f->bufCursor = static_cast<uint16_t>(f->bufCursor + n);
  }
  *countRead = done;
  return 0;
}

// Most records are a few dozen bytes: they are copied in words, as a general
// copy of a length not known in advance costs more than such a record.
void CopyRecord(uint8_t* to, const uint8_t* from, uint16_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    // The loop copies whole groups of eight and the last copy takes the final eight bytes,
    // overlapping where needed: for n = 13 they move bytes 0 to 7 and 5 to 12. With n below 8 that
    // last copy would start before the record.
    for (uint16_t i = 0; i + 8 <= n; i = static_cast<uint16_t>(i + 8)) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    for (uint16_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// Success means the bytes are in the buffer. A disk error for them can surface later, when the
// buffer moves to another block or in IOCommit or IOClose.
uint32_t WriteBytes(IOFile* f, const void* data, uint16_t count, uint16_t* countWritten) {
  *countWritten = 0;
  if (uint32_t e = ApplyPending(f)) return e;
  const auto* in = static_cast<const uint8_t*>(data);
  uint16_t done = 0;
  while (done < count) {
    if (f->bufCursor >= f->bufSize) {
      // Moving on writes the full block back. The next one is read first unless the end was seen,
      // so that its old bytes beyond the new data survive.
      if (uint32_t e = PositionBuffer(f, f->bufPos + f->bufSize, f->eofSeen == 0)) return e;
      continue;
    }
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count - done, f->bufSize - f->bufCursor));
    std::memcpy(f->buffer + f->bufCursor, in + done, n);
    done = static_cast<uint16_t>(done + n);
    f->bufCursor = static_cast<uint16_t>(f->bufCursor + n);
    f->dirty = 1;
    // bufLength only grows here: overwriting the middle of a block must not cut off its tail.
    if (f->bufCursor > f->bufLength) f->bufLength = f->bufCursor;
  }
  *countWritten = done;
  return 0;
}

// The names DOS gives its devices, which stand in every folder whatever
// follows a dot: no new file is made under one.
bool NamesDevice(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  char base[16];
  size_t n = 0;
  // Only the part before the first dot counts, and trailing spaces are dropped below, so both
  // NUL.PRE and "NUL .PRE" are tested as NUL.
  while (name[n] != 0 && name[n] != '.' && n < sizeof base - 1) {
    base[n] = name[n];
    ++n;
  }
  if (name[n] != 0 && name[n] != '.') return false;
  while (n > 0 && base[n - 1] == ' ') --n;
  base[n] = 0;
  IOUpperCase(base);
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* d : kDevices)
    if (std::strcmp(base, d) == 0) return true;
  return false;
}

// Creates a file that must not exist yet in one step: a file or folder already
// there under that name, in any case, is refused as a wrong open and left alone.
uint32_t CreateNew(const char* path, uint16_t* handle) {
  HFILE h = HFILE_ERROR;
  WORD taken = 0;
  const WORD e = DosExtendedOpen(path, kRequestCreate, 0, kActionCreateOnly, &h, &taken);
  *handle = e == 0 ? static_cast<uint16_t>(h) : static_cast<uint16_t>(0xFFFF);
  // An existing file gives the same error number as a device name in IOOpen; other failures keep
  // the number of their DOS error.
  if (e == kDosFileExists) return BadCall();
  return IOSysError(e);
}

// Without a create bit exactly one of read and write must be set. With one, the access bits do not
// matter, as IOOpen sets write access itself: 0x18 passes with none. Both create bits or both kind
// bits together are refused.
bool ValidMode(uint16_t mode) {
  const uint16_t access = mode & 0x03, create = mode & 0x0C, kind = mode & 0xF0;
  if (kind != IO_KIND_RECORD && kind != IO_KIND_STREAM) return false;
  if (create == 0x0C) return false;
  return create != 0 || access == IO_ACCESS_READ || access == IO_ACCESS_WRITE;
}

}  // namespace

void IOFailAfter(int calls) { g_failAfter = calls; }

// Message numbers are the DOS error plus a fixed base. The header pairs 9841 with error 2, so
// write fault 29 becomes 9868. Zero pushes nothing, which lets callers pass any DOS result
// straight through.
uint32_t IOSysError(uint16_t dosError) {
  if (dosError == 0) return 0;
  const uint16_t id = static_cast<uint16_t>(ERR_DOS_BASE + dosError);
  ErrPush(ERR_ERROR, id);
  return id;
}

uint32_t IOSysCreate(const char* path, uint16_t* handle) {
  HFILE h = HFILE_ERROR;
  WORD taken = 0;
  WORD e = DosExtendedOpen(path, kRequestCreate, 0, kActionCreateReplace, &h, &taken);
  *handle = e == 0 ? static_cast<uint16_t>(h) : static_cast<uint16_t>(0xFFFF);
  return IOSysError(e);
}

namespace {

// Opens an existing file with the given DOS request.
uint32_t OpenExisting(const char* path, WORD request, uint16_t* handle) {
  HFILE h = HFILE_ERROR;
  WORD e = DosOpen(path, request, &h);
  *handle = e == 0 ? static_cast<uint16_t>(h) : static_cast<uint16_t>(0xFFFF);
  return IOSysError(e == 0 ? 0 : kDosOpenFailed);
}

}  // namespace

uint32_t IOSysOpenRead(const char* path, uint16_t* handle) { return OpenExisting(path, kRequestRead, handle); }

uint32_t IOSysOpenWrite(const char* path, uint16_t* handle) { return OpenExisting(path, kRequestWrite, handle); }

uint32_t IOSysClose(uint16_t handle) {
  // The fault is drawn first but reported only after the real close, so a simulated failure still
  // releases the handle. A real close error takes precedence.
  const bool fault = Faulted();
  WORD e = DosClose(handle);
  return IOSysError(fault && e == 0 ? kDosWriteFault : e);
}

uint32_t IOSysDelete(const char* path) {
  if (Faulted()) return IOSysError(kDosWriteFault);
  return IOSysError(DosDelete(path));
}

uint32_t IOSysRename(const char* oldPath, const char* newPath) {
  if (Faulted()) return IOSysError(kDosWriteFault);
  return IOSysError(DosRename(oldPath, newPath));
}

uint32_t IOSysReplace(const char* source, const char* target) {
  if (Faulted()) return IOSysError(kDosWriteFault);
  return IOSysError(DosReplaceFile(source, target));
}

uint32_t IOSysSeek(uint16_t handle, uint32_t position) {
  DWORD at = 0;
  return IOSysError(DosSeek(handle, static_cast<LONG>(position), 0, &at));
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. On failure
// newPosition becomes 0, which is also a valid position, so check the result.
uint32_t IOSysSeekOrigin(uint16_t handle, uint32_t offset, uint16_t origin, uint32_t* newPosition) {
  DWORD at = 0;
  uint32_t e = IOSysError(DosSeek(handle, static_cast<LONG>(offset), origin, &at));
  if (newPosition) *newPosition = e == 0 ? at : 0;
  return e;
}

// A read cut short by the end of the file also returns 0; a caller that must notice it uses
// IOSysReadCount. Keep count below 65536, as only its low 16 bits are passed on.
uint32_t IOSysRead(uint16_t handle, void* buffer, uint32_t count) {
  WORD done = 0;
  return IOSysError(DosRead(handle, buffer, static_cast<WORD>(count & 0xFFFF), &done));
}

uint32_t IOSysReadCount(uint16_t handle, void* buffer, uint16_t count, uint16_t* countRead) {
  WORD done = 0;
  uint32_t e = IOSysError(DosRead(handle, buffer, count, &done));
  if (countRead) *countRead = done;
  return e;
}

uint32_t IOSysWrite(uint16_t handle, const void* data, uint32_t count) {
  const WORD n = static_cast<WORD>(count & 0xFFFF);
  if (n > 0 && Faulted()) return IOSysError(kDosWriteFault);
  WORD done = 0;
  if (uint32_t e = IOSysError(DosWrite(handle, data, n, &done))) return e;
  // DOS reports a full disk as fewer bytes written than asked, not as an error.
  if (done < n) return Push(ERR_DISK_FULL);
  return 0;
}

// The low word of stamp is the date and the high word the time, the way IOSetStamp packs them.
uint32_t IOSysSetTime(uint16_t handle, uint32_t stamp) {
  return IOSysError(DosSetFileTime(handle, static_cast<WORD>(stamp & 0xFFFF), static_cast<WORD>(stamp >> 16)));
}

uint32_t IOSysCommit(uint16_t handle) {
  if (Faulted()) return IOSysError(kDosWriteFault);
  return IOSysError(DosCommit(handle));
}

// The result is zeroed first and filled only when both queries succeed, so a failure leaves no
// half-filled numbers.
uint32_t IOSysDiskSpace(uint16_t drive, IODiskSpace* space) {
  *space = {};
  WORD perCluster = 0, total = 0, free = 0;
  if (uint32_t e = IOSysError(DosDiskFreeSpace(static_cast<BYTE>(drive), &perCluster, &total, &free))) return e;
  uint64_t bytes = 0;
  if (uint32_t e = IOSysError(DosDiskFreeBytes(static_cast<BYTE>(drive), &bytes))) return e;
  *space = {perCluster, total, free, bytes};
  return 0;
}

uint32_t IOSysFileSize(uint16_t handle, uint32_t* size) {
  DWORD at = 0;
  uint32_t e = IOSysError(DosSeek(handle, 0, 2, &at));
  *size = e == 0 ? at : 0;
  return e;
}

uint32_t IOOpen(const char* path, uint16_t mode, IOFile** file) {
  *file = nullptr;
  char name[IO_PATH_SIZE];
  IOSplitName(path, nullptr, name);
  // One segment holds the file object and the heap's own bookkeeping.
  constexpr uint16_t kHeapSize = sizeof(IOFile) + 82;
  // The size is a uint16_t: IOFile with its buffer plus the bookkeeping must stay below 65536,
  // which limits how far IO_BUFFER_SIZE can grow.
  MMHeapHandle heap = MMHeapCreate(*name ? name : "IOFile", kHeapSize, kHeapSize, 0);
  if (heap == nullptr) return Push(ERR_NOMEMORY);
  auto* f = static_cast<IOFile*>(MMHeapSBlkAlloc(heap, sizeof(IOFile), 0));
  if (f == nullptr) {
    MMHeapKill(heap);
    return Push(ERR_NOMEMORY);
  }
  std::memset(f, 0, sizeof *f);
  f->heap = heap;
  f->access = mode & 0x03;
  f->create = mode & 0x0C;
  f->kind = mode & 0xF0;
  f->share = (mode & 0xF00) == 0x100 ? 0x100 : 0x200;
  f->extra = mode & 0xF000;
  // Starting with a seek to 0 pending makes the first transfer load the first block; opening
  // itself reads no data.
  f->pendingSeek = 1;
  f->blockMask = IO_BUFFER_SIZE - 1;
  f->bufSize = IO_BUFFER_SIZE;
  // From here on errors collect in e instead of returning, so that the single exit below can
  // destroy the heap.
  uint32_t e = ValidMode(mode) ? 0 : BadCall();
  if (e == 0) e = static_cast<uint32_t>(IOParsePath(path, f->path));
  // A file this open makes is created with the case its name was typed in.
  char spelt[IO_PATH_SIZE];
  if (e == 0 && IOParsePathAsTyped(path, spelt) != 0) std::snprintf(spelt, sizeof spelt, "%s", f->path);
  if (e == 0 && f->create == IO_CREATE_EMPTY) {
    // An existing file is opened and emptied in place. A failed open is taken as a missing file:
    // its error is cleared and the create decides the outcome. endPos stays 0 from the memset,
    // which fits an empty file.
    if (IOSysOpenWrite(f->path, &f->handle) == 0) {
      if (f->handle != 0xFFFF) {
        if (Faulted()) {
          DosClose(f->handle);
          e = IOSysError(kDosWriteFault);
        } else if (WORD de = DosTruncate(f->handle)) {
          DosClose(f->handle);
          e = IOSysError(de);
        }
      }
    } else {
      ErrClear();
      e = IOSysCreate(spelt, &f->handle);
    }
    f->access = IO_ACCESS_WRITE;
  } else if (e == 0 && f->create == IO_CREATE_NEW) {
    e = NamesDevice(f->path) ? BadCall() : CreateNew(spelt, &f->handle);
    f->access = IO_ACCESS_WRITE;
  } else if (e == 0) {
    e = f->access == IO_ACCESS_READ ? IOSysOpenRead(f->path, &f->handle) : IOSysOpenWrite(f->path, &f->handle);
    if (e == 0) {
      DWORD size = 0;
      if (WORD de = DosFileSize(f->handle, &size)) {
        DosClose(f->handle);
        e = IOSysError(de);
      }
      // The known size lets IOGetSize and stream seeks from the end answer without a disk call.
      f->endPos = size;
    }
  }
  if (e != 0) {
    // A branch that fails has closed its handle or got none, so only the heap is left to release.
    MMHeapKill(heap);
    return e;
  }
  *file = f;
  return 0;
}

// The object is gone afterwards even when an error is returned, so the call must not be repeated.
// A nonzero noFlush drops the unwritten block. A flush error is returned ahead of a close error,
// since it tells of lost data.
uint32_t IOClose(IOFile* file, uint16_t noFlush) {
  if (file == nullptr) return BadCall();
  uint32_t flushed = 0;
  if (!noFlush && file->dirty && file->bufValid) flushed = Flush(file);
  uint32_t e = IOSysClose(file->handle);
  MMHeapKill(file->heap);
  return flushed != 0 ? flushed : e;
}

uint32_t IOGetRec(IOFile* file, uint16_t* type, uint16_t* length, void* buffer) {
  *type = IO_END_RECORD;
  *length = 0;
  if (!IsRecord(file)) return BadCall();
  file->lastOp = 1;
  file->readSlot = file->slot;
  // A record that lies whole in the buffer is taken from it at once; one that
  // crosses a block boundary, follows a seek or ends the file takes the
  // general way below.
  if (!file->pendingSeek && file->bufValid) {
    // After a seek past the end the cursor can stand beyond bufLength; the test gives 0 instead of
    // a wrapped difference.
    const uint32_t avail = file->bufCursor < file->bufLength ? uint32_t{file->bufLength} - file->bufCursor : 0;
    const uint8_t* h = file->buffer + file->bufCursor;
    if (avail >= 4) {
      // Type and length are stored low byte first: bytes 05 00 0A 00 mean type 5 with 10 data
      // bytes, 14 bytes in all.
      const uint16_t t = static_cast<uint16_t>(h[0] | h[1] << 8);
      const uint16_t n = static_cast<uint16_t>(h[2] | h[3] << 8);
      // The cursor has not moved yet, so a record refused here is read again from its header
      // below, which joins its parts or reports the error.
      if (n <= IO_MAX_RECORD && 4u + n <= avail && (n == 0 || buffer != nullptr)) {
        file->readType = t;
        file->readLength = n;
        *type = t;
        *length = n;
        if (n != 0) std::memcpy(buffer, h + 4, n);
        file->bufCursor = static_cast<uint16_t>(file->bufCursor + 4u + n);
        return 0;
      }
    }
  }
  uint8_t head[4];
  uint16_t got = 0;
  if (uint32_t e = ReadBytes(file, head, 4, &got)) return e;
  if (got < 4) {
    file->readType = IO_END_RECORD;
    file->readLength = 0;
    // No bytes at all is the regular end, returned as IO_END_RECORD without an error. One to three
    // bytes are a broken header.
    if (got == 0) return 0;
    return Push(ERR_IO_REC_LENGTH);
  }
  const uint16_t t = static_cast<uint16_t>(head[0] | head[1] << 8);
  const uint16_t n = static_cast<uint16_t>(head[2] | head[3] << 8);
  file->readType = t;
  file->readLength = n;
  *type = t;
  if (n == 0) return 0;
  if (n > IO_MAX_RECORD) {
    *type = IO_END_RECORD;
    return Push(ERR_IO_REC_LENGTH);
  }
  if (buffer == nullptr) {
    ErrPush2(ERR_ERROR, ERR_BAD_POINTER, "Rbufp", "IOGetRec");
    return ERR_BAD_POINTER;
  }
  if (uint32_t e = ReadBytes(file, buffer, n, &got)) return e;
  *length = got;
  if (got < n) {
    // Keeping the shortened length lets IOTell step back to the true start of the cut record.
    file->readLength = got;
    return ERR_IO_REC_LENGTH;  // cut short by the end of the file; the caller decides what to show
  }
  return 0;
}

uint32_t IOPutRec(IOFile* file, uint16_t type, uint16_t length, const void* data) {
  if (file == nullptr) return BadCall();
  if (length > IO_MAX_RECORD) return Push(ERR_IO_REC_LENGTH);
  if (!IsRecord(file) || file->access != IO_ACCESS_WRITE) return BadCall();
  // IO_END_RECORD itself is allowed, so the end marker is written through this function too.
  if (type > IO_END_RECORD) return Push(ERR_IO_REC_TYPE);
  file->lastOp = 2;
  file->putType = type;
  file->putLength = length;
  // A record that fits in the buffer where its cursor stands is copied in at
  // once; the buffer is written to the file only when full, as below.
  if (!file->pendingSeek && file->bufValid && file->bufSize - file->bufCursor >= 4 + length) {
    uint8_t* at = file->buffer + file->bufCursor;
    at[0] = static_cast<uint8_t>(type);
    at[1] = static_cast<uint8_t>(type >> 8);
    at[2] = static_cast<uint8_t>(length);
    at[3] = static_cast<uint8_t>(length >> 8);
    if (length > 0) CopyRecord(at + 4, static_cast<const uint8_t*>(data), length);
    file->bufCursor = static_cast<uint16_t>(file->bufCursor + 4 + length);
    file->dirty = 1;
    if (file->bufCursor > file->bufLength) file->bufLength = file->bufCursor;
    // Back at 0, IOTell reports the place after this record instead of the start of the last one
    // read.
    file->lastOp = 0;
    return 0;
  }
  // With the cursor at 32760, a record of 10 data bytes does not fit in the remaining 8: the
  // header and 4 data bytes fill this block, and the other 6 open the next.
  const uint8_t head[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(length),
                           static_cast<uint8_t>(length >> 8)};
  uint16_t put = 0;
  if (uint32_t e = WriteBytes(file, head, 4, &put)) return e;
  if (length > 0) {
    if (uint32_t e = WriteBytes(file, data, length, &put)) return e;
    if (put < length) return Push(ERR_DISK_FULL);
  }
  file->lastOp = 0;
  return 0;
}

// Write access is not required to be absent: a stream opened for writing can be read as well.
uint32_t IORead(IOFile* file, void* buffer, uint16_t count, uint16_t* countRead) {
  uint16_t got = 0;
  if (countRead) *countRead = 0;
  if (!IsStream(file)) return BadCall();
  uint32_t e = ReadBytes(file, buffer, count, &got);
  if (countRead) *countRead = got;
  return e;
}

uint32_t IOWrite(IOFile* file, const void* data, uint16_t count, uint16_t* countWritten) {
  uint16_t put = 0;
  if (countWritten) *countWritten = 0;
  if (!IsStream(file) || file->access != IO_ACCESS_WRITE) return BadCall();
  uint32_t e = WriteBytes(file, data, count, &put);
  if (countWritten) *countWritten = put;
  return e;
}

// Only notes the target; the next transfer moves the buffer. For record files the top four bits of
// position are a slot and the rest the offset: 0x30000100 means slot 3, offset 0x100. They seek
// from the start only.
uint32_t IOSeek(IOFile* file, uint32_t position, uint16_t origin, uint32_t* newPosition) {
  if (file == nullptr) return BadCall();
  if (IsRecord(file)) {
    if (origin != 0) return BadCall();
    file->slot = static_cast<uint16_t>(position >> 28);
    file->pendingPos = position & 0x0FFFFFFFu;
    file->pendingSeek = 1;
    file->lastOp = 0;
    if (newPosition) *newPosition = file->pendingPos;
    return 0;
  }
  if (!IsStream(file) || origin > 2) return BadCall();
  uint32_t base = 0;
  // The sum below wraps at 32 bits, so a negative distance works when cast: from 100, 0xFFFFFFF6
  // leads to 90.
  if (origin == 1) base = CurrentPosition(file);
  if (origin == 2) IOGetSize(file, &base);
  file->pendingPos = base + position;
  file->pendingSeek = 1;
  if (newPosition) *newPosition = file->pendingPos;
  return 0;
}

uint32_t IOTell(IOFile* file, uint32_t* position) {
  if (file == nullptr) return BadCall();
  uint32_t at = CurrentPosition(file);
  if (!IsRecord(file)) {
    *position = at;
    return 0;
  }
  uint16_t slot = file->slot;
  // After a read the answer is the start of that record, ready to hand back to IOSeek. Reading 10
  // data bytes at 0x30000100 leaves the offset at 0x10E; taking off 14 and adding slot 3 gives
  // 0x30000100 again.
  if (file->lastOp == 1) {
    slot = file->readSlot;
    if (file->readType != IO_END_RECORD) at -= file->readLength + 4u;
  }
  *position = (at & 0x0FFFFFFFu) | static_cast<uint32_t>(slot) << 28;
  return 0;
}

uint32_t IOGetSize(IOFile* file, uint32_t* size) {
  if (file == nullptr) return BadCall();
  // Unwritten bytes count too: a 100-byte file with 40 more in the buffer has endPos 100 but size
  // 140.
  const uint32_t buffered = file->bufValid ? file->bufPos + file->bufLength : 0;
  *size = std::max(file->endPos, buffered);
  return 0;
}

uint32_t IOCommit(IOFile* file) {
  if (file == nullptr || file->access != IO_ACCESS_WRITE) return BadCall();
  if (!file->dirty) return 0;
  if (uint32_t e = Flush(file)) return e;
  // Cleared only after the flush succeeded, so that a failed one leaves the data marked for
  // another try.
  file->dirty = 0;
  return IOSysCommit(file->handle);
}

uint32_t IOTruncate(IOFile* file) {
  if (file == nullptr || file->access != IO_ACCESS_WRITE) return BadCall();
  // The buffer is dropped before the file is cut, as a later flush would put the old contents
  // back. The next transfer starts at position 0.
  file->bufValid = 0;
  file->dirty = 0;
  file->bufLength = 0;
  file->eofSeen = 0;
  file->pendingPos = 0;
  file->pendingSeek = 1;
  file->endPos = 0;
  file->dosPos = 0;
  if (Faulted()) return IOSysError(kDosWriteFault);
  if (uint32_t e = IOSysError(DosTruncate(file->handle))) return e;
  return IOSysCommit(file->handle);
}

uint32_t IOSetStamp(IOFile* file, const IOFindRecord* stamp) {
  if (file == nullptr || file->access != IO_ACCESS_WRITE) return BadCall();
  return IOSysSetTime(file->handle, uint32_t{stamp->writeDate} | uint32_t{stamp->writeTime} << 16);
}

uint32_t IOGetAccess(IOFile* file, uint16_t* access) {
  if (file == nullptr) return BadCall();
  *access = file->access;
  return 0;
}

// Either output may be null when the caller does not need it.
uint32_t IOHandleType(IOFile* file, uint16_t* kind, uint16_t* remote) {
  if (file == nullptr) return BadCall();
  WORD k = DOS_HANDLE_DISK, r = 0;
  if (uint32_t e = IOSysError(DosHandleInfo(file->handle, &k, &r))) return e;
  if (kind) *kind = k;
  if (remote) *remote = r;
  return 0;
}
