// The file layer: path helpers, buffered file objects and thin calls on DOS
// handles. Every failure is pushed on the error stack and its number returned;
// 0 means success. This is the part the picture readers and the File commands
// share; it needs nothing above the application services.
#pragma once

#include <cstdint>

#include "win/types.h"

inline constexpr uint16_t ERR_IO_OPEN_TYPE = 9567;    // "(Internal error) I/O for open type is invalid"
inline constexpr uint16_t ERR_DISK_FULL = 9572;       // "Disk full"
inline constexpr uint16_t ERR_BAD_PATH = 9573;        // the text is no usable path
inline constexpr uint16_t ERR_PATH_NOT_FOUND = 9574;  // no such file or directory
inline constexpr uint16_t ERR_FILE_NOT_FOUND = 9841;  // DOS error 2
inline constexpr int IO_PATH_SIZE = 256;

// Open mode fields (the second argument of IOOpen).
inline constexpr uint16_t IO_ACCESS_READ = 0x01;
inline constexpr uint16_t IO_ACCESS_WRITE = 0x02;
inline constexpr uint16_t IO_KIND_RECORD = 0x10;
inline constexpr uint16_t IO_KIND_STREAM = 0x20;
inline constexpr uint16_t IO_STREAM_READ = IO_KIND_STREAM | IO_ACCESS_READ;  // 0x21

inline constexpr uint16_t IO_BUFFER_SIZE = 4096;

struct MMHeap;

// An open file with its block buffer. It lives in a heap of its own, named after
// the file, which IOClose destroys.
struct IOFile {
  uint16_t handle;
  MMHeap* heap;
  uint16_t dirty;
  uint16_t bufValid;
  uint16_t bufCursor;
  uint16_t bufLength;
  uint16_t eofSeen;
  uint32_t bufPos;      // file position of the buffer's first byte (a block boundary)
  uint32_t endPos;      // file size as known
  uint32_t dosPos;      // position of the DOS handle
  uint32_t pendingPos;  // target of the last seek, applied at the next transfer
  uint16_t pendingSeek;
  uint16_t blockMask;
  uint16_t bufSize;
  uint16_t kind, create, access, share, extra;
  char path[IO_PATH_SIZE];
  uint8_t buffer[IO_BUFFER_SIZE];
};

// ---- Paths.
int IOParsePath(const char* text, char* out);
int IOCheckPath(const char* path, int* isDirectory);
int IOSetCurDir(const char* path);
// Adds ".ext" when the name has no extension (or always with force); out holds IO_PATH_SIZE bytes.
void IOChangeExt(const char* name, const char* ext, char* out, int force);
void IOAppendPath(char* directory, const char* name);
int IOSplitPath(const char* path, char* directory, char* name);

// ---- File objects. Stream files opened for reading (mode 0x21) are what this layer serves so far.
uint32_t IOOpen(const char* path, uint16_t mode, IOFile** file);
uint32_t IOClose(IOFile* file, uint16_t noFlush);
uint32_t IORead(IOFile* file, void* buffer, uint16_t count, uint16_t* countRead);
uint32_t IOSeek(IOFile* file, uint32_t position, uint16_t origin, uint32_t* newPosition);
uint32_t IOTell(IOFile* file, uint32_t* position);
uint32_t IOGetSize(IOFile* file, uint32_t* size);

// ---- DOS handles.
uint32_t IOSysError(uint16_t dosError);
uint32_t IOSysCreate(const char* path, uint16_t* handle);
uint32_t IOSysOpenRead(const char* path, uint16_t* handle);
uint32_t IOSysClose(uint16_t handle);
uint32_t IOSysDelete(const char* path);
uint32_t IOSysSeek(uint16_t handle, uint32_t position);
uint32_t IOSysRead(uint16_t handle, void* buffer, uint32_t count);
uint32_t IOSysWrite(uint16_t handle, const void* data, uint32_t count);
// Moves the handle to the end of the file and reports that position.
uint32_t IOSysFileSize(uint16_t handle, uint32_t* size);
