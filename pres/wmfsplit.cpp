// The metafile splitter. The walk keeps its own small copy of the playback
// state (window, current position, pen, brush, font, text colour and
// alignment, background colour) and makes one drawing object per drawing
// record. Records that no object stands for (bitmaps, regions, clipping,
// palettes, escapes) are read past.
#include "pres/wmfsplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/dbg.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "graphics/sysutils.h"
#include "pres/gpage.h"
#include "pres/presedit.h"

namespace {

// Plays the records of a metafile against a small playback state and, in split mode, makes a page
// object for a drawing record; in text mode the strings go to a callback instead. MfsSplitObject
// and MfsEnumText fill an MfsState and hand it to Walk, which steps through the records and passes
// them to Run one at a time. Run either changes the state or calls a drawing helper, which maps
// window coordinates into the frame of the original object, builds its attributes from the
// selected pen and brush, and ends in Placed. Window and object records must take effect in file
// order, since later records rely on what they left behind. The mapping and angle helpers at the
// end keep no state.
constexpr double kTwoPi = 6.283185307179586;

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536. Coordinates wrap here
// instead of saturating.
int16_t Lo16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// One parsed record: its function and its parameter words, inside the bits.
struct Rec {
  uint16_t fn;
  const uint8_t* p;  // parameters
  uint32_t words;    // parameter words
  // Builds the word from two bytes, low byte first, so the record may start at an odd address.
  // Nothing is checked here: the caller must know that i is below words.
  uint16_t W(uint32_t i) const { return static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)); }
  int16_t S(uint32_t i) const { return static_cast<int16_t>(W(i)); }
  // Low word first. It reads words i and i + 1, so both must lie inside the record.
  uint32_t L(uint32_t i) const { return W(i) | (static_cast<uint32_t>(W(i + 1)) << 16); }
};

struct LogPen {
  uint16_t style;
  int16_t width;
  uint32_t colour;
};
struct LogBrush {
  uint16_t style;
  uint32_t colour;
  uint16_t hatch;
};
struct LogFont {
  int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0;
  // One byte more than the 32 that are ever copied in. With the zero fill, the name stays
  // terminated even at full length.
  char face[33] = {};
};

// An object table entry: kind and, for pens, brushes and fonts, what they say.
struct Entry {
  uint16_t kind = 0;  // 0 free, 1 brush, 2 pen, 3 font, 4 palette, 5/6 pattern brush, 7 bitmap, 8 region, 9 brush
  LogPen pen{};
  LogBrush brush{};
  LogFont font{};
};

// The pen, brush and font pointers aim into the object table or at patternBrush inside this
// struct. They hold because Walk sizes the table once, before the first record, and because the
// state is passed by reference and not copied.
struct MfsState {
  PresInst* pres = nullptr;
  GPage* page = nullptr;
  OogsObject* object = nullptr;
  MfsRect frame{};
  // Starts one unit wide and high, not empty, so that mapping works before a window record
  // arrives. MfsMapPoints leaves points unmapped when a side is zero.
  MfsRect window{0, 0, 1, 1};  // left, top, right, bottom
  std::vector<Entry> objects;
  OogsObject* reference = nullptr;
  uint16_t patternCount = 0;
  // Shared by all pattern brushes: selecting one rewrites the hatch here. As it lives outside the
  // table, deleting the table entry does not take the brush away.
  LogBrush patternBrush{5, 0, 0};
  const LogPen* pen = nullptr;
  const LogBrush* brush = nullptr;
  const LogFont* font = nullptr;
  uint16_t textAlign = 8;
  uint32_t textColour = 0;
  // Already an index into the colour table, unlike textColour, which stays a raw colour until a
  // text is made.
  uint16_t backColour = 12;
  int16_t curX = 0, curY = 0;
  MfTextProc textCallback = nullptr;
  void* textContext = nullptr;
  bool splitMode = false;
  bool textMode = false;
};

// Objects are made in the current page's context.
OogsContext* Ctx(const MfsState& s) {
  return s.pres && s.pres->currentContext ? s.pres->currentContext : (s.page ? s.page->context : nullptr);
}

// The colour library's entry nearest to a colour (indexes 18 to 273 of the
// presentation's colour table, as the palette numbers them).
uint16_t Nearest(const MfsState& s, uint32_t colour) {
  // The search starts 18 entries into the table, so its answer has to be shifted back: a hit at 5
  // gives index 23.
  constexpr int kPalette = 18, kLibrary = 256;
  // Without a colour table every colour becomes index 0.
  if (s.pres == nullptr || s.pres->palColors == nullptr) return 0;
  const int32_t i = SysNearestColorIndex(reinterpret_cast<const uint32_t*>(s.pres->palColors) + kPalette, kLibrary,
                                         colour & 0xFFFFFF);
  // A negative answer from the search is taken as the first library entry, index 18.
  return static_cast<uint16_t>(kPalette + std::max<int32_t>(i, 0));
}

