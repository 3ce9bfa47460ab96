// The desktop side of the clipboard on an X display: while the program's
// clipboard holds text or a picture that it set, the program owns the desktop's
// CLIPBOARD selection and answers other programs' requests, rendering a delayed
// format only when one asks (text as UTF-8, pictures as PNG or BMP, rich text as
// RTF). When another program takes the selection, its text, its picture (PNG or
// BMP) and its rich text become the program's CF_TEXT, CF_DIB and "Rich Text
// Format". A picture too large for a page is refused before it is decoded.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clipboard/clipboard_internal.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace plat::clip {

namespace {

// Everything the selection code shares between calls. A null display means the X side is not
// running, and the Desktop functions test it before touching any other field. The atoms are filled
// in once by DesktopSelectionStart and belong to that one connection.
struct XState {
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text = 0, png = 0, bmp = 0, incr = 0, property = 0, timestamp = 0;
  Atom rtf = 0, appRtf = 0;  // "text/rtf" and "application/rtf"
  // True while this window holds CLIPBOARD. DesktopSelectionClaim sets it from what the server
  // reports, and a SelectionClear event resets it. Answer gives out data only while it is set.
  bool owned = false;
  // The owner seen at the last check. DesktopSelectionPoll fetches content only when the current
  // owner differs from it.
  Window lastOwner = 0;
  std::chrono::steady_clock::time_point nextOwnerCheck{};
};

// A function-local static, built on first use, so no other static object can reach it before it
// exists.
XState& X() {
  static XState s;
  return s;
}

// ---- pictures

struct Bytes {
  // WriteBytes appends to this, while ReadBytes consumes it from position at, which stays at or
  // below the size.
  std::vector<uint8_t> data;
  size_t at = 0;
};

cairo_status_t WriteBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* b = static_cast<Bytes*>(closure);
  b->data.insert(b->data.end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}
cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* b = static_cast<Bytes*>(closure);
  // A read must be filled completely or fail, since cairo's read callback cannot report a short
  // count. As at never passes the size, the subtraction does not wrap.
  if (b->data.size() - b->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, b->data.data() + b->at, length);
  b->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// PNG stores its integers high byte first and BMP low byte first. Building them from single bytes
// gives the same result on every host and needs no alignment.
uint32_t Get32be(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t Get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// A 24-bit DIB (header and rows) of a picture, row by row from its pixels.
std::vector<uint8_t> DibFromSurface(cairo_surface_t* s) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int sstride = cairo_image_surface_get_stride(s);
  const uint8_t* px = cairo_image_surface_get_data(s);
  // DIB rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels, and
  // (15 + 3) & ~3 makes the row 16.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // The buffer starts zeroed, so the padding at the end of each row is zero without being written.
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(h), 0);
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = w;
  info->biHeight = h;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * static_cast<uint32_t>(h);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * sstride);
    // A positive biHeight means the bottom row comes first, while cairo's rows start at the top.
    // With h = 10, source row 0 goes to stored row 9.
    uint8_t* dst = out.data() + sizeof(BITMAPINFOHEADER) + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      uint32_t p = src[x];
      const uint32_t a = p >> 24;
      // Transparent parts go on white, as on a page.
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Cairo's colours are already multiplied by alpha, so laying them on white only adds the
      // missing share, 255 - a. Black at alpha 128 is stored as 0 and becomes 127; pure red at
      // alpha 128 is stored as 128 and becomes 255.
      r = r + (255 - a);
      g = g + (255 - a);
      b = b + (255 - a);
      dst[x * 3] = static_cast<uint8_t>(std::min<uint32_t>(b, 255));
      dst[x * 3 + 1] = static_cast<uint8_t>(std::min<uint32_t>(g, 255));
      dst[x * 3 + 2] = static_cast<uint8_t>(std::min<uint32_t>(r, 255));
    }
  }
  return out;
}

}  // namespace

// Shared by the PNG, BMP and DIB paths, which call it before they allocate any pixels. The
// arguments are 64 bits wide so that an unsigned PNG size above the int range, or the negated
// height of a top-down bitmap, is compared by its true value.
bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxDesktopPictureSide && height <= kMaxDesktopPictureSide;
}

