// A direct link between two programs for their sends: one memfd mapped by both,
// holding one request slot for each direction, and a socket pair beside it that
// only wakes a program that went to sleep (and tells a program that its peer
// died). The broker introduces the two programs; a send then costs no broker
// round trip and, while both programs are busy with each other, no system call.
//
// Whatever a program told the broker before a send is in effect when the send
// is served, as if the send had gone through the broker too: a program that
// told the broker something since its last send on a link makes one round trip
// to the broker first (when it had not waited on the broker since) and marks
// the request, and the receiver then reads what the broker sent it first.
//
// A slot passes through kFree -> kAsked (the sender wrote the request) ->
// kTaken (the receiver read it) -> kAnswered (the result is there) -> kFree
// (the sender took the answer). Each program writes only its own side's
// asleep flag; a program that changes a slot the other side waits on, and
// finds that side asleep, writes one byte to the socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plat::ipc::link {

constexpr uint32_t kMagic = 0x4B4E4C54;
constexpr uint32_t kVersion = 1;
// Room for the text of WM_SETTEXT / WM_GETTEXT (at most 64 KiB and its NUL).
constexpr size_t kBytes = 65536 + 64;

enum SlotState : uint32_t { kFree = 0, kAsked = 1, kTaken = 2, kAnswered = 3 };

// Written only by its side: whether it sleeps, and the processor it spins on
// (two programs that spin on the same processor keep each other from running).
struct alignas(64) Flag {
  uint32_t value;
  uint32_t cpu;
};

// Every field is plain data: the other program may write anything into it,
// so the reader copies each value once and bounds it before use.
struct alignas(64) Slot {
  uint32_t state;
  uint32_t op;  // 0: a message; else a wire::WindowOp
  uint32_t hwnd, msg;
  uint64_t wParam, lParam;
  uint32_t flags;
  uint32_t wShare, wOffset, lShare, lOffset;
  uint32_t sync;  // the receiver reads what the broker brought it before it serves the request
  uint64_t wIdent, lIdent;  // which memfd the shared places are in
  int64_t result;
  uint32_t delivered;
  uint32_t size;  // bytes used in bytes[]
  char bytes[kBytes];
};

struct Region {
  uint32_t magic, version;
  Flag asleep[2];  // by side: 0 the program that made the link, 1 the other
  Slot slot[2];    // slot[i] carries the requests of side i
};

inline std::atomic_ref<uint32_t> Atomic(uint32_t& v) { return std::atomic_ref<uint32_t>(v); }

}  // namespace plat::ipc::link
