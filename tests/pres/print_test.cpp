// Printing as a user does it: a five-page presentation printed one, two, four
// and six to a sheet with a header and a footer into a PDF file (checked with
// pdfinfo and pdftoppm against the page drawn on screen), "/p" from the command
// line, a print system stood in for by programs on PATH (what lp is given, an lp
// that fails, a printer name with shell characters), a disk that fills up, the
// header and footer codes, Page Setup and the printer-setup record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/palette.h"
#include "files/drwfile.h"
#include "files/tool.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "pres/gpage.h"
#include "pres/outdev.h"
#include "pres/presfile.h"
#include "pres/pagebmp.h"
#include "pres/pageops.h"
#include "pres/pres.h"
#include "pres/print.h"
#include "win/print.h"
#include "win/test_dialog.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;
namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, f)) out += buf;
  pclose(f);
  return out;
}
bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/print";
    fs::remove_all(dir);
    fs::create_directories(dir + "/bin");
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // No print system unless a test puts its stand-ins first on PATH.
    WriteTool("lpstat", "exit 1");
    UsePath(true);
    Start();
  }
  void Start() {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override {
    PresResetForTest();
    setenv("PATH", savedPath.c_str(), 1);
  }
  void UsePath(bool standIns) {
    setenv("PATH", standIns ? (dir + "/bin:" + savedPath).c_str() : savedPath.c_str(), 1);
  }
  void WriteTool(const std::string& name, const std::string& body) {
    const std::string path = dir + "/bin/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  int Run(std::vector<std::function<void()>> steps, std::string line = "") {
    SetIdleScript(std::move(steps));
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string dir, savedPath;
};

PresInst* Pres() { return PresFromWindow(Frame().activePres); }

// Saves the presentation to path through a new binding; 1 when it reached the disk.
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

// Five pages, each with a coloured block at its own place and its number in words.
void MakeFivePages(PresInst* p) {
  for (int i = 2; i <= 5; ++i) GPageListInsert(p->pages, i, GPageCreate(p, ("Page " + std::to_string(i)).c_str()));
  for (int i = 1; i <= 5; ++i) {
    GPage* page = GPageListNth(p->pages, i);
    RectStyle style{};
    OogsDefaultStyle(p->view, &style);
    style.fill.foreground = style.fill.background = static_cast<uint16_t>(i + 1);
    style.fill.style = 16;
    RECT box{static_cast<int16_t>(1000 + 1200 * i), 6000, static_cast<int16_t>(2000 + 1200 * i), 2000};
    ASSERT_NE(RectCreate(page->context, &box, &style), nullptr);
  }
}

// pdfinfo's page count and the size of page n in points.
struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;
};
PdfInfo Info(const std::string& path, int page = 1) {
  PdfInfo info;
  const std::string out = Shell("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path + "' 2>/dev/null");
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::atoi(line.c_str() + 6);
    const size_t at = line.find("size:");
    if (line.rfind("Page", 0) == 0 && at != std::string::npos)
      std::sscanf(line.c_str() + at + 5, "%lf x %lf", &info.width, &info.height);
  }
  return info;
}

// A PPM (P6) into pixels 0x00RRGGBB.
bool ReadPpm(const std::string& path, std::vector<uint32_t>& px, int& w, int& h) {
  const std::string d = Read(path);
  int maxv = 0, consumed = 0;
  if (std::sscanf(d.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &consumed) != 3 || maxv != 255) return false;
  const size_t at = static_cast<size_t>(consumed) + 1;
  if (d.size() < at + static_cast<size_t>(w) * h * 3) return false;
  px.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data() + at + 3 * i);
    px[i] = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
  }
  return true;
}

// The page drawn by the layer as the screen draws it, into a w x h bitmap.
std::vector<uint32_t> DrawnPage(PresInst* p, GPage* page, int w, int h) {
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  XfRecord* xf = XfCreate(mem, 150, 150);
  const RECT paper{0, p->pageHeight, p->pageWidth, 0};
  XfSetRectPair(xf, &p->pageFrame, &paper);
  XfFitRect(xf, &p->pageFrame, &all, nullptr);
  PageMasterImageOutput(page, 0);
  ObjRenderToDCEx(p, page, 0, mem, 0);
  PageMasterImageOutput(page, 1);
  XfDestroy(xf);
  SelectObject(mem, old);
  std::vector<uint32_t> px;
  int bw = 0, bh = 0;
  BitmapPixels(bm, px, bw, bh);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  return px;
}

int Differ(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
  return d;
}

}  // namespace

TEST_F(PrintTest, FivePagesOneTwoFourAndSixToASheetWithHeaderAndFooter) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm")) GTEST_SKIP() << "pdfinfo or pdftoppm (poppler-utils) is not installed";
  struct Case {
    uint16_t perSheet;
    int sheets;
  } cases[] = {{1, 5}, {2, 3}, {4, 2}, {6, 1}};
  int rc = Run({[&] {
    PresInst* p = Pres();
    ASSERT_NE(p, nullptr);
    MakeFivePages(p);
    DevRec* d = Dev(p);
    ASSERT_NE(d, nullptr);
    std::snprintf(d->header, sizeof d->header, "Quarterly|Review|Sheet ##1");
    std::snprintf(d->footer, sizeof d->footer, "Confidential~second line");
    d->printToFile = 1;
    for (const Case& c : cases) {
      const std::string name = "up" + std::to_string(c.perSheet) + ".pdf";
      std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%s", Dos(name).c_str());
      d->pagesPerSheet = c.perSheet;
      EXPECT_EQ(PrtPrintJob(p, d), 1) << c.perSheet;
      const PdfInfo info = Info(dir + "/" + name);
      EXPECT_EQ(info.pages, c.sheets) << c.perSheet;
      // The sheet is 10 x 7.5 inches, turned for 2 and 6 to a sheet.
      const bool turned = c.perSheet == 2 || c.perSheet == 6;
      EXPECT_NEAR(info.width, turned ? 540 : 720, 1) << c.perSheet;
      EXPECT_NEAR(info.height, turned ? 720 : 540, 1) << c.perSheet;
    }
    // One to a sheet: page 1 from the PDF matches the page as drawn on screen.
    ASSERT_EQ(std::system(("pdftoppm -r 150 -f 1 -l 1 '" + dir + "/up1.pdf' '" + dir + "/page' >/dev/null 2>&1").c_str()), 0);
    std::vector<uint32_t> printed;
    int w = 0, h = 0;
    std::string ppm;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".ppm") ppm = e.path().string();
    ASSERT_TRUE(ReadPpm(ppm, printed, w, h)) << ppm;
    const std::vector<uint32_t> drawn = DrawnPage(p, GPageListNth(p->pages, 1), w, h);
    ASSERT_EQ(drawn.size(), printed.size());
    size_t off = 0, coloured = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      off += Differ(drawn[i], printed[i]) > 40;
      coloured += drawn[i] != 0xFFFFFF;
    }
    EXPECT_GT(coloured, drawn.size() / 50) << "the page holds its block";
    // The header and footer lines and the anti-aliased edges of the PDF's image differ.
    EXPECT_LT(off, drawn.size() / 100) << off << " of " << drawn.size();
    // Every later sheet holds its page too.
    ASSERT_EQ(std::system(("pdftoppm -r 20 -f 5 -l 5 '" + dir + "/up1.pdf' '" + dir + "/last' >/dev/null 2>&1").c_str()), 0);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("last", 0) == 0) ppm = e.path().string();
    ASSERT_TRUE(ReadPpm(ppm, printed, w, h)) << ppm;
    EXPECT_GT(std::count_if(printed.begin(), printed.end(), [](uint32_t c) { return c != 0xFFFFFF; }),
              static_cast<long>(printed.size() / 50));
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(fs::exists(dir + "/up6.pdf"));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().rfind(".tav-print", 0), std::string::npos);
}

