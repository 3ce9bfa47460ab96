// Unit cursors and the selection: movement, widening, unit selection, the tests and
// counts, and the stack of saved selections.
#include <algorithm>
#include <string>
#include <utility>

#include "tests/text/te_fixture.h"

namespace {

class SelectTest : public TextFixture {
 public:
  void Use(const std::string& tagged) {
    TeBlockDestroy(block);
    block = TeBlockCreate(story, tagged.data(), static_cast<uint32_t>(tagged.size()), 0);
    ASSERT_NE(block, nullptr);
  }
  TeSelection* sel() { return block->selection; }
  void Set(int32_t active, int32_t anchor) {
    In([&] {
      sel()->active.pos = At(active);
      sel()->anchor.pos = At(anchor);
    });
  }
  void Caret(int32_t at) { Set(at, at); }
  std::pair<int32_t, int32_t> Now() {
    std::pair<int32_t, int32_t> r;
    In([&] {
      r = {Abs(text(), sel()->active.pos), Abs(text(), sel()->anchor.pos)};
      Check(text());
    });
    return r;
  }
  int32_t Final() {
    int32_t n = 0;
    In([&] { n = Abs(text(), TeTextFinalPosition(text())); });
    return n;
  }
};

using Ends = std::pair<int32_t, int32_t>;

TEST_F(SelectTest, CursorsStandAtTheBoundaryAtOrBefore) {
  Use("abc def. Next one<=Para two<=");
  struct Case {
    int32_t at;
    uint16_t unit;
    int32_t pos;
    uint16_t atStart;
  } cases[] = {
      {5, 3, 4, 1},    // inside the second word: its start
      {3, 3, 3, 0},    // on the space: the end of the first word
      {0, 0, 0, 1},    // a character is its own start
      {10, 4, 8, 1},   // inside the second sentence: just after the full stop
      {7, 4, 7, 0},    // on the full stop: an end
      {20, 5, 18, 1},  // inside the second paragraph
      {17, 5, 17, 0},  // on a paragraph end
      {27, 5, 27, 1},  // the final position after an empty last paragraph
      {12, 7, 0, 1},
  };
  for (const Case& c : cases) {
    In([&] {
      TeUnit u(At(c.at), c.unit);
      EXPECT_EQ(Abs(text(), u.marker.pos()), c.pos) << "unit " << c.unit << " at " << c.at;
      EXPECT_EQ(u.atStart, c.atStart) << "unit " << c.unit << " at " << c.at;
    });
  }
  EXPECT_EQ(Final(), 27);
}

TEST_F(SelectTest, MovingTheInsertionPointByUnits) {
  Use("abc def<=gh. ij<=<+fs=240>kl");
  // "abc def" 0-6, para end 7, "gh. ij" 8-13, para end 14, "kl" 15-16, final 17.
  struct Case {
    uint16_t unit;
    uint16_t forward;
    int32_t from;
    int32_t to;
  } cases[] = {
      {0, 1, 2, 3},   {0, 0, 2, 1},   {0, 1, 17, 17}, {0, 0, 0, 0},
      {3, 1, 1, 3},   {3, 1, 3, 7},   {3, 0, 5, 4},   {3, 0, 4, 0},
      {3, 1, 7, 11},  {3, 0, 8, 4},   {4, 1, 8, 10},  {4, 0, 12, 11},
      {5, 1, 2, 7},   {5, 1, 7, 14},  {5, 0, 9, 8},   {5, 0, 8, 0},
      {6, 1, 2, 15},  {6, 0, 16, 15}, {6, 0, 15, 0},  {7, 1, 3, 17},
      {7, 0, 9, 0},
  };
  for (const Case& c : cases) {
    Caret(c.from);
    TeBlockMoveSelection(block, c.unit, c.forward, 1);
    EXPECT_EQ(Now(), Ends(c.to, c.to)) << "unit " << c.unit << (c.forward ? " forward" : " back") << " from "
                                        << c.from;
    EXPECT_EQ(sel()->rememberedX, TE_X_NONE);
  }
}

TEST_F(SelectTest, ExtendingKeepsTheAnchorAndNeverCrossesIt) {
  Use("abc def ghi");
  Caret(5);
  TeBlockMoveSelection(block, 3, 1, 0);
  EXPECT_EQ(Now(), Ends(7, 5));
  TeBlockMoveSelection(block, 3, 1, 0);
  EXPECT_EQ(Now(), Ends(11, 5));
  TeBlockMoveSelection(block, 3, 0, 0);
  EXPECT_EQ(Now(), Ends(7, 5)) << "back to the previous word's end";
  TeBlockMoveSelection(block, 3, 0, 0);
  EXPECT_EQ(Now(), Ends(5, 5)) << "not past the anchor";
  Set(1, 6);  // a backward selection extended forward stops at the anchor
  TeBlockMoveSelection(block, 3, 1, 0);
  EXPECT_EQ(Now(), Ends(4, 6));
  TeBlockMoveSelection(block, 3, 1, 0);
  EXPECT_EQ(Now(), Ends(6, 6));
  Set(1, 6);
  TeBlockMoveSelection(block, 7, 1, 0);
  EXPECT_EQ(Now(), Ends(6, 6));
}

TEST_F(SelectTest, AdjustingTheEnds) {
  Use("abcdef");
  Set(1, 4);
  TeBlockAdjustSelection(block, 0);
  EXPECT_EQ(Now(), Ends(1, 1)) << "an insertion point at the start";
  Set(1, 4);
  TeBlockAdjustSelection(block, 2);
  TeBlockAdjustSelection(block, 0);
  EXPECT_EQ(Now(), Ends(4, 4)) << "an insertion point at the end";
  Set(1, 4);
  TeBlockAdjustSelection(block, 1);
  EXPECT_EQ(Now(), Ends(4, 1));
  TeBlockAdjustSelection(block, 3);
  EXPECT_EQ(Now(), Ends(1, 4));
  TeBlockAdjustSelection(block, 3);
  EXPECT_EQ(Now(), Ends(1, 4)) << "already the earlier end";
  TeBlockAdjustSelection(block, 9);
  EXPECT_EQ(Now(), Ends(1, 4)) << "an unknown mode does nothing";
}

TEST_F(SelectTest, SelectingUnits) {
  Use("abc def");
  struct Case {
    uint16_t unit, where, mode;
    int32_t caret;
    uint16_t result;
    Ends ends;
  } cases[] = {
      {3, 0, 0, 1, 1, {0, 4}},  // the word and the gap after it
      {3, 0, 1, 1, 1, {0, 3}},  // the word alone
      {3, 0, 2, 1, 1, {3, 4}},  // the gap alone
      {3, 0, 3, 1, 1, {0, 3}},  // chosen by the position: inside the word
      {3, 0, 3, 3, 1, {3, 4}},  // in the gap
      {3, 4, 1, 5, 0, {5, 5}},  // no word after the last
      {3, 4, 1, 1, 1, {4, 7}},
      {3, 3, 1, 5, 1, {0, 3}},
      {3, 1, 1, 5, 1, {0, 3}},
      {7, 1, 0, 2, 1, {0, 7}},
      {0, 0, 1, 2, 1, {2, 3}},
  };
  for (const Case& c : cases) {
    Caret(c.caret);
    EXPECT_EQ(TeBlockSelectUnit(block, c.unit, c.where, c.mode), c.result) << c.unit << c.where << c.mode;
    EXPECT_EQ(Now(), c.ends) << c.unit << c.where << c.mode;
  }
  Use("");
  EXPECT_EQ(TeBlockSelectUnit(block, 7, 1, 0), 0) << "the empty text";
  EXPECT_EQ(TeBlockIsAtUnitStart(block, 3), 0);
  EXPECT_EQ(TeBlockCountSelectedUnits(block, 0), 0u);
}

TEST_F(SelectTest, TestsAndCounts) {
  Use("ab?! cd.");
  Set(7, 0);
  EXPECT_EQ(TeBlockCountSelectedUnits(block, 4), 3u) << "the word, an empty sentence at !, the gap and cd";
  EXPECT_EQ(TeBlockCountSelectedUnits(block, 0), 7u);
  Use("abc def ghi");
  Set(4, 11);
  EXPECT_EQ(TeBlockCountSelectedUnits(block, 3), 2u);
  EXPECT_EQ(TeBlockIsAtUnitStart(block, 3), 1);
  Set(5, 11);
  EXPECT_EQ(TeBlockIsAtUnitStart(block, 3), 0);
  EXPECT_EQ(TeBlockIsAtUnitStart(block, 7), 0);
  Set(0, 3);
  EXPECT_EQ(TeBlockIsAtUnitEdge(block, 3, 0), 1) << "the later end is the word's end";
  EXPECT_EQ(TeBlockIsAtUnitEdge(block, 3, 1), 0);
  Set(0, 4);
  EXPECT_EQ(TeBlockIsAtUnitEdge(block, 3, 0), 0);
  EXPECT_EQ(TeBlockIsAtUnitEdge(block, 3, 1), 1) << "past the word's trailing gap";
}

TEST_F(SelectTest, WholeUnitsAndWidening) {
  Use("abc def ghi");
  Set(5, 1);
  TeBlockSelectWholeUnits(block, 3, 1);
  EXPECT_EQ(Now(), Ends(8, 0)) << "both ends widened, the later one over its gap";
  Set(5, 1);
  TeBlockSelectWholeUnits(block, 3, 0);
  EXPECT_EQ(Now(), Ends(0, 8));
  In([&] {
    sel()->active.pos = sel()->anchor.pos = At(5);
    TeSelectionWidenToUnits(3, sel());
  });
  EXPECT_EQ(Now(), Ends(8, 4)) << "a caret inside a word takes the word and its gap";
}

TEST_F(SelectTest, SavedSelectionsGrowWithTextTypedAtTheirEnds) {
  Use("abcdef");
  Set(4, 2);
  TeBlockSaveSelection(block);
  Caret(2);
  TeBlockTypeChar(block, 'X');
  Caret(5);
  TeBlockTypeChar(block, 'Y');
  TeBlockRestoreSelection(block);
  EXPECT_EQ(Now(), Ends(6, 2)) << "both typed characters lie inside";
  EXPECT_EQ(sel()->saved, nullptr);
  TeBlockRestoreSelection(block);
  EXPECT_EQ(Now(), Ends(6, 2)) << "nothing to pop";
  // Swap exchanges the current and the saved selection.
  TeBlockSaveSelection(block);
  Caret(1);
  EXPECT_EQ(TeBlockSwapSelection(block), 1);
  EXPECT_EQ(Now(), Ends(6, 2));
  EXPECT_EQ(TeBlockSwapSelection(block), 1);
  EXPECT_EQ(Now(), Ends(1, 1));
  TeBlockRestoreSelection(block);
  EXPECT_EQ(TeBlockSwapSelection(block), 0);
}

TEST_F(SelectTest, OvertypeSwitch) {
  Use("abc");
  EXPECT_EQ(TeBlockGetOvertype(block), 1) << "insert mode at creation";
  TeBlockSetOvertype(block, 0);
  EXPECT_EQ(TeBlockGetOvertype(block), 0);
  Caret(1);
  TeBlockTypeChar(block, 'X');
  std::string s(TeBlockTextSize(block), '\0');
  TeBlockGetText(block, s.data());
  EXPECT_EQ(s, "<>aXc") << "overtype replaces the character under the caret";
}

}  // namespace

