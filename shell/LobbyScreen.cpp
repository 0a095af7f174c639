/*
 * Builds the lobby and keeps its three headline figures up to date. BuildLobby creates the
 * objects, stores the value texts in the LobbyScreen component and registers the screen and its
 * blocks with the navigator. Start then fills the texts from the statistics already held and
 * subscribes to later ones, both through ShowFigures. Button presses reach the component or the
 * navigator by weak reference and do nothing once it is gone.
 */
#include "shell/LobbyScreen.hpp"

#include <cairo.h>

#include "common/HideInReview.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Effects.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/TimeText.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace shell {

using namespace shell::ui;
namespace L = shell::layout;

namespace {
// A light band now and then across the play button, drawn only inside it.
void AddShine(engine::GameObject& button, float w, float h) {
    // The band takes 18% of the button's width, 129.6 units for a width of 720.
    engine::GameObject& band = Box(button, "Shine", 0, 0, w * 0.18f, h);
    auto& image = band.AddComponent<engine::ui::ShineImage>();
    image.SetPainted(art::Key("shine"), [](cairo_t* cr, int pw, int ph) {
        // White whose alpha rises from 0 to 0.45 in the middle and falls back to 0, which gives
        // the band soft edges.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, pw, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        // A slanted shape: the top edge runs from 35% to 100% of the width, the bottom edge from 0
        // to 65%.
        cairo_move_to(cr, pw * 0.35, 0);
        cairo_line_to(cr, pw, 0);
        cairo_line_to(cr, pw * 0.65, ph);
        cairo_line_to(cr, 0, ph);
        cairo_close_path(cr);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // The context holds its own reference to the pattern, so the one created above has to be
        // given up here or each painting would leak it.
        cairo_pattern_destroy(p);
    });
    // The band lies over the button and must not take the presses meant for it.
    image.SetRaycastTarget(false);
    auto& shine = band.AddComponent<engine::ui::ButtonShine>();
    shine.parentWidth = w;
    // Parks the band left of its usual place by the button's width plus one, so it starts out of
    // sight: x is -721 for a width of 720.
    band.transform().SetLocalPosition({-(w + 1), band.transform().localPosition().y});
}

// Each text is checked by itself, so a missing one does not keep the others from updating. A
// player without a best time gets "--".
void ShowFigures(LobbyScreen& lobby, const game::stats::Core& core) {
    if (auto* t = lobby.wonValue.get()) t->SetText(std::to_string(core.won));
    if (auto* t = lobby.streakValue.get()) t->SetText(std::to_string(core.currentStreak));
    if (auto* t = lobby.bestValue.get())
        t->SetText(core.bestTime ? game::stats::changeSecondsToTimeString(core.bestTime->time) : std::string("--"));
}
}  // namespace

void LobbyScreen::Start() {
    // There may be no statistics yet; the texts then keep the "--" from BuildLobby until the
    // subscription delivers some.
    if (const auto& core = game::stats::CoreManager::core()) ShowFigures(*this, *core);
    engine::WeakRef<LobbyScreen> self(this);
    stats_ = game::stats::CoreManager::Subscribe([self](const game::stats::Core& core) {
        if (auto* s = self.get()) ShowFigures(*s, core);
    });
}

void LobbyScreen::OnDestroy() { stats_.Disconnect(); }

void LobbyScreen::GoToGameplay() {
    if (auto* n = navigator.get()) n->showGameplay();
}
void LobbyScreen::GoToCreateGroup() {
    if (auto* n = navigator.get()) n->ShowGroupCreation();
}
void LobbyScreen::GoToJoinGroup() {
    if (auto* n = navigator.get()) n->ShowGroupJoin();
}
void LobbyScreen::GoToGroupStats() {
    if (auto* n = navigator.get()) n->ShowGroupLobby();
}
void LobbyScreen::GoToMoreGames() {
    // Both may be unset. BuildLobby makes the same test before it adds the button, so this one
    // guards other callers.
    if (openUrl && !moreGamesLink.empty()) openUrl(moreGamesLink);
}

