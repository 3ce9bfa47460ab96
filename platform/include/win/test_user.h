// Test interface, window half: start the headless screen, inject input as a
// user would give it, run the queue, and observe pixels, windows and messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::test {

// Starts (or restarts) the headless screen of the given size with the virtual
// clock: every window, class, timer, hook and queued message of the previous run
// is dropped, the pointer goes to (0, 0) and all keys are up.
void StartHeadless(int width = 1024, int height = 768);

// ---- Input: goes through the system input queue, hooks and translation. ----
enum class Button { Left, Right, Middle };
// Screen coordinates; ClientPoint turns a window's client point into them.
POINT ClientPoint(HWND hwnd, int x, int y);
void MouseMove(int x, int y);
void MouseDown(Button b, int x, int y);
void MouseUp(Button b, int x, int y);
void Click(int x, int y, Button b = Button::Left);
// Two clicks 50 ms apart on the virtual clock.
void DoubleClick(int x, int y, Button b = Button::Left);
// A key by virtual key. text: the characters the key makes when it differs from
// the built-in US layout (empty: the layout's); dead: the key is a dead key that
// makes this accent character.
void KeyDown(int vk, const std::string& text = "", char dead = 0);
void KeyUp(int vk);
void KeyPress(int vk);
// Types ANSI text through the US layout (Shift pressed and released as needed).
void TypeText(const std::string& text);

// For loops that poll for input instead of waiting (auto-scroll, DDE waits):
// runs inject once the virtual clock reaches tick, or at the n-th PeekMessage
// from now that finds nothing waiting.
void ScheduleAt(uint32_t tick, std::function<void()> inject);
void ScheduleAfterEmptyPolls(int n, std::function<void()> inject);

// ---- Running ----
// Retrieves, translates and dispatches until no message, input, paint or due
// timer is left (or limit messages). Returns the number dispatched.
int PumpUntilIdle(int limit = 100000);
// Advances the virtual clock to the next timer that is due (false: none).
bool AdvanceToNextTimer();
// Steps run one at a time whenever a GetMessage finds nothing to do; when they
// are used up, that GetMessage returns as if WM_QUIT had been posted.
void SetIdleScript(std::vector<std::function<void()>> steps);
// Desktop focus of the program changed (WM_ACTIVATEAPP, caption states).
void SetAppFocus(bool focused);
bool QuitReceived();

// ---- Observation ----
uint32_t ScreenPixel(int x, int y);  // 0x00RRGGBB; 0 outside
// A pixel of a window in window (client = false) or client coordinates.
uint32_t WindowPixel(HWND hwnd, int x, int y, bool client = true);
// Each of red, green and blue within tolerance of the expected pixel (0x00RRGGBB).
bool PixelNear(uint32_t actual, uint32_t expected, int tolerance);
bool WriteScreenPng(const std::string& path);
bool WriteWindowPng(HWND hwnd, const std::string& path, bool client = false);

struct WindowInfo {
  HWND hwnd = 0;
  HWND parent = 0;  // 0 for top-level windows
  HWND owner = 0;
  int depth = 0;    // 0 for top-level windows
  std::string className;
  std::string title;
  int id = 0;
  RECT window{};  // screen coordinates
  RECT client{};  // screen coordinates
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool visible = false;
  bool enabled = false;
};
// Every window, top-level windows in z-order (topmost first), each followed by its children.
std::vector<WindowInfo> WindowTree();

struct LoggedMessage {
  enum Kind { Sent, Posted, Dispatched } kind;
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  int depth;       // nesting of SendMessage (0: outermost)
  LRESULT result;  // for sent and dispatched messages
};
void EnableMessageLog(bool on);
std::vector<LoggedMessage> MessageLog();
// Only messages of one window (0: all) within [first, last].
std::vector<LoggedMessage> MessageLog(HWND hwnd, UINT first = 0, UINT last = 0xFFFF);
void ClearMessageLog();

}  // namespace plat::test