std::vector<uint8_t> PngToDib(const std::vector<uint8_t>& png) {
  // The size comes from the header before anything is decoded.
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes cover the signature (8) and the whole IHDR chunk: length (4), type (4), data (13) and
  // checksum (4). The type is therefore at offset 12, the width at 16 and the height at 20.
  if (png.size() < 33 || std::memcmp(png.data(), kSig, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return {};
  if (!PictureSizeAllowed(Get32be(png.data() + 16), Get32be(png.data() + 20))) return {};
  Bytes b{png, 0};
  // Cairo returns a surface object even when decoding fails, so the outcome is read from its
  // status, and it is destroyed in both cases.
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadBytes, &b);
  std::vector<uint8_t> out;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(s);
    out = DibFromSurface(s);
  }
  cairo_surface_destroy(s);
  return out;
}

// Only uncompressed 24- and 32-bit files are taken.
std::vector<uint8_t> BmpToDib(const std::vector<uint8_t>& bmp) {
  // A BMP file is a 14-byte file header, whose bytes 10 to 13 give the offset of the pixels,
  // followed by the same info header that starts a DIB.
  if (bmp.size() < 14 + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M') return {};
  const uint8_t* h = bmp.data() + 14;
  const int32_t w = static_cast<int32_t>(Get32(h + 4)), hh = static_cast<int32_t>(Get32(h + 8));
  const uint16_t bits = static_cast<uint16_t>(h[14] | h[15] << 8);
  const uint32_t compression = Get32(h + 16), offset = Get32(bmp.data() + 10);
  // A negative height marks rows stored top first. It is widened before it is negated, because the
  // lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t height = hh < 0 ? -int64_t{hh} : hh;
  if (!PictureSizeAllowed(w, height) || compression != BI_RGB || (bits != 24 && bits != 32)) return {};
  // Source rows are rounded up to whole 32-bit units. At a width of 5, 24 bits give (120 + 31) /
  // 32 = 4 units or 16 bytes, and 32 bits give 5 units or 20 bytes.
  const uint64_t sstride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  // The offset is compared first so that the subtraction cannot wrap; after that the file must
  // hold every row the header promises, or the copy below would read past its end.
  if (offset > bmp.size() || bmp.size() - offset < sstride * static_cast<uint64_t>(height)) return {};
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER) + stride * static_cast<uint32_t>(height), 0);
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = w;
  info->biHeight = static_cast<LONG>(height);
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * static_cast<uint32_t>(height);
  for (int64_t y = 0; y < height; ++y) {
    const int64_t from = hh < 0 ? height - 1 - y : y;  // rows bottom first
    const uint8_t* src = bmp.data() + offset + static_cast<size_t>(from) * sstride;
    uint8_t* dst = out.data() + sizeof(BITMAPINFOHEADER) + static_cast<size_t>(y) * stride;
    // Blue, green and red come first in both source depths, so three bytes per pixel are copied
    // and the fourth byte of a 32-bit pixel is dropped.
    for (int32_t x = 0; x < w; ++x) std::memcpy(dst + x * 3, src + x * (bits / 8), 3);
  }
  return out;
}

