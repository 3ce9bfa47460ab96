// The DOS drawing reader: the header, the font table, the node tree and what
// each node becomes in the object engine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"
#include "files/filters/dosdrw.h"
#include "files/filters/impgeom.h"
#include "files/iofile.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_arc.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "text/fm.h"

// Turns the bytes of a drawing into engine objects on the page. GETFLDRW loads a file and passes
// it to DrwReadBytes, which checks the header, reads a version-5 file's font table and walks the
// node tree. The tree is one forward stream: a node, its record, its children, then its next
// sibling, so a handler must consume its whole record or the next node is misread. A shared Reader
// carries the position, a sticky error, the page mapping, the fonts and the open groups.
// HandleNode decodes a node, Place hands the object to the innermost open group or the top-level
// list, and ReadBranch closes groups.
const COLORREF kDrwColours[16] = {
    RGB(255, 255, 255), RGB(0, 0, 255),    RGB(0, 255, 0),    RGB(255, 0, 0),   RGB(255, 129, 0), RGB(130, 66, 0),
    RGB(114, 12, 170),  RGB(0, 255, 255),  RGB(255, 255, 0),  RGB(193, 12, 122), RGB(0, 0, 0),     RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 0, 0),    RGB(0, 0, 255),    RGB(0, 255, 0)};

namespace {

// Shared by all reads and replaced whole by DrwSetChartHooks. While importChart is null, Chart
// returns false and a chart group is built from its drawn picture.
DrwChartHooks g_charts;

constexpr size_t kMaxFile = 64u << 20;  // a drawing larger than this is refused as unreadable
constexpr int kMaxDepth = 64;            // nesting deeper than this ends the read
constexpr double kPi = 3.14159265358979323846;

// Engine styles of the file's line types (l + 1), fill patterns (p + 1), marker kinds and bullets.
constexpr uint8_t kLineMap[10] = {7, 7, 2, 1, 5, 6, 3, 7, 8, 7};
constexpr uint8_t kFillMap[17] = {16, 16, 14, 13, 11, 14, 13, 11, 15, 16, 1, 2, 3, 5, 6, 7, 15};
// Indexed by the marker kind, 0 to 9; -1 means that kind makes no object.
constexpr int8_t kMarkerMap[10] = {15, 6, 10, 4, 3, -1, 9, 5, 8, 7};
// Indexed by the same kinds as kMarkerMap; 0 means the text gets no bullet attribute.
constexpr int8_t kBulletMap[10] = {0, 8, 16, 14, 1, 0, 12, 15, 13, 3};
// Each row holds the positions of a curve's two handles along the edges next to a vertex. Higher
// rows put the handles closer to the vertex, so the curve hugs the corner more.
constexpr double kTight[4][2] = {{0.37, 0.63}, {0.25, 0.75}, {0.12, 0.88}, {0.06, 0.94}};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t{U16(p)} | uint32_t{U16(p + 2)} << 16; }
// Assembles the eight bytes from the last to the first, so the stored order is little-endian
// whatever the host. Infinities and NaN become 0, which lets callers do arithmetic on the result
// without checking for them.
double F64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double d;
  std::memcpy(&d, &bits, 8);
  return std::isfinite(d) ? d : 0.0;
}

// The parts of a 14-byte node that are used. A nonzero child means a branch of children follows
// this node's record; a nonzero sibling means another node of the same level follows after that.
// Both are tested as flags and not used as offsets.
struct Node {
  uint8_t colour;
  uint16_t sibling, child;
  uint8_t flags;
  uint16_t type;
};

// The state of one read. s, x0 and y0 map file coordinates to the page. While skip is set, records
// are still consumed but no objects are made. face, e1 and e2 are indexed by font number 1 to 8,
// with slot 0 unused. chartPos is the offset of the next chart block, or 0 when there is none.
struct Reader {
  PresInst* pres = nullptr;
  OogsContext* context = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  std::string path;
  uint16_t h[40] = {};
  int version = 0;
  bool level2 = false, level3 = false;
  double s = 1, x0 = 0, y0 = 0;
  int error = 0;
  bool skip = false;
  bool objectRead = false;
  std::vector<OogsObject*> groups;
  std::vector<OogsObject*> made;  // top-level objects made, for the selection
  uint16_t face[9] = {}, e1[9] = {}, e2[9] = {};
  uint32_t chartPos = 0;
  int depth = 0;

