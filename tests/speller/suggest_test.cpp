// Alternatives for misspelt words through the spelling protocol, with the server's
// window in this process and the English dictionary the build makes: common words
// with a letter dropped, swapped, doubled or wrong, or spelt by ear, should find
// their word among the first three; the capitals of the misspelt word are kept;
// the list's limits; words the search refuses; a poll that stops the search; the
// user's words; and the ranked list itself.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "speller/dictserver.h"
#include "speller/suggest.h"
#include "support.h"
#include "win/atoms.h"
#include "win/testing.h"

using namespace spelltest;
using namespace dict;

namespace {

// Drives the spelling server as a client would. A test puts text into one shared block and sends
// messages to the window, and the window's answers and the same block carry the results back.
// Order matters: a suggest request carries no text and works on the word checked last, so a check
// comes before it, and the alternatives are then fetched one index at a time. The server's state
// is global and is reset around each fixture test, and some tests read it directly for ranks that
// the messages do not carry. The two plain tests at the end need no window and call the list
// insertion and the code comparison themselves.
class Suggest : public ::testing::Test {
 protected:
  // The state is reset before the window exists, so nothing of an earlier test reaches this one.
  // The open at the end names no user dictionary and must answer 0; opens with one answer above 0.
  void SetUp() override {
    plat::test::StartHeadless();
    DictServerReset();
    ASSERT_TRUE(DictRegisterClass(GetModuleHandle(nullptr), kClassName));
    server = DictCreateWindow(GetModuleHandle(nullptr), kClassName);
    ASSERT_NE(server, 0);
    dir = Dir("suggest");
    ASSERT_EQ(Open(1 + kOptSplit, ""), 0);
  }
  // DestroyWindow sends its messages before it returns, so the window procedure handles them while
  // the state of the test is still there. The reset therefore comes second.
  void TearDown() override {
    DestroyWindow(server);
    DictServerReset();
  }
  // Can be called again within a test to change the options or the user dictionary. The recorded
  // language is zeroed first, so a later call starts from the same value as the first one.
  LRESULT Open(int wParam, const std::string& userPath) {
    DictServerState().openLanguage = 0;
    std::string mainPath = ProgramFolder() + "\\american.dic";
    ATOM m = GlobalAddAtom(mainPath.c_str()), u = userPath.empty() ? 0 : GlobalAddAtom(userPath.c_str());
    // Both path atoms travel in one lParam: the main dictionary in the low 16 bits, the user
    // dictionary in the high 16, where 0 means none. Atoms 0xC001 and 0xC002 give 0xC002C001. The
    // cast to uint32_t comes before the shift because an ATOM promotes to int, and 0xC002 shifted
    // by 16 would not fit a signed int.
    LRESULT r = SendMessage(server, WM_DICT_OPEN, static_cast<WPARAM>(wParam),
                            static_cast<LPARAM>(static_cast<uint32_t>(m) | (static_cast<uint32_t>(u) << 16)));
    // SendMessage has returned, so the server has finished handling the message and the names need
    // not live longer.
    GlobalDeleteAtom(m);
    if (u) GlobalDeleteAtom(u);
    return r;
  }
  // Leaves the word as the one a following suggest request works on. A result of 0 or more means
  // the word was accepted, a negative one that it was not. Text too long for the block is cut by
  // snprintf, so an overlong text has to be written into the block directly.
  int Check(const std::string& word) {
    std::snprintf(block, sizeof block, "%s", word.c_str());
    // The answer is a signed 16-bit value: a low word of 0xFFFB must read as -5, not as 65531.
    return static_cast<int16_t>(SendMessage(server, WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(block)));
  }
  // WM_DICT_SUGGEST, then WM_DICT_GETALT from 0 up to 9 until the empty text.
  std::vector<std::string> Alternatives(int* answer = nullptr, HWND poll = 0) {
    // The poll window goes in wParam, 0 when there is none. The answer is the number of
    // alternatives, or the poll's own value when the poll stopped the search.
    int r = static_cast<int16_t>(SendMessage(server, WM_DICT_SUGGEST, static_cast<WPARAM>(poll), 0));
    if (answer) *answer = r;
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
      // The filler shows that the server wrote the answer: without it, a zero byte left from
      // earlier use of the block could pass for the empty text that ends the list.
      std::memset(block, 'x', sizeof block);
      SendMessage(server, WM_DICT_GETALT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(block));
      if (!block[0]) break;
      out.push_back(block);
    }
    return out;
  }
  std::vector<std::string> For(const std::string& word) {
    Check(word);
    return Alternatives();
  }
  HWND server = 0;
  fs::path dir;
  // Holds the outgoing word and then each returned alternative, so a result must be copied out
  // before the next message. Its address can be passed as it is because sender and window share
  // one address space.
  char block[kShareBufferSize] = {};
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v) s += (s.empty() ? "" : ", ") + w;
  return s;
}

