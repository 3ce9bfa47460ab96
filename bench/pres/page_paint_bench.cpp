// Repainting the page view of a page with 2,000 mixed objects as users make them
// (rectangles, rounded rectangles, ellipses, polygons, lines, curves, text objects
// and a picture), fitted to the window and at 400 % zoom, and one step of dragging
// an object. Baselines, measured in the same run:
// - BM_CairoSameShapes...: a Cairo image surface of the window's size drawing, without
//   antialiasing, the same device shapes the page repaint drew (recorded by the layer
//   during one repaint: fills, outlines, glyph masks, the picture); BM_PageFit and
//   BM_PageZoom400 time those shapes again, in rounds alternating with their own
//   repaints, and report x_cairo (page repaint / Cairo, the median of the rounds).
// - BM_Drag reports x_full: one drag step (press on an object, move, release, and
//   the repaint that follows) over a full repaint of the same view.
// - BM_BackgroundOnly...: the page's background alone. A page whose master holds the
//   objects is repainted with "Cached Masters" on; the same function first times it
//   with the master drawn directly ("direct_ms").
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/image.h"
#include "graphics/image_obj.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_gdi.h"
#include "win/test_user.h"
#include "win/testing.h"
#include "win/windows.h"

namespace {

// Fill makes 1,999 objects in its loop and adds the dragged rectangle as number 2,000. The master
// page, filled without that rectangle, holds 1,999.
constexpr int kObjects = 2000;

using Clock = std::chrono::steady_clock;
using plat::test::DrawnShape;

// The idle script in main sets these before any benchmark runs. The benchmarks share the one page,
// so each must put back what it changes there.
PresInst* g_pres = nullptr;
GPage* g_master = nullptr;
OogsObject* g_dragged = nullptr;

// InvalidateRect only marks the area. UpdateWindow sends the paint message at once, so the
// painting is over when this returns and can be timed by the caller.
void Repaint() {
  InvalidateRect(g_pres->hwndDraw, nullptr, TRUE);
  UpdateWindow(g_pres->hwndDraw);
}

void Fit() { DrawWndZoom(g_pres, CMD_ZOOM_FULL); }

// Starts from the fitted view, so the result does not depend on the zoom an earlier benchmark
// left. The factor is relative to the current scale: a fitted scale of 0.5 gives 4.0 / 0.5 = 8,
// which brings the view to 4.0 about the page's centre.
void Zoom400() {
  Fit();
  ViewState next = g_pres->viewState;
  next.fit = 0;
  const RECT& f = g_pres->pageFrame;
  const POINT centre{static_cast<int16_t>((f.left + f.right) / 2), static_cast<int16_t>((f.top + f.bottom) / 2)};
  XfZoomAbout(g_pres->xfDraw, 4.0 / g_pres->viewState.scale, centre, &next.mapping);
  DrawWndApplyView(g_pres, &next);
}

// Shows or hides every object but the background.
void ShowObjects(bool on) {
  // Changes the OA_SHOWN bit and keeps the other attribute bits. The objects stay in the page's
  // list, so a later call with true brings them back; callers must pair the two calls.
  GPage* page = g_pres->currentPage;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (o != page->background)
      OogsSetAttrByte(o, static_cast<uint8_t>(on ? (OogsGetAttrByte(o) | OA_SHOWN) : (OogsGetAttrByte(o) & ~OA_SHOWN)));
}

POINT Pt(int x, int y) { return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

// The corners go round from bottom left to bottom right, top right and top left, with y growing
// upwards. The length given to TextObjInit counts the tags in the string as well.
OogsObject* MakeText(OogsContext* ctx, const RECT& box, const char* tagged) {
  RectData shape{};
  RectStyle style;
  OogsDefaultStyle(g_pres->view, &style);
  shape.attr = AttrBlock{style.base, style.line, style.fill};
  shape.p[0] = Pt(box.left, box.bottom);
  shape.p[1] = Pt(box.right, box.bottom);
  shape.p[2] = Pt(box.right, box.top);
  shape.p[3] = Pt(box.left, box.top);
  TextObjInit init{static_cast<uint32_t>(std::strlen(tagged)), tagged, 0, nullptr};
  TextObjOptions opt{0, 0, 1, {0, 0, 0}, 1};
  return TextObjCreate(ctx, &shape, &init, &opt);
}

// A 64 x 48 picture of 16 colours, placed at box.
OogsObject* MakePicture(OogsContext* ctx, const RECT& box) {
  // At four bits a pixel, a row of 64 pixels takes 32 bytes, already the multiple of four that a
  // DIB row needs. The block is a 40-byte header, 16 palette entries of 4 bytes and 32 x 48 pixel
  // bytes: 1,640 in all, with the pixels from offset 104.
  constexpr int kW = 64, kH = 48, kStride = kW / 2;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 40 + 64 + kStride * kH);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  const BITMAPINFOHEADER h = ImageInfoHeader(kW, kH, 4);
  std::memcpy(p, &h, 40);
  // Palette entries are stored blue, green, red: entry 15 gets 240, 15 and 120.
  for (int k = 0; k < 16; ++k) {
    p[40 + 4 * k] = static_cast<uint8_t>(k * 16);
    p[41 + 4 * k] = static_cast<uint8_t>(255 - k * 16);
    p[42 + 4 * k] = static_cast<uint8_t>(k * 8);
  }
  // Multiplying by 17 puts the same colour index in both halves of the byte: 5 * 17 is 0x55, two
  // pixels of colour 5. The sum x + y makes the stripes diagonal.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kStride; ++x) p[104 + y * kStride + x] = static_cast<uint8_t>(((x + y) & 15) * 17);
  GlobalUnlock(g);
  ImageStyle style{};
  style.kind = 3;
  style.handle = static_cast<int16_t>(g);
  OogsObject* o = ImageImport(ctx, &box, &style, nullptr);
  // The block still belongs to this function after the import, so it is freed here whether or not
  // an object was made.
  GlobalFree(g);
  return o;
}

// The page's objects; false when one could not be made.
bool Fill(GPage* page, bool withDragged) {
  // The fixed seed and the shared page frame give the page and the master the same 1,999 objects.
  // Stops at the first object that can't be made and leaves the earlier ones on the page.
  const RECT f = g_pres->pageFrame;
  std::mt19937 rng(2000);
  OogsContext* ctx = page->context;
  for (int i = 0; i < kObjects - 1; ++i) {
    // Widths run from 100 to 999 and heights from 100 to 799, and the position is drawn from the
    // room that is left, so the box stays inside the frame. The frame must be wider than 999 and
    // taller than 799, or the modulus would not be positive.
    const int w = 100 + static_cast<int>(rng() % 900), h = 100 + static_cast<int>(rng() % 700);
    const int x = f.left + static_cast<int>(rng() % static_cast<unsigned>(f.right - f.left - w));
    const int y = f.bottom + static_cast<int>(rng() % static_cast<unsigned>(f.top - f.bottom - h));
    const RECT box{static_cast<int16_t>(x), static_cast<int16_t>(y + h), static_cast<int16_t>(x + w),
                   static_cast<int16_t>(y)};
    RectStyle s;
    OogsDefaultStyle(g_pres->view, &s);
    const uint8_t widths[] = {LINE_WIDTH_THIN, 1, 2, 4};
    const uint8_t fills[] = {16, 16, 15, 3, 10, 12};
    // Braced initialisers are evaluated left to right, so the random draws happen in a fixed
    // order. With function arguments instead, the order would be up to the compiler and the page
    // could differ between builds.
    s.line = LineAttr{static_cast<uint16_t>(rng() % 16), widths[rng() % 4], static_cast<uint8_t>(1 + rng() % 7), 0};
    s.fill = FillAttr{static_cast<uint16_t>(rng() % 16), static_cast<uint16_t>(rng() % 16), fills[rng() % 6]};
    // Out of 20 values, 5 make ellipses, 3 plain and 2 rounded rectangles, 3 polygons, 3 lines, 2
    // curves and 2 text objects. The kind is drawn even for the object that becomes the picture,
    // so the random sequence does not depend on it.
    const unsigned kind = rng() % 20;
    OogsObject* made = nullptr;
    if (i == kObjects / 2) {
      made = MakePicture(ctx, box);
    } else if (kind < 5) {
      made = EllipseCreate(ctx, &box, &s);
    } else if (kind < 8) {
      made = RectCreate(ctx, &box, &s);
    } else if (kind < 10) {
      s.rounded = 1;
      s.corner = 1;
      made = RectCreate(ctx, &box, &s);
    } else if (kind < 13) {  // a polygon of five to seven corners round the box's centre
      const int n = 5 + static_cast<int>(rng() % 3);
      std::vector<POINT> pts;
      for (int k = 0; k <= n; ++k) {
        const double a = 6.283185307 * (k % n) / n;
        // The radius is 0.6 to 0.996 of half the box, which makes the outline irregular but keeps
        // its corners inside the box.
        const double r = 0.6 + 0.4 * static_cast<double>(rng() % 100) / 100.0;
        pts.push_back(Pt(x + w / 2 + static_cast<int>(r * w / 2 * std::cos(a)),
                         y + h / 2 + static_cast<int>(r * h / 2 * std::sin(a))));
      }
      made = PolyCreate(ctx, POLY_KIND_POLYGON, &pts[0], static_cast<uint16_t>(n), &pts[1], &s.fill, &s.line);
    } else if (kind < 16) {  // a line of two or three segments
      const POINT pts[4] = {Pt(x, y), Pt(x + w / 2, y + h), Pt(x + w, y + h / 3), Pt(x + w / 3, y + h / 2)};
      // The start point is passed apart from the rest, and the count covers the points after it: 2
      // or 3 of the three that follow.
      made = PolyCreate(ctx, POLY_KIND_LINE, &pts[0], static_cast<uint16_t>(2 + rng() % 2), &pts[1], nullptr, &s.line);
    } else if (kind < 18) {  // a curve of two segments
      // Here the count is in segments: a start point and three points for each of two segments
      // make the seven.
      const POINT pts[7] = {Pt(x, y),         Pt(x + w / 4, y + h), Pt(x + w / 2, y + h), Pt(x + w / 2, y + h / 2),
                            Pt(x + w / 2, y), Pt(x + w, y),         Pt(x + w, y + h)};
      made = PolyCreate(ctx, POLY_KIND_CURVE, &pts[0], 2, &pts[1], nullptr, &s.line);
    } else {
      made = MakeText(ctx, box, kind == 18 ? "Quarterly <+fc=3>results<> by region" : "<+fs=360>Title<> line");
    }
    if (made == nullptr) return false;
  }
  if (!withDragged) return true;
  // The object the drag benchmark moves, on top of the others.
  RectStyle s;
  OogsDefaultStyle(g_pres->view, &s);
  const int cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2;
  // Made last and centred on the page, 600 by 400 units, so that a press at its centre in BM_Drag
  // hits this object and not one beneath it.
  const RECT box{static_cast<int16_t>(cx - 300), static_cast<int16_t>(cy + 200), static_cast<int16_t>(cx + 300),
                 static_cast<int16_t>(cy - 200)};
  g_dragged = RectCreate(ctx, &box, &s);
  return g_dragged != nullptr;
}

// ---- The Cairo baseline ----

struct CairoScene {
  // Runs parallel to surfaces: entry i of one belongs to entry i of the other, and DrawScene
  // relies on that.
  std::vector<DrawnShape> shapes;
  std::vector<cairo_surface_t*> surfaces;  // per shape: its mask or picture, else null
  int x = 0, y = 0, w = 0, h = 0;          // the window's client area on the screen raster
  // The scene owns its surfaces. Pass it by reference, as a copy would destroy them a second time.
  ~CairoScene() {
    for (cairo_surface_t* s : surfaces)
      if (s) cairo_surface_destroy(s);
  }
};

// The colour is packed as 0xRRGGBB: 0xFF8000 becomes 1.0, about 0.5 and 0.
void SetColour(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Records the device shapes of one repaint and makes the masks and pictures as Cairo
// surfaces (the layer's glyph cache is warm too).
void RecordScene(CairoScene& scene) {
  // The first repaint fills the caches; the second is the one recorded, so the shapes are those of
  // a warm repaint. Recording is switched off again before the timed repaints, which would
  // otherwise pay for it.
  Repaint();
  plat::test::RecordDrawnShapes(true);
  Repaint();
  plat::test::RecordDrawnShapes(false);
  scene.shapes = plat::test::TakeDrawnShapes();
  RECT rc;
  GetClientRect(g_pres->hwndDraw, &rc);
  const POINT origin = plat::test::ClientPoint(g_pres->hwndDraw, 0, 0);
  scene.x = origin.x;
  scene.y = origin.y;
  scene.w = rc.right - rc.left;
  scene.h = rc.bottom - rc.top;
  for (const DrawnShape& s : scene.shapes) {
    cairo_surface_t* surface = nullptr;
    if (s.kind == DrawnShape::Mask && s.r > s.l && s.b > s.t) {
      const int w = s.r - s.l, h = s.b - s.t;
      surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      unsigned char* d = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      // Mask values are cut at 128 to fully on or off, to match drawing without antialiasing.
      // Cairo may pad its rows, so the destination steps by the stride and the source by the
      // width.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[y * stride + x] = s.mask[static_cast<size_t>(y) * w + x] >= 128 ? 255 : 0;
      // Cairo requires this call after its pixels were written directly; without it, it may go on
      // using what it had cached.
      cairo_surface_mark_dirty(surface);
    } else if (s.kind == DrawnShape::Image && s.iw > 0 && s.ih > 0) {
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.iw, s.ih);
      unsigned char* d = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < s.ih; ++y)
        std::memcpy(d + y * stride, s.pixels.data() + static_cast<size_t>(y) * s.iw, static_cast<size_t>(s.iw) * 4);
      cairo_surface_mark_dirty(surface);
    }
    // Shapes without a surface push null, and so do empty masks and pictures, which keeps the two
    // lists in step.
    scene.surfaces.push_back(surface);
  }
}

