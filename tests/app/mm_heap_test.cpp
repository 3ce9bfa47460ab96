// Named heaps: block sizes, first fit, segment limits, statistics and checking.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"

namespace {

// The two vectors collect what the sinks below receive. SetUp empties them, so a test sees text
// from its own MMInit onwards and nothing from an earlier test.
std::vector<std::string> g_reports;
std::vector<std::string> g_log;
// Copies the text into a string at once, so tests can read it after the call that produced it has
// returned.
void CaptureReport(const char* t) { g_reports.emplace_back(t); }
void CaptureLog(const char* t) { g_log.emplace_back(t); }

class HeapTest : public ::testing::Test {
 protected:
  // The sinks go in before MMInit so that its messages are captured too. MMTestFailAllocAfter(-1)
  // switches injected failure off; a count of 0 makes the very next allocation fail. If the last
  // assertion fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    ErrClear();
    g_reports.clear();
    g_log.clear();
    MMSetReportSink(CaptureReport);
    MMSetLogSink(CaptureLog);
    MMSetDebugFlags(0);
    MMTestFailAllocAfter(-1);
    ASSERT_EQ(MMInit("/tmp"), 0);
  }
  void TearDown() override {
    MMTestFailAllocAfter(-1);
    MMSetDebugFlags(0);
    MMTerminate();
    ErrClear();
  }
  // Returns a copy taken at the moment of the call, so a test must call it again after each
  // change. If the query fails, the test is marked failed and the caller goes on with the zeroed
  // entry.
  static MMHeapEntry Stats(MMHeapHandle h) {
    MMHeapEntry s{};
    EXPECT_EQ(MMHeapGetStats(h, &s), 1);
    return s;
  }
};

TEST_F(HeapTest, InitCreatesTheTwoLockedProgramHeaps) {
  EXPECT_EQ(MMIsInitialised(), 1);
  ASSERT_NE(GlobalHeap(), nullptr);
  ASSERT_NE(TempGlobalHeap(), nullptr);
  // A heap created with flags 0 starts with one lock, so these two hold one more than an ordinary
  // heap.
  EXPECT_EQ(MMHeapLockCount(GlobalHeap()), 2);
  EXPECT_EQ(MMHeapLockCount(TempGlobalHeap()), 2);
  MMHeapEntry s = Stats(GlobalHeap());
  EXPECT_STREQ(s.name, "GlobalHeap");
  EXPECT_EQ(s.segmentCount, 1);
  EXPECT_EQ(s.totalBytes, 1023u);
  char name[MM_NAME_SIZE];
  // A null handle starts the walk, and each handle returned leads to the next heap. The name
  // buffer is filled on the way.
  MMHeapHandle h = MMHeapNext(nullptr, name);
  EXPECT_EQ(h, GlobalHeap());
  EXPECT_STREQ(name, "GlobalHeap");
  h = MMHeapNext(h, name);
  EXPECT_EQ(h, TempGlobalHeap());
  EXPECT_STREQ(name, "TempGlobalHeap");
  // The end of the walk also empties the name, so the buffer does not keep the last heap's name.
  EXPECT_EQ(MMHeapNext(h, name), nullptr);
  EXPECT_STREQ(name, "");
}

