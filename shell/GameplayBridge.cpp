/*
 * Joins the card table to the shell around it. MakeGameplayBridge fills a set of callbacks that
 * reach the game screen through a weakly held bridge; link.build has to run first for those that
 * act on the table, since the screen is null until then. StatsGameResults turns a finished game
 * into a statistics request and the answer into display text, while ShellPopupLook lays out the
 * table's popups with the shell's popup builder.
 */
#include "shell/GameplayBridge.hpp"

#include <fmt/format.h>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Text.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/TimeText.hpp"
#include "shell/Art.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Ui.hpp"

namespace shell {

std::shared_ptr<GameplayBridge> MakeGameplayBridge(engine::prefs::PrefsStore* store, game::GameServices services,
                                                   game::GameplayOptions options) {
    auto bridge = std::make_shared<GameplayBridge>();
    options.openOnStart = false;
    std::weak_ptr<GameplayBridge> weak = bridge;
    // Every call goes through the bridge, so a screen that is gone does nothing.
    auto with = [weak](auto fn) {
        // The bridge is locked when the callback runs, not when it is made, so callbacks created
        // here pick up the screen that link.build sets later.
        return [weak, fn] {
            if (auto b = weak.lock(); b && b->screen) fn(*b->screen);
        };
    };
    GameplayLink& link = bridge->link;
    link.build = [weak, store, services, options](engine::GameObject& parent) -> engine::GameObject* {
        auto b = weak.lock();
        if (!b) return nullptr;
        b->screen = &game::BuildGameplay(parent, store, services, options);
        // A hand chosen before the table existed.
        if (b->leftHanded && b->screen->table().session) b->screen->table().session->OnClickOrientationSwitch();
        return &b->screen->gameObject();
    };
    link.InitGameState = with([](game::GameplayScreen& s) { s.Open(); });
    link.shuffleGameplay = with([](game::GameplayScreen& s) {
        // The table's parts are pointers that may be null, so each callback tests the one it needs
        // and does nothing without it.
        if (s.table().session) s.table().session->shuffleGameplay();
    });
    link.stopTimer = with([](game::GameplayScreen& s) {
        if (s.table().session) s.table().session->StopGameTimer();
    });
    link.hint = with([](game::GameplayScreen& s) {
        if (s.table().hints) s.table().hints->HintButtonAction();
    });
    link.updateBGAndCards = with([](game::GameplayScreen& s) {
        if (s.table().logic) s.table().logic->updateBGAndCards();
    });
    link.updateCardRule = with([](game::GameplayScreen& s) {
        if (s.table().logic) s.table().logic->updateCardRule();
    });
    // Does not use `with`, because the flag has to change even while there is no screen. One
    // switch before the build leaves it true, and the build then turns the table once; two
    // switches bring it back to false and the build leaves the table alone.
    link.switchOrientation = [weak] {
        auto b = weak.lock();
        if (!b) return;
        b->leftHanded = !b->leftHanded;
        if (b->screen && b->screen->table().session) b->screen->table().session->OnClickOrientationSwitch();
    };
    // Answers from the bridge's own flag, so it works before the table exists; once the bridge is
    // gone it gives false.
    link.leftHanded = [weak] {
        auto b = weak.lock();
        return b && b->leftHanded;
    };
    link.newDealAfterWin = with([](game::GameplayScreen& s) {
        if (s.table().session) s.table().session->OnClickWinNewGame();
    });
    link.openPopups = [weak]() -> std::vector<std::string> {
        auto b = weak.lock();
        if (!b || !b->screen || !b->screen->table().popups) return {};
        // Popups still open on a table that is itself hidden are not reported.
        if (!b->screen->gameObject().activeInHierarchy()) return {};
        return b->screen->table().popups->OpenNames();
    };
    // These counters are statics of GameManager, so they need neither the bridge nor a built
    // screen.
    link.hintsUsed = [] { return game::GameManager::hintsUsed; };
    link.undosUsed = [] { return game::GameManager::undosUsed; };
    return bridge;
}

bool StatsGameResults::isOnline() const { return game::stats::CoreManager::IsOnline(); }

// Forwards with an empty onQueued, so callers of this form get no callback for a queued submit.
void StatsGameResults::SubmitCore(const game::CoreSubmit& submitted,
                                  std::function<void(const std::string& stats)> onResponse) {
    SubmitCore(submitted, std::move(onResponse), {});
}

void StatsGameResults::SubmitCore(const game::CoreSubmit& submitted,
                                  std::function<void(const std::string& stats)> onResponse,
                                  std::function<void()> onQueued) {
    game::stats::CoreSubmitPayload payload;
    payload.gameWon = submitted.gameWon;
    payload.moves = submitted.moves;
    payload.gameTime = submitted.gameTime;
    // The id depends on the deal alone: deal "42" gives "deal-42" each time it is submitted.
    // Without a deal id, requestId keeps its default.
    if (!submitted.dealId.empty()) payload.requestId = "deal-" + submitted.dealId;
    game::stats::CoreManager::SubmitCore(
        payload,
        [onResponse = std::move(onResponse)](const game::stats::Core& c) {
            if (!onResponse) return;
            // Two lines of text. With 10 played, 4 won, no best time and a streak of 2, the first
            // starts "Played 10   Won 4" and the second reads "Best --   Streak 2".
            onResponse(fmt::format("Played {}   Won {}   Win rate {}\nBest {}   Streak {}", c.played, c.won,
                                   game::stats::WinPercentText(c.winRatio),
                                   c.bestTime ? game::stats::changeSecondsToTimeString(c.bestTime->time) : "--",
                                   c.currentStreak));
        },
        std::move(onQueued));
}

void StatsGameResults::showLoading() {
    if (auto* p = PopupsManager::instance) p->showLoading();
}

void StatsGameResults::hideLoading() {
    if (auto* p = PopupsManager::instance) p->hideLoading();
}

// False tells the caller that there is no popup manager and nothing was shown; true means the
// result was passed on, with or without statistics.
bool StatsGameResults::ShowResult(bool won, int seconds, int moves, bool withStats, const std::string& congratulation) {
    auto* p = PopupsManager::instance;
    if (!p) return false;
    // Offline, or with the submit still waiting, there are no statistics of
    // this game to show, only time and moves.
    std::optional<game::stats::Core> stats;
    // core() can be empty even when online, and the popup then gets no figures either.
    if (withStats && isOnline()) stats = game::stats::CoreManager::core();
    p->showGameplaySummary(won, seconds, moves, stats, congratulation);
    return true;
}

namespace {
// Panel units, y down from the panel's top.
constexpr float kTitleY = 70, kTitleH = 110, kMessageY = 190, kMessageH = 200;
constexpr float kButtonW = 560, kButtonH = 130, kButtonGap = 24, kButtonsY = 420, kBottomMargin = 70;

// Centred in its parent at `dy` from the centre (the table's popup area is
// not the whole canvas, so nothing is placed from the corner).
void CentreIn(engine::GameObject& g, float w, float h, float dy) {
    auto& tr = g.transform();
    tr.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    tr.SetPivot({0.5f, 0.5f});
    tr.SetSize({w, h});
    tr.SetAnchoredPosition({0, dy});
}
}  // namespace

game::PopupLook::Built ShellPopupLook::Build(engine::GameObject& parent, const std::string& name,
                                             const std::string& title, const std::string& message,
                                             const std::vector<Action>& actions) {
    using namespace shell::ui;
    const float n = static_cast<float>(actions.size());
    // Gaps lie only between buttons, so n buttons need n - 1 of them, and max keeps an empty list
    // from subtracting one. Two buttons give 420 + 260 + 24 + 70 = 774 units, no buttons 490.
    const float panelH = kButtonsY + n * kButtonH + std::max(0.0f, n - 1) * kButtonGap + kBottomMargin;
    engine::GameObject* root = nullptr;
    // `root` is filled in by the call, while the panel is the return value; both go into the
    // result.
    engine::GameObject& panel = BuildAnimatedPopup(parent, name.c_str(), panelH, root);
    CentreIn(panel, kPopupPanelW, panelH, 0);
    LabelStyle ts;
    ts.size = 66;
    ts.bold = true;
    ts.color = art::kInk;
    LabelStyle ms;
    ms.size = 40;
    ms.color = art::kMuted;
    ms.wrap = true;
    Built built;
    built.root = root;
    built.panel = &panel;
    built.title = &Label(panel, "Title", title, 40, kTitleY, kPopupPanelW - 80, kTitleH, ts);
    built.message = &Label(panel, "Message", message, 70, kMessageY, kPopupPanelW - 140, kMessageH, ms);
    // Found by name, so the popup builder has to keep calling this object "Content"; the loop
    // below relies on it as soon as there is an action.
    engine::GameObject* content = root->Find("Content");
    // Top edge of the next button, measured from the panel's top, while CentreIn wants an offset
    // between centres. With two buttons and a panel of 774, the first centre lies at -387 + 420 +
    // 65 = 98 and the second 154 lower, at 252.
    float y = kButtonsY;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto style = i == 0 ? art::ButtonStyle::Primary : art::ButtonStyle::Secondary;
        // The position 0, 0 is only provisional: CentreIn replaces it together with the anchors
        // and the pivot.
        auto& button = TextButton(*content, actions[i].label, actions[i].label, style, 0, 0, kButtonW, kButtonH,
                                  actions[i].onClick);
        // The buttons sit on the panel but belong to the content, where the
        // table and the driver look for them.
        CentreIn(button.gameObject(), kButtonW, kButtonH, -panelH / 2 + y + kButtonH / 2);
        y += kButtonH + kButtonGap;
    }
    return built;
}

}  // namespace shell
