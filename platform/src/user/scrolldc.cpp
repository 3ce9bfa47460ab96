// ScrollDC: the pixel move of ScrollWindow on any drawing DC, without invalidating.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/dc.h"
#include "gdi/region.h"
#include "gdi/window_dc.h"
#include "user/rects.h"
#include "win/user.h"

using namespace plat;
using namespace plat::user;

// Works in raster coordinates: toRaster brings the logical rectangles there, while dx and dy are
// taken as pixels without mapping.
BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
  gdi::DC* dc = gdi::LookupDrawingDC(hdc);
  if (!dc)
    return FALSE;
  Raster* r = gdi::Target(*dc);
  if (!r)
    return FALSE;
  Area vis;
  for (const gdi::IRect& v : gdi::EffectiveClip(*dc).Rects())
    vis.push_back(Box{v.left, v.top, v.right, v.bottom});
  Box all = Bounds(vis);
  auto toRaster = [&](const RECT* lr, Box fallback) {
    if (!lr)
      return fallback;
    gdi::IRect d = gdi::MapRect(*dc, lr->left, lr->top, lr->right, lr->bottom);
    return Box{d.left + dc->orgX, d.top + dc->orgY, d.right + dc->orgX, d.bottom + dc->orgY};
  };
  Box sr = toRaster(scroll, all);
  // A null clip falls back to the scroll rectangle, which itself falls back to the bounds of the
  // visible area.
  Box cr = toRaster(clip, sr);
  Area src = Intersect(vis, Area{sr});
  Area dst = src;
  Offset(dst, dx, dy);
  // A pixel is moved only if its source was visible and it lands inside both rectangles and the
  // visible area.
  Intersect(dst, sr);
  Intersect(dst, cr);
  dst = Intersect(dst, vis);
  Box sb = Bounds(src);
  if (!sb.Empty() && !Empty(dst)) {
    int sw = sb.r - sb.l, sh = sb.b - sb.t;
    // Source and destination can overlap, so the pixels are copied out first; a direct copy could
    // overwrite rows still to be read.
    std::vector<uint32_t> snap(static_cast<size_t>(sw) * sh);
    auto row = [&](int y) {
      return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r->pixels) + static_cast<size_t>(y) * r->stride);
    };
    for (int y = 0; y < sh; ++y)
      std::memcpy(&snap[static_cast<size_t>(y) * sw], row(sb.t + y) + sb.l, static_cast<size_t>(sw) * 4);
    // Undoing the shift finds the source: with dx 5 and sb.l 10, a box starting at 15 reads
    // snapshot column 0.
    for (const Box& d : dst)
      for (int y = d.t; y < d.b; ++y)
        std::memcpy(row(y) + d.l, &snap[static_cast<size_t>(y - dy - sb.t) * sw + (d.l - dx - sb.l)],
                    static_cast<size_t>(d.r - d.l) * 4);
    Box db = Bounds(dst);
    gdi::TargetChanged(*dc, gdi::IRect{db.l, db.t, db.r, db.b});
  }
  // What the move did not fill: uncovered, or its source was hidden.
  Area fresh = Intersect(vis, Area{Intersect(sr, cr)});
  // For a fully visible area 100 rows high and dy -10, rows 0 to 89 were filled and rows 90 to 99
  // remain.
  Subtract(fresh, dst);
  Offset(fresh, -dc->orgX, -dc->orgY);
  if (update) {
    std::vector<RECT> rects;
    for (const Box& b : fresh)
      if (!b.Empty())
        rects.push_back(ToRect(b));
    gdi::SetRegionRects(update, rects);
  }
  if (updateRect) {
    Box b = Bounds(fresh);
    if (b.Empty()) {
      *updateRect = RECT{0, 0, 0, 0};
    } else {
      // The mapping can flip an axis, so the converted corners are put back in order.
      int l, t, rr, bb;
      gdi::DPtoLPWide(*dc, b.l, b.t, l, t);
      gdi::DPtoLPWide(*dc, b.r, b.b, rr, bb);
      *updateRect = ToRect(Box{std::min(l, rr), std::min(t, bb), std::max(l, rr), std::max(t, bb)});
    }
  }
  return TRUE;
}