void MapPts(const MfsState& s, POINT* p, int n) { MfsMapPoints(static_cast<int16_t>(n), p, s.window, s.frame); }

// Gives magnitudes, never a signed offset, because MfsMapExtent drops the sign. The inputs wrap to
// 16 bits first.
SIZE MapSize(const MfsState& s, int32_t w, int32_t h) {
  SIZE size{Lo16(w), Lo16(h)};
  MfsMapExtent(&size, s.window, s.frame);
  return size;
}

LineAttr EdgeOf(const MfsState& s) {
  // Stands in when no pen is selected, or the selected one was deleted: style 0, one unit wide,
  // colour 0.
  const LogPen none{0, 1, 0};
  const LogPen& pen = s.pen ? *s.pen : none;
  LineAttr line{};
  uint8_t style = 7;
  switch (pen.style) {
    case 1: style = 5; break;
    case 2: style = 1; break;
    case 3: style = 3; break;
    case 4: style = 6; break;
    case 5: style = 8; break;
    default: style = 7; break;
  }
  line.style = style;
  static constexpr int kWidths[8] = {1, 13, 25, 37, 49, 61, 73, 85};
  // Pen widths are mapped along the horizontal axis alone, whatever the direction of the line. A
  // negative width counts by its size.
  const int32_t w = std::abs(static_cast<int32_t>(MapSize(s, std::abs(static_cast<int32_t>(pen.width)), 0).cx));
  // Finds the first table width that is not smaller than the mapped one. A width of 20 passes 1
  // and 13 and stops at 25, so i is 2; 0 and 1 both stop at i = 0.
  int i = 0;
  while (i < 8 && kWidths[i] < w) ++i;
  // A pen wider than the last entry takes the widest line.
  i = std::min(i, 7);
  const double scale = s.pres ? s.pres->pageScale * 0.01329 : 0;
  // The narrowest step, a missing presentation and a page scale that is not positive all give the
  // thin line. This also keeps the division below away from zero.
  if (i == 0 || scale <= 0) {
    line.width = LINE_WIDTH_THIN;
  } else {
    const double width = kWidths[i] / scale;
    // The clamp keeps the value inside the byte before the fraction is cut off.
    line.width = static_cast<uint8_t>(std::clamp(width, 1.0, 254.0));
  }
  line.color = Nearest(s, pen.colour);
  return line;
}

FillAttr AreaOf(const MfsState& s) {
  // With no brush selected the area is treated like brush style 1, which gives fill style 15.
  const LogBrush hollow{1, 0, 0};
  const LogBrush& b = s.brush ? *s.brush : hollow;
  FillAttr fill{};
  uint32_t colour = b.colour;
  switch (b.style) {
    case 0: fill.style = 16; break;
    case 1: fill.style = 15; break;
    case 2:
      switch (b.hatch) {
        case 0: fill.style = 10; break;
        case 1: fill.style = 9; break;
        case 2: fill.style = 11; break;
        case 3: fill.style = 13; break;
        case 4: fill.style = 12; break;
        case 5: fill.style = 14; break;
        default: fill.style = 9; break;
      }
      break;
    case 3: fill.style = 15; break;
    case 5:
      // For style 5 the hatch field is the fill style itself. Select puts a number from 1 to 7
      // there for a pattern brush.
      fill.style = static_cast<uint8_t>(b.hatch);
      // A pattern whose colour lands on the same table entry as the background could not be seen,
      // so the colour is inverted. Colour 0 on a background of that entry becomes 0xFFFFFF, since
      // Nearest masks off the top byte.
      if (Nearest(s, colour) == s.backColour) colour = ~colour;
      break;
    default: fill.style = 16; break;
  }
  fill.foreground = Nearest(s, colour);
  fill.background = s.backColour;
  return fill;
}

// Places a new object directly behind the reference, so later records lie in
// front of earlier ones and the whole takes the metafile object's place.
bool Placed(MfsState& s, OogsObject* o) {
  // A failed creation becomes false here, and Run passes that on, so the walk stops at the first
  // object that cannot be made.
  if (o == nullptr) return false;
  if (s.reference) OogsReorder(o, s.reference, 2);
  OogsSelect(o);
  return true;
}

RectStyle StyleOf(const MfsState& s) {
  RectStyle st{};
  st.base = ATTR_BASE_DEFAULT;
  st.line = EdgeOf(s);
  st.fill = AreaOf(s);
  return st;
}

