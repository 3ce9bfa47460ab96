// Draws a justified, tabbed, bulleted paragraph in three faces and sizes into
// text_demo.png in the test's working folder, for a person to look at; the test
// checks that the lines fill the measure and that the picture was written.
#include <filesystem>

#include "tests/text/te_layout_fixture.h"

namespace {

constexpr int kW = 820, kH = 280;

using TextDemo = LayoutFixture;

TEST_F(TextDemo, WritesThePicture) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, kW, kH);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT all{0, 0, kW, kH};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // y up, one unit per pixel, on the output DC and in the font context alike.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, kW, kH);
  SetViewportExt(dc, kW, -kH);
  SetViewportOrg(dc, 0, kH);
  const XfMapping yUp{0, 0, kW, kH, 0, kH, kW, -kH};
  FMSetMapping(fonts, &yUp);
  PBCSetDC(pbc, dc, 0);
  FMAttachDC(fonts, dc, 0);

  SetDefault(TE_QUADMODE, int16_t{4});  // justified, last lines left
  SetDefaultString(TE_TABSPEC, "160,R|40|");
  SetDefault(TE_PARAINDENT, int32_t{0});
  SetDefault(TE_BINDENTSTYLE, int16_t{0});
  SetDefault(TE_LINELEAD, int32_t{115});
  SetDefault(TE_PARALEAD, int32_t{40});
  Rebuild();
  block->frame.rect = TeRect{40, static_cast<int16_t>(kH - 30), static_cast<int16_t>(kW - 40), 0};

  const std::string p1 =
      "Sales\t+12%\tThe justified lines squeeze or stretch their word gaps so that every line but the "
      "last fills the measure exactly, whatever the face and size of its text.\n";
  const std::string p2 =
      "Costs\t-4%\tTabs jump to their stops; a right stop aligns the text before it on its end, "
      "and the bullet hangs in the indent of the first line of each paragraph.\n";
  const std::string p3 =
      "Staff\t41\tFixed-pitch text justifies as well: only the gaps between its words grow or "
      "shrink, never the characters themselves.";
  Load(p1 + p2 + p3);

  struct Para {
    int from, to;
    const char* face;
    uint16_t size;
    uint8_t style;
    COLORREF colour;
    const char* bullet;
  } paras[] = {
      {0, static_cast<int>(p1.size()), "Helvetica", 26, 0, RGB(20, 40, 140), "\\3"},
      {static_cast<int>(p1.size()), static_cast<int>(p1.size() + p2.size()), "Times", 22, FM_ITALIC, RGB(150, 20, 20),
       "\\5"},
      {static_cast<int>(p1.size() + p2.size()), static_cast<int>(p1.size() + p2.size() + p3.size()), "Courier", 17,
       FM_BOLD, RGB(10, 100, 40), "\\9"},
  };
  for (const Para& p : paras) {
    int32_t colour = static_cast<int32_t>(PBCExplicit(p.colour));
    TeAttrSet set{};
    set.entries[TE_FONTNAME] = {p.face, TE_STATE_SET};
    set.entries[TE_FONTSIZE] = {&p.size, TE_STATE_SET};
    set.entries[TE_FONTEMPHASIS] = {&p.style, TE_STATE_SET};
    set.entries[TE_FONTCOLOR] = {&colour, TE_STATE_SET};
    set.entries[TE_BULLETSTRING] = {p.bullet, TE_STATE_SET};
    set.entries[TE_BULLETCOLOR] = {&colour, TE_STATE_SET};
    SetRun(p.from, p.to, set);
  }
  const uint16_t width = kW - 80;
  auto lines = Compose(width);
  ASSERT_GE(lines.size(), 6u);
  In([&] {
    for (TeLine* l = TeTextFirstLine(text()); l != nullptr; l = TeLineNext(&l->segment.element)) TeLineDraw(l);
  });
  // Every line that does not end its paragraph reaches the right edge.
  for (const LineInfo& l : lines) {
    if (l.text.empty() || l.text.back() == '\n' || l.end == static_cast<int>(p1.size() + p2.size() + p3.size()))
      continue;
    const SegInfo& last = l.segments.back();
    EXPECT_EQ(last.x - last.alignOffset + last.width, width) << l.text;
  }
  const std::string path = (std::filesystem::current_path() / "text_demo.png").string();
  ASSERT_TRUE(plat::test::WriteBitmapPng(bm, path));
  EXPECT_TRUE(std::filesystem::exists(path));
  ReturnToOutput(dc, bm, old);
}

}  // namespace
