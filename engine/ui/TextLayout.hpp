#pragma once
// Lays rich text out in a box: words wrap at the box width (when wrapping),
// lines stack with the tallest run of each line deciding its height, and the
// block is aligned inside the box. Pure: measuring is a callback, so the same
// code serves drawing, auto size and the layout groups' preferred sizes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Renderer.hpp"
#include "engine/ui/RichText.hpp"

namespace engine::ui {

enum class VAlign { Top, Middle, Bottom };

struct TextLayoutParams {
  float font_px = 32;
  bool bold = false;
  render::Color color{};
  float box_width = 0, box_height = 0;
  bool wrap = false;
  render::HAlign h_align = render::HAlign::Left;
  VAlign v_align = VAlign::Top;
  float line_spacing = 1.0f;  // multiple of each line's natural height
  // Width of an inline sprite as a multiple of the run's font size (icons are square).
  float sprite_advance = 1.1f;
};

struct PlacedSpan {
  enum class Kind { Text, Sprite };
  Kind kind = Kind::Text;
  std::string text;  // Text
  int sprite = -1;   // Sprite
  render::TextStyle style;
  bool underline = false;
  int link = -1;
  float x = 0, y = 0, w = 0, h = 0;  // in the box, y down
};

struct TextLayoutResult {
  std::vector<PlacedSpan> spans;
  float width = 0, height = 0;  // of the text block
  int lines = 0;
  bool Fits(float box_w, float box_h) const { return width <= box_w + 0.5f && height <= box_h + 0.5f; }
};

using MeasureFn = std::function<render::TextMetrics(std::string_view, const render::TextStyle&)>;

TextLayoutResult LayoutText(const RichText& text, const TextLayoutParams& params,
                            const MeasureFn& measure);

}  // namespace engine::ui
