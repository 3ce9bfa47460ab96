// Open files of the DOS file services: the record behind a file handle, the
// sharing table and the test faults.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "win/types.h"

namespace plat::dos {

struct OpenDesc {
  int fd = -1;                     // -1 for a file in memory
  const uint8_t* mem = nullptr;
  size_t memSize = 0;
  uint64_t memPos = 0;
  int access = 0;                  // 0 read, 1 write, 2 both
  int sharing = 0;                 // 0x00 .. 0x40
  dev_t dev = 0;
  ino_t ino = 0;
  std::string linuxPath;
  bool shared = false;             // entered in the sharing table
  bool writeThrough = false;       // synced when closed
  ~OpenDesc();
};

// The open behind a live file handle, or nullptr.
std::shared_ptr<OpenDesc> Lookup(HFILE handle);

// Enters an open in the sharing table after checking it against every other
// open of the same file (ours, and those of our other processes through the
// open-file-description locks). 0 or 32.
int ShareAcquire(OpenDesc& d);
void ShareRelease(OpenDesc& d);

struct Faults {
  int64_t diskFullAfter = -1;  // bytes still written before writes come up short
  bool readError = false;
  int failOpens = 0;
};
Faults& FaultState();

// Local time in DOS packed form: two-second steps, 1980 to 2107 (clamped).
void ToDosTime(time_t t, WORD& date, WORD& time);

}  // namespace plat::dos
