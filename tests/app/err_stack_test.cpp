// The error stack: pushes, the argument pool, counting and showing the newest entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"

namespace {

// Tests of the error stack run against fake display hooks: they answer text lookups and, instead
// of opening boxes, append what they were given to g_shown or count beeps. A test pushes entries,
// reads them back through ErrCount or ErrStackView, then calls ErrShow and inspects g_shown. The
// stack and these globals are shared by the tests, so the fixture resets both before each one. The
// formatting test at the end needs no stack and calls ErrFormat directly.
struct Shown {
  std::string kind;  // "box" or "plain"
  std::string text;
  std::string caption;
  uint16_t flags;
  uint16_t id;
};
std::vector<Shown> g_shown;
bool g_boxWorks = true;
int g_beeps = 0;

// An id outside these three gives 0, meaning no text; the ninth-push test relies on that to get
// "Unknown error code: 9009".
int LoadText(uint16_t id, char* buf, int size) {
  const char* t = nullptr;
  if (id == 9628) t = "Not enough memory is available";
  if (id == 9400) t = "Cannot open '%s' in '%s'.";
  if (id == 9401) t = "%s";
  if (t == nullptr) return 0;
  std::snprintf(buf, static_cast<size_t>(size), "%s", t);
  return static_cast<int>(std::strlen(buf));
}
// A failing box records nothing, so g_shown then holds just what the fallback displayed.
int RunBox(HWND, uint16_t flags, uint16_t id, const char* text) {
  if (!g_boxWorks) return 0;
  g_shown.push_back({"box", text, ErrBoxCaption(flags), flags, id});
  return 1;
}
int MsgBox(HWND, const char* text, const char* caption) {
  g_shown.push_back({"plain", text, caption, 0, 0});
  return 1;
}
void Beep() { ++g_beeps; }

class ErrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrClear();
    g_shown.clear();
    g_boxWorks = true;
    g_beeps = 0;
    ErrShowHooks hooks{LoadText, RunBox, MsgBox, Beep, nullptr};
    ErrSetShowHooks(&hooks);
  }
  void TearDown() override {
    ErrSetShowHooks(nullptr);
    ErrClear();
  }
};

TEST_F(ErrTest, PushReturnsIdAndKeepsFlagByte) {
  // The first case sets all the low 24 bits beside ERR_ERROR and still expects 0x0000 back, so
  // those bits must not reach the stored word.
  struct Case {
    uint32_t flags;
    uint16_t stored;
    const char* caption;
  } cases[] = {{ERR_ERROR | 0x00FFFFFF, 0x0000, "Error"},
               {ERR_WARNING, 0x0100, "Warning"},
               {ERR_MEMORY, 0x0200, "Error"},
               {ERR_INFO, 0x0400, "Info"}};
  for (const Case& c : cases) {
    ErrClear();
    EXPECT_EQ(ErrPush(c.flags, 9628), 9628u);
    // Starting from 0xFFFF shows that a stored 0 was really written by ErrCount.
    uint16_t flags = 0xFFFF;
    DWORD id = 0;
    EXPECT_EQ(ErrCount(0, &flags, &id), 1);
    EXPECT_EQ(flags, c.stored);
    EXPECT_EQ(id, 9628u);
    EXPECT_STREQ(ErrBoxCaption(flags), c.caption);
  }
}

TEST_F(ErrTest, NinthPushDropsTheOldest) {
  // The pushes are 9001 to 9009 and eight fit, so 9001 falls out and the rest move down: entry 0
  // is 9002, entry 7 is 9009.
  for (uint16_t i = 1; i <= 9; ++i) ErrPush(0, static_cast<uint16_t>(9000 + i));
  DWORD id = 0;
  EXPECT_EQ(ErrCount(0, nullptr, &id), 8);
  EXPECT_EQ(id, 9002u) << "entry 0 is now the 2nd push";
  ErrCount(7, nullptr, &id);
  EXPECT_EQ(id, 9009u);
  id = 1;
  ErrCount(8, nullptr, &id);
  EXPECT_EQ(id, 1u) << "n past the count writes nothing";
  EXPECT_EQ(ErrShow(), 1);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << "showing empties the stack";
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "Unknown error code: 9009");
  EXPECT_EQ(g_shown[0].caption, "Error");
}

