/*
 * Runs the loading overlay with two routines: BarUpdates polls the loading progress and tweens the
 * bar towards it, and Hide waits for a full bar before fading the overlay out. They meet only in
 * the bar itself, whose fill one drives and the other reads. Awake subscribes to the completion
 * and restart signals, and Start begins the polling. A restart stops both routines and begins
 * again with an empty bar.
 */
#include "shell/LoadingScreen.hpp"

#include "common/OstrelCommon.hpp"
#include "common/OfflineController.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "shell/ProgressBar.hpp"
#include "shell/ShellTimings.hpp"

namespace shell {

namespace {
engine::ui::CanvasGroup& GroupOf(engine::GameObject& g) {
    auto* cg = g.GetComponent<engine::ui::CanvasGroup>();
    return cg ? *cg : g.AddComponent<engine::ui::CanvasGroup>();
}
}  // namespace

void LoadingScreen::Awake() {
    if (auto* cv = _elementsCV.get()) {
        cv->SetAlpha(0);
        engine::Tween::Fade(*cv, 1.0f, timing::kOverlayElementsFade).SetDelay(timing::kOverlayElementsDelay);
    }
    if (auto* overlay = _splashScreen.get()) overlay->SetActive(true);
    // Every completion, the first and each after a reconnection, hides it.
    loadingComplete_ = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([this](bool complete) {
        if (complete) HideSplashScreen();
    });
    // A retry from the offline popup found the back end: the bar starts over.
    restart_ = Ostrel::OfflineController::OnRestartLoading().Subscribe([this] { restartLoadingAfterOffline(); });
}

// Both subscriptions capture a bare `this`, so they have to be cut before the component goes away.
void LoadingScreen::OnDestroy() {
    loadingComplete_.Disconnect();
    restart_.Disconnect();
}

void LoadingScreen::Start() { bar_ = StartRoutine(BarUpdates()); }

bool LoadingScreen::showing() const {
    auto* overlay = _splashScreen.get();
    return overlay && overlay->activeInHierarchy();
}

// A missing bar counts as full; otherwise Hide would wait for it without end.
float LoadingScreen::fill() const {
    auto* bar = _loadingBar.get();
    return bar ? bar->fillAmount() : 1.0f;
}

void LoadingScreen::restartLoadingAfterOffline() {
    afterOffline = true;
    hiding_ = false;
    // Ends a Hide that is still waiting as well as the old BarUpdates, which would otherwise run
    // beside the new one. A pending hideGameplay is dropped too.
    StopAllRoutines();
    barTween_.Kill();
    fadeTween_.Kill();
    if (auto* bar = _loadingBar.get()) bar->SetFillAmount(0);
    if (auto* overlay = _splashScreen.get()) {
        // A fade cut short can leave the alpha anywhere between 1 and 0.
        GroupOf(*overlay).SetAlpha(1);
        overlay->SetActive(true);
    }
    bar_ = StartRoutine(BarUpdates());
}

engine::Routine LoadingScreen::BarUpdates() {
    co_await engine::NextFrame();
    const auto step = timing::kBarStep;
    // Differs from a progress of 0, so the first pass starts a tween even then.
    float shown = -1.0f;
    while (Ostrel::OstrelLoading::CurrentProgress() < 1.0f) {
        const float target = Ostrel::OstrelLoading::CurrentProgress();
        // A stalled start (offline) moves nothing, so nothing animates.
        if (auto* bar = _loadingBar.get(); bar && target != shown) {
            shown = target;
            barTween_.Kill();
            engine::WeakRef<ProgressBar> ref(bar);
            // Starts from the present fill, so cutting a tween short causes no jump: a bar at 0.3
            // on its way to 0.5 goes from 0.3 to 0.8 when the progress becomes 0.8.
            barTween_ = engine::Tween::Value(gameObject(), bar->fillAmount(), target, step, [ref](float v) {
                if (auto* b = ref.get()) b->SetFillAmount(v);
            });
        }
        co_await engine::WaitForSecondsRealtime(timing::kBarStepWait);
    }
    // The loop ends without animating the last step, so the bar is driven to 1 here; Hide depends
    // on it getting there.
    if (auto* bar = _loadingBar.get()) {
        barTween_.Kill();
        engine::WeakRef<ProgressBar> ref(bar);
        barTween_ = engine::Tween::Value(gameObject(), bar->fillAmount(), 1.0f, step, [ref](float v) {
            if (auto* b = ref.get()) b->SetFillAmount(v);
        });
    }
}

void LoadingScreen::HideSplashScreen() {
    if (!isActiveAndEnabled()) return;
    StartRoutine(Hide());
}

void LoadingScreen::ShowStartingScreen() {
    if (auto* start = _startingScreen.get()) start->SetActive(true);
    startingShown_ = true;
}

engine::Routine LoadingScreen::Hide() {
    // Stays true after the fade; only a restart sets it back.
    hiding_ = true;
    co_await engine::NextFrame();
    while (fill() < 1.0f) co_await engine::WaitForSecondsRealtime(timing::kHideBarPoll);
    engine::GameObject* overlay = _splashScreen.get();
    // The player is where they were after a reconnection, unless the lobby
    // was never reached (a retry straight from the start-up offline popup).
    auto* start = _startingScreen.get();
    const bool lobbyReached = startingShown_ || (start && start->activeSelf());
    if (!(afterOffline && lobbyReached)) ShowStartingScreen();
    // The flag counts for one completion only; the next restart sets it again.
    afterOffline = false;
    // The starting screen has been dealt with by now, so an overlay that is already hidden needs
    // no fade.
    if (!overlay || !overlay->activeInHierarchy()) co_return;
    engine::ui::CanvasGroup& group = GroupOf(*overlay);
    engine::WeakRef<engine::GameObject> ref(overlay);
    fadeTween_ = engine::Tween::Fade(group, 0.0f, timing::kOverlayFade).OnComplete([ref] {
        if (auto* o = ref.get()) {
            // The alpha returns to 1 only after the object is inactive, so the overlay does not
            // flash up but is opaque when next shown.
            o->SetActive(false);
            GroupOf(*o).SetAlpha(1);
        }
    });
}

void LoadingScreen::hideGameplay() { StartRoutine(HideGameplayLater()); }

engine::Routine LoadingScreen::HideGameplayLater() {
    co_await engine::WaitForSecondsRealtime(timing::kHideGameplayDelay);
    if (auto* g = _gameplayScreen.get()) g->SetActive(false);
}

}  // namespace shell
