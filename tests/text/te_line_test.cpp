// Line breaking: tab stops, words and gaps, justification, alignment, indents,
// bullets, leading and incremental recomposition.
#include <algorithm>
#include <random>

#include "tests/text/te_layout_fixture.h"

namespace {

using LineTest = LayoutFixture;

// Composes short texts at chosen widths and compares the lines, segments, gaps and baselines that
// come back with values worked out from measured text widths. Defaults such as indents, tabs and
// alignment are set first, then Rebuild, Load and Compose run in that order; where live lines or
// text positions are needed, the work goes through In. A segment's text starts at x - alignOffset,
// which is how tab stops and alignment are both checked. The tab stop scanner is tested by itself
// on hand-built states, and the last test compares recomposed lines with lines composed from
// nothing.
std::vector<std::string> Texts(const std::vector<LineInfo>& lines) {
  std::vector<std::string> out;
  for (const LineInfo& l : lines) out.push_back(l.text);
  return out;
}

// Each entry in a tab string is a distance from the stop before it, and a closing bar repeats the
// last entry up to the limit, which itself still counts. In "|| 30,c|-10,d|40,x" the first stop is
// 30; -10 leads back to 20, which is passed over, and 40 more gives 60. The unknown letter x gives
// a left stop.
TEST(TabStopTest, StopsKindsAndEnds) {
  struct Case {
    const char* tabs;
    int16_t limit;
    std::vector<std::pair<int, uint16_t>> stops;  // successive stops strictly after the last
  } cases[] = {
      {"462,L|", 2000, {{462, TE_TAB_LEFT}, {924, TE_TAB_LEFT}, {1386, TE_TAB_LEFT}, {1848, TE_TAB_LEFT}}},
      {"100|50,R|", 400, {{100, TE_TAB_LEFT}, {150, TE_TAB_RIGHT}, {200, TE_TAB_RIGHT}, {250, TE_TAB_RIGHT},
                          {300, TE_TAB_RIGHT}, {350, TE_TAB_RIGHT}, {400, TE_TAB_RIGHT}}},
      {"100|50,R", 400, {{100, TE_TAB_LEFT}, {150, TE_TAB_RIGHT}}},
      {"|| 30,c|-10,d|40,x", 400, {{30, TE_TAB_CENTRE}, {60, TE_TAB_LEFT}}},  // 20 lies before 30
      {"0|", 400, {}},                                                       // never advances
      {"-10|", 400, {}},
      {"50|0|", 400, {{50, TE_TAB_LEFT}}},
      {"2147483647|", 400, {}},  // beyond the limit at once
      // A distance that wraps to far below zero, then a repeating one: the stops climb
      // back to x at once (one distance at a time this took minutes) and keep their phase.
      {"111111111195|5/1|", 30, {{4, TE_TAB_LEFT}, {9, TE_TAB_LEFT}, {14, TE_TAB_LEFT}, {19, TE_TAB_LEFT},
                                 {24, TE_TAB_LEFT}, {29, TE_TAB_LEFT}}},
      {"", 400, {}},
  };
  for (const Case& c : cases) {
    // One state serves a whole walk, so the walk also tests what the state carries from call to
    // call. The cap of 20 stops is well above the longest expected list of 7, so a scanner that
    // keeps returning stops fails the comparison instead of looping on.
    TeTabState st{c.tabs, c.limit, nullptr, 0, TE_TAB_LEFT};
    std::vector<std::pair<int, uint16_t>> got;
    int16_t x = 0;
    while (got.size() < 20 && TeNextTabStop(&st, 1, x)) {
      got.emplace_back(st.stop, st.kind);
      x = static_cast<int16_t>(st.stop);
    }
    EXPECT_EQ(got, c.stops) << c.tabs;
  }
  // The same stop again without the strict flag; a restart when x goes back.
  TeTabState st{"100|50,R|", 400, nullptr, 0, TE_TAB_LEFT};
  ASSERT_EQ(TeNextTabStop(&st, 1, 120), 1);
  EXPECT_EQ(st.stop, 150);
  EXPECT_EQ(TeNextTabStop(&st, 0, 150), 1);
  EXPECT_EQ(st.stop, 150);
  ASSERT_EQ(TeNextTabStop(&st, 1, 10), 1);
  EXPECT_EQ(st.stop, 100);
  EXPECT_EQ(TeNextTabStop(&st, 1, 401), 0) << "x beyond the right limit";
  // In 32 bits the first distance wraps to -558038501, which is 4 above a multiple of 5, so the
  // later stops are 4, 9, 14 and so on. 29999 is 4 + 5 * 5999 and thus a stop itself, which the
  // call without the strict flag must return. Climbing there by single distances would take over
  // 111 million steps.
  TeTabState far{"111111111195|5/1|", 30000, nullptr, 0, TE_TAB_LEFT};
  ASSERT_EQ(TeNextTabStop(&far, 0, 29999), 1);
  EXPECT_EQ(far.stop, 29999);
  TeTabState none{nullptr, 400, nullptr, 0, TE_TAB_LEFT};
  EXPECT_EQ(TeNextTabStop(&none, 1, 0), 0);
}

// Widths are built from measured text plus a few units, so the expected breaks do not depend on
// the font's exact metrics. The spaces after a word stay on the line that the word ends, a
// paragraph end or line break belongs to the line it closes, and a text ending in "\n" still gets
// an empty last line. A width of 0 means there is no edge to break at.
TEST_F(LineTest, ParagraphsBreakAtWordsAndEnds) {
  int space = Width(" ");
  int w = Width("alpha beta");
  struct Case {
    const char* name;
    std::string text;
    uint16_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", "alpha beta", 400, {"alpha beta"}},
      {"breaks between words", "alpha beta gamma", static_cast<uint16_t>(w + space + 5), {"alpha beta ", "gamma"}},
      {"a long word overflows its line", "internationalisation x", 40, {"internationalisation ", "x"}},
      {"paragraph ends", "one\ntwo\vthree", 400, {"one\n", "two\v", "three"}},
      {"empty final paragraph", "one\n", 400, {"one\n", ""}},
      {"empty text", "", 400, {""}},
      {"no format width", "alpha beta gamma delta", 0, {"alpha beta gamma delta"}},
      {"two spaces stay together", "alpha  beta", static_cast<uint16_t>(Width("alpha  ") + 3), {"alpha  ", "beta"}},
  };
  for (const Case& c : cases) {
    Rebuild();
    Load(c.text);
    EXPECT_EQ(Texts(Compose(c.width)), c.lines) << c.name;
    In([&] { Check(text()); });
  }
}

// The stops are 100 left, 200 right and 300 centred. Each tab opens a new segment whose x is the
// stop, while alignOffset says how far left of it the text begins: nothing, the whole width or
// half of it.
TEST_F(LineTest, TabsMakeSegmentsAtTheirStops) {
  SetDefaultString(TE_TABSPEC, "100|100,R|100,C|");
  Rebuild();
  Load("a\tb\tcc\tdd");
  auto lines = Compose(600);
  ASSERT_EQ(lines.size(), 1u);
  const auto& segs = lines[0].segments;
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0].x, 0);
  EXPECT_EQ(segs[1].x, 100);
  EXPECT_EQ(segs[1].alignOffset, 0) << "left stop";
  EXPECT_EQ(segs[2].x, 200);
  EXPECT_EQ(segs[2].alignOffset, segs[2].width) << "a right stop: the text ends at the stop";
  EXPECT_EQ(segs[3].x, 300);
  EXPECT_EQ(segs[3].alignOffset, segs[3].width / 2) << "centred on the stop";
  // A tab whose next stop lies beyond the right limit ends the line before the tab.
  Rebuild();
  Load("a\tb\tc");
  // At width 150 the first tab reaches the stop at 100, but the next stop is 200. The second tab
  // therefore moves to a new line, where it can reach 100 again.
  lines = Compose(150);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"a\tb", "\tc"}));
  In([&] { Check(text()); });
}

