// The metafile reader: one walk over the element stream, turning polylines,
// polygons, markers, rectangles, circles, ellipses, arcs and texts into drawing
// objects of the current page, with the attributes the attribute elements set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "edit/palette.h"
#include "files/cgm.h"
#include "files/cgm_int.h"
#include "files/filtgeom.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"
#include "pres/pres.h"
#include "text/fm.h"

namespace {

using cgm::Colour;

// A point in VDC units before mapping.
struct Vdc2 {
  // Held in 32 bits because the arc code adds radii to coordinates that may already be near the
  // 16-bit ends.
  int32_t x, y;
};

// ---------------------------------------------------------------------------
// Module state: the font table shared with the writer.
struct FontTable {
  // Entries in use. A file's font number n is kept in names[n - 1], so 0 is free to mean "not
  // found".
  uint16_t count = 0;
  char names[CGM_FONT_MAX][CGM_FONT_NAME] = {};
};
// A function-local static is built on first use, so the table is ready whichever of the reader or
// writer asks first. Both work on the same table, and CgmFontListInit empties it before refilling.
FontTable& Fonts() {
  static FontTable t;
  return t;
}

// ---------------------------------------------------------------------------
// Descriptor and mapping state of one import.
struct DescState {
  uint16_t vdcType = 0;
  // Precisions are in bits. Descriptor accepts just 8 or 16 for the integer, index and colour
  // ones, so a parameter takes one or two bytes.
  uint16_t intPrec = 16;
  // 1 reads reals as 16.16 fixed point, 0 as single-precision floats; vdcRealFixed works the same
  // way for coordinates.
  uint16_t realFixed = 1;
  uint16_t indexPrec = 16;
  uint16_t colourPrec = 8;
  uint16_t colourIndexPrec = 8;
  uint16_t colourSelMode = 0;
  // Mode 0 means the width or size is a length in VDC units, 1 that it is a real factor. Width()
  // picks the parameter's form from this, so the mode has to be read before the attribute.
  uint16_t lineWidthMode = 0, markerSizeMode = 0, edgeWidthMode = 0;
  uint16_t vdcIntPrec = 16;
  uint16_t vdcRealFixed = 1;
  // Components are unsigned: a 16-bit file's extent runs to 65535.
  uint16_t colourExtent[6] = {0, 0, 0, 255, 255, 255};
};

// The attribute state; every colour record carries the colour it named when set.
struct Attrs {
  int16_t lineType = 1, lineWidth = 1;
  Colour lineColour;
  int16_t edgeType = 1, edgeWidth = 1;
  Colour edgeColour;
  int16_t interior = 0;
  Colour fillColour;
  int16_t hatch = 1;
  int16_t markerType = 3, markerSize = 1;
  Colour markerColour;
  int16_t fontIndex = 1, precision = 0;
  Colour textColour;
  int16_t charHeight = 1;
  int16_t upX = 0, upY = 1, baseX = 1, baseY = 0;
  int16_t alignH = 0, alignV = 0;
  int16_t table[cgm::kTableSize][3] = {};
  // Aspect source flags by type number. Entry 3 decides whether Polymarker takes its marker from
  // the bundle or from markerType.
  int16_t asf[18] = {};
  int16_t edgeVisible = 0;
  int16_t bundle[5] = {1, 1, 1, 1, 1};
  int16_t bundleCopy[5] = {1, 1, 1, 1, 1};
};

void DefaultTable(int16_t table[][3]) {
  static constexpr int16_t cycle[8][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255},
                                          {255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 255}};
  table[0][0] = table[0][1] = table[0][2] = 255;
  table[1][0] = table[1][1] = table[1][2] = 0;
  // The cycle goes on past entry 257 to the end of the table, so every index
  // the table holds names a colour.
  for (int i = 2; i < cgm::kTableSize; ++i)
    for (int k = 0; k < 3; ++k) table[i][k] = cycle[(i - 2) % 8][k];
}

// The components are copied out of the table here, so a later change to the colour table does not
// recolour an attribute that was set earlier.
Colour IndexColour(const Attrs& a, int index) {
  if (index < 0 || index >= cgm::kTableSize) index = 1;  // past the table: black, entry 1
  return Colour{static_cast<int16_t>(index), a.table[index][0], a.table[index][1], a.table[index][2]};
}

// ---------------------------------------------------------------------------
// Parameter reading: the partitions of the current element, the pad byte after
// an odd parameter count, and the end of the file.
class Stream {
 public:
  // The bytes are not copied; they must outlive the stream.
  Stream(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

  bool AtEnd() const { return m_pos >= m_size; }

  // The next element's header; false at the end of the file.
  bool Header(int* cls, int* id) {
    // A handler may stop anywhere in its parameters. Whatever it left, later partitions included,
    // is consumed here so that the next word read is a header.
    SkipRest();
    // Elements start on even offsets: an odd number of parameter bytes is followed by one pad byte
    // that the length does not count.
    if (m_odd && m_pos < m_size) ++m_pos;
    m_odd = false;
    if (m_pos + 2 > m_size) return false;
    // The header word holds the class in 4 bits, the id in 7 and the length in 5. For example
    // 0x4028 is class 4, id 1, with 8 parameter bytes: a polyline of two 16-bit points.
    const uint16_t w = Word();
    *cls = w >> 12;
    *id = (w >> 5) & 0x7F;
    m_left = w & 0x1F;
    m_more = false;
    // Length 31 marks the long form. The next word gives the real length in 15 bits, and its top
    // bit says another partition follows: 0x8FA0 is 4000 bytes with more to come.
    if (m_left == 31) {
      if (m_pos + 2 > m_size) return false;
      const uint16_t l = Word();
      m_more = (l & 0x8000) != 0;
      m_left = l & 0x7FFF;
    }
    return true;
  }
  // The element's parameters are read as elements of their own.
  void Open() {
    // With nothing left to skip, the next Header call reads the word at the current position,
    // which is the first element nested inside this one.
    m_left = 0;
    m_more = false;
  }
  // One parameter byte; false at the end of the element's parameters.
  bool Byte(uint8_t* out) {
    // A loop and not a single test, because a continuation partition may itself have length 0.
    while (m_left == 0) {
      if (!m_more || m_pos + 2 > m_size) return false;
      const uint16_t l = Word();
      m_more = (l & 0x8000) != 0;
      m_left = l & 0x7FFF;
    }
    // The declared length runs past the data. Clearing the rest makes later calls fail too and
    // lets SkipRest finish.
    if (m_pos >= m_size) {
      m_left = 0;
      m_more = false;
      return false;
    }
    *out = m_bytes[m_pos++];
    --m_left;
    // Parity covers parameter bytes only; length words go through Word and leave it alone.
    m_odd = !m_odd;
    return true;
  }
  // Big-endian, first byte highest. On failure the output is untouched, but the bytes already read
  // are gone.
  bool Bytes(int n, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      uint8_t b = 0;
      if (!Byte(&b)) return false;
      v = v << 8 | b;
    }
    *out = v;
    return true;
  }
  bool Signed(int n, int32_t* out) {
    uint32_t v = 0;
    if (!Bytes(n, &v)) return false;
    // The casts extend the sign from the width read: one byte 0xFF gives -1, two bytes 0xFFFE give
    // -2.
    if (n == 1) *out = static_cast<int8_t>(v);
    else if (n == 2) *out = static_cast<int16_t>(v);
    else *out = static_cast<int32_t>(v);
    return true;
  }

