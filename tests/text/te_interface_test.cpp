// The interface frame, engine and story records, runs and named styles.
#include <cstring>
#include <functional>
#include <string>

#include "tests/text/te_fixture.h"

namespace {

using InterfaceTest = TextFixture;

// The records form a ring whose head link sits in the engine itself, so the walk ends on meeting
// the head again, never on null. An empty ring, with the head linked to itself, gives 0.
int AttrRecordCount(TeEngine* e) {
  int n = 0;
  for (TeLink* l = e->attrRecords.next; l != &e->attrRecords; l = l->next) ++n;
  return n;
}

// A run can cover several pieces, so only pieces flagged TE_RUN_FIRST are counted. The first piece
// is embedded in the text and the chain ends in null; splitting a piece without starting a run at
// the new half should leave this count alone.
int RunCount(const TeText* t) {
  int n = 0;
  for (const TePiece* p = &t->first; p != nullptr; p = p->next)
    if (p->runFlags & TE_RUN_FIRST) ++n;
  return n;
}

// Plain TEST rather than TEST_F: no engine, story or block is set up, so each result comes from
// the null-handle path alone. Results are widened to uint64_t, pointers included, so that one
// table can hold every return type.
TEST(InterfaceNullTest, NullHandlesGiveTheDefaults) {
  TePoint pt{};
  TeRect rc{};
  // The 9 here and the "keep" below are sentinels. They are compared again after the loop, which
  // shows that a call on a null handle writes nothing through these out parameters.
  uint16_t count = 9;
  char buf[8] = "keep";
  struct Case {
    const char* name;
    std::function<uint64_t()> call;
    uint64_t expected;
  } cases[] = {
      {"TeBlockGetHorzAlign", [] { return TeBlockGetHorzAlign(nullptr); }, 1},
      {"TeBlockGetUseLocalAttrs", [] { return TeBlockGetUseLocalAttrs(nullptr); }, 1},
      {"TeBlockGetAnchor", [&] { return reinterpret_cast<uintptr_t>(TeBlockGetAnchor(nullptr, &pt)); },
       reinterpret_cast<uintptr_t>(&pt)},
      {"TeBlockGetBounds", [&] { return reinterpret_cast<uintptr_t>(TeBlockGetBounds(nullptr, &rc)); },
       reinterpret_cast<uintptr_t>(&rc)},
      {"TeBlockGetAnchor null", [] { return reinterpret_cast<uintptr_t>(TeBlockGetAnchor(nullptr, nullptr)); }, 0},
      {"TeBlockGetWidth", [] { return TeBlockGetWidth(nullptr); }, 0},
      {"TeBlockGetRotation", [] { return static_cast<uint64_t>(TeBlockGetRotation(nullptr)); }, 0},
      {"TeBlockIsDisplayed", [] { return TeBlockIsDisplayed(nullptr); }, 0},
      {"TeBlockTextSize", [] { return TeBlockTextSize(nullptr); }, 0},
      {"TeBlockSelectedTextSize", [] { return TeBlockSelectedTextSize(nullptr, 1); }, 0},
      {"TeBlockGetBackground", [] { return TeBlockGetBackground(nullptr); }, 0},
      {"TeBlockCountSelectedUnits", [] { return TeBlockCountSelectedUnits(nullptr, 0); }, 0},
      {"TeBlockGetSelectionStyle", [&] { return reinterpret_cast<uintptr_t>(TeBlockGetSelectionStyle(nullptr, &count)); }, 0},
      {"TeAttrTableBeginLoad", [] { return TeAttrTableBeginLoad(nullptr, 3); }, 0},
      {"TeAttrTableEntrySize", [] { return TeAttrTableEntrySize(nullptr, 0); }, 0},
      {"TeStoryCreate", [] { return reinterpret_cast<uintptr_t>(TeStoryCreate(nullptr, nullptr)); }, 0},
      {"TeBlockCreate", [] { return reinterpret_cast<uintptr_t>(TeBlockCreate(nullptr, "x", 1, 0)); }, 0},
      {"TeStyleCreate", [] { return reinterpret_cast<uintptr_t>(TeStyleCreate(nullptr, "A", nullptr)); }, 0},
      {"TeStyleFind", [] { return reinterpret_cast<uintptr_t>(TeStyleFind(nullptr, nullptr)); }, 0},
      {"TeStyleNext", [] { return reinterpret_cast<uintptr_t>(TeStyleNext(nullptr)); }, 0},
      {"TeStyleGetName", [&] { return TeStyleGetName(nullptr, buf, sizeof buf); }, 0},
  };
  for (const Case& c : cases) {
    // The default is not zero throughout: horizontal alignment and the local-attributes switch
    // give 1, and the anchor and bounds getters hand back the caller's own out pointer, which is
    // null only when the caller passed null.
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(TeCurrentEngine(), nullptr) << c.name;
  }
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(count, 9);
  // Operations without results simply return.
  TeEngineDestroy(nullptr);
  TeStoryDestroy(nullptr, 0);
  TeBlockDestroy(nullptr);
  TeStyleDestroy(nullptr);
  TeBlockTypeChar(nullptr, 'a');
  TeEngineSetDevice(nullptr, nullptr);
}

TEST_F(InterfaceTest, OperationsLeaveNothingBound) {
  TeStyle* s = TeStyleCreate(block, "Body", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TeCurrentEngine(), nullptr);
  EXPECT_EQ(engine->currentStory, nullptr);
  EXPECT_EQ(engine->currentText, nullptr);
  EXPECT_EQ(TeBlockGetHorzAlign(block), 1) << "pending bodies give the default too";
  EXPECT_EQ(engine->currentText, nullptr);
}

// Binding works like a stack: an operation on a second engine makes that engine current for its
// duration, then puts the first back. Both engines allocate from the same heap but keep separate
// current story and text fields.
TEST_F(InterfaceTest, NestedOperationsRestoreTheOuterEngine) {
  TeDeviceParams dev{heap, 0, nullptr, nullptr, 0};
  TeEngine* other = TeEngineCreate(&dev, nullptr);
  ASSERT_NE(other, nullptr);
  TeStory* otherStory = TeStoryCreate(other, &client);
  TeBlock* otherBlock = TeBlockCreate(otherStory, nullptr, 0, 0);
  In([&] {
    EXPECT_EQ(TeCurrentEngine(), engine);
    // An empty name stands for the default style, which is a member of the block's text, so the
    // result can be compared with that member's address.
    TeStyle* found = TeStyleFind(otherBlock, "");
    EXPECT_EQ(found, &otherBlock->text->defaultStyle);
    EXPECT_EQ(TeCurrentEngine(), engine) << "the outer engine is current again";
    EXPECT_EQ(engine->currentText, block->text);
    EXPECT_EQ(other->currentText, nullptr);
  });
  TeStoryDestroy(otherStory, 1);
  TeEngineDestroy(other);
  EXPECT_EQ(TeCurrentEngine(), nullptr);
}

// MMTestFailAllocAfter(k) lets k allocations succeed and fails the next, so raising k moves the
// failure one allocation further on each round until creation gets through. The bound of 20 only
// stops the loop if creation never succeeds.
TEST_F(InterfaceTest, EngineCreateFailsCleanlyAtEveryAllocation) {
  TeDeviceParams dev{heap, 0, nullptr, nullptr, 0};
  bool made = false;
  for (int32_t k = 0; k < 20 && !made; ++k) {
    g_hookCalls = 0;
    MMTestFailAllocAfter(k);
    TeEngine* e = TeEngineCreate(&dev, CountingHook);
    // -1 turns the forced failures off. This comes before the checks so that the destroy call and
    // the next round start with a working heap.
    MMTestFailAllocAfter(-1);
    EXPECT_EQ(TeCurrentEngine(), nullptr);
    if (e == nullptr) {
      // A failed creation has no engine to return, so the hook passed as an argument is the only
      // place the reason can be reported, and it must be told exactly once.
      EXPECT_EQ(g_hookCalls, 1) << k;
      EXPECT_EQ(g_hookLast, TE_ERR_NOMEMORY);
    } else {
      made = true;
      // Success at k = 0 would mean that creation never reached a forced failure, and the loop
      // would have tested nothing.
      EXPECT_GT(k, 0);
      TeEngineDestroy(e);
    }
  }
  EXPECT_TRUE(made);
  MMTestFailAllocAfter(0);
  EXPECT_EQ(TeEngineCreate(&dev, nullptr), nullptr) << "no hook: a silent null";
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(TeEngineCreate(nullptr, CountingHook), nullptr) << "no heap to allocate from";
}

TEST_F(InterfaceTest, AbandonedBodiesGiveTheNullHandleDefaults) {
  // The setting stays in force over all three calls below, so each fails at its first allocation
  // and reports once, which gives the hook count of 3.
  MMTestFailAllocAfter(0);
  g_hookCalls = 0;
  EXPECT_EQ(TeStyleCreate(block, "New", nullptr), nullptr);
  EXPECT_EQ(TeBlockCreate(story, nullptr, 0, 1), nullptr);
  EXPECT_EQ(TeStoryCreate(engine, &client), nullptr);
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(g_hookCalls, 3);
  EXPECT_EQ(TeCurrentEngine(), nullptr);
  // Looks for leftovers: a style whose creation was abandoned must not be findable by its name.
  EXPECT_EQ(TeStyleFind(block, "New"), nullptr);
}

TEST_F(InterfaceTest, DeviceParametersAndHooks) {
  TeDeviceParams out{};
  TeEngineGetDevice(engine, &out);
  EXPECT_EQ(out.heap, heap);
  TeDeviceParams changed{heap, 42, nullptr, nullptr, 2};
  TeEngineSetDevice(engine, &changed);
  TeEngineGetDevice(engine, &out);
  EXPECT_EQ(out.window, 42);
  EXPECT_EQ(out.technology, 2);
  auto frameHook = [](uint32_t, uint16_t, const TePoint*, int16_t, const TeRect*, uint16_t, const TePoint*, int16_t,
                      const TeRect*, uint16_t, TeRect*) -> int16_t { return 1; };
  // The lambda captures nothing, so it converts to a plain function pointer, and the stored field
  // can be compared with it directly.
  TeEngineSetFrameHook(engine, frameHook);
  EXPECT_EQ(engine->frameHook, frameHook);
  TeEngineSetBackgroundHook(engine, nullptr);
  EXPECT_EQ(engine->backgroundHook, nullptr);
}

// Sizes round up to a multiple of 16: a request for 1 makes a 16-byte buffer, 16 still fits and
// returns the same pointer, and 17 grows it to 32. A pointer from before a growth should not be
// relied on, and b1 is not used after it.
TEST_F(InterfaceTest, ScratchBuffersGrowInSixteens) {
  In([&] {
    void* b1 = TeScratchBuffer(1, 1);
    EXPECT_EQ(engine->scratch[1].size, 16u);
    EXPECT_EQ(TeScratchBuffer(1, 16), b1);
    TeScratchBuffer(1, 17);
    EXPECT_EQ(engine->scratch[1].size, 32u);
  });
}

TEST_F(InterfaceTest, StoryDestroyModeZeroReleasesAttributeUses) {
  TeStyle* bold = TeStyleCreate(block, "Bold", nullptr);
  TeAttrSet set{};
  uint8_t emphasis = 32;
  set.entries[TE_FONTEMPHASIS] = {&emphasis, TE_STATE_SET};
  TeStyleSetAttributes(bold, &set);
  // The two records are the engine's default and the one made for Bold by changing its emphasis.
  // The block's default style adds none, because styles with equal values share a record.
  EXPECT_EQ(AttrRecordCount(engine), 2);
  MMHeapEntry before{};
  MMHeapGetStats(heap, &before);
  TeStoryDestroy(story, 0);
  EXPECT_EQ(AttrRecordCount(engine), 1) << "only the engine's default record is left";
  MMHeapEntry after{};
  MMHeapGetStats(heap, &after);
  EXPECT_GT(after.blockCount, 0) << "the blocks stay in the client's heap";
  // The heap count must still fall, since giving up the attribute uses frees what only the story's
  // styles were holding.
  EXPECT_LT(after.blockCount, before.blockCount);
  story = TeStoryCreate(engine, &client);  // for the tear-down
}

TEST_F(InterfaceTest, EngineDestroyTakesItsStories) {
  TeStyleCreate(block, "X", nullptr);
  TeEngineDestroy(engine);
  EXPECT_EQ(TeCurrentEngine(), nullptr);
  // The handle is dangling after the destroy, so it is cleared to keep later code from using it.
  engine = nullptr;
}

// ---- styles ----

TEST_F(InterfaceTest, StyleCreateFindNextAndNames) {
  TeStyle* a = TeStyleCreate(block, "Heading", nullptr);
  TeStyle* b = TeStyleCreate(block, "Body", a);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(TeStyleCreate(block, "Heading", b), a) << "an existing name returns that style";
  EXPECT_EQ(TeStyleFind(block, "Body"), b);
  EXPECT_EQ(TeStyleFind(block, "body"), nullptr) << "names are case-sensitive";
  TeStyle* def = TeStyleFind(block, nullptr);
  EXPECT_EQ(def, TeStyleFind(block, ""));
  // The walk starts at the default style, goes on through the named styles in creation order and
  // ends in null.
  EXPECT_EQ(TeStyleNext(def), a);
  EXPECT_EQ(TeStyleNext(a), b);
  EXPECT_EQ(TeStyleNext(b), nullptr);
  // The comparison is of pointers: a new style shares its base's record instead of holding equal
  // values in a record of its own.
  EXPECT_EQ(b->record, a->record) << "made from its base style's record";

  struct Case {
    uint16_t size;
    // The size includes the terminator. Size 8 just holds the seven letters of "Heading"; size 7
    // leaves room for six, giving "Headin"; size 1 leaves only the terminator.
    const char* expected;
  } cases[] = {{20, "Heading"}, {8, "Heading"}, {7, "Headin"}, {3, "He"}, {1, ""}};
  for (const Case& c : cases) {
    char buf[20];
    // Filling the buffer with a letter means the expected string can match only if the call wrote
    // the terminator itself.
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(TeStyleGetName(a, buf, c.size), 7) << "the full length tells of a cut";
    EXPECT_STREQ(buf, c.expected) << c.size;
  }
  char untouched[4] = "abc";
  // The default style has no name: the length is 0 and the buffer is left as it was, without even
  // a terminator written.
  EXPECT_EQ(TeStyleGetName(def, untouched, 4), 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(InterfaceTest, StyleAttributesSetAndReset) {
  TeStyle* def = TeStyleFind(block, nullptr);
  TeStyle* s = TeStyleCreate(block, "Big", nullptr);
  TeAttrSet set{};
  // Three different sizes tell the levels apart: 300 in the named style, 150 in the block's
  // default style and 120 from the engine. Each reset below should uncover the next one.
  uint16_t size = 300, defSize = 150;
  set.entries[TE_FONTSIZE] = {&defSize, TE_STATE_SET};
  TeStyleSetAttributes(def, &set);
  // An entry holds a pointer to its value, not the value, so the variable behind it must stay
  // alive until the call that reads the set returns.
  set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  set.entries[TE_FONTNAME] = {"Times", TE_STATE_SET};
  TeStyleSetAttributes(s, &set);
  TeAttrSet got{};
  TeStyleGetAttributes(s, &got);
  EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 300);
  EXPECT_STREQ(static_cast<const char*>(got.entries[TE_FONTNAME].value), "Times");
  for (const TeAttrSetEntry& e : got.entries) EXPECT_EQ(e.state, TE_STATE_STYLE);
  // Reset: a named style falls back to the default style, the default style to the engine.
  TeAttrSet reset{};
  reset.entries[TE_FONTSIZE] = {nullptr, TE_STATE_RESET};
  TeStyleSetAttributes(s, &reset);
  TeStyleGetAttributes(s, &got);
  EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 150);
  TeStyleSetAttributes(def, &reset);
  TeStyleGetAttributes(def, &got);
  EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_FONTSIZE].value), 120);
  // Records are interned by value: once the default style's values match the engine's again, it
  // goes back to the same record object, not to an equal copy.
  EXPECT_EQ(def->record, engine->defaultRecord) << "equal values share the engine's record";
}