TEST_F(LineTest, JustifiedLinesFillTheWidthButNotTheLast) {
  SetDefault(TE_QUADMODE, int16_t{3});  // justified, last line right
  Rebuild();
  Load("aa bb cc dd ee ff gg hh ii jj");
  // The room for four words plus 4 units leaves a small remainder that the gaps have to take up.
  const uint16_t width = static_cast<uint16_t>(Width("aa bb cc dd") + 4);
  auto lines = Compose(width);
  ASSERT_GE(lines.size(), 2u);
  // The bound leaves out the last line, which is checked separately below; the assertion above
  // makes sure that at least one justified line exists.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const SegInfo& s = lines[i].segments[0];
    EXPECT_EQ(s.width, width) << "line " << i << " fills the width";
    // Putting the natural gap in place of the stretched one must give back the measured width
    // without trailing spaces. If the first line holds "aa bb cc dd", its natural width is 4
    // short, so targetGap is naturalGap + 4.
    EXPECT_EQ(s.width - s.targetGap + s.naturalGap, Width(lines[i].text.substr(0, lines[i].text.find_last_not_of(' ') + 1)))
        << "the natural width behind the justified one, line " << i;
  }
  const SegInfo& last = lines.back().segments[0];
  EXPECT_EQ(last.naturalGap, last.targetGap) << "the last line keeps its natural gaps";
  EXPECT_EQ(last.x, width) << "and is placed right";
  EXPECT_EQ(last.alignOffset, last.width);
}