bool Box(MfsState& s, const Rec& r, int kind) {  // 0 rectangle, 1 round rectangle, 2 ellipse
  // A round rectangle record starts with two words for the corner, which moves its four
  // coordinates up by two.
  const uint32_t at = kind == 1 ? 2 : 0;
  // The coordinates are stored last to first: bottom, right, top, left. The first point is
  // therefore left and top, the second right and bottom.
  POINT p[2] = {{r.S(at + 3), r.S(at + 2)}, {r.S(at + 1), r.S(at)}};
  MapPts(s, p, 2);
  // The corners are sorted after the mapping because the mapping can flip an axis. Page boxes
  // carry the larger y as top.
  RECT box{std::min(p[0].x, p[1].x), std::max(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::min(p[0].y, p[1].y)};
  RectStyle st = StyleOf(s);
  if (kind == 1) {
    st.rounded = 1;
    const SIZE corner = MapSize(s, r.S(1), r.S(0));
    // Half the mapped corner width in steps of 200: a mapped width of 2000 gives 5. The clamp
    // keeps the result inside the byte.
    st.corner = static_cast<uint8_t>(std::clamp<int32_t>((corner.cx / 2) / 200, 0, 254));
  } else if (kind == 2) {
    st.rounded = 1;
    st.corner = 1;
  }
  OogsObject* o = kind == 2 ? EllipseCreate(Ctx(s), &box, &st) : RectCreate(Ctx(s), &box, &st);
  return Placed(s, o);
}

bool Poly(MfsState& s, std::vector<POINT> pts, bool closed) {
  // An empty point list makes no object but counts as success, so the walk goes on.
  if (pts.empty()) return true;
  MapPts(s, pts.data(), static_cast<int>(pts.size()));
  const LineAttr line = EdgeOf(s);
  FillAttr fill{};
  if (closed) {
    fill = AreaOf(s);
  } else {
    // An open line has no area, so the selected brush is ignored and the fill gets the style that
    // AreaOf gives a hollow brush.
    fill.style = 15;
    fill.background = s.backColour;
  }
  // The first point goes in on its own and the rest as an array, hence the count less one. A
  // single point passes a count of 0.
  OogsObject* o = PolyCreate(Ctx(s), closed ? POLY_KIND_POLYGON : POLY_KIND_LINE, &pts[0],
                             static_cast<uint16_t>(pts.size() - 1), pts.data() + 1, &fill, &line);
  if (o == nullptr) return false;
  if (closed) {
    OogsSetAttr(o, ATTR_CLOSED, 1);
  } else {
    OogsSetAttr(o, ATTR_MARKERSHOWN, 1);
    OogsSetAttr(o, ATTR_MARKERSYMBOL, 0);
  }
  return Placed(s, o);
}

bool ArcOrPie(MfsState& s, const Rec& r, bool pie) {
  // Parameters run last to first here too: the box is in words 7 to 4, the start point in 3 and 2,
  // the end point in 1 and 0.
  const int32_t left = r.S(7), top = r.S(6), right = r.S(5), bottom = r.S(4);
  const int32_t sx = r.S(3), sy = r.S(2), ex = r.S(1), ey = r.S(0);
  const int32_t rx = std::abs(left - right) / 2, ry = std::abs(top - bottom) / 2;
  const int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
  double a0 = 0, a1 = 0;
  // A start or end point on the centre has no direction, and equal angles leave no arc to draw.
  // Both cases return false.
  if (!MfsPointAngle(sx - cx, sy - cy, &a0) || !MfsPointAngle(ex - cx, ey - cy, &a1) || a0 == a1) return false;
  const double mid = MfsMidAngle(a0, a1);
  // Start, end, a point on the way between them, and the centre. They are computed in window units
  // and mapped together, so they stay consistent with each other.
  POINT p[4] = {{Lo16(sx), Lo16(sy)},
                {Lo16(ex), Lo16(ey)},
                {Lo16(cx + static_cast<int32_t>(rx * std::cos(mid))), Lo16(cy + static_cast<int32_t>(rx * std::sin(mid)))},
                {Lo16(cx), Lo16(cy)}};
  MapPts(s, p, 4);
  const SIZE radii = MapSize(s, rx, ry);
  const LineAttr line = EdgeOf(s);
  const FillAttr fill = AreaOf(s);
  OogsObject* o = nullptr;
  if (!pie) {
    o = ArcCreateCurve(Ctx(s), p[0], p[1], p[2], &fill, &line);
  } else {
    // Checked again after the mapping, since rounding to whole page units can pull a start or end
    // point onto the centre.
    if ((p[0].x == p[3].x && p[0].y == p[3].y) || (p[1].x == p[3].x && p[1].y == p[3].y)) return false;
    // The start angle is measured against a helper point one unit to the right of the centre, so
    // it is relative to the positive x axis.
    const double start = MfsAngleBetween(p[3], POINT{Lo16(p[3].x + 1), p[3].y}, p[0]);
    const double sweep = MfsAngleBetween(p[3], p[0], p[1]);
    if (sweep == 0) return false;
    o = PolyCreateArc(Ctx(s), &p[3], static_cast<int16_t>(radii.cx), static_cast<int16_t>(radii.cy), start,
                      sweep, &fill, &line);
  }
  if (o == nullptr) return false;
  OogsSetAttr(o, ATTR_CLOSED, pie ? 1 : 0);
  return Placed(s, o);
}

// Text of TEXTOUT, EXTTEXTOUT and DRAWTEXT; `rect` holds two points for DRAWTEXT.
bool Text(MfsState& s, const char* text, uint32_t length, POINT a, POINT b, bool hasRect, uint16_t format) {
  // The text points into the metafile bits and carries no terminator of its own, so the callback
  // has to go by the length. A zero from the callback ends the walk; with no callback set the walk
  // simply continues.
  if (s.textMode) return s.textCallback == nullptr ||
                         s.textCallback(s.pres, s.textContext, text, static_cast<uint16_t>(length)) != 0;
  POINT p[2] = {a, b};
  MapPts(s, p, hasRect ? 2 : 1);
  // A text without a rectangle gets a box of no width or height at its reference point.
  if (!hasRect) p[1] = p[0];
  RECT box{std::min(p[0].x, p[1].x), std::max(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::min(p[0].y, p[1].y)};
  RectStyle st{};
  st.base = ATTR_BASE_DEFAULT;
  st.line = EdgeOf(s);
  st.line.style = 8;
  st.fill = AreaOf(s);
  OogsObject* o = TextObjCreateStyled(Ctx(s), &box, &st);
  if (o == nullptr) return false;
  // The defaults go in first so that the font's attributes below replace them. If no font is
  // selected, the defaults for alignment, colour and size stay.
  PresEdit().attrApplyDefaults(s.pres, s.page, o);
  if (s.font != nullptr) {
    int horizontal = 1, vertical = 0;
    if (hasRect && format != 0) {
      // Bit 2 is tested before bit 1, so a format of 3 gives 0. A format of 0 does not come here
      // and uses the alignment set by record 0x012E.
      horizontal = (format & 2) ? 0 : (format & 1) ? 2 : 1;
      vertical = (format & 8) ? 1 : 0;
    } else {
      horizontal = (s.textAlign & 6) == 6 ? 2 : (s.textAlign & 6) == 2 ? 0 : 1;
      vertical = (s.textAlign & 0x18) ? 1 : 0;
    }
    OogsSetAttr(o, 64, 1);
    OogsSetAttr(o, 49, vertical);
    OogsSetAttr(o, 50, horizontal);
    OogsSetAttr(o, 26, Nearest(s, s.textColour));
    OogsSetAttr(o, 31, s.font->escapement);
    // The emphasis values are added as separate bits: italic with a weight of 700 gives 0x21.
    const int emphasis = (s.font->italic ? 1 : 0) + (s.font->underline ? 2 : 0) + (s.font->strikeOut ? 0x10 : 0) +
                         (s.font->weight > 550 ? 0x20 : 0);
    OogsSetAttr(o, 22, emphasis);
    if (s.font->face[0]) OogsSetAttr(o, 77, reinterpret_cast<OogsLong>(s.font->face));
    int32_t size = 0;
    if (s.font->height != 0) {
      size = MapSize(s, 0, std::abs(static_cast<int32_t>(s.font->height))).cy;
      // For a negative height the mapped size is reduced to the ascent's share of the line. With
      // ascent 12, height 15 and external leading 1, a size of 160 becomes 160 * 12 / 16 = 120.
      if (s.font->height < 0 && s.pres->hdcDraw) {
        TEXTMETRIC tm{};
        if (GetTextMetrics(s.pres->hdcDraw, &tm) && tm.tmHeight + tm.tmExternalLeading > 0)
          size = size * tm.tmAscent / (tm.tmHeight + tm.tmExternalLeading);
      }
    }
    // A size of 0, from a font without a height or one that maps to nothing, leaves the default
    // size alone.
    if (size != 0) OogsSetAttr(o, 32, size);
  }
  TextObjAppendLevelText(o, text, length, 1);
  OogsSetAttr(o, ATTR_PENSTYLE, 8);
  // The brush's fill passed at creation is replaced by the hollow style, so the text box does not
  // cover what lies behind it.
  OogsSetAttr(o, ATTR_FILLSTYLE, 15);
  return Placed(s, o);
}

void Select(MfsState& s, uint16_t index) {
  // A bad index is reported and skipped; the current pen, brush and font stay as they were and the
  // walk goes on.
  if (index >= s.objects.size()) {
    DbgReport("Select obj out of range");
    return;
  }
  Entry& e = s.objects[index];
  switch (e.kind) {
    case 1: s.brush = &e.brush; break;
    case 2: s.pen = &e.pen; break;
    case 3: s.font = &e.font; break;
    case 5:
    case 6:
      ++s.patternCount;
      // Pattern bitmaps are not read, so selections cycle through seven fills to look different
      // from each other: the first gives 2, the sixth 7, the seventh 1. Selecting the same object
      // again also moves on.
      s.patternBrush.hatch = static_cast<uint16_t>(s.patternCount % 7 + 1);
      s.brush = &s.patternBrush;
      break;
    default: break;
  }
}

// Metafile records name objects by slot number, and a new object takes the lowest free slot. Kinds
// that are never drawn must go through here as well, or later indexes would point at the wrong
// entries. With a full table the object is dropped.
void Create(MfsState& s, uint16_t kind, const Entry& made) {
  for (Entry& e : s.objects)
    if (e.kind == 0) {
      e = made;
      e.kind = kind;
      return;
    }
}

// The words a counted list of points needs, checked against the record.
bool Points(const Rec& r, uint32_t at, uint32_t count, std::vector<POINT>& out) {
  // Computed in 64 bits so that a large count cannot wrap past the test. Three points starting at
  // word 1 need 7 words.
  if (at + 2 * static_cast<uint64_t>(count) > r.words) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = POINT{r.S(at + 2 * i), r.S(at + 2 * i + 1)};
  return true;
}

// Runs one record: false ends the walk. A record too short for its parameters
// ends it too: the bits are not what they say.
bool Run(MfsState& s, const Rec& r) {
  auto need = [&](uint32_t n) { return r.words >= n; };
  switch (r.fn) {
    // Turned into a table index right away, because the fills compare against the index.
    case 0x0201: if (!need(2)) return false; s.backColour = Nearest(s, r.L(0)); return true;
    case 0x0209: if (!need(2)) return false; s.textColour = r.L(0); return true;
    case 0x020B:  // SETWINDOWORG
      if (!need(2)) return false;
      // The origin is set, and the right and bottom move by it.
      s.window.x1 = r.S(1);
      s.window.y1 = r.S(0);
      s.window.x2 = Lo16(s.window.x2 + r.S(1));
      s.window.y2 = Lo16(s.window.y2 + r.S(0));
      return true;
    case 0x020C:  // SETWINDOWEXT
      if (!need(2)) return false;
      // The extent is added to the edges already there: a fresh window with x2 = 1 and an extent
      // of 1000 ends at x2 = 1001. The y value comes first in the record.
      s.window.x2 = Lo16(s.window.x2 + r.S(1));
      s.window.y2 = Lo16(s.window.y2 + r.S(0));
      return true;
    case 0x020F:  // OFFSETWINDOWORG
      if (!need(2)) return false;
      s.window.x1 = Lo16(s.window.x1 + r.S(1));
      s.window.y1 = Lo16(s.window.y1 + r.S(0));
      return true;
    case 0x0410:  // SCALEWINDOWEXT
      if (!need(4)) return false;
      // A zero divisor on either axis leaves both axes unchanged.
      if (r.W(2) != 0 && r.W(0) != 0) {
        // Multiplying before dividing keeps the precision, and a product of two 16-bit values fits
        // in 32 unsigned bits. An x2 of 1000 scaled by 1 over 2 becomes 500.
        s.window.x2 = Lo16(static_cast<uint16_t>(s.window.x2) * static_cast<uint32_t>(r.W(3)) / r.W(2));
        s.window.y2 = Lo16(static_cast<uint16_t>(s.window.y2) * static_cast<uint32_t>(r.W(1)) / r.W(0));
      }
      return true;
    case 0x0214: if (!need(2)) return false; s.curX = r.S(1); s.curY = r.S(0); return true;
    case 0x0213: {  // LINETO
      if (!need(2)) return false;
      const POINT from{s.curX, s.curY}, to{r.S(1), r.S(0)};
      // The position moves in text mode too, so the state does not depend on the mode. The old
      // position was saved just before as the line's start.
      s.curX = r.S(1);
      s.curY = r.S(0);
      return !s.splitMode || Poly(s, {from, to}, false);
    }
    // Outside split mode the shape records are still checked for length but make nothing.
    case 0x041B: if (!need(4)) return false; return !s.splitMode || Box(s, r, 0);
    case 0x061C: if (!need(6)) return false; return !s.splitMode || Box(s, r, 1);
    case 0x0418: if (!need(4)) return false; return !s.splitMode || Box(s, r, 2);
    case 0x0817: if (!need(8)) return false; return !s.splitMode || ArcOrPie(s, r, false);
    case 0x081A: if (!need(8)) return false; return !s.splitMode || ArcOrPie(s, r, true);
    case 0x0325:
    case 0x0324: {
      if (!need(1)) return false;
      std::vector<POINT> pts;
      if (!Points(r, 1, r.W(0), pts)) return false;
      return !s.splitMode || Poly(s, pts, r.fn == 0x0324);
    }
    case 0x0538: {  // POLYPOLYGON
      if (!need(1)) return false;
      const uint32_t n = r.W(0);
      if (!need(1 + n)) return false;
      // The points follow the table of counts. With two polygons of 3 and 4 points, the first
      // starts at word 3 and the second at word 9.
      uint32_t at = 1 + n;
      for (uint32_t i = 0; i < n; ++i) {
        std::vector<POINT> pts;
        if (!Points(r, at, r.W(1 + i), pts)) return false;
        at += 2 * r.W(1 + i);
        // The polygons of one record become separate objects.
        if (s.splitMode && !Poly(s, pts, true)) return false;
      }
      return true;
    }
    case 0x0521: {  // TEXTOUT: length, string, y, x
      if (!need(1)) return false;
      // Strings are padded to whole words. A length of 5 takes 3 words, which puts y at word 4 and
      // x at word 5.
      const uint32_t length = r.W(0), words = (length + 1) / 2;
      if (!need(1 + words + 2)) return false;
      const POINT at{r.S(2 + words), r.S(1 + words)};
      return Text(s, reinterpret_cast<const char*>(r.p + 2), length, at, at, false, 0);
    }
    case 0x0A32: {  // EXTTEXTOUT: y, x, length, options, [rectangle], string, [spacing]
      if (!need(4)) return false;
      const uint32_t length = r.W(2), options = r.W(3);
      // With either option bit set, a rectangle of four words stands before the string, which then
      // starts at word 8 instead of 4. The rectangle itself is not used.
      const uint32_t at = ((options & 6) != 0 && r.words > 8) ? 8 : 4;
      if (!need(at + (length + 1) / 2)) return false;
      const POINT p{r.S(1), r.S(0)};
      return Text(s, reinterpret_cast<const char*>(r.p + 2 * at), length, p, p, false, 0);
    }
    case 0x062F: {  // DRAWTEXT: format, length, rectangle, string
      if (!need(6)) return false;
      const uint32_t length = r.W(1);
      if (!need(6 + (length + 1) / 2)) return false;
      // The string starts 12 bytes in, behind the six fixed words. This rectangle is stored left,
      // top, right, bottom, not reversed as in the shape records.
      return Text(s, reinterpret_cast<const char*>(r.p + 12), length, POINT{r.S(2), r.S(3)}, POINT{r.S(4), r.S(5)},
                  true, r.W(0));
    }
    case 0x012E: if (!need(1)) return false; s.textAlign = r.W(0); return true;
    case 0x012D: if (!need(1)) return false; Select(s, r.W(0)); return true;
    case 0x01F0:  // DELETEOBJECT: an index outside the table is ignored
      if (!need(1)) return false;
      if (r.W(0) < s.objects.size()) {
        Entry& e = s.objects[r.W(0)];
        // The pointers are cleared before the slot is freed. Otherwise the next object created in
        // that slot would silently become the current pen, brush or font.
        if (s.pen == &e.pen) s.pen = nullptr;
        if (s.brush == &e.brush) s.brush = nullptr;
        if (s.font == &e.font) s.font = nullptr;
        e = Entry{};
      }
      return true;
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      if (!need(4)) return false;
      Entry e;
      e.brush = LogBrush{r.W(0), r.L(1), r.W(3)};
      Create(s, 1, e);
      return true;
    }
    case 0x02FA: {  // CREATEPENINDIRECT
      if (!need(5)) return false;
      Entry e;
      // The width is a point of two words and its second word is passed over, so the colour starts
      // at word 3.
      e.pen = LogPen{r.W(0), r.S(1), r.L(3)};
      Create(s, 2, e);
      return true;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT: the face name ends at its NUL or the record
      if (!need(9)) return false;
      Entry e;
      e.font.height = r.S(0);
      e.font.width = r.S(1);
      e.font.escapement = r.S(2);
      e.font.orientation = r.S(3);
      e.font.weight = r.S(4);
      e.font.italic = r.p[10];
      e.font.underline = r.p[11];
      e.font.strikeOut = r.p[12];
      // The name starts at byte 18, just behind the nine words required above, so the subtraction
      // cannot go below zero. A record of 11 words leaves room for 4 characters.
      const uint32_t room = std::min<uint32_t>(32, r.words * 2 - 18);
      for (uint32_t i = 0; i < room && r.p[18 + i] != 0; ++i) e.font.face[i] = static_cast<char>(r.p[18 + i]);
      Create(s, 3, e);
      return true;
    }
    // Stored without contents, just to hold the slot.
    case 0x00F7: Create(s, 4, Entry{}); return true;
    case 0x0142: Create(s, 5, Entry{}); return true;
    case 0x01F9: Create(s, 6, Entry{}); return true;
    case 0x02FD:
    case 0x06FE: Create(s, 7, Entry{}); return true;
    case 0x06FF: Create(s, 8, Entry{}); return true;
    case 0x00F8: Create(s, 9, Entry{}); return true;
    // Read past: modes, viewport, clipping, fills, blits, palettes, escapes.
    case 0x0102: case 0x0103: case 0x0104: case 0x0105: case 0x0106: case 0x0107: case 0x0108: case 0x020A:
    case 0x020D: case 0x020E: case 0x0211: case 0x0412: case 0x0415: case 0x0416: case 0x0419: case 0x061D:
    case 0x001E: case 0x041F: case 0x0220: case 0x0922: case 0x0B23: case 0x0626: case 0x0127: case 0x0228:
    case 0x0429: case 0x012A: case 0x012B: case 0x012C: case 0x0830: case 0x0231: case 0x0D33: case 0x0234:
    case 0x0035: case 0x0436: case 0x0037: case 0x0139: case 0x0940: case 0x0B41: case 0x0F43:
      return true;
    default:
      DbgReport("mfsplit: Unknown record");
      return false;
  }
}

int16_t Walk(MfsState& s, const uint8_t* bits, uint32_t size) {
  // The fixed header is 18 bytes, and the fields read below all lie inside it.
  if (bits == nullptr || size < 18) {
    DbgReport("Garbled metafile header");
    return 0;
  }
  const uint16_t type = static_cast<uint16_t>(bits[0] | (bits[1] << 8));
  if (type != 1 && type != 2) {
    DbgReport("Garbled metafile header");
    return 0;
  }
  // The header's object count fixes the table's size for the whole walk.
  s.objects.assign(static_cast<uint16_t>(bits[10] | (bits[11] << 8)), Entry{});
  const uint32_t headerWords = bits[6] | (bits[7] << 8) | (bits[8] << 16) | (static_cast<uint32_t>(bits[9]) << 24);
  // The walk stays inside the bits whatever the header's size says.
  uint64_t left = std::min<uint64_t>(headerWords > 9 ? headerWords - 9 : 0, (size - 18) / 2);
  uint32_t at = 18;
  // The smallest record is three words: two for its size and one for its function.
  while (left >= 3) {
    const uint8_t* b = bits + at;
    const uint32_t words = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    const uint16_t fn = static_cast<uint16_t>(b[4] | (b[5] << 8));
    if (fn == 0) break;
    // The size counts the record's own three leading words. A smaller one would not move the walk
    // forward, and a larger one than what is left would leave the bits.
    if (words < 3 || words > left) break;  // a record that cannot be walked past ends the walk
    const Rec r{fn, b + 6, words - 3};
    if (!Run(s, r)) break;
    at += words * 2;
    left -= words;
  }
  // A walk cut short by a bad record or a failed object also returns 1; just the header decides
  // between 0 and 1.
  return 1;
}

void Start(MfsState& s, PresInst* pres, GPage* page, OogsObject* object) {
  s.pres = pres;
  s.page = page;
  s.object = object;
  RECT box{};
  // The box is taken from the object's points when it has them, else from its bounding box. It is
  // sorted so that y1 is the top and not below y2.
  if (!OogsGetPoints(object, RP_BOX, &box)) OogsGetBox(object, &box);
  s.frame = MfsRect{Lo16(std::min(box.left, box.right)), Lo16(std::max(box.top, box.bottom)),
                    Lo16(std::max(box.left, box.right)), Lo16(std::min(box.top, box.bottom))};
}

}  // namespace

