// Line geometry: x of a position and position at an x, carets, the highlight,
// drawing with justified gaps and bullets, and the description records.
#include <cstring>
#include <numeric>

#include "tests/text/te_layout_fixture.h"

namespace {

// Composes lines at a known width and checks the geometry derived from them: x and position in
// both directions, carets, recorded drawing calls and the bytes of description records. A test
// that changes a default then calls Rebuild, Frame, Load and Compose in this order before it
// queries lines inside In. Expected values are built from Width, so they follow the font's
// measurements instead of fixed numbers. Queries on a line use x relative to that line, while
// drawing and descriptions add the frame's left edge of 100 and measure down from its top at 500.
class GeometryTest : public LayoutFixture {
 public:
  void SetUp() override {
    LayoutFixture::SetUp();
    Frame();
  }
  // Set again after each Rebuild. The y axis points up, so a baseline lies at 500 minus its
  // distance within the text.
  void Frame() { block->frame.rect = TeRect{100, 500, 700, 0}; }
  // Content gives a paragraph end, line break or tab one character each, so its length matches the
  // count of absolute positions.
  int Size() { return static_cast<int>(Content(text()).size()); }
  std::vector<std::string> Trace() { return plat::test::GdiTrace(output); }
};

std::vector<std::string> Starting(const std::vector<std::string>& t, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : t)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// Every position's x, hit at that x, gives the position back.
TEST_F(GeometryTest, PositionAtXInvertsXOfPosition) {
  SetDefaultString(TE_TABSPEC, "150|200,R|");
  for (int16_t quad : {int16_t{0}, int16_t{3}}) {
    SetDefault(TE_QUADMODE, quad);
    Rebuild();
    Frame();
    Load("Hit testing\twidths\tx of\teach segment and justified gaps too, line by line.\nSecond paragraph.");
    Compose(420);
    In([&] {
      int size = Size();
      // Goes up to and including the size, because the position after the last character needs an
      // x too.
      for (int i = 0; i <= size; ++i) {
        TePosition p = At(i);
        TeLine* line = TeLineOfPosition(&p);
        ASSERT_NE(line, nullptr) << i;
        int16_t x = TeLineXAt(&p, line);
        // The hit is counted from the start of its line: on a line that starts at 30, position 35
        // must come back as 5.
        int start = Abs(text(), TeLayoutStartOf(&line->segment.element));
        EXPECT_EQ(start + TeLinePositionAtX(x, line), i) << "quadmode " << quad << " position " << i << " x " << x;
      }
    });
  }
}

TEST_F(GeometryTest, ClicksLandOnTheNearerEdge) {
  Load("WWW\tm");
  Compose(600);
  In([&] {
    TeLine* line = TeTextFirstLine(text());
    // Positions 0 to 2 are the three W, 3 is the tab, 4 the m and 5 the end. The cases keep a unit
    // or two away from the middle of a letter, where rounding would decide.
    int w = Width("W");
    struct Case {
      int x;
      uint16_t index;
    } cases[] = {{0, 0}, {w / 2 - 1, 0}, {w / 2 + 2, 1}, {w + 1, 1}, {2 * w + w / 2 + 2, 3}, {-50, 0}};
    for (const Case& c : cases) EXPECT_EQ(TeLinePositionAtX(static_cast<int16_t>(c.x), line), c.index) << c.x;
    // Past the midpoint between the two segments lands in the second one.
    TeSegment* second = TeSegmentNext(&line->segment);
    ASSERT_NE(second, nullptr);
    // Halfway between the end of the third W at 3 * w and the start of the segment behind the tab.
    int gapMid = (3 * w + second->x) / 2;
    EXPECT_EQ(TeLinePositionAtX(static_cast<int16_t>(gapMid - 3), line), 3) << "the tab";
    EXPECT_EQ(TeLinePositionAtX(static_cast<int16_t>(gapMid + 3), line), 4) << "the second segment";
    EXPECT_EQ(TeLinePositionAtX(3000, line), 5) << "the end of the text";
  });
}

TEST_F(GeometryTest, JustifiedGapsSumToTheirTarget) {
  SetDefault(TE_QUADMODE, int16_t{4});
  Rebuild();
  Frame();
  Load("one two three four five six seven eight nine ten eleven twelve");
  // Seven units more than four words need, so the gaps have to change for the line to end flush.
  Compose(static_cast<uint16_t>(Width("one two three four") + 7));
  In([&] {
    TeLine* line = TeTextFirstLine(text());
    TeSegment* s = &line->segment;
    ASSERT_NE(s->naturalGap, s->targetGap) << "the first line is justified";
    int16_t* w = TeSegmentWidths(s);
    uint16_t n = TeSegmentPositionCount(s);
    std::string chars = Content(text()).substr(0, n);
    int gaps = 0, all = 0;
    // The space after the last word belongs to the line's positions but not to its width, so the
    // sums stop before it.
    size_t lastWord = chars.find_last_not_of(' ');
    for (size_t i = 0; i <= lastWord; ++i) {
      all += w[i];
      if (chars[i] == ' ') gaps += w[i];
    }
    EXPECT_EQ(gaps, s->targetGap);
    EXPECT_EQ(all, s->width) << "the line's characters fill its width";
    // Drawn: the words as text, the stretched gaps as advances between them.
    plat::test::ClearGdiTrace(output);
    TeLineDraw(line);
    auto calls = Starting(Trace(), "ExtTextOut");
    // Stretched gaps split the text into several calls, the first holding just one word.
    EXPECT_GE(calls.size(), 3u);
    EXPECT_NE(calls.front().find("\"one\""), std::string::npos) << calls.front();
  });
}

TEST_F(GeometryTest, SegmentAfterARightTabStartsAtTheStopMinusItsWidth) {
  SetDefaultString(TE_TABSPEC, "200,R|");
  Rebuild();
  Frame();
  Load("a\tright");
  Compose(500);
  In([&] {
    // Index 2 is the r after the letter and the tab.
    TePosition p = At(2);
    TeLine* line = TeLineOfPosition(&p);
    EXPECT_EQ(TeLineXAt(&p, line), 200 - Width("right"));
    TeRect caret{};
    TeLineCaretRect(&p, &caret, line);
    EXPECT_EQ(caret.left, 200 - Width("right"));
    EXPECT_EQ(caret.right, caret.left + Width("r"));
    EXPECT_EQ(caret.top, line->baseline - TeLineAscent(line));
    EXPECT_EQ(caret.bottom, line->baseline + TeLineDescent(line));
    TeRect r{};
    TeLineRect(&r, line);
    // Text behind a right tab ends on the stop, so the line's right edge is the stop itself.
    EXPECT_EQ(r.right, 200);
  });
}

TEST_F(GeometryTest, DrawingPlacesRunsBulletAndHighlight) {
  SetDefaultString(TE_BULLETSTRING, "\\3");
  Rebuild();
  Frame();
  Load("plain bold");
  uint8_t bold = FM_BOLD;
  TeAttrSet set{};
  set.entries[TE_FONTEMPHASIS] = {&bold, TE_STATE_SET};
  // Characters 6 to 9 are the word bold, so the line has two runs. The set points at the local
  // variable, which must live until this call.
  SetRun(6, 10, set);
  Compose(500);
  In([&] {
    TeLine* line = TeTextFirstLine(text());
    plat::test::ClearGdiTrace(output);
    TeLineDraw(line);
    auto t = Trace();
    auto text = Starting(t, "ExtTextOut");
    ASSERT_EQ(text.size(), 2u) << "one call per run";
    // The bullet moves the text in by the width of one M, so the first run starts at 100 + em.
    int em = Width("M");
    EXPECT_EQ(text[0].rfind("ExtTextOut(" + std::to_string(100 + em) + ",", 0), 0u) << text[0];
    EXPECT_NE(text[0].find("\"plain"), std::string::npos) << text[0];
    EXPECT_NE(text[1].find("bold\""), std::string::npos) << text[1];
    EXPECT_GT(t.size(), text.size() + 1) << "the bullet is drawn too";
    // The highlight between two positions inverts their stretch over the line.
    plat::test::ClearGdiTrace(output);
    TePosition a = At(0), b = At(5);
    TeInvertBetween(&a, &b);
    auto inv = Starting(Trace(), "InvertRect");
    ASSERT_EQ(inv.size(), 1u);
    int x0 = 100 + em, x1 = 100 + em + Width("plain");
    EXPECT_EQ(inv[0].rfind("InvertRect(" + std::to_string(x0) + "," + std::to_string(500 - (line->baseline - TeLineAscent(line))) +
                               "," + std::to_string(x1) + ",",
                           0),
              0u)
        << inv[0];
    // The limit of the bullet area is em, measured from the line's start and not from the frame.
    EXPECT_EQ(TeLineInBullet(static_cast<int16_t>(em - 1), line), 1);
    EXPECT_EQ(TeLineInBullet(static_cast<int16_t>(em + 1), line), 0);
  });
}

// Put together from single bytes, low byte first, because some fields lie at odd offsets, such as
// 39 in the run record.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The cast keeps the top byte from being shifted into the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

TEST_F(GeometryTest, DescriptionRecordsByteForByte) {
  SetDefaultString(TE_FONTNAME, "A face name far longer than thirty-one characters");
  SetDefault(TE_FONTCOLOR, int32_t{0x04123456});
  Rebuild();
  Frame();
  Load("hello world");
  Compose(500);
  In([&] {
    TeLine* line = TeTextFirstLine(text());
    // Without a buffer only the size is returned: 48 for the line, 8 for the segment, 47 for the
    // run and 11 characters make 114. The second call writes the same amount and moves p past it.
    EXPECT_EQ(TeLineDescribe(nullptr, line), 48u + 8u + 47u + 11u);
    // The filler is not zero, so a byte that was never written cannot pass for one that was
    // cleared.
    std::vector<uint8_t> buf(200, 0xEE);
    uint8_t* p = buf.data();
    EXPECT_EQ(TeLineDescribe(&p, line), 114u);
    EXPECT_EQ(p - buf.data(), 114);
    const uint8_t* b = buf.data();
    EXPECT_EQ(Get16(b), 2);
    EXPECT_EQ(static_cast<int16_t>(Get16(b + 2)), 500 - line->baseline);
    for (int i = 4; i < 48; ++i) EXPECT_EQ(b[i], 0) << "no bullet: every bullet byte zero, offset " << i;
    // The parts follow each other without padding: the segment at 48, the run at 56 and its
    // characters at 103.
    const uint8_t* s = b + 48;
    EXPECT_EQ(Get16(s), 3);
    EXPECT_EQ(Get16(s + 2), 100);
    EXPECT_EQ(Get16(s + 4), 100);
    EXPECT_EQ(Get16(s + 6), Width("hello world", 20, "A face name far longer than thirty-one characters"));
    const uint8_t* r = s + 8;
    EXPECT_EQ(Get16(r), 4);
    EXPECT_EQ(Get16(r + 2), 100);
    // The name field has 32 bytes, so a longer face name is cut to 31 characters plus the NUL, and
    // the next field starts at 36.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 4)), std::string("A face name far longer than thirty-one characters").substr(0, 31));
    EXPECT_EQ(r[4 + 31], 0);
    EXPECT_EQ(Get16(r + 36), 20);
    EXPECT_EQ(r[38], 0);
    EXPECT_EQ(Get32(r + 39), 0x04123456u);
    // The count is needed because the characters behind it have no terminator.
    EXPECT_EQ(Get32(r + 43), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 47), 11), "hello world");
  });
}

