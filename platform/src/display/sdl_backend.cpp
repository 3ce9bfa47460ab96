// The desktop back end: one resizable SDL2 window whose size is the screen's
// (the raster is copied to the window's own surface, without GL), turns SDL
// mouse, key and text events into the layer's input, minimizes and restores
// with the frame and bears its caption, shows our cursor images, and trades
// CF_TEXT with the desktop's clipboard. Every SDL call stays on the program's
// thread.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clipboard/clipboard_internal.h"
#include "font/facemap.h"
#include "core/core.h"
#include "cursor/cursor_internal.h"
#include "display/backend.h"
#include "display/screen.h"
#include "display/sdl_backend.h"
#include "kernel/cp_utf8.h"
#include "user/input.h"
#include "user/session.h"
#include "user/user_internal.h"
#include "win/cursor.h"
#include "win/user.h"

namespace plat::display::sdl {

namespace {

// ---- Keys: SDL's physical keys to virtual keys --------------------------------

struct KeyRow {
  SDL_Scancode scan;
  int vk;
  bool extended;  // right-hand Ctrl and Alt, keypad Enter
};

const KeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},     {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},       {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},   {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},   {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},       {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false}, {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},  {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, false},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false}, {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, false},     {SDL_SCANCODE_HOME, VK_HOME, false},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, false},      {SDL_SCANCODE_DELETE, VK_DELETE, false},
    {SDL_SCANCODE_END, VK_END, false},           {SDL_SCANCODE_PAGEDOWN, VK_NEXT, false},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, false},       {SDL_SCANCODE_LEFT, VK_LEFT, false},
    {SDL_SCANCODE_DOWN, VK_DOWN, false},         {SDL_SCANCODE_UP, VK_UP, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, false}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, false},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},       {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},      {SDL_SCANCODE_KP_1, VK_NUMPAD1, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, false},      {SDL_SCANCODE_KP_3, VK_NUMPAD3, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, false},      {SDL_SCANCODE_KP_5, VK_NUMPAD5, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, false},      {SDL_SCANCODE_KP_7, VK_NUMPAD7, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, false},      {SDL_SCANCODE_KP_9, VK_NUMPAD9, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false}, {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},      {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},      {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},
};

// The virtual key of an SDL key: letters by the desktop layout's key symbol,
// digits and function keys by position, the rest from the table.
int VirtualKey(const SDL_Keysym& k, bool* extended) {
  *extended = false;
  if (k.sym >= SDLK_a && k.sym <= SDLK_z)
    return 'A' + (k.sym - SDLK_a);
  if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z)
    return 'A' + (k.scancode - SDL_SCANCODE_A);
  if (k.scancode >= SDL_SCANCODE_1 && k.scancode <= SDL_SCANCODE_9)
    return '1' + (k.scancode - SDL_SCANCODE_1);
  if (k.scancode == SDL_SCANCODE_0)
    return '0';
  if (k.scancode >= SDL_SCANCODE_F1 && k.scancode <= SDL_SCANCODE_F12)
    return VK_F1 + (k.scancode - SDL_SCANCODE_F1);
  if (k.scancode >= SDL_SCANCODE_F13 && k.scancode <= SDL_SCANCODE_F16)
    return VK_F1 + 12 + (k.scancode - SDL_SCANCODE_F13);
  for (const KeyRow& r : kKeys)
    if (r.scan == k.scancode) {
      *extended = r.extended;
      return r.vk;
    }
  return 0;
}

// UTF-8 text of the desktop's text input to ANSI; a character outside ANSI is dropped.
std::string TextToAnsi(const char* utf8) {
  std::string out;
  const size_t n = std::strlen(utf8);
  for (size_t i = 0; i < n;) {
    char32_t u = 0;
    const int len = cp::ReadUtf8(utf8, n, i, &u);
    if (len == 0) {
      ++i;
      continue;
    }
    i += static_cast<size_t>(len);
    const int a = cp::UnicodeToAnsi(u);
    if (a >= 0)
      out += static_cast<char>(a);
  }
  return out;
}

