// The block's layout driver on real fonts: the frame takes the height of the lines
// and the width of the format or of the widest line, around its anchor.
#include <cstring>

#include "tests/text/te_layout_fixture.h"
#include "tests/text/te_random_edits.h"

namespace {

// Helpers that ask the block for its frame and anchor through its interface, and count lines by
// walking the text's own list. The walk runs inside In because it reads the library's structures
// directly.
class BlockLayoutTest : public LayoutFixture {
 public:
  // The y axis points up, so top is the larger value and the height is top minus bottom.
  TeRect Bounds() {
    TeRect r{};
    TeBlockGetBounds(block, &r);
    return r;
  }
  TePoint Anchor() {
    TePoint p{};
    TeBlockGetAnchor(block, &p);
    return p;
  }
  int LineCount() {
    int n = 0;
    In([&] {
      for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element)) ++n;
    });
    return n;
  }
};

TEST_F(BlockLayoutTest, WithoutAFormatWidthTheFrameIsAsWideAsTheLongestLine) {
  TeBlockInsertText(block, 3, "short", 5);
  TeBlockInsertBreak(block, 1);
  TeBlockInsertText(block, 3, "a much longer line", 18);
  TeRect r = Bounds();
  // The first line is shorter and must not matter: the width comes from the widest line alone.
  EXPECT_EQ(r.right - r.left, Width("a much longer line"));
  EXPECT_GT(r.top - r.bottom, 0);
  EXPECT_EQ(LineCount(), 2);
  // Centred on its anchor: a longer line widens the frame around it.
  TeBlockSetHorzAlign(block, 2);
  TePoint at{500, 400};
  TeBlockMoveTo(block, &at);
  // Taken after the move, so the comparison below shows only the effect of the added text. Both
  // edges move outwards while the anchor keeps its x of 500.
  TeRect before = Bounds();
  EXPECT_EQ(Anchor().x, 500);
  TeBlockInsertText(block, 3, " that grows further", 19);
  TeRect after = Bounds();
  EXPECT_GT(after.right - after.left, before.right - before.left);
  EXPECT_LT(after.left, before.left);
  EXPECT_GT(after.right, before.right);
  EXPECT_EQ(Anchor().x, 500) << "the anchor stays";
  EXPECT_EQ(after.top, before.top) << "anchored at the top";
}

TEST_F(BlockLayoutTest, AFormatWidthBreaksLinesAndSetsTheWidth) {
  const char* words = "one two three four five six seven eight nine ten";
  TeBlockInsertText(block, 3, words, static_cast<uint32_t>(strlen(words)));
  EXPECT_EQ(LineCount(), 1);
  // The height of a single line, measured while all the words are still on one. It is the
  // yardstick for the narrowed frame, which must be more than twice as high.
  int16_t height = static_cast<int16_t>(Bounds().top - Bounds().bottom);
  TeBlockSetWidth(block, 120);
  TeRect r = Bounds();
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_GT(LineCount(), 2);
  EXPECT_GT(r.top - r.bottom, height * 2) << "the frame holds every line";
}

// A block of lines that break at words: "one two " "three four " ... at width 100.
class BlockLinesTest : public BlockLayoutTest {
 public:
  // Inserts the words and sets a width that just holds the longest of the three lines, with 4
  // units to spare, so the breaks follow from the font's own measurements. The start of each line
  // is then recorded once and is not updated by later edits.
  void SetUp() override {
    BlockLayoutTest::SetUp();
    TeBlockInsertText(block, 3, kWords, static_cast<uint32_t>(strlen(kWords)));
    TeBlockSetWidth(block, static_cast<uint16_t>(Width("three four ") + 4));
    TeRect r{};
    TeBlockGetBounds(block, &r);
    In([&] {
      for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element))
        starts.push_back(Abs(text(), TeLayoutStartOf(&l->segment.element)));
    });
  }
  // Puts both ends of the selection at one position, so nothing is selected. The remembered column
  // is cleared as well, or a following move up or down would aim at the column of an earlier move.
  void Caret(int32_t at) {
    In([&] {
      block->selection->active.pos = block->selection->anchor.pos = At(at);
      block->selection->rememberedX = TE_X_NONE;  // as a click or a move by characters leaves it
    });
  }
  int32_t Active() {
    int32_t n = 0;
    In([&] { n = Abs(text(), block->selection->active.pos); });
    return n;
  }
  // Positions used in the tests: "one" starts at 0, "three" at 8 and "five" at 19. The spaces that
  // end the first two lines are at 7 and 18, and the text ends at 27.
  static constexpr const char* kWords = "one two three four five six";
  std::vector<int32_t> starts;
};

TEST_F(BlockLinesTest, LinesBreakAtWords) {
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 8, 19})) << "one two | three four | five six";
}