TEST_F(InterfaceTest, DestroyingANamedStyleLeavesItsTextInTheDefaultStyle) {
  TeStyle* s = TeStyleCreate(block, "Other", nullptr);
  In([&] {
    // The split at 3 leaves "abc" in the first piece and "def" in q. The new run starts as a copy
    // of q's current run with style s, and only TeRunStartAt makes it take over the text from q
    // onward.
    TeTextInsert(0, "abcdef", 6, 0, &block->text->first);
    TePiece* q = TePieceSplit(3, &block->text->first);
    TeRun* r = TeRunCreateFrom(q->run, s, nullptr);
    TeRunStartAt(r, q);
  });
  EXPECT_EQ(RunCount(block->text), 2);
  EXPECT_EQ(block->text->first.next->run->attrs.style, s);
  TeStyleDestroy(s);
  EXPECT_EQ(TeStyleFind(block, "Other"), nullptr);
  EXPECT_EQ(RunCount(block->text), 1) << "the run merged with its equal neighbour";
  EXPECT_EQ(block->text->first.run->attrs.style, &block->text->defaultStyle);
  ASSERT_NO_FATAL_FAILURE(Check(block->text));
  TeStyleDestroy(TeStyleFind(block, nullptr));  // the default style stays
  EXPECT_NE(TeStyleFind(block, nullptr), nullptr);
}

