#pragma once
// A coloured rectangle, or a picture tinted by the colour. The picture is a
// sprite, or painted with cairo at the size the object has on screen (cached
// per key and size, so a screen full of cards paints each face once).

#include <string>

#include "engine/ui/Graphic.hpp"
#include "engine/ui/Sprite.hpp"
#include "engine/ui/UiContext.hpp"

namespace engine::ui {

class Image : public Graphic {
 public:
  const Sprite& sprite() const { return sprite_; }
  void SetSprite(Sprite sprite);
  // Painted picture; the key names what the painter draws (same key, same
  // picture). An empty painter removes it.
  void SetPainted(std::string key, UiContext::Painter painter);
  const std::string& paintedKey() const { return painted_key_; }
  bool hasPicture() const { return static_cast<bool>(sprite_) || static_cast<bool>(painter_); }

  // Keep the picture's proportions inside the rectangle (centred).
  bool preserveAspect() const { return preserve_aspect_; }
  void SetPreserveAspect(bool on);

  void Draw(const DrawArgs& args) const override;

 private:
  Sprite sprite_;
  std::string painted_key_;
  UiContext::Painter painter_;
  bool preserve_aspect_ = false;
};

// Pixels per local unit of this object's canvas (the canvas scaler's factor), 1 without one.
float CanvasScaleOf(const GameObject& object);

}  // namespace engine::ui
