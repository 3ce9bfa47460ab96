// The spelling protocol from a client's side, with the server's window in this
// process: attach, open each language's dictionary, check words, skip, replace,
// add and save, detach and see the server end; the server's lifetime, repeated
// and failed opens, and texts that do not fit.
#include <gtest/gtest.h>

#include "speller/dictserver.h"
#include "speller/spellclient.h"
#include "support.h"
#include "win/atoms.h"
#include "win/testing.h"

using namespace spelltest;
using namespace dict;

namespace {

class Protocol : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    plat::test::ClearFakePrograms();
    plat::test::UseFakeProgramsOnly(true);
    DictServerReset();
    ASSERT_TRUE(DictRegisterClass(GetModuleHandle(nullptr), kClassName));
    server = DictCreateWindow(GetModuleHandle(nullptr), kClassName);
    ASSERT_NE(server, 0);
    dir = Dir("protocol");
    user = dir / "custom.spl";
    bin = ProgramFolder();
  }
  void TearDown() override {
    DictServerReset();
    plat::test::UseFakeProgramsOnly(false);
  }
  std::string Main(const char* key) { return bin + "\\" + key + ".dic"; }
  // WM_DICT_OPEN with the two paths as atoms, as a client sends it.
  LRESULT Open(int wParam, const std::string& mainPath, const std::string& userPath) {
    ATOM m = GlobalAddAtom(mainPath.c_str()), u = userPath.empty() ? 0 : GlobalAddAtom(userPath.c_str());
    LRESULT r = SendMessage(server, WM_DICT_OPEN, static_cast<WPARAM>(wParam),
                            static_cast<LPARAM>(static_cast<uint32_t>(m) | (static_cast<uint32_t>(u) << 16)));
    GlobalDeleteAtom(m);
    if (u) GlobalDeleteAtom(u);
    return r;
  }
  int Check(const char* oem) {
    std::strcpy(block, oem);
    return static_cast<int16_t>(SendMessage(server, WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(block)));
  }
  HWND server = 0;
  fs::path dir, user;
  std::string bin;
  char block[kShareBufferSize] = {};
};

TEST_F(Protocol, AClientChecksSkipsReplacesAddsAndSaves) {
  spell::SpellClient c;
  ASSERT_EQ(spell::SpellStartServer(c, bin.c_str()), 0);
  EXPECT_EQ(c.server, server);
  ASSERT_EQ(spell::SpellOpenDicts(c, Main("american").c_str(), 1, Dos(user).c_str()), 0);
  EXPECT_EQ(ReadText(user), "\x1A");  // made by the open
  int off = -1, len = -1;
  char repl[70];
  EXPECT_GE(spell::SpellCheckWord(c, "house", &off, &len, repl), 0);
  EXPECT_EQ(spell::SpellCheckWord(c, "hosue", &off, &len, repl), spell::kNotInDictionary);
  EXPECT_STREQ(repl, "");
  EXPECT_GE(spell::SpellCheckWord(c, "(word),", &off, &len, nullptr), 0);
  EXPECT_EQ(off, 1);
  EXPECT_EQ(len, 4);
  EXPECT_GE(spell::SpellCheckWord(c, "don't", &off, &len, nullptr), 0);
  EXPECT_GE(spell::SpellCheckWord(c, "houses", &off, &len, nullptr), 0);
  EXPECT_GE(spell::SpellCheckWord(c, "mother-in-law", &off, &len, nullptr), 0);
  EXPECT_EQ(spell::SpellCheckWord(c, "house-hosue", &off, &len, nullptr), spell::kOtherError);  // a part is wrong
  EXPECT_EQ(off, 6);
  EXPECT_GE(spell::SpellCheckWord(c, "caf\xE9", &off, &len, nullptr), 0);  // ANSI, sent as OEM
  EXPECT_EQ(spell::SpellCheckWord(c, "hoUse", &off, &len, nullptr), spell::kOtherError);
  EXPECT_EQ(spell::SpellCheckWord(c, std::string(65, 'a').c_str(), &off, &len, nullptr), spell::kWordTooLong);
  // Skip all, Replace all, Add.
  EXPECT_EQ(spell::SpellCheckWord(c, "zorkmid", &off, &len, nullptr), spell::kNotInDictionary);
  spell::SpellSkipWord(c, "zorkmid", nullptr);
  EXPECT_EQ(spell::SpellCheckWord(c, "zorkmid", &off, &len, nullptr), 15);
  spell::SpellSkipWord(c, "teh", "the");
  EXPECT_EQ(spell::SpellCheckWord(c, "(teh)", &off, &len, repl), spell::kNotInDictionary);
  EXPECT_STREQ(repl, "the");
  spell::SpellAddWord(c, "frobnicate");
  spell::SpellAddWord(c, "Blorb");
  EXPECT_EQ(spell::SpellCheckWord(c, "frobnicate", &off, &len, nullptr), 15);
  // No suggestion search: the list of alternatives is empty.
  char alts[10][65];
  int count = -1;
  EXPECT_EQ(spell::SpellGetAlternatives(c, &count, alts), -1);
  EXPECT_EQ(count, 0);
  // Save and detach: the server ends, the words are in the file.
  spell::SpellClose(c);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(plat::test::QuitReceived());
  EXPECT_EQ(ReadText(user), "Blorb\r\nfrobnicate\r\n\x1A");
}

