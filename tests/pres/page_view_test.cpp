// The page view in the running program, as a user works: tools picked from the
// toolbox, drawing, undo, zoom, scroll, pan and fit, the grid's snap, units,
// attributes applied to a selection and undone, and the page image kept in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/statline.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/unitfld.h"
#include "edit/attrtab.h"
#include "edit/unitsgrid.h"
#include "graphics/image.h"
#include "graphics/image_obj.h"
#include "graphics/oogs_poly.h"
#include "graphics/pbc.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"
#include "pres/toolbox.h"
#include "tests/chart/gallery_answer.h"
#include "pres/ttextblk.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

class PageView : public ::testing::Test {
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

// The page's objects other than its background, back to front.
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

// A drag in the page view between two client points.
void DragIn(POINT a, POINT b) {
  HWND view = Pres()->hwndDraw;
  const POINT s = ClientPoint(view, a.x, a.y), e = ClientPoint(view, b.x, b.y);
  MouseMove(s.x, s.y);
  MouseDown(Button::Left, s.x, s.y);
  for (int i = 1; i <= 4; ++i) MouseMove(s.x + (e.x - s.x) * i / 4, s.y + (e.y - s.y) * i / 4);
  MouseUp(Button::Left, e.x, e.y);
}

// A client point of the page view for page units.
POINT Device(int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  DrawWndToDevice(Pres(), &p, 1);
  return p;
}

void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }

RECT Box(OogsObject* o) {
  RECT r;
  OogsGetBox(o, &r);
  return r;
}

TEST_F(PageView, RectangleToolDrawsAndUndoRemovesIt) {
  int16_t toolAfterPick = -1;
  size_t drawn = 0, afterUndo = 9, again = 0;
  uint8_t type = 0;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] {
                  toolAfterPick = Pres()->currentTool;
                  DragIn(Device(2000, 6000), Device(5000, 3000));
                },
                [&] {
                  drawn = Drawn().size();
                  if (drawn) type = OogsGetType(Drawn()[0]);
                  KeyDown(VK_MENU);
                  KeyPress(VK_BACK);
                  KeyUp(VK_MENU);
                },
                [&] {
                  afterUndo = Drawn().size();
                  ClickTool(TOOL_ELLIPSE);
                },
                [&] { DragIn(Device(6000, 6000), Device(8000, 4000)); },
                [&] { again = Drawn().size(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(toolAfterPick, TOOL_RECT);
  EXPECT_EQ(drawn, 1u);
  EXPECT_EQ(type, OOGS_RECT);
  EXPECT_EQ(afterUndo, 0u);
  EXPECT_EQ(again, 1u);
}

// The readout shows the figure's size or the move's offset only while the mouse
// drags: after the release it is a position again, also while the tool stays
// chosen for the next figure.
TEST_F(PageView, TheSizeReadoutEndsWithTheDrag) {
  struct Seen {
    int16_t mode = -1;
    std::string size;
    int16_t tool = -1;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    const StatusReadout* r = Pres()->readout;
    seen.push_back(r ? Seen{r->mode, r->size, Pres()->currentTool} : Seen{});
  };
  int rc = Run({[&] {
                  static_cast<UserSetupRec*>(Pres()->userSetup)->keepTool = 1;
                  Pres()->unitsGrid->showCoordinates = 1;
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); }, look,
                [&] {
                  const POINT at = ClientPoint(Pres()->hwndDraw, Device(7000, 2000).x, Device(7000, 2000).y);
                  MouseMove(at.x, at.y);
                },
                look, [&] { ClickTool(TOOL_ELLIPSE); }, [&] { DragIn(Device(6000, 6000), Device(8000, 4000)); },
                look, [&] { ClickTool(TOOL_POINTER); }, [&] { DragIn(Device(7000, 5000), Device(7500, 5500)); },
                look});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.mode, STATUS_MODE_POSITION);
    EXPECT_EQ(s.size, "");
  }
  // "Keep tool active": the drawing tool is chosen again after each figure.
  EXPECT_EQ(seen[0].tool, TOOL_RECT);
  EXPECT_EQ(seen[2].tool, TOOL_ELLIPSE);
  EXPECT_EQ(seen[3].tool, TOOL_POINTER);
}