TEST_F(BlockLinesTest, HomeEndAndVerticalMoves) {
  Caret(8);
  // Unit 2 with direction 0 is Home and with direction 1 is End, while unit 1 moves up and down. A
  // last argument of 1 brings the anchor along, and 0 leaves it where it was, which extends the
  // selection.
  TeBlockMoveSelection(block, 2, 0, 1);
  EXPECT_EQ(Active(), 0) << "Home at a line's first position goes to the previous line's";
  Caret(10);
  TeBlockMoveSelection(block, 2, 1, 1);
  EXPECT_EQ(Active(), 18) << "End: the line's end, before its trailing space";
  EXPECT_EQ(block->selection->rememberedX, TE_X_LINE_END);
  TeBlockMoveSelection(block, 2, 0, 1);
  EXPECT_EQ(Active(), 8);
  EXPECT_EQ(block->selection->rememberedX, 0);
  Caret(10);  // "th|ree"
  TeBlockMoveSelection(block, 1, 0, 1);
  EXPECT_EQ(Active(), 2) << "Up keeps the column";
  // The first step down returns to the second line and the next reaches the third. The column is a
  // distance and not a count of characters, so with letters of different widths it may fall at 21
  // or 22.
  TeBlockMoveSelection(block, 1, 1, 1);
  TeBlockMoveSelection(block, 1, 1, 1);
  int32_t column = Active();
  EXPECT_TRUE(column == 21 || column == 22) << "down twice, still in the column: " << column;
  TeBlockMoveSelection(block, 1, 1, 1);
  EXPECT_EQ(Active(), column) << "no line below";
  // Arriving at 10 again shows that the column survived the moves in between, including the one
  // that found no line below.
  TeBlockMoveSelection(block, 1, 0, 0);
  std::pair<int32_t, int32_t> ends;
  In([&] { ends = {Abs(text(), block->selection->active.pos), Abs(text(), block->selection->anchor.pos)}; });
  EXPECT_EQ(ends, std::make_pair(10, column)) << "Shift+Up extends";
}

TEST_F(BlockLinesTest, OvertypeEndStaysOnTheLastCharacter) {
  // After this call End stops at 17, on the last letter of "four", where the test above gets 18.
  // On the last line it still goes to 27, past the final letter, so that text can be added at the
  // end.
  TeBlockSetOvertype(block, 0);
  Caret(9);
  TeBlockMoveSelection(block, 2, 1, 1);
  EXPECT_EQ(Active(), 17) << "on the line's last character";
  Caret(20);
  TeBlockMoveSelection(block, 2, 1, 1);
  EXPECT_EQ(Active(), 27) << "the line that ends the text";
}

TEST_F(BlockLinesTest, LineUnitCursors) {
  In([&] {
    // A cursor made at 12, inside "three", moves back to the start of its line at 8. Its end is 18
    // and the next line starts at 19, so the space between them belongs to neither.
    TeUnit u(At(12), 2);
    EXPECT_EQ(Abs(text(), u.marker.pos()), 8);
    TeUnitToEnd(&u);
    EXPECT_EQ(Abs(text(), u.marker.pos()), 18) << "the trailing space is not part of the line";
    TeUnitNext(&u);
    EXPECT_EQ(Abs(text(), u.marker.pos()), 19);
  });
  Caret(0);
  // The selection runs from 0 to 8 and so takes the space at 7 along, though it still counts as
  // one line. The active end is at the start and the anchor is at the end.
  TeBlockSelectUnit(block, 2, 0, 0);
  std::pair<int32_t, int32_t> ends;
  In([&] { ends = {Abs(text(), block->selection->active.pos), Abs(text(), block->selection->anchor.pos)}; });
  EXPECT_EQ(ends, std::make_pair(0, 8)) << "a line and its gap";
  EXPECT_EQ(TeBlockCountSelectedUnits(block, 2), 1u);
}

TEST_F(BlockLinesTest, ClicksOutsideTheFrame) {
  TeRect r = Bounds();
  // The x lies 30 units inside the frame but is not used above the first line: the caret goes to
  // position 0. Below the frame the x is likewise ignored and the caret goes to the end of the
  // text.
  TePoint above{static_cast<int16_t>(r.left + 30), static_cast<int16_t>(r.top + 5)};
  EXPECT_EQ(TeBlockClickAt(block, 0, &above, 1), 0);
  EXPECT_EQ(Active(), 0) << "above: the first line at x 0";
  TePoint below{static_cast<int16_t>(r.left + 3), static_cast<int16_t>(r.bottom - 5)};
  TeBlockClickAt(block, 0, &below, 1);
  EXPECT_EQ(Active(), 27) << "below: the last line at the frame's width";
}

