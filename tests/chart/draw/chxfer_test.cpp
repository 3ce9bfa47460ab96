// The chart interchange structure, its element stream and the older chart
// records: hand-made streams of every element kind read into a structure and
// into a chart, charts through a structure and a stream and back, streams cut
// into memory chunks, the records of a chart in an older presentation file,
// chart files read through File Import's reader, and damaged streams (cut
// short, wrong lengths, huge counts, no memory) refused without a leak.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "chart/draw/chdosread.h"
#include "chart/draw/chxfer.h"
#include "chart/draw/chxferrec.h"
#include "chart/model/chattr.h"
#include "files/iofile.h"
#include "files/ospio.h"
#include "tests/chart/model/chart_fixture.h"

namespace {

// ---- A stream made by hand --------------------------------------------------------------

struct Bytes {
  // The bytes so far. Each builder appends at the end and returns the object, so the order of the
  // calls in a chain is the layout of the element's data; there is no padding or alignment between
  // fields.
  std::vector<uint8_t> b;
  Bytes& U8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Low byte first, so 0x1234 becomes 34 12. Bits above the low sixteen are dropped without a
  // check.
  Bytes& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  // The cast to unsigned comes before the shift so that a negative number gives its two's
  // complement bytes: -4 becomes FC FF FF FF.
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint32_t>(v) >> (8 * i));
    return *this;
  }
  // Copies the double in the machine's own byte order, while the integers above are put low byte
  // first on any machine. The two agree only where doubles are stored low byte first too.
  Bytes& D(double v) {
    uint8_t x[8];
    std::memcpy(x, &v, 8);
    b.insert(b.end(), x, x + 8);
    return *this;
  }
  // Adds the characters alone, with no length and no closing zero. Where a field has a fixed width
  // the caller fills it up with Zeros: "Helv" and 12 zeros make the 16-byte font name of element
  // 0x2032.
  Bytes& Text(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  Bytes& Zeros(int n) {
    b.insert(b.end(), size_t(n), 0);
    return *this;
  }
  // The pen form: colour, width, style, visible.
  Bytes& Pen(int32_t colour, int32_t width, int style, int visible) { return I32(colour).I32(width).U8(style).U8(visible); }
  // Ten bytes, as long as a pen: two colours of four bytes each, then the pattern and the visible
  // byte.
  Bytes& Fill(int32_t colour, int32_t colour2, int pattern, int visible) {
    return I32(colour).I32(colour2).U8(pattern).U8(visible);
  }
  // A text style of 31 bytes: pen 10, fill 10, then 2, 1, 2, 4, 1 and 1. The pen, the fill and the
  // two words are the same in each style made here; a caller varies the text colour, the style
  // bits, the alignment and the flag. The word 0x1234 is there to be found again in extra2.
  Bytes& Style(int32_t textColour, int bits, int align, int flag) {
    return Pen(1, 2, 7, 1).Fill(2, 3, 16, 1).U16(9).U8(bits).U16(0x1234).I32(textColour).U8(align).U8(flag);
  }
};

// Joins elements into a stream. An element is a two-byte tag, a two-byte length and the data, both
// numbers low byte first. The length counts the data and leaves out the four bytes of the header.
struct Stream {
  std::vector<uint8_t> b;
  Stream& E(int tag, const Bytes& data) { return E(tag, data.b); }
  // The length field takes the low sixteen bits of the size, so data must stay under 65536 bytes.
  // Anything longer would be appended whole behind a shortened length, and a reader would take the
  // rest for further elements.
  Stream& E(int tag, const std::vector<uint8_t>& data) {
    b.push_back(static_cast<uint8_t>(tag));
    b.push_back(static_cast<uint8_t>(tag >> 8));
    b.push_back(static_cast<uint8_t>(data.size()));
    b.push_back(static_cast<uint8_t>(data.size() >> 8));
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  // The end element has no data, so it is exactly four bytes long. The chart file test relies on
  // this when it cuts the end off a stream.
  Stream& End() { return E(CH_XFER_TAG_END, Bytes{}); }
  // Here count is the number of points declared for the whole series and first the zero-based
  // place of v's first value. How many values the element really holds shows only in its length,
  // (length - 5) / 8, so a test can make the declaration and the contents disagree.
  Stream& Values(int series, int count, int first, const std::vector<double>& v) {
    Bytes d;
    d.U8(series).U16(count).U16(first);
    for (double x : v) d.D(x);
    return E(0x2009, d);
  }
};

// A double with all bits set, which is a NaN. It compares unequal to everything, itself included,
// so the tests look for it with std::isnan.
double MissingMark() {
  const uint64_t bits = ~uint64_t{0};
  double v = 0;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Palette entries 18-273 of a presentation: white, black, then grey steps, with
// the interchange colours placed at known indexes.
struct Palette {
  // The whole array first gets a filler that differs from the six colours placed at 18 to 23. An
  // index in that range, such as 21 for red, can therefore be checked exactly. The context is
  // given a pointer to this array, so the fixture keeps the palette as a member.
  COLORREF c[290] = {};
  Palette() {
    for (int i = 0; i < 290; ++i) c[i] = RGB(200, 190, 180);
    c[18] = RGB(255, 255, 255);
    c[19] = RGB(0, 0, 0);
    c[20] = RGB(0, 0, 255);
    c[21] = RGB(255, 0, 0);
    c[22] = RGB(0, 255, 0);
    c[23] = RGB(128, 128, 0);
  }
};

// The fixture of all tests here: a context with the known palette, a directory of its own for
// files, helpers to build, parse and write streams, and a leak check that compares a census taken
// before the test with one taken after it.
class Xfer : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    XlateInit();
    // The base fixture has already made a context. It is replaced in the same member, on the same
    // heap, by one that uses this test's palette.
    ChDestroyContext(context);
    context = ChCreateContext(nullptr, heap, nullptr, palette.c, "", 0);
    ASSERT_NE(context, nullptr);
    // The members are left, top, right, bottom. Top is 6000 and bottom 0, so y grows upward.
    RECT nominal{0, 6000, 8000, 0};
    ChContextSetNominalFrame(context, &nominal);
    // What the first chart leaves for the rest of the run (the schema's face atom).
    ChDestroyChart(ChCopyChart(context, nullptr));
    // Taken after the warm-up chart has come and gone. Taken earlier, it would count what that
    // first chart leaves behind as a leak of each test.
    before = Census();
    // Files go under HOME, or /tmp where HOME is not set. The directory is emptied and made again
    // for each test, so no test sees a file of an earlier one.
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/chxfer";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // The charts go first, since they would otherwise count in the census, and the base fixture is
  // torn down last, while nothing of this test still uses its context.
  void TearDown() override {
    for (ChartRecord* c : charts) ChDestroyChart(c);
    charts.clear();
    // Skipped after a failure: an ASSERT leaves the test at once, before its ChXferFree calls, and
    // the difference in the census would only hide the first message.
    if (!HasFailure()) EXPECT_EQ(Census(), before);
    ChartTest::TearDown();
  }
  // The chart is entered in the list that TearDown destroys, so a test must not destroy it itself.
  ChartRecord* NewChart(int type) {
    ChartRecord* c = ChCreateFromTemplate(context, nullptr);
    EXPECT_NE(c, nullptr);
    ChSetType(c, type);
    charts.push_back(c);
    return c;
  }
  // Returns the structure even when the parse fails, so that a test can see what was applied
  // before the error. The caller frees it with ChXferFree. With defaults false the stream is read
  // into a structure as ChXferAlloc leaves it.
  ChartXfer* Parse(const std::vector<uint8_t>& bytes, int32_t* result, bool defaults = true) {
    ChartXfer* x = ChXferAlloc();
    EXPECT_NE(x, nullptr);
    if (defaults) ChXferDefaults(x);
    ChXferSource s = ChXferSource::FromMemory(bytes.data(), bytes.size());
    *result = ChXferParseStream(x, &s);
    return x;
  }
  // The stream of a structure, all chunks joined, and the chunk sizes.
  static std::vector<uint8_t> Written(const ChartXfer* x, std::vector<uint16_t>* sizes = nullptr) {
    // The list lives only in this function, so the bytes are copied out of it. Only the used part
    // of a chunk is joined, while the sizes reported are those of the whole chunks, zero tail
    // included.
    ChXferChunkList list;
    EXPECT_EQ(ChXferWriteStream(&list, x), 0);
    std::vector<uint8_t> out;
    for (ChXferChunk* c = list.first; c; c = c->next) {
      out.insert(out.end(), c->data, c->data + c->used);
      if (sizes) sizes->push_back(c->size);
    }
    return out;
  }
  // The tags of a stream in order.
  static std::vector<int> Tags(const std::vector<uint8_t>& s) {
    // Steps from header to header by 4 plus the length. In the expressions << binds tighter than
    // |, so the second byte alone is shifted. The walk ends when fewer than four bytes are left.
    std::vector<int> t;
    for (size_t at = 0; at + 4 <= s.size();) {
      t.push_back(s[at] | s[at + 1] << 8);
      at += 4 + (s[at + 2] | s[at + 3] << 8);
    }
    return t;
  }
  // Builds the drive-letter form that IOOpen is given: with the directory /tmp/chxfer, "good.cht"
  // becomes C:\tmp\chxfer\good.cht.
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return p;
  }
  // A chart file: the container's header record, then one record per element.
  std::string WriteChartFile(const std::string& name, const std::vector<uint8_t>& stream, size_t cut = 0) {
    IOFile* f = nullptr;
    EXPECT_EQ(IOOpen(Dos(name).c_str(), IO_RECORD_NEW, &f), 0u);
    // The four letters come first and the remaining 60 bytes are zero.
    uint8_t header[64] = {'O', 'S', 'P', 'R'};
    EXPECT_EQ(IOPutRec(f, OSP_TAG_HEADER, sizeof header, header), 0u);
    // A cut of 0 means the whole stream. The loop asks only whether an element's header lies
    // before the end, and then writes the element whole, so a cut should fall between two
    // elements.
    const size_t end = cut ? cut : stream.size();
    for (size_t at = 0; at + 4 <= end;) {
      const uint16_t tag = static_cast<uint16_t>(stream[at] | stream[at + 1] << 8);
      const uint16_t n = static_cast<uint16_t>(stream[at + 2] | stream[at + 3] << 8);
      // The tag and the length become those of the record, and the record's contents begin after
      // the element's four header bytes.
      EXPECT_EQ(IOPutRec(f, tag, n, stream.data() + at + 4), 0u);
      at += 4u + n;
    }
    EXPECT_EQ(IOClose(f, 0), 0u);
    return Dos(name);
  }
  // A text that is not there reads as "", so the tests cannot tell a missing line from an empty
  // one.
  static std::string Text(ChartRecord* c, int cls, int sub, int item) {
    const char* t = ChGetText(c, cls, sub, item);
    return t ? t : "";
  }
  // Gives CH_MISSING both for a value stored as missing and where ChGetValue returns null.
  static double Value(ChartRecord* c, int s, int k) {
    double v = 0;
    const double* got = ChGetValue(c, 0, s, k, &v);
    return got ? *got : CH_MISSING;
  }