// ---- The back end ---------------------------------------------------------------

class SdlBackend;
SdlBackend* g_current = nullptr;

// Xlib's answer to a lost connection is exit(), whose teardown of SDL then reads
// the dead connection for ever. The program ends as at the end of the session
// instead, without another word to the display.
int OnDisplayLost(void*) {
  session::End(1, "the connection to the display was lost");
}

void WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0)
    return;
  // SDL loaded Xlib itself; the handle stays open with it.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11)
    return;
  using IOHandler = int (*)(void*);
  auto set = reinterpret_cast<IOHandler (*)(IOHandler)>(dlsym(x11, "XSetIOErrorHandler"));
  if (set)
    set(&OnDisplayLost);
}

class SdlBackend : public Backend {
public:
  static std::unique_ptr<Backend> Make() {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window shows a raster we draw ourselves: its surface is shared memory
    // with the X server. Without this SDL would try a GL context first to see
    // whether a GL texture would be faster, loading the whole GL stack.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a session bus, SDL's look for an input method would start one
    // (dbus-launch) only to find no input method on it: a bus that cannot be
    // reached is named for the start instead, and the name is taken back after.
    font::WarmFaces();
    const bool noBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr;
    if (noBus)
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const int started = SDL_Init(SDL_INIT_VIDEO);
    if (noBus)
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (started != 0) {
      LogEvent("display", std::string("SDL could not start: ") + SDL_GetError());
      BackendFailed(SDL_GetError());
      return nullptr;
    }
    // SDL makes SIGTERM a quit event that a busy program never reads.
    session::TakeTermSignal();
    // SDL falls back to drivers that show nothing; those are no desktop unless
    // asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      LogEvent("display", "no desktop to show the SDL window on");
      BackendFailed("no desktop (DISPLAY is not set)");
      SDL_Quit();
      return nullptr;
    }
    auto b = std::unique_ptr<SdlBackend>(new SdlBackend());
    if (!b->Open()) {
      LogEvent("display", std::string("SDL window could not open: ") + SDL_GetError());
      BackendFailed(SDL_GetError());
      b.reset();
      SDL_Quit();
      return nullptr;
    }
    g_current = b.get();
    WatchDisplayConnection();
    // On an X display the clipboard holds the desktop's selection itself (text and
    // pictures); elsewhere SDL's text clipboard carries the text.
    if (!clip::DesktopSelectionStart())
      clip::SetDesktopOffer(&SdlBackend::OfferText);
    cursor::SetShapeListener(&SdlBackend::ShapeChanged);
    return b;
  }

  ~SdlBackend() override {
    // The clipboard may already be gone at exit: its offer hook checks g_current instead.
    if (g_current == this)
      g_current = nullptr;
    for (auto& [h, c] : cursors_)
      SDL_FreeCursor(c.cursor);
    if (window_)
      SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  const char* Name() const override { return "sdl"; }

  bool SetFullScreen(bool on) override {
    if (!window_)
      return false;
    const bool ok = SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    SDL_PumpEvents();
    return ok;
  }

  void Abandon() override {
    if (g_current == this)
      g_current = nullptr;
  }

  void Present(const RECT& r) override {
    Raster& ras = ScreenRaster();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
      return;
    // While a resize is on its way the window and the raster may differ: the
    // part both have is shown.
    SDL_Rect area{std::max<int>(r.left, 0), std::max<int>(r.top, 0), 0, 0};
    area.w = std::min({static_cast<int>(r.right), ras.width, surface->w}) - area.x;
    area.h = std::min({static_cast<int>(r.bottom), ras.height, surface->h}) - area.y;
    if (area.w > 0 && area.h > 0) {
      CopyToSurface(ras, surface, area);
      SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    }
    UpdateCursor();
    // The desktop keeps answering while the program is busy; the events wait in
    // SDL's queue until the program asks for input.
    SDL_PumpEvents();
  }

  bool PollInput() override {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      any |= Handle(e);
    clip::DesktopSelectionPoll();
    FlushKey();
    ApplySize();
    FollowFrame();
    UpdateCursor();
    UpdateTitle();
    return any;
  }

  // With the desktop's selection held, waits are short so that other programs' requests are answered.
  void WaitInput(uint32_t ms) override {
    const uint32_t most = clip::DesktopSelectionActive() ? 50 : 1000;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(ms, most)));
  }

  // The window's pixels are the screen's: a raster point is a window point.
  void WarpPointer(int x, int y) override {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)
      SDL_WarpMouseInWindow(window_, x, y);
  }

  bool PushClick(int x, int y) {
    int wx = x, wy = y;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window_);
    e.motion.x = wx;
    e.motion.y = wy;
    if (SDL_PushEvent(&e) < 0)
      return false;
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event b{};
      b.type = type;
      b.button.windowID = SDL_GetWindowID(window_);
      b.button.button = SDL_BUTTON_LEFT;
      b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      b.button.clicks = 1;
      b.button.x = wx;
      b.button.y = wy;
      if (SDL_PushEvent(&b) < 0)
        return false;
    }
    return true;
  }

  bool PushTypedKey(char letter, const char* utf8) {
    if (letter < 'a' || letter > 'z')
      return false;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'a'));
    e.key.keysym.sym = SDLK_a + (letter - 'a');
    if (SDL_PushEvent(&e) < 0)
      return false;
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = e.key.windowID;
    SDL_strlcpy(t.text.text, utf8 ? utf8 : "", sizeof t.text.text);
    if (SDL_PushEvent(&t) < 0)
      return false;
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return SDL_PushEvent(&e) >= 0;
  }

  bool Cursor(uint16_t* shape, bool* visible) {
    *shape = shownCursor_;
    *visible = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    SDL_Cursor* want = cursors_.count(shownCursor_) ? cursors_[shownCursor_].cursor : nullptr;
    return want && SDL_GetCursor() == want;
  }

  bool PushClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return SDL_PushEvent(&e) >= 0;
  }

  bool Place(int* x, int* y, float* scale) {
    SDL_GetWindowPosition(window_, x, y);
    *scale = 1;
    return true;
  }

  bool ReadShown(std::vector<uint32_t>& pixels, int* width, int* height) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
      return false;
    // The window's surface in our pixel layout, read through a converted copy.
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
    if (!copy)
      return false;
    pixels.assign(static_cast<size_t>(copy->w) * copy->h, 0);
    SDL_LockSurface(copy);
    for (int y = 0; y < copy->h; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * copy->w],
                  static_cast<const uint8_t*>(copy->pixels) + static_cast<size_t>(y) * copy->pitch,
                  static_cast<size_t>(copy->w) * 4);
    SDL_UnlockSurface(copy);
    for (uint32_t& p : pixels)
      p &= 0xFFFFFF;
    *width = copy->w;
    *height = copy->h;
    SDL_FreeSurface(copy);
    return true;
  }

  std::string Title() const { return window_ ? SDL_GetWindowTitle(window_) : ""; }
  bool NativeMinimized() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED); }