// An odd request goes up to the next even size, 3 to 4 and 101 to 102, and a request of 0 still
// gets a real block of 2 bytes.
TEST_F(HeapTest, RequestSizesRoundToEvenWithTwoBytesAtLeast) {
  struct Case {
    uint16_t request;
    uint16_t dataSize;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {7, 8}, {100, 100}, {101, 102}};
  MMHeapHandle h = MMHeapCreate("sizes", 4096, 512, 0);
  ASSERT_NE(h, nullptr);
  uint32_t inUse = 0;
  for (const Case& c : cases) {
    void* p = MMHeapSBlkAlloc(h, c.request, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MMBlockSize(p), c.dataSize) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << "records are read in place";
    // Adds up the rounded sizes, not the requests: 2 + 2 + 2 + 4 + 8 + 100 + 102 = 220, which
    // bytesInUse must equal because it leaves out headers.
    inUse += c.dataSize;
  }
  MMHeapEntry s = Stats(h);
  EXPECT_EQ(s.bytesInUse, inUse);
  EXPECT_EQ(s.blockCount, std::size(cases));
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, ZeroFillAndFirstFitReuse) {
  MMHeapHandle h = MMHeapCreate("fit", 4096, 512, 0);
  auto* a = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 40, 0));
  auto* b = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 40, 0));
  auto* c = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 40, 0));
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // Dirties the block before it is freed, so that zeros found in it later come from the zero-fill
  // flag and not from fresh memory.
  std::memset(b, 0x5A, 40);
  EXPECT_EQ(MMHeapSBlkFree(b), 0);
  // Freeing b leaves a hole of 48 bytes, 40 data bytes and a 4-byte header rounded up to 8. A
  // request for 48 needs 52, rounded to 56, so it has to go behind c.
  auto* big = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 48, 0));
  EXPECT_GT(big, c) << "a hole too small is passed over";
  auto* again = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 40, 1));
  EXPECT_EQ(again, b) << "first fit takes the hole of exactly the size";
  for (int i = 0; i < 40; ++i) ASSERT_EQ(again[i], 0);
  // Freeing null is reported as a failure, 1, and touches no heap.
  EXPECT_EQ(MMHeapSBlkFree(nullptr), 1);
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, AFreeBlockTooSmallToSplitIsPassedOver) {
  MMHeapHandle h = MMHeapCreate("tail", 0, 0, 0);
  ASSERT_EQ(Stats(h).totalBytes, 1023u);  // 995 usable bytes
  void* big = MMHeapSBlkAlloc(h, 972, 0);  // takes 976, leaving a 19-byte free block
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Stats(h).freeBytes, 19u);
  // 12 data bytes need a 16-byte block: 19 is 3 larger, so it is neither taken nor split;
  // the segment grows in place and the grown free block serves.
  void* small = MMHeapSBlkAlloc(h, 12, 0);
  ASSERT_NE(small, nullptr);
  MMHeapEntry s = Stats(h);
  EXPECT_EQ(s.segmentCount, 1);
  EXPECT_GT(s.totalBytes, 1023u);
  // The new block begins where the 19-byte free block began. Both headers are the same length, so
  // the two data pointers lie exactly one footprint of 976 bytes apart.
  EXPECT_EQ(static_cast<uint8_t*>(small), static_cast<uint8_t*>(big) + 976);
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, FreeMergesNeighboursBackIntoOneBlock) {
  MMHeapHandle h = MMHeapCreate("merge", 2048, 512, 0);
  MMHeapEntry before = Stats(h);
  std::vector<void*> blocks;
  // Each block of 30 takes 40 bytes with header and rounding, so all ten, 400 bytes, fit in the
  // first segment.
  for (int i = 0; i < 10; ++i) blocks.push_back(MMHeapSBlkAlloc(h, 30, 0));
  // Free in an order that needs merging on both sides.
  for (int i : {1, 3, 2, 0, 9, 5, 7, 6, 8, 4}) EXPECT_EQ(MMHeapSBlkFree(blocks[i]), 0);
  MMHeapEntry after = Stats(h);
  EXPECT_EQ(after.bytesInUse, 0u);
  EXPECT_EQ(after.blockCount, 0);
  // Equality with the starting value shows that headers and rounding bytes come back along with
  // the data bytes.
  EXPECT_EQ(after.freeBytes, before.freeBytes);
  void* whole = MMHeapSBlkAlloc(h, static_cast<uint16_t>(before.freeBytes - 8), 0);
  EXPECT_NE(whole, nullptr);
  EXPECT_EQ(Stats(h).segmentCount, 1);
}

