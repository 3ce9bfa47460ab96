// Text blocks: the frame's queued geometry and what the frame hook hears of it, the
// display switch, and the editing transaction behind typing, breaks, deletion,
// text insertion, styles and attributes.
#include <string>
#include <vector>

#include "tests/text/te_fixture.h"
#include "tests/text/te_random_edits.h"

// Geometry records compare and print field by field.
inline bool operator==(const TeRect& a, const TeRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Kept outside the unnamed namespace below, beside the types' own scope, so that lookup by
// argument type finds it from inside the templates behind EXPECT_EQ.
inline bool operator==(const TePoint& a, const TePoint& b) { return a.x == b.x && a.y == b.y; }
// Prints the fields in the order the TeRect literals in the expectations use, so a failed
// comparison can be read against the test line directly.
inline std::ostream& operator<<(std::ostream& o, const TeRect& r) {
  return o << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& o, const TePoint& p) { return o << "(" << p.x << "," << p.y << ")"; }

namespace {

// Holds copies rather than the hook's pointers, so a record can still be read after the call that
// reported it has returned.
struct HookCall {
  uint16_t mode;
  TePoint oldAnchor, newAnchor;
  TeRect oldFrame, newFrame;
  int16_t oldRotation, newRotation;
  uint16_t oldFlag, newFlag;
};
// The hook is a plain function and can't reach the fixture, so its records go to a global. It
// outlives each test, which is why SetUp empties it, and tests clear it again before a step whose
// calls they count.
std::vector<HookCall> g_frameCalls;
int16_t RecordingFrameHook(uint32_t, uint16_t mode, const TePoint* oa, int16_t orot, const TeRect* of, uint16_t ofl,
                           const TePoint* na, int16_t nrot, const TeRect* nf, uint16_t nfl, TeRect*) {
  // The hook lists all the old values and then all the new ones, while HookCall pairs old with
  // new. Keep this list in step with the field order: swapped neighbours of the same type would
  // still compile.
  g_frameCalls.push_back(HookCall{mode, *oa, *na, *of, *nf, orot, nrot, ofl, nfl});
  return 1;
}

// The helpers reach positions and the frame's queue inside In(), and make the public TeBlock calls
// outside it.
class BlockTest : public TextFixture {
 public:
  void SetUp() override {
    TextFixture::SetUp();
    g_frameCalls.clear();
    TeEngineSetFrameHook(engine, RecordingFrameHook);
  }
  std::string Tagged() {
    // The size must be exactly what TeBlockGetText writes: the whole buffer is compared with
    // literals, so a counted terminator or an unfilled byte would show as a difference.
    std::string s(TeBlockTextSize(block), '\0');
    TeBlockGetText(block, s.data());
    return s;
  }
  // Writes both ends directly, without the adjustment a click makes; a test that depends on it
  // calls TeBlockAdjustSelection afterwards.
  void Caret(int32_t at) {
    In([&] { block->selection->active.pos = block->selection->anchor.pos = At(at); });
  }
  // The active end comes first, so Select(4, 7) is a selection extended backward, with its anchor
  // at 7.
  void Select(int32_t active, int32_t anchor) {
    In([&] {
      block->selection->active.pos = At(active);
      block->selection->anchor.pos = At(anchor);
    });
  }
  // Besides reading the position, this checks that the selection is empty and runs Check over the
  // whole text, so a call after an edit also tests the text's structure. The starting -1 is no
  // valid position and shows up if the read never happens.
  int32_t CaretAt() {
    int32_t n = -1;
    In([&] {
      n = Abs(text(), block->selection->active.pos);
      EXPECT_EQ(n, Abs(text(), block->selection->anchor.pos)) << "an insertion point";
      Check(text());
    });
    return n;
  }
  void Type(const char* s) {
    // The cast goes through uint8_t because char may be signed; a byte above 0x7F would otherwise
    // be sign-extended into a different character code.
    for (; *s; ++s) TeBlockTypeChar(block, static_cast<uint8_t>(*s));
  }
  // Gives the frame a rectangle, as the layout's width and height changes do.
  void Size(int16_t w, int16_t h) {
    In([&] {
      TeFrameQueue(&block->frame, TE_CHANGE_WIDTH, w, nullptr);
      TeFrameQueue(&block->frame, TE_CHANGE_HEIGHT, h, nullptr);
      TeFrameApplyChanges(&block->frame);
    });
  }
  // The frame's rectangle with its queue applied, without laying the block out.
  TeRect Bounds() {
    TeRect r{};
    In([&] {
      TeBlockFrame f;
      TeFrameCopy(&block->frame, &f);
      r = f.rect;
    });
    return r;
  }
  TePoint Anchor() {
    TePoint p{};
    TeBlockGetAnchor(block, &p);
    return p;
  }
};

// ---- frames ----

TEST_F(BlockTest, QueuedGeometryKeepsTheAnchor) {
  // Page coordinates run upward, so a frame 20 high with its top at 500 has its bottom at 480.
  TePoint at{100, 500};
  TeBlockMoveTo(block, &at);
  Size(40, 20);
  EXPECT_EQ(Bounds(), (TeRect{100, 500, 140, 480})) << "anchored at the top left";
  EXPECT_EQ(TeBlockGetHorzAlign(block), 1);
  // With alignment 0 the anchor is the right edge: it stays at 100, and a width of 40 puts the
  // left edge at 60.
  TeBlockSetHorzAlign(block, 0);
  EXPECT_EQ(Anchor(), (TePoint{100, 500})) << "the anchor stays";
  EXPECT_EQ(Bounds(), (TeRect{60, 500, 100, 480})) << "the rectangle moves left by its width";
  // Alignment 2 centres the frame on the anchor: half of the height 20 lies on either side of 500,
  // giving 510 and 490.
  TeBlockSetVertAlign(block, 2);
  EXPECT_EQ(Bounds(), (TeRect{60, 510, 100, 490}));
  EXPECT_EQ(Anchor(), (TePoint{100, 500}));
  // Centred: a width change keeps the centre, the odd unit going right.
  TeBlockSetHorzAlign(block, 2);
  EXPECT_EQ(Anchor(), (TePoint{100, 500}));
  // The centred frame spans 80 to 120. At width 41 it spans 80 to 121, whose centre, 201 / 2
  // rounded down, is still 100.
  In([&] { TeFrameQueue(&block->frame, TE_CHANGE_WIDTH, 41, nullptr); });
  EXPECT_EQ(Bounds().left, 80);
  EXPECT_EQ(Bounds().right, 121);
  In([&] { TeFrameQueue(&block->frame, TE_CHANGE_HEIGHT, 21, nullptr); });
  EXPECT_EQ(Bounds().top, 511);
  EXPECT_EQ(Bounds().bottom, 490);
  // The anchor keeps its value and the rectangle moves instead: the bottom goes from 490 to 500.
  TeBlockSetVertAlign(block, 1);
  EXPECT_EQ(Anchor().y, 500) << "the rectangle moves so that its bottom lies at the old anchor";
  EXPECT_EQ(Bounds().bottom, 500);
}

TEST_F(BlockTest, NegativeCoordinatesHalveTowardMinusInfinity) {
  In([&] {
    block->frame.rect = TeRect{-3, 0, 0, -10};
    block->frame.horzAlign = 2;
    block->frame.vertAlign = 2;
    EXPECT_EQ(TeFrameAnchor(&block->frame), (TePoint{-2, -5}));
    // The centre is -2 and half of the width 4 is 2, so the frame spans -4 to 0. Rounding toward
    // zero would take the centre as -1 and give -3 to 1.
    TeFrameQueue(&block->frame, TE_CHANGE_WIDTH, 4, nullptr);
    TeFrameApplyChanges(&block->frame);
    EXPECT_EQ(block->frame.rect.left, -4) << "(-3 + 0) / 2 is -2, not -1";
    EXPECT_EQ(block->frame.rect.right, 0);
  });
}

TEST_F(BlockTest, TheHookHearsOfQueuedMovesOnce) {
  TePoint p1{10, 100}, p2{20, 200}, p3{30, 300};
  In([&] {
    TeFrameQueue(&block->frame, TE_CHANGE_ANCHOR, 0, &p1);
    TeFrameQueue(&block->frame, TE_CHANGE_ANCHOR, 0, &p2);
    TeFrameQueue(&block->frame, TE_CHANGE_ANCHOR, 0, &p3);
  });
  EXPECT_EQ(Anchor(), p3) << "the readers see the queue applied";
  EXPECT_TRUE(g_frameCalls.empty()) << "reading applies nothing";
  // Argument 1 redraws for the pending changes: three queued moves reach the hook as one call,
  // from the original anchor straight to the last one. Argument 0, used below, asks for the full
  // redraw.
  TeBlockRedraw(block, 1);
  ASSERT_EQ(g_frameCalls.size(), 1u);
  EXPECT_EQ(g_frameCalls[0].mode, 1) << "the frame moved";
  EXPECT_EQ(g_frameCalls[0].oldAnchor, (TePoint{0, 0}));
  g_frameCalls.clear();
  TeBlockRedraw(block, 0);
  ASSERT_EQ(g_frameCalls.size(), 1u);
  EXPECT_EQ(g_frameCalls[0].mode, 1) << "a full redraw";
  EXPECT_EQ(g_frameCalls[0].oldFrame, (TeRect{0, 0, 0, 0})) << "reports no old frame";
  // The block already stood at p3 before this redraw, so the zero old anchor means that no old
  // state is reported, not that the frame moved.
  EXPECT_EQ(g_frameCalls[0].oldAnchor, (TePoint{0, 0}));
  EXPECT_EQ(g_frameCalls[0].newAnchor, p3);
  g_frameCalls.clear();
  In([&] { TeFrameQueue(&block->frame, TE_CHANGE_HEIGHT, 50, nullptr); });
  TeBlockRedraw(block, 1);
  ASSERT_EQ(g_frameCalls.size(), 1u);
  EXPECT_EQ(g_frameCalls[0].mode, 0) << "only the size changed";
  // No width was ever given, so left and right are both 30; the height 50 hangs down from the top
  // at 300.
  EXPECT_EQ(g_frameCalls[0].newFrame, (TeRect{30, 300, 30, 250}));
}

TEST_F(BlockTest, ADisplayedBlockIsDrawnUnrotated) {
  TeBlockDisplayOn(block);
  EXPECT_EQ(TeBlockIsDisplayed(block), 1);
  g_frameCalls.clear();
  TeBlockSetRotation(block, 450);
  EXPECT_EQ(TeBlockGetRotation(block), 450) << "the held value";
  EXPECT_EQ(block->frame.rotation, 0) << "not applied while displayed";
  // Switching the display off puts the held rotation into the frame and tells the hook; switching
  // it on again returns the frame to 0 while the held value stays.
  TeBlockDisplayOff(block);
  EXPECT_EQ(TeBlockIsDisplayed(block), 0);
  EXPECT_EQ(block->frame.rotation, 450);
  ASSERT_FALSE(g_frameCalls.empty());
  EXPECT_EQ(g_frameCalls.back().newRotation, 450);
  TeBlockDisplayOn(block);
  EXPECT_EQ(block->frame.rotation, 0);
  TeBlockSetFrameFlag(block, 1);
  TeBlockDisplayOff(block);
  EXPECT_EQ(block->frame.frameFlag, 1);
  EXPECT_EQ(TeBlockGetFrameFlag(block), 1);
}

TEST_F(BlockTest, DamagedBandsKeepTheirOrder) {
  TePoint at{0, 1000};
  TeBlockMoveTo(block, &at);
  Size(100, 300);
  // The damage is given downward from the frame's top and stored in page units: with the top at
  // 1000, a band starting at 10 is kept at 990. The rectangles are added out of order to exercise
  // the sorted insertion.
  In([&] {
    for (int16_t y : {100, 10, 200, 50}) {
      TeRect r{0, y, 100, static_cast<int16_t>(y + 5)};
      TeFrameDamage(&r, &block->frame);
    }
    std::vector<int16_t> tops;
    // The list is circular with its head inside the frame, so the walk ends on reaching the head
    // again, not on null. The cast below relies on the link being at the start of TeDamageBand.
    for (TeLink* l = block->frame.bands.next; l != &block->frame.bands; l = l->next)
      tops.push_back(reinterpret_cast<TeDamageBand*>(l)->rect.top);
    EXPECT_EQ(tops, (std::vector<int16_t>{990, 950, 900, 800})) << "descending tops, page coordinates";
    TeRect probe{0, 0, 100, 5};
    EXPECT_EQ(TeFrameIsDamaged(&probe, &block->frame), 1) << "tracking off: everything is damaged";
    block->frame.flags |= TE_FRAME_TRACKING;
    EXPECT_EQ(TeFrameIsDamaged(&probe, &block->frame), 0);
    TeRect hit{0, 52, 100, 53};
    EXPECT_EQ(TeFrameIsDamaged(&hit, &block->frame), 1);
  });
}

// ---- editing ----

TEST_F(BlockTest, TypingBreaksAndDeletion) {
  Type("Hello");
  EXPECT_EQ(CaretAt(), 5) << "after what was typed";
  TeBlockInsertBreak(block, 1);
  Type("World");
  EXPECT_EQ(Tagged(), "<>Hello<=World");
  TeBlockDeleteUnit(block, 0, 0);
  EXPECT_EQ(Tagged(), "<>Hello<=Worl");
  // The paragraph end takes one position: "Hello" fills 0 to 4, its end is 5, and 6 is the start
  // of the next paragraph.
  Caret(6);
  TeBlockDeleteUnit(block, 0, 0);
  EXPECT_EQ(Tagged(), "<>HelloWorl") << "backward over the paragraph end";
  EXPECT_EQ(CaretAt(), 5);
  TeBlockDeleteUnit(block, 3, 1);
  EXPECT_EQ(Tagged(), "<>Hello") << "forward by a word";
  TeBlockInsertBreak(block, 9);
  EXPECT_EQ(Tagged(), "<>Hello") << "not a break";
  TeBlockInsertBreak(block, 3);
  TeBlockInsertBreak(block, 2);
  EXPECT_EQ(Tagged(), "<>Hello<|<-");
  TeBlockClear(block);
  EXPECT_EQ(Tagged(), "<>");
  EXPECT_EQ(CaretAt(), 0);
}

TEST_F(BlockTest, InsertingTextReplacesTheSelection) {
  Type("one two three");
  Select(4, 7);
  TeBlockInsertText(block, 3, "<2>", 3);
  EXPECT_EQ(Tagged(), "<>one <<2> three") << "mode 3 inserts the characters as they are";
  EXPECT_EQ(CaretAt(), 7);
  Select(0, 3);
  TeBlockInsertText(block, 0, "<Head>ONE", 9);
  EXPECT_EQ(Tagged(), "<Head>ONE<> <<2> three");
  // The selection is now the insertion point left by the insertion, so only a tag is expected.
  std::string copy(TeBlockSelectedTextSize(block, 0), '?');
  TeBlockCopySelectedText(block, 0, copy.data());
  EXPECT_EQ(copy, "<>") << "an insertion point copies only its run's tag";
  Select(0, 7);
  copy.assign(TeBlockSelectedTextSize(block, 1), '?');
  TeBlockCopySelectedText(block, 1, copy.data());
  // Mode 1 leaves out the style tags but still doubles the literal "<", so seven selected
  // characters need eight bytes.
  EXPECT_EQ(copy, "ONE <<2>");
}

TEST_F(BlockTest, TypedCharactersTakeTheirNeighboursAttributes) {
  TeBlockInsertText(block, 0, "ab <+fe=1>cd", 12);
  Caret(3);  // after the space, at the start of the bold run, placed as a click would
  TeBlockAdjustSelection(block, 0);
  Type("XZ");
  EXPECT_EQ(Tagged(), "<>ab <+fe=1>XZcd") << "after a space: the following run's attributes";
  Caret(1);  // inside a word
  TeBlockAdjustSelection(block, 0);
  TeBlockTypeChar(block, 'Y');
  EXPECT_EQ(Tagged(), "<>aYb <+fe=1>XZcd") << "inside a word: the word's attributes";
  Caret(3);  // at the end of a word: the word's attributes
  TeBlockTypeChar(block, 'W');
  EXPECT_EQ(Tagged(), "<>aYbW <+fe=1>XZcd");
}

TEST_F(BlockTest, StylesAndAttributesOverTheSelection) {
  TeStyle* head = TeStyleCreate(block, "Head", nullptr);
  TeBlockInsertText(block, 0, "first para<=second one<=third", 29);
  Select(13, 13);  // inside "second": by paragraphs
  TeBlockApplyStyle(block, head, 5);
  EXPECT_EQ(Tagged(), "<>first para<=<Head>second one<=<>third");
  // The starting 9 proves that the count is written. Two changes, default to Head and back, make
  // three runs, numbered from 0, so asking for run 3 gives null.
  uint16_t changes = 9;
  Select(0, 29);
  EXPECT_EQ(TeBlockGetSelectionStyle(block, &changes), &text()->defaultStyle);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(TeBlockGetSelectionStyleN(block, 1), head);
  EXPECT_EQ(TeBlockGetSelectionStyleN(block, 3), nullptr);
  EXPECT_EQ(TeBlockCountSelectedRuns(block), 3);
  // A range across paragraphs, deleted.
  Select(5, 18);
  // The range runs from the end of "first" to the start of "one" and so includes a paragraph end.
  // What remains is one paragraph holding runs of two styles.
  TeBlockDeleteUnit(block, 0, 0);
  EXPECT_EQ(Tagged(), "<>first<Head>one<=<>third");
  // Attributes given at an insertion point wait for what is typed next.
  uint8_t bold = 1;
  TeAttrSet set{};
  set.entries[TE_FONTEMPHASIS] = {&bold, TE_STATE_SET};
  Caret(2);
  TeBlockApplyAttributes(block, 0, &set);
  TeBlockTypeChar(block, 'B');
  EXPECT_EQ(Tagged(), "<>fi<+fe=1>B<>rst<Head>one<=<>third");
  TeBlockTypeChar(block, 'C');
  EXPECT_EQ(Tagged(), "<>fi<+fe=1>BC<>rst<Head>one<=<>third") << "typing on continues the new run";
  TeAttrSet got{};
  Select(2, 4);
  TeBlockGetRunAttributes(block, 0, &got);
  EXPECT_EQ(got.entries[TE_FONTEMPHASIS].state, TE_STATE_LOCAL);
  EXPECT_EQ(got.entries[TE_FONTSIZE].state, TE_STATE_STYLE);
}

// Each pass lets one more allocation succeed before the failure, until the insertion completes
// without a call to the hook. The block is rebuilt every time so that all passes start from the
// same text.
TEST_F(BlockTest, EditsSurviveFailureAtEveryAllocation) {
  bool finished = false;
  for (int32_t k = 0; k < 200 && !finished; ++k) {
    TeBlockDestroy(block);
    block = TeBlockCreate(story, "abc def<=ghi", 12, 0);
    ASSERT_NE(block, nullptr);
    Select(2, 9);
    g_hookCalls = 0;
    MMTestFailAllocAfter(k);
    TeBlockInsertText(block, 0, "<Head+fs=300>XY<=Z", 18);
    // Turned off before the checks, so that a failure can come only from the insertion itself.
    MMTestFailAllocAfter(-1);
    EXPECT_EQ(TeCurrentEngine(), nullptr);
    In([&] { Check(text()); });
    finished = g_hookCalls == 0;
  }
  // Guards against the loop simply running out of its 200 passes without a complete insertion.
  ASSERT_TRUE(finished);
  EXPECT_EQ(Tagged(), "<>ab<Head+fs=300>XY<=Z<>hi");
}

}  // namespace

namespace {

TEST_F(BlockTest, RandomEditingKeepsTheTextWholeAndItsFormsStable) { RandomEdits(this, 1500); }

}  // namespace
