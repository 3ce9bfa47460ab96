// The metafile reader on hand-made element streams and on files a plotting
// library wrote: the probe, the page mapping, the descriptor checks, the
// attribute rules, every primitive and the stream's partitions and pads.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/cgm.h"
#include "files/iofile.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"
#include "tests/files/cgm_builder.h"

using namespace edit_test;
using cgmtest::Cgm;
using cgmtest::Params;

namespace {

// What one read gave: the reader's result code and the number of objects it made. The two are
// independent, since a walk that ends early still counts the objects made before it stopped.
struct Read {
  int16_t result;
  int made;
};
Read ReadCgm(const Cgm& c) {
  Read r{};
  r.result = CgmReadBytes(Pres(), c.bytes.data(), c.bytes.size(), &r.made);
  return r;
}

// The count is asked first to size the buffer. One spare element keeps the buffer non-empty for an
// object without points, and the final resize takes it off again.
std::vector<POINT> Outline(OogsObject* o) {
  uint16_t n = 0;
  OogsGetPoints(o, PP_VERTEXCOUNT, &n);
  std::vector<POINT> p(n + 1u);
  OogsGetPoints(o, PP_VERTICES, p.data());
  p.resize(n);
  return p;
}
OogsLong Attr(OogsObject* o, uint16_t code) {
  OogsLong v = 0;
  OogsGetAttr(o, code, &v);
  return v;
}
// A file that cannot be opened gives an empty vector, not an error, so a wrong or unset data
// folder shows up only in the checks of the caller.
std::vector<uint8_t> FileBytes(const char* name) {
  const char* dir = std::getenv("TAV_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A polyline through the points, as one element.
Params Points(std::initializer_list<std::pair<int, int>> pts) {
  Params p;
  for (auto [x, y] : pts) p.W(x).W(y);
  return p;
}

class CgmRead : public filter_test::FilterFixture {};

// The first word packs class << 12, id << 5 and a length of up to 31. 0x0020 is class 0, id 1 with
// length 0, and 0x003F is the same element with 31, the long form, so both pass. 0x0040 has id 2
// and 0x1020 has class 1, so both fail, as do streams too short to hold a word.
TEST_F(CgmRead, ProbeTakesBeginMetafileWithAnyLength) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t want;
  } cases[] = {
      {{0x00, 0x20}, 1}, {{0x00, 0x3F, 0x00, 0x02}, 1}, {{0x00, 0x40}, 0}, {{0x10, 0x20}, 0}, {{0x00}, 0}, {{}, 0}};
  Go([&] {
    const std::string path = std::string(std::getenv("HOME")) + "/probe.cgm";
    for (const Case& c : cases) {
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the reader opens it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
      IOFile* f = nullptr;
      ASSERT_EQ(IOOpen(("C:" + path).c_str(), 0x21, &f), 0u);
      EXPECT_EQ(CGMIsMetafile(f), c.want) << c.bytes.size();
      IOClose(f, 1);
    }
  });
}

// Without an extent of its own a metafile spans 0 to 32767 both ways. That range goes onto a
// square as wide as the page's shorter side. Page y grows upward, so the square starts at the
// bottom edge.
TEST_F(CgmRead, MapsTheDefaultExtentOntoTheLowerLeftSquare) {
  Go([] {
    const RECT r = Pres()->pageRect;
    const int side = std::min(r.right - r.left, r.top - r.bottom);
    Cgm c;
    c.Begin().E(4, 1, Points({{0, 0}, {32767, 32767}})).End();
    const Read got = ReadCgm(c);
    EXPECT_EQ(got.result, CGM_DONE);
    ASSERT_EQ(got.made, 1);
    const std::vector<POINT> p = Outline(Drawn().back());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, r.left);
    EXPECT_EQ(p[0].y, r.bottom);
    EXPECT_NEAR(p[1].x, r.left + side, 1);
    EXPECT_NEAR(p[1].y, r.bottom + side, 1);
  });
}

