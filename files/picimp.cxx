// The PIC reader: the opcode stream of a spreadsheet graph turned into polylines,
// polygons and texts, with a shape analysis over the last few objects that
// rebuilds rectangles from stroked outlines, pie wedges from a circle and its
// radius strokes and long lines from consecutive strokes, and drops the hatching
// and ticks the rebuilt shapes make unnecessary.
#include "files/picimp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "app/err.h"
#include "app/utils.h"
#include "files/filtgeom.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "graphics/sysutils.h"
#include "pres/gpage.h"
#include "pres/pres.h"

namespace {

// Walks a stream of opcodes and turns it into objects on the current page. Run dispatches each
// opcode, while Line, Polygon and Text read their own operands. A finished stroke sits in m_object
// until FinishPolyline has coloured it and passed it to Analyse, a state machine that compares it
// with the strokes before it, so the order of the stream matters. Object pointers kept between
// strokes are dropped through Reader::Delete. PicImport loads the file into memory and
// PicReadBytes then runs the reader, grouping the result or removing it.
constexpr uint8_t kHeader[PIC_HEADER_SIZE] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                              0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

// Index 0 gives 15, 1 gives 9 and 12 gives 2; anything outside 0-12, negative values included,
// falls back to 15.
uint16_t ColourMap(int c) {
  static constexpr uint8_t map[13] = {15, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2};
  return c >= 0 && c <= 12 ? map[c] : 15;  // 13-15 are taken as 0
}
// The result is a pattern number of the page objects: 0 and 1 give 16, 8 gives 15, 9 gives 1.
uint8_t PatternMap(int p) {
  static constexpr uint8_t map[17] = {16, 16, 14, 13, 11, 12, 10, 9, 15, 1, 2, 3, 4, 5, 6, 15, 15};
  return p >= 0 && p <= 16 ? map[p] : 16;  // values above 16 are taken as 0
}

struct Pt {
  int x, y;
};

class Reader {
 public:
  Reader(PresInst* pres, const uint8_t* b, size_t n, uint16_t raw) : m_pres(pres), m_b(b), m_n(n), m_raw(raw != 0) {}
  uint16_t Run();

 private:
  // ---- bytes ----
  int Byte() {
    // The end is reported as -1 without moving m_pos, and m_eof remembers it so that PutBack does
    // not step back over a byte that was already used.
    if (m_pos >= m_n) {
      m_eof = true;
      return -1;
    }
    m_eof = false;
    return m_b[m_pos++];
  }
  void PutBack(size_t n) {
    if (m_eof) return;  // right after the end nothing goes back
    m_pos = m_pos >= n ? m_pos - n : 0;
  }
  // Reads x then y, each high byte first. The cast to int16_t gives the sign: 0C 80 becomes 3200
  // and FF FF becomes -1, the value Run tests for. On a short stream *p stays unset, but the bytes
  // read are used up.
  bool Point(Pt* p) {
    int v[4];
    for (int& b : v)
      if ((b = Byte()) < 0) return false;
    p->x = static_cast<int16_t>(v[0] << 8 | v[1]);
    p->y = static_cast<int16_t>(v[2] << 8 | v[3]);
    return true;
  }

  // ---- mapping ----
  POINT Map(Pt p) const {
    POINT q{filt::Low16(p.x), filt::Low16(p.y)};
    filt::MapPoints(1, &q, m_window, m_target);
    return q;
  }
  // Scales a distance, not a position, using the x extent alone; vertical lengths go through the
  // same ratio.
  int FileToPage(int d) const {
    POINT s{filt::Low16(d), 0};
    filt::MapExtent(&s, m_window, m_target);
    return s.x;
  }
  int PageToFile(int d) const {
    POINT s{filt::Low16(d), 0};
    filt::MapExtent(&s, m_target, m_window);
    return s.x;
  }
  // The comparison is strict on each axis, so with m_near at its minimum of 1 the two points must
  // be equal.
  bool Near(POINT a, POINT b) const { return std::abs(a.x - b.x) < m_near && std::abs(a.y - b.y) < m_near; }

  // ---- objects ----
  OogsContext* Ctx() const { return m_pres->currentContext; }
  // With no object given, the answer is the frontmost one, which is what a new object would have
  // behind it.
  OogsObject* Behind(OogsObject* x) const { return x ? OogsStepObject(x, 0) : OogsFirstObject(Ctx()); }
  // d->n is the index of the last vertex, so the result has n + 1 points. A closed outline repeats
  // its first point, which is why a rectangle has five. Null and objects that are not polygons
  // give an empty list, so callers test the size before indexing.
  std::vector<POINT> Points(OogsObject* o) const {
    std::vector<POINT> p;
    PolyData* d = o && OogsGetType(o) == OOGS_POLY ? PolyDataOf(o) : nullptr;
    if (!d) return p;
    for (uint32_t v = 0; v <= d->n; ++v) p.push_back(PolyVertex(d, static_cast<uint16_t>(v)));
    return p;
  }
  bool Closed(OogsObject* o) const {
    OogsLong c = 0;
    OogsGetAttr(o, ATTR_CLOSED, &c);
    return c != 0;
  }
  void Delete(OogsObject* o);
  LineAttr Edge(uint16_t colour) const { return LineAttr{colour, LINE_WIDTH_THIN, 0x57, 0}; }
  FillAttr Area(uint16_t colour, uint8_t pattern) const { return FillAttr{colour, m_background, pattern}; }

