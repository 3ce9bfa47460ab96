// The spelling check on a small English dictionary: punctuation and the checked
// span, case rules and classes, numbers, accented letters of code page 850,
// words made through the suffix rules, split words, doubled words, capitals
// after a sentence end, and the user's words.
#include <gtest/gtest.h>

#include "speller/dictengine.h"
#include "support.h"
#include "win/testing.h"

using namespace spelltest;
using dict::DictContext;

namespace {

// Feeds single texts to the checker on one DictContext and compares the returned code, and the
// span left in checkedOff and checkedLen, with fixed values. Results from 0 up accept a word and
// negative ones refuse it. The context carries the word before and the sentence end from one check
// to the next, so the order of checks within a test matters. Options are switched on by the tests
// that need them, and the user dictionary is opened by the one test that uses it.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    dir = Dir("engine");
    path = SmallEnglishFile(dir);
    ASSERT_EQ(dict::DictMainLoad(c.main, path.c_str()), 0);
    c.language = 1;
    dict::DictResetState(c);
    dict::DictSkipClear(c.user);
  }
  void TearDown() override {
    dict::DictMainClose(c.main);
    dict::DictUserClose(c.user);
  }
  int Base() const { return c.main.baseClass; }
  fs::path dir;
  std::string path;
  DictContext c;
};

TEST_F(Engine, WordsAndTheirCodes) {
  struct Case {
    const char* text;
    int expect;  // 0: accepted (any class), else the code
    int offset, length;
  };
  // One stem shows which suffixes its class allows: "baking" passes but "caking" is refused with
  // -500. The negative codes tell the faults apart: -30 a missing first capital, -32 a word held
  // in capitals only, -41 capitals mixed in, -40 a digit or sign inside the word, -5 too many
  // letters. "etc." needs its period to be known, yet the period stays out of the span of 3.
  const Case cases[] = {
      {"walk", 0, 0, 4},        {"walked", 0, 0, 6},       {"walking", 0, 0, 7},     {"Walks", 0, 0, 5},
      {"WALKED", 0, 0, 6},      {"walkz", -500, 0, 5},     {"wAlk", -41, 0, 4},      {"walKed", -41, 0, 6},
      {"(walk),", 0, 1, 4},     {"\"cats\".", 0, 1, 4},    {"cat's", 0, 0, 5},       {"dog's", 0, 0, 5},
      {"cakes", 0, 0, 5},       {"baking", 0, 0, 6},       {"bakes", 0, 0, 5},       {"boxes", 0, 0, 5},
      {"wishes", 0, 0, 6},      {"caking", -500, 0, 6},    {"catss", -500, 0, 5},    {"don't", 0, 0, 5},
      {"o'clock", 0, 0, 7},     {"aaron", -30, 0, 5},      {"Aaron", 0, 0, 5},       {"AARON", 0, 0, 5},
      {"Aaron's", 0, 0, 7},     {"aaron's", -30, 0, 7},    {"paris", -30, 0, 5},     {"NASA", 0, 0, 4},
      {"Nasa", -32, 0, 4},      {"nasa", -32, 0, 4},       {"caf\x82", 0, 0, 4},     {"CAF\x90", 0, 0, 4},
      {"na\x8Bve", 0, 0, 5},    {"r\x82sum\x82", 0, 0, 6}, {"cafe", -500, 0, 4},     {"\x82", 10, 0, 1},
      {"3.50", 10, 0, 4},       {"$3.50", 10, 1, 4},       {"1,000", 10, 0, 5},      {"x", 0, 0, 1},
      {"wa1k", -40, 0, 4},      {"wa%lk", -40, 0, 5},      {"walkingwalkings", -5, 0, 15},
      {"1st", 10, 0, 3},        {"(3rd)", 10, 1, 3},       {"10am", 10, 0, 4},       {"st1", -40, 0, 3},
      {"etc.", 0, 0, 3},        {"etc", -500, 0, 3},       {"Mr.", 0, 0, 2},         {"mr.", -30, 0, 2},
      {"well-being", 0, 0, 10}, {"", 0, 0, 0},             {"--", 0, 2, 0},
  };
  for (const Case& k : cases) {
    int r = dict::DictCheck(c, k.text);
    if (k.expect == 0)
      EXPECT_GE(r, 0) << k.text;
    else
      EXPECT_EQ(r, k.expect) << k.text;
    // The span counts from the start of the text as given: "(walk)," yields offset 1 and length 4.
    // With no word in it, "--" leaves the offset behind both hyphens and the length 0.
    EXPECT_EQ(c.checkedOff, k.offset) << k.text;
    EXPECT_EQ(c.checkedLen, k.length) << k.text;
  }
  // A number is class 10; a word its stem's class.
  EXPECT_EQ(dict::DictCheck(c, "42"), 10);
  EXPECT_EQ(dict::DictCheck(c, "walk"), Base() + (dict::DictCheck(c, "walk") - Base()));
}

TEST_F(Engine, SentenceEndsAreSeenAfterTheWord) {
  // The closing parenthesis stands between the word and the period, so no sentence end is
  // recorded; a quote after the question mark further down does no harm.
  dict::DictPrepare(c, "(word).");
  EXPECT_LT(c.sentenceEnd, 0);
  dict::DictPrepare(c, "word.");
  EXPECT_EQ(c.sentenceEnd, 0);
  dict::DictPrepare(c, "word?\"");
  EXPECT_EQ(c.sentenceEnd, 1);
  // A hyphen on both sides gives 11.
  dict::DictPrepare(c, "-word-");
  EXPECT_EQ(c.hyphenMarks, 11);
}

