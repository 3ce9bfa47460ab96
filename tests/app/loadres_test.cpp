// String lists of the resource library: loading, sharing, reading, the checks
// on damaged lists, and bitmaps by number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/loadres.h"
#include "app/mm.h"
#include "resource/directory.h"
#include "resource/format.h"

namespace {

// String lists are loaded by id and count, read by index and released, either from the real
// libraries or from bytes built here. For the latter, OneListBlob wraps the bytes as a resource,
// AttachBlob ties them to the made-up module kFake, and LoadResTable finds them there. Failed
// checks and reports go through debug hooks into g_events, so a test can compare what was reported
// with what was returned. Each successful load needs its own release, because loads of one id
// share a list.
std::vector<std::string> g_events;

// The expected events, such as "loadres 215", contain the number the check passes, so they must
// change whenever that number does.
void RecordCheck(const char* file, int line) { g_events.push_back(std::string(file) + " " + std::to_string(line)); }
int RecordReport(const char* text) {
  g_events.push_back(text);
  return 1;
}

// A blob with one RCDATA resource, for damaged lists.
std::vector<uint8_t> OneListBlob(uint16_t id, const std::string& bytes) {
  std::vector<uint8_t> b(plat::res::kBlobMagic, plat::res::kBlobMagic + 8);
  // Writes the lowest byte first whatever the machine's own order: 0x4321 becomes 21 43 00 00.
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k)
      b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  // The code writes 8 magic bytes and seven 4-byte words, 36 bytes, before the list, so this sum
  // has to be 36 too or the entry points at the wrong place.
  const uint32_t dataAt = plat::res::kBlobHeaderSize + plat::res::kBlobEntrySize;
  u32(1);
  u32(dataAt);
  u32(0);
  u32(plat::res::kTypeRcData);
  u32(id);
  u32(dataAt);
  u32(static_cast<uint32_t>(bytes.size()));
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

class LoadRes : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(MMInit("/tmp"), 0);
    g_events.clear();
    LoadResSetDebugHooks(RecordCheck, RecordReport);
  }
  void TearDown() override {
    // An ASSERT may leave a test while allocations are still set to fail; switching that off here
    // keeps it from spreading to the next test.
    MMTestFailAllocAfter(-1);
    LoadResSetDebugHooks(nullptr, nullptr);
    plat::res::AttachBlob(kFake, nullptr, 0);
  }
  static constexpr HINSTANCE kFake = 0x4321;
};

TEST_F(LoadRes, GeneralStringsFromTheResourceLibrary) {
  HINSTANCE tavres = LoadLibrary("TAVRES.DLL");
  // LoadLibrary signals failure with values below 32, so testing for non-zero would not be enough.
  ASSERT_GE(tavres, 32);
  // With a count of 287 the valid indexes are 0 to 286; reading 287 below fails the check and
  // returns null.
  ASSERT_EQ(LoadResTable(tavres, 2, 287), 1);
  EXPECT_TRUE(g_events.empty());
  char title[80];
  EXPECT_STREQ(LoadResStringCopy(2, 16, sizeof title, title), "Vexamo Graphics");
  EXPECT_STREQ(LoadResString(2, 286), "L030");
  EXPECT_STREQ(LoadResString(2, 17), "Untitled");

  EXPECT_EQ(LoadResString(2, 287), nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"loadres 215"}));
  // The copying variant turns the missing string into an empty one, replacing the title still in
  // the buffer.
  EXPECT_STREQ(LoadResStringCopy(2, 287, sizeof title, title), "");

  // Shared by reference: the second release frees it.
  ASSERT_EQ(LoadResTable(tavres, 2, 287), 1);
  LoadResTableRelease(2);
  EXPECT_STREQ(LoadResString(2, 0), "Default");
  LoadResTableRelease(2);
  EXPECT_EQ(LoadResString(2, 0), nullptr);
  LoadResTableRelease(2);  // one release too many changes nothing

  // These counts must match the library exactly, since a mismatch is reported on loading. Clearing
  // the events each time pins a report to its own list.
  for (auto [id, count] : {std::pair{1, 256}, {3, 60}, {4, 120}}) {
    g_events.clear();
    ASSERT_EQ(LoadResTable(tavres, id, count), 1);
    EXPECT_TRUE(g_events.empty()) << "list " << id << " has another count";
    LoadResTableRelease(id);
  }
  FreeLibrary(tavres);
}

TEST_F(LoadRes, StringCopyFitsTheBuffer) {
  // The explicit length keeps the bytes after the embedded NUL: 15 characters, the NUL and the
  // 0xFF end mark make 17.
  auto blob = OneListBlob(2, std::string("Vexamo Graphics\0\xFF", 17));
  plat::res::AttachBlob(kFake, blob.data(), blob.size());
  ASSERT_EQ(LoadResTable(kFake, 2, 1), 1);
  // The size includes the NUL: 16 holds all 15 characters, 15 cuts one off, and 1 leaves room for
  // the NUL alone.
  struct Case {
    uint16_t size;
    const char* text;
  } cases[] = {{80, "Vexamo Graphics"}, {16, "Vexamo Graphics"}, {15, "Vexamo Graphic"}, {4, "Vex"}, {1, ""}};
  for (const Case& c : cases) {
    char buf[100];
    // The fill turns buf[size] into a guard byte; the array must stay longer than the largest
    // size, 80, to contain it.
    std::memset(buf, 'z', sizeof buf);
    EXPECT_STREQ(LoadResStringCopy(2, 0, c.size, buf), c.text) << c.size;
    EXPECT_EQ(buf[c.size], 'z') << "wrote past a buffer of " << c.size;
  }
  LoadResTableRelease(2);
}

