// Tagged object properties on page objects: order, replacement, removal, the
// n-th node, copies and memory failure; the edge and area record helpers.
#include "pres/objprop.h"

#include "graphics/oogs_group.h"

#include "tests/graphics/oogs_fixture.h"

namespace {

using oogs_test::ViewFixture;

// Adds rectangles and a list reader to the context and heap that ViewFixture supplies. Tests
// compare whole lists through Nodes, so a wrong order fails as surely as a wrong value.
class ObjProp : public ViewFixture {
 protected:
  OogsObject* NewRect() { return RectCreate(ctx, &box, nullptr); }
  // Counts n up from 1 until ObjPropNth returns 0, so the pairs come out in list order and an
  // object without properties gives an empty vector.
  std::vector<std::pair<int16_t, uintptr_t>> Nodes(OogsObject* o) {
    std::vector<std::pair<int16_t, uintptr_t>> out;
    int16_t tag;
    uintptr_t value;
    for (int16_t n = 1; ObjPropNth(o, n, &tag, &value); ++n) out.emplace_back(tag, value);
    return out;
  }
  // Top is greater than bottom because y grows upward in drawing coordinates.
  RECT box{10, 60, 80, 20};
};

TEST_F(ObjProp, SetAppendsNewTagsAndReplacesKnownOnesInPlace) {
  OogsObject* o = NewRect();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(OogsGetClientData(o), 0u);
  ASSERT_EQ(ObjPropSet(nullptr, o, PROP_GRAPHIC_BLOCK, 3), 1);
  ASSERT_EQ(ObjPropSet(nullptr, o, PROP_CHART, 0x1234), 1);
  ASSERT_EQ(ObjPropSet(nullptr, o, PROP_PROMPT, 0), 1);
  // The first tag is set a second time: its value goes from 3 to 103 while the node stays first.
  // Removing and appending would have put it last.
  ASSERT_EQ(ObjPropSet(nullptr, o, PROP_GRAPHIC_BLOCK, 103), 1);
  using V = std::vector<std::pair<int16_t, uintptr_t>>;
  EXPECT_EQ(Nodes(o), (V{{PROP_GRAPHIC_BLOCK, 103}, {PROP_CHART, 0x1234}, {PROP_PROMPT, 0}}));
  // The object's client value ties it to its list: 0 before the first property, nonzero while
  // there are nodes.
  EXPECT_NE(OogsGetClientData(o), 0u);
}

TEST_F(ObjProp, GetOfAMissingTagIsZeroAndOnlyHasTellsItFromAZeroValue) {
  OogsObject* o = NewRect();
  ObjPropSet(nullptr, o, PROP_GRAPHIC_PLACE, 0);
  EXPECT_EQ(ObjPropGet(o, PROP_GRAPHIC_PLACE), 0u);
  EXPECT_EQ(ObjPropGet(o, PROP_MASTER_TEXT), 0u);
  // Both reads above gave 0, so a caller for whom 0 is a valid value has to ask ObjPropHas.
  EXPECT_EQ(ObjPropHas(o, PROP_GRAPHIC_PLACE), 1);
  EXPECT_EQ(ObjPropHas(o, PROP_MASTER_TEXT), 0);
  EXPECT_EQ(ObjPropHas(nullptr, PROP_MASTER_TEXT), 0);
}

TEST_F(ObjProp, NthOutsideTheListClearsBothOutputs) {
  OogsObject* o = NewRect();
  ObjPropSet(nullptr, o, PROP_TEXT_BLOCK, 7);
  // Positions start at 1 and the list has one node, so 0 and -1 lie before it and 2 lies just past
  // its end.
  for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{2}}) {
    // Both outputs start nonzero so that clearing them can be told from leaving them alone.
    int16_t tag = 99;
    uintptr_t value = 99;
    EXPECT_EQ(ObjPropNth(o, n, &tag, &value), 0) << n;
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(value, 0u);
  }
}

TEST_F(ObjProp, RemovingTheHeadTheMiddleAndTheLastNode) {
  OogsObject* o = NewRect();
  // Each value equals its tag, which is why the expected pairs below read 3 and 7.
  for (int16_t t : {PROP_TEXT_BLOCK, PROP_PROMPT, PROP_METAFILE}) ObjPropSet(nullptr, o, t, t);
  EXPECT_EQ(ObjPropRemove(o, PROP_MASTER_BOX), 0);
  ObjPropRemove(o, PROP_TEXT_BLOCK);
  using V = std::vector<std::pair<int16_t, uintptr_t>>;
  EXPECT_EQ(Nodes(o), (V{{PROP_PROMPT, 3}, {PROP_METAFILE, 7}}));
  ObjPropRemove(o, PROP_METAFILE);
  EXPECT_EQ(Nodes(o), (V{{PROP_PROMPT, 3}}));
  ObjPropRemove(o, PROP_PROMPT);
  EXPECT_TRUE(Nodes(o).empty());
  // Taking out the last node also resets the client value, so the object looks as if it never had
  // properties.
  EXPECT_EQ(OogsGetClientData(o), 0u);
}

TEST_F(ObjProp, RemoveAllFreesEveryNodeBackToTheHeap) {
  MMHeapEntry before{};
  MMHeapGetStats(heap, &before);
  OogsObject* o = NewRect();
  MMHeapEntry made{};
  // Measured after the rectangle exists, so the comparison at the end covers the property nodes
  // and not the object itself.
  MMHeapGetStats(heap, &made);
  for (int16_t t = 1; t <= 7; ++t) ObjPropSet(nullptr, o, t, t);
  ObjPropRemoveAll(o);
  EXPECT_EQ(OogsGetClientData(o), 0u);
  EXPECT_EQ(ObjPropList(o), nullptr);
  MMHeapEntry after{};
  MMHeapGetStats(heap, &after);
  EXPECT_EQ(after.blockCount, made.blockCount);
}