  Palette palette;
  std::string before, dir;
  // The charts made by NewChart, and those a test adds after reading or importing them; TearDown
  // destroys them.
  std::vector<ChartRecord*> charts;
};

// ---- Structure ----------------------------------------------------------------------------

TEST_F(Xfer, DefaultsAndTheColourCycle) {
  ChartXfer* x = ChXferAlloc();
  ASSERT_NE(x, nullptr);
  ChXferDefaults(x);
  // No series is in use: the first is set one past the last index, 22, and the last one before
  // index 0, so a loop from first to last does nothing.
  EXPECT_EQ(x->firstUsed, 23);
  EXPECT_EQ(x->lastUsed, -1);
  // Series n take the cycle 1, 2, 4, 3, 6, 5, 9, 10, 14, 12, 11, 13 and start over.
  const int cycle[14] = {1, 2, 4, 3, 6, 5, 9, 10, 14, 12, 11, 13, 1, 2};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(x->series[i].barStyle.fill.color, cycle[i]) << i;
    EXPECT_EQ(x->series[i].fillColor32, cycle[i]) << i;
    EXPECT_EQ(x->series[i].number, i);
  }
  // The function counts from 1 and the array from 0, so slice 39 takes colour number 40. With a
  // cycle of twelve that is the fourth entry, colour 3.
  EXPECT_EQ(x->slices[39].color32, ChXferCycleColor(40));
  EXPECT_EQ(x->series[5].markerStyle.pen.width, 255);
  EXPECT_EQ(x->series[5].markerStyle.pen.style, 7);
  EXPECT_EQ(x->heading1.style.styleCode, 2);
  EXPECT_EQ(x->heading1.style.align, 0x11);
  EXPECT_EQ(x->heading1.present, 1);
  EXPECT_EQ(x->heading2.present, 0);
  // A text kind holds a pointer to a style that stands elsewhere in the same structure. Copying a
  // whole ChartXfer by assignment would leave the copy's pointers in the old one.
  EXPECT_EQ(x->textKinds[2].style, &x->heading1.style);
  EXPECT_EQ(x->textKinds[11].style, &x->axes[1].labelStyle);
  EXPECT_EQ(x->axes[2].titleStyle2, &x->axisTitles[2].style2);
  EXPECT_EQ(x->legend.box.extra, 2);
  EXPECT_EQ(x->pie.valueMode, 2);
  ChXferFree(x);
}