  bool Read(void* out, size_t n) {
    // The first error sticks: later reads fail without moving, so a caller can make several reads
    // and test once. Chart, the bullet lookahead in HandleNode and DrwReadBytes reset it on
    // purpose.
    if (error != 0) return false;
    // pos stays at or below size, so the subtraction cannot wrap, whereas pos + n could.
    if (n > size - pos) {
      error = DRW_READ_FAILED;
      return false;
    }
    if (out != nullptr) std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  bool Skip(size_t n) { return Read(nullptr, n); }
  bool Seek(uint32_t at) {
    if (at > size) {
      error = DRW_READ_FAILED;
      return false;
    }
    pos = at;
    return true;
  }
  bool Word(uint16_t* out) {
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    *out = U16(b);
    return true;
  }
  bool ReadNode(Node* n) {
    uint8_t b[14];
    if (!Read(b, 14)) return false;
    n->colour = b[2];
    n->sibling = U16(b + 4);
    n->child = U16(b + 6);
    n->flags = b[11];
    n->type = U16(b + 12);
    return true;
  }

  int16_t MapX(double mm) const { return Clamp(mm * s + x0); }
  int16_t MapY(double mm) const { return Clamp(mm * s + y0); }
  static int16_t Clamp(double v) {
    // The negated comparisons also catch NaN, which lands on -32767. Fractions are cut towards
    // zero, so 12.9 gives 12, and results lie in -32767 to 32767.
    if (!(v > -32768.0)) return -32767;
    if (!(v < 32767.0)) return 32767;
    return static_cast<int16_t>(v);
  }
  // Polyline points are stored as 16-bit integers in steps of 0.025 of the unit MapX takes, so a
  // stored 400 means 10.
  POINT MapBlock(int16_t x, int16_t y) const { return {Clamp(x * 0.025 * s + x0), Clamp(y * 0.025 * s + y0)}; }

  // A file colour index as the nearest colour of the presentation's palette.
  uint16_t Colour(int index) const {
    const COLORREF want = kDrwColours[index & 15];
    const COLORREF* pal = pres != nullptr ? pres->palColors : nullptr;
    // Without a palette to match against, the file's own index is passed on.
    if (pal == nullptr) return static_cast<uint16_t>(index & 15);
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 18; ++i) {
      // The distance is the largest difference in one channel, not a sum: (255, 129, 0) against
      // (250, 120, 0) is 9. On a tie the earlier palette entry wins, as a later one must be
      // strictly closer.
      const int d = std::max({std::abs(int(GetRValue(pal[i])) - int(GetRValue(want))),
                              std::abs(int(GetGValue(pal[i])) - int(GetGValue(want))),
                              std::abs(int(GetBValue(pal[i])) - int(GetBValue(want)))});
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return static_cast<uint16_t>(best);
  }
};

LineAttr MakeLine(Reader& r, int colour, int type, int width) {
  LineAttr line{};
  line.color = r.Colour(colour);
  if (width <= 0) {
    line.width = LINE_WIDTH_THIN;
    line.style = 8;  // no line
  } else {
    line.width = static_cast<uint8_t>(width + 1);
    line.style = kLineMap[std::min(type + 1, 9)];
  }
  return line;
}

// The open layout: line colour, type and width.
LineAttr OpenLine(Reader& r, uint16_t attr) { return MakeLine(r, attr & 15, (attr >> 4) & 15, (attr >> 8) & 15); }

FillAttr HollowFill() {
  FillAttr fill{};
  fill.foreground = 0;
  fill.background = 12;
  fill.style = 15;
  return fill;
}

// The closed layout: fill colour and pattern, edge colour from the node at level 2.
void ClosedStyle(Reader& r, const Node& node, uint16_t attr, LineAttr* line, FillAttr* fill) {
  // The low four bits are the fill colour, the next six the pattern, then three for the line type
  // and three for the width. 0x2425 is colour 5, pattern 2, type 1, width 1, so the fill style is
  // kFillMap[3], or 13. Below level 2 the edge takes the fill colour.
  const int fillColour = attr & 15;
  int pattern = (attr >> 4) & 63;
  int edge = fillColour;
  if (r.level2) {
    // The node's low four bits hold the edge colour plus one, so 0 gives -1, which means no edge
    // and is passed on as width 0. The high four bits are added to the pattern: a node colour of
    // 0x14 gives edge colour 3 and raises pattern 2 to 3.
    edge = (node.colour & 15) - 1;
    pattern += node.colour >> 4;
  }
  const int width = (attr >> 13) & 7;
  *line = MakeLine(r, edge < 0 ? 0 : edge, (attr >> 10) & 7, edge < 0 ? 0 : width);
  fill->foreground = r.Colour(fillColour);
  fill->background = 12;
  fill->style = kFillMap[std::min(pattern + 1, 16)];
}

void Report(int id, const char* text) {
  if (text != nullptr) ErrPush1(ERR_ERROR, static_cast<uint16_t>(id), text);
  else ErrPush(ERR_ERROR, static_cast<uint16_t>(id));
}

// A made object: selected at the top level, else the innermost open group's front-most member.
void Place(Reader& r, OogsObject* o) {
  // A failed creation is reported but does not set the reader's error, so the rest of the drawing
  // is still read.
  if (o == nullptr) {
    Report(ERR_DRW_CREATE, nullptr);
    return;
  }
  if (!r.groups.empty()) {
    GroupAddChild(r.groups.back(), o);
  } else {
    r.made.push_back(o);
  }
}

// Reads the points of a polyline record: `n` points from blocks of five.
bool ReadPoints(Reader& r, uint16_t n, std::vector<POINT>* out) {
  // A block is five x, y pairs of 16-bit numbers and a word that is nonzero when another block
  // follows. Seven points take two blocks, and the last three pairs of the second are ignored. If
  // the chain ends early, the caller gets fewer than n points and still a success.
  uint8_t block[22];
  bool more = true;
  uint16_t taken = 0;
  while (taken < n && more) {
    if (!r.Read(block, 22)) return false;
    for (int i = 0; i < 5 && taken < n; ++i, ++taken)
      if (out != nullptr) out->push_back(r.MapBlock(I16(block + 4 * i), I16(block + 4 * i + 2)));
    more = U16(block + 20) != 0;
  }
  // Blocks beyond the needed points are read and dropped, so the position ends after the whole
  // chain. With n of 0 at least one block is consumed, since more starts out true.
  while (more) {
    if (!r.Read(block, 22)) return false;
    more = U16(block + 20) != 0;
  }
  return true;
}

struct PolyRecord {
  uint16_t attr;
  uint8_t closed;
  uint8_t tight;
  uint16_t pointFlag;
  uint16_t count;
};

bool ReadPolyRecord(Reader& r, PolyRecord* p, std::vector<POINT>* points) {
  uint8_t b[8];
  if (!r.Read(b, 8)) return false;
  p->attr = U16(b);
  p->closed = b[2];
  // The byte is present at every level but is used from level 3 on; earlier files get straight
  // edges.
  p->tight = r.level3 ? b[3] : 0;
  p->pointFlag = U16(b + 4);
  p->count = U16(b + 6);
  // A zero flag means no point blocks follow, whatever count says, and points is left as it was.
  if (p->pointFlag == 0) return true;
  return ReadPoints(r, p->count, points);
}

POINT Lerp(POINT a, POINT b, double t) {
  return {Reader::Clamp(a.x + (b.x - a.x) * t), Reader::Clamp(a.y + (b.y - a.y) * t)};
}
POINT Mid(POINT a, POINT b) { return Lerp(a, b, 0.5); }

// A polyline, polygon or smooth curve from points.
OogsObject* MakePoly(Reader& r, const std::vector<POINT>& pts, bool closed, int tight, const LineAttr& line,
                     const FillAttr& fill) {
  const size_t n = pts.size();
  if (n == 0) return nullptr;
  OogsObject* o = nullptr;
  // A smooth curve runs between the midpoints of the edges, with one curve section per vertex. At
  // tightness 1, the corner (0,0), (100,0), (100,100) starts at (50,0), has handles (75,0) and
  // (100,25), and ends at (100,50). With two points or fewer there is no corner to round, so the
  // plain branch is used.
  if (tight > 0 && n > 2) {
    const double t1 = kTight[std::min(tight, 3)][0], t2 = kTight[std::min(tight, 3)][1];
    std::vector<POINT> curve;
    auto section = [&](POINT prev, POINT at, POINT next) {
      curve.push_back(Lerp(prev, at, t2));
      curve.push_back(Lerp(at, next, t1));
      curve.push_back(Mid(at, next));
    };
    if (closed) {
      const POINT start = Mid(pts[0], pts[1]);
      // i runs up to n so that the last section rounds pts[0] and ends at the midpoint of pts[0]
      // and pts[1], which is the start point. The indexes wrap with % n.
      for (size_t i = 1; i <= n; ++i) section(pts[i - 1], pts[i % n], pts[(i + 1) % n]);
      o = PolyCreate(r.context, POLY_KIND_CURVE, &start, static_cast<uint16_t>(n), curve.data(), &fill, &line);
    } else {
      // An open curve must still touch its end points, so it begins with a straight piece to the
      // first midpoint and closes with one from the last midpoint. The n - 2 inner vertices get
      // the curves between.
      const POINT mid = Mid(pts[0], pts[1]);
      o = PolyCreate(r.context, POLY_KIND_LINE, &pts[0], 1, &mid, &fill, &line);
      for (size_t i = 1; i + 1 < n; ++i) section(pts[i - 1], pts[i], pts[i + 1]);
      if (o != nullptr && PolyAddSection(o, POLY_KIND_CURVE, static_cast<uint16_t>(n - 2), curve.data()) != 0 &&
          PolyAddSection(o, POLY_KIND_LINE, 1, &pts[n - 1]) != 0) {
      }
    }
  } else {
    // The first point is passed separately, so the count is n - 1; a single point passes 0 and no
    // array.
    o = PolyCreate(r.context, closed ? POLY_KIND_POLYGON : POLY_KIND_LINE, &pts[0], static_cast<uint16_t>(n - 1),
                   n > 1 ? &pts[1] : nullptr, &fill, &line);
  }
  if (o != nullptr) {
    OogsSetAttr(o, ATTR_CLOSED, closed ? 1 : 0);
    if (!closed) OogsSetAttr(o, ATTR_MARKERSYMBOL, 0);
  }
  return o;
}

void Marker(Reader& r, const uint8_t* rec) {
  const uint16_t attr = U16(rec + 16);
  // The 0x1000 bit selects the second five kinds: kind 2 with it set becomes 7, drawn with symbol
  // 5. Kinds outside the table, or mapped to -1, are dropped without a report.
  int kind = I16(rec + 26) + ((attr & 0x1000) ? 5 : 0);
  if (kind < 0 || kind > 9 || kMarkerMap[kind] < 0) return;
  const POINT p{r.MapX(F64(rec)), r.MapY(F64(rec + 8))};
  const LineAttr line = OpenLine(r, attr);
  const FillAttr fill = HollowFill();
  // The marker is a line object with a start point and no further points; what shows is the symbol
  // set on it.
  OogsObject* o = PolyCreate(r.context, POLY_KIND_LINE, &p, 0, nullptr, &fill, &line);
  if (o != nullptr) {
    OogsSetAttr(o, ATTR_MARKERSYMBOL, kMarkerMap[kind]);
    OogsSetAttr(o, ATTR_MARKERSHOWN, 1);
  }
  Place(r, o);
}

void Box(Reader& r, const Node& node, const uint8_t* rec) {
  const double x = F64(rec), y = F64(rec + 8), w = F64(rec + 16), hgt = F64(rec + 24);
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  ClosedStyle(r, node, U16(rec + 32), &style.line, &style.fill);
  RECT box{};
  // x is the middle of the box and y its lower edge: x 50 with w 20 spans 40 to 60, while the
  // height runs upwards from y.
  box.left = r.MapX(x - w / 2);
  box.right = r.MapX(x + w / 2);
  box.bottom = r.MapY(y);
  box.top = r.MapY(y + hgt);
  // A negative width or height in the file would turn the box inside out; the swaps keep left at
  // or below right and bottom at or below top.
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.bottom > box.top) std::swap(box.bottom, box.top);
  Place(r, RectCreate(r.context, &box, &style));
}

