// The spelling program as its own process, reached through the session's broker
// as the main program reaches it: started by the client, checking, skipping,
// replacing and adding words through the shared block and global atoms, saving
// the user dictionary and ending at the last detach; ending by itself when
// nobody attaches; a second copy ending at once with exit code 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// A client program that dies while attached (killed, no detach): the server
// counts it out and ends, as at a last detach, keeping the words it was given.
TEST_F(TwoPrograms, AClientKilledWhileAttachedIsCountedOut) {
  const fs::path user = dir / "custom.spl";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl("/proc/self/exe", "twoprocess", "--attached-client", Dos(user).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The child asks this program things through the broker while it starts
  // (the global atoms): this program goes on serving them while it waits.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  char line[64] = {};
  size_t got = 0;
  Eventually([&] {
    const ssize_t n = read(out[0], line + got, sizeof line - 1 - got);
    if (n > 0) got += static_cast<size_t>(n);
    return n == 0 || std::memchr(line, '\n', got) != nullptr;
  }, 20000);
  close(out[0]);
  ASSERT_GT(got, 0u);
  const unsigned long handle = std::strtoul(line, nullptr, 10);
  ASSERT_NE(handle, 0u) << line;
  const HWND server = static_cast<HWND>(handle);
  ASSERT_TRUE(IsWindow(server));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(server); }, 10000)) << "the server outlived its only client";
}

// The other end of the test above: attaches, tells the server's window and waits to be killed.
int AttachedClient(const char* userPath) {
  spell::SpellClient c;
  if (spell::SpellStartServer(c, ProgramFolder().c_str()) != 0) return 2;
  if (spell::SpellOpenDicts(c, (ProgramFolder() + "\\american.dic").c_str(), 1, userPath) != 0) return 3;
  std::printf("%u\n", static_cast<unsigned>(c.server));
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  // The test program is a program of the session too.
  plat::ipc::Connect();
  if (argc == 3 && std::strcmp(argv[1], "--attached-client") == 0) return AttachedClient(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
