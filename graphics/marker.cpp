// Marker ports and the drawing of markers and bullets.
#include <cstdlib>
#include <new>

#include "graphics/gfxalloc.h"
#include "graphics/gfxmath.h"
#include "graphics/marker.h"
#include "graphics/sysutils.h"

// Creates and frees marker ports and draws a shape from the table at a point through the port's
// device context. MarkerDraw and MarkerDrawBullet check the number and turn it into a table entry;
// DrawShape then selects pen and brush, scales each part and hands the points to GDI.
MarkerPort* MarkerPortCreate(MMHeapHandle heap, HDC hDC, PBCContext* pbc) {
  auto* port = GfxNew<MarkerPort>(heap);
  if (!port) return nullptr;
  port->angle = 0.0;
  port->xScale = 1.0;
  port->yScale = 1.0;
  port->heap = heap;
  port->pbc = pbc;
  // Cleared before MarkerPortSetDC, which keeps bits 1-15 of the old value.
  port->flags = 0;
  MarkerPortSetDC(port, hDC, 0);
  // A quarter inch measured along the device's x axis, in logical units.
  const int horz = GetDeviceCaps(hDC, HORZRES);
  RECT rc{0, 0, static_cast<int16_t>(horz), static_cast<int16_t>(GetDeviceCaps(hDC, VERTRES))};
  SysDPtoLPRect(hDC, &rc);
  if (horz > 0) {
    const double perPixel = static_cast<double>(int32_t{rc.right} - rc.left) / horz;
    // One logical unit per pixel at 96 pixels per inch gives 0.25 * 1 * 96 = 24.
    const int16_t size = GfxTrunc16(0.25 * perPixel * GetDeviceCaps(hDC, LOGPIXELSX));
    port->width = size;
    port->height = size;
  }
  return port;
}

void MarkerPortDestroy(MarkerPort* port) {
  if (port) GfxFree(port->heap, port);
}

namespace {

int DrawShape(MarkerPort* port, int entry, POINT p, PBCColor color) {
  const MarkerShape& shape = MarkerShapeAt(entry);
  if (shape.partCount == 0) return 0;
  PBCSetPen(port->pbc, PBC_PEN_SOLID, 1, color);
  PBCSetBrush(port->pbc, PBC_BRUSH_SOLID, color, color);
  const MarkerPart& first = shape.parts[0];
  if (first.kind == MARKER_DISC || first.kind == MARKER_CIRCLE) {
    if (first.kind == MARKER_CIRCLE) PBCSetBrush(port->pbc, PBC_BRUSH_HOLLOW, color, color);
    POINT c[2];
    MarkerScalePart(port, first, p, false, c);
    // Both points are scaled about p, so their difference is the radius: 20 hundredths of a size
    // of 24 is 4.8, cut to 4. Turned points would spoil this, hence no rotation.
    const int32_t rx = int32_t{c[1].x} - c[0].x;
    const int32_t ry = int32_t{c[1].y} - c[0].y;
    Ellipse(port->hDC, p.x - rx, p.y + ry, p.x + rx, p.y - ry);
    return 1;
  }
  for (uint8_t i = 0; i < shape.partCount; ++i) {
    const MarkerPart& part = shape.parts[i];
    // Each part overwrites scratch, so it must be drawn before the next is scaled.
    MarkerScalePart(port, part, p, true, port->scratch);
    if (part.kind == MARKER_POLYGON)
      Polygon(port->hDC, port->scratch, part.count);
    else
      Polyline(port->hDC, port->scratch, part.count);
  }
  return 1;
}

}  // namespace

int MarkerDraw(MarkerPort* port, uint8_t marker, POINT p, PBCColor color) {
  if (!port || marker > MARKER_LAST) return 0;
  return DrawShape(port, marker, p, color);
}

int MarkerDrawBullet(MarkerPort* port, uint8_t bullet, POINT p, PBCColor color) {
  if (!port || bullet > BULLET_LAST) return 0;
  // Bullet 0 becomes entry 11, which is empty, so the answer is 0.
  return DrawShape(port, bullet + MARKER_BULLET_BASE, p, color);
}