TEST_F(CgmRead, VdcExtentFillsThePageAndGssFilesDoubleTheScale) {
  Go([] {
    const RECT r = Pres()->pageRect;
    const int w = r.right - r.left, h = r.top - r.bottom;
    // An extent of the page's own proportions fills it.
    Cgm c;
    // The extent has as many units as the page, so the scale is 1 and the far corner must match
    // exactly.
    c.Begin().E(2, 6, {0, 0, w, h}).E(4, 1, Points({{0, 0}, {w, h}})).End();
    ReadCgm(c);
    std::vector<POINT> p = Outline(Drawn().back());
    EXPECT_EQ(p[1].x, r.right);
    EXPECT_EQ(p[1].y, r.top);
    // GSS*CGM with the extent from (-32768, -32768): (0, 0) lands on the corner.
    Cgm g;
    // The description string alone switches the mapping. Under the plain rule (0, 0) would fall in
    // the middle of this extent; here it is the corner, and the doubled scale lets 0 to 32767 fill
    // the length that all 65535 units would have had.
    g.Begin().E(1, 2, Params().S("made by GSS*CGM 2.0")).E(2, 6, {-32768, -32768, 32767, 32767});
    g.E(4, 1, Points({{0, 0}, {1000, 0}})).End();
    ReadCgm(g);
    p = Outline(Drawn().back());
    EXPECT_EQ(p[0].x, r.left);
    EXPECT_EQ(p[0].y, r.bottom);
    const double scale = 2.0 * std::min(double(w) / 65535, double(h) / 65535);
    EXPECT_NEAR(p[1].x, r.left + 1000 * scale, 1);
    // A zero extent keeps the mapping it had.
    Cgm z;
    // This extent is 0 wide and 895 high, so no scale can be worked out from it. 32767 therefore
    // still reaches the far side of the default square.
    z.Begin().E(2, 6, {5, 5, 5, 900}).E(4, 1, Points({{0, 0}, {32767, 0}})).End();
    ReadCgm(z);
    p = Outline(Drawn().back());
    EXPECT_NEAR(p[1].x, r.left + std::min(w, h), 1);
  });
}

// Each stream has a line, one element the reader does not take, and a second line. A count of 1
// shows that the first line stays and that the walk never reaches the second.
TEST_F(CgmRead, UnsupportedDescriptorValuesEndTheWalkKeepingWhatCameBefore) {
  Go([] {
    // The first cases are known elements with values outside the supported set, such as 32-bit
    // integers or colour mode 3. The cases from class 0, id 9 on are refused for the element
    // itself, whatever its parameters.
    struct Case {
      int cls, id;
      std::initializer_list<int> words;
    } cases[] = {{1, 4, {32}}, {1, 5, {0, 12, 52}}, {3, 1, {32}}, {1, 3, {2}}, {2, 2, {3}}, {0, 9, {}}, {9, 1, {}},
                 {5, 36, {}}, {4, 20, {}}};
    for (const Case& k : cases) {
      // Objects of earlier cases stay on the page, so only the growth of the list says what this
      // case drew.
      const size_t before = Drawn().size();
      Cgm c;
      c.Begin().E(4, 1, Points({{0, 0}, {100, 100}})).E(k.cls, k.id, k.words).E(4, 1, Points({{0, 0}, {50, 50}})).End();
      const Read got = ReadCgm(c);
      EXPECT_EQ(got.result, CGM_UNSUPPORTED) << k.cls << "," << k.id;
      EXPECT_EQ(got.made, 1);
      EXPECT_EQ(Drawn().size(), before + 1);
    }
  });
}