namespace {

// Every walk from unit to unit ends: "next unit" from the first unit on, of every
// kind and with every mode, moves forward and stops before it has taken more steps
// than the text has positions, on texts of many shapes (empty paragraphs, breaks,
// tabs, local attributes, a bare final paragraph end).
TEST_F(SelectTest, WalksOverUnitsEnd) {
  const char* texts[] = {"",
                         "<>one",
                         "<>one<=",
                         "<><=<=<=",
                         "<>a<|b<-c<=d",
                         "<>x<+fe=1>y<=z<|w<-v",
                         "<>  two  words  <=<=  more. Sentences! Here?<=",
                         "<>\t<=\t\t<=<+fs=360>big<> small<="};
  for (const char* t : texts) {
    Use(t);
    const int32_t positions = Final() + 2;
    for (uint16_t unit = 0; unit <= 7; ++unit)
      for (uint16_t mode = 0; mode <= 3; ++mode) {
        int32_t steps = 0;
        int32_t last = -1;
        for (uint16_t ok = TeBlockSelectUnit(block, unit, 1, mode); ok && steps <= positions;
             ok = TeBlockSelectUnit(block, unit, 4, mode)) {
          ++steps;
          const Ends e = Now();
          const int32_t start = std::min(e.first, e.second);
          EXPECT_GE(start, last) << t << " unit " << unit << " mode " << mode;
          last = start;
        }
        EXPECT_LE(steps, positions) << t << " unit " << unit << " mode " << mode << ": the walk does not end";
      }
  }
}

}  // namespace