// ---- runs ----

TEST_F(InterfaceTest, LocalSwitchChoosesTheEffectiveValue) {
  uint16_t local = 240;
  TeAttrSet set{};
  set.entries[TE_FONTSIZE] = {&local, TE_STATE_SET};
  In([&] { TeRunAttrsApplySet(&block->text->first.run->attrs, &set); });
  // Each reading opens its own frame, since the lookup needs the engine and block bound. The value
  // is copied out before the frame closes, so no pointer into the attributes outlives it.
  auto effective = [&] {
    uint16_t v = 0;
    In([&] { v = *static_cast<const uint16_t*>(TeRunAttrsEffective(&block->text->first.run->attrs, TE_FONTSIZE)); });
    return v;
  };
  EXPECT_EQ(TeBlockGetUseLocalAttrs(block), 1);
  EXPECT_EQ(effective(), 240);
  TeBlockSetUseLocalAttrs(block, 0);
  EXPECT_EQ(TeBlockGetUseLocalAttrs(block), 0);
  EXPECT_EQ(effective(), 120) << "with the switch off only the style counts";
}

TEST_F(InterfaceTest, RunAttributeStates) {
  In([&] {
    TeRunAttrs a;
    // These attributes belong to no run, so the test sets them up by hand: initialise, then give a
    // style to fall back on for whatever is not set locally.
    TeRunAttrsInit(&a);
    a.style = &block->text->defaultStyle;
    int32_t red = 4, blue = 1;
    TeAttrSet set{};
    set.entries[TE_FONTCOLOR] = {&red, TE_STATE_SET};
    TeRunAttrsApplySet(&a, &set);
    ASSERT_NE(a.localValues, nullptr);
    // SETSOFT fills gaps only. Here red (4) is already set locally and survives; after the reset
    // further down the same request finds no local setting, and blue (1) is stored.
    set.entries[TE_FONTCOLOR] = {&blue, TE_STATE_SETSOFT};
    TeRunAttrsApplySet(&a, &set);
    EXPECT_EQ(a.localValues->fontColor, 4) << "state 5 keeps a local setting";
    TeAttrSet filled{};
    TeRunAttrsFillSet(&a, &filled);
    EXPECT_EQ(filled.entries[TE_FONTCOLOR].state, TE_STATE_LOCAL);
    EXPECT_EQ(*static_cast<const int32_t*>(filled.entries[TE_FONTCOLOR].value), 4);
    EXPECT_EQ(filled.entries[TE_FONTSIZE].state, TE_STATE_STYLE);
    set.entries[TE_FONTCOLOR] = {nullptr, TE_STATE_RESET};
    TeRunAttrsApplySet(&a, &set);
    EXPECT_EQ(a.localValues, nullptr) << "no flag left: no local values";
    set.entries[TE_FONTCOLOR] = {&blue, TE_STATE_SETSOFT};
    TeRunAttrsApplySet(&a, &set);
    ASSERT_NE(a.localValues, nullptr);
    EXPECT_EQ(a.localValues->fontColor, 1);
    TeRunAttrs b;
    TeRunAttrsInitFrom(&b, &a, nullptr, nullptr);
    EXPECT_TRUE(TeRunAttrsEqual(&a, &b));
    EXPECT_NE(b.localValues, a.localValues) << "local values are duplicated";
    // Each set owns its local values, as the copy duplicated them, so both must be destroyed.
    TeRunAttrsDestroy(&a);
    TeRunAttrsDestroy(&b);
  });
}

