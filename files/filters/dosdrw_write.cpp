// The DOS drawing writer: one page (its master pages first) as a drawing of
// version 5, level 3.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "edit/txtplain.h"
#include "files/filters/decomp.h"
#include "files/filters/dosdrw.h"
#include "files/iofile.h"
#include "graphics/image_obj.h"
#include "graphics/oogs.h"
#include "graphics/oogs_group.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "text/fm.h"

namespace {

// Indexed by the low four bits of a line style, cut off at 10. Entries count from 1, and both
// attribute packers subtract 1 before shifting: style 3 gives 6, so 5 goes into the field.
constexpr uint8_t kLineMap[11] = {1, 3, 2, 6, 5, 4, 5, 1, 8, 3, 1};
// Indexed by the fill style, cut off at 19. Entries up to 9 are written less 1. Entries from 10 up
// are written less 9 and also set the high half of the colour byte, so style 3 gives 12, hence
// field value 3 with that mark.
constexpr uint8_t kFillMap[20] = {1, 10, 11, 12, 13, 13, 14, 15, 15, 8, 8, 4, 2, 3, 2, 8, 1, 1, 8, 1};
// Indexed by the marker symbol, cut off at 16. Codes from 6 up are split in WritePoly into a flag
// 0x1000 and the code less 5: symbol 5 gives 7, written as 2 with the flag.
constexpr uint8_t kMarkerMap[17] = {1, 1, 6, 4, 3, 7, 1, 9, 8, 6, 2, 5, 1, 1, 1, 1, 2};
constexpr double kPi = 3.14159265358979323846;

// The bytes written so far and the state the node writers share. Positions in the output are kept
// as indices, not pointers, because the vector moves as it grows.
struct Writer {
  PresInst* pres = nullptr;
  std::vector<uint8_t> out;
  // A page coordinate is divided by k and then shifted by ox or oy. With a page scale of 1000, k
  // is about 39.37 and 1000 page units become 25.4.
  double k = 1, ox = 0, oy = 0;
  // The 14-byte node header, kept between calls. Colour owns bytes 2 and 3, Node refills the rest,
  // so a colour set once stays in later headers until the next Colour.
  uint8_t node[14] = {};
  // Nesting level of the groups and arrows being written. Whoever raises it for the children must
  // lower it again, or later nodes are marked as lying in a group.
  int depth = 0;
  // Charts met on the way, in the order written. They are borrowed from the page; DrwExportBytes
  // appends their data after the nodes.
  std::vector<OogsObject*> charts;

  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  // Low byte first, as in the other multi-byte writers here.
  void U16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  // The double goes through an integer of the same bits and is shifted out byte by byte, so the
  // order in the file does not depend on the machine.
  void F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  // Overwrites bytes already written, for values known only later. Both positions must lie inside
  // the output; nothing is appended.
  void Put16At(size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32At(size_t at, uint32_t v) {
    Put16At(at, static_cast<uint16_t>(v));
    Put16At(at + 2, static_cast<uint16_t>(v >> 16));
  }
  double X(int v) const { return v / k + ox; }
  double Y(int v) const { return v / k + oy; }
  // A length is scaled but not shifted, unlike a position.
  double L(int v) const { return v / k; }

  // Writes the current node with the given type, sibling and child flags.
  void Node(uint16_t type, uint16_t sibling, uint16_t child, uint8_t flags = 0, uint16_t first = 1) {
    node[0] = static_cast<uint8_t>(first);
    node[1] = static_cast<uint8_t>(first >> 8);
    node[4] = static_cast<uint8_t>(sibling);
    node[5] = 0;
    node[6] = static_cast<uint8_t>(child);
    node[7] = 0;
    node[8] = 0;
    node[9] = depth > 0 ? 1 : 0;  // the in-group word 0x0100
    node[10] = 0;
    node[11] = flags;
    node[12] = static_cast<uint8_t>(type);
    node[13] = static_cast<uint8_t>(type >> 8);
    Bytes(node, 14);
  }
  // Changes the pending header and writes nothing, so it takes effect from the next Node.
  void Colour(uint8_t byte) {
    node[2] = byte;
    node[3] = 0;
  }
};

// The nearest of the first 12 drawing colours to a palette colour.
int DosColour(PresInst* pres, uint16_t index) {
  if (pres == nullptr || pres->palColors == nullptr || index >= 18) return std::min<int>(index, 11);
  const COLORREF c = pres->palColors[index];
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 12; ++i) {
    const COLORREF d = kDrwColours[i];
    const int dist = std::max({std::abs(int(GetRValue(c)) - int(GetRValue(d))),
                               std::abs(int(GetGValue(c)) - int(GetGValue(d))),
                               std::abs(int(GetBValue(c)) - int(GetBValue(d)))});
    if (dist < bestDistance) {
      best = i;
      bestDistance = dist;
      if (dist == 0) break;
    }
  }
  return best;
}

// The width field of a visible line. The reader takes 0 for no edge, so a
// visible line is written at least 1 wide (the thinnest lines come back one
// step wider rather than not at all).
int WidthField(const LineAttr& line) {
  int w = line.width == 0 || line.width == LINE_WIDTH_THIN ? 1 : line.width;
  w = std::min(w, 5);
  return std::max(w - 1, 1);
}
// The low four bits alone decide; higher bits of the style are ignored.
bool NoLine(const LineAttr& line) { return (line.style & 0x0F) == 8; }

// Packs the fill colour into bits 0 to 3, the fill pattern from bit 4, the line style from bit 10
// and the width from bit 13. The edge colour has no room there and goes into the pending header,
// so call this before the shape's Node. Fill colour 2, fill style 0, line style 0 and width 1 give
// 0x2002.
uint16_t ClosedAttr(Writer& w, const LineAttr& line, const FillAttr& fill) {
  const int edge = DosColour(w.pres, line.color), fc = DosColour(w.pres, fill.foreground);
  uint16_t attr = static_cast<uint16_t>(fc & 15);
  attr |= static_cast<uint16_t>((kLineMap[std::min<int>(line.style & 0x0F, 10)] - 1) << 10);
  // An invisible line leaves the width at 0, which a reader takes for no edge.
  if (!NoLine(line)) attr |= static_cast<uint16_t>(WidthField(line) << 13);
  const int f = std::min<int>(fill.style, 19);
  const int m = kFillMap[f];
  uint8_t nibble = 0;
  if (m <= 9) {
    attr |= static_cast<uint16_t>((m - 1) << 4);
  } else {
    attr |= static_cast<uint16_t>((m - 9) << 4);
    nibble = 8;
  }
  // The edge colour is stored one higher than its index. Edge 3 with a patterned fill gives 0x84,
  // with a plain one 0x04.
  w.Colour(static_cast<uint8_t>(nibble << 4 | ((edge + 1) & 15)));
  return attr;
}

// The layout for open lines differs from ClosedAttr: line colour in bits 0 to 3, style from bit 4,
// width from bit 8, and no fill. Colour 4, style 2 and width 3 give 0x214. It also resets the
// header's colour byte to 1.
uint16_t OpenAttr(Writer& w, const LineAttr& line) {
  w.Colour(1);
  uint16_t attr = static_cast<uint16_t>(DosColour(w.pres, line.color) & 15);
  attr |= static_cast<uint16_t>((kLineMap[std::min<int>(line.style & 0x0F, 10)] - 1) << 4);
  if (!NoLine(line)) attr |= static_cast<uint16_t>(WidthField(line) << 8);
  return attr;
}

// Points go out in blocks of five pairs, each block closed by a word that is 1 when another
// follows. Seven points make two blocks, the second padded with three zero pairs. An empty list
// still makes one block of zeros.
void PointBlocks(Writer& w, const std::vector<POINT>& pts) {
  size_t i = 0;
  do {
    for (int j = 0; j < 5; ++j, ++i) {
      if (i < pts.size()) {
        // Clamped before the cast, because converting a double outside the 16-bit range is
        // undefined. Forty steps make one drawing unit, so 12.5 becomes 500.
        auto clamp = [](double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); };
        w.I16(clamp(w.X(pts[i].x) * 40));
        w.I16(clamp(w.Y(pts[i].y) * 40));
      } else {
        w.I16(0);
        w.I16(0);
      }
    }
    w.U16(i < pts.size() ? 1 : 0);
  } while (i < pts.size());
}

