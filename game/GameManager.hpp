#pragma once
// The game session around the table: moves, seconds and score with their
// labels, the one-second timer, the first opening (continue prompt or new
// deal), the player's session actions, the win report, and the save when
// the app goes to the background or quits.

#include <functional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "game/rules/GameRecord.hpp"

namespace engine {
class Audio;
}
namespace engine::ui {
class Text;
}

namespace game {

struct Table;

class GameManager : public engine::Component {
public:
    // Shared result counts (the share text reads them); reset at every new deal.
    static inline int hintsUsed = 0;
    static inline int undosUsed = 0;
    // Invoked whenever the timer starts.
    static inline engine::Signal<void()> OnGameStarted;

    int _timeCount = 0;
    int _stepCount = 0;
    int _scoreCount = 0;
    bool addedState = false;

    explicit GameManager(Table& table) : table_(table) {}

    void SetLabels(engine::ui::Text* steps, engine::ui::Text* time, engine::ui::Text* score);

    void InitGameState();
    void shuffleGameplay();
    void StopGameTimer();
    void InitMenuView(bool isLoadGame);
    void CardMove(bool fromUndo);
    int getStepCount() const { return _stepCount; }
    int getTimeCount() const { return _timeCount; }
    bool timerRunning() const { return timer_.running(); }
    void SubmitGameWon();
    void SubmitGameWonInBG();
    void SubmitOldGameDataAndPlayNewGame();
    void saveCurrentGame(bool fromUndo);
    void AddScoreValue(int value);

    // Player actions.
    void OnClickContinueYesBtn();
    void OnClickContinueNoBtn();
    void OnClickModalRandom();
    void OnClickModalReplay();
    void OnClickWinNewGame();
    void triggerShuffleEvent();
    void OnClickOrientationSwitch();
    // Leaving: the exit button hides the cards and asks; yes quits the app
    // (the game is saved on the way out), no brings the cards back.
    void OnClickExitBtn();
    void OnClickExitYesBtn();
    void OnClickExitNoBtn();
    // Screens that cover the table hide its cards; an ad's close brings them back.
    void OnClickSettingBtn();
    void OnClickPlayBtn();
    void OnClickAdsCloseBtn();
    // Switches the source's mute after a moment, and stores it as the setting.
    void AudioManagerMute(engine::Audio& source);
    bool LoadGame();

    // Label texts as shown.
    static std::string TimeText(int seconds);
    static std::string MovesText(int moves);

    // Whether the continue prompt is open.
    bool continuePromptOpen() const;

protected:
    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    engine::Routine Timer();
    engine::Routine AfterDelay(engine::Duration delay, std::function<void()> action);
    void UpdateLabels();
    void StartTimer();
    // Saves the deal in progress with a snapshot of the position on top of
    // the history; false (nothing stored) when no deal is in progress.
    bool SaveInProgress();

    Table& table_;
    engine::ui::Text* stepsLabel_ = nullptr;
    engine::ui::Text* timeLabel_ = nullptr;
    engine::ui::Text* scoreLabel_ = nullptr;
    engine::RoutineHandle timer_;
    // The record as it was before the pause's snapshot, put back on resume.
    rules::GameRecord recordBeforePause_;
    std::string dealId_;  // sent with this deal's result so a resend counts once
    static std::string NewDealId();
    std::string Congratulation();
    void ShowCardLayerAfterDelay();  // a fresh congratulation for the result popup
};

}  // namespace game
