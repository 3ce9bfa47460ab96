/*
 * Replays a recorded sheet, operation by operation in stored order, onto a Cairo context.
 * PlaySheet keeps track of the clip in force, changes it when an operation names a different one,
 * and passes each operation to a fill, stroke, text or image step. Each step sets its own source,
 * and fills and strokes consume the path they build, so neither leaks into the next operation.
 * Font faces are the one thing that outlives a call: they stay in a static map keyed by file and
 * index.
 */
#include "print/sheetplay.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plat::print {

namespace {

void SetColor(cairo_t* cr, uint32_t px) {
  cairo_set_source_rgb(cr, ((px >> 16) & 255) / 255.0, ((px >> 8) & 255) / 255.0, (px & 255) / 255.0);
}

// The faces of the files the sheets name, made once each and kept for the run.
cairo_font_face_t* FaceOf(const std::string& file, int index) {
  // A failed face is stored as null too, so a file that can't be used is tried once and its text
  // is skipped from then on.
  static std::map<std::pair<std::string, int>, cairo_font_face_t*> faces;
  auto key = std::make_pair(file, index);
  if (auto it = faces.find(key); it != faces.end())
    return it->second;
  cairo_font_face_t* face = nullptr;
  if (FcPattern* p = FcPatternCreate()) {
    FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(p, FC_INDEX, index);
    face = cairo_ft_font_face_create_for_pattern(p);
    FcPatternDestroy(p);
    // Cairo reports failure through an error object rather than null; turning it into null leaves
    // PlayText a single test.
    if (face && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      face = nullptr;
    }
  }
  faces.emplace(key, face);
  return face;
}

void AddPath(cairo_t* cr, const gdi::SheetPath& p) {
  // Index into the flat coordinate list. A move or line takes 2 numbers, a curve 6 and a close
  // none, so move, line, curve, close reads 10 in all; xy must hold at least what the ops take.
  size_t at = 0;
  for (gdi::SheetPath::Op op : p.ops) {
    switch (op) {
      case gdi::SheetPath::OpMove: cairo_move_to(cr, p.xy[at], p.xy[at + 1]); at += 2; break;
      case gdi::SheetPath::OpLine: cairo_line_to(cr, p.xy[at], p.xy[at + 1]); at += 2; break;
      case gdi::SheetPath::OpCurve:
        cairo_curve_to(cr, p.xy[at], p.xy[at + 1], p.xy[at + 2], p.xy[at + 3], p.xy[at + 4], p.xy[at + 5]);
        at += 6;
        break;
      case gdi::SheetPath::OpClose: cairo_close_path(cr); break;
    }
  }
}

// A brush: one colour, or its 8 x 8 cell repeated from its origin (gaps clear).
cairo_pattern_t* PaintPattern(const gdi::SheetPaint& paint) {
  if (!paint.pattern)
    return cairo_pattern_create_rgb(((paint.solid >> 16) & 255) / 255.0, ((paint.solid >> 8) & 255) / 255.0,
                                    (paint.solid & 255) / 255.0);
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(cell);
  unsigned char* data = cairo_image_surface_get_data(cell);
  const int stride = cairo_image_surface_get_stride(cell);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int i = y * 8 + x;
      // ARGB32 holds premultiplied colour: a clear pixel has to be all zero, while an opaque one
      // takes its colour unscaled under alpha 255.
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = paint.gap[i] ? 0 : (0xFF000000u | paint.cell[i]);
    }
  cairo_surface_mark_dirty(cell);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(cell);
  cairo_surface_destroy(cell);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A pattern matrix maps user space to pattern space, hence the minus signs. With orgX 3, user x
  // 3 reads cell column 0, and x 11 gives 8, which repeats to column 0.
  cairo_matrix_init_translate(&m, -paint.orgX, -paint.orgY);
  cairo_pattern_set_matrix(pat, &m);
  return pat;
}