namespace {

// The images pdfimages lists for a file: width and height of each.
std::vector<std::pair<int, int>> Images(const std::string& path) {
  std::vector<std::pair<int, int>> out;
  std::istringstream in(Shell("pdfimages -list '" + path + "' 2>/dev/null"));
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (line.rfind("---", 0) == 0) {
      body = true;
      continue;
    }
    int page = 0, num = 0, w = 0, h = 0;
    char type[32] = "";
    if (body && std::sscanf(line.c_str(), "%d %d %31s %d %d", &page, &num, type, &w, &h) == 5) out.emplace_back(w, h);
  }
  return out;
}

// Page 1 of a PDF rasterised at dpi into pixels.
bool Rasterise(const std::string& pdf, const std::string& stem, int dpi, std::vector<uint32_t>& px, int& w, int& h) {
  if (std::system(("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "' >/dev/null 2>&1").c_str()) != 0)
    return false;
  return ReadPpm(stem + ".ppm", px, w, h);
}

}  // namespace

// A page of shapes and text prints as vectors: the PDF holds the text as text and
// no picture of the page, and still looks like the page on screen.
TEST_F(PrintTest, ShapesAndTextPrintAsVectorsWithNoImage) {
  if (!HaveTool("pdftotext") || !HaveTool("pdfimages") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  int rc = Run({[&] {
    PresInst* p = Pres();
    ASSERT_NE(p, nullptr);
    GPage* page = GPageListNth(p->pages, 1);
    RectStyle st{};
    OogsDefaultStyle(p->view, &st);
    st.line = LineAttr{2, 255, 7, 0};
    st.fill = FillAttr{3, 12, 16};
    RECT r1{1000, 6000, 3000, 4000};
    ASSERT_NE(RectCreate(page->context, &r1, &st), nullptr);
    RECT r2{4000, 6000, 6000, 4000};
    ASSERT_NE(EllipseCreate(page->context, &r2, &st), nullptr);
    POINT start{1000, 3000}, pts[2] = {{3000, 3000}, {2000, 1500}};
    ASSERT_NE(PolyCreate(page->context, POLY_KIND_POLYGON, &start, 2, pts, &st.fill, &st.line), nullptr);
    RECT r3{6000, 3000, 9500, 2000};
    OogsObject* t = TextObjCreateStyled(page->context, &r3, &st);
    ASSERT_NE(t, nullptr);
    TextObjAppendLevelText(t, "Quarterly Figures", 17, 1);
    DevRec* d = Dev(p);
    d->printToFile = 1;
    d->pagesPerSheet = 1;
    std::snprintf(d->header, sizeof d->header, "Sales|Review|");
    std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%s", Dos("vec.pdf").c_str());
    ASSERT_EQ(PrtPrintJob(p, d), 1);
    const std::string pdf = dir + "/vec.pdf";
    const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find("Quarterly Figures"), std::string::npos) << text;
    EXPECT_NE(text.find("Sales"), std::string::npos) << text;
    EXPECT_NE(text.find("Review"), std::string::npos) << text;
    EXPECT_TRUE(Images(pdf).empty()) << Shell("pdfimages -list '" + pdf + "'");
    // The vectors look like the page drawn on screen.
    std::vector<uint32_t> printed;
    int w = 0, h = 0;
    ASSERT_TRUE(Rasterise(pdf, dir + "/vec", 150, printed, w, h));
    const std::vector<uint32_t> drawn = DrawnPage(p, page, w, h);
    ASSERT_EQ(drawn.size(), printed.size());
    size_t off = 0, coloured = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      off += Differ(drawn[i], printed[i]) > 40;
      coloured += drawn[i] != 0xFFFFFF;
    }
    EXPECT_GT(coloured, drawn.size() / 50);
    EXPECT_LT(off, drawn.size() / 100) << off << " of " << drawn.size();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}

// The printer DC keeps shapes under their clip and text as text; what it cannot keep
// as a shape (an inverted area, a pixel) becomes an image of just that area, in
// its place among the rest.
TEST_F(PrintTest, PrinterDcKeepsClipsTextAndOnlyTheAreasItCannotDrawAsShapes) {
  if (!HaveTool("pdftotext") || !HaveTool("pdfimages") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string pdf = dir + "/layer.pdf";
  HDC dc = CreateDC("PDF", "PDF File", Dos("layer.pdf").c_str(), nullptr);
  ASSERT_NE(dc, 0);
  ASSERT_GT(Escape(dc, STARTDOC, 5, "layer", nullptr), 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // An ellipse with only its left part inside the clip.
  HRGN clip = CreateRectRgn(0, 0, 300, 1000);
  SelectClipRgn(dc, clip);
  Ellipse(dc, 100, 100, 500, 400);
  SelectClipRgn(dc, 0);
  // Grey rectangle, then an inverted area over part of it, then a blue bar over that.
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  SelectObject(dc, grey);
  Rectangle(dc, 700, 100, 1100, 300);
  RECT inv{800, 150, 1000, 250};
  InvertRect(dc, &inv);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, blue);
  Rectangle(dc, 850, 190, 950, 210);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 100, 600, "Vector words", 12);
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteDC(dc);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(grey), static_cast<HGDIOBJ>(blue),
                    static_cast<HGDIOBJ>(clip)})
    DeleteObject(o);

  EXPECT_NE(Shell("pdftotext '" + pdf + "' - 2>/dev/null").find("Vector words"), std::string::npos);
  const auto images = Images(pdf);
  ASSERT_EQ(images.size(), 1u) << Shell("pdfimages -list '" + pdf + "'");
  EXPECT_EQ(images[0], std::make_pair(200, 100));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(Rasterise(pdf, dir + "/layer", 150, px, w, h));
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
  EXPECT_LT(Differ(at(200, 250), 0xFF0000), 40) << "inside the clip";
  EXPECT_LT(Differ(at(400, 250), 0xFFFFFF), 40) << "outside the clip";
  EXPECT_LT(Differ(at(750, 200), 0x808080), 40) << "the rectangle";
  EXPECT_LT(Differ(at(820, 170), 0x7F7F7F), 40) << "the inverted grey";
  EXPECT_LT(Differ(at(900, 200), 0x0000FF), 40) << "drawn after the inverted area, over it";
}

namespace {

// The text of the error box that is up, which is then closed with OK.
std::string AnswerErrorBox() {
  std::string said;
  for (const WindowInfo& w : WindowTree()) {
    if (w.depth != 0 || !w.visible || w.title != "Error") continue;
    for (HWND c = GetWindow(w.hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char text[160] = {};
      GetWindowText(c, text, sizeof text);
      said += text;
    }
    PostMessage(w.hwnd, WM_COMMAND, IDOK, 0);
  }
  return said;
}

bool Logged(const std::string& part) {
  for (const MessageBoxRecord& m : MessageBoxLog())
    if (m.caption.find(part) != std::string::npos || m.text.find(part) != std::string::npos) return true;
  return false;
}

// Where a point of the old frame lands in the new one, as a fraction across each.
double Across(int v, int lo, int hi) { return (v - lo) / static_cast<double>(hi - lo); }

}  // namespace

// File Page Setup as a user drives it: a margin out of range is refused and the
// dialog stays; new margins and a portrait page, answered Yes, move every object
// of every page into the new margin frame, in the same place relative to it; the
// same margins typed again ask nothing.
TEST_F(PrintTest, PageSetupChangesThePageSpaceAndThePagesFollow) {
  RECT oldFrame{}, box0{}, box5{};
  OogsObject* first = nullptr;
  OogsObject* fifth = nullptr;
  auto dialog = [] { return GetActiveWindow(); };
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  MakeFivePages(p);
                  // The front-most object of pages 1 and 5: their blocks.
                  first = OogsFirstObject(GPageListNth(p->pages, 1)->context);
                  fifth = OogsFirstObject(GPageListNth(p->pages, 5)->context);
                  OogsGetBox(first, &box0);
                  OogsGetBox(fifth, &box5);
                  DevPageMarginRect(p, &oldFrame, 0);
                  EXPECT_GT(p->pageWidth, p->pageHeight) << "landscape to start with";
                  AnswerMessageBox("Change Margins", IDYES);
                  SendMessage(App().frame, WM_COMMAND, 71, 0);
                },
                [&] {
                  HWND d = dialog();
                  ASSERT_NE(GetDlgItem(d, 107), 0) << "the Page Setup dialog is up";
                  char text[32] = "";
                  GetDlgItemText(d, 107, text, sizeof text);
                  EXPECT_STREQ(text, "0.5");
                  SetDlgItemText(d, 107, "100.001");
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] { EXPECT_NE(AnswerErrorBox().find("Value must be between"), std::string::npos); },
                [&] {
                  HWND d = dialog();
                  ASSERT_NE(GetDlgItem(d, 107), 0) << "the dialog stays open";
                  EXPECT_EQ(Dev(Pres())->marginLeft, 0.5);
                  SetDlgItemText(d, 107, "1.25");
                  SetDlgItemText(d, 113, "1");
                  SendMessage(d, WM_COMMAND, 12, 0);  // Portrait
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  PresInst* p = Pres();
                  DevRec* dev = Dev(p);
                  EXPECT_EQ(dev->marginLeft, 1.25);
                  EXPECT_EQ(dev->marginBottom, 1.0);
                  EXPECT_EQ(dev->orientation, 1);
                  EXPECT_LT(p->pageWidth, p->pageHeight) << "the paper turned";
                  EXPECT_EQ(p->pageRect.top, 10000) << "the longer side is now the height";
                  EXPECT_LT(p->pageRect.right, p->pageRect.top);
                  EXPECT_TRUE(Logged("Change Margins"));
                  RECT frame{};
                  DevPageMarginRect(p, &frame, 0);
                  const RECT fitted{dev->rescaleFrame[0], dev->rescaleFrame[1], dev->rescaleFrame[2], dev->rescaleFrame[3]};
                  EXPECT_TRUE(OogsBoxInside(&frame, &fitted));
                  // Each block keeps its place relative to the margin frame.
                  for (auto [o, old] : {std::pair{first, box0}, std::pair{fifth, box5}}) {
                    RECT now{};
                    OogsGetBox(o, &now);
                    EXPECT_TRUE(OogsBoxInside(&frame, &now));
                    EXPECT_NEAR(Across(now.left, fitted.left, fitted.right), Across(old.left, oldFrame.left, oldFrame.right), 0.01);
                    EXPECT_NEAR(Across(now.right, fitted.left, fitted.right), Across(old.right, oldFrame.left, oldFrame.right), 0.01);
                    EXPECT_NEAR(Across(now.top, fitted.bottom, fitted.top), Across(old.top, oldFrame.bottom, oldFrame.top), 0.01);
                    EXPECT_NEAR(Across(now.bottom, fitted.bottom, fitted.top), Across(old.bottom, oldFrame.bottom, oldFrame.top), 0.01);
                  }
                  OogsGetBox(first, &box0);
                  ClearMessageBoxLog();
                  SendMessage(App().frame, WM_COMMAND, 71, 0);
                },
                [&] {
                  HWND d = dialog();
                  SetDlgItemText(d, 107, "1.2500");  // the same margin written otherwise
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  EXPECT_FALSE(Logged("Change Margins")) << "unchanged margins ask nothing";
                  RECT now{};
                  OogsGetBox(first, &now);
                  EXPECT_TRUE(OogsBoxEqual(&now, &box0));
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }});
  EXPECT_EQ(rc, 0);
}

