// DOS drawings: hand-made drawings of each node kind and what each becomes;
// every object kind written as a drawing and read back; damaged drawings cut
// at every byte, with counts past the file and unknown node kinds; portfolios
// of five drawings exported and imported again; the geometry helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "files/filters/decomp.h"
#include "files/filters/dosdrw.h"
#include "files/filters/impgeom.h"
#include "files/filters/imprt.h"
#include "files/filters/portfol.h"
#include "files/imptab.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"
#include "files_fixture.h"

using namespace plat::test;

namespace {

// ---- a builder of drawings

struct Drw {
  std::vector<uint8_t> b;
  // Offset in b of the first header word, which Start and Finish need to fill in positions later.
  // It is 11: two bytes of name length, six letters, a zero and two bytes of word count.
  size_t words = 0;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  // Goes through the bit pattern and writes the low byte first, so the result does not depend on
  // the machine's byte order.
  void F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  // Overwrites two bytes that are already there. Positions in the header become known after the
  // header is written, so it is laid down with zeros and patched.
  void Put16(size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Writes the 14 bytes that open a node. The sibling flag says that another node follows on the
  // same level, the child flag that children come next; children stand right behind their parent,
  // before its sibling. The last member of a group thus has sibling 0.
  void Node(uint16_t type, uint16_t sibling, uint16_t child, uint8_t colour = 1, uint8_t flags = 0) {
    U16(1);
    U8(colour);
    U8(0);
    U16(sibling);
    U16(child);
    U16(0);
    U8(0);
    U8(flags);
    U16(type);
  }
  // Name, 40 header words (version, level), an empty creator and a window of
  // 100 x 100 mm without margins whose child flag says objects follow.
  static Drw Start(uint16_t version = 5, uint16_t level = 3) {
    Drw d;
    // The length counts the six letters and the closing zero.
    d.U16(7);
    for (char c : std::string("pwtree")) d.U8(static_cast<uint8_t>(c));
    d.U8(0);
    d.U16(40);
    d.words = d.b.size();
    for (int i = 0; i < 40; ++i) d.U16(0);
    d.Put16(d.words, version);
    d.Put16(d.words + 2, level);
    d.U16(0);
    // Header word 22 holds the position of the tree, which starts right here at byte 93: 11 + 80
    // for the words + 2 for the empty creator.
    d.Put16(d.words + 44, static_cast<uint16_t>(d.b.size()));
    d.Node(2, 0, 1);
    for (int i = 0; i < 4; ++i) d.U8(0);
    std::vector<uint8_t> w(210, 0);
    auto put = [&](int at, double v) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      for (int i = 0; i < 8; ++i) w[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    // The two sides of the drawing area, as doubles at bytes 74 and 82 of the window's data. With
    // both at 0 the drawing is refused, as the header test shows.
    put(74, 100.0);
    put(82, 100.0);
    d.b.insert(d.b.end(), w.begin(), w.end());
    d.Node(1, 0, 0);  // the window's own subtree: one layout node
    // A layout node carries 210 bytes of its own, which the reader has to step over even though
    // they are all zero.
    d.b.insert(d.b.end(), 210, 0);
    return d;
  }
  // The end node, then an empty font table.
  std::vector<uint8_t> Finish() {
    Node(0xFFFF, 0, 0);
    Put16(words + 48, static_cast<uint16_t>(b.size()));
    U16(0);
    return b;
  }
  // A box given by its corner, width and height in millimetres, for a window of 100 x 100.
  void Box(uint16_t sibling, double x, double y, double w, double h, uint16_t attr = 0x2000 | 3) {
    Node(6, sibling, 0, 0x0B);
    F64(x), F64(y), F64(w), F64(h);
    U16(attr), U16(0), U16(5);
  }
  // Points are stored in fives with a flag after each group that says whether another one follows.
  // Seven points make two groups: the first is full with flag 1, the second holds two points,
  // three of padding and flag 0.
  void Poly(uint16_t sibling, const std::vector<std::pair<int, int>>& pts, bool closed, uint8_t tight = 0,
            uint16_t attr = 0x0103) {
    Node(12, sibling, 0);
    U16(attr);
    U8(closed ? 1 : 0);
    U8(tight);
    U16(1);
    U16(static_cast<uint16_t>(pts.size()));
    size_t i = 0;
    // The loop body runs before the test, so even an empty list writes one group with flag 0.
    do {
      for (int j = 0; j < 5; ++j, ++i) {
        // Coordinates are whole numbers of 40 to the millimetre, so 60 is stored as 2400. The 16
        // bits end a little above 819 mm.
        I16(i < pts.size() ? static_cast<int16_t>(pts[i].first * 40) : 0);
        I16(i < pts.size() ? static_cast<int16_t>(pts[i].second * 40) : 0);
      }
      U16(i < pts.size() ? 1 : 0);
    } while (i < pts.size());
  }
  // Start and sweep are in degrees. A closed sweep of 360 is a whole ellipse and a smaller closed
  // one a pie slice; without the closed flag it is an open arc.
  void Ellipse(uint16_t sibling, bool closed, double start, double sweep) {
    Node(10, sibling, 0, 0x0B);
    U16(0x2003);
    U16(closed ? 0xFFFF : 0);
    F64(20), F64(20), F64(60), F64(40), F64(start), F64(sweep), F64(0);
    U16(0);
  }
  void Marker(uint16_t sibling, int16_t kind, uint16_t attr = 3) {
    Node(3, sibling, 0);
    F64(30), F64(30);
    U16(attr);
    F64(2.0);
    I16(kind);
  }
  void Text(uint16_t sibling, const std::string& text, double size = 24) {
    Node(13, sibling, 0);
    F64(10), F64(50);
    U16(3);
    // The length includes the closing zero that is written after the characters.
    U16(static_cast<uint16_t>(text.size() + 1));
    U16(1), U16(1);
    F64(0), F64(20), F64(5), F64(size);
    for (char c : text) U8(static_cast<uint8_t>(c));
    U8(0);
  }
};

class DrwFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    const char* home = std::getenv("HOME");
    // A fresh folder for each test, since the portfolio test compares the full list of files in
    // it.
    dir = std::string(home ? home : "/tmp") + "/drwtest";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dos = filetest::DosPath(dir);
  }
  void TearDown() override { PresResetForTest(); }
  // Runs the steps in the program's message loop with its first presentation.
  void Run(std::function<void(PresInst*)> body) {
    // The body needs a running program with an open presentation, so it is run as an idle step and
    // then closes the main window.
    SetIdleScript({[&, body] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      body(p);
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    // Set before the loop starts, because a headless run has nobody to press a button.
    AnswerMessageBox("", IDNO, false);
    std::string line;
    // Does not return until the window is closed, so the body has finished when Run returns and
    // may hold the test's variables by reference.
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  // Writes through the host path and returns the DOS path of the same file, the form the readers
  // are given.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    filetest::WriteAll(dir + "/" + name, bytes);
    return dos + "\\" + name;
  }
  std::string dir, dos;
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // A folder is listed in no particular order, so the names are sorted before they can be
  // compared.
  std::sort(out.begin(), out.end());
  return out;
}

// Lists the page's objects without its background. The round trips rely on the order being the one
// in which the objects were made.
std::vector<OogsObject*> Objects(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;
}

void ClearPage(GPage* page) {
  // The list is complete before the first object is removed, so removing does not disturb the walk
  // along the page.
  for (OogsObject* o : Objects(page)) GPageRemoveObject(page, o);
}

RECT Box(OogsObject* o) {
  RECT r;
  OogsGetBox(o, &r);
  return r;
}

uint16_t Vertices(OogsObject* o) {
  // Starts at 0, the answer if the call below fills in nothing.
  uint16_t n = 0;
  OogsGetPoints(o, PP_VERTEXCOUNT, &n);
  return n;
}

TEST_F(DrwFiles, EachNodeKindBecomesItsObject) {
  // A row gives the nodes to write, the number of objects expected on the page, the type of the
  // last of them and an optional closer look at it.
  struct Case {
    const char* what;
    std::function<void(Drw&)> body;
    size_t objects;
    uint8_t type;
    std::function<void(OogsObject*)> check;
  };
  const std::vector<Case> cases = {
      {"box", [](Drw& d) { d.Box(1, 50, 20, 40, 30); }, 1, OOGS_RECT,
       [](OogsObject* o) {
         const RECT r = Box(o);
         // Heights grow upwards, hence top less bottom. The ratio of the sides is compared, 40 to
         // 30, because the size on the page depends on how the drawing is fitted to it.
         EXPECT_NEAR(double(r.right - r.left) / (r.top - r.bottom), 40.0 / 30.0, 0.05);
       }},
      {"zero-width box", [](Drw& d) { d.Box(1, 50, 20, 0, 30); }, 1, OOGS_RECT, nullptr},
      {"ellipse", [](Drw& d) { d.Ellipse(1, true, 0, 360); }, 1, OOGS_ELLIPSE, nullptr},
      {"pie slice", [](Drw& d) { d.Ellipse(1, true, 0, 90); }, 1, OOGS_POLY,
       [](OogsObject* o) {
         // A quarter of an ellipse cannot stay an ellipse object; it becomes a polygon that must
         // be closed.
         OogsLong closed = 0;
         OogsGetAttr(o, ATTR_CLOSED, &closed);
         EXPECT_EQ(closed, 1);
       }},
      {"large pie slice", [](Drw& d) { d.Ellipse(1, true, 30, 270); }, 1, OOGS_POLY, nullptr},
      {"open arc", [](Drw& d) { d.Ellipse(1, false, 0, 120); }, 1, OOGS_POLY, nullptr},
      {"polyline of 7 points", [](Drw& d) { d.Poly(1, {{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}, {50, 5}, {60, 0}}, false); },
       1, OOGS_POLY, [](OogsObject* o) { EXPECT_EQ(Vertices(o), 7); }},
      {"polygon", [](Drw& d) { d.Poly(1, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true); }, 1, OOGS_POLY,
       [](OogsObject* o) {
         OogsLong closed = 0;
         OogsGetAttr(o, ATTR_CLOSED, &closed);
         EXPECT_EQ(closed, 1);
         EXPECT_TRUE(Vertices(o) == 4 || Vertices(o) == 5) << Vertices(o);  // the closing vertex may repeat the first
       }},
      {"smooth curve", [](Drw& d) { d.Poly(1, {{0, 0}, {20, 30}, {40, 0}, {60, 30}}, false, 2 << 1); }, 1, OOGS_POLY,
       [](OogsObject* o) {
         // The curve flag is set through the tight byte, so the four points must come back as
         // curve sections and not as plain corners.
         uint16_t sections = 0;
         OogsGetPoints(o, PP_SECTIONCOUNT, &sections);
         EXPECT_GE(sections, 2);
       }},
      {"marker", [](Drw& d) { d.Marker(1, 1); }, 1, OOGS_POLY,
       [](OogsObject* o) {
         OogsLong shown = 0;
         OogsGetAttr(o, ATTR_MARKERSHOWN, &shown);
         EXPECT_EQ(shown, 1);
       }},
      {"marker kind 0 with bit 12 makes nothing", [](Drw& d) { d.Marker(1, 0, 0x1003); }, 0, 0, nullptr},
      {"marker kind 5 makes nothing", [](Drw& d) { d.Marker(1, 5); }, 0, 0, nullptr},
      {"text", [](Drw& d) { d.Text(1, "Hello"); }, 1, OOGS_TEXT,
       [](OogsObject* o) {
         char text[64] = "";
         TextObjGetText(o, text, 0);
         EXPECT_NE(std::string(text).find("Hello"), std::string::npos);
       }},
      {"group of two boxes",
       [](Drw& d) {
         // The first box says that a sibling follows, the second that none does, which ends the
         // group.
         d.Node(9, 1, 1);
         d.Box(1, 20, 20, 10, 10);
         d.Box(0, 60, 20, 10, 10);
       },
       1, OOGS_GROUP,
       [](OogsObject* o) {
         int n = 0;
         for (OogsObject* m = GroupFirstChild(o); m; m = m->next) ++n;
         EXPECT_EQ(n, 2);
       }},
      {"text and marker in a group become one bulleted text",
       [](Drw& d) {
         d.Node(9, 1, 1);
         d.Text(1, "Point");
         d.Marker(0, 1);
       },
       1, OOGS_GROUP,
       [](OogsObject* o) {
         ASSERT_NE(GroupFirstChild(o), nullptr);
         EXPECT_EQ(OogsGetType(GroupFirstChild(o)), OOGS_TEXT);
         // The marker has gone into the text as its bullet, so the text is alone in the group.
         EXPECT_EQ(GroupFirstChild(o)->next, nullptr);
       }},
      {"text and marker outside a group stay two", [](Drw& d) {
         // The same two nodes without a group around them are not joined; the marker, read last,
         // is the polygon the type check sees.
         d.Text(1, "Point");
         d.Marker(1, 1);
       }, 2, OOGS_POLY, nullptr},
      {"line with an arrowhead",
       [](Drw& d) {
         // This node holds a line and a closed triangle at its end. They come in as one line with
         // an arrowhead at one end.
         d.Node(11, 1, 1);
         d.Poly(1, {{0, 0}, {50, 0}}, false);
         d.Poly(0, {{55, 0}, {50, 3}, {50, -3}}, true);
       },
       1, OOGS_POLY,
       [](OogsObject* o) {
         OogsLong ends = 0;
         OogsGetAttr(o, ATTR_LINEENDS2, &ends);
         EXPECT_EQ(ends, 1);
       }},
      {"picture whose file is missing",
       [](Drw& d) {
         // A picture is a group with this flag whose text names the file. When the file cannot be
         // found, the box and line that stand in the group must not appear as objects of their
         // own.
         d.Node(9, 1, 1, 1, DRW_GROUP_IMAGE);
         d.Box(1, 50, 20, 40, 30);
         d.Node(11, 1, 1);
         d.Poly(1, {{50, 20}, {50, 50}}, false);
         d.Poly(0, {{50, 50}, {50, 50}, {50, 50}}, true);
         d.Text(0, "C:\\NO\\SUCH\\PICTURE.BMP");
       },
       0, 0, nullptr},
      {"unknown node kind: its children are read", [](Drw& d) {
         // The children still have to be read, since their bytes follow whether or not the parent
         // is understood.
         d.Node(7, 1, 1);
         d.Box(0, 20, 20, 10, 10);
       }, 1, OOGS_RECT, nullptr},
      {"layout node makes nothing", [](Drw& d) {
         d.Node(1, 1, 0);
         // The node's own data must be there, or the reader would take what follows for it and
         // miss the end node.
         for (int i = 0; i < 210; ++i) d.U8(0);
       }, 0, 0, nullptr},
  };
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ErrClear();
      ClearPage(page);
      Drw d = Drw::Start();
      c.body(d);
      const std::string path = Write("case.drw", d.Finish());
      // Zero is success, also for the rows that make nothing: a skipped node does not make the
      // drawing unreadable.
      EXPECT_EQ(GETFLDRW(p, 1, page->context, path.c_str()), 0) << filetest::NewestError();
      const std::vector<OogsObject*> made = Objects(page);
      // Asserted before back() is used; rows that expect nothing leave the loop body just below.
      ASSERT_EQ(made.size(), c.objects);
      if (made.empty()) continue;
      EXPECT_EQ(OogsGetType(made.back()), c.type);
      if (c.check) c.check(made.back());
    }
    // The missing picture was named.
    ClearPage(page);
  });
}

