// A window made a view of the object engine for pictures: each press of I imports
// the next picture file (TIFF, Targa, BMP, PCX), placed side by side; a picture is
// picked and moved or stretched with the mouse; C opens Crop Bitmap on the picked
// picture, R turns it a quarter turn, M mirrors it, Delete removes it.
//   graphics-image-demo [FILE...]           a real window (default: the test pictures)
//   graphics-image-demo --script OUT DIR    headless: imports one picture of each kind
//                                           from DIR, crops one and turns one, then
//                                           writes the screen to OUT (PNG)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gfxstart.h"
#include "app/mm.h"
#include "app/tavapp.h"
#include "graphics/image_obj.h"
#include "graphics/pbc.h"
#include "graphics/sysutils.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Runs a window whose keyboard commands import and edit pictures held by the object engine. Open
// builds the chain from heap to drawing context to engine to view, fills g_demo with it, and
// attaches the window. Keys arrive in WindowProc and act on the selected picture, while the engine
// reports mouse presses and finished drags to Owner, which answers with the mode to enter. In
// script mode a list of idle steps drives the same window with posted keys and simulated mouse
// input, and the counters in g_demo then decide the exit code.
struct Demo {
  HWND hwnd = 0;
  HDC dc = 0;
  MMHeapHandle heap = nullptr;
  PBCContext* pbc = nullptr;
  TeEngine* engine = nullptr;
  OogsView* view = nullptr;
  OogsContext* ctx = nullptr;
  std::vector<std::string> files;  // DOS paths
  // Keeps growing past the end of the list; ImportNext takes the remainder, so imports wrap
  // around.
  size_t next = 0;
  // Successes, not attempts: main compares these with the expected totals after a script run.
  int imported = 0, cropped = 0, turned = 0;
};
Demo g_demo;

const COLORREF kPalette[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(40, 70, 200), RGB(230, 230, 240)};

