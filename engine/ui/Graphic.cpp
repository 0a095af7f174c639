/*
 * Holds a graphic's colour and tint and maps its rectangle to the screen. The colour, alpha and
 * tint setters compare before they store, so LookChanged marks the object for redrawing only when
 * a value really changes. Colour and tint stay apart until drawColor multiplies them.
 */
#include "engine/ui/Graphic.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"

namespace engine::ui {

void Graphic::SetColor(render::Color c) {
  if (c == color_) return;
  color_ = c;
  LookChanged();
}

void Graphic::SetAlpha(float a) {
  // Compared as a byte, so a step too small to change it causes no redraw; 0.5 becomes 127.5 and
  // rounds to 128.
  auto byte = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
  if (byte == color_.a) return;
  color_.a = byte;
  LookChanged();
}

void Graphic::SetTint(render::Color t) {
  if (t == tint_) return;
  tint_ = t;
  LookChanged();
}

render::Color Graphic::drawColor() const {
  // Adding 127 rounds to the nearest value: 255 x 200 gives 51127 / 255 = 200, so white leaves a
  // channel unchanged.
  auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
  return {mul(color_.r, tint_.r), mul(color_.g, tint_.g), mul(color_.b, tint_.b), mul(color_.a, tint_.a)};
}

RectF Graphic::DrawBounds() const { return transform().worldBounds(); }

bool Graphic::HitTest(Vec2 screen) const { return transform().worldCorners().Contains(screen); }

void Graphic::LookChanged() { gameObject().SetVisualDirty(); }

render::Color Graphic::Faded(render::Color c, float alpha) {
  c.a = static_cast<uint8_t>(std::lround(c.a * std::clamp(alpha, 0.0f, 1.0f)));
  return c;
}

render::Quad Graphic::ScreenQuad() const {
  RectF r = transform().rect();
  return ScreenQuad(r.x, r.y, r.w, r.h);
}

render::Quad Graphic::ScreenQuad(float x, float y, float w, float h) const {
  const Affine2& m = transform().localToWorld();
  const Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  render::Quad q;
  for (int i = 0; i < 4; ++i) {
    Vec2 p = m.Apply(corners[i]);
    q.p[i] = {p.x, p.y};
  }
  return q;
}

}  // namespace engine::ui
