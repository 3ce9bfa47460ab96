// Record files: the end of the records, cut headers and data, length and type
// limits, record addresses with slots, create modes, sizes while writing, and
// writes through the block buffer across blocks.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "files_fixture.h"

namespace {

using namespace filetest;

class RecordFile : public FileTest {
protected:
  IOFile* Create(const std::string& name, uint16_t mode = IO_RECORD_NEW) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), mode, &f), 0u) << NewestError();
    return f;
  }
  IOFile* OpenRead(const std::string& name) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_READ, &f), 0u) << NewestError();
    return f;
  }
};

TEST_F(RecordFile, RecordsRoundTripAcrossBlocksAndEndCleanly) {
  IOFile* f = Create("r.dat");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> data(IO_MAX_RECORD);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  // Lengths that put record headers and data on both sides of block boundaries.
  const uint16_t lengths[] = {0, 1, 2044, 2043, 7, 2044, 2044, 100, 3};
  for (uint16_t n : lengths) ASSERT_EQ(IOPutRec(f, uint16_t(n + 1), n, data.data()), 0u);
  uint32_t size = 0;
  IOGetSize(f, &size);
  uint32_t expected = 0;
  for (uint16_t n : lengths) expected += 4u + n;
  EXPECT_EQ(size, expected);  // the buffered bytes count before they reach the disk
  ASSERT_EQ(IOClose(f, 0), 0u);
  EXPECT_EQ(ReadAll(Linux("r.dat")).size(), expected);
  f = OpenRead("r.dat");
  std::vector<uint8_t> got(IO_MAX_RECORD);
  for (uint16_t n : lengths) {
    uint16_t t = 0, len = 0;
    ASSERT_EQ(IOGetRec(f, &t, &len, got.data()), 0u);
    EXPECT_EQ(t, n + 1);
    ASSERT_EQ(len, n);
    EXPECT_EQ(std::memcmp(got.data(), data.data(), n), 0);
  }
  uint16_t t = 0, len = 9;
  EXPECT_EQ(IOGetRec(f, &t, &len, got.data()), 0u);
  EXPECT_EQ(t, IO_END_RECORD);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  IOClose(f, 1);
}

