// The GDI half of the test interface: recording DC, tracing, object counts, the palette
// test mode, the test printer and pixel access to bitmaps.
#include <cairo.h>

#include "gdi/gdi_internal.h"
#include "win/test_gdi.h"

namespace plat::gdi {

namespace {

// Configuration for printers made from now on. SetFakePrinter replaces it whole, and each
// FakePrinterDevice keeps its own copy, so a device that already exists doesn't see a later
// change.
plat::test::FakePrinter g_fakePrinter;

struct ShapeLog {
  bool on = false;
  std::vector<plat::test::DrawnShape> shapes;
};
// The function-local static is built on first use, so there is no dependence on the order in which
// globals of different files are initialised.
ShapeLog& Shapes() {
  static ShapeLog log;
  return log;
}

}  // namespace

// NoteShape appends without looking at the flag, so the drawing code has to ask RecordingShapes
// first or shapes pile up while recording is off.
bool RecordingShapes() { return Shapes().on; }
void NoteShape(plat::test::DrawnShape&& s) { Shapes().shapes.push_back(std::move(s)); }

namespace {

class FakePrinterDevice : public PrinterDevice {
public:
  // An info-only device allocates no page and Page() returns null for it. Otherwise the page
  // starts white and m_raster points into m_pixels, so that vector must not be resized, nor the
  // device copied, while the raster is in use.
  FakePrinterDevice(const plat::test::FakePrinter& p, bool info) : m_p(p), m_info(info) {
    if (!info) {
      m_pixels.assign(static_cast<size_t>(p.width) * p.height, 0xFFFFFF);
      m_raster.pixels = m_pixels.data();
      m_raster.width = p.width;
      m_raster.height = p.height;
      // The stride is in bytes, 4 for each 32-bit pixel.
      m_raster.stride = p.width * 4;
    }
  }
  Raster* Page() override { return m_info ? nullptr : &m_raster; }
  bool Mono() const override { return m_p.mono; }
  int Caps(int index) const override {
    switch (index) {
      case DRIVERVERSION: return 0x300;
      case TECHNOLOGY: return DT_RASPRINTER;
      // Millimetres from pixels: width / dpi * 25.4, scaled by 10 to stay in integers. 4800 pixels
      // at 600 dpi give 4800 * 254 / 6000 = 203.2, so 203.
      case HORZSIZE: return MulDivRound(m_p.width, 254, m_p.dpi * 10);
      case VERTSIZE: return MulDivRound(m_p.height, 254, m_p.dpi * 10);
      case HORZRES: return m_p.width;
      case VERTRES: return m_p.height;
      case BITSPIXEL: return m_p.mono ? 1 : 32;
      case PLANES: return 1;
      case NUMCOLORS: return m_p.mono ? 2 : 256;
      case NUMBRUSHES:
      case NUMPENS: return -1;
      case ASPECTX:
      case ASPECTY: return m_p.dpi;
      // The diagonal of a square pixel, with 1.414 for the root of 2: 600 dpi gives 848.
      case ASPECTXY: return MulDivRound(m_p.dpi, 1414, 1000);
      case LOGPIXELSX:
      case LOGPIXELSY: return m_p.dpi;
      case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
               RC_STRETCHDIB;
      case CURVECAPS: return 0x01BF;
      case LINECAPS: return 0x00B2;
      case POLYGONALCAPS: return 0x00BF;
      case TEXTCAPS: return 0x1FFF;
      case CLIPCAPS: return CP_RECTANGLE;
      case COLORRES: return 24;
      default: return 0;
    }
  }
  int Escape(HDC, int, int, const void*, void*) override { return 0; }

private:
  plat::test::FakePrinter m_p;
  bool m_info;
  std::vector<uint32_t> m_pixels;
  Raster m_raster;
};

}  // namespace

std::unique_ptr<PrinterDevice> MakeFakePrinter(bool infoOnly) {
  if (!g_fakePrinter.enabled)
    return nullptr;
  return std::make_unique<FakePrinterDevice>(g_fakePrinter, infoOnly);
}

}  // namespace plat::gdi

