// Test interface, file half: the drive map, open files and file-service faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::test {

// Re-reads the drive map from PLATFORM.INI in the configuration folder and resets
// the current drive and directories (tests write the map, then call this).
void ReloadDriveMap();

// Faults of the file services; ClearFileFaults ends them all.
// Writes after this many more bytes come up short (disk full); a negative count ends it.
void FailDiskFullAfter(int64_t bytes);
// Reads fail with read fault (30).
void FailReads(bool on);
// The drive (0 = A:) answers "drive not ready" (21).
void FailDriveNotReady(int drive, bool on);
// The next count opens fail with sharing violation (32).
void FailNextOpens(int count);
void ClearFileFaults();

struct OpenFileInfo {
  int handle;
  std::string linuxPath;  // empty for a file in memory
  int access;             // 0 read, 1 write, 2 both
  int sharing;            // 0x00, 0x10, 0x20, 0x30, 0x40
};
std::vector<OpenFileInfo> OpenFiles();

}  // namespace plat::test
