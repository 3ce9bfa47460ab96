// Global and local memory: locks, growth in place, moves, stale handles.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "win/kernel.h"
#include "win/test_core.h"
#include "win/test_kernel.h"

namespace {

// Exercises the global and local heap calls through handles: a block is allocated, locked to get
// its address, written or inspected through that address, then unlocked and freed. AllZero is the
// shared probe for cleared memory; it reads exactly n bytes, and an n of 0 gives true. Tests that
// look for noted breaches empty the event log first, since earlier entries would be counted too.
// Most cases use chosen sizes and flags, while a seeded random run compares the heap with a model
// kept beside it.
bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i])
      return false;
  return true;
}

TEST(GlobalMemory, LockCountsShowInFlagsAndUnlockReportsTheRest) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(h, 0);
  // GMEM_LOCKCOUNT masks the count out of the flag word: it must read 0 on a new block and 2 after
  // two locks.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  void* p1 = GlobalLock(h);
  void* p2 = GlobalLock(h);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_FALSE(GlobalUnlock(h));  // an extra unlock changes nothing
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(GlobalFree(h), 0);
}

TEST(GlobalMemory, SizesAreExactAndZeroInitWorks) {
  // The sizes sit on both sides of the 4096-byte page and of 65536, so rounding inside the heap
  // would show: 4097 must be reported as 4097, not as two whole pages.
  for (DWORD size : {1u, 7u, 4095u, 4096u, 4097u, 65519u, 65536u, 65537u, 300000u}) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    ASSERT_NE(h, 0) << size;
    EXPECT_EQ(GlobalSize(h), size);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, size)) << size;
    std::memset(p, 0xAB, size);  // the whole block is writable
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

// Small blocks come back from a pool where earlier blocks were written: each new
// block, and every byte a block grows into, must still read as zero.
TEST(GlobalMemory, ReusedMemoryReadsAsZeroWhateverWasWrittenBefore) {
  // first is the size of the block that is dirtied and freed, second that of the block allocated
  // after it, and grown the size this second block is resized to. In the last row grown equals
  // second, so the check of the added bytes covers none.
  struct Case {
    DWORD first, second, grown;
    UINT flags;
  };
  const Case cases[] = {
      {100, 100, 200, GMEM_MOVEABLE},   // same size again, without GMEM_ZEROINIT
      {60000, 16, 65536, GMEM_MOVEABLE},  // a small block in the place of a large one, then grown
      {16, 60000, 65536, GHND},
      {65536, 65536, 65536, GMEM_FIXED},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {  // the freed block's memory is the next one's
      HGLOBAL a = GlobalAlloc(c.flags, c.first);
      ASSERT_NE(a, 0);
      // Every byte is made non-zero before the free, so anything left over from this block fails
      // the AllZero check on the next one.
      std::memset(GlobalLock(a), 0xEE, c.first);
      GlobalUnlock(a);
      GlobalFree(a);
      HGLOBAL b = GlobalAlloc(c.flags, c.second);
      ASSERT_NE(b, 0);
      auto* p = static_cast<unsigned char*>(GlobalLock(b));
      EXPECT_TRUE(AllZero(p, c.second)) << c.first << " then " << c.second;
      std::memset(p, 0x11, c.second);
      GlobalUnlock(b);
      // The flags are 0 even in the GHND row, so the zeroes expected below are not requested by
      // this call. The block is unlocked and may move, which is why p is fetched again afterwards.
      ASSERT_EQ(GlobalReAlloc(b, c.grown, 0), b);
      p = static_cast<unsigned char*>(GlobalLock(b));
      EXPECT_EQ(p[0], 0x11);
      // For 100 grown to 200, byte 0 must still be 0x11 and bytes 100 to 199 must be zero.
      EXPECT_TRUE(AllZero(p + c.second, c.grown - c.second)) << c.second << " grown to " << c.grown;
      EXPECT_EQ(GlobalHandle(p + c.grown - 1), b);
      GlobalUnlock(b);
      GlobalFree(b);
    }
  }
}

