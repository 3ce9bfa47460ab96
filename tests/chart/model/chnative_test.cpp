// Native chart records: a chart written and read back set by set, the pieces of
// long sets and string runs, old versions, and damaged records (cut short,
// counts past the record, unknown tags) that leave no chart and no block behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/model/chattr.h"
#include "chart/model/chnative.h"
#include "chart_fixture.h"
#include "files/iofile.h"
#include "files/ospio.h"

namespace {

// Checks that a chart survives being saved as tagged records and loaded again, and that bad input
// is turned down without leaks. A record here is a tag with its bytes: Write saves a chart to a
// file and collects the raw records, and Read feeds such a list through the header, set and end
// calls. Header, SetHeader and Data build records by hand, so a test can damage one and send it
// down the same path. Charts returned by Sample and Read belong to the test, which destroys them.
struct Record {
  uint16_t tag;
  std::vector<uint8_t> data;
};

class ChNativeTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/chnative_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::string Dos(const std::string& name) {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Saves the chart, then reads the file below the level of the chart reader, so a test sees the
  // records as stored. Failures use EXPECT because ASSERT does not compile in a function that
  // returns a value.
  std::vector<Record> Write(ChartRecord* chart) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos("chart.rec").c_str(), IO_RECORD_NEW, &f), 0u);
    EXPECT_EQ(ChSaveNative(chart, f), 0u);
    IOClose(f, 0);
    std::vector<Record> out;
    EXPECT_EQ(IOOpen(Dos("chart.rec").c_str(), IO_RECORD_READ, &f), 0u);
    // OspIOReadRec is told no capacity, so this buffer must be larger than the longest record the
    // chart writer makes.
    std::vector<uint8_t> buffer(32768);
    for (;;) {
      uint16_t tag = 0, length = 0;
      // A failed read or tag 0xFF00 ends the list without being added; the end record is added
      // first, so a complete file has CH_REC_END last.
      if (OspIOReadRec(f, &tag, &length, buffer.data()) != 0 || tag == 0xFF00) break;
      out.push_back({tag, std::vector<uint8_t>(buffer.begin(), buffer.begin() + length)});
      if (tag == CH_REC_END) break;
    }
    IOClose(f, 0);
    return out;
  }
  // Reads records as the presentation reader hands them over; the chart or null.
  ChartRecord* Read(const std::vector<Record>& records) {
    ChNativeRead read{};
    for (const Record& r : records) {
      if (r.tag == CH_REC_HEADER) ChReadHeader501(context, &read, static_cast<uint16_t>(r.data.size()), r.data.data());
      if (r.tag == CH_REC_SET) ChReadRecord502(&read, static_cast<uint16_t>(r.data.size()), r.data.data());
      // A nonzero result means the chart was given up. Read then drops the pointer without
      // destroying it, so the end call must already have freed what was built.
      if (r.tag == CH_REC_END) return ChReadEnd503(&read, 0) ? nullptr : read.chart;
    }
    // With no end record the load is closed with 1 instead of 0, which has to release the
    // half-read chart; the last damaged case checks this with Census.
    if (read.chart) ChReadEnd503(&read, 1);
    return nullptr;
  }
  ChartRecord* Sample() {
    ChartRecord* c = ChCopyChart(context, nullptr);
    ChDbLock(c->database);
    ChSetType(c, CH_TYPE_BAR);
    for (int s = 1; s <= 3; ++s)
      for (int p = 1; p <= 5; ++p) ChSetValue(c, 0, s, p, s * 10.5 + p);
    ChSetText("East", c, 4, 1, 1);
    ChSetText("Quarterly results", c, 2, 1, -1);
    ChSetText("Q\xe9t\xe9", c, 6, 1, 2);  // a text beyond ASCII in code page 100
    ChSetColor(c, 0, 2, -1, 0, 5);
    ChSetTextAttr(c, 2, 1, CH_TA_FACE, AtomAdd("Times"));
    RECT frame{100, 4000, 6000, 300};
    ChSetFrameRect(c, &frame);
    ChDbUnlock(c->database);
    return c;
  }
  // Builds a header record of 15 bytes: its own tag 10, the version, the chart type, then zeros.
  // The defaults are a header the reader accepts.
  static Record Header(uint8_t version = 5, uint8_t type = 1) {
    Record r{CH_REC_HEADER, std::vector<uint8_t>(15, 0)};
    r.data[0] = 10;
    r.data[1] = version;
    r.data[2] = type;
    return r;
  }
  // Announces a set: tag 20, then id, element type and element count in two bytes each. A saved
  // set also has its byte size at offset 7; here that field stays zero.
  static Record SetHeader(uint16_t id, uint16_t type, uint16_t length) {
    Record r{CH_REC_SET, std::vector<uint8_t>(11, 0)};
    r.data[0] = 20;
    OspPut16(&r.data[1], id);
    OspPut16(&r.data[3], type);
    OspPut16(&r.data[5], length);
    return r;
  }
  // Takes the bytes by value because the tag is put in front of them: 30 starts a piece of set
  // data, 40 a face name.
  static Record Data(uint8_t tag, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), tag);
    return {CH_REC_SET, bytes};
  }
  std::string dir;
};