  // ---- handlers ----
  void Line();
  void Polygon(int op);
  void Text();
  void FinishPolyline(int op);
  void Analyse(int op);
  bool RectTest(bool update);
  bool RectShape(const std::vector<POINT>& p) const;
  void MakeRect(int op);
  bool Join(OogsObject* l);
  void PushLine(OogsObject* o);
  void FinishPie();
  void Wedge(POINT o, POINT q, POINT r, uint16_t colour, uint8_t fallback, bool whole);
  void ClearHatching();
  bool OnBoxEdges(POINT p) const;
  bool TickContinues(OogsObject* o) const;
  void RetireTick();
  bool FillSearch(OogsObject* s);
  // An override below 0x80 sets the edge colour; any other value leaves the edge in the area
  // colour. Each colour opcode overwrites the override, so it lasts until the next one.
  uint16_t EdgeSource() const { return (m_edgeOverride & 0xFF) < 0x80 ? m_edgeOverride : m_areaColour; }

  PresInst* m_pres;
  const uint8_t* m_b;
  size_t m_n;
  size_t m_pos = PIC_HEADER_SIZE;
  bool m_eof = false;
  bool m_raw;
  // Top is 2311 and bottom 0: y grows upwards in the file, and mapping to m_target turns it to the
  // page's direction.
  RECT m_window{0, 2311, 3200, 0}, m_target{};
  int m_near = 1, m_edge = 1;
  bool m_memory = false, m_unknown = false;
  // What Analyse expects next. 0: nothing pending. 1: a rectangle was just rebuilt, diagonals
  // after it are dropped. 2: a circle waits for radius strokes. 3: an outline of radius plus arc
  // waits for its closing radius. 4: one short vertical stroke was seen. 5: close ticks, of which
  // the latest is kept. 6: wider ticks, all kept. 7: drawing is switched off. 8: a diagonal was
  // kept and may be hatching for a rectangle still to come.
  int m_state = 0;
  Pt m_current{};
  POINT m_currentMapped{};
  int m_textSize = 0, m_textMode = 1;
  uint16_t m_edgeOverride = 1, m_areaColour = 1, m_background = 12;
  uint8_t m_pattern = 0;
  OogsObject* m_object = nullptr;
  // Open lines that a later stroke may continue, newest first. Join stops at the first empty slot,
  // so a null in slot 0 or 1 cuts off what lies after it.
  OogsObject* m_lines[3] = {};
  // Page coordinates of the last outline that passed RectShape in RectTest, lower values first.
  // MakeRect, OnBoxEdges and the recolouring in Analyse all depend on it.
  int m_box[4] = {};  // x1, y1, x2, y2
  // The objects that lay behind the current position at the last two colour changes. One step
  // forward from the earlier mark gives the first object drawn since that change.
  OogsObject* m_marks[2] = {};   // latest, earlier
  uint8_t m_colours[2] = {};     // latest, earlier
  OogsObject* m_pieCircle = nullptr;
  POINT m_pieCentre{};
  int m_radius = 0, m_radiusCount = 0;
  POINT m_lastRim{};
  OogsObject* m_tick = nullptr;
  // Left edge of the last rectangle too large to rebuild; lines that start to the left of it are
  // not offered for joining.
  int m_frameLeft = 0;
  friend struct Cleanup;
};

// Clears each stored pointer to the object before it goes. Deleting through OogsDeleteObject
// directly would leave the stack, marks, tick or circle pointing at a dead object.
void Reader::Delete(OogsObject* o) {
  if (!o) return;
  bool stacked = false;
  for (OogsObject*& l : m_lines)
    if (l == o) {
      l = nullptr;
      stacked = true;
    }
  if (stacked) DbgPrint("WARNING: deleting obj in linestack!!!\n\r");
  // A mark is moved to the object behind instead of being cleared, so a step forward from it still
  // finds the next survivor. This has to happen while the object can still be stepped from.
  for (OogsObject*& m : m_marks)
    if (m == o) m = OogsStepObject(o, 0);
  if (m_tick == o) m_tick = nullptr;
  if (m_pieCircle == o) m_pieCircle = nullptr;
  if (m_object == o) m_object = nullptr;
  OogsDeleteObject(o);
}

// Accepts five points whose four sides each run along one axis with a length above zero. The fifth
// point is not compared here: the callers check that the outline is closed.
bool Reader::RectShape(const std::vector<POINT>& p) const {
  if (p.size() != 5) return false;
  for (int i = 0; i < 4; ++i) {
    const POINT a = p[size_t(i)], b = p[size_t((i + 1) % 4)];
    const bool ok = (a.x == b.x && a.y != b.y) || (a.y == b.y && a.x != b.x);
    if (!ok) return false;
  }
  return true;
}

// Measures the current outline and, when update is set, stores its extent in m_box. False does not
// mean that m_box is unchanged: an outline that is too large has been stored too.
bool Reader::RectTest(bool update) {
  if (!m_object || !Closed(m_object)) return false;
  const std::vector<POINT> p = Points(m_object);
  if (!RectShape(p)) return false;
  if (!update) return true;
  m_box[0] = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
  m_box[1] = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  m_box[2] = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  m_box[3] = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  const uint32_t w = static_cast<uint32_t>(std::abs(PageToFile(std::abs(p[2].x - p[0].x))));
  const uint32_t h = static_cast<uint32_t>(std::abs(PageToFile(std::abs(p[2].y - p[0].y))));
  // The area is taken in file units, so the limit does not depend on the page size. 2000 by 1000
  // is still rebuilt; the full 3200 by 2311, about 7.4 million, counts as the frame and stays a
  // polygon.
  if (w * h <= 2000000u) return true;
  m_frameLeft = m_box[0];
  // Emptying slot 0 is enough to retire the whole stack: Join refuses at once, and after the next
  // push the null sits in slot 1 and ends the search there.
  m_lines[0] = nullptr;
  return false;
}

// Builds the rectangle from m_box, so RectTest(true) must have succeeded just before. For 0xA2 the
// pattern comes from m_pattern when that is below 0x80, otherwise from the area colour; other
// opcodes keep 16.
void Reader::MakeRect(int op) {
  RECT r{filt::Low16(m_box[0]), filt::Low16(m_box[3]), filt::Low16(m_box[2]), filt::Low16(m_box[1])};
  SysNormalizeRect(&r);
  uint8_t pattern = 16;
  if (op == 0xA2) {
    pattern = PatternMap(m_areaColour);
    if (m_pattern < 0x80) pattern = PatternMap(m_pattern);
  }
  RectStyle s{};
  s.base = ATTR_BASE_DEFAULT;
  s.line = LineAttr{ColourMap(EdgeSource()), LINE_WIDTH_THIN, 0x57, 0};
  s.fill = Area(ColourMap(m_areaColour), pattern);
  if (!RectCreate(Ctx(), &r, &s)) m_memory = true;
}

// Appends l to a stacked line whose last point is near l's first one. Lines that meet at two
// starts or two ends are left apart. On success the points live in the stacked line, and the
// caller deletes l.
bool Reader::Join(OogsObject* l) {
  if (!l || Closed(l) || !m_lines[0]) return false;
  const std::vector<POINT> lp = Points(l);
  if (lp.empty()) return false;
  for (int i = 0; i < 3 && m_lines[i]; ++i) {
    const std::vector<POINT> ep = Points(m_lines[i]);
    if (ep.empty() || !Near(ep.back(), lp.front())) continue;
    OogsObject* entry = m_lines[i];
    if (!PolyConnect(entry, 0, l, 0)) return false;
    m_lines[0] = entry;
    // The extended line becomes the newest and the rest is cut off. With A, B, C stacked and a
    // match on C the stack reads C, null, C; pushing D then gives D, C, null.
    m_lines[1] = nullptr;
    return true;
  }
  return false;
}

void Reader::PushLine(OogsObject* o) {
  m_lines[2] = m_lines[1];
  m_lines[1] = m_lines[0];
  m_lines[0] = o;
}

bool Reader::OnBoxEdges(POINT p) const {
  auto on = [&](int v, int e) { return std::abs(v - e) < m_edge; };
  return ((on(p.x, m_box[0]) || on(p.x, m_box[2])) && m_box[1] <= p.y && p.y <= m_box[3]) ||
         ((on(p.y, m_box[1]) || on(p.y, m_box[3])) && m_box[0] <= p.x && p.x <= m_box[2]);
}

// Starts at the first object since the earlier colour mark and moves forward, deleting strokes
// whose first two points both lie on the box edges. The first object that does not fit ends the
// walk.
void Reader::ClearHatching() {
  if (!m_marks[1]) return;
  OogsObject* x = OogsStepObject(m_marks[1], 1);
  OogsObject* b = Behind(m_object);
  if (!x || !b) return;
  // The hatching lies behind the current shape: the walk never reaches it.
  while (x && x != b && x != m_object) {
    const std::vector<POINT> p = Points(x);
    if (p.size() >= 2 && OnBoxEdges(p[0]) && OnBoxEdges(p[1])) {
      // The neighbour is fetched before the deletion, since a deleted object cannot be stepped
      // from.
      OogsObject* front = OogsStepObject(x, 1);
      Delete(x);
      x = front;
    } else {
      x = nullptr;
    }
  }
  if (x == b) {
    OogsSetAttr(b, ATTR_FILLFG, ColourMap(m_colours[1]));
    OogsSetAttr(b, ATTR_FILLSTYLE, PatternMap(m_colours[1]));
    m_lines[0] = m_lines[1] = m_lines[2] = nullptr;
  }
}

// Draws the sector round o from the direction of q to that of r, with the distance from o to q as
// radius. The colour has already been through ColourMap; the fallback pattern serves when
// m_pattern is 0x80 or more. With o at the origin, q at (100, 0) and r at (0, 100), the start
// angle is 0 and the sweep a quarter turn.
void Reader::Wedge(POINT o, POINT q, POINT r, uint16_t colour, uint8_t fallback, bool whole) {
  const FillAttr area = Area(colour, m_pattern < 0x80 ? PatternMap(m_pattern) : fallback);
  const LineAttr edge{(m_edgeOverride & 0xFF) < 0x80 ? ColourMap(m_edgeOverride) : colour, LINE_WIDTH_THIN, 0xD7, 0};
  double a = std::atan2(double(q.y) - o.y, double(q.x) - o.x);
  // On an axis one of the two differences is 0, so their sum is the exact radius with no rounding.
  const int rho = (q.x == o.x || q.y == o.y) ? std::abs(q.x - o.x) + std::abs(q.y - o.y)
                                              : filt::Trunc32(std::hypot(double(q.x) - o.x, double(q.y) - o.y));
  double sweep = std::atan2(double(r.y) - o.y, double(r.x) - o.x) - a;
  // Coinciding ends would give a sweep of 0, so a full turn is set explicitly.
  if (whole) {
    a = 0.0;
    sweep = 2 * filt::kPi;
  }
  if (!PolyCreateArc(Ctx(), &o, filt::Low16(rho), filt::Low16(rho), a, sweep, &area, &edge)) m_memory = true;
}

// Ends a pending rectangle or pie. The last wedge runs between the circle's starting rim point,
// one radius along y from the centre, and the last radius seen. With radii r1, r2, r3, Analyse has
// drawn r1-r2 and r2-r3, and this adds r3 to the start. A single radius gives a full circle, and
// with none the circle stays as an ordinary polygon.
void Reader::FinishPie() {
  if (m_state == 1) {
    m_state = 0;
    return;
  }
  if (m_state != 2) return;
  m_state = 0;
  if (m_radiusCount > 0) {
    Wedge(m_pieCentre, POINT{m_pieCentre.x, filt::Low16(m_pieCentre.y + m_radius)}, m_lastRim, ColourMap(m_areaColour),
          15, m_radiusCount == 1);
    Delete(m_pieCircle);
  }
  m_pieCircle = nullptr;
}

// A stroke continues the run when it is vertical, starts at the same y as the stored tick and is
// shorter than 50 page units.
bool Reader::TickContinues(OogsObject* o) const {
  const std::vector<POINT> p = Points(o), t = Points(m_tick);
  return p.size() >= 2 && !t.empty() && p[1].x == p[0].x && p[0].y == t[0].y && std::abs(p[1].y - p[0].y) < 50;
}

// The tick goes only if it lies directly behind the current stroke; with anything drawn in between
// it is kept.
void Reader::RetireTick() {
  if (m_tick && m_tick == Behind(m_object)) Delete(m_tick);
}

// Looks for the fill strokes of a wedge: the first object after the earlier colour mark must start
// where the current stroke starts, with a first segment of nearly the same length. At a length of
// 200 the difference may be 10. Everything from there up to s is then deleted, s itself excluded,
// and the caller takes over the earlier colour.
bool Reader::FillSearch(OogsObject* s) {
  if (!m_marks[1]) return false;
  OogsObject* f = OogsStepObject(m_marks[1], 1);
  if (!f || OogsGetType(f) != OOGS_POLY) return false;
  const std::vector<POINT> fp = Points(f), cp = Points(m_object);
  if (fp.size() < 2 || cp.size() < 2 || !Near(fp[0], cp[0])) return false;
  const int lf = filt::Trunc32(std::hypot(double(fp[1].x) - fp[0].x, double(fp[1].y) - fp[0].y) + 0.5);
  const int lc = filt::Trunc32(std::hypot(double(cp[1].x) - cp[0].x, double(cp[1].y) - cp[0].y) + 0.5);
  if (std::abs(lf - lc) > filt::Trunc32(lf * 0.05)) return false;
  while (f && f != s && f != m_object) {
    OogsObject* front = OogsStepObject(f, 1);
    Delete(f);
    f = front;
  }
  return true;
}

// Each pending state either uses up the stroke and returns, or goes back to 0 and lets the stroke
// run on through the later tests as a fresh one. The closed attribute must be set beforehand,
// because nearly all the tests read it.
void Reader::Analyse(int op) {
  OogsObject* cur = m_object;
  const std::vector<POINT> p = Points(cur);
  const bool open = !Closed(cur);
  auto len = [](POINT a, POINT b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); };
  auto rounded = [&](POINT a, POINT b) { return filt::Trunc32(len(a, b) + 0.5); };
  // Two points whose x and y distances differ by at most one unit, that is a 45 degree stroke.
  const bool diagonal = p.size() == 2 && std::abs(std::abs(p[1].x - p[0].x) - std::abs(p[1].y - p[0].y)) <= 1;
  // The shape is dropped once; a step that has taken it already leaves it be.
  auto drop = [&] {
    if (m_object == cur) Delete(cur);
  };
  // 1-8: the pending states.
  if (m_state == 8) {
    if (Join(cur)) {
      m_state = 0;
      return drop();
    }
    // Further diagonals stay on the page and the state holds, so that ClearHatching can remove
    // them once their rectangle arrives.
    if (diagonal) return;
    if (RectTest(true)) {
      MakeRect(op);
      ClearHatching();
      m_state = 0;
      return drop();
    }
    m_state = 0;
  }
  if (m_state == 1) {
    if (diagonal) return drop();
    m_state = 0;
  }
  if (m_state == 2) {
    // A radius is an open two-point line from the centre whose length is within 5% of the circle's
    // radius. It is dropped, and from the second one on a wedge is drawn back to the previous rim
    // point.
    const bool radius = open && p.size() == 2 && Near(p[0], m_pieCentre) &&
                        std::abs(rounded(p[0], p[1]) - m_radius) <= filt::Trunc32(rounded(p[0], p[1]) * 0.05);
    if (radius) {
      ++m_radiusCount;
      if (m_radiusCount > 1) Wedge(m_pieCentre, p[1], m_lastRim, ColourMap(m_areaColour), 15, false);
      m_lastRim = p[1];
      return drop();
    }
    // Any other stroke completes the pie and is then examined itself, now with state 0.
    FinishPie();
  }
  if (m_state == 3) {
    m_state = 0;
    OogsObject* s = Behind(cur);
    const std::vector<POINT> sp = Points(s);
    // The outline behind runs from the centre to the rim and along the arc. This stroke must go
    // from that centre to the arc's end and be as long as the outline's first segment, within 5%.
    if (open && p.size() == 2 && sp.size() >= 2 && Near(p[0], sp.front()) && Near(p[1], sp.back()) &&
        std::abs(rounded(p[0], p[1]) - rounded(sp[0], sp[1])) <= filt::Trunc32(rounded(p[0], p[1]) * 0.05)) {
      const POINT o = p[0], q = p[1], r = sp[1];
      // Start and end of the arc coincide, and enough points lie between them for a full turn
      // instead of an empty one.
      const bool whole = Near(q, r) && sp.size() > 4;
      uint16_t colour = m_areaColour;
      uint8_t fallback = 15;
      if (FillSearch(s)) {
        colour = m_colours[1];
        fallback = PatternMap(m_colours[1]);
      }
      Delete(s);
      Wedge(o, r, q, ColourMap(colour), fallback, whole);
      m_marks[0] = m_marks[1] = nullptr;
      m_lines[0] = m_lines[1] = m_lines[2] = nullptr;
      return drop();
    }
  }
  if (m_state == 6) {
    if (TickContinues(cur)) return;
    m_state = 0;
  }
  if (m_state == 4) {
    if (TickContinues(cur)) {
      const std::vector<POINT> t = Points(m_tick);
      // Ticks less than 13 page units apart are thinned out: each new one replaces the one before
      // it. Wider ones are real marks and stay.
      if (std::abs(p[0].x - t[0].x) < 13) {
        RetireTick();
        m_tick = cur;
        m_state = 5;
      } else {
        m_state = 6;
      }
      return;
    }
    // A lone short stroke was not a tick run after all, so it may be the next piece of a stacked
    // line.
    if (m_tick && Join(m_tick)) {
      Delete(m_tick);
      m_tick = nullptr;
    }
    m_state = 0;
  }
  if (m_state == 5) {
    if (TickContinues(cur)) {
      RetireTick();
      m_tick = cur;
      return;
    }
    RetireTick();
    m_state = 0;
  }
  if (m_state != 0) return;
  // 9: nothing pending.
  if (open && p.size() == 2 && p[1].x == p[0].x && std::abs(PageToFile(std::abs(p[1].y - p[0].y))) < 50) {
    m_state = 4;
    m_tick = cur;
    return;
  }
  // Recognises a circle by its vertex count and by where its extremes fall, a quarter of the way
  // apart: 0, 40, 80 and 120. The strict comparisons keep the first of equal values, so the
  // repeated closing point does not displace index 0. At a width of 400 the height may differ by
  // 20.
  if (!open && p.size() == 160) {
    int minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    size_t iMaxX = 0, iMinY = 0, iMinX = 0, iMaxY = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i].x > maxX) maxX = p[i].x, iMaxX = i;
      if (p[i].y < minY) minY = p[i].y, iMinY = i;
      if (p[i].x < minX) minX = p[i].x, iMinX = i;
      if (p[i].y > maxY) maxY = p[i].y, iMaxY = i;
    }
    const int w = maxX - minX, h = maxY - minY;
    if (iMaxX == 0 && iMinY == 40 && iMinX == 80 && iMaxY == 120 && std::abs(w - h) <= filt::Trunc32(w * 0.05)) {
      m_state = 2;
      m_pieCircle = cur;
      // The circle stays on the page, held by m_pieCircle until FinishPie decides whether wedges
      // replace it.
      m_object = nullptr;
      m_radiusCount = 0;
      m_radius = w / 2;
      m_pieCentre = POINT{filt::Low16((minX + maxX) >> 1), filt::Low16((minY + maxY) >> 1)};
      m_lastRim = POINT{m_pieCentre.x, filt::Low16(m_pieCentre.y + m_radius)};
      return;
    }
  }
  // An outline in colour 0 that retraces the rectangle just behind it recolours that rectangle
  // instead of adding a second one on top.
  if (op == 0xA2 && m_areaColour == 0 && RectShape(p) && !open) {
    OogsObject* b = Behind(cur);
    if (b && OogsGetType(b) == OOGS_RECT && Near(p[0], POINT{filt::Low16(m_box[0]), filt::Low16(m_box[1])}) &&
        Near(p[2], POINT{filt::Low16(m_box[2]), filt::Low16(m_box[3])})) {
      OogsSetAttr(b, ATTR_FILLFG, ColourMap(m_areaColour));
      return drop();
    }
  }
  if (RectTest(true)) {
    MakeRect(op);
    m_state = 1;
    return drop();
  }
  if (open && p.size() >= 3) {
    const double first = len(p[0], p[1]);
    bool arc = first > 0;
    // One long segment followed by steps of at most 6% of its length is a radius and its arc:
    // after 100, no step may exceed 6.
    for (size_t i = 2; i < p.size() && arc; ++i) arc = len(p[i - 1], p[i]) <= 0.06 * first;
    if (arc) {
      m_state = 3;
      return;
    }
  }
  if (Join(cur)) return drop();
  if (!open) return;
  if (diagonal) m_state = 8;
  if (!p.empty() && m_frameLeft <= p[0].x) PushLine(cur);
}

