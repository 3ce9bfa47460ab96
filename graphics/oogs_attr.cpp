// The attribute block shared by rectangles, ellipses, polylines and chart series,
// the saved forms of line and fill records, point copying, and the handle-zone hit
// test of selection handles.
#include <cstring>

#include "graphics/oogs_internal.h"
#include "graphics/sysutils.h"

namespace {

// The first word of the map is its highest index and the entries follow it. If map[0] is 15, index
// 3 gives map[4], while index 16 comes back unchanged, as every index does without a map.
uint16_t MapColor(const OogsView* v, uint16_t i) {
  const uint16_t* map = v->colorMap;
  if (!map) return i;
  return i <= map[0] ? map[1 + i] : i;
}

// Writes a full OogsLong whatever the width of the attribute, so the caller's variable must be
// that large.
void Put(OogsLong* out, OogsLong v) { *out = v; }

}  // namespace

// Answers 0 for a code outside the block, which leaves out untouched. ATTR_LINE and ATTR_FILL copy
// a whole record to out; the other codes write one number.
int AttrBlockGet(uint16_t code, const FillAttr* fill, const LineAttr* line, const uint16_t* base, void* out) {
  auto* v = static_cast<OogsLong*>(out);
  switch (code) {
    case ATTR_LINECOLOR: Put(v, line->color); return 1;
    case ATTR_LINEWIDTH: Put(v, line->width); return 1;
    // The style byte holds the pen style in bits 0 to 3 and two separate fields in bits 4-5 and
    // 6-7.
    case ATTR_LINEBITS67: Put(v, (line->style >> 6) & 3); return 1;
    case ATTR_LINEBITS45: Put(v, (line->style >> 4) & 3); return 1;
    case ATTR_PENSTYLE: Put(v, line->style & 0x0F); return 1;
    case ATTR_LINESTYLEBYTE: Put(v, line->style); return 1;
    case ATTR_LINE: *static_cast<LineAttr*>(out) = *line; return 1;
    case ATTR_FILLFG: Put(v, fill->foreground); return 1;
    case ATTR_FILLBG: Put(v, fill->background); return 1;
    case ATTR_FILLSTYLE: Put(v, fill->style); return 1;
    case ATTR_FILL: *static_cast<FillAttr*>(out) = *fill; return 1;
    // In the base word bits 2-3 are one field, bits 4 to 12 the mask of nine handle bits, and bits
    // 13 to 15 the handle style.
    case ATTR_BASEBITS23: Put(v, (*base >> 2) & 3); return 1;
    case ATTR_HANDLEMASK: Put(v, (*base >> 4) & 0x1FF); return 1;
    case ATTR_HANDLESTYLE: Put(v, *base >> 13); return 1;
    case ATTR_BASEWORD:
    case ATTR_BASEWORDPTR: Put(v, *base); return 1;
    default: return 0;
  }
}