void PlayText(cairo_t* cr, const gdi::SheetOp& op) {
  cairo_font_face_t* face = FaceOf(op.file, op.faceIndex);
  if (!face)
    return;
  cairo_set_font_face(cr, face);
  cairo_matrix_t fm;
  // The matrix carries only size, slant and rotation; the position comes from the glyph
  // coordinates.
  cairo_matrix_init(&fm, op.matrix[0], op.matrix[1], op.matrix[2], op.matrix[3], 0, 0);
  cairo_set_font_matrix(cr, &fm);
  // The glyphs stand where the raster put them: no hinting moves them.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
  // One cluster per glyph ties the glyphs to the UTF-8 text, which lets outputs such as PDF keep
  // it searchable. The byte counts must add up to the length of utf8, or Cairo puts the context
  // into an error state. A glyph for a two-byte character has a count of 2.
  std::vector<cairo_glyph_t> glyphs(op.glyphs.size());
  std::vector<cairo_text_cluster_t> clusters(op.glyphs.size());
  for (size_t i = 0; i < op.glyphs.size(); ++i) {
    glyphs[i].index = op.glyphs[i];
    glyphs[i].x = op.gx[i];
    glyphs[i].y = op.gy[i];
    clusters[i].num_bytes = op.bytes[i];
    clusters[i].num_glyphs = 1;
  }
  SetColor(cr, op.paint.solid);
  cairo_show_text_glyphs(cr, op.utf8.data(), static_cast<int>(op.utf8.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
}

void PlayImage(cairo_t* cr, const gdi::SheetOp& op) {
  const int w = op.at.right - op.at.left, h = op.at.bottom - op.at.top;
  if (w <= 0 || h <= 0)
    return;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) {
    // Rows of the surface are stride bytes apart, while op.pixels is packed with w pixels to a
    // row.
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x)
      row[x] = op.pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  cairo_surface_mark_dirty(img);
  cairo_set_source_surface(cr, img, op.at.left, op.at.top);
  // The filter belongs to the pattern that cairo_set_source_surface has just made, so it can only
  // be set after that call.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, op.at.left, op.at.top, w, h);
  cairo_fill(cr);
  cairo_surface_destroy(img);
}

}  // namespace

void PlaySheet(cairo_t* cr, const gdi::Sheet& sheet) {
  // -2 means that no state has been saved yet. It differs from -1, so a first operation without a
  // clip still opens a saved state.
  int clip = -2;
  for (const gdi::SheetOp& op : sheet.ops) {
    if (op.clip != clip) {
      // Each clip is set inside a saved state, so the context's own clip stays.
      if (clip != -2)
        cairo_restore(cr);
      // Clips intersect in Cairo and can't be widened, so the old one is dropped by the restore
      // before the next is set. Clips 0, 0, 1 give save, restore, save and the final restore.
      cairo_save(cr);
      // A negative or out-of-range index leaves the operation under the context's own clip alone.
      // A listed clip with no rectangles is different: clipping to an empty path hides everything.
      if (op.clip >= 0 && static_cast<size_t>(op.clip) < sheet.clips.size()) {
        for (const gdi::IRect& r : sheet.clips[static_cast<size_t>(op.clip)])
          cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
      }
      clip = op.clip;
    }
    switch (op.kind) {
      case gdi::SheetOp::Fill: {
        AddPath(cr, op.path);
        cairo_set_fill_rule(cr, op.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_pattern_t* pat = PaintPattern(op.paint);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
        break;
      }
      case gdi::SheetOp::Stroke:
        AddPath(cr, op.path);
        SetColor(cr, op.paint.solid);
        cairo_set_line_width(cr, op.width);
        cairo_set_line_cap(cr, op.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, op.round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        // A count of 0 turns dashing off, so the dashes of an earlier stroke under the same clip
        // don't carry over.
        cairo_set_dash(cr, op.dash.empty() ? nullptr : op.dash.data(), static_cast<int>(op.dash.size()), op.dashOffset);
        cairo_stroke(cr);
        break;
      case gdi::SheetOp::Text: PlayText(cr, op); break;
      case gdi::SheetOp::Image: PlayImage(cr, op); break;
    }
  }
  // Balances the last save; a sheet without operations never made one.
  if (clip != -2)
    cairo_restore(cr);
}

}  // namespace plat::print
