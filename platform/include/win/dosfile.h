// Files: the period's file functions and the DOS file services.
//
// File handles are 16-bit values of 5 and above. Names given to _lopen, _lcreat
// and OpenFile are ANSI; the Dos* services take OEM (code page 850) names.
// Sharing modes hold against every other open of the same file by our programs:
// a conflicting open fails with sharing violation (32). A compatibility-mode open
// shares like deny-none.
#pragma once

#include "win/types.h"

// _lopen / OpenFile access and sharing.
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
// OpenFile actions.
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000

// _llseek origins (the C library's values).
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

// GetTempFileName: the drive letter's high bit asks for the root of that drive.
#define TF_FORCEDRIVE 0x80

// GetDriveType results.
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4

#define OFS_MAXPATHNAME 128

// 136 bytes, as the period stored it.
struct OFSTRUCT {
  BYTE cBytes;       // size of the record
  BYTE fFixedDisk;   // non-zero for a file on a fixed disk
  WORD nErrCode;     // DOS error code of a failed call
  BYTE reserved[4];
  char szPathName[OFS_MAXPATHNAME];  // full DOS path (OEM)
};
static_assert(sizeof(OFSTRUCT) == 136);
using LPOFSTRUCT = OFSTRUCT*;

HFILE _lopen(LPCSTR path, int mode);
// Creates or empties a file and opens it for reading and writing; attribute 1
// makes it read-only once closed.
HFILE _lcreat(LPCSTR path, int attribute);
// Bytes read, or (UINT)HFILE_ERROR.
UINT _lread(HFILE file, LPVOID buffer, UINT count);
// Bytes written (fewer on a full disk), or (UINT)HFILE_ERROR. A count of 0
// truncates the file at the current position.
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);
// The new position, or HFILE_ERROR.
LONG _llseek(HFILE file, LONG offset, int origin);
// 0, or HFILE_ERROR.
HFILE _lclose(HFILE file);
// Opens, creates, tests (OF_EXIST), deletes (OF_DELETE) or only names (OF_PARSE)
// a file, filling the record with the full path and, on failure, the DOS error.
HFILE OpenFile(LPCSTR fileName, LPOFSTRUCT of, UINT style);
// A fresh file in the temporary folder (unique 0: created, its number returned)
// or only the name for the given number. The name is written in OEM; the buffer
// must hold 144 bytes. 0 on failure.
UINT GetTempFileName(BYTE driveLetter, LPCSTR prefix, UINT unique, LPSTR tempFileName);
// Drive 0 = A:. 0 when the drive does not exist.
UINT GetDriveType(int drive);

// ---- DOS file services. Each returns 0 or a DOS error code.

// Open request: low byte bits 0-2 access (0 read, 1 write, 2 both), bits 4-6
// sharing (0 compatibility, 0x10 deny all, 0x20 deny write, 0x30 deny read, 0x40
// deny none), bit 7 not inherited; high byte 0x20 fail on critical errors, 0x40
// write-through.
WORD DosOpen(LPCSTR path, WORD request, HFILE* handle);
// Extended open/create. action: low nibble for an existing file (0 fail, 1 open,
// 2 replace), high nibble for a missing one (0 fail, 1 create). actionTaken: 1
// opened, 2 created, 3 replaced.
WORD DosExtendedOpen(LPCSTR path, WORD request, WORD attributes, WORD action, HFILE* handle,
                     WORD* actionTaken);