TEST_F(Protocol, EachLanguageOpensAndChecks) {
  struct Lang {
    const char* key;
    int number;
    const char* good;  // ANSI
    const char* bad;
  };
  const Lang langs[] = {
      {"american", 1, "house", "huose"},          {"british", 2, "colour", "coluor"},
      {"french", 3, "\xE9t\xE9", "\xE9tt\xE9z"},  {"italian", 5, "citt\xE0", "cittt\xE0"},
      {"spanish", 6, "ni\xF1o", "ni\xF1oo"},      {"german", 7, "Stra\xDF" "e", "Strasee"},
      {"dutch", 8, "huis", "huiss"},              {"norwegian", 9, "hus", "huus"},
      {"swedish", 10, "hus", "huus"},             {"danish", 11, "hus", "huus"},
      {"portuguese", 12, "cora\xE7\xE3o", "corasao"}, {"brazilian", 14, "cora\xE7\xE3o", "corasaoo"},
  };
  spell::SpellClient c;
  ASSERT_EQ(spell::SpellStartServer(c, bin.c_str()), 0);
  int opened = 0;
  for (const Lang& l : langs) {
    std::string linux;
    if (plat::dos::ToLinux(Main(l.key), linux) != 0 || !fs::exists(linux)) {
      std::printf("%s: no dictionary built\n", l.key);
      continue;
    }
    ++opened;
    ASSERT_EQ(spell::SpellOpenDicts(c, Main(l.key).c_str(), l.number, ""), 0) << l.key;
    int off, len;
    EXPECT_GE(spell::SpellCheckWord(c, l.good, &off, &len, nullptr), 0) << l.key;
    EXPECT_LT(spell::SpellCheckWord(c, l.bad, &off, &len, nullptr), 0) << l.key;
  }
  EXPECT_GE(opened, 2);
  spell::SpellClose(c);
}

TEST_F(Protocol, OpensRepeatedFailedAndWithoutUserDictionary) {
  const std::string am = Main("american");
  SendMessage(server, WM_DICT_ATTACH, 0, 0);
  WriteText(user, "apple\r\n\x1A");
  EXPECT_EQ(Open(1 | kOptSplit, am, Dos(user)), 8);  // the file's size
  // The same language again answers the stored result, whatever else it asks.
  EXPECT_EQ(Open(1, "C:\\no\\such.dic", ""), 8);
  EXPECT_TRUE(DictServerState().context.optSplit);
  // 14 is not 1: the dictionaries open again.
  EXPECT_EQ(Open(14, am, ""), 0);
  EXPECT_EQ(DictServerState().context.language, 1);
  EXPECT_EQ(Open(1, am, Dos(user)), 8);
  // Languages out of range, and a dictionary that fails to load, leave none open.
  EXPECT_EQ(Open(0, am, ""), -1);
  EXPECT_EQ(Check("house"), -1);
  EXPECT_EQ(Open(23, am, ""), -1);
  EXPECT_EQ(Open(1, "C:\\no\\such.dic", ""), -1);
  EXPECT_EQ(Open(1, am, ""), 0);
  EXPECT_GE(Check("house"), 0);
  // Without a user dictionary adding and saving do nothing.
  std::strcpy(block, "newword");
  EXPECT_EQ(SendMessage(server, WM_DICT_ADDWORD, 0, reinterpret_cast<LPARAM>(block)), 0);
  EXPECT_EQ(SendMessage(server, WM_DICT_SAVEUSER, 0, 0), 0);
  EXPECT_EQ(ReadText(user), "apple\r\n\x1A");
  // An empty user dictionary answers 1.
  WriteText(user, "");
  EXPECT_EQ(Open(2, Main("british"), Dos(user)), 1);
}