TEST_F(ChNativeTest, AChartReadsBackSetBySet) {
  ChartRecord* chart = Sample();
  const auto records = Write(chart);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front().tag, CH_REC_HEADER);
  EXPECT_EQ(records.front().data.size(), 15u);
  EXPECT_EQ(records.front().data[1], 5) << "version 5";
  EXPECT_EQ(records.back().tag, CH_REC_END);
  EXPECT_TRUE(records.back().data.empty());
  ChartRecord* back = Read(records);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, CH_TYPE_BAR);
  EXPECT_EQ(back->typeFlags, chart->typeFlags);
  EXPECT_EQ(back->frame.left, 100);
  EXPECT_EQ(back->frame.bottom, 300);
  // The loader must give back the heap locks it took on the new database.
  EXPECT_EQ(MMHeapLockCount(back->database->heap), 0);
  for (ChartSet* s = ChDbFirstSet(chart->database, nullptr); s; s = ChDbNextSet(s, nullptr)) {
    const ChartSet* t = ChDbFindSet(back->database, s->id);
    ASSERT_NE(t, nullptr) << s->id;
    ASSERT_EQ(t->type, s->type) << s->id;
    ASSERT_EQ(t->length, s->length) << s->id;
    for (int i = 0; i < s->length; ++i) {
      if (s->type == CHDB_STRING) {
        const char* a = ChDbGetString(chart->database, s->id, i);
        const char* b = ChDbGetString(back->database, s->id, i);
        // A missing text and an empty one count as equal, since a missing one is written as an
        // empty one.
        ASSERT_EQ(a ? std::string(a) : "", b ? std::string(b) : "") << s->id << " " << i;
      } else if (s->type == CHDB_DOUBLE) {
        double a, b;
        ASSERT_EQ(*ChDbGetDouble(chart->database, s->id, i, &a), *ChDbGetDouble(back->database, s->id, i, &b));
      } else {
        ASSERT_EQ(ChDbGetInt(chart->database, s->id, i), ChDbGetInt(back->database, s->id, i)) << s->id << " " << i;
      }
    }
  }
  EXPECT_EQ(ChGetTextAttr(back, 2, 1, CH_TA_FACE), AtomAdd("Times")) << "faces travel by name";
  ChDestroyChart(back);
  ChDestroyChart(chart);
}

TEST_F(ChNativeTest, LongSetsAndStringRunsInPieces) {
  ChartRecord* chart = ChCopyChart(context, nullptr);
  ChDbLock(chart->database);
  for (int i = 0; i < 300; ++i) ChSetValue(chart, 0, 4, i, i * 1.5);
  ChDbPutString(chart->database, ChSetId(0, 100), 1, "one");
  ChDbPutString(chart->database, ChSetId(0, 100), 3, "three");
  ChDbUnlock(chart->database);
  const auto records = Write(chart);
  size_t at = 0;
  for (; at < records.size(); ++at)
    if (records[at].data[0] == 20 && OspGet16(&records[at].data[1]) == ChSetId(0, 4)) break;
  ASSERT_LT(at + 2, records.size());
  // 300 doubles of 8 bytes make 2400, split into pieces of at most 2000 bytes; with the tag byte
  // in front the two records are 2001 and 401 bytes long.
  EXPECT_EQ(OspGet16(&records[at].data[7]), 2400) << "byte size";
  EXPECT_EQ(records[at + 1].data.size(), 2001u);
  EXPECT_EQ(records[at + 2].data.size(), 401u);
  for (at = 0; at < records.size(); ++at)
    if (records[at].data[0] == 20 && OspGet16(&records[at].data[1]) == ChSetId(0, 100)) break;
  ASSERT_LT(at + 1, records.size());
  // Tag 30, then four texts each ended by a zero: number 0 is empty, 1 is one, 2 is empty, 3 is
  // three.
  const std::vector<uint8_t> strings = {30, 0, 'o', 'n', 'e', 0, 0, 't', 'h', 'r', 'e', 'e', 0};
  EXPECT_EQ(records[at + 1].data, strings) << "an absent text is written empty";
  ChartRecord* back = Read(records);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ChDbGetString(back->database, ChSetId(0, 100), 2), nullptr);
  EXPECT_STREQ(ChDbGetString(back->database, ChSetId(0, 100), 3), "three");
  double v;
  EXPECT_EQ(*ChDbGetDouble(back->database, ChSetId(0, 4), 299, &v), 448.5);
  ChDestroyChart(back);
  ChDestroyChart(chart);
}

