// DOS paths of the system's code and the Linux files behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/types.h"

namespace plat::dos {

// Resolves a DOS path (OEM code page 850, drive letter optional, '\' or '/', relative
// to the current directory of its drive) to a Linux path. forCreate: the last
// component may be missing (it is then created in lower case).
// Returns 0 or a DOS error code (2, 3, 15, 21, 53 ...).
int ToLinux(const std::string& dosPath, std::string& linuxPath, bool forCreate = false);
// A Linux path as the system's code sees it: "C:\DATA\SALES.PRE" (code page 850).
std::string FromLinux(const std::string& linuxPath);
// Maps a Linux errno to the DOS error code of the period.
int ErrorFromErrno(int err, bool writing = false);

// A read-only file handle over bytes in memory (resources read with _lread); the
// bytes must stay alive until the handle is closed.
HFILE OpenMemoryFile(const void* data, size_t size);

}  // namespace plat::dos
