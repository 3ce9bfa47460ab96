// The PIC reader on hand-made opcode streams: the group it leaves, the errors that
// leave the page as it was, polygons and rectangles, texts and their anchors,
// colours, pies rebuilt from a circle and its radii, and raw import.
#include <cmath>
#include <cstring>
#include <string>

#include "files/picimp.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"

namespace {

using edit_test::Ctx;
using edit_test::Drawn;
using edit_test::Pres;

struct Pic {
  std::vector<uint8_t> b{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  Pic& P(int x, int y) {
    for (int v : {x, y}) {
      b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
      b.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return *this;
  }
  Pic& Move(int x, int y) {
    b.push_back(0xA0);
    return P(x, y);
  }
  Pic& Line(std::initializer_list<std::pair<int, int>> pts) {
    for (auto [x, y] : pts) {
      b.push_back(0xA2);
      P(x, y);
    }
    return *this;
  }
  Pic& Poly(int op, std::initializer_list<std::pair<int, int>> pts) {
    b.push_back(static_cast<uint8_t>(op));
    b.push_back(static_cast<uint8_t>(pts.size() - 1));
    for (auto [x, y] : pts) P(x, y);
    return *this;
  }
  Pic& Text(int k, const std::string& s) {
    b.push_back(0xA8);
    b.push_back(static_cast<uint8_t>(k));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
  Pic& Byte(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Pic& End() { return Byte(0x60); }
};

uint16_t Read(const Pic& p, uint16_t raw = 0) { return PicReadBytes(Pres(), p.b.data(), p.b.size(), raw); }

std::vector<OogsObject*> Members(OogsObject* group) {
  std::vector<OogsObject*> out;
  for (OogsObject* m = GroupLastChild(group); m; m = GroupPrevChild(m)) out.push_back(m);
  return out;
}
OogsLong Attr(OogsObject* o, uint16_t code) {
  OogsLong v = 0;
  OogsGetAttr(o, code, &v);
  return v;
}

class PicRead : public filter_test::FilterFixture {};

TEST_F(PicRead, AnEmptyPictureGivesAnEmptySelectedGroup) {
  Go([] {
    const size_t before = Drawn().size();
    EXPECT_EQ(Read(Pic().End()), 0);
    ASSERT_EQ(Drawn().size(), before + 1);
    OogsObject* g = OogsFirstObject(Ctx());
    EXPECT_EQ(OogsGetType(g), OOGS_GROUP);
    EXPECT_TRUE(OogsIsSelected(g));
    EXPECT_TRUE(Members(g).empty());
  });
}

TEST_F(PicRead, BadStreamsLeaveThePageAsItWas) {
  Go([] {
    const size_t before = Drawn().size();
    struct Case {
      Pic pic;
      uint16_t want;
    } cases[] = {
        {Pic().Move(0, 0).Line({{100, 100}}), ERR_PIC_SHORT},
        {Pic().Byte(0x01).Move(0, 0).Line({{100, 100}}).End(), ERR_PIC_UNKNOWN},
        {Pic().Byte(0x01), ERR_PIC_UNKNOWN},
        {Pic().Text(1, "cut"), ERR_PIC_SHORT},
        {Pic().Byte(0x30).Byte(5).P(0, 0), ERR_PIC_SHORT},
    };
    for (Case& c : cases) {
      EXPECT_EQ(Read(c.pic), c.want);
      EXPECT_EQ(Drawn().size(), before);
    }
    // Every cut of a good stream fails cleanly.
    Pic whole = Pic().Move(10, 10).Line({{500, 500}, {900, 100}}).Poly(0x30, {{0, 0}, {100, 0}, {100, 100}}).Text(5, "x").End();
    for (size_t n = 0; n < whole.b.size(); ++n) {
      Pic cut;
      cut.b.assign(whole.b.begin(), whole.b.begin() + long(n));
      EXPECT_NE(Read(cut), 0) << n;
      EXPECT_EQ(Drawn().size(), before) << n;
    }
  });
}

// A diagonal stroke, then a rectangle drawn right in front of it: the clean-up of
// hatching behind the rectangle stops at the rectangle itself, which is replaced
// by a rectangle object once (a damaged graph once deleted it twice).
TEST_F(PicRead, ARectangleRightAfterADiagonalBecomesOneRectangle) {
  Go([] {
    Pic pic = Pic().Move(100, 100).Line({{0, 0}}).Byte(0xB3).Byte(0xB3);
    pic.Poly(0x30, {{100, 100}, {500, 100}, {500, 400}, {100, 400}, {100, 100}}).End();
    ASSERT_EQ(Read(pic), 0);
    std::vector<OogsObject*> members = Members(Drawn().back());
    int rects = 0;
    for (OogsObject* m : members) rects += OogsGetType(m) == OOGS_RECT;
    EXPECT_EQ(rects, 1);
  });
}

TEST_F(PicRead, PolygonsAndRectangles) {
  Go([] {
    // A filled polygon of 2 points is dropped; an outline polygon of 2 stays open.
    ASSERT_EQ(Read(Pic().Poly(0x30, {{0, 0}, {100, 100}}).Poly(0xD0, {{0, 0}, {300, 100}}).End()), 0);
    std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Attr(m[0], ATTR_CLOSED), 0);
    // A closed axis-parallel polygon is a solid rectangle.
    ASSERT_EQ(Read(Pic().Poly(0x30, {{100, 100}, {500, 100}, {500, 400}, {100, 400}, {100, 100}}).End()), 0);
    m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(OogsGetType(m[0]), OOGS_RECT);
    EXPECT_EQ(Attr(m[0], ATTR_FILLSTYLE), 16);
    // One larger than 2,000,000 square file units stays a polygon.
    ASSERT_EQ(Read(Pic().Poly(0x30, {{0, 0}, {3000, 0}, {3000, 2000}, {0, 2000}, {0, 0}}).End()), 0);
    m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(OogsGetType(m[0]), OOGS_POLY);
  });
}

TEST_F(PicRead, ConsecutiveStrokesJoinIntoOneLine) {
  Go([] {
    ASSERT_EQ(Read(Pic().Move(100, 100).Line({{800, 300}}).Move(800, 300).Line({{1500, 900}}).End()), 0);
    const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 1u);
    uint16_t n = 0;
    OogsGetPoints(m[0], PP_VERTEXCOUNT, &n);
    EXPECT_GE(n, 3);
  });
}

TEST_F(PicRead, AxesFromOneCornerStayTwoLines) {
  Go([] {
    ASSERT_EQ(Read(Pic().Byte(0xB1).Move(200, 300).Line({{200, 2000}}).Move(200, 300).Line({{1500, 300}}).End()), 0);
    const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    EXPECT_EQ(m.size(), 2u);
    for (OogsObject* o : m) {
      RECT b{};
      OogsGetBox(o, &b);
      EXPECT_GT(std::max(b.right - b.left, b.top - b.bottom), 1000);
    }
  });
}

TEST_F(PicRead, TextsLoseTheSpacesOnTheirAnchorSide) {
  Go([] {
    struct Case {
      int code;
      std::string text, want;
      int horz;
    } cases[] = {{1, "  left", "left", 1}, {3, "right  ", "right", 0}, {3, "   ", " ", 0}, {9, "  nine", "nine", 1},
                 {0, " mid ", " mid ", 2}};
    for (const Case& c : cases) {
      ASSERT_EQ(Read(Pic().Move(1000, 1000).Text(c.code, c.text).End()), 0);
      const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
      ASSERT_EQ(m.size(), 1u);
      char text[128] = {};
      TextObjGetText(m[0], text, 0);
      EXPECT_EQ(std::string(text), c.want) << c.code;
      EXPECT_EQ(Attr(m[0], TXA_HORZALIGN), c.horz) << c.code;
    }
  });
}

TEST_F(PicRead, ColourOpcodesPastTheMapReadAsTheFirst) {
  Go([] {
    ASSERT_EQ(Read(Pic().Byte(0xBD).Poly(0xD0, {{0, 0}, {300, 100}, {600, 900}}).Byte(0xB0).Poly(0xD0, {{0, 0}, {300, 100}, {600, 900}}).End()), 0);
    const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(Attr(m[0], ATTR_LINECOLOR), 15);
    EXPECT_EQ(Attr(m[1], ATTR_LINECOLOR), 15);
  });
}

TEST_F(PicRead, ACircleWithRadiiBecomesWedges) {
  Go([] {
    // 160 points clockwise from the rightmost one back to it, then two radius strokes.
    Pic p;
    p.Byte(0x30).Byte(159);
    const int cx = 1600, cy = 1100, r = 500;
    for (int i = 0; i < 160; ++i) {
      const double a = -2 * M_PI * (i % 159) / 160;
      p.P(cx + static_cast<int>(r * std::cos(a)), cy + static_cast<int>(r * std::sin(a)));
    }
    p.Move(cx, cy).Line({{cx, cy + r}}).Move(cx, cy).Line({{cx + r, cy}}).End();
    ASSERT_EQ(Read(p), 0);
    const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 2u);  // two wedges; the circle and the strokes are gone
    for (OogsObject* o : m) EXPECT_EQ(OogsGetType(o), OOGS_POLY);
  });
}

TEST_F(PicRead, RawImportTakesEveryStrokeAsItIs) {
  Go([] {
    ASSERT_EQ(Read(Pic().Move(-1, -1).Poly(0x30, {{100, 100}, {500, 100}, {500, 400}, {100, 400}, {100, 100}}).End(), 1), 0);
    const std::vector<OogsObject*> m = Members(OogsFirstObject(Ctx()));
    ASSERT_EQ(m.size(), 1u);  // no hidden drawing, no rectangle
    EXPECT_EQ(OogsGetType(m[0]), OOGS_POLY);
  });
}

}  // namespace