TEST_F(GeometryTest, BulletRecordCopiesUpToTheTerminator) {
  SetDefaultString(TE_BULLETSTRING, "\\7");
  Rebuild();
  Frame();
  Load("x");
  Compose(500);
  In([&] {
    std::vector<uint8_t> buf(200, 0xEE);
    uint8_t* p = buf.data();
    TeLineDescribe(&p, TeTextFirstLine(text()));
    EXPECT_EQ(buf[4], '\\');
    EXPECT_EQ(buf[5], '7');
    EXPECT_EQ(buf[6], 0) << "a two-character bullet leaves the third byte zero";
    EXPECT_EQ(static_cast<int16_t>(Get16(buf.data() + 7)), 100);
    EXPECT_EQ(Get16(buf.data() + 41), 20);
    EXPECT_EQ(Get32(buf.data() + 44), 7u);
  });
}

}  // namespace

namespace {

TEST_F(LayoutFixture, ReferenceDeviceChangeFlushesTheCache) {
  FMSelectFont(fonts, "Helvetica", 20, 0, 0);
  ASSERT_NE(FMGetMetrics(fonts), nullptr);
  HDC other = CreateCompatibleDC(screen);
  XfMapping twice{0, 0, 1, 1, 0, 0, 2, 2};
  // Returns the device that was set before.
  EXPECT_EQ(FMSetReferenceDC(fonts, other, &twice), reference);
  EXPECT_EQ(FMGetReferenceDC(fonts), other);
  EXPECT_EQ(fonts->fontCount, 0);
  EXPECT_EQ(FMGetMetrics(fonts), nullptr) << "no current font after the flush";
  FMSelectFont(fonts, "Helvetica", 20, 0, 0);
  const FMMetrics* m = FMGetMetrics(fonts);
  ASSERT_NE(m, nullptr);
  // Copied out, because the next device change flushes the cache that m points into.
  int16_t ascent = m->ascent;
  // Puts the original device back before the other one is deleted below.
  FMSetReferenceDC(fonts, reference, &kIdentity);
  FMSelectFont(fonts, "Helvetica", 20, 0, 0);
  // The metrics were rounded at two different scales, so they may differ by one.
  EXPECT_NEAR(FMGetMetrics(fonts)->ascent, ascent, 1) << "sizes are logical whatever the device scale";
  DeleteDC(other);
}

}  // namespace