void Ellipse(Reader& r, const Node& node, const uint8_t* rec) {
  const uint16_t attr = U16(rec);
  const bool closed = U16(rec + 2) != 0;
  POINT a{r.MapX(F64(rec + 4)), r.MapY(F64(rec + 12))}, b{r.MapX(F64(rec + 20)), r.MapY(F64(rec + 28))};
  double start = F64(rec + 36), sweep = F64(rec + 44);
  // Huge angles are refused before any trigonometry; the record has already been consumed, so the
  // next node is still found.
  if (!(std::fabs(start) < 1e6) || !(std::fabs(sweep) < 1e6)) return;
  const POINT c{static_cast<int16_t>((a.x + b.x) / 2), static_cast<int16_t>((a.y + b.y) / 2)};
  const int32_t rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
  const double a0 = start * kPi / 180, sw = sweep * kPi / 180;
  if (!closed) {
    if (rx == 0 || sweep == 0) return;
    POINT first, end, middle;
    PolarPoint(&c, a0, rx, &first);
    PolarPoint(&c, a0 + sw, rx, &end);
    // The point at half the sweep tells which way round the arc goes. A start of 0 and a sweep of
    // 90 give points at 0, 90 and 45 degrees.
    PolarPoint(&c, a0 + sw / 2, rx, &middle);
    const LineAttr line = OpenLine(r, attr);
    const FillAttr fill = HollowFill();
    Place(r, ArcCreateCurve(r.context, first, end, middle, &fill, &line));
    return;
  }
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  ClosedStyle(r, node, attr, &style.line, &style.fill);
  if (sweep == 360 || sweep == -360) {
    RECT box{std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
    Place(r, EllipseCreate(r.context, &box, &style));
    return;
  }
  // The slice below divides by rx, so a zero width must stop here.
  if (rx == 0) return;
  // A pie slice: centre, out to the arc's end, along the arc back to its start, back to the centre.
  const int halves = std::fabs(sweep) > 180 ? 2 : 1;
  std::vector<POINT> curve;
  POINT end{};
  // The pieces are taken from the last to the first because the outline runs along the arc
  // backwards, from its end to its start. The first piece handled therefore supplies the point the
  // opening straight line goes to.
  for (int k = halves - 1; k >= 0; --k) {
    POINT seg[4];
    ArcToBezier(a0 + sw * k / halves, sw / halves, rx, &c, seg);
    // The piece is computed on a circle of radius rx and then scaled vertically about the centre.
    // With rx 200 and ry 100, a point 80 above the centre moves to 40 above it.
    for (POINT& p : seg) p.y = Reader::Clamp(c.y + double(p.y - c.y) * ry / rx);
    if (k == halves - 1) end = seg[0];
    curve.push_back(seg[1]);
    curve.push_back(seg[2]);
    curve.push_back(seg[3]);
  }
  OogsObject* o = PolyCreate(r.context, POLY_KIND_LINE, &c, 1, &end, &style.fill, &style.line);
  if (o != nullptr) {
    PolyAddSection(o, POLY_KIND_CURVE, static_cast<uint16_t>(halves), curve.data());
    PolyAddSection(o, POLY_KIND_LINE, 1, &c);
    OogsSetAttr(o, ATTR_CLOSED, 1);
  }
  Place(r, o);
}

void Polyline(Reader& r, const Node& node, const PolyRecord& p, const std::vector<POINT>& pts, int arrows) {
  if (pts.empty()) return;
  LineAttr line;
  FillAttr fill;
  // A line with arrowheads is treated as open even when its closed flag is set, which also selects
  // the open reading of attr.
  const bool closed = p.closed != 0 && arrows == 0;
  if (closed) {
    ClosedStyle(r, node, p.attr, &line, &fill);
  } else {
    line = OpenLine(r, p.attr);
    fill = HollowFill();
  }
  // The lowest bit of the tightness byte is not part of the value: 5 gives 2. Values above 3 are
  // held at 3, the last row of kTight.
  OogsObject* o = MakePoly(r, pts, closed, std::min((p.tight >> 1) & 127, 3), line, fill);
  if (o != nullptr && arrows > 0) OogsSetAttr(o, ATTR_LINEENDS2, arrows == 1 ? 1 : 3);
  Place(r, o);
}

// The font index's face and emphasis.
const char* FaceOf(Reader& r, int index) {
  // Bit 0 is tested before bit 1, so a value with both set takes the first choice. The built-in
  // name is used when the resource string is missing or empty.
  const uint16_t f = r.face[std::clamp(index, 1, 8)];
  uint16_t item = (f & 1) ? 143 : (f & 2) ? 256 : 255;
  const char* fallback = (f & 1) ? "Courier" : (f & 2) ? "Dutch" : "Swiss";
  const char* s = LoadResString(APP_STRING_LIST, item);
  return s != nullptr && s[0] ? s : fallback;
}

void Text(Reader& r, const uint8_t* rec, const std::string& text, int bullet) {
  const double x = F64(rec), y = F64(rec + 8), angle = F64(rec + 24), size = F64(rec + 48);
  const uint16_t attr = U16(rec + 16), horz = U16(rec + 20), vert = U16(rec + 22);
  const int font = ((attr >> 4) & 7) + 1;
  const char* face = FaceOf(r, font);
  // Converts points to millimetres and then to page units. A size of 10 at s = 40 gives about 141,
  // and the font size below becomes 183 after the factor of 1.3.
  double pageSize = size * 0.3527777 * r.s;
  // Written as a negation so that zero and negative sizes also end up as 1.
  if (!(pageSize > 1)) pageSize = 1;
  if (pageSize > 30000) pageSize = 30000;
  POINT anchor{r.MapX(x), r.MapY(y)};
  // The file's size is the height of the capitals (the writer stores the cap
  // height in points there); the text's own size is the font's height, about
  // 1.3 times that, at which its metrics are taken too.
  const double fontSize = std::min(pageSize * 1.3, 30000.0);
  // The metrics call takes no font, so the font must be selected first. The descent lowers the
  // anchor for vert 1 and the internal leading raises it for vert 3; other values, or a missing
  // font context, leave it where the file put it.
  if (r.pres != nullptr && r.pres->fontContext != nullptr) {
    const auto fmSize = static_cast<uint16_t>(fontSize);
    FMSelectFont(r.pres->fontContext, face, fmSize, 0, 0);
    if (const FMMetrics* m = FMGetMetrics(r.pres->fontContext)) {
      if (vert == 1) anchor.y = Reader::Clamp(anchor.y - double(m->descent));
      else if (vert == 3) anchor.y = Reader::Clamp(anchor.y + double(m->internalLeading));
    }
  }
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line.color = r.Colour(attr & 15);
  style.line.width = LINE_WIDTH_THIN;
  style.line.style = 8;
  style.fill.foreground = 12;
  style.fill.background = 12;
  style.fill.style = 15;
  // The box starts with no extent, both corners on the anchor.
  const RECT box{anchor.x, anchor.y, anchor.x, anchor.y};
  OogsObject* o = TextObjCreateStyled(r.context, &box, &style);
  if (o == nullptr) {
    Report(ERR_DRW_CREATE, nullptr);
    return;
  }
  // h and v are set together as attribute 29 and again further down as the separate TXA_QUAD and
  // TXA_VERTALIGN, so a change to either mapping has to be made in both places.
  const int h = horz == 1 ? 4 : horz == 2 ? 1 : 2;
  const int v = vert == 2 ? 0x10 : vert == 3 ? 0x08 : 0x20;
  OogsSetAttr(o, TXA_FIXEDWIDTH, 0);
  if (bullet > 0 && bullet <= 9 && kBulletMap[bullet] != 0) OogsSetAttr(o, TXA_BULLET, kBulletMap[bullet]);
  OogsSetAttr(o, TXA_COLOR, r.Colour(attr & 15));
  OogsSetAttr(o, 29, h | v);
  OogsSetAttr(o, TXA_FONTNAME2, reinterpret_cast<OogsLong>(face));
  OogsSetAttr(o, TXA_SIZE, static_cast<OogsLong>(fontSize + 0.5));
  // A value of 1 turns the emphasis bit on; the starting value of 2 leaves it off.
  const int emphasis = (r.e1[std::clamp(font, 1, 8)] == 1 ? 0x20 : 0) | (r.e2[std::clamp(font, 1, 8)] == 1 ? 0x01 : 0);
  OogsSetAttr(o, TXA_EMPHASIS, emphasis);
  // The file's angle is in degrees, and the turn is made about the adjusted anchor, not the raw
  // point.
  if (angle != 0 && std::fabs(angle) < 1e6) OogsRotateByAngle(o, anchor, angle * kPi / 180);
  OogsSetAttr(o, TXA_VERTALIGN, v == 0x20 ? 1 : v == 0x08 ? 0 : 2);
  OogsSetAttr(o, TXA_QUAD, h == 4 ? 0 : h == 1 ? 1 : 2);
  TextObjAppendLevelText(o, text.data(), static_cast<uint32_t>(text.size()), 1);
  OogsMarkChanged(o, 1);
  Place(r, o);
}

bool ReadText(Reader& r, uint8_t* rec, std::string* text) {
  if (!r.Read(rec, 56)) return false;
  const uint16_t length = U16(rec + 18);
  std::vector<char> bytes(length);
  // All the length bytes are consumed to reach the next node, but at most the first 81 are kept,
  // and those end at the first zero byte. A length of 200 moves on by 200 and keeps 81 or fewer.
  if (length > 0 && !r.Read(bytes.data(), length)) return false;
  size_t n = std::min<size_t>(length, 81);
  n = std::strlen(std::string(bytes.data(), n).c_str());
  text->assign(bytes.data(), n);
  return true;
}

// A picture: its frame, the orientation parts and the file's path.
void Image(Reader& r, const Node& group) {
  Node node{};
  uint8_t box[38];
  // The parts of a picture group are taken by their order: a box, an arrow, two or three polylines
  // and a text holding the path. Their node types are not checked. They are read even when skip is
  // set, since the caller clears the group's child flag and relies on the position being past
  // them.
  if (!r.ReadNode(&node) || !r.Read(box, 38)) return;
  if (!r.ReadNode(&node)) return;  // the arrow node, no record
  PolyRecord p{};
  if (!r.ReadNode(&node) || !ReadPolyRecord(r, &p, nullptr)) return;
  if (!r.ReadNode(&node) || !ReadPolyRecord(r, &p, nullptr)) return;
  // A sibling after the second polyline means there is a third before the text.
  if (node.sibling != 0 && (!r.ReadNode(&node) || !ReadPolyRecord(r, &p, nullptr))) return;
  uint8_t rec[56];
  std::string path;
  if (!r.ReadNode(&node) || !ReadText(r, rec, &path)) return;
  (void)group;
  if (r.skip) return;
  char full[IO_PATH_SIZE] = "";
  uint16_t kind = IO_KIND_NOTHING;
  if (IOParsePath(path.c_str(), full) != 0 || IOPathKind(full, &kind) != 0) kind = IO_KIND_NOTHING;
  // Drops errors left by the path calls, so the user sees the one reported below.
  ErrClear();
  if (kind == IO_KIND_DIRECTORY) {
    Report(ERR_IS_DIRECTORY, full);
    return;
  }
  // Only a regular file is read: a device or pipe named by a drawing could block or never end.
  if (kind != IO_KIND_FILE) {
    Report(ERR_DRW_MISSING, path.c_str());
    return;
  }
  const double x = F64(box), y = F64(box + 8), w = F64(box + 16), hgt = F64(box + 24);
  RECT placement{r.MapX(x - w / 2), r.MapY(y + hgt), r.MapX(x + w / 2), r.MapY(y)};
  // Rounding or clamping can bring both sides together, so the frame is kept at least one unit
  // wide.
  if (placement.right <= placement.left) placement.right = static_cast<int16_t>(placement.left + 1);
  ImageStyle style{};
  style.kind = 0;
  std::snprintf(style.path, sizeof style.path, "%.254s", full);
  OogsObject* o = ImageImport(r.context, &placement, &style, nullptr);
  if (o == nullptr) {
    // The missing-file message is added when the import left no error of its own.
    if (ErrCount(0, nullptr, nullptr) == 0) Report(ERR_DRW_MISSING, path.c_str());
    return;
  }
  Place(r, o);
}

void ReadBranch(Reader& r);

// A chart group: the chart from its data block, else its drawn picture as a group.
bool Chart(Reader& r) {
  if (r.chartPos == 0 || r.chartPos >= r.size) return false;
  // The chart block lies elsewhere in the file, so the position is saved here and put back at the
  // end, whatever happens.
  const size_t back = r.pos;
  const uint32_t block = r.chartPos;
  bool built = false;
  if (r.Seek(block)) {
    uint8_t head[4], header[198];
    if (r.Read(head, 4) && r.Read(header, 198)) {
      const uint32_t step = U32(head);
      // The first four bytes give the distance to the next block. A block at 5000 with step 1200
      // ends at 6200, leaving 998 bytes of data after the 202 bytes of head and header. A step of
      // 0, or one past the end of the file, makes the data run to the end.
      const uint32_t next = step > 0 && step <= r.size - block ? block + step : static_cast<uint32_t>(r.size);
      // Moves on even if the chart is not built, so the next chart group gets its own block.
      r.chartPos = step > 0 ? next : 0;
      // A step shorter than the head and header would put next before the position and make the
      // length below wrap.
      if (g_charts.importChart != nullptr && r.pres != nullptr && next >= r.pos) {
        OogsObject* chart = g_charts.importChart(r.pres, r.context, header, r.data + r.pos, next - r.pos);
        if (chart != nullptr) {
          RECT frame{r.MapX(F64(header + 82)), r.MapY(F64(header + 106)), r.MapX(F64(header + 98)),
                     r.MapY(F64(header + 90))};
          OogsSetPoints(chart, GP_FRAME, reinterpret_cast<OogsLong>(&frame));
          built = true;
        }
      }
    }
  }
  // A damaged chart block must not end the whole read, since the group's drawn picture can still
  // be used.
  r.error = 0;
  r.pos = back;
  return built;
}

void CloseGroup(Reader& r) {
  OogsObject* g = r.groups.back();
  // The group leaves the stack before Place runs; otherwise it would be added to itself instead of
  // to its parent.
  r.groups.pop_back();
  // A group whose members all failed or were left out is deleted and not placed.
  if (GroupFirstChild(g) == nullptr) {
    OogsDeleteObject(g);
    return;
  }
  OogsMarkChanged(g, 1);
  Place(r, g);
}

// One node with its record and what it makes; its children follow when `children` stays set.
void HandleNode(Reader& r, Node& node, bool* opened) {
  *opened = false;
  // Remembers that the read got as far as an object, which lets ReadTree count a later stop as a
  // partial result.
  if (node.type > DRW_NODE_WINDOW && node.type != DRW_NODE_END) r.objectRead = true;
  switch (node.type) {
    case DRW_NODE_LAYOUT: r.Skip(210); return;
    case DRW_NODE_WINDOW: {
      uint8_t rec[214];
      if (!r.Read(rec, 214)) return;
      const uint8_t* w = rec + 4;
      // Each extent is the inner size plus the same margin on both sides: a margin of 10 and an
      // inner width of 180 make 200.
      const double width = 2 * F64(w + 58) + F64(w + 74), height = 2 * F64(w + 66) + F64(w + 82);
      if (!(width > 0) || !(height > 0) || width > 1e6 || height > 1e6) {
        r.error = DRW_READ_BAD_NAME;
        return;
      }
      const RECT& f = r.pres != nullptr ? r.pres->pageFrame : RECT{0, 7500, 10000, 0};
      // The larger ratio is used, so the window covers the page frame and may overhang it in one
      // direction. On a 10000 by 7500 frame, a 200 by 100 window gives 50 and 75, so s is 75.
      r.s = std::max((f.right - f.left) / width, (f.top - f.bottom) / height);
      r.x0 = f.left;
      r.y0 = f.bottom;
      if (node.child) {
        const bool was = r.skip;
        r.skip = true;
        ReadBranch(r);
        r.skip = was;
      }
      // The subtree has been consumed, so ReadBranch must not read it again.
      node.child = 0;
      return;
    }
    case DRW_NODE_MARKER: {
      uint8_t rec[28];
      if (r.Read(rec, 28) && !r.skip) Marker(r, rec);
      return;
    }
    case DRW_NODE_BOX: {
      uint8_t rec[38];
      if (r.Read(rec, 38) && !r.skip) Box(r, node, rec);
      return;
    }
    case DRW_NODE_GROUP:
      if (node.flags & DRW_GROUP_IMAGE) {
        Image(r, node);
        node.child = 0;
        return;
      }
      // The child flag stays set, so ReadBranch still walks the members and passes over their
      // records.
      if (r.skip) return;
      if (OogsObject* g = GroupCreate(r.context)) {
        r.groups.push_back(g);
        *opened = true;
        if ((node.flags & DRW_GROUP_CHART) && Chart(r)) {
          // The chart stands for its drawn picture, which is passed over.
          if (node.child) {
            // skip is known to be false here because of the return above, so it can be set
            // straight back to false.
            r.skip = true;
            ReadBranch(r);
            r.skip = false;
          }
          node.child = 0;
          r.groups.pop_back();
          OogsDeleteObject(g);
          *opened = false;
        }
      } else {
        // With no group to hold the members, the read ends; ReadTree makes this a partial result
        // because the group node already counts as an object.
        r.error = DRW_READ_NO_LAYOUT;
      }
      return;
    case DRW_NODE_ELLIPSE: {
      uint8_t rec[62];
      if (r.Read(rec, 62) && !r.skip) Ellipse(r, node, rec);
      return;
    }
    case DRW_NODE_ARROW: {
      // Its children are read here: the line, then up to two arrowheads.
      node.child = 0;
      Node part{};
      PolyRecord line{};
      std::vector<POINT> pts;
      if (!r.ReadNode(&part) || !ReadPolyRecord(r, &line, &pts)) return;
      int heads = 0;
      // Each node's sibling flag says whether another arrowhead follows, so part is overwritten on
      // every turn.
      while (part.sibling != 0 && r.error == 0) {
        PolyRecord head{};
        std::vector<POINT> tip;
        if (!r.ReadNode(&part) || !ReadPolyRecord(r, &head, &tip)) return;
        // The first head's leading point becomes the end of the line and the second's becomes its
        // start, so the line reaches the tips. The heads themselves become line-end attributes and
        // not separate shapes.
        if (!tip.empty() && !pts.empty()) {
          if (heads == 0) pts.back() = tip.front();
          else if (heads == 1) pts.front() = tip.front();
        }
        ++heads;
      }
      if (!r.skip) Polyline(r, part, line, pts, std::min(heads, 2));
      return;
    }
    case DRW_NODE_POLY: {
      PolyRecord p{};
      std::vector<POINT> pts;
      if (ReadPolyRecord(r, &p, &pts) && !r.skip) Polyline(r, node, p, pts, 0);
      return;
    }
    case DRW_NODE_TEXT: {
      uint8_t rec[56];
      std::string text;
      if (!ReadText(r, rec, &text)) return;
      int bullet = 0;
      // Inside a group, a marker directly after a text is taken as its bullet and makes no object
      // of its own. The text node takes over the marker's sibling and child flags, so the walk
      // goes on after the marker.
      if (!r.groups.empty() && node.sibling != 0) {
        const size_t back = r.pos;
        Node next{};
        uint8_t marker[28];
        if (r.ReadNode(&next) && next.type == DRW_NODE_MARKER && r.Read(marker, 28)) {
          bullet = I16(marker + 26) + ((U16(marker + 16) & 0x1000) ? 5 : 0);
          node.sibling = next.sibling;
          node.child = next.child;
        } else {
          // The next node was something else, or the data ran out; the lookahead is undone so that
          // ReadBranch meets that node itself.
          r.error = 0;
          r.pos = back;
        }
      }
      if (!r.skip) Text(r, rec, text, bullet);
      return;
    }
    // Other types have no record to consume, but their children and siblings are still followed.
    default: return;
  }
}

void ReadBranch(Reader& r) {
  if (++r.depth > kMaxDepth) {
    // Ends the read at this depth; objects already made are kept, and ReadTree can still return a
    // partial result.
    r.error = DRW_READ_NO_LAYOUT;
    --r.depth;
    return;
  }
  for (;;) {
    Node node{};
    if (!r.ReadNode(&node)) break;
    bool opened = false;
    HandleNode(r, node, &opened);
    if (r.error != 0) break;
    if (node.child) ReadBranch(r);
    // Runs even after an error among the children, so the members read so far stay in their group.
    if (opened && !r.groups.empty()) CloseGroup(r);
    if (r.error != 0 || node.sibling == 0) break;
  }
  --r.depth;
}

void ReadFontTable(Reader& r, uint32_t at) {
  if (!r.Seek(at)) return;
  uint16_t entries = 0;
  if (!r.Word(&entries)) return;
  for (uint16_t e = 0; e < entries && r.error == 0; ++e) {
    uint16_t id = 0, kind = 0, items = 0;
    if (!r.Word(&id) || !r.Word(&kind) || !r.Word(&items)) return;
    // No data follows for these kinds, whatever their item count.
    if (kind > 3) continue;  // items of other kinds hold nothing
    for (uint16_t i = 1; i <= items && r.error == 0; ++i) {
      uint16_t value = 0;
      if (kind == 0) {
        uint8_t b[8];
        if (!r.Read(b, 8)) return;
        value = U16(b);
      } else if (kind == 1 || kind == 3) {
        if (!r.Word(&value)) return;
      } else if (kind == 2) {
        // Kind 2 items are strings with a length in front; they are passed over to reach the next
        // item.
        uint16_t length = 0;
        if (!r.Word(&length) || !r.Skip(length)) return;
        continue;
      } else {
        continue;
      }
      // Items after the eighth are still read, as the next entry lies behind them, but the tables
      // stop at font 8.
      if (i > 8) continue;
      if (r.level3) {
        if (id == 390) r.e1[i] = value;
        else if (id == 417) r.face[i] = value;
      } else if (id == 454) {
        // The last digit is dropped before the lookup, so 2034 uses the 2030 row and gives face 8,
        // e1 1 and e2 2. Unlisted values get face 0, with e1 set to 1 for 3000 to 3999.
        const int v = value, t = v / 10 * 10;
        struct Row { int r; uint16_t f, e1, e2; };
        static const Row rows[] = {{2010, 2, 2, 1}, {2020, 2, 2, 2}, {2030, 8, 1, 2}, {2040, 0, 1, 2},
                                   {2050, 4, 1, 2}, {2060, 0, 2, 2}, {2070, 8, 2, 2}, {2080, 2, 1, 1},
                                   {2090, 2, 1, 2}, {2100, 1, 2, 2}};
        uint16_t f = 0, a = 2, b = 2;
        if (v >= 3000 && v <= 3999) a = 1;
        for (const Row& row : rows)
          if (row.r == t) f = row.f, a = row.e1, b = row.e2;
        r.face[i] = f;
        r.e1[i] = a;
        r.e2[i] = b;
      }
    }
  }
}

int ReadHeader(Reader& r) {
  uint16_t l1 = 0;
  if (!r.Word(&l1) || l1 > 80) return DRW_READ_BAD_NAME;
  char name[81] = {};
  // The seven bytes compared are the six letters and their terminating zero, so the stored length
  // includes that zero.
  if (!r.Read(name, l1) || l1 != 7 || std::memcmp(name, "pwtree", 7) != 0) return DRW_READ_BAD_NAME;
  uint16_t n = 0;
  // The limit matches the size of h, which the loop below fills. Words the file leaves out stay 0.
  if (!r.Word(&n) || n > 40) return DRW_READ_BAD_HEADER;
  for (uint16_t i = 0; i < n; ++i)
    if (!r.Word(&r.h[i])) return DRW_READ_BAD_NAME;
  r.version = r.h[0];
  if (r.version > 5) return DRW_READ_BAD_HEADER;
  uint16_t l2 = 0;
  if (!r.Word(&l2) || !r.Skip(l2)) return DRW_READ_BAD_NAME;
  if (r.version <= 2) {
    ErrPush(ERR_ERROR, ERR_DRW_OLD);
    return DRW_READ_BAD_HEADER;
  }
  // A version-5 drawing must say where its tree is.
  if (r.version == 5 && n < 24) return DRW_READ_BAD_NAME;
  r.level2 = r.version == 5 && r.h[1] >= 2;
  r.level3 = r.version == 5 && r.h[1] >= 3;
  // A header too short for these words leaves 0, which Chart takes as no chart data.
  r.chartPos = uint32_t{r.h[34]} | uint32_t{r.h[35]} << 16;
  return 0;
}

int ReadTree(Reader& r) {
  // In versions 3 and 4 the tree starts right after the header's second string, where the position
  // already is.
  if (r.version == 5) {
    if (!r.Seek(uint32_t{r.h[22]} | uint32_t{r.h[23]} << 16)) return r.error;
  }
  Node first{};
  if (!r.ReadNode(&first)) return r.error;
  const bool window = first.type == DRW_NODE_WINDOW;
  // Copied before HandleNode, which clears the child flag of a window.
  const uint16_t objectsFollow = first.child;
  bool opened = false;
  HandleNode(r, first, &opened);
  if (window) {
    // The window's subtree was passed over; its child flag says whether objects follow.
    if (r.error == 0 && objectsFollow) ReadBranch(r);
  } else {
    if (r.error == 0 && first.child) ReadBranch(r);
    if (opened && !r.groups.empty()) CloseGroup(r);
    if (r.error == 0 && first.sibling) ReadBranch(r);
  }
  while (!r.groups.empty()) CloseGroup(r);
  // Reading stopped early, but at least one object node had been reached, so the result counts as
  // usable; DrwReadBytes then returns it as success.
  if (r.error == DRW_READ_NO_LAYOUT && r.objectRead) return DRW_READ_PARTIAL;
  return r.error;
}

}  // namespace

