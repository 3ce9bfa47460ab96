// The spelling program as its own process, reached through the session's broker
// as the main program reaches it: started by the client, checking, skipping,
// replacing and adding words through the shared block and global atoms, saving
// the user dictionary and ending at the last detach; ending by itself when
// nobody attaches; a second copy ending at once with exit code 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ipc/client.h"
#include "speller/spellclient.h"
#include "support.h"
#include "win/windows.h"

using namespace spelltest;

namespace {

template <class F>
bool Eventually(F cond, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::ipc::Connected()) << "this test program did not reach the broker";
    bin = ProgramFolder();
    dir = Dir("twoprograms");
    ASSERT_TRUE(Eventually([] { return FindWindow(dict::kClassName, nullptr) == 0; }, 20000));
  }
  std::string bin;
  fs::path dir;
};

TEST_F(TwoPrograms, AClientSessionWithTheSpellingProgram) {
  const fs::path user = dir / "custom.spl";
  spell::SpellClient c;
  ASSERT_EQ(spell::SpellStartServer(c, bin.c_str()), 0);
  HWND server = c.server;
  ASSERT_NE(server, 0);
  ASSERT_EQ(spell::SpellOpenDicts(c, (bin + "\\american.dic").c_str(), 1, Dos(user).c_str()), 0);
  int off = -1, len = -1;
  char repl[70];
  EXPECT_GE(spell::SpellCheckWord(c, "house", &off, &len, repl), 0);
  EXPECT_EQ(spell::SpellCheckWord(c, "(hosue),", &off, &len, repl), spell::kNotInDictionary);
  EXPECT_EQ(off, 1);
  EXPECT_EQ(len, 5);
  EXPECT_GE(spell::SpellCheckWord(c, "caf\xE9", &off, &len, nullptr), 0);
  EXPECT_GE(spell::SpellCheckWord(c, "well-known", &off, &len, nullptr), 0);
  EXPECT_GE(spell::SpellCheckWord(c, "isn't", &off, &len, nullptr), 0);
  spell::SpellSkipWord(c, "zorkmid", nullptr);
  EXPECT_EQ(spell::SpellCheckWord(c, "zorkmid", &off, &len, nullptr), 15);
  spell::SpellSkipWord(c, "teh", "the");
  EXPECT_EQ(spell::SpellCheckWord(c, "teh", &off, &len, repl), spell::kNotInDictionary);
  EXPECT_STREQ(repl, "the");
  spell::SpellAddWord(c, "frobnicate");
  EXPECT_EQ(spell::SpellCheckWord(c, "frobnicate", &off, &len, nullptr), 15);
  spell::SpellClose(c);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(server); }, 5000)) << "the server did not end at the last detach";
  EXPECT_EQ(ReadText(user), "frobnicate\r\n\x1A");
}

TEST_F(TwoPrograms, TheProgramEndsAloneAndASecondCopyAtOnce) {
  spell::SpellClient c;
  ASSERT_EQ(spell::SpellStartServer(c, bin.c_str()), 0);
  HWND server = c.server;
  // A second copy, started by hand, ends with 1 and leaves the first serving.
  std::string linux;
  ASSERT_EQ(plat::dos::ToLinux(bin + "\\oxelspell", linux), 0);
  int status = std::system(("'" + linux + "' Dravspell").c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(IsWindow(server));
  // Nobody attached: 15 seconds after its start it ends.
  EXPECT_TRUE(Eventually([&] { return !IsWindow(server); }, 25000));
  GlobalUnlock(c.block);
  GlobalFree(c.block);
}

}  // namespace

int main(int argc, char** argv) {
  // The test program is a program of the session too.
  plat::ipc::Connect();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
