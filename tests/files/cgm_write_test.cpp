// The metafile writer: what each kind of object becomes, attribute elements only
// on change, the mapping onto VDCs, and files that read back through our reader
// and through the office suite's metafile import.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/chart/gallery_answer.h"
#include "chart/draw/chobjpres.h"
#include "edit/palette.h"
#include "files/cgm.h"
#include "files/filters/decomp.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"

using namespace edit_test;

namespace {

// One metafile element taken apart: its class, its number within the class and its parameter
// bytes. The tests know elements by the pair of class and id from the CGM standard, so (4, 7) is a
// POLYGON and (5, 23) a FILL COLOUR.
struct Element {
  int cls, id;
  std::vector<uint8_t> p;
  // Reads parameter i as a signed 16-bit number, high byte first: FF 9C gives -100. The index
  // counts words, not bytes, and must stay below Words(), because the bytes are indexed directly.
  int W(size_t i) const { return static_cast<int16_t>(p[2 * i] << 8 | p[2 * i + 1]); }
  size_t Words() const { return p.size() / 2; }
};

// The elements of a file as we write it (single partitions, even lengths).
std::vector<Element> Elements(const std::vector<uint8_t>& b) {
  std::vector<Element> out;
  size_t at = 0;
  // At least two bytes must be left for a header word, so a single byte at the end of the file is
  // passed over.
  while (at + 2 <= b.size()) {
    const int w = b[at] << 8 | b[at + 1];
    at += 2;
    // The header word packs 4 bits of class, 7 bits of id and 5 bits of length. 0x40F4 splits into
    // class 4, id 7 and 20 bytes, the polygon of five points that a rectangle becomes.
    size_t n = w & 31;
    bool more = false;
    std::vector<uint8_t> p;
    // A length of 31 is the mark of the long form: a separate word follows whose low 15 bits are
    // the length and whose top bit says that another partition comes after this one.
    if (n == 31) {
      do {
        const int l = b[at] << 8 | b[at + 1];
        at += 2;
        more = (l & 0x8000) != 0;
        n = l & 0x7FFF;
        p.insert(p.end(), b.begin() + long(at), b.begin() + long(at + n));
        at += n;
      } while (more);
    } else {
      p.assign(b.begin() + long(at), b.begin() + long(at + n));
      at += n;
    }
    // Elements start on even offsets. The padding byte is not counted in the length, so 5
    // parameter bytes take up 6 and the reader must step over the last one, or the next header
    // would be read one byte off.
    if (n % 2) ++at;
    out.push_back({w >> 12, (w >> 5) & 0x7F, p});
  }
  return out;
}

// HOME must be set here, since a std::string cannot be built from a null pointer.
std::string Home() { return std::getenv("HOME"); }

// Exports the current presentation and takes the file apart. The writer is given the path behind a
// "C:" prefix while the test opens the bare path, so the check also relies on both naming the same
// file. A second export under the same name replaces what the first one wrote.
std::vector<Element> Export(const std::string& name = "page.cgm") {
  const std::string path = Home() + "/" + name;
  EXPECT_EQ(CGMExport(Pres(), ("C:" + path).c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  return Elements({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// The elements after BEGIN PICTURE BODY's colour table and control elements.
std::vector<Element> Body(const std::vector<Element>& all) {
  std::vector<Element> out;
  bool in = false;
  for (const Element& e : all) {
    // END PICTURE stops the walk, which also leaves out the elements that close the metafile.
    if (e.cls == 0 && e.id == 5) break;
    if (in && !(e.cls == 5 && e.id == 34) && e.cls != 3) out.push_back(e);
    // The flag is raised after the test above, so BEGIN PICTURE BODY itself is not taken into the
    // result.
    if (e.cls == 0 && e.id == 4) in = true;
  }
  return out;
}

size_t Count(const std::vector<Element>& es, int cls, int id) {
  size_t n = 0;
  // The comparison yields 0 or 1, which is added to the sum.
  for (const Element& e : es) n += e.cls == cls && e.id == id;
  return n;
}

// The tests count elements over the whole page, so what a new presentation already holds has to go
// first.
void ClearPage() {
  for (OogsObject* o : Drawn()) OogsDeleteObject(o);
}

class CgmWrite : public filter_test::FilterFixture {};

TEST_F(CgmWrite, RectanglesWriteFivePointPolygonsAndTheirStyleOnce) {
  Go([] {
    ClearPage();
    Rect(100, 900, 900, 100);
    Rect(1000, 1900, 1900, 1000);
    const std::vector<Element> body = Body(Export());
    EXPECT_EQ(Count(body, 4, 7), 2u);
    EXPECT_EQ(Count(body, 5, 23), 1u);  // FILL COLOUR once for both
    // EDGE COLOUR is held back in the same way: the second rectangle has the first one's style, so
    // nothing about it needs to be said again.
    EXPECT_EQ(Count(body, 5, 29), 1u);
    // Ten words are five points of an x and a y, one point more than a rectangle has corners.
    for (const Element& e : body)
      if (e.cls == 4 && e.id == 7) EXPECT_EQ(e.Words(), 10u);
  });
}

TEST_F(CgmWrite, InvisibleShapesWriteNothingAndHollowOnesAnEmptyInterior) {
  Go([] {
    ClearPage();
    OogsObject* hidden = Rect(100, 900, 900, 100);
    // Pen style 8 together with fill style 15 leaves nothing to see. Either one alone would still
    // leave an edge or an interior to write.
    OogsSetAttr(hidden, ATTR_PENSTYLE, 8);
    OogsSetAttr(hidden, ATTR_FILLSTYLE, 15);
    std::vector<Element> body = Body(Export());
    EXPECT_EQ(Count(body, 4, 7), 0u);
    // The pen becomes visible again while the fill stays at 15, so the shape now has to be
    // written, but with nothing inside its edge.
    OogsSetAttr(hidden, ATTR_PENSTYLE, 7);
    body = Body(Export());
    ASSERT_EQ(Count(body, 4, 7), 1u);
    bool empty = false;
    // (5, 22) is INTERIOR STYLE, and its value 4 means empty in CGM. One such element anywhere in
    // the body is enough.
    for (const Element& e : body) empty |= e.cls == 5 && e.id == 22 && e.W(0) == 4;
    EXPECT_TRUE(empty);
  });
}

TEST_F(CgmWrite, EllipsesAreWrittenAsTheirOutline) {
  Go([] {
    ClearPage();
    Ellipse(100, 900, 900, 100);
    const std::vector<Element> body = Body(Export());
    // The ellipse has to come out as one POLYGON. More than 20 words means more than ten points,
    // which tells a real outline from the five points of a plain box.
    ASSERT_EQ(Count(body, 4, 7), 1u);
    for (const Element& e : body)
      if (e.cls == 4 && e.id == 7) EXPECT_GT(e.Words(), 20u);
    EXPECT_EQ(Drawn().size(), 1u);  // the converted copy is gone again
  });
}

TEST_F(CgmWrite, MarkedLinesWritePolylineThenMarkers) {
  Go([] {
    ClearPage();
    OogsObject* l = Line({100, 100}, {900, 500});
    OogsSetAttr(l, ATTR_MARKERSYMBOL, 6);
    OogsSetAttr(l, ATTR_MARKERSHOWN, 1);
    const std::vector<Element> body = Body(Export());
    std::vector<std::pair<int, int>> order;
    // Zero is not an expected value, so an element that is missing from the file fails the
    // comparisons below.
    int markerType = 0, markerSize = 0;
    for (const Element& e : body) {
      // Just the drawing elements go into the order list; attributes written between the line and
      // its markers do not matter here.
      if (e.cls == 4) order.push_back({e.cls, e.id});
      if (e.cls == 5 && e.id == 6) markerType = e.W(0);
      if (e.cls == 5 && e.id == 7) markerSize = e.W(0);
    }
    // POLYLINE is (4, 1) and POLYMARKER (4, 3). Later elements are drawn over earlier ones, so
    // this order puts the markers on top of the line.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{4, 1}, {4, 3}}));
    // The program's marker symbol 6 maps to CGM's marker type 3, the asterisk.
    EXPECT_EQ(markerType, 3);
    EXPECT_EQ(markerSize, 350);
  });
}

TEST_F(CgmWrite, TheExtentTakesInThePageOriginAndTheBackgroundIsAsShown) {
  Go([] {
    ClearPage();
    Rect(1000, 3000, 3000, 1000);
    // The extent and the background stand before the picture body, so this test looks through the
    // full element list and not through Body().
    const std::vector<Element> all = Export();
    // A page can take its look from a master, which may have a master of its own. The background
    // compared here is that of the last page in this chain.
    GPage* root = Page();
    while (root->master) root = root->master;
    const COLORREF shown = Pres()->palColors[root->colour1];
    int backgrounds = 0;
    for (const Element& e : all) {
      // VDC EXTENT begins with its first corner. It must be 0, 0 although the rectangle starts at
      // 1000, 1000, so the extent is not shrunk to the drawn objects.
      if (e.cls == 2 && e.id == 6) {
        EXPECT_EQ(e.W(0), 0);
        EXPECT_EQ(e.W(1), 0);
      }
      if (e.cls == 2 && e.id == 7) {
        ++backgrounds;
        EXPECT_EQ(RGB(e.W(0), e.W(1), e.W(2)), shown);
      }
    }
    // The comparison inside the loop proves nothing if no BACKGROUND COLOUR was met, so the number
    // of them is checked as well.
    EXPECT_EQ(backgrounds, 1);
  });
}

TEST_F(CgmWrite, TheFileCarriesThePalettesColoursAndLeavesIndexZeroToTheBackground) {
  Go([] {
    ClearPage();
    Rect(1000, 3000, 3000, 1000, 1, 0);  // filled with palette colour 0
    // The output-colours mode for a printer without colour turns the screen's
    // colours grey; the file keeps the palette's own.
    const int16_t colourDevice = Pres()->colourDevice;
    Pres()->colourDevice = 0;
    PalSetOutputMode(Pres(), 1);
    // Makes sure the mode really changed a colour on the screen. If both values were equal, the
    // comparisons below would pass without proving which of the two the file holds.
    ASSERT_NE(Pres()->palColors[3], PalColor(Pres(), 3));
    const std::vector<Element> all = Export();
    // Mode and device are put back as soon as the file has been read, so that later work in this
    // presentation sees the usual colours.
    PalSetOutputMode(Pres(), 0);
    Pres()->colourDevice = colourDevice;
    int tables = 0, fill = -1;
    std::vector<COLORREF> table;
    for (const Element& e : all) {
      if (e.cls == 5 && e.id == 23) fill = e.W(0);
      if (e.cls == 5 && e.id == 34) {
        // After the start index in word 0 come triples of red, green and blue. The entries are
        // gathered in file order, so table[0] is the colour of index 1.
        for (size_t w = 1; w + 2 < e.Words(); w += 3) table.push_back(RGB(e.W(w), e.W(w + 1), e.W(w + 2)));
        ++tables;
        // The table starts at index 1: index 0 is the background's.
        EXPECT_EQ(e.W(0), 1);
        // Entry i begins at word 3 * i - 2: for index 3 that is words 7, 8 and 9.
        for (uint32_t i : {1u, 3u, 9u, 12u})
          EXPECT_EQ(RGB(e.W(3 * i - 2), e.W(3 * i - 1), e.W(3 * i)), PalColor(Pres(), i)) << i;
      }
      // The background also has to come from the palette's own colours and not from the greyed
      // ones.
      if (e.cls == 2 && e.id == 7) EXPECT_EQ(RGB(e.W(0), e.W(1), e.W(2)), PalColor(Pres(), 12));
    }
    EXPECT_EQ(tables, 1);
    // Palette colour 0 is written as the library's entry of the same colour.
    ASSERT_GE(fill, 1);
    // Both bounds are asserted before the index is used. A fill of 1 means table[0], hence the
    // subtraction below; the starting value -1 catches a file without a FILL COLOUR.
    ASSERT_LE(static_cast<size_t>(fill), table.size());
    EXPECT_EQ(table[static_cast<size_t>(fill) - 1], PalColor(Pres(), 0));
  });
}

TEST_F(CgmWrite, StylesSurviveAWriteAndARead) {
  Go([] {
    ClearPage();
    // The eight pen styles differ from one another, and so do the eight fill patterns, so two
    // values that fall together in the file show up as a wrong list afterwards.
    struct Shape {
      int style, pattern, symbol;
    } shapes[] = {{7, 16, 0}, {5, 10, 0}, {1, 9, 0}, {3, 11, 0}, {6, 13, 0}, {2, 12, 0}, {4, 14, 0}, {9, 15, 0}};
    int x = 100;
    for (const Shape& s : shapes) {
      OogsObject* r = Rect(x, 900, x + 300, 100);
      OogsSetAttr(r, ATTR_PENSTYLE, s.style);
      OogsSetAttr(r, ATTR_FILLSTYLE, s.pattern);
      x += 400;
    }
    // These shapes are open lines, so after the import they can be told from the rectangles by
    // their closed attribute.
    for (int symbol : {1, 2, 3, 4, 6, 9, 10}) {
      OogsObject* l = Line({POINT{static_cast<int16_t>(x), 100}}, {static_cast<int16_t>(x + 200), 600});
      OogsSetAttr(l, ATTR_MARKERSYMBOL, symbol);
      OogsSetAttr(l, ATTR_MARKERSHOWN, 1);
      x += 300;
    }
    const std::string path = Home() + "/styles.cgm";
    ASSERT_EQ(CGMExport(Pres(), ("C:" + path).c_str()), 1);
    // The page is emptied between writing and reading, so what is collected below can come from
    // the file alone.
    ClearPage();
    ASSERT_EQ(CGMImport(Pres(), ("C:" + path).c_str()), 1);
    std::vector<int> styles, patterns, symbols;
    for (OogsObject* o : Drawn()) {
      OogsLong closed = 0, v = 0;
      OogsGetAttr(o, ATTR_CLOSED, &closed);
      OogsGetAttr(o, ATTR_MARKERSYMBOL, &v);
      // Symbols are collected before open shapes are skipped, since it is the open lines that
      // carry markers. The rectangles answer 0 and add nothing.
      if (v) symbols.push_back(static_cast<int>(v));
      if (!closed) continue;
      OogsGetAttr(o, ATTR_PENSTYLE, &v);
      styles.push_back(static_cast<int>(v));
      OogsGetAttr(o, ATTR_FILLSTYLE, &v);
      patterns.push_back(static_cast<int>(v));
    }
    // The lists are compared in order, so the import must also keep the order in which the shapes
    // were drawn.
    EXPECT_EQ(styles, (std::vector<int>{7, 5, 1, 3, 6, 2, 4, 9}));
    EXPECT_EQ(patterns, (std::vector<int>{16, 10, 9, 11, 13, 12, 14, 15}));
    EXPECT_EQ(symbols, (std::vector<int>{1, 2, 3, 4, 6, 9, 10}));
  });
}

TEST_F(CgmWrite, TextRunsWriteTheirFace) {
  Go([] {
    ClearPage();
    Pres()->optimizeForShow = 1;
    RectStyle s = Style();
    // The text's frame gets neither pen nor fill, which keeps its box out of the file.
    s.line.style = 8;
    s.fill.style = 15;
    const RECT box{1000, 3000, 1000, 3000};
    OogsObject* t = TextObjCreateStyled(Ctx(), &box, &s);
    ASSERT_NE(t, nullptr);
    TextObjAppendLevelText(t, "Hello", 5, 1);
    OogsSetAttr(t, TXA_FONTNAME2, reinterpret_cast<OogsLong>("Courier"));
    const std::vector<Element> body = Body(Export());
    // A text may be split into several TEXT elements, so at least one is asked for and not an
    // exact number.
    ASSERT_GE(Count(body, 4, 4), 1u);
    int font = 0;
    for (const Element& e : body)
      if (e.cls == 5 && e.id == 10) font = e.W(0);
    EXPECT_EQ(font, 3);  // "Courier" is the table's third face
  });
}

TEST_F(CgmWrite, AChartIsWrittenAsThePiecesOfItsSeries) {
  Go([] {
    ClearPage();
    // The polygons of the emptied page are counted first and added to the expected number at the
    // end.
    const size_t without = Count(Body(Export()), 4, 7);  // the Looksheet's own
    // Graph New's gallery is answered with OK from its own message loop.
    plat::test::SetIdleScript({[] { gallery_test::PressGallery(IDOK); }});
    OogsObject* chart = ChObjGraphNew(Pres());
    ASSERT_NE(chart, nullptr);
    // What the file should hold: a polygon for every bar the series are broken
    // into and for every rectangle and closed shape the chart holds itself.
    size_t bars = 0, boxes = 0;
    // The walk tells the callback whether a piece was made for it. Made pieces belong to the
    // callback, which must delete them; the others are the chart's own members and must stay.
    ChartDecompose(Pres(), chart, [&](OogsObject* o, int made, int) {
      OogsLong pen = 0, fill = 0;
      OogsGetAttr(o, ATTR_PENSTYLE, &pen);
      OogsGetAttr(o, ATTR_FILLSTYLE, &fill);
      OogsLong closed = 0;
      OogsGetAttr(o, ATTR_CLOSED, &closed);
      // A rectangle counts as it is and a polygon when it is closed, unless the pair of pen 8 and
      // fill 15 hides it, since hidden shapes write no polygon.
      const bool shown = (OogsGetType(o) == OOGS_RECT || (OogsGetType(o) == OOGS_POLY && closed)) && !(pen == 8 && fill == 15);
      if (made) {
        bars += shown;
        OogsDeleteObject(o);
      } else {
        boxes += shown;
      }
    });
    // With no bars the sum below could still match, and the series would go untested.
    ASSERT_GT(bars, 0u);
    // Counted after the walk above has deleted its pieces and before the export, so a difference
    // afterwards can be laid to the export.
    const size_t objects = Drawn().size();
    const std::vector<Element> body = Body(Export());
    EXPECT_EQ(Count(body, 4, 7), without + bars + boxes);
    // The pieces made for the file are gone again; the chart is as it was.
    EXPECT_EQ(Drawn().size(), objects);
    EXPECT_EQ(Drawn().back(), chart);
  });
}

TEST_F(CgmWrite, AnUncreatableFileIsReported) {
  Go([] {
    // Older messages are cleared first, so the newest one belongs to this export.
    ErrClear();
    EXPECT_EQ(CGMExport(Pres(), "C:\\NO\\SUCH\\DIR\\X.CGM"), 0);
    EXPECT_EQ(TakeErrors().back(), ERR_CGM_OPEN);
  });
}

// The office suite's metafile import reads what we write: a red rectangle and a
// blue line come out of its drawing export in their colours.
TEST_F(CgmWrite, TheOfficeSuiteReadsTheFile) {
  if (!std::filesystem::exists("/usr/bin/soffice")) GTEST_SKIP() << "no office suite to read the file";
  // The suite keeps its profile in its own home, a fresh folder of this test.
  const std::string dir = (std::filesystem::temp_directory_path() / ("tav_cgm_peer_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Filled inside the program's run and needed after it, when the file is converted.
  std::string path, redText, blueText;
  Go([&] {
    ClearPage();
    // The palette's reddest and bluest colours.
    auto most = [](auto score) {
      // Scores a colour by one part less the other two: pure red gives 255 while white gives 255 -
      // 510 = -255, so bright neutral colours do not win. On a tie the lower index stays.
      int best = 1;
      for (int i = 1; i < 18; ++i)
        if (score(Pres()->palColors[i]) > score(Pres()->palColors[best])) best = i;
      return best;
    };
    const int red = most([](COLORREF c) { return GetRValue(c) - GetGValue(c) - GetBValue(c); });
    const int blue = most([](COLORREF c) { return GetBValue(c) - GetRValue(c) - GetGValue(c); });
    // Spelt without spaces, because the text is searched for as it stands in the suite's output.
    auto svgColour = [](COLORREF c) {
      return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c)) + ")";
    };
    redText = svgColour(Pres()->palColors[red]);
    blueText = svgColour(Pres()->palColors[blue]);
    Rect(100, 900, 900, 100, 1, static_cast<uint16_t>(red));
    OogsObject* l = Line({1000, 100}, {2000, 900});
    OogsSetAttr(l, ATTR_LINECOLOR, blue);
    path = dir + "/peer.cgm";
    // A failed assertion leaves just this lambda; the code after Go still runs.
    ASSERT_EQ(CGMExport(Pres(), ("C:" + path).c_str()), 1);
  });
  const std::string out = dir + "/out";
  // HOME points into the test's folder, so the user's own profile is not touched. The time limit
  // turns a hanging conversion into a non-zero result, which the next assertion catches.
  const std::string cmd = "cd " + dir + " && HOME=" + dir + " timeout 60 soffice --headless --convert-to svg --outdir " +
                          out + " " + path + " < /dev/null > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out + "/peer.svg");
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(path.empty());
  EXPECT_NE(svg.find(redText), std::string::npos) << redText;
  EXPECT_NE(svg.find(blueText), std::string::npos) << blueText;
  std::filesystem::remove_all(dir);
}

}  // namespace