// Makes the path absolute, puts a drive in front and turns the slashes: "/data/a.bmp" becomes
// "C:\data\a.bmp".
std::string Dos(const std::string& linux) {
  std::string p = "C:" + std::filesystem::absolute(linux).string();
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void Refresh() {
  OogsHideSelectionMarks(g_demo.ctx);
  OogsInvalidateObject(g_demo.ctx, nullptr);
  // Forces the pending paint now, so that the selection marks go back on top of the finished
  // picture instead of being painted over later.
  UpdateWindow(g_demo.hwnd);
  OogsShowSelectionMarks(g_demo.ctx);
}

OogsLong Owner(const OogsClientFrame*, uint16_t message, OogsLong w1, OogsLong, OogsLong value) {
  OogsContext* ctx = g_demo.ctx;
  switch (message) {
    // Selection is single here: a press first clears the old one, and a press on empty ground
    // leaves nothing selected. The hit report in w1 is read after that test, when an object is
    // known.
    case GR_HITDETECT: {
      auto* hit = reinterpret_cast<OogsObject*>(value);
      OogsHideSelectionMarks(ctx);
      OogsDeselectAll(ctx);
      if (!hit) return 0;
      OogsSelect(hit);
      OogsShowSelectionMarks(ctx);
      // A press on a handle starts a stretch, one elsewhere on the picture a move.
      return reinterpret_cast<OogsHitReport*>(w1)->handle ? OOGS_MODE_STRETCH : OOGS_MODE_MOVE;
    }
    case GR_END_MOVE:
    case GR_END_STRETCH: Refresh(); return 0;
    case GR_MOVE:
    case GR_STRETCH: return 1;
    default: return 0;
  }
}

// The next picture, in a row of slots across the page.
void ImportNext() {
  // Also keeps the remainder below from dividing by zero.
  if (g_demo.files.empty()) return;
  // The index advances even when the import fails, so the next press tries the following file.
  const std::string& path = g_demo.files[g_demo.next++ % g_demo.files.size()];
  // Slots follow the count of successes, so a failed file leaves no gap. With 5 imported, column
  // is 1 and row is 1, giving left 205, top 300, right 375, bottom 140; top exceeds bottom because
  // y runs upward. The ninth picture lands on the first slot again.
  const int column = g_demo.imported % 4, row = (g_demo.imported / 4) % 2;
  const RECT place{static_cast<int16_t>(20 + column * 185), static_cast<int16_t>(560 - row * 260),
                   static_cast<int16_t>(20 + column * 185 + 170), static_cast<int16_t>(400 - row * 260)};
  ImageStyle style{};
  style.kind = 0;
  std::snprintf(style.path, sizeof style.path, "%s", path.c_str());
  if (OogsObject* o = ImageImport(g_demo.ctx, &place, &style, nullptr)) {
    ++g_demo.imported;
    OogsHideSelectionMarks(g_demo.ctx);
    OogsDeselectAll(g_demo.ctx);
    // The new picture becomes the sole selection, so a following C, R or M acts on it.
    OogsSelect(o);
    Refresh();
  } else {
    std::fprintf(stderr, "graphics-image-demo: %s was not imported\n", path.c_str());
  }
}

OogsObject* Picked() {
  OogsObject* o = OogsFirstSelected(g_demo.ctx);
  // Another type of object counts as nothing picked, so callers need just the null test.
  return o && o->type == OOGS_IMAGE ? o : nullptr;
}

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Even with no drawing in between, this pair validates the window; without it WM_PAINT would
      // keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CHAR: {
      // Clearing bit 0x20 folds lower case to upper: 'i' (0x69) becomes 'I' (0x49).
      const int c = static_cast<int>(wParam) & ~0x20;
      OogsObject* o = Picked();
      if (c == 'I') ImportNext();
      // The dialog opens only with a picture picked, and the crop is counted only if it reports
      // success.
      if (c == 'C' && o && ImageCropDialog(o)) {
        ++g_demo.cropped;
        Refresh();
      }
      if (c == 'R' && o) {
        RECT box;
        OogsGetBox(o, &box);
        const POINT centre{static_cast<int16_t>((box.left + box.right) / 2), static_cast<int16_t>((box.top + box.bottom) / 2)};
        // The division converts 90 degrees to radians, about 1.5708.
        OogsRotateByAngle(o, centre, 90 / 57.29577951289617);
        ++g_demo.turned;
        Refresh();
      }
      if (c == 'M' && o) {
        OogsFlipObject(o, POINT{0, 0}, 1);
        Refresh();
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE && Picked()) {
        // The marks come off while the object they belong to still exists.
        OogsHideSelectionMarks(g_demo.ctx);
        OogsDeleteObject(Picked());
        Refresh();
        return 0;
      }
      break;
    case WM_SIZE:
      // WM_SIZE already arrives during CreateWindow, before Open has fetched the DC.
      if (g_demo.dc) {
        SysSetWindowMapping(hwnd, g_demo.dc);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool Open(int width, int height) {
  if (MMInit("/tmp") != 0) return false;
  GfxStartup();
  App().instance = 1;
  App().resources = LoadLibrary("TAVRES.DLL");
  // LoadLibrary reports failure here as a value below 32, not just as zero.
  if (App().resources < 32) return false;
  SysMetricsInit();
  g_demo.heap = MMHeapCreate("Tav OOGS", 8192, 4096, 0);
  WNDCLASS wc{};
  // A private DC keeps its mapping between uses, which the handle stored in g_demo.dc depends on.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.cbWndExtra = 8;
  wc.hInstance = 1;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = "ImageDemo";
  RegisterClass(&wc);
  g_demo.hwnd = CreateWindow("ImageDemo", "Pictures: I import, C crop, R turn, M mirror", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             20, 20, width, height, 0, 0, 1, nullptr);
  if (!g_demo.hwnd) return false;
  App().frame = g_demo.hwnd;
  g_demo.dc = GetDC(g_demo.hwnd);
  SysSetWindowMapping(g_demo.hwnd, g_demo.dc);
  g_demo.pbc = PBCCreate(g_demo.heap, g_demo.dc, kPalette, 4);
  // This demo makes no font context, hence the null.
  TeDeviceParams dev{g_demo.heap, g_demo.hwnd, nullptr, g_demo.pbc, DT_RASDISPLAY};
  g_demo.engine = TeEngineCreate(&dev, nullptr);
  OogsViewParams p{};
  p.pbc = g_demo.pbc;
  p.textEngine = g_demo.engine;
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
  OogsSetViewAttr(g_demo.view, VA_BACKGROUND, PBCExplicit(RGB(250, 250, 252)));
  OogsAttachWindow(g_demo.ctx, g_demo.hwnd);
  OogsSetMode(g_demo.ctx, OOGS_MODE_PICK);
  InvalidateRect(g_demo.hwnd, nullptr, FALSE);
  return true;
}

// Takes things down from the users to what they use: the heap goes after the objects created with
// it, and the memory manager last.
void Close() {
  OogsDetachWindow(g_demo.ctx);
  OogsDestroyContext(g_demo.ctx);
  TeEngineDestroy(g_demo.engine);
  PBCDestroy(g_demo.pbc);
  MMHeapKill(g_demo.heap);
  FreeLibrary(App().resources);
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

std::vector<std::string> Pictures(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code e;
  // With the error code a missing directory gives an empty list instead of an exception.
  for (const auto& f : std::filesystem::directory_iterator(dir, e))
    if (ImageReaderFor(f.path().string().c_str()) != nullptr) out.push_back(Dos(f.path().string()));
  // Directory order is unspecified; sorting makes the import order repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

void Type(char c) {
  // Posted, not sent: C runs the crop dialog inside its handler, and a sent message would hold up
  // the step that must go on to operate it.
  PostMessage(g_demo.hwnd, WM_CHAR, static_cast<WPARAM>(c), 0);
}

// A client point of the crop dialog, when it is up.
HWND CropDialog() {
  // Recognised by its title among visible top-level windows; 0 means it is not up, and the steps
  // then do nothing.
  for (const plat::test::WindowInfo& w : plat::test::WindowTree())
    if (w.depth == 0 && w.visible && w.title == "Arrange Crop Bitmap") return w.hwnd;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool script = argc > 3 && std::strcmp(argv[1], "--script") == 0;
  // Must come before Open, which creates the window.
  if (script) plat::test::StartHeadless(1024, 768);
  if (!Open(780, 640)) {
    std::fprintf(stderr, "graphics-image-demo: the view could not be made\n");
    return 1;
  }
  if (!script) {
    for (int i = 1; i < argc; ++i) g_demo.files.push_back(Dos(argv[i]));
    if (g_demo.files.empty()) g_demo.files = Pictures("tests/graphics/data/images/good");
    const int rc = RunLoop();
    Close();
    return rc;
  }
  // One picture of each kind.
  for (const char* name : {"200x32_p_tl_rle.tga", "pal8.bmp", "pil184.pcx", "hopper4.tif"})
    g_demo.files.push_back(Dos(std::string(argv[3]) + "/" + name));
  const char* out = argv[2];
  std::vector<std::function<void()>> steps;
  for (int i = 0; i < 4; ++i) steps.push_back([] { Type('I'); });
  // Crop the last one (the TIFF, still picked): its frame's left edge to the middle.
  steps.push_back([] { Type('C'); });
  steps.push_back([] {
    HWND d = CropDialog();
    if (!d) return;
    RECT c;
    GetClientRect(d, &c);
    const int w = c.right, h = c.bottom;
    // Estimates the picture's frame as three quarters of the client height, or of the width if
    // that is too narrow. A 400 by 300 client gives 225, so the drag runs from x 87 to 200 at half
    // height; a 200 by 300 client gives 150, and x 25 to 100.
    int ph = h - h / 4, pw = ph;  // the TIFF is square
    if (w < pw + pw / 4) pw = ph = w - w / 4;
    const POINT from = plat::test::ClientPoint(d, (w - pw) / 2, h / 2);
    const POINT to = plat::test::ClientPoint(d, w / 2, h / 2);
    plat::test::MouseMove(from.x, from.y);
    plat::test::MouseDown(plat::test::Button::Left, from.x, from.y);
    plat::test::MouseMove(to.x, to.y);
    plat::test::MouseUp(plat::test::Button::Left, to.x, to.y);
  });
  steps.push_back([] {
    // Accepting the dialog lets the waiting C handler return and count the crop.
    if (HWND d = CropDialog()) PostMessage(d, WM_COMMAND, IDOK, 0);
  });
  steps.push_back([] { Type('R'); });  // and turn it
  steps.push_back([&] { plat::test::WriteScreenPng(out); });
  plat::test::SetIdleScript(steps);
  RunLoop();
  int objects = 0;
  // Counted before Close, which destroys the context holding the objects.
  for (OogsObject* o = OogsFirstObject(g_demo.ctx); o; o = OogsStepObject(o, 2)) ++objects;
  std::printf("objects %d, imported %d, cropped %d, turned %d, wrote %s\n", objects, g_demo.imported, g_demo.cropped,
              g_demo.turned, out);
  // A failed import, a cancelled crop or a missed turn makes the run exit with 1.
  const bool ok = objects == 4 && g_demo.imported == 4 && g_demo.cropped == 1 && g_demo.turned == 1;
  Close();
  return ok ? 0 : 1;
}
