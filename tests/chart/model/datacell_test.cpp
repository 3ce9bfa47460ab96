// Cell ranges in transfer: the clip record, the tab-separated text form both ways,
// and the cleaning of numbers pasted from other programs.
#include "chart/model/datacell.h"

#include <string>
#include <vector>

#include "app/prefs.h"
#include "app/tavclip.h"
#include "tests/chart/model/chart_fixture.h"

namespace {

// The fixture fixes '.' as the decimal and ',' as the thousands separator, since cleaning reads
// both from the preferences. Its helpers turn results into plain strings, with marker texts for
// "no handle" and "refused", so that a test can compare everything with one EXPECT_EQ.
class ClipText : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    PrefResetForTest();
    PrefSetSeparator(PREF_DECIMAL_SEP, '.');
    PrefSetSeparator(PREF_THOUSANDS_SEP, ',');
  }
  void TearDown() override {
    PrefResetForTest();
    ChartTest::TearDown();
  }

  // Columns count from 1 and rows from 0, as in the record: the top left cell is (1, 0).
  static std::string Cell(const ChartClipRecord* r, int column, int row) {
    char text[128];
    return ChDbGetCellText(r->database, static_cast<uint16_t>(column), row, text, sizeof text);
  }
  // The caller owns the handle that rendering returns. The text is copied into the string before
  // the unlock and the free, because p is not valid after them.
  static std::string Render(const ChartClipRecord* r) {
    HGLOBAL h = ChRenderClipText(r);
    if (h == 0) return "<none>";
    auto* p = static_cast<const char*>(GMemLock(h));
    std::string s = p;
    GMemUnlock(p);
    GlobalFree(h);
    return s;
  }
  static std::string Clean(const char* text) {
    // The buffer starts as "x" to show that a refusal empties it. If a refusing call left it
    // alone, the result would read "<refused:x>" and not "<refused:>".
    char out[64] = "x";
    return ChCleanNumberText(text, out, sizeof out) ? out : "<refused:" + std::string(out) + ">";
  }
};

TEST_F(ClipText, RangeOfNumbersAndTextsRendersAsTabbedLinesEndedByCrLf) {
  const std::string before = Census();
  ChartClipRecord* r = ChClipRecordCreate(2, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->firstColumn, 1);
  EXPECT_EQ(r->firstRow, 0);
  // The end column and row are exclusive: two columns from 1 end at 3, two rows from 0 end at 2.
  EXPECT_EQ(r->endColumn, 3);
  EXPECT_EQ(r->endRow, 2);
  EXPECT_EQ(r->ownsDatabase, 1);
  ChDbPutCellDouble(r->database, 1, 0, 1.5);
  ChDbPutCellDouble(r->database, 2, 0, -1200);
  ChDbPutCellDouble(r->database, 1, 1, CH_MISSING);  // an empty number cell copies as empty
  ChDbPutCellString(r->database, 2, 1, "North");
  // Tabs stand between cells, so the empty first cell of row 1 leaves a leading tab. -1200 is
  // written without the thousands separator, although one is set.
  EXPECT_EQ(Render(r), "1.5\t-1200\r\n\tNorth\r\n");
  ChClipRecordFree(r);
  EXPECT_EQ(Census(), before);  // the record and its database heap are gone
}

TEST_F(ClipText, ReadingTakesRowsAtCrAndCellsAtTab) {
  struct Case {
    const char* text;
    int columns, rows;
    // Rows may differ in length in the text. The record is as wide as the widest one, and cells a
    // short row lacks read as "": in "1\t2\r\n3" the cell beside 3 is empty.
    std::vector<std::vector<std::string>> cells;  // by row
  } cases[] = {
      {"1\t2\r\n3", 2, 2, {{"1", "2"}, {"3", ""}}},           // a last line without CR is a row
      {"1\t2\r\n3\r\n", 2, 2, {{"1", "2"}, {"3", ""}}},       // the final CR LF opens no row
      {"a\rb\r", 1, 2, {{"a"}, {"b"}}},                       // CR alone ends a row too
      {"\t\tx\r\n", 3, 1, {{"", "", "x"}}},                   // empty cells keep their places
      {"\"q, r\"\t$1,200\r\n", 2, 1, {{"\"q, r\"", "$1,200"}}},  // quotes and money stay text
      {"", 1, 0, {}},
      {"\r\n\r\n", 1, 2, {{""}, {""}}},
  };
  for (const Case& c : cases) {
    ChartClipRecord* r = nullptr;
    ASSERT_EQ(ChParseClipText(c.text, &r), 0) << c.text;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->firstColumn, 1);
    EXPECT_EQ(r->firstRow, 0);
    // Columns start at 1, so the exclusive end is the count plus one. Empty text still gives one
    // column but no rows: endColumn 2, endRow 0.
    EXPECT_EQ(r->endColumn, c.columns + 1) << c.text;
    EXPECT_EQ(r->endRow, c.rows) << c.text;
    EXPECT_EQ(r->ownsDatabase, 1);
    for (size_t i = 0; i < c.cells.size(); ++i)
      for (size_t j = 0; j < c.cells[i].size(); ++j)
        EXPECT_EQ(Cell(r, static_cast<int>(j) + 1, static_cast<int>(i)), c.cells[i][j]) << c.text << " " << i << j;
    ChClipRecordFree(r);
  }
}

TEST_F(ClipText, TextRoundTripsThroughARecord) {
  // The input already has the form rendering writes, with as many cells in each row and CR LF
  // after the last one. Only then can the output equal it character for character.
  const char* text = "Region\tQ1\tQ2\r\nNorth\t1.25\t\r\n\t-3\t4E+20\r\n";
  ChartClipRecord* r = nullptr;
  ASSERT_EQ(ChParseClipText(text, &r), 0);
  EXPECT_EQ(Render(r), text);
  ChClipRecordFree(r);
}

