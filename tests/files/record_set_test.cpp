// The record sets of the file kinds: which records each kind writes and in what
// order, owners that are absent writing nothing, the reader's conditions and
// skipped tags, and files cut at every record boundary and inside records,
// which end the read with an error instead of a half-read document.
#include <cstring>
#include <map>

#include "files/drwfile.h"
#include "files_fixture.h"

namespace {

using namespace filetest;

std::vector<uint16_t> g_read;  // tags the fake owners received

// Each owner writes one record of its own tag.
template <uint16_t Tag, uint16_t Length>
uint32_t WriteOne(PresInst*, IOFile* file, uint32_t) {
  std::vector<uint8_t> data(Length, uint8_t(Tag));
  return OspIOWriteRec(file, Tag, Length, data.data());
}

uint32_t Collect(DrwReadState*, uint16_t tag, const uint8_t* data, uint16_t length) {
  g_read.push_back(tag);
  for (uint16_t i = 0; i < length; ++i)
    if (data[i] != uint8_t(tag)) return 1;
  return 0;
}

class RecordSet : public FileTest {
protected:
  void SetUp() override {
    FileTest::SetUp();
    saved = DrwRecords();
    DrwRecordTable& t = DrwRecords();
    t = DrwRecordTable{};
    t.steps[DRW_STEP_PAGE_IMAGES] = WriteOne<OSP_TAG_PAGE_IMAGES, 72>;
    t.steps[DRW_STEP_ATTRIBUTES] = WriteOne<OSP_TAG_ATTRIBUTES, 40>;
    t.steps[DRW_STEP_PRINTER] = WriteOne<OSP_TAG_PRINTER, 1088>;
    t.steps[DRW_STEP_PALETTE] = WriteOne<OSP_TAG_PALETTE, 6725>;
    t.steps[DRW_STEP_TEXT_ATTRS] = WriteOne<OSP_TAG_TEXT_ATTR_COUNT, 2>;
    t.steps[DRW_STEP_MASTERS] = WriteOne<OSP_TAG_MASTER, 100>;
    t.steps[DRW_STEP_PAGES] = WriteOne<OSP_TAG_PAGE, 100>;
    t.fillPresInfo = [](PresInst*, uint8_t* info) { info[0] = 2; };
    for (uint16_t tag : {3, 4, 6, 13, 23, 29, 32, 77}) t.readers[tag] = Collect;
    g_read.clear();
  }
  void TearDown() override {
    DrwRecords() = saved;
    FileTest::TearDown();
  }
  std::vector<uint16_t> Save(const std::string& name, int kind) {
    IOFile* f = nullptr;
    std::filesystem::remove(Linux(name));
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_NEW, &f), 0u);
    EXPECT_EQ(DrwWriteRecords(nullptr, nullptr, f, DrwSaveFlags(kind)), 0u) << NewestError();
    IOClose(f, 0);
    return Tags(name);
  }
  // The logical records' tags of a file.
  std::vector<uint16_t> Tags(const std::string& name) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_READ, &f), 0u);
    std::vector<uint16_t> tags;
    std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
    uint16_t tag = 0, length = 0;
    while (OspIOReadRec(f, &tag, &length, buffer.data()) == 0 && tag != IO_END_RECORD) tags.push_back(tag);
    IOClose(f, 1);
    return tags;
  }
  uint32_t Read(const std::string& name, uint32_t flags, uint8_t* info = nullptr) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_READ, &f), 0u);
    const uint32_t e = DrwReadRecords(nullptr, f, OSP_VERSION_9, flags, info);
    IOClose(f, 1);
    return e;
  }
  DrwRecordTable saved;
};