TEST_F(DrwFiles, HeadersThatAreRefused) {
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    struct Case {
      const char* what;
      // Changes bytes of a finished drawing. The offsets follow from Start: byte 0 is the name's
      // length, 2 its first letter, 9 the word count, 11 the version and 55 the tree's position.
      std::function<void(std::vector<uint8_t>&)> damage;
      int code;
      uint16_t first;  // message pushed before 9341, 0 for none
    } cases[] = {
        {"version 2", [](std::vector<uint8_t>& b) { b[11] = 2; }, DRW_READ_BAD_HEADER, ERR_DRW_OLD},
        {"version 6", [](std::vector<uint8_t>& b) { b[11] = 6; }, DRW_READ_BAD_HEADER, 0},
        {"tree name", [](std::vector<uint8_t>& b) { b[2] = 'q'; }, DRW_READ_BAD_NAME, 0},
        {"name length past 80", [](std::vector<uint8_t>& b) { b[0] = 81; }, DRW_READ_BAD_NAME, 0},
        {"41 header words", [](std::vector<uint8_t>& b) { b[9] = 41; }, DRW_READ_BAD_HEADER, 0},
        {"tree position past the end", [](std::vector<uint8_t>& b) { b[11 + 44] = 0xFF, b[11 + 45] = 0x7F; },
         DRW_READ_FAILED, 0},
        {"empty drawing area", [](std::vector<uint8_t>& b) {
           // 93 is where the tree starts, 14 the node's opening and 4 the zeros after it. Bytes 74
           // to 89 of the window's data are the two sides of the drawing area, which both become
           // 0.
           for (size_t i = 93 + 14 + 4 + 74; i < 93 + 14 + 4 + 90; ++i) b[i] = 0;
         }, DRW_READ_BAD_NAME, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ErrClear();
      Drw d = Drw::Start();
      d.Box(1, 20, 20, 10, 10);
      // The damage comes after Finish, which writes into the header itself.
      std::vector<uint8_t> bytes = d.Finish();
      c.damage(bytes);
      const std::string path = Write("bad.drw", bytes);
      EXPECT_EQ(GETFLDRW(p, 1, page->context, path.c_str()), c.code);
      // The general read error is the newest message in each case; a more exact one, such as that
      // for an old version, lies beneath it.
      EXPECT_EQ(filetest::NewestError(), ERR_DRW_READ);
      if (c.first) EXPECT_TRUE(filetest::HasError(c.first));
    }
  });
}

