#pragma once
// The connectivity component's offline popup and banner, drawn by the shell:
// "continue offline" and "retry", with a busy indicator while the retry
// probes the back end, and a slim banner under the header while offline.

namespace engine {
class GameObject;
}
namespace Ostrel {
class OfflineController;
}

namespace shell {

struct Shell;

struct OfflineViews {
    engine::GameObject* popup = nullptr;
    engine::GameObject* banner = nullptr;
    engine::GameObject* busy = nullptr;
};

// Builds both (hidden) on the phone canvas, the popup above the loading
// overlay so it can show during start-up.
OfflineViews BuildOfflineViews(engine::GameObject& phone);

// Hands the views, the lobby and the loading overlay to the connectivity
// component and points the popup's buttons at it.
void ConnectOffline(Shell& shell, Ostrel::OfflineController& offline);

}  // namespace shell