// "Show page borders" in User Setup: Margins frames the page-setup margins,
// Printable area the printer's usable area, None shows the paper alone; the frame
// follows Page Setup's margins and never reaches the printed sheet.
TEST_F(PrintTest, PageBorderFrameShowsMarginsOrUsableAreaAndIsNotPrinted) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  int rc = Run({[&] {
    PresInst* p = Pres();
    ASSERT_NE(p, nullptr);
    GPage* page = GPageListNth(p->pages, 1);
    DevRec* d = Dev(p);
    auto border = [&](RECT& out) {
      OogsObject* b = page->background;
      if (!b || OogsGetType(b) != OOGS_GROUP) return false;
      OogsGetBox(GroupFirstChild(b), &out);
      return true;
    };
    auto frameOf = [&](int unprintable) {
      RECT r{};
      DevPageUsableRect(p, &r, static_cast<uint16_t>(unprintable));
      return r;
    };
    struct Case {
      int16_t choice;  // the dialog's value: 0 margins, 1 printable area, 2 none
      bool framed;
      int unprintable;
    } cases[] = {{0, true, 0}, {1, true, 1}, {2, false, 0}};
    for (const Case& c : cases) {
      p->userSetup->pageBorders = c.choice;
      UserSetupApply(p, 1);
      RECT got{};
      ASSERT_EQ(border(got), c.framed) << c.choice;
      if (c.framed) {
        const RECT want = frameOf(c.unprintable);
        EXPECT_NEAR(got.left, want.left, 20) << c.choice;
        EXPECT_NEAR(got.right, want.right, 20) << c.choice;
        EXPECT_NEAR(got.top, want.top, 20) << c.choice;
        EXPECT_NEAR(got.bottom, want.bottom, 20) << c.choice;
      }
    }
    // Margins: the frame moves with Page Setup's margins.
    p->userSetup->pageBorders = 0;
    UserSetupApply(p, 1);
    d->marginLeft = 2.0;
    GPageRebuildMasterImages(p);
    RECT got{};
    ASSERT_TRUE(border(got));
    EXPECT_NEAR(got.left, frameOf(0).left, 20);
    EXPECT_GT(frameOf(0).left, 1500) << "two inches in";
    // The printed sheet is blank: the frame is a screen guide.
    d->printToFile = 1;
    d->pagesPerSheet = 1;
    std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%s", Dos("framed.pdf").c_str());
    ASSERT_EQ(PrtPrintJob(p, d), 1);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(Rasterise(dir + "/framed.pdf", dir + "/framed", 30, px, w, h));
    EXPECT_EQ(std::count_if(px.begin(), px.end(), [](uint32_t c) { return c != 0xFFFFFF; }), 0);
    // The screen shows it again after printing.
    EXPECT_TRUE(border(got));
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}

// Printer Setup's "Setup..." runs the printer's own dialog: a paper and copies
// chosen there become the printer's settings, and the presentation's paper (and
// so its page space) follows; Cancel keeps everything.
TEST_F(PrintTest, PrinterOwnSetupDialogSetsPaperAndCopies) {
  auto driverDialog = [] {
    HWND d = GetActiveWindow();
    char caption[64] = "";
    GetWindowText(d, caption, sizeof caption);
    return std::string(caption).find("Setup") != std::string::npos && GetDlgItem(d, 10) ? d : HWND{0};
  };
  int rc = Run({[&] {
                  EXPECT_EQ(Pres()->pageWidth, 2540);
                  SendMessage(App().frame, WM_COMMAND, 70, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, 504, 0); },  // Setup...
                [&] {
                  HWND d = driverDialog();
                  ASSERT_NE(d, 0) << "the printer's own dialog is up";
                  const LRESULT a4 = SendDlgItemMessage(d, 10, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                        reinterpret_cast<LPARAM>("A4"));
                  ASSERT_GE(a4, 0);
                  SendDlgItemMessage(d, 10, CB_SETCURSEL, static_cast<WPARAM>(a4), 0);
                  SetDlgItemText(d, 30, "0");  // no copies: refused, the dialog stays
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                  EXPECT_EQ(driverDialog(), d);
                  SetDlgItemText(d, 30, "3");
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, IDOK, 0); },  // Printer Setup's OK
                [&] {
                  PresInst* p = Pres();
                  DEVMODE m{};
                  PrtState* s = Prt();
                  auto ext = reinterpret_cast<EXTDEVICEMODEPROC>(PrinterDriverEntry("PDF", "EXTDEVICEMODE"));
                  ASSERT_NE(ext, nullptr);
                  ASSERT_EQ(ext(0, 0, &m, s->deviceName, s->portName, nullptr, nullptr, DM_COPY), IDOK);
                  EXPECT_EQ(m.dmPaperWidth, 2100);
                  EXPECT_EQ(m.dmPaperLength, 2970);
                  EXPECT_EQ(m.dmCopies, 3);
                  // The landscape presentation lies on the A4 sheet.
                  EXPECT_EQ(p->pageWidth, 2970);
                  EXPECT_EQ(p->pageHeight, 2100);
                  SendMessage(App().frame, WM_COMMAND, 70, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, 504, 0); },
                [&] {
                  HWND d = driverDialog();
                  ASSERT_NE(d, 0);
                  SendDlgItemMessage(d, 10, CB_SETCURSEL, 0, 0);  // Letter, then Cancel
                  SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); },
                [&] {
                  EXPECT_EQ(Pres()->pageWidth, 2970) << "Cancel kept the A4 sheet";
                  // The next run starts from the file printer's own sheet again.
                  DEVMODE back{};
                  back.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES;
                  back.dmPaperWidth = 1905;
                  back.dmPaperLength = 2540;
                  back.dmCopies = 1;
                  auto ext = reinterpret_cast<EXTDEVICEMODEPROC>(PrinterDriverEntry("PDF", "EXTDEVICEMODE"));
                  ext(0, 0, nullptr, Prt()->deviceName, Prt()->portName, &back, nullptr, DM_MODIFY | DM_UPDATE);
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }});
  EXPECT_EQ(rc, 0);
}

