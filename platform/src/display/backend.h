// Back ends that show the screen raster: headless (memory only) and the desktop
// window. TAV_DISPLAY=headless|sdl selects one (default sdl).
#pragma once

#include <memory>
#include <string>

#include "win/types.h"

namespace plat::display {

class Backend {
public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Shows the pixels of r (screen coordinates).
  virtual void Present(const RECT& r) = 0;
  // Moves new desktop input into the system input queue; false when none came.
  virtual bool PollInput() = 0;
  // Waits at most ms milliseconds for input (0: do not wait).
  virtual void WaitInput(uint32_t ms) = 0;
  // The real pointer follows SetCursorPos where the desktop allows.
  virtual void WarpPointer(int x, int y) = 0;
  // The desktop is gone or the session ends: nothing may reach it any more.
  virtual void Abandon() {}
  // The desktop window covers the whole monitor (on) or is a window again (off);
  // the screen takes the new size when the desktop reports it.
  virtual bool SetFullScreen(bool) { return false; }
};

Backend& CurrentBackend();
// A back end other than headless registers its maker under its TAV_DISPLAY name
// ("sdl") before the first use of the screen; a maker answers null when it cannot
// start (no desktop), after telling why, and the program then says so and ends.
using BackendMaker = std::unique_ptr<Backend> (*)();
void RegisterBackend(const char* name, BackendMaker make);
void BackendFailed(const std::string& why);
// Resizes the screen raster (the window manager does it only while no window exists);
// false for a size out of range.
bool SetScreenSize(int width, int height);
// Presents what changed since the last present (the queue calls it when it runs empty).
void FlushScreen();
// Makes the headless back end current (tests).
void UseHeadless();
// Leaves the desktop back end as it is, never to be used or torn down again (its
// connection may be dead), and draws on in memory: the end of the session.
void AbandonDesktop();
// PNG of a part of the screen raster (clipped to it).
bool WriteRasterPng(const RECT& area, const std::string& path);

}  // namespace plat::display
