// Links and data exchange: the DDE server's entries the application frame calls.
// Until the links subsystem is built the server has no conversations: nobody is
// answered and there is nothing to flush.
#pragma once

#include "win/windows.h"

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's DDE server entries (the join step at start-up).
void TlmJoinApp(AppSubsystemHooks* hooks);

int TlmServInit(HINSTANCE instance, int a, int b);
LRESULT TlmServInitiate(HWND mdiClient, WPARAM wParam, LPARAM lParam);
void TlmServFlushAll(HWND mdiClient);