// The attribute must match the closed flag: ClosedAttr for a closed shape, OpenAttr for a line.
// The count written is the true number of points, which tells a reader where the padding of the
// last block begins.
void PolyNode(Writer& w, uint16_t sibling, uint16_t attr, bool closed, const std::vector<POINT>& pts) {
  w.Node(DRW_NODE_POLY, sibling, 0);
  w.U16(attr);
  w.out.push_back(closed ? 1 : 0);
  w.out.push_back(0);
  w.U16(1);
  w.U16(static_cast<uint16_t>(pts.size()));
  PointBlocks(w, pts);
}

// The box is stored as the middle of its bottom edge, then width and height. The corners are
// sorted first, so a mirrored rectangle still gives sizes that are not negative. The caller's
// ClosedAttr has already left the edge colour in the header.
void BoxNode(Writer& w, uint16_t sibling, const RECT& box, uint16_t attr) {
  const int left = std::min(box.left, box.right), right = std::max(box.left, box.right);
  const int bottom = std::min(box.bottom, box.top), top = std::max(box.bottom, box.top);
  w.Node(DRW_NODE_BOX, sibling, 0);
  w.F64((w.X(left) + w.X(right)) / 2);
  w.F64(w.Y(bottom));
  w.F64(w.L(right - left));
  w.F64(w.L(top - bottom));
  w.U16(attr);
  w.U16(0);
  w.U16(5);
}