OogsContext* OogsFromPage(const MfsState& s);

namespace {}  // namespace

OogsContext* OogsFromPage(const MfsState& s) {
  return s.pres && s.pres->currentContext ? s.pres->currentContext : (s.page ? s.page->context : nullptr);
}

int16_t MfsSplitObject(PresInst* pres, const uint8_t* bits, uint32_t size, GPage* page, OogsObject* object,
                       uint16_t) {
  if (pres == nullptr || object == nullptr) return 0;
  MfsState s;
  Start(s, pres, page, object);
  // New objects go in next to the original, which stays in place; removing it is not done here.
  s.reference = object;
  s.splitMode = true;
  return Walk(s, bits, size);
}

int16_t MfsEnumText(PresInst* pres, const uint8_t* bits, uint32_t size, void*, OogsObject* object,
                    MfTextProc callback, void* context) {
  if (pres == nullptr) return 0;
  MfsState s;
  if (object) Start(s, pres, nullptr, object);
  // Set again because Start is skipped without an object. The frame then stays zero, which is
  // harmless as text mode maps nothing.
  s.pres = pres;
  s.textMode = true;
  s.textCallback = callback;
  s.textContext = context;
  return Walk(s, bits, size);
}

int MfsCheckBits(const uint8_t* bits, uint32_t size) {
  // 24 bytes are the header plus one record of three words, the least that can hold an end record.
  if (bits == nullptr || size < 24) return 0;
  const uint16_t type = static_cast<uint16_t>(bits[0] | (bits[1] << 8));
  const uint16_t headerSize = static_cast<uint16_t>(bits[2] | (bits[3] << 8));
  if ((type != 1 && type != 2) || headerSize != 9) return 0;
  uint32_t at = 18;
  while (at + 6 <= size) {
    const uint8_t* b = bits + at;
    const uint32_t words = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    const uint16_t fn = static_cast<uint16_t>(b[4] | (b[5] << 8));
    if (words < 3 || words > (size - at) / 2) return 0;
    // Success needs an end record that itself fits in the bits. This is stricter than Walk, which
    // accepts bits that run out without one.
    if (fn == 0) return 1;
    at += words * 2;
  }
  return 0;
}