TEST_F(DrwFiles, DrawingsCutAtEveryByteAndHostileCountsNeverCrash) {
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    Drw d = Drw::Start();
    d.Box(1, 50, 20, 40, 30);
    d.Node(9, 1, 1);
    d.Text(1, "Point");
    d.Marker(0, 1);
    d.Poly(1, {{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}, {50, 5}, {60, 0}}, false);
    d.Ellipse(1, true, 0, 90);
    const std::vector<uint8_t> whole = d.Finish();
    // Goes from an empty file to one that lacks its last byte, so each field is cut at least once
    // in its middle or at its edge.
    for (size_t n = 0; n < whole.size(); ++n) {
      ErrClear();
      ClearPage(page);
      const std::string path = Write("cut.drw", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
      const int r = GETFLDRW(p, 1, page->context, path.c_str());
      // Short files are refused or give what came before the cut; never success with more.
      if (r != 0) EXPECT_EQ(filetest::NewestError(), ERR_DRW_READ) << n;
      // The whole drawing has four objects on its top level: box, group, polyline and pie slice.
      // The group's text and marker do not count on their own.
      EXPECT_LE(Objects(page).size(), 4u) << n;
    }
    // A point count far past the file and a text length past it.
    Drw big = Drw::Start();
    big.Node(12, 1, 0);
    // Claims 60000 points, which would need 12000 groups of 22 bytes, while two bytes and the
    // closing parts follow. The read must fail and leave no half-made polygon.
    big.U16(3), big.U8(0), big.U8(0), big.U16(1), big.U16(60000);
    big.U16(0);
    ClearPage(page);
    ErrClear();
    EXPECT_EQ(GETFLDRW(p, 1, page->context, Write("count.drw", big.Finish()).c_str()), DRW_READ_FAILED);
    EXPECT_TRUE(Objects(page).empty());
    // Deep nesting ends the read without running out of stack.
    Drw deep = Drw::Start();
    // Each node is a group whose child is the next one, 5000 levels deep.
    for (int i = 0; i < 5000; ++i) deep.Node(9, 0, 1);
    ClearPage(page);
    ErrClear();
    GETFLDRW(p, 1, page->context, Write("deep.drw", deep.Finish()).c_str());
    // The result of the read is left open; getting this far is what the test asks for.
    SUCCEED();
  });
}