TEST_F(LineTest, AlignmentWithAndWithoutFormatWidth) {
  struct Case {
    int16_t quadmode;
    int expectedX;  // of the text start in a 300-wide block
  } cases[] = {{0, 0}, {1, 300 - Width("abc")}, {2, (300 - Width("abc")) / 2}, {4, 0}, {9, 0}};
  for (const Case& c : cases) {
    SetDefault(TE_QUADMODE, c.quadmode);
    Rebuild();
    Load("abc");
    auto lines = Compose(300);
    const SegInfo& s = lines[0].segments[0];
    // Centring may round either way, hence the tolerance of 1: for a text 51 wide, (300 - 51) / 2
    // is 124 but 150 - 51 / 2 is 125. Modes 4 and 9 are expected to behave like 0, at the left
    // edge.
    EXPECT_NEAR(s.x - s.alignOffset, c.expectedX, 1) << c.quadmode;
  }
  // Without a format width right lines are placed once the widest line is known.
  SetDefault(TE_QUADMODE, int16_t{1});
  Rebuild();
  Load("a\nlonger line");
  auto lines = Compose(0);
  ASSERT_EQ(lines.size(), 2u);
  int widest = Width("longer line");
  const SegInfo& s = lines[0].segments[0];
  // Text start plus width is the right end of "a", which must meet the right end of the longer
  // line composed after it.
  EXPECT_EQ(s.x - s.alignOffset + s.width, widest);
}

TEST_F(LineTest, IndentsBulletsAndLeading) {
  SetDefault(TE_FIRSTINDENT, int32_t{30});
  SetDefault(TE_PARAINDENT, int32_t{10});
  SetDefaultString(TE_BULLETSTRING, "\\3");
  SetDefault(TE_LINELEAD, int32_t{120});
  SetDefault(TE_PARALEAD, int32_t{50});
  SetDefault(TE_BINDENTSTYLE, int16_t{0});
  Rebuild();
  Load("one two three four\nfive");
  const int em = Width("M");
  // The width just holds "one two " after the first indent and the bullet. The second line starts
  // 10 units further in, so "three" and "four" take a line each and "five" makes the fourth.
  auto lines = Compose(static_cast<uint16_t>(30 + em + Width("one two ") + 2));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].indentCarry, em) << "the bullet's width";
  EXPECT_EQ(lines[0].segments[0].x, 30 + em) << "first indent and bullet";
  EXPECT_EQ(lines[0].leading, 0) << "the block's first line";
  // The carry is the bullet plus FirstIndent, and the second line adds it to ParaIndent.
  EXPECT_EQ(lines[1].indentCarry, em + 30);
  EXPECT_EQ(lines[1].segments[0].x, 10 + em + 30) << "with BindentStyle 0 the carry applies";
  In([&] {
    TeLine* second = TeLineNext(&TeTextFirstLine(text())->segment.element);
    int h = TeLineAscent(second) + TeLineDescent(second);
    // The percentage is cut to a whole number before the height is taken off: a height of 23 gives
    // 27 - 23 = 4.
    EXPECT_EQ(lines[1].leading, 120 * h / 100 - h) << "LineLead 120 adds a fifth";
    TeLine* fourth = TeLineNext(&TeLineNext(&second->segment.element)->segment.element);
    int h4 = TeLineAscent(fourth) + TeLineDescent(fourth);
    int lead = 120 * h4 / 100 - h4;
    // ParaLead is a percentage of the height with its line lead included. For a height of 20 the
    // line lead is 4, and half of 24 adds 12, giving 16.
    EXPECT_EQ(lines[3].leading, lead + 50 * (h4 + lead) / 100) << "ParaLead above a new paragraph";
    // The line above is the third one; the second line's descent can be used for it because the
    // whole text has one font and size.
    EXPECT_EQ(lines[3].baseline - lines[2].baseline, TeLineDescent(second) + lines[3].leading + TeLineAscent(fourth));
  });
}

TEST_F(LineTest, LineBreakStartsAContinuationLine) {
  SetDefault(TE_FIRSTINDENT, int32_t{40});
  SetDefault(TE_PARAINDENT, int32_t{15});
  // A ParaLead of 100 would give the second line a clear leading if the line break were taken for
  // a paragraph end.
  SetDefault(TE_PARALEAD, int32_t{100});
  Rebuild();
  Load("first\vsecond");
  auto lines = Compose(400);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].segments[0].x, 40);
  EXPECT_EQ(lines[1].segments[0].x, 15) << "ParaIndent, not FirstIndent";
  In([&] {
    TeLine* second = TeLineNext(&TeTextFirstLine(text())->segment.element);
    EXPECT_FALSE(TeLineIsFirst(second));
    EXPECT_EQ(lines[1].leading, 0) << "no ParaLead on a continuation line";
  });
}