// ---- Import geometry ------------------------------------------------------------------------

void MfsMapPoints(int16_t count, POINT* p, const MfsRect& src, const MfsRect& dst) {
  const int16_t sw = Lo16(src.x2 - src.x1), sh = Lo16(src.y1 - src.y2);
  // A window without width or height cannot be scaled, so the points keep their window values.
  if (sw == 0 || sh == 0 || p == nullptr) return;
  const int16_t tw = Lo16(dst.x2 - dst.x1), th = Lo16(dst.y1 - dst.y2);
  for (int16_t i = 0; i < count; ++i) {
    // The product comes before the division and cannot overflow, as both factors are 16 bits wide.
    // The quotient is cut towards zero.
    const int32_t x = static_cast<int32_t>(Lo16(p[i].x - src.x1)) * tw / sw;
    // y is measured from the bottom edges. Window 0, 0, 100, 100 onto frame 1000, 3000, 3000,
    // 1000: y = 25 gives -75 * 2000 / -100 = 1500, added to 1000 makes 2500, a quarter down from
    // the top.
    const int32_t y = static_cast<int32_t>(Lo16(p[i].y - src.y2)) * th / sh;
    p[i].x = Lo16(dst.x1 + x);
    p[i].y = Lo16(dst.y2 + y);
  }
}