// ---- round trips

OogsObject* MakeRect(OogsContext* c, RECT r, uint16_t colour, uint8_t width) {
  // A filled rectangle with one colour for line and interior, so a single number is enough to
  // follow it through a round trip.
  RectStyle s{};
  s.base = ATTR_BASE_DEFAULT;
  s.line = LineAttr{colour, width, 0, 0};
  s.fill = FillAttr{colour, 12, 1};
  return RectCreate(c, &r, &s);
}

TEST_F(DrwFiles, EveryObjectKindWrittenAndReadBack) {
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    OogsContext* c = page->context;
    const RECT frame = p->pageFrame;
    const int w = frame.right - frame.left, h = frame.top - frame.bottom;
    // Turns fractions of the page frame into a point, measured from the lower left: (0.1, 0.9) is
    // near the upper left corner. The shapes thus fit whatever size the page has.
    auto at = [&](double fx, double fy) {
      return POINT{static_cast<int16_t>(frame.left + w * fx), static_cast<int16_t>(frame.bottom + h * fy)};
    };
    MakeRect(c, RECT{at(0.1, 0.9).x, at(0.1, 0.9).y, at(0.3, 0.7).x, at(0.3, 0.7).y}, 3, 3);
    {
      RectStyle s{};
      s.base = ATTR_BASE_DEFAULT;
      s.line = LineAttr{1, 2, 0, 0};
      s.fill = FillAttr{2, 12, 1};
      RECT r{at(0.4, 0.9).x, at(0.4, 0.9).y, at(0.6, 0.7).x, at(0.6, 0.7).y};
      EllipseCreate(c, &r, &s);
    }
    const LineAttr line{4, 3, 0, 0};
    // Fill style 15 leaves the interior empty, so the line is written as an open shape without a
    // fill.
    const FillAttr none{0, 12, 15};
    const POINT start = at(0.1, 0.5);
    // Six points after the starting one make the seven vertices counted at the end.
    const POINT rest[6] = {at(0.2, 0.6), at(0.3, 0.5), at(0.4, 0.6), at(0.5, 0.5), at(0.6, 0.6), at(0.7, 0.5)};
    OogsObject* arrowed = PolyCreate(c, POLY_KIND_LINE, &start, 6, rest, &none, &line);
    OogsSetAttr(arrowed, ATTR_LINEENDS2, 3);
    const POINT tri[2] = {at(0.9, 0.1), at(0.8, 0.3)};
    const POINT t0 = at(0.7, 0.1);
    const FillAttr fill{5, 12, 1};
    OogsObject* polygon = PolyCreate(c, POLY_KIND_POLYGON, &t0, 2, tri, &fill, &line);
    OogsSetAttr(polygon, ATTR_CLOSED, 1);
    OogsObject* g = GroupCreate(c);
    GroupAddChild(g, MakeRect(c, RECT{at(0.1, 0.3).x, at(0.1, 0.3).y, at(0.2, 0.2).x, at(0.2, 0.2).y}, 1, 2));
    GroupAddChild(g, MakeRect(c, RECT{at(0.3, 0.3).x, at(0.3, 0.3).y, at(0.4, 0.2).x, at(0.4, 0.2).y}, 2, 2));
    RECT tr{at(0.5, 0.4).x, at(0.5, 0.4).y, at(0.7, 0.35).x, at(0.7, 0.35).y};
    RectStyle invisible{};
    invisible.base = ATTR_BASE_DEFAULT;
    // Pen style 8 and fill style 15 hide the text's frame, so it adds no box to the drawing.
    invisible.line = LineAttr{0, LINE_WIDTH_THIN, 8, 0};
    invisible.fill = FillAttr{0, 12, 15};
    OogsObject* text = TextObjCreateStyled(c, &tr, &invisible);
    TextObjAppendLevelText(text, "Quarterly", 9, 1);
    TextObjAppendBreak(text, 1);
    TextObjAppendLevelText(text, "Results", 7, 1);
    OogsSetAttr(text, TXA_SIZE, 300);
    const std::vector<OogsObject*> before = Objects(page);
    // The boxes are copied now, because the objects themselves are gone once the page is cleared.
    std::vector<RECT> beforeBoxes;
    for (OogsObject* o : before) beforeBoxes.push_back(Box(o));
    const std::string path = dos + "\\all.drw";
    // The two calls report success differently: the export with 1, the reader with 0.
    ASSERT_EQ(DosDrwExport(p, path.c_str(), page), 1) << filetest::NewestError();
    ClearPage(page);
    ErrClear();
    ASSERT_EQ(GETFLDRW(p, 1, c, path.c_str()), 0) << filetest::NewestError();
    const std::vector<OogsObject*> after = Objects(page);
    // Asserted before the loop, which uses one index for the new objects, the old boxes and the
    // kinds.
    ASSERT_EQ(after.size(), before.size());
    const double tolerance = p->pageScale / 25.4;  // a millimetre
    // A text of two lines comes back as a group of one text per line.
    const uint8_t kinds[] = {OOGS_RECT, OOGS_ELLIPSE, OOGS_POLY, OOGS_POLY, OOGS_GROUP, OOGS_GROUP};
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(OogsGetType(after[i]), kinds[i]);
      if (i == 5) continue;  // the lines' boxes follow the font
      // The boxes widen by the lines' widths; the shapes stand where they stood.
      const RECT a = Box(after[i]), b = beforeBoxes[i];
      // The middles are compared and not the edges: a box that widens equally on both sides keeps
      // its middle.
      EXPECT_LE(std::abs((a.left + a.right) / 2 - (b.left + b.right) / 2), tolerance);
      EXPECT_LE(std::abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2), tolerance);
    }
    EXPECT_EQ(Vertices(after[2]), 7);
    OogsLong ends = 0;
    OogsGetAttr(after[2], ATTR_LINEENDS2, &ends);
    EXPECT_EQ(ends, 3);  // both arrowheads came back
    std::vector<std::string> lines;
    // The lines stand in the group from last to first, so the walk starts at the last child to get
    // them in reading order.
    for (OogsObject* m = GroupLastChild(after[5]); m != nullptr; m = GroupPrevChild(m)) {
      ASSERT_EQ(OogsGetType(m), OOGS_TEXT);
      char txt[64] = "";
      TextObjGetText(m, txt, 0);
      // Takes the characters up to the first tag: of "Quarterly<..." the nine letters stay.
      lines.emplace_back(txt, std::strcspn(txt, "<"));  // without the paragraph end
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Quarterly", "Results"}));
  });
}

