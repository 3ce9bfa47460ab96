// A scene of many kinds of drawing recorded to a disk metafile: the file is what other
// programs read, playing it gives the pixels of drawing directly, and the records of
// blits, laid-out text and region fills carry what those calls drew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/gdi_test_util.h"
#include "win/memory.h"

namespace {

std::string Home(const char* name) {
  std::filesystem::create_directories(std::getenv("HOME"));
  return std::string(std::getenv("HOME")) + "/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

struct Record {
  uint16_t fn;
  std::vector<uint16_t> p;
  int16_t S(size_t i) const { return static_cast<int16_t>(p[i]); }
};

std::vector<Record> Records(const std::vector<uint8_t>& b) {
  std::vector<Record> out;
  for (size_t at = 18; at + 6 <= b.size();) {
    uint32_t words = U32(b, at);
    Record r{U16(b, at + 4), {}};
    for (size_t i = 3; i < words; ++i)
      r.p.push_back(U16(b, at + 2 * i));
    if (r.fn == 0 || words < 3)
      break;
    out.push_back(r);
    at += words * 2;
  }
  return out;
}

std::vector<uint8_t> Bits(HMETAFILE mf) {
  HGLOBAL g = GetMetaFileBits(mf);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(g));
  std::vector<uint8_t> out(p, p + GlobalSize(g));
  GlobalUnlock(g);
  return out;
}

// A 64 x 64 source bitmap of four coloured quarters.
struct Source {
  MemDC m{64, 64};
  Source() {
    const COLORREF c[4] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200), RGB(230, 200, 0)};
    for (int q = 0; q < 4; ++q) {
      HBRUSH b = CreateSolidBrush(c[q]);
      RECT r{static_cast<int16_t>(q % 2 * 32), static_cast<int16_t>(q / 2 * 32), static_cast<int16_t>(q % 2 * 32 + 32),
             static_cast<int16_t>(q / 2 * 32 + 32)};
      FillRect(m.dc, &r, b);
      DeleteObject(b);
    }
  }
};

const char kParagraph[] =
    "Every slide of the talk keeps its title, its bullets and the chart of the quarter; a longer line "
    "breaks where the words no longer fit.";

// The scene: device-unit blits first, then a scaled mapping for shapes, text and regions.
void DrawScene(HDC dc, HDC source) {
  BitBlt(dc, 4, 4, 80, 80, source, 0, 0, SRCCOPY);       // runs 16 pixels past its source
  BitBlt(dc, 100, 4, 40, 40, source, 40, 40, SRCCOPY);   // from inside, past the corner
  StretchBlt(dc, 150, 4, 60, 30, source, 0, 0, 64, 64, SRCCOPY);
  // A clip region (device units) over a hatched rectangle.
  HRGN clip = CreateEllipticRgn(150, 40, 250, 96);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  HBRUSH cross = CreateHatchBrush(HS_CROSS, RGB(160, 0, 0));
  HGDIOBJ before = SelectObject(dc, cross);
  Rectangle(dc, 140, 36, 256, 100);
  SelectObject(dc, before);
  DeleteObject(cross);
  SelectClipRgn(dc, 0);
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1000, 1000);
  SetViewportExt(dc, 250, 250);
  SetViewportOrg(dc, 0, 100);
  HPEN pen = CreatePen(PS_SOLID, 12, RGB(0, 0, 160));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0));
  HBRUSH solid = CreateSolidBrush(RGB(250, 160, 40));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, hatch);
  Ellipse(dc, 20, 20, 300, 200);
  SelectObject(dc, solid);
  RoundRect(dc, 320, 20, 560, 200, 60, 60);
  POINT star[5] = {{700, 20}, {760, 200}, {610, 90}, {790, 90}, {640, 200}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  Pie(dc, 820, 20, 990, 200, 990, 110, 820, 110);
  // A region filled under the mapping lands where its logical coordinates say.
  HRGN rgn = CreateRectRgn(40, 240, 280, 320);
  FillRgn(dc, rgn, solid);
  DeleteObject(rgn);
  // Text laid out by DrawText, and rotated text, under the same mapping.
  HFONT font = CreateFont(-56, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HFONT turned = CreateFont(-64, 0, 450, 450, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(120, 0, 80));
  RECT box{300, 240, 980, 560};
  DrawText(dc, kParagraph, -1, &box, DT_CENTER | DT_WORDBREAK);
  SelectObject(dc, turned);
  TextOut(dc, 60, 560, "Q3", 2);
  SelectObject(dc, oldFont);
  // Clipping to a rectangle.
  IntersectClipRect(dc, 40, 360, 200, 440);
  SelectObject(dc, hatch);
  Rectangle(dc, 0, 340, 260, 480);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  RestoreDC(dc, -1);
  for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{pen, hatch, solid, font, turned})
    DeleteObject(o);
}

