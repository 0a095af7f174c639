#pragma once
// Decides whether the app is online: by the platform's reachability flag
// every frame and by probing the time endpoint every 30 s. Offline, it shows
// the banner (and once per run the popup); the popup's retry probes again
// and, when the back end answers, hides both and restarts the loading.
//
// The start-up sequence and the loading screen hear it through the hooks
// below: OnStatusReported after each connectivity check (the verdict start-up
// waits for), OnRestartLoading when a retry found the back end again.

#include "common/Hook.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/routine/Routine.hpp"
#include "engine/ui/Text.hpp"

namespace Ostrel {

class OfflineController final : public engine::Singleton<OfflineController> {
public:
    bool isOnline = true;
    bool offlineTriggered = false;
    bool shownPopup = false;
    bool checkingOfflineStatus = false;
    double _lastCheck = 0;  // real seconds

    // Scene references (any may be empty).
    engine::WeakRef<engine::GameObject> offlineBanner;
    engine::WeakRef<engine::GameObject> offlinePopup;
    // The popup's title and text: they say which of the two it is.
    engine::WeakRef<engine::ui::Text> popupTitle;
    engine::WeakRef<engine::ui::Text> popupText;
    static constexpr const char* kOfflineTitle = "You are offline";
    static constexpr const char* kOfflineText =
        "The cards still play. Your statistics and rewards wait until you are back online.";
    static constexpr const char* kServerTitle = "Server problem";
    static constexpr const char* kServerText =
        "The game server can't be reached right now. The cards still play; try again in a moment.";
    engine::WeakRef<engine::GameObject> offlineLoading;
    engine::WeakRef<engine::GameObject> lobbyScreen;
    engine::WeakRef<engine::GameObject> loadingScreen;

    // True when no controller exists (nothing says otherwise).
    static bool IsOnline();

    // Bound to buttons.
    void continueOffline();
    void tryGoOnline();
    void showPopup();
    void turnOnOffline();
    // The device is online but the back end answered start-up with errors:
    // the same popup (play offline, retry) saying what happened.
    void showServerUnreachable();
    // The device's own network flag.
    bool DeviceReachable() const { return Reachable(); }
    void goBackOnline() {}

    static Hook<bool>& OnStatusReported();
    static Hook<>& OnRestartLoading();
    // The back end answers again after an offline spell.
    static Hook<>& OnOnlineRestored();
    static void ResetHooks();

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine CheckIfOnline(bool shouldWait);
    engine::Routine TryGoOnline();
    // A window loop sleeps while nothing moves; this wait wakes it for the
    // frame in which Update finds the periodic check due.
    engine::Routine WakeForNextCheck();
    void TriggerOfflineMode();
    void SetPopupTexts(bool server);
    bool Reachable() const;
    double Now() const;
};

}  // namespace Ostrel
