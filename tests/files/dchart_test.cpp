// DOS chart files: the kind maps of the probes, and the text kind drawn as a
// title block and a body block whose lines take their outline levels from the
// line codes; damaged records end the reading with what was read still drawn.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/err.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chattr.h"
#include "files/dchart.h"
#include "pres/objprop.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"
#include "text/te.h"

namespace {

using edit_test::Ctx;
using edit_test::Drawn;
using edit_test::Pres;

// Builds the bytes of a chart file in memory. The constructor writes the opening record, then
// Record() adds one record after another and End() closes the file. Most of the calls return the
// object so that they can be chained.
struct Chart {
  std::vector<uint8_t> b;
  explicit Chart(int kind, int minor = 2, int major = 2) {
    // The opening record has type 256 and 14 bytes of data: two of version, nine of name, two
    // zeros and the kind. The name therefore starts at byte 6 and the kind is byte 17.
    W(256).W(14);
    b.push_back(static_cast<uint8_t>(major));
    b.push_back(static_cast<uint8_t>(minor));
    const char magic[9] = "ZR5CHART";
    // Nine bytes are copied for eight letters, so the closing zero goes into the file too.
    b.insert(b.end(), magic, magic + 9);
    b.push_back(0);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(kind));
  }
  // Writes the low 16 bits, low byte first: 263 becomes 07 01.
  Chart& W(int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  // A record is its type, the length of its data and the data. The length is taken from the
  // vector, so a damaged sub-record still sits in a record of the right length.
  Chart& Record(int type, const std::vector<uint8_t>& data) {
    W(type).W(static_cast<int>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  // Puts the six-byte head of a sub-record before its data: id, the constant word 1 and the number
  // of items. The count is given apart from the data, which lets a test claim more items than
  // there are.
  static std::vector<uint8_t> Sub(int id, int count, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> r{static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), 1, 0,
                           static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    r.insert(r.end(), data.begin(), data.end());
    return r;
  }
  // A string is a length byte, its characters and a zero that the length leaves out: "two" becomes
  // 3, t, w, o, 0. One length byte allows at most 255 characters.
  static std::vector<uint8_t> Strings(std::initializer_list<std::string> s) {
    std::vector<uint8_t> r;
    for (const std::string& t : s) {
      r.push_back(static_cast<uint8_t>(t.size()));
      r.insert(r.end(), t.begin(), t.end());
      r.push_back(0);
    }
    return r;
  }
  Chart& Frame() {
    // left 1000, bottom 1000, width 8000, height 7000; title gap 5.
    return Record(263, Sub(64, 0, {0xE8, 0x03, 0xE8, 0x03, 0x40, 0x1F, 0x58, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
  }
  Chart& End() { return W(257).W(0); }
};

TEST(DosChartKinds, KindsMapToChartTypesTheDrawnKindAndInvalidFormats) {
  struct Case {
    // The type -1 stands for kind 11, the one drawn as text blocks and not turned into a chart
    // type.
    int kind, minor;
    uint16_t error;
    int type;
  } cases[] = {{1, 2, 0, 1},    {2, 2, 0, 2},   {3, 2, 0, 3},   {7, 2, 0, 6},   {10, 2, 0, 10}, {11, 2, 0, -1},
               {12, 2, 0, 8},   {15, 2, 0, 7},  {16, 2, 0, 11}, {18, 2, 0, 9},  {27, 2, 0, 12}, {13, 2, ERR_DCH_FORMAT, 0},
               {14, 2, ERR_DCH_FORMAT, 0}, {22, 2, ERR_DCH_FORMAT, 0}, {25, 2, ERR_DCH_FORMAT, 0},
               {28, 2, ERR_DCH_FORMAT, 0}, {-1, 2, ERR_DCH_FORMAT, 0}, {0, 2, ERR_DCH_FORMAT, 0}};
  for (const Case& c : cases) {
    const Chart ch(c.kind, c.minor);
    // 99 is not among the expected types, so a call that reports success without setting the type
    // is noticed.
    int type = 99, reported = 99;
    EXPECT_EQ(DosChartKind(ch.b.data(), ch.b.size(), &type, &reported), c.error) << c.kind;
    if (c.error == 0) EXPECT_EQ(type, c.type) << c.kind;
  }
  // The constructor takes the minor version before the major one, so this is version 3.2.
  Chart wrongMajor(11, 2, 3), wrongMagic(11);
  // Byte 6 is the first letter of the name.
  wrongMagic.b[6] = 'X';
  EXPECT_EQ(DosChartKind(wrongMajor.b.data(), wrongMajor.b.size(), nullptr, nullptr), ERR_DCH_VERSION);
  EXPECT_EQ(DosChartKind(wrongMagic.b.data(), wrongMagic.b.size(), nullptr, nullptr), ERR_DCH_INVALID);
  // Ten bytes end inside the name. The name is wrong as well, yet the answer is the read error, so
  // the length has to be looked at before the contents.
  EXPECT_EQ(DosChartKind(wrongMagic.b.data(), 10, nullptr, nullptr), ERR_DCH_READ);
  // A version-1 file of the drawn kind reports kind 11 and is not drawn.
  int reported = 0;
  const Chart old(11, 1);
  DosChartKind(old.b.data(), old.b.size(), nullptr, &reported);
  EXPECT_EQ(reported, 11);
}

// Takes the text of a block with its tags and cuts it at "<=", the start of a paragraph mark. What
// follows the last mark counts too: "a<=b" gives two parts, and an empty text gives one empty
// part.
std::vector<std::string> Paragraphs(OogsObject* o) {
  TeBlock* b = TextObjBlock(o);
  std::string tagged(TeBlockTextSize(b), '\0');
  // The buffer is sized from the block itself; an empty one is not handed over.
  if (!tagged.empty()) TeBlockGetText(b, tagged.data());
  while (!tagged.empty() && tagged.back() == 0) tagged.pop_back();
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t e = tagged.find("<=", at);
    out.push_back(tagged.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 2;
  }
  return out;
}

class DosChartDraw : public filter_test::FilterFixture {};

TEST_F(DosChartDraw, TitleAndBodyLinesTakeTheirLevels) {
  Go([] {
    Chart c(11);
    c.Frame();
    c.Record(263, Chart::Sub(11, 2, Chart::Strings({"Title one", "Title two"})));
    c.Record(264, Chart::Sub(43, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
    c.Record(264, Chart::Sub(342, 5, Chart::Strings({"one", "joined", "two", "back", "three"})));
    // One code for each string above: 2 starts a line of the first level, 3 and 4 lines of levels
    // two and three, and 1 joins the string to the line before. So five strings become four
    // paragraphs, the first of them "one joined".
    c.Record(264, Chart::Sub(251, 5, {2, 1, 3, 2, 4}));
    c.Record(300, {1, 2, 3});                // passed over
    c.Record(265, Chart::Sub(99, 2, {1, 2})); // passed over with a debug line
    c.End();
    const size_t before = Drawn().size();
    EXPECT_EQ(DosChartDrawBytes(Pres(), c.b.data(), c.b.size(), Ctx()), 0);
    const std::vector<OogsObject*> d = Drawn();
    // Exactly two objects are added, the title block first and the body block last, which is how
    // they are picked out below.
    ASSERT_EQ(d.size(), before + 2);
    const std::vector<std::string> title = Paragraphs(d[d.size() - 2]), body = Paragraphs(d.back());
    // Two titles still make three paragraphs, the same number that the damaged files expect for
    // five titles.
    ASSERT_EQ(title.size(), 3u);
    EXPECT_NE(title[0].find("Title one"), std::string::npos);
    EXPECT_NE(title[1].find("Title two"), std::string::npos);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_NE(body[0].find("one joined"), std::string::npos) << body[0];
    EXPECT_NE(body[1].find("two"), std::string::npos);
    EXPECT_NE(body[1].find("Level2"), std::string::npos) << body[1];
    // A line back at the first level carries no level tag, though it follows one of the second
    // level.
    EXPECT_EQ(body[2].find("Level"), std::string::npos) << body[2];
    EXPECT_NE(body[3].find("Level3"), std::string::npos) << body[3];
    // The body block sits below the title block.
    RECT t{}, b{};
    OogsGetBox(d[d.size() - 2], &t);
    OogsGetBox(d.back(), &b);
    // Heights grow upwards. The two edges of a box are compared through min and max, so the check
    // does not depend on which of them is called top.
    EXPECT_LE(std::max(b.top, b.bottom), std::min(t.top, t.bottom));
  });
}

TEST_F(DosChartDraw, DamagedRecordsStopTheReadingButKeepWhatWasRead) {
  Go([] {
    struct Case {
      std::vector<uint8_t> sub;
      // A sub-record head that is cut short has its own result, 1; the two cases with cut data
      // give the read error.
      uint16_t want;
    } cases[] = {
        {Chart::Sub(342, 1, {90, 'x'}), ERR_DCH_READ},  // a string of 90 characters
        {{1, 0}, 1},                                      // a sub-record header cut short
        {Chart::Sub(149, 3, {0, 0}), ERR_DCH_READ},       // doubles cut short
    };
    for (Case& k : cases) {
      Chart c(11);
      c.Frame();
      c.Record(263, Chart::Sub(11, 5, Chart::Strings({"T1", "T2", "T3", "T4", "T5"})));  // titles past three are dropped
      c.Record(264, k.sub);
      c.End();
      const size_t before = Drawn().size();
      EXPECT_EQ(DosChartDrawBytes(Pres(), c.b.data(), c.b.size(), Ctx()), k.want);
      // The title record came before the damage, so its block is drawn; the body has nothing to
      // show and adds no object.
      ASSERT_EQ(Drawn().size(), before + 1);
      EXPECT_EQ(Paragraphs(Drawn().back()).size(), 3u);
    }
    // A file that ends without its end record, and a chart kind, draw nothing.
    Chart open(11);
    open.Frame();
    EXPECT_EQ(DosChartDrawBytes(Pres(), open.b.data(), open.b.size(), Ctx()), ERR_DCH_READ);
    // Kind 1 is a valid chart kind for the probe, but this function draws the text kind alone and
    // answers with the format error.
    Chart bars(1);
    const size_t before = Drawn().size();
    EXPECT_EQ(DosChartDrawBytes(Pres(), bars.b.data(), bars.b.size(), Ctx()), ERR_DCH_FORMAT);
    EXPECT_EQ(Drawn().size(), before);
  });
}

// A bar chart file as another program leaves it: headings, values of two
// series, labels, legend lines and the series count.
Chart BarFile(int kind) {
  // Turns a value into its eight raw bytes, in the byte order of the machine the test runs on.
  auto d = [](double v) {
    std::vector<uint8_t> r(8);
    std::memcpy(r.data(), &v, 8);
    return r;
  };
  auto field = [](int id, int n, std::vector<uint8_t> data) { return Chart::Sub(id, n, data); };
  std::vector<uint8_t> east, west;
  for (double v : {12.0, 18.0, 9.0}) {
    auto b = d(v);
    east.insert(east.end(), b.begin(), b.end());
  }
  for (double v : {7.0, 11.0, 15.0}) {
    auto b = d(v);
    west.insert(west.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> options(42, 0);
  // The field is declared as 21 words, which are these 42 bytes; its second word holds the number
  // of series, 2.
  options[2] = 2;
  Chart c(kind);
  c.Record(265, field(11, 1, Chart::Strings({"Quarterly sales"})));
  c.Record(264, field(43, 21, options));
  // Ids 171 and 172 carry the values of the first and second series, 211 and 212 their legend
  // lines in the same order, and 191 the labels they share.
  c.Record(263, field(171, 3, east));
  c.Record(263, field(172, 3, west));
  c.Record(265, field(191, 3, Chart::Strings({"Jan", "Feb", "Mar"})));
  c.Record(265, field(211, 1, Chart::Strings({"East"})));
  c.Record(265, field(212, 1, Chart::Strings({"West"})));
  c.End();
  return c;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* home = std::getenv("HOME");
  // The folder's name holds a space and the kind files' names do too, so the import must take such
  // paths whole.
  const std::string dir = std::string(home ? home : "/tmp") + "/dos charts";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before its path is handed out.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST_F(DosChartDraw, ChartKindsComeInAsChartObjectsWithTheirData) {
  Go([] {
    struct Case {
      int kind;
      uint8_t type;
    } cases[] = {{1, CH_TYPE_BAR}, {8, CH_TYPE_LINE}, {17, CH_TYPE_MULTI_PIE}, {3, CH_TYPE_STACKED_BAR}};
    for (const Case& k : cases) {
      const std::string path = WriteFile("Chart " + std::to_string(k.kind) + ".cht", BarFile(k.kind).b);
      const size_t before = Drawn().size();
      ErrClear();
      ASSERT_EQ(DosChartImport(Pres(), path.c_str()), 1) << k.kind;
      // Success has to be silent as well: no message may be left behind.
      EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
      ASSERT_EQ(Drawn().size(), before + 1);
      // The import leaves the new chart selected, and it must be the object drawn last.
      OogsObject* group = ChObjFindSelected(Pres());
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group, Drawn().back());
      auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(group, PROP_CHART));
      ASSERT_NE(chart, nullptr);
      EXPECT_EQ(ChGetType(chart), k.type) << k.kind;
      EXPECT_STREQ(ChGetText(chart, 2, 1, -1), "Quarterly sales");
      double v = 0;
      // Series 2, item 3: both count from 1, so this is the last of 7, 11 and 15.
      ChGetValue(chart, 0, 2, 3, &v);
      EXPECT_EQ(v, 15.0);
      EXPECT_STREQ(ChGetText(chart, 4, 2, 1), "West");
      EXPECT_STREQ(ChGetText(chart, 6, 1, 2), "Feb");
      EXPECT_EQ(ChGetFlag(chart, 0, 3, 0), 0);
    }
    // Invalid kinds and damaged files: the chart code says why and nothing comes in.
    Chart kind22(22), cut = BarFile(1);
    kind22.End();
    // Six bytes take off the four of the end record and the last two of the "West" string, so the
    // cut falls inside a record.
    cut.b.resize(cut.b.size() - 6);
    struct Bad {
      std::vector<uint8_t> bytes;
      DWORD message;
    } bad[] = {{kind22.b, ERR_DCH_FORMAT}, {cut.b, ERR_DCH_READ}};
    for (const Bad& k : bad) {
      const std::string path = WriteFile("bad.cht", k.bytes);
      const size_t before = Drawn().size();
      ErrClear();
      EXPECT_EQ(DosChartImport(Pres(), path.c_str()), 0);
      EXPECT_EQ(Drawn().size(), before);
      DWORD id = 0;
      // One failed import gives one message, not a chain of them.
      ASSERT_EQ(ErrCount(0, nullptr, &id), 1);
      EXPECT_EQ(id, k.message);
      ErrClear();
    }
  });
}

}  // namespace