TEST_F(InterfaceTest, ChangingARunToItsNeighboursAttributesMergesThem) {
  uint16_t size = 200;
  TeAttrSet set{};
  set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  In([&] {
    TeTextInsert(0, "abcdef", 6, 0, &block->text->first);
    TePiece* q = TePieceSplit(3, &block->text->first);
    // With a null style the copy keeps q's style, and the local size of 200 is the only difference
    // from the neighbour. Resetting that size is therefore enough to make the two runs equal.
    TeRun* r = TeRunCreateFrom(q->run, nullptr, &set);
    TeRunStartAt(r, q);
    ASSERT_EQ(RunCount(block->text), 2);
    TeAttrSet reset{};
    reset.entries[TE_FONTSIZE] = {nullptr, TE_STATE_RESET};
    // A merge can remove the run being changed. The surviving run, here the earlier neighbour, is
    // returned, so callers must go on with the result and not with r.
    TeRun* result = TeRunChangeAttrs(r, &reset, nullptr);
    EXPECT_EQ(result, block->text->first.run);
    EXPECT_EQ(RunCount(block->text), 1);
    EXPECT_EQ(TeRunNext(result), nullptr);
    EXPECT_EQ(TeRunPrev(result), nullptr);
    ASSERT_NO_FATAL_FAILURE(Check(block->text));
  });
}