TEST(GlobalMemory, GrowthInsideTheReservationKeepsTheAddressAndData) {
  // The heap manager grows locked segments with flags 0 and treats a new address as an error.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1024);
  // This lock is held through the whole loop, so each resize meets a locked block. The lock and
  // unlock inside the loop only read the address again and bring the count back to one.
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 1024);
  // Sizes run 2048, 5048, 8048 and so on up to 65048, the last step that does not exceed 65519.
  for (DWORD size = 2048; size <= 65519; size += 3000) {
    ASSERT_EQ(GlobalReAlloc(h, size, 0), h) << size;
    EXPECT_EQ(GlobalSize(h), size);
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
  }
  EXPECT_EQ(p[0], 'x');
  EXPECT_EQ(p[1023], 'x');
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, ZeroInitOnGrowthClearsBytesLeftByAShrink) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  std::memset(p, 0xFF, 100);
  // Going down to 10 puts bytes 10 to 99 outside the block with 0xFF written in them. Growing back
  // must clear those 90 bytes and leave byte 9 alone. The lock is held throughout, so p stays
  // usable.
  ASSERT_EQ(GlobalReAlloc(h, 10, 0), h);
  ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_ZEROINIT), h);
  EXPECT_EQ(p[9], 0xFF);
  EXPECT_TRUE(AllZero(p + 10, 90));
  // Pages given back by a large shrink come back zeroed as well.
  ASSERT_EQ(GlobalReAlloc(h, 60000, GMEM_ZEROINIT), h);
  std::memset(p, 0xEE, 60000);
  ASSERT_EQ(GlobalReAlloc(h, 5, 0), h);
  ASSERT_EQ(GlobalReAlloc(h, 60000, GMEM_ZEROINIT), h);
  EXPECT_TRUE(AllZero(p + 5, 60000 - 5));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, GrowthPastTheReservationMovesOnlyUnlockedMoveableBlocks) {
  struct Case {
    UINT allocFlags;
    UINT reallocFlags;
    bool locked;
    bool succeeds;
  };
  // Each row grows 1000 bytes to 200000. An unlocked moveable block may move even with flags 0, a
  // lock forbids it whatever the flags say, and a fixed block moves only when GMEM_MOVEABLE is
  // passed to the resize.
  const Case cases[] = {
      {GMEM_MOVEABLE, 0, false, true},
      {GMEM_MOVEABLE, 0, true, false},
      {GMEM_MOVEABLE, GMEM_MOVEABLE, true, false},
      {GMEM_FIXED, 0, false, false},
      {GMEM_FIXED, GMEM_MOVEABLE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alloc " << c.allocFlags << " realloc " << c.reallocFlags << " locked "
                                    << c.locked);
    HGLOBAL h = GlobalAlloc(c.allocFlags, 1000);
    // p is used again only in the failing rows, where the block has stayed in its place.
    auto* p = static_cast<char*>(GlobalLock(h));
    std::strcpy(p, "kept");
    if (!c.locked)
      GlobalUnlock(h);
    HGLOBAL r = GlobalReAlloc(h, 200000, c.reallocFlags);
    if (c.succeeds) {
      EXPECT_EQ(r, h);
      EXPECT_EQ(GlobalSize(h), 200000u);
      // The handle is unchanged but the address may differ, so the block is locked again before
      // its contents are read.
      auto* q = static_cast<char*>(GlobalLock(h));
      EXPECT_STREQ(q, "kept");
      q[199999] = 1;
      EXPECT_EQ(GlobalHandle(q + 150000), h);
      GlobalUnlock(h);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(GlobalSize(h), 1000u);  // the old block is untouched
      EXPECT_STREQ(p, "kept");
    }
    if (c.locked)
      GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0);
  }
}

TEST(GlobalMemory, GlobalHandleFindsTheBlockOfAnyInnerAddress) {
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 500);
  // 70000 bytes is more than 65536, so looking up offset 69999 tests an address beyond the first
  // 64 KB of a block.
  HGLOBAL b = GlobalAlloc(GMEM_FIXED, 70000);
  auto* pa = static_cast<char*>(GlobalLock(a));
  auto* pb = static_cast<char*>(GlobalLock(b));
  EXPECT_EQ(GlobalHandle(pa), a);
  EXPECT_EQ(GlobalHandle(pa + 499), a);
  EXPECT_EQ(GlobalHandle(pa + 500), 0);  // one past the end belongs to no block
  EXPECT_EQ(GlobalHandle(pb + 69999), b);
  int local = 0;
  // A stack address and null belong to no heap block, and both give 0 instead of a handle.
  EXPECT_EQ(GlobalHandle(&local), 0);
  EXPECT_EQ(GlobalHandle(nullptr), 0);
  GlobalFree(a);
  EXPECT_EQ(GlobalHandle(pa), 0);
  GlobalFree(b);
}

TEST(GlobalMemory, StaleAndForeignHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_EQ(GlobalFree(h), 0);
  // Cleared after the valid free, so the events looked for below come from the calls on the stale
  // handle. At least one is required, not one for each call.
  plat::test::ClearEvents();
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalReAlloc(h, 20, 0), 0);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFree(h), h);  // failure: the handle comes back
  EXPECT_FALSE(plat::test::Events("contract").empty());
  // A local handle is not a global one, and 0 is never valid.
  HLOCAL l = LocalAlloc(LMEM_MOVEABLE, 10);
  // Global and local handle values might coincide, so the lock is expected to fail only when
  // GlobalSize does not know the value.
  if (GlobalSize(l) == 0) {
    EXPECT_EQ(GlobalLock(l), nullptr);
  }
  EXPECT_EQ(GlobalLock(0), nullptr);
  LocalFree(l);
}

