/*
 * Builds the scaled root, the phone and four bars, then refits them on every update. PhoneFrame
 * takes the pixels per layout unit from SetCanvasForTablet on the same root, turns them into a
 * reference resolution for the CanvasScaler, and lays the bars over the space left around the
 * centred phone. BuildCanvas and Apply share the bar names, by which Apply finds the bars again.
 */
#include "shell/Canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Image.hpp"
#include "shell/Art.hpp"
#include "shell/CanvasFit.hpp"
#include "shell/Layout.hpp"

namespace shell {

namespace {
constexpr const char* kBars[4] = {"BarLeft", "BarRight", "BarTop", "BarBottom"};
}

void PhoneFrame::Apply() {
    auto* scaler = GetComponent<engine::ui::CanvasScaler>();
    if (!scaler) return;
    const engine::Vec2 screen = world().canvasSize();
    if (screen.x <= 0 || screen.y <= 0) return;
    // The reference follows the screen's shape (SetCanvasForTablet); the
    // scaler then matches the width at the scale that gives.
    const auto* fit = GetComponent<SetCanvasForTablet>();
    // Without the fit component this is the largest scale that keeps the layout whole: 1920 x 1080
    // pixels give min(1.78, 0.5625) = 0.5625.
    const float scale =
        fit ? fit->PhoneScaleFor(screen) : std::min(screen.x / layout::kCanvasW, screen.y / layout::kCanvasH);
    // Matching the width, the scaler gets the same scale back from this: 1920 / 0.5625 = 3413
    // units across, so each side bar is (3413 - 1080) / 2 = 1167 units wide.
    const engine::Vec2 reference{screen.x / scale, layout::kCanvasH};
    if (scaler->matchWidthOrHeight() != 0.0f) scaler->SetMatchWidthOrHeight(0.0f);
    if (scaler->referenceResolution() != reference) scaler->SetReferenceResolution(reference);
    // Has to come before the root's size is read, or the bars would follow the previous scale.
    scaler->Apply();
    // The bars cover what lies beside the phone (screens slide through there).
    const engine::Vec2 root = transform().size();
    const float sideW = std::max(0.0f, (root.x - layout::kCanvasW) / 2);
    const float sideH = std::max(0.0f, (root.y - layout::kCanvasH) / 2);
    const engine::RectF rects[4] = {
        {0, 0, sideW, root.y},
        {root.x - sideW, 0, sideW, root.y},
        {0, 0, root.x, sideH},
        {0, root.y - sideH, root.x, sideH},
    };
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* bar = gameObject().Find(kBars[i]);
        if (!bar) continue;
        const bool show = rects[i].w > 0.5f && rects[i].h > 0.5f;
        if (bar->activeSelf() != show) bar->SetActive(show);
        if (!show) continue;
        engine::Transform& t = bar->transform();
        const engine::Vec2 size{rects[i].w, rects[i].h};
        // The bars have a centred pivot, so they are placed by the middle of their rectangle.
        const engine::Vec2 pos{rects[i].x + rects[i].w / 2, rects[i].y + rects[i].h / 2};
        if (t.sizeDelta() != size) t.SetSizeDelta(size);
        if (t.anchoredPosition() != pos) t.SetAnchoredPosition(pos);
    }
}

engine::GameObject& BuildCanvas(engine::Scene& scene, const char* name) {
    engine::GameObject* root = scene.CreateRoot(name);
    auto& scaler = root->AddComponent<engine::ui::CanvasScaler>();
    scaler.SetReferenceResolution({layout::kCanvasW, layout::kCanvasH});
    engine::GameObject* phone = root->CreateChild("Phone");
    engine::Transform& t = phone->transform();
    t.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    t.SetPivot({0.5f, 0.5f});
    t.SetSizeDelta({layout::kCanvasW, layout::kCanvasH});
    t.SetAnchoredPosition({0, 0});
    for (const char* bar : kBars) {
        engine::GameObject* b = root->CreateChild(bar, false);
        engine::Transform& bt = b->transform();
        bt.SetAnchors({0, 0}, {0, 0});
        bt.SetPivot({0.5f, 0.5f});
        b->AddComponent<engine::ui::Image>().SetColor(art::kBackdrop);
    }
    root->AddComponent<SetCanvasForTablet>();
    root->AddComponent<PhoneFrame>();
    return *phone;
}

}  // namespace shell