namespace {

// With no stretch or shrink allowed the line has no justifiable gaps to share the
// room; drawing then keeps every gap at its width instead of giving one all of it.
TEST_F(GeometryTest, GapsWithoutAllowancesKeepTheirWidths) {
  SetDefault(TE_QUADMODE, int16_t{4});
  SetDefault(TE_WORDSPACESTRETCH, int32_t{0});
  SetDefault(TE_WORDSPACESHRINK, int32_t{0});
  Rebuild();
  Frame();
  Load("aa bb cc dd ee ff gg hh ii jj kk ll");
  // Leaves 9 units of room that justification would otherwise hand to the gaps.
  Compose(static_cast<uint16_t>(Width("aa bb cc dd") + 9));
  In([&] {
    TeSegment* s = &TeTextFirstLine(text())->segment;
    int16_t* w = TeSegmentWidths(s);
    std::string chars = Content(text()).substr(0, TeSegmentPositionCount(s));
    int space = Width(" ");
    // Leaves out the last position, which is the space at the line's end. Adding to i instead of
    // subtracting from the size keeps an empty string from wrapping around.
    for (size_t i = 0; i + 1 < chars.size(); ++i)
      if (chars[i] == ' ') EXPECT_EQ(w[i], space) << "gap at " << i;
  });
}

}  // namespace
