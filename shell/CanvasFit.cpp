/*
 * Picks a reference resolution from the screen's shape and turns it into the scale of the phone
 * layout. PhoneScaleFor works from the size it is given, not from the chosen_ that Fit stores, so
 * it does not depend on Fit having run. The safe area's ratio is only logged.
 */
#include "shell/CanvasFit.hpp"

#include <algorithm>

#include "common/storage/Debug.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/UiContext.hpp"
#include "shell/Layout.hpp"

namespace shell {

std::optional<engine::Vec2> CanvasReferences::ReferenceFor(float ratio) const {
    if (ratio > 0.7f) return resolutionTablet;
    if (ratio > 0.6f) return resolutionTabletAndroid;
    if (ratio >= 0.56f) return resolutionIphone8;
    if (ratio >= 0.47f) return resolutionAndroidTall;
    return std::nullopt;
}

float CanvasReferences::PhoneScaleFor(engine::Vec2 screen) const {
    if (screen.x <= 0 || screen.y <= 0) return 1;
    // The layout stays whole on any screen.
    const float whole = std::min(screen.x / layout::kCanvasW, screen.y / layout::kCanvasH);
    const auto reference = ReferenceFor(screen.x / screen.y);
    if (!reference || resolutionIphone8.x <= 0) return whole;
    // A 1536 x 2048 tablet gives 1536 / (1080 * 1350 / 975) = 1.03, below the whole-layout 1.07,
    // so the phone gets margins.
    const float byReference = screen.x / (layout::kCanvasW * reference->x / resolutionIphone8.x);
    return std::min(byReference, whole);
}

void SetCanvasForTablet::Update() {
    if (world().canvasSize() != fittedFor_) Fit();
}

void SetCanvasForTablet::Fit() {
    const engine::Vec2 screen = world().canvasSize();
    // Recorded before the size check, so an empty canvas is not fitted again until its size
    // changes.
    fittedFor_ = screen;
    if (screen.x <= 0 || screen.y <= 0) return;
    const float ratio = screen.x / screen.y;
    float safeRatio = ratio;
    if (auto* ui = engine::ui::UiContext::Of(world())) {
        const engine::RectF safe = ui->safeArea();
        if (safe.h > 0) safeRatio = safe.w / safe.h;
    }
    Ostrel::Debug::Log("Set canvas ratio = " + std::to_string(ratio) + " ratio safe " + std::to_string(safeRatio));
    chosen_ = references.ReferenceFor(ratio);
}

}  // namespace shell
