/*
 * Decides whether the game is online and switches the popup, banner and screens to match. Update
 * watches the platform's reachability and starts a periodic probe of the time endpoint; a failed
 * probe is repeated once before TriggerOfflineMode. From then on Update stays idle, and only a
 * successful TryGoOnline leaves offline mode. Other code follows along through three hooks and
 * IsOnline().
 */
#include "common/OfflineController.hpp"

#include <cmath>

#include "common/ConnectivityTimings.hpp"
#include "common/Framework.hpp"
#include "common/OstrelEvents.hpp"
#include "common/TimeEndpoint.hpp"
#include "common/storage/Debug.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/time/Time.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "OfflineController";

struct ControllerHooks {
    Hook<bool> statusReported{"OfflineController.OnStatusReported"};
    Hook<> restartLoading{"OfflineController.OnRestartLoading"};
    Hook<> onlineRestored{"OfflineController.OnOnlineRestored"};
};

// The hooks live outside the component, so others can subscribe before a controller exists.
ControllerHooks& H() {
    static ControllerHooks h;
    return h;
}

void SetActive(const engine::WeakRef<engine::GameObject>& object, bool active) {
    if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

// With no controller the game counts as online, so code waiting on this does not hang.
bool OfflineController::IsOnline() { return instance == nullptr || instance->isOnline; }

Hook<bool>& OfflineController::OnStatusReported() { return H().statusReported; }
Hook<>& OfflineController::OnRestartLoading() { return H().restartLoading; }
Hook<>& OfflineController::OnOnlineRestored() { return H().onlineRestored; }

void OfflineController::ResetHooks() {
    H().statusReported.Clear();
    H().restartLoading.Clear();
    H().onlineRestored.Clear();
}

double OfflineController::Now() const { return time().unscaledTime; }

bool OfflineController::Reachable() const {
    // This only asks the platform; whether the back end answers is found out by the probe.
    return Framework::Installed() && Framework::Platform().reachability->Reachable();
}

void OfflineController::Start() {
    _lastCheck = Now();
    StartRoutine(CheckIfOnline(true));
    StartRoutine(WakeForNextCheck());
}

void OfflineController::Update() {
    // Keeps a second check from starting beside a running one, and stops the periodic probing
    // while offline.
    if (offlineTriggered || checkingOfflineStatus) return;
    if (!Reachable()) {
        TriggerOfflineMode();
        return;
    }
    // Rounding makes this hold from 30.5 s: 30.4 rounds to 30, which is not greater than 30, while
    // 30.5 rounds to 31.
    if (std::round(Now() - _lastCheck) > engine::Duration(kOnlineCheckInterval).seconds()) {
        _lastCheck = Now();
        StartRoutine(CheckIfOnline(true));
        StartRoutine(WakeForNextCheck());
    }
}

// Does no work after its wait, which ends at 30.6 s, just after the rounded test in Update first
// holds.
engine::Routine OfflineController::WakeForNextCheck() {
    // Past the rounding of the check above.
    co_await engine::WaitForSecondsRealtime(engine::Duration(kOnlineCheckInterval).seconds() + 0.6);
}

// shouldWait marks the first pass: a failure then pauses 2 s and starts a second pass with false,
// whose failure is final.
engine::Routine OfflineController::CheckIfOnline(bool shouldWait) {
    if (offlineTriggered) co_return;
    checkingOfflineStatus = true;
    Debug::Log("checking if online", LogLevel::Message, kTag);
    if (!Reachable()) {
        if (shouldWait) {
            co_await engine::WaitForSecondsRealtime(kOnlineRecheckDelay);
            // Returning here skips the report and leaves checkingOfflineStatus set, so Update
            // starts nothing during the pause.
            StartRoutine(CheckIfOnline(false));
            co_return;
        }
        TriggerOfflineMode();
    } else {
        auto probe = ProbeTimeEndpoint();
        // A named awaiter: g++ 12 mishandles non-trivial temporaries inside co_await.
        engine::WaitUntil answered([p = probe.get()] { return p->done; });
        co_await answered;
        if (!probe->error.empty()) {
            Debug::Log("not online " + probe->error, LogLevel::Message, kTag);
            if (shouldWait) {
                co_await engine::WaitForSecondsRealtime(kOnlineRecheckDelay);
                StartRoutine(CheckIfOnline(false));
                co_return;
            }
            TriggerOfflineMode();
        }
    }
    // Reached with a final result only, good or bad. TriggerOfflineMode does not raise this hook
    // itself.
    H().statusReported.Raise(isOnline);
    checkingOfflineStatus = false;
}

void OfflineController::SetPopupTexts(bool server) {
    if (auto* t = popupTitle.get()) t->SetText(server ? kServerTitle : kOfflineTitle);
    if (auto* t = popupText.get()) t->SetText(server ? kServerText : kOfflineText);
}

void OfflineController::showServerUnreachable() {
    // Must come first, since it writes the plain offline texts that the next line replaces. The
    // popup is then shown explicitly, because TriggerOfflineMode opens it only the first time.
    TriggerOfflineMode();
    SetPopupTexts(true);
    SetActive(offlinePopup, true);
}

void OfflineController::TriggerOfflineMode() {
    SetPopupTexts(false);
    isOnline = false;
    offlineTriggered = true;
    // TryGoOnline does not reset this flag, so a later outage shows just the banner.
    if (!shownPopup) {
        shownPopup = true;
        SetActive(offlinePopup, true);
    }
    SetActive(offlineBanner, true);
    OstrelEvents::RecordEventFromCurrentLocation("Offline_mode_ON");
}

engine::Routine OfflineController::TryGoOnline() {
    SetActive(offlineLoading, true);
    if (!Reachable()) {
        // Without this hold the busy indicator would vanish at once and the press would seem to do
        // nothing.
        co_await engine::WaitForSecondsRealtime(kRetryFailureHold);
        SetActive(offlineLoading, false);
        co_return;
    }
    auto probe = ProbeTimeEndpoint();
    // A named awaiter: g++ 12 mishandles non-trivial temporaries inside co_await.
    engine::WaitUntil answered([p = probe.get()] { return p->done; });
    co_await answered;
    if (!probe->error.empty()) {
        Debug::Log("try get online error " + probe->error, LogLevel::Message, kTag);
        co_await engine::WaitForSecondsRealtime(kRetryFailureHold);
        SetActive(offlineLoading, false);
        co_return;
    }
    Debug::Log("we are online!", LogLevel::Message, kTag);
    // The state changes before any hook runs, so subscribers that ask IsOnline() see true.
    isOnline = true;
    offlineTriggered = false;
    SetActive(offlineBanner, false);
    SetActive(offlinePopup, false);
    SetActive(offlineLoading, false);
    H().statusReported.Raise(true);
    // The loading screen is up before loading is told to restart. onlineRestored comes last and
    // makes CurrentTime fetch again.
    SetActive(loadingScreen, true);
    H().restartLoading.Raise();
    OstrelEvents::RecordEventFromCurrentLocation("Offline_mode_OFF");
    H().onlineRestored.Raise();
}

void OfflineController::continueOffline() {
    SetActive(offlinePopup, false);
    // An active loading screen means the player has not reached the lobby, so the two are swapped;
    // otherwise the current screen stays.
    if (auto* loading = loadingScreen.get(); loading && loading->activeInHierarchy()) {
        loading->SetActive(false);
        SetActive(lobbyScreen, true);
    }
}

void OfflineController::tryGoOnline() { StartRoutine(TryGoOnline()); }
void OfflineController::showPopup() {
    SetPopupTexts(false);
    SetActive(offlinePopup, true);
}
void OfflineController::turnOnOffline() { TriggerOfflineMode(); }

}  // namespace Ostrel