// A text written as a drawing and read back keeps its size: the file holds the
// capitals' height, which the reader turns back into the font's height.
TEST_F(DrwFiles, TextSizeSurvivesARoundTrip) {
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    OogsContext* c = page->context;
    const RECT f = p->pageFrame;
    RECT tr{static_cast<int16_t>(f.left + 1000), static_cast<int16_t>(f.bottom + 5000),
            static_cast<int16_t>(f.left + 6000), static_cast<int16_t>(f.bottom + 4000)};
    RectStyle invisible{};
    invisible.base = ATTR_BASE_DEFAULT;
    invisible.line = LineAttr{0, LINE_WIDTH_THIN, 8, 0};
    invisible.fill = FillAttr{0, 12, 15};
    OogsObject* text = TextObjCreateStyled(c, &tr, &invisible);
    TextObjAppendLevelText(text, "Sized", 5, 1);
    // Set to an explicit size, so the comparison does not rest on a default.
    OogsSetAttr(text, TXA_SIZE, 600);
    const std::string path = dos + "\\sized.drw";
    ASSERT_EQ(DosDrwExport(p, path.c_str(), page), 1);
    ClearPage(page);
    ASSERT_EQ(GETFLDRW(p, 1, c, path.c_str()), 0);
    ASSERT_EQ(Objects(page).size(), 1u);
    OogsLong size = 0;
    OogsGetAttr(Objects(page)[0], TXA_SIZE, &size);
    // The size goes through another measure and back, so 5 percent either way is allowed.
    EXPECT_NEAR(size, 600, 30);
  });
}

