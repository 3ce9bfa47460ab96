// A presentation's links and DDE server data. The server's calls go to the server
// library when it has joined; without it there are no conversations. The client
// links' calls (TlmSetOwnerActive, TlmUpdateOwner) are the link manager's own.
#include "links/tlm_pres.h"

#include "links/tlm.h"

void TlmServFlush(PresInst* pres) {
  if (pres && TlmServer().flush) TlmServer().flush(pres);
}
void TlmServPageChanged(PresInst* pres, GPage* page) {
  if (pres && TlmServer().pageChanged) TlmServer().pageChanged(pres, page);
}
void TlmServPageRemoved(PresInst* pres, GPage* page) {
  if (pres && TlmServer().pageRemoved) TlmServer().pageRemoved(pres, page);
}
int TlmServIsPageAdvised(PresInst* pres, GPage* page) {
  return pres && TlmServer().isPageAdvised ? TlmServer().isPageAdvised(pres, page) : 0;
}
// Message 1239, posted by a page change: the advised pages go out now.
LRESULT TlmServOnSlow(PresInst* pres, UINT, WPARAM, LPARAM) {
  if (pres && TlmServer().sendPending) TlmServer().sendPending(pres);
  return 0;
}
LRESULT TlmServPresInitiate(PresInst* pres, WPARAM wParam, LPARAM lParam) {
  if (!pres || !TlmServer().presInitiate) return 0;
  return TlmServer().presInitiate(pres, static_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
}
