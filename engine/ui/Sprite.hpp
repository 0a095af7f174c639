#pragma once
// A picture to draw: a texture and, optionally, the part of it to use.

#include <optional>

#include "engine/render/Renderer.hpp"

namespace engine::ui {

struct Sprite {
  render::TexturePtr texture;
  std::optional<render::RectI> rect;  // in texture pixels; none: all of it

  explicit operator bool() const { return texture && texture->width() > 0 && texture->height() > 0; }
  int width() const { return rect ? rect->w : (texture ? texture->width() : 0); }
  int height() const { return rect ? rect->h : (texture ? texture->height() : 0); }
  friend bool operator==(const Sprite& a, const Sprite& b) {
    return a.texture == b.texture && a.rect == b.rect;
  }
};

}  // namespace engine::ui
