// The block's layout driver on real fonts: the frame takes the height of the lines
// and the width of the format or of the widest line, around its anchor.
#include "tests/text/te_layout_fixture.h"

namespace {

class BlockLayoutTest : public LayoutFixture {
 public:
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
  EXPECT_EQ(r.right - r.left, Width("a much longer line"));
  EXPECT_GT(r.top - r.bottom, 0);
  EXPECT_EQ(LineCount(), 2);
  // Centred on its anchor: a longer line widens the frame around it.
  TeBlockSetHorzAlign(block, 2);
  TePoint at{500, 400};
  TeBlockMoveTo(block, &at);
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
  int16_t height = static_cast<int16_t>(Bounds().top - Bounds().bottom);
  TeBlockSetWidth(block, 120);
  TeRect r = Bounds();
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_GT(LineCount(), 2);
  EXPECT_GT(r.top - r.bottom, height * 2) << "the frame holds every line";
}

}  // namespace