TEST(GlobalMemory, FreedHandlesAreNotReusedAtOnce) {
  std::set<HGLOBAL> freed;
  for (int i = 0; i < 50; ++i) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, 0);
    // No handle freed in an earlier round may come back within these 50 allocations; quick reuse
    // would let a stale handle reach another owner's block.
    EXPECT_EQ(freed.count(h), 0u);
    GlobalFree(h);
    freed.insert(h);
  }
}

TEST(GlobalMemory, FreeingALockedBlockFreesItAndNotesTheBreach) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(GlobalLock(h), nullptr);
  // Cleared so that the single event counted below is the one from freeing with a lock held. The
  // free itself still reports success, which is 0.
  plat::test::ClearEvents();
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(plat::test::Events("contract").size(), 1u);
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST(GlobalMemory, DiscardAndModify) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 64);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDABLE);
  // A locked block is not discarded.
  ASSERT_NE(GlobalLock(h), nullptr);
  // A refused discard gives 0, a successful one gives the handle. The handle then stays valid with
  // size 0 and cannot be locked until a resize gives it memory.
  EXPECT_EQ(GlobalDiscard(h), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalDiscard(h), h);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  // Giving it memory again brings it back, zeroed.
  EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);
  EXPECT_FALSE(GlobalFlags(h) & GMEM_DISCARDED);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 32));
  GlobalUnlock(h);
  // GMEM_MODIFY changes the attributes only.
  EXPECT_EQ(GlobalReAlloc(h, 999999, GMEM_MODIFY), h);
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_FALSE(GlobalFlags(h) & GMEM_DISCARDABLE);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDABLE);
  GlobalFree(h);

  // A moveable block of no bytes starts out discarded.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, 0);
  EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  GlobalFree(empty);
}

TEST(GlobalMemory, SharedBlocksBehaveLikeOthersAndSayTheyAreShared) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 70);
  ASSERT_NE(h, 0);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DDESHARE);
  EXPECT_NE(GlobalLock(h), nullptr);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, HugeRequestsFailCleanlyAndFreeSpaceIsLarge) {
  // This is the largest DWORD, so rounding it up in 32 bits would wrap to a small number. The
  // request has to fail instead of yielding a tiny block.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFu), 0);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  EXPECT_EQ(GlobalReAlloc(h, 0xFFFFFFFFu, GMEM_MOVEABLE), 0);
  EXPECT_EQ(GlobalSize(h), 10u);
  GlobalFree(h);
  EXPECT_GE(GlobalCompact(0), 131072u);
  EXPECT_GE(GetFreeSpace(0), 131072u);
}

TEST(GlobalMemory, HandlesComeInBlocksOf256AndNeverBroadcast) {
  // With 256 handles to a group, 600 live ones need at least three groups.
  std::vector<HGLOBAL> hs;
  for (int i = 0; i < 600; ++i)
    hs.push_back(GlobalAlloc(GMEM_MOVEABLE, 1));
  for (HGLOBAL h : hs) {
    EXPECT_GE(h, 0x100);  // the stand-in for the broker hands out 0x100 upward
    EXPECT_NE(h, 0xFFFF);
  }
  // Read before the frees and compared as a difference, so blocks left alive elsewhere do not
  // disturb the result.
  size_t live = plat::test::LiveGlobalBlocks();
  for (HGLOBAL h : hs)
    GlobalFree(h);
  EXPECT_EQ(plat::test::LiveGlobalBlocks(), live - hs.size());
}