namespace plat::test {

using namespace plat::gdi;

HDC CreateRecordingDC() { return NewRecordingDC(); }

void TraceGdi(HDC h, bool on) {
  if (DC* dc = LookupDC(h))
    dc->trace = on;
}

// Returns a copy. A handle that is no DC gives an empty list, just like a DC that has logged
// nothing.
std::vector<std::string> GdiTrace(HDC h) {
  DC* dc = LookupDC(h);
  return dc ? dc->traceLog : std::vector<std::string>{};
}

std::vector<std::string> GdiTraceState(HDC h) {
  DC* dc = LookupDC(h);
  return dc ? dc->traceState : std::vector<std::string>{};
}

// Leaves the trace switch as it is, so a test can clear between steps and go on tracing.
void ClearGdiTrace(HDC h) {
  if (DC* dc = LookupDC(h)) {
    dc->traceLog.clear();
    dc->traceState.clear();
  }
}

size_t LiveGdiObjects(GdiKind kind) {
  size_t n = 0;
  Objects().ForEach([&](uint16_t, HandleKind k, HandleObject* o) {
    auto* g = static_cast<GdiObject*>(o);
    // Stock objects are left out, so the count covers only objects that were created, and a test
    // can compare it before and after to find leaks.
    if (g->stock)
      return;
    bool match = false;
    switch (kind) {
      case GdiKind::All:
        match = k == HandleKind::Pen || k == HandleKind::Brush || k == HandleKind::Font || k == HandleKind::Bitmap ||
                k == HandleKind::Region || k == HandleKind::Palette || k == HandleKind::DC;
        break;
      case GdiKind::Pen: match = k == HandleKind::Pen; break;
      case GdiKind::Brush: match = k == HandleKind::Brush; break;
      case GdiKind::Font: match = k == HandleKind::Font; break;
      case GdiKind::Bitmap: match = k == HandleKind::Bitmap; break;
      case GdiKind::Region: match = k == HandleKind::Region; break;
      case GdiKind::Palette: match = k == HandleKind::Palette; break;
      case GdiKind::DC: match = k == HandleKind::DC; break;
    }
    if (match)
      ++n;
  });
  return n;
}

void SetPaletteDevice(bool on) { Settings().paletteDevice = on; }
bool PaletteDevice() { return Settings().paletteDevice; }
// Zero or a negative value restores the usual 96 dpi.
void SetLogPixels(int dpi) { Settings().logPixels = dpi > 0 ? dpi : 96; }
void SetFakePrinter(const FakePrinter& p) { g_fakePrinter = p; }

// On a bad handle the outputs stay untouched. The top byte of each pixel is masked off, so
// 0x80FF0000 comes out as 0x00FF0000 and tests compare colour only.
bool BitmapPixels(HBITMAP h, std::vector<uint32_t>& out, int& width, int& height) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  if (!b)
    return false;
  out.resize(b->pixels.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = b->pixels[i] & 0xFFFFFF;
  width = b->width;
  height = b->height;
  return true;
}

bool WriteBitmapPng(HBITMAP h, const std::string& path) {
  auto* b = Lookup<BitmapObj>(h, HandleKind::Bitmap);
  if (!b)
    return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // Cairo returns an error surface rather than null, and that needs destroying too.
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < b->height; ++y) {
    // Rows are found through cairo's own stride, which may exceed width * 4, while the bitmap's
    // rows are packed: in a bitmap 10 wide, x 3 of row 2 is pixel 23.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < b->width; ++x)
      row[x] = b->pixels[static_cast<size_t>(y) * b->width + x] & 0xFFFFFF;
  }
  // Cairo must be told that the pixels were written behind its back before it reads the surface
  // again.
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plat::test

namespace plat::test {

void RecordDrawnShapes(bool on) { gdi::Shapes().on = on; }

// Moving the vector out also empties the log, so the next call returns only shapes drawn since.
// The recording flag doesn't change.
std::vector<DrawnShape> TakeDrawnShapes() { return std::move(gdi::Shapes().shapes); }

}  // namespace plat::test