void DrwSetChartHooks(const DrwChartHooks& hooks) { g_charts = hooks; }
const DrwChartHooks& DrwCharts() { return g_charts; }

int DrwReadBytes(PresInst* pres, int direct, OogsContext* context, const uint8_t* data, size_t size,
                 const char* path) {
  if (context == nullptr) return DRW_READ_NO_LAYOUT;
  Reader r;
  r.pres = pres;
  r.context = context;
  r.data = data;
  r.size = size;
  r.path = path != nullptr ? path : "";
  for (int i = 0; i < 9; ++i) r.e1[i] = r.e2[i] = 2;
  // The scale until a window node sets another: page units per inch turned into units per
  // millimetre.
  if (pres != nullptr && pres->pageScale > 0) r.s = pres->pageScale / 25.4;
  int result = ReadHeader(r);
  if (result == 0) {
    // The old selection is dropped once the header has been accepted, so a refused file leaves it
    // alone.
    OogsHideSelectionMarks(context);
    DrawWndDeselectAll(context);
    if (r.version == 5) ReadFontTable(r, uint32_t{r.h[24]} | uint32_t{r.h[25]} << 16);
    r.error = 0;  // a damaged font table leaves the faces at their defaults
    result = ReadTree(r);
  }
  // Runs whatever the result, so objects made before a failure remain in the context and are
  // redrawn even when an error is returned.
  for (OogsObject* o : r.made) {
    if (direct) {
      OogsSelect(o);
    }
    OogsInvalidateObject(context, o);
  }
  if (direct && !r.made.empty()) OogsShowSelectionMarks(context);
  if (result == DRW_READ_PARTIAL) result = DRW_READ_OK;
  if (result != DRW_READ_OK) ErrPush1(ERR_ERROR, ERR_DRW_READ, r.path.c_str());
  return result;
}