TEST_F(CgmRead, EdgeVisibilityFollowsTheElementListAndEdgesTakeTheFillColour) {
  Go([] {
    auto polygon = [](Cgm& c) { c.E(4, 7, Points({{0, 0}, {1000, 0}, {1000, 1000}})); };
    // Not listed: edges show, in the fill colour while no edge colour was set.
    Cgm a;
    // The list holds a count and then class and id pairs: one pair, (4, 7). Edge visibility is (5,
    // 30), which is absent, so the file cannot be expected to switch edges on and they show by
    // default.
    a.Begin().E(1, 11, {1, 4, 7}).E(5, 23, Params().B(4)).E(5, 22, {1});
    polygon(a);
    a.End();
    ReadCgm(a);
    OogsObject* o = Drawn().back();
    EXPECT_NE(Attr(o, ATTR_PENSTYLE), 8);
    EXPECT_EQ(Attr(o, ATTR_LINECOLOR), Attr(o, ATTR_FILLFG));
    EXPECT_EQ(Attr(o, ATTR_FILLSTYLE), 16);
    // Listed and never set: no edge.
    Cgm b;
    // Here (5, 30) is listed, so the file is taken to control its edges itself, and they stay
    // hidden until it turns them on.
    b.Begin().E(1, 11, {1, 5, 30});
    polygon(b);
    b.End();
    ReadCgm(b);
    EXPECT_EQ(Attr(Drawn().back(), ATTR_PENSTYLE), 8);
  });
}

TEST_F(CgmRead, DensePointListsAreThinned) {
  Go([] {
    // No outline here keeps more than 100 points: 101 and 500 both come down to 100, while exactly
    // 100 stay as they are. With step 0 the points nearly coincide, yet a list of three is left
    // alone, so closeness by itself removes nothing from a short list.
    struct Case {
      int cls, id, n, step;
      size_t want;
    } cases[] = {{4, 1, 101, 10, 100}, {4, 1, 100, 10, 100}, {4, 7, 500, 0, 100}, {4, 1, 3, 0, 3}};
    for (const Case& k : cases) {
      const RECT r = Pres()->pageRect;
      const double scale = std::min(r.right - r.left, r.top - r.bottom) / 32767.0;
      Params p;
      // The step is in page units, so dividing by the scale gives the metafile coordinate that the
      // reader will map back to it.
      for (int i = 0; i < k.n; ++i) p.W(static_cast<int>(std::lround(i * k.step / scale))).W(i % 2);
      Cgm c;
      c.Begin().E(4, k.id, p).End();
      ASSERT_EQ(ReadCgm(c).made, 1);
      EXPECT_EQ(Outline(Drawn().back()).size(), k.want) << k.n;
    }
  });
}

TEST_F(CgmRead, DisjointPolylinesMakeOneObjectPerPair) {
  Go([] {
    Cgm c;
    c.Begin().E(4, 2, Points({{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}})).End();
    // Five points give the pairs 1-2 and 3-4, and the fifth is left alone as an object of one
    // point.
    EXPECT_EQ(ReadCgm(c).made, 3);
    EXPECT_EQ(Outline(Drawn().back()).size(), 1u);
  });
}

