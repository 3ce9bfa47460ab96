// A window made a view of the object engine: a page of rectangles and ellipses with
// line and fill attributes over a grid, to draw, select, move, stretch and rotate by
// hand. Keys: F2 pick, F3 rectangle, F4 ellipse, F5 rotate, F6 text, G grid snap,
// Delete removes the selection; with a selection the arrows move it and "." steps
// through its handles to stretch it (Enter ends, Escape abandons). The text tool
// makes a text block with a click or a drag and edits a block it is pressed on:
// type, select with the mouse or Shift and the arrows, Control+Shift+B, I, U, S for
// bold, italic, underline, strike-through (P plain); Escape or a click outside ends.
// F7 draws polylines and F8 curves point by point (click or drag each point, Enter,
// a double click or a click on the start point ends, Backspace takes the last point
// back), F9 draws an arc through three points (drag from its first to its end
// point, then drag its middle point into place). "+" groups the selection, "-"
// ungroups a selected group; "e" turns point editing on and off: then a press on a
// vertex selects it (Shift adds) and a drag moves the selected vertices, Delete
// removes them and "b" breaks the shape at them.
//   graphics-demo                 a real window
//   graphics-demo --script OUT    headless: draws, selects, moves and rotates as a
//                                 user would, then writes the screen to OUT (PNG)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "graphics/marker.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "graphics/xform.h"
#include "text/fm.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

struct Demo {
  HWND hwnd = 0;
  HDC dc = 0;
  MMHeapHandle heap = nullptr;
  PBCContext* pbc = nullptr;
  TeEngine* engine = nullptr;
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;
  HDC screen = 0, reference = 0;
  MarkerPort* markers = nullptr;
  FMContext* fonts = nullptr;
  int created = 0, moved = 0, rotated = 0, stretched = 0, edits = 0;
  int grouped = 0, ungrouped = 0, pointsHit = 0;
};
Demo g_demo;

const COLORREF kPalette[8] = {RGB(0, 0, 0),      RGB(255, 255, 255), RGB(200, 40, 40), RGB(30, 130, 60),
                              RGB(40, 70, 200),  RGB(240, 180, 0),   RGB(120, 60, 160), RGB(230, 230, 240)};

void Repaint() { OogsInvalidateObject(g_demo.ctx, nullptr); }