// Gives the stroke its final attributes and, unless raw, passes it to Analyse. Raw mode also
// ignores the edge override and the pattern set in the stream.
void Reader::FinishPolyline(int op) {
  if (m_state == 7 || !m_object) return;
  const std::vector<POINT> p = Points(m_object);
  const size_t n = p.size();
  if (op == 0x30 && n <= 2) {
    Delete(m_object);
    return;
  }
  // The ends must be equal after mapping; being near is not enough here.
  const bool closed = n > 2 && p.front().x == p.back().x && p.front().y == p.back().y;
  OogsSetAttr(m_object, ATTR_CLOSED, closed ? 1 : 0);
  uint16_t e = m_areaColour;
  uint8_t pattern = 16;
  if (!m_raw) {
    e = EdgeSource();
    if (op == 0xA2) pattern = m_pattern >= 0x80 ? 15 : PatternMap(m_pattern);
  } else if (op == 0xA2) {
    pattern = 15;
  }
  uint16_t edgeColour = ColourMap(m_areaColour);
  if (closed) {
    const FillAttr area = Area(ColourMap(m_areaColour), pattern);
    OogsSetAttr(m_object, ATTR_FILL, reinterpret_cast<OogsLong>(&area));
    edgeColour = ColourMap(e);
  }
  const LineAttr edge = Edge(edgeColour);
  OogsSetAttr(m_object, ATTR_LINE, reinterpret_cast<OogsLong>(&edge));
  if (!m_raw) Analyse(op);
  // The reader lets go of the object even if it stays on the page, so that the next stroke starts
  // a new one.
  m_object = nullptr;
}