TEST_F(InterfaceTest, InterfaceOperationsSurviveFailureAtEveryAllocation) {
  TeStyle* s = TeStyleCreate(block, "Target", nullptr);
  struct Op {
    const char* name;
    std::function<void(TextFixture*)> run;
  } ops[] = {
      {"TeStyleSetAttributes",
       [s](TextFixture*) {
         TeAttrSet set{};
         uint16_t size = 512;
         set.entries[TE_FONTNAME] = {"Some Long Face Name", TE_STATE_SET};
         set.entries[TE_TABSPEC] = {"100,L|200,R|", TE_STATE_SET};
         set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
         TeStyleSetAttributes(s, &set);
       }},
      {"TeStyleCreate", [](TextFixture* f) { TeStyleCreate(f->block, "Fresh", nullptr); }},
      {"TeBlockCreate", [](TextFixture* f) { TeBlockCreate(f->story, nullptr, 0, 5); }},
      {"TeEngineSetDefaultAttributes",
       [](TextFixture* f) {
         TeAttrSet set{};
         set.entries[TE_BULLETSTRING] = {"*", TE_STATE_SET};
         TeEngineSetDefaultAttributes(f->engine, &set);
       }},
  };
  for (const Op& op : ops) {
    bool done = false;
    for (int32_t k = 0; k < 50 && !done; ++k) {
      // Counted afresh in each round, because the last round of TeBlockCreate really adds a block.
      int blocksBefore = 0;
      for (TeLink* l = story->blocks.next; l != &story->blocks; l = l->next) ++blocksBefore;
      g_hookCalls = 0;
      MMTestFailAllocAfter(k);
      op.run(this);
      MMTestFailAllocAfter(-1);
      // Some of these operations return nothing, so success is read from the hook: no report means
      // that k was high enough for the operation to finish without a failed allocation.
      done = g_hookCalls == 0;
      EXPECT_EQ(TeCurrentEngine(), nullptr);
      EXPECT_EQ(engine->currentStory, nullptr);
      // The records stay usable: the style's record is alive and interned.
      EXPECT_GT(s->record->refCount, 0) << op.name << " at " << k;
      EXPECT_GT(engine->defaultRecord->refCount, 0);
      // Finding the record in the ring shows that it is still interned, which a positive reference
      // count alone would not. The cast relies on the link being the first member of the record,
      // as the block cast below does for TeBlock.
      bool listed = false;
      for (TeLink* l = engine->attrRecords.next; l != &engine->attrRecords; l = l->next)
        listed |= reinterpret_cast<TeAttrRecord*>(l) == s->record;
      EXPECT_TRUE(listed) << op.name << " at " << k;
      int blocksAfter = 0;
      for (TeLink* l = story->blocks.next; l != &story->blocks; l = l->next) {
        ++blocksAfter;
        ASSERT_NO_FATAL_FAILURE(Check(reinterpret_cast<TeBlock*>(l)->text));
      }
      // A failed creation must not leave a half-made block linked into the story, so the count may
      // rise by one only in the round where TeBlockCreate succeeds.
      EXPECT_EQ(blocksAfter, blocksBefore + (done && std::string(op.name) == "TeBlockCreate" ? 1 : 0)) << op.name;
      TeAttrSet got{};
      TeStyleGetAttributes(s, &got);
    }
    EXPECT_TRUE(done) << op.name;
  }
  // The rounds that succeeded must have lasting effects, and failures of the later operations must
  // not have disturbed them.
  TeAttrSet got{};
  TeStyleGetAttributes(s, &got);
  EXPECT_STREQ(static_cast<const char*>(got.entries[TE_FONTNAME].value), "Some Long Face Name");
  EXPECT_NE(TeStyleFind(block, "Fresh"), nullptr);
}

}  // namespace

