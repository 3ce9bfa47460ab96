// Sharing modes of open files. Within the process a table keyed by device and
// inode decides; for our other processes each open also holds shared
// open-file-description locks on marker bytes far beyond any real data:
// "has read access", "has write access", "denies read", "denies write". A new open
// conflicts when another process holds the marker its access or its denial meets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "kernel/dos_open.h"

namespace plat::dos {
namespace {

constexpr off_t kMarkerBase = off_t{1} << 62;
enum Marker { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

struct ShareState {
  std::map<std::pair<dev_t, ino_t>, std::vector<OpenDesc*>> opens;
};
// Never destroyed: opens still held by other static tables are released while the
// process exits, and an exit handler may still open a file, in whatever order the
// static objects go.
ShareState& State() {
  static ShareState* s = new ShareState;
  return *s;
}

bool Reads(int access) { return access != 1; }
bool Writes(int access) { return access != 0; }
// Compatibility mode shares like deny-none.
bool DeniesRead(int sharing) { return sharing == 0x10 || sharing == 0x30; }
bool DeniesWrite(int sharing) { return sharing == 0x10 || sharing == 0x20; }

bool Conflict(int accessA, int sharingA, int accessB, int sharingB) {
  return (Reads(accessA) && DeniesRead(sharingB)) || (Writes(accessA) && DeniesWrite(sharingB)) ||
         (Reads(accessB) && DeniesRead(sharingA)) || (Writes(accessB) && DeniesWrite(sharingA));
}

// True when a lock of another open file description covers the marker.
bool MarkerHeld(int fd, Marker m) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
    return false;  // no such locks on this file system: the table alone decides
  return fl.l_type != F_UNLCK;
}

void HoldMarker(int fd, Marker m) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

int ShareAcquire(OpenDesc& d) {
  ShareState& g = State();
  auto& list = g.opens[{d.dev, d.ino}];
  for (const OpenDesc* o : list)
    if (Conflict(d.access, d.sharing, o->access, o->sharing)) {
      if (list.empty())
        g.opens.erase({d.dev, d.ino});
      return 32;
    }
  if (d.fd >= 0) {
    // Our own opens hold only markers the table has already found compatible.
    if ((Reads(d.access) && MarkerHeld(d.fd, kDeniesRead)) || (Writes(d.access) && MarkerHeld(d.fd, kDeniesWrite)) ||
        (DeniesRead(d.sharing) && MarkerHeld(d.fd, kHasRead)) ||
        (DeniesWrite(d.sharing) && MarkerHeld(d.fd, kHasWrite))) {
      if (list.empty())
        g.opens.erase({d.dev, d.ino});
      return 32;
    }
    if (Reads(d.access))
      HoldMarker(d.fd, kHasRead);
    if (Writes(d.access))
      HoldMarker(d.fd, kHasWrite);
    if (DeniesRead(d.sharing))
      HoldMarker(d.fd, kDeniesRead);
    if (DeniesWrite(d.sharing))
      HoldMarker(d.fd, kDeniesWrite);
  }
  list.push_back(&d);
  d.shared = true;
  return 0;
}

void ShareRelease(OpenDesc& d) {
  if (!d.shared)
    return;
  d.shared = false;
  ShareState& g = State();
  auto it = g.opens.find({d.dev, d.ino});
  if (it == g.opens.end())
    return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), &d), list.end());
  if (list.empty())
    g.opens.erase(it);
}

}  // namespace plat::dos
