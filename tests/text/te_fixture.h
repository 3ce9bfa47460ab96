// A text engine over a fresh memory manager, with helpers that run code inside a
// block's call frame and check every list of a text.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "text/te_internal.h"

// Builds an engine, a story and a block over a fresh memory manager before a test, and takes them
// down in reverse order afterwards. A test reaches the text through In, which runs a callable
// inside TeFrame for the block, and moves between absolute indices and piece positions with At and
// Abs. Check walks the piece chain first and then holds runs, styles, markers and layout nodes
// against the pieces and runs it collected. The hook counts its calls in globals, so a test zeroes
// the count just before the call it measures.
struct ClientRecord {
  MMHeapHandle heap;  // the story reads its heap from the first field
};

inline int g_hookCalls = 0;
// SetUp clears the count but not this code, so it says something only once g_hookCalls has gone
// up.
inline uint16_t g_hookLast = 0;
inline int16_t CountingHook(uint16_t, uint16_t sub) {
  ++g_hookCalls;
  g_hookLast = sub;
  return 0;
}

class TextFixture : public ::testing::Test {
 public:
  void SetUp() override {
    MMTestFailAllocAfter(-1);
    ASSERT_EQ(MMInit("/tmp"), 0);
    heap = MMHeapCreate("Tav Main Text", 2048, 512, 0);
    client.heap = heap;
    TeDeviceParams dev{heap, 0, nullptr, nullptr, 0};
    g_hookCalls = 0;
    engine = TeEngineCreate(&dev, CountingHook);
    ASSERT_NE(engine, nullptr);
    story = TeStoryCreate(engine, &client);
    ASSERT_NE(story, nullptr);
    block = TeBlockCreate(story, nullptr, 0, 77);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    MMTestFailAllocAfter(-1);
    // gtest runs TearDown even when an ASSERT stopped SetUp, so the engine can still be null here.
    if (engine != nullptr) {
      TeStoryDestroy(story, 1);
      TeEngineDestroy(engine);
    }
    EXPECT_EQ(TeCurrentEngine(), nullptr);
    MMTerminate();
    ErrClear();
  }

  // Runs f inside the block's frame; the frame's code (0 when f finished).
  template <class F>
  uint16_t In(F&& f) {
    // A failing ASSERT inside f returns from f alone; the test body carries on after In.
    return TeFrame(TeBindKind::Block, block, f);
  }
  TeText* text() { return block->text; }

  // Characters with '\n' for a paragraph end, '\v' a line break, '\t' a tab.
  static std::string Content(const TeText* t) {
    std::string s;
    for (const TePiece* p = &t->first; p != nullptr; p = p->next) {
      std::string chars(p->length, '\0');
      // A piece without characters can still carry a paragraph end, so only the read is skipped,
      // not the marks below.
      if (p->length) TeCharBufferRead(chars.data(), p->offset, p->length, &t->buffer);
      s += chars;
      if (p->paraEnd == TE_PARA_END) s += '\n';
      if (p->paraEnd == TE_PARA_LINE) s += '\v';
      if (p->paraEnd == TE_PARA_TAB) s += '\t';
    }
    return s;
  }
  static int32_t Abs(const TeText* t, const TePosition& pos) {
    return TePieceDistance(&t->first, pos.piece) + pos.offset;
  }
  static int PieceCount(const TeText* t) {
    int n = 0;
    for (const TePiece* p = &t->first; p != nullptr; p = p->next) ++n;
    return n;
  }
  // The position of absolute index i, as the storage's callers would find it.
  TePosition At(int32_t i) {
    TePosition pos{&text()->first, 0};
    TePositionSetOffset(&pos, i);
    return pos;
  }

