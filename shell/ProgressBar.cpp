/*
 * Keeps a clamped fill amount and a painter, and draws the matching left part of the picture, with
 * both setters announcing a change through LookChanged.
 */
#include "shell/ProgressBar.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"

namespace shell {

ProgressBar::ProgressBar() { raycast_target_ = false; }

void ProgressBar::SetFillAmount(float fill) {
    fill = std::clamp(fill, 0.0f, 1.0f);
    if (fill == fill_) return;
    fill_ = fill;
    LookChanged();
}

void ProgressBar::SetPainted(std::string key, engine::ui::UiContext::Painter painter) {
    key_ = std::move(key);
    painter_ = std::move(painter);
    LookChanged();
}

void ProgressBar::Draw(const engine::ui::DrawArgs& args) const {
    const engine::RectF r = transform().rect();
    if (fill_ <= 0 || r.empty() || !painter_ || !args.ui) return;
    const engine::render::Color tint = Faded(drawColor(), args.alpha);
    if (tint.a == 0) return;
    const float k = engine::ui::CanvasScaleOf(gameObject());
    // Sized for the whole bar whatever the fill, so key and size stay the same while the fill
    // moves.
    const int wpx = std::max(1, static_cast<int>(std::lround(r.w * k)));
    const int hpx = std::max(1, static_cast<int>(std::lround(r.h * k)));
    engine::ui::Sprite picture = args.ui->Painted(key_, wpx, hpx, painter_);
    if (!picture) return;
    // Source and target are cut by the same fraction, so the picture is cropped and not squeezed:
    // 400 pixels at a fill of 0.25 use the left 100. The minimum of 1 keeps a tiny fill from
    // asking for an empty source.
    const int srcW = std::max(1, static_cast<int>(std::lround(wpx * fill_)));
    args.renderer.DrawTexture(*picture.texture, ScreenQuad(r.x, r.y, r.w * fill_, r.h),
                              engine::render::RectI{0, 0, srcW, hpx}, tint);
}

}  // namespace shell