private:
  struct CachedCursor {
    const res::CursorImage* image = nullptr;
    SDL_Cursor* cursor = nullptr;
  };
  struct PendingKey {
    bool valid = false;
    int vk = 0;
    bool extended = false;
    std::string text;
  };

  // The first size is the desktop's usable area (the raster follows the
  // window), unless TAV_SCREEN asks for one.
  bool Open() {
    Raster& ras = ScreenRaster();
    int w = ras.width, h = ras.height;
    SDL_Rect usable{0, 0, w, h};
    bool asked = std::getenv("TAV_SCREEN") != nullptr;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 64 && usable.h >= 64) {
      if (!asked) {
        w = usable.w;
        h = usable.h;
      } else {
        w = std::min(w, usable.w);
        h = std::min(h, usable.h);
      }
    }
    window_ = SDL_CreateWindow("TAV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    if (!window_)
      return false;
    if (!SDL_GetWindowSurface(window_))
      return false;
    // The raster takes the window's size now; the windows are laid out again
    // at the first poll (the back end is still being made here).
    SDL_GetWindowSize(window_, &w, &h);
    if ((w != ras.width || h != ras.height) && SetScreenSize(w, h))
      relayout_ = true;
    SDL_StartTextInput();
    return true;
  }

  // Copies a part of the raster (0x00RRGGBB) to the window's surface.
  static void CopyToSurface(const Raster& ras, SDL_Surface* surface, const SDL_Rect& area) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(ras.pixels) + static_cast<size_t>(area.y) * ras.stride + area.x * 4;
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
      if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
      auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(area.y) * surface->pitch + area.x * 4;
      for (int y = 0; y < area.h; ++y)
        std::memcpy(to + static_cast<size_t>(y) * surface->pitch, from + static_cast<size_t>(y) * ras.stride,
                    static_cast<size_t>(area.w) * 4);
      if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
      return;
    }
    // Another pixel layout: SDL converts.
    SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(from), area.w, area.h, 32, ras.stride,
                                                           SDL_PIXELFORMAT_RGB888);
    if (!part)
      return;
    SDL_Rect to = area;
    SDL_BlitSurface(part, nullptr, surface, &to);
    SDL_FreeSurface(part);
  }

  // A new window size becomes the screen's; the window manager lays the
  // windows out again and they repaint.
  void ApplySize() {
    if (pendingW_ > 0 && pendingH_ > 0) {
      int w = pendingW_, h = pendingH_;
      pendingW_ = pendingH_ = 0;
      Raster& ras = ScreenRaster();
      if ((w != ras.width || h != ras.height) && SetScreenSize(w, h))
        relayout_ = true;
    }
    if (!relayout_)
      return;
    relayout_ = false;
    user::ScreenSizeChanged();
    Show();
  }

  // The frame: the topmost visible top-level window of ours that no other owns
  // and that has a caption (dialogs and popups have owners).
  static HWND Frame() {
    for (HWND t = GetTopWindow(0); t; t = GetWindow(t, GW_HWNDNEXT)) {
      DWORD style = static_cast<DWORD>(GetWindowLong(t, GWL_STYLE));
      if (!GetWindow(t, GW_OWNER) && (style & WS_VISIBLE) && (style & WS_CAPTION) == WS_CAPTION && !(style & WS_POPUP))
        return t;
    }
    return 0;
  }

  // The native window minimizes with the frame and is restored with it.
  void FollowFrame() {
    HWND frame = Frame();
    if (!frame)
      return;
    bool iconic = IsIconic(frame) != 0;
    if (iconic && !minimized_) {
      minimized_ = true;
      SDL_MinimizeWindow(window_);
    } else if (!iconic && minimized_) {
      minimized_ = false;
      SDL_RestoreWindow(window_);
    }
  }

  void Show() {
    Raster& ras = ScreenRaster();
    Present(RECT{0, 0, static_cast<int16_t>(ras.width), static_cast<int16_t>(ras.height)});
  }

  POINT RasterPoint(int x, int y) const {
    const Raster& ras = ScreenRaster();
    x = std::clamp(x, 0, std::max(0, ras.width - 1));
    y = std::clamp(y, 0, std::max(0, ras.height - 1));
    return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  }

  static UINT ButtonMessage(uint8_t button, bool down) {
    switch (button) {
      case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      default: return 0;
    }
  }

  // A key-down waits for the text SDL's text input makes of it.
  void FlushKey() {
    if (!pending_.valid)
      return;
    PendingKey k = pending_;
    pending_ = PendingKey{};
    user::InputKey(k.vk, true, k.text, 0, k.extended);
  }

  bool Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        FlushKey();
        user::InputMouseMove(RasterPoint(e.motion.x, e.motion.y));
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        FlushKey();
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT msg = ButtonMessage(e.button.button, down);
        if (!msg)
          return false;
        // While a button is held the pointer is ours also outside the window.
        buttons_ = down ? buttons_ + 1 : std::max(0, buttons_ - 1);
        SDL_CaptureMouse(buttons_ > 0 ? SDL_TRUE : SDL_FALSE);
        user::InputMouseButton(msg, RasterPoint(e.button.x, e.button.y));
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        FlushKey();
        bool ext = false;
        int vk = VirtualKey(e.key.keysym, &ext);
        if (!vk)
          return false;
        if (e.type == SDL_KEYUP) {
          user::InputKey(vk, false, "", 0, ext);
        } else {
          pending_.valid = true;
          pending_.vk = vk;
          pending_.extended = ext;
          pending_.text.clear();  // filled by the text input that follows, if any
        }
        return true;
      }
      case SDL_TEXTINPUT: {
        std::string t = TextToAnsi(e.text.text);
        if (pending_.valid) {
          pending_.text += t;
          FlushKey();
        } else if (!t.empty()) {
          // Text without a key (an input method): characters to the focus window.
          HWND to = GetFocus() ? GetFocus() : GetActiveWindow();
          for (char c : t)
            if (to)
              PostMessage(to, WM_CHAR, static_cast<BYTE>(c), 1);
        }
        return true;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            Close();
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            user::InputAppFocus(true);
            CheckDesktopClipboard();
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            user::InputAppFocus(false);
            clip::OfferToDesktop();
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            pendingW_ = e.window.data1;
            pendingH_ = e.window.data2;
            return false;
          case SDL_WINDOWEVENT_MINIMIZED:
            // Minimized on the desktop: the frame goes to its icon too.
            if (!minimized_) {
              minimized_ = true;
              if (HWND frame = Frame(); frame && !IsIconic(frame))
                PostMessage(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            }
            return true;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            // Back from the desktop's minimize: the frame comes back as it was.
            if (minimized_) {
              minimized_ = false;
              if (HWND frame = Frame(); frame && IsIconic(frame))
                PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
            }
            Show();
            return true;
          case SDL_WINDOWEVENT_EXPOSED:
            Show();
            return false;
          default:
            return false;
        }
      case SDL_CLIPBOARDUPDATE:
        CheckDesktopClipboard();
        return false;
      case SDL_QUIT:
        Close();
        return true;
      default:
        return false;
    }
  }

  // The close box: the active top-level window (else the topmost one) hears WM_CLOSE.
  void Close() {
    HWND to = GetActiveWindow();
    if (!to)
      to = GetTopWindow(0);
    if (to)
      PostMessage(to, WM_CLOSE, 0, 0);
  }

  void CheckDesktopClipboard() {
    if (clip::DesktopSelectionActive())
      return;  // the selection brings the desktop's content itself
    if (!SDL_HasClipboardText())
      return;
    char* t = SDL_GetClipboardText();
    if (!t)
      return;
    std::string text = t;
    SDL_free(t);
    if (text.empty() || text == offered_ || text == seen_)
      return;
    if (clip::DesktopTextArrived(text)) {
      seen_ = text;
      offered_.clear();
    }
  }

  static void ShapeChanged() {
    if (g_current)
      g_current->UpdateCursor();
  }

  static void OfferText(const std::string& utf8) {
    if (!g_current)
      return;
    g_current->offered_ = utf8;
    g_current->seen_.clear();
    SDL_SetClipboardText(utf8.c_str());
  }

  SDL_Cursor* MakeCursor(const res::CursorImage& img) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, img.width, img.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
      return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < img.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
      for (int x = 0; x < img.width; ++x) {
        size_t i = static_cast<size_t>(y) * img.width + x;
        uint32_t c = i < img.colors.size() ? img.colors[i] : 0;
        bool clear = i < img.mask.size() ? img.mask[i] != 0 : true;
        // A desktop cursor cannot invert the screen: inverting pixels show black.
        row[x] = !clear ? 0xFF000000u | c : c ? 0xFF000000u : 0;
      }
    }
    SDL_UnlockSurface(s);
    SDL_Cursor* c = SDL_CreateColorCursor(s, img.hotX, img.hotY);
    SDL_FreeSurface(s);
    return c;
  }

  void UpdateCursor() {
    user::UserState& u = user::U();
    bool visible = u.cursorCount >= 0;
    if (visible != cursorVisible_) {
      SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
      cursorVisible_ = visible;
    }
    HCURSOR h = u.cursorShape ? u.cursorShape : LoadCursor(0, IDC_ARROW);
    const res::CursorImage* img = cursor::ImageOf(h);
    if (h == shownCursor_ && img == shownImage_)
      return;
    shownCursor_ = h;
    shownImage_ = img;
    if (!img)
      return;
    CachedCursor& c = cursors_[h];
    if (c.image != img || !c.cursor) {
      if (c.cursor)
        SDL_FreeCursor(c.cursor);
      c.cursor = MakeCursor(*img);
      c.image = img;
    }
    if (c.cursor)
      SDL_SetCursor(c.cursor);
  }

  // The desktop window bears the frame's caption.
  void UpdateTitle() {
    HWND a = Frame();
    if (!a)
      return;
    char buf[256] = {};
    GetWindowText(a, buf, sizeof buf);
    std::string t = clip::AnsiToUtf8(buf);
    if (t.empty())
      t = "TAV";
    if (t != title_) {
      title_ = t;
      SDL_SetWindowTitle(window_, t.c_str());
    }
  }

  SDL_Window* window_ = nullptr;
  int pendingW_ = 0, pendingH_ = 0;  // a size the window took, not yet the screen's
  bool relayout_ = false;            // the screen has a new size the windows have not seen
  bool minimized_ = false;           // the native window is minimized (with the frame)
  int buttons_ = 0;
  PendingKey pending_;
  std::map<HCURSOR, CachedCursor> cursors_;
  HCURSOR shownCursor_ = 0;
  const res::CursorImage* shownImage_ = nullptr;
  bool cursorVisible_ = true;
  std::string offered_, seen_, title_;
};

