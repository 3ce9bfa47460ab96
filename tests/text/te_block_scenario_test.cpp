// A text block edited in a window on the headless screen, as a user edits one: a
// window procedure hands keys and the mouse to the block operations (arrows move by
// characters, with Ctrl by words, Home and End to the line's ends, Up and Down
// between lines; Shift extends; a drag selects and a double click takes a word), and
// the test checks the text, the selection, the drawn text and the caret.
#include <algorithm>
#include <string>

#include "graphics/sysutils.h"
#include "tests/text/te_layout_fixture.h"
#include "win/cursor.h"
#include "win/test_user.h"
#include "win/user.h"

namespace {

using plat::test::ClientPoint;

constexpr int kWidth = 400, kHeight = 200;
constexpr int16_t kLeft = 10, kTop = 190;  // the frame's anchor, page units (pixels, y up)

TeBlock* g_block = nullptr;
HDC g_dc = 0;

// What the block's client does when the frame shrinks: the area given up shows the
// window's background again.
int16_t EraseGivenUp(uint32_t, uint16_t, const TePoint*, int16_t, const TeRect* oldFrame, uint16_t, const TePoint*,
                     int16_t, const TeRect* newFrame, uint16_t, TeRect*) {
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (oldFrame->bottom < newFrame->bottom) {
    RECT below{oldFrame->left, newFrame->bottom, std::max(oldFrame->right, newFrame->right), oldFrame->bottom};
    FillRect(g_dc, &below, white);
  }
  if (oldFrame->right > newFrame->right) {
    RECT right{newFrame->right, oldFrame->top, oldFrame->right, oldFrame->bottom};
    FillRect(g_dc, &right, white);
  }
  return 1;
}

TePoint PageOf(LPARAM lParam) {
  int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  return TePoint{static_cast<int16_t>(x), static_cast<int16_t>(kHeight - y)};
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TeBlock* b = g_block;
  if (b == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // The caret leaves while the block draws, as a client hides it around an edit.
  bool input = msg == WM_CHAR || msg == WM_KEYDOWN || msg == WM_PAINT || (msg >= WM_MOUSEMOVE && msg <= WM_LBUTTONDBLCLK);
  if (input) TeBlockShowCaret(b, 0);
  switch (msg) {
    case WM_CHAR:
      if (wParam == '\r') TeBlockInsertBreak(b, 1);
      else if (wParam >= ' ') TeBlockTypeChar(b, static_cast<uint16_t>(wParam));
      break;
    case WM_KEYDOWN: {
      uint16_t set = shift ? 0 : 1;
      switch (wParam) {
        case VK_LEFT: TeBlockMoveSelection(b, ctrl ? 3 : 0, 0, set); break;
        case VK_RIGHT: TeBlockMoveSelection(b, ctrl ? 3 : 0, 1, set); break;
        case VK_UP: TeBlockMoveSelection(b, ctrl ? 5 : 1, 0, set); break;
        case VK_DOWN: TeBlockMoveSelection(b, ctrl ? 5 : 1, 1, set); break;
        case VK_HOME: TeBlockMoveSelection(b, ctrl ? 7 : 2, 0, set); break;
        case VK_END: TeBlockMoveSelection(b, ctrl ? 7 : 2, 1, set); break;
        case VK_BACK: TeBlockDeleteUnit(b, 0, 0); break;
        case VK_DELETE: TeBlockDeleteUnit(b, 0, 1); break;
        default: return 0;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      SetCapture(hwnd);
      TePoint p = PageOf(lParam);
      TeBlockClickAt(b, 0, &p, (wParam & MK_SHIFT) ? 0 : 1);
      break;
    }
    case WM_LBUTTONDBLCLK: {
      TePoint p = PageOf(lParam);
      TeBlockClickAt(b, 3, &p, 1);
      break;
    }
    case WM_MOUSEMOVE:
      if (!(wParam & MK_LBUTTON)) return 0;
      {
        TePoint p = PageOf(lParam);
        TeBlockDragTo(b, 0, &p);
      }
      break;
    case WM_LBUTTONUP: ReleaseCapture(); break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      TeBlockRedraw(b, 0);
      break;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (input) TeBlockShowCaret(b, 1);
  return 0;
}

class BlockScenarioTest : public LayoutFixture {
 public:
  void SetUp() override {
    plat::test::StartHeadless(640, 480);
    LayoutFixture::SetUp();
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_OWNDC;  // the caret is placed in the page mapping of the window's own DC
    wc.lpfnWndProc = EditProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "TeScenario";
    ASSERT_NE(RegisterClass(&wc), 0);
    hwnd = CreateWindow("TeScenario", "", WS_POPUP | WS_VISIBLE, 50, 40, kWidth, kHeight, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0);
    dc = GetDC(hwnd);
    // Page units are pixels, y up from the bottom, in the window's DC and in the
    // font context's mapping alike.
    SysSetWindowMapping(hwnd, dc);
    static constexpr XfMapping kPage{0, 0, 1, 1, 0, kHeight, 1, -1};
    FMSetReferenceDC(fonts, reference, &kPage);
    FMAttachDC(fonts, dc, 1);
    g_dc = dc;
    TeEngineSetFrameHook(engine, EraseGivenUp);
    TeDeviceParams dev{heap, hwnd, fonts, pbc, DT_RASDISPLAY};
    TeEngineSetDevice(engine, &dev);
    Rebuild();
    TePoint at{kLeft, kTop};
    TeBlockMoveTo(block, &at);
    TeBlockSetWidth(block, 300);
    TeBlockDisplayOn(block);
    g_block = block;
    SetFocus(hwnd);
    plat::test::PumpUntilIdle();
  }
  void TearDown() override {
    g_block = nullptr;
    TeBlockDisplayOff(block);
    FMDetachDC(fonts);
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
    LayoutFixture::TearDown();
  }

  std::string Tagged() {
    std::string s(TeBlockTextSize(block), '\0');
    TeBlockGetText(block, s.data());
    return s;
  }
  std::pair<int32_t, int32_t> Ends() {
    std::pair<int32_t, int32_t> r;
    In([&] { r = {Abs(text(), block->selection->active.pos), Abs(text(), block->selection->anchor.pos)}; });
    return r;
  }
  // The screen point of a text position: its x, at the middle of its line.
  POINT ScreenOf(int32_t at) {
    int x = 0, y = 0;
    In([&] {
      TePosition p = At(at);
      TeLine* line = TeLineOfPosition(&p);
      x = kLeft + TeXOfPosition(&p);
      y = kHeight - kTop + line->baseline - TeLineAscent(line) / 2;
    });
    return ClientPoint(hwnd, x, y);
  }
  void Key(int vk, bool shift = false, bool ctrl = false) {
    if (shift) plat::test::KeyDown(VK_SHIFT);
    if (ctrl) plat::test::KeyDown(VK_CONTROL);
    plat::test::KeyPress(vk);
    if (ctrl) plat::test::KeyUp(VK_CONTROL);
    if (shift) plat::test::KeyUp(VK_SHIFT);
    plat::test::PumpUntilIdle();
  }
  int32_t Caret() {
    auto e = Ends();
    EXPECT_EQ(e.first, e.second) << "an insertion point";
    return e.first;
  }
  // Dark pixels in the client area.
  int Ink() {
    int ink = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if ((plat::test::WindowPixel(hwnd, x, y) & 0xFF) < 0x80) ++ink;
    return ink;
  }

  HWND hwnd = 0;
  HDC dc = 0;
};

TEST_F(BlockScenarioTest, TypeMoveSelectDeleteAndStyle) {
  plat::test::TypeText("Hello world");
  plat::test::KeyPress(VK_RETURN);
  plat::test::TypeText("Second line");
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Tagged(), "<>Hello world<=Second line");
  EXPECT_EQ(Caret(), 23);
  int typed = Ink();
  EXPECT_GT(typed, 200) << "both lines are drawn";

  // The caret follows the keys, and the window's caret stands where the block draws it.
  Key(VK_HOME);
  EXPECT_EQ(Caret(), 12);
  Key(VK_END);
  EXPECT_EQ(Caret(), 23);
  Key(VK_LEFT, false, true);
  EXPECT_EQ(Caret(), 19) << "back to the start of the word";
  Key(VK_LEFT);
  EXPECT_EQ(Caret(), 18);
  Key(VK_UP);
  int32_t up = Caret();
  EXPECT_GE(up, 5);
  EXPECT_LE(up, 7) << "the line above at the same x";
  Key(VK_DOWN);
  EXPECT_EQ(Caret(), 18) << "and back down to the remembered column";
  Key(VK_RIGHT, true);
  Key(VK_RIGHT, true);
  EXPECT_EQ(Ends(), std::make_pair(20, 18)) << "Shift extends";
  Key(VK_RIGHT);
  EXPECT_EQ(Caret(), 21) << "forward from the active end";
  POINT caret{};
  GetCaretPos(&caret);
  POINT expected = ScreenOf(21);
  POINT client = ClientPoint(hwnd, 0, 0);
  EXPECT_NEAR(caret.x, expected.x - client.x, 1) << "the caret is placed at the insertion point";
  // It is drawn there: hiding it changes the pixels of its column within the line.
  POINT mid = ScreenOf(21);
  uint32_t shown[3], hidden[3];
  for (int dx = -1; dx <= 1; ++dx) shown[dx + 1] = plat::test::ScreenPixel(mid.x + dx, mid.y);
  TeBlockShowCaret(block, 0);
  for (int dx = -1; dx <= 1; ++dx) hidden[dx + 1] = plat::test::ScreenPixel(mid.x + dx, mid.y);
  TeBlockShowCaret(block, 1);
  EXPECT_TRUE(shown[0] != hidden[0] || shown[1] != hidden[1] || shown[2] != hidden[2]) << "a caret bar there";

  // A double click takes a word; a drag selects from the press to the release.
  POINT w = ScreenOf(8);
  plat::test::DoubleClick(w.x, w.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Ends(), std::make_pair(11, 6)) << "the word without its gap";
  POINT from = ScreenOf(1), to = ScreenOf(4);
  plat::test::MouseDown(plat::test::Button::Left, from.x, from.y);
  plat::test::MouseMove(to.x, to.y);
  plat::test::MouseUp(plat::test::Button::Left, to.x, to.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Ends(), std::make_pair(4, 1));

  // A range across the paragraphs, chosen by a click and a Shift click, deleted.
  POINT a = ScreenOf(3), b = ScreenOf(15);
  plat::test::Click(a.x, a.y);
  plat::test::KeyDown(VK_SHIFT);
  plat::test::Click(b.x, b.y);
  plat::test::KeyUp(VK_SHIFT);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Ends(), std::make_pair(15, 3));
  Key(VK_BACK);
  EXPECT_EQ(Tagged(), "<>Helond line");
  EXPECT_EQ(Caret(), 3);
  int deleted = Ink();
  EXPECT_LT(deleted, typed * 3 / 4) << "the deleted text is gone from the screen";
  EXPECT_GT(deleted, 50) << "what is left is drawn";

  // A style for the paragraph under the caret.
  TeStyle* big = TeStyleCreate(block, "Big", nullptr);
  uint16_t size = 40;
  TeAttrSet set{};
  set.entries[TE_FONTSIZE] = {&size, TE_STATE_SET};
  TeStyleSetAttributes(big, &set);
  TeBlockApplyStyle(block, big, 5);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Tagged(), "<Big>Helond line");
  TeRect r{};
  TeBlockGetBounds(block, &r);
  EXPECT_GT(r.top - r.bottom, 40) << "the frame grew with the bigger type";
}

}  // namespace