// Collects a chain of 0xA2 strokes into one polyline beginning at the current point: a move to P0,
// then 0xA2 P1 and 0xA2 P2, makes three vertices. While drawing is off the points are still read,
// to keep the stream in step.
void Reader::Line() {
  Pt p{};
  if (!Point(&p)) return;
  POINT q = Map(p);
  const bool hidden = m_state == 7;
  if (!hidden) {
    const LineAttr edge = Edge(ColourMap(m_areaColour));
    const FillAttr area = Area(ColourMap(m_areaColour), 15);
    m_object = PolyCreate(Ctx(), POLY_KIND_LINE, &m_currentMapped, 1, &q, &area, &edge);
    if (!m_object) m_memory = true;
  }
  while (!m_memory) {
    const int b = Byte();
    if (b != 0xA2) {
      if (b >= 0) PutBack(1);
      break;
    }
    Pt n{};
    if (!Point(&n)) break;
    q = Map(n);
    if (!hidden && m_object) {
      if (!PolyAddPoints(m_object, POLY_KIND_LINE, 1, &q)) m_memory = true;
    }
  }
  FinishPolyline(0xA2);
}

void Reader::Polygon(int op) {
  // The count byte is the last index, not the number of points: 3 means four points follow.
  const int m = Byte();
  if (m < 0) return;
  FinishPie();
  const bool hidden = m_state == 7;
  for (int i = 0; i <= m && !m_memory; ++i) {
    Pt p{};
    if (!Point(&p)) break;
    const POINT q = Map(p);
    // A point is taken only if another byte follows it, so the last point of a cut-off stream is
    // not added.
    const int ahead = Byte();
    if (ahead < 0) break;
    PutBack(1);
    if (hidden) continue;
    if (!m_object) {
      const LineAttr edge = Edge(ColourMap(m_areaColour));
      const FillAttr area = Area(ColourMap(m_areaColour), 16);
      m_object = PolyCreate(Ctx(), POLY_KIND_LINE, &q, 0, nullptr, &area, &edge);
      if (!m_object) m_memory = true;
    } else if (!PolyAddPoints(m_object, POLY_KIND_LINE, 1, &q)) {
      m_memory = true;
    }
  }
  if (m_memory || hidden) {
    if (m_object) Delete(m_object);
    return;
  }
  if (!m_raw && m_object && RectTest(true)) {
    MakeRect(op);
    Delete(m_object);
    return;
  }
  FinishPolyline(op);
}