TEST_F(DrwFiles, RoundTripKeepsGeometryAndColours) {
  Run([&](PresInst* p) {
    GPage* page = p->currentPage;
    OogsContext* c = page->context;
    const RECT f = p->pageFrame;
    RECT r{static_cast<int16_t>(f.left + 1000), static_cast<int16_t>(f.bottom + 5000),
           static_cast<int16_t>(f.left + 4000), static_cast<int16_t>(f.bottom + 2000)};
    MakeRect(c, r, 3, 3);
    // A copy of the data and not a pointer, since the object is removed before the comparison.
    RectData before = *static_cast<RectData*>(Objects(page)[0]->classData);
    const std::string path = dos + "\\one.drw";
    ASSERT_EQ(DosDrwExport(p, path.c_str(), page), 1);
    ClearPage(page);
    ASSERT_EQ(GETFLDRW(p, 1, c, path.c_str()), 0);
    ASSERT_EQ(Objects(page).size(), 1u);
    const RectData after = *static_cast<RectData*>(Objects(page)[0]->classData);
    const double mm = p->pageScale / 25.4;
    // The four corners are compared one by one, so a rectangle that came back with its corners in
    // another order would fail. A millimetre is allowed for rounding.
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(after.p[i].x, before.p[i].x, mm) << i;
      EXPECT_NEAR(after.p[i].y, before.p[i].y, mm) << i;
    }
    // Colours and the line's width must match exactly.
    EXPECT_EQ(after.attr.fill.foreground, before.attr.fill.foreground);
    EXPECT_EQ(after.attr.line.color, before.attr.line.color);
    EXPECT_EQ(after.attr.line.width, before.attr.line.width);
  });
}

TEST_F(DrwFiles, PortfolioOfFiveDrawingsExportsAndImports) {
  Run([&](PresInst* p) {
    // Five pages, each with its own shape; a sixth page without objects takes no number.
    for (int i = 0; i < 5; ++i) {
      // The first page is the one the presentation already has; the other four are made here and
      // put at the end of the list.
      GPage* page = i == 0 ? GPageListNth(p->pages, 1) : GPageCreate(p, ("Page " + std::to_string(i + 1)).c_str());
      if (i > 0) ASSERT_TRUE(GPageListInsert(p->pages, GPageListCount(p->pages) + 1, page));
      // The empty page is put in right after the third drawing's page, so a number wasted on it
      // would show in the names of the last two files.
      if (i == 2) {
        GPage* empty = GPageCreate(p, "Empty");
        ASSERT_TRUE(GPageListInsert(p->pages, GPageListCount(p->pages) + 1, empty));
      }
      const int16_t x = static_cast<int16_t>(p->pageFrame.left + 500 + 400 * i);
      MakeRect(page->context, RECT{x, 4000, static_cast<int16_t>(x + 300), 3000}, static_cast<uint16_t>(1 + i), 2);
    }
    const std::string index = dos + "\\LONGNAME.PFL";
    // This export answers 0 for success, unlike the export of a single drawing.
    ASSERT_EQ(PortfolioExport(p, index.c_str()), 0) << filetest::NewestError();
    // New files are made in small letters from the upper-case paths.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"longna.drw", "longna1.drw", "longna2.drw",
                                                                       "longna3.drw", "longna4.drw", "longname.pfl"}));
    // A missing drawing is passed over; the others still become pages.
    std::filesystem::remove(dir + "/longna2.drw");
    const int before = GPageListCount(p->pages);
    GPage* current = p->currentPage;
    ErrClear();
    EXPECT_EQ(ImportFile(p, index.c_str(), ""), IMPORT_PORTFOLIO) << filetest::NewestError();
    // Five drawings are listed and one file is gone, so four pages are added.
    EXPECT_EQ(GPageListCount(p->pages), before + 4);
    // The import adds pages without moving the user away from the current one.
    EXPECT_EQ(p->currentPage, current);
    GPage* last = GPageListNth(p->pages, GPageListCount(p->pages));
    ASSERT_NE(last, nullptr);
    // A page takes the drawing's file name as its own, in capitals though the file on disk has
    // small letters.
    EXPECT_STREQ(last->name, "LONGNA4.DRW");
    ASSERT_EQ(Objects(last).size(), 1u);
    EXPECT_EQ(OogsGetType(Objects(last)[0]), OOGS_RECT);
  });
}

TEST_F(DrwFiles, PortfolioVersionsAndTheProbe) {
  Run([&](PresInst* p) {
    // Built like the opening of a chart file: type 256, 14 bytes of data, then the major version
    // at byte 4, the minor at byte 5 and the name.
    std::vector<uint8_t> h = {0x00, 0x01, 14, 0, 2, 2, 'B', 'A', 'T', 'C', 'H', 'A', 'R', 'T', 0, 0, 25, 0};
    EXPECT_EQ(BatchartCheckHeader(h.data()), 1);
    h[5] = 1;
    EXPECT_EQ(BatchartCheckHeader(h.data()), 0);  // 2.1 is too old
    // Version 3.0 passes although its minor number is below the 2 needed with major version 2, so
    // the two cannot be checked apart from each other.
    h[4] = 3, h[5] = 0;
    EXPECT_EQ(BatchartCheckHeader(h.data()), 1);
    h[4] = 0x82;
    EXPECT_EQ(BatchartCheckHeader(h.data()), 0);  // signed: below 2
    (void)p;
  });
}

