// Chart records in their context: creation with the default schema, copies from a
// template, frames, the scale factor, the state word's edit brackets, the clip
// codes, and allocation failures at every step of creation and copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/model/chattr.h"
#include "chart_fixture.h"
#include "win/test_dialog.h"

namespace {

// Exercises chart records in the context the fixture builds, from creation to destruction.
// ChCopyChart is the one way in: with a null template it gives a line chart holding the default
// schema, and with a template it gives a copy that owns its database. The remaining tests drive
// the state word through edits and redraws, or check how a chart answers sizes and commands.
// Charts are destroyed inside the test, since the fixture then destroys the context and kills its
// heap.
class ChartRecordTest : public ChartTest {};

TEST_F(ChartRecordTest, ContextStartsWithItsWordsAndValues) {
  ChartContext* c = ChCreateContext(nullptr, heap, nullptr, nullptr, "Standard", static_cast<HWND>(7));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->words[0], 20);
  EXPECT_EQ(c->words[3], 200);
  EXPECT_EQ(c->marks[1], -1);
  EXPECT_EQ(c->zeros[0], 0);
  EXPECT_EQ(c->dataSheet, 0);
  EXPECT_STREQ(c->paletteName, "Standard");
  // The argument 5 comes back as 1, so the field holds a truth value and not the number passed.
  ChSetUndoEnabled(c, 5);
  EXPECT_EQ(c->undoRecording, 1);
  ChContextSetNominalFrame(nullptr, nullptr);  // nothing for a null context
  ChContextSetExtent(nullptr, 3.0);
  ChDestroyContext(c);
}

TEST_F(ChartRecordTest, ANewChartIsALineChartWithTheSchemaAndItsOwnHeap) {
  ChartRecord* chart = ChCopyChart(context, nullptr);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->type, CH_TYPE_LINE);
  EXPECT_EQ(chart->typeFlags, 0x00044E72u);
  EXPECT_EQ(chart->context, context);
  EXPECT_EQ(chart->database->sharesHeap, 0);
  EXPECT_EQ(MMHeapLockCount(chart->database->heap), 0) << "the creator unlocks the database";
  EXPECT_TRUE(ChDbHasSet(chart->database, ChSetId(0, 255)));
  // EXPECT_STREQ tells a null pointer from an empty text, so this asks for null. On a line chart
  // (4, 1, 2) means element 1 of set 4:2; the HLCO texts read next lie one set higher, in 4:3.
  EXPECT_STREQ(ChGetText(chart, 4, 1, 2), nullptr);
  EXPECT_STREQ(ChDbGetString(chart->database, ChSetId(4, 3), 1), "High") << "the HLCO legend texts";
  RECT frame{100, 900, 1300, 100};
  ChSetFrameRect(chart, &frame);
  RECT got{};
  ChGetFrameRect(chart, &got);
  EXPECT_EQ(got.right, 1300);
  EXPECT_EQ(ChGetGroup(chart), nullptr);
  ChDestroyChart(chart);
}

TEST_F(ChartRecordTest, ACopyTakesTheTemplatesTypeAndEverySet) {
  ChartRecord* templ = ChCopyChart(context, nullptr);
  ASSERT_NE(templ, nullptr);
  // The database comes back from ChCopyChart unlocked, so the puts are bracketed by a lock and an
  // unlock of their own.
  ChDbLock(templ->database);
  ASSERT_TRUE(ChSetType(templ, CH_TYPE_BAR));
  ASSERT_EQ(ChSetValue(templ, 0, 2, 4, 17.5), 1);
  ASSERT_EQ(ChSetText("North", templ, 4, 2, 1), 1);
  ASSERT_EQ(ChSetColor(templ, 0, 2, -1, 0, 5), 1);
  ChDbUnlock(templ->database);
  ChartRecord* copy = ChCopyChart(context, templ);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, CH_TYPE_BAR);
  EXPECT_EQ(copy->typeFlags, templ->typeFlags);
  // With separate heaps, destroying the copy below leaves the template whole.
  EXPECT_NE(copy->database->heap, templ->database->heap);
  double v;
  EXPECT_EQ(*ChGetValue(copy, 0, 2, 4, &v), 17.5);
  EXPECT_STREQ(ChGetText(copy, 4, 2, 1), "North");
  EXPECT_EQ(ChGetColor(copy, 0, 2, -1, 0), 5);
  // Every set of the template, field by field.
  for (ChartSet* s = ChDbFirstSet(templ->database, nullptr); s; s = ChDbNextSet(s, nullptr)) {
    const ChartSet* t = ChDbFindSet(copy->database, s->id);
    ASSERT_NE(t, nullptr) << s->id;
    EXPECT_EQ(t->type, s->type);
    EXPECT_EQ(t->length, s->length) << s->id;
    EXPECT_EQ(t->def, s->def);
    // A copied text lives at its own address, so the blocks of string sets need not match byte for
    // byte. An empty set has no data to compare.
    if (s->type != CHDB_STRING && s->length)
      EXPECT_EQ(std::memcmp(t->data, s->data, ChDbBlockBytes(s->type, s->length)), 0) << s->id;
  }
  ChDestroyChart(copy);
  ChDestroyChart(templ);
}