 private:
  // Does no bounds check of its own; callers first make sure that two bytes remain.
  uint16_t Word() {
    const uint16_t w = static_cast<uint16_t>(m_bytes[m_pos] << 8 | m_bytes[m_pos + 1]);
    m_pos += 2;
    return w;
  }
  void SkipRest() {
    uint8_t b = 0;
    while (Byte(&b)) {
    }
  }

  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  uint32_t m_left = 0;
  bool m_more = false;
  bool m_odd = false;
};

// A real in fixed-point (16.16) or single-precision form.
double DecodeReal(uint32_t v, bool fixed) {
  // The high half is a signed whole part and the low half a fraction added to it: 0x00018000 is
  // 1.5, and 0xFFFF8000 is -1 + 0.5 = -0.5.
  if (fixed) return static_cast<int16_t>(v >> 16) + (v & 0xFFFF) / 65536.0;
  float f = 0;
  std::memcpy(&f, &v, sizeof f);
  // Infinities and NaN read as 0 so that they do not spread through the coordinate arithmetic.
  return std::isfinite(f) ? double(f) : 0.0;
}

// The state of one import. Build it, call Run once, then read `made`. It borrows the presentation
// and the bytes, and creates objects in the current context as it meets their elements, so a walk
// that stops early leaves the earlier objects in place.
class Reader {
 public:
  Reader(PresInst* pres, const uint8_t* bytes, size_t size) : m_pres(pres), m_in(bytes, size) {
    // The table has to be filled before IndexColour can look up the starting black.
    DefaultTable(m_attrs.table);
    const Colour black = IndexColour(m_attrs, 1);
    m_attrs.lineColour = m_attrs.fillColour = m_attrs.markerColour = m_attrs.textColour = black;
    m_attrs.edgeColour = black;
    // Until the file sets an edge colour, EdgeLine sees this mark and draws edges in the fill
    // colour.
    m_attrs.edgeColour.index = -2;
    const RECT& r = pres->pageRect;
    // The mapping used until a VDC extent arrives: 32767 units span the shorter side of the page.
    // Page y grows upwards, so the height is top minus bottom.
    m_scale = std::min(double(r.right - r.left), double(r.top - r.bottom)) / 32767.0;
    m_pageLeft = r.left;
    m_pageBottom = r.bottom;
  }

  int16_t Run();
  int made = 0;

