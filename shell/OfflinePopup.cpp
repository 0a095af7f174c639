/*
 * Builds the offline banner and popup, connects them to the offline controller, and shifts the
 * screens' content while the banner is shown. The views are made first with idle buttons;
 * ConnectOffline later gives those buttons their actions and hands the controller its references.
 * OfflineBannerRoom remembers each shift it makes, so the next call can take it back before
 * working out a new one.
 */
#include "shell/OfflinePopup.hpp"

#include <algorithm>

#include "common/OfflineController.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MainScene.hpp"
#include "shell/Popups.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

OfflineViews BuildOfflineViews(engine::GameObject& phone) {
    OfflineViews views;

    engine::GameObject* banner = phone.CreateChild("OfflineBanner", false);
    Place(*banner, 0, L::kHeaderH, L::kCanvasW, L::kOfflineBannerH);
    Solid(*banner, engine::render::Color{120, 30, 70, 235});
    LabelStyle bs;
    bs.size = 32;
    bs.bold = true;
    FillLabel(*banner, "Label", "Playing offline", bs);
    views.banner = banner;

    engine::GameObject* popup = phone.CreateChild("Offline", false);
    popup->transform().Stretch();
    Solid(*popup, art::kBackdrop).SetAlpha(0.86f);
    constexpr float kW = 940, kH = 900;
    engine::GameObject& panel = Box(*popup, "Panel", (L::kCanvasW - kW) / 2, (L::kCanvasH - kH) / 2, kW, kH);
    Paint(panel, art::Key("panel", static_cast<int>(kH)), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    LabelStyle ts;
    ts.size = 70;
    ts.bold = true;
    ts.color = art::kInk;
    Label(panel, "Title", Ostrel::OfflineController::kOfflineTitle, 40, 90, kW - 80, 110, ts);
    LabelStyle ms;
    ms.size = 40;
    ms.color = art::kMuted;
    ms.wrap = true;
    Label(panel, "Text", Ostrel::OfflineController::kOfflineText, 80, 220, kW - 160, 220, ms);
    engine::GameObject& busy = Box(panel, "Busy", (kW - 360) / 2, 460, 360, 110);
    auto& wait = busy.AddComponent<WaitingAnimation>();
    // The squares step by 74 units and are 56 wide, leaving gaps of 18. They start at 6, 80, 154,
    // 228 and 302, and the last ends at 358 in a box of 360.
    for (int i = 0; i < 5; ++i) {
        engine::GameObject& sq = Box(busy, "Square" + std::to_string(i), i * 74.0f + 6, 25, 56, 56);
        Paint(sq, art::Key("square"), [](cairo_t* cr, int w, int h) { art::Square(cr, w, h); });
        wait._squares.emplace_back(&sq);
    }
    busy.SetActive(false);
    // Both buttons are made without an action; ConnectOffline finds them by name and adds it, so
    // the names must match its paths.
    TextButton(panel, "ContinueOffline", "PLAY OFFLINE", art::ButtonStyle::Secondary, 70, kH - 260, 380, 150, {});
    TextButton(panel, "Retry", "RETRY", art::ButtonStyle::Primary, kW - 70 - 380, kH - 260, 380, 150, {});
    views.popup = popup;
    views.busy = &busy;
    return views;
}

namespace {
// Content placed from the top-left corner (what Box and Place make); stretched
// children (backgrounds, overlays) keep their place.
bool PlacedFromTopLeft(const engine::GameObject& g) {
    const engine::Transform& t = g.transform();
    return t.anchorMin() == engine::Vec2{0, 0} && t.anchorMax() == engine::Vec2{0, 0};
}
float TopOf(const engine::GameObject& g) {
    const engine::Transform& t = g.transform();
    // The position is that of the pivot, with y growing downwards. At y 300, height 100 and pivot
    // 0.5 the top edge is at 250.
    return t.anchoredPosition().y - t.sizeDelta().y * t.pivot().y;
}
void MoveDown(engine::GameObject& g, float dy) {
    const engine::Vec2 p = g.transform().anchoredPosition();
    g.transform().SetAnchoredPosition({p.x, p.y + dy});
}
}  // namespace

void OfflineBannerRoom::MakeRoom(bool shown) {
    // Earlier shifts are undone first, so showing the banner twice in a row doesn't push content
    // down twice. Each one is subtracted rather than an old position restored, which keeps any
    // move made in between. Objects destroyed since then are skipped.
    for (auto& [ref, dy] : moved_)
        if (auto* g = ref.get()) MoveDown(*g, -dy);
    moved_.clear();
    const float room = shown ? L::kOfflineBannerH : 0.0f;
    engine::GameObject* frame = gameplayFrame.get();
    // The table's frame gives up the banner's height at its top, while its bottom edge stays at
    // the foot of the canvas.
    if (frame) Place(*frame, 0, L::kHeaderH + room, L::kCanvasW, L::kCanvasH - L::kHeaderH - room);
    engine::GameObject* all = screens.get();
    // When the banner is hidden, undoing the shifts and restoring the frame is all there is to do.
    if (!shown || !all) return;
    const float bannerBottom = L::kHeaderH + L::kOfflineBannerH;
    for (engine::GameObject* screen : all->Children()) {
        if (screen == frame) continue;
        std::vector<engine::GameObject*> content;
        // Starting from the banner's lower edge keeps the shift from going negative: a screen
        // whose content begins lower gets 0 and stays put.
        float top = bannerBottom;
        for (engine::GameObject* child : screen->Children()) {
            if (!PlacedFromTopLeft(*child)) continue;
            content.push_back(child);
            top = std::min(top, TopOf(*child));
        }
        // One shift serves the whole screen, so spacing within it is kept. If the highest item
        // starts 40 units above the banner's lower edge, every collected item moves down by 40.
        const float dy = bannerBottom - top;
        if (dy <= 0) continue;
        for (engine::GameObject* child : content) {
            MoveDown(*child, dy);
            moved_.emplace_back(child, dy);
        }
    }
}

// Needs a shell that BuildShell has already filled. Objects are looked up by path, so renaming one
// in a builder leaves that reference unset here.
void ConnectOffline(Shell& shell, Ostrel::OfflineController& offline) {
    offline.offlinePopup = shell.offline.popup;
    offline.offlineBanner = shell.offline.banner;
    offline.offlineLoading = shell.offline.busy;
    if (shell.phone) {
        offline.lobbyScreen = shell.phone->Find("Screens/Lobby");
        offline.loadingScreen = shell.phone->Find("LoadingScreen");
    }
    if (!shell.offline.popup) return;
    if (auto* t = shell.offline.popup->Find("Panel/Title")) offline.popupTitle = t->GetComponent<engine::ui::Text>();
    if (auto* t = shell.offline.popup->Find("Panel/Text")) offline.popupText = t->GetComponent<engine::ui::Text>();
    // The buttons may outlive the controller, so they hold it weakly and do nothing once it is
    // gone.
    engine::WeakRef<Ostrel::OfflineController> ref(&offline);
    if (auto* b = shell.offline.popup->Find("Panel/ContinueOffline")) {
        auto* button = b->GetComponent<engine::ui::Button>();
        // Old listeners are cleared so that connecting again doesn't make one tap act twice, or
        // act on an earlier controller.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([ref] {
            if (auto* o = ref.get()) o->continueOffline();
        });
    }
    if (auto* b = shell.offline.popup->Find("Panel/Retry")) {
        auto* button = b->GetComponent<engine::ui::Button>();
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([ref] {
            if (auto* o = ref.get()) o->tryGoOnline();
        });
    }
}

}  // namespace shell
