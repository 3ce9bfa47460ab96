// Global and local memory blocks behind 16-bit handles.
//
// A block never moves while it grows inside the address space reserved for it
// (at least 64 KiB, or the next power of two above the request), so pointers
// taken by GlobalLock stay valid across GlobalReAlloc. Growth beyond the
// reservation moves the block, and is allowed only for an unlocked moveable one.
// GlobalSize is exactly the size asked for.
#pragma once

#include "win/types.h"

// Allocation flags (GlobalAlloc, GlobalReAlloc).
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results: attributes in the high byte, the lock count in the low byte.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Grows or shrinks in place where the reservation allows. With GMEM_MODIFY only
// the attributes change (GMEM_DISCARDABLE; GMEM_MOVEABLE makes a fixed block
// moveable). Size 0 with GMEM_MOVEABLE discards an unlocked block: the handle
// stays valid, GlobalLock gives null until a later GlobalReAlloc gives it memory.
// Returns the handle (unchanged), or 0 with the old block intact.
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
// 0 on success; the handle itself when it is not a live block. A locked block
// is freed all the same (a contract note is logged).
HGLOBAL GlobalFree(HGLOBAL mem);
// The block's address (counted), or null for a stale handle or a discarded block.
void* GlobalLock(HGLOBAL mem);
// FALSE when the lock count is now 0 (or was already 0, or the handle is stale).
BOOL GlobalUnlock(HGLOBAL mem);
DWORD GlobalSize(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);
// The handle of the block that holds the address (any address inside it), or 0.
HGLOBAL GlobalHandle(const void* address);
// Largest free block: a large fixed figure, memory being plentiful.
DWORD GlobalCompact(DWORD minFree);
DWORD GetFreeSpace(UINT flags);
#define GlobalDiscard(h) GlobalReAlloc((h), 0, GMEM_MOVEABLE)

// Local memory: a second table with the same rules.
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags);
HLOCAL LocalFree(HLOCAL mem);
void* LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
UINT LocalSize(HLOCAL mem);
