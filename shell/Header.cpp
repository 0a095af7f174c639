/*
 * Builds the header strip and gives the navigator pointers to its objects, so that it can switch
 * them for each screen. Menu and back arrow occupy the same place on the left, profile and close
 * the same place on the right, so only one of each pair should be visible at a time. Menu and
 * profile call the navigator through a weak reference; the other two run the caller's callback.
 */
#include "shell/Header.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

engine::GameObject& BuildHeader(engine::GameObject& parent, TransitionsController& navigator,
                                std::function<void()> back) {
    engine::GameObject& header = Box(parent, "Header", 0, 0, L::kCanvasW, L::kHeaderH);
    Paint(header, art::Key("headerBar"), [](cairo_t* cr, int w, int h) { art::HeaderBar(cr, w, h); });
    // Centres the buttons in the strip: (170 - 112) / 2 = 29.
    const float y = (L::kHeaderH - L::kHeaderButton) / 2;
    engine::WeakRef<TransitionsController> nav(&navigator);

    auto& menu = IconButton(header, "Menu", art::Icon::Menu, L::kHeaderMargin, y, L::kHeaderButton, [nav] {
        if (auto* n = nav.get()) n->showMenu();
    });
    // `back` is copied, not moved, because the close button needs it too.
    auto& backArrow = IconButton(header, "Back", art::Icon::Back, L::kHeaderMargin, y, L::kHeaderButton, back);
    // Left edge of the right-hand buttons: 1080 - 36 - 112 = 932.
    const float right = L::kCanvasW - L::kHeaderMargin - L::kHeaderButton;
    auto& profile = IconButton(header, "Profile", art::Icon::Profile, right, y, L::kHeaderButton, [nav] {
        if (auto* n = nav.get()) n->ShowProfile();
    });
    auto& close = IconButton(header, "Close", art::Icon::Close, right, y, L::kHeaderButton, back);

    // Spans 250 to 830, clear of the left buttons, which end at 148, and the right ones, which
    // start at 932.
    engine::GameObject& logo = Box(header, "Logo", 250, 20, L::kCanvasW - 500, L::kHeaderH - 40);
    engine::GameObject& white = Fill(logo, "White");
    Paint(white, art::Key("headerLogo"), [](cairo_t* cr, int w, int h) { art::HeaderLogo(cr, w, h); })
        .SetRaycastTarget(false);

    navigator.menu = &menu.gameObject();
    navigator.backArrow = &backArrow.gameObject();
    navigator.profile = &profile.gameObject();
    navigator.close = &close.gameObject();
    navigator.mainLogo = &logo;
    navigator.mainLogoWhite = &white;
    return header;
}

}  // namespace shell