 private:
  // ---- parameters ----
  bool Int(int32_t* v) { return m_in.Signed(m_d.intPrec / 8, v); }
  bool Index(int32_t* v) { return m_in.Signed(m_d.indexPrec / 8, v); }
  bool Enum(int32_t* v) { return m_in.Signed(2, v); }
  // Takes four bytes in either form, since both real precisions that Descriptor accepts add up to
  // 32 bits.
  bool Real(double* v, bool fixed) {
    uint32_t raw = 0;
    if (!m_in.Bytes(4, &raw)) return false;
    *v = DecodeReal(raw, fixed);
    return true;
  }
  bool Vdc(int32_t* v) {
    // Two bytes are certain here: Descriptor ends the walk on any VDC integer precision but 16.
    if (m_d.vdcType == 0) return m_in.Signed(2, v);
    // Real coordinates are floored, so fractions go down on both sides of zero: 2.75 becomes 2 and
    // -0.25 becomes -1.
    double r = 0;
    if (!Real(&r, m_d.vdcRealFixed != 0)) return false;
    *v = filt::Trunc32(std::floor(r));
    return true;
  }
  // A pair cut off after x answers false, so a stray last coordinate ends a point list without
  // adding a point.
  bool Point(int32_t* x, int32_t* y) { return Vdc(x) && Vdc(y); }
  bool ColourIndex(int32_t* v) {
    uint32_t u = 0;
    if (!m_in.Bytes(m_d.colourIndexPrec == 8 ? 1 : 2, &u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  // Scales each component from the file's colour extent to 0-255. With an extent of 0 to 65535,
  // 32768 gives 32768 * 255 / 65535 = 127. The products are 64-bit because 65535 * 65535 would not
  // fit in 32 signed bits. The output is written once all three components have been read.
  bool Direct(Colour* c) {
    const int n = m_d.colourPrec == 8 ? 1 : 2;
    int16_t rgb[3] = {};
    for (int k = 0; k < 3; ++k) {
      uint32_t u = 0;
      if (!m_in.Bytes(n, &u)) return false;
      const int32_t lo = m_d.colourExtent[k], hi = m_d.colourExtent[k + 3];
      // A component without range has no scale; it reads as 0.
      const int32_t v = hi == lo ? 0 : static_cast<int32_t>((int64_t(u) - lo) * 255 / (int64_t(hi) - lo));
      rgb[k] = static_cast<int16_t>(std::clamp(v, 0, 255));
    }
    *c = Colour{-1, rgb[0], rgb[1], rgb[2]};
    return true;
  }
  // The colour selection mode decides how many bytes the parameter has, so it must be known before
  // a colour is read.
  bool AnyColour(Colour* c) {
    if (m_d.colourSelMode == 1) return Direct(c);
    int32_t i = 0;
    if (!ColourIndex(&i)) return false;
    *c = IndexColour(m_attrs, i);
    return true;
  }
  // A string: at most 256 characters kept, the rest read past. A length of 0
  // reads as the end of the parameters.
  bool String(std::string* out) {
    out->clear();
    uint8_t n = 0;
    if (!m_in.Byte(&n) || n == 0) return false;
    auto take = [&](uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t ch = 0;
        if (!m_in.Byte(&ch)) return false;
        if (out->size() < 256) out->push_back(static_cast<char>(ch));
      }
      return true;
    };
    // A first byte below 255 is the length itself; 255 announces the long form.
    if (n < 255) return take(n);
    // Each piece of a long string starts with a word: 15 bits of length and a top bit that says
    // another piece follows. A long string cut off keeps what was read and still counts as a
    // string.
    for (;;) {
      uint32_t w = 0;
      if (!m_in.Bytes(2, &w)) return true;
      if (!take(w & 0x7FFF)) return true;
      if (!(w & 0x8000)) return true;
    }
  }
  bool Width(int mode, int16_t* out) {
    if (mode == 0) {
      int32_t v = 0;
      if (!Vdc(&v)) return false;
      *out = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      return true;
    }
    // A scaled width: the real's whole part, at least 1.
    double r = 0;
    // 2.7 gives 2, and 0.4 gives 0, which is raised to 1.
    if (!Real(&r, m_d.realFixed != 0)) return false;
    *out = static_cast<int16_t>(std::clamp(filt::Trunc32(r), 1, 32767));
    return true;
  }

  // ---- mapping ----
  POINT Map(int32_t x, int32_t y) const {
    // The difference is taken in double, since two 32-bit coordinates could overflow an integer
    // subtraction.
    return POINT{filt::Clamp16((double(x) - m_origin[0]) * m_scale + m_pageLeft),
                 filt::Clamp16((double(y) - m_origin[1]) * m_scale + m_pageBottom)};
  }
  int16_t MapLength(int32_t v) const { return filt::Clamp16(double(v) * m_scale); }

  // ---- elements ----
  int16_t Descriptor(int cls, int id, bool* handled);
  int16_t Element(int cls, int id);
  int16_t Attribute(int id);
  int16_t Points(std::vector<POINT>* out);
  int16_t Polyline();
  int16_t DisjointPolyline();
  int16_t Polymarker();
  int16_t Polygon();
  int16_t Box(int kind);
  int16_t EllipseElement();
  int16_t Arc3(bool close);
  int16_t ArcCentre(bool close);
  int16_t EllipticalArc(bool close);
  int16_t ArcBuild(bool close, int32_t radius, Vdc2 start, Vdc2 end, Vdc2 mid, Vdc2 centre);
  int16_t Text();
  void VdcExtent();
  void Background();

  // ---- styles ----
  uint16_t Nearest(const Colour& c) const { return cgm::NearestIndex(m_pres, c.red, c.green, c.blue); }
  LineAttr LineFromLine() const {
    return LineAttr{Nearest(m_attrs.lineColour), cgm::WidthCode(m_attrs.lineWidth), cgm::LineStyle(m_attrs.lineType), 0};
  }
  // Outline of closed shapes and of arcs. Inside an application-data bracket the line attributes
  // apply instead of the edge ones.
  LineAttr EdgeLine() const {
    if (m_bracket) return LineFromLine();
    const Colour& c = m_attrs.edgeColour.index == -2 ? m_attrs.fillColour : m_attrs.edgeColour;
    LineAttr l{Nearest(c), cgm::WidthCode(m_attrs.edgeWidth), cgm::LineStyle(m_attrs.edgeType), 0};
    // A hidden edge is still handed over as a line, with its colour and width kept and style 8 in
    // place of the file's edge type.
    if (m_attrs.edgeVisible == 0) l.style = 8;
    return l;
  }
  FillAttr Fill() const {
    return FillAttr{Nearest(m_attrs.fillColour), 12, cgm::InteriorPattern(m_attrs.interior, m_attrs.hatch)};
  }
  OogsContext* Context() const { return m_pres->currentContext; }

  PresInst* m_pres;
  Stream m_in;
  DescState m_d;
  Attrs m_attrs;
  // Page units per VDC unit, one factor for both axes so that circles stay round.
  double m_scale;
  // The VDC point that lands on the page's left bottom corner.
  int32_t m_origin[2] = {0, 0};
  int32_t m_pageLeft, m_pageBottom;
  // Set from the metafile description; it changes how VdcExtent reads an extent that starts at
  // -32768.
  bool m_gss = false;
  // Switched by two application-data identifiers. While it is set, polylines and open centre arcs
  // are passed over, and shapes take their outline from the line attributes.
  bool m_bracket = false;
};

// The walk. Descriptor sees an element first and Element gets what it did not handle; handlers may
// leave parameters unread because Header skips them.
int16_t Reader::Run() {
  int cls = 0, id = 0;
  if (!m_in.Header(&cls, &id) || cls != 0 || id != 1) return CGM_NOT_METAFILE;
  // The first header was read above to test for BEGIN METAFILE; the flag sends that same element
  // through the loop without reading another.
  for (bool first = true;; first = false) {
    // The data ended before END METAFILE. Objects already created remain counted in `made`.
    if (!first && !m_in.Header(&cls, &id)) return CGM_TRUNCATED;
    bool handled = false;
    int16_t r = Descriptor(cls, id, &handled);
    if (r == 0 && !handled) r = Element(cls, id);
    if (r == 1) return CGM_DONE;  // END METAFILE
    if (r != 0) return r;
  }
}

// Values of the descriptor elements, taken as the header is read.
int16_t Reader::Descriptor(int cls, int id, bool* handled) {
  int32_t a = 0, b = 0, c = 0;
  // Takes one value if it is in the accepted list. A missing value keeps the present setting,
  // while an unlisted one ends the import, because later parameters would be read at the wrong
  // width.
  auto one = [&](std::initializer_list<int> accepted, uint16_t* field, bool isEnum) -> int16_t {
    *handled = true;
    if (!(isEnum ? Enum(&a) : Int(&a))) return 0;  // no value: nothing to take
    for (int v : accepted)
      if (a == v) {
        *field = static_cast<uint16_t>(a);
        return 0;
      }
    return CGM_UNSUPPORTED;
  };
  // Three integers: the form, then two bit counts. Only 1,16,16 (fixed point) and 0,9,23 (single
  // precision) pass, which is what lets Real read four bytes.
  auto real = [&](uint16_t* field) -> int16_t {
    *handled = true;
    if (!Int(&a) || !Int(&b) || !Int(&c)) return 0;
    if (a == 1 && b == 16 && c == 16) *field = 1;
    else if (a == 0 && b == 9 && c == 23) *field = 0;
    else return CGM_UNSUPPORTED;
    return 0;
  };
  if (cls == 1) {
    switch (id) {
      case 3: return one({0, 1}, &m_d.vdcType, true);
      case 4: return one({8, 16}, &m_d.intPrec, false);
      case 5: return real(&m_d.realFixed);
      case 6: return one({8, 16}, &m_d.indexPrec, false);
      case 7: return one({8, 16}, &m_d.colourPrec, false);
      case 8: return one({8, 16}, &m_d.colourIndexPrec, false);
      // Six values, three minimums and then three maximums, in the colour precision set so far.
      // They are gathered apart and copied once complete, so a short element leaves the old extent
      // whole.
      case 10: {
        *handled = true;
        const int n = m_d.colourPrec == 8 ? 1 : 2;
        uint16_t e[6] = {};
        for (uint16_t& v : e) {
          uint32_t u = 0;
          if (!m_in.Bytes(n, &u)) return 0;
          v = static_cast<uint16_t>(u);
        }
        std::memcpy(m_d.colourExtent, e, sizeof e);
        return 0;
      }
      // The nested elements then come through Run like any others, so the attributes they set
      // become the current ones.
      case 12:
        *handled = true;
        m_in.Open();
        return 0;
      default: return 0;
    }
  }
  if (cls == 2) {
    switch (id) {
      case 2: return one({0, 1}, &m_d.colourSelMode, true);
      case 3: return one({0, 1}, &m_d.lineWidthMode, true);
      case 4: return one({0, 1}, &m_d.markerSizeMode, true);
      case 5: return one({0, 1}, &m_d.edgeWidthMode, true);
      default: return 0;
    }
  }
  if (cls == 3) {
    if (id == 1) return one({16}, &m_d.vdcIntPrec, false);
    if (id == 2) return real(&m_d.vdcRealFixed);
  }
  return 0;
}

// Returns 0 to go on, 1 at END METAFILE, or a negative result.
int16_t Reader::Element(int cls, int id) {
  switch (cls) {
    case 0:
      if (id == 2) return 1;
      // Picture boundaries reset nothing: attributes and mapping carry over, and a further
      // picture's objects join the same page.
      return id <= 5 ? 0 : CGM_UNSUPPORTED;
    case 1:
      if (id == 2) {
        std::string s;
        String(&s);
        // The mark looked for in the description comes from the program's resources, with a
        // built-in text when the resource is missing or empty.
        const char* gss = LoadResString(2, 235);
        m_gss = s.find(gss && *gss ? gss : "GSS*CGM") != std::string::npos;
        return 0;
      }
      // The metafile element list, as pairs of class and id. If it does not name class 5, id 30
      // (edge visibility), the file announces no way of switching edges on, so they start visible.
      if (id == 11) {
        int32_t n = 0, c = 0, e = 0;
        bool listed = false;
        if (Int(&n))
          for (int32_t i = 0; i < n && Index(&c) && Index(&e); ++i) listed |= c == 5 && e == 30;
        if (!listed) m_attrs.edgeVisible = 1;
        return 0;
      }
      return id >= 1 && id <= 15 ? 0 : CGM_UNSUPPORTED;
    case 2:
      if (id == 1) {
        int32_t mode = 0;
        // Any mode but 0 must be followed by a scale factor. It is read to check that it is there;
        // its value has no effect on the mapping.
        double f = 0;
        if (!Enum(&mode)) return CGM_UNSUPPORTED;
        if (mode != 0 && !Real(&f, m_d.realFixed != 0)) return CGM_UNSUPPORTED;
        return 0;
      }
      if (id == 6) {
        VdcExtent();
        return 0;
      }
      if (id == 7) {
        Background();
        return 0;
      }
      return id >= 2 && id <= 5 ? 0 : CGM_UNSUPPORTED;
    case 3: return id >= 1 && id <= 6 ? 0 : CGM_UNSUPPORTED;
    case 4:
      switch (id) {
        case 1: return Polyline();
        case 2: return DisjointPolyline();
        case 3: return Polymarker();
        case 4: return Text();
        // These primitives are accepted but make no object; the next Header call skips their
        // parameters.
        case 5: case 6: case 8: case 9: case 10: return 0;
        case 7: return Polygon();
        case 11: return Box(0);
        case 12: return Box(1);
        case 13: return Arc3(false);
        case 14: return Arc3(true);
        case 15: return ArcCentre(false);
        case 16: return ArcCentre(true);
        case 17: return EllipseElement();
        case 18: return EllipticalArc(false);
        case 19: return EllipticalArc(true);
        default: return CGM_UNSUPPORTED;
      }
    case 5: return id >= 1 && id <= 35 ? Attribute(id) : CGM_UNSUPPORTED;
    case 6: return id == 1 ? 0 : CGM_UNSUPPORTED;
    case 7:
      if (id == 1) return 0;
      if (id == 2) {
        int32_t ident = 0;
        if (Int(&ident)) {
          if (ident == 0x424F) m_bracket = true;
          else if (ident == 0x454F) m_bracket = false;
        }
        return 0;
      }
      return CGM_UNSUPPORTED;
    default: return CGM_UNSUPPORTED;
  }
}

void Reader::VdcExtent() {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!Point(&x1, &y1) || !Point(&x2, &y2)) return;
  // An extent without width or height has no scale: the mapping stays as it was.
  if (x2 == x1 || y2 == y1) return;
  const RECT& r = m_pres->pageRect;
  // The smaller ratio fits the whole extent on the page without distortion. An extent of 2000 by
  // 1000 on a page of 10000 by 7500 gives ratios 5 and 7.5; 5 is taken and the picture covers
  // 10000 by 5000.
  m_scale = std::min(double(r.right - r.left) / (double(x2) - x1), double(r.top - r.bottom) / (double(y2) - y1));
  m_origin[0] = x1;
  m_origin[1] = y1;
  // Files with the mark that declare the full 16-bit range are mapped by its positive quarter: the
  // origin moves to 0 and the doubled scale lets 0 to 32767 fill what -32768 to 32767 would have.
  if (m_gss && x1 == -32768 && y1 == -32768) {
    m_origin[0] = m_origin[1] = 0;
    m_scale *= 2.0;
  }
}

void Reader::Background() {
  Colour c;
  // This element carries a direct colour whatever the colour selection mode is, so AnyColour is
  // not used. The page changes at once, not at the end of the import.
  if (!Direct(&c) || m_pres->currentPage == nullptr) return;
  const uint16_t i = Nearest(c);
  PageSetBackground(m_pres->currentPage, i, i, 16);
}

// Stores one attribute for the primitives that follow. A parameter that cannot be read leaves the
// old value, and the walk goes on in either case.
int16_t Reader::Attribute(int id) {
  Attrs& a = m_attrs;
  int32_t v = 0;
  // Bundle numbers outside 1 to `top` fall back to 1, so the stored value stays in range for its
  // later use.
  auto bundle = [&](int slot, int top) {
    if (!Index(&v)) return;
    a.bundle[slot] = static_cast<int16_t>(v >= 1 && v <= top ? v : 1);
    a.bundleCopy[slot] = a.bundle[slot];
  };
  auto index = [&](int16_t* field) {
    if (Index(&v)) *field = static_cast<int16_t>(v);
  };
  auto colour = [&](Colour* field) {
    // Read into a temporary so that a failed read keeps the colour set before.
    Colour c;
    if (AnyColour(&c)) *field = c;
  };
  switch (id) {
    case 1: bundle(0, 5); break;
    case 2: index(&a.lineType); break;
    case 3: Width(m_d.lineWidthMode, &a.lineWidth); break;
    case 4: colour(&a.lineColour); break;
    case 5: bundle(1, 5); break;
    case 6: index(&a.markerType); break;
    case 7: Width(m_d.markerSizeMode, &a.markerSize); break;
    case 8: colour(&a.markerColour); break;
    case 9: bundle(2, 2); break;
    case 10: index(&a.fontIndex); break;
    case 11:
      if (Enum(&v)) a.precision = static_cast<int16_t>(v >= 0 && v <= 2 ? v : 0);
      break;
    case 14: colour(&a.textColour); break;
    case 15:
      if (Vdc(&v)) a.charHeight = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      break;
    // Up vector, then base vector, stored only if all four components arrive. Text() takes its
    // rotation from the base vector.
    case 16: {
      int32_t o[4] = {};
      if (Vdc(&o[0]) && Vdc(&o[1]) && Vdc(&o[2]) && Vdc(&o[3])) {
        a.upX = filt::Low16(o[0]);
        a.upY = filt::Low16(o[1]);
        a.baseX = filt::Low16(o[2]);
        a.baseY = filt::Low16(o[3]);
      }
      break;
    }
    case 18: {
      // Only the two enumerated values are taken; anything after them in the element is skipped by
      // the next Header.
      int32_t h = 0, w = 0;
      if (Enum(&h) && Enum(&w)) {
        a.alignH = static_cast<int16_t>(h);
        a.alignV = static_cast<int16_t>(w);
      }
      break;
    }
    case 21: bundle(3, 5); break;
    case 22:
      if (Enum(&v)) a.interior = static_cast<int16_t>(v);
      break;
    case 23: colour(&a.fillColour); break;
    case 24: index(&a.hatch); break;
    case 26: bundle(4, 5); break;
    case 27: index(&a.edgeType); break;
    case 28: Width(m_d.edgeWidthMode, &a.edgeWidth); break;
    case 29: colour(&a.edgeColour); break;
    case 30:
      if (Enum(&v)) a.edgeVisible = static_cast<int16_t>(v);
      break;
    case 34: {
      int32_t start = 0;
      if (!ColourIndex(&start)) break;
      for (int32_t i = start % 255;; ++i) {
        Colour c;
        if (!Direct(&c)) break;
        // Colours past the table's end are still read, since the loop stops when the parameters
        // run out, but they are dropped.
        if (i < cgm::kTableSize) {
          a.table[i][0] = c.red;
          a.table[i][1] = c.green;
          a.table[i][2] = c.blue;
        }
      }
      break;
    }
    case 35: {
      int32_t type = 0, value = 0;
      // Pairs of flag type and value until the parameters end; types outside 0-17 are ignored
      // because the array has 18 entries.
      while (Enum(&type) && Enum(&value))
        if (type >= 0 && type <= 17) a.asf[type] = static_cast<int16_t>(value);
      break;
    }
    default: break;  // 12, 13, 17, 19, 20, 25, 31-33: no effect
  }
  return 0;
}

// The element's points, mapped.
int16_t Reader::Points(std::vector<POINT>* out) {
  out->clear();
  int32_t x = 0, y = 0;
  while (Point(&x, &y)) out->push_back(Map(x, y));
  // A primitive without a single point ends the import. Callers can therefore use p[0] without
  // testing.
  return out->empty() ? CGM_UNSUPPORTED : 0;
}

// Dense lists lose the points that lie within 40 page units of the last kept
// one, for as long as more than 100 remain; a list still longer than one object
// holds keeps every k-th point.
void Thin(std::vector<POINT>* p) {
  if (p->size() > 100) {
    std::vector<POINT> kept{p->front()};
    size_t remaining = p->size();
    for (size_t i = 1; i < p->size(); ++i) {
      const POINT q = (*p)[i], last = kept.back();
      // The distance is the larger of the x and y differences: from (0,0), the point (40,40) is
      // dropped and (41,0) kept. `remaining` falls with each drop, so a list of 120 points loses
      // 20 at most.
      if (remaining > 100 && std::max(std::abs(q.x - last.x), std::abs(q.y - last.y)) <= 40) {
        --remaining;
        continue;
      }
      kept.push_back(q);
    }
    p->swap(kept);
  }
  if (p->size() > cgm::kMaxPoints) {
    // Rounded up so the kept points fit: 9000 points give a step of 3 and leave 3000.
    const size_t step = (p->size() + cgm::kMaxPoints - 1) / cgm::kMaxPoints;
    std::vector<POINT> kept;
    for (size_t i = 0; i < p->size(); i += step) kept.push_back((*p)[i]);
    // The step may jump over the last point; it is added back so that the line still ends where it
    // did. The 9000 points above end as 3001.
    if (kept.back().x != p->back().x || kept.back().y != p->back().y) kept.push_back(p->back());
    p->swap(kept);
  }
}

int16_t Reader::Polyline() {
  if (m_bracket) return 0;
  std::vector<POINT> p;
  if (Points(&p) != 0) return CGM_UNSUPPORTED;
  Thin(&p);
  const LineAttr line = LineFromLine();
  const FillAttr fill{0, 12, 15};
  // The first point goes in as the start and the others as one section. A single point gives a
  // section of 0, and the thinning has brought the count well within 16 bits.
  OogsObject* o = PolyCreate(Context(), POLY_KIND_LINE, &p[0], static_cast<uint16_t>(p.size() - 1), p.data() + 1, &fill, &line);
  if (!o) return CGM_NO_MEMORY;
  ++made;
  OogsSetAttr(o, ATTR_MARKERSHOWN, 1);
  OogsSetAttr(o, ATTR_MARKERSYMBOL, 0);
  return 0;
}

int16_t Reader::DisjointPolyline() {
  std::vector<POINT> p;
  if (Points(&p) != 0) return CGM_UNSUPPORTED;
  const LineAttr line = LineFromLine();
  const FillAttr fill{0, 12, 15};
  // Points pair up as (0,1), (2,3) and so on, one object per pair. An odd last point becomes an
  // object with a start and no segment. If one creation fails, the lines before it remain.
  for (size_t i = 0; i < p.size(); i += 2) {
    const uint16_t n = i + 1 < p.size() ? 1 : 0;
    // Open lines: the engine closes a polygon as it makes it.
    OogsObject* o = PolyCreate(Context(), POLY_KIND_LINE, &p[i], n, n ? &p[i + 1] : nullptr, &fill, &line);
    if (!o) return CGM_NO_MEMORY;
    ++made;
    OogsSetAttr(o, ATTR_MARKERSHOWN, 1);
    OogsSetAttr(o, ATTR_MARKERSYMBOL, 0);
  }
  return 0;
}

int16_t Reader::Polymarker() {
  std::vector<POINT> p;
  if (Points(&p) != 0) return CGM_UNSUPPORTED;
  Thin(&p);
  // With flag 3 set to 1 the bundle number serves as the marker type; otherwise the individually
  // set type does.
  const int m = m_attrs.asf[3] == 1 ? m_attrs.bundle[1] : m_attrs.markerType;
  const uint8_t symbol = cgm::MarkerSymbol(m);
  const uint16_t colour = Nearest(m_attrs.markerColour);
  const LineAttr line{colour, cgm::WidthCode(m_attrs.lineWidth), 8, 0};
  // Symbols 5, 7 and 8 are filled solid (16); the others are left hollow (15).
  const FillAttr fill{colour, 12, static_cast<uint8_t>(symbol == 5 || symbol == 7 || symbol == 8 ? 16 : 15)};
  OogsObject* o = PolyCreate(Context(), POLY_KIND_LINE, &p[0], static_cast<uint16_t>(p.size() - 1), p.data() + 1, &fill, &line);
  if (!o) return CGM_NO_MEMORY;
  ++made;
  OogsSetAttr(o, ATTR_CLOSED, 0);
  OogsSetAttr(o, ATTR_MARKERSYMBOL, symbol);
  OogsSetAttr(o, ATTR_MARKERSHOWN, 1);
  return 0;
}

int16_t Reader::Polygon() {
  std::vector<POINT> p;
  if (Points(&p) != 0) return CGM_UNSUPPORTED;
  Thin(&p);
  const LineAttr line = EdgeLine();
  const FillAttr fill = Fill();
  OogsObject* o = PolyCreate(Context(), POLY_KIND_POLYGON, &p[0], static_cast<uint16_t>(p.size() - 1), p.data() + 1, &fill, &line);
  if (!o) return CGM_NO_MEMORY;
  ++made;
  // The points need not repeat the first one at the end; this attribute closes the outline.
  OogsSetAttr(o, ATTR_CLOSED, 1);
  return 0;
}

// kind 0 RECTANGLE (two corners), 1 CIRCLE (centre and radius).
int16_t Reader::Box(int kind) {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!Point(&x1, &y1)) return 0;
  if (kind == 0) {
    if (!Point(&x2, &y2)) return 0;
  } else {
    int32_t r = 0;
    if (!Vdc(&r)) return 0;
    // The far corner must be computed before x1 and y1 change, since both corners come from the
    // centre. Centre (100,100) with radius 30 gives (70,70) to (130,130).
    x2 = x1 + r;
    y2 = y1 + r;
    x1 -= r;
    y1 -= r;
  }
  const POINT p1 = Map(x1, y1), p2 = Map(x2, y2);
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line = EdgeLine();
  style.fill = Fill();
  // Page y grows upwards, so the second corner's y becomes the top.
  const RECT box{p1.x, p2.y, p2.x, p1.y};
  OogsObject* o = kind == 0 ? RectCreate(Context(), &box, &style) : EllipseCreate(Context(), &box, &style);
  if (!o) return CGM_NO_MEMORY;
  ++made;
  return 0;
}