// The kind serves the printed breakdown alone; the limits of the test apply to all pairs together.
struct Miss {
  const char* kind;
  const char* wrong;
  const char* right;
};

// Common English words, misspelt as people misspell them.
const Miss kMisses[] = {
    {"dropped", "becuse", "because"},     {"dropped", "diffrent", "different"}, {"dropped", "goverment", "government"},
    {"dropped", "enviroment", "environment"}, {"dropped", "libary", "library"}, {"dropped", "probaly", "probably"},
    {"dropped", "begining", "beginning"}, {"dropped", "famly", "family"},     {"dropped", "intresting", "interesting"},
    {"dropped", "reconize", "recognize"}, {"dropped", "fourty", "forty"},     {"dropped", "writting", "writing"},
    {"dropped", "questin", "question"},   {"dropped", "nighbor", "neighbor"}, {"dropped", "surprse", "surprise"},
    {"swapped", "recieve", "receive"},    {"swapped", "teh", "the"},          {"swapped", "wierd", "weird"},
    {"swapped", "freind", "friend"},      {"swapped", "beleive", "believe"},  {"swapped", "thier", "their"},
    {"swapped", "wiht", "with"},          {"swapped", "peice", "piece"},      {"swapped", "ehllo", "hello"},
    {"swapped", "probelm", "problem"},    {"swapped", "acheive", "achieve"},  {"swapped", "form", "from"},
    {"swapped", "chnage", "change"},      {"swapped", "knwo", "know"},        {"swapped", "taht", "that"},
    {"doubled", "untill", "until"},       {"doubled", "occassion", "occasion"}, {"doubled", "accross", "across"},
    {"doubled", "tommorrow", "tomorrow"}, {"doubled", "allways", "always"},  {"doubled", "bussiness", "business"},
    {"doubled", "reccomend", "recommend"}, {"doubled", "finaly", "finally"},  {"doubled", "acommodate", "accommodate"},
    {"doubled", "occured", "occurred"},   {"doubled", "embarass", "embarrass"}, {"doubled", "hopefuly", "hopefully"},
    {"wrong", "seperate", "separate"},    {"wrong", "definate", "definite"},  {"wrong", "independant", "independent"},
    {"wrong", "calender", "calendar"},    {"wrong", "grammer", "grammar"},    {"wrong", "existance", "existence"},
    {"wrong", "privelege", "privilege"},  {"wrong", "maintenence", "maintenance"}, {"wrong", "relevent", "relevant"},
    {"wrong", "tendancy", "tendency"},    {"wrong", "wendow", "window"},      {"wrong", "hause", "house"},
    {"wrong", "bettor", "better"},        {"wrong", "pepple", "people"},      {"wrong", "mither", "mother"},
    {"phonetic", "fone", "phone"},        {"phonetic", "nite", "night"},      {"phonetic", "kat", "cat"},
    {"phonetic", "rite", "write"},        {"phonetic", "sity", "city"},       {"phonetic", "nollege", "knowledge"},
    {"phonetic", "fisics", "physics"},    {"phonetic", "skool", "school"},    {"phonetic", "enuff", "enough"},
    {"phonetic", "foto", "photo"},        {"phonetic", "sed", "said"},        {"phonetic", "wen", "when"},
    {"phonetic", "rong", "wrong"},        {"phonetic", "nives", "knives"},    {"phonetic", "kemistry", "chemistry"},
};