// One block of 60000 bytes fills most of a segment and two cannot share one, so every allocation
// needs a segment to itself. The root starts small and must grow to take the first block,
// otherwise the loop would need one segment more than the limit.
TEST_F(HeapTest, SegmentsGrowThenAddUpToSixteenAndNoMore) {
  MMHeapHandle h = MMHeapCreate("limits", 0, 0, 0);
  std::vector<void*> blocks;
  for (int i = 0; i < MM_MAX_SEGMENTS; ++i) {
    void* p = MMHeapSBlkAlloc(h, 60000, 0);
    ASSERT_NE(p, nullptr) << i;
    blocks.push_back(p);
  }
  MMHeapEntry s = Stats(h);
  EXPECT_EQ(s.segmentCount, MM_MAX_SEGMENTS);
  for (int i = 0; i < s.segmentCount; ++i) EXPECT_LE(s.segments[i].size, MM_MAX_SEGMENT_SIZE);
  // Empties the error stack so that the single entry counted below can only come from the
  // allocation that follows.
  ErrClear();
  EXPECT_EQ(MMHeapSBlkAlloc(h, 60000, 0), nullptr);
  EXPECT_EQ(Stats(h).segmentCount, MM_MAX_SEGMENTS);
  uint16_t flags = 0xFFFF;
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, &flags, &id), 1);
  EXPECT_EQ(id, ERR_NOMEMORY);
  EXPECT_STREQ(ErrStackView().entries[0].args[0], "HeapBlkAlloc");
  // The failed allocation leaves the low-memory state set after it returns; MMClearLowMemory is
  // what resets it here.
  EXPECT_EQ(MMIsLowMemory(), 1);
  MMClearLowMemory();
  EXPECT_EQ(MMIsLowMemory(), 0);
  EXPECT_EQ(MMHeapValidate(h), 1);

  // The last block of a non-root segment gives the segment back; the root stays.
  MMHeapSBlkFree(blocks.back());
  EXPECT_EQ(Stats(h).segmentCount, MM_MAX_SEGMENTS - 1);
  // The first block lives in the root segment, so freeing it leaves the count where it was,
  // although the segment is then empty.
  MMHeapSBlkFree(blocks.front());
  EXPECT_EQ(Stats(h).segmentCount, MM_MAX_SEGMENTS - 1);
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, RequestsThatNoSegmentCanHoldFail) {
  MMHeapHandle h = MMHeapCreate("huge", 0, 0, 0);
  EXPECT_EQ(MMHeapSBlkAlloc(h, 65500, 0), nullptr);
  // Rounding 65535 up to even gives 65536, which does not fit in 16 bits. The request has to be
  // refused, since a size wrapped to 0 would pass for a tiny one.
  EXPECT_EQ(MMHeapSBlkAlloc(h, 65535, 0), nullptr);
  EXPECT_NE(MMHeapSBlkAlloc(h, MM_MAX_ALLOC, 0), nullptr);
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, ResizeKeepsShrinksAndMoves) {
  MMHeapHandle h = MMHeapCreate("resize", 4096, 0, 0);
  auto* a = static_cast<char*>(MMHeapSBlkAlloc(h, 20, 0));
  std::memcpy(a, "0123456789abcdefghij", 20);
  // A shrink returns the same pointer and keeps the recorded size of 20, so the surplus bytes are
  // not given back.
  EXPECT_EQ(MMHeapSBlkResize(a, 10, 0), a) << "smaller changes nothing";
  EXPECT_EQ(MMBlockSize(a), 20);
  auto* grown = static_cast<char*>(MMHeapSBlkResize(a, 100, 1));
  EXPECT_EQ(grown, a) << "free space right after it: grown in place";
  EXPECT_EQ(MMBlockSize(grown), 100);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdefghij", 20), 0);
  // With flag 1 only the added bytes, 20 to 99, are cleared; the first 20 keep their contents.
  for (int i = 20; i < 100; ++i) ASSERT_EQ(grown[i], 0);
  // This block takes the space right behind grown, so the next resize cannot extend in place and
  // has to move the data.
  void* wall = MMHeapSBlkAlloc(h, 8, 0);
  auto* moved = static_cast<char*>(MMHeapSBlkResize(grown, 300, 0));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, grown);
  EXPECT_EQ(std::memcmp(moved, "0123456789abcdefghij", 20), 0);
  // 300 + 8: the old 100-byte block is no longer counted, so the move has freed it.
  EXPECT_EQ(Stats(h).bytesInUse, 300u + MMBlockSize(wall));

  MMTestFailAllocAfter(0);
  void* wall2 = moved + 300;  // not used; the next resize must move and cannot
  (void)wall2;
  MMHeapSBlkAlloc(h, 8, 0);   // fails (injected)
  MMTestFailAllocAfter(-1);
  // First fit puts this block into the hole that grown left, with wall further behind it. There is
  // no room to extend it to 4000 bytes in place.
  void* after = MMHeapSBlkAlloc(h, 8, 0);
  // Armed only after that block exists, so the injected failure falls on the resize. A null result
  // leaves the caller owning the old block.
  MMTestFailAllocAfter(0);
  EXPECT_EQ(MMHeapSBlkResize(after, 4000, 0), nullptr);
  EXPECT_EQ(MMBlockSize(after), 8) << "the old block stays valid";
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, NamesLocksAndStamps) {
  std::string forty(40, 'n');
  MMHeapHandle h = MMHeapCreate(forty.c_str(), 0, 0, 1);
  ASSERT_NE(h, nullptr);
  MMHeapEntry s = Stats(h);
  // A name is cut to 31 characters plus the terminating zero.
  EXPECT_EQ(std::string(s.name), forty.substr(0, 31));
  EXPECT_EQ(s.lockCount, 0) << "flag bit 0 starts unlocked";
  // Unlocking at 0 returns 0 and the count does not go below it.
  EXPECT_EQ(MMHeapUnlock(h), 0);
  EXPECT_EQ(Stats(h).lruStamp, 0u) << "unlocking an unlocked heap stamps nothing";
  EXPECT_EQ(MMHeapLock(h), 1);
  // The result is 1 again although the count is now 2, so it does not give the number of locks.
  EXPECT_EQ(MMHeapLock(h), 1);
  EXPECT_EQ(MMHeapUnlock(h), 1);
  EXPECT_EQ(MMHeapUnlock(h), 0);
  MMHeapHandle g = MMHeapCreate("second", 0, 0, 1);
  MMHeapLock(g);
  MMHeapUnlock(g);
  // The unlock that brought h to 0 stamped it, and the next heap to reach 0, g, gets the following
  // number.
  EXPECT_EQ(Stats(g).lruStamp, Stats(h).lruStamp + 1) << "the counter advances after each stamp";
  // Both new heaps are unlocked here, yet trimming releases nothing and returns 0.
  EXPECT_EQ(MMTrimHeaps(100000), 0u);
}