// Uses up the current path. A plain fill would clear it, so the path is preserved when a pen still
// has to stroke it; the last call clears it when there is neither brush nor pen.
void FillAndStroke(cairo_t* cr, const DrawnShape& s) {
  if (s.brush) {
    SetColour(cr, s.brushColor);
    if (s.pen)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (s.pen) {
    SetColour(cr, s.penColor);
    cairo_set_line_width(cr, s.penWidth);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

// Adds a unit arc under a scaled matrix and restores the matrix before anything is stroked, so the
// pen keeps an even width. A zero scale would put the Cairo context into an error state that stops
// later drawing, hence the early return.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double a0, double a1) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, a0, a1);
  cairo_restore(cr);
}

void DrawScene(cairo_t* cr, const CairoScene& scene) {
  for (size_t i = 0; i < scene.shapes.size(); ++i) {
    const DrawnShape& s = scene.shapes[i];
    // Cairo centres a stroke on its path, so the path moves in by half the pen width to keep the
    // outline inside the box: with a pen of 4 and a left edge at 10, the path runs at 12 and the
    // stroke covers 10 to 14.
    const double inset = s.pen ? s.penWidth / 2.0 : 0;
    const double l = s.l + inset, t = s.t + inset, r = s.r - inset, b = s.b - inset;
    switch (s.kind) {
      case DrawnShape::Fill:
        SetColour(cr, s.brushColor);
        cairo_rectangle(cr, s.l, s.t, s.r - s.l, s.b - s.t);
        cairo_fill(cr);
        break;
      case DrawnShape::Rect:
        cairo_rectangle(cr, l, t, r - l, b - t);
        FillAndStroke(cr, s);
        break;
      case DrawnShape::Ellipse:
        EllipsePath(cr, (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 2 * M_PI);
        cairo_close_path(cr);
        FillAndStroke(cr, s);
        break;
      case DrawnShape::RoundRect: {
        // cw and ch are full corner diameters, so they are halved, and capped at half the box so
        // that opposite corners can't overlap. Cairo joins each arc to the previous one with a
        // line, which draws the straight sides.
        const double rx = std::min(s.cw / 2.0, (r - l) / 2), ry = std::min(s.ch / 2.0, (b - t) / 2);
        cairo_new_sub_path(cr);
        EllipsePath(cr, r - rx, t + ry, rx, ry, -M_PI / 2, 0);
        EllipsePath(cr, r - rx, b - ry, rx, ry, 0, M_PI / 2);
        EllipsePath(cr, l + rx, b - ry, rx, ry, M_PI / 2, M_PI);
        EllipsePath(cr, l + rx, t + ry, rx, ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        FillAndStroke(cr, s);
        break;
      }
      case DrawnShape::Polygon: {
        // The rings lie one after another in points, and at is the start of the current one: rings
        // of 4 and 3 use points 0 to 3 and 4 to 6. They are filled as one path, so the fill rule
        // decides whether an inner ring is a hole. The 0.5 aims at pixel centres.
        size_t at = 0;
        for (int n : s.rings) {
          for (int k = 0; k < n; ++k) {
            const auto& p = s.points[at + static_cast<size_t>(k)];
            if (k == 0)
              cairo_move_to(cr, p.first + 0.5, p.second + 0.5);
            else
              cairo_line_to(cr, p.first + 0.5, p.second + 0.5);
          }
          cairo_close_path(cr);
          at += static_cast<size_t>(n);
        }
        cairo_set_fill_rule(cr, s.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        FillAndStroke(cr, s);
        break;
      }
      case DrawnShape::Polyline:
        for (size_t k = 0; k < s.points.size(); ++k) {
          const auto& p = s.points[k];
          if (k == 0)
            cairo_move_to(cr, p.first + 0.5, p.second + 0.5);
          else
            cairo_line_to(cr, p.first + 0.5, p.second + 0.5);
        }
        if (s.pen) {
          SetColour(cr, s.penColor);
          cairo_set_line_width(cr, s.penWidth);
          cairo_stroke(cr);
        }
        cairo_new_path(cr);
        break;
      case DrawnShape::Mask:
        if (scene.surfaces[i]) {
          SetColour(cr, s.brushColor);
          cairo_mask_surface(cr, scene.surfaces[i], s.l, s.t);
        }
        break;
      case DrawnShape::Image:
        if (scene.surfaces[i]) {
          // Translating before scaling puts the picture's first pixel at the box's corner: 64
          // pixels in a box 128 wide are doubled. The save and restore keep the clip and the scale
          // from reaching the next shape.
          cairo_save(cr);
          cairo_rectangle(cr, s.l, s.t, s.r - s.l, s.b - s.t);
          cairo_clip(cr);
          cairo_translate(cr, s.l, s.t);
          cairo_scale(cr, static_cast<double>(s.r - s.l) / s.iw, static_cast<double>(s.b - s.t) / s.ih);
          cairo_set_source_surface(cr, scene.surfaces[i], 0, 0);
          cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
          cairo_paint(cr);
          cairo_restore(cr);
        }
        break;
    }
  }
}

// One repaint of the scene by Cairo on an image surface of the window's size.
struct CairoTarget {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit CairoTarget(const CairoScene& scene) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.w, scene.h);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The shapes are in screen coordinates, so the window's corner is moved to the surface's
    // origin. The clip is then given in screen coordinates as well.
    cairo_translate(cr, -scene.x, -scene.y);
    cairo_rectangle(cr, scene.x, scene.y, scene.w, scene.h);
    cairo_clip(cr);
  }
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Draw(const CairoScene& scene) {
    DrawScene(cr, scene);
    // Completes any pending drawing, so that its cost falls inside the caller's timing.
    cairo_surface_flush(surface);
  }
};

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Takes a copy because it sorts. The vector must not be empty; with the eleven rounds used here,
// the result is element 5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times the page's repaints and, in the same run, Cairo drawing the same shapes: eleven
// rounds of a few Cairo repaints then a few page repaints, so that the load of a shared
// machine falls on both alike; x_cairo is the median of the rounds' ratios.
void PageAgainstCairo(benchmark::State& state) {
  CairoScene scene;
  RecordScene(scene);
  CairoTarget target(scene);
  // Draws once untimed, so that the first round does not pay for Cairo's own start-up work.
  target.Draw(scene);
  constexpr int kRounds = 11, kEach = 4;
  std::vector<double> cairo, page, ratio;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < kEach; ++i) target.Draw(scene);
    cairo.push_back(SecondsSince(t0) / kEach);
    t0 = Clock::now();
    for (int i = 0; i < kEach; ++i) Repaint();
    page.push_back(SecondsSince(t0) / kEach);
    // A ratio is taken within each round, where both halves saw much the same load: 6 ms for the
    // page over 2 ms for Cairo gives 3. The median then drops rounds that were disturbed.
    ratio.push_back(page.back() / cairo.back());
  }
  // This loop gives the time the benchmark library reports; the counters below come from the
  // rounds above.
  for (auto _ : state) Repaint();
  state.counters["shapes"] = static_cast<double>(scene.shapes.size());
  state.counters["cairo_ms"] = Median(cairo) * 1e3;
  state.counters["page_ms"] = Median(page) * 1e3;
  state.counters["x_cairo"] = Median(ratio);
}

void CairoSameShapes(benchmark::State& state) {
  CairoScene scene;
  RecordScene(scene);
  CairoTarget target(scene);
  for (auto _ : state) target.Draw(scene);
  state.counters["shapes"] = static_cast<double>(scene.shapes.size());
}

void BM_BackgroundOnlyFit(benchmark::State& state) {
  Fit();
  ShowObjects(false);
  for (auto _ : state) Repaint();
  // The later benchmarks draw the same page, so the objects must be shown again before this one
  // ends.
  ShowObjects(true);
}
void BM_CairoSameShapesFit(benchmark::State& state) {
  Fit();
  CairoSameShapes(state);
}
void BM_PageFit(benchmark::State& state) {
  Fit();
  PageAgainstCairo(state);
}
void BM_BackgroundOnlyZoom400(benchmark::State& state) {
  Zoom400();
  ShowObjects(false);
  for (auto _ : state) Repaint();
  ShowObjects(true);
}
void BM_CairoSameShapesZoom400(benchmark::State& state) {
  Zoom400();
  CairoSameShapes(state);
}
void BM_PageZoom400(benchmark::State& state) {
  Zoom400();
  PageAgainstCairo(state);
}

// One drag step as the user makes it: press on the top object, move the mouse,
// release; the view repaints what the move damaged. Steps go right and back.
void BM_Drag(benchmark::State& state) {
  Fit();
  Repaint();
  constexpr int kFull = 5;
  auto t0 = Clock::now();
  for (int i = 0; i < kFull; ++i) Repaint();
  const double full = SecondsSince(t0) / kFull;
  RECT box;
  OogsGetBox(g_dragged, &box);
  // The centre goes from page units to client pixels, then to screen pixels, which is what the
  // mouse calls take.
  POINT centre = Pt((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  DrawWndToDevice(g_pres, &centre, 1);
  const POINT at = plat::test::ClientPoint(g_pres->hwndDraw, centre.x, centre.y);
  plat::test::PumpUntilIdle();
  int x = at.x;
  int step = 24;
  t0 = Clock::now();
  for (auto _ : state) {
    plat::test::MouseMove(x, at.y);
    plat::test::MouseDown(plat::test::Button::Left, x, at.y);
    plat::test::MouseMove(x + step / 2, at.y);
    plat::test::MouseMove(x + step, at.y);
    plat::test::MouseUp(plat::test::Button::Left, x + step, at.y);
    plat::test::PumpUntilIdle();
    // The step changes sign each time, so the object goes 24 pixels right and then back: it never
    // wanders off, however many iterations run.
    x += step;
    step = -step;
  }
  const double drag = SecondsSince(t0) / static_cast<double>(state.iterations());
  RECT after;
  OogsGetBox(g_dragged, &after);
  // After an even number of steps the object is back at its start, so an unchanged box proves
  // something only when the count is odd.
  if (after.left == box.left && state.iterations() % 2 == 1) state.SkipWithError("the drag did not move the object");
  state.counters["full_ms"] = full * 1e3;
  state.counters["x_full"] = drag / full;
}

void BM_MasterCachedFit(benchmark::State& state) {
  Fit();
  GPageSetMaster(g_pres->currentPage, g_master);
  // With the page's own objects hidden, what is drawn is the background and the master's objects,
  // first directly and then with the preference on. The preference, the objects and the master are
  // put back at the end for the benchmarks that follow.
  ShowObjects(false);
  const int before = PrefGetInt(PREF_CACHED_MASTERS);
  PrefSetInt(PREF_CACHED_MASTERS, 0);
  constexpr int kDirect = 5;
  const auto start = Clock::now();
  for (int i = 0; i < kDirect; ++i) Repaint();
  state.counters["direct_ms"] = SecondsSince(start) * 1e3 / kDirect;
  PrefSetInt(PREF_CACHED_MASTERS, 2);
  for (auto _ : state) Repaint();
  PrefSetInt(PREF_CACHED_MASTERS, before);
  ShowObjects(true);
  GPageSetMaster(g_pres->currentPage, nullptr);
}
BENCHMARK(BM_BackgroundOnlyFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterCachedFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSameShapesFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundOnlyZoom400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSameShapesZoom400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageZoom400)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered. The drag comes last because an odd number of
// steps leaves its object moved, which would change the scene for the others.
BENCHMARK(BM_Drag)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  bool filled = false;
  // The second step runs once a presentation exists: it fills the page, makes the master and runs
  // the benchmarks. It captures filled by reference, which is valid because main waits in WinMain
  // while the script runs.
  plat::test::SetIdleScript({[] {
                               if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
                             },
                             [&] {
                               g_pres = PresFromWindow(Frame().activePres);
                               if (g_pres == nullptr || !Fill(g_pres->currentPage, true)) return;
                               g_master = GPageCreate(g_pres, "Master");
                               // List positions count from 1, so count + 1 appends the master at
                               // the end. The master is filled without the dragged object, which
                               // leaves g_dragged pointing at the one on the page.
                               if (g_master == nullptr ||
                                   !GPageListInsert(g_pres->masters, GPageListCount(g_pres->masters) + 1, g_master) ||
                                   !Fill(g_master, false))
                                 return;
                               filled = true;
                               benchmark::RunSpecifiedBenchmarks();
                             }});
  std::string line;
  const int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  benchmark::Shutdown();
  if (!filled) std::fprintf(stderr, "page_paint_bench: the page's objects could not be made\n");
  // filled stays false if any of the set-up failed, and the exit code is then 1 even when WinMain
  // ended normally.
  return filled ? rc : 1;
}
