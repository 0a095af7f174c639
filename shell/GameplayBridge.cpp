#include "shell/GameplayBridge.hpp"

#include <fmt/format.h>

#include "engine/core/GameObject.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/TimeText.hpp"
#include "shell/PopupsManager.hpp"

namespace shell {

std::shared_ptr<GameplayBridge> MakeGameplayBridge(engine::prefs::PrefsStore* store, game::GameServices services,
                                                   game::GameplayOptions options) {
    auto bridge = std::make_shared<GameplayBridge>();
    options.openOnStart = false;
    std::weak_ptr<GameplayBridge> weak = bridge;
    // Every call goes through the bridge, so a screen that is gone does nothing.
    auto with = [weak](auto fn) {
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
    link.switchOrientation = [weak] {
        auto b = weak.lock();
        if (!b) return;
        b->leftHanded = !b->leftHanded;
        if (b->screen && b->screen->table().session) b->screen->table().session->OnClickOrientationSwitch();
    };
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
        if (!b->screen->gameObject().activeInHierarchy()) return {};
        return b->screen->table().popups->OpenNames();
    };
    link.hintsUsed = [] { return game::GameManager::hintsUsed; };
    link.undosUsed = [] { return game::GameManager::undosUsed; };
    return bridge;
}

bool StatsGameResults::isOnline() const { return game::stats::CoreManager::IsOnline(); }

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
    if (!submitted.dealId.empty()) payload.requestId = "deal-" + submitted.dealId;
    game::stats::CoreManager::SubmitCore(
        payload,
        [onResponse = std::move(onResponse)](const game::stats::Core& c) {
            if (!onResponse) return;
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

bool StatsGameResults::ShowResult(bool won, int seconds, int moves, bool withStats, const std::string& congratulation) {
    auto* p = PopupsManager::instance;
    if (!p) return false;
    // Offline, or with the submit still waiting, there are no statistics of
    // this game to show, only time and moves.
    std::optional<game::stats::Core> stats;
    if (withStats && isOnline()) stats = game::stats::CoreManager::core();
    p->showGameplaySummary(won, seconds, moves, stats, congratulation);
    return true;
}

}  // namespace shell