TEST_F(Suggest, CommonMisspellingsFindTheirWordAmongTheFirstThree) {
  std::map<std::string, std::pair<int, int>> byKind;  // found among three, asked
  int asked = 0, top3 = 0, first = 0;
  std::string missed;
  for (const Miss& m : kMisses) {
    if (Check(m.wrong) >= 0) continue;  // a word of the dictionary itself: nothing to ask
    // A pair whose right word is absent could never succeed, and the failure would say nothing
    // about the search.
    ASSERT_GE(Check(m.right), 0) << m.right << " is not in the dictionary";
    // Checking the right word made it the server's current word. Without this second check the
    // search would run on the correct spelling.
    Check(m.wrong);
    std::vector<std::string> alt = Alternatives();
    ++asked;
    auto& k = byKind[m.kind];
    ++k.second;
    size_t at = std::find(alt.begin(), alt.end(), std::string(m.right)) - alt.begin();
    if (at < 3) {
      ++top3;
      ++k.first;
    } else {
      missed += std::string("  ") + m.wrong + " -> " + Join(alt) + "\n";
    }
    if (at == 0) ++first;
  }
  // The table has 72 pairs, so at most 11 may drop out as words of the dictionary. Stopping here
  // also keeps the percentages below from dividing by zero.
  ASSERT_GT(asked, 60);
  std::printf("suggestions for %d misspellings: the word among the first three %d (%.0f %%), first %d (%.0f %%)\n",
              asked, top3, 100.0 * top3 / asked, first, 100.0 * first / asked);
  for (auto& [kind, k] : byKind)
    std::printf("  %-9s %2d of %2d among the first three\n", kind.c_str(), k.first, k.second);
  std::printf("not among the first three:\n%s", missed.c_str());
  // Multiplying both sides avoids the rounding of an integer division. With 70 asked, 49 passes
  // (4900 against 4900) and 48 does not.
  EXPECT_GE(100 * top3, 70 * asked);
  EXPECT_GE(100 * first, 50 * asked);
}

TEST_F(Suggest, TheMisspeltWordsCapitalsAreKept) {
  struct Case {
    const char* wrong;
    const char* first;
  };
  // The two mixed rows lie on either side of half: reCIEVE has five capitals of seven letters,
  // RECieve has three of seven.
  const Case cases[] = {
      {"recieve", "receive"}, {"Recieve", "Receive"}, {"RECIEVE", "RECEIVE"},
      {"reCIEVE", "RECEIVE"},  // mostly capitals: taken as capitals
      {"RECieve", "Receive"},  // mostly small letters after a capital
      {"londun", "London"},    // a name gets its first capital
      {"paris", "Paris"},      // only the capital was missing
  };
  for (const Case& k : cases) {
    std::vector<std::string> alt = For(k.wrong);
    // Must stop the test when the list is empty, since the next line reads its first element.
    ASSERT_FALSE(alt.empty()) << k.wrong;
    EXPECT_EQ(alt[0], k.first) << k.wrong << ": " << Join(alt);
  }
}

TEST_F(Suggest, TheListHoldsAtMostEightRankedWordsThatFitASlot) {
  for (const char* w : {"ther", "hwo", "cant", "sped", "tset", "abot", "mak", "cutt"}) {
    int answer = -2;
    Check(w);
    std::vector<std::string> alt = Alternatives(&answer);
    EXPECT_EQ(answer, static_cast<int>(alt.size())) << w;
    EXPECT_LE(alt.size(), 8u) << w;
    // The messages return text and a count but no ranks, so these are read from the server's
    // state. A score is rank times 10 plus kind: 991 is rank 99, kind 1.
    const DictServer& s = DictServerState();
    for (int i = 0; i < s.alternativeCount; ++i) {
      EXPECT_LE(std::strlen(s.alternatives[i].word), 29u);
      EXPECT_GE(s.alternatives[i].score / 10, 0);
      EXPECT_LE(s.alternatives[i].score / 10, 99);
      if (i > 0) {
        // Ranks are compared without the kind digit, because equal ranks may stand with a rising
        // kind: 901 followed by 902 is in order.
        EXPECT_LE(s.alternatives[i].score / 10, s.alternatives[i - 1].score / 10) << w;
      }
      for (int j = 0; j < i; ++j) EXPECT_STRNE(s.alternatives[i].word, s.alternatives[j].word) << w;
    }
  }
  // The word with a letter doubled: rank 99 at the top, score 990 + kind.
  std::vector<std::string> alt = For("bussiness");
  ASSERT_FALSE(alt.empty());
  EXPECT_EQ(alt[0], "business");
  EXPECT_EQ(DictServerState().alternatives[0].score, 991);
  Check("ther");
  // The list has to be full here, so that indexes 8 and 9 below lie just past the last slot. For
  // those the server must write an empty text over the filler.
  ASSERT_EQ(Alternatives().size(), 8u);
  for (int i : {8, 9}) {
    std::memset(block, 'x', sizeof block);
    SendMessage(server, WM_DICT_GETALT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(block));
    EXPECT_EQ(block[0], 0) << i;
  }
}

