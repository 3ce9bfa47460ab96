// DDE server entries before the links subsystem: no conversations are accepted.
#include "links/tlm.h"

int TlmServInit(HINSTANCE, int, int) { return 1; }
LRESULT TlmServInitiate(HWND, WPARAM, LPARAM) { return 0; }
void TlmServFlushAll(HWND) {}