// A failure at each allocation of creation and of a copy: no chart, and every
// heap holds the blocks it held before.
TEST_F(ChartRecordTest, AllocationFailuresLeaveNoBlockBehind) {
  ChartRecord* templ = ChCopyChart(context, nullptr);  // also makes the face atom once
  ASSERT_NE(templ, nullptr);
  int failures = 0;
  // Each round lets k allocations succeed and fails the next, starting with the very first. The
  // loop ends at the first k large enough for the whole creation to go through.
  for (int k = 0;; ++k) {
    const std::string before = Census();
    MMTestFailAllocAfter(k);
    ChartRecord* fresh = ChCopyChart(context, nullptr);
    // The failure is switched off before anything else runs, so it can only hit the call under
    // test.
    MMTestFailAllocAfter(-1);
    if (fresh) {
      ChDestroyChart(fresh);
      EXPECT_EQ(Census(), before);
      break;
    }
    ++failures;
    ASSERT_EQ(Census(), before) << "creation failing after " << k << " allocations";
  }
  // Each failed round stands for one allocation, and the default schema has 158 sets, hence a
  // bound of 150.
  EXPECT_GT(failures, 150) << "every set of the schema is an allocation";
  for (int k = 0;; ++k) {
    const std::string before = Census();
    MMTestFailAllocAfter(k);
    ChartRecord* copy = ChCopyChart(context, templ);
    MMTestFailAllocAfter(-1);
    if (copy) {
      ChDestroyChart(copy);
      break;
    }
    ASSERT_EQ(Census(), before) << "copy failing after " << k << " allocations";
  }
  ChDestroyChart(templ);
}

TEST_F(ChartRecordTest, EditBracketsNestTwoDeepAndBatchTheRebuild) {
  ChartRecord* chart = ChCopyChart(context, nullptr);
  ASSERT_NE(chart, nullptr);
  ChRender(chart);
  EXPECT_EQ(chart->state & CH_STATE_REBUILD, 0);
  ChBeginEdit(chart);
  ChBeginEdit(chart);
  // The third begin is not counted: the nesting stays at 2, and two ends are enough to reach 0.
  ChBeginEdit(chart);
  EXPECT_EQ(ChEditNesting(chart), 2);
  ChFlagRebuild(chart);
  // The request is kept but answered with 0 while a bracket is open; it shows once the nesting is
  // back at 0.
  EXPECT_EQ(ChNeedsRebuild(chart), 0);
  ChEndEdit(chart);
  EXPECT_EQ(ChEditNesting(chart), 1);
  ChEndEdit(chart);
  EXPECT_EQ(ChEditNesting(chart), 0);
  EXPECT_EQ(ChNeedsRebuild(chart), 1);
  // A redraw inside an open bracket parks the nesting and gets it back.
  ChBeginEdit(chart);
  ChRedrawAfterEdit(chart);
  EXPECT_EQ(ChEditNesting(chart), 0);
  // The parked nesting sits from bit 2 up, so a nesting of 1 is stored as 4.
  EXPECT_EQ(chart->state & CH_STATE_SAVED_NEST, 1 << 2);
  EXPECT_EQ(ChRender(chart), 1);
  EXPECT_EQ(chart->state & CH_STATE_REBUILD, 0);
  EXPECT_EQ(ChEditNesting(chart), 1) << "the rebuild restores the parked nesting";
  ChRedrawAfterEdit(chart);
  EXPECT_EQ(ChNeedsRebuild(chart), 0) << "nothing to rebuild";
  EXPECT_EQ(ChEditNesting(chart), 1) << "the gate gives the nesting back";
  ChEndEdit(chart);
  // The saved rebuild request.
  ChFlagRebuild(chart);
  ChFlagToggleA(chart);
  EXPECT_TRUE(chart->state & CH_STATE_SAVED_REBUILD);
  chart->state &= ~CH_STATE_REBUILD;
  // With the live bit cleared by hand, only the saved request is left. Taking it also uses it up,
  // so the second call gives 0.
  EXPECT_EQ(ChFlagTakeRebuild(chart), 0x10);
  EXPECT_EQ(ChFlagTakeRebuild(chart), 0);
  ChDestroyChart(chart);
}

TEST_F(ChartRecordTest, ScaleFactorComparesTheShorterSides) {
  ChartRecord* chart = ChCopyChart(context, nullptr);
  ASSERT_NE(chart, nullptr);
  RECT frame{0, 3000, 8000, 0};
  ChSetFrameRect(chart, &frame);
  // The frame's shorter side is 3000 and the nominal frame's is 6000, giving 0.5. The longer sides
  // are both 8000 and would give 1.
  EXPECT_DOUBLE_EQ(ChScaleFactor(chart), 0.5);
  RECT none{0, 0, 0, 0};
  ChContextSetNominalFrame(context, &none);
  EXPECT_DOUBLE_EQ(ChScaleFactor(chart), 1.0) << "a nominal frame never given";
  ChDestroyChart(chart);
}

TEST_F(ChartRecordTest, ClipCodesWithoutASheetDoNothing) {
  plat::test::ClearMessageBoxLog();
  plat::test::AnswerMessageBox("Chart Not Implemented", IDOK, false);
  EXPECT_EQ(ChClipCommand(nullptr, CH_CLIP_CUT), -1);
  ChartRecord* chart = ChCopyChart(context, nullptr);
  ASSERT_NE(chart, nullptr);
  for (int code : {CH_CLIP_CUT, CH_CLIP_COPY, CH_CLIP_PASTE, CH_CLIP_CLEAR, CH_CLIP_PASTE_LINK})
    EXPECT_EQ(ChClipCommand(chart, code), 0) << code;
  EXPECT_TRUE(plat::test::MessageBoxLog().empty());
  // Unlike the five codes above, 7 and 11 each raise the message box, which the scripted answer
  // closes, so the log holds two entries.
  EXPECT_EQ(ChClipCommand(chart, 7), 0);
  EXPECT_EQ(ChClipCommand(chart, 11), 0);
  const auto log = plat::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].caption, "Chart Not Implemented");
  EXPECT_EQ(log[0].text, "ChClipCommand");
  plat::test::ClearMessageBoxAnswers();
  ChDestroyChart(chart);
}

}  // namespace