TEST_F(ErrTest, ShowWithNothingPending) {
  EXPECT_EQ(ErrShow(), 0);
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(ErrTest, ArgumentsFormatTheTextAndMissingOnesAreEmpty) {
  ErrPush2(0, 9400, "A.PRE", "C:\\");
  ErrShow();
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "Cannot open 'A.PRE' in 'C:\\'.");
  ErrPush1(ERR_WARNING, 9400, "B.PRE");  // one argument short
  ErrShow();
  EXPECT_EQ(g_shown[1].text, "Cannot open 'B.PRE' in ''.");
  EXPECT_EQ(g_shown[1].caption, "Warning");
}

TEST_F(ErrTest, PoolCutsLongArgumentsAndShownTextIsBounded) {
  std::string big(2000, 'x');
  ErrPush1(0, 9401, big.c_str());
  const ErrorStack& s = ErrStackView();
  // The first argument gets 1022 of its 2000 characters and uses up the pool, so the next push
  // must still yield a valid empty string.
  EXPECT_EQ(std::strlen(s.entries[0].args[0]), 1022u);
  ErrPush1(0, 9401, "later");
  EXPECT_STREQ(s.entries[1].args[0], "") << "a full pool gives an empty argument";
  ErrClear();
  ErrPush1(0, 9401, big.c_str());
  ErrShow();
  ASSERT_EQ(g_shown.size(), 1u);
  // ERR_MAX_TEXT counts the closing NUL, hence one character less.
  EXPECT_EQ(g_shown[0].text.size(), static_cast<size_t>(ERR_MAX_TEXT - 1));
  ErrPush1(0, 9401, "fresh");  // the pool is reset once the stack is empty
  EXPECT_STREQ(ErrStackView().entries[0].args[0], "fresh");
}

// After ErrClear the pool is written from its start again, so arguments that
// still point into it (those of the cleared entries) overlap the copies.
TEST_F(ErrTest, ArgumentsTakenFromTheClearedStackArePushedIntact) {
  ErrPush3(ERR_ERROR, 9001, "first", "second argument", "third");
  const ErrorStack& s = ErrStackView();
  // Copying the entry keeps its argument pointers past ErrClear; the next push reads the old text
  // through them.
  const ErrorEntry old = s.entries[0];
  ErrClear();
  // The second argument's copy lands where the first one's text is read from.
  ErrPushArgs(ERR_ERROR, 9003, 3, std::vector<const char*>{old.args[1], old.args[0], old.args[2] + 2}.data());
  ASSERT_EQ(s.count, 1);
  EXPECT_STREQ(s.entries[0].args[0], "second argument");
  EXPECT_STREQ(s.entries[0].args[1], "first");
  // This source began two characters into "third", so a pointer inside a stored argument must work
  // as well.
  EXPECT_STREQ(s.entries[0].args[2], "ird");
}

TEST_F(ErrTest, BoxFailureFallsBackToPlainBoxAndBeep) {
  g_boxWorks = false;
  ErrPush(ERR_INFO, 9628);
  EXPECT_EQ(ErrShow(), 1);
  ASSERT_EQ(g_shown.size(), 1u);
  // The plain box shows this fixed text, not the entry's own, although LoadText knows 9628.
  EXPECT_EQ(g_shown[0].text, "Out of memory");
  EXPECT_EQ(g_shown[0].caption, "");
  ErrShowHooks hooks{LoadText, RunBox, nullptr, Beep, nullptr};
  ErrSetShowHooks(&hooks);
  ErrPush(0, 9999);
  ErrShow();
  // Without a plain box the beep is the last resort; a total of 1 also shows that the first
  // failure did not beep.
  EXPECT_EQ(g_beeps, 1);
}

TEST(ErrFormatTest, Conversions) {
  // %% uses up no argument, so "now" still reaches %s. Width 5 pads "cd" on the left and, with the
  // minus sign, "ab" on the right. %.2s keeps two of six characters, %d is copied through as text,
  // and the two %s beyond the arguments give nothing.
  struct Case {
    const char* text;
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {"100%% sure %s", {"now"}, "100% sure now"},
      {"[%-5s][%5s]", {"ab", "cd"}, "[ab   ][   cd]"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%d stays", {"x"}, "%d stays"},
      {"%s%s%s%s", {"a", "b"}, "ab"},
  };
  for (const Case& c : cases) {
    char out[64];
    ErrFormat(out, sizeof out, c.text, static_cast<int>(c.args.size()), c.args.data());
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

}  // namespace
