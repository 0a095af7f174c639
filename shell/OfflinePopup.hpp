#pragma once
// The connectivity component's offline popup and banner, drawn by the shell:
// "continue offline" and "retry", with a busy indicator while the retry
// probes the back end, and a slim banner under the header while offline.

#include <utility>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"
namespace Ostrel {
class OfflineController;
}

namespace shell {

struct Shell;

// The banner's own room while it shows, so that no screen's top row lies
// under it: the table's frame gives up the banner's height (the table lays
// itself out again below it), and a screen whose content starts higher than
// the banner's bottom has that content (not its background) moved down by
// just the difference. Hidden again, everything goes back.
class OfflineBannerRoom : public engine::Component {
public:
    engine::WeakRef<engine::GameObject> screens;
    engine::WeakRef<engine::GameObject> gameplayFrame;

protected:
    void OnEnable() override { MakeRoom(true); }
    void OnDisable() override { MakeRoom(false); }

private:
    void MakeRoom(bool shown);
    std::vector<std::pair<engine::WeakRef<engine::GameObject>, float>> moved_;
};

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
