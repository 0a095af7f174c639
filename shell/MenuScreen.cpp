/*
 * Builds the common screen frame and, on top of it, the menu with its rows, legal links and
 * version line. The rows are chosen once, from what the navigator holds at that moment, so its
 * links, tutorial and openUrl must be set beforehand. Each tap goes back to the navigator through
 * a weak reference, which makes it harmless after the navigator is destroyed.
 */
#include "shell/MenuScreen.hpp"

#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/Screens.hpp"
#include "shell/TextLinks.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

// The screen is created inactive and isn't registered here; the caller adds its content and
// registers it. The background is the first child, so the title and anything added later lie above
// it.
engine::GameObject& BuildScreenFrame(engine::GameObject& screens, const char* name, const char* title) {
    engine::GameObject* root = screens.CreateChild(name, false);
    root->transform().Stretch();
    engine::GameObject& bg = Fill(*root, "Background");
    ScreenBackground(bg);
    LabelStyle ts;
    ts.size = 76;
    ts.bold = true;
    Label(*root, "Title", title, L::kSideMargin, L::kContentTop, L::kCanvasW - 2 * L::kSideMargin, 110, ts);
    return *root;
}

namespace {

// Rows repeat every 170 + 28 = 198 units. With all seven rows present the last one starts at 6 *
// 198 = 1188 and ends at 1358, inside the list's height of 1400; an eighth would run past it.
constexpr float kRowH = 170;
constexpr float kRowGap = 28;
// The title is 110 high, so this leaves 50 units between it and the first row.
constexpr float kRowsTop = L::kContentTop + 160;

void Row(engine::GameObject& list, const char* name, const char* caption, art::Icon icon, int index,
         std::function<void()> onClick) {
    const float w = L::kCanvasW - 2 * L::kSideMargin;
    engine::GameObject& row = Box(list, name, 0, index * (kRowH + kRowGap), w, kRowH);
    Paint(row, art::Key("tile", 2), [](cairo_t* cr, int pw, int ph) { art::Tile(cr, pw, ph); });
    Pressable(row).onClick.AddListener(std::move(onClick));
    engine::GameObject& glyph = Box(row, "Icon", 44, (kRowH - 84) / 2, 84, 84);
    // The icon and the chevron don't take raycasts, so a tap on them reaches the row beneath. The
    // icon's number is part of the key because the pictures differ from row to row.
    Paint(glyph, art::Key("goldIcon", static_cast<int>(icon)),
          [icon](cairo_t* cr, int pw, int ph) { art::PaintIcon(cr, pw, ph, icon, art::kGold); })
        .SetRaycastTarget(false);
    LabelStyle ls;
    ls.size = 50;
    ls.bold = true;
    ls.align = engine::render::HAlign::Left;
    // The caption ends 130 units before the row's right edge and the chevron starts at 100, so a
    // gap of 30 remains between them.
    Label(row, "Label", caption, 170, 0, w - 300, kRowH, ls);
    // The chevron ends 44 units from the right edge, matching the icon's inset on the left.
    engine::GameObject& chevron = Box(row, "Chevron", w - 100, (kRowH - 56) / 2, 56, 56);
    Paint(chevron, art::Key("icon", static_cast<int>(art::Icon::Chevron)),
          [](cairo_t* cr, int pw, int ph) { art::PaintIcon(cr, pw, ph, art::Icon::Chevron, art::kWhite); })
        .SetRaycastTarget(false);
}

}  // namespace

engine::GameObject& BuildMenu(engine::GameObject& screens, TransitionsController& navigator, const MenuSetup& setup) {
    engine::GameObject& root = BuildScreenFrame(screens, screen::Menu, "Menu");
    engine::GameObject& list = Box(root, "Rows", L::kSideMargin, kRowsTop, L::kCanvasW - 2 * L::kSideMargin, 1400);
    engine::WeakRef<TransitionsController> nav(&navigator);
    // The index advances only when a row is really added, so an absent row leaves no gap: without
    // a tutorial, Community takes index 3 and sits at 3 * 198 = 594.
    int i = 0;
    Row(list, "Settings", "Settings", art::Icon::Settings, i++, [nav] {
        if (auto* n = nav.get()) n->showSettings();
    });
    Row(list, "HowToPlay", "How to play", art::Icon::Rules, i++, [nav] {
        if (auto* n = nav.get()) n->showHowToPlay();
    });
    Row(list, "Profile", "Profile", art::Icon::Profile, i++, [nav] {
        if (auto* n = nav.get()) n->ShowProfile();
    });
    if (navigator.tutorial.startTutorial)
        Row(list, "Tutorial", "Tutorial", art::Icon::Tutorial, i++, [nav] {
            if (auto* n = nav.get()) n->showTutorialFromMenu();
        });
    if (navigator.openUrl) {
        // Each link row needs both a way to open addresses and an address of its own.
        if (!navigator.links.discord.empty())
            Row(list, "Community", "Community", art::Icon::Link, i++, [nav] {
                if (auto* n = nav.get()) n->OpenDiscord();
            });
        if (!navigator.links.twitter.empty())
            Row(list, "Follow", "Follow us", art::Icon::Share, i++, [nav] {
                if (auto* n = nav.get()) n->OpenTwitter();
            });
        if (!navigator.links.ostrel.empty())
            Row(list, "Website", "Ostrel Games", art::Icon::Star, i++, [nav] {
                if (auto* n = nav.get()) n->OpenOstrel();
            });
    }
    if (navigator.openUrl) {
        // The legal links; their addresses come with the game settings.
        LabelStyle ls;
        ls.size = 32;
        ls.color = engine::render::Color{255, 210, 230, 220};
        // The text carries link names rather than addresses. It ends at 140 units from the bottom,
        // 10 above the version line.
        auto& legal = Label(root, "Legal",
                            "<u><link=\"Terms\">Terms of Service</link></u>      "
                            "<u><link=\"Privacy\">Privacy Policy</link></u>",
                            0, L::kCanvasH - 200, L::kCanvasW, 60, ls);
        auto& links = legal.gameObject().AddComponent<TextLinks>();
        links.text = &legal;
        links.openUrl = navigator.openUrl;
    }
    LabelStyle vs;
    vs.size = 32;
    vs.color = engine::render::Color{255, 210, 230, 170};
    // An empty version gives an empty label instead of the bare word "Version".
    Label(root, "Version", setup.version.empty() ? std::string() : "Version " + setup.version, 0, L::kCanvasH - 130,
          L::kCanvasW, 60, vs);
    navigator.RegisterScreen(screen::Menu, &root);
    return root;
}

}  // namespace shell