TEST_F(HeapTest, ClearAndKill) {
  MMHeapHandle h = MMHeapCreate("clear", 0, 0, 0);
  // Two blocks of 40000 cannot share a segment, so the heap is certain to have several before it
  // is cleared.
  for (int i = 0; i < 4; ++i) ASSERT_NE(MMHeapSBlkAlloc(h, 40000, 0), nullptr);
  EXPECT_GT(Stats(h).segmentCount, 1);
  EXPECT_EQ(MMHeapClear(h), 0);
  MMHeapEntry s = Stats(h);
  EXPECT_EQ(s.segmentCount, 1);
  EXPECT_EQ(s.bytesInUse, 0u);
  EXPECT_EQ(s.blockCount, 0);
  // Compared with the root's present size and not with 1023, because the root may have grown to
  // hold one of the large blocks.
  EXPECT_EQ(s.totalBytes, s.segments[0].size);
  EXPECT_EQ(s.freeBytes, s.totalBytes - MM_SEGMENT_HEADER);
  EXPECT_NE(MMHeapSBlkAlloc(h, 100, 0), nullptr);
  EXPECT_EQ(MMHeapKill(h), 0);
  EXPECT_EQ(MMHeapSBlkAlloc(h, 10, 0), nullptr) << "a killed heap is no heap";
  EXPECT_EQ(MMHeapKill(h), 0) << "an unknown handle does nothing";
  // The freed entry is reused by the next heap.
  MMHeapHandle again = MMHeapCreate("reuse", 0, 0, 0);
  ASSERT_NE(again, nullptr);
  int count = 0;
  // Walks the whole table: the two program heaps and the new one. The killed heap must not turn up
  // as a fourth.
  for (MMHeapHandle it = MMHeapNext(nullptr, nullptr); it; it = MMHeapNext(it, nullptr)) ++count;
  EXPECT_EQ(count, 3);
}