// File Print's 2, 4 and 6 buttons show pictures of their sheets, portrait or
// landscape pages as the page setup has them.
TEST_F(PrintTest, HandoutButtonsShowTheirSheetPictures) {
  auto picture = [](HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    RECT r{};
    GetClientRect(b, &r);
    std::vector<uint32_t> px;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) px.push_back(WindowPixel(b, x, y));
    return px;
  };
  std::vector<uint32_t> landscape[3], portrait;
  int rc = Run({[&] { SendMessage(App().frame, WM_COMMAND, 69, 0); },
                [&] {
                  HWND d = GetActiveWindow();
                  SendMessage(d, WM_COMMAND, 16, 0);  // Handouts: the pictures are enabled
                },
                [&] {
                  HWND d = GetActiveWindow();
                  for (int i = 0; i < 3; ++i) {
                    landscape[i] = picture(d, 21 + i);
                    EXPECT_GT(std::count(landscape[i].begin(), landscape[i].end(), 0xFFFFFFu), 40) << "a white sheet";
                  }
                  EXPECT_NE(landscape[0], landscape[1]);
                  EXPECT_NE(landscape[1], landscape[2]);
                  SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                  Dev(Pres())->orientation = 1;
                  SendMessage(App().frame, WM_COMMAND, 69, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, 16, 0); },
                [&] {
                  HWND d = GetActiveWindow();
                  portrait = picture(d, 21);
                  EXPECT_NE(portrait, landscape[0]) << "portrait pages have their own picture";
                  SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }});
  EXPECT_EQ(rc, 0);
}

