/*
 * Compares two names byte by byte with a-z folded, two nulls being equal, and shows a system-modal
 * message box.
 */
#include "links/tlmutil.h"

#include "win/windows.h"

bool TlmSameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    const char x = TlmUpperAZ(*a), y = TlmUpperAZ(*b);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void TlmDebugBox(const char* text) { MessageBox(0, text, "", MB_OK | MB_SYSTEMMODAL); }
