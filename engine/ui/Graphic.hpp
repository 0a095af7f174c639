#pragma once
// Base of everything the drawing walk draws: a colour (alpha included) and
// whether the object takes pointer events. Subclasses draw their own
// rectangle as mapped to the screen, so rotation and a card's y-flip squeeze
// come for free.

#include "engine/core/Component.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/tween/Tween.hpp"

namespace engine::ui {

class UiContext;

struct DrawArgs {
  render::Renderer& renderer;
  UiContext* ui;  // may be null (no painted sprites, no text then)
  float alpha;    // product of the canvas groups above
};

class Graphic : public Component, public IRaycastTarget, public IAlpha {
 public:
  render::Color color() const { return color_; }
  void SetColor(render::Color c);
  // 0..1, the colour's alpha.
  float alpha() const override { return color_.a / 255.0f; }
  void SetAlpha(float a) override;

  // Whether the event system may pick this object (see CanvasGroup too).
  bool raycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool on) { raycast_target_ = on; }
  bool IsRaycastTarget() const override { return raycast_target_; }
  bool HitTest(Vec2 screen) const override;

  // A colour multiplied into the colour when drawing (button states), so the
  // colour itself stays what the screen set.
  render::Color tint() const { return tint_; }
  void SetTint(render::Color t);
  // color x tint.
  render::Color drawColor() const;

  // Screen area the drawing can touch (for culling); the rectangle's bounds.
  virtual RectF DrawBounds() const;
  // Called by the drawing walk; must not change any state that others see.
  virtual void Draw(const DrawArgs& args) const = 0;

  // Colour with alpha scaled by `alpha` (canvas groups) - what reaches the renderer.
  static render::Color Faded(render::Color c, float alpha);
  // The object's rectangle on screen (top-left, top-right, bottom-right, bottom-left).
  render::Quad ScreenQuad() const;
  // A part of the object's rectangle (local units, relative to the pivot) on screen.
  render::Quad ScreenQuad(float x, float y, float w, float h) const;

 protected:
  // The look changed: its screen area is redrawn next frame.
  virtual void LookChanged();

  render::Color color_{255, 255, 255, 255};
  render::Color tint_{255, 255, 255, 255};
  bool raycast_target_ = true;
};

}  // namespace engine::ui
