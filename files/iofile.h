// The file layer: path helpers, buffered file objects (record files and stream
// files) and thin calls on DOS handles. Every failure is pushed on the error
// stack and its number returned; 0 means success. The picture readers, the
// native container and the File commands all stand on it; it needs nothing
// above the application services.
#pragma once

#include <cstdint>

#include "win/types.h"

inline constexpr uint16_t ERR_IO_OPEN_TYPE = 9567;    // "(Internal error) I/O for open type is invalid"
inline constexpr uint16_t ERR_IO_REC_TYPE = 9568;     // "(Internal error) Record type is invalid"
inline constexpr uint16_t ERR_IO_REC_LENGTH = 9569;   // "(Internal error) Record length is invalid"
inline constexpr uint16_t ERR_NO_SOURCE = 9570;       // "Cannot find Source file %s"
inline constexpr uint16_t ERR_COPY_SELF = 9571;       // "Cannot copy %s to itself"
inline constexpr uint16_t ERR_DISK_FULL = 9572;       // "Disk full"
inline constexpr uint16_t ERR_BAD_PATH = 9573;        // the text is no usable path
inline constexpr uint16_t ERR_PATH_NOT_FOUND = 9574;  // no such file or directory
inline constexpr uint16_t ERR_BAD_POINTER = 9579;     // "(Internal error) Bad pointer in variable %s in %s"
inline constexpr uint16_t ERR_FILE_NOT_FOUND = 9841;  // DOS error 2
inline constexpr uint16_t ERR_DRIVE_NOT_READY = 9860; // DOS error 21
inline constexpr uint16_t ERR_BAD_DRIVE = 9854;       // DOS error 15
inline constexpr uint16_t ERR_CANT_OPEN = 9340;       // "Can't open file %s."
inline constexpr uint16_t ERR_IS_DIRECTORY = 9335;    // "DrwWriteFilename() File %s is Directory!"
inline constexpr uint16_t ERR_BAD_NAME = 9358;        // "File name: %s is invalid."
inline constexpr int IO_PATH_SIZE = 256;

// Open mode fields (the second argument of IOOpen).
inline constexpr uint16_t IO_ACCESS_READ = 0x01;
inline constexpr uint16_t IO_ACCESS_WRITE = 0x02;
inline constexpr uint16_t IO_CREATE_EMPTY = 0x04;  // open and empty, or create
inline constexpr uint16_t IO_CREATE_NEW = 0x08;    // create; refused when the path exists
inline constexpr uint16_t IO_KIND_RECORD = 0x10;
inline constexpr uint16_t IO_KIND_STREAM = 0x20;
inline constexpr uint16_t IO_STREAM_READ = IO_KIND_STREAM | IO_ACCESS_READ;  // 0x21
inline constexpr uint16_t IO_RECORD_READ = IO_KIND_RECORD | IO_ACCESS_READ;  // 0x11
inline constexpr uint16_t IO_RECORD_RW = IO_KIND_RECORD | IO_ACCESS_WRITE;   // 0x12
inline constexpr uint16_t IO_RECORD_NEW = IO_KIND_RECORD | IO_CREATE_NEW;    // 0x18

// The block buffer of a file object. A save of a large presentation writes
// megabytes through it, so it is as large as the 16-bit cursor allows: each
// write(2) and read(2) moves 32 KB. It changes no byte of any file.
inline constexpr uint16_t IO_BUFFER_SIZE = 32768;
inline constexpr uint16_t IO_MAX_RECORD = 2044;    // data bytes of one record
inline constexpr uint16_t IO_END_RECORD = 0xFF00;  // type of the end marker

// Path kinds of IOPathKind.
inline constexpr uint16_t IO_KIND_NOTHING = 0, IO_KIND_FILE = 1, IO_KIND_DIRECTORY = 2, IO_KIND_WILDCARD = 3,
                          IO_KIND_DEVICE = 4;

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
  uint16_t readType, readLength;  // header of the record last read
  uint16_t lastOp;                // 1 after IOGetRec, 2 while IOPutRec writes, else 0
  uint16_t readSlot;              // slot in force when the last record was read
  uint16_t slot;                  // slot of the last record seek
  uint16_t kind, create, access, share, extra;
  char path[IO_PATH_SIZE];
  uint8_t buffer[IO_BUFFER_SIZE];
  uint16_t putType, putLength;
};

// A directory entry as a find-first gives it (36 bytes, the DOS layout).
struct IOFindRecord {
  uint16_t createDate, createTime, accessDate, accessTime;
  uint16_t writeDate, writeTime;
  uint32_t size, allocated;
  uint16_t attributes;
  uint8_t nameLength;
  char name[13];
};
static_assert(sizeof(IOFindRecord) == 36);