TEST_F(Xfer, FormatCodesJoinKindAndDecimals) {
  struct Row {
    int kind, decimals;
    uint16_t code;
    int backKind, backDecimals;
  };
  // The hundreds give the kind and the rest the decimals: kind 1 is 100, 3 is 200, 2 is 300, 5 is
  // 400 and kind 0 has none. Two rows do not come back as they went: kind 0 with 0 decimals is
  // written as 3 and reads as three decimals, and kind 4 is written as 0 and reads back with one
  // decimal.
  const Row rows[] = {{0, 2, 2, 0, 2},     {0, 0, 3, 0, 3},     {1, 1, 101, 1, 1}, {3, 4, 204, 3, 4},
                      {2, 5, 305, 2, 5},   {5, 6, 406, 5, 6},   {4, 2, 0, 4, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(ChXferFormatCode(r.kind, r.decimals), r.code) << r.kind << "/" << r.decimals;
    // Starting from -1, which no row expects, shows an output that the call leaves unset.
    int k = -1, d = -1;
    ChXferFormatFromCode(r.code, &k, &d);
    EXPECT_EQ(k, r.backKind) << r.code;
    EXPECT_EQ(d, r.backDecimals) << r.code;
  }
  int k = 0, d = 0;
  ChXferFormatFromCode(199, &k, &d);  // decimals are at most 6
  EXPECT_EQ(k, 1);
  EXPECT_EQ(d, 6);
  // Hundreds outside the table read the same as code 0: kind 4 with one decimal.
  ChXferFormatFromCode(777, &k, &d);
  EXPECT_EQ(k, 4);
  EXPECT_EQ(d, 1);
}

// ---- Reading a stream ----------------------------------------------------------------------

TEST_F(Xfer, EveryElementKindLandsInItsFields) {
  Stream s;
  // Version 0.11. It must be above 0.3, at which the series would all be turned into bars.
  s.E(0x203F, Bytes().U16(0).U16(11));
  s.E(0x2001, Bytes().Zeros(7));  // skipped
  s.E(0x2003, Bytes().Pen(0, 1, 3, 1).Fill(7, 5, 9, 1).U8(2));
  // The plot area's fill and the axis pen are marked invisible on purpose, to be read back as
  // pattern 15 and line style 8. Near the end, the bytes 1, 0, 1 are the three grid switches.
  s.E(0x2004, Bytes().Pen(3, 2, 2, 1).Fill(4, 4, 16, 0).U8(0).Pen(6, 3, 5, 0).Zeros(2).U8(3).U8(2).U8(1).U8(2).U8(2)
                  .U8(2).U8(1).U8(0).U8(1).Zeros(16));
  s.E(0x2005, Bytes().Pen(1, 1, 7, 1).Fill(2, 2, 16, 1).U8(2).Style(3, 5, 2, 1).U8(4).U8(1).U8(1).Zeros(16));
  s.E(0x2006, Bytes().U16(5).U16(3).U16(3));
  s.E(0x2007, Bytes().U8(9).U8(8));
  // The first byte is the series index. The whole element is 109 bytes long, the length the test
  // of damaged streams uses for a block that is complete but has an index out of range.
  s.E(0x2008, Bytes().U8(1).U8(0).U8(2).U8(6).U16(203).U8(4).U8(2).U8(0).U8(5).U8(6).Style(4, 1, 1, 0)
                  .Pen(2, 2, 3, 1).Fill(9, 9, 12, 1).U8(2).Pen(3, 3, 4, 1).Fill(10, 10, 11, 1).Pen(5, 2, 6, 1)
                  .Zeros(10).U8(1).U8(6).Zeros(4));
  s.Values(1, 3, 0, {1.5, MissingMark(), 3.5});
  // Series 1, label index 1, two labels in all. Label 0 is never sent, so its place in the array
  // has to stay null.
  s.E(0x200A, Bytes().U8(1).U16(1).U16(2).Text("second"));
  s.E(0x200B, Bytes().U8(1).Text("Legend of two"));
  s.E(0x200D, Bytes().U16(0).U16(2).Text("Jan"));
  s.E(0x200D, Bytes().U16(1).U16(2).Text("Feb"));
  // The four limits come first as doubles and their set bytes after them, 1, 0, 1, 0. The second
  // limit keeps its value of 100 although its set byte is 0.
  s.E(0x200F, Bytes().Style(-1, 2, 0, 0).Pen(8, 1, 7, 1).Zeros(2).U8(2).U8(9).D(1).D(100).D(5).D(7).U8(1).U8(0)
                  .U8(1).U8(0).U16(102).U8(3).U8(4).U8(4));
  s.E(0x2011, Bytes().Style(2, 0, 1, 0).Zeros(16).U8(1).Text("Head one"));
  s.E(0x2017, Bytes().U8(1).U8(2).U8(0).U8(1).Style(5, 0, 0, 0).U16(305).U8(7));
  s.E(0x2018, Bytes().U8(3).Pen(2, 2, 7, 1).Fill(9, 9, 16, 1).U16(1).U16(2).U16(3).U16(4).I32(12));
  s.E(0x201A, Bytes().Style(6, 0, 0, 1).U16(1).U8(4).U8(0));
  s.E(0x2032, Bytes().U8(14).Text("Helv").Zeros(12).U8(10).U8(1).U8(2));
  s.E(0x2051, Bytes().Style(-1, 0, 2, 0).U8(1));
  s.E(0x2052, Bytes().Text("Second\r\nThird"));
  s.E(0x203B, Bytes().I32(-4).I32(5).I32(77));
  s.E(0x203C, Bytes().U8(1).U8(3).I32(7).U8(4).I32(12));
  s.E(0x203D, Bytes().Pen(1, 1, 7, 1).Zeros(2).Pen(2, 2, 2, 1).Zeros(2).Pen(3, 3, 3, 1).Zeros(2).Pen(4, 1, 5, 0).Zeros(2));
  s.E(0x203E, Bytes().I32(1).I32(2).I32(3).I32(4).Zeros(64));
  // Twelve doubles, 16 bytes and 80 zeros, then 16 plain bytes. The doubles land in integers and
  // lose their fractions toward zero: 12.9 gives 12 and -3.7 gives -3.
  s.E(0x2040, Bytes().D(12.9).D(-3.7).Zeros(80).Text("ABCDEFGHIJKLMNOP"));
  s.E(0x2041, Bytes().U8(1).U8(2));
  s.E(0x2053, Bytes().U8(3).Pen(9, 2, 2, 1));
  s.E(0x2054, Bytes().U8(12).Text("Tms Rmn").Zeros(9));
  s.E(0x2055, Bytes().U8(1).U8(14).U8(1).U8(0).I32(10).I32(20).I32(110).I32(70));
  s.E(0x2057, Bytes().U8(2).Pen(3, 2, 7, 1).Fill(6, 6, 16, 1).U8(1).U16(4).U16(3).U16(2).U16(1));
  s.E(0x2058, Bytes().I32(2).I32(1).I32(11).I32(4).U16(1).U16(2).U16(3).U16(4).U16(5).U16(6).U16(7).U16(8));
  s.End();
  s.E(0x2006, Bytes().U16(1).U16(1).U16(1));  // after the end: not read
  // A value that is neither success nor an expected error, so a result that was never set does not
  // pass for one.
  int32_t result = -2;
  ChartXfer* x = Parse(s.b, &result);
  ASSERT_EQ(result, 0);

  // Pens and fills: colour 0 reads as -2 and 7 as -1; an invisible line is style 8,
  // an invisible fill pattern 15.
  EXPECT_EQ(x->background.pen.color, -2);
  EXPECT_EQ(x->background.fill.color, -1);
  EXPECT_EQ(x->background.fill.color2, 5);
  EXPECT_EQ(x->background.extra, 2);
  EXPECT_EQ(x->plot.plotArea.fill.pattern, 15);
  // The line style is in the low four bits, so the upper half of the byte is masked off before
  // comparing.
  EXPECT_EQ(x->plot.axisPen.style & 0x0F, 8);
  EXPECT_EQ(x->plot.frameKind, 3);
  EXPECT_EQ(x->plot.gridKind, 2);
  EXPECT_EQ(x->plot.orientation, 1);
  EXPECT_EQ(x->plot.titleOption, 2);
  EXPECT_EQ(x->plot.gridOn[0], 1);
  EXPECT_EQ(x->plot.gridOn[2], 1);
  EXPECT_EQ(x->legend.position, 4);
  EXPECT_EQ(x->legend.textStyle.styleBits, 5);
  EXPECT_EQ(x->legend.textStyle.flags & 2, 2);
  EXPECT_EQ(x->legend.textStyle.flags & ~2, 9 & ~2);  // the bits the form does not carry stay
  EXPECT_EQ(x->legend.textStyle.extra2, 0x1234);
  EXPECT_EQ(x->chartKind, 5);
  EXPECT_EQ(x->barMode, 3);
  EXPECT_EQ(x->carriedD, 9);
  EXPECT_EQ(x->carriedE, 8);

  const ChXferSeries& s1 = x->series[1];
  EXPECT_EQ(s1.labelMode, 2);
  EXPECT_EQ(s1.valueFormat, 203);
  EXPECT_EQ(s1.axis, 2);
  EXPECT_EQ(s1.markerStyle.pen.color, 5);
  EXPECT_EQ(s1.markerStyle.marker, 6);
  EXPECT_EQ(s1.barStyle.fill.pattern, 12);
  EXPECT_EQ(s1.areaStyle.fill.pattern, 11);
  // 0x203C came after 0x2008: its fill values stand, colour 7 reading as -1.
  EXPECT_EQ(s1.fillColor32, -1);
  EXPECT_EQ(s1.fillPattern32, 12);
  EXPECT_EQ(s1.kind, 2);
  EXPECT_EQ(s1.inUse, 1);
  ASSERT_EQ(s1.pointCount, 3);
  EXPECT_EQ(s1.values[0], 1.5);
  EXPECT_TRUE(std::isnan(s1.values[1]));
  // The count is the declared number of labels, not the number that arrived.
  ASSERT_EQ(s1.labelCount, 2);
  EXPECT_EQ(s1.labels[0], nullptr);
  EXPECT_STREQ(s1.labels[1], "second");
  EXPECT_STREQ(s1.legend, "Legend of two");
  // These totals describe series 1 alone, the one series that got data: it is the first and the
  // last in use, and its three points are the longest run.
  EXPECT_EQ(x->firstUsed, 1);
  EXPECT_EQ(x->lastUsed, 1);
  EXPECT_EQ(x->usedCount, 1);
  EXPECT_EQ(x->maxPoints, 3);

  ASSERT_EQ(x->xLabelCount, 2);
  EXPECT_EQ(x->xLabelsPresent, 1);
  EXPECT_STREQ(x->xLabels[1], "Feb");
  const ChXferAxis& y = x->axes[1];
  EXPECT_EQ(y.scaleType, 2);
  EXPECT_EQ(y.carried, 9);
  EXPECT_EQ(y.limits[1].value, 100);
  EXPECT_EQ(y.limits[2].set, 1);
  EXPECT_EQ(y.labelFormat, 102);
  EXPECT_EQ(y.tickKind, 4);
  EXPECT_EQ(y.tickPen.color, 8);
  EXPECT_EQ(y.tickPen.width, 1);
  EXPECT_STREQ(x->heading1.text, "Head one");
  EXPECT_STREQ(x->heading2.text, "Second\r\nThird");
  EXPECT_EQ(x->heading2.present, 1);
  EXPECT_EQ(x->pie.valueFormat, 305);
  EXPECT_EQ(x->pie.carriedH, 7);
  EXPECT_EQ(x->slices[3].color32, 12);
  EXPECT_EQ(x->slices[3].carriedOld[3], 4);
  EXPECT_EQ(x->axisTitles[1].shown, 1);
  EXPECT_EQ(x->axisTitles[1].carriedG, 4);
  EXPECT_EQ(x->axisTitles[1].style2.flags & 2, 2);
  EXPECT_STREQ(x->textKinds[17].font, "Helv");  // kind code 14
  EXPECT_EQ(x->textKinds[17].size, 10);
  EXPECT_EQ(x->number1, -4);
  EXPECT_EQ(x->number3, 77.0);
  EXPECT_EQ(x->axisLines[1].pen.color, 2);  // only 0x203D reaches line 1
  EXPECT_EQ(x->axisLines[1].pen.style & 0x0F, 2);
  EXPECT_EQ(x->axisLines[3].pen.color, 9);  // 0x2053 line 3 came later
  EXPECT_EQ(x->axisLines[3].pen.style & 0x0F, 2);
  EXPECT_EQ(x->scaleInts[0], 12);
  EXPECT_EQ(x->scaleInts[1], -3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x->scaleBytes), 16), "ABCDEFGHIJKLMNOP");
  // The element's size of 12 goes with the default font, yet it does not reach every text kind:
  // kind 19 has 12 while kind 2 has 14.
  EXPECT_STREQ(x->defaultFont, "Tms Rmn");
  EXPECT_EQ(x->textKinds[19].size, 12);
  EXPECT_EQ(x->textKinds[2].size, 14);
  // The stream gives left 10, bottom 20, right 110, top 70. The structure keeps the top left
  // corner and a size: width 110 - 10 = 100, height 70 - 20 = 50.
  const ChXferRect box = x->textBoxes[1];
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 70);
  EXPECT_EQ(box.width, 100);
  EXPECT_EQ(box.height, 50);
  EXPECT_EQ(x->slices[2].color32, 6);
  EXPECT_EQ(x->slices[2].exploded, 1);
  EXPECT_EQ(x->slices[2].carried4[0], 4);
  // Both ends of the range count: rows 2 to 11 are 11 - 2 + 1 = 10, and columns 1 to 4 are 4.
  EXPECT_EQ(x->range.rows, 10);
  EXPECT_EQ(x->range.columns, 4);
  EXPECT_EQ(x->range.words[7], 8);
  ChXferFree(x);
}

