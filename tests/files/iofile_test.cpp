// The file layer's stream files and DOS-handle calls: reading across buffer
// blocks, seeking from each origin, sizes, short reads at the end, and the errors
// of bad modes, missing files and a null file object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"

namespace {

// Each test starts from a file of 10000 known bytes, written with the C++ library so that the file
// layer's reads are checked against data it did not produce. The bytes stay in data, where the
// byte expected at any offset can be looked up. The memory manager is set up once per process and
// must be ready before a file is opened.
class IOFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!MMIsInitialised()) ASSERT_EQ(MMInit("/tmp"), 0);
    ErrClear();
    const char* home = std::getenv("HOME");
    const std::string dir = std::string(home != nullptr ? home : "/tmp");
    std::filesystem::create_directories(dir);
    linux = dir + "/iofile.bin";
    data.resize(10000);
    // The term i / 256 keeps the blocks apart: i * 7 alone repeats every 256 bytes, but offsets 0,
    // 256 and 4096 hold 0, 1 and 16, so reading the wrong block shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 256);
    std::ofstream(linux, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    dos = "C:" + linux;
    for (char& c : dos)
      if (c == '/') c = '\\';
  }
  void TearDown() override { ErrClear(); }
  static DWORD Newest() {
    DWORD id = 0;
    const int n = ErrCount(0, nullptr, nullptr);
    if (n > 0) ErrCount(n - 1, nullptr, &id);
    return id;
  }
  std::string linux, dos;
  std::vector<uint8_t> data;
};

TEST_F(IOFileTest, StreamReadsAcrossBlocksAndStopsAtTheEnd) {
  IOFile* f = nullptr;
  ASSERT_EQ(IOOpen(dos.c_str(), IO_STREAM_READ, &f), 0u);
  ASSERT_NE(f, nullptr);
  uint32_t size = 0;
  IOGetSize(f, &size);
  EXPECT_EQ(size, 10000u);
  std::vector<uint8_t> got(6000);
  uint16_t n = 0;
  ASSERT_EQ(IORead(f, got.data(), 6000, &n), 0u);  // crosses the first 4096-byte block
  EXPECT_EQ(n, 6000);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  uint32_t at = 0;
  IOTell(f, &at);
  EXPECT_EQ(at, 6000u);
  ASSERT_EQ(IORead(f, got.data(), 6000, &n), 0u);
  EXPECT_EQ(n, 4000);  // short at the end
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4000, data.begin() + 6000));
  // Reading at the end of the file succeeds with a count of 0, so callers have to check the count.
  ASSERT_EQ(IORead(f, got.data(), 10, &n), 0u);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(IOClose(f, 1), 0u);
}

TEST_F(IOFileTest, SeekFromEachOrigin) {
  IOFile* f = nullptr;
  ASSERT_EQ(IOOpen(dos.c_str(), IO_STREAM_READ, &f), 0u);
  // The cases depend on their order, since each reads one byte after its seek. After 5000 and that
  // byte the position is 5001, so 100 from the current position gives 5101; -10 from the end gives
  // 9990.
  struct Case {
    uint32_t position;
    uint16_t origin;
    uint32_t expected;
  } cases[] = {{5000, 0, 5000}, {100, 1, 5101}, {uint32_t(-10), 2, 9990}, {4095, 0, 4095}, {0, 0, 0}};
  for (const Case& c : cases) {
    uint32_t now = 0;
    ASSERT_EQ(IOSeek(f, c.position, c.origin, &now), 0u);
    EXPECT_EQ(now, c.expected);
    uint8_t b = 0;
    uint16_t n = 0;
    IORead(f, &b, 1, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(b, data[c.expected]) << c.expected;
  }
  EXPECT_EQ(IOSeek(f, 0, 3, nullptr), ERR_IO_OPEN_TYPE);
  IOClose(f, 1);
}

TEST_F(IOFileTest, FailuresArePushedAndReturned) {
  // Starts as a non-null value to prove that a failed open sets it to null.
  IOFile* f = reinterpret_cast<IOFile*>(1);
  EXPECT_EQ(IOOpen("C:\\no\\such\\file.bin", IO_STREAM_READ, &f), uint32_t(ERR_DOS_BASE + 1));  // possibly missing
  EXPECT_EQ(f, nullptr);
  ErrClear();
  EXPECT_EQ(IOOpen(dos.c_str(), 0x31, &f), ERR_IO_OPEN_TYPE);  // no such kind of file
  EXPECT_EQ(Newest(), ERR_IO_OPEN_TYPE);
  ErrClear();
  EXPECT_EQ(IOClose(nullptr, 0), ERR_IO_OPEN_TYPE);
  uint16_t n = 0;
  uint8_t b;
  EXPECT_EQ(IORead(nullptr, &b, 1, &n), ERR_IO_OPEN_TYPE);
}

TEST_F(IOFileTest, DosHandlesCreateWriteSeekReadAndDelete) {
  const std::string path = dos + ".2";
  uint16_t h = 0;
  ASSERT_EQ(IOSysCreate(path.c_str(), &h), 0u);
  ASSERT_EQ(IOSysWrite(h, data.data(), 300), 0u);
  uint32_t size = 0;
  ASSERT_EQ(IOSysFileSize(h, &size), 0u);
  EXPECT_EQ(size, 300u);
  // The position stood at 300 after the write; the seek takes it back so that the read starts at
  // data[100].
  ASSERT_EQ(IOSysSeek(h, 100), 0u);
  uint8_t got[10] = {};
  ASSERT_EQ(IOSysRead(h, got, 10), 0u);
  EXPECT_EQ(got[0], data[100]);
  EXPECT_EQ(IOSysClose(h), 0u);
  EXPECT_EQ(IOSysOpenRead(path.c_str(), &h), 0u);
  EXPECT_EQ(IOSysClose(h), 0u);
  EXPECT_EQ(IOSysDelete(path.c_str()), 0u);
  EXPECT_EQ(IOSysOpenRead(path.c_str(), &h), uint32_t(ERR_DOS_BASE + 1));
  // A failed open sets the handle to 0xFFFF and does not leave the old one in place.
  EXPECT_EQ(h, 0xFFFF);
}

}  // namespace