int GETFLDRW(PresInst* pres, int direct, OogsContext* context, const char* path) {
  IOFile* file = nullptr;
  if (uint32_t e = IOOpen(path, IO_STREAM_READ, &file)) {
    // Replaces what the open call reported with one message naming the path; the open call's own
    // code is still returned.
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return static_cast<int>(e);
  }
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
  bool ok = IOGetSize(file, &size) == 0 && size <= kMaxFile;
  if (ok) {
    bytes.resize(size);
    uint32_t done = 0;
    while (ok && done < size) {
      uint16_t got = 0;
      // The count is 16 bits wide, so the file is read in pieces of 32768 bytes: 100000 bytes take
      // three full pieces and one of 1696.
      const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - done, 32768));
      // A read that returns no bytes counts as a failure; otherwise the loop would never end.
      ok = IOSeek(file, done, 0, nullptr) == 0 && IORead(file, bytes.data() + done, want, &got) == 0 && got > 0;
      done += got;
    }
    // Cuts the buffer to what arrived, so a file that fails part way is still parsed up to that
    // point. A failure with nothing read is refused below.
    bytes.resize(done);
  }
  IOClose(file, 0);
  ErrClear();
  if (!ok && bytes.empty()) {
    ErrPush1(ERR_ERROR, ERR_DRW_READ, path);
    return DRW_READ_FAILED;
  }
  return DrwReadBytes(pres, direct, context, bytes.data(), bytes.size(), path);
}
