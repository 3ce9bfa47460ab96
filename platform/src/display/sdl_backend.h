// The desktop back end (TAV_DISPLAY=sdl): hooks for the smoke test that runs it
// on a real (virtual) X display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::display::sdl {

// The virtual key of a desktop key (SDL scan code and key symbol); extended for
// the right-hand Ctrl and Alt and the keypad's Enter. 0 for a key we do not map.
int VirtualKeyOf(int scancode, int keycode, bool* extended);
// The desktop's text input (UTF-8) in ANSI; characters outside ANSI are dropped.
std::string TextInputToAnsi(const char* utf8);

// True when the current back end is the SDL window.
bool Active();
// Puts a left click at raster point (x, y) into SDL's own event queue, as the
// desktop would deliver it.
bool PushClick(int x, int y);
// Puts a typed key into SDL's queue: the key of letter ('a'-'z') going down, the
// text the desktop's text input made of it (UTF-8), and the key going up.
bool PushTypedKey(char letter, const char* utf8);
// The text on the desktop's clipboard (UTF-8), empty when there is none.
std::string DesktopClipboardText();
// The cursor the desktop window shows now (our handle), and whether it is shown.
bool ShownCursor(uint16_t* shape, bool* visible);
// Puts the close box's event into SDL's queue.
bool PushClose();
// The desktop window's place on the desktop, and the scale it shows the raster
// at (1: the screen takes the window's size).
bool WindowPlace(int* x, int* y, float* scale);
// What the window shows now (0x00RRGGBB, top row first).
bool ReadShown(std::vector<uint32_t>& pixels, int* width, int* height);
// The desktop window's title, and whether it is minimized on the desktop.
std::string WindowTitle();
bool NativeMinimized();

}  // namespace plat::display::sdl
