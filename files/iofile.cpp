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
constexpr WORD kRequestCreate = 0x60A2;  // read and write, deny write, not inherited, write-through
constexpr WORD kActionCreateReplace = 0x12;

uint32_t BadCall() {
  ErrPush(ERR_ERROR, ERR_IO_OPEN_TYPE);
  return ERR_IO_OPEN_TYPE;
}

bool IsReadStream(const IOFile* f) { return f != nullptr && f->kind == IO_KIND_STREAM; }

// Puts the buffer on the block holding position p, reading it from the file.
uint32_t PositionBuffer(IOFile* f, uint32_t p) {
  const uint32_t block = p & ~static_cast<uint32_t>(f->blockMask);
  if (f->bufValid && f->bufPos == block) {
    f->bufCursor = static_cast<uint16_t>(p - block);
    return 0;
  }
  if (f->dosPos != block || !f->bufValid) {
    if (uint32_t e = IOSysSeek(f->handle, block)) return e;
  }
  WORD done = 0;
  if (WORD e = DosRead(f->handle, f->buffer, f->bufSize, &done)) return IOSysError(e);
  f->bufLength = done;
  f->dosPos = block + done;
  f->eofSeen = done < f->bufSize ? 1 : 0;
  f->bufValid = 1;
  f->bufPos = block;
  f->bufCursor = static_cast<uint16_t>(p - block);
  return 0;
}

uint32_t CurrentPosition(const IOFile* f) {
  if (f->pendingSeek) return f->pendingPos;
  if (!f->bufValid) return 0;
  return f->bufPos + f->bufCursor;
}

}  // namespace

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

uint32_t IOSysOpenRead(const char* path, uint16_t* handle) {
  HFILE h = HFILE_ERROR;
  WORD e = DosOpen(path, kRequestRead, &h);
  *handle = e == 0 ? static_cast<uint16_t>(h) : static_cast<uint16_t>(0xFFFF);
  return IOSysError(e);
}

uint32_t IOSysClose(uint16_t handle) { return IOSysError(DosClose(handle)); }

uint32_t IOSysDelete(const char* path) { return IOSysError(DosDelete(path)); }

uint32_t IOSysSeek(uint16_t handle, uint32_t position) {
  DWORD at = 0;
  return IOSysError(DosSeek(handle, static_cast<LONG>(position), 0, &at));
}

uint32_t IOSysRead(uint16_t handle, void* buffer, uint32_t count) {
  WORD done = 0;
  return IOSysError(DosRead(handle, buffer, static_cast<WORD>(count & 0xFFFF), &done));
}

uint32_t IOSysWrite(uint16_t handle, const void* data, uint32_t count) {
  const WORD n = static_cast<WORD>(count & 0xFFFF);
  WORD done = 0;
  if (uint32_t e = IOSysError(DosWrite(handle, data, n, &done))) return e;
  if (done < n) {
    ErrPush(ERR_ERROR, ERR_DISK_FULL);
    return ERR_DISK_FULL;
  }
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
  // The heap is named after the file name without its folder.
  const char* name = path;
  for (const char* q = path; *q; ++q)
    if (*q == '\\' || *q == '/' || *q == ':') name = q + 1;
  MMHeapHandle heap = MMHeapCreate(*name ? name : "IOFile", 4514, 4514, 0);
  if (heap == nullptr) return ERR_NOMEMORY;
  auto* f = static_cast<IOFile*>(MMHeapSBlkAlloc(heap, sizeof(IOFile), 0));
  if (f == nullptr) {
    MMHeapKill(heap);
    return ERR_NOMEMORY;
  }
  std::memset(f, 0, sizeof *f);
  f->heap = heap;
  f->access = mode & 0x03;
  f->create = mode & 0x0C;
  f->kind = mode & 0xF0;
  f->share = (mode & 0xF00) == 0x100 ? 0x100 : 0x200;
  f->extra = mode & 0xF000;
  f->pendingSeek = 1;
  f->blockMask = IO_BUFFER_SIZE - 1;
  f->bufSize = IO_BUFFER_SIZE;
  uint32_t e = 0;
  // Only stream files opened for reading are served so far.
  if (f->kind != IO_KIND_STREAM || f->create != 0 || f->access != IO_ACCESS_READ) e = BadCall();
  if (e == 0) e = IOParsePath(path, f->path);
  if (e == 0) e = IOSysOpenRead(f->path, &f->handle);
  if (e == 0) {
    DWORD size = 0;
    WORD de = DosFileSize(f->handle, &size);
    if (de != 0) {
      IOSysClose(f->handle);
      e = IOSysError(de);
    }
    f->endPos = size;
  }
  if (e != 0) {
    MMHeapKill(heap);
    return e;
  }
  *file = f;
  return 0;
}

uint32_t IOClose(IOFile* file, uint16_t noFlush) {
  if (file == nullptr) return BadCall();
  uint32_t e = IOSysClose(file->handle);
  MMHeapKill(file->heap);
  return e;
}

uint32_t IORead(IOFile* file, void* buffer, uint16_t count, uint16_t* countRead) {
  if (countRead) *countRead = 0;
  if (!IsReadStream(file)) return BadCall();
  uint32_t pos = CurrentPosition(file);
  if (file->pendingSeek || !file->bufValid) {
    if (uint32_t e = PositionBuffer(file, pos)) return e;
    file->pendingSeek = 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    if (file->bufCursor >= file->bufLength) {
      if (file->eofSeen || file->bufCursor < file->bufSize) break;
      if (uint32_t e = PositionBuffer(file, file->bufPos + file->bufSize)) return e;
      if (file->bufLength == 0) break;
      continue;
    }
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count - done, file->bufLength - file->bufCursor));
    std::memcpy(out + done, file->buffer + file->bufCursor, n);
    done = static_cast<uint16_t>(done + n);
    file->bufCursor = static_cast<uint16_t>(file->bufCursor + n);
  }
  if (countRead) *countRead = done;
  return 0;
}

uint32_t IOSeek(IOFile* file, uint32_t position, uint16_t origin, uint32_t* newPosition) {
  if (!IsReadStream(file) || origin > 2) return BadCall();
  uint32_t base = 0;
  if (origin == 1) base = CurrentPosition(file);
  if (origin == 2) {
    uint32_t size = 0;
    IOGetSize(file, &size);
    base = size;
  }
  file->pendingPos = base + position;
  file->pendingSeek = 1;
  if (newPosition) *newPosition = file->pendingPos;
  return 0;
}

uint32_t IOTell(IOFile* file, uint32_t* position) {
  if (file == nullptr) return BadCall();
  *position = CurrentPosition(file);
  return 0;
}

uint32_t IOGetSize(IOFile* file, uint32_t* size) {
  if (file == nullptr) return BadCall();
  const uint32_t buffered = file->bufValid ? file->bufPos + file->bufLength : 0;
  *size = std::max(file->endPos, buffered);
  return 0;
}
