// The icon-bar library as a host drives it: the real library and icon bitmap
// library from the program folder, a host window and a callback that records
// what the bar tells it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iconbar/iconbar.h"
#include "win/testing.h"
#include "win/windows.h"

namespace fs = std::filesystem;
using plat::test::Button;

namespace {

struct Call {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string atomText;
};
std::vector<Call> g_calls;
LRESULT g_describeAnswer = 0;

LRESULT HostCallback(HWND, HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  Call c{message, wParam, lParam, {}};
  if (message == WM_ICONBAR_DESCRIBE && wParam != 0) {
    char text[260] = {};
    GlobalGetAtomName(static_cast<ATOM>(wParam), text, sizeof text);
    c.atomText = text;
  }
  g_calls.push_back(c);
  return message == WM_ICONBAR_DESCRIBE ? g_describeAnswer : message == WM_ICONBAR_CLICK ? 1 : 0;
}

LRESULT HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// The bar's state block, read as the library keeps it (window word 0).
struct StateView {
  explicit StateView(HWND bar) : block(bar ? GetWindowWord(bar, 0) : 0) {
    s = block ? static_cast<IconBarState*>(GlobalLock(block)) : nullptr;
  }
  ~StateView() {
    if (s)
      GlobalUnlock(block);
  }
  HGLOBAL block;
  IconBarState* s;
};

std::vector<int> Clicks() {
  std::vector<int> out;
  for (const Call& c : g_calls)
    if (c.message == WM_ICONBAR_CLICK)
      out.push_back(static_cast<int>(c.wParam));
  return out;
}

// The layout file's bytes for a list of (command, bitmap path or "") entries.
std::string LayoutBytes(int stated, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string b = "ICN";
  b += static_cast<char>(stated & 0xFF);
  b += static_cast<char>(stated >> 8);
  for (const auto& [command, picture] : entries) {
    if (!command.empty() && command[0] == '#') {
      int n = std::stoi(command.substr(1));
      b += '\0';
      b += static_cast<char>(n & 0xFF);
      b += static_cast<char>(n >> 8);
    } else {
      b += command;
      b += '\0';
    }
    b += picture;
    b += '\0';
  }
  return b;
}

// A small bitmap file: 8 x 8 pixels, 4 bits, 16 colours.
std::string BitmapFile() {
  std::string b(14 + 40 + 64 + 32, '\0');
  auto put16 = [&](size_t o, unsigned v) {
    b[o] = static_cast<char>(v & 0xFF);
    b[o + 1] = static_cast<char>(v >> 8 & 0xFF);
  };
  auto put32 = [&](size_t o, unsigned v) {
    put16(o, v & 0xFFFF);
    put16(o + 2, v >> 16);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<unsigned>(b.size()));
  put32(10, 14 + 40 + 64);
  put32(14, 40);
  put32(18, 8);
  put32(22, 8);
  put16(26, 1);
  put16(28, 4);
  put32(46, 16);
  for (int i = 0; i < 16; ++i) {  // colour i: blue i*16
    b[54 + i * 4] = static_cast<char>(i * 16);
  }
  for (size_t i = 14 + 40 + 64; i < b.size(); ++i)
    b[i] = static_cast<char>(0xCC);  // colour 12 everywhere
  return b;
}

class IconBar : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::StartHeadless(800, 600);
    g_calls.clear();
    g_describeAnswer = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandle(0);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "IconHost";
    RegisterClass(&wc);
    host = CreateWindow("IconHost", "Host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, 0, 0, GetModuleHandle(0),
                        nullptr);
    library = LoadLibrary("VXWINICN.DLL");
    ASSERT_GE(library, 32) << "the icon-bar library is built beside the tests";
    bar = CreateWindow("VXWINICN", nullptr, WS_POPUP, 0, 0, 0, 0, host, 0, GetModuleHandle(0), nullptr);
    ASSERT_NE(bar, 0);
    char module[260] = {};
    GetModuleFileName(0, module, sizeof module);
    folder = module;
    folder.resize(folder.rfind('\\') + 1);
    static int run = 0;
    dir = fs::path(std::getenv("HOME")) / ("bar" + std::to_string(++run));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (bar && IsWindow(bar))
      DestroyWindow(bar);
    if (library >= 32)
      FreeLibrary(library);
    DestroyWindow(host);
    UnregisterClass("IconHost", GetModuleHandle(0));
  }

  LRESULT SendAtom(UINT message, const std::string& path, LPARAM lp = 0) {
    ATOM a = GlobalAddAtom(path.c_str());
    LRESULT r = SendMessage(bar, message, a, lp);
    GlobalDeleteAtom(a);
    return r;
  }
  std::string Dos(const fs::path& p) {
    // The test home sits on C:, the root of the Linux file system.
    std::string s = "C:" + p.string();
    for (char& c : s)
      if (c == '/')
        c = '\\';
    return s;
  }
  void LoadLibraryIcons() {
    ASSERT_EQ(SendAtom(WM_ICONBAR_LOADBITMAPS, folder + "vxwibres.dll", 1), 1);
    SendMessage(bar, WM_ICONBAR_SETCALLBACK, 0, reinterpret_cast<LPARAM>(ProcToFar(HostCallback)));
  }
  void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A docked bar with the given commands at (x, y) of the host, w x h pixels.
  void Dock(const std::vector<int>& commands, int x, int y, int w, int h) {
    LoadLibraryIcons();
    std::vector<std::pair<std::string, std::string>> e;
    for (int c : commands)
      e.push_back({"#" + std::to_string(c), ""});
    WriteFile(dir / "layout.ini", LayoutBytes(static_cast<int>(e.size()), e));
    ASSERT_EQ(SendAtom(WM_ICONBAR_LOADLAYOUT, Dos(dir / "layout.ini")), 1);
    SendMessage(bar, WM_ICONBAR_MOVE, static_cast<WPARAM>(x), y);
    // The client area is w x h: the docked window has a border, as the host allows for.
    SendMessage(bar, WM_ICONBAR_SETSIZE, static_cast<WPARAM>(w + 2), h + 2);
    SendMessage(bar, WM_ICONBAR_SHOW, 0, 0);
    plat::test::PumpUntilIdle();
  }
  HWND Drawing() {
    for (const auto& w : plat::test::WindowTree())
      if (w.className == "PaintWindow")
        return w.hwnd;
    return 0;
  }
  // A screen point inside icon cell (column, row) of the drawing window.
  POINT Cell(int column, int row) {
    POINT p = plat::test::ClientPoint(Drawing(), column * 24 + 12, row * 24 + 12);
    return p;
  }
  int LayoutCount() {
    StateView v(bar);
    return v.s ? v.s->layoutCount : -1;
  }

  HWND host = 0;
  HWND bar = 0;
  HINSTANCE library = 0;
  std::string folder;
  fs::path dir;
};