// The low half of the first byte picks the alignment and the high half counts quarter turns: 0x13
// is alignment 3 turned by 90 degrees. Text beyond 80 characters is read but not kept, so the next
// opcode is still found.
void Reader::Text() {
  if (m_state == 1 || m_state == 3 || m_state == 8) m_state = 0;
  const int k = Byte();
  if (k < 0) return;
  std::string s;
  for (;;) {
    const int c = Byte();
    if (c < 0) return;  // the file ended inside the string
    if (c == 0) break;
    if (s.size() < 80) s.push_back(static_cast<char>(c));
  }
  if (s.empty()) return;
  int a = k & 0x0F;
  const int rotation = k >> 4;
  // Alignments 9 to 15 have no table entry and are treated as 1.
  if (a > 8) a = 1;
  static constexpr uint8_t vert[9] = {2, 2, 0, 2, 1, 0, 0, 1, 1};
  static constexpr uint8_t horz[9] = {2, 1, 2, 0, 2, 1, 0, 0, 1};
  // Spaces are trimmed from the end or the start depending on the alignment, but one character is
  // kept so the text does not become empty.
  if (horz[a] == 0) {
    while (s.size() > 1 && s.back() == ' ') s.pop_back();
  } else if (horz[a] == 1) {
    while (s.size() > 1 && s.front() == ' ') s.erase(s.begin());
  }
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line = LineAttr{0, LINE_WIDTH_THIN, 0xD8, 0};
  style.fill = FillAttr{0, 0, 15};
  const RECT r{m_currentMapped.x, m_currentMapped.y, m_currentMapped.x, m_currentMapped.y};
  OogsObject* o = TextObjCreateStyled(Ctx(), &r, &style);
  if (!o) {
    m_memory = true;
    return;
  }
  OogsSetAttr(o, TXA_FIXEDWIDTH, 0);
  OogsSetAttr(o, TXA_VERTALIGN, vert[a]);
  OogsSetAttr(o, TXA_HORZALIGN, horz[a]);
  TextObjAppendLevelText(o, s.data(), static_cast<uint32_t>(s.size()), 1);
  OogsSetAttr(o, TXA_COLOR, ColourMap(m_areaColour));
  OogsSetAttr(o, 21, m_textMode);
  OogsSetAttr(o, TXA_SIZE, m_textSize);
  OogsSetAttr(o, TXA_VERTALIGN, vert[a]);
  OogsSetAttr(o, TXA_HORZALIGN, horz[a]);
  if (rotation > 0) OogsRotateByAngle(o, m_currentMapped, rotation * 90 * filt::kPi / 180);
}

