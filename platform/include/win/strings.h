// String functions on ANSI bytes: one fixed case table and one fixed
// collation, so sorted lists come out the same on every machine.
#pragma once

#include <cstdarg>

#include "win/types.h"

int lstrlen(LPCSTR s);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
// Copies at most max - 1 characters and always terminates (max <= 0: nothing).
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max);
LPSTR lstrcat(LPSTR dst, LPCSTR src);
// Dictionary order: letters compared without case first (accented letters
// right after their plain letter), then accents, then lower case before upper.
// Punctuation and symbols sort before digits, digits before letters.
int lstrcmp(LPCSTR a, LPCSTR b);
// The same order, but strings that differ only in case are equal.
int lstrcmpi(LPCSTR a, LPCSTR b);

// Converts the string in place and returns it. A pointer whose high word is 0
// carries one character in its low byte: the converted character is returned the same way.
LPSTR AnsiUpper(LPSTR s);
LPSTR AnsiLower(LPSTR s);
// Converts len bytes (NULs included) in place; returns len. A length of 0 converts nothing.
UINT AnsiUpperBuff(LPSTR s, UINT len);
UINT AnsiLowerBuff(LPSTR s, UINT len);
// The next character (the same pointer at the terminator) and the previous one
// (start itself at the start).
LPSTR AnsiNext(LPCSTR current);
LPSTR AnsiPrev(LPCSTR start, LPCSTR current);

BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);

// Formats into out, which must hold 1024 bytes: never more than 1023 characters
// and the terminator. Conversions %d %i %u %x %X %c %s %% with the flags '-',
// '0' and '#', a width, a precision and the l size prefix. Without l, numbers
// are 16-bit (an int argument cut to 16 bits); with l they are 32-bit (a LONG
// or DWORD argument). No floating point. Returns the number of characters written.
int wsprintf(LPSTR out, LPCSTR format, ...);
int wvsprintf(LPSTR out, LPCSTR format, va_list args);
