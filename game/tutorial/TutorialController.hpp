#pragma once
// The tutorial: a welcome popup once for new players, then, from it or the
// menu, the game screen with the built-in position and one step popup per
// move (a highlight over the cards concerned and a hand showing the drag or
// double tap). The table asks it through TutorialHooks (MakeTutorialHooks):
// draw one, the after-move step, no save, no reward, only the asked move.
//
//   game::TableServices.tutorial = game::MakeTutorialHooks();   // before the table is built
//   auto& tutorial = game::BuildTutorial(overlayParent, table, navigation);
//
// TutorialManager is the table's first-play overlay ("FirstPlay").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/routine/Routine.hpp"
#include "game/GameServices.hpp"
#include "game/tutorial/TutorialSteps.hpp"

#include "engine/Fwd.hpp"

namespace engine::ui {
class CanvasGroup;
}

namespace game {

class CardLogic;
class UndoPerformer;
struct Table;

// What the tutorial asks of the app's navigator and ads (empty: not there).
struct TutorialNavigation {
    std::function<void()> showGameplay;   // opens the game screen (it deals nothing while the tutorial runs)
    std::function<bool()> lobbyShowing;   // the welcome popup opens only over the lobby
    std::function<void()> leaveGameplay;  // closes the game screen (back to the lobby)
    std::function<void()> clearOpened;    // the next opening of the game screen runs its first-opening step
    std::function<void()> hideBanner;
    std::function<void()> refreshBanner;
    // Raised with the new screen's name at every screen change.
    engine::Signal<void(const std::string&)>* screenChanged = nullptr;
};

struct TutorialSettings {
    bool showTutorial = false;
};

class TutorialController : public engine::Singleton<TutorialController> {
public:
    using Ref = engine::WeakRef<engine::GameObject>;
    static constexpr const char* kOnboardingShownKey = "OnboardingShown";

    bool tutorialActive = false;
    bool showOnLoad = false;
    int currentStep = -1;
    std::vector<Ref> popupSteps;
    std::vector<Ref> highlightSteps;
    std::vector<Ref> hideOnTutorial, showOnTutorial;
    Ref staticUIElements, mainPopup, startingPopup;
    std::vector<Ref> startingPopupElements;
    Ref hand, handPointing, handPressing;
    CardLogic* cardLogic = nullptr;
    UndoPerformer* undoPerformer = nullptr;
    Table* table = nullptr;
    TutorialNavigation navigation;
    std::vector<tutorial::TutorialStep> steps = tutorial::TutorialSteps();

    void startTutorial(bool showGameplay);
    void showNextStep();
    void finishTutorial();
    void skipTutorial();
    // The welcome popup's "Not now".
    void closeWelcome();
    bool welcomeShowing() const;

    // For the table (TutorialHooks).
    bool allowsMove(int cardNumber, int pile) const;
    bool allowsStockTap() const;
    // The hand's demonstration is running (for tests and the driver).
    bool handRunning() const { return hand_.running(); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine WelcomeSequence();
    engine::Routine OpenWelcome();
    engine::Routine StartSequence(bool waitForScreen);
    engine::Routine HandSequence();
    void ShowFirstStep();
    void StopHand();
    void End();
    void PlaceMarkers(int step);
    const tutorial::TutorialStep* CurrentStep() const;
    engine::GameObject* Marker(const char* name) const;
    void PlaceHand(engine::GameObject& marker);
    void Pose(bool pressing);
    engine::ui::CanvasGroup* HandGroup() const;

    // Where each step popup rests (a slide stopped half way must not move it).
    std::vector<engine::Vec2> popupHomes_;
    engine::Connection loadingComplete_, screenChanged_;
    engine::RoutineHandle hand_, start_;
};

// The table's view of the tutorial: backed by TutorialController::instance,
// so it may be made before the controller exists.
std::shared_ptr<TutorialHooks> MakeTutorialHooks();

// Builds the tutorial's overlay "Tutorial" under `parent` (the phone canvas,
// 1080 x 1920 units, above the screens) for this table, with its controller,
// and the table's first-play overlay.
TutorialController& BuildTutorial(engine::GameObject& parent, Table& table, TutorialNavigation navigation);

// The table's first-play overlay: shown 0.1 s after the game screen first
// starts unless "FirstPlay" is stored; CloseTutorial stores it.
class TutorialManager : public engine::Singleton<TutorialManager> {
public:
    using Ref = engine::WeakRef<engine::GameObject>;
    static constexpr const char* kFirstPlayKey = "FirstPlay";
    Ref overlay;
    engine::GameObject* cardLayer = nullptr;
    std::function<bool()> continuePromptOpen;  // the cards stay hidden under that prompt

    void CloseTutorial();
    static bool IsHasKey();

protected:
    void Start() override;

private:
    engine::Routine ShowAfterStart();
};

}  // namespace game
