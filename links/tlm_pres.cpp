// A presentation's links and server data before the links subsystem: none.
#include "links/tlm_pres.h"

void TlmServFlush(PresInst*) {}
void TlmServPageChanged(PresInst*, GPage*) {}
void TlmServPageRemoved(PresInst*, GPage*) {}
LRESULT TlmServOnSlow(PresInst*, UINT, WPARAM, LPARAM) { return 0; }
LRESULT TlmServPresInitiate(PresInst*, WPARAM, LPARAM) { return 0; }
void TlmSetOwnerActive(HWND, int) {}
void TlmUpdateOwner(HWND) {}
