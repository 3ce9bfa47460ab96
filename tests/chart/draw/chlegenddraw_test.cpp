// Headings, notes and the legend: lines in their places by justification, a
// chart without headings, legend entries down the side and across with box and
// line keys, entries without text, two-line entries, the stacked order and the
// key of a high-low-close-open chart.
#include <gtest/gtest.h>

#include "chart/draw/chhlco.h"
#include "chart/draw/chlegenddraw.h"
#include "drawn_fixture.h"

namespace {

// Checks what the chart draws against the layout that Draw returns, instead of fixed coordinates.
// A test sets the chart's type, series and texts first, then calls Draw, then looks the drawn
// objects up by element id and compares their places with the heading and legend blocks of the
// returned root. Settings changed after a Draw are followed by another Draw before anything is
// checked, and the objects are looked up again.
class ChLegendDrawTest : public ChDrawnTest {
 protected:
  // Series 2 gets data but no legend text, so the tests can tell an entry's row from its series
  // number. A failed ASSERT in here leaves only this helper, and the calling test runs on.
  void Chart(int type) {
    ASSERT_TRUE(ChSetType(chart, static_cast<uint8_t>(type)));
    Series(1, {3, 7, 12});
    Series(2, {5, 2, 8});
    Series(3, {1, 4, 6});
    ASSERT_EQ(ChSetText("North", chart, CH_CLASS_LEGEND, 1, 1), 1);
    ASSERT_EQ(ChSetText("East", chart, CH_CLASS_LEGEND, 3, 1), 1);
  }
  // placement 1 right beside the plot, 3 below it; outside the plot.
  void Place(int placement) {
    ASSERT_EQ(ChSetFlag(chart, CH_CLASS_LEGEND, 0, 0, 1), 1);
    ASSERT_EQ(ChSetOption(chart, CH_CLASS_LEGEND, 0, 6, placement), 1);
    ASSERT_EQ(ChSetOption(chart, CH_CLASS_LEGEND, 0, 7, 1), 1);
  }
  // All entries share one label series, so exactly one object is expected. The count check does
  // not stop the test and the result can be null, so callers assert on it before use.
  OogsObject* Texts() {
    const auto found = With(Id(CH_CLASS_LEGEND, 0, CH_KIND_TEXT));
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found[0];
  }
  // The cast is unchecked: pass only an object that is a label series, such as the one from Texts.
  static const LabelSeriesData* Data(OogsObject* o) { return static_cast<const LabelSeriesData*>(o->classData); }
};

TEST_F(ChLegendDrawTest, HeadingAndNoteLinesStandByTheirJustification) {
  Chart(CH_TYPE_BAR);
  // No headings: nothing of class 2, and the chart is drawn.
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  // The top byte of an element id is its class, so the shift leaves the class alone to compare.
  for (OogsObject* o : Children(chart->group)) EXPECT_NE(OogsGetClientData(o) >> 24, 2u);
  EXPECT_FALSE(With(Id(0, 1, CH_KIND_BAR)).empty());
  ASSERT_EQ(ChSetFlag(chart, CH_CLASS_HEADING, 0, 0, 1), 1);
  ASSERT_EQ(ChSetText("Sales", chart, CH_CLASS_HEADING, 1, -1), 1);
  ASSERT_EQ(ChSetText("by region", chart, CH_CLASS_HEADING, 3, -1), 1);
  ASSERT_EQ(ChSetFlag(chart, CH_CLASS_NOTE, 0, 0, 1), 1);
  ASSERT_EQ(ChSetText("Source: survey", chart, CH_CLASS_NOTE, 1, -1), 1);
  ASSERT_EQ(ChSetLineStyle(chart, CH_CLASS_HEADING, 0, -1, 7), 1);  // a framed block
  struct Case {
    int justification, code;
  } cases[] = {{0, 9}, {1, 13}, {2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justification);
    ASSERT_EQ(ChSetTextAttr(chart, CH_CLASS_HEADING, 0, CH_TA_ALIGN, c.justification), 1);
    root = Draw();
    ASSERT_NE(root, nullptr);
    const ChTextBlock* h = root->headings;
    ASSERT_NE(h, nullptr);
    // With a margin of zero the left and right anchors below would fall on the frame's edges, and
    // the test could not tell whether the margin was applied.
    ASSERT_GT(h->head.margin, 0);
    const LabelSeriesData* one = Labels(Id(2, 1, CH_KIND_TEXT));
    const LabelSeriesData* three = Labels(Id(2, 3, CH_KIND_TEXT));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_TRUE(With(Id(2, 2, CH_KIND_TEXT)).empty()) << "the blank middle line draws nothing";
    EXPECT_EQ(one->alignment, c.code);
    const int fx = root->frameX, fw = root->frameW, m = h->head.margin;
    // Left, centre and right anchors, indexed by justification. A frame at 100, 1000 wide, with a
    // margin of 20 gives 120, 600 and 1080.
    const int anchor[3] = {fx + m, fx + fw / 2, fx + fw - m};
    EXPECT_EQ(one->start, anchor[c.justification]);
    EXPECT_EQ(one->cross[0], h->head.y + h->head.positions[1]);
    EXPECT_EQ(three->cross[0], h->head.y + h->head.positions[5]);
    EXPECT_LT(three->cross[0], one->cross[0]);
    // The block's box against the frame's edge it is justified to.
    const auto box = With(Id(2, 0, CH_KIND_AREA));
    ASSERT_EQ(box.size(), 1u);
    const RECT b = Box(box[0]);
    if (c.justification == 0) EXPECT_EQ(b.left, fx);
    if (c.justification == 2) EXPECT_EQ(b.right, fx + fw);
    EXPECT_NE(Labels(Id(3, 1, CH_KIND_TEXT)), nullptr) << "the note";
  }
}

TEST_F(ChLegendDrawTest, EntriesRunDownBesideThePlotWithoutGaps) {
  Chart(CH_TYPE_BAR);
  Place(1);
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChLegendBlock* b = root->legend;
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->beside, 1);
  OogsObject* texts = Texts();
  ASSERT_NE(texts, nullptr);
  // Series 2 has no legend text: two entries, one row pitch apart.
  ASSERT_EQ(Data(texts)->count, 2);
  EXPECT_EQ(Text(texts, 0), "North");
  EXPECT_EQ(Text(texts, 1), "East");
  EXPECT_EQ(Data(texts)->alignment, 9);
  const auto at = Anchors(Data(texts));
  // From one entry to the next is the gap plus the entry's height: a gap of 4 and a height of 20
  // put the second entry 24 lower.
  const int R = b->entryGap + b->entryHeight;
  EXPECT_EQ(at[0].x, at[1].x);
  EXPECT_EQ(at[0].y - at[1].y, R);
  EXPECT_EQ(at[0].x, b->head.x + b->head.margin + b->keyWidth + b->keyGap);
  // Box keys in the series' colours, one pitch apart, the text beside them.
  const auto k1 = With(Id(CH_CLASS_LEGEND, 1, CH_KIND_BAR)), k3 = With(Id(CH_CLASS_LEGEND, 3, CH_KIND_BAR));
  // Keys carry the series number, not the row number: the second row's key is found under 3, yet
  // it stands just one pitch below the first.
  ASSERT_EQ(k1.size(), 1u);
  ASSERT_EQ(k3.size(), 1u);
  EXPECT_TRUE(With(Id(CH_CLASS_LEGEND, 2, CH_KIND_BAR)).empty());
  EXPECT_EQ(Box(k1[0]).top - Box(k3[0]).top, R);
  EXPECT_EQ(Box(k1[0]).left, b->head.x + b->head.margin);
  EXPECT_EQ(Box(k1[0]).right - Box(k1[0]).left, b->keyWidth);
  // The legend's box.
  EXPECT_EQ(With(Id(CH_CLASS_LEGEND, 0, CH_KIND_AREA)).size(), b->head.margin > 0 ? 1u : 0u);
  // A stacked column chart lists the top of the stack first.
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_STACKED_BAR));
  // This redraw follows the change of type. The texts are fetched anew, and the root and block
  // from the earlier Draw are not read again.
  Draw();
  texts = Texts();
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(Text(texts, 0), "East");
  EXPECT_EQ(Text(texts, 1), "North");
}