WORD DosClose(HFILE handle);
WORD DosRead(HFILE handle, LPVOID buffer, WORD count, WORD* done);
// Fewer bytes written than asked means the disk is full. Count 0 truncates.
WORD DosWrite(HFILE handle, const void* buffer, WORD count, WORD* done);
// origin 0 start, 1 current position, 2 end.
WORD DosSeek(HFILE handle, LONG offset, WORD origin, DWORD* newPosition);
WORD DosFileSize(HFILE handle, DWORD* size);
WORD DosDelete(LPCSTR path);
// Renames or moves a file; the new name must not exist yet.
WORD DosRename(LPCSTR oldPath, LPCSTR newPath);
// Moves source over target, which may exist: the target is replaced in one step,
// so it is always either the old file or the new one whole, and the folder is
// synced. The file keeps what it was: a symbolic link stays a link and the file
// it names is replaced; the new file takes the target's mode, group and (where
// allowed) owner. A target with several hard links, or in another folder than
// source, is written in place (its room taken first, so a full disk leaves it
// untouched) and source is deleted: every name of it sees the new content.
WORD DosReplaceFile(LPCSTR source, LPCSTR target);
// The open file takes the mode, group and (where allowed) owner of the file at
// path (through its links); 0 also when path does not exist.
WORD DosCopyFileMode(HFILE handle, LPCSTR path);
// The DOS path of the file a path names once its symbolic links are followed
// (the path itself when it is no link, or names no file); 0 or a DOS error.
WORD DosResolveLinks(LPCSTR path, LPSTR resolved, UINT size);
// Last-write date and time in DOS packed form, local time.
WORD DosGetFileTime(HFILE handle, WORD* date, WORD* time);
WORD DosSetFileTime(HFILE handle, WORD date, WORD time);
WORD DosCommit(HFILE handle);
// Empties the file and moves the position to 0.
WORD DosTruncate(HFILE handle);
WORD DosDuplicate(HFILE handle, HFILE* duplicate);
// drive: 0 current, 1 = A:. Clusters of 32768 bytes; counts clamped to 65535.
WORD DosDiskFreeSpace(BYTE drive, WORD* bytesPerCluster, WORD* totalClusters, WORD* freeClusters);
// The free bytes without the 16-bit clamp, for callers that compare sizes.
WORD DosDiskFreeBytes(BYTE drive, uint64_t* freeBytes);
// kind: 1 disk file, 2 pipe, 3 character device; remote 1 for a network file.
#define DOS_HANDLE_DISK 1
#define DOS_HANDLE_PIPE 2
#define DOS_HANDLE_DEVICE 3
WORD DosHandleInfo(HFILE handle, WORD* kind, WORD* remote);

// File attributes.
#define DOS_ATTR_READONLY 0x01
#define DOS_ATTR_HIDDEN 0x02
#define DOS_ATTR_SYSTEM 0x04
#define DOS_ATTR_VOLUME 0x08
#define DOS_ATTR_DIRECTORY 0x10
#define DOS_ATTR_ARCHIVE 0x20
#define DOS_ATTR_DEVICE 0x40

// One search result; the name is whole (OEM, up to 255 characters).
struct DOSFINDDATA {
  WORD search;     // the search, kept for DosFindNext
  BYTE attributes;
  WORD time;       // last write, DOS packed
  WORD date;
  DWORD size;
  char name[256];
};
// pattern: a path whose last component may hold DOS wildcards. attributes: hidden,
// system and directory entries are found only when asked for. 18 ends a search.
WORD DosFindFirst(LPCSTR pattern, WORD attributes, DOSFINDDATA* data);
WORD DosFindNext(DOSFINDDATA* data);
// Ends a search early (one that returned 18 is already ended).
void DosFindClose(DOSFINDDATA* data);
// The 36-byte find record: creation, last-access and last-write date and time
// (u16 each, the first four 0), size u32, allocated size u32, attributes u16,
// name length u8, name (12 characters and a NUL; longer names are cut).
void DosFillFindRecord(const DOSFINDDATA* data, BYTE record[36]);

// drive: 0 current, 1 = A:. The path comes without drive and leading '\'
// ("DATA\SUB"); 5 when it does not fit the buffer.
WORD DosGetCurrentDir(BYTE drive, LPSTR buffer, UINT size);
WORD DosChangeDir(LPCSTR path);
// 0 = A:.
BYTE DosGetDrive();
WORD DosSelectDrive(BYTE drive);
WORD DosMakeDir(LPCSTR path);
// A folder only its owner may enter. An existing one is accepted only when it is
// a folder (not a link) of this user closed to everyone else; otherwise 5.
WORD DosMakePrivateDir(LPCSTR path);
WORD DosRemoveDir(LPCSTR path);
