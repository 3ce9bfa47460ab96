// Metafile pictures: pages rendered and exported as placeable metafiles, metafile
// objects imported, played, saved, copied, fed by links, and split into drawing
// objects; damaged and hostile bits never reach past their block.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/export.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/objprop.h"
#include "pres/pagemeta.h"
#include "pres/pres.h"
#include "pres/wmfsplit.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

// The link text of a linked picture: the link manager's once it made the link.
std::string LinkTextOf(const OogsObject* o) {
  const MetafileAttr* a = MfAttrOf(o);
  if (a == nullptr) return "";
  if (a->link == nullptr) return a->linkText;
  char text[256] = "";
  TlmQueryString(static_cast<TlmLink*>(a->link), 1, text, sizeof text);
  return text;
}

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}

// Standard metafile bits from records given as {function, parameters}.
struct R {
  uint16_t fn;
  std::vector<uint16_t> p;
};
Bytes Meta(const std::vector<R>& records, uint16_t objects = 8) {
  Bytes body;
  for (const R& r : records) {
    Put32(body, static_cast<uint32_t>(3 + r.p.size()));
    Put16(body, r.fn);
    for (uint16_t w : r.p) Put16(body, w);
  }
  Put32(body, 3);
  Put16(body, 0);
  Bytes b;
  Put16(b, 1);
  Put16(b, 9);
  Put16(b, 0x300);
  Put32(b, static_cast<uint32_t>(9 + body.size() / 2));
  Put16(b, objects);
  Put32(b, 3);
  Put16(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Placeable(const Bytes& bits, int16_t l, int16_t t, int16_t r, int16_t bo, uint16_t upi, bool goodSum = true) {
  RECT frame{l, bo, r, t};  // page units, y up: the header swaps top and bottom
  uint8_t h[PLACEABLE_HEADER_SIZE];
  PageMetafileHeader(frame, upi, h);
  if (!goodSum) h[20] ^= 0xFF;
  Bytes out(h, h + sizeof h);
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

// 1 when the presentation's colour of index is within tolerance of rgb on each channel.
bool Colour(PresInst* p, long index, COLORREF rgb, int tolerance = 40) {
  if (p->palColors == nullptr || index < 0 || index > 273) return false;
  const COLORREF c = p->palColors[index];
  return std::abs(GetRValue(c) - GetRValue(rgb)) <= tolerance && std::abs(GetGValue(c) - GetGValue(rgb)) <= tolerance &&
         std::abs(GetBValue(c) - GetBValue(rgb)) <= tolerance;
}

std::vector<R> Window1000() { return {{META_SETWINDOWORG, {0, 0}}, {META_SETWINDOWEXT, {1000, 1000}}}; }

class MetafileTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    AnswerMessageBox("", IDOK, false);
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/metafile";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { PresResetForTest(); }
  void WithPresentation(const std::function<void(PresInst*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      ran = true;
      body(p);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void Write(const std::string& name, const Bytes& b) const {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  Bytes Read(const std::string& name) const {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // A metafile object on the current page made from bits, in the frame given.
  OogsObject* Object(PresInst* p, const Bytes& bits, RECT frame) {
    auto* copy = static_cast<uint8_t*>(MMHeapSBlkAlloc(p->currentPage->heap, static_cast<uint16_t>(bits.size()), 0));
    std::memcpy(copy, bits.data(), bits.size());
    const int16_t picture[4] = {MM_ANISOTROPIC, 1000, 1000, 0};
    return MfCreateObject(p, p->currentPage, copy, bits.size(), picture, nullptr, &frame);
  }
  std::string dir;
};

std::vector<OogsObject*> ObjectsOf(GPage* page) {
  std::vector<OogsObject*> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;
}

int SaveTo(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(path.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

int LoadFrom(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolOpenFile(path.c_str(), &b, 0, nullptr) != 0) return 0;
  p->file = b;
  const int ok = CmdExecute(p, 1293, 0, 62, 0, 0);
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

TEST(PlaceableHeader, WordsAndChecksumOfAFullPage) {
  uint8_t h[PLACEABLE_HEADER_SIZE];
  PageMetafileHeader(RECT{0, 10000, 10000, 0}, 1000, h);
  const uint16_t expect[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 10000, 10000, 1000, 0, 0, 0x54F9};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(h[2 * i] | (h[2 * i + 1] << 8), expect[i]) << "word " << i;
}

TEST(ImportGeometry, MapsAnglesAndSizes) {
  POINT p[3] = {{500, 500}, {0, 0}, {1000, 1000}};
  MfsMapPoints(3, p, MfsRect{0, 0, 1000, 1000}, MfsRect{0, 2000, 2000, 0});
  EXPECT_EQ(p[0].x, 1000);
  EXPECT_EQ(p[0].y, 1000);
  EXPECT_EQ(p[1].y, 2000);
  EXPECT_EQ(p[2].x, 2000);
  EXPECT_EQ(p[2].y, 0);
  POINT q{7, 9};
  MfsMapPoints(1, &q, MfsRect{5, 0, 5, 100}, MfsRect{0, 2000, 2000, 0});  // zero width: unchanged
  EXPECT_EQ(q.x, 7);
  SIZE s{100, 50};
  MfsMapExtent(&s, MfsRect{0, 0, 2000, 2000}, MfsRect{0, 1000, 1000, 0});
  EXPECT_EQ(s.cx, 50);
  EXPECT_EQ(s.cy, 25);
  double a = 0;
  EXPECT_EQ(MfsPointAngle(0, 0, &a), 0);
  ASSERT_EQ(MfsPointAngle(-1, 0, &a), 1);
  EXPECT_NEAR(a, std::numbers::pi, 1e-9);
  EXPECT_NEAR(MfsMidAngle(3 * std::numbers::pi / 2, std::numbers::pi / 2), 0, 1e-9);
  EXPECT_NEAR(MfsAngleBetween(POINT{0, 0}, POINT{100, 0}, POINT{0, -100}), -std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(MfsAngleBetween(POINT{0, 0}, POINT{0, 0}, POINT{0, 100}), 0);  // a zero vector
}

// Splits the bits in a frame (0, 2000)-(2000, 0) and answers the objects made.
std::vector<OogsObject*> Split(MetafileTest* t, PresInst* p, const Bytes& bits) {
  OogsObject* o = t->Object(p, bits, RECT{0, 2000, 2000, 0});
  EXPECT_NE(o, nullptr);
  EXPECT_EQ(MfUngroup(p, p->currentPage, o, 0), 1);
  return ObjectsOf(p->currentPage);
}

TEST_F(MetafileTest, SplitMakesObjectsWithTheRecordsAttributes) {
  WithPresentation([&](PresInst* p) {
    std::vector<R> rs = Window1000();
    rs.push_back({META_RECTANGLE, {500, 500, 0, 0}});
    auto made = Split(this, p, Meta(rs));
    ASSERT_EQ(made.size(), 1u);
    RECT box{};
    OogsGetPoints(made[0], RP_BOX, &box);
    EXPECT_EQ(std::min(box.left, box.right), 0);
    EXPECT_EQ(std::max(box.left, box.right), 999);
    EXPECT_EQ(std::max(box.top, box.bottom), 2000);
    EXPECT_EQ(std::min(box.top, box.bottom), 1000);
    OogsLong fill = 0;
    OogsGetAttr(made[0], ATTR_FILLSTYLE, &fill);
    EXPECT_EQ(fill, 15);  // no brush selected: hollow
    for (OogsObject* o : made) GPageRemoveObject(p->currentPage, o);

    // Brushes: solid, diagonal cross, then three pattern brushes cycling 2, 3, 4.
    rs = Window1000();
    rs.push_back({META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0}});
    rs.push_back({META_CREATEBRUSHINDIRECT, {2, 0, 0, 5}});
    rs.push_back({META_DIBCREATEPATTERNBRUSH, {0, 0}});
    const std::vector<uint16_t> box4{100, 100, 0, 0};
    for (uint16_t i : {0, 1, 2, 2, 2}) {
      rs.push_back({META_SELECTOBJECT, {i}});
      rs.push_back({META_RECTANGLE, box4});
    }
    rs.push_back({META_SELECTOBJECT, {40}});  // out of range: ignored
    made = Split(this, p, Meta(rs, 3));
    ASSERT_EQ(made.size(), 5u);
    const OogsLong expect[5] = {16, 14, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
      OogsGetAttr(made[i], ATTR_FILLSTYLE, &fill);
      EXPECT_EQ(fill, expect[i]) << i;
    }
    OogsLong colour = 0;
    OogsGetAttr(made[0], ATTR_FILLFG, &colour);
    EXPECT_TRUE(Colour(p, colour, RGB(255, 0, 0), 0));  // the library's red
    for (OogsObject* o : made) GPageRemoveObject(p->currentPage, o);

    // Lines from the current position, and one polygon per count of a polypolygon.
    rs = Window1000();
    rs.push_back({META_MOVETO, {10, 10}});
    rs.push_back({META_LINETO, {10, 20}});
    rs.push_back({META_LINETO, {20, 20}});
    rs.push_back({META_POLYPOLYGON, {2, 3, 4, 0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10}});
    made = Split(this, p, Meta(rs));
    ASSERT_EQ(made.size(), 4u);
    auto vertices = [](OogsObject* o) {
      uint16_t n = 0;
      OogsGetPoints(o, PP_VERTEXCOUNT, &n);
      return n;
    };
    EXPECT_EQ(vertices(made[0]), 2);
    EXPECT_EQ(vertices(made[1]), 2);
    EXPECT_EQ(vertices(made[3]), vertices(made[2]) + 1);  // a triangle, then a quadrilateral
    for (OogsObject* o : made) GPageRemoveObject(p->currentPage, o);
  });
}

TEST_F(MetafileTest, TextAnchorsFollowTheAlignmentAndTextModeStops) {
  WithPresentation([&](PresInst* p) {
    auto text = [](uint16_t x, uint16_t y) {
      return R{META_TEXTOUT, {2, static_cast<uint16_t>('H' | ('i' << 8)), y, x}};
    };
    std::vector<R> rs = Window1000();
    const uint16_t font[] = {static_cast<uint16_t>(-12), 0, 0, 0, 400, 0, 0, 0, 0x6C41, 0x6972, 0x6C61, 0};
    rs.push_back({META_CREATEFONTINDIRECT, std::vector<uint16_t>(std::begin(font), std::end(font))});
    rs.push_back({META_SELECTOBJECT, {0}});
    for (uint16_t align : {6, 2, 24}) {
      rs.push_back({META_SETTEXTALIGN, {align}});
      rs.push_back(text(100, 100));
    }
    const Bytes bits = Meta(rs);
    auto made = Split(this, p, bits);
    ASSERT_EQ(made.size(), 3u);
    const OogsLong horizontal[3] = {2, 0, 1}, vertical[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
      OogsLong h = 0, v = 0;
      OogsGetAttr(made[i], 50, &h);
      OogsGetAttr(made[i], 49, &v);
      EXPECT_EQ(h, horizontal[i]) << i;
      EXPECT_EQ(v, vertical[i]) << i;
      char buffer[16] = {};
      TextObjGetText(made[i], buffer, 0);
      EXPECT_STREQ(buffer, "Hi");
    }
    for (OogsObject* o : made) GPageRemoveObject(p->currentPage, o);

    // Text mode: every string to the callback; a callback answering 0 stops the walk.
    OogsObject* o = Object(p, bits, RECT{0, 2000, 2000, 0});
    struct Seen {
      int calls = 0;
      int stopAt = 99;
    } seen;
    auto cb = [](PresInst*, void* c, const char* s, uint16_t n) -> int16_t {
      auto* z = static_cast<Seen*>(c);
      EXPECT_EQ(std::string(s, n), "Hi");
      return ++z->calls < z->stopAt ? 1 : 0;
    };
    EXPECT_EQ(MfEnumText(p, nullptr, o, cb, &seen), 1);
    EXPECT_EQ(seen.calls, 3);
    seen = Seen{0, 1};
    MfEnumText(p, nullptr, o, cb, &seen);
    EXPECT_EQ(seen.calls, 1);
  });
}

// Counts, lengths and sizes that run past the record or the bits end the walk
// there; nothing is read outside the bits (the sanitizers watch).
TEST_F(MetafileTest, HostileBitsEndTheWalkInsideTheirBlock) {
  WithPresentation([&](PresInst* p) {
    const std::vector<R> bad[] = {
        {{META_POLYLINE, {60000, 1, 2}}},                        // count past the record
        {{META_POLYPOLYGON, {3, 2}}},                            // counts past the record
        {{META_TEXTOUT, {500, 0x4141}}},                         // string past the record
        {{META_EXTTEXTOUT, {0, 0, 9000, 6, 0, 0}}},              // string past the record
        {{META_CREATEFONTINDIRECT, {12, 0, 0, 0, 0, 0, 0, 0, 0x4141}}},  // face without its NUL
        {{META_DELETEOBJECT, {500}}, {META_SELECTOBJECT, {0xFFFF}}},
        {{META_CREATEPENINDIRECT, {0, 30000, 0, 0, 0}}, {META_SELECTOBJECT, {0}}, {META_LINETO, {5, 5}}},
    };
    for (const auto& rs : bad) {
      Bytes bits = Meta(rs, 1);
      OogsObject* o = Object(p, bits, RECT{0, 2000, 2000, 0});
      ASSERT_NE(o, nullptr);
      MfUngroup(p, p->currentPage, o, 0);
      for (OogsObject* m : ObjectsOf(p->currentPage)) GPageRemoveObject(p->currentPage, m);
    }
    // A record whose size runs past the bits, and a header that claims more words.
    Bytes bits = Meta({{META_RECTANGLE, {1, 1, 0, 0}}});
    bits[18] = 0xFF;
    bits[19] = 0xFF;
    bits[6] = 0xFF;
    EXPECT_EQ(MfsSplitObject(p, bits.data(), static_cast<uint32_t>(bits.size()), p->currentPage,
                             Object(p, Meta({}), RECT{0, 100, 100, 0}), 0),
              1);
    EXPECT_EQ(MfsCheckBits(bits.data(), static_cast<uint32_t>(bits.size())), 0);
    Bytes garbled = Meta({});
    garbled[0] = 7;
    EXPECT_EQ(MfsSplitObject(p, garbled.data(), static_cast<uint32_t>(garbled.size()), p->currentPage,
                             ObjectsOf(p->currentPage).back(), 0),
              0);
  });
}

TEST_F(MetafileTest, AMillionRecordsWalkToTheEnd) {
  WithPresentation([&](PresInst* p) {
    std::vector<R> rs(1000000, R{META_SETBKMODE, {1}});
    rs.push_back({META_RECTANGLE, {10, 10, 0, 0}});
    const Bytes bits = Meta(rs);
    EXPECT_EQ(MfsCheckBits(bits.data(), static_cast<uint32_t>(bits.size())), 1);
    OogsObject* o = Object(p, Meta({}), RECT{0, 100, 100, 0});
    const size_t before = ObjectsOf(p->currentPage).size();
    EXPECT_EQ(MfsSplitObject(p, bits.data(), static_cast<uint32_t>(bits.size()), p->currentPage, o, 0), 1);
    EXPECT_EQ(ObjectsOf(p->currentPage).size(), before + 1);  // the rectangle after them
  });
}

TEST_F(MetafileTest, PlaceableFilesImportOrAreRefused) {
  WithPresentation([&](PresInst* p) {
    const Bytes bits = Meta({{META_SETWINDOWEXT, {1440, 1440}}, {META_RECTANGLE, {1440, 1440, 0, 0}}});
    Write("good.wmf", Placeable(bits, 0, 0, 1440, 720, 1440, false));  // the checksum is not tested
    ASSERT_EQ(MfImportFile(p, Dos("good.wmf").c_str(), p->currentPage), 1);
    OogsObject* o = ObjectsOf(p->currentPage).back();
    MetafileAttr* a = MfAttrOf(o);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->picture[0], MM_ANISOTROPIC);
    EXPECT_EQ(a->picture[1], 2540);  // 1440 units at 1440 per inch: one inch
    EXPECT_EQ(a->picture[2], 1270);
    EXPECT_EQ(a->size, bits.size());
    EXPECT_TRUE(OogsIsSelected(o));
    ErrClear();

    struct Case {
      const char* name;
      Bytes bytes;
      int err;
    };
    Bytes tooLarge = Placeable(Meta({}), 0, 0, 100, 100, 100);
    tooLarge.resize(PLACEABLE_HEADER_SIZE + METAFILE_MAX_BITS + 1);
    Bytes runsPast = Placeable(bits, 0, 0, 100, 100, 100);
    runsPast[PLACEABLE_HEADER_SIZE + 18] = 0x40;
    const Case cases[] = {
        {"empty.wmf", Placeable(bits, 0, 0, 0, 100, 100), ERR_NOT_A_METAFILE},
        {"noinch.wmf", Placeable(bits, 0, 0, 100, 100, 0), ERR_NOT_A_METAFILE},
        {"short.wmf", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0}, ERR_NOT_A_METAFILE},
        {"past.wmf", runsPast, ERR_NOT_A_METAFILE},
        {"large.wmf", tooLarge, ERR_METAFILE_TOO_LARGE},
        {"other.wmf", bits, 0},  // no placeable key: left to the other importers, silently
    };
    for (const Case& c : cases) {
      Write(c.name, c.bytes);
      const size_t before = ObjectsOf(p->currentPage).size();
      EXPECT_EQ(MfImportFile(p, Dos(c.name).c_str(), p->currentPage), 0) << c.name;
      EXPECT_EQ(ObjectsOf(p->currentPage).size(), before) << c.name;
      DWORD id = 0;
      const int n = ErrCount(0, nullptr, nullptr);
      if (c.err) {
        ASSERT_GT(n, 0) << c.name;
        ErrCount(n - 1, nullptr, &id);
        EXPECT_EQ(id, static_cast<DWORD>(c.err)) << c.name;
      } else {
        EXPECT_EQ(n, 0) << c.name;
      }
      ErrClear();
    }
  });
}

TEST_F(MetafileTest, SavedObjectsComeBackWithBitsFrameAndLink) {
  WithPresentation([&](PresInst* p) {
    Bytes small = Meta({{META_RECTANGLE, {10, 10, 0, 0}}});
    // 2,044 bytes go in one bits record, 2,046 in two (2,044 and 2).
    const Bytes exact = Meta(std::vector<R>(202, R{META_SETWINDOWORG, {0, 0}}));
    std::vector<R> pad(249, R{META_SETBKMODE, {1}});
    pad.insert(pad.end(), 3, R{META_SETWINDOWORG, {0, 0}});
    const Bytes over = Meta(pad);
    ASSERT_EQ(exact.size(), 2044u);
    ASSERT_EQ(over.size(), 2046u);
    OogsObject* a = Object(p, small, RECT{100, 900, 500, 300});
    OogsObject* b = Object(p, exact, RECT{600, 900, 900, 600});
    Object(p, over, RECT{100, 200, 200, 100});
    std::strcpy(MfAttrOf(b)->linkText, "<<Paint|pic.bmp>>all");
    MfAttrOf(b)->manual = 1;
    ASSERT_EQ(SaveTo(p, Dos("round.pre")), 1) << ErrCount(0, nullptr, nullptr);
    for (OogsObject* o : ObjectsOf(p->currentPage)) GPageRemoveObject(p->currentPage, o);
    AnswerMessageBox("Server for link unavailable", IDOK, false);  // no program "Paint" here
    ASSERT_EQ(LoadFrom(p, Dos("round.pre")), 1);
    auto objects = ObjectsOf(p->pages->next);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Bytes(MfAttrOf(objects[2])->bits, MfAttrOf(objects[2])->bits + MfAttrOf(objects[2])->size), over);
    MetafileAttr* ra = MfAttrOf(objects[0]);
    MetafileAttr* rb = MfAttrOf(objects[1]);
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(Bytes(ra->bits, ra->bits + ra->size), small);
    EXPECT_EQ(Bytes(rb->bits, rb->bits + rb->size), exact);
    EXPECT_EQ(LinkTextOf(objects[0]), "");
    EXPECT_EQ(LinkTextOf(objects[1]), "<<Paint|pic.bmp>>all");
    ASSERT_NE(rb->link, nullptr) << "the link manager makes the link as the object is read";
    EXPECT_EQ(TlmQueryStatus(static_cast<TlmLink*>(rb->link)) & TLM_AUTOMATIC, 0) << "a manual link";
    RECT box{};
    OogsGetPoints(objects[0], RP_BOX, &box);
    EXPECT_EQ(std::min(box.left, box.right), 100);
    EXPECT_EQ(std::max(box.top, box.bottom), 900);
    (void)a;
  });
}

TEST_F(MetafileTest, ShortBitsRecordsYieldNoObject) {
  WithPresentation([&](PresInst* p) {
    const Bytes bits = Meta({{META_RECTANGLE, {10, 10, 0, 0}}});
    uint8_t head[MF_HEADER_SIZE] = {};
    head[0] = static_cast<uint8_t>(bits.size() + 4);  // announces more than the pieces bring
    MfReadState* s = MfReadHeader(p, p->currentPage, MF_HEADER_SIZE, head);
    ASSERT_NE(s, nullptr);
    MfReadBits(p, p->currentPage, s, static_cast<uint16_t>(bits.size()), bits.data());
    EXPECT_EQ(MfReadEnd(p, p->currentPage, s, 0, nullptr), nullptr);
    EXPECT_EQ(MfReadHeader(p, p->currentPage, 100, head), nullptr);  // a header of the wrong length
    DWORD id = 0;
    ErrCount(ErrCount(0, nullptr, nullptr) - 1, nullptr, &id);
    EXPECT_EQ(id, 9333u);
    ErrClear();
  });
}

// A linked picture's source changes (new data through the link) or goes away
// (the update brings no usable picture): the object shows the new picture, or
// nothing, and Ungroup and spelling find nothing in an empty one.
TEST_F(MetafileTest, LinkUpdatesReplaceOrEmptyThePicture) {
  WithPresentation([&](PresInst* p) {
    OogsObject* o = Object(p, Meta({{META_RECTANGLE, {10, 10, 0, 0}}}), RECT{0, 1000, 1000, 0});
    MetafileAttr* a = MfAttrOf(o);
    auto deliver = [&](const Bytes& bits, int16_t x, int16_t y) {
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bits.size()));
      std::memcpy(GlobalLock(g), bits.data(), bits.size());
      GlobalUnlock(g);
      METAFILEPICT pict{MM_ANISOTROPIC, x, y, SetMetaFileBits(g)};
      MfLinkCallback(TLM_DATA_CELL, a, MF_LINK_FORMAT, &pict);
      DeleteMetaFile(pict.hMF);
    };
    const Bytes changed = Meta({{META_ELLIPSE, {20, 20, 0, 0}}, {META_ELLIPSE, {30, 30, 0, 0}}});
    deliver(changed, 500, 250);
    EXPECT_EQ(Bytes(a->bits, a->bits + a->size), changed);
    EXPECT_EQ(a->picture[1], 500);
    std::vector<R> big(METAFILE_MAX_BITS / 8 + 10, R{0x0102, {1}});
    deliver(Meta(big), 500, 250);
    EXPECT_EQ(a->bits, nullptr);
    EXPECT_EQ(a->size, 0);
    EXPECT_EQ(MfEnumText(p, nullptr, o, nullptr, nullptr), 0);
    EXPECT_EQ(MfUngroup(p, p->currentPage, o, 0), 0);
    EXPECT_EQ(MfEditLink(p, p->currentPage->background, ""), 1);  // no metafile: nothing done
    EXPECT_EQ(MfEditLink(p, o, ""), 0);
    EXPECT_EQ(MfIsLinked(o), 0);
  });
}

TEST_F(MetafileTest, CopiesHaveTheirOwnBits) {
  WithPresentation([&](PresInst* p) {
    OogsObject* o = Object(p, Meta({{META_RECTANGLE, {10, 10, 0, 0}}}), RECT{0, 1000, 1000, 0});
    OogsObject* c = GPageCopyObjectRaw(p->currentPage, p->currentPage, o, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(MfAttrOf(c), nullptr);
    EXPECT_NE(MfAttrOf(c), MfAttrOf(o));
    EXPECT_NE(MfAttrOf(c)->bits, MfAttrOf(o)->bits);
    GPageRemoveObject(p->currentPage, o);
    EXPECT_EQ(MfAttrOf(c)->bits[0], 1);  // still whole after the original went
  });
}

// Every kind of object on a page, exported and imported back: the picture the
// import makes splits into the same kinds, and other programs read the file.
TEST_F(MetafileTest, ExportedPageImportsAndSplitsIntoItsKinds) {
  WithPresentation([&](PresInst* p) {
    GPage* page = p->currentPage;
    RectStyle st{};
    st.base = ATTR_BASE_DEFAULT;
    st.line = LineAttr{2, 255, 7, 0};
    st.fill = FillAttr{3, 12, 16};
    RECT r1{1000, 6000, 3000, 4000};
    RectCreate(page->context, &r1, &st);
    RECT r2{4000, 6000, 6000, 4000};
    EllipseCreate(page->context, &r2, &st);
    POINT start{1000, 3000}, pts[2] = {{3000, 3000}, {2000, 1500}};
    PolyCreate(page->context, POLY_KIND_POLYGON, &start, 2, pts, &st.fill, &st.line);
    RECT r3{6500, 3000, 9000, 2000};
    OogsObject* t = TextObjCreateStyled(page->context, &r3, &st);
    TextObjAppendLevelText(t, "Export", 6, 1);
    const size_t kinds = ObjectsOf(page).size();

    ASSERT_EQ(WmfExportPage(p, Dos("page.wmf").c_str()), 1u);
    const Bytes file = Read("page.wmf");
    ASSERT_GT(file.size(), PLACEABLE_HEADER_SIZE + 18);
    EXPECT_EQ(MfsCheckBits(file.data() + PLACEABLE_HEADER_SIZE, file.size() - PLACEABLE_HEADER_SIZE), 1);

    for (OogsObject* o : ObjectsOf(page)) GPageRemoveObject(page, o);
    // Drawing records of a metafile of the page: the picture itself is not drawn into it.
    auto drawing = [&] {
      HMETAFILE mf = PageRenderMetafile(p, page, &p->pageFrame);
      EXPECT_NE(mf, 0);
      HGLOBAL g = GetMetaFileBits(mf);
      const auto* b = static_cast<const uint8_t*>(GlobalLock(g));
      size_t n = 0;
      for (size_t at = 18; at + 6 <= GlobalSize(g);) {
        const uint32_t w = b[at] | (b[at + 1] << 8);
        const uint16_t fn = static_cast<uint16_t>(b[at + 4] | (b[at + 5] << 8));
        if (fn == 0 || w < 3) break;
        if (fn == META_RECTANGLE || fn == META_ROUNDRECT || fn == META_ELLIPSE || fn == META_POLYGON) ++n;
        at += w * 2;
      }
      GlobalUnlock(g);
      GlobalFree(g);
      return n;
    };
    const size_t empty = drawing();
    ASSERT_EQ(MfImportFile(p, Dos("page.wmf").c_str(), page), 1);
    OogsObject* picture = ObjectsOf(page).back();
    EXPECT_EQ(drawing(), empty);

    ASSERT_EQ(MfUngroup(p, page, picture, 0), 1);
    std::vector<int> types;
    for (OogsObject* o : ObjectsOf(page)) types.push_back(OogsGetType(o));
    EXPECT_GE(types.size(), kinds);
    auto has = [&](int type) { return std::count(types.begin(), types.end(), type) > 0; };
    // The ellipse comes back as a round rectangle when the page drew it as one.
    EXPECT_GE(std::count(types.begin(), types.end(), OOGS_RECT) + std::count(types.begin(), types.end(), OOGS_ELLIPSE), 2);
    EXPECT_TRUE(has(OOGS_POLY));
    EXPECT_TRUE(has(OOGS_TEXT));

    // Other programs read it back (when they are installed).
    if (std::system("command -v wmf2svg >/dev/null 2>&1") == 0) {
      const std::string cmd = "wmf2svg -o '" + dir + "/page.svg' '" + dir + "/page.wmf' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      std::ifstream svg(dir + "/page.svg");
      const std::string text((std::istreambuf_iterator<char>(svg)), {});
      EXPECT_NE(text.find("<svg"), std::string::npos);
      EXPECT_NE(text.find("<polygon"), std::string::npos);
      EXPECT_NE(text.find("<text"), std::string::npos);
    } else {
      std::fprintf(stderr, "wmf2svg is not installed: the export was not read by another program\n");
    }
  });
}

}  // namespace

namespace {

// Metafiles another program wrote (from the drawings beside them, lo_*.svg),
// imported and split: each drawing's colours land where the picture has them.
struct Found {
  int type;
  long fill, edge, fillStyle;
  double cx, cy;  // the box's centre, 0..1 across the picture from its top left
  std::string text;
};

std::vector<Found> Describe(const std::vector<OogsObject*>& objects, RECT frame) {
  std::vector<Found> out;
  for (OogsObject* o : objects) {
    Found f{OogsGetType(o), 0, 0, 0, 0, 0, {}};
    OogsLong v = 0;
    if (OogsGetAttr(o, ATTR_FILLFG, &v)) f.fill = v & 0xFFFF;
    v = 0;
    if (OogsGetAttr(o, ATTR_LINECOLOR, &v)) f.edge = v & 0xFFFF;
    v = 0;
    if (OogsGetAttr(o, ATTR_FILLSTYLE, &v)) f.fillStyle = v & 0xFF;
    RECT box{};
    OogsGetBox(o, &box);
    f.cx = ((box.left + box.right) / 2.0 - frame.left) / (frame.right - frame.left);
    f.cy = (frame.top - (box.top + box.bottom) / 2.0) / (frame.top - frame.bottom);
    if (f.type == OOGS_TEXT) {
      char buffer[64] = {};
      if (TextObjTextSize(o, 0) < 63) TextObjGetText(o, buffer, 0);
      f.text = buffer;
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace

TEST_F(MetafileTest, OtherProgramsMetafilesSplitIntoThePicture) {
  const char* data = std::getenv("TAV_TEST_DATA");
  ASSERT_NE(data, nullptr);
  // The fixtures of the file formats' tests: tests/files/data beside this folder's own.
  const std::string files = (std::filesystem::path(data).parent_path().parent_path() / "files" / "data").string() + "/";
  WithPresentation([&](PresInst* p) {
    GPage* page = p->currentPage;
    auto load = [&](const std::string& name) {
      std::filesystem::copy_file(files + name, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
      EXPECT_EQ(MfImportFile(p, Dos(name).c_str(), page), 1) << name;
      OogsObject* picture = ObjectsOf(page).back();
      RECT frame{};
      OogsGetBox(picture, &frame);
      RECT f{std::min(frame.left, frame.right), std::max(frame.top, frame.bottom), std::max(frame.left, frame.right),
             std::min(frame.top, frame.bottom)};
      EXPECT_EQ(MfUngroup(p, page, picture, 0), 1) << name;
      auto found = Describe(ObjectsOf(page), f);
      for (OogsObject* o : ObjectsOf(page)) GPageRemoveObject(page, o);
      return found;
    };
    auto near = [](const Found& f, double x, double y) { return std::abs(f.cx - x) < 0.08 && std::abs(f.cy - y) < 0.08; };

    // shapes: a red box at the top left, a blue ellipse top right, a green
    // triangle bottom left, an orange line and the text "Hello" bottom right.
    auto shapes = load("lo_shapes.wmf");

    auto any = [&](const std::vector<Found>& v, auto pred) { return std::any_of(v.begin(), v.end(), pred); };
    EXPECT_TRUE(any(shapes, [&](const Found& f) { return Colour(p, f.fill, RGB(255, 0, 0)) && f.fillStyle == 16 && near(f, 0.2, 0.2); }));
    EXPECT_TRUE(any(shapes, [&](const Found& f) { return Colour(p, f.fill, RGB(0, 0, 255)) && f.fillStyle == 16 && near(f, 0.65, 0.2); }));
    EXPECT_TRUE(any(shapes, [&](const Found& f) { return Colour(p, f.fill, RGB(0, 255, 0)) && near(f, 0.3, 0.7); }));
    EXPECT_TRUE(any(shapes, [&](const Found& f) { return Colour(p, f.fill, RGB(255, 128, 0)) && near(f, 0.7, 0.63); }));
    EXPECT_TRUE(any(shapes, [&](const Found& f) { return f.type == OOGS_TEXT && f.text == "Hello" && f.cx > 0.5; }));

    // curves: an open purple curve, a yellow pie at the middle top, a teal
    // rounded box at the top left (the library has no pure yellow: its nearest is a little off).
    auto curves = load("lo_curves.wmf");
    EXPECT_TRUE(any(curves, [&](const Found& f) { return Colour(p, f.edge, RGB(128, 0, 128)) && f.fillStyle == 15; }));
    EXPECT_TRUE(any(curves, [&](const Found& f) { return Colour(p, f.fill, RGB(255, 255, 0), 80) && near(f, 0.67, 0.35); }));
    EXPECT_TRUE(any(curves, [&](const Found& f) { return Colour(p, f.fill, RGB(0, 192, 192)) && near(f, 0.13, 0.15); }));
    // image: the grey frame comes; the bitmap itself is not converted.
    auto image = load("lo_image.wmf");
    EXPECT_TRUE(any(image, [&](const Found& f) { return Colour(p, f.fill, RGB(224, 224, 224)) && near(f, 0.5, 0.5); }));
    EXPECT_FALSE(any(image, [&](const Found& f) { return f.type == OOGS_IMAGE; }));
  });
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct ExportRun {
  uint16_t kind = EXPORT_KIND_WMF;
  std::string path;
  std::string offered;  // the name the dialog was given
  int cancel = 0;
  uintptr_t optionsData = 0;  // what the dialog would hand to the options dialog
};
ExportRun g_run;
int FakeDialog(const ExportDialogArgs* a) {
  g_run.offered = a->name;
  g_run.optionsData = a->optionsData;
  if (g_run.cancel) return 1;
  std::snprintf(a->name, IO_PATH_SIZE, "%s", g_run.path.c_str());
  *a->kind = g_run.kind;
  return 0;
}

}  // namespace

// File Export: the default name, the writer of the chosen kind, the one-page
// rule in the sorter, kinds without a writer and Cancel.
TEST_F(MetafileTest, ExportCommandCallsTheKindsWriter) {
  WithPresentation([&](PresInst* p) {
    Exporters().dialog = FakeDialog;
    char name[IO_PATH_SIZE];
    ExportDefaultName(p, EXPORT_KIND_WMF, name);
    EXPECT_NE(Upper(name).find("PRES.WMF"), std::string::npos) << name;

    g_run = ExportRun{EXPORT_KIND_WMF, Dos("cmd.wmf")};
    ExportCmd(p);
    EXPECT_EQ(p->exportKind, EXPORT_KIND_WMF);
    // The options dialog gets the presentation's options whole, wherever they live.
    EXPECT_EQ(reinterpret_cast<void*>(g_run.optionsData), static_cast<void*>(p->showExport));
    const Bytes file = Read("cmd.wmf");
    ASSERT_GT(file.size(), PLACEABLE_HEADER_SIZE);
    EXPECT_EQ(file[0], 0xD7);
    ExportCmd(p);  // the kind chosen last is offered again, with its extension
    EXPECT_NE(Upper(g_run.offered).find("PRES.WMF"), std::string::npos) << g_run.offered;

    auto refused = [&](uint16_t kind, const char* file) {
      g_run = ExportRun{kind, Dos(file)};
      ErrClear();
      ClearMessageBoxLog();
      ExportCmd(p);
      EXPECT_FALSE(std::filesystem::exists(dir + "/" + file)) << file;
    };
    const ExportWriter kept = Exporters().writers[EXPORT_KIND_PFL];
    Exporters().writers[EXPORT_KIND_PFL] = nullptr;
    refused(EXPORT_KIND_PFL, "none.pfl");  // a kind without its writer says so
    Exporters().writers[EXPORT_KIND_PFL] = kept;
    g_run = ExportRun{EXPORT_KIND_WMF, Dos("cancel.wmf"), "", 1};
    ExportCmd(p);
    EXPECT_FALSE(std::filesystem::exists(dir + "/cancel.wmf"));

    // In the sorter with two pages selected the one-page kinds are refused.
    Exporters().sorterSelectedCount = [](PresInst*) { return 2; };
    const int16_t view = p->viewMode;
    p->viewMode = PRES_VIEW_SORTER;
    refused(EXPORT_KIND_WMF, "two.wmf");
    p->viewMode = view;
    Exporters().sorterSelectedCount = nullptr;
    Exporters().dialog = nullptr;
  });
}

// A picture of the whole page is larger than half the paper: it is halved once.
TEST_F(MetafileTest, PagePictureOfTheWholePageIsHalved) {
  WithPresentation([&](PresInst* p) {
    HGLOBAL h = PageMetafilePict(p, p->currentPage, &p->pageFrame, 0);
    ASSERT_NE(h, 0);
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(h));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    EXPECT_NEAR(pict->xExt, p->pageWidth / 2 * 10, 20);
    EXPECT_NEAR(pict->yExt, p->pageHeight / 2 * 10, 20);
    EXPECT_NE(pict->hMF, 0);
    DeleteMetaFile(pict->hMF);
    GlobalUnlock(h);
    GlobalFree(h);
  });
}
