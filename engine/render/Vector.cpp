/*
 * Paints onto a cairo context that the caller owns: a path is laid down first and then filled or
 * stroked, while text is placed by its measured ink. Solid colours go through Source and gradients
 * through PaintWith, both replacing the context's current source; the text calls keep their font
 * and colour inside a save and restore pair.
 */
#include "engine/render/Vector.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#if defined(BRIGHTPIP_RELEASE_FONT_CACHES)
#include <fontconfig/fontconfig.h>
#endif

namespace engine::render::paint {

namespace {

double Unit(uint8_t v) { return v / 255.0; }

void Source(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, Unit(c.r), Unit(c.g), Unit(c.b), Unit(c.a)); }

// Takes over the pattern reference: cairo_set_source holds its own, so the one from the create
// call is dropped here and callers must not use the pattern again.
void PaintWith(cairo_t* cr, cairo_pattern_t* pattern, std::span<const GradientStop> stops, bool keep_path) {
  for (const GradientStop& s : stops) {
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(s.offset, 0.0, 1.0), Unit(s.color.r), Unit(s.color.g),
                                      Unit(s.color.b), Unit(s.color.a));
  }
  cairo_set_source(cr, pattern);
  if (keep_path) {
    cairo_fill_preserve(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_pattern_destroy(pattern);
}

#if defined(BRIGHTPIP_RELEASE_FONT_CACHES)
// cairo and fontconfig keep their font caches for the whole process in a way
// the leak checker reports at exit; sanitizer builds hand them back first.
void ReleaseFontCaches() {
  // cairo goes first, since its cached fonts still hold fontconfig objects that FcFini expects to
  // be released.
  cairo_debug_reset_static_data();
  FcFini();
}
#endif

void SelectFont(cairo_t* cr, double size_px, bool bold) {
#if defined(BRIGHTPIP_RELEASE_FONT_CACHES)
  static const bool registered = std::atexit(&ReleaseFontCaches) == 0;
  (void)registered;
#endif
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size_px);
}

}  // namespace

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_path(cr);
  // A 100 by 20 box with radius 30 gets r = 10, so its short sides become half circles.
  const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double kQuarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  // cairo_arc joins each arc to the previous point with a line, so the four corners, taken
  // clockwise from the top right, also draw the straight edges.
  cairo_arc(cr, x + w - r, y + r, r, -kQuarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
  cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}

void Fill(cairo_t* cr, Color c, bool keep_path) {
  Source(cr, c);
  if (keep_path) {
    cairo_fill_preserve(cr);
  } else {
    cairo_fill(cr);
  }
}

void FillLinearGradient(cairo_t* cr, PointF from, PointF to, std::span<const GradientStop> stops, bool keep_path) {
  PaintWith(cr, cairo_pattern_create_linear(from.x, from.y, to.x, to.y), stops, keep_path);
}

void FillRadialGradient(cairo_t* cr, PointF centre, double inner_radius, double outer_radius,
                        std::span<const GradientStop> stops, bool keep_path) {
  PaintWith(cr, cairo_pattern_create_radial(centre.x, centre.y, inner_radius, centre.x, centre.y, outer_radius), stops,
            keep_path);
}

void Stroke(cairo_t* cr, Color c, double width_px, bool keep_path) {
  Source(cr, c);
  cairo_set_line_width(cr, width_px);
  if (keep_path) {
    cairo_stroke_preserve(cr);
  } else {
    cairo_stroke(cr);
  }
}

InkBox MeasureInk(cairo_t* cr, std::string_view utf8, double size_px, bool bold) {
  // A string_view need not end in a zero byte, which cairo's C calls require.
  const std::string text(utf8);
  cairo_save(cr);
  SelectFont(cr, size_px, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_restore(cr);
  return {e.width, e.height};
}

InkBox DrawTextCentered(cairo_t* cr, std::string_view utf8, double size_px, PointF centre, Color c, bool bold) {
  const std::string text(utf8);
  cairo_save(cr);
  SelectFont(cr, size_px, bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // cairo_save does not cover the path, so a path the caller had built is lost here.
  cairo_new_path(cr);
  // Bearings run from the text origin to the ink's top left corner: with centre.x 50, x_bearing 2
  // and width 10 the origin goes to 43 and the ink spans 45 to 55.
  cairo_move_to(cr, centre.x - (e.x_bearing + e.width / 2), centre.y - (e.y_bearing + e.height / 2));
  Source(cr, c);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
  return {e.width, e.height};
}

}  // namespace engine::render::paint