// With "Use Color Library" on, a colour printer prints the library colours of
// CPRINTER.PAL beside the program for the presentation's own colour choices; the
// screen keeps the presentation's colours, and with the option off the file is
// not used.
TEST_F(PrintTest, ColourPrinterTakesTheLibraryOfItsPaletteFile) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const std::string exe = fs::canonical("/proc/self/exe").string();
  const std::string palette = exe.substr(0, exe.find_last_of('/') + 1) + "CPRINTER.PAL";
  auto blockColour = [&](const std::string& name) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!Rasterise(dir + "/" + name, dir + "/" + name + "-px", 20, px, w, h)) return 0u;
    return px[static_cast<size_t>(70) * w + 54];  // the middle of page 1's block
  };
  int rc = Run({[&] {
    PresInst* p = Pres();
    MakeFivePages(p);
    PaletteInfo* info = PalInfo(p);
    ASSERT_NE(info, nullptr);
    // The block's colour, 2, is library colour L; the printer's file has green there.
    const int l = info->set.colourIndex[2];
    const COLORREF own = info->library[l];
    info->library[l] = RGB(0, 255, 0);
    PalUpdateColours(p, info);
    ASSERT_EQ(DrwWriteNamedFile(p, Dos("printer.pal").c_str(), DRW_PALETTE), 1);
    fs::copy_file(dir + "/printer.pal", palette, fs::copy_options::overwrite_existing);
    info->library[l] = own;
    PalUpdateColours(p, info);
    DevRec* d = Dev(p);
    d->printToFile = 1;
    d->pagesPerSheet = 1;
    d->toPage = 1;
    const int before = PrefGetBool(PREF_COLOR_LIBRARY);
    for (int on = 1; on >= 0; --on) {
      PrefSetBool(PREF_COLOR_LIBRARY, on);
      const std::string name = on ? "library.pdf" : "own.pdf";
      std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%s", Dos(name).c_str());
      ASSERT_EQ(PrtPrintJob(p, d), 1);
      const uint32_t printed = blockColour(name);
      const uint32_t mine = ((own & 0xFF) << 16) | (own & 0xFF00) | ((own >> 16) & 0xFF);
      if (on)
        EXPECT_LT(Differ(printed, 0x00FF00), 40) << std::hex << printed;
      else
        EXPECT_LT(Differ(printed, mine), 40) << std::hex << printed << " " << mine;
    }
    PrefSetBool(PREF_COLOR_LIBRARY, before);
    // The screen draws the presentation's own colour after the job.
    const std::vector<uint32_t> drawn = DrawnPage(p, GPageListNth(p->pages, 1), 200, 150);
    EXPECT_GT(Differ(drawn[static_cast<size_t>(70) * 200 + 54], 0x00FF00), 40);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  fs::remove(palette);
}

// Page Setup's Color Map: each palette colour's pattern for printers without
// colour, and the choice of map, are taken on OK (a pattern past the last
// becomes none); Cancel keeps them.
TEST_F(PrintTest, PageSetupColourMapSetsThePatternsOfTheColours) {
  constexpr UINT kSetValue = WM_USER, kGetValue = WM_USER + 1;
  uint8_t before[18] = {};
  int rc = Run({[&] {
                  std::memcpy(before, Pres()->colourMap, sizeof before);
                  EXPECT_EQ(Pres()->customColourMap, 0);
                  SendMessage(App().frame, WM_COMMAND, 71, 0);
                },
                [&] { SendMessage(GetActiveWindow(), WM_COMMAND, 30, 0); },  // Color Map...
                [&] {
                  HWND d = GetActiveWindow();
                  char caption[64] = "";
                  GetWindowText(d, caption, sizeof caption);
                  ASSERT_STREQ(caption, "File Page Setup Color Map");
                  EXPECT_TRUE(IsDlgButtonChecked(d, 12));
                  for (int i = 0; i < 18; ++i)
                    EXPECT_EQ(SendDlgItemMessage(d, 70 + i, kGetValue, 0, 0), before[i]) << i;
                  SendMessage(d, WM_COMMAND, 13, 0);  // customized
                  SendDlgItemMessage(d, 70, kSetValue, 0, 16);
                  SendDlgItemMessage(d, 71, kSetValue, 0, 40);
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  PresInst* p = Pres();
                  EXPECT_EQ(p->customColourMap, 1);
                  EXPECT_EQ(p->colourMap[0], 16);
                  EXPECT_EQ(p->colourMap[1], 15) << "past the last pattern: none";
                  EXPECT_EQ(p->colourMap[2], before[2]);
                  SendMessage(GetActiveWindow(), WM_COMMAND, 30, 0);  // again, then Cancel
                },
                [&] {
                  HWND d = GetActiveWindow();
                  EXPECT_TRUE(IsDlgButtonChecked(d, 13));
                  SendMessage(d, WM_COMMAND, 12, 0);
                  SendDlgItemMessage(d, 72, kSetValue, 0, 9);
                  SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                },
                [&] {
                  EXPECT_EQ(Pres()->customColourMap, 1);
                  EXPECT_EQ(Pres()->colourMap[2], before[2]);
                  SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);  // Page Setup
                  PostMessage(App().frame, WM_CLOSE, 0, 0);
                }});
  EXPECT_EQ(rc, 0);
}

TEST_F(PrintTest, HeaderAndFooterCodes) {
  struct Case {
    const char* line;
    int sheet;
    const char *left, *centre, *right;
  } cases[] = {
      {"one|two|three", 1, "one", "two", "three"},
      {"a|b|c|d", 1, "a", "b", "d"},          // every further bar starts the right part anew
      {"keep \\| bar", 1, "keep | bar", "", ""},
      {"Page ##1", 1, "Page 1", "", ""},
      {"Page ##1", 3, "Page 3", "", ""},
      {"##", 1, "0", "", ""},                 // no digits: 0 on the first sheet
      {"##99999999999999999999", 2, "1000000000", "", ""},  // digits past the ninth are dropped, never overflow
      {"lone # mark", 1, "lone # mark", "", ""},
      {"end\\", 1, "end\\", "", ""},
  };
  for (const Case& c : cases) {
    const HeaderLine h = PrtExpandHeaderLine(c.line, c.sheet);
    EXPECT_EQ(h.left, c.left) << c.line;
    EXPECT_EQ(h.centre, c.centre) << c.line;
    EXPECT_EQ(h.right, c.right) << c.line;
  }
  // The at sign is today's date.
  EXPECT_FALSE(PrtExpandHeaderLine("@", 1).left.empty());
  EXPECT_EQ(PrtExpandHeaderLine("@", 1).left.find('@'), std::string::npos);
}

TEST_F(PrintTest, PageRangesAndCells) {
  int rc = Run({[&] {
    PresInst* p = Pres();
    MakeFivePages(p);
    DevRec* d = Dev(p);
    struct Range {
      uint16_t from, to, per, currentOnly;
      uint16_t first, last, sheets;
    } ranges[] = {
        {1, 0, 1, 0, 1, 5, 5},  // to 0 is the last page
        {0, 3, 1, 0, 3, 3, 1},  // from 0 prints only the page "to" names
        {0, 0, 1, 0, 5, 5, 1},
        {1, 0, 2, 0, 1, 5, 3},  // five pages two to a sheet: three sheets
        {4, 2, 1, 0, 4, 4, 1},  // to below from: from alone
        {9, 12, 1, 0, 5, 5, 1},
        {1, 0, 6, 1, 1, 1, 1},  // the current page only
    };
    for (const Range& r : ranges) {
      d->fromPage = r.from;
      d->toPage = r.to;
      d->pagesPerSheet = r.per;
      d->currentPageOnly = r.currentOnly;
      uint16_t first = 0, last = 0, sheets = 0;
      PrtPageRange(p, d, &first, &last, &sheets);
      EXPECT_EQ(first, r.first) << r.from << "-" << r.to;
      EXPECT_EQ(last, r.last) << r.from << "-" << r.to;
      EXPECT_EQ(sheets, r.sheets) << r.from << "-" << r.to;
    }
    // Six landscape pages on a portrait sheet: 2 columns by 3 rows.
    PrintJob job{};
    job.device = d;
    d->pagesPerSheet = 6;
    d->orientation = 0;
    job.sheet[0] = 0;
    job.sheet[1] = 0;
    job.sheet[2] = 1000;
    job.sheet[3] = 1500;
    job.resolution[0] = job.resolution[1] = 5905;
    RECT a{}, b{}, c{};
    PrtCellRect(&job, 1, &a);
    PrtCellRect(&job, 2, &b);
    PrtCellRect(&job, 5, &c);
    EXPECT_EQ(a.left, 500 + 37);
    EXPECT_EQ(a.top, 37);
    EXPECT_EQ(b.top, 500 + 37);
    EXPECT_EQ(c.right, 1000 - 37);
    EXPECT_EQ(c.bottom, 1500 - 37);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}

TEST_F(PrintTest, PrintAllFromTheCommandLineEndsWithItsResult) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  // A presentation of three pages saved, then printed with "/p".
  const std::string file = Dos("talk.pre");
  int rc = Run({[&] {
    PresInst* p = Pres();
    GPageListInsert(p->pages, 2, GPageCreate(p, "Two"));
    GPageListInsert(p->pages, 3, GPageCreate(p, "Three"));
    DevRec* d = Dev(p);
    d->fromPage = 2;  // a narrowed range: "/p" prints every page all the same
    d->toPage = 2;
    ASSERT_EQ(SaveTo(p, file), 1);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(fs::exists(dir + "/talk.pre"));
  // The encoded file goes into the current folder.
  const std::string cwd = fs::current_path();
  fs::current_path(dir);
  Start();
  ReloadDriveMap();
  rc = Run({[] { FAIL() << "the program did not end after printing"; }}, "/p " + file);
  fs::current_path(cwd);
  ReloadDriveMap();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Info(dir + "/talk.enc").pages, 3);
  // A file that is not there is reported, and the program ends with 1.
  Start();
  std::string text;
  rc = Run({[&] {
             HWND box = GetActiveWindow();
             text = GetDlgItem(box, 13) ? [&] {
               char t[256] = "";
               GetDlgItemText(box, 13, t, sizeof t);
               return std::string(t);
             }()
                                        : "";
             KeyPress(VK_RETURN);
           }},
           "/p " + Dos("missing.pre"));
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text.rfind("Cannot find file", 0), 0u) << text;
}

TEST_F(PrintTest, PrintSystemGetsTheJobAsArgumentsNeverThroughAShell) {
  // A print system of two queues, one named with shell characters.
  const std::string evil = "q$(touch${IFS}pwned)`id`";
  WriteTool("lpstat", "case \"$1\" in -e) echo office; echo '" + evil + "';; -d) echo 'system default destination: office';; esac");
  WriteTool("lpoptions", "echo 'PageSize/Media Size: Letter *A4 Legal'");
  WriteTool("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + dir + "/lp-args'; done; for a in \"$@\"; do last=\"$a\"; done; cp \"$last\" '" + dir + "/lp-input.pdf'; exit 0");
  PrinterRefreshList();
  Start();
  int rc = Run({[&] {
    PresInst* p = Pres();
    ASSERT_NE(p, nullptr);
    // The queue's A4 is the presentation's paper, turned for landscape pages.
    EXPECT_EQ(p->pageWidth, 2970);
    EXPECT_EQ(p->pageHeight, 2100);
    DevRec* d = Dev(p);
    PrtState* s = Prt();
    ASSERT_TRUE(PrtCopyName(s->deviceName, evil.c_str()));
    std::snprintf(s->driverName, sizeof s->driverName, "PDF");
    std::snprintf(s->portName, sizeof s->portName, "CUPS");
    s->useDefault = 0;
    s->resolved = 0;
    PrtResetDevice();
    s->useDefault = 0;
    d->copies = 2;
    EXPECT_EQ(PrtPrintJob(p, d), 1);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  const std::string args = Read(dir + "/lp-args");
  EXPECT_NE(args.find("-d\n" + evil + "\n"), std::string::npos) << args;
  EXPECT_NE(args.find("-n\n2\n"), std::string::npos) << "the print system makes the copies: " << args;
  EXPECT_FALSE(fs::exists(dir + "/pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_EQ(Read(dir + "/lp-input.pdf").rfind("%PDF", 0), 0u);
  // The job's temporary file went once lp had it.
  const std::string last = args.substr(args.rfind('\n', args.size() - 2) + 1);
  EXPECT_FALSE(fs::exists(last.substr(0, last.size() - 1)));
}

// A queue's description gives the edges its printer cannot reach: they become the
// device's unprintable margins (turned with a landscape page) and the printing
// offset of its jobs. A description that makes no sense, or a queue named like a
// path, gives none.
TEST_F(PrintTest, QueueDescriptionGivesUnprintableMargins) {
  fs::create_directories(dir + "/cups/ppd");
  setenv("CUPS_SERVERROOT", (dir + "/cups").c_str(), 1);
  std::ofstream(dir + "/cups/ppd/office.ppd") << "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n"
                                              << "*PaperDimension Letter/US Letter: \"612 792\"\n"
                                              << "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
                                              << "*PaperDimension A4/A4: \"595 842\"\n"
                                              << "*ImageableArea A4/A4: \"18 36 577 806\"\n";
  std::ofstream(dir + "/cups/ppd/bent.ppd") << "*PaperDimension A4/A4: \"595 842\"\n*ImageableArea A4/A4: \"-5 900 1 2\"\n"
                                            << "*ImageableArea A4 garbage\n*PaperDimension \"\n";
  std::ofstream(dir + "/cups/sneaky.ppd") << "*PaperDimension A4/A4: \"595 842\"\n*ImageableArea A4/A4: \"100 100 400 700\"\n";
  WriteTool("lpoptions", "echo 'PageSize/Media Size: Letter *A4 Legal'");
  WriteTool("lp", "for a in \"$@\"; do last=\"$a\"; done; cp \"$last\" '" + dir + "/lp-input.pdf'; exit 0");
  struct Case {
    const char* queue;
    int left, top, right, bottom;  // landscape page: the portrait top edge is at the left
  } cases[] = {{"office", 127, 64, 127, 64}, {"bent", 0, 0, 0, 0}, {"../sneaky", 0, 0, 0, 0}};
  for (const Case& c : cases) {
    WriteTool("lpstat", std::string("case \"$1\" in -e) echo '") + c.queue + "';; -d) echo 'system default destination: " +
                            c.queue + "';; esac");
    PrinterRefreshList();
    Start();
    int rc = Run({[&] {
      PresInst* p = Pres();
      ASSERT_NE(p, nullptr);
      DevRec* d = Dev(p);
      EXPECT_NEAR(p->pageWidth, 2970, 2) << c.queue;  // measured through the printable area
      EXPECT_NEAR(d->unprintable[0], c.left, 3) << c.queue;
      EXPECT_NEAR(d->unprintable[1], c.top, 3) << c.queue;
      EXPECT_NEAR(d->unprintable[2], c.right, 12) << c.queue << " (the area is trimmed to whole millimetres)";
      EXPECT_NEAR(d->unprintable[3], c.bottom, 12) << c.queue;
      if (c.left) {
        // The printable-area frame sits inside the paper by those margins.
        RECT usable{};
        DevPageUsableRect(p, &usable, 1);
        EXPECT_GT(usable.left, 300);
        EXPECT_LT(usable.right, p->pageRect.right - 300);
        // The job's sheet is the whole paper.
        EXPECT_EQ(PrtPrintJob(p, d), 1);
        const PdfInfo info = Info(dir + "/lp-input.pdf");
        EXPECT_NEAR(info.width, 842, 1);
        EXPECT_NEAR(info.height, 595, 1);
      }
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    EXPECT_EQ(rc, 0);
  }
  unsetenv("CUPS_SERVERROOT");
  WriteTool("lpstat", "exit 1");
  PrinterRefreshList();
}

// The printer list in WIN.INI follows the print system's queues: printers that went
// are removed, other drivers' entries stay, and a refresh that finds the same queues
// leaves the file as it was (a start writes nothing).
TEST_F(PrintTest, PrinterListFollowsTheQueuesAndIsNotRewrittenUnchanged) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const std::string ini = std::string(config) + "/tav/win.ini";
  auto value = [](const char* section, const char* key) {
    char buf[160];
    GetProfileString(section, key, "-", buf, sizeof buf);
    return std::string(buf);
  };
  // A rewrite makes a new file, which bears the time of writing.
  auto mtime = [&] {
    struct stat st{};
    return ::stat(ini.c_str(), &st) == 0 ? st.st_mtime : 0;
  };
  ASSERT_TRUE(WriteProfileString("devices", "Plotter", "HPPLOT,COM1:"));
  struct Step {
    const char* lpstat;  // the print system's stand-in
    const char* device;
    std::vector<std::pair<const char*, const char*>> entries;  // key, value ("-": absent)
  } steps[] = {
      {"case \"$1\" in -e) echo office; echo lab;; -d) echo 'system default destination: office';; esac",
       "office,PDF,CUPS", {{"office", "PDF,CUPS"}, {"lab", "PDF,CUPS"}, {"PDF File", "-"}}},
      {"case \"$1\" in -e) echo lab;; -d) echo 'system default destination: lab';; esac", "lab,PDF,CUPS",
       {{"office", "-"}, {"lab", "PDF,CUPS"}}},
      {"exit 1", "PDF File,PDF,FILE:", {{"office", "-"}, {"lab", "-"}, {"PDF File", "PDF,FILE:"}}},
  };
  for (const Step& st : steps) {
    WriteTool("lpstat", st.lpstat);
    PrinterRefreshList();
    EXPECT_EQ(value("windows", "Device"), st.device);
    for (const auto& [key, v] : st.entries)
      EXPECT_EQ(value("devices", key), v) << key;
    EXPECT_EQ(value("devices", "Plotter"), "HPPLOT,COM1:") << "another driver's printer stays";
    const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(ini.c_str(), old), 0);
    PrinterRefreshList();
    EXPECT_EQ(mtime(), 1000000000) << "the same queues again rewrote WIN.INI";
  }
}

TEST_F(PrintTest, FailingPrinterOrFullDiskIsReportedAndLeavesNoFile) {
  WriteTool("lpstat", "case \"$1\" in -e) echo office;; -d) echo 'system default destination: office';; esac");
  WriteTool("lpoptions", "exit 0");
  WriteTool("lp", "exit 3");
  PrinterRefreshList();
  Start();
  int rc = Run({[&] {
    PresInst* p = Pres();
    MakeFivePages(p);
    DevRec* d = Dev(p);
    ErrClear();
    EXPECT_EQ(PrtPrintJob(p, d), 0) << "lp refused the job";
    uint16_t id = 0;
    DWORD msg = 0;
    ASSERT_GT(ErrCount(0, &id, &msg), 0);
    EXPECT_EQ(LOWORD(msg), ERR_PRT_FAILED);
    ErrClear();
    // The same job into a file on a disk that fills up.
    d->printToFile = 1;
    std::snprintf(d->encodedFileName, sizeof d->encodedFileName, "%s", Dos("full.pdf").c_str());
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const uint16_t ok = PrtPrintJob(p, d);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(ok, 0);
    ASSERT_GT(ErrCount(0, &id, &msg), 0);
    EXPECT_EQ(LOWORD(msg), ERR_PRT_FAILED);
    ErrClear();
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(dir + "/full.pdf"));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().rfind(".tav-print", 0), std::string::npos);
}

TEST_F(PrintTest, PaperSizesOutOfRangeKeepThePrintersOwn) {
  for (short size : {short{0}, short{-5}, short{30000}}) {  // 0, below nothing, 3 m (10 m does not fit the field)
    DEVMODE m{};
    m.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    m.dmPaperWidth = size;
    m.dmPaperLength = size;
    HDC ic = CreateIC("PDF", "PDF File", "FILE:", &m);
    ASSERT_NE(ic, 0);
    EXPECT_EQ(GetDeviceCaps(ic, HORZSIZE), 190) << size;
    EXPECT_EQ(GetDeviceCaps(ic, VERTSIZE), 254) << size;
    DeleteDC(ic);
  }
  DEVMODE a4{};
  a4.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  a4.dmPaperWidth = 2100;
  a4.dmPaperLength = 2970;
  HDC ic = CreateIC("PDF", "PDF File", "FILE:", &a4);
  EXPECT_EQ(GetDeviceCaps(ic, HORZSIZE), 210);
  DeleteDC(ic);
}

TEST_F(PrintTest, PrinterSetupRecordRoundTripsAndDamagedOnesAreSafe) {
  int rc = Run({[&] {
    PresInst* p = Pres();
    DevRec* d = Dev(p);
    std::snprintf(d->header, sizeof d->header, "Head");
    std::snprintf(d->footer, sizeof d->footer, "Foot");
    d->marginLeft = 1.25;
    d->copies = 3;
    d->fromPage = 2;
    d->toPage = 4;
    d->orientationChoice = 1;
    std::vector<uint8_t> rec(DEV_SETUP_RECORD_SIZE);
    DevBuildSetup(p, rec.data());
    EXPECT_EQ(rec[0], 3);
    EXPECT_EQ(rec[2], 1);
    d->header[0] = d->footer[0] = 0;
    d->marginLeft = 0.5;
    d->copies = 1;
    DevReadSetup(p, DEV_SETUP_RECORD_SIZE, rec.data(), 0);
    EXPECT_STREQ(d->header, "Head");
    EXPECT_STREQ(d->footer, "Foot");
    EXPECT_EQ(d->marginLeft, 1.25);
    EXPECT_EQ(d->copies, 3);
    EXPECT_EQ(d->orientationChoice, 1);
    EXPECT_EQ(d->orientation, 1);
    EXPECT_EQ(d->rescaleFrameValid, 0);
    // Fields without their NUL end inside the field; a short record or another
    // version changes only the orientation choice.
    std::fill(rec.begin() + 24, rec.begin() + 1048, 'x');
    DevReadSetup(p, DEV_SETUP_RECORD_SIZE, rec.data(), 0);
    EXPECT_EQ(std::strlen(d->header), 511u);
    EXPECT_EQ(std::strlen(d->footer), 511u);
    d->copies = 7;
    rec[2] = 0;
    DevReadSetup(p, 600, rec.data(), 0);
    EXPECT_EQ(d->copies, 7);
    EXPECT_EQ(d->orientationChoice, 0);
    rec[0] = 2;
    rec[2] = 1;
    DevReadSetup(p, DEV_SETUP_RECORD_SIZE, rec.data(), 0);
    EXPECT_EQ(d->copies, 7);
    EXPECT_EQ(d->orientationChoice, 1);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}

TEST_F(PrintTest, MarginFrameInPageUnits) {
  int rc = Run({[&] {
    PresInst* p = Pres();
    RECT r{};
    DevPageMarginRect(p, &r, 0);
    // 0.5 inch on a 10-inch side of 10000 units: 1000 units per inch less its truncation.
    const int perInch = static_cast<int>(static_cast<double>(p->pageRect.right - p->pageRect.left) / p->pageWidth * 254);
    EXPECT_EQ(r.left, p->pageRect.left + 127 * perInch / 254);
    EXPECT_EQ(r.right, p->pageRect.right - 127 * perInch / 254);
    EXPECT_EQ(r.top, p->pageRect.top - 127 * perInch / 254);
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
}