engine::GameObject& BuildLobby(engine::GameObject& screens, TransitionsController& navigator,
                               const LobbySetup& setup) {
    engine::GameObject* root = screens.CreateChild(screen::Lobby, false);
    root->transform().Stretch();
    engine::GameObject& bg = Fill(*root, "Background");
    ScreenBackground(bg);
    auto& lobby = root->AddComponent<LobbyScreen>();
    lobby.navigator = &navigator;
    lobby.moreGamesLink = setup.moreGamesLink;
    lobby.openUrl = setup.openUrl;
    engine::WeakRef<LobbyScreen> self(&lobby);

    // Block 1: the logo.
    // Room under the logo for a feature's entry (tournaments) above the figures.
    engine::GameObject& logo = Box(*root, "Logo", 60, 230, L::kCanvasW - 120, 600);
    Paint(logo, art::Key("logo"), [](cairo_t* cr, int w, int h) { art::Logo(cr, w, h); }).SetRaycastTarget(false);

    // Block 2: the headline figures.
    engine::GameObject& stats = Box(*root, "Stats", L::kSideMargin, 990, L::kCanvasW - 2 * L::kSideMargin, 250);
    Paint(stats, art::Key("tile", 1), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    // (1080 - 120) / 3 = 320 units, so the cells start at 0, 320 and 640 inside the tile.
    const float cellW = (L::kCanvasW - 2 * L::kSideMargin) / 3;
    struct Cell {
        const char* name;
        const char* caption;
        art::Icon icon;
    };
    const Cell cells[3] = {{"Won", "Games won", art::Icon::Trophy},
                           {"Streak", "Win streak", art::Icon::Streak},
                           {"Best", "Best time", art::Icon::Clock}};
    engine::ui::Text* values[3] = {};
    for (int i = 0; i < 3; ++i) {
        engine::GameObject& cell = Box(stats, cells[i].name, i * cellW, 0, cellW, 250);
        engine::GameObject& icon = Box(cell, "Icon", (cellW - 64) / 2, 26, 64, 64);
        // The icon's number is part of the key, so the three icons do not share one. The painter
        // copies the icon because `cells` is a local array that is gone once this function
        // returns.
        Paint(icon, art::Key("goldIcon", static_cast<int>(cells[i].icon)), [ic = cells[i].icon](cairo_t* cr, int w, int h) {
            art::PaintIcon(cr, w, h, ic, art::kGold);
        });
        LabelStyle value;
        value.size = 64;
        value.bold = true;
        values[i] = &Label(cell, "Value", "--", 0, 96, cellW, 80, value);
        LabelStyle caption;
        caption.size = 32;
        caption.color = engine::render::Color{255, 210, 230, 220};
        Label(cell, "Caption", cells[i].caption, 0, 178, cellW, 48, caption);
    }
    // The indices follow the order of `cells`; reordering that table without changing these lines
    // would put figures under the wrong captions.
    lobby.wonValue = values[0];
    lobby.streakValue = values[1];
    lobby.bestValue = values[2];

    // Block 3: the buttons.
    engine::GameObject& buttons = Box(*root, "Buttons", 0, 1300, L::kCanvasW, 560);
    auto& play =
        TextButton(buttons, "Play", "PLAY", art::ButtonStyle::Primary, (L::kCanvasW - 720) / 2, 20, 720, 210, [self] {
            if (auto* l = self.get()) l->GoToGameplay();
        });
    AddShine(play.gameObject(), 720, 210);
    engine::WeakRef<TransitionsController> nav(&navigator);
    // Without both a link and a way to open it the button is left out, and HOW TO PLAY takes the
    // middle alone.
    const bool moreGames = !setup.moreGamesLink.empty() && setup.openUrl;
    const float smallW = moreGames ? 420 : 560;
    // Centres the row. Two buttons of 420 with a gap of 40 start at (1080 - 840 - 40) / 2 = 100,
    // the second at 560, ending at 980; a single one of 560 starts at 260.
    const float smallX = moreGames ? (L::kCanvasW - 2 * smallW - 40) / 2 : (L::kCanvasW - smallW) / 2;
    TextButton(buttons, "HowToPlay", "HOW TO PLAY", art::ButtonStyle::Ghost, smallX, 280, smallW, 140, [nav] {
        if (auto* n = nav.get()) n->showHowToPlay();
    });
    if (moreGames) {
        auto& more = TextButton(buttons, "MoreGames", "MORE GAMES", art::ButtonStyle::Ghost, smallX + smallW + 40, 280,
                                smallW, 140, [self] {
                                    if (auto* l = self.get()) l->GoToMoreGames();
                                });
        // Cross-promotion is not shown while the version is in store review.
        more.gameObject().AddComponent<Ostrel::HideInReview>();
    }

    // Registered under the name the object was created with, and only now that its whole tree is
    // built.
    navigator.RegisterScreen(screen::Lobby, root);
    navigator.lobbyElement1 = &logo;
    navigator.lobbyElement2 = &stats;
    navigator.lobbyElement3 = &buttons;
    return *root;
}

}  // namespace shell
