// The memory manager and the resource library for chart tests, a chart context
// over a heap of its own, and the heap census that shows every block freed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/err.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/model/chart.h"
#include "win/windows.h"

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MMTestFailAllocAfter(-1);
    ASSERT_EQ(MMInit("/tmp"), 0);
    if (App().resources == 0) App().resources = LoadLibrary("TAVRES.DLL");
    ASSERT_NE(App().resources, 0);
    heap = MMHeapCreate("Charts", 8000, 2048, 0);
    ASSERT_NE(heap, nullptr);
    context = ChCreateContext(nullptr, heap, nullptr, nullptr, "", 0);
    ASSERT_NE(context, nullptr);
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 1000.0);
  }
  void TearDown() override {
    MMTestFailAllocAfter(-1);
    ChDestroyContext(context);
    MMHeapKill(heap);
    AtomTableFree();
    MMTerminate();
    ErrClear();
  }

  // Every heap in use and the blocks of each: what a leak or a stray heap changes.
  static std::string Census() {
    std::string out;
    char name[MM_NAME_SIZE];
    for (MMHeapHandle h = MMHeapNext(nullptr, name); h; h = MMHeapNext(h, name)) {
      MMHeapEntry e{};
      MMHeapGetStats(h, &e);
      // The database heaps are numbered program-wide; their count is what matters.
      std::string n = name;
      if (n.rfind("Database #", 0) == 0) n = "Database";
      out += n + ":" + std::to_string(e.blockCount) + " ";
    }
    return out;
  }

  MMHeapHandle heap = nullptr;
  ChartContext* context = nullptr;
};
