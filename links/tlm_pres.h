// Links and the DDE server as a presentation meets them: its pages change or go,
// its links are switched on and updated, and its server data is flushed before
// it closes. The DDE server's part reaches the server library through the
// entries it handed over (links/tlm.h); the client links are the link manager's
// (links/tlmlink.h).
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresInst;
struct GPage;

void TlmServFlush(PresInst* pres);
void TlmServPageChanged(PresInst* pres, GPage* page);
void TlmServPageRemoved(PresInst* pres, GPage* page);
// 1 when a DDE client is advised on the page.
int TlmServIsPageAdvised(PresInst* pres, GPage* page);
LRESULT TlmServOnSlow(PresInst* pres, UINT message, WPARAM wParam, LPARAM lParam);
// The DDE initiate a presentation window receives.
LRESULT TlmServPresInitiate(PresInst* pres, WPARAM wParam, LPARAM lParam);
void TlmSetOwnerActive(HWND owner, int flag);
void TlmUpdateOwner(HWND owner);
