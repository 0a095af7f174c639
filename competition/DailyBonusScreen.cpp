// The daily bonus screen, its cards and the lobby button.

#include "competition/CompetitionUi.hpp"
#include "competition/DailyBonusController.hpp"
#include "competition/DailyBonusLayout.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace competition {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = shell::layout;
namespace B = competition::bonus_layout;

namespace {

// Builds both fronts and the back as layers of one card and hands them to the component, which
// from then on switches between them.
DailyBonusCard& BuildCard(GameObject& parent, int index, float x, float y) {
    GameObject& root = Box(parent, "Card" + std::to_string(index), x, y, B::kCardW, B::kCardH);
    auto& card = root.AddComponent<DailyBonusCard>();
    // Sits on the root, so a fade through it dims the card with whatever face it shows.
    card.group = &root.AddComponent<engine::ui::CanvasGroup>();

    GameObject& win = Fill(root, "WinFront");
    Paint(win, art::Key("panel", 9001), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    // Centred across the card: (280 - 110) / 2 leaves 85 on each side.
    GameObject& coin = Box(win, "Coin", (B::kCardW - 110) / 2, 70, 110, 110);
    Paint(coin, art::Key("goldIcon", static_cast<int>(art::Icon::Star)),
          [](cairo_t* cr, int w, int h) { art::PaintIcon(cr, w, h, art::Icon::Star, art::kGold); });
    // The "0" is a placeholder; ShowFront() writes the real amount before this front becomes
    // visible.
    card.amountText = &Label(win, "Amount", "0", 0, 200, B::kCardW, 100,
                             Style(72, true, engine::render::HAlign::Center, art::kOrange));
    Label(win, "Unit", "SATS", 0, 290, B::kCardW, 60, Style(36, true, engine::render::HAlign::Center, art::kMuted));
    // Both fronts start hidden, the same state that reset() restores before each deal.
    win.SetActive(false);
    card.winFront = &win;

    GameObject& empty = Fill(root, "EmptyFront");
    Paint(empty, art::Key("panel", 9001), [](cairo_t* cr, int w, int h) { art::Panel(cr, w, h); });
    Label(empty, "Text", "No luck", 0, 150, B::kCardW, 100,
          Style(44, true, engine::render::HAlign::Center, art::kMuted));
    empty.SetActive(false);
    card.emptyFront = &empty;

    GameObject& back = Fill(root, "Back");
    // revealUnclaimed() looks for this group on the back. Without it the back would vanish at once
    // instead of fading.
    back.AddComponent<engine::ui::CanvasGroup>();
    Paint(back, art::Key("bonusBack"), [](cairo_t* cr, int w, int h) { art::CardBackThumb(cr, w, h, 2); });
    card.back = &back;

    engine::WeakRef<DailyBonusCard> ref(&card);
    // The button is on the root and not on a face, so it stays in place while the faces are
    // swapped. Whether a tap counts is up to the controller.
    root.AddComponent<engine::ui::Button>().onClick.AddListener([ref] {
        if (auto* c = ref.get()) c->cardPressed();
    });
    return card;
}

void BuildLobbyButton(GameObject& screens, DailyBonusController& controller, shell::TransitionsController& navigator) {
    // The lobby has to exist before this runs. Without it there is no button, and updateLobby()
    // returns early because its reference stays empty.
    GameObject* lobby = screens.Find(shell::screen::Lobby);
    if (!lobby) return;
    GameObject& button = Box(*lobby, "DailyBonus", B::kLobbyX, B::kLobbyY, B::kLobbyW, B::kLobbyH);
    Paint(button, art::Key("tile", 11), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    engine::WeakRef<DailyBonusController> ref(&controller);
    shell::ui::Pressable(button).onClick.AddListener([ref] {
        if (auto* c = ref.get()) c->showDailyBonus();
    });
    (void)navigator;

    // The names "Active" and "Inactive" are part of the contract: updateLobby() finds the two
    // faces by them.
    GameObject& active = Fill(button, "Active");
    const float cw = 90, ch = 130;
    // The pair sits around the middle of the button. At a width of 250 the cards start at 31 and
    // 129, and each is 90 wide, which leaves a gap of 8.
    GameObject& c1 = Box(active, "Card1", B::kLobbyW / 2 - cw - 4, 24, cw, ch);
    GameObject& c2 = Box(active, "Card2", B::kLobbyW / 2 + 4, 24, cw, ch);
    // The little cards do not catch taps, so a press on them goes to the button behind. They are
    // painted under the same key as the backs on the table.
    for (GameObject* c : {&c1, &c2})
        Paint(*c, art::Key("bonusBack"), [](cairo_t* cr, int w, int h) {
            art::CardBackThumb(cr, w, h, 2);
        }).SetRaycastTarget(false);
    Label(active, "Caption", "DAILY BONUS", 0, 170, B::kLobbyW, 60,
          Style(28, true, engine::render::HAlign::Center, art::kGold));
    controller.lobbyCard1 = &c1;
    controller.lobbyCard2 = &c2;

    GameObject& inactive = Fill(button, "Inactive");
    Label(inactive, "Caption", "NEXT BONUS", 0, 50, B::kLobbyW, 60,
          Style(30, true, engine::render::HAlign::Center, art::kWhite));
    // The dashes stand until LobbyCountdown() writes its first time.
    controller.countdownText = &Label(inactive, "Countdown", "--:--:--", 0, 120, B::kLobbyW, 80,
                                      Style(40, true, engine::render::HAlign::Center, art::kGold));
    inactive.SetActive(false);
    button.SetActive(false);  // until the server has said there is a bonus
    controller.lobbyButtonAndroid = &button;
}

}  // namespace

DailyBonusController& BuildDailyBonus(engine::Scene& scene, GameObject& screens,
                                      shell::TransitionsController& navigator, const DailyBonusSetup& setup) {
    GameObject& root = shell::BuildScreenFrame(screens, shell::screen::DailyBonus, "Daily bonus");
    GameObject* host = scene.CreateRoot("DailyBonusController");
    auto& controller = host->AddComponent<DailyBonusController>();
    controller.wallet = setup.wallet;
    // The controller starts with the ads that are never ready and uses them without a null test,
    // so an empty pointer must not replace them.
    if (setup.ads) controller.ads = setup.ads;

    LabelStyle sub = Style(40, true, engine::render::HAlign::Center, art::kGold);
    sub.wrap = true;
    controller.subtitle = &Label(root, "Subtitle", DailyBonusController::kTapPrompt, L::kSideMargin, B::kSubtitleTop,
                                 L::kCanvasW - 2 * L::kSideMargin, 110, sub);
    GameObject& table = Fill(root, "Cards");
    GameObject& stack = Box(table, "Stack", B::kStackX, B::kStackY, B::kCardW, B::kCardH);
    controller.startingStack = &stack;
    // Centres each row by halving what its cards and gaps leave over. On the 1080-wide canvas
    // three cards leave 1080 - 840 - 80 = 160, so the first row starts at 80; two cards leave 480,
    // so the second starts at 240.
    const float row1 = (L::kCanvasW - 3 * B::kCardW - 2 * B::kRowGap) / 2;
    const float row2 = (L::kCanvasW - 2 * B::kCardW - B::kRowGap) / 2;
    for (int i = 0; i < 5; ++i) {
        const bool first = i < 3;
        // In the second row the index counts from 3 again: card 4 stands at 240 + 1 * 320 = 560.
        // That row begins at 480 + 400 + 40 = 920 and ends at 1320, above the buttons at 1420.
        const float x = first ? row1 + i * (B::kCardW + B::kRowGap) : row2 + (i - 3) * (B::kCardW + B::kRowGap);
        const float y = first ? B::kRowTop : B::kRowTop + B::kCardH + B::kRowGap;
        // The order of this list is the dealing order, and the places given here are the ones the
        // controller later reads as the targets of the deal.
        controller.cards.emplace_back(&BuildCard(table, i, x, y));
    }

    engine::WeakRef<DailyBonusController> ref(&controller);
    // Turns a controller method into a button callback. The weak reference makes a press do
    // nothing once the controller is gone.
    auto call = [ref](void (DailyBonusController::*m)()) {
        return [ref, m] {
            if (auto* c = ref.get()) (c->*m)();
        };
    };
    const float left = L::kSideMargin, right = L::kCanvasW - L::kSideMargin - B::kButtonW;
    auto& another = TextButton(root, "GetAnotherCard", "ANOTHER CARD", art::ButtonStyle::Primary, right, B::kButtonsTop,
                               B::kButtonW, B::kButtonH, call(&DailyBonusController::getAnotherCard));
    auto& noThanks = TextButton(root, "NoThanks", "NO THANKS", art::ButtonStyle::Secondary, left, B::kButtonsTop,
                                B::kButtonW, B::kButtonH, call(&DailyBonusController::noThanksPressed));
    // Centred at the same height as the two offer buttons, whose space it overlaps. That works
    // because the controller hides the offer before it shows the claim.
    auto& claim = TextButton(root, "Claim", "CLAIM", art::ButtonStyle::Primary, (L::kCanvasW - B::kButtonW) / 2,
                             B::kButtonsTop, B::kButtonW, B::kButtonH, call(&DailyBonusController::claimDailyBonus));
    // Hidden from the start; ShowOffer() and the claim step bring them up when their phase comes.
    for (engine::ui::Button* b : {&another, &noThanks, &claim}) b->gameObject().SetActive(false);
    controller.getAnotherCardButton = &another.gameObject();
    controller.noThanksButton = &noThanks.gameObject();
    controller.claimButton = &claim.gameObject();

    BuildLobbyButton(screens, controller, navigator);
    navigator.RegisterScreen(shell::screen::DailyBonus, &root);
    return controller;
}

}  // namespace competition
