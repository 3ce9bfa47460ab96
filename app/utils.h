// Small shared services: circular doubly linked lists with index access, a table of
// short strings known by small indexes, numeric text conversion with the
// international decimal separator, and a few string, block, rectangle and
// device-context helpers.
#pragma once

#include <cstdint>

#include "win/windows.h"

// ---- Lists ------------------------------------------------------------------------
// The first two fields of every record held in a list. A list is circular with a
// head node; an empty list's head points to itself both ways. Nodes are numbered
// from 1 in next-order; the head is node 0.
struct ListNode {
  ListNode* next;
  ListNode* prev;
};

ListNode* ListInit(ListNode* head);
// n = 0: the head; n > 0: the n-th node forward; n < 0: the -n-th node backward
// (-1 the last); null when there are fewer nodes or the head is null.
ListNode* ListNth(ListNode* head, int n);
// Links the node after ListNth(head, n - 1) for n > 0 and after ListNth(head, n) for
// n <= 0 (0 and 1 first, k the k-th, -1 last, also on an empty list); a backward
// walk may end on the head, so -(count + 1) puts the node first. 1 on success, 0 when
// the position does not exist or the node is null.
int ListInsertAt(ListNode* head, ListNode* node, int n);
// Unlinks and returns the n-th node (its own links stay as they were); null for n = 0
// or a missing node.
ListNode* ListUnlinkAt(ListNode* head, int n);
// Moves the node at `from` to position `to` (numbered as for ListInsertAt after the
// unlink); 1 on success. When `to` does not exist the node stays where it was and 0
// is returned.
int ListMoveTo(ListNode* head, int from, int to);
int ListCount(ListNode* head);
// 1-based position of the node; 0 when absent or either pointer is null.
int ListIndexOf(ListNode* head, ListNode* node);
// From `first`, following next links, calls callback(node, a, b) for every node until
// `stop` (not passed) or a null link; non-zero when `stop` was reached. The next link
// is read before the callback runs, so the callback may unlink its node.
using ListCallback = void (*)(ListNode* node, void* a, void* b);
int ListForEachUntil(ListNode* stop, ListNode* first, ListCallback callback, void* a, void* b);

// ---- Atoms ------------------------------------------------------------------------
// Indexes are 1-based positions in the index table, stable for the run; 0 is no atom.
struct AtomEntry {
  ATOM atom;
  char* string;  // private copy in the global heap
};
struct AtomTable {
  AtomEntry* entries;  // in the global heap
  uint16_t count;
  uint16_t capacity;
};
inline constexpr uint16_t ATOM_TABLE_GROWTH = 5;
inline constexpr int ATOM_COPY_SIZE = 33;  // the usual buffer: 32 characters and the NUL

uint16_t AtomAdd(const char* string);
// Adds like AtomAdd and returns the table's own copy; null on failure.
const char* AtomIntern(const char* string);
// The table's copy; "" for 0 or an index above the count.
const char* AtomString(uint16_t index);
// Copies at most size - 1 characters of the string into the buffer and returns the
// length copied; the table keeps the whole string.
int AtomCopy(uint16_t index, char* buffer, int size = ATOM_COPY_SIZE);
const AtomTable& AtomTableView();
// Frees the index table and its copies (the local atoms stay); for shut-down and tests.
void AtomTableFree();

// ---- Numeric strings ----------------------------------------------------------------
inline constexpr double REAL_MISSING = -1e308;  // a missing value: written as ""
inline constexpr int REAL_TEXT_SIZE = 64;       // buffer size for the real-to-text forms

// Signed 16-bit value after blanks, tabs and newlines and an optional sign, from the
// decimal digits that follow; longer numbers keep their low 16 bits; no digits: 0.
int16_t StrToInt(const char* string);
// The signed decimal text; returns a pointer to the terminating NUL.
char* IntToStr(int16_t value, char* buffer);
// After an optional sign, the position after the run of digits; null when none.
const char* StrSkipDigits(const char* string);
// 1 when the text is a real number with the given separator (0 stands for "."); else 0.
int StrIsReal(const char* string, char separator);
// Checks with StrIsReal and the international separator and converts; 1 on success,
// 0 when the syntax is wrong (out untouched). The caller's text is only read.
int StrToReal(const char* string, double* out);
// 10 significant digits in fixed notation when the decimal exponent fits the width,
// else RealToStrSci; trailing fraction zeros and a bare separator are dropped.
char* RealToStrFixed(double value, int width, char* buffer);
// 2 significant digits: "d<sep>dE+x" / "E-x", a leading "-" for negative values.
char* RealToStrSci(double value, char* buffer);
// Exactly `decimals` decimals. Text that would not fit `size` bytes is written in
// the scientific form instead.
char* RealToStrDecimals(double value, int decimals, char* buffer, int size = REAL_TEXT_SIZE);
// The separator the conversions use ("." when the preference is 0).
char RealSeparator();

// ---- Other strings and blocks ---------------------------------------------------------
// Copies at most n characters; when the limit is reached dest[n] is set to NUL (dest
// holds n + 1 bytes). Returns dest.
char* StrCopyN(char* dest, const char* source, int n);
// First position among the first count characters that differs from ch; null when
// all equal ch.
const char* StrSkipChar(const char* text, int count, char ch);
char* StrTrimRight(char* string);
// A copy in a new global heap block; null when it cannot be allocated.
char* StrDupBlk(const char* string);
// When the string ends in digits, stores their value and cuts them off; else out = 0.
void StrSplitTrailingNumber(char* string, int32_t* out);
// "%d" of the value with the layer's formatter (16-bit, as stored); returns the buffer.
char* IntToStrFmt(int value, char* buffer);
// A new zero-filled moveable global block of `size` bytes holding the string (at most
// size - 1 characters of it); 0 with error 9628 pushed when it cannot be allocated.
HGLOBAL GlobalStrAlloc(const char* string, DWORD size);
// A zero-initialised copy of a global block; 0 when it cannot be allocated.
HGLOBAL GlobalDup(HGLOBAL block);
// A new global block holding the window's text (0 on failure).
HGLOBAL WindowTextToGlobal(HWND window);
// Sets the window's text from the block (read no further than the block's size).
void GlobalToWindowText(HWND window, HGLOBAL block);

// Fits a rectangle of A's aspect into B, centred; rectangles have y growing upward
// (height = top - bottom). An A with zero width or height gives B unchanged.
void RectFitAspect(const RECT* aspect, const RECT* target, RECT* out);

HDC DcCreateCompatible();
void DcDelete(HDC dc);

// Sets the window's text to the product title (string 16 of list 2, as start-up
// takes it; "" while the list is not loaded).
void SetWindowToTitle(HWND window);