TEST_F(Xfer, OldStreamsAndTheBlockElement) {
  // Version 0.3 makes every series a bar; a later version leaves the kinds.
  for (int minor : {3, 4}) {
    Stream s;
    s.E(0x203F, Bytes().U16(0).U16(minor)).End();
    int32_t r = -2;
    ChartXfer* x = Parse(s.b, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(x->series[7].kind, minor == 3 ? 2 : 1) << minor;
    ChXferFree(x);
  }
  // A 0x2002 block of 0x2023 elements closed by 0x2021 is passed over.
  Stream good;
  good.E(0x2002, Bytes()).E(0x2023, Bytes().U16(1).Text("x")).E(0x2023, Bytes().U16(2)).E(0x2021, Bytes())
      .E(0x2006, Bytes().U16(4).U16(4).U16(1)).End();
  int32_t r = -2;
  ChartXfer* x = Parse(good.b, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x->chartKind, 4);
  ChXferFree(x);
  // Closed by anything else, or cut inside: a read error, nothing after it applied.
  Stream bad;
  // Here 0x2006 stands where the closing 0x2021 is due. The chart kind stays at its default of 1,
  // which shows that the element was not applied on the way to the error.
  bad.E(0x2002, Bytes()).E(0x2023, Bytes().U16(1)).E(0x2006, Bytes().U16(4).U16(4).U16(1)).End();
  x = Parse(bad.b, &r);
  EXPECT_EQ(r, ChXferErrRead);
  EXPECT_EQ(x->chartKind, 1);
  ChXferFree(x);
  // The stream ends inside the block, which is a read error. Outside a block a stream that stops
  // early is accepted, as the test of damaged streams shows.
  Stream cut;
  cut.E(0x2002, Bytes()).E(0x2023, Bytes().U16(1));
  x = Parse(cut.b, &r);
  EXPECT_EQ(r, ChXferErrRead);
  ChXferFree(x);
  // A stream of only the end element leaves the structure and recounts nothing in use.
  Stream end;
  end.End();
  x = Parse(end.b, &r, false);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x->firstUsed, 23);
  EXPECT_EQ(x->lastUsed, -1);
  ChXferFree(x);
}

TEST_F(Xfer, DamagedStreamsAreRefusedOrPassedOver) {
  // Elements too short for their fields, indexes past the arrays, entries past
  // the text boxes: each is passed over and the rest of the stream is read.
  Stream s;
  s.E(0x2004, Bytes().Zeros(10));
  s.E(0x2008, Bytes().U8(3).Zeros(20));
  // Complete at 109 bytes, so only its index, 40, can rule it out; there are 23 series.
  s.E(0x2008, Bytes().U8(40).Zeros(108));
  s.E(0x2009, Bytes().U8(30).U16(2).U16(0).D(1).D(2));
  s.E(0x2009, Bytes().U8(2));
  // One byte less than the 86 of a whole axis element, so the boundary of the length check is
  // tested.
  s.E(0x200E, Bytes().Zeros(85));
  s.E(0x2055, Bytes().U8(7).Zeros(19));
  // A whole slice element of 30 bytes with the first index past the 40 slices, 0 to 39.
  s.E(0x2057, Bytes().U8(40).Zeros(29));
  s.E(0x2053, Bytes());
  s.E(0x2032, Bytes().U8(16).Zeros(19));
  s.E(0x2006, Bytes().U16(6).U16(2).U16(1));
  s.End();
  int32_t r = -2;
  ChartXfer* x = Parse(s.b, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x->plot.frameKind, 5);
  EXPECT_EQ(x->series[3].labelMode, 3);
  EXPECT_EQ(x->usedCount, 0);
  EXPECT_EQ(x->axes[0].tickKind, 3);
  EXPECT_EQ(x->chartKind, 6);
  ChXferFree(x);

  // Huge counts: 5000 points keep 4000; 65535 labels allocate 4000 and the
  // labels past them are passed over; values past the declared count too.
  Stream big;
  std::vector<double> run(254, 2.5);
  // The second run begins at 3990, so ten of its 254 values fit, up to index 3999, and the others
  // must not be written. The third begins at 4700, wholly past the array.
  big.Values(0, 5000, 0, run).Values(0, 5000, 4000 - 10, run).Values(0, 5000, 4700, run);
  big.E(0x200A, Bytes().U8(0).U16(3999).U16(65535).Text("last"));
  big.E(0x200A, Bytes().U8(0).U16(4000).U16(65535).Text("past"));
  big.E(0x200D, Bytes().U16(60000).U16(60000).Text("far"));
  // Two points are declared and four values sent; the array has room for two only.
  big.Values(1, 2, 0, {1, 2, 3, 4});
  big.End();
  x = Parse(big.b, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x->series[0].pointCount, 4000);
  EXPECT_EQ(x->series[0].values[3999], 2.5);
  EXPECT_EQ(x->series[0].labelCount, 4000);
  EXPECT_STREQ(x->series[0].labels[3999], "last");
  EXPECT_EQ(x->xLabelCount, 4000);
  EXPECT_EQ(x->series[1].pointCount, 2);
  EXPECT_EQ(x->maxPoints, 4000);
  ChXferFree(x);

  // A stream cut in the middle of an element ends at the last whole element.
  Stream cut;
  cut.E(0x2006, Bytes().U16(7).U16(1).U16(1)).E(0x2006, Bytes().U16(4).U16(1).U16(1));
  // Takes away three of the last element's six data bytes. Its header is whole and promises more
  // than is left, so the element is not applied and kind 7 from the first one stands.
  cut.b.resize(cut.b.size() - 3);
  x = Parse(cut.b, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x->chartKind, 7);
  ChXferFree(x);
}

