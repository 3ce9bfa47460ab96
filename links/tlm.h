// Links and data exchange: the DDE server's entries the application frame calls.
// The server itself sits in a library above the presentations (links/server); it
// hands its entries over at start-up. Until it has (and in programs built without
// it) nobody is answered and there is nothing to flush.
#pragma once

#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
struct PresInst;
struct GPage;

// Fills the frame's DDE server entries (the join step at start-up).
void TlmJoinApp(AppSubsystemHooks* hooks);

int TlmServInit(HINSTANCE instance, int a, int b);
LRESULT TlmServInitiate(HWND mdiClient, WPARAM wParam, LPARAM lParam);
void TlmServFlushAll(HWND mdiClient);

// What the server library gives the entries above and those of links/tlm_pres.h.
struct TlmServerEntries {
  int (*init)(HINSTANCE instance) = nullptr;
  LRESULT (*initiate)(HWND mdiClient, HWND client, ATOM application, ATOM topic) = nullptr;
  void (*flush)(PresInst* pres) = nullptr;  // null: the System conversations
  void (*pageChanged)(PresInst* pres, GPage* page) = nullptr;
  void (*pageRemoved)(PresInst* pres, GPage* page) = nullptr;
  int (*isPageAdvised)(PresInst* pres, GPage* page) = nullptr;
  void (*sendPending)(PresInst* pres) = nullptr;
  LRESULT (*presInitiate)(PresInst* pres, HWND client, ATOM application, ATOM topic) = nullptr;
};
void TlmSetServerEntries(const TlmServerEntries& entries);
const TlmServerEntries& TlmServer();