TEST_F(CgmRead, ArcsBecomeCurvesAndPies) {
  Go([] {
    // A closed pie over 270 degrees: centre, end, two Bezier sections, centre.
    Cgm c;
    // Centre (10000, 10000), start direction (1000, 0), end direction (0, -1000), radius 4000,
    // then 0 for a pie. The directions are at 0 and 270 degrees; their length does not matter
    // because the radius is given separately.
    c.Begin().E(4, 16, {10000, 10000, 1000, 0, 0, -1000, 4000, 0}).End();
    ASSERT_EQ(ReadCgm(c).made, 1);
    OogsObject* pie = Drawn().back();
    EXPECT_EQ(OogsGetType(pie), OOGS_POLY);
    uint16_t sections = 0;
    OogsGetPoints(pie, PP_SECTIONCOUNT, &sections);
    EXPECT_EQ(sections, 3);
    EXPECT_EQ(Attr(pie, ATTR_CLOSED), 1);
    // An elliptical arc of diameters 100 and 40 is a circular arc of radius 100.
    Cgm e;
    // The half-diameters end at (600, 500) and (500, 540), and the arc is the quarter from (1, 0)
    // to (0, 1). A true ellipse would be 40 high, but the box is expected to be about 100 high, as
    // for a circle.
    e.Begin().E(2, 6, {0, 0, 1000, 1000}).E(4, 18, {500, 500, 600, 500, 500, 540, 1, 0, 0, 1}).End();
    ASSERT_EQ(ReadCgm(e).made, 1);
    RECT b = Box(Drawn().back());
    const double scale = std::min(Pres()->pageRect.right - Pres()->pageRect.left,
                                  Pres()->pageRect.top - Pres()->pageRect.bottom) / 1000.0;
    EXPECT_NEAR(b.top - b.bottom, 100 * scale, 100 * scale * 0.1);
    // Arcs without a centre or without angles end the walk.
    Cgm bad;
    // The three points lie on one line, so no circle passes through them.
    bad.Begin().E(4, 13, {0, 0, 10, 0, 20, 0}).End();
    EXPECT_EQ(ReadCgm(bad).result, CGM_UNSUPPORTED);
    Cgm same;
    // Both directions, (1, 0) and (2, 0), point the same way, so the arc has no angle to cover.
    same.Begin().E(4, 15, {0, 0, 1, 0, 2, 0, 50}).End();
    EXPECT_EQ(ReadCgm(same).result, CGM_UNSUPPORTED);
  });
}

TEST_F(CgmRead, TextTakesItsFaceAlignmentAndColour) {
  Go([] {
    Pres()->optimizeForShow = 1;  // the table then holds the three base faces only
    Cgm c;
    // Font index 5 is beyond the three faces in the table, and the text must still get one of
    // them. The text element itself carries its position, a final flag of 1 and then the string.
    c.Begin().E(5, 10, {5}).E(5, 15, {800}).E(5, 18, {2, 4}).E(4, 4, Params().Ws({1000, 1000, 1}).S("Hello")).End();
    ASSERT_EQ(ReadCgm(c).made, 1);
    EXPECT_EQ(CgmFontCount(), 3);
    OogsObject* t = Drawn().back();
    ASSERT_EQ(OogsGetType(t), OOGS_TEXT);
    // The font name comes back as a pointer carried in the attribute value, hence the cast before
    // the comparison.
    OogsLong face = 0;
    TextObjGetLevelAttr(t, 1, TXA_FONTNAME2, &face);
    EXPECT_STREQ(reinterpret_cast<const char*>(face), "Tms Rmn");
    EXPECT_EQ(Attr(t, TXA_QUAD), 1);
    EXPECT_EQ(Attr(t, TXA_VERTALIGN), 1);
    char text[32] = {};
    TextObjGetText(t, text, 0);
    EXPECT_STREQ(text, "Hello");
  });
}

TEST_F(CgmRead, ApplicationDataBracketsDropPolylinesAndShowEdges) {
  Go([] {
    Cgm c;
    // The first application data element opens the bracket and 0x454F closes it. The polyline
    // inside is dropped, while the polygon inside and the polyline after it are made, which gives
    // 2. The element list names (5, 30), so without the bracket the polygon would have no edge.
    c.Begin().E(1, 11, {1, 5, 30}).E(7, 2, {0x424F}).E(4, 1, Points({{0, 0}, {100, 100}}));
    c.E(4, 7, Points({{0, 0}, {100, 0}, {100, 100}})).E(7, 2, {0x454F}).E(4, 1, Points({{0, 0}, {100, 100}})).End();
    const Read got = ReadCgm(c);
    EXPECT_EQ(got.made, 2);
    const std::vector<OogsObject*> d = Drawn();
    EXPECT_EQ(Attr(d[d.size() - 2], ATTR_PENSTYLE), 7);  // the polygon's edge is the solid line
  });
}