TEST_F(Protocol, MessagesAtTheirLimits) {
  SendMessage(server, WM_DICT_ATTACH, 0, 0);
  ASSERT_EQ(Open(1 | kOptDoubled, Main("american"), ""), 0);
  EXPECT_GE(Check("the"), 0);
  EXPECT_EQ(Check("the"), -19);
  // A text of more than 64 characters in the block.
  char big[kShareBufferSize];
  std::memset(big, 'a', sizeof big);
  EXPECT_EQ(static_cast<int16_t>(SendMessage(server, WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(big))), -5);
  EXPECT_EQ(static_cast<int16_t>(SendMessage(server, WM_DICT_SKIPWORD, 0, reinterpret_cast<LPARAM>(big))), -3);
  std::memset(block, 'r', 64);
  block[64] = 0;
  ATOM a = GlobalAddAtom("teh");
  EXPECT_EQ(static_cast<int16_t>(SendMessage(server, WM_DICT_SETREPLACE, a, reinterpret_cast<LPARAM>(block))), -1);
  block[63] = 0;
  EXPECT_EQ(SendMessage(server, WM_DICT_SETREPLACE, a, reinterpret_cast<LPARAM>(block)), 0);
  GlobalDeleteAtom(a);
  std::strcpy(block, "teh");
  EXPECT_EQ(SendMessage(server, WM_DICT_GETREPLACE, 0, reinterpret_cast<LPARAM>(block)), 1);
  EXPECT_EQ(std::string(block), std::string(63, 'r'));
  SendMessage(server, WM_DICT_CLEARSKIP, 0, 0);
  std::strcpy(block, "teh");
  EXPECT_EQ(SendMessage(server, WM_DICT_GETREPLACE, 0, reinterpret_cast<LPARAM>(block)), 0);
  // The span of a four-letter word in parentheses before a comma.
  Check("(word),");
  EXPECT_EQ(SendMessage(server, WM_DICT_WORDSPAN, 0, 0), (1 << 16) | 4);
  for (WPARAM i : {0, 8, 9}) {
    std::strcpy(block, "x");
    EXPECT_EQ(SendMessage(server, WM_DICT_GETALT, i, reinterpret_cast<LPARAM>(block)), 0);
    EXPECT_EQ(block[0], 0);
  }
  EXPECT_EQ(SendMessage(server, 1138, 0, 0), 0);
  EXPECT_EQ(SendMessage(server, 1148, 0, 0), 0);
}

TEST_F(Protocol, AddedWordsOverflowIntoTheFile) {
  SendMessage(server, WM_DICT_ATTACH, 0, 0);
  ASSERT_GT(Open(1, Main("american"), Dos(user)), 0);
  for (int i = 0; i < 200; ++i) {
    std::snprintf(block, sizeof block, "zzword%c%c", 'a' + i / 26, 'a' + i % 26);
    SendMessage(server, WM_DICT_ADDWORD, 0, reinterpret_cast<LPARAM>(block));
  }
  // The add buffer filled at least once and went into the file.
  std::string text = ReadText(user);
  EXPECT_NE(text.find("zzwordaa\r\n"), std::string::npos);
  SendMessage(server, WM_DICT_SAVEUSER, 0, 0);
  text = ReadText(user);
  EXPECT_NE(text.find("zzwordhr\r\n"), std::string::npos);
  EXPECT_EQ(Check("zzwordfu"), 15);
  EXPECT_EQ(text.back(), '\x1A');
}

// Runs the virtual clock on by ms, serving every timer due on the way.
void RunClock(uint32_t ms) {
  plat::test::AdvanceClock(ms);
  plat::test::PumpUntilIdle();
}

TEST_F(Protocol, TheServerEndsAloneOrAtTheLastDetach) {
  // Nobody attached: the idle time's tick ends it, and nothing before it.
  RunClock(kIdleMs - 100);
  EXPECT_FALSE(plat::test::QuitReceived());
  RunClock(200);
  EXPECT_TRUE(plat::test::QuitReceived());
}

TEST_F(Protocol, AClientKeepsTheServerUntilItDetaches) {
  SendMessage(server, WM_DICT_ATTACH, 0, 0);
  SendMessage(server, WM_DICT_ATTACH, 0, 0);
  // Attaches that name no program (this test sends from within) are never
  // counted out by the look at the attached programs.
  RunClock(4 * kIdleMs);
  EXPECT_FALSE(plat::test::QuitReceived());
  SendMessage(server, WM_DICT_DETACH, 0, 0);
  plat::test::PumpUntilIdle();
  EXPECT_FALSE(plat::test::QuitReceived());
  SendMessage(server, WM_DICT_DETACH, 0, 0);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(plat::test::QuitReceived());
}

TEST_F(Protocol, ASecondCopyEndsAtOnceWithCode1) {
  char cmd[] = "Dravspell";
  EXPECT_EQ(DictWinMain(GetModuleHandle(nullptr), 0, cmd, SW_SHOWNORMAL), 1);
  EXPECT_EQ(FindWindow(kClassName, nullptr), server);
}

}  // namespace