TEST_F(ClipText, ALongFieldKeepsItsFirst79Characters) {
  const std::string field(100, 'x');
  // The second field has 180 characters: 79 y, one z, 100 x. The z sits just past the cut, so
  // keeping one character too many would show. The rest is dropped and does not spill over: "b" is
  // still column 3.
  const std::string text = "a\t" + std::string(79, 'y') + "z" + field + "\tb";
  ChartClipRecord* r = nullptr;
  ASSERT_EQ(ChParseClipText(text.c_str(), &r), 0);
  EXPECT_EQ(r->endColumn, 4);
  EXPECT_EQ(Cell(r, 2, 0), std::string(79, 'y'));
  EXPECT_EQ(Cell(r, 3, 0), "b");
  ChClipRecordFree(r);
}

TEST_F(ClipText, AFailedDatabaseGivesTheMemoryErrorAndNoRecord) {
  const std::string before = Census();
  ErrClear();
  MMTestFailAllocAfter(0);
  // A pointer that is not null goes in, so the null checked below must have been written by the
  // parser.
  ChartClipRecord* r = reinterpret_cast<ChartClipRecord*>(1);
  const int error = ChParseClipText("1\t2", &r);
  // Failing allocations are switched off before the checks, so that only the parse runs under
  // them.
  MMTestFailAllocAfter(-1);
  EXPECT_NE(error, 0);
  EXPECT_EQ(r, nullptr);
  EXPECT_GE(ErrCount(0, nullptr, nullptr), 1);
  EXPECT_EQ(Census(), before);
  ErrClear();
}

TEST_F(ClipText, ARecordOfAnotherOwnerLeavesItsDatabase) {
  ChartDatabase* db = nullptr;
  ASSERT_TRUE(ChDbCreate(1024, &db, nullptr));
  ChartClipRecord* r = ChClipRecordAlloc();
  r->database = db;
  // With ownsDatabase at 0 the free releases the record alone. The test must therefore destroy the
  // database itself, after adding a set to prove that it still works.
  r->ownsDatabase = 0;
  ChClipRecordFree(r);
  EXPECT_TRUE(ChDbAddSet(db, 1, CHDB_CELL, 1, 0));  // still alive
  ChDbDestroy(db);
}

// Cleaning yields text, not a value. Currency marks and thousands separators go, and parentheses
// or a trailing minus become a leading minus. Only one sign is accepted, but an exponent's own
// sign does not count: in "1.5E-3-" the first minus stays with the E and the last one moves to the
// front.
TEST_F(ClipText, CleaningPastedNumbers) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"$1,234.50", "1234.50"},
      {"(12)", "-12"},
      {"12-", "-12"},
      {"-12", "-12"},
      {"$-12", "-12"},
      {"-$12", "-12"},
      {"1,200 DM", "1200 "},  // a blank stays; the number parser allows it
      {"SFrs.1000", "1000"},
      {"FT 50", " 50"},
      {"kr12", "12"},
      {"$1.5e3", "1.5e3"},  // the exponent comes through whole
      {"1.5E-3-", "-1.5E-3"},
      {"12%", "12%"},  // not a number the parser takes, but not refused here
      {"02-28-91", "<refused:>"},  // a sign between digits is no sign
      {"1-2", "<refused:>"},
      {"--12", "<refused:>"},
      {"-12-", "<refused:>"},
      {"(-12)", "<refused:>"},
      {"12)3", "<refused:>"},
      {"abc", "<refused:>"},
      {"12 apples", "<refused:>"},
      {"e5", "<refused:>"},
      {"$", "<refused:>"},
      {"", "<refused:>"},
      {"-", "<refused:>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.out) << c.in;
}

TEST_F(ClipText, CleaningFollowsTheSeparatorPreferences) {
  PrefSetSeparator(PREF_DECIMAL_SEP, ',');
  PrefSetSeparator(PREF_THOUSANDS_SEP, '.');
  // The dot is now dropped as the thousands separator, and the decimal comma is kept as it is, not
  // turned into a dot.
  EXPECT_EQ(Clean("1.234,5 DM"), "1234,5 ");
  EXPECT_EQ(Clean("(1.000)"), "-1000");
}

TEST_F(ClipText, CurrencyAndExponentMarks) {
  // The result is the length of the mark at the start of the text, or 0 when there is none there.
  // The longest mark wins: "SFrs." gives 5 although "S" alone is a mark too.
  EXPECT_EQ(ChMatchCurrency("Lek5"), 3);
  EXPECT_EQ(ChMatchCurrency("SFrs.5"), 5);
  EXPECT_EQ(ChMatchCurrency("S5"), 1);
  EXPECT_EQ(ChMatchCurrency("Cr$5"), 3);
  EXPECT_EQ(ChMatchCurrency("dm5"), 0);  // case counts
  EXPECT_EQ(ChMatchCurrency("5$"), 0);
  // An exponent needs a digit after the letter, with or without a sign between them. This keeps
  // "e" and "ex" from passing as part of a number.
  EXPECT_EQ(ChIsExponent("e+3"), 1);
  EXPECT_EQ(ChIsExponent("e7"), 1);
  EXPECT_EQ(ChIsExponent("E-1"), 1);
  EXPECT_EQ(ChIsExponent("ex"), 0);
  EXPECT_EQ(ChIsExponent("e"), 0);
}

}  // namespace