// The outline of a shape as points: the count is the answer of countSub (rectangle
// classes) or written by it (polylines), the points come from pointsSub.
std::vector<POINT> Outline(OogsObject* o, uint16_t countSub, uint16_t pointsSub, bool countIsAnswer) {
  std::vector<POINT> pts;
  uint16_t n = 0;
  if (countIsAnswer) n = static_cast<uint16_t>(OogsGetPoints(o, countSub, nullptr));
  else OogsGetPoints(o, countSub, &n);
  if (n == 0 || n > 16000) return pts;
  // One slot more than the count, so that an outline which writes one extra point stays inside the
  // buffer.
  pts.resize(n + 1u);
  // The answer is used for PP_OUTLINE alone. If it is zero, negative or larger than the buffer,
  // the list falls back to the count asked for first.
  const OogsLong got = OogsGetPoints(o, pointsSub, pts.data());
  // The outline answers how many points it wrote; other lists fill the count given.
  if (pointsSub == PP_OUTLINE && got > 0 && static_cast<size_t>(got) <= pts.size()) pts.resize(static_cast<size_t>(got));
  else pts.resize(n);
  return pts;
}

// Declared ahead because groups and charts write their members through it, and it calls them in
// turn.
void WriteObject(Writer& w, OogsObject* o, uint16_t sibling);

// Picks the plainest node that still holds the shape: an ellipse when it is upright, a box when
// the sides are parallel to the axes, otherwise a polygon.
void WriteRect(Writer& w, OogsObject* o, uint16_t sibling) {
  auto* d = static_cast<RectData*>(o->classData);
  const LineAttr& line = d->attr.line;
  const FillAttr& fill = d->attr.fill;
  if (NoLine(line) && fill.style == 15) {
    // Invisible: still a node, so the chain stays whole.
    w.Node(0, sibling, 0);
    return;
  }
  const bool ellipse = OogsGetType(o) == OOGS_ELLIPSE;
  const bool rotated = (d->flags & RECT_ROTATED) != 0;
  if (ellipse && !rotated) {
    // Packed before Node is called, since it also sets the colour byte that goes out with the
    // header.
    const uint16_t attr = ClosedAttr(w, line, fill);
    RECT box;
    OogsGetPoints(o, RP_BOX, &box);
    w.Node(DRW_NODE_ELLIPSE, sibling, 0);
    w.U16(attr);
    w.U16(0xFFFF);
    w.F64(w.X(std::min(box.left, box.right)));
    w.F64(w.Y(std::min(box.bottom, box.top)));
    w.F64(w.X(std::max(box.left, box.right)));
    w.F64(w.Y(std::max(box.bottom, box.top)));
    w.F64(0.0);
    w.F64(360.0);
    w.F64(0.0);
    w.U16(0);
    return;
  }
  if (ellipse || d->corner != 0) {
    // A turned ellipse or rounded corners: the outline as a polygon.
    std::vector<POINT> pts = Outline(o, RP_OUTLINECOUNT, RP_OUTLINE, true);
    const uint16_t attr = ClosedAttr(w, line, fill);
    PolyNode(w, sibling, attr, true, pts);
    return;
  }
  const uint16_t attr = ClosedAttr(w, line, fill);
  // One side that is vertical or horizontal is enough to tell. A rectangle turned by a right angle
  // therefore remains a box, and one at a slant goes out as its four corners.
  const bool parallel = d->p[0].x == d->p[1].x || d->p[0].y == d->p[1].y;
  if (parallel) {
    RECT box;
    OogsGetPoints(o, RP_BOX, &box);
    BoxNode(w, sibling, box, attr);
    return;
  }
  PolyNode(w, sibling, attr, true, {d->p[0], d->p[1], d->p[2], d->p[3]});
}