int16_t Reader::EllipseElement() {
  int32_t c[2], e1[2], e2[2];
  if (!Point(&c[0], &c[1]) || !Point(&e1[0], &e1[1]) || !Point(&e2[0], &e2[1])) return 0;
  const POINT pc = Map(c[0], c[1]), p1 = Map(e1[0], e1[1]), p2 = Map(e2[0], e2[1]);
  // The two axis end points may come in either order. The one level with the centre gives the half
  // width, the one above or below it the half height. With centre (0,0), (50,0) and (0,20) give 50
  // and 20.
  const int hw = std::abs(pc.x - (p1.y == pc.y ? p1.x : p2.x));
  const int hh = std::abs(pc.y - (p1.x == pc.x ? p1.y : p2.y));
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line = EdgeLine();
  style.fill = Fill();
  const RECT box{filt::Low16(pc.x - hw), filt::Low16(pc.y + hh), filt::Low16(pc.x + hw), filt::Low16(pc.y - hh)};
  if (!EllipseCreate(Context(), &box, &style)) return CGM_NO_MEMORY;
  ++made;
  return 0;
}

int16_t Reader::Arc3(bool close) {
  Vdc2 s{}, m{}, e{};
  if (!Point(&s.x, &s.y) || !Point(&m.x, &m.y) || !Point(&e.x, &e.y)) return CGM_UNSUPPORTED;
  // The centre: where two perpendicular bisectors of the chords meet.
  const Vdc2 chords[3][2] = {{s, m}, {s, e}, {m, e}};
  double slope[2] = {}, icpt[2] = {};
  int found = 0;
  for (const auto& ch : chords) {
    const Vdc2 a = ch[0], b = ch[1];
    // A level chord has a vertical bisector, which has no slope. Trying three chords leaves a
    // spare for that case; once two bisectors are found the rest are skipped.
    if (a.y == b.y || found == 2) continue;
    const double k = -(double(b.x) - a.x) / (double(b.y) - a.y);
    slope[found] = k;
    // The bisector passes through the chord's midpoint. For (10,0), (0,10), (-10,0) the first
    // chord gives slope 1 and the third slope -1, both with intercept 0, so the centre is (0,0)
    // and the radius 10.
    icpt[found] = ((double(a.y) + b.y) - k * (double(a.x) + b.x)) * 0.5;
    ++found;
  }
  // Points on one line have parallel bisectors or too few usable chords, so there is no circle
  // through them.
  if (found < 2 || slope[0] == slope[1]) return CGM_UNSUPPORTED;
  const double cx = (icpt[1] - icpt[0]) / (slope[0] - slope[1]);
  const Vdc2 c{filt::Trunc32(cx), filt::Trunc32(icpt[0] + slope[0] * cx)};
  const int32_t radius = filt::Trunc32(std::hypot(double(s.x) - c.x, double(s.y) - c.y));
  return ArcBuild(close, radius, s, e, m, c);
}

