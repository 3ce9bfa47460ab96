// Any bytes as what a peer writes on the broker's socket: framed, split into
// frames (a malformed stream only ends the connection) and read as every kind
// of request, never past a frame's end.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipc/wire.h"

using namespace plat::ipc::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    return 0;
  Inbox in;
  bool alive = true;
  for (size_t at = 0; at < size && alive;) {
    // Chunk sizes come from the input too, so frames split anywhere.
    size_t n = std::min<size_t>(size - at, 1 + data[at] % 97 * 37);
    if (write(sv[0], data + at, n) != static_cast<ssize_t>(n))
      break;
    at += n;
    alive = in.Fill(sv[1]);
    Frame f;
    while (alive && in.Next(f)) {
      Reader r(f.payload);
      if (f.type == kSend || f.type == kPost || f.type == kDeliverSend) {
        Message m = r.Msg();
        (void)m;
      } else {
        r.U16();
        r.Str();
        r.U64();
      }
      if (f.fd >= 0)
        close(f.fd);
    }
    alive = alive && !in.Broken();
  }
  close(sv[0]);
  close(sv[1]);
  return 0;
}