// Records laid over several buffers, so that headers and data straddle every
// multiple of 4 KB and of the 32 KB block: the bytes on disk are exactly the
// records, each record is found again by its address in any order, and one
// rewritten in place over a block boundary changes only its own bytes.
TEST_F(RecordFile, RecordsStraddlingBlockBoundariesKeepEveryByte) {
  std::vector<uint8_t> image;
  std::vector<uint32_t> addresses;
  std::vector<uint16_t> lengths;
  IOFile* f = Create("span.dat");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> data(IO_MAX_RECORD);
  for (int i = 0; image.size() < 3 * 32768u + 5000; ++i) {
    const uint16_t n = uint16_t(i % 3 == 0 ? IO_MAX_RECORD : (i * 557) % IO_MAX_RECORD);
    for (uint16_t k = 0; k < n; ++k) data[k] = uint8_t(i * 31 + k);
    uint32_t at = 0;
    IOTell(f, &at);
    EXPECT_EQ(at, image.size());
    addresses.push_back(at);
    lengths.push_back(n);
    ASSERT_EQ(IOPutRec(f, uint16_t(i), n, data.data()), 0u);
    const uint8_t head[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(n), uint8_t(n >> 8)};
    image.insert(image.end(), head, head + 4);
    image.insert(image.end(), data.begin(), data.begin() + n);
  }
  ASSERT_EQ(IOClose(f, 0), 0u);
  EXPECT_EQ(ReadAll(Linux("span.dat")), image);

  auto straddles = [&](size_t i, uint32_t block) {
    return addresses[i] / block != (addresses[i] + 4 + lengths[i] - 1) / block;
  };
  size_t across = 0;
  for (size_t i = 0; i < addresses.size(); ++i)
    if (straddles(i, 32768)) across = i;
  ASSERT_NE(across, 0u);

  f = OpenRead("span.dat");
  std::vector<uint8_t> got(IO_MAX_RECORD);
  for (size_t i = addresses.size(); i-- > 0;) {
    ASSERT_EQ(IOSeek(f, addresses[i], 0, nullptr), 0u);
    uint16_t t = 0, len = 0;
    ASSERT_EQ(IOGetRec(f, &t, &len, got.data()), 0u) << i;
    EXPECT_EQ(t, uint16_t(i));
    ASSERT_EQ(len, lengths[i]);
    EXPECT_EQ(std::memcmp(got.data(), image.data() + addresses[i] + 4, len), 0) << i;
  }
  IOClose(f, 1);

  ASSERT_EQ(IOOpen(Dos("span.dat").c_str(), IO_RECORD_RW, &f), 0u) << NewestError();
  ASSERT_EQ(IOSeek(f, addresses[across], 0, nullptr), 0u);
  std::vector<uint8_t> fresh(lengths[across], 0xA5);
  ASSERT_EQ(IOPutRec(f, 7, lengths[across], fresh.data()), 0u);
  ASSERT_EQ(IOClose(f, 0), 0u);
  image[addresses[across]] = 7;
  image[addresses[across] + 1] = 0;
  std::fill_n(image.begin() + addresses[across] + 4, lengths[across], uint8_t(0xA5));
  EXPECT_EQ(ReadAll(Linux("span.dat")), image);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

TEST_F(RecordFile, CutFilesGiveTheEndOrTheLengthError) {
  // A record of 10 data bytes, cut at every length.
  const std::vector<uint8_t> whole = {5, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    WriteAll(Linux("cut.dat"), {whole.begin(), whole.begin() + long(cut)});
    ErrClear();
    IOFile* f = OpenRead("cut.dat");
    uint8_t buffer[IO_MAX_RECORD];
    uint16_t t = 0, len = 0;
    const uint32_t e = IOGetRec(f, &t, &len, buffer);
    if (cut == 0) {
      EXPECT_EQ(e, 0u);
      EXPECT_EQ(t, IO_END_RECORD);
    } else if (cut < 4) {  // a header cut short: the end, with the error pushed
      EXPECT_EQ(e, ERR_IO_REC_LENGTH);
      EXPECT_EQ(t, IO_END_RECORD);
      EXPECT_EQ(NewestError(), ERR_IO_REC_LENGTH);
    } else {  // data cut short: what is there, and the error returned without a message
      EXPECT_EQ(e, ERR_IO_REC_LENGTH);
      EXPECT_EQ(len, cut - 4);
      EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
    }
    IOClose(f, 1);
  }
}

TEST_F(RecordFile, LimitsOfLengthAndType) {
  IOFile* f = Create("lim.dat");
  std::vector<uint8_t> data(IO_MAX_RECORD + 1);
  EXPECT_EQ(IOPutRec(f, 1, IO_MAX_RECORD + 1, data.data()), ERR_IO_REC_LENGTH);
  EXPECT_EQ(IOPutRec(f, 0xFF01, 0, nullptr), ERR_IO_REC_TYPE);
  EXPECT_EQ(IOPutRec(f, IO_END_RECORD, 0, nullptr), 0u);
  IOClose(f, 0);
  WriteAll(Linux("long.dat"), {1, 0, 0xFD, 0x07});  // 2045 bytes claimed
  f = OpenRead("long.dat");
  uint16_t t = 0, len = 0;
  ErrClear();
  EXPECT_EQ(IOGetRec(f, &t, &len, data.data()), ERR_IO_REC_LENGTH);
  EXPECT_EQ(NewestError(), ERR_IO_REC_LENGTH);
  IOClose(f, 1);
}

TEST_F(RecordFile, AddressesCarryTheirSlot) {
  std::vector<uint8_t> bytes(100, 0);
  const std::vector<uint8_t> rec = {9, 0, 10, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  bytes.insert(bytes.end(), rec.begin(), rec.end());
  WriteAll(Linux("slot.dat"), bytes);
  IOFile* f = OpenRead("slot.dat");
  uint32_t at = 0, pos = 0;
  ASSERT_EQ(IOSeek(f, 0x50000000u | 100, 0, &pos), 0u);
  EXPECT_EQ(pos, 100u);
  IOTell(f, &at);
  EXPECT_EQ(at, 0x50000000u | 100);
  uint8_t buffer[IO_MAX_RECORD];
  uint16_t t = 0, len = 0;
  ASSERT_EQ(IOGetRec(f, &t, &len, buffer), 0u);
  EXPECT_EQ(len, 10);
  IOTell(f, &at);
  EXPECT_EQ(at, 0x50000000u | 100);  // the address of the record just read
  EXPECT_EQ(IOSeek(f, 0, 1, nullptr), ERR_IO_OPEN_TYPE);
  IOClose(f, 1);
}

TEST_F(RecordFile, CreateModesAndWrongUses) {
  WriteAll(Linux("old.dat"), {1, 0, 1, 0, 7});
  IOFile* f = nullptr;
  EXPECT_EQ(IOOpen(Dos("old.dat").c_str(), IO_RECORD_NEW, &f), ERR_IO_OPEN_TYPE);  // exists
  EXPECT_EQ(f, nullptr);
  f = Create("old.dat", IO_KIND_RECORD | IO_CREATE_EMPTY);
  ASSERT_NE(f, nullptr);
  uint16_t access = 0;
  IOGetAccess(f, &access);
  EXPECT_EQ(access, IO_ACCESS_WRITE);
  IOClose(f, 0);
  EXPECT_TRUE(ReadAll(Linux("old.dat")).empty());  // emptied
  f = Create("stream.dat", IO_KIND_STREAM | IO_CREATE_NEW);
  EXPECT_EQ(IOPutRec(f, 1, 0, nullptr), ERR_IO_OPEN_TYPE);  // records on a stream file
  uint16_t n = 0;
  EXPECT_EQ(IOWrite(f, "abc", 3, &n), 0u);
  IOClose(f, 0);
  f = OpenRead("old.dat");
  EXPECT_EQ(IOPutRec(f, 1, 0, nullptr), ERR_IO_OPEN_TYPE);  // opened for reading
  EXPECT_EQ(IOCommit(f), ERR_IO_OPEN_TYPE);
  IOClose(f, 1);
}

// A new file is made in one step and never over what is there: a file spelt in
// another case, a folder or a device name is refused and nothing is changed.
TEST_F(RecordFile, ANewFileIsNeverMadeOverWhatIsThere) {
  WriteAll(Linux("Mixed.Pre"), {1, 2, 3});
  std::filesystem::create_directories(Linux("sub"));
  for (const char* name : {"MIXED.PRE", "mixed.pre", "SUB", "CON", "nul.pre", "Lpt1 .txt"}) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_NEW, &f), ERR_IO_OPEN_TYPE) << name;
    EXPECT_EQ(f, nullptr) << name;
    ErrClear();
  }
  EXPECT_EQ(ReadAll(Linux("Mixed.Pre")), (std::vector<uint8_t>{1, 2, 3}));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u) << "no file was made for a device name";
  IOFile* f = Create("CONTENT.PRE");
  ASSERT_NE(f, nullptr);
  IOClose(f, 0);
  EXPECT_TRUE(std::filesystem::exists(Linux("content.pre")));
}