int16_t Reader::ArcCentre(bool close) {
  if (!close && m_bracket) return 0;
  Vdc2 c{}, vs{}, ve{};
  int32_t r = 0;
  if (!Point(&c.x, &c.y) || !Vdc(&vs.x) || !Vdc(&vs.y) || !Vdc(&ve.x) || !Vdc(&ve.y) || !Vdc(&r)) return CGM_UNSUPPORTED;
  double a1 = 0, a2 = 0;
  // Both direction vectors must yield an angle, and equal angles leave no arc to draw.
  if (!filt::PointAngle(vs.x, vs.y, &a1) || !filt::PointAngle(ve.x, ve.y, &a2) || a1 == a2) return CGM_UNSUPPORTED;
  // The file gives two directions, while ArcCreateCurve wants a third point on the arc; the middle
  // angle supplies it.
  const double mid = filt::MidAngle(a1, a2);
  auto polar = [&](double a) {
    return Vdc2{c.x + filt::Trunc32(std::cos(a) * uint16_t(r)), c.y + filt::Trunc32(std::sin(a) * uint16_t(r))};
  };
  return ArcBuild(close, r, polar(a1), polar(a2), polar(mid), c);
}

int16_t Reader::EllipticalArc(bool close) {
  if (!close && m_bracket) return 0;
  Vdc2 c{}, e1{}, e2{}, vs{}, ve{};
  if (!Point(&c.x, &c.y) || !Point(&e1.x, &e1.y) || !Point(&e2.x, &e2.y) || !Vdc(&vs.x) || !Vdc(&vs.y) ||
      !Vdc(&ve.x) || !Vdc(&ve.y))
    return CGM_UNSUPPORTED;
  // The arc is built as a circular one whose radius is the longer half axis: lengths 30 and 50
  // give 50.
  const int32_t r = std::max(filt::Trunc32(std::hypot(double(e1.x) - c.x, double(e1.y) - c.y)),
                             filt::Trunc32(std::hypot(double(e2.x) - c.x, double(e2.y) - c.y)));
  double a1 = 0, a2 = 0;
  if (!filt::PointAngle(vs.x, vs.y, &a1) || !filt::PointAngle(ve.x, ve.y, &a2) || a1 == a2) return CGM_UNSUPPORTED;
  const double mid = filt::MidAngle(a1, a2);
  auto polar = [&](double a) {
    return Vdc2{c.x + filt::Trunc32(std::cos(a) * uint16_t(r)), c.y + filt::Trunc32(std::sin(a) * uint16_t(r))};
  };
  return ArcBuild(close, r, polar(a1), polar(a2), polar(mid), c);
}

