/*
 * Draws a sprite, a picture painted on demand, or a plain filled rectangle. SetSprite and
 * SetPainted each clear what the other stored, so Draw finds at most one source. Painted pictures
 * are requested at draw time, since their pixel size depends on the rectangle and the canvas
 * scale.
 */
#include "engine/ui/Image.hpp"

#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/ui/CanvasScaler.hpp"

namespace engine::ui {

float CanvasScaleOf(const GameObject& object) {
  if (auto* scaler = object.GetComponentInParent<CanvasScaler>(true)) return scaler->scaleFactor();
  return 1.0f;
}

void Image::SetSprite(Sprite sprite) {
  if (sprite == sprite_ && !painter_) return;
  sprite_ = std::move(sprite);
  painter_ = nullptr;
  painted_key_.clear();
  LookChanged();
}

void Image::SetPainted(std::string key, UiContext::Painter painter) {
  // A new painter under the current key is dropped, so a changed picture needs a new key.
  if (key == painted_key_ && static_cast<bool>(painter) == static_cast<bool>(painter_)) return;
  painted_key_ = std::move(key);
  painter_ = std::move(painter);
  sprite_ = {};
  LookChanged();
}

void Image::SetPreserveAspect(bool on) {
  if (on == preserve_aspect_) return;
  preserve_aspect_ = on;
  LookChanged();
}

void Image::Draw(const DrawArgs& args) const {
  render::Color tint = Faded(drawColor(), args.alpha);
  if (tint.a == 0) return;
  RectF r = transform().rect();
  if (r.empty()) return;

  Sprite picture = sprite_;
  if (painter_ && args.ui) {
    // A rectangle 100 units wide at scale 1.5 asks for a picture 150 pixels wide.
    float k = CanvasScaleOf(gameObject());
    picture = args.ui->Painted(painted_key_, static_cast<int>(std::lround(r.w * k)),
                               static_cast<int>(std::lround(r.h * k)), painter_);
  }
  if (!picture) {
    if (painter_) return;  // nothing to paint with (no renderer context)
    args.renderer.FillQuad(ScreenQuad(), tint);
    return;
  }
  if (preserve_aspect_) {
    float aspect = static_cast<float>(picture.width()) / static_cast<float>(picture.height());
    float w = r.w, h = r.h;
    // A square picture in a 200x100 rectangle: 2 > 1, so w becomes 100 and x moves in by 50.
    if (w / h > aspect) w = h * aspect; else h = w / aspect;
    r = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
  }
  args.renderer.DrawTexture(*picture.texture, ScreenQuad(r.x, r.y, r.w, r.h), picture.rect, tint);
}

}  // namespace engine::ui