TEST_F(HeapTest, StatisticsRowsAndFile) {
  MMHeapHandle h = MMHeapCreate("Stats Heap", 2048, 0, 0);
  MMHeapSBlkAlloc(h, 100, 0);
  MMHeapSBlkAlloc(h, 50, 0);
  MMHeapEntry s = Stats(h);
  EXPECT_EQ(s.totalBytes, 2047u);
  // Free bytes and the footprints of the blocks fill the usable area.
  EXPECT_EQ(s.freeBytes + 104 + 56, s.totalBytes - MM_SEGMENT_HEADER);
  // The name is padded to 14 and the numbers are right-aligned. Free bytes are 2047 - 28 - 160 =
  // 1859, so four blanks are put in front to fill the column of 8.
  EXPECT_EQ(MMStatsRow(h), "Stats Heap    \t    2047\t     150\t" + std::to_string(s.freeBytes).insert(0, 8 - std::to_string(s.freeBytes).size(), ' ') +
                               "\t       2\t   1\t0");
  // Takes the lock count from 1 to 0, so that the file has one unlocked heap to count.
  MMHeapUnlock(h);
  std::string file = MMStatsFileText();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(file.rfind("Heaps\t3\r\nTotal\t", 0), 0u) << file;
  EXPECT_NE(file.find("Unlocked heaps\t1\r\nUnlocked total\t2047\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Stats Heap\t2047\t150\t"), std::string::npos) << file;
}

TEST_F(HeapTest, CheckingFindsCorruptionAndRefusesBadPointers) {
  MMHeapHandle h = MMHeapCreate("check", 2048, 0, 0);
  auto* a = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 16, 0));
  auto* b = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 16, 0));
  EXPECT_EQ(MMHeapSBlkFree(a + 2), 1) << "not the start of a block";
  EXPECT_EQ(MMHeapSBlkFree(b), 0);
  EXPECT_EQ(MMHeapSBlkFree(b), 1) << "a second free of the same block";
  // The inner pointer and the second free must each have produced a report; the last one belongs
  // to the second free.
  ASSERT_GE(g_reports.size(), 2u);
  EXPECT_NE(g_reports.back().find("Attempt to reference free ptr"), std::string::npos) << g_reports.back();
  int stackVar = 0;
  EXPECT_EQ(MMHeapSBlkFree(&stackVar), 1);
  // The refused frees have left the heap's structure intact.
  EXPECT_EQ(MMHeapValidate(h), 1);
  a[-4] = 0x11;  // damage the tag of a's header
  g_reports.clear();
  EXPECT_EQ(MMHeapValidate(h), 0);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports[0].rfind("Corrupt Heap (", 0), 0u) << g_reports[0];
  // Putting the tag byte back makes the heap pass again, which shows that this byte alone caused
  // the failure. It also leaves TearDown an undamaged heap to terminate.
  a[-4] = 0xBA;
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, FillChecksFreeBlocksUnderDebugFlag) {
  // Set before the heap is created, so its free space is under the fill check from the start.
  MMSetDebugFlags(MM_DBG_FILL);
  MMHeapHandle h = MMHeapCreate("fill", 2048, 0, 0);
  auto* a = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, 64, 0));
  // Stands between the block freed next and the free space at the end, which keeps the two from
  // merging.
  MMHeapSBlkAlloc(h, 8, 0);
  MMHeapSBlkFree(a);
  EXPECT_EQ(MMHeapValidate(h), 1);
  a[20] = 0;  // write into freed memory
  g_reports.clear();
  EXPECT_EQ(MMHeapValidate(h), 0);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports[0].rfind("Corrupted free block at '", 0), 0u) << g_reports[0];
}