TEST_F(Xfer, NoMemoryForValuesOrLabelsFreesThatSeries) {
  Stream s;
  s.Values(0, 3, 0, {1, 2, 3}).Values(2, 400, 0, {1}).E(0x2006, Bytes().U16(4).U16(1).U16(1)).End();
  ChartXfer* x = ChXferAlloc();
  ChXferDefaults(x);
  // The structure and the source are made before the allocator is told to fail, so that only
  // allocations of the parse use up the count.
  ChXferSource src = ChXferSource::FromMemory(s.b.data(), s.b.size());
  // The first series' two arrays, then the second series' values are refused.
  MMTestFailAllocAfter(2);
  const int32_t r = ChXferParseStream(x, &src);
  // Switches the failures off again before anything else in the test, or in the fixture's
  // teardown, can allocate.
  MMTestFailAllocAfter(-1);
  EXPECT_EQ(r, ChXferErrNoMemory);
  EXPECT_EQ(x->series[0].pointCount, 3);
  // Both arrays of the refused series are null again, so ChXferFree below has nothing stale to
  // release. The first series keeps its three points.
  EXPECT_EQ(x->series[2].values, nullptr);
  EXPECT_EQ(x->series[2].aux, nullptr);
  EXPECT_EQ(x->chartKind, 1);  // the parse ended there
  ChXferFree(x);
}

// ---- Writing --------------------------------------------------------------------------------

TEST_F(Xfer, WritingFollowsTheOrderAndChunksHoldWholeElements) {
  ChartXfer* x = ChXferAlloc();
  ChXferDefaults(x);
  ChXferSeries& s = x->series[0];
  s.inUse = 1;
  s.pointCount = 4000;
  // A series has two arrays side by side, eight bytes a point for the values and four for aux.
  // They are allocated as ChXferFree expects to release them, since the structure owns them from
  // here on.
  s.values = static_cast<double*>(MMTempAlloc(4000 * 8, 0));
  s.aux = static_cast<uint32_t*>(MMTempAlloc(4000 * 4, 1));
  for (int i = 0; i < 4000; ++i) s.values[i] = i * 0.5;
  x->xLabels = static_cast<char**>(MMTempAlloc(2 * sizeof(char*), 1));
  x->xLabels[0] = ChXferCopyText("Q1", 2);
  x->xLabels[1] = ChXferCopyText("Q2", 2);
  x->xLabelCount = 2;
  x->scaleInts[4] = 99;
  x->range.words[3] = 7;
  x->slices[5].carried4[2] = 42;
  // The fields were set by hand, so the totals of series in use have to be recounted here; a parse
  // does it at the end of the stream.
  ChXferUsedSeries(x);

  std::vector<uint16_t> sizes;
  const std::vector<uint8_t> stream = Written(x, &sizes);
  const std::vector<int> tags = Tags(stream);
  ASSERT_GE(tags.size(), 20u);
  const std::vector<int> head = {0x203F, 0x2003, 0x2004, 0x2053, 0x2053, 0x2053, 0x2005, 0x2006, 0x200E, 0x200F,
                                 0x2010, 0x2033, 0x2051, 0x2034, 0x2035, 0x2036, 0x2019, 0x201A, 0x201B, 0x200D,
                                 0x200D, 0x203B, 0x2017, 0x2057};
  EXPECT_EQ(std::vector<int>(tags.begin(), tags.begin() + head.size()), head);
  EXPECT_EQ(tags.back(), CH_XFER_TAG_END);
  const std::vector<int> tail = {0x2007, 0x2055, 0x2055, 0x2055, 0x2055, 0x2055, 0x2054, 0x2056, 0x2058, 0x20FF};
  EXPECT_EQ(std::vector<int>(tags.end() - tail.size(), tags.end()), tail);
  // 4000 points: 15 elements of 254 values and one of 190; every block has its three styles.
  int runs = 0, series = 0;
  size_t last = 0;
  // Goes through the stream's bytes and the list of tags in step: element i starts at byte at.
  for (size_t at = 0, i = 0; at + 4 <= stream.size(); ++i) {
    const int n = stream[at + 2] | stream[at + 3] << 8;
    if (tags[i] == 0x2009) {
      ++runs;
      last = n;
    }
    if (tags[i] == 0x2008) ++series;
    at += 4 + n;
  }
  EXPECT_EQ(runs, 16);
  // 15 runs of 254 are 3810 values, which leaves 190. The 5 is the series byte and the two words
  // before the values.
  EXPECT_EQ(last, 5u + 8 * 190);
  // All 23 series blocks are written although one series is in use.
  EXPECT_EQ(series, 23);
  // Chunks are multiples of 6132 bytes and at most 30660.
  ASSERT_GE(sizes.size(), 2u);
  for (uint16_t z : sizes) {
    EXPECT_EQ(z % CH_XFER_CHUNK_STEP, 0) << z;
    // 30660 is five steps of 6132.
    EXPECT_LE(z, 30660);
  }

  // Read back chunk by chunk into one structure: the same values and carried fields.
  ChXferChunkList list;
  ASSERT_EQ(ChXferWriteStream(&list, x), 0);
  ChartXfer* y = ChXferAlloc();
  // Each chunk is parsed on its own, which works because no element is split between two chunks.
  // Only the last one has the end element; the others stop at their zero tail and still give 0.
  // The parses add to the same structure.
  for (ChXferChunk* c = list.first; c; c = c->next) {
    ChXferSource src = ChXferSource::FromMemory(c->data, c->size);  // the zero tail reads as nothing
    ASSERT_EQ(ChXferParseStream(y, &src), 0);
  }
  ASSERT_EQ(y->series[0].pointCount, 4000);
  EXPECT_EQ(y->series[0].values[3999], 3999 * 0.5);
  // The first value of the second run, 254 * 0.5, which would be wrong if a run's starting index
  // were off by one.
  EXPECT_EQ(y->series[0].values[254], 127.0);
  EXPECT_EQ(y->xLabelCount, 2);
  EXPECT_STREQ(y->xLabels[1], "Q2");
  EXPECT_EQ(y->scaleInts[4], 99);
  EXPECT_EQ(y->range.words[3], 7);
  EXPECT_EQ(y->slices[5].carried4[2], 42);
  // Width 1 is written as -1 and reads back as the thinnest line; 0 and 7 change colour.
  EXPECT_EQ(y->series[4].markerStyle.pen.width, 255);
  EXPECT_EQ(y->series[0].barStyle.fill.color, 1);
  // The second pass writes what the first read.
  const std::vector<uint8_t> again = Written(y);
  // Must be an ASSERT: the loop below indexes both streams by the length of one. Only the first
  // differing byte is reported.
  ASSERT_EQ(again.size(), stream.size());
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i] != stream[i]) {
      ADD_FAILURE() << "byte " << i << ": " << int(again[i]) << " for " << int(stream[i]);
      break;
    }
  ChXferFree(x);
  ChXferFree(y);
}

