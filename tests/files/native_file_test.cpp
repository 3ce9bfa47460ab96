// The native container: logical records split at 2044 bytes and joined again,
// the size limit, broken chains, the header's signature and versions, the
// opening check with its messages, and the presentation information record in
// each of its sizes.
#include <cstring>

#include "files/ospio.h"
#include "files/tool.h"
#include "files_fixture.h"

namespace {

using namespace filetest;

// Files are made through the program's own writer and then examined or altered as raw bytes. A
// physical record is a 16-bit tag, a 16-bit length and the data, with bit 0x8000 in the tag when
// another piece follows; the reader joins the pieces into one logical record. Create and OpenRead
// return an open file that the caller closes, and it must be closed before ReadAll looks at the
// bytes.
class NativeFile : public FileTest {
protected:
  IOFile* Create(const std::string& name) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_NEW, &f), 0u) << NewestError();
    return f;
  }
  IOFile* OpenRead(const std::string& name) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_READ, &f), 0u) << NewestError();
    return f;
  }
  // A native file of the given version and magic with one record after the header.
  void WriteNative(const std::string& name, uint32_t version, const char* magic = "OSPR", uint16_t minor = 4,
                   uint16_t major = 1) {
    // A valid file is written first and then patched, so a test changes only the fields it names
    // and the rest of the header stays as the program writes it.
    IOFile* f = Create(name);
    ASSERT_EQ(DrwWriteHeader(nullptr, f, 0), 0u);
    IOClose(f, 0);
    std::vector<uint8_t> bytes = ReadAll(Linux(name));
    // Skips the record's own tag and length; the offsets below count from the start of the
    // header's data.
    uint8_t* h = bytes.data() + 4;
    OspPut16(h + 6, minor);
    OspPut16(h + 8, major);
    OspPut32(h + 18, version);
    std::memcpy(h + 22, magic, 4);
    WriteAll(Linux(name), bytes);
  }
};

// Physical records of a file: (tag, length) in order.
std::vector<std::pair<uint16_t, uint16_t>> Physical(const std::vector<uint8_t>& b) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  // Fewer than four remaining bytes cannot hold a tag and a length, so the walk ends there.
  for (size_t at = 0; at + 4 <= b.size();) {
    const uint16_t t = OspGet16(&b[at]), n = OspGet16(&b[at + 2]);
    out.emplace_back(t, n);
    at += 4u + n;
  }
  return out;
}

TEST_F(NativeFile, LogicalRecordsSplitAt2044AndJoinAgain) {
  // The cases sit on the limits: 2045 bytes need a second record for one byte, and 32768 bytes
  // fill 16 records of 2044, which is 32704, and leave 64 for the 17th.
  struct Case {
    uint32_t length;
    size_t physical;  // records written; 0: refused
  } cases[] = {{0, 1}, {2044, 1}, {2045, 2}, {32768, 17}, {32769, 0}};
  for (const Case& c : cases) {
    ErrClear();
    IOFile* f = Create("split.dat");
    // One byte more than needed, so that the case of length 0 still passes a valid pointer.
    std::vector<uint8_t> data(c.length + 1);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + (i >> 8));
    const uint32_t e = OspIOWriteRec(f, 77, uint16_t(c.length), data.data());
    IOClose(f, 0);
    const auto recs = Physical(ReadAll(Linux("split.dat")));
    if (c.physical == 0) {
      EXPECT_EQ(e, uint32_t(-1)) << c.length;
      EXPECT_EQ(NewestError(), ERR_OSP_TOO_LARGE);
      // The size is checked before anything is written, so a refused record leaves no piece
      // behind.
      EXPECT_TRUE(recs.empty());
    } else {
      EXPECT_EQ(e, 0u);
      ASSERT_EQ(recs.size(), c.physical) << c.length;
      // Every piece but the last is full and carries the continuation bit.
      for (size_t i = 0; i + 1 < recs.size(); ++i) EXPECT_EQ(recs[i], std::make_pair(uint16_t(77 | 0x8000), uint16_t(2044)));
      EXPECT_EQ(recs.back().first, 77);
      EXPECT_EQ(recs.back().second, c.length - (c.physical - 1) * 2044);
      f = OpenRead("split.dat");
      std::vector<uint8_t> got(OSP_MAX_LOGICAL);
      uint16_t tag = 0, len = 0;
      ASSERT_EQ(OspIOReadRec(f, &tag, &len, got.data()), 0u);
      EXPECT_EQ(tag, 77);
      ASSERT_EQ(len, c.length);
      EXPECT_EQ(std::memcmp(got.data(), data.data(), len), 0);
      IOClose(f, 1);
    }
    // Each case starts with no file, so records of the case before cannot be counted.
    std::filesystem::remove(Linux("split.dat"));
  }
}