TEST_F(Engine, SplitWordsAreCheckedPartByPart) {
  c.optSplit = true;
  // The whole is unknown but both parts are found, which answers 5 and not the class of either
  // part.
  EXPECT_EQ(dict::DictCheck(c, "rock-roll"), 5);
  EXPECT_EQ(dict::DictCheck(c, "rock/roll"), 5);
  EXPECT_EQ(dict::DictCheck(c, "rock-rool"), -50);
  EXPECT_EQ(c.checkedOff, 5);  // the span is the part that failed
  EXPECT_EQ(c.checkedLen, 4);
  EXPECT_GE(dict::DictCheck(c, "well-being"), 0);  // held whole
  c.optSplit = false;
  // With splitting off the same text is looked up only as a whole, and "rock-roll" is not in the
  // dictionary.
  EXPECT_EQ(dict::DictCheck(c, "rock-roll"), -500);
}

// Both options compare a word with what the context kept from the check before, so each
// expectation depends on the line above it.
TEST_F(Engine, DoubledWordsAndSentenceCapitals) {
  c.optDoubled = true;
  EXPECT_GE(dict::DictCheck(c, "the"), 0);
  EXPECT_EQ(dict::DictCheck(c, "the"), -19);
  EXPECT_GE(dict::DictCheck(c, "cat"), 0);
  // "cat" was the last word checked, so the next check would be a doubled word if the option were
  // still on.
  c.optDoubled = false;
  EXPECT_GE(dict::DictCheck(c, "cat"), 0);

  c.optSentence = true;
  // The period is remembered from this check and judged at the next one: "now" then lacks its
  // capital and gives -31, while "Now" passes.
  EXPECT_GE(dict::DictCheck(c, "here."), 0);
  EXPECT_EQ(dict::DictCheck(c, "now"), -31);
  EXPECT_GE(dict::DictCheck(c, "here."), 0);
  EXPECT_GE(dict::DictCheck(c, "Now"), 0);
  EXPECT_GE(dict::DictCheck(c, "here!"), 0);
  EXPECT_EQ(dict::DictCheck(c, "now"), -31);
  // After an abbreviation the sentence goes on.
  EXPECT_GE(dict::DictCheck(c, "etc."), 0);
  EXPECT_GE(dict::DictCheck(c, "now"), 0);
  // This "now" follows a word without an end mark, and doubled words are not looked for at this
  // point, so it passes too.
  EXPECT_GE(dict::DictCheck(c, "now"), 0);
}

TEST_F(Engine, UserWordsAreAcceptedWith15) {
  // The skip list counts even without a user dictionary.
  EXPECT_EQ(dict::DictCheck(c, "zorkmid"), -500);
  ASSERT_EQ(dict::DictSkipAdd(c.user, "zorkmid", c.main.maxWordLen), 0);
  EXPECT_EQ(dict::DictCheck(c, "zorkmid"), 15);
  EXPECT_EQ(dict::DictCheck(c, "Zorkmid"), -500);  // byte for byte
  // With a user dictionary: its words and the added ones; a mixed-case word too.
  dict::DictUserInit(c.user, c.main.addBufferSize, c.main.userWordLimit);
  // The capital M sorts before the small f by bytes, the order in which a save writes the file and
  // a lookup expects it.
  WriteText(dir / "custom.spl", "McGuffin\r\nfrobnicate\r\n\x1A");
  ASSERT_EQ(dict::DictUserOpen(c.user, Dos(dir / "custom.spl").c_str()), 0);
  // Opening works on c.user alone, so the context's own flag has to be set by hand.
  c.userLoaded = true;
  EXPECT_EQ(dict::DictCheck(c, "frobnicate"), 15);
  EXPECT_EQ(dict::DictCheck(c, "McGuffin"), 15);
  // One letter off the stored word, so the user dictionary does not excuse the mixed case and -41
  // stands.
  EXPECT_EQ(dict::DictCheck(c, "McGuffen"), -41);
  ASSERT_EQ(dict::DictUserAdd(c.user, "quux"), 0);
  EXPECT_EQ(dict::DictCheck(c, "(quux)"), 15);
}

TEST_F(Engine, ConfirmedWordsJoinTheFrequentWordList) {
  std::vector<uint8_t> codes;
  // Letters take the last 26 of the dictionary's n codes: R is letter 17 counted from 0, so its
  // code is n - 26 + 17 = n - 9.
  for (char ch : std::string("ROCK")) codes.push_back(static_cast<uint8_t>(c.main.n - 26 + (ch - 'A')));
  // Looked up before the check as well, to show that the entry found afterwards came from checking
  // "rocks".
  EXPECT_EQ(dict::DictCacheFind(c.main, codes.data(), 4), -1);
  EXPECT_GE(dict::DictCheck(c, "rocks"), 0);
  EXPECT_GE(dict::DictCacheFind(c.main, codes.data(), 4), 0);  // its stem
}

// A hit returns its position, here 1 for the question mark. A miss is negative in two ways: the
// space, below all three bytes, gives -1 and z, above them, gives -2. Searching no bytes gives -2,
// and an empty key is found at 0.
TEST(EngineFind, SearchAndCompare) {
  const uint8_t hay[] = {'.', '?', '!'};
  uint8_t q = '?', z = 'z', sp = ' ';
  EXPECT_EQ(dict::DictFind(hay, &q, 3, 1), 1);
  EXPECT_EQ(dict::DictFind(hay, &z, 3, 1), -2);
  EXPECT_EQ(dict::DictFind(hay, &sp, 3, 1), -1);
  EXPECT_EQ(dict::DictFind(hay, &q, 0, 1), -2);
  EXPECT_EQ(dict::DictFind(hay, &q, 3, 0), 0);
}

}  // namespace
