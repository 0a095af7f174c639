/*
 * Keeps the moves, seconds and score of the current game and steers what happens around the cards:
 * opening, results, menu buttons, and saving on pause or quit. InitGameState chooses between
 * tutorial, continue prompt and new deal; InitMenuView then loads or clears the counters and stops
 * the timer, which the next CardMove starts again. Dealing and history are left to the table's
 * logic and undo objects. Popups and the card layer may be absent and are checked before use,
 * while logic, undo and services must be present.
 */
#include "game/GameManager.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "engine/audio/Audio.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Text.hpp"
#include "game/CardLogic.hpp"
#include "game/Public.hpp"
#include "game/Table.hpp"
#include "game/TableLog.hpp"
#include "game/TablePopups.hpp"
#include "game/TableTimings.hpp"
#include "game/UndoPerformer.hpp"

namespace game {

namespace t = timing;

void GameManager::Awake() {}

std::string GameManager::Congratulation()
{
    return table_.popups ? table_.popups->FillCongratulation() : std::string();
}

// Two 64-bit draws, each padded to 16 hex digits, give an id of 32 characters every time. The
// generator is static, so it is seeded once and later calls continue its sequence.
std::string GameManager::NewDealId()
{
    static std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{:016x}{:016x}", random(), random());
}

// Any label may be null, as UpdateLabels skips those. The new labels are filled at once instead of
// waiting for the next move or tick.
void GameManager::SetLabels(engine::ui::Text* steps, engine::ui::Text* time, engine::ui::Text* score)
{
    stepsLabel_ = steps;
    timeLabel_ = time;
    scoreLabel_ = score;
    UpdateLabels();
}

std::string GameManager::TimeText(int seconds)
{
    // Whole hours are not shown; minutes and seconds are zero-padded.
    const int minutes = (seconds % 3600) / 60;
    // For example, 3725 seconds leaves 125 after the whole hour, so the text is "02:05".
    return fmt::format("{:02}:{:02}", minutes, seconds % 60);
}

std::string GameManager::MovesText(int moves) { return std::to_string(moves) + " Moves"; }

void GameManager::UpdateLabels()
{
    if (stepsLabel_) stepsLabel_->SetText(MovesText(_stepCount));
    if (timeLabel_) timeLabel_->SetText(TimeText(_timeCount));
    if (scoreLabel_) scoreLabel_->SetText(std::to_string(_scoreCount));
}

// --- opening and deals -----------------------------------------------------------

void GameManager::InitGameState()
{
    CardLogic& logic = *table_.logic;
    // The tutorial path prepares the table and clears the counters but asks for no shuffle, and it
    // does not look at the stored game.
    if (table_.services.tutorial->tutorialActive()) {
        logic.InitCardLogic();
        InitMenuView(false);
        return;
    }
    // HasStoredGame and IsHasGame differ: the first can be true for a text that the second does
    // not accept as a playable game. That combination leads to the recovery branch below.
    const bool stored = table_.undo->HasStoredGame();
    if (table_.config.UseLoadLastGameOption && !table_.services.tournaments->isTournamentActive()) {
        if (table_.undo->IsHasGame()) {
            // The cards stay hidden while the prompt is up. Both answers, OnClickContinueYesBtn
            // and OnClickContinueNoBtn, switch the layer back on.
            if (table_.cardLayer) table_.cardLayer->SetActive(false);
            if (table_.popups) table_.popups->Show(PopupId::ContinuePrompt);
            return;
        }
        if (stored) {
            // A stored text that cannot be a game: reported as lost, then gone.
            TableLog().Warning("stored game cannot be offered; abandoning it");
            SubmitOldGameDataAndPlayNewGame();
            // The player is told, not left wondering where the game went.
            if (table_.popups) table_.popups->Show(PopupId::SomethingsWrong);
            return;
        }
    }
    logic.InitCardLogic();
    logic.Shuffle(false, false);
    InitMenuView(false);
}

void GameManager::shuffleGameplay() { table_.logic->Shuffle(false, false); }

// The handle is cleared as well, so CardMove sees no running timer and starts a fresh one at the
// next move.
void GameManager::StopGameTimer()
{
    if (timer_.running()) StopRoutine(timer_);
    timer_ = {};
}

// For a loaded game, undo->StatesData must already hold the restored data, which is why LoadGame
// calls this only after a successful restore. Negative stored values are raised to 0. The clock
// then stands still until the first move.
void GameManager::InitMenuView(bool isLoadGame)
{
    if (isLoadGame) {
        const auto& data = table_.undo->StatesData;
        _timeCount = std::max(0, data.Time);
        _stepCount = std::max(0, data.Steps);
        _scoreCount = std::max(0, data.Score);
    } else {
        _timeCount = 0;
        _stepCount = 0;
        _scoreCount = 0;
    }
    // Every deal (and every restored game: the saved text keeps no id) is
    // one result for the statistics.
    dealId_ = NewDealId();
    UpdateLabels();
    StopGameTimer();
}

// Does nothing while the component is inactive. The timer then stays stopped, and CardMove tries
// again at the next move.
void GameManager::StartTimer()
{
    if (!isActiveAndEnabled()) return;
    timer_ = StartRoutine(Timer());
}

// Never finishes by itself; StopGameTimer has to end it. The second is counted before the penalty
// test, so a new game is not charged at time 0 but first when a full penalty interval has passed.
engine::Routine GameManager::Timer()
{
    for (;;) {
        co_await engine::WaitForSeconds(t::kTimerTick);
        ++_timeCount;
        if (_timeCount % t::kScorePenaltyEvery_s == 0) AddScoreValue(Public::SCORE_OVER_THIRTY_SECONDS_DECREASE);
        UpdateLabels();
    }
}

// The start of play is recognised by the stopped timer, not by the move count. A game restored at
// 40 moves therefore emits OnGameStarted on its 41st, while the tournament start below needs the
// count to be exactly 1.
void GameManager::CardMove(bool)
{
    ++_stepCount;
    UpdateLabels();
    if (!timer_.running()) {
        StartTimer();
        OnGameStarted.Emit();
        table_.services.events->RecordEventFromCurrentLocation("Solitaire_Started");
    }
    if (_stepCount == 1 && table_.services.tournaments->isTournamentActive())
        table_.services.tournaments->tournamentStartedGame();
}

// The score never drops below zero: a score of 5 with a value of -10 becomes 0, so the next gain
// counts from 0 and not from -5.
void GameManager::AddScoreValue(int value)
{
    _scoreCount = std::max(0, _scoreCount + value);
    UpdateLabels();
}

// --- results -----------------------------------------------------------------------

void GameManager::SubmitGameWon()
{
    // ShowResult returning false means the result was not shown there, and the table's own summary
    // popup takes over. Offline, this happens at once and nothing is submitted.
    auto& results = *table_.services.results;
    if (!results.isOnline()) {
        if (!results.ShowResult(true, _timeCount, _stepCount, false, Congratulation()) && table_.popups)
            table_.popups->ShowSummary(true, _timeCount, _stepCount, {});
        return;
    }
    CoreSubmit payload{true, _stepCount, _timeCount, dealId_};
    results.showLoading();
    // Copied now because the answer may arrive after another deal has reset the counters.
    const int seconds = _timeCount, moves = _stepCount;
    // The answer may also arrive after this component is gone; the weak reference then turns the
    // callback into a no-op.
    engine::WeakRef<GameManager> self(this);
    auto show = [self, seconds, moves](bool withStats, const std::string& stats) {
        GameManager* me = self.get();
        if (!me) return;
        me->table_.services.results->hideLoading();
        if (!me->table_.services.results->ShowResult(true, seconds, moves, withStats, me->Congratulation()) &&
            me->table_.popups)
            me->table_.popups->ShowSummary(true, seconds, moves, stats);
        // The stored game is deleted only once the answer is in, on success and failure alike.
        me->table_.undo->DeleteLastGame();
    };
    // Not sent now (a network blip): the result shows as offline and the
    // submit waits in the statistics client's queue.
    results.SubmitCore(
        payload, [show](const std::string& stats) { show(true, stats); }, [show] { show(false, {}); });
    table_.services.events->RecordEventFromCurrentLocation("Solitaire_Complete");
}

// Submits the win without loading display, summary or callbacks. It carries the same dealId_ as
// SubmitGameWon would, so both would name the same deal.
void GameManager::SubmitGameWonInBG()
{
    table_.services.results->SubmitCore(CoreSubmit{true, _stepCount, _timeCount, dealId_}, {});
    table_.services.events->RecordEventFromCurrentLocation("Solitaire_Complete");
}

void GameManager::SubmitOldGameDataAndPlayNewGame()
{
    TableLog().Info("NEW GAME, start");
    table_.logic->InitCardLogic();
    TableLog().Info("NEW GAME, card logic done");
    // Reported before it is deleted, so an abandoned game is never lost silently.
    if (table_.undo->HasStoredGame()) {
        // The abandoned game counts as a loss with no moves or time. It gets a new id of its own,
        // since dealId_ does not belong to the stored game.
        if (table_.services.results->isOnline())
            table_.services.results->SubmitCore(CoreSubmit{false, 0, 0, NewDealId()}, {});
        TableLog().Info("NEW GAME, submitted core");
        table_.undo->DeleteLastGame();
    }
    // Declining the prompt already does what is needed here: it shows the layer, deals, and hides
    // the prompt.
    OnClickContinueNoBtn();
    TableLog().Info("NEW GAME, on click continue done");
}

// --- player actions ------------------------------------------------------------------

void GameManager::OnClickContinueYesBtn()
{
    if (table_.popups) table_.popups->Hide(PopupId::ContinuePrompt, false);
    if (table_.cardLayer) table_.cardLayer->SetActive(true);
    LoadGame();
}

// Returns true only when the stored game is back on the table with its counters. The card logic is
// initialised before the restore. If no game is found, a new deal is started and the result is
// false.
bool GameManager::LoadGame()
{
    table_.logic->InitCardLogic();
    const LoadOutcome outcome = table_.undo->LoadGame();
    if (outcome == LoadOutcome::Restored) {
        InitMenuView(true);
        return true;
    }
    if (outcome == LoadOutcome::NoGame) OnClickContinueNoBtn();
    // A damaged save has already been reported and replaced by a new deal;
    // its counters are not taken.
    return false;
}

void GameManager::OnClickContinueNoBtn()
{
    if (table_.cardLayer) table_.cardLayer->SetActive(true);
    table_.logic->InitCardLogic();
    table_.logic->Shuffle(false, false);
    if (table_.popups) table_.popups->Hide(PopupId::ContinuePrompt, false);
}

void GameManager::OnClickModalRandom()
{
    engine::WeakRef<GameManager> self(this);
    table_.services.ads->RequestInterstitial([self] {
        GameManager* me = self.get();
        if (!me) return;
        // The deal may run later still, because a tournament gets it as a callback through
        // gameReset. It therefore takes its own weak reference and checks again, instead of
        // relying on the pointer found above.
        auto deal = [self] {
            GameManager* m = self.get();
            if (!m) return;
            Table& table = m->table_;
            if (table.cardLayer) table.cardLayer->SetActive(true);
            table.logic->Shuffle(false, true);
            // History is reset after the shuffle, so that states of the previous deal cannot be
            // undone into the new one.
            table.undo->ResetUndoStates();
            hintsUsed = 0;
            undosUsed = 0;
            if (table.services.results->isOnline()) table.services.wallet->getWallet();
        };
        auto& tournaments = *me->table_.services.tournaments;
        if (tournaments.isTournamentActive())
            tournaments.gameReset(deal);
        else
            deal();
    });
}

void GameManager::OnClickModalReplay()
{
    if (!isActiveAndEnabled()) return;
    StartRoutine(AfterDelay(t::kLayerDelay, [this] {
        if (table_.cardLayer) table_.cardLayer->SetActive(true);
        // The first argument is true here and false for new deals: it deals the kept order again.
        table_.logic->Shuffle(true, false);
        table_.undo->ResetUndoStates();
    }));
}

void GameManager::OnClickExitBtn()
{
    if (table_.cardLayer) table_.cardLayer->SetActive(false);
    if (table_.popups) table_.popups->Show(PopupId::ExitPrompt);
}

void GameManager::OnClickExitYesBtn()
{
    if (!isActiveAndEnabled()) return;
    StartRoutine(AfterDelay(t::kLayerDelay, [this] { world().Quit(); }));
}

void GameManager::OnClickExitNoBtn() { ShowCardLayerAfterDelay(); }

void GameManager::OnClickSettingBtn()
{
    if (table_.cardLayer) table_.cardLayer->SetActive(false);
}

void GameManager::OnClickPlayBtn()
{
    if (table_.cardLayer) table_.cardLayer->SetActive(false);
}

void GameManager::OnClickAdsCloseBtn() { ShowCardLayerAfterDelay(); }

// Does nothing on an inactive component, leaving the layer as it is.
void GameManager::ShowCardLayerAfterDelay()
{
    if (!isActiveAndEnabled()) return;
    StartRoutine(AfterDelay(t::kLayerDelay, [this] {
        if (table_.cardLayer) table_.cardLayer->SetActive(true);
    }));
}

// The switch is decided when the delay ends, not at the call, so two quick calls cancel each other
// out. The source is kept as a plain pointer and must outlive the delay. The preference has the
// opposite sense to muted: 1 means sound is on.
void GameManager::AudioManagerMute(engine::Audio& source)
{
    if (!isActiveAndEnabled()) return;
    engine::Audio* audio = &source;
    StartRoutine(AfterDelay(t::kMuteDelay, [this, audio] {
        audio->SetMuted(!audio->muted());
        table_.prefs.SetInt(keys::kSound, audio->muted() ? 0 : 1);
    }));
}

void GameManager::OnClickWinNewGame()
{
    engine::WeakRef<GameManager> self(this);
    table_.services.ads->RequestInterstitial([self] {
        GameManager* me = self.get();
        if (!me) return;
        me->table_.logic->Shuffle(false, false);
        me->table_.undo->ResetUndoStates();
        if (me->table_.services.results->isOnline()) me->table_.services.wallet->getWallet();
    });
}

void GameManager::triggerShuffleEvent() { table_.services.events->RecordEventFromCurrentLocation("Reshuffle_Used"); }

void GameManager::OnClickOrientationSwitch()
{
    CardLogic& logic = *table_.logic;
    // SetHandOrientation takes no argument, so the new side has to be stored first.
    logic.Orientation = logic.Orientation == HandOrientation::RIGHT ? HandOrientation::LEFT : HandOrientation::RIGHT;
    logic.SetHandOrientation();
}

// The action is taken by value so that it lives in the coroutine's frame across the wait; a
// reference to the caller's temporary would dangle by then.
engine::Routine GameManager::AfterDelay(engine::Duration delay, std::function<void()> action)
{
    co_await engine::WaitForSeconds(delay);
    action();
}

bool GameManager::continuePromptOpen() const { return table_.popups && table_.popups->IsOpen(PopupId::ContinuePrompt); }

void GameManager::saveCurrentGame(bool fromUndo)
{
    if (!table_.logic->gameInProgress()) return;
    // After an undo the position is already the current state of the history, so writing it again
    // would add an extra step. In contrast to a pause save, a state written here stays.
    if (!fromUndo) table_.logic->WriteUndoState();
    table_.undo->SaveGame(_timeCount, _stepCount, _scoreCount);
}

// --- pause, resume, quit -----------------------------------------------------------------

bool GameManager::SaveInProgress()
{
    // Only a deal being played is saved: not the lobby before the first
    // deal, the continue prompt, a deal or collect animation, a won deal,
    // the tutorial or a tournament deal. Otherwise the stored game stays.
    if (!table_.logic->gameInProgress() || table_.services.tournaments->isTournamentActive()) return false;
    // Copied before WriteUndoState, so that callers can put the record back afterwards. A true
    // result obliges the caller to remove the extra undo state; on false nothing was added and
    // nothing may be removed.
    recordBeforePause_ = table_.undo->gameRecord;
    table_.logic->WriteUndoState();
    table_.undo->SaveGame(_timeCount, _stepCount, _scoreCount);
    return true;
}

void GameManager::OnApplicationPause(bool paused)
{
    if (paused) {
        // addedState means that one extra undo state is waiting to be removed. A second pause
        // without a resume stops here, otherwise two states would be added and only one taken off.
        if (addedState) return;
        addedState = SaveInProgress();
        return;
    }
    if (!addedState) return;
    addedState = false;
    // The pause leaves history and move record exactly as they were.
    table_.undo->RemoveLastUndoState();
    table_.undo->gameRecord = recordBeforePause_;
}

void GameManager::OnApplicationQuit()
{
    if (addedState) return;  // saved when the app was paused
    if (SaveInProgress()) {
        // The extra state was needed only for the saved text, so it is taken off at once; no
        // resume will follow to do it.
        table_.undo->RemoveLastUndoState();
        table_.undo->gameRecord = recordBeforePause_;
    }
}

}  // namespace game