// Writes the line, as one polygon or as an arrow with its heads, and then one node per marker. The
// style is fetched as a copy and recast as line and fill attributes so that the common packers can
// be used.
void WritePoly(Writer& w, OogsObject* o, uint16_t sibling) {
  PolyStyle style{};
  OogsGetStyle(o, &style);
  const LineAttr line{style.lineColor, style.lineWidth, style.lineStyle, style.lineExtra};
  const FillAttr fill{style.fillForeground, style.fillBackground, style.fillStyle};
  PolyData* d = PolyDataOf(o);
  if (d == nullptr) {
    w.Node(0, sibling, 0);
    return;
  }
  bool curved = false;
  // A single curved section is enough to take the flattened outline for the whole object, because
  // a polygon node holds points and no curve controls.
  for (uint16_t i = 0; i < d->sections; ++i) curved = curved || (d->sect[i].kind & POLY_BEZIER);
  std::vector<POINT> pts = curved ? Outline(o, PP_OUTLINECOUNT, PP_OUTLINE, false)
                                  : Outline(o, PP_VERTEXCOUNT, PP_VERTICES, false);
  const int symbol = style.markerSymbol;
  // Symbols 0 and 11 count as no marker.
  const bool markers = style.markersShown && symbol != 0 && symbol != 11;
  if (pts.empty()) {
    w.Node(0, sibling, 0);
    return;
  }
  // When markers follow, the line must announce them. The last marker then carries the sibling
  // flag the caller asked for.
  const uint16_t lineSibling = markers ? 1 : sibling;
  // A single point with markers is written as its marker alone. Without markers it still becomes a
  // polygon, so the object does not drop out of the chain.
  if (pts.size() > 1 || !markers) {
    const bool closed = style.closed != 0;
    // Bit 1 asks for a head at the end of the line and bit 2 for one at its start. A closed shape
    // has neither.
    const int ends = closed ? 0 : (style.ends & 3);
    if (ends == 0) {
      const uint16_t attr = closed ? ClosedAttr(w, line, fill) : OpenAttr(w, line);
      PolyNode(w, lineSibling, attr, closed, pts);
    } else {
      POINT endHead[4], startHead[4];  // the engine gives the triangle closed, four points
      // A head counts only if it is asked for and the engine answers with its points. The sibling
      // flags below rely on this.
      const bool hasEnd = (ends & 1) && OogsGetPoints(o, PP_ENDARROW, endHead);
      const bool hasStart = (ends & 2) && OogsGetPoints(o, PP_STARTARROW, startHead);
      std::vector<POINT> line2 = pts;
      // With a head at the start alone the points are reversed, so that the shaft still ends at
      // its arrowhead.
      if (ends == 2) std::reverse(line2.begin(), line2.end());
      w.Colour(1);
      // The arrow node has no body of its own. Its children are the shaft and then the heads,
      // which is why the depth is raised directly after it.
      w.Node(DRW_NODE_ARROW, lineSibling, 1);
      ++w.depth;
      const uint16_t attr = OpenAttr(w, line);
      // The heads are outlined at width 1, however thick the shaft is.
      LineAttr thin = line;
      thin.width = 1;
      const int heads = int(hasEnd) + int(hasStart);
      // The shaft closes the chain itself when no head could be fetched.
      PolyNode(w, heads > 0 ? 1 : 0, attr, false, line2);
      auto head = [&](POINT* t, uint16_t sib) {
        // Filled with the line's own colour, so that head and shaft match.
        const uint16_t a = ClosedAttr(w, thin, FillAttr{line.color, 12, 1});
        // Three points are enough, since the fourth one repeats the first and the node is marked
        // closed.
        PolyNode(w, sib, a, true, {t[1], t[0], t[2]});
      };
      if (hasEnd && ends != 2) head(endHead, hasStart ? 1 : 0);
      if (hasStart) head(startHead, 0);
      --w.depth;
    }
  }
  if (markers) {
    const int code = kMarkerMap[std::min(symbol, 16)];
    const uint16_t colour = static_cast<uint16_t>(DosColour(w.pres, line.color) & 15);
    for (size_t i = 0; i < pts.size(); ++i) {
      w.Colour(1);
      // Every marker but the last announces the next one.
      w.Node(DRW_NODE_MARKER, i + 1 < pts.size() ? 1 : sibling, 0);
      w.F64(w.X(pts[i].x));
      w.F64(w.Y(pts[i].y));
      // The flag and the number further down belong together: code 6 is written as 1 with 0x1000
      // set, code 4 as 4 without it.
      w.U16(static_cast<uint16_t>(colour | (code >= 6 ? 0x1000 : 0)));
      w.F64(2.0);
      w.I16(static_cast<int16_t>(code >= 6 ? code - 5 : code));
    }
  }
}