uint16_t Reader::Run() {
  RectFitAspect(&m_window, &m_pres->pageFrame, &m_target);
  // Both tolerances go through m_target, so the fit above has to come first. The lower bound of 1
  // matters because the comparisons are strict: with 0 even equal points would not match.
  m_near = std::max(1, FileToPage(2));
  m_edge = std::max(1, FileToPage(3));
  if (m_pres->currentPage) m_background = static_cast<uint16_t>(m_pres->currentPage->colour1 & 0xFF);
  bool ended = false;
  while (!m_memory) {
    const int b = Byte();
    if (b < 0) break;
    if (b >= 0x60 && b <= 0x6F) {
      // end of picture
    } else if (b == 0xA0) {
      Pt p{};
      if (Point(&p)) {
        m_current = p;
        m_currentMapped = Map(p);
        // A move to x = -1 is a command, not a position. With y = -1 it switches drawing off or on
        // again; otherwise the high byte of y sets the edge override and the low byte the pattern,
        // 0xFF meaning no change. So y = 0x02FF sets the edge to 2 and leaves the pattern alone.
        if (!m_raw && p.x == -1) {
          if (p.y == -1) {
            m_state = m_state == 7 ? 0 : 7;
          } else {
            const int hi = (p.y >> 8) & 0xFF, lo = p.y & 0xFF;
            if (hi != 0xFF) m_edgeOverride = static_cast<uint16_t>(hi);
            if (lo != 0xFF) m_pattern = static_cast<uint8_t>(lo);
          }
        }
      }
    } else if (b == 0xA2) {
      // The byte that ends the chain is read again as the next opcode.
      Line();
    } else if (b == 0x30 || b == 0xD0) {
      Polygon(b);
    } else if (b == 0xA7) {
      const int m = Byte();
      if (m >= 0) m_textMode = m == 0 ? 2 : 1;
      FinishPie();
    } else if (b == 0xA8) {
      Text();
    } else if (b == 0xAC) {
      Pt p{};
      if (Point(&p)) {
        // Only x counts towards the text size: 60 becomes 70 file units, which are then scaled to
        // the page and reduced to 65%.
        const int s = filt::Trunc32(p.x * 7.0 / 6.0);
        m_textSize = filt::Trunc32(FileToPage(s) * 0.65);
      }
      FinishPie();
    } else if (b >= 0xB0 && b <= 0xBF) {
      const uint8_t colour = b & 0x0F;
      m_areaColour = m_edgeOverride = colour;
      // The older entry is shifted before the new one is written, and marks and colours move
      // together so that index 1 of both refers to the same change.
      m_marks[1] = m_marks[0];
      m_marks[0] = Behind(m_object);
      m_colours[1] = m_colours[0];
      m_colours[0] = colour;
      FinishPie();
    } else if (b == 0xAA) {
      // no operation
    } else {
      // Reading goes on with the next byte, but the import fails at the end even if an end opcode
      // follows.
      m_unknown = true;
    }
    if (b >= 0x60 && b <= 0x6F) {
      ended = true;
      break;
    }
  }
  // The stream may end while a circle is still waiting for radii. This comes before the memory
  // test because drawing the last wedge can fail as well.
  if (m_state == 2) FinishPie();
  if (m_memory) return ERR_PIC_MEMORY;
  if (m_unknown) return ERR_PIC_UNKNOWN;
  return ended ? 0 : ERR_PIC_SHORT;
}

}  // namespace

