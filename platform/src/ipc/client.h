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
bool PostOther(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Serves what the broker brought: sends from other programs (answered now) and
// posts (into this program's queue). Never waits.
void Pump();
// True while this program serves a message sent by another program.
bool InSendFromOther();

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

// The clipboard's text across programs: put after it changed here; take
// returns true with the text when another program put newer text since.
void ClipPut(const std::string& text);
bool ClipTake(std::string* text);

}  // namespace plat::ipc
