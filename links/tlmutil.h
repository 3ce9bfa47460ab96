// Small helpers that the link manager, its conversations, its data-file layer
// and the DDE server share.
#pragma once

// Equal when the texts differ at most in the case of the letters A-Z: the way
// applications, topics, items and driver names are compared. Other bytes
// (accented letters among them) must match exactly.
bool TlmSameName(const char* a, const char* b);

// The upper-case A-Z form of one character; every other byte is returned as it is.
inline char TlmUpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The box that reports a DDE step that could not be taken ("TLM: ...",
// "TlmServ: ..."): system modal, with an empty caption and only OK.
void TlmDebugBox(const char* text);