TEST_F(BlockLinesTest, EnumeratingLinesAndTheFrameDescription) {
  // The callback's data is 32 bits, too narrow for a pointer: the lines go to a static.
  static std::vector<TeRect> seen;
  seen.clear();
  // The lambda captures nothing, so it can be passed as a plain function pointer, and it can still
  // reach the list because that is static. It returns 1 for each line, and all three lines arrive.
  auto proc = [](uint32_t, TeStyle* style, const TeRect* r) -> int16_t {
    EXPECT_NE(style, nullptr);
    seen.push_back(*r);
    return 1;
  };
  TeBlockEnumLines(block, 2, 1, proc, 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[0].top, seen[1].top) << "page coordinates, from the top down";
  seen.clear();
  TeBlockEnumLines(block, 3, 0, proc, 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_LT(seen[0].top, seen[1].top) << "from the last line up";

  uint32_t size = TeBlockFrameInfoSize(block);
  // A header of 22 bytes, three lines of at least 48 bytes each and 2 bytes for the end record
  // make 168, and the real size must be larger.
  EXPECT_GT(size, 22u + 3 * 48u + 2u);
  std::vector<uint8_t> info(size, 0xEE);
  TeBlockGetFrameInfo(block, info.data());
  TeRect r = Bounds();
  // Puts a 16-bit value together from two bytes, low byte first, whatever the alignment of the
  // offset.
  auto at16 = [&](size_t i) { return static_cast<int16_t>(info[i] | (info[i + 1] << 8)); };
  EXPECT_EQ(at16(0), 1) << "the header record";
  EXPECT_EQ(at16(2), r.left);
  EXPECT_EQ(at16(4), r.top);
  EXPECT_EQ(at16(6), r.right);
  EXPECT_EQ(at16(8), r.bottom);
  EXPECT_EQ(at16(22), 2) << "then the first line";
  EXPECT_EQ(at16(size - 2), 5) << "and the end record";
}

TEST_F(BlockLayoutTest, RandomEditingOfALaidOutDisplayedBlock) {
  TeBlockSetWidth(block, 150);
  TeBlockDisplayOn(block);
  RandomEdits(this, 800);
  TeBlockDisplayOff(block);
}

// Random editing as a property over many random starts, with the steps a person takes on a
// laid-out text object besides typing: widths, indents, turns, clicks and drags.
TEST_F(BlockLayoutTest, RandomEditingWithLayoutStepsHoldsOverManyStarts) {
  // Each start rebuilds the block and makes 300 edits, 7200 in all. The loop stops at the first
  // failure, so the output belongs to a single start and is not buried under later ones.
  for (uint32_t start = 1; start <= 24; ++start) {
    Rebuild();
    TeBlockSetWidth(block, 150);
    TeBlockDisplayOn(block);
    RandomEdits(this, 300, {start, true});
    TeBlockDisplayOff(block);
    if (HasFailure()) break;
  }
}

// The smallest edit sequence known to lay out a freed line: a paragraph indent of
// 52 and a size of 60, the tagged text inserted twice, the selection moved and
// deleted, a first-line indent of 143, then a width of 122. Each way of moving and
// deleting, on a displayed block and on one that is not.
TEST_F(BlockLayoutTest, IndentingAndNarrowingAfterTaggedInsertsLaysOutWholeLines) {
  // The types are spelled out because the attributes differ in width: 32 bits for the indent and
  // 16 for the font size.
  SetDefault(TE_PARAINDENT, int32_t{52});
  SetDefault(TE_FONTSIZE, uint16_t{60});
  // Two display states, eight units, two directions and two values of the last argument make 64
  // combinations, each on a block built afresh.
  for (bool displayed : {false, true})
    for (uint16_t unit = 0; unit < 8; ++unit)
      for (uint16_t dir : {0, 1})
        for (uint16_t extend : {0, 1}) {
          SCOPED_TRACE(::testing::Message() << "displayed " << displayed << " unit " << unit << " direction " << dir
                                            << " extend " << extend);
          Rebuild();
          if (displayed) TeBlockDisplayOn(block);
          for (int i = 0; i < 2; ++i) TeBlockInsertText(block, 0, "x<+fe=1>y<=z<|w<-v", 18);
          TeBlockMoveSelection(block, unit, dir, extend);
          TeBlockDeleteUnit(block, 0, dir);
          int32_t first = 143;
          TeAttrSet set{};
          set.entries[TE_FIRSTINDENT] = {&first, TE_STATE_SET};
          TeBlockApplyAttributes(block, 3, &set);
          // The first-line indent of 143 is by itself wider than the new width of 122, so the
          // layout has no room on the first line and must still produce whole lines.
          TeBlockSetWidth(block, 122);
          // A fatal failure in here leaves only the lambda, so the loop asks HasFatalFailure at
          // its end, after the display is turned off, before it gives up.
          In([&] { ASSERT_NO_FATAL_FAILURE(TextFixture::Check(text())); });
          EXPECT_GT(LineCount(), 0);
          const TeRect r = Bounds();
          EXPECT_GT(r.top - r.bottom, 0);
          if (displayed) TeBlockDisplayOff(block);
          if (HasFatalFailure()) return;
        }
}

}  // namespace