TEST_F(LoadRes, DamagedListsAreReportedAndReadSafely) {
  // The caller's count, not the data, decides how many strings can be read. With a, b and 0xFF
  // under a count of 4, the end mark itself reads as string 2 and string 3 is empty. An
  // unterminated "bc" at the end of the data still reads as "bc".
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t count;
    bool reported;
    std::vector<std::string> strings;
  } cases[] = {
      {"exact", std::string("a\0b\0\xFF", 5), 2, false, {"a", "b"}},
      {"fewer strings than the count", std::string("a\0b\0\xFF", 5), 4, true, {"a", "b", "\xFF", ""}},
      {"more strings than the count", std::string("a\0b\0c\0\xFF", 7), 2, true, {"a", "b"}},
      {"no 0xFF after the last", std::string("a\0b\0", 4), 2, true, {"a", "b"}},
      {"last string without its NUL", std::string("a\0bc", 4), 3, true, {"a", "bc", ""}},
      {"empty", std::string(), 2, true, {"", ""}},
  };
  for (const Case& c : cases) {
    g_events.clear();
    auto blob = OneListBlob(9, c.bytes);
    plat::res::AttachBlob(kFake, blob.data(), blob.size());
    // Damaged lists load with result 1 too, so only the report tells them apart.
    ASSERT_EQ(LoadResTable(kFake, 9, c.count), 1) << c.what;
    EXPECT_EQ(!g_events.empty(), c.reported) << c.what;
    if (c.reported)
      EXPECT_EQ(g_events[0], "LOADRES: Wrong number of strings in table");
    for (size_t i = 0; i < c.strings.size(); ++i)
      EXPECT_EQ(std::string(LoadResString(9, static_cast<uint16_t>(i))), c.strings[i]) << c.what << " " << i;
    LoadResTableRelease(9);
  }
}

TEST_F(LoadRes, LoadingAgainWithAnotherCountIndexesThatMany) {
  auto blob = OneListBlob(3, std::string("x\0y\0z\0\xFF", 7));
  plat::res::AttachBlob(kFake, blob.data(), blob.size());
  ASSERT_EQ(LoadResTable(kFake, 3, 1), 1);
  EXPECT_EQ(LoadResString(3, 2), nullptr);
  // The second load replaces the one-string index and adds a reference, which is why two releases
  // follow.
  ASSERT_EQ(LoadResTable(kFake, 3, 3), 1);
  EXPECT_STREQ(LoadResString(3, 2), "z");
  LoadResTableRelease(3);
  LoadResTableRelease(3);
  EXPECT_EQ(LoadResString(3, 0), nullptr);
}

TEST_F(LoadRes, MissingListFailsTheCheckAndKeepsNothing) {
  auto blob = OneListBlob(3, std::string("x\0\xFF", 3));
  plat::res::AttachBlob(kFake, blob.data(), blob.size());
  EXPECT_EQ(LoadResTable(kFake, 4, 10), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"loadres 129"}));
  EXPECT_EQ(LoadResString(4, 0), nullptr);
  // Module 0 fails even for an id the blob contains. The events were compared before this call, so
  // whatever it reports is left open.
  EXPECT_EQ(LoadResTable(0, 3, 1), 0);
}

TEST_F(LoadRes, OutOfMemoryKeepsNothing) {
  auto blob = OneListBlob(5, std::string("x\0y\0\xFF", 5));
  plat::res::AttachBlob(kFake, blob.data(), blob.size());
  MMHeapEntry before{};
  ASSERT_EQ(MMHeapGetStats(GlobalHeap(), &before), 1);
  // With 0 the first allocation fails; with 1 the first succeeds and the second fails, so the text
  // block must be given back. The block count shows whether it was.
  for (int after : {0, 1}) {  // the text block, then the index
    MMTestFailAllocAfter(after);
    EXPECT_EQ(LoadResTable(kFake, 5, 2), 0) << after;
    MMTestFailAllocAfter(-1);
    EXPECT_EQ(LoadResString(5, 0), nullptr) << after;
    MMHeapEntry now{};
    ASSERT_EQ(MMHeapGetStats(GlobalHeap(), &now), 1);
    EXPECT_EQ(now.blockCount, before.blockCount) << "a block was left behind, failing allocation " << after;
  }
  ASSERT_EQ(LoadResTable(kFake, 5, 2), 1);
  // Growing the index of a loaded list fails alone: the list keeps its old index.
  MMTestFailAllocAfter(0);
  // The failed load takes no reference either: the single release below must free the list.
  EXPECT_EQ(LoadResTable(kFake, 5, 3), 0);
  MMTestFailAllocAfter(-1);
  EXPECT_STREQ(LoadResString(5, 1), "y");
  LoadResTableRelease(5);
  EXPECT_EQ(LoadResString(5, 0), nullptr);
  MMHeapEntry end{};
  ASSERT_EQ(MMHeapGetStats(GlobalHeap(), &end), 1);
  EXPECT_EQ(end.blockCount, before.blockCount);
}

TEST_F(LoadRes, BitmapsByNumber) {
  HINSTANCE lib = LoadLibrary("TESTRES.DLL");
  ASSERT_GE(lib, 32);
  HBITMAP bm = LoadResBitmap(lib, 100);
  ASSERT_NE(bm, 0);
  BITMAP info{};
  ASSERT_NE(GetObject(bm, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  // The caller owns the bitmap and deletes it.
  DeleteObject(bm);
  EXPECT_EQ(LoadResBitmap(lib, 101), 0);
  EXPECT_EQ(LoadResBitmap(0, 100), 0);
  FreeLibrary(lib);
}

}  // namespace
