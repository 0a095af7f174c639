#pragma once
// Small cairo helpers for procedural art painted into textures
// (Renderer::PaintTexture): paths, gradient and flat fills, strokes, and
// text centred on a point with cairo's own font selection ("DejaVu Sans",
// which also holds the suit glyphs).

#include <span>
#include <string_view>

#include "engine/render/Renderer.hpp"

typedef struct _cairo cairo_t;

namespace engine::render::paint {

struct GradientStop {
  double offset = 0;  // 0..1 along the gradient
  Color color{};
};

// Replaces the current path; a radius beyond half the shorter side is cut to it.
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);

// Each paints the current path and then drops it, unless keep_path (to fill
// and then stroke the same outline).
void Fill(cairo_t* cr, Color c, bool keep_path = false);
void FillLinearGradient(cairo_t* cr, PointF from, PointF to, std::span<const GradientStop> stops,
                        bool keep_path = false);
// Circles at one centre: offset 0 at inner_radius, 1 at outer_radius.
void FillRadialGradient(cairo_t* cr, PointF centre, double inner_radius, double outer_radius,
                        std::span<const GradientStop> stops, bool keep_path = false);
void Stroke(cairo_t* cr, Color c, double width_px, bool keep_path = false);

struct InkBox {
  double width = 0, height = 0;  // of the inked pixels, not the advance
};

// The ink of a UTF-8 text (a single glyph such as "♠", or a word).
InkBox MeasureInk(cairo_t* cr, std::string_view utf8, double size_px, bool bold = false);
// Draws it with the centre of its ink on `centre`, so glyphs of different
// shapes sit visually centred.
InkBox DrawTextCentered(cairo_t* cr, std::string_view utf8, double size_px, PointF centre, Color c,
                        bool bold = false);

}  // namespace engine::render::paint