uint16_t PicIsPicture(const uint8_t* bytes, size_t size) {
  return bytes && size >= PIC_HEADER_SIZE && std::memcmp(bytes, kHeader, PIC_HEADER_SIZE) == 0 ? 1 : 0;
}

// Reads from the start of the file and leaves the position after the header. A null file, a failed
// seek or read and a short file all give 0.
uint16_t PicProbe(IOFile* file) {
  uint8_t head[PIC_HEADER_SIZE] = {};
  uint16_t got = 0;
  if (!file || IOSeek(file, 0, 0, nullptr) != 0 || IORead(file, head, PIC_HEADER_SIZE, &got) != 0) return 0;
  return got == PIC_HEADER_SIZE ? PicIsPicture(head, got) : 0;
}

// The group is created first and serves as a marker: whatever lies in front of it was made by this
// import.
uint16_t PicReadBytes(PresInst* pres, const uint8_t* bytes, size_t size, uint16_t raw) {
  if (pres == nullptr || pres->currentContext == nullptr) return ERR_PIC_MEMORY;
  OogsContext* c = pres->currentContext;
  OogsObject* group = GroupCreate(c);
  if (!group) return ERR_PIC_MEMORY;
  Reader reader(pres, bytes, size, raw);
  const uint16_t code = size >= PIC_HEADER_SIZE ? reader.Run() : ERR_PIC_SHORT;
  if (code == 0) {
    // What came in lies in front of the group: it moves in, keeping its order.
    for (OogsObject* o = OogsStepObject(group, 1); o; o = OogsStepObject(group, 1)) GroupAddChild(group, o);
    OogsRedraw(c, group);
    OogsSelect(group);
    OogsShowMarks(group, 1);
    return 0;
  }
  // Deletes from the front until the group is reached, so objects that were on the page before the
  // import are left alone.
  for (OogsObject* o = OogsFirstObject(c); o && o != group; o = OogsFirstObject(c)) OogsDeleteObject(o);
  OogsDeleteObject(group);
  return code;
}

uint16_t PicImport(PresInst* pres, const char* path, uint16_t raw) {
  if (pres == nullptr || path == nullptr) return 0;
  IOFile* file = nullptr;
  if (IOOpen(path, 0x21, &file) != 0) {
    ErrPush1(0, ERR_PIC_OPEN, path);
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[512];
  bool ok = true;
  for (;;) {
    uint16_t got = 0;
    if (IORead(file, buffer, sizeof buffer, &got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    // The import gives up above 32 MiB and reports it, like a read error, as ERR_PIC_MEMORY.
    if (bytes.size() > (32u << 20)) {
      ok = false;
      break;
    }
  }
  IOClose(file, 1);
  const uint16_t code = ok ? PicReadBytes(pres, bytes.data(), bytes.size(), raw) : ERR_PIC_MEMORY;
  if (code == 0) return 1;
  ErrClear();
  ErrPush(0, code);
  return 0;
}
