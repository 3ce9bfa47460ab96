// Frame, background and 3D walls.
#include "chart/draw/chframe.h"

#include "chart/draw/chaxis.h"
#include "chart/draw/chtable.h"
#include "chart/model/chattr.h"

namespace {

constexpr int kFloor = 1, kBackWall = 3, kPlotFrame = 5, kTableBox = 6;
constexpr int kNoLine = 8, kHollow = 15;

RECT PlotBox(const ChPlotArea* area) {
  RECT box;
  ChBlockToBox(area->x, area->y, area->w, area->h, &box);
  return box;
}

int16_t I16(int v) { return static_cast<int16_t>(v); }

}  // namespace

// Splits one element style in two: pass 0 keeps the fill and removes the line, pass 1 keeps the
// line and makes the fill hollow. out may already be changed when 0 is returned, so its content
// counts only after a 1.
int ChWallStyle(ChartRecord* chart, int subclass, int pass, ChDrawStyle* out) {
  ChBoxStyle box{};
  // A frame element switched off draws in neither pass; the plot frame is always on.
  if (!ChGetFrameBoxStyle(chart, &box, subclass)) return 0;
  ChBoxToDrawStyle(out, &box, CH_CLASS_FRAME, subclass);
  if (pass == 0) {
    if (out->fillPattern == kHollow) return 0;
    out->lineStyle = kNoLine;
  } else {
    if (out->lineStyle == kNoLine) return 0;
    out->fillPattern = kHollow;
  }
  return 1;
}

int ChDrawWalls(ChartRecord* chart, const ChDepthGeometry* g, int pass) {
  // Without depth geometry there is nothing to draw, which counts as success; 0 is kept for an
  // object that could not be made.
  if (g == nullptr) return 1;
  const int16_t* c = g->corners;  // x1 x2 x3 x4 y1 y2 y3 y4
  const int16_t x1 = c[0], x2 = c[1], x3 = c[2], x4 = c[3], y1 = c[4], y2 = c[5], y3 = c[6], y4 = c[7];
  // Faces in drawing order, for series (mode 0) or points (mode 1) running into the depth.
  const POINT faces[2][3][4] = {
      {{{x2, y2}, {x1, y1}, {x3, y1}, {x4, y2}},
       {{x2, y2}, {x2, y4}, {x1, y3}, {x1, y1}},
       {{x2, y2}, {x4, y2}, {x4, y4}, {x2, y4}}},
      {{{x3, y2}, {x1, y2}, {x2, y1}, {x4, y1}},
       {{x3, y2}, {x3, y4}, {x1, y4}, {x1, y2}},
       {{x3, y2}, {x4, y1}, {x4, y3}, {x3, y4}}},
  };
  // A mode other than 1 takes the first set of faces, which also keeps the index within the table.
  const int mode = g->mode == 1 ? 1 : 0;
  // The face number serves twice: as the frame subclass that supplies the style and, less one, as
  // the index into faces.
  for (int face = kFloor; face <= kBackWall; ++face) {
    ChDrawStyle style{};
    if (!ChWallStyle(chart, face, pass, &style)) continue;
    // A closed polygon: the first point again at the end.
    POINT p[5];
    for (int i = 0; i < 4; ++i) p[i] = faces[mode][face - 1][i];
    p[4] = p[0];
    if (ChEmitPoly(chart, p, 5, &style, nullptr) == nullptr) return 0;
  }
  return 1;
}

int ChDrawPlotBack(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  // A 3D plot gets its outlines here too, because ChDrawPlotFront returns at once for it. All
  // fills come before the outlines, so no face's fill covers the edge of its neighbour.
  if (root->flags & CHF_TRUE_3D) return ChDrawWalls(chart, area->depth, 0) && ChDrawWalls(chart, area->depth, 1);
  ChDrawStyle style{};
  if (!ChWallStyle(chart, kPlotFrame, 0, &style)) return 1;
  const RECT box = PlotBox(area);
  return ChEmitRect(chart, &box, &style, nullptr) != nullptr;
}