TEST_F(ChNativeTest, OlderVersions) {
  // Version 2 is refused: no chart, and what follows changes nothing.
  EXPECT_EQ(Read({Header(2), SetHeader(ChSetId(0, 1), CHDB_DOUBLE, 1), Data(30, std::vector<uint8_t>(8, 0)),
                  Record{CH_REC_END, {}}}),
            nullptr);
  // Version 4: a set of another length keeps the schema's values; a face of no
  // font element is ignored.
  std::vector<uint8_t> shortRow(2 * 5, 0);
  // Set id 0x47 is 71; the element number follows in two bytes, then the name with its closing
  // zero.
  std::vector<uint8_t> face = {0x47, 0x00, 0x03, 0x00, 'C', 'o', 'u', 'r', 'i', 'e', 'r', 0};  // 0:71 element 3
  // The announced count of 5 is not the schema's, so the ten zero bytes are dropped; had they been
  // stored, elements 1 and 3 would read 0.
  ChartRecord* c = Read({Header(4), SetHeader(ChSetId(0, 71), CHDB_INT, 5), Data(30, shortRow), Data(40, face),
                         Record{CH_REC_END, {}}});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChDbGetInt(c->database, ChSetId(0, 71), 1), 1) << "the schema's value";
  EXPECT_EQ(ChDbGetInt(c->database, ChSetId(0, 71), 3), 1);
  ChDestroyChart(c);
  c = Read({Header(5), Data(40, face), Record{CH_REC_END, {}}});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChDbGetInt(c->database, ChSetId(0, 71), 3), AtomAdd("Courier")) << "version 5 stores any face";
  ChDestroyChart(c);
}

TEST_F(ChNativeTest, DamagedRecordsLeaveNoChartAndNoBlock) {
  ChartRecord* warm = Sample();  // the atoms and the first heap number exist already
  ChDestroyChart(warm);
  const std::string before = Census();
  struct Case {
    const char* what;
    std::vector<Record> records;
    // Whether a chart should still come out. A bad header, a broken set header or an unknown tag
    // fails the whole load, while damage inside set data or a face name leaves the chart standing:
    // 13 bytes where three doubles need 24 hold one value and 5 odd bytes.
    bool chart;
  } cases[] = {
      {"a header cut short", {Record{CH_REC_HEADER, {10, 5, 1}}, Record{CH_REC_END, {}}}, false},
      {"a header of another tag", {[] { Record r = Header(); r.data[0] = 11; return r; }(), Record{CH_REC_END, {}}}, false},
      {"a type past the thirteen", {Header(5, 14), Record{CH_REC_END, {}}}, false},
      {"a set header cut short", {Header(), Record{CH_REC_SET, {20, 1, 0}}, Record{CH_REC_END, {}}}, false},
      {"an empty set record", {Header(), Record{CH_REC_SET, {}}, Record{CH_REC_END, {}}}, false},
      {"an unknown tag", {Header(), Data(99, {1, 2, 3}), Record{CH_REC_END, {}}}, false},
      {"doubles cut mid-value", {Header(), SetHeader(ChSetId(0, 1), CHDB_DOUBLE, 3), Data(30, std::vector<uint8_t>(13, 0x40)), Record{CH_REC_END, {}}}, true},
      {"a text without its end", {Header(), SetHeader(ChSetId(0, 97), CHDB_STRING, 1), Data(30, {'a', 'b', 'c'}), Record{CH_REC_END, {}}}, true},
      {"data of another type than the set", {Header(), SetHeader(ChSetId(0, 80), CHDB_DOUBLE, 1), Data(30, std::vector<uint8_t>(8, 1)), Record{CH_REC_END, {}}}, true},
      {"a face name without its end", {Header(), Data(40, {0x47, 0x02, 31, 0, 'H', 'e'}), Record{CH_REC_END, {}}}, true},
      {"a face of a set that is no integer set", {Header(), Data(40, {0x01, 0x00, 0, 0, 'H', 0}), Record{CH_REC_END, {}}}, true},
      {"counts past the record", {Header(), SetHeader(ChSetId(0, 80), CHDB_INT, 60000), Data(30, std::vector<uint8_t>(2000, 7)), Data(30, std::vector<uint8_t>(2000, 7)), Data(30, std::vector<uint8_t>(2000, 7)), Record{CH_REC_END, {}}}, true},
      {"no end record", {Header(), SetHeader(ChSetId(0, 1), CHDB_DOUBLE, 0)}, false},
  };
  for (const Case& c : cases) {
    ChartRecord* chart = Read(c.records);
    EXPECT_EQ(chart != nullptr, c.chart) << c.what;
    if (chart) {
      // The set may not take its announced length of 60000: 4001 elements is the ceiling, whatever
      // the record says.
      EXPECT_LE(ChDbSetLength(chart->database, ChSetId(0, 80)), 4001) << c.what;
      ChDestroyChart(chart);
    }
    // Any chart has been destroyed by now, so a differing census means the loader left something
    // allocated, also where it returned null.
    EXPECT_EQ(Census(), before) << c.what;
  }
}

}  // namespace
