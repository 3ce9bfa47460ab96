/*
 * Checks the handle table through its public calls: Add stores an object under a 16-bit handle or
 * returns 0, Get looks it up, Remove ends it. Small ranges force exhaustion and reuse, and a
 * random run compares the table with a plain set of live handles.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/handles.h"

namespace plat {
namespace {

struct Thing : HandleObject {
  int value;
  explicit Thing(int v) : value(v) {}
};

TEST(HandleTable, RefusesZeroStaleAndWrongKind) {
  HandleTable t;
  uint16_t h = t.Add(HandleKind::Pen, std::make_unique<Thing>(7));
  ASSERT_NE(h, 0);
  EXPECT_EQ(t.Get<Thing>(h, HandleKind::Pen)->value, 7);
  // The handle is live here, so only the kind mismatch can make this null.
  EXPECT_EQ(t.Get<Thing>(h, HandleKind::Brush), nullptr);
  EXPECT_EQ(t.Get(0), nullptr);
  EXPECT_EQ(t.Get(0xFFFF), nullptr);
  EXPECT_NE(t.Remove(h), nullptr);
  EXPECT_EQ(t.Get(h), nullptr);
  EXPECT_EQ(t.Remove(h), nullptr);
}

TEST(HandleTable, FreedValuesComeBackOnlyAfterFreshOnesRunOut) {
  HandleTable t(1, 8);
  std::vector<uint16_t> hs;
  for (int i = 0; i < 8; ++i)
    hs.push_back(t.Add(HandleKind::Other, std::make_unique<Thing>(i)));
  EXPECT_EQ(t.Add(HandleKind::Other, std::make_unique<Thing>(9)), 0) << "full table";
  // Freeing the higher handle first tells oldest-first reuse apart from lowest-first.
  t.Remove(hs[3]);
  t.Remove(hs[1]);
  EXPECT_EQ(t.Add(HandleKind::Other, std::make_unique<Thing>(10)), hs[3]) << "first freed, first reused";
  EXPECT_EQ(t.Add(HandleKind::Other, std::make_unique<Thing>(11)), hs[1]);
}

TEST(HandleTable, BlocksFromASource) {
  std::vector<uint16_t> bases{0x1000, 0x2000};
  size_t next = 0;
  // Each base yields four handles: adds 0 to 3 use 0x1000, 4 to 7 use 0x2000, and the ninth finds
  // the source returning 0.
  HandleTable t(1, 0xFFFE, [&]() -> uint16_t { return next < bases.size() ? bases[next++] : 0; }, 4);
  std::vector<uint16_t> got;
  for (int i = 0; i < 9; ++i)
    got.push_back(t.Add(HandleKind::Window, std::make_unique<Thing>(i)));
  EXPECT_EQ(got[0], 0x1000);
  EXPECT_EQ(got[4], 0x2000);
  EXPECT_EQ(got[8], 0) << "no block left and nothing freed";
}

TEST(HandleTable, RandomSequencesNeverHandOutALiveHandle) {
  HandleTable t(1, 300);
  // The fixed seed makes a failing sequence repeatable.
  std::mt19937 rng(42);
  std::set<uint16_t> live;
  for (int step = 0; step < 20000; ++step) {
    // About two steps in three add, so the live count climbs to the 300 limit and the full-table
    // branch runs too.
    if (live.empty() || rng() % 3 != 0) {
      uint16_t h = t.Add(HandleKind::Other, std::make_unique<Thing>(step));
      if (h == 0) {
        EXPECT_EQ(live.size(), 300u);
        continue;
      }
      EXPECT_TRUE(live.insert(h).second) << "handed out a live handle " << h;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      EXPECT_NE(t.Remove(*it), nullptr);
      EXPECT_EQ(t.Get(*it), nullptr);
      // Erased last, since the checks above still read the handle through it.
      live.erase(it);
    }
  }
  EXPECT_EQ(t.LiveCount(), live.size());
}

}  // namespace
}  // namespace plat