  // Every invariant of pieces, runs, styles, markers and the layout index.
  static void Check(const TeText* t) {
    // Later passes look a piece pointer up here by address before following it, so a stale one is
    // reported instead of being read.
    std::set<const TePiece*> pieces;
    std::set<const TeRun*> seenRuns;
    const TePiece* last = nullptr;
    for (const TePiece* p = &t->first; p != nullptr; p = p->next) {
      pieces.insert(p);
      ASSERT_EQ(p->prev, last);
      ASSERT_NE(p->run, nullptr);
      // Pieces with runs A, A, B must have the first flag on pieces one and three and the last
      // flag on two and three.
      bool first = p->prev == nullptr || p->prev->run != p->run;
      bool lastOfRun = p->next == nullptr || p->next->run != p->run;
      ASSERT_EQ((p->runFlags & TE_RUN_FIRST) != 0, first) << "run-first flag";
      ASSERT_EQ((p->runFlags & TE_RUN_LAST) != 0, lastOfRun) << "run-last flag";
      if (first) {
        ASSERT_EQ(p->run->firstPiece, p);
        ASSERT_TRUE(seenRuns.insert(p->run).second) << "a run in two stretches";
      }
      ASSERT_EQ(p->paraEnd == TE_PARA_END_OF_TEXT, p->next == nullptr) << "end of text on the last piece only";
      last = p;
    }
    if (t->appendPiece != nullptr) {
      ASSERT_TRUE(pieces.count(t->appendPiece));
      // Characters added to this piece must directly follow its own in the buffer, so a non-empty
      // one has to end at the write position.
      if (t->appendPiece->length != 0) {
        ASSERT_EQ(t->appendPiece->offset + t->appendPiece->length, TeCharBufferWritePos(&t->buffer));
      }
    }
    for (const TeStyle* s = &t->defaultStyle; s != nullptr; s = s->next)
      for (const TeRun* r = s->runs; r != nullptr; r = r->nextOfStyle) {
        ASSERT_TRUE(seenRuns.count(r)) << "a style lists a run that no piece has";
        ASSERT_EQ(r->attrs.style, s);
        bool anyFlag = false;
        for (uint16_t f : r->attrs.localFlags) anyFlag |= f != 0;
        ASSERT_EQ(anyFlag, r->attrs.localValues != nullptr);
      }
    // The loop above shows that each listed run has a piece; equal counts then show that no run of
    // the chain is missing from the lists.
    size_t listed = 0;
    for (const TeStyle* s = &t->defaultStyle; s != nullptr; s = s->next)
      for (const TeRun* r = s->runs; r != nullptr; r = r->nextOfStyle) ++listed;
    ASSERT_EQ(listed, seenRuns.size());
    for (const TeMarker* m = t->markers; m != nullptr; m = m->next) {
      ASSERT_TRUE(pieces.count(m->pos.piece)) << "a marker off the chain";
      ASSERT_LE(m->pos.offset, TePieceSize(m->pos.piece));
    }
    ASSERT_TRUE(TePositionIsFinal(&t->ownMarker->pos)) << "the text's marker stays at the end";
    int32_t prevAbs = -1;
    for (const TeLayoutNode* n = &t->root; n != nullptr; n = n->upper) {
      ASSERT_TRUE(pieces.count(n->piece)) << "a layout node off the chain";
      // Two nodes may share a position, so the order is not strict; starting from -1 lets index 0
      // pass.
      int32_t abs = Abs(t, TePosition{n->piece, n->offset});
      ASSERT_GE(abs, prevAbs) << "layout nodes out of order";
      prevAbs = abs;
      if (n->upper) {
        ASSERT_EQ(n->upper->lower, n);
      }
    }
    // Each piece names its highest node, or the nearest one below.
    const TeLayoutNode* below = &t->root;
    for (const TePiece* p = &t->first; p != nullptr; p = p->next) {
      const TeLayoutNode* highest = nullptr;
      for (const TeLayoutNode* n = &t->root; n != nullptr; n = n->upper)
        if (n->piece == p) highest = n;
      if (highest != nullptr) below = highest;
      ASSERT_EQ(p->layout, below) << "layout reference of a piece";
    }
  }

  MMHeapHandle heap = nullptr;
  ClientRecord client{};
  TeEngine* engine = nullptr;
  TeStory* story = nullptr;
  TeBlock* block = nullptr;
};
