/*
 * Fits a canvas root to the screen with a scale and a size that multiply back to the area it
 * covers. Setters store their value and call Apply, which works out the factor first, since the
 * size is divided by it. The factor comes from the whole screen even when the root is placed on
 * the safe area.
 */
#include "engine/ui/CanvasScaler.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/UiContext.hpp"

namespace engine::ui {

float CanvasScaler::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
  // Keeps zero sizes away from the logarithms and from Apply's division by the factor.
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  float lw = std::log2(screen.x / reference.x);
  float lh = std::log2(screen.y / reference.y);
  float m = std::clamp(match, 0.0f, 1.0f);
  // A 2160x1920 screen against 1080x1920 gives lw = 1 and lh = 0, so match 0.5 yields 2^0.5, about
  // 1.41.
  return std::exp2(lw + (lh - lw) * m);
}

void CanvasScaler::SetReferenceResolution(Vec2 r) {
  reference_ = r;
  Apply();
}

void CanvasScaler::SetMatchWidthOrHeight(float m) {
  match_ = m;
  Apply();
}

void CanvasScaler::SetUseSafeArea(bool on) {
  use_safe_area_ = on;
  Apply();
}

void CanvasScaler::Apply() {
  Vec2 screen = world().canvasSize();
  RectF area{0, 0, screen.x, screen.y};
  if (use_safe_area_) {
    if (UiContext* ui = UiContext::Of(world())) area = ui->safeArea();
  }
  factor_ = ScaleFactorFor(screen, reference_, match_);
  Transform& t = transform();
  // Only write what differs: every transform write marks the canvas dirty.
  Vec2 size{area.w / factor_, area.h / factor_};
  if (t.anchorMin() != Vec2{0, 0} || t.anchorMax() != Vec2{0, 0}) t.SetAnchors({0, 0}, {0, 0});
  if (t.pivot() != Vec2{0, 0}) t.SetPivot({0, 0});
  if (t.localScale() != Vec2{factor_, factor_}) t.SetLocalScale(Vec2{factor_, factor_});
  if (t.sizeDelta() != size) t.SetSizeDelta(size);
  if (t.anchoredPosition() != area.min()) t.SetAnchoredPosition(area.min());
  if (t.localRotation() != 0) t.SetLocalRotation(0);
}

}  // namespace engine::ui