TEST_F(Xfer, AFailingSinkStopsTheWriting) {
  struct Failing : ChXferSink {
    // How many more calls succeed. Reserve and Put draw on the same count, and it goes down on a
    // refused call too: -1 after the first failure and -2 if the writer tried once more. Commit is
    // not counted.
    int left;
    explicit Failing(int n) : left(n) {}
    uint8_t* Reserve(uint16_t n) override {
      // The memory handed out is this one buffer, so a pointer from Reserve holds only until the
      // next Reserve.
      buffer.resize(n);
      return left-- > 0 ? buffer.data() : nullptr;
    }
    int32_t Commit(uint16_t, uint16_t) override { return 0; }
    int32_t Put(uint16_t, uint16_t, const void*) override { return left-- > 0 ? 0 : 77; }
    std::vector<uint8_t> buffer;
  };
  ChartXfer* x = ChXferAlloc();
  ChXferDefaults(x);
  Failing f(5);
  // The code 77 comes from Put, so the writer must hand back the sink's own error unchanged.
  EXPECT_EQ(ChXferWriteStream(&f, x), 77);
  EXPECT_LT(f.left, 0);
  EXPECT_GT(f.left, -2);  // nothing after the failure
  ChXferFree(x);
}

// ---- Conversions ----------------------------------------------------------------------------

TEST_F(Xfer, AChartGoesThroughTheStreamAndComesBack) {
  ChartRecord* c = NewChart(CH_TYPE_BAR);
  ChSetFlag(c, 2, 0, 0, 1);
  ChSetText("Sales", c, 2, 1, -1);
  ChSetText("by region", c, 2, 2, -1);
  ChSetText("1990", c, 2, 3, -1);
  ChSetText("Units", c, 5, 2, 1);
  ChSetFlag(c, 4, 0, 0, 1);
  const char* names[3] = {"East", "West", "North\xe9"};
  for (int s = 1; s <= 3; ++s) {
    ChSetFlag(c, 0, s, 0, 1);
    ChSetText(names[s - 1], c, 4, s, 1);
    for (int k = 1; k <= 4; ++k) ChSetValue(c, 0, s, k, s * 10 + k);
  }
  ChSetValue(c, 0, 2, 3, CH_MISSING);
  ChSetText("second line", c, 4, 1, 2);
  const char* quarters[4] = {"Q1", "Q2", "Q3", "Q4"};
  for (int k = 1; k <= 4; ++k) ChSetText(quarters[k - 1], c, 6, 1, k);
  ChSetOption(c, 0, 3, 2, 1);  // series 3 on the second Y axis
  ChSetOption(c, 4, 0, 6, 3);
  // Format kind 1 with two decimals, which becomes code 102 in the structure.
  ChSetTextAttr(c, 6, 2, CH_TA_FORMAT, 1);
  ChSetTextAttr(c, 6, 2, CH_TA_DECIMALS, 2);

  ChartXfer* x = ChXferAlloc();
  ASSERT_EQ(ChXferFromChart(c, x), 0);
  EXPECT_EQ(x->usedCount, 3);
  EXPECT_EQ(x->series[1].kind, 2);
  EXPECT_EQ(x->series[2].axis, 2);
  EXPECT_STREQ(x->series[0].legend, "East\r\nsecond line");
  EXPECT_STREQ(x->series[2].legend, "North\x82");  // code page 850
  EXPECT_STREQ(x->heading2.text, "by region\r\n1990");
  EXPECT_TRUE(std::isnan(x->series[1].values[2]));
  EXPECT_EQ(x->axes[1].labelFormat, 102);
  EXPECT_EQ(x->legend.position, 3);
  const std::vector<uint8_t> stream = Written(x);
  ChXferFree(x);

  // The texts of this form travel in the older records, the rest in the stream.
  int32_t r = -2;
  ChartXfer* y = Parse(stream, &r, false);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(y->usedCount, 3);
  // These texts are character arrays inside the structure, so they are filled in place with no
  // allocation. The legend "West" is not put back and is not checked below either.
  std::strcpy(y->heading1.text, "Sales");
  std::strcpy(y->heading2.text, "by region\r\n1990");
  std::strcpy(y->series[0].legend, "East\r\nsecond line");
  std::strcpy(y->series[2].legend, "North\x82");
  std::strcpy(y->axisTitles[1].t.text, "Units");
  // Starts as a line chart, so the bar type checked below can only come from the structure.
  ChartRecord* back = NewChart(CH_TYPE_LINE);
  ChXferToChart(back, y);
  ChXferFree(y);

  EXPECT_EQ(ChGetType(back), CH_TYPE_BAR);
  EXPECT_EQ(Text(back, 2, 1, -1), "Sales");
  EXPECT_EQ(Text(back, 2, 2, -1), "by region");
  EXPECT_EQ(Text(back, 2, 3, -1), "1990");
  EXPECT_EQ(Text(back, 5, 2, 1), "Units");
  EXPECT_EQ(Text(back, 4, 1, 1), "East");
  EXPECT_EQ(Text(back, 4, 1, 2), "second line");
  EXPECT_EQ(Text(back, 4, 3, 1), "North\xe9");
  // Nothing above put the quarter names back: they came through the stream itself.
  EXPECT_EQ(Text(back, 6, 1, 3), "Q3");
  for (int s = 1; s <= 3; ++s)
    for (int k = 1; k <= 4; ++k)
      if (!(s == 2 && k == 3)) EXPECT_EQ(Value(back, s, k), s * 10 + k) << s << "," << k;
  EXPECT_EQ(Value(back, 2, 3), CH_MISSING);
  EXPECT_EQ(ChGetOption(back, 0, 3, 2), 1);
  EXPECT_EQ(ChGetOption(back, 1, 2, 11), 1);  // series on both axes
  EXPECT_EQ(ChGetOption(back, 4, 0, 6), 3);
  EXPECT_EQ(ChGetTextAttr(back, 6, 2, CH_TA_FORMAT), 1);
  EXPECT_EQ(ChGetTextAttr(back, 6, 2, CH_TA_DECIMALS), 2);
  EXPECT_EQ(ChCountSeries(back), 3);
}

TEST_F(Xfer, ChartTypesMapToKindsAndBack) {
  struct Row {
    int type, kind, back;
  };
  // Multiple pies come back single; a table comes back as lines.
  const Row rows[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, 5},  {6, 5, 13}, {7, 4, 7},
                      {8, 7, 8}, {9, 1, 9}, {11, 1, 5}, {12, 6, 12}, {13, 5, 13}};
  // Types 1 to 5 and 9 share kind 1 and still come back as themselves, so the chart kind alone
  // does not decide the type.
  for (const Row& row : rows) {
    ChartRecord* c = NewChart(row.type);
    ChSetFlag(c, 0, 1, 0, 1);
    ChSetValue(c, 0, 1, 1, 5);
    ChartXfer* x = ChXferAlloc();
    ChXferFromChart(c, x);
    EXPECT_EQ(x->chartKind, row.kind) << row.type;
    ChartRecord* back = NewChart(CH_TYPE_LINE);
    ChXferToChart(back, x);
    EXPECT_EQ(ChGetType(back), row.back) << row.type;
    ChXferFree(x);
  }
  // No series in use with kind 1 derives bars mixed with lines.
  ChartXfer* x = ChXferAlloc();
  // Recounts a structure without any series, so that the conversion has no series kinds to go by.
  ChXferUsedSeries(x);
  x->chartKind = 1;
  ChartRecord* c = NewChart(CH_TYPE_LINE);
  ChXferToChart(c, x);
  EXPECT_EQ(ChGetType(c), CH_TYPE_BAR_LINE);
  ChXferFree(x);
  ChXferToChart(c, nullptr);  // nothing to apply
}