TEST_F(CgmRead, ColourTablesWrapAndIndexesPastTheTableReadAsBlack) {
  Go([] {
    // Entry 255 wraps to 0; then index 0 names the stored colour.
    Cgm c;
    // The first byte is the starting index and the next three are red, green and blue, so this
    // stores pure red.
    c.Begin().E(5, 34, Params().B(255).B(255).B(0).B(0)).E(5, 4, Params().B(0)).E(4, 1, Points({{0, 0}, {9, 9}}));
    // The index precision must go to 16 bits first, since 5000 does not fit in the one-byte index
    // used above.
    c.E(1, 8, {16}).E(5, 4, {5000}).E(4, 1, Points({{0, 0}, {9, 9}})).End();
    ASSERT_EQ(ReadCgm(c).made, 2);
    const std::vector<OogsObject*> d = Drawn();
    // The attribute is an index into the palette, whose entry need not be pure red, so the checks
    // leave room on each component.
    const COLORREF red = Pres()->palColors[Attr(d[d.size() - 2], ATTR_LINECOLOR)];
    EXPECT_GT(GetRValue(red), 150);
    EXPECT_LT(GetGValue(red), 100);
    EXPECT_EQ(Pres()->palColors[Attr(d.back(), ATTR_LINECOLOR)], RGB(0, 0, 0));
  });
}

// Sixteen-bit direct colours over the full extent 0-65535, as plotting programs
// write them: a light grey fill stays light grey, a dark one dark.
TEST_F(CgmRead, SixteenBitDirectColoursScaleOverTheirWholeExtent) {
  Go([] {
    Cgm c;
    // The order matters: the precision comes before the extent because the extent's limits are
    // colour values too, and the direct mode comes before the first fill colour, which would
    // otherwise be read as an index.
    c.Begin().E(1, 7, {16}).E(1, 10, {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF}).E(2, 2, {1}).E(5, 22, {1});
    // 0xB333 is 0.7 of 0xFFFF, about 178 on a scale of 255, and 0x3333 is 0.2, or 51. The limits
    // of 140 and 110 keep the two apart while allowing for the nearest palette entry.
    c.E(5, 23, {0xB333, 0xB333, 0xB333}).E(4, 11, {0, 0, 100, 100});
    c.E(5, 23, {0x3333, 0x3333, 0x3333}).E(4, 11, {0, 0, 100, 100}).End();
    ASSERT_EQ(ReadCgm(c).made, 2);
    const std::vector<OogsObject*> d = Drawn();
    const COLORREF light = Pres()->palColors[Attr(d[d.size() - 2], ATTR_FILLFG)];
    const COLORREF dark = Pres()->palColors[Attr(d.back(), ATTR_FILLFG)];
    EXPECT_GT(GetRValue(light), 140);
    EXPECT_LT(GetRValue(dark), 110);
    EXPECT_GT(GetRValue(light), GetRValue(dark));
  });
}

TEST_F(CgmRead, LongStringsAndPartitionsAreReadPast) {
  Go([] {
    Pres()->optimizeForShow = 1;
    const std::string s300(300, 'x');
    Params text;
    // A string of 300 is too long for a length byte, so it is written as 255 and a length word.
    // The element then has 309 bytes, which forces the long form and a pad byte.
    text.Ws({0, 0, 1}).S(s300);
    Params many;
    for (int i = 0; i < 40; ++i) many.W(i);
    Cgm c;
    // The 40 words are 80 bytes in partitions of 20, 30 and 30. The text and line after them come
    // out right only if every partition and pad was stepped over exactly.
    c.Begin().Parts(7, 1, many, {20, 30, 30}).E(4, 4, text).E(4, 1, Points({{0, 0}, {5, 5}})).End();
    const Read got = ReadCgm(c);
    EXPECT_EQ(got.result, CGM_DONE);
    ASSERT_EQ(got.made, 2);
    const std::vector<OogsObject*> d = Drawn();
    std::vector<char> buffer(400);
    TextObjGetText(d[d.size() - 2], buffer.data(), 0);
    // The string is cut to 256 characters, but all 300 must be consumed for the next element to be
    // found.
    EXPECT_EQ(std::strlen(buffer.data()), 256u);
  });
}

