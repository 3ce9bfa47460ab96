// The clipboard's seams inside the layer: the window manager tells it about dying
// windows, the desktop back end exchanges CF_TEXT with the desktop's clipboard,
// and tests read and reset its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace plat::clip {

// Called as a window starts to be destroyed (before its WM_DESTROY): an owner gets
// WM_RENDERALLFORMATS, then WM_DESTROYCLIPBOARD; a window that has the clipboard
// open closes it.
void WindowDestroying(HWND hwnd);

// The desktop side of CF_TEXT. offer gets the text (UTF-8, LF line ends) our
// clipboard holds, to put on the desktop's clipboard.
using OfferText = void (*)(const std::string& utf8);
void SetDesktopOffer(OfferText offer);
// Another desktop program put text on the desktop clipboard: ours is emptied (the
// owner told) and holds that text as CF_TEXT with no owner. False (nothing
// changes) while a window has our clipboard open.
bool DesktopTextArrived(const std::string& utf8);
// The program lost the desktop focus: our CF_TEXT (rendered if delayed) is offered.
void OfferToDesktop();

// The desktop's CLIPBOARD selection on an X display (pictures and text): started
// by the desktop back end; false without a display. While it runs it takes the
// place of the text-only offer above.
bool DesktopSelectionStart();
void DesktopSelectionStop();
bool DesktopSelectionActive();
bool DesktopSelectionOwned();
// Our clipboard got new text or a picture: the program takes the selection.
void DesktopSelectionClaim();
// Answers other programs' requests and takes what another program put there.
void DesktopSelectionPoll();

// What the selection asks of our clipboard (delayed formats rendered on the way).
bool ClipboardHasText();
bool ClipboardHasPicture();
bool ClipboardText(std::string* utf8);
bool ClipboardPicture(std::vector<uint8_t>* dib);
// Another program's text and picture (a 24-bit DIB) replace our clipboard's
// content, as DesktopTextArrived does; false while a window has it open.
bool DesktopContentArrived(const std::string* utf8, const std::vector<uint8_t>* dib);

// Another program of the session asks for a format of the clipboard this
// program owns: it is rendered when delayed, and its bytes given (a bitmap as
// a DIB). False when this program has no such format.
// request: the serial the broker gave this program's content (high 32 bits)
// and the format.
bool RenderForOtherProgram(uint64_t request, std::string* bytes);

// Pictures from the desktop: at most this many pixels a side, and this many bytes.
inline constexpr int64_t kMaxDesktopPictureSide = 8192;
inline constexpr size_t kMaxDesktopBytes = 64u << 20;
bool PictureSizeAllowed(int64_t width, int64_t height);
// PNG or BMP file bytes to a 24-bit DIB (empty when refused or damaged) and back.
std::vector<uint8_t> PngToDib(const std::vector<uint8_t>& png);
std::vector<uint8_t> BmpToDib(const std::vector<uint8_t>& bmp);
std::vector<uint8_t> DibToPng(const uint8_t* dib, size_t size);
std::vector<uint8_t> DibToBmp(const uint8_t* dib, size_t size);

// Text conversions of the bridge: ANSI (1252) with CR LF <-> UTF-8 with LF. A
// character outside ANSI becomes '?'; a damaged UTF-8 sequence too.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace plat::clip

namespace plat::test {

struct ClipboardFormatInfo {
  UINT format = 0;
  bool delayed = false;
  HANDLE data = 0;
  std::vector<uint8_t> bytes;  // a global block's contents (empty for GDI objects and delayed formats)
};
struct ClipboardInfo {
  HWND owner = 0;
  HWND openBy = 0;
  bool open = false;
  std::vector<ClipboardFormatInfo> formats;  // in the order they were set (no converted twins)
};
ClipboardInfo Clipboard();
// Forgets everything without messages and frees what the clipboard owns.
void ResetClipboard();

}  // namespace plat::test
