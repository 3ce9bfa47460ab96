// Gradient fills drawn into a view's device context.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "graphics/gradient.h"
#include "graphics/xform.h"

// Draws a gradient either as a two-colour dither or as overlapping solid shapes. GradientFill
// resolves both colours and picks the method from the view. The dither path renders bits in device
// pixels and blits them strip by strip; the band path receives each shape through a callback and
// paints it over the one before. Both change drawing settings through the view's pbc and do not
// put them back.
void GradientFill(const GfxView* view, const RECT* rc, PBCColor foreground, PBCColor background, int steps,
                  uint8_t style) {
  if (!view || !rc || !view->pbc) return;
  PBCContext* pbc = view->pbc;
  const COLORREF a = PBCColorToRGB(pbc, foreground);
  const COLORREF b = PBCColorToRGB(pbc, background);
  const int colors = GetDeviceCaps(view->hDC, NUMCOLORS);
  PBCSetROP2(pbc, R2_COPYPEN);
  const bool screen = view->flags3 & GFX_VIEW_SCREENLIKE;
  const bool highRes = view->flags3 & GFX_VIEW_HIGHRES;
  // Plotters always get bands. A screen-like view without the high-resolution flag is dithered,
  // and so is a high-resolution one that is not a screen when NUMCOLORS is 2; a view with both
  // flags gets bands.
  if (view->technology != DT_PLOTTER && ((screen && !highRes) || (highRes && !screen && colors <= 2))) {
    PBCSetBkMode(pbc, OPAQUE);
    GradientDither(view, rc, a, b, GRADIENT_LEVELS, style);
    return;
  }
  // Without a null pen each overlapping band would show an outline. Most styles draw count + 1
  // bands, so 10 steps are passed as 9.
  PBCSetPen(pbc, PBC_PEN_NONE, 1, PBCExplicit(0));
  GradientBands(view, rc, a, b, steps - 1, style);
}

namespace {

void DrawBand(const GradientBand& band, void* data) {
  const GfxView* view = static_cast<const GfxView*>(data);
  const PBCColor c = PBCExplicit(band.color);
  PBCSetBrush(view->pbc, PBC_BRUSH_SOLID, c, c);
  const RECT& r = band.rect;
  switch (band.kind) {
    case 0:
      RoundRect(view->hDC, r.left, r.top, r.right, r.bottom, 0, 0);
      break;
    case 1:
      Ellipse(view->hDC, r.left, r.top, r.right, r.bottom);
      break;
    default:
      Polygon(view->hDC, band.quad, 4);
      break;
  }
}

}  // namespace

void GradientBands(const GfxView* view, const RECT* rc, COLORREF start, COLORREF end, int count, uint8_t style) {
  if (!view || !rc || !view->pbc) return;
  GradientBandShapes(*rc, start, end, count, style, DrawBand, const_cast<GfxView*>(view));
}

void GradientDither(const GfxView* view, const RECT* rc, COLORREF start, COLORREF end, int levels, uint8_t style) {
  (void)levels;  // the thresholds give 64 levels
  if (!view || !rc || !view->pbc || style < GRADIENT_FIRST || style > GRADIENT_LAST) return;
  HDC dc = view->hDC;

  // The gradient in device order, and the visible part of it.
  POINT g[2] = {{rc->left, rc->top}, {rc->right, rc->bottom}};
  LPtoDP(dc, g, 2);
  RECT grad{std::min(g[0].x, g[1].x), std::min(g[0].y, g[1].y), std::max(g[0].x, g[1].x),
            std::max(g[0].y, g[1].y)};
  RECT area = grad;
  RECT clip{};
  const int clipKind = GetClipBox(dc, &clip);
  if (clipKind == NULLREGION) return;  // nothing of the gradient can show
  if (clipKind != ERROR) {
    POINT c[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
    LPtoDP(dc, c, 2);
    area.left = std::max(area.left, std::min(c[0].x, c[1].x));
    area.right = std::min(area.right, std::max(c[0].x, c[1].x));
    area.top = std::max(area.top, std::min(c[0].y, c[1].y));
    area.bottom = std::min(area.bottom, std::max(c[0].y, c[1].y));
  }
  const int32_t w = int32_t{area.right} - area.left;
  const int32_t h = int32_t{area.bottom} - area.top;

  HDC mem = CreateCompatibleDC(dc);
  XfMapping saved{};
  XfReadMapping(dc, &saved);
  const int mode = GetMapMode(dc);
  // From here logical units equal device pixels, as StretchBlt below needs. The LPtoDP calls and
  // the reading of the old mapping must come before this.
  SetMapMode(dc, MM_TEXT);
  SetViewportOrg(dc, 0, 0);
  SetWindowOrg(dc, 0, 0);

  if (mem && w > 0 && h > 0) {
    const int32_t bitsWide = (w + 15) / 16 * 16;
    const int32_t stride = bitsWide / 8;
    int32_t rows = h;
    // When memory is short the strip height is halved until a buffer fits: 101 rows become 50,
    // drawn as strips of 50, 50 and 1. If even one row fails, nothing is drawn.
    uint8_t* buffer = nullptr;
    while (rows > 0 && !(buffer = new (std::nothrow) uint8_t[static_cast<size_t>(stride) * rows])) rows /= 2;
    HBITMAP bitmap = buffer ? CreateBitmap(bitsWide, rows, 1, 1, nullptr) : 0;
    if (bitmap) {
      const HGDIOBJ old = SelectObject(mem, bitmap);
      // A blit from a monochrome bitmap to a colour device shows clear bits in the text colour and
      // set bits in the background colour, hence the start colour goes to the background.
      PBCSetTextColor(view->pbc, PBCExplicit(end));
      PBCSetBkColor(view->pbc, PBCExplicit(start));
      for (int32_t y = 0; y < h; y += rows) {
        const int32_t n = std::min(rows, h - y);
        const RECT strip{area.left, static_cast<int16_t>(area.top + y), area.right,
                         static_cast<int16_t>(area.top + y + n)};
        GradientDitherBits(style, grad, strip, buffer, stride);
        SetBitmapBits(bitmap, static_cast<DWORD>(stride * n), buffer);
        StretchBlt(dc, area.left, strip.top, w, n, mem, 0, 0, w, n, SRCCOPY);
      }
      SelectObject(mem, old);
      DeleteObject(bitmap);
    }
    delete[] buffer;
  }

  SetMapMode(dc, mode);
  XfApplyMapping(dc, &saved);
  if (mem) DeleteDC(mem);
}