namespace {

// The rows of a 24-bit DIB as cairo pixels; null for other forms.
cairo_surface_t* SurfaceFromDib(const uint8_t* dib, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER info;
  // The header is copied out because the incoming bytes need not be aligned for the structure.
  std::memcpy(&info, dib, sizeof info);
  const int64_t h = info.biHeight < 0 ? -int64_t{info.biHeight} : info.biHeight;
  if (!PictureSizeAllowed(info.biWidth, h) || info.biCompression != BI_RGB || (info.biBitCount != 24 && info.biBitCount != 32))
    return nullptr;
  const uint64_t stride = ((static_cast<uint64_t>(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  const size_t head = info.biSize;
  // The pixels are taken to start right after biSize bytes. The first test keeps the subtraction
  // from wrapping, and the second makes sure all rows are present.
  if (head > size || size - head < stride * static_cast<uint64_t>(h)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, info.biWidth, static_cast<int>(h));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  uint8_t* px = cairo_image_surface_get_data(s);
  const int dstride = cairo_image_surface_get_stride(s);
  for (int64_t y = 0; y < h; ++y) {
    // The cairo surface is filled from the top, so a bottom-first DIB is read from its last stored
    // row upwards and a top-first one in its stored order.
    const int64_t from = info.biHeight < 0 ? y : h - 1 - y;
    const uint8_t* src = dib + head + static_cast<size_t>(from) * stride;
    auto* dst = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * dstride);
    for (int x = 0; x < info.biWidth; ++x) {
      const uint8_t* p = src + x * (info.biBitCount / 8);
      dst[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  // Pixels were written behind cairo's back, and it must be told before it uses the surface again.
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

std::vector<uint8_t> DibToPng(const uint8_t* dib, size_t size) {
  cairo_surface_t* s = SurfaceFromDib(dib, size);
  if (s == nullptr) return {};
  Bytes b;
  // The encoder hands over its output in pieces, so a failure may leave part of a file in b; such
  // a part is discarded and the caller gets an empty result.
  const bool ok = cairo_surface_write_to_png_stream(s, WriteBytes, &b) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok ? b.data : std::vector<uint8_t>{};
}

std::vector<uint8_t> DibToBmp(const uint8_t* dib, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return {};
  std::vector<uint8_t> out(14 + size);
  BITMAPINFOHEADER info;
  std::memcpy(&info, dib, sizeof info);
  // Up to 8 bits per pixel, a colour table lies between header and pixels. A biClrUsed of zero
  // means the full table, so 4 bits give 16 entries.
  uint32_t colours = info.biBitCount <= 8 ? (info.biClrUsed ? info.biClrUsed : (1u << info.biBitCount)) : 0;
  // The file header must say where the pixels begin. A 24-bit picture with a 40-byte info header
  // gives 14 + 40 + 0 = 54; an 8-bit one with a full table gives 14 + 40 + 1024 = 1078.
  const uint32_t offset = 14 + info.biSize + colours * 4;
  const uint32_t total = static_cast<uint32_t>(out.size());
  const uint8_t head[14] = {'B', 'M', uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24),
                            0, 0, 0, 0, uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24)};
  std::memcpy(out.data(), head, 14);
  std::memcpy(out.data() + 14, dib, size);
  return out;
}

namespace {

// Returns a copy, so the caller can go on using the bytes after the clipboard is closed. A null
// handle or a failed lock gives an empty vector.
std::vector<uint8_t> BlockBytes(HANDLE h) {
  std::vector<uint8_t> out;
  if (!h) return out;
  const DWORD size = GlobalSize(h);
  if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
    out.assign(p, p + size);
    GlobalUnlock(h);
  }
  return out;
}

// Rich text travels under the clipboard format the desktop's programs register
// for it, NUL-ended as a clipboard block.
UINT RtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }
bool ClipboardHasRtf() {
  const UINT f = RtfFormat();
  return f != 0 && IsClipboardFormatAvailable(f);
}

// Our clipboard's rich text without its closing NUL; false when it holds none
// or is in use.
bool ClipboardRtf(std::vector<uint8_t>* out) {
  // The clipboard is opened here and must be closed again before returning. The block is copied in
  // between, since its handle belongs to the clipboard.
  if (!ClipboardHasRtf() || !OpenClipboard(0)) return false;
  *out = BlockBytes(GetClipboardData(RtfFormat()));
  CloseClipboard();
  // A block may be longer than the text in it, so everything from the first NUL on is cut. Text
  // that is empty after this counts as no rich text.
  const auto end = std::find(out->begin(), out->end(), uint8_t{0});
  out->erase(end, out->end());
  return !out->empty();
}

// Another program's rich text joins what it put on our clipboard.
void RtfArrived(const std::vector<uint8_t>& rtf) {
  const UINT f = RtfFormat();
  if (f == 0) return;
  // One byte more than the text, for the NUL that ends the block.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(rtf.size() + 1));
  auto* p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
  if (p == nullptr) {
    if (h) GlobalFree(h);
    return;
  }
  std::memcpy(p, rtf.data(), rtf.size());
  p[rtf.size()] = 0;
  GlobalUnlock(h);
  // The clipboard is opened without being emptied, so the text or picture already placed there
  // stays beside the rich text.
  if (!OpenClipboard(0)) {
    GlobalFree(h);
    return;
  }
  // Once SetClipboardData succeeds the clipboard owns the block. On failure it is still ours and
  // has to be freed, as on the earlier exits.
  if (!SetClipboardData(f, h)) GlobalFree(h);
  CloseClipboard();
}

// What our clipboard gives for one desktop target; false when it has none.
bool Render(Atom target, std::vector<uint8_t>* out, Atom* type) {
  XState& x = X();
  if (target == x.rtf || target == x.appRtf) {
    *type = target;
    return ClipboardRtf(out);
  }
  // TEXT lets the owner choose the encoding, so a request for it is answered with the type
  // UTF8_STRING.
  if (target == x.utf8 || target == x.text || target == XA_STRING) {
    std::string utf8;
    if (!ClipboardText(&utf8)) return false;
    out->assign(utf8.begin(), utf8.end());
    *type = target == XA_STRING ? XA_STRING : x.utf8;
    return true;
  }
  if (target == x.png || target == x.bmp) {
    std::vector<uint8_t> dib;
    if (!ClipboardPicture(&dib)) return false;
    *out = target == x.png ? DibToPng(dib.data(), dib.size()) : DibToBmp(dib.data(), dib.size());
    *type = target;
    return !out->empty();
  }
  return false;
}

// Each request gets exactly one SelectionNotify, even when it is refused, because the requestor is
// waiting for it. The data has to be stored in the requestor's property before the event goes out.
void Answer(const XSelectionRequestEvent& req) {
  XState& x = X();
  XSelectionEvent ev{};
  ev.type = SelectionNotify;
  ev.display = req.display;
  ev.requestor = req.requestor;
  ev.selection = req.selection;
  ev.target = req.target;
  ev.time = req.time;
  // A property of None tells the requestor that it was refused. It is replaced only on the paths
  // that have written an answer.
  ev.property = None;
  // Older clients may leave the property unset, in which case the target's own atom is used as its
  // name.
  const Atom property = req.property == None ? req.target : req.property;
  if (req.selection == x.clipboard && x.owned) {
    if (req.target == x.targets) {
      std::vector<Atom> list = {x.targets, x.timestamp};
      // The formats are only tested for here, not rendered; that work waits until Render is asked
      // for one of them.
      if (ClipboardHasText()) list.insert(list.end(), {x.utf8, XA_STRING, x.text});
      if (ClipboardHasPicture()) list.insert(list.end(), {x.png, x.bmp});
      if (ClipboardHasRtf()) list.insert(list.end(), {x.rtf, x.appRtf});
      // Xlib takes format 32 data as an array of longs, which is why the list can be passed as
      // Atom values even where they are 8 bytes wide.
      XChangeProperty(x.display, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      ev.property = property;
    } else if (req.target == x.timestamp) {
      long t = CurrentTime;
      XChangeProperty(x.display, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      ev.property = property;
    } else {
      std::vector<uint8_t> data;
      Atom type = None;
      // Larger answers than one request carries are refused rather than cut.
      const size_t limit = static_cast<size_t>(std::max<long>(XExtendedMaxRequestSize(x.display),
                                                              XMaxRequestSize(x.display))) * 4 - 256;
      if (Render(req.target, &data, &type) && data.size() < limit) {
        XChangeProperty(x.display, req.requestor, property, type, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
        ev.property = property;
      }
    }
  }
  XSendEvent(x.display, req.requestor, False, 0, reinterpret_cast<XEvent*>(&ev));
  XFlush(x.display);
}

// Waits for one event of the type on our window, serving requests meanwhile.
bool WaitFor(int type, XEvent* out, int ms) {
  XState& x = X();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XPending(x.display)) {
      XEvent e;
      XNextEvent(x.display, &e);
      if (e.type == type && e.xany.window == x.window) {
        *out = e;
        return true;
      }
      if (e.type == SelectionRequest) Answer(e.xselectionrequest);
      else if (e.type == SelectionClear) x.owned = false;
    }
    // The time is checked only after the queue has been drained, so an event that has already
    // arrived still counts at the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(x.display), POLLIN, 0};
    // Sleeps until the connection has input, for 50 ms at most at a time, and then looks at the
    // queue again.
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

// One target of the current owner, also in increments; empty when it has none.
bool Fetch(Atom target, std::vector<uint8_t>* out, Atom* type) {
  XState& x = X();
  out->clear();
  // Any value left by an earlier transfer is removed, so that what is read later belongs to this
  // request.
  XDeleteProperty(x.display, x.window, x.property);
  XConvertSelection(x.display, x.clipboard, target, x.property, x.window, CurrentTime);
  XFlush(x.display);
  XEvent e;
  if (!WaitFor(SelectionNotify, &e, 1000) || e.xselection.property == None) return false;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads the property in one go and deletes it. For an incremental transfer the deletion is also
  // the signal that lets the owner send the first piece.
  if (XGetWindowProperty(x.display, x.window, x.property, 0, 0x7FFFFFF, True, AnyPropertyType, &actual, &format,
                         &count, &after, &data) != Success)
    return false;
  // The type INCR means that the property holds no data yet, only the announcement. The event for
  // that announcement came before the SelectionNotify and was already dropped by WaitFor, so the
  // next new value is the first piece.
  if (actual == x.incr) {
    XFree(data);
    // Pieces follow, each announced by a new value of the property; an empty one ends them.
    for (;;) {
      XEvent pe;
      // Our own deletions raise PropertyNotify too, with the state PropertyDelete; they and
      // changes to other properties are passed over.
      do {
        if (!WaitFor(PropertyNotify, &pe, 2000)) return false;
      } while (pe.xproperty.atom != x.property || pe.xproperty.state != PropertyNewValue);
      // Deleting each piece as it is read asks the owner for the next one.
      if (XGetWindowProperty(x.display, x.window, x.property, 0, 0x7FFFFFF, True, AnyPropertyType, &actual,
                             &format, &count, &after, &data) != Success)
        return false;
      // Xlib returns format 32 items as longs whatever their size on the wire: 3 atoms take 24
      // bytes where a long has 8. For formats 8 and 16 an item takes format / 8 bytes.
      const size_t bytes = count * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
      if (bytes == 0) {
        XFree(data);
        break;
      }
      // A picture that grows past what a page may take is dropped on the way.
      if (out->size() + bytes > kMaxDesktopBytes) {
        XFree(data);
        out->clear();
        return false;
      }
      out->insert(out->end(), data, data + bytes);
      XFree(data);
    }
    *type = target;
    return true;
  }
  const size_t bytes = count * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
  if (data) out->assign(data, data + bytes);
  XFree(data);
  *type = actual;
  return true;
}

// Asks the new owner for its list of targets first, then fetches at most one text, one picture and
// one rich text from what it offers. Each Fetch reuses the same property, so they must run one
// after another.
void TakeDesktopContent() {
  XState& x = X();
  std::vector<uint8_t> list;
  Atom type = None;
  if (!Fetch(x.targets, &list, &type) || type != XA_ATOM) return;
  const auto* atoms = reinterpret_cast<const Atom*>(list.data());
  const size_t n = list.size() / sizeof(Atom);
  auto has = [&](Atom a) { return std::find(atoms, atoms + n, a) != atoms + n; };
  std::string text;
  bool haveText = false;
  std::vector<uint8_t> data, dib;
  if (has(x.utf8) && Fetch(x.utf8, &data, &type)) {
    text.assign(data.begin(), data.end());
    haveText = true;
  } else if (has(XA_STRING) && Fetch(XA_STRING, &data, &type)) {
    for (uint8_t c : data) {  // Latin-1
      // Latin-1 codes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 |
      // 0x29 = 0xA9.
      if (c < 0x80) text += static_cast<char>(c);
      else text += static_cast<char>(0xC0 | (c >> 6)), text += static_cast<char>(0x80 | (c & 0x3F));
    }
    haveText = true;
  }
  bool picture = false;
  // PNG is preferred, and BMP is asked for only when PNG is not offered or its fetch fails. The
  // flag records that a picture was received even if the conversion refused it and dib stayed
  // empty.
  if (has(x.png) && Fetch(x.png, &data, &type)) picture = true, dib = PngToDib(data);
  else if (has(x.bmp) && Fetch(x.bmp, &data, &type)) picture = true, dib = BmpToDib(data);
  std::vector<uint8_t> rtf;
  if ((has(x.rtf) && Fetch(x.rtf, &rtf, &type)) || (has(x.appRtf) && Fetch(x.appRtf, &rtf, &type))) {
    // The text ends at a NUL, as the clipboard block that carries it does.
    rtf.erase(std::find(rtf.begin(), rtf.end(), uint8_t{0}), rtf.end());
  }
  if (!haveText && dib.empty() && !picture && rtf.empty()) return;
  // A picture that was refused leaves its text, or nothing at all, on our clipboard.
  if (!DesktopContentArrived(haveText ? &text : nullptr, dib.empty() ? nullptr : &dib)) return;
  if (!rtf.empty()) RtfArrived(rtf);
}

}  // namespace

bool DesktopSelectionStart() {
  XState& x = X();
  // A second call keeps the existing connection and window.
  if (x.display) return true;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == 0) return false;
  x.display = XOpenDisplay(nullptr);
  if (x.display == nullptr) return false;
  x.window = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1, 1, 0, 0, 0);
  // Fetch depends on PropertyNotify for incremental transfers, and the server sends it only when
  // asked. Selection events arrive without any mask.
  XSelectInput(x.display, x.window, PropertyChangeMask);
  x.clipboard = XInternAtom(x.display, "CLIPBOARD", False);
  x.targets = XInternAtom(x.display, "TARGETS", False);
  x.utf8 = XInternAtom(x.display, "UTF8_STRING", False);
  x.text = XInternAtom(x.display, "TEXT", False);
  x.png = XInternAtom(x.display, "image/png", False);
  x.bmp = XInternAtom(x.display, "image/bmp", False);
  x.incr = XInternAtom(x.display, "INCR", False);
  x.timestamp = XInternAtom(x.display, "TIMESTAMP", False);
  x.rtf = XInternAtom(x.display, "text/rtf", False);
  x.appRtf = XInternAtom(x.display, "application/rtf", False);
  x.property = XInternAtom(x.display, "TAV_CLIPBOARD", False);
  // The present owner is noted as already seen, so content that was on the desktop before the
  // start is not fetched until the owner changes.
  x.lastOwner = XGetSelectionOwner(x.display, x.clipboard);
  XFlush(x.display);
  return true;
}

void DesktopSelectionStop() {
  XState& x = X();
  if (!x.display) return;
  // Destroying the window also makes the server give up any selection it owned.
  XDestroyWindow(x.display, x.window);
  XCloseDisplay(x.display);
  // The reset returns display to null, so the other functions do nothing until
  // DesktopSelectionStart is called again.
  x = XState{};
}

bool DesktopSelectionActive() { return X().display != nullptr; }
bool DesktopSelectionOwned() { return X().owned; }

void DesktopSelectionClaim() {
  XState& x = X();
  if (!x.display) return;
  XSetSelectionOwner(x.display, x.clipboard, x.window, CurrentTime);
  // Setting the owner reports no failure, so the server is asked who owns the selection now.
  x.owned = XGetSelectionOwner(x.display, x.clipboard) == x.window;
  // Noting ourselves as the last owner keeps the next check from taking our own claim for a
  // change. If another program holds the selection instead, that check sees a different owner and
  // fetches its content.
  x.lastOwner = x.window;
  XFlush(x.display);
}

void DesktopSelectionPoll() {
  XState& x = X();
  if (!x.display) return;
  // Must be called regularly, since outside a Fetch this is where other programs' requests are
  // answered.
  while (XPending(x.display)) {
    XEvent e;
    XNextEvent(x.display, &e);
    if (e.type == SelectionRequest) Answer(e.xselectionrequest);
    else if (e.type == SelectionClear && e.xselectionclear.selection == x.clipboard) x.owned = false;
  }
  // Who owns the selection is asked a few times a second, not at every look for input.
  const auto now = std::chrono::steady_clock::now();
  if (now < x.nextOwnerCheck) return;
  // Each check is a round trip to the server. The time starts at the clock's epoch, so the first
  // poll after a start is not held back by it.
  x.nextOwnerCheck = now + std::chrono::milliseconds(100);
  const Window owner = XGetSelectionOwner(x.display, x.clipboard);
  if (owner != x.lastOwner) {
    // Recorded before the fetch, so an owner that fails to deliver is not asked again at every
    // check.
    x.lastOwner = owner;
    // When nobody owns the selection there is nothing to fetch, and our clipboard keeps what it
    // has.
    if (owner != None && owner != x.window) TakeDesktopContent();
  }
}

}  // namespace plat::clip