TEST_F(Xfer, ColoursWidthsAndHeadingsAsApplied) {
  // -2 and -1 apply white and black; the grid of kind 3 olive.
  EXPECT_EQ(ChXferChartColor(NewChart(1), -2), 18);
  EXPECT_EQ(ChXferChartColor(NewChart(1), -1), 19);
  EXPECT_EQ(ChXferChartColor(NewChart(1), 14), 23);
  EXPECT_EQ(ChXferChartColor(NewChart(1), 99), 19);  // outside the table: black
  EXPECT_EQ(ChXferLineStyleMap(4), 6);
  EXPECT_EQ(ChXferLineStyleMap(12), 7);

  ChartXfer* x = ChXferAlloc();
  ChXferDefaults(x);
  x->chartKind = 1;
  ChXferSeries& s = x->series[0];
  s.inUse = 1;
  s.kind = 1;  // lines
  s.markerStyle.pen.color = 2;
  s.markerStyle.pen.width = 1;
  s.markerStyle.pen.style = 0x33;
  s.markerStyle.markerShown = 1;
  s.markerStyle.marker = 3;
  // The copy is made before the values are allocated for series 0. After that, both series would
  // hold the same pointer and ChXferFree would release it twice.
  x->series[1] = s;
  x->series[1].markerStyle.pen.width = 255;
  x->series[1].markerStyle.markerShown = 0;
  ChXferUsedSeries(x);
  x->plot.gridKind = 3;
  x->plot.gridOn[1] = 1;
  // Heading 1 missing: heading 2's two lines become lines 1 and 2.
  x->heading1.present = 0;
  x->heading2.present = 1;
  std::strcpy(x->heading2.text, "Two\r\nThree");
  x->heading2.style.align = 2;
  x->axes[0].limits[2] = ChXferLimit{3.0, 1};
  x->xLabelsPresent = 1;
  s.values = static_cast<double*>(MMTempAlloc(3 * 8, 0));
  for (int k = 0; k < 3; ++k) s.values[k] = k + 1;
  s.pointCount = 3;
  x->slices[0].exploded = 1;
  x->slices[2].exploded = 1;  // the last slice too
  ChartRecord* c = NewChart(CH_TYPE_LINE);
  ChXferToChart(c, x);
  // Freed before the checks, so what they find must be held by the chart itself.
  ChXferFree(x);
  EXPECT_EQ(ChGetType(c), CH_TYPE_LINE);
  EXPECT_EQ(ChGetColor(c, 0, 1, -1, CH_VAR_EDGE), 21);
  EXPECT_EQ(ChGetLineStyle(c, 0, 1, -1), 3);
  EXPECT_EQ(ChGetLineWidth(c, 0, 1, -1), 0);  // width 1 and 255 both thinnest
  EXPECT_EQ(ChGetLineWidth(c, 0, 2, -1), 0);
  EXPECT_EQ(ChGetMarker(c, 0, 1, -1), 3);
  EXPECT_EQ(ChGetMarker(c, 0, 2, -1), 0);
  EXPECT_EQ(ChGetColor(c, 8, 2, 0, 0), 23);
  EXPECT_EQ(ChGetFlag(c, 8, 2, 2), 1);
  EXPECT_EQ(Text(c, 2, 1, -1), "Two");
  EXPECT_EQ(Text(c, 2, 2, -1), "Three");
  EXPECT_EQ(Text(c, 2, 3, -1), "");
  EXPECT_EQ(ChGetTextAttr(c, 2, 0, CH_TA_ALIGN), 2);
  EXPECT_EQ(ChGetOption(c, 6, 1, 0), 3);
  EXPECT_EQ(ChGetOption(c, 6, 1, 1), 0);
  EXPECT_EQ(ChGetSliceFlag(c, 0, 1, 1, 0), 1);
  EXPECT_EQ(ChGetSliceFlag(c, 0, 1, 2, 0), 0);
  EXPECT_EQ(ChGetSliceFlag(c, 0, 1, 3, 0), 1);
}

// ---- The older presentation records --------------------------------------------------------

TEST_F(Xfer, OlderRecordsCarryAChartWithItsTexts) {
  ChartRecord* c = NewChart(CH_TYPE_BAR);
  c->frame = RECT{100, 900, 700, 200};
  ChSetFlag(c, 2, 0, 0, 1);
  ChSetText("Line one", c, 2, 1, -1);
  ChSetText("Line two", c, 2, 2, -1);
  ChSetText("Line three", c, 2, 3, -1);
  const std::string longTitle(300, 't');
  ChSetText(longTitle.c_str(), c, 5, 1, 1);
  ChSetFlag(c, 4, 0, 0, 1);
  // Eight series of 600 doubles are 38400 bytes, more than the largest chunk of 30660, so at least
  // two chunk records are needed.
  for (int s = 1; s <= 8; ++s) {
    ChSetFlag(c, 0, s, 0, 1);
    ChSetText(("Series " + std::to_string(s)).c_str(), c, 4, s, 1);
    for (int k = 1; k <= 600; ++k) ChSetValue(c, 0, s, k, s + k * 0.25);
  }
  const std::string path = Dos("old.rec");
  IOFile* f = nullptr;
  ASSERT_EQ(IOOpen(path.c_str(), IO_RECORD_NEW, &f), 0u);
  ASSERT_EQ(ChSaveXfer(c, f), 0);
  ASSERT_EQ(IOClose(f, 0), 0u);

  // The records as the presentation reader meets them.
  ASSERT_EQ(IOOpen(path.c_str(), IO_RECORD_READ, &f), 0u);
  std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
  std::vector<int> tags;
  ChartXfer* x = nullptr;
  ChXferState* state = nullptr;
  uint16_t texts = 0;
  ChartRecord* back = nullptr;
  // The header record makes the structure and the state, the data records fill the structure, and
  // the end record turns both into a chart. The order matters: data read before the header would
  // find no structure.
  for (;;) {
    uint16_t tag = 0, n = 0;
    ASSERT_EQ(OspIOReadRec(f, &tag, &n, buffer.data()), 0u);
    if (tag == IO_END_RECORD) break;
    tags.push_back(tag);
    if (tag == CH_XFER_REC_HEADER) {
      ASSERT_EQ(n, CH_XFER_HEADER_SIZE);
      ASSERT_EQ(ChXferBegin(buffer.data(), n, &texts, &x, &state), 0);
    } else if (tag == CH_XFER_REC_END) {
      // Takes over the structure and the state. The test does not free them afterwards, and the
      // census would show it if they were left.
      back = ChXferEnd(context, x, state);
    } else {
      if (tag == CH_XFER_REC_CHUNK) EXPECT_EQ(n % CH_XFER_CHUNK_STEP, 0);
      ChXferReadData(tag, buffer.data(), n, x);
    }
  }
  IOClose(f, 1);
  ASSERT_NE(back, nullptr);
  charts.push_back(back);
  // Several chunks, the texts in slot order: legends 0-7, axis title 9, headings 12 and 13.
  int chunks = 0, strings = 0;
  for (int t : tags) {
    chunks += t == CH_XFER_REC_CHUNK;
    strings += t == CH_XFER_REC_TEXT;
  }
  EXPECT_GE(chunks, 2);
  // Eight legends, one axis title and two heading lines. The header announces the same number.
  EXPECT_EQ(strings, 11);
  EXPECT_EQ(texts, 11);
  EXPECT_EQ(tags.front(), CH_XFER_REC_HEADER);
  EXPECT_EQ(tags.back(), CH_XFER_REC_END);

  EXPECT_EQ(ChGetType(back), CH_TYPE_BAR);
  EXPECT_EQ(back->frame.left, 100);
  EXPECT_EQ(back->frame.top, 900);
  EXPECT_EQ(back->frame.right, 700);
  EXPECT_EQ(back->frame.bottom, 200);
  EXPECT_EQ(Text(back, 2, 1, -1), "Line one");
  EXPECT_EQ(Text(back, 2, 2, -1), "Line two");
  EXPECT_EQ(Text(back, 2, 3, -1), "");  // the third line is not part of this form
  EXPECT_EQ(Text(back, 4, 8, 1), "Series 8");
  EXPECT_EQ(ChCountSeries(back), 8);
  EXPECT_EQ(ChItemCount(back, 0, 8), 600);
  EXPECT_EQ(Value(back, 8, 600), 8 + 600 * 0.25);
  // The chart keeps at most 50 characters of a title it is given back.
  EXPECT_EQ(Text(back, 5, 1, 1), Text(c, 5, 1, 1).substr(0, 50));
}