[[maybe_unused]] const bool g_registered = (RegisterBackend("sdl", &SdlBackend::Make), true);

}  // namespace

int VirtualKeyOf(int scancode, int keycode, bool* extended) {
  SDL_Keysym k{};
  k.scancode = static_cast<SDL_Scancode>(scancode);
  k.sym = keycode;
  bool ext = false;
  int vk = VirtualKey(k, &ext);
  if (extended)
    *extended = ext;
  return vk;
}

std::string TextInputToAnsi(const char* utf8) { return utf8 ? TextToAnsi(utf8) : std::string(); }

bool Active() { return g_current != nullptr && &CurrentBackend() == static_cast<Backend*>(g_current); }
bool PushClick(int x, int y) { return Active() && g_current->PushClick(x, y); }
bool PushClose() { return Active() && g_current->PushClose(); }
bool ShownCursor(uint16_t* shape, bool* visible) { return Active() && g_current->Cursor(shape, visible); }
bool PushTypedKey(char letter, const char* utf8) { return Active() && g_current->PushTypedKey(letter, utf8); }
std::string DesktopClipboardText() {
  // While the program holds the selection, the desktop's text is what it serves; SDL would
  // wait on the program's own answer here.
  if (clip::DesktopSelectionOwned()) {
    std::string text;
    return clip::ClipboardText(&text) ? text : std::string();
  }
  if (!Active() || !SDL_HasClipboardText())
    return std::string();
  char* t = SDL_GetClipboardText();
  std::string s = t ? t : "";
  SDL_free(t);
  return s;
}
bool WindowPlace(int* x, int* y, float* scale) { return Active() && g_current->Place(x, y, scale); }
bool ReadShown(std::vector<uint32_t>& pixels, int* width, int* height) {
  return Active() && g_current->ReadShown(pixels, width, height);
}
std::string WindowTitle() { return Active() ? g_current->Title() : std::string(); }
bool NativeMinimized() { return Active() && g_current->NativeMinimized(); }

}  // namespace plat::display::sdl