TEST_F(IconBar, LoadsTheBitmapLibraryAndAnswersTheCellSize) {
  EXPECT_EQ(SendAtom(WM_ICONBAR_LOADBITMAPS, folder + "missing.dll", 1), 0);
  LoadLibraryIcons();
  LRESULT size = SendMessage(bar, WM_ICONBAR_GETSIZE, 0, 0);
  EXPECT_EQ(LOWORD(size), 24);
  EXPECT_EQ(HIWORD(size), 24);
  {
    StateView v(bar);
    ASSERT_NE(v.s, nullptr);
    EXPECT_EQ(v.s->offeredCount, 24);
    EXPECT_EQ(v.s->tableCount, 34);  // both lists
    EXPECT_EQ(v.s->pressed, -1);
  }
  // Base 2: RCDATA 2 is there, RCDATA 3 is not: a table of the first list only;
  // BITMAP 4 is missing, so the load fails and the bar keeps what it had.
  EXPECT_EQ(SendAtom(WM_ICONBAR_LOADBITMAPS, folder + "vxwibres.dll", 2), 0);
  EXPECT_EQ(LOWORD(SendMessage(bar, WM_ICONBAR_GETSIZE, 0, 0)), 24);
}

TEST_F(IconBar, ReadsLayoutFilesBoundedAndWritesOnlyWhatItKept) {
  LoadLibraryIcons();
  WriteFile(dir / "icon.bmp", BitmapFile());
  std::string bmp = Dos(dir / "icon.bmp");
  // Unknown command 9999 is dropped; the macro entry with a picture file stays.
  WriteFile(dir / "a.ini", LayoutBytes(4, {{"#61", ""}, {"#9999", ""}, {"MyMacro", bmp}, {"#65", ""}}));
  ASSERT_EQ(SendAtom(WM_ICONBAR_LOADLAYOUT, Dos(dir / "a.ini")), 1);
  EXPECT_EQ(LayoutCount(), 3);
  ASSERT_EQ(SendAtom(WM_ICONBAR_SAVELAYOUT, Dos(dir / "b.ini")), 1);
  EXPECT_EQ(ReadFile(dir / "b.ini"), LayoutBytes(3, {{"#61", ""}, {"MyMacro", bmp}, {"#65", ""}}));
  EXPECT_FALSE(fs::exists(dir / "b.ini~"));

  struct Case {
    const char* what;
    std::string bytes;
    LRESULT result;
    int count;
  };
  std::vector<std::pair<std::string, std::string>> many(300, {"#62", ""});
  std::string cut = LayoutBytes(3, {{"#61", ""}, {"#62", ""}, {"#65", ""}});
  cut.resize(cut.size() - 3);
  std::string unterminated = LayoutBytes(2, {{"#61", ""}}) + "Macro-without-end";
  // Bitmap files whose header sizes and counts do not fit the file.
  struct BadBitmap {
    size_t at;
    char value;
  };
  const BadBitmap bad[] = {
      {22, 0x7F},         // a height far past the file
      {14, 64},           // an info header neither 12 nor 40 bytes long
      {46 + 1, 0x01},     // 272 colours for 4 bits
      {10 + 1, 0x10},     // the bits start past the end
      {28, 0x20},         // 32 bits a pixel
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    std::string b = BitmapFile();
    b[bad[i].at] = bad[i].value;
    WriteFile(dir / ("bad" + std::to_string(i) + ".bmp"), b);
  }
  const Case cases[] = {
      {"300 stated entries for a table of 34 read at most 68", LayoutBytes(300, many), 1, 68},
      {"a file cut inside its third entry keeps the first two", cut, 1, 2},
      {"a name without its terminator ends the data", unterminated, 1, 1},
      {"picture files that do not fit are dropped",
       LayoutBytes(6, {{"#61", ""}, {"M", Dos(dir / "bad0.bmp")}, {"M", Dos(dir / "bad1.bmp")}, {"M", Dos(dir / "bad2.bmp")},
                       {"M", Dos(dir / "bad3.bmp")}, {"M", Dos(dir / "bad4.bmp")}}),
       1, 1},
      {"no magic", "XYZ\x01\x00\x00\x3d\x00\x00", 0, -1},
      {"shorter than the header", "IC", 0, -1},
  };
  for (const Case& c : cases) {
    // A failed read leaves the layout that was there.
    WriteFile(dir / "a.ini", LayoutBytes(1, {{"#69", ""}}));
    ASSERT_EQ(SendAtom(WM_ICONBAR_LOADLAYOUT, Dos(dir / "a.ini")), 1);
    WriteFile(dir / "c.ini", c.bytes);
    EXPECT_EQ(SendAtom(WM_ICONBAR_LOADLAYOUT, Dos(dir / "c.ini")), c.result) << c.what;
    EXPECT_EQ(LayoutCount(), c.count < 0 ? 1 : c.count) << c.what;
  }
  EXPECT_EQ(SendAtom(WM_ICONBAR_LOADLAYOUT, Dos(dir / "none.ini")), 0);
}

