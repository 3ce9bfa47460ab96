// The page view as a user sees it in a window: what undo leaves on the screen,
// where the grid dots go, the status line of a new window, the arc's rubber band
// and an empty text block given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/ctlline.h"
#include "app/err.h"
#include "app/fkeys.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/unitsgrid.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "pres/toolbox.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class PageViewUse : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override { PresResetForTest(); }
  int Run(std::vector<Step> steps) {
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

PresInst* Pres() { return PresFromWindow(Frame().activePres); }

std::vector<OogsObject*> Drawn() {
  std::vector<OogsObject*> out;
  GPage* page = Pres()->currentPage;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) out.push_back(o);
  return out;
}

void ClickTool(int16_t tool) {
  auto* rec = static_cast<ToolboxRec*>(Pres()->toolbox);
  RECT r{};
  GetWindowRect(rec->buttons[tool], &r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A client point of the page view for page units.
POINT Device(int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  DrawWndToDevice(Pres(), &p, 1);
  return p;
}

POINT Screen(POINT client) { return ClientPoint(Pres()->hwndDraw, client.x, client.y); }

void DragIn(POINT a, POINT b) {
  const POINT s = Screen(a), e = Screen(b);
  MouseMove(s.x, s.y);
  MouseDown(Button::Left, s.x, s.y);
  for (int i = 1; i <= 4; ++i) MouseMove(s.x + (e.x - s.x) * i / 4, s.y + (e.y - s.y) * i / 4);
  MouseUp(Button::Left, e.x, e.y);
}

Step ClickAt(int x, int y) {
  return [x, y] {
    const POINT s = Screen(Device(x, y));
    Click(s.x, s.y);
  };
}
Step DoubleClickAt(int x, int y) {
  return [x, y] {
    const POINT s = Screen(Device(x, y));
    DoubleClick(s.x, s.y);
  };
}

void Undo() {
  KeyDown(VK_MENU);
  KeyPress(VK_BACK);
  KeyUp(VK_MENU);
}

// Pixels of the page view around a client point that differ from the page's white.
int MarkedAround(POINT p, int reach = 4) {
  int n = 0;
  for (int y = p.y - reach; y <= p.y + reach; ++y)
    for (int x = p.x - reach; x <= p.x + reach; ++x) n += WindowPixel(Pres()->hwndDraw, x, y) != 0xFFFFFFu;
  return n;
}

// A new figure taken back by undo leaves the page as it was, its end points too.
struct Figure {
  const char* name;
  int16_t tool;
  std::vector<POINT> clicks;  // page units; the last is a double click (a drag for lines)
};

class UndoOfAFigure : public PageViewUse, public ::testing::WithParamInterface<Figure> {};

TEST_P(UndoOfAFigure, LeavesNoDotsBehind) {
  const Figure f = GetParam();
  size_t drawn = 0, after = 9;
  std::vector<int> before, marked;
  std::vector<Step> steps{[&] { ClickTool(f.tool); }};
  steps.push_back([&] {
    for (const POINT p : f.clicks) before.push_back(MarkedAround(Device(p.x, p.y)));
  });
  if (f.tool == TOOL_LINE) {
    steps.push_back([&] { DragIn(Device(f.clicks[0].x, f.clicks[0].y), Device(f.clicks[1].x, f.clicks[1].y)); });
  } else {
    for (size_t i = 0; i + 1 < f.clicks.size(); ++i) steps.push_back(ClickAt(f.clicks[i].x, f.clicks[i].y));
    steps.push_back(DoubleClickAt(f.clicks.back().x, f.clicks.back().y));
  }
  steps.push_back([&] {
    drawn = Drawn().size();
    Undo();
  });
  steps.push_back([&] {
    after = Drawn().size();
    UpdateWindow(Pres()->hwndDraw);
    for (const POINT p : f.clicks) marked.push_back(MarkedAround(Device(p.x, p.y)));
  });
  EXPECT_EQ(Run(std::move(steps)), 0);
  EXPECT_EQ(drawn, 1u);
  EXPECT_EQ(after, 0u);
  EXPECT_EQ(marked, before) << f.name;
}

INSTANTIATE_TEST_SUITE_P(
    PageViewUse, UndoOfAFigure,
    ::testing::Values(Figure{"line", TOOL_LINE, {{2000, 6000}, {5000, 4000}}},
                      Figure{"polyline", TOOL_POLYLINE, {{2000, 6000}, {3000, 4000}, {5000, 5000}}},
                      Figure{"polygon", TOOL_POLYGON, {{2000, 6000}, {3000, 4000}, {5000, 5000}}},
                      Figure{"curve", TOOL_CURVE, {{2000, 6000}, {3000, 4000}, {5000, 5000}}}),
    [](const ::testing::TestParamInfo<Figure>& i) { return std::string(i.param.name); });

// The grid's dots lie on the page behind its objects: none on a filled
// rectangle, none on the grey beside the page.
TEST_F(PageViewUse, GridDotsLieOnThePageBehindItsObjects) {
  int onPage = 0, onRect = 0, beside = 0, besideSeen = 0;
  int rc = Run({[&] {
                  UnitsGrid* g = Pres()->unitsGrid;
                  g->displayGrid = 1;
                  g->gridX = g->gridY = 500u << 16;
                  UnitsGridApplyView(Pres());
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  HWND view = Pres()->hwndDraw;
                  InvalidateRect(view, nullptr, TRUE);
                  UpdateWindow(view);
                  const POINT a = Device(2300, 5700), b = Device(4700, 3300);
                  const uint32_t fill = WindowPixel(view, (a.x + b.x) / 2 + 1, (a.y + b.y) / 2 + 1);
                  for (int y = a.y; y <= b.y; ++y)
                    for (int x = a.x; x <= b.x; ++x) onRect += WindowPixel(view, x, y) != fill;
                  const POINT p = Device(6000, 6000), q = Device(9000, 3000);
                  for (int y = p.y; y <= q.y; ++y)
                    for (int x = p.x; x <= q.x; ++x) onPage += WindowPixel(view, x, y) != 0xFFFFFFu;
                  // The grey beside the page's left edge, below the toolbox.
                  RECT client{};
                  GetClientRect(view, &client);
                  const POINT left = Device(Pres()->pageFrame.left, 0);
                  for (int y = client.bottom / 2; y < client.bottom; ++y)
                    for (int x = 0; x < left.x - 1; ++x) {
                      ++besideSeen;
                      beside += WindowPixel(view, x, y) != 0xC0C0C0u;
                    }
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_GT(onPage, 20);
  EXPECT_EQ(onRect, 0);
  EXPECT_GT(besideSeen, 1000);
  EXPECT_EQ(beside, 0) << besideSeen;
}

// A new window's status line is its own: nothing selected, and no position or
// size of the window it replaces in front (whose user setup shows coordinates).
TEST_F(PageViewUse, FileNewShowsTheNewWindowsStatus) {
  std::string before0, before2, after0, after2;
  HWND first = 0, second = 0;
  int rc = Run({[&] {
                  first = Frame().activePres;
                  Pres()->userSetup->coordinates = 1;
                  UserSetupApply(Pres(), 0);
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  const POINT s = Screen(Device(6000, 5000));
                  MouseMove(s.x, s.y);
                },
                [&] {
                  before0 = CtrlLineFieldView(0).text;
                  before2 = CtrlLineFieldView(2).text;
                  SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                },
                [&] {
                  second = Frame().activePres;
                  after0 = CtrlLineFieldView(0).text;
                  after2 = CtrlLineFieldView(2).text;
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_NE(second, first);
  EXPECT_EQ(before0, "Rectangle");
  EXPECT_NE(before2.find("X:"), std::string::npos) << before2;
  EXPECT_EQ(after0, "No Selection");
  EXPECT_EQ(after2.find_first_not_of(' '), std::string::npos) << after2;
}

// Drawing a text block's frame shows its size while the mouse drags, as for a
// rectangle: the width and height of the frame so far, both positive.
TEST_F(PageViewUse, DrawingATextBlockShowsItsSize) {
  std::vector<std::string> rect, text;
  auto dragWatching = [&](std::vector<std::string>* out) {
    const POINT a = Screen(Device(2000, 6000));
    MouseMove(a.x, a.y);
    MouseDown(Button::Left, a.x, a.y);
    for (const POINT p : {POINT{3000, 5500}, POINT{4000, 5000}}) {
      const POINT s = Screen(Device(p.x, p.y));
      MouseMove(s.x, s.y);
      PumpUntilIdle();
      out->push_back(CtrlLineFieldView(2).text);
    }
    const POINT e = Screen(Device(4000, 5000));
    MouseUp(Button::Left, e.x, e.y);
  };
  int rc = Run({[&] { ClickTool(TOOL_RECT); }, [&] { dragWatching(&rect); },
                [&] { ClickTool(TOOL_TEXT); }, [&] { dragWatching(&text); }, [] { KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(rect.size(), 2u);
  EXPECT_EQ(text, rect);
  for (const std::string& t : text) EXPECT_EQ(t.find('-'), std::string::npos) << t;
}

// The function-key panel shows the labels of the modifiers really held: none in
// a new window, and none again after Alt+H, A and Escape, although the menu and
// the dialog took the Alt key's release.
TEST_F(PageViewUse, TheFunctionKeyPanelFollowsTheModifiersHeld) {
  std::vector<int> states;
  std::string first;
  bool dialog = false;
  auto state = [] { return FKeyBarView() ? FKeyBarView()->state : -1; };
  int rc = Run({[&] {
                  // The user setup's "Function key panel" switched on.
                  PrefSetBool(PREF_FKEY_BAR, 1);
                  FKeyShow(0);
                  SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                },
                [&] {
                  states.push_back(state());
                  if (FKeyBarView()) first.assign(FKeyBarView()->keys[0].label, FKeyBarView()->keys[0].length);
                  KeyDown(VK_MENU);
                },
                [&] {
                  states.push_back(state());
                  KeyPress('H');
                  KeyUp(VK_MENU);
                },
                [&] { KeyPress('A'); },
                [&] {
                  for (const WindowInfo& w : WindowTree())
                    if (w.depth == 0 && w.visible && w.hwnd != App().frame) dialog = true;
                  KeyPress(VK_ESCAPE);
                },
                [&] { states.push_back(state()); }});
  PrefSetBool(PREF_FKEY_BAR, 0);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(dialog) << "Alt+H, A opens the About box";
  EXPECT_EQ(states, (std::vector<int>{0, 4, 0}));
  EXPECT_EQ(first, "Help");
}

// A new text block given up empty (Escape, or another tool chosen) goes with
// the undo record of its making, and no message box takes the keys typed next.
class AnEmptyNewText : public PageViewUse, public ::testing::WithParamInterface<bool> {};

TEST_P(AnEmptyNewText, GoesWithoutAWord) {
  const bool byEscape = GetParam();
  size_t whileEditing = 0, after = 9, afterUndo = 9;
  bool focused = false;
  int rc = Run({[&] { ClickTool(TOOL_RECT); }, [&] { DragIn(Device(1000, 6000), Device(3000, 4000)); },
                [&] { ClickTool(TOOL_TEXT); }, ClickAt(6000, 6000),
                [&] {
                  whileEditing = Drawn().size();
                  if (byEscape)
                    KeyPress(VK_ESCAPE);
                  else
                    ClickTool(TOOL_ELLIPSE);
                },
                [&] {
                  after = Drawn().size();
                  focused = GetFocus() == Pres()->hwndDraw || !byEscape;
                  ClickTool(TOOL_POINTER);
                },
                [&] { Undo(); }, [&] { afterUndo = Drawn().size(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(whileEditing, 2u);
  EXPECT_EQ(after, 1u) << "the empty text stayed";
  EXPECT_TRUE(MessageBoxLog().empty()) << MessageBoxLog()[0].text;
  EXPECT_TRUE(focused);
  EXPECT_EQ(afterUndo, 0u) << "undo takes back the rectangle drawn before";
}

INSTANTIATE_TEST_SUITE_P(PageViewUse, AnEmptyNewText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Escape" : "AnotherTool"; });

// Tools > Save Default Presentation and File New use the Template Directory;
// its default "." is the folder the program started in, also after File
// Directory has made another folder the current one.
TEST_F(PageViewUse, TheTemplateDirectoryStaysWhereTheProgramStarted) {
  char started[IO_PATH_SIZE] = {}, moved[IO_PATH_SIZE] = {}, elsewhere[IO_PATH_SIZE] = {};
  std::string startFolder;
  int rc = Run({[&] {
    PrefSetString(PREF_TEMPLATE_DIR, ".");
    DrwDefaultPresPath(started);
    startFolder = App().startFolder;
    char current[IO_PATH_SIZE] = {};
    ASSERT_EQ(IOGetCurDir(current, 255), 0);
    ASSERT_EQ(IOParsePath("/", elsewhere), 0);
    ASSERT_EQ(IOSetCurDir(elsewhere), 0);  // as File Directory does
    DrwDefaultPresPath(moved);
    IOSetCurDir(current);
  }});
  EXPECT_EQ(rc, 0);
  ASSERT_FALSE(startFolder.empty());
  EXPECT_EQ(IOCompareNames(started, moved), 0) << started << " then " << moved;
  EXPECT_EQ(std::string(moved).rfind(startFolder, 0), 0u) << moved << " is not in " << startFolder;
}

// When the frame first appears it is the active window and holds the keyboard
// focus, so the first key counts: Alt+F opens the File menu at once.
TEST_F(PageViewUse, TheFirstKeyAfterStartReachesTheFrame) {
  HWND active = 0, focusTop = 0, frame = 0;
  bool menuOpen = false;
  int rc = Run({[&] {
                  frame = App().frame;
                  active = GetActiveWindow();
                  HWND f = GetFocus();
                  while (f != 0 && GetParent(f) != 0) f = GetParent(f);
                  focusTop = f;
                  KeyDown(VK_MENU);
                  KeyPress('F');
                  KeyUp(VK_MENU);
                },
                [&] {
                  for (const WindowInfo& w : WindowTree())
                    if (w.visible && w.className == "#32768") menuOpen = true;
                  KeyPress(VK_ESCAPE);
                  KeyPress(VK_ESCAPE);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(active, frame);
  EXPECT_EQ(focusTop, frame);
  EXPECT_TRUE(menuOpen);
}

}  // namespace

namespace {

std::string TextOf(OogsObject* o) {
  std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  return s.c_str();
}

void Chord(int modifier, int vk) {
  KeyDown(modifier);
  KeyPress(vk);
  KeyUp(modifier);
}

}  // namespace

// Text typed into a new block, selected with Shift+Home, copied with Ctrl+Ins
// and pasted at its end with Shift+Ins while the block is still edited: the
// block then holds the text twice.
TEST_F(PageViewUse, CopiedTextPastesIntoTheEditedBlock) {
  std::string text;
  bool editing = false;
  int rc = Run({[&] { ClickTool(TOOL_TEXT); }, [&] { DragIn(Device(2000, 3000), Device(6000, 2000)); },
                [&] { TypeText("Hello"); }, [&] { Chord(VK_SHIFT, VK_HOME); }, [&] { Chord(VK_CONTROL, VK_INSERT); },
                [&] { KeyPress(VK_END); }, [&] { Chord(VK_SHIFT, VK_INSERT); },
                [&] {
                  editing = Pres()->textEditObject != nullptr;
                  if (editing) text = TextOf(static_cast<OogsObject*>(Pres()->textEditObject));
                  KeyPress(VK_ESCAPE);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(editing);
  EXPECT_EQ(text, "HelloHello");
}
