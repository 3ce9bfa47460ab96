// DDE server entries before the links subsystem: no conversations are accepted.
#include "links/tlm.h"

#include "app/subsys.h"

void TlmJoinApp(AppSubsystemHooks* hooks) {
  hooks->tlmServInit = TlmServInit;
  hooks->tlmServInitiate = TlmServInitiate;
  hooks->tlmServFlushAll = TlmServFlushAll;
}

int TlmServInit(HINSTANCE, int, int) { return 1; }
LRESULT TlmServInitiate(HWND, WPARAM, LPARAM) { return 0; }
void TlmServFlushAll(HWND) {}
