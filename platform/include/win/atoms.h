// Atoms: names stored once in a table and known by a 16-bit number.
// Matching is case-insensitive (the ANSI case table) and the first spelling is
// kept. Each add counts; the atom lives until it is deleted as often.
// String atoms are 0xC000-0xFFFF; "#nnn" (or MAKEINTATOM(nnn)) is the integer
// atom nnn, 1-0xBFFF, which needs no table entry. Names hold up to 255 characters.
#pragma once

#include "win/types.h"

#define MAXINTATOM 0xC000
inline LPCSTR MAKEINTATOM(WORD i) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(i)); }

// This program's own table.
BOOL InitAtomTable(int size);  // accepted; the table grows as needed
ATOM AddAtom(LPCSTR name);
ATOM FindAtom(LPCSTR name);
// 0 on success; the atom itself when it is not in the table.
ATOM DeleteAtom(ATOM atom);
// Copies at most size - 1 characters and terminates; returns the number copied (0: no such atom).
UINT GetAtomName(ATOM atom, LPSTR buffer, int size);

// The session-wide table shared by every program (DDE names, paths handed between programs).
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size);