TEST_F(ChLegendDrawTest, EntriesRunAcrossBelowThePlot) {
  Chart(CH_TYPE_BAR);
  Place(3);
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChLegendBlock* b = root->legend;
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->beside, 0);
  OogsObject* texts = Texts();
  ASSERT_NE(texts, nullptr);
  const auto at = Anchors(Data(texts));
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].y, at[1].y) << "one row";
  EXPECT_EQ(at[1].x - at[0].x, b->head.positions[2]) << "the layout's step";
  // The plot's y is its top edge, so y minus h is its bottom: a top of 900 and a height of 600 put
  // it at 300, and the legend must start lower.
  EXPECT_LT(b->head.y, root->plot->y - root->plot->h) << "below the plot";
}

TEST_F(ChLegendDrawTest, LineSeriesShowALineSampleAndTwoLineEntriesTheirSecondLine) {
  Chart(CH_TYPE_LINE);
  ASSERT_EQ(ChSetText("(units)", chart, CH_CLASS_LEGEND, 1, 2), 1);
  for (const int placement : {1, 3}) {
    SCOPED_TRACE(placement);
    Place(placement);
    ChLayoutRoot* root = Draw();
    ASSERT_NE(root, nullptr);
    const ChLegendBlock* b = root->legend;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->lineKeys, 1);
    const TickSeriesData* key = Ticks(Id(CH_CLASS_LEGEND, 1, CH_KIND_LINE));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->lengths[0], b->keyWidth);
    EXPECT_EQ(key->count, 1);
    OogsObject* texts = Texts();
    ASSERT_NE(texts, nullptr);
    // Three labels for two entries: North, its second line, then East. The second line therefore
    // has index 1 and East moves to index 2.
    ASSERT_EQ(Data(texts)->count, 3);
    EXPECT_EQ(Text(texts, 1), "(units)");
    EXPECT_EQ(Data(texts)->alignment, 13) << "centred over the line sample";
    const auto at = Anchors(Data(texts));
    // Spacing counts once above and once below the line, and the cast drops the fraction: a line
    // height of 21 with a spacing of 0.125 gives 26.25, so 26.
    const int P2 = static_cast<int>(b->head.lineHeight * (root->titleSpacing * 2.0 + 1.0));
    EXPECT_EQ(at[0].y - at[1].y, P2) << "the second line at the two-line pitch";
    EXPECT_EQ(at[0].x, at[1].x);
    // The key hangs below the entry's last line, centred under its text.
    EXPECT_LT(key->starts[0], at[1].y - b->head.lineHeight);
    EXPECT_EQ(key->start + b->keyWidth / 2, at[0].x);
  }
}