// ---- Paths. Buffers hold IO_PATH_SIZE characters.
int IOParsePath(const char* text, char* out);
// As IOParsePath, but the names keep the case they were typed in: the spelling
// a new file is created with ("My Talk.pre").
int IOParsePathAsTyped(const char* text, char* out);
char* IOUpperCase(char* text);
char* IOLowerName(char* text);
int IOCompareNames(const char* a, const char* b);
int IOHasDrive(const char* path);
int IOSplitRoot(const char* path, char* root, char* rest);
// Split kinds: 0 exists, 1 invalid, 2 new name in an existing folder, 3 in a
// missing folder, 4 wildcards in an existing folder, 5 in a missing folder.
int IOSplitPath(const char* path, char* directory, char* name);
void IOSplitName(const char* path, char* directory, char* name);
int IOSplitExt(const char* name, char* base, char* ext);
int IOChangeExt(const char* name, const char* ext, char* out, int force);
// Refuses (9573) a result that would not fit instead of cutting it.
int IOAppendPath(char* directory, const char* name);
void IOMakeDosName(const char* path, char* out);
int IORelativePath(const char* base, const char* path, char* out);
int IOHasWildcard(const char* path);
int IOPathKind(const char* path, uint16_t* kind);
int IOCheckPath(const char* path, int* isDirectory);
int IOFindFile(const char* path, IOFindRecord* found);
int IOGetCurDir(char* out, int maximum);
int IOSetCurDir(const char* path);
int IOCopyFile(const char* source, const char* destination, uint16_t create);
int IOBackupFile(IOFile* file, char* backupPath);
int DrwWriteFilename(const char* path, uint16_t refuseDirectory, uint16_t refuseWildcards);
int DrwExportName(const char* path, const char* extension, char* out, uint16_t force, uint16_t page);

// ---- File objects.
uint32_t IOOpen(const char* path, uint16_t mode, IOFile** file);
uint32_t IOClose(IOFile* file, uint16_t noFlush);
uint32_t IOGetRec(IOFile* file, uint16_t* type, uint16_t* length, void* buffer);
uint32_t IOPutRec(IOFile* file, uint16_t type, uint16_t length, const void* data);
uint32_t IORead(IOFile* file, void* buffer, uint16_t count, uint16_t* countRead);
uint32_t IOWrite(IOFile* file, const void* data, uint16_t count, uint16_t* countWritten);
uint32_t IOSeek(IOFile* file, uint32_t position, uint16_t origin, uint32_t* newPosition);
uint32_t IOTell(IOFile* file, uint32_t* position);
uint32_t IOGetSize(IOFile* file, uint32_t* size);
uint32_t IOCommit(IOFile* file);
uint32_t IOTruncate(IOFile* file);
uint32_t IOSetStamp(IOFile* file, const IOFindRecord* stamp);
uint32_t IOGetAccess(IOFile* file, uint16_t* access);
// What the handle really is: kind 1 disk file, 2 pipe, 3 character device.
uint32_t IOHandleType(IOFile* file, uint16_t* kind, uint16_t* remote);

// ---- DOS handles.
struct IODiskSpace {
  uint16_t bytesPerCluster, totalClusters, freeClusters;  // clamped to 16 bits
  uint64_t freeBytes;                                     // unclamped, for size checks
};
uint32_t IOSysError(uint16_t dosError);
uint32_t IOSysCreate(const char* path, uint16_t* handle);
uint32_t IOSysOpenRead(const char* path, uint16_t* handle);
uint32_t IOSysOpenWrite(const char* path, uint16_t* handle);
uint32_t IOSysClose(uint16_t handle);
uint32_t IOSysDelete(const char* path);
uint32_t IOSysRename(const char* oldPath, const char* newPath);
// Puts source in the place of target in one step: target is either whole as
// before or whole as source, never in between.
uint32_t IOSysReplace(const char* source, const char* target);
uint32_t IOSysSeek(uint16_t handle, uint32_t position);
uint32_t IOSysSeekOrigin(uint16_t handle, uint32_t offset, uint16_t origin, uint32_t* newPosition);
uint32_t IOSysRead(uint16_t handle, void* buffer, uint32_t count);
uint32_t IOSysReadCount(uint16_t handle, void* buffer, uint16_t count, uint16_t* countRead);
uint32_t IOSysWrite(uint16_t handle, const void* data, uint32_t count);
uint32_t IOSysSetTime(uint16_t handle, uint32_t stamp);
uint32_t IOSysCommit(uint16_t handle);
uint32_t IOSysDiskSpace(uint16_t drive, IODiskSpace* space);
// Moves the handle to the end of the file and reports that position.
uint32_t IOSysFileSize(uint16_t handle, uint32_t* size);

// Test seam: after this many more calls that change a file (writes, commits,
// truncations, renames, replaces, deletes, closes), the next one fails with
// DOS error 29 (write fault). A negative count ends the faults.
void IOFailAfter(int calls);
