// The screen raster and its back ends.
#include <cairo.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "display/backend.h"
#include "win/desktop.h"
#include "display/screen.h"

namespace plat::display {

namespace {

class HeadlessBackend : public Backend {
public:
  const char* Name() const override { return "headless"; }
  void Present(const RECT&) override {}
  bool PollInput() override { return false; }
  void WaitInput(uint32_t) override {}
  void WarpPointer(int, int) override {}
};

struct Maker {
  std::string name;
  BackendMaker make;
};

struct DisplayState {
  std::vector<Maker> makers;
  PixelVector pixels;
  Raster raster;
  bool made = false;
  std::unique_ptr<Backend> backend;
  RECT dirty{0, 0, 0, 0};
  uint32_t lastPresent = 0;
  bool making = false;  // a back end is being made: what it draws meanwhile waits
  std::string why;      // why the last back end could not start
};

DisplayState& D() {
  static DisplayState s;
  return s;
}

void ConfiguredSize(int& w, int& h) {
  w = 1024;
  h = 768;
  // TAV_SCREEN=WxH overrides the default size.
  if (const char* s = std::getenv("TAV_SCREEN")) {
    int a = 0, b = 0;
    if (std::sscanf(s, "%dx%d", &a, &b) == 2 && a >= 64 && b >= 64 && a <= 8192 && b <= 8192) {
      w = a;
      h = b;
    }
  }
}

void Make(int w, int h) {
  DisplayState& d = D();
  d.pixels.assign(static_cast<size_t>(w) * h, 0);
  d.raster.pixels = d.pixels.data();
  d.raster.width = w;
  d.raster.height = h;
  d.raster.stride = w * 4;
  d.made = true;
}

// The back end named by TAV_DISPLAY (default: the desktop window). Without a
// desktop the program cannot show anything and nothing could ever reach it, so
// it says so and ends, unless headless was asked for.
void ChooseBackend() {
  DisplayState& d = D();
  if (d.backend || d.making)
    return;
  const char* want = std::getenv("TAV_DISPLAY");
  std::string name = want && *want ? want : "sdl";
  if (name != "headless") {
    d.making = true;
    for (const Maker& m : d.makers)
      if (m.name == name && (d.backend = m.make()))
        break;
    d.making = false;
    if (d.backend)
      return;
    std::fprintf(stderr,
                 "%s: no display could be opened for the \"%s\" screen%s%s; TAV_DISPLAY=headless runs without one\n",
                 program_invocation_short_name, name.c_str(), d.why.empty() ? "" : ": ", d.why.c_str());
    // Nothing of the program's has been made yet (the window manager chooses
    // its screen before its first window): it ends here, as it would at once
    // on a screen that nothing can reach.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  d.backend = std::make_unique<HeadlessBackend>();
}

}  // namespace

Raster& ScreenRaster() {
  DisplayState& d = D();
  if (!d.made) {
    int w, h;
    ConfiguredSize(w, h);
    Make(w, h);
  }
  return d.raster;
}

bool SetScreenSize(int width, int height) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192)
    return false;
  Make(width, height);
  return true;
}

Backend& CurrentBackend() {
  ChooseBackend();
  if (!D().backend) {
    // Only while a back end is being made: what it draws is presented later.
    static HeadlessBackend meanwhile;
    return meanwhile;
  }
  return *D().backend;
}

void BackendFailed(const std::string& why) { D().why = why; }

void UseHeadless() { D().backend = std::make_unique<HeadlessBackend>(); }

void AbandonDesktop() {
  DisplayState& d = D();
  if (d.backend) {
    d.backend->Abandon();
    (void)d.backend.release();  // its teardown would talk to the desktop
  }
  d.backend = std::make_unique<HeadlessBackend>();
}

void RegisterBackend(const char* name, BackendMaker make) {
  if (name && make)
    D().makers.push_back(Maker{name, make});
}

bool g_frameHeld = false;

void ScreenChanged(const RECT& r) {
  DisplayState& d = D();
  if (r.left >= r.right || r.top >= r.bottom)
    return;
  if (d.dirty.left >= d.dirty.right) {
    d.dirty = r;
  } else {
    d.dirty.left = std::min(d.dirty.left, r.left);
    d.dirty.top = std::min(d.dirty.top, r.top);
    d.dirty.right = std::max(d.dirty.right, r.right);
    d.dirty.bottom = std::max(d.dirty.bottom, r.bottom);
  }
  // Presents at most every 15 ms, so drawing outside WM_PAINT shows while the program is busy;
  // a frame being drawn is shown whole at its end.
  uint32_t now = ClockTicks();
  if (!g_frameHeld && now - d.lastPresent >= 15) {
    d.lastPresent = now;
    CurrentBackend().Present(d.dirty);
    d.dirty = RECT{0, 0, 0, 0};
  }
}

void FlushScreen() {
  DisplayState& d = D();
  if (d.dirty.left >= d.dirty.right || !d.backend)
    return;
  d.lastPresent = ClockTicks();
  d.backend->Present(d.dirty);
  d.dirty = RECT{0, 0, 0, 0};
}

bool WriteRasterPng(const RECT& area, const std::string& path) {
  Raster& r = ScreenRaster();
  int l = std::max<int>(area.left, 0), t = std::max<int>(area.top, 0);
  int rr = std::min<int>(area.right, r.width), b = std::min<int>(area.bottom, r.height);
  if (l >= rr || t >= b)
    return false;
  int w = rr - l, h = b - t;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride,
                reinterpret_cast<const unsigned char*>(r.pixels) + static_cast<size_t>(t + y) * r.stride + l * 4,
                static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plat::display

BOOL SetDesktopFullScreen(BOOL on) { return plat::display::CurrentBackend().SetFullScreen(on != 0) ? TRUE : FALSE; }

void ScreenFrameBegin() { plat::display::g_frameHeld = true; }

void ScreenFrameEnd() {
  using namespace std::chrono;
  static steady_clock::time_point last;
  plat::display::g_frameHeld = false;
  plat::display::FlushScreen();
  // On a desktop each frame gets its own refresh (about 60 a second).
  if (std::strcmp(plat::display::CurrentBackend().Name(), "headless") != 0) {
    const auto next = last + microseconds(16667);
    const auto now = steady_clock::now();
    if (next > now && next - now < milliseconds(100)) std::this_thread::sleep_until(next);
    last = steady_clock::now();
  }
}