TEST_F(NativeFile, BrokenChainsAreCorrupt) {
  // A full piece with tag 5 and the continuation bit, which promises that more follows.
  std::vector<uint8_t> chunk(4 + 2044, 0);
  OspPut16(chunk.data(), 5 | 0x8000);
  OspPut16(chunk.data() + 2, 2044);
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    // 17 full pieces hold 34748 bytes, so the limit of 32768 is passed while the chain still goes
    // on.
    int chunks;
  } cases[] = {
      {"last chunk missing", {}, 1},
      {"other tag follows", {6, 0, 0, 0}, 1},
      {"more than 32768 bytes", {5, 0, 2, 0, 1, 2}, 17},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < c.chunks; ++i) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    WriteAll(Linux("chain.dat"), bytes);
    ErrClear();
    IOFile* f = OpenRead("chain.dat");
    std::vector<uint8_t> got(OSP_MAX_LOGICAL + 4096, 0xEE);  // the guard shows writes past the buffer
    uint16_t tag = 0, len = 0;
    EXPECT_EQ(OspIOReadRec(f, &tag, &len, got.data()), uint32_t(-1)) << c.what;
    EXPECT_EQ(NewestError(), ERR_OSP_CORRUPT) << c.what;
    EXPECT_EQ(got[OSP_MAX_LOGICAL], 0xEE) << c.what;
    IOClose(f, 1);
  }
}

TEST_F(NativeFile, HeaderIsWrittenAsStoredAndChecked) {
  IOFile* f = Create("h.pre");
  ASSERT_EQ(DrwWriteHeader(nullptr, f, 0), 0u);
  IOClose(f, 0);
  const std::vector<uint8_t> b = ReadAll(Linux("h.pre"));
  // The header record with its 64 bytes, then the marker record with 8, each behind a tag and a
  // length of four bytes.
  ASSERT_EQ(b.size(), 4u + 64 + 4 + 8);
  EXPECT_EQ(OspGet16(&b[0]), OSP_TAG_HEADER);
  const uint8_t* h = &b[4];
  const uint8_t signature[4] = {0x4B, 0x55, 0x56, 0x4F};
  EXPECT_EQ(std::memcmp(h, signature, 4), 0);
  // The same signature read as little-endian words: the bytes 4B 55 give 0x554B.
  EXPECT_EQ(OspGet16(h), 0x554B);
  EXPECT_EQ(OspGet16(h + 2), 0x4F56);
  const std::vector<uint8_t> version = {1, 0, 9, 0};
  EXPECT_TRUE(std::equal(version.begin(), version.end(), h + 14));
  EXPECT_TRUE(std::equal(version.begin(), version.end(), h + 18));
  EXPECT_EQ(std::memcmp(h + 22, "OSPR", 4), 0);
  EXPECT_EQ(OspGet16(h + 44), 10);
  EXPECT_EQ(OspGet16(h + 60), 0xFFFF);
  EXPECT_EQ(OspGet16(&b[68]), OSP_TAG_FORMAT9);  // the format-9 marker follows
  EXPECT_EQ(OspGet16(&b[70]), 8);
  // The older format has no marker and version 8.0.
  f = Create("old.prs");
  ASSERT_EQ(DrwWriteHeader(nullptr, f, OSP_SAVE_OLD_FORMAT), 0u);
  IOClose(f, 0);
  const std::vector<uint8_t> o = ReadAll(Linux("old.prs"));
  // Just the header record, 4 + 64 bytes, with nothing behind it.
  ASSERT_EQ(o.size(), 68u);
  EXPECT_EQ(OspGet32(&o[4 + 18]), OSP_VERSION_8);
  // ToolIsHeader: major 0 with any minor, major 1 up to minor 4.
  struct Case {
    uint16_t minor, major;
    int accepted;
  } cases[] = {{4, 1, 1}, {5, 1, 0}, {0, 1, 1}, {99, 0, 1}, {0, 2, 0}};
  // The 64 bytes of header data without the record's tag and length, as ToolIsHeader expects them.
  std::vector<uint8_t> hh(b.begin() + 4, b.begin() + 68);
  for (const Case& c : cases) {
    OspPut16(hh.data() + 6, c.minor);
    OspPut16(hh.data() + 8, c.major);
    EXPECT_EQ(ToolIsHeader(hh.data(), OSP_TAG_HEADER, 64), c.accepted) << c.major << "." << c.minor;
  }
  EXPECT_EQ(ToolIsHeader(hh.data(), 255, 64), 0);
  EXPECT_EQ(ToolIsHeader(hh.data(), OSP_TAG_HEADER, 63), 0);
}