TEST_F(Xfer, OlderTextRecordsThatDoNotFit) {
  ChartXfer* x = nullptr;
  ChXferState* state = nullptr;
  uint8_t header[CH_XFER_HEADER_SIZE] = {};
  OspPut16(header + 34, 9);  // a count that disagrees with the records changes nothing
  uint16_t count = 0;
  ASSERT_EQ(ChXferBegin(header, sizeof header, &count, &x, &state), 0);
  EXPECT_EQ(count, 9);
  Stream s;
  // Series 1 is then the last in use. The chunk has to be read before the texts, since whether a
  // legend is kept depends on that.
  s.Values(1, 2, 0, {1, 2}).End();
  ChXferReadData(CH_XFER_REC_CHUNK, s.b.data(), static_cast<uint16_t>(s.b.size()), x);
  auto text = [&](const std::string& t, int slot) {
    // A text record is the characters, a zero and a two-byte slot number, low byte first, at the
    // very end.
    std::vector<uint8_t> r(t.begin(), t.end());
    r.push_back(0);
    r.push_back(static_cast<uint8_t>(slot));
    r.push_back(static_cast<uint8_t>(slot >> 8));
    ChXferReadData(CH_XFER_REC_TEXT, r.data(), static_cast<uint16_t>(r.size()), x);
  };
  // Series 0 has no values, but its slot lies before the last series in use, so the legend is
  // kept.
  text("first series", 0);      // not past the last series in use
  text("second series", 1);     // in use
  text("third series", 2);      // past the last series in use: dropped
  // The longest text that fits, 255 characters. The next one, of 300, has to be cut to the same
  // length without spilling into what follows. Slots 10 and 11 are the axis titles 1 and 2.
  text(std::string(255, 'a'), 10);
  text(std::string(300, 'b'), 11);
  // Slot 7 is a legend well past the last series in use, and slot 400 belongs to no text at all;
  // both must leave the structure alone.
  text("nowhere", 7);
  text("far away", 400);
  const uint8_t tiny[2] = {5, 0};
  ChXferReadData(CH_XFER_REC_TEXT, tiny, 2, x);  // too short for a text and a slot
  ChXferReadData(CH_XFER_REC_TEXT, tiny, 0, x);
  EXPECT_STREQ(x->series[0].legend, "first series");
  EXPECT_STREQ(x->series[1].legend, "second series");
  EXPECT_STREQ(x->series[2].legend, "");
  EXPECT_EQ(std::string(x->axisTitles[1].t.text), std::string(255, 'a'));
  EXPECT_EQ(std::string(x->axisTitles[2].t.text), std::string(255, 'b'));
  // There is no end record here to take over the structure and the state, so the test frees both.
  ChXferFreeState(state);
  ChXferFree(x);
}

TEST_F(Xfer, AFailedWriteIsTheAnswer) {
  // Values enough for several blocks of the file's buffer to reach the disk.
  ChartRecord* c = NewChart(CH_TYPE_BAR);
  // Eight series of 2000 doubles, 128000 bytes of values.
  for (int s = 1; s <= 8; ++s) {
    ChSetFlag(c, 0, s, 0, 1);
    for (int k = 1; k <= 2000; ++k) ChSetValue(c, 0, s, k, k);
  }
  for (int calls : {0, 1, 3}) {
    IOFile* f = nullptr;
    const std::string path = Dos("fail" + std::to_string(calls) + ".rec");
    ASSERT_EQ(IOOpen(path.c_str(), IO_RECORD_NEW, &f), 0u);
    // Set after the open, so that the failure meets the writing, and taken back before the close.
    IOFailAfter(calls);
    EXPECT_NE(ChWriteXfer(c, f), 0) << calls;
    IOFailAfter(-1);
    IOClose(f, 1);
    // Clears the errors this round may have raised, so the next one starts without them.
    ErrClear();
  }
  // Without a chart there is nothing to write, which counts as success, and the null file is not
  // used.
  EXPECT_EQ(ChWriteXfer(nullptr, nullptr), 0);
}

// ---- Chart files ---------------------------------------------------------------------------

TEST_F(Xfer, ChartFilesImportThroughTheirStream) {
  Stream s;
  s.E(0x203F, Bytes().U16(0).U16(11));
  s.E(0x2006, Bytes().U16(1).U16(1).U16(1));
  s.E(0x2011, Bytes().Style(-1, 0, 0, 0).Zeros(16).U8(1).Text("Imported"));
  s.E(0x200B, Bytes().U8(0).Text("Alpha"));
  s.Values(0, 3, 0, {3, 6, 9});
  // Makes series 0 a bar series, which together with chart kind 1 gives the bar chart expected
  // below.
  s.E(0x2041, Bytes().U8(0).U8(2));
  s.E(0x200D, Bytes().U16(0).U16(3).Text("A"));
  s.End();
  const std::string path = WriteChartFile("good.cht", s.b);
  ChartRecord* c = ChImportChartFile(context, path.c_str(), CH_IMPORT_CHART_FILE, nullptr);
  ASSERT_NE(c, nullptr) << ErrCount(0, nullptr, nullptr);
  charts.push_back(c);
  EXPECT_EQ(ChGetType(c), CH_TYPE_BAR);
  EXPECT_EQ(Text(c, 2, 1, -1), "Imported");
  EXPECT_EQ(Text(c, 4, 1, 1), "Alpha");
  EXPECT_EQ(Text(c, 6, 1, 1), "A");
  EXPECT_EQ(Value(c, 1, 3), 9);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);

  // Cut before its end element, or not a chart file at all: no chart, a read error.
  for (const std::string& name : {std::string("cut.cht"), std::string("other.cht")}) {
    // The last four bytes are the end element and nothing else, so the file holds whole elements
    // but never says it is finished. The import refuses that, although a parse from memory accepts
    // a stream without an end.
    const std::string p = name == "cut.cht" ? WriteChartFile(name, s.b, s.b.size() - 4) : Dos(name);
    if (name == "other.cht") {
      IOFile* f = nullptr;
      ASSERT_EQ(IOOpen(p.c_str(), IO_RECORD_NEW, &f), 0u);
      const uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
      // The file is a proper record file, but its only record is not the header that
      // WriteChartFile puts first.
      IOPutRec(f, 0x3000, 6, junk);
      IOClose(f, 0);
    }
    EXPECT_EQ(ChImportChartFile(context, p.c_str(), CH_IMPORT_CHART_FILE, nullptr), nullptr) << name;
    DWORD id = 0;
    // Exactly one error for each file. The list is cleared at the end of the round, or the second
    // file would count the first one's error too.
    EXPECT_EQ(ErrCount(0, nullptr, &id), 1) << name;
    EXPECT_EQ(id, CH_ERR_READ);
    ErrClear();
  }
}

}  // namespace