void MfsMapExtent(SIZE* size, const MfsRect& src, const MfsRect& dst) {
  if (size == nullptr) return;
  // Mapping the origin along with the far corner and taking the difference removes the offsets of
  // window and frame and leaves the scale.
  POINT p[2] = {{0, 0}, {Lo16(size->cx), Lo16(size->cy)}};
  MfsMapPoints(2, p, src, dst);
  size->cx = std::abs(static_cast<int32_t>(p[1].x) - p[0].x);
  size->cy = std::abs(static_cast<int32_t>(p[1].y) - p[0].y);
}

namespace {
double Norm(double a) {
  double r = std::fmod(a, kTwoPi);
  // fmod keeps the sign of its argument, so a negative angle is moved up one turn: -pi/2 becomes
  // 3pi/2.
  if (r < 0) r += kTwoPi;
  return r;
}
}  // namespace

int16_t MfsPointAngle(int32_t dx, int32_t dy, double* out) {
  // No direction exists for a zero vector, and *out is left untouched, so callers must test the
  // result.
  if (dx == 0 && dy == 0) return 0;
  *out = Norm(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  return 1;
}

// Goes from a towards b in rising angle, so the order matters. From 3pi/2 to pi/2 the way is pi,
// and the middle is angle 0, not pi.
double MfsMidAngle(double a, double b) { return Norm(a + Norm(b - a) * 0.5); }

// A zero vector gives 0, and the cosine's argument is kept inside [-1, 1].
double MfsAngleBetween(POINT c, POINT p1, POINT p2) {
  const int32_t ux = Lo16(p1.x - c.x), uy = Lo16(p1.y - c.y), wx = Lo16(p2.x - c.x), wy = Lo16(p2.y - c.y);
  const double uu = static_cast<double>(ux) * ux + static_cast<double>(uy) * uy;
  const double ww = static_cast<double>(wx) * wx + static_cast<double>(wy) * wy;
  if (uu == 0 || ww == 0) return 0;
  const double dot = static_cast<double>(ux) * wx + static_cast<double>(uy) * wy;
  double a = std::acos(std::clamp(dot / std::sqrt(uu * ww), -1.0, 1.0));
  // acos gives just the size of the angle; the cross product supplies its sign, so the result lies
  // between -pi and pi. From (1, 0) to (0, 50) the cross product is 50 and the answer is +pi/2.
  if (static_cast<double>(wy) * ux - static_cast<double>(uy) * wx < 0) a = -a;
  return a;
}
