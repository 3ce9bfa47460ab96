// The metafile writer: the current page, with the objects of its masters behind
// its own, as polygons, polylines, markers and texts in 16-bit integer VDCs, with
// a colour table holding the presentation's palette and attribute elements
// written only where a value changes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/loadres.h"
#include "edit/arrange.h"
#include "edit/palette.h"
#include "files/cgm.h"
#include "files/cgm_int.h"
#include "files/filters/decomp.h"
#include "files/filtgeom.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "text/fm.h"
#include "text/te.h"

namespace {

// Engine line style (0-9) to line type; styles past the table draw solid.
int16_t LineType(int style) {
  // Style 8 comes out as type 1 here, since hiding is done elsewhere: EdgeAttrs switches the edge
  // off for it and Polyline draws no open line with it.
  static constexpr int16_t t[10] = {0, 3, -1, 4, -2, 2, 5, 1, 1, -3};
  return style >= 0 && style <= 9 ? t[style] : 1;
}
// Widths are in VDC units, because PictureHeader selects absolute width modes. Code 3 gives 105.
// Code 255 and negative codes give the thinnest line, 1, while 8 to 254 are held at 246.
int16_t Width(int code) {
  static constexpr int16_t w[8] = {1, 35, 70, 105, 141, 176, 211, 246};
  if (code == 255 || code < 0) return 1;
  return code <= 7 ? w[code] : 246;
}
// Engine area pattern (0-16) to hatch index; gradients and patterns past the
// table write no hatch.
int16_t HatchIndex(int pattern) {
  // FillAttrs deals with patterns 15 and 16 before it asks for a hatch, so their zero entries just
  // keep the table aligned with the pattern numbers.
  static constexpr int16_t h[17] = {0, -10, -11, -12, -13, -13, -14, -15, -15, 2, 1, 3, 5, 4, 6, 0, 0};
  return pattern >= 0 && pattern <= 16 ? h[pattern] : 0;
}
int16_t MarkerType(int symbol) {
  static constexpr int16_t m[11] = {0, 5, 2, -4, -1, -7, 3, -9, -8, 1, 4};
  return symbol >= 0 && symbol <= 10 ? m[symbol] : 0;
}
int16_t BulletMarker(int kind) {
  // Kinds outside the table fall back to -8, so an unknown bullet still gets a marker.
  static constexpr int16_t m[17] = {0, -8, -9, -8, -9, -8, -8, 2, -7, 5, -8, -8, -8, -8, -8, 4, 4};
  return kind >= 0 && kind <= 16 ? m[kind] : -8;
}

// The element stream being built; written to the file once complete.
class Out {
 public:
  // Begins an element; its parameters follow through the Put calls.
  void Begin(int cls, int id) {
    // Parameters are collected apart from the stream, because the element header carries their
    // length and can't be written until End knows it. Begin throws away whatever an unfinished
    // element had collected.
    m_cls = cls;
    m_id = id;
    m_params.clear();
  }
  // High byte first, low 16 bits only. Negative values go out in two's complement: -8 becomes FF
  // F8.
  void Word(int v) {
    m_params.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    m_params.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  void Point(POINT p) {
    Word(p.x);
    Word(p.y);
  }
  void Raw(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    m_params.insert(m_params.end(), b, b + n);
  }
  void String(const std::string& s) {
    // A length of 255 must take the long form, since that byte value is the mark for it. A string
    // of 300 characters starts FF 01 2C.
    if (s.size() < 255) {
      m_params.push_back(static_cast<uint8_t>(s.size()));
    } else {
      // The long form: the length word's top bit is clear, so one partition
      // holds the whole string (at most 32767 characters).
      m_params.push_back(255);
      Word(static_cast<int>(std::min<size_t>(s.size(), 0x7FFF)));
    }
    Raw(s.data(), std::min<size_t>(s.size(), 0x7FFF));
  }
  // Ends the element: short form up to 30 bytes, else long form, in partitions
  // of at most 32766 bytes for long parameter lists.
  void End() {
    if (m_params.size() % 2) m_params.push_back(0);
    const size_t n = m_params.size();
    // The header word holds the class in the top 4 bits, the id in the next 7 and the length in
    // the low 5. A polygon (class 4, id 7) of five points has 20 parameter bytes and starts with
    // 0x40F4.
    const int head = m_cls << 12 | m_id << 5;
    // Length 31 is the mark for the long form, so 30 is the longest list that the header word
    // itself can describe.
    if (n <= 30) {
      Put16(head | static_cast<int>(n));
      m_bytes.insert(m_bytes.end(), m_params.begin(), m_params.end());
      return;
    }
    Put16(head | 31);
    size_t at = 0;
    do {
      // A partition length has 15 bits, the top bit saying that more follows. 32766 is the largest
      // even number that fits, so later partitions still begin on a word boundary. A list of 40000
      // bytes goes out as 0xFFFE with 32766 bytes, then 0x1C42 with the remaining 7234.
      const size_t part = std::min<size_t>(n - at, 32766);
      const bool more = at + part < n;
      Put16((more ? 0x8000 : 0) | static_cast<int>(part));
      m_bytes.insert(m_bytes.end(), m_params.begin() + static_cast<ptrdiff_t>(at),
                     m_params.begin() + static_cast<ptrdiff_t>(at + part));
      at += part;
    } while (at < n);
  }
  // Suits elements made of 16-bit words alone; those with strings need Begin, Put calls and End.
  void Element(int cls, int id, std::initializer_list<int> words) {
    Begin(cls, id);
    for (int w : words) Word(w);
    End();
  }
  // Holds finished elements only. The reference is good for as long as the object lives.
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  void Put16(int v) {
    m_bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  int m_cls = 0, m_id = 0;
  std::vector<uint8_t> m_params;
  std::vector<uint8_t> m_bytes;
};

// As an int this is 32768, one past the largest int16_t, so no line type, width, hatch or marker
// from the tables above can equal it and the first use of each is written.
inline constexpr int kUnset = 0x8000;

class Writer {
 public:
  // The presentation is borrowed, not owned, and must not be null: CGMExport checks that before
  // making a Writer.
  explicit Writer(PresInst* pres) : m_pres(pres) { std::fill(std::begin(m_cache), std::end(m_cache), kUnset); }
  bool Write(const char* path);
  const std::vector<uint8_t>& Bytes() const { return m_out.Bytes(); }

 private:
  enum Cache { LINECOLOUR, LINETYPE, LINEWIDTH, EDGECOLOUR, EDGETYPE, EDGEWIDTH, EDGEVIS, INTERIOR, FILLCOLOUR,
               HATCH, MARKERTYPE, MARKERCOLOUR, MARKERSIZE, FONT, TEXTCOLOUR, HEIGHT, ALIGNH, ALIGNV, UPX, BASEX,
               CACHE_COUNT };
  // Records the new value as well as comparing it, so a caller that gets true must write the
  // element, or the cache and the file disagree from then on.
  bool Changed(Cache c, int v) {
    if (m_cache[c] == v) return false;
    m_cache[c] = v;
    return true;
  }
  // For attributes of class 5 with a single word as parameter; id is the element's number in that
  // class.
  void Attr(Cache c, int id, int v) {
    if (Changed(c, v)) m_out.Element(5, id, {v});
  }

  // Both axes are divided by the same extent, the longer side of the box, which keeps the
  // proportions. With m_left 0 and an extent of 20000, x = 20000 becomes 32767 and x = 4000 about
  // 6553. Write must have set m_left, m_bottom and m_extent before anything is drawn.
  POINT Vdc(POINT p) const {
    return POINT{filt::Clamp16((p.x - m_left) / m_extent * 32767.0), filt::Clamp16((p.y - m_bottom) / m_extent * 32767.0)};
  }
  // A height is the distance between two converted points, so the offset of the box's corner
  // cancels out.
  int VdcHeight(int h) const { return Vdc(POINT{0, filt::Low16(h)}).y - Vdc(POINT{0, 0}).y; }

  void Descriptor(const char* path);
  void PictureHeader();
  void WalkPage(GPage* page, int depth);
  void Object(OogsObject* o);
  void Chart(OogsObject* chart);
  void Box(OogsObject* o);
  void Polyline(OogsObject* o);
  void TextObject(OogsObject* o);

  void EdgeAttrs(int colour, int style, int width);
  void FillAttrs(int pattern, int colour);
  void MarkerAttrs(int size, int type, int colour);
  void Polygon(int id, const POINT* p, size_t n);
  uint16_t ColourOut(uint32_t v) const;
  // The palette's own colours: a file carries them whatever the screen shows
  // (in the output-colours mode it shows the printer's rendering).
  COLORREF Shown(uint32_t index) const {
    // A flagged value carries its colour in the low 24 bits; others are looked up in the palette.
    if (index & GPAGE_RGB_FLAG) return index & 0xFFFFFF;
    return PalColor(m_pres, index);
  }
  int Ascent(const char* face, int size) const;

  PresInst* m_pres;
  Out m_out;
  // What the file has in force at this point. It stays true because the line, edge, fill, marker
  // and text attributes all go through Changed.
  int m_cache[CACHE_COUNT];
  // Longer side of m_box, kept above zero because Vdc divides by it.
  double m_extent = 1;
  int m_left = 0, m_bottom = 0;
  RECT m_box{};
  // Table entries including the background's slot 0, so the highest index written is m_count - 1.
  int m_count = 0;
  std::vector<COLORREF> m_colours;
};

uint16_t Writer::ColourOut(uint32_t v) const {
  if (!(v & GPAGE_RGB_FLAG) && v >= 1 && v < static_cast<uint32_t>(m_count)) return static_cast<uint16_t>(v);
  // Colour index 0 is the picture's background, which readers paint with that
  // index's colour: palette colour 0 and colours past the table are written as
  // the nearest of entries 1 on (the library holds palette colour 0 too).
  const COLORREF c = v & GPAGE_RGB_FLAG ? v & 0xFFFFFF : Shown(v);
  // The search starts at the second entry, so its result is one short of the table index: a match
  // at m_colours[5] comes back as 4 and is written as 5.
  return static_cast<uint16_t>(1 + PalNearest(m_colours.data() + 1, m_count - 1, c));
}

// The pen is set twice, as edge and as line: filled polygons are outlined with the edge
// attributes, open polylines are drawn with the line attributes. Setting both lets the two kinds
// follow each other in any order.
void Writer::EdgeAttrs(int colour, int style, int width) {
  if (Changed(EDGECOLOUR, colour)) m_out.Element(5, 29, {colour});
  if (Changed(LINECOLOUR, colour)) m_out.Element(5, 4, {colour});
  Attr(EDGEVIS, 30, style == 8 ? 0 : 1);
  const int type = LineType(style), w = Width(width);
  if (Changed(EDGETYPE, type)) m_out.Element(5, 27, {type});
  if (Changed(LINETYPE, type)) m_out.Element(5, 2, {type});
  if (Changed(EDGEWIDTH, w)) m_out.Element(5, 28, {w});
  if (Changed(LINEWIDTH, w)) m_out.Element(5, 3, {w});
}

// Interior style 1 is solid, 4 empty and 3 hatched. The hatch index is touched only in the last
// case; after a solid fill the old index is still in force in the file, so the cached value
// remains right.
void Writer::FillAttrs(int pattern, int colour) {
  Attr(FILLCOLOUR, 23, colour);
  if (pattern == 16) {
    Attr(INTERIOR, 22, 1);
  } else if (pattern == 15) {
    Attr(INTERIOR, 22, 4);
  } else {
    Attr(INTERIOR, 22, 3);
    Attr(HATCH, 24, HatchIndex(pattern));
  }
}

void Writer::MarkerAttrs(int size, int type, int colour) {
  Attr(MARKERCOLOUR, 8, colour);
  Attr(MARKERTYPE, 6, type);
  Attr(MARKERSIZE, 7, size);
}

// The id picks the primitive: 1 polyline, 3 markers, 7 polygon. No point count is written, as
// readers take it from the element's length.
void Writer::Polygon(int id, const POINT* p, size_t n) {
  m_out.Begin(4, id);
  for (size_t i = 0; i < n; ++i) m_out.Point(Vdc(p[i]));
  m_out.End();
}

void Writer::Descriptor(const char* path) {
  m_out.Begin(0, 1);
  m_out.String(std::string(path).substr(0, 255));
  m_out.End();
  m_out.Element(1, 1, {1});
  const char* desc = LoadResString(2, 236);
  m_out.Begin(1, 2);
  m_out.String(desc && *desc ? desc : "Vexamo Graphics Metafile Version 1.0");
  m_out.End();
  m_out.Element(1, 3, {0});
  m_out.Element(1, 4, {16});
  // From here the precisions are set to 16 bits for integers, indexes, colours and colour indexes
  // alike, which is what lets Word serve for all of them.
  m_out.Element(1, 5, {1, 16, 16});
  m_out.Element(1, 6, {16});
  m_out.Element(1, 7, {16});
  m_out.Element(1, 8, {16});
  // Needs m_count, so Write works out the colour table before calling Descriptor.
  m_out.Element(1, 9, {m_count - 1});
  // Colour components run from 0 to 255 although each takes a 16-bit word.
  m_out.Element(1, 10, {0, 0, 0, 255, 255, 255});
  // Class and id pairs. The count written ahead of them is a separate 55, so a row added or
  // removed means changing both the array bound and that word.
  static constexpr int pairs[55][2] = {
      {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 8}, {1, 9}, {1, 13},
      {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 1}, {3, 4}, {3, 6}, {4, 1}, {4, 3}, {4, 4}, {4, 7}, {4, 11},
      {4, 12}, {4, 15}, {4, 16}, {4, 17}, {4, 18}, {4, 19}, {5, 2}, {5, 3}, {5, 4}, {5, 6}, {5, 7}, {5, 8}, {5, 10},
      {5, 14}, {5, 15}, {5, 16}, {5, 18}, {5, 22}, {5, 23}, {5, 24}, {5, 27}, {5, 28}, {5, 29}, {5, 30}, {5, 34},
      {6, 1}, {7, 2}};
  m_out.Begin(1, 11);
  m_out.Word(55);
  for (const auto& p : pairs) {
    m_out.Word(p[0]);
    m_out.Word(p[1]);
  }
  m_out.End();
  m_out.Begin(1, 13);
  // The order of this list gives the font numbers: the index TextObject gets from CgmFontFind
  // refers to a position here, counted from 1. CgmFontListInit must therefore have run before.
  for (uint16_t i = 1; i <= CgmFontCount(); ++i) m_out.String(CgmFontName(i));
  m_out.End();
  // No APPLICATION DATA marker follows the font list: readers of other programs
  // refuse a file whose application data is not theirs, and ours ignores it.
}

void Writer::PictureHeader() {
  m_out.Begin(0, 3);
  m_out.String("PICTURE1");
  m_out.End();
  m_out.Element(2, 1, {0, 0, 0});
  m_out.Element(2, 2, {0});
  // This and the next two set line width, marker size and edge width to absolute, in VDC units.
  // Width's table and the marker sizes rely on it.
  m_out.Element(2, 3, {0});
  m_out.Element(2, 4, {0});
  m_out.Element(2, 5, {0});
  const int w = m_box.right - m_box.left, h = m_box.top - m_box.bottom;
  // The longer side comes to 32767 and the other in proportion: a box of 20000 by 10000 gives
  // 32767 by about 16383.
  m_out.Element(2, 6, {0, 0, filt::Trunc32(w * 32767.0 / m_extent), filt::Trunc32(h * 32767.0 / m_extent)});
  GPage* root = m_pres->currentPage;
  // The background colour comes from the outermost master. The guard ends the climb after 64
  // steps, so a chain that loops back can't hang the export.
  for (int guard = 0; root && root->master && guard < 64; ++guard) root = root->master;
  const COLORREF bg = root ? Shown(root->colour1) : RGB(255, 255, 255);
  m_out.Element(2, 7, {GetRValue(bg), GetGValue(bg), GetBValue(bg)});
  // Opens the picture body; the colour table and the elements after it belong inside.
  m_out.Element(0, 4, {});
  // The table starts at index 1 and leaves index 0 the background colour.
  m_out.Begin(5, 34);
  m_out.Word(1);
  for (int i = 1; i < m_count; ++i) {
    const COLORREF c = m_colours[static_cast<size_t>(i)];
    m_out.Word(GetRValue(c));
    m_out.Word(GetGValue(c));
    m_out.Word(GetBValue(c));
  }
  m_out.End();
  m_out.Element(3, 1, {16});
  // Transparency on, and below it clipping off.
  m_out.Element(3, 4, {1});
  m_out.Element(3, 6, {0});
}

void Writer::WalkPage(GPage* page, int depth) {
  // The depth limit stops the recursion when masters refer to each other in a circle.
  if (page == nullptr || depth > 64) return;
  // Later elements paint over earlier ones, so the master's objects have to go out first to lie
  // behind.
  if (page->master) WalkPage(page->master, depth + 1);
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background) Object(o);
}

void Writer::Object(OogsObject* o) {
  switch (OogsGetType(o)) {
    case OOGS_RECT:
    case OOGS_ELLIPSE: Box(o); break;
    case OOGS_GROUP:
      // Must be tested before the group's children are walked, because a chart's series first have
      // to be broken into pieces.
      if (ObjPropHas(o, PROP_CHART)) {
        Chart(o);
        break;
      }
      // Children are taken from the last to the first, the same direction as WalkPage takes a
      // page's objects.
      for (OogsObject* m = GroupLastChild(o); m; m = GroupPrevChild(m)) Object(m);
      break;
    case OOGS_POLY: Polyline(o); break;
    case OOGS_TEXT:
      if (ObjPropHas(o, 1) || ObjPropHas(o, 4) || ObjPropHas(o, 3)) break;
      TextObject(o);
      break;
    default: break;
  }
}

// A chart's series (rows of bars, ticks and labels) become plain pieces for
// the file; pieces made for it go again once written, and the chart's own
// members are written as plain objects, their client value held at 0.
void Writer::Chart(OogsObject* chart) {
  ChartDecompose(m_pres, chart, [&](OogsObject* piece, int made, int) {
    if (made) {
      if (OogsGetType(piece) == OOGS_TEXT) {
        // The text of a new piece is laid out once before its runs are read.
        TeBlockDisplayOn(TextObjBlock(piece));
        TeBlockDisplayOff(TextObjBlock(piece));
      }
      // The piece is written before it is deleted, and its pointer must not be used afterwards.
      Object(piece);
      OogsDeleteObject(piece);
      return;
    }
    // The real client value is put back after writing, so the export leaves the chart's own
    // members as they were.
    const uint32_t client = OogsGetClientData(piece);
    OogsSetClientData(piece, 0);
    Object(piece);
    OogsSetClientData(piece, client);
  });
}

void Writer::Box(OogsObject* o) {
  OogsLong style = 0, pattern = 0, corner = 0, colour = 0, width = 0, fill = 0;
  OogsGetAttr(o, ATTR_PENSTYLE, &style);
  OogsGetAttr(o, ATTR_FILLSTYLE, &pattern);
  // No outline and no fill leaves nothing to draw. TextObject also calls Box for its frame, so a
  // plain text adds no polygon.
  if (style == 8 && pattern == 15) return;
  OogsGetAttr(o, ATTR_CORNER, &corner);
  // Ellipses and rounded rectangles can't go out as four corners. A copy is turned into an
  // outline, which Polyline writes, and the original stays untouched. If the copy can't be made
  // the object is left out.
  if (corner != 0 || OogsGetType(o) == OOGS_ELLIPSE) {
    GPage* page = m_pres->currentPage;
    OogsObject* copy = page ? OogsCopyToContext(page->context, o, 0, 0) : nullptr;
    if (!copy) return;
    // The conversion puts its outline in the copy's place; that goes again too.
    OogsObject* lines = ConvObjectToLines(m_pres, page, copy, 1);
    // Whichever object now stands on the page has to be removed: the outline if the conversion
    // worked, else the copy itself.
    OogsObject* made = lines ? lines : copy;
    if (lines && OogsGetType(lines) == OOGS_POLY) Polyline(lines);
    if (OogsIsSelected(made)) OogsDeselect(made);
    GPageRemoveObject(page, made);
    return;
  }
  OogsGetAttr(o, ATTR_LINECOLOR, &colour);
  OogsGetAttr(o, ATTR_LINEWIDTH, &width);
  OogsGetAttr(o, ATTR_FILLFG, &fill);
  EdgeAttrs(ColourOut(static_cast<uint32_t>(colour)), static_cast<int>(style), static_cast<int>(width));
  FillAttrs(static_cast<int>(pattern), ColourOut(static_cast<uint32_t>(fill)));
  POINT p[5];
  OogsGetPoints(o, RP_POINTS, p);
  // The first corner is repeated to close the outline.
  p[4] = p[0];
  Polygon(7, p, 5);
}

void Writer::Polyline(OogsObject* o) {
  uint16_t n = 0, v = 0;
  OogsGetPoints(o, PP_OUTLINECOUNT, &n);
  OogsGetPoints(o, PP_VERTEXCOUNT, &v);
  if (n == 0) return;
  std::vector<POINT> path(n + 1u), vertices(v + 1u);
  // A negative result counts as no points.
  const size_t drawn = static_cast<size_t>(std::max<OogsLong>(0, OogsGetPoints(o, PP_OUTLINE, path.data())));
  OogsGetPoints(o, PP_VERTICES, vertices.data());
  OogsLong colour = 0, style = 0, width = 0, closed = 0, fill = 0, pattern = 0, symbol = 0, ends = 0;
  OogsGetAttr(o, ATTR_LINECOLOR, &colour);
  OogsGetAttr(o, ATTR_PENSTYLE, &style);
  OogsGetAttr(o, ATTR_LINEWIDTH, &width);
  OogsGetAttr(o, ATTR_CLOSED, &closed);
  const uint16_t edge = ColourOut(static_cast<uint32_t>(colour));
  EdgeAttrs(edge, static_cast<int>(style), static_cast<int>(width));
  if (closed) {
    OogsGetAttr(o, ATTR_FILLFG, &fill);
    OogsGetAttr(o, ATTR_FILLSTYLE, &pattern);
    FillAttrs(static_cast<int>(pattern), ColourOut(static_cast<uint32_t>(fill)));
  }
  // A closed figure with style 8 is still written, for its fill, with the edge switched off. An
  // open line with that style is left out, though its markers and arrowheads can still follow.
  if ((closed || style != 8) && drawn > 0) Polygon(closed ? 7 : 1, path.data(), std::min<size_t>(drawn, n));
  if (closed) return;
  OogsGetAttr(o, ATTR_MARKERSYMBOL, &symbol);
  if (symbol >= 1 && symbol <= 10) {
    MarkerAttrs(350, MarkerType(static_cast<int>(symbol)), edge);
    // Markers change the interior style too: symbols 5, 7 and 8 (types -7, -9 and -8) are set
    // solid in the line's colour, the others empty. The next filled object sets its own interior
    // through FillAttrs.
    FillAttrs(symbol == 5 || symbol == 7 || symbol == 8 ? 16 : 15, edge);
    // Markers sit on the vertices, not on the points of the drawn outline.
    Polygon(3, vertices.data(), v);
  }
  OogsGetAttr(o, ATTR_LINEENDS2, &ends);
  if (ends >= 1 && ends <= 3) {
    FillAttrs(16, edge);
    // Arrowheads get width code 1, that is 35 units, however thick the line is.
    EdgeAttrs(edge, static_cast<int>(style), 1);
    POINT tri[4];
    // Value 2 means an arrow at the start, 1 at the end and 3 at both. An arrow whose points can't
    // be had is skipped.
    if ((ends == 2 || ends == 3) && OogsGetPoints(o, PP_STARTARROW, tri)) Polygon(7, tri, 3);
    if ((ends == 1 || ends == 3) && OogsGetPoints(o, PP_ENDARROW, tri)) Polygon(7, tri, 3);
  }
}

// Height above the baseline without the internal leading. Selects the font in the presentation's
// shared font context as a side effect. Without a context, a positive size or metrics it returns
// 0, and text is then placed without the upward shift.
int Writer::Ascent(const char* face, int size) const {
  if (!m_pres->fontContext || size <= 0) return 0;
  FMSelectFont(m_pres->fontContext, face, static_cast<uint16_t>(std::min(size, 32767)), 0, 0);
  const FMMetrics* m = FMGetMetrics(m_pres->fontContext);
  return m ? m->ascent - m->internalLeading : 0;
}

// Reads the low byte first and keeps the sign: FE FF gives -2. Working by bytes also means the
// records need no alignment.
int Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

void Writer::TextObject(OogsObject* o) {
  TeBlock* block = TextObjBlock(o);
  if (!block) return;
  // The frame goes first so that the text is painted on top of it.
  Box(o);
  const uint32_t size = TeBlockFrameInfoSize(block);
  if (size < 4) return;
  std::vector<uint8_t> info(size + 64u, 0);
  TeBlockGetFrameInfo(block, info.data());
  // State carried from record to record: type 1 sets alignment and rotation for what follows, type
  // 2 sets the line's height, and the text runs of type 4 use all of them. The records must
  // therefore be read in order.
  int vert = 0, horz = 1, rotation = 0, lineY = 0;
  size_t at = 0;
  auto has = [&](size_t n) { return at + n <= size; };
  while (has(2)) {
    const uint8_t* r = &info[at];
    const int type = Get16(r);
    if (type == 5) break;
    if (type == 1) {
      if (!has(22)) break;
      vert = Get16(r + 14);
      horz = Get16(r + 16);
      rotation = Get16(r + 20);
      at += 22;
    } else if (type == 2) {
      if (!has(48)) break;
      lineY = Get16(r + 2);
      // A bullet is drawn only if the flag is set and the kind's first character is neither '0'
      // nor the end of the string.
      if (r[4] != 0 && r[5] != '0' && r[5] != 0) {
        const int kind = std::atoi(reinterpret_cast<const char*>(r + 5) );
        char face[33] = {};
        std::memcpy(face, r + 9, 32);
        const int bsize = Get16(r + 41);
        const uint16_t colour = ColourOut(Get32(r + 44));
        const int a = Ascent(face, bsize);
        MarkerAttrs(VdcHeight(bsize), BulletMarker(kind), colour);
        FillAttrs(16, colour);
        // Places the bullet at about three eighths of the ascent above the line, in integer steps:
        // an ascent of 100 gives 50, then 150, then 37.
        const POINT p{filt::Low16(Get16(r + 7)), filt::Low16(lineY + ((a / 2) * 3) / 4)};
        Polygon(3, &p, 1);
      }
      at += 48;
    } else if (type == 3) {
      at += 8;
    } else if (type == 4) {
      if (!has(47)) break;
      const uint32_t n = Get32(r + 43);
      // The length comes from the record itself, so it is checked against the block before the
      // text is read.
      if (!has(47 + size_t{n})) break;
      char face[33] = {};
      std::memcpy(face, r + 4, 32);
      const int tsize = Get16(r + 36);
      const uint16_t colour = ColourOut(Get32(r + 39));
      const int height = VdcHeight(tsize);
      Attr(TEXTCOLOUR, 14, colour);
      Attr(HEIGHT, 15, height);
      const uint16_t font = CgmFontFind(face);
      // A face missing from the font list is written as the first font.
      Attr(FONT, 10, font ? font : 1);
      // To the file's codes: horz 0 is right (3), 2 centre (2), anything else left (1); vert 1 is
      // base (4), 2 half (3), anything else cap (2).
      const int h = horz == 0 ? 3 : horz == 2 ? 2 : 1;
      const int v = vert == 0 ? 2 : vert == 1 ? 4 : vert == 2 ? 3 : 2;
      // The single | is deliberate in effect: both caches must be updated, since one element
      // carries both values. With || a change in h would leave the old v cached, and a later
      // return to that v could be missed.
      if (Changed(ALIGNH, h) | Changed(ALIGNV, v)) m_out.Element(5, 18, {h, v, 0, 0, 0, 0});
      // Rotation is in tenths of a degree: 900 is a quarter turn.
      const double theta = rotation * 0.1 * filt::kPi / 180.0;
      // The up vector is the base vector turned by 90 degrees, both as long as the character
      // height. Without rotation they are (0, height) and (height, 0).
      const int upX = filt::Trunc32(std::cos(theta + filt::kPi / 2) * height);
      const int baseX = filt::Trunc32(std::cos(theta) * height);
      // Comparing the two x parts is enough: apart from rounding, the up vector's y equals baseX
      // and the base vector's y is -upX.
      if (Changed(UPX, upX) | Changed(BASEX, baseX))
        m_out.Element(5, 16, {upX, filt::Trunc32(std::sin(theta + filt::kPi / 2) * height), baseX,
                              filt::Trunc32(std::sin(theta) * height)});
      const int a = Ascent(face, tsize);
      m_out.Begin(4, 4);
      m_out.Point(Vdc(POINT{filt::Low16(Get16(r + 2)), filt::Low16(lineY + a)}));
      // Marks the string as final, with no further text to be appended to it.
      m_out.Word(1);
      m_out.String(std::string(reinterpret_cast<const char*>(r + 47), n));
      m_out.End();
      at += 47 + size_t{n};
    } else {
      // The length of an unknown record isn't known either, so the walk can't skip it and ends
      // here.
      break;
    }
  }
}

bool Writer::Write(const char* path) {
  // The palette and as much of the colour library as a table of 256 entries
  // holds, the most that other programs' readers take.
  m_count = std::min(PalMaxIndex() + 1, 256);
  m_colours.resize(static_cast<size_t>(m_count));
  for (int i = 0; i < m_count; ++i) m_colours[static_cast<size_t>(i)] = Shown(static_cast<uint32_t>(i));
  // Must come before Descriptor, which writes the font list into the header.
  CgmFontListInit(m_pres, static_cast<uint16_t>(m_pres->optimizeForShow));
  Descriptor(path);
  // The extent box: every object of the current page, its background included,
  // and the page origin.
  m_box = RECT{0, 0, 0, 0};
  if (m_pres->currentContext)
    for (OogsObject* o = OogsFirstObject(m_pres->currentContext); o; o = OogsStepObject(o, 0)) {
      RECT b{};
      OogsGetBox(o, &b);
      // Objects without a defined box would distort the extent.
      if (b.left == OOGS_UNDEFINED) continue;
      // Left and right, like top and bottom, may come swapped, so both are compared for each side.
      m_box.left = std::min(m_box.left, std::min(b.left, b.right));
      m_box.right = std::max(m_box.right, std::max(b.left, b.right));
      m_box.bottom = std::min(m_box.bottom, std::min(b.top, b.bottom));
      m_box.top = std::max(m_box.top, std::max(b.top, b.bottom));
    }
  m_extent = std::max(m_box.right - m_box.left, m_box.top - m_box.bottom);
  // An empty page has a box without size; 1 avoids a division by zero in Vdc and PictureHeader.
  if (m_extent <= 0) m_extent = 1;
  m_left = m_box.left;
  m_bottom = m_box.bottom;
  PictureHeader();
  WalkPage(m_pres->currentPage, 0);
  // Ends the picture, and the next element ends the metafile.
  m_out.Element(0, 5, {});
  m_out.Element(0, 2, {});
  return true;
}

}  // namespace

// Returns 1 once the file is written and closed, else 0. The stream is built whole in memory and
// then written out in blocks of 32768 bytes, stopping at the first one that fails.
uint16_t CGMExport(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr) return 0;
  uint16_t h = 0;
  if (IOSysCreate(path, &h) != 0) {
    ErrPush1(0, ERR_CGM_OPEN, path);
    return 0;
  }
  Writer w(pres);
  w.Write(path);
  const std::vector<uint8_t>& bytes = w.Bytes();
  bool written = true;
  for (size_t at = 0; written && at < bytes.size(); at += 32768)
    written = IOSysWrite(h, bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, 32768))) == 0;
  // The file is closed even after a failed write, so that it is no longer open when it is deleted.
  // A failing close counts as a failed export too.
  const bool closed = IOSysClose(h) == 0;
  if (written && closed) return 1;
  // A file cut short is no metafile: it goes, and the export reports failure.
  IOSysDelete(path);
  return 0;
}