TEST_F(ChLegendDrawTest, AnHlcoLegendShowsItsKey) {
  ASSERT_TRUE(ChSetType(chart, CH_TYPE_HLCO));
  for (int s = 1; s <= 4; ++s) Series(s, {10.0 + s, 12.0 + s});
  const char* keys[4] = {"High", "Low", "Close", "Open"};
  // The key names go into text 2 of each series. Text 1 stays unset because this test does not
  // call Chart, so no ordinary entries are expected.
  for (int s = 1; s <= 4; ++s) ASSERT_EQ(ChSetText(keys[s - 1], chart, CH_CLASS_LEGEND, s, 2), 1);
  Place(1);
  ChLayoutRoot* root = Draw();
  ASSERT_NE(root, nullptr);
  const ChLegendBlock* b = root->legend;
  ASSERT_NE(b, nullptr);
  ASSERT_GT(b->keyBlockWidth, 0);
  EXPECT_TRUE(With(Id(CH_CLASS_LEGEND, 0, CH_KIND_TEXT)).empty()) << "no entries";
  const LabelSeriesData* d = Labels(Id(CH_CLASS_LEGEND, 0, CH_KIND_TEXT, 2));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count, ChHlcoKeyTextCount(b->keyStyle));
  EXPECT_EQ(d->alignment, 11);
  const auto at = Anchors(d);
  EXPECT_EQ(at.front().y - at.back().y, b->keyTextSpan);
  EXPECT_EQ(at.front().x, b->head.x + b->head.margin + b->keySymbolWidth + root->gap);
  // The glyph: the high-low line as long as the key texts' span.
  const auto lines = With(Id(CH_CLASS_LEGEND, b->keyStyle == 0 ? 28 : 1, CH_KIND_LINE));
  ASSERT_FALSE(lines.empty());
  const auto* line = static_cast<const TickSeriesData*>(lines.back()->classData);
  EXPECT_EQ(line->lengths[0], b->keyTextSpan);
  // The line starts at its lower end and its length runs upward. A block top of 900, a margin of
  // 20 and a span of 300 give a start of 580 and an upper end of 880, one margin below the top.
  EXPECT_EQ(line->starts[0], b->head.y - b->head.margin - b->keyTextSpan);
}

}  // namespace