// vertical describes the value axis, not the line: when it is set, zero is a y position and the
// line runs from the left to the right edge of the plot.
int ChDrawZeroLine(ChartRecord* chart, ChPlotArea* area, ChAxis* axis, const ChDrawStyle* style, int vertical) {
  if (axis == nullptr || axis->signs != 3) return 1;
  const RECT box = PlotBox(area);
  const int16_t zero = ChValueToPos(0.0, axis);
  POINT p[2];
  if (vertical) {
    p[0] = POINT{box.left, zero};
    p[1] = POINT{box.right, zero};
  } else {
    p[0] = POINT{zero, box.top};
    p[1] = POINT{zero, box.bottom};
  }
  // The style is copied so that the caller's element stays as it was; ChDrawPlotFront passes the
  // same style twice.
  ChDrawStyle s = *style;
  s.element = ChElementId(CH_CLASS_FRAME, kPlotFrame, CH_KIND_LINE, CH_ITEM_ALL);
  return ChEmitPoly(chart, p, 2, &s, nullptr) != nullptr;
}

int ChDrawPlotFront(ChLayoutRoot* root, ChPlotArea* area) {
  ChartRecord* chart = root->chart;
  if (root->flags & CHF_TRUE_3D) return 1;
  ChDrawStyle style{};
  // Without a frame line the function ends here, so the zero lines, which borrow this style, are
  // left out as well.
  if (!ChWallStyle(chart, kPlotFrame, 1, &style)) return 1;
  style.element = ChElementId(CH_CLASS_FRAME, kPlotFrame, CH_KIND_LINE, CH_ITEM_ALL);
  const int f = ChGetOption(chart, CH_CLASS_FRAME, 0, 1);
  const bool v = (root->flags & CHF_CATEGORY_HORIZONTAL) != 0;
  const int a = area->yArrangement;
  // f chooses the sides and 4 means all of them. With v set and a = 0, f = 1 gives the bottom, 2
  // the left, and 3 both. A value outside 1 to 4 draws no side but still goes on to the zero
  // lines.
  if (f > 0 && f <= 4) {
    // Sides in the order the frame runs: top, left, bottom, right, from (R, T).
    const bool side[4] = {f == 4 || (!v && f != 2 && a != 0), f == 4 || (f != 1 && !(a == 1 && v)),
                          f == 4 || (f != 2 && !(a == 1 && !v)), f == 4 || (v && f != 1 && a != 0)};
    const RECT b = PlotBox(area);
    const POINT corner[5] = {{b.right, b.top}, {b.left, b.top}, {b.left, b.bottom}, {b.right, b.bottom},
                             {b.right, b.top}};
    // Four sides have no gap to start a run after, so they are drawn as one closed polygon.
    if (side[0] && side[1] && side[2] && side[3]) {
      if (ChEmitPoly(chart, corner, 5, &style, nullptr) == nullptr) return 0;
    } else {
      // Each run of neighbouring sides is one open polyline; a run that goes on
      // past the right side into the top starts at the right side.
      int start = 0;
      for (int k = 0; k < 4; ++k)
        if (side[k] && !side[(k + 3) % 4]) {
          start = k;
          break;
        }
      // Three sides at most get here, so a run has at most four points. Left, bottom and right
      // together start at k = 1 and take corners 1, 2, 3 and 4.
      POINT run[5];
      int n = 0;
      for (int step = 0; step < 4; ++step) {
        const int k = (start + step) % 4;
        if (side[k]) {
          // The first side of a run adds both its corners, each further side just its far one.
          if (n == 0) run[n++] = corner[k];
          run[n++] = corner[k + 1];
        }
        // A run ends at a missing side or at the last step; n goes back to 0 so that another run
        // can follow the gap.
        if ((!side[k] || step == 3) && n > 0) {
          if (ChEmitPoly(chart, run, n, &style, nullptr) == nullptr) return 0;
          n = 0;
        }
      }
    }
  }
  if (!ChDrawZeroLine(chart, area, area->yAxis, &style, v)) return 0;
  // The second axis has series of its own only in arrangement 3 (see AssignSeriesAxes), so only
  // then does it get a zero line.
  if (a == 3 && !ChDrawZeroLine(chart, area, area->y2Axis, &style, v)) return 0;
  return 1;
}

int ChDrawTableBox(ChTableLayout* t, int pass) {
  if (t == nullptr || t->root == nullptr) return 1;
  ChartRecord* chart = t->root->chart;
  ChDrawStyle style{};
  if (!ChWallStyle(chart, kTableBox, pass, &style)) return 1;
  const int top = t->bottom + t->h;
  // The box leaves out the key column unless keyRuleFull is set, and leaves out the heading row
  // unless headingBoxed is set.
  const RECT box{I16(t->keyRuleFull ? t->x : t->x + t->keyWidth), I16(t->headingBoxed ? top : top - t->headingHeight),
                 I16(t->x + t->w), t->bottom};
  return ChEmitRect(chart, &box, &style, nullptr) != nullptr;
}