TEST_F(Suggest, WordsTheSearchRefuses) {
  struct Case {
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {std::string(40, 'q'), "40 characters"},
      {"internationalizationalizationalizationx", "39 characters, no word near it"},
      {"?!...", "punctuation only"},
      {"", "empty"},
      {"12.50", "a number"},
      {"caf\xE9\x01", "a character no word holds"},
  };
  for (const Case& k : cases) {
    // Gives the server a word that does have alternatives. If the refused text did not displace
    // it, the next request would return the list for this word.
    Check("recieve");
    Check(k.text);
    int answer = -2;
    EXPECT_TRUE(Alternatives(&answer).empty()) << k.why;
    EXPECT_EQ(answer, 0) << k.why;
  }
  // A text longer than the block holds is refused unchecked: the word checked
  // before it must not answer for it.
  Check("recieve");
  // No byte of the block is zero, so the text has no end within it. Check cannot produce this,
  // since snprintf writes a terminator.
  std::memset(block, 'a', sizeof block);
  EXPECT_EQ(static_cast<int16_t>(SendMessage(server, WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(block))), -5);
  EXPECT_TRUE(Alternatives().empty());
}

// A window that answers the poll with a fixed value and counts the polls.
int g_pollAnswer = 0, g_polls = 0;
// The answer and the count are globals because a window procedure gets no pointer to the test.
// Other messages must go to DefWindowProc: answering 0 to WM_NCCREATE would make CreateWindow
// fail.
LRESULT PollProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DICT_POLL) {
    ++g_polls;
    return g_pollAnswer;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST_F(Suggest, APollStopsTheSearch) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PollProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = "SuggestPoll";
  RegisterClass(&wc);
  HWND poll = CreateWindow("SuggestPoll", "", 0, 0, 0, 0, 0, 0, 0, wc.hInstance, nullptr);
  ASSERT_NE(poll, 0);
  g_pollAnswer = 0;
  g_polls = 0;
  // One check serves both searches below, so they differ in the poll's answer alone.
  Check("recieve");
  int answer = -2;
  std::vector<std::string> all = Alternatives(&answer, poll);
  EXPECT_GT(g_polls, 1);
  EXPECT_EQ(answer, static_cast<int>(all.size()));
  EXPECT_FALSE(all.empty());
  // A nonzero answer stops the search and comes back as the result of the request. As 7 could also
  // be a count, the empty list is what tells a stopped search from a finished one; it also shows
  // that the first search's list is gone.
  g_pollAnswer = 7;
  g_polls = 0;
  std::vector<std::string> stopped = Alternatives(&answer, poll);
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(g_polls, 1);
  EXPECT_TRUE(stopped.empty());
  DestroyWindow(poll);
}

TEST_F(Suggest, TheUsersWordsWhenTheOpenAsksForThem) {
  const fs::path user = dir / "custom.spl";
  WriteText(user, "zorkmid\r\nzorkmids\r\nzymurgy\r\n\x1A");
  ASSERT_GT(Open(1 + kOptSplit + kOptUserSuggest, Dos(user)), 0);
  // This word is not in the file, so finding it later shows that words added during the session
  // are searched as well as those loaded at the open.
  std::strcpy(block, "zorblax");
  SendMessage(server, WM_DICT_ADDWORD, 0, reinterpret_cast<LPARAM>(block));
  std::vector<std::string> alt = For("zorkmit");
  EXPECT_NE(std::find(alt.begin(), alt.end(), "zorkmid"), alt.end()) << Join(alt);
  alt = For("zorblux");
  EXPECT_NE(std::find(alt.begin(), alt.end(), "zorblax"), alt.end()) << Join(alt);
  // Without the option the user's words are not offered.
  ASSERT_GT(Open(1 + kOptSplit, Dos(user)), 0);
  alt = For("zorkmit");
  EXPECT_EQ(std::find(alt.begin(), alt.end(), "zorkmid"), alt.end()) << Join(alt);
}