TEST_F(IconBar, DockedBarShowsPartlyVisibleIconsAndClicksThem) {
  // One icon high, 10.5 icons wide: 11 icons, the last one cut.
  Dock({61, 62, 65, 69, 141, 143, 142, 144, 145, 221, 222, 223}, 10, 40, 24 * 10 + 12, 24);
  HWND drawing = Drawing();
  ASSERT_NE(drawing, 0);
  EXPECT_TRUE(IsWindowVisible(drawing));
  // The eleventh icon's left half is on screen and painted (its white left edge).
  POINT eleventh = plat::test::ClientPoint(drawing, 10 * 24, 5);
  EXPECT_EQ(plat::test::ScreenPixel(eleventh.x, eleventh.y), 0xFFFFFFu) << "the cut icon is painted";
  POINT p = plat::test::ClientPoint(drawing, 10 * 24 + 6, 12);
  plat::test::Click(p.x, p.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Clicks(), std::vector<int>({222}));

  // Press, leave and release elsewhere: no click; leave and come back: a click.
  g_calls.clear();
  POINT a = Cell(1, 0), b = Cell(4, 0);
  plat::test::MouseDown(Button::Left, a.x, a.y);
  plat::test::MouseMove(b.x, b.y);
  plat::test::MouseUp(Button::Left, b.x, b.y);
  plat::test::PumpUntilIdle();
  EXPECT_TRUE(Clicks().empty());
  plat::test::MouseDown(Button::Left, a.x, a.y);
  plat::test::MouseMove(b.x, b.y);
  plat::test::MouseMove(a.x, a.y);
  plat::test::MouseUp(Button::Left, a.x, a.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Clicks(), std::vector<int>({62}));
}