// The owner's answers, as a page view gives them.
OogsLong Owner(const OogsClientFrame*, uint16_t message, OogsLong w1, OogsLong, OogsLong value) {
  OogsContext* ctx = g_demo.ctx;
  switch (message) {
    case GR_STEXTEDIT: ++g_demo.edits; return 1;
    case GR_HITDETECT: {
      if (g_demo.view->mode == OOGS_MODE_TEXT) {  // the text tool edits; nothing is selected
        OogsHideSelectionMarks(ctx);
        OogsDeselectAll(ctx);
        return 0;
      }
      auto* report = reinterpret_cast<OogsHitReport*>(w1);
      auto* hit = reinterpret_cast<OogsObject*>(value);
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      if (!hit) {
        OogsHideSelectionMarks(ctx);
        OogsDeselectAll(ctx);
        return OOGS_MODE_AREA;
      }
      if (!shift && !OogsIsSelected(hit)) {
        OogsHideSelectionMarks(ctx);
        OogsDeselectAll(ctx);
      }
      OogsHideSelectionMarks(ctx);
      OogsSelect(hit);
      OogsShowSelectionMarks(ctx);
      return report->handle ? OOGS_MODE_STRETCH : OOGS_MODE_MOVE;
    }
    case GR_AREADETECT:
      OogsSelect(reinterpret_cast<OogsObject*>(value));
      OogsShowMarks(reinterpret_cast<OogsObject*>(value), 1);
      return 0;
    case GR_MODECREATE: {
      auto* made = reinterpret_cast<OogsObject*>(value);
      ++g_demo.created;
      if (made == g_demo.view->editObject && made->type == OOGS_POLY) return 0;  // still being drawn
      OogsHideSelectionMarks(ctx);
      OogsDeselectAll(ctx);
      if (made->type == OOGS_TEXT) return 0;  // edited at once, selected afterwards
      OogsInvalidateObject(ctx, made);
      UpdateWindow(g_demo.hwnd);
      OogsSelect(made);
      OogsShowSelectionMarks(ctx);
      return 0;
    }
    case GR_END_MOVE:
    case GR_END_STRETCH:
    case GR_INSTRANSIT_ROTATE_END:
      if (message == GR_END_MOVE) ++g_demo.moved;
      if (message == GR_END_STRETCH) ++g_demo.stretched;
      if (message == GR_INSTRANSIT_ROTATE_END && w1) ++g_demo.rotated;
      // The changed objects' areas include their marks: the repaint takes the marks
      // off at the old place and shows them again at the new one.
      Repaint();
      UpdateWindow(g_demo.hwnd);
      return 0;
    case GR_HITDETECTPOINT: {
      // Point editing: the pressed vertex becomes the selected one (Shift adds it).
      auto* o = reinterpret_cast<OogsObject*>(value);
      ++g_demo.pointsHit;
      uint32_t selected = 0;
      PolyIsPointSelected(o, static_cast<int32_t>(w1), 3, &selected);
      if (!selected && GetKeyState(VK_SHIFT) >= 0) PolySelectPoints(o, -1, 3, 0);
      PolySelectPoints(o, static_cast<int32_t>(w1), 3, 1);
      return 0;
    }
    case GR_MOVE:
    case GR_STRETCH: return 1;
    default: return 0;
  }
}

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_KEYDOWN: {
      OogsContext* ctx = g_demo.ctx;
      if (!ctx) break;
      const uint16_t modes[] = {OOGS_MODE_PICK, OOGS_MODE_RECT,  OOGS_MODE_ELLIPSE, OOGS_MODE_ROTATE,
                                OOGS_MODE_TEXT, OOGS_MODE_LINE, OOGS_MODE_CURVE,   OOGS_MODE_ARC};
      if (wParam >= VK_F2 && wParam <= VK_F9) {
        PolyToolFinish(ctx);  // a shape being drawn ends when the tool changes
        OogsSetMode(ctx, modes[wParam - VK_F2]);
        return 0;
      }
      if (wParam == VK_DELETE && (g_demo.view->flags2 & VF2_POINTEDIT)) {
        for (OogsObject* o = OogsFirstSelected(ctx); o; o = OogsStepSelected(o, 2)) PolyDeleteSelectedPoints(o, -1);
        OogsInvalidateObject(ctx, nullptr);
        return 0;
      }
      // The pick tool leaves the keys to the owner: arrows start a keyboard move.
      if (wParam >= VK_LEFT && wParam <= VK_DOWN && OogsSelectionRoot(ctx) && g_demo.view->mode == OOGS_MODE_PICK) {
        OogsSetMode(ctx, OOGS_MODE_MOVE);
        OogsDispatchInput(ctx, message, wParam, lParam);
        return 0;
      }
      if (wParam == VK_DELETE && OogsSelectionRoot(ctx)) {
        OogsHideSelectionMarks(ctx);
        OogsDeleteObject(OogsSelectionRoot(ctx));
        OogsInvalidateObject(ctx, nullptr);
        return 0;
      }
      break;
    }
    case WM_CHAR:
      if (g_demo.view && g_demo.view->mode == OOGS_MODE_TEXT) break;  // typed into the text
      if (wParam == '.' && g_demo.ctx && OogsSelectionRoot(g_demo.ctx) && g_demo.view->mode == OOGS_MODE_PICK) {
        OogsSetMode(g_demo.ctx, OOGS_MODE_STRETCH);
        OogsDispatchInput(g_demo.ctx, message, wParam, lParam);
        return 0;
      }
      if (wParam == '+' && g_demo.ctx && OogsCountSelected(g_demo.ctx) > 1) {
        OogsContext* ctx = g_demo.ctx;
        std::vector<OogsObject*> members;
        for (OogsObject* o = OogsLastSelected(ctx); o; o = OogsStepSelected(o, 1)) members.push_back(o);
        OogsHideSelectionMarks(ctx);
        OogsDeselectAll(ctx);
        if (OogsObject* group = GroupCreate(ctx)) {
          for (OogsObject* o : members) GroupAddChild(group, o);  // back to front: the order stays
          OogsSelect(group);
          ++g_demo.grouped;
        }
        Repaint();
        UpdateWindow(g_demo.hwnd);
        OogsShowSelectionMarks(ctx);
        return 0;
      }
      if (wParam == '-' && g_demo.ctx) {
        OogsObject* g = OogsFirstSelected(g_demo.ctx);
        if (g && g->type == OOGS_GROUP && GroupUngroup(g) == 0) ++g_demo.ungrouped;
        return 0;
      }
      if ((wParam == 'e' || wParam == 'E') && g_demo.view) {
        OogsHideSelectionMarks(g_demo.ctx);
        OogsSetViewAttr(g_demo.view, VA_POINTEDIT, !(g_demo.view->flags2 & VF2_POINTEDIT));
        for (OogsObject* o = OogsFirstSelected(g_demo.ctx); o; o = OogsStepSelected(o, 2)) OogsMarkChanged(o, 0);
        OogsShowSelectionMarks(g_demo.ctx);
        return 0;
      }
      if ((wParam == 'b' || wParam == 'B') && g_demo.ctx && (g_demo.view->flags2 & VF2_POINTEDIT)) {
        if (OogsObject* o = OogsFirstSelected(g_demo.ctx)) PolyBreak(o);
        Repaint();
        return 0;
      }
      if ((wParam == 'g' || wParam == 'G') && g_demo.view) {
        OogsLong snap = 0;
        OogsGetViewAttr(g_demo.view, VA_GRIDSNAP, &snap);
        OogsSetViewAttr(g_demo.view, VA_GRIDSNAP, !snap);
        return 0;
      }
      break;
    case WM_SIZE:
      if (g_demo.dc) {
        SysSetWindowMapping(hwnd, g_demo.dc);
        if (g_demo.fonts) {
          const XfMapping page{0, 0, 1, 1, 0, static_cast<int16_t>(HIWORD(lParam)), 1, -1};
          FMSetMapping(g_demo.fonts, &page);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void AddShapes(OogsContext* ctx) {
  struct Shape {
    RECT box;
    bool ellipse;
    LineAttr line;
    FillAttr fill;
    uint8_t corner;
  };
  const Shape shapes[] = {
      {{40, 420, 240, 300}, false, {0, 2, PBC_PEN_SOLID, 0}, {2, 5, 16}, 0},
      {{280, 440, 420, 320}, true, {4, 3, PBC_PEN_SOLID, 0}, {5, 1, 16}, 0},
      {{460, 420, 700, 300}, false, {0, LINE_WIDTH_THIN, PBC_PEN_SOLID, 0}, {4, 1, 18}, 1},
      {{60, 240, 220, 80}, true, {6, 2, PBC_PEN_SOLID, 0}, {3, 7, 21}, 0},
      {{260, 260, 480, 100}, false, {2, 4, PBC_PEN_SOLID, 0}, {0, 1, PBC_BRUSH_HOLLOW}, 0},
      {{520, 240, 700, 60}, false, {0, 1, PBC_PEN_SOLID, 0}, {6, 5, 11}, 0},
  };
  for (const Shape& s : shapes) {
    RectStyle style;
    OogsDefaultStyle(g_demo.view, &style);
    style.line = s.line;
    style.fill = s.fill;
    style.rounded = s.corner ? 1 : 0;
    style.corner = s.corner;
    if (s.ellipse)
      EllipseCreate(ctx, &s.box, &style);
    else
      RectCreate(ctx, &s.box, &style);
  }
}

bool Open(int width, int height) {
  if (MMInit("/tmp") != 0) return false;
  GfxStartup();
  g_demo.heap = MMHeapCreate("Tav OOGS", 8192, 4096, 0);
  WNDCLASS wc{};
  wc.style = CS_OWNDC | CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.cbWndExtra = 8;
  wc.hInstance = 1;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = "OogsDemo";
  RegisterClass(&wc);
  g_demo.hwnd = CreateWindow("OogsDemo", "Object engine demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width,
                             height, 0, 0, 1, nullptr);
  if (!g_demo.hwnd) return false;
  g_demo.dc = GetDC(g_demo.hwnd);
  SysSetWindowMapping(g_demo.hwnd, g_demo.dc);
  g_demo.pbc = PBCCreate(g_demo.heap, g_demo.dc, kPalette, 8);
  // Text is measured and drawn in the window's page units (pixels, y up).
  g_demo.screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (FMInit(0, g_demo.heap, g_demo.screen) != 1) return false;
  g_demo.reference = CreateCompatibleDC(g_demo.screen);
  g_demo.markers = MarkerPortCreate(g_demo.heap, g_demo.dc, g_demo.pbc);
  RECT rc;
  GetClientRect(g_demo.hwnd, &rc);
  const XfMapping page{0, 0, 1, 1, 0, static_cast<int16_t>(rc.bottom), 1, -1};
  g_demo.fonts = FMCreateContext(0, g_demo.pbc, g_demo.markers, g_demo.heap, g_demo.reference, &page);
  if (!g_demo.fonts) return false;
  FMAttachDC(g_demo.fonts, g_demo.dc, 1);
  TeDeviceParams dev{g_demo.heap, g_demo.hwnd, g_demo.fonts, g_demo.pbc, DT_RASDISPLAY};
  g_demo.engine = TeEngineCreate(&dev, nullptr);
  TeAttrSet text{};
  const uint16_t points = 24;
  const int32_t black = 0;
  text.entries[TE_FONTSIZE] = {&points, TE_STATE_SET};
  text.entries[TE_FONTCOLOR] = {&black, TE_STATE_SET};
  TeEngineSetDefaultAttributes(g_demo.engine, &text);
  OogsViewParams p{};
  p.pbc = g_demo.pbc;
  p.textEngine = g_demo.engine;
  p.fontContext = g_demo.fonts;
  p.tempHeap = g_demo.heap;
  p.viewHeap = g_demo.heap;
  p.callback = Owner;
  p.hDC = g_demo.dc;
  p.emphasis = "PIBUS";
  p.faceName = "Helv";
  p.missingImage = "Missing Image";
  g_demo.view = OogsCreateView(1, &p);
  if (!g_demo.view) return false;
  g_demo.ctx = OogsCreateContext(g_demo.view, g_demo.heap);
  if (!g_demo.ctx) return false;
  OogsSetViewAttr(g_demo.view, VA_GRIDVISIBLE, 1);
  OogsSetViewAttr(g_demo.view, VA_GRIDSTEPX, 20);
  OogsSetViewAttr(g_demo.view, VA_GRIDSTEPY, 20);
  OogsSetViewAttr(g_demo.view, VA_GRIDCOLOR, 4);
  OogsSetViewAttr(g_demo.view, VA_BACKGROUND, PBCExplicit(RGB(250, 250, 252)));
  const FillAttr fill{5, 1, 22};
  OogsSetViewAttr(g_demo.view, VA_FILL, reinterpret_cast<OogsLong>(&fill));
  const LineAttr line{0, 2, PBC_PEN_SOLID, 0};
  OogsSetViewAttr(g_demo.view, VA_LINE, reinterpret_cast<OogsLong>(&line));
  AddShapes(g_demo.ctx);
  OogsAttachWindow(g_demo.ctx, g_demo.hwnd);
  InvalidateRect(g_demo.hwnd, nullptr, FALSE);
  return true;
}

void Close() {
  OogsDetachWindow(g_demo.ctx);
  OogsDestroyContext(g_demo.ctx);
  TeEngineDestroy(g_demo.engine);
  FMDetachDC(g_demo.fonts);
  FMDestroyContext(g_demo.fonts);
  MarkerPortDestroy(g_demo.markers);
  DeleteDC(g_demo.reference);
  DeleteDC(g_demo.screen);
  FMTerminate();
  PBCDestroy(g_demo.pbc);
  MMHeapKill(g_demo.heap);
  MMTerminate();
}

int RunLoop() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return static_cast<int>(m.wParam);
}

// Client point of a logical point.
POINT At(int x, int y) {
  RECT rc;
  GetClientRect(g_demo.hwnd, &rc);
  return plat::test::ClientPoint(g_demo.hwnd, x, rc.bottom - y);
}

// A drag as separate steps, so that every move reaches the window on its own.
void AddDrag(std::vector<std::function<void()>>& steps, int x0, int y0, int x1, int y1) {
  steps.push_back([=] {
    const POINT a = At(x0, y0);
    plat::test::MouseMove(a.x, a.y);
    plat::test::MouseDown(plat::test::Button::Left, a.x, a.y);
  });
  for (int i = 1; i <= 4; ++i)
    steps.push_back([=] {
      const POINT p = At(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
      plat::test::MouseMove(p.x, p.y);
    });
  steps.push_back([=] {
    const POINT b = At(x1, y1);
    plat::test::MouseUp(plat::test::Button::Left, b.x, b.y);
  });
}

void Press(int vk) {
  plat::test::KeyDown(vk);
  plat::test::KeyUp(vk);
}

void Chord(std::initializer_list<int> held, int vk) {
  for (int h : held) plat::test::KeyDown(h);
  Press(vk);
  for (int h : held) plat::test::KeyUp(h);
}

OogsObject* TextObject() {
  for (OogsObject* o = OogsFirstObject(g_demo.ctx); o; o = OogsStepObject(o, 2))
    if (o->type == OOGS_TEXT) return o;
  return nullptr;
}

POINT TextCentre() {
  RECT box{0, 0, 0, 0};
  if (OogsObject* o = TextObject()) OogsGetBox(o, &box);
  return POINT{static_cast<int16_t>((box.left + box.right) / 2), static_cast<int16_t>((box.top + box.bottom) / 2)};
}

std::string TaggedText() {
  OogsObject* o = TextObject();
  if (!o) return "";
  std::string s(static_cast<size_t>(TextObjTextSize(o, 1)) + 1, '\0');
  TextObjGetText(o, s.data(), 1);
  return s.c_str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool script = argc > 2 && std::strcmp(argv[1], "--script") == 0;
  if (script) plat::test::StartHeadless(1024, 768);
  if (!Open(760, 600)) {
    std::fprintf(stderr, "graphics-demo: the view could not be made\n");
    return 1;
  }
  if (!script) {
    const int rc = RunLoop();
    Close();
    return rc;
  }
  const char* out = argv[2];
  std::vector<std::function<void()>> steps;
  steps.push_back([] { Press(VK_F3); });
  AddDrag(steps, 120, 500, 260, 450);  // a rectangle
  steps.push_back([] { Press(VK_F4); });
  AddDrag(steps, 560, 520, 700, 460);  // an ellipse
  AddDrag(steps, 300, 380, 340, 400);  // move the orange ellipse
  steps.push_back([] { Press(VK_F5); });
  AddDrag(steps, 420, 380, 400, 440);  // turn it
  AddDrag(steps, 20, 280, 250, 50);    // area-select the lower left
  for (int vk : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_UP, VK_RETURN}) steps.push_back([vk] { Press(vk); });
  for (int vk : {int{'.'}, int{'.'}, 0, 0, 0, VK_RETURN})  // a handle, the next one, three steps right
    steps.push_back([vk] {
      if (vk == '.')
        plat::test::TypeText(".");
      else
        Press(vk ? vk : VK_RIGHT);
    });
  // A text block: drawn with the text tool, typed, a word double-clicked and made bold.
  steps.push_back([] { Press(VK_F6); });
  AddDrag(steps, 300, 555, 540, 520);
  steps.push_back([] { plat::test::TypeText("Text on the page"); });
  steps.push_back([] { Press(VK_RETURN); });
  steps.push_back([] { plat::test::TypeText("typed in place"); });
  steps.push_back([] { Chord({VK_CONTROL}, VK_HOME); });
  steps.push_back([] { Chord({VK_CONTROL}, VK_RIGHT); });
  steps.push_back([] { Chord({VK_CONTROL}, VK_RIGHT); });
  steps.push_back([] { Press(VK_LEFT); });  // inside "on"
  steps.push_back([] {
    POINT caret{0, 0};
    GetCaretPos(&caret);  // the caret's foot in page units
    const POINT s = At(caret.x, caret.y + 6);
    plat::test::DoubleClick(s.x, s.y);
  });
  steps.push_back([] { Chord({VK_CONTROL, VK_SHIFT}, 'B'); });
  const std::string editing = std::string(out).substr(0, std::strlen(out) - (std::strlen(out) > 4 ? 4 : 0)) + "-editing.png";
  steps.push_back([editing] { plat::test::WriteScreenPng(editing); });
  steps.push_back([] { Press(VK_ESCAPE); });
  // Picked, moved down and turned.
  steps.push_back([] { Press(VK_F2); });
  steps.push_back([] {
    const POINT c = TextCentre();
    const POINT a = At(c.x, c.y);
    plat::test::MouseMove(a.x, a.y);
    plat::test::MouseDown(plat::test::Button::Left, a.x, a.y);
  });
  for (int i = 1; i <= 4; ++i)
    steps.push_back([i] {
      static POINT from{0, 0};
      if (i == 1) from = TextCentre();
      const POINT p = At(from.x - 10 * i, from.y - 8 * i);
      plat::test::MouseMove(p.x, p.y);
    });
  steps.push_back([] {
    const POINT c = TextCentre();
    const POINT b = At(c.x, c.y);
    plat::test::MouseUp(plat::test::Button::Left, b.x, b.y);
  });
  steps.push_back([] { Press(VK_F5); });
  steps.push_back([] {
    const POINT c = TextCentre();
    const POINT a = At(c.x + 60, c.y);
    plat::test::MouseMove(a.x, a.y);
    plat::test::MouseDown(plat::test::Button::Left, a.x, a.y);
  });
  for (int i = 1; i <= 4; ++i)
    steps.push_back([i] {
      const POINT c = TextCentre();
      const POINT p = At(c.x + 60, c.y + 8 * i);
      plat::test::MouseMove(p.x, p.y);
    });
  steps.push_back([] {
    const POINT c = TextCentre();
    const POINT b = At(c.x + 60, c.y + 32);
    plat::test::MouseUp(plat::test::Button::Left, b.x, b.y);
  });
  steps.push_back([&] { plat::test::WriteScreenPng(out); });
  // Shapes drawn point by point, grouped, moved, ungrouped and point-edited.
  struct Before { int objects, created, moved, stretched, rotated, selected, edits; } before{};
  steps.push_back([&before] {
    before.objects = 0;
    for (OogsObject* o = OogsFirstObject(g_demo.ctx); o; o = OogsStepObject(o, 2)) ++before.objects;
    before = Before{before.objects, g_demo.created, g_demo.moved, g_demo.stretched, g_demo.rotated,
                    OogsCountSelected(g_demo.ctx), g_demo.edits};
  });
  steps.push_back([] { Press(VK_F7); });
  AddDrag(steps, 90, 180, 190, 180);
  AddDrag(steps, 190, 180, 190, 250);
  steps.push_back([] { Press(VK_RETURN); });
  steps.push_back([] { Press(VK_F8); });
  AddDrag(steps, 250, 180, 330, 250);
  AddDrag(steps, 330, 250, 410, 180);
  AddDrag(steps, 410, 180, 490, 250);
  steps.push_back([] { Press(VK_RETURN); });
  steps.push_back([] { Press(VK_F9); });
  AddDrag(steps, 540, 180, 700, 180);
  AddDrag(steps, 620, 230, 620, 250);
  steps.push_back([] { Press(VK_F2); });
  AddDrag(steps, 70, 290, 740, 150);  // area-select the three shapes
  steps.push_back([] { plat::test::TypeText("+"); });
  AddDrag(steps, 140, 180, 140, 150);  // the group moves down by 30
  const std::string grouped = std::string(out).substr(0, std::strlen(out) - (std::strlen(out) > 4 ? 4 : 0)) + "-grouped.png";
  steps.push_back([grouped] { plat::test::WriteScreenPng(grouped); });
  steps.push_back([] { plat::test::TypeText("-"); });
  steps.push_back([] { plat::test::TypeText("e"); });
  AddDrag(steps, 190, 220, 230, 240);  // the polyline's last vertex (190, 220) dragged
  steps.push_back([] { plat::test::TypeText("e"); });
  const std::string shapes = std::string(out).substr(0, std::strlen(out) - (std::strlen(out) > 4 ? 4 : 0)) + "-shapes.png";
  steps.push_back([shapes] { plat::test::WriteScreenPng(shapes); });
  plat::test::SetIdleScript(steps);
  RunLoop();
  int objects = 0;
  OogsObject* polyline = nullptr;
  for (OogsObject* o = OogsFirstObject(g_demo.ctx); o; o = OogsStepObject(o, 2)) {
    ++objects;
    if (o->type == OOGS_POLY) polyline = o;  // the back-most of the three shapes: the polyline
  }
  POINT last{0, 0};
  uint16_t vertices = 0;
  if (polyline) {
    OogsGetPoints(polyline, PP_VERTEXCOUNT, &vertices);
    OogsGetPointInfo(polyline, PI_VERTEX, static_cast<uint16_t>(vertices - 1), &last);
  }
  std::printf("shapes: objects %d, created %d, grouped %d, ungrouped %d, points hit %d, polyline %d vertices, "
              "last at %d,%d\n",
              objects - before.objects, g_demo.created - before.created, g_demo.grouped, g_demo.ungrouped,
              g_demo.pointsHit, vertices, last.x, last.y);
  const bool shapesOk = objects == before.objects + 3 && g_demo.created == before.created + 3 && g_demo.grouped == 1 &&
                        g_demo.ungrouped == 1 && g_demo.pointsHit >= 1 && vertices == 3 && last.x == 230 &&
                        last.y == 240;
  objects = before.objects;
  const std::string text = TaggedText();
  const TextObjData* td = TextObjDataOf(TextObject());
  std::printf("objects %d, created %d, moved %d, stretched %d, rotated %d, selected %d, edits %d, text \"%s\", "
              "text rotation %d, wrote %s\n",
              objects, before.created, before.moved, before.stretched, before.rotated, before.selected, before.edits,
              text.c_str(), td ? td->rotation : -1, out);
  const bool ok = shapesOk && objects == 9 && before.created == 3 && before.moved == 3 && before.rotated == 2 &&
                  before.stretched == 1 && before.selected == 1 && before.edits == 1 &&
                  text.find("fe=32>on") != std::string::npos && text.find("typed in place") != std::string::npos &&
                  td && td->rotation != 0;
  Close();
  return ok ? 0 : 1;
}