// The counterpart of AttrBlockGet. Record codes and ATTR_BASEWORDPTR take a pointer in value and
// answer 0 when it is null; the other codes take the number itself, cut to the width of the field.
int AttrBlockSet(uint16_t code, FillAttr* fill, LineAttr* line, uint16_t* base, OogsLong value) {
  const auto u = static_cast<uint32_t>(value);
  // Replaces one field and keeps its neighbours: byte 0xC5 with shift 4, mask 3 and value 2
  // becomes 0xE5.
  auto bits = [](uint8_t byte, int shift, uint8_t mask, uint32_t v) {
    return static_cast<uint8_t>((byte & ~(mask << shift)) | ((v & mask) << shift));
  };
  switch (code) {
    case ATTR_LINECOLOR: line->color = static_cast<uint16_t>(u); return 1;
    case ATTR_LINEWIDTH: line->width = static_cast<uint8_t>(u); return 1;
    case ATTR_LINEBITS67: line->style = bits(line->style, 6, 3, u); return 1;
    case ATTR_LINEBITS45: line->style = bits(line->style, 4, 3, u); return 1;
    case ATTR_PENSTYLE: line->style = bits(line->style, 0, 0x0F, u); return 1;
    case ATTR_LINESTYLEBYTE: line->style = static_cast<uint8_t>(u); return 1;
    case ATTR_LINE:
      if (!value) return 0;
      *line = *OogsAs<const LineAttr>(value);
      return 1;
    case ATTR_FILLFG: fill->foreground = static_cast<uint16_t>(u); return 1;
    case ATTR_FILLBG: fill->background = static_cast<uint16_t>(u); return 1;
    case ATTR_FILLSTYLE: fill->style = static_cast<uint8_t>(u); return 1;
    case ATTR_FILL:
      if (!value) return 0;
      *fill = *OogsAs<const FillAttr>(value);
      return 1;
    case ATTR_BASEBITS23: *base = static_cast<uint16_t>((*base & ~0x000C) | ((u & 3) << 2)); return 1;
    case ATTR_HANDLEMASK: *base = static_cast<uint16_t>((*base & ~0x1FF0) | ((u & 0x1FF) << 4)); return 1;
    case ATTR_HANDLESTYLE: *base = static_cast<uint16_t>((*base & 0x1FFF) | ((u & 7) << 13)); return 1;
    case ATTR_BASEWORD: *base = static_cast<uint16_t>(u); return 1;
    case ATTR_BASEWORDPTR:
      if (!value) return 0;
      *base = *OogsAs<const uint16_t>(value);
      return 1;
    default: return 0;
  }
}

// Writes the record with its own length as the first byte and answers the position after it. With
// a colour map the colour is one mapped byte and the record has 4 bytes, otherwise 5, so out needs
// room for the longer form.
uint8_t* SaveLineAttr(OogsView* view, uint8_t* out, const LineAttr* line) {
  // A thin line is stored as width 0, which LoadLineAttr turns back into LINE_WIDTH_THIN.
  const uint8_t width = line->width == LINE_WIDTH_THIN ? 0 : line->width;
  if (view->colorMap) {
    out[0] = 4;
    out[1] = width;
    out[2] = line->style & 0x0F;
    out[3] = static_cast<uint8_t>(MapColor(view, line->color));
    return out + 4;
  }
  out[0] = 5;
  out[1] = width;
  // Only the pen style is saved; the upper four bits are supplied by the view's options on
  // loading.
  out[2] = line->style & 0x0F;
  out[3] = static_cast<uint8_t>(line->color);
  out[4] = static_cast<uint8_t>(line->color >> 8);
  return out + 5;
}

// Works like SaveLineAttr, but the length is 4 with a colour map and 6 without, because two
// colours are stored.
uint8_t* SaveFillAttr(OogsView* view, uint8_t* out, const FillAttr* fill) {
  if (view->colorMap) {
    out[0] = 4;
    out[1] = static_cast<uint8_t>(MapColor(view, fill->foreground));
    out[2] = static_cast<uint8_t>(MapColor(view, fill->background));
    out[3] = fill->style;
    return out + 4;
  }
  out[0] = 6;
  out[1] = static_cast<uint8_t>(fill->foreground);
  out[2] = static_cast<uint8_t>(fill->foreground >> 8);
  out[3] = static_cast<uint8_t>(fill->background);
  out[4] = static_cast<uint8_t>(fill->background >> 8);
  out[5] = fill->style;
  return out + 6;
}

// The length byte tells which of the two forms follows. A null position, a wrong length or a
// record running past end gives null and leaves line unchanged, so calls can be chained and the
// result tested once.
const uint8_t* LoadLineAttr(OogsView* view, const uint8_t* in, const uint8_t* end, LineAttr* line) {
  if (!in || in >= end) return nullptr;
  const uint8_t n = in[0];
  if ((n != 5 && n != 4) || end - in < n) return nullptr;
  *line = view->options->line;
  line->width = in[1] == 0 ? LINE_WIDTH_THIN : in[1];
  line->style = static_cast<uint8_t>((line->style & 0xF0) | (in[2] & 0x0F));
  line->color = n == 5 ? static_cast<uint16_t>(in[3] | (in[4] << 8)) : MapColor(view, in[3]);
  return in + n;
}