TEST(MetafileScene, RecordedPlaysAsDrawnAndOtherProgramsReadIt) {
  Source src;
  MemDC direct(260, 260);
  DrawScene(direct.dc, src.m.dc);

  const std::string path = Home("scene.wmf");
  std::remove(path.c_str());
  HDC rec = CreateMetaFile(path.c_str());
  ASSERT_NE(rec, 0);
  DrawScene(rec, src.m.dc);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, 0);
  const std::vector<uint8_t> file = ReadFile(path);
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(U16(file, 0), 1);  // the type other programs take from a file
  EXPECT_EQ(U32(file, 6) * 2, file.size());

  HMETAFILE opened = GetMetaFile(path.c_str());
  ASSERT_NE(opened, 0);
  MemDC played(260, 260);
  EXPECT_TRUE(PlayMetaFile(played.dc, opened));
  const std::vector<uint32_t> a = direct.Pixels(), b = played.Pixels();
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i)
    differ += a[i] != b[i];
  EXPECT_EQ(differ, 0) << "pixels that differ between drawing and playing";
  // The filled region sits at its logical place: (40..280, 240..320) is (10..70, 160..180).
  EXPECT_EQ(direct.At(40, 170), Px(RGB(250, 160, 40)));
  EXPECT_EQ(direct.At(40, 190), 0xFFFFFFu);

  // Read by another program (libwmf's wmf2svg), behind a placeable header.
  if (std::system("command -v wmf2svg >/dev/null 2>&1") == 0) {
    std::vector<uint8_t> placed = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 4, 1, 4, 1, 96, 0, 0, 0, 0, 0};
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
      sum ^= U16(placed, i);
    placed.push_back(static_cast<uint8_t>(sum));
    placed.push_back(static_cast<uint8_t>(sum >> 8));
    placed.insert(placed.end(), file.begin(), file.end());
    const std::string in = Home("scene-placed.wmf"), out = Home("scene.svg");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(placed.data()), placed.size());
    std::remove(out.c_str());
    const std::string cmd = "wmf2svg -o '" + out + "' '" + in + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> svg = ReadFile(out);
    const std::string text(svg.begin(), svg.end());
    for (const char* what : {"<ellipse", "<polygon", "<image", "<text"})
      EXPECT_NE(text.find(what), std::string::npos) << what << " missing from what wmf2svg read";
  }
  DeleteMetaFile(mf);
  DeleteMetaFile(opened);
}