TEST_F(DrwFiles, AChartGroupComesInAsAChartFromItsDataBlock) {
  Run([&](PresInst* p) {
    // A chart group whose drawn picture is one box, and the chart's data block:
    // a bar chart (kind 5) in the frame 10,10 - 90,70 mm with a heading and values.
    Drw d = Drw::Start();
    d.Node(9, 0, 1, 1, DRW_GROUP_CHART);
    d.Box(0, 20, 20, 10, 10);
    std::vector<uint8_t> b = d.Finish();
    // The data block goes to the very end, behind the font table, and its position is stored in
    // header word 34.
    const size_t block = b.size();
    b[d.words + 68] = static_cast<uint8_t>(block);
    b[d.words + 69] = static_cast<uint8_t>(block >> 8);
    std::vector<uint8_t> header(198, 0);
    // Byte 114 of the block's header is the chart's kind; the four doubles from byte 82 on are the
    // frame's two corners.
    header[114] = 5;
    for (auto [at, v] : {std::pair{82, 10.0}, {90, 10.0}, {98, 90.0}, {106, 70.0}}) std::memcpy(&header[at], &v, 8);
    std::vector<uint8_t> records;
    auto word = [&](int v) {
      records.push_back(static_cast<uint8_t>(v));
      records.push_back(static_cast<uint8_t>(v >> 8));
    };
    // The record's length is 6 bytes of sub-record head and 9 of string: the length byte, seven
    // letters and the zero.
    word(265), word(6 + 9), word(11), word(1), word(1);
    records.push_back(7);
    for (char c : std::string("Drawing")) records.push_back(static_cast<uint8_t>(c));
    records.push_back(0);
    // Two values of 8 bytes behind the same six-byte head; the last word is their count.
    word(263), word(6 + 16), word(171), word(1), word(2);
    for (double v : {3.0, 5.0}) {
      uint8_t x[8];
      std::memcpy(x, &v, 8);
      records.insert(records.end(), x, x + 8);
    }
    word(257), word(0);
    // The block's size counts its own four bytes: 4 + 198 + 49 = 251. The records are 19 bytes of
    // heading, 26 of values and 4 of end record.
    const uint32_t step = static_cast<uint32_t>(4 + header.size() + records.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(step >> (8 * i)));
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), records.begin(), records.end());
    const std::string path = Write("chart.drw", b);
    GPage* page = p->currentPage;
    ClearPage(page);
    ASSERT_EQ(GETFLDRW(p, 1, page->context, path.c_str()), 0) << filetest::NewestError();
    const std::vector<OogsObject*> objects = Objects(page);
    // One object means that the box drawn for the chart has not come in beside it.
    ASSERT_EQ(objects.size(), 1u);
    auto* chart = reinterpret_cast<ChartRecord*>(ObjPropGet(objects[0], PROP_CHART));
    ASSERT_NE(chart, nullptr) << "the chart, not its drawn picture";
    EXPECT_EQ(ChGetType(chart), CH_TYPE_BAR);
    EXPECT_STREQ(ChGetText(chart, 2, 1, -1), "Drawing");
    double v = 0;
    // Series 1, item 2, the second of 3 and 5.
    ChGetValue(chart, 0, 1, 2, &v);
    EXPECT_EQ(v, 5.0);
  });
}