// While objects turn, the readout shows the angle; when the rotation ends the
// angle is taken off the control line.
TEST_F(PageView, TheRotationAngleLeavesTheReadoutWithTheRotation) {
  std::string during, after = "unset";
  int rc = Run({[&] {
    PresInst* p = Pres();
    p->unitsGrid->showCoordinates = 1;
    const OogsClientFrame frame{static_cast<OogsLong>(reinterpret_cast<uintptr_t>(p)), p->hdcDraw, p->hwndDraw,
                                p->currentContext};
    DrawWndClientCallback(&frame, GR_INSTRANSIT_ROTATE, 0, 45, 0);
    during = CtrlLineFieldText(2) ? CtrlLineFieldText(2) : "";
    OogsTrackReport report{};
    DrawWndClientCallback(&frame, GR_INSTRANSIT_ROTATE_END,
                          static_cast<OogsLong>(reinterpret_cast<uintptr_t>(&report)), 0, 0);
    after = CtrlLineFieldText(2) ? CtrlLineFieldText(2) : "";
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(during.find("45"), std::string::npos) << during;
  EXPECT_EQ(after, "");
}

// The page space is 10,000 units on the page's longer side, the other side in
// proportion; the frame is the page in it and the scale its units per inch.
TEST_F(PageView, ThePageSpaceFollowsThePagesShape) {
  struct Case {
    int16_t width, height;  // tenths of a millimetre
    RECT space;
  } cases[] = {{2790, 2160, {0, 7741, 10000, 0}}, {2160, 2790, {0, 10000, 7741, 0}}, {2000, 2000, {0, 10000, 10000, 0}}};
  std::vector<RECT> spaces, frames;
  std::vector<double> scales;
  int rc = Run({[&] {
    PresInst* p = Pres();
    const int16_t w = p->pageWidth, h = p->pageHeight;
    for (const Case& c : cases) {
      p->pageWidth = c.width;
      p->pageHeight = c.height;
      DrawWndSetupView(p, 1, 1);
      spaces.push_back(p->pageRect);
      frames.push_back(p->pageFrame);
      scales.push_back(p->pageScale);
    }
    p->pageWidth = w;
    p->pageHeight = h;
    DrawWndSetupView(p, 1, 1);
  }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(spaces.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RECT& want = cases[i].space;
    EXPECT_EQ(spaces[i].left, want.left);
    EXPECT_EQ(spaces[i].top, want.top);
    EXPECT_EQ(spaces[i].right, want.right);
    EXPECT_EQ(spaces[i].bottom, want.bottom);
    const double fw = frames[i].right - frames[i].left, fh = frames[i].top - frames[i].bottom;
    EXPECT_NEAR(fw / fh, double{cases[i].width} / cases[i].height, 0.001) << i;
    EXPECT_NEAR(scales[i], fw / cases[i].width * 254.0, 1e-9) << i;
  }
}

// Moving the copy that Replicate made teaches Replicate the step: the move's
// offset is added to it, in page units.
TEST_F(PageView, MovingAReplicatedObjectLearnsTheStep) {
  RECT before{}, after{};
  int16_t stepX = 0, stepY = 0;
  int rc = Run({[&] { ClickTool(TOOL_RECT); }, [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  ReplicateState* r = Pres()->replicate;
                  r->page = Pres()->currentPage;
                  r->stepX = 100;
                  r->stepY = -100;
                  before = Box(Drawn().at(0));
                  DragIn(Device(3500, 4500), Device(4500, 4000));
                },
                [&] {
                  after = Box(Drawn().at(0));
                  stepX = Pres()->replicate->stepX;
                  stepY = Pres()->replicate->stepY;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_GT(after.left, before.left);
  EXPECT_LT(after.top, before.top);
  EXPECT_EQ(stepX, 100 + (after.left - before.left));
  EXPECT_EQ(stepY, -100 + (after.top - before.top));
}

TEST_F(PageView, ZoomStopsAtItsLimitsAndFullPageFitsAgain) {
  std::vector<double> in, out;
  int16_t fitAfterZoom = 1, fitAfterFull = 0;
  UINT checkedZoomed = 1, checkedFull = 0;
  ViewState beforeLast{}, afterLast{}, afterLastTwice{};
  int rc = Run({[&] {
                  // A page view small enough for the smallest zoom to keep within
                  // the 16-bit page space.
                  SetWindowPos(Pres()->hwndDraw, 0, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
                  Command(CMD_ZOOM_FULL);
                  for (int i = 0; i < 12; ++i) {
                    Command(CMD_ZOOM_IN);
                    in.push_back(Pres()->viewState.scale);
                  }
                  fitAfterZoom = Pres()->viewState.fit;
                  checkedZoomed = GetMenuState(Pres()->hMenuFrame, CMD_ZOOM_FULL, MF_BYCOMMAND) & MF_CHECKED;
                  for (int i = 0; i < 20; ++i) {
                    Command(CMD_ZOOM_OUT);
                    out.push_back(Pres()->viewState.scale);
                  }
                  Command(CMD_ZOOM_FULL);
                  fitAfterFull = Pres()->viewState.fit;
                  checkedFull = GetMenuState(Pres()->hMenuFrame, CMD_ZOOM_FULL, MF_BYCOMMAND) & MF_CHECKED;
                  Command(CMD_ZOOM_IN);
                  beforeLast = Pres()->viewState;
                  Command(CMD_ZOOM_LAST);
                  afterLast = Pres()->viewState;
                  Command(CMD_ZOOM_LAST);
                  afterLastTwice = Pres()->viewState;
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_FALSE(in.empty());
  EXPECT_NEAR(in.back(), ZOOM_MAX, 0.02);
  for (double s : in) EXPECT_LE(s, ZOOM_MAX + 0.02);
  EXPECT_NEAR(out.back(), ZOOM_MIN, 0.02);
  for (double s : out) EXPECT_GE(s, ZOOM_MIN - 0.02);
  EXPECT_EQ(fitAfterZoom, 0);
  EXPECT_EQ(checkedZoomed, 0u);
  EXPECT_EQ(fitAfterFull, 1);
  EXPECT_NE(checkedFull, 0u);
  EXPECT_EQ(afterLast.fit, 1);
  EXPECT_EQ(afterLastTwice.fit, beforeLast.fit);
  EXPECT_NEAR(afterLastTwice.scale, beforeLast.scale, 1e-9);
}

TEST_F(PageView, ScrollingMovesByLinesAndPagesAndPanningFollowsTheHand) {
  int lineDx = 0, pageDy = 0, panDx = 0, panDy = 0;
  int posBefore = -1, posAfter = -1;
  int16_t fitAfterScroll = 1;
  int rc = Run({[&] {
                  Command(CMD_ZOOM_IN);
                  Command(CMD_ZOOM_IN);
                  PresInst* p = Pres();
                  const int x0 = p->viewState.mapping.viewportOrgX, y0 = p->viewState.mapping.viewportOrgY;
                  SendMessage(Frame().activePres, WM_HSCROLL, SB_LINEDOWN, 0);
                  lineDx = p->viewState.mapping.viewportOrgX - x0;
                  SendMessage(Frame().activePres, WM_VSCROLL, SB_PAGEUP, 0);
                  pageDy = p->viewState.mapping.viewportOrgY - y0;
                  fitAfterScroll = p->viewState.fit;
                  int v = 0;
                  DrawWndScrollPositions(p, &posBefore, &v);
                  ClickTool(TOOL_PAN);
                },
                [&] {
                  PresInst* p = Pres();
                  const int x0 = p->viewState.mapping.viewportOrgX, y0 = p->viewState.mapping.viewportOrgY;
                  DragIn(POINT{300, 300}, POINT{340, 283});
                  PumpUntilIdle();
                  panDx = p->viewState.mapping.viewportOrgX - x0;
                  panDy = p->viewState.mapping.viewportOrgY - y0;
                  int v = 0;
                  DrawWndScrollPositions(p, &posAfter, &v);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(lineDx, -8);
  EXPECT_EQ(pageDy, 80);
  EXPECT_EQ(fitAfterScroll, 0);
  EXPECT_EQ(panDx, 40);   // whole steps of 8 pixels
  EXPECT_EQ(panDy, -16);
  EXPECT_LT(posAfter, posBefore);  // the view moved toward the left edge
}

TEST_F(PageView, TheWholeScrollSpaceInViewCentresTheScrollBoxes) {
  int h = -1, v = -1;
  int rc = Run({[&] {
    for (int i = 0; i < 12; ++i) Command(CMD_ZOOM_OUT);
    // At the smallest zoom the page view may still not show the whole space;
    // a page view larger than the space has nowhere to scroll.
    SetWindowPos(Pres()->hwndDraw, 0, 0, 0, 4000, 4000, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 12; ++i) Command(CMD_ZOOM_OUT);
    DrawWndScrollPositions(Pres(), &h, &v);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(v, 50);
}

TEST_F(PageView, DrawingWithTheGridOnSnapsToItsSpacing) {
  RECT box{};
  size_t drawn = 0;
  int rc = Run({[&] {
                  UnitsGrid* g = Pres()->unitsGrid;
                  g->snapToGrid = 1;
                  g->gridX = g->gridY = 500u << 16;
                  UnitsGridApplyView(Pres());
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(2130, 6270), Device(4890, 3160)); },
                [&] {
                  drawn = Drawn().size();
                  if (drawn) box = Box(Drawn()[0]);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(drawn, 1u);
  for (int v : {int{box.left}, int{box.top}, int{box.right}, int{box.bottom}}) EXPECT_EQ(v % 500, 0) << v;
  EXPECT_NEAR(box.left, 2000, 500);
  EXPECT_NEAR(box.right, 5000, 500);
}

TEST_F(PageView, ALengthReadsInEveryUnit) {
  std::vector<std::string> shown;
  int rc = Run({[&] {
    PresInst* p = Pres();
    // A field of its own: as a child of the page view its notices would read as tool choices.
    HWND field = CreateWindow("Edit", "", WS_POPUP, 0, 0, 80, 20, 0, 0, 0, nullptr);
    const int32_t inch = static_cast<int32_t>(std::lround(p->pageScale));
    for (int16_t unit = UNIT_MM; unit <= UNIT_PICA; ++unit) {
      p->unitsGrid->unit = unit;
      UnitFieldSetValue(p, field, inch);
      char text[32] = {};
      GetWindowText(field, text, sizeof text);
      shown.push_back(text);
    }
    DestroyWindow(field);
  }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(shown.size(), 5u);
  const double expected[5] = {25.4, 2.54, 1.0, 72.0, 6.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::stod(shown[i]), expected[i], expected[i] * 0.01) << shown[i];
}

TEST_F(PageView, ALineWidthOnTwoSelectedObjectsIsUndoneAsOne) {
  std::vector<OogsLong> applied, undone;
  int16_t result = 0;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(1000, 6000), Device(3000, 4000)); },
                [&] { ClickTool(TOOL_ELLIPSE); },
                [&] { DragIn(Device(5000, 6000), Device(7000, 4000)); },
                [&] {
                  GPage* page = Pres()->currentPage;
                  for (OogsObject* o : Drawn()) OogsSelect(o);
                  AttrUndoRecord* undo = AttrUndoCreate(Pres(), page);
                  const uint16_t ids[1] = {2};
                  const uint32_t values[1] = {3};
                  result = AttrApplyToSelection(page, undo, ATTR_KIND_MIXED, 1, ids, values);
                  CmdArgs args;
                  args.object = undo;
                  CmdExecuteWith(Pres(), CMD_SET_ATTRIBUTES, args);
                  for (OogsObject* o : Drawn()) {
                    OogsLong w = 0;
                    OogsGetAttr(o, 2, &w);
                    applied.push_back(w);
                  }
                  Command(CMD_UNDO);
                  for (OogsObject* o : Drawn()) {
                    OogsLong w = 0;
                    OogsGetAttr(o, 2, &w);
                    undone.push_back(w);
                  }
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(applied, (std::vector<OogsLong>{3, 3}));
  EXPECT_EQ(undone, (std::vector<OogsLong>{255, 255}));  // the default width 0 is the thinnest line
}

TEST_F(PageView, ThePageImageIsDroppedByAnEditAndRenderedAgain) {
  std::vector<uint8_t> before, after;
  int16_t hasBitsAfterEdit = 1;
  int rc = Run({[&] {
                  uint32_t size = 0;
                  uint8_t* bits = nullptr;
                  if (PageBmpGetBits(Pres()->currentPage, &size, &bits)) before.assign(bits, bits + size);
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(1000, 6000), Device(6000, 2000)); },
                [&] {
                  int16_t asMaster = 0;
                  PageBmpQuery(Pres()->currentPage, &hasBitsAfterEdit, &asMaster);
                  uint32_t size = 0;
                  uint8_t* bits = nullptr;
                  if (PageBmpGetBits(Pres()->currentPage, &size, &bits)) after.assign(bits, bits + size);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(hasBitsAfterEdit, 0);
  EXPECT_FALSE(after.empty());
  EXPECT_NE(before, after);
}

// A page image is output to another device: the page background's edge is left
// out of it, and the background keeps its own look once the image is made.
TEST_F(PageView, APageImageLeavesOutTheBackgroundsEdge) {
  std::vector<uint8_t> plain, edged;
  int styleAfter = -1;
  int rc = Run({[&] {
    GPage* page = Pres()->currentPage;
    auto image = [&](std::vector<uint8_t>& out) {
      PageBmpDrop(page);
      uint32_t size = 0;
      uint8_t* bits = nullptr;
      if (PageBmpGetBits(page, &size, &bits)) out.assign(bits, bits + size);
    };
    image(plain);
    RectStyle style{};
    OogsGetStyle(page->background, &style);
    style.line = LineAttr{0, 60, 0, 0};  // a wide solid edge in another colour than the fill
    OogsSetStyle(page->background, &style);
    image(edged);
    OogsGetStyle(page->background, &style);
    styleAfter = style.line.style;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(plain, edged);
  EXPECT_EQ(styleAfter, 8);
}

// Rendering a page into another device context binds the view and the drawing
// context to it for the time only, and leaves the view's paint switches on.
TEST_F(PageView, RenderingIntoAnotherDCPutsTheViewBack) {
  HDC viewBefore = 0, viewAfter = 1;
  bool pbcBack = false;
  OogsLong erase = 0, marks = 0, grid = 0, stored = -1, storedBefore = -2;
  int rc = Run({[&] {
    PresInst* p = Pres();
    int flag = 0;
    viewBefore = OogsGetDevice(p->view, &flag);
    const HDC pbcBefore = PBCGetDC(p->pbc, nullptr);
    OogsGetViewAttr(p->view, VA_PF_STORED, &storedBefore);
    for (uint16_t a : {VA_PF_ERASE, VA_PF_MARKS, VA_PF_GRID}) OogsSetViewAttr(p->view, a, 0);
    HDC mem = CreateCompatibleDC(p->hdcDraw);
    HBITMAP bitmap = CreateCompatibleBitmap(p->hdcDraw, 64, 48);
    HGDIOBJ old = SelectObject(mem, bitmap);
    ObjRenderToDC(p, p->currentPage, mem, 1);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    viewAfter = OogsGetDevice(p->view, &flag);
    pbcBack = PBCGetDC(p->pbc, nullptr) == pbcBefore;
    OogsGetViewAttr(p->view, VA_PF_ERASE, &erase);
    OogsGetViewAttr(p->view, VA_PF_MARKS, &marks);
    OogsGetViewAttr(p->view, VA_PF_GRID, &grid);
    OogsGetViewAttr(p->view, VA_PF_STORED, &stored);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(viewAfter, viewBefore);
  EXPECT_TRUE(pbcBack);
  EXPECT_EQ(erase, 1);
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(grid, 1);
  EXPECT_EQ(stored, storedBefore);
}

// One segment ends a line of either tool; the arrow tool's line gets its arrowhead.
class LineTool : public PageView, public ::testing::WithParamInterface<std::pair<int16_t, OogsLong>> {};

TEST_P(LineTool, OneSegmentAndTheToolsArrowheads) {
  const auto [tool, expected] = GetParam();
  std::vector<OogsLong> ends;
  int16_t toolAfter = -1;
  int rc = Run({[&] { ClickTool(tool); },
                [&] { DragIn(Device(1000, 6000), Device(4000, 5000)); },
                [&] {
                  toolAfter = Pres()->currentTool;
                  for (OogsObject* o : Drawn()) {
                    OogsLong v = -1;
                    OogsGetAttr(o, 17, &v);
                    ends.push_back(v);
                  }
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(toolAfter, TOOL_POINTER);
  EXPECT_EQ(ends, std::vector<OogsLong>{expected});
}

INSTANTIATE_TEST_SUITE_P(PageView, LineTool,
                         ::testing::Values(std::pair<int16_t, OogsLong>{TOOL_ARROW, 1},
                                           std::pair<int16_t, OogsLong>{TOOL_LINE, 0}));

// A polyline in progress ends when its tool is chosen again (from a menu: its
// button ignores a click while it is down) or another tool is chosen; switching
// among the polygon, curve and polyline tools goes on with it.
class FigureInProgress : public PageView, public ::testing::WithParamInterface<std::pair<int16_t, size_t>> {};

TEST_P(FigureInProgress, EndsWhenItsToolIsChosenAgainOrLeft) {
  const auto [again, expected] = GetParam();
  size_t objects = 0;
  auto at = [](int x, int y) -> Step {
    return [x, y] {
      const POINT d = Device(x, y);
      const POINT s = ClientPoint(Pres()->hwndDraw, d.x, d.y);
      Click(s.x, s.y);
    };
  };
  int rc = Run({[&] { ClickTool(TOOL_POLYLINE); }, at(1000, 6000), at(2000, 5000), at(3000, 6000),
                [&] { ToolboxSelectTool(Pres(), again, 1); }, [&] { ClickTool(TOOL_POLYLINE); }, at(5000, 3000), at(6000, 2000),
                at(7000, 3000), [&] { ClickTool(TOOL_POINTER); }, [&] { objects = Drawn().size(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(objects, expected);
}

INSTANTIATE_TEST_SUITE_P(PageView, FigureInProgress,
                         ::testing::Values(std::pair<int16_t, size_t>{TOOL_POLYLINE, 2},
                                           std::pair<int16_t, size_t>{TOOL_RECT, 2},
                                           std::pair<int16_t, size_t>{TOOL_POLYGON, 1}));

TEST_F(PageView, TwoLinesDrawnOneAfterTheOtherMakeTwoObjects) {
  size_t afterFirst = 0, afterSecond = 0;
  int16_t toolAfter = -1;
  int rc = Run({[&] { ClickTool(TOOL_LINE); },
                [&] { DragIn(Device(1000, 6000), Device(4000, 5000)); },
                [&] {
                  afterFirst = Drawn().size();
                  ClickTool(TOOL_LINE);
                },
                [&] { DragIn(Device(1000, 3000), Device(4000, 2000)); },
                [&] {
                  afterSecond = Drawn().size();
                  toolAfter = Pres()->currentTool;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(afterFirst, 1u);
  EXPECT_EQ(afterSecond, 2u);
  EXPECT_EQ(toolAfter, TOOL_POINTER);
}

TEST_F(PageView, AttributeUndoForAnotherPageChangesNothing) {
  int16_t restored = -1;
  OogsLong width = 0;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(1000, 6000), Device(3000, 4000)); },
                [&] {
                  PresInst* p = Pres();
                  GPage* page = p->currentPage;
                  OogsObject* rect = Drawn()[0];
                  OogsSelect(rect);
                  AttrUndoRecord* undo = AttrUndoCreate(p, page);
                  const uint16_t ids[1] = {2};
                  const uint32_t values[1] = {4};
                  AttrApplyToSelection(page, undo, ATTR_KIND_RECT, 1, ids, values);
                  GPage* second = GPageCreate(p, "Page 2");
                  GPageListInsert(p->pages, 2, second);
                  restored = AttrUndoRestore(second, undo);
                  OogsGetAttr(rect, 2, &width);
                  AttrUndoFree(undo);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(restored, 0);
  EXPECT_EQ(width, 4);
}

// Page units to pixels and back land within one pixel of where they started,
// at every zoom step between the limits.
// The pixels of the page view's client area inside a box of page units.
std::vector<uint32_t> PixelsIn(const RECT& pageBox) {
  POINT p[2] = {{pageBox.left, pageBox.top}, {pageBox.right, pageBox.bottom}};
  DrawWndToDevice(Pres(), p, 2);
  std::vector<uint32_t> out;
  for (int y = std::min(p[0].y, p[1].y); y <= std::max(p[0].y, p[1].y); ++y)
    for (int x = std::min(p[0].x, p[1].x); x <= std::max(p[0].x, p[1].x); ++x)
      out.push_back(WindowPixel(Pres()->hwndDraw, x, y));
  return out;
}

TEST_F(PageView, TextTypedIntoANewTextObjectIsKeptAndDrawn) {
  std::string text;
  size_t objects = 0;
  RECT box{};
  std::vector<uint32_t> empty, typed;
  const RECT area{1500, 6500, 5000, 5000};
  int rc = Run({[&] { ClickTool(TOOL_TEXT); },
                [&] {
                  empty = PixelsIn(area);
                  const POINT at = Device(2000, 6000);
                  const POINT s = ClientPoint(Pres()->hwndDraw, at.x, at.y);
                  Click(s.x, s.y);
                },
                [&] { TypeText("Hello"); },
                [&] {
                  const std::vector<OogsObject*> drawn = Drawn();
                  objects = drawn.size();
                  if (objects == 1) {
                    char buffer[64] = {};
                    if (TextObjTextSize(drawn[0], 0) < static_cast<OogsLong>(sizeof buffer))
                      TextObjGetText(drawn[0], buffer, 0);
                    text = buffer;
                    box = Box(drawn[0]);
                  }
                  UpdateWindow(Pres()->hwndDraw);
                  typed = PixelsIn(area);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(objects, 1u);
  EXPECT_EQ(text, "Hello");
  ASSERT_EQ(empty.size(), typed.size());
  size_t changed = 0;
  for (size_t i = 0; i < empty.size(); ++i) changed += empty[i] != typed[i];
  // The letters are drawn, not only the edit frame: five of them make a line
  // wider than it is high and cover far more than a frame's outline.
  EXPECT_GT(box.right - box.left, box.top - box.bottom);
  EXPECT_GT(changed, 150u) << changed;
  // New text takes the default text colour, black in the default palette.
  EXPECT_GT(std::count(typed.begin(), typed.end(), 0x000000u), 50) << "no black letters";
  EXPECT_EQ(std::count(typed.begin(), typed.end(), 0x800080u), 0) << "purple letters";
}

TEST_F(PageView, APageShowsWhatItsMasterHoldsBehindItsObjects) {
  GPage* master = nullptr;
  GPage* pageMaster = nullptr;
  size_t onPage = 9;
  uint32_t inside = 0, outside = 0, onMaster = 0;
  int rc = Run({[&] { Command(225); },  // the master pages
                [&] {
                  master = Pres()->currentPage;
                  ClickTool(TOOL_RECT);
                },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  UpdateWindow(Pres()->hwndDraw);
                  const POINT m = Device(3500, 4500);
                  onMaster = WindowPixel(Pres()->hwndDraw, m.x, m.y);
                  Command(225);  // back to the presentation's pages
                },
                [&] {
                  GPageSetMaster(Pres()->currentPage, master);
                  pageMaster = Pres()->currentPage->master;
                  onPage = Drawn().size();
                  InvalidateRect(Pres()->hwndDraw, nullptr, TRUE);
                  UpdateWindow(Pres()->hwndDraw);
                  const POINT a = Device(3500, 4500), b = Device(7500, 1500);
                  inside = WindowPixel(Pres()->hwndDraw, a.x, a.y);
                  outside = WindowPixel(Pres()->hwndDraw, b.x, b.y);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(pageMaster, master);
  EXPECT_EQ(onPage, 0u);
  EXPECT_NE(inside, outside);
  EXPECT_EQ(inside, onMaster);
}

// The page view's client pixels, every third one on both axes.
std::vector<uint32_t> PagePixels() {
  HWND view = Pres()->hwndDraw;
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
  RECT r{};
  GetClientRect(view, &r);
  std::vector<uint32_t> out;
  for (int y = 0; y < r.bottom; y += 3)
    for (int x = Pres()->toolboxRight + 1; x < r.right; x += 3) out.push_back(WindowPixel(view, x, y));
  return out;
}

// A second master page holding one rectangle.
GPage* MasterWithRectangle(const char* name, RECT box) {
  PresInst* pres = Pres();
  GPage* m = GPageCreate(pres, name);
  if (m == nullptr || !GPageListInsert(pres->masters, GPageListCount(pres->masters) + 1, m)) return nullptr;
  RectStyle style{};
  OogsDefaultStyle(pres->view, &style);
  style.fill.foreground = 3;
  style.fill.style = 16;
  RectCreate(m->context, &box, &style);
  return m;
}

// With "Cached Masters" on, a master is painted into a bitmap once per zoom and
// copied after that; the copy looks exactly as the master drawn directly, a change
// to the master drops it, and two masters take the two caches in turn.
TEST_F(PageView, CachedMastersArePaintedOnceAndLookTheSame) {
  struct Seen {
    HBITMAP back = 0, front = 0;
    GPage* backPage = nullptr;
    GPage* frontPage = nullptr;
    int16_t backMisses = -1, frontMisses = -1;
  };
  auto seen = [] {
    PresInst* p = Pres();
    return Seen{p->backCache.bitmap, p->frontCache.bitmap, p->backCache.page, p->frontCache.page,
                p->backCache.misses, p->frontCache.misses};
  };
  GPage* a = nullptr;
  GPage* b = nullptr;
  std::vector<uint32_t> direct, firstCached, secondCached, zoomedCached, zoomedDirect;
  Seen first, second, afterB, afterA, afterB2, dropped, zoomed;
  const int before = PrefGetInt(PREF_CACHED_MASTERS);
  int rc = Run({[&] {
                  a = MasterWithRectangle("A", RECT{2000, 6000, 5000, 3000});
                  b = MasterWithRectangle("B", RECT{4000, 5000, 9000, 1000});
                  GPageSetMaster(Pres()->currentPage, a);
                  PrefSetInt(PREF_CACHED_MASTERS, 0);
                  direct = PagePixels();
                  PrefSetInt(PREF_CACHED_MASTERS, 2);
                  firstCached = PagePixels();
                  first = seen();
                  secondCached = PagePixels();
                  second = seen();
                  GPageSetMaster(Pres()->currentPage, b);
                  PagePixels();
                  afterB = seen();
                  GPageSetMaster(Pres()->currentPage, a);
                  PagePixels();
                  afterA = seen();
                  GPageSetMaster(Pres()->currentPage, b);
                  PagePixels();
                  afterB2 = seen();
                  PageBmpDrop(b);  // what an edit of the master does
                  dropped = seen();
                  Command(CMD_ZOOM_IN);
                  zoomedCached = PagePixels();
                  zoomed = seen();
                  PrefSetInt(PREF_CACHED_MASTERS, 0);
                  zoomedDirect = PagePixels();
                }});
  PrefSetInt(PREF_CACHED_MASTERS, before);
  EXPECT_EQ(rc, 0);
  ASSERT_FALSE(direct.empty());
  EXPECT_EQ(firstCached, direct);

  EXPECT_EQ(secondCached, direct);
  // The first paint filled the back cache; the second found it there.
  EXPECT_NE(first.back, 0u);
  EXPECT_EQ(first.backPage, a);
  EXPECT_EQ(second.back, first.back);
  EXPECT_EQ(second.backMisses, 0);
  EXPECT_EQ(second.frontMisses, first.frontMisses + 1);
  // A second master goes to the empty front cache; each is found again in its own.
  EXPECT_EQ(afterB.backPage, a);
  EXPECT_EQ(afterB.frontPage, b);
  EXPECT_EQ(afterA.back, first.back);
  EXPECT_EQ(afterA.front, afterB.front);
  EXPECT_EQ(afterB2.front, afterB.front);
  EXPECT_EQ(afterB2.frontMisses, 0);
  // Dropping master B empties its cache only; another zoom paints B again.
  EXPECT_EQ(dropped.front, 0u);
  EXPECT_EQ(dropped.back, first.back);
  EXPECT_EQ(zoomed.frontPage, b);
  EXPECT_NE(zoomed.front, 0u);
  EXPECT_EQ(zoomedCached, zoomedDirect);
}

void Undo() {
  KeyDown(VK_MENU);
  KeyPress(VK_BACK);
  KeyUp(VK_MENU);
}

// Undo first shows the page as it was when the undone edit was made: the zoom it
// was made at, or the place it was scrolled to.
// Painting a master in the page view leaves the drawing tools as the page's own
// objects expect them: a page rectangle filled like the master's is drawn in
// that fill, and no pen or brush is deleted while a device context holds it.
TEST_F(PageView, ThePagesObjectsAfterItsMasterKeepTheirFill) {
  uint32_t onMaster = 0, onPage = 1, bare = 0;
  size_t notes = 9;
  int rc = Run({[&] {
    PrefSetInt(PREF_CACHED_MASTERS, 0);
    GPage* master = MasterWithRectangle("Filled", RECT{1000, 6000, 3000, 4000});
    ASSERT_NE(master, nullptr);
    GPage* page = Pres()->currentPage;
    GPageSetMaster(page, master);
    RectStyle style{};
    OogsDefaultStyle(Pres()->view, &style);
    style.fill.foreground = 3;
    style.fill.style = 16;
    const RECT box{6000, 6000, 8000, 4000};
    RectCreate(page->context, &box, &style);
    ClearEvents();
    InvalidateRect(Pres()->hwndDraw, nullptr, TRUE);
    UpdateWindow(Pres()->hwndDraw);
    const POINT a = Device(2000, 5000), b = Device(7000, 5000), c = Device(5000, 2000);
    onMaster = WindowPixel(Pres()->hwndDraw, a.x, a.y);
    onPage = WindowPixel(Pres()->hwndDraw, b.x, b.y);
    bare = WindowPixel(Pres()->hwndDraw, c.x, c.y);
    notes = 0;
    for (const Event& e : Events()) notes += e.category == "contract" ? 1 : 0;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(onMaster, bare);
  EXPECT_EQ(onPage, onMaster);
  EXPECT_EQ(notes, 0u);
}

TEST_F(PageView, UndoPutsBackTheZoomAndTheScrollOfTheEdit) {
  int16_t fitAfterUndo = 0;
  XfMapping drawnAt{}, scrolledDrawnAt{}, scrolledAfterUndo{};
  size_t left = 9;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  Command(CMD_ZOOM_IN);
                  Command(CMD_ZOOM_IN);
                  Undo();
                },
                [&] {
                  fitAfterUndo = Pres()->viewState.fit;
                  left = Drawn().size();
                  Command(CMD_ZOOM_IN);
                  ClickTool(TOOL_ELLIPSE);
                },
                [&] { DragIn(Device(4000, 5000), Device(5000, 4000)); },
                [&] {
                  scrolledDrawnAt = Pres()->viewState.mapping;
                  for (int i = 0; i < 3; ++i) SendMessage(Frame().activePres, WM_HSCROLL, SB_PAGEDOWN, 0);
                  drawnAt = Pres()->viewState.mapping;
                  Undo();
                },
                [&] { scrolledAfterUndo = Pres()->viewState.mapping; }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(fitAfterUndo, 1);
  EXPECT_NE(drawnAt.viewportOrgX, scrolledDrawnAt.viewportOrgX);  // the scroll moved the page
  EXPECT_EQ(scrolledAfterUndo.viewportOrgX, scrolledDrawnAt.viewportOrgX);
  EXPECT_EQ(scrolledAfterUndo.viewportOrgY, scrolledDrawnAt.viewportOrgY);
}

// The status line names what is selected, and after an undo what is selected then.
TEST_F(PageView, TheStatusLineFollowsTheSelectionThroughAnUndo) {
  std::string drawn, undone;
  int rc = Run({[&] { ClickTool(TOOL_ELLIPSE); },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  drawn = CtrlLineFieldText(0) ? CtrlLineFieldText(0) : "";
                  Command(141);
                },
                [&] { undone = CtrlLineFieldText(0) ? CtrlLineFieldText(0) : ""; }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(drawn, "Circle/Ellipse");
  EXPECT_EQ(undone.find("Circle"), std::string::npos) << undone;
}

std::string TextOf(OogsObject* o) {
  char buffer[64] = {};
  if (o && TextObjTextSize(o, 0) < static_cast<OogsLong>(sizeof buffer)) TextObjGetText(o, buffer, 0);
  return buffer;
}

// A click of its own: later than a double click would be after the last press.
void ClickPage(int x, int y, bool shift = false) {
  AdvanceClock(GetDoubleClickTime() + 1);
  const POINT at = Device(x, y);
  const POINT s = ClientPoint(Pres()->hwndDraw, at.x, at.y);
  if (shift) KeyDown(VK_SHIFT);
  Click(s.x, s.y);
  if (shift) KeyUp(VK_SHIFT);
}

// Up past the first line of a text goes on editing the text behind it, at its end;
// down past the last line goes to the one in front, at its start.
TEST_F(PageView, UpAndDownPastATextsEdgeEditTheNextText) {
  std::vector<std::string> texts;
  int rc = Run({[&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2000, 6000); },
                [&] { TypeText("One"); },
                [&] { ClickTool(TOOL_POINTER); },
                [&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2000, 3000); },
                [&] { TypeText("Two"); },
                [&] { KeyPress(VK_UP); },
                [&] { TypeText("X"); },
                [&] { KeyPress(VK_DOWN); },
                [&] { TypeText("Y"); },
                [&] {
                  for (OogsObject* o : Drawn()) texts.push_back(TextOf(o));
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"OneX", "YTwo"}));
}

// Typing into a text is one undo step: undo puts back the text as it was.
TEST_F(PageView, UndoOfTypingPutsTheTextBack) {
  std::string typed, more, undone;
  int rc = Run({[&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2000, 6000); },
                [&] { TypeText("Hello"); },
                [&] { ClickTool(TOOL_POINTER); },
                [&] {
                  typed = TextOf(Drawn().at(0));
                  ClickTool(TOOL_TEXT);
                },
                [&] { ClickPage(2050, 5950); },
                [&] { TypeText("ABC"); },
                [&] { ClickTool(TOOL_POINTER); },
                [&] {
                  more = TextOf(Drawn().at(0));
                  Undo();
                },
                [&] { undone = Drawn().size() == 1 ? TextOf(Drawn()[0]) : "?"; }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(typed, "Hello");
  EXPECT_NE(more, typed);
  EXPECT_EQ(undone, typed);
}

// A layout with one graphic block over the right half of the page: a placement
// block on the first master, which the current page takes.
struct OneGraphicBlock {
  static inline RECT frame{6000, 6500, 9500, 2000};
  static void Install(PresInst* pres) {
    GPage* master = GPageListNth(pres->masters, 1);
    RECT box = frame;
    OogsObject* place = TextObjCreateStyled(master->context, &box, nullptr);
    ObjPropSet(master, place, PROP_GRAPHIC_PLACE, 0);
    GPageSetMaster(pres->currentPage, master);
    TBlkLayoutChanged(pres->currentPage);
  }
};

// Dragging an object onto an empty graphic block drops it in, recorded so that
// undo puts it back where the drag began; a drag elsewhere is a plain move.
TEST_F(PageView, DraggingIntoAGraphicBlockDropsItAndUndoTakesItOut) {
  RECT drawn{}, afterUndo{}, inBlock{};
  uint16_t plain = 0, dropped = 0;
  uintptr_t filled = 0;
  size_t objects = 0;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(1000, 6000), Device(3000, 4000)); },
                [&] {
                  drawn = Box(Drawn().at(0));
                  OneGraphicBlock::Install(Pres());
                  DragIn(Device(2000, 5000), Device(2500, 4500));  // still outside the block
                },
                [&] {
                  plain = UndoPeekCommand(Pres());
                  drawn = Box(Drawn().at(0));
                  DragIn(Device(2500, 4500), Device(7500, 4500));
                },
                [&] {
                  dropped = UndoPeekCommand(Pres());
                  filled = ObjPropGet(Drawn().back(), PROP_GRAPHIC_BLOCK);
                  inBlock = Box(Drawn().back());
                  Undo();
                },
                [&] {
                  objects = Drawn().size();
                  if (objects) afterUndo = Box(Drawn()[0]);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(plain, CMD_MOVED);
  EXPECT_EQ(dropped, CMD_DROP);
  EXPECT_EQ(filled, 1u);
  // Fitted into the block: as large as it goes with its shape kept, centred.
  EXPECT_GE(inBlock.left, OneGraphicBlock::frame.left);
  EXPECT_LE(inBlock.right, OneGraphicBlock::frame.right);
  EXPECT_GE(inBlock.bottom, OneGraphicBlock::frame.bottom);
  EXPECT_LE(inBlock.top, OneGraphicBlock::frame.top);
  EXPECT_EQ(objects, 1u);
  EXPECT_EQ(afterUndo.left, drawn.left);
  EXPECT_EQ(afterUndo.top, drawn.top);
  EXPECT_EQ(afterUndo.right, drawn.right);
}

// In Points Mode a click picks one point of the selected line, Shift adds or takes
// away a point, and a click on a point already picked keeps the others.
TEST_F(PageView, PointsModeClicksPickThePointsOfALine) {
  std::vector<std::vector<int>> picked;
  auto points = [&] {
    std::vector<int> on;
    OogsObject* line = Drawn().at(0);
    for (int i = 0; i < 2; ++i) {
      uint32_t v = 0;
      PolyIsPointSelected(line, i, 3, &v);
      if (v) on.push_back(i);
    }
    picked.push_back(on);
  };
  const POINT v0{1000, 6000}, v1{4000, 4000};
  int rc = Run({[&] { ClickTool(TOOL_LINE); },
                [&] { DragIn(Device(v0.x, v0.y), Device(v1.x, v1.y)); },
                [&] {
                  Pres()->pointsMode = 1;
                  OogsSetViewAttr(Pres()->view, VA_POINTEDIT, 1);
                  ClickPage(v0.x, v0.y);  // the line shows its points
                },
                [&] { ClickPage(v1.x, v1.y); },
                [&] { points(); ClickPage(v0.x, v0.y, true); },
                [&] { points(); ClickPage(v1.x, v1.y, true); },
                [&] { points(); ClickPage(v0.x, v0.y); },
                [&] { points(); ClickPage(v1.x, v1.y); },
                [&] { points(); }});
  EXPECT_EQ(rc, 0);
  using P = std::vector<std::vector<int>>;
  EXPECT_EQ(picked, (P{{1}, {0, 1}, {0}, {0}, {1}}));
}

TEST_F(PageView, PageSpaceToDeviceAndBackWithinOnePixelAtEveryZoom) {
  int worst = 0, steps = 0;
  int rc = Run({[&] {
    std::mt19937 rng(104);
    std::uniform_int_distribution<int> coord(0, 10000);
    auto check = [&] {
      ++steps;
      for (int i = 0; i < 200; ++i) {
        POINT p{static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng))};
        POINT d = p;
        DrawWndToDevice(Pres(), &d, 1);
        POINT back = d;
        DrawWndToPage(Pres(), &back, 1);
        DrawWndToDevice(Pres(), &back, 1);
        worst = std::max({worst, std::abs(back.x - d.x), std::abs(back.y - d.y)});
      }
    };
    for (int i = 0; i < 12; ++i) {
      Command(CMD_ZOOM_OUT);
      check();
    }
    for (int i = 0; i < 24; ++i) {
      Command(CMD_ZOOM_IN);
      check();
    }
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(steps, 36);
  EXPECT_LE(worst, 1);
}

// An arc whose end point is placed waits for its middle point; picking the text
// tool then must abandon the arc and let the user type a text where they click.
TEST_F(PageView, TheTextToolPickedWhileAnArcWaitsTakesTheNextClick) {
  size_t objects = 0;
  int16_t tool = -1;
  std::string text;
  int rc = Run({[&] { ClickTool(TOOL_ARC); },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] { ClickTool(TOOL_TEXT); },
                [&] {
                  tool = Pres()->currentTool;
                  const POINT at = Device(6000, 6000);
                  const POINT s = ClientPoint(Pres()->hwndDraw, at.x, at.y);
                  Click(s.x, s.y);
                },
                [&] { TypeText("Hello"); },
                [&] {
                  const std::vector<OogsObject*> drawn = Drawn();
                  objects = drawn.size();
                  char buffer[64] = {};
                  if (objects == 1 && TextObjTextSize(drawn[0], 0) < static_cast<OogsLong>(sizeof buffer))
                    TextObjGetText(drawn[0], buffer, 0);
                  text = buffer;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tool, TOOL_TEXT);
  EXPECT_EQ(objects, 1u);
  EXPECT_EQ(text, "Hello");
}

}  // namespace

namespace {

// The menu bar's popup whose first item is the given command, as the user opens it.
void OpenPopup(UINT firstItem) {
  HMENU found = 0;
  for (int i = 0; i < GetMenuItemCount(Pres()->hMenuFrame) && found == 0; ++i) {
    HMENU sub = GetSubMenu(Pres()->hMenuFrame, i);
    if (sub != 0 && GetMenuItemID(sub, 0) == firstItem) found = sub;
  }
  SendMessage(Frame().activePres, WM_INITMENUPOPUP, static_cast<WPARAM>(found), 0);
}

UINT Grayed(UINT id) { return GetMenuState(Pres()->hMenuFrame, id, MF_BYCOMMAND) & MF_GRAYED; }

// View In and Out are offered while the zoom can still grow or shrink.
TEST_F(PageView, ViewInAndOutAreGrayOnlyAtTheirLimits) {
  struct Seen {
    UINT in, out;
  } fitted{}, largest{}, smallest{};
  auto look = [](Seen* s) {
    OpenPopup(CMD_ZOOM_FULL);
    s->in = Grayed(CMD_ZOOM_IN);
    s->out = Grayed(CMD_ZOOM_OUT);
  };
  int rc = Run({[&] {
    SetWindowPos(Pres()->hwndDraw, 0, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    Command(CMD_ZOOM_FULL);
    look(&fitted);
    for (int i = 0; i < 12; ++i) Command(CMD_ZOOM_IN);
    look(&largest);
    for (int i = 0; i < 20; ++i) Command(CMD_ZOOM_OUT);
    look(&smallest);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(fitted.in, 0u);
  EXPECT_EQ(fitted.out, 0u);
  EXPECT_NE(largest.in, 0u);
  EXPECT_EQ(largest.out, 0u);
  EXPECT_EQ(smallest.in, 0u);
  EXPECT_NE(smallest.out, 0u);
}

}  // namespace

namespace {

HWND CropDialog() {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == "Arrange Crop Bitmap") return w.hwnd;
  return 0;
}

// Arrange Crop Bitmap opens the crop dialog on the selected picture; a cancelled
// crop changes nothing, an accepted one changes the document and its page image.
TEST_F(PageView, CropBitmapRunsTheCropDialogOnTheSelectedPicture) {
  HWND cancelled = 0, accepted = 0;
  int changedAfterCancel = 1, changedAfterOk = 0;
  int16_t bitsAfterCancel = 0, bitsAfterOk = 1, asMaster = 0;
  int rc = Run({[&] {
                  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 40 + 64 + 12);
                  auto* p = static_cast<uint8_t*>(GlobalLock(g));
                  const BITMAPINFOHEADER h = ImageInfoHeader(5, 3, 4);
                  std::memcpy(p, &h, 40);
                  GlobalUnlock(g);
                  ImageStyle style{};
                  style.kind = 3;
                  style.handle = static_cast<int16_t>(g);
                  const RECT place{2000, 6000, 5000, 4000};
                  OogsObject* o = ImageImport(Pres()->currentContext, &place, &style, nullptr);
                  GlobalFree(g);
                  ASSERT_NE(o, nullptr);
                  OogsSelect(o);
                  UndoDataChanged(Pres(), 0, 1);
                  uint32_t size = 0;
                  uint8_t* bits = nullptr;
                  PageBmpGetBits(Pres()->currentPage, &size, &bits);
                  Command(506);
                },
                [&] {
                  cancelled = CropDialog();
                  PostMessage(cancelled, WM_COMMAND, IDCANCEL, 0);
                },
                [&] {
                  changedAfterCancel = UndoIsDataChanged(Pres());
                  PageBmpQuery(Pres()->currentPage, &bitsAfterCancel, &asMaster);
                  Command(506);
                },
                [&] {
                  accepted = CropDialog();
                  PostMessage(accepted, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  changedAfterOk = UndoIsDataChanged(Pres());
                  PageBmpQuery(Pres()->currentPage, &bitsAfterOk, &asMaster);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(cancelled, 0);
  EXPECT_NE(accepted, 0);
  EXPECT_EQ(changedAfterCancel, 0);
  EXPECT_NE(bitsAfterCancel, 0);
  EXPECT_NE(changedAfterOk, 0);
  EXPECT_EQ(bitsAfterOk, 0);
}

}  // namespace

namespace {

// The Style and Arrange menus offer what fits the objects selected on the page.
TEST_F(PageView, TheMenusFollowWhatIsSelected) {
  struct Seen {
    UINT attributes, group, align, rotate, toLines;
  };
  Seen none{}, one{}, two{};
  auto look = [](Seen* s) {
    OpenPopup(261);
    s->attributes = Grayed(261);
    OpenPopup(501);
    s->group = Grayed(501);
    s->align = Grayed(503);
    s->rotate = Grayed(504);
    s->toLines = Grayed(581);
  };
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(2000, 6000), Device(4000, 4000)); },
                [&] {
                  look(&one);
                  ClickTool(TOOL_ELLIPSE);
                },
                [&] { DragIn(Device(5000, 6000), Device(7000, 4000)); },
                [&] {
                  for (OogsObject* o : Drawn()) OogsSelect(o);
                  look(&two);
                  OogsDeselectAll(Pres()->currentContext);
                  look(&none);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(none.attributes, 0u);
  EXPECT_NE(none.align, 0u);
  EXPECT_EQ(one.attributes, 0u);
  EXPECT_NE(one.group, 0u);
  EXPECT_EQ(one.align, 0u);
  EXPECT_EQ(one.rotate, 0u);
  EXPECT_EQ(one.toLines, 0u);
  EXPECT_EQ(two.group, 0u);
}

}  // namespace

namespace {

// The texts of the error box now shown, which is then closed with OK.
std::string AnswerErrorBox() {
  std::string said;
  for (const WindowInfo& w : WindowTree()) {
    if (w.depth != 0 || !w.visible || w.title != "Error") continue;
    for (HWND c = GetWindow(w.hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char text[128] = {};
      GetWindowText(c, text, sizeof text);
      said += text;
    }
    PostMessage(w.hwnd, WM_COMMAND, IDOK, 0);
  }
  return said;
}

// A double click on a tool opens the default attributes of its kind of object.
TEST_F(PageView, ADoubleClickOnAToolOpensItsDefaults) {
  int16_t tool = -1;
  std::string title;
  int rc = Run({[&] {
                  auto* rec = static_cast<ToolboxRec*>(Pres()->toolbox);
                  RECT r{};
                  GetWindowRect(rec->buttons[TOOL_ELLIPSE], &r);
                  DoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                },
                [&] {
                  for (const WindowInfo& w : WindowTree()) {
                    if (w.depth != 0 || !w.visible || w.title.rfind("Style", 0) != 0) continue;
                    title = w.title;
                    PostMessage(w.hwnd, WM_COMMAND, IDCANCEL, 0);
                  }
                },
                [&] { tool = Pres()->currentTool; }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tool, TOOL_ELLIPSE);
  EXPECT_EQ(title, "Style Default Attributes Circle/Ellipse");
}

// The chart tool places a bar chart on the page (OK in the New Gallery) and goes
// back to the pointer.
TEST_F(PageView, TheChartToolPlacesAChart) {
  int16_t tool = -1;
  int charts = 0;
  int rc = Run({[&] { ClickTool(TOOL_CHART); },
                [] { gallery_test::PressGallery(IDOK); },  // in the New Gallery's own loop
                [&] {
                  tool = Pres()->currentTool;
                  for (OogsObject* o = OogsFirstObject(Pres()->currentPage->context); o; o = OogsStepObject(o, 0))
                    charts += ObjPropHas(o, PROP_CHART) != 0;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tool, TOOL_POINTER);
  EXPECT_EQ(charts, 1);
}

}  // namespace

namespace {

// Switching from the master pages back to the pages shows the page, not what the
// master view left on the screen.
TEST_F(PageView, SwitchingBackFromTheMastersShowsThePage) {
  uint32_t onMaster = 0, onPage = 0, blank = 0;
  int rc = Run({[&] {
                  const POINT p = Device(3500, 4500);
                  blank = WindowPixel(Pres()->hwndDraw, p.x, p.y);
                  Command(225);
                },
                [&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(2000, 6000), Device(5000, 3000)); },
                [&] {
                  UpdateWindow(Pres()->hwndDraw);
                  const POINT p = Device(3500, 4500);
                  onMaster = WindowPixel(Pres()->hwndDraw, p.x, p.y);
                  Command(225);
                },
                [&] {
                  UpdateWindow(Pres()->hwndDraw);
                  const POINT p = Device(3500, 4500);
                  onPage = WindowPixel(Pres()->hwndDraw, p.x, p.y);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_NE(onMaster, blank);
  EXPECT_EQ(onPage, blank);
}

}  // namespace

namespace {

// Text Edit (F2) takes the selected text back into editing, so typing goes on at
// its end.
TEST_F(PageView, TextEditTakesTheSelectedTextBackIntoEditing) {
  std::string text;
  int16_t tool = -1;
  int rc = Run({[&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2000, 6000); },
                [&] { TypeText("Hi"); },
                [&] { KeyPress(VK_ESCAPE); },
                [&] {
                  ClickTool(TOOL_POINTER);
                  for (OogsObject* o : Drawn()) OogsSelect(o);
                  KeyPress(VK_F2);
                },
                [&] {
                  tool = Pres()->currentTool;
                  TypeText("!");
                },
                [&] {
                  char buffer[64] = {};
                  const std::vector<OogsObject*> drawn = Drawn();
                  if (drawn.size() == 1 && TextObjTextSize(drawn[0], 0) < static_cast<OogsLong>(sizeof buffer))
                    TextObjGetText(drawn[0], buffer, 0);
                  text = buffer;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(tool, TOOL_TEXT);
  EXPECT_EQ(text, "Hi!");
}

}  // namespace

namespace {

// Edit Select All takes every drawn object of the page, and Select None lets
// them all go; neither touches the page's background.
TEST_F(PageView, SelectAllAndNoneTakeEveryObjectOfThePage) {
  int all = -1, none = -1, drawn = 0;
  bool backgroundSelected = true;
  int rc = Run({[&] { ClickTool(TOOL_RECT); },
                [&] { DragIn(Device(2000, 6000), Device(4000, 4000)); },
                [&] { ClickTool(TOOL_ELLIPSE); },
                [&] { DragIn(Device(5000, 6000), Device(7000, 4000)); },
                [&] {
                  drawn = static_cast<int>(Drawn().size());
                  KeyPress(VK_F4);
                },
                [&] {
                  all = OogsCountSelected(Pres()->currentContext);
                  backgroundSelected = OogsIsSelected(Pres()->currentPage->background) != 0;
                  Command(166);
                  none = OogsCountSelected(Pres()->currentContext);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(all, 2);
  EXPECT_FALSE(backgroundSelected);
  EXPECT_EQ(none, 0);
}

}  // namespace

namespace {

// The status line names a selected text by the layout block it fills or offers.
TEST_F(PageView, TheStatusLineNamesTextsByTheirLayoutBlocks) {
  struct Case {
    int16_t tag;
    uintptr_t value;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, "Text Block"},
      {PROP_TEXT_BLOCK, 3, "Looksheet Text Block"},
      {PROP_TEXT_BLOCK, 103, "Text Block"},
      {PROP_MASTER_TEXT, 1, "Looksheet Text Block"},
      {PROP_GRAPHIC_PLACE, 1, "Placement Block"},
  };
  std::vector<std::string> shown;
  int rc = Run({[&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2000, 6000); },
                [&] { TypeText("Hi"); },
                [&] { KeyPress(VK_ESCAPE); },
                [&] {
                  OogsObject* text = Drawn().at(0);
                  DrawWndSelectNew(Pres(), text, 0);
                  for (const Case& c : cases) {
                    ObjPropRemoveAll(text);
                    if (c.tag) ObjPropSet(Pres()->currentPage, text, c.tag, c.value);
                    StatusShowSelection(Pres());
                    shown.push_back(CtrlLineFieldText(0));
                  }
                  ObjPropRemoveAll(text);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].name) << i;
}

}  // namespace