// Random sequences of allocations, resizes, locks and frees: every live block
// keeps its bytes and its address while locked, GlobalHandle finds it, and no
// freed handle is ever answered as live.
TEST(GlobalMemory, RandomSequencesKeepEveryBlockIntact) {
  // The model of one block: the size it should report, the value each byte should hold and the
  // locks this test holds on it. Between steps, locked is null exactly when locks is 0.
  struct Live {
    DWORD size;
    unsigned char fill;
    int locks;
    char* locked;  // address while locked
  };
  // The fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
  std::mt19937 rng(12345);
  std::map<HGLOBAL, Live> live;
  std::set<HGLOBAL> dead;
  // Takes one lock of its own and gives it back, leaving the model's count true. Bytes 0, 997,
  // 1994 and so on are sampled, plus the last one, to keep large blocks cheap. A failed ASSERT
  // here leaves only the lambda, not the test.
  auto check = [&](HGLOBAL h, const Live& b) {
    ASSERT_EQ(GlobalSize(h), b.size);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    if (b.locked) {
      ASSERT_EQ(reinterpret_cast<char*>(p), b.locked);
    }
    for (DWORD i = 0; i < b.size; i += 997)
      ASSERT_EQ(p[i], b.fill);
    if (b.size)
      ASSERT_EQ(p[b.size - 1], b.fill);
    ASSERT_EQ(GlobalHandle(p + b.size / 2), h);
    GlobalUnlock(h);
  };
  for (int step = 0; step < 3000; ++step) {
    int op = static_cast<int>(rng() % 5);
    // With no live block there is nothing to pick, and the modulo by live.size() below would
    // divide by zero, so such a step allocates whatever op says.
    if (op == 0 || live.empty()) {
      // One time in four the limit is 150000 bytes, otherwise 3000, which mixes small blocks with
      // ones above 64 KB. Adding 1 avoids size 0, which would give a discarded block that cannot
      // be locked.
      DWORD size = 1 + rng() % (rng() % 4 == 0 ? 150000 : 3000);
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
      ASSERT_NE(h, 0);
      ASSERT_EQ(live.count(h), 0u);
      dead.erase(h);  // a value may come back only after a long delay
      auto fill = static_cast<unsigned char>(rng());
      auto* p = static_cast<char*>(GlobalLock(h));
      std::memset(p, fill, size);
      GlobalUnlock(h);
      live[h] = {size, fill, 0, nullptr};
      continue;
    }
    auto it = live.begin();
    std::advance(it, rng() % live.size());
    HGLOBAL h = it->first;
    Live& b = it->second;
    if (op == 1) {
      DWORD size = 1 + rng() % 200000;
      HGLOBAL r = GlobalReAlloc(h, size, GMEM_ZEROINIT);
      if (r == 0) {
        ASSERT_GT(b.locks, 0);  // only a locked block may refuse to move
      } else {
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        // Growth adds zero bytes, so the whole block is filled again to keep each byte equal to
        // b.fill. After a refused resize the model stays as it was.
        std::memset(p, b.fill, size);
        GlobalUnlock(h);
        b.size = size;
      }
    } else if (op == 2 && b.locks < 3) {
      // The first lock records the address and later ones must return the same. The test holds at
      // most three locks on a block; a step whose condition fails does nothing.
      char* p = static_cast<char*>(GlobalLock(h));
      if (b.locked) {
        ASSERT_EQ(p, b.locked);
      }
      b.locked = p;
      ++b.locks;
    } else if (op == 3 && b.locks > 0) {
      GlobalUnlock(h);
      if (--b.locks == 0)
        b.locked = nullptr;
    } else if (op == 4) {
      // The contents are checked while the locks are still held. Each lock is then released, so
      // that the block is not freed locked.
      check(h, b);
      while (b.locks-- > 0)
        GlobalUnlock(h);
      ASSERT_EQ(GlobalFree(h), 0);
      // The erase ends the life of b, but h is a copy of the key and can still go into the dead
      // set.
      live.erase(it);
      dead.insert(h);
    }
    if (step % 100 == 0) {
      for (const auto& [lh, lb] : live)
        check(lh, lb);
      for (HGLOBAL d : dead)
        ASSERT_EQ(GlobalSize(d), 0u) << d;
    }
  }
  for (auto& [h, b] : live) {
    while (b.locks-- > 0)
      GlobalUnlock(h);
    GlobalFree(h);
  }
}

TEST(LocalMemory, FollowsTheSameRules) {
  HLOCAL h = LocalAlloc(LHND, 300);
  ASSERT_NE(h, 0);
  EXPECT_EQ(LocalSize(h), 300u);
  auto* p = static_cast<char*>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 300));
  std::strcpy(p, "rect");
  EXPECT_EQ(LocalReAlloc(h, 4000, LMEM_ZEROINIT), h);
  // The second lock makes the count two, so the first unlock below gives true and the second
  // false. The address must equal p because the block was locked during the resize.
  EXPECT_EQ(LocalLock(h), p);
  EXPECT_TRUE(AllZero(p + 300, 3700));
  EXPECT_TRUE(LocalUnlock(h));
  EXPECT_FALSE(LocalUnlock(h));
  EXPECT_EQ(LocalFree(h), 0);
  EXPECT_EQ(LocalLock(h), nullptr);
  EXPECT_EQ(LocalFree(h), h);
  EXPECT_EQ(LocalSize(h), 0u);
}

}  // namespace