// A file held open is emptied and written again from the start; its date and
// time are set back through the handle, which a read-only file refuses.
TEST_F(RecordFile, TruncateRewritesFromTheStartAndStampsNeedWriteAccess) {
  IOFile* f = Create("held.dat");
  std::vector<uint8_t> data(3000, 0x66);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(IOPutRec(f, 1, IO_MAX_RECORD, data.data()), 0u);
  ASSERT_EQ(IOCommit(f), 0u);
  ASSERT_EQ(IOTruncate(f), 0u);
  EXPECT_TRUE(ReadAll(Linux("held.dat")).empty());
  ASSERT_EQ(IOPutRec(f, 7, 2, "ok"), 0u);
  uint32_t size = 0;
  IOGetSize(f, &size);
  EXPECT_EQ(size, 6u);
  IOFindRecord stamp{};
  stamp.writeDate = static_cast<uint16_t>((2020 - 1980) << 9 | 5 << 5 | 17);
  stamp.writeTime = static_cast<uint16_t>(10 << 11 | 30 << 5);
  ASSERT_EQ(IOCommit(f), 0u);
  EXPECT_EQ(IOSetStamp(f, &stamp), 0u);
  EXPECT_EQ(IOClose(f, 1), 0u);
  EXPECT_EQ(ReadAll(Linux("held.dat")), (std::vector<uint8_t>{7, 0, 2, 0, 'o', 'k'}));
  IOFindRecord found{};
  ASSERT_TRUE(IOFindFile(Dos("held.dat").c_str(), &found));
  EXPECT_EQ(found.writeDate, stamp.writeDate);
  EXPECT_EQ(found.writeTime, stamp.writeTime);
  f = OpenRead("held.dat");
  ErrClear();
  EXPECT_EQ(IOSetStamp(f, &stamp), ERR_IO_OPEN_TYPE);
  EXPECT_EQ(IOTruncate(f), ERR_IO_OPEN_TYPE);
  IOClose(f, 1);
  EXPECT_EQ(ReadAll(Linux("held.dat")).size(), 6u);
}

TEST_F(RecordFile, FailedWritesAreReported) {
  IOFile* f = Create("full.dat");
  std::vector<uint8_t> data(IO_MAX_RECORD, 0x55);
  plat::test::FailDiskFullAfter(5000);
  uint32_t e = 0;
  for (int i = 0; i < 10 && e == 0; ++i) e = IOPutRec(f, 1, IO_MAX_RECORD, data.data());
  if (e == 0) e = IOCommit(f);
  EXPECT_EQ(e, ERR_DISK_FULL);
  plat::test::ClearFileFaults();
  IOClose(f, 1);
}

}  // namespace