// Asks that composing finishes with at least one line and a whole text; where the lines break at
// size 0 is left open.
TEST_F(LineTest, ZeroSizeFontComposesWithoutFault) {
  SetDefault(TE_FONTSIZE, uint16_t{0});
  Rebuild();
  Load("a b c\td");
  auto lines = Compose(100);
  ASSERT_FALSE(lines.empty());
  In([&] { Check(text()); });
}

// Editing a composed text and recomposing only the dirty lines gives the lines that
// composing the same text from scratch gives.
TEST_F(LineTest, IncrementalRecompositionMatchesComposingAfresh) {
  // Within the width of 230 these tabs stop at 80, 140 and 200, so left and right stops both meet
  // justified text.
  SetDefaultString(TE_TABSPEC, "80|60,R|");
  SetDefault(TE_QUADMODE, int16_t{3});
  Rebuild();
  const char* words[] = {"a", "bb", "ccc", "dddd", "eeeeeeee", "ff", "\t", " ", "\n", "\v", "x"};
  for (unsigned round = 1; round <= 16; ++round) {
    Rebuild();
    // The seed is the round number, so a failing round can be repeated from its trace.
    std::mt19937 rng(round);
    std::string initial;
    for (int i = 0; i < 60; ++i) initial += std::string(words[rng() % 11]) + " ";
    Load(initial);
    Compose(230);
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      In([&] {
        int32_t size = static_cast<int32_t>(Content(text()).size());
        // Values 0 to 2 insert, 3 and 4 delete, and 5 changes the font size. A text of fewer than
        // 5 positions takes an insertion whatever was drawn, which keeps size - 2 positive in the
        // other branches.
        unsigned op = rng() % 6;
        if (op == 5 && size >= 5) {
          // Another size over a stretch: the lines under it and the one before change.
          int32_t from = static_cast<int32_t>(rng() % (size - 2));
          int32_t to = std::min(size, from + 1 + static_cast<int32_t>(rng() % 40));
          uint16_t fontSize = static_cast<uint16_t>(12 + rng() % 20);
          TeAttrSet set{};
          set.entries[TE_FONTSIZE] = {&fontSize, TE_STATE_SET};
          TePosition s = At(from), e = At(to);
          TeRangeApplyAttributes(&e, nullptr, &set, &s);
        } else if (op < 3 || size < 5) {
          std::string w = words[rng() % 11];
          TePosition p = At(static_cast<int32_t>(rng() % (size + 1)));
          // Paragraph ends, line breaks and tabs are attached to pieces and not stored as
          // characters, so they need their own insertion call.
          if (w == "\n" || w == "\v" || w == "\t")
            TeTextInsertParaEnd(p.offset, w == "\n" ? TE_PARA_END : w == "\v" ? TE_PARA_LINE : TE_PARA_TAB, 0, p.piece);
          else
            TeTextInsert(p.offset, w.data(), static_cast<uint16_t>(w.size()), 0, p.piece);
        } else {
          int32_t from = static_cast<int32_t>(rng() % (size - 2));
          // The end cannot pass the final position: from is at most size - 3 and the length at
          // most 3.
          int32_t to = from + 1 + static_cast<int32_t>(rng() % 3);
          TePosition s = At(from), e = At(to);
          TeTextDelete(s.offset, e.piece, e.offset, s.piece);
        }
      });
      In([&] { Check(text()); });
      // The order matters here. This compose still has the lines of the previous step to build on;
      // destroying the layout afterwards forces the next compose to start from nothing, and its
      // lines are what the next edit makes dirty.
      auto incremental = Compose(230);
      In([&] { Check(text()); });
      In([&] {
        TeLayoutDestroyAll(text());
        Check(text());
      });
      auto fresh = Compose(230);
      ASSERT_EQ(incremental.size(), fresh.size()) << "round " << round << " step " << step;
      for (size_t i = 0; i < fresh.size(); ++i) {
        ASSERT_EQ(incremental[i].text, fresh[i].text) << "round " << round << " step " << step << " line " << i;
        ASSERT_EQ(incremental[i].segments.size(), fresh[i].segments.size()) << "line " << i;
        for (size_t k = 0; k < fresh[i].segments.size(); ++k) {
          const SegInfo &a = incremental[i].segments[k], &b = fresh[i].segments[k];
          ASSERT_EQ(std::tie(a.x, a.alignOffset, a.width, a.naturalGap, a.targetGap),
                    std::tie(b.x, b.alignOffset, b.width, b.naturalGap, b.targetGap))
              << "round " << round << " step " << step << " line " << i << " segment " << k;
        }
        // Baselines add up down the block, so a wrong height or leading in an earlier line shows
        // here even when the texts and segments agree.
        ASSERT_EQ(incremental[i].baseline, fresh[i].baseline) << "line " << i;
      }
      In([&] { Check(text()); });
    }
  }
}

}  // namespace