// Follows the same rules as LoadLineAttr, telling the 6-byte form with full colours from the
// 4-byte form with mapped ones.
const uint8_t* LoadFillAttr(OogsView* view, const uint8_t* in, const uint8_t* end, FillAttr* fill) {
  if (!in || in >= end) return nullptr;
  const uint8_t n = in[0];
  if ((n != 6 && n != 4) || end - in < n) return nullptr;
  *fill = view->options->fill;
  if (n == 6) {
    fill->foreground = static_cast<uint16_t>(in[1] | (in[2] << 8));
    fill->background = static_cast<uint16_t>(in[3] | (in[4] << 8));
    fill->style = in[5];
  } else {
    fill->foreground = MapColor(view, in[1]);
    fill->background = MapColor(view, in[2]);
    fill->style = in[3];
  }
  return in + n;
}

// Stores each point as four bytes, x then y, low byte first; -2 becomes FE FF.
uint8_t* SavePoints(uint8_t* out, const POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    const auto x = static_cast<uint16_t>(points[i].x), y = static_cast<uint16_t>(points[i].y);
    *out++ = static_cast<uint8_t>(x);
    *out++ = static_cast<uint8_t>(x >> 8);
    *out++ = static_cast<uint8_t>(y);
    *out++ = static_cast<uint8_t>(y >> 8);
  }
  return out;
}

// Checks no bounds: the caller must know that four bytes per point are there. The cast to 16 bits
// restores the sign, so FE FF reads as -2.
const uint8_t* LoadPoints(POINT* out, const uint8_t* in, int count) {
  for (int i = 0; i < count; ++i) {
    out[i].x = static_cast<int16_t>(in[0] | (in[1] << 8));
    out[i].y = static_cast<int16_t>(in[2] | (in[3] << 8));
    in += 4;
  }
  return in;
}

// Finds the one handle that the mouse position could mean, then tests whether its mark meets the
// pick rectangle. On success the handle number stays in grabbedHandle, which OogsSendStretch
// requires to be nonzero.
int OogsHitHandle(OogsContext* context, const RECT* box, const RECT* pick, uint16_t mask) {
  OogsView* v = context->view;
  const POINT m = v->mouse;
  const int32_t w = box->right - box->left, h = box->top - box->bottom;
  // The outer quarters belong to the side handles. In a box from 0 to 100, x up to 25 is the left
  // column and x from 75 the right one.
  const int col = m.x <= box->left + w / 4 ? 0 : m.x >= box->right - w / 4 ? 2 : 1;
  const int row = m.y >= box->top - h / 4 ? 0 : m.y <= box->bottom + h / 4 ? 2 : 1;
  // Handles are numbered clockwise from the top left corner. The middle of the box has none of its
  // own and counts as the left one, 8.
  static constexpr int16_t kZones[3][3] = {{1, 2, 3}, {8, 8, 4}, {7, 6, 5}};
  const int16_t zone = kZones[row][col];
  // Handle n is enabled by bit n - 1 of the mask.
  if (mask & (1u << (zone - 1))) {
    v->grabbedHandle = zone;
    POINT c;
    OogsHandleOnBox(zone, box, &c);
    // The mark size is converted to logical units, so the area tested follows the view's scale.
    const int16_t hx = Int16Half(OogsLogicalLength(v, v->markX)), hy = Int16Half(OogsLogicalLength(v, v->markY));
    const RECT r{OogsClamp16(int32_t{c.x} - hx), OogsClamp16(int32_t{c.y} + hy), OogsClamp16(int32_t{c.x} + hx),
                 OogsClamp16(int32_t{c.y} - hy)};
    if (SysRectsIntersect(&r, pick)) return 1;
  }
  v->grabbedHandle = 0;
  return 0;
}
