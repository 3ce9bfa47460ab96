// This program's side of the per-user broker. A program connects at its start
// (PlatRunWinMain); until then, and in tests that never connect, everything
// runs in-process as before. Nothing here is called for local windows and
// local atoms: only what crosses to another program goes over the socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/wire.h"
#include "win/types.h"

namespace plat::ipc {

// Connects to the broker of this user's session, starting it when none runs
// (the program "tav-broker" beside this program). False when it cannot: the
// program then runs on its own.
bool Connect();
bool Connected();
// The socket, for waits that also want to hear the broker (-1 when not connected).
int BrokerFd();
// Forgets the connection (the broker went away).
void Disconnect();

// The first value of a fresh block of 256 handles (kind 0 windows, 1 global
// memory), or 0.
uint16_t RequestBlock(uint8_t kind);

// The registry of top-level windows, as far as other programs see it.
void TopSet(HWND hwnd, const std::string& cls, const std::string& title, bool visible, bool enabled);
void TopDel(HWND hwnd);
// A window of this program was made or is gone.
void WindowLives(HWND hwnd, bool alive);
// A top-level window of another program, newest first; 0 when none matches.
HWND FindOther(const char* cls, const char* title);
std::vector<HWND> OtherTops();
// True when hwnd is a window of another program that still runs.
bool IsOtherWindow(HWND hwnd);

// A message to a window of another program. The send waits for the answer and
// serves messages sent to this program's windows meanwhile; ok is false when
// the window's program is gone (the result is then 0).
LRESULT SendOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok);
// A wire::WindowOp on a window of another program (ShowWindow and the like):
// its result, and the bytes it gives back (a class name, a clipboard format).
LRESULT WindowOpOther(HWND hwnd, uint32_t op, WPARAM wp, std::string* back, bool* ok);
bool PostOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Serves what the broker and the direct links brought: sends from other
// programs (answered now) and posts (into this program's queue). Never waits.
void Pump();
// Waits at most ms (UINT32_MAX: no limit) for the broker or a link to bring
// something, or for extraFd (-1: none) to become readable; 1 when extraFd is.
// The caller pumps afterwards.
int Wait(uint32_t ms, int extraFd = -1);
// True while this program serves a message sent by another program.
bool InSendFromOther();
// The process of the program whose message this program serves now; 0 when
// none, or when the message came through the broker, which does not say.
uint32_t SenderPid();

// Observation for tests: requests that waited for the broker's answer so far,
// and whether this program keeps the global atoms itself (it is the broker's
// only program).
uint64_t RequestsMade();
bool AtomsKeptHere();

// Shared memory blocks: a memfd registered under its global handle.
bool ShmNew(uint16_t handle, int memfd, uint64_t size);
// The block's memfd (the caller closes it) and size; false when there is none.
bool ShmGet(uint16_t handle, int* memfd, uint64_t* size);
bool ShmSize(uint16_t handle, uint64_t size);
void ShmFree(uint16_t handle);

// The clipboard across programs. A format goes with its bytes, or without
// them when its owner renders it on demand (a wire::kOpClipRender to the
// owner window). A registered format carries its name.
struct ClipFormat {
  uint32_t format = 0;
  std::string name;
  bool hasBytes = false;
  std::string bytes;
};
// The largest format that crosses (the broker's frames hold it with room to spare).
constexpr size_t kMaxClipboardBytes = 12u << 20;
// This program's clipboard changed: the broker's serial for it (0: refused).
// updates: the serial of this program's content the list replaces (0: new content).
uint32_t ClipPublish(HWND owner, uint32_t updates, const std::vector<ClipFormat>& formats);
// True with another program's content when it is newer than what this program took last.
bool ClipTake(std::vector<ClipFormat>* formats, HWND* owner, uint32_t* serial);

}  // namespace plat::ipc
