/*
 * Draws a painted picture at reduced resolution and stretches it over the element's quad, asking
 * the UI context for the picture by key and pixel size at each draw.
 */
#include "shell/SoftImage.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"

namespace shell {

void SoftImage::SetPainted(std::string key, engine::ui::UiContext::Painter painter, float fraction) {
    key_ = std::move(key);
    painter_ = std::move(painter);
    fraction_ = std::clamp(fraction, 0.25f, 1.0f);
    LookChanged();
}

void SoftImage::Draw(const engine::ui::DrawArgs& args) const {
    const engine::RectF r = transform().rect();
    if (r.empty() || !painter_ || !args.ui) return;
    const engine::render::Color tint = Faded(drawColor(), args.alpha);
    if (tint.a == 0) return;
    // At canvas scale 0.5 and fraction 0.5, k is 0.25, so a 1000 unit width is painted 250 pixels
    // wide.
    const float k = engine::ui::CanvasScaleOf(gameObject()) * fraction_;
    // At least one pixel, since a tiny rect could round to zero.
    const int w = std::max(1, static_cast<int>(std::lround(r.w * k)));
    const int h = std::max(1, static_cast<int>(std::lround(r.h * k)));
    engine::ui::Sprite picture = args.ui->Painted(key_, w, h, painter_);
    if (!picture) return;
    args.renderer.DrawTexture(*picture.texture, ScreenQuad(), std::nullopt, tint);
}

}  // namespace shell