// The stored length includes the closing zero byte, so an empty text has length 1. Callers cut the
// text first, to 80 bytes for a line and 255 for a path.
void TextNode(Writer& w, uint16_t sibling, POINT anchor, uint16_t attr, const std::string& text, uint16_t horz,
              uint16_t vert, double angle, double cap) {
  w.Colour(1);
  w.Node(DRW_NODE_TEXT, sibling, 0);
  w.F64(w.X(anchor.x));
  w.F64(w.Y(anchor.y));
  w.U16(attr);
  w.U16(static_cast<uint16_t>(text.size() + 1));
  w.U16(horz);
  w.U16(vert);
  w.F64(angle);
  w.F64(20.0);
  w.F64(cap);
  // The cap height again, in points: 72 / 25.4 is 2.834645669, so 10 mm become about 28.35.
  w.F64(cap * 2.834645669);
  w.Bytes(text.data(), text.size());
  w.out.push_back(0);
}

// Writes the visible frame as a box and then the lines of text, one node each. Several lines are
// wrapped in a group, while a single line stands on the object's own level.
void WriteText(Writer& w, OogsObject* o, uint16_t sibling) {
  TextObjData* d = TextObjDataOf(o);
  if (d == nullptr) return;
  // The frame first, as a rectangle (nothing when it is invisible).
  const LineAttr& frameLine = d->shape.attr.line;
  const bool frame = !(NoLine(frameLine) && d->shape.attr.fill.style == 15);
  // The text's lines in their plain form.
  const OogsLong size = TextObjTextSize(o, 1);
  // Zero-filled and one byte longer than the reported size, so the length can be measured even
  // when no text is fetched.
  std::string tagged(static_cast<size_t>(std::max<OogsLong>(size, 0)) + 1, 0);
  if (size > 0) TextObjGetText(o, tagged.data(), 1);
  tagged.resize(std::strlen(tagged.c_str()));
  std::string plain;
  // If the markup cannot be converted the text counts as empty, and the object ends as its frame
  // or as an empty node.
  if (!TxtMarkupToPlain(plain, tagged)) plain.clear();
  std::vector<std::string> lines;
  size_t at = 0;
  // The test lets an empty text through once, so there is at least one line. A CR LF pair counts
  // as one break: "a", CR, LF, "b" gives two lines, not three.
  while (at <= plain.size()) {
    size_t end = plain.find_first_of("\r\n", at);
    if (end == std::string::npos) end = plain.size();
    std::string line = plain.substr(at, end - at);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (line.size() > 80) line.resize(80);
    lines.push_back(line);
    at = end + 1;
    if (end < plain.size() && plain[end] == '\r' && at < plain.size() && plain[at] == '\n') ++at;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  if (lines.size() == 1 && lines[0].empty() && !frame) {
    w.Node(0, sibling, 0);
    return;
  }
  OogsLong colour = 0, pageSize = 0;
  OogsGetAttr(o, TXA_COLOR, &colour);
  OogsGetAttr(o, TXA_SIZE, &pageSize);
  if (pageSize <= 0) pageSize = 1;
  // The cap height: ascent less internal leading at the text's size.
  double capUnits = pageSize * 0.7;
  if (w.pres != nullptr && w.pres->fontContext != nullptr) {
    OogsLong faceValue = 0;
    OogsGetAttr(o, TXA_FONTNAME2, &faceValue);
    const char* face = faceValue != 0 ? reinterpret_cast<const char*>(faceValue) : "Helv";
    // Cut to 30000 before the cast, because the font call takes a 16-bit size.
    FMSelectFont(w.pres->fontContext, face, static_cast<uint16_t>(std::min<OogsLong>(pageSize, 30000)), 0, 0);
    if (const FMMetrics* m = FMGetMetrics(w.pres->fontContext))
      if (m->ascent - m->internalLeading > 0) capUnits = m->ascent - m->internalLeading;
  }
  const double cap = w.L(static_cast<int>(capUnits));
  const uint16_t attr = static_cast<uint16_t>(DosColour(w.pres, static_cast<uint16_t>(colour)) & 15);
  const uint16_t horz = d->horzAlign <= 2 ? 1 : 0, vert = d->vertAlign <= 2 ? 1 : 0;
  // The rotation is held in tenths: 450 becomes 45.0.
  const double angle = d->rotation / 10.0;
  const int rows = static_cast<int>(lines.size());
  const bool grouped = rows > 1;
  const uint16_t textSibling = sibling;
  if (frame) {
    RECT box;
    OogsGetPoints(o, RP_BOX, &box);
    // The sibling flag is 1 because a text node or a group of lines follows the frame.
    BoxNode(w, 1, box, ClosedAttr(w, frameLine, d->shape.attr.fill));
  }
  if (grouped) {
    w.Colour(1);
    w.Node(DRW_NODE_GROUP, textSibling, 1);
    ++w.depth;
  }
  RECT box;
  OogsGetPoints(o, RP_BOX, &box);
  const int lineStep = static_cast<int>(pageSize * 1.2);
  for (int i = 0; i < rows; ++i) {
    // Rows step down from the top of the box. At size 100 the step is 120, so the first row sits
    // 96 below the top and the second 216. The result is clamped to what a 16-bit coordinate
    // holds.
    POINT anchor{box.left, static_cast<int16_t>(std::clamp(box.top - lineStep * (i + 1) + lineStep / 5, -32767, 32767))};
    // Inside a group the last row ends the inner chain; a row without a group passes on the
    // caller's flag.
    TextNode(w, grouped ? (i + 1 < rows ? 1 : 0) : textSibling, anchor, attr, lines[i], horz, vert, angle, cap);
  }
  if (grouped) --w.depth;
}

// The picture's pixels are not written. A group marked as an image holds a box for its place, an
// arrow for its rotation and a text with the path of its file.
void WriteImage(Writer& w, OogsObject* o, uint16_t sibling) {
  RECT box;
  OogsGetBox(o, &box);
  ImageStyle style{};
  OogsGetStyle(o, &style);
  ImageShape shape{};
  OogsGetShape(o, &shape);
  w.Colour(1);
  w.Node(DRW_NODE_GROUP, sibling, 1, DRW_GROUP_IMAGE);
  ++w.depth;
  BoxNode(w, 1, box, ClosedAttr(w, LineAttr{1, 1, 0, 0}, FillAttr{1, 12, 18}));
  w.Colour(1);
  w.Node(DRW_NODE_ARROW, 1, 1);
  ++w.depth;
  const int16_t mx = static_cast<int16_t>((box.left + box.right) / 2), my = static_cast<int16_t>((box.top + box.bottom) / 2);
  const int16_t lo = std::min(box.bottom, box.top), hi = std::max(box.bottom, box.top);
  const int16_t le = std::min(box.left, box.right), ri = std::max(box.left, box.right);
  std::vector<POINT> line;
  // The shaft's direction stands for the angle: upward for 0 and 360, downward for 180, left to
  // right for 270, and right to left for the rest.
  switch (shape.angle) {
    case 0:
    case 360: line = {{mx, lo}, {mx, hi}}; break;
    case 180: line = {{mx, hi}, {mx, lo}}; break;
    case 270: line = {{le, my}, {ri, my}}; break;
    default: line = {{ri, my}, {le, my}}; break;
  }
  const uint16_t attr = OpenAttr(w, LineAttr{1, 1, 0, 0});
  PolyNode(w, 1, attr, false, line);
  // The head is three copies of the shaft's last point, so the arrow has its second child but
  // shows no triangle.
  PolyNode(w, 0, attr, true, {line[1], line[1], line[1]});
  --w.depth;
  std::string path = style.path;
  if (path.size() > 255) path.resize(255);
  TextNode(w, 0, POINT{le, lo}, 1, path, 2, 2, shape.angle, 1.0);
  --w.depth;
}

// Members are taken from the last child back to the first. They are gathered before writing
// because each node must say whether another follows.
void WriteGroupMembers(Writer& w, OogsObject* g) {
  std::vector<OogsObject*> members;
  for (OogsObject* m = GroupLastChild(g); m != nullptr; m = GroupPrevChild(m)) members.push_back(m);
  for (size_t i = 0; i < members.size(); ++i) WriteObject(w, members[i], i + 1 < members.size() ? 1 : 0);
}

// A chart: its members and the pieces of its series, as plain objects of one group.
void WriteChart(Writer& w, OogsObject* chart, uint16_t sibling) {
  // With the chart hook set, the group is marked as a chart and its first word is 0, and the
  // chart's data is appended later. Without the hook it is an ordinary group.
  const bool linked = DrwCharts().writeChart != nullptr;
  w.Colour(1);
  w.Node(DRW_NODE_GROUP, sibling, 1, linked ? DRW_GROUP_CHART : 0, linked ? 0 : 1);
  ++w.depth;
  // The flag records which pieces were made for this export. Those are deleted once written, while
  // the chart's own members stay.
  std::vector<std::pair<OogsObject*, bool>> pieces;
  ChartDecompose(w.pres, chart, [&](OogsObject* o, int made, int) { pieces.emplace_back(o, made != 0); });
  // The group has announced a child, so an empty one still needs a node inside.
  if (pieces.empty()) w.Node(0, 0, 0);
  for (size_t i = 0; i < pieces.size(); ++i) WriteObject(w, pieces[i].first, i + 1 < pieces.size() ? 1 : 0);
  for (auto& p : pieces)
    if (p.second) OogsDeleteObject(p.first);
  --w.depth;
  if (linked) w.charts.push_back(chart);
}

// Sends an object to the writer of its kind. Its sibling flag must reach the last node written on
// this level, or a reader loses the rest of the chain.
void WriteObject(Writer& w, OogsObject* o, uint16_t sibling) {
  // Resets the colour byte left by the previous object, which would otherwise go out with a node
  // that sets none.
  w.Colour(1);
  switch (OogsGetType(o)) {
    case OOGS_RECT:
    case OOGS_ELLIPSE: WriteRect(w, o, sibling); return;
    case OOGS_POLY: WritePoly(w, o, sibling); return;
    case OOGS_TEXT: WriteText(w, o, sibling); return;
    case OOGS_IMAGE: WriteImage(w, o, sibling); return;
    case OOGS_GROUP:
      // Tested before the plain group, so that a chart is taken apart into drawable pieces instead
      // of being written as its bare members.
      if (ObjPropHas(o, PROP_CHART)) {
        WriteChart(w, o, sibling);
        return;
      }
      // An empty group falls through to the empty node, because a group node would announce a
      // child that does not come.
      if (GroupFirstChild(o) == nullptr) break;
      w.Node(DRW_NODE_GROUP, sibling, 1);
      ++w.depth;
      WriteGroupMembers(w, o);
      --w.depth;
      return;
    default: break;
  }
  // Kinds a drawing cannot hold still take a node, so the chain stays whole.
  w.Node(0, sibling, 0);
}

// Objects of a page the drawing shows: not its background, nor placeholder blocks and prompts.
bool Written(GPage* page, OogsObject* o) {
  if (o == page->background) return false;
  return !ObjPropHas(o, PROP_MASTER_TEXT) && !ObjPropHas(o, PROP_PROMPT) && !ObjPropHas(o, PROP_GRAPHIC_PLACE) &&
         !ObjPropHas(o, PROP_MASTER_BOX);
}

// Masters come first, so their objects precede the page's own in the drawing. The depth limit
// stops a chain of masters that leads back to itself.
void CollectPage(GPage* page, std::vector<OogsObject*>& out, int depth) {
  if (page == nullptr || depth > 16) return;
  CollectPage(page->master, out, depth + 1);
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1))
    if (Written(page, o)) out.push_back(o);
}