TEST_F(CgmRead, DamagedStreamsEndCleanly) {
  Go([] {
    Cgm good;
    good.Begin().E(4, 7, Points({{0, 0}, {100, 0}, {100, 100}})).E(4, 1, Points({{0, 0}, {100, 100}})).End();
    // Every cut of the stream reads without harm.
    for (size_t n = 0; n <= good.bytes.size(); ++n) {
      // The count is optional, so null may be passed. Cuts of 0 and 1 bytes do not even hold the
      // first word, hence the separate result below.
      const int16_t r = CgmReadBytes(Pres(), good.bytes.data(), n, nullptr);
      if (n < 2) EXPECT_EQ(r, CGM_NOT_METAFILE);
    }
    // A length that runs past the end, and a first element that is not BEGIN METAFILE.
    const std::vector<uint8_t> oversized = {0x00, 0x22, 0x01, 'A', 0x40, 0xFF, 0x7F, 0xFF, 0, 0};
    EXPECT_LT(CgmReadBytes(Pres(), oversized.data(), oversized.size(), nullptr), 0);
    const std::vector<uint8_t> wrong = {0x00, 0x40};
    EXPECT_EQ(CgmReadBytes(Pres(), wrong.data(), wrong.size(), nullptr), CGM_NOT_METAFILE);
    // A point element without points.
    Cgm empty;
    empty.Begin().E(4, 7).End();
    EXPECT_EQ(ReadCgm(empty).result, CGM_UNSUPPORTED);
  });
}

TEST_F(CgmRead, FilesOfAPlottingLibraryImport) {
  Go([] {
    for (const char* name : {"plotutils_line.cgm", "plotutils_styled.cgm"}) {
      const std::vector<uint8_t> bytes = FileBytes(name);
      ASSERT_FALSE(bytes.empty()) << name;
      int made = 0;
      // The result is not checked, since a file may end at an unsupported element and still bring
      // in its drawing; what counts is that more than three objects arrive.
      CgmReadBytes(Pres(), bytes.data(), bytes.size(), &made);
      EXPECT_GT(made, 3) << name;
    }
    // A version 3 file meets an element outside the set at once: nothing comes in.
    const std::vector<uint8_t> v3 = FileBytes("plotutils_v3.cgm");
    // Starting at -1 shows that the reader sets the count to 0 itself, even when it refuses the
    // file.
    int made = -1;
    EXPECT_EQ(CgmReadBytes(Pres(), v3.data(), v3.size(), &made), CGM_UNSUPPORTED);
    EXPECT_EQ(made, 0);
  });
}

TEST_F(CgmRead, ImportReportsFilesThatGiveNothing) {
  Go([] {
    ErrClear();
    EXPECT_EQ(CGMImport(Pres(), "C:\\NO\\SUCH\\FILE.CGM"), 0);
    // Only the last error is compared, as opening may report others before it. The format failure
    // below must be the sole entry.
    EXPECT_EQ(TakeErrors().back(), ERR_CGM_OPEN);
    const std::string path = std::string(std::getenv("HOME")) + "/bad.cgm";
    // The text begins with 0x6E6F, which reads as class 6, so it fails at the first element.
    std::ofstream(path, std::ios::binary) << "not a metafile";
    EXPECT_EQ(CGMImport(Pres(), ("C:" + path).c_str()), 0);
    EXPECT_EQ(TakeErrors(), std::vector<DWORD>{ERR_CGM_FORMAT});
  });
}

}  // namespace