TEST_F(IconBar, VerticalBarRunsTopToBottomAndTheRightButtonDescribes) {
  Dock({61, 62, 65, 69}, 10, 40, 24, 24 * 4);
  POINT third = Cell(0, 2);
  plat::test::Click(third.x, third.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Clicks(), std::vector<int>({65}));

  g_calls.clear();
  POINT first = Cell(0, 0), second = Cell(0, 1);
  plat::test::MouseDown(Button::Right, first.x, first.y);
  plat::test::MouseMove(second.x, second.y);
  plat::test::MouseUp(Button::Right, second.x, second.y);
  plat::test::PumpUntilIdle();
  std::vector<std::string> texts;
  for (const Call& c : g_calls)
    if (c.message == WM_ICONBAR_DESCRIBE)
      texts.push_back(c.wParam ? c.atomText : "(hide)");
  EXPECT_EQ(texts, std::vector<std::string>({"New presentation", "(hide)", "Open a presentation", "(hide)"}));
  EXPECT_TRUE(Clicks().empty());
}

TEST_F(IconBar, FloatingPaletteSnapsToWholeRowsAndColumnsAndDrags) {
  Dock({61, 62, 65, 69, 141, 143, 142, 144, 145, 221, 222, 223}, 10, 40, 24, 24);
  SendMessage(bar, WM_ICONBAR_SETFLOATING, 0, 0);  // the present mode: nothing changes
  HWND docked = Drawing();
  EXPECT_TRUE(IsWindowVisible(docked));
  SendMessage(bar, WM_ICONBAR_SETFLOATING, 1, 0);
  HWND drawing = Drawing();
  EXPECT_NE(drawing, docked);
  EXPECT_FALSE(IsWindowVisible(drawing)) << "a new mode starts hidden";
  EXPECT_EQ(SendMessage(bar, WM_ICONBAR_GETVISIBLE, 0, 0), 0);
  int fx = 2 * GetSystemMetrics(SM_CXFRAME), fy = 2 * GetSystemMetrics(SM_CYFRAME);

  struct Case {
    int w, h;       // client size asked for
    int wantW, wantH;
  };
  const Case cases[] = {
      {24 * 20, 24, 24 * 12, 24},      // 1 row x 20 columns with 12 icons: 1 x 12
      {24 * 3, 24 * 4, 24 * 3, 24 * 4},  // 4 rows x 3 columns: already whole
      {24 * 2, 24 * 12, 24 * 2, 24 * 6},  // one column would do: two columns, half the rows
      {0, 0, 24 * 2, 24 * 6},            // no size yet: two columns of every icon
  };
  for (const Case& c : cases) {
    SetWindowPos(drawing, 0, 0, 0, c.w + fx, c.h + fy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rc{};
    GetClientRect(drawing, &rc);
    EXPECT_EQ(rc.right - rc.left, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(rc.bottom - rc.top, c.wantH) << c.w << "x" << c.h;
  }
  LRESULT frame = SendMessage(bar, WM_ICONBAR_GETFRAMESIZE, 0, 0);
  EXPECT_EQ(LOWORD(frame), 24 * 2 + fx);

  SendMessage(bar, WM_ICONBAR_MOVE, 200, 200);
  SendMessage(bar, WM_ICONBAR_SHOW, 0, 0);
  plat::test::PumpUntilIdle();
  RECT before{};
  GetWindowRect(drawing, &before);
  // A palette of 3 rows: icon 4 is in the second column, first row.
  SetWindowPos(drawing, 0, 0, 0, 24 * 4 + fx, 24 * 3 + fy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  plat::test::PumpUntilIdle();
  POINT icon4 = Cell(1, 0);
  plat::test::Click(icon4.x, icon4.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Clicks(), std::vector<int>({69}));

  // Pressed and moved by 4 pixels or more, the palette follows; no click.
  g_calls.clear();
  POINT p = Cell(0, 0);
  plat::test::MouseDown(Button::Left, p.x, p.y);
  plat::test::MouseMove(p.x + 2, p.y);
  RECT still{};
  GetWindowRect(drawing, &still);
  EXPECT_EQ(still.left, before.left) << "under 4 pixels nothing moves";
  plat::test::MouseMove(p.x + 30, p.y + 20);
  plat::test::MouseUp(Button::Left, p.x + 30, p.y + 20);
  plat::test::PumpUntilIdle();
  RECT after{};
  GetWindowRect(drawing, &after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_TRUE(Clicks().empty());
  LRESULT pos = SendMessage(bar, WM_ICONBAR_GETPOS, 0, 0);
  EXPECT_EQ(static_cast<int16_t>(LOWORD(pos)), after.left);
}

TEST_F(IconBar, CopyPictureStateMovesAndFreeing) {
  size_t gdiBefore = plat::test::LiveGdiObjects();
  Dock({61, 62, 61}, 10, 40, 24 * 3, 24);
  EXPECT_EQ(SendMessage(bar, WM_ICONBAR_COPYPICTURE, 0xC001, 65), 0);
  EXPECT_EQ(SendMessage(bar, WM_ICONBAR_COPYPICTURE, 61, 65), 1);
  ASSERT_EQ(SendAtom(WM_ICONBAR_SAVELAYOUT, Dos(dir / "x.ini")), 1);
  EXPECT_EQ(ReadFile(dir / "x.ini"), LayoutBytes(3, {{"#65", ""}, {"#62", ""}, {"#65", ""}}));

  SendMessage(bar, WM_ICONBAR_SETLONG, 0, 0x12345678);
  HGLOBAL saved = static_cast<HGLOBAL>(SendMessage(bar, WM_ICONBAR_SAVESTATE, 0, 0));
  ASSERT_NE(saved, 0);
  EXPECT_EQ(LayoutCount(), 0);
  HWND other = CreateWindow("VXWINICN", nullptr, WS_POPUP, 0, 0, 0, 0, host, 0, GetModuleHandle(0), nullptr);
  SendMessage(other, WM_ICONBAR_RESTORESTATE, saved, 0);
  EXPECT_EQ(SendMessage(other, WM_ICONBAR_GETLONG, 0, 0), 0x12345678);
  GlobalFree(saved);
  std::swap(bar, other);
  EXPECT_EQ(LayoutCount(), 3);
  ASSERT_EQ(SendAtom(WM_ICONBAR_SAVELAYOUT, Dos(dir / "y.ini")), 1);
  EXPECT_EQ(ReadFile(dir / "y.ini"), ReadFile(dir / "x.ini"));
  DestroyWindow(other);
  // A bar destroyed without handing its state over frees its pictures.
  DestroyWindow(bar);
  bar = 0;
  EXPECT_EQ(plat::test::LiveGdiObjects(), gdiBefore);
}

// The customise dialog driven with the mouse: the dialog runs modally, so the
// steps are queued to run whenever the dialog's loop goes idle.
class Customise : public IconBar {
 protected:
  HWND Dialog() {
    for (const auto& w : plat::test::WindowTree())
      if (w.title == "Customize Tapdeck")
        return w.hwnd;
    return 0;
  }
  POINT ListCell(int id, int column, int row) {
    HWND list = GetDlgItem(Dialog(), id);
    return plat::test::ClientPoint(list, column * 24 + 12, row * 24 + 12);
  }
  void Drag(POINT from, POINT to) {
    plat::test::MouseDown(Button::Left, from.x, from.y);
    plat::test::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
    plat::test::MouseMove(to.x, to.y);
    plat::test::MouseUp(Button::Left, to.x, to.y);
  }
  void Press(int id) {
    HWND b = GetDlgItem(Dialog(), id);
    RECT r{};
    GetWindowRect(b, &r);
    plat::test::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  std::string Saved() {
    EXPECT_EQ(SendAtom(WM_ICONBAR_SAVELAYOUT, Dos(dir / "out.ini")), 1);
    return ReadFile(dir / "out.ini");
  }
};

TEST_F(Customise, DragsIconsInMovesThemAndTakesThemOut) {
  Dock({61, 62}, 10, 40, 24 * 10, 24);
  std::string description;
  plat::test::SetIdleScript({
      [&] {
        // Available icon 3 (Print) dropped on the first selected slot: inserted before it.
        Drag(ListCell(207, 0, 3), ListCell(208, 0, 0));
      },
      [&] {
        description = [&] {
          char t[128] = {};
          GetDlgItemText(Dialog(), 204, t, sizeof t);
          return std::string(t);
        }();
        // The selected Open (now third) dropped outside the list: taken out.
        Drag(ListCell(208, 0, 2), POINT{5, 5});
      },
      [&] { Press(IDOK); },
  });
  EXPECT_EQ(SendMessage(bar, WM_ICONBAR_CUSTOMIZE, 0, 0), 1);
  plat::test::SetIdleScript({});
  EXPECT_EQ(description, "Print");
  EXPECT_EQ(Saved(), LayoutBytes(2, {{"#69", ""}, {"#61", ""}}));
}

TEST_F(Customise, CancelLeavesTheLayoutAndFreesTheDialogsPictures) {
  Dock({61, 62}, 10, 40, 24 * 10, 24);
  std::string before = Saved();
  size_t gdi = plat::test::LiveGdiObjects();
  plat::test::SetIdleScript({
      [&] { Drag(ListCell(207, 0, 5), ListCell(208, 0, 1)); },
      [&] { Press(IDCANCEL); },
  });
  EXPECT_EQ(SendMessage(bar, WM_ICONBAR_CUSTOMIZE, 0, 0), 0);
  plat::test::SetIdleScript({});
  EXPECT_EQ(Saved(), before);
  EXPECT_EQ(plat::test::LiveGdiObjects(), gdi);
}

}  // namespace
