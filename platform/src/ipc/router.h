// The one routing point for messages between windows, and the in-process stand-in
// for the per-user broker: it hands out window-handle blocks and keeps the registry
// of top-level windows that FindWindow and broadcasts use. A real broker can later
// carry the same calls to other processes without any caller changing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::ipc {

// First value of the next free block of 256 window handles (0 when none is left).
// Blocks never contain 0 or 0xFFFF (HWND_BROADCAST).
uint16_t NextWindowBlock();

// Every window of this program, so the broker can tell other programs which
// of its handles are live (a post to a gone window then fails at once).
void WindowBorn(HWND hwnd);
void WindowGone(HWND hwnd);

// A top-level window as the broker knows it.
struct TopLevel {
  HWND hwnd = 0;
  int process = 0;  // 0: this process
  std::string className;
  std::string title;
  bool visible = false;
  bool enabled = true;
};
void RegisterTopLevel(const TopLevel& w);
void UpdateTopLevel(const TopLevel& w);
void UnregisterTopLevel(HWND hwnd);
// Registered top-level windows in registration order.
std::vector<TopLevel> TopLevels();

// What the window manager of this process offers the router.
struct LocalDelivery {
  bool (*owns)(HWND) = nullptr;
  LRESULT (*send)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  bool (*post)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  std::vector<HWND> (*topLevelsInZOrder)() = nullptr;
  // A wire::WindowOp asked by another program of one of this program's windows.
  LRESULT (*op)(HWND, uint32_t, WPARAM, std::string*) = nullptr;
};
void SetLocalDelivery(const LocalDelivery& d);

// SendMessage, PostMessage and FindWindow go through here. A window of this
// process is served directly; one of another program goes through the broker
// when this program is connected to it. A window of no known process gets
// nothing: a send answers 0, a post fails.
LRESULT RouteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool RoutePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Class name and title match case-insensitively; a null one matches any.
HWND RouteFind(const char* className, const char* title);
// True for a live window of another program (this process's own are not asked).
bool RouteIsOtherWindow(HWND hwnd);

// What the broker connection delivers to this process's windows.
bool OwnsHere(HWND hwnd);
LRESULT DeliverHere(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DeliverOpHere(HWND hwnd, uint32_t op, WPARAM wParam, std::string* bytes);
// A window operation on a window of another program (false: it is not one,
// or its program is gone).
bool RouteWindowOp(HWND hwnd, uint32_t op, WPARAM wParam, LRESULT* result, std::string* bytes = nullptr);
bool PostHere(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat::ipc