TEST_F(HeapTest, ObsoleteFormsLogAndForward) {
  MMHeapHandle h = MMHeapCreate("old", 2048, 0, 0);
  void* p = MMHeapBlkAlloc(h, 10, 0);
  ASSERT_NE(p, nullptr);
  p = MMHeapBlkResize(p, 20, 0);
  p = MMBlkResize(p, 30, 0);
  // Exactly three lines: each old form logs once, and the forms they forward to add none with the
  // debug flags at 0.
  ASSERT_EQ(g_log.size(), 3u);
  EXPECT_EQ(g_log[0], "OBSOLETE FUNCTION - MMHeapBlkAlloc - use MMHeapSBlkAlloc\r\n");
  EXPECT_EQ(g_log[1], "OBSOLETE FUNCTION - MMHeapBlkResize - use MMHeapSBlkResize\r\n");
  EXPECT_EQ(g_log[2], "OBSOLETE FUNCTION - MMBlkResize - use MMHeapSBlkResize\r\n");
  EXPECT_EQ(MMBlockSize(p), 30);
}

TEST_F(HeapTest, TraceLinesFollowFlagAndLevel) {
  MMSetDebugFlags(MM_DBG_LOG);
  MMSetLogLevel(2);
  MMHeapHandle h = MMHeapCreate("trace", 0, 7, 0);
  void* p = MMHeapSBlkAlloc(h, 10, 0);
  ASSERT_FALSE(g_log.empty());
  // The last line is still the one from the creation although an allocation followed, so at level
  // 2 allocations are not traced. The handle's printed value varies, so only the start and the end
  // are compared.
  EXPECT_EQ(g_log.back().rfind("MMHeapCreate (trace, 0, 7, 0) -> ", 0), 0u) << g_log.back();
  EXPECT_EQ(g_log.back().substr(g_log.back().size() - 4), ":0\r\n");
  size_t atLevel2 = g_log.size();
  MMSetLogLevel(3);
  MMHeapSBlkFree(p);
  ASSERT_EQ(g_log.size(), atLevel2 + 1);
  EXPECT_EQ(g_log.back().rfind("MMHeapSBlkFree (", 0), 0u) << g_log.back();
  EXPECT_NE(g_log.back().find(") [10]\r\n"), std::string::npos) << g_log.back();
  // Replaces the trace flag, so the null-pointer message is the only line the next free can log.
  MMSetDebugFlags(MM_DBG_NULLFREE);
  MMSetLogLevel(1);
  g_log.clear();
  MMHeapSBlkFree(nullptr);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "Attempt to free a NULL pointer\r\n");
  // SetUp and TearDown reset the debug flags but not the log level, so it is put back here for the
  // tests that follow.
  MMSetLogLevel(0);
}

