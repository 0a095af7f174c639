#pragma once
// The loading overlay of the main scene: it covers the lobby with the logo
// and a progress bar that follows the start-up sequence in half-second
// steps, and fades away once loading has completed and the bar is visibly
// full. It shows again, with an empty bar, when the player comes back online
// (the connectivity component's OnRestartLoading); its "continue offline"
// hides the overlay object and shows the lobby itself.

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/tween/Tween.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class ProgressBar;

class LoadingScreen : public engine::Component {
public:
    engine::WeakRef<engine::GameObject> _startingScreen;
    engine::WeakRef<engine::GameObject> _splashScreen;  // the overlay
    engine::WeakRef<engine::ui::CanvasGroup> _elementsCV;
    engine::WeakRef<ProgressBar> _loadingBar;
    engine::WeakRef<engine::GameObject> _gameplayScreen;
    bool afterOffline = false;
    float lastLoading = -1;

    // The player came back online: empty bar, overlay shown, bar updates again.
    void restartLoadingAfterOffline();
    // Starts the overlay's hide routine.
    void HideSplashScreen();
    // After half a second of real time hides the game screen.
    void hideGameplay();

    bool showing() const;
    // The overlay is on its way out (or gone), or still filling its bar.
    bool hiding() const { return hiding_; }
    float fill() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine BarUpdates();
    engine::Routine Hide();
    engine::Routine HideGameplayLater();
    void ShowStartingScreen();

    engine::RoutineHandle bar_;
    engine::Tween barTween_;
    engine::Tween fadeTween_;
    engine::Connection loadingComplete_;
    engine::Connection restart_;
    bool hiding_ = false;
    bool startingShown_ = false;
};

}  // namespace shell