TEST_F(NativeFile, OpeningChecksMagicAndVersion) {
  struct Case {
    const char* name;
    uint32_t version;
    const char* magic;
    uint16_t minor;
    // Magic and version are checked independently: a file wrong in both pushes both errors.
    bool notNative, badVersion, badHeader = false;
  } cases[] = {
      {"v9.pre", OSP_VERSION_9, "OSPR", 4, false, false},
      {"v8.prs", OSP_VERSION_8, "OSPR", 4, false, false},
      {"v10.pre", 0x000A0000, "OSPR", 4, false, true},
      {"magic.pre", OSP_VERSION_9, "XXXX", 4, true, false},
      {"both.pre", 0x000A0000, "XXXX", 4, true, true},
      {"minor5.pre", OSP_VERSION_9, "OSPR", 5, false, false, true},  // the binding refuses the header
  };
  for (const Case& c : cases) {
    WriteNative(c.name, c.version, c.magic, c.minor);
    const std::vector<uint8_t> before = ReadAll(Linux(c.name));
    ErrClear();
    // Starts non-null, so the check below proves that a refused file sets it to null.
    PresDocFile* b = reinterpret_cast<PresDocFile*>(1);
    uint32_t version = 0;
    const uint32_t e = OspIOOpenFile(Dos(c.name).c_str(), &b, &version, 1);
    EXPECT_EQ(e != 0, c.notNative || c.badVersion || c.badHeader) << c.name;
    EXPECT_EQ(HasError(ERR_OSP_BAD_HEADER), c.badHeader) << c.name;
    EXPECT_EQ(HasError(ERR_OSP_NOT_NATIVE), c.notNative) << c.name;
    EXPECT_EQ(HasError(ERR_OSP_VERSION), c.badVersion) << c.name;
    if (e == 0) {
      EXPECT_EQ(version, c.version);
      ASSERT_NE(b, nullptr);
      // A successful opening hands the document file to the caller, who has to close it.
      EXPECT_EQ(ToolCloseFile(b), 0);
    } else {
      EXPECT_EQ(b, nullptr) << c.name;
    }
    EXPECT_EQ(ReadAll(Linux(c.name)), before) << c.name;  // a check never writes
  }
}

TEST_F(NativeFile, PresentationInfoOfEachAcceptedSize) {
  std::vector<uint8_t> file(OSP_PRESINFO_SIZE);
  // Letters throughout, without a zero byte, so any text that ends properly in the result was
  // ended by the reader.
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t('a' + i % 26);
  // The first word is the view mode; a version 9 file keeps its 1, while a version 8 file comes
  // out as 2.
  OspPut16(file.data(), 1);  // outliner
  struct Case {
    uint16_t length;
    uint32_t version;
    int result;
    // The export kind is byte 620, so a record of 620 bytes just misses it and gets the default 3.
    uint8_t exportKind;
    bool path, showDefaults;
    uint16_t viewMode;
  } cases[] = {
      {621, OSP_VERSION_9, 1, file[620], true, false, 1},
      {620, OSP_VERSION_9, 1, 3, true, false, 1},
      {364, OSP_VERSION_9, 1, 3, false, false, 1},
      {354, OSP_VERSION_9, 1, 3, false, true, 1},
      {300, OSP_VERSION_9, 0, 3, false, true, 1},
      {621, OSP_VERSION_8, 1, file[620], true, false, 2},  // older files open in the sorter
  };
  for (const Case& c : cases) {
    // The filler is neither zero nor a letter, so a field the reader leaves unset shows up.
    std::vector<uint8_t> info(OSP_PRESINFO_SIZE, 0xCC);
    EXPECT_EQ(DrwReadPresInfo(info.data(), c.length, file.data(), c.version), c.result) << c.length;
    EXPECT_EQ(info[620], c.exportKind) << c.length;
    EXPECT_EQ(OspGet16(info.data()), c.viewMode) << c.length;
    if (c.path) {
      EXPECT_EQ(std::memcmp(info.data() + 364, file.data() + 364, 255), 0);
      // The path takes the 256 bytes from 364 to 619, and the last of them is set to zero although
      // the file has a letter there.
      EXPECT_EQ(info[364 + 255], 0);  // ended even when the file did not end it
    } else {
      EXPECT_EQ(info[364], 0) << c.length;
    }
    if (c.showDefaults) {
      // Defaults for the five words at 354 to 363. A record of 354 bytes ends right before them;
      // one of 364 supplies them all.
      const uint16_t show[5] = {0, 0, 5, 1, 0};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(OspGet16(info.data() + 354 + 2 * i), show[i]) << c.length;
    }
    // The text at offset 2 is ended in every case, even for the length of 300 that the reader
    // reports as 0.
    EXPECT_EQ(info[2 + 255], 0);
  }
}

}  // namespace