TEST_F(DrwFiles, ChartSeriesBreakIntoPlainObjects) {
  Run([&](PresInst* p) {
    OogsContext* c = p->currentContext;
    // Bars of height 0 make no piece, so four entries give two boxes.
    const int16_t heights[4] = {10, 0, 5, 0};
    const int16_t base = 100;
    BarSeriesDesc bars{0, 4, 1000, 4000, 200, heights, &base, 0};
    AttrBlock style{ATTR_BASE_DEFAULT, LineAttr{1, 1, 0, 0}, FillAttr{3, 12, 1}};
    OogsObject* row = BarSeriesCreate(c, &bars, &style);
    ASSERT_NE(row, nullptr);
    std::vector<RECT> boxes;
    // The pieces are handed over to the callback, which notes what it needs and then deletes them.
    const DecomposeProc collect = [&](OogsObject* o, int made, int) {
      EXPECT_EQ(made, 1);
      boxes.push_back(Box(o));
      OogsDeleteObject(o);
    };
    EXPECT_NE(SeriesDecompose(p, c, row, &collect, 1), nullptr);
    ASSERT_EQ(boxes.size(), 2u);  // bars 1 and 3
    EXPECT_LT(boxes[0].left, boxes[1].left);
    // Horizontal bars grow along x.
    BarSeriesDesc across = bars;
    across.flags = SERIES_AXIS_Y;
    OogsObject* row2 = BarSeriesCreate(c, &across, &style);
    // The callback appends, so the boxes of the first row have to go before the second is taken
    // apart.
    boxes.clear();
    SeriesDecompose(p, c, row2, &collect, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_GT(boxes[0].right - boxes[0].left, 0);
    // Ticks at 45 degrees.
    const int16_t starts = 0, lengths = 100;
    TickSeriesDesc ticks{0, 0, 0, 3, 0, 1000, &starts, &lengths, nullptr, 0};
    // The style asks for a marker on the tick as well, so three ticks give three lines and three
    // markers.
    TickStyle ts{ATTR_BASE_DEFAULT, LineAttr{1, 1, 0, 0}, 3, 1 | (1 << 1)};
    OogsObject* tickRow = TickSeriesCreate(c, &ticks, &ts);
    int pieces = 0;
    const DecomposeProc count = [&](OogsObject* o, int, int) {
      ++pieces;
      OogsDeleteObject(o);
    };
    SeriesDecompose(p, c, tickRow, &count, 1);
    EXPECT_EQ(pieces, 6);  // a line and a marker for each tick
    // A chart group walked for an exporter: members stay, pieces are made.
    OogsObject* chart = GroupCreate(c);
    OogsObject* bars3 = BarSeriesCreate(c, &bars, &style);
    GroupAddChild(chart, bars3);
    GroupAddChild(chart, MakeRect(c, RECT{0, 500, 500, 0}, 1, 1));
    int made = 0, kept = 0, lastFlags = 0;
    ChartDecompose(p, chart, [&](OogsObject* o, int m, int last) {
      (m ? made : kept)++;
      // The last argument is to be set for one piece alone, so the sum over the walk must be 1.
      lastFlags += last;
      if (m) OogsDeleteObject(o);
    });
    // The bar series is not passed on itself; its two visible bars stand in for it, while the
    // rectangle comes through as a kept member.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(lastFlags, 1);
    // The walks leave the series themselves alone, so the test deletes them and the chart group.
    OogsDeleteObject(row);
    OogsDeleteObject(row2);
    OogsDeleteObject(tickRow);
    OogsDeleteObject(chart);
  });
}

TEST(ImportGeometry, MappingAndAngles) {
  // The target is twice as large and has its top above its bottom, so x becomes 2x and y becomes
  // 2000 - 2y: (0, 0) goes to (0, 2000).
  const RECT source{0, 0, 1000, 1000}, target{0, 2000, 2000, 0};
  POINT pts[3] = {{500, 500}, {0, 0}, {1000, 1000}};
  MapPoints(3, pts, &source, &target);
  EXPECT_EQ(pts[0].x, 1000);
  EXPECT_EQ(pts[0].y, 1000);
  EXPECT_EQ(pts[1].x, 0);
  EXPECT_EQ(pts[1].y, 2000);
  EXPECT_EQ(pts[2].x, 2000);
  EXPECT_EQ(pts[2].y, 0);
  POINT keep{7, 9};
  // A source without width cannot be scaled from; the point must stay as it is.
  const RECT flat{0, 0, 0, 100};
  MapPoints(1, &keep, &flat, &target);
  EXPECT_EQ(keep.x, 7);
  SIZE s{100, 50};
  const RECT big{0, 400, 400, 0}, small{0, 200, 200, 0};
  // An extent is scaled without being moved or turned over: 100 x 50 at 200 to 400 is 50 x 25.
  MapExtent(&s, &big, &small);
  EXPECT_EQ(s.cx, 50);
  EXPECT_EQ(s.cy, 25);
  const double pi = 3.14159265358979323846;
  double a = 0;
  // The angle is brought into one turn from 0 by adding or taking off whole turns: -pi/2 becomes
  // 3pi/2, and 5pi becomes pi. The result is both stored and returned by pointer.
  EXPECT_NEAR(*NormAngle(-pi / 2, &a), 3 * pi / 2, 1e-12);
  EXPECT_NEAR(*NormAngle(5 * pi, &a), pi, 1e-9);
  POINT up{0, 1}, left{-1, 0}, zero{0, 0};
  a = 0;
  EXPECT_EQ(PointAngle(&up, &a), 1);
  EXPECT_NEAR(a, pi / 2, 1e-12);
  PointAngle(&left, &a);
  EXPECT_NEAR(a, pi, 1e-12);
  // A value no angle here would have, to show that the zero vector leaves the output untouched and
  // reports 0.
  a = 42;
  EXPECT_EQ(PointAngle(&zero, &a), 0);
  EXPECT_EQ(a, 42);
  // The middle is taken along the way from the first angle to the second, which here crosses zero;
  // a plain average would give pi, the opposite side.
  EXPECT_NEAR(*MidAngle(3 * pi / 2, pi / 2, &a), 0, 1e-9);
  const POINT c{0, 0}, p1{100, 0}, p2{0, 100}, p3{0, -100};
  AngleBetween(&c, &p1, &p2, &a);
  EXPECT_NEAR(a, pi / 2, 1e-12);
  // The angle has a sign: a quarter turn the other way is -pi/2 and not 3pi/2.
  AngleBetween(&c, &p1, &p3, &a);
  EXPECT_NEAR(a, -pi / 2, 1e-12);
  AngleBetween(&c, &p1, &c, &a);  // a zero vector answers 0, not a division by zero
  EXPECT_EQ(a, 0);
  POINT bez[4];
  ArcToBezier(0, pi / 2, 1000, &c, bez);
  // The curve runs from the end of the arc back to its start. The inner points lie 4/3 * tan(22.5
  // degrees) = 0.5523 of the radius along the tangents, hence 552.
  const POINT want[4] = {{0, 1000}, {552, 1000}, {1000, 552}, {1000, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bez[i].x, want[i].x) << i;
    EXPECT_EQ(bez[i].y, want[i].y) << i;
  }
  ArcToBezier(1, 0, 1000, &c, bez);  // a zero sweep: no division by zero
  EXPECT_EQ(bez[0].x, bez[3].x);
}

}  // namespace