int16_t Reader::ArcBuild(bool close, int32_t radius, Vdc2 s, Vdc2 e, Vdc2 m, Vdc2 c) {
  int32_t closeType = 1;
  // The close type is the element's last parameter, so callers must have read all the others
  // first. 0 asks for a pie; a missing value counts as 1, a chord.
  if (close && !Enum(&closeType)) closeType = 1;
  const POINT start = Map(s.x, s.y), end = Map(e.x, e.y), mid = Map(m.x, m.y), centre = Map(c.x, c.y);
  // Scaled by the same factor as Map uses, so the radius agrees with the mapped centre and end
  // points.
  const int32_t r = filt::Trunc32(radius * m_scale);
  const LineAttr line = EdgeLine();
  const FillAttr fill = Fill();
  OogsObject* o = nullptr;
  if (close && closeType == 0) {
    // A pie: a segment from the centre to the arc's end, the arc back to its
    // start in one or two Bézier sections, and a segment back to the centre.
    const double alpha = filt::AngleBetween(centre, POINT{filt::Low16(centre.x + 100), centre.y}, start);
    double sigma = filt::AngleBetween(centre, start, end);
    // Brings the sweep to a positive turn: -90 degrees becomes 270, which is above 180 and is then
    // drawn as two sections of 135.
    if (sigma < 0) sigma += 2 * filt::kPi;
    POINT section[6];
    uint16_t count = 1;
    POINT b[4];
    if (sigma > filt::kPi) {
      // The later half comes first because the outline runs from the arc's end back to its start.
      // Of the four Bézier points, b[0] is left out: the outline already stands there.
      filt::ArcToBezier(alpha + sigma / 2, sigma / 2, r, centre, b);
      section[0] = b[1], section[1] = b[2], section[2] = b[3];
      filt::ArcToBezier(alpha, sigma / 2, r, centre, b);
      section[3] = b[1], section[4] = b[2], section[5] = b[3];
      count = 2;
    } else {
      filt::ArcToBezier(alpha, sigma, r, centre, b);
      section[0] = b[1], section[1] = b[2], section[2] = b[3];
    }
    // Made open and closed once whole, so the engine adds no closing segment.
    o = PolyCreate(Context(), POLY_KIND_LINE, &centre, 1, &end, &fill, &line);
    if (o && (!PolyAddSection(o, POLY_KIND_CURVE, count, section) || !PolyAddSection(o, POLY_KIND_POLYGON, 1, &centre))) {
      // A pie that lacks a section is deleted, so the failure is reported without leaving or
      // counting a partial shape.
      OogsDeleteObject(o);
      o = nullptr;
    }
  } else {
    o = ArcCreateCurve(Context(), start, end, mid, &fill, &line);
  }
  if (!o) return CGM_NO_MEMORY;
  ++made;
  OogsSetAttr(o, ATTR_CLOSED, close ? 1 : 0);
  return 0;
}