TEST(SuggestList, RanksOrderTiesAndRepeats) {
  // The slots are left unset; the count of 0 is what tells the insertion that none is in use.
  DictAltSlot list[kAltSlots];
  int count = 0;
  DictListInsert(list, count, 90, "alpha", 1);
  DictListInsert(list, count, 95, "beta", 1);
  DictListInsert(list, count, 90, "gamma", 2);  // equal rank: after alpha
  DictListInsert(list, count, 120, "delta", 1);  // capped at 99
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(list[0].word, "delta");
  EXPECT_EQ(list[0].score, 991);
  EXPECT_STREQ(list[1].word, "beta");
  EXPECT_STREQ(list[2].word, "alpha");
  EXPECT_STREQ(list[3].word, "gamma");
  EXPECT_EQ(list[3].score, 902);
  DictListInsert(list, count, 80, "beta", 1);  // a weaker repeat changes nothing
  EXPECT_STREQ(list[1].word, "beta");
  // The old entry, rank 90 in slot 3, is taken out and the word goes in below delta (99) and above
  // beta (95), so the count stays at 4.
  DictListInsert(list, count, 97, "gamma", 3);  // a stronger repeat moves up
  EXPECT_STREQ(list[1].word, "gamma");
  EXPECT_EQ(list[1].score, 973);
  EXPECT_EQ(count, 4);
  // Fills the list to its eight slots: delta 99, gamma 97, beta 95, alpha 90, then e, f, g and h
  // at 70 in the order they came.
  for (const char* w : {"e", "f", "g", "h"}) DictListInsert(list, count, 70, w, 1);
  ASSERT_EQ(count, 8);
  DictListInsert(list, count, 60, "weak", 1);  // below the last: not taken
  EXPECT_STREQ(list[7].word, "h");
  // Rank 75 goes in after alpha at slot 4. That moves e, f and g to slots 5 to 7, and h drops off
  // the end.
  DictListInsert(list, count, 75, "ninth", 1);  // above the last: pushes it out
  EXPECT_EQ(count, 8);
  EXPECT_STREQ(list[7].word, "g");
  EXPECT_STREQ(list[4].word, "ninth");
  // With one entry, a repeat takes the new rank whatever it is.
  DictAltSlot one[kAltSlots];
  int n = 0;
  DictListInsert(one, n, 90, "solo", 1);
  // Differs from the weaker repeat of beta above, which was ignored: here rank 60 and kind 4
  // replace 90 and 1, giving 60 * 10 + 4 = 604.
  DictListInsert(one, n, 60, "solo", 4);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(one[0].score, 604);
}

TEST(SuggestMeasure, SimilarityOfCodeStrings) {
  // Maps A to Z onto 4 to 29, so C becomes 6. The input must be capitals.
  auto codes = [](const char* s) {
    std::vector<uint8_t> v;
    for (; *s; ++s) v.push_back(static_cast<uint8_t>(*s - 'A' + 4));
    return v;
  };
  struct Case {
    const char* word;
    const char* cand;
    int value;
    int t;
    bool hopeless;
  };
  // In the first three rows the value is twice the length of the checked word: 7 letters give 14,
  // 6 give 12. The swap in the second row leaves that value alone and shows in t, 3 instead of 5.
  // The last two rows part a plain 0 from -1, which comes with the hopeless flag.
  const Case cases[] = {
      {"RECEIVE", "RECEIVE", 14, 5, false},  // every code in place
      {"RECIEVE", "RECEIVE", 14, 3, false},  // two codes swapped
      {"BECUSE", "BECAUSE", 12, 1, false},   // a code dropped
      {"CAT", "CATASTROPHE", 0, 0, false},   // too different in length to compare
      {"ABCDEFGH", "ABXYZWVU", -1, 0, true}, // too many misses
  };
  for (const Case& k : cases) {
    auto w = codes(k.word), c = codes(k.cand);
    int t = -1;
    bool hopeless = false;
    EXPECT_EQ(DictSimilarity(w.data(), static_cast<int>(w.size()), c.data(), static_cast<int>(c.size()), &t, &hopeless),
              k.value)
        << k.word << " " << k.cand;
    // For a value of 0 or less t is not compared, so the zeros in the last two rows are not
    // expectations.
    if (k.value > 0) {
      EXPECT_EQ(t, k.t) << k.word << " " << k.cand;
    }
    EXPECT_EQ(hopeless, k.hopeless) << k.word << " " << k.cand;
  }
  uint8_t out[16];
  // Runs shrink to one code each, so 10 10 11 12 12 12 becomes 10 11 12. The closing 3 is not
  // counted, or the result would be 4.
  const uint8_t doubled[] = {10, 10, 11, 12, 12, 12, 3};
  EXPECT_EQ(DictCollapse(doubled, 7, out), 3);
  EXPECT_EQ(out[2], 12);
}

}  // namespace