// A blit whose source runs past its bitmap records the part that exists, with the
// sizes of that part, so readers that take the sizes as given draw it unstretched.
TEST(MetafileScene, ABlitPastItsSourceRecordsThePartThatExists) {
  Source src;
  HDC rec = CreateMetaFile(nullptr);
  BitBlt(rec, 4, 4, 80, 80, src.m.dc, 0, 0, SRCCOPY);
  BitBlt(rec, 100, 4, 40, 40, src.m.dc, 40, 40, SRCCOPY);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<Record> blits;
  for (const Record& r : Records(Bits(mf)))
    if (r.fn == META_DIBBITBLT || r.fn == META_DIBSTRETCHBLT)
      blits.push_back(r);
  ASSERT_EQ(blits.size(), 2u);
  struct Want {
    int x, y, w, h;
  } want[2] = {{4, 4, 64, 64}, {100, 4, 24, 24}};
  for (int i = 0; i < 2; ++i) {
    const Record& r = blits[i];
    const bool stretch = r.fn == META_DIBSTRETCHBLT;
    const size_t at = stretch ? 10 : 8;  // the packed DIB
    const int dibW = static_cast<int>(r.p[at + 2] | (r.p[at + 3] << 16)), dibH = static_cast<int>(r.p[at + 4] | (r.p[at + 5] << 16));
    EXPECT_EQ(dibW, want[i].w) << i;
    EXPECT_EQ(dibH, want[i].h) << i;
    EXPECT_EQ(r.S(at - 1), want[i].x) << i;
    EXPECT_EQ(r.S(at - 2), want[i].y) << i;
    EXPECT_EQ(r.S(at - 3), want[i].w) << i;  // destination width and height
    EXPECT_EQ(r.S(at - 4), want[i].h) << i;
    if (stretch) {
      EXPECT_EQ(r.S(3), dibW) << i;  // source width and height: the whole DIB
      EXPECT_EQ(r.S(2), dibH) << i;
    }
  }
  DeleteMetaFile(mf);
}

// DrawText into a metafile DC breaks and places its lines as on a screen DC under the
// same mapping: the text records land where the screen DC drew.
TEST(MetafileScene, DrawTextLaysOutAsOnTheScreenUnderAMapping) {
  auto draw = [](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 1000, 1000);
    SetViewportExt(dc, 100, 100);
    HFONT font = CreateFont(-90, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, 990, 990};
    DrawText(dc, kParagraph, -1, &box, DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, old);
    DeleteObject(font);
  };
  MemDC direct(100, 100), played(100, 100);
  draw(direct.dc);
  HDC rec = CreateMetaFile(nullptr);
  draw(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  PlayMetaFile(played.dc, mf);
  EXPECT_EQ(direct.Pixels(), played.Pixels());
  DeleteMetaFile(mf);
}

}  // namespace

// A picture that saves and restores its DC by the level SaveDC gave keeps the mapping
// the player set up: the restore is recorded counted back from the top, played within
// the picture's own saved states, and the DC comes back at the depth it was played at.
TEST(MetafileScene, SavedStatesStayThePicturesOwn) {
  HDC rec = CreateMetaFile(nullptr);
  SetWindowOrg(rec, 0, 0);
  SetWindowExt(rec, 100, 100);
  const int level = SaveDC(rec);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(rec, red);
  RestoreDC(rec, level);
  SelectObject(rec, red);
  Rectangle(rec, 10, 10, 20, 20);
  SaveDC(rec);  // left unrestored
  SelectObject(rec, old);
  DeleteObject(red);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<uint8_t> bits = Bits(mf);
  int restores = 0;
  for (const Record& r : Records(bits))
    if (r.fn == META_RESTOREDC) {
      ++restores;
      EXPECT_EQ(r.S(0), -1);
    }
  EXPECT_EQ(restores, 1);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bits.size());
  std::memcpy(GlobalLock(g), bits.data(), bits.size());
  GlobalUnlock(g);
  mf = SetMetaFileBits(g);
  ASSERT_NE(mf, 0u);

  MemDC m(200, 200);
  SaveDC(m.dc);
  SaveDC(m.dc);
  const int depth = SaveDC(m.dc);  // the player's own state around the picture
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetViewportOrg(m.dc, 0, 0);
  SetViewportExt(m.dc, 200, 200);
  ASSERT_TRUE(PlayMetaFile(m.dc, mf));
  EXPECT_EQ(m.At(30, 30), 0xFF0000u) << "drawn under the player's mapping";
  EXPECT_EQ(m.At(15, 15), 0xFFFFFFu) << "not at the picture's own units";
  EXPECT_EQ(SaveDC(m.dc), depth + 1) << "the picture's unrestored state is dropped, the player's kept";
  DeleteMetaFile(mf);
}