// ---- nested frames on one engine, and creations that run out of memory ----

namespace nested {
// The hook is a plain function pointer and cannot capture anything, so the block and the call
// count reach it through these globals. A test must set both before it provokes a failure.
TeBlock* g_block = nullptr;
int g_calls = 0;
// An error hook that calls back into the engine, as a client's hook may.
int16_t CallingBackHook(uint16_t, uint16_t) {
  ++g_calls;
  TeBlockGetUseLocalAttrs(g_block);
  TeStyleFind(g_block, "");
  return 0;
}
}  // namespace nested

TEST_F(InterfaceTest, NestedOperationOnTheSameEngineKeepsTheOuterBinding) {
  uint16_t code = In([&] {
    EXPECT_EQ(TeStyleFind(block, ""), &block->text->defaultStyle);
    EXPECT_EQ(TeCurrentEngine(), engine);
    EXPECT_EQ(engine->currentStory, story) << "the outer body keeps its story";
    EXPECT_EQ(engine->currentText, block->text) << "and its text";
    // A throw after the nested operation still lands in this frame.
    MMTestFailAllocAfter(0);
    // The failed allocation leaves the body at once, so the line after it runs only if nothing was
    // thrown. That is also why forced failures are switched off after the frame instead of inside
    // it.
    TeStoryAlloc(16);
    ADD_FAILURE() << "the allocation should have abandoned the body";
  });
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(code, 6);
  EXPECT_EQ(TeCurrentEngine(), nullptr) << "nothing left bound";
  EXPECT_EQ(engine->currentStory, nullptr);
  EXPECT_EQ(engine->currentText, nullptr);
}

