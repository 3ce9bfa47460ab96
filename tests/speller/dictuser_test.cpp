// The user dictionary: opening (created, end mark found or added), lookups on
// disk, adding and saving in order without duplicates, the rewrite that keeps
// the old file whole when the new one cannot be written, links and mode kept,
// the shrink, editing entry by entry, the skip list and the replacement pairs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "speller/dictuser.h"
#include "support.h"
#include "win/testing.h"

using namespace spelltest;
using dict::DictUser;

namespace {

class UserDict : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless();
    dir = Dir("userdict");
    path = dir / "custom.spl";
    dict::DictUserInit(u, 600, 40);
  }
  void TearDown() override { dict::DictUserClose(u); }
  int Open() { return dict::DictUserOpen(u, Dos(path).c_str()); }
  int Find(const std::string& w) { return dict::DictUserLookup(u, w.c_str(), static_cast<int>(w.size())); }
  fs::path dir, path;
  DictUser u;
};

TEST_F(UserDict, OpeningCreatesOrMarksTheEnd) {
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(ReadText(path), "\x1A");
  EXPECT_EQ(u.logical, 1);
  dict::DictUserClose(u);
  // No end mark in the last 256 bytes: one is appended.
  WriteText(path, "apple\r\nmango\r\n");
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(u.logical, 15);
  EXPECT_EQ(ReadText(path), "apple\r\nmango\r\n\x1A");
  dict::DictUserClose(u);
  // Bytes after the end mark are not part of the dictionary.
  WriteText(path, "apple\r\n\x1Agarbage");
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(u.logical, 8);
  EXPECT_EQ(Find("apple"), 15);
  EXPECT_EQ(Find("garbage"), -500);
}

TEST_F(UserDict, SavedWordsAreSortedAndKnownOnlyInTheirCase) {
  ASSERT_EQ(Open(), 0);
  for (const char* w : {"zebra", "apple", "mango"}) EXPECT_EQ(dict::DictUserAdd(u, w), 0);
  EXPECT_EQ(dict::DictUserAdd(u, "mango"), 0);  // known already: in the add buffer
  EXPECT_EQ(Find("mango"), 15);
  ASSERT_EQ(dict::DictUserSave(u), 0);
  EXPECT_EQ(ReadText(path), "apple\r\nmango\r\nzebra\r\n\x1A");
  // A word already in the file is dropped by the save; order is by bytes.
  EXPECT_EQ(dict::DictUserAdd(u, "Banana"), 0);
  std::string noDup = "apple";
  ASSERT_EQ(dict::DictUserAdd(u, noDup.c_str()), 0);  // known: nothing stored
  ASSERT_EQ(dict::DictUserSave(u), 0);
  EXPECT_EQ(ReadText(path), "Banana\r\napple\r\nmango\r\nzebra\r\n\x1A");
  EXPECT_EQ(Find("Banana"), 15);
  EXPECT_EQ(Find("banana"), -500);
  EXPECT_EQ(Find("Apple"), -500);
  // A word in the skip list is known: adding it stores nothing.
  ASSERT_EQ(dict::DictSkipAdd(u, "skipped", 40), 0);
  EXPECT_EQ(dict::DictUserAdd(u, "skipped"), 0);
  EXPECT_EQ(dict::DictUserSave(u), 0);
  EXPECT_EQ(ReadText(path).find("skipped"), std::string::npos);
  // Too long for the user-word limit.
  EXPECT_EQ(dict::DictUserAdd(u, std::string(41, 'x').c_str()), -3);
}

TEST_F(UserDict, LookupSearchesALargeFile) {
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) words.push_back("w" + std::to_string(i * 7919 % 100000));
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string text;
  for (auto& w : words) text += w + "\r\n";
  WriteText(path, text + "\x1A");
  ASSERT_EQ(Open(), 0);
  int missing = 0;
  for (auto& w : words) missing += Find(w) != 15;
  EXPECT_EQ(missing, 0);
  for (const char* w : {"w", "a", "zz", "w99999x", "w1 "}) EXPECT_EQ(Find(w), -500) << w;
}

TEST_F(UserDict, DamagedFilesLoseNothing) {
  // Lines of 1,000 characters: lookups answer, and a save keeps every line.
  std::string longLine(1000, 'q');
  WriteText(path, "alpha\r\n" + longLine + "\r\nzulu\r\n\x1A");
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(Find("alpha"), 15);
  (void)Find("zulu");
  EXPECT_EQ(Find(longLine.substr(0, 40)), -500);
  ASSERT_EQ(dict::DictUserAdd(u, "mike"), 0);
  ASSERT_EQ(dict::DictUserSave(u), 0);
  std::string after = ReadText(path);
  EXPECT_NE(after.find(longLine + "\r\n"), std::string::npos);
  EXPECT_NE(after.find("mike\r\n"), std::string::npos);
  EXPECT_NE(after.find("zulu\r\n"), std::string::npos);
  dict::DictUserClose(u);
  // A file of one long line without an end mark.
  WriteText(path, std::string(5000, 'k'));
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(Find("k"), -500);
  EXPECT_EQ(u.logical, 5001);
}