TEST_F(HeapTest, RandomAllocFreeKeepsTheHeapSound) {
  MMHeapHandle h = MMHeapCreate("random", 0, 0, 0);
  // The fixed seed gives the same sequence in every run, so a failing step can be repeated.
  std::mt19937 rng(7);
  std::vector<std::pair<uint8_t*, uint16_t>> live;
  uint32_t inUse = 0;
  for (int step = 0; step < 4000; ++step) {
    // Two steps in three allocate, so the number of live blocks grows over the run while frees
    // keep opening holes.
    if (live.empty() || rng() % 3 != 0) {
      auto size = static_cast<uint16_t>(rng() % (rng() % 8 == 0 ? 9000 : 200));
      auto* p = static_cast<uint8_t*>(MMHeapSBlkAlloc(h, size, 0));
      if (p == nullptr) continue;
      // Writes every requested byte, so a block that overlapped a neighbour would damage its
      // header and fail validation.
      std::memset(p, static_cast<int>(live.size() & 0xFF), size);
      live.emplace_back(p, size);
      // The block's real size is added because a request may be odd or 0.
      inUse += MMBlockSize(p);
    } else {
      size_t i = rng() % live.size();
      inUse -= MMBlockSize(live[i].first);
      ASSERT_EQ(MMHeapSBlkFree(live[i].first), 0);
      // The last entry fills the gap, which is quick and harmless since the order of live blocks
      // does not matter.
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 200 == 0) {
      ASSERT_EQ(MMHeapValidate(h), 1) << step;
    }
  }
  EXPECT_EQ(Stats(h).bytesInUse, inUse);
  EXPECT_EQ(Stats(h).blockCount, live.size());
  EXPECT_EQ(MMHeapValidate(h), 1);
}

TEST_F(HeapTest, PresentationHeapSet) {
  void* rec = PresHeapsCreate(200);
  ASSERT_NE(rec, nullptr);
  auto* set = static_cast<PresHeapSet*>(rec);
  const char* names[] = {"Tav Main Inst", "Tav Main Objects", "Tav Main Undo", nullptr, "Tav Main Text",
                         "Tav PBC",       "Tav Marker",       "Tav OOGS",      "Tav XOR", "Tav FMGR"};
  for (int i = 0; i < PRES_HEAP_COUNT; ++i) {
    // This slot borrows the program's temporary heap, so it has no name of its own in the list.
    if (i == PRES_HEAP_TEMP) {
      EXPECT_EQ(set->heaps[i], TempGlobalHeap());
      continue;
    }
    EXPECT_STREQ(Stats(set->heaps[i]).name, names[i]);
  }
  EXPECT_EQ(Stats(set->heaps[1]).totalBytes, 2047u);
  EXPECT_EQ(Stats(set->heaps[5]).totalBytes, 1023u);
  // The record lives in the first heap of its own set. Killing the set therefore frees the record
  // too, and neither rec nor set may be used afterwards.
  EXPECT_EQ(MMBlockHeap(rec), set->heaps[0]);
  auto* bytes = static_cast<uint8_t*>(rec);
  for (size_t i = sizeof(PresHeapSet); i < 200; ++i) ASSERT_EQ(bytes[i], 0);
  auto* z = static_cast<uint8_t*>(PresHeapAllocZero(rec, 4, 32));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(MMBlockHeap(z), set->heaps[4]);
  // The call is given no heap, only the block. The added bytes come back zeroed, as the first 32
  // were.
  z = static_cast<uint8_t*>(PresHeapResize(z, 64));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(z[i], 0);
  ErrClear();
  EXPECT_EQ(PresHeapAlloc(nullptr, 1, 8), nullptr);
  DWORD id = 0;
  EXPECT_EQ(ErrCount(0, nullptr, &id), 1);
  EXPECT_EQ(id, ERR_NOMEMORY);
  EXPECT_EQ(PresHeapsKill(rec), 0);
  int count = 0;
  for (MMHeapHandle it = MMHeapNext(nullptr, nullptr); it; it = MMHeapNext(it, nullptr)) ++count;
  // The borrowed temporary heap must survive PresHeapsKill, which makes two and not one.
  EXPECT_EQ(count, 2) << "only the program's two heaps are left";
}

TEST_F(HeapTest, PresentationHeapSetFailureLeavesNoHeaps) {
  MMTestFailAllocAfter(0);  // the record's allocation fails
  EXPECT_EQ(PresHeapsCreate(100), nullptr);
  MMTestFailAllocAfter(-1);
  int count = 0;
  for (MMHeapHandle it = MMHeapNext(nullptr, nullptr); it; it = MMHeapNext(it, nullptr)) ++count;
  // Heaps made before the record's allocation failed must be gone again, or they would be counted
  // here.
  EXPECT_EQ(count, 2);
}

}  // namespace
