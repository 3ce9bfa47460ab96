// DOS paths of the system's code and the Linux files behind them.
//
// Drives: PLATFORM.INI in the configuration folder, section [Drives], one key per
// letter ("C=/", "A=/media/floppy"); C: is "/" unless mapped otherwise, no other
// drive exists unless mapped. Network paths: section [Shares], key "\\SERVER\SHARE",
// value the Linux folder. One current directory per drive; C:'s starts as the
// process's working directory when that lies below C:'s folder.
//
// Each component of a path is looked up in its Linux folder: the exact name
// first, then the one name that equals it without regard to case (code page 850
// case table); two or more such names make the path ambiguous, which is an error
// (2 for the last component, 3 for a folder), never a guess; a name in capitals is
// tried in lower case before the folder is read. The last component of a path
// being created that matches nothing keeps its spelling when it holds a small
// letter ("My Talk.pre"), else it is created in lower case. As in DOS,
// trailing dots and blanks of a name are ignored when the name as given is absent.
// A Linux name that code page 850 cannot spell (or that holds a character DOS
// paths cannot carry, begins with "." or is only dots and blanks) is seen as a stable alias "~X" + 8 hex digits of a hash of
// the name, plus its extension when that can be spelt; the alias resolves back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::dos {

// Resolves a DOS path (OEM code page 850, drive letter optional, '\' or '/', relative
// to the current directory of its drive) to a Linux path. forCreate: the last
// component may be missing (see above for the spelling it is created with).
// Returns 0 or a DOS error code (2, 3, 15, 21, 53 ...).
int ToLinux(const std::string& dosPath, std::string& linuxPath, bool forCreate = false);
// A Linux path as the system's code sees it: "C:\DATA\SALES.PRE" (code page 850).
// Empty when no drive holds the path.
std::string FromLinux(const std::string& linuxPath);
// Maps a Linux errno to the DOS error code of the period.
int ErrorFromErrno(int err, bool writing = false);

// A read-only file handle over bytes in memory (resources read with _lread); the
// bytes must stay alive until the handle is closed.
HFILE OpenMemoryFile(const void* data, size_t size);

// The longest DOS path the system's code can hold.
inline constexpr size_t kMaxPath = 255;

// A DOS path split into its parts, made absolute with the drive's current
// directory and with "." and ".." applied. drive: 0 = A:, -1 for a network path.
struct DosPath {
  int drive = -1;
  std::string share;               // "\\SERVER\SHARE" (upper case) for a network path
  std::vector<std::string> parts;  // OEM components below the root
};
int Parse(const std::string& dosPath, DosPath& out);
// "C:\DATA\X.PRE" from the parts (no case change).
std::string Format(const DosPath& p);
// The Linux folder of a drive (0 = A:) or share; 15 unknown drive, 53 unknown
// share, 21 when the mapped folder is absent.
int RootOf(const DosPath& p, std::string& linuxRoot);
// Looks one OEM component up in a Linux folder (see above); linuxName is the name
// found (or to be created).
int Lookup(const std::string& linuxDir, const std::string& oemName, bool last, bool forCreate,
           std::string& linuxName);
// The OEM name the system's code sees for a Linux name (the name itself or its alias).
std::string OemNameOf(const std::string& linuxName);
// True for the names DOS keeps for its devices (CON, NUL, LPT1 ..., with any extension).
bool IsDeviceName(const std::string& oemName);

bool DriveExists(int drive);
bool DriveRemovable(int drive);
std::string DriveLinuxRoot(int drive);  // empty when not mapped
int CurrentDrive();
int SelectDrive(int drive);  // 0 or 15
// Current directory of a drive without drive and leading '\' ("DATA\SUB"); 0 or 15.
int CurrentDir(int drive, std::string& oemPath);
// Makes a folder the current directory of its drive; 0, 3 (not a folder) ...
int ChangeDir(const std::string& dosPath);
// True when the Linux folder is the current directory of some drive.
bool IsCurrentDir(const std::string& linuxPath);

// The configuration folder ($XDG_CONFIG_HOME/tav, else ~/.config/tav), created
// with mode 0700; it is also the Windows and the system directory.
std::string ConfigDir();
// The folder of temporary files (a private folder of this user, mode 0700).
std::string TempDir();

// The temporary files GetTempFileName made in this process go when the process
// ends (at exit, and at the end of the session) if their users left them.
void NoteOwnTemporary(const std::string& linuxPath);
void RemoveOwnTemporaries();

// Re-reads the drive map and resets current drive and directories.
void ResetState();
// Test fault: the drive answers "not ready" (21).
void SetDriveNotReady(int drive, bool on);

}  // namespace plat::dos
