// Series swatches: a bar, a line with its marker, an area, a high-low-close-open
// tick, a pie wedge, or the word "Number" or "Text" for a table chart's columns.
#include "chart/model/datawin_swatch.h"

#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "graphics/marker.h"
#include "graphics/pbc.h"

namespace {

// Works out one drawing kind for the series from its own kind, the chart type and the chart
// family, then draws that kind into the box with GDI calls. The box is inset first and a box with
// no room left is dropped, so the drawing code can count on a positive width and height. Colours,
// pen and brush are set up once before the switch, and a case replaces them only where a part
// needs another look. Within a case the order of calls matters, since later shapes cover earlier
// ones.
constexpr int kKindBar = 1, kKindLine = 2, kKindArea = 3, kKindTick = 4, kKindNumber = 5, kKindText = 6,
              kKindSlice = 7, kKindPlainLine = 20;
constexpr uint8_t kPatternSolid = 16;
constexpr uint16_t kStrNumber = 8298, kStrText = 8299;

// The outline of a wedge: five points of an arc (x, y in fractions of the wedge).
constexpr double kArc[5][2] = {
    {0, 0}, {0.034398, 0.222085}, {0.135290, 0.428548}, {0.295723, 0.605498}, {0.376613, 0.666667}};

PBCColor Rgb(PBCContext* pbc, int colour) { return PBCExplicit(PBCColorToRGB(pbc, static_cast<PBCColor>(colour))); }

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// The casts narrow to 16 bits, so a coordinate has to stay within -32768 to 32767 or it wraps.
POINT Pt(int x, int y) { return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

}  // namespace

void ChPaintSeriesSwatch(ChartRecord* chart, PBCContext* pbc, MarkerPort* markers, int series, int slice, HDC dc,
                         int left, int top, int right, int bottom) {
  // The marker port may be null: it is tested where a line's marker is drawn, and without it the
  // line appears alone.
  if (chart == nullptr || pbc == nullptr) return;
  // The context gets its DC before any pen or brush is set, since those settings are meant for
  // this DC.
  PBCSetDC(pbc, dc, 1);
  int kind = ChSeriesKind(chart, series);
  // These two tests override the series' own kind, and the pie test comes last, so a pie family
  // chart ends up with a wedge whatever was chosen before.
  if (chart->type == CH_TYPE_HLCO && series == 28) kind = kKindPlainLine;
  if (ChFamily(chart) == CH_FAMILY_PIE) kind = kKindSlice;
  // Drawn kinds get a margin on all four sides, words only on the left. A box of 0, 0, 30, 20
  // becomes 4, 3, 27, 17 for a bar.
  if (kind != kKindNumber && kind != kKindText) {
    top += 3;
    right -= 3;
    bottom -= 3;
    left += 4;
  } else {
    left += 3;
  }
  if (right <= left || bottom <= top) return;

  const int face = ChGetColor(chart, CH_CLASS_SERIES, series, slice, CH_VAR_FACE);
  const bool barLike = kind == kKindBar || kind == kKindSlice;
  // Bars and wedges take edge colour, line width and line style from series 27, item -1, so they
  // share one outline; the other kinds use their own series and slice.
  const int edgeSeries = barLike ? 27 : series, edgeItem = barLike ? -1 : slice;
  int edge = face;
  // When option 11 is set, the edge keeps the face colour and the outline doesn't stand out.
  if (barLike && !ChGetOption(chart, 0, 0, 11)) edge = ChGetColor(chart, CH_CLASS_SERIES, edgeSeries, edgeItem, CH_VAR_EDGE);
  const int width = ChGetLineWidth(chart, CH_CLASS_SERIES, edgeSeries, edgeItem);
  const int style = ChGetLineStyle(chart, CH_CLASS_SERIES, edgeSeries, edgeItem);
  const int pattern = kind == kKindLine ? kPatternSolid : ChGetPattern(chart, CH_CLASS_SERIES, series, slice, CH_VAR_FACE);
  const int marker = ChGetMarker(chart, CH_CLASS_SERIES, series, -1);
  // Depth changes only the bar and the wedge; the other kinds draw the same either way.
  const bool threeD = ((chart->typeFlags & CHF_DEPTH_ON) && !(chart->typeFlags & CHF_DEPTH_AVAILABLE)) ||
                      ChGetFlag(chart, 0, 0, 31);
  const PBCColor white = PBCExplicit(RGB(255, 255, 255));
  PBCSetPen(pbc, static_cast<uint8_t>(style), static_cast<int16_t>(width), Rgb(pbc, edge));
  PBCSetBrush(pbc, static_cast<uint8_t>(pattern), Rgb(pbc, face), white);

  // For the inset box 4, 3, 27, 17 this gives W 23, H 14, cx 15, cy 10 and Q 5.
  const int W = right - left, H = bottom - top, cx = left + W / 2, cy = top + H / 2, Q = W / 4;
  switch (kind) {
    case kKindBar:
      if (!threeD) {
        Rectangle(dc, left, top, right, bottom);
      } else {
        // Rectangle leaves out its right and bottom edges, so the + 1 puts the front's last column
        // on right - Q, where the side face begins. With right 27 and Q 5 that column is 22.
        Rectangle(dc, left, top + H / 4, right - Q + 1, bottom);
        PBCSetBrush(pbc, static_cast<uint8_t>(ChGetPattern(chart, 0, series, slice, CH_VAR_TOP)),
                    Rgb(pbc, ChGetColor(chart, 0, series, slice, CH_VAR_TOP)), white);
        POINT topFace[4] = {Pt(left, top + H / 4), Pt(left + Q, top), Pt(right, top), Pt(right - Q, top + H / 4)};
        Polygon(dc, topFace, 4);
        PBCSetBrush(pbc, static_cast<uint8_t>(ChGetPattern(chart, 0, series, slice, CH_VAR_SIDE)),
                    Rgb(pbc, ChGetColor(chart, 0, series, slice, CH_VAR_SIDE)), white);
        // The - 1 matches the front's last row, which is bottom - 1. In the example the side runs
        // from (22, 16) and (27, 13) up to (27, 3) and (22, 6), so both upright edges are 10 high.
        POINT side[4] = {Pt(right - Q, bottom - 1), Pt(right, bottom - H / 4 - 1), Pt(right, top),
                         Pt(right - Q, top + H / 4)};
        Polygon(dc, side, 4);
      }
      break;
    case kKindLine:
      PBCSetPen(pbc, static_cast<uint8_t>(style), static_cast<int16_t>(width), Rgb(pbc, face));
      Line(dc, left, cy, right, cy);
      if (markers && marker > 0) {
        MarkerPortSetDC(markers, dc, 1);
        MarkerDraw(markers, static_cast<uint8_t>(marker), Pt(cx, cy), Rgb(pbc, face));
      }
      break;
    case kKindArea: {
      // The fill is outlined in its own colour, then the series' pen goes over the upper profile
      // alone, leaving the sides and base without a line.
      PBCSetPen(pbc, 7, 0, Rgb(pbc, face));
      POINT area[5] = {Pt(left, cy), Pt(cx, cy), Pt(right, top), Pt(right, bottom), Pt(left, bottom)};
      Polygon(dc, area, 5);
      PBCSetPen(pbc, static_cast<uint8_t>(style), static_cast<int16_t>(width), Rgb(pbc, edge));
      MoveTo(dc, left, cy);
      LineTo(dc, cx, cy);
      LineTo(dc, right, top);
      break;
    }
    case kKindTick:
      // The grey stem is drawn first so that the coloured tick lies over it. Series 1 and 2 get a
      // full tick one pixel inside the top or bottom, 3 and 4 a half tick to the right or left,
      // and other numbers the stem alone.
      PBCSetPen(pbc, 7, 0, PBCExplicit(RGB(175, 175, 175)));
      Line(dc, cx, bottom, cx, top);
      PBCSetPen(pbc, static_cast<uint8_t>(style), static_cast<int16_t>(width), Rgb(pbc, face));
      if (series == 1) Line(dc, cx - Q, top + 1, cx + Q, top + 1);
      else if (series == 2) Line(dc, cx - Q, bottom - 1, cx + Q, bottom - 1);
      else if (series == 3) Line(dc, cx, cy, cx + Q, cy);
      else if (series == 4) Line(dc, cx - Q, cy, cx, cy);
      break;
    case kKindNumber:
    case kKindText: {
      char text[16] = "";
      HINSTANCE res = App().resources ? App().resources : GetModuleHandle("TAVRES.DLL");
      if (res) LoadString(res, kind == kKindNumber ? kStrNumber : kStrText, text, sizeof text);
      // With no resource library or an empty string, the English word stands in, so the column
      // still shows its type.
      if (text[0] == 0) lstrcpy(text, kind == kKindNumber ? "Number" : "Text");
      const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
      RECT r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
             static_cast<int16_t>(bottom)};
      // DT_BOTTOM works only together with DT_SINGLELINE. The DC's text colours are put back
      // afterwards because the DC belongs to the caller.
      DrawText(dc, text, -1, &r, DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
      SetTextColor(dc, oldText);
      SetBkColor(dc, oldBack);
      break;
    }
    case kKindSlice: {
      if (slice < 0 || !ChGetSliceFlag(chart, CH_CLASS_SERIES, series, slice, 64)) break;
      // S is the distance an exploded wedge moves left. With W 23 it is 4: the wedge's ends go
      // from 10 and 25 to 6 and 21. In depth the wedge stays where it is.
      const int S = (W - 4) / 4;
      const bool exploded = ChGetSliceFlag(chart, CH_CLASS_SERIES, series, slice, 0) != 0;
      const int l = exploded && !threeD ? left + 2 : left + S + 2;
      const int r = exploded && !threeD ? right - S - 2 : right - 2;
      const double span = 3.0 * S;
      // The arc's heights reach only 0.666667, so a flat wedge is stretched to fill the box. In
      // depth it isn't: with H 14 the arc ends 9 rows down and leaves 5 for the thickness D.
      const double h = threeD ? H : H / (kArc[4][1] - kArc[0][1]);
      POINT wedge[6];
      for (int i = 0; i < 5; ++i)
        wedge[i] = Pt(l + static_cast<int>(kArc[i][0] * span), top + static_cast<int>(kArc[i][1] * h));
      wedge[5] = Pt(r, top);
      Polygon(dc, wedge, 6);
      if (threeD) {
        PBCSetBrush(pbc, static_cast<uint8_t>(ChGetPattern(chart, 0, series, slice, CH_VAR_SIDE)),
                    Rgb(pbc, ChGetColor(chart, 0, series, slice, CH_VAR_SIDE)), white);
        const int D = bottom - wedge[4].y;
        // The arc goes down through 0 to 4 and its lowered copy comes back through 5 to 9, so the
        // outline of the rim doesn't cross itself.
        POINT band[10];
        for (int i = 0; i < 5; ++i) {
          band[i] = wedge[i];
          band[9 - i] = Pt(wedge[i].x, wedge[i].y + D);
        }
        Polygon(dc, band, 10);
        POINT cut[4] = {wedge[4], Pt(wedge[4].x, wedge[4].y + D), Pt(r, top + D), Pt(r, top)};
        Polygon(dc, cut, 4);
      }
      break;
    }
    case kKindPlainLine: Line(dc, cx, bottom, cx, top); break;
    default: break;
  }
}
