// The DDE server's entries of the application frame, passed on to the server
// library once it has joined.
#include "links/tlm.h"

#include "app/subsys.h"

namespace {
TlmServerEntries& Entries() {
  static TlmServerEntries entries;
  return entries;
}
}  // namespace

void TlmSetServerEntries(const TlmServerEntries& entries) { Entries() = entries; }
const TlmServerEntries& TlmServer() { return Entries(); }

void TlmJoinApp(AppSubsystemHooks* hooks) {
  hooks->tlmServInit = TlmServInit;
  hooks->tlmServInitiate = TlmServInitiate;
  hooks->tlmServFlushAll = TlmServFlushAll;
}

int TlmServInit(HINSTANCE instance, int, int) { return Entries().init ? Entries().init(instance) : 1; }

// WM_DDE_INITIATE: wParam the client's window, lParam the application and topic atoms.
LRESULT TlmServInitiate(HWND mdiClient, WPARAM wParam, LPARAM lParam) {
  if (!Entries().initiate) return 0;
  return Entries().initiate(mdiClient, static_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
}

void TlmServFlushAll(HWND) {
  if (Entries().flush) Entries().flush(nullptr);
}
