// Text through metafiles: text calls on a metafile DC become text records (with the
// font as a CREATEFONTINDIRECT record) and play back to the same pixels as drawing directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/testing.h"
#include "win/windows.h"

namespace {

constexpr int kW = 300, kH = 200;

struct Target {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  Target() {
    dc = CreateCompatibleDC(0);
    bm = CreateBitmap(kW, kH, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    plat::test::BitmapPixels(bm, px, w, h);
    return px;
  }
};

// The same text calls on any DC; fonts made here are deleted after use.
void DrawScene(HDC dc) {
  HFONT helv = CreateFont(-18, 0, 0, 0, FW_BOLD, 0, 1, 0, ANSI_CHARSET, 0, 0, 0, 0x22, "Helv");
  HFONT tilt = CreateFont(-14, 0, 300, 300, FW_NORMAL, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0x12, "Tms Rmn");
  HGDIOBJ old = SelectObject(dc, helv);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(200, 0, 0));
  TextOut(dc, 10, 10, "TextOut record", 14);
  SetTextAlign(dc, TA_BASELINE | TA_CENTER);
  const int dx[6] = {20, 18, 16, 14, 12, 10};
  ExtTextOut(dc, 150, 70, 0, nullptr, "spread", 6, dx);
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  SelectObject(dc, tilt);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 255, 255));
  RECT clip{20, 100, 120, 130};
  ExtTextOut(dc, 20, 120, ETO_CLIPPED | ETO_OPAQUE, &clip, "clipped & tilted", 16, nullptr);
  SetTextCharacterExtra(dc, 3);
  SetTextJustification(dc, 12, 2);
  TextOut(dc, 140, 150, "a b c", 5);
  SetTextJustification(dc, 0, 0);
  SetTextCharacterExtra(dc, 0);
  RECT box{150, 100, 290, 190};
  DrawText(dc, "&Wrapped text in a box", -1, &box, DT_WORDBREAK | DT_RIGHT);
  SelectObject(dc, old);
  DeleteObject(helv);
  DeleteObject(tilt);
}

TEST(FontMetafile, PlayedTextMatchesDirectText) {
  Target direct;
  DrawScene(direct.dc);

  HDC mdc = CreateMetaFile(nullptr);
  ASSERT_NE(mdc, 0);
  DrawScene(mdc);
  TEXTMETRIC tm{};
  EXPECT_FALSE(GetTextMetrics(mdc, &tm)) << "a metafile DC has no metrics";
  HMETAFILE mf = CloseMetaFile(mdc);
  ASSERT_NE(mf, 0);

  Target played;
  EXPECT_TRUE(PlayMetaFile(played.dc, mf));
  const std::vector<uint32_t> a = direct.Pixels(), b = played.Pixels();
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0, inked = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    differ += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    inked += (a[i] & 0xFFFFFF) != 0xFFFFFF;
  }
  EXPECT_GT(inked, 500u) << "the scene draws something";
  EXPECT_EQ(differ, 0u);

  // The records are text records, and the fonts travel as logical fonts.
  struct Count {
    int textOut = 0, extTextOut = 0, createFont = 0, drawText = 0, align = 0;
  } count;
  auto tally = [](HDC, HANDLETABLE*, METARECORD* rec, int, LPARAM data) -> int {
    auto* c = reinterpret_cast<Count*>(data);
    switch (rec->rdFunction) {
    case META_TEXTOUT: ++c->textOut; break;
    case META_EXTTEXTOUT: ++c->extTextOut; break;
    case META_CREATEFONTINDIRECT: ++c->createFont; break;
    case META_DRAWTEXT: ++c->drawText; break;
    case META_SETTEXTALIGN: ++c->align; break;
    default: break;
    }
    return 1;
  };
  Target scratch;
  EnumMetaFile(scratch.dc, mf, tally, reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count.textOut, 2);
  EXPECT_GE(count.extTextOut, 3) << "ExtTextOut and DrawText's lines";
  // The two fonts, and the font they replaced when the scene puts it back.
  EXPECT_EQ(count.createFont, 3);
  EXPECT_EQ(count.drawText, 0) << "DrawText records as ExtTextOut";
  EXPECT_GE(count.align, 2);
  DeleteMetaFile(mf);
}

}  // namespace