TEST_F(UserDict, AFailedRewriteLeavesTheOldFileWhole) {
  WriteText(path, "apple\r\n\x1A");
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(dict::DictUserAdd(u, "pear"), 0);
  // The new file cannot be made beside the old one.
  fs::create_directories(dir / "DRUSER.TMP");
  EXPECT_EQ(dict::DictUserSave(u), -3);
  EXPECT_EQ(ReadText(path), "apple\r\n\x1A");
  EXPECT_EQ(Find("pear"), 15);  // still in the add buffer for a later save
  fs::remove_all(dir / "DRUSER.TMP");
  ASSERT_EQ(dict::DictUserSave(u), 0);
  EXPECT_EQ(ReadText(path), "apple\r\npear\r\n\x1A");
  EXPECT_FALSE(fs::exists(dir / "DRUSER.TMP"));
}

TEST_F(UserDict, RewritesKeepLinksAndMode) {
  fs::path real = dir / "real words.spl";
  WriteText(real, "apple\r\n\x1A");
  chmod(real.c_str(), 0640);
  fs::create_symlink(real, path);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(dict::DictUserAdd(u, "kiwi"), 0);
  ASSERT_EQ(dict::DictUserSave(u), 0);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadText(real), "apple\r\nkiwi\r\n\x1A");
  struct stat st{};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(UserDict, ShrinkCutsTheFileToItsEndMark) {
  WriteText(path, "apple\r\n\x1A" + std::string(300, 'x'));
  ASSERT_EQ(Open(), 0);
  // The end mark lies outside the last 256 bytes: one is appended instead.
  EXPECT_EQ(u.logical, 309);
  dict::DictUserClose(u);
  WriteText(path, "apple\r\n\x1A" + std::string(100, 'x'));
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(u.logical, 8);
  EXPECT_EQ(dict::DictUserShrink(u), 0);
  EXPECT_EQ(ReadText(path), "apple\r\n\x1A");
  EXPECT_EQ(u.handle, -1);
}

TEST_F(UserDict, EntriesAreReadAndEditedOneByOne) {
  WriteText(path, "b\r\nd\r\n\x1A");
  ASSERT_EQ(Open(), 0);
  std::string next;
  EXPECT_EQ(dict::DictUserNext(u, "", next), 0);
  EXPECT_EQ(next, "b");
  EXPECT_EQ(dict::DictUserNext(u, "b", next), 0);
  EXPECT_EQ(next, "d");
  EXPECT_EQ(dict::DictUserNext(u, "d", next), -2);
  EXPECT_EQ(dict::DictUserInsert(u, "c"), 0);
  EXPECT_EQ(dict::DictUserInsert(u, "a"), 0);
  EXPECT_EQ(dict::DictUserInsert(u, "c"), -1);
  EXPECT_EQ(ReadText(path), "a\r\nb\r\nc\r\nd\r\n\x1A");
  EXPECT_EQ(dict::DictUserDelete(u, "b"), 0);
  EXPECT_EQ(dict::DictUserDelete(u, "b"), -1);
  EXPECT_EQ(ReadText(path), "a\r\nc\r\nd\r\n\x1A");
  EXPECT_EQ(Find("c"), 15);
  EXPECT_EQ(Find("b"), -500);
}

TEST_F(UserDict, SkipListAndReplacementPairsHaveTheirRoom) {
  // 999 bytes of words and NULs in all: 99 words of 9 letters fill 990.
  int added = 0;
  for (int i = 0; i < 200; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "word%05d", i);
    int r = dict::DictSkipAdd(u, w, 40);
    if (r == 0) ++added;
    else {
      EXPECT_EQ(r, -1);
      break;
    }
  }
  EXPECT_EQ(added, 99);
  EXPECT_EQ(dict::DictSkipAdd(u, "abcdefgh", 40), 0);  // 990 + 9 = 999
  EXPECT_EQ(dict::DictSkipAdd(u, "a", 40), -1);
  EXPECT_EQ(dict::DictSkipAdd(u, "word00003", 40), -2);
  EXPECT_EQ(dict::DictSkipAdd(u, std::string(40, 'l').c_str(), 40), -3);
  dict::DictSkipClear(u);
  EXPECT_FALSE(dict::DictSkipFind(u, "word00003"));
  // The first pair of a word wins; the pairs' room is 1000 bytes.
  EXPECT_EQ(dict::DictReplaceAdd(u, "teh", "the"), 0);
  EXPECT_EQ(dict::DictReplaceAdd(u, "teh", "ten"), 0);
  char out[65];
  EXPECT_EQ(dict::DictReplaceFind(u, "teh", out, sizeof out), 1);
  EXPECT_STREQ(out, "the");
  EXPECT_EQ(dict::DictReplaceFind(u, "the", out, sizeof out), 0);
  int stored = 0;
  while (dict::DictReplaceAdd(u, "abcdefghij", "klmnopqrst") == 0) ++stored;
  EXPECT_EQ(u.pairsUsed + 22 >= 1000, true);
  EXPECT_GT(stored, 40);
}

}  // namespace