TEST_F(InterfaceTest, HookCallingBackIntoTheEngineDuringAFailure) {
  engine->errorHook = nested::CallingBackHook;
  nested::g_block = block;
  nested::g_calls = 0;
  MMTestFailAllocAfter(0);
  EXPECT_EQ(TeStyleCreate(block, "Fails", nullptr), nullptr);
  MMTestFailAllocAfter(-1);
  // One call, although allocations still fail while the hook runs: the two lookups it makes must
  // not raise errors of their own, or the hook would be entered again.
  EXPECT_EQ(nested::g_calls, 1);
  EXPECT_EQ(TeCurrentEngine(), nullptr);
  EXPECT_EQ(engine->currentText, nullptr);
  // The same engine must accept new work once memory is back, which shows that the hook's nested
  // calls did not upset its state.
  EXPECT_NE(TeStyleCreate(block, "Works", nullptr), nullptr);
}

// Counts live allocations in the heap, not text blocks. Comparing the figure before and after an
// operation shows whether it left memory behind.
uint16_t HeapBlocks(MMHeapHandle heap) {
  MMHeapEntry stats{};
  MMHeapGetStats(heap, &stats);
  return stats.blockCount;
}

TEST_F(InterfaceTest, CreationsThatRunOutOfMemoryFreeTheirPartialRecords) {
  TeDeviceParams dev{heap, 0, nullptr, nullptr, 0};
  struct Op {
    const char* name;
    std::function<void*(TextFixture*)> create;
    std::function<void(TextFixture*, void*)> destroy;
  } ops[] = {
      {"TeEngineCreate", [&](TextFixture*) -> void* { return TeEngineCreate(&dev, CountingHook); },
       [](TextFixture*, void* p) { TeEngineDestroy(static_cast<TeEngine*>(p)); }},
      {"TeStoryCreate", [](TextFixture* f) -> void* { return TeStoryCreate(f->engine, &f->client); },
       [](TextFixture*, void* p) { TeStoryDestroy(static_cast<TeStory*>(p), 0); }},
      {"TeBlockCreate", [](TextFixture* f) -> void* { return TeBlockCreate(f->story, nullptr, 0, 9); },
       [](TextFixture*, void* p) { TeBlockDestroy(static_cast<TeBlock*>(p)); }},
      {"TeStyleCreate", [](TextFixture* f) -> void* { return TeStyleCreate(f->block, "Heading", nullptr); },
       [](TextFixture*, void* p) { TeStyleDestroy(static_cast<TeStyle*>(p)); }},
  };
  for (const Op& op : ops) {
    bool made = false;
    int failures = 0;
    for (int32_t k = 0; k < 30 && !made; ++k) {
      // Taken before failures are armed and again in each round, so a leak is pinned to the exact
      // k that caused it.
      uint16_t before = HeapBlocks(heap);
      MMTestFailAllocAfter(k);
      void* p = op.create(this);
      MMTestFailAllocAfter(-1);
      if (p == nullptr) {
        ++failures;
        EXPECT_EQ(HeapBlocks(heap), before) << op.name << " failing after " << k << " allocations";
        continue;
      }
      made = true;
      // Creation and destruction together must also come out even. The new story has no blocks or
      // styles yet, so even mode 0, which leaves a story's blocks in the heap, brings the count
      // back.
      op.destroy(this, p);
      EXPECT_EQ(HeapBlocks(heap), before) << op.name << " made and destroyed";
    }
    EXPECT_TRUE(made) << op.name;
    // At least one round must have failed, or the comparison for partial records was never made.
    EXPECT_GT(failures, 0) << op.name;
    EXPECT_EQ(TeCurrentEngine(), nullptr);
  }
}