// Objects that go without ObjPropRemoveAll (deleted by the engine, members of a
// deleted group, a cleared context) leave no list and no node behind; a copy that
// shares the client value keeps the original's list untouched when it goes.
TEST_F(ObjProp, DestroyedObjectsTakeTheirListsWithThem) {
  MMHeapEntry before{};
  MMHeapGetStats(heap, &before);
  // Counts below are relative to this one, so lists that exist elsewhere do not matter.
  const size_t lists = ObjPropListCount();
  OogsObject* alone = NewRect();
  OogsObject* member = NewRect();
  OogsObject* kept = NewRect();
  for (OogsObject* o : {alone, member, kept}) ObjPropSet(nullptr, o, PROP_GRAPHIC_BLOCK, 5);
  OogsObject* group = GroupCreate(ctx);
  ASSERT_NE(group, nullptr);
  // The rectangle leaves the context's own object list before it becomes a child of the group.
  OogsUnlink(member);
  GroupAddChild(group, member);
  ObjPropSet(nullptr, group, PROP_CHART, 1);
  OogsObject* copy = OogsCopyObject(ctx, kept);
  // Three rectangles and the group have a list each; the copy adds none.
  EXPECT_EQ(ObjPropListCount(), lists + 4);
  OogsDeleteObject(alone);
  OogsDeleteObject(group);
  OogsDeleteObject(copy);
  // Deleting the group takes its own list and its member's, and the first rectangle takes one: 4 -
  // 3 leaves that of kept.
  EXPECT_EQ(ObjPropListCount(), lists + 1);
  EXPECT_EQ(ObjPropGet(kept, PROP_GRAPHIC_BLOCK), 5u);
  OogsClearContext(ctx);
  EXPECT_EQ(ObjPropListCount(), lists);
  MMHeapEntry after{};
  MMHeapGetStats(heap, &after);
  EXPECT_EQ(after.blockCount, before.blockCount);
}

TEST_F(ObjProp, AnEngineCopyStartsWithoutPropertiesAndLeavesTheOriginalsAlone) {
  OogsObject* o = NewRect();
  ObjPropSet(nullptr, o, PROP_CHART, 42);
  OogsObject* copy = OogsCopyObject(ctx, o);
  ASSERT_NE(copy, nullptr);
  // The copy carries the same client value, yet lookups through it must not reach the original's
  // nodes.
  EXPECT_EQ(ObjPropHas(copy, PROP_CHART), 0);
  ObjPropSet(nullptr, copy, PROP_GRAPHIC_BLOCK, 1);
  ObjPropRemoveAll(copy);
  EXPECT_EQ(ObjPropGet(o, PROP_CHART), 42u);
  EXPECT_EQ(ObjPropGet(copy, PROP_GRAPHIC_BLOCK), 0u);
}

TEST_F(ObjProp, AFailedAllocationSaysSoAndKeepsTheList) {
  OogsObject* o = NewRect();
  ObjPropSet(nullptr, o, PROP_TEXT_BLOCK, 1);
  // With 0 the very next allocation fails; -1 below switches the failures off again, before later
  // code needs memory.
  MMTestFailAllocAfter(0);
  EXPECT_EQ(ObjPropSet(nullptr, o, PROP_CHART, 5), 0);
  EXPECT_EQ(ObjPropSet(nullptr, o, PROP_TEXT_BLOCK, 2), 1);  // a replacement needs no memory
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(ObjPropHas(o, PROP_CHART), 0);
  EXPECT_EQ(ObjPropGet(o, PROP_TEXT_BLOCK), 2u);
}

TEST_F(ObjProp, WalksFollowDrawingOrder) {
  EXPECT_EQ(ObjFrontMost(ctx), nullptr);
  EXPECT_EQ(ObjBackMost(ctx), nullptr);
  OogsObject* a = NewRect();
  OogsObject* b = NewRect();
  // A new object goes in front of the older ones, so b is frontmost and a stays at the back.
  EXPECT_EQ(ObjFrontMost(ctx), b);
  EXPECT_EQ(ObjBackMost(ctx), a);
  EXPECT_EQ(ObjNextInList(a), b);  // toward the front
  EXPECT_EQ(ObjNextInList(b), nullptr);
}

TEST(ObjAttr, LineAndFillKeepWhatTheyDoNotSet) {
  LineAttr line{1, 2, 0xA5, 9};
  // The colour keeps its low 16 bits, 0x0012, and 0x1FF arrives as width 0xFF. The style replaces
  // its low four bits: 0xA5 with 0x13 gives 0xA3.
  ObjAttrSetLine(&line, 0x00070012, 0x1FF, 0x13);
  EXPECT_EQ(line.color, 0x0012);
  EXPECT_EQ(line.width, 0xFF);
  EXPECT_EQ(line.style, 0xA3);
  EXPECT_EQ(line.extra, 9);
  FillAttr fill{1, 2, 3};
  // The foreground also loses what lies above 16 bits, so 0x10005 becomes 5, and style 0x110
  // becomes 0x10.
  ObjAttrSetFill(&fill, 0x10005, 0x110);
  EXPECT_EQ(fill.foreground, 5);
  EXPECT_EQ(fill.background, 12);
  EXPECT_EQ(fill.style, 0x10);
}

}  // namespace