TEST_F(RecordSet, EachKindWritesItsRecordsInOrder) {
  using V = std::vector<uint16_t>;
  struct Case {
    const char* name;
    V tags;
  } cases[] = {
      {"a.pal", V{256, 39, 19, 6, 14}},
      {"a.pre", V{256, 39, 32, 19, 2, 13, 23, 6, 29, 4, 3, 14}},
      {"a.mas", V{256, 39, 32, 19, 2, 13, 23, 6, 29, 4, 3, 14}},
      {"a.sym", V{256, 39, 19, 2, 13, 23, 6, 29, 4, 3, 14}},  // thumbnails, not page images
      {"a.prs", V{256, 32, 19, 2, 13, 23, 6, 29, 4, 3, 14}},  // the older format has no marker
  };
  for (const Case& c : cases) EXPECT_EQ(Save(c.name, DrwKindOfName(c.name)), c.tags) << c.name;
  // Owners that are not there write nothing.
  DrwRecords().steps[DRW_STEP_PRINTER] = nullptr;
  DrwRecords().steps[DRW_STEP_PAGE_IMAGES] = nullptr;
  EXPECT_EQ(Save("b.pre", DRW_KIND_PRE), (V{256, 39, 19, 2, 13, 6, 29, 4, 3, 14}));
  EXPECT_EQ(DrwKindOfName("C:\\X\\TALK.Pal"), DRW_KIND_PAL);
  EXPECT_EQ(DrwKindOfName("C:\\X\\TALK.DOC"), DRW_KIND_PRE);
  EXPECT_EQ(DrwKindOfName(nullptr), DRW_KIND_PRE);
}

TEST_F(RecordSet, ReaderTakesWhatItsFlagsAllowAndSkipsTheRest) {
  Save("r.pre", DRW_KIND_PRE);
  uint8_t info[OSP_PRESINFO_SIZE] = {};
  EXPECT_EQ(Read("r.pre", DrwReadFlags(DRW_KIND_PRE), info), 0u);
  // 0x06F: no printer setup of its own flag, but 0x001 takes it; page images of presentation pages.
  EXPECT_EQ(g_read, (std::vector<uint16_t>{32, 13, 23, 6, 29, 4, 3}));
  EXPECT_EQ(info[0], 2);
  g_read.clear();
  EXPECT_EQ(Read("r.pre", DrwReadFlags(DRW_KIND_PAL)), 0u);  // a palette file's reader takes the palette only
  EXPECT_EQ(g_read, (std::vector<uint16_t>{6}));
}

TEST_F(RecordSet, CutFilesEndTheReadWithAnError) {
  Save("whole.pre", DRW_KIND_PRE);
  const std::vector<uint8_t> whole = ReadAll(Linux("whole.pre"));
  // Every physical record boundary, and points inside records.
  std::vector<size_t> cuts;
  for (size_t at = 0; at + 4 <= whole.size();) {
    cuts.push_back(at);
    const uint16_t n = OspGet16(&whole[at + 2]);
    cuts.push_back(at + 2);
    if (n > 0) cuts.push_back(at + 4 + n / 2);
    at += 4u + n;
  }
  ASSERT_GT(cuts.size(), 30u);
  for (size_t cut : cuts) {
    if (cut >= whole.size() - 4) continue;  // only the end record would be missing: checked below
    WriteAll(Linux("cut.pre"), {whole.begin(), whole.begin() + long(cut)});
    ErrClear();
    g_read.clear();
    EXPECT_NE(Read("cut.pre", DrwReadFlags(DRW_KIND_PRE)), 0u) << "cut at " << cut;
    EXPECT_GT(ErrCount(0, nullptr, nullptr), 0) << "cut at " << cut;
  }
  // Without its end record (14) a file is corrupt, also when the record file ends cleanly.
  WriteAll(Linux("noend.pre"), {whole.begin(), whole.end() - 4});
  ErrClear();
  EXPECT_EQ(Read("noend.pre", DrwReadFlags(DRW_KIND_PRE)), ERR_OSP_CORRUPT);
  std::vector<uint8_t> marker(whole.begin(), whole.end() - 4);
  marker.insert(marker.end(), {0x00, 0xFF, 0, 0});
  WriteAll(Linux("marker.pre"), marker);
  EXPECT_EQ(Read("marker.pre", DrwReadFlags(DRW_KIND_PRE)), ERR_OSP_CORRUPT);
  // The end seen by readEnd is the loop's result, so an owner can drop what it built.
  static uint32_t seen = 0;
  DrwRecords().readEnd = [](DrwReadState*, uint32_t result) {
    seen = result;
    return result;
  };
  Read("noend.pre", DrwReadFlags(DRW_KIND_PRE));
  EXPECT_EQ(seen, ERR_OSP_CORRUPT);
}

}  // namespace