int16_t Reader::Text() {
  int32_t x = 0, y = 0, final = 0;
  std::string text;
  // A text element that is cut short or has an empty string makes no object, and the walk goes on.
  if (!Point(&x, &y)) return 0;
  if (!Enum(&final) || !String(&text)) return 0;
  POINT anchor = Map(x, y);
  FontTable& f = Fonts();
  // Numbers past the table wrap round: with 10 faces, number 13 gives 12 % 10 + 1 = 3. Numbers
  // below 1 take the first face.
  const int number = m_attrs.fontIndex > 0 && f.count > 0 ? (m_attrs.fontIndex - 1) % f.count + 1 : 1;
  const char* face = number <= f.count ? f.names[number - 1] : "Helv";
  const uint16_t colour = Nearest(m_attrs.textColour);
  // The difference of two mapped points cancels the origin and page offset, leaving the height in
  // page units; it is held to at least 1.
  const int size = std::clamp(Map(0, m_attrs.charHeight).y - Map(0, 0).y, 1, 32767);
  int16_t leading = 0, descent = 0;
  if (m_pres->fontContext) {
    // The font must be selected before its metrics are asked for. Without a font context, leading
    // and descent stay 0 and the anchor is not shifted.
    FMSelectFont(m_pres->fontContext, face, static_cast<uint16_t>(size), 0, 0);
    if (const FMMetrics* mt = FMGetMetrics(m_pres->fontContext)) {
      leading = mt->internalLeading;
      descent = mt->descent;
    }
  }
  // Horizontal alignment 2 is centred and 3 right; the other values are set left.
  const int just = m_attrs.alignH == 2 ? 1 : m_attrs.alignH == 3 ? 2 : 0;
  int vert = 0;  // 0 top, 2 middle, 1 bottom
  if (m_attrs.alignV == 3) vert = 2;
  else if (m_attrs.alignV == 4 || m_attrs.alignV == 5) vert = 1;
  // A base vector of (0,0) has no direction, so the text stays level.
  const double angle =
      m_attrs.baseX == 0 && m_attrs.baseY == 0 ? 0.0 : filt::AngleBetween(POINT{0, 0}, POINT{1, 0}, POINT{m_attrs.baseX, m_attrs.baseY});
  const uint16_t white = cgm::NearestIndex(m_pres, 255, 255, 255);
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line = LineAttr{white, LINE_WIDTH_THIN, 8, 0};
  style.fill = FillAttr{white, 12, 15};
  // Moves the anchor from the text's cell to its letters: up by the internal leading when aligned
  // at the top, down by the descent when aligned at the bottom, which puts the baseline on the
  // file's point.
  if (vert == 0) anchor.y = filt::Low16(anchor.y + leading);
  else if (vert == 1) anchor.y = filt::Low16(anchor.y - descent);
  const RECT box{anchor.x, anchor.y, anchor.x, anchor.y};
  OogsObject* o = TextObjCreateStyled(Context(), &box, &style);
  if (!o) return CGM_NO_MEMORY;
  ++made;
  OogsSetAttr(o, TXA_FIXEDWIDTH, 0);
  OogsSetAttr(o, TXA_VERTALIGN, vert);
  OogsSetAttr(o, TXA_COLOR, colour);
  OogsSetAttr(o, TXA_FONTNAME2, reinterpret_cast<OogsLong>(face));
  if (angle != 0.0) OogsRotateByAngle(o, anchor, angle);
  OogsSetAttr(o, TXA_QUAD, just);
  OogsSetAttr(o, TXA_SIZE, size);
  TextObjInsertText(o, text.data(), static_cast<uint32_t>(text.size()));
  return 0;
}

// Fills `error` whenever it answers false, and closes the handle on every path once the file is
// open.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out, uint16_t* error) {
  uint16_t h = 0;
  if (IOSysOpenRead(path, &h) != 0) {
    *error = ERR_CGM_OPEN;
    return false;
  }
  uint32_t size = 0;
  bool ok = IOSysFileSize(h, &size) == 0;
  // Tested before the buffer is sized, so an oversized file is turned away without allocating for
  // it.
  if (ok && size > cgm::kMaxFile) {
    *error = ERR_CGM_MEMORY;
    ok = false;
  } else if (ok) {
    // The size query leaves the handle at the end; reads go in pieces a DOS
    // read can take.
    out->resize(size);
    ok = IOSysSeek(h, 0) == 0;
    for (uint32_t at = 0; ok && at < size;) {
      uint16_t got = 0;
      const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - at, 32768));
      // A read that succeeds with 0 bytes counts as a failure; otherwise a file shorter than its
      // reported size would loop forever.
      ok = IOSysReadCount(h, out->data() + at, want, &got) == 0 && got > 0;
      at += got;
    }
    if (!ok) *error = ERR_CGM_OPEN;
  } else {
    *error = ERR_CGM_OPEN;
  }
  IOSysClose(h);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared tables.