TEST_F(InterfaceTest, RunsThatSetTheSameAttributesMerge) {
  uint16_t size = 200;
  TeAttrSet bigger{};
  bigger.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  In([&] {
    TeTextInsert(0, "abcdef", 6, 0, &block->text->first);
    // The size is set before the split, so both halves begin with 200 set locally, and the
    // face-name reset is all that separates the second run from the first.
    TeRunChangeAttrs(block->text->first.run, &bigger, nullptr);
    TePiece* q = TePieceSplit(3, &block->text->first);
    // The second run sets the same size but once reset the face name, which leaves
    // a different (unused) value in its face-name slot.
    TeAttrSet resetFace{};
    resetFace.entries[TE_FONTNAME] = {nullptr, TE_STATE_RESET};
    TeRun* r = TeRunCreateFrom(q->run, nullptr, &resetFace);
    TeRunStartAt(r, q);
    ASSERT_EQ(RunCount(block->text), 2);
    // Setting the size to the 200 it already has changes no value. The call is made because
    // changing attributes is what compares a run with its neighbours; starting a run at a piece
    // does not, as the count of 2 above shows.
    TeRun* result = TeRunChangeAttrs(r, &bigger, nullptr);
    EXPECT_EQ(result, block->text->first.run);
    EXPECT_EQ(RunCount(block->text), 1) << "runs equal in every attribute they set merge";
    ASSERT_NO_FATAL_FAILURE(Check(block->text));
  });
}

TEST_F(InterfaceTest, AnyNonZeroHyphenationIsStoredAsOne) {
  TeStyle* s = TeStyleCreate(block, "Hyph", nullptr);
  // The reference style: it is given exactly 1, so sharing a record with it proves that the other
  // value was reduced to 1 before the record was looked up, not merely when read back.
  TeStyle* one = TeStyleCreate(block, "HyphOne", nullptr);
  for (uint16_t value : {uint16_t{2}, uint16_t{0xFFFF}}) {
    uint16_t on = 1;
    TeAttrSet set{};
    set.entries[TE_HYPHENATION] = {&value, TE_STATE_SET};
    TeStyleSetAttributes(s, &set);
    set.entries[TE_HYPHENATION] = {&on, TE_STATE_SET};
    TeStyleSetAttributes(one, &set);
    TeAttrSet got{};
    TeStyleGetAttributes(s, &got);
    EXPECT_EQ(*static_cast<const uint16_t*>(got.entries[TE_HYPHENATION].value), 1) << value;
    EXPECT_EQ(s->record, one->record) << "interned with the value 1";
  }
}