// The drawing area: the presentation's own paper, so that a reader maps the
// drawing back onto a page of that size one to one (the fixed letter-size
// area stands only where the paper is unknown).
void WindowRecord(Writer& w, bool landscape) {
  uint8_t rec[210] = {};
  auto put = [&](int at, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) rec[at + i] = static_cast<uint8_t>(bits >> (8 * i));
  };
  double width = landscape ? 228.6 : 165.1, height = landscape ? 165.1 : 228.6;
  if (w.pres != nullptr) {
    const double fw = (w.pres->pageFrame.right - w.pres->pageFrame.left) / w.k - 50.8;
    const double fh = (w.pres->pageFrame.top - w.pres->pageFrame.bottom) / w.k - 50.8;
    // A frame no larger than its margins keeps the fixed size, so no zero or negative area is
    // written.
    if (fw > 0 && fh > 0) width = fw, height = fh;
  }
  put(58, 25.4);
  put(66, 25.4);
  put(74, width);
  put(82, height);
  w.Bytes(rec, 210);
}

}  // namespace

// Builds the whole file in memory: header words, creator, window and layout nodes, the page's
// objects, the end node and the closing parts. The offsets of these parts are known only then and
// are patched into the header; chart data comes last.
std::vector<uint8_t> DrwExportBytes(PresInst* pres, GPage* page) {
  Writer w;
  w.pres = pres;
  // A missing or non-positive scale becomes 1000, since k divides every coordinate.
  const double scale = pres != nullptr && pres->pageScale > 0 ? pres->pageScale : 1000;
  w.k = scale / 25.4;
  if (pres != nullptr) {
    // Moves the lower left corner of the page frame to the origin.
    w.ox = -pres->pageFrame.left / w.k;
    w.oy = -pres->pageFrame.bottom / w.k;
  }
  std::vector<OogsObject*> objects;
  CollectPage(page, objects, 0);
  bool image = false;
  for (OogsObject* o : objects) image = image || OogsGetType(o) == OOGS_IMAGE;
  const bool landscape = pres == nullptr || pres->pageWidth > pres->pageHeight;
  uint16_t h[40] = {};
  h[0] = 5;
  h[1] = 3;
  h[2] = 26;
  h[7] = landscape ? 1 : 2;
  h[8] = 142;
  h[9] = image ? 1 : 0;
  h[30] = 0x0601;
  // The name is preceded by its length of 7, which includes the closing zero. ImportIsDrw looks
  // for exactly these nine bytes.
  w.U16(7);
  w.Bytes("pwtree", 7);
  w.U16(40);
  // Start of the header words. The patches below are byte offsets from here, so they must stay in
  // step with the array: byte 40 is word 20.
  const size_t words = w.out.size();
  for (uint16_t v : h) w.U16(v);
  w.U16(40);
  char creator[40] = "TAVENOR";
  w.Bytes(creator, 40);
  // The window part.
  const size_t p1 = w.out.size();
  w.Colour(1);
  w.Node(DRW_NODE_WINDOW, 0, 1);
  w.Bytes("\x01\x00\x01\x00", 4);
  WindowRecord(w, landscape);
  // Window and layouts are nested through the child flag while the depth stays 0, so neither they
  // nor the page's top objects carry the in-group mark.
  w.Node(DRW_NODE_LAYOUT, 0, 1);
  WindowRecord(w, landscape);
  w.Node(DRW_NODE_LAYOUT, 0, 1);
  WindowRecord(w, landscape);
  for (int i = 0; i < 2; ++i) {
    w.Node(DRW_NODE_POLY, i == 0 ? 1 : 0, 0);
    w.U16(1);
    w.U16(0);
    w.U16(0);
    w.U16(0);
  }
  // The objects, then the end of the chain.
  for (OogsObject* o : objects) WriteObject(w, o, 1);
  w.Colour(1);
  w.Node(DRW_NODE_END, 0, 0, 0, 0);
  const size_t p2 = w.out.size();
  // The size of this part, counting the word itself: 2 bytes and six doubles of 8 make 50.
  w.U16(50);
  for (double d : {10.0, 10.0, 0.0, 0.0, 1.0, 1.0}) w.F64(d);
  const size_t p3 = w.out.size();
  w.U16(0);
  const size_t p4 = w.out.size();
  w.U16(0);
  // Taken before any chart data is appended, so it gives the length of the drawing without the
  // charts.
  w.Put32At(words + 40, static_cast<uint32_t>(w.out.size()));
  w.Put32At(words + 44, static_cast<uint32_t>(p1));
  w.Put32At(words + 48, static_cast<uint32_t>(p4));
  w.Put32At(words + 52, static_cast<uint32_t>(p2));
  w.Put32At(words + 56, static_cast<uint32_t>(p3));
  // The chart data chain.
  size_t link = words + 68;
  bool first = true;
  // The list is filled only while the chart hook is set, so the hook can be called here without
  // another test.
  for (OogsObject* chart : w.charts) {
    const size_t e = w.out.size();
    w.Put32At(link, static_cast<uint32_t>(first ? e : e - link));
    first = false;
    link = e;
    w.U16(0);
    w.U16(0);
    std::vector<uint8_t> block;
    // If the hook fails, the block consists of its link alone and the chain goes on.
    if (DrwCharts().writeChart(pres, chart, &block) == 0) w.Bytes(block.data(), block.size());
  }
  // The last link reaches to the end of the data. Without charts the header's link stays 0.
  if (!first) w.Put32At(link, static_cast<uint32_t>(w.out.size() - link));
  return std::move(w.out);
}

int DosDrwExport(PresInst* pres, const char* path, GPage* page) {
  if (pres == nullptr || page == nullptr || path == nullptr) return 0;
  // The drawing is complete before the target file is opened and emptied.
  const std::vector<uint8_t> bytes = DrwExportBytes(pres, page);
  IOFile* file = nullptr;
  if (IOOpen(path, IO_KIND_STREAM | IO_ACCESS_WRITE | IO_CREATE_EMPTY, &file) != 0) {
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return 0;
  }
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    // Written in pieces of at most 32768 bytes, because the count passed to IOWrite has 16 bits.
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - at, 32768));
    uint16_t written = 0;
    // A short write counts as a failure and ends the loop.
    ok = IOWrite(file, bytes.data() + at, n, &written) == 0 && written == n;
    at += n;
  }
  if (IOClose(file, 0) != 0) ok = false;
  return ok ? 1 : 0;
}
