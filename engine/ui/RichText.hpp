#pragma once
// The small rich-text markup the game's labels use, parsed into styled runs:
//   <b>..</b>  <u>..</u>  <color=#RRGGBB[AA]|name>..</color>
//   <size=130%|40|+4>..</size>  <sprite=N>  <link="id">..</link>  <br>
// Tags we know but do not draw (<i>, <s>, <mark>, <alpha>, <font>, <align>,
// <noparse>, ...) are stripped. Anything else between < and > stays literal text,
// so "a < b" and "<3" read as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Renderer.hpp"

namespace engine::ui {

struct RunStyle {
  bool bold = false;
  bool underline = false;
  std::optional<render::Color> color;  // none: the label's colour
  float size_scale = 1.0f;             // relative to the label's size
  std::optional<float> size_px;        // absolute size, when a tag set one
  float size_delta_px = 0;             // <size=+N> / <size=-N>
  int link = -1;                       // index into RichText::links, -1: none
  friend bool operator==(const RunStyle&, const RunStyle&) = default;

  float Resolve(float base_px) const {
    return (size_px ? *size_px : base_px * size_scale) + size_delta_px;
  }
};

struct RichRun {
  enum class Kind { Text, Sprite, LineBreak };
  Kind kind = Kind::Text;
  std::string text;  // Text: UTF-8
  int sprite = -1;   // Sprite: index into the label's sprite list
  RunStyle style;
};

struct RichText {
  std::vector<RichRun> runs;
  std::vector<std::string> links;  // link ids in order of appearance
  // What a reader sees: the text without tags (line breaks as '\n').
  std::string plain;
};

RichText ParseRichText(std::string_view markup);

// "#RGB", "#RRGGBB", "#RRGGBBAA" or a colour name (white, black, red, green,
// blue, yellow, cyan, magenta, orange, purple, grey/gray).
std::optional<render::Color> ParseColor(std::string_view text);

}  // namespace engine::ui