namespace cgm {

uint8_t LineStyle(int t) {
  static constexpr uint8_t table[9] = {9, 4, 2, 7, 7, 5, 1, 3, 6};  // t = -3 .. 5
  if (t == 8) return 8;
  // Types without an entry get 7, the same style as type 1.
  return t >= -3 && t <= 5 ? table[t + 3] : 7;
}

uint8_t WidthCode(int w) {
  static constexpr int steps[8] = {1, 35, 70, 105, 141, 176, 211, 246};
  int n = 0;
  // Counts the steps below the width: 100 exceeds 1, 35 and 70 and gives code 3. Widths up to 1
  // are thin, and anything above 246 gives 8.
  for (int s : steps) n += s < w ? 1 : 0;
  return n == 0 ? LINE_WIDTH_THIN : static_cast<uint8_t>(n);
}

uint8_t InteriorPattern(int interior, int h) {
  switch (interior) {
    case 1: case 2: return 16;
    case 3: break;
    default: return 15;  // hollow, empty, and styles past the list
  }
  static constexpr uint8_t list[7] = {16, 10, 9, 11, 13, 12, 14};
  // Hatches -4 to -1 are turned into 1, 4, 2 and 5, so -3 picks list[4], which is 13. Numbers
  // above 9 are negated and end past the list: 12 becomes -12, then 9.
  if (h >= -4 && h <= -1) h = h == -4 ? 1 : h == -3 ? 4 : h == -2 ? 2 : 5;
  else if (h > 9) h = -h;
  const int i = h >= 0 ? h : -h - 3;
  return i >= 0 && i < 7 ? list[i] : 16;  // hatches past the list fill solid
}

uint8_t MarkerSymbol(int m) {
  static constexpr uint8_t list[15] = {0, 9, 2, 6, 10, 1, 4, 0, 0, 3, 0, 2, 5, 8, 7};
  // Types 0-5 index the list directly, negative ones start at entry 6 and larger ones at 11: -1
  // gives list[6] = 4, and 6 gives list[11] = 2.
  const int i = m >= 0 && m <= 5 ? m : m < 0 ? 5 - m : m + 5;
  return i >= 0 && i < 15 ? list[i] : 0;  // marker types past the list show none
}

uint16_t NearestIndex(const PresInst* pres, int r, int g, int b) {
  auto* p = const_cast<PresInst*>(pres);
  if (p == nullptr) return 0;
  // A presentation with palette information is searched through it; otherwise the plain colour
  // array is, and with neither the answer is index 0.
  if (PalInfo(p) != nullptr) return static_cast<uint16_t>(PalNearestIndex(p, RGB(r, g, b)));
  if (p->palColors == nullptr) return 0;
  return static_cast<uint16_t>(PalNearest(p->palColors, kPaletteCount, RGB(r, g, b)));
}

}  // namespace cgm

// ---------------------------------------------------------------------------
// The font table.
void CgmFontAdd(const char* name) {
  FontTable& f = Fonts();
  // Null and empty names, names already listed and additions to a full table are ignored, so the
  // numbers given out earlier stay valid.
  if (name == nullptr || *name == 0 || CgmFontFind(name) != 0 || f.count >= CGM_FONT_MAX) return;
  std::snprintf(f.names[f.count], CGM_FONT_NAME, "%s", name);
  ++f.count;
}

uint16_t CgmFontFind(const char* name) {
  // The answer is the 1-based font number, 0 when absent. Names of 32 characters or more do not
  // match, since the table cannot hold them whole.
  const FontTable& f = Fonts();
  if (name == nullptr) return 0;
  for (uint16_t i = 0; i < f.count; ++i)
    if (std::strncmp(f.names[i], name, CGM_FONT_NAME - 1) == 0 && std::strlen(name) < CGM_FONT_NAME) return i + 1;
  return 0;
}

uint16_t CgmFontCount() { return Fonts().count; }
// The pointer leads into the shared table and its text changes when the list is built again.
const char* CgmFontName(uint16_t n) { return n >= 1 && n <= Fonts().count ? Fonts().names[n - 1] : nullptr; }

void CgmFontListInit(PresInst* pres, uint16_t optimizeForShow) {
  // Starts from an empty table, so the numbers depend just on the order below: the three base
  // faces, then the font context's own.
  Fonts() = FontTable{};
  static constexpr struct { uint16_t index; const char* fallback; } base[3] = {{141, "Helv"}, {144, "Tms Rmn"}, {143, "Courier"}};
  for (const auto& b : base) {
    const char* s = LoadResString(2, b.index);
    CgmFontAdd(s && *s ? s : b.fallback);
  }
  if (optimizeForShow || pres == nullptr || pres->fontContext == nullptr) return;
  // The table holds 49 faces; a font context with more stops adding there.
  for (uint16_t i = 0; i < 50; ++i) {
    const char* face = FMGetFaceName(pres->fontContext, i);
    if (face == nullptr) break;
    CgmFontAdd(face);
  }
}

// ---------------------------------------------------------------------------
// Import.
uint16_t CGMIsMetafile(IOFile* file) {
  uint8_t b[2] = {};
  uint16_t n = 0;
  // Reads from the start of the file and leaves the position after the first two bytes; a caller
  // that goes on reading must seek.
  if (file == nullptr || IOSeek(file, 0, 0, nullptr) != 0 || IORead(file, b, 2, &n) != 0 || n != 2) return 0;
  const uint16_t w = static_cast<uint16_t>(b[0] << 8 | b[1]);
  // The same test Run makes on its first header: class 0, id 1, any length.
  return (w >> 12) == 0 && ((w >> 5) & 0x7F) == 1 ? 1 : 0;
}

int16_t CgmReadBytes(PresInst* pres, const uint8_t* bytes, size_t size, int* made) {
  if (made) *made = 0;
  if (pres == nullptr || pres->currentContext == nullptr) return CGM_NO_MEMORY;
  // Text() looks faces up in this table, so it has to be built before the walk.
  CgmFontListInit(pres, static_cast<uint16_t>(pres->optimizeForShow));
  Reader reader(pres, bytes, size);
  const int16_t r = reader.Run();
  // Reported on failure too, since objects made before an error stay on the page.
  if (made) *made = reader.made;
  return r;
}

uint16_t CGMImport(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr) return 0;
  std::vector<uint8_t> bytes;
  uint16_t error = 0;
  int made = 0;
  // Stands if the file cannot be read, so that the test for CGM_DONE below does not take it for a
  // finished import.
  int16_t r = CGM_NO_FILE;
  if (ReadWholeFile(path, &bytes, &error)) r = CgmReadBytes(pres, bytes.data(), bytes.size(), &made);
  // Done whatever the result, because even a walk that failed may have added objects or changed
  // the background.
  if (pres->currentPage) PageBmpDrop(pres->currentPage);
  if (pres->currentContext) OogsInvalidateObject(pres->currentContext, nullptr);
  // What was made stays; a file that gave nothing says why, and a page that ran
  // out of room says so too, since the picture came in only in part.
  if (made > 0 && r == CGM_NO_MEMORY) ErrPush(0, ERR_CGM_MEMORY);
  if (made > 0 || r == CGM_DONE) return 1;
  // An error from reading the file is kept; otherwise the walk's result chooses between memory and
  // format, which also covers truncated and unsupported files.
  if (error == 0) error = r == CGM_NO_MEMORY ? ERR_CGM_MEMORY : ERR_CGM_FORMAT;
  // The memory message has no place for a file name; the other two take the path.
  if (error == ERR_CGM_MEMORY) ErrPush(0, error);
  else ErrPush1(0, error, path);
  return 0;
}
